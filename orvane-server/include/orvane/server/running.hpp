// RunningServer, what the program's main task holds while the server runs,
// and the shutdown supervisor that takes the server down in order once the
// shutdown flag is set (or the tick loop ends by itself).
#pragma once

#include <memory>
#include <optional>

#include <asio/ip/tcp.hpp>

#include "orvane/common/guarded.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/runtime.hpp"
#include "orvane/server/server.hpp"

namespace orvane::server {

class RunningServer {
public:
    RunningServer(asio::ip::tcp::endpoint local, std::shared_ptr<ServerInner> server)
        : local_(local), server_(std::move(server)) {}

    const asio::ip::tcp::endpoint& local_address() const { return local_; }
    const std::shared_ptr<ServerInner>& server() const { return server_; }

    void shutdown() { server_->request_shutdown_signal(); }
    bool is_shutting_down() const { return server_->is_shutting_down(); }
    // Completes once the supervisor has finished (at once when it already has).
    asio::awaitable<void> wait_stopped();
    std::shared_ptr<world::World> world() const { return server_->default_world(); }

    void set_supervisor(TaskHandle handle);

private:
    asio::ip::tcp::endpoint local_;
    std::shared_ptr<ServerInner> server_;
    // Taken by the first wait.
    common::Guarded<std::optional<TaskHandle>> supervisor_{ranks::supervisor};
};

// How long the supervisor waits for connections to close after the kicks.
inline constexpr std::chrono::seconds kConnectionDrainLimit{2};

asio::awaitable<void> run_shutdown_supervisor(std::shared_ptr<ServerInner> server,
                                              TaskHandle accept, TaskHandle tick);

}  // namespace orvane::server
