// What the anticheat does to a flagged player, seen by real 1.8.9 clients:
// the staff alert reaches operators and no one else and stops on /ac alerts
// (through later re-reads of the settings) and on losing the operator status,
// the kick screen in English and Chinese, a ban written to the ban list that
// refuses the next login, a plug-in's veto that keeps the player and refunds
// the level, and settings re-read by /ac reload that switch a check off,
// the whole anticheat off, or the player's world out of its reach, or an
// exemption leaves the player alone until the check is back; and a
// flight set back with the blocks around it sent again, a sprint without them,
// and a level losing its decay amount at each interval.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace std::chrono_literals;
using anticheat::CheckType;

std::string console(server::ServerInner& s, const std::string& line) {
    const auto r = s.commands->dispatch_with_services(
        plugin::CommandSender::console(), line, s.handle, s.permissions, s.handle, s.services);
    return r.kind == plugin::CommandDispatchResult::Kind::Executed ? "ok" : r.text;
}

// Rewrites server.toml as the server started with, its anticheat table
// changed, and has the console re-read it.
::testing::AssertionResult reload_with(
    testkit::LiveServer& live, const std::function<void(types::config::AnticheatConfig&)>& change) {
    auto cfg = live.config();
    change(cfg.anticheat);
    const auto text = cfg.to_toml_string();
    if (!text) return ::testing::AssertionFailure() << text.error().to_string();
    std::ofstream(live.dir().path() / "server.toml", std::ios::trunc) << *text;
    if (const auto r = console(live.server(), "ac reload"); r != "ok")
        return ::testing::AssertionFailure() << "ac reload: " << r;
    auto engine = live.server().anticheat;
    return testkit::wait_until("the re-read settings in the engine", 5s,
                               [&] { return engine->config() == cfg.anticheat; });
}

// Every violation event by player; the plug-in "orvane-pardon" vetoes Pardoned's.
struct Pardons {
    std::mutex m;
    std::map<std::string, int> events;
    int of(const std::string& n) {
        std::lock_guard l(m);
        return events[n];
    }
};

std::shared_ptr<Pardons> pardon_plugin(server::ServerInner& srv) {
    auto seen = std::make_shared<Pardons>();
    srv.event_bus->register_listener<plugin::AnticheatViolationEvent>(
        "orvane-pardon", plugin::EventPriority::Normal, [seen](plugin::AnticheatViolationEvent& e) {
            std::lock_guard l(seen->m);
            ++seen->events[e.player_name];
            if (e.player_name == "Pardoned") e.cancelled = true;
        });
    return seen;
}

double level(anticheat::AnticheatEngine& engine, const common::Uuid& id, CheckType c) {
    const auto v = engine.get_violations(id);
    const auto it = v.find(c);
    return it == v.end() ? 0.0 : it->second;
}

::testing::AssertionResult holds_slot(const server::PlayerRef& p, int slot) {
    return testkit::wait_until(p->name() + " holding slot " + std::to_string(slot), 10s,
                               [&] { return p->state.read()->inventory.held_slot == slot; });
}

TEST(AnticheatActionsLive, AlertsKickBanVetoAndSettingsReadAgain) {
    testkit::LiveServer live;
    live.with_saving();
    ASSERT_TRUE(live.start());
    server::ServerInner& srv = live.server();
    auto engine = srv.anticheat;
    ASSERT_NE(engine, nullptr);
    auto pardons = pardon_plugin(srv);
    auto run = live.run_peer({.script = "anticheat-actions.js",
                              .args = {"en"},
                              .clients = {"Staff", "Warden", "Bystander", "SlotNine", "SlotAgain",
                                          "Pardoned", "Banned", "Switched"}});
    auto staff = live.wait_for_spawn(run, "Staff");
    auto warden = live.wait_for_spawn(run, "Warden");
    auto bystander = live.wait_for_spawn(run, "Bystander");
    ASSERT_NE(staff, nullptr);
    ASSERT_NE(warden, nullptr);
    ASSERT_NE(bystander, nullptr);
    ASSERT_EQ(console(srv, "op Staff"), "ok");
    ASSERT_EQ(console(srv, "op Warden"), "ok");
    ASSERT_TRUE(run.tell("opped"));

    ASSERT_TRUE(run.wait_mark("kicked", 30s));
    for (const auto& p : {staff, warden, bystander}) live.barrier(p, "seen");
    ASSERT_TRUE(run.wait_mark("toggled", 30s));
    ASSERT_EQ(console(srv, "deop Warden"), "ok");
    ASSERT_TRUE(run.tell("deopped"));
    ASSERT_TRUE(run.wait_mark("quiet", 30s));

    ASSERT_TRUE(run.wait_mark("pardoned", 30s));
    auto pardoned = live.wait_for_spawn(run, "Pardoned");
    ASSERT_NE(pardoned, nullptr);
    ASSERT_TRUE(holds_slot(pardoned, 4));
    // More vetoed findings than the kick needs, none of them kept.
    EXPECT_GE(pardons->of("Pardoned"), 6);
    EXPECT_EQ(level(*engine, pardoned->uuid(), CheckType::BadPackets), 0.0);
    EXPECT_NE(server::player_by_name(srv, "Pardoned"), nullptr);

    ASSERT_TRUE(reload_with(live, [](auto& ac) { ac.checks["badpackets"].punish_action = "ban"; }));
    ASSERT_TRUE(run.tell("ban"));
    ASSERT_TRUE(run.wait_mark("banned", 30s));
    {
        std::ifstream file(live.dir().path() / "data" / "banned-players.json");
        ASSERT_TRUE(file.good());
        const auto bans = nlohmann::json::parse(file, nullptr, false);
        ASSERT_TRUE(bans.is_array()) << bans.dump();
        ASSERT_EQ(bans.size(), 1U) << bans.dump();
        // The list keeps names lower-cased.
        EXPECT_EQ(bans[0].value("name", ""), "banned") << bans.dump();
        EXPECT_EQ(bans[0].value("source", ""), "AntiCheat") << bans.dump();
        EXPECT_EQ(bans[0].value("reason", ""), "Suspected cheating") << bans.dump();
    }

    auto switched = live.wait_for_spawn(run, "Switched");
    ASSERT_NE(switched, nullptr);
    const std::string world = srv.default_world_name;
    const std::vector<std::pair<std::string, std::function<void(types::config::AnticheatConfig&)>>>
        off_ways{
            {"switched", [](auto& ac) { ac.checks["badpackets"].enabled = false; }},
            {"off", [](auto& ac) { ac.enabled = false; }},
            {"world", [world](auto& ac) { ac.disabled_worlds = {world}; }},
            {"exempt", [](auto&) {}},
        };
    int slot = 5;
    for (const auto& [phase, change] : off_ways) {
        ASSERT_TRUE(reload_with(live, change)) << phase;
        if (phase == "exempt") {
            ASSERT_EQ(console(srv, "ac exempt Switched on"), "ok");
        }
        ASSERT_TRUE(run.tell(phase));
        ASSERT_TRUE(run.wait_mark(phase + "-sent", 30s));
        ASSERT_TRUE(holds_slot(switched, slot++)) << phase;
        EXPECT_EQ(pardons->of("Switched"), 0) << phase;
        EXPECT_EQ(level(*engine, switched->uuid(), CheckType::BadPackets), 0.0) << phase;
    }

    // The same cheat is flagged again once nothing switches it off.
    ASSERT_EQ(console(srv, "ac exempt Switched off"), "ok");
    ASSERT_TRUE(run.tell("back"));
    ASSERT_TRUE(run.wait_mark("back-sent", 30s));
    EXPECT_GE(pardons->of("Switched"), 3);
    for (const auto& p : {staff, warden, bystander, pardoned}) live.barrier(p, "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& v = result.value;
    const std::string kick = "You have been kicked from this server.\nReason: Suspected cheating";
    EXPECT_EQ(v["SlotNine"]["kicked"], kick) << v.dump();
    EXPECT_EQ(v["SlotAgain"]["kicked"], kick) << v.dump();
    // One alert for each finding before the kick, and only those.
    const auto first = nlohmann::json::array(
        {"[AntiCheat] SlotNine failed BadPackets (VL: 2.0/5.0) - Invalid hotbar slot=9",
         "[AntiCheat] SlotNine failed BadPackets (VL: 4.0/5.0) - Invalid hotbar slot=9",
         "[AntiCheat] SlotNine failed BadPackets (VL: 6.0/5.0) - Invalid hotbar slot=9"});
    for (const char* n : {"Staff", "Warden"}) {
        EXPECT_EQ(v[n]["first"], first) << n << " " << v.dump();
        EXPECT_EQ(v[n]["all"], first) << n << " " << v.dump();
    }
    EXPECT_TRUE(v["Bystander"]["all"].empty()) << v.dump();
    EXPECT_EQ(v["Staff"]["toggled"], nlohmann::json::array({"AntiCheat live alerts: DISABLED"}))
        << v.dump();
    EXPECT_TRUE(v["Pardoned"]["kicked"].is_null()) << v.dump();
    EXPECT_EQ(v["Banned"]["kicked"],
              "You have been permanently banned from this server.\nReason: Suspected cheating")
        << v.dump();
    EXPECT_FALSE(v["Banned"]["relogin"]["spawned"].get<bool>()) << v.dump();
    EXPECT_EQ(v["Banned"]["relogin"]["refused"], "Suspected cheating") << v.dump();
    EXPECT_EQ(v["Switched"]["kicked"], kick) << v.dump();
}

TEST(AnticheatActionsLive, AChineseServerKicksAlertsSetsBackAndDecays) {
    testkit::LiveServer live;
    live.config().language = types::ServerLanguage::Zh;
    live.config().anticheat.vl_decay_interval_secs = 1;
    ASSERT_TRUE(live.start());
    server::ServerInner& srv = live.server();
    auto run = live.run_peer({.script = "anticheat-actions.js",
                              .args = {"zh"},
                              .clients = {"Staff", "Kicked", "Hoverer", "Runner", "Decaying"}});
    auto staff = live.wait_for_spawn(run, "Staff");
    ASSERT_NE(staff, nullptr);
    ASSERT_EQ(console(srv, "op Staff"), "ok");
    ASSERT_TRUE(run.tell("opped"));
    ASSERT_TRUE(run.wait_mark("decaying", 30s));
    auto decaying = live.wait_for_spawn(run, "Decaying");
    ASSERT_NE(decaying, nullptr);
    ASSERT_TRUE(holds_slot(decaying, 4));
    // One finding of 2.0, then 1.5 less at each interval, never below 0.
    auto engine = srv.anticheat;
    std::vector<double> levels{level(*engine, decaying->uuid(), CheckType::BadPackets)};
    ASSERT_TRUE(testkit::wait_until("Decaying's level gone", 10s, [&] {
        const double now = level(*engine, decaying->uuid(), CheckType::BadPackets);
        if (now != levels.back()) levels.push_back(now);
        return now == 0.0;
    }));
    EXPECT_TRUE(
        (levels == std::vector<double>{2.0, 0.5, 0.0} || levels == std::vector<double>{0.5, 0.0}))
        << ::testing::PrintToString(levels);
    ASSERT_TRUE(run.wait_mark("kicked", 30s));
    ASSERT_TRUE(run.wait_mark("moved", 30s));
    live.barrier(staff, "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& v = result.value;
    EXPECT_EQ(v["Kicked"]["kicked"], "你已被踢出服务器。\n原因：疑似作弊") << v.dump();
    ASSERT_FALSE(v["Staff"]["alerts"].empty()) << v.dump();
    EXPECT_EQ(v["Staff"]["alerts"][0],
              "[反作弊] Kicked 触发 异常发包 (BadPackets) (VL: 2.0/5.0) - 非法快捷栏槽位 slot=9")
        << v.dump();
    // Flight may have shown the client blocks wrongly: the 27 around it come
    // again before each setback; running too fast leaves the blocks alone.
    const auto fly = v["Hoverer"]["blocks_before_setback"];
    ASSERT_EQ(fly.size(), 2U) << v.dump();
    for (const auto& n : fly) EXPECT_EQ(n, 27) << v.dump();
    EXPECT_EQ(v["Runner"]["blocks_before_setback"], nlohmann::json::array({0, 0})) << v.dump();
}

}  // namespace
