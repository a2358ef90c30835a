// Real 1.8.9 clients against the built-in anticheat: a held slot 9, one slot
// over and over, flight claimed in survival and a forged transaction answer
// each end in the kick screen, a client rising in mid-air is kicked and one
// running too fast is set back, while an honest bot changing slots, walking
// and sprint-jumping is never flagged and has its round trip measured.
// Combat and world cheats (a hit from 4 blocks, two targets in one tick, a
// stone started and finished at once, three blocks in one tick, a block placed
// against air, a bed dug through a wall) are flagged and undone, while fair
// twins fight, dig, build and break a bed unflagged.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "orvane/anticheat/check_engine.hpp"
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

TEST(AnticheatLive, CombatAndWorldCheatsAreUndoneAndTheFairTwinsAreNot) {
    namespace cb = protocol::packets::play::clientbound;
    using types::BlockPos;
    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    server::ServerInner& srv = live.server();
    auto engine = std::dynamic_pointer_cast<anticheat::CheckEngine>(srv.anticheat);
    ASSERT_NE(engine, nullptr);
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
}

}  // namespace
