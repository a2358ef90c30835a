// ConnectedPlayer: the server's record of one logged-in player, shared by the
// player's connection task, the tick loop, the play handler, plug-in calls and
// every broadcast. It owns the sending end of the player's outbound queue, the
// per-viewer tracking state, the keep-alive bookkeeping and the PlayerState.
// Every field that changes after the record is shared is atomic or reachable
// only through its own ranked lock (see lock_ranks.hpp for their order).
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvane/anticheat/player_ref.hpp"
#include "orvane/common/guarded.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/protocol/metadata.hpp"
#include "orvane/protocol/multiversion/neighbour_blocks.hpp"
#include "orvane/protocol/packets/scoreboard.hpp"
#include "orvane/server/anticheat_bridge/held_world.hpp"
#include "orvane/server/async/notify.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/outbound.hpp"
#include "orvane/server/sim/open_container.hpp"
#include "orvane/server/tracked_player_map.hpp"
#include "orvane/server/uuid_list_map.hpp"
#include "orvane/server/uuid_set.hpp"
#include "orvane/types/chat.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"
#include "orvane/types/profile.hpp"
#include "orvane/world/chunk_pos_set.hpp"
#include "orvane/world/entity.hpp"

namespace orvane::server {

using common::Guarded;
template <class T>
using SharedGuarded = common::Guarded<T, std::shared_mutex>;

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// The per-player chunk stream; defined with the chunk streaming.
class ChunkStreamQueue;

// Rate limiter for chat, commands and item drops; kept in a guarded value.
struct TokenBucket {
    double tokens = 0;
    double capacity = 0;
    double refill_per_sec = 0;
    Instant last_refill{};

    static TokenBucket full(double capacity, double refill_per_sec, Instant now) {
        return TokenBucket{capacity, capacity, refill_per_sec, now};
    }
    // True when a token was taken.
    bool try_consume(Instant now);
};

// One item use in progress: kind 0 bow, 1 eating or drinking, 2 sword blocking, 3 shield.
struct ActiveItemUse {
    std::uint8_t kind = 0;
    std::uint32_t duration = 32;
    types::ItemStack item;
    std::uint8_t inventory_slot = 36;
    std::uint64_t start_tick = 0;
};

// The flag of an item use: up while one goes on.
struct ItemInUse {
    bool operator()(const std::optional<ActiveItemUse>& use) const { return use.has_value(); }
};

// The flag of a fall's peak: up while one is kept.
struct HasPeak {
    bool operator()(const std::optional<double>& y) const { return y.has_value(); }
};
// The flag of a fall's distance or a rise in the air: up unless it is +0 bit for bit,
// so that a write of 0.0 found idle leaves exactly what it would have written.
struct NonZero {
    bool operator()(double v) const { return std::bit_cast<std::uint64_t>(v) != 0; }
};
// A measured latency beside its lock: the milliseconds with bit 32 set, 0 for none.
struct LatencyWord {
    std::uint64_t operator()(const std::optional<std::uint32_t>& ms) const {
        return ms ? (std::uint64_t{1} << 32) | *ms : 0;
    }
};

struct DigProgress {
    types::BlockPos position;
    std::uint64_t started_ms = 0;
    types::BlockState block_state;
};

struct PendingNpcTabRemoval {
    std::uint64_t due_tick = UINT64_MAX;
    common::Uuid npc_uuid;
    bool armed = false;
};

struct TrackedTeamMeta {
    std::string display_name, prefix, suffix, name_tag_visibility;
    std::uint8_t friendly_flags = 0;
    std::uint8_t color = 255;  // 255 = none
    friend bool operator==(const TrackedTeamMeta&, const TrackedTeamMeta&) = default;
};

struct TrackedTeamState {
    TrackedTeamMeta meta;
    std::set<std::string> members;
};

// The sidebar as last sent to the client.
struct SidebarState {
    std::string title;
    std::vector<std::string> lines;
    bool shown = false;  // the objective exists on the client
};

// A tracked player whose movement updates a viewer's full queue lost.
struct MissedMover {
    common::Uuid uuid;
    std::int32_t entity_id = 0;
    std::weak_ptr<ConnectedPlayer> record;
};

// What of a tracked entity's state a viewer's full queue lost: `kinds` holds
// `missed_kind` bits. It is sent again as it stands then, once there is room,
// so an older state never overwrites a newer one. A player's note holds his
// record; a world entity's (an NPC, a hologram line, a mob, an item...) only
// its id, its state being read from the world's registries.
struct MissedState {
    common::Uuid uuid;
    std::int32_t entity_id = 0;
    std::weak_ptr<ConnectedPlayer> record;
    std::uint16_t kinds = 0;
    bool world_entity = false;
};

// A viewer notes at most this many entities; one noted beyond keeps what it
// shows until its next change, as before notes were kept.
inline constexpr std::size_t kMaxMissedState = 2048;

// Adds the note's kinds to the viewer's note of the same entity, or the note
// itself while there is room; false when there was none.
inline bool add_missed_state(std::vector<MissedState>& notes, MissedState note) {
    for (MissedState& n : notes)
        if (n.entity_id == note.entity_id && n.uuid == note.uuid &&
            n.world_entity == note.world_entity) {
            n.kinds |= note.kinds;
            return true;
        }
    if (notes.size() >= kMaxMissedState) return false;
    notes.push_back(std::move(note));
    return true;
}

namespace missed_kind {
inline constexpr std::uint16_t position = 1;  // where it stands, with its head look
inline constexpr std::uint16_t head_look = 2;
inline constexpr std::uint16_t metadata = 4;
// slot: 0 hand, 1 boots, 2 leggings, 3 chestplate, 4 helmet.
constexpr std::uint16_t equipment(std::int16_t slot) {
    return static_cast<std::uint16_t>(8U << static_cast<unsigned>(slot));
}
// A world entity's spawn: the client does not have it at all.
inline constexpr std::uint16_t spawn = 256;
// What a player rides (the note's subject is the rider), or that he rides nothing.
inline constexpr std::uint16_t passenger = 512;
// An NPC's hidden name tag: its name in the viewer's NPC team.
inline constexpr std::uint16_t name_tag = 1024;
}  // namespace missed_kind

// Last position sent to the player's trackers.
struct MovementSyncState {
    std::string world;
    std::int32_t x = 0, y = 0, z = 0;  // fixed point
    bool force_teleport = false;
    std::uint8_t yaw = 0, pitch = 0;  // angle bytes
};

struct HurtState {
    float last_damage = 0;
    std::uint8_t hurt_ticks = 0;
};
// The flag of a hurt state: up while its window counts down.
struct HurtTicking {
    bool operator()(const HurtState& h) const { return h.hurt_ticks > 0; }
};

struct KeepAliveEntry {
    std::int32_t id = 0;
    Instant at{};
};

// Effect id -> (amplifier, expiry tick).
using PotionEffects = std::map<std::int8_t, std::pair<std::int8_t, std::uint64_t>>;
// The flag of a player's effects: up while he has any.
struct HasEffects {
    bool operator()(const PotionEffects& e) const { return !e.empty(); }
};

// Metadata index 7: the blended colour of the active effects; 0 without any.
std::int32_t compute_blended_potion_color(const PotionEffects& effects);

inline constexpr std::size_t kKeepAliveHistory = 8;
inline constexpr std::uint64_t kNoTick = std::numeric_limits<std::uint64_t>::max();

class ConnectedPlayer;

struct WorldPlayerPositions;  // tracking/players.hpp

// One world's players as one list, with where each one's tracked count sits.
struct WorldPlayerList {
    std::vector<std::shared_ptr<ConnectedPlayer>> players;
    std::vector<const std::atomic<std::uint32_t>*> tracked_counts;  // of players[i]
    // The players' slots of the dense counts, a word of 64 at a time from
    // slot 64 * first_word: bit k of slot_words[w] is raised for a slot of
    // the list, whose player is players[at_slot[64 * w + k]].
    std::size_t first_word = 0;
    std::vector<std::uint64_t> slot_words;
    std::vector<std::uint32_t> at_slot;

    // The list index of the player whose count is at `slot`, or npos.
    static constexpr std::uint32_t npos = UINT32_MAX;
    std::uint32_t index_of_slot(std::uint32_t slot) const {
        const std::size_t from = 64 * first_word;
        return slot >= from && slot - from < at_slot.size() ? at_slot[slot - from] : npos;
    }
};

// The players of one world, for broadcasts to it.
struct PlayerWorldMap {
    SharedGuarded<std::unordered_map<common::Uuid, std::shared_ptr<ConnectedPlayer>>> players{
        ranks::world_players};
    // The same players as one shared list: dropped under the write lock of
    // every change, rebuilt under a read lock by the first reader after it.
    // A ranked leaf lock, not std::atomic<std::shared_ptr>: libstdc++ 12's
    // load unlocks with a relaxed store, a data race with the next store.
    mutable Guarded<std::shared_ptr<const WorldPlayerList>> list{ranks::world_player_list};
    // Where they stood at the start of the latest tick's visibility pass.
    Guarded<std::shared_ptr<const WorldPlayerPositions>> positions{ranks::world_player_positions};
};

// A player's world name behind its lock, and the same name as an interned
// string the hot read-only checks read without it: a write guard publishes
// the name it leaves before it unlocks. Interned names live as long as the
// process; there are only ever a few.
class PlayerWorldName {
public:
    PlayerWorldName(const common::LockRank& rank, std::string name);
    PlayerWorldName(const PlayerWorldName&) = delete;
    PlayerWorldName& operator=(const PlayerWorldName&) = delete;

    class [[nodiscard]] WriteGuard {
    public:
        WriteGuard(WriteGuard&& other) noexcept
            : slot_(std::exchange(other.slot_, nullptr)), guard_(std::move(other.guard_)) {}
        WriteGuard& operator=(WriteGuard&&) = delete;
        ~WriteGuard();
        std::string* operator->() const { return &*guard_; }
        std::string& operator*() const { return *guard_; }

    private:
        friend class PlayerWorldName;
        explicit WriteGuard(PlayerWorldName& slot) : slot_(&slot), guard_(slot.name_.lock()) {}
        PlayerWorldName* slot_;
        SharedGuarded<std::string>::WritePtr guard_;
    };

    SharedGuarded<std::string>::ReadPtr read() const { return name_.read(); }
    WriteGuard lock() { return WriteGuard(*this); }
    // The name as last written, without the lock: for checks that may see a
    // change a moment late, as a read just before it would.
    const std::string& unlocked() const { return *interned_.load(std::memory_order_acquire); }

private:
    SharedGuarded<std::string> name_;
    std::atomic<const std::string*> interned_;
};

// Where a player stands on the ground plane (its location's x and z), for
// the scans that read it of many players without their state locks. Only
// the state's write guard writes it, under that lock, so there is one writer
// at a time; a reader takes both numbers of one write through the sequence
// count. Not over-aligned: that would move the record off the line of its
// shared count, which the scans read beside the closed flag and the uuid.
class PlayerPlace {
public:
    struct XZ {
        double x = 0, z = 0;
    };
    explicit PlayerPlace(const types::Location& at) : x_(at.x), z_(at.z) {}
    PlayerPlace(const PlayerPlace&) = delete;
    PlayerPlace& operator=(const PlayerPlace&) = delete;

    // Under the state's write lock only; a write of the same place (bit for
    // bit) stores nothing, so a state write that does not move the player
    // leaves the line alone.
    void publish(double x, double z);
    // The place of the latest write that finished before the read: under the
    // state lock exactly the state's location, without it the location as a
    // read under the lock a moment earlier or later would see it. The acquire
    // loads keep the second look at the count after the numbers: a number of
    // a newer write brings its odd count with it, and the read goes again.
    XZ read() const {
        for (;;) {
            const std::uint32_t s0 = seq_.load(std::memory_order_acquire);
            const XZ at{x_.load(std::memory_order_acquire), z_.load(std::memory_order_acquire)};
            if ((s0 & 1U) == 0 && seq_.load(std::memory_order_relaxed) == s0) return at;
        }
    }

private:
    std::atomic<std::uint32_t> seq_{0};
    std::atomic<double> x_, z_;
};

// A player's state behind its lock. Its write guard publishes the location it
// leaves to the player's place, and the game mode beside the lock, before it
// unlocks, so every writer of either keeps the copy current.
class PlayerStateSlot {
public:
    using ReadPtr = SharedGuarded<world::PlayerState>::ReadPtr;
    using ConstPtr = SharedGuarded<world::PlayerState>::ConstPtr;

    PlayerStateSlot(const common::LockRank& rank, world::PlayerState state, PlayerPlace& place)
        : mode_(state.gamemode), state_(rank, std::move(state)), place_(place) {}
    PlayerStateSlot(const PlayerStateSlot&) = delete;
    PlayerStateSlot& operator=(const PlayerStateSlot&) = delete;

    class [[nodiscard]] WriteGuard {
    public:
        WriteGuard(WriteGuard&& other) noexcept
            : slot_(std::exchange(other.slot_, nullptr)), guard_(std::move(other.guard_)) {}
        WriteGuard& operator=(WriteGuard&&) = delete;
        ~WriteGuard() { unlock(); }
        world::PlayerState* operator->() const { return &*guard_; }
        world::PlayerState& operator*() const { return *guard_; }
        // Publishes the place and the mode and releases the lock now; no access afterwards.
        void unlock() {
            if (slot_ == nullptr) return;
            slot_->place_.publish(guard_->location.x, guard_->location.z);
            // Stored only on a change, so the line stays clean for its readers.
            if (slot_->mode_.load(std::memory_order_relaxed) != guard_->gamemode)
                slot_->mode_.store(guard_->gamemode, std::memory_order_relaxed);
            slot_ = nullptr;
            guard_.unlock();
        }

    private:
        friend class PlayerStateSlot;
        WriteGuard(PlayerStateSlot& slot, SharedGuarded<world::PlayerState>::WritePtr guard)
            : slot_(&slot), guard_(std::move(guard)) {}
        PlayerStateSlot* slot_;
        SharedGuarded<world::PlayerState>::WritePtr guard_;
    };

    ReadPtr read() const { return state_.read(); }
    ReadPtr lock_shared() const { return state_.lock_shared(); }
    WriteGuard lock() { return WriteGuard(*this, state_.lock()); }
    ConstPtr lock() const { return state_.lock(); }
    const common::LockRank& rank() const { return state_.rank(); }
    // The game mode as last written, without the lock: for passes that may
    // see a change a moment late, as a read just before it would.
    types::GameMode unlocked_gamemode() const { return mode_.load(std::memory_order_relaxed); }

private:
    std::atomic<types::GameMode> mode_;
    SharedGuarded<world::PlayerState> state_;
    PlayerPlace& place_;
};

class ConnectedPlayer : public std::enable_shared_from_this<ConnectedPlayer> {
    struct Private {};

public:
    struct Created;
    // The record and the connection task's end of its outbound queue. Set
    // compression_threshold and english before the record is shared.
    static Created create(types::EntityId entity_id, types::GameProfile profile,
                          std::int32_t protocol_version, std::string version_name,
                          std::string world, world::PlayerState state);

    ConnectedPlayer(Private, types::EntityId entity_id, types::GameProfile profile,
                    std::int32_t protocol_version, std::string version_name, std::string world,
                    world::PlayerState state, OutboundSender outbound);
    ConnectedPlayer(const ConnectedPlayer&) = delete;
    ConnectedPlayer& operator=(const ConnectedPlayer&) = delete;
    ~ConnectedPlayer();

    // Set by a kick and by unregistration; nothing is queued once it is set.
    // Beside the uuid: the visibility scans read both of every candidate.
    std::atomic<bool> closed{false};
    // tracked_players' size, readable without its lock, in the dense array
    // the world lists point into, for the scans that pass over full viewers.
    DenseCount tracked_player_count;

    // --- identity: never changes once shared ---
    const types::GameProfile profile;
    const std::string version_name;

    PlayerWorldName world;
    // Declared before `state`, which publishes to it.
    PlayerPlace place;
    PlayerStateSlot state;

    std::atomic<std::uint64_t> teleport_epoch{0};
    std::atomic<std::uint64_t> velocity_epoch{0};
    std::atomic<std::uint64_t> window_epoch{0};
    // The tick of the last full recount of whom this player sees: a crowded
    // world's periodic re-sync is due only some time after it.
    std::atomic<std::uint64_t> players_synced_tick{0};

    Guarded<std::optional<containers::OpenContainer>> open_container{ranks::open_container};
    Guarded<std::optional<std::vector<std::optional<types::ItemStack>>>> chest_gui_items{
        ranks::chest_gui_items};
    Guarded<std::optional<types::ItemStack>> cursor_item{ranks::cursor_item};
    common::FlaggedGuarded<std::optional<double>, HasPeak> fall_peak_y{ranks::fall_peak_y};
    common::FlaggedGuarded<double, NonZero> fall_distance{ranks::fall_distance, 0.0};
    Guarded<float> absorption{ranks::absorption, 0.0F};
    common::FlaggedGuarded<std::optional<ActiveItemUse>, ItemInUse> active_item_use{
        ranks::active_item_use};
    common::FlaggedGuarded<double, NonZero> last_air_dy{ranks::last_air_dy, 0.0};
    std::atomic<std::uint64_t> last_interact_ms{0};
    std::atomic<std::uint64_t> dig_started_ms{0};
    Guarded<std::set<std::int8_t>> active_effect_ids{ranks::active_effect_ids};
    common::FlaggedGuarded<PotionEffects, HasEffects> potion_effects{ranks::potion_effects};
    // The block last broken by a start-digging packet, with the engine ms of the break.
    Guarded<std::optional<DigProgress>> last_instant_break{ranks::last_instant_break};
    Guarded<std::vector<PendingNpcTabRemoval>> pending_npc_tab_removals{
        ranks::pending_npc_tab_removals};
    // Created on first use by the chunk streaming; null means an empty stream.
    Guarded<std::shared_ptr<ChunkStreamQueue>> chunk_stream{ranks::chunk_stream_slot};
    Guarded<UuidSet> tab_entries_sent{ranks::tracked_sets};
    // The frame group, the queue, the tracking lock and the tracked set: what
    // the movement flush reads of every viewer, side by side on a few lines.
    const std::int32_t protocol_version;
    std::int32_t compression_threshold = -1;  // set by the login before sharing
    std::atomic<std::uint32_t> consecutive_full{0};
    // Set while `missed_movers` holds someone.
    std::atomic<bool> movement_missed{false};
    OutboundSender outbound;
    // Held while this player's view of others changes.
    common::RankedMutex tracking_lock{ranks::tracking};
    Guarded<TrackedPlayerMap> tracked_players{ranks::tracked_sets, tracked_player_count,
                                              kTrackedPlayerCap};
    Guarded<UuidListMap<std::shared_ptr<ConnectedPlayer>>> player_trackers{ranks::player_trackers};
    Guarded<std::unordered_set<types::EntityId>> tracked_world_entities{ranks::tracked_sets};
    Guarded<std::unordered_map<types::EntityId, std::pair<common::Uuid, std::string>>> tracked_npcs{
        ranks::tracked_sets};
    Guarded<MovementSyncState> movement_sync{ranks::movement_sync};
    // Those whose moves this viewer missed: the movement pass tells it where they
    // are once its queue has room. Only that pass touches it, under tracking_lock.
    Guarded<std::vector<MissedMover>> missed_movers{ranks::missed_movers};
    std::atomic<std::uint64_t> swing_tick{kNoTick};
    std::atomic<std::uint64_t> metadata_dirty_tick{kNoTick};
    // held item, boots, leggings, chestplate, helmet
    std::array<std::atomic<std::uint64_t>, 5> equipment_dirty_ticks{kNoTick, kNoTick, kNoTick,
                                                                    kNoTick, kNoTick};
    Guarded<TokenBucket> chat_bucket{ranks::chat_bucket};
    Guarded<TokenBucket> drop_bucket{ranks::drop_bucket};
    Guarded<std::optional<Instant>> last_chunk_resync_at{ranks::last_chunk_resync_at};
    Guarded<std::optional<Instant>> chunk_resync_due_at{ranks::chunk_resync_due_at};
    SharedGuarded<world::ChunkStampMap> loaded_chunks{ranks::loaded_chunks};
    // Never below the newest stamp loaded_chunks holds: raised under its write lock as a stamp
    // goes in, never lowered. A move that finds it past its grace knows every chunk is without
    // the lock the tick's stream pass writes.
    std::atomic<std::uint64_t> newest_chunk_stamp{0};
    Guarded<SidebarState> sidebar{ranks::sidebar};
    Guarded<std::map<std::string, TrackedTeamState>> tracked_teams{ranks::tracked_sets};

    Guarded<std::optional<types::ChatComponent>> kick_reason{
        ranks::kick_reason};  // the first reason only
    const std::shared_ptr<async::Notify> kick_notify = async::Notify::create();

    SharedGuarded<Instant> last_keepalive_ack{ranks::last_keepalive_ack};
    // at most 8, oldest first
    SharedGuarded<std::deque<KeepAliveEntry>> keepalive_sent{ranks::keepalive_sent};
    Guarded<std::deque<KeepAliveEntry>> keepalive_written{ranks::keepalive_written};

    const types::EntityId entity_id;
    std::atomic<std::int32_t> pending_teleports{0};
    common::FlaggedGuarded<HurtState, HurtTicking> hurt_state{ranks::hurt_state};
    // Counted by the vitals pass alone; a death and a respawn set it back to 0.
    std::atomic<std::uint16_t> regen_ticks{0};
    std::atomic<std::uint32_t> movement_packets_sent{0};
    std::atomic<std::int32_t> last_sent_latency{std::numeric_limits<std::int32_t>::min()};
    common::FlaggedGuarded<std::optional<std::uint32_t>, LatencyWord> measured_latency_ms{
        ranks::measured_latency_ms};
    // The anticheat's place for this player: set by the join before the play loop starts, read
    // by the moves the connection handles, dropped by the tear-down.
    anticheat::PlayerRef anticheat_ref;
    // The world those moves read their blocks from; only their handler touches it.
    anticheat_bridge::HeldWorld move_world;
    bool english = false;  // set by the login before sharing
    // The player's world as its translator reads it around changed blocks; set by the join
    // before sharing, for clients of 1.13 and later.
    std::shared_ptr<const protocol::multiversion::NeighbourBlocks> neighbour_blocks;
    std::atomic<bool> invisible{false};
    std::atomic<bool> dead{false};
    std::atomic<bool> dying{false};
    std::atomic<bool> awaiting_respawn{false};
    std::atomic<std::uint8_t> open_window_id{0};
    std::atomic<bool> digging{false};
    // Held across a whole chunk resync or world change of this player.
    common::RankedMutex chunk_sync_lock{ranks::chunk_sync};
    std::atomic<bool> chunk_stream_pending{false};
    // Keeps one chunk batch's frames together in the queue.
    common::RankedMutex chunk_send_lock{ranks::chunk_send};
    std::atomic<bool> movement_dirty{false};
    std::atomic<bool> swing_dirty{false};
    std::atomic<bool> metadata_dirty{false};
    std::atomic<std::uint8_t> equipment_dirty{0};
    // Set while `missed_state` holds someone; each set flag counts once in the
    // server's `viewers_missing_state`.
    std::atomic<bool> state_missed{false};
    Guarded<std::vector<MissedState>> missed_state{ranks::missed_state};

    // --- small accessors ---
    const common::Uuid& uuid() const { return profile.id; }
    const std::string& name() const { return profile.name; }
    std::int32_t protocol() const { return protocol_version; }
    std::string current_world() const;
    bool is_closing() const { return closed.load(std::memory_order_acquire); }

    // --- views ---
    plugin::PlayerSnapshot snapshot() const;
    protocol::packets::play::clientbound::PlayerListAddEntry to_player_list_entry() const;
    protocol::EntityMetadata current_metadata() const;

    // --- small state operations ---
    std::optional<std::uint8_t> effect_amplifier(std::int8_t effect_id,
                                                 std::uint64_t current_tick) const;
    // Haste (3) and mining fatigue (4), read under one hold of the effects mutex.
    std::pair<std::optional<std::uint8_t>, std::optional<std::uint8_t>>
    raw_mining_effect_amplifiers(std::uint64_t current_tick) const;
    bool is_sword_blocking() const;
    void reset_hurt_frames();
    // Clears the fall's peak and distance; a move that finds both idle takes neither lock.
    void reset_fall();
    // Whether a fall's peak or distance may be kept, read without their locks.
    bool fall_kept() const { return fall_peak_y.flagged() || fall_distance.flagged(); }
    // Sets the rise in the air the last move left; an idle one written idle takes no lock.
    void set_last_air_dy(double dy);
    // The smoothed latency as the latest keep-alive answer left it, without its lock.
    std::optional<std::uint32_t> measured_latency() const;
    bool is_tracking_player(const common::Uuid& uuid) const;
    bool is_tracking_world_entity(types::EntityId id) const;
    void mark_force_teleport_sync();
    void mark_movement_synced(const std::string& world_name, const types::Location& location);

    // --- outbound: none of these ever waits ---
    SendResult try_send(PlayClientbound packet);
    // As try_send, with the congestion policy for a full queue.
    SendResult send(PlayClientbound packet);
    // Queues a teleport whose `pending_teleports` count the caller already
    // holds: the count passes to the queued packet, so it never drops before
    // the connection writes it and a client answering at once is not taken
    // for a stale move. Not queued, it releases the count.
    void send_held_teleport(protocol::packets::play::clientbound::PlayerPosLook packet);
    void send_preframed(SharedBytes bytes);
    SendResult try_send_preframed(SharedBytes bytes);
    void send_preframed_low_priority(SharedBytes bytes);
    // The congestion policy for a full queue.
    void handle_outbound_full(bool critical);
    // The only way game logic disconnects a player; the first reason wins.
    void kick(types::ChatComponent reason);
    // The stored reason, leaving none: the disconnect carries it at most once.
    std::optional<types::ChatComponent> take_kick_reason();

    // --- keep-alive bookkeeping ---
    void record_keepalive_written(std::int32_t id, Instant at);
    std::optional<Instant> take_keepalive_written(std::int32_t id);
    // Tick side: records a queued keep-alive (keeping the newest 8).
    void record_keepalive_sent(std::int32_t id, Instant at);
    Instant last_keepalive_ack_at() const;
};

struct ConnectedPlayer::Created {
    std::shared_ptr<ConnectedPlayer> player;
    OutboundReceiver outbound;
};

// "§cNetwork congested: state sync timed out." or its Chinese form.
types::ChatComponent congestion_kick_reason(bool english);

}  // namespace orvane::server
