// The tick scheduler: one-shot tasks and repeating timers counted in server
// ticks, run one after another inside the tick loop with the server handle.
//
// `TaskScheduler` is the thin front-end every module compiles for itself; it
// boxes a task in its own module as an `ErasedOneShot` or `ErasedTimer` and
// forwards through the `TaskSchedulerBackend` interface, whose one
// implementation lives in the server program. Cancelling is synchronous: when
// a cancel returns, none of the tasks it cancelled still runs on another
// thread; a task may cancel itself or its plug-in without deadlocking.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "orvane/plugin/erased.hpp"

namespace orvane::plugin {

class ServerHandle;

// Handed out from 1 upward by one counter per scheduler, never reused.
using TaskId = std::uint64_t;

namespace detail {
// Log "one-shot task destructor panicked during drop" and
// "timer task destructor panicked during drop" with the field `panic`.
TextSink one_shot_drop_reporter() noexcept;
TextSink timer_drop_reporter() noexcept;

template <class F>
bool erased_task_call(void* data, ServerHandle* server, TextSink reporter) noexcept {
    return catch_panic(reporter, [&] { ErasedCell<F>::get(data)(*server); });
}
template <class F>
bool erased_task_drop(void* data, TextSink reporter) noexcept {
    return ErasedCell<F>::destroy(data, reporter);
}
// A one-shot's call consumes the closure: runs it, then destroys it and frees the cell.
template <class F>
bool erased_one_shot_call(void* data, ServerHandle* server, TextSink reporter) noexcept {
    bool ok = erased_task_call<F>(data, server, reporter);
    return ErasedCell<F>::destroy(data, reporter) && ok;
}
}  // namespace detail

// A task closure made callable across modules; both functions are the
// creating module's. `call_erased` reports a panic's text and returns false;
// `drop_erased` destroys the closure and frees `data`.
template <bool OneShot>
struct ErasedTask {
    using CallFn = bool (*)(void* data, ServerHandle* server, TextSink reporter) noexcept;
    using DropFn = bool (*)(void* data, TextSink reporter) noexcept;

    CallFn call_erased = nullptr;
    DropFn drop_erased = nullptr;
    void* data = nullptr;  // null once consumed or destroyed

    ErasedTask() = default;
    ErasedTask(CallFn call_fn, DropFn drop_fn, void* cell) noexcept
        : call_erased(call_fn), drop_erased(drop_fn), data(cell) {}
    ErasedTask(ErasedTask&& other) noexcept
        : call_erased(other.call_erased),
          drop_erased(other.drop_erased),
          data(std::exchange(other.data, nullptr)) {}
    ErasedTask& operator=(ErasedTask&& other) noexcept {
        if (this != &other) {
            reset();
            call_erased = other.call_erased;
            drop_erased = other.drop_erased;
            data = std::exchange(other.data, nullptr);
        }
        return *this;
    }
    ErasedTask(const ErasedTask&) = delete;
    ErasedTask& operator=(const ErasedTask&) = delete;
    ~ErasedTask() { reset(); }

    // Wraps `task` (callable with ServerHandle&) in this module's functions.
    template <class F>
    static ErasedTask make(F task) {
        using Fn = std::decay_t<F>;
        if constexpr (OneShot) {
            return ErasedTask(&detail::erased_one_shot_call<Fn>, &detail::erased_task_drop<Fn>,
                              detail::ErasedCell<Fn>::make(std::move(task)));
        } else {
            return ErasedTask(&detail::erased_task_call<Fn>, &detail::erased_task_drop<Fn>,
                              detail::ErasedCell<Fn>::make(std::move(task)));
        }
    }

    // Runs the task; a one-shot's closure is gone afterwards. False after a panic.
    bool call(ServerHandle& server, TextSink reporter) noexcept {
        if (data == nullptr) return false;
        if constexpr (OneShot) {
            return call_erased(std::exchange(data, nullptr), &server, reporter);
        } else {
            return call_erased(data, &server, reporter);
        }
    }

    // Destroys the closure with the destructor reporter of its kind; a second
    // release does nothing.
    void reset() noexcept {
        if (data != nullptr) {
            void* cell = std::exchange(data, nullptr);
            drop_erased(cell,
                        OneShot ? detail::one_shot_drop_reporter() : detail::timer_drop_reporter());
        }
    }
};
using ErasedOneShot = ErasedTask<true>;
using ErasedTimer = ErasedTask<false>;
static_assert(std::is_standard_layout_v<ErasedOneShot> && sizeof(ErasedOneShot) == 24);
static_assert(offsetof(ErasedOneShot, call_erased) == 0 &&
              offsetof(ErasedOneShot, drop_erased) == 8 && offsetof(ErasedOneShot, data) == 16);
static_assert(std::is_standard_layout_v<ErasedTimer> && sizeof(ErasedTimer) == 24);

// The backend, reached through its table of operations from every module.
// Operations in table order.
class TaskSchedulerBackend {
public:
    virtual ~TaskSchedulerBackend() = default;

    virtual TaskId run_later(std::string_view plugin_id, std::uint64_t delay_ticks,
                             ErasedOneShot task) noexcept = 0;
    // A period of 0 runs the timer every tick.
    virtual TaskId run_timer(std::string_view plugin_id, std::uint64_t delay_ticks,
                             std::uint64_t period_ticks, ErasedTimer task) noexcept = 0;
    // True when a pending or running task was cancelled.
    virtual bool cancel(TaskId task_id) noexcept = 0;
    // The number of pending and running tasks of the plug-in cancelled.
    virtual std::size_t cancel_plugin(std::string_view plugin_id) noexcept = 0;
    virtual void clear() noexcept = 0;
    // Runs every task due at or before `now`, on this thread, before returning.
    virtual void tick(std::uint64_t now, ServerHandle& server) noexcept = 0;
    // Pending tasks plus the tasks of the running batch not yet finished.
    virtual std::size_t pending_count() const noexcept = 0;

protected:
    TaskSchedulerBackend() = default;
    TaskSchedulerBackend(const TaskSchedulerBackend&) = default;
    TaskSchedulerBackend& operator=(const TaskSchedulerBackend&) = default;
};

// A new, empty host backend (no tasks, tick 0).
std::shared_ptr<TaskSchedulerBackend> make_host_task_scheduler_backend();

// The front-end: a shared handle to the backend. Copies share the backend.
class TaskScheduler {
public:
    TaskScheduler() : backend_(make_host_task_scheduler_backend()) {}
    explicit TaskScheduler(std::shared_ptr<TaskSchedulerBackend> backend)
        : backend_(std::move(backend)) {}

    // Runs `task` (callable with ServerHandle&) once, `delay_ticks` ticks from now.
    template <class F>
        requires std::invocable<std::decay_t<F>&, ServerHandle&>
    TaskId run_later(std::string_view plugin_id, std::uint64_t delay_ticks, F&& task) const {
        return backend_->run_later(plugin_id, delay_ticks,
                                   ErasedOneShot::make(std::decay_t<F>(std::forward<F>(task))));
    }

    // Runs `task` after `delay_ticks`, then every `period_ticks`, until cancelled
    // or until it throws.
    template <class F>
        requires std::invocable<std::decay_t<F>&, ServerHandle&>
    TaskId run_timer(std::string_view plugin_id, std::uint64_t delay_ticks,
                     std::uint64_t period_ticks, F&& task) const {
        return backend_->run_timer(plugin_id, delay_ticks, period_ticks,
                                   ErasedTimer::make(std::decay_t<F>(std::forward<F>(task))));
    }

    bool cancel(TaskId task_id) const { return backend_->cancel(task_id); }
    std::size_t cancel_plugin(std::string_view plugin_id) const {
        return backend_->cancel_plugin(plugin_id);
    }
    void clear() const { backend_->clear(); }
    void tick(std::uint64_t now, ServerHandle& server) const { backend_->tick(now, server); }
    std::size_t pending_count() const { return backend_->pending_count(); }

    const std::shared_ptr<TaskSchedulerBackend>& backend() const { return backend_; }

private:
    std::shared_ptr<TaskSchedulerBackend> backend_;  // never null
};

}  // namespace orvane::plugin
