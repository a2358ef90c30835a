// Ranked locks and the per-thread order checker. Each component names its
// locks' ranks in one table; a thread takes locks in rising level, never two
// of one level at once, so no two threads can wait on each other. The checks
// are always on in debug builds; release builds check only after
// enable_checks() (the stress tests turn it on) or when the environment has
// ORVANE_LOCK_ORDER_CHECKS=1. A violation aborts before the
// lock is taken, naming both locks.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <utility>

#include "orvane/common/thread_annotations.hpp"

namespace orvane::common {

// A lock's place in its component's order.
struct LockRank {
    static constexpr std::uint16_t kNoLimit = 0xFFFF;

    std::uint16_t level = 0;
    const char* name = "";
    // When set, every lock held while this one is taken ranks at most here.
    std::uint16_t outer_limit = kNoLimit;

    // This rank, taken only while nothing above `outer` is held.
    constexpr LockRank only_under(const LockRank& outer) const {
        LockRank r = *this;
        r.outer_limit = outer.level;
        return r;
    }
};

namespace lock_order {

#if !defined(NDEBUG) || defined(ORVANE_LOCK_ORDER_CHECKS)
inline constexpr bool kAlwaysOn = true;
#else
inline constexpr bool kAlwaysOn = false;
#endif

extern std::atomic<bool> checks_requested;
inline void enable_checks() {
    checks_requested.store(true, std::memory_order_relaxed);
}
inline bool active() {
    return kAlwaysOn || checks_requested.load(std::memory_order_relaxed);
}

// Why taking `next` while holding `held` breaks the order; null when it does not.
const char* violation(std::span<const LockRank> held, const LockRank& next);

// The calling thread's record, kept while active(). A violation aborts.
void note_acquire(const LockRank& rank);
// A lock taken by a try that succeeded: a try never waits, so its own order is
// not checked, but locks taken while it is held are checked against it.
void note_try_acquire(const LockRank& rank);
void note_release(const LockRank& rank);
bool holds(const LockRank& rank);
// How many ranked locks the calling thread holds.
std::size_t held_count();
// Aborts when the thread holds the rank (a path that must never run under it).
void expect_not_held(const LockRank& rank);

}  // namespace lock_order

// std::mutex with a rank. The rank is checked before the thread waits for
// the lock, so an out-of-order take aborts instead of deadlocking.
class ORVANE_CAPABILITY("mutex") RankedMutex {
public:
    explicit constexpr RankedMutex(const LockRank& rank) : rank_(rank) {}
    RankedMutex(const RankedMutex&) = delete;
    RankedMutex& operator=(const RankedMutex&) = delete;

    void lock() ORVANE_ACQUIRE() {
        if (lock_order::active()) lock_order::note_acquire(rank_);
        m_.lock();
    }
    bool try_lock() ORVANE_TRY_ACQUIRE(true) {
        if (!m_.try_lock()) return false;
        if (lock_order::active()) lock_order::note_try_acquire(rank_);
        return true;
    }
    void unlock() ORVANE_RELEASE() {
        m_.unlock();
        if (lock_order::active()) lock_order::note_release(rank_);
    }
    const LockRank& rank() const { return rank_; }
    // For a condition variable's wait, with the lock already held.
    std::mutex& native() { return m_; }

private:
    std::mutex m_;
    LockRank rank_;
};

// std::shared_mutex with a rank; a read lock counts as holding the rank.
class ORVANE_CAPABILITY("mutex") RankedSharedMutex {
public:
    explicit constexpr RankedSharedMutex(const LockRank& rank) : rank_(rank) {}
    RankedSharedMutex(const RankedSharedMutex&) = delete;
    RankedSharedMutex& operator=(const RankedSharedMutex&) = delete;

    void lock() ORVANE_ACQUIRE() {
        if (lock_order::active()) lock_order::note_acquire(rank_);
        m_.lock();
    }
    void unlock() ORVANE_RELEASE() {
        m_.unlock();
        if (lock_order::active()) lock_order::note_release(rank_);
    }
    void lock_shared() ORVANE_ACQUIRE_SHARED() {
        if (lock_order::active()) lock_order::note_acquire(rank_);
        m_.lock_shared();
    }
    bool try_lock() ORVANE_TRY_ACQUIRE(true) {
        if (!m_.try_lock()) return false;
        if (lock_order::active()) lock_order::note_try_acquire(rank_);
        return true;
    }
    bool try_lock_shared() ORVANE_TRY_ACQUIRE_SHARED(true) {
        if (!m_.try_lock_shared()) return false;
        if (lock_order::active()) lock_order::note_try_acquire(rank_);
        return true;
    }
    void unlock_shared() ORVANE_RELEASE_SHARED() {
        m_.unlock_shared();
        if (lock_order::active()) lock_order::note_release(rank_);
    }
    const LockRank& rank() const { return rank_; }

private:
    std::shared_mutex m_;
    LockRank rank_;
};

// N ranked mutexes of one rank, for lock striping: a thread holds at most one.
template <std::size_t N>
class RankedStripes {
public:
    explicit RankedStripes(const LockRank& rank)
        : RankedStripes(rank, std::make_index_sequence<N>{}) {}
    RankedMutex& operator[](std::size_t i) const { return stripes_[i]; }
    static constexpr std::size_t size() { return N; }

private:
    static RankedMutex make(const LockRank& rank, std::size_t) { return RankedMutex(rank); }
    template <std::size_t... I>
    RankedStripes(const LockRank& rank, std::index_sequence<I...>) : stripes_{{make(rank, I)...}} {}

    mutable std::array<RankedMutex, N> stripes_;
};

// Holds a ranked mutex (exclusively) for a scope. A condition variable's
// wait (std::condition_variable_any) lets go of it and takes it again through
// unlock() and lock(), as a scope may.
template <class Mutex>
class ORVANE_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& m) ORVANE_ACQUIRE(m) : m_(m) { m_.lock(); }
    ~MutexLock() ORVANE_RELEASE() {
        if (held_) m_.unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() ORVANE_ACQUIRE() {
        m_.lock();
        held_ = true;
    }
    void unlock() ORVANE_RELEASE() {
        held_ = false;
        m_.unlock();
    }

private:
    Mutex& m_;
    bool held_ = true;
};

// Holds a ranked shared mutex for reading for a scope; unlock() lets go early.
template <class Mutex = RankedSharedMutex>
class ORVANE_SCOPED_CAPABILITY ReaderLock {
public:
    explicit ReaderLock(Mutex& m) ORVANE_ACQUIRE_SHARED(m) : m_(m) { m_.lock_shared(); }
    ~ReaderLock() ORVANE_RELEASE() {
        if (held_) m_.unlock_shared();
    }
    ReaderLock(const ReaderLock&) = delete;
    ReaderLock& operator=(const ReaderLock&) = delete;

    void unlock() ORVANE_RELEASE() {
        held_ = false;
        m_.unlock_shared();
    }

private:
    Mutex& m_;
    bool held_ = true;
};

}  // namespace orvane::common
