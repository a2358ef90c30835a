// The server's shared structures from many threads at once, on a synthetic
// server with a real chunk load pool: teleports that stream chunks, the tick's
// chunk flush and game phases, idle sweeps, chests opened, filled and closed,
// items dropped and despawned, pre-login slots queued and taken back, players
// leaving through the session tear-down. The lock order is checked as it runs.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "orvane/server/admission.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/chunk_pool.hpp"
#include "orvane/server/chunks/idle.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/network/session.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/manager.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server {
namespace {

using namespace std::chrono_literals;

constexpr int kPlayers = 8;
constexpr auto kRunFor = 3s;
constexpr auto kDeadlockAfter = 45s;
const types::BlockPos kChests[] = {{1, 4, 1}, {3, 4, 1}};

struct Seat {
    std::mutex mutex;  // held while the seat's player is replaced; guards the two fields below
    PlayerPtr player;
    std::shared_ptr<OutboundReceiver> queue;
};

class SharedStateRace : public ::testing::Test {
protected:
    SharedStateRace() : owner(std::make_shared<ServerInner>(types::config::ServerConfig{})) {
        common::lock_order::enable_checks();
        ServerInner& s = *owner;
        world =
            world::World::create("world", std::make_shared<world::FlatGenerator>(), std::nullopt,
                                 types::Difficulty::Normal, types::Dimension::Overworld);
        EXPECT_TRUE(s.worlds->register_world("world", world).has_value());
        s.default_world_name = "world";
        for (const auto& pos : kChests)
            world->set_block(pos, types::BlockState::from_id_meta(54, 2).raw());
        s.chunk_pool = std::make_shared<ChunkLoadPool>(2);
        s.chunks = make_chunk_services(s);
        install_game_state(s);
    }
    ~SharedStateRace() override { owner->chunk_pool->shutdown(); }

    ServerInner& server() { return *owner; }
    SimContext& sim() { return server().game->sim; }

    // The caller holds seat.mutex.
    void seat_new_player(Seat& seat, int serial) {
        const std::string name = "R" + std::to_string(serial);
        auto profile = types::GameProfile::offline(name);
        world::PlayerState state(
            serial, profile, types::Location{0.5, 4, 0.5, 0, 0, true}, types::GameMode::Survival,
            world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        state.view_distance = 2;
        auto created = ConnectedPlayer::create(types::EntityId(serial), profile, 47, "1.8.9",
                                               "world", std::move(state));
        register_online_player(server(), created.player, lower_case_name(name));
        seat.player = created.player;
        seat.queue = std::make_shared<OutboundReceiver>(std::move(created.outbound));
    }
    Seat& any_seat(std::mt19937& rng) {
        return seats[std::uniform_int_distribution<int>(0, kPlayers - 1)(rng)];
    }
    PlayerPtr pick(std::mt19937& rng) {
        Seat& s = any_seat(rng);
        std::lock_guard lock(s.mutex);
        return s.player;
    }

    std::shared_ptr<ServerInner> owner;
    std::shared_ptr<world::World> world;
    std::array<Seat, kPlayers> seats;
    std::atomic<int> serials{1};
};

TEST_F(SharedStateRace, StreamsChestsDropsAndPreLoginSlotsAtOnce) {
    for (auto& s : seats) {
        std::lock_guard lock(s.mutex);
        seat_new_player(s, serials.fetch_add(1));
    }
    const auto until = std::chrono::steady_clock::now() + kRunFor;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> teleports{0}, chest_uses{0}, drops{0}, leaves{0}, evictions{0};

    auto teleporter = [&](int seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::uniform_real_distribution<double> at(-120, 120);
        while (std::chrono::steady_clock::now() < until) {
            auto p = pick(rng);
            if (!p) continue;
            api::teleport_player(sim(), p, types::Location{at(rng), 4, at(rng), 0, 0, true});
            teleports.fetch_add(1);
        }
    };
    auto chest_user = [&](int seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        while (std::chrono::steady_clock::now() < until) {
            // The seat stays held: a window is opened only for a player still online.
            Seat& seat = any_seat(rng);
            std::lock_guard lock(seat.mutex);
            const PlayerPtr& p = seat.player;
            const auto& pos = kChests[rng() % 2];
            const types::ItemStack item{static_cast<std::int16_t>(1 + rng() % 5),
                                        static_cast<std::int8_t>(1 + rng() % 16), 0, std::nullopt};
            switch (rng() % 4) {
                case 0:
                    open_world_chest(sim(), p->uuid(), "world", pos,
                                     types::ChatComponent::text("Chest"));
                    break;
                case 1:
                    (void)api::deposit_to_chest(sim(), "world", pos, item);
                    break;
                case 2:
                    (void)api::deposit_to_ender_chest(sim(), p->uuid(), item);
                    break;
                default:
                    set_player_open_container(sim(), p, std::nullopt);
                    return_cursor_item(sim(), p);
                    break;
            }
            chest_uses.fetch_add(1);
        }
    };
    auto dropper = [&](int seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::uniform_real_distribution<double> at(-8, 8);
        WorldSimContext& ws = server().game->world_sim;
        while (std::chrono::steady_clock::now() < until) {
            if (rng() % 64 == 0) {
                despawn_dropped_items_in_world(ws, "world");
            } else {
                spawn_dropped_item_with_delay(ws, "world", types::Location{at(rng), 5, at(rng)},
                                              types::ItemStack{4, 1, 0, std::nullopt}, 0, 0, 0, 0);
                (void)indexed_dropped_item_count(server().game->dropped_items, "world");
            }
            drops.fetch_add(1);
        }
    };
    auto leaver = [&](int seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        while (std::chrono::steady_clock::now() < until) {
            Seat& s = any_seat(rng);
            {
                std::lock_guard lock(s.mutex);
                network::PlayerSessionGuard(owner, s.player).cleanup();
                seat_new_player(s, serials.fetch_add(1));
            }
            leaves.fetch_add(1);
            std::this_thread::sleep_for(2ms);
        }
    };
    auto handshakes = [&] {
        PendingHandshakes pending;
        std::mt19937 rng(7);
        while (std::chrono::steady_clock::now() < until) {
            auto slot = std::make_shared<UnauthSlot>();
            pending.add(slot);
            if (rng() % 2 == 0) pending.remove(*slot);
            if (rng() % 3 == 0) {
                (void)pending.take_oldest();
                evictions.fetch_add(1);
            }
        }
        while (pending.size() > 0) (void)pending.take_oldest();
    };
    auto ticker = [&] {
        std::uint64_t tick = 0;
        while (!stop.load()) {
            server().current_tick_value.store(++tick);
            const auto snapshot = server().all_players();
            flush_pending_chunk_streams_with_snapshot(*server().chunks, snapshot);
            run_game_tick_phases(server(), tick, snapshot);
            if (tick % 20 == 0) schedule_idle_chunk_sweep(*server().chunks);
            // The connection tasks' side: empty every queue.
            for (auto& s : seats) {
                std::shared_ptr<OutboundReceiver> q;
                {
                    std::lock_guard lock(s.mutex);
                    q = s.queue;
                }
                std::vector<OutboundPacket> drained;
                if (q) q->try_recv_many(drained, 1 << 16);
            }
            std::this_thread::sleep_for(1ms);
        }
    };

    auto all_done = std::async(std::launch::async, [&] {
        std::thread tick_thread(ticker);
        std::vector<std::thread> workers;
        for (int i = 0; i < 2; ++i) workers.emplace_back(teleporter, 10 + i);
        for (int i = 0; i < 2; ++i) workers.emplace_back(chest_user, 20 + i);
        workers.emplace_back(dropper, 30);
        workers.emplace_back(leaver, 40);
        workers.emplace_back(handshakes);
        for (auto& t : workers) t.join();
        stop.store(true);
        tick_thread.join();
        for (auto& s : seats) {
            std::lock_guard lock(s.mutex);
            network::PlayerSessionGuard(owner, std::exchange(s.player, nullptr)).cleanup();
        }
    });
    if (all_done.wait_for(kDeadlockAfter) != std::future_status::ready) {
        std::fprintf(stderr, "shared state race: no progress after %lld s, a deadlock\n",
                     static_cast<long long>(kDeadlockAfter.count()));
        std::abort();
    }
    all_done.get();

    EXPECT_GT(teleports.load(), 0U);
    EXPECT_GT(chest_uses.load(), 0U);
    EXPECT_GT(drops.load(), 0U);
    EXPECT_GT(leaves.load(), 0U);
    EXPECT_GT(evictions.load(), 0U);
    // Everyone left: no chest keeps a viewer and no stream is still counted.
    EXPECT_EQ(server().online_player_count(), 0U);
    EXPECT_TRUE(server().game->containers.chest_viewers.lock()->empty());
    EXPECT_EQ(server().pending_chunk_stream_players.load(), 0U);
}

}  // namespace
}  // namespace orvane::server
