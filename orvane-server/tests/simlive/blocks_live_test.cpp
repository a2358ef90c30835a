// Real 1.8.9 clients breaking blocks: a survival dig seen by another player,
// bedrock kept in survival and broken in creative, a bed losing both halves,
// a broken chest closing its viewer's window, adventure breaking nothing and
// a dig out of reach put back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "orvane/plugin/server_api.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;
using types::BlockPos;

class BlocksLive : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(live_.start()); }
    ServerInner& server() { return live_.server(); }
    std::shared_ptr<world::World> world() {
        return server().worlds->get_world(server().default_world_name);
    }
    void set(BlockPos at, std::uint16_t id, std::uint8_t meta = 0) {
        world()->set_block(at, types::BlockState::from_id_meta(id, meta).raw());
        broadcast_world(server(), server().default_world_name,
                        cb::BlockChange{at, types::BlockState::from_id_meta(id, meta)});
    }
    std::uint16_t id_at(BlockPos at) {
        return world()->get_block_if_loaded_or_empty(at).value_or(0xFFFF) >> 4;
    }

    testkit::LiveServer live_;
};

TEST_F(BlocksLive, DiggingByGameModeSeenByTheOtherPlayer) {
    auto run = live_.run_peer(
        {.script = "blocks-bots.js", .args = {"dig"}, .clients = {"Digger", "Watcher"}});
    auto digger = live_.wait_for_spawn(run, "Digger");
    auto watcher = live_.wait_for_spawn(run, "Watcher");
    ASSERT_NE(digger, nullptr);
    ASSERT_NE(watcher, nullptr);
    const auto at = digger->state.read()->location;
    const BlockPos s{static_cast<std::int32_t>(std::floor(at.x)),
                     static_cast<std::int32_t>(std::floor(at.y)),
                     static_cast<std::int32_t>(std::floor(at.z))};
    const BlockPos stone = s.offset(2, 0, 0), bedrock = s.offset(0, 0, -2),
                   foot = s.offset(-2, 0, 0), head = s.offset(-2, 0, 1), chest = s.offset(0, 0, 2),
                   stone2 = s.offset(2, 0, 2), far = s.offset(4, 1, 4);
    const double d = play::handler::block_center_dist_sq(at.x, at.y + 1.62, at.z, far);
    ASSERT_GT(d, 30.25);
    set(stone, 1);
    set(bedrock, 7);
    set(foot, 26, 0);
    set(head, 26, 8);
    set(chest, 54, 2);
    set(stone2, 1);
    set(far, 1);
    const types::ItemStack pickaxe{278, 1, 0, std::nullopt};
    {
        auto lock = digger->state.lock();
        lock->inventory.slots[36] = pickaxe;
    }
    digger->send(cb::SetSlot{0, 36, pickaxe});
    live_.barrier(digger, "placed");
    live_.barrier(watcher, "placed");

    ASSERT_TRUE(run.wait_mark("survival", 60s));
    EXPECT_EQ(id_at(stone), 0);
    EXPECT_EQ(id_at(bedrock), 7);
    EXPECT_EQ(id_at(foot), 0);
    EXPECT_EQ(id_at(head), 0);
    EXPECT_EQ(id_at(far), 1);
    ASSERT_TRUE(
        server().handle->set_gamemode(digger->uuid(), types::GameMode::Creative).has_value());
    ASSERT_TRUE(
        server().handle->set_gamemode(watcher->uuid(), types::GameMode::Adventure).has_value());
    live_.barrier(digger, "modes");
    live_.barrier(watcher, "modes");

    ASSERT_TRUE(run.wait_mark("tried", 30s));
    EXPECT_TRUE(testkit::wait_until("the adventure dig handled", 10s,
                                    [&] { return id_at(bedrock) == 0 && id_at(chest) == 0; }));
    ASSERT_TRUE(live_.wait_ticks(2));
    live_.barrier(digger, "done");
    live_.barrier(watcher, "done");
    EXPECT_EQ(id_at(stone2), 1);

    const auto result = run.finish();
    ASSERT_TRUE(result.ok);
    const auto& r = result.value;
    const auto& dg = r["digger"];
    const auto& wt = r["watcher"];
    EXPECT_EQ(dg["stone_after"], 0) << r.dump();
    EXPECT_EQ(wt["stone_after"], 0) << r.dump();
    EXPECT_EQ(dg["head_after"], 0) << r.dump();
    EXPECT_EQ(wt["head_after"], 0) << r.dump();
    EXPECT_EQ(dg["bedrock_before_creative"], 7) << r.dump();
    EXPECT_EQ(dg["chest_after"], 0) << r.dump();
    EXPECT_EQ(wt["windows"], nlohmann::json::array({"Chest"})) << r.dump();
    EXPECT_FALSE(wt["closes"].empty()) << r.dump();
    // Both the start and the finish out of reach put the stone back.
    EXPECT_EQ(wt["far_resent"], nlohmann::json::array({16, 16})) << r.dump();
    EXPECT_EQ(wt["stone2_after"], 1) << r.dump();
    EXPECT_FALSE(wt["stone2_resent"].empty()) << r.dump();
}

}  // namespace
