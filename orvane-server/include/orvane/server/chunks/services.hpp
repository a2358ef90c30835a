// ChunkServices: the part of the server that chunk streaming, view changes,
// idle unloading and the chunk sync use. Built once from the server state
// (make_chunk_services) or, in tests, from synthetic worlds and players.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/position.hpp"
#include "orvane/world/manager.hpp"

namespace orvane::server {

class ConnectedPlayer;
class ChunkWireCache;
class ServerInner;

// The chunk load pool as the streaming uses it.
struct ChunkJobPool {
    using Job = std::move_only_function<void()>;
    // False: the pool is closed and the job was dropped without running.
    std::function<bool(Job)> spawn;
    std::function<bool()> is_closed;

    bool closed() const { return !spawn || (is_closed && is_closed()); }
};

struct WorldEntityPlace {
    std::string world;
    double x = 0, z = 0;
};

struct ChunkServices {
    std::shared_ptr<world::WorldManager> worlds;
    std::shared_ptr<ChunkWireCache> cache;
    ChunkJobPool pool;
    // The anticheat engine's clock (ms since it started): the stamp of each chunk sent.
    std::function<std::uint64_t()> clock_ms;
    std::uint64_t max_chunks_per_tick = 8;  // 0: no limit
    double entity_activation_range = 32.0;
    bool english = false;  // server language, for the texts that follow it

    // Server counters (never null once built).
    std::shared_ptr<std::atomic<std::uint64_t>> pending_chunk_stream_players =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> pending_chunk_resyncs =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<bool>> idle_sweep_running =
        std::make_shared<std::atomic<bool>>(false);
    // Set while the last sweep left idle chunks behind (a world had more than
    // its limit): the tick then asks for the next sweep at once instead of
    // waiting out the interval, so unloading keeps pace with loading.
    std::shared_ptr<std::atomic<bool>> idle_sweep_backlog =
        std::make_shared<std::atomic<bool>>(false);
    // Set while a tick's stream pass runs on the connection workers.
    std::shared_ptr<std::atomic<bool>> stream_pass_running =
        std::make_shared<std::atomic<bool>>(false);

    // Lookups into the online-player registry.
    std::function<std::shared_ptr<ConnectedPlayer>(const common::Uuid&)> find_player;
    std::function<std::vector<std::shared_ptr<ConnectedPlayer>>(const std::string&)>
        players_in_world;
    std::function<bool()> login_in_progress;
    // How many players the world has, without copying them; absent: players_in_world.
    std::function<std::size_t(const std::string&)> count_players_in_world;

    // Hooks into the visibility tracking; absent ones do nothing.
    std::function<void(const std::shared_ptr<ConnectedPlayer>&)> sync_viewer_tracking;
    // Only the world entities of that sync; absent: the whole sync.
    std::function<void(const std::shared_ptr<ConnectedPlayer>&)> sync_viewer_world_entities;
    // The world and position of a world entity (NPC, hologram line, dropped
    // item, mob, object or arrow, looked up in that order); none when gone.
    std::function<std::optional<WorldEntityPlace>(types::EntityId)> find_world_entity;
    std::function<void(const std::shared_ptr<ConnectedPlayer>&, const std::vector<common::Uuid>&)>
        cancel_legacy_npc_tab_removals;
    std::function<void(const std::shared_ptr<ConnectedPlayer>&, const std::string&)>
        send_npc_team_remove;

    // A chunk whose storage read failed is tried again after this long.
    std::chrono::milliseconds storage_retry_delay{1000};

    // The send budget and lookahead window derived from max_chunks_per_tick.
    std::size_t send_budget() const;  // SIZE_MAX when unlimited
    std::size_t lookahead_window() const;
    std::int32_t nearby_radius() const;
    std::uint64_t now_ms() const { return clock_ms ? clock_ms() : 0; }
    std::size_t world_player_count(const std::string& world) const {
        if (count_players_in_world) return count_players_in_world(world);
        return players_in_world ? players_in_world(world).size() : 0;
    }
};

// View radius: clamp(view distance, 2, 16).
constexpr std::int32_t view_radius(std::int32_t view_distance) {
    return view_distance < 2 ? 2 : (view_distance > 16 ? 16 : view_distance);
}

// The chunk of a position: floor, saturated to 32 bits (NaN gives 0), shifted right by 4.
types::ChunkPos chunk_of_position(double x, double z);

// Counter discipline: the player's pending flag and the server count move together.
void set_stream_pending(ChunkServices& services, ConnectedPlayer& player, bool pending);

}  // namespace orvane::server

namespace orvane::server {

// The chunk code's view of a built server: worlds, cache, pool, settings,
// counters and registry lookups. Hooks into tracking that the server record
// cannot give yet (viewer tracking, world entities, NPC tab entries) stay
// empty here; whoever owns them sets them on the returned object.
// The server must outlive the result (it is normally kept in the server record).
std::shared_ptr<ChunkServices> make_chunk_services(ServerInner& server);

}  // namespace orvane::server
