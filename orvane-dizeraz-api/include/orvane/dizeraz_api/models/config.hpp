// The DizEraz settings records: the position records the files embed, the
// global file "dizeraz.toml" with its phase schedule and rewards, and the
// per-team forge schedule other plug-ins set through the service.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "orvane/common/toml_record.hpp"
#include "orvane/types/position.hpp"

namespace orvane::dizeraz_api {

// A point with a facing, in the world of the arena that holds it.
struct LocConfig {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    float yaw = 0.0F;
    float pitch = 0.0F;

    // The same point with the on-ground flag set.
    types::Location to_location() const { return types::Location{x, y, z, yaw, pitch, true}; }

    friend bool operator==(const LocConfig&, const LocConfig&) = default;
};

// A block position.
struct Vec3Config {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    types::BlockPos to_block_pos() const { return types::BlockPos{x, y, z}; }

    friend bool operator==(const Vec3Config&, const Vec3Config&) = default;
};

// Seconds from the match start at which each phase step fires.
struct PhaseScheduleConfig {
    std::uint64_t diamond_ii_secs = 360;
    std::uint64_t emerald_ii_secs = 720;
    std::uint64_t diamond_iii_secs = 1080;
    std::uint64_t emerald_iii_secs = 1440;
    std::uint64_t bed_destruction_secs = 1800;
    std::uint64_t sudden_death_secs = 2100;
    std::uint64_t game_over_secs = 2400;

    // The seven times in table order.
    std::array<std::uint64_t, 7> as_array() const {
        return {diamond_ii_secs,      emerald_ii_secs,   diamond_iii_secs, emerald_iii_secs,
                bed_destruction_secs, sudden_death_secs, game_over_secs};
    }

    friend bool operator==(const PhaseScheduleConfig&, const PhaseScheduleConfig&) = default;
};

struct RewardsConfig {
    std::uint64_t win_coins = 100;
    std::uint64_t kill_coins = 10;
    std::uint64_t final_kill_coins = 25;
    std::uint64_t bed_break_coins = 50;
    std::uint64_t win_xp = 250;
    std::uint64_t kill_xp = 15;
    std::uint64_t final_kill_xp = 40;
    std::uint64_t bed_break_xp = 75;
    std::uint64_t participation_xp = 25;  // also read as `play_xp`

    friend bool operator==(const RewardsConfig&, const RewardsConfig&) = default;
};

struct DizerazGlobalConfig {
    std::string lobby_world = "dz_lobby";
    std::string stats_file = "data/dizeraz_stats.json";
    std::string arenas_dir = "config/dizeraz/arenas";
    std::uint64_t countdown_seconds = 20;
    std::uint64_t fast_countdown_seconds = 5;
    std::uint64_t respawn_seconds = 5;
    std::uint64_t reconnect_grace_seconds = 120;
    std::uint64_t kill_credit_seconds = 10;
    double void_kill_y = 35.0;
    PhaseScheduleConfig phase_schedule;
    RewardsConfig rewards;

    // Reads the text of "dizeraz.toml": unknown keys are skipped, missing ones
    // take their defaults; any error rejects the whole file.
    static std::expected<DizerazGlobalConfig, common::TomlError> from_toml(std::string_view text);

    friend bool operator==(const DizerazGlobalConfig&, const DizerazGlobalConfig&) = default;
};

// A team's own forge schedule. Periods of 0 count as 1; no emerald period
// means the forge makes no emeralds.
struct ForgeRatesOverride {
    std::uint64_t iron_period_ticks = 0;
    std::uint64_t gold_period_ticks = 0;
    std::optional<std::uint64_t> emerald_period_ticks;
    std::int8_t iron_amount = 0;
    std::int8_t iron_cap = 0;
    std::int8_t gold_amount = 0;
    std::int8_t gold_cap = 0;
    std::int8_t emerald_amount = 0;
    std::int8_t emerald_cap = 0;

    friend bool operator==(const ForgeRatesOverride&, const ForgeRatesOverride&) = default;
};

}  // namespace orvane::dizeraz_api

template <>
struct orvane::common::TomlRecord<orvane::dizeraz_api::LocConfig> {
    using T = orvane::dizeraz_api::LocConfig;
    static constexpr std::string_view name = "LocConfig";
    static constexpr auto fields() {
        return std::tuple{toml_required("x", &T::x), toml_required("y", &T::y),
                          toml_required("z", &T::z), toml_field("yaw", &T::yaw),
                          toml_field("pitch", &T::pitch)};
    }
};

template <>
struct orvane::common::TomlRecord<orvane::dizeraz_api::Vec3Config> {
    using T = orvane::dizeraz_api::Vec3Config;
    static constexpr std::string_view name = "Vec3Config";
    static constexpr auto fields() {
        return std::tuple{toml_required("x", &T::x), toml_required("y", &T::y),
                          toml_required("z", &T::z)};
    }
};
