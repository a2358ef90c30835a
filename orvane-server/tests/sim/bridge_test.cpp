// The anticheat's findings acted on: staff alerts in both languages, vetoes
// with their refunds, kicks and bans, setbacks with their block resends, a
// teleport winning over a setback, and the bypass and alert rights.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "orvane/common/log.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "play_fixture.hpp"

namespace orvane::server::playtest {
namespace {

using anticheat::CheckType;
using anticheat::CheckViolation;
using anticheat_bridge::process_violations;
using anticheat_bridge::process_violations_with_movement;

// Builds a finding with fixed numbers that later checks depend on: vl 12.5 and max_vl 40 appear in
// alerts as "12.5/40.0", and vl_added 2.5 is the amount a veto must refund. A fallback setback is
// left for the test to set.
CheckViolation violation(const Client& c, CheckType check, anticheat::ViolationAction action) {
    CheckViolation v;
    v.player_name = c.player->name();
    v.uuid = c.player->uuid();
    v.check = check;
    v.vl = 12.5;
    v.vl_added = 2.5;
    v.max_vl = 40;
    v.detail = "moved too far";
    v.action = std::move(action);
    return v;
}

// Reduces chat packets to their legacy JSON, the same form as_chat() produces, so that whole
// messages can be compared as strings.
std::vector<std::string> chat_texts(const std::vector<PlayClientbound>& got) {
    std::vector<std::string> out;
    for (const auto& m : only<cb::ChatMessage>(got))
        out.push_back(m.message.to_json_string_legacy());
    return out;
}

// A legacy text as the chat text the server builds of it.
std::string as_chat(std::string_view legacy) {
    return types::ChatComponent::from_legacy_str(legacy).to_json_string_legacy();
}

class BridgeTest : public PlayFixture {
protected:
    // Joins someone who may receive alerts: operator status gives the right and set_alerts the
    // subscription, and both are needed. The drain removes the join traffic, so the next one holds
    // only what the test caused.
    Client& staff(const std::string& name) {
        auto& c = join(name, {5.5, 4, 5.5, 0, 0, true});
        server.permissions->add_op(c.player->uuid());
        ac->set_alerts(c.player->uuid(), true);
        c.drain();
        return c;
    }
    // Lives as long as the fixture object, which gtest creates anew for each test. Checks on the
    // number of records thus never see another test's log.
    common::log::Capture log{"warn"};
};

// An empty list must return before touching the anticheat, so even the recorded calls stay empty.
TEST_F(BridgeTest, NoFindingsNoVerdict) {
    auto& p = join("Clean", {0.5, 4, 0.5, 0, 0, true});
    const auto v = process_violations(server, p.player, {});
    EXPECT_FALSE(v.cancel || v.removed || v.setback);
    EXPECT_TRUE(ac->calls().empty());
}

// Each player stands for one combination. The Warden has the right and the subscription, Former
// has a subscription without the right, and Quiet has both but has switched alerts off. Only the
// first may see the message.
TEST_F(BridgeTest, StaffWithTheNodeGetTheAlertOthersAreUnsubscribed) {
    auto& cheater = join("Cheater", {0.5, 4, 0.5, 0, 0, true});
    auto& op = staff("Warden");
    auto& former = join("Former", {6.5, 4, 6.5, 0, 0, true});
    ac->set_alerts(former.player->uuid(), true);
    auto& quiet = staff("Quiet");
    server.anticheat_alerts_off.insert(quiet.player->uuid());
    const auto v = process_violations(
        server, cheater.player, {violation(cheater, CheckType::Speed, anticheat::action::Alert{})});
    EXPECT_FALSE(v.cancel);
    EXPECT_EQ(
        chat_texts(op.drain()),
        std::vector<std::string>{as_chat(
            "§c§l[AntiCheat] §fCheater §7failed §eSpeed §7(VL: 12.5/40.0) §8- moved too far")});
    EXPECT_TRUE(chat_texts(quiet.drain()).empty());
    EXPECT_TRUE(chat_texts(former.drain()).empty());
    const auto subscribers = ac->alert_subscribers();
    // Losing the right ends the subscription itself, whereas switching alerts off only mutes them:
    // Quiet stays in the list although nothing was delivered.
    EXPECT_EQ(std::count(subscribers.begin(), subscribers.end(), former.player->uuid()), 0);
    EXPECT_EQ(std::count(subscribers.begin(), subscribers.end(), quiet.player->uuid()), 1);
    bool logged = false;
    for (const auto& r : log.records()) logged |= r.message == "Anticheat violation triggered";
    EXPECT_TRUE(logged);
}

// The language is passed to the PlayFixture constructor, so it cannot be changed from inside a
// test. Deriving directly from PlayFixture also means staff() is not available, and the test
// repeats its steps.
class BridgeChineseTest : public PlayFixture {
protected:
    BridgeChineseTest() : PlayFixture(types::ServerLanguage::Zh) {}
};

TEST_F(BridgeChineseTest, AlertsAndScreensInChinese) {
    auto& cheater = join("Cheater", {0.5, 4, 0.5, 0, 0, true});
    auto& op = join("Warden", {5.5, 4, 5.5, 0, 0, true});
    server.permissions->add_op(op.player->uuid());
    ac->set_alerts(op.player->uuid(), true);
    op.drain();
    // The text "x" carried by the action must not reach the player: the screen below shows the
    // server's own translated reason. The alert still goes out for a finding that ends in a kick.
    const auto v = process_violations(
        server, cheater.player, {violation(cheater, CheckType::Fly, anticheat::action::Kick{"x"})});
    EXPECT_TRUE(v.removed);
    EXPECT_EQ(
        chat_texts(op.drain()),
        std::vector<std::string>{as_chat(
            "§c§l[反作弊] §fCheater §7触发 §e飞行 (Fly) §7(VL: 12.5/40.0) §8- moved too far")});
    const auto reason = cheater.player->take_kick_reason();
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->to_json_string_legacy(), as_chat("§c你已被踢出服务器。\n§7原因：§f疑似作弊"));
}

// The listener cancels a finding whose action is a setback, so each trace of it has to be undone:
// the violation level, the planned setback, the log entry, the alert and the position packet.
TEST_F(BridgeTest, AVetoRefundsExactlyWhatWasAddedAndLogsNothing) {
    auto& cheater = join("Cheater", {0.5, 4, 0.5, 0, 0, true});
    auto& op = staff("Warden");
    server.event_bus->register_listener<plugin::AnticheatViolationEvent>(
        "test", plugin::EventPriority::Normal, [](plugin::AnticheatViolationEvent& e) {
            EXPECT_EQ(e.check, "Speed");
            EXPECT_DOUBLE_EQ(e.vl, 12.5);
            e.cancelled = true;
        });
    const types::Location claimed{3, 4, 3, 0, 0, true};
    const auto v = process_violations_with_movement(
        server, cheater.player,
        {violation(cheater, CheckType::Speed,
                   anticheat::action::Setback{{0.5, 4, 0.5, 0, 0, true}})},
        claimed);
    EXPECT_FALSE(v.cancel || v.removed || v.setback);
    const auto refunds = ac->calls("refund_violation_vl");
    ASSERT_EQ(refunds.size(), 1U);
    // Only the 2.5 added by this finding is given back, not the total of 12.5, which also contains
    // earlier findings.
    EXPECT_EQ(refunds[0].values.back(), 2.5);
    // The anticheat is told separately that its setback was dropped; the refund alone concerns
    // only the violation level.
    EXPECT_EQ(ac->count("revert_cancelled_setback"), 1U);
    EXPECT_TRUE(log.records().empty());
    EXPECT_TRUE(chat_texts(op.drain()).empty());
    EXPECT_TRUE(only<cb::PlayerPosLook>(cheater.drain()).empty());
}

TEST_F(BridgeTest, KickAndBanScreensAndTheBanFile) {
    testkit::TempDir dir;
    // Replaces the server's list with one that writes to the temporary folder, so the ban can be
    // checked in memory and on disk.
    server.ban_list = std::make_shared<BanList>(dir.path(), true);
    auto& kicked = join("Kicked", {0.5, 4, 0.5, 0, 0, true});
    auto v = process_violations(
        server, kicked.player, {violation(kicked, CheckType::Reach, anticheat::action::Kick{"x"})});
    // Removal implies cancelling too: the movement of a player who is being kicked must not be
    // applied.
    EXPECT_TRUE(v.removed && v.cancel);
    EXPECT_EQ(kicked.player->take_kick_reason()->to_json_string_legacy(),
              as_chat("§cYou have been kicked from this server.\n§7Reason: §fSuspected cheating"));

    auto& banned = join("Banned", {0.5, 4, 0.5, 0, 0, true});
    // The second finding is never looked at.
    v = process_violations(server, banned.player,
                           {violation(banned, CheckType::KillAura, anticheat::action::Ban{"x"}),
                            violation(banned, CheckType::Reach, anticheat::action::Alert{})});
    EXPECT_TRUE(v.removed);
    EXPECT_EQ(banned.player->take_kick_reason()->to_json_string_legacy(),
              as_chat("§cYou have been permanently banned from this server.\n§7Reason: "
                      "§fSuspected cheating"));
    EXPECT_TRUE(server.ban_list->reason_for_uuid(banned.player->uuid()).has_value());
    std::ifstream in(dir / "banned-players.json");
    std::stringstream text;
    text << in.rdbuf();
    // Searches for the name with its quotes, so it has to be a complete JSON string and not a part
    // of some longer text.
    EXPECT_NE(text.str().find("\"AntiCheat\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Suspected cheating"), std::string::npos);
    int violations = 0, bans = 0;
    for (const auto& r : log.records()) {
        // Adds 1 for each match, as a bool converts to 0 or 1. Three findings were passed in
        // across both calls, but the ban ends its list early, which leaves 2.
        violations += r.message == "Anticheat violation triggered";
        bans += r.message == "Anticheat auto-banned player";
    }
    EXPECT_EQ(violations, 2);  // the kick's and the ban's, not the one after the ban
    EXPECT_EQ(bans, 1);
}

// Failing to save must not let the player stay. The ban is still held in memory and the kick still
// happens, with the failure reported as an error in the log.
TEST_F(BridgeTest, ABanWhoseFileCannotBeWrittenStillKicks) {
    testkit::TempDir dir;
    const auto blocked = dir / "not-a-folder";
    // The temporary stream closes at the end of this statement, so a regular file exists at the
    // path before the list is created. No ban file can then be written beneath it.
    std::ofstream(blocked) << "x";
    server.ban_list = std::make_shared<BanList>(blocked, true);
    auto& banned = join("Banned", {0.5, 4, 0.5, 0, 0, true});
    const auto v = process_violations(
        server, banned.player, {violation(banned, CheckType::Fly, anticheat::action::Ban{"x"})});
    EXPECT_TRUE(v.removed);
    EXPECT_TRUE(banned.player->take_kick_reason().has_value());
    EXPECT_TRUE(server.ban_list->reason_for_uuid(banned.player->uuid()).has_value());
    bool error = false;
    for (const auto& r : log.records()) error |= r.level == common::log::Level::error;
    EXPECT_TRUE(error);
}

// Cancelling the punishment event stops the kick but does not clear the finding. The verdict still
// cancels the movement, and the player is put at the fallback position, moving from x 0.5 to 1.5.
TEST_F(BridgeTest, ACalledOffPunishmentFallsBackToItsSetback) {
    auto& p = join("Lucky", {0.5, 4, 0.5, 0, 0, true});
    server.event_bus->register_listener<plugin::AnticheatPunishEvent>(
        "test", plugin::EventPriority::Normal, [](plugin::AnticheatPunishEvent& e) {
            EXPECT_EQ(e.action, "kick");
            e.cancelled = true;
        });
    auto kick = violation(p, CheckType::Speed, anticheat::action::Kick{"x"});
    // A kick has no position of its own, so the place to return to travels in this separate field.
    kick.fallback_setback = types::Location{1.5, 4, 1.5, 0, 0, true};
    const auto v = process_violations(server, p.player, {kick});
    EXPECT_FALSE(v.removed);
    EXPECT_TRUE(v.cancel);
    EXPECT_FALSE(p.player->take_kick_reason().has_value());
    EXPECT_DOUBLE_EQ(p.state().location.x, 1.5);
}

// Both checks run through the same setback path, and only the block resend differs. The names
// differ per round because all four players share one server.
TEST_F(BridgeTest, FlySetbacksResendTheBlocksAroundSpeedSetbacksNone) {
    for (const auto check : {CheckType::Fly, CheckType::Speed}) {
        auto& p = join(check == CheckType::Fly ? "Flyer" : "Runner", {0.5, 6, 0.5, 0, 0, false});
        auto& w =
            join(check == CheckType::Fly ? "FlyWatch" : "RunWatch", {3.5, 4, 3.5, 0, 0, true});
        // Empties both queues after the second join, so neither the join packets nor the watcher's
        // arrival can count as part of the setback.
        p.drain();
        w.drain();
        const types::Location back{0.5, 4, 0.5, 90, 10, true};
        const auto v = process_violations_with_movement(
            server, p.player, {violation(p, check, anticheat::action::Setback{back})},
            types::Location{0.5, 6, 0.5, 0, 0, false});
        EXPECT_TRUE(v.cancel);
        ASSERT_TRUE(v.setback);
        const auto got = p.drain();
        const auto pos = only<cb::PlayerPosLook>(got);
        ASSERT_EQ(pos.size(), 1U);
        EXPECT_DOUBLE_EQ(pos[0].y, 4.0);
        // With no flag set, all values in the packet are absolute. A relative y of 4 would lift
        // the client from 6 to 10 instead of placing it at 4.
        EXPECT_EQ(pos[0].flags, 0);
        const auto blocks = only<cb::BlockChange>(got).size();
        if (check == CheckType::Fly) {
            EXPECT_GT(blocks, 0U);
            // At most a cube of 3 x 3 x 3 blocks, hence 27. The lower bound makes sure that
            // something was resent at all.
            EXPECT_LE(blocks, 27U);
        } else {
            EXPECT_EQ(blocks, 0U);
        }
        EXPECT_DOUBLE_EQ(p.state().location.y, 4.0);
        EXPECT_FALSE(only<cb::EntityTeleport>(w.drain()).empty());
        // The recorded calls add up over both rounds, so the second round may find 2 here and an
        // exact count would not hold.
        EXPECT_GE(ac->count("on_player_setback"), 1U);
    }
}

// The listener teleports the player while its finding is still being handled, after the setback
// target of x 0.5 was chosen. Applying that older target afterwards would undo the teleport.
TEST_F(BridgeTest, APluginTeleportRacingASetbackWins) {
    auto& p = join("Racer", {0.5, 6, 0.5, 0, 0, false});
    const types::Location target{8.5, 4, 8.5, 0, 0, true};
    server.event_bus->register_listener<plugin::AnticheatViolationEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::AnticheatViolationEvent&) {
            EXPECT_TRUE(server.handle->teleport_player(p.player->uuid(), target).has_value());
        });
    p.drain();
    (void)process_violations(
        server, p.player,
        {violation(p, CheckType::Fly, anticheat::action::Setback{{0.5, 4, 0.5, 0, 0, true}})});
    EXPECT_DOUBLE_EQ(p.state().location.x, 8.5);
    // Checks each position packet and not just the last, because a setback sent before or after
    // the teleport would also move the client.
    for (const auto& pos : only<cb::PlayerPosLook>(p.drain())) EXPECT_DOUBLE_EQ(pos.x, 8.5);
}

TEST_F(BridgeTest, RightsFollowThePermissionNodes) {
    auto& p = join("Member", {0.5, 4, 0.5, 0, 0, true});
    const auto id = p.player->uuid();
    // Asks the recorder again on each use, so back() is the latest exemption call and not one from
    // an earlier step.
    const auto exempt_calls = [&] { return ac->calls("set_player_exempt"); };
    anticheat_bridge::sync_player_anticheat_perms(server, id);
    ASSERT_FALSE(exempt_calls().empty());
    EXPECT_EQ(exempt_calls().back().values.back(), 0);
    server.anticheat_exempted.insert(id);
    // Changing the set has no effect on the anticheat by itself; the exemption is only passed on
    // by this call, so each step below syncs before it checks.
    anticheat_bridge::sync_player_anticheat_perms(server, id);
    EXPECT_EQ(exempt_calls().back().values.back(), 1);
    server.permissions->add_op(id);
    anticheat_bridge::sync_player_anticheat_perms(server, id);
    EXPECT_EQ(exempt_calls().back().values.back(), 1);
    const auto subscribed = [&] {
        const auto s = ac->alert_subscribers();
        return std::find(s.begin(), s.end(), id) != s.end();
    };
    // The test never subscribed this player. The sync did so once the operator right was there.
    EXPECT_TRUE(subscribed());
    // The player is still an operator, so without this entry the sync would be free to subscribe
    // them again. The entry has to outweigh the right.
    server.anticheat_alerts_off.insert(id);
    ac->set_alerts(id, false);
    anticheat_bridge::sync_player_anticheat_perms(server, id);
    EXPECT_FALSE(subscribed());
    // Both grants are taken away before the last sync, which must then actively send 0 and not
    // just stop sending 1.
    server.anticheat_exempted.erase(id);
    server.permissions->remove_op(id);
    anticheat_bridge::sync_player_anticheat_perms(server, id);
    EXPECT_EQ(exempt_calls().back().values.back(), 0);
}

}  // namespace
}  // namespace orvane::server::playtest
