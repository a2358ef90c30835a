// Typed lines: the length and character checks, the rate limit, commands and
// their refusals in both languages, chat events and tab completion.
#include <gtest/gtest.h>

#include "orvane/plugin/command.hpp"
#include "orvane/server/play/chat.hpp"
#include "play_fixture.hpp"

namespace orvane::server::playtest {
namespace {

using play::handler::ChatTextFault;
using play::handler::check_chat_text;
using play::handler::handle_chat_message;
using play::handler::tab_complete_suggestions;

class EchoCommand final : public plugin::CommandHandler {
public:
    // A nullopt node leaves the command open to everyone; a node makes the sender's permission
    // count before execute is reached.
    EchoCommand(std::string name, std::optional<std::string> node)
        : name_(std::move(name)), node_(std::move(node)) {}
    plugin::CommandDescription describe() const override {
        return {name_, {}, "Echoes", "/" + name_, node_};
    }
    common::Result<void> execute(const plugin::CommandContext& context) override {
        // The error text comes back to the player behind "Command failed: ", so "/echo fail"
        // covers the failure path without a second command class.
        if (!context.args.empty() && context.args[0] == "fail")
            return std::unexpected(common::Error("the arena is closed"));
        context.reply(types::ChatComponent::text("echo " + context.sender.name));
        return {};
    }
    // The list ignores what was typed, so seeing alpha and bravo proves that the suggestions came
    // from the command and not from the player names.
    std::vector<std::string> tab_complete(const plugin::CommandContext&) override {
        return {"alpha", "bravo"};
    }

private:
    std::string name_;
    std::optional<std::string> node_;
};

// Draining empties the client's queue, so each call sees just the lines since the last drain.
// Packets of other kinds are thrown away with it; a test that needs them must drain for itself.
std::vector<std::string> chat_lines(Client& c) {
    std::vector<std::string> out;
    for (const auto& m : only<cb::ChatMessage>(c.drain())) out.push_back(m.message.to_plain_text());
    return out;
}

class ChatFixture : public PlayFixture {
protected:
    explicit ChatFixture(types::ServerLanguage language = types::ServerLanguage::En)
        : PlayFixture(language) {}
    void SetUp() override {
        PlayFixture::SetUp();
        // A new registry for each test keeps the command set down to echo and arena, whatever the
        // base set-up put there.
        server.commands = std::make_shared<plugin::CommandRegistry>();
        // The label a player types is the name from describe(), here echo; "orvane" is not part of
        // it.
        server.commands->register_command("orvane",
                                          std::make_shared<EchoCommand>("echo", std::nullopt));
        server.commands->register_command(
            "orvane", std::make_shared<EchoCommand>("arena", "orvane.command.arena"));
    }
    // With no kick pending the result is nullopt, which never equals a string, so a missing kick
    // fails the comparison instead of crashing on an empty optional.
    std::optional<std::string> kicked(Client& c) {
        auto reason = c.player->take_kick_reason();
        if (!reason) return std::nullopt;
        return reason->to_plain_text();
    }
};

class ChatTest : public ChatFixture {};
class ChatZhTest : public ChatFixture {
protected:
    ChatZhTest() : ChatFixture(types::ServerLanguage::Zh) {}
};

TEST(ChatText, LengthCountsUtf16UnitsAndControlsAndSectionSignsAreIllegal) {
    // Four bytes, one code point, two UTF-16 units. After 254 letters that makes 256 units and
    // passes although it is 258 bytes; after 255 letters it makes 257 units and fails although it
    // is 256 code points.
    const std::string emoji = "\xF0\x9F\x98\x80";  // above U+FFFF: two units
    // The section sign literal is split before "cred" because a hex escape swallows every hex
    // digit that follows, and c is one. An empty text has no fault here; dropping blank lines is
    // left to handle_chat_message.
    const struct {
        std::string text;
        ChatTextFault fault;
    } cases[] = {
        {std::string(256, 'a'), ChatTextFault::None},
        {std::string(257, 'a'), ChatTextFault::TooLong},
        {std::string(254, 'a') + emoji, ChatTextFault::None},
        {std::string(255, 'a') + emoji, ChatTextFault::TooLong},
        {"a \xC2\xA7"
         "cred",
         ChatTextFault::IllegalCharacter},
        {"/say a\tb", ChatTextFault::IllegalCharacter},
        {"del \x7F", ChatTextFault::IllegalCharacter},
        {"\xE4\xBD\xA0\xE5\xA5\xBD DizEraz", ChatTextFault::None},
        {"", ChatTextFault::None},
    };
    for (const auto& c : cases) EXPECT_EQ(check_chat_text(c.text), c.fault) << c.text;
}

TEST_F(ChatTest, ChatReachesEveryoneWithSpacesKeptAndBlankLinesDropped) {
    auto& a = join("Alpha", {0.5, 4, 0.5, 0, 0, true});
    auto& b = join("Bravo", {2.5, 4, 0.5, 0, 0, true});
    // Joining leaves packets in both queues, so they are emptied before lines are compared.
    a.drain(), b.drain();
    handle_chat_message(server, a.player, " hi ");
    // One space belongs to the "<Alpha> " prefix and one to the message, which is not trimmed.
    EXPECT_EQ(chat_lines(a), std::vector<std::string>{"<Alpha>  hi "});
    EXPECT_EQ(chat_lines(b), std::vector<std::string>{"<Alpha>  hi "});
    handle_chat_message(server, a.player, "   ");
    EXPECT_TRUE(chat_lines(b).empty());
    // A colour code in chat kicks before anything is shown.
    handle_chat_message(server, b.player,
                        "\xC2\xA7"
                        "4red");
    EXPECT_EQ(kicked(b), "Illegal characters in chat.");
    // Alpha was last drained before the blank line, so this covers both the blank line and Bravo's
    // refused one.
    EXPECT_TRUE(chat_lines(a).empty());
    handle_chat_message(server, a.player, std::string(257, 'x'));
    EXPECT_EQ(kicked(a), "Chat or command message is too long (max 256 characters).");
}

// The budget is ten lines: one blank and nine spoken ones use it up, and the next is refused.
TEST_F(ChatTest, TheEleventhLineIsRefusedButOperatorsCommandsPass) {
    auto& a = join("Alpha", {0.5, 4, 0.5, 0, 0, true});
    auto& op = join("Warden", {2.5, 4, 0.5, 0, 0, true});
    server.permissions->add_op(op.player->uuid());
    // A blank line still costs a token.
    handle_chat_message(server, a.player, "   ");
    for (int i = 0; i < 9; ++i) handle_chat_message(server, a.player, "line");
    a.drain(), op.drain();
    handle_chat_message(server, a.player, "one too many");
    EXPECT_EQ(chat_lines(a),
              std::vector<std::string>{
                  "You are sending messages or commands too fast. Please slow down."});
    // The refused line is not broadcast, and the warning goes to its sender alone.
    EXPECT_TRUE(chat_lines(op).empty());

    // Fifteen is more than the ten-line budget, so fifteen replies show that an operator's
    // commands are not held back. Plain chat from the same operator still is, as the "gg" lines
    // show.
    for (int i = 0; i < 15; ++i) handle_chat_message(server, op.player, "/echo");
    EXPECT_EQ(chat_lines(op), std::vector<std::string>(15, "echo Warden"));
    for (int i = 0; i < 10; ++i) handle_chat_message(server, op.player, "gg");
    op.drain();
    handle_chat_message(server, op.player, "gg");
    EXPECT_EQ(chat_lines(op),
              std::vector<std::string>{
                  "You are sending messages or commands too fast. Please slow down."});
}

TEST_F(ChatTest, CommandOutcomesAreToldToThePlayer) {
    auto& a = join("Alpha", {0.5, 4, 0.5, 0, 0, true});
    a.drain();
    // Alpha is no operator and holds no node, so /arena is refused before execute and no echo
    // appears. The unknown-command answer quotes the label without its arguments.
    const struct {
        std::string line, answer;
    } cases[] = {
        {"/echo", "echo Alpha"},
        {"/nosuch arg", "Unknown command \"nosuch\". Type /help for help."},
        {"/arena",
         "You don't have permission to run this command (requires: orvane.command.arena)."},
        {"/echo fail", "Command failed: the arena is closed"},
    };
    for (const auto& c : cases) {
        handle_chat_message(server, a.player, c.line);
        EXPECT_EQ(chat_lines(a), std::vector<std::string>{c.answer}) << c.line;
    }
}

TEST_F(ChatZhTest, UnknownCommandInChinese) {
    auto& a = join("Alpha", {0.5, 4, 0.5, 0, 0, true});
    a.drain();
    handle_chat_message(server, a.player, "/nosuch");
    EXPECT_EQ(chat_lines(a),
              std::vector<std::string>{"未知指令 \"nosuch\"，请输入 /help 查看可用指令。"});
    // The character check covers commands too: a section sign in a command line kicks just as it
    // does in chat.
    handle_chat_message(server, a.player, "/x\xC2\xA7");
    EXPECT_EQ(kicked(a), "聊天消息包含非法字符。");
}

TEST_F(ChatTest, ListenersRewriteCancelAndFormatLines) {
    auto& a = join("Alpha", {0.5, 4, 0.5, 0, 0, true});
    a.drain();
    // The listener sees the line with its slash. Cancelling must silence it fully: blocked is not
    // registered, yet no unknown-command answer may follow. A rewritten line is the one that gets
    // looked up, so /alias runs echo.
    server.event_bus->register_listener<plugin::PlayerCommandPreprocessEvent>(
        "test", plugin::EventPriority::Normal, [](plugin::PlayerCommandPreprocessEvent& e) {
            if (e.command == "/blocked") e.cancelled = true;
            if (e.command == "/alias") e.command = "/echo";
        });
    // A format replaces the whole shown line, name included, while a changed message keeps the
    // usual "<Alpha> " prefix.
    server.event_bus->register_listener<plugin::PlayerChatEvent>(
        "test", plugin::EventPriority::Normal, [](plugin::PlayerChatEvent& e) {
            if (e.message == "fmt") e.format = types::ChatComponent::text("[Red] Alpha: fmt");
            if (e.message == "swap") e.message = "swapped";
            if (e.message == "hush") e.cancelled = true;
        });
    handle_chat_message(server, a.player, "/blocked");
    handle_chat_message(server, a.player, "hush");
    EXPECT_TRUE(chat_lines(a).empty());
    handle_chat_message(server, a.player, "/alias");
    handle_chat_message(server, a.player, "fmt");
    handle_chat_message(server, a.player, "swap");
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro arguments at the commas.
    EXPECT_EQ(chat_lines(a),
              (std::vector<std::string>{"echo Alpha", "[Red] Alpha: fmt", "<Alpha> swapped"}));
}

TEST_F(ChatTest, TabCompletionOfLabelsArgumentsAndPlayerNames) {
    auto& a = join("Alpha", {0.5, 4, 0.5, 0, 0, true});
    join("alpine", {2.5, 4, 0.5, 0, 0, true});
    join("Bravo", {4.5, 4, 0.5, 0, 0, true});
    // Sorting makes the result independent of the order in which players or commands are walked.
    // It compares bytes, so capitals come first and alpine lands after Bravo.
    auto names = [&](std::string_view text) {
        auto v = tab_complete_suggestions(server, *a.player, text);
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(names("/ec"), std::vector<std::string>{"/echo"});
    EXPECT_EQ(names("/echo "), (std::vector<std::string>{"alpha", "bravo"}));
    // Outside a command the last word is matched against player names without regard to case. A
    // trailing space starts a new, empty word, which matches everybody, as the next check shows.
    EXPECT_EQ(names("hello AL"), (std::vector<std::string>{"Alpha", "alpine"}));
    EXPECT_EQ(names("hello al "), (std::vector<std::string>{"Alpha", "Bravo", "alpine"}));
    EXPECT_EQ(names(""), (std::vector<std::string>{"Alpha", "Bravo", "alpine"}));
    a.drain();
    // The same completion through the packet handler, which must answer with exactly one packet.
    play::handler::handle_tab_complete(server, a.player, "br");
    const auto answers = only<cb::TabComplete>(a.drain());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].matches, std::vector<std::string>{"Bravo"});
}

}  // namespace
}  // namespace orvane::server::playtest
