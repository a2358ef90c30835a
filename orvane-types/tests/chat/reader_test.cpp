// Chat JSON reader and the click and hover event readers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orvane/types/chat.hpp"

namespace orvane::types {
namespace {

using common::JsonValue;

// Feeds JSON to the chat reader and compares the rewritten JSON, or the error, with an expected
// string. Most tests are tables of input and outcome; reread, click and hover flatten success and
// failure into one string, so accepted and refused inputs can share a table. click and hover wrap
// their input in a one-field chat object, which sends the event readers through the whole chat
// reader. Other tests start from a JSON value in memory, where errors have no line and column.
// Depth tests build their input by repetition.
std::string nested(std::size_t depth, std::string_view inner) {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// Reads text and writes it back in the protocol-47 form, or gives the error.
std::string reread(std::string_view text) {
    auto c = ChatComponent::from_json_str(text);
    if (!c) return "error: " + c.error().to_string();
    return c->to_json_string();
}

// Each row pairs an accepted spelling with its normal form. An array makes its first element the
// parent and appends the others to that element's extra, after whatever it already holds, so a
// with extra x, followed by b, gives a with extra x and b. Null fields, an empty extra and the
// colour reset vanish on writing, while an explicit false stays. Keys come out in a fixed order
// whatever the input order.
TEST(ChatReader, Shapes) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {R"("hi")", R"({"text":"hi"})"},
        {R"("§c")", R"({"text":"§c"})"},
        {"[]", R"({"text":""})"},
        {R"(["a","b",["c","d"]])",
         R"({"text":"a","extra":[{"text":"b"},{"text":"c","extra":[{"text":"d"}]}]})"},
        {R"([{"text":"a","extra":["x"]},"b"])",
         R"({"text":"a","extra":[{"text":"x"},{"text":"b"}]})"},
        {R"({"translate":"k","with":["s",{"text":"o"}]})",
         R"({"translate":"k","with":[{"text":"s"},{"text":"o"}]})"},
        {R"({"text":"x","color":"#FFaa00"})", R"({"text":"x","color":"#ffaa00"})"},
        {R"({"text":"x","color":"reset"})", R"({"text":"x"})"},
        {R"({"text":"x","color":null,"bold":null,"italic":false})",
         R"({"text":"x","italic":false})"},
        {R"({"text":"x","extra":[]})", R"({"text":"x"})"},
        {R"({"skip":{"a":[1,{"b":null}]},"x":[[]],"text":"t"})", R"({"text":"t"})"},
        {R"({"text":"t","u":1,"u":2})", R"({"text":"t"})"},
        {R"({"text":"t","click_event":{"action":"open_url","url":"https://a.b"}})",
         R"({"text":"t","clickEvent":{"action":"open_url","value":"https://a.b"}})"},
        {R"({"text":"t","hover_event":{"action":"show_text","contents":{"text":"h"}},"clickEvent":null})",
         R"({"text":"t","hoverEvent":{"action":"show_text","value":{"text":"h"}}})"},
        {" \"a\" \n\t\r", R"({"text":"a"})"},
        {R"({"text":"t","insertion":"i","obfuscated":true,"strikethrough":false,"underlined":true})",
         R"({"text":"t","underlined":true,"strikethrough":false,"obfuscated":true,"insertion":"i"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(reread(c.in), c.out) << c.in;
}

// An empty object leaves text unset, but an empty array becomes a component whose text is the
// empty string. Both text() and equality must keep the two apart.
TEST(ChatReader, EmptyObjectHasNoText) {
    auto object = ChatComponent::from_json_str("{}");
    auto array = ChatComponent::from_json_str("[]");
    ASSERT_TRUE(object && array);
    EXPECT_EQ(object->text(), std::nullopt);
    EXPECT_EQ(array->text(), "");
    EXPECT_NE(*object, *array);
    // Both keys are unknown, so their nested contents are passed over and the object still counts
    // as having no text.
    auto skipped = ChatComponent::from_json_str(R"({"a":{"b":[1,2]},"c":[]})");
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->text(), std::nullopt);
}

// Positions point at the last byte read when the error was found: in {"text":5} the 5 is at column
// 9, and a repeated key is reported at its closing quote. A null still counts as a first use of
// the key. Colours are judged only after the whole object has been read, so {"color":"#FFF"} fails
// at the closing brace, column 16, and a wrong type in a later field wins over a bad colour.
TEST(ChatReader, Errors) {
    // One array more than the reader accepts: the error falls on the 128th opening bracket, hence
    // column 128.
    const std::string too_deep = nested(128, "\"x\"");
    // 200 arrays under an unknown key, well past the limit for chat components, show that skipped
    // values are not held to it.
    const std::string deep_skip = "{\"skip\":" + nested(200, "1") + ",\"text\":\"ok\"}";
    const struct {
        std::string_view in;
        // Empty means that some refusal is enough and the wording is left open. Text without a
        // position is compared with the message alone; text containing " at line " must match the
        // full error.
        std::string_view error;
    } cases[] = {
        {"5",
         "invalid type: integer `5`, expected a Minecraft JSON chat string, array, or object at "
         "line 1 column 1"},
        {"null",
         "invalid type: null, expected a Minecraft JSON chat string, array, or object at line 1 "
         "column 4"},
        {"[true]",
         "invalid type: boolean `true`, expected a Minecraft JSON chat string, array, or object at "
         "line 1 column 5"},
        {R"({"extra":[1.5]})",
         "invalid type: floating point `1.5`, expected a Minecraft JSON chat string, array, or "
         "object at line 1 column 13"},
        {R"({"text":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        {R"({"bold":"true"})",
         "invalid type: string \"true\", expected a boolean at line 1 column 14"},
        {R"({"extra":null})", "invalid type: null, expected a sequence at line 1 column 13"},
        {R"({"extra":"x"})", "invalid type: string \"x\", expected a sequence at line 1 column 12"},
        {R"({"with":{}})", "invalid type: map, expected a sequence at line 1 column 9"},
        {R"({"text":"a","text":"b"})", "duplicate field `text` at line 1 column 18"},
        {R"({"text":null,"text":"b"})", "duplicate field `text` at line 1 column 19"},
        {R"({"clickEvent":null,"click_event":null})",
         "duplicate field `clickEvent` at line 1 column 32"},
        {R"({"hover_event":null,"hoverEvent":null})",
         "duplicate field `hoverEvent` at line 1 column 32"},
        {R"({"color":"#FFF"})", "invalid hex chat color: #FFF at line 1 column 16"},
        {R"({"color":"#GGGGGG"})", "invalid hex chat color: #GGGGGG"},
        {R"({"color":"#ffaa001"})", "invalid hex chat color: #ffaa001"},
        {R"({"color":"ffaa00"})", "unknown chat color: ffaa00"},
        {R"({"color":"Red"})", "unknown chat color: Red"},
        {R"({"color":"grey"})", "unknown chat color: grey"},
        {R"({"color":""})", "unknown chat color: "},
        {R"({"color":"bad","text":5})", "invalid type: integer `5`, expected a string"},
        {"\"a\" b", "trailing characters at line 1 column 5"},
        {"\"a\"\n\n  x", "trailing characters at line 3 column 3"},
        {too_deep, "recursion limit exceeded at line 1 column 128"},
        {R"({"text":"x")", ""},
    };
    for (const auto& c : cases) {
        auto r = ChatComponent::from_json_str(c.in);
        ASSERT_FALSE(r) << c.in;
        if (c.error.empty()) continue;
        const std::string got = r.error().to_string();
        // Colour errors are checked by message when no position is listed.
        if (c.error.find(" at line ") == std::string_view::npos) {
            EXPECT_EQ(r.error().message(), c.error) << c.in;
        } else {
            EXPECT_EQ(got, c.error) << c.in;
        }
    }
    EXPECT_TRUE(ChatComponent::from_json_str(nested(127, "\"x\"")));
    auto skipped = ChatComponent::from_json_str(deep_skip);
    ASSERT_TRUE(skipped) << skipped.error().to_string();
    EXPECT_EQ(skipped->text(), "ok");
}

// Each level of extra opens an object and an array, so chat nested this way reaches the depth
// limit after half as many components as plain arrays do.
TEST(ChatReader, ExtraCostsTwoLevels) {
    // 63 objects each under "extra" take 126 levels; the 64th takes two more.
    auto chain = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += R"({"extra":[)";
        // The parentheses belong to the raw string literal, so this appends only the quoted x and
        // adds no level.
        s += R"("x")";
        for (int i = 0; i < n; ++i) s += "]}";
        return s;
    };
    EXPECT_TRUE(ChatComponent::from_json_str(chain(63)));
    auto deep = ChatComponent::from_json_str(chain(64));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message(), "recursion limit exceeded");
}

// Reads from an already parsed value instead of text. The duplicate check across both spellings of
// one event still applies, but to_string has no position to add.
TEST(ChatReader, FromValueInMemory) {
    auto c =
        ChatComponent::deserialize(JsonValue::parse(R"({"text":"a","bold":true,"extra":["b"]})"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->to_json_string(), R"({"text":"a","bold":true,"extra":[{"text":"b"}]})");
    auto dup =
        ChatComponent::deserialize(JsonValue::parse(R"({"clickEvent":null,"click_event":null})"));
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().to_string(), "duplicate field `clickEvent`");
    // Wrapping one string 300 times goes far past the 128 levels refused in text. The value is
    // built in a loop, so the refusal comes from deserialize and not from a text parser.
    JsonValue deep = "x";
    for (int i = 0; i < 300; ++i) deep = JsonValue::array({std::move(deep)});
    auto too_deep = ChatComponent::deserialize(deep);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().to_string(), "recursion limit exceeded");
}

// Turns a click event into its action name, a space and its value, so
// {"action":"change_page","page":3} becomes change_page 3. Gives none when the component holds no
// event, as with null.
std::string click(std::string_view json) {
    auto c =
        ChatComponent::from_json_str(std::string(R"({"clickEvent":)") + std::string(json) + "}");
    // The message alone is used because positions would count the wrapper text added above.
    if (!c) return "error: " + c.error().message();
    if (!c->click_event()) return "none";
    return std::string(json_name(c->click_event()->action)) + " " + c->click_event()->value;
}

// The value is the first usable one of value, url, command and page, whatever the action is. Null
// falls through to the next, but an empty string counts as present. A page may be a string or a
// number and keeps its spelling, so 3.0 stays 3.0; a boolean, list or null page is ignored. An
// array gives action, value, url, command and page in that order, so
// ["change_page",null,null,null,4] yields 4.
TEST(ClickEventReader, Cases) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {R"({"action":"open_url","value":"x","url":"y"})", "open_url x"},
        {R"({"action":"open_url","url":"y","command":"z"})", "open_url y"},
        {R"({"action":"run_command","command":"/hub lobby","page":1})", "run_command /hub lobby"},
        {R"({"action":"open_url","command":"/hub lobby"})", "open_url /hub lobby"},
        {R"({"action":"change_page","page":3})", "change_page 3"},
        {R"({"action":"change_page","page":"3"})", "change_page 3"},
        {R"({"action":"change_page","page":-2})", "change_page -2"},
        {R"({"action":"change_page","page":3.0})", "change_page 3.0"},
        {R"({"action":"change_page","page":true})", "error: missing field `value`"},
        {R"({"action":"change_page","page":[3]})", "error: missing field `value`"},
        {R"({"action":"change_page","page":null})", "error: missing field `value`"},
        {R"({"action":"change_page","value":3})",
         "error: invalid type: integer `3`, expected a string"},
        {R"({"action":"open_url","value":null,"url":"u"})", "open_url u"},
        {R"({"action":"open_url","value":"","url":"u"})", "open_url "},
        {R"({"value":"v"})", "error: missing field `action`"},
        {R"({"action":"open_url"})", "error: missing field `value`"},
        {R"({"action":"OPEN_URL","value":"v"})",
         "error: unknown variant `OPEN_URL`, expected one of `open_url`, `run_command`, "
         "`suggest_command`, "
         "`change_page`, `copy_to_clipboard`"},
        {R"({"action":" open_url","value":"v"})",
         "error: unknown variant ` open_url`, expected one of `open_url`, `run_command`, "
         "`suggest_command`, "
         "`change_page`, `copy_to_clipboard`"},
        {R"({"action":{"open_url":null},"value":"v"})", "open_url v"},
        {R"({"action":{"open_url":1},"value":"v"})",
         "error: invalid type: integer `1`, expected unit"},
        {R"({"action":"open_url","value":"a","value":"b"})", "error: duplicate field `value`"},
        {R"({"action":null,"action":"open_url"})", "error: expected value"},
        {R"({"action":"open_url","value":"v","other":{"deep":[1]}})", "open_url v"},
        {R"(["suggest_command","/hub lobby"])", "suggest_command /hub lobby"},
        {R"(["open_url"])", "error: missing field `value`"},
        {R"([])", "error: invalid length 0, expected struct ClickEventDe with 5 elements"},
        {R"(["change_page",null,null,null,4])", "change_page 4"},
        {R"(["open_url","a","b","c",1,6])", "error: trailing characters"},
        {R"("open_url")", "error: invalid type: string \"open_url\", expected struct ClickEventDe"},
        {R"({"action":"copy_to_clipboard","value":"c"})", "copy_to_clipboard c"},
        {"null", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(click(c.in), c.out) << c.in;
}

// Some errors are worded differently when the reader walks a value instead of text: the
// six-element array that gives trailing characters above gives a length error here.
TEST(ClickEventReader, ValueInMemoryWording) {
    auto read = [](std::string_view json) -> std::string {
        auto r = common::JsonReader::from_value(JsonValue::parse(json));
        auto e = ClickEvent::read(r);
        return e ? e->value : e.error().to_string();
    };
    EXPECT_EQ(read(R"(["open_url","a","b","c",1,6])"),
              "invalid length 6, expected fewer elements in array");
    EXPECT_EQ(read(R"({"action":5,"value":"v"})"),
              "invalid type: integer `5`, expected string or map");
    EXPECT_EQ(read(R"({"action":{"a":null,"b":null},"value":"v"})"),
              "invalid value: map, expected map with a single key");
    EXPECT_EQ(read(R"({"action":"open_url","value":"v"})"), "v");
}

// Same scheme as click, but the value can be an object as well as a string and is written out as
// JSON again. Object keys are expected in sorted order, so text, color, bold comes out as bold,
// color, text.
std::string hover(std::string_view json) {
    auto c =
        ChatComponent::from_json_str(std::string(R"({"hoverEvent":)") + std::string(json) + "}");
    if (!c) return "error: " + c.error().message();
    if (!c->hover_event()) return "none";
    // An event with no content still carries an empty string, so there is a value to write here.
    return std::string(json_name(c->hover_event()->action)) + " " +
           common::write_json(*c->hover_event()->value);
}

// value wins over contents, and null counts as absent. When neither is given, the remaining keys
// are gathered into an object, which is how id and count of show_item survive; with no keys left
// the value is an empty string. Gathered keys may repeat and the last one wins, so k 1 then k 2
// gives 2, but a repeated value or contents is refused. Unlike a click event, the array form is
// not accepted.
TEST(HoverEventReader, Cases) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {R"({"action":"show_text","value":{"text":"hi","color":"red","bold":true}})",
         R"(show_text {"bold":true,"color":"red","text":"hi"})"},
        {R"({"action":"show_text","contents":{"text":"hi"}})", R"(show_text {"text":"hi"})"},
        {R"({"action":"show_text","value":"a","contents":"b"})", R"(show_text "a")"},
        {R"({"action":"show_item","id":"minecraft:stone","count":2})",
         R"(show_item {"count":2,"id":"minecraft:stone"})"},
        {R"({"action":"show_entity","type":"minecraft:pig","id":"x","name":"y"})",
         R"(show_entity {"id":"x","name":"y","type":"minecraft:pig"})"},
        {R"({"action":"show_entity","k":1,"k":2})", R"(show_entity {"k":2})"},
        {R"({"action":"show_text"})", R"(show_text "")"},
        {R"({"action":"show_text","value":null})", R"(show_text "")"},
        {R"({"action":"show_text","value":"a","zzz":1})", R"(show_text "a")"},
        {R"({"action":"show_achievement","value":"achievement.openInventory"})",
         R"(show_achievement "achievement.openInventory")"},
        {R"({"action":"show_text","value":{"a":1,"a":2}})", R"(show_text {"a":2})"},
        {R"({"value":"v"})", "error: missing field `action`"},
        {R"({"action":"show_text","value":null,"value":"x"})", "error: duplicate field `value`"},
        {R"({"action":"show_text","contents":1,"contents":1})",
         "error: duplicate field `contents`"},
        {R"({"action":"Show_text"})",
         "error: unknown variant `Show_text`, expected one of `show_text`, `show_item`, "
         "`show_entity`, "
         "`show_achievement`"},
        {R"("x")", "error: invalid type: string \"x\", expected struct HoverEventDe"},
        {R"([])", "error: invalid type: sequence, expected struct HoverEventDe"},
        {"null", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(hover(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orvane::types
