// Registries, item ids, tags and data components.
#include <gtest/gtest.h>

#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/multiversion/version.hpp"

namespace orvane::protocol::multiversion {
namespace {

// Checks the lookups that turn names, old numeric ids and damage values into the ids a given
// protocol number uses, and back. Name lookups give an empty optional when there is no match,
// while the item, mob, object and particle conversions fall back to another entry. Many
// expectations come in pairs at neighbouring protocol numbers, which pins the exact version where
// a table changes. The protocol list below feeds the item round trip; the other tests name their
// protocols themselves.
constexpr std::int32_t kEpochProtocols[] = {393, 404, 498, 578, 736, 754, 756, 758,
                                            760, 761, 762, 763, 764, 765, 766, 767,
                                            768, 769, 770, 771, 772, 773, 774, 775};

TEST(Registries, NameLookupsTakeTheMinecraftPrefixOnly) {
    // Equality alone would also hold for two empty results; the concrete ids further down show
    // that the menu table has content.
    EXPECT_EQ(menu_by_name(477, "anvil"), menu_by_name(477, "minecraft:anvil"));
    EXPECT_EQ(menu_by_name(477, "MINECRAFT:anvil"), std::nullopt);
    // With the prefix taken off, nothing is left to look up, so a bare prefix is an unknown name.
    EXPECT_EQ(menu_by_name(477, "minecraft:"), std::nullopt);
    EXPECT_EQ(menu_by_name(404, "anvil"), std::nullopt);
    EXPECT_EQ(menu_by_name(477, "generic_9x3"), 2);
    // The same menu is 8 at 765 and 9 at 778, so an id must not be carried from one protocol to
    // another.
    EXPECT_EQ(menu_by_name(765, "anvil"), 8);
    EXPECT_EQ(menu_by_name(778, "anvil"), 9);
    EXPECT_EQ(menu_by_name(762, "stonecutter"), 24);
    // The -1 is a value inside the optional, distinct from the empty result of an unknown name. A
    // caller has to test for both.
    EXPECT_EQ(particle_by_name(779, "barrier"), -1);
    EXPECT_EQ(particle_by_name(765, "minecraft:dust"), particle_by_name(765, "dust"));
    // The comparison above would pass if both lookups failed, so this one demands a real,
    // non-negative id.
    EXPECT_GE(*particle_by_name(765, "dust"), 0);
    EXPECT_EQ(particle_by_name(765, "nonsense"), std::nullopt);
    // The older entity name stays usable as an alias of the newer one.
    EXPECT_EQ(entity_type_by_name(775, "minecraft:zombie_pigman"),
              entity_type_by_name(775, "zombified_piglin"));
    EXPECT_EQ(entity_type_by_name(775, "splash_potion"), entity_type_by_name(775, "potion"));
    EXPECT_EQ(attribute_name_to_id(766, "generic.max_health"),
              attribute_name_to_id(766, "max_health"));
    // The prefixes stack: "minecraft:" goes first, then "generic.", and what remains is
    // "max_health".
    EXPECT_EQ(attribute_name_to_id(766, "minecraft:generic.max_health"),
              attribute_name_to_id(766, "max_health"));
    EXPECT_EQ(attribute_name_to_id(766, "generic."), std::nullopt);
    EXPECT_EQ(attribute_name_to_id(578, "max_health"), std::nullopt);
    EXPECT_EQ(attribute_name_to_id(766, "attack_speed"), 4);
    // Only some dotted prefixes are dropped; here the name is looked up with its "horse." part.
    EXPECT_EQ(attribute_name_to_id(754, "horse.jump_strength"), 12);
}

TEST(Registries, BlockEntityTypesCountOnlyWhatTheProtocolHas) {
    // Ids are given from 757 to 775, and the protocols on either side, 756 and 776, give nothing.
    EXPECT_EQ(block_entity_type_id(756, "bed"), std::nullopt);
    // The id is a position among the types a protocol has, so "bed" moves from 23 to 24 at 761 and
    // to 25 at 768 as the list grows.
    for (std::int32_t p : {757, 758, 759, 760}) EXPECT_EQ(block_entity_type_id(p, "bed"), 23);
    for (std::int32_t p : {761, 767}) EXPECT_EQ(block_entity_type_id(p, "bed"), 24);
    for (std::int32_t p : {768, 775}) EXPECT_EQ(block_entity_type_id(p, "bed"), 25);
    EXPECT_EQ(block_entity_type_id(776, "bed"), std::nullopt);
    EXPECT_EQ(block_entity_type_id(760, "hanging_sign"), std::nullopt);
    EXPECT_EQ(block_entity_type_id(757, "minecraft:chest"), 1);
}

TEST(Registries, TypeNumbersAndEffects) {
    EXPECT_EQ(mob_effect_to_wire(764, 0), 0);
    // At 764 the wire id is one lower than the number passed in, so 1 becomes 0. Zero stays 0
    // instead of turning negative, and 763 still sends 1 as 1.
    EXPECT_EQ(mob_effect_to_wire(764, 1), 0);
    EXPECT_EQ(mob_effect_to_wire(763, 1), 1);
    EXPECT_EQ(mob_effect_by_name(770, "speed"), 0);
    EXPECT_EQ(player_entity_type_id(393), 92);
    EXPECT_EQ(player_entity_type_id(779), 161);
    EXPECT_EQ(fishing_bobber_entity_type_id(393), 93);
    // Type 200 is sent as type 90 is. The next lines check the same kind of fallback for object
    // type 0 and for particles 99 and 28.
    EXPECT_EQ(mob_type_to_wire(765, 200), mob_type_to_wire(765, 90));
    EXPECT_EQ(object_type_to_wire(765, 0), object_type_to_wire(765, 78));
    EXPECT_EQ(particle_to_wire(765, 99), particle_to_wire(765, 0));
    EXPECT_EQ(particle_to_wire(765, 28), particle_to_wire(765, 0));
}

TEST(Registries, PotionsAndEnchantments) {
    // The low bits choose the effect and the high ones modify it: 16385 is 0x4001, so effect 1 is
    // regeneration. 16384 has no effect bits left and reads as water.
    EXPECT_EQ(potion_legacy_damage_to_name(16385), "regeneration");
    EXPECT_EQ(potion_legacy_damage_to_name(16384), "water");
    EXPECT_EQ(potion_legacy_damage_to_name(7), std::nullopt);
    EXPECT_EQ(potion_legacy_damage_to_name(15), std::nullopt);
    EXPECT_EQ(potion_legacy_damage_to_name(48), std::nullopt);
    // 0x4C is effect 12 with bit 0x40 set, yet the name has no "long_" because harming has no long
    // form here. In 0x2041 the same bit does give "long_regeneration", and 0x20 in 0x2021 gives
    // "strong_".
    EXPECT_EQ(potion_legacy_damage_to_name(0x4C), "harming");
    EXPECT_EQ(potion_legacy_damage_to_name(0x2021), "strong_regeneration");
    EXPECT_EQ(potion_legacy_damage_to_name(0x2041), "long_regeneration");
    // The way back uses base 0x2000: 8193 is 0x2001, 8257 adds 0x40 and 8225 adds 0x20. So 16385
    // does not survive a round trip, as it returns as 8193.
    EXPECT_EQ(potion_name_to_legacy_damage("regeneration"), 8193);
    EXPECT_EQ(potion_name_to_legacy_damage("long_regeneration"), 8257);
    EXPECT_EQ(potion_name_to_legacy_damage("strong_regeneration"), 8225);
    for (auto none : {"empty", "luck", "slow_falling", "turtle_master", "strong_slowness",
                      "wind_charged", "long_healing"})
        EXPECT_EQ(potion_name_to_legacy_damage(none), std::nullopt) << none;
    // The two directions are not mirror images: id 47 has a name at 779, but that name gives no
    // id.
    EXPECT_EQ(potion_id_to_name(779, 47), "long_freezing");
    EXPECT_EQ(potion_name_to_id(779, "long_freezing"), std::nullopt);
    // Id 0 is "empty" at 765 and "water" at 766, so a stored potion id changes meaning between the
    // two.
    EXPECT_EQ(potion_name_to_id(765, "empty"), 0);
    EXPECT_EQ(potion_name_to_id(766, "water"), 0);
    EXPECT_EQ(potion_id_to_name(404, 0), std::nullopt);
    EXPECT_EQ(enchantment_wire_to_legacy(767, 3), 3);
    EXPECT_EQ(enchantment_id_for_protocol(767, 0), 27);
    // Old id 16, sharpness, is sent as 12 at 736, while old id 9 has no counterpart and gives
    // nothing.
    EXPECT_EQ(enchantment_id_for_protocol(736, 16), 12);
    EXPECT_EQ(enchantment_id_for_protocol(736, 9), std::nullopt);
    EXPECT_EQ(enchantment_name_to_legacy("minecraft:sharpness"), 16);
    EXPECT_EQ(enchantment_legacy_to_name(62), "lure");
}

TEST(Registries, PottedPlants) {
    EXPECT_EQ(potted_block_state_id(392, "poppy", 0), std::nullopt);
    EXPECT_EQ(potted_block_state_id(393, "", 0), std::nullopt);
    // The plant may be given as an old block number in text or as a name. The last argument picks
    // the variant, and one outside the plant's range, such as 9 for "38", gives nothing rather
    // than variant 0.
    EXPECT_EQ(potted_block_state_id(393, "38", 0), potted_block_state_id(393, "poppy", 0));
    EXPECT_EQ(potted_block_state_id(393, "38", 9), std::nullopt);
    EXPECT_EQ(potted_block_state_id(393, "6", 7), std::nullopt);
    EXPECT_EQ(potted_block_state_id(393, "minecraft:sapling", 4),
              potted_block_state_id(393, "acacia_sapling", 0));
    EXPECT_EQ(potted_block_state_id(393, "31", 2), potted_block_state_id(393, "fern", 0));
    EXPECT_EQ(potted_block_state_id(393, "31", 1), std::nullopt);
}

TEST(BlockActions, NameTheBlockRegistryIdOfTheirBlock) {
    // The block registry of 1.13: note block 73, sticky piston 92, piston 99,
    // spawner 140, chest 142, ender chest 249, beacon 257, trapped chest 305, end gateway 472.
    const std::pair<std::uint16_t, std::int32_t> cases[] = {
        {25, 73},   {29, 92},   {33, 99},   {52, 140},  {54, 142},
        {130, 249}, {138, 257}, {146, 305}, {209, 472}, {1, 1}};
    for (const auto& [block, id] : cases) EXPECT_EQ(block_action_block_id(393, block), id) << block;
    // At 340 the old block number goes out unchanged; the renumbering above applies at 393.
    EXPECT_EQ(block_action_block_id(340, 54), 54);
}

TEST(ItemTables, EveryItemMapsIntoItsEpochAndBack) {
    for (std::int32_t p : kEpochProtocols) {
        SCOPED_TRACE(p);
        // Id 0 is left out because it stands for an empty slot, which has its own check below.
        for (std::int16_t id = 1; id < 2300; ++id) {
            for (std::int16_t damage : {0, 1, 14, 16384}) {
                const std::uint16_t wire = item_to_wire(p, id, damage);
                const auto [back_id, back_damage] = wire_to_item(p, wire);
                // Several items may share a wire id, so the original id and damage need not come
                // back. What must hold is that no item turns into an empty slot and that a second
                // conversion is stable.
                ASSERT_GE(back_id, 1) << id << ":" << damage;
                // The item that comes back is sent as the same wire id.
                ASSERT_EQ(item_to_wire(p, back_id, static_cast<std::int16_t>(back_damage)), wire)
                    << id << ":" << damage;
            }
        }
    }
}

TEST(ItemTables, FallbacksAndVariants) {
    // At 765 the 0x4000 bit selects a different item, while 8193 and 0 are the same item because
    // the effect is not part of the wire id.
    EXPECT_NE(item_to_wire(765, 373, 16385), item_to_wire(765, 373, 8193));
    EXPECT_EQ(item_to_wire(765, 373, 8193), item_to_wire(765, 373, 0));
    // A damage value without a variant, even a negative one, falls back to damage 0. Colour 16 of
    // item 35 does the same below.
    EXPECT_EQ(item_to_wire(765, 1, 7), item_to_wire(765, 1, 0));
    EXPECT_EQ(item_to_wire(765, 1, -1), item_to_wire(765, 1, 0));
    EXPECT_EQ(item_to_wire(765, 0, 0), 0);
    EXPECT_EQ(item_to_wire(765, 198, 0), 1);
    EXPECT_EQ(item_to_wire(765, 35, 16), item_to_wire(765, 35, 0));
    EXPECT_EQ(item_to_wire(765, 383, 53), item_to_wire(765, 383, 0));
    EXPECT_EQ(wire_to_item(765, 0), (std::pair<std::int16_t, std::uint16_t>{0, 0}));
    // 65536 is one past sixteen bits. Cut to sixteen it would be 0, an empty slot, so it has to
    // become item 1 instead.
    EXPECT_EQ(wire_to_item(765, 65536), (std::pair<std::int16_t, std::uint16_t>{1, 0}));
    EXPECT_EQ(wire_to_item(765, item_to_wire(765, 35, 14)),
              (std::pair<std::int16_t, std::uint16_t>{35, 14}));
    EXPECT_EQ(item_to_wire(776, 1, 0), 1);
}

TEST(Tags, PerEpochLists) {
    EXPECT_TRUE(block_tag_ids(392, "beds").empty());
    const auto beds = block_tag_ids(393, "minecraft:beds");
    // A wrong size stops the test here, before the first and last elements are read. Ids 74 to 89
    // make up the sixteen.
    ASSERT_EQ(beds.size(), 16u);
    EXPECT_EQ(beds.front(), 74u);
    EXPECT_EQ(beds.back(), 89u);
    const auto air = block_tag_ids(393, "air");
    ASSERT_EQ(air.size(), 3u);
    // The list is not sorted, as 590 comes before 589, so code that searches it must not assume an
    // order.
    EXPECT_EQ(air[1], 590u);
    EXPECT_EQ(air[2], 589u);
    EXPECT_EQ(block_tag_ids(754, "cauldrons").size(), 1u);
    EXPECT_EQ(block_tag_ids(755, "cauldrons").size(), 2u);
    EXPECT_TRUE(block_tag_ids(754, "mineable/axe").empty());
    // Water has two fluid ids up to 777 and one from 778.
    EXPECT_EQ(fluid_tag_ids(778, "water").size(), 1u);
    EXPECT_EQ(fluid_tag_ids(777, "water").size(), 2u);
    EXPECT_EQ(fluid_tag_ids(777, "lava")[0], 4u);
    EXPECT_TRUE(fluid_tag_ids(392, "water").empty());
    EXPECT_TRUE(fluid_tag_ids(765, "milk").empty());
}

TEST(DataComponents, IdsPerEpoch) {
    EXPECT_EQ(data_component_name_to_id(765, "damage"), std::nullopt);
    EXPECT_EQ(data_component_name_to_id(766, "damage"), 3);
    EXPECT_EQ(data_component_name_to_id(766, "minecraft:fire_resistant"), 21);
    EXPECT_EQ(data_component_name_to_id(767, "fire_resistant"), 21);
    // The component is 21 at 766 and 767 and has no id at 768, so callers need a path for a
    // missing component.
    EXPECT_EQ(data_component_name_to_id(768, "fire_resistant"), std::nullopt);
    EXPECT_EQ(data_component_id_to_name(766, 0), "custom_data");
    // Ids past the end of the table and negative ids both give an empty result instead of an
    // out-of-range read.
    EXPECT_EQ(data_component_id_to_name(766, 56), std::nullopt);
    EXPECT_EQ(data_component_id_to_name(766, -1), std::nullopt);
    EXPECT_EQ(data_component_id_to_name(778, 122), "cushion/color");
}

}  // namespace
}  // namespace orvane::protocol::multiversion
