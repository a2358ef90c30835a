// Real 1.8.9 clients breaking blocks: a survival dig seen by another player,
// bedrock kept in survival and broken in creative, a bed losing both halves,
// a broken chest closing its viewer's window, adventure breaking nothing and
// a dig out of reach put back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "orvane/anticheat/engine.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/chunks/services.hpp"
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

TEST_F(BlocksLive, PlacedBlocksAsTheOtherPlayerSeesThem) {
    auto run = live_.run_peer(
        {.script = "blocks-bots.js", .args = {"place"}, .clients = {"Builder", "Viewer"}});
    auto builder = live_.wait_for_spawn(run, "Builder");
    auto viewer = live_.wait_for_spawn(run, "Viewer");
    ASSERT_NE(builder, nullptr);
    ASSERT_NE(viewer, nullptr);
    const auto at = builder->state.read()->location;
    const BlockPos s{static_cast<std::int32_t>(std::floor(at.x)),
                     static_cast<std::int32_t>(std::floor(at.y)),
                     static_cast<std::int32_t>(std::floor(at.z))};
    set(s.offset(-2, 0, 0), 64, 1);
    set(s.offset(-2, 1, 0), 64, 8);
    set(s.offset(2, 0, 0), 130, 2);
    const BlockPos vetoed = s.offset(-2, 0, 3);
    server().event_bus->register_listener<plugin::BlockPlaceEvent>(
        "test", plugin::EventPriority::Normal, [vetoed](plugin::BlockPlaceEvent& e) {
            if (e.pos == vetoed) e.cancelled = true;
        });
    const std::vector<types::ItemStack> hotbar{{53, 2, 0, std::nullopt}, {54, 1, 0, std::nullopt},
                                               {96, 1, 0, std::nullopt}, {17, 1, 2, std::nullopt},
                                               {50, 2, 0, std::nullopt}, {44, 2, 0, std::nullopt},
                                               {4, 2, 0, std::nullopt}};
    {
        auto lock = builder->state.lock();
        for (std::size_t i = 0; i < hotbar.size(); ++i) lock->inventory.slots[36 + i] = hotbar[i];
    }
    for (std::size_t i = 0; i < hotbar.size(); ++i)
        builder->send(cb::SetSlot{0, static_cast<std::int16_t>(36 + i), hotbar[i]});
    live_.barrier(builder, "ready");
    live_.barrier(viewer, "ready");

    ASSERT_TRUE(run.wait_mark("placed", 60s));
    ASSERT_TRUE(live_.wait_ticks(2));
    // Every block was placed within a client's reach: nothing for the anticheat to doubt.
    for (const auto& [check, vl] : server().anticheat->get_violations(builder->uuid()))
        ADD_FAILURE() << "Builder flagged: " << anticheat::check_key(check) << " " << vl;
    live_.barrier(builder, "done");
    live_.barrier(viewer, "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok);
    const auto& r = result.value;
    const auto& placed = r["viewer"]["placed"];
    using nlohmann::json;
    // Looking south (yaw 0): stairs and chest face north, the trapdoor hangs low
    // on the north side, the birch log stands upright, the torch stands on top.
    EXPECT_EQ(placed["stairs"], json::array({53, 2})) << r.dump();
    EXPECT_EQ(placed["chest"], json::array({54, 2})) << r.dump();
    EXPECT_EQ(placed["trapdoor"], json::array({96, 0})) << r.dump();
    EXPECT_EQ(placed["log"], json::array({17, 2})) << r.dump();
    EXPECT_EQ(placed["torch"], json::array({50, 5})) << r.dump();
    EXPECT_EQ(placed["slabs"], json::array({43, 0})) << r.dump();
    EXPECT_EQ(r["viewer"]["above_slab"], 0) << r.dump();
    EXPECT_EQ(r["viewer"]["windows"], json::array({"Chest", "Ender Chest"})) << r.dump();
    const auto& b = r["builder"];
    EXPECT_EQ(b["feet_refused"], json::array({0})) << r.dump();
    EXPECT_TRUE(b["torch_slot"].is_null()) << r.dump();
    EXPECT_EQ(b["door_resent"], json::array({64 << 4 | 1, 64 << 4 | 8})) << r.dump();
    EXPECT_EQ(b["cobble"], 2) << r.dump();
    EXPECT_EQ(b["vetoed"], 0) << r.dump();
    // One of each placed, the last of each stack emptying its slot.
    EXPECT_EQ(b["slots"], json::array({1, 0, 0, 0, 0})) << r.dump();
    EXPECT_EQ(id_at(vetoed), 0);
    EXPECT_EQ(id_at(s), 50);
    {
        auto lock = builder->state.read();
        EXPECT_EQ(lock->inventory.slots[42]->count, 2);
        EXPECT_FALSE(lock->inventory.slots[40]);
    }
}

TEST_F(BlocksLive, DropsUsesAndBowShotsSeenByTheOtherPlayer) {
    auto run = live_.run_peer(
        {.script = "blocks-bots.js", .args = {"items"}, .clients = {"Thrower", "Catcher"}});
    auto thrower = live_.wait_for_spawn(run, "Thrower");
    auto catcher = live_.wait_for_spawn(run, "Catcher");
    ASSERT_NE(thrower, nullptr);
    ASSERT_NE(catcher, nullptr);
    // Nobody picks the thrown items up again.
    server().event_bus->register_listener<plugin::PlayerPickupItemEvent>(
        "test", plugin::EventPriority::Normal,
        [](plugin::PlayerPickupItemEvent& e) { e.cancelled = true; });
    const std::vector<std::pair<std::int16_t, types::ItemStack>> given{
        {36, {4, 64, 0, std::nullopt}},  {37, {3, 64, 0, std::nullopt}},
        {38, {261, 1, 0, std::nullopt}}, {39, {297, 4, 0, std::nullopt}},
        {40, {322, 1, 0, std::nullopt}}, {9, {262, 1, 0, std::nullopt}}};
    {
        auto lock = thrower->state.lock();
        for (const auto& [slot, item] : given)
            lock->inventory.slots[static_cast<std::size_t>(slot)] = item;
    }
    for (const auto& [slot, item] : given) thrower->send(cb::SetSlot{0, slot, item});
    live_.barrier(thrower, "ready");
    live_.barrier(catcher, "ready");

    ASSERT_TRUE(run.wait_mark("survival", 60s));
    ASSERT_TRUE(
        server().handle->set_gamemode(thrower->uuid(), types::GameMode::Creative).has_value());
    live_.barrier(thrower, "creative");
    ASSERT_TRUE(run.wait_mark("shot", 30s));
    ASSERT_TRUE(live_.wait_ticks(2));
    live_.barrier(thrower, "done");
    live_.barrier(catcher, "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok);
    const auto& r = result.value;
    const auto& t = r["thrower"];
    const auto& c = r["catcher"];
    EXPECT_EQ(t["after_stack"], 0) << r.dump();
    // The drop bucket holds 16 (two went on the cobblestone) and refills 8 a
    // second: a burst of 40 throws some and puts the rest back in the hand.
    const int left = t["dirt_left"], thrown = t["dirt_items"];
    EXPECT_EQ(left + thrown, 64) << r.dump();
    EXPECT_GE(thrown, 14) << r.dump();
    EXPECT_LT(thrown, 40) << r.dump();
    // Bread at full food starts nothing; the golden apple is eaten.
    EXPECT_NE(std::find(c["using"].begin(), c["using"].end(), true), c["using"].end()) << r.dump();
    // The tick draw shot nothing, the full draw one critical arrow, the draw
    // without arrows nothing, the creative draw one more.
    EXPECT_EQ(c["arrow_count"], 2) << r.dump();
    EXPECT_EQ(c["crit_first"], 1) << r.dump();
    EXPECT_NE(std::find(c["sounds"].begin(), c["sounds"].end(), "random.bow"), c["sounds"].end())
        << r.dump();
    EXPECT_FALSE(thrower->state.read()->inventory.slots[9]);
}

// A block broken while a joining player's first chunks were being read, before
// he was registered, went to the world's players without him, and his client
// kept it for good: starved servers' fair bots landed on such blocks and
// were called NoFall. The chunk job is held until the test runs it, and the
// registration until the block is gone.
TEST_F(BlocksLive, ABlockBrokenBetweenAJoinsChunkReadAndItsRegistrationIsGoneForTheJoiner) {
    const types::Location spawn = world()->spawn_location();
    const BlockPos at = BlockPos{static_cast<std::int32_t>(std::floor(spawn.x)),
                                 static_cast<std::int32_t>(std::floor(spawn.y)),
                                 static_cast<std::int32_t>(std::floor(spawn.z))}
                            .offset(1, 0, 1);
    // Written now, the chunk's frames are not cached: the join reads it on the pool.
    set(at, 1);
    struct Held {
        std::mutex mutex;
        std::vector<ChunkJobPool::Job> jobs;
        bool released = false;
    };
    auto held = std::make_shared<Held>();
    ChunkJobPool& pool = server().chunks->pool;
    pool.spawn = [held, real = pool.spawn](ChunkJobPool::Job job) {
        {
            std::lock_guard g(held->mutex);
            if (!held->released) {
                held->jobs.push_back(std::move(job));
                return true;
            }
        }
        return real(std::move(job));
    };
    auto run = live_.run_peer(
        {.script = "blocks-bots.js",
         .args = {"join", std::to_string(at.x), std::to_string(at.y), std::to_string(at.z)},
         .clients = {"Joiner"}});
    ASSERT_TRUE(testkit::wait_until("the join's chunk read on the pool", 30s, [&] {
        std::lock_guard g(held->mutex);
        return !held->jobs.empty();
    }));
    std::vector<ChunkJobPool::Job> jobs;
    {
        std::lock_guard g(held->mutex);
        held->released = true;
        jobs = std::move(held->jobs);
    }
    server().login_lock.lock();
    for (auto& job : jobs) job();
    set(at, 0);
    server().login_lock.unlock();

    auto joiner = live_.wait_for_spawn(run, "Joiner");
    ASSERT_NE(joiner, nullptr);
    live_.barrier(joiner, "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.value["type"], 0) << result.value.dump();
}

}  // namespace
