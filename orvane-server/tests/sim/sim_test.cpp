// Worked numbers of the arrow, dropped-item and vitals phases on a synthetic
// server, and item-count conservation under random drops, merges and pickups.
#include <random>

#include "orvane/server/sim/arrows.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "orvane/server/sim/potions.hpp"
#include "orvane/server/sim/vitals.hpp"
#include "sim_fixture.hpp"

namespace orvane::server::testing {
namespace {

using entities::ArrowEntry;
namespace cb = protocol::packets::play::clientbound;

// Sets up one situation per test, runs a phase for chosen ticks and compares positions, counts,
// health and packets with numbers worked out by hand. Arrows are put straight into the entity
// store, while items go through the spawn function, which keeps the per-world index in step.
// Vitals tests pass explicit tick numbers, since effects and item use are measured against
// absolute ticks. Hits that go through the damage hook show up in damage_calls and leave health
// alone; healing and poison are read from the player's state.
class ArrowTest : public SimFixture {
protected:
    types::EntityId add_arrow(types::Location at, entities::Velocity3 v,
                              common::Uuid shooter = {}) {
        ArrowEntry a;
        a.world = "world";
        a.location = at;
        a.velocity = v;
        a.entity_id = server.allocate_entity_id();
        a.shooter_uuid = shooter;
        entities.arrows.insert(a.entity_id, a);
        return a.entity_id;
    }
    // Returns a copy and needs a live id, so tests for removal ask contains instead.
    ArrowEntry arrow(types::EntityId id) { return *entities.arrows.get(id); }
};

TEST_F(ArrowTest, StopsInsideFirstSolidBlockAfterQuarterSteps) {
    // The block fills z 2.0 to 3.0. At speed 3 the arrow would end the tick at 3.5, beyond it, so
    // looking at the end point alone would miss the block.
    set_block(0, 64, 2, 1);
    const auto id = add_arrow({0.5, 64.5, 0.5, 10.0F, 5.0F, false}, {0, 0, 3});
    tick_arrows_with_snapshot(ctx, snapshot());
    const ArrowEntry a = arrow(id);
    EXPECT_TRUE(a.in_ground);
    ASSERT_TRUE(a.stuck_block);
    EXPECT_EQ(*a.stuck_block, (types::BlockPos{0, 64, 2}));
    EXPECT_DOUBLE_EQ(a.location.z, 2.0);  // six quarter steps from 0.5
    // The angle given at the start is kept on impact, not worked out again from the zeroed
    // velocity.
    EXPECT_FLOAT_EQ(a.location.yaw, 10.0F);
    EXPECT_TRUE(a.location.on_ground);
    EXPECT_EQ(a.velocity, (entities::Velocity3{}));
}

TEST_F(ArrowTest, WaterKeepsAirDrag) {
    // Still water along the whole path of this tick, z 0.5 to 1.5.
    for (int z = 0; z < 4; ++z) set_block(0, 64, z, 9);
    const auto id = add_arrow({0.5, 64.5, 0.5, 0, 0, false}, {0, 0, 1});
    tick_arrows_with_snapshot(ctx, snapshot());
    const ArrowEntry a = arrow(id);
    EXPECT_FALSE(a.in_ground);
    // 1 x 0.99, the same factor as in air.
    EXPECT_DOUBLE_EQ(a.velocity.z, 0.99);
    // Gravity is taken off after the drag: 0 x 0.99 - 0.05. The other order would give -0.0495.
    EXPECT_DOUBLE_EQ(a.velocity.y, -0.05);
}

TEST_F(ArrowTest, StuckArrowLivesTwoHundredTicksAndIsReleasedWhenBlockGoes) {
    set_block(0, 64, 2, 1);
    const auto id = add_arrow({0.5, 64.5, 0.5, 0, 0, false}, {0, 0, 3});
    // This tick brings the arrow to the block; the 200 ticks stuck are counted from the next one.
    tick_arrows_with_snapshot(ctx, snapshot());
    for (int i = 0; i < 199; ++i) tick_arrows_with_snapshot(ctx, snapshot());
    EXPECT_TRUE(entities.arrows.contains(id));
    tick_arrows_with_snapshot(ctx, snapshot());
    EXPECT_FALSE(entities.arrows.contains(id));

    const auto id2 = add_arrow({0.5, 64.5, 0.5, 0, 0, false}, {0, 0, 3});
    tick_arrows_with_snapshot(ctx, snapshot());
    // With the block gone, the next tick has to let the arrow go instead of ageing it in place.
    world->set_block({0, 64, 2}, 0);
    tick_arrows_with_snapshot(ctx, snapshot());
    const ArrowEntry a = arrow(id2);
    EXPECT_FALSE(a.in_ground);
    EXPECT_FALSE(a.stuck_block);
    // The release starts from rest, and the gravity of that same tick is already in it.
    EXPECT_EQ(a.velocity, (entities::Velocity3{0, -0.05, 0}));
}

TEST_F(ArrowTest, ShooterIsHitOnlyFromFifthTick) {
    auto shooter = add_player("Shooter", 900, {0.5, 64, 0.5, 0, 0, true});
    // Almost without speed and at y 65, inside the body of a player whose feet are at 64, so the
    // arrow touches its shooter on every tick.
    const auto id =
        add_arrow({0.5, 65, 0.5, 0, 0, false}, {0, 0.0, 0.0001}, shooter.player->uuid());
    for (int i = 0; i < 4; ++i) {
        tick_arrows_with_snapshot(ctx, snapshot());
        // Undoes the fall and the drag of the tick, so that only the arrow's age differs between
        // the rounds.
        entities.arrows.with_value(id, [](ArrowEntry& a) {
            a.velocity = {0, 0, 0.0001};
            a.location.y = 65;
        });
    }
    EXPECT_TRUE(damage_calls.empty());
    // The fifth tick: the same contact that was passed over four times now counts as a hit and
    // uses up the arrow.
    tick_arrows_with_snapshot(ctx, snapshot());
    ASSERT_EQ(damage_calls.size(), 1u);
    EXPECT_EQ(damage_calls[0].cause, plugin::DamageCause::Projectile);
    EXPECT_FALSE(entities.arrows.contains(id));
    // Self-hit: no "random.successful_hit".
    const auto shooter_packets = shooter.take();
    for (const auto* s : all_of<cb::SoundEffect>(shooter_packets))
        EXPECT_NE(s->sound_name, "random.successful_hit");
}

TEST_F(ArrowTest, PvpOffFliesThrough) {
    set_pvp(false);
    // Stands at z 2.5, on the way from 0.5 to 3.5, so the arrow would hit if PvP were on.
    auto target = add_player("Target", 901, {0.5, 64, 2.5, 0, 0, true});
    const auto id = add_arrow({0.5, 65, 0.5, 0, 0, false}, {0, 0, 3});
    tick_arrows_with_snapshot(ctx, snapshot());
    // The hook is not even asked, and the arrow flies on.
    EXPECT_TRUE(damage_calls.empty());
    EXPECT_TRUE(entities.arrows.contains(id));
}

// One answer of the damage hook and what has to follow from it: 0 stops knockback and sound, 1
// only the knockback, 2 lets both through.
struct HitCase {
    std::uint8_t decision;
    bool knockback;
    bool sounds;
};

class ArrowHitTest : public ArrowTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(ArrowHitTest, DecisionDrivesKnockbackAndSounds) {
    damage_decision = GetParam().decision;
    // Ten blocks behind the arrow, so the shooter is out of its path but still has a queue in
    // which the sound can arrive.
    auto shooter = add_player("Shooter", 900, {0.5, 64, -10, 0, 0, true});
    auto target = add_player("Target", 901, {0.5, 64, 2.5, 0, 0, true});
    const auto id = add_arrow({0.5, 65, 0.5, 0, 0, false}, {0, 0, 3}, shooter.player->uuid());
    // Power 2 and punch 1 enter the damage and the knockback worked out below.
    entities.arrows.with_value(id, [](ArrowEntry& a) {
        a.age_ticks = 10;
        a.power = 2;
        a.punch = 1;
    });
    (void)shooter.take();
    tick_arrows_with_snapshot(ctx, snapshot());
    ASSERT_EQ(damage_calls.size(), 1u);
    // 2 x 3 is the base damage times the speed; 1.5 is what power 2 adds, 0.5 x 2 + 0.5. The sum
    // 7.5 is rounded up.
    EXPECT_FLOAT_EQ(damage_calls[0].amount, 8.0F);  // ceil(2 x 3 + 1.5)
    EXPECT_EQ(damage_calls[0].attacker, shooter.player->uuid());
    EXPECT_EQ(velocity_calls.size(), GetParam().knockback ? 1u : 0u);
    if (GetParam().knockback) {
        // The arrow flies along z alone, so the whole horizontal push lands there and x stays 0.
        EXPECT_DOUBLE_EQ(velocity_calls[0].z, 1.0);  // 0.4 + 0.6 x punch
        EXPECT_DOUBLE_EQ(velocity_calls[0].x, 0.0);
        EXPECT_DOUBLE_EQ(velocity_calls[0].y, 0.5);  // on ground 0.4 + punch 0.1
    }
    bool success = false;
    const auto shooter_packets = shooter.take();
    // The sound is looked for among the shooter's packets, since it tells the shooter of the hit,
    // not the target.
    for (const auto* s : all_of<cb::SoundEffect>(shooter_packets))
        success |= s->sound_name == "random.successful_hit";
    EXPECT_EQ(success, GetParam().sounds);
}

INSTANTIATE_TEST_SUITE_P(Decisions, ArrowHitTest,
                         ::testing::Values(HitCase{0, false, false}, HitCase{1, false, true},
                                           HitCase{2, true, true}));

TEST_F(ArrowTest, LargeMoveIsTeleportSmallIsRelativeMove) {
    auto viewer = add_player("Viewer", 902, {0.5, 64, 0.5, 0, 0, true});
    const auto far = add_arrow({0.5, 100, 0.5, 0, 0, false}, {0, 0, 5});
    const auto near = add_arrow({0.5, 100, 0.5, 0, 0, false}, {0, 0, 3});
    // step_arrow works on a copy, so the stored arrow does not move. What is compared is the end
    // of one step: 0.5 + 5 = 5.5 here and 0.5 + 3 = 3.5 for the other.
    ArrowEntry a = arrow(far);
    const auto step_far = step_arrow(a, nullptr, nullptr);
    // The result is a variant; this alternative means the arrow is still in flight. It is asserted
    // first, as std::get throws on any other.
    ASSERT_TRUE(std::holds_alternative<ArrowFlight>(step_far));
    EXPECT_DOUBLE_EQ(std::get<ArrowFlight>(step_far).position.z, 5.5);
    a = arrow(near);
    EXPECT_DOUBLE_EQ(std::get<ArrowFlight>(step_arrow(a, nullptr, nullptr)).position.z, 3.5);
    (void)viewer;
}

TEST_F(ArrowTest, RemovedBelowFallOutAndAtLifetime) {
    // Moves up by 1, which would bring it to -63.5, and is removed all the same.
    const auto low = add_arrow({0.5, -64.5, 0.5, 0, 0, false}, {0, 1, 0});
    const auto old = add_arrow({0.5, 100, 0.5, 0, 0, false}, {0, 0, 0.1});
    // The tick below makes the age 1200, the end of an arrow's life. High up in the void world
    // nothing else could stop it.
    entities.arrows.with_value(old, [](ArrowEntry& e) { e.age_ticks = 1199; });
    tick_arrows_with_snapshot(ctx, snapshot());
    EXPECT_FALSE(entities.arrows.contains(low));
    EXPECT_FALSE(entities.arrows.contains(old));
}

TEST(ArrowDamage, Formula) {
    // 2 x 3 + 1.5 = 7.5, rounded up to 8.
    EXPECT_FLOAT_EQ(combat::compute_arrow_damage(3.0, false, 2), 8.0F);
    // The fourth argument fixes the bonus of a critical hit: 8 + 3 = 11.
    EXPECT_FLOAT_EQ(combat::compute_arrow_damage(3.0, true, 2, 3u), 11.0F);
    // A speed that is not a number gives no damage instead of passing on into the health.
    EXPECT_FLOAT_EQ(combat::compute_arrow_damage(std::nan(""), true, 2), 0.0F);
    // Without the fourth argument the bonus is drawn at random. It has to stay within 0 to 5 on
    // top of 8, hence a range over many draws instead of one value.
    for (int i = 0; i < 50; ++i) {
        const float d = combat::compute_arrow_damage(3.0, true, 2);
        EXPECT_GE(d, 8.0F);
        EXPECT_LE(d, 13.0F);
    }
}

TEST(Potions, DamageValues) {
    auto p = [](std::int16_t dmg) {
        return combat::potion_effects_from_item(types::ItemStack{373, 1, dmg, {}});
    };
    // 34 is 2 + 32, and 98 adds 64 to it. Both give the same effect for 1800 ticks, so 64 changes
    // nothing once 32 is set.
    EXPECT_EQ(p(34), (std::vector<combat::ItemPotionEffect>{{1, 1, 1800}}));
    EXPECT_EQ(p(98), (std::vector<combat::ItemPotionEffect>{{1, 1, 1800}}));
    // 2 + 64, without 32: the lower level, but 9600 ticks long.
    EXPECT_EQ(p(66), (std::vector<combat::ItemPotionEffect>{{1, 0, 9600}}));
    // 34 + 16384: with that bit set the item yields no effects here.
    EXPECT_TRUE(p(16418).empty());
}

// ---- dropped items ----

class ItemTest : public SimFixture {
protected:
    // Spawns at rest, with a delay of 0 unless the test asks for one, so by default the item can
    // be picked up at once.
    types::EntityId drop(types::Location at, std::int8_t count, std::uint16_t delay = 0,
                         std::int16_t id = 4) {
        return spawn_dropped_item_with_delay(ctx, "world", at, types::ItemStack{id, count, 0, {}},
                                             delay, 0, 0, 0);
    }
    // A copy, and only for an item that still exists; merged or collected ones are checked with
    // contains.
    entities::DroppedItemEntry item(types::EntityId id) { return *entities.dropped_items.get(id); }
};

TEST_F(ItemTest, LandsOnFloorAndFallsWhenFloorGoes) {
    set_block(0, 63, 0, 1);
    const auto id = drop({0.5, 66, 0.5, 0, 0, false}, 1);
    std::uint64_t t = 1;
    // 39 ticks without players, enough to fall from 66 and settle.
    for (; t < 40; ++t) tick_dropped_items_with_snapshot(ctx, t, {});
    EXPECT_TRUE(item(id).resting);
    // The floor block ends at y 64; a resting item sits 0.125 above it.
    EXPECT_DOUBLE_EQ(item(id).location.y, 64.125);
    world->set_block({0, 63, 0}, 0);
    // t runs on from the first loop, so the phase sees no tick number twice. The item was at rest
    // and has to notice within ten ticks that its support is gone.
    for (int i = 0; i < 10; ++i, ++t) tick_dropped_items_with_snapshot(ctx, t, {});
    EXPECT_FALSE(item(id).resting);
    EXPECT_LT(item(id).location.y, 64.125);
}

TEST_F(ItemTest, UnloadedChunkFreezes) {
    // Block 100 lies in chunk 6, which no call here has loaded. The item must wait there instead
    // of falling through a world that is not present.
    const auto id = drop({100.5, 66, 100.5, 0, 0, false}, 1);
    for (std::uint64_t t = 1; t < 20; ++t) tick_dropped_items_with_snapshot(ctx, t, {});
    EXPECT_DOUBLE_EQ(item(id).location.y, 66.0);
}

TEST_F(ItemTest, MergeRules) {
    set_block(0, 63, 0, 1);
    set_block(1, 63, 0, 1);
    // a and b lie 1.0 apart and make 60. c is closer to a, 0.5, but 30 + 40 = 70 is over a full
    // stack as well, so c stays alone whichever pair is tried first.
    const auto a = drop({0.5, 64.125, 0.5, 0, 0, true}, 30);
    const auto b = drop({1.5, 64.125, 0.5, 0, 0, true}, 30);
    const auto c = drop({0.5, 64.125, 1.0, 0, 0, true}, 40);
    tick_dropped_items_with_snapshot(ctx, 4, {});
    EXPECT_EQ(item(a).item.count, 60);
    EXPECT_FALSE(entities.dropped_items.contains(b));
    EXPECT_EQ(item(c).item.count, 40);  // 100 would exceed 64
    // The index has to lose the merged item together with the store.
    EXPECT_EQ(indexed_dropped_item_count(index, "world"), 2u);
}

TEST_F(ItemTest, PartialPickupLeavesRestAndRespawnsForOldClients) {
    auto p = add_player("Picker", 950, {0.5, 64, 0.5, 0, 0, true});
    p.edit([](world::PlayerState& s) {
        // Slots 9 to 44 are the main inventory and the hotbar. Full stacks of stone leave no free
        // slot, so the stack of 54 in slot 36 is the only place with room, for 10 more.
        for (std::size_t i = 9; i <= 44; ++i) s.inventory.slots[i] = types::ItemStack{1, 64, 0, {}};
        s.inventory.slots[36] = types::ItemStack{4, 54, 0, {}};
    });
    // Comes before the drop, so that the spawn finds the chunk held and starts tracking the item
    // for this player.
    p.load_chunks_around(0, 0);
    const auto id = drop({0.5, 64, 0.5, 0, 0, true}, 30);
    ASSERT_TRUE(p.player->is_tracking_world_entity(id));
    (void)p.take();
    tick_dropped_items_with_snapshot(ctx, 1, snapshot());
    // 30 - 10 = 20 stay on the ground, and the stack grows from 54 to 64.
    EXPECT_EQ(item(id).item.count, 20);
    EXPECT_EQ(p.state().inventory.slots[36]->count, 64);
    const auto packets = p.take();
    EXPECT_EQ(all_of<cb::CollectItem>(packets).size(), 1u);
    // CollectItem makes the client take the item out of its view, so the 20 left over need a new
    // spawn packet to be seen again.
    EXPECT_EQ(all_of<cb::SpawnObject>(packets).size(), 1u);
}

TEST_F(ItemTest, NearerPlayerWinsSpectatorNever) {
    auto near = add_player("Near", 951, {0.5, 64, 1.0, 0, 0, true});
    auto far = add_player("Far", 952, {0.5, 64, -0.5, 0, 0, true});
    // 0.3 from the item and so closer than Far at 1.3, yet a spectator must not collect anything.
    // Near wins at 0.2.
    auto spectator =
        add_player("Spectator", 953, {0.5, 64, 0.5, 0, 0, true}, 107, types::GameMode::Spectator);
    for (auto* t : {&near, &far, &spectator}) t->load_chunks_around(0, 0);
    drop({0.5, 64, 0.8, 0, 0, true}, 5);
    tick_dropped_items_with_snapshot(ctx, 1, snapshot());
    // Slot 36 is the first hotbar slot, and the whole stack of 5 lands there.
    EXPECT_EQ(near.state().inventory.slots[36]->count, 5);
    EXPECT_FALSE(far.state().inventory.slots[36]);
    EXPECT_FALSE(spectator.state().inventory.slots[36]);
}

TEST_F(ItemTest, DropLimits) {
    auto p = add_player("Dropper", 960, {0.5, 64, 0.5, 0, 0, true});
    {
        // Replaces the bucket with a full one of 16 tokens, so the count below does not depend on
        // how a player starts out.
        auto g = p.player->drop_bucket.lock();
        *g = TokenBucket::full(16, 8, Clock::now());
    }
    int allowed = 0;
    // 17 tries in a row on 16 tokens: the last one is refused.
    for (int i = 0; i < 17; ++i) allowed += can_player_drop_item(ctx, *p.player, "world") ? 1 : 0;
    EXPECT_EQ(allowed, 16);
    {
        // Filled again, so that the refusal below cannot come from an empty bucket.
        auto g = p.player->drop_bucket.lock();
        *g = TokenBucket::full(16, 8, Clock::now());
    }
    for (int i = 0; i < 512; ++i) {
        entities::DroppedItemEntry e;
        // 256 items in each of two worlds and none in the player's own, so the limit has to count
        // across worlds.
        e.world = i < 256 ? "a" : "b";
        e.entity_id = types::EntityId(100000 + i);
        entities.dropped_items.insert(e.entity_id, e);
    }
    EXPECT_FALSE(can_player_drop_item(ctx, *p.player, "world"));
    auto g = p.player->drop_bucket.lock();
    // A drop refused for the number of items must not cost a token.
    EXPECT_DOUBLE_EQ(g->tokens, 16.0);
}

TEST(BlockBreak, Filter) {
    // Packs id and meta as the world stores them: s(35, 1) is 35 x 16 + 1 = 561.
    auto s = [](int id, int meta = 0) { return static_cast<std::uint16_t>(id << 4 | meta); };
    EXPECT_TRUE(should_record_block_break(s(1), 0));
    // A torch, id 50, is left out, while water, id 9, is recorded when it is replaced by air.
    EXPECT_FALSE(should_record_block_break(s(50), 0));
    EXPECT_TRUE(should_record_block_break(s(9), 0));
    // The same id with another meta is a change of the block, not a break.
    EXPECT_FALSE(should_record_block_break(s(35, 1), s(35, 2)));
}

TEST_F(ItemTest, CountsConservedUnderRandomDropsMergesPickups) {
    set_block(0, 63, 0, 1);
    // A floor of 7 x 7 blocks spans -3.0 to 4.0 on both axes, under the whole range of drops, so
    // no item is lost to the void and missing from the sum.
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z) set_block(x, 63, z, 1);
    std::vector<TestPlayer> players;
    for (int i = 0; i < 3; ++i) {
        players.push_back(
            add_player("P" + std::to_string(i), 970 + i, {-2.0 + 2 * i, 64, 0.5, 0, 0, true}));
        players.back().load_chunks_around(0, 0);
    }
    // The fixed seed repeats the same run, so a failure can be looked at again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(-3.0, 3.0);
    long dropped = 0;
    long aged_out = 0;
    for (std::uint64_t t = 1; t <= 400; ++t) {
        if (rng() % 2 == 0) {
            const std::int8_t n = static_cast<std::int8_t>(1 + rng() % 40);
            // The delay of 0 to 19 ticks leaves items on the ground for a while, so merges get a
            // chance before pickups.
            drop({pos(rng), 64.5, pos(rng), 0, 0, false}, n, static_cast<std::uint16_t>(rng() % 20),
                 4);
            dropped += n;
        }
        if (t % 50 == 0) {
            // Four hundred ticks would hardly bring items to their age limit, so about one in four
            // is put there by hand.
            entities.dropped_items.for_each_mut(
                [&](const types::EntityId&, entities::DroppedItemEntry& e) {
                    if (rng() % 4 == 0) e.age_ticks = kItemMaxAge;
                });
            // Counted before the tick that removes them, as their counts are gone afterwards. An
            // aged item must not be merged or picked up in that tick, or it would be counted
            // twice.
            entities.dropped_items.for_each(
                [&](const types::EntityId&, const entities::DroppedItemEntry& e) {
                    if (e.age_ticks >= kItemMaxAge) aged_out += e.item.count;
                });
        }
        tick_dropped_items_with_snapshot(ctx, t, snapshot());
    }
    long on_ground = 0;
    entities.dropped_items.for_each(
        [&](const types::EntityId&, const entities::DroppedItemEntry& e) {
            on_ground += e.item.count;
        });
    long held = 0;
    for (auto& p : players) {
        for (const auto& slot : p.state().inventory.slots) held += slot ? slot->count : 0;
    }
    // Without these two checks an empty run would pass, as 0 equals 0.
    EXPECT_GT(dropped, 0);
    EXPECT_GT(held, 0);
    // What was dropped is on the ground, aged out or held; a merge or a partial pickup may only
    // move counts between these.
    EXPECT_EQ(on_ground + aged_out + held, dropped);
    EXPECT_EQ(indexed_dropped_item_count(index, "world"), entities.dropped_items.size());
}

// ---- vitals ----

class VitalsTest : public SimFixture {
protected:
    // Writes the effect straight into the player's map, without the API and its packets. end is an
    // absolute tick and amp counts from 0, so 0 is level I.
    void effect(const TestPlayer& p, std::int8_t id, std::int8_t amp, std::uint64_t end) {
        auto g = p.player->potion_effects.lock();
        (*g)[id] = {amp, end};
    }
    // Both ends are included, so run(50, 50) is one tick. The players are listed anew for each
    // tick.
    void run(std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t t = from; t <= to; ++t)
            tick_player_vitals_with_snapshot(ctx, t, snapshot());
    }
};

TEST_F(VitalsTest, RegenerationCapsAtTwenty) {
    auto p = add_player("R", 1000, {0, 64, 0, 0, 0, true});
    // Food at 0 keeps natural regeneration out, so the healing can only come from the effect.
    p.edit([](world::PlayerState& s) {
        s.health = 19.5F;
        s.food = 0;
    });
    effect(p, 10, 0, 100000);
    run(1, 49);
    EXPECT_FLOAT_EQ(p.state().health, 19.5F);
    run(50, 50);
    EXPECT_FLOAT_EQ(p.state().health, 20.0F);
    (void)p.take();
    // Takes in the next pulse, at tick 100. The player is full by then, so no health packet may go
    // out.
    run(51, 100);
    const auto taken = p.take();
    EXPECT_TRUE(all_of<cb::UpdateHealth>(taken).empty());
}

TEST_F(VitalsTest, PoisonNeverKillsAndPeriods) {
    auto p = add_player("P", 1001, {0, 64, 0, 0, 0, true});
    // The first hit, at tick 25, would leave 0.5; poison stops at 1.0, and the later hits change
    // nothing.
    p.edit([](world::PlayerState& s) { s.health = 1.5F; });
    effect(p, 19, 0, 100000);
    run(1, 25);
    EXPECT_FLOAT_EQ(p.state().health, 1.0F);
    run(26, 100);
    EXPECT_FLOAT_EQ(p.state().health, 1.0F);

    struct Case {
        std::int8_t amp;
        int hits_in_24;
    };
    // The period is 25 halved once per amplifier step: 25 for 0, so no hit in 24 ticks; 12 for 1,
    // so hits at 12 and 24; 1 for 4, so a hit on each tick.
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{4, 24}}) {
        auto q = add_player("Q" + std::to_string(c.amp), 1010 + c.amp, {0, 64, 0, 0, 0, true});
        effect(q, 19, c.amp, 100000);
        int hits = 0;
        for (std::uint64_t t = 1; t <= 24; ++t) {
            {
                // Clears the hurt window of the last hit, which could swallow the next one and
                // spoil the count.
                auto g = q.player->hurt_state.lock();
                *g = {};
            }
            // Back to full each tick, so that a hit shows as health below 20.
            q.edit([](world::PlayerState& s) { s.health = 20; });
            tick_player_vitals_with_snapshot(ctx, t, std::vector<PlayerPtr>{q.player});
            hits += q.state().health < 20 ? 1 : 0;
        }
        EXPECT_EQ(hits, c.hits_in_24) << int(c.amp);
    }
}

TEST_F(VitalsTest, WitherAndVoidTiming) {
    // Below the world, so the void and the wither effect hurt in the same run; cause and amount
    // tell them apart.
    auto p = add_player("W", 1002, {0, -70, 0, 0, 0, false});
    effect(p, 20, 0, 100000);
    run(1, 40);
    int wither = 0, void_hits = 0;
    for (const auto& c : damage_calls) {
        wither += c.cause == plugin::DamageCause::Effect && c.amount == 1.0F;
        void_hits += c.cause == plugin::DamageCause::Void && c.amount == 4.0F;
    }
    EXPECT_EQ(wither, 1);
    EXPECT_EQ(void_hits, 4);
    damage_calls.clear();
    // The void would hit again at 50 and 60; in creative it must not.
    p.edit([](world::PlayerState& s) { s.gamemode = types::GameMode::Creative; });
    run(41, 60);
    EXPECT_TRUE(damage_calls.empty());
}

TEST_F(VitalsTest, NaturalRegenerationNeedsEightyQualifyingTicks) {
    auto p = add_player("N", 1003, {0, 64, 0, 0, 0, true});
    // Food 17 is one below what natural regeneration asks for, so 200 ticks bring nothing and, as
    // the next part shows, no head start either.
    p.edit([](world::PlayerState& s) {
        s.health = 19;
        s.food = 17;
    });
    run(1, 200);
    EXPECT_FLOAT_EQ(p.state().health, 19.0F);
    p.edit([](world::PlayerState& s) { s.food = 18; });
    // 201 to 279 are 79 ticks with enough food; 280 is the eightieth and heals 1.
    run(201, 279);
    EXPECT_FLOAT_EQ(p.state().health, 19.0F);
    run(280, 280);
    EXPECT_FLOAT_EQ(p.state().health, 20.0F);
}

// One tick that does not qualify, however the player came to it, starts the
// eighty ticks again; the ticks that did not qualify before left no count.
TEST_F(VitalsTest, NaturalRegenerationStartsAgainAfterATickThatDoesNotQualify) {
    // leave breaks one condition of natural regeneration and back restores it, so each case
    // interrupts the count in its own way.
    struct Case {
        const char* name;
        void (*leave)(world::PlayerState&);
        void (*back)(world::PlayerState&);
    };
    const Case cases[] = {
        {"hungry", [](world::PlayerState& s) { s.food = 17; },
         [](world::PlayerState& s) { s.food = 18; }},
        {"creative", [](world::PlayerState& s) { s.gamemode = types::GameMode::Creative; },
         [](world::PlayerState& s) { s.gamemode = types::GameMode::Survival; }},
        {"full", [](world::PlayerState& s) { s.health = 20; },
         [](world::PlayerState& s) { s.health = 19; }},
    };
    std::int32_t id = 1020;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = add_player(std::string("G") + c.name, id++, {0, 64, 0, 0, 0, true});
        p.edit([](world::PlayerState& s) {
            s.health = 19;
            s.food = 18;
        });
        // One tick short of healing. Ticks start at 1 in each case, which works because the count
        // belongs to the new player and not to the tick number.
        run(1, 79);
        p.edit(c.leave);
        // This would have been the eightieth tick, but it does not qualify.
        run(80, 80);
        p.edit(c.back);
        // 81 to 159 are 79 ticks again. A count that had only paused would have healed at 81.
        run(81, 159);
        EXPECT_FLOAT_EQ(p.state().health, 19.0F);
        run(160, 160);
        EXPECT_FLOAT_EQ(p.state().health, 20.0F);
        // Still below: the count ran from 0 again, with no tick of the last one left over.
        p.edit([](world::PlayerState& s) { s.health = 19; });
        run(161, 239);
        EXPECT_FLOAT_EQ(p.state().health, 19.0F);
        run(240, 240);
        EXPECT_FLOAT_EQ(p.state().health, 20.0F);
    }
}

TEST_F(VitalsTest, ExpiryOnEndTickZeroesAbsorption) {
    auto p = add_player("E", 1004, {0, 64, 0, 0, 0, true});
    // Ends at tick 5, and the single tick run below is that one: the effect is gone on its end
    // tick, not one later.
    effect(p, 22, 0, 5);
    {
        auto g = p.player->absorption.lock();
        *g = 4;
    }
    run(5, 5);
    const auto taken = p.take();
    const auto removed = all_of<cb::RemoveEntityEffect>(taken);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]->effect_id, 22);
    auto g = p.player->absorption.lock();
    // The hearts of the effect go with it, though none of the 4 points were used up.
    EXPECT_FLOAT_EQ(*g, 0.0F);
}

TEST_F(VitalsTest, SpeedRunningOutSendsTheWalkStillLeft) {
    auto p = add_player("S", 1006, {0, 64, 0, 0, 0, true});
    effect(p, 1, 1, 5);   // speed II ends first
    effect(p, 2, 0, 50);  // slowness I stays
    effect(p, 5, 0, 6);   // strength: no walk of its own
    run(5, 5);
    const auto taken = p.take();
    const auto props = all_of<cb::EntityProperties>(taken);
    // One packet with one attribute, holding what is left after speed has ended: slowness alone.
    ASSERT_EQ(props.size(), 1u);
    ASSERT_EQ(props[0]->properties.size(), 1u);
    const auto& mods = props[0]->properties[0].modifiers;
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0].uuid.to_string(), "7107de5e-7ce8-4030-940e-514c1f160890");
    // -0.15 for level I, widened from float to double, which is why the digits run on.
    EXPECT_DOUBLE_EQ(mods[0].amount, -0.15000000596046448);
    // Strength ends here; it does not touch the walking speed, so no properties are sent.
    run(6, 6);
    EXPECT_TRUE(all_of<cb::EntityProperties>(p.take()).empty());
}

TEST_F(VitalsTest, EatingLastAppleEmptiesSlot) {
    auto p = add_player("A", 1005, {0, 64, 0, 0, 0, true});
    p.edit([](world::PlayerState& s) {
        s.inventory.slots[36] = types::ItemStack{260, 1, 0, {}};
        s.food = 10;
        s.saturation = 0;
    });
    {
        auto g = p.player->active_item_use.lock();
        *g = ActiveItemUse{1, 32, types::ItemStack{260, 1, 0, {}}, 36, 0};
    }
    // The use began at tick 0 and takes 32, so it is not done at 31. Elapsed time comes from the
    // start tick, which lets the test skip the ticks between.
    run(31, 31);
    EXPECT_EQ(p.state().food, 10);
    run(32, 32);
    EXPECT_EQ(p.state().food, 14);
    // An apple gives 4 food, and the saturation is 4 x 0.3 x 2 = 2.4.
    EXPECT_FLOAT_EQ(p.state().saturation, 2.4F);
    // The last apple leaves an empty slot, not a stack of 0, and the client is told so with one
    // packet.
    EXPECT_FALSE(p.state().inventory.slots[36]);
    const auto packets = p.take();
    const auto slots = all_of<cb::SetSlot>(packets);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_FALSE(slots[0]->item);
}

TEST_F(VitalsTest, SwitchingSlotEndsUseWithoutFood) {
    auto p = add_player("S", 1006, {0, 64, 0, 0, 0, true});
    p.edit([](world::PlayerState& s) {
        s.inventory.slots[36] = types::ItemStack{364, 3, 0, {}};
        // The use was begun in slot 36, which is held slot 0, but the player now holds slot 1.
        s.inventory.held_slot = 1;
        s.food = 10;
    });
    {
        auto g = p.player->active_item_use.lock();
        *g = ActiveItemUse{1, 32, types::ItemStack{364, 3, 0, {}}, 36, 0};
    }
    // Tick 40 is past the 32 the use needs, so food would come now if the change of slot did not
    // end it first.
    run(40, 40);
    EXPECT_EQ(p.state().food, 10);
    auto g = p.player->active_item_use.lock();
    EXPECT_FALSE(*g);
}

// A hurt window, an effect and an item use that ended leave their player
// idle; each begun again afterwards is ticked again, twice over.
TEST_F(VitalsTest, WhatEndedAndBeganAgainIsTickedAgain) {
    auto hurt = add_player("H", 1030, {0, 64, 0, 0, 0, true});
    auto glow = add_player("B", 1031, {0, 64, 0, 0, 0, true});
    auto eat = add_player("U", 1032, {0, 64, 0, 0, 0, true});
    eat.edit([](world::PlayerState& s) {
        s.inventory.slots[36] = types::ItemStack{364, 3, 0, {}};
        // Ends the use on its first tick, as its slot 36 is not the one held.
        s.inventory.held_slot = 1;
    });
    std::uint64_t t = 100;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        *hurt.player->hurt_state.lock() = HurtState{3.0F, 2};
        // Ends on the second tick of the round, together with the hurt window, which counts 2, 1,
        // 0.
        effect(glow, 22, 0, t + 2);
        *eat.player->active_item_use.lock() =
            ActiveItemUse{1, 32, types::ItemStack{364, 3, 0, {}}, 36, t};
        (void)glow.take();
        run(t + 1, t + 1);
        EXPECT_EQ(hurt.player->hurt_state.lock()->hurt_ticks, 1);
        EXPECT_FALSE(eat.player->active_item_use.lock()->has_value());
        run(t + 2, t + 2);
        EXPECT_EQ(hurt.player->hurt_state.lock()->hurt_ticks, 0);
        // The last damage is forgotten with the window, so a later hit is not measured against it.
        EXPECT_FLOAT_EQ(hurt.player->hurt_state.lock()->last_damage, 0.0F);
        EXPECT_TRUE(glow.player->potion_effects.lock()->empty());
        EXPECT_EQ(all_of<cb::RemoveEntityEffect>(glow.take()).size(), 1u);
        // Idle ticks between the rounds, in which nothing is left to do for these players. The
        // second round shows that they are picked up again after that.
        run(t + 3, t + 20);
        t += 100;
    }
}

}  // namespace
}  // namespace orvane::server::testing
