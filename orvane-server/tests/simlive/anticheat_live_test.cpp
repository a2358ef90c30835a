// Real 1.8.9 clients against the built-in anticheat: a held slot 9, one slot
// over and over, flight claimed in survival and a forged transaction answer
// each end in the kick screen, a client rising in mid-air is kicked and one
// running too fast is set back, while an honest bot changing slots, walking
// and sprint-jumping is never flagged and has its round trip measured.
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

}  // namespace
