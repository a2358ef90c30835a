// Blows to a player standing still on flat ground, by two honest fighters of
// his version on either side of him: six hits 600 ms apart a round, by turns
// walking in, sprinting in (sprint hits) and jumping (criticals), every other
// round with him sent back as soon as a blow carries him off. The one struck
// is never flagged. ORVANE_AC_BLOWS_ROUNDS makes it the long run;
// ORVANE_AC_BLOWS_STALLS=1 stalls the bots' process now and then.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"
#include "orvane/world/world.hpp"

namespace {

using namespace orvane;
using namespace std::chrono_literals;

struct BlowsCase {
    const char* version;
    bool delayed;
};

class AnticheatBlowsLive : public ::testing::TestWithParam<BlowsCase> {};

TEST_P(AnticheatBlowsLive, OneStandingStillIsNeverFlagged) {
    const auto& c = GetParam();
    const char* env = std::getenv("ORVANE_AC_BLOWS_ROUNDS");
    const int rounds = std::max(3, env == nullptr ? 3 : std::atoi(env));
    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    server::ServerInner& srv = live.server();
    auto engine = std::dynamic_pointer_cast<anticheat::CheckEngine>(srv.anticheat);
    ASSERT_NE(engine, nullptr);
    std::mutex m;
    std::vector<std::string> findings;
    srv.event_bus->register_listener<plugin::AnticheatViolationEvent>(
        "orvane-watch", plugin::EventPriority::Monitor, [&](plugin::AnticheatViolationEvent& e) {
            std::lock_guard l(m);
            findings.push_back(e.player_name + " " + e.check + ": " + e.detail);
        });
    auto world = srv.worlds->get_world(srv.default_world_name);
    const auto spawn = world->spawn_location();
    const types::BlockPos o{static_cast<std::int32_t>(std::floor(spawn.x)),
                            static_cast<std::int32_t>(std::floor(spawn.y)),
                            static_cast<std::int32_t>(std::floor(spawn.z))};
    // A stone floor forty blocks east, five wide, open air above.
    for (int x = -4; x <= 40; ++x)
        for (int dz = -2; dz <= 2; ++dz) {
            const auto at = o.offset(x, 0, dz);
            for (int y = 0; y <= 4; ++y) world->set_block(at.offset(0, y, 0), 0);
            world->set_block(at.offset(0, -1, 0), types::BlockState::from_id_meta(1, 0).raw());
        }
    auto run = live.run_peer({.script = "anticheat-blows.js",
                              .args = {c.version, std::to_string(rounds), c.delayed ? "1" : "0"},
                              .clients = {"Hitter", "Foe", "Struck"},
                              .limit = std::chrono::seconds(60 + 15 * rounds)});
    auto hitter = live.wait_for_spawn(run, "Hitter", 60s);
    ASSERT_NE(hitter, nullptr);
    auto foe = live.wait_for_spawn(run, "Foe", 60s);
    ASSERT_NE(foe, nullptr);
    auto struck = live.wait_for_spawn(run, "Struck", 60s);
    ASSERT_NE(struck, nullptr);
    ASSERT_TRUE(run.wait_mark("joined", 60s));
    const types::Location hitter_at{o.x + 0.5, double(o.y), o.z + 0.5, -90.0F, 0.0F, true};
    const types::Location struck_at{o.x + 3.1, double(o.y), o.z + 0.5, 90.0F, 0.0F, true};
    const types::Location foe_at{o.x + 5.7, double(o.y), o.z + 0.5, 90.0F, 0.0F, true};
    double struck_vl = 0;
    for (int k = 0; k < rounds; ++k) {
        for (auto& [p, at] :
             {std::pair{hitter, hitter_at}, std::pair{foe, foe_at}, std::pair{struck, struck_at}}) {
            srv.handle->set_health(p->uuid(), 20.0F, 20);
            (void)srv.handle->teleport_player(p->uuid(), at);
        }
        ASSERT_TRUE(testkit::wait_until("both at their start", 20s, [&] {
            for (auto& [p, at] : {std::pair{hitter, hitter_at}, std::pair{foe, foe_at},
                                  std::pair{struck, struck_at}}) {
                const auto l = p->state.read()->location;
                if (std::abs(l.x - at.x) > 0.01 || std::abs(l.z - at.z) > 0.01 ||
                    engine->has_pending_teleport(p->uuid()))
                    return false;
            }
            return true;
        }));
        ASSERT_TRUE(live.wait_ticks(10));
        live.barrier(hitter, "go" + std::to_string(k));
        live.barrier(foe, "go" + std::to_string(k));
        live.barrier(struck, "go" + std::to_string(k));
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!run.wait_mark("round" + std::to_string(k), 100ms)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "round " << k;
            srv.handle->set_health(struck->uuid(), 20.0F, 20);
            // Knocked far out, he is sent back, often just after a blow.
            const auto at = struck->state.read()->location;
            if (k % 2 == 1 && !engine->has_pending_teleport(struck->uuid()) &&
                std::abs(at.x - struck_at.x) > 1.0)
                (void)srv.handle->teleport_player(struck->uuid(), struck_at);
            for (const auto& [check, vl] : engine->get_violations(struck->uuid()))
                struck_vl = std::max(struck_vl, vl);
        }
    }
    live.barrier(hitter, "done");
    live.barrier(foe, "done");
    live.barrier(struck, "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    EXPECT_TRUE(result.value["kicked"].is_null()) << result.value.dump();
    EXPECT_GE(result.value["hits"].get<int>(), 6 * rounds);
    std::lock_guard l(m);
    std::vector<std::string> on_struck;
    for (const auto& f : findings) {
        std::printf("blows finding: %s\n", f.c_str());
        if (f.starts_with("Struck ")) on_struck.push_back(f);
    }
    EXPECT_TRUE(on_struck.empty());
    EXPECT_EQ(struck_vl, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Versions, AnticheatBlowsLive,
                         ::testing::Values(BlowsCase{"1.12.2", false}, BlowsCase{"1.20.4", true}),
                         [](const auto& i) {
                             std::string n = i.param.version;
                             for (auto& ch : n)
                                 if (ch == '.') ch = '_';
                             return n + (i.param.delayed ? "_delayed" : "_direct");
                         });

}  // namespace
