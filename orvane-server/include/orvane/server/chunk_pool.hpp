// The chunk load pool: 1 to 64 dedicated threads ("orvane-chunk-<n>") that
// run slow chunk work (loading, generating, encoding, idle sweeps) off the
// runtime's workers. A plain first-in, first-out queue of one-shot jobs behind
// a mutex and a condition variable; a closed pool refuses every job.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <asio/awaitable.hpp>

#include "orvane/server/async/oneshot.hpp"
#include "orvane/server/lock_ranks.hpp"

namespace orvane::server {

// A job owns everything it needs; dropping it unrun releases that (and runs
// the clean-up its owned guards do).
using ChunkJob = std::move_only_function<void()>;

struct ChunkLoadPoolInner {
    common::RankedMutex mutex{ranks::chunk_pool_queue};
    std::deque<ChunkJob> queue ORVANE_GUARDED_BY(mutex);  // oldest at the front
    std::condition_variable_any available;                // signalled on a new job or on close
    std::atomic<std::size_t> pending_jobs{0};             // jobs in the queue; 0 after shutdown
    std::atomic<bool> closed{false};                      // set under mutex; never cleared
};

class ChunkLoadPool {
public:
    static constexpr std::size_t kMaxThreads = 64;

    // Starts min(max(requested, 1), 64) workers; one that cannot start is
    // logged and skipped, and a pool without workers is closed.
    explicit ChunkLoadPool(std::size_t requested_threads);
    ChunkLoadPool(const ChunkLoadPool&) = delete;
    ChunkLoadPool& operator=(const ChunkLoadPool&) = delete;
    ~ChunkLoadPool();

    // False when the pool is closed: the job was dropped without running.
    bool spawn(ChunkJob job);

    // Runs `job` on the pool and awaits its value without blocking the
    // caller's thread; none when the pool refused the job, or the job was
    // dropped or threw before producing its value.
    // With g++ 12, pass a named job (`co_await pool.spawn_result(std::move(job))`):
    // a lambda with captures written inside the co_await expression may have
    // its captures destroyed twice.
    template <class F, class R = std::invoke_result_t<F&>>
    asio::awaitable<std::optional<R>> spawn_result(F job) {
        auto channel = async::make_oneshot<R>();
        spawn([job = std::move(job), tx = std::move(channel.first)]() mutable { tx.send(job()); });
        co_return co_await channel.second.receive();
    }

    std::size_t pending_jobs() const { return inner_->pending_jobs.load(); }
    bool is_closed() const { return inner_->closed.load(); }
    std::size_t thread_count() const { return thread_count_; }

    // Closes, drops the queued jobs unrun and joins the workers (jobs already
    // running finish first). Safe to call more than once, and from a worker.
    void shutdown();

    // "ChunkLoadPool { thread_count: 2, pending_jobs: 0, closed: false }"
    std::string debug_string() const;

    static void worker_loop(std::shared_ptr<ChunkLoadPoolInner> inner, std::size_t index);

private:
    std::shared_ptr<ChunkLoadPoolInner> inner_;
    common::RankedMutex handles_mutex_{ranks::chunk_pool_threads};
    std::vector<std::thread> handles_ ORVANE_GUARDED_BY(handles_mutex_);  // emptied by shutdown
    std::size_t thread_count_ = 0;
};

}  // namespace orvane::server
