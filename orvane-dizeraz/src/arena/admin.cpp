// Administrators' controls and the idle unload of an unused arena's world.
#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

// Lets an administrator start, stop, disable or re-enable the arena, and unloads its world after a
// long idle spell. The controls steer by the arena's state and leave the work to the runtime's own
// start, finish, reset and leave steps. The idle tick counts only while the world is loaded; at
// its limit the entity and block records go together with the world they describe.
common::Result<void> ArenaRuntime::force_start(const ArenaContext& ctx) {
    const types::ServerLanguage language = ctx.srv().language();
    if (players.empty())
        return common::fail(
            texts::text("arena.admin.cannot_force_start_empty").format(language, config.id));
    if (state != ArenaState::Waiting && state != ArenaState::Starting)
        return common::fail(texts::text("arena.admin.arena_is_in_state")
                                .format(language, config.id, state_name(state)));
    return start_match(ctx);
}

// A running match goes through finish_match before the reset; in any other state only the reset
// runs.
void ArenaRuntime::force_stop(const ArenaContext& ctx) {
    if (state == ArenaState::Playing) finish_match(std::nullopt, ctx);
    perform_reset(ctx);
}

void ArenaRuntime::disable_from_lobby(const ArenaContext& ctx) {
    const types::ServerLanguage language = ctx.srv().language();
    if (state != ArenaState::Waiting && state != ArenaState::Starting) return;
    countdown.reset();
    // Sent while the players are still in the arena, since the loops below remove them.
    broadcast_arena_chat(ctx.srv(),
                         legacy(texts::text("arena.admin.this_arena_was_disabled").in(language)));
    set_state(ArenaState::Disabled);
    // The ids are copied out so that leave_player may change the tables without upsetting a loop
    // over them.
    std::vector<Uuid> leaving;
    for (const auto& [u, p] : players) leaving.push_back(u);
    for (const Uuid& u : leaving) leave_player(u, false, ctx);
    leaving.assign(spectators.begin(), spectators.end());
    for (const Uuid& u : leaving) leave_player(u, false, ctx);
}

void ArenaRuntime::enable_from_disabled() {
    if (state == ArenaState::Disabled) set_state(ArenaState::Waiting);
}

namespace {

// Swapping with an empty temporary frees the storage when the temporary dies; clear() could keep a
// vector's capacity or a hash table's buckets.
template <class C>
void release(C& c) {
    C().swap(c);
}

}  // namespace

void ArenaRuntime::tick_idle(plugin::ServerHandle& server) {
    tick = sat_add(tick, 1);
    if (!world_loaded) return;
    // The first 2399 calls return here and the 2400th unloads.
    if (++idle_ticks <= 2399) return;
    despawn_static_entities(server);
    (void)server.unload_world(config.world_name);
    world_loaded = false;
    world_stale = false;
    idle_ticks = 0;
    release(teams);
    release(generators);
    release(players);
    release(spectators);
    release(disconnected);
    release(npcs);
    release(npc_holograms);
    release(spawned_drops);
    release(open_views);
    block_tracker.shrink_to_zero();
    release(fireballs);
    release(fireball_cooldowns);
    release(tnt_fuses);
    release(ender_pearls);
    release(bridge_eggs);
    release(popup_towers);
    release(sponges);
    release(water_sources);
    release(water_flow);
    release(water_queue);
    release(bedbug_snowballs);
    release(arena_mobs);
    release(dragons);
    release(forge_split_drops);
    release(shout_cooldowns);
    // The sidebar cache has its own mutex, held from here to the end of the function.
    common::MutexLock lock(sidebar_cache->mutex);
    release(sidebar_cache->sent);
}

}  // namespace orvane::dizeraz
