// Chat components and colours: builders, plain text and the protocol-47 form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orvane/types/chat.hpp"

namespace orvane::types {
namespace {

using common::JsonValue;

// Covers the chat model itself: which members the protocol-47 JSON carries and in what order, how
// plain text is gathered, that copies share nothing, and how colours and events map to names and
// JSON. Components are made with builder calls that return a component or by assigning through
// accessors, and the tests mix both. Expected values are mostly exact strings, so a change in
// member order fails even when the data is equal.
ChatComponent translated(std::string key, std::vector<ChatComponent> args) {
    ChatComponent c;
    c.translate() = std::move(key);
    c.with() = std::move(args);
    return c;
}

// A member is written once it is set, so an explicit false shows up while an unset flag does not.
// A component with nothing set still writes an empty text, and one with only a key writes no text
// member.
TEST(ChatJson47, KeysOrderAndOmission) {
    ChatComponent not_italic = ChatComponent::text("n");
    not_italic.italic() = false;
    ChatComponent both = ChatComponent::text("t");
    both.translate() = "k";
    ChatComponent hex = ChatComponent::text("h");
    hex.hex_color() = "#ff8800";
    // Called on a copy in effect: hex keeps "#ff8800" for its own table row, while in the new
    // component gold takes the place of the hex colour.
    ChatComponent hex_then_gold = hex.color(ChatColor::Gold);
    ChatComponent full = ChatComponent::text("a\"b\\c\n§中");
    full.bold() = true;
    full.italic() = true;
    full.underlined() = false;
    full.strikethrough() = true;
    full.obfuscated() = false;
    full.insertion() = "ins";
    full = std::move(full)
               .color(ChatColor::DarkPurple)
               .click_event(ClickEvent{ClickAction::run_command, "/hub lobby"})
               .hover_event(HoverEvent::show_text(ChatComponent::text("x").color(ChatColor::Red)))
               .extra(ChatComponent::text("child"));

    const struct {
        ChatComponent component;
        std::string_view json;
    } cases[] = {
        {ChatComponent::text(""), R"({"text":""})"},
        {ChatComponent(), R"({"text":""})"},
        {translated("k", {ChatComponent::text("a"), ChatComponent::text("b")}),
         R"({"translate":"k","with":[{"text":"a"},{"text":"b"}]})"},
        {both, R"({"text":"t","translate":"k"})"},
        {not_italic, R"({"text":"n","italic":false})"},
        {hex, R"({"text":"h","color":"#ff8800"})"},
        {hex_then_gold, R"({"text":"h","color":"gold"})"},
        {full,
         "{\"text\":\"a\\\"b\\\\c\\n§中\",\"color\":\"dark_purple\",\"bold\":true,\"italic\":true,"
         "\"underlined\":false,\"strikethrough\":true,\"obfuscated\":false,\"insertion\":\"ins\","
         "\"clickEvent\":{\"action\":\"run_command\",\"value\":\"/hub lobby\"},"
         "\"hoverEvent\":{\"action\":\"show_text\",\"value\":{\"color\":\"red\",\"text\":\"x\"}},"
         "\"extra\":[{\"text\":\"child\"}]}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.component.to_json_string(), c.json);
        // The value form holds the same members, its keys sorted.
        EXPECT_EQ(c.component.serialize(), JsonValue::parse(c.json)) << c.json;
    }
    // Bold comes first here although the direct writer starts with text, which shows the sorted
    // order of the value form. The first 39 characters are enough to tell.
    EXPECT_EQ(common::write_json(full.serialize()).substr(0, 39),
              R"({"bold":true,"clickEvent":{"action":"ru)");
}

// The walk takes a component's own text and then its extras, depth first, so "a", "b", "c" and the
// nested "d" give "abcd". Translation arguments are skipped, and a key without text stands for
// itself.
TEST(ChatModel, PlainText) {
    ChatComponent d = ChatComponent::text("d");
    ChatComponent root = ChatComponent::text("a");
    root.with().push_back(ChatComponent::text("x"));
    root = std::move(root).extra(ChatComponent::text("b")).extra(ChatComponent::text("c").extra(d));
    EXPECT_EQ(root.to_plain_text(), "abcd");
    EXPECT_EQ(translated("chat.type.text", {ChatComponent::text("x")}).to_plain_text(),
              "chat.type.text");
    std::string out = "> ";
    // The text is appended, so the "> " already in the buffer must survive.
    ChatComponent::from_legacy_str("§aHi §lthere").append_plain_text(out);
    EXPECT_EQ(out, "> Hi there");
}

// The hover payload is reached through a holder, so a copy that shared it would let the edit show
// up in the original. Both the payload and the extras are changed to check this.
TEST(ChatModel, CopiesAreDeep) {
    ChatComponent original =
        ChatComponent::text("a").hover_event(HoverEvent::show_text(ChatComponent::text("h")));
    ChatComponent copy = original;
    copy.hover_event()->value->operator[]("text") = "changed";
    copy.extra().push_back(ChatComponent::text("x"));
    EXPECT_EQ(original.hover_event()->value.get(), JsonValue({{"text", "h"}}));
    EXPECT_TRUE(original.extra().empty());
    EXPECT_NE(copy, original);
}

TEST(ChatColor, NamesAndNearest) {
    EXPECT_EQ(ChatColor::from_json_name("light_purple"), ChatColor::LightPurple);
    EXPECT_EQ(ChatColor::LightPurple, 13);
    // Names match exactly: no capitals, no spaces, no other spellings, and "reset" is a code but
    // not a colour.
    for (std::string_view bad : {"Red", "grey", "", "dark blue", "reset"}) {
        EXPECT_EQ(ChatColor::from_json_name(bad), std::nullopt) << bad;
    }
    // Runs over all 16 indexes, so a colour missing from either lookup is caught.
    for (std::uint8_t i = 0; i < 16; ++i) {
        const ChatColor c = *ChatColor::from_index(i);
        EXPECT_EQ(ChatColor::from_json_name(c.json_name()), c);
        EXPECT_EQ(ChatColor::from_legacy_code(c.legacy_code()), c);
    }
    // One leading hash is optional and exactly six hex digits must follow; a sign, as in
    // "#+faa00", is not a digit. "#550000" lies 85 steps of red from both black and dark red
    // (#aa0000), and the tie goes to black.
    const struct {
        std::string_view hex;
        std::optional<ChatColor> nearest;
    } cases[] = {
        {"#550000", ChatColor::Black}, {"FFAA00", ChatColor::Gold},
        {"#ffaa00", ChatColor::Gold},  {"#ff5555", ChatColor::Red},
        {"#FEFEFE", ChatColor::White}, {"#ffaa0", std::nullopt},
        {"##ffaa00", std::nullopt},    {"#+faa00", std::nullopt},
        {"#ffaa0g", std::nullopt},     {"", std::nullopt},
        {"#", std::nullopt},           {"#ffaa001", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ChatColor::nearest_from_hex(c.hex), c.nearest) << c.hex;
}

TEST(ChatEvents, Json47Form) {
    std::string out;
    ClickEvent{ClickAction::run_command, "/hub lobby"}.append_json(out);
    EXPECT_EQ(out, R"({"action":"run_command","value":"/hub lobby"})");
    // append_json adds to the string, so it is emptied between cases.
    out.clear();
    HoverEvent{HoverAction::show_text, JsonValue({{"text", "hi"}})}.append_json(out);
    EXPECT_EQ(out, R"({"action":"show_text","value":{"text":"hi"}})");
    out.clear();
    // The payload need not be a component; a bare number is written as it is.
    HoverEvent{HoverAction::show_achievement, JsonValue(5)}.append_json(out);
    EXPECT_EQ(out, R"({"action":"show_achievement","value":5})");
    EXPECT_EQ(ClickEvent({ClickAction::copy_to_clipboard, "x"}).to_json_value(),
              JsonValue::parse(R"({"action":"copy_to_clipboard","value":"x"})"));
    EXPECT_EQ(HoverEvent::show_text(ChatComponent::text("x")).value.get(),
              JsonValue({{"text", "x"}}));
}

}  // namespace
}  // namespace orvane::types
