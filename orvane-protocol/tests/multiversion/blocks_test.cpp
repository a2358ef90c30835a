// Block-state translation: the generated tables and the connected states.
#include <gtest/gtest.h>

#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/version.hpp"

namespace orvane::protocol::multiversion {
namespace {

// One protocol of every epoch with tables.
constexpr std::int32_t kEpochProtocols[] = {393, 404, 498, 578, 736, 754, 756, 758,
                                            760, 761, 762, 763, 764, 765, 766, 767,
                                            768, 769, 770, 771, 772, 773, 774, 775};

// Several 1.8 states can share one wire state, so the way back need not return the state it
// started from. What must hold is that the returned state translates to the same wire state again.
TEST(BlockTables, EveryStateMapsIntoItsEpochAndBackToAValid18State) {
    for (std::int32_t p : kEpochProtocols) {
        SCOPED_TRACE(p);
        const std::uint32_t max = max_block_state_id(p);
        for (std::uint16_t s = 0; s < kKnownBlockStates; ++s) {
            const std::uint16_t wire = translate_block_state(s, p);
            ASSERT_LE(wire, max) << s;
            const std::uint16_t back = wire_to_block_state(p, wire);
            // Checked before the state is translated again, so that the second translation works
            // on a known state and cannot pass by way of the stone fallback.
            ASSERT_LT(back, kKnownBlockStates) << s;
            // The state that comes back shows the same thing.
            ASSERT_EQ(translate_block_state(back, p), wire) << s;
            // States from 16 up are real blocks. One may come back as 0, which the conditional
            // lifts to 16, but a result from 1 to 15 would be air with metadata and fails.
            if (s >= 16) {
                ASSERT_GE(back == 0 ? 16 : back, 16) << s;
            }
        }
    }
}

// 1.13.1 numbers some blocks and items lower than 1.13.2, whose tables it reads:
// its own numbers read back to what 1.13.2's do, and only 1.13.1 is shifted.
TEST(BlockTables, TheShiftedNumbersOf1131ReadBackLikeThoseOf1132) {
    std::uint32_t moved = 0;
    // The bound is 198 << 4 = 3168, the sixteen metadata values of each block id from 0 to 197.
    for (std::uint16_t s = 0; s < 198 << 4; ++s) {
        const std::uint32_t wire = block_state_to_wire(404, s);
        // For 404 the shift has to change nothing, since the tables are already written in its
        // numbers.
        EXPECT_EQ(shift_block_state_for_protocol(404, wire), wire);
        const std::uint32_t own = shift_block_state_for_protocol(401, wire);
        if (own != wire) ++moved;
        EXPECT_LE(own, wire) << s;
        // 1.13.1's TNT has no unstable form: it reads back as plain TNT.
        const std::uint16_t back = s == (46 << 4 | 1) ? 46 << 4 : wire_to_block_state(404, wire);
        EXPECT_EQ(wire_to_block_state(401, own), back) << s;
    }
    // Without this, a shift that changed nothing would pass the comparisons above, since they
    // allow equal numbers.
    EXPECT_GT(moved, 1000u);
    for (std::int16_t id = 1; id < 460; ++id) {
        const auto wire = item_to_wire(404, id, 0);
        EXPECT_LE(item_to_wire(401, id, 0), wire) << id;
        EXPECT_EQ(wire_to_item(401, item_to_wire(401, id, 0)), wire_to_item(404, wire)) << id;
    }
    // Block ids have a shift of their own, apart from the one for block states, and follow the
    // same rule: unchanged for 404, lower for 401.
    EXPECT_EQ(shift_block_id_for_protocol(404, 600), 600u);
    EXPECT_LT(shift_block_id_for_protocol(401, 600), 600u);
}

TEST(BlockTables, FallbacksAndBoundaries) {
    // Below 393 states pass through unchecked, even those past the known range. From 393 the first
    // unknown one, 3168, becomes 1, stone.
    EXPECT_EQ(translate_block_state(3168, 392), 3168);
    EXPECT_EQ(translate_block_state(5000, 47), 5000);
    EXPECT_EQ(translate_block_state(3168, 393), 1);
    EXPECT_EQ(translate_block_state(3167, 393), block_state_to_wire(393, 3167));
    EXPECT_EQ(translate_block_state(1, 393), 0);  // air with metadata 1
    EXPECT_EQ(translate_block_state(16, 393), 1);
    EXPECT_EQ(wire_to_block_state(765, 0), 0);
    // 65536 needs 17 bits and would wrap to 0, air, if it were narrowed before the range check. It
    // has to give 16, stone, like other numbers past the table.
    EXPECT_EQ(wire_to_block_state(765, 65536), 16);
    EXPECT_EQ(wire_to_block_state(765, 60000), 16);
    // Negative input depends on the era: newer protocols treat it as unknown and give stone, while
    // older ones clamp to the 16-bit range, so -5 becomes 0 and 70000 becomes 65535.
    EXPECT_EQ(reverse_block_state(-5, 765), 16);
    EXPECT_EQ(reverse_block_state(-5, 340), 0);
    EXPECT_EQ(reverse_block_state(70000, 340), 65535);
    EXPECT_EQ(reverse_block_state(42, 340), 42);
    EXPECT_EQ(max_block_state_id(393), 8581u);
    EXPECT_EQ(max_block_state_id(775), 29872u);
    EXPECT_EQ(max_block_state_id(779), 37839u);
    // Epochs 24 to 26 have no tables: stone, never a guess.
    EXPECT_EQ(translate_block_state(1 << 4, 776), 1);
    EXPECT_EQ(translate_block_state(35 << 4 | 14, 779), 1);
}

TEST(BlockTables, KnownStatesOfTheFirstAndLastEpochs) {
    EXPECT_EQ(translate_block_state(2 << 4, 393), 9);       // grass block, not snowy
    EXPECT_EQ(translate_block_state(3 << 4 | 2, 393), 13);  // podzol, not snowy
    // The wire number itself is not pinned here, only that this block survives the trip there and
    // back.
    EXPECT_EQ(wire_to_block_state(757, translate_block_state(166 << 4, 757)), 166 << 4);
    EXPECT_EQ(wire_to_block_state(761, 9), 2 << 4);
    EXPECT_EQ(wire_to_block_state(761, 13), 3 << 4 | 2);
}

TEST(BlockNames, FollowTheClientsVersion) {
    // 497 is 31 << 4 | 1. The function without a version gives the newest name, and the one with a
    // version undoes the renames the client does not know yet, here the one made at 765.
    EXPECT_EQ(modern_block_name(497), "minecraft:short_grass");
    EXPECT_EQ(modern_block_name_for_version(497, 764), "minecraft:grass");
    EXPECT_EQ(modern_block_name_for_version(497, 765), "minecraft:short_grass");
    EXPECT_EQ(modern_block_name_for_version(44 << 4 | 8, 476), "minecraft:stone_slab");
    EXPECT_EQ(modern_block_name_for_version(44 << 4 | 8, 477), "minecraft:smooth_stone_slab");
    EXPECT_EQ(modern_block_name_for_version(43 << 4 | 8, 476), "minecraft:smooth_stone");
    EXPECT_EQ(modern_block_name_for_version(63 << 4, 476), "minecraft:sign");
    // The name can depend on metadata too: a cauldron with a level above zero is a block of its
    // own from 755 on.
    EXPECT_EQ(modern_block_name_for_version(118 << 4 | 2, 754), "minecraft:cauldron");
    EXPECT_EQ(modern_block_name_for_version(118 << 4 | 2, 755), "minecraft:water_cauldron");
    EXPECT_EQ(modern_block_name(5000), "minecraft:stone");
    // Metadata 13 is 12 + 1: the low two bits select spruce, and both axis bits set mean bark on
    // all sides, hence wood and not log.
    EXPECT_EQ(modern_block_name(17 << 4 | 13), "minecraft:spruce_wood");
    EXPECT_EQ(modern_block_name(175 << 4 | 9), "minecraft:peony");
    EXPECT_EQ(wool_block_name(14), "minecraft:red_wool");
    EXPECT_EQ(stained_glass_pane_block_name(3), "minecraft:light_blue_stained_glass_pane");
}

TEST(DoorsBedsSkullsBanners, CombineTheirParts) {
    // Before 393 the halves are not merged, so the upper half goes out with its own metadata, 64 *
    // 16 + 9 = 1033.
    EXPECT_EQ(translate_door_pair(64, 1, 9, true, 392), 64 << 4 | 9);
    EXPECT_EQ(translate_door_pair(1, 0, 0, false, 393), std::nullopt);
    // Oak door in epoch 0 starts at 3107: lower, facing east (0 -> 48), closed, unpowered.
    EXPECT_EQ(translate_door_pair(64, 0, 8, false, 393), 3107 + 48 + 8 + 2 + 1);
    // Here the upper half is asked for: facing north and upper both add 0, the hinge bit from
    // metadata 9 adds 4, closed 2 and unpowered 1, which makes 3114. The lower half supplies the
    // facing and the upper half the hinge, so both metadata values are needed.
    EXPECT_EQ(translate_door_pair(64, 3, 9, true, 393), 3107 + 0 + 0 + 4 + 2 + 1);
    EXPECT_EQ(translate_colored_bed(14, 3, 340), 26 << 4 | 3);
    // White bed base 748 in epoch 0: facing east, not occupied, foot.
    EXPECT_EQ(translate_colored_bed(0, 3, 393), (748 + 12 + 2) | 1);
    // Both ways reach 763: facing index 3 adds 3 * 4 = 12 to 748, not occupied adds 2 and the foot
    // adds 1.
    EXPECT_EQ(translate_colored_bed(0, 3, 393), bed_state(393, 0, 3, false, 1));
    const std::uint16_t floor = translate_skull_state(1, 0, 0, 393);
    EXPECT_EQ(translate_skull_state(1, 0, 15, 393), floor + 15);
    // Type 9 is out of range and is held at 5, the last one. A type takes 20 states at 393,
    // sixteen turns on the floor and four walls, and twice that at 764.
    EXPECT_EQ(translate_skull_state(1, 9, 0, 393), floor + 5 * 20);
    EXPECT_EQ(translate_skull_state(1, 9, 0, 764), translate_skull_state(1, 0, 0, 764) + 5 * 40);
    // 10 and 2 share their low three bits, which is where the facing is kept.
    EXPECT_EQ(translate_skull_state(10, 0, 0, 393), translate_skull_state(2, 0, 0, 393));
    // 198 is no banner, so stone is returned. For real banners the colour is multiplied by the
    // states of one colour: 15 * 4 = 60 on a wall and 3 * 16 = 48 standing.
    EXPECT_EQ(translate_colored_banner(198, 0, 0, 393), 1);
    EXPECT_EQ(translate_colored_banner(177, 2, 15, 393),
              translate_colored_banner(177, 2, 0, 393) + 60);
    EXPECT_EQ(translate_colored_banner(176, 4, 3, 393),
              translate_block_state(176 << 4 | 4, 393) + 48);
}

TEST(ConnectedStates, AddTheirPropertyOffsetsToTheFirstState) {
    const std::uint16_t fence = *horizontal_nesw_state(393, 85, 0, true, true, true, true);
    EXPECT_EQ(fence, 3462);
    // True comes before false in the numbering, so each missing side adds its step: 16 + 8 + 4 + 1
    // = 29. The step of 2 left out belongs to waterlogging, which these states have off.
    EXPECT_EQ(*horizontal_nesw_state(393, 85, 0, false, false, false, false), fence + 29);
    EXPECT_EQ(horizontal_nesw_state(393, 1, 0, true, true, true, true), std::nullopt);
    const std::uint16_t wall = wall_state(578, 0, 1, 1, 1, 1, true);
    EXPECT_EQ(wall, wall_strides(578, 0).base);
    // Wall sides have three heights at 736, so the steps are 108, 36, 12 and 1. Four sides at
    // height 2 add 2 * 157 = 314.
    EXPECT_EQ(wall_state(736, 0, 2, 2, 2, 2, true), wall_strides(736, 0).base + 314);
    EXPECT_EQ(wall_strides(736, 0).base, 5660);
    // Facing index 3 adds 3 * 20 = 60. Metadata 4 is an upside-down stair facing east, and the
    // next two lines reach the same state from it and return to it.
    EXPECT_EQ(*stair_state(393, 53, 3, false, 0), 1649 + 60);
    EXPECT_EQ(*translate_connected_stairs(53 << 4 | 4, 0, 393), 1649 + 60);
    EXPECT_EQ(wire_to_block_state(393, 1649 + 60), 53 << 4 | 4);
    EXPECT_EQ(*chest_state(393, 146, 0, 0), 5580);
    EXPECT_EQ(*fence_gate_state(393, 107, 0, true, true, true), 4300);
    EXPECT_EQ(vine_state(393, true, true, true, true, true), 4268);
    EXPECT_EQ(fire_state(736, 0, true, true, true, true, true), 1440);
    EXPECT_EQ(redstone_wire_state(393, 0, 0, 0, 0, 0), 1752);
    EXPECT_EQ(tripwire_state(393, true, true, true, true, true, true, true), 4755);
    EXPECT_EQ(*snowy_state(736, 110, 0, true), 5012);
    // Clients before 393 work out connections themselves, so the state stays as it was even with
    // the flag set.
    EXPECT_EQ(translate_connected_vine(106 << 4 | 5, true, 392), 106 << 4 | 5);
}

TEST(ConnectedStates, ReverseToTheirPlain18State) {
    for (std::int32_t p : kEpochProtocols) {
        SCOPED_TRACE(p);
        const std::uint8_t e = epoch_index(p);
        EXPECT_EQ(reverse_connected_block_state(e, 9), 2 << 4);
        EXPECT_EQ(reverse_connected_block_state(e, 13), 3 << 4 | 2);
        const std::uint16_t fence = *horizontal_nesw_state(p, 85, 0, true, true, true, true);
        // Two below is the same fence with water in it, which has no 1.8 form and falls back to
        // the plain fence. Five above, in the next line, lacks the sides worth 4 and 1.
        EXPECT_EQ(reverse_connected_block_state(e, fence - 2), 85 << 4);
        EXPECT_EQ(wire_to_block_state(p, fence + 5), 85 << 4);
        // Every connected fence, wall and pane state reads back as its block.
        for (bool n : {false, true})
            for (bool s : {false, true}) {
                const auto pane = *horizontal_nesw_state(p, 160, 5, n, true, s, false);
                EXPECT_EQ(wire_to_block_state(p, pane), 160 << 4 | 5);
            }
        // Eight values cover four facings in both halves. Corner shape 3 has no place in the
        // metadata, so it has to vanish on the way back.
        for (std::uint8_t meta = 0; meta < 8; ++meta) {
            const auto stair = *translate_connected_stairs(109 << 4 | meta, 3, p);
            EXPECT_EQ(wire_to_block_state(p, stair), 109 << 4 | meta);
        }
        for (std::uint8_t meta = 0; meta < 16; ++meta) {
            // The colour, 7, is lost on the way back, because the 1.8 bed state holds only facing,
            // occupancy and part. All sixteen metadata values must still return exactly, as for
            // the gate and the vine below.
            const auto bed = translate_colored_bed(7, meta, p);
            EXPECT_EQ(wire_to_block_state(p, bed), 26 << 4 | meta);
            const auto gate = *translate_connected_fence_gate(184 << 4 | meta, false, p);
            EXPECT_EQ(wire_to_block_state(p, gate), 184 << 4 | meta);
            const auto vine = *translate_connected_vine(106 << 4 | meta, false, p);
            EXPECT_EQ(wire_to_block_state(p, vine), 106 << 4 | meta);
        }
    }
}

}  // namespace
}  // namespace orvane::protocol::multiversion
