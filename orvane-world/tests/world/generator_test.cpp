// World generators: the factory, the empty, void and flat layouts, village
// stamps, and the terrain generator's rules and determinism.
#include <gtest/gtest.h>

#include <algorithm>

#include "orvane/world/generator.hpp"

namespace orvane::world {
namespace {

// Adds up the sections' own non_air counters instead of scanning blocks, so a generator that
// writes states without keeping the counter right fails these tests too. A null section adds
// nothing.
std::size_t count_blocks(const Chunk& c) {
    std::size_t n = 0;
    for (const auto& s : c.sections)
        if (s) n += s->non_air;
    return n;
}

TEST(Generator, Factory) {
    // The name is matched after trimming spaces and tabs and without regard to case. A null result
    // would also fail here, since dynamic_cast of null gives null.
    EXPECT_NE(dynamic_cast<VoidGenerator*>(create_generator(" \tVoid \t", 1).get()), nullptr);
    EXPECT_NE(dynamic_cast<FlatGenerator*>(create_generator("SuperFlat", 1).get()), nullptr);
    EXPECT_NE(dynamic_cast<FlatGenerator*>(create_generator("FLAT", 1).get()), nullptr);
    EXPECT_NE(dynamic_cast<EmptyGenerator*>(create_generator("empty", 1).get()), nullptr);
    for (const char* t : {"default", "normal", ""})
        EXPECT_NE(dynamic_cast<TerrainGenerator*>(create_generator(t, 1).get()), nullptr) << t;
    auto e = create_generator("empty", 0);
    EXPECT_TRUE(e->is_empty_void());
    EXPECT_EQ(e->spawn_location(), (types::Location{0.5, 65.0, 0.5, 0.0F, 0.0F, true}));
    // Spawn y 64 is the top face of the void platform, whose blocks lie at y 63.
    EXPECT_EQ(create_generator("void", 0)->spawn_location().y, 64.0);
    EXPECT_EQ(create_generator("flat", 0)->level_type(), "flat");
    EXPECT_EQ(create_generator("x", 0)->level_type(), "default");
}

TEST(Generator, EmptyAndVoidLayouts) {
    EmptyGenerator empty;
    EXPECT_EQ(count_blocks(empty.generate_chunk(0, 0)), 0u);
    VoidGenerator v;
    // The counts fit a 3 by 3 platform centred on the origin: chunk (0, 0) holds x and z 0 to 1,
    // four blocks, and chunk (-1, -1) holds just its local corner 15, 15, which is world -1, -1.
    Chunk c = v.generate_chunk(0, 0);
    EXPECT_EQ(count_blocks(c), 4u);
    for (unsigned x = 0; x < 2; ++x)
        for (unsigned z = 0; z < 2; ++z) EXPECT_EQ(c.get_block(x, 63, z), 16);
    Chunk m = v.generate_chunk(-1, -1);
    EXPECT_EQ(count_blocks(m), 1u);
    EXPECT_EQ(m.get_block(15, 63, 15), 16);
    EXPECT_EQ(count_blocks(v.generate_chunk(1, 0)), 0u);
    EXPECT_FALSE(c.dirty);
}

TEST(Generator, FlatLayout) {
    FlatGenerator f(false);
    Chunk c = f.generate_chunk(7, -9);
    // Four full layers, y 0 to 3, of 16 * 16 blocks give 1024. A state is the block id shifted
    // left by 4 plus metadata, so 112 is id 7 with metadata 0.
    EXPECT_EQ(count_blocks(c), 1024u);
    EXPECT_EQ(c.get_block(3, 0, 3), 112);
    EXPECT_EQ(c.get_block(3, 1, 3), 48);
    EXPECT_EQ(c.get_block(3, 2, 3), 48);
    EXPECT_EQ(c.get_block(3, 3, 3), 32);
    EXPECT_FALSE(c.dirty);
    EXPECT_EQ(c.sections[0]->sky_light.get(section_index(3, 4, 3)), 15);
    EXPECT_EQ(c.sections[0]->sky_light.get(section_index(3, 3, 3)), 0);
    FlatGenerator s(true);
    // Even with structures on, the nine chunks around the origin must keep the plain layout.
    for (int x = -1; x <= 1; ++x)
        for (int z = -1; z <= 1; ++z) EXPECT_EQ(count_blocks(s.generate_chunk(x, z)), 1024u);
    // Some chunk further out carries a structure.
    int with = 0;
    // The outer loop ends after the first x with a hit, but the inner one runs on, so the count
    // may pass 1; only its being above zero matters.
    for (int x = 2; x < 30 && with == 0; ++x)
        for (int z = 2; z < 30; ++z)
            if (count_blocks(s.generate_chunk(x, z)) != 1024u) ++with;
    EXPECT_GT(with, 0);
}

TEST(Generator, WellAndCottageStamps) {
    Chunk c(0, 0);
    // Without a height table the stamp starts at the given y and leaves y 3 below it untouched.
    place_village_well(c, 4, nullptr);
    EXPECT_EQ(c.get_block(7, 4, 7), 64);
    EXPECT_EQ(c.get_block(5, 5, 7), 64);
    EXPECT_EQ(c.get_block(7, 5, 7), 144);
    EXPECT_EQ(c.get_block(5, 6, 5), 1360);
    EXPECT_EQ(c.get_block(9, 7, 9), 1360);
    EXPECT_EQ(c.get_block(7, 6, 7), 0);
    EXPECT_EQ(c.get_block(7, 8, 7), 64);
    EXPECT_EQ(c.get_block(7, 3, 7), 0);

    // With a table, each column is filled from its own ground up to the base. Ground 62 under base
    // 65 gives blocks at 62 to 65, while the column at 70 is already above the base and gets no
    // fill at 64. Using [6][6] keeps the check independent of which index is x.
    ColumnHeights h{};
    for (auto& row : h) row.fill(62);
    h[6][6] = 70;
    Chunk d(0, 0);
    place_village_well(d, 65, &h);
    for (unsigned y = 62; y <= 65; ++y) EXPECT_EQ(d.get_block(7, y, 7), 64) << y;
    EXPECT_EQ(d.get_block(6, 65, 6), 64);
    EXPECT_EQ(d.get_block(6, 64, 6), 0);

    Chunk k(0, 0);
    place_village_cottage(k, 4, nullptr);
    EXPECT_EQ(k.get_block(4, 5, 4), 272);
    EXPECT_EQ(k.get_block(4, 5, 6), 80);
    EXPECT_EQ(k.get_block(4, 6, 7), 1632);
    // The wall has an opening two blocks high here, closed again at y 7.
    EXPECT_EQ(k.get_block(7, 5, 10), 0);
    EXPECT_EQ(k.get_block(7, 6, 10), 0);
    EXPECT_EQ(k.get_block(7, 7, 10), 80);
    EXPECT_EQ(k.get_block(5, 5, 5), 928);
    // Metadata must survive the stamp: 978 is 61 * 16 + 2, and the next value, 805, is 50 * 16 +
    // 5.
    EXPECT_EQ(k.get_block(6, 5, 9), 978);
    EXPECT_EQ(k.get_block(7, 5, 7), 805);
    EXPECT_EQ(k.get_block(7, 10, 7), 80);
    EXPECT_EQ(k.get_block(5, 10, 5), 0);
    EXPECT_EQ(k.get_block(5, 9, 5), 80);
}

double corner(std::uint64_t s, std::int64_t a, std::int64_t b) {
    // The casts to unsigned come before the multiplications, so negative coordinates wrap modulo
    // 2^64 instead of overflowing a signed type.
    std::uint64_t h = mix64(s ^ (static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ULL) ^
                            (static_cast<std::uint64_t>(b) * 0xC2B2AE3D27D4EB4FULL));
    // Maps the low 32 bits of the hash onto -1 to 1: 0 gives -1 and 4294967295 gives 1.
    return static_cast<double>(static_cast<std::uint32_t>(h)) / 4294967295.0 * 2.0 - 1.0;
}

TEST(Terrain, NoiseAtLatticePoints) {
    for (std::uint64_t seed : {0ULL, 42ULL, 0xFFFFFFFFFFFFFFFFULL}) {
        double want = 0, amps = 0, amp = 1;
        for (std::uint32_t i = 0; i < 3; ++i) {
            // At whole coordinates no interpolation is involved, so each octave is a single corner
            // value. Coordinates double and weights halve: (5, -3), (10, -6), (20, -12) with 1,
            // 0.5, 0.25, divided by their sum 1.75.
            want += amp * corner(seed + i * 0x5851F42D4C957F2DULL, 5LL << i, -3LL << i);
            amps += amp;
            amp /= 2;
        }
        EXPECT_DOUBLE_EQ(fbm_2d(seed, 5, -3, 3), want / amps);
    }
    for (int i = 0; i < 2000; ++i) {
        double v = fbm_2d(7, i * 0.37, i * -1.13, 4);
        EXPECT_GE(v, -1.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST(Terrain, ColumnsFollowTheirHeights) {
    TerrainGenerator g(12345, false);
    for (auto [cx, cz] : {std::pair{0, 0}, {5, -3}, {-20, 17}, {40, 40}}) {
        Chunk c = g.generate_chunk(cx, cz);
        EXPECT_FALSE(c.dirty);
        for (unsigned x = 0; x < 16; ++x)
            for (unsigned z = 0; z < 16; ++z) {
                const int wx = cx * 16 + static_cast<int>(x), wz = cz * 16 + static_cast<int>(z);
                const int e = g.raw_height(wx, wz), h = g.surface_height(wx, wz);
                // Raw height decides materials and biome, while the clamped one decides where the
                // ground is: a raw 3 is built up to 8, and a raw 230 stops at 200.
                ASSERT_EQ(h, std::clamp(e, 8, 200));
                EXPECT_EQ(c.get_block(x, 0, z), 112);
                const auto top = c.get_block(x, static_cast<unsigned>(h), z);
                EXPECT_EQ(top, e < 64 ? 192 : 32) << wx << "," << wz;
                if (h > 4) {
                    EXPECT_EQ(c.get_block(x, static_cast<unsigned>(h - 4), z), 16);
                }
                EXPECT_EQ(c.get_block(x, static_cast<unsigned>(h - 1), z), e < 64 ? 192 : 48);
                // Ground below 62 leaves y 62 above the surface, where water (144) must stand. At
                // raw height 61 the column has 192 on top, water at 62 and biome 16.
                if (e < 62) {
                    EXPECT_EQ(c.get_block(x, 62, z), 144);
                }
                const std::uint8_t biome = c.biomes[z * 16 + x];
                EXPECT_EQ(biome, e < 61 ? 0 : e < 64 ? 16 : 1);
            }
    }
}

TEST(Terrain, SpawnHeights) {
    // Find seeds whose origin height is 50, 62 and 70.
    struct Want {
        int e;
        double y;
        bool ground;
        bool found = false;
    } wants[] = {{50, 63.0, false}, {62, 63.0, true}, {70, 71.0, true}};
    // Raw 50 is under water, so the player starts at 63, just above the water, and not on the
    // ground. Raw 62 and 70 give the block above the surface, 63 and 71.
    for (std::uint64_t seed = 0; seed < 20000; ++seed) {
        TerrainGenerator g(seed, false);
        const int e = g.raw_height(0, 0);
        for (auto& w : wants)
            if (!w.found && e == w.e) {
                auto s = g.spawn_location();
                EXPECT_EQ(s.y, w.y);
                EXPECT_EQ(s.on_ground, w.ground);
                EXPECT_EQ(s.x, 0.5);
                w.found = true;
            }
    }
    // Without this check a height that no seed produced would go untested unnoticed.
    for (const auto& w : wants) EXPECT_TRUE(w.found) << w.e;
}

TEST(Terrain, DeterministicWhateverTheOrder) {
    TerrainGenerator a(99, true), b(99, true);
    std::vector<std::pair<int, int>> order;
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z) order.push_back({x, z});
    std::vector<ChunkPayload> first;
    for (auto [x, z] : order)
        first.push_back(a.generate_chunk(x, z).encode_1_8_9_chunk_data(true, true));
    std::reverse(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto p =
            b.generate_chunk(order[i].first, order[i].second).encode_1_8_9_chunk_data(true, true);
        // The second generator walks the list backwards, so its chunk i pairs with entry 48 - i of
        // the 49 payloads: i = 0 is (3, 3), the last one made by the first generator. State
        // carried from chunk to chunk would show up as differing bytes.
        EXPECT_EQ(p.data, first[order.size() - 1 - i].data);
    }
}

TEST(Terrain, NothingStampedNearTheOrigin) {
    for (std::uint64_t seed = 0; seed < 10; ++seed) {
        TerrainGenerator g(seed, true);
        for (int x = -1; x <= 1; ++x)
            for (int z = -1; z <= 1; ++z) {
                Chunk c = g.generate_chunk(x, z);
                for (unsigned lx = 0; lx < 16; ++lx)
                    for (unsigned lz = 0; lz < 16; ++lz)
                        for (unsigned y = 1; y < 256; ++y) {
                            // The shift drops the metadata, leaving the block id. Ids 4 and 5 are
                            // among those the well and cottage stamps place.
                            const auto s = c.get_block(lx, y, lz) >> 4;
                            ASSERT_TRUE(s != 4 && s != 98 && s != 48 && s != 5) << seed;
                            const int wx = x * 16 + static_cast<int>(lx),
                                      wz = z * 16 + static_cast<int>(lz);
                            // Logs are allowed elsewhere in these chunks, but not in the 3 by 3
                            // columns around spawn. World x -1 is local 15 of chunk -1.
                            if (wx >= -1 && wx <= 1 && wz >= -1 && wz <= 1) {
                                ASSERT_NE(s, 17);
                            }
                        }
            }
    }
}

TEST(Terrain, TreesGrowWithStructuresOff) {
    TerrainGenerator g(5, false);
    std::size_t logs = 0;
    for (int x = 2; x < 12; ++x)
        for (int z = 2; z < 12; ++z) {
            Chunk c = g.generate_chunk(x, z);
            for (const auto& s : c.sections)
                if (s)
                    for (auto st : s->states) logs += (st >> 4) == 17;
        }
    EXPECT_GT(logs, 0u);
}

}  // namespace
}  // namespace orvane::world
