// The world checks: the eyes a player may have dug or placed from, and the
// fast-break and nuker judgement of digging packets.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orvane/anticheat/blocks.hpp"
#include "orvane/anticheat/collision.hpp"
#include "orvane/anticheat/findings.hpp"
#include "orvane/anticheat/look.hpp"
#include "orvane/anticheat/player.hpp"

namespace orvane::anticheat {

inline constexpr std::size_t kInteractionEyes = 16;
struct InteractionEyes : EyeList<kInteractionEyes> {
    InteractionEyes() { tolerance = 1e-4; }
};

// The current location moved by the last movement, clamped to a plausible step.
types::Location extrapolated_location(const PlayerCheckData& p);
// The eyes of the current location, its one-tick extrapolation and the previous location.
InteractionEyes build_interaction_eyes(const PlayerCheckData& p, std::string_view world,
                                       const BlockLookup& lookup, std::uint64_t now_ms);
void push_pose_eyes_for_loc(InteractionEyes& eyes, const types::Location& at, bool sneaking,
                            bool sneak_changed_recently, std::int32_t protocol,
                            std::string_view world, const BlockLookup& lookup);
bool has_solid_box_intersecting(std::string_view world, const Aabb& box, const BlockLookup& lookup,
                                std::int32_t protocol);
bool is_body_in_liquid(std::string_view world, const types::Location& at,
                       const BlockLookup& lookup);

bool is_eyes_in_water(std::string_view world, const types::Location& at, bool sneaking,
                      std::int32_t protocol, const BlockLookup& lookup);

// One movement packet of an open dig.
void tick_active_dig_progress(PlayerCheckData& p, bool on_ground, bool eyes_in_water);

std::vector<WorldFinding> check_fastbreak_dig_ext(PlayerCheckData& p, std::string_view world,
                                                  const types::BlockPos& pos, std::uint8_t status,
                                                  std::uint8_t face, std::uint16_t tool_known,
                                                  std::uint16_t tool, std::uint8_t efficiency,
                                                  bool aqua_affinity, const BlockLookup& lookup,
                                                  std::uint64_t now_ms, std::uint64_t server_tick);

bool eye_inside_solid_box(const Vec3& point, const types::BlockPos& excluded,
                          const BlockLookup& lookup, std::string_view world, std::int32_t protocol);
void clear_bed_dig_state(PlayerCheckData& p);

// How well the player sees the dug bed half, most visible first.
enum class BedVisibility : std::uint8_t { Exposed = 0, Aimed = 1, PartlyVisible = 2, Encased = 3 };

using RecentPlaceTime = FnRef<std::optional<std::uint64_t>(const types::BlockPos&)>;

BedVisibility classify_bed_visibility_with_lookup(const PlayerCheckData& p, std::string_view world,
                                                  const types::BlockPos& bed, std::uint64_t now_ms,
                                                  const BlockLookup& lookup,
                                                  std::size_t sample_count = 47);
BedVisibility classify_bed_visibility_3d(const PlayerCheckData& p, std::string_view world,
                                         const types::BlockPos& bed, std::uint64_t now_ms,
                                         const BlockLookup& lookup,
                                         std::optional<RecentPlaceTime> recent,
                                         std::uint64_t reference_ms, std::uint64_t window_ms);
std::optional<WorldFinding> check_bedfucker(PlayerCheckData& p, std::string_view world,
                                            const types::BlockPos& bed, std::uint8_t status,
                                            const BlockLookup& lookup,
                                            std::optional<RecentPlaceTime> recent,
                                            std::uint64_t now_ms);
// A failed settlement: the amount and the two texts.
struct BedBreakResult {
    double vl = 0.0;
    std::string detail_en;
    std::string detail_zh;
};
std::optional<BedBreakResult> resolve_pending_bed_break(PlayerCheckData& p,
                                                        const BlockLookup& lookup, float yaw,
                                                        float pitch, std::uint64_t now_ms);

// A recent change at a position: when it happened and who made it, when known.
struct RecentChange {
    std::uint64_t at_ms = 0;
    std::optional<common::Uuid> by;
};
using RecentSupportLookup = FnRef<std::optional<RecentChange>(const types::BlockPos&)>;

// `face` is -1 for a use without a face.
std::optional<WorldFinding> check_scaffold_place(
    PlayerCheckData& p, std::string_view world, const types::BlockPos& pos, std::int8_t face,
    bool replaced_clicked, std::optional<std::array<float, 3>> cursor, const BlockLookup& lookup,
    std::optional<RecentSupportLookup> recent, bool cascade_unsupported, std::uint64_t now_ms);
bool verify_pending_scaffold_place(PlayerCheckData& p, const types::Location& at,
                                   std::string_view world, const BlockLookup& lookup,
                                   std::uint64_t now_ms);
void push_cascaded_cancelled_place(PlayerCheckData& p, const types::BlockPos& pos,
                                   std::uint64_t at_ms);
// A placement at `pos` against `support`, which the server does not hold,
// refused: noted as refused when the client may still have seen the support
// (its own refused placement, or a block another player broke within the
// round trip). Whether the client may have shown it is all this decides.
bool note_refused_unsupported_place(PlayerCheckData& p, const types::BlockPos& pos,
                                    const types::BlockPos& support,
                                    std::optional<RecentSupportLookup> recent, std::uint64_t now);

}  // namespace orvane::anticheat
