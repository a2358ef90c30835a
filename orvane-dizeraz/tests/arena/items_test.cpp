// Items the arena uses itself (potions, Magic Milk, pearls, buckets, the
// thrown and summoned special items), pickups, shared forge drops, summoned
// creatures and traps, in a running DizEraz match.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver.hpp"

namespace orvane::dizeraz::test {
namespace {

using dizeraz_api::SpecialItemKind;
using types::BlockState;
using types::ItemStack;
using types::ServerLanguage;

// Runs the arena's item code against a fake server in a started match of two teams of two. The
// tests call the arena through `with`, then read both sides of the result: the arena's own lists
// and counters, and the blocks, slots and entities of the fake. The roles hang on the team deal:
// `a` is the first to join, `mate` shares a's team, and `b` and `foe2` are the opponents in join
// order. An empty `Uuid{}` marks b as not yet found, so b is filled before foe2.
struct Match : ::testing::Test {
    testkit::FakeServer fake;
    Driver d{arena_config({TeamColor::Red, TeamColor::Blue}, 2, 4), fake};
    Uuid a, b, mate, foe2;
    Match() {
        fake.set_language(ServerLanguage::En);
        std::vector<Uuid> u;
        for (const char* n : {"Ash", "Birch", "Cedar", "Dune"}) u.push_back(d.join(n));
        d.start();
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
        // Slots 9 to 35 are the main inventory and 36 to 44 the hotbar. Emptying them takes away
        // what the start handed out, so an item found in a slot later was put there by the test
        // itself.
        for (const Uuid& x : u)
            for (std::uint32_t s = 9; s <= 44; ++s) fake.set_slot_direct(x, s, std::nullopt);
        // Yaw 0 and pitch 0 look level along +z. The velocities and start points expected for
        // pearls and fireballs are worked out from this position and view.
        fake.move_player(a, {10.5, 70.0, 60.5, 0.0F, 0.0F, true}, d.arena.config.world_name);
    }
    // Dereferences the optional team, so it may only be asked about a player who has been dealt
    // one.
    TeamColor team_of(const Uuid& u) { return *d.arena.players.at(u).team; }
    // Goes through the driver's `call` as a manager would and passes f's result back. The lambda
    // gets the server handle from the context because the item methods take it as a parameter.
    template <class F>
    auto with(F&& f) {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) { return f(ar, c.srv()); });
    }
};

TEST_F(Match, ConsumablesTakeTheItemAndApplyTheirEffects) {
    fake.set_slot_direct(a, 37, ItemStack{373, 1, 8206, std::nullopt});
    EXPECT_TRUE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.execute_consumable(a, SpecialItemKind::InvisibilityPotion, 37, 373, s);
    }));
    EXPECT_FALSE(fake.inventory(a)[37]);
    // 600 ticks are 30 seconds at 20 ticks a second. The arena keeps its own count beside the
    // potion effect sent to the client, and the two must agree, which is why the effect's duration
    // is compared below as well.
    EXPECT_EQ(d.arena.players.at(a).invisibility_ticks, 600U);
    EXPECT_TRUE(d.arena.players.at(a).last_footstep);
    const auto potions = fake.potion_calls();
    ASSERT_FALSE(potions.empty());
    EXPECT_EQ(potions.back().effect, 14);
    EXPECT_EQ(potions.back().duration, 600);

    // A speed potion of another damage value is not taken for a jump potion.
    fake.set_slot_direct(a, 9, ItemStack{373, 1, 8226, std::nullopt});
    // The use below also returns true, so the result alone cannot tell a refused potion from a
    // drunk one. The number of potion calls before and after it, together with the slot, shows
    // that nothing happened.
    const std::size_t before = fake.potion_calls().size();
    EXPECT_TRUE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.execute_consumable(a, SpecialItemKind::JumpPotion, 9, 373, s);
    }));
    EXPECT_EQ(fake.potion_calls().size(), before);
    EXPECT_TRUE(fake.inventory(a)[9]);

    fake.set_slot_direct(a, 10, ItemStack{335, 1, 0, std::nullopt});
    EXPECT_TRUE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.execute_consumable(a, SpecialItemKind::MagicMilk, 10, 335, s);
    }));
    // The immunity is counted in ticks and announced in seconds: 600 / 20 gives the 30 in the
    // message.
    EXPECT_EQ(d.arena.players.at(a).trap_immunity_ticks, 600U);
    EXPECT_TRUE(has_text(fake, a, "You drank Magic Milk! You won't trigger traps for 30 seconds."));

    fake.set_slot_direct(a, 11, ItemStack{322, 1, 0, std::nullopt});
    EXPECT_TRUE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.execute_consumable(a, SpecialItemKind::GoldenApple, 11, 322, s);
    }));
    // A golden apple sends two effects, 10 first and 22 second, so they are read from the end of
    // the record. The size check must come first, since `size() - 2` would wrap around on a
    // shorter list.
    const auto last = fake.potion_calls();
    ASSERT_GE(last.size(), 2U);
    EXPECT_EQ(last[last.size() - 2].effect, 10);
    EXPECT_EQ(last.back().effect, 22);
    // 2400 ticks are two minutes.
    EXPECT_EQ(last.back().duration, 2400);

    // False means that the call did not deal with the item at all. A fireball is no consumable, so
    // this method leaves it alone.
    EXPECT_FALSE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.execute_consumable(a, SpecialItemKind::Fireball, 11, 385, s);
    }));
    // A player who is not alive gets the same false, even for a kind that the method handles.
    d.arena.players.at(b).alive = false;
    EXPECT_FALSE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.execute_consumable(b, SpecialItemKind::MagicMilk, 10, 335, s);
    }));
}

TEST_F(Match, PearlsComeFromTheHeldSlotOrTheInventory) {
    // Slot 20 lies in the main inventory while the held hotbar index passed below is 0, which is
    // slot 36 and empty. The pearl can only be found by searching beyond the hand.
    fake.set_slot_direct(a, 20, ItemStack{368, 1, 0, std::nullopt});
    const types::Location at{10.5, 70.0, 60.5, 0.0F, 0.0F, true};
    EXPECT_TRUE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.execute_ender_pearl(a, at, 0, s);
    }));
    EXPECT_FALSE(fake.inventory(a)[20]);
    ASSERT_EQ(d.arena.ender_pearls.size(), 1U);
    const ActiveEnderPearl& p = d.arena.ender_pearls.front();
    // Looking level along +z puts the whole speed of 1.5 into z and leaves x at zero.
    EXPECT_NEAR(p.velocity.z, 1.5, 1e-9);
    EXPECT_NEAR(p.velocity.x, 0.0, 1e-9);
    // The pearl leaves from the eyes: 70.0 + 1.62 = 71.62.
    EXPECT_NEAR(p.location.y, 71.62, 1e-9);
    EXPECT_EQ(p.lifetime_ticks, 100U);
    // The list entry and the server entity are tied by this id. The assertion has to stop the test
    // on a missing entity, because the next line dereferences it.
    ASSERT_TRUE(fake.entity(p.entity_id));
    EXPECT_EQ(fake.entity(p.entity_id)->type, 65);
    // No pearl left: the use is swallowed without a throw.
    EXPECT_TRUE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.execute_ender_pearl(a, at, 0, s);
    }));
    EXPECT_EQ(d.arena.ender_pearls.size(), 1U);
}

TEST_F(Match, WaterBucketsPlaceAndScoopOnlyPlayersWater) {
    const std::string& w = d.arena.config.world_name;
    // The top bound is inclusive, and the first two cases sit on either side of it. Clicking the
    // top of a block at y 254 aims at 255 and is refused, while y 253 aims at 254 and is allowed.
    d.arena.config.bounds_max.y = 254;
    // `there` is the block already standing at the target, not the clicked one. A null `message`
    // means that no text is checked for that case.
    struct Case {
        BlockPos clicked;
        std::uint8_t face;
        BlockState there;
        bool placed;
        const char* message;
    };
    const std::vector<Case> cases{
        {{10, 254, 60},
         1,
         BlockState(0),
         false,
         "You can't place blocks outside the arena bounds!"},
        {{10, 253, 60}, 1, BlockState(0), true, nullptr},
        {{12, 70, 60}, 5, BlockState(31 << 4), true, nullptr},  // tall grass
        {{14, 70, 60}, 5, BlockState(1 << 4), false, nullptr},  // stone
        {{0, 65, 0},
         1,
         BlockState(0),
         false,
         "You can't place blocks near a spawn, bed, or generator!"},
    };
    for (const Case& c : cases) {
        // The water goes into the neighbour on the clicked face: face 1 is one up, face 5 is one
        // towards +x, so {12, 70, 60} with face 5 gives {13, 70, 60}.
        const BlockPos target = c.clicked.relative(static_cast<types::Direction>(c.face));
        fake.put_block(w, target, c.there);
        fake.set_slot_direct(a, 36, ItemStack{326, 1, 0, std::nullopt});
        // True comes back for refused placements too, since the arena has then dealt with the
        // click. Whether water was placed shows only in the block and the bucket.
        EXPECT_TRUE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
            return ar.execute_water_bucket(a, c.clicked, c.face, 0, s);
        }));
        // A block state holds the id above four bits of metadata, so 144 is 9 * 16 + 0, water with
        // metadata 0.
        EXPECT_EQ(fake.block(w, target) == BlockState(144), c.placed) << target.to_debug_string();
        // A placed bucket turns from 326 into the empty 325 in the same slot. A refusal must leave
        // the full one in the player's hand.
        EXPECT_EQ(fake.inventory(a)[36]->item_id, c.placed ? 325 : 326);
        if (c.message) {
            EXPECT_EQ(texts(fake, a).back(), c.message);
        }
    }
    // Placed water is remembered by its position. This record is what later tells a player's water
    // from water that belongs to the map.
    EXPECT_TRUE(d.arena.water_sources.contains(BlockPos{13, 70, 60}));
    // Face 255 names no side of a block, so there is no target and the use is left unhandled.
    EXPECT_FALSE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.execute_water_bucket(a, BlockPos{1, 1, 1}, 255, 0, s);
    }));

    // Map water stays; the placed water comes back into the bucket.
    fake.put_block(w, {30, 70, 60}, BlockState(144));
    fake.set_slot_direct(a, 36, ItemStack{325, 1, 0, std::nullopt});
    EXPECT_FALSE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.execute_empty_bucket(a, BlockPos{30, 70, 60}, 255, 0, s);
    }));
    // The same block and face as in the tall grass case lead back to {13, 70, 60}. The block, the
    // bucket and the record must change together, or the arena would still count water that is
    // gone.
    EXPECT_TRUE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.execute_empty_bucket(a, BlockPos{12, 70, 60}, 5, 0, s);
    }));
    EXPECT_EQ(fake.block(w, {13, 70, 60}), BlockState(0));
    EXPECT_EQ(fake.inventory(a)[36]->item_id, 326);
    EXPECT_FALSE(d.arena.water_sources.contains(BlockPos{13, 70, 60}));
}

TEST_F(Match, FireballCooldownIsTenTicks) {
    fake.set_slot_direct(a, 36, ItemStack{385, 5, 0, std::nullopt});
    const types::Location at{10.5, 70.0, 60.5, 0.0F, 0.0F, true};
    // Throws from the hand without a clicked block, hence the empty position and face 255. The
    // result is true during the cooldown as well, so the tests count fireballs and the stack
    // instead.
    auto throw_one = [&] {
        return with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
            return ar.execute_special_item(a, SpecialItemKind::Fireball, at, 0, 385, std::nullopt,
                                           255, s);
        });
    };
    d.arena.tick = 1000;
    EXPECT_TRUE(throw_one());
    // Nine ticks after the throw at 1000 the cooldown still holds: no second fireball appears and
    // the stack stays at 4. At 1010, exactly ten ticks later, the next throw works.
    d.arena.tick = 1009;
    EXPECT_TRUE(d.arena.is_fireball_on_cooldown(a));
    EXPECT_TRUE(throw_one());
    EXPECT_EQ(d.arena.fireballs.size(), 1U);
    EXPECT_EQ(fake.inventory(a)[36]->count, 4);
    d.arena.tick = 1010;
    EXPECT_FALSE(d.arena.is_fireball_on_cooldown(a));
    EXPECT_TRUE(throw_one());
    ASSERT_EQ(d.arena.fireballs.size(), 2U);
    const ActiveFireball& f = d.arena.fireballs.back();
    EXPECT_NEAR(f.velocity.z, 1.25, 1e-9);
    // The fireball starts 0.72 blocks ahead of the thrower, at z 61.22, and flies on along the
    // view.
    EXPECT_NEAR(f.location.z, 60.5 + 0.72, 1e-9);
    EXPECT_EQ(f.lifetime_ticks, 120U);
    EXPECT_EQ(f.owner_team, team_of(a));

    // Facing a wall at point-blank range the fireball starts at the eye.
    fake.put_block(d.arena.config.world_name, {10, 71, 61}, BlockState(1 << 4));
    d.arena.tick = 1020;
    EXPECT_TRUE(throw_one());
    // `back()` is read again here because f still refers to the earlier fireball, and a reference
    // need not survive the growth of the list.
    EXPECT_NEAR(d.arena.fireballs.back().location.z, 60.5, 1e-9);
}

TEST_F(Match, DreamDefendersSpawnAboveTheClickedBlockWithinTheBounds) {
    fake.set_slot_direct(a, 36, ItemStack{383, 2, 99, std::nullopt});
    const types::Location at{10.5, 70.0, 60.5, 90.0F, 10.0F, true};
    EXPECT_TRUE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.execute_special_item(a, SpecialItemKind::DreamDefender, at, 0, 383,
                                       BlockPos{10, 69, 62}, 1, s);
    }));
    ASSERT_EQ(d.arena.arena_mobs.size(), 1U);
    const ActiveArenaMob& m = d.arena.arena_mobs.front();
    // Face 1 of {10, 69, 62} leads to {10, 70, 62}. The creature stands in the middle of that
    // block, so 0.5 is added to x and z but not to y.
    EXPECT_DOUBLE_EQ(m.location.x, 10.5);
    EXPECT_DOUBLE_EQ(m.location.y, 70.0);
    EXPECT_DOUBLE_EQ(m.location.z, 62.5);
    // Only the yaw is taken over from the summoner. The pitch of 10 is dropped, so the creature
    // does not start out with its head tilted.
    EXPECT_FLOAT_EQ(m.location.pitch, 0.0F);
    EXPECT_FLOAT_EQ(m.location.yaw, 90.0F);
    EXPECT_TRUE(m.is_golem);
    // 4800 ticks are 240 seconds.
    EXPECT_EQ(m.lifetime_ticks, 4800U);
    ASSERT_TRUE(fake.entity(m.entity_id));
    EXPECT_EQ(fake.entity(m.entity_id)->type, 99);
    EXPECT_EQ(fake.inventory(a)[36]->count, 1);

    EXPECT_TRUE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        // A click far outside the arena is swallowed with true and answered by a text. The list
        // must still hold only the first creature.
        return ar.execute_special_item(a, SpecialItemKind::DreamDefender, at, 0, 383,
                                       BlockPos{500, 69, 62}, 1, s);
    }));
    EXPECT_EQ(texts(fake, a).back(), "You can't spawn a Dream Defender outside the arena bounds!");
    EXPECT_EQ(d.arena.arena_mobs.size(), 1U);
}

TEST(ArenaMobTags, NameTagShowsTeamHealthAndSeconds) {
    ActiveArenaMob m = ActiveArenaMob::dream_defender(Uuid{}, TeamColor::Blue);
    // Health and time are both rounded up: 37.4 shows as 38, and 4790 ticks are 239.5 seconds,
    // shown as 240.
    m.health = 37.4F;
    m.lifetime_ticks = 4790;
    const std::string en = ArenaRuntime::format_mob_nametag(m, true);
    EXPECT_NE(en.find("Dream Defender §c♥38 §7(240s)"), std::string::npos) << en;
    // `rfind` with position 0 can match only at the very start, so this checks that the tag begins
    // with the team's colour code.
    EXPECT_EQ(en.rfind(std::string(TeamColor(TeamColor::Blue).chat_code()), 0), 0U);
    // Rounding up also keeps a creature that is barely alive from showing zero health. The space
    // after the 1 in the searched text rules out 10 and the like.
    m.health = 0.2F;
    EXPECT_NE(ArenaRuntime::format_mob_nametag(m, true).find("♥1 "), std::string::npos);
    // A fresh bedbug shows 8 health and 15 seconds, and false as the second argument selects the
    // Chinese name.
    const ActiveArenaMob bug = ActiveArenaMob::bedbug(Uuid{}, TeamColor::Red);
    EXPECT_NE(ArenaRuntime::format_mob_nametag(bug, false).find("床虱 §c♥8 §7(15s)"),
              std::string::npos);
}

TEST_F(Match, PickupsAndForgeDropsSharedAtTheForge) {
    EXPECT_TRUE(d.arena.plan_player_pickup(a, ItemStack{265, 1, 0, std::nullopt}));
    d.arena.players.at(b).alive = false;
    EXPECT_FALSE(d.arena.plan_player_pickup(b, ItemStack{265, 1, 0, std::nullopt}));
    d.arena.players.at(b).alive = true;

    const TeamColor t = team_of(a);
    const types::Location forge = d.arena.teams.at(t).forge;
    const std::string& w = d.arena.config.world_name;
    // The additional members are written straight into the player map, because the running match
    // is already full. Each one tests one condition for a share: distance for `far` and `third`,
    // being alive for `dead`.
    const Uuid far = fake.add_player("Elm", w);
    d.arena.players.emplace(far, MatchPlayerState::joining(far, "Elm"));
    d.arena.players.at(far).team = t;
    const Uuid dead = fake.add_player("Fir", w);
    d.arena.players.emplace(dead, MatchPlayerState::joining(dead, "Fir"));
    d.arena.players.at(dead).team = t;
    d.arena.players.at(dead).alive = false;
    fake.move_player(a, forge, w);
    fake.move_player(mate, {forge.x + 1.0, forge.y, forge.z + 1.0, 0, 0, true}, w);
    fake.move_player(far, {forge.x + 3.0, forge.y, forge.z, 0, 0, true}, w);
    fake.move_player(dead, forge, w);
    const Uuid third = fake.add_player("Gum", w);
    d.arena.players.emplace(third, MatchPlayerState::joining(third, "Gum"));
    d.arena.players.at(third).team = t;
    // Two blocks from the forge still earns a share, while the three blocks of `far` do not.
    fake.move_player(third, {forge.x, forge.y, forge.z - 2.0, 0, 0, true}, w);

    // The drop is entered in both lists so that the pickup can be seen to clear both.
    d.arena.spawned_drops.insert(77);
    d.arena.record_forge_split_entity(EntityId(77), t, 2);
    // Entity id 0 and a share of 0 are ignored, so of the three calls only the one for 77 leaves a
    // record.
    d.arena.record_forge_split_entity(EntityId(0), t, 2);
    d.arena.record_forge_split_entity(EntityId(79), t, 0);
    EXPECT_EQ(d.arena.forge_split_drops.size(), 1U);
    const auto plan = with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        // The stack holds 3 but the record says 2, and the plan must carry the recorded 2. The
        // player who picks the item up is not among the recipients, having the stack already.
        return ar.commit_forge_split_pickup(a, EntityId(77), ItemStack{265, 3, 0, std::nullopt}, s);
    });
    ASSERT_TRUE(plan);
    std::vector<Uuid> want{mate, third};
    std::vector<Uuid> got = plan->recipients;
    // Both lists are sorted because only who receives a share matters, not in which order.
    std::ranges::sort(want);
    std::ranges::sort(got);
    EXPECT_EQ(got, want);
    EXPECT_EQ(plan->amount, 2);
    EXPECT_FALSE(d.arena.spawned_drops.contains(77));
    EXPECT_TRUE(d.arena.forge_split_drops.empty());

    // Item 264 yields no plan although a record exists. The record must go all the same, since its
    // entity has been picked up.
    d.arena.record_forge_split_entity(EntityId(78), t, 1);
    EXPECT_FALSE(with([&](ArenaRuntime& ar, plugin::ServerHandle& s) {
        return ar.commit_forge_split_pickup(a, EntityId(78), ItemStack{264, 1, 0, std::nullopt}, s);
    }));
    EXPECT_TRUE(d.arena.forge_split_drops.empty());
}

TEST_F(Match, ATrapFiresOnceThenCoolsDown) {
    const TeamColor defending = team_of(b);
    auto& up = d.arena.teams.at(defending).upgrades;
    up.trap_queue = {dizeraz_api::TrapType::Kind::Alarm, dizeraz_api::TrapType::Kind::ItsATrap};
    upgrades::PendingTrapTrigger trig;
    trig.arena_id = d.arena.config.id;
    trig.intruder = a;
    trig.intruder_name = "Ash";
    trig.intruder_team = team_of(a);
    trig.team = defending;
    trig.trap = dizeraz_api::TrapType::Kind::Alarm;
    trig.defenders = d.arena.members_in_game(defending);
    // Drops the result of the commit and returns the defending team's cooldown: 0 means that no
    // trap has fired, 200 that one has.
    auto commit = [&] {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            (void)ar.commit_trap_trigger_under_lock(trig, c);
            return ar.teams.at(defending).trap_cooldown_ticks;
        });
    };
    // A single tick of immunity is enough to stop the trap, and neither the queue nor the cooldown
    // is touched.
    d.arena.players.at(a).trap_immunity_ticks = 1;
    EXPECT_EQ(commit(), 0U);
    EXPECT_EQ(up.trap_queue.size(), 2U);
    d.arena.players.at(a).trap_immunity_ticks = 0;
    // A trap that fires also ends the intruder's invisibility. It leaves the queue and starts 200
    // ticks, or ten seconds, of cooldown.
    d.arena.players.at(a).invisibility_ticks = 300;
    EXPECT_EQ(commit(), 200U);
    EXPECT_EQ(up.trap_queue.size(), 1U);
    EXPECT_EQ(d.arena.players.at(a).invisibility_ticks, 0U);
    trig.trap = dizeraz_api::TrapType::Kind::ItsATrap;
    // No tick has passed, so this 200 is still the cooldown of the first trap. The unchanged queue
    // is what proves that the second one did not fire.
    EXPECT_EQ(commit(), 200U);
    EXPECT_EQ(up.trap_queue.size(), 1U);
    // The own team's trap never fires on its members.
    d.arena.teams.at(defending).trap_cooldown_ticks = 0;
    // The cooldown was cleared first so that it cannot be the cause of the refusal. The trigger
    // still names a's team, so foe2's real team has to be looked up in the arena.
    trig.intruder = foe2;
    EXPECT_EQ(commit(), 0U);
    // A team whose members are all out is no target.
    trig.intruder = a;
    // The trigger still lists its old defenders, so the refusal must come from the players'
    // present state and not from that list.
    for (const Uuid& u : d.arena.members_of(defending)) d.arena.players.at(u).eliminated = true;
    EXPECT_EQ(commit(), 0U);
    EXPECT_EQ(up.trap_queue.size(), 1U);
}

TEST_F(Match, HitsDeflectFireballsHurtEnemyCreaturesAndOpenNpcs) {
    const std::string& w = d.arena.config.world_name;
    // True means that the arena has dealt with the hit, which includes hits that do no harm.
    auto attack = [&](const Uuid& who, EntityId e) {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            return ar.handle_entity_attack(who, e, c.hooks, c.srv());
        });
    };
    // Yaw 90 looks towards -x, while the fireball and the golem stand at larger x. The deflected
    // flight and the push are measured along this view.
    fake.move_player(b, {10.5, 70.0, 60.5, 90.0F, 0.0F, true}, w);
    ActiveFireball f;
    f.owner = a;
    f.owner_team = team_of(a);
    f.entity_id = fake.spawn_object(w, 63, {11.5, 71.5, 60.5, 0, 0, false}, 0, 0, 0, 0);
    f.location = {11.5, 71.5, 60.5, 0.0F, 0.0F, false};
    f.velocity = {-1.25, 0.0, 0.0};
    d.arena.fireballs.push_back(f);
    EXPECT_TRUE(attack(b, f.entity_id));
    const ActiveFireball& back = d.arena.fireballs[0];
    // A deflected fireball changes sides completely: owner and team both become those of the
    // player who hit it. It also gets 100 ticks to live.
    EXPECT_EQ(back.owner, b);
    EXPECT_EQ(back.owner_team, team_of(b));
    EXPECT_EQ(back.lifetime_ticks, 100U);
    EXPECT_NEAR(back.velocity.x, -1.35, 1e-9);  // yaw 90: towards -x

    // A Dream Defender of a's team, hit by b with a diamond sword of a
    // Sharpness team: 7 + 1.25, then ten ticks of cover.
    d.arena.teams.at(team_of(b)).upgrades.sharpness = true;
    fake.set_slot_direct(b, 36 + fake.get_player(b)->held_slot, ItemStack{276, 1, 0, std::nullopt});
    ActiveArenaMob golem = ActiveArenaMob::dream_defender(a, team_of(a));
    golem.location = {12.5, 70.0, 60.5, 0.0F, 0.0F, true};
    golem.entity_id = fake.spawn_mob(w, 99, golem.location, std::nullopt);
    d.arena.arena_mobs.push_back(golem);
    EXPECT_TRUE(attack(b, golem.entity_id));
    EXPECT_FLOAT_EQ(d.arena.arena_mobs[0].health, 100.0F - 8.25F);
    EXPECT_EQ(d.arena.arena_mobs[0].hurt_cooldown_ticks, 10U);
    // The push is 0.4 blocks towards -x: 12.5 - 0.4 = 12.1.
    EXPECT_DOUBLE_EQ(d.arena.arena_mobs[0].location.x, 12.1);  // pushed along the yaw
    // The second hit falls within the ten ticks of cover. It is swallowed, and the health stays at
    // 91.75.
    EXPECT_TRUE(attack(b, golem.entity_id));
    EXPECT_FLOAT_EQ(d.arena.arena_mobs[0].health, 100.0F - 8.25F);
    // With the cover cleared, only the shared team can be the reason why the mate's hit does
    // nothing.
    d.arena.arena_mobs[0].hurt_cooldown_ticks = 0;
    fake.move_player(mate, {10.5, 70.0, 60.5, 90.0F, 0.0F, true}, w);
    EXPECT_TRUE(attack(mate, golem.entity_id));  // own side: no harm
    EXPECT_FLOAT_EQ(d.arena.arena_mobs[0].health, 100.0F - 8.25F);
    d.arena.arena_mobs[0].health = 1.0F;
    // One health is less than the 8.25 of the hit, so the golem dies. This also shows that the
    // mate's hit started no new cover, which would have blocked this one.
    EXPECT_TRUE(attack(b, golem.entity_id));
    EXPECT_TRUE(d.arena.arena_mobs.empty());
    EXPECT_FALSE(fake.entity(golem.entity_id));

    // NPCs: from 7 blocks the hit is swallowed; close by the shop opens.
    ASSERT_FALSE(d.arena.npcs.empty());
    // The binding copies the entry, an NPC's role paired with its location. Which role comes first
    // is left open, so the expected window is chosen by it below.
    const auto [id, npc] = *d.arena.npcs.begin();
    fake.move_player(a, {npc.second.x + 7.0, npc.second.y, npc.second.z, 0, 0, true}, w);
    EXPECT_TRUE(attack(a, EntityId(id)));
    EXPECT_FALSE(fake.open_window(a));
    fake.move_player(a, {npc.second.x + 1.0, npc.second.y, npc.second.z, 0, 0, true}, w);
    EXPECT_TRUE(attack(a, EntityId(id)));
    ASSERT_TRUE(fake.open_window(a));
    EXPECT_EQ(fake.open_window(a)->id,
              npc.first == ArenaNpcRole::Shop ? kItemShopWindow : kTeamUpgradesWindow);
    // An id that the arena does not know gives false, so the hit is left unhandled.
    EXPECT_FALSE(attack(a, EntityId(999999)));
}

}  // namespace
}  // namespace orvane::dizeraz::test
