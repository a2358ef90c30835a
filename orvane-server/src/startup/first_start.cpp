// The first start in an empty folder: the built-in plug-ins' files and the
// DizEraz worlds, so a fresh server is playable without further steps.
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/common/platform.hpp"
#include "orvane/lobby/config.hpp"
#include "orvane/server/main/options.hpp"
#include "orvane/server/startup.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace {

constexpr common::log::Logger logger{"orvane_server"};
namespace fs = std::filesystem;

// The arenas_dir given here is the same relative path that lay_out_first_start builds its arenas
// folder from; change both together.
constexpr std::string_view dizeraz_text = R"(# DizEraz settings; a missing key takes its default.
lobby_world = "dz_lobby"
stats_file = "data/dizeraz_stats.json"
arenas_dir = "config/dizeraz/arenas"
countdown_seconds = 20
fast_countdown_seconds = 5
respawn_seconds = 5
reconnect_grace_seconds = 120
)";

constexpr std::string_view dzaddons_text =
    R"(# DizEraz add-ons: arenas played in rush mode, fast bridging, quick deposit.
quick_deposit_enabled = true
rush = ["rush_sunspire", "rush_clockwork", "rush_amber", "rush_oasis_4v4"]
fast_bridge_max_blocks = 5
fast_bridge_period_ticks = 2
)";

// The empty table has to stay last, because in TOML a key written after its header would belong to
// it. Nobody is announced until a line is added there.
constexpr std::string_view announcer_text =
    R"(# Lines announced server-wide when a listed player joins, for example
#   [announcements]
#   orvane_owner = ["§6The owner is here!"]
# or by UUID under [announcements_by_uuid].
allow_offline_username_match = false

[announcements]
)";

// Does not follow links, so a dangling link counts as present. So does a path whose status cannot
// be read, since only a clear "not found" lets a default file be written.
bool exists_at(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Follows links, so a link to a folder counts as one; any error counts as no folder.
bool directory_at(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Creates `path` with `text` unless something is there already; a failure is
// logged and leaves the plug-in off, as a missing file would.
void write_new_file(const fs::path& path, std::string_view text, bool en) {
    const auto language = texts::language_of(en);
    if (exists_at(path)) return;
    std::error_code ec;
    // The error is not looked at here: if the folder could not be made, the open below fails and
    // is reported.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    // The "x" makes the open fail if the file has appeared since the check above, so it is never
    // overwritten.
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered bytes may only reach the disk on closing, so a full disk can first show up here.
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) {
        logger.warn(texts::text("start.could_not_write_default").in(language),
                    {{"path", path.string()}});
        return;
    }
    logger.info(texts::text("start.wrote_default_plug_file").in(language),
                {{"path", path.string()}});
}

// `orvane-maps` beside this program, run in the server's folder.
bool run_map_tool(const std::vector<std::string>& args, bool en) {
    const auto language = texts::language_of(en);
    const auto self = common::platform::executable_path();
    // Stays empty when the program's own path is unknown, which then counts as a missing tool.
    const fs::path tool = self ? self->parent_path() / "orvane-maps" : fs::path();
    std::error_code ec;
    if (tool.empty() || !fs::is_regular_file(tool, ec)) {
        logger.warn(texts::text("start.map_tool_orvane_maps").in(language),
                    {{"looked_for", tool.string()}});
        return false;
    }
    std::vector<std::string> argv{tool.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto ran = common::platform::run_program(argv);
    // No value means the tool could not be run, and the error's message is logged; a value other
    // than 0 is its exit status, such as "exit status 2".
    if (!ran || *ran != 0) {
        logger.warn(
            texts::text("start.map_tool_failed").in(language),
            {{"command", fmt::format("{}", fmt::join(argv, " "))},
             {"result", ran ? fmt::format("exit status {}", *ran) : ran.error().message()}});
        return false;
    }
    return true;
}

}  // namespace

// Each step skips what is already there, so a start in a complete folder changes nothing. With
// plug-ins disabled nothing is laid out at all.
void lay_out_first_start(const StartupOptions& options, const types::config::ServerConfig& config) {
    if (!config.plugins.enabled) return;
    const bool en = config.language == types::ServerLanguage::En;
    const auto language = config.language;
    const bool dizeraz = !options.no_dizeraz;
    const bool lobby = !options.no_lobby;
    if (dizeraz) write_new_file(options.dizeraz_config, dizeraz_text, en);
    if (dizeraz && !options.no_dzaddons) write_new_file(options.dzaddons_config, dzaddons_text, en);
    // Checked here as well as in write_new_file, to avoid building the default text for nothing.
    // If that text cannot be made, no file is written.
    if (lobby && !exists_at(options.lobby_config)) {
        auto text = lobby::LobbyConfig::default_for_language(config.language).to_toml_string();
        if (text) write_new_file(options.lobby_config, *text, en);
    }
    if (!options.no_owner_announcer)
        write_new_file(options.owner_announcer_config, announcer_text, en);

    const fs::path maps_dir = config.world.maps_dir;
    // A hub in either the configured maps folder or plain "maps" is enough to skip the build; a
    // new one goes to the configured folder.
    if (lobby && !directory_at(maps_dir / "dz_lobby") &&
        !directory_at(fs::path("maps") / "dz_lobby")) {
        logger.info(texts::text("start.building_dizeraz_hub_world").in(language),
                    {{"path", (maps_dir / "dz_lobby").string()}});
        // The result is not used: a failure has already been logged and the start goes on. While
        // the folder is missing, the next start tries again.
        run_map_tool({"lobby", "--maps-dir", maps_dir.string()}, en);
    }
    const fs::path arenas =
        dizeraz_root_from_config(options.dizeraz_config) / "config/dizeraz/arenas";
    // Either folder being present skips the build, even if it is empty, because only the folder
    // itself is tested.
    if (dizeraz && !directory_at(fs::path("maps/arenas")) && !directory_at(arenas)) {
        logger.info(texts::text("start.building_eighteen_built_dizeraz").in(language),
                    {{"arenas", arenas.string()}});
        run_map_tool({"build", "--all", "--config-out", arenas.string()}, en);
    }
}

}  // namespace orvane::server
