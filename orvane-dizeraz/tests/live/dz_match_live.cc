// A whole DizEraz match on the real server program: two mineflayer 1.8.9
// bots queue, play on a two-island map built here with the region writer,
// one breaks the other's bed and wins; the map is rolled back, the
// statistics file holds the result and a restarted server still shows it.
// A third bot is turned away by a probe plug-in, then watches. Run once with
// the built-in plug-in and once with its plug-in library, where the bed
// breaker plays at 1.12.2.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "orvane/testkit/arena_world.hpp"
#include "orvane/testkit/dizeraz_files.hpp"
#include "orvane/testkit/peer_run.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/process.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "server_program.hpp"

namespace {

namespace common = orvane::common;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Beds point away from the bridge: red's head to the west, blue's to the east.
void build_arena_world(const fs::path& folder) {
    orvane::testkit::BlockCanvas canvas;
    orvane::testkit::draw_duel_arena(canvas);
    ASSERT_TRUE(canvas.save(folder));
}

std::map<std::string, std::string> region_files(const fs::path& world) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(world / "region"))
        out[e.path().filename().string()] = orvane::testkit::read_file(e.path());
    return out;
}

// Only the plug-ins the match needs.
class ServerProgram : public orvane::dizeraz_live::ServerProgram {
public:
    explicit ServerProgram(const fs::path& dir)
        : orvane::dizeraz_live::ServerProgram(
              dir, {"--no-killtitle", "--no-owner-announcer", "--no-skins", "--no-lobby"}) {}
};

using orvane::dizeraz_live::tail;

struct MatchSetup {
    orvane::testkit::TempDir dir;
    std::map<std::string, std::string> regions;

    explicit MatchSetup(bool library) {
        orvane::testkit::write_dizeraz_layout(
            dir.path(), orvane::testkit::live_dizeraz_toml(3, "reconnect_grace_seconds = 10\n"));
        build_arena_world(dir / "maps/test_duel");
        regions = region_files(dir / "maps/test_duel");
        fs::create_directories(dir / "plugins");
        // Turns Charlie away and calls the service from DizEraz listeners.
        fs::copy_file(fs::path(ORVANE_DIZERAZ_PROBE_DIR) / "orvane_dz_probe.so",
                      dir / "plugins/orvane_dz_probe.so");
        if (library)
            fs::copy_file(fs::path(ORVANE_PLUGIN_LIBRARY_DIR) / "orvane_dizeraz.so",
                          dir / "plugins/orvane_dizeraz.so");
    }
};

// Every line of `lines` equal to `text`.
std::size_t count_of(const json& lines, std::string_view text) {
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const json& l) { return l == text; }));
}

void play_and_check(MatchSetup& setup, bool library, bool crash) {
    if (auto missing = orvane::testkit::peers_missing()) GTEST_FAIL() << *missing;
    {
        ServerProgram server(setup.dir.path());
        const std::uint16_t port = server.wait_listening();
        ASSERT_NE(port, 0) << tail(server.log());
        // The library takes the place of the built-in twin.
        EXPECT_EQ(server.said("Loaded dynamic plugin plugin_id=orvane-dizeraz"), library)
            << tail(server.log());

        orvane::testkit::PeerRun run({.script = "dizeraz-match.js",
                                      .args = {"match", library ? "1.12.2" : "1.8.9"},
                                      .clients = {"Alpha", "Bravo", "Charlie"},
                                      .limit = 3min},
                                     {"127.0.0.1", std::to_string(port)});
        const auto result = run.finish();
        ASSERT_TRUE(result.ok) << result.describe() << "\n" << tail(server.log());
        const json& r = result.value;
        const bool alpha_red = r["side"] == -1;
        const int alpha_colour = alpha_red ? 0xE53935 : 0x2962FF;
        const int bravo_colour = alpha_red ? 0x2962FF : 0xE53935;
        EXPECT_EQ(r["kits"]["Alpha"]["chestplate"]["color"], alpha_colour) << r["kits"].dump();
        EXPECT_EQ(r["kits"]["Bravo"]["chestplate"]["color"], bravo_colour) << r["kits"].dump();
        EXPECT_GE(r["swords"]["Alpha"], 1);
        EXPECT_EQ(r["after"]["bed"], "bed");
        EXPECT_EQ(r["after"]["gap"], "air");
        EXPECT_EQ(r["completions"], json::array({"spectate"}));
        EXPECT_EQ(r["charlieStayed"], true);
        EXPECT_EQ(r["overheard"], json::array());
        // The breaker reads the destruction and no refusal of the bed's own break.
        const json& alpha = r["lines"]["Alpha"];
        const std::string destroyed = std::string("BED DESTRUCTION > ") +
                                      (alpha_red ? "Blue" : "Red") + " Bed was destroyed by Alpha!";
        EXPECT_EQ(count_of(alpha, destroyed), 1U) << alpha.dump();
        EXPECT_EQ(count_of(alpha, "You can only break blocks placed by a player!"), 0U)
            << alpha.dump();
        // Back from a disconnect, Bravo waits under the rejoin title and was never told he died.
        EXPECT_EQ(count_of(r["rejoinTitles"], "RECONNECTED!"), 1U) << r["rejoinTitles"].dump();
        EXPECT_EQ(count_of(r["rejoinTitles"], "YOU DIED!"), 0U) << r["rejoinTitles"].dump();
        // An English server names the plug-in in English at start-up.
        EXPECT_TRUE(server.said("Orvane DizEraz Engine v0.1.0")) << tail(server.log());
        const auto stopped = server.stop();
        EXPECT_EQ(stopped.exit_code, 0) << tail(server.log());
    }
    EXPECT_EQ(region_files(setup.dir / "maps/test_duel"), setup.regions);

    const fs::path stats = setup.dir / "plugins/orvane-dizeraz/data/dizeraz_stats.json";
    ASSERT_TRUE(fs::exists(stats));
    const auto read = orvane::testkit::run_node("dizeraz-match.js", {"-", "0", "summary"},
                                                orvane::testkit::read_file(stats));
    ASSERT_EQ(read.exit_code, 0) << read.err;
    const json records = json::parse(read.out);
    EXPECT_EQ(records["Alpha"]["wins"], 1) << records.dump();
    EXPECT_EQ(records["Alpha"]["beds_broken"], 1) << records.dump();
    EXPECT_EQ(records["Alpha"]["final_kills"], 1) << records.dump();
    EXPECT_EQ(records["Bravo"]["losses"], 1) << records.dump();
    EXPECT_EQ(records["Bravo"]["final_deaths"], 1) << records.dump();

    // A restarted server still knows the win.
    ServerProgram again(setup.dir.path());
    const std::uint16_t port = again.wait_listening();
    ASSERT_NE(port, 0) << tail(again.log());
    orvane::testkit::PeerRun stats_run(
        {.script = "dizeraz-match.js", .args = {"stats", "Alpha", "Wins: 1"}, .clients = {"Alpha"}},
        {"127.0.0.1", std::to_string(port)});
    const auto shown = stats_run.finish();
    EXPECT_TRUE(shown.ok) << shown.describe() << "\n" << tail(again.log());
    if (!crash) return;

    // Killed mid-match: the map is as it was and the file holds what was flushed.
    orvane::testkit::PeerRun crashed(
        {.script = "dizeraz-match.js", .args = {"crash"}, .clients = {"Alpha", "Bravo"}},
        {"127.0.0.1", std::to_string(port)});
    ASSERT_TRUE(crashed.wait_mark("bridged", 90s)) << tail(again.log());
    again.kill();
    const auto crash_run = crashed.finish();
    EXPECT_TRUE(crash_run.ok) << crash_run.describe();
    EXPECT_EQ(region_files(setup.dir / "maps/test_duel"), setup.regions);
    const auto reread = orvane::testkit::run_node("dizeraz-match.js", {"-", "0", "summary"},
                                                  orvane::testkit::read_file(stats));
    ASSERT_EQ(reread.exit_code, 0) << reread.err;
    EXPECT_EQ(json::parse(reread.out), records);
}

TEST(DizerazMatchLive, TwoBotsPlayAWholeMatchOnTheBuiltInPlugin) {
    MatchSetup setup(false);
    play_and_check(setup, false, true);
}

TEST(DizerazMatchLive, TheLibraryPlaysTheSameMatch) {
    MatchSetup setup(true);
    play_and_check(setup, true, false);
}

}  // namespace
