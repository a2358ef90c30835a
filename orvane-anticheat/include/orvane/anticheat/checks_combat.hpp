// The combat checks: reach and hitbox, kill aura and the auto-clicker. Each
// runs under the attacker's lock and returns findings for the engine to record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orvane/anticheat/aabb.hpp"
#include "orvane/anticheat/blocks.hpp"
#include "orvane/anticheat/collision.hpp"
#include "orvane/anticheat/findings.hpp"
#include "orvane/anticheat/look.hpp"
#include "orvane/anticheat/player.hpp"

namespace orvane::anticheat {

inline constexpr std::size_t kAttackEyes = 12;
using AttackEyes = EyeList<kAttackEyes>;
using LookList = FixedList<Vec3, 3>;

// The target's plausible boxes over the attacker's lag window, oldest first.
std::vector<Aabb> collect_lag_comp_aabbs(const PlayerCheckData& target, std::string_view world,
                                         std::uint64_t now_ms, std::uint64_t window_ms,
                                         std::uint64_t lag_compensation_ms, const Aabb& current);
// The target's boxes a fighter saw over the window before `view_ms`, when
// the server wrote it nothing after: from where the server held the target
// as it opened, whatever its age, to its next position, from the history
// and its tail. Empty when nothing of the target is known then.
std::vector<Aabb> collect_stalled_view_aabbs(const PlayerCheckData& target, std::string_view world,
                                             std::uint64_t view_ms, std::uint64_t window_ms,
                                             std::uint64_t lag_compensation_ms);

// A solid collision box overlaps the player's column from `low` to `high` above the feet.
bool has_solid_in_band(std::string_view world, const types::Location& at, double low, double high,
                       std::int32_t protocol, const BlockLookup& lookup);

// The eyes one location allows the attacker's client in its pose.
void push_protocol_eyes_for_loc(AttackEyes& eyes, const types::Location& at, bool sneaking,
                                bool sneak_changed_recently, std::int32_t protocol,
                                std::string_view world, const BlockLookup& lookup);

// The current look, then the previous ones still plausible for this attack.
LookList candidate_look_vectors(const PlayerCheckData& p, std::uint64_t now_ms);

void record_pending_attack_fov(PlayerCheckData& p, std::span<const Aabb> boxes,
                               const std::optional<Aabb>& current, std::uint64_t now_ms,
                               bool hitbox_missed, bool outside_fov);

std::vector<CombatFinding> check_reach_and_hitbox(PlayerCheckData& p, std::span<const Aabb> boxes,
                                                  const std::optional<Aabb>& current,
                                                  const BlockLookup& lookup, std::string_view world,
                                                  std::uint64_t now_ms, double* distance = nullptr);

using RecentPlaceTest = FnRef<bool(const types::BlockPos&)>;

std::vector<CombatFinding> check_killaura_attack(PlayerCheckData& p, std::uint32_t entity_id,
                                                 std::span<const Aabb> boxes, const Aabb& current,
                                                 const BlockLookup& lookup, std::string_view world,
                                                 std::optional<RecentPlaceTest> recently_placed,
                                                 std::uint64_t now_ms, std::uint64_t tick);

// The first look after an attack that missed the box or the view.
std::vector<CombatFinding> resolve_pending_attack_look(PlayerCheckData& p,
                                                       const types::Location& at,
                                                       std::string_view world,
                                                       const BlockLookup& lookup,
                                                       std::uint64_t now_ms);

// The player last attacked, where it stood then: only its box is judged.
struct AimTarget {
    types::Location location;
    Aabb box;
};

// One rotation judged against the recent looks, attacks and the fought target;
// keeps the look history the attack checks read.
std::vector<CombatFinding> analyze_rotation_packet_with_target(
    PlayerCheckData& p, float prev_yaw, float prev_pitch, float yaw, float pitch,
    std::uint64_t now_ms, const std::optional<AimTarget>& target);
std::vector<CombatFinding> analyze_rotation_packet(PlayerCheckData& p, float prev_yaw,
                                                   float prev_pitch, float yaw, float pitch,
                                                   std::uint64_t now_ms);

// Clicks: an arm swing, one click, and the statistics over the recorded clicks.
std::vector<CombatFinding> record_swing_and_check(PlayerCheckData& p, std::uint64_t now_ms,
                                                  std::uint32_t max_ping_for_strict_ms);
std::vector<CombatFinding> record_click_and_check(PlayerCheckData& p, std::uint64_t now_ms,
                                                  std::uint32_t max_ping_for_strict_ms);
std::vector<CombatFinding> check_autoclicker(PlayerCheckData& p, std::uint64_t now_ms,
                                             std::uint32_t max_ping_for_strict_ms);

}  // namespace orvane::anticheat
