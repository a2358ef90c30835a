// The engine's registry, settings changes, alert subscriptions and exemptions.
#include <algorithm>
#include <thread>
#include <vector>

#include "engine_fixture.hpp"
#include "voxel_world.hpp"

namespace {

using namespace orvane::anticheat;
using namespace orvane::anticheat::testing;
namespace types = orvane::types;

using Registry = EngineTest;

// A stored engine clock is not used here: both engines come from with_language and read real time.
// The 1000 ms bound leaves room for a slow machine, and the second read is compared with "at
// least" because two reads may fall in the same millisecond.
TEST_F(Registry, ClockStartsAtZeroAndNeverGoesBack) {
    auto real = CheckEngine::with_language({}, 0);
    const auto first = real->elapsed_ms();
    EXPECT_LT(first, 1000U);
    EXPECT_GE(real->elapsed_ms(), first);
    EXPECT_EQ(real->language(), 0);
    EXPECT_EQ(CheckEngine::with_language({}, 1)->language(), 1);
}

// The return value is the state after the call: true for subscribed, false for unsubscribed. An
// untracked player also gets false, so false alone does not tell the two apart, and the subscriber
// list is checked beside it.
TEST_F(Registry, AlertsToggleOnlyForTrackedPlayers) {
    const auto stranger = player_id(9);
    EXPECT_FALSE(engine->toggle_alerts(stranger));
    EXPECT_TRUE(engine->alert_subscribers().empty());
    EXPECT_TRUE(engine->toggle_alerts(steve));
    EXPECT_EQ(engine->alert_subscribers(), std::vector{steve});
    EXPECT_FALSE(engine->toggle_alerts(steve));
    EXPECT_TRUE(engine->alert_subscribers().empty());
    // The two toggles above cancelled out, so he is subscribed again here; otherwise the quit
    // would have no subscription to drop and the check after it would prove nothing.
    engine->set_alerts(steve, true);
    engine->on_player_quit(steve);
    EXPECT_TRUE(engine->alert_subscribers().empty());
    EXPECT_FALSE(engine->last_location(steve));
}

// The second join comes with no quit in between, so the join itself has to replace the old state,
// violations and subscription included.
TEST_F(Registry, RejoinStartsAgainFromZero) {
    engine->set_alerts(steve, true);
    // Both the level of 4 and the subscription above exist only to be lost; without them the empty
    // results below would hold for a fresh player too.
    state_do([](PlayerCheckData& p) { p.vl_of(CheckType::Speed) = 4; });
    engine->on_player_join(steve, "Steve", "dz_arena", start, 1);
    EXPECT_TRUE(engine->get_violations(steve).empty());
    EXPECT_TRUE(engine->alert_subscribers().empty());
    EXPECT_EQ(engine->last_location(steve)->first, "dz_arena");
    // This join passes 1 as its last argument where the other joins in these tests pass 0, and the
    // new state then allows flight.
    EXPECT_TRUE(state([](PlayerCheckData& p) { return p.allow_flight; }));
}

// A connection keeps its player's ref from the join on: moves through it act on that
// player's state until he quits or joins again; then it finds nothing, as an unknown uuid.
TEST_F(Registry, AKeptRefMovesItsPlayerUntilHeQuitsOrJoinsAgain) {
    VoxelWorld world;
    // A floor one block thick at y 63. State 16 is id 1 with metadata 0, as states are id << 4 |
    // metadata.
    world.fill(80, 63, -40, 120, 63, 0, 16);
    EXPECT_FALSE(engine->player_ref(player_id(9)));
    const PlayerRef first = engine->player_ref(steve);
    ASSERT_TRUE(first);
    // The same uuid joins a second engine, which gives a ref that is not empty but belongs to
    // another registry.
    auto other = std::make_shared<CheckEngine>(types::config::AnticheatConfig{}, 1);
    other->on_player_join(steve, "Steve", "dz_lobby", start, 0);
    const PlayerRef foreign = other->player_ref(steve);
    types::Location at = start;
    // Each call moves the target 0.2 further and lets 50 ms and one tick pass, whether or not the
    // engine takes the move. After the stale ref's row the player therefore stands 0.2 behind the
    // last position sent, and the next accepted move covers 0.4; that too must give no violation.
    const auto step = [&](const PlayerRef& ref) {
        at.x += 0.2;
        advance(50);
        tick();
        return engine->check_movement_with_ref(ref, steve, "dz_lobby", at, world, clock->load(),
                                               ticks_, true);
    };
    // Reads the position from the player's own state; last_location is compared separately below,
    // so the two must agree.
    const auto x = [&] { return state([](PlayerCheckData& p) { return p.location.x; }); };
    struct Case {
        const char* what;
        std::function<void()> before;
        const PlayerRef* ref;
        bool moves;
    };
    // Empty until the fourth row's before() fills it. The rows hold its address and not a copy, so
    // the same variable serves as the empty ref in the third row and as the new ref in the fifth.
    PlayerRef second;
    const Case cases[] = {
        {"own ref", [] {}, &first, true},
        {"another engine's ref: by uuid", [] {}, &foreign, true},
        {"empty ref: by uuid", [] {}, &second, true},
        {"ref from before a join again",
         [&] {
             // He joins where the last step left him, so the new state starts at the current
             // position. From here on the first ref is stale, although the uuid is tracked again:
             // a stale ref must not fall back to the uuid as an empty or foreign one does.
             engine->on_player_join(steve, "Steve", "dz_lobby", at, 0);
             second = engine->player_ref(steve);
         },
         &first, false},
        {"ref of the join again", [] {}, &second, true},
    };
    // The rows must run in this order, as they share the moving position and the ref that the
    // fourth row sets.
    for (const Case& c : cases) {
        c.before();
        // Read after before(), so that a position set by the join again is not taken for a move.
        const double was = x();
        const std::uint64_t packets = engine->movement_counts().packets;
        const MovementCheckResult r = step(*c.ref);
        EXPECT_TRUE(r.violations.empty()) << c.what;
        // Only a move that found its player is counted: one more packet for a row that moves, none
        // for the stale ref.
        EXPECT_EQ(engine->movement_counts().packets, packets + (c.moves ? 1 : 0)) << c.what;
        EXPECT_DOUBLE_EQ(x(), c.moves ? at.x : was) << c.what;
        EXPECT_DOUBLE_EQ(engine->last_location(steve)->second.x, c.moves ? at.x : was) << c.what;
    }
    // The foreign ref had to act on this engine's player by uuid; the other engine's player of the
    // same uuid must not have moved.
    EXPECT_DOUBLE_EQ(other->last_location(steve)->second.x, start.x);
    engine->on_player_quit(steve);
    // With the player gone, the ref that worked in the last row is stale as well, and the uuid
    // passed beside it finds no one either.
    const std::uint64_t packets = engine->movement_counts().packets;
    (void)step(second);
    EXPECT_EQ(engine->movement_counts().packets, packets);
    EXPECT_FALSE(engine->last_location(steve));  // a move after the quit leaves no trace
}

// Each setting change reaches the very next move through a kept ref, in either direction.
TEST_F(Registry, SettingChangesReachTheNextMoveOfAKeptRef) {
    VoxelWorld world;
    world.fill(80, 63, -40, 120, 63, 0, 16);
    // Taken once, before any setting changes, and used for each row; no row fetches a new one.
    const PlayerRef ref = engine->player_ref(steve);
    // Starts from a fresh copy of the start position each time, so each row sends the same bad
    // move and only the settings differ.
    const auto bad_move = [&] {
        types::Location at = start;
        at.y = 20000.0;  // far outside the world: a bad packet
        advance(50);
        tick();
        return engine->check_movement_with_ref(ref, steve, "dz_lobby", at, world, clock->load(),
                                               ticks_, true);
    };
    // Default settings apart from the main switch, so that the row using them shows the effect of
    // that switch alone.
    const auto off = [] {
        types::config::AnticheatConfig c;
        c.enabled = false;
        return c;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool counted;
        bool flagged;
    };
    // Each row builds on the settings the one before it left. A single check switched off still
    // lets the move be counted and only drops its finding; the whole engine switched off drops the
    // count as well. The last row replaces the whole config with defaults.
    const Case cases[] = {
        {"built-in settings", [] {}, true, true},
        {"the check switched off", [&] { engine->set_check_enabled(CheckType::BadPackets, false); },
         true, false},
        {"switched on again", [&] { engine->set_check_enabled(CheckType::BadPackets, true); }, true,
         true},
        {"the engine switched off", [&] { engine->update_config(off()); }, false, false},
        {"new settings, engine on", [&] { engine->update_config({}); }, true, true},
    };
    for (const Case& c : cases) {
        c.change();
        const std::uint64_t packets = engine->movement_counts().packets;
        const MovementCheckResult r = bad_move();
        EXPECT_EQ(engine->movement_counts().packets, packets + (c.counted ? 1 : 0)) << c.what;
        // Looks for the one check that the rows switch, so a finding of another check on the same
        // move cannot make a row pass.
        const bool flagged = std::ranges::any_of(
            r.violations, [](const CheckViolation& v) { return v.check == CheckType::BadPackets; });
        EXPECT_EQ(flagged, c.flagged) << c.what;
    }
}

// Moves counted on many threads at once add up to every one of them.
TEST_F(Registry, MovesCountedOnManyThreadsAddUp) {
    // 8 threads of 500 moves make 4000. Odd i takes FullCheck and even i Unloaded, 2000 each. The
    // amount 0.5 goes with i % 4 == 1, which is 125 per thread and 1000 in all.
    constexpr int threads = 8, per_thread = 500;
    // The totals are compared as differences from this reading, so counts already present do not
    // matter.
    const auto before = engine->movement_counts();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Each thread passes its own t + 1 as the simulation count, so the values run from 1
            // to 8. The lambda copies t because the loop goes on changing it while the threads
            // run.
            for (int i = 0; i < per_thread; ++i)
                engine->count_move(
                    i % 2 ? CheckEngine::MovePath::FullCheck : CheckEngine::MovePath::Unloaded,
                    i % 4 == 1 ? 0.5 : 0.0, static_cast<std::uint32_t>(t + 1));
        });
    // All threads must have ended before the counts are read, or the sums could still be short.
    for (auto& th : pool) th.join();
    const auto after = engine->movement_counts();
    EXPECT_EQ(after.full_check - before.full_check, threads * per_thread / 2U);
    EXPECT_EQ(after.unloaded - before.unloaded, threads * per_thread / 2U);
    EXPECT_EQ(after.unexplained - before.unexplained, threads * per_thread / 4U);
    // This one is a maximum and not a sum, so it is compared as a whole: the larger of the earlier
    // value and 8.
    EXPECT_EQ(after.most_simulations, std::max<std::uint64_t>(before.most_simulations, threads));
}

// Where an attack saw its target and where the target's own moves took him are one record.
TEST_F(Registry, AnAttackedPlayersMovesUpdateWhereTheAttackSawHim) {
    VoxelWorld world;
    world.fill(80, 63, -40, 120, 63, 0, 16);
    const auto alex = player_id(2);
    engine->on_player_join(alex, "Alex", "dz_lobby", start, 0);
    types::Location seen = start;
    // Set 1.5 away from where alex joined, so that finding him there can only come from the
    // attack.
    seen.x += 1.5;
    advance(50);
    (void)engine->check_attack(steve, alex, 7, world, seen, clock->load(), ticks_);
    EXPECT_DOUBLE_EQ(engine->last_location(alex)->second.x, seen.x);
    const PlayerRef ref = engine->player_ref(alex);
    // The move of 0.2 starts from where the attack saw him and not from where he joined; his own
    // move must then overwrite the position the attack left.
    seen.x += 0.2;
    advance(50);
    tick();
    (void)engine->check_movement_with_ref(ref, alex, "dz_lobby", seen, world, clock->load(), ticks_,
                                          true);
    EXPECT_DOUBLE_EQ(engine->last_location(alex)->second.x, seen.x);
    // A target the engine does not track is still remembered where the attack saw him.
    const auto stranger = player_id(9);
    (void)engine->check_attack(steve, stranger, 8, world, start, clock->load(), ticks_);
    // check_attack is given no world name and this target never joined, yet a world is remembered
    // for him along with the position.
    EXPECT_EQ(engine->last_location(stranger)->first, "dz_lobby");
}

// A request raises the counter to the asked value and never adds to it or lowers it: 40 asked for
// 10 stays 40, and 3 asked for 10 becomes 10, not 13.
TEST_F(Registry, ExemptionCountersOnlyGrow) {
    state_do([](PlayerCheckData& p) { p.exempt_ticks = 40; });
    engine->exempt_player_ticks(steve, 10);
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.exempt_ticks; }), 40U);
    state_do([](PlayerCheckData& p) { p.exempt_ticks = 3; });
    engine->exempt_player_ticks(steve, 10);
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.exempt_ticks; }), 10U);
    // The movement exemption has a counter of its own, and the flag set below is separate from
    // both counters. Asking about an unknown player gives false.
    engine->grant_movement_exempt_ticks(steve, 7);
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.movement_exempt_ticks; }), 7U);
    engine->set_player_exempt(steve, true);
    EXPECT_TRUE(engine->is_player_exempt(steve));
    EXPECT_FALSE(engine->is_player_exempt(player_id(9)));
}

TEST_F(Registry, SwitchingOffAMissingCheckAddsItsBuiltInRow) {
    orvane::types::config::AnticheatConfig config;
    // Without this the default config would supply the row, and the test would not reach the case
    // of a missing one.
    config.checks.erase("reach");
    rebuild(config);
    engine->set_check_enabled(CheckType::Reach, false);
    // The new row differs from the built-in one only in being switched off; the limits and the
    // action must be filled in, or switching the check on later would leave it with empty values.
    const auto row = engine->config().checks.at("reach");
    EXPECT_FALSE(row.enabled);
    EXPECT_EQ(row.max_vl, 12.0);
    EXPECT_EQ(row.setback_vl, 3.0);
    EXPECT_EQ(row.punish_action, "cancel");
    // The editable config and the compiled settings are two copies of the same choice, and the
    // change has to show in both.
    EXPECT_FALSE(engine->compiled()->check(CheckType::Reach).enabled);
}

// The main switch silences the findings and the transaction ids, while alert subscriptions and
// exemptions can still be changed and read.
TEST_F(Registry, SwitchedOffEngineFindsNothingButKeepsItsRegistry) {
    tick(5);
    EXPECT_FALSE(engine->check_held_slot(steve, 9).empty());
    // A copy by value: changing it has no effect on the engine until update_config hands it back.
    auto config = engine->config();
    config.enabled = false;
    engine->update_config(config);
    EXPECT_TRUE(engine->check_held_slot(steve, 9).empty());
    EXPECT_TRUE(engine->check_flight_ability(steve, true).empty());
    EXPECT_FALSE(engine->next_transaction_id(steve));
    EXPECT_TRUE(engine->toggle_alerts(steve));
    engine->set_player_exempt(steve, true);
    EXPECT_TRUE(engine->is_player_exempt(steve));
    config.enabled = true;
    engine->update_config(config);
    // The exemption set while the engine was off is still in force, so it is lifted before the
    // last check, which expects a finding again.
    engine->set_player_exempt(steve, false);
    EXPECT_FALSE(engine->check_held_slot(steve, 9).empty());
}

// The same held slot is tried before and after, so the only difference is the "badpackets" row,
// switched off through a whole new config and not through set_check_enabled.
TEST_F(Registry, CheckSwitchedOffByReReadSettingsStopsAtOnce) {
    tick(5);
    EXPECT_FALSE(engine->check_held_slot(steve, 10).empty());
    auto config = engine->config();
    config.checks["badpackets"].enabled = false;
    engine->update_config(config);
    EXPECT_TRUE(engine->check_held_slot(steve, 10).empty());
}

TEST_F(Registry, DisabledWorldsGiveNoFindings) {
    orvane::types::config::AnticheatConfig config;
    // Written in other letter case than the world name used by the moves, "dz_lobby": the match
    // must ignore case. Slot 9 gives a finding in the tests above, so its silence here comes from
    // the world.
    config.disabled_worlds = {"DZ_Lobby"};
    rebuild(config);
    tick(5);
    EXPECT_TRUE(engine->check_held_slot(steve, 9).empty());
    EXPECT_TRUE(engine->check_flight_ability(steve, true).empty());
    EXPECT_TRUE(engine->check_window_click(steve, 0, 5, 0, 7, clock->load()).empty());
}

// Queries about an unknown player give empty answers, and resetting or quitting him must neither
// fail nor create an entry: the count stays at 1, the fixture's own player.
TEST_F(Registry, UnknownPlayersAreNoOps) {
    const auto stranger = player_id(42);
    EXPECT_TRUE(engine->check_held_slot(stranger, 9).empty());
    EXPECT_TRUE(engine->get_violations(stranger).empty());
    EXPECT_FALSE(engine->has_pending_teleport(stranger));
    EXPECT_FALSE(engine->next_transaction_id(stranger));
    engine->reset_violations(stranger);
    engine->on_player_quit(stranger);
    EXPECT_EQ(engine->player_count(), 1U);
}

}  // namespace
