// Session helpers without a socket: the packet-rate limiter, non-essential
// packets, the join and quit texts, and the tear-down's run-once rule.
#include <gtest/gtest.h>

#include "orvane/plugin/events/core.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/network/session.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/outbound.hpp"
#include "player_fixture.hpp"

namespace orvane::server {
namespace {

using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;

TEST(PlayPpsLimiter, ZeroMeansNoLimit) {
    EXPECT_FALSE(network::PlayPpsLimiter::create(0, Clock::now()).has_value());
}

TEST(PlayPpsLimiter, BurstOfTwiceTheRateThenRefill) {
    const Instant t0 = Clock::now();
    auto l = network::PlayPpsLimiter::create(300, t0);
    ASSERT_TRUE(l.has_value());
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(l->try_take(t0)) << i;
    EXPECT_FALSE(l->try_take(t0));
    EXPECT_TRUE(l->try_take(t0 + 4ms));  // 1.2 tokens back
    EXPECT_FALSE(l->try_take(t0 + 4ms));
    int taken = 0;
    while (l->try_take(t0 + 10s)) ++taken;
    EXPECT_EQ(taken, 600);
}

TEST(SessionTexts, JoinAndQuit) {
    EXPECT_EQ(network::join_message_text(true, "Steve"), "§eSteve joined the game");
    EXPECT_EQ(network::join_message_text(false, "Steve"), "§eSteve 加入了服务器");
    EXPECT_EQ(network::quit_message_text(true, "Steve"), "§eSteve left the game");
    EXPECT_EQ(network::quit_message_text(false, "Steve"), "§eSteve 离开了服务器");
}

TEST(SessionPackets, NonEssentialVariants) {
    EXPECT_TRUE(network::is_non_essential_packet(cb::ChatMessage{}));
    EXPECT_TRUE(network::is_non_essential_packet(cb::SoundEffect{}));
    EXPECT_TRUE(network::is_non_essential_packet(cb::EntityMetadataPacket{}));
    EXPECT_FALSE(network::is_non_essential_packet(cb::WindowItems{}));
    EXPECT_FALSE(network::is_non_essential_packet(cb::KeepAlive{}));
}

class TearDownTest : public ::testing::Test {
protected:
    std::shared_ptr<ServerInner> server = std::make_shared<ServerInner>(ServerConfig{});
    int quits = 0;
    std::vector<std::string> messages;

    void SetUp() override {
        install_game_state(*server);
        server->event_bus->register_listener<plugin::PlayerQuitEvent>(
            "test", plugin::EventPriority::Normal, [this](plugin::PlayerQuitEvent& e) {
                ++quits;
                if (e.quit_message) messages.push_back(e.quit_message->to_plain_text());
            });
    }
};

TEST_F(TearDownTest, RunsOnceAndTellsTheOthers) {
    auto leaver = make_test_player("Leaver", 1);
    auto stays = make_test_player("Stays", 2);
    register_online_player(*server, leaver.player, "leaver");
    register_online_player(*server, stays.player, "stays");
    stays.player->tab_entries_sent.lock()->insert(leaver.player->uuid());
    server->hidden_players.insert({stays.player->uuid(), leaver.player->uuid()});
    {
        network::PlayerSessionGuard guard(server, leaver.player);
        guard.cleanup();
        guard.cleanup();
    }  // and the destructor
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(online_player(*server, leaver.player->uuid()), nullptr);
    EXPECT_EQ(server->hidden_players.size(), 0U);
    EXPECT_FALSE(stays.player->tab_entries_sent.lock()->contains(leaver.player->uuid()));
    // Typed or framed once for every viewer, in that order: the tab removal, then the quit line.
    std::vector<std::size_t> kinds;
    for (auto& q : testkit::drain_queue(stays.outbound, 47)) {
        ASSERT_TRUE(q.packet.has_value());
        kinds.push_back(q.packet->index());
    }
    EXPECT_EQ(kinds, (std::vector<std::size_t>{PlayClientbound(cb::PlayerListItem{}).index(),
                                               PlayClientbound(cb::ChatMessage{}).index()}));
}

TEST_F(TearDownTest, AnOlderSessionLeavesTheNewerOneAlone) {
    auto old_login = make_test_player("Twin", 1);
    auto new_login = make_test_player("Twin", 9);
    register_online_player(*server, new_login.player, "twin");
    network::PlayerSessionGuard guard(server, old_login.player);
    guard.cleanup();
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(online_player(*server, new_login.player->uuid()), new_login.player);
}

TEST_F(TearDownTest, QuitListenerCanRemoveTheMessage) {
    server->event_bus->register_listener<plugin::PlayerQuitEvent>(
        "test", plugin::EventPriority::High,
        [](plugin::PlayerQuitEvent& e) { e.quit_message.reset(); });
    auto leaver = make_test_player("Quiet", 1);
    auto stays = make_test_player("Other", 2);
    register_online_player(*server, leaver.player, "quiet");
    register_online_player(*server, stays.player, "other");
    network::PlayerSessionGuard(server, leaver.player).cleanup();
    std::vector<OutboundPacket> out;
    stays.outbound.try_recv_many(out, 16);
    for (auto& e : out)
        EXPECT_FALSE(e.packet() && std::holds_alternative<cb::ChatMessage>(*e.packet()));
}

TEST_F(TearDownTest, AJoinThatWasNeverAnnouncedLeavesQuietly) {
    auto leaver = make_test_player("Unseen", 1);
    auto stays = make_test_player("Other", 2);
    register_online_player(*server, leaver.player, "unseen");
    register_online_player(*server, stays.player, "other");
    {
        network::PlayerSessionGuard guard(server, leaver.player);
        guard.set_announced(false);  // its join burst never reached the client
    }
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(online_player(*server, leaver.player->uuid()), nullptr);
    std::vector<OutboundPacket> out;
    stays.outbound.try_recv_many(out, 16);
    for (auto& e : out)
        EXPECT_FALSE(e.packet() && std::holds_alternative<cb::ChatMessage>(*e.packet()));
}

}  // namespace
}  // namespace orvane::server
