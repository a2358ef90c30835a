// Tests of the chunk load pool: thread counts and names, refusal after
// shutdown, panicking jobs, dropped jobs' clean-up, self-drop on a worker and
// awaited results, including a real chunk generated on the pool.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "orvane/common/log.hpp"
#include "orvane/server/chunk_pool.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server {
namespace {

using namespace std::chrono_literals;

std::string thread_name() {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

// Sets a flag when destroyed, so a dropped job's clean-up can be seen.
struct DropFlag {
    std::shared_ptr<std::atomic<int>> drops;
    explicit DropFlag(std::shared_ptr<std::atomic<int>> d) : drops(std::move(d)) {}
    DropFlag(DropFlag&& o) noexcept : drops(std::move(o.drops)) {}
    ~DropFlag() {
        if (drops) ++*drops;
    }
};

TEST(ChunkLoadPool, ThreadCountsAndNames) {
    struct Case {
        std::size_t requested, started;
    };
    for (const Case c : {Case{0, 1}, Case{100, 64}, Case{3, 3}}) {
        ChunkLoadPool pool(c.requested);
        EXPECT_EQ(pool.thread_count(), c.started);
        EXPECT_FALSE(pool.is_closed());
    }
    ChunkLoadPool pool(3);
    std::latch all_running(4);  // three workers and this thread
    std::mutex mu;
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pool.spawn([&] {
            {
                std::lock_guard<std::mutex> l(mu);
                names.insert(thread_name());
            }
            all_running.arrive_and_wait();  // holds each worker until all three run a job
        }));
    }
    all_running.arrive_and_wait();
    pool.shutdown();
    EXPECT_EQ(names, (std::set<std::string>{"orvane-chunk-0", "orvane-chunk-1", "orvane-chunk-2"}));
    EXPECT_EQ(pool.debug_string(),
              "ChunkLoadPool { thread_count: 3, pending_jobs: 0, closed: true }");
}

TEST(ChunkLoadPool, ClosedPoolRefusesAndDropsJobs) {
    ChunkLoadPool pool(2);
    pool.shutdown();
    pool.shutdown();  // second call: nothing left to join
    auto drops = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> ran{false};
    EXPECT_FALSE(pool.spawn([flag = DropFlag(drops), &ran] { ran = true; }));
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(drops->load(), 1);
    EXPECT_TRUE(pool.is_closed());
}

TEST(ChunkLoadPool, PanickingJobIsLoggedAndWorkerGoesOn) {
    common::log::Capture capture;
    ChunkLoadPool pool(1);
    std::promise<void> second;
    pool.spawn([] { throw std::runtime_error("boom"); });
    pool.spawn([] { throw 42; });
    pool.spawn([&] { second.set_value(); });
    ASSERT_EQ(second.get_future().wait_for(5s), std::future_status::ready);
    pool.shutdown();
    std::vector<std::string> panics;
    for (const auto& r : capture.records()) {
        if (r.message == "chunk load pool worker caught panic in job") {
            ASSERT_NE(r.field("worker"), nullptr);
            EXPECT_EQ(*r.field("worker"), "0");
            panics.push_back(*r.field("panic"));
        }
    }
    EXPECT_EQ(panics, (std::vector<std::string>{"boom", "non-string panic payload"}));
}

TEST(ChunkLoadPool, ShutdownDuringFirstJobDropsTheRest) {
    auto pool = std::make_unique<ChunkLoadPool>(1);
    auto drops = std::make_shared<std::atomic<int>>(0);
    std::promise<void> started;
    std::promise<void> release;
    auto release_f = release.get_future().share();
    std::atomic<int> completed{0};
    pool->spawn([&, release_f] {
        started.set_value();
        release_f.wait();
        ++completed;
    });
    for (int i = 0; i < 9; ++i) pool->spawn([flag = DropFlag(drops), &completed] { ++completed; });
    started.get_future().wait();
    EXPECT_EQ(pool->pending_jobs(), 9u);
    std::thread closer([&] { pool->shutdown(); });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!pool->is_closed() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(pool->is_closed()) << "the pool never closed";
    EXPECT_EQ(pool->pending_jobs(), 0u);
    release.set_value();
    closer.join();
    EXPECT_EQ(completed.load(), 1);
    EXPECT_EQ(drops->load(), 9);
}

TEST(ChunkLoadPool, LastReferenceDroppedOnWorkerDoesNotDeadlock) {
    common::log::Capture capture;
    auto pool = std::make_shared<ChunkLoadPool>(2);
    std::promise<void> done;
    ChunkLoadPool* raw = pool.get();
    raw->spawn([p = std::move(pool), &done]() mutable {
        p.reset();  // the pool's destructor runs here, on a worker
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
    bool warned = false;
    for (int i = 0; i < 100 && !warned; ++i) {
        for (const auto& r : capture.records()) {
            if (r.message == "skipping self-join during ChunkLoadPool::shutdown") {
                warned = true;
                ASSERT_NE(r.field("worker"), nullptr);
                EXPECT_TRUE(r.field("worker")->starts_with("orvane-chunk-"));
            }
        }
        if (!warned) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(warned);
}

TEST(ChunkLoadPool, AwaitedResultsAndRealChunkWork) {
    ChunkLoadPool pool(2);
    ChunkLoadPool closed(1);
    closed.shutdown();
    auto world = world::World::create("pool_test", world::create_generator("flat", 1), std::nullopt,
                                      types::Difficulty{}, types::Dimension{});
    asio::io_context io;
    auto fut = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<std::vector<int>> {
            std::vector<int> out;
            auto v = co_await pool.spawn_result([] { return 41 + 1; });
            out.push_back(v.value_or(-1));
            auto refused = co_await closed.spawn_result([] { return 1; });
            out.push_back(refused.value_or(-1));
            auto threw = co_await pool.spawn_result([]() -> int { throw std::runtime_error("x"); });
            out.push_back(threw.value_or(-1));
            // A chunk generated by a pool worker.
            // Named first: g++ 12 mishandles capturing temporaries inside co_await expressions.
            auto load_job = [world] { return world->get_or_load_chunk(3, -2).has_value(); };
            auto loaded = co_await pool.spawn_result(std::move(load_job));
            out.push_back(loaded.value_or(false) ? 1 : 0);
            co_return out;
        },
        asio::use_future);
    io.run();
    EXPECT_EQ(fut.get(), (std::vector<int>{42, -1, -1, 1}));
}

}  // namespace
}  // namespace orvane::server
