// The bungee command's requests, read back from the recorded plug-in messages.
#include <span>

#include "fixture.hpp"
#include "orvane/plugin/bungee_api.hpp"

namespace orvane::server::test {
namespace {

// Sends bungee command lines as a player or the console and decodes the plug-in messages the fake
// server recorded, checking who carried them and what they say. The texts helper turns a payload
// back into its strings, so a request can be compared as a list with its name first and its
// arguments after it. Refused requests are checked by an empty message list.
class BungeeTest : public CommandsTest {
protected:
    // The writeUTF texts of one message.
    static std::vector<std::string> texts(const testkit::FakeServer::PluginMessage& message) {
        std::vector<std::string> out;
        std::span<const std::uint8_t> cursor(message.payload);
        while (!cursor.empty()) {
            // read_utf moves the cursor past the text it returns, which is what ends the loop. A
            // text that cannot be read also ends it, and those read so far are kept.
            auto text = plugin::read_utf(cursor);
            if (!text) break;
            out.push_back(*text);
        }
        return out;
    }
};

TEST_F(BungeeTest, PlayerRequestsGoThroughHisOwnConnection) {
    const auto steve = join("Steve", true);
    // A second player online shows that the sender's own connection is used and not just
    // anybody's.
    join("Alex");
    EXPECT_EQ(player("Steve", "bungee connect lobby").reply(),
              legacy("§aConnecting you to server lobby..."));
    EXPECT_EQ(player("Steve", "bungee SERVERS").reply(),
              legacy("§eRequested BungeeCord server list."));
    EXPECT_EQ(player("Steve", "bungee server").reply(),
              legacy("§eRequested current BungeeCord server name."));
    EXPECT_EQ(player("Steve", "bungee count lobby").reply(),
              legacy("§eRequested player count for server 'lobby'."));
    const auto sent = fake->plugin_messages();
    // Messages are kept in sending order, so the indexes below match the four commands above.
    ASSERT_EQ(sent.size(), 4u);
    for (const auto& m : sent) {
        EXPECT_EQ(m.player, steve);
        EXPECT_EQ(m.channel, "BungeeCord");
    }
    EXPECT_EQ(texts(sent[0]), (std::vector<std::string>{"Connect", "lobby"}));
    EXPECT_EQ(texts(sent[1]), (std::vector<std::string>{"GetServers"}));
    EXPECT_EQ(texts(sent[2]), (std::vector<std::string>{"GetServer"}));
    EXPECT_EQ(texts(sent[3]), (std::vector<std::string>{"PlayerCount", "lobby"}));
}

TEST_F(BungeeTest, ConsoleRelaysThroughAnOnlinePlayer) {
    // The console has no connection of its own to move, so the player's name is required, and this
    // is refused before a relay is looked for.
    EXPECT_EQ(console("bungee connect lobby").reply(),
              legacy("§cConsole must specify a player: /bungee connect <server> <player>"));
    EXPECT_EQ(console("bungee connect lobby Alex").reply(),
              legacy("§cNo online player available to relay BungeeCord plugin messages."));
    EXPECT_EQ(console("bungee servers").reply(),
              legacy("§cNo online player available to relay BungeeCord plugin messages."));
    const auto steve = join("Steve");
    // Steve carries the message. Alex is not online here, so the name is passed on without a
    // check, and the extra word is ignored.
    EXPECT_EQ(console("bungee connect lobby Alex extra").reply(),
              legacy("§aRequested BungeeCord to send Alex to server lobby."));
    ASSERT_EQ(fake->plugin_messages().size(), 1u);
    EXPECT_EQ(fake->plugin_messages()[0].player, steve);
    // The message names the player before the server, the reverse of the command's order.
    EXPECT_EQ(texts(fake->plugin_messages()[0]),
              (std::vector<std::string>{"ConnectOther", "Alex", "lobby"}));
}

TEST_F(BungeeTest, UsageLines) {
    join("Steve", true);
    EXPECT_EQ(
        console("bungee").reply(),
        legacy("§cUsage: /bungee <connect <server> [player] | servers | server | count <server>>"));
    // An unknown subcommand gets the same text as none.
    EXPECT_EQ(console("bungee ping").reply(), console("bungee").reply());
    EXPECT_EQ(console("bungee connect").reply(),
              legacy("§cUsage: /bungee connect <server> [player]"));
    EXPECT_EQ(player("Steve", "bungee count").reply(), legacy("§cUsage: /bungee count <server>"));
    // Steve was online and could have carried a request, so the empty list shows that these lines
    // sent nothing.
    EXPECT_TRUE(fake->plugin_messages().empty());
}

TEST_F(BungeeTest, ASendThatFailsIsTheCommandsError) {
    join("Steve", true);
    // Longer than the 65535 bytes that the two-byte length of a writeUTF text can state, so the
    // message cannot be built.
    const std::string huge(70000, 'x');
    const Dispatched run = player("Steve", "bungee connect " + huge);
    EXPECT_EQ(run.result.kind, CommandDispatchResult::Kind::Failed);
    // The error is in the dispatch result, and the sender does not get the "Connecting you" reply.
    EXPECT_TRUE(run.replies.empty());
    // A player who is gone cannot carry the request.
    permissions->add_op(types::offline_uuid("Ghost"));
    // Ghost has operator rights but never joined, so it is the missing connection that makes the
    // run fail.
    EXPECT_EQ(player("Ghost", "bungee servers").result.kind, CommandDispatchResult::Kind::Failed);
    EXPECT_TRUE(fake->plugin_messages().empty());
}

}  // namespace
}  // namespace orvane::server::test
