// Which of the DizEraz plug-in and its add-ons the start-up hands over: the
// add-ons only together with DizEraz, each under its switch and its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "orvane/server/startup.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/peers.hpp"

namespace {

using namespace orvane;
namespace fs = std::filesystem;

TEST(DizerazRegistration, TheAddOnsComeOnlyWithDizEraz) {
    struct Case {
        const char* what;
        bool dizeraz_file;
        bool no_dizeraz;
        bool no_dzaddons;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"both files", true, false, false, {"orvane-dizeraz", "orvane-dzaddons"}},
        {"--no-dzaddons", true, false, true, {"orvane-dizeraz"}},
        {"--no-dizeraz", true, true, false, {}},
        {"no DizEraz file", false, false, false, {}},
    };
    for (const Case& c : cases) {
        testkit::LiveServer live;
        auto& cfg = live.config();
        cfg.plugins.enabled = true;
        server::StartupOptions options;
        options.no_killtitle = options.no_owner_announcer = options.no_lobby = options.no_skins =
            true;
        options.no_dizeraz = c.no_dizeraz;
        options.no_dzaddons = c.no_dzaddons;
        options.dizeraz_config = live.dir() / "config/dizeraz/dizeraz.toml";
        options.dzaddons_config = live.dir() / "config/dzaddons.toml";
        fs::create_directories(live.dir() / "config/dizeraz");
        if (c.dizeraz_file) testkit::write_file(options.dizeraz_config, "countdown_seconds = 3\n");
        testkit::write_file(options.dzaddons_config, "quick_deposit_enabled = false\n");
        const auto settings = cfg;
        live.with_builder([options, settings](server::ServerBuilder b) {
            return server::with_builtin_plugins(std::move(b), options, settings);
        });
        ASSERT_TRUE(live.start()) << c.what;
        std::vector<std::string> ids;
        for (const auto& m : live.server().plugin_metadata) ids.push_back(m.id);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
}

}  // namespace
