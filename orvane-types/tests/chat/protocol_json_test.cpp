// Chat JSON per client protocol: hex downgrade, the 1.16 form and the 1.21.5 form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orvane/types/chat.hpp"

namespace orvane::types {
namespace {

using common::JsonValue;

// Checks the chat JSON chosen for a client's protocol number: older clients get the protocol-47
// form with hex colours lowered to named ones, clients from 735 keep hex colours, some hovers
// force a 1.16 form with "contents", and 770 uses the 1.21.5 form with "click_event" and
// "hover_event". Small helpers build a component with one hover or click, and form_1_16 and
// form_1_21_5 call the converters directly. Where a payload cannot be expressed for a client, the
// tests expect that member to vanish while the text remains. Keys are sorted in the two newer
// forms, which go through a JSON value.
ChatComponent hex_text(std::string text, std::string hex) {
    ChatComponent c = ChatComponent::text(std::move(text));
    c.hex_color() = std::move(hex);
    return c;
}

// The payload is parsed, so a case must hold valid JSON. A payload that is itself a string needs
// its own quotes inside the raw literal.
ChatComponent with_hover(HoverAction action, std::string_view payload_json) {
    return ChatComponent::text("t").hover_event(HoverEvent{action, JsonValue::parse(payload_json)});
}

ChatComponent with_click(ClickAction action, std::string value) {
    return ChatComponent::text("t").click_event(ClickEvent{action, std::move(value)});
}

// Hex colours begin at 735, so 734 and 735 mark the two sides of the limit. A negative protocol
// number is treated like an old client. At 770 the same colour is kept but the keys come out
// sorted.
TEST(ChatProtocolJson, HexColoursPerRange) {
    const ChatComponent red = hex_text("x", "#ff5555");
    EXPECT_EQ(red.to_json_string_for_protocol(734), R"({"text":"x","color":"red"})");
    EXPECT_EQ(red.to_json_string_for_protocol(735), R"({"text":"x","color":"#ff5555"})");
    EXPECT_EQ(red.to_json_string_for_protocol(-1), R"({"text":"x","color":"red"})");
    EXPECT_EQ(red.to_json_string_legacy(), R"({"text":"x","color":"red"})");
    EXPECT_EQ(red.to_json_string_for_protocol(770), R"({"color":"#ff5555","text":"x"})");

    ChatComponent bad = hex_text("x", "#123");
    EXPECT_EQ(bad.to_json_string_for_protocol(47), R"({"text":"x"})");
    // With an unusable hex colour the named colour is used; the case before it has none to fall
    // back on, so no colour is written.
    bad.color() = ChatColor::Gold;
    EXPECT_EQ(bad.to_json_string_for_protocol(47), R"({"text":"x","color":"gold"})");
    EXPECT_EQ(red.hex_color(), "#ff5555");  // the original is untouched
}

// A show_text payload is a component, so its colours are searched and lowered. In a show_item
// payload a "color" key is only item data and does not count as a hex colour.
TEST(ChatProtocolJson, HexColourInsideHovers) {
    const ChatComponent in_text =
        with_hover(HoverAction::show_text, R"({"text":"h","color":"#ff5555"})");
    const ChatComponent in_item =
        with_hover(HoverAction::show_item, R"({"text":"h","color":"#ff5555"})");
    EXPECT_TRUE(in_text.has_any_hex_color());
    EXPECT_FALSE(in_item.has_any_hex_color());
    EXPECT_EQ(
        in_text.to_json_string_legacy(),
        R"({"text":"t","hoverEvent":{"action":"show_text","value":{"color":"red","text":"h"}}})");
    // A hex colour that names no colour is removed inside JSON values.
    const ChatComponent odd =
        with_hover(HoverAction::show_text,
                   R"({"text":"h","color":"#12","extra":[{"text":"e","color":"#00aa00"}]})");
    // The bad "#12" is taken out at the top, yet the walk goes on into extra, where "#00aa00"
    // still becomes dark_green.
    EXPECT_EQ(
        odd.to_json_string_legacy(),
        R"({"text":"t","hoverEvent":{"action":"show_text","value":{"extra":[{"color":"dark_green","text":"e"}],"text":"h"}}})");
    ChatComponent parent = ChatComponent::text("p").extra(hex_text("c", "#ffaa00"));
    EXPECT_TRUE(parent.has_any_hex_color());
    // Children are lowered too, and the result is a new component.
    EXPECT_EQ(parent.with_downgraded_hex_colors().to_json_string(),
              R"({"text":"p","extra":[{"text":"c","color":"gold"}]})");
}

// The walk stops at a fixed depth. With 64 levels the colour sits at depth 128 and is still found;
// with 65 it is at 130 and is passed over. Search and rewrite must share the limit, or one would
// report a colour the other leaves in place.
TEST(ChatProtocolJson, WalkDepthLimit) {
    auto nest = [](int levels) {
        JsonValue v = JsonValue({{"text", "x"}, {"color", "#ff5555"}});
        for (int i = 0; i < levels; ++i)
            v = JsonValue({{"text", ""}, {"extra", JsonValue::array({v})}});
        return v;
    };
    // Each level is an object member "extra" and an array element: two steps deeper.
    EXPECT_TRUE(json_value_has_hex_color(nest(64), 0));
    JsonValue deep = nest(65);  // the colour sits at depth 130
    EXPECT_FALSE(json_value_has_hex_color(deep, 0));
    const JsonValue before = deep;
    downgrade_hex_colors_in_json_value(deep, 0);
    // Past the limit the value has to come back unchanged, not partly rewritten.
    EXPECT_EQ(deep, before);
    JsonValue shallow = nest(64);
    downgrade_hex_colors_in_json_value(shallow, 0);
    EXPECT_FALSE(json_value_has_hex_color(shallow, 0));
}

// Hovers that only show text stay in the old "hoverEvent"/"value" form, even at 769. One show_item
// anywhere in the tree switches the whole tree to the 1.16 form, so in the mixed case the
// show_text hover moves to "contents" as well.
TEST(ChatProtocolJson, HoverRewriteDecision) {
    const ChatComponent text_only = with_hover(HoverAction::show_text, R"({"text":"h"})");
    EXPECT_EQ(text_only.to_json_string_for_protocol(769),
              R"({"text":"t","hoverEvent":{"action":"show_text","value":{"text":"h"}}})");
    ChatComponent mixed = ChatComponent::text("root").extra(text_only).extra(
        with_hover(HoverAction::show_item, R"({"id":"minecraft:stone"})"));
    EXPECT_TRUE(mixed.needs_1_16_hover_rewrite(740));
    EXPECT_EQ(
        mixed.to_json_string_for_protocol(740),
        R"({"extra":[{"hoverEvent":{"action":"show_text","contents":{"text":"h"}},"text":"t"},)"
        R"({"hoverEvent":{"action":"show_item","contents":{"id":"minecraft:stone"}},"text":"t"}],"text":"root"})");
    // A show_item nested inside a show_text payload also forces the rewrite.
    const ChatComponent nested =
        with_hover(HoverAction::show_text,
                   R"({"text":"h","hoverEvent":{"action":"show_item","value":"stone"}})");
    EXPECT_TRUE(nested.needs_1_16_hover_rewrite(740));
    EXPECT_FALSE(text_only.needs_1_16_hover_rewrite(740));

    const ChatComponent achievement =
        with_hover(HoverAction::show_achievement, R"("achievement.x")");
    // The achievement hover survives up to 764. From 765 the hover is left out and only the text
    // remains.
    EXPECT_EQ(achievement.to_json_string_for_protocol(764),
              R"({"text":"t","hoverEvent":{"action":"show_achievement","value":"achievement.x"}})");
    EXPECT_EQ(achievement.to_json_string_for_protocol(765), R"({"text":"t"})");
    EXPECT_EQ(achievement.to_json_string_for_protocol(770), R"({"text":"t"})");

    const ChatComponent number = with_hover(HoverAction::show_text, "5");
    // A number is no component, so the 1.21.5 form turns it into the string "5". At 740, with no
    // other hover to force a rewrite, it stays the number 5.
    EXPECT_EQ(number.to_json_string_for_protocol(770),
              R"({"hover_event":{"action":"show_text","value":"5"},"text":"t"})");
    EXPECT_EQ(number.to_json_string_for_protocol(740),
              R"({"text":"t","hoverEvent":{"action":"show_text","value":5}})");
    // Here show_entity forces the rewrite, so the same number moves to "contents". The entity
    // payload is an old-style string and stays under "value".
    EXPECT_EQ(ChatComponent::text("r")
                  .extra(number)
                  .extra(with_hover(HoverAction::show_entity, "\"e\""))
                  .to_json_string_for_protocol(740),
              R"({"extra":[{"hoverEvent":{"action":"show_text","contents":5},"text":"t"},)"
              R"({"hoverEvent":{"action":"show_entity","value":"e"},"text":"t"}],"text":"r"})");
}

// Goes straight to the converter, past the decision whether a rewrite is needed, so a case gets
// the 1.16 form even where the public call would keep the old one.
std::string form_1_16(const ChatComponent& c, std::int32_t p) {
    return common::write_json(component_to_1_16_to_1_21_4_json_value(c, p));
}
std::string form_1_21_5(const ChatComponent& c) {
    return common::write_json(component_to_1_21_5_json_value(c));
}

// A string payload is either a plain item id, which becomes an object with "id", or old item text
// such as "{id:stone}". The latter passes through under "value" at 740 and is dropped at 765 and
// in the 1.21.5 form.
TEST(ChatProtocolJson, ShowItem) {
    const ChatComponent snbt = with_hover(HoverAction::show_item, R"("{id:stone}")");
    EXPECT_EQ(form_1_16(snbt, 740),
              R"({"hoverEvent":{"action":"show_item","value":"{id:stone}"},"text":"t"})");
    EXPECT_EQ(form_1_16(snbt, 765), R"({"text":"t"})");
    EXPECT_EQ(form_1_21_5(snbt), R"({"text":"t"})");

    const ChatComponent bare = with_hover(HoverAction::show_item, R"("minecraft:stone")");
    EXPECT_EQ(
        form_1_16(bare, 765),
        R"({"hoverEvent":{"action":"show_item","contents":{"id":"minecraft:stone"}},"text":"t"})");
    EXPECT_EQ(form_1_21_5(bare),
              R"({"hover_event":{"action":"show_item","id":"minecraft:stone"},"text":"t"})");

    // The item format changes at 766. At 765 "tag" is kept, "components" is dropped, and a count
    // of 0, "5" or 2.9 is left out, while 150 passes as it is. From 766 on "tag" goes,
    // "components" stays and the count is forced into 1 to 99: 0 becomes 1, 150 becomes 99, 2.9
    // becomes 2 and the string "5" becomes 1. The 1.21.5 form puts the same members beside
    // "action".
    const struct {
        std::string_view payload;
        std::string_view at_765, at_766, at_770;
    } cases[] = {
        {R"({"id":"minecraft:stone","count":0,"tag":"{}","components":{"a":1}})",
         R"({"id":"minecraft:stone","tag":"{}"})",
         R"({"components":{"a":1},"count":1,"id":"minecraft:stone"})",
         R"({"action":"show_item","components":{"a":1},"count":1,"id":"minecraft:stone"})"},
        {R"({"id":"minecraft:stone","count":150})", R"({"count":150,"id":"minecraft:stone"})",
         R"({"count":99,"id":"minecraft:stone"})",
         R"({"action":"show_item","count":99,"id":"minecraft:stone"})"},
        {R"({"id":"minecraft:stone","count":"5"})", R"({"id":"minecraft:stone"})",
         R"({"count":1,"id":"minecraft:stone"})",
         R"({"action":"show_item","count":1,"id":"minecraft:stone"})"},
        {R"({"id":"minecraft:stone","count":2.9,"tag":5})", R"({"id":"minecraft:stone"})",
         R"({"count":2,"id":"minecraft:stone"})",
         R"({"action":"show_item","count":2,"id":"minecraft:stone"})"},
    };
    for (const auto& c : cases) {
        const ChatComponent item = with_hover(HoverAction::show_item, c.payload);
        EXPECT_EQ(form_1_16(item, 765),
                  std::string(R"({"hoverEvent":{"action":"show_item","contents":)") +
                      std::string(c.at_765) + R"(},"text":"t"})")
            << c.payload;
        EXPECT_EQ(form_1_16(item, 766),
                  std::string(R"({"hoverEvent":{"action":"show_item","contents":)") +
                      std::string(c.at_766) + R"(},"text":"t"})")
            << c.payload;
        EXPECT_EQ(form_1_21_5(item),
                  std::string(R"({"hover_event":)") + std::string(c.at_770) + R"(,"text":"t"})")
            << c.payload;
    }
    // Without a valid id there is no item to show: a capital letter, a missing id, an array and a
    // number all lose the hover in both forms.
    for (std::string_view bad : {R"({"id":"Stone"})", R"({"count":1})", R"([1])", "5"}) {
        const ChatComponent item = with_hover(HoverAction::show_item, bad);
        EXPECT_EQ(form_1_16(item, 740), R"({"text":"t"})") << bad;
        EXPECT_EQ(form_1_21_5(item), R"({"text":"t"})") << bad;
    }
}

// The 1.16 form names the entity kind "type" and its UUID "id"; the 1.21.5 form calls them "id"
// and "uuid". Mixing the two up would still give well-formed JSON, so the strings are compared in
// full. UUID text is rewritten to lower case with hyphens.
TEST(ChatProtocolJson, ShowEntity) {
    const ChatComponent pig = with_hover(
        HoverAction::show_entity,
        R"({"type":"minecraft:pig","id":"0123456789ABCDEF0123456789ABCDEF","name":{"text":"P","color":"red"}})");
    EXPECT_EQ(
        form_1_16(pig, 740),
        R"({"hoverEvent":{"action":"show_entity","contents":{"id":"01234567-89ab-cdef-0123-456789abcdef",)"
        R"("name":{"color":"red","text":"P"},"type":"minecraft:pig"}},"text":"t"})");
    EXPECT_EQ(
        form_1_21_5(pig),
        R"({"hover_event":{"action":"show_entity","id":"minecraft:pig","name":{"color":"red","text":"P"},)"
        R"("uuid":"01234567-89ab-cdef-0123-456789abcdef"},"text":"t"})");

    // A UUID may also be four signed 32-bit integers and is then kept as an array. The last one,
    // 2147483647, is the largest that fits.
    const ChatComponent ints = with_hover(HoverAction::show_entity,
                                          R"({"type":"pig","id":[1,-2,3,2147483647],"name":"n"})");
    EXPECT_EQ(
        form_1_21_5(ints),
        R"({"hover_event":{"action":"show_entity","id":"pig","name":"n","uuid":[1,-2,3,2147483647]},"text":"t"})");
    // This payload already uses the newer names, without "type", and is turned back for 1.16.
    // White space and braces around the UUID are accepted, and a name that is a number is left
    // out.
    const ChatComponent by_uuid = with_hover(
        HoverAction::show_entity,
        R"({"id":"minecraft:pig","uuid":" {01234567-89ab-cdef-0123-456789ABCDEF} ","name":5})");
    EXPECT_EQ(
        form_1_16(by_uuid, 740),
        R"({"hoverEvent":{"action":"show_entity","contents":{"id":"01234567-89ab-cdef-0123-456789abcdef","type":"minecraft:pig"}},"text":"t"})");
    // Rejected here are three integers instead of four, a "type" whose UUID sits under "uuid", a
    // capital in the type, 4.0 because it is not an integer, 2147483648 because it is one past the
    // 32-bit range, and text that is no UUID.
    for (std::string_view bad :
         {R"({"type":"minecraft:pig","id":[1,2,3]})",
          R"({"type":"minecraft:pig","uuid":"0123456789abcdef0123456789abcdef"})",
          R"({"type":"Pig","id":"0123456789abcdef0123456789abcdef"})",
          R"({"type":"pig","id":[1,2,3,4.0]})", R"({"type":"pig","id":[1,2,3,2147483648]})",
          R"({"type":"pig","id":"nope"})"}) {
        const ChatComponent e = with_hover(HoverAction::show_entity, bad);
        EXPECT_EQ(form_1_16(e, 740), R"({"text":"t"})") << bad;
        EXPECT_EQ(form_1_21_5(e), R"({"text":"t"})") << bad;
    }
    // An old-style string payload is passed on up to 764 and dropped from 765, at the same limit
    // as the achievement hover.
    const ChatComponent legacy = with_hover(HoverAction::show_entity, R"("{name:\"x\"}")");
    EXPECT_EQ(form_1_16(legacy, 764),
              R"({"hoverEvent":{"action":"show_entity","value":"{name:\"x\"}"},"text":"t"})");
    EXPECT_EQ(form_1_16(legacy, 765), R"({"text":"t"})");
}

// The 1.21.5 form gives the click value a name that depends on the action: "url", "command",
// "page" or "value". A URL that does not pass the checks removes the click member altogether,
// while a bad page number falls back to 1 and a command is only stripped of characters.
TEST(ChatProtocolJson, Form1215Clicks) {
    // URLs need http or https in any letter case, a host that is not empty and a port that fits,
    // so 99999 fails although an empty port passes. A percent sign needs two hex digits after it.
    // Letters outside ASCII are allowed, but the wide space U+3000 and broken UTF-8 are not. In
    // commands only the section sign and control characters go, so "§ahi" leaves "ahi". For pages,
    // "2147483648" is past the 32-bit range and gives 1, as do "0" and "-3".
    const struct {
        ClickAction action;
        std::string value;
        std::string_view click;  // empty: no click member
    } cases[] = {
        {ClickAction::open_url, "https://example.com/a%20b",
         R"({"action":"open_url","url":"https://example.com/a%20b"})"},
        {ClickAction::open_url, "HTTP://example.com",
         R"({"action":"open_url","url":"HTTP://example.com"})"},
        {ClickAction::open_url, "javascript:alert(1)", ""},
        {ClickAction::open_url, "https://exa mple.com", ""},
        {ClickAction::open_url, "https://example.com:99999/", ""},
        {ClickAction::open_url, "http://[::1]:25565/x",
         R"({"action":"open_url","url":"http://[::1]:25565/x"})"},
        {ClickAction::open_url, "https://example.com:/",
         R"({"action":"open_url","url":"https://example.com:/"})"},
        {ClickAction::open_url, "https://", ""},
        {ClickAction::open_url, "https://a/%2", ""},
        {ClickAction::open_url, "https://a/%zz", ""},
        {ClickAction::open_url, "https://a/[b]", ""},
        {ClickAction::open_url, "https://u@", ""},
        {ClickAction::open_url, "https://u@h@i", ""},
        {ClickAction::open_url, "https://[u]@h", ""},
        {ClickAction::open_url, "https://[1.2.3.4]", ""},
        {ClickAction::open_url, "https://[::1", ""},
        {ClickAction::open_url, "https://:80", ""},
        {ClickAction::open_url, "https://a{b}", ""},
        {ClickAction::open_url, "https://例え.jp/パス",
         R"({"action":"open_url","url":"https://例え.jp/パス"})"},
        {ClickAction::open_url, "https://a.b/\u3000x", ""},
        {ClickAction::open_url, "https://a.b/\xFF", ""},
        {ClickAction::open_url, "https://user:pw@host:8080/p?q#f",
         R"({"action":"open_url","url":"https://user:pw@host:8080/p?q#f"})"},
        {ClickAction::run_command, "/say §ahi\nthere\x7f",
         R"({"action":"run_command","command":"/say ahithere"})"},
        {ClickAction::suggest_command, "/msg \xC2\x85x",
         R"({"action":"suggest_command","command":"/msg x"})"},
        {ClickAction::change_page, "7", R"({"action":"change_page","page":7})"},
        {ClickAction::change_page, " 7 ", R"({"action":"change_page","page":7})"},
        {ClickAction::change_page, "+7", R"({"action":"change_page","page":7})"},
        {ClickAction::change_page, "0", R"({"action":"change_page","page":1})"},
        {ClickAction::change_page, "-3", R"({"action":"change_page","page":1})"},
        {ClickAction::change_page, "abc", R"({"action":"change_page","page":1})"},
        {ClickAction::change_page, "2147483648", R"({"action":"change_page","page":1})"},
        {ClickAction::change_page, "+-3", R"({"action":"change_page","page":1})"},
        {ClickAction::copy_to_clipboard, "c b", R"({"action":"copy_to_clipboard","value":"c b"})"},
    };
    for (const auto& c : cases) {
        // An empty click column stands for a component reduced to its text.
        const std::string expected =
            c.click.empty() ? std::string(R"({"text":"t"})")
                            : R"({"click_event":)" + std::string(c.click) + R"(,"text":"t"})";
        EXPECT_EQ(with_click(c.action, c.value).to_json_string_for_protocol(770), expected)
            << c.value;
    }
    // The 1.16 form keeps the protocol-47 click object whatever its value.
    ChatComponent c = with_click(ClickAction::open_url, "javascript:x")
                          .hover_event(HoverEvent{HoverAction::show_item, JsonValue("stone")});
    // The show_item hover is what forces the 1.16 form at 740; the click object goes along
    // unchanged.
    EXPECT_EQ(
        c.to_json_string_for_protocol(740),
        R"({"clickEvent":{"action":"open_url","value":"javascript:x"},"hoverEvent":{"action":"show_item","contents":{"id":"stone"}},"text":"t"})");
}

// When text and a translation key are both set, the 1.21.5 form keeps the text and drops the key,
// though the arguments stay. A component with neither still writes an empty text.
TEST(ChatProtocolJson, BaseMembers) {
    ChatComponent both = ChatComponent::text("t");
    both.translate() = "k";
    both.with().push_back(ChatComponent::text("a"));
    EXPECT_EQ(form_1_21_5(both), R"({"text":"t","with":[{"text":"a"}]})");
    ChatComponent key_only;
    key_only.translate() = "k";
    key_only.italic() = false;
    key_only.insertion() = "i";
    EXPECT_EQ(form_1_16(key_only, 740), R"({"insertion":"i","italic":false,"translate":"k"})");
    EXPECT_EQ(form_1_21_5(ChatComponent()), R"({"text":""})");
    const ChatComponent text_hover =
        with_hover(HoverAction::show_text, R"({"text":"h","color":"#ABCDEF"})");
    // At 770 the hex colour is kept but written in lower case.
    EXPECT_EQ(
        form_1_21_5(text_hover),
        R"({"hover_event":{"action":"show_text","value":{"color":"#abcdef","text":"h"}},"text":"t"})");
    // An array of numbers is no component, so its JSON text is shown as a plain string.
    EXPECT_EQ(form_1_21_5(with_hover(HoverAction::show_text, "[1]")),
              R"({"hover_event":{"action":"show_text","value":"[1]"},"text":"t"})");
}

// Exercises the small checks behind the two converters on their own, at their limits.
TEST(ChatProtocolJson, Helpers) {
    for (std::string_view ok : {"minecraft:stone", "stone", "a:b/c", "a_b.c-d"})
        EXPECT_TRUE(is_valid_resource_id(ok)) << ok;
    // At most one colon is allowed, neither side of it may be empty, capitals are refused, and a
    // slash may stand only after the colon: "a:b/c" passes, "a/b:c" does not.
    for (std::string_view bad : {"Minecraft:stone", ":stone", "minecraft:", "a/b:c", "a:b:c", ""}) {
        EXPECT_FALSE(is_valid_resource_id(bad)) << bad;
    }
    // Numbers end up in 1 to 99 with the fraction cut off, so 2.9 gives 2 and -0.5 gives 1.
    // 18446744073709551615 and 1e300 do not fit an int and must still give 99 rather than wrap. A
    // count that is not a number becomes 1.
    const struct {
        std::string_view count;
        int clamped;
    } counts[] = {
        {"0", 1},    {"5", 5},    {"150", 99},   {"-7", 1},    {"18446744073709551615", 99},
        {"2.9", 2},  {"-0.5", 1}, {"1e300", 99}, {"\"3\"", 1}, {"null", 1},
        {"true", 1}, {"[]", 1},   {"{}", 1}};
    for (const auto& c : counts) {
        JsonValue object =
            JsonValue::parse(std::string(R"({"count":)") + std::string(c.count) + "}");
        clamp_show_item_count(object);
        EXPECT_EQ(object["count"], c.clamped) << c.count;
    }
    // Clamping must not invent a count: an object without one stays empty.
    JsonValue no_count = JsonValue::object();
    clamp_show_item_count(no_count);
    EXPECT_TRUE(no_count.empty());
    // The literal is split because a hex escape takes in all hex digits that follow, so the "c"
    // would become part of \x9F. U+009F is the last control character of its block and is removed;
    // U+00A0, right after it, is kept.
    EXPECT_EQ(sanitize_command_str("a\x01§b\xC2\x9F"
                                   "c\xC2\xA0é"),
              "abc\xC2\xA0é");
    EXPECT_EQ(normalize_uuid_json(JsonValue("urn:uuid:01234567-89AB-CDEF-0123-456789ABCDEF")),
              JsonValue("01234567-89ab-cdef-0123-456789abcdef"));
    // A value that is neither UUID text nor an array of integers gives nullopt, which lets the
    // caller drop the hover.
    EXPECT_EQ(normalize_uuid_json(JsonValue(5)), std::nullopt);
}

}  // namespace
}  // namespace orvane::types
