// The built-in maps: the finished-map record, the pipeline from a slug to a
// map, the validator with its bridge metrics and lighting audit, the
// cross-map diversity check and the arena file writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "orvane/types/position.hpp"
#include "orvane/world/anvil.hpp"
#include "orvane/world/original_maps/canvas.hpp"
#include "orvane/world/original_maps/primitives.hpp"

namespace orvane::world::original_maps {

using primitives::BuiltTeam;
using primitives::MapCanvas;
using primitives::Point3;

struct BuiltArenaWorld {
    std::string_view slug;
    MapCanvas canvas{0};
    std::vector<BuiltTeam> teams;
    std::vector<Point3> diamond_generators;
    std::vector<Point3> emerald_generators;
    double void_y = 0;
    Point3 waiting_lobby;
    types::Location spectator_spawn;
    double base_radius = 0;
    double mid_radius = 0;
    double diamond_radius = 0;
    std::int32_t mid_x = 0;
    std::int32_t mid_z = 0;
    std::int32_t mid_y = 0;
    std::int32_t min_island_y = 0;
    std::int32_t max_arena_y = 0;
    types::BlockPos bounds_min;
    types::BlockPos bounds_max;
    bool rush_bed_wrap = false;
};

// One row of the table of built-in maps.
struct OriginalWorldSpec {
    std::string_view slug;
    std::string_view name;
    std::string_view alt_name;
    std::string_view layout;
    std::string_view theme;
    std::size_t teams = 0;
};
// The eighteen rows in slug-table order.
std::span<const OriginalWorldSpec> original_world_rows();
const OriginalWorldSpec* find_original_world_row(std::string_view slug);

AnvilResult<BuiltArenaWorld> build_raw_world_data(std::string_view slug);

BuiltArenaWorld finalize_arena_world_at_mid(
    std::string_view slug, MapCanvas canvas, std::int32_t mid_y, std::int32_t mid_x,
    std::int32_t mid_z, std::vector<BuiltTeam> teams, std::vector<Point3> diamond_generators,
    std::vector<Point3> emerald_generators, std::uint8_t glass_a, std::uint8_t glass_b,
    BlockState accent, bool rush_bed_wrap, double base_radius, double mid_radius,
    double diamond_radius);
BuiltArenaWorld finalize_arena_world(std::string_view slug, MapCanvas canvas, std::int32_t mid_y,
                                     std::vector<BuiltTeam> teams,
                                     std::vector<Point3> diamond_generators,
                                     std::vector<Point3> emerald_generators, std::uint8_t glass_a,
                                     std::uint8_t glass_b, BlockState accent, bool rush_bed_wrap,
                                     double base_radius, double mid_radius, double diamond_radius);

// Deletes every "mca" file of dir/region; a missing region folder is success.
// A region folder that is a link is left alone.
AnvilResult<void> clear_region_dir(const std::filesystem::path& dir);

// ---- arena file ----

struct ArenaFileHeader {
    std::string id;
    std::string display_name;
    std::string mode;
    std::string world_name;
    std::size_t min_players = 0;
    std::size_t max_players = 0;
    std::size_t team_size = 0;
};
std::string render_arena_toml(const OriginalWorldSpec& map_row, const ArenaFileHeader& header,
                              const BuiltArenaWorld& world);
// The arena files a built map gets: one per mode of its team count, and a
// rush arena for the rush maps.
std::vector<ArenaFileHeader> arena_headers_for(const OriginalWorldSpec& map_row);

// ---- validation ----

struct BridgeMetrics {
    double team_mid_min = 0;
    double team_mid_max = 0;
    double team_dia_min = 0;
    double team_dia_max = 0;
    double dia_mid_min = 0;
    double dia_mid_max = 0;
    double neighbor_min = 0;
    double neighbor_max = 0;
};
AnvilResult<BridgeMetrics> compute_exact_bridge_metrics(const BuiltArenaWorld& world);

struct LightingAudit {
    std::uint64_t light_zero_tiles = 0;
    std::uint8_t min_light = 15;
    std::optional<types::BlockPos> worst_pos;
};
LightingAudit audit_world_lighting(const BuiltArenaWorld& world);

struct BuiltWorldReport {
    std::optional<std::int32_t> min_front_margin;
    BridgeMetrics bridges;
    std::uint64_t light_zero_tiles = 0;
    std::uint8_t min_light = 15;
    std::uint64_t base_arch_blocks = 0;
};
struct ValidateOptions {
    bool lighting = true;  // the audit is the costly step
};
AnvilResult<BuiltWorldReport> validate_built_world(const BuiltArenaWorld& world,
                                                   ValidateOptions options = {});
AnvilResult<BuiltArenaWorld> build_original_world_data(std::string_view slug);

// ---- diversity ----

struct VoxelHash {
    std::size_t operator()(const std::tuple<std::int32_t, std::int32_t, std::int32_t>& v) const;
};
using VoxelSet =
    std::unordered_set<std::tuple<std::int32_t, std::int32_t, std::int32_t>, VoxelHash>;
VoxelSet extract_base_arch_voxels(const BuiltArenaWorld& world);
VoxelSet extract_dia_arch_voxels(const BuiltArenaWorld& world);
double voxel_iou(const VoxelSet& a, const VoxelSet& b);
double voxel_iou_rot_max(const VoxelSet& a, const VoxelSet& b);
// Writes its summary lines to `summary` (standard error in the tool).
AnvilResult<void> validate_cross_world_diversity(std::span<const BuiltArenaWorld> worlds,
                                                 std::string* summary = nullptr);

// ---- digests ----

// "x y z state\n" for every canvas block up to `max_y`, sorted by (x, y, z).
std::string canonical_block_lines(const MapCanvas& canvas, std::int32_t max_y = 255);
// Lower-case hexadecimal SHA-256 of those lines.
std::string canonical_digest(const MapCanvas& canvas, std::int32_t max_y = 255);
// The same for the canvas as the theme handed it to finalization (no lobby).
std::string arena_digest(const BuiltArenaWorld& world);
std::size_t arena_block_count(const BuiltArenaWorld& world);

}  // namespace orvane::world::original_maps
