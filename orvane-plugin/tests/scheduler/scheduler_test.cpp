// Tick scheduler: timing in ticks, ordering, cancelling (also from inside a
// task and from another thread), failing tasks and the due-queue compaction.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "command/recording_server.hpp"
#include "orvane/common/log.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "scheduler/host_scheduler.hpp"

namespace orvane::plugin {
namespace {

namespace log = common::log;

// These tests drive the tick scheduler by hand: a test registers callbacks, passes in the tick
// numbers it wants, and checks what ran, so no real clock decides the timing. Results come back
// through the fixture's run list, local counters, the pending count and captured log records. The
// fixture keeps its own pointer to the backend, which lets one test read the due-queue length
// behind the scheduler. The last two tests build their own scheduler and tick it on a second
// thread, to check what a returned cancel guarantees.
std::size_t count_messages(const log::Capture& capture, std::string_view message) {
    std::size_t n = 0;
    for (const auto& r : capture.records()) n += r.message == message ? 1 : 0;
    return n;
}

// Throws from its destructor when armed; a moved-from instance is disarmed.
struct ThrowingDrop {
    bool armed = true;
    ThrowingDrop() = default;
    // The exchange passes the armed flag on, so however often a callback is moved into storage,
    // one instance in the chain throws and the message can be counted exactly.
    ThrowingDrop(ThrowingDrop&& other) noexcept : armed(std::exchange(other.armed, false)) {}
    // Destructors are noexcept by default; without noexcept(false) the throw would end the process
    // before the scheduler could catch it.
    ~ThrowingDrop() noexcept(false) {
        if (armed) throw std::runtime_error("drop boom");
    }
};

class SchedulerTest : public ::testing::Test {
protected:
    void tick(std::uint64_t now) { scheduler.tick(now, server); }

    // Must stay declared before scheduler: members are initialised in declaration order, and
    // scheduler's initialiser reads this pointer.
    std::shared_ptr<HostTaskSchedulerBackend> backend =
        std::make_shared<HostTaskSchedulerBackend>();
    TaskScheduler scheduler{backend};
    testing::RecordingServer server;
    std::vector<std::string> runs;
};

TEST_F(SchedulerTest, DelaysCountFromTickZero) {
    scheduler.run_later("p", 0, [&](ServerHandle&) { runs.push_back("now"); });
    scheduler.run_later("p", 20, [&](ServerHandle&) { runs.push_back("later"); });
    tick(0);
    EXPECT_EQ(runs, std::vector<std::string>{"now"});
    tick(19);
    EXPECT_EQ(runs.size(), 1u);
    // Tick 20 itself is skipped. A task runs on the first tick at or past its due tick, so the
    // jump from 19 to 25 still runs it.
    tick(25);
    EXPECT_EQ(runs, (std::vector<std::string>{"now", "later"}));
    EXPECT_EQ(scheduler.pending_count(), 0u);
}

TEST_F(SchedulerTest, TasksReceiveTheServerHandle) {
    ServerHandle* seen = nullptr;
    scheduler.run_later("p", 0, [&](ServerHandle& s) { seen = &s; });
    tick(1);
    EXPECT_EQ(seen, &server);
}

TEST_F(SchedulerTest, SameDueTickRunsInTaskIdOrder) {
    // Moves the base for later delays: a is due at 5 + 10 and b at 5 + 3, while c, added after
    // tick 6, is due at 6 + 2.
    tick(5);  // current tick 5
    const TaskId a = scheduler.run_later("p", 10, [&](ServerHandle&) { runs.push_back("a"); });
    const TaskId b = scheduler.run_later("p", 3, [&](ServerHandle&) { runs.push_back("b"); });
    tick(6);
    const TaskId c = scheduler.run_later("p", 2, [&](ServerHandle&) { runs.push_back("c"); });
    // a, b and c are due at 15, 8 and 8.
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // One tick collects all three. The due tick sorts first and the id only breaks ties, so b and
    // c (both 8) run in id order, and a (15) comes last despite having the lowest id.
    tick(100);
    EXPECT_EQ(runs, (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(SchedulerTest, SameCallbackTypeGetsDistinctIds) {
    auto task = [](ServerHandle&) {};
    const TaskId first = scheduler.run_later("p", 1, task);
    const TaskId second = scheduler.run_later("p", 1, task);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
}

// A period of 0 behaves like a period of 1: the timer neither stops after its first run nor
// repeats within a tick, so ticks 0 to 4 give five runs.
TEST_F(SchedulerTest, PeriodZeroRunsEveryTick) {
    int n = 0;
    scheduler.run_timer("p", 0, 0, [&](ServerHandle&) { ++n; });
    for (std::uint64_t t = 0; t < 5; ++t) tick(t);
    EXPECT_EQ(n, 5);
}

TEST_F(SchedulerTest, TimerCountsFromTheTickItRan) {
    std::vector<std::uint64_t> at;
    std::uint64_t now = 0;
    scheduler.run_timer("p", 11, 5, [&](ServerHandle&) { at.push_back(now); });
    // 11 runs and makes 16 the next due tick, so 12 does nothing. 100 runs once, without making up
    // for 16, 21 and so on, and sets 105; 104 is too early and 105 runs.
    for (std::uint64_t t : {11, 12, 100, 104, 105}) {
        // The callback reads now by reference, so it has to be set before the tick.
        now = t;
        tick(t);
    }
    EXPECT_EQ(at, (std::vector<std::uint64_t>{11, 100, 105}));
}

TEST_F(SchedulerTest, DueTickSaturates) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    tick(10);
    // 10 + (max - 5) would wrap round to 4 and make the task due at once. The sum is clamped to
    // max instead, so the task stays idle at max - 1 and runs at max.
    scheduler.run_later("p", max - 5, [&](ServerHandle&) { runs.push_back("end"); });
    tick(max - 1);
    EXPECT_TRUE(runs.empty());
    tick(max);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(SchedulerTest, TaskScheduledFromTaskRunsNextTick) {
    scheduler.run_later("p", 0, [&](ServerHandle&) {
        runs.push_back("outer");
        // Added while tick 1's batch is already running, so it does not join that batch even with
        // delay 0. This keeps a task that reschedules itself from looping inside one tick.
        scheduler.run_later("p", 0, [&](ServerHandle&) { runs.push_back("inner"); });
    });
    tick(1);
    EXPECT_EQ(runs, std::vector<std::string>{"outer"});
    // Repeating the same tick number is allowed and picks up whatever has become due since.
    tick(1);
    EXPECT_EQ(runs, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(SchedulerTest, TimerCancellingItselfStops) {
    TaskId self = 0;
    int n = 0;
    bool cancelled = false;
    // The callback captures self by reference because the id is known only once run_timer returns;
    // it is assigned before the first tick reads it.
    self = scheduler.run_timer("p", 0, 1, [&](ServerHandle&) {
        ++n;
        // Cancelling from inside the running call must not wait for that call to end, or it would
        // wait for itself. It still returns true, as the timer was live until then.
        cancelled = scheduler.cancel(self);
    });
    tick(0);
    EXPECT_TRUE(cancelled);
    tick(1);
    tick(2);
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(scheduler.cancel(self));
    EXPECT_EQ(scheduler.pending_count(), 0u);
}

TEST_F(SchedulerTest, TaskCancellingItsOwnPluginDoesNotDeadlock) {
    std::size_t cancelled = 0;
    // Registered first, so it has the lowest id and runs ahead of the one-shot due on the same
    // tick. That one-shot is already collected when cancel_plugin is called, and must still be
    // skipped.
    scheduler.run_timer("p", 0, 1,
                        [&](ServerHandle&) { cancelled = scheduler.cancel_plugin("p"); });
    scheduler.run_later("p", 0, [&](ServerHandle&) { runs.push_back("same batch"); });
    scheduler.run_later("p", 5, [&](ServerHandle&) { runs.push_back("pending"); });
    tick(0);
    EXPECT_EQ(cancelled, 3u);  // the running timer, the batch's one-shot and the pending one
    tick(10);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(scheduler.pending_count(), 0u);
}

TEST_F(SchedulerTest, CancelledAfterCollectionIsDestroyedNotRun) {
    log::Capture capture;
    TaskId victim = 0;
    // The lower id makes this run before the victim in the same batch; victim is read by reference
    // because its id is assigned on the next statement.
    scheduler.run_later("p", 0, [&](ServerHandle&) { EXPECT_TRUE(scheduler.cancel(victim)); });
    // The guard makes destruction visible: its throw shows up as one log record, proving that the
    // skipped callback was destroyed and not just forgotten.
    victim = scheduler.run_later(
        "p", 0, [&, guard = ThrowingDrop{}](ServerHandle&) { runs.push_back("victim"); });
    tick(0);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(count_messages(capture, "one-shot task destructor panicked during drop"), 1u);
    EXPECT_FALSE(scheduler.cancel(victim));
}

TEST_F(SchedulerTest, SecondCancelReturnsFalse) {
    const TaskId id = scheduler.run_later("p", 5, [](ServerHandle&) {});
    EXPECT_TRUE(scheduler.cancel(id));
    EXPECT_FALSE(scheduler.cancel(id));
    EXPECT_FALSE(scheduler.cancel(999));
}

TEST_F(SchedulerTest, PanickingTimerIsLoggedOnceAndCancelled) {
    log::Capture capture;
    int n = 0;
    const TaskId id = scheduler.run_timer("bad-plugin", 0, 1, [&](ServerHandle&) {
        ++n;
        throw std::runtime_error("timer boom");
    });
    scheduler.run_timer("p", 0, 1, [&](ServerHandle&) { runs.push_back("ok"); });
    EXPECT_EQ(scheduler.pending_count(), 2u);
    tick(0);
    // The failed timer is gone by the end of the tick in which it threw, leaving only the healthy
    // one, which shares its batch and still runs on ticks 0, 1 and 2.
    EXPECT_EQ(scheduler.pending_count(), 1u);
    tick(1);
    tick(2);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(runs.size(), 3u);
    EXPECT_FALSE(scheduler.cancel(id));
    const auto records = capture.records();
    std::size_t found = 0;
    for (const auto& r : records) {
        if (r.message != "scheduled timer task panicked; cancelling timer") continue;
        ++found;
        EXPECT_EQ(r.level, log::Level::error);
        EXPECT_EQ(r.target, "orvane_plugin::scheduler");
        EXPECT_EQ(*r.field("task_id"), std::to_string(id));
        EXPECT_EQ(*r.field("plugin_id"), "bad-plugin");
        EXPECT_EQ(*r.field("panic"), "timer boom");
    }
    EXPECT_EQ(found, 1u);
}

TEST_F(SchedulerTest, PanickingOneShotIsLoggedAndTheBatchGoesOn) {
    log::Capture capture;
    // Throws a std::string, which does not derive from std::exception, so a handler for that base
    // class alone would let it escape from tick.
    scheduler.run_later("p", 0, [](ServerHandle&) { throw std::string("once boom"); });
    scheduler.run_later("p", 0, [&](ServerHandle&) { runs.push_back("next"); });
    tick(0);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(count_messages(capture, "scheduled one-shot task panicked"), 1u);
}

TEST_F(SchedulerTest, DestructorPanicIsReportedAndTheSchedulerGoesOn) {
    log::Capture capture;
    const TaskId id = scheduler.run_timer("p", 5, 1, [guard = ThrowingDrop{}](ServerHandle&) {});
    // The callback never ran, as its first due tick is 5; cancel destroys it, and still returns
    // true although that destruction throws.
    EXPECT_TRUE(scheduler.cancel(id));
    const auto records = capture.records();
    // ASSERT rather than EXPECT: with no matching record the loop below would check nothing and
    // pass.
    ASSERT_EQ(count_messages(capture, "timer task destructor panicked during drop"), 1u);
    for (const auto& r : records) {
        if (r.message == "timer task destructor panicked during drop") {
            EXPECT_EQ(*r.field("panic"), "drop boom");
        }
    }
    scheduler.run_later("p", 0, [&](ServerHandle&) { runs.push_back("after"); });
    tick(0);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(SchedulerTest, CancelPluginCountsAndLeavesOthers) {
    scheduler.run_later("a", 5, [&](ServerHandle&) { runs.push_back("a1"); });
    scheduler.run_timer("a", 5, 5, [&](ServerHandle&) { runs.push_back("a2"); });
    scheduler.run_later("b", 5, [&](ServerHandle&) { runs.push_back("b"); });
    EXPECT_EQ(scheduler.cancel_plugin("a"), 2u);
    EXPECT_EQ(scheduler.cancel_plugin("a"), 0u);
    EXPECT_EQ(scheduler.cancel_plugin("nobody"), 0u);
    tick(10);
    EXPECT_EQ(runs, std::vector<std::string>{"b"});
}

TEST_F(SchedulerTest, ClearDestroysEverything) {
    scheduler.run_later("a", 5, [&](ServerHandle&) { runs.push_back("a"); });
    scheduler.run_timer("b", 0, 1, [&](ServerHandle&) { runs.push_back("b"); });
    scheduler.clear();
    EXPECT_EQ(scheduler.pending_count(), 0u);
    tick(10);
    EXPECT_TRUE(runs.empty());
}

TEST_F(SchedulerTest, DueQueueCompactsAtTheRule) {
    std::vector<TaskId> ids;
    for (int i = 0; i < 100; ++i) ids.push_back(scheduler.run_later("p", 10, [](ServerHandle&) {}));
    EXPECT_EQ(backend->due_queue_len(), 100u);
    // Cancelling leaves the entry in the due queue, so the length stays at 100 while the live
    // tasks fall to 25.
    for (int i = 0; i < 75; ++i) scheduler.cancel(ids[i]);
    EXPECT_EQ(backend->due_queue_len(), 100u);  // 100 is not more than 4 x 25
    scheduler.cancel(ids[75]);
    EXPECT_EQ(backend->due_queue_len(), 24u);  // 100 > max(64, 96)
    // The live count drops to 0, yet the 24 dead entries stay: the floor of 64 spares small queues
    // from being rebuilt on each cancel.
    for (int i = 76; i < 100; ++i) scheduler.cancel(ids[i]);
    EXPECT_EQ(backend->due_queue_len(), 24u);  // never more than 64 again
}

TEST(SchedulerThreads, CancelFromAnotherThreadWaitsForTheRunningTimer) {
    TaskScheduler scheduler;
    testing::RecordingServer server;
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::atomic<int> runs{0};
    // The callback spins until released, which holds the timer in its running state for as long as
    // the test needs.
    const TaskId id = scheduler.run_timer("p", 0, 1, [&](ServerHandle&) {
        ++runs;
        inside = true;
        while (!release) std::this_thread::yield();
        finished = true;
    });
    std::thread ticker([&] { scheduler.tick(0, server); });
    while (!inside) std::this_thread::yield();

    std::atomic<bool> cancel_returned{false};
    // A plain bool is enough, because it is read only after canceller.join(), which orders the
    // write before the read.
    bool cancel_result = false;
    std::thread canceller([&] {
        cancel_result = scheduler.cancel(id);
        cancel_returned = true;
    });
    // Gives the canceller time to reach cancel. If the thread starts late the flag is still false,
    // so a slow machine does not fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(cancel_returned);  // still blocked on the running call
    // Must come before both joins: the callback waits for this flag, the ticker waits for the
    // callback and the canceller waits for both to be done with it.
    release = true;
    canceller.join();
    ticker.join();
    EXPECT_TRUE(cancel_result);
    EXPECT_TRUE(finished);
    scheduler.tick(1, server);
    scheduler.tick(2, server);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(scheduler.pending_count(), 0u);
}

TEST(SchedulerThreads, CancelPluginWhileTickingLeavesNothingRunning) {
    TaskScheduler scheduler;
    testing::RecordingServer server;
    std::atomic<bool> stop{false};
    std::atomic<int> inside{0};
    std::thread ticker([&] {
        for (std::uint64_t t = 0; !stop; ++t) scheduler.tick(t, server);
    });
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 5; ++i) {
            scheduler.run_timer("p", 0, 1, [&](ServerHandle&) {
                ++inside;
                // Yielding between the two counter steps widens the window in which cancel_plugin
                // can catch a callback halfway.
                std::this_thread::yield();
                --inside;
            });
        }
        scheduler.run_later("p", 0, [&](ServerHandle&) {
            ++inside;
            --inside;
        });
        std::this_thread::yield();
        scheduler.cancel_plugin("p");
        EXPECT_EQ(inside.load(), 0);  // nothing of the plug-in runs once cancel_plugin returned
    }
    // Without this the ticker loop would not end and join would block. Each round cancelled its
    // own six tasks, so none are pending afterwards.
    stop = true;
    ticker.join();
    EXPECT_EQ(scheduler.pending_count(), 0u);
}

}  // namespace
}  // namespace orvane::plugin
