// Real clients see the information, messaging, teleport and game-mode
// operations the probe plug-in calls, built in and loaded from its library.
#include <gtest/gtest.h>

#include "live_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Each test drives the server through console probe commands and compares three sources: the
// probe's answer, the server's own state or log, and the packets the clients recorded. Waits on
// server state stand between commands whose effects must not overlap. finish() comes last, since
// it sends the end marker and collects the records.
class LivePlayers : public LiveProbe {};

TEST_P(LivePlayers, ServerInformationReadsRight) {
    ASSERT_TRUE(start());
    auto run = bots({"mf:Alpha", "mc:Bravo"});
    ASSERT_TRUE(live.wait_for_spawn(run, "Alpha"));
    ASSERT_TRUE(live.wait_for_spawn(run, "Bravo"));
    EXPECT_EQ(probe("probe origin"), GetParam() == Form::built_in ? "built-in" : "library");
    EXPECT_EQ(probe("probe server_version"), "1.8.9");
    // stod throws if the answer is not a number, for instance when the probe gave none, and that
    // fails the test. The bounds leave room around the game's nominal 20 ticks per second.
    const double tps = std::stod(probe("probe tps"));
    EXPECT_GT(tps, 10.0);
    EXPECT_LE(tps, 20.5);
    EXPECT_EQ(probe("probe world_names"), "world");
    EXPECT_EQ(probe("probe loaded_plugins"), "orvane-probe");
    EXPECT_EQ(probe("probe online_players"), "Alpha,Bravo");
    EXPECT_EQ(probe("probe online_player_count"), "2");
    EXPECT_EQ(probe("probe language"), "en");
    EXPECT_EQ(probe("probe player_protocol_version Bravo"), "47");
    // No client has this UUID. It goes in with capitals and must come back in lower case in the
    // error.
    EXPECT_EQ(probe("probe send_message 0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9 hi"),
              "error Player 0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9 is not online");
    const auto r = finish(run);
    EXPECT_TRUE(r.contains("Alpha") && r.contains("Bravo")) << r;
}

TEST_P(LivePlayers, OfflinePlayerErrorInChinese) {
    // The language belongs to the configuration the server is started with, so it is set before
    // start().
    live.config().language = types::ServerLanguage::Zh;
    ASSERT_TRUE(start());
    auto run = bots({"mc:Alpha"});
    ASSERT_TRUE(live.wait_for_spawn(run, "Alpha"));
    EXPECT_EQ(probe("probe send_message 0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9 hi"),
              "error 玩家 0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9 当前不在线");
    finish(run);
}

TEST_P(LivePlayers, MessagesTitlesBroadcastAndKickReachTheClients) {
    ASSERT_TRUE(start());
    auto run = bots({"mf:Alpha", "mc:Bravo", "mc:Charlie"});
    ASSERT_TRUE(live.wait_for_spawn(run, "Alpha"));
    ASSERT_TRUE(live.wait_for_spawn(run, "Bravo"));
    ASSERT_TRUE(live.wait_for_spawn(run, "Charlie"));
    EXPECT_EQ(probe("probe send_message Alpha §aWelcome to Orvane"), "ok");
    EXPECT_EQ(probe("probe send_action_bar Alpha §eDizEraz"), "ok");
    EXPECT_EQ(probe("probe send_title Alpha 10 70 20 §6Orvane §7DizEraz"), "ok");
    EXPECT_EQ(probe("probe broadcast §bBeds are waiting"), "ok");
    EXPECT_EQ(probe("probe kick_player Charlie §cSee you in DizEraz"), "ok");
    // The kick has to take effect before the end marker goes out, since finish() closes the
    // recording for all three clients.
    ASSERT_TRUE(testkit::wait_until("Charlie leaves", 10s,
                                    [&] { return !player_by_name(live.server(), "charlie"); }));
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Alpha")) << r;
    const auto& a = r["Alpha"];
    // Text is paired with its position because 0 is the chat box and 2 the action bar; the text
    // alone would not show where it appeared. The colour codes are gone from the recorded text.
    std::vector<std::pair<std::string, int>> chat;
    for (const auto& c : a["chat"])
        chat.emplace_back(c["text"].get<std::string>(), c["position"].get<int>());
    EXPECT_NE(
        std::find(chat.begin(), chat.end(), std::pair<std::string, int>{"Welcome to Orvane", 0}),
        chat.end())
        << a["chat"];
    EXPECT_NE(std::find(chat.begin(), chat.end(), std::pair<std::string, int>{"DizEraz", 2}),
              chat.end())
        << a["chat"];
    EXPECT_NE(
        std::find(chat.begin(), chat.end(), std::pair<std::string, int>{"Beds are waiting", 0}),
        chat.end())
        << a["chat"];
    // One title command must become exactly three packets in this order: times (2), subtitle (1),
    // title (0).
    ASSERT_EQ(a["titles"].size(), 3U) << a["titles"];
    EXPECT_EQ(a["titles"][0]["action"], 2);
    EXPECT_EQ(a["titles"][0]["stay"], 70);
    EXPECT_EQ(a["titles"][1]["action"], 1);
    EXPECT_EQ(a["titles"][1]["text"], "DizEraz");
    EXPECT_EQ(a["titles"][2]["action"], 0);
    EXPECT_EQ(a["titles"][2]["text"], "Orvane");
    const auto& b = r["Bravo"];
    bool heard = false;
    for (const auto& c : b["chat"]) heard |= c["text"] == "Beds are waiting";
    EXPECT_TRUE(heard) << b;
    EXPECT_EQ(r["Charlie"]["kicked"], "See you in DizEraz") << r["Charlie"];
    bool logged = false;
    // The match is on the whole message, so the broadcast must be logged without its colour code.
    for (const auto& rec : capture.records()) logged |= rec.message == "[Chat] Beds are waiting";
    EXPECT_TRUE(logged);
}

// Compares chunk traffic around two teleports: a move within chunk 0 must stream nothing, a move
// into chunk 1 must stream new chunks. The seq numbers in Alpha's record give the order.
TEST_P(LivePlayers, TeleportsInsideAChunkAndAcrossABorder) {
    ASSERT_TRUE(start());
    auto run = bots({"mf:Alpha", "mc:Bravo"});
    auto alpha = live.wait_for_spawn(run, "Alpha");
    ASSERT_TRUE(alpha);
    ASSERT_TRUE(live.wait_for_spawn(run, "Bravo"));
    // The join's chunks are streamed over several ticks; they must all be in first.
    ASSERT_TRUE(testkit::wait_until("Alpha's spawn chunks", 20s, [&] {
        auto l = alpha->state.read();
        // 81 chunks are a 9 by 9 square, four chunks to each side of the player's own. Chunks
        // still arriving from the join would be counted between the teleports.
        return l->loaded_chunks.size() >= 81;
    }));
    const double y = alpha->snapshot().location.y;
    const auto at = [&](double x) { return fmt::format("{} {} 0.5", x, y); };
    // 3.5 and 12.5 both lie in chunk 0, which covers x from 0 up to 16; 20.5 lies in chunk 1.
    ASSERT_EQ(probe("probe teleport_player Alpha " + at(3.5)), "ok");
    ASSERT_EQ(probe("probe teleport_player Alpha " + at(12.5)), "ok");
    // Let the first position settle before the border is crossed.
    ASSERT_TRUE(testkit::wait_until("Alpha at 12.5", 10s,
                                    [&] { return alpha->pending_teleports.load() == 0; }));
    ASSERT_EQ(probe("probe teleport_player Alpha " + at(20.5)), "ok");
    ASSERT_TRUE(testkit::wait_until("Alpha's new chunks", 10s, [&] {
        auto l = alpha->state.read();
        // From chunk 1 a view of four chunks reaches 1 + 4 = 5, a column that was out of reach
        // from chunk 0.
        return l->loaded_chunks.contains({5, 0});
    }));
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Alpha") && r.contains("Bravo")) << r;
    const auto& a = r["Alpha"];
    const auto& positions = a["positions"];
    ASSERT_GE(positions.size(), 3U) << a;
    // Zero means not found, which the assertion after the loop relies on. The x values are halves,
    // which a double holds exactly, so comparing with == works.
    int inside = 0, across = 0;
    for (const auto& p : positions) {
        if (p["x"] == 12.5) inside = p["seq"];
        if (p["x"] == 20.5) across = p["seq"];
    }
    ASSERT_TRUE(inside && across) << positions;
    int chunks_between = 0, chunks_after = 0;
    for (const auto& c : a["chunks"]) {
        // A chunk record is an array with its seq at index 2. The comparisons add 1 for each chunk
        // in the range.
        const int seq = c[2];
        chunks_between += seq > inside && seq < across;
        chunks_after += seq > across;
    }
    EXPECT_EQ(chunks_between, 0) << a["chunks"];
    EXPECT_GT(chunks_after, 0) << a["chunks"];
    // Bravo must be told of the move too, under Alpha's entity id.
    bool seen_across = false;
    for (const auto& t : r["Bravo"]["teleports"])
        seen_across |= t["entity_id"] == a["entity_id"] && t["x"] == 20.5;
    EXPECT_TRUE(seen_across) << r["Bravo"]["teleports"];
}

// The item on the cursor must not be lost when the mode change closes the window: it has to leave
// the cursor and show up in the player's own inventory.
TEST_P(LivePlayers, SpectatorModeClosesAnOpenChestAndReturnsTheCursorItem) {
    ASSERT_TRUE(start());
    auto run = bots({"mc:Alpha"});
    auto alpha = live.wait_for_spawn(run, "Alpha");
    ASSERT_TRUE(alpha);
    ASSERT_EQ(probe("probe open_world_chest Alpha world 3 4 3"), "true");
    {
        // The braces release the cursor lock before the mode change, which has to empty the cursor
        // itself.
        auto g = alpha->cursor_item.lock();
        *g = types::ItemStack{264, 3, 0, std::nullopt};
    }
    ASSERT_EQ(probe("probe set_gamemode Alpha 3"), "ok");
    EXPECT_EQ(probe("probe get_player_cursor_item Alpha"), "none");
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Alpha")) << r;
    const auto& a = r["Alpha"];
    ASSERT_FALSE(a["close_windows"].empty()) << a;
    EXPECT_EQ(a["close_windows"].back()["window_id"], 50);
    const int closed = a["close_windows"].back()["seq"];
    bool returned = false;
    // Only content sent after the close counts, and only for window 0, the player's own inventory.
    for (const auto& w : after(a["window_items"], closed))
        for (const auto& i : w["items"]) returned |= w["window_id"] == 0 && i["id"] == 264;
    EXPECT_TRUE(returned) << a["window_items"];
    bool mode = false;
    // The reason may be recorded as a name or as the number 3, so both are accepted. Comparing a
    // JSON string with a number gives false and does not throw.
    for (const auto& g : a["game_state"])
        mode |= (g["reason"] == "change_game_mode" || g["reason"] == 3) && g["value"] == 3;
    EXPECT_TRUE(mode) << a;
}

INSTANTIATE_TEST_SUITE_P(Forms, LivePlayers, ::testing::Values(Form::built_in, Form::library),
                         form_name);

}  // namespace
}  // namespace orvane::server::ifacetest
