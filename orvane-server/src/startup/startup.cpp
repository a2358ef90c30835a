// The start-up and shutdown sequence of the server process.
#include "orvane/server/startup.hpp"

#include <atomic>
#include <csignal>
#include <system_error>

#include <fmt/format.h>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/signal_set.hpp>

#include "orvane/common/log.hpp"
#include "orvane/dizeraz/plugin/plugin.hpp"
#include "orvane/dzaddons/plugin.hpp"
#include "orvane/example_plugin/plugin.hpp"
#include "orvane/killtitle/plugin.hpp"
#include "orvane/lobby/plugin.hpp"
#include "orvane/owner_announcer/plugin.hpp"
#include "orvane/server/auth/session.hpp"
#include "orvane/server/builder.hpp"
#include "orvane/server/commands.hpp"
#include "orvane/server/main/options.hpp"
#include "orvane/server/network/connection.hpp"
#include "orvane/skins/plugin.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace {

// Brings the server up from its options and configuration, holds it until it ends, and takes it
// down again. async_main settles the lobby world in the configuration before the builder sees it,
// adds the session verifier and the built-in plug-ins, then builds and starts the server. The
// builder is moved through each of these steps and assigned back. Once running, the server is
// handed to the console starter, the one piece of shared state here, and the coroutine waits for a
// signal or for the server's own stop. Failures to build or start return as errors before any of
// that waiting.
constexpr common::log::Logger logger{"orvane_server"};
namespace fs = std::filesystem;

// Null means no console. async_main reads it once, after the server has started, so a starter
// stored later than that has no effect on the run.
std::atomic<ConsoleStarter> g_console{nullptr};

// The error_code overload keeps file system errors from throwing: a missing file or an unreadable
// parent directory simply counts as "not there", which leaves the plug-in that asked switched off.
bool regular_file_at(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool directory_at(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// ["a", "b"]: the debug form of a list of texts.
std::string debug_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The separator goes before each item but the first, so an empty list gives [] and no
        // comma trails.
        if (i) out += ", ";
        out += '"';
        for (char c : items[i]) {
            // Escapes quotes and backslashes so an item cannot end its own quoting: a"b becomes
            // "a\"b". Other characters, line breaks included, pass through as they are.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    out += ']';
    return out;
}

}  // namespace

// Edits the configuration in place, so it has to run before the builder is given that
// configuration. The result says whether the lobby is switched on, not whether a world was found
// for it.
bool apply_lobby_world(const StartupOptions& options, types::config::ServerConfig& config) {
    const bool lobby =
        !options.no_lobby && config.plugins.enabled && regular_file_at(options.lobby_config);
    // A lobby world named in the configuration wins. Otherwise maps_dir is searched first, then
    // "maps" under the working directory; if neither holds dz_lobby, the setting stays empty and
    // the function still returns true.
    if (lobby && !config.world.lobby_world) {
        if (directory_at(fs::path(config.world.maps_dir) / "dz_lobby") ||
            directory_at(fs::path("maps") / "dz_lobby"))
            config.world.lobby_world = "dz_lobby";
    }
    return lobby;
}

ServerBuilder with_builtin_plugins(ServerBuilder builder, const StartupOptions& options,
                                   const types::config::ServerConfig& config) {
    // Each under its switches and file checks, in this order: lobby, example,
    // DizEraz, add-ons, kill titles, owner announcer, skins. A plug-in library
    // with the same id replaces the built-in copy.
    if (!config.plugins.enabled) return builder;
    // The same conditions as in apply_lobby_world; change them together, or a lobby world could be
    // set without its plug-in.
    if (!options.no_lobby && regular_file_at(options.lobby_config)) {
        builder = std::move(builder).with_fallback_plugin(
            lobby::LobbyPlugin::with_config_path(options.lobby_config));
    }
    // Either the option or the configuration can ask for the plug-in, but no_example_plugin
    // overrules both.
    if ((options.with_example_plugin || config.plugins.example_plugin) &&
        !options.no_example_plugin) {
        builder = std::move(builder).with_fallback_plugin(
            std::make_unique<example_plugin::ExamplePlugin>());
    }
    // The add-ons need the DizEraz service, so they come only with DizEraz.
    if (!options.no_dizeraz && regular_file_at(options.dizeraz_config)) {
        builder = std::move(builder).with_fallback_plugin(dizeraz::DizerazPlugin::with_config_root(
            dizeraz_root_from_config(options.dizeraz_config)));
        if (!options.no_dzaddons && regular_file_at(options.dzaddons_config)) {
            builder = std::move(builder).with_fallback_plugin(
                dzaddons::DzAddonsPlugin::with_config_path(options.dzaddons_config));
        }
    }
    // No file check here, unlike the lobby: the plug-in is registered even when its data file does
    // not exist yet.
    if (!options.no_killtitle) {
        builder = std::move(builder).with_fallback_plugin(
            killtitle::KillTitlePlugin::with_data_path(options.killtitle_data));
    }
    if (!options.no_owner_announcer && regular_file_at(options.owner_announcer_config)) {
        builder = std::move(builder).with_fallback_plugin(
            owner_announcer::OwnerAnnouncerPlugin::with_config_path(
                options.owner_announcer_config));
    }
    if (!options.no_skins) {
        builder = std::move(builder).with_fallback_plugin(
            skins::SkinsPlugin::with_paths(options.skins_config, options.skins_data));
    }
    return builder;
}

asio::awaitable<void> wait_shutdown_signal() {
    asio::signal_set signals(co_await asio::this_coro::executor);
    std::error_code ec;
    signals.add(SIGINT, ec);
    // Skipped after a failed SIGINT, so that ec still holds the first error for the log.
    if (!ec) signals.add(SIGTERM, ec);
    // Returning at once on failure would look like a received signal to async_main and shut the
    // server down, hence the wait on a timer set to the end of time.
    if (ec) {
        logger.error("failed to listen for the shutdown signal", {{"error", ec.message()}});
        // The server keeps running; only `stop` or a plug-in ends it then.
        asio::steady_timer forever(co_await asio::this_coro::executor,
                                   asio::steady_timer::time_point::max());
        (void)co_await forever.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
        co_return;
    }
    (void)co_await signals.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

void set_console_starter(ConsoleStarter starter) {
    g_console.store(starter);
}

// Both parameters are taken by value, so they live in the coroutine frame and stay valid across
// every suspension.
asio::awaitable<common::Result<void>> async_main(StartupOptions options,
                                                 types::config::ServerConfig config) {
    using namespace asio::experimental::awaitable_operators;
    const bool en = config.language == types::ServerLanguage::En;
    const auto language = config.language;

    // Lobby flag and lobby world.
    const bool lobby = apply_lobby_world(options, config);

    ServerBuilder builder =
        ServerBuilder(config).with_config_path(options.config).with_data_dir(options.data_dir);

    // Session verifier: with forwarding on, the proxy authenticates.
    if (config.network.online_mode && config.bungeecord.enabled) {
        // With both on, the server warns and carries on without a verifier, since the next
        // condition requires forwarding to be off.
        logger.warn(texts::text("start.both_network_online_mode").in(language));
    }
    if (config.network.online_mode && !config.bungeecord.enabled) {
        auto verifier = std::make_shared<const auth::MojangSessionVerifier>(
            auth::MojangSessionVerifier::from_config(config));
        // Logged before the verifier is moved into the builder, after which the pointer is empty.
        logger.info(texts::text("start.mojang_online_mode_session").in(language),
                    {{"endpoint", verifier->has_joined_url()},
                     {"prevent_proxy_connections", verifier->prevent_proxy_connections()}});
        builder = std::move(builder).with_auth_provider(std::move(verifier));
    }

    if (options.world_dir) builder = std::move(builder).with_level_world_dir(*options.world_dir);

    (void)lobby;
    builder = with_builtin_plugins(std::move(builder), options, config);

    auto built = std::move(builder).build();
    if (!built) co_return std::unexpected(std::move(built.error()));
    auto started = Server::start(std::move(*built), co_await asio::this_coro::executor);
    if (!started) co_return std::unexpected(std::move(started.error()));
    std::shared_ptr<RunningServer> running = std::move(*started);
    const auto& inner = running->server();

    // The start-up line names the plug-ins and worlds.
    std::vector<std::string> plugins;
    for (const auto& meta : inner->plugin_metadata)
        plugins.push_back(fmt::format("{} v{}", localized_plugin_name(meta, en), meta.version));
    const std::vector<std::string> worlds = inner->worlds->world_names();
    logger.info(texts::text("start.orvane_server_started_type").in(language),
                {{"addr", network::peer_text(running->local_address())},
                 {"lang", language.as_str()},
                 {"worlds", debug_list(worlds)},
                 {"plugins", debug_list(plugins)}});

    // Loaded into a local so that the null test and the call use the same pointer.
    if (ConsoleStarter start_console = g_console.load()) start_console(running, en);

    // Ctrl-C, or the server stopping by itself.
    auto first = co_await (wait_shutdown_signal() || running->wait_stopped());
    // Index 0 is the signal wait. With index 1 the server has already stopped by itself and needs
    // no shutdown.
    if (first.index() == 0) {
        logger.info(texts::text("start.shutdown_signal_received_saving").in(language));
        running->shutdown();
        // shutdown() is followed by a wait for the stop, so the closing log line is not written
        // while the server is still stopping.
        co_await running->wait_stopped();
    }

    logger.info(texts::text("start.orvane_server_stopped_cleanly").in(language));
    co_return common::Result<void>{};
}

}  // namespace orvane::server
