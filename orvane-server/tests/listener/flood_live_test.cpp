// A flood of idle pre-login sockets from several addresses, each within the
// per-address limit, keeps the unauthenticated pool full; a player from
// another address still joins, because the connection that has waited
// longest since its last step gives up its slot.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <asio/connect.hpp>
#include <asio/write.hpp>

#include "orvane/server/server.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"

namespace orvane::server {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;

// Sockets from 127.0.0.2 up, `per_host` each, that send a handshake (login
// or status, protocol 47) and then nothing; one the server closes is opened
// again at once. Runs until stopped, for at most `limit` or `max_opened` sockets.
class IdleFlood {
public:
    IdleFlood(std::uint16_t port, int hosts, int per_host) : port_(port) {
        for (int h = 0; h < hosts; ++h)
            for (int i = 0; i < per_host; ++i)
                slots_.push_back({h + 2, i % 2 == 0, tcp::socket(io_)});
    }
    ~IdleFlood() { stop(); }

    void start(std::chrono::seconds limit, std::uint64_t max_opened) {
        for (auto& s : slots_) open(s);
        thread_ = std::thread([this, limit, max_opened] {
            const auto until = std::chrono::steady_clock::now() + limit;
            while (!stop_ && std::chrono::steady_clock::now() < until && opened_ < max_opened) {
                std::vector<pollfd> fds;
                for (auto& s : slots_) fds.push_back({s.socket.native_handle(), POLLIN, 0});
                if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
                for (std::size_t i = 0; i < slots_.size(); ++i) {
                    if (fds[i].revents == 0) continue;
                    char buf[256];
                    std::error_code ec;
                    slots_[i].socket.read_some(asio::buffer(buf), ec);
                    if (!ec || ec == asio::error::would_block) continue;
                    ++closed_;
                    open(slots_[i]);
                }
            }
            ended_ = true;
        });
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::uint64_t closed() const { return closed_; }
    bool running() const { return thread_.joinable() && !ended_; }

private:
    struct Slot {
        int host;
        bool login;
        tcp::socket socket;
    };
    void open(Slot& s) {
        std::error_code ec;
        s.socket.close(ec);
        s.socket.open(tcp::v4(), ec);
        s.socket.bind(tcp::endpoint(asio::ip::make_address("127.0.0." + std::to_string(s.host)), 0),
                      ec);
        s.socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
        if (ec) return;
        // Handshake: protocol 47, "127.0.0.1", port 25565, next state login (2) or status (1).
        const std::uint8_t hello[] = {
            0x0F, 0x00, 0x2F, 0x09, '1', '2',  '7',  '.',
            '0',  '.',  '0',  '.',  '1', 0x63, 0xDD, static_cast<std::uint8_t>(s.login ? 2 : 1)};
        asio::write(s.socket, asio::buffer(hello), ec);
        s.socket.non_blocking(true, ec);
        ++opened_;
    }

    std::uint16_t port_;
    asio::io_context io_;
    std::vector<Slot> slots_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, ended_{false};
    std::atomic<std::uint64_t> opened_{0}, closed_{0};
};

TEST(Flood, AFreshPlayerJoinsWhileIdleSocketsFillThePool) {
    testkit::LiveServer live;
    live.config().network.max_players = 32;  // a pool of 64 unauthenticated slots
    live.config().network.max_unauthenticated_conns_per_ip = 8;
    live.config().network.handshake_timeout_secs = 30;  // the flood's sockets outlive the test
    live.config().network.read_timeout_secs = 30;
    ASSERT_TRUE(live.start());
    const auto inner = live.inner();

    IdleFlood flood(live.port(), 8, 8);
    flood.start(20s, 20000);
    ASSERT_TRUE(testkit::wait_until("the flood to fill the pool", 10s, [&] {
        return inner->unauth_conn_limit->available_permits() == 0;
    }));

    const auto joined = live.peer(
        {.script = "flood-join.js", .args = {"Newcomer"}, .clients = {"Newcomer"}, .limit = 30s});
    EXPECT_TRUE(joined.ok) << joined.describe();
    EXPECT_TRUE(flood.running()) << "the flood ended before the join";
    flood.stop();
    // The newcomer's slot came from a flood socket, which the server closed.
    EXPECT_GT(flood.closed(), 0U);
}

}  // namespace
}  // namespace orvane::server
