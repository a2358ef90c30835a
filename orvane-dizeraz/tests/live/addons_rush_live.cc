// The DizEraz add-ons as their plug-in library on the real server program,
// with two mineflayer 1.8.9 bots in a rush arena built here: the beds are
// walled at the start with the notice, fast bridging lays its blocks off a
// sideways placement and stops at the bounds, before a player and where
// the block it lays from is gone, and left clicks deposit iron into the own
// base chest until it is full, never into one near the enemy base.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "orvane/testkit/arena_world.hpp"
#include "orvane/testkit/dizeraz_files.hpp"
#include "orvane/testkit/peer_run.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "server_program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using orvane::dizeraz_live::tail;

constexpr std::uint16_t chest = (54 << 4) | 2;

void build_rush_world(const fs::path& folder) {
    orvane::testkit::BlockCanvas canvas;
    orvane::testkit::draw_two_islands(canvas);
    for (int side : {-1, 1}) {
        canvas.put(side * 23, 65, 3, chest);
        canvas.put(side, 65, 1, chest);
    }
    for (int x = -13; x <= 13; ++x) canvas.put(x, 64, 0, orvane::testkit::kStone);
    ASSERT_TRUE(canvas.save(folder));
}

TEST(AddonsRushLive, WalledBedsFastBridgingAndQuickDeposit) {
    if (auto missing = orvane::testkit::peers_missing()) GTEST_FAIL() << *missing;
    orvane::testkit::TempDir dir;
    // The chests stand at z 3 and z 1, the shops beside them; the bounds end
    // the northward bridge at z -7.
    orvane::testkit::write_dizeraz_layout(dir.path(), orvane::testkit::live_dizeraz_toml(2),
                                          {.id = "orvane_rush",
                                           .display_name = "Orvane Rush",
                                           .bounds_min_z = -7,
                                           .shop_z = 3.5,
                                           .upgrade_z = -3.5,
                                           .diamond_generator = false});
    orvane::testkit::write_file(dir / "config/dzaddons.toml", "rush = [\"orvane_rush\"]\n");
    build_rush_world(dir / "maps/orvane_rush");
    fs::create_directories(dir / "plugins");
    fs::copy_file(fs::path(ORVANE_PLUGIN_LIBRARY_DIR) / "orvane_dzaddons.so",
                  dir / "plugins/orvane_dzaddons.so");

    orvane::dizeraz_live::ServerProgram server(
        dir.path(), {"--no-killtitle", "--no-owner-announcer", "--no-skins", "--no-lobby"});
    const std::uint16_t port = server.wait_listening();
    ASSERT_NE(port, 0) << tail(server.log());
    // The library takes the built-in copy's place.
    EXPECT_TRUE(server.said("Loaded dynamic plugin plugin_id=orvane-dzaddons"))
        << tail(server.log());
    orvane::testkit::PeerRun run(
        {.script = "addons-rush.js", .clients = {"Alpha", "Bravo"}, .limit = 3min},
        {"127.0.0.1", std::to_string(port)});
    ASSERT_TRUE(run.wait_mark("started", 90s)) << tail(server.log());
    ASSERT_TRUE(server.console("give Alpha 35 64"));
    // For the last checks Alpha places Bravo and turns creative.
    ASSERT_TRUE(server.console("op Alpha"));
    // One stack a line: 27 fill the base chest, the 28th is left over.
    for (int i = 0; i < 28; ++i) ASSERT_TRUE(server.console("give Alpha 265 64"));
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe() << "\n" << tail(server.log());
    const json& r = result.value;

    // Planks, wool and glass round each bed.
    for (const char* bed_of : {"own", "other"}) {
        const json& walls = r["walls"][bed_of];
        for (const char* id : {"5", "35", "95"})
            EXPECT_GT(walls.value(id, 0), 0) << bed_of << " " << id << ": " << walls.dump();
    }
    // Five blocks after the placed one, in order; the sixth column stays air.
    const json& south = r["south"];
    ASSERT_EQ(south.size(), 6U) << south.dump();
    for (int z = 7; z <= 10; ++z)
        EXPECT_GT(south[std::to_string(z)].get<int>(), south[std::to_string(z - 1)].get<int>())
            << south.dump();
    // Two ticks apart: four steps take about 400 ms, one tick apart would be 200.
    EXPECT_GE(south["10"].get<int>() - south["6"].get<int>(), 300) << south.dump();
    EXPECT_EQ(r["southBeyond"], 0) << r.dump();
    EXPECT_EQ(r["woolAfterSouth"], 64 - 6);
    // The bounds end at z -7: two after the placed one.
    EXPECT_EQ(r["north"].size(), 3U) << r["north"].dump();
    EXPECT_EQ(r["northBeyond"], 0) << r.dump();
    EXPECT_EQ(r["woolAfterNorth"], 64 - 6 - 3);
    // 27 stacks fill the chest; the full chest and the enemy's give the last one back.
    EXPECT_EQ(r["ironAfterDeposit"], 64);
    EXPECT_EQ(r["depositsBeforeFull"], 27);
    EXPECT_EQ(r["ironAfterRefusal"], 64);
    EXPECT_EQ(r["depositsAtEnd"], 27);
    // Towards Bravo the run lays four blocks; the fifth would be where he stands.
    const int side = r["side"];
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(r["towardsBravo"].contains(std::to_string(-side * k)))
            << k << ": " << r["towardsBravo"].dump();
    EXPECT_EQ(r["bravoX"], -side * 4);
    EXPECT_EQ(r["atBravo"], 0) << r.dump();
    // The block broken at once, the run lays nothing beyond it.
    EXPECT_EQ(r["afterBreak"], json::array({0, 0, 0})) << r.dump();
    const auto stopped = server.stop();
    EXPECT_EQ(stopped.exit_code, 0) << tail(server.log());
}

}  // namespace
