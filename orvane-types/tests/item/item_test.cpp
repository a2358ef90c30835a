// Item stacks: NBT readers and builders, stacking rules and stack sizes.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "orvane/nbt/io.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/types/item.hpp"

namespace orvane::types {
namespace {

using nbt::NbtCompound;
using nbt::NbtList;
using nbt::NbtTag;
using Bytes = std::vector<std::uint8_t>;

// Encodes with a root name that is present but empty, so two length bytes follow the tag.
Bytes named(const NbtCompound& c) {
    return nbt::to_bytes("", c).value();
}
// Encodes without any root name. The readers must accept this form as well as the named one.
Bytes nameless(const NbtCompound& c) {
    return nbt::to_network_bytes(c).value();
}

ItemStack stack_with(const NbtCompound& c, std::int16_t id = 276) {
    return ItemStack{id, 1, 0, named(c)};
}

// An ASSERT is only possible in a function returning void, so a failed parse is recorded here and
// the caller goes on with an empty compound.
NbtCompound root_of(const ItemStack& s) {
    auto c = s.nbt_compound();
    EXPECT_TRUE(c.has_value());
    return c.value_or(NbtCompound{});
}

// The C++ type of each value picks the tag type, which is why the tests spell out std::int8_t{1}
// or std::int32_t{4}: a bare number would not show which width is meant.
NbtCompound compound(std::initializer_list<std::pair<std::string, NbtTag>> entries) {
    NbtCompound c;
    for (const auto& [k, v] : entries) c.insert(k, v);
    return c;
}

TEST(ItemDisplay, NameOnlyOnAStackWithoutNbt) {
    const ItemStack s = ItemStack{35, 1, 14, std::nullopt}.with_display("\u00a7aWool", {});
    ASSERT_TRUE(s.nbt.has_value());
    // Named root with the empty name: tag 10, two zero length bytes.
    ASSERT_GE(s.nbt->size(), 3U);
    EXPECT_EQ((*s.nbt)[0], 10);
    EXPECT_EQ((*s.nbt)[1], 0);
    EXPECT_EQ((*s.nbt)[2], 0);
    // Comparing the whole root also proves that an empty lore list leaves no Lore key behind.
    EXPECT_EQ(root_of(s), compound({{"display", compound({{"Name", "\u00a7aWool"}})}}));
    EXPECT_EQ(s.display_name(), "\u00a7aWool");
    EXPECT_TRUE(s.lore().empty());
    EXPECT_EQ(s.item_id, 35);
    EXPECT_EQ(s.damage, 14);

    // Lines given later replace the lore as a whole; an empty lore removes it.
    const std::vector<std::string> two = {"one", "two"};
    // The first call writes three lines and the second two; if they were merged by index, "c"
    // would survive.
    const ItemStack with_lore = s.with_display("n", {"a", "b", "c"}).with_display("n", two);
    EXPECT_EQ(with_lore.lore(), two);
    // An empty name is still written as "", whereas an empty lore removes its key. The typed empty
    // span picks the overload for lists built at run time.
    const ItemStack cleared = with_lore.with_display("", std::span<const std::string>{});
    EXPECT_EQ(root_of(cleared), compound({{"display", compound({{"Name", ""}})}}));
}

TEST(ItemDisplay, OtherKeysAreKept) {
    const NbtCompound start = compound({{"zeta", std::int32_t{7}},
                                        {"display", compound({{"color", std::int32_t{5}}})},
                                        {"Alpha", NbtList{NbtTag("x")}}});
    const ItemStack s = stack_with(start).with_display("N", {"l1"});
    // The expected value is made by editing a copy of the start in place, so any key that the
    // builder dropped or changed would show up as a difference.
    NbtCompound want = start;
    want.get_compound_mut("display")->insert("Name", "N");
    want.get_compound_mut("display")->insert("Lore", NbtList{NbtTag("l1")});
    EXPECT_EQ(root_of(s), want);
    EXPECT_EQ(s.leather_color(), 5);
}

TEST(ItemBuilders, RemoversLeaveNoNbtBehind) {
    struct Case {
        const char* key;
        NbtTag value;
        std::function<ItemStack(const ItemStack&)> remove;
    };
    const Case cases[] = {
        {"Unbreakable", std::int8_t{1},
         [](const ItemStack& s) { return s.with_unbreakable(false); }},
        {"ench", NbtList{}, [](const ItemStack& s) { return s.with_enchants({}); }},
        {"HideFlags", std::int32_t{4}, [](const ItemStack& s) { return s.with_hide_flags(0); }},
        {"CustomPotionEffects", NbtList{},
         [](const ItemStack& s) { return s.with_custom_potion_effects({}); }},
    };
    for (const Case& c : cases) {
        const ItemStack bare{1, 1, 0, std::nullopt};
        // Each remover meets three starts: no NBT, a compound holding only its key, and one with
        // another key beside it. When the last key goes, nbt becomes absent instead of an empty
        // compound, so the stack equals one that never had any.
        EXPECT_FALSE(c.remove(bare).nbt.has_value()) << c.key;
        EXPECT_FALSE(c.remove(stack_with(compound({{c.key, c.value}}))).nbt.has_value()) << c.key;
        const ItemStack two = stack_with(compound({{c.key, c.value}, {"keep", std::int8_t{2}}}));
        EXPECT_EQ(root_of(c.remove(two)), compound({{"keep", std::int8_t{2}}})) << c.key;
    }
}

TEST(ItemHideFlags, ReadAndAdd) {
    // Byte and Int tags are read, a Short is not. A Byte keeps its sign, so -1 is read as -1 and
    // not as 255.
    EXPECT_EQ(stack_with(compound({{"HideFlags", std::int8_t{-1}}})).hide_flags(), -1);
    EXPECT_EQ(stack_with(compound({{"HideFlags", std::int16_t{4}}})).hide_flags(), std::nullopt);
    EXPECT_EQ(stack_with(compound({{"HideFlags", std::int32_t{127}}})).hide_flags(), 127);

    // The flags are combined bit by bit, 4 | 2 = 6, and written as an Int even though they were
    // stored as a Byte.
    const ItemStack added = stack_with(compound({{"HideFlags", std::int8_t{4}}})).add_hide_flags(2);
    EXPECT_EQ(root_of(added), compound({{"HideFlags", std::int32_t{6}}}));
    EXPECT_EQ(ItemStack{}.add_hide_flags(38).hide_flags(), 38);
    // with_hide_flags replaces the old value; combining would have left 127.
    EXPECT_EQ(ItemStack{}.with_hide_flags(127).with_hide_flags(32).hide_flags(), 32);

    // Zero returns the stack as it was, bytes not re-encoded (a nameless root stays so).
    const ItemStack net{1, 1, 0, nameless(compound({{"HideFlags", std::int8_t{4}}}))};
    EXPECT_EQ(net.add_hide_flags(0), net);
    // Bytes that do not parse come back unchanged as well, and merging no enchants follows the
    // same rule.
    const ItemStack junk{1, 1, 0, Bytes{1, 2, 3}};
    EXPECT_EQ(junk.add_hide_flags(0), junk);
    EXPECT_EQ(junk.with_merged_enchants({}), junk);
}

TEST(ItemUnbreakable, TruthTable) {
    struct Case {
        NbtTag value;
        bool want;
    };
    // Any non-zero Byte or Int counts as true, negative ones included. A Short or a String is not
    // read as a truth value, even when it holds 1.
    const Case cases[] = {{std::int8_t{0}, false},  {std::int8_t{1}, true},
                          {std::int8_t{-3}, true},  {std::int32_t{5}, true},
                          {std::int32_t{0}, false}, {"1", false},
                          {std::int16_t{1}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(stack_with(compound({{"Unbreakable", c.value}})).is_unbreakable(), c.want)
            << c.value.to_snbt();
    }
    const ItemStack u = ItemStack{}.with_unbreakable(true);
    EXPECT_EQ(root_of(u), compound({{"Unbreakable", std::int8_t{1}}}));
    EXPECT_FALSE(ItemStack{}.is_unbreakable());
}

TEST(ItemLeatherColor, KeepsLowTwentyFourBits) {
    // 0xFF123456 loses its top byte and becomes 0x123456, which is what gets stored. By the same
    // rule -1 further down, with all bits set, becomes 0xFFFFFF.
    const ItemStack s = ItemStack{298, 1, 0, std::nullopt}.with_leather_color(
        static_cast<std::int32_t>(0xFF123456U));
    EXPECT_EQ(s.leather_color(), 0x123456);
    EXPECT_EQ(root_of(s), compound({{"display", compound({{"color", std::int32_t{0x123456}}})}}));
    // A display of another type is replaced by a compound.
    EXPECT_EQ(stack_with(compound({{"display", "text"}})).with_leather_color(-1).leather_color(),
              0xFFFFFF);
}

TEST(ItemEnchants, ReadFallbacks) {
    // The second entry has no id and is skipped; the third has no lvl and gets level 1. Wide
    // numbers keep their low sixteen bits: 0x10021 becomes 0x21, which is 33, and 0x20005 becomes
    // 5. The negative id -2 is kept.
    const NbtList list = {
        NbtTag(compound({{"id", std::int32_t{16}}, {"lvl", std::int8_t{3}}})),
        NbtTag(compound({{"lvl", std::int16_t{2}}})),
        NbtTag(compound({{"id", std::int16_t{34}}})),
        NbtTag(compound({{"id", std::int32_t{0x10021}}, {"lvl", std::int32_t{0x20005}}})),
        NbtTag(compound({{"id", std::int8_t{-2}}, {"lvl", std::int16_t{4}}})),
    };
    const std::vector<EnchantPair> want = {{16, 3}, {34, 1}, {33, 5}, {-2, 4}};
    EXPECT_EQ(stack_with(compound({{"ench", list}})).enchants(), want);
    // The byte form keeps lists of one type; in memory a String element is skipped.
    NbtList mixed = list;
    mixed.insert(mixed.begin() + 1, NbtTag("not a compound"));
    EXPECT_EQ(extract_enchants_from_compound(compound({{"ench", mixed}})), want);
    // A list of strings, an ench key that is no list and bytes that do not parse all read as no
    // enchants, not as an error.
    EXPECT_TRUE(stack_with(compound({{"ench", NbtList{NbtTag("a")}}})).enchants().empty());
    EXPECT_TRUE(stack_with(compound({{"ench", "x"}})).enchants().empty());
    EXPECT_TRUE((ItemStack{1, 1, 0, Bytes{0xFF}}.enchants().empty()));
}

TEST(ItemEnchants, WriteAndMerge) {
    // with_enchants writes the pairs as given, duplicates included; only merging looks for equal
    // ids.
    const ItemStack s = ItemStack{}.with_enchants({{16, 2}, {16, 2}, {34, 1}});
    EXPECT_EQ(s.enchants(), (std::vector<EnchantPair>{{16, 2}, {16, 2}, {34, 1}}));
    const NbtCompound entry = compound({{"id", std::int16_t{16}}, {"lvl", std::int16_t{2}}});
    EXPECT_EQ(root_of(s).get_list("ench")->front(), NbtTag(entry));

    const ItemStack start = ItemStack{}.with_enchants({{34, 3}});
    // The later level wins, not the higher one. Id 34 drops from 3 to 1 and keeps its place, while
    // 16 is appended at level 2 and then raised to 5 by the third pair.
    const ItemStack merged = start.with_merged_enchants({{16, 2}, {34, 1}, {16, 5}});
    EXPECT_EQ(merged.enchants(), (std::vector<EnchantPair>{{34, 1}, {16, 5}}));
    // Written even when nothing changes: Int ids come back as Shorts.
    const ItemStack wide = stack_with(compound(
        {{"ench",
          NbtList{NbtTag(compound({{"id", std::int32_t{7}}, {"lvl", std::int16_t{1}}}))}}}));
    const ItemStack same = wide.with_merged_enchants({{7, 1}});
    EXPECT_EQ(root_of(same).get_list("ench")->front(),
              NbtTag(compound({{"id", std::int16_t{7}}, {"lvl", std::int16_t{1}}})));
}

TEST(ItemPotionEffects, Layout) {
    // The arguments are id, amplifier, duration, ambient and particles, as the expected compound
    // shows. Booleans are stored as Byte 0 or 1, and only the duration is an Int.
    const ItemStack s = ItemStack{373, 1, 0, std::nullopt}.with_custom_potion_effects(
        {CustomPotionEffect{1, 1, 900, false, true}, CustomPotionEffect{14, 0, 600, true, false}});
    const NbtCompound first = compound({{"Id", std::int8_t{1}},
                                        {"Amplifier", std::int8_t{1}},
                                        {"Duration", std::int32_t{900}},
                                        {"Ambient", std::int8_t{0}},
                                        {"ShowParticles", std::int8_t{1}}});
    const NbtCompound root = root_of(s);
    const auto list = root.get_list("CustomPotionEffects");
    ASSERT_TRUE(list.has_value());
    // The next two lines index the list, so a wrong size must end the test here.
    ASSERT_EQ(list->size(), 2U);
    EXPECT_EQ((*list)[0], NbtTag(first));
    EXPECT_EQ((*list)[1].as_compound()->get_byte("Ambient"), 1);
}

TEST(ItemNbtParsing, BothRootFormsAndTrailingBytes) {
    const NbtCompound c = compound({{"HideFlags", std::int32_t{3}}});
    EXPECT_EQ((ItemStack{1, 1, 0, nameless(c)}.hide_flags()), 3);
    EXPECT_EQ((ItemStack{1, 1, 0, named(c)}.hide_flags()), 3);

    Bytes extra = named(c);
    // One byte after the root makes the whole parse fail instead of being ignored. nbt_compound()
    // only gives nothing; nbt_compound_checked() tells the reason.
    extra.push_back(0);
    EXPECT_FALSE((ItemStack{1, 1, 0, extra}.nbt_compound().has_value()));
    const auto checked = ItemStack{1, 1, 0, extra}.nbt_compound_checked();
    ASSERT_FALSE(checked.has_value());
    EXPECT_NE(checked.error().message().find("after the root compound"), std::string::npos)
        << checked.error().message();

    EXPECT_FALSE((ItemStack{1, 1, 0, Bytes{}}.nbt_compound().has_value()));
    // Empty bytes mean "no NBT": the checked form succeeds and holds no compound, so a caller must
    // tell this apart from an error.
    EXPECT_TRUE((ItemStack{1, 1, 0, Bytes{}}.nbt_compound_checked().value()) == std::nullopt);
    // The root tag is 8, a String, and only a compound is accepted as the root.
    EXPECT_FALSE((ItemStack{1, 1, 0, Bytes{8, 0, 0, 0, 0}}.nbt_compound().has_value()));

    // Over the node budget: 70,000 list elements.
    NbtList many(70'000, NbtTag(std::int8_t{1}));
    // The limit applies to reading: encoding this list succeeds, and only the parse refuses it.
    const ItemStack big = stack_with(compound({{"many", many}}));
    EXPECT_FALSE(big.nbt_compound().has_value());
}

TEST(ItemNbtUnparsable, BuildersLeaveTheBytesAndCheckedFormsSayWhy) {
    // Four ways to fail: the data ends after the root tag, the root is not a compound, the data
    // ends after the root name, and a byte follows a finished compound.
    const Bytes junk_bytes[] = {
        {0x0A}, {0x08, 0x00, 0x00}, {0x0A, 0x00, 0x01, 'x'}, {0x0A, 0x00, 0x00, 0x00, 0x07}};
    const std::vector<std::string> lore = {"x"};
    for (const Bytes& junk : junk_bytes) {
        const ItemStack s{276, 1, 3, junk};
        // Covers setting, adding and removing, since even a call that would only delete a key must
        // leave unreadable bytes alone. Without this rule a builder would replace data it could
        // not read with a new compound.
        const ItemStack built[] = {
            s.with_display("n", {"l"}),
            s.with_display("n", lore),
            s.with_hide_flags(0),
            s.with_hide_flags(1),
            s.add_hide_flags(1),
            s.with_unbreakable(true),
            s.with_unbreakable(false),
            s.with_leather_color(1),
            s.with_enchants({{1, 1}}),
            s.with_enchants({}),
            s.with_merged_enchants({{1, 1}}),
            s.with_custom_potion_effects({{1, 0, 20, false, true}}),
        };
        for (const ItemStack& b : built) EXPECT_EQ(b, s);
        // The try_ forms refuse the same input with an error, so a caller can notice what the
        // plain builders pass over in silence.
        EXPECT_FALSE(s.try_with_unbreakable(true).has_value());
        EXPECT_FALSE(s.try_with_hide_flags(0).has_value());
        const auto err = s.try_with_display("n", {});
        ASSERT_FALSE(err.has_value());
        EXPECT_NE(err.error().message().find("does not parse"), std::string::npos);
    }
    // No bytes is not unparsable: the checked form builds.
    EXPECT_TRUE((ItemStack{1, 1, 0, Bytes{}}.try_with_unbreakable(true).has_value()));
}

TEST(ItemNbtEncodeError, KeepsThePreviousBytes) {
    const ItemStack s = ItemStack{}.with_display("old", {});
    // An NBT string stores its length in two bytes, so 70,000 exceeds the limit of 65,535 and
    // cannot be encoded.
    const std::string huge(70'000, 'x');
    EXPECT_EQ(s.with_display(huge, {}), s);
    EXPECT_FALSE(s.try_with_display(huge, {}).has_value());
    // The name "n" is valid, but the oversized lore line makes the whole change fail, so the old
    // name stays as well.
    EXPECT_EQ(s.with_display("n", {std::string_view(huge)}), s);
}

TEST(ItemStacking, Table) {
    const Bytes empty_compound = named(NbtCompound{});
    // This and the next value hold the same compound in the two root forms. Their bytes differ, so
    // stacking must compare what they decode to.
    const Bytes named_name = ItemStack{}.with_display("a", {}).nbt.value();
    const Bytes nameless_name = nameless(root_of(ItemStack{}.with_display("a", {})));
    struct Case {
        ItemStack a, b;
        bool want;
        const char* why;
    };
    // Counts need not be equal, only positive: 1 and 5 stack. Broken bytes stack only with
    // identical bytes, because there is no decoded compound to compare.
    const Case cases[] = {
        {{35, 1, 14, std::nullopt}, {35, 1, 14, empty_compound}, true, "none vs empty compound"},
        {{35, 1, 14, std::nullopt}, {35, 5, 14, Bytes{}}, true, "none vs empty bytes"},
        {{35, 1, 13, std::nullopt}, {35, 1, 14, std::nullopt}, false, "damage differs"},
        {{35, 0, 14, std::nullopt}, {35, 0, 14, std::nullopt}, false, "count 0"},
        {{0, 1, 0, std::nullopt}, {0, 1, 0, std::nullopt}, false, "item 0"},
        {{-1, 1, 0, std::nullopt}, {-1, 1, 0, std::nullopt}, false, "negative id"},
        {{35, -1, 0, std::nullopt}, {35, 1, 0, std::nullopt}, false, "negative count"},
        {{1, 1, 0, std::nullopt}, {2, 1, 0, std::nullopt}, false, "ids differ"},
        {{1, 1, 0, named_name}, {1, 1, 0, nameless_name}, true, "same compound, two forms"},
        {{1, 1, 0, named_name}, {1, 1, 0, std::nullopt}, false, "compound vs none"},
        {{1, 1, 0, Bytes{9, 9}}, {1, 1, 0, Bytes{9, 9}}, true, "identical broken bytes"},
        {{1, 1, 0, Bytes{9, 9}}, {1, 1, 0, std::nullopt}, false, "broken vs none"},
        {{1, 1, 0, Bytes{9, 9}}, {1, 1, 0, Bytes{9}}, false, "both broken"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.can_stack_with(c.b), c.want) << c.why;
        // Swapping the operands must give the same answer, or a merge would depend on which stack
        // is moved onto which.
        EXPECT_EQ(c.b.can_stack_with(c.a), c.want) << c.why;
    }
    // Equality tells absent from empty; stacking does not.
    EXPECT_NE((ItemStack{1, 1, 0, std::nullopt}), (ItemStack{1, 1, 0, Bytes{}}));
}

TEST(ItemMaxStackSize, Table) {
    struct Case {
        std::int16_t id;
        std::uint8_t want;
    };
    // Neighbouring ids fix the edges of ranges: 2256 and 2267 give 1 while 2255 and 2268 give 64,
    // and 317 gives 1 while 318 gives 64. Id 0 and a negative id also give 64.
    const Case cases[] = {{373, 1},  {344, 16},  {262, 64}, {0, 64},   {-1, 64},   {256, 1},
                          {259, 1},  {260, 64},  {261, 1},  {266, 64}, {267, 1},   {279, 1},
                          {280, 64}, {317, 1},   {318, 64}, {323, 16}, {325, 16},  {332, 16},
                          {368, 16}, {387, 16},  {416, 16}, {425, 16}, {2255, 64}, {2256, 1},
                          {2267, 1}, {2268, 64}, {422, 1},  {419, 1},  {420, 64},  {1, 64}};
    for (const Case& c : cases) EXPECT_EQ(ItemStack::max_stack_size(c.id), c.want) << c.id;
}

TEST(ItemCompoundOperations, DisplayHelpers) {
    NbtCompound root = compound({{"display", std::int32_t{1}}});
    // The Int under display is replaced by an empty compound. The returned reference points into
    // root, so the insert changes root itself.
    ensure_display_compound(root).insert("Name", "x");
    EXPECT_EQ(root, compound({{"display", compound({{"Name", "x"}})}}));
    prune_empty_display(root);
    // Pruning leaves a display that still holds a key; it goes only after Name has been removed.
    EXPECT_TRUE(root.contains_key("display"));
    root.get_compound_mut("display")->remove("Name");
    prune_empty_display(root);
    EXPECT_TRUE(root.empty());
    NbtCompound other = compound({{"display", "text"}});
    prune_empty_display(other);
    // Only an empty compound is pruned. A display of another type stays, although
    // ensure_display_compound would have replaced it.
    EXPECT_TRUE(other.contains_key("display"));
}

TEST(ItemNbtPeer, PrismarineReadsWhatTheBuildersWrite) {
    const ItemStack s = ItemStack{299, 1, 0, std::nullopt}
                            .with_display("\u00a7c\u7ea2\u961f", {"\u00a7710 Iron", "Ünï"})
                            .with_leather_color(0xFF0000)
                            .with_enchants({{0, 2}, {34, 3}})
                            .with_hide_flags(127)
                            .with_unbreakable(true)
                            .with_custom_potion_effects({{1, 1, 900, false, true}});
    std::string hex;
    // Two digits per byte, zero included, keep the text aligned: a byte of 1 must become "01" or
    // all later pairs would shift.
    for (std::uint8_t b : s.nbt.value()) hex += fmt::format("{:02x}", b);
    const auto r = testkit::run_node("types-item-nbt.js", {}, hex);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The expected lines are sorted by path, capitals before small letters, and not in the order
    // of the builder calls. Each value carries its tag type, so a number written in the wrong
    // width fails even when its value is right. The colour 0xFF0000 appears as 16711680.
    EXPECT_EQ(r.out,
              "root=\"\"\n"
              ".CustomPotionEffects[0].Ambient=byte:0\n"
              ".CustomPotionEffects[0].Amplifier=byte:1\n"
              ".CustomPotionEffects[0].Duration=int:900\n"
              ".CustomPotionEffects[0].Id=byte:1\n"
              ".CustomPotionEffects[0].ShowParticles=byte:1\n"
              ".HideFlags=int:127\n"
              ".Unbreakable=byte:1\n"
              ".display.Lore[0]=string:\"\u00a7710 Iron\"\n"
              ".display.Lore[1]=string:\"Ünï\"\n"
              ".display.Name=string:\"\u00a7c\u7ea2\u961f\"\n"
              ".display.color=int:16711680\n"
              ".ench[0].id=short:0\n"
              ".ench[0].lvl=short:2\n"
              ".ench[1].id=short:34\n"
              ".ench[1].lvl=short:3\n");
}

}  // namespace
}  // namespace orvane::types
