// Whole matches played by a scripted manager on the recording fake server:
// joins and the countdown, the start, deaths and respawns, beds, elimination,
// victory with its rewards, the phase schedule, the draw and the reset.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "driver.hpp"
#include "orvane/dizeraz/arena/second_tick.hpp"

namespace orvane::dizeraz::test {
namespace {

using dizeraz_api::KillCause;
using types::ServerLanguage;

// Plays matches through the scripted driver, whose `second` and `fast` steps move the arena's
// clocks, and follows them from the first join to the reset. Each test sets up its own arena and
// compares the arena's state, the statistics records and the reported events with what players
// were sent. Times are checked on both sides of their limit, so the exact number of steps matters.
// Later tests swap in a server that fails on demand and a party hook to reach the less usual
// paths.
std::size_t count_text(const testkit::FakeServer& fake, const Uuid& u, std::string_view text) {
    const auto all = fake.plain_messages(u);
    return static_cast<std::size_t>(std::ranges::count(all, std::string(text)));
}

// Keeps the order in which the lines were sent, so a test can compare the whole countdown at once.
std::vector<std::string> countdown_lines(const testkit::FakeServer& fake, const Uuid& u) {
    std::vector<std::string> out;
    for (const auto& t : fake.plain_messages(u))
        if (t.starts_with("The game starts in")) out.push_back(t);
    return out;
}

// Three teams of one player each. With two players one team stays empty, which several tests rely
// on.
struct Solo : ::testing::Test {
    testkit::FakeServer fake;
    Driver d{arena_config({TeamColor::Red, TeamColor::Blue, TeamColor::Green}, 1, 8), fake};
    Solo() { fake.set_language(ServerLanguage::En); }
};

TEST_F(Solo, JoinTextsAndTheCountdownStartTheMatchOnTheTwentiethSecond) {
    const Uuid a = d.join("Ash");
    EXPECT_TRUE(has_text(fake, a, "Ash has joined (1/8)!"));
    EXPECT_EQ(d.arena.state, ArenaState::Waiting);
    EXPECT_EQ(fake.player_world(a), "dz_orvane_ring");
    const Uuid b = d.join("Birch");
    EXPECT_TRUE(has_text(fake, a, "Birch has joined (2/8)!"));
    EXPECT_EQ(d.arena.state, ArenaState::Starting);
    EXPECT_EQ(d.arena.countdown, 20U);
    // After nineteen seconds the arena must still be Starting. The twentieth step, after the loop,
    // starts the match.
    for (int i = 1; i < 20; ++i) {
        d.second();
        ASSERT_EQ(d.arena.state, ArenaState::Starting) << "second " << i;
    }
    d.second();
    EXPECT_EQ(d.arena.state, ArenaState::Playing);
    // The exact list shows that the seconds in between are silent and that the last line uses the
    // singular.
    EXPECT_EQ(countdown_lines(fake, b),
              (std::vector<std::string>{
                  "The game starts in 20 seconds!", "The game starts in 10 seconds!",
                  "The game starts in 5 seconds!", "The game starts in 4 seconds!",
                  "The game starts in 3 seconds!", "The game starts in 2 seconds!",
                  "The game starts in 1 second!"}));
    // Only changes are recorded, so the first Waiting does not appear here.
    EXPECT_EQ(d.states, (std::vector<ArenaState>{ArenaState::Starting, ArenaState::Playing}));
    EXPECT_EQ(d.starts, 1);
}

TEST_F(Solo, TheSixthJoinCutsTheCountdownToFive) {
    std::vector<Uuid> u;
    for (const char* n : {"A1", "A2"}) u.push_back(d.join(n));
    // Three seconds bring the countdown from 20 to 17, so the cut to 5 below is plainly a jump and
    // not the clock running down.
    for (int i = 0; i < 3; ++i) d.second();
    EXPECT_EQ(d.arena.countdown, 17U);
    for (const char* n : {"A3", "A4", "A5", "A6"}) u.push_back(d.join(n));
    EXPECT_EQ(d.arena.countdown, 5U);
    EXPECT_EQ(count_text(fake, u[0], "The game starts in 5 seconds!"), 1U);
    // The seventh join finds the countdown at 5 already and must not announce it again.
    d.join("A7");
    EXPECT_EQ(count_text(fake, u[0], "The game starts in 5 seconds!"), 1U);
}

TEST_F(Solo, RefusalsCarryTheirTexts) {
    const Uuid a = d.join("Ash");
    // Calls the commit step directly, so it is that step itself which refuses a player who is
    // already in.
    auto again = d.call(
        [&](ArenaRuntime& ar, const ArenaContext& c) { return ar.commit_join(a, "Ash", c); });
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "You are already in this DizEraz arena");
    d.join("Birch");
    d.start();
    const Uuid late = fake.add_player("Cedar", "dz_lobby");
    auto r = d.call([&](ArenaRuntime& ar, const ArenaContext& c) { return ar.prepare_join(c); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "Arena 'orvane_ring' is not joinable right now (state: Playing)");
    (void)late;
}

TEST_F(Solo, StartGivesTitlesKitsAndTakesTheEmptyTeamsBed) {
    const Uuid a = d.join("Ash");
    const Uuid b = d.join("Birch");
    d.start();
    // Teams are dealt in the order of the players' ids, not of their joining: the smaller id gets
    // Red and the larger one Blue.
    const Uuid first = std::min(a, b);
    const Uuid later = std::max(a, b);
    EXPECT_EQ(d.arena.players.at(first).team, TeamColor::Red);
    EXPECT_EQ(d.arena.players.at(later).team, TeamColor::Blue);
    EXPECT_FALSE(d.arena.teams.at(TeamColor::Green).bed_alive);
    EXPECT_TRUE(d.arena.teams.at(TeamColor::Green).eliminated);
    // The teams' islands lie 40 blocks apart in x, with beds at 0, 40 and 80. The empty Green team
    // loses the bed at 80, while Red's at 0 stays.
    EXPECT_EQ(fake.block("dz_orvane_ring", {80, 64, 10}).raw(), 0);
    EXPECT_EQ(fake.block("dz_orvane_ring", {0, 64, 10}).raw(), kBedFoot);
    EXPECT_FALSE(d.arena.single_team_match);
    int started_titles = 0;
    for (const auto& t : fake.titles())
        if (t.title && t.title->to_plain_text() == "GAME STARTED!") ++started_titles;
    // One title for each of the two players, none twice.
    EXPECT_EQ(started_titles, 2);
    const auto inv = fake.inventory(a);
    EXPECT_TRUE(std::ranges::any_of(inv, [](const auto& s) { return s.has_value(); }));
    // Each player stands at the spawn of the dealt team, at x 0.5 for Red and 40.5 for Blue.
    EXPECT_EQ(fake.get_player(first)->location.x, 0.5);
    EXPECT_EQ(fake.get_player(later)->location.x, 40.5);
}

struct DeathCase {
    ServerLanguage language;
    // Whether Birch hit Ash shortly before the death. The cause alone names nobody.
    bool credited;
    KillCause cause;
    const char* text;
};

TEST(ArenaDeathTest, DeathLinesInBothLanguages) {
    const DeathCase cases[] = {
        {ServerLanguage::En, false, KillCause::Void, "Ash fell into the void."},
        {ServerLanguage::Zh, false, KillCause::Void, "Ash 坠入了虚空！"},
        {ServerLanguage::En, true, KillCause::Melee, "Ash was killed by Birch."},
        {ServerLanguage::Zh, true, KillCause::Melee, "Ash 被 Birch 击杀了！"},
        {ServerLanguage::En, true, KillCause::Void, "Ash was knocked into the void by Birch."},
        {ServerLanguage::En, true, KillCause::Mob, "Ash was killed by Birch's mob."},
    };
    for (const auto& c : cases) {
        // Every case gets its own server and match, so a line found below cannot stem from an
        // earlier case.
        testkit::FakeServer fake;
        fake.set_language(c.language);
        Driver d(arena_config({TeamColor::Red, TeamColor::Blue}, 1, 2), fake);
        const Uuid a = d.join("Ash");
        const Uuid b = d.join("Birch");
        d.start();
        // The first argument is the victim and the second the attacker. Swapping them would credit
        // Ash with a hit on Birch.
        if (c.credited) d.arena.record_combat_credit(a, b);
        d.call([&](ArenaRuntime& ar, const ArenaContext& ctx) { ar.kill_player(a, c.cause, ctx); });
        EXPECT_TRUE(has_text(fake, b, c.text)) << c.text;
        ASSERT_EQ(d.kills.size(), 1U);
        EXPECT_EQ(d.kills[0].killer.has_value(), c.credited);
    }
}

TEST_F(Solo, ADeathShowsTheTitlesAndRespawnsAfterFiveSeconds) {
    const Uuid a = d.join("Ash");
    const Uuid b = d.join("Birch");
    d.start();
    d.arena.record_combat_credit(a, b);
    d.call(
        [&](ArenaRuntime& ar, const ArenaContext& c) { ar.kill_player(a, KillCause::Melee, c); });
    EXPECT_FALSE(d.arena.players.at(a).alive);
    EXPECT_EQ(d.arena.players.at(b).kills, 1U);
    // An ordinary kill is worth 10 coins, booked at the moment of death and not at the end of the
    // match.
    EXPECT_EQ(d.stats->records.at(b).coins, 10U);
    EXPECT_EQ(d.stats->records.at(a).deaths, 1U);
    // a second report of the same death does nothing
    d.call(
        [&](ArenaRuntime& ar, const ArenaContext& c) { ar.kill_player(a, KillCause::Melee, c); });
    // The second report finds a already dead. Without that check a kill, a death and the coins
    // would be booked twice.
    EXPECT_EQ(d.kills.size(), 1U);
    // Five seconds are 100 ticks, and after all of them the player is still waiting. The respawn
    // comes on tick 101.
    d.fast(100);
    EXPECT_EQ(d.respawns, 0);
    d.fast();
    EXPECT_EQ(d.respawns, 1);
    EXPECT_TRUE(d.arena.players.at(a).alive);
    // 40 ticks are two seconds of protection after the respawn.
    EXPECT_EQ(d.arena.players.at(a).spawn_protection_ticks, 40);
    std::vector<std::string> subtitles;
    for (const auto& t : fake.titles())
        if (t.player == a && t.title && t.title->to_plain_text() == "YOU DIED!")
            subtitles.push_back(t.subtitle->to_plain_text());
    // One title for each second from 5 down to 1, and none for zero, since the player is back by
    // then.
    EXPECT_EQ(subtitles, (std::vector<std::string>{
                             "You will respawn in 5 seconds!", "You will respawn in 4 seconds!",
                             "You will respawn in 3 seconds!", "You will respawn in 2 seconds!",
                             "You will respawn in 1 second!"}));
}

TEST(ArenaCreditTest, KillCreditHoldsAtTwoHundredTicksNotAfter) {
    for (const auto& [age, credited] : {std::pair{200, true}, std::pair{201, false}}) {
        testkit::FakeServer fake;
        Driver d(arena_config({TeamColor::Red, TeamColor::Blue}, 1, 2), fake);
        const Uuid a = d.join("Ash");
        const Uuid b = d.join("Birch");
        d.start();
        // A fall has no attacker of its own, so a killer can only come from this credit. It holds
        // for 200 ticks, or ten seconds, with the last tick included.
        d.arena.record_combat_credit(a, b);
        d.fast(age);
        d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            ar.kill_player(a, KillCause::Void, c);
        });
        ASSERT_EQ(d.kills.size(), 1U);
        EXPECT_EQ(d.kills[0].killer.has_value(), credited) << age;
    }
}

TEST_F(Solo, BedFinalKillEliminationVictoryRewardsAndReset) {
    const Uuid a = d.join("Ash");
    const Uuid b = d.join("Birch");
    d.start();
    // The deal depends on the ids, so both teams are read from the arena. The x of b's bed follows
    // from b's team: 0 for Red, 40 for Blue.
    const TeamColor ta = *d.arena.players.at(a).team;
    const TeamColor tb = *d.arena.players.at(b).team;
    const std::int32_t tb_x = tb == TeamColor::Red ? 0 : 40;
    fake.put_block("dz_orvane_ring", {5, 70, 5}, types::BlockState(35 << 4));
    // The tracker is given what stood there before, here air, so that the reset can put it back.
    d.arena.block_tracker.record_change({5, 70, 5}, types::BlockState(0), true);
    EXPECT_FALSE(d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
        return ar.commit_bed_break(a, ta, c);  // own bed
    }));
    EXPECT_TRUE(d.call(
        [&](ArenaRuntime& ar, const ArenaContext& c) { return ar.commit_bed_break(a, tb, c); }));
    EXPECT_EQ(fake.block("dz_orvane_ring", {tb_x, 64, 10}).raw(), 0);
    EXPECT_TRUE(has_text(
        fake, b,
        fmt::format("BED DESTRUCTION > {} Bed was destroyed by Ash!", tb.team_name(true))));
    // With the bed gone this kill is final. As b is the only member of the team, the same death
    // eliminates it and leaves a's team as the winner.
    d.arena.record_combat_credit(b, a);
    d.call(
        [&](ArenaRuntime& ar, const ArenaContext& c) { ar.kill_player(b, KillCause::Melee, c); });
    EXPECT_TRUE(has_text(fake, a, "Birch was killed by Ash. FINAL KILL!"));
    EXPECT_TRUE(has_text(
        fake, a,
        fmt::format("TEAM ELIMINATED > {} Team has been eliminated!", tb.team_name(true))));
    EXPECT_TRUE(has_text(
        fake, a, fmt::format("VICTORY! {} Team won the DizEraz game!", ta.team_name(true))));
    EXPECT_EQ(d.arena.state, ArenaState::Ending);
    // The game end is reported on entering Ending, not after the reset, while the players are
    // still in the arena.
    ASSERT_EQ(d.game_ends.size(), 1U);
    EXPECT_EQ(d.game_ends[0].winner, ta);
    EXPECT_EQ(d.game_ends[0].winners, std::vector<Uuid>{a});

    const auto& sa = d.stats->records.at(a);
    // The three awards add up to 175 coins. The final kill does not also earn the 10 coins of an
    // ordinary kill, or the sum would be 185.
    EXPECT_EQ(sa.coins, 50U + 25U + 100U);
    EXPECT_EQ(sa.beds_broken, 1U);
    EXPECT_EQ(sa.final_kills, 1U);
    EXPECT_EQ(sa.wins, 1U);
    // The expected level comes from a fresh record given the same three amounts, 390 in all. The
    // rule for levelling up therefore need not be repeated here.
    auto fresh = DizerazPlayerStats::make(a, "Ash");
    fresh.add_xp(75);
    fresh.add_xp(40);
    fresh.add_xp(275);
    EXPECT_EQ(std::pair(sa.level, sa.xp), std::pair(fresh.level, fresh.xp));
    const auto& sb = d.stats->records.at(b);
    EXPECT_EQ(sb.losses, 1U);
    EXPECT_EQ(sb.final_deaths, 1U);

    // Ending lasts through five steps, and the sixth resets the arena.
    for (int i = 0; i < 5; ++i) {
        d.second();
        ASSERT_EQ(d.arena.state, ArenaState::Ending);
    }
    d.second();
    EXPECT_EQ(d.arena.state, ArenaState::Waiting);
    ASSERT_EQ(d.resets.size(), 1U);
    // Two beds of two blocks each and one block of wool: 2 * 2 + 1 = 5.
    EXPECT_EQ(d.resets[0], 5U);  // the empty team's and the broken bed, and the placed wool
    // All three beds are checked, including the one that was never touched, which the reset must
    // leave as it was.
    for (int x : {0, 40, 80}) {
        EXPECT_EQ(fake.block("dz_orvane_ring", {x, 64, 10}).raw(), kBedFoot);
        EXPECT_EQ(fake.block("dz_orvane_ring", {x, 64, 11}).raw(), kBedHead);
    }
    EXPECT_EQ(fake.block("dz_orvane_ring", {5, 70, 5}).raw(), 0);
    EXPECT_TRUE(d.arena.players.empty());
    EXPECT_EQ(fake.player_world(a), "dz_lobby");
    EXPECT_EQ(d.states.back(), ArenaState::Waiting);
}

// Ash against Birch, the match running.
struct OneOnOne : ::testing::Test {
    testkit::FakeServer fake;
    Driver d{arena_config({TeamColor::Red, TeamColor::Blue}, 1, 2), fake};
    Uuid a;
    Uuid b;
    OneOnOne() {
        fake.set_language(ServerLanguage::En);
        a = d.join("Ash");
        b = d.join("Birch");
        d.start();
    }
};

TEST_F(OneOnOne, FallingBelowTheMapIsAVoidDeath) {
    d.call([&](ArenaRuntime& ar, const ArenaContext& c) { ar.kill_player(a, KillCause::Void, c); });
    EXPECT_TRUE(has_text(fake, b, "Ash fell into the void."));
    // A dead player watches as a spectator while waiting for the respawn.
    EXPECT_EQ(fake.get_player(a)->game_mode, types::GameMode::Spectator);
}

TEST(ArenaRejoinTest, ARejoinSucceedsAtTheDeadlineAndFailsOneTickLater) {
    for (const auto& [extra, ok] : {std::pair{0, true}, std::pair{1, false}}) {
        testkit::FakeServer fake;
        fake.set_language(ServerLanguage::En);
        Driver d(arena_config({TeamColor::Red, TeamColor::Blue}, 2, 4), fake);
        // The grace has to be set before the player leaves, because the deadline is stored with
        // the reconnect slot: 3 seconds * 20 = 60 ticks.
        d.global.reconnect_grace_seconds = 3;
        const Uuid a = d.join("Ash");
        for (const char* n : {"Birch", "Cedar", "Dune"}) d.join(n);
        d.start();
        d.call([&](ArenaRuntime& ar, const ArenaContext& x) { ar.leave_player(a, true, x); });
        ASSERT_TRUE(d.arena.disconnected.contains(a));
        const std::uint64_t deadline = d.arena.disconnected.at(a).rejoin_deadline_tick;
        EXPECT_EQ(deadline, d.arena.tick + 60);
        // The clock is set directly instead of being run, so no tick can remove the slot first and
        // `commit_rejoin` itself has to judge the deadline.
        d.arena.tick = deadline + static_cast<std::uint64_t>(extra);
        auto r = d.call(
            [&](ArenaRuntime& ar, const ArenaContext& x) { return ar.commit_rejoin(a, "Ash", x); });
        EXPECT_EQ(r.has_value(), ok) << extra;
        if (!ok) {
            EXPECT_EQ(r.error().message(), "Your reconnect window has expired");
        }
        // The slot is used up either way. After a late attempt nothing is left to try again with.
        EXPECT_FALSE(d.arena.disconnected.contains(a));
        EXPECT_EQ(d.arena.players.contains(a), ok);
    }
}

// Records without a main title are skipped. The rest stay in the order of sending.
std::vector<std::string> titles_of(const testkit::FakeServer& fake, const Uuid& u) {
    std::vector<std::string> out;
    for (const auto& t : fake.titles())
        if (t.player == u && t.title) out.push_back(t.title->to_plain_text());
    return out;
}

TEST_F(OneOnOne, TheWaitAfterARejoinKeepsTheRejoinTitleUntilTheRespawn) {
    d.call([&](ArenaRuntime& ar, const ArenaContext& x) { ar.leave_player(a, true, x); });
    // Drops the titles of the start, so that the lists below hold only what was sent from the
    // rejoin on.
    fake.clear_records();
    ASSERT_TRUE(d.call(
        [&](ArenaRuntime& ar, const ArenaContext& x) { return ar.commit_rejoin(a, "Ash", x); }));
    // The rejoined player also waits out the 101 ticks of a respawn. No death title may appear in
    // that time, as it would replace the rejoin title.
    d.fast(101);
    EXPECT_TRUE(d.arena.players.at(a).alive);
    EXPECT_EQ(titles_of(fake, a), std::vector<std::string>{"RECONNECTED!"});

    // A real death afterwards still counts down with the death titles.
    d.arena.record_combat_credit(a, b);
    d.call(
        [&](ArenaRuntime& ar, const ArenaContext& c) { ar.kill_player(a, KillCause::Melee, c); });
    d.fast(101);
    // The records were not cleared in between, so the rejoin title still leads, followed by one
    // death title for each of the five seconds.
    EXPECT_EQ(titles_of(fake, a),
              (std::vector<std::string>{"RECONNECTED!", "YOU DIED!", "YOU DIED!", "YOU DIED!",
                                        "YOU DIED!", "YOU DIED!"}));
}

TEST(ArenaDeathTest, NamesAreColouredByTeamAndATeamlessVictimByColourZero) {
    struct Case {
        std::optional<TeamColor> victim;
        std::optional<TeamColor> killer;
        std::string line;
    };
    for (const auto& [victim, killer, line] : {
             Case{TeamColor::Blue, TeamColor::Green, "§9Ash §7was killed by §aBirch§7."},
             Case{std::nullopt, TeamColor::Green, "§cAsh §7was killed by §aBirch§7."},
             Case{TeamColor::Blue, std::nullopt, "§9Ash §7was killed by §fBirch§7."},
         }) {
        // The last two arguments are whether the kill is final and whether the line is in English.
        // A killer without a team is shown in white, §f, unlike the victim.
        EXPECT_EQ(
            format_death_message("Ash", victim, "Birch", killer, KillCause::Melee, false, true),
            line);
    }
    EXPECT_EQ(format_death_message("Ash", std::nullopt, std::nullopt, std::nullopt, KillCause::Void,
                                   true, true),
              "§cAsh §7fell into the void. §b§lFINAL KILL!");
}

TEST_F(Solo, CompressedScheduleRaisesTiersDestroysBedsSendsDragonsAndDraws) {
    auto& s = d.global.phase_schedule;
    // The entries are seconds since the start and must rise. Here 2 to 5 raise the generators, 6
    // destroys the beds, 7 sends the dragons and 8 ends the match in a draw.
    s = {2, 3, 4, 5, 6, 7, 8};
    const Uuid a = d.join("Ash");
    d.join("Birch");
    d.join("Cedar");
    d.start();
    d.second();
    d.second();
    EXPECT_EQ(d.arena.diamond_tier, 2);
    d.second();
    d.second();
    d.second();
    // Five seconds have passed, so every raise is due and both generators stand at tier 3.
    EXPECT_EQ(d.arena.generators[0].tier, 3);
    EXPECT_EQ(d.arena.generators[1].tier, 3);
    d.second();
    EXPECT_TRUE(has_text(fake, a, "All beds have been destroyed! You will no longer respawn!"));
    EXPECT_TRUE(std::ranges::any_of(fake.titles(), [](const auto& t) {
        return t.title && t.title->to_plain_text() == "ALL BEDS DESTROYED!";
    }));
    for (const auto& [c, t] : d.arena.teams) EXPECT_FALSE(t.bed_alive);
    d.second();
    // Three players fill all three teams, and each team gets one dragon.
    EXPECT_EQ(d.arena.dragons.size(), 3U);
    d.second();
    EXPECT_TRUE(has_text(fake, a, "Time has run out! The game ended in a draw!"));
    EXPECT_EQ(d.arena.state, ArenaState::Ending);
    ASSERT_EQ(d.game_ends.size(), 1U);
    // A draw still reports a game end, only without a winner.
    EXPECT_FALSE(d.game_ends[0].winner.has_value());
    // As after a victory, the sixth second resets the arena. The dragons must not live on into the
    // next match.
    for (int i = 0; i < 6; ++i) d.second();
    EXPECT_EQ(d.arena.state, ArenaState::Waiting);
    EXPECT_TRUE(d.arena.dragons.empty());
}

TEST_F(Solo, AFailingStatisticsStoreLetsTheMatchFinish) {
    const Uuid a = d.join("Ash");
    const Uuid b = d.join("Birch");
    d.start();
    d.stats->failing = true;
    // Leaving with false gives up the place for good, so b's team is out and Ash's team wins
    // although no statistics can be stored.
    d.call([&](ArenaRuntime& ar, const ArenaContext& c) { ar.leave_player(b, false, c); });
    EXPECT_EQ(d.arena.state, ArenaState::Ending);
    EXPECT_EQ(d.game_ends.at(0).winner, d.arena.players.at(a).team);
    const int calls = d.stats->calls;
    d.call([&](ArenaRuntime& ar, const ArenaContext& c) { ar.finish_match(std::nullopt, c); });
    // the loss of the leaver is booked once; Ash's loss of the draw is tried once
    EXPECT_EQ(d.stats->calls, calls + 1);
    (void)a;
}

// A map whose block writes are dropped while `drop_writes` is set.
class FlakyWorlds : public testkit::FakeServer {
public:
    bool drop_writes = false;
    bool refuse_load = false;
    // The result is the number of blocks written. Zero for a batch that is not empty tells the
    // caller that the rollback did not reach the world.
    std::size_t set_blocks_batch(std::string_view world,
                                 std::span<const plugin::BlockChange> changes) override {
        if (drop_writes) return 0;
        return FakeServer::set_blocks_batch(world, changes);
    }
    // A refused load comes back as an error value and not as an exception, so the arena has to
    // check it.
    common::Result<void> load_world_readonly(std::string_view name,
                                             const std::filesystem::path& dir,
                                             std::string_view generator) override {
        if (refuse_load) return common::fail("region files unreadable");
        return FakeServer::load_world_readonly(name, dir, generator);
    }
};

TEST(ArenaFaultTest, AFailedRollbackReloadsTheMapBeforeTheNextMatch) {
    FlakyWorlds fake;
    Driver d(arena_config({TeamColor::Red, TeamColor::Blue}, 1, 2), fake);
    d.join("Ash");
    d.join("Birch");
    d.start();
    d.arena.block_tracker.record_change({1, 70, 1}, types::BlockState(0), true);
    fake.put_block("dz_orvane_ring", {1, 70, 1}, types::BlockState(35 << 4));
    d.call([](ArenaRuntime& ar, const ArenaContext& c) { ar.finish_match(std::nullopt, c); });
    // The writes fail only during the seconds of Ending and the reset. They work again before the
    // next join, so what follows depends on the mark left behind and not on the fault.
    fake.drop_writes = true;
    for (int i = 0; i < 6; ++i) d.second();
    fake.drop_writes = false;
    EXPECT_EQ(d.arena.state, ArenaState::Waiting);
    // The arena opens again despite the failed rollback and only marks its world as stale. The
    // costly reload waits until somebody joins.
    EXPECT_TRUE(d.arena.world_stale);
    EXPECT_EQ(fake.call_count("unload_world"), 0U);
    d.join("Cedar");
    EXPECT_EQ(fake.call_count("unload_world"), 1U);
    EXPECT_EQ(fake.call_count("load_world_readonly"), 1U);
    EXPECT_FALSE(d.arena.world_stale);
    // The wool was never rolled back block by block. It is gone because the world was loaded
    // afresh.
    EXPECT_EQ(fake.block("dz_orvane_ring", {1, 70, 1}).raw(), 0);
    EXPECT_EQ(d.arena.teams.size(), 2U);
}

TEST(ArenaFaultTest, AWorldThatFailsToLoadRefusesTheJoinAndTheNextJoinWorks) {
    FlakyWorlds fake;
    ArenaConfig config = arena_config({TeamColor::Red, TeamColor::Blue}, 1, 2);
    // A world name of its own, unloaded again below, makes the first join load the world and so
    // run into the refusal.
    config.world_name = "dz_unloaded";
    Driver d(config, fake);
    (void)fake.unload_world("dz_unloaded");
    fake.refuse_load = true;
    EXPECT_THROW(d.join("Ash"), std::runtime_error);
    // The failed join must leave nothing behind. A player entered before the load failed would sit
    // in an arena without a world.
    EXPECT_TRUE(d.arena.players.empty());
    EXPECT_FALSE(d.arena.world_loaded);
    fake.refuse_load = false;
    d.join("Ash");
    EXPECT_TRUE(d.arena.world_loaded);
    EXPECT_EQ(d.arena.npcs.size(), 4U);
}

struct PartyOf : dizeraz_api::PartyHook {
    std::vector<Uuid> party;
    // The answer is the whole party, the asking player included. Players outside it get no value,
    // not an empty list.
    std::optional<std::vector<Uuid>> party_of(const Uuid& p) override {
        if (std::ranges::find(party, p) != party.end()) return party;
        return std::nullopt;
    }
};

TEST(ArenaTeamsTest, TwoByTwoWithAPartyKeepsThePartyTogether) {
    testkit::FakeServer fake;
    Driver d(arena_config({TeamColor::Red, TeamColor::Blue}, 2, 4), fake);
    auto party = std::make_shared<PartyOf>();
    d.hooks.hooks.party_hook = party;
    std::vector<Uuid> u;
    for (const char* n : {"P1", "P2", "P3", "P4"}) u.push_back(d.join(n));
    std::vector<Uuid> sorted = u;
    std::ranges::sort(sorted);
    // Dealt in turn by id, the first and the fourth would land on different teams. Finding them
    // together shows that the party was respected.
    party->party = {sorted[0], sorted[3]};
    d.start();
    EXPECT_EQ(d.arena.players.at(sorted[0]).team, d.arena.players.at(sorted[3]).team);
    EXPECT_EQ(d.arena.players.at(sorted[1]).team, d.arena.players.at(sorted[2]).team);
    EXPECT_NE(d.arena.players.at(sorted[0]).team, d.arena.players.at(sorted[1]).team);
}

TEST(ArenaTeamsTest, OnePartyThatFitsOneTeamIsDealtRoundRobin) {
    testkit::FakeServer fake;
    Driver d(arena_config({TeamColor::Red, TeamColor::Blue}, 4, 8), fake);
    auto party = std::make_shared<PartyOf>();
    d.hooks.hooks.party_hook = party;
    std::vector<Uuid> u;
    for (const char* n : {"P1", "P2", "P3"}) u.push_back(d.join(n));
    // All three players are in the party, and a team takes four. Keeping them together would leave
    // the other team empty, so the party is split up.
    party->party = u;
    d.start();
    // The deal goes by id and not by join order, so the players are sorted before Red, Blue and
    // Red are expected in turn.
    std::ranges::sort(u);
    EXPECT_EQ(d.arena.players.at(u[0]).team, TeamColor::Red);
    EXPECT_EQ(d.arena.players.at(u[1]).team, TeamColor::Blue);
    EXPECT_EQ(d.arena.players.at(u[2]).team, TeamColor::Red);
}

}  // namespace
}  // namespace orvane::dizeraz::test
