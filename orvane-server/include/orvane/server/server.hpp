// ServerInner: the one record of shared server state. Every connection task,
// the accept loop, the tick loop, the shutdown supervisor, blocking jobs and
// plug-ins reach the server through it. The builder fills it completely
// before anyone else holds a reference; afterwards only the fields change,
// each atomic or behind its own ranked lock.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/ip.hpp"
#include "orvane/common/sharded_map.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/manager.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/plugin.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/server/admission.hpp"
#include "orvane/server/async/notify.hpp"
#include "orvane/server/async/semaphore.hpp"
#include "orvane/server/async/watch.hpp"
#include "orvane/server/ban_list.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/network/version_policy.hpp"
#include "orvane/server/operator_list.hpp"
#include "orvane/server/player.hpp"
#include "orvane/server/save_gate.hpp"
#include "orvane/types/config/server_config.hpp"
#include "orvane/world/entity.hpp"
#include "orvane/world/manager.hpp"
#include "orvane/world/world.hpp"

namespace orvane::plugin {
class ServerHandle;
}
namespace orvane::anticheat {
class AnticheatEngine;
}
namespace orvane::server::auth {
class SessionVerifier;
class RsaKeyPair;
}  // namespace orvane::server::auth

namespace orvane::server {

using types::config::ServerConfig;

struct PlayerWorldMap;  // the players of one world (player record module)
class ChunkLoadPool;
class ChunkWireCache;
struct ChunkServices;
struct GameState;
// The joins and leaves the tick announces together (tracking module).
struct RosterBatch;
std::shared_ptr<RosterBatch> make_roster_batch();

struct UuidPairHash {
    std::size_t operator()(const std::pair<common::Uuid, common::Uuid>& p) const noexcept {
        const std::size_t a = std::hash<common::Uuid>{}(p.first);
        return a ^
               (std::hash<common::Uuid>{}(p.second) + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    }
};

class ServerInner {
public:
    // Every map empty, every counter at its start value, both watches false.
    explicit ServerInner(ServerConfig config);
    ServerInner(const ServerInner&) = delete;
    ServerInner& operator=(const ServerInner&) = delete;

    // --- settings and worlds ---
    const ServerConfig config;  // the start-up settings; never changed
    SharedGuarded<ServerConfig> live_config{ranks::live_config};
    std::filesystem::path config_path = "server.toml";
    std::shared_ptr<world::WorldManager> worlds = std::make_shared<world::WorldManager>();
    std::string default_world_name;
    std::optional<std::filesystem::path> data_dir;  // set only with saving on

    // --- online players ---
    common::ShardedMap<common::Uuid, std::shared_ptr<ConnectedPlayer>> players;
    common::ShardedMap<std::string, common::Uuid> players_by_name;  // lower-case names
    common::ShardedMap<types::EntityId, std::shared_ptr<ConnectedPlayer>> players_by_entity_id;
    // An entry disappears when its world becomes empty.
    common::ShardedMap<std::string, std::shared_ptr<PlayerWorldMap>> players_by_world{
        ranks::players_by_world};
    // (viewer, hidden player) pairs.
    common::ShardedSet<std::pair<common::Uuid, common::Uuid>, UuidPairHash> hidden_players;
    // Players whose measured latency changed since the last ping flush.
    common::ShardedSet<common::Uuid> dirty_pings;
    common::ShardedSet<common::Uuid> pending_login_uuids;
    common::ShardedSet<std::string> pending_login_names;

    // --- operator and ban lists ("ops.json", "banned-players.json") ---
    std::shared_ptr<OperatorList> operators;
    std::shared_ptr<BanList> ban_list;

    // --- admission ---
    // Invariant: an entry exists only while its count is at least 1.
    common::ShardedMap<common::IpAddress, std::uint64_t> unauth_conns_per_ip;
    std::shared_ptr<async::Semaphore> unauth_conn_limit;
    PendingHandshakes pending_handshakes;  // slots of connections before their login start
    std::shared_ptr<async::Semaphore> auth_queue = async::Semaphore::create(16);

    // --- chunks ---
    std::shared_ptr<ChunkWireCache> chunk_wire_cache;
    std::shared_ptr<ChunkLoadPool> chunk_pool;
    // An idle-chunk sweep is queued or running.
    std::shared_ptr<std::atomic<bool>> idle_sweep_running =
        std::make_shared<std::atomic<bool>>(false);
    // The chunk code's view of this server; set by the builder.
    std::shared_ptr<ChunkServices> chunks;

    // --- world entities, containers, simulation ---
    // Set by the builder after the chunk services (install_game_state); the
    // session, play and tick code take it as always there.
    std::shared_ptr<GameState> game;
    // What joins and leaves tell every other player, held for the next tick
    // while the tick loop runs (tracking/roster.hpp).
    std::shared_ptr<RosterBatch> roster = make_roster_batch();

    // --- anticheat ---
    // At most one engine, set by the builder; none means every anticheat call
    // is skipped and finds nothing.
    std::shared_ptr<anticheat::AnticheatEngine> anticheat;
    // Players who turned their staff alerts off, and those exempted by hand.
    common::ShardedSet<common::Uuid> anticheat_alerts_off;
    common::ShardedSet<common::Uuid> anticheat_exempted;
    // The origin of engine milliseconds while there is no engine.
    const std::chrono::steady_clock::time_point started_at = std::chrono::steady_clock::now();

    // --- status answer ---
    std::optional<std::string> favicon;  // "data:image/png;base64,..."

    // --- login ---
    // The highest protocol the version policy admits; tests raise it.
    std::atomic<std::int32_t> playable_protocol{network::kPlayableProtocol};
    std::shared_ptr<const auth::SessionVerifier> session_verifier;
    std::shared_ptr<const auth::RsaKeyPair> rsa_key;
    // The key exchange's salt constant of protocol 778 and later; the server carries none, so
    // those clients cannot log in online unless a test supplies one.
    std::optional<std::array<std::uint8_t, 24>> key_exchange_salt_suffix;

    // --- plug-in registries ---
    // The plug-in manager's registries (stand-alone ones until the builder sets them).
    std::shared_ptr<plugin::EventBus> event_bus = std::make_shared<plugin::EventBus>();
    std::shared_ptr<plugin::CommandRegistry> commands;
    std::shared_ptr<plugin::TaskScheduler> scheduler;
    std::shared_ptr<plugin::DefaultPermissionManager> permissions;
    std::shared_ptr<plugin::ServiceRegistry> services;
    // The plug-in lock: plug-in code runs under it, so it ranks below every other lock.
    Guarded<std::unique_ptr<plugin::PluginManager>> plugin_manager{ranks::plugin_manager};
    std::vector<plugin::PluginMetadata> plugin_metadata;  // registration order, taken at build time
    // The server as plug-ins and commands see it.
    std::shared_ptr<plugin::ServerHandle> handle;

    // --- lifecycle signals ---
    async::WatchSender<bool> shutdown_tx{false};
    async::WatchSender<bool> stopped_tx{false};

    // --- counters ---
    SharedGuarded<double> tps{ranks::tps, 20.0};  // written by the tick loop only
    std::atomic<std::uint64_t> current_tick_value{0};
    std::atomic<std::uint64_t> active_connections{0};
    // Notified whenever active_connections falls to 0.
    std::shared_ptr<async::Notify> connections_closed = async::Notify::create();
    world::EntityIdAllocator entity_ids{1};
    std::atomic<std::int32_t> next_keep_alive{1};
    std::atomic<std::uint64_t> pending_chunk_stream_players{0};
    std::atomic<std::int64_t> pending_visual_marks{0};
    // Viewers with lost state to be sent again (`ConnectedPlayer::state_missed`).
    std::atomic<std::uint64_t> viewers_missing_state{0};
    std::atomic<std::uint64_t> pending_npc_tab_removal_count{0};
    std::atomic<std::uint64_t> pending_chunk_resyncs{0};
    bool save_enabled = true;
    // An auto-save or save-all is running; the final save waits for it.
    SaveGate save_gate;

    // --- locks without data ---
    common::RankedMutex login_lock{ranks::login};
    common::RankedMutex registry_lock{ranks::registry};

    // --- accessors ---
    bool english() const { return config.language == types::ServerLanguage::En; }
    std::uint64_t current_tick() const {
        return current_tick_value.load(std::memory_order_acquire);
    }
    double current_tps() const;
    // The anticheat engine's clock: every stamp handed to the engine and every
    // stamp the play handlers keep.
    std::uint64_t engine_ms() const;
    std::size_t online_player_count() const { return players.size(); }
    std::vector<std::shared_ptr<ConnectedPlayer>> all_players() const { return players.values(); }
    // The online players as one shared list, built again only after a join or
    // a leave: the tick reads it every time without copying every record.
    using OnlineList = std::vector<std::shared_ptr<ConnectedPlayer>>;
    std::shared_ptr<const OnlineList> online_list() const;
    // Called after every change of `players`, under registry_lock.
    void online_players_changed();
    std::shared_ptr<world::World> default_world() const;
    // The time of day of the named world; none when no world has that name.
    std::optional<std::int64_t> world_time_in(std::string_view world) const;
    // Sets it and sends the world's age and time to the players in it; false
    // when no world has that name.
    bool set_world_time_in(std::string_view world, std::int64_t ticks);
    // Above 0, and named by no world entity or online player.
    types::EntityId allocate_entity_id();
    std::int32_t next_keep_alive_id();

    // Sets the shutdown flag and wakes every waiter; setting it again is harmless.
    void request_shutdown_signal();
    bool is_shutting_down() const { return shutdown_tx.get(); }
    async::WatchReceiver<bool> subscribe_shutdown() const { return shutdown_tx.subscribe(); }

    // Disables every plug-in in reverse enable order and releases them, under the plug-in lock.
    void disable_plugins();

private:
    std::atomic<std::uint64_t> players_generation_{0};
    mutable common::RankedMutex online_list_lock_{ranks::online_list};
    mutable std::shared_ptr<const OnlineList> online_list_ ORVANE_GUARDED_BY(online_list_lock_);
    mutable std::uint64_t online_list_generation_ ORVANE_GUARDED_BY(online_list_lock_) = 0;
};

}  // namespace orvane::server
