// Built-in commands run from the console against real 1.8.9 clients: a
// whisper, a game mode, a teleport to coordinates, a stack given and a kick
// each reach the client they name. The clients (tests/peers/iface-bots.js)
// record what they were sent and report it after the end marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "orvane/plugin/command.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::server::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Starts a live server for the test and feeds it console lines through its own command registry.
// Success is judged by what the clients report having received, not by the command's reply.
// Commands go out after the named clients have spawned, an end marker follows them, and only then
// is the clients' report read.
class ConsoleCommands : public ::testing::Test {
protected:
    // Runs the line as the console; the dispatch's own failure, if any.
    std::string console(const std::string& line) {
        auto& s = live.server();
        const auto r = s.commands->dispatch_with_services(
            plugin::CommandSender::console(), line, s.handle, s.permissions, s.handle, s.services);
        // The failure text is returned, not just a flag, so that a failed EXPECT_EQ prints the
        // reason.
        if (r.kind != plugin::CommandDispatchResult::Kind::Executed) return "failed: " + r.text;
        return "ok";
    }

    testkit::LiveServer live;
};

// Needs an exact match of the whole text. The bot's entry must contain "chat", because operator[]
// on a const json cannot create a key.
bool has_chat(const json& bot, const std::string& text) {
    return std::any_of(bot["chat"].begin(), bot["chat"].end(),
                       [&](const json& c) { return c["text"] == text; });
}

TEST_F(ConsoleCommands, ReachTheClientsTheyName) {
    ASSERT_TRUE(live.start());
    auto run = live.run_peer(
        {"iface-bots.js", {"mf:Alpha", "mc:Bravo", "mc:Charlie"}, {"Alpha", "Bravo", "Charlie"}});
    // The commands look players up by name, so those named have to be in the game first.
    ASSERT_TRUE(live.wait_for_spawn(run, "Alpha"));
    ASSERT_TRUE(live.wait_for_spawn(run, "Bravo"));
    ASSERT_TRUE(live.wait_for_spawn(run, "Charlie"));

    EXPECT_EQ(console("tell Alpha Beds at dawn"), "ok");
    EXPECT_EQ(console("gamemode 1 Bravo"), "ok");
    EXPECT_EQ(console("tp Bravo 10.5 70 -3.5"), "ok");
    EXPECT_EQ(console("give Alpha minecraft:diamond 100"), "ok");
    EXPECT_EQ(console("kick Charlie Too slow for DizEraz"), "ok");
    // Waits until the server has dropped Charlie before the marker is sent, so the kick is
    // finished when the clients report.
    ASSERT_TRUE(testkit::wait_until("Charlie leaves", 10s,
                                    [&] { return !player_by_name(live.server(), "charlie"); }));
    // Sent last on purpose: the clients report after this marker, so what the commands sent
    // earlier is already recorded.
    live.server().handle->broadcast(types::ChatComponent::text("orvane-probe-end"));
    auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const json& bots = result.value["bots"];

    const json& alpha = bots["Alpha"];
    EXPECT_TRUE(has_chat(alpha, "CONSOLE whispers to you: Beds at dawn")) << alpha["chat"];
    const auto& slots = alpha["set_slots"];
    // Of the 100 diamonds one slot can hold 64, so a full stack of id 264 is looked for; the other
    // 36 are not checked. Window 0 is the player's own inventory. The is_object test must come
    // before the item's fields are read, since indexing a null by key throws.
    EXPECT_TRUE(std::any_of(slots.begin(), slots.end(), [](const json& s) {
        return s["window_id"] == 0 && s["item"].is_object() && s["item"]["id"] == 264 &&
               s["item"]["count"] == 64;
    })) << slots;

    const json& bravo = bots["Bravo"];
    const auto& states = bravo["game_state"];
    EXPECT_TRUE(std::any_of(states.begin(), states.end(), [](const json& g) {
        return g["reason"] == "change_game_mode" && g["value"] == 1;
    })) << states;
    const auto& positions = bravo["positions"];
    // Comparing doubles with == is fine here: 10.5, 70 and -3.5 are exact in binary.
    EXPECT_TRUE(std::any_of(positions.begin(), positions.end(), [](const json& p) {
        return p["x"] == 10.5 && p["y"] == 70.0 && p["z"] == -3.5;
    })) << positions;

    const json& charlie = bots["Charlie"];
    // get<std::string>() throws on any other type, so the type is asserted first. The reason is
    // searched for within the text, as the kick message may hold more than that.
    ASSERT_TRUE(charlie["kicked"].is_string()) << charlie;
    EXPECT_NE(charlie["kicked"].get<std::string>().find("Too slow for DizEraz"), std::string::npos)
        << charlie["kicked"];
}

}  // namespace
}  // namespace orvane::server::test
