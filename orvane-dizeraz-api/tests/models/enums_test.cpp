// Team colours, modes and the other enumerations: names typed by users and
// written in files, the per-variant texts, and arena titles.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "orvane/dizeraz_api/models/enums.hpp"

namespace orvane::dizeraz_api {
namespace {

TEST(TeamColorTest, TypedNamesAndAliases) {
    struct Case {
        const char* text;
        // Empty means that the name must be refused.
        std::optional<TeamColor> color;
    };
    // Names are trimmed and compared without regard to case, and Chinese names work with or
    // without 队. Only the ends are trimmed, so "红 队" fails on its inner space. Full-width letters
    // are not folded to ASCII. Light_Purple is an alias of pink, but plain purple is not.
    const std::vector<Case> cases{
        {"  RED ", TeamColor::Red},
        {"Red", TeamColor::Red},
        {"grey", TeamColor::Gray},
        {"SiLvEr", TeamColor::Gray},
        {"GRAY", TeamColor::Gray},
        {"Light_Purple", TeamColor::Pink},
        {"magenta", TeamColor::Pink},
        {"cyan", TeamColor::Aqua},
        {"蓝队", TeamColor::Blue},
        {"红", TeamColor::Red},
        {"\u3000白\u3000", TeamColor::White},  // ideographic spaces are white space too
        {"", std::nullopt},
        {"purple", std::nullopt},
        {"红 队", std::nullopt},
        {"ＲＥＤ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TeamColor::from_name(c.text), c.color) << c.text;
}

TEST(TeamColorTest, AttributesPerColour) {
    // Gray's English tag is S because G already belongs to Green; the two tags have to stay
    // different to tell the teams apart.
    EXPECT_EQ(TeamColor(TeamColor::Gray).short_tag(true), "S");
    EXPECT_EQ(TeamColor(TeamColor::Gray).short_tag(false), "灰");
    EXPECT_EQ(TeamColor(TeamColor::Green).short_tag(true), "G");
    EXPECT_EQ(TeamColor(TeamColor::Blue).chat_code(), "§9");
    EXPECT_EQ(TeamColor(TeamColor::Aqua).team_name(false), "青队");
    EXPECT_EQ(TeamColor(TeamColor::Pink).team_name(true), "Pink");
    // Paired by index with all_team_colors, so a change to the order or number of colours there
    // has to be repeated here.
    const std::vector<int> data{14, 11, 5, 4, 3, 0, 6, 7};
    for (std::size_t i = 0; i < all_team_colors.size(); ++i)
        EXPECT_EQ(all_team_colors[i].block_data(), data[i]);
    // With no team colour the code falls back to white, so callers can pass an empty optional.
    EXPECT_EQ(chat_code_or_white(std::nullopt), "§f");
}

// The input is shuffled, so the result depends on the comparison operator alone. std::equal reads
// as many elements from all_team_colors as `colors` holds, which is why each colour appears here
// exactly once.
TEST(TeamColorTest, SortsInDeclarationOrder) {
    std::vector<TeamColor> colors{TeamColor::Gray,   TeamColor::Aqua, TeamColor::Red,
                                  TeamColor::Pink,   TeamColor::Blue, TeamColor::White,
                                  TeamColor::Yellow, TeamColor::Green};
    std::sort(colors.begin(), colors.end());
    EXPECT_TRUE(std::equal(colors.begin(), colors.end(), all_team_colors.begin()));
}

// Reading a mode has no failure result: text that matches no known name becomes a custom mode
// holding the trimmed, lower-case text, and blank input becomes custom(""). "3v3v3v3" means Trios,
// but "4V4" is a custom mode of its own and not Quads. The display names "4v4 对决" and "极速DizEraz"
// lead back to their ids, so a shown name can be typed in again.
TEST(DizerazModeTest, TypedNames) {
    struct Case {
        const char* text;
        DizerazMode mode;
    };
    const std::vector<Case> cases{
        {" Doubles ", DizerazMode::Kind::Doubles},
        {"8X1", DizerazMode::Kind::Solo},
        {"3v3v3v3", DizerazMode::Kind::Trios},
        {"四人模式", DizerazMode::Kind::Quads},
        {"4V4", DizerazMode::custom("4v4")},
        {"4v4 对决", DizerazMode::custom("4v4")},
        {"Rush", DizerazMode::custom("rush")},
        {"极速", DizerazMode::custom("rush")},
        {"极速DizEraz", DizerazMode::custom("rush")},
        {"Capture The Wool", DizerazMode::custom("capture the wool")},
        {"   ", DizerazMode::custom("")},
    };
    for (const Case& c : cases) EXPECT_EQ(DizerazMode::from_str_name(c.text), c.mode) << c.text;
}

TEST(DizerazModeTest, NamesAndTeamSizes) {
    struct Case {
        DizerazMode mode;
        const char* chinese;
        const char* english;
        std::uint32_t size;
    };
    // Known custom ids are found whatever their case: "RUSH" is shown as Rush and "4V4" has teams
    // of four. An unknown id is shown unchanged in both languages and counts as one player per
    // team.
    const std::vector<Case> cases{
        {DizerazMode::Kind::Solo, "单人模式", "Solo", 1},
        {DizerazMode::Kind::Doubles, "双人模式", "Doubles", 2},
        {DizerazMode::Kind::Trios, "三人模式", "Trios", 3},
        {DizerazMode::Kind::Quads, "四人模式", "Quads", 4},
        {DizerazMode::custom("RUSH"), "极速DizEraz", "Rush", 1},
        {DizerazMode::custom("4V4"), "4v4 对决", "4v4", 4},
        {DizerazMode::custom("Lucky Blocks"), "Lucky Blocks", "Lucky Blocks", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mode.display_name(), c.chinese);
        EXPECT_EQ(c.mode.localized_display_name(false), c.chinese);
        EXPECT_EQ(c.mode.localized_display_name(true), c.english);
        EXPECT_EQ(c.mode.team_size(), c.size);
    }
    // Equality compares the stored text exactly. from_str_name lower-cases its input, so modes
    // read through it match; a direct call to custom() has to use lower case itself.
    EXPECT_NE(DizerazMode::custom("4v4"), DizerazMode::custom("4V4"));
}

TEST(TitleCaseIdTest, PiecesWithCapitalInitials) {
    struct Case {
        const char* id;
        const char* title;
    };
    // Runs of `_` and `-` act as one separator and vanish at the ends, so an id made only of them
    // gives an empty title. Only the first letter of a piece changes, which keeps the inner
    // capital in McBridge. Characters without case, such as 天, pass through.
    const std::vector<Case> cases{
        {"sky_high-castle", "Sky High Castle"},
        {"__lava--lake_", "Lava Lake"},
        {"orvane_McBridge", "Orvane McBridge"},
        {"_-_", ""},
        {"", ""},
        {"straße_ßtadt", "Straße SStadt"},  // full mapping: one character becomes two
        {"éclair", "Éclair"},
        {"天空_岛", "天空 岛"},
    };
    for (const Case& c : cases) EXPECT_EQ(title_case_id(c.id), c.title) << c.id;
}

TEST(KillCauseTest, DamageCausesMapByTable) {
    // The position in this list is the damage cause number, so the order of the entries is what is
    // being tested.
    const std::vector<KillCause> expected{
        KillCause::Melee, KillCause::Projectile, KillCause::Explosion, KillCause::Void,
        KillCause::Fall,  KillCause::Fireball,   KillCause::Mob,       KillCause::Other};
    // The cast to int matters for the failure text: a std::uint8_t would be printed as a
    // character.
    for (std::uint8_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(kill_cause_from_damage_cause(i), expected[i]) << int(i);
    // Numbers beyond the table give Other, so an unknown cause needs no check by the caller.
    EXPECT_EQ(kill_cause_from_damage_cause(200), KillCause::Other);
}

// The name returned is that of the phase after the one passed in: Start gives Diamond II and
// SuddenDeath gives the end of the game. GameOver has no successor and returns its own name.
TEST(PhaseTest, ScoreboardNamesTheNextPhase) {
    EXPECT_EQ(next_game_phase_name(GamePhase::Start, true), "Diamond II");
    EXPECT_EQ(next_game_phase_name(GamePhase::SuddenDeath, false), "游戏结束");
    EXPECT_EQ(next_game_phase_name(GamePhase::GameOver, true), "Game Over");
    EXPECT_EQ(arena_state_name(ArenaState::Restarting), "Restarting");
}

TEST(CurrencyTest, ItemsByTable) {
    EXPECT_EQ(Currency(Currency::Diamond).item_id(), 264);
    EXPECT_EQ(Currency(Currency::Iron).item_id(), 265);
    EXPECT_EQ(Currency(Currency::Emerald).chat_code(), "§2");
    EXPECT_EQ(Currency(Currency::Gold).display_name(false), "金锭");
}

// A custom trap has no name table behind it, so its id doubles as its display name. Purchase ids
// carry the prefix `trap_`, which is part of the text that from_purchase_id expects.
TEST(TrapTypeTest, CustomTrapsCompareById) {
    EXPECT_EQ(TrapType::custom("ice"), TrapType::custom("ice"));
    EXPECT_NE(TrapType::custom("ice"), TrapType::custom("fire"));
    EXPECT_EQ(TrapType::from_purchase_id("trap_alarm"), TrapType(TrapType::Kind::Alarm));
    EXPECT_EQ(TrapType::custom("ice").display_name(true), "ice");
    EXPECT_EQ(TrapType(TrapType::Kind::CounterOffensive).display_name(false), "反攻陷阱");
}

}  // namespace
}  // namespace orvane::dizeraz_api
