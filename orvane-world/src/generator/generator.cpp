// The empty, void and flat generators, the factory by level type, and the
// village well and cottage stamps.
#include <algorithm>
#include <string>

#include "orvane/common/utf8.hpp"
#include "orvane/world/generator.hpp"

namespace orvane::world {
namespace {

// Builds chunks for the simple level types, stamps small buildings into them and picks a generator
// from a level type's text. The void and flat generators write their blocks, then run a full
// skylight pass and clear the dirty flag; the empty one returns its chunk as constructed. The
// building stamps write raw blocks without relighting, so whoever calls them must relight
// afterwards. Whether a flat chunk gets a building depends only on a hash of its coordinates, so
// the order in which chunks are generated does not matter.
constexpr std::uint16_t kStone = 16, kGrass = 32, kDirt = 48, kCobble = 64, kPlanks = 80,
                        kBedrock = 112, kWater = 144, kLog = 272, kTorch = 805, kTable = 928,
                        kFurnace = 978, kFence = 1360, kPane = 1632;

bool near_origin_chunk(std::int32_t cx, std::int32_t cz) {
    return cx >= -1 && cx <= 1 && cz >= -1 && cz <= 1;
}

// Writes inside the chunk's height only; the stamps write unconditionally.
void put(Chunk& c, int x, std::int64_t y, int z, std::uint16_t state) {
    // The check runs on the signed 64-bit value, since a negative y would turn into a huge
    // unsigned one. x and z are not checked and must lie in 0 to 15.
    if (y < 0 || y > 255) return;
    c.set_block_raw(static_cast<unsigned>(x), static_cast<unsigned>(y), static_cast<unsigned>(z),
                    state);
}

// Places a main-fill block and relights at once when the write asks for it.
void fill(Chunk& c, unsigned x, unsigned y, unsigned z, std::uint16_t state) {
    if (c.set_block_raw(x, y, z, state).needs_full_relight) c.recalculate_skylight_inner(true);
}

// Without heights one block is laid at base. With them the column is filled from the ground up:
// ground 67 and base 70 give cobble at 67 to 70, replacing the surface block too. Starting no
// lower than 1 spares the bottom layer, and the max keeps the bounds of clamp in order when base
// is below 1.
void foundation(Chunk& c, int x, int z, std::int64_t base, const ColumnHeights* heights) {
    if (!heights) {
        put(c, x, base, z, kCobble);
        return;
    }
    std::int64_t from = std::clamp<std::int64_t>(
        (*heights)[static_cast<std::size_t>(x)][static_cast<std::size_t>(z)], 1,
        std::max<std::int64_t>(base, 1));
    for (std::int64_t y = from; y <= base; ++y) put(c, x, y, z, kCobble);
}

void finish(Chunk& c) {
    c.recalculate_skylight_inner(true);
    // Cleared after the last step, so a newly generated chunk does not start out marked dirty.
    c.dirty = false;
}

}  // namespace

// Each step can be undone, so different inputs give different results; zero stays zero.
std::uint64_t mix64(std::uint64_t h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    h ^= h >> 31;
    return h;
}

// Coordinates are sign-extended before the unsigned products, which wrap by definition, so
// negative chunks hash as well as positive ones. Different salts give unrelated choices for the
// same chunk.
std::uint64_t chunk_hash(std::int32_t cx, std::int32_t cz, std::uint64_t salt) {
    const std::uint64_t a = static_cast<std::uint64_t>(static_cast<std::int64_t>(cx));
    const std::uint64_t b = static_cast<std::uint64_t>(static_cast<std::int64_t>(cz));
    return mix64((a * 0x9E3779B97F4A7C15ULL) ^ (b * 0xC2B2AE3D27D4EB4FULL) ^ salt);
}

// b is the floor layer. Four layers above it are emptied first, so terrain cannot stick into the
// well.
void place_village_well(Chunk& c, std::int64_t b, const ColumnHeights* heights) {
    for (int x = 5; x <= 9; ++x)
        for (int z = 5; z <= 9; ++z) {
            foundation(c, x, z, b, heights);
            for (std::int64_t y = b + 1; y <= b + 4; ++y) put(c, x, y, z, 0);
        }
    for (int x = 5; x <= 9; ++x)
        for (int z = 5; z <= 9; ++z) {
            // The rim takes 16 of the 25 columns and the water the inner 9.
            const bool rim = x == 5 || x == 9 || z == 5 || z == 9;
            put(c, x, b + 1, z, rim ? kCobble : kWater);
        }
    for (auto [x, z] : {std::pair{5, 5}, {9, 5}, {5, 9}, {9, 9}}) {
        put(c, x, b + 2, z, kFence);
        put(c, x, b + 3, z, kFence);
    }
    for (int x = 5; x <= 9; ++x)
        for (int z = 5; z <= 9; ++z) put(c, x, b + 4, z, kCobble);
}

void place_village_cottage(Chunk& c, std::int64_t b, const ColumnHeights* heights) {
    for (int x = 4; x <= 10; ++x)
        for (int z = 4; z <= 10; ++z) {
            foundation(c, x, z, b, heights);
            for (std::int64_t y = b + 1; y <= b + 6; ++y) put(c, x, y, z, 0);
        }
    for (std::int64_t y = b + 1; y <= b + 3; ++y)
        for (int x = 4; x <= 10; ++x)
            for (int z = 4; z <= 10; ++z) {
                const bool ex = x == 4 || x == 10, ez = z == 4 || z == 10;
                if (ex && ez)
                    put(c, x, y, z, kLog);
                else if (ex || ez)
                    put(c, x, y, z, kPlanks);
            }
    // Panes and the two-high doorway at x 7, z 10 replace wall blocks, so they must come after the
    // walls.
    for (auto [x, z] : {std::pair{4, 7}, {10, 7}, {7, 4}, {5, 10}, {9, 10}})
        put(c, x, b + 2, z, kPane);
    put(c, 7, b + 1, 10, 0);
    put(c, 7, b + 2, 10, 0);
    // The roof is hollow and stepped: a ring 7 wide, a ring 5 wide, then a full 3 by 3 cap.
    for (int x = 4; x <= 10; ++x)
        for (int z = 4; z <= 10; ++z)
            if (x == 4 || x == 10 || z == 4 || z == 10) put(c, x, b + 4, z, kPlanks);
    for (int x = 5; x <= 9; ++x)
        for (int z = 5; z <= 9; ++z)
            if (x == 5 || x == 9 || z == 5 || z == 9) put(c, x, b + 5, z, kPlanks);
    for (int x = 6; x <= 8; ++x)
        for (int z = 6; z <= 8; ++z) put(c, x, b + 6, z, kPlanks);
    put(c, 5, b + 1, 5, kTable);
    put(c, 6, b + 1, 9, kFurnace);
    put(c, 7, b + 1, 7, kTorch);
}

Chunk EmptyGenerator::generate_chunk(std::int32_t x, std::int32_t z) const {
    return Chunk(x, z);
}

types::Location EmptyGenerator::spawn_location() const {
    return {0.5, 65.0, 0.5, 0.0F, 0.0F, true};
}

Chunk VoidGenerator::generate_chunk(std::int32_t cx, std::int32_t cz) const {
    Chunk c(cx, cz);
    // The 3 by 3 platform around the world origin spans four chunks, and each writes only its own
    // part. For wx = -1 the shift gives chunk -1 and the mask gives local x 15.
    for (std::int32_t wx = -1; wx <= 1; ++wx)
        for (std::int32_t wz = -1; wz <= 1; ++wz)
            if ((wx >> 4) == cx && (wz >> 4) == cz)
                fill(c, static_cast<unsigned>(wx & 15), 63, static_cast<unsigned>(wz & 15), kStone);
    finish(c);
    return c;
}

types::Location VoidGenerator::spawn_location() const {
    return {0.5, 64.0, 0.5, 0.0F, 0.0F, true};
}

Chunk FlatGenerator::generate_chunk(std::int32_t cx, std::int32_t cz) const {
    Chunk c(cx, cz);
    for (unsigned x = 0; x < 16; ++x)
        for (unsigned z = 0; z < 16; ++z) {
            fill(c, x, 0, z, kBedrock);
            fill(c, x, 1, z, kDirt);
            fill(c, x, 2, z, kDirt);
            fill(c, x, 3, z, kGrass);
        }
    if (structures_ && !near_origin_chunk(cx, cz)) {
        const std::uint64_t h = chunk_hash(cx, cz, 0x70561A2B3C4D5E6FULL);
        if (h % 24 == 0) {
            // The quotient decides the kind, because the remainder is already known to be 0: h =
            // 24 gives a well, h = 48 a cottage. Base 4 puts the floor directly on the grass at 3.
            if ((h / 24) % 2 == 1)
                place_village_well(c, 4, nullptr);
            else
                place_village_cottage(c, 4, nullptr);
        }
    }
    finish(c);
    return c;
}

types::Location FlatGenerator::spawn_location() const {
    return {0.5, 4.0, 0.5, 0.0F, 0.0F, true};
}

// Case is folded for ASCII letters only, so " Flat " selects the flat generator. Any unknown or
// empty type falls through to terrain, the only generator here that uses the seed.
std::shared_ptr<WorldGenerator> create_generator_with_structures(std::string_view level_type,
                                                                 std::uint64_t seed,
                                                                 bool structures) {
    std::string t(common::trim_white_space(level_type));
    for (char& ch : t)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (t == "empty") return std::make_shared<EmptyGenerator>();
    if (t == "void") return std::make_shared<VoidGenerator>();
    if (t == "flat" || t == "superflat") return std::make_shared<FlatGenerator>(structures);
    return std::make_shared<TerrainGenerator>(seed, structures);
}

std::shared_ptr<WorldGenerator> create_generator(std::string_view level_type, std::uint64_t seed) {
    return create_generator_with_structures(level_type, seed, false);
}

}  // namespace orvane::world
