// World-entity tracking: chunk and distance rules, spawn, move and despawn
// broadcasts, NPC teams and the legacy tab-entry removal.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "orvane/server/tracking/npc_view.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/world_entities.hpp"
#include "tracking_fixture.hpp"

namespace orvane::server {
namespace {

namespace cb = protocol::packets::play::clientbound;
using testing::all_of;
using types::EntityId;
using types::Location;

// Checks which mobs and NPCs a viewer is shown and what is sent when that changes. Tests either
// register entities and resync the viewer, or hand ready spawn packets to the broadcast functions,
// then read its queue. The outcome rests on the viewer's loaded chunks, position and world,
// compared with the sets of what it already tracks. For older clients an NPC's spawn also queues a
// later tab-entry removal, counted both per viewer and on the server; the flush tests pass tick
// numbers by hand to step through that delay.
class WorldEntityTracking : public testing::TrackingFixture {
protected:
    // Registers the NPC without telling anyone; viewers learn of it at their next sync. The entity
    // id also gives the spec name, so id 10 becomes "n10", while the team tests see the same NPC
    // as "NPC_10".
    void add_npc(std::int32_t id, Location loc, std::string world = "world") {
        entities.npcs.insert(
            EntityId(id),
            entities::NpcEntry::create(
                types::NpcSpec::create("n" + std::to_string(id), "§aN", world, loc), EntityId(id)));
    }
    // Registers the mob silently as well, under the same id that its entry carries.
    void add_mob(std::int32_t id, Location loc, std::string world = "world") {
        entities.mobs.insert(EntityId(id),
                             entities::MobEntry{world, std::nullopt, loc, EntityId(id), 54});
    }
    void resync(testing::TestViewer& v) {
        send_world_entities_to(ctx, *v.player, v.player->current_world());
    }
    // Asks the set of tracked world entities, which holds mobs and NPCs alike. The viewer's
    // tracked_npcs is a separate set, which some tests lock directly.
    static bool tracks(const testing::TestViewer& v, std::int32_t id) {
        return v.player->is_tracking_world_entity(EntityId(id));
    }
};

// The far mob is seen and the near one is not: x 200 lies in chunk 12 (200 / 16 = 12.5, rounded
// down), which is loaded, while the mob one block away stands in a chunk the viewer lacks.
TEST_F(WorldEntityTracking, MobsFollowLoadedChunksNotDistance) {
    auto v = add_player("Viewer", 1);
    add_mob(100, {200, 64, 0, 0, 0, true});  // chunk (12, 0), loaded
    add_mob(101, {1, 64, 1, 0, 0, true});    // chunk (0, 0), not loaded yet
    v.load_chunk(12, 0);
    resync(v);
    EXPECT_TRUE(tracks(v, 100));
    EXPECT_FALSE(tracks(v, 101));
    const auto got = v.take();
    auto spawns = all_of<cb::SpawnMob>(got);
    ASSERT_EQ(spawns.size(), 1U);
    EXPECT_EQ(spawns[0]->entity_id, 100);
}

TEST_F(WorldEntityTracking, AClosedViewerIsGivenNothingAfterItsSetsWereCleared) {
    auto v = add_player("Leaver", 1);
    v.load_chunk(0, 0);
    add_mob(100, {1, 64, 1, 0, 0, true});
    add_npc(10, {2, 64, 0, 0, 0, true});
    // Closed is set before the sets are cleared. A sync that comes later must notice the flag,
    // because anything it added now would stay behind after the cleanup.
    v.player->closed.store(true);
    clear_viewer_tracking_on_disconnect(ctx, *v.player);
    // Three routes could add entries again: the full resync, the NPC sync and a spawn broadcast.
    // Each is tried with an entity in a loaded chunk, so the closed flag is what holds them back.
    resync(v);
    sync_viewer_npcs(ctx, *v.player);
    const auto mob = entities.mobs.get(EntityId(100));
    broadcast_spawn_world_entity(ctx, "world", EntityId(100), 0, 0,
                                 std::vector<PlayClientbound>{mob->spawn_packet()});
    EXPECT_FALSE(tracks(v, 100));
    EXPECT_FALSE(tracks(v, 10));
    auto lock = v.player->tracked_npcs.lock();
    EXPECT_TRUE(lock->empty());
}

TEST_F(WorldEntityTracking, NpcSpawnAndKeepRadiiAreInclusive) {
    auto v = add_player("Viewer", 1, {0, 64, 0, 0, 0, true});
    // Covers chunk 3, where x 48 lies, and chunk -1, which the viewer enters later, so distance
    // alone decides for NPCs 10 and 11.
    for (int x = -1; x <= 4; ++x) v.load_chunk(x, 0);
    add_npc(10, {48.0, 64, 0, 0, 0, true});
    add_npc(11, {48.01, 64, 0, 0, 0, true});
    // A NaN position compares false with any limit, so the range test must be written such that a
    // false comparison means out of range.
    add_npc(12, {std::numeric_limits<double>::quiet_NaN(), 64, 0, 0, 0, true});
    // One block away but in another world, so closeness alone must not be enough.
    add_npc(13, {1, 64, 0, 0, 0, true}, "other");
    resync(v);
    EXPECT_TRUE(tracks(v, 10));
    EXPECT_FALSE(tracks(v, 11));
    EXPECT_FALSE(tracks(v, 12));
    EXPECT_FALSE(tracks(v, 13));
    v.take();
    // An NPC appears within 48 blocks but is kept up to 56. The gap stops a viewer who paces
    // around the edge from getting a spawn and a destroy at every step.
    v.move_to({-8.0, 64, 0, 0, 0, true});  // 56.0 from NPC 10: kept
    resync(v);
    EXPECT_TRUE(tracks(v, 10));
    EXPECT_TRUE(v.take().empty());
    // 48 + 8.01 = 56.01, just past the keep radius, so the NPC is dropped.
    v.move_to({-8.01, 64, 0, 0, 0, true});
    resync(v);
    EXPECT_FALSE(tracks(v, 10));
}

TEST_F(WorldEntityTracking, ResyncRemovesNpcAndMobInOneDestroyThenTabAndTeam) {
    auto v = add_player("Viewer", 1);
    v.load_chunk(0, 0);
    add_npc(10, {2, 64, 2, 0, 0, true});
    add_mob(20, {3, 64, 3, 0, 0, true});
    resync(v);
    auto first = v.take();
    // The tab entry leads because a client needs a player's profile before it can show that
    // player's figure. The mob takes a single packet.
    ASSERT_EQ(first.size(), 5U);  // tab add, spawn, head look, team create, mob
    EXPECT_TRUE(std::holds_alternative<cb::PlayerListItem>(first[0]));
    EXPECT_TRUE(std::holds_alternative<cb::SpawnPlayer>(first[1]));
    EXPECT_TRUE(std::holds_alternative<cb::EntityHeadLook>(first[2]));
    EXPECT_TRUE(std::holds_alternative<cb::Teams>(first[3]));
    EXPECT_TRUE(std::holds_alternative<cb::SpawnMob>(first[4]));

    {
        // The extra block releases the state lock before resync, which has to consult the loaded
        // chunks itself.
        auto lock = v.player->state.lock();
        lock->loaded_chunks.clear();
    }
    resync(v);
    auto second = v.take();
    ASSERT_EQ(second.size(), 3U);
    const auto& destroy = std::get<cb::DestroyEntities>(second[0]);
    std::vector<std::int32_t> ids = destroy.entity_ids;
    // The order of ids within the destroy packet is not fixed, so they are sorted before
    // comparing.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{10, 20}));
    // No flush has run since the spawn, so the NPC's tab removal was still waiting. Losing the NPC
    // sends it now and must also clear the viewer's queue and the server's count, as checked at
    // the end.
    const auto& tab = std::get<cb::PlayerListItem>(second[1]);
    const auto npc_uuid = entities.npcs.get(EntityId(10))->uuid;
    EXPECT_EQ(std::get<cb::player_list::RemovePlayer>(tab.action).entries,
              std::vector<common::Uuid>{npc_uuid});
    // Just the member leaves; the team itself stays on the client for the next NPC.
    const auto& team = std::get<cb::Teams>(second[2]);
    EXPECT_EQ(team.name, "_orvane_npcs");
    EXPECT_EQ(std::get<cb::team::RemovePlayers>(team.mode).players,
              std::vector<std::string>{"NPC_10"});
    auto lock = v.player->pending_npc_tab_removals.lock();
    EXPECT_TRUE(lock->empty());
    EXPECT_EQ(server.pending_npc_tab_removal_count.load(), 0U);
}

TEST_F(WorldEntityTracking, SpawnBroadcastOncePerViewerAndOnlyWithLoadedChunk) {
    auto a = add_player("Alpha", 1);
    auto b = add_player("Beta", 2);
    auto c = add_player("Gamma", 3, {0, 64, 0, 0, 0, true}, "nether");
    a.load_chunk(0, 0);
    c.load_chunk(0, 0);
    entities::MobEntry mob{"world", std::nullopt, {1, 64, 1, 0, 0, true}, EntityId(50), 54};
    const std::vector<PlayClientbound> packets{mob.spawn_packet()};
    broadcast_spawn_world_entity(ctx, "world", EntityId(50), 0, 0, packets);
    // The repeat must send nothing: the first broadcast recorded the mob as tracked by Alpha. Beta
    // lacks the chunk, and Gamma has it loaded but in another world.
    broadcast_spawn_world_entity(ctx, "world", EntityId(50), 0, 0, packets);
    EXPECT_EQ(a.take().size(), 1U);
    EXPECT_TRUE(b.take().empty());
    EXPECT_TRUE(c.take().empty());
}

TEST_F(WorldEntityTracking, MoveIntoUnloadedChunkDestroysAndBackRespawns) {
    auto v = add_player("Viewer", 1);
    v.load_chunk(0, 0);
    // The mob is not registered anywhere; the calls work from the id, chunk and packets passed in.
    // The moves below therefore change just the chunk arguments, not the mob's own location.
    entities::MobEntry mob{"world", std::nullopt, {1, 64, 1, 0, 0, true}, EntityId(50), 54};
    const std::vector<PlayClientbound> packets{mob.spawn_packet()};
    broadcast_spawn_world_entity(ctx, "world", EntityId(50), 0, 0, packets);
    v.take();
    sync_world_entity_trackers_on_move(ctx, "world", EntityId(50), 1, 0, packets);
    auto out = v.take();
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(std::get<cb::DestroyEntities>(out[0]).entity_ids, std::vector<std::int32_t>{50});
    // The same move again is silent, because the first one already ended the tracking.
    sync_world_entity_trackers_on_move(ctx, "world", EntityId(50), 1, 0, packets);
    EXPECT_TRUE(v.take().empty());
    sync_world_entity_trackers_on_move(ctx, "world", EntityId(50), 0, 0, packets);
    // all_of returns pointers into the list from take(), a temporary that ends with this
    // statement, so nothing but the count may be used.
    EXPECT_EQ(all_of<cb::SpawnMob>(v.take()).size(), 1U);
}

TEST_F(WorldEntityTracking, DespawnSendsOnlyWhatWasTracked) {
    auto v = add_player("Viewer", 1);
    {
        // Fills the set by hand, so the despawn can be tested without any spawn before it.
        auto lock = v.player->tracked_world_entities.lock();
        *lock = {EntityId(5), EntityId(6)};
    }
    const std::vector<EntityId> none;
    broadcast_despawn_world_entities(ctx, "world", none);
    const std::vector<EntityId> untracked{EntityId(7)};
    broadcast_despawn_world_entities(ctx, "world", untracked);
    EXPECT_TRUE(v.take().empty());
    // Id 7 is not tracked and drops out, while 6 and 5 keep the order of the request, not that of
    // the set.
    const std::vector<EntityId> ids{EntityId(6), EntityId(7), EntityId(5)};
    broadcast_despawn_world_entities(ctx, "world", ids);
    auto out = v.take();
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(std::get<cb::DestroyEntities>(out[0]).entity_ids, (std::vector<std::int32_t>{6, 5}));
}

TEST_F(WorldEntityTracking, NpcTeamCreateThenAddThenRemove) {
    auto v = add_player("Viewer", 1);
    // The same NPC twice in one call must yield a single team member.
    const std::vector<NpcTag> first{{EntityId(1), "NPC_1"}, {EntityId(1), "NPC_1"}};
    send_npc_team_add(ctx.server, *v.player, first);
    // The team now exists, so this call adds to it instead of creating it, and NPC_1 is left out
    // as already known. Repeating the call sends nothing, nor does the second removal of NPC_2:
    // five calls, three packets.
    const std::vector<NpcTag> second{{EntityId(2), "NPC_2"}, {EntityId(1), "NPC_1"}};
    send_npc_team_add(ctx.server, *v.player, second);
    send_npc_team_add(ctx.server, *v.player, second);
    send_npc_team_remove(*v.player, "NPC_2");
    send_npc_team_remove(*v.player, "NPC_2");
    auto out = v.take();
    ASSERT_EQ(out.size(), 3U);
    const auto& create = std::get<cb::team::Create>(std::get<cb::Teams>(out[0]).mode);
    EXPECT_EQ(create.name_tag_visibility, "never");
    EXPECT_EQ(create.color, -1);
    EXPECT_EQ(create.players, std::vector<std::string>{"NPC_1"});
    EXPECT_EQ(std::get<cb::team::AddPlayers>(std::get<cb::Teams>(out[1]).mode).players,
              std::vector<std::string>{"NPC_2"});
    EXPECT_EQ(std::get<cb::team::RemovePlayers>(std::get<cb::Teams>(out[2]).mode).players,
              std::vector<std::string>{"NPC_2"});
}

// The viewer tracks the NPC as usual, but at protocol 761 neither its queue nor the server's count
// grows. With the default protocol the same sync leaves one removal waiting.
TEST_F(WorldEntityTracking, NewerClientsGetNoQueuedTabRemovals) {
    auto v = add_player("Viewer", 1, {0, 64, 0, 0, 0, true}, "world", 761);
    v.load_chunk(0, 0);
    add_npc(10, {2, 64, 2, 0, 0, true});
    sync_viewer_npcs(ctx, *v.player);
    EXPECT_TRUE(tracks(v, 10));
    auto lock = v.player->pending_npc_tab_removals.lock();
    EXPECT_TRUE(lock->empty());
    EXPECT_EQ(server.pending_npc_tab_removal_count.load(), 0U);
}

// Gathers the ids from the remove actions in packet order and skips other tab actions. The ids are
// copied, so the result may outlive the packets.
std::vector<common::Uuid> removed_tab_entries(const std::vector<PlayClientbound>& packets) {
    std::vector<common::Uuid> out;
    for (auto* item : all_of<cb::PlayerListItem>(packets)) {
        if (auto* r = std::get_if<cb::player_list::RemovePlayer>(&item->action))
            out.insert(out.end(), r->entries.begin(), r->entries.end());
    }
    return out;
}

TEST_F(WorldEntityTracking, LegacyTabEntryGoesTwentyTicksAfterFirstSight) {
    // Two blocks away with the NPC behind: inside the always-seen distance.
    auto v = add_player("Viewer", 1, {0, 64, 0, 0, 0, true});  // looking towards +z
    v.load_chunk(0, 0);
    v.load_chunk(0, -1);
    add_npc(10, {0, 64, -2, 0, 0, true});
    // The NPC counts as seen at tick 100, which makes its removal due at 120: the flush at 119
    // sends nothing, the one at 120 does.
    server.current_tick_value = 100;
    sync_viewer_npcs(ctx, *v.player);
    v.take();
    EXPECT_EQ(server.pending_npc_tab_removal_count.load(), 1U);
    const std::vector<std::shared_ptr<ConnectedPlayer>> players{v.player};
    flush_pending_npc_tab_removals_with_snapshot(ctx, 119, players);
    EXPECT_TRUE(v.take().empty());
    flush_pending_npc_tab_removals_with_snapshot(ctx, 120, players);
    EXPECT_EQ(removed_tab_entries(v.take()),
              std::vector<common::Uuid>{entities.npcs.get(EntityId(10))->uuid});
    EXPECT_EQ(server.pending_npc_tab_removal_count.load(), 0U);
    // Removing the tab entry must not end the tracking, or the NPC would be spawned again at the
    // next sync.
    EXPECT_TRUE(tracks(v, 10));  // the figure stays
}

TEST_F(WorldEntityTracking, LegacyTabEntryWaitsUntilViewerTurnsTowardsNpc) {
    auto v = add_player("Viewer", 1, {0, 64, 0, 180, 0, true});  // looking towards -z
    v.load_chunk(0, 1);
    v.load_chunk(0, 0);
    // 20 blocks away puts it in loaded chunk (0, 1) and inside the spawn radius, but too far to
    // count as seen while behind the viewer.
    add_npc(10, {0, 62.22, 20, 0, 0, true});
    sync_viewer_npcs(ctx, *v.player);
    v.take();
    const std::vector<std::shared_ptr<ConnectedPlayer>> players{v.player};
    // A late tick alone is not enough: the delay has not started, because the NPC has not been in
    // view.
    flush_pending_npc_tab_removals_with_snapshot(ctx, 500, players);
    EXPECT_TRUE(v.take().empty());
    v.move_to({0, 64, 0, 0, 0, true});  // now facing the NPC; no world, so no ray blocks
    // This flush is the first to find the NPC in view and starts the delay at 501. At 520 just 19
    // ticks have passed, so the entry goes at 521.
    flush_pending_npc_tab_removals_with_snapshot(ctx, 501, players);
    EXPECT_TRUE(v.take().empty());
    flush_pending_npc_tab_removals_with_snapshot(ctx, 520, players);
    EXPECT_TRUE(v.take().empty());
    flush_pending_npc_tab_removals_with_snapshot(ctx, 521, players);
    EXPECT_EQ(removed_tab_entries(v.take()).size(), 1U);
}

// The viewer faces away from a distant NPC, so the removal would normally wait. Once the NPC is no
// longer tracked there is nothing left to wait for, and the entry goes at the next flush, here at
// tick 1.
TEST_F(WorldEntityTracking, UntrackedNpcDropsItsQueuedRemovalAtOnce) {
    auto v = add_player("Viewer", 1, {0, 64, 0, 180, 0, true});
    v.load_chunk(0, 1);
    add_npc(10, {0, 64, 20, 0, 0, true});
    sync_viewer_npcs(ctx, *v.player);
    v.take();
    {
        // Clears tracked_npcs alone, which shows that the flush consults this set. The lock ends
        // with the block, before the flush needs it.
        auto lock = v.player->tracked_npcs.lock();
        lock->clear();
    }
    const std::vector<std::shared_ptr<ConnectedPlayer>> players{v.player};
    flush_pending_npc_tab_removals_with_snapshot(ctx, 1, players);
    EXPECT_EQ(removed_tab_entries(v.take()).size(), 1U);
    EXPECT_EQ(server.pending_npc_tab_removal_count.load(), 0U);
}

}  // namespace
}  // namespace orvane::server
