// The connection task: one per admitted TCP connection. It reads the
// handshake, then answers one server-list exchange or enters the login, and
// on every way out gives back its admission permits and lowers the server's
// active-connection count.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <asio/ip/tcp.hpp>

#include "orvane/common/error.hpp"
#include "orvane/protocol/packets/handshake.hpp"
#include "orvane/protocol/stream.hpp"
#include "orvane/server/admission.hpp"
#include "orvane/server/async/semaphore.hpp"
#include "orvane/server/server.hpp"

namespace orvane::server::network {

inline constexpr std::size_t kPreLoginFrameLimit = 65536;

// step = max(read_timeout_secs, 5) s; handshake = min(max(handshake_timeout_secs, 1), step) s.
struct ConnectionTimeouts {
    std::chrono::seconds step;
    std::chrono::seconds handshake;
};
ConnectionTimeouts connection_timeouts(const types::config::NetworkConfig& network);

// "1.2.3.4:25565" or "[::1]:25565"
std::string peer_text(const asio::ip::tcp::endpoint& peer);
common::IpAddress peer_ip(const asio::ip::tcp::endpoint& peer);

// Raises the active-connection count for its life; the last one out wakes
// the shutdown supervisor.
class ActiveConnGuard {
public:
    explicit ActiveConnGuard(std::shared_ptr<ServerInner> server);
    ~ActiveConnGuard();
    ActiveConnGuard(const ActiveConnGuard&) = delete;
    ActiveConnGuard& operator=(const ActiveConnGuard&) = delete;

private:
    std::shared_ptr<ServerInner> server_;
};

asio::awaitable<void> handle_connection(asio::ip::tcp::socket socket, asio::ip::tcp::endpoint peer,
                                        std::shared_ptr<ServerInner> server,
                                        std::optional<UnauthConnGuard> guard,
                                        async::OwnedPermit permit);

// One server-list exchange (request, response, ping, pong).
asio::awaitable<common::Result<void>> handle_status(protocol::MinecraftStream& stream,
                                                    ServerInner& server,
                                                    async::WatchReceiver<bool>& shutdown,
                                                    const asio::ip::tcp::endpoint& peer,
                                                    std::int32_t client_protocol,
                                                    std::chrono::seconds handshake_timeout);

// What the connection task hands to the login.
struct LoginStart {
    protocol::MinecraftStream& stream;
    std::chrono::seconds step;
    std::chrono::seconds handshake_timeout;
    asio::ip::tcp::endpoint peer;
    std::optional<UnauthConnGuard> guard;
    protocol::packets::handshaking::Handshake handshake;
    std::shared_ptr<ServerInner> server;
    async::WatchReceiver<bool>& shutdown;
    std::int32_t protocol;
};

// The login, configuration, join and play of one connection.
asio::awaitable<common::Result<void>> handle_login_and_play(LoginStart start);

}  // namespace orvane::server::network
