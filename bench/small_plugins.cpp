// The small plug-ins' hot paths against the recording fake server: one
// kill-title join-drain tick (25 newcomers among N online players, every
// viewer told of them and they of every viewer) and a whole drain of N
// joins at once, and the add-ons' listeners per PlayerInteractEvent beside
// an empty bus.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "orvane/dizeraz_api/events.hpp"
#include "orvane/dzaddons/plugin.hpp"
#include "orvane/killtitle/plugin.hpp"
#include "orvane/killtitle/teams.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/testkit/plugin_host.hpp"
#include "orvane/testkit/stub_dizeraz.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace {

using namespace orvane;
using common::Uuid;

// Team sends are counted, not kept: a real server frames them per viewer.
class TeamCountingServer : public testkit::FakeServer {
public:
    std::atomic<std::size_t> team_sends{0};
    void set_tablist_team(const Uuid&, std::string_view, std::string_view, std::string_view,
                          std::string_view, std::uint8_t) override {
        team_sends.fetch_add(1, std::memory_order_relaxed);
    }
    void remove_tablist_team_entry(const Uuid&, std::string_view, std::string_view) override {
        team_sends.fetch_add(1, std::memory_order_relaxed);
    }
};

struct KillTitles : testkit::PluginHost<TeamCountingServer> {
    testkit::TempDir dir;
    std::unique_ptr<killtitle::KillTitlePlugin> plugin =
        killtitle::KillTitlePlugin::with_data_path(dir / "kill_titles.json");
    std::vector<Uuid> players;
    std::uint64_t now = 0;

    KillTitles() {
        server->set_call_log(false);
        server->set_language(types::ServerLanguage::En);
        services->insert<std::shared_ptr<dizeraz_api::DizerazApi>>(
            std::nullopt, std::make_shared<testkit::StubDizeraz>());
        (void)plugin->on_enable(context("orvane-killtitle"));
    }
    ~KillTitles() {
        scheduler->clear();
        (void)plugin->on_disable(ctx);
    }
    void join(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = "Orvane" + std::to_string(players.size());
            const Uuid id = server->add_player(name, "world");
            players.push_back(id);
            plugin::PlayerJoinEvent e{name, std::nullopt, id};
            events->fire(e);
        }
    }
    void tick() { scheduler->tick(++now, *server); }
    void drain() {
        while (!plugin->state()->pending_empty() || plugin->state()->join_drain_scheduled) tick();
    }
};

// One drain tick: 25 players new to the tab list among `range(0)` online.
void BM_KillTitleJoinDrainTick(benchmark::State& state) {
    const auto online = static_cast<std::size_t>(state.range(0));
    KillTitles kt;
    kt.join(online);
    kt.drain();
    auto& st = *kt.plugin->state();
    const std::unordered_set<Uuid, killtitle::SeededUuidHash> none;
    std::vector<Uuid> batch;
    std::size_t next = 0, sends = 0;
    for (auto _ : state) {
        state.PauseTiming();
        batch.clear();
        for (std::size_t i = 0; i < killtitle::join_batch_size; ++i) {
            const Uuid& p = kt.players[next++ % online];
            st.clear_applied_for_player(p);
            st.synced_viewers.erase(p);
            batch.push_back(p);
        }
        const std::size_t before = kt.server->team_sends.load();
        state.ResumeTiming();
        killtitle::sync_join_batch(batch, none, *kt.server, *kt.services, st);
        sends += kt.server->team_sends.load() - before;
    }
    state.counters["team_sends_per_tick"] =
        benchmark::Counter(static_cast<double>(sends), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KillTitleJoinDrainTick)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// `range(0)` players join at once; the longest drain tick of the whole
// drain (what one server tick pays) is reported beside the mean.
void BM_KillTitleJoinBurst(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    double longest_ms = 0;
    std::size_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto kt = std::make_unique<KillTitles>();
        kt->join(count);
        state.ResumeTiming();
        while (!kt->plugin->state()->pending_empty() || kt->plugin->state()->join_drain_scheduled) {
            const auto t0 = std::chrono::steady_clock::now();
            kt->tick();
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - t0;
            longest_ms = std::max(longest_ms, took.count());
            ++ticks;
        }
        state.PauseTiming();
        kt.reset();
        state.ResumeTiming();
    }
    state.counters["longest_tick_ms"] = longest_ms;
    state.counters["ticks"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KillTitleJoinBurst)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);

// A rush arena of two teams with the add-ons enabled, and the click kinds a
// player makes all match long.
struct Addons : testkit::PluginHost<> {
    std::shared_ptr<testkit::StubDizeraz> stub = std::make_shared<testkit::StubDizeraz>();
    std::unique_ptr<dzaddons::DzAddonsPlugin> plugin;
    Uuid player;

    explicit Addons(bool enable) {
        server->set_call_log(false);
        server->set_language(types::ServerLanguage::En);
        server->add_world("rush_w");
        for (int x = -4; x <= 44; ++x)
            for (int z = -4; z <= 4; ++z)
                server->put_block("rush_w", {x, 63, z}, types::BlockState::from_id_meta(1, 0));
        dizeraz_api::ArenaSnapshot arena;
        arena.id = "rush_amber";
        arena.state = dizeraz_api::ArenaState::Playing;
        dizeraz_api::TeamSnapshot red, blue;
        red.color = dizeraz_api::TeamColor::Red;
        blue.color = dizeraz_api::TeamColor::Blue;
        player = server->add_player("Dizer", "rush_w", {2.5, 64, 2.5});
        red.alive_players.push_back(player);
        arena.teams = {red, blue};
        stub->put_arena(arena);
        stub->put_player(player, "rush_amber", dizeraz_api::TeamColor::Red);
        stub->worlds["rush_amber"] = "rush_w";
        stub->bounds["rush_amber"] = {{-10, 0, -10}, {50, 120, 10}};
        stub->beds["rush_amber"] = {{dizeraz_api::TeamColor::Red, {0, 64, 0}, {1, 64, 0}},
                                    {dizeraz_api::TeamColor::Blue, {40, 64, 0}, {41, 64, 0}}};
        services->insert<std::shared_ptr<dizeraz_api::DizerazApi>>(std::nullopt, stub);
        context("orvane-dzaddons");
        if (enable) {
            plugin = std::make_unique<dzaddons::DzAddonsPlugin>();
            (void)plugin->on_enable(ctx);
        }
    }
    ~Addons() {
        scheduler->clear();
        if (plugin) (void)plugin->on_disable(ctx);
    }
};

enum Click : int { RightClickWithWool, LeftClickOnStone, LeftClickInAirWithSword };

void BM_AddonsPlayerInteract(benchmark::State& state) {
    Addons a(state.range(0) != 0);
    const auto kind = static_cast<Click>(state.range(1));
    plugin::PlayerInteractEvent e;
    e.uuid = a.player;
    for (auto _ : state) {
        switch (kind) {
            case RightClickWithWool:
                e = {types::ItemStack{35, 64, 14, std::nullopt}, types::BlockPos{2, 63, 3},
                     a.player, true};
                break;
            case LeftClickOnStone:
                e = {types::ItemStack{265, 12, 0, std::nullopt}, types::BlockPos{3, 63, 2},
                     a.player, false};
                break;
            case LeftClickInAirWithSword:
                e = {types::ItemStack{276, 1, 0, std::nullopt}, std::nullopt, a.player, false};
                break;
        }
        a.events->fire(e);
        benchmark::DoNotOptimize(e.cancelled);
    }
}
BENCHMARK(BM_AddonsPlayerInteract)
    ->ArgNames({"addons", "click"})
    ->ArgsProduct({{0, 1}, {RightClickWithWool, LeftClickOnStone, LeftClickInAirWithSword}});

}  // namespace
