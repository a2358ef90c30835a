// A watched flag read by many threads without the channel's lock while its
// sender keeps sending: no reader sees the values go backwards, and none
// marks a change seen without having read its value.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "orvane/server/async/watch.hpp"

namespace orvane::server::async {
namespace {

TEST(WatchRace, ReadersFollowEverySendToTheLast) {
    constexpr int kLast = 20000;
    constexpr int kReaders = 6;
    WatchSender<int> tx(0);
    std::atomic<int> behind{0};
    std::vector<int> last_seen(kReaders, 0);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r, rx = tx.subscribe()]() mutable {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            int last = 0;
            while (last != kLast && std::chrono::steady_clock::now() < deadline) {
                if (!rx.has_changed()) continue;
                const int v = rx.get();
                if (v < last) behind.fetch_add(1);
                last = v;
            }
            last_seen[r] = last;
        });
    }
    for (int v = 1; v <= kLast; ++v) tx.send(v);
    for (auto& t : readers) t.join();
    EXPECT_EQ(behind.load(), 0);
    for (int r = 0; r < kReaders; ++r) EXPECT_EQ(last_seen[r], kLast) << "reader " << r;
}

TEST(WatchRace, ClosingIsSeenByEveryReader) {
    auto tx = std::make_unique<WatchSender<bool>>(false);
    std::vector<WatchReceiver<bool>> rxs(4, tx->subscribe());
    std::atomic<int> closed{0};
    std::vector<std::thread> readers;
    for (auto& rx : rxs) {
        readers.emplace_back([&rx, &closed] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!rx.is_closed() && std::chrono::steady_clock::now() < deadline) {
            }
            if (rx.is_closed() && rx.peek()) closed.fetch_add(1);
        });
    }
    tx->send(true);
    tx.reset();
    for (auto& t : readers) t.join();
    EXPECT_EQ(closed.load(), 4);
}

}  // namespace
}  // namespace orvane::server::async
