// Matching transaction answers to the pings in flight and measuring them.
#include "orvane/anticheat/transaction.hpp"

#include <algorithm>
#include <limits>

namespace orvane::anticheat {

namespace {

// A time ahead of now counts as age 0; plain unsigned subtraction would wrap to a huge number.
std::uint64_t age(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

// Capped before the cast, so a very long wait cannot wrap to a small one.
std::uint32_t capped_rtt(std::uint64_t ms) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, TransactionTracker::kMaxRttMs));
}

// 3 * rtt + 200 without wrapping.
std::uint64_t spoof_bound(std::uint32_t rtt) {
    // A round trip of 100 gives 500. Widening first is what prevents the wrap.
    return std::uint64_t{rtt} * 3 + 200;
}

}  // namespace

// last_id holds the id to hand out next, running -1, -2 down to -32000 and then -1 again. A value
// outside that range restarts the cycle.
std::int16_t TransactionTracker::next_id() {
    if (last_id >= -32000 && last_id <= -1) {
        const std::int16_t id = last_id;
        last_id = id == -32000 ? std::int16_t{-1} : static_cast<std::int16_t>(id - 1);
        return id;
    }
    last_id = -2;
    return -1;
}

void TransactionTracker::record_sent(std::int32_t id, std::uint64_t sent_ms, TxEvent event,
                                     std::uint64_t queued_ms, std::uint64_t stalled_reads_ms) {
    // The id is in flight again, so its old expiry must go, or it would later excuse an extra
    // answer.
    if (auto it = std::find(expired_ids.begin(), expired_ids.end(), id); it != expired_ids.end())
        expired_ids.erase(it);
    // Makes room by dropping the oldest pings. Their events are never delivered, but their ids are
    // remembered so a late answer is not called unknown.
    while (pending.size() >= kMaxPending) {
        const std::int32_t old = pending.front().id;
        pending.pop_front();
        if (keepalive_pair == old) keepalive_pair.reset();
        while (expired_ids.size() >= kMaxExpired) expired_ids.pop_front();
        expired_ids.push_back(old);
    }
    pending.push_back(
        PendingTx{std::move(event), sent_ms, id, std::min(queued_ms, sent_ms), stalled_reads_ms});
}

PongOutcome TransactionTracker::on_pong_checked(std::int32_t id, std::uint64_t now_ms,
                                                std::uint32_t keepalive_ping_ms, bool check_ping) {
    std::vector<TxEvent> events;
    PongOutcome out = on_pong_into(id, now_ms, keepalive_ping_ms, check_ping, events);
    out.events = std::move(events);
    return out;
}

// An answer settles its ping and every older one, appending their events to the caller's vector
// oldest first. With -1, -2 and -3 in flight, an answer to -3 releases three events and reports -1
// as expected.
PongOutcome TransactionTracker::on_pong_into(std::int32_t id, std::uint64_t now_ms,
                                             std::uint32_t keepalive_ping_ms, bool check_ping,
                                             std::vector<TxEvent>& events) {
    PongOutcome out;
    auto found = std::find_if(pending.begin(), pending.end(),
                              [id](const PendingTx& p) { return p.id == id; });
    if (found == pending.end()) {
        if (auto it = std::find(expired_ids.begin(), expired_ids.end(), id);
            it != expired_ids.end()) {
            // Forgiven once: a second answer to the same id is reported as unknown.
            expired_ids.erase(it);
            return out;
        }
        out.anomaly = anomaly::UnknownId{id};
        return out;
    }
    const auto position = static_cast<std::size_t>(found - pending.begin());
    std::optional<std::int32_t> expected;
    if (position > 0) {
        if (out_of_order_count != std::numeric_limits<std::uint32_t>::max()) ++out_of_order_count;
        expected = pending.front().id;
    }
    std::optional<std::uint64_t> paired_sent;
    std::uint64_t sent = 0, queued = 0;
    events.reserve(events.size() + position + 1);
    for (std::size_t i = 0; i <= position; ++i) {
        PendingTx tx = std::move(pending.front());
        pending.pop_front();
        if (keepalive_pair == tx.id) {
            keepalive_pair.reset();
            paired_sent = tx.sent_ms;
        }
        sent = tx.sent_ms;
        queued = tx.queued_ms;
        events.push_back(std::move(tx.event));
    }
    const std::uint32_t rtt = capped_rtt(age(now_ms, sent));
    last_rtt_ms = rtt;
    last_pong_ms = now_ms;
    last_queued_ms = queued;
    last_answered_sent_ms = sent;
    out.rtt_ms = rtt;
    // Measured from the paired ping's own sending, even when a later ping's answer settled it.
    if (paired_sent) paired_rtt_sample = std::pair{capped_rtt(age(now_ms, *paired_sent)), now_ms};

    bool suspicious = false;
    if (!rtt_known) {
        smoothed_rtt_ms = rtt;
        rtt_known = true;
    } else {
        const std::uint64_t old = smoothed_rtt_ms;
        const std::uint64_t sum = old * 3 + rtt;
        // Rounds towards the new sample, so small changes are not lost: from 100, a 101 gives 101
        // and a 99 gives 99.
        smoothed_rtt_ms = static_cast<std::uint32_t>(rtt >= old ? (sum + 3) / 4 : sum / 4);
        if (check_ping) {
            // At a smoothed 20 the bound is 260, so the floor of 300 decides; at 50 the ping must
            // exceed 350.
            if (keepalive_ping_ms >= 300 && keepalive_ping_ms > spoof_bound(smoothed_rtt_ms)) {
                pong_spoof_buffer = std::min(pong_spoof_buffer + 1.0, 10.0);
                suspicious = true;
            } else {
                pong_spoof_buffer = std::max(pong_spoof_buffer - 0.5, 0.0);
            }
        }
    }
    // Only one anomaly fits, and wrong order takes precedence. Spoofing needs a buffer of 4, four
    // suspicious answers in a row from empty.
    if (expected) {
        out.anomaly = anomaly::OutOfOrder{*expected, id};
    } else if (suspicious && pong_spoof_buffer >= 4.0) {
        out.anomaly = anomaly::PingSpoof{keepalive_ping_ms, smoothed_rtt_ms};
    }
    return out;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> TransactionTracker::record_raw_keepalive_rtt(
    std::uint32_t keepalive_rtt_ms, std::uint64_t now_ms) {
    std::optional<std::uint32_t> tx_rtt;
    if (paired_rtt_sample && age(now_ms, paired_rtt_sample->second) <= 4000) {
        tx_rtt = paired_rtt_sample->first;
        if (keepalive_pair) {
            for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
                if (it->id != *keepalive_pair) continue;
                // A ping still unanswered has already taken this long, so its age raises the
                // estimate: a sample of 80 with 900 waited counts as 900.
                tx_rtt = std::max(*tx_rtt, capped_rtt(age(now_ms, it->sent_ms)));
                break;
            }
        }
    }
    if (tx_rtt) {
        if (keepalive_rtt_ms >= 300 && keepalive_rtt_ms > spoof_bound(*tx_rtt)) {
            keepalive_spoof_buffer += 1.0;
            if (keepalive_spoof_buffer >= 4.0) {
                // Falls back to 2, so two more suspicious readings report again.
                keepalive_spoof_buffer = 2.0;
                return std::pair{keepalive_rtt_ms, *tx_rtt};
            }
            return std::nullopt;
        }
        keepalive_spoof_buffer = std::max(keepalive_spoof_buffer - 0.75, 0.0);
        return std::nullopt;
    }
    // Without a fresh sample there is nothing to compare, so the buffer can only drain.
    if (keepalive_rtt_ms < 300)
        keepalive_spoof_buffer = std::max(keepalive_spoof_buffer - 0.75, 0.0);
    return std::nullopt;
}

// Only the events are replaced. The entries stay, so answers still match and are still timed.
void TransactionTracker::clear_on_world_or_respawn() {
    for (PendingTx& tx : pending) tx.event = tx::Marker{};
}

void TransactionTracker::invalidate_pending_velocities() {
    for (PendingTx& tx : pending)
        if (std::holds_alternative<tx::Velocity>(tx.event)) tx.event = tx::Marker{};
}

}  // namespace orvane::anticheat
