// Every ranked lock's rank, lowest first, across all components. A thread
// takes locks in rising level and never two of one level at once; each
// component's lock_ranks.hpp takes its names from here, so the order between
// components is written once and checked below as the compiler reads it.
//
// The bands, in order: the plug-in manager; the plug-ins' locks held while
// another plug-in is called (add-ons, lobby, DizEraz, skins, kill titles);
// the plug-ins' leaves; the server's (with the anticheat's inside it, between
// a player's state and his loaded chunks); the plug-in library's; the
// world's; the version translator's caches; sharded-map shards by default;
// the concurrency kit; the log.
#pragma once

#include <cstdint>

#include "orvane/common/lock_order.hpp"

namespace orvane::common::ranks {

namespace server {
// Plug-ins are enabled and disabled under it: their code may take any lock.
// Plug-in locks rank between it and the server's own (from 1000): plug-in code
// calls the server while it holds its own locks, and the server calls plug-in
// code holding none of its own.
inline constexpr LockRank plugin_manager{2, "plugin_manager"};
}  // namespace server

// A bridge run's task slot is held while the run asks the DizEraz service and
// the server whether its player still plays.
namespace dzaddons {
inline constexpr LockRank bridge_task_slot{150, "dzaddons bridge task slot"};
}  // namespace dzaddons

// The NPC lock is held while the NPCs are spawned, and the NPC list's own lock
// while their holograms are drawn; both ask the DizEraz service for its counts.
namespace lobby {
inline constexpr LockRank npcs{200, "lobby npcs"};
inline constexpr LockRank npc_list{210, "lobby npc list"};
}  // namespace lobby

namespace dizeraz {
// The plug-in's start and stop run under it.
inline constexpr LockRank lifecycle{250, "dizeraz lifecycle"};
// The manager: the join/leave lock, then at most one arena, then the arena's
// sidebar cache or the manager's tables, the extension hooks' read lock, then
// the statistics update.
inline constexpr LockRank join_leave{300, "dizeraz join/leave"};
inline constexpr LockRank arena{400, "dizeraz arena"};
inline constexpr LockRank sidebar_cache{410, "dizeraz sidebar cache"};
inline constexpr LockRank hooks{420, "dizeraz extension hooks"};
inline constexpr LockRank stats_update{430, "dizeraz statistics update"};
// The manager's tables: each is held only to copy or change it, never while
// another of them is requested, so they sit above everything arena code takes.
inline constexpr LockRank snapshot_cache{440, "dizeraz snapshot cache"};
inline constexpr LockRank player_index{441, "dizeraz player index"};
inline constexpr LockRank rejoin_index{442, "dizeraz rejoin index"};
inline constexpr LockRank placement_tokens{443, "dizeraz placement tokens"};
inline constexpr LockRank lobby_views{444, "dizeraz lobby views"};
inline constexpr LockRank manager_config{445, "dizeraz settings"};
inline constexpr LockRank config_root{446, "dizeraz configuration root"};
inline constexpr LockRank arena_registry{447, "dizeraz arena registry"};
inline constexpr LockRank file_arenas{448, "dizeraz file arenas"};
// The statistics store, innermost of the game's locks: the flush, the cache,
// then the writer thread's handle and its wake-up signal.
inline constexpr LockRank stats_flush{460, "dizeraz statistics flush"};
inline constexpr LockRank stats_cache{461, "dizeraz statistics cache"};
inline constexpr LockRank stats_thread{462, "dizeraz statistics writer handle"};
inline constexpr LockRank stats_signal{463, "dizeraz statistics writer signal"};
}  // namespace dizeraz

// The skins plug-in: its listeners may run under the DizEraz locks. In one
// thread: the worker slot (held over a submit and over the workers' shutdown),
// the fetch threads' list, the fetch queue; the store's writer handle, its
// flush, the file's path, the overrides, the cache, the writer's signal. The
// provider's agent and the two settings slots are held only to read or swap.
namespace skins {
inline constexpr LockRank worker_slot{500, "skins worker slot"};
inline constexpr LockRank fetch_threads{510, "skins fetch threads"};
inline constexpr LockRank fetch_queue{520, "skins fetch queue"};
inline constexpr LockRank writer_handle{530, "skins writer handle"};
inline constexpr LockRank flush{531, "skins flush"};
inline constexpr LockRank data_path{532, "skins data path"};
inline constexpr LockRank overrides{533, "skins overrides"};
inline constexpr LockRank cache{534, "skins cache"};
inline constexpr LockRank writer_signal{535, "skins writer signal"};
inline constexpr LockRank provider_agent{536, "skins provider agent"};
inline constexpr LockRank settings{537, "skins settings"};
inline constexpr LockRank settings_path{538, "skins settings path"};
inline constexpr LockRank failure_log{539, "skins failure log"};
}  // namespace skins

// The kill titles' listeners run wherever the server or another plug-in raises
// their events. In one thread the writer handle, then the save, the kill
// count, the persisted map; the signal and the pending-join queue take nothing
// under them.
namespace killtitle {
inline constexpr LockRank writer_handle{930, "killtitle writer handle"};
inline constexpr LockRank save{931, "killtitle save"};
inline constexpr LockRank kill{932, "killtitle kill count"};
inline constexpr LockRank persisted{933, "killtitle persisted kills"};
inline constexpr LockRank signal{934, "killtitle writer signal"};
inline constexpr LockRank pending_joins{934, "killtitle pending joins"};
}  // namespace killtitle

// The plug-ins' leaves: each held only to read, copy or swap its value, with
// nothing of another plug-in taken under it.
namespace dzaddons {
inline constexpr LockRank config_path{960, "dzaddons settings path"};
inline constexpr LockRank config{961, "dzaddons settings"};
}  // namespace dzaddons
namespace lobby {
// The lobby's listeners run under the DizEraz locks when a match moves a player.
inline constexpr LockRank value{970, "lobby value"};
}  // namespace lobby
namespace owner_announcer {
inline constexpr LockRank config{980, "owner announcer settings"};
inline constexpr LockRank prepared{981, "owner announcer prepared lines"};
}  // namespace owner_announcer
namespace example_plugin {
inline constexpr LockRank pending_queries{985, "example pending queries"};
}  // namespace example_plugin
namespace dizeraz {
inline constexpr LockRank manager_slot{990, "dizeraz manager slot"};
inline constexpr LockRank root_slot{991, "dizeraz settings root"};
}  // namespace dizeraz

// The server's, per player in the order chunk_sync, chunk_send, the passenger
// links, tracking, the movement sync, the world lock, a chest's contents, the
// state lock, the loaded chunks, the tracked sets, then a target's
// player_trackers. tracking is taken only while nothing but chunk_sync is held.
// The per-player fields below "leaf" are taken with no other of them held; the
// inner leaves (queues, pools, chest sync sets, id sets) take nothing at all
// under them.
namespace server {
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
}  // namespace server

// The anticheat's. The server calls the engine holding some of its own locks
// (a player's chunk sync and the registry over a world transfer, the passenger
// links over an eject, the player's world over a setback), and the engine
// reads the server's view of the chunks a player was sent (its loaded chunks)
// and the world holding a player's check state. In order: the raw settings
// over the compiled ones (a reload swaps both), the decay's roster of the
// players (held over its walk of their states), one player's check state, a
// world's recent places and then its recent breaks (both read over the
// prediction of that player's move, places also over his checks), then leaves
// that take nothing under them.
namespace anticheat {
inline constexpr LockRank settings_raw{1061, "anticheat_settings_raw"};
inline constexpr LockRank settings_compiled{1062, "anticheat_settings_compiled"};
inline constexpr LockRank roster{1063, "anticheat_roster"};
inline constexpr LockRank player_state{1064, "anticheat_player_state"};
inline constexpr LockRank recent_places{1066, "anticheat_recent_places"};
inline constexpr LockRank recent_breaks{1067, "anticheat_recent_breaks"};

inline constexpr std::uint16_t kAnticheatLeaf = 1068;
inline constexpr LockRank decay{kAnticheatLeaf, "anticheat_decay"};
inline constexpr LockRank move_trace{kAnticheatLeaf, "anticheat_move_trace"};
inline constexpr LockRank last_location{kAnticheatLeaf, "anticheat_last_location"};
}  // namespace anticheat

namespace server {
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
// arrows): its callbacks read the world and queue packets; it is taken under
// any server lock, one registry at a time.
inline constexpr LockRank world_entities{1220, "world_entities"};
}  // namespace server

// The plug-in library's: each guards one registry's tables (commands, events,
// services, tasks, permissions) or a drain gate and is held for that table
// work only: handlers, tasks and services run after it is released. None is
// held while another of them is taken.
namespace plugin {
inline constexpr std::uint16_t kLibraryLeaf = 2000;
inline constexpr LockRank command_registry{kLibraryLeaf, "command_registry"};
inline constexpr LockRank event_bus{kLibraryLeaf, "event_bus"};
inline constexpr LockRank service_registry{kLibraryLeaf, "service_registry"};
inline constexpr LockRank task_scheduler{kLibraryLeaf, "task_scheduler"};
inline constexpr LockRank permission_ops{kLibraryLeaf, "permission_ops"};
inline constexpr LockRank permission_grants{kLibraryLeaf, "permission_grants"};
inline constexpr LockRank permission_defaults{kLibraryLeaf, "permission_defaults"};
inline constexpr LockRank pinned_libraries{kLibraryLeaf, "pinned_libraries"};
// A drain gate's wait logs with it held; the log takes no ranked lock.
inline constexpr LockRank drain_gate{kLibraryLeaf, "drain_gate"};
}  // namespace plugin

// The world's: the world calls nothing above it while it holds one of these.
// A world's name lock (loading, replacing, unloading it), a chunk position's
// load stripe, a shard of the chunk table, one chunk, a region file's stripe,
// then the leaves.
namespace world {
inline constexpr LockRank world_name{3000, "world_name"};
inline constexpr LockRank chunk_load{3010, "chunk_load"};
inline constexpr LockRank chunk_table{3020, "chunk_table"};
// Held over the chunk's save, which takes its region file's stripe.
inline constexpr LockRank chunk{3030, "chunk"};
inline constexpr LockRank region_file{3040, "region_file"};

// Nothing is taken under these.
inline constexpr std::uint16_t kWorldLeaf = 3050;
inline constexpr LockRank world_spawn{kWorldLeaf, "world_spawn"};
inline constexpr LockRank chunk_failure_reports{kWorldLeaf, "chunk_failure_reports"};
// Memory waiting to be freed; taken under a shard of the chunk table or a chunk.
inline constexpr LockRank retired_memory{kWorldLeaf, "retired_memory"};
}  // namespace world

// The version translator's caches of built packets: read while the server and
// the world hold their own locks, taking nothing under them (a miss builds
// with no lock held).
namespace translator {
inline constexpr std::uint16_t kCacheLeaf = 3100;
inline constexpr LockRank config_cache{kCacheLeaf, "translator configuration cache"};
inline constexpr LockRank light_cache{kCacheLeaf, "translator light cache"};
inline constexpr LockRank void_chunk_cache{kCacheLeaf, "translator void chunk cache"};
}  // namespace translator

namespace kit {
// A sharded map's shards unless the owner names a rank: after every
// component's own locks.
inline constexpr LockRank sharded_map{0xF000, "sharded_map"};
}  // namespace kit

namespace server {
// The concurrency kit (queues, watches, semaphores, one-shots): its locks are
// held only around its own fields and waiter lists, never over a call out, so
// it comes after every other lock, a shard of a sharded map included.
inline constexpr LockRank async_kit{0xFFF0, "async_kit"};
}  // namespace server

// The log's: anything may log while it holds its own, and the log takes
// nothing under them but the console's. In one thread: the outputs, then a
// capture's records; the filter alone.
namespace kit {
inline constexpr LockRank log_filter{0xFFF8, "log filter"};
inline constexpr LockRank log_output{0xFFF9, "log output"};
inline constexpr LockRank log_capture{0xFFFA, "log capture"};
}  // namespace kit

// The order between components, as the comments above give it.
// Plug-in code runs under the plug-in manager.
static_assert(server::plugin_manager.level < dzaddons::bridge_task_slot.level);
// A bridge run and the lobby's NPCs ask the DizEraz service under their locks.
static_assert(dzaddons::bridge_task_slot.level < lobby::npcs.level);
static_assert(lobby::npc_list.level < dizeraz::lifecycle.level);
// The skins' and then the kill titles' listeners run under the DizEraz locks.
static_assert(dizeraz::stats_signal.level < skins::worker_slot.level);
static_assert(skins::failure_log.level < killtitle::writer_handle.level);
// The plug-ins' leaves take nothing of another plug-in under them.
static_assert(killtitle::pending_joins.level < dzaddons::config_path.level);
static_assert(dizeraz::stats_signal.level < lobby::value.level);
// Plug-in code calls the server holding its own locks.
static_assert(dizeraz::root_slot.level < server::login.level);
// The server calls the engine holding up to a player's state; the engine reads
// the server's loaded chunks holding a player's check state.
static_assert(server::state.level < anticheat::settings_raw.level);
static_assert(anticheat::kAnticheatLeaf < server::loaded_chunks.level);
// The server and plug-ins call the plug-in library holding their own locks.
static_assert(server::world_entities.level < plugin::kLibraryLeaf);
// The world is called under every server, plug-in and library lock.
static_assert(plugin::kLibraryLeaf < world::world_name.level);
// The translator's caches are read under the world's locks.
static_assert(world::kWorldLeaf < translator::kCacheLeaf);
static_assert(translator::kCacheLeaf < kit::sharded_map.level);
static_assert(kit::sharded_map.level < server::async_kit.level);
static_assert(server::async_kit.level < kit::log_filter.level);

}  // namespace orvane::common::ranks
