// A thread that writes a component's file in the background when asked, at
// most once per spacing, and once more on stop: a store marks itself dirty,
// asks, and never waits for the disk on its callers' threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "orvane/common/error.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/common/thread_annotations.hpp"

namespace orvane::common {

struct WriterPacing {
    // From the first request to the first write.
    std::chrono::milliseconds first_delay{0};
    // From one write to the next; a stop cuts either wait short.
    std::chrono::milliseconds spacing{0};
    // A failed write is tried again a spacing later, without a new request.
    bool retry_failed = false;
};

// The writer's locks in its owner's order: its thread handle, then its signal.
struct WriterRanks {
    LockRank handle;
    LockRank signal;
};

// Declared after the members its write reads, so that it stops before they go.
class BackgroundWriter {
public:
    // True when it wrote, false when there was nothing to write.
    using Write = std::function<Result<bool>()>;
    // Told of each background write that failed.
    using Failed = std::function<void(const Error&)>;

    BackgroundWriter(WriterRanks ranks, WriterPacing pacing, Write write, Failed failed = {});
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    // Stops; on its own thread (its owner's last reference went with it) it lets the thread go.
    ~BackgroundWriter();

    // Starts the thread, named `name` (15 bytes kept), holding `owner` until it
    // ends. Already running: nothing. An error when the system refuses a thread.
    Result<void> start(const std::string& name, std::shared_ptr<const void> owner = {});
    bool running() const;
    // Asks for a write; false when no thread runs, and the caller writes itself.
    bool request();
    // Every request before it is written by the thread's last pass; waits for
    // the thread unless called on it. Requests after it return false.
    void stop();

private:
    void run();

    WriterPacing pacing_;
    Write write_;
    Failed failed_;
    RankedMutex handle_mutex_;
    std::optional<std::thread> thread_ ORVANE_GUARDED_BY(handle_mutex_);
    std::atomic<bool> running_{false};
    RankedMutex signal_mutex_;
    std::condition_variable_any signal_;
    bool write_requested_ ORVANE_GUARDED_BY(signal_mutex_) = false;
    bool stop_requested_ ORVANE_GUARDED_BY(signal_mutex_) = false;
};

}  // namespace orvane::common
