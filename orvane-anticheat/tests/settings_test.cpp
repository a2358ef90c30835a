// Compiled settings: punish actions, disabled worlds, built-in rows.
#include <gtest/gtest.h>

#include "orvane/anticheat/settings.hpp"

namespace {

using namespace orvane::anticheat;
using orvane::types::config::AnticheatConfig;

// Letter case is ignored, but the text is neither trimmed nor matched by prefix: "kick " and
// "kicks" both become Alert. Each unknown or empty word falls back to Alert, so a misspelt action
// in the settings never kicks or bans anyone.
TEST(CompiledSettings, PunishActionsReadByExactWordIgnoringCase) {
    struct Case {
        const char* text;
        PunishAction action;
    };
    for (const Case& c :
         {Case{"Ban", PunishAction::Ban}, Case{"KICK", PunishAction::Kick},
          Case{"cancel", PunishAction::Cancel}, Case{"SetBack", PunishAction::Setback},
          Case{"alert", PunishAction::Alert}, Case{"kick ", PunishAction::Alert},
          Case{"kicks", PunishAction::Alert}, Case{"", PunishAction::Alert},
          Case{"explode", PunishAction::Alert}})
        EXPECT_EQ(parse_punish_action(c.text), c.action) << c.text;
}

// The configured names are cleaned once, when compiled: "  Lobby " becomes "lobby", and the empty
// entry is dropped, so the list holds two names in their given order.
TEST(CompiledSettings, DisabledWorldsAreTrimmedLowerCasedAndMatchedWholly) {
    AnticheatConfig config;
    config.disabled_worlds = {"  Lobby ", "", "DZ_1"};
    const auto compiled = CompiledAnticheatConfig::compile(config);
    EXPECT_EQ(compiled.disabled_worlds, (std::vector<std::string>{"lobby", "dz_1"}));
    EXPECT_TRUE(compiled.is_world_disabled("LOBBY"));
    EXPECT_TRUE(compiled.is_world_disabled("dz_1"));
    EXPECT_FALSE(compiled.is_world_disabled("lobby2"));
    // The name asked about is lower-cased but not trimmed, so a leading space makes it another
    // world.
    EXPECT_FALSE(compiled.is_world_disabled(" lobby"));
    EXPECT_FALSE(CompiledAnticheatConfig::compile(AnticheatConfig{}).is_world_disabled("lobby"));
}

TEST(CompiledSettings, MissingRowsFallBackToTheBuiltInOnes) {
    AnticheatConfig config;
    // Default settings already hold rows, so they are removed first; otherwise the fallback would
    // not be used.
    config.checks.clear();
    // The row's values are enabled, max_vl, setback_vl and the action. The key is in upper case
    // and must still reach the Fly check.
    config.checks["FLY"] = {false, 30.0, 4.0, "Ban"};
    const auto compiled = CompiledAnticheatConfig::compile(config);
    const auto& reach = compiled.check(CheckType::Reach);
    EXPECT_EQ(reach.max_vl, 12.0);
    EXPECT_EQ(reach.setback_vl, 3.0);
    EXPECT_EQ(reach.action, PunishAction::Cancel);
    const auto& fly = compiled.check(CheckType::Fly);
    EXPECT_FALSE(fly.enabled);
    EXPECT_EQ(fly.max_vl, 30.0);
    EXPECT_EQ(fly.action, PunishAction::Ban);
    EXPECT_EQ(compiled.check(CheckType::BadPackets).action, PunishAction::Kick);
}

// Compiling does not clamp or reject: an interval of 0 and a negative decay come out as they went
// in. Code that reads the compiled values has to cope with them itself.
TEST(CompiledSettings, ScalarsAreCopiedUnchecked) {
    AnticheatConfig config;
    config.vl_decay_interval_secs = 0;
    config.vl_decay_amount = -1.0;
    config.lag_compensation_ms = 900;
    config.max_ping_for_strict_checks_ms = 100;
    config.enabled = false;
    config.auto_kick_enabled = false;
    const auto c = CompiledAnticheatConfig::compile(config);
    EXPECT_EQ(c.vl_decay_interval_secs, 0U);
    EXPECT_EQ(c.vl_decay_amount, -1.0);
    EXPECT_EQ(c.lag_compensation_ms, 900U);
    EXPECT_EQ(c.max_ping_for_strict_checks_ms, 100U);
    EXPECT_FALSE(c.enabled);
    EXPECT_FALSE(c.auto_kick_enabled);
}

}  // namespace
