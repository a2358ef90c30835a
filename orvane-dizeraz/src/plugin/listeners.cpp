// The listeners that hand the server's events to the manager. A listener
// that runs "unless cancelled" leaves a vetoed event alone, so the later
// commits (breaks, placements, pickups) never record what will not happen.
#include "orvane/dizeraz/manager/manager.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "plugin/registrations.hpp"

namespace orvane::dizeraz {

namespace {

using plugin::EventPriority;
namespace ev = plugin;

constexpr auto normal = EventPriority::Normal;
constexpr auto monitor = EventPriority::Monitor;

}  // namespace

void register_listeners(const plugin::PluginContext& ctx,
                        const std::shared_ptr<DizerazManager>& manager, Registrations& out) {
    const plugin::EventBus& bus = *ctx.events;
    const std::string& id = ctx.plugin_id;
    auto add = [&](std::uint64_t listener) { out.listener_ids.push_back(listener); };
    const auto& m = manager;  // each listener holds its own copy

    add(bus.register_listener<ev::PlayerQuitEvent>(
        id, normal, [m](ev::PlayerQuitEvent& e) { m->on_player_quit(e.uuid); }));
    add(bus.register_listener<ev::PlayerMoveEvent>(id, normal, [m](ev::PlayerMoveEvent& e) {
        if (!e.cancelled && m->on_player_move(e.uuid, e.to)) e.cancelled = true;
    }));
    add(bus.register_listener<ev::BlockBreakEvent>(id, normal, [m](ev::BlockBreakEvent& e) {
        if (!e.cancelled && m->on_block_break(e.uuid, e.pos, e.block)) e.cancelled = true;
    }));
    add(bus.register_listener<ev::BlockPlaceEvent>(id, normal, [m](ev::BlockPlaceEvent& e) {
        if (!e.cancelled && m->on_block_place(e.uuid, e.pos, e.block)) e.cancelled = true;
    }));
    // After every other listener: only a break or placement that really happens
    // goes into the arena's block tracker, so the reset undoes exactly those.
    add(bus.register_listener<ev::BlockBreakEvent>(id, monitor, [m](ev::BlockBreakEvent& e) {
        if (!e.cancelled) m->on_block_break_commit(e.uuid, e.pos, e.block);
    }));
    add(bus.register_listener<ev::BlockPlaceEvent>(id, monitor, [m](ev::BlockPlaceEvent& e) {
        if (!e.cancelled) m->on_block_place_commit(e.uuid, e.pos, e.block);
    }));
    add(bus.register_listener<ev::PlayerInteractEntityEvent>(
        id, normal, [m](ev::PlayerInteractEntityEvent& e) {
            if (e.cancelled) return;
            const bool cancel =
                e.attack ? m->on_interact_entity_attack(e.uuid, types::EntityId(e.entity_id))
                         : m->on_interact_entity(e.uuid, types::EntityId(e.entity_id));
            if (cancel) e.cancelled = true;
        }));
    // Every right click, in the air too, so thrown items and pearls reach the arena.
    add(bus.register_listener<ev::PlayerInteractEvent>(id, normal, [m](ev::PlayerInteractEvent& e) {
        if (e.cancelled || !e.right_click) return;
        if (m->on_player_interact_with_block(e.uuid, e.item, e.block, e.face)) e.cancelled = true;
    }));
    add(bus.register_listener<ev::PlayerItemConsumeEvent>(
        id, normal, [m](ev::PlayerItemConsumeEvent& e) {
            if (!e.cancelled && m->on_player_item_consume(e.uuid, e.slot, e)) e.cancelled = true;
        }));
    add(bus.register_listener<ev::PlayerDropItemEvent>(id, normal, [m](ev::PlayerDropItemEvent& e) {
        if (!e.cancelled && m->on_player_drop_item(e.uuid, e)) e.cancelled = true;
    }));
    add(bus.register_listener<ev::PlayerPickupItemEvent>(
        id, normal, [m](ev::PlayerPickupItemEvent& e) {
            if (!e.cancelled && m->should_cancel_player_pickup(e.uuid, e)) e.cancelled = true;
        }));
    // After every other listener: only a pickup that will really happen is recorded.
    add(bus.register_listener<ev::PlayerPickupItemEvent>(
        id, monitor, [m](ev::PlayerPickupItemEvent& e) {
            if (e.cancelled || e.item.item_id <= 0 || e.item.count <= 0) return;
            m->on_player_pickup_item_commit(e.uuid, types::EntityId(e.entity_id), e.item);
        }));
    add(bus.register_listener<ev::InventoryClickEvent>(id, normal, [m](ev::InventoryClickEvent& e) {
        if (e.cancelled) return;
        if (m->on_inventory_click_with_item(e.uuid, e.window_id, e.slot, e.button, e.mode, e.item))
            e.cancelled = true;
    }));
    add(bus.register_listener<ev::InventoryCloseEvent>(
        id, normal, [m](ev::InventoryCloseEvent& e) { m->on_inventory_close(e.uuid); }));
    add(bus.register_listener<ev::PlayerDamageEvent>(id, normal, [m](ev::PlayerDamageEvent& e) {
        if (!e.cancelled && m->on_player_damage(e.uuid, e.attacker, e.amount, e.cause))
            e.cancelled = true;
    }));
    add(bus.register_listener<ev::PlayerDeathEvent>(id, normal, [m](ev::PlayerDeathEvent& e) {
        if (m->on_player_death(e.uuid, e.cause)) {
            e.death_message.reset();
            e.keep_inventory = true;
        }
    }));
    add(bus.register_listener<ev::PlayerRespawnEvent>(id, normal, [m](ev::PlayerRespawnEvent& e) {
        if (auto where = m->on_player_respawn(e.uuid)) {
            e.world = std::move(where->first);
            e.position = where->second;
        }
    }));
    add(bus.register_listener<ev::PlayerChatEvent>(id, normal, [m](ev::PlayerChatEvent& e) {
        if (!e.cancelled && m->on_player_chat(e.uuid, e.message)) e.cancelled = true;
    }));
}

}  // namespace orvane::dizeraz
