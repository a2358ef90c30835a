// The drain gate, the per-thread held counts, the module sentinel and the text
// of caught panics.
#include "orvane/plugin/drain.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "orvane/common/log.hpp"

namespace orvane::plugin {

namespace {

// One per module: every module links its own copy of this library.
const char DSO_SENTINEL = 0;

// The holder's destructor marks the list gone, so code that runs during the
// thread's teardown (later thread-local destructors) sees "holds nothing".
// The flag is trivially destructible and stays readable to the very end.
thread_local bool held_list_gone = false;

struct HeldListHolder {
    HeldCounterList list;
    HeldListHolder() = default;
    HeldListHolder(const HeldListHolder&) = delete;
    HeldListHolder& operator=(const HeldListHolder&) = delete;
    ~HeldListHolder() { held_list_gone = true; }
};

}  // namespace

const void* current_dso_id() noexcept {
    return &DSO_SENTINEL;
}

std::string panic_payload_to_string(std::exception_ptr payload) noexcept {
    std::string text;
    if (payload == nullptr) return "non-string panic payload";
    try {
        try {
            std::rethrow_exception(std::move(payload));
        } catch (const char* s) {
            text = s != nullptr ? s : "";
        } catch (const std::string& s) {
            text = s;
        } catch (std::string_view s) {
            text = std::string(s);
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
            text = "non-string panic payload";
        }
    } catch (...) {  // copying the text ran out of memory
        text.clear();
    }
    return text;
}

void HeldCounterList::add(const void* counter, std::size_t n) {
    for (Pair& pair : pairs_) {
        if (pair.counter == counter) {
            pair.holds += n;
            return;
        }
    }
    pairs_.push_back(Pair{counter, n});
}

void HeldCounterList::remove(const void* counter, std::size_t n) noexcept {
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        if (pairs_[i].counter != counter) continue;
        if (pairs_[i].holds <= n) {
            pairs_[i] = pairs_.back();
            pairs_.pop_back();
        } else {
            pairs_[i].holds -= n;
        }
        return;
    }
}

std::size_t HeldCounterList::holds(const void* counter) const noexcept {
    for (const Pair& pair : pairs_) {
        if (pair.counter == counter) return pair.holds;
    }
    return 0;
}

namespace detail {
HeldCounterList* held_counters_if_alive() noexcept {
    if (held_list_gone) return nullptr;
    thread_local HeldListHolder holder;
    return &holder.list;
}
}  // namespace detail

void track_held_counter(const void* counter, std::size_t n) noexcept {
    if (n == 0) return;
    try {
        with_held_counters([&](HeldCounterList& list) { list.add(counter, n); });
    } catch (...) {
        // Out of memory: the hold goes unrecorded, so a removal from inside
        // this call would wait for itself; nothing better is possible here.
    }
}
void untrack_held_counter(const void* counter, std::size_t n) noexcept {
    if (n == 0) return;
    with_held_counters([&](HeldCounterList& list) { list.remove(counter, n); });
}
void track_held_counter(const void* counter) noexcept {
    track_held_counter(counter, 1);
}
void untrack_held_counter(const void* counter) noexcept {
    untrack_held_counter(counter, 1);
}

std::size_t held_counter_holds(const void* counter) noexcept {
    std::size_t holds = 0;
    with_held_counters([&](HeldCounterList& list) { holds = list.holds(counter); });
    return holds;
}

void DrainGate::wait_until_zero(const InFlightCounter& counter) {
    const std::size_t own = held_counter_holds(&counter);
    if (counter.load() <= own) return;
    waiters_.fetch_add(1);
    {
        common::MutexLock lock(mutex_);
        cv_.wait(lock, [&] { return counter.load() <= own; });
    }
    waiters_.fetch_sub(1);
}

void DrainGate::wait_until_zero(const InFlightCounter& counter, const DrainWaitNotice& notice) {
    const std::size_t own = held_counter_holds(&counter);
    if (counter.load() <= own) return;
    const auto every = std::max(notice.every, std::chrono::milliseconds(1));
    const auto started = std::chrono::steady_clock::now();
    waiters_.fetch_add(1);
    {
        std::unique_lock lock(mutex_);
        while (!cv_.wait_for(lock, every, [&] { return counter.load() <= own; })) {
            const auto waited = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::steady_clock::now() - started);
            const common::log::Logger logger(notice.target);
            // Logged with the gate's mutex held: the log takes no registry lock.
            if (notice.plugin_id.empty()) {
                logger.warn("removal still waiting for running plug-in code to return",
                            {{"what", notice.what}, {"waited_secs", waited.count()}});
            } else {
                logger.warn("removal still waiting for running plug-in code to return",
                            {{"plugin_id", notice.plugin_id},
                             {"what", notice.what},
                             {"waited_secs", waited.count()}});
            }
        }
    }
    waiters_.fetch_sub(1);
}

void DrainGate::notify_released() noexcept {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (waiters_.load() != 0) {
        common::MutexLock lock(mutex_);
        cv_.notify_all();
    }
}

void InFlightCalls::add(SharedInFlightCounter counter, std::size_t n) noexcept {
    if (n == 0 || counter == nullptr) return;
    if (used_ == max_counters) std::abort();  // a registry bug, not a run-time condition
    counter->fetch_add(n);
    track_held_counter(counter.get(), n);
    counts_[used_] = n;
    counters_[used_] = std::move(counter);
    ++used_;
}

void InFlightCalls::release() noexcept {
    if (used_ == 0) return;
    for (std::size_t i = 0; i < used_; ++i) counters_[i]->fetch_sub(counts_[i]);
    for (std::size_t i = 0; i < used_; ++i) untrack_held_counter(counters_[i].get(), counts_[i]);
    gate_->notify_released();
    for (std::size_t i = 0; i < used_; ++i) counters_[i].reset();
    used_ = 0;
}

}  // namespace orvane::plugin
