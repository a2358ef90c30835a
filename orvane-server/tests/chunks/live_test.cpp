// A real 1.8.9 bot against a running server receives the chunks around its
// spawn nearest first.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "orvane/testkit/live_server.hpp"

namespace {

using namespace orvane;

TEST(ChunkLive, SpawnChunksArriveNearestFirst) {
    testkit::LiveServer live;
    live.config().world.view_distance = 3;
    ASSERT_TRUE(live.start());
    const auto r =
        live.peer({.script = "chunks-spawn.js", .args = {"Chunky", "25"}, .clients = {"Chunky"}});
    ASSERT_TRUE(r.ok);
    const auto& j = r.value;
    ASSERT_TRUE(j["spawn"].is_array()) << j;
    ASSERT_GE(j["chunks"].size(), 25u) << j;
    const auto cx = static_cast<std::int32_t>(std::floor(j["spawn"][0].get<double>())) >> 4;
    const auto cz = static_cast<std::int32_t>(std::floor(j["spawn"][1].get<double>())) >> 4;
    std::int64_t last = -1;
    for (std::size_t i = 0; i < 25; ++i) {
        const auto& c = j["chunks"][i];
        const std::int64_t dx = c[0].get<std::int32_t>() - cx, dz = c[1].get<std::int32_t>() - cz;
        const std::int64_t d2 = dx * dx + dz * dz;
        EXPECT_GE(d2, last) << j;
        last = d2;
    }
    EXPECT_EQ(j["chunks"][0][0].get<std::int32_t>(), cx);
    EXPECT_EQ(j["chunks"][0][1].get<std::int32_t>(), cz);
}

}  // namespace
