// Small helpers the arena operations share: texts, the player clean-up and
// the effect of a state change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/dizeraz/arena/hooks.hpp"
#include "orvane/dizeraz/arena/state.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::dizeraz::arena_detail {

inline constexpr common::log::Logger kLog{"orvane_dizeraz::arena"};

// Speed, slowness, haste, mining fatigue, jump boost, regeneration,
// invisibility, blindness, absorption.
inline constexpr std::array<std::int8_t, 9> kClearedEffects{1, 2, 3, 4, 8, 10, 14, 15, 22};

inline bool is_english(plugin::ServerHandle& server) {
    return server.language() == types::ServerLanguage::En;
}

inline std::string fmt_text(std::string_view pattern, auto&&... args) {
    return fmt::format(fmt::runtime(pattern), std::forward<decltype(args)>(args)...);
}

inline types::ChatComponent legacy(std::string_view text) {
    return types::ChatComponent::from_legacy_str(text);
}

inline types::ChatComponent colored(std::string text, types::ChatColor color, bool bold = false) {
    types::ChatComponent c = types::ChatComponent::text(std::move(text)).color(color);
    if (bold) c.bold() = true;
    return c;
}

// Every potion effect off, one by one too.
inline void clear_effects(plugin::ServerHandle& server, const Uuid& player) {
    server.clear_potion_effects(player);
    for (std::int8_t e : kClearedEffects) server.remove_potion_effect(player, e);
}

inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t s = a + b;
    return s < a ? UINT64_MAX : s;
}
inline std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
    return a * b;
}
inline std::uint32_t sat_inc(std::uint32_t v) {
    return v == UINT32_MAX ? v : v + 1;
}

inline types::Location to_location(const dizeraz_api::LocConfig& c) {
    return c.to_location();
}

// The spectator position: the spectator spawn, else the waiting lobby.
inline types::Location watch_point(const ArenaConfig& config) {
    return config.spectator_spawn ? config.spectator_spawn->to_location()
                                  : config.waiting_lobby.to_location();
}

inline std::string_view state_name(ArenaState state) {
    return dizeraz_api::arena_state_name(state);
}

// One statistics change; a failure is logged and dropped.
inline void change_stats(const ArenaContext& ctx, const Uuid& player, std::string_view name,
                         const std::function<void(dizeraz_api::DizerazPlayerStats&)>& change) {
    if (!ctx.hooks) return;
    if (auto r = ctx.hooks->update_stats(player, name, change); !r)
        kLog.warn("A statistics update was dropped",
                  {{"player", player.to_string()}, {"error", r.error().message()}});
}

}  // namespace orvane::dizeraz::arena_detail

namespace orvane::dizeraz {
// The start countdown's chat line to the arena and its sound to the players.
void announce_countdown(ArenaRuntime& arena, std::uint64_t seconds, plugin::ServerHandle& server);
}  // namespace orvane::dizeraz

namespace orvane::dizeraz {
// Takes the team's bed out of play: recorded for the rollback, set to air.
void remove_team_bed(ArenaRuntime& arena, TeamRuntime& team, plugin::ServerHandle& server);
}  // namespace orvane::dizeraz
