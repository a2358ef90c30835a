// Positions: chunk of a block, saturating offsets, debug texts, hashing.
#include <cstdint>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "orvane/types/position.hpp"

namespace orvane::types {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(ChunkOfBlock, FloorDivisionBySixteen) {
    struct Case {
        std::int32_t block;
        std::int32_t chunk;
        std::int32_t local;
    };
    // Chunks come from floor division, so block -1 lies in chunk -1 at local 15; truncation would
    // put it in chunk 0 with the blocks 0 to 15. Likewise -17 gives chunk -2 and local -17 + 32 =
    // 15. The local part therefore stays within 0 to 15 for negative blocks too.
    const Case cases[] = {
        {0, 0, 0},     {15, 0, 15},           {16, 1, 0},           {-1, -1, 15}, {-16, -1, 0},
        {-17, -2, 15}, {kMax, 134217727, 15}, {kMin, -134217728, 0}};
    for (const Case& c : cases) {
        const BlockPos pos{c.block, 70, c.block};
        EXPECT_EQ(pos.chunk(), (ChunkPos{c.chunk, c.chunk})) << c.block;
        EXPECT_EQ(ChunkPos::of_block(c.block, -c.block - 1).x, c.chunk) << c.block;
        EXPECT_EQ(pos.local_x(), c.local) << c.block;
        EXPECT_EQ(pos.local_z(), c.local) << c.block;
    }
}

TEST(BlockPosOffset, Saturates) {
    struct Case {
        std::int32_t a, b, sum;
    };
    // A sum beyond the range stops at the limit instead of wrapping to the far end of the world:
    // kMax - 1 plus 5 gives kMax. Operands of opposite sign cannot overflow, so kMin + kMax is
    // plainly -1.
    const Case cases[] = {{1, 2, 3},          {kMax, 1, kMax},   {kMax - 1, 5, kMax},
                          {kMin, -1, kMin},   {kMin, kMax, -1},  {-5, -7, -12},
                          {kMax, kMax, kMax}, {kMin, kMin, kMin}};
    for (const Case& c : cases) {
        EXPECT_EQ(saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ((BlockPos{c.a, 0, c.a}.offset(c.b, 0, c.b)), (BlockPos{c.sum, 0, c.sum}));
    }
    // relative() saturates as well, so at the limit a step returns the same position, and a step
    // back would not undo it.
    EXPECT_EQ((BlockPos{0, kMax, 0}.relative(Direction::Up)), (BlockPos{0, kMax, 0}));
}

TEST(BlockPosRelative, FacesMoveAlongTheirAxis) {
    const BlockPos p{10, 64, -3};
    EXPECT_EQ(p.relative(Direction::Down), (BlockPos{10, 63, -3}));
    EXPECT_EQ(p.relative(Direction::Up), (BlockPos{10, 65, -3}));
    EXPECT_EQ(p.relative(Direction::North), (BlockPos{10, 64, -4}));
    EXPECT_EQ(p.relative(Direction::South), (BlockPos{10, 64, -2}));
    EXPECT_EQ(p.relative(Direction::West), (BlockPos{9, 64, -3}));
    EXPECT_EQ(p.relative(Direction::East), (BlockPos{11, 64, -3}));
    // The numbers 0 to 5 cover every face. A step and its opposite cancel here because p lies far
    // from the limits.
    for (std::uint8_t n = 0; n < 6; ++n) {
        const Direction d = *direction_from_u8(n);
        EXPECT_EQ(to_u8(d), n);
        EXPECT_EQ(p.relative(d).relative(opposite(d)), p);
    }
    EXPECT_FALSE(direction_from_u8(6).has_value());
}

TEST(BlockPosText, DebugForm) {
    EXPECT_EQ((BlockPos{1, 64, -3}.to_debug_string()), "BlockPos { x: 1, y: 64, z: -3 }");
    EXPECT_EQ(fmt::format("{}", BlockPos{1, 64, -3}), "BlockPos { x: 1, y: 64, z: -3 }");
    EXPECT_EQ((ChunkPos{0, -1}.to_debug_string()), "ChunkPos { x: 0, z: -1 }");
}

TEST(PositionKeys, HashAndCompareOverAllFields) {
    std::unordered_set<BlockPos> blocks;
    std::unordered_set<ChunkPos> chunks;
    // x and z each take 8 values, giving 64 pairs. The second insert swaps them, but over the
    // whole square it still covers every pair, so the layers y = 0 and y = 1 add up to 128. An
    // equality that skipped a field would merge entries and lower the counts.
    for (std::int32_t x = -4; x < 4; ++x) {
        for (std::int32_t z = -4; z < 4; ++z) {
            blocks.insert({x, 0, z});
            blocks.insert({z, 1, x});
            chunks.insert({x, z});
        }
    }
    EXPECT_EQ(blocks.size(), 128U);
    EXPECT_EQ(chunks.size(), 64U);
    EXPECT_TRUE(blocks.contains(BlockPos{-4, 1, 3}));
    // The positions differ only in z, so the ordering must go on to the last field.
    EXPECT_LT((BlockPos{0, 0, 0}), (BlockPos{0, 0, 1}));
    EXPECT_NE((ChunkPos{1, 2}), (ChunkPos{2, 1}));
}

TEST(LocationValue, ComparesEveryFieldIncludingOnGround) {
    const Location a{1.5, 64.0, -2.25, 90.0F, -10.0F, true};
    Location b = a;
    EXPECT_EQ(a, b);
    // A copy that differs in nothing but this flag must already compare unequal.
    b.on_ground = false;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace orvane::types
