// The background writer's thread: waits for a request, keeps its spacing,
// writes, and on stop writes once more before it ends.
#include "orvane/common/background_writer.hpp"

#include <pthread.h>

#include <exception>
#include <utility>

namespace orvane::common {

// Only stores the callbacks and settings; no thread exists until start(). handle_mutex_ guards
// thread_, and signal_mutex_ guards the two request flags.
BackgroundWriter::BackgroundWriter(WriterRanks ranks, WriterPacing pacing, Write write,
                                   Failed failed)
    : pacing_(pacing),
      write_(std::move(write)),
      failed_(std::move(failed)),
      handle_mutex_(ranks.handle),
      signal_mutex_(ranks.signal) {}

BackgroundWriter::~BackgroundWriter() {
    stop();
}

Result<void> BackgroundWriter::start(const std::string& name, std::shared_ptr<const void> owner) {
    MutexLock lock(handle_mutex_);
    // A second start() while a thread is held succeeds without doing anything.
    if (thread_) return {};
    {
        MutexLock signal(signal_mutex_);
        // Flags left over from an earlier stop() would make the new thread write once and end.
        write_requested_ = false;
        stop_requested_ = false;
    }
    try {
        // The thread keeps `owner` alive while it runs. The name is cut to 15 characters because
        // Linux refuses longer thread names. If creation throws, thread_ stays empty and start()
        // can be called again.
        thread_.emplace([this, name, owner = std::move(owner)]() mutable {
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            run();
            // May end this writer's owner, and the writer with it: nothing after.
            owner.reset();
        });
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    running_.store(true);
    return {};
}

bool BackgroundWriter::running() const {
    return running_.load();
}

bool BackgroundWriter::request() {
    if (!running_.load()) return false;
    {
        MutexLock lock(signal_mutex_);
        write_requested_ = true;
    }
    signal_.notify_one();
    return true;
}

void BackgroundWriter::stop() {
    {
        MutexLock lock(signal_mutex_);
        write_requested_ = true;
        stop_requested_ = true;
    }
    signal_.notify_all();
    // The handle is taken out under the lock, so only one caller gets to join it, and the join
    // itself runs without holding handle_mutex_.
    std::optional<std::thread> thread;
    {
        MutexLock lock(handle_mutex_);
        thread.swap(thread_);
    }
    if (thread && thread->joinable()) {
        // The writer's own thread gets here when dropping `owner` destroys the writer. A thread
        // cannot join itself, so it is detached.
        if (thread->get_id() == std::this_thread::get_id())
            thread->detach();
        else
            thread->join();
    }
    running_.store(false);
}

void BackgroundWriter::run() {
    using Clock = std::chrono::steady_clock;
    bool written = false, retrying = false;
    Clock::time_point last_write{}, retry_at{};
    for (;;) {
        MutexLock lock(signal_mutex_);
        const auto woken = [&]() ORVANE_REQUIRES(signal_mutex_) {
            return write_requested_ || stop_requested_;
        };
        if (retrying) {
            // A failed write is tried again while its changes are unwritten.
            if (!signal_.wait_until(lock, retry_at, woken)) write_requested_ = true;
        } else {
            signal_.wait(lock, woken);
        }
        // Requests made during this pause merge into one write. With a spacing of 10 s and a write
        // at 100 s, a request at 103 s is written at 110 s and one at 115 s at once. A stop ends
        // the pause early.
        if (!stop_requested_) {
            const Clock::time_point due =
                written ? last_write + pacing_.spacing : Clock::now() + pacing_.first_delay;
            signal_.wait_until(lock, due,
                               [&]() ORVANE_REQUIRES(signal_mutex_) { return stop_requested_; });
        }
        const bool stop = stop_requested_;
        // Cleared before write_() runs, so a request arriving during the write causes another
        // round.
        write_requested_ = false;
        lock.unlock();

        const Result<bool> wrote = write_();
        if (!wrote) {
            if (failed_) failed_(wrote.error());
            retrying = pacing_.retry_failed;
            retry_at = Clock::now() + pacing_.spacing;
        } else {
            // A successful call that returns false wrote nothing, so it does not restart the
            // spacing.
            if (*wrote) {
                written = true;
                last_write = Clock::now();
            }
            retrying = false;
        }
        if (stop) return;
    }
}

}  // namespace orvane::common
