// Drain gate, held in-flight counts, module identity and panic text.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "orvane/common/log.hpp"
#include "orvane/plugin/drain.hpp"
#include "orvane/plugin/erased.hpp"
#include "orvane/testkit/wait.hpp"

namespace orvane::plugin {
namespace {

using namespace std::chrono_literals;

// Checks how a thread's own holds on a counter change what it waits for. A thread records holds
// with track_held_counter or through InFlightCalls, and DrainGate::wait_until_zero blocks until
// the counter has no holds but the caller's own. Threaded cases use atomic flags to know that a
// call is inside before they wait on it. The later cases check that thrown values become text and
// that an erased cell reports a throwing destructor instead of letting it escape.
TEST(HeldCounters, TrackTwiceUntrackOnceLeavesOneHold) {
    int a = 0;
    track_held_counter(&a);
    track_held_counter(&a);
    EXPECT_EQ(held_counter_holds(&a), 2U);
    untrack_held_counter(&a);
    EXPECT_EQ(held_counter_holds(&a), 1U);
    untrack_held_counter(&a);
    EXPECT_EQ(held_counter_holds(&a), 0U);
}

// Removing a counter that was not tracked must neither create an entry for it nor lower another
// counter's count.
TEST(HeldCounters, UntrackingUnknownCounterChangesNothing) {
    int a = 0;
    int b = 0;
    track_held_counter(&a);
    untrack_held_counter(&b);
    EXPECT_EQ(held_counter_holds(&a), 1U);
    EXPECT_EQ(held_counter_holds(&b), 0U);
    untrack_held_counter(&a);
}

// The three pairs hold different counts, 1, 3 and 2, so a pair that took over another's count
// during removal would show up.
TEST(HeldCounters, RemovingAPairMovesTheLastIntoItsPlace) {
    HeldCounterList list;
    int c[3] = {};
    list.add(&c[0], 1);
    list.add(&c[1], 3);
    list.add(&c[2], 2);
    list.remove(&c[0], 1);
    EXPECT_EQ(list.size(), 2U);
    EXPECT_EQ(list.holds(&c[1]), 3U);
    EXPECT_EQ(list.holds(&c[2]), 2U);
    list.remove(&c[1], 5);  // more than held removes the pair
    EXPECT_EQ(list.holds(&c[1]), 0U);
    EXPECT_EQ(list.size(), 1U);
}

// Holds belong to the thread that tracked them. The start value 99 proves that the lambda really
// wrote the 0.
TEST(HeldCounters, PerThread) {
    int a = 0;
    track_held_counter(&a);
    std::size_t other = 99;
    std::thread([&] { other = held_counter_holds(&a); }).join();
    EXPECT_EQ(other, 0U);
    untrack_held_counter(&a);
}

TEST(DrainGate, ReturnsAtOnceWhenCounterIsAtOwnHolds) {
    DrainGate gate;
    InFlightCounter counter{0};
    gate.wait_until_zero(counter);
    EXPECT_EQ(gate.waiters(), 0U);

    // The thread's own two holds (an event fired from inside the same listener).
    counter = 2;
    // The counter is 2 and this thread holds 2, so 2 - 2 leaves no foreign call and the wait
    // returns at once. Without this line it would block on itself.
    track_held_counter(&counter, 2);
    gate.wait_until_zero(counter);
    EXPECT_EQ(gate.waiters(), 0U);
    untrack_held_counter(&counter, 2);
}

TEST(DrainGate, WaitsForOtherThreadsButNotOwnHolds) {
    DrainGate gate;
    auto counter = make_in_flight_counter();
    std::atomic<bool> inside{false};
    std::atomic<bool> leave{false};
    InFlightCalls mine(gate);
    // Raises the shared counter and this thread's holds together; the wait further down on this
    // same thread depends on both.
    mine.add(counter);  // this thread is "inside" once
    std::thread other([&] {
        InFlightCalls calls(gate);
        calls.add(counter);
        inside = true;
        while (!leave) std::this_thread::sleep_for(1ms);
    });
    while (!inside) std::this_thread::sleep_for(1ms);
    // One call from this thread plus one from the other. Reading it is stable because the other
    // thread stays inside until leave is set.
    EXPECT_EQ(counter->load(), 2U);

    std::atomic<bool> returned{false};
    std::thread remover_here([&] {
        // A third thread holds nothing: it waits for both calls.
        gate.wait_until_zero(*counter);
        returned = true;
    });
    // Gives the third thread time to return wrongly. A slow start can hide such an error but
    // cannot make a correct gate fail.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(returned);
    leave = true;
    other.join();
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(returned) << "still one call on this thread";
    // This thread waits only for others: none are left.
    gate.wait_until_zero(*counter);
    // Must come before the join: the third thread waits for this last hold, so joining first would
    // deadlock.
    mine.release();
    remover_here.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(counter->load(), 0U);
    EXPECT_EQ(gate.waiters(), 0U);
}

TEST(DrainGate, LongWaitWarnsNamingThePlugin) {
    common::log::Capture capture("warn");
    DrainGate gate;
    auto counter = make_in_flight_counter();
    std::atomic<bool> leave{false};
    std::atomic<bool> inside{false};
    std::thread runner([&] {
        InFlightCalls calls(gate);
        calls.add(counter);
        inside = true;
        while (!leave) std::this_thread::sleep_for(1ms);
    });
    while (!inside) std::this_thread::sleep_for(1ms);
    // Let go once two warnings are out: a busy machine may wake the waiter late.
    std::thread stopper([&] {
        // An EXPECT, not an ASSERT, so that leave is set even after a timeout and the runner can
        // finish.
        EXPECT_TRUE(testkit::wait_until("two warnings while waiting", 10s,
                                        [&] { return capture.records().size() >= 2; }));
        leave = true;
    });
    // With a 40ms interval, two warnings need about 80ms of waiting; the stopper holds the
    // listener inside until both are recorded.
    gate.wait_until_zero(
        *counter, DrainWaitNotice{"orvane_plugin::event", "slowpoke", "event listener", 40ms});
    runner.join();
    stopper.join();
    auto records = capture.records();
    ASSERT_GE(records.size(), 2U);
    for (const auto& r : records) {
        EXPECT_EQ(r.level, common::log::Level::warn);
        EXPECT_EQ(r.target, "orvane_plugin::event");
        // Stops the test before the next line dereferences a missing field.
        ASSERT_NE(r.field("plugin_id"), nullptr);
        EXPECT_EQ(*r.field("plugin_id"), "slowpoke");
    }
}

TEST(DrainGate, NoWarningWhenNothingToWaitFor) {
    // Captures from the lowest level up, so a message of any level would fail the test.
    common::log::Capture capture("trace");
    DrainGate gate;
    InFlightCounter counter{0};
    gate.wait_until_zero(counter, DrainWaitNotice{"orvane_plugin::event", "p", "x", 1ms});
    EXPECT_TRUE(capture.records().empty());
}

TEST(ModuleId, StableWithinOneModule) {
    EXPECT_EQ(current_dso_id(), current_dso_id());
    EXPECT_NE(current_dso_id(), nullptr);
}

TEST(PanicText, PayloadKinds) {
    // Turns each throw into an exception_ptr, the form that panic_payload_to_string takes.
    auto text_of = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return panic_payload_to_string(std::current_exception());
        }
        return std::string("no throw");
    };
    EXPECT_EQ(text_of([] { throw "static text"; }), "static text");
    EXPECT_EQ(text_of([] { throw std::string("owned text"); }), "owned text");
    EXPECT_EQ(text_of([] { throw std::string(); }), "");
    EXPECT_EQ(text_of([] { throw std::runtime_error("boom"); }), "boom");
    EXPECT_EQ(text_of([] { throw 42; }), "non-string panic payload");
    // A null exception_ptr gets the same fallback text as a thrown int.
    EXPECT_EQ(panic_payload_to_string(nullptr), "non-string panic payload");
}

TEST(Erased, CatchPanicReportsTextOnce) {
    LastTextSink sink;
    EXPECT_TRUE(catch_panic(sink.sink(), [] {}));
    EXPECT_FALSE(sink.text().has_value());
    EXPECT_FALSE(catch_panic(sink.sink(), [] { throw std::runtime_error("bad"); }));
    EXPECT_EQ(sink.text(), "bad");
}

// Throws from its destructor, but just for the one object that still owns the armed flag.
struct ThrowingDtor {
    int* destroyed;
    bool armed = true;
    explicit ThrowingDtor(int* d) : destroyed(d) {}
    // Disarms the source, so temporaries left behind by moves die quietly.
    ThrowingDtor(ThrowingDtor&& o) noexcept : destroyed(o.destroyed) { o.armed = false; }
    // Destructors are noexcept by default; without noexcept(false) the throw would end the
    // process.
    ~ThrowingDtor() noexcept(false) {
        if (!armed) return;
        ++*destroyed;
        throw std::runtime_error("dtor");
    }
};

TEST(Erased, CellFreedEvenWhenDestructorThrows) {
    int destroyed = 0;
    LastTextSink sink;
    // The temporary is moved into the cell and dies disarmed, which is why destroyed is still 0
    // afterwards.
    void* cell = detail::ErasedCell<ThrowingDtor>::make(ThrowingDtor{&destroyed});
    EXPECT_EQ(destroyed, 0);
    EXPECT_FALSE(detail::ErasedCell<ThrowingDtor>::destroy(cell, sink.sink()));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(sink.text(), "dtor");
}

}  // namespace
}  // namespace orvane::plugin
