// The lobby against the recording fake server, a DizEraz double with counts,
// joins and statistics set by the test, and the framework's own registries.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "orvane/lobby/plugin.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/testkit/plugin_host.hpp"
#include "orvane/testkit/stub_dizeraz.hpp"

namespace lobby_test {

using namespace orvane;
using common::Uuid;
using types::Location;

// Keeps what the plugin sends to the server so tests can read it back. The overrides still call
// FakeServer, so its own state and call counts stay in step. The lock is never held during a base
// call, which avoids nesting it with whatever the base locks.
class LobbyServer : public testkit::FakeServer {
public:
    struct Look {
        types::EntityId npc;
        float yaw, pitch;
    };
    // One shape serves the single and the batch call. A single hide is stored as a list of one
    // target.
    struct Hide {
        Uuid viewer;
        std::vector<Uuid> targets;
        bool hidden;
    };
    void update_npc_look(types::EntityId npc, float yaw, float pitch) override {
        FakeServer::update_npc_look(npc, yaw, pitch);
        std::lock_guard lock(m);
        looks.push_back({npc, yaw, pitch});
    }
    // The base call's result is dropped and true is returned in every case, so a test can't see a
    // refused hide through this double.
    bool set_player_hidden(const Uuid& viewer, const Uuid& target, bool hidden) override {
        FakeServer::set_player_hidden(viewer, target, hidden);
        std::lock_guard lock(m);
        hides.push_back({viewer, {target}, hidden});
        return true;
    }
    void set_players_hidden_batch(const Uuid& viewer, std::span<const Uuid> targets,
                                  bool hidden) override {
        FakeServer::set_players_hidden_batch(viewer, targets, hidden);
        std::lock_guard lock(m);
        // The span belongs to the caller, so the targets are copied. A whole batch makes one
        // record, which lets a test tell one batch of many targets from many single calls.
        hides.push_back({viewer, {targets.begin(), targets.end()}, hidden});
    }
    void set_sidebar_scoreboard(const Uuid& player, std::string_view title,
                                std::span<const std::string> lines) override {
        FakeServer::set_sidebar_scoreboard(player, title, lines);
        std::lock_guard lock(m);
        // Keyed by player, so a newer sidebar replaces the older one. Tests see the latest state
        // here, not a history.
        sidebars[player] = {std::string(title), {lines.begin(), lines.end()}};
    }
    void set_tablist_header_footer(const Uuid& player, const types::ChatComponent& header,
                                   const types::ChatComponent& footer) override {
        FakeServer::set_tablist_header_footer(player, header, footer);
        std::lock_guard lock(m);
        // Stored as plain text, so tests compare the words without the component structure.
        tab[player] = {header.to_plain_text(), footer.to_plain_text()};
    }
    std::vector<types::NpcSpec> spawned_npcs;
    types::EntityId spawn_npc(types::NpcSpec npc) override {
        {
            std::lock_guard lock(m);
            // The copy is taken before the move below, as recording afterwards would store a
            // moved-from spec. The inner block releases the lock before FakeServer runs.
            spawned_npcs.push_back(npc);
        }
        return FakeServer::spawn_npc(std::move(npc));
    }

    // The slot overrides what FakeServer reports, but just in the snapshots handed out by
    // get_player(). It stays in force until it is set again.
    void set_held_slot_for_test(const Uuid& player, std::uint8_t slot) {
        std::lock_guard lock(m);
        held[player] = slot;
    }
    std::optional<plugin::PlayerSnapshot> get_player(const Uuid& player) const override {
        auto snap = FakeServer::get_player(player);
        std::lock_guard lock(m);
        // Testing `snap` as well keeps an unknown player at nullopt even if a slot was set for
        // that id. Without an entry in `held`, the base slot stands.
        if (auto it = held.find(player); snap && it != held.end()) snap->held_slot = it->second;
        return snap;
    }

    // Mutable because get_player() is const and still has to lock.
    mutable std::mutex m;
    std::map<Uuid, std::uint8_t> held;
    std::vector<Look> looks;
    std::vector<Hide> hides;
    std::map<Uuid, std::pair<std::string, std::vector<std::string>>> sidebars;
    std::map<Uuid, std::pair<std::string, std::string>> tab;
};

class FakeDizeraz : public testkit::StubDizeraz {
public:
    std::map<std::string, std::size_t> mode_counts;  // by the mode's display name
    std::size_t playing = 0;
    // Joining fails unless a test says otherwise. Assigning a string turns the result into a
    // success carrying the arena's name, as in `dizeraz->join_result = std::string("solo_1")`.
    common::Result<std::string> join_result = common::fail("No available arenas right now.");
    std::optional<dizeraz_api::DizerazPlayerStats> stats;
    std::vector<dizeraz_api::LeaderboardEntry> board;
    std::vector<std::string> joined;

    std::size_t online_in_mode(const dizeraz_api::DizerazMode& mode) override {
        // Custom modes are looked up by their own name and the others by their localized display
        // name, so a test must use the same key. A mode without an entry counts 0, and find() adds
        // none to the map.
        auto it = mode_counts.find(mode.kind() == dizeraz_api::DizerazMode::Kind::Custom
                                       ? mode.custom_name()
                                       : mode.localized_display_name(true));
        return it == mode_counts.end() ? 0 : it->second;
    }
    std::size_t total_playing() override { return playing; }
    // The mode is noted before the result is returned, so `joined` lists refused attempts too.
    common::Result<std::string> join_mode(const Uuid&, const dizeraz_api::DizerazMode& m) override {
        joined.push_back(m.kind() == dizeraz_api::DizerazMode::Kind::Custom
                             ? m.custom_name()
                             : m.localized_display_name(true));
        return join_result;
    }
    // Shares join_result with join_mode() but leaves `joined` untouched, so an empty `joined`
    // after a successful join points to a quick join.
    common::Result<std::string> quick_join(const Uuid&) override { return join_result; }
    std::vector<Uuid> left;
    // Succeeds for any player, in an arena or not. `left` therefore counts the requests made, not
    // the arenas really left.
    common::Result<void> leave_arena(const Uuid& p) override {
        left.push_back(p);
        remove_player(p);
        return {};
    }
    std::optional<dizeraz_api::DizerazPlayerStats> get_stats(const Uuid&) override { return stats; }
    // Metric and limit are ignored and the board comes back as set, so the test itself must sort
    // it and keep it to the length it needs.
    std::vector<dizeraz_api::LeaderboardEntry> top_leaderboard(dizeraz_api::LeaderboardMetric,
                                                               std::size_t) override {
        return board;
    }
};

// Fields not passed in, such as yaw, skin and hologram lines, keep the defaults of LobbyNpcConfig.
inline lobby::LobbyNpcConfig npc_at(std::string id, std::string name, std::string action,
                                    double x = 0.0, double y = 64.0, double z = 0.0) {
    lobby::LobbyNpcConfig n;
    n.id = std::move(id);
    n.name = std::move(name);
    n.action = std::move(action);
    n.x = x;
    n.y = y;
    n.z = z;
    return n;
}

inline dizeraz_api::LeaderboardEntry board_row(std::size_t position, std::string name,
                                               std::uint64_t wins, std::uint32_t level) {
    dizeraz_api::LeaderboardEntry e;
    e.position = position;
    e.username = std::move(name);
    e.value = wins;
    e.level = level;
    return e;
}

// Tests set up `dizeraz`, publish it if they need the service, then call enable() and act through
// players and events. Each test gets a fresh fixture, so nothing carries over.
class LobbyFixture : public ::testing::Test, protected testkit::PluginHost<LobbyServer> {
protected:
    // The world has to be there before a player is added to it, since join() puts players in
    // `dz_lobby` by default. English is set because the expected texts in the tests are English.
    void SetUp() override {
        server->set_language(types::ServerLanguage::En);
        server->add_world("dz_lobby");
        context("orvane-lobby");
    }
    // Runs before the members are destroyed, so callbacks still registered are dropped while
    // `plugin` is alive.
    void TearDown() override {
        scheduler->clear();
        events->clear();
        commands->clear();
    }
    void publish_dizeraz() {
        // The explicit type registers the double under the interface, not as a FakeDizeraz
        // pointer. A test that skips this call runs the lobby without the service.
        services->insert<std::shared_ptr<dizeraz_api::DizerazApi>>(std::nullopt, dizeraz);
    }
    lobby::LobbyRuntime& enable(
        lobby::LobbyConfig config =
            lobby::LobbyConfig::default_for_language(types::ServerLanguage::En)) {
        plugin = lobby::LobbyPlugin::with_config(std::move(config));
        // A fatal ASSERT can't be used in a function that returns a value, so a failed enable is
        // recorded and the test goes on.
        EXPECT_TRUE(plugin->on_enable(ctx));
        return *plugin->runtime();
    }
    // The player is added before the event fires, because listeners look the player up on the
    // server. The default place equals the default spawn, so an ordinary join needs no teleport.
    // Calling server->add_player() directly skips the join event and with it the lobby set-up.
    Uuid join(std::string name, Location at = {0.5, 65.0, 0.5, 180.0F, 0.0F, true},
              std::string world = "dz_lobby") {
        const Uuid p = server->add_player(std::move(name), std::move(world), at);
        plugin::PlayerJoinEvent e;
        e.uuid = p;
        events->fire(e);
        return p;
    }
    plugin::CommandDispatchResult run(const Uuid& player, std::string_view line) {
        const auto snap = server->get_player(player);
        // The snapshot is dereferenced unchecked, so the player must have been added first.
        return commands->dispatch_with_services(plugin::CommandSender::player(snap->name, player),
                                                line, server, permissions, server, services);
    }
    plugin::CommandDispatchResult run_console(std::string_view line) {
        return commands->dispatch_with_services(plugin::CommandSender::console(), line, server,
                                                permissions, server, services);
    }
    std::vector<std::string> said(const Uuid& p) { return server->plain_messages(p); }

    std::shared_ptr<FakeDizeraz> dizeraz = std::make_shared<FakeDizeraz>();
    std::unique_ptr<lobby::LobbyPlugin> plugin;
};

}  // namespace lobby_test
