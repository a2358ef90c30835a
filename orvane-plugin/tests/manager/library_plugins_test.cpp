// Plug-ins loaded from real plug-in libraries: a library replaces its built-in
// twin, and a library plug-in's listener, commands, tasks and service work
// from the host and disappear when it is disabled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../fixtures/exercise_api.hpp"
#include "orvane/common/log.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/manager.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "quiet_server.hpp"

namespace orvane::plugin {
namespace {
namespace fs = std::filesystem;

// The directory comes from a macro fixed at compile time, so fixture("passing") gives
// fixture_passing.so inside it.
fs::path fixture(const std::string& name) {
    return fs::path(ORVANE_PLUGIN_FIXTURE_DIR) / ("fixture_" + name + ".so");
}

// Returns the whole file with its line breaks, so expected strings must spell out every "\n". A
// file that cannot be opened gives an empty string and no error, which means a missing file shows
// up only where a test expects some text.
std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Has the same id as the plug-in in the "passing" library but a different description and a
// different line in enabled.txt, so a test can tell which of the two ran.
class BuiltInTwin : public Plugin {
public:
    PluginMetadata metadata() const override {
        PluginMetadata m;
        m.id = "fixture-twin";
        m.description = "built in";
        m.api_version = 1;
        return m;
    }
    LifecycleResult on_load(const PluginContext&) override { return {}; }
    LifecycleResult on_enable(const PluginContext& c) override {
        // The folder has to exist first, because std::ofstream creates a file but not its parent
        // directories.
        fs::create_directories(c.data_folder);
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before on_enable returns.
        std::ofstream(c.data_folder / "enabled.txt") << "built in\n";
        return {};
    }
    LifecycleResult on_disable(const PluginContext&) override { return {}; }
};

// googletest builds a new fixture for each test. Member order matters: plugins is computed from
// dir, so dir must come first, and manager comes last so that it is destroyed first, while the
// server and the temporary directory still exist.
class LibraryPluginTest : public testing::Test {
protected:
    // Runs before the test body, so the log path is in the environment before any library is
    // loaded. The directory must exist before install copies into it.
    void SetUp() override {
        ::setenv("ORVANE_FIXTURE_LOG", (dir / "fixture.log").c_str(), 1);
        fs::create_directories(plugins);
    }
    void TearDown() override { ::unsetenv("ORVANE_FIXTURE_LOG"); }

    // The target name is free and need not match the plug-in's id: "passing" copied as twin.so
    // still registers as fixture-twin. With overwrite_existing, a second install under the same
    // name replaces the file instead of throwing.
    void install(const std::string& name, const std::string& as) {
        fs::copy_file(fixture(name), plugins / as, fs::copy_options::overwrite_existing);
    }

    testkit::TempDir dir;
    fs::path plugins = dir / "plugins";
    std::shared_ptr<test::QuietServer> server = std::make_shared<test::QuietServer>();
    PluginManager manager;
};

TEST_F(LibraryPluginTest, LibraryReplacesItsBuiltInTwin) {
    install("passing", "twin.so");
    for (const auto& r : manager.load_directory(plugins))
        ASSERT_TRUE(r.has_value()) << r.error().full();

    // Start-up registers a built-in fallback only when no library has its id.
    std::unique_ptr<Plugin> fallback = std::make_unique<BuiltInTwin>();
    bool taken = false;
    // Looks for the id among what load_directory registered; the fallback itself is not registered
    // yet, so a hit can only come from the library.
    for (const PluginMetadata& m : manager.loaded_metadata())
        taken = taken || m.id == fallback->metadata().id;
    EXPECT_TRUE(taken);
    // Registering it anyway is refused.
    EXPECT_EQ(manager.register_static(std::move(fallback)).error().full(),
              "plugin 'fixture-twin' is already registered");

    ASSERT_TRUE(manager.enable_all(plugins, server));
    // The data folder is the directory given to enable_all plus the plug-in's id. The text
    // "library" shows that the library's on_enable ran and not the twin's.
    EXPECT_EQ(read_all(plugins / "fixture-twin" / "enabled.txt"), "library\n");
    EXPECT_EQ(manager.loaded_metadata().at(0).description, "loaded from a library");

    manager.disable_all();
    // The count comes from a free function and not from this manager, so other tests in the same
    // process may have raised it. Only the difference is compared: releasing this one library adds
    // 1.
    const std::size_t pinned_before = pinned_library_count();
    manager.release_disabled_instances();
    EXPECT_EQ(pinned_library_count(), pinned_before + 1);
    // The log is read after the release because "destroyed" is written only when the instance
    // goes, not when it is disabled.
    EXPECT_EQ(read_all(dir / "fixture.log"),
              "fixture-twin created\nfixture-twin on_load\nfixture-twin on_enable\n"
              "fixture-twin on_disable\nfixture-twin destroyed\n");
}

TEST_F(LibraryPluginTest, LibraryEnableFailureReportsItsChainAndRollsBack) {
    install("passing", "a.so");
    install("failing_enable", "b.so");
    for (const auto& r : manager.load_directory(plugins))
        ASSERT_TRUE(r.has_value()) << r.error().full();
    auto r = manager.enable_all(plugins, server);
    ASSERT_FALSE(r);
    // The text runs from the outermost context to the root cause, joined by ": ".
    EXPECT_EQ(r.error().full(),
              "plugin 'fixture-fail-enable' failed in on_enable: cannot bind: port already taken");
    EXPECT_TRUE(manager.enabled_order().empty());
    // The first search also proves that the log was written. Without it, the second would pass on
    // an empty log. A plug-in whose own on_enable failed gets no on_disable; the one enabled
    // before it does.
    const std::string log = read_all(dir / "fixture.log");
    EXPECT_NE(log.find("fixture-twin on_disable"), std::string::npos);
    EXPECT_EQ(log.find("fixture-fail-enable on_disable"), std::string::npos);
}

// When a panic carries no text, the error has the fixed phrase "non-string panic payload" where
// the message would be, so the report still names the plug-in and the step.
TEST_F(LibraryPluginTest, LibraryPanicWithoutTextIsReported) {
    install("panicking_enable", "p.so");
    ASSERT_TRUE(manager.load_dynamic_file(plugins / "p.so"));
    auto r = manager.enable_all(plugins, server);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(),
              "plugin 'fixture-panic-enable' failed in on_enable: dynamic plugin panicked in "
              "on_enable: non-string panic payload");
}

// Compares the whole message, not a part of it, so callers must give the exact text of the record.
bool logged(const common::log::Capture& capture, std::string_view message) {
    for (const auto& rec : capture.records())
        if (rec.message == message) return true;
    return false;
}

TEST_F(LibraryPluginTest, RegistrationsWorkAcrossTheBoundaryAndGoWithDisable) {
    common::log::Capture capture;
    install("exercise", "exercise.so");
    ASSERT_TRUE(manager.load_dynamic_file(plugins / "exercise.so"));
    ASSERT_TRUE(manager.enable_all(plugins, server));

    // Event: the library's listener changes the host's record.
    ServerTickEvent tick;
    // The event is passed by reference and read back after the call: 1 goes in and 1001 comes out.
    tick.tick = 1;
    manager.events()->fire(tick);
    EXPECT_EQ(tick.tick, 1001U);

    // A throwing listener is logged; the host's own listener still runs.
    int host_calls = 0;
    // Registered under "host", an owner that is no plug-in, so disable_all leaves it in place. The
    // lambda refers to the local host_calls, so no chat event may be fired once the test body has
    // ended.
    manager.events()->register_listener<PlayerChatEvent>("host", static_cast<EventPriority>(5),
                                                         [&](PlayerChatEvent&) { ++host_calls; });
    PlayerChatEvent chat;
    manager.events()->fire(chat);
    EXPECT_EQ(host_calls, 1);
    EXPECT_TRUE(logged(capture, "event listener panicked during dispatch"));

    // Commands: dispatched from the host into the library.
    const std::shared_ptr<PermissionProvider> perms = manager.permissions();
    // The words after the command word reach the library's handler, as the first broadcast below
    // shows: "command ran one two".
    auto ran =
        manager.commands()->dispatch(CommandSender::console(), "ex one two", server, perms, server);
    EXPECT_EQ(ran.kind, CommandDispatchResult::Kind::Executed) << ran.text;
    auto failed = manager.commands()->dispatch(CommandSender::console(), "exercise-fail", server,
                                               perms, server);
    EXPECT_EQ(failed.kind, CommandDispatchResult::Kind::Failed);
    EXPECT_NE(failed.text.find("command boom"), std::string::npos) << failed.text;
    EXPECT_TRUE(logged(capture, "command handler panicked during execute"));

    // Tasks: the timer runs each tick; the throwing one-shot is logged and gone.
    manager.scheduler()->tick(1, *server);
    manager.scheduler()->tick(2, *server);
    EXPECT_TRUE(logged(capture, "scheduled one-shot task panicked"));

    // Service: looked up by the host, implemented in the library.
    auto api = manager.services()->get<std::shared_ptr<fixture::ExerciseApi>>();
    // Both checks must stop the test on failure, since the calls below dereference the result and
    // then the pointer in it.
    ASSERT_TRUE(api.has_value());
    ASSERT_NE(*api, nullptr);
    EXPECT_EQ((*api)->add(2, 3), 5);
    EXPECT_EQ((*api)->origin(), "exercise library");

    // One broadcast from the command and one from the timer for each of the two ticks make three.
    // The size is asserted first so that the indexing stays in range.
    const auto broadcasts = server->broadcasts();
    ASSERT_EQ(broadcasts.size(), 3U);
    EXPECT_EQ(broadcasts[0], "command ran one two");
    EXPECT_EQ(broadcasts[1], "timer");
    EXPECT_EQ(broadcasts[2], "timer");

    manager.disable_all();
    EXPECT_EQ(manager.events()->listener_count<ServerTickEvent>(), 0U);
    EXPECT_EQ(manager.events()->listener_count<PlayerChatEvent>(), 1U);  // the host's own
    EXPECT_TRUE(manager.commands()->list_commands().empty());
    EXPECT_EQ(manager.scheduler()->pending_count(), 0U);
    EXPECT_FALSE(manager.services()->get<std::shared_ptr<fixture::ExerciseApi>>().has_value());
    // A further tick would add a fourth broadcast if the timer were still scheduled.
    manager.scheduler()->tick(3, *server);
    EXPECT_EQ(server->broadcasts().size(), 3U);

    // The reference the host kept stays valid: the library is never unloaded.
    manager.release_disabled_instances();
    EXPECT_EQ((*api)->add(20, 22), 42);
}

}  // namespace
}  // namespace orvane::plugin
