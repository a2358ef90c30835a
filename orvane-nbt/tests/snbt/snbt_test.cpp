// SNBT writer: scalar forms, arrays, keys, escapes and the depth placeholder.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>
#include <sstream>

#include "orvane/nbt/snbt.hpp"

using namespace orvane::nbt;

namespace {

struct Case {
    // Expected text is compared byte for byte, including the type suffix that tells 7 from 7b or
    // 7L.
    NbtTag tag;
    std::string text;
};

class SnbtValues : public testing::TestWithParam<Case> {};

TEST_P(SnbtValues, WritesTheText) {
    // The free function and the member are checked against the same text, so the two entry points
    // cannot drift apart.
    EXPECT_EQ(snbt::to_snbt(GetParam().tag), GetParam().text);
    EXPECT_EQ(GetParam().tag.to_snbt(), GetParam().text);
}

// Numbers are written with the fewest digits that suit their own width, so 0.1f does not show the
// tail it would have as a double, and without an exponent even at 1e20. An End tag writes nothing,
// which is why a list of two gives only the comma.
INSTANTIATE_TEST_SUITE_P(
    Table, SnbtValues,
    testing::Values(
        Case{NbtTag(std::int8_t{-128}), "-128b"}, Case{NbtTag(std::int16_t{300}), "300s"},
        Case{NbtTag(7), "7"}, Case{NbtTag(std::int64_t{-5}), "-5L"}, Case{NbtTag(1.0f), "1f"},
        Case{NbtTag(0.1f), "0.1f"}, Case{NbtTag(0.5), "0.5d"},
        Case{NbtTag(std::numeric_limits<double>::quiet_NaN()), "NaNd"},
        Case{NbtTag(-std::numeric_limits<float>::infinity()), "-inff"},
        Case{NbtTag(std::numeric_limits<double>::infinity()), "infd"}, Case{NbtTag(-0.0), "-0d"},
        Case{NbtTag(1e20), "100000000000000000000d"}, Case{NbtTag(1e-7), "0.0000001d"},
        Case{NbtTag(NbtByteArray{1, -1}), "[B;1b,-1b]"}, Case{NbtTag(NbtIntArray{}), "[I;]"},
        Case{NbtTag(NbtIntArray{1, -2}), "[I;1,-2]"}, Case{NbtTag(NbtLongArray{5}), "[L;5L]"},
        Case{NbtTag(NbtList{}), "[]"}, Case{NbtTag(NbtCompound{}), "{}"},
        Case{NbtTag(NbtList{NbtTag(1), NbtTag(std::int16_t{2})}), "[1,2s]"}, Case{NbtTag(), ""},
        Case{NbtTag(NbtList{NbtTag(), NbtTag()}), "[,]"}));

TEST(Snbt, CompoundInKeyOrder) {
    NbtCompound display;
    display.insert("Name", "Sword");
    NbtCompound item;
    item.insert("display", display);
    item.insert("Unbreakable", std::int8_t{1});
    // Keys come out in byte order, not in the order of insertion: U is 0x55 and d is 0x64, so
    // Unbreakable precedes display.
    EXPECT_EQ(item.to_snbt(), "{Unbreakable:1b,display:{Name:\"Sword\"}}");
}

TEST(Snbt, KeysAreQuotedUnlessPlain) {
    NbtCompound c;
    c.insert("minecraft:stone", 1);
    c.insert("a b", 2);
    c.insert("", 3);
    c.insert("\xC3\xA9", 4);
    c.insert("Az09_-.+", 5);
    // An empty key is quoted too, since bare it would vanish. The two bytes of the last key lie
    // above ASCII, so it sorts after the others.
    EXPECT_EQ(c.to_snbt(), "{\"\":3,Az09_-.+:5,\"a b\":2,\"minecraft:stone\":1,\"\xC3\xA9\":4}");
}

TEST(Snbt, StringEscapes) {
    std::string out;
    snbt::write_quoted_str("\t\"\\", out);
    EXPECT_EQ(out, "\"\\t\\\"\\\\\"");
    // The count of 15 covers the bytes of the literal exactly and must change with it. The NUL is
    // added apart from it.
    const std::string in =
        std::string("\x01\x7f\xC2\x85\xC2\xA0'\xE4\xB8\xAD\x1b\b\n\f\r", 15) + std::string(1, '\0');
    // C2 85 is the control character U+0085 and is escaped, while C2 A0, the apostrophe and the
    // three-byte character pass through unchanged.
    EXPECT_EQ(snbt::to_snbt(NbtTag(in)),
              "\"\\u0001\\u007f\\u0085\xC2\xA0'\xE4\xB8\xAD\\u001b\\b\\n\\f\\r\\u0000\"");
}

TEST(Snbt, DeepListsBecomePlaceholder) {
    // innermost: a list with 513 enclosing lists
    NbtTag t(NbtList{});
    // Each pass wraps the value once more, so 513 passes around the empty list make 514 nested
    // lists.
    for (int i = 0; i < 513; ++i) t = NbtTag(NbtList{std::move(t)});
    const std::string text = snbt::to_snbt(t);
    // The outer 513 lists keep their brackets and only the 514th is replaced, so the text stays
    // balanced.
    EXPECT_EQ(text, std::string(513, '[') + "\"...\"" + std::string(513, ']'));
    // One level less is written in full.
    const NbtTag shallower = (*t.as_list())[0];
    EXPECT_EQ(snbt::to_snbt(shallower), std::string(513, '[') + std::string(513, ']'));
}

TEST(Snbt, DeepCompoundsBecomePlaceholder) {
    NbtCompound c;
    for (int i = 0; i < 600; ++i) {
        NbtCompound outer;
        // The old value moves into the new outer compound before c is assigned again, so the
        // nesting grows without copying the whole chain on each pass.
        outer.insert("a", std::move(c));
        c = std::move(outer);
    }
    const std::string text = c.to_snbt();
    // 600 levels lie well past the limit, so this checks that the cut happens and that the outer
    // braces still close, not where the cut falls.
    EXPECT_NE(text.find("\"...\""), std::string::npos);
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
}

TEST(Snbt, StandardTextOutputIsSnbt) {
    NbtCompound c;
    c.insert("x", 1);
    std::ostringstream os;
    os << c << ' ' << NbtTag(std::int8_t{2});
    EXPECT_EQ(os.str(), "{x:1} 2b");
    EXPECT_EQ(fmt::format("{}|{}", c, NbtTag(std::int16_t{3})), "{x:1}|3s");
}

}  // namespace
