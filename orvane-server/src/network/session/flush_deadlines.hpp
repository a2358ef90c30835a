#pragma once
// The flush deadlines of the loops of one worker, answered by one timer of
// the worker in a pass over all that are due, instead of a timer wait of
// each loop: a wait costs a schedule and a cancel on the reactor's timer
// heap, and its answer a hop through the reactor, on every tick.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include <asio/basic_waitable_timer.hpp>
#include <asio/io_context.hpp>

namespace orvane::server::network {

// A flush deadline falls due this much before its instant: a worker answers
// the deadlines of one tick's wakes in one pass, and one set a little later
// than the first still goes out within the 4 ms.
inline constexpr std::chrono::milliseconds kFlushDeadlineEarly{1};

// Every deadline is set 4 ms after the wake that set it, so they are added
// nearly in the order they fall due: a list kept in that order, not a heap.
// The context is run by one thread, which alone adds and answers.
//
// `Waiter` has `answer_flush(round)`, the deadline's answer,
// `drop_flush(round)`, a deadline dropped unanswered because its context is
// going away, and `fetch_hot()`, the lines its answer reads.
template <class Waiter>
class FlushDeadlineList final : public asio::execution_context::service {
public:
    using Clock = std::chrono::steady_clock;
    using Instant = Clock::time_point;
    using key_type = FlushDeadlineList;
    static inline asio::execution_context::id id;

    explicit FlushDeadlineList(asio::execution_context& owner)
        : asio::execution_context::service(owner),
          timer_(static_cast<asio::io_context&>(owner).get_executor()) {}

    // Answers `waiter`'s flush wait of `round` by `until`.
    void add(std::shared_ptr<Waiter> waiter, std::uint64_t round, Instant until) {
        std::size_t at = due_.size();
        while (at > head_ && due_[at - 1].until > until) --at;
        due_.insert(due_.begin() + static_cast<std::ptrdiff_t>(at),
                    Entry{std::move(waiter), round, until});
        if (!armed_ || until < armed_until_) arm(until);
    }

    // The entries the list holds room for, answered ones not yet reclaimed
    // among them.
    std::size_t held() const { return due_.size(); }

private:
    struct Entry {
        std::shared_ptr<Waiter> waiter;
        std::uint64_t round = 0;
        Instant until{};
    };

    void arm(Instant until) {
        armed_ = true;
        armed_until_ = until;
        timer_.expires_at(until);  // an earlier wait answers as replaced
        timer_.async_wait([this, gen = ++generation_](const std::error_code& ec) {
            if (ec || gen != generation_) return;
            armed_ = false;
            answer_due();
        });
    }

    void answer_due() {
        const Instant by = Clock::now() + kFlushDeadlineEarly;
        // An answer may resume its loop, which may add a deadline: each
        // entry is taken out before it is answered.
        while (head_ < due_.size() && due_[head_].until <= by) {
            // Each loop's state is cold after the ones before it wrote: the
            // waiter two ahead and the lines of the next one are fetched
            // while this one's write goes out.
            if (head_ + 2 < due_.size()) __builtin_prefetch(due_[head_ + 2].waiter.get());
            if (head_ + 1 < due_.size()) due_[head_ + 1].waiter->fetch_hot();
            Entry e = std::move(due_[head_]);
            ++head_;
            e.waiter->answer_flush(e.round);
        }
        if (head_ == due_.size()) {
            due_.clear();  // keeps its capacity
            head_ = 0;
        } else {
            // A worker whose list never runs empty at the end of a pass
            // (deadlines set all through the tick) would otherwise keep every
            // answered entry: the answered front goes once it is half.
            if (head_ * 2 >= due_.size()) {
                due_.erase(due_.begin(), due_.begin() + static_cast<std::ptrdiff_t>(head_));
                head_ = 0;
            }
            if (!armed_ || due_[head_].until < armed_until_) arm(due_[head_].until);
        }
    }

    // The context's queue drops the timer's wait unrun; the loops still
    // sleeping on a deadline here are let go of.
    void shutdown() override {
        ++generation_;
        timer_.cancel();
        std::vector<Entry> left = std::move(due_);
        const std::size_t from = head_;
        due_.clear();
        head_ = 0;
        armed_ = false;
        for (std::size_t i = from; i < left.size(); ++i) left[i].waiter->drop_flush(left[i].round);
    }

    std::vector<Entry> due_;  // from `head_` on, in the order they fall due
    std::size_t head_ = 0;
    asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, asio::io_context::executor_type>
        timer_;
    bool armed_ = false;
    Instant armed_until_{};
    std::uint64_t generation_ = 0;
};

}  // namespace orvane::server::network
