// Arrival in the lobby: the hotbar items, the lobby state every arriving
// player gets, and the moves to the lobby spawn.
#include <cmath>

#include "orvane/dizeraz_api/api.hpp"
#include "orvane/lobby/state.hpp"
#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::lobby {

namespace {

using types::ItemStack;

// Fixes the count and hide flags for the whole hotbar, so the items differ only in id, damage,
// name and lore.
ItemStack hotbar_item(std::int16_t id, std::int16_t damage, std::string_view name,
                      std::initializer_list<std::string_view> lore) {
    ItemStack item;
    item.item_id = id;
    item.damage = damage;
    item.count = 1;
    return item.with_display(name, lore).with_hide_flags(127);
}

}  // namespace

ItemStack lobby_hotbar_game_selector_localized(ServerLanguage l) {
    return hotbar_item(
        345, 0, texts::text("hotbar.selector.name").in(l),
        {texts::text("hotbar.selector.lore_1").in(l), texts::text("hotbar.selector.lore_2").in(l)});
}

ItemStack lobby_hotbar_quick_play_localized(ServerLanguage l) {
    return hotbar_item(399, 0, texts::text("hotbar.quick_play.name").in(l),
                       {texts::text("hotbar.quick_play.lore_1").in(l)});
}

ItemStack lobby_hotbar_stats_localized(ServerLanguage l) {
    return hotbar_item(388, 0, texts::text("hotbar.stats.name").in(l),
                       {texts::text("hotbar.stats.lore_1").in(l)});
}

// Both states use item id 351 and differ in damage and texts. A comparison by id alone therefore
// accepts either state as the visibility item.
ItemStack lobby_hotbar_visibility_localized(bool hiding, ServerLanguage l) {
    if (hiding)
        return hotbar_item(
            351, 8, texts::text("hotbar.hidden.name").in(l),
            {texts::text("hotbar.hidden.lore_1").in(l), texts::text("hotbar.hidden.lore_2").in(l)});
    return hotbar_item(
        351, 10, texts::text("hotbar.visible.name").in(l),
        {texts::text("hotbar.visible.lore_1").in(l), texts::text("hotbar.visible.lore_2").in(l)});
}

ItemStack lobby_hotbar_game_selector() {
    return lobby_hotbar_game_selector_localized(ServerLanguage::Zh);
}
ItemStack lobby_hotbar_quick_play() {
    return lobby_hotbar_quick_play_localized(ServerLanguage::Zh);
}
ItemStack lobby_hotbar_stats() {
    return lobby_hotbar_stats_localized(ServerLanguage::Zh);
}
ItemStack lobby_hotbar_visibility(bool hiding) {
    return lobby_hotbar_visibility_localized(hiding, ServerLanguage::Zh);
}

// In the player inventory window the hotbar is slots 36 to 44, so the items land in places 1, 2, 5
// and 9. The result covers the last slot only; failures of the first three are not reported.
bool LobbyRuntime::equip_lobby_hotbar(plugin::ServerHandle& server, const Uuid& player) {
    const ServerLanguage l = server.language();
    // Has to come before the slots are filled, or it would remove the new items too.
    server.clear_inventory(player);
    (void)server.set_player_slot(player, 36, lobby_hotbar_game_selector_localized(l));
    (void)server.set_player_slot(player, 37, lobby_hotbar_quick_play_localized(l));
    (void)server.set_player_slot(player, 40, lobby_hotbar_stats_localized(l));
    // Looks up the current hiding state, so a player who arrives while hiding others gets the
    // matching item.
    return server.set_player_slot(player, 44,
                                  lobby_hotbar_visibility_localized(is_player_hidden(player), l));
}

// Expects the player to be in the lobby world already; send_to_lobby_spawn calls it after the
// teleport or a successful transfer. Everything in the inventory is replaced, so it is not meant
// for a player who should keep their items.
void LobbyRuntime::apply_lobby_state(plugin::ServerHandle& server,
                                     const plugin::ServiceRegistry& services, const Uuid& player) {
    (void)server.set_gamemode(player, types::GameMode::Adventure);
    server.set_health(player, 20.0F, 20);
    server.clear_potion_effects(player);
    server.set_invisible(player, false);
    (void)equip_lobby_hotbar(server, player);
    sidebar_cache.erase(player);
    update_player_scoreboard(server, services, player);
    const ServerLanguage language = server.language();
    // The footer is copied out, so the configuration lock is not held during the server call.
    const std::string footer =
        config.read([](const LobbyConfig& c) { return c.scoreboard_footer; });
    server.set_tablist_header_footer(player,
                                     types::ChatComponent::from_legacy_str(
                                         texts::text("arrival.orvane_dizeraz_lobby").in(language)),
                                     types::ChatComponent::from_legacy_str(footer));
    sync_visibility_on_enter(server, player);
}

namespace {

// The rule matters only for a player already in the lobby world. A move from another world goes to
// the spawn under either rule.
enum class JoinRule : std::uint8_t { Always, SkipWhenOnSpawn };

bool stands_on(const plugin::PlayerSnapshot& p, const Location& spawn) {
    const double dx = p.location.x - spawn.x;
    const double dy = p.location.y - spawn.y;
    const double dz = p.location.z - spawn.z;
    return dx * dx + dy * dy + dz * dz <= 0.05 * 0.05 &&
           std::fabs(p.location.yaw - spawn.yaw) < 0.5F &&
           std::fabs(p.location.pitch - spawn.pitch) < 0.5F;
}

}  // namespace

static void send_to_lobby_spawn(LobbyRuntime& rt, plugin::ServerHandle& server,
                                const plugin::ServiceRegistry& services, const Uuid& player,
                                JoinRule rule) {
    // One copy serves the whole move, so the world name and the spawn belong together even if the
    // configuration is replaced meanwhile.
    const LobbyConfig cfg = rt.config.copy();
    const Location spawn{cfg.spawn.x,   cfg.spawn.y,     cfg.spawn.z,
                         cfg.spawn.yaw, cfg.spawn.pitch, true};
    // Set before either kind of move, because the sudden jump in position could otherwise be
    // judged as illegal movement. At 20 ticks per second, 40 ticks last two seconds.
    server.anticheat_exempt_ticks(player, 40);
    const auto world = server.player_world(player);
    // A player whose world is unknown takes the transfer path below, like one in another world.
    if (world && *world == cfg.world_name) {
        bool teleport = true;
        if (rule == JoinRule::SkipWhenOnSpawn) {
            const auto snapshot = server.get_player(player);
            // Without a snapshot the position cannot be checked, so the player is teleported.
            teleport = !(snapshot && stands_on(*snapshot, spawn));
        }
        // The teleport result is ignored, so the lobby state is applied even when the player was
        // not moved.
        if (teleport) (void)server.teleport_player(player, spawn);
        rt.apply_lobby_state(server, services, player);
        return;
    }
    // The mark must be set before the transfer starts, so that code running during it can see or
    // remove it. The lock is released again at once and is not held through the transfer.
    rt.pending_lobby_transfers.write([&](auto& s) { s.insert(player); });
    const bool moved = server.transfer_player_world(player, cfg.world_name, spawn);
    // Erasing doubles as the test: a count of zero means that the mark was taken away during the
    // transfer. It runs after a failed transfer too, so no mark is left behind.
    const bool still_pending =
        rt.pending_lobby_transfers.write([&](auto& s) { return s.erase(player) > 0; });
    // Needs both results, which keeps the state from being applied to a player who never arrived
    // or whose mark was removed.
    if (moved && still_pending) rt.apply_lobby_state(server, services, player);
}

void LobbyRuntime::send_player_to_lobby(plugin::ServerHandle& server,
                                        const plugin::ServiceRegistry& services,
                                        const Uuid& player) {
    send_to_lobby_spawn(*this, server, services, player, JoinRule::Always);
}

// A player who logs in already standing on the spawn is not teleported again, but still gets the
// full lobby state.
void LobbyRuntime::send_player_to_lobby_on_join(plugin::ServerHandle& server,
                                                const plugin::ServiceRegistry& services,
                                                const Uuid& player) {
    send_to_lobby_spawn(*this, server, services, player, JoinRule::SkipWhenOnSpawn);
}

}  // namespace orvane::lobby
