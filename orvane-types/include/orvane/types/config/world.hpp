// The `world` and `plugins` tables of server.toml.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvane/types/game.hpp"

namespace orvane::types::config {

// "maps": where world folders are looked up when `maps_dir` is absent.
std::string default_maps_dir();

struct WorldConfig {
    std::string level_name = "world";  // validated non-blank
    std::string level_type = "flat";   // generator name
    std::int64_t seed = 0;
    GameMode gamemode = GameMode::Survival;
    Difficulty difficulty = Difficulty::Normal;
    std::uint8_t view_distance = 10;  // chunks; validated 1..=32
    std::int32_t spawn_x = 0;
    std::int32_t spawn_y = 64;
    std::int32_t spawn_z = 0;
    bool pvp = true;
    bool hardcore = false;
    bool generate_structures = false;
    std::uint64_t auto_save_interval_secs = 300;  // 0: never
    std::optional<std::string> lobby_world;       // set exactly when the key is present
    std::string maps_dir = default_maps_dir();

    friend bool operator==(const WorldConfig&, const WorldConfig&) = default;
};

struct PluginConfig {
    bool enabled = true;
    std::string directory = "plugins";
    std::vector<std::string> load_order;  // preferred enabling order by plug-in id
    bool example_plugin = false;

    friend bool operator==(const PluginConfig&, const PluginConfig&) = default;
};

}  // namespace orvane::types::config
