// Acting on the anticheat's findings for one packet, on the connection task
// of the player who sent it; and the bypass and alert rights of a player.
#include "orvane/server/anticheat_bridge/bridge.hpp"

#include <fmt/format.h>

#include "orvane/anticheat/engine.hpp"
#include "orvane/common/log.hpp"
#include "orvane/common/saturate.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/chunk_sync.hpp"
#include "orvane/server/play/handler.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/server/tracking/players.hpp"
#include "texts.hpp"

namespace orvane::server::anticheat_bridge {

namespace {

namespace cb = protocol::packets::play::clientbound;
using anticheat::CheckType;
using anticheat::CheckViolation;
// Turns the findings for one packet into a verdict for the caller and carries out what they
// demand: plug-in events, log lines, staff alerts, a kick or ban, and at most one setback.
// process_violations_with_movement notes the player's teleport epoch and world before any event
// fires, handles the findings in order, and leaves the setback to the end. apply_setback works
// only while that epoch still holds, then raises it and uses the new value to notice a later
// teleport. sync_player_anticheat_perms stands apart and brings a player's exemption and alert
// subscription in line with its permissions.
constexpr common::log::Logger logger{"orvane_server::anticheat"};

bool resends_blocks(CheckType c) {
    return c == CheckType::Fly || c == CheckType::NoFall || c == CheckType::Phase ||
           c == CheckType::Step;
}

// A kick or ban may carry a fallback setback, used when a plug-in calls the punishment off, so it
// counts here too.
bool asks_setback(const CheckViolation& v) {
    return v.fallback_setback.has_value() ||
           std::holds_alternative<anticheat::action::Setback>(v.action);
}

// Floors before the shift, so -0.5 becomes block -1 and chunk -1; cutting off the fraction would
// give chunk 0.
std::int32_t chunk_of(double c) {
    return common::saturating_floor_i32(c) >> 4;
}

void send_alerts(ServerInner& server, const CheckViolation& v, bool en,
                 const std::vector<common::Uuid>& subscribers, const std::string& node) {
    if (subscribers.empty()) return;
    const auto text = types::ChatComponent::from_legacy_str(v.format_staff_alert_localized(en));
    for (const auto& id : subscribers) {
        // Comes before the permission check, so a muted subscriber is passed over but stays
        // subscribed.
        if (server.anticheat_alerts_off.contains(id)) continue;
        if (server.permissions && server.permissions->player_has_permission(id, node)) {
            if (server.handle) (void)server.handle->send_message(id, text);
        } else {
            // The right is checked again at each alert: a subscriber who has lost it is
            // unsubscribed here, as is one met while there is no permission service.
            server.anticheat->set_alerts(id, false);
        }
    }
}

// Fly, NoFall, Phase and Step may have let the client walk into blocks it
// now shows wrongly: the 27 around the centre go back to it.
void resend_blocks_around(ServerInner& server, ConnectedPlayer& player, const std::string& world,
                          const types::Location& centre) {
    auto w = server.worlds->get_world(world);
    if (!w) return;
    // Flooring finds the block that holds the point: a centre of (10.7, 0.0, -3.2) gives (10, 0,
    // -4). There the layer at y = -1 is skipped below, which leaves at most 18 blocks to send.
    const std::int32_t cx = common::saturating_floor_i32(centre.x);
    const std::int32_t cy = common::saturating_floor_i32(centre.y);
    const std::int32_t cz = common::saturating_floor_i32(centre.z);
    for (std::int32_t dx = -1; dx <= 1; ++dx)
        for (std::int32_t dy = -1; dy <= 1; ++dy)
            for (std::int32_t dz = -1; dz <= 1; ++dz) {
                const types::BlockPos pos = types::BlockPos{cx, cy, cz}.offset(dx, dy, dz);
                if (pos.y < 0 || pos.y > 255) continue;
                // A position without an answer is skipped, so the client is not told of air where
                // the server does not know the block.
                if (auto s = w->get_block_if_loaded_or_empty(pos))
                    player.send(cb::BlockChange{pos, types::BlockState(*s)});
            }
}

// Moves the player on the server first, then brings chunks and viewers in line, and only then
// sends the client its position. The epoch is compared again between these steps, because another
// teleport may overtake this one once the locks are released.
void apply_setback(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                   const std::string& world_name, std::uint64_t revision, const types::Location& to,
                   const std::optional<types::Location>& movement, bool resend) {
    std::uint64_t g = 0;
    std::pair<std::int32_t, std::int32_t> old_chunk;
    {
        // Held until the engine has been told below, so the player's world cannot change between
        // the check against world_name and that call. The ground test runs before the state lock
        // is taken, which keeps block reads out of it.
        auto wl = player->world.read();
        auto w = server.worlds->get_world(world_name);
        const bool supported = to.on_ground && w &&
                               play::handler::is_server_supported_on_ground(
                                   *w, to.x, to.y, to.z, player->protocol_version);
        {
            auto sl = player->state.lock();
            // A different world or epoch means the player was moved after the findings were taken
            // up; setting it back now would undo that newer move.
            if (*wl != world_name ||
                player->teleport_epoch.load(std::memory_order_acquire) != revision)
                return;
            // Must be read before the location is overwritten, or the chunk comparison further
            // down would never see a change.
            old_chunk = {chunk_of(sl->location.x), chunk_of(sl->location.z)};
            // The on_ground flag of the target is not enough: the fall is forgotten only when the
            // server's own blocks carry the player there.
            if (supported) player->reset_fall();
            *player->last_air_dy.lock() = 0.0;
            // Raised before the epoch, so a thread that sees the new epoch also sees this teleport
            // as pending.
            player->pending_teleports.fetch_add(1, std::memory_order_acq_rel);
            sl->location = to;
            // fetch_add gives the old value, so g is the epoch this setback owns: from revision 4
            // it becomes 5, and any other value later means a newer teleport.
            g = player->teleport_epoch.fetch_add(1, std::memory_order_acq_rel) + 1;
        }
        if (player->teleport_epoch.load(std::memory_order_acquire) == g && server.anticheat)
            server.anticheat->on_player_setback(player->uuid(), world_name, to);
    }
    // When a newer teleport has taken over, this one will send no position, so its pending count
    // is taken back. A true result must end the setback at once, since a second call would take
    // the count back twice.
    const auto moved_on = [&] {
        if (player->teleport_epoch.load(std::memory_order_acquire) == g) return false;
        player->pending_teleports.fetch_sub(1, std::memory_order_acq_rel);
        return true;
    };
    if (moved_on()) return;
    player->mark_movement_synced(world_name, to);
    // The location already is the target here, so both syncs work from the new place, and they run
    // before the client is sent its position.
    if (std::pair{chunk_of(to.x), chunk_of(to.z)} != old_chunk) {
        if (server.chunks)
            play::handler::sync_chunks_around_current_state_ext(*server.chunks, player, true, true);
        if (server.game) sync_player_visibility_for_target(server.game->tracking, player);
    }
    // The centre is where the movement led, since the client may show wrong blocks there; without
    // a movement it is the target.
    if (resend) resend_blocks_around(server, *player, world_name, movement ? *movement : to);
    // The chunk and block work above can take a while, so the epoch is checked once more before
    // anything tells the client to move.
    if (moved_on()) return;
    if (server.anticheat) server.anticheat->on_player_setback(player->uuid(), world_name, to);
    player->send_held_teleport(cb::PlayerPosLook{to.x, to.y, to.z, to.yaw, to.pitch, 0});
    player->mark_movement_synced(world_name, to);
    const std::int32_t eid = player->entity_id.raw();
    broadcast_world_except(
        server, world_name, player->uuid(),
        cb::EntityTeleport{eid, entities::fixed_point(to.x), entities::fixed_point(to.y),
                           entities::fixed_point(to.z),
                           static_cast<std::int8_t>(entities::angle_byte(to.yaw)),
                           static_cast<std::int8_t>(entities::angle_byte(to.pitch)), to.on_ground});
    // The teleport packet turns the body only; viewers need this one to see the head turn.
    broadcast_world_except(
        server, world_name, player->uuid(),
        cb::EntityHeadLook{eid, static_cast<std::int8_t>(entities::angle_byte(to.yaw))});
    if (server.game) sync_carried_passenger(server.game->tracking, player->uuid(), world_name, to);
}

// Kick or ban; false when a plug-in called it off.
bool punish(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
            const CheckViolation& v, bool ban, bool en, std::string_view check) {
    const auto language = texts::language_of(en);
    plugin::AnticheatPunishEvent event;
    event.player_name = v.player_name;
    event.check = std::string(check);
    event.action = ban ? "ban" : "kick";
    event.uuid = player->uuid();
    event.vl = v.vl;
    // Fired before anything is logged, stored or sent, so a plug-in that cancels leaves no trace
    // of the punishment and the caller can fall back to a setback.
    server.event_bus->fire(event);
    if (event.cancelled) return false;
    const std::string_view what =
        ban ? texts::text("bridge.anticheat_auto_banned_player").in(language)
            : texts::text("bridge.anticheat_auto_kicked_player").in(language);
    logger.warn(what, {{"player", v.player_name},
                       {"uuid", player->uuid().to_string()},
                       {"check", check},
                       {"vl", v.vl},
                       {"max_vl", v.max_vl},
                       {"action", ban ? "ban" : "kick"},
                       {"detail", v.detail}});
    // The ban is entered before the kick, so a player who reconnects at once already meets it.
    if (ban && server.ban_list) {
        std::optional<persistence::WriteFailure> failure;
        server.ban_list->ban_player(
            player->uuid(), player->name(),
            std::string(texts::text("bridge.suspected_cheating").in(language)), "AntiCheat",
            &failure);
        // The ban holds in memory and the player still goes.
        if (failure)
            logger.error("Could not write the ban list",
                         {{"file", failure->file.string()}, {"error", failure->error}});
    }
    const std::string_view screen =
        ban ? texts::text("bridge.have_permanently_banned_from").in(language)
            : texts::text("bridge.have_kicked_from_server").in(language);
    player->kick(types::ChatComponent::from_legacy_str(screen));
    return true;
}

}  // namespace

BridgeVerdict process_violations_with_movement(ServerInner& server,
                                               const std::shared_ptr<ConnectedPlayer>& player,
                                               anticheat::Findings findings,
                                               std::optional<types::Location> movement) {
    BridgeVerdict verdict;
    if (findings.empty() || !server.anticheat) return verdict;
    // Gathered over all findings up front, including those a plug-in cancels later: the revert at
    // the end has to know that a setback was asked for even when none is left.
    bool no_setback = true, resend = false;
    for (const auto& v : findings) {
        no_setback = no_setback && !asks_setback(v);
        resend = resend || resends_blocks(v.check);
    }
    // Taken before the events fire, as a plug-in may teleport the player in its handler; the
    // setback is then dropped.
    const std::uint64_t revision = player->teleport_epoch.load(std::memory_order_acquire);
    const std::string world_name = player->current_world();
    std::string node;
    {
        // Only the node is copied under the lock, so no event handler or permission lookup runs
        // while the configuration is held.
        auto lock = server.live_config.read();
        node = lock->anticheat.alert_permission;
    }
    const bool en = server.english();
    const auto language = server.config.language;
    const auto subscribers = server.anticheat->alert_subscribers();

    for (const auto& v : findings) {
        const std::string_view check = anticheat::localized_name(v.check, en);
        plugin::AnticheatViolationEvent event;
        event.player_name = v.player_name;
        event.check = std::string(check);
        event.detail = v.detail;
        event.uuid = player->uuid();
        event.vl = v.vl;
        event.max_vl = v.max_vl;
        server.event_bus->fire(event);
        if (event.cancelled) {
            // Gives back just the level this finding added. The finding then has no further
            // effect: no log line, no alert and no part in the verdict.
            server.anticheat->refund_violation_vl(player->uuid(), v.check, v.vl_added);
            continue;
        }
        logger.warn(texts::text("bridge.anticheat_violation_triggered").in(language),
                    {{"player", v.player_name},
                     {"check", check},
                     {"vl", v.vl},
                     {"max_vl", v.max_vl},
                     {"detail", v.detail}});
        send_alerts(server, v, en, subscribers, node);
        if (v.cancel) verdict.cancel = true;
        if (std::holds_alternative<anticheat::action::Cancel>(v.action)) {
            verdict.cancel = true;
        } else if (const auto* s = std::get_if<anticheat::action::Setback>(&v.action)) {
            // A later finding overwrites an earlier target, so with two setbacks in one packet the
            // last one counts.
            verdict.setback = s->location;
            verdict.cancel = true;
        } else if (std::holds_alternative<anticheat::action::Kick>(v.action) ||
                   std::holds_alternative<anticheat::action::Ban>(v.action)) {
            const bool ban = std::holds_alternative<anticheat::action::Ban>(v.action);
            if (punish(server, player, v, ban, en, check)) {
                verdict.cancel = true;
                verdict.removed = true;
                // The player is gone, so the remaining findings are not handled and a setback
                // chosen earlier is not applied.
                return verdict;
            }
            if (v.fallback_setback) {
                verdict.setback = v.fallback_setback;
                verdict.cancel = true;
            }
        }
    }
    if (verdict.setback) {
        apply_setback(server, player, world_name, revision, *verdict.setback, movement, resend);
    } else if (!no_setback && !verdict.cancel && movement &&
               player->teleport_epoch.load(std::memory_order_acquire) == revision) {
        server.anticheat->revert_cancelled_setback(player->uuid(), *movement);
    }
    return verdict;
}

void sync_player_anticheat_perms(ServerInner& server, const common::Uuid& player) {
    if (!server.anticheat) return;
    types::config::AnticheatConfig settings;
    {
        // The settings are copied so that the permission lookups below run without the
        // configuration lock.
        auto lock = server.live_config.read();
        settings = lock->anticheat;
    }
    const auto has = [&](const std::string& node) {
        return server.permissions && server.permissions->player_has_permission(player, node);
    };
    // Set in both directions, so a player who loses the permission and is not on the exempted list
    // is checked again.
    server.anticheat->set_player_exempt(
        player, has(settings.bypass_permission) || server.anticheat_exempted.contains(player));
    if (has(settings.alert_permission)) {
        // A player who muted alerts keeps the subscription as it is; without the right it is
        // switched off, muted or not.
        if (!server.anticheat_alerts_off.contains(player))
            server.anticheat->set_alerts(player, true);
    } else {
        server.anticheat->set_alerts(player, false);
    }
}

}  // namespace orvane::server::anticheat_bridge
