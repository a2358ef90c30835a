// Fair players against the built-in anticheat: mineflayer bots duelling in
// pairs with a hand on a mouse, bridging with cobblestone and breaking beds,
// directly and behind delay proxies, are never flagged. ORVANE_AC_FAIR_PAIRS,
// _BRIDGERS, _DIGGERS and _SECONDS make it the long run. A duellist the test
// sends back may be hit again at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "orvane/world/world.hpp"

namespace {

using namespace orvane;
using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;

int env_or(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v == nullptr || *v == '\0' ? fallback : std::atoi(v);
}

TEST(AnticheatFairPlayLive, DuellistsBridgersAndBedBreakersAreNeverFlagged) {
    const int pairs = std::max(1, env_or("ORVANE_AC_FAIR_PAIRS", 1));
    const int bridgers = std::max(0, env_or("ORVANE_AC_FAIR_BRIDGERS", 1));
    const int diggers = std::max(0, env_or("ORVANE_AC_FAIR_DIGGERS", 1));
    const int seconds = std::max(5, env_or("ORVANE_AC_FAIR_SECONDS", 20));
    std::vector<std::string> names;
    for (int k = 0; k < pairs; ++k) {
        names.push_back("Duel" + std::to_string(k) + "a");
        names.push_back("Duel" + std::to_string(k) + "b");
    }
    for (int k = 0; k < bridgers; ++k) names.push_back("Bridge" + std::to_string(k));
    for (int k = 0; k < diggers; ++k) names.push_back("Dig" + std::to_string(k));

    testkit::LiveServer live;
    live.config().network.max_players = static_cast<std::uint32_t>(names.size() + 10);
    ASSERT_TRUE(live.start());
    server::ServerInner& srv = live.server();
    auto engine = std::dynamic_pointer_cast<anticheat::CheckEngine>(srv.anticheat);
    ASSERT_NE(engine, nullptr);
    std::mutex m;
    std::map<std::string, std::vector<std::string>> findings;
    srv.event_bus->register_listener<plugin::AnticheatViolationEvent>(
        "orvane-watch", plugin::EventPriority::Monitor, [&](plugin::AnticheatViolationEvent& e) {
            std::lock_guard l(m);
            findings[e.player_name].push_back(e.check + ": " + e.detail);
        });
    auto world = srv.worlds->get_world(srv.default_world_name);
    const auto spawn = world->spawn_location();
    const types::BlockPos o{static_cast<std::int32_t>(std::floor(spawn.x)),
                            static_cast<std::int32_t>(std::floor(spawn.y)),
                            static_cast<std::int32_t>(std::floor(spawn.z))};
    // One lane per player (pairs share one), four blocks apart in z: a stone
    // floor, open air above; a bridger's lane ends at x + 0 over a drop of
    // three blocks onto a catching floor.
    const int lanes = pairs + bridgers + diggers;
    auto put = [&](types::BlockPos at, std::uint16_t id, std::uint8_t meta = 0) {
        world->set_block(at, types::BlockState::from_id_meta(id, meta).raw());
    };
    auto show = [&](types::BlockPos at, std::uint16_t id, std::uint8_t meta = 0) {
        put(at, id, meta);
        server::broadcast_world(srv, srv.default_world_name,
                                cb::BlockChange{at, types::BlockState::from_id_meta(id, meta)});
    };
    auto lane_of = [&](int i) { return 4 * i; };
    for (int i = 0; i < lanes; ++i) {
        const bool bridging = i >= pairs && i < pairs + bridgers;
        for (int x = -6; x <= 18; ++x)
            for (int dz = -1; dz <= 1; ++dz) {
                const auto at = o.offset(x, 0, lane_of(i) + dz);
                for (int y = -3; y <= 4; ++y) put(at.offset(0, y, 0), 0);
                put(at.offset(0, bridging && x > 0 ? -4 : -1, 0), 1);
            }
    }
    auto run = live.run_peer({.script = "anticheat-fair.js",
                              .args = {std::to_string(pairs), std::to_string(bridgers),
                                       std::to_string(diggers), std::to_string(seconds)},
                              .clients = names,
                              .limit = std::chrono::seconds(seconds + 300)});
    std::map<std::string, server::PlayerRef> p;
    for (const auto& n : names) {
        p[n] = live.wait_for_spawn(run, n, 90s);
        ASSERT_NE(p[n], nullptr) << n;
    }
    ASSERT_TRUE(run.wait_mark("joined", 120s));

    // Where each player starts: duellists 2.6 apart facing each other, the
    // others at their lane's x + 0 facing east.
    std::map<std::string, types::Location> starts;
    for (int k = 0; k < pairs; ++k) {
        const double z = o.z + lane_of(k) + 0.5;
        starts["Duel" + std::to_string(k) + "a"] = {o.x + 0.5, double(o.y), z, -90.0F, 0.0F, true};
        starts["Duel" + std::to_string(k) + "b"] = {o.x + 3.1, double(o.y), z, 90.0F, 0.0F, true};
    }
    for (int k = 0; k < bridgers + diggers; ++k) {
        const std::string n =
            k < bridgers ? "Bridge" + std::to_string(k) : "Dig" + std::to_string(k - bridgers);
        starts[n] = {o.x + 0.5, double(o.y), o.z + lane_of(pairs + k) + 0.5, -90.0F, 0.0F, true};
    }
    auto send_back = [&](const std::string& n) {
        srv.handle->set_health(p[n]->uuid(), 20.0F, 20);
        (void)srv.handle->teleport_player(p[n]->uuid(), starts[n]);
    };
    const types::ItemStack cobble{4, 64, 0, std::nullopt};
    auto give_cobble = [&](const std::string& n) {
        {
            auto lock = p[n]->state.lock();
            lock->inventory.slots[36] = cobble;
            lock->inventory.held_slot = 0;
        }
        p[n]->send(cb::SetSlot{0, 36, cobble});
    };
    auto bed_at = [&](const std::string& n) {
        const auto& s = starts[n];
        return types::BlockPos{static_cast<std::int32_t>(std::floor(s.x)) + 1, o.y,
                               static_cast<std::int32_t>(std::floor(s.z))};
    };
    auto place_bed = [&](const std::string& n) {
        show(bed_at(n), 26, 3);  // the foot, its head east of it
        show(bed_at(n).offset(1, 0, 0), 26, 11);
    };
    for (const auto& n : names) {
        send_back(n);
        if (n.starts_with("Bridge")) give_cobble(n);
        if (n.starts_with("Dig")) place_bed(n);
    }
    for (const auto& n : names)
        ASSERT_TRUE(testkit::wait_until(n + " at its start", 20s, [&, &n = n] {
            const auto l = p[n]->state.read()->location;
            return std::abs(l.x - starts[n].x) < 0.01 && std::abs(l.z - starts[n].z) < 0.01 &&
                   !engine->has_pending_teleport(p[n]->uuid());
        }));
    ASSERT_TRUE(live.wait_ticks(20));
    for (const auto& n : names) live.barrier(p[n], "go");

    // While they play: health kept up, a bridger sent back to a cleared lane
    // after eight blocks or a fall, a broken bed put back, a duellist knocked
    // out of its lane sent back.
    std::map<std::string, std::map<anticheat::CheckType, double>> flagged;
    auto last_heal = std::chrono::steady_clock::now();
    const auto deadline = last_heal + std::chrono::seconds(seconds + 180);
    while (!run.wait_mark("fought", 100ms)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the bots never finished";
        for (const auto& n : names) {
            for (const auto& [check, vl] : engine->get_violations(p[n]->uuid()))
                flagged[n][check] = std::max(flagged[n][check], vl);
            const auto at = p[n]->state.read()->location;
            const auto& s = starts[n];
            if (n.starts_with("Bridge") && !engine->has_pending_teleport(p[n]->uuid()) &&
                (at.x > s.x + 8 || at.y < s.y - 1)) {
                for (int x = 1; x <= 18; ++x)
                    show({static_cast<std::int32_t>(std::floor(s.x)) + x, o.y - 1,
                          static_cast<std::int32_t>(std::floor(s.z))},
                         0);
                send_back(n);
                give_cobble(n);
            } else if (n.starts_with("Dig")) {
                if ((world->get_block_if_loaded_or_empty(bed_at(n)).value_or(0) >> 4) != 26)
                    place_bed(n);
            } else if (n.starts_with("Duel") && !engine->has_pending_teleport(p[n]->uuid()) &&
                       (std::abs(at.z - s.z) > 1.2 || at.x < s.x - 5 || at.x > s.x + 8 ||
                        at.y < s.y - 0.5)) {
                send_back(n);
            }
        }
        if (std::chrono::steady_clock::now() - last_heal > 1s) {
            for (const auto& n : names) srv.handle->set_health(p[n]->uuid(), 20.0F, 20);
            last_heal = std::chrono::steady_clock::now();
        }
    }
    for (const auto& [n, player] : p) live.barrier(player, "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& v = result.value;
    std::printf("fair run: %zu bots, %d s (%.2f bot-hours), loop delay max %.0f ms\n", names.size(),
                seconds, static_cast<double>(names.size()) * seconds / 3600.0,
                v["loopDelayMaxMs"].get<double>());
    std::printf("fair bots: %s\n", v["bots"].dump().c_str());
    if (!v["stalls"].empty())
        std::printf("fair stalls over 100 ms: %s\n", v["stalls"].dump().c_str());
    {
        std::lock_guard l(m);
        for (const auto& [n, all] : findings)
            for (const auto& f : all) std::printf("fair finding: %s %s\n", n.c_str(), f.c_str());
    }
    for (const auto& [n, checks] : flagged)
        for (const auto& [check, vl] : checks)
            std::printf("fair flag: %s %s %.2f\n", n.c_str(),
                        std::string(anticheat::check_key(check)).c_str(), vl);
    // A stalled run proves nothing about false flags: it fails, and the checks still run.
    EXPECT_FALSE(v["void"].get<bool>())
        << "the bots' event loop stalled for " << v["loopDelayMaxMs"].get<double>()
        << " ms: the run cannot tell a false flag from a true one";
    for (const auto& n : names) EXPECT_TRUE(v["bots"][n]["kicked"].is_null()) << n << v.dump();
    EXPECT_TRUE(flagged.empty());
    {
        std::lock_guard l(m);
        EXPECT_TRUE(findings.empty());
    }
    // They did play: hits landed, blocks were placed, beds broken.
    int hits = 0, places = 0, digs = 0;
    for (const auto& [n, b] : v["bots"].items()) {
        hits += b["hits"].get<int>();
        places += b["places"].get<int>();
        digs += b["digs"].get<int>();
    }
    EXPECT_GE(hits, 5 * pairs);
    EXPECT_GE(places, 3 * bridgers);
    EXPECT_GE(digs, 2 * diggers);
}

}  // namespace
