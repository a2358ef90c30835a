// Chunk lighting: the full sky and block-light recomputations, the column
// rule, and sections made to hold block light. Light never crosses the
// chunk's borders.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "orvane/world/block.hpp"
#include "orvane/world/chunk.hpp"

#include "light_internal.hpp"

namespace orvane::world {

using namespace light;

namespace light {
// Recomputes a chunk's sky and block light from its block states, working in byte-per-block
// buffers that are packed into the sections' nibble arrays at the end. Sky light starts from a
// downward pass over each column and block light from the emitting blocks. Both then spread
// through a queue that raises a neighbour when the new value beats the old one, so values rise
// until nothing changes. The sky pass can run the block pass before it writes its own result,
// because the block pass drops and creates sections and the sky values must land in the final set.
// Buffers come from per-thread records that keep old contents, so each pass first resets the range
// it uses.
SkylightScratch& sky_scratch() {
    thread_local SkylightScratch s;
    return s;
}
BlocklightScratch& block_scratch() {
    thread_local BlocklightScratch s;
    return s;
}
IncrementalLightScratch& inc_scratch() {
    thread_local IncrementalLightScratch s;
    return s;
}
}  // namespace light

// Walks down from y 255 to the asked block. Full daylight passes through opacity 0 without loss,
// but once the level is below 15 each block takes at least 1. With opacity 3 and then 0 under open
// sky the levels are 12 and 11. Coordinates outside the chunk give 15. Sideways spreading is not
// part of this value.
std::uint8_t Chunk::column_skylight_from_above(unsigned lx, unsigned y, unsigned lz) const {
    if (lx > 15 || lz > 15 || y > 255) return 15;
    int level = 15;
    for (int yy = 255; yy >= static_cast<int>(y); --yy) {
        const auto& sec = sections[static_cast<std::size_t>(yy) >> 4];
        if (!sec) {
            // A missing section behaves like air, so 15 stays 15 and a dimmed level loses 1 per
            // block.
            if (level != 15) level = std::max(level - 1, 0);
        } else {
            int op = op_of(sec->states[section_index(lx, static_cast<unsigned>(yy), lz)]);
            level = level == 15 ? std::max(15 - op, 0) : std::max(level - cost(op), 0);
        }
        // The level cannot rise again further down, so the walk can end here.
        if (level == 0) return 0;
    }
    return static_cast<std::uint8_t>(level);
}

// Replaces whatever the slot held and leaves the sky light as constructed. The caller must fill it
// in, as recalculate_skylight_inner does after its block pass.
ChunkSection& Chunk::fresh_section(std::size_t index) {
    sections[index] = std::make_unique<ChunkSection>();
    return *sections[index];
}

// Returns the existing section untouched, or installs a new one whose sky light follows the column
// rule. An index past the last section aborts. The returned reference lives as long as the section
// stays in its slot.
ChunkSection& Chunk::ensure_section_for_block_light(std::size_t index) {
    if (index >= kSectionCount) std::abort();
    if (sections[index]) return *sections[index];
    bool above = false;
    for (std::size_t s = index + 1; s < kSectionCount; ++s)
        if (sections[s]) above = true;
    auto sec = std::make_unique<ChunkSection>();
    if (above) {
        // A section above exists, so index is at most 14 and this y is at most 240, still inside
        // the column.
        const unsigned bottom_above = static_cast<unsigned>(index + 1) * 16;
        for (unsigned pz = 0; pz < 16; ++pz)
            for (unsigned px = 0; px < 16; ++px) {
                // The walk starts from the level in the lowest block of the section above and
                // continues through 16 blocks of air. A level of 10 there gives 9 at ly 15, 8 at
                // ly 14 and 0 from ly 6 down.
                int level = column_skylight_from_above(px, bottom_above, pz);
                for (int ly = 15; ly >= 0; --ly) {
                    if (level != 15) level = std::max(level - 1, 0);
                    sec->sky_light.set(section_index(px, static_cast<unsigned>(ly), pz),
                                       static_cast<std::uint8_t>(level));
                }
            }
    }
    sections[index] = std::move(sec);
    return *sections[index];
}

// Works in four steps: collect opacities, apply the column rule, spread sideways and vertically,
// then pack into the sections. With relight_block set, block light is rebuilt before the packing.
void Chunk::recalculate_skylight_inner(bool relight_block) {
    int top = -1;
    for (int s = 15; s >= 0; --s)
        if (sections[static_cast<std::size_t>(s)]) {
            top = s;
            break;
        }
    // A chunk with no sections has nowhere to store light, so it returns without a block pass or a
    // revision bump.
    if (top < 0) return;
    const int top_y = top * 16 + 15;
    // Covers all layers up to the top section plus one above it where there is room, since the
    // seeding below reads that layer. With top 3 this is 65 layers or 16640 bytes; with top 15 it
    // is the whole 65536.
    const std::size_t nbytes = static_cast<std::size_t>(std::min(top * 16 + 16, 255) + 1) * 256;
    bool shaded = false;
    {
        Borrow sc(sky_scratch());
        std::uint8_t* op = sc->opacity.data();
        std::uint8_t* light = sc->light.data();
        std::memset(op, 0, nbytes);
        // Highest y with non-zero opacity for each column, or -1 where nothing dims the sky.
        std::array<int, 256> highest;
        highest.fill(-1);
        for (int s = 0; s <= top; ++s) {
            const auto& sec = sections[static_cast<std::size_t>(s)];
            if (!sec || sec->non_air == 0) continue;
            for (std::size_t i = 0; i < kSectionBlocks; ++i) {
                std::uint16_t st = sec->states[i];
                if (st == 0) continue;
                std::uint8_t o = op_of(st);
                if (o == 0) continue;
                // The index holds y in the bits from 8 up, z in bits 4 to 7 and x in bits 0 to 3.
                // In section 2, index 837 is y 35 and column 69, which is x 5 and z 4.
                const int y = s * 16 + static_cast<int>(i >> 8);
                const std::size_t col = i & 255;
                op[static_cast<std::size_t>(y) * 256 + col] = o;
                highest[col] = std::max(highest[col], y);
                shaded = true;
            }
        }
        // With no dimming block at all the spread is skipped, and the last loop fills the sections
        // with 15.
        if (shaded) {
            // Cells above a column's highest dimming block keep this 15, so the pass below can
            // start at that block.
            std::memset(light, 15, nbytes);
            for (std::size_t col = 0; col < 256; ++col) {
                if (highest[col] < 0) continue;
                int level = 15;
                for (int y = highest[col]; y >= 0; --y) {
                    const std::size_t i = static_cast<std::size_t>(y) * 256 + col;
                    level =
                        level == 15 ? std::max(15 - op[i], 0) : std::max(level - cost(op[i]), 0);
                    light[i] = static_cast<std::uint8_t>(level);
                }
            }
            auto& q = sc->queue;
            q.clear();
            auto lit = [&](int px, int y, int pz) -> std::uint8_t& {
                return light[static_cast<std::size_t>(y) * 256 + static_cast<std::size_t>(pz) * 16 +
                             static_cast<std::size_t>(px)];
            };
            auto opac = [&](int px, int y, int pz) {
                return op[static_cast<std::size_t>(y) * 256 + static_cast<std::size_t>(pz) * 16 +
                          static_cast<std::size_t>(px)];
            };
            for (int pz = 0; pz < 16; ++pz)
                for (int px = 0; px < 16; ++px) {
                    // Finds how high this column must be scanned for light sources. Above its own
                    // highest dimming block plus one, and above the neighbours' highest ones, the
                    // cell and its surroundings are all 15 and nothing can gain. With own highest
                    // 70 and a neighbour's 90, the scan covers y 0 to 90.
                    const int col = pz * 16 + px;
                    int v = -1;
                    if (highest[static_cast<std::size_t>(col)] >= 0)
                        v = std::min({highest[static_cast<std::size_t>(col)] + 1, top_y + 1, 255});
                    const int nx[4] = {px - 1, px + 1, px, px};
                    const int nz[4] = {pz, pz, pz - 1, pz + 1};
                    for (int k = 0; k < 4; ++k) {
                        if (nx[k] < 0 || nx[k] > 15 || nz[k] < 0 || nz[k] > 15) continue;
                        int h = highest[static_cast<std::size_t>(nz[k] * 16 + nx[k])];
                        if (h >= 0) v = std::max(v, h);
                    }
                    if (v < 0) continue;
                    for (int y = 0; y <= v; ++y) {
                        const int L = lit(px, y, pz);
                        if (L <= 1) continue;
                        for (const auto& d : kNeighbours) {
                            int ax = px + d.dx, ay = y + d.dy, az = pz + d.dz;
                            if (ax < 0 || ax > 15 || az < 0 || az > 15 || ay < 0 || ay > top_y)
                                continue;
                            // One neighbour that would gain is enough to queue the cell; the queue
                            // loop visits the other neighbours itself.
                            if (lit(ax, ay, az) < L - cost(opac(ax, ay, az))) {
                                q.push(pack(static_cast<unsigned>(L), static_cast<unsigned>(px),
                                            static_cast<unsigned>(y), static_cast<unsigned>(pz)));
                                break;
                            }
                        }
                    }
                }
            while (!q.empty()) {
                const std::uint32_t e = q.pop();
                // The level travels in the entry. If the cell was raised after being queued, the
                // raise queued it again, so an outdated entry costs work but not correctness.
                const int L = static_cast<int>(e >> 16);
                if (L <= 1) continue;
                const int px = static_cast<int>(e & 15), pz = static_cast<int>((e >> 4) & 15),
                          y = static_cast<int>((e >> 8) & 255);
                for (const auto& d : kNeighbours) {
                    int ax = px + d.dx, ay = y + d.dy, az = pz + d.dz;
                    if (ax < 0 || ax > 15 || az < 0 || az > 15 || ay < 0 || ay > top_y) continue;
                    const int cand = std::max(L - cost(opac(ax, ay, az)), 0);
                    std::uint8_t& cur = lit(ax, ay, az);
                    if (cur < cand) {
                        cur = static_cast<std::uint8_t>(cand);
                        if (cand > 1)
                            q.push(pack(static_cast<unsigned>(cand), static_cast<unsigned>(ax),
                                        static_cast<unsigned>(ay), static_cast<unsigned>(az)));
                    }
                }
            }
            // Shrinking discards entries, so it has to wait until the queue is drained.
            q.shrink(8192, 2048);
        }
    }
    // Must come before the packing: this pass can remove sections and create fresh ones, even one
    // above top, and those need sky light too.
    if (relight_block) recalculate_blocklight_impl(false);
    {
        Borrow sc(sky_scratch());
        for (int s = 0; s < static_cast<int>(kSectionCount); ++s) {
            auto& sec = sections[static_cast<std::size_t>(s)];
            if (!sec) continue;
            // Sections above top see open sky, so they get 15 throughout even when the chunk is
            // shaded.
            if (shaded && s <= top)
                pack_nibbles(sec->sky_light, sc->light.data() + static_cast<std::size_t>(s) * 4096);
            else
                sec->sky_light = NibbleArray::filled(15);
        }
    }
    bump_revision();
}

// Missing sections that light reaches are created in either mode. The flag chooses how: true
// derives their sky light from the column rule, false leaves it for the caller to write.
void Chunk::recalculate_blocklight_impl(bool create_sections) {
    Borrow sc(block_scratch());
    auto& q = sc->queue;
    q.clear();
    int lowest = -1, highest = -1;
    for (int s = 0; s < static_cast<int>(kSectionCount); ++s) {
        auto& sec = sections[static_cast<std::size_t>(s)];
        if (!sec) continue;
        sec->block_light = NibbleArray{};
        if (sec->non_air == 0) continue;
        for (std::size_t i = 0; i < kSectionBlocks; ++i) {
            std::uint16_t st = sec->states[i];
            if (st == 0) continue;
            std::uint8_t e = em_of(st);
            if (e == 0) continue;
            const unsigned y = static_cast<unsigned>(s) * 16 + static_cast<unsigned>(i >> 8);
            // An emission of 1 cannot raise a neighbour, so it is stored but not queued.
            if (e >= 2)
                q.push(pack(e, static_cast<unsigned>(i & 15), y,
                            static_cast<unsigned>((i >> 4) & 15)));
            else
                sec->block_light.set(i, 1);
            if (lowest < 0) lowest = s;
            highest = s;
        }
    }
    // Without emitters the block light is already zero, and sections that hold no blocks are
    // dropped.
    if (lowest < 0) {
        for (auto& sec : sections)
            if (sec && sec->non_air == 0) sec.reset();
        bump_revision();
        return;
    }
    // Light starting at 15 loses at least 1 per step and reaches 14 blocks at most, so it can
    // enter just one section beyond the emitters. Emitters in sections 4 to 6 give lo 3 and hi 7.
    const int lo = lowest > 0 ? lowest - 1 : 0;
    const int hi = std::min(highest + 1, 15);
    std::uint8_t* light = sc->light.data();
    std::memset(light + static_cast<std::size_t>(lo) * 4096, 0,
                static_cast<std::size_t>(hi - lo + 1) * 4096);
    // Emissions go in after the clearing and before the spread, so that weaker light cannot
    // overwrite an emitter's own level.
    for (int s = lowest; s <= highest; ++s) {
        const auto& sec = sections[static_cast<std::size_t>(s)];
        if (!sec || sec->non_air == 0) continue;
        for (std::size_t i = 0; i < kSectionBlocks; ++i) {
            std::uint8_t e = em_of(sec->states[i]);
            if (e) light[static_cast<std::size_t>(s) * 4096 + i] = e;
        }
    }
    const int ylo = lo * 16, yhi = (hi + 1) * 16 - 1;
    while (!q.empty()) {
        const std::uint32_t e = q.pop();
        const int L = static_cast<int>(e >> 16);
        if (L <= 1) continue;
        const int px = static_cast<int>(e & 15), pz = static_cast<int>((e >> 4) & 15),
                  y = static_cast<int>((e >> 8) & 255);
        for (const auto& d : kNeighbours) {
            int ax = px + d.dx, ay = y + d.dy, az = pz + d.dz;
            // Staying within ylo and yhi also keeps the spread inside the part of the buffer that
            // was cleared.
            if (ax < 0 || ax > 15 || az < 0 || az > 15 || ay < ylo || ay > yhi) continue;
            const auto& sec = sections[static_cast<std::size_t>(ay) >> 4];
            const std::size_t li = section_index(
                static_cast<unsigned>(ax), static_cast<unsigned>(ay), static_cast<unsigned>(az));
            // A missing section counts as air and costs 1.
            const int cand = sec ? std::max(L - cost(op_of(sec->states[li])), 0) : L - 1;
            std::uint8_t& cur = light[static_cast<std::size_t>(ay >> 4) * 4096 + li];
            if (cur < cand) {
                cur = static_cast<std::uint8_t>(cand);
                if (cand > 1)
                    q.push(pack(static_cast<unsigned>(cand), static_cast<unsigned>(ax),
                                static_cast<unsigned>(ay), static_cast<unsigned>(az)));
            }
        }
    }
    q.shrink(4096, 1024);
    for (int s = 0; s < static_cast<int>(kSectionCount); ++s) {
        auto& sec = sections[static_cast<std::size_t>(s)];
        // No light reaches these sections, and their block light was zeroed in the first loop.
        if (s < lo || s > hi) {
            if (sec && sec->non_air == 0) sec.reset();
            continue;
        }
        const std::uint8_t* buf = light + static_cast<std::size_t>(s) * 4096;
        const bool any = std::any_of(buf, buf + 4096, [](std::uint8_t b) { return b != 0; });
        if (!any) {
            if (sec) {
                if (sec->non_air == 0)
                    sec.reset();
                else
                    sec->block_light = NibbleArray{};
            }
            continue;
        }
        // Lit cells in a missing section need somewhere to be stored, so the section is made even
        // though it holds no blocks.
        ChunkSection& target = sec ? *sec
                               : create_sections
                                   ? ensure_section_for_block_light(static_cast<std::size_t>(s))
                                   : fresh_section(static_cast<std::size_t>(s));
        pack_nibbles(target.block_light, buf);
    }
    bump_revision();
}

}  // namespace orvane::world
