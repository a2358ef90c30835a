// The per-thread record of ranked locks held, for the lock-order checks.
#include "orvane/common/lock_order.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace orvane::common::lock_order {

namespace {

// ORVANE_LOCK_ORDER_CHECKS=1 in the environment turns the checks on from the start.
bool requested_by_environment() {
    const char* v = std::getenv("ORVANE_LOCK_ORDER_CHECKS");
    // Unset, empty and exactly "0" mean off; other text, even "00", means on. v[1] is read only
    // once v[0] is known to be '0', so the read stays within the string.
    return v != nullptr && v[0] != '\0' && !(v[0] == '0' && v[1] == '\0');
}

}  // namespace

std::atomic<bool> checks_requested{requested_by_environment()};

namespace {

constexpr std::size_t kMaxHeld = 32;

// The first count entries are in acquisition order. Levels need not be ascending, since try-locks
// are recorded without an order check.
struct Held {
    std::array<LockRank, kMaxHeld> ranks{};
    std::size_t count = 0;

    std::span<const LockRank> view() const { return {ranks.data(), count}; }
};

// One record per thread, so it needs no lock of its own.
thread_local Held held_by_thread;

// The first held lock that taking `next` conflicts with, and why.
const char* conflict(std::span<const LockRank> held, const LockRank& next, const LockRank** with) {
    // Scans every held lock rather than just the newest, because the record may be unsorted.
    for (const LockRank& r : held) {
        const char* why = nullptr;
        if (r.level == next.level) {
            why = "a second lock of the same rank is taken";
        } else if (r.level > next.level) {
            // Reached only when r ranks below next. With next at level 40 and an outer limit of
            // 20, holding level 30 conflicts and holding level 10 does not.
            why = "a lower rank is taken while a higher one is held";
        } else if (next.outer_limit != LockRank::kNoLimit && r.level > next.outer_limit) {
            why = "the lock is taken under a lock it must never be taken under";
        }
        if (why != nullptr) {
            if (with != nullptr) *with = &r;
            return why;
        }
    }
    return nullptr;
}

[[noreturn]] void fail(const char* why, const LockRank& next, const LockRank* with) {
    std::fprintf(stderr, "lock order violation taking %s (rank %u)", next.name,
                 static_cast<unsigned>(next.level));
    if (with != nullptr) {
        std::fprintf(stderr, " while holding %s (rank %u)", with->name,
                     static_cast<unsigned>(with->level));
    }
    std::fprintf(stderr, ": %s\n  held:", why);
    for (const LockRank& r : held_by_thread.view()) {
        std::fprintf(stderr, " %s(%u)", r.name, static_cast<unsigned>(r.level));
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

}  // namespace

// Pure check over a given list: it neither reads the thread's record nor aborts.
const char* violation(std::span<const LockRank> held, const LockRank& next) {
    return conflict(held, next, nullptr);
}

// Checks before recording, so the report lists the locks held without the new one.
void note_acquire(const LockRank& rank) {
    Held& h = held_by_thread;
    const LockRank* with = nullptr;
    if (const char* why = conflict(h.view(), rank, &with)) fail(why, rank, with);
    if (h.count == kMaxHeld) fail("too many ranked locks held", rank, nullptr);
    h.ranks[h.count++] = rank;
}

// Skips the order check, as a try-lock does not wait and so cannot close a deadlock cycle. It is
// still recorded, so later blocking acquires are checked against it.
void note_try_acquire(const LockRank& rank) {
    Held& h = held_by_thread;
    if (h.count == kMaxHeld) fail("too many ranked locks held", rank, nullptr);
    h.ranks[h.count++] = rank;
}

// Searches from the newest entry and closes the gap, so locks may be released in an order other
// than the reverse of taking them. A rank that is not recorded is ignored.
void note_release(const LockRank& rank) {
    Held& h = held_by_thread;
    for (std::size_t i = h.count; i > 0; --i) {
        if (h.ranks[i - 1].level != rank.level) continue;
        for (std::size_t j = i - 1; j + 1 < h.count; ++j) h.ranks[j] = h.ranks[j + 1];
        --h.count;
        return;
    }
}

// Matches by level alone, not by name.
bool holds(const LockRank& rank) {
    for (const LockRank& r : held_by_thread.view()) {
        if (r.level == rank.level) return true;
    }
    return false;
}

std::size_t held_count() {
    return held_by_thread.count;
}

// Does nothing while the checks are inactive.
void expect_not_held(const LockRank& rank) {
    if (!active() || !holds(rank)) return;
    std::fprintf(stderr, "lock order violation: the path must not run under %s (rank %u)\n",
                 rank.name, static_cast<unsigned>(rank.level));
    std::abort();
}

}  // namespace orvane::common::lock_order
