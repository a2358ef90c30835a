// The pure parts of the connection and server core: version policy, Base64,
// time-outs, tick period, tick schedule, TPS meter, auto-save interval and
// the admission counts, connection placement, a worker's pace and the
// spacing of its waits.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "orvane/server/admission.hpp"
#include "orvane/server/listener.hpp"
#include "orvane/server/network/connection.hpp"
#include "orvane/server/network/version_policy.hpp"
#include "orvane/server/network/write.hpp"
#include "orvane/server/runtime.hpp"
#include "orvane/server/tick.hpp"
#include "orvane/server/tick_deferral.hpp"
#include "orvane/server/tick_fan_out.hpp"
#include "orvane/server/wake_spacing.hpp"
#include "orvane/server/worker_pace.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using std::chrono::milliseconds;

TEST(VersionPolicy, StatusShowsTheAdmittedVersionElseTheHighestPlayable) {
    types::config::MultiVersionConfig mv;  // 47..779, future allowed
    struct Case {
        std::int32_t playable;
        std::int32_t protocol;
        std::string name;
        std::int32_t shown;
    };
    const Case cases[] = {{47, 47, "1.8.9", 47},      {47, 769, "1.8.9", 47},
                          {47, 800, "1.8.9", 47},     {775, 763, "1.20.1", 763},
                          {775, 769, "1.21.4", 769},  {775, 752, "26.1.2", 775},  // unlisted
                          {775, 12, "26.1.2", 775},   {775, 776, "26.1.2", 775},
                          {775, 800, "26.1.2", 775},  // future protocols need a bound of 779
                          {779, 800, "26.4.1+", 800}, {775, 0x40000000 | 47, "26.1.2", 775},
                          {340, 404, "1.12.2", 340}};
    for (const auto& c : cases) {
        const auto v = network::status_version_for(mv, c.playable, c.protocol);
        EXPECT_EQ(v.name, c.name) << c.playable << " " << c.protocol;
        EXPECT_EQ(v.protocol, c.shown) << c.playable << " " << c.protocol;
    }
    mv.max_protocol = 340;
    EXPECT_EQ(network::status_version_for(mv, 775, 404).protocol, 340);
    mv.enabled = false;
    const auto off = network::status_version_for(mv, 775, 769);
    EXPECT_EQ(off.name, "1.8.9");
    EXPECT_EQ(off.protocol, 47);
}

TEST(VersionPolicy, TheBoundLowersTheMaximum) {
    types::config::MultiVersionConfig mv;
    EXPECT_TRUE(network::admit_protocol(mv, 47, 47));
    EXPECT_FALSE(network::admit_protocol(mv, 47, 107));
    EXPECT_TRUE(network::admit_protocol(mv, 340, 340));
    EXPECT_FALSE(network::admit_protocol(mv, 340, 393));
    EXPECT_TRUE(network::admit_protocol(mv, 578, 404));
    EXPECT_TRUE(network::admit_protocol(mv, 578, 401));  // 1.13.1 reads its own numbering
    mv.allow_future_protocols = false;
    EXPECT_FALSE(network::admit_protocol(mv, 779, 800));
    EXPECT_TRUE(network::admit_protocol(mv, 779, 779));
    mv.allow_future_protocols = true;
    EXPECT_EQ(network::admit_protocol(mv, 779, 800)->name(), "26.4.1+");
    mv.max_protocol = 770;
    EXPECT_FALSE(network::admit_protocol(mv, 779, 775));  // above a maximum below 779
    mv.min_protocol = 107;
    EXPECT_FALSE(network::admit_protocol(mv, 779, 47));
    EXPECT_EQ(network::lowest_playable(mv, 779)->protocol(), 107);
    EXPECT_EQ(network::highest_playable(mv, 779)->protocol(), 770);
    EXPECT_FALSE(network::highest_playable(mv, 47));  // nothing from 107 to 47
}

TEST(VersionPolicy, MaximumAboveTheNewestTablesWarnsAtStartUp) {
    types::config::MultiVersionConfig mv;  // max 779
    const auto warning = network::max_protocol_warning(mv, true);
    ASSERT_TRUE(warning);
    EXPECT_NE(warning->find("779"), std::string::npos) << *warning;
    EXPECT_NE(warning->find("26.1.2 (775)"), std::string::npos) << *warning;
    EXPECT_TRUE(network::max_protocol_warning(mv, false));
    mv.max_protocol = 775;
    EXPECT_FALSE(network::max_protocol_warning(mv, true));
    mv.max_protocol = 779;
    mv.enabled = false;
    EXPECT_FALSE(network::max_protocol_warning(mv, true));
}

TEST(Base64, PaddingByLength) {
    auto b64 = [](std::vector<std::uint8_t> v) { return network::encode_base64(v); };
    EXPECT_EQ(b64({}), "");
    EXPECT_EQ(b64({'a', 'b', 'c'}), "YWJj");
    EXPECT_EQ(b64({'a', 'b'}), "YWI=");
    EXPECT_EQ(b64({'a', 'b', 'c', 'd'}), "YWJjZA==");
    EXPECT_EQ(b64({0xFF, 0xFE, 0xFD}), "//79");
}

TEST(ConnectionTimeouts, StepAndHandshake) {
    struct Case {
        std::uint64_t read, handshake, step, hs;
    };
    const Case cases[] = {{30, 5, 30, 5}, {0, 0, 5, 1}, {30, 60, 30, 30}, {3, 10, 5, 5}};
    for (const auto& c : cases) {
        types::config::NetworkConfig n;
        n.read_timeout_secs = c.read;
        n.handshake_timeout_secs = c.handshake;
        const auto t = network::connection_timeouts(n);
        EXPECT_EQ(t.step.count(), static_cast<std::int64_t>(c.step));
        EXPECT_EQ(t.handshake.count(), static_cast<std::int64_t>(c.hs));
    }
}

TEST(TickLoop, PeriodAndAutoSaveInterval) {
    EXPECT_EQ(tick_period(20), milliseconds(50));
    EXPECT_EQ(tick_period(0), milliseconds(1000));
    EXPECT_EQ(tick_period(1), milliseconds(1000));
    EXPECT_EQ(tick_period(3), milliseconds(333));
    EXPECT_EQ(tick_period(2000), milliseconds(1));
    EXPECT_EQ(auto_save_interval_ticks(300, 20), 6000u);
    EXPECT_EQ(auto_save_interval_ticks(0, 20), 0u);
    EXPECT_EQ(auto_save_interval_ticks(~std::uint64_t{0}, 20), ~std::uint64_t{0});
}

TEST(TickLoop, StalledTickSkipsMissedTicks) {
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    TickSchedule s(t0, milliseconds(50));
    EXPECT_EQ(s.next(), t0);  // the first tick comes at once
    s.advance(t0 + milliseconds(5));
    EXPECT_EQ(s.next(), t0 + milliseconds(50));
    // Tick 2 runs for 170 ms: ticks due at 100, 150 and 200 are skipped.
    s.advance(t0 + milliseconds(220));
    EXPECT_EQ(s.next(), t0 + milliseconds(250));
    // Finishing exactly on a due instant skips that one too.
    s.advance(t0 + milliseconds(300));
    EXPECT_EQ(s.next(), t0 + milliseconds(350));
}

TEST(TickLoop, TpsMeterSpansTwentyIntervalsAndIsCapped) {
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    TpsMeter meter(20);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(meter.record(t0 + milliseconds(50 * i)));
    auto tps = meter.record(t0 + milliseconds(50 * 20));
    ASSERT_TRUE(tps);
    EXPECT_DOUBLE_EQ(*tps, 20.0);
    // Twenty intervals of 100 ms read 10.
    TpsMeter slow(20);
    std::optional<double> last;
    for (int i = 0; i <= 40; ++i) last = slow.record(t0 + milliseconds(100 * i));
    ASSERT_TRUE(last);
    EXPECT_NEAR(*last, 10.0, 1e-9);
    // Faster than configured is capped at the configured rate.
    TpsMeter fast(20);
    for (int i = 0; i <= 20; ++i) last = fast.record(t0 + milliseconds(10 * i));
    EXPECT_DOUBLE_EQ(*last, 20.0);
}

TEST(TickLoop, TickMeterWindowPercentilesAndReset) {
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    TickMeter meter(t0);
    // 98 quick ticks, one of 30 ms and one of 200 ms over 5 s.
    for (int i = 0; i < 98; ++i) meter.record(milliseconds(2));
    meter.record(milliseconds(30));
    meter.record(milliseconds(200));
    const auto w = meter.take(t0 + std::chrono::seconds(5));
    EXPECT_EQ(w.ticks, 100u);
    EXPECT_DOUBLE_EQ(w.tps, 20.0);
    EXPECT_NEAR(w.p50_ms, 2.0, 1e-6);
    EXPECT_NEAR(w.p99_ms, 200.0, 1e-6);
    EXPECT_NEAR(w.max_ms, 200.0, 1e-6);
    // The next window starts empty.
    const auto empty = meter.take(t0 + std::chrono::seconds(6));
    EXPECT_EQ(empty.ticks, 0u);
    EXPECT_DOUBLE_EQ(empty.max_ms, 0.0);
}

TEST(TickLoop, AutoSaveNeverTwoAtOnce) {
    auto inner = std::make_shared<ServerInner>(ServerConfig{});
    ASSERT_TRUE(inner->save_gate.try_begin());  // a save-all is running
    EXPECT_FALSE(start_auto_save(inner));
    inner->save_gate.end();
    EXPECT_TRUE(start_auto_save(inner));
    // It clears its flag when done.
    EXPECT_TRUE(testkit::wait_until("the auto-save finished", std::chrono::seconds(5),
                                    [&] { return !inner->save_gate.running(); }));
}

TEST(TickLoop, DeferredWorkWaitsForItsScopeAndIsNeverLost) {
    std::vector<int> ran;
    server::TickDeferral::run_or_defer([&] { ran.push_back(1); });  // no scope: at once
    std::vector<server::TickDeferral::Job> taken;
    {
        server::TickDeferral scope;
        EXPECT_TRUE(server::TickDeferral::active());
        server::TickDeferral::run_or_defer([&] { ran.push_back(2); });
        // Another thread has no scope of its own.
        std::thread([&] { server::TickDeferral::run_or_defer([&] { ran.push_back(3); }); }).join();
        EXPECT_EQ(ran, (std::vector<int>{1, 3}));
        taken = scope.take();
        server::TickDeferral::run_or_defer([&] { ran.push_back(4); });
    }
    // What the scope kept and nobody took runs when it closes.
    EXPECT_FALSE(server::TickDeferral::active());
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
    ASSERT_EQ(taken.size(), 1U);
    taken.front()();
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4, 2}));
}

TEST(TickFanOut, APassIsCutIntoAFewPartsPerThreadOnlyWithinAScopeWithHelpers) {
    struct Case {
        bool scope;
        std::size_t helpers, min_part, items, parts;
    };
    const Case cases[] = {
        {false, 4, 64, 1000, 1},  // no scope: the caller does it all
        {true, 0, 64, 1000, 1},   // nobody to help
        {true, 4, 64, 100, 1},    // too few for two parts
        {true, 4, 64, 300, 4},   {true, 4, 64, 1000, 15},
        {true, 4, 64, 5000, 20},  // four parts per thread at most
        {true, 1, 1, 3, 3},
    };
    for (const auto& c : cases) {
        std::optional<TickFanOut> scope;
        if (c.scope) scope.emplace([](TickFanOut::Job job) { job(); }, c.helpers, c.min_part);
        EXPECT_EQ(TickFanOut::parts_for(c.items), c.parts)
            << c.scope << " " << c.helpers << " " << c.min_part << " " << c.items;
    }
    // A scope holds on its own thread only.
    TickFanOut scope([](TickFanOut::Job job) { job(); }, 4, 1);
    std::size_t elsewhere = 0;
    std::thread([&] { elsewhere = TickFanOut::parts_for(100); }).join();
    EXPECT_EQ(elsewhere, 1U);
}

// Each part runs once. Helpers that never start leave every part to the
// caller; helpers that do start take parts beside it, and the caller goes on
// only when their parts are done. A part that threw rethrows in the caller.
TEST(TickFanOut, EachPartRunsOnceAndTheCallerWaitsOnlyForPartsBegunElsewhere) {
    constexpr std::size_t kParts = 12;
    {
        // On a thread of its own, so that a pass waiting on the helpers that
        // never start fails here instead of hanging: running them frees it.
        asio::io_context never_run;
        std::vector<int> runs(kParts, 0);
        std::atomic<bool> returned{false};
        std::thread caller([&] {
            TickFanOut scope([&](TickFanOut::Job job) { asio::post(never_run, std::move(job)); }, 3,
                             1);
            const auto self = std::this_thread::get_id();
            TickFanOut::run(kParts, [&](std::size_t k) {
                EXPECT_EQ(std::this_thread::get_id(), self);
                ++runs[k];
            });
            returned = true;
        });
        EXPECT_TRUE(testkit::wait_until("the caller done without its helpers",
                                        std::chrono::seconds(10), [&] { return returned.load(); }));
        if (!returned) never_run.run();
        caller.join();
        EXPECT_EQ(runs, std::vector<int>(kParts, 1));
    }
    asio::thread_pool pool(3);
    TickFanOut scope([&](TickFanOut::Job job) { asio::post(pool, std::move(job)); }, 3, 1);
    // The first part waits until a second thread took a part, so parts did run
    // beside it, whichever thread took the first: a helper that starts before
    // the caller reaches the parts may take the first one itself.
    std::mutex seen_mutex;
    std::set<std::thread::id> seen;
    std::vector<int> runs(kParts, 0);
    std::vector<std::thread::id> where(kParts);
    TickFanOut::run(kParts, [&](std::size_t k) {
        where[k] = std::this_thread::get_id();
        {
            std::lock_guard lock(seen_mutex);
            seen.insert(where[k]);
        }
        const auto two_threads = [&] {
            std::lock_guard lock(seen_mutex);
            return seen.size() > 1;
        };
        if (k == 0) {
            EXPECT_TRUE(testkit::wait_until("a second thread took a part", std::chrono::seconds(10),
                                            two_threads));
        }
        ++runs[k];  // read below without a lock: the caller sees every part's writes
    });
    EXPECT_EQ(runs, std::vector<int>(kParts, 1));
    EXPECT_GT(std::set<std::thread::id>(where.begin(), where.end()).size(), 1U);
    std::atomic<int> ran{0};
    EXPECT_THROW(TickFanOut::run(kParts,
                                 [&](std::size_t k) {
                                     ++ran;
                                     if (k == 5) throw std::runtime_error("part five");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), static_cast<int>(kParts));
}

TEST(Placement, FillsAWorkerBeforeTheNextThenTheLeastLoaded) {
    struct Case {
        std::vector<std::size_t> counts;
        std::size_t threshold;
        std::size_t chosen;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 64, 0},      // the first connection
        {{63, 0, 0, 0}, 64, 0},     // still room on the first
        {{64, 0, 0, 0}, 64, 1},     // full: the next one opens
        {{64, 64, 64, 10}, 64, 3},  // the last with room
        {{40, 64, 0, 0}, 64, 0},    // closes brought the first below: it fills again
        {{64, 30, 64, 0}, 64, 1},   // a hole before the untouched ones is filled first
        {{64, 64, 64, 64}, 64, 0},  // all full and equal: the first
        {{90, 70, 65, 80}, 64, 2},  // all full: the least loaded
        {{200, 150, 150, 300}, 64, 1},
        {{5, 3, 0, 1}, 0, 2},  // no packing: the least loaded always
        {{7}, 64, 0},          // one connection worker
    };
    for (const auto& c : cases)
        EXPECT_EQ(pick_connection_worker(c.counts, c.threshold), c.chosen)
            << "counts " << c.counts.size() << " first " << c.counts.front() << " threshold "
            << c.threshold;
}

TEST(Placement, ARuntimeCountsEachConnectionUntilItsLeaseGoes) {
    Runtime runtime(3, 1);  // the tick's worker and two for connections
    const std::size_t t = kPackedConnectionsPerWorker;
    std::vector<ConnectionLease> first;
    const asio::execution_context* first_worker = nullptr;
    for (std::size_t i = 0; i < t; ++i) {
        auto place = place_connection(runtime.executor());
        ASSERT_EQ(place.lease.worker(), 1U) << i;
        first_worker = &asio::query(place.executor, asio::execution::context);
        first.push_back(std::move(place.lease));
    }
    EXPECT_EQ(first.back().worker_connections(), t);
    auto second = place_connection(runtime.executor());
    EXPECT_EQ(second.lease.worker(), 2U);
    EXPECT_EQ(second.lease.worker_connections(), 1U);
    // A closed connection's place on the first worker is taken again.
    first.pop_back();
    EXPECT_EQ(first.back().worker_connections(), t - 1);
    auto third = place_connection(runtime.executor());
    EXPECT_EQ(third.lease.worker(), 1U);
    // A move keeps the count; a released lease counts no more.
    ConnectionLease moved = std::move(third.lease);
    EXPECT_EQ(moved.worker_connections(), t);
    moved.release();
    EXPECT_EQ(first.back().worker_connections(), t - 1);
    // Work of no connection stays on the workers in use: only the first holds any now.
    second.lease.release();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(&asio::query(connection_executor(runtime.executor()), asio::execution::context),
                  first_worker);
}

namespace {

// A task that runs `turns` turns, each ending in a post to its own executor,
// and counts a turn that began while other work of `inside`'s was running.
asio::awaitable<void> counted_turns(std::atomic<int>& inside, std::atomic<int>& overlaps,
                                    int turns) {
    for (int i = 0; i < turns; ++i) {
        if (inside.fetch_add(1) != 0) ++overlaps;
        for (int k = 0; k < 50; ++k) std::this_thread::yield();
        inside.fetch_sub(1);
        const Executor self = co_await asio::this_coro::executor;
        co_await asio::post(self, asio::use_awaitable);
    }
}

}  // namespace

// The tick and accept loops are spawned from the start-up's strand.
TEST(SpawnedTasks, TasksSpawnedFromAStrandNeverRunBesideItsOtherWork) {
    asio::io_context context(4);
    const auto strand = asio::make_strand(context);
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<TaskHandle> tasks;
    for (int t = 0; t < 3; ++t)
        tasks.push_back(spawn_task(Executor(strand), counted_turns(inside, overlaps, 200)));
    for (int i = 0; i < 200; ++i)
        asio::post(strand, [&] {
            if (inside.fetch_add(1) != 0) ++overlaps;
            for (int k = 0; k < 50; ++k) std::this_thread::yield();
            inside.fetch_sub(1);
        });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { context.run(); });
    for (auto& t : threads) t.join();
    for (const auto& task : tasks) EXPECT_TRUE(task.finished());
    EXPECT_EQ(overlaps.load(), 0);
}

// A connection outside a runtime runs on a strand: its loop must not take that
// for a worker's own context.
TEST(SpawnedTasks, AnExecutorsTargetIsReadOnlyAsItsOwnType) {
    using Own = asio::io_context::executor_type;
    asio::io_context context(1);
    struct Case {
        const char* what;
        Executor executor;
        bool own;
        bool strand;
    };
    const Case cases[] = {
        {"the context's executor", Executor(context.get_executor()), true, false},
        {"a strand of it", Executor(asio::make_strand(context)), false, true},
        {"a strand of its erased copy",
         Executor(asio::make_strand(Executor(context.get_executor()))), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(executor_target<Own>(c.executor) != nullptr, c.own) << c.what;
        EXPECT_EQ(executor_target<asio::strand<Own>>(c.executor) != nullptr, c.strand) << c.what;
    }
    EXPECT_EQ(&executor_target<Own>(cases[0].executor)->context(), &context);
    // A task spawned from the strand runs on it.
    EXPECT_TRUE(task_strand(cases[1].executor) == cases[1].executor);
}

// The pace timer's answers, on a clock of the test's own.
TEST(WorkerPace, LateAnswersMarkAStretchThatLaterOnesExtend) {
    using T = PaceRecord::Clock::time_point;
    const T t0{std::chrono::seconds(100)};
    const auto at = [&](int ms) { return t0 + milliseconds(ms); };
    PaceRecord r;
    EXPECT_FALSE(r.stall(at(0)));
    // On time, and late by less than a stall: nothing.
    r.armed(at(50));
    r.answered(at(50), at(51));
    r.armed(at(100));
    r.answered(at(100), at(190));
    EXPECT_FALSE(r.stall(at(300)));
    // Due at 350, still unanswered at 600: a stall going on since 350.
    r.armed(at(350));
    EXPECT_FALSE(r.stall(at(440)));
    ASSERT_TRUE(r.stall(at(600)));
    EXPECT_EQ(r.stall(at(600))->from, at(350));
    EXPECT_EQ(r.stall(at(600))->to, at(600));
    r.answered(at(350), at(1900));
    ASSERT_TRUE(r.stall(at(1950)));
    EXPECT_EQ(r.stall(at(1950))->to, at(1900));
    // The timer armed as it ended, overdue: the worker still serves what
    // piled up, so the stretch goes on; once that timer answers within a
    // stall's lateness, it ended where it did.
    {
        PaceRecord after = r;
        after.armed(at(1950));
        EXPECT_EQ(after.stall(at(1950))->to, at(1900));
        EXPECT_EQ(after.stall(at(2032))->from, at(350));
        EXPECT_EQ(after.stall(at(2032))->to, at(2032));
        after.answered(at(1950), at(2040));
        EXPECT_EQ(after.stall(at(2050))->to, at(1900));
    }
    // Late again right after: the same stretch goes on, answered or not.
    r.armed(at(1950));
    EXPECT_EQ(r.stall(at(2400))->from, at(350));
    EXPECT_EQ(r.stall(at(2400))->to, at(2400));
    r.answered(at(1950), at(2500));
    EXPECT_EQ(r.stall(at(2600))->from, at(350));
    EXPECT_EQ(r.stall(at(2600))->to, at(2500));
    // One a while later is a stretch of its own; its timer overdue by less
    // than a stall is none yet.
    r.armed(at(5000));
    EXPECT_EQ(r.stall(at(5090))->to, at(2500));
    r.answered(at(5000), at(5400));
    EXPECT_EQ(r.stall(at(5500))->from, at(5000));
    EXPECT_EQ(r.stall(at(5500))->to, at(5400));
}

// A worker whose timer is two periods late as it reads counts itself stalled
// since the timer's due, also when a stall of its own ended a while before;
// less late, or answered less late, it is not, and an older stall stays the
// latest. So a burst read 184 ms after the one before, the timer 158 ms late,
// is told as the worker's.
TEST(WorkerPace, ATimerTwoPeriodsLateAtAReadIsAStallOfItsOwn) {
    using T = PaceRecord::Clock::time_point;
    const T t0{std::chrono::seconds(100)};
    const auto at = [&](int ms) { return t0 + milliseconds(ms); };
    const struct {
        const char* name;
        bool before;   // a stall from 200 to 500 ms first
        int answered;  // the timer due at 1000 answered then, or -1
        int now;
        std::optional<std::pair<int, int>> stall;  // what the record shows at `now`
    } cases[] = {
        {"overdue by 99 ms", false, -1, 1099, std::nullopt},
        {"overdue by 100 ms", false, -1, 1100, std::pair{1000, 1100}},
        {"overdue by 158 ms after a stall ended 0.5 s before", true, -1, 1158,
         std::pair{1000, 1158}},
        {"overdue by 90 ms after a stall ended 0.5 s before", true, -1, 1090, std::pair{200, 500}},
        {"answered 150 ms late", false, 1150, 1200, std::pair{1000, 1150}},
        {"answered 99 ms late", false, 1099, 1200, std::nullopt},
        {"answered 99 ms late after a stall ended 0.5 s before", true, 1099, 1200,
         std::pair{200, 500}},
    };
    for (const auto& c : cases) {
        PaceRecord r;
        if (c.before) {
            r.armed(at(200));
            r.answered(at(200), at(500));
        }
        r.armed(at(1000));
        if (c.answered >= 0) r.answered(at(1000), at(c.answered));
        const std::optional<WorkerStall> shown = r.stall(at(c.now));
        ASSERT_EQ(shown.has_value(), c.stall.has_value()) << c.name;
        if (!shown) continue;
        EXPECT_EQ(shown->from, at(c.stall->first)) << c.name;
        EXPECT_EQ(shown->to, at(c.stall->second)) << c.name;
    }
}

// A worker held up in a handler finds itself stalled from its timer's due
// time; a thread of no runtime, or a worker nobody watches, never does.
TEST(WorkerPace, AWorkerHeldUpSeesItsOwnStall) {
    EXPECT_FALSE(worker_stall(PaceRecord::Clock::now()));
    Runtime runtime(2, 1);
    auto place = place_connection(runtime.executor());
    std::promise<std::pair<bool, std::optional<WorkerStall>>> seen;
    asio::post(place.executor, [&] {
        const bool unwatched = !worker_stall(PaceRecord::Clock::now() + std::chrono::seconds(5));
        // The watch's timer is due on the grid after it is made, which may
        // come before `start` when the thread is preempted in between.
        const auto before = PaceRecord::Clock::now();
        const auto watch = std::make_unique<PaceWatch>();
        const auto start = PaceRecord::Clock::now();
        std::this_thread::sleep_for(milliseconds(400));  // the hold-up itself
        const auto now = PaceRecord::Clock::now();
        auto stall = worker_stall(now);
        if (stall &&
            (stall->from < before || stall->from > start + PaceRecord::kPeriod || stall->to != now))
            stall.reset();
        seen.set_value({unwatched, stall});
    });
    const auto [unwatched, stall] = seen.get_future().get();
    EXPECT_TRUE(unwatched);
    EXPECT_TRUE(stall);
}

TEST(WakeSpacing, ABusyWorkerHoldsItsNextWaitAndAnIdleOneDoesNot) {
    using C = WakeSpacing::Clock;
    const C::time_point t{std::chrono::seconds(100)};
    const auto gap = WakeSpacing::kWakeGap;
    struct Case {
        C::duration waited_for;
        std::optional<C::duration> held_after_wake;
    };
    const Case cases[] = {
        {C::duration::zero(), gap},  // work was there as it began to wait
        {gap - std::chrono::microseconds(1), gap},
        {gap, std::nullopt},
        {std::chrono::seconds(1), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto woke = t + c.waited_for;
        const auto until = WakeSpacing::hold_until(t, woke);
        ASSERT_EQ(until.has_value(), c.held_after_wake.has_value())
            << std::chrono::duration_cast<std::chrono::microseconds>(c.waited_for).count();
        if (until) {
            EXPECT_EQ(*until, woke + *c.held_after_wake);
        }
    }
}

// Posts every 200 us for 100 ms: a connection worker that slept for each
// one would switch away some 500 times; spaced, each of its rounds (a wait,
// then at most a hold) lasts a gap at least, and all still run in order.
TEST(WakeSpacing, ABusyConnectionWorkerServesWhatComesInFewWakes) {
    Runtime runtime(2, 1);
    const auto place = place_connection(runtime.executor());
    ASSERT_EQ(place.lease.worker(), 1U);
    constexpr int kPosts = 500;
    struct Seen {
        long switches_at_first = 0;
        long switches_at_last = 0;
        std::chrono::steady_clock::time_point first{};
        std::chrono::steady_clock::time_point last{};
        int next = 0;
        bool in_order = true;
    } seen;
    const auto switches = [] {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return u.ru_nvcsw;
    };
    std::promise<void> done;
    for (int i = 0; i < kPosts; ++i) {
        asio::post(place.executor, [&, i] {
            if (i == 0) {
                seen.first = std::chrono::steady_clock::now();
                seen.switches_at_first = switches();
            }
            seen.in_order = seen.in_order && seen.next == i;
            ++seen.next;
            if (i == kPosts - 1) {
                seen.last = std::chrono::steady_clock::now();
                seen.switches_at_last = switches();
                done.set_value();
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done.get_future().get();
    EXPECT_TRUE(seen.in_order);
    const long rounds = (seen.last - seen.first) / WakeSpacing::kWakeGap + 1;
    // Two sleeps a round, and a few more for a lock the poster held.
    EXPECT_LE(seen.switches_at_last - seen.switches_at_first, 2 * rounds + 16)
        << "over " << std::chrono::duration_cast<milliseconds>(seen.last - seen.first).count()
        << " ms";
}

// A hold meant to last an hour ends at a hurry, one that came before it
// included; a hurry ends one hold only.
TEST(WakeSpacing, AHurryEndsTheHoldItMeetsOrTheNextOne) {
    using C = WakeSpacing::Clock;
    const auto never = [] { return C::now() + std::chrono::hours(1); };
    const auto within = [](std::future<void>& f) {
        return f.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    };
    WakeGate gate;
    gate.hurry();
    auto early = std::async(std::launch::async, [&] { gate.hold(never()); });
    EXPECT_TRUE(within(early));

    std::promise<void> holding;
    auto during = std::async(std::launch::async, [&] {
        holding.set_value();
        gate.hold(never());
    });
    holding.get_future().wait();
    // Hurried until it has ended: the first hurry may come before the hold.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (during.wait_for(milliseconds(1)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
        gate.hurry();
    EXPECT_TRUE(within(during));

    // Each hurry above was taken or is still due: drain the one left, if any.
    gate.hold(C::now());
    const auto from = C::now();
    gate.hold(from + milliseconds(20));
    EXPECT_GE(C::now() - from, milliseconds(20));
}

TEST(Admission, GlobalAndUnauthenticatedPermits) {
    EXPECT_EQ(global_connection_permits(10), 64u);
    EXPECT_EQ(global_connection_permits(100), 400u);
    EXPECT_EQ(global_connection_permits(2000), 4096u);
    for (auto [players, permits] : {std::pair{10u, 64u}, {100u, 200u}, {1000u, 1024u}}) {
        ServerConfig cfg;
        cfg.network.max_players = players;
        ServerInner inner(cfg);
        EXPECT_EQ(inner.unauth_conn_limit->available_permits(), permits);
    }
}

TEST(Admission, PerAddressLimitAndMappedAddresses) {
    ServerConfig cfg;
    cfg.network.max_unauthenticated_conns_per_ip = 8;
    auto inner = std::make_shared<ServerInner>(cfg);
    const auto ip = *common::IpAddress::parse("10.0.0.1");
    const auto mapped = *common::IpAddress::parse("::ffff:10.0.0.1");
    std::vector<UnauthConnGuard> held;
    for (int i = 0; i < 8; ++i) {
        auto g = try_acquire_unauth_conn(inner, i % 2 ? mapped : ip);
        ASSERT_TRUE(g) << i;
        held.push_back(std::move(*g));
    }
    EXPECT_FALSE(try_acquire_unauth_conn(inner, ip));
    EXPECT_FALSE(try_acquire_unauth_conn(inner, mapped));
    EXPECT_TRUE(try_acquire_unauth_conn(inner, *common::IpAddress::parse("10.0.0.2")));
    held.back().release();  // authenticated: a new one is admitted
    EXPECT_TRUE(try_acquire_unauth_conn(inner, ip));
    held.clear();
    EXPECT_TRUE(inner->unauth_conns_per_ip.empty());
    EXPECT_EQ(inner->unauth_conn_limit->available_permits(), 200u);
}

// A full pool takes the slot of the connection whose last step lies furthest
// back, and closes that connection through the hook it left.
TEST(Admission, TheLongestWaitWithoutAStepGivesUpItsSlot) {
    ServerConfig cfg;
    cfg.network.max_unauthenticated_conns_per_ip = 0;
    cfg.network.max_players = 10;  // 64 permits
    auto inner = std::make_shared<ServerInner>(cfg);
    const auto ip = common::IpAddress::v4(0x7F000001);
    std::vector<UnauthConnGuard> held;
    std::vector<int> closed;
    for (int i = 0; i < 64; ++i) {
        held.push_back(*try_acquire_unauth_conn(inner, ip));
        held.back().on_taken_back([&closed, i] { closed.push_back(i); });
    }
    // The first two sent their handshakes after the others were accepted.
    held[1].progress();
    held[0].progress();
    std::vector<UnauthConnGuard> newcomers;
    for (int i = 0; i < 63; ++i) newcomers.push_back(*try_acquire_unauth_conn(inner, ip));
    std::vector<int> want;
    for (int i = 2; i < 64; ++i) want.push_back(i);
    want.push_back(1);
    EXPECT_EQ(closed, want);
    EXPECT_FALSE(held[0].evicted().get());
    // A settled one is never taken: the next newcomer takes the last waiting one.
    held[0].settled();
    for (auto& n : newcomers) n.settled();
    EXPECT_FALSE(try_acquire_unauth_conn(inner, ip));
    EXPECT_EQ(closed.size(), 63U);
}

TEST(Admission, UncountedAddressesStillTakeAPermit) {
    ServerConfig cfg;
    cfg.network.max_unauthenticated_conns_per_ip = 0;
    cfg.network.max_players = 10;  // 64 permits
    auto inner = std::make_shared<ServerInner>(cfg);
    std::vector<UnauthConnGuard> held;
    for (int i = 0; i < 64; ++i)
        held.push_back(*try_acquire_unauth_conn(inner, common::IpAddress::v4(0x7F000001)));
    // With their logins under way, the 64 keep their slots: the pool is full.
    for (auto& g : held) g.settled();
    EXPECT_FALSE(try_acquire_unauth_conn(inner, common::IpAddress::v4(0x7F000001)));
    EXPECT_TRUE(inner->unauth_conns_per_ip.empty());
    // One still waiting for its handshake gives its slot to a newcomer, and only one.
    held.erase(held.begin());
    auto waiting = try_acquire_unauth_conn(inner, common::IpAddress::v4(0x7F000001));
    ASSERT_TRUE(waiting);
    auto evicted = waiting->evicted();
    auto newcomer = try_acquire_unauth_conn(inner, common::IpAddress::v4(0x7F000002));
    ASSERT_TRUE(newcomer);
    EXPECT_TRUE(evicted.get());
    newcomer->settled();
    EXPECT_FALSE(try_acquire_unauth_conn(inner, common::IpAddress::v4(0x7F000003)));
    EXPECT_EQ(inner->unauth_conn_limit->available_permits(), 0U);
    waiting.reset();  // the evicted connection closes: its slot is already the newcomer's
    EXPECT_EQ(inner->unauth_conn_limit->available_permits(), 0U);
    newcomer.reset();
    EXPECT_EQ(inner->unauth_conn_limit->available_permits(), 1U);

    ServerConfig bungee;
    bungee.bungeecord.enabled = true;
    bungee.network.max_unauthenticated_conns_per_ip = 1;
    auto proxied = std::make_shared<ServerInner>(bungee);
    std::vector<UnauthConnGuard> from_proxy;
    for (int i = 0; i < 5; ++i) {
        auto g = try_acquire_unauth_conn(proxied,
                                         common::IpAddress::v4(0x7F000001));  // trusted 127.0.0.1
        ASSERT_TRUE(g);
        from_proxy.push_back(std::move(*g));
    }
}

}  // namespace
