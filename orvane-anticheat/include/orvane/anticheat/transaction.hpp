// The per-player record of transaction pings in flight: which outbound event
// each one confirms, the round trip of the answers, and the anomalies of
// unknown, overtaking or ping-spoofing answers.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace orvane::anticheat {

namespace tx {
struct Marker {
    friend bool operator==(const Marker&, const Marker&) = default;
};
struct Velocity {
    double x = 0.0, y = 0.0, z = 0.0;  // blocks per tick
    std::uint32_t extra_grace_ticks = 0;
    bool explosion = false;
    friend bool operator==(const Velocity&, const Velocity&) = default;
};
struct PotionAdd {
    std::uint32_t duration_ticks = 0;
    std::uint8_t effect_id = 0;
    std::uint8_t amplifier = 0;
    friend bool operator==(const PotionAdd&, const PotionAdd&) = default;
};
struct PotionRemove {
    std::uint8_t effect_id = 0;
    friend bool operator==(const PotionRemove&, const PotionRemove&) = default;
};
struct Abilities {
    bool allow_flight = false;
    bool flying = false;
    friend bool operator==(const Abilities&, const Abilities&) = default;
};
struct GameMode {
    std::uint8_t mode = 0;
    friend bool operator==(const GameMode&, const GameMode&) = default;
};
struct HeldSlot {
    std::int16_t slot = -1;  // -1: unknown (a respawn)
    friend bool operator==(const HeldSlot&, const HeldSlot&) = default;
};
}  // namespace tx

using TxEvent = std::variant<tx::Marker, tx::Velocity, tx::PotionAdd, tx::PotionRemove,
                             tx::Abilities, tx::GameMode, tx::HeldSlot>;

struct PendingTx {
    TxEvent event;
    std::uint64_t sent_ms = 0;
    std::int32_t id = 0;
    // When the packet the ping follows was queued, where that is known, else
    // 0. What was queued after it went out behind the ping, however early the
    // ping itself was written.
    std::uint64_t queued_ms = 0;
    // The player's `stalled_reads_ms` as the ping went out, with the part of
    // the gap in his reads then open that came before it.
    std::uint64_t stalled_reads_ms = 0;
};

namespace anomaly {
struct None {
    friend bool operator==(const None&, const None&) = default;
};
struct UnknownId {
    std::int32_t id = 0;
    friend bool operator==(const UnknownId&, const UnknownId&) = default;
};
struct OutOfOrder {
    std::int32_t expected = 0;
    std::int32_t got = 0;
    friend bool operator==(const OutOfOrder&, const OutOfOrder&) = default;
};
struct PingSpoof {
    std::uint32_t keepalive_ms = 0;
    std::uint32_t transaction_ms = 0;
    friend bool operator==(const PingSpoof&, const PingSpoof&) = default;
};
}  // namespace anomaly

using PongAnomaly =
    std::variant<anomaly::None, anomaly::UnknownId, anomaly::OutOfOrder, anomaly::PingSpoof>;

struct PongOutcome {
    std::vector<TxEvent> events;  // released, oldest first
    std::optional<std::uint32_t> rtt_ms;
    PongAnomaly anomaly = anomaly::None{};
};

class TransactionTracker {
public:
    static constexpr std::size_t kMaxPending = 1024;
    static constexpr std::size_t kMaxExpired = 512;
    static constexpr std::uint32_t kMaxRttMs = 5000;

    // Hands out -1, -2, ... -32000, then -1 again.
    std::int16_t next_id();
    void record_sent(std::int32_t id, std::uint64_t sent_ms, TxEvent event,
                     std::uint64_t queued_ms = 0, std::uint64_t stalled_reads_ms = 0);
    PongOutcome on_pong_checked(std::int32_t id, std::uint64_t now_ms,
                                std::uint32_t keepalive_ping_ms, bool check_ping);
    // The same with the released events appended to `events`, whose room the
    // caller keeps from answer to answer; the outcome's own list stays empty.
    PongOutcome on_pong_into(std::int32_t id, std::uint64_t now_ms, std::uint32_t keepalive_ping_ms,
                             bool check_ping, std::vector<TxEvent>& events);
    PongOutcome on_pong(std::int32_t id, std::uint64_t now_ms, std::uint32_t keepalive_ping_ms) {
        return on_pong_checked(id, now_ms, keepalive_ping_ms, true);
    }
    // The keep-alive and transaction round trips when the keep-alive looks
    // held back; empty otherwise.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> record_raw_keepalive_rtt(
        std::uint32_t keepalive_rtt_ms, std::uint64_t now_ms);
    // Pending events become markers; the ids stay pending and are still matched.
    void clear_on_world_or_respawn();
    void invalidate_pending_velocities();
    // Up to when the client had heard of what was written, by the newest
    // ping it answered: all that went out before the ping, and no later than
    // the packet the ping follows was queued, where that is known. Zero
    // before any answer.
    std::uint64_t heard_through_ms() const {
        if (last_pong_ms == 0) return 0;
        if (last_rtt_ms >= kMaxRttMs && last_answered_sent_ms != 0)
            return no_later_than_queued(last_answered_sent_ms);
        return heard_by_round_trip_ms();
    }
    // The same by the newest answer less its round trip, capped or not.
    std::uint64_t heard_by_round_trip_ms() const {
        return no_later_than_queued(last_pong_ms > last_rtt_ms ? last_pong_ms - last_rtt_ms : 0);
    }

    std::optional<std::pair<std::uint32_t, std::uint64_t>> paired_rtt_sample;
    std::deque<PendingTx> pending;
    std::deque<std::int32_t> expired_ids;
    std::optional<std::int32_t> keepalive_pair;
    std::uint64_t last_pong_ms = 0;
    std::uint64_t last_queued_ms = 0;  // the newest answered ping's queued_ms
    // The newest answer's ping as it was written: its round trip is capped.
    std::uint64_t last_answered_sent_ms = 0;
    double pong_spoof_buffer = 0.0;
    double keepalive_spoof_buffer = 0.0;
    std::uint32_t last_rtt_ms = 0;
    std::uint32_t smoothed_rtt_ms = 0;
    std::uint32_t out_of_order_count = 0;
    std::int16_t last_id = -1;
    bool rtt_known = false;

private:
    // What was queued after the packet the ping follows went out behind the ping.
    std::uint64_t no_later_than_queued(std::uint64_t heard) const {
        return last_queued_ms != 0 && last_queued_ms < heard ? last_queued_ms + 1 : heard;
    }
};

}  // namespace orvane::anticheat
