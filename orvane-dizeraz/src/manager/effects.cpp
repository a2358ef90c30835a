// What arenas queue under their lock, carried out once it is released, and
// the tick results other plug-ins may veto: trap triggers and generator drops.
#include <tuple>
#include <utility>

#include "manager/internal.hpp"
#include "orvane/dizeraz/manager/manager.hpp"
#include "orvane/dizeraz/shop/purchase.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/server_api.hpp"

namespace orvane::dizeraz {
namespace {

// Inherits the call operator of each lambda it is built from, so std::visit picks the one that
// fits the effect's type. An effect type that no lambda accepts fails to compile.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};

// A hook is plug-in code: what it throws must not stop the other effects.
template <class Fn>
void call_hook(std::string_view what, Fn&& fn) {
    // The hook's result is discarded, and a throw of any type ends in a log line naming the hook.
    try {
        (void)std::forward<Fn>(fn)();
    } catch (...) {
        kManagerLog.warn("A DizEraz hook threw", {{"hook", what}});
    }
}

}  // namespace

// Tells whether a queued placement still applies, since the player may have moved on between the
// queueing and the execution. It reads only the shared caches and takes no arena lock.
bool DizerazManager::placement_valid(const PlacePlayer& place) const {
    // Token 0 skips this check. Otherwise the token must be the latest one stored for the player:
    // if 9 replaced 8, the placement carrying 8 is dropped.
    if (place.token != 0) {
        auto tokens = placement_tokens_.read();
        const auto it = tokens->find(place.player);
        if (it == tokens->end() || it->second != place.token) return false;
    }
    // For a lobby placement the player must still be indexed in the expected arena, and its cached
    // state must be Waiting or Starting. A missing expected arena, index entry or snapshot counts
    // as invalid.
    if (place.check_arena) {
        if (!place.expected_arena) return false;
        const auto entry = player_entry(place.player);
        if (!entry || entry->arena_id != *place.expected_arena) return false;
        auto cache = snapshot_cache_.read();
        const auto it = cache->find(*place.expected_arena);
        if (it == cache->end()) return false;
        if (it->second.state != ArenaState::Waiting && it->second.state != ArenaState::Starting)
            return false;
    }
    return true;
}

void DizerazManager::execute_place_player(const PlacePlayer& place) {
    if (!placement_valid(place)) return;
    plugin::ServerHandle& server = *server_;
    // The exemption is set before the move, so it already covers the transfer.
    server.anticheat_exempt_ticks(place.player, 40);
    if (place.clear_inventory) {
        server.clear_inventory(place.player);
        server.close_window(place.player, 0);
        // Closing gives back what the crafting grid and cursor held.
        server.clear_inventory(place.player);
    }
    // Spectator mode is set before the transfer, the other modes after it and after the second
    // check.
    if (place.gamemode == types::GameMode::Spectator)
        (void)server.set_gamemode(place.player, types::GameMode::Spectator);
    (void)server.transfer_player_world(place.player, place.world, place.location);
    // The move runs listeners that may have placed the player again.
    if (!placement_valid(place)) return;
    // From here on, mode, health and kit are given only if the placement survived the move. An
    // outdated one would otherwise overwrite what a newer placement had set.
    if (place.gamemode && *place.gamemode != types::GameMode::Spectator)
        (void)server.set_gamemode(place.player, *place.gamemode);
    // An unset health leaves both health and food as they are.
    if (place.health) server.set_health(place.player, *place.health, place.food);
    if (place.kit)
        shop::grant_spawn_kit_with_upgrades(
            server, place.player, place.kit->team, place.kit->gear,
            shop::TeamLevels{place.kit->sharpness_level, place.kit->protection_level});
}

// Runs the effects in the order they were queued. The caller must have released the arena lock,
// because listeners and hooks run inside this call.
void DizerazManager::execute_effects(std::vector<DeferredEffect> effects) {
    plugin::ServerHandle& server = *server_;
    // Without an event bus, events are dropped and the other effects still run. The event is
    // passed by non-const reference so that listeners can change it.
    const auto fire = [this](auto& event) {
        if (events_) events_->fire(event);
    };
    for (auto& effect : effects) {
        std::visit(
            Overload{
                [&](const PlacePlayer& place) { execute_place_player(place); },
                [&](const DamagePlayer& hit) {
                    (void)server.damage_player(hit.victim, hit.amount, hit.attacker, hit.cause);
                },
                [&](const CosmeticKill& kill) {
                    if (!kill.hook) return;
                    call_hook("kill", [&] {
                        return kill.hook->on_kill(kill.arena_id, kill.killer, kill.victim,
                                                  kill.location, kill.final_kill, server);
                    });
                },
                [&](const CosmeticBedBreak& bed) {
                    if (!bed.hook) return;
                    call_hook("bed break", [&] {
                        return bed.hook->on_bed_break(bed.arena_id, bed.breaker, bed.bed_team,
                                                      bed.location, server);
                    });
                },
                [&](const CosmeticVictory& win) {
                    if (!win.hook) return;
                    call_hook("victory", [&] {
                        return win.hook->on_victory(win.arena_id, win.winners, win.world, server);
                    });
                },
                [&]<class E>(Fire<E>& announcement) { fire(announcement.event); },
            },
            effect);
    }
}

// Each trigger is offered to listeners first, without the arena lock, and takes effect only if
// none cancels it. A cancelled trigger is never committed, so this code changes nothing in the
// arena for it.
void DizerazManager::dispatch_trap_triggers(const SharedArena& arena,
                                            std::vector<upgrades::PendingTrapTrigger> triggers) {
    for (const auto& trigger : triggers) {
        dizeraz_api::DizerazTrapTriggerEvent event{trigger.arena_id, trigger.trap, trigger.intruder,
                                                   false, trigger.team};
        if (events_) events_->fire(event);
        if (event.cancelled) continue;
        // Read again for each trigger, because a listener or an earlier handler may have replaced
        // the settings.
        const auto config = global_cfg();
        const auto root = config_root();
        std::shared_ptr<dizeraz_api::CustomTrapHandler> handler;
        std::vector<DeferredEffect> effects;
        {
            auto a = arena->lock();
            // The commit changes the arena under its lock and returns the custom handler, if there
            // is one. The handler is plug-in code, so it is called only after the lock is released
            // and the commit's effects have run.
            handler = a->commit_trap_trigger_under_lock(trigger, context(root, *config));
            effects = sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
        }
        execute_effects(std::move(effects));
        if (handler)
            call_hook("trap", [&] {
                return handler->trigger(trigger.arena_id, trigger.team, trigger.intruder,
                                        trigger.defenders, *server_);
            });
    }
}

// Drops are spawned without the arena lock and recorded under it afterwards. This leaves a gap in
// which the match can end, so the state is checked both before and after the events.
void DizerazManager::dispatch_generator_spawns(const SharedArena& arena,
                                               std::vector<PendingGeneratorSpawn> spawns) {
    if (spawns.empty()) return;
    // The guard lives only for this test, so the lock is free while listeners run.
    if (arena->lock()->state != ArenaState::Playing) return;
    std::vector<std::pair<std::string, EntityId>> spawned;
    std::vector<std::tuple<EntityId, TeamColor, std::int8_t>> team_drops;
    for (auto& spawn : spawns) {
        dizeraz_api::DizerazGeneratorSpawnEvent event{
            spawn.arena_id,
            spawn.item,
            spawn.location,
            false,
            static_cast<dizeraz_api::GeneratorType>(spawn.resource),
            spawn.team};
        if (events_) events_->fire(event);
        // Listeners may change the item and the place as well as cancel; an item without a
        // positive id and count spawns nothing.
        if (event.cancelled || event.item.item_id <= 0 || event.item.count <= 0) continue;
        const EntityId id = server_->spawn_dropped_item(spawn.world, event.location, event.item);
        // A raw id of 0 stands for no entity, so there is nothing to record or remove later.
        if (id.raw() == 0) continue;
        spawned.emplace_back(spawn.world, id);
        // The count is the one left by the listeners: a drop raised from 1 to 3 is recorded with
        // 3. Drops without a team are tracked only as spawned drops.
        if (spawn.team) team_drops.emplace_back(id, *spawn.team, event.item.count);
    }
    if (spawned.empty()) return;
    {
        auto a = arena->lock();
        // Recording the ids after a reset would put entries of the old match into the arena, so
        // they are stored only while it is still Playing.
        if (a->state == ArenaState::Playing) {
            for (const auto& [world, id] : spawned) a->spawned_drops.insert(id.raw());
            for (const auto& [id, team, count] : team_drops)
                if (count > 0)
                    a->forge_split_drops.insert_or_assign(id.raw(), std::pair{team, count});
            return;
        }
    }
    // The match ended while the events ran: leave nothing in a reset map.
    for (const auto& [world, id] : spawned) server_->despawn_entity(world, id);
}

}  // namespace orvane::dizeraz
