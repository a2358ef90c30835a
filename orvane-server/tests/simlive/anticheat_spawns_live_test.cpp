// Fair players the anticheat must leave alone at the edges of play: a late
// joiner on a spawn whose block was dug out before or while he joined, one
// respawned onto it, and clients of 1.9 and later jumping from a stand.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "anticheat_live.hpp"

namespace {

using namespace orvane;
using namespace orvane::anticheat_live;
using namespace std::chrono_literals;

TEST(AnticheatSpawnsLive, LateJoinersOnADugSpawnAndNewerClientsJumpingFromAStandAreNotFlagged) {
    const std::vector<std::string> hoppers{"Hop12:1.12.2", "Hop16:1.16.5", "Hop20:1.20.4",
                                           "Hop8:1.8.9"};
    const std::vector<std::string> late{"LateBefore", "LateWhile", "LateRespawn"};
    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    server::ServerInner& srv = live.server();
    const auto findings = record_verdicts(srv);
    auto world = srv.worlds->get_world(srv.default_world_name);
    const types::BlockPos o = cell_of(world->spawn_location());
    auto set = [&](types::BlockPos at, std::uint16_t id) {
        world->set_block(at, types::BlockState::from_id_meta(id, 0).raw());
    };
    // A floor two blocks deep round the spawn and a lane of spots for the hoppers.
    for (int x = -3; x <= 12; ++x)
        for (int z = -3; z <= 12; ++z) {
            set(o.offset(x, -1, z), 1);
            set(o.offset(x, -2, z), 1);
            for (int y = 0; y <= 4; ++y) set(o.offset(x, y, z), 0);
        }
    world->set_spawn_location({o.x + 0.5, static_cast<double>(o.y), o.z + 0.5, 0.0F, 0.0F, true});
    const types::BlockPos under = o.offset(0, -1, 0);
    std::vector<std::string> args = hoppers;
    args.insert(args.end(), late.begin(), late.end());
    std::vector<std::string> names;
    for (const auto& h : hoppers) names.push_back(h.substr(0, h.find(':')));
    std::vector<std::string> everyone = names;
    everyone.insert(everyone.end(), late.begin(), late.end());
    auto run = live.run_peer({.script = "anticheat-spawns.js",
                              .args = args,
                              .clients = everyone,
                              .limit = std::chrono::seconds(150)});
    Players p;
    ASSERT_TRUE(join_all(live, run, names, p, 60s));
    auto engine = std::dynamic_pointer_cast<anticheat::CheckEngine>(srv.anticheat);
    ASSERT_NE(engine, nullptr);
    std::map<std::string, types::Location> spots;
    for (std::size_t i = 0; i < names.size(); ++i)
        spots[names[i]] = {o.x + 8.5, static_cast<double>(o.y), o.z + 3.0 * i - 2.5, 0.0F, 0.0F,
                           true};
    ASSERT_TRUE(place_all(srv, *engine, p, spots));
    ASSERT_TRUE(live.wait_ticks(20));
    for (const auto& n : names) live.barrier(p[n], "go");

    // Where a late joiner stands once he fell into the hole: on the floor below.
    auto fell = [&](const std::string& n) {
        return testkit::wait_until(n + " down in the hole", 10s, [&] {
            const auto l = p[n]->state.read()->location;
            return std::abs(l.y - (o.y - 1)) < 1e-6 && l.on_ground;
        });
    };
    // Out of the hole, the block back, for the next one.
    auto clear_hole = [&](const std::string& n, int lane) {
        (void)srv.handle->teleport_player(p[n]->uuid(), {o.x - 1.5, static_cast<double>(o.y),
                                                         o.z + 3.0 * lane - 1.5, 0.0F, 0.0F, true});
        EXPECT_TRUE(testkit::wait_until(n + " out of the hole", 10s, [&] {
            return !engine->has_pending_teleport(p[n]->uuid()) &&
                   std::abs(p[n]->state.read()->location.y - o.y) < 1e-6;
        }));
        show_block(srv, under, 1);
    };
    // Dug before he joins.
    show_block(srv, under, 0);
    run.tell("join LateBefore");
    p["LateBefore"] = live.wait_for_spawn(run, "LateBefore", 45s);
    ASSERT_NE(p["LateBefore"], nullptr);
    EXPECT_TRUE(fell("LateBefore"));
    clear_hole("LateBefore", 1);
    // Dug while he joins: as soon as the server holds him.
    run.tell("join LateWhile");
    ASSERT_TRUE(testkit::wait_until("LateWhile registered", 45s, [&] {
        return server::player_by_name(srv, "LateWhile") != nullptr;
    }));
    show_block(srv, under, 0);
    p["LateWhile"] = live.wait_for_spawn(run, "LateWhile", 45s);
    ASSERT_NE(p["LateWhile"], nullptr);
    EXPECT_TRUE(fell("LateWhile"));
    clear_hole("LateWhile", 2);
    // Joined on the block, killed beside it, respawned onto it dug out.
    run.tell("join LateRespawn");
    p["LateRespawn"] = live.wait_for_spawn(run, "LateRespawn", 45s);
    ASSERT_NE(p["LateRespawn"], nullptr);
    ASSERT_TRUE(live.wait_ticks(20));
    clear_hole("LateRespawn", 3);
    show_block(srv, under, 0);
    srv.handle->set_health(p["LateRespawn"]->uuid(), 0.0F, 20);
    EXPECT_TRUE(fell("LateRespawn"));
    ASSERT_TRUE(live.wait_ticks(20));

    for (const auto& n : names) ASSERT_TRUE(run.wait_mark(n + " finished", 60s)) << n;
    for (const auto& [n, player] : p) live.barrier(player, "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& v = result.value;
    for (const auto& n : names) EXPECT_EQ(v[n]["jumps"], 4) << n;
    EXPECT_GE(v["LateRespawn"]["deaths"].get<int>(), 1);
    for (const auto& [n, player] : p) {
        EXPECT_TRUE(v[n]["kicked"].is_null()) << n << ": " << v[n]["kicked"];
        EXPECT_EQ(findings->all(n), "") << n;
    }
}

}  // namespace
