// Skin change on a synthetic server: the profile property, what every other
// client is told, the player's own respawn, and the lock-order rules.
#include <gtest/gtest.h>

#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/skin.hpp"
#include "tracking_fixture.hpp"

namespace orvane::server {
namespace {

namespace cb = protocol::packets::play::clientbound;
using testing::all_of;

// Drives a skin change from the edit of the profile property to the packets that reach other
// clients and the player itself, then checks the lock order this code runs under. The fixture
// tests set up players with a chosen world, protocol and loaded chunks, drain what the setup
// queued where that would disturb the counts, apply the change and read the queues again. What a
// viewer is told depends on state built beforehand: whether it has the tab entry, tracks the
// player or has the player hidden. The lock tests need no server; they use a table of ranks and
// the real locks of a single player.
types::ProfileProperty prop(std::string name, std::string value,
                            std::optional<std::string> sig = std::nullopt) {
    return types::ProfileProperty{std::move(name), std::move(value), std::move(sig)};
}

TEST(SkinProperty, EveryTexturesPropertyGoesAndTheNewOneIsAppended) {
    // The old entries sit on both sides of "other", so a replacement that stops at the first
    // match, or writes the new value in place, fails the checks on size and order.
    types::GameProfile profile = types::GameProfile::offline("P");
    profile.properties = {prop("textures", "a"), prop("other", "x"), prop("textures", "b")};
    replace_skin_property(profile, prop("textures", "new", "sig"));
    ASSERT_EQ(profile.properties.size(), 2U);
    EXPECT_EQ(profile.properties[0], prop("other", "x"));
    EXPECT_EQ(profile.properties[1], prop("textures", "new", "sig"));
    // Without a new property the call is a plain removal: "other" stays and nothing is appended.
    replace_skin_property(profile, std::nullopt);
    EXPECT_EQ(profile.properties, std::vector{prop("other", "x")});
}

TEST(SkinProperty, EmptyValueIsRefusedAndEmptySignatureIsNone) {
    // A signature does not rescue an empty value; the result holds no property at all.
    EXPECT_FALSE(make_skin_property("", "sig"));
    // The expected property has no signature (nullopt), which differs from a signature that is an
    // empty string.
    EXPECT_EQ(make_skin_property("v", ""), prop("textures", "v"));
    EXPECT_EQ(make_skin_property("v", "s"), prop("textures", "v", "s"));
}

class SkinChange : public testing::TrackingFixture {
protected:
    // Two players that track each other hold each other; a leave would break that.
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the server can still list
        // its players here. One player's tracker lock is held at a time and released at the end of
        // each pass.
        for (const auto& p : server.all_players()) {
            auto lock = p->player_trackers.lock();
            lock->clear();
        }
    }
    // Counts tab-list packets by the position of their action in the variant; in these tests 0 is
    // add and 4 is remove. Reordering the variant's alternatives changes what those numbers
    // select, without a compile error.
    static std::size_t count_tab(const std::vector<PlayClientbound>& got,
                                 std::size_t action_index) {
        std::size_t n = 0;
        for (const auto* p : all_of<cb::PlayerListItem>(got))
            n += p->action.index() == action_index;
        return n;
    }
};

// Four viewers cover the cases: one tracks the player, one has it hidden, one in another world has
// just its tab entry, and one in the same world has not been sent that entry yet.
TEST_F(SkinChange, ViewersGetTheNewEntryAndTrackersARespawn) {
    auto p = add_player("Model", 1);
    auto tracker = add_player("Tracker", 2);
    auto hider = add_player("Hider", 3);
    auto far = add_player("Far", 4, {0, 64, 0, 0, 0, true}, "nether");
    auto fresh = add_player("Fresh", 5);
    for (auto* v : {&p, &tracker, &hider, &fresh}) v->load_chunk(0, 0);
    // The pair is viewer first, hidden player second; swapped, it would hide the viewer from the
    // model instead.
    server.hidden_players.insert({hider.player->uuid(), p.player->uuid()});
    // Fresh is left out on purpose: without a sync it has no old tab entry that would need
    // removing.
    for (auto* v : {&tracker, &hider}) sync_viewer_tracking(ctx, v->player);
    ensure_tab_player_sent(ctx, *far.player, *p.player);
    ASSERT_TRUE(tracker.player->is_tracking_player(p.player->uuid()));
    // Empties the queues of the setup packets, so the counts below belong to the skin change
    // alone.
    for (auto* v : {&p, &tracker, &hider, &far, &fresh}) v->take();
    p.player->dead.store(true);  // its own respawn waits for the client

    ASSERT_TRUE(apply_player_skin_change(ctx, p.player->uuid(), make_skin_property("skin", "sig")));

    const auto t = tracker.take();
    EXPECT_EQ(count_tab(t, 4), 1U);  // remove
    EXPECT_EQ(count_tab(t, 0), 1U);  // add
    ASSERT_EQ(all_of<cb::DestroyEntities>(t).size(), 1U);
    EXPECT_EQ(all_of<cb::DestroyEntities>(t)[0]->entity_ids, std::vector<std::int32_t>{1});
    ASSERT_EQ(all_of<cb::SpawnPlayer>(t).size(), 1U);
    EXPECT_EQ(all_of<cb::EntityMetadataPacket>(t).size(), 1U);
    // Index 1 also checks the order: remove has to come before add, otherwise get_if finds another
    // action here and returns null.
    const auto* add =
        std::get_if<cb::player_list::AddPlayer>(&all_of<cb::PlayerListItem>(t)[1]->action);
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->entries.size(), 1U);
    EXPECT_EQ(add->entries[0].properties, std::vector{prop("textures", "skin", "sig")});
    // The figure was destroyed and spawned again on the client, yet the server's tracking of it
    // must survive, or later updates would miss this viewer.
    EXPECT_TRUE(tracker.player->is_tracking_player(p.player->uuid()));

    EXPECT_TRUE(hider.take().empty());
    const auto f = far.take();
    EXPECT_EQ(count_tab(f, 4), 1U);
    EXPECT_EQ(count_tab(f, 0), 1U);
    EXPECT_TRUE(all_of<cb::DestroyEntities>(f).empty());
    EXPECT_TRUE(all_of<cb::SpawnPlayer>(f).empty());
    // There was no entry to take away, so an add arrives without a remove.
    const auto n = fresh.take();
    EXPECT_EQ(count_tab(n, 4), 0U);
    EXPECT_EQ(count_tab(n, 0), 1U);
    // The dead flag set above holds back the player's own respawn, so its queue stays empty.
    EXPECT_TRUE(p.take().empty());
}

TEST_F(SkinChange, ALegacyClientIsRespawnedThroughAnotherDimension) {
    auto p = add_player("Model", 1, {3.5, 70, -2.5, 90, 10, true});
    auto v = add_player("Viewer", 2);
    // The viewer stands in chunk (0, 0) and the model at z -2.5 in chunk (0, -1), since chunk
    // coordinates round down. Both are loaded, which lets the model track the viewer and gives two
    // chunks to unload.
    p.load_chunk(0, 0);
    p.load_chunk(0, -1);
    v.load_chunk(0, -1);
    sync_viewer_tracking(ctx, p.player);
    // Gives the player its own tab entry, so the change has an old one to remove.
    ensure_tab_player_sent(ctx, *p.player, *p.player);
    p.take();
    ASSERT_TRUE(apply_player_skin_change(ctx, p.player->uuid(), std::nullopt));
    const auto got = p.take();
    const auto respawns = all_of<cb::Respawn>(got);
    ASSERT_EQ(respawns.size(), 2U);
    EXPECT_EQ(respawns[0]->dimension, types::Dimension::Nether);
    EXPECT_EQ(respawns[1]->dimension, types::Dimension::Overworld);
    // For this protocol a chunk is unloaded by a full-chunk packet with an empty section mask and
    // no data; one is expected for each of the two loaded chunks.
    const auto unloads = all_of<cb::ChunkData>(got);
    EXPECT_EQ(unloads.size(), 2U);
    for (const auto* c : unloads) {
        EXPECT_TRUE(c->full_chunk);
        EXPECT_EQ(c->primary_bit_mask, 0);
        EXPECT_TRUE(c->data.empty());
    }
    ASSERT_EQ(all_of<cb::DestroyEntities>(got).size(), 1U);  // the viewer it tracked
    // After the respawns: the state the client lost, in order, and the position last.
    std::vector<std::size_t> order;
    bool after = false;
    // Recording starts with the first respawn and includes it, which is why the expected list
    // opens with two.
    for (const auto& packet : got) {
        if (std::holds_alternative<cb::Respawn>(packet)) after = true;
        if (after) order.push_back(packet.index());
    }
    // Default-built packets serve just to look up their variant index; their contents play no
    // part.
    const std::vector<std::size_t> expected_prefix{
        PlayClientbound(cb::Respawn{}).index(),
        PlayClientbound(cb::Respawn{}).index(),
        PlayClientbound(cb::ServerDifficulty{}).index(),
        PlayClientbound(cb::SpawnPosition{}).index(),
        PlayClientbound(cb::PlayerAbilities{}).index(),
        PlayClientbound(cb::UpdateHealth{}).index(),
        PlayClientbound(cb::SetExperience{}).index(),
        PlayClientbound(cb::HeldItemChange{}).index(),
        PlayClientbound(cb::TimeUpdate{}).index(),
        PlayClientbound(cb::WindowItems{}).index(),
        PlayClientbound(cb::EntityMetadataPacket{}).index()};
    // std::equal reads as many elements from order as the prefix has, so a shorter list must stop
    // the test first.
    ASSERT_GE(order.size(), expected_prefix.size());
    EXPECT_TRUE(std::equal(expected_prefix.begin(), expected_prefix.end(), order.begin()));
    const auto pos = all_of<cb::PlayerPosLook>(got);
    ASSERT_EQ(pos.size(), 1U);
    EXPECT_EQ(pos[0]->x, 3.5);
    EXPECT_EQ(pos[0]->z, -2.5);
    // Flags of 0 mark the coordinates as absolute, so the client lands at 3.5 and -2.5 and does
    // not add them to its current position.
    EXPECT_EQ(pos[0]->flags, 0);
    // Its own tab entry again, without any skin.
    EXPECT_EQ(count_tab(got, 4), 1U);
    EXPECT_EQ(count_tab(got, 0), 1U);
}

TEST_F(SkinChange, NewerClientsGetOneRespawnAndTheGameEventFrom765) {
    for (const auto& [protocol, game_state] : {std::pair{760, false}, std::pair{765, true}}) {
        // Both players stay registered on the same server, so name and entity id are derived from
        // the protocol to keep them distinct.
        auto p = add_player("New" + std::to_string(protocol), protocol, {0, 64, 0, 0, 0, true},
                            "world", protocol);
        p.load_chunk(0, 0);
        ASSERT_TRUE(apply_player_skin_change(ctx, p.player->uuid(), std::nullopt));
        const auto got = p.take();
        EXPECT_EQ(all_of<cb::Respawn>(got).size(), 1U) << protocol;
        // A chunk was loaded, yet no unload packets are expected here, unlike for the legacy
        // client.
        EXPECT_TRUE(all_of<cb::ChunkData>(got).empty()) << protocol;
        EXPECT_EQ(all_of<cb::ChangeGameState>(got).size(), game_state ? 1U : 0U) << protocol;
    }
}

TEST_F(SkinChange, APlayerNotOnlineOrClosedIsRefused) {
    EXPECT_FALSE(apply_player_skin_change(ctx, types::offline_uuid("Nobody"), std::nullopt));
    auto p = add_player("Closing", 1);
    p.player->closed.store(true);
    // The property itself is valid, so the refusal comes from the closed flag; the check below
    // shows that the profile was left untouched.
    EXPECT_FALSE(apply_player_skin_change(ctx, p.player->uuid(), make_skin_property("v", "")));
    auto lock = p.player->state.read();
    EXPECT_TRUE(lock->profile.properties.empty());
}

// Builds a player outside any server. Just the player is kept from the result, so the receiving
// end of its outbound queue is dropped at once; use it for locks, not for packets.
std::shared_ptr<ConnectedPlayer> lone_player() {
    auto profile = types::GameProfile::offline("Ranked");
    world::PlayerState state(7, profile, {0, 64, 0, 0, 0, true}, types::GameMode::Survival,
                             world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
    return ConnectedPlayer::create(types::EntityId(7), profile, 47, "1.8.9", "world",
                                   std::move(state))
        .player;
}

TEST(LockOrder, RanksMustRiseAndTrackingComesAfterEverythingButChunkSync) {
    using common::LockRank;
    namespace R = ranks;
    // One attempt: the ranks already held, in the order taken, the rank wanted next, and whether
    // that is allowed.
    struct Case {
        std::vector<LockRank> held;
        LockRank next;
        bool ok;
    };
    // Several rows come in pairs that swap two ranks, such as tracked_sets then player_trackers
    // (allowed) and the reverse (refused). Repeating a rank is refused too, so equal does not
    // count as rising.
    const std::vector<Case> cases{
        {{}, R::tracking, true},
        {{R::chunk_sync}, R::tracking, true},
        {{R::chunk_sync, R::chunk_send}, R::chunk_stream, true},  // a stream's lock comes last
        {{R::chunk_stream}, R::chunk_send, false},
        {{R::container_contents, R::state}, R::cursor_item, true},  // a click in a chest
        {{R::state}, R::container_contents, false},
        {{R::chunk_stream}, R::chest_viewer_sync, false},  // two inner leaves at once
        {{R::chunk_send}, R::tracking, false},
        {{R::state}, R::tracking, false},
        {{R::tracking}, R::tracking, false},  // two viewers at once
        {{R::tracking, R::state}, R::world, false},
        {{R::tracking, R::tracked_sets}, R::player_trackers, true},
        {{R::tracking, R::player_trackers}, R::tracked_sets, false},
        {{R::tracking, R::tracked_sets}, R::tracked_sets, false},
        {{R::passenger, R::state}, R::tracked_sets, true},
        {{R::tracking}, R::passenger, false},
        {{R::chunk_sync, R::state}, R::loaded_chunks, true},
        {{R::loaded_chunks}, R::state, false},
    };
    for (const auto& c : cases) {
        // A null violation means the step is allowed, so the comparison yields true exactly when
        // no rule is broken.
        EXPECT_EQ(common::lock_order::violation(c.held, c.next) == nullptr, c.ok)
            << "next " << c.next.name << " after " << c.held.size() << " held";
    }
}

TEST(LockOrder, APlayerRecordsLocksCarryTheirRanks) {
    common::lock_order::enable_checks();
    auto p = lone_player();
    {
        // These locks are taken in rising rank order: chunk_sync, tracking, state, tracked_sets.
        // Moving one of these lines can turn the test into an abort.
        common::MutexLock sync(p->chunk_sync_lock);
        EXPECT_TRUE(common::lock_order::holds(ranks::chunk_sync));
        common::MutexLock tracking(p->tracking_lock);
        auto state = p->state.read();
        EXPECT_TRUE(common::lock_order::holds(ranks::state));
        auto tracked = p->tracked_players.lock();
        EXPECT_TRUE(common::lock_order::holds(ranks::tracked_sets));
    }
    // The guards ended with the block, so the record of held ranks must be cleared as well, or
    // later locks on this thread would be judged against stale entries.
    EXPECT_FALSE(common::lock_order::holds(ranks::chunk_sync));
    EXPECT_FALSE(common::lock_order::holds(ranks::tracking));
    EXPECT_FALSE(common::lock_order::holds(ranks::state));
}

TEST(LockOrderDeath, TakingTrackingUnderTheStateLockAborts) {
    // In this style the child process starts the test binary afresh and runs this test up to the
    // death statement, rather than continuing from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The setup sits inside the statement, so it runs in the child alone. A shared read of state
    // is enough to forbid tracking, and the last argument is matched against the child's error
    // output.
    EXPECT_DEATH(
        {
            common::lock_order::enable_checks();
            auto p = lone_player();
            auto state = p->state.read();
            common::MutexLock tracking(p->tracking_lock);
        },
        "lock order violation taking tracking");
}

}  // namespace
}  // namespace orvane::server
