// The DizEraz plug-in's lifecycle on the framework's own registries and the
// recording fake server, and its plug-in library as the loader sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "arena/driver.hpp"
#include "orvane/common/log.hpp"
#include "orvane/common/platform.hpp"
#include "orvane/dizeraz/manager/manager.hpp"
#include "orvane/dizeraz/plugin/plugin.hpp"
#include "orvane/dizeraz/stats/file_stats_storage.hpp"
#include "orvane/dizeraz_api/api.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/loader.hpp"
#include "orvane/plugin/manager.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/testkit/dizeraz_files.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/plugin_host.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::dizeraz {
namespace {

namespace fs = std::filesystem;
using ApiHandle = std::shared_ptr<dizeraz_api::DizerazApi>;

// A scheduler whose framework refuses every timer.
class RefusingScheduler final : public plugin::TaskSchedulerBackend {
public:
    // An id of 0 is the refusal the plug-in has to notice: the test that swaps this backend in
    // expects the enable to fail with an error naming the tick timer.
    plugin::TaskId run_later(std::string_view, std::uint64_t,
                             plugin::ErasedOneShot) noexcept override {
        return 0;
    }
    plugin::TaskId run_timer(std::string_view, std::uint64_t, std::uint64_t,
                             plugin::ErasedTimer) noexcept override {
        return 0;
    }
    // No timer is ever accepted, so there is nothing to cancel, clear or run, and the pending
    // count stays at 0.
    bool cancel(plugin::TaskId) noexcept override { return false; }
    std::size_t cancel_plugin(std::string_view) noexcept override { return 0; }
    void clear() noexcept override {}
    void tick(std::uint64_t, plugin::ServerHandle&) noexcept override {}
    std::size_t pending_count() const noexcept override { return 0; }
};

// GoogleTest builds a new fixture object for each test, so the temporary folder and the plug-in
// under test never carry over from one test to the next.
class DzPluginTest : public ::testing::Test, protected testkit::PluginHost<> {
protected:
    // The server root is `dir/srv` while the data folder is `dir/plugins/orvane-dizeraz`. Keeping
    // them apart makes a path resolved against the wrong one visible in the tests.
    void SetUp() override {
        server->set_language(types::ServerLanguage::En);
        server->add_world("dz_lobby");
        context("orvane-dizeraz", dir / "plugins/orvane-dizeraz");
    }
    // As the framework does: the disable, then the plug-in's registrations go,
    // which releases the manager handles they hold.
    void TearDown() override {
        (void)plugin->on_disable(ctx);
        // Everything is withdrawn by plug-in id, so the same steps serve a test that left the
        // plug-in enabled, one that disabled it and one whose enable was refused.
        events->unregister_plugin(ctx.plugin_id);
        commands->unregister_plugin(ctx.plugin_id);
        scheduler->cancel_plugin(ctx.plugin_id);
        services->unregister_plugin(ctx.plugin_id);
    }

    // `rel` is taken from the server root. The parent folders are created each time because a test
    // may have removed the whole root just before.
    void write(const fs::path& rel, std::string_view text) {
        fs::create_directories((root / rel).parent_path());
        testkit::write_file(root / rel, text);
    }
    bool has_dz_command() const {
        for (const auto& s : commands->list_commands())
            if (s.name == "dz") return true;
        return false;
    }
    // Nothing of the plug-in is left with the framework.
    void expect_nothing_registered() {
        // The listener and timer counts cover the fixture's whole bus and scheduler, not one
        // plug-in, so this check holds only while the test itself has registered nothing there.
        EXPECT_FALSE(services->contains<ApiHandle>());
        EXPECT_FALSE(has_dz_command());
        EXPECT_EQ(events->total_listeners(), 0u);
        EXPECT_EQ(scheduler->pending_count(), 0u);
        EXPECT_EQ(plugin->manager(), nullptr);
    }

    // Declaration order matters for these three: `root` is built from `dir` and the plug-in from
    // `root`. Destruction runs the other way, so the plug-in is gone before its folder object.
    testkit::TempDir dir;
    fs::path root = dir / "srv";
    std::unique_ptr<DizerazPlugin> plugin = DizerazPlugin::with_config_root(root);
};

TEST_F(DzPluginTest, EnableWithoutSettingsRegistersEverythingAndWritesNothing) {
    ASSERT_TRUE(plugin->on_enable(ctx));
    // Missing settings mean defaults in memory; the enable must not create the file on the owner's
    // behalf.
    EXPECT_FALSE(fs::exists(root / "config/dizeraz/dizeraz.toml"));
    const auto manager = plugin->manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(*manager->global_cfg(), dizeraz_api::DizerazGlobalConfig{});
    // A relative statistics file lies in the data folder, not under the root.
    EXPECT_EQ(manager->stats_store()->path(), ctx.data_folder / "data/dizeraz_stats.json");

    const auto service = services->get<ApiHandle>();
    ASSERT_TRUE(service && *service);
    // The cast brings both sides to the interface type, so the comparison asks whether the
    // published service and the plug-in's manager are one object, not two with equal contents.
    EXPECT_EQ(service->get(), static_cast<dizeraz_api::DizerazApi*>(manager.get()));
    EXPECT_TRUE(has_dz_command());
    // The exact total is pinned here and again after the refused second enable; adding or dropping
    // a listener in the plug-in means changing both.
    EXPECT_EQ(events->total_listeners(), 18u);
    // Breaks, placements and pickups each have a commit after every other listener.
    EXPECT_EQ(events->listener_count<plugin::BlockBreakEvent>(), 2u);
    EXPECT_EQ(events->listener_count<plugin::BlockPlaceEvent>(), 2u);
    EXPECT_EQ(events->listener_count<plugin::PlayerPickupItemEvent>(), 2u);
    EXPECT_EQ(scheduler->pending_count(), 1u);

    // The timer drives the manager's tick.
    const auto before = manager->tick_count();
    // Two ticks are run and the count only has to grow, so the test does not depend on which of
    // them fires the timer first.
    scheduler->tick(1, *server);
    scheduler->tick(2, *server);
    EXPECT_GT(manager->tick_count(), before);

    // A second enable would put a second writer on the same file.
    const auto again = plugin->on_enable(ctx);
    // The refusal must not disturb the running plug-in: the manager is still the same object and
    // no listener has been added twice.
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message().find("already enabled"), std::string::npos);
    EXPECT_EQ(plugin->manager(), manager);
    EXPECT_EQ(events->total_listeners(), 18u);

    // Disabled by hand, ahead of TearDown, to show that the plug-in's own disable drops the
    // manager and the published service.
    ASSERT_TRUE(plugin->on_disable(ctx));
    EXPECT_EQ(plugin->manager(), nullptr);
    EXPECT_FALSE(services->contains<ApiHandle>());
}

TEST_F(DzPluginTest, SettingsDecideTheStatisticsFileAndTheArenas) {
    // This path lies outside both the server root and the data folder. Written out in full it is
    // taken as it stands, whereas a relative path that climbs out of the data folder is refused in
    // a later test.
    const fs::path absolute = dir / "elsewhere/orvane_stats.json";
    write("config/dizeraz/dizeraz.toml",
          "stats_file = \"" + absolute.string() + "\"\ncountdown_seconds = 3\n");
    ASSERT_TRUE(plugin->on_enable(ctx));
    EXPECT_EQ(plugin->manager()->stats_store()->path(), absolute);
    EXPECT_EQ(plugin->manager()->global_cfg()->countdown_seconds, 3u);
}

TEST_F(DzPluginTest, AFailedEnableLeavesNothingBehind) {
    struct Case {
        const char* what;
        fs::path file;
        std::string text;
    };
    // Each case breaks a different stage: the doubled `=` fails the TOML parser, the quoted 3
    // parses but is a string where a number is wanted, and the last has sound settings by default
    // but an arena whose id is a number.
    const Case cases[] = {
        {"settings not TOML", "config/dizeraz/dizeraz.toml", "countdown_seconds = = 3\n"},
        {"settings of the wrong type", "config/dizeraz/dizeraz.toml",
         "countdown_seconds = \"3\"\n"},
        {"a bad arena file", "config/dizeraz/arenas/orvane_bad.toml", "id = 7\n"},
    };
    for (const Case& c : cases) {
        // The previous case's bad file has to go, or its error could hide the next one. The
        // plug-in object is kept on purpose: after a failed enable it must accept another attempt
        // and not claim to be enabled already.
        fs::remove_all(root);
        write(c.file, c.text);
        const auto enabled = plugin->on_enable(ctx);
        ASSERT_FALSE(enabled) << c.what;
        // The message must carry the full path, so that an owner with many arena files knows which
        // one to open.
        EXPECT_NE(enabled.error().message().find((root / c.file).string()), std::string::npos)
            << enabled.error().message();
        expect_nothing_registered();
    }
}

TEST_F(DzPluginTest, AStatisticsFileAboveTheDataFolderIsRefusedAndNeverWritten) {
    // From the data folder `dir/plugins/orvane-dizeraz`, the first `..` reaches `dir/plugins` and
    // the second `dir`, so the setting below points exactly at this file.
    const fs::path outside = dir / "orvane_escaped.json";
    write("config/dizeraz/dizeraz.toml", "stats_file = \"../../orvane_escaped.json\"\n");
    const auto enabled = plugin->on_enable(ctx);
    ASSERT_FALSE(enabled);
    EXPECT_NE(enabled.error().message().find("dizeraz.toml\", key `stats_file`: "),
              std::string::npos)
        << enabled.error().message();
    expect_nothing_registered();
    EXPECT_FALSE(fs::exists(outside));
}

TEST_F(DzPluginTest, TheEnableLineCountsTheArenasThatPlay) {
    // Four files, two arenas that play: `a` and `b` share the id `orvane_duel` and count once, `c`
    // counts as the second, and `d` has nothing but an id and is left out. Unlike an id of the
    // wrong type, neither the duplicate nor the bare arena fails the enable.
    write("config/dizeraz/arenas/a.toml", testkit::duel_arena_toml({.id = "orvane_duel"}));
    write("config/dizeraz/arenas/b.toml", testkit::duel_arena_toml({.id = "orvane_duel"}));
    write("config/dizeraz/arenas/c.toml", testkit::duel_arena_toml({.id = "orvane_keeps"}));
    write("config/dizeraz/arenas/d.toml", "id = \"orvane_bare\"\n");
    // The capture has to exist before the enable, since the line is logged during that call.
    common::log::Capture capture("info");
    ASSERT_TRUE(plugin->on_enable(ctx));
    const auto records = capture.records();
    const auto line = std::ranges::find(records, std::string("orvane-dizeraz enabled"),
                                        &common::log::Record::message);
    ASSERT_NE(line, records.end());
    EXPECT_EQ(*line->field("arenas"), "2");
}

TEST_F(DzPluginTest, ARefusedRegistrationFailsTheEnableAndWithdrawsTheRest) {
    // Only the context's scheduler is replaced. Services, commands and events are still the
    // fixture's, so the check below sees whether the plug-in took back what it had registered
    // there.
    ctx.scheduler = std::make_shared<plugin::TaskScheduler>(std::make_shared<RefusingScheduler>());
    const auto enabled = plugin->on_enable(ctx);
    ASSERT_FALSE(enabled);
    EXPECT_NE(enabled.error().message().find("tick timer"), std::string::npos);
    expect_nothing_registered();
    // Nothing stops a later enable on a framework that accepts.
    ctx.scheduler = scheduler;
    EXPECT_TRUE(plugin->on_enable(ctx));
}

TEST_F(DzPluginTest, ListenersHandTheArenaItsDeathsAndLeaveOthersAlone) {
    ASSERT_TRUE(plugin->on_enable(ctx));
    const auto manager = plugin->manager();
    auto config = test::arena_config({TeamColor::Red, TeamColor::Blue}, 1, 2);
    server->add_world(config.world_name);
    ASSERT_TRUE(manager->register_arena(config));
    const Uuid alpha = server->add_player("Alpha", "dz_lobby");
    const Uuid bravo = server->add_player("Bravo", "dz_lobby");
    // The outsider stays in the lobby and never joins, which makes this player the control for
    // each event below.
    const Uuid outsider = server->add_player("Orvane", "dz_lobby");
    ASSERT_TRUE(manager->join_arena(alpha, config.id));
    ASSERT_TRUE(manager->join_arena(bravo, config.id));
    // No tick is run in this test, so the match is started by force before the deaths are fired.
    ASSERT_TRUE(manager->force_start(config.id));

    // The event is passed by reference and read back after the listeners. For Alpha, who is in the
    // arena, the message is removed and the inventory kept; for the outsider both fields must come
    // back as they were set.
    for (const auto& [who, taken] : {std::pair{alpha, true}, std::pair{outsider, false}}) {
        plugin::PlayerDeathEvent death;
        death.uuid = who;
        death.death_message = types::ChatComponent::text("Alpha fell");
        death.cause = plugin::DamageCause::Melee;
        events->fire(death);
        EXPECT_EQ(death.death_message.has_value(), !taken);
        EXPECT_EQ(death.keep_inventory, taken);
    }

    // A veto from an earlier listener is left alone.
    plugin::BlockBreakEvent vetoed;
    // Both break events belong to the outsider, so the plug-in has no say in either: the first
    // must stay cancelled and the second must not become so.
    vetoed.uuid = outsider;
    vetoed.cancelled = true;
    events->fire(vetoed);
    EXPECT_TRUE(vetoed.cancelled);
    plugin::BlockBreakEvent free;
    free.uuid = outsider;
    events->fire(free);
    EXPECT_FALSE(free.cancelled);
}

// The library's exports as the loader reads them.
fs::path library_path() {
    // The build has to define the folder macro, and the fixed `.so` suffix ties both library tests
    // to platforms that use it.
    return fs::path(ORVANE_PLUGIN_LIBRARY_DIR) / "orvane_dizeraz.so";
}

TEST(DzPluginLibrary, LoadsWithItsIdAndDestroysNothingForNull) {
    plugin::PluginManager manager;
    const auto loaded = manager.load_dynamic_file(library_path());
    ASSERT_TRUE(loaded) << loaded.error().full();
    EXPECT_EQ(loaded->id, "orvane-dizeraz");
    EXPECT_EQ(loaded->name, "Orvane DizEraz 引擎");
    EXPECT_EQ(loaded->version, "0.1.0");
    EXPECT_TRUE(loaded->dependencies.empty());

    // The file is opened a second time without the plug-in manager, so that its exported functions
    // can be called directly.
    auto library = common::platform::SharedLibrary::load(library_path());
    ASSERT_TRUE(library);
    auto destroy = library->function<plugin::DestroyPluginFn>(plugin::destroy_plugin_symbol);
    ASSERT_TRUE(destroy);
    (*destroy)(nullptr);
    auto version = library->function<plugin::PluginApiVersionFn>(plugin::api_version_symbol);
    ASSERT_TRUE(version);
    // The number the library reports is pinned, so a change of the plug-in interface version has
    // to be made here as well.
    EXPECT_EQ((*version)(), 1u);
}

TEST(DzPluginLibrary, ALibraryOfAnotherBuildIsRefused) {
    // The same library with one byte of its build fingerprint changed.
    std::string bytes = testkit::read_file(library_path());
    const std::string_view fingerprint = plugin::build_abi_fingerprint();
    // The test binary and the library must come from the same build, or the fingerprint is not
    // found and the test stops here.
    const auto at = bytes.find(fingerprint);
    ASSERT_NE(at, std::string::npos);
    // One byte is swapped for another, so the length and every offset in the library stay the
    // same. An `x` becomes `y` and anything else becomes `x`, which guarantees a real change.
    char& last = bytes[at + fingerprint.size() - 1];
    last = last == 'x' ? 'y' : 'x';
    testkit::TempDir dir;
    testkit::write_file(dir / "orvane_dizeraz.so", bytes);

    plugin::PluginManager manager;
    const auto loaded = manager.load_dynamic_file(dir / "orvane_dizeraz.so");
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().full().find("ABI fingerprint mismatch"), std::string::npos)
        << loaded.error().full();
    // A refused library must leave no entry behind in the manager's list.
    EXPECT_TRUE(manager.loaded_metadata().empty());
}

}  // namespace
}  // namespace orvane::dizeraz
