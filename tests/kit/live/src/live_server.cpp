/*
 * Runs a real server inside the test process and connects peer scripts to it. The with_ calls and
 * config() only store settings; start() turns them into a builder, builds, launches on the runtime
 * and reads back the port that run_peer() hands to the scripts. From then until stop(), running_
 * holds the server, and the calls that reach into it, such as wait_ticks(), need it to be set.
 * wait_for_spawn() joins the two sides: first the client's report, then the server's own record.
 */
#include "orvane/testkit/live_server.hpp"

#include <shared_mutex>

#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/wait.hpp"

namespace orvane::testkit {

// default_config() reads dir_, which works here only because dir_ is declared before config_ and
// so is built first.
LiveServer::LiveServer() : config_(default_config()) {}

// The server goes first: stop() waits for it on the runtime, which must still be running then.
LiveServer::~LiveServer() {
    stop();
    runtime_.shutdown();
}

server::ServerConfig LiveServer::default_config() const {
    server::ServerConfig cfg;
    cfg.language = types::ServerLanguage::En;
    cfg.network.bind_address = "127.0.0.1:0";
    cfg.network.online_mode = false;
    // Every test client comes from loopback, and crowd tests start dozens at once.
    cfg.network.max_unauthenticated_conns_per_ip = 0;
    // One busy peer process serving dozens of clients may answer a login step seconds late;
    // tests of the handshake and login waits set their own.
    cfg.network.handshake_timeout_secs = 30;
    cfg.world.level_type = "flat";
    cfg.world.view_distance = 4;
    cfg.world.maps_dir = (dir_.path() / "maps").string();
    cfg.plugins.directory = (dir_.path() / "plugins").string();
    cfg.plugins.enabled = false;
    return cfg;
}

// The plug-in is owned here until the next start(), which hands it to the builder.
LiveServer& LiveServer::with_plugin(std::unique_ptr<plugin::Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

LiveServer& LiveServer::with_saving(bool enabled) {
    saving_ = enabled;
    return *this;
}

LiveServer& LiveServer::with_anticheat(std::shared_ptr<anticheat::AnticheatEngine> engine) {
    anticheat_ = std::move(engine);
    return *this;
}

LiveServer& LiveServer::with_builder(
    std::function<server::ServerBuilder(server::ServerBuilder)> step) {
    builder_steps_.push_back(std::move(step));
    return *this;
}

::testing::AssertionResult LiveServer::start() {
    // A second start would replace running_ while the first server still runs, so it is refused
    // before anything is built.
    if (running_) return ::testing::AssertionFailure() << "the live server is already running";
    auto builder = server::ServerBuilder(config_)
                       .with_config_path(dir_.path() / "server.toml")
                       .with_data_dir(dir_.path() / "data");
    if (saving_)
        builder = std::move(builder).with_level_world_dir(dir_.path() / "maps" /
                                                          config_.world.level_name);
    builder = std::move(builder).with_saving(saving_);
    if (anticheat_) builder = std::move(builder).with_anticheat(anticheat_);
    // Plug-ins are moved out, so they serve one start: after a stop(), or a failed build, they
    // must be added again. The anticheat engine and the builder steps stay for later starts.
    for (auto& p : plugins_) builder = std::move(builder).with_plugin(std::move(p));
    plugins_.clear();
    // The steps run last, in the order they were added, so they can override what was set above.
    for (const auto& step : builder_steps_) builder = step(std::move(builder));
    auto built = std::move(builder).build();
    if (!built) return ::testing::AssertionFailure() << "build: " << built.error().full();
    auto started = server::Server::start(std::move(*built), runtime_.executor());
    if (!started) return ::testing::AssertionFailure() << "start: " << started.error().full();
    // Set only after both failure returns, so a failed start leaves running() false and can be
    // tried again.
    running_ = *started;
    // With port 0 the system picks a free port; only the listener knows which one it became.
    port_ = running_->local_address().port();
    return ::testing::AssertionSuccess();
}

void LiveServer::stop() {
    if (!running_) return;
    running_->shutdown();
    // Shutdown is only asked for above; the server is released after it has really stopped. A call
    // with no server returns early, so the destructor may follow an explicit stop().
    runtime_.block_on(running_->wait_stopped());
    running_.reset();
}

PeerRun LiveServer::run_peer(Peer peer) {
    return PeerRun(std::move(peer), {host(), std::to_string(port_)});
}

PeerResult LiveServer::peer(Peer peer, std::source_location at) {
    return run_peer(std::move(peer)).finish(at);
}

server::PlayerRef LiveServer::wait_for_spawn(PeerRun& from, std::string_view client,
                                             std::chrono::milliseconds limit,
                                             std::source_location at) {
    // Taken before the first wait, so both waits share one limit.
    const auto until = std::chrono::steady_clock::now() + limit;
    if (auto seen = from.wait_spawned(client, limit); !seen) {
        ADD_FAILURE_AT(at.file_name(), static_cast<int>(at.line())) << seen.message();
        return nullptr;
    }
    // The client has its position, so the server has sent the chunks; the
    // record may still be settling on the server's side.
    server::PlayerRef player;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // At least one second is left for the server's side. With a limit of 30 s and a spawn reported
    // after 29.8 s, 200 ms remain and are raised to 1000 ms, so the whole call may run slightly
    // past `limit`.
    auto held = wait_until(std::string(client) + " online with his spawn chunks",
                           std::max(left, std::chrono::milliseconds(1000)), [&] {
                               player = server::player_by_name(server(), client);
                               return player && has_spawn_chunks(*player);
                           });
    // A player who is online but has no chunks may be in `player` here; the caller still gets
    // null.
    if (!held) {
        ADD_FAILURE_AT(at.file_name(), static_cast<int>(at.line())) << held.message();
        return nullptr;
    }
    return player;
}

void LiveServer::barrier(const server::PlayerRef& player, std::string_view token) {
    protocol::packets::play::clientbound::PluginMessage message;
    message.channel = "Orvane|Test";
    message.data.assign(token.begin(), token.end());
    player->send(std::move(message));
}

::testing::AssertionResult LiveServer::wait_ticks(std::uint64_t ticks,
                                                  std::chrono::milliseconds limit) {
    // Counted from the tick seen now: at tick 100, waiting for 2 ends once the counter reads 102
    // or more.
    const std::uint64_t from = server().current_tick();
    return wait_until(std::to_string(ticks) + " ticks after tick " + std::to_string(from), limit,
                      [&] { return server().current_tick() >= from + ticks; });
}

bool has_spawn_chunks(const server::ConnectedPlayer& player) {
    // The lock is held until the function returns, so the chunk set cannot change while it is
    // read.
    auto lock = player.state.read();
    return !lock->loaded_chunks.empty();
}

}  // namespace orvane::testkit
