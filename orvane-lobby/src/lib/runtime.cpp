// The runtime record's accessors and the clean-up of a player who quit.
#include <cmath>

#include "orvane/dizeraz_api/api.hpp"
#include "orvane/lobby/state.hpp"
#include "orvane/plugin/services.hpp"

namespace orvane::lobby {

// Gives the rest of the lobby its shared lookups and keeps the runtime's copies of config values
// in step. The API lookup returns null when the service is not registered, so callers must test
// it. Quitting clears the player's entry from each per-player store.
DizerazHandle find_dizeraz(const plugin::ServiceRegistry& services) {
    auto found = services.get<std::shared_ptr<dizeraz_api::DizerazApi>>();
    return found ? *found : nullptr;
}

std::uint8_t angle_byte(float degrees) {
    float r = std::fmod(degrees, 360.0F);
    if (r < 0.0F) r += 360.0F;
    constexpr float scale = 256.0F / 360.0F;
    float v = std::floor(r * scale);
    if (!(v >= 0.0F)) v = 0.0F;  // NaN as well
    // Adding 360 to a tiny negative angle can round to 360 exactly, which scales to 256 and would
    // not fit a byte. Ordinary values: 90 gives 64, and -90 becomes 270 and gives 192.
    if (v > 255.0F) v = 255.0F;
    return static_cast<std::uint8_t>(v);
}

LobbyRuntime::LobbyRuntime(LobbyConfig cfg, std::optional<std::filesystem::path> path)
    : config(std::move(cfg)), config_path(std::move(path)), language_value(ServerLanguage::Zh) {
    config.read([&](const LobbyConfig& c) {
        void_y_fast_.store(c.void_y);
        spawn_y_fast_.store(c.spawn.y);
    });
}

void LobbyRuntime::set_config(LobbyConfig next) {
    config.write([&](LobbyConfig& c) {
        c = std::move(next);
        // Updated inside the write so the fast copies change together with the config they mirror.
        void_y_fast_.store(c.void_y);
        spawn_y_fast_.store(c.spawn.y);
    });
}

std::string LobbyRuntime::world_name() const {
    return config.read([](const LobbyConfig& c) { return c.world_name; });
}

Location LobbyRuntime::spawn_location() const {
    return config.read([](const LobbyConfig& c) {
        return Location{c.spawn.x, c.spawn.y, c.spawn.z, c.spawn.yaw, c.spawn.pitch, true};
    });
}

bool LobbyRuntime::in_lobby(const plugin::ServerHandle& server, const Uuid& player) const {
    const auto world = server.player_world(player);
    // A player whose world is unknown counts as outside.
    return world && *world == world_name();
}

void LobbyRuntime::forget_player(plugin::ServerHandle& server, const Uuid& player) {
    clear_visibility_pairs(server, player);
    players_hiding_others.write([&](auto& s) { s.erase(player); });
    visibility_cooldowns.write([&](auto& m) { m.erase(player); });
    clear_npc_click_cooldowns(player);
    open_selectors.write([&](auto& s) { s.erase(player); });
    selector_counts.erase(player);
    sidebar_cache.erase(player);
    pending_lobby_transfers.write([&](auto& s) { s.erase(player); });
}

}  // namespace orvane::lobby
