// The lobby's hot paths: the move listener from 16 threads against an empty
// listener, a refresh pass over 200 lobby players whose data did not change
// (sends counted, which must stay 0), and the look pass of 7 NPCs over 200
// players.
#include <atomic>

#include <benchmark/benchmark.h>

#include "orvane/lobby/plugin.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/testkit/stub_dizeraz.hpp"

namespace {

using namespace orvane;
using common::Uuid;

// Counts the sends a refresh could make.
class CountingServer : public testkit::FakeServer {
public:
    // Raised by the overrides below, which do not call the base class, so a send costs one
    // addition and nothing else. Relaxed order is enough because only the total is read, and no
    // other data depends on it.
    std::atomic<std::size_t> sends{0};
    void set_sidebar_scoreboard(const Uuid&, std::string_view,
                                std::span<const std::string>) override {
        sends.fetch_add(1, std::memory_order_relaxed);
    }
    void update_hologram(std::span<const types::EntityId>, std::span<const std::string>) override {
        sends.fetch_add(1, std::memory_order_relaxed);
    }
    bool update_chest_gui(const Uuid&, std::uint8_t, std::uint8_t,
                          std::span<const plugin::ChestSlot>) override {
        // Counts, then reports success to the caller.
        sends.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    void update_npc_look(types::EntityId, float, float) override {
        sends.fetch_add(1, std::memory_order_relaxed);
    }
};

// Holds a whole lobby: the plugin and the services it is enabled with. Members are destroyed in
// reverse order, so the plugin goes first, while this struct still holds the server, the event bus
// and the registries.
struct Lobby {
    std::shared_ptr<CountingServer> server = std::make_shared<CountingServer>();
    std::shared_ptr<plugin::EventBus> events = std::make_shared<plugin::EventBus>();
    std::shared_ptr<plugin::ServiceRegistry> services = std::make_shared<plugin::ServiceRegistry>();
    std::shared_ptr<plugin::TaskScheduler> scheduler = std::make_shared<plugin::TaskScheduler>();
    std::shared_ptr<plugin::CommandRegistry> commands = std::make_shared<plugin::CommandRegistry>();
    std::shared_ptr<plugin::DefaultPermissionManager> permissions =
        std::make_shared<plugin::DefaultPermissionManager>();
    std::unique_ptr<lobby::LobbyPlugin> plugin;
    std::vector<Uuid> players;

    // The order matters: the world and the DizEraz service exist before on_enable runs, and the
    // players are added only once the plugin is enabled. A count of 0 gives an enabled lobby with
    // nobody in it.
    explicit Lobby(std::size_t count) {
        server->set_call_log(false);
        server->add_world("dz_lobby");
        // The type is spelled out so that the stub is stored under the interface's pointer type;
        // deduced from the argument, it would be the stub's own type.
        services->insert<std::shared_ptr<dizeraz_api::DizerazApi>>(
            std::nullopt, std::make_shared<testkit::StubDizeraz>());
        plugin::PluginContext ctx;
        ctx.plugin_id = "orvane-lobby";
        ctx.server = server;
        ctx.events = events;
        ctx.services = services;
        ctx.scheduler = scheduler;
        ctx.commands = commands;
        ctx.permissions = permissions;
        plugin = lobby::LobbyPlugin::with_config(lobby::LobbyConfig{});
        (void)plugin->on_enable(ctx);
        for (std::size_t i = 0; i < count; ++i) {
            // Spread over a 20 x 20 square around the spawn, in reach of the NPCs.
            const double x = -10.0 + static_cast<double>(i % 20);
            // Twenty players fill a row along x, then z moves on by one: player 45 stands at x =
            // -5, z = -8. With 200 players the rows run from z = -10 to z = -1; from player 400
            // on, the positions repeat.
            const double z = -10.0 + static_cast<double>(i / 20 % 20);
            players.push_back(server->add_player("P" + std::to_string(i), "dz_lobby",
                                                 {x, 65.0, z, 0.0F, 0.0F, true}));
        }
    }
    // Valid only after on_enable has created the runtime. The reference must not outlive this
    // struct, which owns the plugin.
    lobby::LobbyRuntime& rt() { return *plugin->runtime(); }
};

// Shared by both move benchmarks, so their times differ only by the listeners on the bus. Each
// thread fires its own event with its own player id; the bus is the one object the threads have in
// common.
void move_through(benchmark::State& state, plugin::EventBus& bus) {
    plugin::PlayerMoveEvent e;
    e.uuid = Uuid::from_u64s(7, static_cast<std::uint64_t>(state.thread_index()));
    e.to = {0.5, 65.0, 0.5, 0.0F, 0.0F, true};
    for (auto _ : state) {
        // The event object is reused, so a listener's cancellation would otherwise carry over into
        // the next pass.
        e.cancelled = false;
        bus.fire(e);
        benchmark::DoNotOptimize(e);
    }
}

// The baseline for BM_MoveLobbyListener. Both statics are initialised once however many threads
// enter, and the others wait for that, so the bus has exactly one listener, also when the
// benchmark library calls the function again with more iterations.
void BM_MoveEmptyListener(benchmark::State& state) {
    static plugin::EventBus bus;
    static const bool once = [] {
        bus.register_listener<plugin::PlayerMoveEvent>(
            "bench", plugin::EventPriority::Normal,
            [](plugin::PlayerMoveEvent& e) { benchmark::DoNotOptimize(e.to.y); });
        return true;
    }();
    benchmark::DoNotOptimize(once);
    move_through(state, bus);
}
BENCHMARK(BM_MoveEmptyListener)->Threads(16)->UseRealTime();

void BM_MoveLobbyListener(benchmark::State& state) {
    // One lobby for all threads, kept for repeated calls. It has no players, so the ids in the
    // events are not those of anyone added to its server.
    static Lobby lobby(0);
    move_through(state, *lobby.events);
}
BENCHMARK(BM_MoveLobbyListener)->Threads(16)->UseRealTime();

void BM_RefreshUnchanged200(benchmark::State& state) {
    Lobby lobby(200);
    auto& rt = lobby.rt();
    for (const Uuid& p : lobby.players)
        rt.open_game_selector_with_services(*lobby.server, *lobby.services, p);
    // An untimed first pass, after every player has opened the selector, takes care of the sends
    // that new data causes. With the counter then set to zero, the loop repeats the same three
    // refreshes on the same data.
    rt.refresh_holograms(*lobby.server, *lobby.services);
    rt.refresh_all_scoreboards(*lobby.server, *lobby.services);
    rt.refresh_open_selectors(*lobby.server, *lobby.services);
    lobby.server->sends.store(0);
    for (auto _ : state) {
        rt.refresh_holograms(*lobby.server, *lobby.services);
        rt.refresh_all_scoreboards(*lobby.server, *lobby.services);
        rt.refresh_open_selectors(*lobby.server, *lobby.services);
    }
    // A total over all passes, not an average, so even a single needless send is visible.
    state.counters["sends"] = static_cast<double>(lobby.server->sends.load());
}
BENCHMARK(BM_RefreshUnchanged200)->Unit(benchmark::kMicrosecond);

void BM_LookPass7x200(benchmark::State& state) {
    Lobby lobby(200);
    auto& rt = lobby.rt();
    // The first pass runs before the counter is cleared, so what it sends is left out. The players
    // stand still afterwards, and the counter below gives the average number of sends for one
    // repeated pass.
    rt.update_npc_looks(*lobby.server);
    lobby.server->sends.store(0);
    for (auto _ : state) rt.update_npc_looks(*lobby.server);
    state.counters["sends_per_pass"] = benchmark::Counter(
        static_cast<double>(lobby.server->sends.load()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LookPass7x200)->Unit(benchmark::kMicrosecond);

}  // namespace
