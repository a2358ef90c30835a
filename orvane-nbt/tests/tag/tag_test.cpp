// NBT value model: typed getters, insert/remove, key order, equality, copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvane/nbt/tag.hpp"

using namespace orvane::nbt;

namespace {

TEST(NbtCompound, GettersAnswerOnlyForTheirOwnType) {
    NbtCompound c;
    // A stored Short is not widened: get_int and get_long answer nothing, although 5 would fit in
    // both.
    c.insert("lvl", std::int16_t{5});
    EXPECT_EQ(c.get_short("lvl"), 5);
    EXPECT_FALSE(c.get_int("lvl"));
    EXPECT_FALSE(c.get_long("lvl"));
    EXPECT_FALSE(c.get_byte("lvl"));
    EXPECT_TRUE(c.contains_key("lvl"));

    c.insert("f", 1.5f);
    EXPECT_EQ(c.get_float("f"), 1.5f);
    EXPECT_FALSE(c.get_double("f"));

    c.insert("ints", NbtIntArray{1, 2});
    EXPECT_FALSE(c.get_byte_array("ints"));
    EXPECT_FALSE(c.get_u8_array("ints"));
    ASSERT_TRUE(c.get_int_array("ints"));
    EXPECT_EQ(c.get_int_array("ints")->size(), 2u);

    c.insert("s", "text");
    EXPECT_EQ(c.get_str("s"), "text");
    EXPECT_FALSE(c.get_list("s"));
    // A compound is handed out as a pointer, so a wrong type or an absent key gives nullptr here
    // where the value getters give an empty optional.
    EXPECT_EQ(c.get_compound("s"), nullptr);
    EXPECT_FALSE(c.get_str("absent"));
    EXPECT_EQ(c.get("absent"), nullptr);
}

TEST(NbtCompound, KeysMatchExactly) {
    NbtCompound c;
    c.insert("name", "x");
    EXPECT_EQ(c.get("Name"), nullptr);
    EXPECT_NE(c.get("name"), nullptr);
    // The empty string is an ordinary key, not a sign of a missing one.
    c.insert("", std::int8_t{1});
    EXPECT_EQ(c.get_byte(""), 1);
}

TEST(NbtCompound, InsertConvertsAndReplaces) {
    NbtCompound c;
    EXPECT_FALSE(c.insert("k", std::int8_t{1}).has_value());
    // Inserting under an existing key hands back the displaced tag, and the type may change with
    // it: Byte 1 goes out and Int 7 comes in, with the size still 1.
    auto old = c.insert("k", 7);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(*old, NbtTag(std::int8_t{1}));
    EXPECT_EQ(c.size(), 1u);
    EXPECT_EQ(c.get_int("k"), 7);
    c.insert("l", std::int64_t{9});
    EXPECT_EQ(c.get_long("l"), 9);
    std::string owned = "own";
    c.insert("s", owned);
    c.insert("v", std::string_view("view"));
    EXPECT_EQ(c.get_str("s"), "own");
    EXPECT_EQ(c.get_str("v"), "view");
    NbtCompound inner;
    inner.insert("x", 1);
    // The compound is copied in, so the later change through get_compound_mut reaches the stored
    // one, which grows to 2 entries, while inner keeps 1.
    c.insert("c", inner);
    ASSERT_NE(c.get_compound("c"), nullptr);
    c.get_compound_mut("c")->insert("y", 2);
    EXPECT_EQ(c.get_compound("c")->size(), 2u);
    EXPECT_EQ(inner.size(), 1u);
}

TEST(NbtCompound, WalksKeysInByteOrder) {
    NbtCompound c;
    for (const char* k : {"ench", "display", "Unbreakable", "HideFlags", "_x", "\xC3\xA9", "Hide"})
        c.insert(k, 1);
    std::vector<std::string> keys;
    for (const auto& [k, v] : c) keys.push_back(k);
    // Upper case (0x41 to 0x5A) sorts before the underscore (0x5F), which sorts before lower case
    // (0x61 on). A prefix such as Hide precedes HideFlags, and C3 comes last only because bytes
    // compare as unsigned.
    EXPECT_EQ(keys, (std::vector<std::string>{"Hide", "HideFlags", "Unbreakable", "_x", "display",
                                              "ench", "\xC3\xA9"}));
}

TEST(NbtCompound, U8ArraysReinterpretBytes) {
    NbtCompound c;
    const std::vector<std::uint8_t> bytes = {0, 127, 128, 255};
    // The bytes keep their bit patterns and only the reading changes: 128 is seen as -128 and 255
    // as -1 through the signed getter, and the unsigned getter gives the input back.
    c.insert_u8_array("b", bytes);
    auto signed_view = c.get_byte_array("b");
    ASSERT_TRUE(signed_view);
    EXPECT_EQ(std::vector<std::int8_t>(signed_view->begin(), signed_view->end()),
              (std::vector<std::int8_t>{0, 127, -128, -1}));
    EXPECT_EQ(c.get_u8_array("b"), bytes);
    auto old = c.insert_u8_array("b", std::vector<std::uint8_t>{1});
    EXPECT_TRUE(old.has_value());
}

TEST(NbtCompound, RemoveAbsentChangesNothing) {
    NbtCompound c;
    c.insert("a", 1);
    // This copy is the reference for the check after the failed remove, so a change to any entry
    // would be noticed and not just a change in size.
    const NbtCompound before = c;
    EXPECT_FALSE(c.remove("b").has_value());
    EXPECT_EQ(c, before);
    auto taken = c.remove("a");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->as_int(), 1);
    EXPECT_TRUE(c.empty());
}

TEST(NbtTag, EqualityFollowsIdAndIeeeRules) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN differs from itself, so a tag or document holding one cannot be checked with EXPECT_EQ,
    // even against its own copy.
    EXPECT_NE(NbtTag(nan), NbtTag(nan));
    // The two zeros are equal as tags even though their SNBT texts differ, so equal tags do not
    // promise equal text.
    EXPECT_EQ(NbtTag(0.0), NbtTag(-0.0));
    // The type takes part in equality: 1 as a Byte, Short, Int or Long gives four different tags.
    EXPECT_NE(NbtTag(std::int8_t{1}), NbtTag(std::int16_t{1}));
    EXPECT_NE(NbtTag(1), NbtTag(std::int64_t{1}));
    EXPECT_EQ(NbtTag(), NbtTag::end());
    EXPECT_NE(NbtTag(NbtList{NbtTag(1), NbtTag(2)}), NbtTag(NbtList{NbtTag(2), NbtTag(1)}));
    EXPECT_EQ(NbtTag(NbtList{}), NbtTag(NbtList{}));
    // Both are empty, but their ids differ, so they are unequal.
    EXPECT_NE(NbtTag(NbtList{}), NbtTag(NbtCompound{}));
    EXPECT_EQ(NbtTag::from("x"), NbtTag(std::string("x")));
    EXPECT_TRUE(NbtTag(3).eq(NbtTag(3)));
}

TEST(NbtTag, IdsMatchVariants) {
    EXPECT_EQ(NbtTag().id(), TagId::End);
    EXPECT_EQ(NbtTag(std::int8_t{}).id(), TagId::Byte);
    EXPECT_EQ(NbtTag(std::int16_t{}).id(), TagId::Short);
    EXPECT_EQ(NbtTag(0).id(), TagId::Int);
    EXPECT_EQ(NbtTag(std::int64_t{}).id(), TagId::Long);
    EXPECT_EQ(NbtTag(0.f).id(), TagId::Float);
    EXPECT_EQ(NbtTag(0.0).id(), TagId::Double);
    EXPECT_EQ(NbtTag(NbtByteArray{}).id(), TagId::ByteArray);
    EXPECT_EQ(NbtTag("s").id(), TagId::String);
    EXPECT_EQ(NbtTag(NbtList{}).id(), TagId::List);
    EXPECT_EQ(NbtTag(NbtCompound{}).id(), TagId::Compound);
    EXPECT_EQ(NbtTag(NbtIntArray{}).id(), TagId::IntArray);
    EXPECT_EQ(NbtTag(NbtLongArray{}).id(), TagId::LongArray);
    // These are checked at compile time. Without the restriction, a bool or an unsigned value
    // could turn silently into some number tag whose id the caller did not choose.
    static_assert(!std::is_constructible_v<NbtTag, bool>);
    static_assert(!std::is_constructible_v<NbtTag, unsigned>);
}

TEST(NbtCompound, InsertionOrderDoesNotMatterForEquality) {
    NbtCompound a, b;
    a.insert("x", 1);
    a.insert("y", "two");
    b.insert("y", "two");
    b.insert("x", 1);
    EXPECT_EQ(a, b);
    // Replacing one value is enough to break equality, which shows that values are compared and
    // not just the key sets.
    b.insert("x", 2);
    EXPECT_NE(a, b);
}

TEST(NbtCompound, CopiesAreDeep) {
    NbtCompound src;
    NbtCompound inner;
    inner.insert("n", 1);
    src.insert("inner", inner);
    src.insert("list", NbtList{NbtTag(inner)});
    NbtCompound copy = src;
    // The edits are made below the top level, in a nested compound and in a list, because a copy
    // that shared its children would pass a test that touched only top-level keys.
    copy.get_compound_mut("inner")->insert("n", 2);
    copy.get_mut("list")->as_list_mut()->push_back(NbtTag(3));
    EXPECT_EQ(src.get_compound("inner")->get_int("n"), 1);
    EXPECT_EQ(src.get_list("list")->size(), 1u);
    // The other direction is checked as well: a key added to the source must not appear in the
    // copy.
    src.insert("new", 1);
    EXPECT_FALSE(copy.contains_key("new"));
    NbtTag t(src);
    NbtTag c = t.clone();
    // The original is changed after cloning, so the clone must hold its own compound to still find
    // the key.
    t.as_compound_mut()->remove("inner");
    EXPECT_TRUE(c.as_compound()->contains_key("inner"));
}

}  // namespace
