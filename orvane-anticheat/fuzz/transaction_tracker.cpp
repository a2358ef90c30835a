// Transaction tracker on random orders of sends, answers and keep-alives:
// the queues stay capped and the round trips bounded.
#include <cstddef>
#include <cstdint>

#include "orvane/anticheat/transaction.hpp"

using orvane::anticheat::TransactionTracker;
namespace tx = orvane::anticheat::tx;

// Turns each three bytes of input into one operation on a single tracker, whose state carries over
// from one operation to the next, and tests its bounds after each. One or two bytes left at the
// end are ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TransactionTracker t;
    std::uint64_t now = 0;
    for (std::size_t i = 0; i + 3 <= size; i += 3) {
        const std::uint8_t op = data[i];
        const auto arg = static_cast<std::int16_t>(data[i + 1] << 8 | data[i + 2]);
        // The first byte serves twice: its upper five bits move the clock and its lower three pick
        // the operation. So 0x1A adds 3 ms and runs case 2.
        now += static_cast<std::uint64_t>(op >> 3);
        switch (op & 7) {
            case 0:
            case 1:
                t.record_sent(t.next_id(), now, tx::Velocity{1.0, 0.5, 0.0, 0, false});
                break;
            case 2:
                t.on_pong(arg, now, static_cast<std::uint32_t>(data[i + 1]) * 20);
                break;
            case 3:
                // Maps the argument to -1 through -64, as ids here are negative: 0 gives -1 and 63
                // gives -64.
                t.on_pong_checked(-(arg & 0x3F) - 1, now, 0, false);
                break;
            case 4:
                t.record_raw_keepalive_rtt(static_cast<std::uint32_t>(arg & 0x7FFF), now);
                break;
            case 5:
                t.keepalive_pair = arg;
                break;
            case 6:
                t.clear_on_world_or_respawn();
                break;
            default:
                // Sets the clock back by up to 255 ms, stopping at zero because the unsigned value
                // would wrap.
                now -= std::min<std::uint64_t>(now, static_cast<std::uint64_t>(arg & 0xFF));
                break;
        }
        if (t.pending.size() > TransactionTracker::kMaxPending) __builtin_trap();
        if (t.expired_ids.size() > TransactionTracker::kMaxExpired) __builtin_trap();
        if (t.last_rtt_ms > TransactionTracker::kMaxRttMs) __builtin_trap();
        if (t.last_id >= 0 || t.pong_spoof_buffer < 0 || t.pong_spoof_buffer > 10) __builtin_trap();
        if (t.keepalive_spoof_buffer < 0) __builtin_trap();
    }
    return 0;
}
