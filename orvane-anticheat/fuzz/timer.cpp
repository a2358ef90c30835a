// The Timer check on random packet times, clocks going back included: the
// balance stays within [-350, 500] and the packet queue capped.
#include <cstddef>
#include <cstdint>

#include "orvane/anticheat/checks_protocol.hpp"

using namespace orvane::anticheat;

// Takes the input two bytes at a time, the first a time step in milliseconds and the second a set
// of flags, and drives one player record through the timer check and, when flagged, two
// post-packet calls. The record lasts for the whole input, so state builds up, and its bounds are
// tested after each pair.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PlayerCheckData p(orvane::common::Uuid{}, "Fuzz", "dz_arena", orvane::types::Location{}, 0);
    std::uint64_t now = 1000;
    for (std::size_t i = 0; i + 2 <= size; i += 2) {
        const std::uint8_t step = data[i];
        const std::uint8_t flags = data[i + 1];
        // A step back stops at zero: with now at 100, a step of 200 gives 0 instead of wrapping.
        if ((flags & 0x80) != 0)
            now -= std::min<std::uint64_t>(now, step);
        else
            now += step;
        p.location.on_ground = (flags & 0x10) != 0;
        const std::int32_t protocol = (flags & 0x20) != 0 ? 760 : 47;
        if ((flags & 0x40) != 0) p.last_use_ms = now;
        (void)check_timer(p, now, (flags & 1) != 0, (flags & 2) != 0, protocol);
        if ((flags & 4) != 0) (void)resolve_pending_post_packet_on_move(p, now);
        if ((flags & 8) != 0) (void)check_post_packet(p, now, protocol, "Animation");
        // The negated range also traps on NaN, which fails both comparisons.
        if (!(p.timer_balance_ms >= -350.0 && p.timer_balance_ms <= 500.0)) __builtin_trap();
        if (p.move_packet_times.size() > 80) __builtin_trap();
        if (!(p.timer_burst_score >= 0.0 && p.timer_burst_score <= 10.0)) __builtin_trap();
        if (!(p.timer_lag_allowance_ms >= 0.0 && p.timer_lag_allowance_ms <= 1800.0))
            __builtin_trap();
    }
    return 0;
}
