// Real 1.8.9 clients against a running server on 127.0.0.1: joining and
// walking, tab lists, the join burst order, keep-alive time-outs, stalled
// readers, packet floods and malformed packets.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "orvane/server/builder.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/running.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;

class PlayerLive : public ::testing::Test {
protected:
    void SetUp() override {
        ServerConfig cfg;
        cfg.language = types::ServerLanguage::En;
        cfg.network.bind_address = "127.0.0.1:0";
        cfg.network.online_mode = false;
        cfg.world.level_type = "flat";
        cfg.world.view_distance = 4;
        cfg.world.maps_dir = (dir_.path() / "maps").string();
        cfg.plugins.directory = (dir_.path() / "plugins").string();
        cfg.plugins.enabled = false;
        auto built = ServerBuilder(cfg).with_saving(false).build();
        ASSERT_TRUE(built) << built.error().full();
        auto running = Server::start(std::move(*built), runtime_.executor());
        ASSERT_TRUE(running) << running.error().full();
        running_ = *running;
        port_ = std::to_string(running_->local_address().port());
    }
    void TearDown() override {
        if (running_) {
            running_->shutdown();
            runtime_.block_on(running_->wait_stopped());
        }
        runtime_.shutdown();
    }
    nlohmann::json bot(const std::vector<std::string>& args) {
        std::vector<std::string> all{args[0], "127.0.0.1", port_};
        all.insert(all.end(), args.begin() + 1, args.end());
        auto r = testkit::run_node("player-bot.js", all);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return nlohmann::json::parse(r.out.empty() ? "{}" : r.out, nullptr, false);
    }
    ServerInner& server() { return *running_->server(); }
    bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (cond()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return cond();
    }

    testkit::TempDir dir_;
    Runtime runtime_{2, 2};
    std::shared_ptr<RunningServer> running_;
    std::string port_;
};

TEST_F(PlayerLive, BotJoinsReceivesChunksWalksStaysAMinuteAndQuits) {
    const auto r = bot({"walk", "Walker", "60"});
    EXPECT_TRUE(r.value("spawned", false)) << r.dump();
    // The whole 9 x 9 view of radius 4 arrives while the bot stays.
    EXPECT_GE(r.value("chunks", 0), 81) << r.dump();
    EXPECT_TRUE(r.value("walked", false)) << r.dump();
    EXPECT_FALSE(r.value("ended_early", true)) << r.dump();
    EXPECT_TRUE(r["kicked"].is_null()) << r.dump();
    EXPECT_TRUE(wait_for([&] { return server().online_player_count() == 0; }, 3s));
}

TEST_F(PlayerLive, SecondBotSeesTheFirstInTheTabList) {
    const auto r = bot({"pair", "Alpha", "Bravo"});
    EXPECT_TRUE(r.value("b_sees_a", false)) << r.dump();
    EXPECT_TRUE(r.value("a_sees_b", false)) << r.dump();
    EXPECT_FALSE(r.value("a_sees_b_after_quit", true)) << r.dump();
}

TEST_F(PlayerLive, JoinBurstOrder) {
    const auto r = bot({"order", "Orderly"});
    ASSERT_TRUE(r.contains("names")) << r.dump();
    std::vector<std::string> names;
    for (const auto& n : r["names"]) {
        const std::string s = n.get<std::string>();
        // Chunk columns may come as one or more packets; count them as one step.
        if (s == "map_chunk" && !names.empty() && names.back() == "map_chunk") continue;
        names.push_back(s);
    }
    const std::vector<std::string> expected{
        "success",   "login",          "custom_payload", "difficulty",    "spawn_position",
        "abilities", "held_item_slot", "update_time",    "update_health", "window_items",
        "map_chunk", "player_info",    "position",       "keep_alive",    "playerlist_header"};
    EXPECT_EQ(names, expected) << r.dump();
}

TEST_F(PlayerLive, MalformedPacketClosesOnlyThatConnection) {
    std::promise<nlohmann::json> steady;
    std::thread other([&] {
        auto r = testkit::run_node("player-bot.js", {"walk", "127.0.0.1", port_, "Steady", "6"});
        steady.set_value(nlohmann::json::parse(r.out.empty() ? "{}" : r.out, nullptr, false));
    });
    ASSERT_TRUE(wait_for([&] { return server().online_player_count() == 1; }, 15s));
    const auto r = bot({"malformed", "Broken"});
    EXPECT_TRUE(r.value("ended", false)) << r.dump();
    EXPECT_TRUE(r["reason"].is_null()) << r.dump();
    auto s = steady.get_future().get();
    other.join();
    EXPECT_FALSE(s.value("ended_early", true)) << s.dump();
}

TEST_F(PlayerLive, PacketFloodIsKickedWithItsText) {
    const auto r = bot({"flood", "Flooder"});
    EXPECT_EQ(r.value("reason", std::string{}), "Disconnected: sending packets too rapidly.")
        << r.dump();
}

TEST_F(PlayerLive, StalledReaderIsKickedByTheCongestionPolicy) {
    std::thread stalled(
        [&] { testkit::run_node("player-bot.js", {"stall", "127.0.0.1", port_, "Stalled", "8"}); });
    std::shared_ptr<ConnectedPlayer> p;
    ASSERT_TRUE(wait_for(
        [&] {
            p = player_by_name(server(), "stalled");
            return p != nullptr;
        },
        15s));
    std::this_thread::sleep_for(500ms);
    // Fill the stalled client's queue with broadcasts of 4 KiB each.
    const std::string text(4096, 'x');
    std::size_t max_bytes = 0;
    for (int i = 0; i < 20000 && !p->closed.load(); ++i) {
        broadcast_packet(server(), cb::ChatMessage{types::ChatComponent::from_legacy_str(text),
                                                   cb::ChatPosition::Chat});
        max_bytes = std::max(max_bytes, p->outbound.queued_bytes());
    }
    EXPECT_TRUE(p->closed.load());
    EXPECT_LE(max_bytes, kOutboundQueueMaxBytes);
    EXPECT_TRUE(wait_for([&] { return player_by_name(server(), "stalled") == nullptr; }, 10s));
    stalled.join();
}

TEST_F(PlayerLive, SilentClientIsKickedWithTheTimeOutText) {
    const auto r = bot({"nokeepalive", "Silent"});
    EXPECT_EQ(r.value("reason", std::string{}), "Timed out (no KeepAlive response).") << r.dump();
    EXPECT_GE(r.value("seconds", 0.0), 29.0) << r.dump();
    EXPECT_LE(r.value("seconds", 99.0), 40.0) << r.dump();
}

}  // namespace
