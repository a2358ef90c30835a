// The fast tick's moving parts in a running DizEraz match: fireballs, primed
// TNT, pearls, towers, sponges, water, creatures, dragons, compasses and the
// trap check, each against a small piece of built map.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver.hpp"

namespace orvane::dizeraz::test {
namespace {

using types::BlockState;
using types::ServerLanguage;

constexpr BlockState kStone = BlockState::from_id_meta(1);

// Remembers compass targets.
class CompassServer : public testkit::FakeServer {
public:
    std::map<Uuid, BlockPos> targets;
    void set_compass_target(const Uuid& player, BlockPos target) override {
        FakeServer::set_compass_target(player, target);
        targets[player] = target;
    }
};

struct Ticks : ::testing::Test {
    CompassServer fake;
    Driver d{arena_config({TeamColor::Red, TeamColor::Blue}, 2, 4), fake};
    std::string w;
    Uuid a, b, mate, foe2;
    std::vector<DamagePlayer> hurt;
    Ticks() {
        fake.set_language(ServerLanguage::En);
        std::vector<Uuid> u;
        for (const char* n : {"Ash", "Birch", "Cedar", "Dune"}) u.push_back(d.join(n));
        d.start();
        w = d.arena.config.world_name;
        a = u[0];
        for (const Uuid& x : u) {
            if (x == a) continue;
            if (d.arena.players.at(x).team == d.arena.players.at(a).team)
                mate = x;
            else if (b == Uuid{})
                b = x;
            else
                foe2 = x;
        }
        // a stone floor at y 69 from x 0 to 30, z 45 to 75
        for (int x = 0; x <= 30; ++x)
            for (int z = 45; z <= 75; ++z) fake.put_block(w, {x, 69, z}, kStone);
    }
    TeamColor team_of(const Uuid& u) { return *d.arena.players.at(u).team; }
    void put(const Uuid& u, double x, double y, double z) {
        fake.move_player(u, {x, y, z, 0.0F, 0.0F, true}, w);
    }
    FastTickResult tick() {
        std::lock_guard lock(d.arena_lock);
        FastTickResult r = d.arena.tick_fast(d.ctx());
        for (auto& e : d.arena.pending_effects)
            if (auto* dp = std::get_if<DamagePlayer>(&e)) hurt.push_back(*dp);
        d.arena.pending_effects.clear();
        d.arena.placement_invalidations.clear();
        return r;
    }
    std::size_t calls(std::string_view op, std::string_view detail) {
        const auto all = fake.calls();
        return static_cast<std::size_t>(std::ranges::count_if(
            all, [&](const auto& c) { return c.op == op && c.detail == detail; }));
    }
};

TEST_F(Ticks, TntFuseIsFiftyTwoTicksWithSmokeEveryFourth) {
    ActiveTntFuse t;
    t.owner = a;
    t.location = {10.5, 70.0, 60.5, 0.0F, 0.0F, false};
    t.owner_team = team_of(a);
    d.arena.tnt_fuses.push_back(t);
    fake.clear_records();
    int ticks = 0;
    while (!d.arena.tnt_fuses.empty() && ticks < 100) {
        tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 52);
    EXPECT_EQ(calls("spawn_particle", w + " 11"), 12U);
    const auto blasts = fake.explosions();
    ASSERT_EQ(blasts.size(), 1U);
    EXPECT_NEAR(blasts[0].y, 70.49, 1e-9);  // resting on the floor

    // Over the void it is lost without a blast.
    t.location = {200.5, 40.0, 200.5, 0.0F, 0.0F, false};
    d.arena.tnt_fuses.push_back(t);
    for (int i = 0; i < 52; ++i) tick();
    EXPECT_TRUE(d.arena.tnt_fuses.empty());
    EXPECT_EQ(fake.explosions().size(), 1U);
}

TEST_F(Ticks, FireballsStopBeforeWallsSkipTheirOwnerAtFirstAndExpire) {
    put(a, 100.5, 65.0, 100.5);
    put(b, 100.5, 65.0, 110.5);
    put(mate, 100.5, 65.0, 120.5);
    put(foe2, 100.5, 65.0, 130.5);
    fake.put_block(w, {10, 71, 62}, kStone);
    ActiveFireball f;
    f.owner = a;
    f.owner_team = team_of(a);
    f.velocity = {0.0, 0.0, 1.25};
    f.location = {10.5, 71.5, 60.5, 0.0F, 0.0F, false};
    d.arena.fireballs.push_back(f);
    tick();
    ASSERT_EQ(d.arena.fireballs.size(), 1U);
    EXPECT_NEAR(d.arena.fireballs[0].location.z, 61.75, 1e-9);
    tick();
    EXPECT_TRUE(d.arena.fireballs.empty());
    ASSERT_EQ(fake.explosions().size(), 1U);
    EXPECT_NEAR(fake.explosions()[0].z, 61.75, 1e-9);

    // Through its own thrower at age 0 it flies on; from age 2 it hits.
    f.location = {100.5, 66.0, 99.7, 0.0F, 0.0F, false};
    f.velocity = {0.0, 0.0, 0.3};
    d.arena.fireballs.push_back(f);
    tick();
    EXPECT_EQ(d.arena.fireballs.size(), 1U);
    d.arena.fireballs[0].age_ticks = 2;
    tick();
    EXPECT_TRUE(d.arena.fireballs.empty());
    EXPECT_EQ(fake.explosions().size(), 2U);

    // A team mate is never hit; a lifetime of 1 ends it without a blast.
    f.location = {100.5, 66.0, 119.0, 0.0F, 0.0F, false};
    f.age_ticks = 5;
    d.arena.fireballs.push_back(f);
    for (int i = 0; i < 4; ++i) tick();
    EXPECT_EQ(d.arena.fireballs.size(), 1U);
    d.arena.fireballs[0].lifetime_ticks = 1;
    tick();
    EXPECT_TRUE(d.arena.fireballs.empty());
    EXPECT_EQ(fake.explosions().size(), 2U);
}

TEST_F(Ticks, PearlsLandOnTopOrBesideBlocksAndHurtTheirThrower) {
    put(a, 12.5, 70.0, 50.5);
    ActiveEnderPearl p;
    p.owner = a;
    p.location = {10.5, 72.0, 60.5, 0.0F, 0.0F, false};
    p.velocity = {0.0, -1.0, 0.0};
    d.arena.ender_pearls.push_back(p);
    tick();
    tick();
    EXPECT_TRUE(d.arena.ender_pearls.empty());
    const auto snap = fake.get_player(a);
    EXPECT_NEAR(snap->location.y, 70.0, 1e-9);
    EXPECT_NEAR(snap->location.z, 60.5, 1e-9);
    ASSERT_EQ(hurt.size(), 1U);
    EXPECT_EQ(hurt[0].victim, a);
    EXPECT_FLOAT_EQ(hurt[0].amount, 5.0F);
    EXPECT_EQ(hurt[0].cause, plugin::DamageCause::Fall);

    // Into the side of a wall: 0.35 outside its face.
    for (int y = 70; y <= 73; ++y) fake.put_block(w, {20, y, 60}, kStone);
    p.location = {18.8, 71.2, 60.5, 0.0F, 0.0F, false};
    p.velocity = {0.4, 0.03, 0.0};
    d.arena.ender_pearls.push_back(p);
    for (int i = 0; i < 5 && !d.arena.ender_pearls.empty(); ++i) tick();
    EXPECT_TRUE(d.arena.ender_pearls.empty());
    EXPECT_NEAR(fake.get_player(a)->location.x, 19.65, 1e-9);

    // A dead thrower's pearl just vanishes.
    const auto before = fake.get_player(a)->location;
    d.arena.ender_pearls.push_back(p);
    d.arena.players.at(a).alive = false;
    tick();
    EXPECT_TRUE(d.arena.ender_pearls.empty());
    EXPECT_DOUBLE_EQ(fake.get_player(a)->location.x, before.x);
}

TEST_F(Ticks, TowersPlaceThreeBlocksATickAroundPlayers) {
    put(a, 13.5, 80.0, 60.5);
    ActivePopupTower t;
    t.owner = a;
    t.base = {13, 80, 60};
    for (int x = 10; x <= 16; ++x)
        t.block_queue.emplace_back(BlockPos{x, 80, 60}, BlockState::from_id_meta(35, 14));
    d.arena.popup_towers.push_back(t);
    fake.clear_records();
    tick();
    EXPECT_EQ(fake.batches().size(), 1U);
    EXPECT_EQ(fake.block(w, {12, 80, 60}), BlockState::from_id_meta(35, 14));
    EXPECT_TRUE(fake.block(w, {14, 80, 60}).is_air());
    tick();
    EXPECT_TRUE(d.arena.popup_towers.empty());
    EXPECT_TRUE(fake.block(w, {13, 80, 60}).is_air());  // inside the player, skipped for good
    EXPECT_EQ(fake.block(w, {16, 80, 60}), BlockState::from_id_meta(35, 14));
    EXPECT_TRUE(d.arena.block_tracker.is_player_placed({16, 80, 60}));
    EXPECT_EQ(fake.call_count("anticheat_movement_exempt_ticks"), 2U);
}

TEST_F(Ticks, SpongesExpireAndWaterSpreadsSixteenEntriesAPass) {
    fake.put_block(w, {5, 70, 50}, BlockState::from_id_meta(19));
    d.arena.sponges = {{{5, 70, 50}, 1}, {{6, 70, 50}, 0}, {{7, 70, 50}, 5}};
    tick();
    EXPECT_TRUE(fake.block(w, {5, 70, 50}).is_air());
    ASSERT_EQ(d.arena.sponges.size(), 1U);
    EXPECT_EQ(d.arena.sponges[0].second, 4U);

    for (int i = 0; i < 20; ++i) d.arena.water_queue.emplace_back(BlockPos{i, 90, 90}, 3);
    d.arena.tick = 998;
    tick();  // 999: no pass
    EXPECT_EQ(d.arena.water_queue.size(), 20U);
    tick();  // 1000
    EXPECT_EQ(d.arena.water_queue.size(), 4U);

    // Poured on the platform, it reaches seven blocks out and no farther.
    d.arena.water_queue.clear();
    fake.set_slot_direct(a, 36, types::ItemStack{326, 1, 0, std::nullopt});
    put(a, 10.5, 70.0, 58.5);
    ASSERT_TRUE(d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
        return ar.execute_water_bucket(a, BlockPos{10, 69, 60}, 1, 0, c.srv());
    }));
    for (int i = 0; i < 120; ++i) tick();
    EXPECT_TRUE(d.arena.water_queue.empty());
    EXPECT_EQ(fake.block(w, {17, 70, 60}), BlockState::from_id_meta(8, 7));
    EXPECT_EQ(fake.block(w, {10, 70, 53}), BlockState::from_id_meta(8, 7));
    EXPECT_TRUE(fake.block(w, {18, 70, 60}).is_air());
    EXPECT_FALSE(d.arena.block_tracker.is_player_placed({11, 70, 60}));
    EXPECT_EQ(d.arena.water_flow.at({11, 70, 60}), 1);
}

TEST_F(Ticks, BedbugsAndDefendersWalkAndStrikeEnemies) {
    for (const Uuid& u : {a, mate, foe2}) put(u, 200.5, 65.0, 200.5 + 5.0 * (u == a));
    put(b, 11.54, 70.0, 60.5);
    ActiveArenaMob bug = ActiveArenaMob::bedbug(a, team_of(a));
    bug.location = {10.5, 70.0, 60.5, 0.0F, 0.0F, true};
    bug.attack_cooldown_ticks = 10;
    d.arena.arena_mobs.push_back(bug);
    tick();
    EXPECT_NEAR(d.arena.arena_mobs[0].location.x, 10.5, 1e-9);  // 1.04 away: stays
    put(b, 11.55, 70.0, 60.5);
    d.arena.arena_mobs[0].location.x = 10.5;
    tick();
    EXPECT_NEAR(d.arena.arena_mobs[0].location.x, 10.72, 1e-9);
    for (int i = 0; i < 8; ++i) tick();
    ASSERT_EQ(hurt.size(), 1U);
    EXPECT_FLOAT_EQ(hurt[0].amount, 2.0F);
    EXPECT_EQ(hurt[0].attacker, a);
    EXPECT_EQ(static_cast<int>(hurt[0].cause), 6);
    d.arena.arena_mobs.clear();
    hurt.clear();

    ActiveArenaMob golem = ActiveArenaMob::dream_defender(a, team_of(a));
    golem.location = {9.5, 70.0, 60.5, 0.0F, 0.0F, true};
    golem.attack_cooldown_ticks = 1;
    d.arena.arena_mobs.push_back(golem);
    put(b, 11.5, 70.0, 60.5);
    tick();
    ASSERT_EQ(hurt.size(), 1U);
    EXPECT_FLOAT_EQ(hurt[0].amount, 6.5F);
    EXPECT_EQ(d.arena.arena_mobs[0].attack_cooldown_ticks, 25);
    // An invisible enemy is no target.
    hurt.clear();
    fake.set_invisible(b, true);
    d.arena.arena_mobs[0].attack_cooldown_ticks = 1;
    tick();
    EXPECT_TRUE(hurt.empty());
    // Below the void the mob is gone on the next tick.
    d.arena.arena_mobs[0].location.y = 20.0;
    tick();
    EXPECT_TRUE(d.arena.arena_mobs.empty());
}

TEST_F(Ticks, DragonsBreakOnlyPlayersBlocksAndHitOncePerTwentyTicks) {
    put(a, 10.5, 80.0, 61.5);
    for (const Uuid& u : {b, mate, foe2}) put(u, 200.5, 65.0, 200.5);
    const BlockPos placed{11, 80, 60}, map{9, 80, 60};
    fake.put_block(w, placed, BlockState::from_id_meta(35));
    fake.put_block(w, map, kStone);
    d.arena.block_tracker.record_change(placed, BlockState(0), true);
    ActiveDragon dr;
    dr.team = team_of(b);
    dr.location = {10.5, 80.5, 60.5, 0.0F, 0.0F, false};
    d.arena.dragons.push_back(dr);
    d.arena.tick = 1;
    tick();
    EXPECT_TRUE(fake.block(w, placed).is_air());
    EXPECT_EQ(fake.block(w, map), kStone);
    ASSERT_EQ(hurt.size(), 1U);
    EXPECT_FLOAT_EQ(hurt[0].amount, 6.0F);
    EXPECT_FALSE(hurt[0].attacker);
    d.arena.dragons[0].location = {10.5, 80.5, 60.5, 0.0F, 0.0F, false};
    tick();
    EXPECT_EQ(hurt.size(), 1U);
}

TEST_F(Ticks, CompassesPointAtTheNearestVisibleEnemy) {
    put(a, 10.5, 70.0, 60.5);
    put(b, 14.5, 70.0, 60.5);
    put(foe2, 12.5, 70.0, 60.5);
    put(mate, 11.5, 70.0, 60.5);
    d.arena.tick = 9;
    tick();
    EXPECT_EQ(fake.targets.at(a), (BlockPos{12, 70, 60}));
    d.arena.players.at(foe2).invisibility_ticks = 100;
    d.arena.tick = 19;
    tick();
    EXPECT_EQ(fake.targets.at(a), (BlockPos{14, 70, 60}));
    // Beds stand: no tracking line.
    EXPECT_EQ(std::ranges::count_if(fake.messages(), [](const auto& m) { return m.action_bar; }),
              0);
    for (auto& [c, t] : d.arena.teams) t.bed_alive = false;
    d.arena.tick = 29;
    tick();
    bool shown = false;
    for (const auto& m : fake.messages())
        if (m.action_bar && m.player == a && m.plain.starts_with("Tracking: ")) shown = true;
    EXPECT_TRUE(shown);
}

TEST_F(Ticks, ATrapTriggersOncePerCheckAndWaitsOutItsCooldown) {
    const TeamColor defending = team_of(b);
    TeamRuntime& t = d.arena.teams.at(defending);
    t.upgrades.trap_queue = {dizeraz_api::TrapType::Kind::ItsATrap,
                             dizeraz_api::TrapType::Kind::Alarm};
    const BlockPos bed = t.bed_foot;
    put(a, bed.x + 2.5, bed.y, bed.z + 0.5);
    put(mate, bed.x + 3.5, bed.y, bed.z + 0.5);
    d.arena.players.at(mate).trap_immunity_ticks = 1000;
    d.arena.tick = 998;
    EXPECT_TRUE(tick().trap_triggers.empty());  // 999
    d.arena.players.at(mate).trap_immunity_ticks = 0;
    auto found = tick().trap_triggers;  // 1000
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].team, defending);
    EXPECT_EQ(found[0].trap, dizeraz_api::TrapType::Kind::ItsATrap);
    EXPECT_EQ(found[0].defenders.size(), 2U);
    // Not committed: reported again on the next check.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tick().trap_triggers.empty());
    found = tick().trap_triggers;
    ASSERT_EQ(found.size(), 1U);
    ASSERT_TRUE(d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
        (void)ar.commit_trap_trigger_under_lock(found[0], c);
        return ar.teams.at(defending).trap_cooldown_ticks == 200;
    }));
    int first = 0;
    for (int i = 1; i <= 204 && first == 0; ++i)
        if (!tick().trap_triggers.empty()) first = i;
    EXPECT_EQ(first, 200);
}

}  // namespace
}  // namespace orvane::dizeraz::test
