// Sidebars, tab-list teams and the header and footer on a wired server: only
// differences are sent, texts are cut for 1.8 clients, teams move members.
#include <gtest/gtest.h>

#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Each test joins players on the wired server, calls the API for one player's UUID, then drains
// that client and checks the typed packets it received. Exact packet counts matter here, so a
// client is drained first to discard what joining queued, and each later drain covers only the
// calls since the last one. The steps within a test build on each other, because the server
// compares a call with what it last sent to that player.
class Scoreboard : public WiredServer {};

// Five distinct lines, so a first draw costs seven packets: create the objective, display it, and
// set five scores.
std::vector<std::string> five() {
    return {"§6DizEraz", "Red: 1", "Blue: 2", "Green: 3", "orvane.net"};
}

TEST_F(Scoreboard, ARedrawSendsOnlyWhatChanged) {
    auto& a = join("Alpha");
    a.drain();
    auto lines = five();
    api->set_sidebar_scoreboard(a.uuid(), "§eOrvane", lines);
    auto got = a.drain();
    ASSERT_EQ(got.size(), 7U);
    const auto create = std::get<cb::ScoreboardObjective>(got[0]);
    EXPECT_EQ(create.name, "orvane_sb");
    EXPECT_EQ(create.mode, cb::ScoreboardObjectiveMode::Create);
    EXPECT_EQ(create.objective_type, "integer");
    EXPECT_EQ(std::get<cb::DisplayScoreboard>(got[1]).position, 1);
    // A line's score is its distance from the bottom, counted from 1, so of five lines the first
    // gets 5 and the last 1. Clients sort by descending score, which keeps the given order.
    EXPECT_EQ(std::get<cb::UpdateScore>(got[2]).value, 5);
    EXPECT_EQ(std::get<cb::UpdateScore>(got[6]).value, 1);

    api->set_sidebar_scoreboard(a.uuid(), "§eOrvane", lines);
    EXPECT_TRUE(a.drain().empty());

    // The text itself is the key of a score entry, so a changed line needs the old entry removed
    // and a new one set. Index 2 of five lines keeps its score, 5 - 2 = 3.
    lines[2] = "Blue: 0";
    api->set_sidebar_scoreboard(a.uuid(), "§eOrvane", lines);
    got = a.drain();
    ASSERT_EQ(got.size(), 2U);
    const auto removed = std::get<cb::UpdateScore>(got[0]);
    EXPECT_EQ(removed.entry_name, "Blue: 2");
    EXPECT_EQ(removed.action, cb::UpdateScoreAction::Remove);
    const auto set = std::get<cb::UpdateScore>(got[1]);
    EXPECT_EQ(set.entry_name, "Blue: 0");
    EXPECT_EQ(set.value, 3);

    // A new top line costs one set; a new bottom line re-scores the others.
    auto top = lines;
    // With six lines the new top scores 6 and the old five keep 5 to 1.
    top.insert(top.begin(), "Top");
    api->set_sidebar_scoreboard(a.uuid(), "§eOrvane", top);
    auto scores = only<cb::UpdateScore>(a.drain());
    ASSERT_EQ(scores.size(), 1U);
    EXPECT_EQ(scores[0].value, 6);
    api->set_sidebar_scoreboard(a.uuid(), "§eOrvane", lines);
    scores = only<cb::UpdateScore>(a.drain());
    ASSERT_EQ(scores.size(), 1U);
    EXPECT_EQ(scores[0].action, cb::UpdateScoreAction::Remove);
    auto bottom = lines;
    // Appending lifts the five existing lines from 5..1 to 6..2 and gives the new one 1, so all
    // six scores are sent, without any removal.
    bottom.push_back("Bottom");
    api->set_sidebar_scoreboard(a.uuid(), "§eOrvane", bottom);
    scores = only<cb::UpdateScore>(a.drain());
    ASSERT_EQ(scores.size(), 6U);
    EXPECT_EQ(scores[0].value, 6);
    EXPECT_EQ(scores[5].entry_name, "Bottom");
    EXPECT_EQ(scores[5].value, 1);

    // Only the title differs, so the objective is updated in place and no score is resent.
    api->set_sidebar_scoreboard(a.uuid(), "§bOrvane", bottom);
    got = a.drain();
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(std::get<cb::ScoreboardObjective>(got[0]).mode,
              cb::ScoreboardObjectiveMode::UpdateDisplay);
}

TEST_F(Scoreboard, TwoEqualLinesAreBothSentWithTheirOwnScores) {
    auto& a = join("Alpha");
    a.drain();
    const std::vector<std::string> lines{"Bed", " ", " "};
    api->set_sidebar_scoreboard(a.uuid(), "DizEraz", lines);
    const auto got = only<cb::UpdateScore>(a.drain());
    ASSERT_EQ(got.size(), 3U);
    EXPECT_EQ(got[1].value, 2);
    EXPECT_EQ(got[2].value, 1);
    // Equal lines must also compare as unchanged on a redraw, so however they are told apart has
    // to come out the same each time.
    api->set_sidebar_scoreboard(a.uuid(), "DizEraz", lines);
    EXPECT_TRUE(a.drain().empty());
}

TEST_F(Scoreboard, LegacyClientsGetCutTextsNewerOnesWhole) {
    auto& old = join("Old");
    auto& fresh = join("Fresh", {2.5, 4, 0.5, 0, 0, true}, "world", 765);
    drain_all();
    const std::string title(40, 'T');
    std::string line(39, 'x');
    // Cutting at 40 characters would leave a lone section sign without its colour code, so the cut
    // text is expected to end one character earlier, at 39. The sign takes two bytes in UTF-8, so
    // bytes and characters differ here.
    line += "§a12345";  // the section sign is the 40th character
    const std::vector<std::string> lines{line};
    api->set_sidebar_scoreboard(old.uuid(), title, lines);
    api->set_sidebar_scoreboard(fresh.uuid(), title, lines);
    const auto o = old.drain();
    EXPECT_EQ(std::get<cb::ScoreboardObjective>(o[0]).display_name, std::string(32, 'T'));
    EXPECT_EQ(only<cb::UpdateScore>(o).at(0).entry_name, std::string(39, 'x'));
    const auto f = fresh.drain();
    EXPECT_EQ(std::get<cb::ScoreboardObjective>(f[0]).display_name, title);
    EXPECT_EQ(only<cb::UpdateScore>(f).at(0).entry_name, line);
}

TEST_F(Scoreboard, ClearingTwiceSendsOneRemovalAndTheNextDrawStartsAfresh) {
    auto& a = join("Alpha");
    // Clearing before any sidebar exists must simply be accepted; the drain below discards its
    // output unchecked.
    api->clear_sidebar_scoreboard(a.uuid());
    a.drain();
    api->set_sidebar_scoreboard(a.uuid(), "Orvane", five());
    a.drain();
    api->clear_sidebar_scoreboard(a.uuid());
    api->clear_sidebar_scoreboard(a.uuid());
    const auto got = a.drain();
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(std::get<cb::ScoreboardObjective>(got[0]).mode, cb::ScoreboardObjectiveMode::Remove);
    // Clearing also forgets the remembered lines. Otherwise this identical draw would count as
    // unchanged and send nothing instead of the full seven packets.
    api->set_sidebar_scoreboard(a.uuid(), "Orvane", five());
    EXPECT_EQ(a.drain().size(), 7U);
}

TEST_F(Scoreboard, TeamsCreateUpdateFillAndMoveMembers) {
    auto& v = join("Viewer");
    v.drain();
    api->set_tablist_team(v.uuid(), "red", "Alpha", "§c", "", 12);
    auto got = only<cb::Teams>(v.drain());
    ASSERT_EQ(got.size(), 1U);
    const auto& create = std::get<cb::team::Create>(got[0].mode);
    EXPECT_EQ(create.display_name, "red");
    EXPECT_EQ(create.prefix, "§c");
    EXPECT_EQ(create.friendly_fire, 1);
    EXPECT_EQ(create.name_tag_visibility, "always");
    EXPECT_EQ(create.color, 12);
    EXPECT_EQ(create.players, std::vector<std::string>{"Alpha"});

    api->set_tablist_team(v.uuid(), "red", "Alpha", "§c", "", 12);
    EXPECT_TRUE(v.drain().empty());
    // The team's look is unchanged, so only the new member is sent; Alpha stays in red.
    api->set_tablist_team(v.uuid(), "red", "Bravo", "§c", "", 12);
    got = only<cb::Teams>(v.drain());
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(std::get<cb::team::AddPlayers>(got[0].mode).players,
              std::vector<std::string>{"Bravo"});
    // Bravo is already a member, so the new prefix and the flag travel in one info update. The
    // flag raises friendly_fire from 1 to 3, adding bit 2.
    api->set_tablist_team_ex(v.uuid(), "red", "Bravo", "§4", "", 12, true);
    got = only<cb::Teams>(v.drain());
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(std::get<cb::team::UpdateInfo>(got[0].mode).friendly_fire, 3);

    // Moving Alpha to blue says nothing of red.
    api->set_tablist_team(v.uuid(), "blue", "Alpha", "§9", "", 9);
    got = only<cb::Teams>(v.drain());
    // One packet is enough because a client keeps a name in one team at a time and drops the old
    // membership itself.
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].name, "blue");
    // Alpha now belongs to blue and green was never created, so neither removal matches a tracked
    // membership and nothing is sent.
    api->remove_tablist_team_entry(v.uuid(), "red", "Alpha");
    api->remove_tablist_team_entry(v.uuid(), "green", "Alpha");
    EXPECT_TRUE(v.drain().empty());
    api->remove_tablist_team_entry(v.uuid(), "blue", "Alpha");
    got = only<cb::Teams>(v.drain());
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(std::get<cb::team::RemovePlayers>(got[0].mode).players,
              std::vector<std::string>{"Alpha"});
    // Losing its last member does not delete a team; it stays tracked.
    EXPECT_TRUE(v.player->tracked_teams.lock()->contains("blue"));
}

TEST_F(Scoreboard, LegacyTeamNamesAreCutAndHeaderFooterPassesThrough) {
    auto& v = join("Viewer");
    v.drain();
    // The 21-character name is cut to 16 as the team's identifier but stays whole as its display
    // name, while the 20-character prefix is cut to 16.
    api->set_tablist_team(v.uuid(), "a_very_long_team_name", "Alpha", std::string(20, 'p'), "", 1);
    const auto got = only<cb::Teams>(v.drain());
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].name, "a_very_long_team");
    const auto& create = std::get<cb::team::Create>(got[0].mode);
    EXPECT_EQ(create.display_name, "a_very_long_team_name");
    EXPECT_EQ(create.prefix, std::string(16, 'p'));
    api->set_tablist_header_footer(v.uuid(), types::ChatComponent::text("Orvane"),
                                   types::ChatComponent::text("DizEraz"));
    EXPECT_EQ(only<cb::PlayerListHeaderFooter>(v.drain()).size(), 1U);
    // Ghost never joined, so these calls have no recipient; the test only requires that they
    // return without throwing.
    const auto ghost = types::offline_uuid("Ghost");
    api->set_sidebar_scoreboard(ghost, "x", five());
    api->set_tablist_team(ghost, "red", "Alpha", "", "", 1);
}

}  // namespace
}  // namespace orvane::server::ifacetest
