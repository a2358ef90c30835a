// Tests of the TOML record binder: reading rules, messages and the pretty writer.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvane/common/toml_escape.hpp"
#include "orvane/common/toml_record.hpp"

namespace orvane::common {

enum class Colour { Red, Green };

// The binding below makes x and y required, so their zeros serve C++ code and the writer tests,
// while the zero of yaw is also what a document without that key gets.
struct Point {
    double x = 0;
    double y = 0;
    float yaw = 0;
};

struct Row {
    bool on = true;
    double level = 15.0;
    std::string action = "setback";
};

// The member initialisers are the defaults that the reader keeps for missing keys. Many expected
// texts below spell them out, so changing a value here means changing those tests too.
struct Sample {
    std::string name = "world";
    std::uint32_t count = 100;
    std::int32_t offset = 256;
    std::uint8_t small = 10;
    std::uint64_t big = 5;
    std::int64_t seed = 0;
    bool flag = false;
    double range = 32.0;
    std::optional<std::string> url;
    std::vector<std::string> list = {"a", "b"};
    Colour colour = Colour::Red;
    Point spawn;
    std::vector<Point> points;
    // The default entry differs from a default Row in level and action, so a test can tell whether
    // an entry came from here or was built from the row defaults.
    std::map<std::string, Row> rows = {{"fly", Row{true, 25.0, "kick"}}};

    bool operator==(const Sample&) const = default;
};

// Exact comparison is intended: the values used in these tests survive reading and writing without
// rounding differences.
bool operator==(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y && a.yaw == b.yaw;
}
bool operator==(const Row& a, const Row& b) {
    return a.on == b.on && a.level == b.level && a.action == b.action;
}

// The reader accepts each spelling in variants and lists them in this order in its "unknown
// variant" message, while the writer uses text. GREEN is a second spelling of Green, so it reads
// as Green and would be written back as "green".
template <>
struct TomlEnum<Colour> {
    static constexpr std::string_view name = "Colour";
    static constexpr std::array<std::pair<std::string_view, Colour>, 3> variants{
        {{"red", Colour::Red}, {"green", Colour::Green}, {"GREEN", Colour::Green}}};
    static std::string_view text(Colour c) { return c == Colour::Red ? "red" : "green"; }
};

// Field order is also the position in the array form: [0.5, 65] sets x and y and leaves yaw at its
// default. An array that ends before a required field is a length error instead.
template <>
struct TomlRecord<Point> {
    static constexpr std::string_view name = "Point";
    static constexpr auto fields() {
        return std::tuple{toml_required("x", &Point::x), toml_required("y", &Point::y),
                          toml_field("yaw", &Point::yaw)};
    }
};

template <>
struct TomlRecord<Row> {
    static constexpr std::string_view name = "Row";
    static constexpr auto fields() {
        return std::tuple{toml_field("on", &Row::on), toml_field("level", &Row::level),
                          toml_field("action", &Row::action)};
    }
};

// This order gives both the positions of the array form and the order of the written keys. The
// fields written as tables stand last, since in TOML a plain key after a table header would belong
// to that table.
template <>
struct TomlRecord<Sample> {
    static constexpr std::string_view name = "Sample";
    static constexpr auto fields() {
        return std::tuple{
            toml_field("name", &Sample::name),     toml_field("count", &Sample::count),
            toml_field("offset", &Sample::offset), toml_field("small", &Sample::small),
            toml_field("big", &Sample::big),       toml_field("seed", &Sample::seed),
            toml_field("flag", &Sample::flag),     toml_field("range", &Sample::range),
            toml_field("url", &Sample::url),       toml_field("list", &Sample::list),
            toml_field("colour", &Sample::colour), toml_field("spawn", &Sample::spawn),
            toml_field("points", &Sample::points), toml_field("rows", &Sample::rows)};
    }
};

struct Root {
    Sample sample;
    bool operator==(const Root&) const = default;
};

template <>
struct TomlRecord<Root> {
    static constexpr std::string_view name = "Root";
    static constexpr auto fields() { return std::tuple{toml_field("sample", &Root::sample)}; }
};

namespace {

// Returns the bare reason without position or quoted line. The marker for success equals none of
// the expected reasons, so a text that is wrongly accepted shows up as a mismatch.
std::string reason_of(std::string_view text) {
    auto r = read_toml<Root>(text);
    if (r) return "<ok>";
    return r.error().reason();
}

TEST(TomlRecord, EmptyDocumentGivesDefaults) {
    auto r = read_toml<Root>("");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, Root{});
}

// Keys are matched with their case, so Count is unknown and its string value raises no type error
// against the integer field count. Unknown values of other types, such as the date, are skipped as
// well.
TEST(TomlRecord, MissingKeysKeepDefaultsAndUnknownKeysAreSkipped) {
    auto r = read_toml<Root>(
        "whatever = [1, {x = 'y'}]\n[sample]\ncount = 50\nCount = 'no'\nunknown = 1979-05-27\n"
        "[elsewhere]\nx = 1\n");
    ASSERT_TRUE(r) << r.error().message();
    Root expected;
    expected.sample.count = 50;
    EXPECT_EQ(*r, expected);
}

// Covers the alternative spellings: an integer for a floating-point field, a one-key table with an
// empty body for an enum, and arrays in place of records. The key Fly also shows that map keys
// keep their case.
TEST(TomlRecord, ReadsEveryKindOfField) {
    auto r = read_toml<Root>(R"(
[sample]
name = "中文"
offset = -1
big = 9223372036854775807
seed = -5
flag = true
range = 7
url = ""
list = []
colour = { GREEN = {} }
spawn = [0.5, 65]
points = [{ x = 1, y = 2, yaw = 90.5 }, [3, 4]]
[sample.rows.Fly]
on = false
)");
    ASSERT_TRUE(r) << r.error().message();
    const Sample& s = r->sample;
    EXPECT_EQ(s.name, "中文");
    EXPECT_EQ(s.offset, -1);
    // This is the largest signed 64-bit value, 2^63 - 1, the top of the range that the writer also
    // accepts for an unsigned field.
    EXPECT_EQ(s.big, 9223372036854775807ull);
    EXPECT_EQ(s.seed, -5);
    EXPECT_TRUE(s.flag);
    EXPECT_EQ(s.range, 7.0);
    // An empty string that is present must stay distinct from a missing key, which would leave the
    // optional empty.
    ASSERT_TRUE(s.url.has_value());
    EXPECT_EQ(*s.url, "");
    EXPECT_TRUE(s.list.empty());
    EXPECT_EQ(s.colour, Colour::Green);
    EXPECT_EQ(s.spawn, (Point{0.5, 65, 0}));
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.points[0], (Point{1, 2, 90.5f}));
    EXPECT_EQ(s.points[1], (Point{3, 4, 0}));
    // A present map replaces the default entries; a row's missing keys take the row default.
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows.at("Fly"), (Row{false, 15.0, "setback"}));
}

// The array holds fourteen values for the fourteen fields of Sample, and the fifteenth, 'extra',
// is ignored rather than refused.
TEST(TomlRecord, ArrayFormFillsFieldsInOrder) {
    auto r = read_toml<Root>(
        "sample = ['n', 7, -3, 1, 2, 3, true, 1.5, 'u', ['x'], 'green', [1, 2], [], {}, 'extra']");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->sample.name, "n");
    EXPECT_EQ(r->sample.count, 7u);
    EXPECT_EQ(r->sample.url, "u");
    EXPECT_EQ(r->sample.colour, Colour::Green);
    EXPECT_TRUE(r->sample.rows.empty());

    // A short array is accepted here because no field of Sample is required; the rest keep their
    // defaults. For Point, [1] fails because y is required.
    auto short_form = read_toml<Root>("sample = ['n']");
    ASSERT_TRUE(short_form);
    EXPECT_EQ(short_form->sample.count, 100u);
}

TEST(TomlRecord, ArrayOfTablesReadsAListOfRecords) {
    auto r = read_toml<Root>(
        "[[sample.points]]\nx = 1\ny = 2\n[[sample.points]]\nx = 3\ny = 4\nyaw = 1e3\n");
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->sample.points.size(), 2u);
    EXPECT_EQ(r->sample.points[1], (Point{3, 4, 1000.0f}));
    auto missing = read_toml<Root>("[[sample.points]]\nx = 1\ny = 2\n[[sample.points]]\nx = 3\n");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().reason(), "missing field `y`");
    EXPECT_EQ(missing.error().span().line, 4u);
}

// A date-time counts as a table without any known key. Sample then keeps all its defaults, while
// Point fails because its x is required.
TEST(TomlRecord, DateTimeInPlaceOfRecordReadsAsEmptyTable) {
    auto r = read_toml<Root>("sample = 1979-05-27T07:32:00Z");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, Root{});
    EXPECT_EQ(reason_of("sample = { spawn = 07:32:00 }"), "missing field `x`");
}

// The wording separates two faults: a wrong TOML type is an "invalid type", and a right type
// outside the range of the field is an "invalid value". The range rows sit just past the limit:
// 4294967296 is 2^32 for u32, 256 is 2^8 for u8 and 2147483648 is 2^31 for i32.
TEST(TomlRecord, ReasonsForBadValues) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"sample = 5", "invalid type: integer `5`, expected struct Sample"},
        {"sample = 'x'", "invalid type: string \"x\", expected struct Sample"},
        {"[sample]\ncount = -1", "invalid value: integer `-1`, expected u32"},
        {"[sample]\ncount = 4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"[sample]\ncount = 1.5", "invalid type: floating point `1.5`, expected u32"},
        {"[sample]\ncount = '5'", "invalid type: string \"5\", expected u32"},
        {"[sample]\nsmall = 256", "invalid value: integer `256`, expected u8"},
        {"[sample]\noffset = 2147483648", "invalid value: integer `2147483648`, expected i32"},
        {"[sample]\nbig = -1", "invalid value: integer `-1`, expected u64"},
        {"[sample]\nname = 1", "invalid type: integer `1`, expected a string"},
        {"[sample]\nflag = 'true'", "invalid type: string \"true\", expected a boolean"},
        {"[sample]\nflag = 1", "invalid type: integer `1`, expected a boolean"},
        {"[sample]\nrange = true", "invalid type: boolean `true`, expected f64"},
        {"[sample]\nlist = 'a'", "invalid type: string \"a\", expected a sequence"},
        {"[sample]\nlist = [1]", "invalid type: integer `1`, expected a string"},
        {"[sample]\nrows = []", "invalid type: sequence, expected a map"},
        {"[sample]\nrows = { fly = 1 }", "invalid type: integer `1`, expected struct Row"},
        {"[sample]\ncolour = 'Red'",
         "unknown variant `Red`, expected one of `red`, `green`, `GREEN`"},
        {"[sample]\ncolour = 0", "invalid type: integer `0`, expected enum Colour"},
        {"[sample]\ncolour = { blue = {} }",
         "unknown variant `blue`, expected one of `red`, `green`, `GREEN`"},
        {"[sample]\ncolour = { red = 1 }", "invalid type: integer `1`, expected unit variant"},
        {"[sample]\ncolour = { red = [1] }", "invalid type: sequence, expected unit variant"},
        {"[sample]\ncolour = {}",
         "invalid length 0, expected a table with exactly one key naming a variant of enum Colour"},
        {"[sample]\nspawn = { y = 1 }", "missing field `x`"},
        {"[sample]\nspawn = [1]", "invalid length 1, expected struct Point with 3 elements"},
        {"[sample]\nspawn = []", "invalid length 0, expected struct Point with 3 elements"},
        {"[sample]\npoints = [{ x = 1 }]", "missing field `y`"},
        {"[sample]\nspawn = [1, 'a']", "invalid type: string \"a\", expected f64"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed text tells which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(reason_of(c.text), c.reason) << c.text;
}

// A missing field is named although its key does not occur, as in sample.spawn.x. A bad element of
// a record in array form takes the field name (sample.spawn.y), while a list element takes its
// index (sample.list[1]). An array that is too short names just the record, a key with a space is
// quoted, and a syntax error has an empty path.
TEST(TomlRecord, ErrorsNameTheKeyTheyLieUnder) {
    struct Case {
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"sample = 5", "sample"},
        {"[sample]\ncount = 'twenty'", "sample.count"},
        {"[sample]\nspawn = { y = 1 }", "sample.spawn.x"},
        {"[sample]\nspawn = [1, 'a']", "sample.spawn.y"},
        {"[sample]\nspawn = [1]", "sample.spawn"},
        {"[sample]\nlist = ['a', 2]", "sample.list[1]"},
        {"[[sample.points]]\nx = 1\ny = 2\n[[sample.points]]\nx = 'far'\ny = 2",
         "sample.points[1].x"},
        {"[sample.rows.fly]\nlevel = 'high'", "sample.rows.fly.level"},
        {"[sample.rows.\"far jump\"]\non = 1", "sample.rows.\"far jump\".on"},
        {"a = [", ""},
    };
    for (const auto& c : cases) {
        auto r = read_toml<Root>(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().key_path(), c.key) << c.text;
    }
}

TEST(TomlRecord, MessageQuotesTheLineWithCarets) {
    auto r = read_toml<Root>("# settings\n[sample]\ncount = -12\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "TOML parse error at line 3, column 9\n"
              "  |\n"
              "3 | count = -12\n"
              "  |         ^^^\n"
              "invalid value: integer `-12`, expected u32");
    EXPECT_EQ(r.error().span().line, 3u);
    EXPECT_EQ(r.error().span().column, 9u);
}

// The parser stops at the semicolon. After the tab stand eleven code points, so eleven spaces
// precede the caret; counting the three bytes of 中 would give thirteen. The tab is copied into the
// caret line so that both lines indent alike.
TEST(TomlRecord, MessageCountsCodePointsAndKeepsTabs) {
    auto r = read_toml<Root>("[sample]\n\tname = '中' ; flag = 1");
    ASSERT_FALSE(r);
    const std::string m = r.error().message();
    EXPECT_NE(m.find("2 | \tname = '中' ; flag = 1\n  | \t           ^\n"), std::string::npos) << m;
}

// With no value to mark, the carets run under the whole table header, fourteen characters here.
TEST(TomlRecord, MissingFieldPointsAtTheTable) {
    auto r = read_toml<Root>("[sample.spawn]\ny = 1\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "TOML parse error at line 1, column 1\n"
              "  |\n"
              "1 | [sample.spawn]\n"
              "  | ^^^^^^^^^^^^^^\n"
              "missing field `x`");
}

// The inputs are a repeated key, an unclosed string, a second value on one line, an integer beyond
// 64 bits and a byte that is not UTF-8. None of the keys belongs to Root, so skipping unknown keys
// does not excuse broken syntax.
TEST(TomlRecord, SyntaxErrorsNameLineAndColumn) {
    for (const char* text : {"a = 1\na = 2\n", "x = \"unterminated\n", "[t]\nk = 1 2\n",
                             "n = 99999999999999999999\n", "s = \"\xff\"\n"}) {
        auto r = read_toml<Root>(text);
        ASSERT_FALSE(r) << text;
        EXPECT_GT(r.error().span().line, 0u) << text;
        // rfind with start position 0 can match at the very beginning alone, which makes this a
        // prefix test.
        EXPECT_EQ(r.error().message().rfind("TOML parse error at line ", 0), 0u) << text;
    }
    auto dup = read_toml<Root>("[sample]\nflag = true\nflag = false\n");
    ASSERT_FALSE(dup);
    // The error lies at the second occurrence of the key, not at the first.
    EXPECT_EQ(dup.error().span().line, 3u);
    EXPECT_NE(dup.error().message().find("3 | flag = false"), std::string::npos)
        << dup.error().message();
}

// The debug form carries the bare reason, not the message with the quoted line. "sample = " is
// nine characters long, hence column 10.
TEST(TomlRecord, DebugForm) {
    auto r = read_toml<Root>("sample = 5");
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.error().debug(),
        "TomlError { message: \"invalid type: integer `5`, expected struct Sample\", line: 1, "
        "column: 10 }");
}

TEST(TomlWriter, PrettyForm) {
    Root root;
    root.sample.url = "https://x";
    root.sample.points = {Point{1, 2, 0.5f}};
    // The default entry "fly" stays in the map and this adds a second one. std::map sorts its
    // keys, so "fly" is written first, and the space in "my check" forces quotes in the header.
    root.sample.rows["my check"] = Row{};
    auto text = write_toml(root);
    ASSERT_TRUE(text) << text.error().message;
    // A list of two goes over several lines with a comma after its last item, whole floating-point
    // values keep a ".0", and each table header follows a blank line.
    EXPECT_EQ(*text,
              "[sample]\n"
              "name = \"world\"\n"
              "count = 100\n"
              "offset = 256\n"
              "small = 10\n"
              "big = 5\n"
              "seed = 0\n"
              "flag = false\n"
              "range = 32.0\n"
              "url = \"https://x\"\n"
              "list = [\n"
              "    \"a\",\n"
              "    \"b\",\n"
              "]\n"
              "colour = \"red\"\n"
              "\n"
              "[sample.spawn]\n"
              "x = 0.0\n"
              "y = 0.0\n"
              "yaw = 0.0\n"
              "\n"
              "[[sample.points]]\n"
              "x = 1.0\n"
              "y = 2.0\n"
              "yaw = 0.5\n"
              "\n"
              "[sample.rows.fly]\n"
              "on = true\n"
              "level = 25.0\n"
              "action = \"kick\"\n"
              "\n"
              "[sample.rows.\"my check\"]\n"
              "on = true\n"
              "level = 15.0\n"
              "action = \"setback\"\n");
    auto back = read_toml<Root>(*text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, root);
}

// A list with one item stays on its line. Empty containers must still be written: a missing key
// would bring back the defaults on reading, here "a" and "b" for the list and "fly" for the map,
// and the comparison at the end would fail.
TEST(TomlWriter, ShortListsStayOnOneLineAndEmptyMapKeepsItsHeader) {
    Root root;
    root.sample.list = {"only"};
    root.sample.rows.clear();
    auto text = write_toml(root);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("list = [\"only\"]\n"), std::string::npos);
    EXPECT_NE(text->find("\n[sample.rows]\n"), std::string::npos) << *text;
    root.sample.list.clear();
    text = write_toml(root);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("list = []\n"), std::string::npos);
    auto back = read_toml<Root>(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, root);
}

// Whole numbers get ".0" so that they remain floats in TOML. Moderate magnitudes are written out
// in full, as 1e21 and 1e-7 show, while 1e-300 and -1.5e300 take an exponent.
TEST(TomlWriter, FloatsAndIntegers) {
    Root root;
    const std::pair<double, const char*> cases[] = {
        {32.0, "32.0"},          {1.5, "1.5"},
        {-0.0, "-0.0"},          {1e21, "1000000000000000000000.0"},
        {1e-7, "0.0000001"},     {1e-300, "1.0e-300"},
        {-1.5e300, "-1.5e+300"}, {INFINITY, "inf"},
        {-INFINITY, "-inf"},     {NAN, "nan"}};
    for (const auto& [v, t] : cases) {
        root.sample.range = v;
        auto text = write_toml(root);
        ASSERT_TRUE(text);
        // The key in front and the newline behind make the match cover the whole value, so "1.5"
        // cannot match the start of a longer number.
        EXPECT_NE(text->find(std::string("range = ") + t + "\n"), std::string::npos) << t;
        auto back = read_toml<Root>(*text);
        ASSERT_TRUE(back) << back.error().message();
        // NaN is unequal to itself, so it needs its own test.
        if (std::isnan(v)) {
            EXPECT_TRUE(std::isnan(back->sample.range));
        } else {
            EXPECT_EQ(back->sample.range, v);
            // -0.0 and 0.0 compare equal, so the sign has to be checked separately.
            EXPECT_EQ(std::signbit(back->sample.range), std::signbit(v));
        }
    }
    root.sample.range = 1;
    // This is 2^63, one more than a signed 64-bit integer holds. It fits the C++ field but is
    // refused by the writer, and resetting range above leaves it as the sole cause of failure.
    root.sample.big = 9223372036854775808ull;
    auto text = write_toml(root);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "out-of-range value for u64 type");
}

TEST(TomlWriter, StringsAreEscapedBasicStrings) {
    Root root;
    root.sample.name = "a\"b\\c\n\t\x01\x7f§中";
    auto text = write_toml(root);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("name = \"a\\\"b\\\\c\\n\\t\\u0001\\u007F§中\"\n"), std::string::npos)
        << *text;
    auto back = read_toml<Root>(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sample.name, root.sample.name);

    // The record writer refuses text that is not UTF-8, unlike toml_basic_string, which puts
    // replacement characters in its place.
    root.sample.name = "bad \xff";
    text = write_toml(root);
    ASSERT_FALSE(text);
}

// Letters, digits, '-' and '_' can stand bare. An empty key, a non-ASCII key and a key with a dot
// need quotes; without them a.b would mean key b inside table a.
TEST(TomlEscape, KeysAndInvalidBytes) {
    EXPECT_EQ(toml_key("fly"), "fly");
    EXPECT_EQ(toml_key("a-b_9"), "a-b_9");
    EXPECT_EQ(toml_key(""), "\"\"");
    EXPECT_EQ(toml_key("a.b"), "\"a.b\"");
    EXPECT_EQ(toml_key("中"), "\"中\"");
    // Each bad byte gets its own U+FFFD: one for FF and two for the unfinished E4 B8. The encoded
    // surrogate below gives three in the same way.
    EXPECT_EQ(toml_basic_string("x\xffy\xe4\xb8"), "\"x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_EQ(toml_basic_string("\xed\xa0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace orvane::common
