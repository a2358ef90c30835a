// A running server on 127.0.0.1: server-list pings from the real client
// library, admission limits, the handshake time-out, the tick loop and the
// ordered shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "orvane/common/log.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using namespace std::chrono_literals;
using asio::ip::tcp;

class LiveServer : public ::testing::Test {
protected:
    void start(ServerConfig cfg) {
        live_.config() = std::move(cfg);
        ASSERT_TRUE(live_.start());
        port_ = live_.port();
    }
    // The settings these tests start from: an empty world, the rest as the kit has it.
    ServerConfig config() const {
        auto cfg = live_.default_config();
        cfg.world.level_type = "empty";
        return cfg;
    }
    nlohmann::json ping(const std::string& version) {
        return live_.peer({.script = "server-ping.js", .args = {version}}).value;
    }
    // Reads until the server closes the connection; fails when it has not within `limit`.
    static ::testing::AssertionResult closed_within(tcp::socket& s,
                                                    std::chrono::milliseconds limit) {
        s.non_blocking(true);
        char buf[256];
        bool closed = false;
        auto r = testkit::wait_until("the server closing the connection", limit, [&] {
            std::error_code ec;
            s.read_some(asio::buffer(buf), ec);
            closed = ec && ec != asio::error::would_block;  // eof or reset
            return closed;
        });
        return r;
    }
    // How many pre-login connections the server counts for 127.0.0.1.
    std::uint64_t unauthenticated() {
        return live_.server()
            .unauth_conns_per_ip.get(*common::IpAddress::parse("127.0.0.1"))
            .value_or(0);
    }
    tcp::socket connect() {
        tcp::socket s(io_);
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
        return s;
    }

    testkit::LiveServer live_;
    asio::io_context io_;
    std::uint16_t port_ = 0;
};

TEST_F(LiveServer, PingAtOldAndNewVersions) {
    auto cfg = config();
    cfg.network.motd = "§aHello §lthere";
    cfg.network.max_players = 42;
    const auto icon = live_.dir() / "icon.png";
    testkit::write_file(icon, "\x89PNG\r\n\x1a\nfake");
    cfg.network.favicon_path = icon.string();
    start(cfg);

    const auto old = ping("1.8.8");
    ASSERT_TRUE(old.contains("version") && old.contains("players"));
    EXPECT_EQ(old["version"]["protocol"], 47);
    EXPECT_EQ(old["version"]["name"], "1.8.9");
    EXPECT_EQ(old["players"]["max"], 42);
    EXPECT_EQ(old["players"]["online"], 0);
    EXPECT_EQ(old["favicon"], "data:image/png;base64,iVBORw0KGgpmYWtl");
    EXPECT_NE(old.dump().find("Hello "), std::string::npos);
    EXPECT_FALSE(old.contains("enforcesSecureChat"));

    // A newer client inside the playable bound is shown its own version.
    const auto fresh = ping("1.21.4");
    ASSERT_TRUE(fresh.contains("version") && fresh.contains("players"));
    EXPECT_EQ(fresh["version"]["protocol"], 769);
    EXPECT_EQ(fresh["version"]["name"], "1.21.4");
    EXPECT_EQ(fresh["players"]["max"], 42);
    EXPECT_EQ(fresh["enforcesSecureChat"], false);
    EXPECT_NE(fresh.dump().find("there"), std::string::npos);
}

TEST_F(LiveServer, PingEventListenersShapeTheAnswer) {
    start(config());
    live_.server().event_bus->register_listener<plugin::ServerPingEvent>(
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
    // The time-out reaches the debug log in the server's language.
    const struct {
        types::ServerLanguage language;
        std::string_view error;
    } cases[] = {{types::ServerLanguage::En, "Handshake timed out."},
                 {types::ServerLanguage::Zh, "握手超时"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        common::log::Capture capture("orvane_server=debug");
        testkit::LiveServer live;
        auto cfg = live.default_config();
        cfg.world.level_type = "empty";
        cfg.language = c.language;
        cfg.network.handshake_timeout_secs = 1;
        live.config() = cfg;
        ASSERT_TRUE(live.start());
        tcp::socket s(io_);
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), live.port()));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(closed_within(s, 4000ms));
        EXPECT_GE(std::chrono::steady_clock::now() - t0, 900ms);
        EXPECT_TRUE(testkit::wait_until("the time-out logged", 5s, [&] {
            for (const auto& r : capture.records()) {
                const auto* error = r.field("error");
                if (r.message == "connection closed" && error && *error == c.error) return true;
            }
            return false;
        }));
    }
}

TEST_F(LiveServer, ConnectionsBeyondPerAddressLimitAreClosed) {
    auto cfg = config();
    cfg.network.max_unauthenticated_conns_per_ip = 2;
    cfg.network.handshake_timeout_secs = 3;
    start(cfg);
    auto a = connect();
    auto b = connect();
    ASSERT_TRUE(testkit::wait_until("two pre-login connections counted", 5s,
                                    [&] { return unauthenticated() == 2; }));
    auto c = connect();
    EXPECT_TRUE(closed_within(c, 1500ms));
    // The two counted stay open (a refusal would come at once).
    EXPECT_FALSE(closed_within(a, 100ms));
    a.close();  // frees one slot
    ASSERT_TRUE(testkit::wait_until("one pre-login connection counted", 5s,
                                    [&] { return unauthenticated() == 1; }));
    auto d = connect();
    ASSERT_TRUE(testkit::wait_until("the new connection counted", 5s,
                                    [&] { return unauthenticated() == 2; }));
    EXPECT_FALSE(closed_within(d, 300ms));
}

TEST_F(LiveServer, TpsReadsTwentyAndShutdownIsOrderly) {
    start(config());
    const auto inner = live_.inner();
    // The meter spans twenty tick intervals.
    ASSERT_TRUE(testkit::wait_until("21 ticks", 5s, [&] { return inner->current_tick() >= 21; }));
    EXPECT_GE(inner->current_tick(), 20u);
    EXPECT_GT(inner->current_tps(), 18.0);
    EXPECT_LE(inner->current_tps(), 20.0);

    auto idle = connect();
    const auto t0 = std::chrono::steady_clock::now();
    auto& running = live_.running_server();
    running.shutdown();
    running.shutdown();  // a second trigger changes nothing
    live_.runtime().block_on(running.wait_stopped());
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
    live_.runtime().block_on(running.wait_stopped());
    live_.stop();
}

TEST_F(LiveServer, PortInUseFailsToStart) {
    tcp::acceptor taken(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    auto cfg = config();
    cfg.network.bind_address = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
    live_.config() = cfg;
    const auto started = live_.start();
    ASSERT_FALSE(started);
    EXPECT_NE(std::string(started.message()).find("in use"), std::string::npos)
        << started.message();
}

}  // namespace
