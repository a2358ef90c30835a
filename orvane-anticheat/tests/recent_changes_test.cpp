// Recent world changes: places, breaks, caps, pruning, refused placements
// and refused breaks.
#include <optional>

#include "engine_fixture.hpp"
#include "voxel_world.hpp"

namespace {

using namespace orvane::anticheat;
using namespace orvane::anticheat::testing;
using orvane::types::BlockPos;

// Reads the number of records under the shard's shared lock. A world with no shard counts as 0, so
// a test that cares whether the shard itself is gone must ask world_shard.
std::size_t entries(const RecentWorldPlaces& store, std::string_view world) {
    auto shard = store.world_shard(world);
    if (!shard) return 0;
    std::shared_lock lock(shard->mutex);
    return shard->entries.size();
}

TEST(RecentChanges, LaterPlaceReplacesAndPruneRetiresTheShard) {
    RecentWorldPlaces places;
    const BlockPos pos{1, 64, 1};
    record_places(places, "dz_arena", std::span(&pos, 1), 1000);
    record_places(places, "dz_arena", std::span(&pos, 1), 2000);
    {
        // The inner scope gives up the shared lock and the shard handle before pruning, so nothing
        // held by the test stands in the prune's way.
        auto shard = places.world_shard("dz_arena");
        ASSERT_TRUE(shard);
        std::shared_lock lock(shard->mutex);
        EXPECT_EQ(shard->entries.at(pos), 2000U);
    }
    // The surviving time is 2000, so at 3600 the record is 1600 ms old, past the 1500 ms life.
    // With its last record gone the shard goes too.
    places.maybe_prune(3600);
    EXPECT_FALSE(places.world_shard("dz_arena"));
    EXPECT_EQ(places.total_entries(), 0U);
}

TEST(RecentChanges, BatchesAndShardsAreCapped) {
    RecentWorldPlaces places;
    std::vector<BlockPos> batch;
    // One call keeps at most 512 positions; the other 88 are dropped.
    for (int i = 0; i < 600; ++i) batch.push_back({i, 64, 0});
    record_places(places, "dz_arena", batch, 1000);
    EXPECT_EQ(entries(places, "dz_arena"), 512U);

    RecentWorldPlaces full;
    std::vector<BlockPos> old;
    // Fills the shard to six short of its cap of 4096. The positions go in slices because of the
    // 512 limit per call: seven full ones and a last of 506. Each group below has its own y, so no
    // position replaces one from another group.
    for (int i = 0; i < 4090; ++i) old.push_back({i, 10, 0});
    for (std::size_t i = 0; i < old.size(); i += 512)
        record_places(full, "w",
                      std::span(old).subspan(i, std::min<std::size_t>(512, old.size() - i)), 100);
    std::vector<BlockPos> fresh;
    for (int i = 0; i < 6; ++i) fresh.push_back({i, 20, 0});
    // At 1000 the old records are 900 ms old and still live, so these six bring the shard to
    // exactly 4096.
    record_places(full, "w", fresh, 1000);
    EXPECT_EQ(entries(full, "w"), 4096U);
    const BlockPos extra{0, 30, 0};
    record_places(full, "w", std::span(&extra, 1), 1000);
    EXPECT_EQ(entries(full, "w"), 4096U);  // full: a new position is ignored
    std::vector<BlockPos> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({i, 40, 0});
    // At 1700 the 4090 records from 100 are 1600 ms old and make room. The six from 1000 stay and
    // the ten are added, giving 16.
    record_places(full, "w", ten, 1700);  // the 4090 old ones are past 1500 ms
    EXPECT_EQ(entries(full, "w"), 16U);
}

TEST(RecentChanges, AirBreaksRecordNothingAndBreakersAreKept) {
    RecentWorldBreaks breaks;
    // 512 air entries come before one stone. The stone is not recorded either, so air uses up the
    // limit per call even though it leaves no record, and no shard is made for a call that stores
    // nothing.
    std::vector<std::pair<BlockPos, std::uint16_t>> air(512, {BlockPos{0, 64, 0}, 0});
    air.push_back({BlockPos{1, 64, 0}, 1 << 4});
    record_breaks(breaks, "w", air, 1000, std::nullopt);
    EXPECT_EQ(breaks.total_entries(), 0U);
    EXPECT_FALSE(breaks.world_shard("w"));
    // A block state is the block id shifted left by four, so id 1 is stored as 16, together with
    // the player who broke it.
    const std::pair<BlockPos, std::uint16_t> stone{BlockPos{2, 64, 0}, 1 << 4};
    record_breaks(breaks, "w", std::span(&stone, 1), 1000, player_id(3));
    auto shard = breaks.world_shard("w");
    ASSERT_TRUE(shard);
    std::shared_lock lock(shard->mutex);
    EXPECT_EQ(shard->entries.at(stone.first).breaker, player_id(3));
    EXPECT_EQ(shard->entries.at(stone.first).state, 16);
}

TEST(RecentChanges, PrunesAtMostTwiceASecond) {
    RecentWorldPlaces places;
    const BlockPos a{1, 1, 1};
    const BlockPos b{2, 2, 2};
    record_places(places, "w", std::span(&a, 1), 1000);
    // At 2000 the first record is 1000 ms old and stays. At 3400 it is dropped, while the one from
    // 2100, 1300 ms old, remains.
    places.maybe_prune(2000);
    record_places(places, "w", std::span(&b, 1), 2100);
    places.maybe_prune(3400);  // 1400 ms after the last prune but a is 2400 ms old
    EXPECT_EQ(entries(places, "w"), 1U);
    record_places(places, "w", std::span(&a, 1), 3450);
    // By now b is 1700 ms old and would be dropped, but only 400 ms have passed since the prune at
    // 3400, so this call does nothing and both records are still there.
    places.maybe_prune(3800);  // within 500 ms of the last prune: nothing
    EXPECT_EQ(entries(places, "w"), 2U);
}

// After the server's own read stall, moves it reads late may have been made
// while older records were fresh: until the told time, and for records made
// until then, the records live as long again as the backlog reaches, on both
// pruning paths; for records made after it, their life is as before.
TEST(RecentChanges, RecordsLiveLongerWhileAStallsBacklogMayBeRead) {
    const BlockPos a{1, 1, 1};
    // The normal life is 1500 ms and the longer one 4500 ms, both inclusive. For a told time of
    // 2000, a record from 1000 keeps the longer life even when pruned at 4680; with a told time of
    // 999 the same record was made too late and lives the normal 1500 ms.
    const struct {
        const char* name;
        std::uint64_t keep_until;  // 0: no stall told
        std::uint64_t prune_at;    // the record is from 1000
        bool kept;
    } cases[] = {
        {"no stall told, 1600 ms old", 0, 2600, false},
        {"within the told time, 1600 ms old", 4000, 2600, true},
        {"within the told time, 4500 ms old", 6000, 5500, true},
        {"within the told time, 4501 ms old", 6000, 5501, false},
        {"made before the told time, pruned past it, 3680 ms old", 2000, 4680, true},
        {"made before the told time, pruned past it, 4501 ms old", 2000, 5501, false},
        {"made past the told time, 1600 ms old", 999, 2600, false},
    };
    for (const auto& c : cases) {
        RecentWorldPlaces places;
        if (c.keep_until != 0) places.keep_longer_until(c.keep_until);
        places.keep_longer_until(c.keep_until / 2);  // an earlier time told later changes nothing
        record_places(places, "w", std::span(&a, 1), 1000);
        places.maybe_prune(c.prune_at);
        EXPECT_EQ(entries(places, "w"), c.kept ? 1U : 0U) << c.name;
    }
    // A full shard makes room by the same life.
    RecentWorldPlaces full;
    // The told time of 5000 covers both calls below. At 1700 the old records are 1600 ms old and
    // stay, so only six of the ten fit. At 4601 they are 4501 ms old and go; the six are recorded
    // again with the other four, which makes 10.
    full.keep_longer_until(5000);
    std::vector<BlockPos> old;
    for (int i = 0; i < 4090; ++i) old.push_back({i, 10, 0});
    for (std::size_t i = 0; i < old.size(); i += 512)
        record_places(full, "w",
                      std::span(old).subspan(i, std::min<std::size_t>(512, old.size() - i)), 100);
    std::vector<BlockPos> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({i, 40, 0});
    record_places(full, "w", ten, 1700);  // 1600 ms old: kept, so six of the ten fit
    EXPECT_EQ(entries(full, "w"), 4096U);
    record_places(full, "w", ten, 4601);  // 4501 ms old: room made
    EXPECT_EQ(entries(full, "w"), 10U);
}

TEST(RecentChanges, RecordsAfterTheOldestAnsweredPingLiveUpToTheUnheardReach) {
    const BlockPos a{1, 1, 1};
    // A record made at or after the given write time may live 15000 ms, since some player may not
    // have heard of it yet. One made even 1 ms before it falls back to 1500 ms, as does any record
    // when no such time is given.
    const struct {
        const char* name;
        std::optional<std::uint64_t> heard_from;  // the oldest newest answered ping's write
        std::uint64_t prune_at;                   // the record is from 1000
        bool kept;
    } cases[] = {
        {"no answered ping older than it, 1600 ms old", std::nullopt, 2600, false},
        {"made after the oldest answered ping, 15000 ms old", 900, 16000, true},
        {"made after the oldest answered ping, 15001 ms old", 900, 16001, false},
        {"made with that ping's write, 9000 ms old", 1000, 10000, true},
        {"made before the oldest answered ping, 1600 ms old", 1001, 2600, false},
    };
    for (const auto& c : cases) {
        RecentWorldPlaces places;
        if (c.heard_from) places.keep_unheard_from(*c.heard_from);
        record_places(places, "w", std::span(&a, 1), 1000);
        places.maybe_prune(c.prune_at);
        EXPECT_EQ(entries(places, "w"), c.kept ? 1U : 0U) << c.name;
    }
}

class RefusedPlaces : public EngineTest {};

TEST_F(RefusedPlaces, RepeatsKeepTheFirstTimeAndSixteenAreKept) {
    engine->on_cancelled_block_place(steve, BlockPos{0, 0, 0}, 2000);
    // The repeat comes 1499 ms after the first refusal and does not renew it: the entry keeps
    // 2000, while last_packet_ms still moves on to 3499.
    engine->on_cancelled_block_place(steve, BlockPos{0, 0, 0}, 3499);
    state_do([](PlayerCheckData& p) {
        // A failed ASSERT leaves only the lambda, but that is enough to keep the index below from
        // reading an empty list.
        ASSERT_EQ(p.cancelled_places.size(), 1U);
        EXPECT_EQ(p.cancelled_places[0].second, 2000U);
        EXPECT_EQ(p.last_packet_ms, 3499U);
    });
    // Sixteen new positions leave sixteen entries in order of arrival, with x = 1 in front; the
    // entry from 2000 is no longer held.
    for (int i = 1; i <= 16; ++i) engine->on_cancelled_block_place(steve, BlockPos{i, 0, 0}, 4000);
    state_do([](PlayerCheckData& p) {
        EXPECT_EQ(p.cancelled_places.size(), 16U);
        EXPECT_EQ(p.cancelled_places.front().first.x, 1);
    });
}

// A refused break is remembered only for a dig the checks let through, of a
// block in reach, reported soon after the dig.
class RefusedBreaks : public EngineTest {
protected:
    static constexpr std::uint16_t kSlime = 165 << 4;  // breaks at once by hand
    static constexpr std::uint16_t kStone = 1 << 4;
    void SetUp() override {
        EngineTest::SetUp();
        // Passes the join grace, so that the digs are really checked.
        tick(40);
        // The stone lies inside the slime block, so it has to be set after the fill or it would be
        // overwritten.
        world.fill(90, 60, -30, 110, 63, -10, kSlime);
        world.set(100, 62, -22, kStone);
    }
    // A dig at `at` by hand; status 0 breaks slime at once, 2 finishes.
    Findings dig(const BlockPos& at, std::uint8_t status) {
        // Clock and tick are read at the call, so a test that advances time between digs gets each
        // dig at its own moment.
        return engine->check_dig_with_tool_ext(steve, "dz_lobby", at, world, status, 1, -1, 0,
                                               false, clock->load(), ticks_);
    }
    // Returns a copy, so the list can be compared after the state access has ended and does not
    // change with later refusals.
    std::deque<RefusedBreak> refused() {
        return state([](PlayerCheckData& p) { return p.refused_breaks; });
    }
    VoxelWorld world;
};

TEST_F(RefusedBreaks, OnlyACleanDigInReachIsRemembered) {
    const BlockPos under{100, 63, -21};
    struct Case {
        const char* name;
        BlockPos dug;
        std::uint8_t status;
        std::uint64_t delay_ms;  // from the dig to the refusal
        double moved_x;          // how far the player went meanwhile
        BlockPos refused;
        bool remembered;
    };
    // The time limit is inclusive: 1000 ms is remembered, 1001 is not. Reach is judged from where
    // the player stands when the refusal comes, not at the dig, so 6 blocks away still passes and
    // 7 does not.
    const Case cases[] = {
        {"the block under the feet", under, 0, 0, 0.0, under, true},
        {"another block than the one dug", under, 0, 0, 0.0, {100, 63, -22}, false},
        {"reported 1000 ms after the dig", under, 0, 1000, 0.0, under, true},
        {"reported 1001 ms after the dig", under, 0, 1001, 0.0, under, false},
        {"stone finished without a start", {100, 62, -22}, 2, 0, 0.0, {100, 62, -22}, false},
        {"the player is 6 blocks away by then", under, 0, 0, 6.0, under, true},
        {"the player is 7 blocks away by then", under, 0, 0, 7.0, under, false},
    };
    for (const Case& c : cases) {
        // Starts each case from a new state; otherwise a break remembered by an earlier case would
        // be counted in this one.
        SetUp();
        const Findings found = dig(c.dug, c.status);
        // The instant digs must pass the checks, or a missing record would prove nothing about the
        // refusal. For the stone the dig's findings are left open; only the record matters.
        if (c.status == 0) {
            EXPECT_TRUE(found.empty()) << c.name;
        }
        advance(c.delay_ms);
        // Moves the player straight in the state, without a movement packet, after the dig and
        // before the refusal.
        state_do([&](PlayerCheckData& p) { p.location.x += c.moved_x; });
        engine->on_refused_block_break(steve, c.refused, clock->load());
        const auto kept = refused();
        EXPECT_EQ(kept.size(), c.remembered ? 1U : 0U) << c.name;
        if (c.remembered && !kept.empty()) {
            EXPECT_EQ(kept.front().pos, c.refused) << c.name;
            // The stored time is that of the refusal; in the case with a delay of 1000 ms it
            // differs from the time of the dig.
            EXPECT_EQ(kept.front().at_ms, clock->load()) << c.name;
        }
    }
}

TEST_F(RefusedBreaks, ARepeatIsRefreshedAndSixteenAreKept) {
    for (int i = 0; i < 17; ++i) {
        // Seventeen different slime blocks, nine at z -23 and eight at z -22. Each is dug first,
        // since a refusal without a matching dig is not remembered. The seventeenth pushes out the
        // first, leaving x = 97 in front.
        const BlockPos at{96 + i % 9, 63, -23 + i / 9};
        ASSERT_TRUE(dig(at, 0).empty()) << i;
        engine->on_refused_block_break(steve, at, clock->load());
        advance(10);
    }
    EXPECT_EQ(refused().size(), 16U);
    EXPECT_EQ(refused().front().pos, (BlockPos{97, 63, -23}));
    // This block was the fifth refused and is still held. The test world never removes blocks, so
    // it can be dug again. Its entry must move to the back with the new time, and not appear twice
    // or push out another.
    const BlockPos again{100, 63, -23};
    ASSERT_TRUE(dig(again, 0).empty());
    engine->on_refused_block_break(steve, again, clock->load());
    const auto kept = refused();
    EXPECT_EQ(kept.size(), 16U);
    EXPECT_EQ(kept.back(), (RefusedBreak{again, clock->load()}));
    EXPECT_EQ(
        std::count_if(kept.begin(), kept.end(), [&](const auto& e) { return e.pos == again; }), 1);
}

}  // namespace
