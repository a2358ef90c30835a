// One server tick of 16 busy arenas (16 players and 200 drops each; every
// arena's second falls on the measured tick, the worst case), the time one
// arena's lock is held, a steady sidebar, a block plan in an arena of eight
// teams and generators, and the drain of 2,000 water blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/dizeraz/arena/hooks.hpp"
#include "orvane/dizeraz/arena/state.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "per_world_drops.hpp"

using namespace orvane;
using namespace orvane::dizeraz;

namespace {

// Teams stand 40 blocks apart along x: team 3 has x = 120, so it spawns at 120.5 and its bed lies
// at 120, 64, 10 to 11. Eight teams of two give the 16 places. The number n goes into both the id
// and the world name, so arenas built with different numbers never share a world.
ArenaConfig eight_teams(int n) {
    ArenaConfig c;
    c.id = "orvane_bench_" + std::to_string(n);
    c.world_name = "dz_bench_" + std::to_string(n);
    c.team_size = 2;
    c.max_players = 16;
    for (int i = 0; i < 8; ++i) {
        dizeraz_api::TeamArenaConfig t;
        t.color = dizeraz_api::all_team_colors[static_cast<std::size_t>(i)];
        const double x = 40.0 * i;
        t.spawn = {x + 0.5, 65.0, 0.5, 0.0F, 0.0F};
        t.forge = {x + 0.5, 65.0, 4.5, 0.0F, 0.0F};
        t.shop_npc = {x + 3.5, 65.0, 0.5, 0.0F, 0.0F};
        t.upgrade_npc = {x - 2.5, 65.0, 0.5, 0.0F, 0.0F};
        t.bed_foot = {static_cast<std::int32_t>(x), 64, 10};
        t.bed_head = {static_cast<std::int32_t>(x), 64, 11};
        c.teams.push_back(t);
    }
    // Generators sit halfway between neighbouring teams, at x 20, 60, 100 and 140, diamonds at z
    // 30 and emeralds at z -30.
    for (int g = 0; g < 4; ++g) {
        c.diamond_generators.push_back({20.0 + 40.0 * g, 65.0, 30.0, std::nullopt});
        c.emerald_generators.push_back({20.0 + 40.0 * g, 65.0, -30.0, std::nullopt});
    }
    return c;
}

template <class Server = testkit::FakeServer>
struct Bench {
    Server server;
    dizeraz_api::DizerazGlobalConfig global;
    SharedHooks hooks;
    std::vector<std::unique_ptr<ArenaRuntime>> arenas;

    // The context points into this object, so it must not outlive the Bench, and the Bench must
    // stay where it is while a context is in use.
    ArenaContext ctx() { return ArenaContext{"/srv/orvane", &global, &hooks, &server}; }

    // Order matters: the world is added before the arena readies it, and players join before the
    // match starts. The call log is off from the start, so setup isn't recorded.
    explicit Bench(int count) {
        server.set_call_log(false);
        server.add_world("dz_lobby");
        for (int n = 0; n < count; ++n) {
            auto a = std::make_unique<ArenaRuntime>(eight_teams(n));
            server.add_world(a->config.world_name);
            (void)a->ensure_world_ready(ctx());
            for (int p = 0; p < 16; ++p) {
                const std::string name = "A" + std::to_string(n) + "P" + std::to_string(p);
                const Uuid u = server.add_player(name, a->config.world_name);
                (void)a->commit_join(u, name, ctx());
            }
            (void)a->start_match(ctx());
            // Drops lie one block apart at x 0 to 199, on the forges' own line (y 65, z 4.5). Each
            // id is also entered in spawned_drops, so the arena knows the drops as its own.
            for (int d = 0; d < 200; ++d) {
                const EntityId id = server.spawn_dropped_item(
                    a->config.world_name, {static_cast<double>(d % 300), 65.0, 4.5, 0, 0, true},
                    types::ItemStack{265, 1, 0, std::nullopt});
                a->spawned_drops.insert(id.raw());
            }
            // Effects queued during setup are dropped, or the first measured tick would carry
            // them.
            a->pending_effects.clear();
            arenas.push_back(std::move(a));
        }
    }
};

template <class Server>
void SixteenArenasOneServerTick(benchmark::State& state) {
    Bench<Server> b(16);
    std::vector<double> held;
    for (auto _ : state) {
        for (auto& a : b.arenas) {
            // No lock is taken here; this span stands for the time one would be held. It covers
            // both ticks and the clearing of their lists. Rendering the sidebar comes after it, so
            // that counts towards the iteration but not towards lock_p99_us.
            const auto t0 = std::chrono::steady_clock::now();
            auto fast = a->tick_fast(b.ctx());
            auto second = a->tick_1s(b.ctx());
            a->pending_effects.clear();
            a->placement_invalidations.clear();
            held.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                    .count());
            if (second.scoreboard)
                ArenaRuntime::render_scoreboard_batch(*second.scoreboard, b.server);
            benchmark::DoNotOptimize(fast);
        }
        // keep the arenas playing: the schedule would end them after 40 minutes
        for (auto& a : b.arenas) a->match_seconds = 0;
    }
    std::ranges::sort(held);
    // Each iteration adds 16 samples. After ten, 160 * 99 / 100 picks index 158, the second
    // largest; after one, index 15 is simply the largest.
    state.counters["lock_p99_us"] = held[held.size() * 99 / 100];
    state.counters["sidebar_sends_per_tick"] =
        static_cast<double>(b.server.call_count("set_sidebar_scoreboard"));
}
BENCHMARK(SixteenArenasOneServerTick<testkit::FakeServer>)->Unit(benchmark::kMillisecond);
BENCHMARK(SixteenArenasOneServerTick<PerWorldDrops>)->Unit(benchmark::kMillisecond);

void SteadySidebarSendsNothing(benchmark::State& state) {
    Bench<> b(1);
    auto& a = *b.arenas[0];
    a.match_seconds = 100;
    auto batch = a.build_scoreboard_batch(b.ctx());
    ArenaRuntime::render_scoreboard_batch(batch, b.server);
    b.server.set_call_log(true);
    // The first render happened before this, so the counter covers only the repeats of the same
    // batch.
    b.server.clear_records();
    for (auto _ : state) ArenaRuntime::render_scoreboard_batch(batch, b.server);
    state.counters["sends"] = static_cast<double>(b.server.call_count("set_sidebar_scoreboard"));
}
BENCHMARK(SteadySidebarSendsNothing)->Unit(benchmark::kMicrosecond);

void BlockPlacePlan(benchmark::State& state) {
    Bench<> b(1);
    auto& a = *b.arenas[0];
    // Needs at least one player in the arena, which the joins in Bench provide.
    const Uuid player = a.players.begin()->first;
    std::int32_t x = 0;
    for (auto _ : state) {
        auto plan = a.prepare_block_place(player, {x++ % 200, 70, 15}, types::BlockState(35 << 4),
                                          b.server);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BlockPlacePlan);

void BlockBreakPlan(benchmark::State& state) {
    Bench<> b(1);
    auto& a = *b.arenas[0];
    const Uuid player = a.players.begin()->first;
    // Records the same 200 positions the loop cycles through, so each plan is asked about a block
    // already tracked as changed.
    for (int x = 0; x < 200; ++x) a.block_tracker.record_change({x, 70, 15}, {}, true);
    std::int32_t x = 0;
    for (auto _ : state) {
        auto plan = a.prepare_block_break(player, {x++ % 200, 70, 15}, types::BlockState(35 << 4),
                                          b.server);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BlockBreakPlan);

void DrainUnfedWater2000(benchmark::State& state) {
    testkit::FakeServer server;
    server.set_call_log(false);
    ArenaRuntime a(eight_teams(0));
    const std::string& w = a.config.world_name;
    a.water_sources.insert({0, 70, 0});
    // Lays a sheet 50 wide and 40 deep at y 70, from 0, 0 to 49, 39, with the source at its
    // corner.
    for (int i = 0; i < 2000; ++i) {
        const BlockPos p{i % 50, 70, i / 50};
        server.put_block(w, p, types::BlockState(8 << 4));
        a.water_flow[p] = 1;
    }
    for (auto _ : state) a.drain_unfed_water(server);  // every block still fed
    // Shows whether the load stayed constant: below 2000, some blocks were drained and later
    // passes had less to walk.
    state.counters["tracked"] = static_cast<double>(a.water_flow.size());
}
BENCHMARK(DrainUnfedWater2000)->Unit(benchmark::kMicrosecond);

}  // namespace
