// The server's lock ranks, lowest first: a thread takes them in rising level
// and never holds two of one level (two players' tracking locks, two tracked
// sets) at once. Per player the order is chunk_sync_lock, chunk_send_lock, the
// passenger links, tracking_lock, the movement sync, the world lock, a chest's
// contents, the state lock, the loaded chunks, the tracked sets, then a
// target's player_trackers. tracking_lock is taken only while nothing but
// chunk_sync_lock is held. The per-player fields below "leaf" are taken with
// no other of them held; the inner leaves (queues, pools, chest sync sets, id
// sets) take nothing at all under them; the concurrency kit's locks come last.
// Across components: plug-in locks 3-999 (those held while calling another
// plug-in first: add-ons 150, lobby 200-210, DizEraz 250-463, skins 500-538,
// kill titles 930-934, then the plug-ins' leaves up to 991), the server's
// 1000-1220, the plug-in library's 2000, the world's 3000-3050, the version
// translator's caches 3100, sharded-map shards by default 0xF000, the
// concurrency kit 0xFFF0, the log 0xFFF8-0xFFFA.
#pragma once

#include "orvane/common/lock_order.hpp"

namespace orvane::server::ranks {

using common::LockRank;

// Plug-ins are enabled and disabled under it: their code may take any lock.
// Plug-in locks rank between it and the server's own (from 1000): plug-in code
// calls the server while it holds its own locks, and the server calls plug-in
// code holding none of its own.
inline constexpr LockRank plugin_manager{2, "plugin_manager"};
inline constexpr LockRank login{1005, "login"};
inline constexpr LockRank chunk_sync{1010, "chunk_sync"};
inline constexpr LockRank registry{1015, "registry"};
inline constexpr LockRank chunk_send{1030, "chunk_send"};
inline constexpr LockRank passenger{1035, "passenger"};
inline constexpr LockRank tracking = LockRank{1040, "tracking"}.only_under(chunk_sync);
// Orders the last sends of teleports racing for one player (striped); held
// over the movement sync and the world broadcast.
inline constexpr LockRank teleport_send_order{1042, "teleport_send_order"};
inline constexpr LockRank movement_sync{1045, "movement_sync"};
inline constexpr LockRank world{1050, "world"};
// A chest's contents: a window click holds it over the clicker's state and cursor.
inline constexpr LockRank container_contents{1055, "container_contents"};
inline constexpr LockRank state{1060, "state"};
inline constexpr LockRank loaded_chunks{1070, "loaded_chunks"};
// tracked_players, tracked_world_entities, tracked_npcs, tab entries, teams
inline constexpr LockRank tracked_sets{1080, "tracked_sets"};
inline constexpr LockRank player_trackers{1090, "player_trackers"};
// A shard of the world -> player map index; its callbacks take a map's players and list.
inline constexpr LockRank players_by_world{1095, "players_by_world"};
inline constexpr LockRank world_players{1100, "world_players"};

// Server-wide values no other lock is taken under.
inline constexpr std::uint16_t kServerLeaf = 1150;
inline constexpr LockRank live_config{kServerLeaf, "live_config"};
inline constexpr LockRank tps{kServerLeaf, "tps"};
inline constexpr LockRank chest_viewers{kServerLeaf, "chest_viewers"};
inline constexpr LockRank world_player_list{kServerLeaf, "world_player_list"};
inline constexpr LockRank world_player_positions{kServerLeaf, "world_player_positions"};
inline constexpr LockRank online_list{kServerLeaf, "online_list"};
// The joins and leaves held for the next tick.
inline constexpr LockRank roster_batch{kServerLeaf, "roster_batch"};

// Per-player fields held while one of the leaf fields below is taken:
// keepalive_sent over last_keepalive_ack, fall_distance over fall_peak_y,
// last_chunk_resync_at over chunk_resync_due_at, active_effect_ids over
// potion_effects, sidebar over kick_reason (its packets are queued under it).
inline constexpr std::uint16_t kPlayerOuterLeaf = 1190;
inline constexpr LockRank keepalive_sent{kPlayerOuterLeaf, "keepalive_sent"};
inline constexpr LockRank fall_distance{kPlayerOuterLeaf, "fall_distance"};
inline constexpr LockRank last_chunk_resync_at{kPlayerOuterLeaf, "last_chunk_resync_at"};
inline constexpr LockRank active_effect_ids{kPlayerOuterLeaf, "active_effect_ids"};
inline constexpr LockRank sidebar{kPlayerOuterLeaf, "sidebar"};

// Per-player fields no other lock is taken under.
inline constexpr std::uint16_t kPlayerLeaf = 1200;
inline constexpr LockRank open_container{kPlayerLeaf, "open_container"};
inline constexpr LockRank chest_gui_items{kPlayerLeaf, "chest_gui_items"};
inline constexpr LockRank cursor_item{kPlayerLeaf, "cursor_item"};
inline constexpr LockRank fall_peak_y{kPlayerLeaf, "fall_peak_y"};
inline constexpr LockRank absorption{kPlayerLeaf, "absorption"};
inline constexpr LockRank active_item_use{kPlayerLeaf, "active_item_use"};
inline constexpr LockRank last_air_dy{kPlayerLeaf, "last_air_dy"};
inline constexpr LockRank potion_effects{kPlayerLeaf, "potion_effects"};
inline constexpr LockRank last_instant_break{kPlayerLeaf, "last_instant_break"};
inline constexpr LockRank pending_npc_tab_removals{kPlayerLeaf, "pending_npc_tab_removals"};
inline constexpr LockRank chunk_stream_slot{kPlayerLeaf, "chunk_stream_slot"};
inline constexpr LockRank chat_bucket{kPlayerLeaf, "chat_bucket"};
inline constexpr LockRank drop_bucket{kPlayerLeaf, "drop_bucket"};
inline constexpr LockRank chunk_resync_due_at{kPlayerLeaf, "chunk_resync_due_at"};
inline constexpr LockRank kick_reason{kPlayerLeaf, "kick_reason"};
inline constexpr LockRank last_keepalive_ack{kPlayerLeaf, "last_keepalive_ack"};
inline constexpr LockRank keepalive_written{kPlayerLeaf, "keepalive_written"};
inline constexpr LockRank hurt_state{kPlayerLeaf, "hurt_state"};
inline constexpr LockRank measured_latency_ms{kPlayerLeaf, "measured_latency_ms"};
inline constexpr LockRank missed_movers{kPlayerLeaf, "missed_movers"};

// The state a viewer's full queue lost: noted by a broadcast that may hold a
// player's leaf; nothing is taken under it.
inline constexpr LockRank missed_state{1203, "missed_state"};

// A shard of the world -> dropped-item ids index; its callbacks take a set's lock.
inline constexpr LockRank dropped_item_index{1205, "dropped_item_index"};

// Locks of shared structures that take no other lock while held, so any lock
// above may be held when they are taken; two of them are never held at once.
inline constexpr std::uint16_t kInnerLeaf = 1210;
inline constexpr LockRank chunk_stream{kInnerLeaf, "chunk_stream"};
inline constexpr LockRank chunk_pool_queue{kInnerLeaf, "chunk_pool_queue"};
inline constexpr LockRank chunk_pool_threads{kInnerLeaf, "chunk_pool_threads"};
inline constexpr LockRank container_lid_sync{kInnerLeaf, "container_lid_sync"};
inline constexpr LockRank chest_viewer_sync{kInnerLeaf, "chest_viewer_sync"};
inline constexpr LockRank dropped_item_ids{kInnerLeaf, "dropped_item_ids"};
inline constexpr LockRank pending_handshakes{kInnerLeaf, "pending_handshakes"};
inline constexpr LockRank unauth_slot{kInnerLeaf, "unauth_slot"};
// The ban and operator lists: held over their file writes, nothing else taken.
inline constexpr LockRank ban_list{kInnerLeaf, "ban_list"};
inline constexpr LockRank operator_list{kInnerLeaf, "operator_list"};
// A running server's supervisor handle and a spawned task's end.
inline constexpr LockRank supervisor{kInnerLeaf, "supervisor"};
inline constexpr LockRank task_result{kInnerLeaf, "task_result"};

// A shard of a world-entity registry (npcs, holograms, items, mobs, objects,
// arrows): its callbacks read the world, whose locks rank from 3000, and
// queue packets; it is taken under any server lock, one registry at a time.
inline constexpr LockRank world_entities{1220, "world_entities"};

// The concurrency kit (queues, watches, semaphores, one-shots): its locks are
// held only around its own fields and waiter lists, never over a call out, so
// it comes after every other lock, a shard of a sharded map included.
inline constexpr LockRank async_kit{0xFFF0, "async_kit"};

}  // namespace orvane::server::ranks
