// The attack and swing entries: the target's boxes are read under the
// target's lock, then the combat checks run under the attacker's.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <shared_mutex>
#include <tuple>

#include "movement_pipeline.hpp"
#include "orvane/anticheat/check_engine.hpp"
#include "orvane/anticheat/checks_combat.hpp"
#include "orvane/anticheat/checks_protocol.hpp"
#include "orvane/anticheat/trace.hpp"

namespace orvane::anticheat {

namespace {

// A move read this long after the one before came after a gap, as the timer
// check counts it.
constexpr std::uint64_t kLateMoveMs = 150;

std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

std::optional<std::uint32_t> round_trip(const PlayerCheckData& p) {
    if (p.transactions.rtt_known) return p.transactions.smoothed_rtt_ms;
    if (p.ping_known) return p.ping_ms;
    return std::nullopt;
}

// The notes of the server's own stall and writes a hit's views come from.
void trace_notes(const PlayerCheckData& p, TraceHit& h) {
    h.stall = {p.server_stall_from_ms, p.server_stall_to_ms};
    h.backlog = {p.timer_backlog_from_ms, p.timer_backlog_until_ms, p.timer_backlog_moves,
                 p.timer_backlog_carry_ms};
    h.catchup = {p.timer_catchup_from_ms, p.timer_catchup_until_ms, p.timer_catchup_moves};
    h.written = {p.written_through_ms, p.written_told_ms};
    const TransactionTracker& tx = p.transactions;
    h.heard = {tx.last_pong_ms, tx.last_rtt_ms, tx.last_answered_sent_ms, tx.last_queued_ms};
    h.last_move_ms = p.last_move_packet_ms.value_or(0);
}

// What the reach and hitbox verdict reads of the fighter, as it judges.
void trace_fighter(const PlayerCheckData& p, std::uint64_t now, TraceHit& h) {
    h.at = p.location;
    h.before = p.last_safe_location;
    if (p.last_look_change)
        h.look_change = std::array{static_cast<double>(p.last_look_change->first.first),
                                   static_cast<double>(p.last_look_change->first.second),
                                   static_cast<double>(p.last_look_change->second)};
    h.sneaking = p.sneaking;
    h.sneak_changed_ms = p.sneak_changed_ms;
    h.protocol = static_cast<std::uint32_t>(p.protocol_version);
    h.game_mode = p.game_mode;
    h.no_position = p.last_move_without_position;
    h.rtt_known = p.transactions.rtt_known;
    h.rtt_ms = p.transactions.smoothed_rtt_ms;
    h.ping_known = p.ping_known;
    h.ping_ms = p.ping_ms;
    const CombatWorldState& c = p.combat;
    h.reach_buffer = c.reach_buffer;
    h.hitbox_buffer = c.hitbox_buffer;
    h.has_moved = p.has_moved;
    h.miss_counted = c.miss_counted_move == p.client_tick_count;
    if (c.pending_attack_look)
        h.pending_look =
            std::pair{c.pending_attack_look->at_ms, c.pending_attack_look->hitbox_missed};
    h.last_packet_ms = now;
    h.teleport_pending = p.pending_teleport.has_value();
    h.teleport_grace_ticks = p.teleport_grace_ticks;
    h.teleport_sent_ms = p.teleport_sent_ms;
}

// The target's samples a hit's views reach: for each view, from as far back
// as a window and its anchor reach to the view (to now for a recent one),
// with the sample before and the one after.
void trace_target(const PlayerCheckData& t, std::string_view world, std::uint64_t now,
                  std::span<const std::pair<std::uint64_t, bool>> views, TraceHit& h) {
    struct Kept {
        TraceSample s;
        bool tail;
    };
    std::vector<Kept> all;
    if (t.box_tail_world && *t.box_tail_world == world)
        for (const BoxTailSample& s : t.box_tail) all.push_back({{s.time_ms, s.x, s.y, s.z}, true});
    for (const AabbSample& s : t.aabb_history)
        if (s.world && *s.world == world)
            all.push_back({{s.time_ms, s.location.x, s.location.y, s.location.z}, false});
    const std::uint64_t back = std::max<std::uint64_t>(h.lag_compensation_ms, 600);
    std::vector<bool> keep(all.size(), false);
    for (const auto& [view, recent] : views) {
        const std::uint64_t lo = since(view, back), hi = recent ? now : view;
        std::optional<std::size_t> before, after;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const std::uint64_t ms = all[i].s.ms;
            if (ms < lo) before = i;
            if (ms >= lo && ms <= hi) keep[i] = true;
            if (ms > hi && !after) after = i;
        }
        if (before) keep[*before] = true;
        if (after) keep[*after] = true;
    }
    for (std::size_t i = 0; i < all.size(); ++i)
        if (keep[i]) (all[i].tail ? h.tail : h.history).push_back(all[i].s);
    const auto rtt = round_trip(t);
    h.target_rtt_ms = rtt ? *rtt : 0;
}

}  // namespace

Findings CheckEngine::check_attack(const Uuid& attacker, const Uuid& target,
                                   std::int32_t target_entity_id, const world::BlockLookup& lookup,
                                   const types::Location& target_location, std::uint64_t now_ms,
                                   std::uint64_t tick) {
    auto settings = active_settings();
    if (!settings) return {};
    std::optional<TraceHit> trace;
    if (tracing()) trace.emplace();
    auto base = with_player_slot(attacker, [&](Slot& slot) {
        const PlayerCheckData& p = slot.data;
        if (trace) {
            trace->player = p.name;
            trace_notes(p, *trace);
        }
        if (target != attacker && !settings->is_world_disabled(*p.world))
            slot.last_attack_target = std::pair{target, now_ms};
        const auto rtt = round_trip(p);
        // Read in the server's own backlog: the server had written the
        // fighter nothing since the move before the gap either, so the
        // targets it saw were where they were then.
        std::optional<std::uint64_t> told;
        if (p.in_server_backlog(now_ms) && since(now_ms, p.timer_backlog_from_ms) <= kStalledViewMs)
            told = p.timer_backlog_from_ms;
        // Read ahead of the burst's first move, the hit waited out the same
        // gap: the backlog its move opens starts at the move before. It may
        // have been made before that move's turn wrote the fighter anything,
        // so the view of the backlog before stays. A move before the gap
        // read itself in that backlog was made when its place there shows,
        // which may be well before its read; no earlier than the view the
        // hits read in that backlog went by.
        std::optional<std::uint64_t> ahead = p.ahead_of_server_backlog(now_ms, kLateMoveMs);
        if (ahead) ahead = std::max(p.made_before_gap_ms(*ahead, now_ms), p.timer_backlog_from_ms);
        // The connection wrote the fighter in its silence, then the server
        // stalled: what it sent after was aimed at what it had been written.
        std::optional<std::uint64_t> written = p.written_before_stall(now_ms);
        if (written && since(now_ms, *written) > kStalledViewMs) written.reset();
        // His writes still held back, as he was last read before the gap,
        // what was queued from then: made in the gap before they went out,
        // the hit was aimed at what had been written before it; made after,
        // at what they had written as the last of them ended.
        std::optional<std::uint64_t> unwritten, went_out;
        if (written && p.written_held_from_ms != 0 &&
            since(now_ms, p.written_held_from_ms) <= kStalledViewMs)
            unwritten = p.written_held_from_ms;
        if (unwritten && p.written_held_until_ms != 0) went_out = p.written_held_until_ms;
        // The server's own stall spans from when the newest ping the fighter
        // had answered went out: the hit may have been made as soon as he
        // heard it, with only what was queued before it of his foe, the rest
        // queued behind it in his connection's writes.
        std::optional<std::uint64_t> heard;
        const TransactionTracker& tx = p.transactions;
        if (tx.last_pong_ms != 0 && tx.last_answered_sent_ms != 0 &&
            p.server_read_late(tx.last_answered_sent_ms, now_ms) &&
            since(now_ms, tx.heard_through_ms()) <= kStalledViewMs)
            heard = tx.heard_through_ms();
        return std::tuple{p.world, rtt ? std::min<std::uint32_t>(*rtt, 600) + 200 : 300U,
                          // Sent when its ticks were, on the targets it saw then.
                          std::min(p.behind_after_gap_ms(now_ms), settings->lag_compensation_ms),
                          told, written, ahead, heard, unwritten, went_out};
    });
    if (!base || settings->is_world_disabled(*std::get<0>(*base))) return {};
    const SharedName world = std::get<0>(*base);
    const std::uint64_t reach = std::get<1>(*base), behind = std::get<2>(*base);
    std::optional<std::uint64_t> told = std::get<3>(*base);
    std::optional<std::uint64_t> written = std::get<4>(*base);
    std::optional<std::uint64_t> ahead = std::get<5>(*base);
    std::optional<std::uint64_t> heard = std::get<6>(*base);
    std::optional<std::uint64_t> unwritten = std::get<7>(*base);
    std::optional<std::uint64_t> went_out = std::get<8>(*base);
    // A view of the server's backlog within `behind` goes by the window
    // below, which looks back from a spot the target held at most about a
    // second before: one the starved server left unread held its spot longer.
    const std::uint64_t window_from = since(now_ms, behind);
    const bool told_within = told && *told >= window_from;
    const bool ahead_within = ahead && *ahead >= window_from;
    const bool held_in_window = told_within || ahead_within;
    if (told_within) told.reset();
    if (ahead && (ahead_within || ahead == told)) ahead.reset();
    // Written in the window, his writes had reached the foe's place the
    // server then held, whatever its age: the window's own look back ends
    // about a second before it, and a foe the starved server left unread
    // held his place longer.
    std::optional<std::uint64_t> written_within;
    if (written && *written >= window_from && !held_in_window) written_within = written;
    if (written && (*written >= window_from || written == told)) written.reset();
    // A view in the window, or one a view before it gives, adds nothing.
    const auto drop_given = [&](std::optional<std::uint64_t>& view,
                                std::initializer_list<std::optional<std::uint64_t>> before) {
        if (view && (*view >= window_from || std::ranges::find(before, view) != before.end()))
            view.reset();
    };
    drop_given(heard, {told, ahead, written});
    drop_given(unwritten, {told, ahead, written, heard});
    drop_given(went_out, {told, ahead, written, heard});
    const Aabb primary = player_box(target_location);
    std::vector<Aabb> boxes{primary};
    std::optional<Uuid> named;
    if (trace) {
        trace->ms = now_ms;
        trace->entity_id = target_entity_id;
        trace->target_at = {target_location.x, target_location.y, target_location.z};
        trace->behind_ms = behind;
        trace->told = told;
        trace->ahead = ahead;
        trace->written_view = written;
        trace->heard_view = heard;
        trace->held = held_in_window;
        trace->lag_compensation_ms = settings->lag_compensation_ms;
    }
    if (target != attacker) {
        named = target;
        note_seen(target, LastLocation{world, target_location, now_ms});
        with_player(target, [&](PlayerCheckData& t) {
            if (trace) {
                trace->target = t.name;
                std::vector<std::pair<std::uint64_t, bool>> views{{window_from, true}};
                for (const std::optional<std::uint64_t>& view :
                     {told, ahead, written, heard, unwritten, went_out})
                    if (view)
                        views.emplace_back(*view, since(now_ms, *view) <= kRecentStalledViewMs);
                // And those the fighter's notes could give, for a replay that
                // takes its views otherwise: when the moves before his gaps
                // were read and made, and when his writes last caught up.
                const auto& [from, until, moves, carry] = trace->backlog;
                for (const std::uint64_t at : {trace->last_move_ms, since(from, carry),
                                               since(from, carry) + 50 * moves, trace->written[0]})
                    if (at != 0 && at <= now_ms && since(now_ms, at) <= kStalledViewMs)
                        views.emplace_back(at, false);
                trace_target(t, *world, now_ms, views, *trace);
            }
            const auto rtt = round_trip(t);
            const std::uint64_t half = rtt ? std::min<std::uint32_t>(*rtt, 600) / 2 : 0;
            const std::uint64_t window = std::min<std::uint64_t>(
                reach + half, std::max<std::uint64_t>(settings->lag_compensation_ms, 200));
            boxes = collect_lag_comp_aabbs(t, *world, window_from, window,
                                           settings->lag_compensation_ms, primary);
            if (held_in_window || written_within) {
                const auto held = collect_stalled_view_aabbs(
                    t, *world, held_in_window ? window_from : *written_within, window,
                    settings->lag_compensation_ms);
                boxes.insert(boxes.end(), held.begin(), held.end());
            }
            for (const std::optional<std::uint64_t>& view :
                 {told, ahead, written, heard, unwritten, went_out}) {
                if (!view) continue;
                const bool recent = since(now_ms, *view) <= kRecentStalledViewMs;
                const auto older =
                    recent ? collect_lag_comp_aabbs(t, *world, *view, window,
                                                    settings->lag_compensation_ms, primary)
                           : collect_stalled_view_aabbs(t, *world, *view, window,
                                                        settings->lag_compensation_ms);
                boxes.insert(boxes.end(), older.begin(), older.end());
                // A recent view's window starts from a spot the target held
                // within about a second; one whose connection the starved
                // server left unread held its spot longer.
                if (recent) {
                    const auto held = collect_stalled_view_aabbs(t, *world, *view, window,
                                                                 settings->lag_compensation_ms);
                    boxes.insert(boxes.end(), held.begin(), held.end());
                }
            }
        });
    } else {
        named = attacker;
    }
    Findings out = check_attack_inner(*settings, attacker, named, target_entity_id, boxes, primary,
                                      lookup, now_ms, tick, trace ? &*trace : nullptr);
    if (trace && !trace->target.empty()) {
        trace->boxes = static_cast<std::uint32_t>(boxes.size());
        for (const CheckViolation& v : out)
            trace->findings.push_back(std::string(english_name(v.check)) + ": " + v.detail);
        trace_hit(*trace);
    }
    return out;
}

Findings CheckEngine::check_attack_with_aabb(const Uuid& attacker, const Aabb& target_box,
                                             std::int32_t target_entity_id,
                                             const world::BlockLookup& lookup, std::uint64_t now_ms,
                                             std::uint64_t tick) {
    auto settings = active_settings();
    if (!settings) return {};
    const std::vector<Aabb> boxes{target_box};
    return check_attack_inner(*settings, attacker, std::nullopt, target_entity_id, boxes,
                              target_box, lookup, now_ms, tick);
}

Findings CheckEngine::check_attack_inner(const CompiledAnticheatConfig& settings,
                                         const Uuid& attacker, const std::optional<Uuid>& target,
                                         std::int32_t entity_id, std::span<const Aabb> boxes,
                                         const Aabb& primary, const world::BlockLookup& lookup,
                                         std::uint64_t now_ms, std::uint64_t tick,
                                         TraceHit* trace) {
    Findings out;
    with_player(attacker, [&](PlayerCheckData& p) {
        if (settings.is_world_disabled(*p.world)) return;
        note_event(now_ms);
        const std::uint64_t now = p.clock(now_ms);
        CombatWorldState& c = p.combat;
        if (target && *target == attacker) {
            if (p.exempt) return;
            WorldFinding f;
            f.check = CheckType::BadPackets;
            f.vl_amount = 2.0;
            f.force_cancel = true;
            f.english_detail = "Attempted to attack self";
            f.chinese_detail = "尝试攻击自己";
            if (auto v = record_protocol_finding(settings, p, std::move(f), false))
                out.push_back(std::move(*v));
            return;
        }
        auto bookkeeping = [&] {
            c.attack_tick = p.client_tick_count;
            if (p.sprinting ||
                (p.sprint_changed_tick != 0 && p.client_tick_count - p.sprint_changed_tick < 2)) {
                p.attacked_since_move = true;
                // A 1.8 client slows and ends its sprint only when its own
                // hit lands, which it does not on a mob it sees as living.
                if (target) p.sprint_attacked = true;
            }
            p.attacks_since_move =
                static_cast<std::uint8_t>(std::min<int>(p.attacks_since_move + 1, 255));
        };
        if (p.exempt || p.exempt_ticks != 0) {
            c.last_attack_server_tick = tick;
            bookkeeping();
            c.last_attack_ms = now;
            return;
        }
        check_post_packet(p, now, static_cast<std::int32_t>(p.protocol_version), "UseEntity");
        auto record = [&](std::vector<CombatFinding> findings, bool* any) {
            for (CombatFinding& f : findings) {
                const bool aura = f.check == CheckType::KillAura;
                if (any) *any = true;
                if (auto v = record_world_finding(settings, p, std::move(f))) {
                    out.push_back(std::move(*v));
                    if (aura) c.last_killaura_finding_ms = now;
                }
            }
        };
        const bool counted = c.swung && c.last_swing_ms != 0 && since(now, c.last_swing_ms) <= 35 &&
                             !c.click_ticks.empty() &&
                             c.click_ticks.back().second == c.last_swing_ms &&
                             (c.click_ticks.back().first > p.client_tick()
                                  ? c.click_ticks.back().first - p.client_tick()
                                  : p.client_tick() - c.click_ticks.back().first) < 2;
        if (!counted)
            record(record_click_and_check(p, now, settings.max_ping_for_strict_checks_ms), nullptr);
        bool reach_found = false;
        if (trace) trace_fighter(p, now, *trace);
        record(check_reach_and_hitbox(p, boxes, primary, lookup, *p.world, now,
                                      trace ? &trace->distance : nullptr),
               &reach_found);
        bool aura_found = false;
        {
            const auto shard = recent_places_.world_shard(*p.world);
            std::shared_lock<common::RankedSharedMutex> lock;
            if (shard) lock = std::shared_lock(shard->mutex);
            const auto rtt = round_trip(p);
            const std::uint64_t w2 = rtt ? std::min<std::uint32_t>(*rtt, 600) + 300 : 450;
            auto placed = [&](const types::BlockPos& pos) {
                const auto it = shard->entries.find(pos);
                if (it == shard->entries.end()) return false;
                const std::uint64_t t = it->second;
                return (t >= now && t - now <= 100) || (t < now && now - t <= w2);
            };
            std::optional<RecentPlaceTest> test;
            if (shard) test.emplace(placed);
            record(check_killaura_attack(p, static_cast<std::uint32_t>(entity_id), boxes, primary,
                                         lookup, *p.world, test, now, tick),
                   &aura_found);
        }
        bookkeeping();
        if (c.pending_attack_look && since(now, c.pending_attack_look->at_ms) >= 161)
            c.pending_attack_look.reset();
        if (p.pending_teleport && p.teleport_grace_ticks != 0) return;
        double& reach_vl = p.vl_of(CheckType::Reach);
        if (!reach_found && reach_vl > 0.0) reach_vl = std::max(reach_vl - 0.2, 0.0);
        double& aura_vl = p.vl_of(CheckType::KillAura);
        if (since(now, c.last_killaura_finding_ms) >= 3000 && c.aim_gcd_buffer < 1.0 &&
            p.silent_rotation_buffer < 1.0 && c.silent_snap_buffer < 1.0 && !aura_found &&
            c.look_desync_buffer < 1.0 && !c.pending_attack_look && c.aim_lock_buffer < 2.0 &&
            aura_vl > 0.0)
            aura_vl = std::max(aura_vl - 0.05, 0.0);
    });
    return out;
}

Findings CheckEngine::on_arm_swing(const Uuid& player, std::uint64_t now_ms) {
    auto settings = active_settings();
    if (!settings) return {};
    Findings out;
    with_player(player, [&](PlayerCheckData& p) {
        note_event(now_ms);
        const std::uint64_t now = p.clock(now_ms);
        CombatWorldState& c = p.combat;
        if (p.exempt || p.exempt_ticks != 0 || settings->is_world_disabled(*p.world)) {
            c.last_swing_ms = now;
            c.swung = true;
            c.swing_buffer = std::max(c.swing_buffer - 0.5, 0.0);
            return;
        }
        check_post_packet(p, now, static_cast<std::int32_t>(p.protocol_version), "Animation");
        // A dig still open whose swings go on tick by tick is no clicking,
        // however late a stalled stream brings them. Its first swing, a tick
        // after the start, is the dig's too when the server itself read
        // nothing of the player's in between: the half second the server
        // allows there ran out on its own reading.
        const bool first_read_late = p.active_dig_pos && p.dig_started_tick && p.dig_started_ms &&
                                     p.client_tick() <= *p.dig_started_tick + 2 &&
                                     p.server_read_late(*p.dig_started_ms, now);
        const bool digging =
            p.active_dig_pos &&
            ((c.last_swing_digging && p.client_tick_count <= c.last_swing_tick + 2) ||
             first_read_late);
        c.last_swing_tick = p.client_tick_count;
        c.last_swing_digging = digging;
        if (digging) {
            c.last_swing_ms = now;
            c.swung = true;
            c.swing_buffer = std::max(c.swing_buffer - 0.25, 0.0);
            return;
        }
        for (CombatFinding& f :
             record_swing_and_check(p, now, settings->max_ping_for_strict_checks_ms))
            if (auto v = record_world_finding(*settings, p, std::move(f)))
                out.push_back(std::move(*v));
    });
    return out;
}

void CheckEngine::on_arm_swing_digging(const Uuid& player, std::uint64_t now_ms) {
    with_player(player, [&](PlayerCheckData& p) {
        note_event(now_ms);
        CombatWorldState& c = p.combat;
        c.last_swing_ms = p.clock(now_ms);
        c.last_swing_tick = p.client_tick_count;
        c.last_swing_digging = true;
        c.swung = true;
        c.swing_buffer = std::max(c.swing_buffer - 0.25, 0.0);
    });
}

bool CheckEngine::is_attack_suppressed(const Uuid& player, std::uint64_t now_ms) const {
    if (!active_settings()) return false;
    return with_player(player,
                       [&](PlayerCheckData& p) {
                           return !p.exempt && now_ms < p.combat.attack_suppressed_until_ms;
                       })
        .value_or(false);
}

}  // namespace orvane::anticheat
