// Invisibility, hiding and showing players, and skins on a wired server: what
// each viewer is sent, in which order, and what is recorded.
#include <gtest/gtest.h>

#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Changes who can see whom, and how, through the server API and checks the packets each viewer
// gets beside the server's own records. Those records are the set of hidden (viewer, target)
// pairs, which is ordered, and the tracking kept on both players: the viewer's tracked players and
// the target's trackers. Hiding has to update the pair and the tracking together, while showing
// spawns a target again only if he is in range and the viewer has room. Queues are drained between
// steps, so a leftover packet would be counted against the next step.
class Visibility : public WiredServer {};

// Index 0 of the metadata holds the entity's flag byte. A packet without that entry reads as 0, so
// a missing entry fails a check for a set bit but passes one for a cleared bit.
std::int8_t flags_of(const cb::EntityMetadataPacket& m) {
    const auto* v = m.metadata.get(0);
    return v ? std::get<std::int8_t>(*v) : std::int8_t{0};
}

TEST_F(Visibility, InvisibleSetsTheFlagForAllAndHidesArmourFromTheOthers) {
    auto& a = join("Alpha");
    auto& b = join("Bravo", {2.5, 4, 0.5, 0, 0, true});
    a.set_slot(5, item(310, 1));  // helmet
    a.set_slot(8, item(313, 1));  // boots
    drain_all();
    api->set_invisible(a.uuid(), true);
    const auto own = only<cb::EntityMetadataPacket>(a.drain());
    // The invisible player gets the flag too, since his own client has to draw him that way.
    ASSERT_EQ(own.size(), 1U);
    EXPECT_EQ(flags_of(own[0]) & 0x20, 0x20);
    const auto seen = b.drain();
    const auto meta = only<cb::EntityMetadataPacket>(seen);
    ASSERT_EQ(meta.size(), 1U);
    EXPECT_EQ(meta[0].entity_id, a.eid());
    EXPECT_EQ(flags_of(meta[0]) & 0x20, 0x20);
    const auto gear = only<cb::EntityEquipment>(seen);
    // Four empty slots are sent although only two pieces are worn. The held item, slot 0, is not
    // among them.
    ASSERT_EQ(gear.size(), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gear[i].slot, static_cast<std::int16_t>(i + 1));
        EXPECT_FALSE(gear[i].item.has_value());
    }
    EXPECT_LT(first_index<cb::EntityMetadataPacket>(seen), first_index<cb::EntityEquipment>(seen));

    api->set_invisible(a.uuid(), false);
    EXPECT_EQ(flags_of(only<cb::EntityMetadataPacket>(a.drain()).at(0)) & 0x20, 0);
    const auto back = only<cb::EntityEquipment>(b.drain());
    ASSERT_EQ(back.size(), 4U);
    // Window slots and equipment slots run in opposite directions: equipment slot = 9 - window
    // slot. The boots in window slot 8 come back as equipment slot 1 (index 0), and the helmet in
    // slot 5 as slot 4 (index 3).
    EXPECT_EQ(back[0].item->item_id, 313);
    EXPECT_FALSE(back[1].item.has_value());
    EXPECT_EQ(back[3].item->item_id, 310);
}

TEST_F(Visibility, HidingDestroysAndKeepsTheTabEntryShowingSpawnsInOrder) {
    auto& a = join("Alpha");
    auto& b = join("Bravo", {2.5, 4, 0.5, 0, 0, true});
    b.set_slot(36, item(276, 1));
    b.set_slot(5, item(310, 1));
    drain_all();
    // Hiding a player from himself is refused and leaves no pair behind, which could otherwise cut
    // him off from his own entity.
    EXPECT_FALSE(api->set_player_hidden(a.uuid(), a.uuid(), true));
    EXPECT_FALSE(server.hidden_players.contains({a.uuid(), a.uuid()}));

    EXPECT_TRUE(api->set_player_hidden(a.uuid(), b.uuid(), true));
    const auto hid = a.drain();
    const auto destroy = only<cb::DestroyEntities>(hid);
    ASSERT_EQ(destroy.size(), 1U);
    EXPECT_EQ(destroy[0].entity_ids, std::vector<std::int32_t>{b.eid()});
    // The entity is destroyed but the tab list is left alone, so the name stays listed while the
    // player is hidden.
    EXPECT_TRUE(only<cb::PlayerListItem>(hid).empty());
    EXPECT_FALSE(a.player->is_tracking_player(b.uuid()));
    // Already hidden: a second hide sends nothing.
    EXPECT_TRUE(api->set_player_hidden(a.uuid(), b.uuid(), true));
    EXPECT_TRUE(a.drain().empty());

    EXPECT_TRUE(api->set_player_hidden(a.uuid(), b.uuid(), false));
    const auto shown = a.drain();
    ASSERT_GE(shown.size(), 4U);
    // The spawn has to come first: head look and equipment refer to an entity id the client does
    // not know before it.
    EXPECT_TRUE(std::holds_alternative<cb::SpawnPlayer>(shown[0]));
    EXPECT_TRUE(std::holds_alternative<cb::EntityHeadLook>(shown[1]));
    const auto gear = only<cb::EntityEquipment>(shown);
    // Only filled slots follow a spawn: the sword in hand as slot 0 and the helmet as slot 4. A
    // new entity starts bare, so empty slots need no packet.
    ASSERT_EQ(gear.size(), 2U);
    EXPECT_EQ(gear[0].slot, 0);
    EXPECT_EQ(gear[1].slot, 4);
    EXPECT_TRUE(a.player->is_tracking_player(b.uuid()));
    // Showing one who is not hidden sends nothing.
    EXPECT_TRUE(api->set_player_hidden(a.uuid(), b.uuid(), false));
    EXPECT_TRUE(a.drain().empty());
}

TEST_F(Visibility, PairsOfOfflinePlayersAreRecordedAndOutOfViewTargetsWait) {
    auto& a = join("Alpha");
    const auto ghost = types::offline_uuid("Ghost");
    // The viewer has never joined, yet the call succeeds and the pair is stored, so hiding does
    // not depend on either side being online when it is asked for.
    EXPECT_TRUE(api->set_player_hidden(ghost, a.uuid(), true));
    EXPECT_TRUE(server.hidden_players.contains({ghost, a.uuid()}));
    auto& far = join("Far", {500.5, 4, 0.5, 0, 0, true});
    drain_all();
    // Far stands about 500 blocks off and was never spawned for Alpha. The calls still return
    // true, but a destroy or a spawn would be wrong for an entity outside the view.
    EXPECT_TRUE(api->set_player_hidden(a.uuid(), far.uuid(), true));
    EXPECT_TRUE(a.drain().empty());
    EXPECT_TRUE(api->set_player_hidden(a.uuid(), far.uuid(), false));
    EXPECT_TRUE(a.drain().empty());
}

TEST_F(Visibility, ABatchOfFiveTrackedTargetsGoesInOneDestroy) {
    auto& v = join("Viewer");
    std::vector<common::Uuid> targets;
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 5; ++i) {
        auto& t = join("Target" + std::to_string(i), {1.5 + i, 4, 2.5, 0, 0, true});
        targets.push_back(t.uuid());
        ids.push_back(t.eid());
    }
    // The viewer is put in his own target list to show that the batch passes over him: the destroy
    // below holds five ids, not six.
    targets.push_back(v.uuid());  // skipped
    drain_all();
    api->set_players_hidden_batch(v.uuid(), targets, true);
    const auto destroy = only<cb::DestroyEntities>(v.drain());
    ASSERT_EQ(destroy.size(), 1U);
    // Vectors compare element by element, so the ids must also keep the order in which the targets
    // were given.
    EXPECT_EQ(destroy[0].entity_ids, ids);
    EXPECT_FALSE(server.hidden_players.contains({v.uuid(), v.uuid()}));
    // The viewer joined first and is clients[0], so target i is clients[i + 1]. This checks the
    // target's side of the link, which must be dropped along with the viewer's.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_FALSE(clients[i + 1].player->player_trackers.lock()->contains(v.uuid()));

    api->set_players_hidden_batch(v.uuid(), targets, false);
    EXPECT_EQ(only<cb::SpawnPlayer>(v.drain()).size(), 5U);
    api->set_players_hidden_batch(v.uuid(), {}, true);
    EXPECT_TRUE(v.drain().empty());
}

// Covers the two limits of a large reveal, distance and the cap on tracked players, one after the
// other with the same crowd.
TEST_F(Visibility, CrowdedRevealSpawnsOnlyTargetsInRangeAndStopsAtTheCap) {
    auto& v = join("Viewer");
    std::vector<common::Uuid> near, far;
    for (int i = 0; i < 40; ++i) {
        // Half within 20 blocks, half about 42 blocks away (still in loaded chunks).
        const bool is_near = i % 2 == 0;
        const types::Location at{is_near ? 20.5 : 30.5, 4, is_near ? 0.5 : 30.5, 0, 0, true};
        auto& t = join("Crowd" + std::to_string(i), at);
        (is_near ? near : far).push_back(t.uuid());
    }
    std::vector<common::Uuid> all = near;
    all.insert(all.end(), far.begin(), far.end());
    // Hiding everyone first clears whatever tracking the joins set up, so the reveal starts with
    // no crowd member tracked.
    api->set_players_hidden_batch(v.uuid(), all, true);
    drain_all();
    api->set_players_hidden_batch(v.uuid(), all, false);
    const auto spawns = only<cb::SpawnPlayer>(v.drain());
    // Of the 40 revealed, the 20 near ones are spawned; the far 20 are no longer hidden but stay
    // unspawned, even though their chunks are loaded.
    EXPECT_EQ(spawns.size(), near.size());
    for (const auto& s : spawns) EXPECT_NE(std::find(near.begin(), near.end(), s.uuid), near.end());

    // With 64 players already tracked nothing more is spawned.
    api->set_players_hidden_batch(v.uuid(), near, true);
    {
        // The filler entries go straight into the map, with no players behind them, to reach 64
        // cheaply. The guard ends with the block, before the next batch has to work with the same
        // map.
        auto g = v.player->tracked_players.lock();
        for (int i = 0; i < 64; ++i)
            g->emplace(types::offline_uuid("Filler" + std::to_string(i)),
                       types::EntityId(9000 + i));
    }
    // Throws away the destroys from hiding the near players again.
    v.drain();
    api->set_players_hidden_batch(v.uuid(), near, false);
    EXPECT_TRUE(only<cb::SpawnPlayer>(v.drain()).empty());
    v.player->tracked_players.lock()->clear();
}

TEST_F(Visibility, SkinsAreSetReadAndClearedAndAnEmptyValueIsRefused) {
    auto& a = join("Alpha");
    auto& b = join("Bravo", {2.5, 4, 0.5, 0, 0, true});
    drain_all();
    EXPECT_FALSE(api->set_player_skin(a.uuid(), "", "sig"));
    // The refused call must leave nothing stored, so reading back still finds no skin.
    EXPECT_FALSE(api->get_player_skin(a.uuid()));
    EXPECT_TRUE(api->set_player_skin(a.uuid(), "dGV4dHVyZXM=", ""));
    auto skin = api->get_player_skin(a.uuid());
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->value, "dGV4dHVyZXM=");
    EXPECT_FALSE(skin->signature.has_value());
    const auto seen = b.drain();
    bool textures = false;
    for (const auto& l : only<cb::PlayerListItem>(seen)) {
        // The skin reaches viewers as a property of the tab list entry, so the player has to be
        // added to the list again. The flag gathers over all entries because other list packets
        // may be in the batch.
        if (const auto* add = std::get_if<cb::player_list::AddPlayer>(&l.action))
            for (const auto& e : add->entries)
                for (const auto& p : e.properties)
                    textures |=
                        e.uuid == a.uuid() && p.name == "textures" && p.value == "dGV4dHVyZXM=";
    }
    EXPECT_TRUE(textures);
    // Bravo must also get a fresh spawn, as a client applies a skin when the entity is created.
    // Alpha's own client is sent a respawn for the same reason.
    EXPECT_EQ(only<cb::SpawnPlayer>(seen).size(), 1U);
    EXPECT_FALSE(only<cb::Respawn>(a.drain()).empty());

    EXPECT_TRUE(api->set_player_skin(a.uuid(), "c2tpbg==", "c2lnbmVk"));
    EXPECT_EQ(api->get_player_skin(a.uuid())->signature, "c2lnbmVk");
    EXPECT_TRUE(api->clear_player_skin(a.uuid()));
    EXPECT_FALSE(api->get_player_skin(a.uuid()));
    const auto ghost = types::offline_uuid("Ghost");
    // Unlike hiding, skins need the player online: both calls report failure for one who never
    // joined.
    EXPECT_FALSE(api->set_player_skin(ghost, "dGV4dHVyZXM=", ""));
    EXPECT_FALSE(api->clear_player_skin(ghost));
}

}  // namespace
}  // namespace orvane::server::ifacetest
