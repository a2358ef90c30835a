// Reading the DizEraz files with errors and warnings that point the operator
// at the file and key to fix.
#include "manager/game_files.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/types/config/paths.hpp"
#include "texts.hpp"

namespace orvane::dizeraz::game_files {
namespace {

namespace fs = std::filesystem;
constexpr common::log::Logger logger{"orvane_dizeraz"};

// Longer than this a time setting is surely a slip of the keyboard.
constexpr std::uint64_t kOneDaySecs = 24 * 60 * 60;

// Words the file's name by its kind; file_error passes the result on to the fault text, so the
// path in a refusal has the form shown_path gives it.
std::string file_label(types::ServerLanguage language, FileKind kind, const fs::path& file) {
    const std::string shown = shown_path(file);
    return (kind == FileKind::Settings ? texts::text("manager.game_files.settings_file")
                                       : texts::text("manager.game_files.arena_file"))
        .format(language, shown);
}

// Shared refusal for a configured path that climbs_out_of_folder rejects; the rejected value goes
// into the text beside the key.
common::Error climbing_path(types::ServerLanguage language, FileKind kind, const fs::path& file,
                            std::string_view key, std::string_view value) {
    return file_error(
        language, kind, file, key,
        texts::text("manager.game_files.the_relative_path_climbs").format(language, value));
}

}  // namespace

// The path is tidied as text and its symbolic links are not followed, so the file need not exist.
// With /srv as the working directory, /srv/a/../b.toml is shown as b.toml, while /etc/b.toml stays
// absolute.
std::string shown_path(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    // A failed look-up only makes the label less tidy: the path is returned as given here, or in
    // its absolute form below, and the filesystem error goes no further.
    if (ec) return path.string();
    const fs::path here = fs::current_path(ec).lexically_normal();
    if (ec) return absolute.string();
    const fs::path below = absolute.lexically_relative(here);
    // lexically_relative gives an empty path when there is no relative form, such as between two
    // Windows drives, and one starting with ".." when the file lies outside. Comparing the whole
    // first component keeps a folder named "..data" counted as inside.
    if (below.empty() || *below.begin() == "..") return absolute.string();
    return below.string();
}

// The other overload and climbing_path both end here, so the choice between the text with a key
// and the one without is made in one place.
common::Error file_error(types::ServerLanguage language, FileKind kind, const fs::path& file,
                         std::string_view key, std::string_view what) {
    const std::string label = file_label(language, kind, file);
    if (key.empty())
        return common::Error(
            texts::text("manager.game_files.file_fault").format(language, label, what));
    return common::Error(
        texts::text("manager.game_files.key_fault").format(language, label, key, what));
}

// The parser's key path may be empty, and the refusal then takes the form without a key.
common::Error file_error(types::ServerLanguage language, FileKind kind, const fs::path& file,
                         const common::TomlError& error) {
    return file_error(language, kind, file, error.key_path(), error.message());
}

// Refusals from here carry no key, since nothing has been parsed yet. An empty file is no error at
// this stage: its empty text goes on to the parser.
common::Result<std::string> read_text(types::ServerLanguage language, FileKind kind,
                                      const fs::path& file) {
    std::error_code ec;
    // Tested before opening, because on Linux a file stream can open a directory and fail only
    // when it is read. The error code keeps the test from throwing; a missing file answers false
    // here and is refused by the open below.
    if (fs::is_directory(file, ec))
        return std::unexpected(file_error(
            language, kind, file, {}, std::error_code(EISDIR, std::generic_category()).message()));
    // Binary mode turns off line-ending translation on Windows, so the UTF-8 check and the parser
    // see the bytes as stored.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected(file_error(
            language, kind, file, {},
            std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message()));
    // The extra parentheses round the first iterator are needed: without them the line would
    // declare a function instead of a string.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::unexpected(file_error(language, kind, file, {},
                                          std::error_code(EIO, std::generic_category()).message()));
    if (!common::is_valid_utf8(text))
        return std::unexpected(
            file_error(language, kind, file, {}, "stream did not contain valid UTF-8"));
    return text;
}

// Stops at the first fault, in the order reading, parsing, paths, so a file with several faults
// shows them one at a time. A returned config has passed all three steps.
common::Result<dizeraz_api::DizerazGlobalConfig> read_settings(types::ServerLanguage language,
                                                               const fs::path& file) {
    auto text = read_text(language, FileKind::Settings, file);
    if (!text) return std::unexpected(std::move(text.error()));
    auto parsed = dizeraz_api::DizerazGlobalConfig::from_toml(*text);
    if (!parsed)
        return std::unexpected(file_error(language, FileKind::Settings, file, parsed.error()));
    // The pairs refer to strings inside the parsed config and must not outlive it. If both paths
    // climb out, stats_file is the one reported.
    for (const auto& [key, value] :
         {std::pair<std::string_view, const std::string&>{"stats_file", parsed->stats_file},
          {"arenas_dir", parsed->arenas_dir}})
        if (types::config::climbs_out_of_folder(value))
            return std::unexpected(climbing_path(language, FileKind::Settings, file, key, value));
    return std::move(*parsed);
}

common::Result<dizeraz_api::ArenaConfig> read_arena(types::ServerLanguage language,
                                                    const fs::path& file) {
    auto text = read_text(language, FileKind::Arena, file);
    if (!text) return std::unexpected(std::move(text.error()));
    auto parsed = dizeraz_api::ArenaConfig::deserialize(*text);
    if (!parsed)
        return std::unexpected(file_error(language, FileKind::Arena, file, parsed.error()));
    // The id names the arena's entities and may name files made for it.
    if (types::config::climbs_out_of_folder(parsed->id))
        return std::unexpected(file_error(
            language, FileKind::Arena, file, "id",
            texts::text("manager.game_files.the_arena_id_holds").format(language, parsed->id)));
    // Reached only with an acceptable id, so when both values climb out the operator hears about
    // the id first.
    if (types::config::climbs_out_of_folder(parsed->world_dir))
        return std::unexpected(
            climbing_path(language, FileKind::Arena, file, "world_dir", parsed->world_dir));
    return std::move(*parsed);
}

void warn_settings(types::ServerLanguage language, const fs::path& file,
                   const dizeraz_api::DizerazGlobalConfig& config) {
    const std::string shown = shown_path(file);
    const std::pair<std::string_view, std::uint64_t> times[] = {
        {"countdown_seconds", config.countdown_seconds},
        {"fast_countdown_seconds", config.fast_countdown_seconds},
        {"respawn_seconds", config.respawn_seconds},
        {"reconnect_grace_seconds", config.reconnect_grace_seconds},
        {"kill_credit_seconds", config.kill_credit_seconds},
    };
    // The limit itself passes: 86400 seconds is silent and 86401 warns. Each setting above it gets
    // its own line, and the values stay as they are because the config is const here.
    for (const auto& [key, seconds] : times)
        if (seconds > kOneDaySecs)
            logger.warn(texts::text("manager.game_files.a_dizeraz_time_setting").in(language),
                        {{"file", shown}, {"key", key}, {"seconds", seconds}});
}

void warn_missing_arenas_dir(types::ServerLanguage language, const fs::path& settings,
                             const fs::path& dir) {
    logger.warn(
        texts::text("manager.game_files.the_arena_folder_does").in(language),
        {{"file", shown_path(settings)}, {"key", "arenas_dir"}, {"folder", shown_path(dir)}});
}

void warn_unknown_lobby_world(types::ServerLanguage language, const fs::path& settings,
                              std::string_view world) {
    logger.warn(texts::text("manager.game_files.the_dizeraz_lobby_world").in(language),
                {{"file", shown_path(settings)}, {"key", "lobby_world"}, {"world", world}});
}

// The order of the files matters: the last one with a given id stands for that id. Warnings cover
// disabled arenas too, while the returned count leaves them out.
std::size_t warn_arenas(types::ServerLanguage language, const std::vector<ArenaFile>& files) {
    // Borrows from the vector: keys view the ids and values point at its entries, so the vector
    // must not change while the map is in use.
    std::map<std::string_view, const ArenaFile*> last;
    for (const ArenaFile& f : files) {
        const dizeraz_api::ArenaConfig& c = f.config;
        const std::string shown = shown_path(f.path);
        // The comparison is with the latest file that had the id, not the first. If a, b and c
        // share one, b is reported against a, and c against b.
        if (const auto earlier = last.find(c.id); earlier != last.end())
            logger.warn(texts::text("manager.game_files.two_arena_files_use").in(language),
                        {{"file", shown},
                         {"key", "id"},
                         {"id", c.id},
                         {"earlier", shown_path(earlier->second->path)}});
        // Overwriting leaves one entry for each id. The key still views the first file's id, which
        // has the same text and lives as long as the vector.
        last[c.id] = &f;
        // The countdown waits for at least two players.
        const std::uint64_t need = std::max<std::uint64_t>(c.min_players, 2);
        // With a minimum and maximum of 1, the need is 2 and max_players is named, as the minimum
        // itself fits. With a minimum of 6 and a maximum of 4, min_players is named.
        if (need > c.max_players)
            logger.warn(texts::text("manager.game_files.the_arena_needs_more").in(language),
                        {{"file", shown},
                         {"key", c.min_players > c.max_players ? "min_players" : "max_players"},
                         {"min_players", c.min_players},
                         {"max_players", c.max_players}});
        if (c.team_size == 0)
            logger.warn(texts::text("manager.game_files.a_team_size_of").in(language),
                        {{"file", shown}, {"key", "team_size"}});
        if (c.teams.empty())
            logger.warn(texts::text("manager.game_files.the_arena_has_no").in(language),
                        {{"file", shown}, {"key", "teams"}});
    }
    // Judges only the last file of each id: if that one is disabled, the id does not count even
    // when an earlier file could play. The floor of two players must match the one used for the
    // warning above.
    return static_cast<std::size_t>(std::ranges::count_if(last, [](const auto& entry) {
        const dizeraz_api::ArenaConfig& c = entry.second->config;
        return c.enabled && !c.teams.empty() &&
               std::max<std::uint64_t>(c.min_players, 2) <= c.max_players;
    }));
}

}  // namespace orvane::dizeraz::game_files
