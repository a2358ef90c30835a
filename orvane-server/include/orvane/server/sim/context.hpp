// What damage, containers and world transfer reach of the server: the server
// record, the container store, and the calls into other parts of the server
// (plug-in interface, tracking, passengers, chunk streaming, dropped items,
// the anticheat). An empty hook gets the minimal default of make_sim_context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/chunks/view.hpp"
#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"
#include "orvane/server/sim/combat.hpp"
#include "orvane/server/sim/container_store.hpp"

namespace orvane::server {

using PlayerPtr = std::shared_ptr<ConnectedPlayer>;

struct SimHooks {
    // --- plug-in interface operations ---
    std::function<void(const std::string& world, std::string_view sound, double x, double y,
                       double z, float volume, float pitch)>
        play_sound_world;
    std::function<void(const types::ChatComponent&)> broadcast_chat;
    std::function<void(const PlayerPtr&)> clear_inventory;  // inventory and cursor
    std::function<void(const PlayerPtr&, bool)> set_invisible;
    std::function<void(const PlayerPtr&)> clear_potion_effects;
    std::function<bool(const PlayerPtr&, const types::Location&)>
        teleport_player;  // true once the player was moved
    std::function<void(const PlayerPtr&, std::uint8_t window_id)> close_window;

    // --- passengers and tracking ---
    std::function<void(const common::Uuid&)> detach_all_links;
    std::function<void(const PlayerPtr&, const std::string& world)> send_world_passenger_links_to;
    std::function<void(const PlayerPtr&)> force_respawn_player_to_trackers;
    std::function<void(const PlayerPtr&)> despawn_player_from_all_trackers;  // keeps the tab entry
    std::function<void(const PlayerPtr&, const std::string& old_world, bool send_destroys)>
        clear_viewer_tracking;
    std::function<void(const PlayerPtr&)> sync_viewer_tracking;
    std::function<void(const PlayerPtr&)> sync_player_visibility_for_target;

    // --- chunk streaming ---
    std::function<ImmediateChunks(const std::shared_ptr<world::World>&, std::int32_t cx,
                                  std::int32_t cz, std::uint8_t view_distance,
                                  std::int32_t protocol, std::int32_t threshold)>
        prepare_immediate_chunks;
    std::function<std::vector<types::ChunkPos>(
        ConnectedPlayer&, std::optional<types::ChunkPos> centre, const ChunkBatch&)>
        send_chunk_batch;
    // After the sent chunks are the player's: those changed since they were encoded go again.
    std::function<void(ConnectedPlayer&, const std::string& world_name, world::World&,
                       const ChunkBatch&, const std::vector<types::ChunkPos>& sent)>
        resend_changed_chunks;
    std::function<void(const PlayerPtr&, const std::string& world_name,
                       const std::shared_ptr<world::World>&, const std::vector<types::ChunkPos>&)>
        queue_chunk_stream;
    std::function<void(ConnectedPlayer&)> clear_chunk_stream;

    // --- movement and visual state ---
    std::function<void(const PlayerPtr&)> clear_active_item_use;
    std::function<void(const PlayerPtr&, std::uint8_t equipment_slot,
                       const std::optional<types::ItemStack>&)>
        record_player_equipment_change;

    // --- dropped items ---
    std::function<bool(const PlayerPtr&, const std::string& world)> can_player_drop_item;
    std::function<void(const std::string& world, const types::ItemStack&, const types::Location&,
                       double vx, double vy, double vz, std::uint32_t pickup_delay)>
        spawn_dropped_item_with_delay;

    // --- anticheat ---
    std::function<void(const common::Uuid&)> on_player_respawn;
    std::function<void(const common::Uuid&, const std::string& world, const types::Location&)>
        on_player_teleport;
    std::function<void(const common::Uuid&, std::uint32_t ticks)> exempt_player_ticks;
    std::function<std::uint64_t()> elapsed_ms;
};

struct SimContext {
    ServerInner& server;
    ContainerStore& containers;
    SimHooks hooks;
};

// Fills every empty hook with its default: the plug-in interface's operations
// (teleport, window close, inventory clear, world sounds, broadcast), the chunk
// streaming of server.chunks when it is set, nothing for tracking, passengers
// and the anticheat, no item drops.
SimContext make_sim_context(ServerInner& server, ContainerStore& containers, SimHooks hooks = {});

}  // namespace orvane::server
