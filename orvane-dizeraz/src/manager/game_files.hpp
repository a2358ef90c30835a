// Reading the DizEraz settings file and the arena files: every refusal and
// every warning names the file (below the server folder) and the key.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/toml_record.hpp"
#include "orvane/dizeraz_api/models/arena_config.hpp"
#include "orvane/dizeraz_api/models/config.hpp"
#include "orvane/types/i18n.hpp"

namespace orvane::dizeraz::game_files {

// Where "dizeraz.toml" lies below the configuration root.
inline constexpr std::string_view settings_file = "config/dizeraz/dizeraz.toml";

enum class FileKind : std::uint8_t { Settings, Arena };

// The path relative to the working directory (the server folder) when it
// lies inside it, else the absolute path.
std::string shown_path(const std::filesystem::path& path);

// "<file>, key `k`: <what>" in the server language; no key part when `key` is empty.
common::Error file_error(types::ServerLanguage language, FileKind kind,
                         const std::filesystem::path& file, std::string_view key,
                         std::string_view what);
// The reader's error with its line and caret view, under the file and key.
common::Error file_error(types::ServerLanguage language, FileKind kind,
                         const std::filesystem::path& file, const common::TomlError& error);

// The whole file as UTF-8 text.
common::Result<std::string> read_text(types::ServerLanguage language, FileKind kind,
                                      const std::filesystem::path& file);

// Reads "dizeraz.toml" at `file` (which must exist) and refuses a relative
// `stats_file` or `arenas_dir` that climbs out of its folder.
common::Result<dizeraz_api::DizerazGlobalConfig> read_settings(types::ServerLanguage language,
                                                               const std::filesystem::path& file);
// Reads one arena file and refuses an `id` or a relative `world_dir` that
// climbs out of its folder.
common::Result<dizeraz_api::ArenaConfig> read_arena(types::ServerLanguage language,
                                                    const std::filesystem::path& file);

// Logs a warning for each setting that is taken as written but cannot work.
void warn_settings(types::ServerLanguage language, const std::filesystem::path& file,
                   const dizeraz_api::DizerazGlobalConfig& config);

// The arena folder is missing, so no arena comes from files.
void warn_missing_arenas_dir(types::ServerLanguage language, const std::filesystem::path& settings,
                             const std::filesystem::path& dir);
// No world of the lobby's name is loaded.
void warn_unknown_lobby_world(types::ServerLanguage language, const std::filesystem::path& settings,
                              std::string_view world);

struct ArenaFile {
    std::filesystem::path path;
    dizeraz_api::ArenaConfig config;
};

// Warns about arenas that cannot start a match and about ids that a later
// file takes over; returns how many distinct arenas can play.
std::size_t warn_arenas(types::ServerLanguage language, const std::vector<ArenaFile>& files);

}  // namespace orvane::dizeraz::game_files
