// Linking tracking, damage, containers and the world simulation to each
// other and to the chunk streaming of a built server.
#include "orvane/server/game.hpp"

#include <algorithm>

#include "orvane/anticheat/engine.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/play/chunk_sync.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/arrows.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "orvane/server/sim/vitals.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "orvane/server/tracking/npc_view.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/world_entities.hpp"

namespace orvane::server {

namespace {

// Connects the parts of the game state through callbacks and drives them once per tick. The
// GameState constructor builds tracking, sim and world_sim, giving each a set of hooks through
// which it reaches the others, the chunk services and the anticheat. install_game_state then adds
// the callbacks that chunk streaming needs and stores the state in the server; until that happens
// run_game_tick_phases does nothing. The hooks capture plain pointers to the server and the game
// state, so neither may move or be destroyed while a hook can still be called. Anticheat hooks
// stay unset when there is no engine at construction.
TrackingHooks tracking_hooks(ServerInner& server, GameState& game) {
    ServerInner* srv = &server;
    GameState* g = &game;
    TrackingHooks h;
    h.sync_chunks_around = [srv](const PlayerPtr& p) {
        if (srv->chunks) play::handler::sync_chunks_around_current_state(*srv->chunks, p);
    };
    h.sync_player_visibility_for_target = [g](const PlayerPtr& p) {
        sync_player_visibility_for_target(g->tracking, p);
    };
    if (server.anticheat) {
        h.on_passenger_eject = [srv](const common::Uuid& id, const std::string& world,
                                     const types::Location& at) {
            srv->anticheat->on_passenger_eject(id, world, at, srv->engine_ms());
        };
        h.sync_passenger_position = [srv](const common::Uuid& id, const std::string& world,
                                          const types::Location& at) {
            srv->anticheat->sync_passenger_position(id, world, at, srv->engine_ms());
        };
        h.on_item_use_end = [srv](const common::Uuid& id) {
            (void)srv->anticheat->set_using_item(id, false, srv->engine_ms());
        };
    }
    return h;
}

SimHooks sim_hooks(ServerInner& server, GameState& game) {
    ServerInner* srv = &server;
    GameState* g = &game;
    SimHooks h;
    // The same clock that stamps the anticheat calls, so times from the simulation and the engine
    // can be compared.
    h.elapsed_ms = [srv] { return srv->engine_ms(); };
    // Checked once, while the hooks are made: an engine put into the server later would not be
    // connected, and without one these three hooks remain empty.
    if (server.anticheat) {
        h.on_player_respawn = [srv](const common::Uuid& id) {
            srv->anticheat->on_player_respawn(id);
        };
        h.on_player_teleport = [srv](const common::Uuid& id, const std::string& world,
                                     const types::Location& at) {
            srv->anticheat->on_player_teleport(id, world, at);
        };
        h.exempt_player_ticks = [srv](const common::Uuid& id, std::uint32_t ticks) {
            srv->anticheat->exempt_player_ticks(id, ticks);
        };
    }
    // The lambda keeps the pointer and looks up g->tracking only when called, so it can be made
    // while the game state is still being constructed.
    h.detach_all_links = [g](const common::Uuid& id) { detach_all_links(g->tracking, id); };
    h.send_world_passenger_links_to = [g](const PlayerPtr& p, const std::string& world) {
        send_world_passenger_links_to(g->tracking, *p, world);
    };
    h.force_respawn_player_to_trackers = [g](const PlayerPtr& p) {
        force_respawn_player_to_trackers(g->tracking, p);
    };
    h.despawn_player_from_all_trackers = [g](const PlayerPtr& p) {
        despawn_player_from_all_trackers(g->tracking, *p);
    };
    h.clear_viewer_tracking = [g](const PlayerPtr& p, const std::string& old_world,
                                  bool send_destroys) {
        clear_viewer_tracking(g->tracking, *p, old_world, send_destroys);
    };
    h.sync_viewer_tracking = [g](const PlayerPtr& p) { sync_viewer_tracking(g->tracking, p); };
    h.sync_player_visibility_for_target = [g](const PlayerPtr& p) {
        sync_player_visibility_for_target(g->tracking, p);
    };
    h.clear_active_item_use = [g](const PlayerPtr& p) { clear_active_item_use(g->tracking, *p); };
    // The world is not part of the hook's arguments; it is the one the player is in at the time of
    // the call.
    h.record_player_equipment_change = [g](const PlayerPtr& p, std::uint8_t slot,
                                           const std::optional<types::ItemStack>& item) {
        record_player_equipment_change(g->tracking, *p, p->current_world(),
                                       static_cast<std::int16_t>(slot), item);
    };
    h.can_player_drop_item = [g](const PlayerPtr& p, const std::string& world) {
        return can_player_drop_item(g->world_sim, *p, world);
    };
    // The hook takes the item before the location, the function it calls the other way round.
    h.spawn_dropped_item_with_delay = [g](const std::string& world, const types::ItemStack& item,
                                          const types::Location& at, double vx, double vy,
                                          double vz, std::uint32_t delay) {
        // The delay is capped before it is narrowed to 16 bits: 70000 becomes 65535, where a bare
        // cast would wrap it to 4464.
        spawn_dropped_item_with_delay(
            g->world_sim, world, at, item,
            static_cast<std::uint16_t>(std::min<std::uint32_t>(delay, 0xFFFF)), vx, vy, vz);
    };
    return h;
}

WorldSimHooks world_sim_hooks(ServerInner& server, GameState& game) {
    ServerInner* srv = &server;
    GameState* g = &game;
    WorldSimHooks h;
    if (server.anticheat) {
        h.anticheat_remove_potion_effect = [srv](const common::Uuid& id, std::int8_t effect) {
            srv->anticheat->remove_potion_effect(id, effect);
        };
    }
    // Leads from the world simulation back to the player simulation. Both levels of held are
    // passed on unchanged, so "no value" and "a value that is an empty slot" stay distinct.
    h.sync_player_slot_updates = [g](const PlayerPtr& p, const SlotChanges& changes,
                                     std::optional<std::optional<types::ItemStack>> held) {
        sync_player_slot_updates(g->sim, p, changes, held);
    };
    return h;
}

// Copies the world name and two coordinates out while the map grants shared access, so no
// reference to the entry outlives the lookup.
template <class Map>
std::optional<WorldEntityPlace> place_in(const Map& map, types::EntityId id) {
    return map.with_value_shared(
        id, [](const auto& e) { return WorldEntityPlace{e.world, e.location.x, e.location.z}; });
}

// Tries the six entity stores one after another and returns the first match; an id found in none
// gives an empty result from the last one.
std::optional<WorldEntityPlace> find_world_entity(const entities::WorldEntities& e,
                                                  types::EntityId id) {
    // NPCs need their own lambda, as their world and location sit in the definition where place_in
    // does not look.
    if (auto npc = e.npcs.with_value_shared(id, [](const entities::NpcEntry& n) {
            return WorldEntityPlace{n.definition.world, n.definition.location.x,
                                    n.definition.location.z};
        }))
        return npc;
    if (auto p = place_in(e.holograms, id)) return p;
    if (auto p = place_in(e.dropped_items, id)) return p;
    if (auto p = place_in(e.mobs, id)) return p;
    if (auto p = place_in(e.objects, id)) return p;
    return place_in(e.arrows, id);
}

}  // namespace

// The hook makers receive this object before its members are ready. That works because they only
// store its address; no hook may run until construction is over. Members are initialised in the
// order the class declares them, whatever the order here, so world_sim has to be declared after
// the sim and tracking it is built from.
GameState::GameState(ServerInner& server)
    : tracking{server, entities, passengers, tracking_hooks(server, *this)},
      sim(make_sim_context(server, containers, sim_hooks(server, *this))),
      world_sim(
          make_world_sim_context(sim, tracking, dropped_items, world_sim_hooks(server, *this))) {}

void install_game_state(ServerInner& server) {
    // The state is created at its final address, since the hooks made in its constructor already
    // point there.
    auto game = std::make_shared<GameState>(server);
    if (server.chunks) {
        // A plain pointer, so these callbacks do not keep the game state alive; the server's own
        // shared pointer does.
        GameState* g = game.get();
        server.chunks->sync_viewer_tracking = [g](const PlayerPtr& p) {
            sync_viewer_tracking(g->tracking, p);
        };
        server.chunks->sync_viewer_world_entities = [g](const PlayerPtr& p) {
            send_world_entities_to(g->tracking, *p, p->current_world());
        };
        server.chunks->find_world_entity = [g](types::EntityId id) {
            return find_world_entity(g->entities, id);
        };
        server.chunks->cancel_legacy_npc_tab_removals =
            [g](const PlayerPtr& viewer, const std::vector<common::Uuid>& uuids) {
                cancel_legacy_npc_tab_removals(g->tracking, *viewer, uuids);
            };
    }
    // Stored last, so whoever finds server.game set also finds the chunk callbacks in place.
    server.game = std::move(game);
}

// Runs the phases in a fixed order on the caller's thread. Those that work per player share one
// snapshot, so a player who joins midway is not seen by some phases and missed by others.
void run_game_tick_phases(ServerInner& server, std::uint64_t tick,
                          std::span<const PlayerPtr> snapshot) {
    if (!server.game) return;
    GameState& g = *server.game;
    // The anticheat keeps, of a mover's places, each one a pass may have written.
    if (server.anticheat) server.anticheat->begin_position_writes(server.engine_ms());
    // Has to stay between the begin and end calls, which mark for the anticheat the span in which
    // positions are written.
    flush_dirty_player_movements_with_snapshot(g.tracking, snapshot);
    if (server.anticheat) server.anticheat->end_position_writes(server.engine_ms());
    flush_dirty_player_visuals_with_snapshot(g.tracking, snapshot);
    // This and the other atomic checks below skip a whole pass on ticks with nothing to do.
    if (server.viewers_missing_state.load(std::memory_order_acquire) != 0)
        resend_missed_state_with_snapshot(g.tracking, snapshot);
    if (g.containers.container_lids_dirty.load(std::memory_order_acquire))
        flush_dirty_container_lids(g.sim);
    if (g.containers.chest_viewers_dirty.load(std::memory_order_acquire))
        flush_dirty_chest_viewers(g.sim);
    // The simulation steps come after the movement and visual flushes, so anything they mark for
    // those is not sent by the flushes of this call.
    tick_player_vitals_with_snapshot(g.world_sim, tick, snapshot);
    tick_arrows_with_snapshot(g.world_sim, snapshot);
    tick_dropped_items_with_snapshot(g.world_sim, tick, snapshot);
    // Gets the tick number as well as the snapshot, and is skipped while the count of pending
    // removals is zero.
    if (server.pending_npc_tab_removal_count.load(std::memory_order_acquire) != 0)
        flush_pending_npc_tab_removals_with_snapshot(g.tracking, tick, snapshot);
}

}  // namespace orvane::server
