// The kill titles beside the DizEraz plug-in on the real server program,
// with three mineflayer 1.8.9 bots: chat carries the title, a real match
// kill that makes the hundredth kill on file is announced to everyone with
// the level-up sound, the players of the running match are left alone, and
// once it is over every tab list shows the new Fighter team. Then sixty raw
// clients joining at once get their titles at most 25 a tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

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

std::string joiner_name(int i) {
    return std::string("Joiner") + (i < 10 ? "0" : "") + std::to_string(i);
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

struct JoinBatch {
    int players = 0;
    int left = 0;  // still waiting after it
};

// The kill titles' join batches in the order the server's log shows them.
std::vector<JoinBatch> join_batches(const std::string& log) {
    static const std::regex line(R"(join batch[^\n]*players=(\d+)[^\n]*left=(\d+))");
    std::vector<JoinBatch> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it)
        out.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
    return out;
}

TEST(KillTitlesLive, SixtyJoinsAtOnceGetTheirTitlesAtMostTwentyFiveATick) {
    if (auto missing = orvane::testkit::peers_missing()) GTEST_FAIL() << *missing;
    constexpr int kJoiners = 60;
    orvane::testkit::TempDir dir;
    orvane::testkit::write_dizeraz_layout(dir.path(), orvane::testkit::live_dizeraz_toml(3));
    build_duel_world(dir / "maps/test_duel");
    // All sixty connect from one address at the same moment.
    std::string settings(orvane::testkit::live_server_toml);
    const std::string online = "online_mode = false\n";
    settings.replace(settings.find(online), online.size(),
                     online + "max_unauthenticated_conns_per_ip = 0\n");
    orvane::testkit::write_file(dir / "server.toml", settings);

    orvane::dizeraz_live::ServerProgram server(
        dir.path(), {"--no-owner-announcer", "--no-skins", "--no-lobby", "--log-level",
                     "info,orvane_killtitle=debug"});
    const std::uint16_t port = server.wait_listening();
    ASSERT_NE(port, 0) << tail(server.log());
    std::vector<std::string> names;
    for (int i = 1; i <= kJoiners; ++i) names.push_back(joiner_name(i));
    orvane::testkit::PeerRun run({.script = "kill-title-joins.js",
                                  .args = {std::to_string(kJoiners)},
                                  .clients = names,
                                  .limit = 90s},
                                 {"127.0.0.1", std::to_string(port)});
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe() << "\n" << tail(server.log());
    // Every client was told that every joiner, itself too, is a Recruit.
    for (const std::string& who : names) {
        EXPECT_EQ(result.value["seen"].value(who, 0), kJoiners) << who;
        EXPECT_EQ(result.value["prefix"].value(who, ""), "§7[Recruit] ") << who;
    }

    // The last batch leaves nobody waiting; the server logged it before it
    // sent that batch's teams, so the line is at most still on its way.
    ASSERT_TRUE(server.wait_said("left=0", 10s)) << tail(server.log());
    const auto batches = join_batches(server.log());
    ASSERT_FALSE(batches.empty()) << tail(server.log());
    int handled = 0;
    std::string split;
    for (const JoinBatch& b : batches) {
        EXPECT_GE(b.players, 1);
        EXPECT_LE(b.players, 25);
        handled += b.players;
        split += std::to_string(b.players) + "+" + std::to_string(b.left) + " ";
    }
    EXPECT_EQ(handled, kJoiners) << split;
    // When the first drain found all sixty waiting, they went 25, 25 and 10
    // on consecutive ticks.
    if (batches.front().players + batches.front().left == kJoiners) {
        ASSERT_EQ(batches.size(), 3u) << split;
        EXPECT_EQ(batches[0].players, 25) << split;
        EXPECT_EQ(batches[0].left, 35) << split;
        EXPECT_EQ(batches[1].players, 25) << split;
        EXPECT_EQ(batches[1].left, 10) << split;
        EXPECT_EQ(batches[2].players, 10) << split;
        EXPECT_EQ(batches[2].left, 0) << split;
    }
    RecordProperty("join_batches", split);
    const auto stopped = server.stop();
    EXPECT_EQ(stopped.exit_code, 0) << tail(server.log());
}

}  // namespace
