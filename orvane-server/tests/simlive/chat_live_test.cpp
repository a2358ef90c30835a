// Real 1.8.9 clients chatting, typing commands and completing them, one melee
// hit seen with its damage and knockback, and a respawn from the death screen.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "orvane/plugin/command.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;

TEST(ChatLive, ChatCommandsCompletionAHitAndARespawn) {
    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    ServerInner& server = live.server();
    auto run = live.run_peer({.script = "chat-bots.js", .clients = {"Alpha", "Bravo"}});
    auto alpha = live.wait_for_spawn(run, "Alpha");
    auto bravo = live.wait_for_spawn(run, "Bravo");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(bravo, nullptr);
    const auto op = server.commands->dispatch_with_services(
        plugin::CommandSender::console(), "op Alpha", server.handle, server.permissions,
        server.handle, server.services);
    ASSERT_EQ(op.kind, plugin::CommandDispatchResult::Kind::Executed) << op.text;
    live.barrier(alpha, "ready");
    live.barrier(bravo, "ready");
    ASSERT_TRUE(run.wait_mark("talked", 30s));

    const types::Location at = alpha->state.read()->location;
    types::Location east = at;
    east.x += 2;
    east.on_ground = false;  // only Bravo's own movement after the teleport sets it again
    ASSERT_TRUE(server.handle->teleport_player(bravo->uuid(), east).has_value());
    // Knockback lifts a grounded target by 0.4, an airborne one by 0.36.
    ASSERT_TRUE(testkit::wait_until("Bravo standing at his new place", 10s, [&] {
        const auto l = bravo->state.read()->location;
        return l.on_ground && l.x == east.x && l.z == east.z;
    }));
    const types::ItemStack sword{276, 1, 0, std::nullopt};
    {
        auto lock = alpha->state.lock();
        lock->inventory.slots[36] = sword;
        lock->inventory.held_slot = 0;
    }
    alpha->send(cb::SetSlot{0, 36, sword});
    live.barrier(alpha, "armed");
    live.barrier(bravo, "armed");
    ASSERT_TRUE(run.wait_mark("hit", 30s));
    ASSERT_TRUE(run.wait_mark("helped", 30s));
    // A grounded, unenchanted diamond sword deals 8.
    EXPECT_FLOAT_EQ(bravo->state.read()->health, 12.0F);
    server.handle->set_health(bravo->uuid(), 0.0F, 20);
    ASSERT_TRUE(bravo->awaiting_respawn.load());
    live.barrier(bravo, "killed");
    ASSERT_TRUE(run.wait_mark("respawned", 30s));
    EXPECT_FALSE(bravo->dead.load());
    EXPECT_FALSE(bravo->dying.load());
    EXPECT_FLOAT_EQ(bravo->state.read()->health, 20.0F);
    live.barrier(alpha, "done");
    live.barrier(bravo, "done");

    const auto result = run.finish();
    ASSERT_TRUE(result.ok);
    const auto& r = result.value;
    const auto& a = r["alpha"];
    const auto& b = r["bravo"];
    EXPECT_TRUE(a["version"].get<std::string>().starts_with("Orvane v0.1.0")) << r.dump();
    EXPECT_EQ(b["answers"],
              nlohmann::json::array({"Unknown command \"nosuch\". Type /help for help.",
                                     "You don't have permission to run this command (requires: "
                                     "orvane.command.gamemode)."}))
        << r.dump();
    EXPECT_NE(std::find(a["tab_commands"].begin(), a["tab_commands"].end(), "/gamemode"),
              a["tab_commands"].end())
        << r.dump();
    EXPECT_EQ(a["tab_players"], nlohmann::json::array({"Bravo"})) << r.dump();
    // The hit, the plug-in's 0 and the respawn; the knockback points east, away from Alpha.
    EXPECT_EQ(b["health"], nlohmann::json::array({20, 12, 0, 20})) << r.dump();
    ASSERT_EQ(b["velocity"].size(), 1u) << r.dump();
    const auto k = entities::velocity_to_proto(0.4);
    EXPECT_EQ(b["velocity"][0], nlohmann::json::array({k, k, 0})) << r.dump();

    // Without the give node, help has no give line; an alias is not a command name.
    for (const auto& l : b["help"]) EXPECT_FALSE(l.get<std::string>().starts_with("/give")) << l;
    EXPECT_EQ(b["help"].back(), "Command 'gm' not found. Type /help to list available commands.")
        << r.dump();
    EXPECT_EQ(a["tab_modes"], nlohmann::json::array({"survival", "spectator"})) << r.dump();
    // The respawn: one respawn packet however often the client asks, every held chunk
    // unloaded, the chunks around the spawn sent again.
    EXPECT_EQ(b["respawns_after_second_ask"], 1) << r.dump();
    EXPECT_EQ(b["unloads"], b["held_at_respawn"]) << r.dump();
    EXPECT_GT(b["unloads"].get<int>(), 0) << r.dump();
    EXPECT_GT(b["chunks"].get<int>(), 0) << r.dump();
}

}  // namespace
