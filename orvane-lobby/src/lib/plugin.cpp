// The lobby plug-in's lifecycle: construction from a record or a file, the
// enable and disable sequences, its timers and its eleven listeners.
#include "orvane/lobby/plugin.hpp"

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/lobby/commands.hpp"
#include "orvane/lobby/npc_skins.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/types/chat.hpp"
#include "orvane/types/config/paths.hpp"
#include "texts.hpp"

namespace orvane::lobby {

namespace {

namespace fs = std::filesystem;
using plugin::EventPriority;

// Connects one shared `LobbyRuntime` to the server's events, timers and commands. Construction
// prepares a config, and enabling may reload it, then prepares the world, spawns the NPCs and
// registers the handlers. The handlers keep no state of their own: they check the player's world
// against the config, then cancel the event or pass the work to the runtime. Build permission
// lifts the block and inventory limits. Disabling removes the NPCs and empties the per-player
// state.
constexpr common::log::Logger logger{"orvane_lobby"};

// Copied by value into the listeners, so its shared pointers keep the runtime and server objects
// alive after `on_enable` has returned.
struct Shared {
    std::shared_ptr<LobbyRuntime> rt;
    std::shared_ptr<plugin::ServerHandle> server;
    std::shared_ptr<plugin::ServiceRegistry> services;
    std::shared_ptr<plugin::PermissionProvider> permissions;
    plugin::BungeeApi bungee;
};

// Without a permission provider nobody counts as a builder, so the protections then apply to
// everyone.
bool builds(const Shared& s, const Uuid& player) {
    return s.permissions && has_lobby_build_permission(*s.server, *s.permissions, player);
}

// Leaving and arriving are tested separately, and a move between two other worlds does nothing.
// Leaving drops what belongs to the lobby view: selector, sidebar and visibility pairs.
void on_world_change(const Shared& s, const plugin::PlayerWorldChangeEvent& e) {
    const std::string lobby = s.rt->world_name();
    if (e.from_world == lobby && e.to_world != lobby) {
        s.rt->selector_counts.erase(e.uuid);
        // The erase result tells whether the selector was open, so a close is sent just to players
        // who had one.
        const bool had =
            s.rt->open_selectors.write([&](auto& set) { return set.erase(e.uuid) > 0; });
        if (had) s.server->close_window(e.uuid, SELECTOR_WINDOW_ID);
        s.rt->sidebar_cache.erase(e.uuid);
        s.server->clear_sidebar_scoreboard(e.uuid);
        s.rt->clear_visibility_pairs(*s.server, e.uuid);
    }
    if (e.to_world == lobby) {
        // Arrival completes a pending transfer, so its mark is removed before the lobby state is
        // applied.
        s.rt->pending_lobby_transfers.write([&](auto& set) { set.erase(e.uuid); });
        s.rt->apply_lobby_state(*s.server, *s.services, e.uuid);
    }
}

// Shared by block break and block place. A player whose world is unknown is left alone, and an
// event that is already cancelled stays so.
template <class E>
void on_block(const Shared& s, E& e) {
    s.rt->config.read([&](const LobbyConfig& c) {
        if (!c.protect_blocks) return;
        const auto world = s.server->player_world(e.uuid);
        if (!world || *world != c.world_name) return;
        if (!builds(s, e.uuid)) e.cancelled = true;
    });
}

// The cause of the damage is not looked at: with `disable_pvp` on, each damage event of a player
// in the lobby world is cancelled, for builders too.
void on_damage(const Shared& s, plugin::PlayerDamageEvent& e) {
    s.rt->config.read([&](const LobbyConfig& c) {
        if (!c.disable_pvp) return;
        const auto world = s.server->player_world(e.uuid);
        if (world && *world == c.world_name) e.cancelled = true;
    });
}

void on_move(const Shared& s, plugin::PlayerMoveEvent& e) {
    // Moves are frequent, so this cheap test drops most of them before the config is read and the
    // world looked up.
    if (e.cancelled || !s.rt->below_void(e.to.y)) return;
    // Filled inside the config read and used after it, so the teleport and the messages do not run
    // while the config is held.
    std::optional<Location> spawn;
    s.rt->config.read([&](const LobbyConfig& c) {
        // Repeats the height test against the config itself. A spawn below the void height is
        // refused, since the teleport would put the player back under the limit and trigger again.
        // With `void_y` 0 and spawn at 65, a move to -3 is rescued; with spawn at -10 nothing
        // happens.
        if (!(e.to.y < c.void_y) || c.spawn.y < c.void_y) return;
        const auto world = s.server->player_world(e.uuid);
        if (!world || *world != c.world_name) return;
        spawn = Location{c.spawn.x, c.spawn.y, c.spawn.z, c.spawn.yaw, c.spawn.pitch, true};
    });
    if (!spawn) return;
    e.cancelled = true;
    // Comes before the teleport so that the sudden jump already falls within the exemption.
    s.server->anticheat_exempt_ticks(e.uuid, 40);
    (void)s.server->teleport_player(e.uuid, *spawn);
    s.server->play_sound(e.uuid, "random.orb", spawn->x, spawn->y, spawn->z, 1.0F, 1.2F);
    const ServerLanguage language = s.server->language();
    (void)s.server->send_action_bar(e.uuid,
                                    types::ChatComponent::from_legacy_str(
                                        texts::text("lobby.fell_into_void_were").in(language)));
}

void on_interact_entity(const Shared& s, plugin::PlayerInteractEntityEvent& e) {
    if (e.cancelled || !s.rt->in_lobby(*s.server, e.uuid)) return;
    const auto target = s.rt->resolve_npc_click_target(EntityId(e.entity_id), e.npc_id);
    if (!target) return;
    // From here the click belongs to an NPC, so it stays cancelled even if distance or cooldown
    // then stops the action.
    e.cancelled = true;
    const auto player = s.server->get_player(e.uuid);
    if (!player) return;
    const double dx = player->location.x - target->location.x;
    const double dy = player->location.y - target->location.y;
    const double dz = player->location.z - target->location.z;
    const double d2 = dx * dx + dy * dy + dz * dz;
    // The reach is 6.5 blocks, squared. Offsets of 4 and 5 give 41 and pass; 5 and 5 give 50 and
    // fail. The finite test is needed because a NaN compares false with the limit and would get
    // through.
    if (!std::isfinite(d2) || d2 > 42.25) return;
    // Tested last, so a click from too far away does not use up the cooldown.
    if (s.rt->try_acquire_npc_click_cooldown(e.uuid, target->npc_id))
        s.rt->execute_action(*s.server, *s.services, s.bungee, e.uuid, target->action);
}

bool is_protected_switch(std::uint16_t id) {
    switch (id) {
        case 25:
        case 64:
        case 69:
        case 77:
        case 96:
        case 107:
        case 143:
            return true;
        default:
            // Both ranges include their ends, and ids 188 to 192 between them are not covered.
            return (id >= 183 && id <= 187) || (id >= 193 && id <= 197);
    }
}

// The held item is tried first, and a hotbar match ends the handler. A slot that does not match
// falls through to the check on the clicked block.
void on_interact(const Shared& s, plugin::PlayerInteractEvent& e) {
    if (e.cancelled || !e.right_click) return;
    // Both values come from a single read, so a config change cannot mix an old world name with a
    // new protection flag.
    auto [world, protect] = s.rt->config.read(
        [](const LobbyConfig& c) { return std::pair{c.world_name, c.protect_blocks}; });
    const auto in = s.server->player_world(e.uuid);
    if (!in || *in != world) return;
    const bool builder = builds(s, e.uuid);
    const auto snapshot = s.server->get_player(e.uuid);
    if (!snapshot) return;
    if (e.item) {
        const ServerLanguage l = s.server->language();
        const types::ItemStack& held = *e.item;
        switch (snapshot->held_slot) {
            case 0:
                // `builder` makes the match strict. Builders may hold ordinary items of the same
                // id, so for them the display name must agree too; for others the id is enough.
                if (matches_lobby_hotbar_item(held, lobby_hotbar_game_selector_localized(l),
                                              builder)) {
                    e.cancelled = true;
                    s.rt->open_game_selector_with_services(*s.server, *s.services, e.uuid);
                    return;
                }
                break;
            case 1:
                if (matches_lobby_hotbar_item(held, lobby_hotbar_quick_play_localized(l),
                                              builder)) {
                    e.cancelled = true;
                    s.rt->execute_action(*s.server, *s.services, s.bungee, e.uuid, "quick_join");
                    return;
                }
                break;
            case 4:
                if (matches_lobby_hotbar_item(held, lobby_hotbar_stats_localized(l), builder)) {
                    e.cancelled = true;
                    s.rt->execute_action(*s.server, *s.services, s.bungee, e.uuid, "stats");
                    return;
                }
                break;
            case 8:
                // The damage value picks which of the two expected items to compare with: 8 asks
                // for the `true` variant, 10 for the `false` one.
                if (held.item_id == 351 && (held.damage == 8 || held.damage == 10) &&
                    matches_lobby_hotbar_item(
                        held, lobby_hotbar_visibility_localized(held.damage == 8, l), builder)) {
                    e.cancelled = true;
                    (void)s.rt->try_toggle_visibility(*s.server, e.uuid);
                    return;
                }
                break;
            default:
                break;
        }
    }
    // Builders may use any block, and a click without a block has nothing left to protect.
    if (builder || !e.block) return;
    const std::uint16_t id = s.server->get_block_in(world, *e.block).id();
    // The first three ids are blocked even with block protection off; the switches depend on it.
    // With `protect` false, id 64 passes while id 54 is still cancelled.
    if (id == 54 || id == 130 || id == 146 || (protect && is_protected_switch(id)))
        e.cancelled = true;
}

void on_inventory_click(const Shared& s, plugin::InventoryClickEvent& e) {
    if (e.cancelled || !s.rt->in_lobby(*s.server, e.uuid)) return;
    // These windows are locked for players without build permission; builders can rearrange items
    // in them.
    if (e.window_id == 0 || e.window_id == 50 || e.window_id == 51) {
        if (!builds(s, e.uuid)) e.cancelled = true;
        return;
    }
    if (e.window_id != SELECTOR_WINDOW_ID) return;
    // Cancelled before any other check, so a click that leads to no action still cannot move an
    // item out of the menu.
    e.cancelled = true;
    // A click can arrive after the selector was closed on this side; it is then cancelled and
    // ignored.
    if (!s.rt->open_selectors.read([&](const auto& set) { return set.contains(e.uuid); })) return;
    // Just modes 0 and 1 with buttons 0 and 1 choose an entry.
    if (e.mode > 1 || e.button > 1) return;
    const auto action = selector_slot_action(e.slot);
    if (!action) return;
    s.rt->selector_counts.erase(e.uuid);
    // The earlier read is not enough when two clicks arrive close together. Whichever erases the
    // entry goes on, and the other stops below, so one opening runs at most one action.
    const bool was_open =
        s.rt->open_selectors.write([&](auto& set) { return set.erase(e.uuid) > 0; });
    if (!was_open) return;
    s.server->close_window(e.uuid, SELECTOR_WINDOW_ID);
    s.rt->execute_action(*s.server, *s.services, s.bungee, e.uuid, *action);
}

// On failure returns nothing and sets `unreadable`, leaving the choice of defaults to the caller.
// The flag is not touched on success, so the caller must start it at false. The server's language
// is not available yet, so Zh is used here and `on_enable` loads again with the real one.
std::optional<LobbyConfig> load_at_construction(const fs::path& path, bool& unreadable) {
    auto loaded = LobbyConfig::load_or_default_for_language(path, ServerLanguage::Zh);
    if (loaded) {
        warn_duplicate_npc_ids(*loaded);
        return std::move(*loaded);
    }
    // Kept from being overwritten: the file may only need a fix by hand.
    logger.warn(fmt::format("Failed to load \"{}\", using defaults: {}", path.string(),
                            loaded.error().message()));
    unreadable = true;
    return std::nullopt;
}

}  // namespace

// A player without a snapshot is still checked by UUID, with an empty name.
bool has_lobby_build_permission(const plugin::ServerHandle& server,
                                const plugin::PermissionProvider& permissions, const Uuid& player) {
    const auto snapshot = server.get_player(player);
    return permissions.has_permission(
        plugin::CommandSender::player(snapshot ? snapshot->name : std::string(), player),
        build_permission);
}

// The item id must match in both modes; `strict` adds the display name. Damage is not compared, so
// callers that care about it test it themselves.
bool matches_lobby_hotbar_item(const types::ItemStack& held, const types::ItemStack& expected,
                               bool strict) {
    if (held.item_id != expected.item_id) return false;
    return !strict || held.display_name() == expected.display_name();
}

void warn_duplicate_npc_ids(const LobbyConfig& config) {
    std::map<std::string_view, std::size_t> seen;
    for (const auto& npc : config.npcs)
        if (++seen[npc.id] == 2)
            logger.warn(fmt::format(
                "Lobby NPC id '{}' is used more than once; clicks by id go to the first", npc.id));
}

// Returns true when the folder was refused, and the caller must then skip loading the world.
bool refuse_outside_world_dir(const std::optional<fs::path>& file, std::string_view world_dir) {
    if (!types::config::climbs_out_of_folder(world_dir)) return false;
    logger.warn(fmt::format(
        "Refused `world_dir` '{}' in \"{}\": a relative folder may not climb out of the server "
        "folder through '..'; the lobby world is not loaded from it",
        world_dir, file ? file->string() : std::string("lobby config")));
    return true;
}

LobbyPlugin::LobbyPlugin() : LobbyPlugin(FromPath{}, fs::path(default_lobby_path)) {}

LobbyPlugin::LobbyPlugin(FromPath, fs::path path) : reload_config_on_enable_(true) {
    bool unreadable = false;
    auto loaded = load_at_construction(path, unreadable);
    // The path is moved into the runtime here, after loading has used it. `on_enable` reads it
    // back from there.
    runtime_ = LobbyRuntime::make(loaded ? std::move(*loaded) : LobbyConfig{}, std::move(path));
    runtime_->config_unreadable.store(unreadable);
}

// There is no path, so the reload in `on_enable` has nothing to read and the given record stays in
// force.
LobbyPlugin::LobbyPlugin(LobbyConfig config)
    : runtime_(LobbyRuntime::make(std::move(config), std::nullopt)) {}

std::unique_ptr<LobbyPlugin> LobbyPlugin::with_config(LobbyConfig config) {
    return std::unique_ptr<LobbyPlugin>(new LobbyPlugin(std::move(config)));
}

std::unique_ptr<LobbyPlugin> LobbyPlugin::with_config_path(fs::path path) {
    return std::unique_ptr<LobbyPlugin>(new LobbyPlugin(FromPath{}, std::move(path)));
}

plugin::PluginMetadata LobbyPlugin::metadata() const {
    plugin::PluginMetadata m;
    m.id = std::string(lobby_plugin_id);
    m.name = "Orvane DizEraz 主大厅";
    m.version = "0.1.0";
    m.authors = {"Orvane 开发团队 (the Orvane team)"};
    m.description = "商业级DizEraz 主大厅：交互式 NPC、实时全息悬浮字、模式选择菜单与保护机制";
    m.api_version = plugin::plugin_api_version;
    return m;
}

plugin::LifecycleResult LobbyPlugin::on_load(const plugin::PluginContext&) {
    return {};
}

// The order matters: config first, then world and spawn point, then the NPCs that stand in that
// world, and the listeners after that. A config or world that fails to load is logged and enabling
// still succeeds.
plugin::LifecycleResult LobbyPlugin::on_enable(const plugin::PluginContext& ctx) {
    LobbyRuntime& rt = *runtime_;
    plugin::ServerHandle& server = *ctx.server;
    const ServerLanguage language = server.language();
    rt.language_value.write([&](ServerLanguage& l) { l = language; });

    if (reload_config_on_enable_) {
        if (auto path = rt.config_path.copy()) {
            std::error_code ec;
            // The English file replaces just the default path, and only if it exists; a path
            // chosen by the caller is kept. The error code overload keeps a failed lookup from
            // throwing.
            if (language == ServerLanguage::En && is_default_lobby_path(*path) &&
                fs::is_regular_file("config/lobby.en.toml", ec)) {
                path = fs::path("config/lobby.en.toml");
                // Stored back so that later users of `config_path` work with the file that is
                // loaded here.
                rt.config_path.write([&](auto& p) { p = *path; });
            }
            auto loaded = LobbyConfig::load_or_default_for_language(*path, language);
            if (!loaded) {
                logger.warn(fmt::format("Failed to reload \"{}\", using existing config: {}",
                                        path->string(), loaded.error().message()));
                // The config from construction stays active, and the flag records that the file
                // could not be read. A later successful load clears it.
                rt.config_unreadable.store(true);
            } else {
                warn_duplicate_npc_ids(*loaded);
                rt.set_config(std::move(*loaded));
                rt.config_unreadable.store(false);
            }
        }
    }

    // Copied out so that the world calls below run without holding the config.
    auto [world, dir, spawn] = rt.config.read(
        [](const LobbyConfig& c) { return std::tuple{c.world_name, c.world_dir, c.spawn}; });
    if (!trim_unicode(dir).empty()) {
        if (!refuse_outside_world_dir(rt.config_path.copy(), dir)) {
            if (auto loaded = server.load_world_readonly(world, dir, "empty"); !loaded)
                logger.warn(fmt::format("Could not load lobby world '{}' from '{}': {}", world, dir,
                                        loaded.error().message()));
        }
    } else {
        // With no folder to load from, the world must already be there; if it is not, a warning is
        // all that happens.
        const auto names = server.world_names();
        if (std::find(names.begin(), names.end(), world) == names.end())
            logger.warn(fmt::format(
                "Lobby world '{}' is not loaded and `world_dir` is empty; configure `world_dir` "
                "in lobby.toml to auto-load it",
                world));
    }
    server.set_world_spawn_location(
        world, Location{spawn.x, spawn.y, spawn.z, spawn.yaw, spawn.pitch, true});
    rt.spawn_all_npcs(server, *ctx.services);

    const Shared s{runtime_, ctx.server, ctx.services, ctx.permissions,
                   plugin::BungeeApi(ctx.server)};
    const auto& bus = *ctx.events;
    const std::string& id = ctx.plugin_id;
    constexpr auto normal = EventPriority::Normal;    // 2
    constexpr auto monitor = EventPriority::Monitor;  // 5
    // Each lambda captures `s` by value because it runs long after this function's locals are
    // gone.
    bus.register_listener<plugin::PlayerJoinEvent>(id, normal, [s](plugin::PlayerJoinEvent& e) {
        s.rt->send_player_to_lobby_on_join(*s.server, *s.services, e.uuid);
    });
    bus.register_listener<plugin::PlayerWorldChangeEvent>(
        id, normal, [s](plugin::PlayerWorldChangeEvent& e) { on_world_change(s, e); });
    bus.register_listener<plugin::PlayerQuitEvent>(
        id, monitor, [s](plugin::PlayerQuitEvent& e) { s.rt->forget_player(*s.server, e.uuid); });
    bus.register_listener<plugin::BlockBreakEvent>(
        id, normal, [s](plugin::BlockBreakEvent& e) { on_block(s, e); });
    bus.register_listener<plugin::BlockPlaceEvent>(
        id, normal, [s](plugin::BlockPlaceEvent& e) { on_block(s, e); });
    bus.register_listener<plugin::PlayerDamageEvent>(
        id, normal, [s](plugin::PlayerDamageEvent& e) { on_damage(s, e); });
    bus.register_listener<plugin::PlayerMoveEvent>(
        id, normal, [s](plugin::PlayerMoveEvent& e) { on_move(s, e); });
    bus.register_listener<plugin::PlayerInteractEntityEvent>(
        id, normal, [s](plugin::PlayerInteractEntityEvent& e) { on_interact_entity(s, e); });
    bus.register_listener<plugin::PlayerInteractEvent>(
        id, normal, [s](plugin::PlayerInteractEvent& e) { on_interact(s, e); });
    bus.register_listener<plugin::InventoryClickEvent>(
        id, normal, [s](plugin::InventoryClickEvent& e) { on_inventory_click(s, e); });
    bus.register_listener<plugin::InventoryCloseEvent>(
        id, monitor, [rt = runtime_](plugin::InventoryCloseEvent& e) {
            if (e.window_id != SELECTOR_WINDOW_ID) return;
            // After a menu choice the entry is already gone, and erasing again is harmless. This
            // covers players who close the window themselves.
            rt->open_selectors.write([&](auto& set) { set.erase(e.uuid); });
            rt->selector_counts.erase(e.uuid);
        });

    // Head turns run four times as often as the refreshes below, since they follow moving players.
    ctx.scheduler->run_timer(
        id, 5, 5, [rt = runtime_](plugin::ServerHandle& srv) { rt->update_npc_looks(srv); });
    // The registry is captured rather than the API itself. The hologram refresh looks the API up
    // on each run, so a service registered later is picked up.
    ctx.scheduler->run_timer(id, 20, 20,
                             [rt = runtime_, services = ctx.services](plugin::ServerHandle& srv) {
                                 rt->refresh_holograms(srv, *services);
                                 rt->refresh_all_scoreboards(srv, *services);
                                 rt->refresh_open_selectors(srv, *services);
                             });

    ctx.register_command(std::make_shared<LobbyCommand>(runtime_));
    ctx.register_command(std::make_shared<LobbyHubCommand>(runtime_));
    ctx.register_command(std::make_shared<NpcCommand>(runtime_));
    ctx.register_command(std::make_shared<SetLobbyCommand>(runtime_));

    logger.info(
        fmt::format("orvane-lobby enabled: world='{}', npcs={}", world, rt.active_npcs().size()));
    return {};
}

plugin::LifecycleResult LobbyPlugin::on_disable(const plugin::PluginContext& ctx) {
    LobbyRuntime& rt = *runtime_;
    plugin::ServerHandle& server = *ctx.server;
    rt.despawn_all_npcs(server);
    // The set is emptied before the windows are closed, so a close event that follows finds
    // nothing left to remove.
    const std::unordered_set<Uuid> open =
        rt.open_selectors.write([](auto& set) { return std::exchange(set, {}); });
    rt.selector_counts.clear();
    rt.sidebar_cache.clear();
    for (const Uuid& p : open) server.close_window(p, SELECTOR_WINDOW_ID);
    rt.unhide_all_players(server);
    // The runtime object can outlive this call, so cooldowns and pending transfers are cleared to
    // keep them out of a later enable.
    rt.visibility_cooldowns.write([](auto& m) { m.clear(); });
    rt.npc_click_cooldowns.write([](auto& m) { m.clear(); });
    rt.pending_lobby_transfers.write([](auto& s) { s.clear(); });
    return {};
}

}  // namespace orvane::lobby
