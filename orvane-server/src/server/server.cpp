// ServerInner's construction and small accessors.
#include "orvane/server/server.hpp"

#include <algorithm>
#include <cstdlib>

#include "orvane/anticheat/engine.hpp"
#include "orvane/common/log.hpp"
#include "orvane/server/registry.hpp"

namespace orvane::server {

namespace {

// Builds the shared server state from its configuration and answers small queries on it. The
// online list is cached under a generation number: online_players_changed advances the number and
// drops the list, and online_list rebuilds it on the next request. Ids come from counters that may
// wrap, so they are range-checked or wrapped here. The first helper doubles the player limit in 64
// bits, so it can't overflow, and holds it within 64 to 1024: 20 players give 64, 100 give 200 and
// 600 give 1024.
std::size_t unauth_permits(std::uint32_t max_players) {
    const std::uint64_t doubled = std::uint64_t{max_players} * 2;
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(doubled, 64), 1024));
}

}  // namespace

// The later initialisers read the config member because cfg has been moved from. This holds only
// while config is declared before them in the class.
ServerInner::ServerInner(ServerConfig cfg)
    : config(std::move(cfg)),
      live_config(ranks::live_config, config),
      default_world_name(config.world.lobby_world.value_or(config.world.level_name)),
      unauth_conn_limit(async::Semaphore::create(unauth_permits(config.network.max_players))) {}

double ServerInner::current_tps() const {
    return *tps.read();
}

std::uint64_t ServerInner::engine_ms() const {
    if (anticheat) return anticheat->elapsed_ms();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started_at)
                                          .count());
}

std::shared_ptr<const ServerInner::OnlineList> ServerInner::online_list() const {
    // Read before the map is copied. If a player joins during the copy, a list stored under 7
    // meets generation 8 on the next call and is rebuilt.
    const std::uint64_t generation = players_generation_.load(std::memory_order_acquire);
    {
        common::MutexLock lock(online_list_lock_);
        if (online_list_ && online_list_generation_ == generation) return online_list_;
    }
    // Built outside the lock: the map's shards rank below it.
    auto fresh = std::make_shared<const OnlineList>(players.values());
    // Keeps the old list until after the lock is released, so that freeing it, and perhaps its
    // last player references, happens outside the lock.
    std::shared_ptr<const OnlineList> replaced;
    {
        common::MutexLock lock(online_list_lock_);
        // A list built from an older generation never replaces a newer one.
        if (!online_list_ || generation >= online_list_generation_) {
            replaced = std::exchange(online_list_, fresh);
            online_list_generation_ = generation;
        }
    }
    return fresh;
}

// Call this after the player map has changed; called earlier, a rebuild could store the old
// membership under the new generation.
void ServerInner::online_players_changed() {
    players_generation_.fetch_add(1, std::memory_order_acq_rel);
    std::shared_ptr<const OnlineList> dropped;
    {
        // A leaver is not kept alive by the old list until the next tick.
        common::MutexLock lock(online_list_lock_);
        dropped = std::move(online_list_);
    }
}

std::shared_ptr<world::World> ServerInner::default_world() const {
    auto world = worlds->get_world(default_world_name);
    if (!world) {
        common::log::error("default world must always be registered");
        std::abort();
    }
    return world;
}

types::EntityId ServerInner::allocate_entity_id() {
    // After the allocator wraps, an id may still name a live entity or player.
    for (;;) {
        const types::EntityId id(entity_ids.allocate());
        if (id.raw() > 0 && !is_registered_world_entity(*this, id) &&
            !players_by_entity_id.contains(id))
            return id;
    }
}

// Returns the counter's value from before the step. From 2147483646 it goes back to 1, so the
// result stays positive. A failed exchange reloads v, and the next value is worked out again.
std::int32_t ServerInner::next_keep_alive_id() {
    std::int32_t v = next_keep_alive.load(std::memory_order_relaxed);
    for (;;) {
        const std::int32_t next = (v <= 0 || v >= 2147483646) ? 1 : v + 1;
        if (next_keep_alive.compare_exchange_weak(v, next, std::memory_order_acq_rel)) break;
    }
    return v >= 2 ? v : 1;
}

void ServerInner::request_shutdown_signal() {
    shutdown_tx.send_modify([](bool& v) {
        v = true;
        return true;
    });
}

// One lock spans both calls, and instances are released only after the plugins are disabled.
void ServerInner::disable_plugins() {
    auto manager = plugin_manager.lock();
    if (!*manager) return;
    (*manager)->disable_all();
    (*manager)->release_disabled_instances();
}

}  // namespace orvane::server
