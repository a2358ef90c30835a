// say, tell and kick against the recording fake server.
#include <algorithm>

#include "fixture.hpp"

namespace orvane::server::test {
namespace {

// Sends say, tell and kick lines through the fixture and checks what the fake server recorded:
// broadcasts, private messages, console messages and kicks. The fake keeps these lists for the
// whole test, so later checks use the last element or the next index. Replies come back in the
// Dispatched result, while effects on others are read from the fake.
class ChatTest : public CommandsTest {};
class ChatZhTest : public ChineseCommandsTest {};

TEST_F(ChatTest, SayBroadcastsWithTheSendersName) {
    join("Alex", true);
    const Dispatched run = console("say hello   all");
    // The sender gets no reply of his own; the text is in the broadcast list, checked next.
    EXPECT_TRUE(run.replies.empty());
    ASSERT_EQ(fake->broadcasts().size(), 1u);
    // The message is joined from its words with single spaces, so the three spaces typed become
    // one.
    EXPECT_EQ(legacy(fake->broadcasts().back()), legacy("§d[Broadcast - CONSOLE] hello all"));
    (void)player("Alex", "say §ared alert");
    EXPECT_EQ(legacy(fake->broadcasts().back()), legacy("§d[Broadcast - Alex] §ared alert"));
    EXPECT_EQ(console("say").reply(), legacy("§cUsage: /say <message>"));
}

TEST_F(ChatZhTest, SayInChinese) {
    (void)console("say 大家好");
    EXPECT_EQ(legacy(fake->broadcasts().back()), legacy("§d[全服广播 - CONSOLE] 大家好"));
}

TEST_F(ChatTest, TellWhispersWithTheTextShownLiterally) {
    const auto steve = join("Steve");
    // The name is found without regard to case, and the sender's line below shows it as Steve.
    const Dispatched run = console("tell sTEVE hi §cthere");
    const auto to_steve = fake->messages();
    ASSERT_EQ(to_steve.size(), 1u);
    EXPECT_EQ(to_steve[0].player, steve);
    // The header in grey italics with the text as a plain child.
    const auto header = types::ChatComponent::from_legacy_str("§7§oCONSOLE whispers to you: ");
    // If the text were parsed like the header, §c would turn into a colour and this comparison
    // would fail.
    EXPECT_EQ(to_steve[0].text, header.extra(types::ChatComponent::text("hi §cthere")));
    EXPECT_EQ(to_steve[0].plain, "CONSOLE whispers to you: hi §cthere");
    ASSERT_EQ(fake->console_messages().size(), 1u);
    EXPECT_EQ(fake->console_messages()[0].to_plain_text(), "You whisper to Steve: hi §cthere");
    EXPECT_TRUE(run.ok());
}

TEST_F(ChatTest, TellToOneselfWhisperFirst) {
    join("Alex");
    const Dispatched run = player("Alex", "msg alex note to self");
    // Both the whisper and the sender's own line go to Alex, so both count as replies to him;
    // their order is checked below.
    ASSERT_EQ(run.replies.size(), 2u);
    EXPECT_TRUE(fake->messages()[0].plain.starts_with("Alex whispers to you: "));
    EXPECT_TRUE(fake->messages()[1].plain.starts_with("You whisper to Alex: "));
}

TEST_F(ChatTest, TellRefusals) {
    // Steve is not online either, but the missing message is noticed first.
    EXPECT_EQ(console("tell Steve").reply(), legacy("§cUsage: /tell <player> <message>"));
    EXPECT_EQ(console("w Nobody hi").reply(), legacy("§cPlayer 'Nobody' is not online."));
}

TEST_F(ChatTest, KickWithDefaultOrJoinedReason) {
    const auto steve = join("Steve");
    // Without a reason the default text in the server's language is used, both in the reply and in
    // the kick itself.
    EXPECT_EQ(console("kick steve").reply(),
              legacy("§aKicked Steve — Reason: You have been kicked by an administrator."));
    ASSERT_EQ(fake->kicks().size(), 1u);
    EXPECT_EQ(fake->kicks()[0].player, steve);
    EXPECT_EQ(fake->kicks()[0].reason.to_plain_text(), "You have been kicked by an administrator.");

    join("Alex");
    // The reply gives the real name for ALEX, and the reason's words are joined with single
    // spaces.
    EXPECT_EQ(console("kick ALEX spam   flood").reply(),
              legacy("§aKicked Alex — Reason: spam flood"));
    EXPECT_EQ(fake->kicks()[1].reason.to_plain_text(), "spam flood");
    // Section signs in a reason are colour codes.
    join("Jo");
    (void)console("kick Jo §cgone");
    EXPECT_EQ(fake->kicks()[2].reason, types::ChatComponent::from_legacy_str("§cgone"));
}

TEST_F(ChatTest, KickRefusals) {
    EXPECT_EQ(console("kick").reply(), legacy("§cUsage: /kick <player> [reason]"));
    EXPECT_EQ(console("kick Nobody").reply(), legacy("§cOnline player 'Nobody' not found."));
}

TEST_F(ChatZhTest, KickDefaultReasonInChinese) {
    join("Steve");
    EXPECT_EQ(console("kick Steve").reply(),
              legacy("§a已踢出玩家 Steve，原因：你已被管理员踢出服务器。"));
}

// A kick the server refuses ends the command with that error and no reply.
class FailingKick final : public testkit::FakeServer {
public:
    // Does not call the base class, so a kick refused here is not recorded.
    common::Result<void> kick_player(const common::Uuid&, const types::ChatComponent&) override {
        return common::fail("Player gone");
    }
};

TEST_F(ChatTest, AFailedKickIsTheCommandsError) {
    // The registry can stay, because the server is passed with each dispatch. The new fake lacks
    // what the fixture had set, so the language is set again, and Steve has to join after the
    // swap.
    fake = std::make_shared<FailingKick>();
    fake->set_language(types::ServerLanguage::En);
    join("Steve");
    const Dispatched run = console("kick Steve");
    // The server's error text is passed on unchanged in the result.
    EXPECT_EQ(run.result, CommandDispatchResult::failed("Player gone"));
    EXPECT_TRUE(run.replies.empty());
}

TEST_F(ChatTest, NameCompletion) {
    join("Steve");
    join("stan");
    join("Bastian");
    auto names = complete(CommandSender::console(), "tell St");
    std::sort(names.begin(), names.end());
    // Matching ignores case but starts at the beginning of the name, so Bastian, with "st" in the
    // middle, is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Steve", "stan"}));
    EXPECT_EQ(complete(CommandSender::console(), "kick ste").size(), 1u);
    // Whatever word is being typed, the first is matched.
    EXPECT_EQ(complete(CommandSender::console(), "tell Ba hello"),
              (std::vector<std::string>{"Bastian"}));
    // say takes free text, so no names are offered although three players are online.
    EXPECT_TRUE(complete(CommandSender::console(), "say ").empty());
}

}  // namespace
}  // namespace orvane::server::test
