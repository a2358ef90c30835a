// Cross-check with prismarine-chat (Minecraft 1.8.9): the protocol-47 JSON we
// write reads back to the same plain text as ChatComponent::to_plain_text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orvane/testkit/peers.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::types {
namespace {

// Checks our chat JSON against another implementation by running prismarine-chat in Node. Sample
// components are written as one JSON line apiece and sent to the script in a single run, and its
// output must match, line by line, the plain text computed here.
std::vector<ChatComponent> sample_components() {
    std::vector<ChatComponent> out;
    for (std::string_view legacy : {
             "Hello",
             "",
             "§aHello §lWorld",
             "§6§lDizEraz §7» §fRed team §cwins§r!",
             "§e红队 §f击杀了 §9蓝队§f的床",
             "§x§F§F§5§5§0§0hex §x§1§2§3§4§5§6colours",
             "quote \" backslash \\ tab\tnew\nline",
             "§kobf§r §mstrike §nunder §oitalic",
             "emoji 😀 and é",
             "abc§",
             "§z1 and && and §é",
         }) {
        out.push_back(ChatComponent::from_legacy_str(legacy));
        // The item reading adds white and italic false, which must not alter the plain text.
        out.push_back(ChatComponent::from_legacy_item_str(legacy, true));
    }
    ChatComponent translated;
    translated.translate() = "orvane.peer.key";
    translated.with().push_back(ChatComponent::text("ignored"));
    out.push_back(std::move(translated).extra(ChatComponent::text(" tail")));
    out.push_back(
        ChatComponent::text("click me")
            .color(ChatColor::Aqua)
            .click_event(ClickEvent{ClickAction::suggest_command, "/dz join"})
            .hover_event(HoverEvent::show_text(ChatComponent::from_legacy_str("§aJoin §lnow"))));
    // Wraps outward, so "1" ends up innermost and the plain text reads "654321".
    ChatComponent nested = ChatComponent::text("1");
    for (int i = 2; i <= 6; ++i)
        nested = ChatComponent::text(std::to_string(i)).extra(std::move(nested));
    out.push_back(nested);
    return out;
}

TEST(ChatPeer, PrismarineChatReadsTheSamePlainText) {
    const std::vector<ChatComponent> components = sample_components();
    std::string input;
    std::string expected;
    for (const auto& c : components) {
        // Line breaks inside a text are escaped in JSON, so a raw newline can separate the
        // components.
        input += c.to_json_string_legacy();
        input += '\n';
        std::string plain;
        // Quoted as a JSON string for the same reason: the sample holding a newline must stay on
        // one line.
        common::append_json_string(plain, c.to_plain_text());
        expected += plain;
        expected += '\n';
    }
    const testkit::NodeResult result = testkit::run_node("chat-plain.js", {}, input);
    // Stops before the comparison if Node failed, and shows its error output instead of a long
    // mismatch.
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, expected) << input;
}

}  // namespace
}  // namespace orvane::types
