// Admission under a flood of idle pre-login sockets: the limits hold, and a
// newcomer is still answered because the oldest socket that never sent its
// handshake gives up its slot.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "orvane/common/log.hpp"
#include "orvane/server/builder.hpp"
#include "orvane/server/running.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::server {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;

class Admission : public ::testing::Test {
protected:
    void start(ServerConfig cfg) {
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
        if (running_) {
            running_->shutdown();
            runtime_.block_on(running_->wait_stopped());
        }
        runtime_.shutdown();
    }
    // A socket from 127.0.0.<host> (all of 127/8 is this machine).
    tcp::socket connect_from(int host) {
        tcp::socket s(io_);
        s.open(tcp::v4());
        s.bind(tcp::endpoint(asio::ip::make_address("127.0.0." + std::to_string(host)), 0));
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
        return s;
    }
    // Waits until `done` holds; false after `limit`.
    template <class Pred>
    static bool eventually(Pred done, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    // Reads until the peer closes; true when it did within `limit`.
    static bool closed_within(tcp::socket& s, std::chrono::milliseconds limit) {
        s.non_blocking(true);
        char buf[256];
        return eventually(
            [&] {
                std::error_code ec;
                s.read_some(asio::buffer(buf), ec);
                return ec && ec != asio::error::would_block;
            },
            limit);
    }
    // A server-list ping over `s`; the status JSON, or empty when none came
    // within `limit`.
    static std::string ping(tcp::socket& s, std::chrono::milliseconds limit) {
        const std::vector<std::uint8_t> hello = {
            0x0F, 0x00, 0x2F, 0x09, '1',  '2',  '7',  '.', '0', '.',
            '0',  '.',  '1',  0x63, 0xDD, 0x01, 0x01, 0x00};  // handshake (protocol 47, next state
                                                              // status), then the request
        asio::write(s, asio::buffer(hello));
        s.non_blocking(true);
        std::string got;
        char buf[4096];
        eventually(
            [&] {
                std::error_code ec;
                const std::size_t n = s.read_some(asio::buffer(buf), ec);
                if (!ec) got.append(buf, n);
                return (ec && ec != asio::error::would_block) ||
                       (got.find("\"version\"") != std::string::npos && got.back() == '}');
            },
            limit);
        const std::size_t open = got.find('{');
        return open == std::string::npos ? std::string() : got.substr(open);
    }

    testkit::TempDir dir_;
    Runtime runtime_{2, 2};
    asio::io_context io_;
    std::shared_ptr<RunningServer> running_;
    std::uint16_t port_ = 0;
};

TEST_F(Admission, ANewcomerIsAnsweredWhileIdleSocketsFillThePool) {
    ServerConfig cfg;
    cfg.network.max_players = 32;  // a pool of 64 unauthenticated slots
    cfg.network.max_unauthenticated_conns_per_ip = 8;
    cfg.network.handshake_timeout_secs = 60;  // the flood outlives the test
    start(cfg);
    const auto inner = running_->server();

    // Eight addresses, eight idle sockets each: every slot taken, every limit kept.
    std::vector<tcp::socket> idle;
    for (int host = 2; host < 10; ++host)
        for (int i = 0; i < 8; ++i) idle.push_back(connect_from(host));
    ASSERT_TRUE(eventually([&] { return inner->pending_handshakes.size() == 64; }, 5000ms))
        << inner->pending_handshakes.size() << " of 64 slots taken";
    EXPECT_EQ(inner->unauth_conn_limit->available_permits(), 0U);

    // The per-address limit still holds: a ninth socket from a flooding address is closed.
    auto ninth = connect_from(2);
    EXPECT_TRUE(closed_within(ninth, 2000ms));

    // A newcomer gets its answer; the oldest idle socket made room. The newcomers
    // stay connected, so the pool stays full for the next one.
    std::vector<tcp::socket> newcomers;
    for (int round = 0; round < 3; ++round) {
        auto& newcomer = newcomers.emplace_back(connect_from(100 + round));
        const std::string answer = ping(newcomer, 5000ms);
        EXPECT_NE(answer.find("\"protocol\":47"), std::string::npos) << "round " << round;
        EXPECT_TRUE(closed_within(idle[static_cast<std::size_t>(round)], 2000ms))
            << "round " << round;
    }
    // The rest of the flood is still waiting: only the oldest went. The
    // newcomers, in their status exchange still, wait in line behind it.
    EXPECT_FALSE(closed_within(idle.back(), 200ms));
    EXPECT_EQ(inner->pending_handshakes.size(), 64U);
}

// A connection the server closes before its handshake leaves a line at info
// saying why, not only a debug one nobody sees.
TEST_F(Admission, AConnectionClosedBeforeItsHandshakeIsLoggedAtInfo) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> sent;
        std::string_view line;
    };
    const std::vector<Case> cases = {
        {"silent", {}, "closing a connection that sent no handshake in time"},
        {"unknown packet", {0x01, 0x05}, "closing a connection with an invalid handshake"},
    };
    common::log::Capture capture("info");
    ServerConfig cfg;
    cfg.network.handshake_timeout_secs = 1;
    start(cfg);
    for (const auto& c : cases) {
        auto s = connect_from(1);
        if (!c.sent.empty()) asio::write(s, asio::buffer(c.sent));
        EXPECT_TRUE(closed_within(s, 5000ms)) << c.name;
        const bool logged = eventually(
            [&] {
                for (const auto& r : capture.records())
                    if (r.level == common::log::Level::info && r.message == c.line) return true;
                return false;
            },
            2000ms);
        EXPECT_TRUE(logged) << c.name;
    }
}

}  // namespace
}  // namespace orvane::server
