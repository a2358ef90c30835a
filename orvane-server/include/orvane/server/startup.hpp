// The main task of the server process: decides the lobby world, configures
// the builder (settings file, data directory, session verifier, level world,
// built-in plug-ins), builds and starts the server, logs the start-up line,
// starts the console and waits for Ctrl-C or for the server to stop.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/server/builder.hpp"
#include "orvane/server/running.hpp"
#include "orvane/types/config/server_config.hpp"

namespace orvane::server {

// What the start-up reads of the command line (the rest is already in the settings).
struct StartupOptions {
    std::filesystem::path config = "server.toml";
    std::filesystem::path data_dir = "data";
    std::optional<std::filesystem::path> world_dir;
    std::filesystem::path lobby_config = "config/lobby.toml";
    std::filesystem::path dizeraz_config = "config/dizeraz/dizeraz.toml";
    std::filesystem::path dzaddons_config = "config/dzaddons.toml";
    std::filesystem::path killtitle_data = "data/kill_titles.json";
    std::filesystem::path owner_announcer_config = "config/owner_announcer.toml";
    std::filesystem::path skins_config = "config/skins.toml";
    std::filesystem::path skins_data = "data/skins_cache.json";
    bool with_example_plugin = false;
    bool no_example_plugin = false;
    bool no_dizeraz = false;
    bool no_dzaddons = false;
    bool no_lobby = false;
    bool no_killtitle = false;
    bool no_owner_announcer = false;
    bool no_skins = false;
};

// The start-up options of a parsed command line (any record with the option names).
template <class Cli>
StartupOptions startup_options_from(const Cli& cli) {
    StartupOptions o;
    o.config = cli.config;
    o.data_dir = cli.data_dir;
    if (cli.world_dir) o.world_dir = std::filesystem::path(*cli.world_dir);
    o.lobby_config = cli.lobby_config;
    o.dizeraz_config = cli.dizeraz_config;
    o.dzaddons_config = cli.dzaddons_config;
    o.killtitle_data = cli.killtitle_data;
    o.owner_announcer_config = cli.owner_announcer_config;
    o.skins_config = cli.skins_config;
    o.skins_data = cli.skins_data;
    o.with_example_plugin = cli.with_example_plugin;
    o.no_example_plugin = cli.no_example_plugin;
    o.no_dizeraz = cli.no_dizeraz;
    o.no_dzaddons = cli.no_dzaddons;
    o.no_lobby = cli.no_lobby;
    o.no_killtitle = cli.no_killtitle;
    o.no_owner_announcer = cli.no_owner_announcer;
    o.no_skins = cli.no_skins;
    return o;
}

// The lobby rule: with the lobby plug-in on and no lobby world set, "dz_lobby"
// when <maps_dir>/dz_lobby or maps/dz_lobby is a directory. Returns the lobby flag.
bool apply_lobby_world(const StartupOptions& options, types::config::ServerConfig& config);

// The first start (no settings file before it): writes the default files of
// the built-in plug-ins that are on and missing (DizEraz, add-ons, lobby,
// owner announcer) and, when they are missing, builds the hub world and the
// built-in arenas with the `orvane-maps` program beside this one. Nothing
// with plug-ins off; a step that fails is logged and skipped.
void lay_out_first_start(const StartupOptions& options, const types::config::ServerConfig& config);

// Adds the built-in plug-ins the options and settings ask for, each as a
// fallback that a plug-in library of the same id replaces.
ServerBuilder with_builtin_plugins(ServerBuilder builder, const StartupOptions& options,
                                   const types::config::ServerConfig& config);

// Completes when the first Ctrl-C (SIGINT) or SIGTERM arrives; a listener that
// cannot be installed is logged as an error and never completes, so the
// server keeps running.
asio::awaitable<void> wait_shutdown_signal();

// Starts the console thread ("orvane-console") for the running server.
using ConsoleStarter = void (*)(std::shared_ptr<RunningServer> server, bool english);
void set_console_starter(ConsoleStarter starter);

// The main task; success after a clean stop, else the first error of building
// or starting the server, unchanged.
asio::awaitable<common::Result<void>> async_main(StartupOptions options,
                                                 types::config::ServerConfig config);

template <class Cli>
asio::awaitable<common::Result<void>> async_main(const Cli& cli,
                                                 types::config::ServerConfig config) {
    return async_main(startup_options_from(cli), std::move(config));
}

}  // namespace orvane::server
