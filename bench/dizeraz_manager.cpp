// One manager tick over 18 playing arenas of 8 players each (four teams of
// two), every arena's work, its per-second routine on its own tick of the
// second, its effects and its drops included; and a move above the void.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "orvane/dizeraz/manager/manager.hpp"
#include "orvane/plugin/event.hpp"
#include "per_world_drops.hpp"

using namespace orvane;
using namespace orvane::dizeraz;

namespace {

// Lays the four teams out along x, 40 blocks apart, and places everything else relative to the
// team's x. Team 2, for example, gets x = 80, so its spawn is at 80.5, its shop at 83.5, its
// upgrade NPC at 77.5 and its bed on the blocks (80, 64, 10) and (80, 64, 11). The number n goes
// only into the id and the world name, so two arenas differ in nothing else.
ArenaConfig four_teams(int n) {
    ArenaConfig c;
    c.id = "orvane_bench_" + std::to_string(n);
    c.display_name = c.id;
    c.world_name = "dz_bench_" + std::to_string(n);
    c.team_size = 2;
    c.min_players = 2;
    c.max_players = 8;
    for (int i = 0; i < 4; ++i) {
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
    // Puts the generators halfway between neighbouring teams: x = 20 lies between teams 0 and 1, x
    // = 60 between teams 1 and 2. Diamonds are on the z = 30 side, emeralds on z = -30.
    for (int g = 0; g < 2; ++g) {
        c.diamond_generators.push_back({20.0 + 40.0 * g, 65.0, 30.0, std::nullopt});
        c.emerald_generators.push_back({20.0 + 40.0 * g, 65.0, -30.0, std::nullopt});
    }
    return c;
}

struct Setup {
    std::shared_ptr<PerWorldDrops> server = std::make_shared<PerWorldDrops>();
    std::shared_ptr<DizerazManager> manager;
    std::vector<std::string> ids;
    std::vector<Uuid> players;

    // The world and its bed blocks are in place before the arena is registered, and all eight
    // players have joined before force_start, so each match starts with max_players. The results
    // of these calls are dropped; a failed step shows up only in the counters the benchmarks
    // report. Player p of arena n ends up at players[n * 8 + p].
    explicit Setup(int arenas) {
        server->set_call_log(false);
        server->add_world("dz_lobby");
        manager = std::make_shared<DizerazManager>(dizeraz_api::DizerazGlobalConfig{}, nullptr,
                                                   std::make_shared<plugin::EventBus>(), server,
                                                   std::make_shared<NullStats>());
        for (int n = 0; n < arenas; ++n) {
            const ArenaConfig c = four_teams(n);
            server->add_world(c.world_name);
            for (const auto& t : c.teams) {
                // Foot and head share the upper bits and differ in the low four: 416 for the foot,
                // 424 for the head.
                server->put_block(c.world_name, t.bed_foot.to_block_pos(),
                                  types::BlockState((26 << 4) | 0));
                server->put_block(c.world_name, t.bed_head.to_block_pos(),
                                  types::BlockState((26 << 4) | 8));
            }
            (void)manager->register_arena(c);
            ids.push_back(c.id);
            for (int p = 0; p < 8; ++p) {
                const Uuid u = server->add_player("A" + std::to_string(n) + "P" + std::to_string(p),
                                                  "dz_lobby");
                (void)manager->join_arena(u, c.id);
                players.push_back(u);
            }
            (void)manager->force_start(c.id);
        }
    }

    // The schedule would end the matches after 40 minutes.
    void keep_playing() {
        // What lock() returns is a temporary that lives until the end of the statement, so one
        // arena's lock is gone before the next is taken.
        for (const auto& id : ids) manager->get_arena_arc(id)->lock()->match_seconds = 0;
    }

    // Answers from memory with fresh statistics and an empty leaderboard, so no file access can
    // get into the measured times.
    struct NullStats : dizeraz_api::StatsStorageBackend {
        common::Result<dizeraz_api::DizerazPlayerStats> load_stats(
            const Uuid& player, std::optional<std::string_view> name) override {
            return dizeraz_api::DizerazPlayerStats::make(player, name.value_or(""));
        }
        common::Result<void> save_stats(const dizeraz_api::DizerazPlayerStats&) override {
            return {};
        }
        common::Result<std::vector<dizeraz_api::LeaderboardEntry>> top_leaderboard(
            dizeraz_api::LeaderboardMetric, std::size_t) override {
            return std::vector<dizeraz_api::LeaderboardEntry>{};
        }
    };
};

void ManagerTick18ArenasOf8(benchmark::State& state) {
    Setup s(18);
    std::uint64_t n = 0;
    for (auto _ : state) {
        s.manager->tick();
        // At 20 ticks a second, 20,000 ticks are 1,000 seconds of play, well below the 2,400
        // seconds at which a match would end. The reset runs with the clock paused.
        if (++n % 20000 == 0) {
            state.PauseTiming();
            s.keep_playing();
            state.ResumeTiming();
        }
    }
    std::size_t playing = 0;
    // Counted after the loop as a check on the run: a value below 18 means that some matches had
    // ended or never started, and that the time covers less work than intended.
    for (const auto& a : s.manager->arenas()) playing += a.state == ArenaState::Playing ? 1 : 0;
    state.counters["arenas_playing"] = static_cast<double>(playing);
    state.counters["players"] = static_cast<double>(s.manager->total_playing());
    state.counters["entities"] = static_cast<double>(s.server->entity_count());
}
BENCHMARK(ManagerTick18ArenasOf8)->Unit(benchmark::kMicrosecond);

// A move above the void: the move handler's one index look-up under its read
// lock, no arena lock; 1,000 players in 125 playing arenas.
void MoveAboveTheVoid(benchmark::State& state) {
    Setup s(125);
    const types::Location to{10.5, 70.0, 0.5, 0.0F, 0.0F, true};
    // Steps through the players in joining order and wraps at the end, so eight calls in a row
    // concern one arena before the next arena's turn comes.
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.manager->on_player_move(s.players[i++ % s.players.size()], to));
    state.counters["players"] = static_cast<double>(s.manager->total_playing());
}
BENCHMARK(MoveAboveTheVoid);

}  // namespace
