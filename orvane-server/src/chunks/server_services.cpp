// Building the chunk code's view of a server from its shared state.
#include "orvane/server/chunk_pool.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server.hpp"
#include "orvane/server/tracking/npc_view.hpp"

namespace orvane::server {

// Gathers the server's shared objects, settings and lookups into one ChunkServices. Several
// callbacks hold a plain pointer to the server and two counters point into it, so the result must
// not be used after the server is gone.
std::shared_ptr<ChunkServices> make_chunk_services(ServerInner& server) {
    auto s = std::make_shared<ChunkServices>();
    ServerInner* srv = &server;
    s->worlds = server.worlds;
    // Created on the first call and kept in the server, so later calls hand out the same cache.
    if (!server.chunk_wire_cache) server.chunk_wire_cache = std::make_shared<ChunkWireCache>(8192);
    s->cache = server.chunk_wire_cache;
    // The callbacks hold the pool themselves, so it lives as long as they do. Without a pool, both
    // are left as ChunkServices sets them up.
    if (auto pool = server.chunk_pool) {
        s->pool.spawn = [pool](ChunkJobPool::Job job) { return pool->spawn(std::move(job)); };
        s->pool.is_closed = [pool] { return pool->is_closed(); };
    }
    s->clock_ms = [srv] { return srv->engine_ms(); };
    // Both settings are read once here; a later change to the configuration does not reach
    // services already built.
    s->max_chunks_per_tick = server.config.performance.max_chunks_per_tick;
    s->entity_activation_range = server.config.performance.entity_activation_range;
    s->english = server.english();
    // The counters live in the server record; these views do not own them.
    s->pending_chunk_stream_players = std::shared_ptr<std::atomic<std::uint64_t>>(
        std::shared_ptr<void>{}, &server.pending_chunk_stream_players);
    s->pending_chunk_resyncs = std::shared_ptr<std::atomic<std::uint64_t>>(
        std::shared_ptr<void>{}, &server.pending_chunk_resyncs);
    s->idle_sweep_running = server.idle_sweep_running;
    s->find_player = [srv](const common::Uuid& id) { return online_player(*srv, id); };
    s->players_in_world = [srv](const std::string& world) { return players_in_world(*srv, world); };
    s->count_players_in_world = [srv](const std::string& world) {
        return world_player_count(*srv, world);
    };
    // True while at least one login is pending; the idle sweep asks this before sparing the
    // columns around spawn.
    s->login_in_progress = [srv] { return !srv->pending_login_uuids.empty(); };
    s->send_npc_team_remove = [](const std::shared_ptr<ConnectedPlayer>& viewer,
                                 const std::string& name) { send_npc_team_remove(*viewer, name); };
    return s;
}

}  // namespace orvane::server
