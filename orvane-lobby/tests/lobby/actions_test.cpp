// Action words: trimming, the proxy prefix, the unknown-word answer before the
// service lookup, and the DizEraz answers in both languages.
#include "fixture.hpp"

namespace {

using namespace lobby_test;
using namespace orvane::lobby;

// Runs action words through execute_action on a test server and checks the exact replies, the
// requested modes and the proxy message bytes. The helper act returns only the messages that one
// word caused. SetUp enables the plug-in and puts a player in the lobby, but publishes no DizEraz
// service; a test that needs it calls publish_dizeraz itself.
class LobbyActions : public LobbyFixture {
protected:
    std::vector<std::string> act(std::string_view word) {
        // Chat history grows over the test, so the old length marks where the new replies start.
        const std::size_t before = said(player).size();
        rt->execute_action(*server, *services, plugin::BungeeApi(server), player, word);
        auto all = said(player);
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    void SetUp() override {
        LobbyFixture::SetUp();
        rt = &enable();
        player = server->add_player("Ada", "dz_lobby");
    }
    LobbyRuntime* rt = nullptr;
    Uuid player;
};

TEST_F(LobbyActions, WordsWithoutTheServiceGetTheirRefusals) {
    using V = std::vector<std::string>;
    // The first word is accepted despite its spaces. Case matters, so JOIN_SOLO is unknown, and
    // bungee without the colon is not the prefix. Unknown words get their own answer although the
    // service is missing too.
    const std::pair<std::string_view, V> cases[] = {
        {" join_solo ", V{"DizEraz service is currently unavailable. Please try again later."}},
        {"quick_buy", V{"DizEraz service is currently unavailable. Please try again later."}},
        {"JOIN_SOLO", V{"Unknown lobby NPC action: JOIN_SOLO"}},
        {"bungee", V{"Unknown lobby NPC action: bungee"}},
        {"", V{"Unknown lobby NPC action: "}},
        {"stats", V{"DizEraz stats service is currently unavailable."}},
    };
    for (const auto& [word, expect] : cases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(act(word), expect);
    }
}

TEST_F(LobbyActions, TheProxyPrefixSendsTheTrimmedNameAndRefusesAnEmptyOne) {
    EXPECT_TRUE(act("bungee: rush-1 ").empty());
    const auto sent = server->plugin_messages();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].channel, "BungeeCord");
    // Each string is a two-byte length, high byte first, followed by its characters: 7 for Connect
    // and 6 for rush-1. The length 6 also proves that the spaces were trimmed.
    const std::vector<std::uint8_t> expect = {0, 7, 'C', 'o', 'n', 'n', 'e', 'c', 't',
                                              0, 6, 'r', 'u', 's', 'h', '-', '1'};
    EXPECT_EQ(sent[0].payload, expect);
    const auto refused = act("bungee:  ");
    ASSERT_EQ(refused.size(), 1U);
    EXPECT_TRUE(refused[0].starts_with("Failed to connect to server : ")) << refused[0];
    // Still one message: the empty name was refused without sending anything to the proxy.
    EXPECT_EQ(server->plugin_messages().size(), 1U);
}

TEST_F(LobbyActions, DizerazAnswersNameTheModeAndTheArena) {
    publish_dizeraz();
    dizeraz->join_result = std::string("rush_2");
    EXPECT_EQ(act("join_rush"), std::vector<std::string>{"Joined DizEraz Rush arena: rush_2!"});
    EXPECT_EQ(dizeraz->joined.back(), "rush");
    EXPECT_EQ(act("quick_join"), std::vector<std::string>{"Quick-joined DizEraz arena: rush_2!"});
    EXPECT_EQ(act("quick_buy"), std::vector<std::string>{"Opened Quick Buy editor."});
    // A failed join passes its own message through, behind a fixed opening.
    dizeraz->join_result = common::fail("No available DizEraz 4v4 arenas right now.");
    EXPECT_EQ(act("join_4v4"), std::vector<std::string>{
                                   "Action failed: No available DizEraz 4v4 arenas right now."});
    // The language changes without enabling again, so the reply must be chosen at the time of the
    // call.
    server->set_language(types::ServerLanguage::Zh);
    dizeraz->join_result = std::string("solo_1");
    EXPECT_EQ(act("join_solo"), std::vector<std::string>{"已加入DizEraz 单人房间：solo_1！"});
}

}  // namespace
