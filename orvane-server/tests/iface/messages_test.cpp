// Lookups and messages of the plug-in interface on a wired server: the
// offline-player error in both languages, title packets in order, and what
// broadcasts and console lines log.
#include <gtest/gtest.h>

#include "orvane/common/log.hpp"
#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

using types::ChatComponent;

// Calls the plug-in interface directly on a wired server and checks the returned results, the
// packets queued for joined clients and the captured log. A test usually joins a client, drains
// the packets its join produced, makes its calls and drains again, so that what remains belongs to
// those calls. The only filter then picks one packet type out of the drained list. A second
// fixture differs just in the server language.
class Messages : public WiredServer {};

// The language is handed to the base constructor, so it is settled before the server is set up.
class ChineseMessages : public WiredServer {
protected:
    ChineseMessages() : WiredServer(types::ServerLanguage::Zh) {}
};

// Written in upper case on purpose: the error text must show the id in lower case. No test joins a
// player with it.
const common::Uuid kAbsent = *common::Uuid::parse("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");

TEST_F(Messages, OfflinePlayerErrorNamesTheHyphenatedLowerCaseId) {
    // The seven calls all return the same result type, so one loop can demand the same failure
    // from each of them.
    for (const auto& r :
         {api->send_message(kAbsent, ChatComponent::text("hi")),
          api->send_action_bar(kAbsent, ChatComponent::text("hi")),
          api->send_title(kAbsent, std::nullopt, std::nullopt, 1, 2, 3),
          api->kick_player(kAbsent, ChatComponent::text("bye")), api->teleport_player(kAbsent, {}),
          api->set_gamemode(kAbsent, types::GameMode::Creative),
          api->send_plugin_message(kAbsent, "DizEraz", {})}) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "Player 0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9 is not online");
    }
}

TEST_F(ChineseMessages, OfflinePlayerErrorIsChinese) {
    const auto r = api->send_message(kAbsent, ChatComponent::text("hi"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "玩家 0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9 当前不在线");
}

TEST_F(Messages, TitleSendsTimesThenSubtitleThenTitle) {
    auto& a = join("Alice");
    a.drain();
    // With neither title nor subtitle the times are still sent, as the only packet.
    ASSERT_TRUE(api->send_title(a.uuid(), std::nullopt, std::nullopt, 10, 70, 20));
    auto got = only<cb::Title>(a.drain());
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(std::get<cb::title::SetTimes>(got[0].action), (cb::title::SetTimes{10, 70, 20}));

    ASSERT_TRUE(api->send_title(a.uuid(), ChatComponent::text("Orvane"),
                                ChatComponent::text("DizEraz"), 1, 2, 3));
    got = only<cb::Title>(a.drain());
    ASSERT_EQ(got.size(), 3U);
    // The times must come first and the title last, because a 1.8 client starts showing the text
    // when the title packet arrives. std::get throws if a packet holds another action, so the
    // lines below check the order too.
    EXPECT_EQ(got[0].action.index(), 2U);
    EXPECT_EQ(std::get<cb::title::SetSubtitle>(got[1].action).text.to_plain_text(), "DizEraz");
    EXPECT_EQ(std::get<cb::title::SetTitle>(got[2].action).text.to_plain_text(), "Orvane");
}

TEST_F(Messages, ChatActionBarAndPluginMessageReachThePlayer) {
    auto& a = join("Alice");
    a.drain();
    ASSERT_TRUE(api->send_message(a.uuid(), ChatComponent::text("hello")));
    ASSERT_TRUE(api->send_action_bar(a.uuid(), ChatComponent::text("above")));
    const std::uint8_t payload[] = {1, 2, 3};
    ASSERT_TRUE(api->send_plugin_message(a.uuid(), "DizEraz", payload));
    // Drained once and filtered twice, since a second drain would no longer hold these packets.
    // The action bar text travels as a chat message with another position, hence two chat
    // messages.
    const auto got = a.drain();
    const auto chat = only<cb::ChatMessage>(got);
    ASSERT_EQ(chat.size(), 2U);
    EXPECT_EQ(chat[0].position, cb::ChatPosition::Chat);
    EXPECT_EQ(chat[1].position, cb::ChatPosition::ActionBar);
    const auto pm = only<cb::PluginMessage>(got);
    ASSERT_EQ(pm.size(), 1U);
    EXPECT_EQ(pm[0].channel, "DizEraz");
    EXPECT_EQ(pm[0].data, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(Messages, BroadcastLogsPlainTextUnlessEmptyAndReachesEveryone) {
    auto& a = join("Alice");
    auto& b = join("Bob");
    drain_all();
    // Started after the joins, so their log lines stay out of the records compared below.
    common::log::Capture capture("info");
    api->broadcast(ChatComponent::from_legacy_str("§aOrvane §lopens"));
    api->broadcast(ChatComponent::text(""));
    api->send_console_message(ChatComponent::text(""));
    api->send_console_message(ChatComponent::text("ready"));
    // The empty broadcast reaches both players as well; it is only left out of the log. An empty
    // console message, by contrast, is logged.
    EXPECT_EQ(only<cb::ChatMessage>(a.drain()).size(), 2U);
    EXPECT_EQ(only<cb::ChatMessage>(b.drain()).size(), 2U);
    std::vector<std::string> messages;
    for (const auto& r : capture.records()) messages.push_back(r.message);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"[Chat] Orvane opens", "[Console] ", "[Console] ready"}));
}

TEST_F(Messages, LookupsFindOnlinePlayersWhateverTheCase) {
    auto& a = join("Alice");
    // A second player makes the counts differ from the single one looked up by name.
    join("Bob", {0.5, 4, 0.5, 0, 0, true});
    EXPECT_EQ(api->online_players().size(), api->online_player_count());
    EXPECT_EQ(api->online_players_in_world("world").size(), 2U);
    EXPECT_TRUE(api->online_players_in_world("nowhere").empty());
    const auto found = api->get_player_by_name("aLiCe");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uuid, a.uuid());
    EXPECT_EQ(api->player_world(a.uuid()), "world");
    EXPECT_EQ(api->player_protocol_version(a.uuid()), 47);
    EXPECT_EQ(api->player_version_name(a.uuid()), "1.8.9");
    EXPECT_FALSE(api->get_player(kAbsent));
    EXPECT_EQ(api->server_version(), "1.8.9");
}

TEST_F(Messages, KickStoresTheFirstReason) {
    auto& a = join("Alice");
    ASSERT_TRUE(api->kick_player(a.uuid(), ChatComponent::text("first")));
    // The second kick succeeds too, but must not replace the stored reason.
    ASSERT_TRUE(api->kick_player(a.uuid(), ChatComponent::text("second")));
    const auto reason = a.player->take_kick_reason();
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->to_plain_text(), "first");
}

}  // namespace
}  // namespace orvane::server::ifacetest
