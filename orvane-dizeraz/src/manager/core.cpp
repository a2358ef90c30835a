// The manager's state: settings, the arena registry and its caches, the tick
// driver, enabling and disabling arenas, and the final reset.
#include <algorithm>
#include <utility>

#include "arena/support.hpp"
#include "manager/game_files.hpp"
#include "manager/internal.hpp"
#include "orvane/dizeraz/manager/manager.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/server_api.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using arena_detail::fmt_text;

// The settings are held as a shared pointer to a const object, so a change replaces the object
// instead of editing it. Without a backend, the file store is wrapped as one; that call reads the
// member stats_, since the parameter was already moved from.
DizerazManager::DizerazManager(dizeraz_api::DizerazGlobalConfig config,
                               std::shared_ptr<FileStatsStorage> stats,
                               std::shared_ptr<plugin::EventBus> events,
                               std::shared_ptr<plugin::ServerHandle> server,
                               std::shared_ptr<dizeraz_api::StatsStorageBackend> backend)
    : hooks_(std::make_shared<SharedHooks>()),
      stats_(std::move(stats)),
      events_(std::move(events)),
      server_(std::move(server)),
      config_(kManagerConfigRank,
              std::make_shared<const dizeraz_api::DizerazGlobalConfig>(std::move(config))) {
    // No lock is needed yet: nothing else sees the manager.
    hooks_->hooks.stats_storage = backend ? std::move(backend) : store_as_backend(stats_);
}

DizerazManager::~DizerazManager() = default;

// The returned pointer keeps one version of the settings alive and unchanged, even if
// set_lobby_world replaces it meanwhile. Code that needs consistent values takes it once and keeps
// it for the whole operation.
std::shared_ptr<const dizeraz_api::DizerazGlobalConfig> DizerazManager::global_cfg() const {
    return *config_.read();
}

types::ServerLanguage DizerazManager::language() const {
    return server_->language();
}

void DizerazManager::set_config_root(std::filesystem::path root) {
    *config_root_.lock() = std::move(root);
}

std::filesystem::path DizerazManager::config_root() const {
    return *config_root_.read();
}

void DizerazManager::set_lobby_world(std::string world) {
    // The lock is held from copy to replacement; otherwise two changes at once could start from
    // the same version and one would be lost. Holders of the old pointer keep seeing the old world
    // name.
    auto guard = config_.lock();
    auto next = std::make_shared<dizeraz_api::DizerazGlobalConfig>(**guard);
    next->lobby_world = std::move(world);
    *guard = std::move(next);
}

// The context stores the address of the settings and raw pointers to the hooks and the server. The
// caller must keep its settings pointer alive for as long as the context is used.
ArenaContext DizerazManager::context(const std::filesystem::path& root,
                                     const dizeraz_api::DizerazGlobalConfig& config) {
    return ArenaContext{root, &config, hooks_.get(), server_.get()};
}

// Returns null for an unknown id. The shared handle is copied out, so the registry lock is free
// again before anyone locks the arena.
SharedArena DizerazManager::get_arena_arc(std::string_view id) const {
    auto registry = arena_registry_.read();
    const auto it = registry->find(id);
    return it == registry->end() ? nullptr : it->second;
}

std::optional<PlayerArenaEntry> DizerazManager::player_entry(const Uuid& player) const {
    auto index = player_index_.read();
    const auto it = index->find(player);
    if (it == index->end()) return std::nullopt;
    return it->second;
}

SharedArena DizerazManager::arena_arc_for_player(const Uuid& player) const {
    // The id is copied because the index entry may vanish once its lock is released. The two locks
    // are taken one after the other, never together, so the player may have left the arena by the
    // time it is returned. A caller that changes membership must check again under the arena lock.
    std::string id;
    {
        auto index = player_index_.read();
        const auto it = index->find(player);
        if (it == index->end()) return nullptr;
        id = it->second.arena_id;
    }
    return get_arena_arc(id);
}

// Copying the handles lets callers lock arenas one by one without holding the registry lock.
std::vector<SharedArena> DizerazManager::arena_list() const {
    std::vector<SharedArena> out;
    auto registry = arena_registry_.read();
    out.reserve(registry->size());
    for (const auto& [id, arena] : *registry) out.push_back(arena);
    return out;
}

// An arena is idle only when it is Disabled or Waiting and holds no people, no tracked objects and
// no queued work. The tick skips the normal path for idle arenas, so a new container that needs
// ticking must be added to this list or its contents would stand still in an empty lobby.
bool DizerazManager::is_idle(const ArenaRuntime& a) {
    if (a.state != ArenaState::Disabled && a.state != ArenaState::Waiting) return false;
    return a.players.empty() && a.spectators.empty() && a.disconnected.empty() &&
           a.fireballs.empty() && a.tnt_fuses.empty() && a.ender_pearls.empty() &&
           a.bedbug_snowballs.empty() && a.arena_mobs.empty() && a.bridge_eggs.empty() &&
           a.popup_towers.empty() && a.sponges.empty() && a.water_queue.empty() &&
           a.dragons.empty() && a.pending_effects.empty();
}

// Publishes what changed in the arena to the shared caches and hands its queued effects to the
// caller. It must run with the arena lock held, and the effects are to be executed after that lock
// is released. The exchanges clear each flag and queue as they are read, so nothing is handled
// twice.
std::vector<DeferredEffect> DizerazManager::sync_caches_and_take_effects(
    ArenaRuntime& arena, const std::array<std::uint64_t, 7>& phase_schedule) {
    const std::string& id = arena.config.id;
    const bool assignments_dirty = std::exchange(arena.assignments_dirty, false);
    const bool snapshot_dirty = std::exchange(arena.snapshot_dirty, false);
    if (snapshot_dirty) {
        auto snapshot = arena.snapshot(phase_schedule);
        snapshot_cache_.lock()->insert_or_assign(id, std::move(snapshot));
    }
    if (assignments_dirty) {
        // The assignments indexed last time show which entries may need removing, so the whole
        // index need not be searched.
        auto last = std::exchange(arena.last_indexed_assignments, {});
        auto last_disconnected = std::exchange(arena.last_indexed_disconnected, {});
        auto current = arena.player_assignments();
        auto current_disconnected = arena.disconnected_uuids();
        {
            auto index = player_index_.lock();
            for (const auto& [uuid, team] : last) {
                if (arena.contains_player(uuid)) continue;
                // An entry another arena wrote since is not ours to remove.
                const auto it = index->find(uuid);
                if (it != index->end() && it->second.arena_id == id) index->erase(it);
            }
            // Entries of players who stayed are written again as well, which carries a changed
            // team into the index.
            for (const auto& [uuid, team] : current)
                index->insert_or_assign(uuid, PlayerArenaEntry{id, arena.config.void_y, team});
        }
        if (!last_disconnected.empty() || !current_disconnected.empty()) {
            auto rejoin = rejoin_index_.lock();
            for (const Uuid& uuid : last_disconnected) {
                // A player who is still disconnected keeps the rejoin entry. For the others it is
                // removed only while it still names this arena.
                if (arena.disconnected.contains(uuid)) continue;
                const auto it = rejoin->find(uuid);
                if (it != rejoin->end() && it->second == id) rejoin->erase(it);
            }
            for (const Uuid& uuid : current_disconnected) rejoin->insert_or_assign(uuid, id);
        }
        arena.last_indexed_assignments = std::move(current);
        arena.last_indexed_disconnected = std::move(current_disconnected);
    }
    // Invalidations come before the new placements so that a player with both keeps the queued
    // one. With the counter at 7, the invalidation stores 8 and the placement then takes 9; an
    // older effect carrying 5 no longer matches.
    for (const Uuid& uuid : std::exchange(arena.placement_invalidations, {})) {
        const std::uint64_t token = placement_counter_.fetch_add(1) + 1;
        placement_tokens_.lock()->insert_or_assign(uuid, token);
    }
    auto effects = std::exchange(arena.pending_effects, {});
    for (auto& effect : effects) {
        auto* place = std::get_if<PlacePlayer>(&effect);
        if (place == nullptr) continue;
        // Each placement gets its own token and the table keeps the latest, so of two placements
        // for one player in a batch only the second can pass placement_valid.
        place->token = placement_counter_.fetch_add(1) + 1;
        placement_tokens_.lock()->insert_or_assign(place->player, place->token);
    }
    return effects;
}

// Each cache is locked only for its own statement, so a reader in between may find the arena gone
// from one cache and still present in another.
void DizerazManager::remove_arena_from_caches(std::string_view id) {
    snapshot_cache_.lock()->erase(std::string(id));
    std::erase_if(*player_index_.lock(),
                  [&](const auto& entry) { return entry.second.arena_id == id; });
    std::erase_if(*rejoin_index_.lock(), [&](const auto& entry) { return entry.second == id; });
}

// None means the player was in no arena, while an empty list means the player left and nothing is
// queued. The effects are not run here; the caller has to pass them on.
std::optional<std::vector<DeferredEffect>> DizerazManager::leave_current_arena_locked(
    const Uuid& player, bool disconnect, const dizeraz_api::DizerazGlobalConfig& config) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return std::nullopt;
    const auto root = config_root();
    auto a = arena->lock();
    // The index was read before the arena was locked, so membership is confirmed again here.
    if (!a->contains_player(player)) return std::nullopt;
    a->leave_player(player, disconnect, context(root, config));
    return sync_caches_and_take_effects(*a, config.phase_schedule.as_array());
}

void DizerazManager::tick() {
    const std::uint64_t t = tick_counter_.fetch_add(1) + 1;
    // One settings version serves all arenas in this tick.
    const auto config = global_cfg();
    // The plain load spares the common tick a write, and the exchange then lets just one caller
    // run the check for each time the flag is set.
    if (lobby_check_pending_.load(std::memory_order_relaxed) &&
        lobby_check_pending_.exchange(false, std::memory_order_relaxed)) {
        const auto names = server_->world_names();
        if (std::ranges::find(names, config->lobby_world) == names.end())
            game_files::warn_unknown_lobby_world(
                language(), config_root() / game_files::settings_file, config->lobby_world);
    }
    const auto arenas = arena_list();
    const auto root = config_root();
    const auto schedule = config->phase_schedule.as_array();
    for (const SharedArena& arena : arenas) {
        FastTickResult fast;
        std::optional<ScoreboardRenderBatch> scoreboard;
        std::vector<DeferredEffect> effects;
        {
            auto a = arena->lock();
            if (is_idle(*a)) {
                // The idle path ends here without syncing caches or taking effects, which is why
                // is_idle also requires an empty effect queue.
                a->tick_idle(*server_);
                continue;
            }
            const ArenaContext ctx = context(root, *config);
            fast = a->tick_fast(ctx);
            // The offset decides on which of 20 ticks an arena does its slower work: with offset 3
            // it runs at t = 17, 37 and 57. Arenas with different offsets share the load between
            // ticks.
            if ((t + a->second_tick_offset) % 20 == 0) {
                SecondTickResult second = a->tick_1s(ctx);
                // Drops from both ticks are joined so that they go through a single dispatch
                // below.
                std::ranges::move(second.generator_spawns,
                                  std::back_inserter(fast.generator_spawns));
                scoreboard = std::move(second.scoreboard);
            }
            effects = sync_caches_and_take_effects(*a, schedule);
        }
        // The arena lock must be free from here on, because the two dispatch calls take it again
        // themselves. Effects go first, so queued placements and damage are done before listeners
        // see the traps and drops.
        execute_effects(std::move(effects));
        dispatch_trap_triggers(arena, std::move(fast.trap_triggers));
        dispatch_generator_spawns(arena, std::move(fast.generator_spawns));
        if (scoreboard) ArenaRuntime::render_scoreboard_batch(*scoreboard, *server_);
    }
}

common::Result<void> DizerazManager::set_arena_enabled(std::string_view id, bool enabled) {
    const types::ServerLanguage language = this->language();
    const SharedArena arena = get_arena_arc(id);
    if (!arena) return common::fail(texts::text("arena.unknown").format(language, id));
    const auto config = global_cfg();
    const auto root = config_root();
    std::vector<DeferredEffect> effects;
    {
        // The membership lock is taken before the arena lock; keep that order wherever both are
        // needed. Both are released before the effects run.
        common::MutexLock membership(join_leave_lock_);
        auto a = arena->lock();
        // The flag changes in any state, but a match that is Playing, Ending or Restarting is not
        // interrupted here. The call still succeeds in that case.
        a->config.enabled = enabled;
        if (enabled && a->state == ArenaState::Disabled) {
            a->enable_from_disabled();
        } else if (!enabled &&
                   (a->state == ArenaState::Waiting || a->state == ArenaState::Starting)) {
            a->disable_from_lobby(context(root, *config));
        }
        effects = sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
    }
    execute_effects(std::move(effects));
    return {};
}

// The caller holds the arena lock. A running match is finished without a winner before the reset,
// and an idle arena skips both steps. The static entities are removed either way, since an idle
// lobby can have them too.
void DizerazManager::retire_locked(ArenaRuntime& arena, const ArenaContext& ctx) {
    if (!is_idle(arena)) {
        if (arena.state == ArenaState::Playing) arena.finish_match(std::nullopt, ctx);
        arena.perform_reset(ctx);
    }
    arena.despawn_static_entities(*server_);
}

void DizerazManager::shutdown_reset_all() {
    const auto config = global_cfg();
    const auto root = config_root();
    for (const SharedArena& arena : arena_list()) {
        std::vector<DeferredEffect> effects;
        {
            auto a = arena->lock();
            retire_locked(*a, context(root, *config));
            // The effects are taken after the reset, so those queued by the ending match are still
            // carried out.
            effects = sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
        }
        execute_effects(std::move(effects));
    }
    lobby_open_views_.lock()->clear();
    // The store is stopped last, after every arena has been retired and its effects have run.
    store_stop_and_flush(stats_.get());
}

void DizerazManager::flush_stats() {
    store_flush_if_dirty(stats_.get());
}

std::optional<dizeraz_api::DizerazPlayerStats> DizerazManager::stats_by_name(
    std::string_view name) {
    return store_find_by_name(stats_.get(), name);
}

bool DizerazManager::is_near_npc(const Uuid& player, ArenaNpcRole role, double radius) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return false;
    // The temporary guard holds the arena lock until the whole call has returned.
    return arena->lock()->is_near_npc(player, role, radius, *server_);
}

bool DizerazManager::is_player_placed_block(std::string_view arena_id, BlockPos pos) {
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return false;
    return arena->lock()->is_player_placed_block(pos);
}

// A player the server does not return gets a made-up name from the first eight characters of the
// UUID, such as "Player-12345678", so the result is usable in messages either way.
std::string DizerazManager::resolve_player_name(plugin::ServerHandle& server, const Uuid& player) {
    if (auto snapshot = server.get_player(player)) return snapshot->name;
    return "Player-" + player.to_string().substr(0, 8);
}

void DizerazManager::remove_lobby_view(const Uuid& player) {
    lobby_open_views_.lock()->erase(player);
}

}  // namespace orvane::dizeraz
