// An Orvane server running inside the test process, for tests with real
// clients: loopback port 0, offline logins, a flat world, its folders in a
// temporary folder, saving off unless asked. The node peers connect to it.
//
//   testkit::LiveServer live;
//   live.config().world.view_distance = 2;   // before start()
//   ASSERT_TRUE(live.start());
//   auto bots = live.run_peer({.script = "track-bots.js", .args = {"pair"},
//                              .clients = {"Alpha", "Bravo"}});
//   auto alpha = live.wait_for_spawn(bots, "Alpha");
//   ASSERT_TRUE(alpha);
//   ...                             // act on the server; bots.tell("go") signals the
//   live.barrier(alpha, "done");    // script, the barrier reaches Alpha after all before it
//   const auto r = bots.finish();   // fails the test if a client never joined
//   ASSERT_TRUE(r.ok);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/server/builder.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/running.hpp"
#include "orvane/server/runtime.hpp"
#include "orvane/testkit/peer_run.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::testkit {

class LiveServer {
public:
    // Makes the folder and the runtime; starts nothing.
    LiveServer();
    ~LiveServer();  // stops the server
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    // The settings of the next start(); they begin as default_config().
    server::ServerConfig& config() { return config_; }
    // English, 127.0.0.1:0, offline, flat world, view distance 4, maps and
    // plug-in folders in dir(), loading plug-in libraries off.
    server::ServerConfig default_config() const;

    // A built-in plug-in for the next start().
    LiveServer& with_plugin(std::unique_ptr<plugin::Plugin> plugin);
    // Saving on: world, data files and server.toml go to dir().
    LiveServer& with_saving(bool enabled = true);
    // The anticheat engine of every start (by default the one the builder makes).
    LiveServer& with_anticheat(std::shared_ptr<anticheat::AnticheatEngine> engine);
    // A last step on the builder before each start: a session verifier or
    // anything else the builder takes.
    LiveServer& with_builder(std::function<server::ServerBuilder(server::ServerBuilder)> step);

    // Builds and starts; the failure carries the builder's or listener's error.
    ::testing::AssertionResult start();
    // Shuts down and waits until the server has stopped; start() may follow.
    void stop();
    bool running() const { return running_ != nullptr; }

    std::string host() const { return "127.0.0.1"; }
    std::uint16_t port() const { return port_; }
    server::ServerInner& server() { return *running_->server(); }
    const std::shared_ptr<server::ServerInner>& inner() const { return running_->server(); }
    server::RunningServer& running_server() { return *running_; }
    server::Runtime& runtime() { return runtime_; }
    const TempDir& dir() const { return dir_; }

    // Starts `peer.script host port args...` in the background.
    PeerRun run_peer(Peer peer);
    // Runs it to its end.
    PeerResult peer(Peer peer, std::source_location at = std::source_location::current());

    // The player once `client` has reported its spawn and the server holds
    // him with his spawn chunks; none, with a test failure, when that does
    // not happen within `limit`.
    server::PlayerRef wait_for_spawn(PeerRun& from, std::string_view client,
                                     std::chrono::milliseconds limit = std::chrono::seconds(30),
                                     std::source_location at = std::source_location::current());

    // Sends `player` the barrier `token` (live-kit.js barrier()): his client
    // gets it after everything the server sent him before.
    void barrier(const server::PlayerRef& player, std::string_view token);
    // Waits until the tick loop has run `ticks` more ticks: what happens at a
    // tick's end (flushes, announcements) has then happened.
    ::testing::AssertionResult wait_ticks(
        std::uint64_t ticks, std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    TempDir dir_;
    server::Runtime runtime_{2, 2};
    server::ServerConfig config_;
    std::vector<std::unique_ptr<plugin::Plugin>> plugins_;
    std::vector<std::function<server::ServerBuilder(server::ServerBuilder)>> builder_steps_;
    bool saving_ = false;
    std::shared_ptr<anticheat::AnticheatEngine> anticheat_;
    std::shared_ptr<server::RunningServer> running_;
    std::uint16_t port_ = 0;
};

// Whether the server has sent the player chunks around him.
bool has_spawn_chunks(const server::ConnectedPlayer& player);

}  // namespace orvane::testkit
