// A real 1.8.9 bot against a running server receives the chunks around its
// spawn nearest first.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "orvane/server/builder.hpp"
#include "orvane/server/running.hpp"
#include "orvane/server/runtime.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;

TEST(ChunkLive, SpawnChunksArriveNearestFirst) {
    testkit::TempDir dir;
    ServerConfig cfg;
    cfg.language = types::ServerLanguage::En;
    cfg.network.bind_address = "127.0.0.1:0";
    cfg.network.online_mode = false;
    cfg.world.level_type = "flat";
    cfg.world.view_distance = 3;
    cfg.world.maps_dir = (dir.path() / "maps").string();
    cfg.plugins.directory = (dir.path() / "plugins").string();
    cfg.plugins.enabled = false;
    Runtime runtime{2, 2};
    auto built = ServerBuilder(cfg).with_saving(false).build();
    ASSERT_TRUE(built) << built.error().full();
    auto running = Server::start(std::move(*built), runtime.executor());
    ASSERT_TRUE(running) << running.error().full();
    if (!(*running)->server()->chunks) {
        (*running)->shutdown();
        runtime.block_on((*running)->wait_stopped());
        GTEST_SKIP() << "the server record has no chunk services yet";
    }
    const auto port = std::to_string((*running)->local_address().port());
    auto r = testkit::run_node("chunks-spawn.js", {"127.0.0.1", port, "Chunky", "25"});
    (*running)->shutdown();
    runtime.block_on((*running)->wait_stopped());
    runtime.shutdown();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    ASSERT_TRUE(j["spawn"].is_array()) << r.out;
    ASSERT_GE(j["chunks"].size(), 25u) << r.out;
    const auto cx = static_cast<std::int32_t>(std::floor(j["spawn"][0].get<double>())) >> 4;
    const auto cz = static_cast<std::int32_t>(std::floor(j["spawn"][1].get<double>())) >> 4;
    std::int64_t last = -1;
    for (std::size_t i = 0; i < 25; ++i) {
        const auto& c = j["chunks"][i];
        const std::int64_t dx = c[0].get<std::int32_t>() - cx, dz = c[1].get<std::int32_t>() - cz;
        const std::int64_t d2 = dx * dx + dz * dz;
        EXPECT_GE(d2, last) << r.out;
        last = d2;
    }
    EXPECT_EQ(j["chunks"][0][0].get<std::int32_t>(), cx);
    EXPECT_EQ(j["chunks"][0][1].get<std::int32_t>(), cz);
}

}  // namespace
