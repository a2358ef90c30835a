// The drawing primitives of the built-in maps: island sculptors, team-base
// stamps, generator pads, foundations, trees, architecture and machines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "orvane/types/position.hpp"
#include "orvane/world/original_maps/canvas.hpp"
#include "orvane/world/original_maps/frame.hpp"

namespace orvane::world::original_maps::primitives {

// The five underside states of an island.
struct IslandStrata {
    // The one layer that may be missing: an empty optional is distinct from state 0, which the
    // four plain fields below use as an ordinary value.
    std::optional<BlockState> bottom;
    // A field left at its default holds 0, the state clear_box fills with. The canvas never holds
    // a state below 16, so such a layer would leave no stored block.
    BlockState subsoil = 0;
    BlockState body = 0;
    BlockState body_alt = 0;
    BlockState accent = 0;
};

// (dx, dz, d) of a round island's column -> its top block.
using RoundPalette = std::function<BlockState(std::int32_t, std::int32_t, double)>;
// Local cell (x, z) -> island cell or not.
using Footprint = std::function<bool(std::int32_t, std::int32_t)>;
// Local cell (x, z) -> its top block.
using FramedPalette = std::function<BlockState(std::int32_t, std::int32_t)>;

// Works in world cells without a frame. An empty std::function passed as the palette throws
// std::bad_function_call as soon as it is called.
void sculpt_round_island(MapCanvas& canvas, std::int32_t cx, std::int32_t y, std::int32_t cz,
                         double rx, double rz, std::int32_t depth, std::uint32_t seed,
                         const IslandStrata& strata, const RoundPalette& palette);

// The x and z limits are local cells, as are the arguments of both callbacks, so one footprint and
// palette can serve frames turned different ways. No height is passed apart from the frame's own
// origin_y.
void sculpt_framed_island(MapCanvas& canvas, const LocalFrame& frame, std::int32_t x_min,
                          std::int32_t x_max, std::int32_t z_min, std::int32_t z_max,
                          std::int32_t depth, std::uint32_t seed, const IslandStrata& strata,
                          const Footprint& footprint, const FramedPalette& palette);

// ---- team bases ----

bool is_full_standable_solid(std::uint16_t id);
// Takes a bare block id. BlockState is also std::uint16_t, so passing a whole state by mistake
// compiles without complaint.
bool requires_solid_deck_foundation(std::uint16_t id);

// Places along the local x axis of the frame handed to stamp_team_essentials alongside it; one
// layout can therefore be reused for every team's frame.
struct TeamBaseLayout {
    std::int32_t forge_x = 0;
    std::int32_t spawn_x = 0;
    std::int32_t npc_x = 0;
    // The layout gives a single x and a single offset for NPCs, while BuiltTeam reports two of
    // them, shop and upgrade.
    std::int32_t npc_dz = 0;
    std::int32_t chest_x = 0;
    std::int32_t chest_dz = 0;
    std::int32_t bed_x = 0;
    std::int32_t approach_end_x = 0;
};

// Equality compares the doubles exactly, with no tolerance: 0.1 + 0.2 does not equal 0.3, and a
// point holding NaN does not even equal itself.
struct Point3 {
    double x = 0, y = 0, z = 0;
    friend constexpr bool operator==(const Point3&, const Point3&) = default;
};
struct FacingPoint {
    double x = 0, y = 0, z = 0;
    float yaw = 0;
    friend constexpr bool operator==(const FacingPoint&, const FacingPoint&) = default;
};

struct BuiltTeam {
    std::string_view color;  // a literal that outlives the map
    FacingPoint spawn;
    types::BlockPos bed_foot;
    types::BlockPos bed_head;
    Point3 forge;
    FacingPoint shop_npc;
    FacingPoint upgrade_npc;
    // The frame member has an origin of its own, with a height as well; nothing in this struct
    // keeps the two pairs equal.
    std::int32_t origin_x = 0;
    std::int32_t origin_z = 0;
    types::BlockPos approach_end;
    LocalFrame frame;
    // Compares every member, the frame included; the color views compare by their characters, not
    // by address.
    friend bool operator==(const BuiltTeam&, const BuiltTeam&) = default;
};

// Keep the returned record: the canvas stores only blocks, block entities and a biome, so spawn
// points, NPC points and yaws cannot be read back from it.
BuiltTeam stamp_team_essentials(MapCanvas& canvas, const LocalFrame& frame, std::string_view color,
                                const TeamBaseLayout& layout, BlockState floor, BlockState light);
// Takes whole cells but returns a Point3, the type held by the diamond and emerald lists that
// finalization takes.
Point3 stamp_generator_pad(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                           BlockState centre, BlockState rim);
// Handles one column in world cells. The top block is a separate argument because IslandStrata
// describes only the underside.
void ensure_column_foundation(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                              BlockState top, const IslandStrata& strata, std::int32_t depth);
// Unlike the single-column call above, the ranges here are local to the frame, and the caller
// passes no depth.
void support_base_foundations(MapCanvas& canvas, const LocalFrame& frame, std::int32_t x0,
                              std::int32_t x1, std::int32_t z0, std::int32_t z1, BlockState top,
                              const IslandStrata& strata);

// ---- trees ----

void build_palm_tree(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                     std::int32_t height, std::int32_t lean_x, std::int32_t lean_z);
void build_pine_tree(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                     std::int32_t height, bool snowy);
// The seed is signed here but unsigned in position_hash; converting a negative one wraps modulo
// 2^32, so -1 becomes 4294967295.
void build_leafy_tree(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                      std::int32_t height, std::uint8_t wood, std::int32_t seed);
void build_cherry_tree(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                       std::int32_t height, std::int32_t seed);
void build_jungle_tree(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                       std::int32_t height, std::int32_t seed);

// ---- architecture ----

void build_dome(MapCanvas& canvas, std::int32_t cx, std::int32_t cy, std::int32_t cz,
                double radius_h, double radius_v, BlockState panel, BlockState rib, BlockState cap);
// Pillar and lintel are full states, but the stair is a bare id, since its metadata depends on how
// the frame turns its direction, as in set_stair.
void build_frame_arch(MapCanvas& canvas, const LocalFrame& frame, std::int32_t lx, std::int32_t ly,
                      std::int32_t half_width, std::int32_t height, BlockState pillar,
                      BlockState lintel, std::uint16_t stair_id);
void build_torii_gate(MapCanvas& canvas, const LocalFrame& frame, std::int32_t lx, std::int32_t ly,
                      std::int32_t half_width, std::int32_t height);
void build_pagoda_roof(MapCanvas& canvas, std::int32_t cx, std::int32_t cy, std::int32_t cz,
                       std::int32_t radius, std::uint16_t stair_id, BlockState lamp_base,
                       BlockState tier_corner, BlockState lamp);
// The height follows both ranges instead of standing between x and z as in LocalFrame's calls. All
// five are plain integers, so a wrong order still compiles.
void build_pitched_roof(MapCanvas& canvas, const LocalFrame& frame, std::int32_t lx0,
                        std::int32_t lx1, std::int32_t lz0, std::int32_t lz1, std::int32_t ly,
                        std::uint16_t stair_id, BlockState gable, BlockState ridge,
                        bool slopes_along_x);
void build_crystal_spire(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                         double step_x, double step_y, double step_z, std::int32_t length,
                         BlockState main, BlockState alternate, BlockState base);
void build_stone_lantern(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                         BlockState post, BlockState light, BlockState cap);

// ---- machines ----

void build_windmill_tower(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                          std::uint8_t facing);
void build_cogwheel_horizontal(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                               std::int32_t radius, BlockState rim, BlockState spoke,
                               BlockState hub);
// The axis flag has no frame to refer to, so a caller working in local directions has to turn them
// with world_dir first. PosX and NegX share one axis, and a bool cannot tell them apart.
void build_cogwheel_vertical(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                             std::int32_t radius, bool along_x, BlockState rim, BlockState spoke,
                             BlockState hub);
// The direction is a pair of doubles, so it is not limited to the four steps of LocalDir.
void build_sweeping_buttress(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                             double dir_x, double dir_z, double start, double end, double rise,
                             BlockState body, BlockState cap);

// The waiting-lobby platform above a map, centred on x 0, z 0.
void build_waiting_lobby(MapCanvas& canvas, std::int32_t y, std::int32_t half, std::uint8_t glass_a,
                         std::uint8_t glass_b, BlockState accent);

}  // namespace orvane::world::original_maps::primitives
