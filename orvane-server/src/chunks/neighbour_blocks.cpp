// The player's world read for its translator, and the edges of arriving columns.
#include "orvane/server/chunks/neighbour_blocks.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "orvane/server/player.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "orvane/world/manager.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server {

using namespace types::versions;

namespace cb = protocol::packets::play::clientbound;
using protocol::multiversion::kUnknownBlock;

// Fills `out` with x running fastest, then z, then y. Each cell ends up as a block state or
// kUnknownBlock, and `out` must have room for size_x * size_y * size_z entries.
void PlayerWorldBlocks::sample(std::int32_t min_x, std::int32_t min_y, std::int32_t min_z,
                               std::uint32_t size_x, std::uint32_t size_y, std::uint32_t size_z,
                               std::uint16_t* out) const {
    const std::size_t total = std::size_t{size_x} * size_y * size_z;
    // Done before the checks, so each early return below leaves a box that is wholly unknown
    // instead of unset memory.
    std::fill(out, out + total, kUnknownBlock);
    const auto player = player_.lock();
    if (!player || total == 0) return;
    const auto world = worlds_->get_world(player->current_world());
    if (!world) return;
    const auto cols = world::BoxColumns::of(min_x, min_z, size_x, size_z);
    // The bound matches the size of `found`, which has one entry per column. A wider box stays
    // unknown as a whole.
    if (cols.count() == 0 || cols.count() > 64) return;
    std::array<bool, 64> found{};
    world->sample_block_box(min_x, min_y, min_z, size_x, size_y, size_z, out, total, found.data());
    // Cells of columns not in memory read as air: mark them unknown.
    for (std::size_t cx = 0; cx < cols.count_x; ++cx)
        for (std::size_t cz = 0; cz < cols.count_z; ++cz) {
            // Columns are numbered with z running fastest: with count_z = 2, column (1, 0) has
            // index 2.
            if (found[cx * cols.count_z + cz]) continue;
            // Cuts the column down to the part inside the box. For min_x = 15 and size_x = 2,
            // column 0 gives x from 15 to 15 and column 1 gives 16 to 16, so a missing column does
            // not wipe cells of its neighbour.
            const std::int64_t x0 =
                std::max<std::int64_t>(min_x, (cols.x0 + std::int64_t(cx)) * 16);
            // The far edge is worked out in 64 bits, as min_x + size_x may pass the 32-bit range.
            const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{min_x} + size_x - 1,
                                                           (cols.x0 + std::int64_t(cx)) * 16 + 15);
            const std::int64_t z0 =
                std::max<std::int64_t>(min_z, (cols.z0 + std::int64_t(cz)) * 16);
            const std::int64_t z1 = std::min<std::int64_t>(std::int64_t{min_z} + size_z - 1,
                                                           (cols.z0 + std::int64_t(cz)) * 16 + 15);
            for (std::size_t y = 0; y < size_y; ++y)
                for (std::int64_t z = z0; z <= z1; ++z)
                    for (std::int64_t x = x0; x <= x1; ++x)
                        out[(y * size_z + static_cast<std::size_t>(z - min_z)) * size_x +
                            static_cast<std::size_t>(x - min_x)] = kUnknownBlock;
        }
}

namespace {

// The blocks on both sides of one edge; `along_x` when the columns sit side by side along x.
void send_seam(ConnectedPlayer& player, types::ChunkPos a, types::ChunkPos b, bool along_x,
               std::vector<std::uint16_t>& strip) {
    // a is the column on the low side; the strip is two blocks across the edge, 16 along it.
    const std::int32_t min_x = along_x ? a.x * 16 + 15 : a.x * 16;
    // The strip starts on the last row of blocks in the low column. With a.z = 2 and the columns
    // side by side along z, min_z is 47, so the strip covers z = 47 in `a` and z = 48 in `b`.
    const std::int32_t min_z = along_x ? a.z * 16 : a.z * 16 + 15;
    const std::uint32_t sx = along_x ? 2 : 16, sz = along_x ? 16 : 2;
    // Either direction needs 2 * 256 * 16 = 8192 cells, so after the first seam the buffer keeps
    // its size.
    strip.resize(std::size_t{sx} * 256 * sz);
    player.neighbour_blocks->sample(min_x, 0, min_z, sx, 256, sz, strip.data());
    std::array<cb::MultiBlockChange, 2> sides{cb::MultiBlockChange{a.x, a.z, {}},
                                              cb::MultiBlockChange{b.x, b.z, {}}};
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t z = 0; z < sz; ++z)
            for (std::uint32_t x = 0; x < sx; ++x) {
                const std::uint16_t s = strip[(y * sz + z) * sx + x];
                // Unknown cells must be skipped, since kUnknownBlock is a marker and not a state
                // to send. Of the rest, the blocks that join to horizontal neighbours are the ones
                // sent again.
                if (s == kUnknownBlock || !protocol::multiversion::joins_horizontal_neighbours(s))
                    continue;
                const std::int32_t wx = min_x + static_cast<std::int32_t>(x);
                const std::int32_t wz = min_z + static_cast<std::int32_t>(z);
                // The coordinate across the edge is 0 in the low column and 1 in the high one,
                // which picks the packet for `a` or `b`.
                auto& side = sides[(along_x ? x : z) == 0 ? 0 : 1];
                // Packs the position within the column into one byte, x in the high four bits: wx
                // = 47 and wz = 5 give 15 << 4 | 5 = 245. The mask also works below zero, where wx
                // = -1 becomes 15.
                side.records.push_back({static_cast<std::uint8_t>((wx & 15) << 4 | (wz & 15)),
                                        static_cast<std::uint8_t>(y), types::BlockState(s)});
            }
    for (auto& side : sides)
        if (!side.records.empty()) player.send(std::move(side));
}

}  // namespace

// Sends again the joining blocks along each edge between an arrived column and a held neighbour.
// Players below v1_13 or without a block reader get nothing.
void send_chunk_seams(ConnectedPlayer& player, const std::vector<types::ChunkPos>& arrived,
                      const std::vector<types::ChunkPos>& held) {
    if (player.protocol_version < v1_13 || !player.neighbour_blocks || arrived.empty()) return;
    // Neighbours are looked up here alone, so an edge between two arrived columns is found if
    // `held` lists at least one of them.
    const std::set<types::ChunkPos> has(held.begin(), held.end());
    // Each edge once, by its low column and its direction.
    std::set<std::tuple<std::int32_t, std::int32_t, bool>> seams;
    for (const auto p : arrived) {
        for (const auto& [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const types::ChunkPos n{p.x + dx, p.z + dz};
            if (!has.contains(n)) continue;
            // Both sides of an edge must give the same key. From (3, 5) the step to (2, 5) yields
            // low column (2, 5) along x, and so does the step from (2, 5) to (3, 5); the set keeps
            // one.
            const types::ChunkPos low = dx + dz < 0 ? n : p;
            seams.insert({low.x, low.z, dx != 0});
        }
    }
    // Reused across seams and calls on the thread. Old contents do no harm, because sample()
    // overwrites every cell first.
    thread_local std::vector<std::uint16_t> strip;
    for (const auto& [x, z, along_x] : seams) {
        const types::ChunkPos a{x, z};
        const types::ChunkPos b = along_x ? types::ChunkPos{x + 1, z} : types::ChunkPos{x, z + 1};
        send_seam(player, a, b, along_x, strip);
    }
}

}  // namespace orvane::server
