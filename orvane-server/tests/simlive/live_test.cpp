// Real 1.8.9 clients against a running server on 127.0.0.1, while the test
// drives the simulation through the server's own calls: a fall into the void
// ending in death and respawn, a fatal fall onto the ground, a move to a world of another
// dimension, two viewers of one chest, and a teleport a lagging client reads late.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/transfer.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"
#include "orvane/world/generator.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;

class SimLive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(live_.start());
        ASSERT_TRUE(server().game);
    }
    ServerInner& server() { return live_.server(); }
    SimContext& sim() { return server().game->sim; }
    std::shared_ptr<world::World> default_world() {
        return server().worlds->get_world(server().default_world_name);
    }
    // sim-bot.js <mode> <names...>: every one of the names must join.
    testkit::PeerRun start_bot(std::vector<std::string> args) {
        std::vector<std::string> clients(args.begin() + 1, args.end());
        return live_.run_peer(
            {.script = "sim-bot.js", .args = std::move(args), .clients = std::move(clients)});
    }

    testkit::LiveServer live_;
};

TEST_F(SimLive, VoidKillsAndRespawnsAtSpawnWithFullHealthAndEmptyInventory) {
    auto bot = start_bot({"void", "Diver"});
    auto p = live_.wait_for_spawn(bot, "Diver");
    ASSERT_NE(p, nullptr);
    const types::ItemStack sword{276, 1, 0, std::nullopt};
    {
        auto lock = p->state.lock();
        lock->inventory.slots[36] = sword;
    }
    p->send(cb::SetSlot{0, 36, sword});  // queued before the fall, so it arrives first
    ASSERT_TRUE(sim().hooks.teleport_player(p, types::Location{0.5, -70.0, 0.5, 0, 0, false}));
    const auto spawn = default_world()->spawn_location();
    const auto health = [&] { return p->state.read()->health; };
    const auto at_spawn = [&] {
        auto lock = p->state.read();
        const auto& l = lock->location;
        return l.x == spawn.x && l.y == spawn.y && l.z == spawn.z;
    };
    EXPECT_TRUE(testkit::wait_until("Diver hurt by the void", 30s,
                                    [&] { return p->dead.load() || health() < 20.0F; }));
    EXPECT_TRUE(testkit::wait_until("Diver back at the spawn with full health", 30s, [&] {
        return !p->dead.load() && health() == 20.0F && at_spawn();
    }));
    ASSERT_TRUE(live_.wait_ticks(2));
    live_.barrier(p, "respawned");

    const auto result = bot.finish();
    ASSERT_TRUE(result.ok);
    const auto& r = result.value;
    EXPECT_FALSE(r.value("timed_out", false)) << r.dump();
    EXPECT_TRUE(r["kicked"].is_null()) << r.dump();
    EXPECT_EQ(r.value("held_before", 0), 276) << r.dump();
    // Four hits of 4 leave 4; the fifth kills and the respawn restores 20.
    std::vector<double> healths;
    for (const auto& h : r["healths"]) healths.push_back(h.get<double>());
    ASSERT_GE(healths.size(), 5U) << r.dump();
    const std::vector<double> hurt{16, 12, 8, 4};
    EXPECT_TRUE(std::search(healths.begin(), healths.end(), hurt.begin(), hurt.end()) !=
                healths.end())
        << r.dump();
    EXPECT_EQ(healths.back(), 20.0) << r.dump();
    bool death_message = false;
    for (const auto& c : r["chat"])
        death_message |= c.get<std::string>().find("Diver died.") != std::string::npos;
    EXPECT_TRUE(death_message) << r.dump();
    EXPECT_TRUE(r["held_after"].is_null()) << r.dump();
    EXPECT_EQ(r.value("items_after", -1), 0) << r.dump();

    // The client was sent to the spawn, and the server agrees.
    ASSERT_FALSE(r["positions"].empty());
    const auto& last = r["positions"].back();
    EXPECT_NEAR(last[0].get<double>(), spawn.x, 1e-6) << r.dump();
    EXPECT_NEAR(last[1].get<double>(), spawn.y, 1e-6) << r.dump();
    EXPECT_NEAR(last[2].get<double>(), spawn.z, 1e-6) << r.dump();
    EXPECT_FALSE(p->dead.load());
}

// A 1.8 client behind lag goes on sending moves from its old spot after a
// teleport three blocks away, before it has read it. With the anticheat off
// the server keeps the player at the target until the client answers there,
// and takes its moves from the target on.
TEST(SimLiveTeleport, MovesFromTheOldSpotBeforeTheAnswerLeaveThePlayerAtTheTarget) {
    testkit::LiveServer live;
    live.config().anticheat.enabled = false;
    ASSERT_TRUE(live.start());
    ServerInner& srv = live.server();
    auto run = live.run_peer(
        {.script = "stale-spot.js", .args = {"Laggard", "6"}, .clients = {"Laggard"}});
    auto p = live.wait_for_spawn(run, "Laggard");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(run.wait_mark("standing", 30s));
    types::Location target = p->state.read()->location;
    target.x += 3.0;
    ASSERT_TRUE(srv.game->sim.hooks.teleport_player(p, target));
    ASSERT_TRUE(run.wait_mark("stale", 30s));
    auto at = p->state.read()->location;
    EXPECT_EQ(at.x, target.x) << "put back to " << at.x << " " << at.y << " " << at.z;
    EXPECT_EQ(at.z, target.z);
    ASSERT_TRUE(run.tell("answer"));
    ASSERT_TRUE(run.wait_mark("moved", 30s));
    at = p->state.read()->location;
    EXPECT_NEAR(at.x, target.x + 1.0, 1e-9) << "the moves after the answer are taken";
    EXPECT_EQ(at.z, target.z);
    ASSERT_TRUE(run.tell("done"));
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    EXPECT_TRUE(result.value["kicked"].is_null()) << result.value.dump();
    EXPECT_GE(result.value["stale_moves"].get<int>(), 9) << result.value.dump();
}

TEST_F(SimLive, FatalFallShowsTheDeathAndRespawnsAtTheSpawn) {
    auto bot = start_bot({"fall", "Jumper"});
    auto p = live_.wait_for_spawn(bot, "Jumper");
    ASSERT_NE(p, nullptr);
    const auto spawn = default_world()->spawn_location();
    // Thirty blocks over the spawn: the client falls on its own and lands.
    ASSERT_TRUE(sim().hooks.teleport_player(
        p, types::Location{spawn.x, spawn.y + 30.0, spawn.z, 0, 0, false}));

    const auto result = bot.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& r = result.value;
    EXPECT_TRUE(r["kicked"].is_null()) << r.dump();
    bool death_message = false;
    for (const auto& c : r["chat"])
        death_message |= c.get<std::string>().find("Jumper died.") != std::string::npos;
    EXPECT_TRUE(death_message) << r.dump();
    ASSERT_FALSE(r["healths"].empty()) << r.dump();
    EXPECT_EQ(r["healths"].back().get<double>(), 20.0) << r.dump();
    const auto& at = r["final"];
    EXPECT_NEAR(at["x"].get<double>(), spawn.x, 1e-6) << r.dump();
    EXPECT_NEAR(at["y"].get<double>(), spawn.y, 1e-6) << r.dump();
    EXPECT_NEAR(at["z"].get<double>(), spawn.z, 1e-6) << r.dump();
    EXPECT_EQ(at["health"].get<double>(), 20.0) << r.dump();
    EXPECT_FALSE(p->dead.load());
    EXPECT_FLOAT_EQ(p->state.read()->health, 20.0F);
}

TEST_F(SimLive, TransferToAnotherDimensionSendsRespawnChunksAndPlayers) {
    auto nether = world::World::create("nether", std::make_shared<world::FlatGenerator>(),
                                       std::nullopt, types::Difficulty{}, types::Dimension::Nether);
    ASSERT_TRUE(server().worlds->register_world("nether", nether).has_value());
    const types::Location there{8.5, 5.0, 8.5, 0, 0, true};

    auto bot = start_bot({"transfer", "Pioneer", "Traveller"});
    auto pioneer = live_.wait_for_spawn(bot, "Pioneer");
    ASSERT_NE(pioneer, nullptr);
    ASSERT_TRUE(transfer_player_world_internal(sim(), pioneer->uuid(), "nether", there, false));
    auto traveller = live_.wait_for_spawn(bot, "Traveller");
    ASSERT_NE(traveller, nullptr);
    ASSERT_TRUE(transfer_player_world_internal(sim(), traveller->uuid(), "nether", there, false));
    EXPECT_EQ(traveller->current_world(), "nether");
    EXPECT_EQ(world_player_count(server(), "nether"), 2U);
    EXPECT_EQ(world_player_count(server(), server().default_world_name), 0U);
    live_.barrier(pioneer, "moved");
    live_.barrier(traveller, "moved");

    const auto result = bot.finish();
    ASSERT_TRUE(result.ok);
    const auto& r = result.value;
    EXPECT_FALSE(r.value("timed_out", false)) << r.dump();
    for (const char* who : {"a", "b"}) {
        const auto& s = r[who];
        ASSERT_EQ(s["respawns"].size(), 1U) << r.dump();
        EXPECT_EQ(s["respawns"][0].get<int>(), -1) << r.dump();
        const auto& last = s["positions"].back();
        EXPECT_NEAR(last[0].get<double>(), there.x, 1e-6) << r.dump();
        EXPECT_NEAR(last[1].get<double>(), there.y, 1e-6) << r.dump();
    }
    // The new world's chunks: at least the 3 x 3 square around the destination.
    EXPECT_GE(r["b"].value("chunks_after_respawn", 0), 9) << r.dump();
    auto saw = [&](const char* who, const std::string& name) {
        for (const auto& n : r[who]["seen"]) {
            if (n.get<std::string>() == name) return true;
        }
        return false;
    };
    EXPECT_TRUE(saw("b", "Pioneer")) << r.dump();
    EXPECT_TRUE(saw("a", "Traveller")) << r.dump();
}

TEST_F(SimLive, TwoChestViewersSeeEachOthersChangesAndTheLid) {
    const auto spawn = default_world()->spawn_location();
    const types::BlockPos chest{static_cast<std::int32_t>(std::floor(spawn.x)) + 2,
                                static_cast<std::int32_t>(std::floor(spawn.y)),
                                static_cast<std::int32_t>(std::floor(spawn.z)) + 2};
    default_world()->set_block(chest, 54 << 4);
    const std::string world = server().default_world_name;

    auto bot = start_bot({"chest", "Alice", "Bob"});
    auto alice = live_.wait_for_spawn(bot, "Alice");
    auto bob = live_.wait_for_spawn(bot, "Bob");
    ASSERT_NE(alice, nullptr);
    ASSERT_NE(bob, nullptr);
    const auto title = types::ChatComponent::text("Chest");
    // Each step waits for two ticks: the lid and contents flushes of one tick
    // fold what happened within it.
    ASSERT_TRUE(open_world_chest(sim(), alice->uuid(), world, chest, title));
    ASSERT_TRUE(live_.wait_ticks(2));
    ASSERT_TRUE(open_world_chest(sim(), bob->uuid(), world, chest, title));
    ASSERT_TRUE(live_.wait_ticks(2));

    // Each change is made the way a click in the window makes it: under the
    // contents' lock, then the other viewers are refreshed.
    auto change = [&](const PlayerPtr& by, std::size_t slot, types::ItemStack item) {
        auto contents = chest_container_arc(sim(), world, chest);
        ContainerSlots copy;
        {
            std::lock_guard g(contents->mutex);
            contents->slots[slot] = item;
            copy = contents->slots;
        }
        broadcast_chest_viewers(sim(), world, chest, copy, by->uuid());
    };
    change(alice, 0, types::ItemStack{1, 5, 0, std::nullopt});
    ASSERT_TRUE(live_.wait_ticks(2));
    change(bob, 1, types::ItemStack{3, 7, 0, std::nullopt});
    ASSERT_TRUE(live_.wait_ticks(2));
    close_player_window(sim(), alice, alice->open_window_id.load());
    ASSERT_TRUE(live_.wait_ticks(2));
    close_player_window(sim(), bob, bob->open_window_id.load());
    ASSERT_TRUE(live_.wait_ticks(2));
    live_.barrier(alice, "closed");
    live_.barrier(bob, "closed");

    const auto result = bot.finish();
    ASSERT_TRUE(result.ok);
    const auto& r = result.value;
    EXPECT_FALSE(r.value("timed_out", false)) << r.dump();
    auto lid_params = [&](const char* who) {
        std::vector<int> out;
        for (const auto& l : r[who]["lids"]) {
            if (l["x"] == chest.x && l["y"] == chest.y && l["z"] == chest.z) {
                EXPECT_EQ(l["action"].get<int>(), 1);
                EXPECT_EQ(l["block"].get<int>(), 54);
                out.push_back(l["param"].get<int>());
            }
        }
        return out;
    };
    const std::vector<int> lids{1, 2, 1, 0};
    for (const char* who : {"a", "b"}) {
        EXPECT_EQ(lid_params(who), lids) << r.dump();
        EXPECT_EQ(r[who]["opened"], nlohmann::json::array({50})) << r.dump();
        EXPECT_EQ(r[who]["closed"], nlohmann::json::array({50})) << r.dump();
        EXPECT_EQ(r[who]["sounds"],
                  nlohmann::json::array({"random.chestopen", "random.chestclosed"}))
            << r.dump();
    }
    // Bob saw Alice's stone; Alice saw Bob's dirt.
    const auto& bob_saw = r["b"]["contents"].back();
    EXPECT_EQ(bob_saw[0], nlohmann::json::array({1, 5})) << r.dump();
    const auto& alice_saw = r["a"]["contents"].back();
    EXPECT_EQ(alice_saw[0], nlohmann::json::array({1, 5})) << r.dump();
    EXPECT_EQ(alice_saw[1], nlohmann::json::array({3, 7})) << r.dump();
    // Alice's own change did not come back to her as a refresh.
    EXPECT_EQ(r["a"]["contents"].size(), 2U) << r.dump();
}

}  // namespace
