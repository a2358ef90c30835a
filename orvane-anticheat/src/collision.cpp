// The per-move block cache and the collision queries over it and the world view.
#include <algorithm>
#include <cmath>
#include <limits>

#include "orvane/anticheat/collision.hpp"

namespace orvane::anticheat {
namespace {

using types::BlockPos;

// NaN and the infinities fail here, and so does anything past 30,000,000 either way. That leaves
// room to pad an accepted edge by a block or two and still have a cell number that fits in 32
// bits.
bool usable(double v) {
    return std::isfinite(v) && std::fabs(v) <= 30000000.0;
}

// Both ends are inclusive, so lo 4 and hi 6 make three cells. The difference is taken in 64 bits
// because two far-apart 32-bit ends would overflow their own type.
struct CellRange {
    std::int32_t lo, hi;
    bool ok = true;
    std::uint64_t extent() const {
        return static_cast<std::uint64_t>(std::int64_t{hi} - std::int64_t{lo} + 1);
    }
};

// A range whose end lies below its start is marked not ok rather than corrected. Callers must look
// at ok before extent, which would wrap to a huge unsigned number for such a range.
CellRange range(double lo, double hi) {
    CellRange r{floor_cell(lo), floor_cell(hi)};
    r.ok = std::int64_t{r.hi} - std::int64_t{r.lo} + 1 >= 1;
    return r;
}

// Touching faces do not count: a box whose bottom is at 64.0 does not overlap a block whose top is
// at 64.0, so standing on a floor is no collision with it.
bool strictly_overlaps(const Aabb& a, const Aabb& b) {
    return a.max_x > b.min_x && a.min_x < b.max_x && a.max_y > b.min_y && a.min_y < b.max_y &&
           a.max_z > b.min_z && a.min_z < b.max_z;
}

}  // namespace

// Picks the cells to sample in three tries, from the most generous to the smallest: the region
// with a margin, the region with only the margin below, then a small cube about its centre. The
// last may cover only part of a large region, and cells outside it are then missing from the
// cache.
LocalWorldCache::Cells LocalWorldCache::cells_of(const Aabb& region) {
    const double v[6] = {region.min_x, region.min_y, region.min_z,
                         region.max_x, region.max_y, region.max_z};
    for (double x : v) {
        if (!usable(x)) return {};
    }
    // The corners may come in either order on each axis; they are sorted here so that the ranges
    // below never run backwards.
    const double lx = std::min(region.min_x, region.max_x),
                 hx = std::max(region.min_x, region.max_x);
    const double ly = std::min(region.min_y, region.max_y),
                 hy = std::max(region.min_y, region.max_y);
    const double lz = std::min(region.min_z, region.max_z),
                 hz = std::max(region.min_z, region.max_z);

    CellRange rx, ry, rz;
    bool found = false;
    // Each extent is held to the limit before the three are multiplied, since raw extents can be
    // as large as 2^32 and their product could wrap round to a small number that seems to fit.
    auto fits = [](const CellRange& a, const CellRange& b, const CellRange& d) {
        if (!a.ok || !b.ok || !d.ok) return false;
        const std::uint64_t ex = a.extent(), ey = b.extent(), ez = d.extent();
        if (ex > kCacheCells || ey > kCacheCells || ez > kCacheCells) return false;
        return ex * ey * ez <= kCacheCells;
    };
    rx = range(lx - 1, hx + 1);
    // The deeper margin below is what collect_collision_boxes relies on when it looks one cell
    // under its query. With a bottom at 64.9 it gives cell 63, and with 64.0 it gives cell 62, so
    // the cell beneath is included either way.
    ry = range(ly - 1.5, hy + 1);
    rz = range(lz - 1, hz + 1);
    if (fits(rx, ry, rz)) found = true;
    if (!found) {
        rx = range(lx, hx);
        ry = range(ly - 1.5, hy);
        rz = range(lz, hz);
        found = fits(rx, ry, rz);
    }
    if (!found) {
        // Six cells a side, from three below the centre cell to two above: a centre at 10.4 gives
        // cells 7 to 12. The additions saturate so that a centre near the integer limits cannot
        // wrap.
        auto cube = [](double lo, double hi) {
            const std::int32_t o = floor_cell((lo + hi) * 0.5);
            const std::int32_t s = types::saturating_add(o, -3);
            return CellRange{s, types::saturating_add(s, 5)};
        };
        rx = cube(lx, hx);
        ry = cube(ly, hy);
        rz = cube(lz, hz);
        if (!fits(rx, ry, rz)) return {};
    }
    return Cells{rx.lo, ry.lo, rz.lo, rx.extent(), ry.extent(), rz.extent()};
}

LocalWorldCache LocalWorldCache::sample(const BlockLookup& lookup, std::string_view world,
                                        const Aabb& region) {
    return sample_cells(lookup, world, cells_of(region));
}

LocalWorldCache LocalWorldCache::sample_cells(const BlockLookup& lookup, std::string_view world,
                                              const Cells& cells) {
    LocalWorldCache c;
    c.fill_cells(lookup, world, cells);
    return c;
}

// Refills this cache in place, so one object can serve several samples. Sizes that are zero or too
// large reset it to a default cache instead of leaving the previous sample behind.
void LocalWorldCache::fill_cells(const BlockLookup& lookup, std::string_view world,
                                 const Cells& cells) {
    LocalWorldCache& c = *this;
    if (cells.size_x == 0 || cells.size_y == 0 || cells.size_z == 0 || cells.size_x > kCacheCells ||
        cells.size_y > kCacheCells || cells.size_z > kCacheCells ||
        cells.size_x * cells.size_y * cells.size_z > kCacheCells) {
        c = LocalWorldCache{};
        return;
    }
    c.origin_x = cells.x;
    c.origin_y = cells.y;
    c.origin_z = cells.z;
    c.size_x = cells.size_x;
    c.size_y = cells.size_y;
    c.size_z = cells.size_z;
    const std::size_t count = c.size_x * c.size_y * c.size_z;
    // The columns' answers come with the sample: one pass over the world's chunk map.
    std::array<bool, 16> columns;
    // The columns array is not initialised, so it may be read only when this call returns true.
    // Its answers are taken in the order of the loop below, chunk x outside and chunk z inside.
    const bool answered = lookup.sample_box_and_chunks(
        world, c.origin_x, c.origin_y, c.origin_z, c.size_x, c.size_y, c.size_z, c.states.data(),
        count, columns.data(), columns.size());
    // One 16-bit mask per cell, or-ed together: kept free of the table and of bool flags
    // (which the compiler leaves scalar), it vectorises. Each kind's bit is the compare's
    // all-ones lane masked, and a pair of ids is one compare of the id halved: chosen bits
    // the compiler builds as chains of selects cost twice the instructions a cell.
    const auto bit = [](bool hit, std::uint8_t kind) {
        // A hit becomes 1, its negation cut to 16 bits is 0xFFFF, and the mask leaves just the
        // kind's bit; a miss stays 0.
        return static_cast<std::uint16_t>(-static_cast<std::uint16_t>(hit) & kind);
    };
    std::uint16_t seen = 0;
    // Halving pairs the ids: 8 and 9 both give 4, 10 and 11 both give 5. set_state adds to the
    // same mask through cache_kind::of, so a kind added here has to be matched there.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t id = block_id(c.states[i]);
        seen |= static_cast<std::uint16_t>(
            bit(id >> 1 == 4, cache_kind::water) | bit(id >> 1 == 5, cache_kind::lava) |
            bit(id == 30, cache_kind::web) | bit(id == 88, cache_kind::soul_sand) |
            bit(id == 65, cache_kind::ladder));
    }
    c.kinds = static_cast<std::uint8_t>(seen);
    // The shift rounds down for negative cells too, where a division by 16 would put cell -1 in
    // chunk 0. An origin of -5 with size 10 ends at cell 4 and so spans chunks -1 and 0, a count
    // of two.
    const std::int32_t cx0 = c.origin_x >> 4, cz0 = c.origin_z >> 4;
    const std::int32_t cx1 =
        static_cast<std::int32_t>((std::int64_t{c.origin_x} + std::int64_t(c.size_x) - 1) >> 4);
    const std::int32_t cz1 =
        static_cast<std::int32_t>((std::int64_t{c.origin_z} + std::int64_t(c.size_z) - 1) >> 4);
    c.chunk_origin_x = cx0;
    c.chunk_origin_z = cz0;
    c.chunk_count_x = static_cast<std::uint64_t>(cx1 - cx0 + 1);
    c.chunk_count_z = static_cast<std::uint64_t>(cz1 - cz0 + 1);
    c.chunk_loaded = {};
    bool all = true;
    std::size_t column = 0;
    for (std::int32_t cx = cx0; cx <= cx1; ++cx) {
        for (std::int32_t cz = cz0; cz <= cz1; ++cz, ++column) {
            const BlockPos probe{static_cast<std::int32_t>(std::int64_t{cx} * 16), c.origin_y,
                                 static_cast<std::int32_t>(std::int64_t{cz} * 16)};
            const bool loaded = answered ? columns[column] : lookup.is_chunk_loaded(world, probe);
            // Only the first two columns on each axis have a flag of their own, at 2 * dx + dz.
            // Any further column counts solely towards all_chunks_loaded.
            if (cx - cx0 < 2 && cz - cz0 < 2)
                c.chunk_loaded[static_cast<std::size_t>(2 * (cx - cx0) + (cz - cz0))] = loaded;
            if (!loaded) all = false;
        }
    }
    c.all_chunks_loaded = all;
}

// Returns false and changes nothing when the cache is empty or the position has no slot. The kinds
// mask only gains bits: writing another block over the last water cell leaves the water bit set,
// so a set bit means the kind may be present.
bool LocalWorldCache::set_state(const BlockPos& pos, std::uint16_t state) {
    if (empty()) return false;
    const std::size_t i = index(pos);
    if (i >= kCacheCells) return false;
    states[i] = state;
    kinds |= cache_kind::of(state);
    return true;
}

// State 16 is the first one above the 0 to 15 that the box queries here skip, so the cell stops
// being passed over as empty.
bool LocalWorldCache::set_if_in_bounds(const BlockPos& pos) {
    return set_state(pos, 16);
}

// Answers from the sample alone. When some column is not loaded and the cache spans more than two
// chunks on an axis, a column beyond the second is reported as not loaded whatever its real answer
// was, because no flag was kept for it.
bool LocalWorldCache::is_pos_loaded(std::int32_t x, std::int32_t z) const {
    if (empty()) return false;
    const std::int64_t dx = std::int64_t{x >> 4} - chunk_origin_x;
    const std::int64_t dz = std::int64_t{z >> 4} - chunk_origin_z;
    if (dx < 0 || dz < 0 || static_cast<std::uint64_t>(dx) >= chunk_count_x ||
        static_cast<std::uint64_t>(dz) >= chunk_count_z)
        return false;
    if (all_chunks_loaded) return true;
    if (dx <= 1 && dz <= 1) return chunk_loaded[static_cast<std::size_t>(2 * dx + dz)];
    return false;
}

// Appends to out without clearing it, and adds nothing for an empty cache or a query that is not
// finite. Cells outside the cache are not visited, so the sample must cover the query for the
// result to be complete.
void collect_collision_boxes(const LocalWorldCache& cache, const Aabb& query, std::int32_t protocol,
                             CollisionBoxList& out) {
    if (cache.empty()) return;
    const double v[6] = {query.min_x, query.min_y, query.min_z,
                         query.max_x, query.max_y, query.max_z};
    for (double x : v) {
        if (!std::isfinite(x)) return;
    }
    const Aabb q{std::min(query.min_x, query.max_x), std::min(query.min_y, query.max_y),
                 std::min(query.min_z, query.max_z), std::max(query.min_x, query.max_x),
                 std::max(query.min_y, query.max_y), std::max(query.min_z, query.max_z)};
    const std::int64_t x0 = std::max<std::int64_t>(floor_cell(q.min_x), cache.origin_x);
    const std::int64_t x1 = std::min<std::int64_t>(
        floor_cell(q.max_x), std::int64_t{cache.origin_x} + std::int64_t(cache.size_x) - 1);
    const std::int64_t z0 = std::max<std::int64_t>(floor_cell(q.min_z), cache.origin_z);
    const std::int64_t z1 = std::min<std::int64_t>(
        floor_cell(q.max_z), std::int64_t{cache.origin_z} + std::int64_t(cache.size_z) - 1);
    // Starts one cell lower because a block's box can rise above its own cell: a fence at y 63 is
    // 1.5 high and reaches 64.5, which a query starting at 64.2 must still meet.
    const std::int64_t y0 =
        std::max<std::int64_t>(types::saturating_add(floor_cell(q.min_y), -1), cache.origin_y);
    const std::int64_t y1 = std::min<std::int64_t>(
        floor_cell(q.max_y), std::int64_t{cache.origin_y} + std::int64_t(cache.size_y) - 1);
    if (x0 > x1 || y0 > y1 || z0 > z1) return;
    auto reader = [&](const BlockPos& p) { return cache.get_or_air(p); };
    auto sink = [&](const Aabb& b) {
        if (strictly_overlaps(b, q)) out.push(b);
    };
    // The bounds above keep every cell inside the cache: a row is read straight, without
    // each cell's own bounds check, when the cache's sizes fit its cells.
    const bool direct = cache.size_x <= kCacheCells && cache.size_y <= kCacheCells &&
                        cache.size_z <= kCacheCells &&
                        cache.size_x * cache.size_y * cache.size_z <= kCacheCells;
    for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t z = z0; z <= z1; ++z) {
            // Cells are laid out with x running fastest, then z, then y. With size_x 4 and size_z
            // 5, offsets x 1, z 2, y 3 give 1 + 4 * (2 + 5 * 3) = 69. This must stay the same
            // order that index and the sampling use.
            const std::int64_t row =
                (x0 - cache.origin_x) +
                static_cast<std::int64_t>(cache.size_x) *
                    ((z - cache.origin_z) +
                     static_cast<std::int64_t>(cache.size_z) * (y - cache.origin_y));
            for (std::int64_t x = x0; x <= x1; ++x) {
                const BlockPos p{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                 static_cast<std::int32_t>(z)};
                const std::uint16_t s = direct
                                            ? cache.states[static_cast<std::size_t>(row + (x - x0))]
                                            : cache.get_or_air(p);
                if (s <= 15) continue;
                emit_block_boxes(p, s, protocol, false, reader, sink);
                // A full list ends the whole walk, so the result may then be incomplete; as y is
                // the outer loop, the lowest layers are the ones kept.
                if (out.full()) return;
            }
        }
    }
}

// True means blocked, and coordinates that are not usable count as blocked. The skip cell never
// blocks, and blocks are read from the world view rather than from a cache.
bool segment_blocked_by_3d_boxes(Vec3 from, Vec3 to, std::optional<BlockPos> skip,
                                 const BlockLookup& lookup, std::string_view world,
                                 std::int32_t protocol) {
    const double v[6] = {from.x, from.y, from.z, to.x, to.y, to.z};
    for (double x : v) {
        if (!usable(x)) return true;
    }
    const double ex = to.x - from.x, ey = to.y - from.y, ez = to.z - from.z;
    const double len = std::sqrt(ex * ex + ey * ey + ez * ez);
    if (!std::isfinite(len)) return true;
    auto reader = [&](const BlockPos& p) { return lookup.get_block(world, p); };
    // So short a segment has no dependable direction to divide out, so it is judged as a point:
    // blocked if it lies in a box of its cell. Here the faces are included, unlike in
    // strictly_overlaps.
    if (len < 1e-9) {
        const BlockPos cell{floor_cell(from.x), floor_cell(from.y), floor_cell(from.z)};
        if (skip && *skip == cell) return false;
        const std::uint16_t s = lookup.get_block(world, cell);
        if (s < 16) return false;
        bool hit = false;
        auto sink = [&](const Aabb& b) {
            if (b.min_x <= from.x && from.x <= b.max_x && b.min_y <= from.y && from.y <= b.max_y &&
                b.min_z <= from.z && from.z <= b.max_z)
                hit = true;
        };
        emit_block_boxes(cell, s, protocol, true, reader, sink);
        return hit;
    }
    const Vec3 dir{ex / len, ey / len, ez / len};
    // Stops just short of the end, so that a face the end point rests on does not block it. A
    // length of 3 is tested to 2.99999; below 0.00004 a quarter of the length is taken off
    // instead, so a tiny segment keeps most of its reach.
    const double reach = std::max(len - std::min(0.25 * len, 1e-5), 0.0);
    // The callback returns true for a cell that stops the segment. Entering a solid cell is not
    // enough: the ray has to meet a face of one of its boxes within reach, so it can pass over a
    // slab or beside a fence post.
    const bool clear = aabb::dda_segment_clear(from, to, skip, [&](const BlockPos& cell) {
        const std::uint16_t s = lookup.get_block(world, cell);
        if (s < 16) return false;
        bool hit = false;
        auto sink = [&](const Aabb& b) {
            if (!hit && b.ray_hit_face(from, dir, reach)) hit = true;
        };
        emit_block_boxes(cell, s, protocol, true, reader, sink);
        return hit;
    });
    return !clear;
}

}  // namespace orvane::anticheat
