// The built-in plug-ins and plug-in libraries on a live server with real
// clients: a library replaces the built-in of the same id, a kill title
// shows in chat and in the tab list, listed owners are announced, and the
// example plug-in's commands answer through the proxy channel.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "orvane/plugin/command.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/startup.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/peers.hpp"

namespace {

using namespace orvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(PluginsLive, LibrariesReplaceBuiltInsAndKillTitlesShow) {
    testkit::LiveServer live;
    auto& cfg = live.config();
    cfg.plugins.enabled = true;
    fs::create_directories(cfg.plugins.directory);
    fs::copy_file(fs::path(ORVANE_PLUGIN_LIBRARY_DIR) / "orvane_example_plugin.so",
                  fs::path(cfg.plugins.directory) / "orvane_example_plugin.so");
    server::StartupOptions options;
    options.with_example_plugin = true;  // the library takes its place
    options.killtitle_data = live.dir() / "kill_titles.json";
    options.owner_announcer_config = live.dir() / "no_announcer.toml";
    options.no_skins = true;  // no test reaches the profile services
    const auto settings = cfg;
    live.with_builder([options, settings](server::ServerBuilder b) {
        return server::with_builtin_plugins(std::move(b), options, settings);
    });
    ASSERT_TRUE(live.start());
    std::vector<std::string> ids;
    for (const auto& m : live.server().plugin_metadata) ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"example-plugin", "orvane-killtitle"}));

    auto run = live.run_peer({.script = "plugins-bots.js", .clients = {"Alpha", "Bravo"}});
    ASSERT_NE(live.wait_for_spawn(run, "Alpha"), nullptr);
    ASSERT_NE(live.wait_for_spawn(run, "Bravo"), nullptr);
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& a = result.value;
    EXPECT_EQ(a["teams"]["Bravo"], "kt_04_newbie") << a.dump();
    EXPECT_EQ(a["teams"]["Alpha"], "kt_04_newbie") << a.dump();
    EXPECT_EQ(a["prefixes"]["kt_04_newbie"], "§7[Recruit] ") << a.dump();
    // The example library greeted Alpha at its join.
    bool greeted = false;
    for (const auto& l : a["lines"]) greeted = greeted || l == "Welcome to Orvane, Alpha!";
    EXPECT_TRUE(greeted) << a.dump();
}

// Behind a proxy with IP forwarding, so the example plug-in may read its
// answers. The announcer runs as its library, reading its data folder.
TEST(PluginsLive, OwnersAreAnnouncedAndTheExampleAnswersThroughTheProxy) {
    testkit::LiveServer live;
    auto& cfg = live.config();
    cfg.plugins.enabled = true;
    cfg.bungeecord.enabled = true;
    const fs::path plugins(cfg.plugins.directory);
    fs::create_directories(plugins / "orvane-owner-announcer");
    fs::copy_file(fs::path(ORVANE_PLUGIN_LIBRARY_DIR) / "orvane_owner_announcer.so",
                  plugins / "orvane_owner_announcer.so");
    const std::string alpha_id = "0a1b2c3d-4e5f-4a6b-8c7d-00000000a1fa";
    const std::string bravo_id = "0a1b2c3d-4e5f-4a6b-8c7d-00000000b2a0";
    const std::string charlie_id = "0a1b2c3d-4e5f-4a6b-8c7d-00000000c3a1";
    const fs::path announcer_file = plugins / "orvane-owner-announcer" / "owner_announcer.toml";
    std::ofstream(announcer_file) << "allow_offline_username_match = false\n[announcements]\n"
                                     "Charlie = [\"§cCharlie is listed by name\"]\n"
                                     "[announcements_by_uuid]\n\""
                                  << alpha_id
                                  << "\" = [\"§6§l★ Alpha, the owner, is here ★\", \"§eSay hello "
                                     "to Alpha\"]\n";
    server::StartupOptions options;
    options.with_example_plugin = true;
    options.no_lobby = true;
    options.no_killtitle = true;
    options.no_skins = true;                          // no test reaches the profile services
    options.owner_announcer_config = announcer_file;  // the library takes the built-in's place
    const auto settings = cfg;
    live.with_builder([options, settings](server::ServerBuilder b) {
        return server::with_builtin_plugins(std::move(b), options, settings);
    });
    ASSERT_TRUE(live.start());
    std::vector<std::string> ids;
    for (const auto& m : live.server().plugin_metadata) ids.push_back(m.id);
    // Libraries come before the built-ins: the announcer is the library's.
    EXPECT_EQ(ids, (std::vector<std::string>{"orvane-owner-announcer", "example-plugin"}));

    server::ServerInner& server = live.server();
    auto run = live.run_peer({.script = "announcer-example-bots.js",
                              .args = {alpha_id, bravo_id, charlie_id},
                              .clients = {"Bravo", "Alpha", "Charlie"}});
    auto bravo = live.wait_for_spawn(run, "Bravo");
    ASSERT_NE(bravo, nullptr);
    ASSERT_NE(live.wait_for_spawn(run, "Alpha"), nullptr);
    auto charlie = live.wait_for_spawn(run, "Charlie");
    ASSERT_NE(charlie, nullptr);
    EXPECT_EQ(bravo->uuid().to_string(), bravo_id);
    const auto op = server.commands->dispatch_with_services(
        plugin::CommandSender::console(), "op Bravo", server.handle, server.permissions,
        server.handle, server.services);
    ASSERT_EQ(op.kind, plugin::CommandDispatchResult::Kind::Executed) << op.text;
    ASSERT_TRUE(server.handle->set_gamemode(charlie->uuid(), types::GameMode::Creative));
    const types::Location at = charlie->state.read()->location;
    const types::BlockPos under{static_cast<std::int32_t>(std::floor(at.x)),
                                static_cast<std::int32_t>(std::floor(at.y)) - 1,
                                static_cast<std::int32_t>(std::floor(at.z))};
    const auto bedrock = types::BlockState::from_id_meta(7, 0);
    ASSERT_TRUE(server.handle->set_block(under, bedrock));
    live.barrier(bravo, "ready");
    live.barrier(charlie, "ready");
    ASSERT_TRUE(run.wait_mark("dug", std::chrono::seconds(30)));
    const auto kept = server.handle->get_block(under);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, bedrock);
    live.barrier(charlie, "done");

    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& b = result.value["bravo"];
    const auto& c = result.value["charlie"];
    std::vector<std::string> lines;
    for (const auto& l : b["lines"]) lines.push_back(l.get<std::string>());
    auto seen = [&](std::string_view part) {
        return std::ranges::any_of(lines, [&](const std::string& l) { return l.contains(part); });
    };
    // Alpha, listed by UUID: his lines and no join line; Charlie's name is
    // not trusted on an offline server: his join line and no announcement.
    EXPECT_TRUE(seen("★ Alpha, the owner, is here ★")) << b.dump();
    EXPECT_TRUE(seen("Say hello to Alpha")) << b.dump();
    EXPECT_FALSE(seen("Alpha joined")) << b.dump();
    EXPECT_TRUE(seen("Charlie joined the server!")) << b.dump();
    EXPECT_FALSE(seen("listed by name")) << b.dump();

    EXPECT_EQ(b["hub"], "Connecting you to server 'lobby'...");
    EXPECT_TRUE(std::ranges::any_of(b["bungee"], [](const auto& m) {
        return m == nlohmann::json{"Connect", "lobby"};
    })) << b.dump();
    EXPECT_EQ(b["bcinfo"], "Requested current server and server list from BungeeCord.");
    // The forged answer's controls (ESC, BEL, C1) are gone before the line is shown.
    EXPECT_EQ(b["answers"], (nlohmann::json{"Current BungeeCord server: Orvane[2J-Lobby",
                                            "Proxy server list: lobby, dz_amber"}))
        << b.dump();
    const auto& banner = b["welcome"];
    EXPECT_EQ(banner["text"], "[Orvane] ") << banner.dump();
    ASSERT_TRUE(banner["extra"].is_array()) << banner.dump();
    const auto& body = banner["extra"][0];
    EXPECT_EQ(body["text"], "Welcome to the Orvane Multi-Version Server!") << banner.dump();
    EXPECT_EQ(body["clickEvent"]["action"], "suggest_command") << banner.dump();
    EXPECT_EQ(body["clickEvent"]["value"], "/hub lobby") << banner.dump();
    EXPECT_EQ(body["hoverEvent"]["action"], "show_text") << banner.dump();
    EXPECT_EQ(body["hoverEvent"]["value"]["text"], "Click to suggest /hub lobby") << banner.dump();

    EXPECT_EQ(under.y, 3);  // the flat world's top layer
    EXPECT_EQ(c["under"]["y"], under.y);
    EXPECT_EQ(c["under"]["type"], 7);
    EXPECT_EQ(c["after"], 7);
    EXPECT_TRUE(std::ranges::any_of(c["lines"], [](const auto& l) {
        return l == "Bedrock is protected and cannot be broken!";
    })) << c.dump();

    // Told to trust offline names, the announcer greets Charlie by his name key.
    live.stop();
    {
        std::string text = testkit::read_file(announcer_file);
        text.replace(text.find("= false"), 7, "= true");
        testkit::write_file(announcer_file, text);
    }
    ASSERT_TRUE(live.start());
    auto names = live.run_peer({.script = "announcer-example-bots.js",
                                .args = {alpha_id, bravo_id, charlie_id, "names"},
                                .clients = {"Bravo", "Charlie"}});
    const auto named = names.finish();
    ASSERT_TRUE(named.ok) << named.describe();
    const auto& seen_by_bravo = named.value["bravo"]["lines"];
    EXPECT_FALSE(std::ranges::any_of(seen_by_bravo, [](const auto& l) {
        return l == "Charlie joined the server!";
    })) << seen_by_bravo.dump();
}

}  // namespace
