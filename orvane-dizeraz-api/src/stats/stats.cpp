// The statistics record's levels, prestige titles and views.
#include "orvane/dizeraz_api/stats.hpp"

#include <array>
#include <limits>

#include "orvane/dizeraz_api/models/arena_config.hpp"
#include "texts.hpp"

namespace orvane::dizeraz_api {
namespace {

// XP of any 100 consecutive levels: 500 + 1000 + 2000 + 3500 + 96 x 5000.
constexpr std::uint64_t kCycleXp = 487'000;
// Level is a 32-bit number, so levelling stops here instead of wrapping round to 0.
constexpr std::uint32_t kMaxLevel = std::numeric_limits<std::uint32_t>::max();

// The index is the level divided by 100, so the order is part of the rule: entry 0 serves levels 0
// to 99, and the last entry serves 1000 and up.
constexpr std::array<types::LocalText, 11> kPrestige{{
    texts::text("prestige.stone"),
    texts::text("prestige.iron"),
    texts::text("prestige.gold"),
    texts::text("prestige.diamond"),
    texts::text("prestige.emerald"),
    texts::text("prestige.sapphire"),
    texts::text("prestige.ruby"),
    texts::text("prestige.crystal"),
    texts::text("prestige.opal"),
    texts::text("prestige.amethyst"),
    texts::text("prestige.rainbow"),
}};

// The cast fixes the unit at nanoseconds, whatever tick the platform's system clock uses.
StatsTime now() {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

}  // namespace

// Only the last two digits of the level count, so the cheap steps return after every hundred: 101
// costs 500 again, while 100 costs 5000. kCycleXp is the sum of these prices and must change with
// them.
std::uint64_t xp_needed_for_next_level(std::uint32_t level) {
    switch (level % 100) {
        case 1:
            return 500;
        case 2:
            return 1000;
        case 3:
            return 2000;
        case 4:
            return 3500;
        default:
            return 5000;
    }
}

std::string_view prestige_for_level_localized(std::uint32_t level, bool english) {
    // Level 250 gives band 2; level 5000 would give 50 and is held at the last title.
    const std::size_t band = std::min<std::size_t>(level / 100, kPrestige.size() - 1);
    return kPrestige[band].in(english ? types::ServerLanguage::En : types::ServerLanguage::Zh);
}

std::string_view prestige_for_level(std::uint32_t level) {
    return prestige_for_level_localized(level, false);
}

DizerazPlayerStats DizerazPlayerStats::make_default() {
    DizerazPlayerStats s;
    s.updated_at = now();
    return s;
}

DizerazPlayerStats DizerazPlayerStats::make(const Uuid& uuid, std::string_view username) {
    DizerazPlayerStats s = make_default();
    s.uuid = uuid;
    s.username = std::string(username);
    return s;
}

// Adds XP, turns as much of it as possible into levels and returns how many were gained; xp keeps
// the remainder towards the next level.
std::uint32_t DizerazPlayerStats::add_xp(std::uint64_t amount) {
    // The sum stops at the 64-bit maximum instead of wrapping to a small number.
    xp = amount > std::numeric_limits<std::uint64_t>::max() - xp
             ? std::numeric_limits<std::uint64_t>::max()
             : xp + amount;
    std::uint32_t gained = 0;
    // Any 100 consecutive levels cost the same, so whole hundreds are taken at once from any
    // starting level. From level 1 with 500000 XP, one cycle leads to level 101 with 13000 left,
    // and the loop below ends at level 106 with 1000 left.
    const std::uint64_t cycles = std::min<std::uint64_t>(xp / kCycleXp, (kMaxLevel - level) / 100);
    level += static_cast<std::uint32_t>(cycles * 100);
    xp -= cycles * kCycleXp;
    gained += static_cast<std::uint32_t>(cycles * 100);
    // Fewer than 100 steps remain here, because either the XP or the room below kMaxLevel is less
    // than a full cycle. At kMaxLevel, XP simply piles up.
    while (level < kMaxLevel && xp >= xp_needed_for_next_level(level)) {
        xp -= xp_needed_for_next_level(level);
        ++level;
        ++gained;
    }
    // The stored title is the Chinese one; localized_prestige works from the level instead.
    prestige = std::string(prestige_for_level(level));
    updated_at = now();
    return gained;
}

std::string_view DizerazPlayerStats::localized_prestige(bool english) const {
    return prestige_for_level_localized(level, english);
}

std::string ArenaSnapshot::localized_display_name(bool english) const {
    return english ? extract_english_arena_name(id, display_name) : display_name;
}

std::uint64_t leaderboard_value(const DizerazPlayerStats& s, LeaderboardMetric metric) {
    switch (metric) {
        case LeaderboardMetric::Wins:
            return s.wins;
        case LeaderboardMetric::FinalKills:
            return s.final_kills;
        case LeaderboardMetric::BedsBroken:
            return s.beds_broken;
        case LeaderboardMetric::Kills:
            return s.kills;
        case LeaderboardMetric::Level:
            return s.level;
        case LeaderboardMetric::Winstreak:
            return s.winstreak;
        case LeaderboardMetric::Coins:
            return s.coins;
    }
    // Reached only by a value outside the named metrics, since the switch has no default.
    return 0;
}

}  // namespace orvane::dizeraz_api
