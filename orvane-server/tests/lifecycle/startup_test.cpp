// The start-up and shutdown sequence: the main task stopped by `stop` and by
// the interrupt signal, the supervisor waiting for a running save, and the
// builder's icon, generator, spawn and lobby rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "orvane/common/log.hpp"
#include "orvane/server/builder.hpp"
#include "orvane/server/running.hpp"
#include "orvane/server/startup.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the server's start-up and shutdown in a temporary directory on the loopback address, and
// judges the outcome by captured log messages, returned errors and the server's own state. The
// tests that stop a running async_main install stop_soon as the console starter, which ends the
// run by the route g_use_signal selects, so the flag has to be set before the runtime blocks on
// async_main. Starter and flag outlive a single test, so they must not be left changed for the
// next one. The other tests hold the port or the save gate themselves, or call the builder and
// helpers directly.
std::atomic<bool> g_use_signal{false};

// Passing a null new action makes sigaction a pure query. The default and the ignored disposition
// both count as nobody listening.
bool sigint_handled() {
    struct sigaction now{};
    ::sigaction(SIGINT, nullptr, &now);
    return now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
}

// The console starter of these tests: stops the server as soon as it runs,
// through the shutdown flag or through SIGINT.
void stop_soon(std::shared_ptr<RunningServer> server, bool) {
    if (!g_use_signal.load()) {
        server->shutdown();
        return;
    }
    // Waiting on this thread would keep the caller from going on, so a detached one does it. It
    // holds its own reference to the server, and falls back to the shutdown flag after 10 s so
    // that the run still ends.
    std::thread([server] {
        // Raised before the server listens for it, SIGINT would end the test program.
        if (testkit::wait_until("the server listening for SIGINT", 10s, sigint_handled))
            std::raise(SIGINT);
        else
            server->shutdown();
    }).detach();
}

// Compares whole messages, not parts. A reworded log line makes the negative checks pass for
// nothing, so change the texts here along with it.
bool logged(const common::log::Capture& capture, std::string_view text) {
    for (const auto& r : capture.records())
        if (r.message == text) return true;
    return false;
}

// Notes when the server disables its plug-ins, the step before the final save.
class DisableWitness final : public plugin::Plugin {
public:
    // The flag is shared because the plug-in itself is moved into the builder, and the test needs
    // something left to read.
    explicit DisableWitness(std::shared_ptr<std::atomic<bool>> disabled)
        : disabled_(std::move(disabled)) {}
    plugin::PluginMetadata metadata() const override {
        plugin::PluginMetadata m;
        m.id = "disable-witness";
        m.name = "Disable witness";
        m.version = "1.0.0";
        m.api_version = 1;
        return m;
    }
    plugin::LifecycleResult on_enable(const plugin::PluginContext&) override { return {}; }
    plugin::LifecycleResult on_disable(const plugin::PluginContext&) override {
        disabled_->store(true);
        return {};
    }

private:
    std::shared_ptr<std::atomic<bool>> disabled_;
};

class StartupSequence : public ::testing::Test {
protected:
    types::config::ServerConfig config() {
        types::config::ServerConfig cfg;
        // The log texts the tests compare are the English ones.
        cfg.language = types::ServerLanguage::En;
        cfg.network.online_mode = false;
        // Port 0 lets the system pick a free port, so runs side by side do not collide.
        cfg.network.bind_address = "127.0.0.1:0";
        cfg.world.level_type = "empty";
        cfg.world.maps_dir = (dir_.path() / "maps").string();
        cfg.plugins.directory = (dir_.path() / "plugins").string();
        // Succeeds when the folders already exist, so one test can call config() several times.
        fs::create_directories(dir_.path() / "maps" / "world");
        return cfg;
    }
    // Only names the paths. The lobby file is absent until a test writes it.
    StartupOptions options() {
        StartupOptions o;
        o.config = dir_.path() / "server.toml";
        o.data_dir = dir_.path() / "data";
        o.lobby_config = dir_.path() / "lobby.toml";
        return o;
    }
    testkit::TempDir dir_;
};

TEST_F(StartupSequence, StopsCleanlyThroughTheShutdownFlag) {
    common::log::Capture capture("info");
    set_console_starter(&stop_soon);
    g_use_signal = false;
    Runtime runtime(2, 2);
    auto result = runtime.block_on(async_main(options(), config()));
    runtime.shutdown();
    // Removed before the assertions: a failing ASSERT returns from the test at once and would
    // leave the starter installed.
    set_console_starter(nullptr);
    ASSERT_TRUE(result) << result.error().full();
    EXPECT_TRUE(logged(
        capture,
        "Orvane server started! Type 'help' for commands, or 'stop' to save and shut down."));
    // Shows that the stop came through the flag and not through the signal route.
    EXPECT_FALSE(logged(capture, "Shutdown signal received, saving worlds and stopping server..."));
    EXPECT_TRUE(logged(capture, "Saved world chunks on shutdown"));
    EXPECT_TRUE(logged(capture, "Orvane server stopped cleanly."));
}

TEST_F(StartupSequence, InterruptSignalStopsTheServer) {
    common::log::Capture capture("info");
    set_console_starter(&stop_soon);
    g_use_signal = true;
    Runtime runtime(2, 2);
    auto result = runtime.block_on(async_main(options(), config()));
    runtime.shutdown();
    set_console_starter(nullptr);
    g_use_signal = false;
    ASSERT_TRUE(result) << result.error().full();
    EXPECT_TRUE(logged(capture, "Shutdown signal received, saving worlds and stopping server..."));
    EXPECT_TRUE(logged(capture, "Orvane server stopped cleanly."));
}

TEST_F(StartupSequence, PortInUseEndsWithTheBindError) {
    asio::io_context io;
    // This constructor opens, binds and listens, so the port stays taken until the test ends,
    // without the io_context ever running.
    asio::ip::tcp::acceptor taken(io,
                                  asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    auto cfg = config();
    cfg.network.bind_address = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
    common::log::Capture capture("info");
    Runtime runtime(2, 2);
    auto result = runtime.block_on(async_main(options(), cfg));
    runtime.shutdown();
    ASSERT_FALSE(result);
    // This is the system's own wording for the error, so the check depends on the platform's
    // message text.
    EXPECT_NE(result.error().full().find("Address already in use"), std::string::npos);
    EXPECT_FALSE(logged(
        capture,
        "Orvane server started! Type 'help' for commands, or 'stop' to save and shut down."));
}

TEST_F(StartupSequence, FinalSaveWaitsForARunningSave) {
    Runtime runtime(2, 2);
    auto disabled = std::make_shared<std::atomic<bool>>(false);
    auto built =
        ServerBuilder(config()).with_plugin(std::make_unique<DisableWitness>(disabled)).build();
    ASSERT_TRUE(built) << built.error().full();
    auto started = Server::start(std::move(*built), runtime.executor());
    ASSERT_TRUE(started);
    auto running = *started;
    const auto& inner = running->server();
    ASSERT_TRUE(inner->save_gate.try_begin());  // a save-all in progress
    running->shutdown();
    // The plug-ins go just before the final save: the supervisor has come that far.
    EXPECT_TRUE(
        testkit::wait_until("the plug-ins disabled", 10s, [&] { return disabled->load(); }));
    // One that did not wait for the save would stop at once from here.
    EXPECT_FALSE(
        testkit::wait_until("the server stopping", 300ms, [&] { return inner->stopped_tx.get(); }));
    // Until the gate is free the supervisor cannot finish, so this has to come before wait_stopped
    // or the test would hang.
    inner->save_gate.end();
    runtime.block_on(running->wait_stopped());
    EXPECT_TRUE(inner->stopped_tx.get());
    runtime.shutdown();
}

// The return value and the chosen world are separate answers: with a lobby file but no dz_lobby
// folder the call returns true and leaves lobby_world unset.
TEST_F(StartupSequence, LobbyWorldDetection) {
    auto cfg = config();
    auto opts = options();
    EXPECT_FALSE(apply_lobby_world(opts, cfg));  // no lobby file
    EXPECT_FALSE(cfg.world.lobby_world);
    testkit::write_file(opts.lobby_config, "");
    EXPECT_TRUE(apply_lobby_world(opts, cfg));
    EXPECT_FALSE(cfg.world.lobby_world);  // no dz_lobby folder
    fs::create_directories(fs::path(cfg.world.maps_dir) / "dz_lobby");
    EXPECT_TRUE(apply_lobby_world(opts, cfg));
    EXPECT_EQ(cfg.world.lobby_world, "dz_lobby");
    auto other = config();
    // The dz_lobby folder exists by now, so this shows that a configured name wins over the
    // detected one.
    other.world.lobby_world = "mine";
    EXPECT_TRUE(apply_lobby_world(opts, other));
    EXPECT_EQ(other.world.lobby_world, "mine");
    auto off = config();
    // File and folder are both still there, so the option alone turns the lobby off.
    opts.no_lobby = true;
    EXPECT_FALSE(apply_lobby_world(opts, off));
    EXPECT_FALSE(off.world.lobby_world);
}

TEST_F(StartupSequence, ServerIconSizes) {
    const auto icon = dir_.path() / "icon.png";
    // The limit is inclusive: 65536 bytes load, 65537 do not.
    testkit::write_file(icon, std::string(65536, 'x'));
    auto ok = load_server_icon(icon);
    ASSERT_TRUE(ok);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(ok->rfind("data:image/png;base64,", 0), 0u);
    testkit::write_file(icon, std::string(65537, 'x'));
    EXPECT_FALSE(load_server_icon(icon));
    testkit::write_file(icon, "");
    EXPECT_FALSE(load_server_icon(icon));
    EXPECT_FALSE(load_server_icon(dir_.path() / "missing.png"));
}

TEST_F(StartupSequence, BuilderWorldRules) {
    // Level types match regardless of case and surrounding blanks.
    EXPECT_TRUE(build_world_generator(" EMPTY ", 0, false)->is_empty_void());
    EXPECT_FALSE(build_world_generator("flat", 0, false)->is_empty_void());

    auto cfg = config();
    cfg.world.spawn_y = 65;
    auto built = ServerBuilder(cfg).with_saving(false).build();
    ASSERT_TRUE(built) << built.error().full();
    // The spawn sits in the middle of its block column, hence 0.5 for x and z, while y stays the
    // configured 65.
    const auto spawn = built->inner()->default_world()->spawn_location();
    EXPECT_DOUBLE_EQ(spawn.x, 0.5);
    EXPECT_DOUBLE_EQ(spawn.y, 65);
    EXPECT_DOUBLE_EQ(spawn.z, 0.5);
    EXPECT_FALSE(built->inner()->data_dir);

    auto bad = config();
    bad.performance.tps = 0;
    auto refused = ServerBuilder(bad).build();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message().rfind("Server config validation failed: ", 0), 0u);
}

TEST_F(StartupSequence, OnlineModeWithoutVerifierWarnsInTheServerLanguage) {
    const struct {
        types::ServerLanguage language;
        bool english;
    } cases[] = {{types::ServerLanguage::En, true}, {types::ServerLanguage::Zh, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english ? "en" : "zh");
        // Made anew for each case, before the build that logs. One shared capture would hold both
        // messages in the second round and break the count of one.
        common::log::Capture capture("error");
        auto cfg = config();
        cfg.language = c.language;
        cfg.network.online_mode = true;
        auto built = ServerBuilder(cfg).with_saving(false).build();
        ASSERT_TRUE(built) << built.error().full();
        std::vector<std::string> errors;
        for (const auto& r : capture.records())
            if (r.message.find("online_mode") != std::string::npos) errors.push_back(r.message);
        ASSERT_EQ(errors.size(), 1u);
        // Without the cast, a signed char turns a UTF-8 byte such as 0xE5 (229) into -27, which is
        // below 0x80, and Chinese text would pass as ASCII.
        const bool ascii = std::ranges::all_of(
            errors[0], [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        EXPECT_EQ(ascii, c.english) << errors[0];
        if (!c.english) {
            EXPECT_EQ(errors[0].rfind("已开启 online_mode 但未配置 SessionVerifier", 0), 0u);
        }
    }
}

}  // namespace
