// The worker's list of flush deadlines on its own: it answers them in the
// order they fall due whatever the order they came in, takes deadlines added
// while it answers, lets go of what it answered on a worker that never runs
// out of deadlines, and drops what it still holds when its context goes.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "network/session/flush_deadlines.hpp"

namespace orvane::server::network {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

struct Answer {
    int waiter;
    std::uint64_t round;
    Instant at;
};

struct Log {
    std::vector<Answer> answers;
    std::vector<Answer> drops;
};

struct Waiter {
    int name;
    Log* log;
    std::function<void(std::uint64_t)> on_answer{};

    void answer_flush(std::uint64_t round) {
        log->answers.push_back({name, round, Clock::now()});
        if (on_answer) on_answer(round);
    }
    void drop_flush(std::uint64_t round) { log->drops.push_back({name, round, Clock::now()}); }
    void fetch_hot() const {}
};

using List = FlushDeadlineList<Waiter>;

// A worker's context, whose shutdown the test may bring on while what the
// list answers still lives.
struct WorkerContext : asio::io_context {
    WorkerContext() : asio::io_context(1) {}
    using asio::io_context::shutdown;
};

template <class P>
bool poll_until(asio::io_context& io, P done, std::chrono::seconds deadline = 5s) {
    const auto end = Clock::now() + deadline;
    while (!done()) {
        if (Clock::now() >= end) return false;
        io.poll();
        std::this_thread::yield();
    }
    return true;
}

struct OrderCase {
    const char* name;
    std::vector<int> due_ms;  // each deadline, in the order added, from a common instant
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class FlushDeadlineOrder : public testing::TestWithParam<OrderCase> {};

// Each deadline is answered no sooner than it falls due and soon after, in
// the order they fall due (those of one instant in the order added): one
// added after others yet due before them moves the timer up.
TEST_P(FlushDeadlineOrder, AnswersEachInTheOrderTheyFallDue) {
    const OrderCase c = GetParam();
    WorkerContext io;
    auto& list = asio::use_service<List>(io);
    Log log;
    const Instant base = Clock::now() + 20ms;
    std::vector<Instant> until;
    for (std::size_t i = 0; i < c.due_ms.size(); ++i) {
        until.push_back(base + std::chrono::milliseconds(c.due_ms[i]));
        list.add(std::make_shared<Waiter>(Waiter{static_cast<int>(i), &log}), 10 + i, until[i]);
    }
    ASSERT_TRUE(poll_until(io, [&] { return log.answers.size() == c.due_ms.size(); }));

    std::vector<int> expected(c.due_ms.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return c.due_ms[a] < c.due_ms[b]; });
    std::vector<int> order;
    for (const Answer& a : log.answers) order.push_back(a.waiter);
    EXPECT_EQ(order, expected);
    for (const Answer& a : log.answers) {
        SCOPED_TRACE(a.waiter);
        EXPECT_EQ(a.round, 10U + static_cast<std::uint64_t>(a.waiter));
        EXPECT_GE(a.at, until[a.waiter] - kFlushDeadlineEarly);
        // Answered at its own instant, not at that of one listed before it.
        EXPECT_LT(a.at, until[a.waiter] + 150ms);
    }
    EXPECT_TRUE(log.drops.empty());
}

INSTANTIATE_TEST_SUITE_P(Lists, FlushDeadlineOrder,
                         testing::Values(OrderCase{"in_order", {0, 30, 60}},
                                         OrderCase{"added_last_falls_first", {300, 0}},
                                         OrderCase{"between_two_listed", {0, 300, 30}},
                                         OrderCase{"before_all_listed", {30, 60, 300, 0}},
                                         OrderCase{"one_instant_in_the_order_added", {30, 30, 0}},
                                         OrderCase{"already_due", {300, -20}}),
                         [](const testing::TestParamInfo<OrderCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// An answer resumes its loop, which may set its next deadline before the
// pass is over: one already due is answered in the same pass after those
// listed before it, a later one at its own instant.
TEST(FlushDeadlineList, TakesDeadlinesAddedWhileItAnswers) {
    WorkerContext io;
    auto& list = asio::use_service<List>(io);
    Log log;
    const Instant base = Clock::now() + 5ms;
    auto a = std::make_shared<Waiter>(Waiter{0, &log});
    auto b = std::make_shared<Waiter>(Waiter{1, &log});
    auto late = std::make_shared<Waiter>(Waiter{2, &log});
    a->on_answer = [&](std::uint64_t round) {
        if (round == 1) list.add(late, 1, Clock::now());
        if (round < 3) list.add(a, round + 1, Clock::now() + 10ms);
    };
    list.add(a, 1, base);
    list.add(b, 1, base);
    ASSERT_TRUE(poll_until(io, [&] { return log.answers.size() == 5; }));
    io.poll();

    std::vector<std::pair<int, std::uint64_t>> got;
    for (const Answer& x : log.answers) got.emplace_back(x.waiter, x.round);
    const std::vector<std::pair<int, std::uint64_t>> expected{
        {0, 1}, {1, 1}, {2, 1}, {0, 2}, {0, 3}};
    EXPECT_EQ(got, expected);
    EXPECT_GE(log.answers[3].at, log.answers[0].at + 10ms - kFlushDeadlineEarly);
    EXPECT_EQ(list.held(), 0U);
}

// Two loops' deadlines fall due in turn, 10 ms apart, so the list never runs
// empty at the end of a pass: what it answered is still let go of, and what
// it holds stays a few entries however long the worker runs.
TEST(FlushDeadlineList, LetsGoOfWhatItAnsweredWhenItNeverRunsEmpty) {
    WorkerContext io;
    auto& list = asio::use_service<List>(io);
    Log log;
    std::size_t most = 0;
    std::vector<std::shared_ptr<Waiter>> waiters;
    const Instant base = Clock::now() + 5ms;
    for (int i = 0; i < 2; ++i) {
        auto w = std::make_shared<Waiter>(Waiter{i, &log});
        Waiter* self = w.get();
        w->on_answer = [&list, &most, self, base, &waiters](std::uint64_t round) {
            most = std::max(most, list.held());
            list.add(waiters[static_cast<std::size_t>(self->name)], round + 1,
                     base + self->name * 10ms + static_cast<int>(round + 1) * 20ms);
        };
        waiters.push_back(std::move(w));
    }
    list.add(waiters[0], 0, base);
    list.add(waiters[1], 0, base + 10ms);
    ASSERT_TRUE(poll_until(io, [&] { return log.answers.size() >= 60; }, 20s));
    EXPECT_LE(most, 8U);
    EXPECT_LE(list.held(), 8U);
    io.shutdown();
}

// The context goes with deadlines still listed: each is dropped once with
// the round it was added for, none is answered, and the list lets go of its
// waiters; those it answered before are not dropped.
TEST(FlushDeadlineList, DropsWhatItStillHoldsWhenItsContextGoes) {
    auto io = std::make_unique<WorkerContext>();
    auto& list = asio::use_service<List>(*io);
    Log log;
    auto answered = std::make_shared<Waiter>(Waiter{0, &log});
    auto first = std::make_shared<Waiter>(Waiter{1, &log});
    auto second = std::make_shared<Waiter>(Waiter{2, &log});
    list.add(answered, 4, Clock::now());
    list.add(second, 6, Clock::now() + 20s);
    list.add(first, 5, Clock::now() + 10s);
    ASSERT_TRUE(poll_until(*io, [&] { return log.answers.size() == 1; }));
    const std::weak_ptr<Waiter> first_held = first, second_held = second;
    first.reset();
    second.reset();

    io->shutdown();
    ASSERT_EQ(log.drops.size(), 2U);
    EXPECT_EQ(log.drops[0].waiter, 1);
    EXPECT_EQ(log.drops[0].round, 5U);
    EXPECT_EQ(log.drops[1].waiter, 2);
    EXPECT_EQ(log.drops[1].round, 6U);
    EXPECT_TRUE(first_held.expired());
    EXPECT_TRUE(second_held.expired());
    io.reset();
    EXPECT_EQ(log.answers.size(), 1U);
    EXPECT_EQ(log.drops.size(), 2U);
}

}  // namespace
}  // namespace orvane::server::network
