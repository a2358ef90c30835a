// Worker threads, queue and shutdown of the chunk load pool.
#include "orvane/server/chunk_pool.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "orvane/common/log.hpp"

namespace orvane::server {

namespace log = common::log;

namespace {

// Runs chunk jobs on a fixed set of worker threads that share one queue. Spawning appends a job
// under the queue's mutex and wakes one worker, which takes the oldest job and runs it with the
// lock released. Shutting down closes the queue, discards the jobs not yet started, wakes the
// workers and joins them. The queue state is held by shared pointer, so it lives until the last
// worker has left its loop.
constexpr log::Logger logger{"orvane_server::chunk_pool"};

// Rethrowing is the only way to reach the exception's type; the pointer must not be null.
std::string panic_text(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "non-string panic payload";
    }
}

std::string current_thread_name() {
    char buf[32] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0 || buf[0] == '\0')
        return "orvane-chunk";
    return buf;
}

}  // namespace

ChunkLoadPool::ChunkLoadPool(std::size_t requested)
    : inner_(std::make_shared<ChunkLoadPoolInner>()) {
    // A request for 0 threads still gets one worker.
    const std::size_t count = requested == 0 ? 1 : std::min(requested, kMaxThreads);
    common::MutexLock lock(handles_mutex_);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            // The worker captures the shared state and not the pool, so a detached worker can
            // outlive the pool object.
            std::thread t([inner = inner_, i] {
                const std::string name = fmt::format("orvane-chunk-{}", i);
                // Linux accepts 15 characters at most: the 13 of the prefix leave room for a
                // two-digit index.
                pthread_setname_np(pthread_self(), name.c_str());
                worker_loop(inner, i);
            });
            handles_.push_back(std::move(t));
        } catch (const std::system_error& e) {
            logger.error("failed to spawn chunk load pool worker thread",
                         {{"worker", i}, {"error", e.what()}});
        }
    }
    thread_count_ = handles_.size();
    // With no worker at all, a queued job would never run, so spawn has to refuse it.
    if (thread_count_ == 0) inner_->closed.store(true);
}

ChunkLoadPool::~ChunkLoadPool() {
    shutdown();
}

bool ChunkLoadPool::spawn(ChunkJob job) {
    if (inner_->closed.load()) return false;
    // A refused job is dropped after the lock: its clean-up may take other locks.
    ChunkJob refused;
    {
        common::MutexLock lock(inner_->mutex);
        // Checked again under the lock: shutdown empties the queue under it.
        if (inner_->closed.load()) {
            refused = std::move(job);
            return false;
        }
        inner_->queue.push_back(std::move(job));
        // Counted under the queue's lock, so the counter and the queue change together.
        inner_->pending_jobs.fetch_add(1);
    }
    inner_->available.notify_one();
    return true;
}

void ChunkLoadPool::worker_loop(std::shared_ptr<ChunkLoadPoolInner> inner, std::size_t index) {
    for (;;) {
        ChunkJob job;
        {
            common::MutexLock lock(inner->mutex);
            inner->available.wait(lock, [&]() ORVANE_REQUIRES(inner->mutex) {
                return !inner->queue.empty() || inner->closed.load();
            });
            if (inner->queue.empty()) return;  // closed and drained
            job = std::move(inner->queue.front());
            inner->queue.pop_front();
            inner->pending_jobs.fetch_sub(1);
        }
        // An exception that left the thread's function would terminate the whole process.
        try {
            job();
        } catch (...) {
            logger.error("chunk load pool worker caught panic in job",
                         {{"worker", index}, {"panic", panic_text(std::current_exception())}});
        }
    }
}

// A second call finds both lists empty and does nothing more. Jobs already running are finished,
// not interrupted.
void ChunkLoadPool::shutdown() {
    std::deque<ChunkJob> dropped;
    {
        common::MutexLock lock(inner_->mutex);
        // Set under the mutex, so no worker can check the flag, miss the change and then sleep
        // through the wake-up.
        inner_->closed.store(true);
        dropped.swap(inner_->queue);
        inner_->pending_jobs.store(0);
    }
    inner_->available.notify_all();
    dropped.clear();  // outside the lock: their clean-up may touch the pool

    std::vector<std::thread> handles;
    {
        common::MutexLock lock(handles_mutex_);
        handles.swap(handles_);
    }
    for (auto& t : handles) {
        // A job may itself end up shutting the pool down. A thread cannot join itself, and
        // destroying a joinable handle terminates the process, hence the detach.
        if (t.get_id() == std::this_thread::get_id()) {
            logger.warn("skipping self-join during ChunkLoadPool::shutdown",
                        {{"worker", current_thread_name()}});
            t.detach();
            continue;
        }
        t.join();
    }
}

std::string ChunkLoadPool::debug_string() const {
    return fmt::format("ChunkLoadPool {{ thread_count: {}, pending_jobs: {}, closed: {} }}",
                       thread_count_, pending_jobs(), is_closed());
}

}  // namespace orvane::server
