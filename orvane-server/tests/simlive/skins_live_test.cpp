// The skins plug-in library with real 1.8.9 clients and the loopback
// stand-in for the profile services.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "orvane/plugin/command.hpp"
#include "orvane/server/startup.hpp"
#include "orvane/skins/storage.hpp"
#include "orvane/testkit/http_stand_in.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs one skin plug-in session from login to shutdown. Scripted HTTP answers and a prewritten
// cache file go in, two clients play through a script, and the checks then read the clients'
// report, the request paths, the thread names and the saved cache. The three texts are shared by
// those inputs and the script's arguments, so a skin that a client reports can be traced to its
// source. The server must be stopped before the last checks, which look at what is left once it
// has ended.
constexpr std::string_view kCached = "T3J2YW5lIGNhY2hlZCBza2lu";  // "Orvane cached skin"
constexpr std::string_view kLive = "RGl6RXJheiBza2lu";            // "DizEraz skin"
constexpr std::string_view kBravo = "QnJhdm8gc2tpbg==";           // "Bravo skin"

// A file that cannot be opened gives an empty string, so the later search of the saved cache fails
// its check instead of throwing.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The threads of this process whose OS name starts with the prefix.
int threads_named(std::string_view prefix) {
    int n = 0;
    // Linux keeps one directory per thread here, with the thread's name in comm. A thread that
    // ends between the listing and the open leaves the name empty and is not counted.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.starts_with(prefix)) ++n;
    }
    return n;
}

TEST(SkinsLive, CachedSkinAtLoginAndSkinCommandSeenByOthers) {
    testkit::StandIn services;
    // The id is answered in upper case while the profile path below is scripted in lower case, so
    // the two only meet if the id is normalised in between.
    services.script("/users/profiles/minecraft/DizEraz",
                    {200, R"({"id":"0A0B0C0D00004000800000000000D12E","name":"DizEraz"})"});
    services.script("/session/minecraft/profile/0a0b0c0d00004000800000000000d12e?unsigned=false",
                    {200, R"({"properties":[{"name":"textures","value":")" + std::string(kLive) +
                              R"(","signature":"ZHotc2ln"}]})"});
    services.script("/users/profiles/minecraft/Bravo",
                    {200, R"({"id":"0a0b0c0d00004000800000000000b4a0"})"});
    services.script("/session/minecraft/profile/0a0b0c0d00004000800000000000b4a0?unsigned=false",
                    {200, R"({"properties":[{"name":"textures","value":")" + std::string(kBravo) +
                              R"(","signature":"YnItc2ln"}]})"});

    // The plug-in library replaces the built-in copy; it reads its data folder.
    testkit::LiveServer live;
    auto& cfg = live.config();
    cfg.plugins.enabled = true;
    const fs::path folder = fs::path(cfg.plugins.directory) / "orvane-skins";
    fs::create_directories(folder);
    fs::copy_file(fs::path(ORVANE_PLUGIN_LIBRARY_DIR) / "orvane_skins.so",
                  fs::path(cfg.plugins.directory) / "orvane_skins.so");
    const fs::path config = folder / "skins.toml";
    const fs::path data = folder / "skins_cache.json";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the server starts. The same holds for the cache file below.
    std::ofstream(config) << "profile_api_url = '" << services.base() << "'\n"
                          << "session_api_url = '" << services.base() << "'\n"
                          << "fallback_api_url = '" << services.base() << "'\n";
    // The entry is stamped with the current time so that it counts as fresh at login. Its key is
    // the lower-case name, though the player joins as "Alpha".
    std::ofstream(data) << R"({"skin_cache":{"alpha":{"value":")" << kCached
                        << R"(","signature":"b3Itc2ln","fetched_at_unix":)"
                        << skins::unix_now_secs() << "}}}";
    server::StartupOptions options;
    options.no_killtitle = true;
    options.skins_config = config;  // the built-in copy, were it used, would ask the stand-in too
    options.skins_data = live.dir() / "builtin_skins_cache.json";
    options.owner_announcer_config = live.dir() / "no_announcer.toml";
    options.lobby_config = live.dir() / "no_lobby.toml";
    // Copied, like the options, so the builder callback holds its own values and does not depend
    // on these locals.
    const auto settings = cfg;
    live.with_builder([options, settings](server::ServerBuilder b) {
        return server::with_builtin_plugins(std::move(b), options, settings);
    });
    ASSERT_TRUE(live.start());
    std::vector<std::string> ids;
    for (const auto& m : live.server().plugin_metadata) ids.push_back(m.id);
    EXPECT_EQ(ids, std::vector<std::string>{"orvane-skins"});
    EXPECT_EQ(threads_named("orvane-skins"), 5);

    auto run = live.run_peer(
        {.script = "skins-bots.js",
         .args = {std::string(kCached), "DizEraz", std::string(kLive), std::string(kBravo)},
         .clients = {"Alpha", "Bravo"}});
    auto alpha = live.wait_for_spawn(run, "Alpha");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(live.wait_for_spawn(run, "Bravo"), nullptr);
    auto& inner = live.server();
    // Operator rights are granted before the "ready" barrier, so they are in place when the script
    // goes on to its commands.
    const auto op = inner.commands->dispatch_with_services(
        plugin::CommandSender::console(), "op Alpha", inner.handle, inner.permissions, inner.handle,
        inner.services);
    ASSERT_EQ(op.kind, plugin::CommandDispatchResult::Kind::Executed) << op.text;
    live.barrier(alpha, "ready");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& r = result.value;
    EXPECT_EQ(r["cachedAtLogin"]["signature"], "b3Itc2ln") << r.dump();
    EXPECT_EQ(r["atBravo"]["Alpha"]["value"], kCached) << r.dump();
    // This is the signature scripted for DizEraz, not the one in Bravo's own profile, so Alpha saw
    // the skin that Bravo took.
    EXPECT_EQ(r["atAlpha"]["Bravo"]["signature"], "ZHotc2ln") << r.dump();
    const int left = r["cooldownSecs"];
    // A second may turn over before the script reads the cooldown, so both 10 and 9 pass.
    EXPECT_TRUE(left == 9 || left == 10) << r.dump();
    // The take and the update asked the services; Bravo's take came from the cache.
    const auto asked = services.requests();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/users/profiles/minecraft/DizEraz"), 2)
        << asked.size();
    // Alpha's login came from the cache: nobody asked the services for "Alpha".
    for (const auto& path : services.requests())
        EXPECT_EQ(path.find("/Alpha"), std::string::npos) << path;

    live.stop();
    // A joined thread can stay listed until the kernel reaps it.
    EXPECT_TRUE(testkit::wait_until("the skin threads gone", 5s,
                                    [] { return threads_named("orvane-skins") == 0; }));
    const std::string saved = read_text(data);
    EXPECT_NE(saved.find("\"dizeraz\""), std::string::npos) << saved;
    // Bravo's override stays; Alpha's went with his clear.
    std::size_t overrides = 0;
    // The colon in the pattern matches the name only as a value. The cache key is lower case and
    // is not counted.
    for (auto at = saved.find(": \"DizEraz\""); at != std::string::npos;
         at = saved.find(": \"DizEraz\"", at + 1))
        ++overrides;
    EXPECT_EQ(overrides, 1u) << saved;
    // The built-in copy was given this path, so a file here would mean that it had run and saved.
    EXPECT_FALSE(fs::exists(live.dir() / "builtin_skins_cache.json"));
}

}  // namespace
