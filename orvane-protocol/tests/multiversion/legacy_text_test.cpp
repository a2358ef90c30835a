// Legacy section-sign text of item names and messages.
#include <gtest/gtest.h>

#include "orvane/protocol/multiversion/items.hpp"

namespace orvane::protocol::multiversion {
namespace {

using types::ChatColor;
using types::ChatComponent;

// The section sign as its two UTF-8 bytes. It stays apart from the code letters because a hex
// escape in a literal would swallow a following hex digit such as c or a.
const std::string S = "\xc2\xa7";

TEST(LegacyText, ChildrenInheritAndSwitchOff) {
    auto parent = ChatComponent::text("a").color(ChatColor::Red);
    parent.bold() = true;
    EXPECT_EQ(chat_component_to_legacy_str(parent.extra(ChatComponent::text("b"))),
              S + "c" + S + "l" + "ab");
    // Section codes can add a style but not take a single one away, so the colour code is written
    // again before b: it ends the bold and keeps the red.
    auto unbold = ChatComponent::text("b");
    unbold.bold() = false;
    EXPECT_EQ(chat_component_to_legacy_str(parent.extra(unbold)), S + "c" + S + "la" + S + "cb");
}

TEST(LegacyText, ResetsColoursAndStyles) {
    ChatComponent root;
    root.extra().push_back(ChatComponent::text("a").color(ChatColor::Green));
    // The second child has no colour to go back to, so r comes before it. The plain p further down
    // has left nothing to clear, and the italic code follows it directly.
    root.extra().push_back(ChatComponent::text("b"));
    EXPECT_EQ(chat_component_to_legacy_str(root), S + "aa" + S + "rb");
    ChatComponent styled;
    styled.extra().push_back(ChatComponent::text("p"));
    auto italic = ChatComponent::text("i");
    italic.italic() = true;
    styled.extra().push_back(italic);
    EXPECT_EQ(chat_component_to_legacy_str(styled), "p" + S + "oi");
    // Every style in its order.
    auto all = ChatComponent::text("x");
    all.obfuscated() = all.bold() = all.strikethrough() = all.underlined() = all.italic() = true;
    EXPECT_EQ(chat_component_to_legacy_str(all), S + "k" + S + "l" + S + "m" + S + "n" + S + "ox");
}

TEST(LegacyText, EmptyContentHexColoursAndKeys) {
    // Codes go out together with text, so coloured components with empty text leave no stray codes
    // behind.
    auto empty = ChatComponent::text("").color(ChatColor::Red);
    empty.extra().push_back(ChatComponent::text("").color(ChatColor::Blue));
    EXPECT_EQ(chat_component_to_legacy_str(empty), "");
    auto hexed = ChatComponent::text("h");
    // ff5555 is the RGB value of the named red, which gives code c.
    hexed.hex_color() = "#ff5555";
    EXPECT_EQ(chat_component_to_legacy_str(hexed), S + "ch");
    ChatComponent key;
    key.translate() = "chat.type.text";
    EXPECT_EQ(chat_component_to_legacy_str(key), "chat.type.text");
    // A component without content passes its style on.
    auto styled_parent = ChatComponent().color(ChatColor::Gold);
    EXPECT_EQ(chat_component_to_legacy_str(styled_parent.extra(ChatComponent::text("c"))),
              S + "6c");
}

TEST(LegacyText, JsonOrLegacyInput) {
    const std::string legacy = S + "cred";
    EXPECT_EQ(json_to_legacy_text(legacy), legacy);
    // Input that does not parse comes back unchanged, and so do the outer spaces of plain text,
    // while spaces around valid JSON are accepted.
    EXPECT_EQ(json_to_legacy_text("{not json"), "{not json");
    EXPECT_EQ(json_to_legacy_text(R"("quoted")"), "quoted");
    EXPECT_EQ(json_to_legacy_text(R"( {"text":"t","color":"red"} )"), S + "ct");
    EXPECT_EQ(json_to_legacy_text("  plain "), "  plain ");
}

TEST(LegacyText, ItemNamesForNewerClients) {
    auto from_json = legacy_item_text_component(R"({"text":"n"})");
    // Newer clients draw custom item names in italics unless told otherwise, so an unset italic
    // becomes an explicit false. A value that is already set wins.
    EXPECT_EQ(from_json.italic(), false);
    auto italic_kept = legacy_item_text_component(R"({"text":"n","italic":true})");
    EXPECT_EQ(italic_kept.italic(), true);
    const auto json = legacy_item_display_to_json(R"({"text":"n"})", 404);
    EXPECT_NE(json.find(R"("italic":false)"), std::string::npos) << json;
    const auto plain = legacy_item_display_to_json("Sword", 404);
    EXPECT_NE(plain.find(R"("color":"white")"), std::string::npos) << plain;
    EXPECT_NE(plain.find(R"("italic":false)"), std::string::npos) << plain;
    EXPECT_EQ(chat_component_to_legacy_str(legacy_item_text_component(S + "cRed")), S + "cRed");
}

}  // namespace
}  // namespace orvane::protocol::multiversion
