// The check table: every check's row, and the settings' built-in rows read from it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "orvane/types/config/anticheat.hpp"
#include "orvane/types/config/anticheat_checks.hpp"

namespace orvane::types::config {
namespace {

// Compares the shared check table with a second, hand-written copy, so a changed limit or name has
// to be changed in both places. One test walks the two in step, and the position in the copy
// matters there because it is compared with the numeric value of the check type. Another makes
// sure that keys and aliases do not clash, and the last uses the copy to look up the settings'
// default rows by key and by English name.
struct Expected {
    CheckType check;
    const char* key;
    const char* english;
    const char* chinese;
    // Empty where a check has no second name.
    const char* alias;
    bool movement;
    // Values in order: enabled, max_vl, setback_vl, punish_action.
    AnticheatCheckConfig row;
};

// In code order: the anticheat numbers its checks by it.
const Expected kExpected[] = {
    {CheckType::Fly, "fly", "Fly", "飞行 (Fly)", "", true, {true, 25.0, 5.0, "kick"}},
    {CheckType::Speed, "speed", "Speed", "加速 (Speed)", "", true, {true, 24.0, 6.0, "setback"}},
    {CheckType::NoFall,
     "nofall",
     "NoFall",
     "无摔落伤害 (NoFall)",
     "no_fall",
     true,
     {true, 20.0, 5.0, "setback"}},
    {CheckType::Phase, "phase", "Phase", "穿墙 (Phase)", "", true, {true, 12.0, 2.0, "setback"}},
    {CheckType::Timer, "timer", "Timer", "变速 (Timer)", "", true, {true, 18.0, 6.0, "setback"}},
    {CheckType::Step, "step", "Step", "跨步 (Step)", "", true, {true, 15.0, 2.0, "setback"}},
    {CheckType::Velocity,
     "velocity",
     "Velocity",
     "反击退 (Velocity)",
     "antikb",
     false,
     {true, 15.0, 5.0, "alert"}},
    {CheckType::Reach,
     "reach",
     "Reach",
     "长臂攻击 (Reach)",
     "",
     false,
     {true, 12.0, 3.0, "cancel"}},
    {CheckType::KillAura,
     "killaura",
     "KillAura",
     "杀戮光环 (KillAura)",
     "kill_aura",
     false,
     {true, 15.0, 3.0, "kick"}},
    {CheckType::AutoClicker,
     "autoclicker",
     "AutoClicker",
     "连点器 (AutoClicker)",
     "auto_clicker",
     false,
     {true, 20.0, 6.0, "cancel"}},
    {CheckType::Scaffold,
     "scaffold",
     "Scaffold",
     "自动搭路 (Scaffold)",
     "",
     false,
     {true, 15.0, 4.0, "cancel"}},
    {CheckType::FastBreak,
     "fastbreak",
     "FastBreak",
     "快速挖掘 (FastBreak)",
     "fast_break",
     false,
     {true, 12.0, 2.0, "cancel"}},
    {CheckType::BedFucker,
     "bedfucker",
     "BedFucker",
     "隔墙挖床 (BedFucker)",
     "bed_fucker",
     false,
     {true, 10.0, 1.0, "kick"}},
    {CheckType::BadPackets,
     "badpackets",
     "BadPackets",
     "异常发包 (BadPackets)",
     "bad_packets",
     false,
     {true, 5.0, 1.0, "kick"}},
};

TEST(CheckTable, EveryCheckHasItsRow) {
    // Stops on a length mismatch, since the loop uses one index for both tables and could run past
    // the end of the shorter.
    ASSERT_EQ(kCheckCount, std::size(kExpected));
    for (std::size_t i = 0; i < kCheckCount; ++i) {
        const CheckRow& r = kCheckTable[i];
        const Expected& e = kExpected[i];
        SCOPED_TRACE(e.key);
        EXPECT_EQ(r.check, e.check);
        EXPECT_EQ(static_cast<std::size_t>(r.check), i);
        EXPECT_EQ(kAllChecks[i], e.check);
        // Compares addresses, so the lookup must return the table's own row and not a copy.
        EXPECT_EQ(&check_row(e.check), &r);
        EXPECT_EQ(r.key, e.key);
        EXPECT_EQ(r.english, e.english);
        EXPECT_EQ(r.chinese, e.chinese);
        EXPECT_EQ(r.alias, e.alias);
        EXPECT_EQ(r.movement, e.movement);
        EXPECT_EQ(
            (AnticheatCheckConfig{true, r.max_vl, r.setback_vl, std::string(r.punish_action)}),
            e.row);
    }
}

// Keys and aliases go into one set, so an alias equal to another check's key is caught too.
TEST(CheckTable, NamesAnOperatorTypesAreDistinct) {
    std::set<std::string_view> names;
    for (const CheckRow& r : kCheckTable) {
        EXPECT_TRUE(names.insert(r.key).second) << r.key;
        // Seven checks have no alias; putting their empty strings in the set would count as
        // clashes.
        if (!r.alias.empty()) {
            EXPECT_TRUE(names.insert(r.alias).second) << r.alias;
        }
    }
}

TEST(CheckTable, BuiltInSettingsRowsAreTheTables) {
    const auto rows = default_anticheat_checks();
    // With the size equal and every expected key found below, there can be no extra rows.
    ASSERT_EQ(rows.size(), kCheckCount);
    for (const Expected& e : kExpected) EXPECT_EQ(rows.at(e.key), e.row) << e.key;
    // Looks up by display name: KillAura must find the row stored as killaura.
    for (const Expected& e : kExpected)
        EXPECT_EQ(AnticheatConfig{}.check_config(e.english), e.row) << e.english;
}

}  // namespace
}  // namespace orvane::types::config
