// Tests of the concurrency kit on a multi-threaded io_context, with producers
// on plain threads and waits raced against timers.
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_future.hpp>

#include "orvane/server/async.hpp"

namespace orvane::server::async {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// Runs `body` as a coroutine on a pool of four threads and returns its result.
template <class F>
auto run_pool(F body) {
    // The coroutine is queued before the threads start. With nothing queued, run() would return at
    // once and the pool could be gone before the body ran.
    asio::io_context io(4);
    auto fut = asio::co_spawn(io, body(), asio::use_future);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io.run(); });
    auto result = fut.get();
    // Detached coroutines or timers may still be pending once the body has its result; without the
    // stop, the joins would wait for them.
    io.stop();
    for (auto& t : threads) t.join();
    return result;
}

// The timer lives in the coroutine frame, so it lasts as long as the wait. In a race written with
// ||, this is the side that bounds a wait expected not to finish.
asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(asio::use_awaitable);
}

// Polls `done` until it holds or the deadline passes, so a lost wake-up fails
// the test instead of hanging it.
template <class P>
asio::awaitable<bool> poll_until(P done, std::chrono::milliseconds deadline = 10s) {
    // Fixed once before the loop, so a slow condition does not push the deadline back.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        // Checked after the condition, so something that already holds gives true even with a
        // deadline of zero.
        if (std::chrono::steady_clock::now() >= end) co_return false;
        // Suspending gives the thread back to the pool, where the coroutines being waited for may
        // need it.
        co_await sleep_for(1ms);
    }
    co_return true;
}

TEST(Notify, StoredPermitIsTakenAtOnceAndOnlyOnce) {
    auto n = Notify::create();
    n->notify_one();
    n->notify_one();  // still one permit
    // The permit was stored before the pool existed, so the first wait finds it there and has no
    // notification to wait for.
    const int woken = run_pool([n]() -> asio::awaitable<int> {
        int count = 0;
        if (co_await n->notified()) ++count;
        // No permit left: the second wait loses against the timer.
        auto r = co_await (n->notified() || sleep_for(50ms));
        // Index 0 would mean the notification won the race, that is, that the two calls had stored
        // two permits. The count must stay at 1.
        if (r.index() == 0) ++count;
        co_return count;
    });
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(n->waiter_count(), 0u);  // the cancelled wait left the list
}

// The permit is one, whichever way it is taken: a wait, or a look without one.
TEST(Notify, StoredPermitIsTakenOnceByAWaitOrALook) {
    struct Case {
        const char* steps;  // n notify_one, w a wait that takes it, t try_take_permit
        const char* looks;  // what each t answers, in order
    };
    const Case cases[] = {
        {"t", "0"},     {"nt", "1"},  {"ntt", "10"}, {"nntt", "10"},
        {"ntnt", "11"}, {"nwt", "0"}, {"nwnt", "1"}, {"nwtnt", "01"},
    };
    // For example "nwtnt": n stores a permit, w takes it, t finds none (0), n stores another, t
    // takes it (1), so the looks are "01". In "nntt" the second n adds nothing, which gives "10".
    for (const auto& c : cases) {
        auto n = Notify::create();
        std::string looks;
        for (const char* p = c.steps; *p; ++p) {
            if (*p == 'n') n->notify_one();
            if (*p == 't') looks += n->try_take_permit() ? '1' : '0';
            if (*p == 'w') {
                // The steps run on the test's own thread, so each wait gets a pool of its own. The
                // timer turns a missing permit into a failed expectation instead of a hang.
                const bool took = run_pool([n]() -> asio::awaitable<bool> {
                    auto r = co_await (n->notified() || sleep_for(50ms));
                    co_return r.index() == 0;
                });
                EXPECT_TRUE(took) << c.steps;
            }
        }
        EXPECT_EQ(looks, c.looks) << c.steps;
    }
}

TEST(Notify, NotifyWaitersWakesAllAndStoresNothing) {
    auto n = Notify::create();
    const int woken = run_pool([n]() -> asio::awaitable<int> {
        auto ex = co_await asio::this_coro::executor;
        // Shared with the detached coroutines, which hold their own reference and so do not depend
        // on this frame.
        auto count = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < 5; ++i) {
            asio::co_spawn(
                ex,
                [n, count]() -> asio::awaitable<void> {
                    if (co_await n->notified()) ++*count;
                },
                asio::detached);
        }
        // All five must be listed before the call: notify_waiters() stores nothing, so a coroutine
        // that arrived later would sleep on and the count would stop short of 5.
        EXPECT_TRUE(co_await poll_until([&] { return n->waiter_count() == 5; }));
        std::thread([n] { n->notify_waiters(); }).join();
        EXPECT_TRUE(co_await poll_until([&] { return count->load() == 5; }));
        co_return count->load();
    });
    EXPECT_EQ(woken, 5);
    // Five waiters took five wake-ups and no permit was left behind for a later look.
    EXPECT_FALSE(n->try_take_permit());
}

TEST(Semaphore, PermitsAreOwnedAndReturnedInArrivalOrder) {
    auto sem = Semaphore::create(1);
    auto order = run_pool([sem]() -> asio::awaitable<std::vector<int>> {
        auto ex = co_await asio::this_coro::executor;
        auto first = sem->try_acquire_owned();
        EXPECT_TRUE(first.has_value());
        // The single permit is held by `first`, so a second try gets nothing instead of waiting.
        EXPECT_FALSE(sem->try_acquire_owned().has_value());
        auto seen = std::make_shared<std::vector<int>>();
        auto mu = std::make_shared<std::mutex>();
        auto done = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < 3; ++i) {
            asio::co_spawn(
                ex,
                [sem, seen, mu, done, i]() -> asio::awaitable<void> {
                    // The permit belongs to p and goes back when this coroutine ends, which lets
                    // the next waiter in the queue proceed.
                    auto p = co_await sem->acquire_owned();
                    EXPECT_TRUE(p.has_value());
                    {
                        // The coroutines run on four threads, so the vector needs a lock even
                        // though the permits let them through one at a time.
                        std::lock_guard<std::mutex> l(*mu);
                        seen->push_back(i);
                    }
                    // Counted after the push, so a count of 3 means that all three entries are in
                    // the vector.
                    ++*done;
                },
                asio::detached);
            // Queue them one after another so their arrival order is known.
            const std::size_t queued = static_cast<std::size_t>(i) + 1;
            EXPECT_TRUE(co_await poll_until([&] { return sem->waiter_count() == queued; }));
        }
        first.reset();  // releases: the chain of permits runs through all three
        EXPECT_TRUE(co_await poll_until([&] { return done->load() == 3; }));
        std::lock_guard<std::mutex> l(*mu);
        co_return *seen;
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // The last coroutine still holds its permit when it raises the count. run_pool joins its
    // threads before returning, so the permit is back by the time of this check.
    EXPECT_EQ(sem->available_permits(), 1u);
}

TEST(Semaphore, CancelledAndClosedWaitsGetNoPermit) {
    // Starts without permits, so the first acquire has to queue and the timer wins the race.
    auto sem = Semaphore::create(0);
    const bool ok = run_pool([sem]() -> asio::awaitable<bool> {
        auto r = co_await (sem->acquire_owned() || sleep_for(20ms));
        if (r.index() != 1) co_return false;
        // Added after the race was lost. If the cancelled wait were still queued, it would swallow
        // this permit and the number available would be 0.
        sem->add_permits(1);
        if (sem->available_permits() != 1) co_return false;  // nobody took it
        // p keeps the one permit until the body ends, which forces the coroutine spawned below to
        // queue.
        auto p = co_await sem->acquire_owned();
        if (!p) co_return false;
        auto ex = co_await asio::this_coro::executor;
        // -1 means no answer yet, 0 an empty result and 1 a permit, so the poll below can tell an
        // empty answer from a pending one.
        auto got = std::make_shared<std::atomic<int>>(-1);
        asio::co_spawn(
            ex,
            [sem, got]() -> asio::awaitable<void> {
                auto q = co_await sem->acquire_owned();
                *got = q.has_value() ? 1 : 0;
            },
            asio::detached);
        // The close must meet a wait that is already queued; otherwise the test would show just
        // that a late acquire is refused.
        if (!co_await poll_until([&] { return sem->waiter_count() == 1; })) co_return false;
        sem->close();
        if (!co_await poll_until([&] { return got->load() >= 0; })) co_return false;
        // Closing ends the queued wait without a permit, and a new try gets none either.
        co_return got->load() == 0 && !sem->try_acquire_owned();
    });
    EXPECT_TRUE(ok);
}

TEST(BoundedQueue, ProducersNeverBlockAndSeeFullAndClosed) {
    auto q = BoundedQueue<int>::create(2);
    EXPECT_EQ(q->try_push(1), PushResult::pushed);
    EXPECT_EQ(q->try_push(2), PushResult::pushed);
    // Passed as a named variable to show that a refused push leaves the value with the caller,
    // which a retry loop depends on.
    int kept = 3;
    EXPECT_EQ(q->try_push(kept), PushResult::full);
    EXPECT_EQ(kept, 3);
    q->close();
    // The queue is still full at this point, so closed takes precedence over full in the answer.
    EXPECT_EQ(q->try_push(4), PushResult::closed);
    // Entries queued before the close are still drained.
    EXPECT_EQ(q->try_pop(), 1);
    EXPECT_EQ(q->try_pop(), 2);
    // try_pop() does not wait: an empty queue gives nullopt.
    EXPECT_EQ(q->try_pop(), std::nullopt);
}

TEST(BoundedQueue, TryPopManyTakesUpToItsLimitInOrderAfterWhatTheBatchHeld) {
    struct Case {
        int queued;
        std::size_t max;
        std::size_t taken;
        bool closed;
    };
    // Covers a limit below, equal to and above what is queued, a limit of zero, and an empty
    // queue.
    for (const Case& c : {Case{5, 3, 3, false}, Case{5, 5, 5, false}, Case{5, 9, 5, true},
                          Case{5, 0, 0, false}, Case{0, 4, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.queued << " queued, up to " << c.max);
        auto q = BoundedQueue<int>::create(8);
        for (int i = 0; i < c.queued; ++i) ASSERT_EQ(q->try_push(i), PushResult::pushed);
        if (c.closed) q->close();  // a closed queue still gives what it held
        // The -1 stands for what the batch held before; the popped entries must be appended after
        // it, not replace it.
        std::vector<int> out{-1};
        EXPECT_EQ(q->try_pop_many(out, c.max), c.taken);
        ASSERT_EQ(out.size(), c.taken + 1);
        // With 5 queued and a limit of 3 the batch becomes -1, 0, 1, 2, so position i holds i - 1.
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], static_cast<int>(i) - 1);
        EXPECT_EQ(q->size(), static_cast<std::size_t>(c.queued) - c.taken);
        // What was not taken stays at the front in order: after taking 0, 1 and 2 the next pop
        // gives 3.
        if (c.taken < static_cast<std::size_t>(c.queued)) {
            EXPECT_EQ(q->try_pop(), static_cast<int>(c.taken));
        }
    }
}

TEST(BoundedQueue, SlotsReusedAcrossWrapsAndGrowthKeepOrderAndValues) {
    // Pushes (+n) and pops (-n) against a plain first-in first-out model; the
    // patterns wrap the ring, grow it while wrapped, drain it and refill it.
    struct Case {
        const char* name;
        std::vector<int> steps;
    };
    // The steps of each pattern add up to zero, so it ends drained. "wrap then grow" goes through
    // depths 6, 2, 7, 16 and 0.
    const std::vector<Case> cases = {
        {"wrap then grow", {+6, -4, +5, +9, -16}},
        {"steady depth", {+3, -2, +2, -2, +2, -2, +2, -2, +2, -3}},
        {"full, drain, refill", {+40, -40, +7, -3, +30, -34}},
        {"burst past the kept slots", {+300, -299, +5, -6, +9, -9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is above the deepest pattern, which reaches 300, so no push here may report
        // full.
        auto q = BoundedQueue<std::string>::create(512);
        std::deque<std::string> model;
        // Runs on across the steps, so each text within a pattern is different and a stale or
        // swapped slot shows up as a mismatch.
        int next = 0;
        for (int step : c.steps) {
            for (int i = 0; i < step; ++i) {
                // Long enough to live on the heap: a value left in a slot would show.
                std::string v = "entry number " + std::to_string(next++) + " of the pattern";
                // Copied into the model first, because the push may move the text out of v.
                model.push_back(v);
                ASSERT_EQ(q->try_push(v), PushResult::pushed);
            }
            // For a push step -step is negative and this loop does not run, just as the loop above
            // does not run for a pop step.
            for (int i = 0; i < -step; ++i) {
                auto v = q->try_pop();
                ASSERT_TRUE(v.has_value());
                EXPECT_EQ(*v, model.front());
                model.pop_front();
            }
            EXPECT_EQ(q->size(), model.size());
        }
        EXPECT_EQ(q->try_pop(), std::nullopt);
        // A drained queue holds only a few slots, whatever its bursts were.
        EXPECT_LE(q->slots(), 64u);
    }
}

TEST(BoundedQueue, SteadyPushAndDrainKeepsItsSlots) {
    auto q = BoundedQueue<int>::create(2048);
    std::vector<int> out;
    for (int round = 0; round < 1000; ++round) {
        // Round 3 pushes 15 to 19, so the first value drained in a round is round * 5.
        for (int i = 0; i < 5; ++i) ASSERT_EQ(q->try_push(round * 5 + i), PushResult::pushed);
        out.clear();
        ASSERT_EQ(q->try_pop_many(out, 16), 5u);
        EXPECT_EQ(out.front(), round * 5);
    }
    // Five entries at a time fit in eight slots. After 5000 pushes the storage has neither grown
    // towards the limit of 2048 nor been given back between rounds.
    EXPECT_EQ(q->slots(), 8u);
}

TEST(BoundedQueue, ManyProducerThreadsOneConsumer) {
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    // Small against the 8000 entries to come, so producers can run into a full queue and have to
    // retry.
    auto q = BoundedQueue<std::string>::create(64);
    const long sum = run_pool([q]() -> asio::awaitable<long> {
        std::vector<std::thread> producers;
        auto full_count = std::make_shared<std::atomic<long>>(0);
        for (int t = 0; t < kThreads; ++t) {
            producers.emplace_back([q, t, full_count] {
                for (int i = 0; i < kEach; ++i) {
                    // Thread t covers t * 2000 up to t * 2000 + 1999, so the four together produce
                    // each number from 0 to 7999 once.
                    std::string v = std::to_string(t * kEach + i);
                    // The same v is offered again after a full answer, which works because a
                    // refused push leaves it untouched.
                    while (q->try_push(v) == PushResult::full) {
                        ++*full_count;
                        std::this_thread::yield();
                    }
                }
            });
        }
        long total = 0;
        int received = 0;
        std::vector<std::string> batch;
        while (received < kThreads * kEach) {
            // Emptied before each call, since entries left from the last batch would be added to
            // the total twice.
            batch.clear();
            const std::size_t n = co_await q->pop_many(batch, 128);
            EXPECT_LE(n, 128u);
            for (auto& s : batch) total += std::stol(s);
            received += static_cast<int>(n);
        }
        // Joining blocks a pool thread, but by now everything has been received, so the producers
        // have no push left to wait for. Closing comes afterwards, so no producer can be refused.
        for (auto& p : producers) p.join();
        q->close();
        auto last = co_await q->pop();
        EXPECT_FALSE(last.has_value());
        co_return total;
    });
    const long n = kThreads * kEach;
    // The sum of 0 to 7999 is 31996000; a single lost or repeated entry would change it, except
    // for the entry 0.
    EXPECT_EQ(sum, n * (n - 1) / 2);
}

TEST(BoundedQueue, PopRacedAgainstTimerLeavesQueueUsable) {
    auto q = BoundedQueue<int>::create(4);
    const int got = run_pool([q]() -> asio::awaitable<int> {
        auto r = co_await (q->pop() || sleep_for(10ms));
        // Nothing has been pushed, so the timer has to win. -1 marks that failure apart from the
        // -2 of a pop that ends empty.
        if (r.index() != 1) co_return -1;
        // The push may land before or after the next pop starts, and both must give 7. An
        // abandoned first pop still on the list could take the value instead. The thread holds its
        // own reference to the queue, as it is not joined.
        std::thread([q] { q->try_push(7); }).detach();
        auto v = co_await q->pop();
        co_return v.value_or(-2);
    });
    EXPECT_EQ(got, 7);
}

TEST(Watch, ReceiversSeeLatestValueAndWaitForChange) {
    WatchSender<int> tx(0);
    auto rx = tx.subscribe();
    // The value present when subscribing counts as already seen.
    EXPECT_FALSE(rx.has_changed());
    tx.send(1);
    tx.send(2);
    EXPECT_TRUE(rx.has_changed());
    EXPECT_EQ(rx.get(), 2);  // intermediate values are not queued
    // get() marked the latest value as seen, which settles both sends at once.
    EXPECT_FALSE(rx.has_changed());
    // The receiver is copied with 2 already seen, so changed() has to wait for the 5 instead of
    // returning at once.
    const bool ok = run_pool([&tx, rx]() mutable -> asio::awaitable<bool> {
        std::thread setter([&tx] {
            std::this_thread::sleep_for(10ms);
            tx.send(5);
        });
        const bool changed = co_await rx.changed();
        setter.join();
        EXPECT_TRUE(changed);
        EXPECT_EQ(rx.peek(), 5);
        EXPECT_FALSE(rx.has_changed());
        co_return changed&& rx.peek() == 5 && !rx.has_changed();
    });
    EXPECT_TRUE(ok);
}

TEST(Watch, WaitForShutdownFlagAndClose) {
    auto tx = std::make_shared<WatchSender<bool>>(false);
    auto rx = tx->subscribe();
    const std::vector<bool> results =
        run_pool([tx, rx]() mutable -> asio::awaitable<std::vector<bool>> {
            std::vector<bool> out;
            auto ex = co_await asio::this_coro::executor;
            // Several tasks watch the flag; one send wakes all of them.
            auto woken = std::make_shared<std::atomic<int>>(0);
            for (int i = 0; i < 3; ++i) {
                asio::co_spawn(
                    ex,
                    [r = rx, woken]() mutable -> asio::awaitable<void> {
                        if (co_await r.wait_for([](bool v) { return v; })) ++*woken;
                    },
                    asio::detached);
            }
            // The flag is still false, so the wait cannot finish and the timer wins with index 1.
            auto raced = co_await (rx.wait_for([](bool v) { return v; }) || sleep_for(10ms));
            out.push_back(raced.index() == 1);
            // It does not matter whether the three tasks are waiting by now: wait_for also accepts
            // a value that already holds, as the check after the poll shows.
            tx->send(true);
            out.push_back(co_await poll_until([&] { return woken->load() == 3; }));
            out.push_back(co_await rx.wait_for([](bool v) { return v; }));  // already true
            tx->close();
            // The wait before it has already seen the true value, so nothing new is left and the
            // close makes changed() answer false.
            out.push_back(!(co_await rx.changed()));
            co_return out;
        });
    EXPECT_EQ(results, (std::vector<bool>{true, true, true, true}));
}

TEST(OneShot, ValueFromAnotherThreadAndDroppedSender) {
    auto [tx, rx] = make_oneshot<std::string>();
    auto [tx2, rx2] = make_oneshot<std::string>();
    // Capturing by reference works because run_pool blocks until the body is done, so the
    // receivers outlive it.
    auto results = run_pool([&]() -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> out;
        std::thread t([s = std::move(tx)]() mutable {
            std::this_thread::sleep_for(5ms);
            EXPECT_TRUE(s.send("hello"));
        });
        out.push_back((co_await rx.receive()).value_or("none"));
        t.join();
        // The sender belongs to the closure and goes with it. The join puts that before the
        // receive, which must then come back empty instead of waiting.
        std::thread([s = std::move(tx2)]() mutable { (void)s; }).join();  // dropped unsent
        out.push_back((co_await rx2.receive()).value_or("none"));
        co_return out;
    });
    EXPECT_EQ(results, (std::vector<std::string>{"hello", "none"}));
}

TEST(OneShot, SendToGoneReceiverAndBlockingReceive) {
    {
        auto [tx, rx] = make_oneshot<int>();
        {
            // Moving the receiver into this inner scope ends its life at the closing brace, while
            // the sender lives on.
            auto gone = std::move(rx);
        }
        EXPECT_TRUE(tx.receiver_gone());
        // The false result tells the sender that its value reached nobody.
        EXPECT_FALSE(tx.send(1));
    }
    auto [tx, rx] = make_oneshot<int>();
    std::thread t([s = std::move(tx)]() mutable { s.send(9); });
    // Blocks the test's own thread without an io_context. The value may arrive before or after the
    // call; both give 9.
    EXPECT_EQ(rx.receive_blocking(), 9);
    t.join();
    EXPECT_TRUE(rx.is_finished());
}

}  // namespace
}  // namespace orvane::server::async
