// Items of 1.9 to 1.12: potions, splash potions, spawn eggs and beds written
// for those clients and read back to the 1.8 item.
#include <gtest/gtest.h>

#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion {
namespace {

using types::ItemStack;

ItemStack written(const ItemStack& item, std::int32_t protocol) {
    Bytes out;
    encode_slot(out, item, protocol);
    PacketReader r(out);
    // Read as the 1.8 layout, which 1.9 to 1.12 share.
    auto back = decode_slot(r, 47);
    EXPECT_TRUE(back && *back);
    return back && *back ? **back : ItemStack{};
}

ItemStack read_back(const ItemStack& item, std::int32_t protocol) {
    Bytes out;
    encode_slot(out, item, protocol);
    PacketReader r(out);
    auto back = decode_slot(r, protocol);
    EXPECT_TRUE(back && *back);
    return back && *back ? **back : ItemStack{};
}

std::optional<NbtValue> entry(const ItemStack& item, std::string_view name) {
    if (!item.nbt) return std::nullopt;
    auto entries = parse_named_root_compound(*item.nbt);
    if (!entries) return std::nullopt;
    for (const auto& e : *entries)
        if (e.name == name) return e.value;
    return std::nullopt;
}

TEST(LegacyItems, SplashPotionsNameTheirType) {
    const ItemStack splash{373, 1, 16421, std::nullopt};
    const ItemStack out = written(splash, 107);
    EXPECT_EQ(out.item_id, 438);
    EXPECT_EQ(out.damage, 0);
    const auto name = potion_legacy_damage_to_name(16421);
    ASSERT_TRUE(name);
    EXPECT_EQ(entry(out, "Potion"), NbtValue("minecraft:" + std::string(*name)));
    const ItemStack back = read_back(splash, 107);
    EXPECT_EQ(back.item_id, 373);
    EXPECT_EQ(back.damage,
              static_cast<std::int16_t>((*potion_name_to_legacy_damage(*name) & 0x9FFF) | 0x4000));
    EXPECT_FALSE(back.nbt);
    // An unnamed damage is water; an existing "Potion" is kept as the only one.
    std::int16_t no_name = 1;
    while (potion_legacy_damage_to_name(no_name)) ++no_name;
    EXPECT_EQ(entry(written(ItemStack{373, 1, no_name, std::nullopt}, 340), "Potion"),
              NbtValue("minecraft:water"));
    const ItemStack named{373, 1, 0, encode_named_compound("", {{"Potion", std::int32_t{3}}})};
    EXPECT_EQ(entry(written(named, 340), "Potion"), NbtValue(std::int32_t{3}));
    // A 438 without NBT from a client is a splash potion.
    PacketWriter w;
    w.write_i16(438);
    w.write_u8(1);
    w.write_i16(5);
    w.write_u8(0);
    PacketReader r(w.bytes());
    auto got = decode_slot(r, 340);
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((**got).item_id, 373);
    EXPECT_EQ((**got).damage, 0x4005);
}

TEST(LegacyItems, SpawnEggsNameTheirMob) {
    const ItemStack zombie{383, 1, 54, std::nullopt};
    EXPECT_EQ(entry(written(zombie, 210), "EntityTag"), NbtValue(NbtEntries{{"id", "Zombie"}}));
    EXPECT_EQ(entry(written(zombie, 315), "EntityTag"),
              NbtValue(NbtEntries{{"id", "minecraft:zombie"}}));
    EXPECT_EQ(written(zombie, 315).damage, 0);
    for (const std::int32_t p : {210, 315, 340}) {
        const ItemStack back = read_back(zombie, p);
        EXPECT_EQ(back.damage, 54) << p;
        EXPECT_FALSE(back.nbt) << p;
    }
    // The iron golem goes out as a ghast and only its own names come back as 99.
    EXPECT_EQ(read_back(ItemStack{383, 1, 99, std::nullopt}, 340).damage, 56);
    const ItemStack golem{
        383, 1, 0,
        encode_named_compound(
            "", {{"EntityTag", NbtEntries{{"id", "minecraft:iron_golem"}, {"Health", 5.0F}}}})};
    const ItemStack golem_back = read_back(golem, 340);
    EXPECT_EQ(golem_back.damage, 99);
    EXPECT_EQ(entry(golem_back, "EntityTag"), NbtValue(NbtEntries{{"Health", 5.0F}}));
    // A mob without a name keeps its stored NBT.
    const ItemStack unnamed{383, 1, 53, encode_named_compound("", {{"Orvane", std::int8_t{1}}})};
    const ItemStack unnamed_out = written(unnamed, 340);
    EXPECT_EQ(unnamed_out.damage, 0);
    EXPECT_EQ(unnamed_out.nbt, unnamed.nbt);
}

TEST(LegacyItems, BedsCarryTheirColourFrom335) {
    const ItemStack bed{355, 1, 0, std::nullopt};
    EXPECT_EQ(written(bed, 335).damage, 14);
    EXPECT_EQ(written(bed, 316).damage, 0);
    EXPECT_EQ(read_back(bed, 340).damage, 0);
    // A red bed of a 1.11 client stays damage 14.
    PacketWriter w;
    w.write_i16(355);
    w.write_u8(1);
    w.write_i16(14);
    w.write_u8(0);
    PacketReader r(w.bytes());
    EXPECT_EQ((**decode_slot(r, 316)).damage, 14);
}

}  // namespace
}  // namespace orvane::protocol::multiversion
