// Chunk squares, transition batches, the login's first batch, and despawning
// what leaves a viewer's view.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "chunk_fixture.hpp"
#include "orvane/server/chunks/lookup.hpp"
#include "orvane/server/chunks/view.hpp"
#include "orvane/server/tracking/players.hpp"

namespace orvane::server::testing {
namespace {

using types::ChunkPos;

// Equal distances are ordered by the smaller |dx|, then by dx, then by dz. At distance 1, (0, -1)
// and (0, 1) therefore come before (-1, 0) and (1, 0), and the four corners at squared distance 2
// come last. The whole list is compared in order because other tests index into it by position.
TEST(ChunksInRadius, NearestFirstWithSmallerDxFirst) {
    EXPECT_EQ(chunks_in_radius(0, 0, 1),
              (std::vector<ChunkPos>{
                  {0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}}));
    // A negative radius gives an empty list, while radius 0 still gives the centre itself.
    EXPECT_TRUE(chunks_in_radius(0, 0, -1).empty());
    EXPECT_EQ(chunks_in_radius(5, 5, 0), std::vector<ChunkPos>{(ChunkPos{5, 5})});
    EXPECT_EQ(chunks_in_radius(0, 0, 2).size(), 25u);
    // Radius 16 spans 2 * 16 + 1 = 33 chunks a side, so 33 * 33 = 1089. The centre is off the
    // origin, so distances measured from (0, 0) would fail here.
    const auto big = chunks_in_radius(-3, 7, 16);
    EXPECT_EQ(big.size(), 1089u);
    EXPECT_EQ(big.front(), (ChunkPos{-3, 7}));
    // Neighbouring pairs must not get closer as the list goes on. Ties pass with LE, since the
    // order within a tie is pinned by the small square above.
    for (std::size_t i = 1; i < big.size(); ++i) {
        auto d = [](const ChunkPos& p) {
            return std::int64_t{p.x + 3} * (p.x + 3) + std::int64_t{p.z - 7} * (p.z - 7);
        };
        EXPECT_LE(d(big[i - 1]), d(big[i]));
    }
}

// Two independent answers are compared: the list from chunks_in_radius, turned into a set, and the
// direct test in_view_square. The probes reach 5 chunks out for a radius of 3, so 49 of the 121
// positions are inside and two rings around them are outside.
TEST(ViewSquare, MembershipMatchesTheSquareAlsoWhereCoordinatesWrap) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The last centre sits on the lowest x and the highest z, so its square continues on the
    // opposite end of both axes.
    for (const ChunkPos centre : {ChunkPos{0, 0}, ChunkPos{-7, 12}, ChunkPos{kMin, kMax}}) {
        const auto square = chunks_in_radius(centre.x, centre.z, 3);
        const std::unordered_set<ChunkPos> set(square.begin(), square.end());
        for (std::int64_t dx = -5; dx <= 5; ++dx) {
            for (std::int64_t dz = -5; dz <= 5; ++dz) {
                // The sum is done in 64 bits and then narrowed, which wraps instead of overflowing
                // a signed int. With centre.x at kMin and dx = -1 the probe lands on kMax, which
                // is one chunk away and so inside the square.
                const ChunkPos p{static_cast<std::int32_t>(centre.x + dx),
                                 static_cast<std::int32_t>(centre.z + dz)};
                EXPECT_EQ(in_view_square(p, centre, 3), set.contains(p)) << p.x << "," << p.z;
            }
        }
    }
    // A negative radius holds nothing, not even the centre, in line with the empty list
    // chunks_in_radius gives for it.
    EXPECT_FALSE(in_view_square({0, 0}, {0, 0}, -1));
}

// A delta against what the player holds, whether that fills a square or not:
// the same unloads and loads as asking the set about each position.
TEST(ViewSquare, ADeltaUnloadsWhatLeftAndLoadsWhatCameNearestFirst) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const auto square = [](ChunkPos c, std::int32_t r) { return chunks_in_radius(c.x, c.z, r); };
    const auto without = [](std::vector<ChunkPos> v, std::vector<ChunkPos> gone) {
        std::erase_if(v, [&](ChunkPos p) { return std::ranges::find(gone, p) != gone.end(); });
        return v;
    };
    // Appends without looking for duplicates; the held list goes into a set later, so a repeated
    // position would count once.
    const auto with = [](std::vector<ChunkPos> v, std::vector<ChunkPos> more) {
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    // The unload and load counts are worked out by hand, so they still catch a mistake that the
    // computed lists further down would share with view_delta.
    struct Case {
        const char* what;
        std::vector<ChunkPos> held;
        ChunkPos to;
        std::int32_t radius;
        std::size_t unload, load;
    };
    // One step at radius 2 drops a column of 5 and gains one of 5; a diagonal step trades a row
    // and a column sharing a corner, 5 + 5 - 1 = 9. With holes, (-2, 2) lies in the column that
    // leaves, so 4 unload instead of 5, while (1, 0) is still in view but missing, so 5 + 1 = 6
    // load. In the last case the old square covers kMax - 1, kMax and kMin, and the new one kMax,
    // kMin and kMin + 1, so one column of 3 goes each way.
    const Case cases[] = {
        {"a step east", square({0, 0}, 2), {1, 0}, 2, 5, 5},
        {"a diagonal step", square({0, 0}, 2), {1, 1}, 2, 9, 9},
        {"no step", square({0, 0}, 2), {0, 0}, 2, 0, 0},
        {"a far jump", square({0, 0}, 2), {40, 0}, 2, 25, 25},
        {"a larger view", square({0, 0}, 2), {0, 0}, 3, 0, 24},
        {"a square with holes", without(square({0, 0}, 2), {{1, 0}, {-2, 2}}), {1, 0}, 2, 4, 6},
        {"a missing centre", without(square({0, 0}, 1), {{0, 0}}), {0, 0}, 1, 0, 1},
        {"a missing centre and a corner beyond",
         with(without(square({0, 0}, 1), {{0, 0}}), {{2, 2}}),
         {0, 0},
         2,
         0,
         16},
        {"a stray far chunk", with(square({0, 0}, 2), {{30, 30}}), {1, 0}, 2, 6, 5},
        {"a row only", {{0, 0}, {1, 0}, {2, 0}}, {1, 0}, 1, 0, 6},
        {"nothing held", {}, {0, 0}, 1, 0, 9},
        {"the far corner of the range", square({kMax, kMin}, 1), {kMax, kMin}, 1, 0, 0},
        {"a step over the range's end", square({kMax, 0}, 1), {kMin, 0}, 1, 3, 3},
    };
    for (const Case& c : cases) {
        // A new player for each case, so no chunk held in one case can leak into the next.
        world::PlayerState state(1, types::GameProfile::offline("Ada"), types::Location{},
                                 types::GameMode::Survival, world::SocketAddress{});
        for (const auto& p : c.held) state.loaded_chunks.insert(p);
        const ViewDelta d = view_delta(state, c.to, c.radius);
        EXPECT_EQ(d.to_unload.size(), c.unload) << c.what;
        EXPECT_EQ(d.to_load.size(), c.load) << c.what;
        // The expected unloads are what is held outside the new square. They are sorted because
        // the comparison is exact: view_delta has to return its unloads in ascending position
        // order, whatever order the set iterates in.
        std::vector<ChunkPos> unload;
        for (const auto& p : state.loaded_chunks)
            if (!in_view_square(p, c.to, c.radius)) unload.push_back(p);
        std::sort(unload.begin(), unload.end());
        EXPECT_EQ(d.to_unload, unload) << c.what;
        // The loads keep the square's order.
        std::vector<ChunkPos> expected;
        for (const auto& p : chunks_in_radius(c.to.x, c.to.z, c.radius))
            if (!state.loaded_chunks.contains(p)) expected.push_back(p);
        EXPECT_EQ(d.to_load, expected) << c.what;
    }
}

// Three lookups are checked against a plain std::unordered_set: one built from that set, one built
// from a ChunkPosSet with the same members, and one that is refilled over and over.
TEST(ChunkLookupTest, AnswersAsTheSetItCopied) {
    // A square missing one chunk inside: its box is not filled.
    std::vector<ChunkPos> holed = chunks_in_radius(0, 0, 3);
    // With (1, -1) gone the bounds are still 7 by 7 but hold 48 chunks, so answering from the
    // bounds alone would wrongly report the hole as present.
    std::erase(holed, ChunkPos{1, -1});
    // The sets run from empty and dense to sparse. The last one spans 2^32 columns from lowest to
    // highest x, a width that does not fit in 32 bits.
    const std::vector<std::vector<ChunkPos>> sets = {
        {},
        chunks_in_radius(3, -4, 2),
        holed,
        {{0, 0}, {1000, -1000}, {-5, 7}},
        {{std::numeric_limits<std::int32_t>::min(), 0},
         {std::numeric_limits<std::int32_t>::max(), 0}},
    };
    // One lookup filled again with each set in turn, forwards and back, keeps
    // nothing of the set before: a full box, a bitmap and a list after one another.
    ChunkLookup reused;
    // The indices become 0 1 2 3 4 4 3 2 1 0, so the reused lookup goes from small bounds to huge
    // ones and back again, and also gets the same set twice in a row.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < sets.size(); ++i) order.push_back(i);
    for (std::size_t i = sets.size(); i-- > 0;) order.push_back(i);
    for (const std::size_t i : order) {
        const auto& v = sets[i];
        const std::unordered_set<ChunkPos> set(v.begin(), v.end());
        const ChunkLookup lookup(set);
        world::ChunkPosSet flat;
        flat.insert(v.begin(), v.end());
        const ChunkLookup from_flat(flat);
        // Probing the members themselves covers positions far outside the grid; the 17 by 17 grid
        // around the origin adds mostly misses.
        std::vector<ChunkPos> probes = v;
        for (std::int32_t x = -8; x <= 8; ++x)
            for (std::int32_t z = -8; z <= 8; ++z) probes.push_back({x, z});
        // One off from the member (1000, -1000), so a near miss is tested far from the origin too.
        probes.push_back({1000, -999});
        // The lookup reused goes from a copy of the flat set's window to a
        // copy of another set and back.
        for (const bool from_window : {false, true}) {
            if (from_window) {
                reused.assign(flat);
            } else {
                reused.assign(set);
            }
            for (const auto& p : probes) {
                EXPECT_EQ(lookup.contains(p), set.contains(p)) << p.x << "," << p.z;
                EXPECT_EQ(from_flat.contains(p), set.contains(p)) << p.x << "," << p.z;
                // The message names the set and the source it was filled from, because a stale
                // answer depends on what was assigned before.
                EXPECT_EQ(reused.contains(p), set.contains(p))
                    << i << (from_window ? " flat" : "") << ": " << p.x << "," << p.z;
            }
        }
    }
}

// Both lookups are compared with held, a mirror that insert and erase keep in step with the
// ChunkPosSet. Changing one of the two directly would make later comparisons meaningless.
TEST(ChunkLookupTest, AnswersAsAWalkingViewSquareItCopied) {
    // A view square with a hole walks away from the start, its window moving
    // after it; now and then it also holds a chunk far beyond the window.
    world::ChunkPosSet set;
    std::unordered_set<ChunkPos> held;  // what the set holds, kept apart
    const auto insert = [&](ChunkPos p) {
        set.insert(p);
        held.insert(p);
    };
    const auto erase = [&](ChunkPos p) {
        set.erase(p);
        held.erase(p);
    };
    ChunkPos centre{0, 0};
    constexpr std::int32_t kRadius = 10;
    for (const auto& p : chunks_in_radius(centre.x, centre.z, kRadius)) insert(p);
    ChunkLookup reused;
    const ChunkPos far{5000, -5000};
    for (int step = 0; step < 240; ++step) {
        // x grows by one on each step and z on every third, so after 240 steps the centre is at
        // (240, 80), far from where the set was first filled.
        const ChunkPos next{centre.x + 1, centre.z + (step % 3 == 0 ? 1 : 0)};
        // Walks the old square and erases what the next one no longer covers. The far chunk is not
        // in that square, so it survives this loop and goes only when erased below.
        for (const auto& p : chunks_in_radius(centre.x, centre.z, kRadius))
            if (std::abs(p.x - next.x) > kRadius || std::abs(p.z - next.z) > kRadius) erase(p);
        // Inserting the whole new square again also refills the hole of the step before, so each
        // step ends with exactly one hole.
        for (const auto& p : chunks_in_radius(next.x, next.z, kRadius)) insert(p);
        centre = next;
        // The hole is placed relative to the new centre, well inside the square, and has to be
        // made after the refill above or it would be filled again.
        erase({centre.x + 2, centre.z - 1});
        // Far comes in at steps 0, 7, 14 and so on and goes out three steps later, so it is held
        // for 3 of every 7 steps and the set switches between compact and widely spread.
        if (step % 7 == 0) insert(far);
        if (step % 7 == 3) erase(far);
        reused.assign(set);
        // Built anew from the same set, so a mismatch in reused alone points to something left
        // over from an earlier step.
        const ChunkLookup fresh(set);
        // The neighbour of far is never inserted, so it has to miss even while far is held.
        std::vector<ChunkPos> probes = {far, {far.x, far.z + 1}};
        // The grid goes three chunks beyond the radius, which catches chunks that stayed behind
        // after leaving the square.
        for (std::int32_t x = -kRadius - 3; x <= kRadius + 3; ++x)
            for (std::int32_t z = -kRadius - 3; z <= kRadius + 3; ++z)
                probes.push_back({centre.x + x, centre.z + z});
        for (const auto& p : probes) {
            // ASSERT ends the test at the first wrong answer; each step makes 27 * 27 + 2 = 731
            // probes of both lookups.
            ASSERT_EQ(reused.contains(p), held.contains(p))
                << "step " << step << ": " << p.x << "," << p.z;
            ASSERT_EQ(fresh.contains(p), held.contains(p))
                << "step " << step << ": " << p.x << "," << p.z;
        }
    }
}

// Adds nothing to ChunkTestBase; it names the suite and gives its tests the base's services, pool
// and player helpers.
struct ChunkView : ChunkTestBase {};

// With a budget, a transition sends now what is cached among the nearest eight and encodes just
// the centre itself. The rest of the 21 * 21 = 441 chunks are deferred in their nearest-first
// order.
TEST_F(ChunkView, WithABudgetOnlyTheCentreIsEncoded) {
    auto world = add_world(flat_world("w"));
    const auto square = chunks_in_radius(0, 0, 10);
    // One of the first eight is cached already; one beyond them too.
    ASSERT_TRUE(encode_chunk_wire_frames_impl("w", *world, *services.cache, square[3].x,
                                              square[3].z, 47, -1));
    // This one is cached as well, but index 20 is past the first eight, so it stays deferred:
    // immediate holds square[0] and square[3] and nothing else.
    ASSERT_TRUE(encode_chunk_wire_frames_impl("w", *world, *services.cache, square[20].x,
                                              square[20].z, 47, -1));
    auto out = prepare_immediate_chunks_for_transition(services, world, 0, 0, 10, 47, -1);
    ASSERT_EQ(out.immediate.size(), 2u);
    EXPECT_EQ(out.immediate[0].first, square[0]);
    EXPECT_EQ(out.immediate[1].first, square[3]);
    // Deferred starts at square[1], the nearest chunk that is neither the centre nor cached.
    // Chunks already in immediate are left out, so none is sent twice.
    EXPECT_EQ(out.deferred.size(), 441u - 2u);
    EXPECT_EQ(out.deferred.front(), square[1]);
    // Two entries were put in by the test and one came from the call.
    EXPECT_EQ(services.cache->len(), 3u);  // only the centre was encoded here
}

TEST_F(ChunkView, WithoutABudgetEverythingIsEncodedNow) {
    auto world = add_world(flat_world("w"));
    // Zero means no limit, not a budget of nothing: the full 5 by 5 square is encoded in the call.
    services.max_chunks_per_tick = 0;
    auto out = prepare_immediate_chunks_for_transition(services, world, 4, 4, 2, 47, -1);
    EXPECT_EQ(out.immediate.size(), 25u);
    EXPECT_TRUE(out.deferred.empty());
}

// The jobs may finish in any order, yet the batch has to follow the order of the positions passed
// in.
TEST_F(ChunkView, TheFirstBatchComesFromThePoolInInputOrder) {
    auto world = add_world(flat_world("w"));
    const auto square = chunks_in_radius(0, 0, 1);
    // (0, 1) is square[2], so the batch mixes a chunk that was cached beforehand with ones encoded
    // by jobs, and the cached one must not move to the front.
    ASSERT_TRUE(encode_chunk_wire_frames_impl("w", *world, *services.cache, 0, 1, 47, -1));
    // A pool that runs jobs on a thread of its own.
    std::vector<std::thread> threads;
    // The job is moved into the thread's closure, which is mutable because running the job may
    // change it. Returning true tells the caller that the job was accepted.
    services.pool.spawn = [&threads](ChunkJobPool::Job job) {
        threads.emplace_back([j = std::move(job)]() mutable { j(); });
        return true;
    };
    asio::io_context io;
    auto fut = asio::co_spawn(io, get_or_encode_chunks_async(services, "w", world, square, 47, -1),
                              asio::use_future);
    io.run();
    // A std::thread that is still joinable when destroyed terminates the program, so the threads
    // are joined before the assertions, which can leave the test early.
    for (auto& t : threads) t.join();
    // The run has finished by now, so get returns at once; an exception thrown in the coroutine
    // would surface here.
    const auto batch = fut.get();
    ASSERT_EQ(batch.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(batch[i].first, square[i]);
}

// Two ways a pool can fail to deliver: it is closed, or it accepts a job and drops it. In both the
// caller still gets one entry for each chunk it asked for.
TEST_F(ChunkView, AClosedPoolMakesTheCallerEncode) {
    auto world = add_world(flat_world("w"));
    pool.closed = true;
    asio::io_context io;
    auto fut = asio::co_spawn(
        io, get_or_encode_chunks_async(services, "w", world, chunks_in_radius(0, 0, 1), 47, -1),
        asio::use_future);
    io.run();
    EXPECT_EQ(fut.get().size(), 9u);
    // A job dropped unrun closes its reply: the caller encodes too.
    pool.closed = false;
    // The job is taken by value and destroyed when the lambda returns, although true says it was
    // accepted, so the caller learns of the loss only through the closed reply.
    services.pool.spawn = [](ChunkJobPool::Job) { return true; };
    // The first context stopped when it ran out of work, and run would return at once without a
    // restart, so the second call gets a context of its own.
    asio::io_context io2;
    auto fut2 = asio::co_spawn(
        io2, get_or_encode_chunks_async(services, "w", world, {ChunkPos{9, 9}}, 47, -1),
        asio::use_future);
    io2.run();
    EXPECT_EQ(fut2.get().size(), 1u);
}

// Of three tracked players, one is in another world, one in the unloading chunk and one in
// neither. Of three world entities, one is gone, one stays and one is an NPC in the unloading
// chunk.
TEST_F(ChunkView, LeavingPlayersAndVanishedEntitiesAreDestroyedInOnePacket) {
    auto viewer = join(make_player("viewer", 1, "w", 8, 8));
    // Block 8, 8 is in chunk (0, 0), which is not unloading, so this player can leave the view
    // only because its world differs.
    auto elsewhere = join(make_player("away", 2, "other", 8, 8));
    auto near = join(make_player("near", 3, "w", 8, 8));
    auto inside = join(make_player("inside", 4, "w", 40, 8));  // chunk (2, 0)
    *viewer.player->tracked_players.lock() = {{elsewhere.player->uuid(), types::EntityId{2}},
                                              {near.player->uuid(), types::EntityId{3}},
                                              {inside.player->uuid(), types::EntityId{4}}};
    // Tracking is kept on both sides: the viewer lists the players it sees, and each of them lists
    // the viewer in player_trackers. The maps are filled by hand here, so both have to be set for
    // the later checks to mean anything.
    for (auto* t : {&elsewhere, &near, &inside})
        (*t->player->player_trackers.lock())[viewer.player->uuid()] = viewer.player;
    const common::Uuid npc_uuid = types::offline_uuid("npc");
    *viewer.player->tracked_world_entities.lock() = {types::EntityId{100}, types::EntityId{101},
                                                     types::EntityId{102}};
    (*viewer.player->tracked_npcs.lock())[types::EntityId{102}] = {npc_uuid, "NPC_102"};
    // Block x = 40 is in chunk 40 / 16 = 2, so entity 102 goes with chunk (2, 0), while 101 in
    // chunk (0, 0) is kept. An empty answer makes the entity leave whatever chunks are listed.
    services.find_world_entity = [](types::EntityId id) -> std::optional<WorldEntityPlace> {
        if (id.value == 101) return WorldEntityPlace{"w", 8, 8};   // stays
        if (id.value == 102) return WorldEntityPlace{"w", 40, 8};  // in an unloading chunk
        return std::nullopt;                                       // 100: gone
    };
    std::vector<common::Uuid> cancelled;
    std::vector<std::string> teams;
    services.cancel_legacy_npc_tab_removals = [&](const auto&, const std::vector<common::Uuid>& u) {
        cancelled = u;
    };
    services.send_npc_team_remove = [&](const auto&, const std::string& n) { teams.push_back(n); };
    despawn_entities_in_unloading_chunks(services, viewer.player, "w", {ChunkPos{2, 0}});
    auto d = drain(viewer);
    // One packet destroys both kinds of entity; the second is the tab list change for the NPC.
    ASSERT_EQ(d.typed.size(), 2u);
    auto ids = std::get<cb::DestroyEntities>(d.typed[0]).entity_ids;
    ASSERT_EQ(ids.size(), 4u);
    // The two halves are sorted separately, which leaves the order inside each half free but still
    // fails if a world entity comes before a player.
    std::sort(ids.begin(), ids.begin() + 2);  // players first, then world entities
    std::sort(ids.begin() + 2, ids.end());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 4, 100, 102}));
    EXPECT_TRUE(std::holds_alternative<cb::PlayerListItem>(d.typed[1]));
    // Leaving the view also cancels the NPC's pending tab removal and removes its team, once each,
    // and 101 triggers neither.
    EXPECT_EQ(cancelled, std::vector<common::Uuid>{npc_uuid});
    EXPECT_EQ(teams, std::vector<std::string>{"NPC_102"});
    EXPECT_EQ(viewer.player->tracked_players.lock()->size(), 1u);
    EXPECT_TRUE(viewer.player->tracked_players.lock()->contains(near.player->uuid()));
    // The link must go from both sides; near keeps both of its entries.
    EXPECT_FALSE(inside.player->player_trackers.lock()->contains(viewer.player->uuid()));
    EXPECT_TRUE(near.player->player_trackers.lock()->contains(viewer.player->uuid()));
    EXPECT_EQ(viewer.player->tracked_world_entities.lock()->size(), 1u);
    EXPECT_TRUE(viewer.player->tracked_npcs.lock()->empty());
    // Nothing to unload: nothing happens.
    despawn_entities_in_unloading_chunks(services, viewer.player, "w", {});
    // The first drain took the earlier packets, so anything found here would come from the call
    // with the empty list.
    EXPECT_TRUE(drain(viewer).typed.empty());
}

// Links made with their records: who leaves is decided as the registry would
// decide it, also for a record closed since (gone, or back with a new record).
TEST_F(ChunkView, LinkedPlayersLeaveAsTheRegistryTellsEvenWhenTheirRecordClosed) {
    auto viewer = join(make_player("viewer", 1, "w", 8, 8));
    auto stays = join(make_player("stays", 2, "w", 8, 8));
    auto inside = join(make_player("inside", 3, "w", 40, 8));  // chunk (2, 0)
    auto moved = join(make_player("moved", 4, "w", 8, 8));
    auto quit = join(make_player("quit", 5, "w", 8, 8));
    auto back_in = join(make_player("backin", 6, "w", 8, 8));
    auto back_out = join(make_player("backout", 7, "w", 40, 8));
    auto dropped = join(make_player("dropped", 8, "w", 8, 8));
    // Links are made while everybody is still online; the changes below happen behind the links'
    // backs.
    for (auto* t : {&stays, &inside, &moved, &quit, &back_in, &back_out, &dropped})
        ASSERT_TRUE(track_player_link(viewer.player, *t->player));
    *moved.player->world.lock() = "other";
    // Marks the record closed and takes it off the online list, but leaves the links alone, so the
    // viewer still tracks a player who is gone.
    const auto leave = [&](TestPlayer& t) {
        t.player->closed.store(true);
        std::erase(online, t.player);
    };
    leave(quit);
    // Closed, and online again with a new record: in the unloading chunk, or not.
    leave(back_in);
    leave(back_out);
    // The new records stand where the old ones did not: backin is now in the unloading chunk and
    // backout is out of it. Deciding by the closed records would swap the two results.
    auto back_in_again = join(make_player("backin", 16, "w", 40, 8));
    auto back_out_again = join(make_player("backout", 17, "w", 8, 8));
    // Gone altogether: its link's record has expired.
    const common::Uuid dropped_uuid = dropped.player->uuid();
    leave(dropped);
    dropped.player.reset();
    despawn_entities_in_unloading_chunks(services, viewer.player, "w", {ChunkPos{2, 0}});
    auto d = drain(viewer);
    ASSERT_EQ(d.typed.size(), 1u);
    auto ids = std::get<cb::DestroyEntities>(d.typed[0]).entity_ids;
    std::sort(ids.begin(), ids.end());
    // For backin the id is 6, the entity the viewer was shown, not 16 from the new record. Id 7 is
    // missing because backout's new record stands in chunk (0, 0), and the dropped player's id 8
    // is still known although its record has expired.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{3, 4, 5, 6, 8}));
    auto tracked = viewer.player->tracked_players.lock();
    EXPECT_EQ(tracked->size(), 2u);
    EXPECT_TRUE(tracked->contains(stays.player->uuid()));
    EXPECT_TRUE(tracked->contains(back_out.player->uuid()));
    EXPECT_FALSE(tracked->contains(dropped_uuid));
    EXPECT_FALSE(inside.player->player_trackers.lock()->contains(viewer.player->uuid()));
    EXPECT_TRUE(stays.player->player_trackers.lock()->contains(viewer.player->uuid()));
}

// The unloading chunks in whatever order they come: each player in one of
// them leaves, every other one stays.
TEST_F(ChunkView, PlayersLeaveWithTheirChunkInAnyOrderOfTheList) {
    // The ids in leaving are given relative to the case's base, so the table reads the same for
    // each case.
    struct Case {
        std::vector<ChunkPos> unloading;
        std::vector<std::int32_t> leaving;
    };
    // Block 40, 8 is in chunk (2, 0); block -8, 56 is in (-1, 3), since -8 / 16 rounds down to -1.
    // The lists are not sorted, and the last one names direct neighbours in x, which must not
    // match.
    const std::vector<Case> cases{
        {{ChunkPos{2, 0}}, {4}},
        {{ChunkPos{5, 5}, ChunkPos{2, 0}, ChunkPos{-1, 3}}, {4, 5}},
        {{ChunkPos{9, 9}, ChunkPos{-1, 3}, ChunkPos{-4, -4}}, {5}},
        {{ChunkPos{3, 0}, ChunkPos{1, 0}, ChunkPos{-2, 3}}, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Players of earlier cases are not removed, so names and entity ids have to differ from
        // case to case; the third case uses ids from 21 on.
        const std::int32_t base = static_cast<std::int32_t>(i) * 10;
        auto viewer = join(make_player("viewer" + std::to_string(i), base + 1, "w", 8, 8));
        auto stays = join(make_player("stays" + std::to_string(i), base + 3, "w", 8, 8));
        auto in_two = join(make_player("intwo" + std::to_string(i), base + 4, "w", 40, 8));
        auto in_back = join(make_player("inback" + std::to_string(i), base + 5, "w", -8, 56));
        for (auto* t : {&stays, &in_two, &in_back})
            ASSERT_TRUE(track_player_link(viewer.player, *t->player));
        despawn_entities_in_unloading_chunks(services, viewer.player, "w", cases[i].unloading);
        std::vector<std::int32_t> destroyed;
        // Collects ids from however many destroy packets there are, so the last case, where nobody
        // leaves, passes with none.
        for (const auto& packet : drain(viewer).typed)
            if (const auto* d = std::get_if<cb::DestroyEntities>(&packet))
                for (const std::int32_t id : d->entity_ids) destroyed.push_back(id - base);
        std::sort(destroyed.begin(), destroyed.end());
        EXPECT_EQ(destroyed, cases[i].leaving);
        EXPECT_EQ(viewer.player->tracked_players.lock()->size(), 3 - cases[i].leaving.size());
    }
}

// A crowd that walked since it was linked, each player through another kind
// of write: who leaves with the unloading chunks is decided where each one
// stands now, as its location under the state lock says.
TEST_F(ChunkView, ACrowdLeavesWhereItWalkedTo) {
    auto viewer = join(make_player("viewer", 1, "w", 8, 8));
    std::vector<TestPlayer> crowd;
    // Everyone is linked while standing in chunk (0, 0), which is not in the unloading list. An
    // answer based on the position at link time would remove nobody.
    for (std::int32_t i = 0; i < 48; ++i) {
        crowd.push_back(join(make_player("walker" + std::to_string(i), 10 + i, "w", 8, 8)));
        ASSERT_TRUE(track_player_link(viewer.player, *crowd.back().player));
    }
    // On chunk edges from either side, negative and positive, near and far.
    const double spots[] = {-0.001, 0.0, 15.999, 16.0, -16.0, -16.001, 40.5, -40.5, 31.25, -100.0};
    for (std::size_t i = 0; i < crowd.size(); ++i) {
        // Both indices depend on i modulo 10, so there are ten different spots. Together with the
        // three kinds of write they repeat after 30 walkers, so a crowd of 48 covers each spot
        // with each kind. For i = 1 the spot is (0.0, -0.001), which is in chunk (0, -1).
        const double x = spots[i % 10], z = spots[(i * 7 + 3) % 10];
        auto& p = *crowd[i].player;
        switch (i % 3) {
            // Replaces the whole location at once and releases the lock at the end of the scope.
            case 0: {
                auto lock = p.state.lock();
                lock->location = {x, 64, z, 0, 0, true};
                break;
            }
            // Changes single fields and unlocks by hand before the guard is destroyed.
            case 1: {
                auto lock = p.state.lock();
                lock->location.x = x;
                lock->location.z = z;
                lock.unlock();
                break;
            }
            // Hands the lock to a second guard and writes through that one, so the release comes
            // from a guard other than the one that took the lock.
            default: {
                auto lock = p.state.lock();
                auto moved = std::move(lock);
                moved->location.x = x;
                moved->location.z = z;
            }
        }
    }
    const std::vector<ChunkPos> unloading{{-1, -1}, {-1, 0}, {0, -1}, {1, 1}, {2, -3}, {-7, 1}};
    std::vector<std::int32_t> expected;
    for (const auto& c : crowd) {
        // Copies the location, so the read guard is gone by the end of the statement and no state
        // lock is held during the call below.
        const types::Location at = c.player->state.read()->location;
        if (std::ranges::find(unloading, chunk_of_position(at.x, at.z)) != unloading.end())
            expected.push_back(c.player->entity_id.value);
    }
    // Makes sure the crowd is really split. The spots whose i ends in 1 or 4 land in listed
    // chunks, which gives 10 leavers out of 48.
    ASSERT_GT(expected.size(), 8U);
    ASSERT_LT(expected.size(), crowd.size());
    despawn_entities_in_unloading_chunks(services, viewer.player, "w", unloading);
    std::vector<std::int32_t> destroyed;
    for (const auto& packet : drain(viewer).typed)
        if (const auto* d = std::get_if<cb::DestroyEntities>(&packet))
            destroyed.insert(destroyed.end(), d->entity_ids.begin(), d->entity_ids.end());
    std::sort(destroyed.begin(), destroyed.end());
    // Expected needs no sort: it was filled in crowd order, and entity ids grow with i.
    EXPECT_EQ(destroyed, expected);
    EXPECT_EQ(viewer.player->tracked_players.lock()->size(), crowd.size() - expected.size());
}

}  // namespace
}  // namespace orvane::server::testing
