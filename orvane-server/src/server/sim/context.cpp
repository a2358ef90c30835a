// Minimal defaults for the calls damage, containers and world transfer make
// into the rest of the server, so they also run on a bare server record.
#include <cmath>
#include <limits>

#include "orvane/server/chunks/services.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/context.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

std::int32_t sound_coord(double v) {
    const double r = std::round(v * 8.0);
    if (std::isnan(r)) return 0;
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

void send_equipment_to_world(ServerInner& server, ConnectedPlayer& player,
                             const world::InventorySlots& slots, std::uint8_t held) {
    const std::string world = player.current_world();
    const auto eid = player.entity_id.raw();
    broadcast_world_except(
        server, world, player.uuid(),
        cb::EntityEquipment{eid, 0, held <= 8 ? slots[36 + held] : std::nullopt});
    for (std::int16_t i = 1; i <= 4; ++i) {
        // Equipment 1 boots .. 4 helmet; inventory 8 boots .. 5 helmet.
        broadcast_world_except(server, world, player.uuid(),
                               cb::EntityEquipment{eid, i, slots[static_cast<std::size_t>(9 - i)]});
    }
}

}  // namespace

SimContext make_sim_context(ServerInner& server, ContainerStore& store, SimHooks hooks) {
    ServerInner* srv = &server;
    if (!hooks.play_sound_world) {
        hooks.play_sound_world = [srv](const std::string& world, std::string_view sound, double x,
                                       double y, double z, float volume, float pitch) {
            const double p = std::round(static_cast<double>(pitch) * 63.0);
            const auto pitch_byte =
                static_cast<std::uint8_t>(std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 255.0));
            broadcast_world(*srv, world,
                            cb::SoundEffect{std::string(sound), sound_coord(x), sound_coord(y),
                                            sound_coord(z), volume, pitch_byte});
        };
    }
    if (!hooks.broadcast_chat) {
        hooks.broadcast_chat = [srv](const types::ChatComponent& text) {
            broadcast_packet(*srv, cb::ChatMessage{text, {}});
        };
    }
    if (!hooks.clear_active_item_use) {
        hooks.clear_active_item_use = [](const PlayerPtr& p) {
            bool had = false;
            {
                std::lock_guard g(p->active_item_use_mutex);
                had = p->active_item_use.has_value();
                p->active_item_use.reset();
            }
            if (had) p->metadata_dirty.store(true, std::memory_order_release);
        };
    }
    if (!hooks.clear_inventory) {
        hooks.clear_inventory = [srv, use = hooks.clear_active_item_use](const PlayerPtr& p) {
            use(p);
            {
                std::lock_guard g(p->cursor_item_mutex);
                p->cursor_item.reset();
            }
            world::InventorySlots slots;
            std::uint8_t held = 0;
            {
                std::unique_lock lock(p->state_mutex);
                p->state.inventory.slots = {};
                slots = p->state.inventory.slots;
                held = p->state.inventory.held_slot;
            }
            p->send(cb::WindowItems{0, {slots.begin(), slots.end()}});
            p->send(cb::SetSlot{-1, -1, std::nullopt});
            send_equipment_to_world(*srv, *p, slots, held);
        };
    }
    if (!hooks.set_invisible) {
        hooks.set_invisible = [srv](const PlayerPtr& p, bool invisible) {
            p->invisible.store(invisible, std::memory_order_release);
            broadcast_world(*srv, p->current_world(),
                            cb::EntityMetadataPacket{p->entity_id.raw(), p->current_metadata()});
        };
    }
    if (!hooks.clear_potion_effects) {
        hooks.clear_potion_effects = [srv](const PlayerPtr& p) {
            PotionEffects removed;
            {
                std::lock_guard g(p->potion_effects_mutex);
                removed.swap(p->potion_effects);
            }
            {
                std::lock_guard g(p->active_effect_ids_mutex);
                p->active_effect_ids.clear();
            }
            float absorption = 0;
            {
                std::lock_guard g(p->absorption_mutex);
                absorption = std::exchange(p->absorption, 0.0F);
            }
            for (const auto& [id, _] : removed) {
                p->send(cb::RemoveEntityEffect{p->entity_id.raw(), id});
            }
            if (!removed.empty() || absorption > 0) {
                broadcast_world(
                    *srv, p->current_world(),
                    cb::EntityMetadataPacket{p->entity_id.raw(), p->current_metadata()});
            }
        };
    }
    if (!hooks.teleport_player) {
        hooks.teleport_player = [srv](const PlayerPtr& p, const types::Location& loc) {
            if (p->is_closing()) return false;
            {
                std::unique_lock lock(p->state_mutex);
                p->state.location = loc;
            }
            p->send(cb::PlayerPosLook{loc.x, loc.y, loc.z, loc.yaw, loc.pitch, 0});
            p->mark_force_teleport_sync();
            (void)srv;
            return true;
        };
    }
    if (server.chunks) {
        ChunkServices* services = server.chunks.get();
        if (!hooks.prepare_immediate_chunks) {
            hooks.prepare_immediate_chunks =
                [services](const std::shared_ptr<world::World>& w, std::int32_t cx, std::int32_t cz,
                           std::uint8_t vd, std::int32_t protocol, std::int32_t threshold) {
                    return prepare_immediate_chunks_for_transition(*services, w, cx, cz, vd,
                                                                   protocol, threshold);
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
    if (!hooks.prepare_immediate_chunks) {
        hooks.prepare_immediate_chunks = [](const std::shared_ptr<world::World>&, std::int32_t,
                                            std::int32_t, std::uint8_t, std::int32_t,
                                            std::int32_t) { return ImmediateChunks{}; };
    }
    if (!hooks.send_chunk_batch) {
        hooks.send_chunk_batch = [](ConnectedPlayer& p, std::optional<types::ChunkPos> centre,
                                    const ChunkBatch& batch) {
            return send_preframed_chunk_batch(p, centre, batch);
        };
    }
    if (!hooks.queue_chunk_stream) {
        hooks.queue_chunk_stream = [](const PlayerPtr&, const std::string&,
                                      const std::shared_ptr<world::World>&,
                                      const std::vector<types::ChunkPos>&) {};
    }
    if (!hooks.clear_chunk_stream) {
        hooks.clear_chunk_stream = [](ConnectedPlayer& p) {
            std::lock_guard g(p.chunk_stream_mutex);
            p.chunk_stream.reset();
        };
    }
    if (!hooks.can_player_drop_item) {
        hooks.can_player_drop_item = [](const PlayerPtr&, const std::string&) { return false; };
    }
    if (!hooks.elapsed_ms) hooks.elapsed_ms = [] { return std::uint64_t{0}; };

    return SimContext{server, store, std::move(hooks)};
}

}  // namespace orvane::server
