// The dispatch of serverbound play packets and the small session packets
// handled inline: keep-alive, held slot, swing, entity action, window close,
// abilities, client settings and plug-in messages.
#include "orvane/server/play/handler.hpp"

#include <chrono>

#include "orvane/anticheat/engine.hpp"
#include "orvane/common/log.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/protocol/bungee.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/keepalive.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/play/chat.hpp"
#include "orvane/server/play/chunk_sync.hpp"
#include "orvane/server/play/melee.hpp"
#include "orvane/server/play/respawn.hpp"
#include "orvane/server/play/windows.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server::play::handler {

using namespace types::versions;

namespace {

namespace cb = protocol::packets::play::clientbound;
namespace sb = protocol::packets::play::serverbound;
constexpr common::log::Logger logger{"orvane_server::play"};
// The least time between two chunk resyncs caused by view distance changes; client_settings puts
// faster changes off.
constexpr auto kViewResyncInterval = std::chrono::milliseconds(500);

// Engine milliseconds + 1 (0 means never), from the chunk services' clock.
std::uint64_t stamp_now(const ServerInner& server) {
    // Set on the first call and used when the chunk services offer no clock, so such stamps begin
    // near 1. The two sources count from different origins, so stamps from one do not compare with
    // those of the other.
    static const Instant start = Clock::now();
    const std::uint64_t ms =
        server.chunks && server.chunks->clock_ms
            ? server.chunks->clock_ms()
            : static_cast<std::uint64_t>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                      .count());
    return ms == UINT64_MAX ? ms : ms + 1;
}

// Folds only A to Z, so the result does not depend on the locale and other bytes must match
// exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Stops at zero, where an unsigned decrement would wrap to a huge count. A failed exchange reloads
// v, so the test for zero is repeated on the fresh value.
void lower_counter(std::atomic<std::uint64_t>& counter) {
    std::uint64_t v = counter.load(std::memory_order_acquire);
    while (v > 0 && !counter.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel)) {
    }
}

// Metadata at once the first time in a tick; later changes in that tick wait for the visual flush.
// Only the player's trackers receive it.
void broadcast_metadata_throttled(ServerInner& server,
                                  const std::shared_ptr<ConnectedPlayer>& player) {
    record_player_metadata_change(server.game->tracking, *player, player->current_world());
}

types::Location current_location(const ConnectedPlayer& player) {
    auto lock = player.state.read();
    return lock->location;
}

// A move the server applied (or rolled back) carries the player's passenger
// along, and a new chunk re-decides who sees the player.
void movement(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
              const MovementSample& sample, bool has_position, KeptFields kept = KeptFields::none) {
    MovementEnds ends;
    // Fills in ends: the location before, and where known the one after and whether a chunk border
    // was crossed.
    handle_movement(server, player, sample, has_position, ends, kept);
    // A move that read nothing (a dead player's) changed nothing either.
    if (!ends.before) return;
    const types::Location& before = *ends.before;
    const types::Location after = ends.after ? *ends.after : current_location(*player);
    // An exact comparison of the position alone. A packet that turned the head but moved nothing
    // needs neither a passenger update nor a new visibility pass.
    if (after.x == before.x && after.y == before.y && after.z == before.z) return;
    const TrackingContext& tracking = server.game->tracking;
    if (tracking.passengers.passenger_by_vehicle.contains(player->uuid())) {
        sync_carried_passenger(tracking, player->uuid(), player->current_world(), after);
    }
    // The crossed flag is used only together with a reported end location. Without one, both
    // chunks are worked out from the two locations.
    const bool crossed =
        ends.after ? ends.crossed_chunk : entities::chunk_of(before) != entities::chunk_of(after);
    if (crossed) sync_player_visibility_for_target(tracking, player);
}

void held_item_change(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                      std::int16_t slot) {
    // The anticheat sees the raw slot before the range test below, so it can judge values that
    // would otherwise be silently ignored.
    if (server.anticheat) {
        const auto verdict = anticheat_bridge::process_violations(
            server, player, server.anticheat->check_held_slot(player->uuid(), slot));
        if (verdict.removed) return;
        if (verdict.cancel) {
            // On a cancel nothing has been stored yet, so the server's own held slot is sent and
            // the client switches back to it.
            std::int8_t held = 0;
            {
                auto lock = player->state.read();
                held = static_cast<std::int8_t>(lock->inventory.held_slot);
            }
            player->send(cb::HeldItemChange{held});
            return;
        }
    }
    // One comparison covers both ends: -1 becomes 65535 as unsigned and is refused along with 9
    // and above.
    if (static_cast<std::uint16_t>(slot) > 8) return;
    // Done before the test for an unchanged slot, so even a packet that repeats the current slot
    // ends a dig or an item use.
    player->digging.store(false, std::memory_order_release);
    // Ending the use tells the anticheat and shows the lowered item to the trackers.
    clear_active_item_use(server.game->tracking, *player);
    std::optional<types::ItemStack> new_item;
    bool differ = false;
    {
        auto lock = player->state.lock();
        auto& inv = lock->inventory;
        if (inv.held_slot == slot) return;
        // Copied before the held slot moves. Trackers see the item and not the slot number, so a
        // switch between equal stacks records nothing.
        const auto old_item = inv.slots[36 + inv.held_slot];
        inv.held_slot = static_cast<std::uint8_t>(slot);
        new_item = inv.slots[36 + inv.held_slot];
        differ = old_item != new_item;
    }
    if (differ) {
        record_player_equipment_change(server.game->tracking, *player, player->current_world(), 0,
                                       std::move(new_item));
    }
}

void arm_swing(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player) {
    if (player->dead.load(std::memory_order_acquire)) return;
    std::optional<types::ItemStack> held;
    {
        auto lock = player->state.read();
        if (lock->gamemode == types::GameMode::Spectator) return;
        held = lock->inventory.slots[36 + lock->inventory.held_slot];
    }
    const std::uint64_t now = stamp_now(server);
    const std::uint64_t last = player->last_interact_ms.load(std::memory_order_acquire);
    const std::uint64_t dig = player->dig_started_ms.load(std::memory_order_acquire);
    // A stamp ahead of the clock counts as no time passed instead of wrapping. Stamp 0 means never
    // and would look very old, so callers test for it separately.
    auto since = [&](std::uint64_t stamp) { return now > stamp ? now - stamp : 0; };
    bool digging_swing = false;
    const bool was_digging = player->digging.load(std::memory_order_acquire);
    // Each swing in an active dig renews the stamp, so steady swinging keeps it alive. After a
    // stamp of 1000, a swing at 1500 is a digging swing and moves the stamp to 1500; one at 1501
    // instead ends the dig and counts as an ordinary swing.
    if (was_digging) {
        if (dig == 0 || since(dig) < 501) {
            player->dig_started_ms.store(now, std::memory_order_release);
            digging_swing = true;
        } else {
            player->digging.store(false, std::memory_order_release);
        }
    } else {
        // The dig has already ended, but a swing up to 150 ms after its last stamp still belongs
        // to it and is not judged as a hit in the air.
        digging_swing = dig != 0 && since(dig) <= 150;
    }
    // Only ordinary swings are judged. A cancel has no effect here, since there is nothing to put
    // back; a removed verdict ends the handling before plug-ins and trackers hear of the swing.
    if (server.anticheat) {
        if (digging_swing) {
            server.anticheat->on_arm_swing_digging(player->uuid(), server.engine_ms());
        } else {
            const auto verdict = anticheat_bridge::process_violations(
                server, player, server.anticheat->on_arm_swing(player->uuid(), server.engine_ms()));
            if (verdict.removed) return;
        }
    }
    // Plug-ins get a left click without a block, but not during an active dig and not within 60 ms
    // of a digging or placement packet, which would make one click look like two. With the last
    // such packet at 1000, a swing at 1060 stays silent and one at 1061 fires.
    if (!(digging_swing && was_digging) && (last == 0 || since(last) > 60)) {
        plugin::PlayerInteractEvent event;
        event.item = held;
        event.uuid = player->uuid();
        event.right_click = false;
        event.face = 255;
        server.event_bus->fire(event);
    }
    record_player_swing(server.game->tracking, *player, player->current_world());
}

void entity_action(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                   sb::EntityActionKind action) {
    const bool blind = player->effect_amplifier(15, server.current_tick()).has_value();
    bool changed = false, sneaking = false, sprinting = false;
    {
        auto lock = player->state.lock();
        auto& s = *lock;
        const bool old_sneak = s.sneaking, old_sprint = s.sprinting;
        // Values without a case change nothing, though the anticheat is still told the state
        // below.
        switch (static_cast<std::uint8_t>(action)) {
            case 0:
                s.sneaking = true;
                s.sprinting = false;
                break;
            case 1:
                s.sneaking = false;
                break;
            case 3: {
                // The result is stored either way, so a refused start also ends a sprint under
                // way. At food 6 a survival player is refused, at 7 allowed. Sneaking and
                // blindness refuse it in every mode.
                const bool fed = s.food > 6 || s.gamemode == types::GameMode::Creative ||
                                 s.gamemode == types::GameMode::Spectator;
                s.sprinting = fed && !s.sneaking && !blind;
                break;
            }
            case 4:
                s.sprinting = false;
                break;
            default:
                break;
        }
        changed = old_sneak != s.sneaking || old_sprint != s.sprinting;
        sneaking = s.sneaking;
        sprinting = s.sprinting;
    }
    // Reports what the server decided, not what the client asked for, and does so even when
    // nothing changed. The trackers hear only of changes.
    if (server.anticheat) {
        server.anticheat->set_player_sneaking(player->uuid(), sneaking);
        server.anticheat->set_player_sprinting(player->uuid(), sprinting);
    }
    if (changed) broadcast_metadata_throttled(server, player);
}

void close_window(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                  std::uint8_t window_id) {
    // This and the end of the item use come before the window id test, so they happen even for a
    // close that is then ignored.
    if (server.anticheat) server.anticheat->on_window_close(player->uuid());
    clear_active_item_use(server.game->tracking, *player);
    // Id 0 is accepted whatever window is open. Any other id must name the open one, so a late
    // close for window 3 cannot shut window 4 that has replaced it.
    if (window_id != 0 && window_id != player->open_window_id.load(std::memory_order_acquire))
        return;
    player->open_window_id.store(0, std::memory_order_release);
    // Leaves the chest's viewer set (lid and viewer count follow).
    set_player_open_container(server.game->sim, player, std::nullopt);
    {
        auto g = player->chest_gui_items.lock();
        g->reset();
    }
    // The number rises with each accepted close, so a value remembered from before it no longer
    // matches.
    player->window_epoch.fetch_add(1, std::memory_order_acq_rel);
    // The item on the cursor is dealt with before plug-ins hear of the close, so their handlers
    // run after the window's state is settled.
    return_cursor_item(server.game->sim, player);
    plugin::InventoryCloseEvent event;
    event.uuid = player->uuid();
    event.window_id = window_id;
    server.event_bus->fire(event);
}

// A sneaking passenger gets off unless a plug-in keeps it mounted.
void dismount(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
              std::uint8_t flags) {
    // Only this bit matters here: flags 0x03 get off, 0x01 does not. Other steering input is
    // ignored.
    if ((flags & 0x02) == 0) return;
    const TrackingContext& tracking = server.game->tracking;
    const auto vehicle = tracking.passengers.vehicle_by_passenger.get(player->uuid());
    if (!vehicle) return;
    plugin::EntityDismountEvent event;
    event.passenger = player->uuid();
    event.vehicle = *vehicle;
    server.event_bus->fire(event);
    if (!event.cancelled) {
        // eject_passenger_locked expects the caller to hold this lock. It is taken after the
        // event, so no plug-in handler runs under it.
        common::MutexLock lock(tracking.passengers.passenger_lock);
        eject_passenger_locked(tracking, *vehicle);
        return;
    }
    // After a veto the link is broadcast again, so that clients show the passenger as still
    // mounted. This works for a vehicle that is an online player, since its entity id is looked up
    // there.
    if (auto v = online_player(server, *vehicle)) {
        broadcast_attach_to_world(tracking, player->current_world(), player->entity_id.raw(),
                                  v->entity_id.raw());
    }
}

void abilities(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player, bool flying) {
    bool claimed = false;
    types::PlayerAbilities copy;
    {
        auto lock = player->state.lock();
        auto& a = lock->abilities;
        // Without permission the stored value stays untouched, and only a claim to fly counts as
        // one; a packet saying the player stopped flying is harmless and ignored.
        if (a.allow_flying) {
            a.flying = flying;
        } else {
            claimed = flying;
        }
        // Copied after the update and under the same lock, so the anticheat and the correcting
        // packet work from one consistent set of values.
        copy = a;
    }
    if (server.anticheat) {
        server.anticheat->set_player_flight(player->uuid(), copy.allow_flying,
                                            copy.allow_flying && flying);
        if (claimed) {
            const auto verdict = anticheat_bridge::process_violations(
                server, player, server.anticheat->check_flight_ability(player->uuid(), true));
            if (verdict.removed) return;
        }
    }
    // The client says it flies without being allowed to: put it back on the ground.
    if (claimed) {
        player->send(cb::PlayerAbilities{copy.invulnerable, copy.flying, copy.allow_flying,
                                         copy.creative_mode, copy.fly_speed, copy.walk_speed});
    }
}

void client_settings(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                     const sb::ClientSettings& p) {
    std::int32_t cap = 10;
    {
        auto lock = server.live_config.read();
        // The configured distance is held to 2 to 16, which also makes sure the cap is not below
        // the lower bound used for the client's wish.
        cap = std::clamp<std::int32_t>(lock->world.view_distance, 2, 16);
    }
    bool skin_changed = false, view_changed = false;
    std::uint8_t view = 0;
    {
        auto lock = player->state.lock();
        auto& s = *lock;
        // Raised to 2 first, then lowered to the cap: with a cap of 10, a wish of 32 gives 10 and
        // a wish of 0 gives 2. The result fits a byte because the cap is at most 16.
        view = static_cast<std::uint8_t>(
            std::min<std::int32_t>(std::max<std::int32_t>(p.view_distance, 2), cap));
        view_changed = s.view_distance != view;
        skin_changed = s.skin_parts != p.skin_parts;
        s.view_distance = view;
        s.skin_parts = p.skin_parts;
    }
    if (skin_changed) broadcast_metadata_throttled(server, player);
    if (!view_changed) return;
    const Instant now = Clock::now();
    {
        auto g = player->last_chunk_resync_at.lock();
        // Too soon after the last resync, so this one is put off. The new distance is already
        // stored, and later work can use the newest value. After a resync at 0, changes at 100 and
        // 300 share the due time 500.
        if (*g && now - **g < kViewResyncInterval) {
            const Instant due = **g + kViewResyncInterval;
            auto d = player->chunk_resync_due_at.lock();
            // Counts waiting players, not requests: only the first deferral raises it. The due
            // lock is taken while the last-resync lock is held, so code that needs both must keep
            // that order.
            if (!*d) server.pending_chunk_resyncs.fetch_add(1, std::memory_order_acq_rel);
            *d = due;
            return;
        }
        *g = now;
    }
    {
        auto d = player->chunk_resync_due_at.lock();
        // Resyncing now makes a waiting one pointless. Its due time and its share of the counter
        // must go together, or the counter would stay too high.
        if (*d) {
            d->reset();
            lower_counter(server.pending_chunk_resyncs);
        }
    }
    // Clients from 1.14 on keep chunks by this radius, so it goes out before chunks for a wider
    // view are sent.
    if (player->protocol_version >= v1_14) player->send(cb::SetChunkCacheRadius{view});
    if (server.chunks) sync_chunks_around_current_state_ext(*server.chunks, player, false, false);
}

void plugin_message(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                    sb::PluginMessage p) {
    // Both channel names are matched in any letter case, so "BUNGEECORD" meets the same test as
    // "BungeeCord".
    if (ascii_iequals(p.channel, "bungeecord") || ascii_iequals(p.channel, "bungeecord:main")) {
        bool enabled = false;
        {
            auto lock = server.live_config.read();
            enabled = lock->bungeecord.enabled;
        }
        bool forwarded = false;
        {
            auto lock = player->state.read();
            forwarded = lock->via_bungeecord;
        }
        // Plug-ins may take this channel for the proxy's voice, so it passes only if the feature
        // is on and the player really came through the proxy. Returning here keeps the message
        // from the event below.
        if (!enabled || !forwarded) {
            logger.debug("dropped forged BungeeCord plugin message from non-forwarded client",
                         {{"player", player->name()}, {"channel", p.channel}});
            return;
        }
    }
    if (p.channel == "MC|Brand") {
        // Data that cannot be decoded leaves the stored brand as it was, and plug-ins still
        // receive the message.
        if (auto brand = protocol::bungeecord::decode_mc_brand(p.data)) {
            auto lock = player->state.lock();
            lock->client_brand = std::move(*brand);
        }
    }
    plugin::PluginMessageEvent event;
    // The moves empty the packet, so they must follow the channel tests and the brand decoding
    // above.
    event.channel = std::move(p.channel);
    event.data = std::move(p.data);
    event.uuid = player->uuid();
    server.event_bus->fire(event);
}

}  // namespace

// The packet is taken by value, so branches may move strings, data and items out of it. The branch
// is chosen at compile time by packet type; a type without a branch falls to the last one and is
// dropped silently, which a new packet type must take into account.
void handle_play_packet(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                        protocol::packets::PlayServerbound packet) {
    std::visit(
        [&](auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, sb::KeepAlive>) {
                handle_keepalive_answer(server, *player, p.id, Clock::now());
            } else if constexpr (std::is_same_v<T, sb::PlayerOnGround>) {
                MovementSample s;
                s.on_ground = p.on_ground;
                // The sample leaves out what the packet did not carry, and the last argument names
                // those fields so that their default zeros are not taken for a real position or
                // look. Here both are kept.
                movement(server, player, s, false, KeptFields::both);
            } else if constexpr (std::is_same_v<T, sb::PlayerPosition>) {
                MovementSample s;
                s.x = p.x, s.y = p.y, s.z = p.z, s.on_ground = p.on_ground;
                movement(server, player, s, true, KeptFields::look);
            } else if constexpr (std::is_same_v<T, sb::PlayerLook>) {
                MovementSample s;
                s.yaw = p.yaw, s.pitch = p.pitch, s.on_ground = p.on_ground;
                movement(server, player, s, false, KeptFields::position);
            } else if constexpr (std::is_same_v<T, sb::PlayerPositionAndLook>) {
                movement(server, player, MovementSample{p.x, p.y, p.z, p.yaw, p.pitch, p.on_ground},
                         true);
            } else if constexpr (std::is_same_v<T, sb::PlayerDigging>) {
                // The stamp feeds the swing test.
                player->last_interact_ms.store(stamp_now(server), std::memory_order_release);
                handle_digging(server, player, p.status, p.position, p.face);
            } else if constexpr (std::is_same_v<T, sb::PlayerBlockPlacement>) {
                // Placing ends a dig under way. The stamp on the next line keeps the swing that
                // comes with the click from firing an event of its own.
                player->digging.store(false, std::memory_order_release);
                player->last_interact_ms.store(stamp_now(server), std::memory_order_release);
                handle_block_placement(server, player, p.position,
                                       static_cast<std::uint8_t>(p.face), p.cursor_x, p.cursor_y,
                                       p.cursor_z);
            } else if constexpr (std::is_same_v<T, sb::HeldItemChange>) {
                held_item_change(server, player, p.slot);
            } else if constexpr (std::is_same_v<T, sb::Animation>) {
                arm_swing(server, player);
            } else if constexpr (std::is_same_v<T, sb::EntityAction>) {
                entity_action(server, player, p.action);
            } else if constexpr (std::is_same_v<T, sb::SteerVehicle>) {
                dismount(server, player, p.flags);
            } else if constexpr (std::is_same_v<T, sb::CloseWindow>) {
                close_window(server, player, p.window_id);
            } else if constexpr (std::is_same_v<T, sb::PlayerAbilities>) {
                abilities(server, player, p.flying);
            } else if constexpr (std::is_same_v<T, sb::ClientSettings>) {
                client_settings(server, player, p);
            } else if constexpr (std::is_same_v<T, sb::PluginMessage>) {
                plugin_message(server, player, std::move(p));
            } else if constexpr (std::is_same_v<T, sb::ConfirmTransaction>) {
                // Only answers to the anticheat's pings carry a negative id.
                if (server.anticheat && p.action_number < 0) {
                    (void)anticheat_bridge::process_violations(
                        server, player,
                        server.anticheat->on_transaction_response(player->uuid(), p.action_number,
                                                                  server.engine_ms()));
                }
            } else if constexpr (std::is_same_v<T, sb::ChatMessage>) {
                handle_chat_message(server, player, p.message);
            } else if constexpr (std::is_same_v<T, sb::TabComplete>) {
                handle_tab_complete(server, player, p.text);
            } else if constexpr (std::is_same_v<T, sb::UseEntity>) {
                // The variant's index becomes the click kind, so its alternatives and the values
                // of EntityClick must stay in the same order.
                handle_use_entity(server, player, p.target,
                                  static_cast<EntityClick>(p.action.index()));
            } else if constexpr (std::is_same_v<T, sb::ClientStatus>) {
                handle_client_status(server, player, p.action);
            } else if constexpr (std::is_same_v<T, sb::ClickWindow>) {
                handle_window_click(server, player, p);
            } else if constexpr (std::is_same_v<T, sb::CreativeInventoryAction>) {
                // The item is moved, since its NBT can be long and the packet is not used
                // afterwards.
                handle_creative_inventory_action(server, player, p.slot, std::move(p.item));
            } else {
                // Spectate and resource-pack answers are ignored.
            }
        },
        static_cast<protocol::packets::PlayServerbound::variant&>(packet));
}

}  // namespace orvane::server::play::handler
