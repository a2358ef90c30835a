// Server: a built server ready to start, and its start — binding the
// listening socket, logging the listening line and spawning the accept loop,
// the tick loop and the shutdown supervisor.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "orvane/common/error.hpp"
#include "orvane/server/runtime.hpp"
#include "orvane/server/server.hpp"

namespace orvane::server {

class RunningServer;

// The permits of the accept loop's global connection semaphore:
// min(64 when max players <= 16, else 4 x max players; 4096).
std::size_t global_connection_permits(std::uint32_t max_players);

// The endpoints a bind text ("0.0.0.0:25565", "[::]:25565", "localhost:25565") names, in order.
common::Result<std::vector<asio::ip::tcp::endpoint>> resolve_bind_address(std::string_view text);

class Server {
public:
    explicit Server(std::shared_ptr<ServerInner> inner) : inner_(std::move(inner)) {}
    const std::shared_ptr<ServerInner>& inner() const { return inner_; }

    // Binds, logs the listening line and spawns the three server tasks on `executor`.
    static common::Result<std::shared_ptr<RunningServer>> start(Server server, Executor executor);

private:
    std::shared_ptr<ServerInner> inner_;
};

// Runs until the shutdown flag is set; then closes the listener.
asio::awaitable<void> run_accept_loop(asio::ip::tcp::acceptor acceptor,
                                      std::shared_ptr<ServerInner> server);

}  // namespace orvane::server
