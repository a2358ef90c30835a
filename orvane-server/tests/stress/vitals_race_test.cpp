// A connection thread opening hurt windows and effects while the tick thread
// runs the vitals pass: whatever the order, each is counted down and ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "orvane/server/sim/vitals.hpp"
#include "sim/sim_fixture.hpp"

namespace orvane::server::testing {
namespace {

class VitalsRace : public SimFixture {};

TEST_F(VitalsRace, WindowsAndEffectsOpenedBesideThePassEnd) {
    auto p = add_player("Racer", 1, {0, 64, 0, 0, 0, true});
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> tick{1};
    std::thread pass([&] {
        const std::vector<PlayerPtr> snapshot{p.player};
        while (!stop.load(std::memory_order_acquire))
            tick_player_vitals_with_snapshot(ctx, tick.fetch_add(1), snapshot);
    });
    const auto ended = [&] {
        const bool healed = p.player->hurt_state.lock()->hurt_ticks == 0;
        return healed && p.player->potion_effects.lock()->empty();
    };
    constexpr int kRounds = 300;
    int left_open = 0;
    for (int round = 0; round < kRounds && left_open == 0; ++round) {
        *p.player->hurt_state.lock() = HurtState{1.0F, 3};
        {
            auto g = p.player->potion_effects.lock();
            (*g)[5] = {0, tick.load() + 3};
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ended() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        if (!ended()) ++left_open;
        (void)p.take();
    }
    stop.store(true, std::memory_order_release);
    pass.join();
    EXPECT_EQ(left_open, 0);
}

}  // namespace
}  // namespace orvane::server::testing
