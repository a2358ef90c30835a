// Event bus: ordering, cancellation, panics, removal during and across dispatches.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/common/log.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/testkit/wait.hpp"

namespace orvane::plugin {
namespace {

using namespace std::chrono_literals;

// Drives an EventBus through registration, dispatch and removal, on one thread and on several.
// Listeners leave their mark by writing to the event they receive, and the tests read the event
// back after fire returns. Removal takes a listener out first and then waits for calls running on
// other threads, but not for calls the removing thread is itself inside. Throwing listeners and
// destructors are checked through captured log records. Threaded tests hold a listener inside with
// a pair of atomic flags, and must set leave before they join whoever waits for it.
struct TestEvent {
    static constexpr std::string_view event_type_name = "orvane_plugin::tests::TestEvent";
    // OtherEvent has no such id, so the tests cover events both with and without an explicit kind
    // id.
    static constexpr Id128 event_kind_id = core_event_kind_id(0x4F01);
    std::vector<int> seen;
    bool cancelled = false;
};

// A second event type, used to show that listeners are kept apart by type. It has neither a
// cancelled flag nor a kind id, so the bus must accept events without them.
struct OtherEvent {
    static constexpr std::string_view event_type_name = "orvane_plugin::tests::OtherEvent";
    int hits = 0;
};

// Makes a priority from a bare number, so ordering tests do not depend on the names of the
// enumerators. Lower numbers run earlier.
EventPriority prio(std::uint8_t v) {
    return static_cast<EventPriority>(v);
}

TEST(EventBus, PriorityThenRegistrationOrder) {
    EventBus bus;
    bus.register_listener<TestEvent>("p", prio(5), [](TestEvent& e) { e.seen.push_back(1); });
    bus.register_listener<TestEvent>("p", prio(2), [](TestEvent& e) { e.seen.push_back(2); });
    bus.register_listener<TestEvent>("q", prio(2), [](TestEvent& e) { e.seen.push_back(3); });
    bus.register_listener<TestEvent>("q", prio(0), [](TestEvent& e) { e.seen.push_back(4); });
    TestEvent e;
    bus.fire(e);
    // Priority 0 runs first (4), then the two at priority 2 in registration order (2, 3), then
    // priority 5 (1). The plug-in name plays no part.
    EXPECT_EQ(e.seen, (std::vector<int>{4, 2, 3, 1}));
    EXPECT_EQ(bus.listener_count<TestEvent>(), 4U);
    EXPECT_EQ(bus.total_listeners(), 4U);
}

TEST(EventBus, LaterListenerSeesAndMayUndoCancellation) {
    EventBus bus;
    bool second_ran = false;
    bus.register_listener<TestEvent>("p", EventPriority::Normal,
                                     [](TestEvent& e) { e.cancelled = true; });
    bus.register_listener<TestEvent>("p", EventPriority::Monitor, [&](TestEvent& e) {
        // Stores the flag as the second listener finds it, so true proves both that it ran after
        // the cancellation and that it saw it.
        second_ran = e.cancelled;
        e.cancelled = false;
    });
    TestEvent e;
    bus.fire(e);
    EXPECT_TRUE(second_ran);
    EXPECT_FALSE(e.cancelled);

    // A separate bus without the undoing listener shows that the cancellation reaches the code
    // that fired the event.
    EventBus only_cancel;
    only_cancel.register_listener<TestEvent>("p", EventPriority::Normal,
                                             [](TestEvent& ev) { ev.cancelled = true; });
    TestEvent f;
    only_cancel.fire(f);
    EXPECT_TRUE(f.cancelled);
}

TEST(EventBus, NoListenersAndOtherTypesUntouched) {
    EventBus bus;
    OtherEvent o;
    bus.fire(o);
    EXPECT_EQ(bus.listener_count<OtherEvent>(), 0U);
    bus.register_listener<TestEvent>("p", EventPriority::Normal, [](TestEvent&) {});
    // The bus now has a listener, but for the other type, so hits must stay 0.
    bus.fire(o);
    EXPECT_EQ(o.hits, 0);
    bus.register_listener<OtherEvent>("p", EventPriority::Normal,
                                      [](OtherEvent& ev) { ++ev.hits; });
    bus.fire(o);
    EXPECT_EQ(o.hits, 1);
}

TEST(EventBus, PanickingListenerIsLoggedAndIsolated) {
    common::log::Capture capture("trace");
    EventBus bus;
    bus.register_listener<TestEvent>("p", prio(1), [](TestEvent& e) {
        // Written before the throw: changes made to the event by a failing listener are kept, and
        // the next listener still runs.
        e.seen.push_back(1);
        throw std::runtime_error("listener blew up");
    });
    bus.register_listener<TestEvent>("p", prio(2), [](TestEvent& e) { e.seen.push_back(2); });
    TestEvent e;
    bus.fire(e);
    EXPECT_EQ(e.seen, (std::vector<int>{1, 2}));
    auto records = capture.records();
    // The capture takes all levels, so exactly one record also proves that the healthy listener
    // logged nothing. The ASSERT protects the indexing below.
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].level, common::log::Level::error);
    EXPECT_EQ(records[0].target, "orvane_plugin::event");
    EXPECT_EQ(records[0].message, "event listener panicked during dispatch");
    EXPECT_EQ(*records[0].field("event"), "orvane_plugin::tests::TestEvent");
    EXPECT_EQ(*records[0].field("panic"), "listener blew up");
}

// Goes into a lambda's capture so that destroying the listener throws. Moving passes the armed
// state on, which leaves a single throwing object however often the closure is moved.
struct ThrowOnDestroy {
    bool armed = true;
    ThrowOnDestroy() = default;
    ThrowOnDestroy(ThrowOnDestroy&& o) noexcept { o.armed = false; }
    // Without noexcept(false) the throw would call std::terminate before the bus could catch it.
    ~ThrowOnDestroy() noexcept(false) {
        if (armed) throw std::runtime_error("destructor blew up");
    }
};

TEST(EventBus, PanickingDestructorIsLoggedAndRemovalGoesOn) {
    common::log::Capture capture("trace");
    EventBus bus;
    const auto id = bus.register_listener<TestEvent>(
        "p", EventPriority::Normal, [guard = ThrowOnDestroy{}](TestEvent&) { (void)guard; });
    // Removal still reports success: the destructor's exception is logged and does not reach the
    // caller.
    EXPECT_TRUE(bus.unregister(id));
    EXPECT_EQ(bus.total_listeners(), 0U);
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].message, "event listener destructor panicked during drop");
    EXPECT_EQ(*records[0].field("panic"), "destructor blew up");
}

TEST(EventBus, ListenerUnregistersItselfDuringItsCall) {
    EventBus bus;
    std::uint64_t self = 0;
    int calls = 0;
    bool result = false;
    // The lambda captures self by reference, because the id is known after registration returns;
    // the fire comes later, so it reads the final value.
    self = bus.register_listener<TestEvent>("p", prio(1), [&](TestEvent& e) {
        ++calls;
        result = bus.unregister(self);
        // Runs after the listener has removed itself, and still uses its captures. The closure
        // must therefore stay alive until this call returns.
        e.seen.push_back(1);
    });
    bus.register_listener<TestEvent>("p", prio(2), [](TestEvent& e) { e.seen.push_back(2); });
    TestEvent e;
    bus.fire(e);
    EXPECT_TRUE(result);
    EXPECT_EQ(e.seen, (std::vector<int>{1, 2}));
    TestEvent again;
    bus.fire(again);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(again.seen, (std::vector<int>{2}));
}

TEST(EventBus, UnregisteringALaterListenerTakesEffectNextDispatch) {
    EventBus bus;
    std::uint64_t later = 0;
    // Captures later by reference, and the variable is set before the first fire, so this removes
    // the real id and not 0.
    bus.register_listener<TestEvent>("p", prio(1), [&](TestEvent&) { bus.unregister(later); });
    later =
        bus.register_listener<TestEvent>("p", prio(2), [](TestEvent& e) { e.seen.push_back(2); });
    TestEvent e;
    bus.fire(e);
    // The second listener still runs, since the dispatch had already begun when it was removed.
    // The next fire finds neither it nor any value to record.
    EXPECT_EQ(e.seen, (std::vector<int>{2}));
    TestEvent f;
    bus.fire(f);
    EXPECT_TRUE(f.seen.empty());
}

TEST(EventBus, ListenerDisablesItsOwnPluginWithoutBlocking) {
    EventBus bus;
    std::size_t removed = 0;
    bus.register_listener<TestEvent>("self", prio(1),
                                     [&](TestEvent&) { removed = bus.unregister_plugin("self"); });
    bus.register_listener<OtherEvent>("self", prio(1), [](OtherEvent&) {});
    bus.register_listener<TestEvent>("other", prio(2), [](TestEvent& e) { e.seen.push_back(9); });
    TestEvent e;
    bus.fire(e);  // would deadlock if the own hold were waited for
    // Both of the plug-in's listeners count, across the two event types. Of three registered
    // listeners one remains.
    EXPECT_EQ(removed, 2U);
    EXPECT_EQ(e.seen, (std::vector<int>{9}));
    EXPECT_EQ(bus.total_listeners(), 1U);
}

TEST(EventBus, NestedFireOfSameTypeInsideListener) {
    EventBus bus;
    int depth = 0;
    std::uint64_t id = 0;
    bool removed = false;
    // The outer call has depth 1 and fires again; the inner call has depth 2, unregisters the
    // listener and records 2. The outer call then copies the inner list, so the result is {2}.
    // Removal must discount both of this thread's holds, or it would wait for itself.
    id = bus.register_listener<TestEvent>("p", prio(1), [&](TestEvent& e) {
        if (++depth == 1) {
            TestEvent inner;
            bus.fire(inner);  // this thread now holds the listener twice
            e.seen = inner.seen;
        } else {
            removed = bus.unregister(id);
            e.seen.push_back(depth);
        }
    });
    TestEvent e;
    bus.fire(e);
    EXPECT_TRUE(removed);
    EXPECT_EQ(e.seen, (std::vector<int>{2}));
}

TEST(EventBus, UnregisterPluginKeepsOthersInOrder) {
    EventBus bus;
    bus.register_listener<TestEvent>("a", prio(2), [](TestEvent& e) { e.seen.push_back(1); });
    bus.register_listener<TestEvent>("b", prio(2), [](TestEvent& e) { e.seen.push_back(2); });
    bus.register_listener<TestEvent>("a", prio(2), [](TestEvent& e) { e.seen.push_back(3); });
    bus.register_listener<TestEvent>("c", prio(1), [](TestEvent& e) { e.seen.push_back(4); });
    bus.register_listener<OtherEvent>("a", prio(2), [](OtherEvent&) {});
    // Two TestEvent listeners and one OtherEvent listener make 3. Repeating the call finds nothing
    // and returns 0, as an unknown name does.
    EXPECT_EQ(bus.unregister_plugin("a"), 3U);
    EXPECT_EQ(bus.unregister_plugin("a"), 0U);
    EXPECT_EQ(bus.unregister_plugin("nobody"), 0U);
    TestEvent e;
    bus.fire(e);
    // Listener 4 has priority 1 and goes first; of the three at priority 2 just the one from "b"
    // is left.
    EXPECT_EQ(e.seen, (std::vector<int>{4, 2}));
    EXPECT_EQ(bus.listener_count<OtherEvent>(), 0U);
}

TEST(EventBus, UnknownIdsAndClear) {
    EventBus bus;
    EXPECT_FALSE(bus.unregister(1));
    const auto first = bus.register_listener<TestEvent>("p", prio(2), [](TestEvent&) {});
    // Ids start at 1, so the failed unregister(1) above did not use one up.
    EXPECT_EQ(first, 1U);
    EXPECT_TRUE(bus.unregister(first));
    EXPECT_FALSE(bus.unregister(first));
    bus.register_listener<TestEvent>("p", prio(2), [](TestEvent&) {});
    bus.register_listener<OtherEvent>("q", prio(2), [](OtherEvent&) {});
    bus.clear();
    EXPECT_EQ(bus.total_listeners(), 0U);
    const auto next = bus.register_listener<TestEvent>("p", prio(2), [](TestEvent&) {});
    // The registrations before it took 1, 2 and 3. Neither unregister nor clear sets the counter
    // back.
    EXPECT_EQ(next, 4U) << "ids are never reused";
}

// However the last listener leaves, fires reach nobody, and the next listener
// registered, of that event or another, runs again.
TEST(EventBus, EmptiedBusRunsNothingUntilTheNextListener) {
    enum class Empty { unregister, unregister_plugin, clear };
    for (const Empty how : {Empty::unregister, Empty::unregister_plugin, Empty::clear}) {
        // Adds the enum value to a failure message, so it shows which way of emptying the bus went
        // wrong.
        SCOPED_TRACE(static_cast<int>(how));
        EventBus bus;
        int old_hits = 0;
        // Counts through a reference, so a call to the removed listener would be noticed even
        // after later listeners are registered.
        const auto id =
            bus.register_listener<TestEvent>("p", prio(2), [&](TestEvent&) { ++old_hits; });
        switch (how) {
            case Empty::unregister:
                EXPECT_TRUE(bus.unregister(id));
                break;
            case Empty::unregister_plugin:
                EXPECT_EQ(bus.unregister_plugin("p"), 1U);
                break;
            case Empty::clear:
                bus.clear();
                break;
        }
        TestEvent e;
        bus.fire(e);
        EXPECT_EQ(old_hits, 0);
        // Registers the other type first: the emptied bus must wake up for a type that had no
        // listener before.
        bus.register_listener<OtherEvent>("q", prio(2), [](OtherEvent& o) { ++o.hits; });
        OtherEvent o;
        bus.fire(o);
        EXPECT_EQ(o.hits, 1);
        // Then the original type, where the new listener must run and the old one must stay
        // silent.
        bus.register_listener<TestEvent>("q", prio(2), [](TestEvent& t) { t.seen.push_back(7); });
        TestEvent again;
        bus.fire(again);
        EXPECT_EQ(again.seen, (std::vector<int>{7}));
        EXPECT_EQ(old_hits, 0);
    }
}

// A listener running on another thread: removal waits for it; the remover's
// own thread is not inside it.
TEST(EventBus, RemovalWaitsForCallsOnOtherThreads) {
    EventBus bus;
    std::atomic<bool> inside{false};
    std::atomic<bool> leave{false};
    std::atomic<bool> finished{false};
    const auto id = bus.register_listener<TestEvent>("slow", prio(2), [&](TestEvent&) {
        inside = true;
        while (!leave) std::this_thread::sleep_for(1ms);
        // Set last in the listener, so the remover can tell a finished call from one that is still
        // running.
        finished = true;
    });
    std::thread firer([&] {
        TestEvent e;
        bus.fire(e);
    });
    while (!inside) std::this_thread::sleep_for(1ms);
    std::atomic<bool> removed{false};
    // Needs its own thread, because unregister blocks until the listener returns and this thread
    // has yet to set leave.
    std::thread remover([&] {
        EXPECT_TRUE(bus.unregister(id));
        EXPECT_TRUE(finished.load()) << "returned while the listener still ran";
        removed = true;
    });
    // The remover takes the listener out before it waits; a busy machine may start it late.
    EXPECT_TRUE(testkit::wait_until("the listener's removal from the bus", 10s, [&] {
        return bus.listener_count<TestEvent>() == 0;
    })) << "later dispatches no longer find it";
    // The listener is already out of the bus here, so the pause tests the wait itself: unregister
    // must still not have returned.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(removed);
    // Set before both joins; the listener loops until it sees this, and the remover waits for the
    // listener.
    leave = true;
    remover.join();
    firer.join();
    EXPECT_TRUE(removed);
}

TEST(EventBus, UnregisterPluginWaitsForThatPluginOnly) {
    EventBus bus;
    std::atomic<bool> inside{false};
    std::atomic<bool> leave{false};
    bus.register_listener<OtherEvent>("busy", prio(2), [&](OtherEvent&) {
        inside = true;
        while (!leave) std::this_thread::sleep_for(1ms);
    });
    bus.register_listener<TestEvent>("idle", prio(2), [](TestEvent&) {});
    std::thread firer([&] {
        OtherEvent e;
        bus.fire(e);
    });
    while (!inside) std::this_thread::sleep_for(1ms);
    // Runs on the main thread while "busy" is still inside. If removal waited for all plug-ins,
    // the test would hang here, as leave is set further down.
    EXPECT_EQ(bus.unregister_plugin("idle"), 1U);  // does not wait for "busy"
    std::atomic<bool> done{false};
    std::thread remover([&] {
        EXPECT_EQ(bus.unregister_plugin("busy"), 1U);
        done = true;
    });
    // Leaves time for a removal that fails to wait to show itself.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(done);
    leave = true;
    remover.join();
    firer.join();
}

TEST(EventBus, ListenerFreedInItsModuleWhenLastHolderLetsGo) {
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> weak = alive;
    {
        EventBus bus;
        // Moves the sole shared_ptr into the closure, so the weak pointer tells whether the
        // closure is still alive.
        bus.register_listener<TestEvent>("p", prio(2), [held = std::move(alive)](TestEvent&) {});
        EXPECT_FALSE(weak.expired());
    }
    // Destroying the bus released the listener without an unregister call.
    EXPECT_TRUE(weak.expired());
}

// Four threads fire without pause while this one adds and removes a listener 200 times. How often
// the listener runs depends on timing, so the test checks the end state and not the count.
TEST(EventBus, ManyThreadsFireWhileListenersComeAndGo) {
    EventBus bus;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> firers;
    for (int t = 0; t < 4; ++t) {
        firers.emplace_back([&] {
            while (!stop) {
                TestEvent e;
                bus.fire(e);
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        auto id = bus.register_listener<TestEvent>("churn", prio(2), [&](TestEvent&) { ++calls; });
        // Mixes both ways of removal: i = 0, 3, up to 198 gives 67 removals by plug-in name, and
        // the other 133 go by id.
        if (i % 3 == 0)
            bus.unregister_plugin("churn");
        else
            bus.unregister(id);
    }
    stop = true;
    // The threads use the bus and stop by reference, so they must end before this scope does.
    for (auto& t : firers) t.join();
    EXPECT_EQ(bus.total_listeners(), 0U);
}

}  // namespace
}  // namespace orvane::plugin

namespace orvane::plugin {
namespace {

// Calls the erased callback directly, without a bus: the failure comes back as false plus text in
// the sink, not as an exception.
TEST(ErasedCallbackRecord, PanicReturnsFalseAndKeepsWhatTheListenerWrote) {
    LastTextSink sink;
    ErasedCallback cb = ErasedCallback::make<TestEvent>([](TestEvent& e) {
        e.seen.push_back(7);
        throw "half done";
    });
    TestEvent e;
    EXPECT_FALSE(cb.call(&e, sink.sink()));
    EXPECT_EQ(e.seen, (std::vector<int>{7}));
    EXPECT_EQ(sink.text(), "half done");
    ErasedCallback ok = ErasedCallback::make<TestEvent>([](TestEvent&) {});
    // The same event is passed again; its earlier contents do not matter to the result.
    EXPECT_TRUE(ok.call(&e, sink.sink()));
    ok.reset();
    EXPECT_EQ(ok.data, nullptr);
    ok.reset();  // a second release does nothing
    // A released callback can still be called: it runs nothing and returns false, the same result
    // as a listener that threw.
    EXPECT_FALSE(ok.call(&e, sink.sink()));
}

}  // namespace
}  // namespace orvane::plugin

namespace orvane::plugin {
namespace {

TEST(EventBus, WaitingRemovalWarnsNamingThePlugin) {
    // A short 30ms warning interval lets two warnings appear quickly.
    EventBus bus(make_host_event_bus_backend(std::chrono::milliseconds(30)));
    std::atomic<bool> inside{false};
    std::atomic<bool> leave{false};
    bus.register_listener<OtherEvent>("orvane-stuck", EventPriority::Normal, [&](OtherEvent&) {
        inside = true;
        while (!leave) std::this_thread::sleep_for(1ms);
    });
    std::thread firer([&] {
        OtherEvent e;
        bus.fire(e);
    });
    while (!inside) std::this_thread::sleep_for(1ms);
    // Starts before the removal below, so the first warning is not missed.
    common::log::Capture capture("warn");
    // Let go once two warnings are out: a busy machine may wake the waiter late.
    std::thread release([&] {
        // An EXPECT lets the thread go on after a timeout and set leave, so the removal below can
        // end instead of hanging.
        EXPECT_TRUE(testkit::wait_until("two warnings while waiting", 10s,
                                        [&] { return capture.records().size() >= 2; }));
        leave = true;
    });
    // Blocks the main thread until the release thread has seen two warnings, which is why the
    // release runs on its own thread.
    EXPECT_EQ(bus.unregister_plugin("orvane-stuck"), 1U);
    release.join();
    firer.join();
    const auto records = capture.records();
    ASSERT_GE(records.size(), 2U) << "one warning per interval while waiting";
    EXPECT_EQ(records[0].target, "orvane_plugin::event");
    EXPECT_EQ(*records[0].field("plugin_id"), "orvane-stuck");
}

}  // namespace
}  // namespace orvane::plugin
