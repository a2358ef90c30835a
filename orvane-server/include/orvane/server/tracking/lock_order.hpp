// Lock ranks of a player record and the guards that check them in debug
// builds. Per player the order is chunk_sync_lock, the chunk stream mutex,
// chunk_send_lock, the state write lock, the loaded-chunk lock; tracking_lock
// is taken only while nothing but chunk_sync_lock is held. Under
// tracking_lock: world and state read locks (one at a time), then one of the
// viewer's tracked sets, then a target's player_trackers. The passenger lock
// comes before all of the tracked sets. Every guard here takes a strictly
// higher rank than any ranked lock its thread holds, so two locks of one rank
// (two players' tracking locks, two tracked sets) are never held at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <span>

namespace orvane::server {

enum class LockRank : std::uint8_t {
    chunk_sync = 10,
    chunk_stream = 20,
    chunk_send = 30,
    passenger = 35,
    tracking = 40,
    movement_sync = 45,
    world = 50,
    state = 60,
    loaded_chunks = 70,
    tracked_sets = 80,  // tracked_players, tracked_world_entities, tracked_npcs, tab entries, teams
    player_trackers = 90,
};

namespace lock_order {

#if !defined(NDEBUG) || defined(ORVANE_LOCK_ORDER_CHECKS)
inline constexpr bool kAlwaysOn = true;
#else
inline constexpr bool kAlwaysOn = false;
#endif

// Release builds check only after enable_checks() (the stress tests turn it on).
extern std::atomic<bool> checks_requested;
inline void enable_checks() {
    checks_requested.store(true, std::memory_order_relaxed);
}
inline bool active() {
    return kAlwaysOn || checks_requested.load(std::memory_order_relaxed);
}

// Why taking `next` while holding `held` breaks the order; null when it does not.
const char* violation(std::span<const LockRank> held, LockRank next);

// Thread bookkeeping while active(). A violation aborts.
void note_acquire(LockRank rank);
void note_release(LockRank rank);
bool holds(LockRank rank);
// Aborts when the thread holds the rank (e.g. a death path under chunk_sync_lock).
void expect_not_held(LockRank rank);

}  // namespace lock_order

// std::lock_guard with a rank.
template <class Mutex>
class RankedLock {
public:
    RankedLock(Mutex& m, LockRank rank) : m_(m), rank_(rank), noted_(lock_order::active()) {
        if (noted_) lock_order::note_acquire(rank_);
        m_.lock();
    }
    ~RankedLock() {
        m_.unlock();
        if (noted_) lock_order::note_release(rank_);
    }
    RankedLock(const RankedLock&) = delete;
    RankedLock& operator=(const RankedLock&) = delete;

private:
    Mutex& m_;
    LockRank rank_;
    bool noted_;
};

// Write lock of a shared mutex, with a rank.
using RankedUniqueLock = RankedLock<std::shared_mutex>;

// Read lock of a shared mutex, with a rank.
class RankedSharedLock {
public:
    RankedSharedLock(std::shared_mutex& m, LockRank rank)
        : m_(m), rank_(rank), noted_(lock_order::active()) {
        if (noted_) lock_order::note_acquire(rank_);
        m_.lock_shared();
    }
    ~RankedSharedLock() {
        m_.unlock_shared();
        if (noted_) lock_order::note_release(rank_);
    }
    RankedSharedLock(const RankedSharedLock&) = delete;
    RankedSharedLock& operator=(const RankedSharedLock&) = delete;

private:
    std::shared_mutex& m_;
    LockRank rank_;
    bool noted_;
};

}  // namespace orvane::server
