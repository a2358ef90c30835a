/*
 * Runs a table of texts through append_escaped(), each under its own set of rules, and compares
 * the whole output byte for byte. Quotes, backslashes and control bytes below 0x20 are escaped
 * even with default rules; the flags add to that or change the hex case. The same input recurs
 * under different rules to show which flag makes the difference.
 */
#include "orvane/common/escape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orvane::common {
namespace {

struct Case {
    std::string_view text;
    EscapeRules rules;
    std::string_view escaped;
};

constexpr EscapeRules kJson{.replace_invalid_utf8 = true};
constexpr EscapeRules kToml{.upper_hex = true, .escape_delete = true, .replace_invalid_utf8 = true};
constexpr EscapeRules kSnbt{.escape_delete = true, .escape_c1 = true};

TEST(Escape, EachRuleChangesOnlyItsOwnBytes) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the literal's length; without it "\0" would become an empty view.
    // Invalid input gets one replacement per byte, so the cut-off "\xE2\x82" yields two.
    const Case cases[] = {
        {"Orvane DizEraz", {}, "Orvane DizEraz"},
        {"say \"hi\" \\ twin_keeps", {}, "say \\\"hi\\\" \\\\ twin_keeps"},
        {"\b\t\n\f\r", {}, "\\b\\t\\n\\f\\r"},
        {"a\x01z\x1f"sv, {}, "a\\u0001z\\u001f"},
        {"\0"sv, {}, "\\u0000"},
        {"\x1f"sv, kToml, "\\u001F"},
        {"\x7f"sv, {}, "\x7f"},
        {"\x7f"sv, kToml, "\\u007F"},
        {"\x7f"sv, kSnbt, "\\u007f"},
        {"\xC2\x85|\xC2\xA7"sv, kSnbt, "\\u0085|\xC2\xA7"},
        {"\xC2\x85"sv, kJson, "\xC2\x85"},
        {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE"sv, kJson,
         "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE"},
        {"a\xFFz"sv, {}, "a\xFFz"},
        {"a\xFFz"sv, kSnbt, "a\xFFz"},
        {"a\xFFz"sv, kJson, "a\xEF\xBF\xBDz"},
        {"\xC0\x80|\xED\xA0\x80|\xE2\x82"sv, kToml,
         "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80"sv, kJson, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        // Starting from a non-empty string proves that the call appends and leaves earlier text
        // alone.
        std::string out = "<";
        append_escaped(out, c.text, c.rules);
        EXPECT_EQ(out, "<" + std::string(c.escaped)) << ::testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace orvane::common
