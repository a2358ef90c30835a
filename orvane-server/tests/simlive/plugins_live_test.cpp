// The built-in plug-ins and plug-in libraries on a live server with real
// clients: a library replaces the built-in of the same id, and a kill title
// shows in chat and in the tab list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "orvane/server/startup.hpp"
#include "orvane/testkit/live_server.hpp"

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

}  // namespace
