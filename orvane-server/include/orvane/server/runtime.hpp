// The server's asynchronous runtime: worker threads each running an I/O
// context of its own (the first one carries the server-wide tasks;
// connections are spread over all of them, so a connection's reads, writes
// and wake-ups stay on one thread), a separate pool for blocking work
// (saves, session checks, key operations), and join handles for spawned
// tasks that report how the task ended.
#pragma once

#include <cstddef>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "orvane/common/guarded.hpp"
#include "orvane/server/async/watch.hpp"
#include "orvane/server/lock_ranks.hpp"

namespace orvane::server {

using Executor = asio::any_io_executor;

// The worker count the runtime picks for `worker_threads` 0: a few threads
// carry thousands of connections, and fewer threads mean fewer hand-offs.
std::size_t default_worker_threads();

class Runtime {
public:
    // `worker_threads` 0: `default_worker_threads()`.
    explicit Runtime(std::size_t worker_threads = 0, std::size_t blocking_threads = 8);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The first worker's context: server-wide tasks (accept loop, tick loop).
    asio::io_context& context() { return *contexts_.front(); }
    Executor executor() { return contexts_.front()->get_executor(); }
    asio::thread_pool& blocking_pool() { return *blocking_; }
    std::size_t worker_count() const { return workers_.size(); }

    // Runs `task` on a strand of the runtime and blocks the calling thread
    // until it completes; its exception is rethrown here.
    template <class T>
    T block_on(asio::awaitable<T> task) {
        auto fut = asio::co_spawn(asio::make_strand(context()), std::move(task), asio::use_future);
        return fut.get();
    }

    // Stops the workers (remaining tasks are dropped) and waits for work
    // already running on the blocking pool.
    void shutdown();

private:
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;
    std::vector<std::unique_ptr<asio::io_context>> contexts_;
    std::vector<WorkGuard> work_;
    std::vector<std::thread> workers_;
    std::unique_ptr<asio::thread_pool> blocking_;
    bool stopped_ = false;
};

// `executor`'s target when it is a `T`, else null: Asio's own `target` casts
// whatever the target is.
template <class T>
const T* executor_target(const Executor& executor) {
    return executor.target_type() == typeid(T) ? executor.target<T>() : nullptr;
}

// A worker fills up to this many connections before the next one takes any:
// at light load fewer threads wake for the same packets. Once all are that
// full, each new connection goes to the least loaded.
inline constexpr std::size_t kPackedConnectionsPerWorker = 128;

// Which of the connection workers (their counts in order) takes the next
// connection: the first below `threshold`, else the least loaded (the first
// of equals).
std::size_t pick_connection_worker(std::span<const std::size_t> counts, std::size_t threshold);

// A connection counted on its worker until the lease is dropped.
class ConnectionLease {
public:
    ConnectionLease() = default;
    ConnectionLease(std::shared_ptr<void> set, std::size_t worker, bool counted = false);
    ConnectionLease(ConnectionLease&& other) noexcept = default;
    ConnectionLease& operator=(ConnectionLease&& other) noexcept;
    ConnectionLease(const ConnectionLease&) = delete;
    ConnectionLease& operator=(const ConnectionLease&) = delete;
    ~ConnectionLease() { release(); }
    void release();
    // Which worker of the runtime holds it (0 for the first).
    std::size_t worker() const { return worker_; }
    // How many connections that worker holds now, this one included.
    std::size_t worker_connections() const;

private:
    std::shared_ptr<void> set_;
    std::size_t worker_ = 0;
};

struct ConnectionPlace {
    Executor executor;
    ConnectionLease lease;
};

// Where a new connection runs: a worker context of the runtime that owns
// `executor`'s context by `pick_connection_worker`, the first (the tick's)
// left out when there are others; a new strand of `executor` outside a
// runtime. The connection holds the lease for as long as it runs.
ConnectionPlace place_connection(const Executor& executor);

// Where work of no connection runs: round robin over the connection workers
// up to the last one holding connections (all of them when none does).
Executor connection_executor(const Executor& executor);

// How many workers of the runtime that owns `executor`'s context take
// connections (the tick's own left out): 0 outside a runtime or with one worker.
std::size_t connection_worker_count(const Executor& executor);

// Ends the hold of the connection worker running `executor` between two of
// its waits (see `WakeSpacing`), so that work just posted there runs at
// once: the tick's helpers are wanted now, not a gap later. Nothing for
// other executors.
void hurry_worker(const Executor& executor);

// Whether the calling thread is one of a runtime's worker threads.
bool on_runtime_thread();

// The pool for blocking work of the runtime in use; set by the program's
// runtime (tests get their own).
void set_blocking_pool(asio::thread_pool* pool);
asio::thread_pool& blocking_pool();

// A spawned task's end: null when it returned, else what it threw.
class TaskHandle {
public:
    TaskHandle() = default;
    bool valid() const { return state_ != nullptr; }
    bool finished() const { return state_ && state_->done_tx.get(); }
    // Waits for the end; returns the exception the task ended with, if any.
    asio::awaitable<std::exception_ptr> join() const;

private:
    template <class Ex>
    friend TaskHandle spawn_task(const Ex& executor, asio::awaitable<void> task);
    struct State {
        // Set before done_tx turns true.
        common::Guarded<std::exception_ptr> error{ranks::task_result};
        async::WatchSender<bool> done_tx{false};
    };
    std::shared_ptr<State> state_;
};

// The strand a spawned task runs on: a new one of `executor`, built over a
// context's own executor rather than its type-erased copy, and a strand of a
// context's executor itself, since a strand of it would exclude nothing more.
// Every wait of the task copies its executor, and only these fit in a
// type-erased executor without taking memory.
Executor task_strand(const Executor& executor);

// Spawns `task` on a new strand of `executor` (see `task_strand`).
template <class Ex>
TaskHandle spawn_task(const Ex& executor, asio::awaitable<void> task) {
    TaskHandle h;
    h.state_ = std::make_shared<TaskHandle::State>();
    asio::co_spawn(task_strand(Executor(executor)), std::move(task),
                   [st = h.state_](std::exception_ptr e) {
                       *st->error.lock() = e;
                       st->done_tx.send(true);
                   });
    return h;
}

inline asio::awaitable<std::exception_ptr> TaskHandle::join() const {
    if (!state_) co_return nullptr;
    auto st = state_;
    auto rx = st->done_tx.subscribe();
    co_await rx.wait_for([](bool done) { return done; });
    co_return *st->error.lock();
}

// The text of an exception that ended a task.
std::string exception_text(const std::exception_ptr& e);

}  // namespace orvane::server
