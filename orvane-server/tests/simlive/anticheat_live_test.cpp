// Real 1.8.9 clients against the built-in anticheat: a held slot 9, one slot
// over and over, flight claimed in survival and a forged transaction answer
// each end in the kick screen, while an honest bot changing slots is never
// flagged and has its round trip measured.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"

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
                              .clients = {"Honest", "SlotNine", "SlotRepeat", "Flyer", "Forger"}});
    auto honest = live.wait_for_spawn(run, "Honest");
    ASSERT_NE(honest, nullptr);
    ASSERT_TRUE(run.wait_mark("honest", 60s));
    EXPECT_TRUE(engine->has_active_transactions(honest->uuid()));
    EXPECT_TRUE(engine->get_violations(honest->uuid()).empty());
    live.barrier(honest, "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& v = result.value;
    EXPECT_TRUE(v["Honest"]["kicked"].is_null()) << v.dump();
    for (const char* cheater : {"SlotNine", "SlotRepeat", "Flyer", "Forger"}) {
        ASSERT_TRUE(v[cheater]["kicked"].is_string()) << cheater << " " << v.dump();
        EXPECT_NE(v[cheater]["kicked"].get<std::string>().find("Suspected cheating"),
                  std::string::npos)
            << cheater << " " << v.dump();
    }
}

}  // namespace
