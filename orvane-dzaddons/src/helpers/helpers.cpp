// The shared test of a player who plays in a running match, and geometry.
#include "addons.hpp"

namespace orvane::dzaddons::helpers {

// Returns the arena id together with a player snapshot, or nothing at the first test that fails.
// Both are values from the moment of the call, so code that changes something in between calls
// this again instead of reusing them.
std::optional<std::pair<std::string, plugin::PlayerSnapshot>> active_playing_player(
    DizerazApi& api, plugin::ServerHandle& server, const Uuid& player) {
    auto arena = api.player_arena(player);
    if (!arena) return std::nullopt;
    if (api.is_player_spectator(player)) return std::nullopt;
    if (!api.player_team(player)) return std::nullopt;
    auto snapshot = api.get_arena(*arena);
    if (!snapshot || snapshot->state != dizeraz_api::ArenaState::Playing) return std::nullopt;
    auto me = server.get_player(player);
    if (!me || me->game_mode == types::GameMode::Spectator) return std::nullopt;
    // The world is compared only when the api names one for the arena.
    if (auto world = api.arena_world(*arena); world && *world != me->world) return std::nullopt;
    return std::pair{std::move(*arena), std::move(*me)};
}

// A block's centre lies half a block above its coordinates on each axis, so block 10 is measured
// from 10.5.
double squared_distance_to_centre(const BlockPos& pos, const Location& at) {
    const double dx = pos.x + 0.5 - at.x;
    const double dy = pos.y + 0.5 - at.y;
    const double dz = pos.z + 0.5 - at.z;
    return dx * dx + dy * dy + dz * dz;
}

// Missing bounds let every position through, and both edges belong to the inside. The 64-bit
// coordinates let a caller test a position before narrowing it.
bool inside(const std::optional<dizeraz_api::ArenaBounds>& bounds, std::int64_t x, std::int64_t y,
            std::int64_t z) {
    if (!bounds) return true;
    return x >= bounds->min.x && x <= bounds->max.x && y >= bounds->min.y && y <= bounds->max.y &&
           z >= bounds->min.z && z <= bounds->max.z;
}

}  // namespace orvane::dzaddons::helpers
