// The drain gate and in-flight counters that let a registry remove plug-in
// code while other threads may still be running it, the per-thread record of
// the counts a thread holds itself, the calling module's identity, and the
// text of a caught panic.
//
// Every module (the server program and each plug-in library) carries its own
// copy of these; only the module that owns a registry's backend touches the
// per-thread record for that registry's counters.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/plugin/lock_ranks.hpp"

// Bound inside the module that calls it, whatever visibility the build uses.
#define ORVANE_PLUGIN_MODULE_LOCAL __attribute__((visibility("hidden")))

namespace orvane::plugin {

// The identity of the calling module: the address of that module's own
// sentinel object. Only ever compared for equality.
ORVANE_PLUGIN_MODULE_LOCAL const void* current_dso_id() noexcept;

// The text of a caught panic (a thrown exception), releasing the payload: a
// thrown C string, std::string or std::string_view gives its text, any
// std::exception its what(); anything else "non-string panic payload".
std::string panic_payload_to_string(std::exception_ptr payload) noexcept;

// The number of started and not yet finished calls into one registered thing
// (a listener, a plug-in, a task, a whole registry), summed over all threads.
// Changed only with atomic add and subtract.
using InFlightCounter = std::atomic<std::size_t>;
using SharedInFlightCounter = std::shared_ptr<InFlightCounter>;

inline SharedInFlightCounter make_in_flight_counter() {
    return std::make_shared<InFlightCounter>(0);
}

// One thread's holds: how much of each counter's value this thread added itself.
// Invariant: at most one pair per counter, holds >= 1; order carries no meaning.
class HeldCounterList {
public:
    struct Pair {
        const void* counter;
        std::size_t holds;
    };

    // Adds n holds (n >= 1) to the counter's pair, appending one if needed.
    void add(const void* counter, std::size_t n);
    // Removes n holds; a pair left with none is replaced by the last pair.
    // A counter without a pair is left alone.
    void remove(const void* counter, std::size_t n) noexcept;
    // 0 when the counter has no pair.
    std::size_t holds(const void* counter) const noexcept;
    std::size_t size() const noexcept { return pairs_.size(); }

private:
    std::vector<Pair> pairs_;
};

namespace detail {
// The calling thread's list, or null once the thread's storage is gone.
HeldCounterList* held_counters_if_alive() noexcept;
}  // namespace detail

// Borrows the calling thread's list for one operation. Returns false (and does
// not call `fn`) when the thread is ending and its list is gone.
template <class F>
bool with_held_counters(F&& fn) {
    HeldCounterList* list = detail::held_counters_if_alive();
    if (list == nullptr) return false;
    std::forward<F>(fn)(*list);
    return true;
}

void track_held_counter(const void* counter) noexcept;
void untrack_held_counter(const void* counter) noexcept;
void track_held_counter(const void* counter, std::size_t n) noexcept;
void untrack_held_counter(const void* counter, std::size_t n) noexcept;
// The calling thread's holds on the counter (0 once its list is gone).
std::size_t held_counter_holds(const void* counter) noexcept;

// Who a removal waits for, so a long wait can say so in the log.
struct DrainWaitNotice {
    std::string_view target = "orvane_plugin";  // log target
    std::string_view plugin_id;                 // empty: not one plug-in's code
    std::string_view what;                      // e.g. "event listener"
    std::chrono::milliseconds every{5000};      // warning interval
};

// One per registry backend. The mutex guards nothing but the condition variable;
// it is never held together with a registry lock.
class DrainGate {
public:
    DrainGate() = default;
    DrainGate(const DrainGate&) = delete;
    DrainGate& operator=(const DrainGate&) = delete;

    // Blocks until the counter is no greater than the calling thread's own holds
    // on it (read once), so code removing itself from inside its own call does
    // not wait for itself. Returns at once, without the mutex, when it already is.
    void wait_until_zero(const InFlightCounter& counter);
    // The same, logging a warning naming the plug-in every `notice.every` while it waits.
    void wait_until_zero(const InFlightCounter& counter, const DrainWaitNotice& notice);

    // After counts were released: a full fence, then, when a waiter is inside
    // wait_until_zero, wakes every waiter.
    void notify_released() noexcept;

    std::size_t waiters() const noexcept { return waiters_.load(); }

private:
    std::atomic<std::size_t> waiters_{0};
    std::condition_variable_any cv_;
    common::RankedMutex mutex_{ranks::drain_gate};
};

// The calls one dispatch makes into registered code. add() raises a counter and
// records the thread's holds (call it while the registry lock that found the
// thing is still held); the destructor takes exactly that back off again,
// removes the holds, fences and wakes the gate's waiters.
class InFlightCalls {
public:
    static constexpr std::size_t max_counters = 4;

    explicit InFlightCalls(DrainGate& gate) noexcept : gate_(&gate) {}
    InFlightCalls(const InFlightCalls&) = delete;
    InFlightCalls& operator=(const InFlightCalls&) = delete;
    ~InFlightCalls() { release(); }

    // Adds n calls on the counter. At most max_counters counters per guard.
    void add(SharedInFlightCounter counter, std::size_t n = 1) noexcept;
    // Releases now instead of at the end of the scope; later calls do nothing.
    void release() noexcept;

private:
    DrainGate* gate_;
    std::array<SharedInFlightCounter, max_counters> counters_{};
    std::array<std::size_t, max_counters> counts_{};
    std::size_t used_ = 0;
};

}  // namespace orvane::plugin
