// Defaults for the calls damage, containers and world transfer make into the
// rest of the server: the plug-in interface's own operations, and minimal
// stand-ins for what a bare server record (without chunk streaming) lacks.
#include <cmath>
#include <limits>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/context.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

SimContext make_sim_context(ServerInner& server, ContainerStore& store, SimHooks hooks) {
    // The default hooks keep this plain pointer, so the server must outlive every copy of the
    // context.
    ServerInner* srv = &server;
    if (!hooks.play_sound_world) {
        hooks.play_sound_world = [srv](const std::string& world, std::string_view sound, double x,
                                       double y, double z, float volume, float pitch) {
            api::play_sound_world(*srv, world, sound, x, y, z, volume, pitch);
        };
    }
    if (!hooks.broadcast_chat) {
        hooks.broadcast_chat = [srv](const types::ChatComponent& text) {
            api::broadcast(*srv, text);
        };
    }
    if (!hooks.clear_active_item_use) {
        hooks.clear_active_item_use = [](const PlayerPtr& p) {
            bool had = false;
            {
                auto g = p->active_item_use.lock();
                // Remembered so that metadata is marked dirty only when a use was really
                // cancelled; clearing an idle player causes no update.
                had = g->has_value();
                g->reset();
            }
            if (had) p->metadata_dirty.store(true, std::memory_order_release);
        };
    }
    if (!hooks.set_invisible) {
        hooks.set_invisible = [srv](const PlayerPtr& p, bool invisible) {
            api::set_invisible(*srv, p, invisible);
        };
    }
    if (!hooks.clear_potion_effects) {
        hooks.clear_potion_effects = [srv](const PlayerPtr& p) {
            api::clear_potion_effects(*srv, *p);
        };
    }
    if (server.chunks) {
        // The hooks hold the services without owning them, so server.chunks must stay in place as
        // long as the hooks are used.
        ChunkServices* services = server.chunks.get();
        if (!hooks.prepare_immediate_chunks) {
            hooks.prepare_immediate_chunks =
                [services](const std::shared_ptr<world::World>& w, std::int32_t cx, std::int32_t cz,
                           std::uint8_t vd, std::int32_t protocol, std::int32_t threshold) {
                    return prepare_immediate_chunks_for_transition(*services, w, cx, cz, vd,
                                                                   protocol, threshold);
                };
        }
        if (!hooks.resend_changed_chunks) {
            hooks.resend_changed_chunks = [services](ConnectedPlayer& p, const std::string& name,
                                                     world::World& w, const ChunkBatch& batch,
                                                     const std::vector<types::ChunkPos>& sent) {
                resend_chunks_changed_since_encoded(*services, p, name, w, batch, sent);
            };
        }
        if (!hooks.queue_chunk_stream) {
            hooks.queue_chunk_stream = [services](const PlayerPtr& p, const std::string& name,
                                                  const std::shared_ptr<world::World>& w,
                                                  const std::vector<types::ChunkPos>& positions) {
                queue_player_chunk_stream(*services, p, name, w, positions, true);
            };
        }
        if (!hooks.clear_chunk_stream) {
            hooks.clear_chunk_stream = [services](ConnectedPlayer& p) {
                clear_player_chunk_stream(*services, p);
            };
        }
    }
    // Without chunk services there is nothing to prepare, and callers get an empty result instead
    // of an unset function.
    if (!hooks.prepare_immediate_chunks) {
        hooks.prepare_immediate_chunks = [](const std::shared_ptr<world::World>&, std::int32_t,
                                            std::int32_t, std::uint8_t, std::int32_t,
                                            std::int32_t) { return ImmediateChunks{}; };
    }
    // Needs no chunk services, because the batch it is given is already framed; the same default
    // therefore serves both kinds of server.
    if (!hooks.send_chunk_batch) {
        hooks.send_chunk_batch = [](ConnectedPlayer& p, std::optional<types::ChunkPos> centre,
                                    const ChunkBatch& batch) {
            return send_preframed_chunk_batch(p, centre, batch);
        };
    }
    // Requests to stream chunks are accepted and ignored when no services exist.
    if (!hooks.queue_chunk_stream) {
        hooks.queue_chunk_stream = [](const PlayerPtr&, const std::string&,
                                      const std::shared_ptr<world::World>&,
                                      const std::vector<types::ChunkPos>&) {};
    }
    if (!hooks.clear_chunk_stream) {
        hooks.clear_chunk_stream = [](ConnectedPlayer& p) {
            // Even without services a player may carry stream state, which is reset under its own
            // lock.
            auto g = p.chunk_stream.lock();
            g->reset();
        };
    }
    // Refuses by default. return_cursor_item asks this before it fires the drop event, so with the
    // default neither the event nor a dropped item occurs.
    if (!hooks.can_player_drop_item) {
        hooks.can_player_drop_item = [](const PlayerPtr&, const std::string&) { return false; };
    }
    if (!hooks.elapsed_ms) hooks.elapsed_ms = [srv] { return srv->engine_ms(); };

    // The plug-in interface's operations run on a context of the hooks above.
    auto base = std::make_shared<SimContext>(SimContext{server, store, hooks});
    // The base context copied the hooks before this point, so its own versions of the next three
    // are empty unless the caller supplied them. Capturing the finished context instead would make
    // the hooks own themselves and never be freed.
    if (!hooks.clear_inventory) {
        hooks.clear_inventory = [base](const PlayerPtr& p) { api::clear_inventory(*base, p); };
    }
    if (!hooks.teleport_player) {
        hooks.teleport_player = [base](const PlayerPtr& p, const types::Location& target) {
            api::teleport_player(*base, p, target);
            // The hook's signature wants a result, and the default reports true once the call has
            // returned.
            return true;
        };
    }
    if (!hooks.close_window) {
        hooks.close_window = [base](const PlayerPtr& p, std::uint8_t window_id) {
            api::close_window(*base, p, window_id);
        };
    }
    // The hooks can be moved now, as the base context already holds its own copy.
    return SimContext{server, store, std::move(hooks)};
}

}  // namespace orvane::server
