// Schematic files: both read layouts, the legacy writer, palette names, pasting.
#include <gtest/gtest.h>

#include "orvane/world/schematic.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world {
namespace {

nbt::NbtCompound legacy(std::int16_t w, std::int16_t h, std::int16_t l) {
    nbt::NbtCompound c;
    c.insert("Width", w);
    c.insert("Height", h);
    c.insert("Length", l);
    const std::size_t n = static_cast<std::size_t>(w * h * l);
    c.insert_u8_array("Blocks", std::vector<std::uint8_t>(n, 1));
    c.insert_u8_array("Data", std::vector<std::uint8_t>(n, 0));
    return c;
}

std::string error_of(const nbt::NbtCompound& c) {
    auto r = Schematic::from_nbt(c);
    return r ? std::string("ok") : r.error().message();
}

TEST(Schematic, LegacyErrors) {
    auto c = legacy(2, 2, 2);
    c.insert_u8_array("Data", std::vector<std::uint8_t>(7, 0));
    EXPECT_EQ(error_of(c), "array length mismatch in `Data`: expected 8, got 7");
    nbt::NbtCompound none;
    none.insert("Width", std::int16_t{1});
    none.insert("Height", std::int16_t{1});
    none.insert("Length", std::int16_t{1});
    EXPECT_EQ(error_of(none), "missing required schematic field `Blocks / Palette`");
    auto i = legacy(1, 1, 1);
    i.insert("Blocks", std::int32_t{3});
    EXPECT_EQ(error_of(i), "missing required schematic field `Blocks`");
    auto zero = legacy(1, 1, 1);
    zero.insert("Width", std::int16_t{0});
    EXPECT_EQ(error_of(zero), "invalid schematic dimensions 0x1x1");
    zero.insert("Width", std::int16_t{-5});
    EXPECT_EQ(error_of(zero), "invalid schematic dimensions -5x1x1");
    nbt::NbtCompound nowidth = legacy(1, 1, 1);
    nowidth.remove("Width");
    EXPECT_EQ(error_of(nowidth), "missing required schematic field `Width`");
    auto big = legacy(1, 1, 1);
    big.insert("Width", std::int16_t{32767});
    big.insert("Height", std::int16_t{32767});
    EXPECT_EQ(error_of(big), "invalid schematic dimensions 32767x32767x1");
    auto add = legacy(2, 1, 2);
    add.insert_u8_array("AddBlocks", std::vector<std::uint8_t>(1, 0));
    EXPECT_EQ(error_of(add), "array length mismatch in `AddBlocks`: expected 2, got 1");
}

TEST(Schematic, AddBlocksRoundTrip) {
    auto s = *Schematic::create(3, 1, 1);
    s.blocks[0] = (300 << 4) | 2;
    s.blocks[1] = 16;
    s.offset = {1, -2, 3};
    auto root = s.to_nbt();
    EXPECT_EQ(root.get_u8_array("Blocks")->at(0), 44);
    EXPECT_EQ(root.get_u8_array("AddBlocks")->at(0), 0x10);
    EXPECT_EQ(root.get_str("Materials"), "Alpha");
    auto back = Schematic::from_nbt(root);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->blocks, s.blocks);
    EXPECT_EQ(back->offset, s.offset);
    auto gz = s.to_gzip_bytes();
    ASSERT_TRUE(gz.has_value());
    auto again = Schematic::from_bytes(*gz);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->blocks, s.blocks);
    auto plain = *Schematic::create(1, 1, 1);
    EXPECT_FALSE(plain.to_nbt().contains_key("AddBlocks"));
    EXPECT_FALSE(Schematic::create(4096, 4096, 5).has_value());
    Schematic empty;
    EXPECT_FALSE(empty.to_gzip_bytes().has_value());
}

TEST(Schematic, PaletteNames) {
    struct Case {
        const char* key;
        std::uint16_t state;
    } cases[] = {
        {"minecraft:oak_slab[type=top,waterlogged=false]", (126 << 4) | 8},
        {"minecraft:stone_slab[type=double]", 43 << 4},
        {"minecraft:red_bed[facing=north,part=head]", (26 << 4) | 10},
        {"minecraft:white_bed", 26 << 4},
        {"Minecraft:red_wool", 35 << 4},
        {"minecraft:green_wool", (35 << 4) | 5},
        {"minecraft:red_glazed_terracotta", (159 << 4) | 14},
        {"minecraft:granite", (1 << 4) | 1},
        {"minecraft:stone", 1 << 4},
        {"minecraft:glass[foo=bar]", 20 << 4},
        {"minecraft:nonsense", 0},
        {"minecraft:light_blue_stained_glass_pane", (160 << 4) | 3},
        {"minecraft:spruce_log[axis=x]", (17 << 4) | 1},
    };
    for (const auto& c : cases) EXPECT_EQ(palette_name_to_state(c.key), c.state) << c.key;
}

nbt::NbtCompound palette_doc(std::vector<std::uint8_t> data) {
    nbt::NbtCompound c;
    c.insert("Width", std::int16_t{2});
    c.insert("Height", std::int16_t{1});
    c.insert("Length", std::int16_t{1});
    nbt::NbtCompound pal;
    pal.insert("minecraft:air", std::int32_t{0});
    pal.insert("minecraft:stone", std::int32_t{1});
    c.insert("Palette", pal);
    c.insert_u8_array("BlockData", data);
    c.insert("Offset", nbt::NbtIntArray{4, 5, 6});
    return c;
}

TEST(Schematic, PaletteLayout) {
    auto ok = Schematic::from_nbt(palette_doc({1, 9, 0xFF}));  // trailing bytes ignored
    ASSERT_TRUE(ok.has_value()) << ok.error().message();
    EXPECT_EQ(ok->blocks, (std::vector<std::uint16_t>{16, 0}));  // index 9 is not in the palette
    EXPECT_EQ(ok->offset, (std::array<std::int32_t, 3>{4, 5, 6}));
    EXPECT_EQ(error_of(palette_doc({0x80, 0x80, 0x80, 0x80, 0x10})),
              "invalid VarInt in Sponge .schem BlockData");
    EXPECT_EQ(error_of(palette_doc({1, 0x80})), "invalid VarInt in Sponge .schem BlockData");
    EXPECT_EQ(error_of(palette_doc({1})),
              "array length mismatch in `BlockData`: expected 2, got 1");
}

TEST(Schematic, Pasting) {
    auto w = World::create("s", std::make_shared<FlatGenerator>(), std::nullopt,
                           types::Difficulty::Normal, types::Dimension::Overworld);
    auto s = *Schematic::create(2, 10, 1);
    for (std::size_t y = 0; y < 10; ++y) s.blocks[s.index(0, y, 0)] = 16;
    w->set_block({1, 3, 0}, 89 << 4);
    s.paste_non_air_into_world(*w, {0, 0, 0});
    EXPECT_EQ(w->get_block({0, 5, 0}), 16);
    EXPECT_EQ(w->get_block({1, 3, 0}), 89 << 4);
    s.paste_into_world(*w, {0, 0, 0});
    EXPECT_EQ(w->get_block({1, 3, 0}), 0);
    s.paste_into_world(*w, {0, 250, 0});
    EXPECT_EQ(w->get_block({0, 255, 0}), 16);
    EXPECT_EQ(w->get_block({0, 249, 0}), 0);
    s.paste_into_world(*w, {2147483647, 0, 0});  // the x overflow cell is skipped
    EXPECT_EQ(w->get_block({2147483647, 0, 0}), 16);
}

}  // namespace
}  // namespace orvane::world
