// The first start's layout: each built-in plug-in that is on gets its file
// when it has none, a file that the plug-in reads as its own defaults; what
// is there stays byte for byte; switched-off plug-ins and plug-ins off as a
// whole get nothing. The worlds are present here, so the map tool never runs.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/dizeraz_api/models/config.hpp"
#include "orvane/dzaddons/plugin.hpp"
#include "orvane/lobby/config.hpp"
#include "orvane/owner_announcer/plugin.hpp"
#include "orvane/server/startup.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::server {
namespace {

namespace fs = std::filesystem;
using types::ServerLanguage;
using types::config::ServerConfig;

// The layout works on paths relative to the working folder, so each test moves the whole process
// into a fresh one. Tests that share a process therefore cannot run at the same time.
class FirstStart : public ::testing::Test {
protected:
    testkit::TempDir tmp;
    // Taken while the fixture is being built, before SetUp changes the folder. Set any later, it
    // would hold the temporary one.
    fs::path previous = fs::current_path();
    void SetUp() override {
        fs::current_path(tmp.path());
        // These two folders are what makes the worlds count as present; without them the layout
        // would turn to the map tool.
        fs::create_directories("maps/dz_lobby/region");
        fs::create_directories("maps/arenas");
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time tmp goes.
    void TearDown() override { fs::current_path(previous); }

    // The plugins argument is the switch for plug-ins as a whole, separate from the option that
    // each plug-in has.
    static ServerConfig config(ServerLanguage language, bool plugins = true) {
        ServerConfig c;
        c.language = language;
        c.plugins.enabled = plugins;
        return c;
    }
    // Lists which of the four plug-in files exist, in this fixed order. Expected lists must keep
    // the same order, and any other file under config goes unnoticed.
    static std::vector<std::string> files_written() {
        std::vector<std::string> out;
        for (const auto* f : {"config/dizeraz/dizeraz.toml", "config/dzaddons.toml",
                              "config/lobby.toml", "config/owner_announcer.toml"})
            if (fs::exists(f)) out.emplace_back(f);
        return out;
    }
};

TEST_F(FirstStart, EachFileReadsAsItsPluginsDefaults) {
    for (const ServerLanguage language : {ServerLanguage::En, ServerLanguage::Zh}) {
        SCOPED_TRACE(language == ServerLanguage::En ? "en" : "zh");
        // Files already there are left alone, so without this the Chinese round would read what
        // the English round wrote.
        fs::remove_all("config");
        lay_out_first_start(StartupOptions{}, config(language));
        // An ASSERT, because everything below reads these files.
        ASSERT_EQ(files_written().size(), 4U);

        auto dizeraz = dizeraz_api::DizerazGlobalConfig::from_toml(
            testkit::read_file("config/dizeraz/dizeraz.toml"));
        // Dereferencing the result is valid only when it holds a value, so the test stops here
        // with the parser's message otherwise.
        ASSERT_TRUE(dizeraz.has_value()) << dizeraz.error().message();
        EXPECT_EQ(*dizeraz, dizeraz_api::DizerazGlobalConfig{});

        auto addons =
            dzaddons::DzAddonsConfig::from_toml_str(testkit::read_file("config/dzaddons.toml"));
        ASSERT_TRUE(addons.has_value()) << addons.error().message();
        const dzaddons::DzAddonsConfig addon_defaults;
        // The add-on settings are compared field by field, so a new field needs a line of its own
        // here to be covered.
        EXPECT_EQ(addons->rush, addon_defaults.rush);
        EXPECT_EQ(addons->quick_deposit_enabled, addon_defaults.quick_deposit_enabled);
        EXPECT_EQ(addons->fast_bridge_max_blocks, addon_defaults.fast_bridge_max_blocks);
        EXPECT_EQ(addons->fast_bridge_period_ticks, addon_defaults.fast_bridge_period_ticks);

        auto lobby = lobby::LobbyConfig::load_or_default("config/lobby.toml");
        ASSERT_TRUE(lobby.has_value()) << lobby.error().message();
        // The lobby's defaults depend on the language, which is the reason for running both
        // rounds.
        EXPECT_EQ(*lobby, lobby::LobbyConfig::default_for_language(language));

        auto announcer = owner_announcer::OwnerAnnouncerConfig::from_toml_str(
            testkit::read_file("config/owner_announcer.toml"));
        ASSERT_TRUE(announcer.has_value()) << announcer.error().message();
        // A fresh file announces nobody, neither by name nor by UUID.
        EXPECT_TRUE(announcer->announcements.empty());
        EXPECT_TRUE(announcer->announcements_by_uuid.empty());
    }
}

TEST_F(FirstStart, AFileAlreadyThereIsLeftAsItIs) {
    // This creates config too, which the lobby file below needs.
    fs::create_directories("config/dizeraz");
    // A value set by hand must survive and not be filled up with the other defaults.
    testkit::write_file("config/dizeraz/dizeraz.toml", "countdown_seconds = 7\n");
    // Broken on purpose: it is the file's presence that decides, so the layout neither repairs nor
    // replaces what it cannot parse.
    testkit::write_file("config/lobby.toml", "not toml at all [");
    lay_out_first_start(StartupOptions{}, config(ServerLanguage::En));
    EXPECT_EQ(testkit::read_file("config/dizeraz/dizeraz.toml"), "countdown_seconds = 7\n");
    EXPECT_EQ(testkit::read_file("config/lobby.toml"), "not toml at all [");
    // The two files that were missing are still written beside the two that were there.
    EXPECT_EQ(files_written().size(), 4U);
}

TEST_F(FirstStart, SwitchedOffPluginsGetNoFile) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*set)(StartupOptions&);
        bool plugins;
        std::vector<std::string> written;
    };
    // Each case but the last sets one option. The add-ons depend on DizEraz, so no_dizeraz takes
    // away two files while the other options take away one. The last case leaves the options alone
    // and switches plug-ins off in the settings, which leaves none.
    const std::vector<Case> cases = {
        {"no DizEraz, so no add-ons either",
         [](StartupOptions& o) { o.no_dizeraz = true; },
         true,
         {"config/lobby.toml", "config/owner_announcer.toml"}},
        {"no add-ons",
         [](StartupOptions& o) { o.no_dzaddons = true; },
         true,
         {"config/dizeraz/dizeraz.toml", "config/lobby.toml", "config/owner_announcer.toml"}},
        {"no lobby",
         [](StartupOptions& o) { o.no_lobby = true; },
         true,
         {"config/dizeraz/dizeraz.toml", "config/dzaddons.toml", "config/owner_announcer.toml"}},
        {"no announcer",
         [](StartupOptions& o) { o.no_owner_announcer = true; },
         true,
         {"config/dizeraz/dizeraz.toml", "config/dzaddons.toml", "config/lobby.toml"}},
        {"plug-ins off", [](StartupOptions&) {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files from the case before would otherwise be counted as written by this one.
        fs::remove_all("config");
        StartupOptions options;
        c.set(options);
        lay_out_first_start(options, config(ServerLanguage::En, c.plugins));
        EXPECT_EQ(files_written(), c.written);
    }
}

}  // namespace
}  // namespace orvane::server
