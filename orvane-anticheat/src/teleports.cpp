// Forced moves: the first spawn, server teleports, setbacks, the client's
// confirmation and the undoing of a cancelled setback.
#include <cmath>
#include <utility>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/anticheat/checks_protocol.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;

namespace {

// The server never moves a player to a spot that is not finite; taking one
// would leave the tracked position unusable for good.
bool finite_spot(const types::Location& l) {
    return std::isfinite(l.x) && std::isfinite(l.y) && std::isfinite(l.z) && std::isfinite(l.yaw) &&
           std::isfinite(l.pitch);
}

// A teleport sent over one still unanswered: the client answers the older
// one first, so its target is kept to tell that answer from a move.
void keep_unanswered_target(PlayerCheckData& p, std::string_view world,
                            const types::Location& next) {
    // The kept targets are compared by coordinates alone, so a change of world empties the list.
    // This has to run before reset_on_teleport, while p.world and p.pending_teleport still
    // describe the previous move.
    if (*p.world != world) {
        p.unanswered_teleports.clear();
        return;
    }
    const auto& t = p.pending_teleport;
    // With nothing pending there is nothing to keep, and a resend to the same x, y and z adds no
    // entry; yaw and pitch do not count as a difference.
    if (!t || (t->x == next.x && t->y == next.y && t->z == next.z)) return;
    // At most four targets are held. With A, B, C and D stored, the next one pushes A out, since
    // the front is the oldest.
    if (p.unanswered_teleports.size() >= 4)
        p.unanswered_teleports.erase(p.unanswered_teleports.begin());
    p.unanswered_teleports.push_back(*p.pending_teleport);
}

// The client keeps moving on from where it was until it reads the teleport.
// Sent over one it has not answered, the client is still on the chain of
// moves from before the older one: the chain goes on, bounded from the
// older one's send.
// A setback's tracked position is already its target: the chain starts where
// the move it undid put the client.
void keep_stale_spot(PlayerCheckData& p, std::string_view world, std::uint64_t now) {
    // Taken and cleared even when the next line returns early, so a setback's origin can serve one
    // forced move and never a later one.
    const std::optional<types::Location> set_back_from = std::exchange(p.set_back_from, {});
    // For example, with A sent at 1000 ms and B at 1200 ms before A is answered, teleport_sent_ms
    // stays 1000 and the count of stale moves goes on.
    if (p.pending_teleport && p.stale_spot && *p.world == world) return;
    p.stale_moves_past_grace = 0;
    p.teleport_sent_ms = now;
    // p.location must still be the spot before the teleport here, which is why callers run this
    // ahead of reset_on_teleport. Across worlds the old coordinates mean nothing, so no chain is
    // kept.
    if (*p.world == world)
        p.stale_spot = set_back_from.value_or(p.location);
    else
        p.stale_spot.reset();
}

}  // namespace

void CheckEngine::on_initial_spawn_teleport(const Uuid& player, std::string_view world,
                                            const types::Location& location, bool mark_pending) {
    if (!finite_spot(location)) return;
    if (!enabled_.load(std::memory_order_relaxed)) return;
    const std::uint64_t now = elapsed_ms();
    with_player_slot(player, [&](Slot& slot) {
        slot.dup_snapshot.reset();
        PlayerCheckData& p = slot.data;
        // The name is replaced by a new shared string rather than edited, so a holder of the old
        // pointer keeps reading the old name.
        if (*p.world != world) p.world = std::make_shared<const std::string>(world);
        p.spawn_written_ms = now;
        p.location = location;
        p.last_safe_location = location;
        p.teleport_confirmed = true;
        p.next_motion_valid = false;
        p.next_motion = {0.0, 0.0, 0.0};
        p.next_on_ground = location.on_ground;
        p.unanswered_teleports.clear();
        p.stale_spot.reset();
        // A pending spawn gets at least 40 ticks of grace, and a longer one already running stays.
        // Otherwise the spawn becomes the sole entry of the list just cleared, where it survives a
        // following teleport in the same world.
        if (mark_pending) {
            p.pending_teleport = location;
            p.teleport_grace_ticks = std::max<std::uint32_t>(p.teleport_grace_ticks, 40);
        } else {
            // Answered by the client's first move, which a teleport right
            // after the join may overtake.
            p.unanswered_teleports.push_back(location);
        }
    });
}

// Tracked state moves to the target even while checks are off or the world is disabled; only the
// grace and the waiting for an answer depend on that. The two keep_ helpers read the old position,
// world and pending target, so they come before the reset.
void CheckEngine::on_player_teleport(const Uuid& player, std::string_view world,
                                     const types::Location& target) {
    if (!finite_spot(target)) return;
    const auto settings = compiled();
    const bool active = settings->enabled && !settings->is_world_disabled(world);
    const std::uint64_t now = elapsed_ms();
    with_player_slot(player, [&](Slot& slot) {
        slot.dup_snapshot.reset();
        PlayerCheckData& p = slot.data;
        keep_unanswered_target(p, world, target);
        keep_stale_spot(p, world, now);
        p.void_unwritten_knockbacks(now);
        p.reset_on_teleport(world, target);
        std::uint32_t grace = 0;
        if (active) {
            grace = teleport_answer_grace(p);
            p.setback_grace_ticks = std::max(p.setback_grace_ticks, grace);
        } else {
            // With no checks running, no answer is awaited, and has_pending_teleport reports
            // false.
            p.pending_teleport.reset();
            p.unanswered_teleports.clear();
        }
        p.teleport_grace_ticks = grace;
        p.push_position_sample_with_window(world, target, now,
                                           box_history_ms(settings->lag_compensation_ms));
    });
}

// Follows the same order as on_player_teleport, but works out its own grace from latency and
// overwrites both counters with it, even when a longer one was running.
void CheckEngine::on_player_setback(const Uuid& player, std::string_view world,
                                    const types::Location& location) {
    if (!finite_spot(location)) return;
    const auto settings = compiled();
    const std::uint64_t now = elapsed_ms();
    with_player_slot(player, [&](Slot& slot) {
        slot.dup_snapshot.reset();
        PlayerCheckData& p = slot.data;
        keep_unanswered_target(p, world, location);
        keep_stale_spot(p, world, now);
        p.void_unwritten_knockbacks(now);
        p.reset_on_teleport(world, location);
        const auto l = grace_latency(p);
        // From 1.9 on, a latency of 3 ticks gives 6 + 6 = 12 and one of 10 ticks gives 10 + 6 =
        // 16. Older clients get 8 + 4 = 12 and 10 + 4 = 14 for the same latencies. Without a
        // latency the values are 12 and 16.
        std::uint32_t grace = 0;
        if (p.protocol_version >= v1_9)
            grace = l ? std::max<std::uint32_t>(latency_ticks(*l), 6) + 6 : 12;
        else
            grace = l ? std::max<std::uint32_t>(latency_ticks(*l), 8) + 4 : 16;
        p.setback_grace_ticks = grace;
        p.teleport_grace_ticks = grace;
        p.push_position_sample_with_window(world, location, now,
                                           box_history_ms(settings->lag_compensation_ms));
    });
}

// Ends the wait for a teleport in one of two ways: a bare confirmation only shortens the grace,
// while one with a position near the target closes the teleport and adopts that position.
void CheckEngine::on_teleport_confirm_with_loc(const Uuid& player,
                                               std::optional<types::Location> location) {
    // A position that is not finite is handled as a confirmation without one.
    if (location && !finite_spot(*location)) location.reset();
    const auto settings = compiled();
    const std::uint64_t now = elapsed_ms();
    with_player_slot(player, [&](Slot& slot) {
        slot.dup_snapshot.reset();
        PlayerCheckData& p = slot.data;
        if (!p.pending_teleport) return;
        p.unanswered_teleports.clear();
        if (!location) {
            p.teleport_unanswered = false;
            // The target stays pending, so has_pending_teleport remains true until the grace runs
            // out. A grace of 12 drops to 2, and one of 1 stays 1.
            p.teleport_grace_ticks = std::min<std::uint32_t>(p.teleport_grace_ticks, 2);
            p.setback_grace_ticks = std::min<std::uint32_t>(p.setback_grace_ticks, 2);
            p.teleport_confirmed = true;
            reset_prediction_kinematics(p, p.pending_teleport->on_ground);
            // Removes a positive balance but keeps a negative one: 35 becomes 0, -20 stays -20.
            p.timer_balance_ms = std::min(p.timer_balance_ms, 0.0);
            return;
        }
        if (check_movement_bad_packets(*location)) return;
        const types::Location& target = *p.pending_teleport;
        // Each axis is judged alone, so being off by 0.09 on all three still matches. A mismatch
        // leaves the teleport pending.
        if (std::abs(location->x - target.x) > 0.1 || std::abs(location->y - target.y) > 0.1 ||
            std::abs(location->z - target.z) > 0.1)
            return;
        // target refers into pending_teleport and must not be read past this reset; the code below
        // uses the client's own position instead.
        p.pending_teleport.reset();
        p.teleport_grace_ticks = 0;
        p.teleport_confirmed = true;
        p.teleport_unanswered = false;
        p.leave_answer_grace();
        p.duplicate_pose_packet = false;
        p.timer_dup_skip_ms.reset();
        p.dup_skip_streak = 0;
        p.location = *location;
        p.last_safe_location = *location;
        reset_prediction_kinematics(p, location->on_ground);
        p.timer_balance_ms = std::min(p.timer_balance_ms, 0.0);
        // now was read before the slot was entered, so the later of the two times keeps the sample
        // from predating the last packet.
        p.push_position_sample_with_window(*p.world, *location, std::max(now, p.last_packet_ms),
                                           box_history_ms(settings->lag_compensation_ms));
    });
}

bool CheckEngine::has_pending_teleport(const Uuid& player) const {
    if (!enabled_.load(std::memory_order_relaxed)) return false;
    return with_player(player,
                       [](PlayerCheckData& p) {
                           // A target whose grace has run down to zero no longer counts as
                           // pending, though it is still stored.
                           return p.pending_teleport.has_value() && p.teleport_grace_ticks != 0;
                       })
        .value_or(false);
}

void CheckEngine::revert_cancelled_setback(const Uuid& player, const types::Location& location) {
    if (!finite_spot(location)) return;
    const auto settings = compiled();
    const std::uint64_t now = elapsed_ms();
    with_player(player, [&](PlayerCheckData& p) {
        // Without this, the next teleport would start its chain of stale moves from a setback that
        // never took place.
        p.set_back_from.reset();
        p.location = location;
        p.last_safe_location = location;
        // The snapshot is used once; without one, the motion fields stay as they are.
        if (auto s = std::exchange(p.setback_kinematics_snapshot, std::nullopt)) {
            const auto& v = *s;
            p.motion = {v[0], v[1], v[2]};
            p.last_motion_y = v[3];
            p.last_clean_h_speed = v[4];
            // The vertical part comes from v[3], the last vertical motion, not v[1]. A snapshot of
            // {0.1, -0.08, 0.2, -0.15, 0.3} gives a next motion of (0.1, -0.15, 0.2).
            p.next_motion = {v[0], v[3], v[2]};
            p.next_motion_valid = false;
        }
        // Raises a grace of 0 or 1 to 2 ticks and leaves a longer one alone.
        p.setback_grace_ticks = std::max<std::uint32_t>(p.setback_grace_ticks, 2);
        p.push_position_sample_with_window(*p.world, location, std::max(now, p.last_packet_ms),
                                           box_history_ms(settings->lag_compensation_ms));
    });
}

}  // namespace orvane::anticheat
