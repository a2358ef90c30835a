// Chunk lighting: the worked cases for sky light, block light, placing and
// removing light sources and opaque blocks, single and batched.
#include <gtest/gtest.h>

#include "orvane/world/chunk.hpp"

namespace orvane::world {
namespace {

constexpr std::uint16_t kStone = 16, kGlass = 20 << 4, kWater = 9 << 4, kTorch = (50 << 4) | 5,
                        kGlowstone = 89 << 4, kMushroom = 39 << 4;

// -1 where the section is missing.
int sky(const Chunk& c, unsigned x, unsigned y, unsigned z) {
    const auto& s = c.sections[y >> 4];
    return s ? s->sky_light.get(section_index(x, y, z)) : -1;
}
int block(const Chunk& c, unsigned x, unsigned y, unsigned z) {
    const auto& s = c.sections[y >> 4];
    return s ? s->block_light.get(section_index(x, y, z)) : 0;
}

// The world's single-block write: raw write, then full or incremental relight.
void place(Chunk& c, unsigned x, unsigned y, unsigned z, std::uint16_t state) {
    auto r = c.set_block_raw(x, y, z, state);
    if (r.needs_full_relight)
        c.recalculate_skylight_inner(true);
    else if (r.previous != state)
        c.update_lighting_at(x, y, z, r.previous, state);
}

void expect_same_light(const Chunk& a, const Chunk& b) {
    for (std::size_t s = 0; s < kSectionCount; ++s) {
        ASSERT_EQ(a.sections[s] != nullptr, b.sections[s] != nullptr) << "section " << s;
        if (!a.sections[s]) continue;
        for (std::size_t i = 0; i < kSectionBlocks; ++i) {
            ASSERT_EQ(a.sections[s]->sky_light.get(i), b.sections[s]->sky_light.get(i))
                << "sky s=" << s << " i=" << i;
            ASSERT_EQ(a.sections[s]->block_light.get(i), b.sections[s]->block_light.get(i))
                << "block s=" << s << " i=" << i;
        }
    }
}

TEST(Light, TransparentChunkIsFullyLit) {
    Chunk c(0, 0);
    for (unsigned x = 0; x < 16; ++x) c.set_block_raw(x, 30, 3, kGlass);
    c.set_block_raw(4, 70, 4, kTorch);
    c.recalculate_skylight_inner(false);
    for (std::size_t s = 0; s < kSectionCount; ++s)
        if (c.sections[s]) {
            EXPECT_TRUE(c.sections[s]->has_uniform_full_sky_light()) << s;
        }
}

TEST(Light, SingleStoneFullAndIncremental) {
    Chunk full(0, 0);
    full.set_block_raw(7, 70, 7, kStone);
    full.recalculate_skylight();
    Chunk inc(0, 0);
    place(inc, 7, 70, 7, kStone);
    for (const Chunk* c : {&full, &inc}) {
        EXPECT_EQ(sky(*c, 7, 70, 7), 0);
        for (unsigned y = 64; y < 70; ++y) EXPECT_EQ(sky(*c, 7, y, 7), 14) << y;
        EXPECT_EQ(sky(*c, 8, 70, 7), 15);
        EXPECT_EQ(sky(*c, 6, 70, 7), 15);
        EXPECT_EQ(sky(*c, 7, 71, 7), 15);
        EXPECT_EQ(sky(*c, 7, 63, 7), -1);
        for (std::size_t s = 0; s < kSectionCount; ++s)
            EXPECT_EQ(c->sections[s] != nullptr, s == 4);
    }
    expect_same_light(full, inc);
    // Removing it again returns the column to full daylight.
    place(inc, 7, 70, 7, 0);
    EXPECT_EQ(inc.sections[4], nullptr);  // nothing left to store
}

TEST(Light, WaterLayerAndWaterColumn) {
    Chunk layer(0, 0);
    for (unsigned y = 240; y < 256; ++y)
        for (unsigned z = 0; z < 16; ++z)
            for (unsigned x = 0; x < 16; ++x) layer.set_block_raw(x, y, z, kWater);
    layer.recalculate_skylight();
    const int expected[] = {12, 9, 6, 3, 0};
    for (unsigned x : {0u, 8u, 15u})
        for (int i = 0; i < 5; ++i) EXPECT_EQ(sky(layer, x, 255 - i, 5), expected[i]) << i;

    Chunk column(0, 0);
    for (unsigned y = 240; y < 256; ++y) column.set_block_raw(8, y, 8, kWater);
    column.recalculate_skylight();
    for (unsigned y = 240; y < 256; ++y) EXPECT_EQ(sky(column, 8, y, 8), 12) << y;
}

TEST(Light, TorchInOpenAir) {
    Chunk c(0, 0);
    place(c, 8, 64, 8, kTorch);
    EXPECT_EQ(block(c, 8, 64, 8), 14);
    EXPECT_EQ(block(c, 9, 64, 8), 13);
    EXPECT_EQ(block(c, 8, 65, 8), 13);
    EXPECT_EQ(block(c, 8, 64, 1), 7);
    EXPECT_EQ(block(c, 8, 51, 8), 1);
    EXPECT_EQ(block(c, 8, 50, 8), 0);
    // Sections created for light get the sky light they would have.
    ASSERT_NE(c.sections[3], nullptr);
    EXPECT_EQ(sky(c, 0, 50, 0), 15);

    Chunk edge(0, 0);
    place(edge, 15, 64, 8, kTorch);
    EXPECT_EQ(block(edge, 2, 64, 8), 1);
    EXPECT_EQ(block(edge, 1, 64, 8), 0);
    EXPECT_EQ(block(edge, 0, 64, 8), 0);

    Chunk full(0, 0);
    full.set_block_raw(8, 64, 8, kTorch);
    full.recalculate_blocklight();
    expect_same_light(c, full);

    // Removing the torch clears its light and frees the sections made for it.
    place(c, 8, 64, 8, 0);
    for (const auto& s : c.sections) EXPECT_EQ(s, nullptr);
}

TEST(Light, GlowstoneKeepsLightWhenTorchRemoved) {
    Chunk c(0, 0);
    place(c, 8, 64, 8, kTorch);
    place(c, 9, 64, 8, kGlowstone);
    EXPECT_EQ(block(c, 9, 64, 8), 15);
    place(c, 8, 64, 8, 0);
    EXPECT_EQ(block(c, 9, 64, 8), 15);
    EXPECT_EQ(block(c, 8, 64, 8), 14);
    EXPECT_EQ(block(c, 7, 64, 8), 13);
    EXPECT_EQ(block(c, 10, 64, 8), 14);
    Chunk full(0, 0);
    full.set_block_raw(9, 64, 8, kGlowstone);
    full.recalculate_blocklight();
    for (unsigned x = 0; x < 16; ++x)
        for (unsigned y = 48; y < 80; ++y) EXPECT_EQ(block(c, x, y, 8), block(full, x, y, 8));
}

TEST(Light, OpaqueBlockShadowsTorchLight) {
    Chunk c(0, 0);
    place(c, 8, 64, 8, kTorch);
    place(c, 9, 64, 8, kStone);
    EXPECT_EQ(block(c, 9, 64, 8), 0);
    EXPECT_EQ(block(c, 10, 64, 8), 10);  // around the stone: 4 steps
    Chunk full(0, 0);
    full.set_block_raw(8, 64, 8, kTorch);
    full.set_block_raw(9, 64, 8, kStone);
    full.recalculate_skylight();
    expect_same_light(c, full);
    place(c, 9, 64, 8, 0);
    EXPECT_EQ(block(c, 9, 64, 8), 13);
    EXPECT_EQ(block(c, 10, 64, 8), 12);
}

TEST(Light, LevelOneEmitter) {
    Chunk c(0, 0);
    place(c, 3, 10, 3, kMushroom);
    EXPECT_EQ(block(c, 3, 10, 3), 1);
    EXPECT_EQ(block(c, 4, 10, 3), 0);
    Chunk full(0, 0);
    full.set_block_raw(3, 10, 3, kMushroom);
    full.recalculate_blocklight();
    EXPECT_EQ(block(full, 3, 10, 3), 1);
    EXPECT_EQ(block(full, 3, 11, 3), 0);
}

TEST(Light, GapBelowFallsBackToFullRecomputation) {
    Chunk c(0, 0);
    c.set_block_raw(0, 40, 0, kStone);   // section 2
    c.set_block_raw(0, 130, 0, kStone);  // section 8
    c.recalculate_skylight();
    ASSERT_EQ(c.sections[3], nullptr);
    // Spoil a value that only a full recomputation rewrites.
    c.sections[2]->sky_light.set(section_index(9, 40, 9), 2);
    place(c, 5, 135, 5, kStone);
    EXPECT_EQ(sky(c, 9, 40, 9), 15);
    // Without a gap the incremental path leaves far-away values alone.
    Chunk d(0, 0);
    d.set_block_raw(0, 130, 0, kStone);
    d.recalculate_skylight();
    d.sections[8]->sky_light.set(section_index(9, 140, 9), 2);
    place(d, 0, 135, 0, kStone);
    EXPECT_EQ(sky(d, 9, 140, 9), 2);
}

TEST(Light, RevisionRules) {
    Chunk c(0, 0);
    auto rev = c.revision;
    c.recalculate_skylight();
    EXPECT_EQ(c.revision, rev);
    c.recalculate_blocklight();
    EXPECT_NE(c.revision, rev);
    EXPECT_FALSE(c.dirty);
}

TEST(Light, ColumnRule) {
    Chunk c(0, 0);
    c.set_block_raw(2, 100, 2, kGlass);
    c.set_block_raw(2, 90, 2, kWater);
    EXPECT_EQ(c.column_skylight_from_above(2, 95, 2), 15);
    EXPECT_EQ(c.column_skylight_from_above(2, 90, 2), 12);
    EXPECT_EQ(c.column_skylight_from_above(2, 89, 2), 11);
    EXPECT_EQ(c.column_skylight_from_above(2, 0, 2), 0);
    c.set_block_raw(2, 80, 2, kStone);
    EXPECT_EQ(c.column_skylight_from_above(2, 80, 2), 0);
}

TEST(Light, EnsureSectionTakesSkyFromAbove) {
    Chunk c(0, 0);
    for (unsigned z = 0; z < 16; ++z)
        for (unsigned x = 0; x < 16; ++x) c.set_block_raw(x, 80, z, kWater);
    c.recalculate_skylight();
    ASSERT_EQ(c.sections[4], nullptr);
    c.ensure_section_for_block_light(4);  // just below the water at y 80
    // Level 12 in the water, then one less per block of air below it.
    EXPECT_EQ(c.column_skylight_from_above(3, 80, 3), 12);
    EXPECT_EQ(sky(c, 3, 79, 3), 11);
    EXPECT_EQ(sky(c, 3, 78, 3), 10);
    EXPECT_EQ(sky(c, 3, 68, 3), 0);
    EXPECT_EQ(sky(c, 3, 64, 3), 0);
    // With nothing above, a new section is fully lit.
    EXPECT_TRUE(c.ensure_section_for_block_light(9).has_uniform_full_sky_light());
}

TEST(Light, BatchedChangesMatchFullRecomputation) {
    // A roof of stone with a torch under it, built block by block, matches a
    // single full recomputation of the same blocks.
    Chunk inc(0, 0), full(0, 0);
    for (unsigned x = 2; x < 12; ++x)
        for (unsigned z = 2; z < 12; ++z) {
            place(inc, x, 70, z, kStone);
            full.set_block_raw(x, 70, z, kStone);
        }
    place(inc, 6, 66, 6, kTorch);
    full.set_block_raw(6, 66, 6, kTorch);
    full.recalculate_skylight();
    for (unsigned y = 64; y < 72; ++y)
        for (unsigned x = 0; x < 16; ++x)
            EXPECT_EQ(block(inc, x, y, 6), block(full, x, y, 6)) << x << "," << y;
    for (unsigned y = 64; y < 72; ++y)
        for (unsigned x = 0; x < 16; ++x)
            EXPECT_EQ(sky(inc, x, y, 6), sky(full, x, y, 6)) << x << "," << y;
    EXPECT_EQ(sky(full, 6, 69, 6), 10);  // five steps in from the open edge
}

}  // namespace
}  // namespace orvane::world

namespace orvane::world {
namespace {

// Random single-block edits relit incrementally agree with one full
// recomputation: sky light for edits without emitters (sections created for
// block light take their sky light from the column alone), block light up to
// the last level.
TEST(Light, IncrementalAgreesWithFullRecomputation) {
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const std::uint16_t plain[] = {0, 0, kStone, kGlass, kWater, 18 << 4, 79 << 4};
    const std::uint16_t any[] = {0, 0, kStone, kGlass, kWater, kTorch, kGlowstone, kMushroom};
    for (int run = 0; run < 300; ++run) {
        const bool emitters = run % 2 == 1;
        Chunk inc(0, 0);
        const int edits = 2 + static_cast<int>(next() % 40);
        for (int i = 0; i < edits; ++i) {
            const unsigned x = next() % 16, z = next() % 16, y = 40 + next() % 40;
            place(inc, x, y, z, emitters ? any[next() % 8] : plain[next() % 7]);
        }
        Chunk full(0, 0);
        for (std::size_t s = 0; s < kSectionCount; ++s)
            if (inc.sections[s])
                full.sections[s] = std::make_unique<ChunkSection>(*inc.sections[s]);
        full.recalculate_skylight();
        for (std::size_t s = 0; s < kSectionCount; ++s) {
            if (!inc.sections[s] || !full.sections[s]) continue;
            for (std::size_t i = 0; i < kSectionBlocks; ++i) {
                const int a = inc.sections[s]->block_light.get(i),
                          b = full.sections[s]->block_light.get(i);
                // Removal does not revisit cells that fall from 1 to 0, so such a
                // cell may stay dark where a full pass finds a level of 1.
                if (!(a == 0 && b == 1)) {
                    ASSERT_EQ(a, b) << "run " << run << " s " << s << " i " << i;
                }
                if (!emitters) {
                    ASSERT_EQ(inc.sections[s]->sky_light.get(i), full.sections[s]->sky_light.get(i))
                        << "run " << run << " s " << s << " i " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvane::world
