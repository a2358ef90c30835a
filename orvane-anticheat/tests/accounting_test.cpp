// Violation accounting: the action table, forced cancels, refunds, resets and
// the decay of counters, buffers and levels at any tick rate.
#include <cmath>
#include <limits>

#include "engine_fixture.hpp"

namespace {

using namespace orvane::anticheat;
using namespace orvane::anticheat::testing;
using orvane::types::Location;

// Fixture with helpers that feed violations straight into the engine, skipping the packet and
// movement checks that would normally produce them. A test can therefore choose the exact amount
// and look at nothing but the bookkeeping: the level, the chosen action and the decay.
class Accounting : public EngineTest {
protected:
    // Fetches the compiled settings on each call, so an amount recorded after `rebuild` or
    // `set_check_enabled` is judged by the settings then in force. An empty result means nothing
    // was recorded.
    std::optional<CheckViolation> record(CheckType check, double amount, bool allow_setback) {
        auto compiled = engine->compiled();
        return state([&](PlayerCheckData& p) {
            return engine->record_violation(*compiled, p, check, amount, allow_setback, "why");
        });
    }
    // The finding itself brings its check, amount and forced-cancel flag, so only the setback
    // permission is passed beside it. It is off by default.
    std::optional<CheckViolation> record_finding(WorldFinding f, bool allow_setback = false) {
        auto compiled = engine->compiled();
        return state([&](PlayerCheckData& p) {
            return engine->record_protocol_finding(*compiled, p, f, allow_setback);
        });
    }
    double level(CheckType c) {
        return state([&](PlayerCheckData& p) { return p.vl_of(c); });
    }
};

// The level is the running sum: the first 2.0 only alerts, 4.0 already cancels, and 14.0 still
// cancels although it lies past the maximum of 12.0. Going over the maximum neither clamps the
// level nor starts it again. Exact comparison works because sums of 2.0 have no rounding.
TEST_F(Accounting, ReachAlertsThenCancelsAndKeepsCancelling) {
    const auto first = record(CheckType::Reach, 2.0, false);
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::holds_alternative<action::Alert>(first->action));
    EXPECT_FALSE(first->cancel);
    for (double expected : {4.0, 6.0, 8.0, 10.0, 12.0, 14.0}) {
        const auto v = record(CheckType::Reach, 2.0, false);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->vl, expected);
        EXPECT_EQ(v->vl_added, 2.0);
        EXPECT_EQ(v->max_vl, 12.0);
        EXPECT_TRUE(std::holds_alternative<action::Cancel>(v->action));
        EXPECT_TRUE(v->cancel);
    }
}

// Each row records its whole level as one amount on a freshly rebuilt engine, so no row inherits a
// level from the row before.
TEST_F(Accounting, DecisionTable) {
    const Location ground{1, 2, 3, 0, 0, true};
    struct Case {
        const char* name;
        CheckType check;
        const char* action;
        double vl;
        bool allow_setback;
        bool auto_kick;
        // Compared with the action variant's `index()`, so reordering the alternatives of that
        // variant changes what these numbers mean.
        std::size_t expected_index;  // None, Alert, Cancel, Setback, Kick, Ban
        // Whether the violation also carries a place to set the player back to. This is separate
        // from the action: the "fly kick" row expects a kick and a fallback location together.
        bool fallback;
    };
    // Rows differ in one input where they can. Fly at 25 kicks, becomes a setback without auto
    // kick, and a plain cancel when setbacks are denied as well. A denied setback drops to an
    // alert for Speed but to a cancel for Reach. The 4.9 and 5 rows sit on either side of the Fly
    // setback threshold.
    const Case cases[] = {
        {"fly setback band", CheckType::Fly, "kick", 5, true, true, 3, true},
        {"fly kick", CheckType::Fly, "kick", 25, true, true, 4, true},
        {"fly kick no auto", CheckType::Fly, "kick", 25, true, false, 3, true},
        {"fly kick no setback", CheckType::Fly, "kick", 25, false, false, 2, false},
        {"kick band no setback", CheckType::Fly, "kick", 6, false, true, 2, false},
        {"ban", CheckType::KillAura, "ban", 15, false, true, 5, false},
        {"movement setback denied", CheckType::Speed, "setback", 24, false, true, 1, false},
        {"other setback denied", CheckType::Reach, "setback", 12, false, true, 2, false},
        {"setback band denied", CheckType::Speed, "setback", 6, false, true, 1, false},
        {"setback band", CheckType::Speed, "setback", 6, true, true, 3, true},
        {"below setback", CheckType::Fly, "kick", 4.9, true, true, 1, false},
        {"alert at max", CheckType::Velocity, "alert", 15, true, true, 1, false},
    };
    for (const Case& c : cases) {
        orvane::types::config::AnticheatConfig config;
        config.auto_kick_enabled = c.auto_kick;
        config.checks[std::string(check_key(c.check))].punish_action = c.action;
        rebuild(config);
        // Set after the rebuild, which starts the player's data afresh, and for every row. A row
        // expecting no fallback thus shows that the decision withheld it, not that no ground
        // position was known.
        state_do([&](PlayerCheckData& p) { p.last_ground_location = ground; });
        const auto v = record(c.check, c.vl, c.allow_setback);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->action.index(), c.expected_index) << c.name;
        // Anything stronger than an alert must also cancel; the shortcut holds because no row
        // expects index 0.
        EXPECT_EQ(v->cancel, c.expected_index != 1) << c.name;
        EXPECT_EQ(v->fallback_setback.has_value(), c.fallback) << c.name;
        if (c.fallback) {
            EXPECT_EQ(*v->fallback_setback, ground) << c.name;
        }
        if (c.expected_index == 3) {
            EXPECT_EQ(std::get<action::Setback>(v->action).location, ground);
        }
    }
}

TEST_F(Accounting, KickAndBanTextsFollowTheLanguage) {
    const auto kick = record(CheckType::BadPackets, 5.0, false);
    ASSERT_TRUE(kick);
    EXPECT_EQ(std::get<action::Kick>(kick->action).text,
              "§cYou have been kicked from this server.\n§7Reason: §fSuspected cheating");
    // A default configuration yields the Chinese text, where the fixture's own gives the English
    // one. The new engine still reads the fixture's clock.
    engine = std::make_shared<CheckEngine>(orvane::types::config::AnticheatConfig{}, 0,
                                           [this] { return clock->load(); });
    // The replacement engine has no players yet, so Steve has to join again before anything can be
    // recorded for him.
    engine->on_player_join(steve, "Steve", "dz_lobby", start, 0);
    const auto zh = record(CheckType::BadPackets, 5.0, false);
    ASSERT_TRUE(zh);
    EXPECT_EQ(std::get<action::Kick>(zh->action).text, "§c你已被踢出服务器。\n§7原因：§f疑似作弊");
}

TEST_F(Accounting, BadPacketsFindingCancelsThenKicks) {
    const WorldFinding f{"english", "中文", 3.0, false, CheckType::BadPackets};
    const auto first = record_finding(f);
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::holds_alternative<action::Cancel>(first->action));
    EXPECT_EQ(first->detail, "english");
    const auto second = record_finding(WorldFinding{"e", "z", 2.0, false, CheckType::BadPackets});
    ASSERT_TRUE(second);
    EXPECT_TRUE(std::holds_alternative<action::Kick>(second->action));
}

// An amount as small as 0.5 cancels because the finding demands it. The unforced one uses another
// check, so the level left by the first cannot affect it.
TEST_F(Accounting, ForcedCancelTurnsAnAlertIntoACancel) {
    const auto v = record_finding(WorldFinding{"e", "z", 0.5, true, CheckType::BadPackets});
    ASSERT_TRUE(v);
    EXPECT_TRUE(std::holds_alternative<action::Cancel>(v->action));
    EXPECT_TRUE(v->cancel);
    const auto plain = record_finding(WorldFinding{"e", "z", 0.1, false, CheckType::Velocity});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->cancel);
}

TEST_F(Accounting, DisabledCheckAndBadAmountsRecordNothing) {
    engine->set_check_enabled(CheckType::Reach, false);
    EXPECT_FALSE(record(CheckType::Reach, 2.0, false));
    EXPECT_EQ(level(CheckType::Reach), 0.0);
    // A NaN or infinity let into a level would never leave it: subtracting the decay changes
    // neither, and every threshold comparison with NaN is false.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), -1.0}) {
        EXPECT_FALSE(record(CheckType::Fly, bad, true));
        EXPECT_EQ(level(CheckType::Fly), 0.0);
    }
}

TEST_F(Accounting, RefundsLowerButNeverBelowZero) {
    record(CheckType::Speed, 3.0, true);
    engine->refund_violation_vl(steve, CheckType::Speed, std::nan(""));
    engine->refund_violation_vl(steve, CheckType::Speed, -2.0);
    EXPECT_EQ(level(CheckType::Speed), 3.0);
    engine->refund_violation_vl(steve, CheckType::Speed, 1.0);
    EXPECT_EQ(level(CheckType::Speed), 2.0);
    engine->refund_violation_vl(steve, CheckType::Speed, 5.0);
    EXPECT_EQ(level(CheckType::Speed), 0.0);
}

// Only the evidence is wiped. The last target and the timer balance are running state that later
// checks continue from, so they survive.
TEST_F(Accounting, ResetClearsLevelsAndBuffersButKeepsTheRest) {
    record(CheckType::Timer, 4.0, true);
    state_do([](PlayerCheckData& p) {
        p.combat.reach_buffer = 2;
        p.noslow_buffer = 1;
        p.combat.last_target_id = 7;
        p.timer_balance_ms = 100;
    });
    engine->reset_violations(steve);
    EXPECT_TRUE(engine->get_violations(steve).empty());
    state_do([](PlayerCheckData& p) {
        EXPECT_EQ(p.combat.reach_buffer, 0.0);
        EXPECT_EQ(p.noslow_buffer, 0.0);
        EXPECT_EQ(p.combat.last_target_id, 7U);
        EXPECT_EQ(p.timer_balance_ms, 100.0);
    });
}

// The 300th tick takes 1.5 and the 299th nothing: 4.0, 2.5, 1.0, then 0.0 where plain subtraction
// would give -0.5.
TEST_F(Accounting, LevelsLoseTheDecayAmountEveryInterval) {
    record(CheckType::Reach, 4.0, false);
    tick(299);
    EXPECT_EQ(level(CheckType::Reach), 4.0);
    tick(1);
    EXPECT_EQ(level(CheckType::Reach), 2.5);
    tick(300);
    EXPECT_EQ(level(CheckType::Reach), 1.0);
    tick(300);
    EXPECT_EQ(level(CheckType::Reach), 0.0);
}

TEST_F(Accounting, ZeroIntervalOrNegativeAmountStopsDecay) {
    // The unary plus turns each lambda into a plain function pointer. Without it the two have
    // different types and the braced list cannot be deduced.
    for (auto change :
         {+[](orvane::types::config::AnticheatConfig& c) { c.vl_decay_interval_secs = 0; },
          +[](orvane::types::config::AnticheatConfig& c) { c.vl_decay_amount = -1.0; }}) {
        orvane::types::config::AnticheatConfig config;
        change(config);
        rebuild(config);
        record(CheckType::Reach, 4.0, false);
        // Longer than three default decay intervals, so a decay still running would show.
        tick(1000);
        EXPECT_EQ(level(CheckType::Reach), 4.0);
    }
}

// Graces and decay keep real time: the same 15 s of scheduled ticks at any rate.
TEST_F(Accounting, GracesAndDecayKeepRealTimeAtAnyTickRate) {
    for (std::uint32_t tps : {10U, 20U, 40U}) {
        rebuild(orvane::types::config::AnticheatConfig{});
        ticks_ = 0;
        record(CheckType::Reach, 4.0, false);
        state_do([](PlayerCheckData& p) {
            p.teleport_grace_ticks = 10;
            p.setback_grace_ticks = 10;
            p.exempt_ticks = 0;
        });
        const std::uint64_t calls_per_half_second = tps / 2;
        tick(calls_per_half_second - 1, tps);
        // Ten grace ticks last half a second at any rate. At 10 per second each call counts two,
        // so 4 calls leave 2; at 20, 9 calls leave 1; at 40 each call counts half, so 19 calls
        // make 9 whole steps and leave 1.
        EXPECT_EQ(state([](PlayerCheckData& p) { return p.teleport_grace_ticks; }),
                  tps == 10 ? 2U : 1U)
            << tps;
        tick(1, tps);
        EXPECT_EQ(state([](PlayerCheckData& p) { return p.teleport_grace_ticks; }), 0U) << tps;
        const std::uint64_t calls_per_15s = 15ULL * tps;
        // Takes off the calls already made and one more, so the decay must fall on exactly the
        // last call of the 15 s: at 10 per second, 4 + 1 + 144 + 1 = 150.
        tick(calls_per_15s - calls_per_half_second - 1, tps);
        EXPECT_EQ(level(CheckType::Reach), 4.0) << tps;
        tick(1, tps);
        EXPECT_EQ(level(CheckType::Reach), 2.5) << tps;
    }
}

// Every player on the server counts down once a step, whoever joined, came
// back or left in between, and a player who left is let go of by the next one.
TEST_F(Accounting, DecayCountsEveryPresentPlayerOnceAndLetsGoOfTheGone) {
    const orvane::common::Uuid alex = player_id(2), bram = player_id(3), cora = player_id(4);
    engine->on_player_join(alex, "Alex", "dz_lobby", start, 0);
    engine->on_player_join(bram, "Bram", "dz_lobby", start, 0);
    // A failed `ASSERT_TRUE` returns only from this lambda, which must return void for the macro
    // to compile.
    const auto set_grace = [&](const orvane::common::Uuid& id) {
        ASSERT_TRUE(
            engine->with_player(id, [](PlayerCheckData& p) { p.setback_grace_ticks = 10; }));
    };
    for (const auto& id : {steve, alex, bram}) set_grace(id);
    tick(2);
    engine->on_player_join(alex, "Alex", "dz_arena", start, 0);  // back, fresh
    set_grace(alex);
    // A weak pointer keeps nothing alive, so it expires only when the last owner of Bram's world
    // name lets go. That makes the release of his data visible from outside.
    std::weak_ptr<const std::string> bram_world;
    ASSERT_TRUE(engine->with_player(bram, [&](PlayerCheckData& p) { bram_world = p.world; }));
    engine->on_player_quit(bram);
    engine->on_player_join(cora, "Cora", "dz_lobby", start, 0);
    set_grace(cora);
    tick(3);
    EXPECT_TRUE(bram_world.expired());
    const auto grace = [&](const orvane::common::Uuid& id) {
        return *engine->with_player(id, [](PlayerCheckData& p) { return p.setback_grace_ticks; });
    };
    // Steve counts all five ticks, 10 - 2 - 3 = 5. Alex's rejoin and Cora's arrival leave them
    // three, 10 - 3 = 7; a player counted twice in a step would end lower.
    EXPECT_EQ(grace(steve), 5U);
    EXPECT_EQ(grace(alex), 7U);
    EXPECT_EQ(grace(cora), 7U);
    EXPECT_FALSE(engine->with_player(bram, [](PlayerCheckData&) {}));
}

// A gap of 60 ms grants nothing, so two ticks take 3 down to 1. After 300 ms the grace is 6,
// matching 300 / 50, while 5000 ms gives 20 and not 100, so a long stall cannot buy unlimited
// grace.
TEST_F(Accounting, ServerStallGrantsTimerGrace) {
    state_do([](PlayerCheckData& p) { p.timer_grace_ticks = 3; });
    tick();  // first call: no grace
    advance(60);
    tick();
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.timer_grace_ticks; }), 1);
    advance(300);
    tick();
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.timer_grace_ticks; }), 6);
    advance(5000);
    tick();
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.timer_grace_ticks; }), 20);
}

// The stronger speed runs out after two ticks and the queued level 2 takes over with its full 100.
// A duration at the maximum value does not count down, and an effect that ends clears its start
// time too.
TEST_F(Accounting, PotionTailsAndQueuedEffects) {
    state_do([](PlayerCheckData& p) {
        p.speed_level = 3;
        p.speed_ticks = 2;
        p.speed_pending = std::pair{std::uint8_t{2}, std::uint32_t{100}};
        p.haste_level = 1;
        p.haste_ticks = std::numeric_limits<std::uint32_t>::max();
        p.slowness_level = 1;
        p.slowness_ticks = 1;
        p.slowness_since_ms = 5;
    });
    tick(2);
    state_do([](PlayerCheckData& p) {
        EXPECT_EQ(p.speed_level, 2);
        EXPECT_EQ(p.speed_ticks, 100U);
        EXPECT_FALSE(p.speed_pending);
        EXPECT_EQ(p.haste_ticks, std::numeric_limits<std::uint32_t>::max());
        EXPECT_EQ(p.slowness_level, 0);
        EXPECT_EQ(p.slowness_since_ms, 0U);
    });
}

// One tick takes 0.02 from the hitbox buffer, compared with a tolerance because 0.05 has no exact
// binary form. The landing spoof buffer must stay at 1, as it does not bleed with time.
TEST_F(Accounting, BuffersBleedEachTick) {
    state_do([](PlayerCheckData& p) {
        p.combat.hitbox_buffer = 0.05;
        p.phase_buffer = 0.04;
        p.combat.aim_lock_buffer = 0.01;
        p.combat.aim_lock_hold = 3;
        p.landing_spoof_buffer = 1;
    });
    tick();
    state_do([](PlayerCheckData& p) {
        EXPECT_NEAR(p.combat.hitbox_buffer, 0.03, 1e-12);
        EXPECT_EQ(p.phase_buffer, 0.0);
        EXPECT_EQ(p.combat.aim_lock_hold, 0.0);
        EXPECT_EQ(p.landing_spoof_buffer, 1.0);
    });
}

}  // namespace
