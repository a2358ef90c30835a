// A connection thread keeping a player's fall and rise in the air while
// another thread resets them once it has seen each write done: the reset reads
// their flags without the locks and must still clear what the write left.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sim/sim_fixture.hpp"

namespace orvane::server::testing {
namespace {

class FallRace : public SimFixture {};

TEST_F(FallRace, AResetAfterAWriteOnAnotherThreadClearsIt) {
    auto p = add_player("Faller", 1, {0, 64, 0, 0, 0, false});
    ConnectedPlayer& player = *p.player;
    constexpr int kRounds = 3000;
    std::atomic<int> turn{0};  // 0: the writer's, 1: the reset's
    std::thread reset([&] {
        for (int i = 0; i < kRounds; ++i) {
            while (turn.load(std::memory_order_acquire) != 1) std::this_thread::yield();
            player.reset_fall();
            player.set_last_air_dy(0.0);
            turn.store(0, std::memory_order_release);
        }
    });
    int left = 0;
    // One guard at a time: a peak and a rise share a rank.
    const auto kept = [&] {
        const double distance = *player.fall_distance.lock();
        const bool peak = player.fall_peak_y.lock()->has_value();
        const double rise = *player.last_air_dy.lock();
        return player.fall_kept() || distance != 0.0 || peak || rise != 0.0;
    };
    for (int i = 0; i < kRounds; ++i) {
        while (turn.load(std::memory_order_acquire) != 0) std::this_thread::yield();
        if (kept()) ++left;
        switch (i % 3) {
            case 0:
                *player.fall_distance.lock() += 0.5;
                break;
            case 1:
                *player.fall_peak_y.lock() = 70.0 + i;
                break;
            default:
                *player.fall_distance.lock() = 1.25;
                *player.fall_peak_y.lock() = 70.0;
                *player.last_air_dy.lock() = -0.0784;
                break;
        }
        turn.store(1, std::memory_order_release);
    }
    reset.join();
    if (kept()) ++left;
    EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace orvane::server::testing
