// The tick scheduler backend: scheduling, the three phases of a tick, and
// cancelling that waits for running tasks through the drain gate.
#include "scheduler/host_scheduler.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include "orvane/common/log.hpp"

namespace orvane::plugin {
namespace {

// Runs plug-in tasks on server ticks. Scheduling stores a task in the pending map and pushes its
// due tick and id onto a min-heap; a tick moves the due tasks into the in-flight map and a batch
// under the mutex, then runs them without it. Counters per task, per plug-in and overall are
// raised before the mutex is released and lowered after each task is done. Cancelling removes the
// map entry first and then waits for the matching counter to reach zero, which is why the wait
// must happen outside the mutex.
constexpr common::log::Logger logger{"orvane_plugin::scheduler"};
constexpr std::uint64_t max_tick = std::numeric_limits<std::uint64_t>::max();

// Compares by subtraction, which cannot wrap: for a = max_tick - 1 and b = 3, 3 exceeds 1 and the
// result is max_tick. A huge delay therefore lands at the far end instead of in the past.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > max_tick - a ? max_tick : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    // The zero test guards the division.
    return (a != 0 && b > max_tick / a) ? max_tick : a * b;
}

// What a running task's panic is logged with.
struct TaskReport {
    TaskId id;
    // A view into the task's own string, so the task must outlive the report.
    std::string_view plugin_id;
    bool timer;

    static void receive(void* context, const char* data, std::size_t size) noexcept {
        const auto* self = static_cast<const TaskReport*>(context);
        try {
            logger.error(self->timer ? "scheduled timer task panicked; cancelling timer"
                                     : "scheduled one-shot task panicked",
                         {{"task_id", self->id},
                          {"plugin_id", self->plugin_id},
                          {"panic", std::string_view(data, size)}});
        } catch (...) {  // logging ran out of memory
        }
    }
    // The sink points at this object, so the report has to live until the task's call returns.
    // receive reads it only through a const pointer, so the const_cast leads to no write.
    TextSink sink() const noexcept { return TextSink{const_cast<TaskReport*>(this), &receive}; }
};

void log_one_shot_drop(void*, const char* data, std::size_t size) noexcept {
    try {
        logger.error("one-shot task destructor panicked during drop",
                     {{"panic", std::string_view(data, size)}});
    } catch (...) {  // logging ran out of memory: nothing more to do
    }
}

void log_timer_drop(void*, const char* data, std::size_t size) noexcept {
    try {
        logger.error("timer task destructor panicked during drop",
                     {{"panic", std::string_view(data, size)}});
    } catch (...) {  // logging ran out of memory: nothing more to do
    }
}

}  // namespace

namespace detail {
TextSink one_shot_drop_reporter() noexcept {
    return TextSink{nullptr, &log_one_shot_drop};
}
TextSink timer_drop_reporter() noexcept {
    return TextSink{nullptr, &log_timer_drop};
}
}  // namespace detail

std::shared_ptr<TaskSchedulerBackend> make_host_task_scheduler_backend() {
    return std::make_shared<HostTaskSchedulerBackend>();
}

HostTaskSchedulerBackend::~HostTaskSchedulerBackend() = default;

TaskId HostTaskSchedulerBackend::run_later(std::string_view plugin_id, std::uint64_t delay_ticks,
                                           ErasedOneShot task) noexcept {
    // Period 0 is what marks the task as a one-shot.
    return schedule(plugin_id, delay_ticks, TaskKind{std::move(task), {}, 0});
}

TaskId HostTaskSchedulerBackend::run_timer(std::string_view plugin_id, std::uint64_t delay_ticks,
                                           std::uint64_t period_ticks, ErasedTimer task) noexcept {
    // A period of 0 is raised to 1; left at 0, is_timer would be false and the empty one-shot
    // record would be called instead.
    return schedule(plugin_id, delay_ticks,
                    TaskKind{{}, std::move(task), std::max<std::uint64_t>(period_ticks, 1)});
}

TaskId HostTaskSchedulerBackend::schedule(std::string_view plugin_id, std::uint64_t delay_ticks,
                                          TaskKind kind) {
    // Ids start at 1. They also break ties in the heap, so tasks due on the same tick run in id
    // order.
    const TaskId id = next_id_.fetch_add(1) + 1;
    common::MutexLock lock(mutex_);
    // The delay counts from the last tick seen: at tick 100 a delay of 5 is due at 105. With delay
    // 0, a task scheduled by a running task is due at 100 too, but the batch is already collected,
    // so the next tick runs it.
    ScheduledTask task{intern_plugin_id(plugin_id), make_in_flight_counter(), id,
                       saturating_add(state_.current_tick, delay_ticks), std::move(kind)};
    // Read out before the task is moved into the map.
    const std::uint64_t due = task.due;
    state_.pending.emplace(id, std::move(task));
    push_due(due, id);
    return id;
}

// Shares the stored name while the plug-in has a counter entry and otherwise makes a new string
// without recording it. Two tasks of one plug-in can thus hold different pointers, so names are
// compared by content.
HostTaskSchedulerBackend::PluginId HostTaskSchedulerBackend::intern_plugin_id(
    std::string_view plugin_id) const {
    if (auto it = state_.plugin_counters.find(plugin_id); it != state_.plugin_counters.end()) {
        return it->second.id;
    }
    return std::make_shared<const std::string>(plugin_id);
}

void HostTaskSchedulerBackend::push_due(std::uint64_t due, TaskId id) {
    state_.due.push_back(DuePair{due, id});
    // std::greater puts the smallest pair at the front; each heap call on this vector must use the
    // same comparison.
    std::push_heap(state_.due.begin(), state_.due.end(), std::greater<>{});
}

void HostTaskSchedulerBackend::maybe_compact_heap() {
    // Cancelling leaves its pair in the heap, so the heap may outgrow the pending map. With 10
    // pending tasks the limit is 64, with 100 it is 400, which keeps rebuilds rare.
    const std::uint64_t limit =
        std::max<std::uint64_t>(64, saturating_mul(4, state_.pending.size()));
    if (state_.due.size() <= limit) return;
    const auto& pending = state_.pending;
    std::erase_if(state_.due, [&](const DuePair& pair) { return !pending.contains(pair.id); });
    // Erasing from the middle breaks the heap order, so it is rebuilt.
    std::make_heap(state_.due.begin(), state_.due.end(), std::greater<>{});
}

// A plug-in with running tasks keeps its entry, because cancel_plugin finds the counter to wait on
// there. Plug-in counters are raised only under the mutex, so a zero read here cannot rise before
// the entry is gone.
void HostTaskSchedulerBackend::drop_idle_counters() {
    std::erase_if(state_.plugin_counters,
                  [](const auto& entry) { return entry.second.counter->load() == 0; });
}

// Undoes for one batch entry what tick did for it. The notification comes last so that a woken
// waiter sees the lowered counts.
void HostTaskSchedulerBackend::release_counts(const DueTask& due) noexcept {
    due.task.counter->fetch_sub(1);
    due.plugin_counter->fetch_sub(1);
    total_->fetch_sub(1);
    untrack_held_counter(due.task.counter.get());
    untrack_held_counter(due.plugin_counter.get());
    untrack_held_counter(total_.get());
    drain_gate_.notify_released();
}

// Owns a collected batch: runs its tasks in order, and disposes of whatever
// is left when processing stops early.
class HostTaskSchedulerBackend::BatchRunner {
public:
    BatchRunner(HostTaskSchedulerBackend& backend, std::vector<DueTask> batch)
        : backend_(backend), batch_(std::move(batch)) {}
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // After a full run there is nothing left. If entry 2 of 5 threw, next_ is still 2 and entries
    // 2, 3 and 4 are disposed of here.
    ~BatchRunner() {
        if (next_ == batch_.size()) return;
        {
            common::MutexLock lock(backend_.mutex_);
            for (std::size_t i = next_; i < batch_.size(); ++i) {
                backend_.state_.in_flight.erase(batch_[i].task.id);
            }
        }
        // Task destructors run outside the mutex, since they are plug-in code that may call the
        // scheduler. Counts drop only after destruction, so a waiter returns once the callable is
        // gone.
        for (std::size_t i = next_; i < batch_.size(); ++i) {
            batch_[i].task.kind.destroy();
            backend_.release_counts(batch_[i]);
        }
    }

    void run(std::uint64_t now, ServerHandle& server) {
        while (next_ < batch_.size()) {
            DueTask& due = batch_[next_];
            run_one(due, now, server);
            // Advanced only when run_one returned, and before the release, so each entry's counts
            // are released exactly once, here or in the destructor.
            ++next_;
            backend_.release_counts(due);
        }
    }

private:
    void run_one(DueTask& due, std::uint64_t now, ServerHandle& server) {
        ScheduledTask& task = due.task;
        bool present = false;
        {
            common::MutexLock lock(backend_.mutex_);
            // An earlier task of this batch or another thread may have cancelled this one since
            // collection. A cancel arriving after this check still waits, because the counters
            // stay raised until release_counts.
            present = backend_.state_.in_flight.contains(task.id);
        }
        if (!present) {
            task.kind.destroy();  // cancelled after collection: destroy, do not run
            return;
        }
        if (!task.kind.is_timer()) {
            const TaskReport report{task.id, *task.plugin_id, false};
            // Called without the mutex, so the task may schedule or cancel others.
            task.kind.one_shot.call(server, report.sink());
            common::MutexLock lock(backend_.mutex_);
            backend_.state_.in_flight.erase(task.id);
            return;
        }
        TaskKind& timer = task.kind;
        const TaskReport report{task.id, *task.plugin_id, true};
        const bool ok = timer.timer.call(server, report.sink());
        {
            common::MutexLock lock(backend_.mutex_);
            // Erasing and re-queueing share one lock: a cancel either removed the entry first,
            // which stops the timer, or finds the task pending afterwards.
            const bool still_there = backend_.state_.in_flight.erase(task.id) != 0;
            if (still_there && ok) {
                // Counted from this tick, not from the missed due tick: a timer of period 20 due
                // at 100 but run at 130 is next due at 150, with no catch-up runs.
                const std::uint64_t next_due = saturating_add(now, timer.period);
                // Id and counter carry over, so the caller's id still cancels later runs. The
                // counter is copied because release_counts needs it in the batch entry afterwards.
                ScheduledTask requeued{task.plugin_id, task.counter, task.id, next_due,
                                       TaskKind{{}, std::move(timer.timer), timer.period}};
                backend_.state_.pending.emplace(task.id, std::move(requeued));
                backend_.push_due(next_due, task.id);
                return;
            }
        }
        timer.timer.reset();  // cancelled while running, or it threw: not re-queued
    }

    HostTaskSchedulerBackend& backend_;
    std::vector<DueTask> batch_;
    std::size_t next_ = 0;
};

void HostTaskSchedulerBackend::tick(std::uint64_t now, ServerHandle& server) noexcept {
    std::vector<DueTask> batch;
    {
        common::MutexLock lock(mutex_);
        state_.current_tick = now;
        while (!state_.due.empty() && state_.due.front().due <= now) {
            std::pop_heap(state_.due.begin(), state_.due.end(), std::greater<>{});
            const DuePair pair = state_.due.back();
            state_.due.pop_back();
            auto it = state_.pending.find(pair.id);
            // A cancelled task's pair is only discarded here, when it reaches the front.
            if (it == state_.pending.end() || it->second.due != pair.due) continue;  // stale
            ScheduledTask task = std::move(it->second);
            state_.pending.erase(it);

            auto counter_it = state_.plugin_counters.find(*task.plugin_id);
            if (counter_it == state_.plugin_counters.end()) {
                // The key is a view of the string that the stored PluginCounter co-owns, so it
                // stays valid as long as the entry.
                counter_it = state_.plugin_counters
                                 .emplace(*task.plugin_id,
                                          PluginCounter{task.plugin_id, make_in_flight_counter()})
                                 .first;
            }
            SharedInFlightCounter plugin_counter = counter_it->second.counter;
            // Raised under the lock that moves the task to the in-flight map, so whoever finds it
            // there also finds a count to wait for.
            task.counter->fetch_add(1);
            plugin_counter->fetch_add(1);
            total_->fetch_add(1);
            state_.in_flight.emplace(task.id, InFlightEntry{task.plugin_id, task.counter});
            batch.push_back(DueTask{std::move(task), std::move(plugin_counter)});
        }
    }
    if (batch.empty()) return;

    // Marked before any task runs and unmarked entry by entry in release_counts; the total gets
    // one mark per entry, so 3 for a batch of 3.
    for (const DueTask& due : batch) {
        track_held_counter(due.task.counter.get());
        track_held_counter(due.plugin_counter.get());
    }
    track_held_counter(total_.get(), batch.size());

    // Declared outside the try block, so its destructor disposes of leftovers after the handler
    // has run.
    BatchRunner runner(*this, std::move(batch));
    try {
        runner.run(now, server);
    } catch (...) {  // out of memory while re-queueing: the runner disposes of the rest
        logger.error("tick batch stopped early; remaining tasks dropped");
    }
}

bool HostTaskSchedulerBackend::cancel(TaskId task_id) noexcept {
    // Both are declared outside the locked block, so whatever they hold is destroyed with the
    // mutex free.
    std::optional<ScheduledTask> pending;
    std::optional<InFlightEntry> running;
    {
        common::MutexLock lock(mutex_);
        if (auto it = state_.pending.find(task_id); it != state_.pending.end()) {
            pending.emplace(std::move(it->second));
            state_.pending.erase(it);
            maybe_compact_heap();
        } else if (auto entry = state_.in_flight.find(task_id); entry != state_.in_flight.end()) {
            running.emplace(std::move(entry->second));
            state_.in_flight.erase(entry);
        }
    }
    if (running) {
        // A running task needs the mutex to finish, so waiting with it held would deadlock. The
        // moved-out entry keeps the counter alive meanwhile.
        drain_gate_.wait_until_zero(*running->counter);
        return true;
    }
    if (pending) {
        // A timer just re-queued may still be finishing its release.
        drain_gate_.wait_until_zero(*pending->counter);
        pending.reset();
        return true;
    }
    // Unknown, finished and already cancelled ids all end here.
    return false;
}

std::size_t HostTaskSchedulerBackend::cancel_plugin(std::string_view plugin_id) noexcept {
    std::vector<ScheduledTask> removed;
    std::size_t running = 0;
    SharedInFlightCounter counter;
    {
        common::MutexLock lock(mutex_);
        std::vector<TaskId> ids;
        for (const auto& [id, task] : state_.pending) {
            if (*task.plugin_id == plugin_id) ids.push_back(id);
        }
        for (TaskId id : ids) {
            auto it = state_.pending.find(id);
            removed.push_back(std::move(it->second));
            state_.pending.erase(it);
        }
        if (!removed.empty()) maybe_compact_heap();
        // Batch entries not yet started will now be skipped, and a running timer will not be
        // re-queued.
        running = std::erase_if(state_.in_flight, [&](const auto& entry) {
            return *entry.second.plugin_id == plugin_id;
        });
        if (auto it = state_.plugin_counters.find(plugin_id); it != state_.plugin_counters.end()) {
            counter = it->second.counter;
        }
    }
    // Waits even when nothing was in flight, since a finishing task leaves that map before its
    // counts are released. Without a counter entry no task of this plug-in is running.
    if (counter != nullptr) {
        drain_gate_.wait_until_zero(*counter,
                                    DrainWaitNotice{logger.target(), plugin_id, "scheduled task"});
    }
    // 3 pending and 1 in-flight task give 4.
    const std::size_t count = removed.size() + running;
    removed.clear();
    return count;
}

void HostTaskSchedulerBackend::clear() noexcept {
    std::unordered_map<TaskId, ScheduledTask> old;
    {
        common::MutexLock lock(mutex_);
        state_.due.clear();
        // The tasks are only moved out here; they are destroyed after the wait, outside the mutex.
        // The current tick is kept, so later delays still count from it.
        old.swap(state_.pending);
        state_.in_flight.clear();
        drop_idle_counters();
    }
    drain_gate_.wait_until_zero(*total_, DrainWaitNotice{logger.target(), {}, "scheduled task"});
    old.clear();
    common::MutexLock lock(mutex_);
    // Repeated because counters that were busy the first time have dropped to zero during the
    // wait.
    drop_idle_counters();
}

std::size_t HostTaskSchedulerBackend::pending_count() const noexcept {
    common::MutexLock lock(mutex_);
    // A timer moves between the two maps under the mutex, so it is counted once.
    return state_.pending.size() + state_.in_flight.size();
}

std::size_t HostTaskSchedulerBackend::due_queue_len() const {
    common::MutexLock lock(mutex_);
    return state_.due.size();
}

}  // namespace orvane::plugin
