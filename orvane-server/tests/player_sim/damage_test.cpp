// Damage pipeline, hurt frames, death and respawn on a synthetic server.
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "orvane/server/sim/damage.hpp"
#include "sim_fixture.hpp"

namespace orvane::server::simtest {
namespace {

using plugin::DamageCause;

types::ItemStack item(std::int16_t id, std::int8_t count = 1) {
    return types::ItemStack{id, count, 0, std::nullopt};
}

// One row of the reduction table. Armour runs helmet, chestplate, leggings, boots. Resistance is
// the effect's amplifier, counted from zero, so 0 is level I, 4 is level V and an empty value
// means no effect.
struct ReductionCase {
    const char* name;
    float amount;
    DamageCause cause;
    std::array<std::optional<types::ItemStack>, 4> armor;
    bool blocking;
    std::optional<std::uint8_t> resistance;
    float expected;
};

std::array<std::optional<types::ItemStack>, 4> diamond() {
    return {item(310), item(311), item(312), item(313)};
}
// Puts the enchantment on the boots, the last entry, of an otherwise plain diamond set. The other
// three pieces add armour points but no enchantment protection.
std::array<std::optional<types::ItemStack>, 4> with_enchant(std::int16_t ench, std::int16_t level) {
    auto a = diamond();
    a[3] = a[3]->with_enchants({{ench, level}});
    return a;
}

TEST(DamageReduction, WorkedNumbers) {
    const std::array<std::optional<types::ItemStack>, 4> none{};
    // Each armour point takes 4%, so 20 points turn 10 into 2. Enchantment points then take 3%
    // each, up to 20 points: feather falling IV gives 12 points, or 36%, and leaves 6.4, while
    // level X would give 30, is cut to 20 and leaves 4. Blocking turns 5 into 3, which is (1 + 5)
    // / 2. Each resistance level takes 20%.
    const ReductionCase cases[] = {
        {"full diamond keeps 20% of melee", 10, DamageCause::Melee, diamond(), false, {}, 2.0F},
        {"fall ignores armour points", 10, DamageCause::Fall, diamond(), false, {}, 10.0F},
        {"feather falling IV on fall", 10, DamageCause::Fall, with_enchant(2, 4), false, {}, 6.4F},
        {"protection IV on melee",
         10,
         DamageCause::Melee,
         with_enchant(0, 4),
         false,
         {},
         2.0F * 0.88F},
        {"projectile protection II",
         10,
         DamageCause::Projectile,
         with_enchant(4, 2),
         false,
         {},
         2.0F * 0.88F},
        {"projectile protection ignored for melee",
         10,
         DamageCause::Melee,
         with_enchant(4, 2),
         false,
         {},
         2.0F},
        {"fire protection with armour",
         10,
         DamageCause::Fire,
         with_enchant(1, 1),
         false,
         {},
         2.0F * 0.94F},
        {"magic ignores points", 10, DamageCause::Effect, diamond(), false, {}, 10.0F},
        {"void ignores everything", 10, DamageCause::Void, with_enchant(0, 4), true, 4, 10.0F},
        {"sword blocking halves melee", 5, DamageCause::Melee, none, true, {}, 3.0F},
        {"sword blocking does not halve fall", 5, DamageCause::Fall, none, true, {}, 5.0F},
        {"resistance I", 10, DamageCause::Melee, none, false, 0, 8.0F},
        {"resistance V blocks all", 10, DamageCause::Melee, none, false, 4, 0.0F},
        {"epf capped at 20", 10, DamageCause::Fall, with_enchant(2, 10), false, {}, 10.0F * 0.4F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The function takes blocking before the armour, unlike the order of the fields in the
        // row.
        EXPECT_NEAR(reduce_damage(c.amount, c.cause, c.blocking, c.armor, c.resistance), c.expected,
                    1e-5);
    }
}

// The pieces add up as 1+3+2+1 for leather, 2+5+3+1 for gold and 3+8+6+3 for diamond.
TEST(DamageReduction, ArmourPointsTable) {
    using combat::total_armor_points;
    const std::array<std::optional<types::ItemStack>, 4> leather{item(298), item(299), item(300),
                                                                 item(301)};
    const std::array<std::optional<types::ItemStack>, 4> gold{item(314), item(315), item(316),
                                                              item(317)};
    // Each entry must give nothing for its own reason: two armour ids with a count of zero, an
    // empty slot, and an item that is no armour.
    const std::array<std::optional<types::ItemStack>, 4> empty_count{item(310, 0), item(311, 0),
                                                                     std::nullopt, item(1)};
    EXPECT_EQ(total_armor_points(leather), 7);
    EXPECT_EQ(total_armor_points(gold), 11);
    EXPECT_EQ(total_armor_points(diamond()), 20);
    EXPECT_EQ(total_armor_points(empty_count), 0);
}

// Counts the damage and death events each test causes. The listeners only observe and change
// nothing in the events, so the results come from the pipeline itself.
struct DamageTest : SimFixture {
    std::atomic<int> damage_events{0};
    std::atomic<int> death_events{0};
    // The amounts as listeners saw them, which inside hurt frames is the excess over the last hit
    // and not the full amount.
    std::vector<float> offered;  // guarded by log_mutex

    void SetUp() override {
        SimFixture::SetUp();
        server.event_bus->register_listener<plugin::PlayerDamageEvent>(
            "test", plugin::EventPriority::Normal, [this](plugin::PlayerDamageEvent& e) {
                ++damage_events;
                std::lock_guard g(log_mutex);
                offered.push_back(e.amount);
            });
        server.event_bus->register_listener<plugin::PlayerDeathEvent>(
            "test", plugin::EventPriority::Normal,
            [this](plugin::PlayerDeathEvent&) { ++death_events; });
    }

    // HurtState takes the last damage first and the ticks second, the reverse of the parameters
    // here.
    void set_hurt(ConnectedPlayer& p, std::uint8_t ticks, float last) {
        auto g = p.hurt_state.lock();
        *g = HurtState{last, ticks};
    }
    float health(ConnectedPlayer& p) {
        auto l = p.state.read();
        return l->health;
    }
    // Status 2 is the hurt animation in this protocol.
    static bool has_status(const std::vector<PlayClientbound>& ps, std::int8_t status) {
        for (const auto& s : TestPlayer::only<cb::EntityStatus>(ps)) {
            if (s.status == status) return true;
        }
        return false;
    }
};

// With more than 10 hurt ticks left, only the part above the last damage counts: 5 against 3
// offers 2, and health goes from 20 to 18. The timer keeps its 15 ticks while the last damage
// rises to 5, so a further hit must beat 5. There is no animation or sound, but the victim still
// gets the new health.
TEST_F(DamageTest, PartialHitInsideHurtFrames) {
    auto& v = add_player("Victim");
    auto& w = add_player("Watcher");
    set_hurt(*v.player, 15, 3.0F);
    EXPECT_EQ(
        damage_player_checked(*ctx, v.player->uuid(), 5.0F, std::nullopt, DamageCause::Effect),
        kHitPartial);
    ASSERT_EQ(offered.size(), 1U);
    EXPECT_FLOAT_EQ(offered[0], 2.0F);
    EXPECT_FLOAT_EQ(health(*v.player), 18.0F);
    EXPECT_EQ(v.player->hurt_state.lock()->hurt_ticks, 15);
    EXPECT_FLOAT_EQ(v.player->hurt_state.lock()->last_damage, 5.0F);
    const auto seen = w.drain();
    EXPECT_FALSE(has_status(seen, 2));
    EXPECT_TRUE(sounds.empty());
    const auto own = v.drain();
    ASSERT_EQ(TestPlayer::only<cb::UpdateHealth>(own).size(), 1U);
}

// 3 does not exceed the last damage of 4, so the hit ends before any event is fired and health
// stays at 20.
TEST_F(DamageTest, HitBelowLastDamageInsideFramesDoesNothing) {
    auto& v = add_player("Victim");
    set_hurt(*v.player, 12, 4.0F);
    EXPECT_EQ(damage_player_checked(*ctx, v.player->uuid(), 3.0F, std::nullopt, DamageCause::Melee),
              kHitNone);
    EXPECT_EQ(damage_events, 0);
    EXPECT_FLOAT_EQ(health(*v.player), 20.0F);
}

// The boundary value: at 10 ticks the protected half is over, so the last damage of 9 no longer
// matters and a hit of 3 lands in full. It restarts the timer at 20 and becomes the new last
// damage.
TEST_F(DamageTest, HurtTicksTenIsAFullHit) {
    auto& v = add_player("Victim");
    auto& w = add_player("Watcher");
    // The hurt status goes to those tracking the victim, so the watcher has to track him first.
    track(w, v);
    set_hurt(*v.player, 10, 9.0F);
    EXPECT_EQ(damage_player_checked(*ctx, v.player->uuid(), 3.0F, std::nullopt, DamageCause::Melee),
              kHitFull);
    EXPECT_EQ(v.player->hurt_state.lock()->hurt_ticks, 20);
    EXPECT_FLOAT_EQ(v.player->hurt_state.lock()->last_damage, 3.0F);
    EXPECT_TRUE(has_status(w.drain(), 2));
    ASSERT_EQ(sounds.size(), 1U);
    EXPECT_EQ(sounds[0].name, "game.player.hurt");
    // The pitch varies from hit to hit, so only its range can be pinned.
    EXPECT_GE(sounds[0].pitch, 0.85F);
    EXPECT_LE(sounds[0].pitch, 1.15F);
}

// Creative mode blocks melee but not the void; spectator mode blocks both. Only the one void hit
// gets through, taking health from 20 to 16.
TEST_F(DamageTest, ImmunityByModeAndCause) {
    auto& v = add_player("Victim");
    {
        auto l = v.player->state.lock();
        l->gamemode = types::GameMode::Creative;
    }
    EXPECT_EQ(damage_player_checked(*ctx, v.player->uuid(), 4.0F, std::nullopt, DamageCause::Melee),
              kHitNone);
    EXPECT_EQ(damage_player_checked(*ctx, v.player->uuid(), 4.0F, std::nullopt, DamageCause::Void),
              kHitFull);
    EXPECT_FLOAT_EQ(health(*v.player), 16.0F);
    // Void leaves the hurt frames alone.
    EXPECT_EQ(v.player->hurt_state.lock()->hurt_ticks, 0);
    {
        auto l = v.player->state.lock();
        l->gamemode = types::GameMode::Spectator;
    }
    EXPECT_EQ(damage_player_checked(*ctx, v.player->uuid(), 4.0F, std::nullopt, DamageCause::Void),
              kHitNone);
    EXPECT_FLOAT_EQ(health(*v.player), 16.0F);
}

// Zero, negative, infinite and NaN amounts are refused, as is a victim who is not online.
// Listeners must never see such an amount, hence the check for no events.
TEST_F(DamageTest, InvalidAmountsAndOfflineVictims) {
    auto& v = add_player("Victim");
    // NaN needs its own case, since each ordered comparison with it is false and a plain test for
    // amounts at or below zero would let it pass.
    for (float a : {0.0F, -1.0F, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(
            damage_player_checked(*ctx, v.player->uuid(), a, std::nullopt, DamageCause::Melee),
            kHitNone);
    }
    EXPECT_EQ(damage_player_checked(*ctx, common::Uuid{}, 5.0F, std::nullopt, DamageCause::Melee),
              kHitNone);
    EXPECT_EQ(damage_events, 0);
}

// Damage that is cancelled completely returns before the event, so listeners are not called for a
// hit of zero.
TEST_F(DamageTest, ResistanceVAndFireResistanceFireNoEvent) {
    auto& v = add_player("Victim");
    {
        // Effect 11 is resistance and 12 is fire resistance, each given as amplifier and duration.
        // Amplifier 4 is level V, which takes 5 times 20%, or everything.
        auto g = v.player->potion_effects.lock();
        (*g)[11] = {4, 1000};
        (*g)[12] = {0, 1000};
    }
    EXPECT_EQ(
        damage_player_checked(*ctx, v.player->uuid(), 10.0F, std::nullopt, DamageCause::Melee),
        kHitNone);
    EXPECT_EQ(damage_player_checked(*ctx, v.player->uuid(), 10.0F, std::nullopt, DamageCause::Fire),
              kHitNone);
    EXPECT_EQ(damage_events, 0);
}

// A fall of exactly 4 damage still plays the small sound; 4.5 plays the big one.
TEST_F(DamageTest, FallSounds) {
    auto& v = add_player("Victim");
    EXPECT_EQ(damage_player_checked(*ctx, v.player->uuid(), 4.0F, std::nullopt, DamageCause::Fall),
              kHitFull);
    // Without this the second fall would come inside the hurt frames, count only its extra 0.5 as
    // a partial hit and play no sound.
    v.player->reset_hurt_frames();
    EXPECT_EQ(damage_player_checked(*ctx, v.player->uuid(), 4.5F, std::nullopt, DamageCause::Fall),
              kHitFull);
    ASSERT_EQ(sounds.size(), 2U);
    EXPECT_EQ(sounds[0].name, "game.player.hurt.fall.small");
    EXPECT_EQ(sounds[1].name, "game.player.hurt.fall.big");
}

// Absorption is used up before health: of 6 damage it takes 4, and the other 2 bring health to 18.
TEST_F(DamageTest, AbsorptionTakesFirst) {
    auto& v = add_player("Victim");
    auto& w = add_player("Watcher");
    track(w, v);
    *v.player->absorption.lock() = 4.0F;
    EXPECT_EQ(
        damage_player_checked(*ctx, v.player->uuid(), 6.0F, std::nullopt, DamageCause::Effect),
        kHitFull);
    EXPECT_FLOAT_EQ(*v.player->absorption.lock(), 0.0F);
    EXPECT_FLOAT_EQ(health(*v.player), 18.0F);
    // Both the spent absorption and the new health have to reach a tracker in a single metadata
    // packet.
    EXPECT_EQ(TestPlayer::only<cb::EntityMetadataPacket>(w.drain()).size(), 1U);
}

// Death and respawn both finish inside the damage call, so the state checked right after it is
// already that of the respawned player. The setup dirties each piece of state that respawning has
// to reset, and starts the victim away from spawn.
TEST_F(DamageTest, FatalHitRunsDeathAndRespawnAtSpawn) {
    auto& v = add_player("Victim", "world", 47, {100.5, 70, -30.5, 0, 0, true});
    auto& k = add_player("Killer");
    {
        auto l = v.player->state.lock();
        l->inventory.slots[36] = item(276);
        l->food = 3;
        l->sprinting = true;
    }
    {
        auto g = v.player->cursor_item.lock();
        *g = item(1, 5);
    }
    {
        auto g = v.player->potion_effects.lock();
        (*g)[1] = {0, 1000};
    }
    v.player->invisible = true;
    v.player->open_window_id = 50;
    // Discards the packets from setup, so the ones counted below come from the death alone.
    drain_all();

    // 25 against 20 health is fatal with no armour worn.
    EXPECT_EQ(
        damage_player_checked(*ctx, v.player->uuid(), 25.0F, k.player->uuid(), DamageCause::Melee),
        kHitFull);
    EXPECT_EQ(death_events, 1);
    const auto own = v.drain();
    const auto close = TestPlayer::only<cb::CloseWindow>(own);
    ASSERT_EQ(close.size(), 1U);
    // The window open at death has to be closed on the client under its own id.
    EXPECT_EQ(close[0].window_id, 50);
    const auto chat = TestPlayer::only<cb::ChatMessage>(k.drain());
    ASSERT_EQ(chat.size(), 1U);
    EXPECT_NE(chat[0].message.to_json_string_legacy().find("Victim was slain by Killer."),
              std::string::npos);

    auto l = v.player->state.read();
    const auto& st = *l;
    // No listener asked to keep the inventory, so both the slots and the cursor stack are emptied.
    for (const auto& s : st.inventory.slots) EXPECT_FALSE(s.has_value());
    EXPECT_FALSE(v.player->cursor_item.lock()->has_value());
    const auto spawn = server.default_world()->spawn_location();
    EXPECT_DOUBLE_EQ(st.location.x, spawn.x);
    EXPECT_DOUBLE_EQ(st.location.z, spawn.z);
    EXPECT_FLOAT_EQ(st.health, 20.0F);
    EXPECT_EQ(st.food, 20);
    EXPECT_FLOAT_EQ(st.saturation, 5.0F);
    EXPECT_FALSE(st.sprinting);
    EXPECT_TRUE(v.player->potion_effects.lock()->empty());
    EXPECT_FALSE(v.player->invisible);
    // All three flags must be down again; one left up would leave the player stuck in a stage of
    // dying.
    EXPECT_FALSE(v.player->dead);
    EXPECT_FALSE(v.player->dying);
    EXPECT_FALSE(v.player->awaiting_respawn);
    EXPECT_EQ(v.player->open_window_id, 0);
    // Each respawn step runs exactly once for one death.
    EXPECT_EQ(count_calls("force_respawn"), 1U);
    EXPECT_EQ(count_calls("ac_respawn"), 1U);
    EXPECT_EQ(count_calls("detach"), 1U);
}

// A listener can silence the death message and let the player keep the items. The stack on the
// cursor belongs to those items, so it has to move into the inventory.
TEST_F(DamageTest, DeathListenerRemovesMessageAndKeepsInventory) {
    server.event_bus->register_listener<plugin::PlayerDeathEvent>(
        "test", plugin::EventPriority::High, [](plugin::PlayerDeathEvent& e) {
            e.death_message.reset();
            e.keep_inventory = true;
        });
    auto& v = add_player("Victim");
    auto& o = add_player("Other");
    {
        auto l = v.player->state.lock();
        l->inventory.slots[9] = item(264, 3);
    }
    {
        auto g = v.player->cursor_item.lock();
        *g = item(264, 2);
    }
    EXPECT_EQ(damage_player_checked(*ctx, v.player->uuid(), 30.0F, std::nullopt, DamageCause::Void),
              kHitFull);
    EXPECT_TRUE(TestPlayer::only<cb::ChatMessage>(o.drain()).empty());
    auto l = v.player->state.read();
    int diamonds = 0;
    for (const auto& s : l->inventory.slots) {
        if (s && s->item_id == 264) diamonds += s->count;
    }
    // The 3 in slot 9 plus the 2 from the cursor. The sum is taken over all slots, so the test
    // does not depend on where the cursor stack lands.
    EXPECT_EQ(diamonds, 5);
    EXPECT_FALSE(v.player->cursor_item.lock()->has_value());
}

// A listener may name a respawn world that does not exist. The player then stays in the current
// world but still moves to the requested position, and the respawn goes through.
TEST_F(DamageTest, RespawnIntoUnregisteredWorldTeleportsInPlace) {
    server.event_bus->register_listener<plugin::PlayerRespawnEvent>(
        "test", plugin::EventPriority::Normal, [](plugin::PlayerRespawnEvent& e) {
            e.world = "nowhere";
            e.position = types::Location{7.5, 80, 7.5, 0, 0, false};
        });
    auto& v = add_player("Victim");
    EXPECT_EQ(damage_player_checked(*ctx, v.player->uuid(), 30.0F, std::nullopt, DamageCause::Void),
              kHitFull);
    EXPECT_EQ(v.player->current_world(), "world");
    auto l = v.player->state.read();
    EXPECT_DOUBLE_EQ(l->location.x, 7.5);
    EXPECT_DOUBLE_EQ(l->location.y, 80);
    EXPECT_EQ(count_calls("force_respawn"), 1U);
}

// Fatal hits racing from several threads: one death sequence only. The
// death listener holds the dying thread until every other hit has returned,
// so no hit can land after the respawn.
TEST_F(DamageTest, DeathRunsExactlyOnceUnderConcurrentDamage) {
    constexpr int kThreads = 8;
    std::mutex m;
    std::condition_variable cv;
    int finished = 0;
    std::atomic<int> in_listener{0};
    server.event_bus->register_listener<plugin::PlayerDeathEvent>(
        "test", plugin::EventPriority::High, [&](plugin::PlayerDeathEvent&) {
            ++in_listener;
            std::unique_lock l(m);
            // Waiting releases the mutex, which the other seven threads need in order to report.
            // The time limit keeps a hit that blocks behind the dying thread from hanging the
            // test.
            cv.wait_for(l, std::chrono::seconds(10), [&] { return finished == kThreads - 1; });
        });
    auto& v = add_player("Victim");
    for (int round = 0; round < 20; ++round) {
        {
            auto l = v.player->state.lock();
            // With 1 health left, any of the 5-damage hits is fatal, so all eight threads compete
            // to start the death.
            l->health = 1.0F;
        }
        {
            std::lock_guard l(m);
            // The previous round ended with this at 8. Unless it is reset before the threads
            // start, the listener would wait for a 7 that never comes.
            finished = 0;
        }
        const int before = death_events;
        // Holds the threads until all eight are ready, so their hits overlap as much as possible.
        std::barrier start(kThreads);
        std::vector<std::thread> threads;
        std::atomic<int> full_hits{0};
        for (int t = 0; t < kThreads; ++t) {
            // The index is captured by value because the loop goes on changing it; the rest may be
            // captured by reference, since the threads are joined within the round.
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // Even threads use void damage and odd ones melee, so the two causes race against
                // each other as well.
                const auto cause = t % 2 == 0 ? DamageCause::Void : DamageCause::Melee;
                const auto d =
                    damage_player_checked(*ctx, v.player->uuid(), 5.0F, std::nullopt, cause);
                if (d == kHitFull) ++full_hits;
                // The dying thread returns only after the others: it stays in the listener.
                std::lock_guard l(m);
                ++finished;
                // Wakes the listener, which goes on only once the seventh of the other threads has
                // reported.
                cv.notify_all();
            });
        }
        for (auto& th : threads) th.join();
        EXPECT_EQ(death_events - before, 1) << "round " << round;
        EXPECT_GE(full_hits, 1);
        EXPECT_FALSE(v.player->dead);
        auto l = v.player->state.read();
        EXPECT_FLOAT_EQ(l->health, 20.0F);
        // Clears the hurt frames this round may have left, so the next round's hits are not
        // weakened by them.
        v.player->reset_hurt_frames();
    }
    // One entry for each of the 20 rounds.
    EXPECT_EQ(in_listener, 20);
}

}  // namespace
}  // namespace orvane::server::simtest
