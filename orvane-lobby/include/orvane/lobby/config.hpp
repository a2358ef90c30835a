// The lobby file: the settings record with its spawn and NPC entries, the
// Chinese and English built-in defaults, reading and the atomic save.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/types/i18n.hpp"

namespace orvane::lobby {

struct LobbySpawnConfig {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    float yaw = 0.0F;
    float pitch = 0.0F;

    friend bool operator==(const LobbySpawnConfig&, const LobbySpawnConfig&) = default;
};

struct LobbyNpcConfig {
    std::string id;
    std::string name;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    float yaw = 0.0F;
    float pitch = 0.0F;
    std::string action;
    bool look_at_players = true;
    std::vector<std::string> hologram_lines;
    std::optional<std::string> skin_name;
    std::optional<std::string> skin_value;
    std::optional<std::string> skin_signature;

    friend bool operator==(const LobbyNpcConfig&, const LobbyNpcConfig&) = default;
};

std::string default_world_name();
std::string default_world_dir();
std::string default_title();
std::string default_footer();
LobbySpawnConfig default_spawn();
std::vector<LobbyNpcConfig> default_npcs(types::ServerLanguage language);

// Numbers the temporary files of saves, for the whole process.
inline std::atomic<std::uint64_t> LOBBY_CONFIG_TEMP_SEQ{0};

struct LobbyConfig {
    std::string world_name = default_world_name();
    std::string world_dir = default_world_dir();
    double void_y = 40.0;
    bool protect_blocks = true;
    bool disable_pvp = true;
    std::string scoreboard_title = default_title();
    std::string scoreboard_footer = default_footer();
    LobbySpawnConfig spawn = default_spawn();
    std::vector<LobbyNpcConfig> npcs = default_npcs(types::ServerLanguage::Zh);

    friend bool operator==(const LobbyConfig&, const LobbyConfig&) = default;

    static LobbyConfig default_for_language(types::ServerLanguage language);
    // A missing path gives the defaults of `language`; any other failure is an error.
    static common::Result<LobbyConfig> load_or_default_for_language(
        const std::filesystem::path& path, types::ServerLanguage language);
    static common::Result<LobbyConfig> load_or_default(const std::filesystem::path& path);
    // The text of a lobby file; missing keys take their defaults.
    static common::Result<LobbyConfig> from_toml_str(std::string_view text);

    common::Result<std::string> to_toml_string() const;
    // Writes a new temporary file beside the target, flushes it, renames it over
    // the target and flushes the folder; the target stays whole on any failure.
    common::Result<void> save(const std::filesystem::path& path) const;
};

// "config/lobby.toml" by components split at "/", so "./config/lobby.toml" differs.
bool is_default_lobby_path(const std::filesystem::path& path);

}  // namespace orvane::lobby
