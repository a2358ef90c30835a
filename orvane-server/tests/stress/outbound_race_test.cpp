// Producers on many threads push into one outbound queue while its receiver
// takes, arms, looks and waits as the connection loop does: every entry
// arrives, and no wait runs out while an entry sits in the queue.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "orvane/server/outbound.hpp"

namespace orvane::server {
namespace {

TEST(OutboundRace, AReceiverThatArmsBeforeItLooksMissesNoPush) {
    constexpr int kProducers = 4;
    constexpr int kEach = 3000;
    auto [tx, rx] = make_outbound_queue(kProducers * kEach, std::size_t{1} << 30);
    asio::io_context io;
    asio::steady_timer timer(io);
    bool woken = false;
    rx.bind(io.get_executor(), [](void* w) { *static_cast<bool*>(w) = true; }, &woken);
    const auto frame = std::make_shared<const protocol::Bytes>(protocol::Bytes(8, 7));
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                // Every other producer pushes in wake batches, as the tick does.
                std::unique_ptr<OutboundWakeBatch> batch;
                if (p % 2 == 1 && i % 8 == 0) batch = std::make_unique<OutboundWakeBatch>();
                OutboundPacket e = OutboundPacket::preframed(frame);
                ASSERT_EQ(tx.try_push(e), SendResult::sent);
                if (i % 64 == 0) std::this_thread::yield();
            }
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::size_t received = 0;
    int lost_wakes = 0;
    int round = 0;
    int ran_out_round = -1;
    std::vector<OutboundPacket> out;
    while (received < std::size_t{kProducers * kEach} &&
           std::chrono::steady_clock::now() < deadline) {
        out.clear();
        if (const std::size_t n = rx.try_recv_many(out, 128); n > 0) {
            received += n;
            continue;
        }
        rx.arm();
        if (!rx.empty()) continue;
        // Sleeps until the queue's wake, or the timer runs out first.
        woken = false;
        ++round;
        timer.expires_after(std::chrono::seconds(2));
        timer.async_wait([&ran_out_round, r = round](const std::error_code& ec) {
            if (!ec) ran_out_round = r;
        });
        io.restart();
        while (!woken && ran_out_round != round) io.run_one();
        if (ran_out_round == round && !rx.empty()) ++lost_wakes;
    }
    for (auto& t : producers) t.join();
    rx.unbind();
    io.restart();
    io.poll();
    EXPECT_EQ(received, std::size_t{kProducers * kEach});
    EXPECT_EQ(lost_wakes, 0);
}

}  // namespace
}  // namespace orvane::server
