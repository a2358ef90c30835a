// Teleports of one player racing from several threads, with a watcher who sees
// him: whatever the interleaving, the client is sent the position the server
// kept last, so does the watcher, and nothing stays counted as in flight once
// the connection has written what was queued. Lock order checked throughout.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "iface/wired_fixture.hpp"
#include "orvane/server/entities/units.hpp"

namespace orvane::server::ifacetest {
namespace {

class TeleportRace : public WiredServer {};

// What the connection does when it writes a queued position.
void write_positions(Client& c, const std::vector<PlayClientbound>& got) {
    for (std::size_t i = 0; i < only<cb::PlayerPosLook>(got).size(); ++i)
        c.player->pending_teleports.fetch_sub(1, std::memory_order_acq_rel);
}

TEST_F(TeleportRace, TheLaterTargetWinsEverywhere) {
    auto& mover = join("Mover", {0.5, 4, 0.5, 0, 0, true});
    auto& watcher = join("Watcher", {2.5, 4, 2.5, 0, 0, true});
    drain_all();
    constexpr int kRounds = 200;
    const types::Location targets[] = {
        {1.5, 4, 1.5, 0, 0, true}, {-20.5, 4, 3.5, 90, 0, true}, {7.5, 4, -9.5, 180, 0, true}};
    for (int round = 0; round < kRounds; ++round) {
        std::barrier start(3);
        std::vector<std::thread> threads;
        for (const auto& t : targets) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                ASSERT_TRUE(api->teleport_player(mover.uuid(), t));
            });
        }
        for (auto& t : threads) t.join();

        const auto kept = mover.location();
        const auto got = mover.drain();
        const auto sent = only<cb::PlayerPosLook>(got);
        ASSERT_FALSE(sent.empty()) << "round " << round;
        EXPECT_EQ(sent.back().x, kept.x) << "round " << round;
        EXPECT_EQ(sent.back().z, kept.z) << "round " << round;
        write_positions(mover, got);
        EXPECT_EQ(mover.player->pending_teleports.load(), 0) << "round " << round;
        const auto seen = only<cb::EntityTeleport>(watcher.drain());
        if (!seen.empty()) {
            EXPECT_EQ(seen.back().x, entities::fixed_point(kept.x)) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace orvane::server::ifacetest
