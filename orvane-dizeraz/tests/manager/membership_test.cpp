// Joining, matchmaking, leaving, rejoining, spectating and the forced start
// and stop, through the manager's service operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/fixture.hpp"

namespace orvane::dizeraz::test {
namespace {

using dizeraz_api::DizerazMode;
using dizeraz_api::DizerazPlayerJoinArenaEvent;
using dizeraz_api::DizerazPlayerLeaveArenaEvent;
using dizeraz_api::DizerazReconnectEvent;

// Steve starts each case as a member of `orvane_b`, and a refusal must leave him there. The old
// arena may be left only after the checks and the join event have passed, which is why `leaves`
// has to stay empty even in the cancelled case.
TEST(ManagerJoin, RefusalsKeepThePlayerWhereHeWas) {
    struct Case {
        const char* name;
        const char* target;
        const char* expected;
    };
    // `orvane_full` holds 2 of 2 players. Ids are compared with their letter case here, so
    // `Orvane_A` is unknown although `orvane_a` exists; the search by prefix further down ignores
    // case.
    const std::vector<Case> cases{
        {"offline", "orvane_a", "Player is offline and cannot join arena 'orvane_a'"},
        {"unknown", "orvane_x", "Unknown arena 'orvane_x'"},
        {"letter case", "Orvane_A", "Unknown arena 'Orvane_A'"},
        {"already in", "orvane_b", "You are already in this DizEraz arena."},
        {"full", "orvane_full", "Arena 'orvane_full' is full"},
        {"cancelled", "orvane_a", "Join request was cancelled by a plugin."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManagerFixture f;
        f.add_arena("orvane_a", 2, 4);
        f.add_arena("orvane_b", 2, 4);
        f.add_arena("orvane_full", 2, 2);
        f.fill("orvane_full", 2);
        const Uuid steve = f.player("Steve");
        ASSERT_TRUE(f.manager->join_arena(steve, "orvane_b"));
        std::string fired;
        // Registered after the first join, so `fired` can take its value from the second attempt
        // alone and stays empty unless that attempt reaches the event.
        auto joins = f.record<DizerazPlayerJoinArenaEvent>([&](DizerazPlayerJoinArenaEvent& e) {
            fired = e.arena_id;
            if (std::string(c.name) == "cancelled") e.cancelled = true;
        });
        // This takes him off the server without a quit call to the manager, so his entry for
        // `orvane_b` is expected to remain.
        if (std::string(c.name) == "offline") f.server->remove_player(steve);
        auto leaves = f.record<DizerazPlayerLeaveArenaEvent>();

        EXPECT_EQ(f.error_of(f.manager->join_arena(steve, c.target)), c.expected);
        EXPECT_EQ(f.manager->player_arena(steve), std::optional<std::string>("orvane_b"));
        EXPECT_TRUE(leaves->empty());
        // Only the cancelled join got as far as its event.
        EXPECT_EQ(fired, std::string(c.name) == "cancelled" ? "orvane_a" : "");
    }
}

TEST(ManagerJoin, ChineseTextsFollowTheServerLanguage) {
    ManagerFixture f(types::ServerLanguage::Zh);
    f.add_arena("orvane_a");
    const Uuid steve = f.player("Steve");
    EXPECT_EQ(f.error_of(f.manager->join_arena(steve, "nowhere")), "未知地图 'nowhere'");
    ASSERT_TRUE(f.manager->join_arena(steve, "orvane_a"));
    EXPECT_EQ(f.error_of(f.manager->join_arena(steve, "orvane_a")), "你已经在该DizEraz 房间中");
    // `error_of` gives an empty text for a call that succeeded: Alex gets into `orvane_a`.
    EXPECT_EQ(f.error_of(f.manager->quick_join(f.player("Alex"))), "");
    EXPECT_EQ(f.error_of(f.manager->leave_arena(f.player("Notch"))),
              "你当前不在任何DizEraz 房间中");
}

TEST(ManagerJoin, JoiningAnotherArenaLeavesTheOldOneFirst) {
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    f.add_arena("orvane_b", 2, 4);
    const Uuid steve = f.player("Steve");
    ASSERT_TRUE(f.manager->join_arena(steve, "orvane_a"));
    // Recording starts after the first join. The move has to keep the player's index entry, the
    // counts of both arenas and his world in step, with one leave event for the arena he came
    // from.
    auto leaves = f.record<DizerazPlayerLeaveArenaEvent>();
    ASSERT_TRUE(f.manager->join_arena(steve, "orvane_b"));
    EXPECT_EQ(f.manager->player_arena(steve), std::optional<std::string>("orvane_b"));
    EXPECT_EQ(f.manager->get_arena("orvane_a")->player_count, 0U);
    EXPECT_EQ(f.manager->get_arena("orvane_b")->player_count, 1U);
    ASSERT_EQ(leaves->size(), 1U);
    EXPECT_EQ(leaves->front().arena_id, "orvane_a");
    EXPECT_EQ(f.server->get_player(steve)->world, "dz_orvane_b");
}

// The arenas hold 3 in `c`, 2 in `a`, 2 in `b` and 3 in `playing`. `playing` has started and drops
// out, or it would beat `a` for Alex. Steve fills `c` to 4 of 4, so Alex meets a tie at 2; `b` was
// registered first, yet the smaller id wins.
TEST(ManagerMatchmaking, MostPlayersFirstThenTheSmallestId) {
    ManagerFixture f;
    f.add_arena("b", 4, 4);
    f.add_arena("a", 4, 4);
    f.add_arena("c", 4, 4);
    f.add_arena("playing", 4, 4);
    f.fill("b", 2);
    f.fill("a", 2);
    f.fill("c", 3);
    f.fill("playing", 3);
    ASSERT_TRUE(f.manager->force_start("playing"));

    EXPECT_EQ(f.manager->quick_join(f.player("Steve")), "c");
    // c is full now.
    EXPECT_EQ(f.manager->quick_join(f.player("Alex")), "a");
    // No mode means any mode. With Alex in it, `a` now leads `b` by 3 to 2.
    EXPECT_EQ(f.manager->pick_best_arena(std::nullopt), "a");
    EXPECT_EQ(f.manager->get_arena("c")->player_count, 4U);
}

TEST(ManagerMatchmaking, PrefixesAndModes) {
    ManagerFixture f;
    for (const char* id : {"solo_2", "solo", "solomon", "solo_3", "_x"}) f.add_arena(id, 2, 4);
    auto rush = ManagerFixture::config("Rush_1", 2, 4);
    rush.mode = DizerazMode::custom("rush");
    f.add_arena(rush);
    // One player puts `solomon` ahead on numbers if `solo` matched it. Expecting `solo` therefore
    // shows that a prefix must be the whole id or stop at an underscore.
    f.fill("solomon", 1);

    struct Case {
        const char* prefix;
        std::optional<std::string> expected;
    };
    // Blanks at both ends are cut, the full-width space U+3000 included, and letter case is
    // ignored. `solo` fits `solo`, `solo_2` and `solo_3`, which are all empty, so the smallest id
    // wins. Two spaces shrink to an empty prefix, which fits `_x`; `sol` stops in the middle of a
    // name and fits nothing.
    const std::vector<Case> cases{
        {" Solo\t", "solo"},  {"\u3000solo ", "solo"}, {"solo_2", "solo_2"},
        {"SOLO_3", "solo_3"}, {"solomon", "solomon"},  {"sol", std::nullopt},
        {"  ", "_x"},         {"rush", "Rush_1"},      {"x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(f.manager->pick_best_arena_by_prefix(c.prefix), c.expected);
    }
    // Custom mode names, unlike prefixes, are compared with their letter case: `rush` finds the
    // arena and `Rush` does not.
    EXPECT_EQ(f.manager->pick_best_arena(DizerazMode::custom("rush")), "Rush_1");
    EXPECT_EQ(f.manager->pick_best_arena(DizerazMode::custom("Rush")), std::nullopt);
    EXPECT_EQ(f.error_of(f.manager->join_mode(f.player("Steve"), DizerazMode::custom("Rush"))),
              "No available Rush arenas right now.");
    // The message repeats the prefix as given, blanks included, although the search trims it.
    EXPECT_EQ(f.error_of(f.manager->join_by_prefix(f.player("Alex"), " none ")),
              "No available DizEraz arena found matching prefix ' none '.");
    EXPECT_EQ(f.manager->join_by_prefix(f.player("Notch"), " Solo "), "solo");
}

TEST(ManagerMatchmaking, NothingJoinableGivesTheNoArenaText) {
    ManagerFixture f;
    f.add_arena("orvane_a");
    f.fill("orvane_a", 2);
    ASSERT_TRUE(f.manager->force_start("orvane_a"));
    EXPECT_EQ(f.error_of(f.manager->quick_join(f.player("Steve"))),
              "No joinable DizEraz arenas available right now.");
}

TEST(ManagerLeave, LeavingWithoutAnArenaRunsNothing) {
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    const Uuid steve = f.player("Steve");
    // Counted after the player was created, so a difference can come from the refused leave alone:
    // it must not teleport, message or otherwise touch the server.
    const std::size_t calls = f.server->calls().size();
    EXPECT_EQ(f.error_of(f.manager->leave_arena(steve)),
              "You are not currently in a DizEraz arena.");
    EXPECT_EQ(f.server->calls().size(), calls);

    ASSERT_TRUE(f.manager->join_arena(steve, "orvane_a"));
    ASSERT_TRUE(f.manager->leave_arena(steve));
    EXPECT_EQ(f.manager->player_arena(steve), std::nullopt);
    EXPECT_EQ(f.server->get_player(steve)->world, "dz_lobby");
    EXPECT_EQ(f.manager->get_arena("orvane_a")->player_count, 0U);
}

// Sets up a running match that Steve has left with a reconnect slot while Alex plays on. Steve is
// still on the fake server, because a rejoin refuses offline players.
struct RejoinFixture : ManagerFixture {
    RejoinFixture() {
        add_arena("orvane_duel");
        auto players = fill("orvane_duel", 2);
        steve = players[0];
        alex = players[1];
        // GoogleTest's ASSERT macros return from the function and cannot be used in a constructor,
        // so a failed setup throws, which the framework reports as a failed test.
        if (!manager->force_start("orvane_duel")) throw std::runtime_error("no start");
        // Steve drops out of the server mid-match.
        auto effects = manager->leave_current_arena_locked(steve, true, *manager->global_cfg());
        if (!effects) throw std::runtime_error("not in the arena");
        manager->execute_effects(std::move(*effects));
    }
    Uuid steve;
    Uuid alex;
};

TEST(ManagerRejoin, AReconnectSlotBringsThePlayerBack) {
    RejoinFixture f;
    EXPECT_EQ(f.manager->player_arena(f.steve), std::nullopt);
    auto reconnects = f.record<DizerazReconnectEvent>();
    EXPECT_EQ(f.manager->rejoin_arena(f.steve), "orvane_duel");
    EXPECT_EQ(f.manager->player_arena(f.steve), std::optional<std::string>("orvane_duel"));
    EXPECT_TRUE(f.manager->player_team(f.steve).has_value());
    ASSERT_EQ(reconnects->size(), 1U);
    EXPECT_EQ(reconnects->front().team, *f.manager->player_team(f.steve));
    // The slot is used up.
    EXPECT_EQ(f.error_of(f.manager->rejoin_arena(f.steve)), "No match available to rejoin.");
}

TEST(ManagerRejoin, Refusals) {
    {
        // Each block has its own fixture, because the cancelling listener of this one would also
        // act on later rejoins.
        RejoinFixture f;
        f.record<DizerazReconnectEvent>([](DizerazReconnectEvent& e) { e.cancelled = true; });
        EXPECT_EQ(f.error_of(f.manager->rejoin_arena(f.steve)),
                  "Rejoin request was cancelled by a plugin.");
        EXPECT_EQ(f.manager->player_arena(f.steve), std::nullopt);
        // The slot is still there: spectating that match is refused.
        EXPECT_EQ(f.error_of(f.manager->spectate_arena(f.steve, "orvane_duel")),
                  "You have an active reconnect slot in arena 'orvane_duel' (use /dz rejoin "
                  "instead)");
    }
    {
        RejoinFixture f;
        // Alex is still in the match and has no slot. Steve has one, but being offline is refused
        // with a text of its own.
        EXPECT_EQ(f.error_of(f.manager->rejoin_arena(f.alex)), "No match available to rejoin.");
        f.server->remove_player(f.steve);
        EXPECT_EQ(f.error_of(f.manager->rejoin_arena(f.steve)),
                  "Player is offline and cannot rejoin the match.");
    }
}

TEST(ManagerSpectate, ASpectatorIsIndexedAndCounted) {
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    f.add_arena("orvane_b", 2, 4);
    f.fill("orvane_a", 2);
    ASSERT_TRUE(f.manager->force_start("orvane_a"));
    const Uuid steve = f.player("Steve");
    // Steve is a player in `orvane_b` first, so spectating also has to take him out of there: its
    // count returns to 0 while `orvane_a` counts him as a spectator.
    ASSERT_TRUE(f.manager->join_arena(steve, "orvane_b"));

    ASSERT_TRUE(f.manager->spectate_arena(steve, "orvane_a"));
    EXPECT_EQ(f.manager->player_arena(steve), std::optional<std::string>("orvane_a"));
    EXPECT_TRUE(f.manager->is_player_spectator(steve));
    EXPECT_EQ(f.manager->get_arena("orvane_a")->spectator_count, 1U);
    EXPECT_EQ(f.manager->get_arena("orvane_b")->player_count, 0U);

    EXPECT_EQ(f.error_of(f.manager->spectate_arena(steve, "nowhere")), "Unknown arena 'nowhere'");
    f.server->remove_player(steve);
    EXPECT_EQ(f.error_of(f.manager->spectate_arena(steve, "orvane_b")),
              "Player is offline and cannot spectate arena 'orvane_b'");
}

TEST(ManagerForce, StartAndStop) {
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    f.add_arena("orvane_b", 2, 4);
    auto states = f.record<dizeraz_api::DizerazArenaStateChangeEvent>();
    auto ends = f.record<dizeraz_api::DizerazGameEndEvent>();

    // Refused: nothing changes and nothing runs.
    const auto before = f.manager->get_arena("orvane_a");
    EXPECT_EQ(f.error_of(f.manager->force_start("orvane_a")),
              "Cannot force-start empty arena 'orvane_a'");
    EXPECT_EQ(f.manager->get_arena("orvane_a"), before);
    EXPECT_TRUE(states->empty());
    EXPECT_EQ(f.error_of(f.manager->force_stop("nowhere")), "Unknown arena 'nowhere'");

    // A waiting arena is reset at once; its players go back to the lobby.
    const auto waiting = f.fill("orvane_b", 1);
    ASSERT_TRUE(f.manager->force_stop("orvane_b"));
    EXPECT_EQ(f.manager->player_arena(waiting[0]), std::nullopt);
    EXPECT_EQ(f.server->get_player(waiting[0])->world, "dz_lobby");
    EXPECT_TRUE(ends->empty());

    // `ends` is still empty here, since stopping a waiting arena ends no match. The one event
    // below therefore belongs to `orvane_a`, and a stopped match has no winner.
    const auto players = f.fill("orvane_a", 2);
    ASSERT_TRUE(f.manager->force_start("orvane_a"));
    EXPECT_EQ(f.manager->get_arena("orvane_a")->state, ArenaState::Playing);
    ASSERT_TRUE(f.manager->force_stop("orvane_a"));
    ASSERT_EQ(ends->size(), 1U);
    EXPECT_EQ(ends->front().winner, std::nullopt);
    EXPECT_EQ(f.manager->get_arena("orvane_a")->state, ArenaState::Waiting);
    for (const Uuid& u : players) EXPECT_EQ(f.manager->player_arena(u), std::nullopt);
}

}  // namespace
}  // namespace orvane::dizeraz::test
