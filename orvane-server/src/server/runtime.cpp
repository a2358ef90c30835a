// The runtime's threads and the blocking pool in use.
#include "orvane/server/runtime.hpp"

#include <atomic>
#include <stdexcept>
#include <string>

namespace orvane::server {

namespace {
std::atomic<asio::thread_pool*> g_blocking{nullptr};
}

Runtime::Runtime(std::size_t worker_threads, std::size_t blocking_threads)
    : context_(static_cast<int>(worker_threads == 0
                                    ? std::max(1u, std::thread::hardware_concurrency())
                                    : worker_threads)),
      work_(asio::make_work_guard(context_)),
      blocking_(std::make_unique<asio::thread_pool>(blocking_threads == 0 ? 1 : blocking_threads)) {
    const std::size_t n =
        worker_threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : worker_threads;
    for (std::size_t i = 0; i < n; ++i) workers_.emplace_back([this] { context_.run(); });
    set_blocking_pool(blocking_.get());
}

Runtime::~Runtime() {
    shutdown();
}

void Runtime::shutdown() {
    if (stopped_) return;
    stopped_ = true;
    work_.reset();
    context_.stop();
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    blocking_->join();
    asio::thread_pool* mine = blocking_.get();
    g_blocking.compare_exchange_strong(mine, nullptr);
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
