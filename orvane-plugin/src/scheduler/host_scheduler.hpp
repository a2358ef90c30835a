// The server's tick scheduler backend: pending tasks by due tick, the running
// batch, and the counts that let cancelling wait for running tasks.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvane/plugin/drain.hpp"
#include "orvane/plugin/lock_ranks.hpp"
#include "orvane/plugin/scheduler.hpp"

namespace orvane::plugin {

class HostTaskSchedulerBackend final : public TaskSchedulerBackend {
public:
    HostTaskSchedulerBackend() = default;
    HostTaskSchedulerBackend(const HostTaskSchedulerBackend&) = delete;
    HostTaskSchedulerBackend& operator=(const HostTaskSchedulerBackend&) = delete;
    ~HostTaskSchedulerBackend() override;

    TaskId run_later(std::string_view plugin_id, std::uint64_t delay_ticks,
                     ErasedOneShot task) noexcept override;
    TaskId run_timer(std::string_view plugin_id, std::uint64_t delay_ticks,
                     std::uint64_t period_ticks, ErasedTimer task) noexcept override;
    bool cancel(TaskId task_id) noexcept override;
    std::size_t cancel_plugin(std::string_view plugin_id) noexcept override;
    void clear() noexcept override;
    void tick(std::uint64_t now, ServerHandle& server) noexcept override;
    std::size_t pending_count() const noexcept override;

    // The due queue's length, stale pairs included.
    std::size_t due_queue_len() const;

private:
    using PluginId = std::shared_ptr<const std::string>;

    // A one-shot (period 0) or a timer (period at least 1); only one record is set.
    struct TaskKind {
        ErasedOneShot one_shot;
        ErasedTimer timer;
        std::uint64_t period = 0;
        bool is_timer() const { return period != 0; }
        void destroy() noexcept {
            one_shot.reset();
            timer.reset();
        }
    };
    struct ScheduledTask {
        PluginId plugin_id;
        SharedInFlightCounter counter;  // this task's, for its whole life
        TaskId id = 0;
        std::uint64_t due = 0;
        TaskKind kind;
    };
    // Its presence lets a running task finish normally; removing it cancels.
    struct InFlightEntry {
        PluginId plugin_id;
        SharedInFlightCounter counter;
    };
    struct DueTask {
        ScheduledTask task;
        SharedInFlightCounter plugin_counter;
    };
    struct PluginCounter {
        PluginId id;  // the key views this string
        SharedInFlightCounter counter;
    };
    struct DuePair {
        std::uint64_t due;
        TaskId id;
        friend bool operator>(const DuePair& a, const DuePair& b) {
            return a.due != b.due ? a.due > b.due : a.id > b.id;
        }
    };
    // Everything the mutex guards. `due` is a min-heap by (due tick, id) and may
    // hold stale pairs; `pending` holds exactly the tasks waiting for a tick.
    struct SchedulerState {
        std::vector<DuePair> due;
        std::unordered_map<TaskId, ScheduledTask> pending;
        std::unordered_map<TaskId, InFlightEntry> in_flight;
        std::unordered_map<std::string_view, PluginCounter> plugin_counters;
        std::uint64_t current_tick = 0;
    };
    class BatchRunner;

    TaskId schedule(std::string_view plugin_id, std::uint64_t delay_ticks, TaskKind kind);
    PluginId intern_plugin_id(std::string_view plugin_id) const ORVANE_REQUIRES(mutex_);
    void push_due(std::uint64_t due, TaskId id) ORVANE_REQUIRES(mutex_);
    void maybe_compact_heap() ORVANE_REQUIRES(mutex_);
    void drop_idle_counters() ORVANE_REQUIRES(mutex_);
    void release_counts(const DueTask& task) noexcept;

    std::atomic<std::uint64_t> next_id_{0};
    mutable common::RankedMutex mutex_{ranks::task_scheduler};
    SchedulerState state_ ORVANE_GUARDED_BY(mutex_);
    SharedInFlightCounter total_ = make_in_flight_counter();
    DrainGate drain_gate_;
};

}  // namespace orvane::plugin
