// A connection's outbound receiver waiting as its loop does (forget the wakes,
// look at the queue without its lock, wait on the timer) while producer threads
// push and then close: it takes every entry and sees the close, with no wake lost.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "orvane/server/outbound.hpp"

namespace orvane::server {
namespace {

TEST(OutboundWakeRace, AnIdleReceiverMissesNoPushAndNoClose) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 5000;
    auto [tx, rx] = make_outbound_queue(64, std::size_t{1} << 20);
    asio::io_context io(1);
    asio::steady_timer timer(io);
    rx.bind(timer);

    std::size_t taken = 0;
    bool closed_seen = false;
    int waits = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::thread consumer([&] {
        std::vector<OutboundPacket> batch;
        while (std::chrono::steady_clock::now() < deadline) {
            batch.clear();
            if (rx.try_recv_many(batch, 16) > 0) {
                taken += batch.size();
                continue;
            }
            if (rx.is_closed_and_empty()) {
                closed_seen = true;
                break;
            }
            rx.arm();
            if (!rx.empty() || rx.is_closed_and_empty()) continue;
            // A lost wake sleeps past the deadline and fails the counts below.
            timer.expires_after(std::chrono::seconds(90));
            timer.async_wait([](const std::error_code&) {});
            io.restart();
            io.run_one();
            ++waits;
        }
    });

    std::atomic<int> full{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p, sender = tx]() mutable {
            for (int i = 0; i < kPerProducer; ++i) {
                for (;;) {
                    auto entry = OutboundPacket::preframed(
                        std::make_shared<const protocol::Bytes>(protocol::Bytes{
                            static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(i)}));
                    if (sender.try_push(entry) == SendResult::sent) break;
                    full.fetch_add(1, std::memory_order_relaxed);
                    std::this_thread::yield();
                }
                if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }
    for (auto& t : producers) t.join();
    tx.close();
    consumer.join();
    rx.unbind();

    EXPECT_EQ(taken, static_cast<std::size_t>(kProducers * kPerProducer));
    EXPECT_TRUE(closed_seen);
    EXPECT_GT(waits, 0);  // the receiver did go idle between bursts
}

}  // namespace
}  // namespace orvane::server
