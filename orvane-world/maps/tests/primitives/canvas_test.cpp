// The map canvas and its fixtures.
#include <gtest/gtest.h>

#include <array>

#include "orvane/nbt/io.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/original_maps/canvas.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

// Sign text for tests that look at block states and at whether an entity exists, so the wording is
// not asserted where this is used.
constexpr std::array<std::string_view, 4> kLines{"Orvane", "", "", ""};

// Decodes the stored bytes of the block entity at p and returns the root compound, which is the
// second half of the parsed pair. An entity must already have been placed at p: the EXPECT lines
// record a failure but do not stop the function before the dereferences below them.
nbt::NbtCompound entity_nbt(const MapCanvas& c, const types::BlockPos& p) {
    auto it = c.block_entities().find(p);
    EXPECT_NE(it, c.block_entities().end());
    auto doc = nbt::from_bytes(it->second.nbt);
    EXPECT_TRUE(doc.has_value());
    return doc->second;
}

TEST(Canvas, WritesOutsideTheHeightRangeChangeNothing) {
    MapCanvas c(1);
    c.place_standing_sign({0, 300, 0}, 0, kLines);  // an entity at y 300, no block
    // 256 and -1 are the first heights beyond each end of 0..255. At 300 the sign's entity is
    // already stored, so the rejected write has to leave before the step that drops an entity.
    for (int y : {256, -1, 300}) c.set(0, y, 0, 16);
    EXPECT_TRUE(c.blocks().empty());
    EXPECT_EQ(c.block_entities().size(), 1u);
    EXPECT_TRUE(c.block_entities().contains({0, 300, 0}));
}

TEST(Canvas, AirDeletesAndEveryWriteDropsTheEntity) {
    MapCanvas c(1);
    c.place_wall_sign({1, 64, 1}, 3, kLines);
    // A state packs the block id above four metadata bits, so id 68 with facing 3 is 68 * 16 + 3 =
    // 1091.
    ASSERT_EQ(c.get(1, 64, 1), (68 << 4) | 3);
    // A shortcut that skips writes of an unchanged state would fail here, because the old sign
    // data would survive.
    c.set(1, 64, 1, (68 << 4) | 3);  // the same state again
    EXPECT_EQ(c.get(1, 64, 1), (68 << 4) | 3);
    EXPECT_TRUE(c.block_entities().empty());
    c.place_wall_sign({2, 64, 2}, 3, kLines);
    // State 5 has id 0, since 5 >> 4 is 0. It must count as air whatever its low bits hold: the
    // key is erased, not stored as 5, and later reads give 0.
    c.set(2, 64, 2, 5);  // air with a metadata
    EXPECT_EQ(c.get(2, 64, 2), 0);
    EXPECT_FALSE(c.blocks().contains({2, 64, 2}));
    EXPECT_TRUE(c.block_entities().empty());
    // A cell that was never written reads as air and needs no entry in the map.
    EXPECT_EQ(c.get(9, 9, 9), 0);
}

TEST(Canvas, FillOrdersCornersAndClipsLayers) {
    MapCanvas a(1), b(1);
    // Both calls describe one box with the corners swapped on the three axes. It spans x -1..3, y
    // 68..70 and z 0..3, which is 5 * 3 * 4 = 60 cells.
    a.fill(3, 70, 3, -1, 68, 0, 16);
    b.fill(-1, 68, 0, 3, 70, 3, 16);
    EXPECT_EQ(a.blocks(), b.blocks());
    EXPECT_EQ(a.blocks().size(), 5u * 3 * 4);
    MapCanvas c(1);
    // The range -10..300 is cut to 0..255, which leaves 256 layers of one cell each.
    c.fill(0, -10, 0, 0, 300, 0, 16);
    EXPECT_EQ(c.blocks().size(), 256u);
    // The pot puts an entity inside the column, so clearing the box has to empty both maps and not
    // just the blocks.
    c.place_flower_pot({0, 10, 0}, "minecraft:cactus", 0);
    c.clear_box(0, 0, 0, 0, 255, 0);
    EXPECT_TRUE(c.blocks().empty());
    EXPECT_TRUE(c.block_entities().empty());
}

TEST(Canvas, SetIfAirKeepsWhatIsThere) {
    MapCanvas c(1);
    c.place_flower_pot({0, 64, 0}, "minecraft:cactus", 0);
    // The pot's cell is occupied, so nothing may be written. The entity count below also shows
    // that the refused write does not drop the pot's data, as a plain set would.
    c.set_if_air(0, 64, 0, (95 << 4) | 6);
    EXPECT_EQ(c.get(0, 64, 0), 140 << 4);
    EXPECT_EQ(c.block_entities().size(), 1u);
    c.set_if_air(1, 64, 0, (95 << 4) | 6);
    EXPECT_EQ(c.get(1, 64, 0), (95 << 4) | 6);
}

TEST(Canvas, BoundsAndIds) {
    MapCanvas c(1);
    // Without blocks the bounds come back inverted, the minimum at the top of the range and the
    // maximum at the bottom. A caller can detect an empty canvas by min > max and must not loop or
    // size anything from these values unchecked.
    EXPECT_EQ(c.y_bounds(), std::pair(255, 0));
    // The order is min x, max x, min z, max z. The lowest int is written as a subtraction because
    // 2147483648 does not fit an int literal.
    EXPECT_EQ(c.xz_bounds(), std::tuple(2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1));
    c.set(0, 70, 0, 16);
    c.set(5, 70, -3, 17);  // granite
    EXPECT_EQ(c.y_bounds(), std::pair(70, 70));
    EXPECT_EQ(c.xz_bounds(), std::tuple(0, 5, -3, 0));
    // States 16 and 17 are both id 1 with metadata 0 and 1, so the set, which holds ids without
    // metadata, has one member.
    EXPECT_EQ(c.unique_block_ids(), std::set<std::uint16_t>{1});
}

TEST(Canvas, FlushOfAnEmptyCanvasStillSetsTheBiome) {
    World w("t", std::make_shared<EmptyGenerator>(), std::nullopt, types::Difficulty::Normal,
            types::Dimension::Overworld);
    (void)w.set_block({0, 64, 0}, 16);
    // This canvas holds no blocks, yet the flush must still write its biome into chunk (0, 0) of
    // the world.
    MapCanvas(7).flush_to_world(w);
    auto chunk = w.get_or_load_chunk(0, 0);
    ASSERT_TRUE(chunk.has_value());
    EXPECT_EQ((*chunk)->chunk.biomes[0], 7);
    MapCanvas c(3);
    // x 20 and z 20 fall in chunk (1, 1), because 20 >> 4 is 1, so this flush reaches a different
    // chunk from the one checked above. The sign beside it shows that entities travel with the
    // blocks.
    c.set(20, 64, 20, 89 << 4);
    c.place_wall_sign({21, 64, 20}, 5, kLines);
    c.flush_to_world(w);
    EXPECT_EQ(w.get_block({20, 64, 20}), 89 << 4);
    EXPECT_TRUE(w.get_block_entity({21, 64, 20}).has_value());
    // Glowstone emits 15 and light loses one level per block, so the cell above reads 14.
    EXPECT_EQ(w.get_light_levels({20, 65, 20}).block, 14);  // relit after the flush
}

// ---- fixtures ----

TEST(Fixtures, FacingsAndRotations) {
    MapCanvas c(1);
    struct Case {
        std::uint8_t facing;
        std::uint16_t want;
    };
    // Facings 0 and 1 are not horizontal and fall back to 2, while 4 is kept. Naming Case in the
    // first element gives the braced list its element type.
    for (auto [facing, want] : {Case{0, (68 << 4) | 2}, {1, (68 << 4) | 2}, {4, (68 << 4) | 4}}) {
        c.place_wall_sign({0, 64, 0}, facing, kLines);
        EXPECT_EQ(c.get(0, 64, 0), want);
    }
    // Rotations wrap to sixteen steps: 20 becomes 4 here, 17 becomes 1 for the banner and 18
    // becomes 2 for the skull. Each placement reuses the same cell and replaces the fixture before
    // it.
    c.place_standing_sign({0, 64, 0}, 20, kLines);
    EXPECT_EQ(c.get(0, 64, 0), (63 << 4) | 4);
    c.place_standing_banner({0, 64, 0}, 17, 0, {});
    EXPECT_EQ(c.get(0, 64, 0), (176 << 4) | 1);
    // The block metadata is 1 for a skull on the floor, so its kind and its rotation have to be
    // carried by the entity.
    c.place_floor_skull({0, 64, 0}, 1, 18);
    EXPECT_EQ(c.get(0, 64, 0), (144 << 4) | 1);
    auto skull = entity_nbt(c, {0, 64, 0});
    EXPECT_EQ(skull.get_byte("Rot"), 2);
    EXPECT_EQ(skull.get_byte("SkullType"), 1);
}

TEST(Fixtures, SignLinesAreJsonStringLiterals) {
    MapCanvas c(1);
    // The second line is two characters, a backslash and a quote. Each gains an escaping backslash
    // and the result is wrapped in quotes, which makes six characters in Text2.
    constexpr std::array<std::string_view, 4> lines{"Hi", "\\\"", "", "§aDizEraz"};
    c.place_standing_sign({0, 64, 0}, 0, lines);
    auto n = entity_nbt(c, {0, 64, 0});
    EXPECT_EQ(*n.get_str("id"), "Sign");
    EXPECT_EQ(*n.get_str("Text1"), "\"Hi\"");
    EXPECT_EQ(*n.get_str("Text2"), "\"\\\\\\\"\"");
    // An empty line is stored as a pair of quotes, not as an empty string, so that it remains a
    // JSON literal.
    EXPECT_EQ(*n.get_str("Text3"), "\"\"");
    EXPECT_EQ(*n.get_str("Text4"), "\"§aDizEraz\"");
    EXPECT_EQ(n.get_int("y"), 64);
}

TEST(Fixtures, BannerColoursAreInverted) {
    MapCanvas c(1);
    // Banner colours are stored as 15 minus the colour given: base 0 becomes 15 and pattern colour
    // 1 becomes 14.
    const BannerPattern patterns[] = {{"ts", 1}};
    c.place_standing_banner({0, 64, 0}, 0, 0, patterns);
    auto n = entity_nbt(c, {0, 64, 0});
    EXPECT_EQ(n.get_int("Base"), 15);
    const auto list = n.get_list("Patterns");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    const auto* p = (*list)[0].as_compound();
    EXPECT_EQ(*p->get_str("Pattern"), "ts");
    EXPECT_EQ(p->get_int("Color"), 14);
    c.place_standing_banner({1, 64, 0}, 0, 15, {});
    // The list must exist even without patterns, because the result of get_list is dereferenced
    // here.
    EXPECT_EQ(entity_nbt(c, {1, 64, 0}).get_list("Patterns")->size(), 0u);
}

TEST(Fixtures, ChestsBedsAndPots) {
    MapCanvas c(1);
    c.place_flower_pot({0, 65, 0}, "minecraft:cactus", 0);
    // Placing a chest also empties the cell above it, so the pot at y 65 goes together with its
    // entity. Facing 1 falls back to 2.
    c.place_chest({0, 64, 0}, 1, false);
    EXPECT_EQ(c.get(0, 64, 0), (54 << 4) | 2);
    EXPECT_EQ(c.get(0, 65, 0), 0);
    EXPECT_TRUE(c.block_entities().empty());
    // The cell above would be y 256, outside the range, and the chest must still be placed. The
    // flag selects id 130 instead of 54.
    c.place_chest({0, 255, 0}, 5, true);
    EXPECT_EQ(c.get(0, 255, 0), (130 << 4) | 5);
    // The return value is the head's position. Facing 5 points along +x, so the head is one step
    // east; direction 3 goes in the foot and 3 | 8 = 11 in the head.
    EXPECT_EQ(c.place_bed({0, 64, 0}, 5), (types::BlockPos{1, 64, 0}));
    EXPECT_EQ(c.get(0, 64, 0), (26 << 4) | 3);
    EXPECT_EQ(c.get(1, 64, 0), (26 << 4) | 11);
    // For a bed, facing 0 acts as +z with direction 0, unlike wall signs, where 0 falls back to 2.
    EXPECT_EQ(c.place_bed({5, 64, 5}, 0), (types::BlockPos{5, 64, 6}));
    EXPECT_EQ(c.get(5, 64, 5), 26 << 4);
    EXPECT_EQ(c.get(5, 64, 6), (26 << 4) | 8);
    // The pot replaces a sign here, so the id read back tells whether the old entity was replaced.
    c.place_standing_sign({9, 64, 9}, 0, kLines);
    c.place_flower_pot({9, 64, 9}, "minecraft:red_flower", 7);
    auto pot = entity_nbt(c, {9, 64, 9});
    EXPECT_EQ(*pot.get_str("id"), "FlowerPot");
    EXPECT_EQ(*pot.get_str("Item"), "minecraft:red_flower");
    EXPECT_EQ(pot.get_int("Data"), 7);
}

TEST(Fixtures, SafeWaterAndSealedLava) {
    MapCanvas c(1);
    // The cell below y 0 is outside the canvas, so the water is the one block that remains.
    c.place_safe_water(0, 0, 0, 16);
    EXPECT_EQ(c.get(0, 0, 0), 9 << 4);
    EXPECT_EQ(c.blocks().size(), 1u);
    MapCanvas l(1);
    // Lava gets four sides and a floor of the sealing state, and a lid of stained glass whose
    // metadata is the fifth argument.
    l.place_sealed_lava(0, 64, 0, 1, 49 << 4);
    EXPECT_EQ(l.get(0, 64, 0), 11 << 4);
    EXPECT_EQ(l.get(0, 65, 0), (95 << 4) | 1);
    for (auto [x, y, z] : {std::tuple{0, 63, 0}, {1, 64, 0}, {-1, 64, 0}, {0, 64, 1}, {0, 64, -1}})
        EXPECT_EQ(l.get(x, y, z), 49 << 4);
    // This overwrites the wall the first call left at x 1, and its own sealing must not turn the
    // lava at x 0 back into wall.
    l.place_sealed_lava(1, 64, 0, 1, 49 << 4);  // joins the first cell into one pool
    EXPECT_EQ(l.get(1, 64, 0), 11 << 4);
    EXPECT_EQ(l.get(0, 64, 0), 11 << 4);
    MapCanvas m(1);
    m.set(1, 64, 0, 8 << 4);   // flowing water: sealed
    m.set(-1, 64, 0, 16);      // stone: kept
    m.set(0, 64, 1, 11 << 4);  // still lava: kept
    m.set(0, 63, 0, 11 << 4);  // still lava below: sealed
    // Still lava is kept as a neighbour at the sides, where it belongs to the same pool, but is
    // replaced below the cell.
    m.place_sealed_lava(0, 64, 0, 3, 49 << 4);
    EXPECT_EQ(m.get(1, 64, 0), 49 << 4);
    EXPECT_EQ(m.get(-1, 64, 0), 16);
    EXPECT_EQ(m.get(0, 64, 1), 11 << 4);
    EXPECT_EQ(m.get(0, 63, 0), 49 << 4);
}

}  // namespace
}  // namespace orvane::world::original_maps::primitives
