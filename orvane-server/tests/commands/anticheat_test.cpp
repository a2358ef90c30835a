// The anticheat command against the scripted engine and the recording fake
// server; the reload over a server state whose settings file is in a
// temporary folder.
#include <algorithm>
#include <filesystem>

#include "fixture.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/scripted_anticheat.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::server::test {
namespace {

namespace fs = std::filesystem;
using anticheat::CheckType;

// Runs lines of the anticheat command through a command registry and compares the replies with
// what the scripted engine then holds. A test prepares the engine, the fake server and, through
// with_state, a ServerInner, sends lines with console or player, and reads the effects back from
// engine, live_config and the session sets. The registry is built from the pointers current at
// that time, so a test that replaces engine or inner has to call attach before its next line.
// Settings, language and players changed inside those objects need no new registration.
class AnticheatTest : public CommandsTest {
protected:
    // The base constructor has already filled a registry without an engine; this replaces it. The
    // engine exists by then, since member initialisers run before the constructor body.
    AnticheatTest() { attach(); }

    // Starts from an empty registry, so nothing registered with the earlier dependencies remains.
    // While inner is null, the commands have the fake server handle alone to work with.
    void attach() {
        registry = std::make_shared<plugin::CommandRegistry>();
        CommandDeps deps;
        deps.registry = registry;
        deps.permissions = permissions;
        deps.anticheat = engine;
        deps.server = inner;
        register_with_deps_for_language(*registry, deps, language_);
    }
    // A server state whose settings live in the temporary folder.
    void with_state() {
        types::config::ServerConfig config;
        config.network.online_mode = false;
        inner = std::make_shared<ServerInner>(config);
        inner->config_path = tmp / "server.toml";
        // The registry from the constructor was built with a null inner, so the commands are
        // registered again to get the new state.
        attach();
    }

    testkit::TempDir tmp;
    std::shared_ptr<testkit::ScriptedAnticheat> engine =
        std::make_shared<testkit::ScriptedAnticheat>();
};

TEST_F(AnticheatTest, WithoutAnEngineEverySubcommandSaysNotAttached) {
    engine.reset();
    attach();
    // Even a bare "ac" and "ac reload" give this reply, so the missing engine is noticed before
    // the subcommand is looked at.
    for (const char* line : {"ac", "ac status", "anticheat toggle fly", "ac reload"})
        EXPECT_EQ(console(line).reply(), legacy("§cAnticheat engine is not attached.")) << line;
}

TEST_F(AnticheatTest, StatusLine) {
    EXPECT_EQ(console("ac STATUS").reply(),
              legacy("§b[AntiCheat Status] Engine: ON | Checks Enabled: 14/14 | Lag Comp: 500ms | "
                     "Max Strict Ping: 250ms | Auto-Kick: ON"));
    // This is a copy; the engine sees the changes when update_config hands it back.
    auto config = engine->config();
    config.enabled = false;
    config.auto_kick_enabled = false;
    // Two checks go off here: fly directly, and reach through its replaced row. That takes the
    // count from 14 to 12.
    config.checks["fly"].enabled = false;
    config.checks.erase("reach");
    config.checks["Reach"].enabled = false;  // a row in another case counts
    engine->update_config(config);
    // Replies follow the language the server has at the time of the run, so changing it on the
    // fake is enough without attach.
    fake->set_language(types::ServerLanguage::Zh);
    EXPECT_EQ(console("ac status").reply(),
              legacy("§b[反作弊状态] 总开关：关闭 | 已启用检测项：12/14 | 延迟补偿：500ms | "
                     "严格检测延迟上限：250ms | 自动踢出：关闭"));
}

TEST_F(AnticheatTest, ToggleTwiceReturnsToTheFirstState) {
    with_state();
    EXPECT_EQ(console("ac toggle fly").reply(), legacy("§eAntiCheat check Fly is now disabled."));
    EXPECT_FALSE(engine->config().check_config("fly").enabled);
    {
        // The block ends the read lock before the next toggle, which has to change the same
        // live_config.
        auto lock = inner->live_config.read();
        EXPECT_FALSE(lock->anticheat.check_config("fly").enabled);
    }
    EXPECT_EQ(console("ac toggle FLY").reply(), legacy("§aAntiCheat check Fly is now enabled."));
    EXPECT_TRUE(engine->config().check_config("fly").enabled);
    EXPECT_FALSE(fs::exists(tmp / "server.toml"));  // nothing written
    fake->set_language(types::ServerLanguage::Zh);
    // The argument is the check's key, while the reply shows its display name in the current
    // language: antikb becomes 反击退 (Velocity).
    EXPECT_EQ(console("ac toggle antikb").reply(),
              legacy("§e反作弊检测项 反击退 (Velocity) 已关闭。"));
    EXPECT_EQ(console("ac toggle Nope").reply(), legacy("§c未知的反作弊检测项 'Nope'。"));
    fake->set_language(types::ServerLanguage::En);
    EXPECT_EQ(console("ac toggle").reply(), legacy("§cUsage: /ac toggle <check>"));
}

TEST_F(AnticheatTest, AlertsFromTheConsoleChangeNothing) {
    EXPECT_EQ(console("ac alerts").reply(),
              legacy("§eThe console always receives all anticheat alert logs."));
    // The console is answered without asking the engine, so no subscription is made for a sender
    // that has no player UUID.
    EXPECT_EQ(engine->count("toggle_alerts"), 0u);
    const auto mod = join("Mod", true);
    engine->track(mod);
    // Without a server state the command simply flips the engine's flag. Mod is an operator but
    // starts unsubscribed, so the first run enables and the second disables.
    EXPECT_EQ(player("Mod", "ac alerts").reply(), legacy("§aAntiCheat live alerts: ENABLED"));
    EXPECT_EQ(player("Mod", "ac alerts").reply(), legacy("§eAntiCheat live alerts: DISABLED"));
}

TEST_F(AnticheatTest, ViolationsSortedWithOneDecimal) {
    const auto steve = join("Steve");
    EXPECT_EQ(console("ac vl Steve").reply(), legacy("§aPlayer Steve has no active violations."));
    // The levels are given out of order on purpose. Reach at 0.0 must not be listed, and 12.25,
    // which binary floating point holds exactly, prints as 12.2 because the tie goes to the even
    // digit.
    engine->set_violations(
        steve, {{CheckType::Speed, 3.0}, {CheckType::Fly, 12.25}, {CheckType::Reach, 0.0}});
    // The reply repeats the name as typed, here in lower case, although the player was found as
    // Steve.
    EXPECT_EQ(console("ac VL steve").reply(),
              legacy("§eViolations for steve: Fly: 12.2, Speed: 3.0"));
    EXPECT_EQ(console("ac violations").reply(), legacy("§cUsage: /ac violations <player>"));
    fake->set_language(types::ServerLanguage::Zh);
    // Sorting is by the displayed name, not by level or key: 加速 comes before 飞行, so Speed now
    // leads, where English had Fly first.
    EXPECT_EQ(console("ac violations Steve").reply(),
              legacy("§e玩家 Steve 的违规记录：加速 (Speed): 3.0, 飞行 (Fly): 12.2"));
}

TEST_F(AnticheatTest, ResetClearsAlsoForAnUnknownPlayer) {
    EXPECT_EQ(console("ac reset Nobody").reply(),
              legacy("§aCleared anticheat violation levels for Nobody."));
    // Stops the test here if there was no call, since the next line reads element 0.
    ASSERT_EQ(engine->calls("reset_violations").size(), 1u);
    // Nobody never joined, so in offline mode the UUID is derived from the name alone.
    EXPECT_EQ(engine->calls("reset_violations")[0].player, types::offline_uuid("Nobody"));
    EXPECT_EQ(console("ac reset").reply(), legacy("§cUsage: /ac reset <player>"));
    // In online mode an offline name cannot become a UUID.
    auto config = fake->config();
    // There is no ServerInner in this test, so the mode is taken from the fake's settings, read
    // again on each run.
    config.network.online_mode = true;
    fake->set_config(config);
    EXPECT_TRUE(console("ac reset Nobody").reply().find("offline in online/proxy mode") !=
                std::string::npos);
    // Still the one call from the start: neither the usage reply nor the refused name reached the
    // engine.
    EXPECT_EQ(engine->calls("reset_violations").size(), 1u);
}

TEST_F(AnticheatTest, ExemptStates) {
    const auto steve = join("Steve");
    // With no state word the exemption is switched on. The reply uses the player's real name,
    // Steve, not the typed one.
    EXPECT_EQ(console("ac exempt steve").reply(),
              legacy("§aSet anticheat exemption for Steve to: ON"));
    EXPECT_TRUE(engine->is_player_exempt(steve));
    EXPECT_EQ(console("ac exempt Steve OFF").reply(),
              legacy("§aSet anticheat exemption for Steve to: OFF"));
    EXPECT_FALSE(engine->is_player_exempt(steve));
    EXPECT_TRUE(console("ac exempt Steve TRUE").ok());
    EXPECT_TRUE(engine->is_player_exempt(steve));
    // The state is put in lower case before it is compared, which is why OFF and TRUE work above
    // and why Yes is quoted back as 'yes'.
    EXPECT_EQ(console("ac exempt Steve Yes").reply(),
              legacy("§cInvalid exemption state 'yes'. Usage: /ac exempt <player> [on|off]"));
    // Unlike reset, this needs the player online, because the exemption belongs to the session.
    EXPECT_EQ(console("ac exempt Nobody").reply(),
              legacy("§cPlayer Nobody is not online; cannot set session anticheat exemption."));
    EXPECT_EQ(console("ac exempt").reply(), legacy("§cUsage: /ac exempt <player> [on|off]"));
}

TEST_F(AnticheatTest, ExemptionsAndAlertsFollowTheSessionSetsAndTheRights) {
    with_state();
    // The state gets the same engine and permission manager as the commands, so a change of rights
    // and the checks below concern the same objects. The registry already points to this inner and
    // needs no second attach.
    inner->anticheat = engine;
    inner->permissions = permissions;
    const auto steve = join("Steve");
    engine->track(steve);
    const auto subscribed = [&] {
        // Kept in a local so that begin and end belong to the same list. The lambda asks the
        // engine anew at each call.
        const auto all = engine->alert_subscribers();
        return std::find(all.begin(), all.end(), steve) != all.end();
    };
    EXPECT_EQ(console("ac exempt Steve").reply(),
              legacy("§aSet anticheat exemption for Steve to: ON"));
    EXPECT_TRUE(inner->anticheat_exempted.contains(steve));
    EXPECT_TRUE(engine->is_player_exempt(steve));
    // An operator keeps the bypass and gets the alerts.
    EXPECT_TRUE(console("op Steve").ok());
    // Becoming an operator subscribed him; he has not sent "ac alerts" yet.
    EXPECT_TRUE(subscribed());
    EXPECT_EQ(console("ac exempt Steve off").reply(),
              legacy("§eRemoved manual exemption for Steve, but they remain exempt via OP or "
                     "bypass permission."));
    // The set holds manual exemptions alone, while the engine holds the combined result. So the
    // name leaves the set here and the engine still answers true, because of the operator right.
    EXPECT_FALSE(inner->anticheat_exempted.contains(steve));
    EXPECT_TRUE(engine->is_player_exempt(steve));
    // Switching alerts off outlasts a change of rights; switching on again ends the opt-out.
    EXPECT_EQ(player("Steve", "ac alerts").reply(), legacy("§eAntiCheat live alerts: DISABLED"));
    EXPECT_TRUE(inner->anticheat_alerts_off.contains(steve));
    EXPECT_TRUE(console("deop Steve").ok());
    // The manual exemption was removed earlier, so the operator right was the last ground for it.
    EXPECT_FALSE(engine->is_player_exempt(steve));
    EXPECT_FALSE(subscribed());
    EXPECT_TRUE(console("op Steve").ok());
    EXPECT_TRUE(engine->is_player_exempt(steve));
    // This is the check that proves the opt-out. The first op subscribed him, and the second does
    // not, because he is still in anticheat_alerts_off.
    EXPECT_FALSE(subscribed());
    EXPECT_EQ(player("Steve", "ac alerts").reply(), legacy("§aAntiCheat live alerts: ENABLED"));
    EXPECT_FALSE(inner->anticheat_alerts_off.contains(steve));
    EXPECT_TRUE(subscribed());
}

TEST_F(AnticheatTest, UsageForNothingOrAnythingElse) {
    const std::string usage = legacy(
        "§cUsage: /ac <status | alerts | violations <player> | exempt <player> [on|off] | reset "
        "<player> | toggle <check> | reload>");
    EXPECT_EQ(console("ac").reply(), usage);
    // An unknown word gets the same full usage text as no word at all.
    EXPECT_EQ(console("ac frobnicate").reply(), usage);
}

TEST_F(AnticheatTest, ReloadWithoutTheServerStateTakesTheHandlesSettings) {
    auto config = fake->config();
    // Differs from the 500 ms the engine starts with, so a reload that did nothing would be
    // noticed.
    config.anticheat.lag_compensation_ms = 777;
    fake->set_config(config);
    EXPECT_EQ(console("ac reload").reply(), legacy("§aReloaded anticheat configuration."));
    EXPECT_EQ(engine->config().lag_compensation_ms, 777u);
}

TEST_F(AnticheatTest, ReloadFromTheFileChangesOnlyTheAnticheatSection) {
    with_state();
    // The file also changes a setting outside the section. The 123 must arrive in both the engine
    // and live_config, while max_players stays at 100 and not 7.
    testkit::write_file(tmp / "server.toml",
                        "[network]\nmax_players = 7\n[anticheat]\nlag_compensation_ms = 123\n");
    EXPECT_EQ(console("ac reload").reply(), legacy("§aReloaded anticheat configuration from '" +
                                                   (tmp / "server.toml").string() + "'."));
    EXPECT_EQ(engine->config().lag_compensation_ms, 123u);
    auto lock = inner->live_config.read();
    EXPECT_EQ(lock->anticheat.lag_compensation_ms, 123u);
    EXPECT_EQ(lock->network.max_players, 100u);
}

TEST_F(AnticheatTest, AnInvalidFileChangesNothing) {
    with_state();
    const std::string path = (tmp / "server.toml").string();
    // The fault is in another section, yet the whole file is refused: 40 is above the limit of 32,
    // so the valid lag value of 1 is not taken either.
    testkit::write_file(tmp / "server.toml",
                        "[world]\nview_distance = 40\n[anticheat]\nlag_compensation_ms = 1\n");
    EXPECT_EQ(console("ac reload").reply(),
              legacy("§cConfig '" + path +
                     "' validation failed: world.view_distance (40) must be in 1..=32"));
    // The unclosed bracket fails in the parser, before validation. The start of the reply is
    // compared, leaving the parser's own details out.
    testkit::write_file(tmp / "server.toml", "[anticheat\n");
    EXPECT_TRUE(console("ac reload")
                    .reply()
                    .starts_with(legacy("§cFailed to reload config '" + path +
                                        "': failed to parse TOML config")));
    // The byte 0xff cannot occur in UTF-8, so the text already fails on reading and is reported as
    // an I/O error, not as a parse error.
    testkit::write_file(tmp / "server.toml", "language = \"\xff\"\n");
    EXPECT_TRUE(console("ac reload")
                    .reply()
                    .starts_with(legacy("§cFailed to reload config '" + path + "': I/O error")));
    // Covers all three attempts: none got as far as the engine, which keeps its 500.
    EXPECT_EQ(engine->count("update_config"), 0u);
    EXPECT_EQ(engine->config().lag_compensation_ms, 500u);
}

TEST_F(AnticheatTest, AMissingFileReappliesMemoryAndCreatesNothing) {
    with_state();
    {
        // The lock lives until the end of this statement, so the reload can take it. The engine
        // does not know the 99 until then.
        inner->live_config.lock()->anticheat.max_ping_for_strict_checks_ms = 99;
    }
    EXPECT_EQ(console("ac reload").reply(),
              legacy("§eConfig '" + (tmp / "server.toml").string() +
                     "' does not exist; re-applied in-memory anticheat configuration."));
    EXPECT_EQ(engine->config().max_ping_for_strict_checks_ms, 99u);
    EXPECT_FALSE(fs::exists(tmp / "server.toml"));
    // A folder where the file should be is a read failure, not a missing file.
    fs::create_directory(tmp / "server.toml");
    EXPECT_TRUE(console("ac reload").reply().starts_with(legacy("§cFailed to reload config")));
}

TEST_F(AnticheatTest, Completion) {
    join("Steve");
    join("stan");
    const auto c = CommandSender::console();
    EXPECT_EQ(complete(c, "ac t"), (std::vector<std::string>{"toggle"}));
    // The space after "ac" starts an empty word, which matches all seven subcommands of the usage
    // line.
    EXPECT_EQ(complete(c, "ac ").size(), 7u);
    // The short form vl runs as a command but is not offered.
    EXPECT_TRUE(complete(c, "ac vl").empty());
    EXPECT_EQ(complete(c, "ac toggle k"), (std::vector<std::string>{"killaura"}));
    EXPECT_EQ(complete(c, "ac TOGGLE ").size(), 14u);
    auto names = complete(c, "ac reset ST");
    // The order of the names is not part of the check. After sorting, Steve comes before stan,
    // since capitals sort before small letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Steve", "stan"}));
    EXPECT_EQ(complete(c, "ac exempt st on").size(), 2u);
    // Not for a player without the node.
    EXPECT_TRUE(
        complete(CommandSender::player("Steve", types::offline_uuid("Steve")), "ac t").empty());
}

}  // namespace
}  // namespace orvane::server::test
