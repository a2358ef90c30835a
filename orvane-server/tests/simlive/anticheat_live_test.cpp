// Real 1.8.9 clients against the built-in anticheat: a held slot 9, one slot
// over and over, flight claimed in survival and a forged transaction answer
// each end in the kick screen, a client rising in mid-air is kicked and one
// running too fast is set back, while an honest bot changing slots, walking
// and sprint-jumping is never flagged and has its round trip measured.
// Combat and world cheats (a hit from 4 blocks, two targets in one tick, a
// stone started and finished at once, three blocks in one tick, a block placed
// against air, a bed dug through a wall) are flagged and undone, while fair
// twins fight, dig, build and break a bed unflagged, and a lagging twin
// digging into a protected block under its feet falls into the hole it sees
// unflagged. So are the patterns of
// a machine (hits behind, without swings or through a wall; snapping back,
// constant turning, turns off the mouse grid; clicking 30 times a second,
// every 83 ms or every tick; placing below while looking away or at half
// height on a top face; a bed dug facing away), while a fighter turning by
// whole mouse steps, a bridger, a paver and a bed breaker stay clean.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "anticheat_live.hpp"
#include "orvane/server/play/blocks.hpp"

namespace {

using namespace orvane;
using namespace orvane::anticheat_live;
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

// With ORVANE_AC_MATRIX_OUT set, one line of detection figures for the run
// matrix: each cheat caught by its tell or not, and its packets sent up to then.
void write_matrix_line(Verdicts& findings, const std::map<std::string, std::string>& tells,
                       const std::vector<std::string>& twins, const nlohmann::json& report) {
    const char* out = std::getenv("ORVANE_AC_MATRIX_OUT");
    if (out == nullptr) return;
    nlohmann::json line;
    for (const auto& [n, tell] : tells) {
        const auto at = findings.first_mention(n, tell);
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
    const auto findings = record_verdicts(srv);
    const std::vector<std::string> names{"TargetA", "TargetB", "TargetC",    "Reacher",   "TwoHit",
                                         "Breaker", "Nuker",   "AirPlacer",  "BedDigger", "Fighter",
                                         "Digger",  "Builder", "BedBreaker", "Delver"};
    auto run = live.run_peer({.script = "anticheat-bots.js", .args = {"combat"}, .clients = names});
    Players p;
    ASSERT_TRUE(join_all(live, run, names, p));
    const auto spawn = p["TargetA"]->state.read()->location;
    const BlockPos s = cell_of(spawn);
    auto world = srv.worlds->get_world(srv.default_world_name);
    auto set = [&](BlockPos at, std::uint16_t id) { show_block(srv, at, id); };
    auto id_at = [&](BlockPos at) {
        return world->get_block_if_loaded_or_empty(at).value_or(0xFFFF) >> 4;
    };
    for (int x = -9; x <= 9; ++x)
        for (int z = -7; z <= 10; ++z) {
            set(s.offset(x, -1, z), 1);
            for (int y = 0; y <= 2; ++y) set(s.offset(x, y, z), 0);
        }
    // Where each player stands (x and z offsets from the spawn cell's centre) and looks.
    const std::map<std::string, std::array<double, 3>> places{
        {"TargetA", {0, 0, 0}},      {"Reacher", {4.3, 0, 90}}, {"TargetB", {0, 6, 0}},
        {"TargetC", {2, 6, 0}},      {"TwoHit", {1, 8.5, 180}}, {"Fighter", {-2.5, 6, -90}},
        {"Breaker", {-7, 0, -90}},   {"Nuker", {-7, -5, -90}},  {"AirPlacer", {-7, 5, -90}},
        {"Digger", {7, -5, -90}},    {"Builder", {7, 5, -90}},  {"BedDigger", {3, -6, -90}},
        {"BedBreaker", {7, 1, -90}}, {"Delver", {-3, -3, 0}},
    };
    ASSERT_TRUE(place_all(srv, *engine, p, spots_around(s, places)));
    const BlockPos stone = s.offset(-6, 0, 0);
    const std::array<BlockPos, 3> dirt{s.offset(-6, 0, -6), s.offset(-6, 0, -5),
                                       s.offset(-6, 0, -4)};
    const BlockPos air_target = s.offset(-6, 2, 5), fair_dirt = s.offset(8, 0, -5),
                   fair_place = s.offset(8, 0, 5);
    set(stone, 1);
    for (const auto& d : dirt) set(d, 3);
    set(fair_dirt, 3);
    // Dirt under Delver that the map protects, as DizEraz's map blocks are,
    // and a floor under that.
    const BlockPos protected_dirt = s.offset(-3, -1, -3);
    set(protected_dirt, 3);
    set(protected_dirt.offset(0, -1, 0), 1);
    srv.event_bus->register_listener<plugin::BlockBreakEvent>(
        "orvane-watch", plugin::EventPriority::Normal,
        [protected_dirt](plugin::BlockBreakEvent& e) {
            if (e.pos == protected_dirt) e.cancelled = true;
        });
    // A bed behind a stone wall, and one in the open; each head east of its foot.
    const BlockPos hidden_bed = s.offset(5, 0, -6), open_bed = s.offset(8, 0, 1);
    auto bed = [&](BlockPos foot) {
        show_block(srv, foot, 26, 3);
        show_block(srv, foot.offset(1, 0, 0), 26, 11);
    };
    bed(hidden_bed);
    bed(open_bed);
    for (int y = 0; y <= 2; ++y)
        for (int z = -7; z <= -5; ++z) set(s.offset(4, y, z), 1);
    const types::ItemStack cobble{4, 16, 0, std::nullopt};
    hand(p, {"AirPlacer", "Builder"}, cobble);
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
    for (const char* n : {"Fighter", "Digger", "Builder", "BedBreaker", "Delver"})
        for (const auto& [check, vl] : engine->get_violations(p[n]->uuid()))
            ADD_FAILURE() << n << " flagged: " << anticheat::check_key(check) << " " << vl;
    EXPECT_EQ(findings->all("Delver"), "");
    EXPECT_EQ(id_at(protected_dirt), 3);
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
    for (const char* n : {"Fighter", "Digger", "Builder", "Delver"})
        EXPECT_TRUE(v[n]["kicked"].is_null()) << n;
    // Delver saw its hole: it fell to the floor under the block it dug.
    EXPECT_GT(v["Delver"]["fell"].get<double>(), 0.9) << v["Delver"].dump();
    write_matrix_line(*findings,
                      {{"Reacher", "attack reach"},
                       {"TwoHit", "Multi-target"},
                       {"Breaker", "Blatant FastBreak"},
                       {"Nuker", "Nuker burst"},
                       {"AirPlacer", "Air-placed"},
                       {"BedDigger", "without line of sight"}},
                      {"Fighter", "Digger", "Builder", "BedBreaker", "Delver"}, v);
}

TEST(AnticheatLive, MachinePatternsAreFlaggedAndHandsOnAMouseAreNot) {
    namespace cb = protocol::packets::play::clientbound;
    using types::BlockPos;
    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    server::ServerInner& srv = live.server();
    auto engine = std::dynamic_pointer_cast<anticheat::CheckEngine>(srv.anticheat);
    ASSERT_NE(engine, nullptr);
    const auto findings = record_verdicts(srv);
    // Where each player stands (x and z offsets from the spawn cell's centre) and looks.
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
    auto run = live.run_peer({.script = "anticheat-bots.js",
                              .args = {"patterns"},
                              .clients = names,
                              .limit = std::chrono::minutes(5)});
    Players p;
    ASSERT_TRUE(join_all(live, run, names, p));
    // Duelist's blows dealt to DummyC: its health heals back while a slow run waits.
    auto duel_blows = std::make_shared<std::atomic<int>>(0);
    srv.event_bus->register_listener<plugin::PlayerDamageEvent>(
        "orvane-watch", plugin::EventPriority::Monitor,
        [duel_blows, dummy = p["DummyC"]->uuid(),
         duelist = p["Duelist"]->uuid()](plugin::PlayerDamageEvent& e) {
            if (e.uuid == dummy && e.attacker == duelist && !e.cancelled && e.amount > 0.0F)
                duel_blows->fetch_add(1);
        });
    const auto spawn = p["DummyA"]->state.read()->location;
    const BlockPos s = cell_of(spawn);
    auto world = srv.worlds->get_world(srv.default_world_name);
    auto set = [&](BlockPos at, std::uint16_t id, std::uint8_t meta = 0) {
        show_block(srv, at, id, meta);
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
    ASSERT_TRUE(place_all(srv, *engine, p, spots_around(s, places)));
    const types::ItemStack cobble{4, 16, 0, std::nullopt};
    hand(p, {"LookAway", "HalfCursor", "Bridger", "Paver"}, cobble);
    for (const auto& n : names) live.barrier(p[n], "ready");
    // Even clicks keep coming until caught. They start once the others are
    // done, which takes longer on a loaded machine, so the clicker's time
    // counts from its start; how even they are sent and arrive depends on the
    // load too, so the catch is judged below against the rhythm it kept.
    ASSERT_TRUE(run.wait_mark("clicking", 120s));
    const bool clicker_caught = testkit::wait_until("Clicker83 caught", 60s, [&] {
        return findings->first_mention("Clicker83", "uniform click intervals").has_value();
    });
    live.barrier(p["Clicker83"], "caught");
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
        EXPECT_TRUE(n == "Clicker83" || findings->first_mention(n, tell))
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
    EXPECT_GT(duel_blows->load(), 0);

    for (const auto& n : names) live.barrier(p[n], "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& v = result.value;
    // A clicker that sent 50 clicks in a row within 1 ms of its 83 ms beat
    // (more than the 45 the check looks back on, twice) must have been caught;
    // one whose process was too short of CPU to keep the beat that long
    // showed no machine's rhythm to catch.
    const int even_run = v["Clicker83"]["evenRun"].get<int>();
    EXPECT_TRUE(clicker_caught || even_run < 50)
        << "Clicker83 kept its beat for " << even_run
        << " clicks and was not caught: " << findings->all("Clicker83");
    if (!clicker_caught && even_run < 50)
        std::printf("Clicker83 not judged: its beat held for %d clicks at most\n", even_run);
    EXPECT_GE(v["Duelist"]["hits"].get<int>(), 5) << v["Duelist"].dump();
    // The refused placements and the dug bed were put back on the cheating clients.
    EXPECT_TRUE(saw(v["LookAway"]["changes"], away_second, 0)) << v["LookAway"].dump();
    EXPECT_TRUE(saw(v["HalfCursor"]["changes"], half_target, 0)) << v["HalfCursor"].dump();
    EXPECT_TRUE(saw(v["BedAway"]["changes"], away_bed, 26 << 4 | 3)) << v["BedAway"].dump();
    for (const char* n : {"Duelist", "Bridger", "Paver", "BedBreaker"})
        EXPECT_TRUE(v[n]["kicked"].is_null()) << n;

    write_matrix_line(*findings, tells, {"Duelist", "Bridger", "Paver", "BedBreaker"}, v);
}

// Whole numbers from the environment, for the long runs of the harness.
int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    return std::atoi(v);
}

// From x + 71 to x + 112 of each lane: a bottom and a top slab, stairs in
// each of the eight facings, carpets, snow of one, four and seven layers and
// a step of stone, with a fence and then a cobblestone wall along the lane's
// south side, their posts and joins as edges to slide along.
void build_shapes_course(world::World& w, const types::BlockPos& o, int lanes) {
    const auto put = [&](int x, int y, int z, std::uint16_t id, std::uint8_t meta = 0) {
        w.set_block(o.offset(x, y, z), types::BlockState::from_id_meta(id, meta).raw());
    };
    for (int x = 70; x <= 114; ++x)
        for (int z = -2; z <= 3 * lanes; ++z) {
            put(x, -1, z, 1);
            for (int y = 0; y <= 7; ++y) put(x, y, z, 0);
        }
    for (int i = 0; i < lanes; ++i) {
        const int z = 3 * i;
        put(74, 0, z, 44);                                                  // bottom slab
        put(77, 0, z, 44, 8);                                               // top slab
        for (std::uint8_t f = 0; f < 8; ++f) put(80 + 2 * f, 0, z, 53, f);  // stairs
        for (int x = 97; x <= 99; ++x) put(x, 0, z, 171, static_cast<std::uint8_t>(x));  // carpet
        put(101, 0, z, 78, 0);  // snow: one, four and seven layers
        put(103, 0, z, 78, 3);
        put(104, 0, z, 78, 6);
        put(107, 0, z, 1);  // a step of stone
        for (int x = 72; x <= 111; ++x) {
            if (x % 7 == 0) continue;  // gaps: lone posts and ends
            put(x, 0, z + 1, x < 92 ? 85 : 139);
        }
        put(113, 0, z, 1);  // the course's end
        put(113, 1, z, 1);
    }
}

// One lane per bot, three blocks apart in z, from the cell `o` (feet level):
// a plain floor (walks, sprint jumps, pushes), slabs, stairs up onto a
// platform and down, snow, soul sand, ice and a web beside a fence, a pool,
// a wall with a ladder (vines on odd lanes) to climb over; slime for falls;
// past the wall a chest beside the lane. With `shapes` (the long run), past
// the chest a course of every shape an honest player walks over or along.
void build_courses(world::World& w, const types::BlockPos& o, int lanes, bool shapes) {
    const auto put = [&](int x, int y, int z, std::uint16_t id, std::uint8_t meta = 0) {
        w.set_block(o.offset(x, y, z), types::BlockState::from_id_meta(id, meta).raw());
    };
    const int z0 = -2, z1 = 3 * lanes;
    for (int x = -3; x <= 70; ++x)
        for (int z = z0; z <= z1; ++z) {
            put(x, -1, z, 1);
            for (int y = 0; y <= 7; ++y) put(x, y, z, 0);
        }
    for (int x = 42; x <= 52; ++x)  // the pool, three deep
        for (int z = z0 + 1; z < z1; ++z)
            for (int y = -3; y <= -1; ++y) put(x, y, z, 9);
    for (int i = 0; i < lanes; ++i) {
        const int z = 3 * i;
        put(9, -1, z, 165);  // slime under the fall spot
        put(10, -1, z, 165);
        put(18, 0, z, 44);  // stone slab
        put(19, 0, z, 44);
        put(20, 0, z, 53, 0);  // stairs up (east)
        put(21, 0, z, 1);      // platform
        put(22, 0, z, 1);
        put(23, 0, z, 53, 1);  // stairs down
        put(24, 0, z, 78, 2);  // snow, three layers
        put(25, 0, z, 78, 2);
        for (int x = 26; x <= 28; ++x) put(x, -1, z, 88);  // soul sand
        for (int x = 29; x <= 32; ++x) put(x, -1, z, 79);  // ice
        put(34, 0, z, 30);                                 // web
        for (int x = 18; x <= 38; ++x) put(x, 0, z + 1, 85);
        for (int y = 0; y <= 5; ++y) {  // the wall, climbed from the west
            put(57, y, z, 1);
            if (i % 2 == 0)
                put(56, y, z, 65, 4);
            else
                put(56, y, z, 106, 8);
        }
        put(65, 0, z + 1, 54, 2);
        put(68, 0, z, 1);  // the lane's end
        put(68, 1, z, 1);
    }
    if (shapes) build_shapes_course(w, o, lanes);
}

// Watches the engine from the moment each player registers until it knows
// the player's round trip; the longest wait of any player.
class RoundTripWatch {
public:
    RoundTripWatch(const anticheat::CheckEngine& engine, const std::vector<std::string>& names)
        : thread_([this, &engine, names](std::stop_token stop) {
              std::map<std::string, std::chrono::steady_clock::time_point> seen;
              std::map<std::string, bool> known;
              while (!stop.stop_requested()) {
                  const auto now = std::chrono::steady_clock::now();
                  for (const auto& n : names) {
                      if (known[n]) continue;
                      const auto rtt = engine.with_player(
                          types::offline_uuid(n),
                          [](anticheat::PlayerCheckData& d) { return d.transactions.rtt_known; });
                      if (!rtt) {
                          seen.erase(n);  // not (or no longer) registered
                          continue;
                      }
                      const auto first = seen.try_emplace(n, now).first->second;
                      const auto waited =
                          std::chrono::duration_cast<std::chrono::milliseconds>(now - first);
                      std::lock_guard g(mutex_);
                      if (*rtt) known[n] = true;
                      longest_ = std::max(longest_, waited);
                      if (*rtt) ++known_count_;
                  }
                  std::this_thread::sleep_for(20ms);
              }
          }) {}
    // The longest wait, and how many players got their round trip known.
    std::pair<std::chrono::milliseconds, int> stop() {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
        std::lock_guard g(mutex_);
        return {longest_, known_count_};
    }

private:
    std::mutex mutex_;
    std::chrono::milliseconds longest_{0};
    int known_count_ = 0;
    std::jthread thread_;
};

// Honest bots walk every course, use items and a chest, take plug-in potions,
// velocities and blasts, directly and behind delay proxies: each round trip
// known within 2 s of joining, every packet binding an event followed by its
// transaction ping, no violation at all, nearly every move judged in full,
// the search budget never spent. ORVANE_AC_LEGIT_BOTS and ORVANE_AC_LEGIT_SECONDS make it the
// long run (bench/anticheat_legit.sh).
TEST(AnticheatLive, HonestBotsOnTheCoursesAreNeverFlagged) {
    const int bots = std::max(1, env_int("ORVANE_AC_LEGIT_BOTS", 3));
    const int seconds = std::max(5, env_int("ORVANE_AC_LEGIT_SECONDS", 40));
    testkit::LiveServer live;
    live.config().network.max_players = static_cast<std::uint32_t>(bots + 10);
    ASSERT_TRUE(live.start());
    server::ServerInner& srv = live.server();
    auto engine = std::dynamic_pointer_cast<anticheat::CheckEngine>(srv.anticheat);
    ASSERT_NE(engine, nullptr);
    const auto findings = record_verdicts(srv);
    auto world = srv.worlds->get_world(srv.default_world_name);
    const auto spawn = world->spawn_location();
    const types::BlockPos o = cell_of(spawn);
    // The long run adds the shapes course (bench/anticheat_legit.sh).
    const bool shapes = env_int("ORVANE_AC_LEGIT_SHAPES", 0) != 0;
    build_courses(*world, o, bots, shapes);
    std::vector<std::string> names;
    for (int i = 0; i < bots; ++i) names.push_back("Legit" + std::to_string(i));
    RoundTripWatch round_trips(*engine, names);
    auto run =
        live.run_peer({.script = "anticheat-legit.js",
                       .args = {std::to_string(bots), std::to_string(seconds), std::to_string(o.x),
                                std::to_string(o.y), std::to_string(o.z)},
                       .clients = names,
                       .limit = std::chrono::seconds(seconds + 240)});
    std::vector<server::PlayerRef> p;
    for (const auto& n : names) {
        p.push_back(live.wait_for_spawn(run, n, 90s));
        ASSERT_NE(p.back(), nullptr) << n;
    }
    ASSERT_TRUE(run.wait_mark("joined", 120s));

    // The stations, each with how long a bot stays: (x, y above the floor,
    // seconds, yaw); the bots take plug-in potions at the first, use their
    // items at the one turned back along the lane, open the chest at the
    // last; the one before is pushed by a plug-in velocity and a blast.
    struct Station {
        double x, y, secs;
        float yaw = -90.0F;
    };
    const Station all_stations[] = {{0.5, 0, 4.5}, {16.5, 0, 20},       {5.5, 4, 3},
                                    {9.5, 12, 5},  {15.5, 0, 6, 90.0F}, {47.5, 30, 6},
                                    {2.5, 0, 5},   {64.5, 0, 4},        {71.5, 0, 14}};
    const std::span<const Station> stations(all_stations,
                                            std::size(all_stations) - (shapes ? 0 : 1));
    constexpr std::size_t kPotions = 0;
    constexpr std::size_t kPushed = 6;
    constexpr std::size_t kChest = 7;
    const types::ItemStack items[][2] = {{{322, 16, 0, std::nullopt}, {261, 1, 0, std::nullopt}},
                                         {{267, 1, 0, std::nullopt}, {262, 64, 0, std::nullopt}}};
    namespace cb = protocol::packets::play::clientbound;
    for (const auto& bot : p) {
        {
            auto lock = bot->state.lock();
            lock->inventory.slots[36] = items[0][0];
            lock->inventory.slots[37] = items[0][1];
            lock->inventory.slots[38] = items[1][0];
            lock->inventory.slots[9] = items[1][1];
        }
        bot->send(cb::SetSlot{0, 36, items[0][0]});
        bot->send(cb::SetSlot{0, 37, items[0][1]});
        bot->send(cb::SetSlot{0, 38, items[1][0]});
        bot->send(cb::SetSlot{0, 9, items[1][1]});
    }
    struct Bot {
        std::size_t station = 0;
        std::chrono::steady_clock::time_point since{};
        int pushes = 0;
    };
    std::vector<Bot> state(p.size());
    const auto begin = std::chrono::steady_clock::now();
    auto put = [&](std::size_t i) {
        const Station& st = stations[state[i].station];
        const types::Location to{o.x + st.x, o.y + st.y, o.z + 3.0 * static_cast<double>(i) + 0.5,
                                 st.yaw,     0.0F,       st.y == 0};
        srv.handle->set_health(p[i]->uuid(), 20.0F, 20);
        (void)srv.handle->teleport_player(p[i]->uuid(), to);
        if (state[i].station == kChest) {
            // The arrows back in slot 9, where the bot looks for them.
            std::vector<std::int16_t> moved;
            {
                auto lock = p[i]->state.lock();
                auto& slots = lock->inventory.slots;
                for (std::size_t k = 0; k < slots.size(); ++k)
                    if (slots[k] && slots[k]->item_id == 262 && k != 9) {
                        slots[k].reset();
                        moved.push_back(static_cast<std::int16_t>(k));
                    }
                slots[9] = items[1][1];
            }
            for (const auto k : moved) p[i]->send(cb::SetSlot{0, k, std::nullopt});
            p[i]->send(cb::SetSlot{0, 9, items[1][1]});
        }
        if (state[i].station == kPotions) {
            srv.handle->add_potion_effect(p[i]->uuid(), 1, 0, 60);  // speed I, 3 s
            srv.handle->add_potion_effect(p[i]->uuid(), 8, 0, 60);  // jump boost I
        }
        state[i].since = std::chrono::steady_clock::now();
        state[i].pushes = 0;
    };
    for (std::size_t i = 0; i < p.size(); ++i) {
        state[i].station = i % std::size(stations);
        put(i);
    }
    std::map<std::string, std::map<anticheat::CheckType, double>> flagged;
    const auto deadline = begin + std::chrono::seconds(seconds + 120);
    while (!run.wait_mark("walked", 100ms)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            round_trips.stop();
            FAIL() << "the bots never finished: " << run.finish().describe();
        }
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < p.size(); ++i) {
            for (const auto& [check, vl] : engine->get_violations(p[i]->uuid()))
                flagged[names[i]][check] = std::max(flagged[names[i]][check], vl);
            Bot& b = state[i];
            const double in = std::chrono::duration<double>(now - b.since).count();
            if (b.station == kPushed && b.pushes == 0 && in > 1.5) {
                srv.handle->apply_velocity(p[i]->uuid(), 0.35, 0.42, 0.1);
                b.pushes = 1;
            } else if (b.station == kPushed && b.pushes == 1 && in > 3.0) {
                const auto at = p[i]->state.read()->location;
                const plugin::ExplosionKnockback kb{p[i]->uuid(), -0.5, 0.45, 0.25, 0};
                srv.handle->spawn_explosion_detailed(srv.default_world_name, at.x + 2, at.y,
                                                     at.z - 1, 3.0F, {}, std::span(&kb, 1));
                b.pushes = 2;
            }
            if (in > stations[b.station].secs) {
                b.station = (b.station + 1) % std::size(stations);
                put(i);
            }
        }
    }
    for (auto& bot : p) live.barrier(bot, "done");
    const auto [rtt_wait, rtt_known] = round_trips.stop();
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& v = result.value;
    const auto counts = engine->movement_counts();
    int chests = 0;
    std::map<std::string, int> bound;
    for (const auto& n : names) {
        chests += v["bots"][n]["chests"].get<int>();
        for (const auto& [packet, k] : v["bots"][n]["bound"]["packets"].items())
            bound[packet] += k.get<int>();
    }
    std::printf("legit round trips known: %d of %d, longest wait %lld ms; chests used %d;",
                rtt_known, bots, static_cast<long long>(rtt_wait.count()), chests);
    for (const auto& [packet, k] : bound) std::printf(" %s %d", packet.c_str(), k);
    std::printf("\n");
    const double full = counts.packets ? static_cast<double>(counts.full_check) /
                                             static_cast<double>(counts.packets)
                                       : 0.0;
    std::printf(
        "legit run: %d bots, %d s, loop delay max %.0f ms; packets %llu, full check %.1f %%, "
        "tracking only %llu, unloaded %llu, res > 0.015: %llu, budget spent %llu, most "
        "simulations %llu\n",
        bots, seconds, v["loopDelayMaxMs"].get<double>(),
        static_cast<unsigned long long>(counts.packets), 100.0 * full,
        static_cast<unsigned long long>(counts.tracking_only),
        static_cast<unsigned long long>(counts.unloaded),
        static_cast<unsigned long long>(counts.unexplained),
        static_cast<unsigned long long>(counts.budget_spent),
        static_cast<unsigned long long>(counts.most_simulations));
    if (v.contains("stalls") && !v["stalls"].empty())
        std::printf("legit stalls over 100 ms: %s\n", v["stalls"].dump().c_str());
    for (const auto& n : names)
        if (const std::string all = findings->all(n); !all.empty())
            std::printf("legit findings: %s %s\n", n.c_str(), all.c_str());
    for (const auto& [name, checks] : flagged)
        for (const auto& [check, vl] : checks)
            std::printf("legit flag: %s %s %.2f\n", name.c_str(),
                        std::string(anticheat::check_key(check)).c_str(), vl);
    // A stalled run proves nothing about false flags: it fails, and the checks still run.
    EXPECT_FALSE(v["void"].get<bool>())
        << "the bots' event loop stalled for " << v["loopDelayMaxMs"].get<double>()
        << " ms: the run cannot tell a false flag from a true one";
    for (const auto& n : names) {
        const auto& b = v["bots"][n];
        EXPECT_TRUE(b["kicked"].is_null()) << n << v.dump();
        EXPECT_TRUE(b["bound"]["unanswered"].empty()) << n << b.dump();
        EXPECT_TRUE(b["chestErrors"].empty()) << n << b.dump();
        EXPECT_EQ(b["chestMissed"], 0) << n << b.dump();
    }
    EXPECT_EQ(rtt_known, bots);
    EXPECT_LE(rtt_wait, 2000ms);
    EXPECT_GE(chests, 1);
    for (const char* packet :
         {"entity_velocity", "explosion", "entity_effect", "remove_entity_effect"})
        EXPECT_GE(bound[packet], 1) << packet;
    // Speed I reaches the bots' physics: the 1.8 client's modifier, the walk a fifth faster.
    double speed_modifier = 0, walk_speed = 0;
    for (const auto& n : names) {
        speed_modifier = std::max(speed_modifier, v["bots"][n]["speed"]["modifier"].get<double>());
        walk_speed = std::max(walk_speed, v["bots"][n]["speed"]["value"].get<double>());
    }
    EXPECT_NEAR(speed_modifier, 0.2, 1e-6);
    EXPECT_GE(walk_speed, 0.12 - 1e-6);
    EXPECT_TRUE(flagged.empty());
    for (const auto& n : names) EXPECT_EQ(findings->all(n), "") << n;
    EXPECT_EQ(counts.budget_spent, 0U);
    EXPECT_GE(full, 0.9);
}

// Raw clients cheat with their moves from spots that vary run by run, each
// beside a twin moving by the game's rules: every cheater is flagged, no
// twin is. Two fight dummies: one sprinting across the look it reports is
// caught by its movement yaw, one keeping its sprint through its hits by the
// missing slowdown, while their twins strafe and slow down unflagged. With ORVANE_AC_MATRIX_OUT set
// (bench/anticheat_moves_matrix.sh runs it repeatedly) a client withholding its transaction answers
// joins, and each run appends whether each client was flagged and after how many packets.
TEST(AnticheatLive, MovementCheatsAreFlaggedAndTheirTwinsAreNot) {
    const char* matrix_out = std::getenv("ORVANE_AC_MATRIX_OUT");
    std::vector<std::pair<std::string, std::string>> pairs{
        {"Speeder", "Sprinter"}, {"Hoverer", "Jumper"},     {"Glider", "Faller"},
        {"NoFaller", "Lander"},  {"Stepper", "Climber"},    {"Phaser", "Walker"},
        {"Stiff", "Pushed"},     {"Racer", "Stroller"},     {"Blinker", "Spiker"},
        {"Poster", "Swinger"},   {"SilentAura", "Strafer"}, {"KeepSprinter", "Brawler"},
        {"Booster", "Hopper"},   {"Lifter", "Leaper"}};
    if (matrix_out) pairs.emplace_back("Freezer", "Stander");
    // What a cheat must be caught by, where any finding is not enough.
    const std::map<std::string, std::string> tells{
        {"SilentAura", "SilentSprint"}, {"KeepSprinter", "missing 0.6x attack slowdown"}};
    std::vector<std::string> names;
    for (const auto& [cheat, twin] : pairs) {
        names.push_back(cheat);
        names.push_back(twin);
    }
    // Each fighter's target stands ahead of it in its lane (x ahead, name).
    const std::map<std::string, std::pair<double, std::string>> dummies{
        {"SilentAura", {3.0, "DummyS"}},
        {"Strafer", {3.0, "DummyT"}},
        {"KeepSprinter", {3.9, "DummyK"}},
        {"Brawler", {3.9, "DummyB"}}};
    const int lanes = static_cast<int>(names.size());
    for (const auto& [fighter, d] : dummies) names.push_back(d.second);
    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    server::ServerInner& srv = live.server();
    const auto findings = record_verdicts(srv);
    auto world = srv.worlds->get_world(srv.default_world_name);
    const auto spawn = world->spawn_location();
    const types::BlockPos o = cell_of(spawn);
    // Built before anyone joins: the clients get it with their chunks.
    auto set = [&](types::BlockPos at, std::uint16_t id) {
        world->set_block(at, types::BlockState::from_id_meta(id, 0).raw());
    };
    // A spot per client, three blocks apart in z, a few blocks off in x by run.
    std::random_device seed;
    std::mt19937 random(seed());
    const int shift = std::uniform_int_distribution<int>(-4, 4)(random);
    for (int x = shift - 3; x <= shift + 16; ++x)
        for (int z = -2; z <= 3 * lanes; ++z) {
            set(o.offset(x, -1, z), 1);
            for (int y = 0; y <= 12; ++y) set(o.offset(x, y, z), 0);
        }
    std::map<std::string, types::Location> spots;
    for (int i = 0; i < lanes; ++i) {
        const std::string& n = names[static_cast<std::size_t>(i)];
        const bool faller = n == "Glider" || n == "Faller" || n == "Lander" || n == "NoFaller";
        const bool wall = n == "Phaser" || n == "Walker";
        if (n == "Stepper" || n == "Climber" || wall) set(o.offset(shift + 3, 0, 3 * i), 1);
        if (wall) set(o.offset(shift + 3, 1, 3 * i), 1);
        spots[n] = {o.x + shift + 0.5,
                    o.y + (faller ? 10.0 : 0.0),
                    o.z + 3.0 * i + 0.5,
                    -90.0F,
                    0.0F,
                    !faller};
        if (const auto d = dummies.find(n); d != dummies.end()) {
            types::Location at = spots[n];
            at.x += d->second.first;
            at.yaw = 90.0F;
            spots[d->second.second] = at;
        }
    }
    auto run = live.run_peer({.script = "anticheat-moves.js",
                              .args = names,
                              .clients = names,
                              .limit = std::chrono::seconds(180)});
    Players p;
    ASSERT_TRUE(join_all(live, run, names, p));
    auto engine = std::dynamic_pointer_cast<anticheat::CheckEngine>(srv.anticheat);
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(place_all(srv, *engine, p, spots));
    // The chunks sent for the new spots count as not loaded for a while
    // (the client's round trip and 200 ms); only then are moves judged.
    ASSERT_TRUE(live.wait_ticks(20));
    for (const auto& n : names) live.barrier(p[n], "go");
    // The blast, once the pushed pair stands in the open a second.
    ASSERT_TRUE(live.wait_ticks(20));
    std::vector<plugin::ExplosionKnockback> kbs;
    for (const char* n : {"Stiff", "Pushed"}) kbs.push_back({p[n]->uuid(), 0.6, 0.45, 0.0, 0});
    const auto& stiff = spots["Stiff"];
    srv.handle->spawn_explosion_detailed(srv.default_world_name, stiff.x - 2, stiff.y, stiff.z,
                                         3.0F, {}, kbs);
    for (const auto& n : names) ASSERT_TRUE(run.wait_mark(n + " finished", 90s)) << n;
    for (const auto& n : names) live.barrier(p[n], "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& v = result.value;
    nlohmann::json line;
    for (const auto& [cheat, twin] : pairs) {
        const std::string seen = findings->all(cheat);
        EXPECT_NE(seen, "") << cheat << " was never flagged";
        EXPECT_EQ(findings->all(twin), "") << twin;
        const auto tell = tells.find(cheat);
        const auto at = findings->first_mention(cheat, tell == tells.end() ? "" : tell->second);
        if (tell != tells.end()) {
            EXPECT_TRUE(at) << cheat << " not caught by " << tell->second << ": " << seen;
        }
        int packets = 0;
        for (const auto& t : v[cheat]["sent"])
            if (at && t.get<std::int64_t>() <= *at) ++packets;
        // Set back, it moves from rest at the spot as the game does: nothing more is found.
        bool held = true;
        if (v[cheat]["settledFrom"].is_number()) {
            const auto from = v[cheat]["settledFrom"].get<std::int64_t>();
            std::lock_guard g(findings->m);
            for (const auto& f : findings->violations[cheat])
                if (f.at_ms > from) {
                    held = false;
                    ADD_FAILURE() << cheat << " flagged again after its setback: " << f.check
                                  << ": " << f.detail;
                }
            if (v[cheat]["setbacksAfter"].get<int>() != 0) held = false;
            EXPECT_EQ(v[cheat]["setbacksAfter"], 0) << cheat << " set back again";
        }
        line[cheat] = {{"flagged", at.has_value()},
                       {"packets", packets},
                       {"findings", seen},
                       {"setback", v[cheat]["settledFrom"].is_number()},
                       {"held", held}};
        line[twin] = {{"flagged", !findings->all(twin).empty()}, {"findings", findings->all(twin)}};
    }
    if (matrix_out) std::ofstream(matrix_out, std::ios::app) << line.dump() << "\n";
}

}  // namespace
