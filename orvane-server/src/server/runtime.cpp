// The runtime's threads and the blocking pool in use.
#include "orvane/server/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include <asio/steady_timer.hpp>

#include "orvane/server/wake_spacing.hpp"
#include "orvane/server/worker_pace.hpp"

namespace orvane::server {

namespace {
std::atomic<asio::thread_pool*> g_blocking{nullptr};
thread_local bool t_runtime_worker = false;

// A worker's pace timer, run while some connection of the worker watches it
// (an idle worker stays asleep).
class Pace final : public asio::execution_context::service {
public:
    using key_type = Pace;
    static inline asio::execution_context::id id;

    explicit Pace(asio::execution_context& owner)
        : asio::execution_context::service(owner), timer_(static_cast<asio::io_context&>(owner)) {}

    void watch() {
        if (watchers_++ == 0 && !running_) arm(PaceRecord::Clock::now());
    }
    void unwatch() { --watchers_; }
    std::optional<WorkerStall> stall(PaceRecord::Clock::time_point now) const {
        return watchers_ > 0 ? record_.stall(now) : std::nullopt;
    }

private:
    // Its wait is dropped with the context's queue, unrun.
    void shutdown() override { timer_.cancel(); }
    // Due on the grid after `now`, so that it shares the reactor's expiries
    // with the connections' rechecks.
    void arm(PaceRecord::Clock::time_point now) {
        const auto since = now.time_since_epoch() + PaceRecord::kPeriod;
        const PaceRecord::Clock::time_point due(since - since % PaceRecord::kPeriod);
        running_ = true;
        record_.armed(due);
        timer_.expires_at(due);
        timer_.async_wait([this, due](const std::error_code& ec) {
            running_ = false;
            if (ec) return;
            const auto fired = PaceRecord::Clock::now();
            record_.answered(due, fired);
            if (watchers_ > 0) arm(fired);
        });
    }

    asio::steady_timer timer_;
    PaceRecord record_;
    std::size_t watchers_ = 0;
    bool running_ = false;
};
thread_local Pace* t_pace = nullptr;

// A connection worker's hold between two waits.
class Hold final : public asio::execution_context::service {
public:
    using key_type = Hold;
    static inline asio::execution_context::id id;

    explicit Hold(asio::execution_context& owner) : asio::execution_context::service(owner) {}
    WakeGate gate;

private:
    void shutdown() override {}
};

// A connection worker's run: each wake serves all that is ready, and a busy
// worker holds its next wait as `WakeSpacing` says.
void run_spaced(asio::io_context& context, WakeGate& gate) {
    for (;;) {
        const auto waited = WakeSpacing::Clock::now();
        if (context.run_one() == 0) return;
        const auto woke = WakeSpacing::Clock::now();
        while (context.poll() != 0) {
        }
        if (context.stopped()) return;
        if (const auto until = WakeSpacing::hold_until(waited, woke)) gate.hold(*until);
    }
}

// Every worker context of one runtime, known to each of them, with the
// connections each one holds.
struct WorkerSet {
    explicit WorkerSet(std::vector<Executor> executors)
        : all(std::move(executors)), connections(all.size()) {}
    std::vector<Executor> all;
    std::vector<std::atomic<std::size_t>> connections;
    std::atomic<std::size_t> next{0};
    // Serialises the choice with its count, so two accepts never both take the last free place.
    std::mutex placing;
};

class Placement final : public asio::execution_context::service {
public:
    using key_type = Placement;
    static inline asio::execution_context::id id;

    explicit Placement(asio::execution_context& owner) : asio::execution_context::service(owner) {}
    // Set once, before the workers start.
    void assign(std::shared_ptr<WorkerSet> set) { set_ = std::move(set); }

    // With more than one worker the first one keeps the tick to itself.
    ConnectionPlace place() {
        const std::size_t n = set_->all.size();
        if (n == 1) return {set_->all.front(), ConnectionLease(set_, 0)};
        std::size_t i = 0;
        {
            std::lock_guard lock(set_->placing);
            std::vector<std::size_t> counts(n - 1);
            for (std::size_t k = 1; k < n; ++k)
                counts[k - 1] = set_->connections[k].load(std::memory_order_relaxed);
            i = 1 + pick_connection_worker(counts, kPackedConnectionsPerWorker);
            set_->connections[i].fetch_add(1, std::memory_order_relaxed);
        }
        return {set_->all[i], ConnectionLease(set_, i, true)};
    }

    std::size_t connection_workers() const { return set_->all.size() - 1; }

    // Work that belongs to no connection: round robin over the workers that
    // hold connections, so packing leaves the idle ones asleep.
    Executor next() {
        const std::size_t n = set_->all.size();
        if (n == 1) return set_->all.front();
        std::size_t used = 0;
        for (std::size_t k = 1; k < n; ++k)
            if (set_->connections[k].load(std::memory_order_relaxed) != 0) used = k;
        const std::size_t span = used == 0 ? n - 1 : used;
        const std::size_t i = set_->next.fetch_add(1, std::memory_order_relaxed);
        return set_->all[1 + i % span];
    }

private:
    void shutdown() override {}
    std::shared_ptr<WorkerSet> set_;
};
}  // namespace

std::size_t default_worker_threads() {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(cores / 2, 1, 5);
}

Runtime::Runtime(std::size_t worker_threads, std::size_t blocking_threads)
    : blocking_(std::make_unique<asio::thread_pool>(blocking_threads == 0 ? 1 : blocking_threads)) {
    const std::size_t n = worker_threads == 0 ? default_worker_threads() : worker_threads;
    try {
        std::vector<Executor> executors;
        for (std::size_t i = 0; i < n; ++i) {
            // Run by one thread each; other threads still post to it and
            // set timers on it. A connection worker's sockets are touched by
            // that worker's thread alone (the accept loop hands over bare
            // descriptors), so its reactor skips the per-socket locks.
            const int hint = n > 1 && i > 0 ? ASIO_CONCURRENCY_HINT_UNSAFE_IO : 1;
            contexts_.push_back(std::make_unique<asio::io_context>(hint));
            work_.push_back(asio::make_work_guard(*contexts_.back()));
            executors.push_back(contexts_.back()->get_executor());
        }
        auto set = std::make_shared<WorkerSet>(std::move(executors));
        for (auto& ctx : contexts_) asio::make_service<Placement>(*ctx).assign(set);
        for (std::size_t i = 0; i < n; ++i) {
            // The tick's worker keeps its timer to the millisecond.
            Hold* hold = n > 1 && i > 0 ? &asio::make_service<Hold>(*contexts_[i]) : nullptr;
            workers_.emplace_back(
                [c = contexts_[i].get(), pace = &asio::make_service<Pace>(*contexts_[i]), hold] {
                    t_runtime_worker = true;
                    t_pace = pace;
                    if (hold != nullptr)
                        run_spaced(*c, hold->gate);
                    else
                        c->run();
                });
        }
    } catch (const std::exception& e) {
        // The threads already running must be joined before the vector goes,
        // or their destructors end the process.
        const std::size_t started = workers_.size();
        shutdown();
        const auto* sys = dynamic_cast<const std::system_error*>(&e);
        throw std::system_error(
            sys != nullptr ? sys->code() : std::make_error_code(std::errc::not_enough_memory),
            "started " + std::to_string(started) + " of " + std::to_string(n) + " worker threads");
    }
    set_blocking_pool(blocking_.get());
}

std::size_t pick_connection_worker(std::span<const std::size_t> counts, std::size_t threshold) {
    if (counts.empty()) return 0;
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] < threshold) return i;
    return static_cast<std::size_t>(std::min_element(counts.begin(), counts.end()) -
                                    counts.begin());
}

ConnectionLease::ConnectionLease(std::shared_ptr<void> set, std::size_t worker, bool counted)
    : set_(counted ? std::move(set) : nullptr), worker_(worker) {}

ConnectionLease& ConnectionLease::operator=(ConnectionLease&& other) noexcept {
    if (this != &other) {
        release();
        set_ = std::move(other.set_);
        worker_ = other.worker_;
    }
    return *this;
}

void ConnectionLease::release() {
    if (!set_) return;
    static_cast<WorkerSet*>(set_.get())
        ->connections[worker_]
        .fetch_sub(1, std::memory_order_relaxed);
    set_.reset();
}

std::size_t ConnectionLease::worker_connections() const {
    return set_ ? static_cast<WorkerSet*>(set_.get())
                      ->connections[worker_]
                      .load(std::memory_order_relaxed)
                : 0;
}

ConnectionPlace place_connection(const Executor& executor) {
    auto& ctx = asio::query(executor, asio::execution::context);
    // Outside a runtime the context may have many threads: a strand keeps the connection serial.
    if (!asio::has_service<Placement>(ctx)) return {asio::make_strand(executor), {}};
    return asio::use_service<Placement>(ctx).place();
}

Executor task_strand(const Executor& executor) {
    using Own = asio::io_context::executor_type;
    if (const auto* own = executor_target<Own>(executor)) return asio::make_strand(*own);
    if (const auto* strand = executor_target<asio::strand<Own>>(executor)) return *strand;
    return asio::make_strand(executor);
}

Executor connection_executor(const Executor& executor) {
    auto& ctx = asio::query(executor, asio::execution::context);
    if (!asio::has_service<Placement>(ctx)) return asio::make_strand(executor);
    return asio::use_service<Placement>(ctx).next();
}

std::size_t connection_worker_count(const Executor& executor) {
    auto& ctx = asio::query(executor, asio::execution::context);
    if (!asio::has_service<Placement>(ctx)) return 0;
    return asio::use_service<Placement>(ctx).connection_workers();
}

Runtime::~Runtime() {
    shutdown();
}

void Runtime::shutdown() {
    if (stopped_) return;
    stopped_ = true;
    for (auto& w : work_) w.reset();
    for (auto& ctx : contexts_) {
        ctx->stop();
        if (asio::has_service<Hold>(*ctx)) asio::use_service<Hold>(*ctx).gate.hurry();
    }
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    blocking_->join();
    asio::thread_pool* mine = blocking_.get();
    g_blocking.compare_exchange_strong(mine, nullptr);
}

void PaceRecord::answered(Clock::time_point due, Clock::time_point fired) {
    if (due_ == due) due_.reset();
    if (fired - due < kStallAt) return;
    if (last_ && due <= last_->to + kJoin)
        last_->to = std::max(last_->to, fired);
    else
        last_ = WorkerStall{due, fired};
}

std::optional<WorkerStall> PaceRecord::stall(Clock::time_point now) const {
    const bool overdue = due_ && now > *due_;
    // The timer armed as a stall ended and not answered by its due: the
    // worker is still serving what piled up in the stall, so it goes on.
    if (overdue && last_ && *due_ <= last_->to + kJoin) return WorkerStall{last_->from, now};
    if (overdue && now - *due_ >= kStallAt) return WorkerStall{*due_, now};
    return last_;
}

std::optional<WorkerStall> worker_stall(std::chrono::steady_clock::time_point now) {
    return t_pace ? t_pace->stall(now) : std::nullopt;
}

PaceWatch::PaceWatch() {
    if (t_pace == nullptr) return;
    t_pace->watch();
    pace_ = t_pace;
}

PaceWatch::~PaceWatch() {
    if (pace_ != nullptr) static_cast<Pace*>(pace_)->unwatch();
}

void hurry_worker(const Executor& executor) {
    auto& ctx = asio::query(executor, asio::execution::context);
    if (asio::has_service<Hold>(ctx)) asio::use_service<Hold>(ctx).gate.hurry();
}

bool on_runtime_thread() {
    return t_runtime_worker;
}

void set_blocking_pool(asio::thread_pool* pool) {
    g_blocking.store(pool);
}

asio::thread_pool& blocking_pool() {
    if (asio::thread_pool* p = g_blocking.load()) return *p;
    // Without a runtime (tests): one process-wide pool.
    static asio::thread_pool fallback(4);
    return fallback;
}

std::string exception_text(const std::exception_ptr& e) {
    if (!e) return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown panic";
    }
}

}  // namespace orvane::server
