// One tick of the world simulation (vitals, arrows, dropped items, with the
// merge pass) on a flat world with 500 dropped items, 100 arrows in flight
// and 20 players who track all of them; the same without players, and with
// nothing in it. sim_vitals_walkers: the vitals pass alone over a crowd at
// full health with no effects, as the load driver's bots stand.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/arrows.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "orvane/server/sim/vitals.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;

constexpr int kArea = 64;  // items, arrows and players lie in a 64 x 64 square around the origin

struct SimBench {
    ServerInner server{types::config::ServerConfig{}};
    std::shared_ptr<world::World> world;
    std::vector<PlayerPtr> players;
    std::vector<OutboundReceiver> queues;
    std::mt19937 rng{42};

    explicit SimBench(int player_count) {
        world =
            world::World::create("world", std::make_shared<world::FlatGenerator>(), std::nullopt,
                                 types::Difficulty::Normal, types::Dimension::Overworld);
        (void)server.worlds->register_world("world", world);
        server.default_world_name = "world";
        for (int cx = -kArea / 32 - 1; cx <= kArea / 32; ++cx)
            for (int cz = -kArea / 32 - 1; cz <= kArea / 32; ++cz)
                world->ensure_chunk_loaded(cx, cz);
        install_game_state(server);
        {
            auto lock = server.live_config.lock();
            lock->world.pvp = true;
        }
        std::uniform_real_distribution<double> at(-kArea / 2.0, kArea / 2.0);
        for (int i = 0; i < player_count; ++i) {
            const std::string name = "Bench" + std::to_string(i);
            auto profile = types::GameProfile::offline(name);
            const types::Location loc{at(rng), 4.0, at(rng), 0, 0, true};
            world::PlayerState state(
                100000 + i, profile, loc, types::GameMode::Survival,
                world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
            auto created = ConnectedPlayer::create(types::EntityId(100000 + i), profile, 47,
                                                   "1.8.9", "world", std::move(state));
            register_online_player(server, created.player, lower_case_name(name));
            players.push_back(created.player);
            queues.push_back(std::move(created.outbound));
        }
    }

    GameState& game() { return *server.game; }

    // Empties the world of items and arrows and of what the players track and were sent.
    void clear() {
        auto& e = game().entities;
        e.dropped_items.remove_if([](const auto&, const auto&) { return true; });
        e.arrows.remove_if([](const auto&, const auto&) { return true; });
        game().dropped_items.remove_if([](const auto&, const auto&) { return true; });
        for (auto& p : players) {
            auto g = p->tracked_world_entities.lock();
            g->clear();
        }
        drain();
    }
    void drain() {
        std::vector<OutboundPacket> sink;
        for (auto& q : queues) {
            sink.clear();
            q.try_recv_many(sink, 1U << 20);
        }
    }

    // Items falling from 1 to 3 blocks up, ten kinds so that some stacks merge;
    // arrows shot from 20 blocks up at a few blocks per tick.
    void fill(int items, int arrows) {
        std::uniform_real_distribution<double> at(-kArea / 2.0, kArea / 2.0);
        std::uniform_real_distribution<double> up(5.0, 7.0);
        std::uniform_real_distribution<double> v(-0.1, 0.1);
        std::uniform_real_distribution<double> shot(-2.0, 2.0);
        std::vector<types::EntityId> ids;
        for (int i = 0; i < items; ++i) {
            const types::ItemStack item{static_cast<std::int16_t>(1 + i % 10), 1, 0, std::nullopt};
            ids.push_back(spawn_dropped_item_with_delay(
                game().world_sim, "world", types::Location{at(rng), up(rng), at(rng), 0, 0, false},
                item, 0, v(rng), 0.2, v(rng)));
        }
        for (int i = 0; i < arrows; ++i) {
            entities::ArrowEntry a;
            a.world = "world";
            a.location = types::Location{at(rng), 20.0, at(rng), 0, 0, false};
            a.velocity = entities::Velocity3{shot(rng), 0.5, shot(rng)};
            a.entity_id = server.allocate_entity_id();
            ids.push_back(a.entity_id);
            game().entities.arrows.insert(a.entity_id, a);
        }
        for (auto& p : players) {
            auto g = p->tracked_world_entities.lock();
            g->insert(ids.begin(), ids.end());
        }
        drain();
    }

    void tick(std::uint64_t n) {
        tick_player_vitals_with_snapshot(game().world_sim, n, players);
        tick_arrows_with_snapshot(game().world_sim, players);
        tick_dropped_items_with_snapshot(game().world_sim, n, players);
    }
};

// Tick numbers that are multiples of 4 and 10: merging and the resting re-check both run.
// Arguments: items, arrows, players (who all track every item and arrow).
void sim_tick_items_and_arrows(benchmark::State& state) {
    SimBench bench(static_cast<int>(state.range(2)));
    const int items = static_cast<int>(state.range(0));
    const int arrows = static_cast<int>(state.range(1));
    std::uint64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.clear();
        bench.fill(items, arrows);
        n += 20;
        state.ResumeTiming();
        bench.tick(n);
    }
    state.counters["items_left"] = static_cast<double>(bench.game().entities.dropped_items.size());
    state.counters["arrows_left"] = static_cast<double>(bench.game().entities.arrows.size());
}
BENCHMARK(sim_tick_items_and_arrows)
    ->Args({500, 100, 20})
    ->Args({500, 100, 0})
    ->Args({500, 0, 0})
    ->Args({0, 100, 0})
    ->Args({0, 0, 20})
    ->Unit(benchmark::kMicrosecond);

// Twenty ticks in a row from the same start: items land, rest and merge, arrows stick.
void sim_twenty_ticks_items_and_arrows(benchmark::State& state) {
    SimBench bench(20);
    std::uint64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.clear();
        bench.fill(500, 100);
        state.ResumeTiming();
        for (int i = 0; i < 20; ++i) {
            bench.tick(++n);
            // The clients read their queues between ticks.
            state.PauseTiming();
            bench.drain();
            state.ResumeTiming();
        }
    }
    state.counters["items_left"] = static_cast<double>(bench.game().entities.dropped_items.size());
}
BENCHMARK(sim_twenty_ticks_items_and_arrows)->Unit(benchmark::kMillisecond);

// Twenty ticks of the vitals pass on their own, so a profiler can count them apart.
[[gnu::noinline]] void vitals_ticks(SimBench& bench, std::uint64_t& n) {
    for (int i = 0; i < 20; ++i)
        tick_player_vitals_with_snapshot(bench.game().world_sim, ++n, bench.players);
}

// Arguments: players; 1 for creative (the load driver's default), 0 for survival.
void sim_vitals_walkers(benchmark::State& state) {
    SimBench bench(static_cast<int>(state.range(0)));
    const auto mode = state.range(1) != 0 ? types::GameMode::Creative : types::GameMode::Survival;
    for (auto& p : bench.players) p->state.lock()->gamemode = mode;
    std::uint64_t n = 0;
    for (auto _ : state) vitals_ticks(bench, n);
    bench.drain();
}
BENCHMARK(sim_vitals_walkers)
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
