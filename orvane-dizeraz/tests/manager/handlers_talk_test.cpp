// Arena chat, the shout, quitting, and the statistics placeholders.
#include <gtest/gtest.h>

#include <algorithm>

#include "manager/fixture.hpp"

namespace orvane::dizeraz::test {
namespace {

// Compares whole lines, so a differing prefix or name counts as not received.
bool got(const testkit::FakeServer& server, const Uuid& player, const std::string& line) {
    const auto lines = server.plain_messages(player);
    return std::ranges::find(lines, line) != lines.end();
}

// Two teams of two; `start` runs the match.
struct Room : ManagerFixture {
    // The watcher joins as a spectator only when the match runs; in a waiting room he is in no
    // arena, like the outsider. The records are cleared last so that lines from joining and
    // starting are not searched.
    explicit Room(bool start, types::ServerLanguage language = types::ServerLanguage::En)
        : ManagerFixture(language) {
        ArenaConfig c = config("orvane_a", 2, 4);
        c.team_size = 2;
        add_arena(c);
        players = fill("orvane_a", 4);
        if (start) {
            EXPECT_TRUE(manager->force_start("orvane_a"));
        }
        watcher = player("Orvane_Watcher");
        if (start) {
            EXPECT_TRUE(manager->spectate_arena(watcher, "orvane_a"));
        }
        outsider = player("Orvane_Outside");
        server->clear_records();
    }
    std::vector<Uuid> players;
    Uuid watcher;
    Uuid outsider;
};

// The audience depends on the phase and the speaker: the whole lobby while waiting, the own team
// in a match, and the spectators for a spectator.
TEST(ManagerChat, EachLineReachesOnlyItsAudience) {
    {
        Room waiting(false);
        const Uuid speaker = waiting.players[0];
        // Only the section sign is removed and the letter after it stays, so "§cglhf" arrives as
        // "cglhf" without colour.
        EXPECT_TRUE(waiting.manager->on_player_chat(speaker, "§cglhf"));
        const std::string line = "[LOBBY] orvane_a_p0: cglhf";
        for (const Uuid& u : waiting.players) EXPECT_TRUE(got(*waiting.server, u, line));
        EXPECT_FALSE(got(*waiting.server, waiting.outsider, line));
    }
    Room match(true);
    const Uuid speaker = match.players[0];
    const auto team = match.manager->player_team(speaker);
    // Without this check two empty optionals would compare equal below, and players with no team
    // would pass as team mates.
    ASSERT_TRUE(team);
    EXPECT_TRUE(match.manager->on_player_chat(speaker, "rush §lmid"));
    const std::string line = "[TEAM] orvane_a_p0: rush lmid";
    // Covers both directions: team mates, the speaker included, must get the line and opponents
    // must not.
    for (const Uuid& u : match.players)
        EXPECT_EQ(got(*match.server, u, line), match.manager->player_team(u) == team);
    EXPECT_FALSE(got(*match.server, match.watcher, line));

    EXPECT_TRUE(match.manager->on_player_chat(match.watcher, "gg"));
    EXPECT_TRUE(got(*match.server, match.watcher, "[SPECTATOR] Orvane_Watcher: gg"));
    for (const Uuid& u : match.players)
        EXPECT_FALSE(got(*match.server, u, "[SPECTATOR] Orvane_Watcher: gg"));
}

TEST(ManagerChat, ShoutsReachTheArenaOncePerMinute) {
    Room match(true);
    const Uuid shouter = match.players[0];
    // The letter is taken from the actual team, so the test does not depend on how teams were
    // dealt out.
    const std::string tag = match.manager->player_team(shouter) == TeamColor::Red ? "R" : "B";
    ASSERT_TRUE(match.manager->shout(shouter, "§kbeds!"));
    const std::string line = "[SHOUT] [" + tag + "] orvane_a_p0: kbeds!";
    for (const Uuid& u : match.players) EXPECT_TRUE(got(*match.server, u, line));
    EXPECT_TRUE(got(*match.server, match.watcher, line));

    // Turns the result into text, with an empty string for success, so refusals and success can be
    // compared alike.
    const auto error = [&](const Uuid& u) {
        auto r = match.manager->shout(u, "again");
        return r ? std::string() : r.error().message();
    };
    // Asked right after the first shout, so the full 60 seconds are still reported.
    EXPECT_EQ(error(shouter), "Shout is on cooldown. Wait 60s before shouting again.");
    EXPECT_EQ(error(match.watcher), "Spectators cannot use /dz shout.");
    EXPECT_EQ(error(match.outsider), "You are not currently in a DizEraz arena.");
    EXPECT_EQ(error(match.players[1]), "") << "the cooldown is each player's own";
}

TEST(ManagerChat, ChineseShoutsCarryTheChineseTeamLetter) {
    // The language is passed on to the fixture, so tags, team letters and error texts all come out
    // in Chinese.
    Room match(true, types::ServerLanguage::Zh);
    const Uuid shouter = match.players[0];
    const std::string tag = match.manager->player_team(shouter) == TeamColor::Red ? "红" : "蓝";
    ASSERT_TRUE(match.manager->shout(shouter, "冲"));
    // The Chinese line uses a full-width colon with no space after it, unlike the English format.
    EXPECT_TRUE(got(*match.server, shouter, "[全图喊话] [" + tag + "] orvane_a_p0：冲"));
    auto again = match.manager->shout(shouter, "冲");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "全图喊话冷却中，请等待 60 秒后再试");
}

TEST(ManagerQuit, AQuitterLeavesTheArenaAndHisLobbyEditor) {
    Room waiting(false);
    const Uuid quitter = waiting.players[0];
    waiting.manager->on_player_quit(quitter);
    EXPECT_FALSE(waiting.manager->player_arena(quitter));
    // Four joined and one quit, so 3 remain.
    EXPECT_EQ(waiting.manager->get_arena("orvane_a")->player_count, 3U);

    // The outsider is in no arena, so his quit can only end the editor session.
    const Uuid browser = waiting.outsider;
    ASSERT_TRUE(waiting.manager->open_quick_buy_editor(browser));
    // Shows that the session claims clicks before the quit; without this the final check could
    // pass for the wrong reason.
    EXPECT_TRUE(waiting.manager->on_inventory_click(browser, 3, 10));
    waiting.manager->on_player_quit(browser);
    EXPECT_FALSE(waiting.manager->on_inventory_click(browser, 3, 10));
}

// Effects are collected under the arena's lock and carried out later, so a player may quit in
// between. His placement must then be skipped without losing the others.
TEST(ManagerQuit, APlacementStillPendingForAQuitterIsDropped) {
    Room waiting(false);
    const Uuid quitter = waiting.players[0];
    const Uuid stays = waiting.players[1];
    std::vector<DeferredEffect> pending;
    {
        auto arena = waiting.manager->get_arena_arc("orvane_a");
        auto a = arena->lock();
        // Both players get the same target, at a height of 200 that tells a placement from where
        // they stood before.
        for (const Uuid& u : {quitter, stays}) {
            PlacePlayer place;
            place.world = "dz_orvane_a";
            place.location = {0.5, 200.0, 0.5};
            place.player = u;
            a->pending_effects.emplace_back(place);
        }
        // Takes the queued effects out of the arena while it is still locked. The block then ends
        // and frees the lock before the quit is handled.
        pending = waiting.manager->sync_caches_and_take_effects(
            *a, waiting.manager->global_cfg()->phase_schedule.as_array());
    }
    waiting.manager->on_player_quit(quitter);
    waiting.manager->execute_effects(std::move(pending));
    // The player who stayed is the control: his move to 200 shows that the batch really ran.
    EXPECT_NE(waiting.server->get_player(quitter)->location.y, 200.0);
    EXPECT_EQ(waiting.server->get_player(stays)->location.y, 200.0);
}

struct Fixed : dizeraz_api::PlaceholderProvider {
    // Two kinds of result matter here: nullopt passes the name on to the built-in ones, while a
    // string, even an empty one, is final.
    std::optional<std::string> resolve(const Uuid&, std::string_view name) override {
        if (name == "dz_wins") return std::string();
        if (name == "dz_orvane") return std::string("DizEraz");
        return std::nullopt;
    }
};

TEST(ManagerPlaceholders, NamesResolveFromTheRecordAfterTheProviders) {
    ManagerFixture f;
    const Uuid steve = f.player("Orvane_Steve");
    DizerazPlayerStats s = DizerazPlayerStats::make(steve, "Orvane_Steve");
    s.wins = 12;
    s.beds_broken = 7;
    s.kills = 30;
    s.final_kills = 9;
    s.coins = 1'234'567;
    s.winstreak = 3;
    s.level = 205;
    // Derived from the level through the API, so the two fields agree: level 205 gives "Gold".
    s.prestige = std::string(dizeraz_api::prestige_for_level(205));
    ASSERT_TRUE(f.stats->save_stats(s));

    // dz_beds and dz_beds_broken read the same counter. Names are case-sensitive, so DZ_WINS stays
    // unresolved, as does a name that nothing provides.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"dz_wins", "12"},           {"dz_beds", "7"},
        {"dz_beds_broken", "7"},     {"dz_kills", "30"},
        {"dz_final_kills", "9"},     {"dz_coins", "1234567"},
        {"dz_level", "205"},         {"dz_winstreak", "3"},
        {"dz_prestige", "Gold"},     {"DZ_WINS", std::nullopt},
        {"dz_deaths", std::nullopt}, {"dz_orvane", std::nullopt},
    };
    for (const auto& [name, value] : cases)
        EXPECT_EQ(f.manager->resolve_placeholder(steve, name), value) << name;

    // Registered only after the table has run, so the same names can be compared with and without
    // a provider: dz_wins no longer gives 12.
    f.manager->register_placeholder_provider(std::make_shared<Fixed>());
    EXPECT_EQ(f.manager->resolve_placeholder(steve, "dz_wins"), "") << "an empty answer decides";
    EXPECT_EQ(f.manager->resolve_placeholder(steve, "dz_orvane"), "DizEraz");
    EXPECT_EQ(f.manager->resolve_placeholder(steve, "dz_kills"), "30");

    // When the record cannot be loaded the names stay unresolved instead of showing zeros or
    // defaults.
    f.stats->set_failing(true);
    for (const char* name : {"dz_kills", "dz_level", "dz_prestige"})
        EXPECT_EQ(f.manager->resolve_placeholder(steve, name), std::nullopt) << name;
}

}  // namespace
}  // namespace orvane::dizeraz::test
