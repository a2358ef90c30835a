// The arena's rules for hits and blocks: spawn protection, friendly fire, the
// Sharpness upgrade, lethal hits, the void, breaking and placing blocks, and
// unfed water.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver.hpp"
#include "orvane/dizeraz/arena/second_tick.hpp"

namespace orvane::dizeraz::test {
namespace {

using plugin::DamageCause;
using types::BlockState;
using types::ServerLanguage;

// Four players join two teams; the tests name them by role: a attacks, mate shares its team, b is
// an opponent.
struct Duel : ::testing::Test {
    testkit::FakeServer fake;
    // d is built on fake, and members are initialised in declaration order, so fake must stay
    // declared above it.
    Driver d{arena_config({TeamColor::Red, TeamColor::Blue}, 2, 4), fake};
    Uuid a, b, mate;
    Duel() {
        fake.set_language(ServerLanguage::En);
        std::vector<Uuid> u;
        for (const char* n : {"Ash", "Birch", "Cedar", "Dune"}) u.push_back(d.join(n));
        d.start();
        a = u[0];
        // Teams are read back after the start, so no test depends on who was put where. b is
        // overwritten for each opponent and ends as the last one in join order.
        for (const Uuid& x : u) {
            if (x == a) continue;
            if (d.arena.players.at(x).team == d.arena.players.at(a).team)
                mate = x;
            else
                b = x;
        }
    }
    // True means the arena refused the hit or dealt with it itself; false lets it go through.
    // amount is a reference because the arena may rewrite the damage, so a test reusing the
    // variable must mind what an earlier hit left in it.
    bool hit(const Uuid& victim, std::optional<Uuid> attacker, float& amount,
             DamageCause cause = DamageCause::Melee) {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            return ar.handle_player_damage(victim, attacker, amount, cause, c);
        });
    }
};

TEST_F(Duel, SpawnProtectionFriendlyFireAndCredit) {
    float amount = 2.0F;
    d.arena.players.at(b).spawn_protection_ticks = 40;
    const types::Location spawn = d.arena.teams.at(*d.arena.players.at(b).team).spawn;
    fake.move_player(b, spawn);
    EXPECT_TRUE(hit(b, a, amount));
    // Protection stops a's hit but not the void, even with b still standing on the spawn point.
    EXPECT_FALSE(hit(b, std::nullopt, amount, DamageCause::Void));
    // Five blocks from the spawn, protection ends at the next hit: the counter drops from 40 to 0
    // although the test runs no tick, and the hit is credited to a.
    fake.move_player(b, {spawn.x + 5.0, spawn.y, spawn.z, 0, 0, true});
    EXPECT_FALSE(hit(b, a, amount));
    EXPECT_EQ(d.arena.players.at(b).spawn_protection_ticks, 0);
    ASSERT_TRUE(d.arena.players.at(b).last_attacker);
    EXPECT_EQ(d.arena.players.at(b).last_attacker->first, a);
    EXPECT_TRUE(hit(mate, a, amount));
    EXPECT_TRUE(hit(mate, a, amount, DamageCause::Projectile));
    // A player's own explosion is not friendly fire, although victim and attacker share a team. It
    // goes through, yet a is not recorded as its own attacker.
    EXPECT_FALSE(hit(a, a, amount, DamageCause::Explosion));
    EXPECT_FALSE(d.arena.players.at(a).last_attacker);
}

TEST_F(Duel, TeamSharpnessAddsToUnenchantedSwords) {
    d.arena.teams.at(*d.arena.players.at(a).team).upgrades.sharpness = true;
    fake.set_slot_direct(a, 36, types::ItemStack{267, 1, 0, std::nullopt});
    float amount = 6.0F;
    EXPECT_FALSE(hit(b, a, amount));
    // the victim wears the leather kit: 1.25 times its armour's factor
    EXPECT_FLOAT_EQ(amount, 6.0F + 1.25F * victim_armor_defense_multiplier(fake, b));
    // Guards the check above: with a multiplier of 0 the expected sum would equal the untouched
    // 6.0 and prove nothing.
    EXPECT_GT(amount, 6.0F);
    fake.set_slot_direct(a, 36, types::ItemStack{267, 1, 0, std::nullopt}.with_enchants({{16, 1}}));
    // The first hit raised amount through the reference, so it must go back to 6.0 to show that an
    // already enchanted sword gets no team bonus.
    amount = 6.0F;
    EXPECT_FALSE(hit(b, a, amount));
    EXPECT_FLOAT_EQ(amount, 6.0F);
}

TEST(ArenaArmorTest, TheArmourMultiplier) {
    testkit::FakeServer fake;
    const Uuid p = fake.add_player("Ash");
    EXPECT_FLOAT_EQ(victim_armor_defense_multiplier(fake, p), 1.0F);
    for (std::uint32_t s = 5; s <= 8; ++s)
        fake.set_slot_direct(p, s, types::ItemStack{static_cast<std::int16_t>(305 + s), 1, 0, {}});
    EXPECT_FLOAT_EQ(victim_armor_defense_multiplier(fake, p), 0.2F);
    for (std::uint32_t s = 5; s <= 8; ++s)
        fake.set_slot_direct(
            p, s,
            types::ItemStack{static_cast<std::int16_t>(305 + s), 1, 0, {}}.with_enchants({{0, 1}}));
    // 0.136 is 0.2 times 0.68: the enchantments take a further 32 percent off what the bare armour
    // lets through. Float rounding calls for the tolerance.
    EXPECT_NEAR(victim_armor_defense_multiplier(fake, p), 0.136F, 1e-6);
}

TEST_F(Duel, ALethalHitIsTheArenasOwnDeathAndTheVoidKills) {
    float amount = 25.0F;
    // The hit is reported as handled because the arena has already marked b dead and recorded the
    // kill with a as killer.
    EXPECT_TRUE(hit(b, a, amount));
    EXPECT_FALSE(d.arena.players.at(b).alive);
    ASSERT_EQ(d.kills.size(), 1U);
    EXPECT_EQ(d.kills[0].killer, a);
    // No damage is involved: moving to y 10 is enough to die, and the kill carries its own cause.
    EXPECT_TRUE(d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
        return ar.handle_player_move(a, {0.5, 10.0, 0.5, 0, 0, true}, c);
    }));
    ASSERT_EQ(d.kills.size(), 2U);
    EXPECT_EQ(d.kills[1].cause, dizeraz_api::KillCause::Void);
}

TEST_F(Duel, BreakingOnlyPlayerBlocksAndEnemyBeds) {
    const TeamColor own = *d.arena.players.at(a).team;
    const TeamColor enemy = *d.arena.players.at(b).team;
    // Every call passes the same block state, so the different answers below come from the
    // position and the arena's records.
    auto brk = [&](BlockPos p) {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            return ar.prepare_block_break(a, p, BlockState(1 << 4), c.srv());
        });
    };
    EXPECT_TRUE(std::holds_alternative<BreakDeny>(brk(d.arena.teams.at(own).bed_foot)));
    EXPECT_TRUE(has_text(fake, a, "You can't destroy your own bed!"));
    const auto bed = brk(d.arena.teams.at(enemy).bed_head);
    ASSERT_TRUE(std::holds_alternative<BreakBed>(bed));
    EXPECT_EQ(std::get<BreakBed>(bed).bed_team, enemy);
    EXPECT_TRUE(std::holds_alternative<BreakDeny>(brk({20, 64, 0})));
    EXPECT_TRUE(has_text(fake, a, "You can only break blocks placed by a player!"));

    auto place = [&](BlockPos p, std::uint16_t state) {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            return ar.prepare_block_place(a, p, BlockState(state), c.srv());
        });
    };
    const auto plan = place({20, 64, 0}, 35 << 4);
    ASSERT_TRUE(std::holds_alternative<PlaceAllow>(plan));
    // planning alone records nothing: another plug-in may still cancel
    EXPECT_FALSE(d.arena.is_player_placed_block({20, 64, 0}));
    d.arena.commit_block_place(std::get<PlaceAllow>(plan), fake);
    EXPECT_TRUE(d.arena.is_player_placed_block({20, 64, 0}));
    const auto again = brk({20, 64, 0});
    ASSERT_TRUE(std::holds_alternative<BreakAllow>(again));
    d.arena.commit_block_break(std::get<BreakAllow>(again));
    EXPECT_FALSE(d.arena.is_player_placed_block({20, 64, 0}));

    EXPECT_TRUE(std::holds_alternative<PlaceSpecial>(place({20, 64, 0}, 54 << 4)));
    // The bound is inclusive: x 120 is still inside, x 121 is refused.
    EXPECT_TRUE(std::holds_alternative<PlaceAllow>(place({120, 70, 0}, 35 << 4)));
    EXPECT_TRUE(std::holds_alternative<PlaceDeny>(place({121, 70, 0}, 35 << 4)));
    EXPECT_TRUE(has_text(fake, a, "You can't place blocks outside the arena bounds!"));
    // spawn at (0.5, 65, 0.5): the block centre (2.5, 65.5, 0.5) lies just over 2 blocks away,
    // (1.5, 65.5, 0.5) within
    EXPECT_TRUE(std::holds_alternative<PlaceDeny>(place({1, 65, 0}, 35 << 4)));
    EXPECT_TRUE(std::holds_alternative<PlaceAllow>(place({2, 66, 2}, 35 << 4)));
}

TEST(ArenaWaterTest, WaterWithoutASourceDrains) {
    testkit::FakeServer fake;
    Driver d(arena_config({TeamColor::Red, TeamColor::Blue}, 1, 2), fake);
    d.join("Ash");
    d.join("Birch");
    d.start();
    const std::string w = "dz_orvane_ring";
    const BlockPos src{10, 70, 10};
    d.arena.water_sources.insert(src);
    // Builds a run of four: x 10 holds the source, and x 11 to 13 hold 8 << 4 with the level in
    // the low four bits, so x 12 gets 128 + 2 = 130. water_flow stores the same level for each
    // position.
    for (int i = 0; i <= 3; ++i) {
        const BlockPos p{10 + i, 70, 10};
        fake.put_block(w, p, BlockState(i == 0 ? 9 << 4 : (8 << 4) | i));
        d.arena.water_flow[p] = static_cast<std::uint8_t>(i);
    }
    d.arena.drain_unfed_water(fake);
    EXPECT_EQ(d.arena.water_flow.size(), 4U);
    // The source vanishes from the world while water_sources still lists it, so the drain has to
    // look at the real block. One call then clears the whole run, not just the nearest block.
    fake.put_block(w, src, BlockState(0));
    fake.put_block(w, {12, 70, 10}, BlockState(1 << 4));  // no longer water: forgotten only
    d.arena.drain_unfed_water(fake);
    EXPECT_TRUE(d.arena.water_flow.empty());
    EXPECT_EQ(fake.block(w, {11, 70, 10}).raw(), 0);
    EXPECT_EQ(fake.block(w, {12, 70, 10}).raw(), 1 << 4);
    EXPECT_EQ(fake.block(w, {13, 70, 10}).raw(), 0);
}

}  // namespace
}  // namespace orvane::dizeraz::test

namespace orvane::dizeraz::test {
namespace {

TEST_F(Duel, TntIsLitSpongesWaitAndATakenItemComesFromTheInventory) {
    using dizeraz_api::SpecialItemKind;
    // The answer is true for TNT, lit or not, and false for a sponge, whose position is recorded
    // as player-placed.
    auto commit = [&](SpecialItemKind kind, BlockPos p) {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            return ar.commit_special_block_place(a, p, kind, BlockState(0), c.srv());
        });
    };
    EXPECT_TRUE(commit(SpecialItemKind::Tnt, {20, 70, 20}));  // no TNT carried: nothing lit
    EXPECT_TRUE(d.arena.tnt_fuses.empty());
    // Slot 20 lies outside the hotbar (36 to 44), so the TNT has to be found in the rest of the
    // inventory; one of the two is used up.
    fake.set_slot_direct(a, 20, types::ItemStack{46, 2, 0, std::nullopt});
    EXPECT_TRUE(commit(SpecialItemKind::Tnt, {20, 70, 20}));
    ASSERT_EQ(d.arena.tnt_fuses.size(), 1U);
    EXPECT_EQ(d.arena.tnt_fuses[0].fuse_ticks, 52U);
    EXPECT_EQ(d.arena.tnt_fuses[0].location.x, 20.5);
    EXPECT_EQ(fake.inventory(a)[20]->count, 1);
    EXPECT_FALSE(commit(SpecialItemKind::Sponge, {22, 70, 20}));
    ASSERT_EQ(d.arena.sponges.size(), 1U);
    EXPECT_EQ(d.arena.sponges[0].second, 20U);
    EXPECT_TRUE(d.arena.is_player_placed_block({22, 70, 20}));
    // a dead player's placement does nothing
    d.arena.players.at(a).alive = false;
    // One TNT is still left in slot 20, so the unchanged fuse count comes from a being dead, not
    // from an empty inventory.
    EXPECT_TRUE(commit(SpecialItemKind::Tnt, {24, 70, 20}));
    EXPECT_EQ(d.arena.tnt_fuses.size(), 1U);
}

}  // namespace
}  // namespace orvane::dizeraz::test
