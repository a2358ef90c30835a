// Block table: names, lookup, opacity, emission, solidity, wool colours.
#include <gtest/gtest.h>

#include "orvane/world/block.hpp"

namespace orvane::world {
namespace {

// Every id below kNamedBlockIds must have a name, because the loop dereferences the optional
// unchecked. Two ids sharing one name would fail for at least one of them, since the lookup can
// return only one id.
TEST(BlockTable, Names) {
    EXPECT_EQ(block_name(1), "minecraft:stone");
    EXPECT_EQ(block_name(0), "minecraft:air");
    EXPECT_EQ(block_name(197), "minecraft:dark_oak_door");
    EXPECT_EQ(block_name(169), "minecraft:sea_lantern");
    EXPECT_FALSE(block_name(198).has_value());
    // Every name round-trips through the lookup.
    for (std::uint16_t id = 0; id < kNamedBlockIds; ++id)
        EXPECT_EQ(block_id_by_name(*block_name(id)), id) << id;
}

TEST(BlockTable, Lookup) {
    struct Case {
        const char* name;
        // Case is ignored, outer whitespace is trimmed (including the Unicode spaces U+3000 and
        // U+00A0) and one minecraft: prefix is optional. A space after the prefix, a doubled
        // prefix or a foreign namespace gives no id, and so does a near miss such as bricks for
        // brick.
        std::optional<std::uint16_t> id;
    } cases[] = {
        {"  MINECRAFT:STONE  ", 1},
        {"minecraft:", std::nullopt},
        {"BrIcK", 45},
        {"bricks", std::nullopt},
        {"stone_bricks", std::nullopt},
        {"stone_brick", 98},
        {"air", 0},
        {"minecraft:minecraft:stone", std::nullopt},
        {"other:stone", std::nullopt},
        {"minecraft: stone", std::nullopt},
        {"", std::nullopt},
        {"\u3000glass\u00a0", 20},
        {"snow_block", 80},
        {"slime_block", 165},
        {"terracotta", 172},
        {"STONE", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(block_id_by_name(c.name), c.id) << c.name;
}

TEST(BlockTable, LightAndSolidity) {
    // Ids past the named table, from 198 up to the largest 16-bit value, count as fully opaque.
    // The checks further down add that such ids emit no light and are solid.
    EXPECT_EQ(light_opacity(198), 15);
    EXPECT_EQ(light_opacity(4095), 15);
    EXPECT_EQ(light_opacity(65535), 15);
    EXPECT_EQ(light_opacity(193), 1);
    EXPECT_EQ(light_opacity(8), 3);
    EXPECT_EQ(light_opacity(0), 0);
    EXPECT_EQ(light_opacity(10), 15);
    EXPECT_EQ(light_opacity(18), 1);
    EXPECT_EQ(light_opacity(20), 0);
    EXPECT_EQ(light_opacity(1), 15);
    EXPECT_EQ(light_emission(9), 0);
    EXPECT_EQ(light_emission(170), 0);
    EXPECT_EQ(light_emission(169), 15);
    EXPECT_EQ(light_emission(50), 14);
    EXPECT_EQ(light_emission(62), 13);
    EXPECT_EQ(light_emission(90), 11);
    EXPECT_EQ(light_emission(74), 9);
    EXPECT_EQ(light_emission(130), 7);
    EXPECT_EQ(light_emission(39), 1);
    EXPECT_EQ(light_emission(60000), 0);
    EXPECT_TRUE(is_solid(65));
    EXPECT_FALSE(is_solid(30));
    EXPECT_TRUE(is_solid(500));
    EXPECT_FALSE(is_solid(0));
    EXPECT_TRUE(is_solid(1));
}

TEST(BlockTable, WoolColours) {
    EXPECT_EQ(wool_meta_for_color("  Light_Blue "), 3);
    // A name with no value of its own yields 0, just as the empty string does, so callers can't
    // tell an unknown colour from the colour numbered 0.
    EXPECT_EQ(wool_meta_for_color("light_grey"), 0);
    // Plain green is the lighter wool, 5, and only dark_green gives 13.
    EXPECT_EQ(wool_meta_for_color("green"), 5);
    EXPECT_EQ(wool_meta_for_color("dark_green"), 13);
    EXPECT_EQ(wool_meta_for_color("RED"), 14);
    EXPECT_EQ(wool_meta_for_color("black"), 15);
    EXPECT_EQ(wool_meta_for_color(""), 0);
    EXPECT_EQ(wool_meta_for_color("grey"), 7);
}

}  // namespace
}  // namespace orvane::world
