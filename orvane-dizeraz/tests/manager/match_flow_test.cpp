// A whole solo match driven only through the manager: two players join, the
// countdown runs on the manager's ticks, one breaks the other's bed and
// kills him, the winner is announced, the arena resets and the statistics
// hold the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "manager/fixture.hpp"

namespace orvane::dizeraz::test {
namespace {

TEST(ManagerMatch, JoinCountdownBedKillVictoryReset) {
    ManagerFixture f;
    f.add_arena("orvane_duel", 2, 2);
    auto ends = f.record<dizeraz_api::DizerazGameEndEvent>();
    auto beds = f.record<dizeraz_api::DizerazBedBreakEvent>();
    auto resets = f.record<dizeraz_api::DizerazArenaResetEvent>();
    const Uuid steve = f.player("Steve");
    const Uuid alex = f.player("Alex");
    ASSERT_TRUE(f.manager->join_mode(steve, dizeraz_api::DizerazMode{}));
    ASSERT_TRUE(f.manager->join_arena(alex, "orvane_duel"));
    ASSERT_EQ(f.manager->get_arena("orvane_duel")->state, ArenaState::Starting);

    auto run_until = [&](auto done, int limit) {
        for (int t = 0; t < limit && !done(); ++t) f.manager->tick();
        return done();
    };
    ASSERT_TRUE(
        run_until([&] { return f.manager->get_arena("orvane_duel")->state == ArenaState::Playing; },
                  21 * 20));
    const TeamColor alex_team = *f.manager->player_team(alex);
    ASSERT_NE(*f.manager->player_team(steve), alex_team);

    // Steve walks to Alex's bed and breaks it.
    dizeraz_api::TeamBed bed{};
    for (const auto& b : f.manager->arena_team_beds("orvane_duel"))
        if (b.team == alex_team) bed = b;
    f.server->move_player(steve,
                          {bed.foot.x + 0.5, bed.foot.y + 1.0, bed.foot.z - 1.5, 0, 0, true});
    EXPECT_FALSE(f.manager->on_block_break(steve, bed.foot, types::BlockState((26 << 4) | 0)));
    ASSERT_EQ(beds->size(), 1U);
    EXPECT_EQ(f.manager->arena_team_beds("orvane_duel").size(), 1U);

    // Alex, away from his spawn, takes a lethal hit: the final kill.
    f.server->move_player(alex, {bed.foot.x + 0.5, bed.foot.y + 1.0, bed.foot.z - 2.5, 0, 0, true});
    float amount = 100.0F;
    EXPECT_TRUE(f.manager->on_player_damage(alex, steve, amount, plugin::DamageCause::Melee));
    ASSERT_TRUE(run_until([&] { return !ends->empty(); }, 40));
    EXPECT_EQ(ends->front().winners, std::vector<Uuid>{steve});
    EXPECT_TRUE(f.manager->player_arena(alex) == std::nullopt ||
                f.manager->is_player_spectator(alex));

    // The ending seconds run out; the map is rolled back and both are in the lobby.
    ASSERT_TRUE(run_until([&] { return !resets->empty(); }, 10 * 20));
    ASSERT_TRUE(run_until(
        [&] { return f.manager->get_arena("orvane_duel")->state == ArenaState::Waiting; }, 40));
    EXPECT_EQ(f.manager->player_arena(steve), std::nullopt);
    EXPECT_EQ(f.manager->player_arena(alex), std::nullopt);
    EXPECT_EQ(f.server->get_player(steve)->world, "dz_lobby");
    EXPECT_EQ(f.manager->arena_team_beds("orvane_duel").size(), 2U);

    EXPECT_EQ(f.manager->get_stats(steve)->wins, 1U);
    EXPECT_EQ(f.manager->get_stats(steve)->beds_broken, 1U);
    EXPECT_EQ(f.manager->get_stats(steve)->final_kills, 1U);
    EXPECT_EQ(f.manager->get_stats(alex)->losses, 1U);
    EXPECT_EQ(f.manager->get_stats(alex)->final_deaths, 1U);

    // The arena takes the next pair.
    EXPECT_EQ(f.manager->quick_join(f.player("Notch")), "orvane_duel");
}

// A player who drops out of the server mid-match comes back with /dz rejoin
// inside the grace, to his team and with the reconnect title.
TEST(ManagerMatch, QuitAndRejoinWithinTheGrace) {
    ManagerFixture f;
    f.add_arena("orvane_duel", 2, 2);
    const auto players = f.fill("orvane_duel", 2);
    ASSERT_TRUE(f.manager->force_start("orvane_duel"));
    const Uuid steve = players[0];
    const TeamColor team = *f.manager->player_team(steve);

    f.manager->on_player_quit(steve);
    EXPECT_EQ(f.manager->player_arena(steve), std::nullopt);
    for (int t = 0; t < 40; ++t) f.manager->tick();
    EXPECT_EQ(f.manager->get_arena("orvane_duel")->state, ArenaState::Playing);

    EXPECT_EQ(f.manager->rejoin_arena(steve), "orvane_duel");
    EXPECT_EQ(f.manager->player_team(steve), team);
    EXPECT_TRUE(std::ranges::any_of(f.server->titles(), [&](const auto& t) {
        return t.player == steve && t.title && t.title->to_plain_text() == "RECONNECTED!";
    }));
    EXPECT_EQ(f.server->get_player(steve)->world, "dz_orvane_duel");
}

}  // namespace
}  // namespace orvane::dizeraz::test
