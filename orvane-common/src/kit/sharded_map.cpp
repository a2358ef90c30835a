// Per-instance hash seeds for the sharded containers.
#include "orvane/common/sharded_map.hpp"

#include <atomic>
#include <chrono>
#include <exception>
#include <random>

namespace orvane::common::detail {

std::uint64_t next_hash_seed() {
    static std::atomic<std::uint64_t> state = [] {
        try {
            std::random_device rd;
            return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
        } catch (const std::exception&) {
            // No random source: the clock still varies the placement per run.
            return static_cast<std::uint64_t>(
                std::chrono::steady_clock::now().time_since_epoch().count());
        }
    }();
    // splitmix64 over a shared counter: distinct, well-spread seeds per call.
    std::uint64_t z =
        state.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace orvane::common::detail
