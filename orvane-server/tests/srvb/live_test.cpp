// A running server on 127.0.0.1: server-list pings from the real client
// library, admission limits, the handshake time-out, the tick loop and the
// ordered shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "orvane/plugin/events/core.hpp"
#include "orvane/server/builder.hpp"
#include "orvane/server/running.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using namespace std::chrono_literals;
using asio::ip::tcp;

// Starts a server on a free loopback port and drives it with a Node ping script or with raw
// sockets. start() builds it on the fixture's runtime and records the port that ping() and
// connect() use. TearDown() stops the server before the runtime, because the wait for the stop
// runs on that runtime. The port-in-use test builds its own server, since start() replaces the
// bind address and treats a failed start as a test failure.
class LiveServer : public ::testing::Test {
protected:
    void start(ServerConfig cfg) {
        // Port 0 lets the system pick a free port, which is read back below. An address set by the
        // test is overwritten here.
        cfg.network.bind_address = "127.0.0.1:0";
        cfg.world.level_type = "empty";
        cfg.world.maps_dir = (dir_.path() / "maps").string();
        cfg.plugins.directory = (dir_.path() / "plugins").string();
        auto built = ServerBuilder(cfg).with_saving(false).build();
        ASSERT_TRUE(built) << built.error().full();
        auto running = Server::start(std::move(*built), runtime_.executor());
        ASSERT_TRUE(running) << running.error().full();
        running_ = *running;
        port_ = running_->local_address().port();
    }
    void TearDown() override {
        // Empty when start() failed, was never called, or the test has already stopped the server
        // and reset the pointer.
        if (running_) {
            running_->shutdown();
            runtime_.block_on(running_->wait_stopped());
        }
        runtime_.shutdown();
    }
    nlohmann::json ping(const std::string& version) {
        auto r = testkit::run_node("srvb-ping.js", {"127.0.0.1", std::to_string(port_), version});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // Empty output becomes an empty object, so parsing does not throw and the caller's
        // contains() checks report the failure.
        return nlohmann::json::parse(r.out.empty() ? "{}" : r.out);
    }
    // Reads until the peer closes; true when it did within `limit`.
    static bool closed_within(tcp::socket& s, std::chrono::milliseconds limit) {
        // A blocking read could outlast the limit. The socket stays non-blocking after the call,
        // and the bytes read are thrown away.
        s.non_blocking(true);
        const auto until = std::chrono::steady_clock::now() + limit;
        char buf[256];
        while (std::chrono::steady_clock::now() < until) {
            std::error_code ec;
            s.read_some(asio::buffer(buf), ec);
            // No data yet, but the connection is still open. The short sleep keeps the loop from
            // spinning.
            if (ec == asio::error::would_block) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            if (ec) return true;  // eof or reset
        }
        return false;
    }
    tcp::socket connect() {
        tcp::socket s(io_);
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
        return s;
    }

    // Members are destroyed in reverse order, so the directory outlives the server and the runtime
    // that use it.
    testkit::TempDir dir_;
    Runtime runtime_{2, 2};
    // Never run: the sockets here use only direct calls, which need no event loop.
    asio::io_context io_;
    std::shared_ptr<RunningServer> running_;
    std::uint16_t port_ = 0;
};

TEST_F(LiveServer, PingAtOldAndNewVersions) {
    ServerConfig cfg;
    cfg.language = types::ServerLanguage::En;
    cfg.network.motd = "§aHello §lthere";
    cfg.network.max_players = 42;
    const auto icon = dir_.path() / "icon.png";
    // Not a real image, only the 8-byte PNG signature and 4 more bytes. These 12 bytes make the 16
    // base64 characters expected below, without padding.
    testkit::write_file(icon, "\x89PNG\r\n\x1a\nfake");
    cfg.network.favicon_path = icon.string();
    start(cfg);

    const auto old = ping("1.8.8");
    ASSERT_TRUE(old.contains("version") && old.contains("players"));
    EXPECT_EQ(old["version"]["protocol"], 47);
    // 1.8.8 and 1.8.9 share protocol 47, so the server answers with its own name for it.
    EXPECT_EQ(old["version"]["name"], "1.8.9");
    EXPECT_EQ(old["players"]["max"], 42);
    EXPECT_EQ(old["players"]["online"], 0);
    EXPECT_EQ(old["favicon"], "data:image/png;base64,iVBORw0KGgpmYWtl");
    // The format code inside the motd may split the text into separate components, so only one
    // part is searched for.
    EXPECT_NE(old.dump().find("Hello "), std::string::npos);
    EXPECT_FALSE(old.contains("enforcesSecureChat"));

    const auto fresh = ping("1.21.4");
    ASSERT_TRUE(fresh.contains("version") && fresh.contains("players"));
    EXPECT_EQ(fresh["version"]["protocol"], 769);
    EXPECT_EQ(fresh["version"]["name"], "1.21.4");
    EXPECT_EQ(fresh["players"]["max"], 42);
    EXPECT_EQ(fresh["enforcesSecureChat"], false);
    EXPECT_NE(fresh.dump().find("there"), std::string::npos);
}

TEST_F(LiveServer, PingEventListenersShapeTheAnswer) {
    start(ServerConfig{});
    running_->server()->event_bus->register_listener<plugin::ServerPingEvent>(
        "test", plugin::EventPriority::Normal, [](plugin::ServerPingEvent& e) {
            e.motd = types::ChatComponent::from_legacy_str("changed motd");
            e.max_players = 7;
            e.online_players = 3;
        });
    const auto answer = ping("1.8.8");
    ASSERT_TRUE(answer.contains("players"));
    EXPECT_EQ(answer["players"]["max"], 7);
    EXPECT_EQ(answer["players"]["online"], 3);
    EXPECT_NE(answer.dump().find("changed motd"), std::string::npos);
}

TEST_F(LiveServer, IdleSocketClosedAfterHandshakeTimeout) {
    ServerConfig cfg;
    cfg.network.handshake_timeout_secs = 1;
    start(cfg);
    auto s = connect();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(closed_within(s, 4000ms));
    // The server's timer may start a little before t0, hence 900 ms for a one-second limit. The
    // lower bound shows that the socket was not closed at once.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 900ms);
}

TEST_F(LiveServer, ConnectionsBeyondPerAddressLimitAreClosed) {
    ServerConfig cfg;
    cfg.network.max_unauthenticated_conns_per_ip = 2;
    // Longer than the 1500 ms allowed for c below, so a close within that time comes from the
    // limit and not from the time-out.
    cfg.network.handshake_timeout_secs = 3;
    start(cfg);
    auto a = connect();
    auto b = connect();
    // connect() can return before the server has accepted the socket. The pause lets a and b be
    // counted before c arrives.
    std::this_thread::sleep_for(200ms);
    auto c = connect();
    EXPECT_TRUE(closed_within(c, 1500ms));
    EXPECT_FALSE(closed_within(a, 100ms));
    a.close();  // frees one slot
    std::this_thread::sleep_for(300ms);
    auto d = connect();
    EXPECT_FALSE(closed_within(d, 300ms));
}

TEST_F(LiveServer, TpsReadsTwentyAndShutdownIsOrderly) {
    start(ServerConfig{});
    std::this_thread::sleep_for(1500ms);
    const auto inner = running_->server();
    // At 20 ticks a second, 1.5 s gives about 30 ticks, so 20 leaves room for a slow start.
    EXPECT_GE(inner->current_tick(), 20u);
    EXPECT_GT(inner->current_tps(), 18.0);
    EXPECT_LE(inner->current_tps(), 20.0);

    // Left open without a handshake, so the shutdown has to close a pending connection as well.
    auto idle = connect();
    const auto t0 = std::chrono::steady_clock::now();
    running_->shutdown();
    running_->shutdown();  // a second trigger changes nothing
    runtime_.block_on(running_->wait_stopped());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    EXPECT_TRUE(inner->stopped_tx.get());
    EXPECT_TRUE(closed_within(idle, 1000ms));
    // The port is free again.
    tcp::acceptor again(io_);
    again.open(tcp::v4());
    again.set_option(
        tcp::acceptor::reuse_address(true));  // the closed connection lingers in TIME_WAIT
    std::error_code ec;
    again.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
    EXPECT_FALSE(ec) << ec.message();
    // A later wait returns at once.
    runtime_.block_on(running_->wait_stopped());
    // With the pointer empty, TearDown() goes straight to stopping the runtime.
    running_.reset();
}

TEST_F(LiveServer, PortInUseFailsToStart) {
    // Binds and listens at once, and holds the port until the test ends.
    tcp::acceptor taken(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    ServerConfig cfg;
    cfg.network.bind_address = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
    cfg.world.level_type = "empty";
    cfg.world.maps_dir = (dir_.path() / "maps").string();
    auto built = ServerBuilder(cfg).with_saving(false).build();
    // The build succeeds even though the port is taken; the address is only claimed by
    // Server::start.
    ASSERT_TRUE(built);
    auto running = Server::start(std::move(*built), runtime_.executor());
    ASSERT_FALSE(running);
    EXPECT_NE(running.error().full().find("in use"), std::string::npos) << running.error().full();
}

}  // namespace
