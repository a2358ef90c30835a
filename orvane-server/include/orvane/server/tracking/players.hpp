// Which other players each viewer has spawned. In a world of at most 32
// players a viewer tracks everyone in its loaded chunks; in a more crowded
// world at most the 64 nearest within the tracking range, with a margin and
// a bias that keep already tracked players a little longer. Hidden pairs are
// never linked.
//
// Invariant: V's tracked_players has an entry for T exactly when T's
// player_trackers has one for V; both are written in one step, V's map first.
// Functions ending in _locked expect the caller to hold the viewer's tracking_lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orvane/server/tracking/context.hpp"

namespace orvane::server {

using PlayerPtr = std::shared_ptr<ConnectedPlayer>;

inline constexpr std::size_t kSmallWorldPlayers = 32;
inline constexpr double kTrackedBias = 0.85;
inline constexpr double kKeepMargin = 4.0;

// min(64, max(32, performance.entity_activation_range)).
double player_tracking_range(double entity_activation_range);
double player_tracking_range(const ServerInner& server);

// Where every player of one world stood when it was taken, in the order of
// the world's player list it was taken from: the crowded-world scans of a
// tick read this array instead of every candidate's record, and read the
// records only of the nearest, for the checks that must be current (closing,
// hidden, world). Positions taken from another list (someone joined or left
// since) are not used.
struct WorldPlayerPositions {
    struct Entry {
        std::uint64_t id_a = 0, id_b = 0;  // the uuid's two halves
        types::ChunkPos chunk;
        double x = 0, z = 0;
        std::uint32_t index = 0;  // its place in the list
    };
    std::string world;
    std::uint64_t tick = 0;  // the server tick they were taken in
    // Weak: kept positions must not keep the players of an old list alive.
    std::weak_ptr<const std::vector<PlayerPtr>> list;
    std::vector<Entry> entries;  // entries[i] is (*list)[i]
    // The entries grouped by chunk: a scan asks once per chunk whether the
    // viewer has it loaded and whether any of it is within reach.
    struct ChunkRun {
        types::ChunkPos chunk;
        std::uint32_t begin = 0, end = 0;  // a range of by_chunk
    };
    // The entries again, chunk after chunk: a scan reads them in order.
    std::vector<Entry> by_chunk;
    std::vector<ChunkRun> runs;
};
// Takes a crowded world's positions for this tick and keeps them where the
// viewer syncs of the tick (sync_viewer_tracking included) find them.
std::shared_ptr<const WorldPlayerPositions> publish_world_player_positions(
    const ServerInner& server, const std::string& world);
// In a crowded world both rank the candidates by the positions published in
// this tick or the one before, when there are any for the current player list.
void sync_viewer_tracking(const TrackingContext& ctx, const PlayerPtr& viewer);
void sync_viewer_players_for_current_state(const TrackingContext& ctx, const PlayerPtr& viewer);
void sync_viewer_players_locked(const TrackingContext& ctx, const PlayerPtr& viewer,
                                const std::string& world, const ChunkSet& loaded_chunks);
// Who of the target's world sees it now. In a crowded world only its trackers
// and the viewers with room are looked at.
void sync_player_visibility_for_target(const TrackingContext& ctx, const PlayerPtr& target);
namespace tracking_detail {
// The same, looking at every viewer of the list in turn: what the checks hold the other to.
void sync_player_visibility_for_target_over_all(const TrackingContext& ctx,
                                                const PlayerPtr& target);
}  // namespace tracking_detail

// The tick's re-sync of crowded worlds' viewers. Each viewer is looked at
// every half period, staggered by entity id, and synced when its last full
// sync (any of the above: a crossing, a teleport, a login, or this one) is
// more than half a period old: none goes a whole period without one, and a
// viewer just synced by its own crossing is not scanned again at once.
// `crowded` lists worlds already counted as crowded this tick.
inline constexpr std::uint64_t kViewerResyncTicks = 40;
void sync_due_viewer_players(const TrackingContext& ctx, const std::vector<PlayerPtr>& players,
                             std::uint64_t tick, const std::vector<std::string>& crowded);

void send_player_spawn_and_equipment_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                            const ConnectedPlayer& target);
void ensure_tab_player_sent_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                   const ConnectedPlayer& target);
void ensure_tab_player_sent(const TrackingContext& ctx, ConnectedPlayer& viewer,
                            const ConnectedPlayer& target);

// True only when the link was created now.
bool track_player_link(const PlayerPtr& viewer, ConnectedPlayer& target);
// (removed, removed entity id). With a record, only a link to that record's
// entity id is removed. The caller sends the destroy packet.
std::pair<bool, types::EntityId> untrack_player_link(const TrackingContext& ctx,
                                                     ConnectedPlayer& viewer,
                                                     const common::Uuid& target_uuid,
                                                     ConnectedPlayer* target);

void force_respawn_player_to_trackers(const TrackingContext& ctx, const PlayerPtr& target);
// Destroys the target's entity at every viewer; its tab entry stays.
void despawn_player_from_all_trackers(const TrackingContext& ctx, ConnectedPlayer& target);
void clear_viewer_tracking(const TrackingContext& ctx, ConnectedPlayer& viewer,
                           const std::string& world, bool send_destroy);
void clear_viewer_tracking_on_disconnect(const TrackingContext& ctx, ConnectedPlayer& player);
void prune_disconnected_player_from_teams(const TrackingContext& ctx, const common::Uuid& uuid,
                                          const std::string& name);

}  // namespace orvane::server
