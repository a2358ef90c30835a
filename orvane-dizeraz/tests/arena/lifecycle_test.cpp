// Sidebars and tab tags, spectators, administrators' controls and the idle
// unload of an arena's world.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver.hpp"

namespace orvane::dizeraz::test {
namespace {

using types::ServerLanguage;

// Plays small arenas through the driver and checks what surrounds a match: the sidebar and tab
// list, spectators, administrators' commands and the unloading of an unused world. The tests watch
// two things, the arena's state after each call and the fake server's record of calls and
// messages. Call counts run from the creation of the fake, so an expected count also proves that
// nothing was sent earlier or twice.
TEST(ArenaScoreboardTest, TheMatchSidebarAndASteadySidebarSendsNothing) {
    testkit::FakeServer fake;
    fake.set_language(ServerLanguage::En);
    Driver d(arena_config({TeamColor::Red, TeamColor::Blue, TeamColor::Green}, 1, 8), fake);
    const Uuid a = d.join("Ash");
    d.second();
    EXPECT_EQ(fake.call_count("set_sidebar_scoreboard"), 1U);
    d.second();
    EXPECT_EQ(fake.call_count("set_sidebar_scoreboard"), 1U);  // nothing changed
    const Uuid b = d.join("Birch");
    d.start();
    d.second();
    d.call([&](ArenaRuntime& ar, const ArenaContext&) {
        ar.players.at(a).kills = 3;
        return 0;
    });
    auto batch = d.call(
        [](ArenaRuntime& ar, const ArenaContext& c) { return ar.build_scoreboard_batch(c); });
    // The cache of sent sidebars has its own mutex, and the lock is held while `lines` refers into
    // it.
    std::lock_guard lock(batch.sidebar_cache->mutex);
    (void)b;
    ASSERT_TRUE(batch.sidebar_cache->sent.contains(a));
    // Each player's entry is a pair whose second part holds the lines last sent to them.
    const auto& lines = batch.sidebar_cache->sent.at(a).second;
    ASSERT_EQ(lines.size(), 14U);  // eleven and three teams
    // 05:59 is one second short of six minutes, after the one second played since the start.
    EXPECT_EQ(lines[2], "§fDiamond II: §a05:59");
    // Who gets which team depends on the players' ids, so the expected line is built from the team
    // a was really dealt.
    const std::string own = fmt::format(
        "{}[{}] §f{}: §a✔ §7(YOU)", d.arena.players.at(a).team->chat_code(),
        d.arena.players.at(a).team->short_tag(true), d.arena.players.at(a).team->team_name(true));
    EXPECT_NE(std::ranges::find(lines, own), lines.end());
    // Two players fill two of the three teams, so Green starts out eliminated and gets the cross.
    EXPECT_NE(std::ranges::find(lines, "§a[G] §fGreen: §c✘"), lines.end()) << "eliminated team";
}

TEST(ArenaScoreboardTest, TabPrefixesAfterTheStart) {
    testkit::FakeServer fake;
    Driver d(arena_config({TeamColor::Red, TeamColor::Gray}, 1, 2), fake);
    d.join("Ash");
    d.join("Birch");
    d.start();
    // two viewers, two tagged players
    EXPECT_EQ(fake.call_count("set_tablist_team_ex"), 4U);
}

TEST(ArenaSpectatorTest, SpectatingNeedsAMatchAndNoReconnectSlot) {
    testkit::FakeServer fake;
    fake.set_language(ServerLanguage::En);
    Driver d(arena_config({TeamColor::Red, TeamColor::Blue}, 2, 4), fake);
    // The watcher stays in the lobby world and is never joined to a team, unlike the four players
    // below.
    const Uuid w = fake.add_player("Watcher", "dz_lobby");
    auto watch = [&](const Uuid& u) {
        return d.call(
            [&](ArenaRuntime& ar, const ArenaContext& c) { return ar.join_spectator(u, c); });
    };
    auto r = watch(w);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "Arena 'orvane_ring' cannot be spectated right now (state: Waiting)");
    std::vector<Uuid> u;
    for (const char* n : {"Ash", "Birch", "Cedar", "Dune"}) u.push_back(d.join(n));
    d.start();
    ASSERT_TRUE(watch(w));
    EXPECT_TRUE(d.arena.is_spectator(w));
    EXPECT_FALSE(d.arena.is_alive_player(w));
    EXPECT_EQ(fake.get_player(w)->game_mode, types::GameMode::Spectator);
    // True keeps a reconnect slot for the leaver. That slot is what turns the next request to
    // spectate into a hint to rejoin.
    d.call([&](ArenaRuntime& ar, const ArenaContext& c) { ar.leave_player(u[0], true, c); });
    auto held = watch(u[0]);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().message(),
              "You have an active reconnect slot in arena 'orvane_ring' (use /dz rejoin instead)");
    // spectator chat reaches the watcher once, team chat never
    d.arena.broadcast_spectator_chat(fake, types::ChatComponent::text("quiet"));
    d.arena.broadcast_team_chat(fake, d.arena.players.at(u[1]).team,
                                types::ChatComponent::text("team"));
    // Counting exactly one line also catches a message delivered twice to the same watcher.
    EXPECT_EQ(std::ranges::count(fake.plain_messages(w), "quiet"), 1);
    EXPECT_EQ(std::ranges::count(fake.plain_messages(w), "team"), 0);
}

TEST(ArenaAdminTest, ForceStartForceStopDisableAndEnable) {
    testkit::FakeServer fake;
    fake.set_language(ServerLanguage::En);
    Driver d(arena_config({TeamColor::Red, TeamColor::Blue}, 1, 2), fake);
    auto force = [&] {
        return d.call([](ArenaRuntime& ar, const ArenaContext& c) { return ar.force_start(c); });
    };
    ASSERT_FALSE(force());
    EXPECT_EQ(force().error().message(), "Cannot force-start empty arena 'orvane_ring'");
    const Uuid a = d.join("Ash");
    // One player is enough for a forced start, although the other team stays empty.
    // `single_team_match` records this, because the usual rule would declare the only team left
    // the winner.
    ASSERT_TRUE(force());
    EXPECT_EQ(d.arena.state, ArenaState::Playing);
    EXPECT_TRUE(d.arena.single_team_match);  // the lone team does not win at once
    EXPECT_EQ(force().error().message(),
              "Arena 'orvane_ring' is in state Playing and cannot be started");
    // A forced stop returns to Waiting at once, without the seconds in Ending. It still reports
    // one game end and sends the player to the lobby.
    d.call([](ArenaRuntime& ar, const ArenaContext& c) { ar.force_stop(c); });
    EXPECT_EQ(d.arena.state, ArenaState::Waiting);
    ASSERT_EQ(d.game_ends.size(), 1U);
    EXPECT_EQ(fake.player_world(a), "dz_lobby");

    d.join("Ash");
    d.call([](ArenaRuntime& ar, const ArenaContext& c) { ar.disable_from_lobby(c); });
    EXPECT_EQ(d.arena.state, ArenaState::Disabled);
    EXPECT_TRUE(d.arena.players.empty());
    EXPECT_TRUE(has_text(
        fake, a, "This arena was disabled by an administrator. Returning you to the lobby."));
    const std::size_t changes = d.states.size();
    // Enabling is repeated on purpose: the second call finds the arena already Waiting and must
    // not report another change of state.
    d.call([](ArenaRuntime& ar, const ArenaContext&) { ar.enable_from_disabled(); });
    d.call([](ArenaRuntime& ar, const ArenaContext&) { ar.enable_from_disabled(); });
    EXPECT_EQ(d.states.size(), changes + 1);
    EXPECT_EQ(d.arena.state, ArenaState::Waiting);
}

TEST(ArenaIdleTest, TheWorldUnloadsOnThe2400thIdleTick) {
    testkit::FakeServer fake;
    Driver d(arena_config({TeamColor::Red, TeamColor::Blue}, 1, 2), fake);
    const Uuid a = d.join("Ash");
    // Leaving with false keeps no reconnect slot, so the arena is really empty while its world is
    // still loaded.
    d.call([&](ArenaRuntime& ar, const ArenaContext& c) { ar.leave_player(a, false, c); });
    ASSERT_TRUE(d.arena.world_loaded);
    for (int i = 0; i < 2399; ++i) d.arena.tick_idle(fake);
    EXPECT_TRUE(d.arena.world_loaded);
    d.fast();  // a fast tick restarts the count
    // By the end of this loop 4798 idle ticks have run in total. The world is still there only
    // because the fast tick set the count back to zero.
    for (int i = 0; i < 2399; ++i) d.arena.tick_idle(fake);
    EXPECT_TRUE(d.arena.world_loaded);
    d.arena.tick_idle(fake);
    EXPECT_FALSE(d.arena.world_loaded);
    // What was built for the map goes with the world, so an idle arena holds no teams, generators
    // or NPCs.
    EXPECT_TRUE(d.arena.teams.empty() && d.arena.generators.empty() && d.arena.npcs.empty());
    EXPECT_LE(d.arena.block_tracker.capacity(), 1U);  // an empty hash table keeps one bucket
    EXPECT_EQ(fake.call_count("unload_world"), 1U);
    // The next join loads the world again and must rebuild the teams that the unload threw away.
    d.join("Ash");
    EXPECT_TRUE(d.arena.world_loaded);
    EXPECT_EQ(d.arena.teams.size(), 2U);
}

}  // namespace
}  // namespace orvane::dizeraz::test
