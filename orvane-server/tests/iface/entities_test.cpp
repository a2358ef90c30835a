// NPCs, holograms, mobs, objects and dropped items on a wired server: who is
// sent what, the movement packets, and the registries afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvane/server/tracking/npc_view.hpp"
#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Spawns, moves and removes entities through api and compares the packets that each joined client
// then drains. Draining empties a client's queue, so a test drains once after its setup and again
// after each step, and a missing drain would mix the packets of two steps. Registry lookups and
// location queries then confirm that the stored state agrees with what was sent. A zero id or an
// empty id list is how a refused spawn shows.
class Entities : public WiredServer {};

// Yaw and pitch are zero, so a test that turns an entity sets yaw on the returned value.
types::Location at(double x, double y, double z) {
    return {x, y, z, 0, 0, false};
}

TEST_F(Entities, AnNpcReachesViewersWithin48BlocksWithItsTeamAndTabRemoval) {
    auto& near = join("Near", {-31.0, 4, 0.5, 0, 0, true});
    auto& edge = join("Edge", {-31.01, 4, 0.5, 0, 0, true});
    // Fresh stands 37 blocks from the NPC and joins with extra arguments. He gets the spawn as
    // Near does, but no tab removal is left pending for him.
    auto& fresh = join("Fresh", {-20.0, 4, 0.5, 0, 0, true}, "world", 765);
    drain_all();
    // Exactly 48 blocks from Near, 48.01 from Edge.
    auto spec = types::NpcSpec::create("shop", "§aShop", "world", at(17.0, 4, 0.5));
    spec.skin_value = "dGV4dHVyZXM=";
    const auto id = api->spawn_npc(spec);
    ASSERT_GT(id.raw(), 0);
    const auto got = near.drain();
    ASSERT_GE(got.size(), 4U);
    // The order matters to the client: it needs the player list entry, which carries the skin,
    // before it can show a player entity with that UUID.
    const auto& tab = std::get<cb::PlayerListItem>(got[0]);
    const auto& entry = std::get<cb::player_list::AddPlayer>(tab.action).entries.at(0);
    EXPECT_EQ(entry.properties.at(0).name, "textures");
    EXPECT_TRUE(std::holds_alternative<cb::SpawnPlayer>(got[1]));
    EXPECT_TRUE(std::holds_alternative<cb::EntityHeadLook>(got[2]));
    const auto teams = only<cb::Teams>(got);
    ASSERT_EQ(teams.size(), 1U);
    EXPECT_EQ(teams[0].name, "_orvane_npcs");
    EXPECT_EQ(std::get<cb::team::Create>(teams[0].mode).name_tag_visibility, "never");
    EXPECT_TRUE(edge.drain().empty());
    // The tab entry is not removed at once: its removal is queued on the viewer, and the despawn
    // below has to clear that queue as well.
    EXPECT_EQ(near.player->pending_npc_tab_removals.lock()->size(), 1U);
    EXPECT_EQ(only<cb::SpawnPlayer>(fresh.drain()).size(), 1U);
    EXPECT_TRUE(fresh.player->pending_npc_tab_removals.lock()->empty());

    api->despawn_npc(id);
    const auto gone = near.drain();
    // Despawning before the queued removal is due sends the removal at once, between the destroy
    // and the team change.
    ASSERT_EQ(gone.size(), 3U);
    EXPECT_TRUE(std::holds_alternative<cb::DestroyEntities>(gone[0]));
    EXPECT_TRUE(std::holds_alternative<cb::player_list::RemovePlayer>(
        std::get<cb::PlayerListItem>(gone[1]).action));
    EXPECT_TRUE(std::holds_alternative<cb::team::RemovePlayers>(std::get<cb::Teams>(gone[2]).mode));
    EXPECT_TRUE(near.player->pending_npc_tab_removals.lock()->empty());
    // Repeating the despawn and turning an NPC that is gone must both do nothing: no packet goes
    // out and the id does not return to the registry.
    api->despawn_npc(id);
    api->update_npc_look(id, 90, 0);
    EXPECT_TRUE(near.drain().empty());
    EXPECT_FALSE(game().entities.npcs.contains(id));
}

TEST_F(Entities, NpcLookSendsOnlyWhatChanged) {
    auto& v = join("Viewer");
    const auto id = api->spawn_npc(types::NpcSpec::create("guide", "Guide", "world", at(2, 4, 2)));
    v.drain();
    // The protocol sends an angle as 1/256 of a turn, about 1.4 degrees. Half a degree is 0.36 of
    // a step, so the yaw byte stays 0 and nothing is due.
    api->update_npc_look(id, 0.5F, 0);  // same bytes
    EXPECT_TRUE(v.drain().empty());
    // The pitch byte changes but the yaw byte does not. The head look packet carries yaw alone, so
    // it is left out.
    api->update_npc_look(id, 0.5F, 30);
    auto got = v.drain();
    EXPECT_EQ(only<cb::EntityLook>(got).size(), 1U);
    EXPECT_TRUE(only<cb::EntityHeadLook>(got).empty());
    // Yaw 90 is byte 64, which differs from the byte last sent, so the head has to turn along with
    // the body.
    api->update_npc_look(id, 90, 30);
    got = v.drain();
    EXPECT_EQ(only<cb::EntityLook>(got).size(), 1U);
    EXPECT_EQ(only<cb::EntityHeadLook>(got).size(), 1U);
}

TEST_F(Entities, HologramLinesStackDownwardsAndUpdateOnlyChangedTexts) {
    auto& v = join("Viewer");
    v.drain();
    const auto ids = api->spawn_hologram(
        types::HologramSpec::create("top", "world", at(1, 70, 1), {"§6DizEraz", "Beds: 4", "Go"}));
    ASSERT_EQ(ids.size(), 3U);
    // The last line sits at the given y and each line above it is 0.28 higher: 70 + 2 * 0.28 =
    // 70.56 for the first of three.
    const double want[] = {70.56, 70.28, 70.0};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(api->get_entity_location("world", ids[i])->y, want[i], 1e-9);
    EXPECT_EQ(only<cb::SpawnMob>(v.drain()).size(), 3U);
    // Two texts for three ids: the first equals the old one, the second differs, and the third
    // line has no new text and keeps its own. One metadata packet is left.
    const std::string texts[] = {"§6DizEraz", "Beds: 3"};
    api->update_hologram(ids, texts);
    const auto meta = only<cb::EntityMetadataPacket>(v.drain());
    ASSERT_EQ(meta.size(), 1U);
    EXPECT_EQ(meta[0].entity_id, ids[1].raw());
    api->despawn_hologram(ids);
    const auto destroy = only<cb::DestroyEntities>(v.drain());
    // The three lines go in a single destroy packet, not one packet each.
    ASSERT_EQ(destroy.size(), 1U);
    EXPECT_EQ(destroy[0].entity_ids.size(), 3U);
    EXPECT_TRUE(api->spawn_hologram(types::HologramSpec::create("none", "world", at(1, 70, 1), {}))
                    .empty());
}

TEST_F(Entities, MovesAreRelativeUpTo127ThirtySecondsThenTeleports) {
    auto& v = join("Viewer");
    struct Case {
        double to_x;
        bool relative;
        int dx;
    };
    // Positions count in 1/32 of a block and the relative move holds a signed byte. 3.875 * 32 =
    // 124 and 3.99 * 32 = 127.68, cut to 127, both fit; 4.0 * 32 = 128 does not, so a teleport is
    // needed.
    for (const Case c : {Case{3.875, true, 124}, Case{3.99, true, 127}, Case{4.0, false, 0}}) {
        // Each case gets a new object at x = 0, so the expected dx is counted from the same start.
        const auto id = api->spawn_object("world", 10, at(0, 5, 0), 0, 0, 0, 1);
        v.drain();
        api->move_entity("world", id, at(c.to_x, 5, 0), std::nullopt);
        const auto got = v.drain();
        if (c.relative) {
            const auto rel = only<cb::EntityRelMove>(got);
            ASSERT_EQ(rel.size(), 1U) << c.to_x;
            EXPECT_EQ(rel[0].dx, c.dx);
        } else {
            EXPECT_EQ(only<cb::EntityTeleport>(got).size(), 1U) << c.to_x;
        }
        // The world named here is not the object's own, yet the object is removed.
        api->despawn_entity("elsewhere", id);
        EXPECT_FALSE(game().entities.objects.contains(id));
    }
}

TEST_F(Entities, TurningMobsSendHeadLookAndCrossingChunksSyncsViewersFirst) {
    auto& v = join("Viewer");
    const auto mob = api->spawn_mob("world", 54, at(1, 4, 1), std::string("Guard"));
    const auto object = api->spawn_object("world", 10, at(2, 4, 2), 0, 0, 0, 1);
    v.drain();
    types::Location turned = at(1, 4, 1);
    turned.yaw = 90;
    api->move_entity("world", mob, turned, std::nullopt);
    auto got = v.drain();
    EXPECT_EQ(only<cb::EntityLook>(got).size(), 1U);
    EXPECT_EQ(only<cb::EntityHeadLook>(got).size(), 1U);
    EXPECT_TRUE(game().entities.mob_prev_location(mob).has_value());
    types::Location o = at(2, 4, 2);
    o.yaw = 90;
    // The same turn on an object gives the look packet without a head look, unlike the mob above.
    api->move_entity("world", object, o, std::nullopt);
    got = v.drain();
    EXPECT_EQ(only<cb::EntityLook>(got).size(), 1U);
    EXPECT_TRUE(only<cb::EntityHeadLook>(got).empty());

    // Out of the viewer's chunks (-2..1) and back: destroy, then spawn before the move.
    api->move_entity("world", mob, at(40, 4, 1), std::nullopt);
    got = v.drain();
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(std::holds_alternative<cb::DestroyEntities>(got[0]));
    // x = 40 was chunk 2, outside the viewer's range, and x = 20 is chunk 1, inside it. The client
    // must know the mob before it is told to move it. The way back is 20 blocks, too far for a
    // relative move, hence the teleport, and the velocity passed along gives a packet of its own.
    api->move_entity("world", mob, at(20, 4, 1), plugin::Velocity{0.1, 0, 0});
    got = v.drain();
    ASSERT_GE(got.size(), 3U);
    EXPECT_TRUE(std::holds_alternative<cb::SpawnMob>(got[0]));
    EXPECT_LT(first_index<cb::SpawnMob>(got), first_index<cb::EntityTeleport>(got));
    EXPECT_EQ(only<cb::EntityVelocity>(got).size(), 1U);

    // Names and NPC ids.
    api->update_mob_name("world", mob, "");
    const auto meta = only<cb::EntityMetadataPacket>(v.drain());
    ASSERT_EQ(meta.size(), 1U);
    // An empty name is sent as a change too, with the byte at index 3 set to 0. std::get throws if
    // the entry holds another type.
    EXPECT_EQ(std::get<std::int8_t>(*meta[0].metadata.get(3)), 0);
    const auto npc = api->spawn_npc(types::NpcSpec::create("n", "N", "world", at(3, 4, 3)));
    v.drain();
    // An NPC id is ignored by both the mob move and the mob rename, so the viewer gets nothing.
    api->move_entity("world", npc, at(5, 4, 5), std::nullopt);
    api->update_mob_name("world", npc, "x");
    EXPECT_TRUE(v.drain().empty());
}

TEST_F(Entities, ObjectsWithoutDataSendTheirVelocityApart) {
    auto& v = join("Viewer");
    v.drain();
    // With a last argument of 0 the spawn and the velocity are two packets; with 1, as below, a
    // single packet goes out.
    api->spawn_object("world", 10, at(1, 4, 1), 0.5, 0, 0, 0);
    EXPECT_EQ(v.drain().size(), 2U);
    api->spawn_object("world", 10, at(1, 4, 1), 0.5, 0, 0, 1);
    EXPECT_EQ(v.drain().size(), 1U);
}

TEST_F(Entities, VelocityOfUnknownIdsGoesToTheWorldAndAPlayerGetsHisOwnAsAPacket) {
    auto& v = join("Viewer");
    auto& w = join("Other", {2.5, 4, 0.5, 0, 0, true});
    drain_all();
    // No entity was spawned under this id, and still both players in the world get the velocity.
    api->set_entity_velocity("world", types::EntityId(123456), 0.1, 0.2, 0.3);
    EXPECT_EQ(only<cb::EntityVelocity>(v.drain()).size(), 1U);
    EXPECT_EQ(only<cb::EntityVelocity>(w.drain()).size(), 1U);
    api->set_entity_velocity("world", w.player->entity_id, 0.1, 0.2, 0.3);
    EXPECT_EQ(w.player->velocity_epoch.load(), 1U);
    // A velocity given to a player is also reported to the engine, exactly once.
    EXPECT_EQ(ac->count("register_knockback_with_grace"), 1U);
    // Seen by another, the player still gets his own velocity as a packet,
    // which his connection binds to a ping; the viewer gets it too.
    std::vector<OutboundPacket> own;
    // Reads the raw queue instead of calling drain, because the kind of the queued item is what
    // matters here.
    w.rx.try_recv_many(own, 100);
    // Exactly one: the send to those who see him must not bring him a second copy.
    ASSERT_EQ(own.size(), 1U);
    ASSERT_EQ(own[0].kind(), OutboundPacket::Kind::Packet);
    EXPECT_TRUE(std::holds_alternative<cb::EntityVelocity>(*own[0].packet()));
    EXPECT_EQ(only<cb::EntityVelocity>(v.drain()).size(), 1U);
    EXPECT_EQ(api->get_entity_location("world", w.player->entity_id)->x, 2.5);
    // The id exists, but the lookup also needs the right world.
    EXPECT_FALSE(api->get_entity_location("elsewhere", w.player->entity_id));
}

TEST_F(Entities, DroppedItemsAreCountedByItemsNotStacks) {
    join("Viewer");
    const auto a = api->spawn_dropped_item("world", at(1, 4, 1), item(264, 16));
    api->spawn_dropped_item("world", at(1, 4, 2), item(264, 48, 3));
    api->spawn_dropped_item("world", at(1, 4, 1), item(265, 5));
    const auto centre = at(1, 4, 1);
    // 16 at the centre plus 48 one block away make 64. The differing damage value of the second
    // stack does not matter, while the five items with id 265 are left out.
    EXPECT_EQ(api->count_dropped_items_near("world", centre, 2, 264), 64U);
    // The radius is inclusive: at 0 the stack lying exactly on the centre still counts.
    EXPECT_EQ(api->count_dropped_items_near("world", centre, 0, 264), 16U);
    // A negative radius finds nothing. Comparing squared distances alone would treat -1 like 1 and
    // give 64.
    EXPECT_EQ(api->count_dropped_items_near("world", centre, -1, 264), 0U);
    EXPECT_EQ(api->count_dropped_items_near("world", centre, std::nan(""), 264), 0U);
    EXPECT_EQ(api->count_dropped_items_near("nowhere", centre, 2, 264), 0U);
    api->despawn_entity("world", a);
    EXPECT_EQ(api->count_dropped_items_near("world", centre, 2, 264), 48U);
    EXPECT_EQ(api->get_entity_location("other", a), std::nullopt);
    api->despawn_dropped_items_in_world("world");
    EXPECT_EQ(api->count_dropped_items_near("world", centre, 2, 265), 0U);
}

TEST_F(Entities, NonFiniteInputSpawnsAndMovesNothing) {
    auto& v = join("Viewer");
    v.drain();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN in the position, and on the next line in the velocity, is refused with id 0.
    EXPECT_EQ(api->spawn_mob("world", 54, at(nan, 4, 1), std::nullopt).raw(), 0);
    EXPECT_EQ(api->spawn_object("world", 10, at(1, 4, 1), nan, 0, 0, 1).raw(), 0);
    EXPECT_EQ(api->spawn_npc(types::NpcSpec::create("n", "N", "world", at(1, nan, 1))).raw(), 0);
    EXPECT_TRUE(api->spawn_hologram(types::HologramSpec::create("h", "world", at(1, 4, nan), {"x"}))
                    .empty());
    const auto mob = api->spawn_mob("world", 54, at(1, 4, 1), std::nullopt);
    // Takes the valid mob's spawn out of the queue, so the emptiness check below concerns just the
    // two refused calls.
    v.drain();
    api->move_entity("world", mob, at(nan, 4, 1), std::nullopt);
    api->set_entity_velocity("world", mob, nan, 0, 0);
    EXPECT_TRUE(v.drain().empty());
    // The stored position must stay finite too: a NaN kept here would spoil later distance and
    // chunk sums.
    EXPECT_EQ(api->get_entity_location("world", mob)->x, 1);
}

TEST_F(Entities, NewIdsNeverReuseALiveOne) {
    auto& v = join("Viewer");  // entity id 700
    const auto first = server.allocate_entity_id();
    entities::MobEntry squatter;
    squatter.world = "world";
    squatter.entity_id = types::EntityId(first.raw() + 1);
    // Puts a mob straight into the registry under the id the allocator would give next, so the
    // spawn has to skip it and take first + 2.
    game().entities.mobs.insert(squatter.entity_id, squatter);
    EXPECT_EQ(api->spawn_mob("world", 54, at(1, 4, 1), std::nullopt).raw(), first.raw() + 2);
    // Uses up ids until the one just below the viewer's, 699, has been given out. The next call
    // must pass over 700, held by a player and not by a registry entry, and return 701.
    while (server.allocate_entity_id().raw() < v.eid() - 1) {
    }
    EXPECT_EQ(server.allocate_entity_id().raw(), v.eid() + 1);
}

}  // namespace
}  // namespace orvane::server::ifacetest
