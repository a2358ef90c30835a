// The kill titles beside the DizEraz plug-in on the real server program,
// with three mineflayer 1.8.9 bots: chat carries the title, a real match
// kill that makes the hundredth kill on file is announced to everyone with
// the level-up sound, the players of the running match are left alone, and
// once it is over every tab list shows the new Fighter team.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "orvane/testkit/arena_world.hpp"
#include "orvane/testkit/dizeraz_files.hpp"
#include "orvane/testkit/peer_run.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/types/profile.hpp"
#include "server_program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using orvane::dizeraz_live::tail;

void build_duel_world(const fs::path& folder) {
    orvane::testkit::BlockCanvas canvas;
    orvane::testkit::draw_duel_arena(canvas);
    ASSERT_TRUE(canvas.save(folder));
}

std::string uuid_of(std::string_view name) {
    return orvane::types::offline_uuid(name).to_string();
}

// Whether a packet of `seen` from `from` on names `who` as joining a team.
bool adds(const json& seen, std::size_t from, const std::string& who) {
    for (std::size_t i = from; i < seen.size(); ++i) {
        const json& p = seen[i];
        if (!p.contains("team") || (p["mode"] != 0 && p["mode"] != 3)) continue;
        for (const auto& n : p["players"])
            if (n == who) return true;
    }
    return false;
}

// The index after the first entry of `seen` with `key` equal to `value`; none when absent.
std::optional<std::size_t> after(const json& seen, const char* key, const std::string& value) {
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (seen[i].value(key, "") == value) return i + 1;
    return std::nullopt;
}

TEST(KillTitlesLive, TitledChatRankUpOnAMatchKillAndTeamsOnceTheMatchIsOver) {
    if (auto missing = orvane::testkit::peers_missing()) GTEST_FAIL() << *missing;
    orvane::testkit::TempDir dir;
    orvane::testkit::write_dizeraz_layout(dir.path(), orvane::testkit::live_dizeraz_toml(3));
    build_duel_world(dir / "maps/test_duel");
    // Alpha is one kill short of Fighter.
    fs::create_directories(dir / "data");
    orvane::testkit::write_file(dir / "data/kill_titles.json",
                                "{\"" + uuid_of("Alpha") + "\": 99}");

    orvane::dizeraz_live::ServerProgram server(
        dir.path(), {"--no-owner-announcer", "--no-skins", "--no-lobby"});
    const std::uint16_t port = server.wait_listening();
    ASSERT_NE(port, 0) << tail(server.log());
    orvane::testkit::PeerRun run({.script = "dizeraz-match.js",
                                  .args = {"titles"},
                                  .clients = {"Alpha", "Bravo", "Charlie"},
                                  .limit = 3min},
                                 {"127.0.0.1", std::to_string(port)});
    ASSERT_TRUE(run.wait_mark("rankup", 150s)) << tail(server.log());
    ASSERT_TRUE(server.console("dz forcestop test_duel"));
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe() << "\n" << tail(server.log());
    const json& r = result.value;

    for (const char* bot : {"Alpha", "Bravo", "Charlie"}) {
        SCOPED_TRACE(bot);
        const json& b = r[bot];
        // Before the match: everybody a Recruit, with the grey prefix.
        for (const char* who : {"Alpha", "Bravo", "Charlie"})
            EXPECT_EQ(b["before"]["teams"].value(who, ""), "kt_04_newbie") << b["before"].dump();
        EXPECT_EQ(b["before"]["prefixes"].value("kt_04_newbie", ""), "§7[Recruit] ");
        // After it: Alpha a Fighter with the green prefix, the others unchanged.
        const json& teams = b["after"]["teams"];
        EXPECT_EQ(teams.value("Alpha", ""), "kt_03_warrior") << teams.dump();
        EXPECT_EQ(teams.value("Bravo", ""), "kt_04_newbie") << teams.dump();
        EXPECT_EQ(teams.value("Charlie", ""), "kt_04_newbie") << teams.dump();
        EXPECT_EQ(b["after"]["prefixes"].value("kt_03_warrior", ""), "§a[Fighter] ");
    }
    // The level-up sound is the killer's.
    const auto heard = [&](const char* bot) {
        const json& sounds = r[bot]["sounds"];
        return std::find(sounds.begin(), sounds.end(), "random.levelup") != sounds.end();
    };
    EXPECT_TRUE(heard("Alpha")) << r["Alpha"]["sounds"].dump();
    EXPECT_FALSE(heard("Charlie")) << r["Charlie"]["sounds"].dump();

    // The match's players were left alone: after the start no team packet
    // named them to anyone up to the rank-up line, which came after any packet
    // the kill sent.
    for (const char* bot : {"Alpha", "Bravo"}) {
        SCOPED_TRACE(bot);
        const json& seen = r[bot]["atRankUp"]["seen"];
        const auto start = after(seen, "title", "GAME STARTED!");
        ASSERT_TRUE(start) << seen.dump();
        for (const char* who : {"Alpha", "Bravo", "Charlie"})
            EXPECT_FALSE(adds(seen, *start, who)) << who << ": " << seen.dump();
    }
    // Charlie, in the lobby, saw them leave the Recruit team at the start
    // and join no team until it was over.
    const json& charlie = r["Charlie"]["atRankUp"];
    EXPECT_FALSE(charlie["teams"].contains("Alpha")) << charlie["teams"].dump();
    EXPECT_FALSE(charlie["teams"].contains("Bravo")) << charlie["teams"].dump();
    EXPECT_EQ(charlie["teams"].value("Charlie", ""), "kt_04_newbie") << charlie["teams"].dump();
    const auto titled = after(charlie["seen"], "chat", "[Recruit] Charlie: hello orvane");
    ASSERT_TRUE(titled) << charlie["seen"].dump();
    EXPECT_FALSE(adds(charlie["seen"], *titled, "Alpha")) << charlie["seen"].dump();

    const auto stopped = server.stop();
    EXPECT_EQ(stopped.exit_code, 0) << tail(server.log());
    // The hundredth kill was saved at the stop.
    const json saved = json::parse(orvane::testkit::read_file(dir / "data/kill_titles.json"));
    EXPECT_EQ(saved.value(uuid_of("Alpha"), 0), 100) << saved.dump();
}

}  // namespace
