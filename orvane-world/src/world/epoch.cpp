// Epoch-based reclamation. The global epoch only moves on when every thread
// inside a guard has seen its current value, so an object retired at epoch e
// is unreachable for every guard once the epoch has reached e + 2: guards that
// began before the retirement have ended by then.
#include "orvane/world/detail/epoch.hpp"

#include <atomic>
#include <cstdint>
#include <vector>

#include "orvane/common/lock_order.hpp"
#include "orvane/world/lock_ranks.hpp"

namespace orvane::world::detail {
namespace {

// One per thread that ever took a guard; reused after its thread ends, never freed.
struct alignas(64) ThreadRecord {
    std::atomic<std::uint64_t> epoch{0};  // the epoch seen on entry; 0 outside any guard
    std::uint32_t depth = 0;              // touched by the owning thread only
    std::atomic<bool> in_use{true};
    ThreadRecord* next = nullptr;  // fixed before the record is published
};

struct Retired {
    void* object;
    void (*deleter)(void*);
    std::uint64_t epoch;
};

struct RetiredList {
    common::RankedMutex mutex{ranks::retired_memory};
    std::vector<Retired> pending ORVANE_GUARDED_BY(mutex);
};

constinit std::atomic<std::uint64_t> g_epoch{1};
constinit std::atomic<ThreadRecord*> g_records{nullptr};
constinit thread_local ThreadRecord* t_record = nullptr;

// Never destroyed: threads may still retire while the process exits, and what
// waits stays reachable.
RetiredList& retired_list() {
    static RetiredList* list = new RetiredList;
    return *list;
}

struct RecordRelease {
    bool armed = false;
    ~RecordRelease() {
        if (t_record == nullptr) return;
        t_record->epoch.store(0, std::memory_order_release);
        t_record->in_use.store(false, std::memory_order_release);
        t_record = nullptr;
    }
};
thread_local RecordRelease t_release;

ThreadRecord* bind_record() {
    ThreadRecord* found = nullptr;
    for (ThreadRecord* r = g_records.load(std::memory_order_acquire); r; r = r->next) {
        bool idle = false;
        if (!r->in_use.load(std::memory_order_relaxed) &&
            r->in_use.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) {
            found = r;
            break;
        }
    }
    if (found == nullptr) {
        found = new ThreadRecord;
        found->next = g_records.load(std::memory_order_relaxed);
        while (!g_records.compare_exchange_weak(found->next, found, std::memory_order_release,
                                                std::memory_order_relaxed)) {
        }
    }
    t_record = found;
    t_release.armed = true;
    return found;
}

// Moves the epoch on by one when every thread inside a guard has seen it.
// Called with the retired list's lock held, so only one thread advances.
bool try_advance() {
    const std::uint64_t now = g_epoch.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (ThreadRecord* r = g_records.load(std::memory_order_acquire); r; r = r->next) {
        const std::uint64_t seen = r->epoch.load(std::memory_order_acquire);
        if (seen != 0 && seen != now) return false;
    }
    g_epoch.store(now + 1, std::memory_order_release);
    return true;
}

// Takes out of `list` what no guard can reach any more.
void collect(RetiredList& list, std::vector<Retired>& ready) ORVANE_REQUIRES(list.mutex) {
    if (list.pending.empty()) return;
    for (int i = 0; i < 2 && try_advance(); ++i) {
    }
    const std::uint64_t now = g_epoch.load(std::memory_order_relaxed);
    std::size_t kept = 0;
    for (const Retired& r : list.pending) {
        if (r.epoch + 2 <= now)
            ready.push_back(r);
        else
            list.pending[kept++] = r;
    }
    list.pending.resize(kept);
}

void free_all(const std::vector<Retired>& ready) {
    for (const Retired& r : ready) r.deleter(r.object);
}

}  // namespace

EpochGuard::EpochGuard() {
    ThreadRecord* r = t_record;
    if (r == nullptr) r = bind_record();
    if (r->depth++ == 0) {
        r->epoch.store(g_epoch.load(std::memory_order_relaxed), std::memory_order_release);
        // The announcement must be visible before any pointer this guard follows is read.
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
}

EpochGuard::~EpochGuard() {
    ThreadRecord* r = t_record;
    if (--r->depth == 0) r->epoch.store(0, std::memory_order_release);
}

void retire(void* object, void (*deleter)(void*)) {
    // The unlinking store comes before the epoch this object is stamped with.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    RetiredList& list = retired_list();
    std::vector<Retired> ready;
    {
        common::MutexLock lock(list.mutex);
        list.pending.push_back({object, deleter, g_epoch.load(std::memory_order_relaxed)});
        collect(list, ready);
    }
    free_all(ready);
}

std::size_t reclaim_retired() {
    RetiredList& list = retired_list();
    std::vector<Retired> ready;
    std::size_t left = 0;
    {
        common::MutexLock lock(list.mutex);
        collect(list, ready);
        left = list.pending.size();
    }
    free_all(ready);
    return left;
}

}  // namespace orvane::world::detail
