// Real 1.8.9 clients against a running server on 127.0.0.1: joining and
// walking, tab lists, the join burst order, keep-alive time-outs, stalled
// readers, packet floods and malformed packets.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;

// gtest builds a new fixture for each test, so each one gets its own server, started in SetUp and
// destroyed with live_. A test drives the server through bot scripts and judges the JSON report a
// script hands back. The report is also streamed into most failure messages, so a failed check
// shows what the bot saw.
class PlayerLive : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test talks to a server that
    // did not start.
    void SetUp() override { ASSERT_TRUE(live_.start()); }
    // player-bot.js <mode> <name> [more...]; every name after the mode must join.
    testkit::Peer bot(std::vector<std::string> args, std::vector<std::string> clients) {
        return {.script = "player-bot.js", .args = std::move(args), .clients = std::move(clients)};
    }
    // For bots that need no steering while they run: the caller gets just the finished report.
    // Tests that must act in between use live_.run_peer and finish the peer themselves.
    nlohmann::json run(std::vector<std::string> args, std::vector<std::string> clients) {
        return live_.peer(bot(std::move(args), std::move(clients))).value;
    }
    ServerInner& server() { return live_.server(); }

    testkit::LiveServer live_;
};

TEST_F(PlayerLive, BotJoinsReceivesChunksWalksStaysAMinuteAndQuits) {
    const auto r = run({"walk", "Walker", "60"}, {"Walker"});
    // The defaults given to value() are the failing answers: false where true is expected, true
    // where false is expected. A key absent from the report therefore fails the check instead of
    // passing it.
    EXPECT_TRUE(r.value("spawned", false)) << r.dump();
    // The whole 9 x 9 view of radius 4 arrives while the bot stays.
    EXPECT_GE(r.value("chunks", 0), 81) << r.dump();
    EXPECT_TRUE(r.value("walked", false)) << r.dump();
    EXPECT_FALSE(r.value("ended_early", true)) << r.dump();
    // operator[] on a const json needs the key to exist, so the script has to report "kicked" in
    // each run, as null when there was no kick.
    EXPECT_TRUE(r["kicked"].is_null()) << r.dump();
    // The bot's exit and the server's removal of the player happen in different processes, so the
    // count is polled for up to 3 s rather than read once.
    EXPECT_TRUE(testkit::wait_until("no player online", 3s,
                                    [&] { return server().online_player_count() == 0; }));
}

TEST_F(PlayerLive, SecondBotSeesTheFirstInTheTabList) {
    const auto r = run({"pair", "Alpha", "Bravo"}, {"Alpha", "Bravo"});
    EXPECT_TRUE(r.value("b_sees_a", false)) << r.dump();
    EXPECT_TRUE(r.value("a_sees_b", false)) << r.dump();
    EXPECT_FALSE(r.value("a_sees_b_after_quit", true)) << r.dump();
}

TEST_F(PlayerLive, JoinBurstOrder) {
    const auto r = run({"order", "Orderly"}, {"Orderly"});
    // Fatal, because the loop below indexes "names" on a const json, which needs the key to be
    // there.
    ASSERT_TRUE(r.contains("names")) << r.dump();
    std::vector<std::string> names;
    for (const auto& n : r["names"]) {
        const std::string s = n.get<std::string>();
        // Chunk columns may come as one or more packets; count them as one step.
        if (s == "map_chunk" && !names.empty() && names.back() == "map_chunk") continue;
        names.push_back(s);
    }
    // Names are compared as a whole list, so an extra or missing step fails just like a swapped
    // one. Only neighbouring map_chunk names were folded above: a chunk that came after
    // player_info would show up as a second step.
    const std::vector<std::string> expected{
        "success",   "login",          "custom_payload", "difficulty",    "spawn_position",
        "abilities", "held_item_slot", "update_time",    "update_health", "window_items",
        "map_chunk", "player_info",    "position",       "keep_alive",    "playerlist_header"};
    EXPECT_EQ(names, expected) << r.dump();
}

TEST_F(PlayerLive, MalformedPacketClosesOnlyThatConnection) {
    // run_peer returns while the bot is still connected, so Steady is online during the whole life
    // of Broken.
    auto steady = live_.run_peer(bot({"walk", "Steady", "60"}, {"Steady"}));
    ASSERT_TRUE(live_.wait_for_spawn(steady, "Steady"));
    const auto r = run({"malformed", "Broken"}, {"Broken"});
    EXPECT_TRUE(r.value("ended", false)) << r.dump();
    // The connection ends without a disconnect text; the key must still be in the report, holding
    // null.
    EXPECT_TRUE(r["reason"].is_null()) << r.dump();
    // Lets Steady finish before its 60 seconds are over. Its report must then say that the
    // connection had not ended early.
    steady.tell("stop");
    const auto s = steady.finish().value;
    EXPECT_FALSE(s.value("ended_early", true)) << s.dump();
}

TEST_F(PlayerLive, AnUnfinishedPacketDoesNotHoldUpWhatTheServerSends) {
    auto c = live_.run_peer(bot({"partial", "Halfway"}, {"Halfway"}));
    ASSERT_TRUE(live_.wait_for_spawn(c, "Halfway"));
    // The bot sets this mark itself; without waiting for it the broadcast could go out before the
    // partial packet does.
    ASSERT_TRUE(c.wait_mark("partial", 10s));
    // By then the server is reading the unfinished packet.
    ASSERT_TRUE(live_.wait_ticks(2));
    broadcast_packet(server(), cb::ChatMessage{types::ChatComponent::from_legacy_str("go on"),
                                               cb::ChatPosition::Chat});
    const auto r = c.finish();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value.value("chat", std::string{}), "go on") << r.value;
}

TEST_F(PlayerLive, PacketFloodIsKickedWithItsText) {
    const auto r = run({"flood", "Flooder"}, {"Flooder"});
    EXPECT_EQ(r.value("reason", std::string{}), "Disconnected: sending packets too rapidly.")
        << r.dump();
}

TEST_F(PlayerLive, StalledReaderIsKickedByTheCongestionPolicy) {
    auto stalled = live_.run_peer(bot({"stall", "Stalled", "8"}, {"Stalled"}));
    const auto p = live_.wait_for_spawn(stalled, "Stalled");
    // The loop below reads the player record through p, so a spawn that never happened must stop
    // the test here.
    ASSERT_TRUE(p);
    // Fill the stalled client's queue with broadcasts of 4 KiB each.
    const std::string text(4096, 'x');
    std::size_t max_bytes = 0;
    // The loop normally ends when the server closes the player. The cap of 20000 rounds, about 78
    // MiB of text, far exceeds the queue's byte bound and keeps a server that never kicks from
    // hanging the test.
    for (int i = 0; i < 20000 && !p->closed.load(); ++i) {
        broadcast_packet(server(), cb::ChatMessage{types::ChatComponent::from_legacy_str(text),
                                                   cb::ChatPosition::Chat});
        // Sampled after each broadcast, so the peak is checked and not just the level left at the
        // end.
        max_bytes = std::max(max_bytes, p->outbound.queued_bytes());
    }
    EXPECT_TRUE(p->closed.load());
    EXPECT_LE(max_bytes, kOutboundQueueMaxBytes);
    // closed is set before the player has left the registry, so the departure needs its own wait.
    EXPECT_TRUE(testkit::wait_until("the stalled player to leave", 10s, [&] {
        return player_by_name(server(), "stalled") == nullptr;
    }));
    stalled.tell("stop");
    stalled.finish();
}

TEST_F(PlayerLive, SilentClientIsKickedWithTheTimeOutText) {
    const auto r = run({"nokeepalive", "Silent"}, {"Silent"});
    EXPECT_EQ(r.value("reason", std::string{}), "Timed out (no KeepAlive response).") << r.dump();
    // The two defaults differ on purpose of the bounds: a missing "seconds" reads as 0.0 here and
    // 99.0 below, and fails both.
    EXPECT_GE(r.value("seconds", 0.0), 29.0) << r.dump();
    EXPECT_LE(r.value("seconds", 99.0), 40.0) << r.dump();
}

}  // namespace
