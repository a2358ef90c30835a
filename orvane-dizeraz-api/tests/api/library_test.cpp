// A plug-in library built apart from the host reaches the 45-operation service
// table, receives the DizEraz events the host fires and changes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "orvane/dizeraz_api/api.hpp"
#include "orvane/dizeraz_api/events.hpp"
#include "orvane/plugin/manager.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "recording_api.hpp"

namespace orvane::dizeraz_api {
namespace {

namespace fs = std::filesystem;

// Loads a real plug-in library into a plugin manager for each test, with a RecordingApi as the
// service it finds. Calls from the library show up in the recorder's list, and events fired by the
// test come back changed by the library's listeners. The service has to be inserted before the
// library is loaded and enabled, since the first test expects its calls to have happened by the
// end of SetUp.
class ServiceLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.services()->insert<std::shared_ptr<DizerazApi>>(std::nullopt, api);
        const auto loaded = manager.load_dynamic_file(fs::path(ORVANE_DIZERAZ_FIXTURE_DIR) /
                                                      "fixture_dizeraz_listener.so");
        ASSERT_TRUE(loaded.has_value()) << loaded.error().full();
        const auto enabled = manager.enable_all(dir.path(), server);
        ASSERT_TRUE(enabled.has_value()) << enabled.error().full();
    }
    void TearDown() override { manager.disable_all(); }

    bool called(const std::string& call) const {
        const auto calls = api->calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    testkit::TempDir dir;
    std::shared_ptr<testing::RecordingApi> api = std::make_shared<testing::RecordingApi>();
    std::shared_ptr<testkit::FakeServer> server = std::make_shared<testkit::FakeServer>();
    // Declared last and so destroyed first, while the service, server and directory above still
    // exist.
    plugin::PluginManager manager;
};

TEST_F(ServiceLibraryTest, LibraryCallsTheServiceByItsTable) {
    // The whole list is compared, so order and number of calls matter. The library reports each
    // answer it got as the id of a shop item: the prefix orvane comes back as orvane_2, and height
    // 120 as protected 1.
    const std::vector<std::string> expected{
        "join_by_prefix orvane",
        "register_shop_item joined orvane_2",
        "join_arena 00000000-0000-0000-0000-000000000000 orvane_1",
        "is_protected_placement 120",
        "register_shop_item protected 1",
        "arenas",
        "register_shop_item arenas orvane_1",
        "player_team",
        "register_shop_item team Pink",
    };
    EXPECT_EQ(api->calls(), expected);
}

TEST_F(ServiceLibraryTest, LibraryListenersSeeAndChangeHostEvents) {
    DizerazGameStartEvent start;
    start.arena_id = "orvane_sky";
    start.teams = {TeamColor::Red, TeamColor::Gray};
    start.player_count = 4;
    start.mode = DizerazMode::custom("rush");
    manager.events()->fire(start);
    // The library puts what it saw into one id: arena, 4 players, the mode's English name and 2
    // teams.
    EXPECT_TRUE(called("register_shop_item seen orvane_sky 4 Rush 2"));

    DizerazPlayerJoinArenaEvent intruder{"orvane_sky", "Intruder", Uuid{}, false};
    manager.events()->fire(intruder);
    EXPECT_TRUE(intruder.cancelled);
    // The same event with another name passes, so the listener decides by player and does not
    // cancel every join.
    DizerazPlayerJoinArenaEvent guest{"orvane_sky", "Dizeraz", Uuid{}, false};
    manager.events()->fire(guest);
    EXPECT_FALSE(guest.cancelled);

    DizerazShopPurchaseEvent purchase;
    purchase.price = 3;
    manager.events()->fire(purchase);
    EXPECT_EQ(purchase.price, 4);
    EXPECT_FALSE(purchase.cancelled);
}

TEST_F(ServiceLibraryTest, ListenersLeaveWithTheirPlugin) {
    // Disabling must remove the listeners as well, so the join that was cancelled above now goes
    // through. TearDown calls this a second time.
    manager.disable_all();
    DizerazPlayerJoinArenaEvent intruder{"orvane_sky", "Intruder", Uuid{}, false};
    manager.events()->fire(intruder);
    EXPECT_FALSE(intruder.cancelled);
}

}  // namespace
}  // namespace orvane::dizeraz_api
