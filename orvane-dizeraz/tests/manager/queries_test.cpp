// The service's questions and direct changes: listings from the caches,
// single arenas under their lock, statistics through the backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "manager/fixture.hpp"
#include "orvane/dizeraz/stats/file_stats_storage.hpp"

namespace orvane::dizeraz::test {
namespace {

using types::BlockPos;

TEST(ManagerQueries, ListingsAndCounts) {
    ManagerFixture f;
    f.add_arena("b", 2, 4);
    f.add_arena("a_2", 2, 4);
    f.add_arena("a", 2, 4);
    auto rush = ManagerFixture::config("rush", 2, 4);
    rush.mode = dizeraz_api::DizerazMode::custom("rush");
    f.add_arena(rush);
    f.fill("a", 2);
    f.fill("rush", 1);
    std::vector<std::string> ids;
    for (const auto& s : f.manager->arenas()) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "a_2", "b", "rush"}));
    EXPECT_FALSE(f.manager->get_arena("A").has_value());
    EXPECT_EQ(f.manager->total_playing(), 3U);
    EXPECT_EQ(f.manager->online_in_mode(dizeraz_api::DizerazMode::custom("rush")), 1U);
    EXPECT_EQ(f.manager->online_in_mode(dizeraz_api::DizerazMode::custom("Rush")), 0U);
    EXPECT_EQ(f.manager->online_in_mode(dizeraz_api::DizerazMode{}), 2U);
    EXPECT_EQ(f.manager->arena_world("a"), std::optional<std::string>("dz_a"));
    EXPECT_EQ(f.manager->arena_world("nowhere"), std::nullopt);
    EXPECT_EQ(f.manager->arena_team_spawns("a").size(), 2U);
    EXPECT_TRUE(f.manager->arena_team_beds("nowhere").empty());
}

TEST(ManagerQueries, ProtectedPlacements) {
    ManagerFixture f;
    auto c = ManagerFixture::config("orvane_a", 2, 4);
    c.bounds_min = {-50, 0, -50};
    c.bounds_max = {100, 120, 50};
    f.add_arena(c);
    f.fill("orvane_a", 1);  // loads the world and its zones
    struct Case {
        BlockPos pos;
        bool expected;
    };
    const std::vector<Case> cases{
        {{60, 121, 30}, true},   // one above the top
        {{60, 120, 30}, false},  // on the top, far from every zone
        {{-51, 60, 30}, true},   // outside on x
        {{0, 65, 0}, true},      // red's spawn
        {{70, 60, -30}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.pos.x << " " << k.pos.y << " " << k.pos.z);
        EXPECT_EQ(f.manager->is_protected_placement("orvane_a", k.pos), k.expected);
    }
    EXPECT_FALSE(f.manager->is_protected_placement("nowhere", {0, 500, 0}));
    EXPECT_EQ(f.manager->arena_bounds("orvane_a"),
              (dizeraz_api::ArenaBounds{{-50, 0, -50}, {100, 120, 50}}));
}

TEST(ManagerQueries, DirectChanges) {
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    f.fill("orvane_a", 2);
    ASSERT_TRUE(f.manager->force_start("orvane_a"));
    dizeraz_api::ForgeRatesOverride rates;
    EXPECT_TRUE(f.manager->set_team_forge_rates("orvane_a", TeamColor::Red, rates));
    EXPECT_FALSE(f.manager->set_team_forge_rates("orvane_a", TeamColor::Gray, rates));
    EXPECT_FALSE(f.manager->set_team_forge_rates("nowhere", TeamColor::Red, rates));

    EXPECT_TRUE(f.manager->set_team_upgrade_level("orvane_a", TeamColor::Red, "sharpness", 1));
    const auto snapshot = f.manager->get_arena("orvane_a");
    const auto red = std::ranges::find_if(snapshot->teams,
                                          [](const auto& t) { return t.color == TeamColor::Red; });
    ASSERT_NE(red, snapshot->teams.end());
    EXPECT_TRUE(red->sharpness);
    EXPECT_FALSE(f.manager->set_team_upgrade_level("orvane_a", TeamColor::Gray, "sharpness", 1));
    EXPECT_FALSE(f.manager->set_team_upgrade_level("nowhere", TeamColor::Red, "sharpness", 1));

    EXPECT_FALSE(f.manager->is_block_player_placed("orvane_a", {5, 70, 5}));
    EXPECT_TRUE(f.manager->register_placed_block("orvane_a", {5, 70, 5}));
    EXPECT_TRUE(f.manager->is_block_player_placed("orvane_a", {5, 70, 5}));
    EXPECT_FALSE(f.manager->register_placed_block("nowhere", {5, 70, 5}));
    f.manager->register_placed_blocks_batch("orvane_a", {{6, 70, 5}, {7, 70, 5}});
    EXPECT_TRUE(f.manager->is_block_player_placed("orvane_a", {7, 70, 5}));
    const std::size_t calls = f.server->calls().size();
    f.manager->register_placed_blocks_batch("nowhere", {});
    EXPECT_EQ(f.server->calls().size(), calls);
}

TEST(ManagerQueries, StatisticsAndWindows) {
    ManagerFixture f;
    f.add_arena("orvane_a", 2, 4);
    const Uuid steve = f.player("Steve");
    EXPECT_EQ(f.manager->get_stats(steve)->username, "Steve");
    // Offline, no name is passed: the store keeps what it has.
    const Uuid gone = f.player("Gone");
    f.server->remove_player(gone);
    EXPECT_EQ(f.manager->get_stats(gone)->username, "");
    EXPECT_TRUE(f.manager->top_leaderboard(dizeraz_api::LeaderboardMetric::Wins, 10).empty());

    EXPECT_EQ(f.error_of(f.manager->open_item_shop(steve)),
              "You must be in a DizEraz arena to open the Item Shop.");
    EXPECT_EQ(f.error_of(f.manager->open_upgrades_shop(steve)),
              "You must be in a DizEraz arena to open Team Upgrades.");
    // The lobby editor opens even when the statistics cannot be read.
    f.stats->set_failing(true);
    EXPECT_FALSE(f.manager->get_stats(steve).has_value());
    ASSERT_TRUE(f.manager->open_quick_buy_editor(steve));
    ASSERT_TRUE(f.server->open_window(steve).has_value());
    EXPECT_EQ(f.server->open_window(steve)->id, kQuickBuyEditorWindow);

    // In a waiting arena the shop refuses with the arena's own text.
    f.stats->set_failing(false);
    ASSERT_TRUE(f.manager->join_arena(steve, "orvane_a"));
    EXPECT_EQ(f.error_of(f.manager->open_item_shop(steve)),
              "You can only use the Item Shop during an active match");
}

TEST(ManagerQueries, TheFileStoreBacksTheStatistics) {
    namespace fs = std::filesystem;
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("orvane-dz-stats-" + std::to_string(rd()));
    fs::create_directories(dir);
    {
        auto store = stats::FileStatsStorage::open_with_max_entries(dir / "stats.json", 100);
        ASSERT_TRUE(store);
        auto fake = std::make_shared<testkit::FakeServer>();
        auto manager = std::make_shared<DizerazManager>(dizeraz_api::DizerazGlobalConfig{}, *store,
                                                        std::make_shared<plugin::EventBus>(), fake);
        const Uuid steve = fake->add_player("Steve", "dz_lobby");
        ASSERT_TRUE(manager->hooks()->update_stats(steve, "Steve", [](auto& s) { s.wins = 3; }));
        EXPECT_EQ(manager->get_stats(steve)->wins, 3U);
        EXPECT_EQ(manager->stats_by_name("steve")->wins, 3U);
        EXPECT_FALSE(manager->stats_by_name("Alex").has_value());
        manager->shutdown_reset_all();
        EXPECT_TRUE(fs::exists(dir / "stats.json"));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace orvane::dizeraz::test
