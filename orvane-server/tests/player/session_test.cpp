// Session helpers without a socket: the packet-rate limiter, non-essential
// packets, the join and quit texts, the tear-down's run-once rule, and the
// joins and leaves of one tick as their viewers get them.
#include <gtest/gtest.h>

#include "orvane/plugin/events/core.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/network/session.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/roster.hpp"
#include "orvane/testkit/outbound.hpp"
#include "player_fixture.hpp"

namespace orvane::server {
namespace {

using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;

TEST(PlayPpsLimiter, ZeroMeansNoLimit) {
    // A rate of 0 gives no limiter at all; a bucket with no capacity would instead refuse each
    // packet.
    EXPECT_FALSE(network::PlayPpsLimiter::create(0, Clock::now()).has_value());
}

TEST(PlayPpsLimiter, BurstOfTwiceTheRateThenRefill) {
    const Instant t0 = Clock::now();
    // At 300 packets a second the bucket holds 600, two seconds' worth, and starts full.
    auto l = network::PlayPpsLimiter::create(300, t0);
    ASSERT_TRUE(l.has_value());
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(l->try_take(t0)) << i;
    EXPECT_FALSE(l->try_take(t0));
    EXPECT_TRUE(l->try_take(t0 + 4ms));  // 1.2 tokens back
    // The fourth millisecond brought 1.2 tokens and one is spent, so the remaining 0.2 buys
    // nothing at the same instant.
    EXPECT_FALSE(l->try_take(t0 + 4ms));
    int taken = 0;
    while (l->try_take(t0 + 10s)) ++taken;
    // Ten seconds would earn 3000 tokens, but the capacity holds them to 600.
    EXPECT_EQ(taken, 600);
}

TEST(SessionTexts, JoinAndQuit) {
    // The flag selects English or Chinese, and the player name goes in after the colour code in
    // both.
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

// A server with its game state installed and a listener that counts quit events. The server is
// shared because a session guard is built from the shared pointer.
class TearDownTest : public ::testing::Test {
protected:
    std::shared_ptr<ServerInner> server = std::make_shared<ServerInner>(ServerConfig{});
    int quits = 0;
    std::vector<std::string> messages;

    void SetUp() override {
        install_game_state(*server);
        // The listener captures this fixture, which owns the server, so the two live and end
        // together.
        server->event_bus->register_listener<plugin::PlayerQuitEvent>(
            "test", plugin::EventPriority::Normal, [this](plugin::PlayerQuitEvent& e) {
                ++quits;
                // The message is optional: a quit can be counted without leaving any text here.
                if (e.quit_message) messages.push_back(e.quit_message->to_plain_text());
            });
    }
};

TEST_F(TearDownTest, RunsOnceAndTellsTheOthers) {
    auto leaver = make_test_player("Leaver", 1);
    auto stays = make_test_player("Stays", 2);
    register_online_player(*server, leaver.player, "leaver");
    register_online_player(*server, stays.player, "stays");
    // The removal from the tab list goes to viewers whose record says they have the entry, so the
    // test enters it by hand.
    stays.player->tab_entries_sent.lock()->insert(leaver.player->uuid());
    // The pair names the leaver as subject; tearing down must drop it, or it would outlast the
    // player.
    server->hidden_players.insert({stays.player->uuid(), leaver.player->uuid()});
    {
        network::PlayerSessionGuard guard(server, leaver.player);
        guard.cleanup();
        // With the destructor that makes three runs, of which only the first may fire the event,
        // send packets or touch the registry.
        guard.cleanup();
    }  // and the destructor
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(online_player(*server, leaver.player->uuid()), nullptr);
    EXPECT_EQ(server->hidden_players.size(), 0U);
    EXPECT_FALSE(stays.player->tab_entries_sent.lock()->contains(leaver.player->uuid()));
    // Typed or framed once for every viewer, in that order: the tab removal, then the quit line.
    std::vector<std::size_t> kinds;
    // Drained through the testkit, which gives back typed packets whether they were queued typed
    // or framed.
    for (auto& q : testkit::drain_queue(stays.outbound, 47)) {
        ASSERT_TRUE(q.packet.has_value());
        kinds.push_back(q.packet->index());
    }
    // Compared by variant index, which checks the kinds and their order but not the contents. The
    // equal length also shows that nothing else was sent.
    EXPECT_EQ(kinds, (std::vector<std::size_t>{PlayClientbound(cb::PlayerListItem{}).index(),
                                               PlayClientbound(cb::ChatMessage{}).index()}));
}

TEST_F(TearDownTest, AnOlderSessionLeavesTheNewerOneAlone) {
    auto old_login = make_test_player("Twin", 1);
    auto new_login = make_test_player("Twin", 9);
    // Only the newer login is registered. The older session's guard finds entity 9 where it
    // expects 1, so it fires no quit event and leaves the registry alone.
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
    // A temporary guard: it cleans up by the explicit call, and its destructor at the end of the
    // statement has nothing left to do.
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
        // No cleanup call follows, so the destructor does the work. The player still leaves the
        // registry, but without a quit event or line, since nobody was told of the join.
        guard.set_announced(false);  // its join burst never reached the client
    }
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(online_player(*server, leaver.player->uuid()), nullptr);
    std::vector<OutboundPacket> out;
    stays.outbound.try_recv_many(out, 16);
    for (auto& e : out)
        EXPECT_FALSE(e.packet() && std::holds_alternative<cb::ChatMessage>(*e.packet()));
}

// What a viewer's queue holds, one line per packet: the queue entry it came
// in, then what it says.
std::vector<std::string> roster_view(OutboundReceiver& rx) {
    std::vector<std::string> out;
    for (auto& q : testkit::drain_queue(rx, 47)) {
        std::string line = std::to_string(q.entry) + ":";
        if (!q.packet) {
            out.push_back(line + "frame");
            continue;
        }
        if (const auto* chat = std::get_if<cb::ChatMessage>(&*q.packet)) {
            line += "chat " + chat->message.to_plain_text();
        } else if (const auto* list = std::get_if<cb::PlayerListItem>(&*q.packet)) {
            if (const auto* add = std::get_if<cb::player_list::AddPlayer>(&list->action)) {
                line += "add";
                for (const auto& e : add->entries) line += " " + e.name;
            } else if (const auto* rm = std::get_if<cb::player_list::RemovePlayer>(&list->action)) {
                // A removal is shown by its count alone; the names of the leavers appear in the
                // quit lines.
                line += "remove " + std::to_string(rm->entries.size());
            }
        } else if (const auto* d = std::get_if<cb::DestroyEntities>(&*q.packet)) {
            line += "destroy";
            for (const auto id : d->entity_ids) line += " " + std::to_string(id);
        } else {
            line += "packet " + std::to_string(q.packet->index());
        }
        out.push_back(std::move(line));
    }
    return out;
}

TEST_F(TearDownTest, OneTicksJoinsAndLeavesReachEachViewerTogetherInOrder) {
    const TrackingContext& ctx = server->game->tracking;
    auto viewer = make_test_player("Viewer", 1);
    auto fresh = make_test_player("Fresh", 2);
    register_online_player(*server, viewer.player, "viewer");
    register_online_player(*server, fresh.player, "fresh");
    const auto line = [](const std::string& text) {
        return types::ChatComponent::from_legacy_str(text);
    };
    // Passing through the chat component strips the colour codes, as the view above does, and the
    // server's own language setting picks the text.
    const auto quit = [&](const std::string& name) {
        return line(network::quit_message_text(server->english(), name)).to_plain_text();
    };

    // Three joins in one tick; Bea's spawn reached the viewer before the tick with her entry.
    set_roster_batching(ctx, true);
    std::vector<ConnectedPlayer::Created> joiners;
    for (const char* name : {"Ann", "Bea", "Cy"}) {
        // The size is read before the push, so the ids run 10, 11, 12. Bea's is the 11 in the
        // destroy line further down.
        joiners.push_back(make_test_player(name, 10 + static_cast<int>(joiners.size())));
        register_online_player(*server, joiners.back().player, lower_case_name(name));
        announce_join(ctx, joiners.back().player, line(std::string(name) + " joined"));
    }
    // Marked after Bea's join was announced but before the flush, so what a viewer lacks has to be
    // worked out when the batch is sent, not when a join is queued.
    viewer.player->tab_entries_sent.lock()->insert(joiners[1].player->uuid());
    EXPECT_TRUE(roster_view(fresh.outbound).empty()) << "held for the tick";
    flush_roster(ctx);
    // One entry for the tab list and every line, framed once; the viewer that has Bea
    // already gets the others' entries, then the lines.
    EXPECT_EQ(roster_view(fresh.outbound),
              (std::vector<std::string>{"0:add Ann Bea Cy", "0:chat Ann joined",
                                        "0:chat Bea joined", "0:chat Cy joined"}));
    // This viewer needs a tab packet of its own, entry 0, and then shares the chat lines, entry 1.
    // The fresh viewer lacks all three and gets everything in one entry.
    EXPECT_EQ(roster_view(viewer.outbound),
              (std::vector<std::string>{"0:add Ann Cy", "1:chat Ann joined", "1:chat Bea joined",
                                        "1:chat Cy joined"}));
    // A joiner gets the others it lacks, never itself.
    EXPECT_EQ(roster_view(joiners[0].outbound),
              (std::vector<std::string>{"0:add Bea Cy", "1:chat Ann joined", "1:chat Bea joined",
                                        "1:chat Cy joined"}));
    // The first flush emptied the batch, so this one has nothing to send.
    flush_roster(ctx);
    EXPECT_TRUE(roster_view(fresh.outbound).empty()) << "sent once";

    // Then in one tick: Ann and Bea leave (the viewer sees Bea's entity), Dee joins.
    ASSERT_TRUE(track_player_link(viewer.player, *joiners[1].player));
    // Ann's session ends before Bea's, and the quit lines keep that order.
    for (std::size_t i = 0; i < 2; ++i) {
        network::PlayerSessionGuard(server, joiners[i].player).cleanup();
    }
    auto dee = make_test_player("Dee", 20);
    register_online_player(*server, dee.player, "dee");
    announce_join(ctx, dee.player, line("Dee joined"));
    EXPECT_TRUE(roster_view(viewer.outbound).empty()) << "held for the tick";
    set_roster_batching(ctx, false);  // the end of the ticks sends what was held
    // The entity goes first, then both tab entries and the quit lines, and only then Dee's join:
    // the leaves of a tick stay ahead of a join that came after them. Ann was never linked to this
    // viewer, so only entity 11 is destroyed.
    EXPECT_EQ(
        roster_view(viewer.outbound),
        (std::vector<std::string>{"0:destroy 11", "1:remove 2", "1:chat " + quit("Ann"),
                                  "1:chat " + quit("Bea"), "2:add Dee", "2:chat Dee joined"}));
    // The fresh viewer tracked neither leaver, so it gets no destroy packet and its leaves begin
    // at entry 0.
    EXPECT_EQ(
        roster_view(fresh.outbound),
        (std::vector<std::string>{"0:remove 2", "0:chat " + quit("Ann"), "0:chat " + quit("Bea"),
                                  "1:add Dee", "1:chat Dee joined"}));
    // The leave also clears both sides of the record: the viewer no longer counts Bea's entry as
    // sent, and Bea no longer lists the viewer as a tracker.
    EXPECT_FALSE(viewer.player->tab_entries_sent.lock()->contains(joiners[1].player->uuid()));
    EXPECT_TRUE(joiners[1].player->player_trackers.lock()->empty());
    // Batching holds back packets only; the quit events fired once for each of the two cleanups.
    EXPECT_EQ(quits, 2);

    // Without the tick loop each goes out at once.
    network::PlayerSessionGuard(server, dee.player).cleanup();
    EXPECT_EQ(roster_view(fresh.outbound),
              (std::vector<std::string>{"0:remove 1", "0:chat " + quit("Dee")}));
}

}  // namespace
}  // namespace orvane::server
