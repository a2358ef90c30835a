// One arena file: `ArenaConfig` with its teams and shared generator points, the
// reader with its exact error texts, and the English-name helper.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/toml_record.hpp"
#include "orvane/dizeraz_api/models/config.hpp"
#include "orvane/dizeraz_api/models/enums.hpp"

namespace orvane::dizeraz_api {

struct TeamArenaConfig {
    TeamColor color;
    LocConfig spawn;
    Vec3Config bed_foot;
    Vec3Config bed_head;
    LocConfig forge;
    LocConfig shop_npc;
    LocConfig upgrade_npc;

    friend bool operator==(const TeamArenaConfig&, const TeamArenaConfig&) = default;
};

struct GeneratorPointConfig {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::optional<std::uint8_t> tier_override;

    // The tier the generator starts at: I for none, 0 or 1, else the value.
    std::uint8_t starting_tier() const;

    friend bool operator==(const GeneratorPointConfig&, const GeneratorPointConfig&) = default;
};

// Seconds between two drops of a shared generator at a tier (III and above alike).
std::uint64_t diamond_interval_secs(std::uint8_t tier);
std::uint64_t emerald_interval_secs(std::uint8_t tier);

struct ArenaConfig {
    std::string id = "default";
    std::string display_name = "默认竞技场";
    DizerazMode mode;
    std::uint64_t min_players = 2;
    std::uint64_t max_players = 8;
    std::uint64_t team_size = 1;
    std::string world_name = "arena_default";
    std::string world_dir = "maps/arenas/default";
    LocConfig waiting_lobby{0.5, 115.0, 0.5, 0.0F, 0.0F};
    std::optional<LocConfig> spectator_spawn;
    Vec3Config bounds_min{-120, 0, -120};
    Vec3Config bounds_max{120, 255, 120};
    double void_y = 35.0;
    bool enabled = true;
    std::vector<TeamArenaConfig> teams;
    std::vector<GeneratorPointConfig> diamond_generators;
    std::vector<GeneratorPointConfig> emerald_generators;

    // Reads one arena file; any error rejects it whole, naming the key or
    // value and its line and column.
    static std::expected<ArenaConfig, common::TomlError> deserialize(std::string_view text);

    std::string localized_display_name(bool english) const;

    friend bool operator==(const ArenaConfig&, const ArenaConfig&) = default;
};

// An English name for an arena: the ASCII-parenthesised part of the display
// name, else the display name itself, when free of CJK characters; else the
// title of the id, else the id.
std::string extract_english_arena_name(std::string_view id, std::string_view display_name);

// True for a code point of the CJK symbol, ideograph or full-width ranges.
bool is_cjk_code_point(char32_t c);

// `text` without its leading colour codes: while it starts with "§" and at
// least one more byte, both are dropped.
std::string_view strip_leading_color_codes(std::string_view text);

}  // namespace orvane::dizeraz_api

template <>
struct orvane::common::TomlCodec<orvane::dizeraz_api::TeamColor> {
    static std::expected<void, TomlError> read(const TomlNode& node,
                                               orvane::dizeraz_api::TeamColor& out);
    static std::expected<TomlValue, TomlWriteError> write(orvane::dizeraz_api::TeamColor c) {
        return TomlValue{std::string(c.file_name())};
    }
};

template <>
struct orvane::common::TomlRecord<orvane::dizeraz_api::TeamArenaConfig> {
    using T = orvane::dizeraz_api::TeamArenaConfig;
    static constexpr std::string_view name = "TeamArenaConfig";
    static constexpr auto fields() {
        return std::tuple{toml_required("color", &T::color),
                          toml_required("spawn", &T::spawn),
                          toml_required("bed_foot", &T::bed_foot),
                          toml_required("bed_head", &T::bed_head),
                          toml_required("forge", &T::forge),
                          toml_required("shop_npc", &T::shop_npc),
                          toml_required("upgrade_npc", &T::upgrade_npc)};
    }
};

template <>
struct orvane::common::TomlRecord<orvane::dizeraz_api::GeneratorPointConfig> {
    using T = orvane::dizeraz_api::GeneratorPointConfig;
    static constexpr std::string_view name = "GeneratorPointConfig";
    static constexpr auto fields() {
        return std::tuple{toml_required("x", &T::x), toml_required("y", &T::y),
                          toml_required("z", &T::z),
                          toml_field("tier_override", &T::tier_override)};
    }
};
