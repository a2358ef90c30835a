// Player statistics with their JSON object form, the level curve and the
// prestige titles, and the read-only arena and leaderboard views the DizEraz
// service hands out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/json.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/dizeraz_api/models/enums.hpp"

namespace orvane::dizeraz_api {

using common::Uuid;
using StatsTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct DizerazPlayerStats {
    Uuid uuid;
    std::string username;
    std::uint64_t kills = 0;
    std::uint64_t final_kills = 0;
    std::uint64_t deaths = 0;
    std::uint64_t final_deaths = 0;
    std::uint64_t beds_broken = 0;
    std::uint64_t wins = 0;
    std::uint64_t losses = 0;
    std::uint64_t games_played = 0;
    std::uint64_t winstreak = 0;
    std::uint64_t best_winstreak = 0;
    std::uint64_t coins = 0;
    std::uint64_t xp = 0;  // towards the next level
    std::uint32_t level = 1;
    std::string prestige = "石阶";  // always the Chinese title of the level's band
    std::map<std::size_t, std::string> quick_buy;
    bool quick_buy_customized = false;
    StatsTime updated_at{};

    // The default record, stamped now.
    static DizerazPlayerStats make_default();
    static DizerazPlayerStats make(const Uuid& uuid, std::string_view username);

    // Adds XP and levels up; returns the levels gained. Saturates; a huge
    // amount skips whole 100-level cycles instead of looping per level.
    std::uint32_t add_xp(std::uint64_t amount);
    std::string_view localized_prestige(bool english) const;

    // Compact JSON object, keys in declaration order.
    std::string to_json() const;
    void append_json(std::string& out) const;
    // The object form (keys in any order) or the array form.
    static common::JsonResult<DizerazPlayerStats> from_json(std::string_view text);
    static common::JsonResult<DizerazPlayerStats> read(common::JsonReader& reader);

    friend bool operator==(const DizerazPlayerStats&, const DizerazPlayerStats&) = default;
};

// XP needed to rise from `level`.
std::uint64_t xp_needed_for_next_level(std::uint32_t level);
std::string_view prestige_for_level(std::uint32_t level);
std::string_view prestige_for_level_localized(std::uint32_t level, bool english);

// RFC 3339 in UTC with "Z"; the fraction only when not zero, in 3, 6 or 9 digits.
std::string format_stats_time(StatsTime time);
// Any RFC 3339 date-time; the offset is applied. Only times from 1677 to 2262
// fit the nanosecond clock; others are refused.
std::optional<StatsTime> parse_stats_time(std::string_view text);

struct TeamSnapshot {
    TeamColor color;
    std::vector<Uuid> players;
    std::vector<Uuid> alive_players;
    bool bed_alive = true;
    bool eliminated = false;
    std::vector<TrapType> traps;
    bool sharpness = false;
    std::uint8_t reinforced_armor = 0;
    std::uint8_t maniac_miner = 0;
    std::uint8_t iron_forge = 0;
    bool heal_pool = false;
    bool dragon_buff = false;

    friend bool operator==(const TeamSnapshot&, const TeamSnapshot&) = default;
};

struct ArenaSnapshot {
    std::string id;
    std::string display_name;
    DizerazMode mode;
    ArenaState state = ArenaState::Waiting;
    GamePhase phase = GamePhase::Start;
    std::optional<std::uint64_t> countdown;
    std::uint64_t next_phase_in = 0;
    std::size_t player_count = 0;
    std::size_t max_players = 0;
    std::size_t spectator_count = 0;
    std::vector<TeamSnapshot> teams;

    std::string localized_display_name(bool english) const;

    friend bool operator==(const ArenaSnapshot&, const ArenaSnapshot&) = default;
};

enum class LeaderboardMetric : std::uint8_t {
    Wins = 0,
    FinalKills,
    BedsBroken,
    Kills,
    Level,
    Winstreak,
    Coins,
};
// The record's value of the metric (level widened).
std::uint64_t leaderboard_value(const DizerazPlayerStats& stats, LeaderboardMetric metric);

struct LeaderboardEntry {
    std::size_t position = 0;  // from 1
    Uuid uuid;
    std::string username;
    std::uint64_t value = 0;
    std::uint32_t level = 1;
    std::string prestige;

    friend bool operator==(const LeaderboardEntry&, const LeaderboardEntry&) = default;
};

}  // namespace orvane::dizeraz_api
