// The player's check state: the box history, the teleport reset, snapshots.
#include "orvane/anticheat/player.hpp"
#include "orvane/anticheat/kinematics.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace orvane::anticheat;
using orvane::types::Location;

PlayerCheckData fresh(std::uint8_t mode = 0) {
    return PlayerCheckData(orvane::common::Uuid{}, "Alex", "dz_arena",
                           Location{0, 64, 0, 0, 0, true}, mode);
}

TEST(PlayerState, NewRecordStartsWithOneSampleAndModeFlight) {
    auto p = fresh();
    ASSERT_EQ(p.aabb_history.size(), 1U);
    EXPECT_EQ(p.aabb_history[0].time_ms, 0U);
    EXPECT_EQ(p.aabb_history[0].world, p.world);
    EXPECT_EQ(p.aabb_history[0].aabb().max_y, 65.8);
    EXPECT_FALSE(p.allow_flight);
    EXPECT_TRUE(p.next_on_ground);
    EXPECT_EQ(p.exempt_ticks, 5U);
    EXPECT_EQ(p.timer_balance_ms, -150.0);
    EXPECT_TRUE(fresh(1).allow_flight);
    EXPECT_TRUE(fresh(3).allow_flight);
    EXPECT_FALSE(fresh(2).allow_flight);
}

// A move fetches the lines it reads before his lock: they stay few, hold
// what every walking move reads, and none of the lists, trackers and
// histories it does not.
TEST(PlayerState, TheLinesEveryMoveReadsHoldNoColdState) {
    const auto p = std::make_unique<PlayerCheckData>(fresh());
    const auto [from, to] = p->move_lines();
    EXPECT_LE(to - from, 48 * 64);
    struct Field {
        const char* name;
        const void* at;
        std::size_t size;
        bool read_by_every_move;
    };
#define FIELD(f, hot)                \
    Field {                          \
        #f, &p->f, sizeof(p->f), hot \
    }
    const Field fields[] = {
        FIELD(timer_balance_ms, true),
        FIELD(location, true),
        FIELD(last_ground_location, true),
        FIELD(pending_knockbacks, true),
        FIELD(consumed_knockbacks, true),
        FIELD(exempt_ticks, true),
        FIELD(combat.rotation_history, true),
        FIELD(combat.rotation_steps, true),
        FIELD(server_stall_from_ms, false),
        FIELD(write_hold, false),
        FIELD(stale_spot, false),
        FIELD(cancelled_places, false),
        FIELD(own_places, false),
        FIELD(own_places_over_air, false),
        FIELD(refused_breaks, false),
        FIELD(placed_in_box, false),
        FIELD(voided_knockbacks, false),
        FIELD(transactions, false),
        FIELD(combat.click_times, false),
        FIELD(vl, false),
        FIELD(box_tail, false),
        FIELD(aabb_history, false),
        FIELD(write_holds_ended, false),
    };
#undef FIELD
    for (const Field& f : fields) {
        const auto* const at = static_cast<const char*>(f.at);
        const bool inside = at >= from && at + f.size <= to;
        const bool outside = at + f.size <= from || at >= to;
        EXPECT_EQ(inside, f.read_by_every_move) << f.name;
        EXPECT_EQ(outside, !f.read_by_every_move) << f.name;
    }
}

TEST(PlayerState, StandingSamplesMergeMovingOnesAppend) {
    auto p = fresh();
    const Location at{5, 64, 5, 10, 0, true};
    p.push_position_sample("dz_arena", at, 100);
    p.push_position_sample("dz_arena", Location{5, 64, 5, 20, 0, true}, 150);
    ASSERT_EQ(p.aabb_history.size(), 2U);
    EXPECT_EQ(p.aabb_history.back().time_ms, 150U);
    EXPECT_EQ(p.aabb_history.back().location.yaw, 20.0F);
    p.push_position_sample("dz_arena", at, 140);  // earlier: appended
    EXPECT_EQ(p.aabb_history.size(), 3U);
    p.push_position_sample("dz_arena", Location{5 + 5e-10, 64, 5, 0, 0, true}, 160);
    EXPECT_EQ(p.aabb_history.size(), 3U);
    p.push_position_sample("dz_arena", Location{5 + 2e-9, 64, 5, 0, 0, true}, 170);
    EXPECT_EQ(p.aabb_history.size(), 4U);
}

TEST(PlayerState, HistoryAgesOutAndKeepsAtMostForty) {
    auto p = fresh();
    p.push_position_sample_with_window("dz_arena", Location{1, 64, 0}, 500, 200);
    p.push_position_sample_with_window("dz_arena", Location{2, 64, 0}, 1100, 200);
    p.push_position_sample_with_window("dz_arena", Location{3, 64, 0}, 2000, 200);
    // cut-off 1000: the samples at 0 and 500 go, 1100 stays
    ASSERT_EQ(p.aabb_history.size(), 2U);
    EXPECT_EQ(p.aabb_history.front().time_ms, 1100U);
    auto one = fresh();
    one.push_position_sample("dz_arena", Location{0, 64, 0, 0, 0, true}, 900000);
    EXPECT_EQ(one.aabb_history.size(), 1U);
    for (int i = 0; i < 45; ++i)
        p.push_position_sample("dz_arena", Location{10.0 + i, 64, 0}, 2000);
    EXPECT_EQ(p.aabb_history.size(), 40U);
    EXPECT_EQ(p.aabb_history.back().location.x, 54.0);
}

// Every sample that leaves the history, by age or by the count cap, goes on
// in the tail, the latest of its tick, with no tick missing; the history's
// samples all hold the player's own world name.
TEST(PlayerState, SamplesLeavingTheHistoryGoOnInTheTail) {
    struct Case {
        std::uint64_t step_ms, window_ms;
    };
    const Case cases[] = {{50, 1000}, {25, 1000}, {10, 1000}, {50, 2600}, {20, 2600}};
    for (const Case& c : cases) {
        auto p = fresh();
        for (int i = 1; i <= 400; ++i)
            p.push_position_sample_with_window("dz_arena", Location{static_cast<double>(i), 64, 0},
                                               100 + c.step_ms * static_cast<std::uint64_t>(i),
                                               c.window_ms);
        const auto at = [&](double x) { return 100 + c.step_ms * static_cast<std::uint64_t>(x); };
        ASSERT_FALSE(p.box_tail.empty()) << c.step_ms;
        const AabbSample& oldest = p.aabb_history.front();
        const BoxTailSample& newest_kept = p.box_tail.back();
        EXPECT_EQ(newest_kept.x, oldest.location.x - 1) << c.step_ms << " ms a move";
        EXPECT_EQ(newest_kept.time_ms, at(newest_kept.x)) << c.step_ms;
        // The join sample at 0 ms may still lead the tail, ahead of the walk.
        for (std::size_t i = p.box_tail.front().time_ms == 0 ? 2 : 1; i < p.box_tail.size(); ++i)
            EXPECT_EQ(p.box_tail[i].time_ms / 50, p.box_tail[i - 1].time_ms / 50 + 1)
                << c.step_ms << " ms a move, tail sample " << i;
        for (const AabbSample& s : p.aabb_history) EXPECT_EQ(s.world, p.world);
        EXPECT_EQ(p.box_tail_world, p.world);
    }
}

// Told the tracker's passes, the tail keeps of the places read between two
// passes the last, the one a pass wrote: a burst a pass split keeps the place
// before the pass, and a place held across passes stays however long the
// ticks then stop. Told none, it keeps the latest of each 50 ms of reads.
TEST(PlayerState, TheTailKeepsThePlacesTheTrackersPassesWrote) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> passes;
        std::vector<std::pair<double, std::uint64_t>> moves;  // x, read at
        std::vector<double> kept;                             // the tail's places
    };
    const Case cases[] = {
        {"a pass in a burst's pause",
         {1000, 1020, 1070},
         {{1, 1010}, {2, 1011}, {3, 1030}, {4, 1031}},
         {2, 4}},
        {"a burst between two passes",
         {1000, 1050, 1100},
         {{1, 1010}, {2, 1011}, {3, 1030}, {4, 1031}},
         {4}},
        {"no passes told", {}, {{1, 1010}, {2, 1011}, {3, 1030}, {4, 1031}}, {4}},
        {"a place held across passes, then the ticks stop",
         {975, 1025, 1075},
         {{1, 1000}, {1, 1050}, {1, 1100}, {2, 1300}},
         {1, 1, 2}},
        {"moves a tick apart, a pass between each",
         {990, 1040, 1090, 1140},
         {{1, 1000}, {2, 1050}, {3, 1100}, {4, 1150}},
         {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        auto p = fresh();
        p.aabb_history.clear();
        const auto writes = std::make_shared<PositionWrites>();
        if (!c.passes.empty()) p.position_writes = writes;
        std::size_t next = 0;
        for (const auto& [x, ms] : c.moves) {
            for (; next < c.passes.size() && c.passes[next] < ms; ++next) {
                writes->begin(c.passes[next]);
                writes->end(c.passes[next]);
            }
            p.push_position_sample_with_window("dz_arena", Location{x, 64, 0, 0, 0, true}, ms,
                                               1000);
        }
        // A move long after sends them all on to the tail.
        p.push_position_sample_with_window("dz_arena", Location{9, 64, 0, 0, 0, true}, 5000, 1000);
        std::vector<double> kept;
        for (const BoxTailSample& s : p.box_tail) kept.push_back(s.x);
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

// The history's ring keeps the order across its wrap, drops the oldest when
// full, and lets go of what a dropped or cleared value held at once.
TEST(PlayerState, HistoryRingOrderAndRelease) {
    struct Case {
        int pushes, pops;
        std::vector<int> want;
    };
    const Case cases[] = {
        {3, 0, {0, 1, 2}},
        {5, 0, {1, 2, 3, 4}},
        {9, 2, {7, 8}},
        {6, 3, {5}},
    };
    for (const Case& c : cases) {
        Ring<std::shared_ptr<int>, 4> ring;
        const auto held = std::make_shared<int>(-1);
        ring.push_back(held);
        ring.pop_front();
        EXPECT_EQ(held.use_count(), 1);
        for (int i = 0; i < c.pushes; ++i) ring.push_back(std::make_shared<int>(i));
        for (int i = 0; i < c.pops; ++i) ring.pop_front();
        std::vector<int> got;
        for (const auto& v : ring) got.push_back(*v);
        EXPECT_EQ(got, c.want) << c.pushes << " pushes, " << c.pops << " pops";
        ASSERT_EQ(ring.size(), c.want.size());
        EXPECT_EQ(*ring.front(), c.want.front());
        EXPECT_EQ(*ring.back(), c.want.back());
        ring.push_back(held);
        ring.clear();
        EXPECT_TRUE(ring.empty());
        EXPECT_EQ(held.use_count(), 1);
    }
}

TEST(PlayerState, TeleportInTheSameWorldKeepsHistoryWindowAndSlot) {
    auto p = fresh();
    p.window_open = true;
    p.last_held_slot = 3;
    p.setback_grace_ticks = 25;
    p.teleport_grace_ticks = 40;
    p.timer_balance_ms = 200;
    p.transactions.record_sent(-1, 0, tx::Velocity{1, 1, 1});
    p.transactions.record_sent(-2, 0, tx::HeldSlot{2});
    p.reset_on_teleport("dz_arena", Location{9, 70, 9, 0, 0, false});
    EXPECT_EQ(p.aabb_history.size(), 1U);
    EXPECT_TRUE(p.window_open);
    EXPECT_EQ(p.last_held_slot, 3);
    EXPECT_EQ(p.setback_grace_ticks, 25U);
    EXPECT_EQ(p.teleport_grace_ticks, 10U);
    EXPECT_EQ(p.timer_balance_ms, -150.0);
    EXPECT_TRUE(std::holds_alternative<tx::Marker>(p.transactions.pending[0].event));
    EXPECT_TRUE(std::holds_alternative<tx::HeldSlot>(p.transactions.pending[1].event));
    EXPECT_EQ(p.pending_teleport->x, 9.0);
}

TEST(PlayerState, TeleportToAnotherWorldForgetsItsState) {
    auto p = fresh();
    p.window_open = true;
    p.last_held_slot = 3;
    p.setback_grace_ticks = 3;
    p.timer_balance_ms = -300;
    p.vl_of(CheckType::Speed) = 2.5;
    p.transactions.record_sent(-2, 0, tx::HeldSlot{2});
    p.reset_on_teleport("dz_other", Location{9, 70, 9});
    EXPECT_TRUE(p.aabb_history.empty());
    EXPECT_FALSE(p.window_open);
    EXPECT_FALSE(p.last_held_slot);
    EXPECT_EQ(*p.world, "dz_other");
    EXPECT_EQ(p.setback_grace_ticks, 10U);
    EXPECT_EQ(p.timer_balance_ms, -300.0);
    EXPECT_EQ(p.vl_of(CheckType::Speed), 2.5);
    EXPECT_TRUE(std::holds_alternative<tx::Marker>(p.transactions.pending[0].event));
    EXPECT_EQ(p.transactions.pending.size(), 1U);
}

// A teleport drops what the combat checks staged or counted at the old spot
// and keeps the buffers and histories of their hits and clicks.
TEST(PlayerState, TeleportClearsTheCombatChecksStagedStateAndKeepsTheirBuffers) {
    auto p = fresh();
    CombatWorldState& c = p.combat;
    c.reach_buffer = c.hitbox_buffer = c.autoclicker_buffer = c.scaffold_buffer = 1.5;
    c.head_snap_buffer = c.aim_lock_buffer = c.aim_lock_hold = c.inv_attack_buffer = 1.5;
    c.autoclicker_pattern_buffer = 1.5;
    c.click_times.push_back(5);
    c.click_ticks.emplace_back(1, 5);
    c.mouse_quantum = 0.15;
    c.last_clean_dig = std::pair{orvane::types::BlockPos{1, 64, 1}, std::uint64_t{5}};
    c.pending_attack_look = PendingAttackLook{};
    c.staged_scaffold_place = PendingScaffoldPlace{};
    c.snap_tick = 7;
    p.last_dyaw = 3.0F;
    p.reset_on_teleport("dz_arena", Location{9, 70, 9});
    for (double kept : {c.reach_buffer, c.hitbox_buffer, c.autoclicker_buffer, c.scaffold_buffer})
        EXPECT_EQ(kept, 1.5);
    for (double cleared : {c.head_snap_buffer, c.aim_lock_buffer, c.aim_lock_hold,
                           c.inv_attack_buffer, c.autoclicker_pattern_buffer})
        EXPECT_EQ(cleared, 0.0);
    EXPECT_EQ(c.click_times.size(), 1U);
    EXPECT_TRUE(c.click_ticks.empty());
    EXPECT_EQ(c.mouse_quantum, 0.15);
    EXPECT_FALSE(c.last_clean_dig);
    EXPECT_FALSE(c.pending_attack_look);
    EXPECT_FALSE(c.staged_scaffold_place);
    EXPECT_EQ(c.snap_tick, 0U);
    EXPECT_EQ(p.last_dyaw, 0.0F);
}

TEST(PlayerState, ViolationSnapshotHoldsOnlyRaisedChecks) {
    auto p = fresh();
    EXPECT_TRUE(p.vl_map_snapshot().empty());
    p.vl_of(CheckType::Speed) = 2.5;
    const auto snap = p.vl_map_snapshot();
    ASSERT_EQ(snap.size(), 1U);
    EXPECT_EQ(snap.at(CheckType::Speed), 2.5);
}

TEST(PlayerState, CopiesAreDeepButShareWorldNames) {
    auto p = fresh();
    p.move_packet_times.push_back(5);
    PlayerCheckData copy = p;
    copy.move_packet_times.push_back(6);
    EXPECT_EQ(p.move_packet_times.size(), 1U);
    EXPECT_EQ(copy.world.get(), p.world.get());
}

// A packet read first after a gap the server's own stall explains is ahead
// of the backlog the next move opens, and counts from the move before the
// gap. The figures are a fair load bot's: its moves read at 15733 ms and
// next at 16883 ms, the server starved since 12527 ms.
TEST(PlayerState, APacketAheadOfTheServersBacklogCountsFromTheMoveBeforeTheGap) {
    constexpr std::uint64_t kNone = 0;
    struct Case {
        const char* name;
        std::uint64_t last;  // the last move read before the packet
        std::uint64_t stall_from, stall_to;
        std::uint64_t now;
        std::uint64_t least;
        std::uint64_t want;              // kNone: not ahead of a backlog
        std::uint64_t opened_after = 0;  // `last` opened a backlog after a gap from here
    };
    const Case cases[] = {
        {"the head of the burst", 15733, 12527, 16882, 16883, 150, 15733},
        {"a gap under 150 ms", 16790, 12527, 16882, 16883, 150, kNone},
        {"the same gap with no least", 16790, 12527, 16882, 16883, 0, 16790},
        {"a stall that ended 0.2 s before the read", 15733, 12527, 16683, 16883, 150, kNone},
        {"the player's own silence", 15733, 0, 0, 16883, 150, kNone},
        {"a gap of 30 s", 16883, 16883, 46882, 46883, 150, 16883},
        {"a gap past 30 s", 16882, 16882, 46882, 46883, 150, kNone},
        {"in the backlog the move before opened", 16883, 12527, 16882, 16884, 0, kNone, 15733},
        {"no move read yet", 0, 12527, 16882, 16883, 0, kNone},
    };
    for (const Case& c : cases) {
        auto p = fresh();
        p.server_stall_from_ms = c.stall_from;
        p.server_stall_to_ms = c.stall_to;
        if (c.opened_after != 0) {
            p.open_server_backlog(c.opened_after, c.last);
            ASSERT_TRUE(p.in_server_backlog(c.now)) << c.name;
        }
        if (c.last != 0) p.last_move_packet_ms = c.last;
        const auto got = p.ahead_of_server_backlog(c.now, c.least);
        EXPECT_EQ(got.value_or(kNone), c.want) << c.name;
    }
}

TEST(Kinematics, SnapshotRestoresWhatTheResetCleared) {
    auto p = fresh();
    p.motion = {0.1, 0.2, 0.3};
    p.next_motion = {1, 2, 3};
    p.motion_buffer = 4;
    p.air_ticks = 6;
    p.teleport_confirmed = true;
    const auto snap = DupPosRotKinematicsSnapshot::capture(p);
    reset_prediction_kinematics(p, false);
    EXPECT_EQ(p.motion_buffer, 0.0);
    EXPECT_EQ(p.air_ticks, 0U);
    EXPECT_FALSE(p.next_on_ground);
    p.teleport_confirmed = false;
    snap.restore(p);
    EXPECT_EQ(p.motion[1], 0.2);
    EXPECT_EQ(p.next_motion[2], 3.0);
    EXPECT_EQ(p.motion_buffer, 4.0);
    EXPECT_EQ(p.air_ticks, 6U);
    EXPECT_TRUE(p.teleport_confirmed);
}

}  // namespace
