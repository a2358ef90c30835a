// Movement tracking, the attack, dig and place entries, and the recent
// world-change records. The movement entry keeps the tracked position, the
// box history and teleport acceptance; the physics and combat judgements
// plug in behind these same entries.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <shared_mutex>
#include <utility>

#include "movement_pipeline.hpp"
#include "orvane/anticheat/check_engine.hpp"
#include "orvane/anticheat/checks_combat.hpp"
#include "orvane/anticheat/checks_protocol.hpp"
#include "orvane/anticheat/checks_world.hpp"
#include "orvane/anticheat/prediction.hpp"
#include "orvane/anticheat/setback.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

#include <fmt/format.h>

namespace orvane::anticheat {

using namespace types::versions;

namespace {

bool finite_pose(const types::Location& l) {
    return std::isfinite(l.x) && std::isfinite(l.y) && std::isfinite(l.z) && std::isfinite(l.yaw) &&
           std::isfinite(l.pitch);
}

std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

// Starts fetching the lines of his state a move reads, before his lock: they
// are cold by his next move, and fetched together their misses overlap
// instead of coming one after another as the checks reach them.
void prefetch_move_state(const PlayerCheckData& p) {
    const auto [from, to] = p.move_lines();
    for (const char* at = from; at < to; at += 64) __builtin_prefetch(at, 1);
    // The two box rings' counts and heads, at their ends.
    __builtin_prefetch(reinterpret_cast<const char*>(&p.box_tail + 1) - 1, 1);
    __builtin_prefetch(reinterpret_cast<const char*>(&p.aabb_history + 1) - 1, 1);
}

// Calls `fn` with the world's recent breaks of blocks a placement could be
// made against, under their read lock, or with none when the world has none.
template <class Fn>
decltype(auto) with_broken_supports(const RecentWorldBreaks& breaks, std::string_view world,
                                    const world::BlockLookup& lookup, Fn&& fn) {
    const auto shard = breaks.world_shard(world);
    std::shared_lock<common::RankedSharedMutex> lock;
    if (shard) lock = std::shared_lock(shard->mutex);
    auto broken = [&](const types::BlockPos& at) -> std::optional<RecentChange> {
        const auto it = shard->entries.find(at);
        if (it == shard->entries.end() || !is_placeable_against(lookup, it->second.state))
            return std::nullopt;
        return RecentChange{it->second.at_ms, it->second.breaker};
    };
    std::optional<RecentSupportLookup> support;
    if (shard) support.emplace(broken);
    return fn(support);
}

// Keeps the latest 16 positions of a player's placements, one entry each.
void remember_place(std::deque<std::pair<types::BlockPos, std::uint64_t>>& q,
                    const types::BlockPos& pos, std::uint64_t now) {
    const bool fresh = std::any_of(q.begin(), q.end(), [&](const auto& e) {
        return e.first == pos && since(now, e.second) < kRecentChangeLifeMs;
    });
    if (fresh) return;
    std::erase_if(q, [&](const auto& e) { return e.first == pos; });
    q.emplace_back(pos, now);
    while (q.size() > 16) q.pop_front();
}

// Packets around a teleport's answer bypass the Timer. A client silent for a
// while before them (a game frozen loading the new spot) still earns the
// allowance for the ticks it catches up on right after.
void credit_silent_gap(PlayerCheckData& p, std::uint64_t now) {
    // A game frozen from the join on runs the ticks it gathered right after
    // its first packet, as after any other silence.
    const std::optional<std::uint64_t> last =
        p.last_move_packet_ms ? p.last_move_packet_ms : p.joined_ms;
    if (!last) return;
    const std::uint64_t gap = since(now, *last);
    if (gap < 150) return;
    if (now > p.timer_lag_allowance_until_ms) p.timer_lag_allowance_ms = 0.0;
    p.timer_lag_allowance_ms = std::min(
        std::min(static_cast<double>(gap) - 50.0, 1800.0) + p.timer_lag_allowance_ms, 1800.0);
    p.timer_lag_allowance_until_ms =
        now > ~std::uint64_t{0} - 2500 ? ~std::uint64_t{0} : now + 2500;
    // A gap the server's own stall explains opens its backlog as before a
    // move the Timer sees, the run since held to the time passed; this
    // packet (a teleport's answer) is the first of both.
    p.open_server_backlog(*last, now);
    if (p.timer_backlog_until_ms == 0 && p.timer_backlog_held_until_ms == 0) return;
    p.timer_backlog_moves = std::min(p.timer_backlog_moves + 1, 100000U);
    if (p.timer_backlog_until_ms == 0) return;
    if (now > p.timer_catchup_until_ms) {
        p.timer_catchup_from_ms = *last;
        p.timer_catchup_balance_ms = p.timer_balance_ms;
        p.timer_catchup_moves = 0;
    }
    p.timer_catchup_until_ms = p.timer_lag_allowance_until_ms;
    p.timer_catchup_moves = std::min(p.timer_catchup_moves + 1, 100000U);
}

// A teleport whose grace ran out unanswered: a packet a little off its
// target, no higher, reached without touching any block, is still taken as
// its answer; anything else is judged as a move from the old spot.
bool accept_late_teleport_answer(PlayerCheckData& p, std::string_view world,
                                 const types::Location& target, const types::Location& packet,
                                 const world::BlockLookup& lookup, std::uint64_t now) {
    const double dx = packet.x - target.x, dy = packet.y - target.y, dz = packet.z - target.z;
    if (!(dy <= 0.15) || !(std::hypot(dx, dz) <= 2.5)) return false;
    const double height = body_height(p);
    const LocalWorldCache cache = sample_move_blocks(lookup, world, target, packet, height);
    MovementTickInput in = move_tick_input(p, target, packet, cache, now, height, true);
    in.recent_place_window_ms = 400;
    if (check_phase_3d_detailed(p, in).first != 0) return false;
    p.teleport_confirmed = true;
    reset_prediction_kinematics(p, packet.on_ground);
    p.last_look_change = std::pair{std::pair{packet.yaw, packet.pitch}, now};
    return true;
}

// A position packet at the target of an earlier teleport still unanswered
// is that teleport's answer: it and every older one are done.
bool answers_earlier_teleport(PlayerCheckData& p, const types::Location& packet) {
    auto& earlier = p.unanswered_teleports;
    const auto it = std::find_if(earlier.begin(), earlier.end(), [&](const types::Location& t) {
        return std::abs(packet.x - t.x) < 0.05 && std::abs(packet.y - t.y) < 0.05 &&
               std::abs(packet.z - t.z) < 0.05;
    });
    if (it == earlier.end()) return false;
    earlier.erase(earlier.begin(), it + 1);
    return true;
}

// A client behind lag keeps moving on from its old spot until it reads the
// teleport: each such move is a short step from the one before. Taken only
// for a while and a few moves past the answer's grace; a client that never
// answers is then judged from the target.
bool continues_from_stale_spot(PlayerCheckData& p, const types::Location& packet,
                               bool has_position) {
    if (!p.stale_spot) return false;
    if (!has_position) return true;
    const types::Location& s = *p.stale_spot;
    if (!(std::hypot(packet.x - s.x, packet.z - s.z) <= 1.0) || !(std::abs(packet.y - s.y) <= 1.0))
        return false;
    p.stale_spot = packet;
    return true;
}

bool takes_stale_move(PlayerCheckData& p, const types::Location& packet, bool has_position,
                      std::uint64_t now) {
    if (p.stale_moves_past_grace >= 20 || since(now, p.teleport_sent_ms) > 3000) return false;
    if (!continues_from_stale_spot(p, packet, has_position)) return false;
    ++p.stale_moves_past_grace;
    return true;
}

}  // namespace

// One movement packet of one player, under his lock: the stages of the
// movement entry, each a function, in the order they run.
struct CheckEngine::MoveEntry {
    CheckEngine& engine;
    Slot& slot;
    PlayerCheckData& p;
    const CompiledAnticheatConfig& settings;
    std::string_view world;
    const types::Location& sample;
    const world::BlockLookup& lookup;
    std::uint64_t now_ms;
    std::uint64_t server_tick;
    bool has_position;
    std::uint64_t window;  // of the box history
    MovementCheckResult& result;
    std::optional<types::Location>& tracked;
    Uncleared<std::pair<std::uint64_t, DupPosRotKinematicsSnapshot>>& new_snapshot;

    // Returns whether the move drops the slot's kept kinematics, unless it kept new ones.
    bool run();

private:
    // What a move judged in full knows of it before its checks run.
    struct Judged {
        std::uint64_t now = 0;
        std::int32_t protocol = 0;
        types::Location prev;
        std::uint64_t last_packet_time = 0;
        bool quiet = false;
    };

    void finish();
    void take_packet(std::uint64_t now);
    void in_disabled_world();
    void bad_packet(WorldFinding bad);
    void world_change(std::uint64_t now);
    // Whether the pending teleport's answer, or a stale move before it,
    // took the packet whole.
    bool pending_teleport_took(std::uint64_t now);
    bool judge(std::uint64_t now);
    void turn_head_only(const Judged& j);
    void resolve_post_packet(const Judged& j);
    // Whether the Timer's finding asked for a setback.
    bool report_timer(const Judged& j, std::optional<WorldFinding> timer);
    void resolve_staged_followups(const Judged& j);
    void record_combat(std::vector<CombatFinding> found, std::uint64_t now);
};

void CheckEngine::MoveEntry::finish() {
    result.teleport_pending = p.teleport_unheard(p.last_packet_ms);
    if (std::isfinite(p.location.x) && std::isfinite(p.location.y) && std::isfinite(p.location.z))
        tracked = p.location;
}

void CheckEngine::MoveEntry::take_packet(std::uint64_t now) {
    if (has_position) {
        p.location = sample;
    } else {
        p.location.yaw = sample.yaw;
        p.location.pitch = sample.pitch;
        p.location.on_ground = sample.on_ground;
    }
    p.last_safe_location = p.location;
    if (p.location.on_ground) p.last_ground_location = p.location;
    p.last_move_packet_ms = now;
    p.last_move_processed_ms = now;
    p.push_position_sample_with_window(world, p.location, now, window);
}

void CheckEngine::MoveEntry::in_disabled_world() {
    if (finite_pose(sample)) {
        p.clock(now_ms);
        p.pending_teleport.reset();
        p.unanswered_teleports.clear();
        p.teleport_grace_ticks = 0;
        if (*p.world == world) take_packet(p.last_packet_ms);
    }
    finish();
}

void CheckEngine::MoveEntry::bad_packet(WorldFinding bad) {
    if (!p.exempt)
        if (auto v = engine.record_protocol_finding(settings, p, std::move(bad), true)) {
            // Back to a spot the player can stand on, not blindly the last ground.
            if (v->fallback_setback) {
                std::optional<types::Location> from;
                if (*p.world == world) from = p.location;
                const auto player_world = p.world;
                const types::Location safe =
                    resolve_safe_setback_location(*player_world, p, from, lookup);
                v->fallback_setback = safe;
                if (auto* s = std::get_if<action::Setback>(&v->action)) s->location = safe;
            }
            result.violations.push_back(std::move(*v));
        }
    finish();
}

void CheckEngine::MoveEntry::world_change(std::uint64_t now) {
    if (p.pending_teleport && p.teleport_grace_ticks != 0) {
        p.last_move_packet_ms = now;
    } else {
        p.reset_on_teleport(world, sample);
        p.last_position_reset_ms = now;
        p.push_position_sample_with_window(world, sample, now, window);
    }
    finish();
}

bool CheckEngine::MoveEntry::pending_teleport_took(std::uint64_t now) {
    const types::Location target = *p.pending_teleport;
    const std::int32_t protocol = static_cast<std::int32_t>(p.protocol_version);
    const double dx = std::abs(sample.x - target.x);
    const double dy = std::abs(sample.y - target.y);
    const double dz = std::abs(sample.z - target.z);
    const bool exact = dx < 0.05 && dy < 0.05 && dz < 0.05;
    // A slab, stair or the like at either spot lets the client settle
    // up to 0.6 off the target before it answers.
    const bool near = dx < 0.15 && dz < 0.15 && dy <= 0.6;
    const bool settled =
        near && (has_partial_block_near(world, target.x, target.y, target.z, protocol, lookup) ||
                 has_partial_block_near(world, sample.x, sample.y, sample.z, protocol, lookup));
    if (has_position && (exact || settled)) {
        p.pending_teleport.reset();
        p.unanswered_teleports.clear();
        p.teleport_grace_ticks = 0;
        p.teleport_confirmed = true;
        p.teleport_unanswered = false;
        p.leave_answer_grace();
        p.duplicate_pose_packet = false;
        p.timer_dup_skip_ms.reset();
        p.dup_skip_streak = 0;
        reset_prediction_kinematics(p, sample.on_ground);
        p.last_look_change = std::pair{std::pair{sample.yaw, sample.pitch}, now};
        p.last_position_reset_ms = now;
        p.last_accepted_move_ms = now;
        credit_silent_gap(p, now);
        take_packet(now);
        p.move_since_tick_end = true;
        finish();
        return true;
    }
    // A client this far behind answers the pending teleport late too:
    // the answer's grace and the setback grace after it start again.
    if (has_position && answers_earlier_teleport(p, sample)) {
        // The moves from here on are stale to the next teleport,
        // bounded from this answer as the older chain was from its send.
        p.stale_spot = sample;
        p.stale_moves_past_grace = 0;
        p.teleport_sent_ms = now;
        const std::uint32_t grace = teleport_answer_grace(p);
        p.teleport_grace_ticks = std::max(p.teleport_grace_ticks, grace);
        p.setback_grace_ticks = std::max(p.setback_grace_ticks, grace);
    }
    // Dropped, it was still a tick of the client's for the clicks,
    // digs and breaks counted by its ticks.
    const auto stale = [&] {
        if (p.clicks_by_ticks(now)) ++p.combat.stale_ticks;
    };
    // Past the grace too while the server's own stall has held back
    // all the client sent since the teleport was written.
    if (p.teleport_unheard(now)) {
        if (!continues_from_stale_spot(p, sample, has_position)) p.stale_spot.reset();
        stale();
        credit_silent_gap(p, now);
        p.last_move_packet_ms = now;
        finish();
        return true;
    }
    // Neither applied nor judged: the teleport stays pending a tick more.
    if (takes_stale_move(p, sample, has_position, now)) {
        p.teleport_grace_ticks = 1;
        stale();
        credit_silent_gap(p, now);
        p.last_move_packet_ms = now;
        finish();
        return true;
    }
    p.stale_spot.reset();
    p.pending_teleport.reset();
    if (has_position && accept_late_teleport_answer(p, world, target, sample, lookup, now)) {
        credit_silent_gap(p, now);
        take_packet(now);
        p.move_since_tick_end = true;
        finish();
        return true;
    }
    return false;
}

void CheckEngine::MoveEntry::record_combat(std::vector<CombatFinding> found, std::uint64_t now) {
    for (CombatFinding& f : found) {
        const bool killaura = f.check == CheckType::KillAura;
        if (auto v = engine.record_world_finding(settings, p, std::move(f))) {
            if (killaura) apply_killaura_rule(settings, p, *v, now);
            result.violations.push_back(std::move(*v));
        }
    }
}

void CheckEngine::MoveEntry::turn_head_only(const Judged& j) {
    const types::Location& prev = j.prev;
    if (!j.quiet) {
        if (std::abs(sample.yaw - prev.yaw) > 1e-4F || std::abs(sample.pitch - prev.pitch) > 1e-4F)
            record_combat(analyze_rotation_packet_with_target(p, prev.yaw, prev.pitch, sample.yaw,
                                                              sample.pitch, j.now, std::nullopt),
                          j.now);
        if (p.combat.pending_attack_look) {
            types::Location at = prev;
            at.yaw = sample.yaw;
            at.pitch = sample.pitch;
            record_combat(resolve_pending_attack_look(p, at, world, lookup, j.now), j.now);
        }
    }
    p.last_look_change = std::pair{std::pair{prev.yaw, prev.pitch}, j.last_packet_time};
    p.location.yaw = sample.yaw;
    p.location.pitch = sample.pitch;
    finish();
}

void CheckEngine::MoveEntry::resolve_post_packet(const Judged& j) {
    if (auto post = resolve_pending_post_packet_on_move(p, j.now); post && !j.quiet)
        if (auto v = engine.record_protocol_finding(settings, p, std::move(*post), false)) {
            apply_cancel_rule(*v);
            result.violations.push_back(std::move(*v));
        }
}

bool CheckEngine::MoveEntry::report_timer(const Judged& j, std::optional<WorldFinding> timer) {
    const std::uint64_t now = j.now;
    // A server stall's grace holds the Timer's finding back, not away: it
    // is reported once the grace ends, or once it has waited the grace
    // left when it was made, the ticks the stall could have held back.
    // Grace after grace from a server that stalls often hides no game
    // running fast.
    if (timer && !j.quiet && p.timer_grace_ticks != 0) {
        if (!p.timer_held) {
            p.timer_held = std::move(*timer);
            p.timer_held_until_ms = now + 50ULL * static_cast<std::uint64_t>(p.timer_grace_ticks);
        }
        timer.reset();
    }
    if (!timer && p.timer_held && (p.timer_grace_ticks == 0 || now >= p.timer_held_until_ms))
        timer = std::exchange(p.timer_held, std::nullopt);
    bool setback_requested = false;
    if (timer && !j.quiet && p.last_timer_flag_tick != server_tick) {
        p.last_timer_flag_tick = server_tick;
        if (auto v = engine.record_protocol_finding(settings, p, std::move(*timer), true)) {
            setback_requested = v->fallback_setback.has_value();
            result.violations.push_back(std::move(*v));
        }
    }
    return setback_requested;
}

void CheckEngine::MoveEntry::resolve_staged_followups(const Judged& j) {
    const std::uint64_t now = j.now;
    const types::Location& prev = j.prev;
    // The player this one fights: attacked within 2.5 s, seen within 3 s in this world.
    std::optional<AimTarget> aim_target;
    if (const auto& fought = slot.last_attack_target;
        !j.quiet && fought && since(now_ms, fought->second) <= 2500)
        if (auto seen = engine.seen_location(fought->first);
            seen && seen->world && *seen->world == world && since(now_ms, seen->at_ms) <= 3000)
            aim_target = AimTarget{seen->location, player_box(seen->location)};
    if (!j.quiet)
        record_combat(analyze_rotation_packet_with_target(p, prev.yaw, prev.pitch, sample.yaw,
                                                          sample.pitch, now, aim_target),
                      now);
    if ((p.active_dig_pos || p.dig_started_ms) && has_position)
        tick_active_dig_progress(
            p, sample.on_ground,
            is_eyes_in_water(world, sample, p.sneaking,
                             static_cast<std::int32_t>(p.protocol_version), lookup));
    else if (p.active_dig_pos || p.dig_started_ms)
        tick_active_dig_progress(
            p, sample.on_ground,
            is_eyes_in_water(world, p.location, p.sneaking,
                             static_cast<std::int32_t>(p.protocol_version), lookup));
    if (!p.combat.pending_scaffold_places.empty() || p.combat.staged_scaffold_place) {
        types::Location at = has_position ? sample : p.location;
        at.yaw = sample.yaw;
        at.pitch = sample.pitch;
        (void)verify_pending_scaffold_place(p, at, world, lookup, now);
    }
    if (p.combat.pending_attack_look) {
        types::Location at = has_position ? sample : p.location;
        at.yaw = sample.yaw;
        at.pitch = sample.pitch;
        auto found = resolve_pending_attack_look(p, at, world, lookup, now);
        if (!j.quiet) record_combat(std::move(found), now);
    }
    if (p.combat.pending_bed_break) {
        if (auto r = resolve_pending_bed_break(p, lookup, sample.yaw, sample.pitch, now);
            r && !j.quiet && !settings.is_world_disabled(*p.world)) {
            WorldFinding f;
            f.check = CheckType::BedFucker;
            f.vl_amount = r->vl;
            f.english_detail = std::move(r->detail_en);
            f.chinese_detail = std::move(r->detail_zh);
            if (auto v = engine.record_world_finding(settings, p, std::move(f))) {
                // The dig is long done: this only alerts.
                apply_cancel_rule(*v);
                result.violations.push_back(std::move(*v));
            }
        }
    }
}

bool CheckEngine::MoveEntry::judge(std::uint64_t now) {
    if (has_position && !p.unanswered_teleports.empty()) p.unanswered_teleports.clear();
    if (!p.last_position_reset_ms) p.last_position_reset_ms = now;
    Judged j;
    j.now = now;
    j.protocol = static_cast<std::int32_t>(p.protocol_version);
    j.prev = p.location;
    const types::Location& prev = j.prev;
    const double dx = has_position ? sample.x - prev.x : 0.0;
    const double dy = has_position ? sample.y - prev.y : 0.0;
    const double dz = has_position ? sample.z - prev.z : 0.0;
    j.last_packet_time = p.last_move_packet_ms.value_or(now);
    const std::optional<std::uint64_t> dup_stamp = p.fast_dup_pose_ms;
    const bool after_use_duplicate =
        dup_stamp && since(now, *dup_stamp) < 25 &&
        (p.use_after_fast_dup || (p.last_use_ms != 0 && since(now, p.last_use_ms) < 121));
    j.quiet = p.exempt || p.exempt_ticks != 0;

    const bool same_pose = std::abs(dx) < 1e-9 && std::abs(dy) < 1e-9 && std::abs(dz) < 1e-9 &&
                           sample.on_ground == prev.on_ground;
    // A first packet that needs no teleport's answer, read in the
    // server's own stall since the join, heads that stall's backlog:
    // the ticks read with it were made since the join.
    if (!p.last_move_packet_ms && p.joined_ms && p.server_read_late(*p.joined_ms, now))
        credit_silent_gap(p, now);
    std::optional<WorldFinding> timer = check_timer(p, now, has_position, same_pose, j.protocol);

    // A newer client's repeated pose packet only turns the head.
    if (p.duplicate_pose_packet) {
        turn_head_only(j);
        return false;
    }

    resolve_post_packet(j);

    if (after_use_duplicate) {
        // The extra pose packet around an item use costs the client no tick.
        if (slot.dup_snapshot && slot.dup_snapshot->first == *dup_stamp)
            slot.dup_snapshot->second.restore(p);
    } else {
        if (p.client_tick_count != ~std::uint64_t{0}) ++p.client_tick_count;
        p.combat.tick_targets.clear();
        p.nuker_burst_count = 0;
    }
    p.has_moved = true;

    const bool setback_requested = report_timer(j, std::move(timer));
    resolve_staged_followups(j);
    MoveContext move{
        j.last_packet_time, setback_requested, {}, &slot.still_blocks, &slot.moved_blocks};
    run_checked_move(engine, settings, p, world, sample, lookup, now, has_position,
                     engine.recent_places_, engine.recent_breaks_, move, result.violations);
    if (move.snapshot && !move.setback_requested)
        new_snapshot.emplace(now, std::move(*move.snapshot));
    finish();
    return true;
}

bool CheckEngine::MoveEntry::run() {
    if (settings.is_world_disabled(world)) {
        in_disabled_world();
        return true;
    }
    if (auto bad = check_movement_bad_packets(sample)) {
        bad_packet(std::move(*bad));
        return true;
    }
    engine.note_event(now_ms);
    const std::uint64_t now = p.clock(now_ms);
    if (*p.world != world) {
        world_change(now);
        return true;
    }
    if (p.pending_teleport && pending_teleport_took(now)) return true;
    return judge(now);
}

MovementCheckResult CheckEngine::check_movement_detailed(const Uuid& player, std::string_view world,
                                                         const types::Location& sample,
                                                         const world::BlockLookup& lookup,
                                                         std::uint64_t now_ms,
                                                         std::uint64_t server_tick,
                                                         bool has_position) {
    if (!active_settings()) return {};
    const std::shared_ptr<Slot> slot = find(player);
    return check_movement_in(slot.get(), world, sample, lookup, now_ms, server_tick, has_position);
}

MovementCheckResult CheckEngine::check_movement_with_ref(
    const PlayerRef& ref, const Uuid& player, std::string_view world, const types::Location& sample,
    const world::BlockLookup& lookup, std::uint64_t now_ms, std::uint64_t server_tick,
    bool has_position) {
    // A ref from another engine is looked up by uuid; the caller's ref keeps the slot alive.
    if (auto* slot = static_cast<Slot*>(slot_of(ref)))
        return check_movement_in(slot, world, sample, lookup, now_ms, server_tick, has_position);
    return check_movement_detailed(player, world, sample, lookup, now_ms, server_tick,
                                   has_position);
}

MovementCheckResult CheckEngine::check_movement_in(Slot* slot, std::string_view world,
                                                   const types::Location& sample,
                                                   const world::BlockLookup& lookup,
                                                   std::uint64_t now_ms, std::uint64_t server_tick,
                                                   bool has_position) {
    MovementCheckResult result;
    if (!slot || !enabled_.load(std::memory_order_relaxed)) return result;
    prefetch_move_state(slot->data);
    // The lines after his state that every move reads too: the seen cell's pointer, the
    // last target and whether kinematics are kept.
    __builtin_prefetch(&slot->seen, 0);
    __builtin_prefetch(reinterpret_cast<const char*>(&slot->last_attack_target + 1) - 1, 0);
    __builtin_prefetch(reinterpret_cast<const char*>(&slot->dup_snapshot + 1) - 1, 1);
    FreshSettings fresh = fresh_settings_for(*slot);
    std::optional<types::Location> tracked;
    Uncleared<std::pair<std::uint64_t, DupPosRotKinematicsSnapshot>> new_snapshot;
    // Returns whether the move drops the slot's kept kinematics, unless it kept new ones.
    auto body = [&](PlayerCheckData& p) {
        const CompiledAnticheatConfig& settings = slot_settings(*slot, fresh);
        if (!settings.enabled) return false;
        move_counters_here().packets.fetch_add(1, std::memory_order_relaxed);
        MoveEntry entry{*this,
                        *slot,
                        p,
                        settings,
                        world,
                        sample,
                        lookup,
                        now_ms,
                        server_tick,
                        has_position,
                        box_history_ms(settings.lag_compensation_ms),
                        result,
                        tracked,
                        new_snapshot};
        return entry.run();
    };
    with_slot(slot, [&](PlayerCheckData& p) {
        const bool drop_snapshot = body(p);
        if (new_snapshot)
            slot->dup_snapshot = std::move(*new_snapshot);
        else if (drop_snapshot)
            slot->dup_snapshot.reset();
        if (!tracked) return;
        // Written under his state's lock, the cell keeps its name while it is his:
        // a copy per move would count up and down on a name every player's moves share.
        std::lock_guard lock(slot->seen->mutex);
        LastLocation& seen = slot->seen->value;
        if (seen.world != p.world) seen.world = p.world;
        seen.location = *tracked;
        seen.at_ms = now_ms;
    });
    return result;
}

Findings CheckEngine::check_dig_with_tool_ext(const Uuid& player, std::string_view world,
                                              const types::BlockPos& pos,
                                              const world::BlockLookup& lookup, std::uint8_t status,
                                              std::uint8_t face,
                                              std::optional<std::int16_t> tool_id,
                                              std::uint8_t efficiency, bool aqua_affinity,
                                              std::uint64_t now_ms, std::uint64_t tick) {
    auto settings = active_settings();
    if (!settings || settings->is_world_disabled(world)) return {};
    Findings out;
    with_player(player, [&](PlayerCheckData& p) {
        if (settings->is_world_disabled(*p.world)) return;
        note_event(now_ms);
        const std::uint64_t now = p.clock(now_ms);
        const std::uint8_t top = p.protocol_version >= v1_21_11 ? 7 : 6;
        if (status > top || (status < 3 && face >= 6)) {
            if (p.exempt) return;
            WorldFinding f;
            f.check = CheckType::BadPackets;
            f.vl_amount = 2.0;
            f.force_cancel = true;
            f.english_detail =
                fmt::format("Invalid digging packet status={} face={}", status, face);
            f.chinese_detail = fmt::format("非法挖掘包 status={} face={}", status, face);
            if (auto v = record_protocol_finding(*settings, p, std::move(f), false))
                out.push_back(std::move(*v));
            return;
        }
        if (status > 2 || *p.world != world || p.game_mode == 3) return;
        // A negative id is no item: the hand.
        const std::uint16_t tool =
            tool_id && *tool_id > 0 ? static_cast<std::uint16_t>(*tool_id) : 0;
        const std::uint16_t known = tool_id ? 1 : 0;
        if (status == 1) {
            if (p.game_mode != 1 && p.active_dig_pos == pos) {
                p.dig_progress = 0.0;
                p.dig_air_ticks = p.dig_ticks = 0;
            }
            (void)check_fastbreak_dig_ext(p, world, pos, status, face, known, tool, efficiency,
                                          aqua_affinity, lookup, now, tick);
            return;
        }
        if (status == 0) {
            p.dig_progress = 0.0;
            p.dig_air_ticks = p.dig_ticks = 0;
        }
        const bool quiet = p.exempt || p.exempt_ticks != 0;
        const bool teleporting = p.pending_teleport && p.teleport_grace_ticks != 0;
        bool bed_flagged = false;
        if ((lookup.get_block(world, pos) & 0xFFF0) == 0x1A0) {
            const auto shard = recent_places_.world_shard(world);
            std::shared_lock<common::RankedSharedMutex> lock;
            if (shard) lock = std::shared_lock(shard->mutex);
            auto placed_at = [&](const types::BlockPos& at) -> std::optional<std::uint64_t> {
                const auto it = shard->entries.find(at);
                if (it == shard->entries.end()) return std::nullopt;
                return it->second;
            };
            std::optional<RecentPlaceTime> recent;
            if (shard) recent.emplace(placed_at);
            if (auto f = check_bedfucker(p, world, pos, status, lookup, recent, now)) {
                bed_flagged = true;
                if (!quiet)
                    if (auto v = record_world_finding(*settings, p, std::move(*f)))
                        out.push_back(std::move(*v));
            } else if (status == 0 && !p.combat.pending_bed_break && !quiet && !teleporting) {
                double& level = p.vl_of(CheckType::BedFucker);
                if (level > 0.0) level = std::max(level - 0.2, 0.0);
            }
        }
        bool found = false;
        auto fast = check_fastbreak_dig_ext(p, world, pos, status, face, known, tool, efficiency,
                                            aqua_affinity, lookup, now, tick);
        if (!bed_flagged)
            for (WorldFinding& f : fast) {
                found = true;
                if (auto v = record_world_finding(*settings, p, std::move(f)))
                    out.push_back(std::move(*v));
            }
        if (!found && !bed_flagged && status == 2 && !quiet && !teleporting) {
            double& level = p.vl_of(CheckType::FastBreak);
            if (level > 0.0) level = std::max(level - 0.2, 0.0);
        }
        if (!found && !bed_flagged) p.combat.last_clean_dig = std::pair{pos, now};
    });
    return out;
}

void CheckEngine::on_ignored_dig_start(const Uuid& player, const types::BlockPos& pos,
                                       std::uint64_t now_ms) {
    with_player(player, [&](PlayerCheckData& p) { p.ignored_dig_start = std::pair{pos, now_ms}; });
}

Findings CheckEngine::check_block_place_with_cursor_no_record(
    const Uuid& player, std::string_view world, const types::BlockPos& pos, std::uint8_t face,
    bool replace, std::optional<PlaceCursor> cursor, const world::BlockLookup& lookup,
    std::uint64_t now_ms) {
    auto settings = active_settings();
    if (!settings || settings->is_world_disabled(world)) return {};
    Findings out;
    with_player(player, [&](PlayerCheckData& p) {
        if (settings->is_world_disabled(*p.world)) return;
        note_event(now_ms);
        const std::uint64_t now = p.clock(now_ms);
        use_bookkeeping(p, now);
        auto bad = [&](std::string en, std::string zh) {
            if (p.exempt) return;
            WorldFinding f;
            f.check = CheckType::BadPackets;
            f.vl_amount = 2.0;
            f.force_cancel = true;
            f.english_detail = std::move(en);
            f.chinese_detail = std::move(zh);
            if (auto v = record_protocol_finding(*settings, p, std::move(f), false))
                out.push_back(std::move(*v));
        };
        // 255 is the wire's "no face".
        const std::int8_t signed_face =
            face == 255 ? std::int8_t{-1} : static_cast<std::int8_t>(face);
        if (face != 255 && face > 5) {
            bad(fmt::format("Invalid block place face={}", face),
                fmt::format("非法放置朝向 face={}", face));
            return;
        }
        if (cursor) {
            const auto [x, y, z] = *cursor;
            const auto outside = [](float v, float hi) {
                return !std::isfinite(v) || v < -0.01F || v > hi;
            };
            if (outside(x, 1.01F) || outside(y, 1.51F) || outside(z, 1.01F)) {
                bad(fmt::format("Invalid block place cursor ({:.3f}, {:.3f}, {:.3f})", x, y, z),
                    fmt::format("非法方块放置点击坐标 ({:.3f}, {:.3f}, {:.3f})", x, y, z));
                return;
            }
        }
        if (signed_face >= 0) {
            remember_place(p.own_places, pos, now);
            // The cell's break read in the same stall of the server's, its air
            // written after the newest ping the client had answered; the
            // placement may be the first packet read after the gap.
            if (const auto breaks = recent_breaks_.world_shard(world)) {
                std::shared_lock lock(breaks->mutex);
                const auto it = breaks->entries.find(pos);
                if (it != breaks->entries.end() &&
                    p.unheard_in_or_ahead_of_backlog(now, it->second.at_ms, kUnheardReachMs))
                    remember_place(p.own_places_over_air, pos, now);
            }
        }
        std::optional<WorldFinding> finding = with_broken_supports(
            recent_breaks_, world, lookup, [&](std::optional<RecentSupportLookup> support) {
                return check_scaffold_place(p, world, pos, signed_face, replace, cursor, lookup,
                                            support, false, now);
            });
        if (finding) {
            if (auto v = record_world_finding(*settings, p, std::move(*finding)))
                out.push_back(std::move(*v));
            return;
        }
        if (signed_face < 0) return;
        if (p.combat.pending_scaffold_places.empty() && !p.combat.staged_scaffold_place) {
            double& level = p.vl_of(CheckType::Scaffold);
            if (level > 0.0) level = std::max(level - 0.25, 0.0);
        }
    });
    return out;
}

void CheckEngine::record_recent_block_places(std::string_view world,
                                             std::span<const types::BlockPos> positions) {
    if (positions.empty()) return;
    record_recent_block_places_at(world, positions, now_or_last_event());
}

void CheckEngine::record_recent_block_places_at(std::string_view world,
                                                std::span<const types::BlockPos> positions,
                                                std::uint64_t now_ms) {
    record_places(recent_places_, world, positions, now_ms);
}

void CheckEngine::record_recent_block_breaks(std::string_view world,
                                             std::span<const BlockBreak> breaks) {
    if (breaks.empty()) return;
    record_recent_block_breaks_at_by(world, breaks, now_or_last_event(), std::nullopt);
}

void CheckEngine::record_recent_block_breaks_at(std::string_view world,
                                                std::span<const BlockBreak> breaks,
                                                std::uint64_t now_ms) {
    record_recent_block_breaks_at_by(world, breaks, now_ms, std::nullopt);
}

void CheckEngine::record_recent_block_breaks_by(std::string_view world,
                                                std::span<const BlockBreak> breaks,
                                                const Uuid& player) {
    if (breaks.empty()) return;
    record_recent_block_breaks_at_by(world, breaks, now_or_last_event(), player);
}

void CheckEngine::record_recent_block_breaks_at_by(std::string_view world,
                                                   std::span<const BlockBreak> breaks,
                                                   std::uint64_t now_ms,
                                                   std::optional<Uuid> breaker) {
    record_breaks(recent_breaks_, world, breaks, now_ms, breaker);
}

void CheckEngine::on_cancelled_block_place(const Uuid& player, const types::BlockPos& pos,
                                           std::uint64_t now_ms) {
    with_player(player, [&](PlayerCheckData& p) {
        remember_place(p.cancelled_places, pos, now_ms);
        const std::uint64_t now = p.clock(now_ms);
        if (const std::uint64_t held = p.held_back_ms(now, 2500); held >= 50) {
            p.held_refusal_ms = now;
            p.held_refusal_ticks = static_cast<std::uint32_t>(held / 50);
        }
    });
}

void CheckEngine::on_refused_unjudged_place(const Uuid& player, std::string_view world,
                                            const types::BlockPos& pos, std::uint8_t face,
                                            const world::BlockLookup& lookup,
                                            std::uint64_t now_ms) {
    static constexpr std::array<std::array<std::int32_t, 3>, 6> kNormals{
        {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}}};
    auto settings = active_settings();
    if (!settings || settings->is_world_disabled(world) || face > 5) return;
    const auto& n = kNormals[face];
    const auto less = [](std::int32_t v, std::int32_t d) {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t{v} - d, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
    };
    const types::BlockPos support{less(pos.x, n[0]), less(pos.y, n[1]), less(pos.z, n[2])};
    with_player(player, [&](PlayerCheckData& p) {
        if (*p.world != world || p.game_mode == 1 || p.game_mode == 3) return;
        // Held, the server told it as any other refusal.
        if (is_placeable_against(lookup, lookup.get_block(world, support))) return;
        const std::uint64_t now = p.clock(now_ms);
        with_broken_supports(recent_breaks_, world, lookup,
                             [&](std::optional<RecentSupportLookup> recent) {
                                 (void)note_refused_unsupported_place(p, pos, support, recent, now);
                             });
    });
}

void CheckEngine::on_refused_block_break(const Uuid& player, const types::BlockPos& pos,
                                         std::uint64_t now_ms) {
    // Only a dig the checks let through, of a block in reach: refused digs
    // must not open a way through walls the client never dug at.
    constexpr std::uint64_t kDigToRefusalMs = 1000;
    constexpr double kReach = 6.0;
    with_player(player, [&](PlayerCheckData& p) {
        const std::uint64_t now = p.clock(now_ms);
        const auto& dug = p.combat.last_clean_dig;
        if (!dug || dug->first != pos || since(now, dug->second) > kDigToRefusalMs) return;
        const types::Location& at = p.location;
        const Aabb cell{static_cast<double>(pos.x),       static_cast<double>(pos.y),
                        static_cast<double>(pos.z),       static_cast<double>(pos.x) + 1.0,
                        static_cast<double>(pos.y) + 1.0, static_cast<double>(pos.z) + 1.0};
        if (!(cell.distance_to_point(at.x, at.y + 1.62, at.z) <= kReach)) return;
        auto& q = p.refused_breaks;
        std::erase_if(q, [&](const RefusedBreak& e) { return e.pos == pos; });
        q.push_back({pos, now});
        while (q.size() > 16) q.pop_front();
    });
}

}  // namespace orvane::anticheat
