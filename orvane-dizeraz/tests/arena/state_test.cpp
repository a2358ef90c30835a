// The arena records: initial state, the published snapshot and the views.
#include <gtest/gtest.h>

#include "orvane/dizeraz/arena/state.hpp"
#include "orvane/testkit/fake_server.hpp"

namespace orvane::dizeraz {
namespace {

using dizeraz_api::TeamArenaConfig;

ArenaConfig two_team_config() {
    ArenaConfig c;
    c.id = "orvane_twin";
    c.world_name = "dz_orvane_twin";
    for (TeamColor color : {TeamColor::Yellow, TeamColor::Red}) {
        TeamArenaConfig t;
        t.color = color;
        t.forge = {10.5, 64.0, color == TeamColor::Red ? 0.5 : 40.5, 0, 0};
        c.teams.push_back(t);
    }
    return c;
}

ArenaRuntime ready_arena() {
    ArenaRuntime a(two_team_config());
    for (const auto& t : a.config.teams)
        a.teams.emplace(t.color, TeamRuntime::from_config(t, 1, 2));
    return a;
}

Uuid id(int n) {
    return Uuid::from_u64s(0, static_cast<std::uint64_t>(n));
}

TEST(ArenaStateTest, StartsFromTheConfiguration) {
    ArenaConfig c = two_team_config();
    c.enabled = false;
    const ArenaRuntime off(c);
    EXPECT_EQ(off.state, ArenaState::Disabled);
    EXPECT_TRUE(off.teams.empty() && off.players.empty() && off.pending_effects.empty());
    EXPECT_TRUE(off.assignments_dirty && off.snapshot_dirty);
    EXPECT_EQ(ArenaRuntime(two_team_config()).state, ArenaState::Waiting);
}

TEST(ArenaStateTest, SnapshotBeforeTheWorldIsReady) {
    ArenaRuntime a(two_team_config());
    a.players.emplace(id(1), MatchPlayerState::joining(id(1), "Orvane"));
    a.spectators.insert(id(2));
    const auto s = a.snapshot({360, 720, 1080, 1440, 1800, 2100, 2400});
    ASSERT_EQ(s.teams.size(), 2U);
    EXPECT_EQ(s.teams[0].color, TeamColor::Red);
    EXPECT_EQ(s.teams[1].color, TeamColor::Yellow);
    EXPECT_TRUE(s.teams[0].bed_alive && !s.teams[0].eliminated && s.teams[0].players.empty());
    EXPECT_EQ(s.player_count, 1U);
    EXPECT_EQ(s.spectator_count, 1U);
    EXPECT_EQ(s.max_players, 8U);
    EXPECT_EQ(s.next_phase_in, 360U);
}

TEST(ArenaStateTest, SnapshotOfAMatch) {
    ArenaRuntime a = ready_arena();
    auto red = MatchPlayerState::joining(id(1), "Orvane");
    red.team = TeamColor::Red;
    auto out = MatchPlayerState::joining(id(2), "Dizeraz");
    out.team = TeamColor::Red;
    out.eliminated = true;
    out.alive = false;
    a.players.emplace(id(1), red);
    a.players.emplace(id(2), out);
    a.players.emplace(id(3), MatchPlayerState::joining(id(3), "Teamless"));
    a.teams.at(TeamColor::Red).upgrades.armor_level = 2;
    a.teams.at(TeamColor::Red).upgrades.trap_queue = {TrapType::custom("ice")};
    a.phase = GamePhase::GameOver;
    a.match_seconds = 5000;
    const auto s = a.snapshot({360, 720, 1080, 1440, 1800, 2100, 2400});
    EXPECT_EQ(s.teams[0].players, (std::vector<Uuid>{id(1), id(2)}));
    EXPECT_EQ(s.teams[0].alive_players, (std::vector<Uuid>{id(1)}));
    EXPECT_EQ(s.teams[0].reinforced_armor, 2);
    EXPECT_EQ(s.teams[0].traps.size(), 1U);
    EXPECT_TRUE(s.teams[1].players.empty());  // no team is no member, not even of red
    EXPECT_EQ(s.next_phase_in, 0U);
    EXPECT_EQ(a.members_in_play(TeamColor::Red), (std::vector<Uuid>{id(1)}));
}

TEST(ArenaStateTest, BedsAndNpcs) {
    ArenaRuntime a = ready_arena();
    a.teams.emplace(TeamColor::Blue, TeamRuntime{});
    a.teams.at(TeamColor::Blue).color = TeamColor::Blue;
    a.teams.at(TeamColor::Blue).eliminated = true;
    a.teams.at(TeamColor::Yellow).bed_alive = false;
    const auto beds = a.team_beds();
    ASSERT_EQ(beds.size(), 1U);
    EXPECT_EQ(beds[0].team, TeamColor::Red);
    a.npcs[7] = {ArenaNpcRole::Upgrades, Location{}};
    EXPECT_EQ(a.npc_role(EntityId(7)), ArenaNpcRole::Upgrades);
    EXPECT_FALSE(a.npc_info(EntityId(8)).has_value());
}

TEST(ArenaStateTest, StateChangesAreAnnounced) {
    ArenaRuntime a(two_team_config());
    a.set_state(ArenaState::Starting);
    ASSERT_EQ(a.pending_effects.size(), 1U);
    const auto* fire = std::get_if<FireArenaStateChange>(&a.pending_effects[0]);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->event.from, ArenaState::Waiting);
    EXPECT_EQ(fire->event.to, ArenaState::Starting);
    EXPECT_EQ(window_id_of(OpenShopView{QuickBuyEditorView{}}), 3);
    EXPECT_EQ(window_id_of(OpenShopView{ItemShopView{"blocks"}}), 1);
}

TEST(ArenaStateTest, GeneratorsStartAtTheirTier) {
    const auto g = DiamondEmeraldGenRuntime::from_config({1, 2, 3, 2}, GeneratorType::Emerald);
    EXPECT_EQ(g.tier, 2);
    EXPECT_EQ(g.seconds_to_drop, 50U);
    EXPECT_TRUE(g.location.on_ground);
    EXPECT_EQ(
        DiamondEmeraldGenRuntime::from_config({1, 2, 3, 0}, GeneratorType::Diamond).seconds_to_drop,
        30U);
}

TEST(ArenaStateTest, TeamMatesAtTheForge) {
    ArenaRuntime a = ready_arena();
    testkit::FakeServer server;
    const Uuid near = server.add_player("Near", "dz_orvane_twin", {12.0, 64.5, 1.0});
    const Uuid far = server.add_player("Far", "dz_orvane_twin", {14.0, 64.0, 0.5});
    const Uuid away = server.add_player("Away", "world", {10.5, 64.0, 0.5});
    for (const Uuid& u : {near, far, away}) {
        auto p = MatchPlayerState::joining(u, "x");
        p.team = TeamColor::Red;
        a.players.emplace(u, p);
    }
    EXPECT_EQ(a.team_mates_at_forge(TeamColor::Red, server), (std::vector<Uuid>{near}));
}

}  // namespace
}  // namespace orvane::dizeraz
