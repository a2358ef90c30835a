// Health, potion effects, velocity and the anticheat forwardings on a wired
// server: the clamps, the packets and the calls the engine records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Sets health, potion effects and velocity through the server API and checks three results
// together: the packets sent to the player and his viewers, the state read back, and the values
// the anticheat double recorded. The API clamps or scales its input before it reaches a packet,
// while the anticheat is given the values as the caller passed them. Effects are also kept as
// state with an expiry tick, so later calls compare against earlier ones, and several tests depend
// on the order of their steps.
class Vitals : public WiredServer {};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST_F(Vitals, HealthAndFoodAreClampedAndZeroMarksThePlayerDead) {
    auto& a = join("Alpha");
    auto& b = join("Bravo", {2.5, 4, 0.5, 0, 0, true});
    struct Case {
        float health;
        std::int32_t food;
        float want_health;
        std::int32_t want_food;
        bool dead;
    };
    // The rows run on the same player in order. NaN and infinity both become full health, 25 is
    // cut to 20 and -3 raised to 0; food is held between 0 and 20. Only the fourth row ends at 0
    // and marks him dead, and the last one shows that health above 0 clears both flags again.
    const Case cases[] = {{kNaN, 10, 20, 10, false},
                          {std::numeric_limits<float>::infinity(), 30, 20, 20, false},
                          {25, -1, 20, 0, false},
                          {-3, 5, 0, 5, true},
                          {20, 20, 20, 20, false}};
    for (const auto& c : cases) {
        drain_all();
        api->set_health(a.uuid(), c.health, c.food);
        const auto got = only<cb::UpdateHealth>(a.drain());
        ASSERT_EQ(got.size(), 1U);
        EXPECT_EQ(got[0].health, c.want_health);
        EXPECT_EQ(got[0].food, c.want_food);
        EXPECT_EQ(a.player->dead.load(), c.dead);
        EXPECT_EQ(a.player->awaiting_respawn.load(), c.dead);
        // Viewers get one metadata packet for each call, even where the clamped health is 20 both
        // before and after.
        EXPECT_EQ(only<cb::EntityMetadataPacket>(b.drain()).size(), 1U);
    }
}

TEST_F(Vitals, EffectsComeAndGoWithTheEngineToldAndTheColourShown) {
    auto& a = join("Alpha");
    drain_all();
    api->add_potion_effect(a.uuid(), 1, 1, 200);  // speed: the engine first
    auto got = a.drain();
    const auto fx = only<cb::EntityEffect>(got);
    ASSERT_EQ(fx.size(), 1U);
    EXPECT_EQ(fx[0].amplifier, 1);
    EXPECT_EQ(fx[0].duration, 200);
    EXPECT_TRUE(fx[0].show_particles);
    const auto meta = only<cb::EntityMetadataPacket>(got);
    ASSERT_EQ(meta.size(), 1U);
    // Metadata index 7 is the colour of the potion particles, and 0 means none are shown.
    EXPECT_NE(std::get<std::int32_t>(*meta[0].metadata.get(7)), 0);
    const auto told = ac->calls("apply_potion_effect");
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].values, (std::vector<double>{1, 1, 200}));
    auto state = api->get_player_potion_effect(a.uuid(), 1);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->amplifier, 1);
    EXPECT_EQ(state->remaining_ticks, 200U);

    api->add_potion_effect(a.uuid(), 22, 1, 100);
    // Absorption gives 4 points a level and amplifiers count from 0, so amplifier 1 is 4 * (1 + 1)
    // = 8.
    EXPECT_EQ(api->get_player_absorption(a.uuid()), 8.0F);
    // A duration of 0 works as a removal and takes the absorption points with it.
    api->add_potion_effect(a.uuid(), 22, 0, 0);
    EXPECT_EQ(api->get_player_absorption(a.uuid()), 0.0F);
    drain_all();
    // The removal goes out even for an effect the player lacks.
    api->remove_potion_effect(a.uuid(), 14);
    EXPECT_EQ(only<cb::RemoveEntityEffect>(a.drain()).size(), 1U);
    EXPECT_EQ(ac->count("remove_potion_effect"), 1U);

    api->clear_potion_effects(a.uuid());
    got = a.drain();
    const auto removed = only<cb::RemoveEntityEffect>(got);
    // Only speed is left to clear: absorption went with the zero duration, and effect 14 was never
    // there.
    ASSERT_EQ(removed.size(), 1U);
    EXPECT_EQ(removed[0].effect_id, 1);
    EXPECT_EQ(std::get<std::int32_t>(*only<cb::EntityMetadataPacket>(got).at(0).metadata.get(7)),
              0);
    EXPECT_FALSE(api->get_player_potion_effect(a.uuid(), 1));
    // With no effects left, clearing sends nothing, unlike removing a single effect the player
    // lacks.
    api->clear_potion_effects(a.uuid());
    EXPECT_TRUE(a.drain().empty());
}

// The modifiers the player's own client walks by, as (uuid, amount) with operation 2.
using Mods = std::vector<std::pair<std::string, double>>;

// Checks the fixed parts of the packet and returns the part that varies. It uses EXPECT with an
// early return because ASSERT macros only work in functions that return void.
Mods speed_modifiers(const cb::EntityProperties& packet) {
    EXPECT_EQ(packet.properties.size(), 1U);
    if (packet.properties.empty()) return {};
    const auto& prop = packet.properties[0];
    EXPECT_EQ(prop.key, "generic.movementSpeed");
    // This is 0.1 as a float widened to double, compared exactly. The base never changes; effects
    // and sprinting appear only as modifiers, which the client applies on top.
    EXPECT_EQ(prop.value, 0.10000000149011612);
    Mods out;
    for (const auto& m : prop.modifiers) {
        // Operation 2 multiplies the total by 1 + amount, so an amount of 0.2 means 20 percent
        // faster.
        EXPECT_EQ(m.operation, 2);
        out.emplace_back(m.uuid.to_string(), m.amount);
    }
    return out;
}

// The client recognises a modifier by its uuid, so these have to stay fixed for a new list to
// replace the old one. Present modifiers come in the order sprint, speed, slowness.
constexpr auto kSpeedId = "91aeaa56-376b-4498-935b-2f7f68070635";
constexpr auto kSlowId = "7107de5e-7ce8-4030-940e-514c1f160890";
constexpr auto kSprintId = "662a6b8d-da3e-4c1c-8813-96ea6097278d";

TEST_F(Vitals, SpeedAndSlownessReachTheOwnClientAsItsMovementSpeed) {
    auto& a = join("Alpha");
    auto& b = join("Bravo", {2.5, 4, 0.5, 0, 0, true});
    // One step: the effect call to make, the sprinting state to set before it, and the full
    // modifier list expected afterwards. Amounts grow by level: speed is 0.2 * (amplifier + 1),
    // slowness -0.15 * (amplifier + 1), so slowness with amplifier 2 gives -0.45.
    struct Case {
        const char* what;
        std::int8_t effect, amplifier;
        std::int32_t duration;
        bool sprinting;
        Mods want;
    };
    // Each step builds on the one before: the list is always the whole set.
    const Case cases[] = {
        {"speed I", 1, 0, 200, false, {{kSpeedId, 0.20000000298023224}}},
        {"speed II", 1, 1, 200, false, {{kSpeedId, 0.40000000596046448}}},
        {"slowness too",
         2,
         0,
         200,
         false,
         {{kSpeedId, 0.40000000596046448}, {kSlowId, -0.15000000596046448}}},
        {"sprinting",
         2,
         2,
         200,
         true,
         {{kSprintId, 0.30000001192092896},
          {kSpeedId, 0.40000000596046448},
          {kSlowId, -0.45000001788139343}}},
        {"speed removed",
         1,
         0,
         0,
         true,
         {{kSprintId, 0.30000001192092896}, {kSlowId, -0.45000001788139343}}},
        {"slowness removed", 2, 0, 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sprinting is written straight into the state, which sends nothing by itself; the effect
        // call that follows builds the list and picks it up.
        a.player->state.lock()->sprinting = c.sprinting;
        drain_all();
        api->add_potion_effect(a.uuid(), c.effect, c.amplifier, c.duration);
        const auto got = only<cb::EntityProperties>(a.drain());
        // Holds for the last step too, where the list is empty: that packet must still go out, or
        // the client would keep walking with the old modifiers.
        ASSERT_EQ(got.size(), 1U);
        EXPECT_EQ(got[0].entity_id, a.player->entity_id.raw());
        const Mods mods = speed_modifiers(got[0]);
        ASSERT_EQ(mods.size(), c.want.size());
        for (std::size_t i = 0; i < mods.size(); ++i) {
            EXPECT_EQ(mods[i].first, c.want[i].first);
            // The tolerance is tight enough to matter: a plain 0.2 differs from the widened float
            // by about 3e-9 and would fail.
            EXPECT_NEAR(mods[i].second, c.want[i].second, 1e-12);
        }
        // The packet is for the player's own client, which works out its own movement; viewers are
        // not sent it.
        EXPECT_TRUE(only<cb::EntityProperties>(b.drain()).empty());
    }

    // Other effects leave it alone; clearing and a stronger speed send it.
    a.player->state.lock()->sprinting = false;
    api->add_potion_effect(a.uuid(), 5, 0, 200);
    EXPECT_TRUE(only<cb::EntityProperties>(a.drain()).empty());
    // The steps above ended with speed removed, so any speed counts as stronger here. Sprinting is
    // off as well, which leaves a single modifier.
    EXPECT_TRUE(api->add_potion_effect_if_stronger(a.uuid(), 1, 2, 200));
    auto got = only<cb::EntityProperties>(a.drain());
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(speed_modifiers(got[0]).size(), 1U);
    api->clear_potion_effects(a.uuid());
    got = only<cb::EntityProperties>(a.drain());
    ASSERT_EQ(got.size(), 1U);
    EXPECT_TRUE(speed_modifiers(got[0]).empty());
}

// A new effect wins with a higher amplifier, or with the same amplifier and more time left. The
// steps build on each other.
TEST_F(Vitals, StrongerEffectsReplaceWeakerOrShorterOnes) {
    auto& a = join("Alpha");
    api->add_potion_effect(a.uuid(), 1, 1, 100);
    // Ten times the duration does not make up for a lower amplifier.
    EXPECT_FALSE(api->add_potion_effect_if_stronger(a.uuid(), 1, 0, 1000));
    // An exact tie is refused, so repeating a call changes nothing.
    EXPECT_FALSE(api->add_potion_effect_if_stronger(a.uuid(), 1, 1, 100));
    EXPECT_TRUE(api->add_potion_effect_if_stronger(a.uuid(), 1, 1, 101));
    EXPECT_EQ(api->get_player_potion_effect(a.uuid(), 1)->remaining_ticks, 101U);
    // The amplifier decides first: level 2 for a single tick replaces level 1 with 101 ticks left.
    EXPECT_TRUE(api->add_potion_effect_if_stronger(a.uuid(), 1, 2, 1));
    EXPECT_EQ(api->get_player_potion_effect(a.uuid(), 1)->amplifier, 2);
    // A zero duration is refused here and stores nothing, although the slot is empty.
    EXPECT_FALSE(api->add_potion_effect_if_stronger(a.uuid(), 5, 0, 0));
    EXPECT_FALSE(api->get_player_potion_effect(a.uuid(), 5));
    // Expiring on the current tick counts as gone.
    server.current_tick_value.store(server.current_tick() + 1);
    EXPECT_FALSE(api->get_player_potion_effect(a.uuid(), 1));
    // The expired effect no longer counts in the comparison, so amplifier 0 now wins over what had
    // been amplifier 2.
    EXPECT_TRUE(api->add_potion_effect_if_stronger(a.uuid(), 1, 0, 5));
}

// Comparing and storing must be one step. If they were separate, several threads could find no
// effect, and each would report that it had won.
TEST_F(Vitals, ConcurrentStrongerCallsLetOneWin) {
    auto& a = join("Alpha");
    for (int round = 0; round < 20; ++round) {
        // Without this the effect from the previous round would tie with all four calls and nobody
        // would win.
        api->remove_potion_effect(a.uuid(), 5);
        std::atomic<int> wins{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [&] { wins += api->add_potion_effect_if_stronger(a.uuid(), 5, 1, 400); });
        for (auto& t : threads) t.join();
        // Read after all threads have joined. One call stores the effect and the other three then
        // meet an equal one and are refused.
        EXPECT_EQ(wins.load(), 1);
        a.drain();
    }
}

TEST_F(Vitals, VelocityIsScaledClampedAndNaNIgnored) {
    auto& a = join("Alpha");
    drain_all();
    api->apply_velocity_with_grace(a.uuid(), 10, 0.5, -10, 7);
    const auto v = only<cb::EntityVelocity>(a.drain());
    ASSERT_EQ(v.size(), 1U);
    // Velocity is sent in 1/8000 block per tick as a 16-bit number: 10 * 8000 = 80000 is cut to
    // 32767 and -80000 to -32768, while 0.5 gives 4000 untouched.
    EXPECT_EQ(v[0].velocity_x, 32767);
    EXPECT_EQ(v[0].velocity_y, 4000);
    EXPECT_EQ(v[0].velocity_z, -32768);
    const auto kb = ac->calls("register_knockback_with_grace");
    ASSERT_EQ(kb.size(), 1U);
    // The anticheat gets the speeds unscaled and unclamped, with the grace ticks as the last
    // value.
    EXPECT_EQ(kb[0].values, (std::vector<double>{10, 0.5, -10, 7}));
    EXPECT_EQ(a.player->velocity_epoch.load(), 1U);
    // A single NaN component drops the whole call: no packet is sent and the anticheat is not told
    // of a push the client never received.
    api->apply_velocity(a.uuid(), std::nan(""), 0, 0);
    EXPECT_TRUE(a.drain().empty());
    EXPECT_EQ(ac->count("register_knockback_with_grace"), 1U);
}

TEST_F(Vitals, AnticheatOperationsForwardTheirValues) {
    auto& a = join("Alpha");
    drain_all();
    api->anticheat_exempt_ticks(a.uuid(), 40);
    api->anticheat_movement_exempt_ticks(a.uuid(), 12);
    const types::BlockPos placed[] = {{1, 4, 1}, {2, 5, 2}};
    api->notify_block_placed_for_anticheat("world", placed);
    // An empty list is not forwarded, so one recorded call is expected below and not two.
    api->notify_block_placed_for_anticheat("world", {});
    api->anticheat_register_knockback(a.uuid(), 0.1, 0.2, 0.3);
    EXPECT_EQ(ac->calls("exempt_player_ticks").at(0).values, std::vector<double>{40});
    EXPECT_EQ(ac->calls("grant_movement_exempt_ticks").at(0).values, std::vector<double>{12});
    const auto places = ac->calls("record_recent_block_places");
    ASSERT_EQ(places.size(), 1U);
    EXPECT_EQ(places[0].world, "world");
    EXPECT_EQ(places[0].blocks.size(), 2U);
    // Plain knockback shares the call that takes a grace period and passes 0 for it.
    EXPECT_EQ(ac->calls("register_knockback_with_grace").at(0).values,
              (std::vector<double>{0.1, 0.2, 0.3, 0}));
    // These operations concern the anticheat alone, so the client must not notice them.
    EXPECT_TRUE(a.drain().empty());
}

// Nobody joins in this test, so anything recorded would come from the calls below. Each must
// return its neutral value or do nothing for a player who is not online.
TEST_F(Vitals, OfflinePlayersGetTheNeutralAnswers) {
    const auto ghost = types::offline_uuid("Ghost");
    api->set_health(ghost, 1, 1);
    api->add_potion_effect(ghost, 1, 1, 10);
    api->apply_velocity(ghost, 1, 1, 1);
    api->anticheat_exempt_ticks(ghost, 5);
    EXPECT_EQ(api->get_player_absorption(ghost), 0.0F);
    EXPECT_FALSE(api->is_player_sneaking(ghost));
    EXPECT_FALSE(api->get_player_potion_effect(ghost, 1));
    EXPECT_FALSE(api->add_potion_effect_if_stronger(ghost, 1, 1, 10));
    EXPECT_EQ(api->damage_player(ghost, 4, std::nullopt, plugin::DamageCause::Fall), 0);
    // Without a name, calls() covers every kind of call, so this shows that the engine was not
    // reached at all.
    EXPECT_TRUE(ac->calls().empty());
}

}  // namespace
}  // namespace orvane::server::ifacetest
