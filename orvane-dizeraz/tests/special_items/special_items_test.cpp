// Special items: recognising them, plug-in items, explosions, bridge eggs,
// pop-up towers and sponges, against the fake server.
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_map>

#include "orvane/dizeraz/special_items/builders.hpp"
#include "orvane/dizeraz/special_items/explosion.hpp"
#include "orvane/dizeraz/special_items/records.hpp"
#include "orvane/dizeraz_api/events.hpp"
#include "orvane/testkit/fake_server.hpp"

namespace orvane::dizeraz {
namespace {

using testkit::FakeServer;

constexpr std::string_view kWorld = "dz_orvane";
// Meta 14 is the wool that towers and bridges lay for the Red team, so the tests below compare
// against this state.
const BlockState kWool = BlockState::from_id_meta(35, 14);
const BlockState kStone = BlockState::from_id_meta(1);
const BlockState kWater = BlockState::from_id_meta(9);

// Some ids decide alone and some need the damage value. Item 385 is a fireball even with damage 3
// and item 19 a sponge with damage 1, whereas 383 and 373 depend on the damage: 383 with 60 is a
// bedbug, with 99 or 56 a dream defender, and with 50 nothing.
TEST(ClassifyTest, Table) {
    struct Case {
        std::int16_t id;
        std::int16_t damage;
        // Empty means that the item is not special.
        std::optional<SpecialItemKind> kind;
    };
    const std::vector<Case> cases{
        {385, 3, SpecialItemKind::Fireball},
        {46, 0, SpecialItemKind::Tnt},
        {383, 60, SpecialItemKind::Bedbug},
        {332, 0, SpecialItemKind::Bedbug},
        {383, 99, SpecialItemKind::DreamDefender},
        {383, 56, SpecialItemKind::DreamDefender},
        {383, 50, std::nullopt},
        {373, 8194, SpecialItemKind::SpeedPotion},
        {373, 16462, SpecialItemKind::InvisibilityPotion},
        {373, 16395, SpecialItemKind::JumpPotion},
        {373, 8193, std::nullopt},
        {19, 1, SpecialItemKind::Sponge},
        {326, 0, SpecialItemKind::WaterBucket},
        {1, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify_special_item(c.id, c.damage), c.kind) << c.id << ":" << c.damage;
    const auto golem = ActiveArenaMob::dream_defender(Uuid{}, TeamColor::Red);
    EXPECT_EQ(golem.health, 100.0F);
    // At 20 ticks a second, 4800 ticks are 240 seconds; the bedbug's 300 are 15 seconds.
    EXPECT_EQ(golem.lifetime_ticks, 4800U);
    EXPECT_EQ(ActiveArenaMob::bedbug(Uuid{}, std::nullopt).lifetime_ticks, 300U);
}

// A handler that claims item 399 and gives the answer it was built with. It counts its calls
// before answering, so a failing answer still counts as a use.
class Handler : public dizeraz_api::SpecialItemHandler {
public:
    explicit Handler(common::Result<bool> answer) : answer_(std::move(answer)) {}
    bool matches(const types::ItemStack& held) override { return held.item_id == 399; }
    common::Result<bool> use_item(std::string_view, const Uuid&, TeamColor, const Location&,
                                  plugin::ServerHandle&) override {
        ++uses;
        return answer_;
    }
    int uses = 0;

private:
    common::Result<bool> answer_;
};

// Follows one item through the dispatch: a handler claims it, the event is fired, and the handler
// runs only if no listener cancelled. The three results keep a successful use, a claimed but
// unsuccessful one and an unclaimed item apart.
TEST(CustomItemTest, FirstClaimingHandlerOnlyAndTheEvent) {
    FakeServer server;
    plugin::EventBus events;
    bool cancel = false;
    int fired = 0;
    events.register_listener<dizeraz_api::DizerazSpecialItemUseEvent>(
        "orvane-test", plugin::EventPriority::Normal,
        [&](dizeraz_api::DizerazSpecialItemUseEvent& e) {
            ++fired;
            // A plug-in's item is none of the built-in kinds, so the event carries no kind.
            EXPECT_FALSE(e.kind.has_value());
            // The flag is captured by reference and read at each firing, so changing it between
            // calls switches the listener's answer.
            e.cancelled = cancel;
        });
    auto first = std::make_shared<Handler>(true);
    auto second = std::make_shared<Handler>(true);
    const std::vector<std::shared_ptr<dizeraz_api::SpecialItemHandler>> handlers{first, second};
    const types::ItemStack star{399, 1, 0, std::nullopt};
    auto use = [&] {
        return try_custom_special_item("a", Uuid{}, TeamColor::Red, {}, star, handlers, events,
                                       server);
    };
    EXPECT_EQ(use(), CustomItemUse::Used);
    EXPECT_EQ(first->uses, 1);
    // The second handler would match the star too, but the first match in list order ends the
    // search.
    EXPECT_EQ(second->uses, 0);
    cancel = true;
    EXPECT_EQ(use(), CustomItemUse::NotUsed);
    // Still one: the cancelled event stopped the use before the handler was called.
    EXPECT_EQ(first->uses, 1);
    // One event for each use, the cancelled one included, and not one for each handler that
    // matches.
    EXPECT_EQ(fired, 2);
    const types::ItemStack dirt{3, 1, 0, std::nullopt};
    EXPECT_EQ(
        try_custom_special_item("a", Uuid{}, TeamColor::Red, {}, dirt, handlers, events, server),
        CustomItemUse::Unclaimed);
    // A handler's error does not reach the caller as an error. It comes out as NotUsed, the same
    // result as a cancelled event.
    auto failing = std::make_shared<Handler>(common::fail("broken"));
    const std::vector<std::shared_ptr<dizeraz_api::SpecialItemHandler>> broken{failing};
    cancel = false;
    EXPECT_EQ(
        try_custom_special_item("a", Uuid{}, TeamColor::Red, {}, star, broken, events, server),
        CustomItemUse::NotUsed);
}

// Each test gets a new fixture object, so no blocks, marks or recorded explosions carry over from
// one test to the next.
class ExplosionTest : public ::testing::Test {
protected:
    void SetUp() override { server.add_world(std::string(kWorld)); }
    // Records air as the earlier state, which also marks the block as placed by a player. With
    // by_player false the block stands for part of the map. The block is put directly and not as a
    // batch, so the batches counted later are those of the blast.
    void place(BlockPos p, BlockState s, bool by_player = true) {
        server.put_block(kWorld, p, s);
        if (by_player) tracker.record_change(p, types::AIR, true);
    }
    // The centre is the middle of block (0, 64, 0), so a block at x = 1 is its direct neighbour.
    // The tnt flag chooses between TNT and fireball rules, and victims must be listed to be hit.
    std::vector<ExplosionDamage> boom(bool tnt, std::optional<Uuid> source = {},
                                      std::optional<TeamColor> team = {},
                                      std::vector<ExplosionVictim> victims = {}) {
        return detonate_explosion_v2(server, kWorld, 0.5, 64.5, 0.5, tnt, source, team, tracker,
                                     victims);
    }

    FakeServer server;
    ArenaBlockTracker tracker;
};

TEST_F(ExplosionTest, OnlyPlayerPlacedBlocksBreak) {
    place({1, 64, 0}, kWool);
    // Same distance from the centre as the wool, so the missing mark is what saves this block.
    place({-1, 64, 0}, kStone, false);
    boom(true);
    EXPECT_TRUE(server.block(kWorld, {1, 64, 0}).is_air());
    EXPECT_EQ(server.block(kWorld, {-1, 64, 0}), kStone);
    EXPECT_EQ(server.batches().size(), 1U);
    // Only blocks that really broke are listed, not everything within the radius.
    EXPECT_EQ(server.explosions().at(0).blocks, (std::vector<BlockPos>{{1, 64, 0}}));
    EXPECT_EQ(server.explosions().at(0).radius, 4.2F);
    // The mark goes with the block. Otherwise a map block at this position could later pass for a
    // player's.
    EXPECT_FALSE(tracker.is_player_placed({1, 64, 0}));
}

TEST_F(ExplosionTest, FireballSparesEndStoneAndClayTntDoesNot) {
    const BlockPos end_stone{1, 64, 0};
    const BlockPos clay{0, 64, 1};
    place(end_stone, BlockState::from_id_meta(121));
    place(clay, BlockState::from_id_meta(159, 3));
    // The fireball goes first because it must leave both blocks and their marks as they are, so
    // that the TNT below can break the same ones.
    boom(false);
    EXPECT_FALSE(server.block(kWorld, end_stone).is_air());
    EXPECT_FALSE(server.block(kWorld, clay).is_air());
    EXPECT_EQ(server.explosions().at(0).radius, 2.6F);
    boom(true);
    EXPECT_TRUE(server.block(kWorld, end_stone).is_air());
    EXPECT_TRUE(server.block(kWorld, clay).is_air());
}

TEST_F(ExplosionTest, BlastProofBlocksShieldWhatIsBehind) {
    // The list holds glass, stained glass of one colour, and obsidian. Each has to stop the blast
    // for what lies behind it as well as survive.
    for (BlockState shield : {BlockState::from_id_meta(20), BlockState::from_id_meta(95, 4),
                              BlockState::from_id_meta(49)}) {
        ArenaBlockTracker fresh;
        // Assigning an empty tracker drops the marks of the previous round. The blocks stay in the
        // world and are overwritten by the next wall.
        tracker = fresh;
        // A wall ten high and nine wide at x = 2, so that no ray slips around its edge. It is
        // marked as placed by a player, so it survives by its material and not for lack of a mark.
        for (int y = 60; y <= 69; ++y)
            for (int z = -4; z <= 4; ++z) place({2, y, z}, shield);
        place({3, 64, 0}, kWool);
        boom(true);
        // The wool is marked as well and lies only about 2.5 blocks from the centre, within the
        // TNT radius of 4.2, so the wall alone has kept it.
        EXPECT_EQ(server.block(kWorld, {3, 64, 0}), kWool);
        EXPECT_EQ(server.block(kWorld, {2, 64, 0}), shield);
    }
}

TEST_F(ExplosionTest, InWaterNothingBreaksButPlayersAreHit) {
    // The water fills the very block that holds the blast centre.
    server.put_block(kWorld, {0, 64, 0}, kWater);
    place({1, 64, 0}, kWool);
    const Uuid p = server.add_player("Orvane", std::string(kWorld), {2.0, 64.0, 0.5});
    const auto damage = boom(true, std::nullopt, std::nullopt, {{p, TeamColor::Red}});
    EXPECT_EQ(server.block(kWorld, {1, 64, 0}), kWool);
    // With nothing to break, no batch is sent at all, not even an empty one.
    EXPECT_TRUE(server.batches().empty());
    ASSERT_EQ(damage.size(), 1U);
    EXPECT_EQ(damage[0].cause, kTntDamageCause);
    EXPECT_EQ(server.explosions().at(0).knockbacks.size(), 1U);
}

TEST_F(ExplosionTest, ShooterTeammatesAndThePush) {
    const Uuid shooter = server.add_player("Orvane", std::string(kWorld), {1.5, 64.0, 0.5});
    const Uuid mate = server.add_player("Mate", std::string(kWorld), {0.5, 64.0, 1.5});
    // Feet at 63.6 plus 0.9 give 64.5, the height of the centre, and x and z match it too. The
    // distance is zero, so there is no direction to push along and the code must not divide by it.
    const Uuid enemy = server.add_player("Enemy", std::string(kWorld), {0.5, 63.6, 0.5});
    // At the centre by its coordinates, but in another world, so it must be left out.
    const Uuid elsewhere = server.add_player("Away", "world", {0.5, 64, 0.5});
    const auto damage = boom(false, shooter, TeamColor::Red,
                             {{shooter, TeamColor::Red},
                              {mate, TeamColor::Red},
                              {enemy, TeamColor::Blue},
                              {elsewhere, TeamColor::Blue}});
    // The teammate is spared and the player in the other world ignored. The shooter is hit
    // although he is on the same team. Results keep the order of the victim list, which the
    // indexes below rely on.
    ASSERT_EQ(damage.size(), 2U);
    EXPECT_EQ(damage[0].victim, shooter);
    // The shooter's damage from his own fireball stays at 3 or below, even this close.
    EXPECT_LE(damage[0].amount, 3.0F);
    EXPECT_EQ(damage[0].cause, kFireballDamageCause);
    EXPECT_EQ(damage[0].attacker, shooter);
    EXPECT_EQ(damage[1].victim, enemy);
    const auto knock = server.explosions().at(0).knockbacks;
    ASSERT_EQ(knock.size(), 2U);
    // A push has a minimum lift, so a player hit from the side still leaves the ground.
    EXPECT_GE(knock[0].y, 0.55);
    EXPECT_EQ(knock[0].grace_ticks, 45U);
    // The enemy's body point (feet + 0.9) is the centre: straight up, no sideways push.
    EXPECT_EQ(knock[1].x, 0.0);
    EXPECT_EQ(knock[1].z, 0.0);
    EXPECT_NEAR(knock[1].y, 0.93, 1e-12);
    // One exemption for each player who was pushed, so the movement check does not have to judge
    // the flight.
    EXPECT_EQ(server.movement_exemptions().size(), 2U);
}

// Counts the reads of each position.
class CountingServer : public FakeServer {
public:
    // Counts a read and then answers as the base class does, so the explosion runs just as on the
    // plain fake.
    BlockState get_block_in(std::string_view world, BlockPos pos) const override {
        ++reads[pos];
        return FakeServer::get_block_in(world, pos);
    }
    // Mutable because the reading method is const.
    mutable std::unordered_map<BlockPos, int> reads;
};

TEST(ExplosionReadsTest, EveryPositionIsReadOnceForTheRays) {
    CountingServer server;
    // A solid cube, thirteen blocks a side, around the centre. Neighbouring rays cross the same
    // blocks, which would show up as repeated reads if the states were not remembered.
    for (int x = -6; x <= 6; ++x)
        for (int y = 58; y <= 70; ++y)
            for (int z = -6; z <= 6; ++z)
                server.put_block(kWorld, {x, y, z}, BlockState::from_id_meta(5));
    ArenaBlockTracker tracker;
    // Of the whole cube only this block is marked, so it is the only one that may break.
    tracker.record_change({1, 64, 0}, types::AIR, true);
    (void)detonate_explosion(server, kWorld, 0.5, 64.5, 0.5, 4.0F, std::nullopt, tracker, {});
    // A lower bound of 27, a cube of three, so that the loop below cannot pass on an empty or
    // nearly empty map.
    EXPECT_GE(server.reads.size(), 27U);
    for (const auto& [pos, n] : server.reads) {
        // The one destroyed block is read once more just before it is changed.
        EXPECT_EQ(n, (pos == BlockPos{1, 64, 0}) ? 2 : 1) << pos.to_debug_string();
    }
    EXPECT_TRUE(server.block(kWorld, {1, 64, 0}).is_air());
}

TEST(SpongeTest, SoaksAPoolInOneBatch) {
    FakeServer server;
    ArenaBlockTracker tracker;
    // The pool reaches three blocks each way from the sponge: 7 x 7 x 7 = 343. It mixes ids 8 and
    // 9 and has a meta other than 0, so every form of water has to be recognised.
    for (int x = -3; x <= 3; ++x)
        for (int y = 61; y <= 67; ++y)
            for (int z = -3; z <= 3; ++z)
                server.put_block(kWorld, {x, y, z}, BlockState::from_id_meta(x == 0 ? 8 : 9, 2));
    server.put_block(kWorld, {4, 64, 0}, kWater);  // just outside
    const auto cleared = absorb_water_around_positions(server, kWorld, {0, 64, 0}, tracker);
    EXPECT_EQ(cleared.size(), 343U);
    ASSERT_EQ(server.batches().size(), 1U);
    EXPECT_EQ(server.batches()[0].changes.size(), 343U);
    EXPECT_EQ(server.block(kWorld, {4, 64, 0}), kWater);
    // Each cleared position has its earlier water saved, so a rollback can refill the pool.
    EXPECT_EQ(tracker.saved_count(), 343U);
    // The list begins at the lowest corner of the cube.
    EXPECT_EQ(cleared.front(), (BlockPos{-3, 61, -3}));
}

// Yaw 0 builds towards positive z with the door at the origin. The other yaws turn the same tower
// in quarter steps.
TEST(TowerTest, PlansPerYaw) {
    FakeServer server;
    server.add_world(std::string(kWorld));
    const BlockPos origin{0, 64, 0};
    const auto plan = plan_popup_tower_blocks(server, kWorld, origin, TeamColor::Red, 0.0F, {});
    // 4 edge layers of 16 (two without the door), 24 floor blocks, 8 battlements, 5 ladders.
    EXPECT_EQ(plan.size(), 15U + 15U + 16U + 16U + 24U + 8U + 5U);
    EXPECT_EQ(plan.front(), (std::pair{BlockPos{-2, 64, 0}, kWool}));
    // The first ladder in the plan is the one at ground level, in front of the back wall.
    const auto ladder =
        std::find_if(plan.begin(), plan.end(), [](const auto& b) { return b.second.id() == 65; });
    EXPECT_EQ(ladder->first, (BlockPos{0, 64, 3}));
    // The raw state is id times 16 plus meta: 65 * 16 + 2 = 1042. The low four bits hold the
    // direction of the ladder.
    EXPECT_EQ(ladder->second.raw(), 1042);
    EXPECT_EQ(std::count_if(plan.begin(), plan.end(),
                            [](const auto& b) { return b.first == BlockPos{0, 64, 0}; }),
              0);  // the door

    struct Case {
        float yaw;
        BlockPos ladder;
        std::uint16_t state;
    };
    // Yaw wraps and snaps to the nearest quarter: 270 is the same heading as -90, and -10 counts
    // as 0. The metas 5, 3, 4 and 2 turn the ladder along with the tower.
    for (const Case& c : std::vector<Case>{{90.0F, {-3, 64, 0}, 1045},
                                           {-180.0F, {0, 64, -3}, 1043},
                                           {270.0F, {3, 64, 0}, 1044},
                                           {-10.0F, {0, 64, 3}, 1042}}) {
        const auto p = plan_popup_tower_blocks(server, kWorld, origin, TeamColor::Red, c.yaw, {});
        const auto l =
            std::find_if(p.begin(), p.end(), [](const auto& b) { return b.second.id() == 65; });
        EXPECT_EQ(l->first, c.ladder) << c.yaw;
        EXPECT_EQ(l->second.raw(), c.state) << c.yaw;
    }
}

TEST(TowerTest, KeepsAwayFromPlayersAndProtectedPlaces) {
    FakeServer server;
    server.add_world(std::string(kWorld));
    server.put_block(kWorld, {2, 65, 2}, kStone);
    // x = -1.5 falls in block -2, so the player stands in the column of the tower's first corner.
    const std::vector<Location> players{{-1.5, 64.0, 0.5}};
    const std::vector<Location> points{{2.5, 68.5, 4.5}};
    PlacementGuards guards;
    guards.players = players;
    guards.protected_points = points;
    // The top bound is y = 67, which cuts off the layer at 68.
    guards.bounds = std::pair{BlockPos{-2, 0, 0}, BlockPos{2, 67, 4}};
    const auto plan =
        plan_popup_tower_blocks(server, kWorld, {0, 64, 0}, std::nullopt, 0.0F, guards);
    auto has = [&](BlockPos p) {
        return std::any_of(plan.begin(), plan.end(), [&](const auto& b) { return b.first == p; });
    };
    EXPECT_FALSE(has({-2, 64, 0}));  // inside the standing player
    EXPECT_FALSE(has({-2, 65, 0}));
    // The player fills the blocks at 64 and 65 only, so the wall may go on above his head.
    EXPECT_TRUE(has({-2, 66, 0}));
    EXPECT_FALSE(has({2, 65, 2}));  // not air
    EXPECT_FALSE(has({2, 68, 4}));  // outside the bounds
    // Inside the bounds, so only the point can rule it out: the block's middle (2.5, 67.5, 4.5) is
    // 1 away from it.
    EXPECT_FALSE(has({2, 67, 4}));  // within distance 2 of the point
    // Without a team the wool has meta 0. The first corner was skipped, so the front is now the
    // next block that is allowed.
    EXPECT_EQ(plan.front().second, BlockState::from_id_meta(35, 0));

    ArenaBlockTracker tracker;
    EXPECT_GT(construct_popup_tower_oriented(server, kWorld, {0, 64, 0}, TeamColor::Blue, 0.0F,
                                             guards, tracker),
              0U);
    // Planning alone changes nothing; the one batch comes from the construction.
    EXPECT_EQ(server.batches().size(), 1U);
    EXPECT_TRUE(tracker.is_player_placed({-2, 64, 0}));  // players are not tested here
    // One notice for the whole tower, not one for each block.
    EXPECT_EQ(server.call_count("notify_block_placed_for_anticheat"), 1U);
}

// Builds an egg in flight with a nonzero entity id, so a test can see the id being cleared when
// the egg ends. The remaining fields keep their defaults, among them a lifetime of 30 ticks.
ActiveBridgeEgg egg_at(Location at, Velocity3 v) {
    ActiveBridgeEgg egg;
    egg.location = at;
    egg.velocity = v;
    egg.entity_id = EntityId(77);
    egg.owner_team = TeamColor::Red;
    return egg;
}

TEST(BridgeEggTest, LaysATwoWideStripBelowItsPath) {
    FakeServer server;
    server.add_world(std::string(kWorld));
    ArenaBlockTracker tracker;
    std::vector<ActiveBridgeEgg> eggs{egg_at({0.5, 70.5, 0.5}, {1.4, 0.0, 0.0})};
    EXPECT_EQ(tick_bridge_eggs(server, kWorld, eggs, tracker), 0U);  // queued, placed next tick
    EXPECT_EQ(eggs[0].lifetime_ticks, 29U);
    EXPECT_EQ(server.call_count("move_entity"), 1U);
    // The first tick took the egg from x = 0.5 to 1.9, over columns 0 and 1. Each is widened to z
    // = 0 and 1, which makes four blocks, placed now. What this tick queues is not counted yet.
    EXPECT_EQ(tick_bridge_eggs(server, kWorld, eggs, tracker), 4U);
    for (int x = 0; x <= 1; ++x) {
        // The strip lies at y = 68, two below the egg's block at 70, so it does not get in the way
        // of the flight.
        EXPECT_EQ(server.block(kWorld, {x, 68, 0}), kWool);
        EXPECT_EQ(server.block(kWorld, {x, 68, 1}), kWool);  // widened in z
    }
    EXPECT_EQ(server.sounds().back().name, "mob.chicken.plop");
    EXPECT_EQ(server.call_count("notify_block_placed_for_anticheat"), 1U);
}

TEST(BridgeEggTest, AWallStopsItAndQueuedBlocksStillLand) {
    FakeServer server;
    ArenaBlockTracker tracker;
    // The wall stands in the egg's own path at x = 1, not at the height of the strip.
    server.put_block(kWorld, {1, 70, 0}, kStone);
    std::vector<ActiveBridgeEgg> eggs{egg_at({0.5, 70.5, 0.5}, {1.4, 0.0, 0.0})};
    tick_bridge_eggs(server, kWorld, eggs, tracker);
    // A stopped egg stays in the list for one more tick, because its queued blocks would be lost
    // if it were erased at once.
    ASSERT_EQ(eggs.size(), 1U);
    EXPECT_EQ(eggs[0].lifetime_ticks, 0U);
    EXPECT_EQ(eggs[0].entity_id.raw(), 0);
    EXPECT_EQ(server.call_count("despawn_entity"), 1U);
    tick_bridge_eggs(server, kWorld, eggs, tracker);
    EXPECT_EQ(server.block(kWorld, {0, 68, 0}), kWool);
    // The egg never passed over column 1, so nothing was queued there.
    EXPECT_TRUE(server.block(kWorld, {1, 68, 0}).is_air());
    EXPECT_TRUE(eggs.empty());
}

TEST(BridgeEggTest, TwoEggsOverOneSpotPlaceItOnce) {
    FakeServer server;
    ArenaBlockTracker tracker;
    // At 0.4 a tick both eggs stay in column 0, from 0.5 to 0.9, and queue the same two positions.
    std::vector<ActiveBridgeEgg> eggs{egg_at({0.5, 70.5, 0.5}, {0.4, 0.0, 0.0}),
                                      egg_at({0.5, 70.5, 0.5}, {0.4, 0.0, 0.0})};
    tick_bridge_eggs(server, kWorld, eggs, tracker);
    tick_bridge_eggs(server, kWorld, eggs, tracker);
    // The queues of all eggs are merged into one batch, so two eggs with two blocks each give two
    // changes and not four.
    ASSERT_EQ(server.batches().size(), 1U);
    EXPECT_EQ(server.batches()[0].changes.size(), 2U);
}

}  // namespace
}  // namespace orvane::dizeraz
