// Small arena maps drawn block by block and written as region files, for the
// DizEraz live tests and load driver.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "orvane/world/anvil.hpp"
#include "orvane/world/chunk.hpp"

namespace orvane::testkit {

// Blocks by world position; the chunks they fall in are made on first use.
class BlockCanvas {
public:
    void put(int x, int y, int z, std::uint16_t state) {
        auto& c = chunks_[{x >> 4, z >> 4}];
        if (!c) c = std::make_unique<world::Chunk>(x >> 4, z >> 4);
        c->set_block_raw(static_cast<unsigned>(x & 15), static_cast<unsigned>(y),
                         static_cast<unsigned>(z & 15), state);
    }

    // Lights and saves every chunk; false once one fails.
    [[nodiscard]] bool save(const std::filesystem::path& folder) {
        const world::AnvilStorage storage(folder);
        for (auto& [at, chunk] : chunks_) {
            chunk->recalculate_skylight();
            if (!storage.save_chunk(*chunk)) return false;
        }
        return true;
    }

private:
    std::map<std::pair<int, int>, std::unique_ptr<world::Chunk>> chunks_;
};

inline constexpr std::uint16_t kStone = 1 << 4;
inline constexpr std::uint16_t kGlass = 20 << 4;
inline constexpr std::uint16_t kBed = 26 << 4;

// Two stone islands at x 14..26 either side of the middle, y 64, each with a bed
// pointing away from the middle (red's head west, blue's east), and a glass
// waiting platform at y 99 over the middle. No bridge.
inline void draw_two_islands(BlockCanvas& canvas) {
    for (int side : {-1, 1}) {
        for (int x = 14; x <= 26; ++x)
            for (int z = -4; z <= 4; ++z) canvas.put(side * x, 64, z, kStone);
        canvas.put(side * 24, 65, 0, kBed | (side < 0 ? 1 : 3));
        canvas.put(side * 25, 65, 0, kBed | (side < 0 ? 9 : 11));
    }
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z) canvas.put(x, 99, z, kGlass);
}

// The duel arena's map: the two islands joined along z = 0 by a stone bridge
// with a one-block gap at x = 0, and stone under the diamond generator at
// (0, 65, 3).
inline void draw_duel_arena(BlockCanvas& canvas) {
    draw_two_islands(canvas);
    for (int side : {-1, 1})
        for (int x = 1; x <= 13; ++x) canvas.put(side * x, 64, 0, kStone);
    canvas.put(0, 64, 3, kStone);
}

}  // namespace orvane::testkit
