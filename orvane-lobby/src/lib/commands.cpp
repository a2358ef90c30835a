// The lobby's commands.
#include "orvane/lobby/commands.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/dizeraz_api/api.hpp"
#include "orvane/lobby/npc_skins.hpp"
#include "orvane/lobby/plugin.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::lobby {

namespace {

namespace fs = std::filesystem;
using types::ChatColor;
using types::ChatComponent;

constexpr common::log::Logger logger{"orvane_lobby"};

void reply(const plugin::CommandContext& ctx, ChatColor color, std::string text) {
    ctx.reply(ChatComponent::text(std::move(text)).color(color));
}

// The context's registry; a context without one finds no services.
const plugin::ServiceRegistry& services_of(const plugin::CommandContext& ctx) {
    static const plugin::ServiceRegistry none;
    return ctx.services ? *ctx.services : none;
}

plugin::CommandDescription lobby_command(const LobbyRuntime& rt, std::string name,
                                         std::vector<std::string> aliases) {
    const ServerLanguage language = rt.language();
    return plugin::CommandDescription{
        name, std::move(aliases),
        std::string(texts::text("command.return_dizeraz_main_lobby").in(language)), "/" + name,
        std::nullopt};
}

}  // namespace

void send_to_lobby(LobbyRuntime& rt, const plugin::CommandContext& ctx) {
    plugin::ServerHandle& server = *ctx.server;
    const ServerLanguage language = server.language();
    if (!ctx.sender.is_player()) {
        reply(ctx, ChatColor::Red,
              std::string(texts::text("command.only_players_can_use").in(language)));
        return;
    }
    const Uuid player = ctx.sender.uuid;
    const std::string lobby = rt.world_name();
    const auto world = server.player_world(player);
    const bool in_lobby = world && *world == lobby;
    const DizerazHandle dizeraz = find_dizeraz(services_of(ctx));
    bool done = false;
    if (dizeraz && dizeraz->player_arena(player)) {
        if (!in_lobby) rt.pending_lobby_transfers.write([&](auto& s) { s.insert(player); });
        const bool left = dizeraz->leave_arena(player).has_value();
        if (!in_lobby) {
            const bool pending =
                rt.pending_lobby_transfers.write([&](auto& s) { return s.erase(player) > 0; });
            const auto now = server.player_world(player);
            if (left && now && *now == lobby) {
                if (pending) rt.apply_lobby_state(server, services_of(ctx), player);
                done = true;
            }
        }
    }
    if (!done) rt.send_player_to_lobby(server, services_of(ctx), player);
    reply(ctx, ChatColor::Green,
          std::string(texts::text("command.teleported_dizeraz_lobby").in(language)));
}

void cleanup_old_lobby_world(LobbyRuntime& rt, plugin::ServerHandle& server,
                             std::string_view old_world) {
    const auto players = server.online_players_in_world(old_world);
    for (const auto& p : players) {
        rt.selector_counts.erase(p.uuid);
        const bool had = rt.open_selectors.write([&](auto& s) { return s.erase(p.uuid) > 0; });
        if (had) server.close_window(p.uuid, SELECTOR_WINDOW_ID);
        rt.sidebar_cache.erase(p.uuid);
        server.clear_sidebar_scoreboard(p.uuid);
        rt.clear_visibility_pairs(server, p.uuid);
    }
    rt.players_hiding_others.write([&](auto& s) {
        for (const auto& p : players) s.erase(p.uuid);
    });
}

plugin::CommandDescription LobbyCommand::describe() const {
    return lobby_command(*runtime_, "lobby", {"l"});
}
common::Result<void> LobbyCommand::execute(const plugin::CommandContext& ctx) {
    send_to_lobby(*runtime_, ctx);
    return {};
}
plugin::CommandDescription LobbyHubCommand::describe() const {
    return lobby_command(*runtime_, "hub", {});
}
common::Result<void> LobbyHubCommand::execute(const plugin::CommandContext& ctx) {
    send_to_lobby(*runtime_, ctx);
    return {};
}

// ---- /npc ----

plugin::CommandDescription NpcCommand::describe() const {
    const ServerLanguage language = runtime_->language();
    return plugin::CommandDescription{
        "npc",
        {},
        std::string(texts::text("command.manage_dizeraz_lobby_npcs").in(language)),
        "/npc <list|reload|tp <id>>",
        std::string(admin_permission)};
}

namespace {

void npc_list(LobbyRuntime& rt, const plugin::CommandContext& ctx, ServerLanguage language) {
    const auto npcs = rt.active_npcs();
    if (npcs.empty()) {
        reply(ctx, ChatColor::Yellow,
              std::string(texts::text("command.no_lobby_npcs_currently").in(language)));
        return;
    }
    std::string text = texts::text("command.lobby_npcs").format(language, npcs.size());
    for (const auto& n : npcs)
        text += fmt::format("\n§7- §b{} §8(eid={}, action={}, pos={:.1f},{:.1f},{:.1f})", n.id,
                            n.entity_id.raw(), n.action, n.location.x, n.location.y, n.location.z);
    ctx.reply(ChatComponent::from_legacy_str(text));
}

void npc_tp(LobbyRuntime& rt, const plugin::CommandContext& ctx, ServerLanguage language) {
    plugin::ServerHandle& server = *ctx.server;
    if (ctx.args.size() < 2) {
        reply(ctx, ChatColor::Red,
              std::string(texts::text("command.usage_npc_tp_id").in(language)));
        return;
    }
    if (!ctx.sender.is_player()) {
        reply(ctx, ChatColor::Red,
              std::string(texts::text("command.only_players_can_teleport").in(language)));
        return;
    }
    const std::string wanted = ascii_lower(ctx.args[1]);
    const auto npcs = rt.active_npcs();
    const auto it = std::find_if(npcs.begin(), npcs.end(), [&](const SpawnedLobbyNpc& n) {
        return ascii_lower(n.id) == wanted;
    });
    if (it == npcs.end()) {
        reply(ctx, ChatColor::Red,
              texts::text("command.npc_not_found").format(language, ctx.args[1]));
        return;
    }
    const Uuid player = ctx.sender.uuid;
    if (const DizerazHandle dz = find_dizeraz(services_of(ctx)); dz && dz->player_arena(player))
        (void)dz->leave_arena(player);
    server.anticheat_exempt_ticks(player, 40);
    const std::string lobby = rt.world_name();
    const auto world = server.player_world(player);
    if (world && *world == lobby) {
        (void)server.teleport_player(player, it->location);
    } else {
        (void)server.transfer_player_world(player, lobby, it->location);
    }
    reply(ctx, ChatColor::Green, texts::text("command.teleported_npc").format(language, it->id));
}

common::Result<void> npc_reload(LobbyRuntime& rt, const plugin::CommandContext& ctx,
                                ServerLanguage language) {
    plugin::ServerHandle& server = *ctx.server;
    std::size_t count = 0;
    {
        common::MutexLock lock(rt.npc_lock);
        if (auto path = rt.config_path.copy()) {
            auto loaded = LobbyConfig::load_or_default_for_language(*path, server.language());
            if (!loaded) return std::unexpected(std::move(loaded.error()));
            warn_duplicate_npc_ids(*loaded);
            const std::string old_world = rt.world_name();
            const LobbyConfig& next = *loaded;
            const auto names = server.world_names();
            if (std::find(names.begin(), names.end(), next.world_name) == names.end()) {
                if (!trim_unicode(next.world_dir).empty()) {
                    if (!refuse_outside_world_dir(path, next.world_dir)) {
                        if (auto w = server.load_world_readonly(next.world_name, next.world_dir,
                                                                "empty");
                            !w)
                            logger.warn(fmt::format("Could not load lobby world '{}' from '{}': {}",
                                                    next.world_name, next.world_dir,
                                                    w.error().message()));
                    }
                } else {
                    logger.warn(fmt::format(
                        "Lobby world '{}' is not loaded and `world_dir` is empty; configure "
                        "`world_dir` to auto-load it",
                        next.world_name));
                }
            }
            if (next.world_name != old_world) cleanup_old_lobby_world(rt, server, old_world);
            server.set_world_spawn_location(
                next.world_name, Location{next.spawn.x, next.spawn.y, next.spawn.z, next.spawn.yaw,
                                          next.spawn.pitch, true});
            rt.set_config(std::move(*loaded));
            rt.config_unreadable.store(false);
        }
        rt.spawn_all_npcs_locked(server, services_of(ctx));
        count = rt.active_npcs().size();
    }
    reply(ctx, ChatColor::Green,
          texts::text("command.reloaded_lobby_config_respawned").format(language, count));
    return {};
}

}  // namespace

common::Result<void> NpcCommand::execute(const plugin::CommandContext& ctx) {
    const ServerLanguage language = ctx.server->language();
    const std::string sub = ctx.args.empty() ? "list" : ascii_lower(ctx.args[0]);
    if (sub == "list") {
        npc_list(*runtime_, ctx, language);
    } else if (sub == "tp") {
        npc_tp(*runtime_, ctx, language);
    } else if (sub == "reload") {
        return npc_reload(*runtime_, ctx, language);
    } else {
        reply(ctx, ChatColor::Red,
              texts::text("command.unknown_subcommand_usage_npc").format(language, sub));
    }
    return {};
}

std::vector<std::string> NpcCommand::tab_complete(const plugin::CommandContext& ctx) {
    std::vector<std::string> out;
    if (ctx.args.size() <= 1) {
        const std::string prefix = ctx.args.empty() ? "" : ascii_lower(ctx.args[0]);
        for (std::string_view word : {"list", "reload", "tp"})
            if (word.starts_with(prefix)) out.emplace_back(word);
    } else if (ctx.args.size() == 2 && ascii_lower(ctx.args[0]) == "tp") {
        const std::string prefix = ascii_lower(ctx.args[1]);
        for (const auto& n : runtime_->active_npcs())
            if (ascii_lower(n.id).starts_with(prefix)) out.push_back(n.id);
    }
    return out;
}

// ---- /setlobby ----

plugin::CommandDescription SetLobbyCommand::describe() const {
    const ServerLanguage language = runtime_->language();
    return plugin::CommandDescription{
        "setlobby",
        {},
        std::string(texts::text("command.set_dizeraz_lobby_spawn").in(language)),
        "/setlobby",
        std::string(admin_permission)};
}

common::Result<void> SetLobbyCommand::execute(const plugin::CommandContext& ctx) {
    LobbyRuntime& rt = *runtime_;
    plugin::ServerHandle& server = *ctx.server;
    const ServerLanguage language = ctx.server->language();
    if (!ctx.sender.is_player()) {
        reply(ctx, ChatColor::Red,
              std::string(texts::text("command.only_players_can_execute").in(language)));
        return {};
    }
    const auto player = server.get_player(ctx.sender.uuid);
    if (!player) return {};
    const std::string& world = player->world;
    if (const DizerazHandle dz = find_dizeraz(services_of(ctx))) {
        for (const auto& arena : dz->arenas()) {
            if (dz->arena_world(arena.id) == world) {
                reply(ctx, ChatColor::Red,
                      texts::text("command.cannot_set_dizeraz_arena").format(language, world));
                return {};
            }
        }
    }
    const double void_y = rt.config.read([](const LobbyConfig& c) { return c.void_y; });
    const Location at = player->location;
    if (void_y > at.y) {
        reply(ctx, ChatColor::Red,
              texts::text("command.current_y_below_lobby").format(language, at.y, void_y));
        return {};
    }
    bool changed = false;
    bool cleared = false;
    std::string old_world;
    std::string old_dir;
    std::string new_dir;
    {
        common::MutexLock lock(rt.npc_lock);
        const auto path = rt.config_path.copy();
        if (path && rt.config_unreadable.load()) {
            reply(ctx, ChatColor::Red,
                  texts::text("command.lobby_config_could_not").format(language, path->string()));
            return {};
        }
        LobbyConfig next = rt.config.copy();
        old_world = next.world_name;
        old_dir = next.world_dir;
        changed = old_world != world;
        next.world_name = world;
        next.spawn = LobbySpawnConfig{at.x, at.y, at.z, at.yaw, at.pitch};
        if (changed && !trim_unicode(next.world_dir).empty()) {
            std::string trimmed = next.world_dir;
            while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
            const std::string last = fs::path(trimmed).filename().string();
            if (last.empty() || last == "." || last == ".." || last != world) {
                next.world_dir.clear();
                cleared = true;
            }
        }
        new_dir = next.world_dir;
        if (path) {
            if (auto saved = next.save(*path); !saved)
                return std::unexpected(std::move(saved.error()));
        }
        if (changed) cleanup_old_lobby_world(rt, server, old_world);
        rt.set_config(std::move(next));
        server.set_world_spawn_location(world, Location{at.x, at.y, at.z, at.yaw, at.pitch, true});
        if (changed) rt.spawn_all_npcs_locked(server, services_of(ctx));
    }
    reply(
        ctx, ChatColor::Green,
        texts::text("command.updated_lobby_spawn_world").format(language, world, at.x, at.y, at.z));
    if (cleared) {
        logger.warn(fmt::format(
            "Lobby world changed from '{}' to '{}'; cleared mismatched world_dir '{}' to prevent "
            "loading the old world directory on next startup",
            old_world, world, old_dir));
        reply(ctx, ChatColor::Yellow,
              texts::text("command.note_lobby_world_changed")
                  .format(language, old_world, world, old_dir, world));
    } else if (changed && trim_unicode(new_dir).empty()) {
        reply(ctx, ChatColor::Yellow,
              texts::text("command.note_lobby_world_dir_empty").format(language, world));
    }
    return {};
}

}  // namespace orvane::lobby
