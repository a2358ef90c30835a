// Check names and staff alert texts in both languages.
#include <gtest/gtest.h>

#include "orvane/anticheat/check.hpp"

namespace {

using namespace orvane::anticheat;

TEST(CheckNames, EveryCheckHasItsEnglishAndChineseName) {
    // Rows stand in enum order, since the loop pairs row i with kAllChecks[i]. Too many rows won't
    // compile, but a missing one compiles and leaves a pair of null pointers at the end, so a new
    // check needs its row here, at its own place.
    const std::array<std::pair<const char*, const char*>, kCheckCount> expected{{
        {"Fly", "飞行 (Fly)"},
        {"Speed", "加速 (Speed)"},
        {"NoFall", "无摔落伤害 (NoFall)"},
        {"Phase", "穿墙 (Phase)"},
        {"Timer", "变速 (Timer)"},
        {"Step", "跨步 (Step)"},
        {"Velocity", "反击退 (Velocity)"},
        {"Reach", "长臂攻击 (Reach)"},
        {"KillAura", "杀戮光环 (KillAura)"},
        {"AutoClicker", "连点器 (AutoClicker)"},
        {"Scaffold", "自动搭路 (Scaffold)"},
        {"FastBreak", "快速挖掘 (FastBreak)"},
        {"BedFucker", "隔墙挖床 (BedFucker)"},
        {"BadPackets", "异常发包 (BadPackets)"},
    }};
    for (std::size_t i = 0; i < kCheckCount; ++i) {
        const CheckType c = kAllChecks[i];
        // Ties each enumerator's value to its place in kAllChecks, so reordering one without the
        // other fails here.
        EXPECT_EQ(static_cast<std::size_t>(c), i);
        EXPECT_EQ(localized_name(c, true), expected[i].first);
        EXPECT_EQ(localized_name(c, false), expected[i].second);
    }
}

TEST(CheckNames, TextFormIsChineseWhateverTheLanguage) {
    EXPECT_EQ(fmt::format("{}", CheckType::Fly), "飞行 (Fly)");
}

TEST(CheckNames, KeysAndAliases) {
    // Letter case and the spaces around a name don't matter, but a space inside one does: "kill
    // aura" below finds nothing.
    EXPECT_EQ(check_from_name(" KillAura "), CheckType::KillAura);
    EXPECT_EQ(check_from_name("antikb"), CheckType::Velocity);
    EXPECT_EQ(check_from_name("bad_packets"), CheckType::BadPackets);
    EXPECT_EQ(check_from_name("no_fall"), CheckType::NoFall);
    EXPECT_EQ(check_from_name("kill aura"), std::nullopt);
    EXPECT_EQ(check_key(CheckType::NoFall), "nofall");
    EXPECT_EQ(check_key(CheckType::BadPackets), "badpackets");
    // Each key must parse back to its own check, so no two checks can share a key.
    for (CheckType check : kAllChecks) EXPECT_EQ(check_from_name(check_key(check)), check);
}

// Name, check and detail are fixed, so alerts built from this differ only by the levels passed in
// and the language asked for.
CheckViolation reach_violation(double vl, double max_vl) {
    CheckViolation v;
    v.player_name = "Steve";
    v.check = CheckType::Reach;
    v.vl = vl;
    v.max_vl = max_vl;
    v.detail = "d";
    return v;
}

TEST(StaffAlert, EnglishAndChineseForms) {
    const auto v = reach_violation(4.5, 12);
    EXPECT_EQ(v.format_staff_alert_localized(true),
              "§c§l[AntiCheat] §fSteve §7failed §eReach §7(VL: 4.5/12.0) §8- d");
    EXPECT_EQ(v.format_staff_alert_localized(false),
              "§c§l[反作弊] §fSteve §7触发 §e长臂攻击 (Reach) §7(VL: 4.5/12.0) §8- d");
    EXPECT_EQ(v.format_staff_alert(), v.format_staff_alert_localized(false));
}

TEST(StaffAlert, LevelsPrintWithOneDecimal) {
    struct Case {
        double vl, max_vl;
        const char* shown;
    };
    // Levels are rounded, not cut: 3.26 shows as 3.3 and 123.456 as 123.5, while 0.04 drops to
    // 0.0. A maximum of zero is printed like any other.
    for (const Case& c : {Case{5, 10, "(VL: 5.0/10.0)"}, Case{0.04, 3.26, "(VL: 0.0/3.3)"},
                          Case{123.456, 0, "(VL: 123.5/0.0)"}}) {
        const auto text = reach_violation(c.vl, c.max_vl).format_staff_alert_localized(true);
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    }
}

TEST(ViolationActions, VariantsKeepTheirOrderAndPayloads) {
    ViolationAction a = action::Setback{orvane::types::Location{1, 2, 3, 0, 0, true}};
    // The index is the alternative's position in the variant, so inserting or moving one shifts
    // these numbers.
    EXPECT_EQ(a.index(), 3U);
    EXPECT_EQ(std::get<action::Setback>(a).location.y, 2);
    a = action::Ban{"§cbanned"};
    EXPECT_EQ(a.index(), 5U);
    // A default-constructed variant holds its first alternative.
    EXPECT_EQ(ViolationAction{}.index(), 0U);
}

}  // namespace
