// Real 1.8.9 clients against the built-in anticheat: a held slot 9, one slot
// over and over, flight claimed in survival and a forged transaction answer
// each end in the kick screen, a client rising in mid-air is kicked and one
// running too fast is set back, while an honest bot changing slots, walking
// and sprint-jumping is never flagged and has its round trip measured.
// Combat and world cheats (a hit from 4 blocks, two targets in one tick, a
// stone started and finished at once, three blocks in one tick, a block placed
// against air, a bed dug through a wall) are flagged and undone, while fair
// twins fight, dig, build and break a bed unflagged. So are the patterns of
// a machine (hits behind, without swings or through a wall; snapping back,
// constant turning, turns off the mouse grid; clicking 30 times a second,
// every 83 ms or every tick; placing below while looking away or at half
// height on a top face; a bed dug facing away), while a fighter turning by
// whole mouse steps, a bridger, a paver and a bed breaker stay clean.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace std::chrono_literals;

TEST(AnticheatLive, CheatsAreKickedAndTheHonestTwinIsNot) {
    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    auto engine = std::dynamic_pointer_cast<anticheat::CheckEngine>(live.server().anticheat);
    ASSERT_NE(engine, nullptr);
    auto run = live.run_peer({.script = "anticheat-bots.js",
                              .args = {"cheats"},
                              .clients = {"Honest", "SlotNine", "SlotRepeat", "Flyer", "Forger",
                                          "Hoverer", "Sprinter"}});
    auto honest = live.wait_for_spawn(run, "Honest");
    ASSERT_NE(honest, nullptr);
    auto sprinter = live.wait_for_spawn(run, "Sprinter");
    ASSERT_NE(sprinter, nullptr);
    ASSERT_TRUE(run.wait_mark("honest", 60s));
    EXPECT_TRUE(engine->has_active_transactions(honest->uuid()));
    for (const auto& [check, vl] : engine->get_violations(honest->uuid()))
        ADD_FAILURE() << "Honest flagged: " << anticheat::check_key(check) << " " << vl;
    live.barrier(honest, "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& v = result.value;
    EXPECT_TRUE(v["Honest"]["kicked"].is_null()) << v.dump();
    EXPECT_GE(v["Sprinter"]["setbacks"].get<int>(), 2) << v.dump();
    for (const char* cheater : {"SlotNine", "SlotRepeat", "Flyer", "Forger", "Hoverer"}) {
        ASSERT_TRUE(v[cheater]["kicked"].is_string()) << cheater << " " << v.dump();
        EXPECT_NE(v[cheater]["kicked"].get<std::string>().find("Suspected cheating"),
                  std::string::npos)
            << cheater << " " << v.dump();
    }
}

// A client's block changes as [x, y, z, state].
bool saw(const nlohmann::json& changes, const types::BlockPos& at, int state) {
    for (const auto& c : changes)
        if (c[0] == at.x && c[1] == at.y && c[2] == at.z && c[3] == state) return true;
    return false;
}

// Every violation's check and detail by player, with the wall-clock ms it came at.
struct Findings {
    std::mutex m;
    std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> by_player;

    // The time of the first finding whose detail holds `text`.
    std::optional<std::int64_t> first(const std::string& player, const std::string& text) {
        std::lock_guard l(m);
        for (const auto& [at, d] : by_player[player])
            if (d.find(text) != std::string::npos) return at;
        return std::nullopt;
    }
    std::string all(const std::string& player) {
        std::lock_guard l(m);
        std::string out;
        for (const auto& [at, d] : by_player[player]) out += d + "; ";
        return out;
    }
};

std::shared_ptr<Findings> record_findings(server::ServerInner& srv) {
    auto seen = std::make_shared<Findings>();
    srv.event_bus->register_listener<plugin::AnticheatViolationEvent>(
        "orvane-watch", plugin::EventPriority::Monitor, [seen](plugin::AnticheatViolationEvent& e) {
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            std::lock_guard l(seen->m);
            seen->by_player[e.player_name].emplace_back(now, e.check + ": " + e.detail);
        });
    return seen;
}

// With ORVANE_AC_MATRIX_OUT set, one line of detection figures for the run
// matrix: each cheat caught by its tell or not, and its packets sent up to then.
void write_matrix_line(Findings& findings, const std::map<std::string, std::string>& tells,
                       const std::vector<std::string>& twins, const nlohmann::json& report) {
    const char* out = std::getenv("ORVANE_AC_MATRIX_OUT");
    if (out == nullptr) return;
    nlohmann::json line;
    for (const auto& [n, tell] : tells) {
        const auto at = findings.first(n, tell);
        int packets = 0;
        if (report.contains(n) && report[n].contains("sent"))
            for (const auto& t : report[n]["sent"])
                if (at && t.get<std::int64_t>() <= *at) ++packets;
        line[n] = {{"flagged", at.has_value()}, {"packets", packets}, {"twin", false}};
    }
    for (const auto& n : twins)
        line[n] = {{"flagged", !findings.all(n).empty()}, {"packets", 0}, {"twin", true}};
    std::ofstream(out, std::ios::app) << line.dump() << "\n";
}

TEST(AnticheatLive, CombatAndWorldCheatsAreUndoneAndTheFairTwinsAreNot) {
    namespace cb = protocol::packets::play::clientbound;
    using types::BlockPos;
    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    server::ServerInner& srv = live.server();
    auto engine = std::dynamic_pointer_cast<anticheat::CheckEngine>(srv.anticheat);
    ASSERT_NE(engine, nullptr);
    const auto findings = record_findings(srv);
    const std::vector<std::string> names{"TargetA", "TargetB", "TargetC",   "Reacher",   "TwoHit",
                                         "Breaker", "Nuker",   "AirPlacer", "BedDigger", "Fighter",
                                         "Digger",  "Builder", "BedBreaker"};
    auto run = live.run_peer({.script = "anticheat-bots.js", .args = {"combat"}, .clients = names});
    std::map<std::string, server::PlayerRef> p;
    for (const auto& n : names) {
        p[n] = live.wait_for_spawn(run, n);
        ASSERT_NE(p[n], nullptr) << n;
    }
    const auto spawn = p["TargetA"]->state.read()->location;
    const BlockPos s{static_cast<std::int32_t>(std::floor(spawn.x)),
                     static_cast<std::int32_t>(std::floor(spawn.y)),
                     static_cast<std::int32_t>(std::floor(spawn.z))};
    auto world = srv.worlds->get_world(srv.default_world_name);
    auto set = [&](BlockPos at, std::uint16_t id) {
        world->set_block(at, types::BlockState::from_id_meta(id, 0).raw());
        server::broadcast_world(srv, srv.default_world_name,
                                cb::BlockChange{at, types::BlockState::from_id_meta(id, 0)});
    };
    auto id_at = [&](BlockPos at) {
        return world->get_block_if_loaded_or_empty(at).value_or(0xFFFF) >> 4;
    };
    for (int x = -9; x <= 9; ++x)
        for (int z = -7; z <= 10; ++z) {
            set(s.offset(x, -1, z), 1);
            for (int y = 0; y <= 2; ++y) set(s.offset(x, y, z), 0);
        }
    // Where each player stands (cell offsets from the spawn) and looks.
    const std::map<std::string, std::array<double, 4>> places{
        {"TargetA", {0, 0, 0, 0}},      {"Reacher", {4.3, 0, 0, 90}},
        {"TargetB", {0, 0, 6, 0}},      {"TargetC", {2, 0, 6, 0}},
        {"TwoHit", {1, 0, 8.5, 180}},   {"Fighter", {-2.5, 0, 6, -90}},
        {"Breaker", {-7, 0, 0, -90}},   {"Nuker", {-7, 0, -5, -90}},
        {"AirPlacer", {-7, 0, 5, -90}}, {"Digger", {7, 0, -5, -90}},
        {"Builder", {7, 0, 5, -90}},    {"BedDigger", {3, 0, -6, -90}},
        {"BedBreaker", {7, 0, 1, -90}},
    };
    for (const auto& [n, at] : places) {
        const types::Location to{s.x + 0.5 + at[0],
                                 static_cast<double>(s.y),
                                 s.z + 0.5 + at[2],
                                 static_cast<float>(at[3]),
                                 0.0F,
                                 true};
        ASSERT_TRUE(srv.handle->teleport_player(p[n]->uuid(), to).has_value()) << n;
    }
    for (const auto& [n, at] : places)
        ASSERT_TRUE(testkit::wait_until(n + " at its place", 10s, [&, &n = n, &at = at] {
            const auto l = p[n]->state.read()->location;
            return std::abs(l.x - (s.x + 0.5 + at[0])) < 0.01 &&
                   std::abs(l.z - (s.z + 0.5 + at[2])) < 0.01 &&
                   !engine->has_pending_teleport(p[n]->uuid());
        }));
    const BlockPos stone = s.offset(-6, 0, 0);
    const std::array<BlockPos, 3> dirt{s.offset(-6, 0, -6), s.offset(-6, 0, -5),
                                       s.offset(-6, 0, -4)};
    const BlockPos air_target = s.offset(-6, 2, 5), fair_dirt = s.offset(8, 0, -5),
                   fair_place = s.offset(8, 0, 5);
    set(stone, 1);
    for (const auto& d : dirt) set(d, 3);
    set(fair_dirt, 3);
    // A bed behind a stone wall, and one in the open; each head east of its foot.
    const BlockPos hidden_bed = s.offset(5, 0, -6), open_bed = s.offset(8, 0, 1);
    auto bed = [&](BlockPos foot) {
        world->set_block(foot, types::BlockState::from_id_meta(26, 3).raw());
        world->set_block(foot.offset(1, 0, 0), types::BlockState::from_id_meta(26, 11).raw());
        server::broadcast_world(srv, srv.default_world_name,
                                cb::BlockChange{foot, types::BlockState::from_id_meta(26, 3)});
        server::broadcast_world(
            srv, srv.default_world_name,
            cb::BlockChange{foot.offset(1, 0, 0), types::BlockState::from_id_meta(26, 11)});
    };
    bed(hidden_bed);
    bed(open_bed);
    for (int y = 0; y <= 2; ++y)
        for (int z = -7; z <= -5; ++z) set(s.offset(4, y, z), 1);
    const types::ItemStack cobble{4, 16, 0, std::nullopt};
    for (const char* n : {"AirPlacer", "Builder"}) {
        {
            auto lock = p[n]->state.lock();
            lock->inventory.slots[36] = cobble;
            lock->inventory.held_slot = 0;
        }
        p[n]->send(cb::SetSlot{0, 36, cobble});
    }
    for (const auto& n : names) live.barrier(p[n], "ready");
    ASSERT_TRUE(run.wait_mark("acted", 60s));
    ASSERT_TRUE(live.wait_ticks(2));

    auto level = [&](const char* n, anticheat::CheckType c) {
        const auto v = engine->get_violations(p[n]->uuid());
        const auto it = v.find(c);
        return it == v.end() ? 0.0 : it->second;
    };
    EXPECT_GT(level("Reacher", anticheat::CheckType::Reach), 0.0);
    EXPECT_FLOAT_EQ(p["TargetA"]->state.read()->health, 20.0F);
    EXPECT_GT(level("TwoHit", anticheat::CheckType::KillAura), 0.0);
    EXPECT_GT(level("Breaker", anticheat::CheckType::FastBreak), 0.0);
    EXPECT_EQ(id_at(stone), 1);
    EXPECT_GT(level("Nuker", anticheat::CheckType::FastBreak), 0.0);
    for (const auto& d : dirt) EXPECT_EQ(id_at(d), 3);
    EXPECT_GT(level("AirPlacer", anticheat::CheckType::Scaffold), 0.0);
    EXPECT_EQ(id_at(air_target), 0);
    EXPECT_GT(level("BedDigger", anticheat::CheckType::BedFucker), 0.0);
    EXPECT_EQ(id_at(hidden_bed), 26);
    EXPECT_TRUE(
        testkit::wait_until("the open bed gone", 10s, [&] { return id_at(open_bed) == 0; }));
    for (const char* n : {"Fighter", "Digger", "Builder", "BedBreaker"})
        for (const auto& [check, vl] : engine->get_violations(p[n]->uuid()))
            ADD_FAILURE() << n << " flagged: " << anticheat::check_key(check) << " " << vl;
    EXPECT_LT(p["TargetB"]->state.read()->health, 20.0F);
    EXPECT_EQ(id_at(fair_dirt), 0);
    EXPECT_EQ(id_at(fair_place), 4);

    for (const auto& n : names) live.barrier(p[n], "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& v = result.value;
    // Every refused action was put back on the cheating client.
    EXPECT_TRUE(saw(v["Breaker"]["changes"], stone, 1 << 4)) << v["Breaker"].dump();
    for (const auto& d : dirt)
        EXPECT_TRUE(saw(v["Nuker"]["changes"], d, 3 << 4)) << v["Nuker"].dump();
    EXPECT_TRUE(saw(v["AirPlacer"]["changes"], air_target, 0)) << v["AirPlacer"].dump();
    for (const char* n : {"Fighter", "Digger", "Builder"})
        EXPECT_TRUE(v[n]["kicked"].is_null()) << n;
    write_matrix_line(*findings,
                      {{"Reacher", "attack reach"},
                       {"TwoHit", "Multi-target"},
                       {"Breaker", "Blatant FastBreak"},
                       {"Nuker", "Nuker burst"},
                       {"AirPlacer", "Air-placed"},
                       {"BedDigger", "without line of sight"}},
                      {"Fighter", "Digger", "Builder", "BedBreaker"}, v);
}

TEST(AnticheatLive, MachinePatternsAreFlaggedAndHandsOnAMouseAreNot) {
    namespace cb = protocol::packets::play::clientbound;
    using types::BlockPos;
    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    server::ServerInner& srv = live.server();
    auto engine = std::dynamic_pointer_cast<anticheat::CheckEngine>(srv.anticheat);
    ASSERT_NE(engine, nullptr);
    const auto findings = record_findings(srv);
    // Where each player stands (offsets from the spawn cell's centre) and looks.
    const std::map<std::string, std::array<double, 3>> places{
        {"DummyA", {-8, 0, 0}},        {"Backstabber", {-8, -2, 180}}, {"Swingless", {-6, 0, 90}},
        {"WallHitter", {-10, 0, -90}}, {"DummyB", {0, 0, 0}},          {"Snapper", {0, -2, 0}},
        {"Spinner", {2, 0, 90}},       {"OffGrid", {-2, 0, -90}},      {"DummyC", {8, 0, 180}},
        {"Duelist", {8, -2.2, 0}},     {"Clicker30", {-8, 6, 0}},      {"Clicker83", {-6, 6, 0}},
        {"TickClicker", {-4, 6, 0}},   {"LookAway", {2, 6, 180}},      {"Bridger", {5, 6.3, 0}},
        {"HalfCursor", {8, 6, -90}},   {"Paver", {8, 9, -90}},         {"BedAway", {-8, 9, 90}},
        {"BedBreaker", {4, 9, -90}},
    };
    std::vector<std::string> names;
    for (const auto& [n, at] : places) names.push_back(n);
    auto run =
        live.run_peer({.script = "anticheat-bots.js", .args = {"patterns"}, .clients = names});
    std::map<std::string, server::PlayerRef> p;
    for (const auto& n : names) {
        p[n] = live.wait_for_spawn(run, n);
        ASSERT_NE(p[n], nullptr) << n;
    }
    const auto spawn = p["DummyA"]->state.read()->location;
    const BlockPos s{static_cast<std::int32_t>(std::floor(spawn.x)),
                     static_cast<std::int32_t>(std::floor(spawn.y)),
                     static_cast<std::int32_t>(std::floor(spawn.z))};
    auto world = srv.worlds->get_world(srv.default_world_name);
    auto set = [&](BlockPos at, std::uint16_t id, std::uint8_t meta = 0) {
        world->set_block(at, types::BlockState::from_id_meta(id, meta).raw());
        server::broadcast_world(srv, srv.default_world_name,
                                cb::BlockChange{at, types::BlockState::from_id_meta(id, meta)});
    };
    auto id_at = [&](BlockPos at) {
        return world->get_block_if_loaded_or_empty(at).value_or(0xFFFF) >> 4;
    };
    for (int x = -12; x <= 11; ++x)
        for (int z = -5; z <= 11; ++z) {
            set(s.offset(x, -1, z), 1);
            for (int y = 0; y <= 2; ++y) set(s.offset(x, y, z), 0);
        }
    for (int y = 0; y <= 2; ++y)
        for (int z = -1; z <= 1; ++z) set(s.offset(-9, y, z), 1);  // WallHitter's wall
    // The edges the two bridging players place against.
    const BlockPos away_first = s.offset(2, -1, 7), away_second = s.offset(2, -1, 8),
                   bridge_target = s.offset(5, -1, 7);
    for (int z = 7; z <= 11; ++z) set(s.offset(2, -1, z), 0);
    set(bridge_target, 0);
    const BlockPos half_target = s.offset(9, 0, 6), pave_target = s.offset(9, 0, 9);
    // Open beds, head east of foot.
    const BlockPos away_bed = s.offset(-7, 0, 9), fair_bed = s.offset(5, 0, 9);
    for (const BlockPos foot : {away_bed, fair_bed}) {
        set(foot, 26, 3);
        set(foot.offset(1, 0, 0), 26, 11);
    }
    for (const auto& [n, at] : places) {
        const types::Location to{s.x + 0.5 + at[0],
                                 static_cast<double>(s.y),
                                 s.z + 0.5 + at[1],
                                 static_cast<float>(at[2]),
                                 0.0F,
                                 true};
        ASSERT_TRUE(srv.handle->teleport_player(p[n]->uuid(), to).has_value()) << n;
    }
    for (const auto& [n, at] : places)
        ASSERT_TRUE(testkit::wait_until(n + " at its place", 10s, [&, &n = n, &at = at] {
            const auto l = p[n]->state.read()->location;
            return std::abs(l.x - (s.x + 0.5 + at[0])) < 0.01 &&
                   std::abs(l.z - (s.z + 0.5 + at[1])) < 0.01 &&
                   !engine->has_pending_teleport(p[n]->uuid());
        }));
    const types::ItemStack cobble{4, 16, 0, std::nullopt};
    for (const char* n : {"LookAway", "HalfCursor", "Bridger", "Paver"}) {
        {
            auto lock = p[n]->state.lock();
            lock->inventory.slots[36] = cobble;
            lock->inventory.held_slot = 0;
        }
        p[n]->send(cb::SetSlot{0, 36, cobble});
    }
    for (const auto& n : names) live.barrier(p[n], "ready");
    ASSERT_TRUE(run.wait_mark("acted", 60s));
    ASSERT_TRUE(live.wait_ticks(4));

    // What each cheat must be caught by.
    const std::map<std::string, std::string> tells{
        {"Backstabber", "Excessive attack FOV"},
        {"Swingless", "NoSwing"},
        {"WallHitter", "through solid obstacle"},
        {"Snapper", "SilentSnapBack"},
        {"Spinner", "Aim-Constant"},
        {"OffGrid", "Aim-GCD"},
        {"Clicker30", "Excessive click rate"},
        {"Clicker83", "uniform click intervals"},
        {"TickClicker", "ConstantTickBot"},
        {"LookAway", "Abnormal placement angle"},
        {"HalfCursor", "Invalid cursor plane"},
        {"BedAway", "facing away"},
    };
    for (const auto& [n, tell] : tells)
        EXPECT_TRUE(findings->first(n, tell))
            << n << " not caught by " << tell << ": " << findings->all(n);
    for (const char* n : {"Duelist", "Bridger", "Paver", "BedBreaker"}) {
        EXPECT_EQ(findings->all(n), "") << n;
        for (const auto& [check, vl] : engine->get_violations(p[n]->uuid()))
            ADD_FAILURE() << n << " flagged: " << anticheat::check_key(check) << " " << vl;
    }
    // Refused blocks stay as they were; the fair ones are built and broken.
    // The first doubtful block stands; the next one is refused.
    EXPECT_EQ(id_at(away_first), 4);
    EXPECT_EQ(id_at(away_second), 0);
    EXPECT_EQ(id_at(half_target), 0);
    EXPECT_EQ(id_at(away_bed), 26);
    EXPECT_EQ(id_at(bridge_target), 4);
    EXPECT_EQ(id_at(pave_target), 4);
    EXPECT_TRUE(
        testkit::wait_until("the fair bed gone", 10s, [&] { return id_at(fair_bed) == 0; }));
    EXPECT_LT(p["DummyC"]->state.read()->health, 20.0F);

    for (const auto& n : names) live.barrier(p[n], "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& v = result.value;
    EXPECT_GE(v["Duelist"]["hits"].get<int>(), 5) << v["Duelist"].dump();
    // The refused placements and the dug bed were put back on the cheating clients.
    EXPECT_TRUE(saw(v["LookAway"]["changes"], away_second, 0)) << v["LookAway"].dump();
    EXPECT_TRUE(saw(v["HalfCursor"]["changes"], half_target, 0)) << v["HalfCursor"].dump();
    EXPECT_TRUE(saw(v["BedAway"]["changes"], away_bed, 26 << 4 | 3)) << v["BedAway"].dump();
    for (const char* n : {"Duelist", "Bridger", "Paver", "BedBreaker"})
        EXPECT_TRUE(v[n]["kicked"].is_null()) << n;

    write_matrix_line(*findings, tells, {"Duelist", "Bridger", "Paver", "BedBreaker"}, v);
}

}  // namespace
