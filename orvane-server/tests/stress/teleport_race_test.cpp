// Teleports of one player racing from several threads, with a watcher who sees
// him: whatever the interleaving, the client is sent the position the server
// kept last, so does the watcher, and nothing stays counted as in flight once
// the connection has written what was queued. Lock order checked throughout.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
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

// A connection that writes a lone teleport the moment it is queued, to a
// client that answers at once: by then nothing may still count as in flight,
// or the answer is dropped as a stale move while the teleport call finishes.
TEST_F(TeleportRace, AnInstantAnswerFindsNoTeleportInFlight) {
    auto& mover = join("Mover", {0.5, 4, 0.5, 0, 0, true});
    drain_all();
    constexpr int kRounds = 3000;
    std::atomic<int> written{0};
    std::atomic<int> answers_dropped{0};
    std::atomic<bool> stop{false};
    std::thread connection([&] {
        std::vector<OutboundPacket> raw;
        while (!stop.load(std::memory_order_acquire)) {
            raw.clear();
            mover.rx.try_recv_many(raw, 64);
            for (const auto& e : raw) {
                if (e.kind() != OutboundPacket::Kind::Packet ||
                    !std::holds_alternative<cb::PlayerPosLook>(*e.packet()))
                    continue;
                mover.player->pending_teleports.fetch_sub(1, std::memory_order_acq_rel);
                if (mover.player->pending_teleports.load(std::memory_order_acquire) != 0)
                    answers_dropped.fetch_add(1);
                written.fetch_add(1, std::memory_order_release);
            }
        }
    });
    const types::Location targets[] = {{1.5, 4, 1.5, 0, 0, true}, {3.5, 4, 2.5, 90, 0, true}};
    bool all_written = true;
    for (int round = 0; round < kRounds && all_written; ++round) {
        ASSERT_TRUE(api->teleport_player(mover.uuid(), targets[round % 2]));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (written.load(std::memory_order_acquire) <= round && all_written) {
            all_written = std::chrono::steady_clock::now() < deadline;
            std::this_thread::yield();
        }
    }
    stop.store(true, std::memory_order_release);
    connection.join();
    EXPECT_TRUE(all_written) << "the connection never took a teleport";
    EXPECT_EQ(answers_dropped.load(), 0) << "of " << written.load();
    EXPECT_EQ(mover.player->pending_teleports.load(), 0);
}

}  // namespace
}  // namespace orvane::server::ifacetest
