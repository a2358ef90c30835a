// Legacy section-sign text: the colour-code parser and the flattening writer.
#include <gtest/gtest.h>

#include "orvane/types/chat.hpp"

namespace orvane::types {
namespace {

// Pins down how text with section-sign codes becomes a ChatComponent and how a component is
// flattened back to such text. The parse tests compare the JSON form of the result, the write
// tests compare the legacy string, and the last test sends parsed text through the writer and the
// parser again. Tables hold the cases, and the failing input or component is printed with the
// mismatch.
struct ParseCase {
    std::string_view text;
    std::string_view json;  // protocol-47 form of the result
};

// A colour code clears earlier styles, so in "§lBold§cRed" the second run is red but not bold,
// while a style code adds to the colour before it. Codes with no text after them leave no run:
// "§a" gives just an empty text. Unknown codes such as "§z" stay as literal text, and a byte that
// is not UTF-8 becomes U+FFFD.
TEST(LegacyParse, FromLegacyStr) {
    // A hex colour needs "§x" and six digit codes. "§x§f§f§0§0Hi" has four, so "§x" stays as text
    // and the rest are read as ordinary colours, of which the last, "§0", makes "Hi" black.
    const ParseCase cases[] = {
        {"", R"({"text":""})"},
        {"Hello", R"({"text":"Hello"})"},
        {"§aHello", R"({"text":"Hello","color":"green"})"},
        {"§aHello §lWorld",
         R"({"text":"","extra":[{"text":"Hello ","color":"green"},{"text":"World","color":"green","bold":true}]})"},
        {"§lBold§cRed",
         R"({"text":"","extra":[{"text":"Bold","bold":true},{"text":"Red","color":"red"}]})"},
        {"§cA§rB", R"({"text":"","extra":[{"text":"A","color":"red"},{"text":"B"}]})"},
        {"§oX", R"({"text":"X","italic":true})"},
        {"§a", R"({"text":""})"},
        {"§l§r", R"({"text":""})"},
        {"abc§", R"({"text":"abc§"})"},
        {"§z1", R"({"text":"§z1"})"},
        {"§§ax", R"({"text":"","extra":[{"text":"§"},{"text":"x","color":"green"}]})"},
        {"§X§F§F§0§0§0§0Hi", R"({"text":"Hi","color":"#ff0000"})"},
        {"§x§f§f§0§0Hi", R"({"text":"","extra":[{"text":"§x"},{"text":"Hi","color":"black"}]})"},
        {"§x§f§f§0§0§0§gHi",
         R"({"text":"","extra":[{"text":"§x"},{"text":"§gHi","color":"black"}]})"},
        {"§x", R"({"text":"§x"})"},
        {"§A§Kz", R"({"text":"z","color":"green","obfuscated":true})"},
        {"§a§bText", R"({"text":"Text","color":"aqua"})"},
        {"§bText", R"({"text":"Text","color":"aqua"})"},
        {"§n§m§kq", R"({"text":"q","underlined":true,"strikethrough":true,"obfuscated":true})"},
        {"§6金币§f: §e12",
         R"({"text":"","extra":[{"text":"金币","color":"gold"},{"text":": ","color":"white"},{"text":"12","color":"yellow"}]})"},
        {"§éa", R"({"text":"§éa"})"},
        {"a&cb", R"({"text":"a&cb"})"},
        {"§l\xFF§c\xFE",
         "{\"text\":\"\",\"extra\":[{\"text\":\"\xEF\xBF\xBD\",\"bold\":true},{\"text\":"
         "\"\xEF\xBF\xBD\",\"color\":\"red\"}]}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatComponent::from_legacy_str(c.text).to_json_string(), c.json) << c.text;
    }
}

// The item reading sets italic to false unless the text asks for italics, and default_white gives
// white to runs without a colour. In "§cA§rB" the reset brings B back to white, not to no colour.
// The joining root gets italic false but no colour. An empty input is white, yet a lone "§a" is
// not.
TEST(LegacyParse, ItemAndNoItalicVariants) {
    const struct {
        std::string_view text;
        bool default_white;
        std::string_view json;
    } cases[] = {
        {"", true, R"({"text":"","color":"white","italic":false})"},
        {"Y", false, R"({"text":"Y","italic":false})"},
        {"§oX", true, R"({"text":"X","color":"white","italic":true})"},
        {"§cA§rB", true,
         R"({"text":"","italic":false,"extra":[{"text":"A","color":"red","italic":false},{"text":"B","color":"white","italic":false}]})"},
        {"§x§1§2§3§4§5§6Hex", true, R"({"text":"Hex","color":"#123456","italic":false})"},
        {"§a", true, R"({"text":"","italic":false})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatComponent::from_legacy_item_str(c.text, c.default_white).to_json_string(),
                  c.json)
            << c.text;
    }
    EXPECT_EQ(ChatComponent::from_legacy_str_no_italic("§cA").to_json_string(),
              R"({"text":"A","color":"red","italic":false})");
    // Plain parsing leaves italic unset, which differs from the explicit false above.
    EXPECT_EQ(ChatComponent::from_legacy_str("Y").italic(), std::nullopt);
}

// One run is returned directly rather than wrapped in an empty root with a single extra.
TEST(LegacyParse, SingleRunIsTheResultItself) {
    const ChatComponent c = ChatComponent::from_legacy_str("§aHello");
    EXPECT_TRUE(c.extra().empty());
    EXPECT_EQ(c.text(), "Hello");
    EXPECT_EQ(c.color(), ChatColor::Green);
    const ChatComponent hex = ChatComponent::from_legacy_str("§X§F§F§0§0§0§0Hi");
    EXPECT_EQ(hex.hex_color(), "#ff0000");
    // A hex colour lives in its own field and leaves the named colour unset.
    EXPECT_EQ(hex.color(), std::nullopt);
}

ChatComponent styled(std::string text, std::optional<ChatColor> color,
                     std::optional<bool> bold = {}) {
    ChatComponent c = ChatComponent::text(std::move(text));
    c.color() = color;
    c.bold() = bold;
    return c;
}

// Children inherit what they do not set, and codes are written only where the style changes.
// Legacy text has no code for bold off, so the unbold child repeats its colour, "§cb", which
// clears the bold. Going from red to no colour takes "§r". An empty parent writes no text but
// still passes its gold on.
TEST(LegacyWrite, FlattensWithInheritance) {
    ChatComponent unbold_child = ChatComponent::text("b");
    unbold_child.bold() = false;
    ChatComponent italic = ChatComponent::text("i");
    italic.italic() = true;
    ChatComponent hex = ChatComponent::text("h");
    // Legacy output has only the named colours here, so this one is written as the red code "§c".
    hex.hex_color() = "#ff5555";
    ChatComponent bad_hex = ChatComponent::text("q");
    // Too short to be a colour, so the writer leaves it out and "q" comes out bare.
    bad_hex.hex_color() = "#12";
    ChatComponent translated;
    translated.translate() = "chat.type.text";
    // The argument does not show in the legacy text; only the key is written.
    translated.with().push_back(ChatComponent::text("arg"));

    const struct {
        ChatComponent component;
        std::string_view legacy;
    } cases[] = {
        {styled("Red", ChatColor::Red, true).extra(ChatComponent::text("child")), "§c§lRedchild"},
        {styled("Red", ChatColor::Red, true).extra(unbold_child), "§c§lRed§cb"},
        {ChatComponent::text("").extra(styled("A", ChatColor::Red)).extra(ChatComponent::text("B")),
         "§cA§rB"},
        {ChatComponent::text("plain").extra(italic), "plain§oi"},
        {ChatComponent::text("").extra(ChatComponent::text("")), ""},
        {styled("", ChatColor::Gold).extra(ChatComponent::text("x")), "§6x"},
        {hex, "§ch"},
        {bad_hex, "q"},
        {translated, "chat.type.text"},
        {ChatComponent::from_legacy_str("§k§l§m§n§oall"), "§k§l§m§n§oall"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chat_component_to_legacy_str(c.component), c.legacy)
            << c.component.to_json_string();
    }
}

TEST(LegacyWrite, RoundTripsParsedText) {
    for (std::string_view text :
         {"§aHello §lWorld", "§6Gold §7gray §lbold", "no codes", "§cA§rB"}) {
        const ChatComponent parsed = ChatComponent::from_legacy_str(text);
        // Compares components, not strings, because different code sequences can mean the same
        // thing. Hex colours are absent from the inputs since the writer reduces them to a named
        // colour.
        EXPECT_EQ(ChatComponent::from_legacy_str(chat_component_to_legacy_str(parsed)), parsed)
            << text;
    }
}

}  // namespace
}  // namespace orvane::types
