// The program entry's half that tests can reach: the command line (`Cli`),
// the settings load with the command-line overrides and validation, the
// DizEraz root rule, the "Error: " report, and `program_main`, which runs
// the whole sequence and owns the exit status (0, 1, or 2 for the command line).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "orvane/common/error.hpp"
#include "orvane/types/config/server_config.hpp"

namespace orvane::server {

inline constexpr std::string_view kProgramName = "orvane-server";
inline constexpr std::string_view kProgramVersion = "0.1.0";
inline constexpr std::string_view kProgramAbout =
    "Orvane Multi-Version Minecraft (1.8.9 - 26.4.1+) Server";

// The parsed command line, one field per option in help order.
struct Cli {
    std::filesystem::path config = "server.toml";
    std::optional<std::string> lang;
    std::optional<std::string> bind;
    bool bungeecord = false;
    std::optional<std::string> world_gen;
    std::optional<std::filesystem::path> world_dir;
    std::optional<std::string> plugins_dir;
    std::filesystem::path data_dir = "data";
    std::string log_level = "info";
    bool with_example_plugin = false;
    bool no_example_plugin = false;
    bool no_dizeraz = false;
    bool no_dzaddons = false;
    bool no_lobby = false;
    std::filesystem::path dizeraz_config = "config/dizeraz/dizeraz.toml";
    std::filesystem::path dzaddons_config = "config/dzaddons.toml";
    std::filesystem::path lobby_config = "config/lobby.toml";
    bool no_killtitle = false;
    bool no_owner_announcer = false;
    std::filesystem::path killtitle_data = "data/kill_titles.json";
    std::filesystem::path owner_announcer_config = "config/owner_announcer.toml";
    bool no_skins = false;
    std::filesystem::path skins_config = "config/skins.toml";
    std::filesystem::path skins_data = "data/skins_cache.json";

    friend bool operator==(const Cli&, const Cli&) = default;
};

// The command line ended the process before start-up: help or version
// (status 0, text for standard output) or a parse error (status 2, text for
// standard error).
struct CommandLineExit {
    int status = 0;
    std::string out;
    std::string err;
};

// `args[0]` is the program path.
std::expected<Cli, CommandLineExit> parse_command_line(std::span<const std::string> args);
// The help text.
std::string command_line_help();

// Loads (or creates) the settings file, applies the overrides in order
// (--lang, the English defaults, --bind, --bungeecord, --world-gen,
// --plugins-dir; the applied fields of `cli` are emptied and `lobby_config`
// may change) and validates. The warnings of a passing validation go to
// `warnings` when given.
common::Result<types::config::ServerConfig> prepare_settings(
    Cli& cli, std::vector<types::config::ConfigWarning>* warnings = nullptr);
// The overrides alone, on settings already loaded.
common::Result<void> apply_overrides(Cli& cli, types::config::ServerConfig& config);
// Whether `path` is "config/lobby.toml" component by component (either
// separator, doubled separators allowed, no "." component, exact case).
bool is_default_lobby_path(const std::filesystem::path& path);

// The DizEraz data root for the DizEraz settings path.
std::filesystem::path dizeraz_root_from_config(const std::filesystem::path& path);

// "Error: {text}", then a "Caused by:" section for the inner texts.
std::string error_report(const common::Error& error);

// The start-up sequence, run on the runtime until the server has stopped.
// `cli` stays alive until the sequence has completed.
using AsyncMain = std::function<asio::awaitable<common::Result<void>>(
    const Cli& cli, types::config::ServerConfig config)>;

// The whole program: command line, logging, settings, runtime, start-up
// sequence, runtime shut-down. Without `async_main` the program stops after
// validation.
int program_main(int argc, char** argv, const AsyncMain& async_main);

}  // namespace orvane::server
