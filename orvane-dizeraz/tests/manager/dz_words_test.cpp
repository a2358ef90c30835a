// The `dz` command's argument words: pages, the arena list's pages and lines,
// the statistics line and the completion candidates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/words.hpp"

namespace {

using namespace orvane::dizeraz::commands;
using orvane::dizeraz_api::ArenaSnapshot;
using orvane::dizeraz_api::ArenaState;
using orvane::dizeraz_api::DizerazMode;

// The words keep their order, and an empty string stays a word of its own: the completion table
// uses it for an argument that has been started but not typed.
std::vector<std::string> words(std::initializer_list<const char*> list) {
    return {list.begin(), list.end()};
}

// Ids count from 1. Each arena holds one player, so in the list headers the number playing equals
// the number of arenas.
std::vector<ArenaSnapshot> arenas(std::size_t n, DizerazMode mode = DizerazMode::Kind::Solo) {
    std::vector<ArenaSnapshot> out;
    for (std::size_t i = 0; i < n; ++i) {
        ArenaSnapshot a;
        a.id = "orvane_" + std::to_string(i + 1);
        a.display_name = "Orvane " + std::to_string(i + 1);
        a.mode = mode;
        a.player_count = 1;
        a.max_players = 8;
        out.push_back(a);
    }
    return out;
}

TEST(DzWords, PageNumbersReadOnlyPlainUnsignedDecimals) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> page;
    };
    // The largest 64-bit value is read and the next one up gives no page instead of wrapping round
    // to 0. One leading plus and leading zeros are accepted; a full-width digit is not. Page 0
    // passes here, and the list treats it as page 1.
    for (const Case& c :
         {Case{"0", 0}, Case{"7", 7}, Case{"+2", 2}, Case{"007", 7},
          Case{"18446744073709551615", 18446744073709551615ULL},
          Case{"18446744073709551616", std::nullopt}, Case{"", std::nullopt},
          Case{"+", std::nullopt}, Case{"-1", std::nullopt}, Case{"++1", std::nullopt},
          Case{"1a", std::nullopt}, Case{" 1", std::nullopt}, Case{"２", std::nullopt}}) {
        EXPECT_EQ(parse_page(c.text), c.page) << c.text;
    }
}

TEST(DzWords, ListPagesAndFilters) {
    // 30 arenas: 12 Doubles first, then 18 Solo; pages of 12.
    auto all = arenas(12, DizerazMode::Kind::Doubles);
    for (auto& a : arenas(18)) {
        // The second batch starts again at `orvane_1`, so the suffix is what keeps its ids apart
        // from the Doubles.
        a.id += "_solo";
        all.push_back(a);
    }
    struct Case {
        std::vector<std::string> args;
        std::string header;
        std::string first_id;
        // Page 3 of 30 arenas holds the last 6, so 1 + 6 + 1 = 8 lines. The 12 Doubles fit on one
        // page, which has no tip: 1 + 12 = 13.
        std::size_t lines;  // header, arenas, tip
    };
    // Pages out of range are pulled to the nearest end, 0 to the first and 99 to the third, and a
    // page that is no number counts as the first. A mode is read only as the first argument: `2
    // doubles` lists all 30 arenas, while `doubles 2` filters and then falls back to the only
    // page. Mode names ignore case.
    const Case cases[] = {
        {words({"list"}), "§e§lDizEraz Arenas §7(30 total, 30 playing) §8- §fPage 1/3", "orvane_1",
         14},
        {words({"list", "0"}), "§e§lDizEraz Arenas §7(30 total, 30 playing) §8- §fPage 1/3",
         "orvane_1", 14},
        {words({"list", "99"}), "§e§lDizEraz Arenas §7(30 total, 30 playing) §8- §fPage 3/3",
         "orvane_13_solo", 8},
        {words({"list", "+2"}), "§e§lDizEraz Arenas §7(30 total, 30 playing) §8- §fPage 2/3",
         "orvane_1_solo", 14},
        {words({"list", "2", "doubles"}),
         "§e§lDizEraz Arenas §7(30 total, 30 playing) §8- §fPage 2/3", "orvane_1_solo", 14},
        {words({"list", "doubles", "2"}),
         "§e§lDizEraz Arenas §7(12 total, 12 playing) §8- §fPage 1/1", "orvane_1", 13},
        {words({"list", "SOLO", "2"}), "§e§lDizEraz Arenas §7(18 total, 18 playing) §8- §fPage 2/2",
         "orvane_13_solo", 8},
        {words({"list", "solo", "x"}), "§e§lDizEraz Arenas §7(18 total, 18 playing) §8- §fPage 1/2",
         "orvane_1_solo", 14},
    };
    for (const Case& c : cases) {
        const ListView view = render_list(all, parse_list_request(c.args), true);
        ASSERT_EQ(view.lines.size(), c.lines) << c.args.back();
        EXPECT_EQ(view.lines[0], c.header) << c.args.back();
        // The space after the id keeps `orvane_1` from also matching `orvane_13`.
        EXPECT_TRUE(view.lines[1].starts_with("§b• " + c.first_id + " ")) << view.lines[1];
    }
}

TEST(DzWords, TwelveArenasAreOnePageWithoutTipAndThirteenTwoWithTip) {
    // An empty request means the first page with no filter. Twelve arenas fill it exactly; the
    // thirteenth opens a second page, so the first then shows header, 12 arenas and tip, 14 lines.
    const auto twelve = render_list(arenas(12), {}, true);
    ASSERT_EQ(twelve.lines.size(), 13u);
    EXPECT_TRUE(twelve.lines.back().starts_with("§b• orvane_12 "));
    const auto thirteen = render_list(arenas(13), {}, false);
    ASSERT_EQ(thirteen.lines.size(), 14u);
    EXPECT_EQ(thirteen.lines[0], "§e§lDizEraz 地图列表 §7（共 13 张，在线 13 人） §8- §f第 1/2 页");
    EXPECT_EQ(
        thirteen.lines.back(),
        "§7提示：使用 §e/dz list [页码|模式] §7翻页，或 §e/dz join <地图ID|模式> §7直接加入。");
}

TEST(DzWords, ListLineNamesArenaModeStateAndPlayers) {
    // A custom mode is shown with a capital, `rush` as `Rush`. The display name in the expected
    // line is asked of the snapshot, so this test does not fix its wording.
    auto one = arenas(1, DizerazMode::custom("rush"));
    one[0].state = ArenaState::Playing;
    one[0].player_count = 3;
    const auto view = render_list(one, {}, true);
    ASSERT_EQ(view.lines.size(), 2u);
    EXPECT_EQ(view.lines[1], "§b• orvane_1 §7(" + one[0].localized_display_name(true) +
                                 ") [Rush] - §cIn-Game §7[3/8]");
    // When the filter matches no arena the view has no lines at all, not even a header.
    EXPECT_TRUE(render_list(one, parse_list_request(words({"list", "quads"})), true).lines.empty());
}

TEST(DzWords, StatsLineShowsTheRatioWithTwoDecimals) {
    // With no final deaths the ratio is the final kills themselves, 5.00, so nothing is divided by
    // zero.
    auto s = orvane::dizeraz_api::DizerazPlayerStats::make({}, "Dizer");
    s.final_kills = 5;
    s.wins = 2;
    s.kills = 9;
    s.beds_broken = 1;
    s.coins = 40;
    const std::string prestige(s.localized_prestige(true));
    EXPECT_EQ(stats_line(s, true), "[1☆ " + prestige +
                                       "] Dizer | Wins: 2 | Kills: 9 | Final Kills: 5 | Beds: 1 "
                                       "| FKDR: 5.00 | Coins: 40");
    // Now 5 / 3 = 1.666…, which must be rounded to 1.67 and not cut to 1.66.
    s.final_deaths = 3;
    EXPECT_NE(stats_line(s, false).find("FKDR：1.67 | 硬币：40"), std::string::npos);
}

TEST(DzWords, CompletionTable) {
    // The ids mix upper and lower case on purpose: prefixes match without regard to case, but a
    // candidate comes back in its own spelling, so `su` offers `Sunspire`.
    const std::vector<std::string> ids = {"Sunspire", "solo_duel", "orvane_1"};
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> want;
    };
    // Order is part of the result. Arena ids come first in the order given, then the modes, so
    // `join s` yields `Sunspire`, `solo_duel`, `solo`. The words after `stats` and `shout` get no
    // candidates.
    const Case cases[] = {
        {{},
         {"join", "leave", "rejoin", "spectate", "stats", "quickbuy", "shop", "upgrades", "shout",
          "list", "forcestart", "forcestop", "admin"}},
        {words({"sp"}), {"spectate"}},
        {words({"SH"}), {"shop", "shout"}},
        {words({"f"}), {"forcestart", "forcestop"}},
        {words({"join", "s"}), {"Sunspire", "solo_duel", "solo"}},
        {words({"JOIN", "SO"}), {"solo_duel", "solo"}},
        {words({"join", ""}),
         {"Sunspire", "solo_duel", "orvane_1", "solo", "doubles", "trios", "quads", "4v4", "rush"}},
        {words({"list", ""}), {"solo", "doubles", "trios", "quads", "4v4", "rush", "1", "2"}},
        {words({"spectate", "o"}), {"orvane_1"}},
        {words({"forcestop", "su"}), {"Sunspire"}},
        {words({"admin", "enable", "or"}), {"enable"}},
        {words({"admin", "re"}), {"reload"}},
        {words({"stats", "D"}), {}},
        {words({"shout", "h"}), {}},
    };
    for (const Case& c : cases) {
        // The first case has no words, and `back()` on an empty vector is undefined, hence the
        // guard in the message.
        EXPECT_EQ(complete(c.args, ids), c.want) << (c.args.empty() ? "" : c.args.back());
    }
}

}  // namespace
