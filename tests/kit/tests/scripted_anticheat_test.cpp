// The scripted engine records what it is told and hands out queued findings in order.
#include <gtest/gtest.h>

#include <thread>

#include "orvane/testkit/scripted_anticheat.hpp"

namespace {

using namespace orvane;
using testkit::ScriptedAnticheat;

anticheat::CheckViolation finding(anticheat::CheckType check, double vl) {
    anticheat::CheckViolation v;
    v.player_name = "Orvane";
    v.check = check;
    v.vl = vl;
    return v;
}

TEST(ScriptedAnticheat, QueuedFindingsComeBackOnceInOrder) {
    ScriptedAnticheat ac;
    const auto player = common::Uuid::from_u64s(1, 2);
    ac.queue_findings("check_held_slot", {finding(anticheat::CheckType::BadPackets, 1)});
    ac.queue_findings("check_held_slot", {finding(anticheat::CheckType::BadPackets, 2),
                                          finding(anticheat::CheckType::Timer, 3)});
    EXPECT_EQ(ac.check_held_slot(player, 3).at(0).vl, 1);
    EXPECT_EQ(ac.check_held_slot(player, 4).size(), 2U);
    EXPECT_TRUE(ac.check_held_slot(player, 5).empty());
    EXPECT_TRUE(ac.on_arm_swing(player, 0).empty());

    const auto calls = ac.calls("check_held_slot");
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[1].player, player);
    EXPECT_EQ(calls[1].values, std::vector<double>{4});
}

TEST(ScriptedAnticheat, RecordsArgumentsAndAnswersFromItsScript) {
    ScriptedAnticheat ac;
    const auto player = common::Uuid::from_u64s(3, 4);
    ac.on_player_teleport(player, "dz_1", types::Location{1.5, 64, -2.5, 90, 10, true});
    ac.register_knockback(player, 0.25, 0.5, 0);
    const types::BlockPos placed[] = {{1, 2, 3}, {4, 5, 6}};
    ac.record_recent_block_places("dz_1", placed);
    EXPECT_FALSE(ac.has_pending_teleport(player));
    ac.set_pending_teleport(true);
    EXPECT_TRUE(ac.has_pending_teleport(player));
    ac.set_clock(1234);
    EXPECT_EQ(ac.elapsed_ms(), 1234U);

    const auto tp = ac.calls("on_player_teleport").at(0);
    EXPECT_EQ(tp.world, "dz_1");
    EXPECT_EQ(tp.values, (std::vector<double>{1.5, 64, -2.5, 90, 10, 1}));
    EXPECT_EQ(ac.calls("register_knockback_with_grace").at(0).values,
              (std::vector<double>{0.25, 0.5, 0, 0}));
    EXPECT_EQ(ac.calls("record_recent_block_places").at(0).blocks.size(), 2U);
    EXPECT_EQ(ac.count("has_pending_teleport"), 2U);
}

TEST(ScriptedAnticheat, WaitsForCallsFromOtherThreads) {
    ScriptedAnticheat ac;
    std::thread t([&] { ac.on_player_respawn(common::Uuid::from_u64s(5, 6)); });
    EXPECT_TRUE(ac.wait_for("on_player_respawn", 1, std::chrono::seconds(10)));
    t.join();
    EXPECT_FALSE(ac.wait_for("on_player_respawn", 2, std::chrono::milliseconds(1)));
}

}  // namespace
