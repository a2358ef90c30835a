// Built-in commands typed by real 1.8.9 clients (tests/peers/commands-bots.js):
// the answers they read, what the commands do to the others, a ban that keeps
// a player out until he is unbanned, and the lists' files as node reads them.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "orvane/plugin/command.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/persistence.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::server::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Runs console lines on a live server while scripted clients type commands of their own, and
// compares the answers the clients collected with the server's state. Barriers and marks keep the
// two sides in step: the test prepares the server, releases the clients with "ready", waits for
// their "checked" mark, inspects what must be seen while they are connected, and lets them go with
// "done". The clients' report is read only after that.
std::string console(ServerInner& s, const std::string& line) {
    const auto r = s.commands->dispatch_with_services(
        plugin::CommandSender::console(), line, s.handle, s.permissions, s.handle, s.services);
    return r.kind == plugin::CommandDispatchResult::Kind::Executed ? "ok" : "failed: " + r.text;
}

// Here the entries are plain strings, and the whole line must match.
bool has_line(const json& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const json& l) { return l == text; });
}

TEST(PlayerCommandsLive, AnswersEffectsBansAndTheirFiles) {
    testkit::LiveServer live;
    // Saving has to be on before the start, because the script is given the paths of the ops and
    // bans files and reports their contents.
    live.with_saving();
    ASSERT_TRUE(live.start());
    ServerInner& server = live.server();
    const auto data = live.dir().path() / "data";
    auto run = live.run_peer({.script = "commands-bots.js",
                              .args = {"en", persistence::ops_file_path(data).string(),
                                       persistence::bans_file_path(data).string()},
                              .clients = {"Alpha", "Bravo", "Charlie"}});
    auto alpha = live.wait_for_spawn(run, "Alpha");
    auto bravo = live.wait_for_spawn(run, "Bravo");
    auto charlie = live.wait_for_spawn(run, "Charlie");
    ASSERT_TRUE(alpha && bravo && charlie);
    // Done before the "ready" barrier, as Alpha goes on to use commands that need a permission,
    // such as time, setblock and ban.
    ASSERT_EQ(console(server, "op Alpha"), "ok");
    // The colour code inside the message is deliberate: the check further down expects it to
    // arrive as written.
    ASSERT_EQ(console(server, "tell Bravo hold §cthe bridge"), "ok");
    ASSERT_TRUE(server.handle->load_world("second", live.dir().path() / "second", "flat"));
    // A copy of Charlie's location with only x and z changed, so the other fields stay valid. The
    // z of 7.5 is looked for again in Bravo's position after his teleport.
    types::Location far = charlie->state.read()->location;
    far.x = 40.5;
    far.z = 7.5;
    ASSERT_TRUE(server.handle->transfer_player_world(charlie->uuid(), "second", far));
    ASSERT_EQ(server.handle->player_world(charlie->uuid()), "second");
    live.barrier(alpha, "ready");
    live.barrier(bravo, "ready");
    live.barrier(charlie, "ready");
    // The clients' part is over at this mark, but they stay connected until "done", so the server
    // can still be asked which world Bravo is in.
    ASSERT_TRUE(run.wait_mark("checked", 80s));
    // Bravo ends up in the world Charlie was moved to, so his teleport crossed worlds.
    EXPECT_EQ(server.handle->player_world(bravo->uuid()), "second");
    // No "done" for Charlie: the session obtained at his first spawn ended with the ban.
    live.barrier(alpha, "done");
    live.barrier(bravo, "done");

    auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const json& r = result.value;
    const json& a = r["alpha"];
    const json& b = r["bravo"];
    const json& c = r["charlie"];

    EXPECT_EQ(b["plugins"], "Loaded plugins (0): None");
    const std::string list = b["list"];
    EXPECT_TRUE(list.starts_with("Online players (3/100): ")) << list;
    // Names are searched for one by one, so the order of the list is left open.
    for (const char* name : {"Alpha (1.8.9)", "Bravo (1.8.9)", "Charlie (1.8.9)"})
        EXPECT_NE(list.find(name), std::string::npos) << list;
    EXPECT_TRUE(b["tps"].get<std::string>().starts_with("Server TPS: ")) << b["tps"];
    // The range is the one the server admits, as in its server-list answer.
    const auto& policy = server.config.multiversion;
    // The upper bound is the lower of the configured maximum and what the server can play,
    // computed here so that the test follows the configuration.
    const int bound = std::min(policy.max_protocol, server.playable_protocol.load());
    EXPECT_EQ(a["version"], fmt::format("Orvane v0.1.0 — Minecraft 1.8.9 - 26.4.1+ (Core 47, "
                                        "Supported {}..={}) | Your Client: 1.8.9 (Protocol 47)",
                                        policy.min_protocol, bound));
    EXPECT_TRUE(has_line(b["lines"], "CONSOLE whispers to you: hold §cthe bridge")) << b["lines"];

    EXPECT_EQ(a["time"], "World time set to 23000 ticks");
    // Seen by Bravo, not by Alpha who got the reply, so the change reached another client. The
    // type is id 41 in the upper bits with data 0, 656 in all; << binds tighter than ==.
    EXPECT_TRUE(std::any_of(b["blocks"].begin(), b["blocks"].end(), [](const json& x) {
        return x["x"] == 2 && x["y"] == 60 && x["z"] == 2 && x["type"] == 41 << 4;
    })) << b["blocks"];
    EXPECT_EQ(a["setblock"], "Placed block 41:0 at (2, 60, 2).");
    EXPECT_EQ(b["after_tp"]["z"], 7.5);

    EXPECT_EQ(a["bungee_reply"], "Connecting you to server lobby...");
    // writeUTF "Connect", writeUTF "lobby".
    EXPECT_EQ(a["bungee"], "0007436f6e6e65637400056c6f626279");

    EXPECT_EQ(a["ban"], "Permanently banned Charlie — Reason: spam");
    EXPECT_EQ(c["kicked"], "You have been permanently banned from this server.\nReason: spam");
    // The login sends the ban's stored reason as it is.
    EXPECT_EQ(c["refused"], "spam");
    const json& page1 = a["banlist1"];
    // front() and back() need at least one line.
    ASSERT_FALSE(page1.empty());
    // Twelve bans fill two pages while Charlie's is still among them. After the unban the file
    // must hold eleven.
    EXPECT_EQ(page1.front(), "=== Banned Players (12) ===");
    EXPECT_EQ(page1.back(), "Page 1/2 — /banlist <page>");
    EXPECT_EQ(a["banlist2"].back(), "Page 2/2 — /banlist <page>");
    EXPECT_EQ(a["unban"], fmt::format("Unbanned player charlie ({}).",
                                      types::offline_uuid("Charlie").to_string()));
    EXPECT_EQ(c["back"], true);

    const json& files = r["files"];
    // The two files differ in shape: the ops file is an object with the list under "ops", while
    // the bans file is the list itself.
    const json& ops = files["ops"]["ops"];
    ASSERT_EQ(ops.size(), 1u) << files["ops"];
    EXPECT_EQ(ops[0]["name"], "Alpha");
    EXPECT_EQ(ops[0]["uuid"], types::offline_uuid("Alpha").to_string());
    EXPECT_EQ(files["bans"].size(), 11u);
    EXPECT_FALSE(std::any_of(files["bans"].begin(), files["bans"].end(),
                             [](const json& e) { return e["name"] == "charlie"; }));
}

TEST(PlayerCommandsLive, AnswersInChinese) {
    testkit::LiveServer live;
    // Set before start(), so the server comes up in Chinese.
    live.config().language = types::ServerLanguage::Zh;
    ASSERT_TRUE(live.start());
    ServerInner& server = live.server();
    // Without file paths and without Charlie, this run covers only the texts; hence 2 of 100
    // players in the list below.
    auto run = live.run_peer(
        {.script = "commands-bots.js", .args = {"zh"}, .clients = {"Alpha", "Bravo"}});
    auto alpha = live.wait_for_spawn(run, "Alpha");
    auto bravo = live.wait_for_spawn(run, "Bravo");
    ASSERT_TRUE(alpha && bravo);
    ASSERT_EQ(console(server, "op Alpha"), "ok");
    live.barrier(alpha, "ready");
    live.barrier(bravo, "ready");
    ASSERT_TRUE(run.wait_mark("checked", 50s));
    live.barrier(alpha, "done");
    live.barrier(bravo, "done");
    auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const json& b = result.value["bravo"];
    EXPECT_TRUE(b["tps"].get<std::string>().starts_with("服务器实时 TPS：")) << b["tps"];
    const std::string list = b["list"];
    // The colon is the full-width one with no space after it, unlike the English text.
    EXPECT_TRUE(list.starts_with("当前在线玩家 (2/100)：")) << list;
    // Aliases are not translated, so the Chinese help must still show "gm".
    EXPECT_NE(b["help"].get<std::string>().find("gm"), std::string::npos);
}

}  // namespace
}  // namespace orvane::server::test
