// The online-player registry and the broadcasts.
#include <set>

#include <gtest/gtest.h>

#include "orvane/server/registry.hpp"
#include "player_fixture.hpp"

namespace orvane::server {
namespace {

namespace cb = protocol::packets::play::clientbound;

// Holds a server and the receiving ends of its players. A player's place in the vector is its
// order of joining, and the tests drain queues by that index.
class RegistryTest : public ::testing::Test {
protected:
    ServerInner server{ServerConfig{}};
    std::vector<ConnectedPlayer::Created> made;

    // Goes through the real registration, so each index is filled as for a login. Adding a name a
    // second time stands for the same player logging in again under a new entity id.
    PlayerRef add(const std::string& name, std::int32_t id, std::string world = "world",
                  std::int32_t protocol = 47, std::int32_t threshold = 256) {
        made.push_back(
            make_test_player(name, id, {0, 64, 0, 0, 0, true}, std::move(world), protocol));
        auto p = made.back().player;
        // Set before registering, since broadcasts group their receivers by threshold and
        // protocol.
        p->compression_threshold = threshold;
        register_online_player(server, p, lower_case_name(name));
        return p;
    }
    // Takes the packets out of the queue, so a second drain of the same player shows only what has
    // arrived since.
    std::vector<OutboundPacket> drain(std::size_t index) {
        std::vector<OutboundPacket> out;
        made[index].outbound.try_recv_many(out, 4096);
        return out;
    }
};

TEST_F(RegistryTest, LookupsByEveryIndex) {
    auto a = add("Alice", 1);
    auto b = add("bob", 2, "nether");
    EXPECT_EQ(online_player(server, a->uuid()), a);
    // Names are folded when registered and again when looked up, so the case of neither side
    // matters.
    EXPECT_EQ(player_by_name(server, "ALICE"), a);
    EXPECT_EQ(player_by_name(server, "Bob"), b);
    EXPECT_EQ(player_by_entity_id(server, types::EntityId(2)), b);
    EXPECT_EQ(players_in_world(server, "world"), std::vector<PlayerRef>{a});
    EXPECT_EQ(world_player_count(server, "nether"), 1U);
    EXPECT_EQ(player_by_name(server, "carol"), nullptr);
    EXPECT_TRUE(players_in_world(server, "end").empty());
}

TEST_F(RegistryTest, NonAsciiLettersAreNotFolded) {
    // Only A to Z are folded: B and C change, the umlaut stays. A player registered as "Éva" is
    // therefore found under "ÉVA", which folds to the same key, but not under "éva".
    EXPECT_EQ(lower_case_name("ÄBC"), "Äbc");
    add("Éva", 1);
    EXPECT_EQ(player_by_name(server, "éva"), nullptr);
    EXPECT_NE(player_by_name(server, "ÉVA"), nullptr);
}

TEST_F(RegistryTest, UnregisterLastPlayerRemovesTheWorldEntry) {
    auto a = add("Alice", 1);
    a->swing_dirty = true;
    a->metadata_dirty = true;
    // The counter matches the two dirty flags set above. Leaving must take back the marks this
    // player still holds, or the total would never return to zero after its record is gone.
    server.pending_visual_marks = 2;
    server.dirty_pings.insert(a->uuid());
    {
        // A due time stands for one pending resync, counted by hand just below.
        auto g = a->chunk_resync_due_at.lock();
        *g = Clock::now();
    }
    server.pending_chunk_resyncs = 1;
    auto removed = unregister_online_player(server, a->uuid(), a->entity_id, "alice");
    EXPECT_EQ(removed, a);
    EXPECT_TRUE(a->closed.load());
    // The emptied world loses its entry, and asking for its count then gives 0.
    EXPECT_FALSE(server.players_by_world.contains("world"));
    EXPECT_EQ(world_player_count(server, "world"), 0U);
    EXPECT_EQ(server.pending_visual_marks.load(), 0);
    EXPECT_EQ(server.pending_chunk_resyncs.load(), 0U);
    EXPECT_FALSE(server.dirty_pings.contains(a->uuid()));
    EXPECT_EQ(player_by_name(server, "alice"), nullptr);
}

TEST_F(RegistryTest, OlderLoginCannotUnregisterTheNewerOne) {
    auto first = add("Alice", 1);
    auto second = add("Alice", 9);
    // The name and uuid now belong to entity 9, so a leave that carries entity id 1 matches
    // nothing: it returns null and changes neither the indexes nor the closed flag of the newer
    // player.
    EXPECT_EQ(unregister_online_player(server, first->uuid(), types::EntityId(1), "alice"),
              nullptr);
    EXPECT_EQ(online_player(server, second->uuid()), second);
    EXPECT_FALSE(second->closed.load());
}

TEST_F(RegistryTest, WorldMoveFollowsThePlayer) {
    auto a = add("Alice", 1);
    {
        // The move edits shared indexes and expects its caller to hold the registry lock.
        common::MutexLock g(server.registry_lock);
        move_player_world_index_locked(server, a, "world", "lobby");
    }
    EXPECT_EQ(world_player_count(server, "world"), 0U);
    EXPECT_EQ(world_player_count(server, "lobby"), 1U);
}

TEST_F(RegistryTest, TheWorldListIsSharedUntilTheWorldChanges) {
    // A world nobody is in gives an empty list, not a null pointer, so callers can dereference it.
    EXPECT_TRUE(world_player_list(server, "world")->empty());
    auto a = add("Alice", 1);
    const auto first = world_player_list(server, "world");
    EXPECT_EQ(*first, std::vector<PlayerRef>{a});
    // This compares the pointers, not their contents: an unchanged world hands out the very same
    // list.
    EXPECT_EQ(world_player_list(server, "world"), first);  // no copy while nothing changed
    auto b = add("Bob", 2);
    const auto second = world_player_list(server, "world");
    EXPECT_EQ(second->size(), 2U);
    EXPECT_EQ(*first, std::vector<PlayerRef>{a});  // a reader's list stays as it was
    {
        common::MutexLock g(server.registry_lock);
        move_player_world_index_locked(server, b, "world", "lobby");
    }
    EXPECT_EQ(*world_player_list(server, "world"), std::vector<PlayerRef>{a});
    EXPECT_EQ(*world_player_list(server, "lobby"), std::vector<PlayerRef>{b});
    unregister_online_player(server, a->uuid(), a->entity_id, "alice");
    EXPECT_TRUE(world_player_list(server, "world")->empty());
    EXPECT_EQ(players_in_world(server, "lobby"), std::vector<PlayerRef>{b});
}

TEST_F(RegistryTest, TheWorldListPointsAtEachPlayersLiveTrackedCount) {
    auto a = add("Alice", 1);
    auto b = add("Bob", 2);
    add("Carol", 3, "lobby");
    // The two vectors run in parallel: the count at index i belongs to the player at index i.
    const auto list = world_players_with_counts(server, "world");
    ASSERT_EQ(list->players.size(), 2U);
    ASSERT_EQ(list->tracked_counts.size(), 2U);
    // The plain list is the players member of this same object, so both views change together.
    EXPECT_EQ(world_player_list(server, "world").get(), &list->players);  // one list
    const auto count_of = [&](const PlayerRef& p) {
        for (std::size_t i = 0; i < list->players.size(); ++i)
            if (list->players[i] == p) return list->tracked_counts[i]->load();
        // No count expected below equals this value, so a player missing from the list fails the
        // check.
        return ~0U;
    };
    EXPECT_EQ(count_of(a), 0U);
    {
        auto lock = a->tracked_players.lock();
        lock->emplace(b->uuid(), b->entity_id);
        // This id belongs to no registered player. The count is the number of entries in the
        // tracked map, whoever they are, so Alice has 2.
        lock->emplace(common::Uuid::from_u64s(9, 9), types::EntityId{9});
    }
    b->tracked_players.lock()->emplace(a->uuid(), a->entity_id);
    EXPECT_EQ(count_of(a), 2U);  // no rebuild: the list reads the counts as they change
    EXPECT_EQ(count_of(b), 1U);
    a->tracked_players.lock()->clear();
    EXPECT_EQ(count_of(a), 0U);
    EXPECT_TRUE(world_players_with_counts(server, "nowhere")->players.empty());
}

TEST_F(RegistryTest, TheOnlineListIsSharedUntilAPlayerJoinsOrLeaves) {
    EXPECT_TRUE(server.online_list()->empty());
    auto a = add("Alice", 1);
    const auto first = server.online_list();
    EXPECT_EQ(*first, std::vector<PlayerRef>{a});
    EXPECT_EQ(server.online_list(), first);  // no copy while nothing changed
    auto b = add("Bob", 2, "lobby");
    auto second = server.online_list();
    // Compared as sets because the order of the online list isn't promised.
    EXPECT_EQ(std::set<PlayerRef>(second->begin(), second->end()), (std::set<PlayerRef>{a, b}));
    EXPECT_EQ(*first, std::vector<PlayerRef>{a});  // a reader's list stays as it was
    // A world move is no join: the list stays.
    {
        // The player's own world and the world index change inside one registry lock, so nobody
        // taking that lock sees them disagree.
        common::MutexLock g(server.registry_lock);
        *b->world.lock() = "world";
        move_player_world_index_locked(server, b, "lobby", "world");
    }
    // The same pointer as before: membership didn't change, so nothing was rebuilt.
    EXPECT_EQ(server.online_list(), second);
    // Neither a new login under the same name nor a stale leave goes unseen.
    auto again = add("Alice", 3);
    // The new Alice takes the place of the old one: with Bob that makes two, not three.
    EXPECT_EQ(server.online_list()->size(), 2U);
    EXPECT_EQ(unregister_online_player(server, a->uuid(), a->entity_id, "alice"), nullptr);
    // The leaver is held by nobody but its own readers.
    const std::weak_ptr<ConnectedPlayer> gone = b;
    EXPECT_EQ(unregister_online_player(server, b->uuid(), b->entity_id, "bob"), b);
    EXPECT_EQ(*server.online_list(), std::vector<PlayerRef>{again});
    // Bob's owners are dropped one by one: this pointer, then his place in the fixture, index 1
    // after Alice, and last the list taken earlier. If the server still kept him anywhere, the
    // final check would fail.
    b.reset();
    made.erase(made.begin() + 1);
    EXPECT_FALSE(gone.expired());  // a reader still holds the list it took
    second.reset();
    EXPECT_TRUE(gone.expired());
}

TEST_F(RegistryTest, StatelessPacketFramedOncePerGroup) {
    // Four receivers in three groups: A and B share protocol and threshold, C has no compression,
    // D speaks another protocol. Each group needs its own bytes.
    add("A", 1, "world", 47, 256);
    add("B", 2, "world", 47, 256);
    add("C", 3, "world", 47, -1);
    add("D", 4, "world", 340, 256);  // a group of its own, in its own protocol
    broadcast_packet(server, cb::TimeUpdate{10, 20});
    std::vector<std::vector<OutboundPacket>> got;
    for (std::size_t i = 0; i < 4; ++i) got.push_back(drain(i));
    // Asserted, not just expected, because the checks below index the first packet of each queue.
    for (const auto& g : got) ASSERT_EQ(g.size(), 1U);
    EXPECT_EQ(got[0][0].kind(), OutboundPacket::Kind::Preframed);
    EXPECT_EQ(got[0][0].bytes(), got[1][0].bytes());  // the same shared buffer
    EXPECT_NE(got[0][0].bytes(), got[2][0].bytes());
    EXPECT_EQ(got[3][0].kind(), OutboundPacket::Kind::Preframed);
    EXPECT_NE(got[0][0].bytes(), got[3][0].bytes());
    // Uncompressed frame: length, id 0x03, two longs.
    const auto& raw = *got[2][0].bytes();
    // One length byte, one id byte and two longs of 8 make 18; the length counts what follows it,
    // hence 17.
    ASSERT_EQ(raw.size(), 18U);
    EXPECT_EQ(raw[0], 17);
    EXPECT_EQ(raw[1], 0x03);
    // Compressed below the threshold: length, data length 0, the 1.12.2 id 0x47, two longs.
    const auto& newer = *got[3][0].bytes();
    // One byte more than the uncompressed form for the data length. The 17 bytes of id and longs
    // stay under the threshold of 256, so they go uncompressed and that length is 0.
    ASSERT_EQ(newer.size(), 19U);
    EXPECT_EQ(newer[1], 0);
    EXPECT_EQ(newer[2], 0x47);
}

TEST_F(RegistryTest, StatefulPacketGoesTypedToEach) {
    add("A", 1);
    add("B", 2);
    // Bytes framed once can't serve every receiver of a packet that depends on connection state,
    // so each queue gets the typed value to encode for itself.
    broadcast_packet(server, cb::SpawnPosition{});
    for (std::size_t i = 0; i < 2; ++i) {
        auto g = drain(i);
        ASSERT_EQ(g.size(), 1U);
        EXPECT_EQ(g[0].kind(), OutboundPacket::Kind::Packet);
    }
}

TEST_F(RegistryTest, EntityPacketAboutPlayerElsewhereReachesNobody) {
    auto a = add("A", 1, "nether");
    auto b = add("B", 2);
    {
        // B is listed as a tracker of A although A is in the nether, so tracking alone would
        // deliver the packet.
        auto g = a->player_trackers.lock();
        (*g)[b->uuid()] = b;
    }
    // Entity 1 is a known player outside the target world, which ends the broadcast before the
    // trackers are used.
    broadcast_world(server, "world", cb::EntityTeleport{1});
    EXPECT_TRUE(drain(0).empty());
    EXPECT_TRUE(drain(1).empty());
}

TEST_F(RegistryTest, EntityPacketSkipsTheHiddenFromTracker) {
    auto subject = add("S", 1);
    auto sees = add("V1", 2);
    auto hidden = add("V2", 3);
    auto far = add("V3", 4);
    {
        auto g = subject->player_trackers.lock();
        (*g)[sees->uuid()] = sees;
        (*g)[hidden->uuid()] = hidden;
    }
    // The pair is viewer first, subject second: V2 may not see S, though it is still listed among
    // the trackers.
    server.hidden_players.insert({hidden->uuid(), subject->uuid()});
    // A packet about a player goes to that player and its trackers. V3 shares the world but tracks
    // nobody, so it gets nothing.
    broadcast_world(server, "world", cb::Animation{1, 0});
    EXPECT_EQ(drain(0).size(), 1U);
    EXPECT_EQ(drain(1).size(), 1U);
    EXPECT_TRUE(drain(2).empty());
    EXPECT_TRUE(drain(3).empty());
    // The except form leaves out the subject itself too.
    broadcast_world_except(server, "world", subject->uuid(), cb::Animation{1, 0});
    // The first packet was already drained above, so an empty queue here speaks for the second
    // broadcast alone.
    EXPECT_TRUE(drain(0).empty());
    EXPECT_EQ(drain(1).size(), 1U);
    (void)far;
}

TEST_F(RegistryTest, EntityPacketOfUnknownEntityReachesTheWholeWorld) {
    add("A", 1);
    add("B", 2);
    add("C", 3, "nether");
    // Entity 777 is no player, so there are no trackers to go by and the whole world is the
    // fallback.
    broadcast_world(server, "world", cb::EntityHeadLook{777, 0});
    EXPECT_EQ(drain(0).size(), 1U);
    EXPECT_EQ(drain(1).size(), 1U);
    EXPECT_TRUE(drain(2).empty());
}

TEST_F(RegistryTest, ClosedViewersGetNothing) {
    auto a = add("A", 1);
    add("B", 2);
    // Closed but still registered: the broadcast has to check the flag itself and can't rely on
    // the registry to leave such a player out.
    a->closed = true;
    broadcast_packet(server, cb::TimeUpdate{1, 2});
    EXPECT_TRUE(drain(0).empty());
    EXPECT_EQ(drain(1).size(), 1U);
}

TEST(BroadcastFraming, EachProtocolFramedInItsOwnFormNewerOnlyVariantsGiveNoneAt47) {
    // The result has two kinds of nothing. An empty list means the packet has no form in this
    // protocol and there is nothing to send; no value at all means it is stateful and has to go
    // out typed.
    auto frames = preframe_stateless_broadcast(47, -1, cb::ChunkBatchStart{});
    ASSERT_TRUE(frames.has_value());
    EXPECT_TRUE(frames->empty());
    const auto newer = preframe_stateless_broadcast(340, -1, cb::TimeUpdate{});
    ASSERT_TRUE(newer.has_value());
    ASSERT_EQ(newer->size(), 1U);
    // Without compression, byte 0 is the length and byte 1 the packet id.
    EXPECT_EQ((*newer->front())[1], 0x47);  // 1.12.2's time update
    EXPECT_FALSE(preframe_stateless_broadcast(340, -1, cb::SpawnPosition{}).has_value());
    EXPECT_FALSE(is_stateful_packet(cb::Explosion{}));
    // An explosion is stateful only when it carries motion, so the answer depends on the field
    // values as well as the packet type.
    cb::Explosion moving;
    moving.motion_y = 0.5F;
    EXPECT_TRUE(is_stateful_packet(moving));
}

}  // namespace
}  // namespace orvane::server
