// Tests of the strict JSON reader, the record helpers and the compact writer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orvane/common/json.hpp"

namespace orvane::common {
namespace {

std::string nested_arrays(std::size_t depth, std::string_view inner = "\"x\"") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(JsonParse, AcceptsValuesWithSurroundingWhiteSpace) {
    const struct {
        std::string_view text;
        std::string_view compact;
    } cases[] = {
        {"  {\"b\" : 1, \"a\" : [true, null, -2, 1.5]} \n", R"({"a":[true,null,-2,1.5],"b":1})"},
        {"\"\\u00e9\\n\"", "\"\xC3\xA9\\n\""},
        {"\t[]\r\n", "[]"},
        {"18446744073709551615", "18446744073709551615"},
        {"3.0", "3.0"},
    };
    for (const auto& c : cases) {
        auto v = parse_json(c.text);
        ASSERT_TRUE(v) << c.text << ": " << v.error().to_string();
        EXPECT_EQ(write_json(*v), c.compact) << c.text;
    }
}

TEST(JsonParse, ReportsErrorsWithLineAndColumn) {
    const struct {
        std::string_view text;
        std::string_view message;
        JsonPosition position;
    } cases[] = {
        {"\"a\" x", "trailing characters", {1, 5}},
        {"{}\n\n  {}", "trailing characters", {3, 3}},
        {"{\"a\":1,\"a\":2}", "duplicate key `a`", {1, 10}},
        {"[1,\n2,\n[[", "", {3, 2}},
    };
    for (const auto& c : cases) {
        auto v = parse_json(c.text);
        ASSERT_FALSE(v) << c.text;
        if (!c.message.empty()) {
            EXPECT_EQ(v.error().message(), c.message) << c.text;
        }
        EXPECT_EQ(v.error().position(), std::optional<JsonPosition>(c.position)) << c.text;
    }
    auto bad = parse_json("{\"a\" 1}");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message().find("syntax error"), std::string::npos)
        << bad.error().message();
    EXPECT_EQ(bad.error().to_string(), bad.error().message() + " at line 1 column 7");
}

TEST(JsonParse, DuplicateKeysMayKeepTheLast) {
    auto v = parse_json(R"({"a":1,"a":2})", /*keep_last_duplicate=*/true);
    ASSERT_TRUE(v);
    EXPECT_EQ(write_json(*v), R"({"a":2})");
}

TEST(JsonParse, NestingLimit) {
    EXPECT_TRUE(parse_json(nested_arrays(127)));
    auto deep = parse_json(nested_arrays(128));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().to_string(), "recursion limit exceeded at line 1 column 128");
    // Far beyond what a skip may nest: refused without exhausting anything.
    auto huge = parse_json(std::string(100000, '['));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().message(), "recursion limit exceeded");
}

TEST(JsonParse, RefusesMalformedText) {
    for (std::string_view text : {"", " ", "[1,]", "{\"a\":}", "tru", "\"\xFF\"", "\"a\nb\"", "01",
                                  "[1 2]", "1e400", "\"\\ud800\"", "/*c*/1", "{\"a\":1,}",
                                  "\xEF\xBB\xBF"
                                  "1"}) {
        EXPECT_FALSE(parse_json(text)) << text;
    }
}

TEST(JsonReader, SkipsDeepValuesWithoutCounting) {
    const std::string text = "{\"skip\":" + nested_arrays(200) + ",\"keep\":\"v\"}";
    auto reader = JsonReader::from_text(text);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->begin_object());
    std::string kept;
    while (auto key = reader->next_key()) {
        if (*key == "keep") {
            kept = *reader->read_string();
        } else {
            reader->skip();
        }
    }
    EXPECT_EQ(kept, "v");
    EXPECT_TRUE(reader->done());
    EXPECT_EQ(reader->depth(), 0u);
}

TEST(JsonReader, ReadValueCountsFromTheCurrentDepth) {
    const std::string text = "[[" + nested_arrays(126, "1") + "]]";
    auto reader = JsonReader::from_text(text);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->begin_array());
    ASSERT_TRUE(reader->next_element());
    auto v = reader->read_value();
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message(), "recursion limit exceeded");
}

struct Property {
    std::string name;
    std::string value;
    std::optional<std::string> signature;
};

JsonResult<Property> read_property(JsonReader& r) {
    static constexpr JsonFieldKey keys[] = {
        {"name", 0}, {"value", 1}, {"signature", 2}, {"sig", 2}};
    Property p;
    bool has_name = false;
    bool has_value = false;
    if (auto open = r.begin_object("struct Property"); !open) return std::unexpected(open.error());
    auto filled = read_fields(r, keys, [&](unsigned field) -> JsonResult<void> {
        switch (field) {
            case 0: {
                auto s = r.read_string();
                if (!s) return std::unexpected(s.error());
                p.name = *s;
                has_name = true;
                return {};
            }
            case 1: {
                auto s = r.read_string();
                if (!s) return std::unexpected(s.error());
                p.value = *s;
                has_value = true;
                return {};
            }
            default: {
                auto s = r.read_optional_string();
                if (!s) return std::unexpected(s.error());
                p.signature = *s;
                return {};
            }
        }
    });
    if (!filled) return std::unexpected(filled.error());
    if (!has_name) return std::unexpected(r.missing_field("name"));
    if (!has_value) return std::unexpected(r.missing_field("value"));
    return p;
}

TEST(JsonRecords, MessageFamily) {
    const struct {
        std::string_view text;
        std::string_view error;  // empty: reads
    } cases[] = {
        {R"({"name":"a","value":"b","signature":null,"other":{"x":[1]}})", ""},
        {R"({"value":"b"})", "missing field `name` at line 1 column 13"},
        {R"({"name":"a"})", "missing field `value` at line 1 column 12"},
        {R"({"name":"a","name":"b","value":"c"})", "duplicate field `name` at line 1 column 18"},
        {R"({"name":"a","value":"b","signature":null,"sig":"s"})",
         "duplicate field `signature` at line 1 column 46"},
        {R"({"name":5,"value":"b"})",
         "invalid type: integer `5`, expected a string at line 1 column 9"},
        {R"({"name":-1.5,"value":"b"})",
         "invalid type: floating point `-1.5`, expected a string at line 1 column 12"},
        {R"({"name":true,"value":"b"})",
         "invalid type: boolean `true`, expected a string at line 1 column 12"},
        {R"({"name":[],"value":"b"})",
         "invalid type: sequence, expected a string at line 1 column 9"},
        {R"("x\"y")",
         "invalid type: string \"x\\\"y\", expected struct Property at line 1 column 6"},
        {"null", "invalid type: null, expected struct Property at line 1 column 4"},
    };
    for (const auto& c : cases) {
        auto reader = JsonReader::from_text(c.text);
        ASSERT_TRUE(reader) << c.text;
        auto p = read_property(*reader);
        if (c.error.empty()) {
            ASSERT_TRUE(p) << c.text << ": " << p.error().to_string();
            EXPECT_EQ(p->name, "a");
            EXPECT_FALSE(p->signature);
        } else {
            ASSERT_FALSE(p) << c.text;
            EXPECT_EQ(p.error().to_string(), c.error);
        }
    }
}

TEST(JsonRecords, ValuesInMemoryCarryNoPosition) {
    auto value = JsonValue::parse(R"({"name":"a","value":7})");
    auto reader = JsonReader::from_value(value);
    auto p = read_property(reader);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().to_string(), "invalid type: integer `7`, expected a string");
    EXPECT_FALSE(p.error().position());
}

TEST(JsonRecords, VariantsAndLengths) {
    static constexpr std::string_view names[] = {"open_url", "run_command", "change_page"};
    auto reader = JsonReader::from_text(R"(["run_command","Open_url"])");
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->begin_array());
    EXPECT_EQ(reader->remaining_elements(), 2u);
    ASSERT_TRUE(reader->next_element());
    EXPECT_EQ(reader->read_variant(names), 1u);
    ASSERT_TRUE(reader->next_element());
    auto miss = reader->read_variant(names);
    ASSERT_FALSE(miss);
    EXPECT_EQ(
        miss.error().message(),
        "unknown variant `Open_url`, expected one of `open_url`, `run_command`, `change_page`");
    EXPECT_EQ(json_one_of({"a"}), "`a`");
    EXPECT_EQ(json_one_of({"a", "b"}), "`a` or `b`");
    EXPECT_EQ(json_invalid_length_message(0, "struct X with 5 elements"),
              "invalid length 0, expected struct X with 5 elements");
}

TEST(JsonReader, FromValueWalksDeepValuesIteratively) {
    JsonValue v = "x";
    for (int i = 0; i < 10000; ++i) v = JsonValue::array({std::move(v)});
    auto reader = JsonReader::from_value(v);
    reader.skip();
    EXPECT_TRUE(reader.done());
}

TEST(JsonWriter, EscapesOnlyWhatItMust) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\n\t\r\b\f\x01\x1f\x7f", "\"\\n\\t\\r\\b\\f\\u0001\\u001f\x7f\""},
        {"\xC2\xA7"
         "a\xE4\xB8\xAD\xF0\x9F\x98\x80",
         "\"\xC2\xA7"
         "a\xE4\xB8\xAD\xF0\x9F\x98\x80\""},
        {"a\xFF"
         "b\xC0\xAF",
         "\"a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(JsonWriter, KeysInAscendingByteOrder) {
    JsonValue v = JsonValue::object();
    v["text"] = "x";
    v["bold"] = true;
    v["color"] = "red";
    v["\xC3\xA9"] = 1;
    v["Z"] = nullptr;
    EXPECT_EQ(write_json(v),
              "{\"Z\":null,\"bold\":true,\"color\":\"red\",\"text\":\"x\",\"\xC3\xA9\":1}");
    EXPECT_EQ(json_number_text(JsonValue(3.0)), "3.0");
    EXPECT_EQ(json_number_text(JsonValue(-2)), "-2");
}

}  // namespace
}  // namespace orvane::common

namespace orvane::common {
namespace {

TEST(JsonBox, CopiesDeeplyAndHoldsNullWhenEmpty) {
    JsonBox a = JsonValue::parse(R"({"k":[1,2]})");
    JsonBox b = a;
    (*b)["k"].push_back(3);
    EXPECT_EQ(write_json(*a), R"({"k":[1,2]})");
    EXPECT_NE(a, b);
    JsonBox moved = std::move(b);
    EXPECT_TRUE(b->is_null());  // NOLINT: a moved-from box reads as null
    EXPECT_EQ(write_json(*moved), R"({"k":[1,2,3]})");
    EXPECT_EQ(JsonBox(), JsonBox(JsonValue(nullptr)));
}

}  // namespace
}  // namespace orvane::common
