// Items of 1.13 to 1.20.4: what moves from the damage value into NBT, the
// text, enchantment, head, banner and potion-effect rewrites, and the slot
// read back to the 1.8 item at every protocol of that range.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "item_data.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/multiversion/version.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;
// GoogleTest finds PrintTo by argument-dependent lookup, which does not see into an unnamed
// namespace. Both overloads therefore stand before that namespace opens; moved inside it, they
// would no longer be used for failure messages.
inline void PrintTo(const NbtValue& v, std::ostream* os) {
    *os << nbt_value_to_json(v).dump();
}
inline void PrintTo(const NbtEntry& e, std::ostream* os) {
    *os << e.name << ": " << nbt_value_to_json(e.value).dump();
}

namespace {

using types::ItemStack;

// Encodes at 47, the form in which a 1.8 item keeps its NBT, whatever protocol the test is about.
Bytes stored(const NbtEntries& entries) {
    return encode_named_compound_for_protocol("", entries, 47);
}

// An item that yields no NBT gives an empty list. NBT that cannot be parsed gives a marker entry
// instead, so a broken encoding fails the comparison rather than passing for an item without tags.
NbtEntries sent(const ItemStack& item, std::int32_t protocol) {
    const auto nbt = translate_nbt_1_13_to_1_20_4(item, protocol);
    if (!nbt) return {};
    return parse_named_root_compound(*nbt).value_or(NbtEntries{{"unreadable", std::int8_t{1}}});
}

// The result has two layers, whether the reversal worked and whether there is an item. If either
// is missing, the expectation fails and an empty item is returned, so the calling test runs on
// without dereferencing nothing.
ItemStack back(std::int16_t id, std::int16_t damage, const NbtEntries& entries,
               std::int32_t protocol) {
    auto item = reverse_nbt_1_13_to_1_20_4(id, 1, damage, stored(entries), protocol);
    EXPECT_TRUE(item && *item);
    return item && *item ? **item : ItemStack{};
}

// Unlike the helper for sent NBT, this one gives an empty list for unreadable bytes as well as for
// absent NBT.
NbtEntries nbt_of(const ItemStack& item) {
    if (!item.nbt) return {};
    return parse_named_root_compound(*item.nbt).value_or(NbtEntries{});
}

// Picks the first listed protocol of each table epoch, plus four fixed versions that are tested
// even when they fall inside an epoch already covered. Unlisted numbers and epochs without tables
// are skipped before the epoch is remembered, so they cannot use up an epoch's first place.
std::vector<std::int32_t> flattened_protocols() {
    std::vector<std::int32_t> out;
    int last = -1;
    for (std::int32_t p = 393; p <= v1_20_3; ++p) {
        if (!ProtocolVersion::is_listed(p) || !epoch_has_tables(epoch_index(p))) continue;
        if (epoch_index(p) != last || p == v1_14 || p == v1_16 || p == v1_20_2) out.push_back(p);
        last = epoch_index(p);
    }
    return out;
}

TEST(FlattenedItems, DamageMapAndPotionMoveIntoNbt) {
    const auto potion = potion_legacy_damage_to_name(8194);
    ASSERT_TRUE(potion);
    struct Case {
        ItemStack item;
        NbtEntries expected;
    };
    // Damage is written only for an item that can wear and only when it is not zero: sword 276
    // with 5 gets the tag, with 0 it does not, and item 280 with 5 gets none. A tag that is
    // already stored wins over the damage value, so 9 stays 9 with damage 5, and no second tag is
    // added.
    const std::vector<Case> cases = {
        {{276, 1, 5, std::nullopt}, {{"Damage", std::int32_t{5}}}},
        {{276, 1, 0, std::nullopt}, {}},
        {{280, 1, 5, std::nullopt}, {}},
        {{358, 1, 12, std::nullopt}, {{"map", std::int32_t{12}}}},
        {{373, 1, 8194, std::nullopt}, {{"Potion", "minecraft:" + std::string(*potion)}}},
        {{373, 1, 8194, stored({{"Potion", "minecraft:water"}})}, {{"Potion", "minecraft:water"}}},
        {{276, 1, 5, stored({{"Damage", std::int32_t{9}}, {"Unbreakable", std::int8_t{1}}})},
         {{"Damage", std::int32_t{9}}, {"Unbreakable", std::int8_t{1}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sent(c.item, 404), c.expected) << c.item.item_id << ":" << c.item.damage;
    // The helper used above returns an empty list both for no NBT and for an empty compound. This
    // call checks directly that an item with nothing to say gets no NBT at all.
    EXPECT_FALSE(translate_nbt_1_13_to_1_20_4({276, 1, 0, std::nullopt}, 404));
}

TEST(FlattenedItems, DamageMapAndPotionComeBackFromNbt) {
    struct Case {
        std::int16_t id, damage_in;
        NbtEntries nbt;
        std::int16_t damage;
        NbtEntries left;
    };
    const auto d = *potion_name_to_legacy_damage("strong_healing");
    // A tag that was turned into damage is removed, and one that could not be used stays: item 280
    // keeps its Damage, and the unknown brew keeps its Potion with damage 0. Values are clamped to
    // 0 and 32767, so -3 gives 0 and 40000 gives 32767. For the potion passed in with 0x4000, that
    // bit survives: the mask 0x9FFF clears 0x2000 and 0x4000 from the named damage before 0x4000
    // is set.
    const Case cases[] = {
        {276, 0, {{"Damage", std::int32_t{5}}}, 5, {}},
        {276, 0, {{"Damage", std::int32_t{-3}}}, 0, {}},
        {276, 0, {{"Damage", std::int32_t{40000}}}, 32767, {}},
        {280, 0, {{"Damage", std::int32_t{7}}}, 0, {{"Damage", std::int32_t{7}}}},
        {358, 0, {{"map", std::int32_t{12}}}, 12, {}},
        {373, 0, {{"Potion", "minecraft:strong_healing"}}, static_cast<std::int16_t>(d), {}},
        {373,
         0x4000,
         {{"Potion", "strong_healing"}},
         static_cast<std::int16_t>((d & 0x9FFF) | 0x4000),
         {}},
        {373, 0, {{"Potion", "minecraft:orvane_brew"}}, 0, {{"Potion", "minecraft:orvane_brew"}}},
    };
    for (const auto& c : cases) {
        const ItemStack item = back(c.id, c.damage_in, c.nbt, 404);
        EXPECT_EQ(item.damage, c.damage) << c.id;
        EXPECT_EQ(nbt_of(item), c.left) << c.id;
    }
}

TEST(FlattenedItems, NamesBecomeJsonAndLoreFrom477) {
    const NbtEntries display{
        {"Name", "\u00a76DizEraz Shop"},
        {"Lore", NbtList{NbtValue("\u00a7710 iron"), NbtValue("\u00a7e2 gold")}},
        {"color", std::int32_t{0x123456}}};
    const ItemStack item{299, 1, 0,
                         stored({{"display", display}, {"HideFlags", std::int32_t{63}}})};
    // The list has versions on both sides of 477, the first to store lore as JSON. At 393 and 404
    // only the name is converted and the lore keeps its section-sign codes.
    for (std::int32_t protocol : {393, 404, 477, 578, 754, 765}) {
        const NbtEntries out = sent(item, protocol);
        ASSERT_EQ(out.size(), 2u) << protocol;
        EXPECT_EQ(out[1], (NbtEntry{"HideFlags", std::int32_t{63}}));
        // This refers into the list returned above, which must stay alive while it is used. The
        // fixed positions here and below also check that the translation keeps the order of the
        // tags.
        const auto& d = *out[0].value.get_if<NbtEntries>();
        const std::string name = legacy_item_display_to_json("\u00a76DizEraz Shop", protocol);
        EXPECT_EQ(d[0].value, NbtValue(name));
        EXPECT_TRUE(name.starts_with("{")) << name;
        const NbtValue first(protocol >= v1_14
                                 ? legacy_item_display_to_json("\u00a7710 iron", protocol)
                                 : std::string("\u00a7710 iron"));
        const NbtValue second(protocol >= v1_14
                                  ? legacy_item_display_to_json("\u00a7e2 gold", protocol)
                                  : std::string("\u00a7e2 gold"));
        EXPECT_EQ(d[1].value, NbtValue(NbtList{first, second})) << protocol;
        EXPECT_EQ(d[2], display[2]);
        // The client's copy reads back to the stored item.
        const ItemStack again = back(299, 0, out, protocol);
        EXPECT_EQ(nbt_of(again), nbt_of(item)) << protocol;
    }
}

// At 734 the owner id goes out exactly as stored, spaces included. From 735 it is trimmed, parsed
// and split into four 32-bit integers, high part first.
TEST(FlattenedItems, HeadOwnersCarryIntegerIdsFrom735) {
    const std::string id = "0f3c2a6e-1b4d-4e8f-9a0b-c1d2e3f40516";
    const ItemStack head{
        397, 1, 3,
        stored({{"SkullOwner", NbtEntries{{"Id", "  " + id + " "}, {"Name", "DizErazFan"}}}})};
    EXPECT_EQ(sent(head, 734), nbt_of(head));
    const NbtEntries out = sent(head, 735);
    const auto& owner = *out[0].value.get_if<NbtEntries>();
    // The third and fourth groups have their top bit set and do not fit a signed 32-bit integer.
    // Without the casts the braced list would be a narrowing conversion and would not compile.
    EXPECT_EQ(owner[0].value, NbtValue(std::vector<std::int32_t>{
                                  0x0f3c2a6e, 0x1b4d4e8f, static_cast<std::int32_t>(0x9a0bc1d2),
                                  static_cast<std::int32_t>(0xe3f40516)}));
    EXPECT_EQ(owner[1], (NbtEntry{"Name", "DizErazFan"}));
    // The trip back does not restore the stored bytes exactly: the id returns as plain UUID text
    // without the spaces around it.
    const ItemStack again = back(397, 3, out, 735);
    EXPECT_EQ(nbt_of(again),
              (NbtEntries{{"SkullOwner", NbtEntries{{"Id", id}, {"Name", "DizErazFan"}}}}));
    // An id that is no UUID is kept as written.
    const ItemStack odd{397, 1, 3, stored({{"SkullOwner", NbtEntries{{"Id", "orvane"}}}})};
    EXPECT_EQ(sent(odd, 754), nbt_of(odd));
}

TEST(FlattenedItems, BannerColoursMirrorAndPatternsComeBackAsCodes) {
    const NbtList patterns{NbtValue(NbtEntries{{"Pattern", "drs"}, {"Color", std::int8_t{1}}}),
                           NbtValue(NbtEntries{{"Pattern", "bo"}})};
    const ItemStack banner{425, 1, 0,
                           stored({{"BlockEntityTag", NbtEntries{{"Base", std::int32_t{0}},
                                                                 {"Patterns", patterns}}}})};
    // Colours are mirrored as 15 minus the value, so base 0 becomes 15 and colour 1 becomes 14.
    // The colour also changes from a byte to an integer, and a layer without a colour is not given
    // one.
    const NbtEntries out = sent(banner, 498);
    const auto& tag = *out[0].value.get_if<NbtEntries>();
    EXPECT_EQ(tag[0], (NbtEntry{"Base", std::int32_t{15}}));
    EXPECT_EQ(
        tag[1].value,
        NbtValue(NbtList{NbtValue(NbtEntries{{"Pattern", "drs"}, {"Color", std::int32_t{14}}}),
                         NbtValue(NbtEntries{{"Pattern", "bo"}})}));
    struct Case {
        NbtValue colour;
        std::string pattern;
        std::int32_t colour_back;
        std::string code;
    };
    // Going back, a colour outside 0 to 15 is held to the range: 20 ends as 0, like 15, and -4
    // ends as 15, like 0. Pattern names lose their namespace and become 1.8 codes, and a code such
    // as cre passes through. Globe has no code of its own and becomes b.
    const Case cases[] = {
        {std::int8_t{15}, "minecraft:stripe_downright", 0, "drs"},
        {std::int32_t{20}, "globe", 0, "b"},
        {std::int16_t{-4}, "cre", 15, "cre"},
        {std::int32_t{0}, "minecraft:mojang", 15, "moj"},
    };
    // The second layer has no colour and the base follows the patterns, which checks that nothing
    // is filled in and that the key order survives. Base 4 mirrors to 11.
    for (const auto& c : cases) {
        const NbtList layers{NbtValue(NbtEntries{{"Pattern", c.pattern}, {"Color", c.colour}}),
                             NbtValue(NbtEntries{{"Pattern", "minecraft:border"}})};
        const ItemStack item = back(
            425, 0,
            {{"BlockEntityTag", NbtEntries{{"Patterns", layers}, {"Base", std::int8_t{4}}}}}, 498);
        EXPECT_EQ(nbt_of(item),
                  (NbtEntries{{"BlockEntityTag",
                               NbtEntries{{"Patterns",
                                           NbtList{NbtValue(NbtEntries{{"Pattern", c.code},
                                                                       {"Color", c.colour_back}}),
                                                   NbtValue(NbtEntries{{"Pattern", "bo"}})}},
                                          {"Base", std::int32_t{11}}}}}))
            << c.pattern;
    }
}

TEST(FlattenedItems, EnchantmentsAreNamedBothWays) {
    const auto sharpness = enchantment_legacy_to_name(16);
    // The loop that follows looks upward from 200 for an id the table does not name, so the test
    // need not rely on one fixed number staying unused.
    ASSERT_TRUE(sharpness);
    std::uint16_t unnamed = 200;
    while (enchantment_legacy_to_name(unnamed)) ++unnamed;
    const NbtList legacy{
        NbtValue(NbtEntries{{"id", std::int16_t{16}}, {"lvl", std::int16_t{3}}}),
        NbtValue(NbtEntries{{"id", std::int16_t(unnamed)}, {"lvl", std::int16_t{1}}}),
        NbtValue(NbtEntries{{"id", std::int32_t{16}}, {"lvl", std::int8_t{-2}}}),
        NbtValue(NbtEntries{{"id", "orvane:keen"}}),
        NbtValue("not a compound"),
    };
    // Five entries become three. The unnamed id and the entry that is no compound are dropped. Id
    // 16 is accepted as a short or an integer, the byte level -2 is widened to a short, and an
    // entry already carrying a name is kept and given level 1 because it had none.
    const NbtList modern = convert_legacy_ench_list_to_modern(legacy);
    const std::string named = "minecraft:" + std::string(*sharpness);
    EXPECT_EQ(modern,
              (NbtList{NbtValue(NbtEntries{{"id", named}, {"lvl", std::int16_t{3}}}),
                       NbtValue(NbtEntries{{"id", named}, {"lvl", std::int16_t{-2}}}),
                       NbtValue(NbtEntries{{"id", "orvane:keen"}, {"lvl", std::int16_t{1}}})}));
    // The way back loses orvane:keen, which has no numeric id, so converting there and back can
    // shorten the list.
    EXPECT_EQ(convert_modern_ench_list_to_legacy(modern),
              (NbtList{NbtValue(NbtEntries{{"id", std::int16_t{16}}, {"lvl", std::int16_t{3}}}),
                       NbtValue(NbtEntries{{"id", std::int16_t{16}}, {"lvl", std::int16_t{-2}}})}));
    // The two numbers overflow differently. The id keeps its low 16 bits, so 0x10010 becomes 16,
    // while the level is clamped, so 99999 becomes 32767.
    EXPECT_EQ(
        convert_modern_ench_list_to_legacy(NbtList{
            NbtValue(NbtEntries{{"id", std::int32_t{0x10010}}, {"lvl", std::int32_t{99999}}})}),
        (NbtList{NbtValue(NbtEntries{{"id", std::int16_t{16}}, {"lvl", std::int16_t{32767}}})}));
    // The root keys: "ench" becomes "Enchantments"; stored ones keep their key.
    const ItemStack book{403, 1, 0, stored({{"StoredEnchantments", legacy}})};
    EXPECT_EQ(sent(book, 404), (NbtEntries{{"StoredEnchantments", modern}}));
    const ItemStack sword{276, 1, 0, stored({{"ench", legacy}})};
    EXPECT_EQ(sent(sword, 404), (NbtEntries{{"Enchantments", modern}}));
    EXPECT_EQ(nbt_of(back(276, 0, {{"Enchantments", modern}}, 404)),
              (NbtEntries{{"ench", convert_modern_ench_list_to_legacy(modern)}}));
}

TEST(FlattenedItems, CustomEffectsTakeNewNamesFrom764) {
    // The first effect leaves out the ambient key and has a negative amplifier, to show what is
    // filled in and corrected. Ids 24 and 0 yield no entry in the new list.
    const NbtList effects{
        NbtValue(NbtEntries{{"Id", std::int8_t{1}},
                            {"Amplifier", std::int8_t{-1}},
                            {"Duration", std::int32_t{600}},
                            {"ShowParticles", std::int8_t{0}}}),
        NbtValue(NbtEntries{{"Id", std::int8_t{24}}, {"Duration", std::int32_t{20}}}),
        NbtValue(NbtEntries{{"Id", std::int8_t{0}}}),
    };
    const ItemStack potion{
        373, 1, 0, stored({{"CustomPotionEffects", effects}, {"Potion", "minecraft:water"}})};
    // At 763 the old list is sent untouched, including the effects that 764 drops and the
    // amplifier of -1.
    EXPECT_EQ(sent(potion, 763), nbt_of(potion));
    const NbtEntries out = sent(potion, 764);
    // The expected entry fixes the defaults: amplifier -1 is raised to 0, the missing ambient flag
    // becomes 0, and the icon flag, which the stored effect never had, becomes 1.
    const NbtValue speed(NbtEntries{{"id", "minecraft:speed"},
                                    {"amplifier", std::int8_t{0}},
                                    {"duration", std::int32_t{600}},
                                    {"ambient", std::int8_t{0}},
                                    {"show_particles", std::int8_t{0}},
                                    {"show_icon", std::int8_t{1}}});
    EXPECT_EQ(out, (NbtEntries{{"custom_potion_effects", NbtList{speed}},
                               {"Potion", "minecraft:water"}}));
    // What returns is not quite what was stored. The amplifier stays 0, the ambient flag is now
    // written out, the icon flag is gone, and the Potion tag has been used up as damage.
    const ItemStack again = back(373, 0, out, 764);
    EXPECT_EQ(nbt_of(again),
              (NbtEntries{{"CustomPotionEffects",
                           NbtList{NbtValue(NbtEntries{{"Id", std::int8_t{1}},
                                                       {"Amplifier", std::int8_t{0}},
                                                       {"Duration", std::int32_t{600}},
                                                       {"Ambient", std::int8_t{0}},
                                                       {"ShowParticles", std::int8_t{0}}})}}}));
    // A named id the table lacks clears the effect; a later numeric id wins.
    EXPECT_FALSE(parse_potion_effect_nbt(NbtEntries{{"id", "minecraft:orvane_glow"}}));
    // The numeric id is taken as it stands, with no lookup by name, and replaces the one found for
    // speed.
    const auto later =
        parse_potion_effect_nbt(NbtEntries{{"id", "speed"}, {"Id", std::int32_t{200}}});
    ASSERT_TRUE(later);
    EXPECT_EQ(later->effect_id, 200);
}

// The shop corpus written into a slot and read back: the 1.8 item returns at
// every protocol of the range.
TEST(FlattenedItems, SlotsReadBackToTheStoredItem) {
    const NbtList ench{NbtValue(NbtEntries{{"id", std::int16_t{16}}, {"lvl", std::int16_t{2}}})};
    const NbtList lore{NbtValue("\u00a7aDizEraz"), NbtValue("\u00a7710 gold")};
    // Each item here has to survive unchanged, so the corpus uses values that no rule clamps,
    // trims or fills in. Several depend on more than NBT. Potion 16421 is 0x4025 and includes the
    // 0x4000 bit, which the potion name alone does not carry. Item 35 has damage 14 and no NBT, so
    // its damage must return through the item id, and its count of 16 shows that the count is not
    // fixed at 1.
    const std::vector<ItemStack> corpus = {
        {276, 1, 0,
         stored({{"display", NbtEntries{{"Name", "\u00a7bOrvane Blade"}, {"Lore", lore}}},
                 {"ench", ench}})},
        {276, 1, 17, stored({{"Unbreakable", std::int8_t{1}}, {"HideFlags", std::int32_t{4}}})},
        {299, 1, 0, stored({{"display", NbtEntries{{"color", std::int32_t{0xFF0000}}}}})},
        {373, 1, 8194, std::nullopt},
        {373, 1, 16421, std::nullopt},
        {358, 1, 7, std::nullopt},
        {403, 1, 0, stored({{"StoredEnchantments", ench}})},
        {397, 1, 3,
         stored({{"SkullOwner", NbtEntries{{"Id", "0f3c2a6e-1b4d-4e8f-9a0b-c1d2e3f40516"},
                                           {"Name", "DizErazFan"}}}})},
        {425, 1, 4,
         stored(
             {{"BlockEntityTag",
               NbtEntries{{"Base", std::int32_t{4}},
                          {"Patterns", NbtList{NbtValue(NbtEntries{
                                           {"Pattern", "cre"}, {"Color", std::int32_t{11}}})}}}}})},
        {387, 1, 0,
         stored({{"title", "Orvane"},
                 {"author", "DizEraz"},
                 {"pages", NbtList{NbtValue("{\"text\":\"hi\"}")}}})},
        {35, 16, 14, std::nullopt},
    };
    // Without this check an empty or very short list would let the loops below pass while testing
    // little or nothing.
    ASSERT_GE(flattened_protocols().size(), 8u);
    for (std::int32_t protocol : flattened_protocols()) {
        for (const auto& item : corpus) {
            Bytes out;
            encode_slot(out, item, protocol);
            PacketReader r(out);
            auto read = decode_slot(r, protocol);
            // Decoding must succeed and the slot must hold an item before the lines below
            // dereference both layers. A wrong item mapping that gives an empty slot stops here,
            // with the protocol and id in the message.
            ASSERT_TRUE(read && *read) << protocol << " " << item.item_id;
            // Leftover bytes would mean that writer and reader disagree on the slot's layout, and
            // in a real packet the fields after the slot would then be misread.
            EXPECT_TRUE(r.empty());
            EXPECT_EQ((*read)->item_id, item.item_id) << protocol;
            EXPECT_EQ((*read)->count, item.count);
            EXPECT_EQ((*read)->damage, item.damage) << protocol << " " << item.item_id;
            // The parsed entries are compared rather than the raw bytes, so key order and value
            // types count but the encoding of the root does not.
            EXPECT_EQ(nbt_of(**read), nbt_of(item)) << protocol << " " << item.item_id;
        }
    }
}

}  // namespace
}  // namespace orvane::protocol::multiversion
