// The server with and without an anticheat engine: with none every
// operation works and the engine clock still runs; with one, the engine is
// told and its clock is the one the server stamps with.
#include <gtest/gtest.h>

#include <thread>

#include "orvane/server/builder.hpp"
#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Checks which clock the server reads with and without an engine. NoEngine empties the fixture's
// ac, so the server has no engine and its clock has to advance by itself. The WiredServer cases
// set ac to a fixed time and look for that number in the readings and chunk stamps. The builder
// case goes without a fixture and compares the shared pointer it handed in.
class NoEngine : public WiredServer {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so ac is already empty when SetUp
    // runs.
    NoEngine() { ac.reset(); }
};

TEST_F(NoEngine, OperationsWorkAndTheClockRuns) {
    ASSERT_FALSE(server.anticheat);
    auto& a = join("Alice");
    a.drain();
    ASSERT_TRUE(api->teleport_player(a.uuid(), {30.5, 4, 0.5, 0, 0, true}));
    ASSERT_TRUE(api->set_gamemode(a.uuid(), types::GameMode::Creative));
    api->spawn_explosion("world", 30.5, 4, 0.5, 4, true);
    const plugin::BlockChange c[] = {{{30, 9, 0}, types::BlockState::from_id_meta(1)}};
    EXPECT_EQ(api->set_blocks_batch("world", c), 1U);
    EXPECT_EQ(only<cb::PlayerPosLook>(a.drain()).size(), 1U);
    const auto t0 = server.engine_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(server.engine_ms(), t0);
    EXPECT_EQ(server.chunks->now_ms() >= t0, true);
}

TEST_F(WiredServer, TheEngineClockIsTheServersStampClock) {
    ac->set_clock(123456);
    EXPECT_EQ(server.engine_ms(), 123456U);
    EXPECT_EQ(server.chunks->now_ms(), 123456U);
    EXPECT_EQ(sim().hooks.elapsed_ms(), 123456U);
}

TEST(EngineBuilder, TheBuilderHandsTheEngineToTheServer) {
    types::config::ServerConfig cfg;
    cfg.network.online_mode = false;
    cfg.world.level_type = "flat";
    auto engine = std::make_shared<testkit::ScriptedAnticheat>();
    auto built = ServerBuilder(cfg).with_saving(false).with_anticheat(engine).build();
    // The assertion leaves the test here on a failed build, before the next line dereferences the
    // result.
    ASSERT_TRUE(built) << built.error().full();
    EXPECT_EQ(built->inner()->anticheat, engine);
}

}  // namespace
}  // namespace orvane::server::ifacetest

namespace orvane::server::ifacetest {
namespace {

TEST_F(WiredServer, AWorldTransferStampsItsChunksWithTheEngineClock) {
    add_world("arena");
    auto& a = join("Alice");
    // Set after the join, so an entry still stamped with the join's time fails the loop.
    ac->set_clock(987654);
    ASSERT_TRUE(api->transfer_player_world(a.uuid(), "arena", {0.5, 4, 0.5, 0, 0, true}));
    auto l = a.player->loaded_chunks.read();
    // An empty map would let the loop pass without comparing a stamp.
    ASSERT_FALSE(l->empty());
    for (const auto& [pos, stamp] : *l) EXPECT_EQ(stamp, 987654U);
}

}  // namespace
}  // namespace orvane::server::ifacetest
