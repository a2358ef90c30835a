// The per-thread record of ranked locks held, for the debug lock-order checks.
#include "orvane/server/tracking/lock_order.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace orvane::server::lock_order {

std::atomic<bool> checks_requested{false};

namespace {

constexpr std::size_t kMaxHeld = 32;

// The first count entries are the ranks this thread holds, oldest first. They strictly ascend,
// because note_acquire refuses an equal or lower rank.
struct Held {
    std::array<LockRank, kMaxHeld> ranks{};
    std::size_t count = 0;
};

thread_local Held held_by_thread;

[[noreturn]] void fail(const char* why, LockRank next) {
    std::fprintf(stderr, "lock order violation taking rank %u: %s\n", static_cast<unsigned>(next),
                 why);
    std::abort();
}

}  // namespace

// Returns null when next may be taken, otherwise the reason. The tracking rule is tested first, so
// taking tracking twice reports that rule, not the same-rank one.
const char* violation(std::span<const LockRank> held, LockRank next) {
    for (const LockRank r : held) {
        if (next == LockRank::tracking && r != LockRank::chunk_sync) {
            return "tracking_lock is taken while a lock other than chunk_sync_lock is held";
        }
        if (r == next) return "a second lock of the same rank is taken";
        if (r > next) return "a lower rank is taken while a higher one is held";
    }
    return nullptr;
}

void note_acquire(LockRank rank) {
    Held& h = held_by_thread;
    // Checked before recording, so a refused rank never enters the list.
    if (const char* why = violation(std::span<const LockRank>(h.ranks.data(), h.count), rank))
        fail(why, rank);
    if (h.count == kMaxHeld) fail("too many ranked locks held", rank);
    h.ranks[h.count++] = rank;
}

// Locks may be released in any order: the newest match is removed and later entries shift down, so
// A, B, C without B becomes A, C. A rank not on record changes nothing.
void note_release(LockRank rank) {
    Held& h = held_by_thread;
    for (std::size_t i = h.count; i > 0; --i) {
        if (h.ranks[i - 1] != rank) continue;
        for (std::size_t j = i - 1; j + 1 < h.count; ++j) h.ranks[j] = h.ranks[j + 1];
        --h.count;
        return;
    }
}

bool holds(LockRank rank) {
    const Held& h = held_by_thread;
    for (std::size_t i = 0; i < h.count; ++i) {
        if (h.ranks[i] == rank) return true;
    }
    return false;
}

void expect_not_held(LockRank rank) {
    // Without active checks the record isn't consulted.
    if (!active()) return;
    if (holds(rank)) fail("the path must not run under this lock", rank);
}

}  // namespace orvane::server::lock_order
