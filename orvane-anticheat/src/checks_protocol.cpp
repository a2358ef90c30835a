// Protocol checks: Timer, post-packet order, transaction anomalies, bad
// movement and flight packets, NoSlow-SprintUse and inventory clicks.
#include "orvane/anticheat/checks_protocol.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace orvane::anticheat {

using namespace types::versions;

namespace {

// Judges the timing, order and content of a player's packets and hands back a finding, or none.
// Evidence builds up in the shared PlayerCheckData: suspect packets raise a balance or buffer,
// ordinary ones drain it, and a finding takes off only a part, so a pattern that goes on is
// flagged again. The timer check drops or merges duplicates first, then updates its balance, then
// tests for bursts and steady haste. The post-packet test is split: one call notes an action sent
// behind a move, and the next move decides whether it counts. Times are unsigned milliseconds, so
// this helper gives 0 instead of wrapping when `then` is later.
std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

WorldFinding finding(CheckType check, double vl, bool force_cancel, std::string english,
                     std::string chinese) {
    return WorldFinding{std::move(english), std::move(chinese), vl, force_cancel, check};
}

// How many ms earlier than one per 50 ms the run of packets ending at the
// newest one came, counting the packets of the last second before `reference`.
double chain_excess(const MovePacketTimes& times, std::uint64_t reference) {
    const MovePacketTimes::Run run = times.run_within(reference, 1000);
    if (run.count < 2) return 0.0;
    const double span = static_cast<double>(since(reference, run.oldest));
    return std::max(0.0, static_cast<double>(run.count - 1) * 50.0 - span);
}

// Caps the history at 80 and drops entries older than a second only while 22 or more are held. Up
// to 21 stale entries can therefore stay, and readers must select by time, not by size.
void trim_times(MovePacketTimes& times, std::uint64_t now) {
    while (times.size() > 80 || (times.size() >= 22 && since(now, times.front()) >= 1001))
        times.pop_front();
}

// The balance is how far the client runs ahead of one move per 50 ms. The lower bound limits what
// slow play can save up: from -350 it takes 570 ms of haste to reach the 220 that flags.
double clamp_balance(double v) {
    return std::min(std::max(v, -350.0), 500.0);
}

// Skip and SkipFree both drop the packet. SkipFree also stamps the time that limits it to one a
// second, while Count lets the packet into the timer.
enum class DupDecision { Skip, SkipFree, Count };

}  // namespace

// Prefers the smoothed transaction round trip and falls back to the ping until one is known.
std::uint32_t protocol_rtt(const PlayerCheckData& p) {
    return p.transactions.rtt_known ? p.transactions.smoothed_rtt_ms : p.ping_ms;
}

namespace {

// Duplicate pose packets: a newer client's extra packet outside its tick
// is skipped (gives none), the others are counted, a fast one noted in
// `fast_dup`.
std::optional<bool> weigh_duplicate_pose(PlayerCheckData& p, std::uint64_t now, bool dup,
                                         std::optional<std::uint64_t> prev, std::int32_t protocol) {
    bool fast_dup = false;
    if (!(dup && prev)) {
        p.duplicate_pose_packet = false;
        p.dup_skip_streak = 0;
        p.timer_dup_skip_ms.reset();
    } else {
        const std::uint64_t dt0 = since(now, *prev);
        // Clients from 1.17 on get a wider window in the air, so a duplicate 50 ms after the last
        // move can be dropped there but is counted on the ground.
        const std::uint64_t window = (protocol < v1_17 || p.location.on_ground) ? 45 : 65;
        // Clients before 1.17 always end up here, so their duplicates are counted however fast
        // they come. Only a slow duplicate clears the streak.
        if (protocol < v1_17 || dt0 >= window) {
            p.duplicate_pose_packet = false;
            p.timer_dup_skip_ms.reset();
            if (dt0 >= window)
                p.dup_skip_streak = 0;
            else
                fast_dup = true;
        } else {
            const bool era = protocol >= v1_17 && protocol <= v1_20_5;
            const bool airborne = !p.location.on_ground;
            const std::uint8_t streak = p.dup_skip_streak;
            // At most one free skip in 1000 ms, otherwise a client could hide haste behind a
            // steady flow of duplicates.
            const bool free_allowed =
                !p.last_free_dup_skip_ms || since(now, *p.last_free_dup_skip_ms) > 999;
            DupDecision d = DupDecision::Count;
            if (p.last_use_ms != 0) {
                const std::uint64_t u = since(now, p.last_use_ms);
                // Long after an item use only the first duplicate of a streak can go free. Within
                // 150 ms of a use up to four in a row are dropped: the streak goes 0, 1, 2, 3, 4,
                // and the fifth is counted. It stays at 4 until a packet with a new pose or a slow
                // duplicate resets it.
                if ((era || airborne) && u >= 151 && streak == 0)
                    d = free_allowed ? DupDecision::SkipFree : DupDecision::Count;
                else if (u > 150)
                    d = DupDecision::Count;
                else
                    d = streak < 4 ? DupDecision::Skip : DupDecision::Count;
            } else if ((era || airborne) && streak == 0 && free_allowed) {
                // With no item use on record only the free skip is open, under the same streak and
                // one-second limits.
                d = DupDecision::SkipFree;
            }
            if (d != DupDecision::Count) {
                std::uint8_t s = streak;
                if (d == DupDecision::SkipFree) {
                    p.last_free_dup_skip_ms = now;
                    p.timer_dup_skip_ms = now;
                    s = 0;
                }
                // A free skip leaves the streak at 1, so the next fast duplicate cannot be free
                // even if a second has passed; the streak has to be reset first.
                p.duplicate_pose_packet = true;
                p.dup_skip_streak = static_cast<std::uint8_t>(s + 1);
                return std::nullopt;
            }
            p.duplicate_pose_packet = false;
            p.timer_dup_skip_ms.reset();
            fast_dup = true;
        }
    }
    return fast_dup;
}

// The timer balance after a move `dt` after the last: merged with a fast
// duplicate, a late one that opens a lag allowance, or one in the pace.
// Gives whether the allowance covered the move's haste.
bool advance_timer_balance(PlayerCheckData& p, std::uint64_t now, std::uint64_t prev,
                           std::uint64_t dt, bool merge, bool late, double credit, bool fast_dup,
                           bool dup, std::int32_t protocol) {
    const double old = p.timer_balance_ms;
    const double allowance = p.timer_lag_allowance_ms;
    const double dtf = static_cast<double>(dt);
    bool covered = false;
    if (merge) {
        // The duplicate already added its 50 ms, so with no credit this move only takes off its
        // time. A duplicate after 30 ms adds 20, and a move 10 ms later takes off 10: together one
        // tick over 40 ms.
        p.timer_balance_ms = clamp_balance(old + 50.0 - dtf - std::max(0.0, 50.0 - credit));
        p.fast_dup_gain_ms = 0;
        p.fast_dup_gain = 0.0;
    } else {
        if (late) {
            // The gap beyond one tick becomes allowance: 500 ms of silence gives 450, added to
            // what is left and capped at 1800. The balance itself is left alone, so a stall does
            // not earn negative balance on top of the allowance.
            p.timer_lag_allowance_ms = std::min(std::min(dtf - 50.0, 1800.0) + allowance, 1800.0);
            // Saturates instead of wrapping, as a wrapped deadline would end the allowance at
            // once.
            p.timer_lag_allowance_until_ms =
                now > ~std::uint64_t{0} - 2500 ? ~std::uint64_t{0} : now + 2500;
            // A second gap inside a running catch-up keeps the first start, balance and move count
            // and only extends the deadline, so repeated stalls are judged as one run.
            if (now > p.timer_catchup_until_ms) {
                p.timer_catchup_from_ms = prev;
                p.timer_catchup_balance_ms = old;
                p.timer_catchup_moves = 0;
            }
            p.timer_catchup_until_ms = p.timer_lag_allowance_until_ms;
            // The server itself read nothing of this player's for all of the
            // gap but a tick or two at either end.
            p.open_server_backlog(prev, now);
        } else if (now <= p.timer_lag_allowance_until_ms && dt <= 49 && allowance > 0.0) {
            // With 100 ms of allowance, a move after 20 ms uses 30, leaves 70 and does not change
            // the balance. With only 10 left, the other 20 go to the balance and the move is not
            // covered.
            const double shortfall = 50.0 - dtf;
            const double used = std::min(allowance, shortfall);
            p.timer_lag_allowance_ms = std::max(allowance - used, 0.0);
            if (p.timer_lag_allowance_ms == 0.0) p.timer_lag_allowance_until_ms = 0;
            covered = shortfall - used <= 1e-9;
            p.timer_balance_ms = clamp_balance(old + shortfall - used);
        } else {
            double balance = clamp_balance(old + 50.0 - dtf);
            // Moves close to the right pace bleed off 0.4 each, so small jitter does not add up to
            // a finding over a long session.
            if (dt >= 45 && dt <= 55 && balance > 0.0) balance = std::max(balance - 0.4, 0.0);
            p.timer_balance_ms = balance;
            // Moves at normal pace use the allowance up as well: 450 ms is gone after nine moves
            // of 50 ms, even if the client never hurries.
            if (dt >= 40 && allowance > 0.0) {
                p.timer_lag_allowance_ms = std::max(allowance - dtf, 0.0);
                if (p.timer_lag_allowance_ms == 0.0) p.timer_lag_allowance_until_ms = 0;
            }
        }
        // A client back from a stall sends the ticks it owes a few at a time,
        // between moves at its normal pace that draw the allowance down as
        // well. For 2.5 s after a long gap the balance is held to what the run
        // since the gap shows: the balance before it, plus the moves' surplus
        // over the time that passed beyond two ticks of jitter, or minus their
        // shortfall.
        if (now <= p.timer_catchup_until_ms) {
            // The move that ended the gap is counted too. With a base of 20, 14 moves in 550 ms
            // have a surplus of 150, so the balance is held between 20 and 70.
            p.timer_catchup_moves = std::min(p.timer_catchup_moves + 1, 100000U);
            const double surplus = 50.0 * p.timer_catchup_moves -
                                   static_cast<double>(since(now, p.timer_catchup_from_ms));
            const double base = p.timer_catchup_balance_ms;
            p.timer_balance_ms =
                clamp_balance(std::min(std::max(p.timer_balance_ms, base + std::min(surplus, 0.0)),
                                       base + std::max(surplus - 100.0, 0.0)));
        }
        // Duplicate bookkeeping.
        if (protocol <= v1_16_4) {
            p.fast_dup_gain_ms = 0;
            p.fast_dup_gain = 0.0;
        } else {
            // Measured after the catch-up hold, so it is the rise that really remained in the
            // balance.
            const double gain = std::max(p.timer_balance_ms - old, 0.0);
            if (fast_dup && gain > 0.0) {
                p.fast_dup_gain_ms = now;
                p.fast_dup_gain = gain;
            } else {
                p.fast_dup_gain_ms = 0;
                p.fast_dup_gain = 0.0;
            }
            // Arms the merge for the next move, which must come within 25 ms.
            if (dup && dt < 121) p.fast_dup_pose_ms = now;
        }
    }

    return covered;
}

// Whether the move is read in the server's own backlog: a backlog holds no
// more moves than ticks passed since the move before the gap was made; one
// more is the client's own haste.
bool in_timer_backlog(PlayerCheckData& p, std::uint64_t now) {
    bool backlog = false;
    // While the hold lasts moves are counted even with the backlog closed. The two counters
    // exclude each other, so a move is counted once at most.
    if (p.timer_backlog_held_until_ms != 0) {
        if (now > p.timer_backlog_held_until_ms)
            p.timer_backlog_held_until_ms = 0;
        else if (p.timer_backlog_until_ms == 0)
            p.timer_backlog_moves = std::min(p.timer_backlog_moves + 1, 100000U);
    }
    if (p.timer_backlog_until_ms != 0) {
        p.timer_backlog_moves = std::min(p.timer_backlog_moves + 1, 100000U);
        // With no carry and a start 1000 ms ago, 21 moves fit (1050 <= 1050) and the 22nd does
        // not.
        backlog = now <= p.timer_backlog_until_ms &&
                  50.0 * p.timer_backlog_moves <=
                      static_cast<double>(since(now, p.timer_backlog_from_ms) +
                                          p.timer_backlog_carry_ms) +
                          50.0;
        // Closing it here ends the excuse for the moves after this one too, even if time would
        // make room for them again.
        if (!backlog) p.timer_backlog_until_ms = 0;
    }

    return backlog;
}

}  // namespace

// Call once for each move packet, in order of arrival, since each result depends on the state the
// last call left. `same_pose` matters only when the packet has a position.
MaybeFinding check_timer(PlayerCheckData& p, std::uint64_t now, bool has_position, bool same_pose,
                         std::int32_t protocol) {
    const bool dup = has_position && same_pose;
    const std::optional<std::uint64_t> prev = p.last_move_packet_ms;
    const std::optional<bool> counted = weigh_duplicate_pose(p, now, dup, prev, protocol);
    // A skipped duplicate leaves the last move time alone, so the next interval is measured from
    // the last counted packet and the dropped one adds no haste.
    if (!counted) return std::nullopt;
    const bool fast_dup = *counted;
    if (has_position) p.last_position_packet_ms = now;
    // The first move has nothing to be measured against, so it only sets up the state, with an
    // assumed interval of one tick.
    if (!prev) {
        p.move_packet_times.push_back(now);
        trim_times(p.move_packet_times, now);
        p.last_move_packet_ms = now;
        p.last_move_interval_ms = 50;
        p.fast_dup_pose_ms.reset();
        p.use_after_fast_dup = false;
        p.fast_dup_gain_ms = 0;
        p.fast_dup_gain = 0.0;
        return std::nullopt;
    }

    const std::uint64_t dt = since(now, *prev);
    // A move right behind a duplicate is joined to it only when an item use came after that
    // duplicate or less than 121 ms ago.
    const bool merge =
        p.fast_dup_pose_ms && since(now, *p.fast_dup_pose_ms) < 25 &&
        (p.use_after_fast_dup || (p.last_use_ms != 0 && since(now, p.last_use_ms) < 121));
    const double credit =
        (merge && p.fast_dup_gain_ms == 0) ? std::min(std::max(p.fast_dup_gain, 0.0), 50.0) : 0.0;
    // Cleared before the balance update, which may set it again for this packet. A duplicate thus
    // merges with one following move at most.
    p.fast_dup_pose_ms.reset();
    p.use_after_fast_dup = false;
    const bool late = dt >= 150;
    // Has to be worked out before this move is added to the history: it tells whether the run was
    // still below 700 ms, so one long burst scores when it crosses the limit and not on each
    // packet in it.
    const bool fresh = (merge || late) ? true : chain_excess(p.move_packet_times, *prev) < 700.0;

    // Replacing the newest time instead of adding one keeps the pair a single packet in the burst
    // counts below.
    if (merge) {
        if (p.move_packet_times.empty())
            p.move_packet_times.push_back(now);
        else
            p.move_packet_times.set_back(now);
        trim_times(p.move_packet_times, now);
        const std::uint64_t sum = p.last_move_interval_ms + dt;
        p.last_move_interval_ms = sum < dt ? ~std::uint64_t{0} : sum;
    } else {
        p.move_packet_times.push_back(now);
        trim_times(p.move_packet_times, now);
        p.last_move_interval_ms = dt;
    }
    p.last_move_packet_ms = now;
    // An expired allowance must be gone before the balance update, which would otherwise still
    // draw on it.
    if (now > p.timer_lag_allowance_until_ms) {
        p.timer_lag_allowance_ms = 0.0;
        p.timer_lag_allowance_until_ms = 0;
    }

    const bool covered =
        advance_timer_balance(p, now, *prev, dt, merge, late, credit, fast_dup, dup, protocol);

    const bool backlog = in_timer_backlog(p, now);

    const std::size_t sum = p.move_packet_times.count_within(now, 100);
    const double excess = chain_excess(p.move_packet_times, now);

    bool burst_step = false;
    // The score rises by 1 for each crossing and falls by 0.01 for each paced move. Two crossings
    // with one paced move between them give 1.99, still below the limit of 2.
    if (!backlog && dt <= 34 && !merge && sum > 3 && excess >= 700.0 && excess <= 2000.0 && fresh) {
        p.timer_burst_score = std::min(p.timer_burst_score + 1.0, 10.0);
        burst_step = true;
    } else if (dt >= 40 && dt <= 149 && excess < 700.0 && p.timer_burst_score > 0.0) {
        p.timer_burst_score = std::max(p.timer_burst_score - 0.01, 0.0);
    }

    const bool a = burst_step && p.timer_burst_score >= 2.0;
    const bool b = excess > 2000.0;
    const bool s = p.timer_burst_score >= 2.0;
    // A move that used up the last of the allowance leaves none behind, so `covered` keeps the
    // milder limits for that move.
    const bool credit_active =
        covered || (p.timer_lag_allowance_ms > 0.0 && now <= p.timer_lag_allowance_until_ms);
    bool flag = false;
    if (backlog) {
        // Read at once, not released at once.
    } else if (credit_active) {
        // With lag credit a crowd of packets is expected, so 20 in 100 ms need burst evidence as
        // well, and only more than 37 flag on their own.
        if (has_position)
            flag = sum > 37 || (sum >= 20 && (a || b || s)) || (sum <= 19 && (a || b));
        else
            flag = a || b;
    } else {
        // Without credit the count alone is enough: 20 packets in 100 ms with a position, 25
        // without.
        flag = a || b || sum >= (has_position ? 20U : 25U);
    }
    if (flag) {
        // The history restarts from this move, or the same burst would be flagged again by the
        // next packet.
        p.move_packet_times.clear();
        p.move_packet_times.push_back(now);
        p.timer_lag_allowance_ms = 0.0;
        p.timer_lag_allowance_until_ms = 0;
        p.timer_catchup_until_ms = 0;
        p.timer_burst_score = 0.0;
        // Any balance of 220 or more ends at 80 here, so the same haste does not also set off the
        // test below on the next move.
        if (p.timer_balance_ms >= 220.0)
            p.timer_balance_ms = std::min(p.timer_balance_ms - 140.0, 80.0);
        return finding(
            CheckType::Timer, 3.0, false,
            fmt::format("Blink freeze-burst detected (pkts_100ms={}, burst_excess={:.0f}ms)", sum,
                        excess),
            fmt::format("疑似瞬移/冻结爆发 Blink (100ms发包={}, 爆发累计={:.0f}ms)", sum, excess));
    }
    // Steady haste: moves every 40 ms gain 10 each and get here from 0 after 22 moves. A backlog
    // excuses the burst tests above but not this one.
    if (p.timer_balance_ms >= 220.0) {
        const double before = p.timer_balance_ms;
        // The catch-up has to end too, as its hold would lift the balance back to the level from
        // before the gap.
        p.timer_catchup_until_ms = 0;
        p.timer_balance_ms = before - 140.0;
        return finding(CheckType::Timer, 2.0, false,
                       fmt::format("Sustained abnormal packet rate (balance={:.1f}ms)", before),
                       fmt::format("持续发包速率异常 (时间余额={:.1f}ms)", before));
    }
    return std::nullopt;
}

namespace {
// A stall bunches actions and moves together, so their order proves nothing while the allowance
// runs.
bool lag_allowance_active(const PlayerCheckData& p, std::uint64_t now) {
    return p.timer_lag_allowance_ms > 0.0 && now <= p.timer_lag_allowance_until_ms;
}
}  // namespace

// Never gives a finding itself. It marks an action that came right behind a move, and
// resolve_pending_post_packet_on_move settles it.
MaybeFinding check_post_packet(PlayerCheckData& p, std::uint64_t now, std::int32_t protocol,
                               std::string_view packet_name) {
    if (protocol > v1_20_3) return std::nullopt;
    if (packet_name == "ClickWindow" && protocol >= v1_13) return std::nullopt;
    if (lag_allowance_active(p, now)) return std::nullopt;
    // More than 10 ms after the last move, or with no move since the tick ended, the action is in
    // normal order and drains the buffer.
    if (since(now, p.last_move_processed_ms) > 10 || !p.move_since_tick_end) {
        p.move_since_tick_end = false;
        p.post_packet_buffer = std::max(p.post_packet_buffer - 0.5, 0.0);
        return std::nullopt;
    }
    // Only the first suspect action before the next move is kept, and none when the moves
    // themselves arrive unevenly.
    if (p.last_move_interval_ms > 75 || p.pending_post_packet_ms) return std::nullopt;
    // One count per client tick. Tick 0 is not compared, so the limit does not apply while the
    // counter stands at 0.
    if (p.client_tick_count != 0 && p.last_post_counted_tick == p.client_tick_count)
        return std::nullopt;
    p.pending_post_packet_ms = now;
    p.pending_post_tick = p.client_tick_count;
    return std::nullopt;
}

MaybeFinding resolve_pending_post_packet_on_move(PlayerCheckData& p, std::uint64_t now) {
    // Takes the mark away on every path, so an action is judged against one move only.
    const std::optional<std::uint64_t> pending = std::exchange(p.pending_post_packet_ms, {});
    if (!pending) {
        if (p.post_packet_buffer > 0.0)
            p.post_packet_buffer = std::max(p.post_packet_buffer - 0.15, 0.0);
        return std::nullopt;
    }
    if (p.protocol_version > v1_20_3 || lag_allowance_active(p, now)) return std::nullopt;
    const std::uint64_t gap = since(now, *pending);
    // A next move this close suggests the packets were bunched on the way, so the action is not
    // held against the player. After 35 ms or more it belonged to the move before it.
    if (gap <= 34) {
        p.post_packet_buffer = std::max(p.post_packet_buffer - 0.5, 0.0);
        return std::nullopt;
    }
    if (p.pending_post_tick != 0 && p.pending_post_tick == p.last_post_counted_tick)
        return std::nullopt;
    p.last_post_counted_tick = p.pending_post_tick;
    p.post_packet_buffer = std::min(p.post_packet_buffer + 1.0, 16.0);
    // It takes 5 to flag. The buffer then drops to 2.5, and three more counts reach 5.5 and flag
    // again if nothing drained in between.
    if (p.post_packet_buffer < 5.0) return std::nullopt;
    p.post_packet_buffer = std::max(p.post_packet_buffer - 2.5, 0.0);
    return finding(
        CheckType::BadPackets, 1.5, false,
        fmt::format("Post-movement packet order anomaly (PostPacket, next_move_gap={}ms)", gap),
        fmt::format("动作发包顺序异常 (PostPacket, 距下一次移动={}ms)", gap));
}

// Turns each known kind of pong anomaly into its own finding; any other kind gives none. None of
// them forces a cancel.
MaybeFinding check_transaction_anomaly(const PongAnomaly& anomaly) {
    if (const auto* u = std::get_if<anomaly::UnknownId>(&anomaly)) {
        return finding(CheckType::BadPackets, 1.5, false,
                       fmt::format("Invalid or duplicate transaction pong (id={})", u->id),
                       fmt::format("无效或重复的事务回包 (id={})", u->id));
    }
    if (const auto* o = std::get_if<anomaly::OutOfOrder>(&anomaly)) {
        return finding(
            CheckType::BadPackets, 2.0, false,
            fmt::format("Out-of-order transaction pong (expected={}, got={})", o->expected, o->got),
            fmt::format("事务回包乱序 (预期={}, 实际={})", o->expected, o->got));
    }
    if (const auto* s = std::get_if<anomaly::PingSpoof>(&anomaly)) {
        return finding(CheckType::BadPackets, 2.0, false,
                       fmt::format("PingSpoof detected (KeepAlive={}ms vs Transaction RTT={}ms)",
                                   s->keepalive_ms, s->transaction_ms),
                       fmt::format("疑似伪造延迟 PingSpoof (KeepAlive={}ms vs 事务RTT={}ms)",
                                   s->keepalive_ms, s->transaction_ms));
    }
    return std::nullopt;
}

MaybeFinding check_movement_bad_packets(const types::Location& m) {
    // Pitch must be tested for being finite here, since a NaN compares false with the 90.001 limit
    // below and would pass.
    const bool valid = std::isfinite(m.x) && std::isfinite(m.y) && std::isfinite(m.z) &&
                       std::isfinite(m.yaw) && std::abs(m.yaw) <= 1e7F &&
                       std::abs(m.y) <= 10000.0 && std::abs(m.z) <= 3e7 && std::abs(m.x) <= 3e7 &&
                       std::isfinite(m.pitch);
    if (!valid) {
        return finding(
            CheckType::BadPackets, 2.0, true,
            fmt::format(
                "Invalid movement coordinates or rotation ({:.2f}, {:.2f}, {:.2f}, yaw={:.2f}, "
                "pitch={:.2f})",
                m.x, m.y, m.z, m.yaw, m.pitch),
            fmt::format("非法移动坐标或俯仰角 ({:.2f}, {:.2f}, {:.2f}, pitch={:.2f})", m.x, m.y,
                        m.z, m.pitch));
    }
    // The small margin over 90 leaves room for float rounding at straight up or down.
    if (std::abs(m.pitch) > 90.001F) {
        return finding(CheckType::BadPackets, 2.0, true,
                       fmt::format("Invalid pitch angle (pitch={:.2f})", m.pitch),
                       fmt::format("非法俯仰角 (pitch={:.2f})", m.pitch));
    }
    return std::nullopt;
}

// Tests nothing itself; the caller must already have found the ability to be unpermitted.
WorldFinding check_flight_ability_bad_packets() {
    return finding(CheckType::BadPackets, 2.0, true,
                   "Spoofed flying ability without flight permission",
                   "未获飞行许可却伪造飞行能力状态");
}

MaybeFinding check_noslow_protocol(PlayerCheckData& p, std::uint64_t now) {
    const std::uint64_t use_age = since(now, p.item_use_started_ms);
    // From 1.13 on sprinting is also how a player swims, so in water it does not show a missing
    // slowdown.
    const bool late_client = p.protocol_version >= v1_13 && p.was_in_water;
    const bool sprint_use = p.sprinting && p.using_item;
    // At 100 ms round trip the margin is 250, so a timed use counts from 150 to 1349 ms. The round
    // trip is capped at 600, which keeps 1600 - margin at 850 or more and so above the lower
    // limit.
    const std::uint64_t margin = std::min<std::uint32_t>(protocol_rtt(p), 600) + 150;
    const bool counts = sprint_use && !late_client && use_age >= 150 &&
                        (!p.item_use_timed || use_age < 1600 - margin);
    if (!counts) {
        p.noslow_buffer = std::max(p.noslow_buffer - 0.5, 0.0);
        return std::nullopt;
    }
    p.noslow_buffer = std::min(p.noslow_buffer + 1.0, 10.0);
    // Three counts in a row flag and leave 1.5, so two more flag again.
    if (p.noslow_buffer < 3.0) return std::nullopt;
    p.noslow_buffer = std::max(p.noslow_buffer - 1.5, 0.0);
    return finding(CheckType::Speed, 2.0, false,
                   fmt::format("NoSlow-SprintUse: sprinting while using item ({}ms)", use_age),
                   fmt::format("使用物品时持续疾跑 (NoSlow-SprintUse, 持续={}ms)", use_age));
}

MaybeFinding check_inventory_click_bad_packets(PlayerCheckData& p, std::uint8_t window,
                                               std::int16_t slot, std::int8_t button,
                                               std::uint8_t mode, std::uint64_t now) {
    // These clicks are refused by their fields alone, before any movement is looked at. Slot -999
    // passes here but is excused further down.
    if (mode > 6 || (slot < -1 && slot != -999)) {
        return finding(
            CheckType::BadPackets, 2.0, true,
            fmt::format("Invalid inventory click packet (window={} slot={} button={} mode={})",
                        window, slot, button, mode),
            fmt::format("非法背包点击包 (window={} slot={} button={} mode={})", window, slot,
                        button, mode));
    }
    const std::uint64_t rtt = protocol_rtt(p);
    // Between 200 and 750 ms: time for the player to learn of the open window and stop.
    const std::uint64_t open_grace =
        std::min<std::uint64_t>(std::max<std::uint64_t>(rtt, 50), 600) + 150;
    // Knockback, ice and fluids can move a player who presses no key, so the speed at a click
    // proves nothing then.
    const bool excused = p.knockback_grace_ticks != 0 || !p.pending_knockbacks.empty() ||
                         !p.confirmed_knockbacks.empty() || slot == -999 ||
                         (p.window_open_ms != 0 && since(now, p.window_open_ms) < open_grace) ||
                         p.ice_grace_ticks != 0 || p.ice_ticks != 0 || p.was_on_ice ||
                         p.was_in_water || p.was_in_lava;
    std::optional<std::uint64_t> reference =
        std::max(p.last_position_packet_ms, p.last_move_processed_ms);
    // Zero means neither time was set, so the last move packet stands in, and that may be empty as
    // well.
    if (*reference == 0) reference = p.last_move_packet_ms;
    // Motion older than 180 ms may belong to a player who has since stopped, so it is read as no
    // speed.
    const double speed =
        (reference && since(now, *reference) >= 181) ? 0.0 : std::hypot(p.motion[0], p.motion[2]);
    bool counts = false;
    if (!excused) {
        // A player sliding to a halt is let off. With a last clean speed of 0.28 the limit is 0.6
        // * 0.28 + 0.015 = 0.183. In the air or when slow, only sprinting counts.
        if (speed > 0.15 && p.location.on_ground)
            counts = speed > 0.6 * p.last_clean_h_speed + 0.015 || p.sprinting;
        else
            counts = p.sprinting;
    }
    if (!counts) {
        p.inventory_move_buffer = std::max(p.inventory_move_buffer - 0.5, 0.0);
        return std::nullopt;
    }
    // Several clicks in one client tick count once, so a quick series of clicks does not fill the
    // buffer alone.
    if (p.client_tick_count != 0 && p.inventory_move_tick == p.client_tick_count)
        return std::nullopt;
    p.inventory_move_tick = p.client_tick_count;
    p.inventory_move_buffer = std::min(p.inventory_move_buffer + 1.0, 10.0);
    if (p.inventory_move_buffer < 3.0) return std::nullopt;
    // Leaves at least 2, so the next counted click flags again unless clean clicks drain the
    // buffer first.
    p.inventory_move_buffer = std::max(p.inventory_move_buffer - 1.0, 0.0);
    return finding(CheckType::BadPackets, 2.0, true,
                   fmt::format("InventoryMove detected (window={} slot={} sprint={} speed={:.3f})",
                               window, slot, p.sprinting, speed),
                   fmt::format("背包移动异常 InventoryMove (window={} slot={} 疾跑={} 速度={:.3f})",
                               window, slot, p.sprinting, speed));
}

}  // namespace orvane::anticheat
