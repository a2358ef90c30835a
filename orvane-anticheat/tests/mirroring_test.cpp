// Knockback expectations, teleports and setbacks, and mirrored player state.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine_fixture.hpp"

namespace {

using namespace orvane::anticheat;
using namespace orvane::anticheat::testing;
using orvane::types::Location;

TEST(KnockbackTicks, DecayTicksForSpeeds) {
    EXPECT_EQ(knockback_decay_ticks(0.35), 10U);
    EXPECT_EQ(knockback_decay_ticks(1.0), 12U);
    EXPECT_EQ(knockback_decay_ticks(2.0), 19U);
    EXPECT_EQ(knockback_decay_ticks(10.0), 28U);
}

class Mirroring : public EngineTest {};

TEST_F(Mirroring, KnockbackWithoutLatencyUsesDefaultGraces) {
    engine->register_knockback(steve, 0.4, 0.36, 0.0);
    state_do([](PlayerCheckData& p) {
        EXPECT_EQ(p.knockback_grace_ticks, 18U);
        ASSERT_EQ(p.pending_vertical_kbs.size(), 1U);
        EXPECT_EQ(p.pending_vertical_kbs[0].ticks_left, 14U);
        EXPECT_EQ(p.pending_knockbacks[0].grace_ticks, 14U);
        EXPECT_DOUBLE_EQ(p.knockback_h_remaining, 0.75);
    });
    engine->register_knockback(steve, std::nan(""), 0, 0);
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.pending_knockbacks.size(); }), 1U);
}

TEST_F(Mirroring, KnockbackGraceFollowsTheLatency) {
    struct Case {
        bool rtt;
        std::uint32_t ms;
        std::uint32_t grace;
    };
    for (const Case& c : {Case{true, 1000, 22}, Case{false, 400, 20}, Case{false, 200, 14}}) {
        state_do([&](PlayerCheckData& p) {
            p.pending_knockbacks.clear();
            p.transactions.rtt_known = c.rtt;
            p.transactions.smoothed_rtt_ms = c.ms;
            p.ping_known = !c.rtt;
            p.ping_ms = c.ms;
        });
        engine->register_knockback(steve, 0.1, 0.1, 0.1);
        EXPECT_EQ(state([](PlayerCheckData& p) { return p.pending_knockbacks.back().grace_ticks; }),
                  c.grace)
            << c.ms;
    }
}

TEST_F(Mirroring, ExplosionsSurviveTrimmingAndSmallPushesOnlyLift) {
    engine->register_explosion_knockback(steve, 0.0, 0.05, 0.1, 0);
    state_do([](PlayerCheckData& p) {
        EXPECT_TRUE(p.pending_knockbacks.empty());
        EXPECT_EQ(p.pending_vertical_kbs.size(), 1U);
    });
    engine->register_explosion_knockback(steve, 1.0, 0.5, 0.0, 0);
    engine->register_explosion_knockback(steve, 0.0, 0.5, 1.0, 0);
    for (int i = 0; i < 9; ++i) {
        state_do([](PlayerCheckData& p) {
            for (auto& kb : p.pending_knockbacks) kb.misses = 100;  // not superseded
        });
        engine->register_knockback(steve, 0.2 + i, 0.1, 0);
    }
    state_do([](PlayerCheckData& p) {
        EXPECT_LE(p.pending_knockbacks.size(), 8U);
        EXPECT_EQ(std::count_if(p.pending_knockbacks.begin(), p.pending_knockbacks.end(),
                                [](const PendingKnockback& kb) { return kb.explosion; }),
                  2);
    });
}

TEST_F(Mirroring, TeleportGraceFromTheRoundTrip) {
    struct Case {
        std::optional<std::uint32_t> rtt;
        std::uint32_t grace;
    };
    for (const Case& c : {Case{120, 10}, Case{580, 18}, Case{std::nullopt, 12}}) {
        state_do([&](PlayerCheckData& p) {
            p.transactions.rtt_known = c.rtt.has_value();
            p.transactions.smoothed_rtt_ms = c.rtt.value_or(0);
        });
        engine->on_player_teleport(steve, "dz_lobby", Location{1, 70, 1, 0, 0, true});
        EXPECT_EQ(state([](PlayerCheckData& p) { return p.teleport_grace_ticks; }), c.grace);
        EXPECT_TRUE(engine->has_pending_teleport(steve));
    }
}

TEST_F(Mirroring, TeleportIntoADisabledWorldLeavesNothingPending) {
    orvane::types::config::AnticheatConfig config;
    config.disabled_worlds = {"dz_void"};
    rebuild(config);
    engine->on_player_teleport(steve, "dz_void", Location{1, 70, 1, 0, 0, true});
    EXPECT_FALSE(engine->has_pending_teleport(steve));
    state_do([](PlayerCheckData& p) {
        EXPECT_EQ(p.teleport_grace_ticks, 0U);
        ASSERT_EQ(p.aabb_history.size(), 1U);
        EXPECT_EQ(*p.aabb_history[0].world, "dz_void");
    });
}

TEST_F(Mirroring, SetbackGraceByProtocol) {
    struct Case {
        std::uint32_t protocol, ping, grace;
    };
    for (const Case& c : {Case{47, 100, 12}, Case{47, 600, 16}, Case{760, 600, 18}}) {
        state_do([&](PlayerCheckData& p) {
            p.protocol_version = c.protocol;
            p.ping_known = true;
            p.ping_ms = c.ping;
        });
        engine->on_player_setback(steve, "dz_lobby", start);
        EXPECT_EQ(state([](PlayerCheckData& p) { return p.setback_grace_ticks; }), c.grace);
    }
}

TEST_F(Mirroring, ConfirmationWithinATenthIsAccepted) {
    const Location target{1, 70, 1, 0, 0, true};
    engine->on_player_teleport(steve, "dz_lobby", target);
    engine->on_teleport_confirm_with_loc(steve, Location{1.1001, 70, 1, 0, 0, true});
    EXPECT_TRUE(state([](PlayerCheckData& p) { return p.pending_teleport.has_value(); }));
    engine->on_teleport_confirm_with_loc(steve, Location{1.0999, 70, 1, 0, 0, true});
    EXPECT_FALSE(engine->has_pending_teleport(steve));
    engine->on_player_teleport(steve, "dz_lobby", target);
    engine->on_teleport_confirm(steve);
    tick(2);
    EXPECT_FALSE(engine->has_pending_teleport(steve));
}

TEST_F(Mirroring, UndoingASetbackRestoresMotionOnce) {
    state_do([](PlayerCheckData& p) {
        p.setback_kinematics_snapshot = std::array<double, 5>{0.1, 0.2, 0.3, 0.4, 0.5};
    });
    engine->revert_cancelled_setback(steve, start);
    state_do([](PlayerCheckData& p) {
        EXPECT_EQ(p.motion[1], 0.2);
        EXPECT_EQ(p.next_motion[1], 0.4);
        p.motion = {0, 0, 0};
    });
    engine->revert_cancelled_setback(steve, start);
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.motion[1]; }), 0.0);
}

TEST_F(Mirroring, GameModeChangesAndFlightRevokes) {
    engine->on_player_gamemode_change(steve, orvane::types::GameMode::Creative);
    state_do([](PlayerCheckData& p) {
        p.transactions.rtt_known = true;
        p.transactions.smoothed_rtt_ms = 120;
        p.exempt_ticks = 0;
        p.setback_grace_ticks = 0;
    });
    engine->on_player_gamemode_change(steve, orvane::types::GameMode::Adventure);
    state_do([](PlayerCheckData& p) {
        EXPECT_GE(p.exempt_ticks, 8U);
        EXPECT_GE(p.setback_grace_ticks, 10U);
        EXPECT_GE(p.flight_revoked_ticks, 60U);
        EXPECT_FALSE(p.allow_flight);
        EXPECT_FALSE(p.flying);
    });
}

TEST_F(Mirroring, PotionTimingWithoutAndWithLatency) {
    engine->apply_potion_effect(steve, 1, 1, 200);
    EXPECT_EQ(state([](PlayerCheckData& p) { return std::pair{p.speed_level, p.speed_ticks}; }),
              (std::pair<std::uint8_t, std::uint32_t>{2, 206}));
    state_do([](PlayerCheckData& p) { p.speed_ticks = 150; });
    engine->apply_potion_effect(steve, 1, 0, 200);
    state_do([](PlayerCheckData& p) {
        EXPECT_EQ(p.speed_ticks, 8U);
        EXPECT_EQ(p.speed_pending, (std::pair<std::uint8_t, std::uint32_t>{1, 198}));
        p.speed_pending.reset();
        p.speed_ticks = 100;
    });
    engine->remove_potion_effect(steve, 1);
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.speed_ticks; }), 8U);
    state_do([](PlayerCheckData& p) { remove_potion_from_player(p, 1, true); });
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.speed_level; }), 0);
    engine->on_player_ping(steve, 200);
    engine->apply_potion_effect(steve, 2, 0, 100);
    state_do([&](PlayerCheckData& p) {
        EXPECT_EQ(p.slowness_level, 1);
        EXPECT_EQ(p.slowness_ticks, 100U);
        EXPECT_EQ(p.slowness_since_ms, clock->load() + 300);
    });
}

TEST_F(Mirroring, LookUpdatesIgnoreImpossibleAngles) {
    engine->update_player_look(steve, 1e8F, 0);
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.location.yaw; }), 90.0F);
    state_do([](PlayerCheckData& p) { p.look_changed = true; });
    engine->update_player_look(steve, 90.0F, 10.0F);
    state_do([](PlayerCheckData& p) {
        EXPECT_TRUE(p.last_look_change);
        EXPECT_TRUE(p.look_changed);
    });
    engine->update_player_look(steve, 45.0F, 10.0F);
    EXPECT_FALSE(state([](PlayerCheckData& p) { return p.look_changed; }));
}

TEST_F(Mirroring, PassengerMovesKeepNearHistory) {
    engine->sync_passenger_position(steve, "dz_lobby", Location{start.x + 8, start.y, start.z},
                                    500);
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.aabb_history.size(); }), 2U);
    engine->sync_passenger_position(steve, "dz_lobby", Location{start.x + 16.01, start.y, start.z},
                                    600);
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.aabb_history.size(); }), 1U);
}

TEST_F(Mirroring, ItemUseStartsOnceAndKeepsItsKind) {
    engine->set_using_item_ext(steve, true, 1, 2000);
    engine->set_using_item_ext(steve, true, 2, 2100);
    state_do([](PlayerCheckData& p) {
        EXPECT_TRUE(p.item_use_timed);
        EXPECT_EQ(p.item_use_started_ms, 2000U);
    });
    engine->set_using_item(steve, false, 2200);
    EXPECT_FALSE(state([](PlayerCheckData& p) { return p.using_item; }));
}

TEST_F(Mirroring, RespawnClearsPotionsAndQueuesButKeepsLevels) {
    state_do([](PlayerCheckData& p) {
        p.speed_level = 2;
        p.speed_ticks = 50;
        p.vl_of(CheckType::Fly) = 3;
        p.pending_knockbacks.push_back({});
        p.window_open = true;
    });
    engine->on_player_respawn(steve);
    state_do([](PlayerCheckData& p) {
        EXPECT_EQ(p.speed_level, 0);
        EXPECT_EQ(p.vl_of(CheckType::Fly), 3.0);
        EXPECT_TRUE(p.pending_knockbacks.empty());
        EXPECT_FALSE(p.window_open);
    });
}

TEST_F(Mirroring, RespawnDropsWhatTheCombatChecksStagedForTheNextMove) {
    state_do([](PlayerCheckData& p) {
        p.combat.pending_attack_look = PendingAttackLook{};
        p.combat.pending_bed_break = PendingBedBreak{};
        p.combat.staged_scaffold_place = PendingScaffoldPlace{};
        p.combat.pending_scaffold_places.push_back({});
    });
    engine->on_player_respawn(steve);
    state_do([](PlayerCheckData& p) {
        EXPECT_FALSE(p.combat.pending_attack_look);
        EXPECT_FALSE(p.combat.pending_bed_break);
        EXPECT_FALSE(p.combat.staged_scaffold_place);
        EXPECT_TRUE(p.combat.pending_scaffold_places.empty());
    });
}

// What the writes still held back as the player was last read before a gap
// goes by the order the server told the read and the holds' ends in, within
// one millisecond too: a hold that ended just before the read is left out,
// one that ended just after it is in, with when the last of those ended.
TEST_F(Mirroring, AHoldIsOpenAtTheReadByTheOrderItsEndWasToldIn) {
    struct Step {
        std::uint64_t read_ms;  // a read, or 0: a hold told
        std::uint64_t from_ms, to_ms;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::uint64_t from_ms, until_ms;  // 0: none held
    } cases[] = {
        {"ended just after the read", {{0, 1900, 0}, {2000, 0, 0}, {0, 1900, 2000}}, 1900, 2000},
        {"ended just before the read", {{0, 1900, 0}, {0, 1900, 2000}, {2000, 0, 0}}, 0, 0},
        {"ended between two reads in one millisecond",
         {{2000, 0, 0}, {0, 1900, 0}, {0, 1900, 2000}, {2000, 0, 0}},
         0,
         0},
        {"the holds after the read, the first ended before it",
         {{0, 1800, 0},
          {0, 1800, 2000},
          {2000, 0, 0},
          {0, 1900, 0},
          {0, 1900, 2000},
          {0, 1950, 0},
          {0, 1950, 2001}},
         1900,
         2001},
        {"queued only after the read", {{2000, 0, 0}, {0, 2001, 0}, {0, 2001, 2002}}, 0, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        for (const Step& s : c.steps) {
            if (s.read_ms != 0)
                state_do([&](PlayerCheckData& p) { p.clock(s.read_ms); });
            else
                engine->note_write_wait(steve, s.from_ms, s.to_ms);
        }
        engine->note_written_through(steve, 2500);
        const auto held = state([](PlayerCheckData& p) {
            return std::pair{p.written_held_from_ms, p.written_held_until_ms};
        });
        EXPECT_EQ(held, std::pair(c.from_ms, c.until_ms)) << c.name;
    }
}

}  // namespace
