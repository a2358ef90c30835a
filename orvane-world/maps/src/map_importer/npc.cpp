// Shop and upgrade NPC spots from the barrier markers of a downloaded map,
// with mirroring and a geometric search when markers are missing.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <set>

#include "detail.hpp"

namespace orvane::world::map_importer {

using namespace detail;

namespace {

// Finds where the shop and upgrade NPCs of one island stand. Barrier markers are turned into
// standing cells, neighbouring cells are flooded into groups, and each side of the island's
// forward axis picks its best scoring group. A side without a group takes the mirror image of the
// other, and failing that a scored search around the island origin, which ends at the forge if
// nothing fits. Positions are judged in the island frame, by their forward distance and their
// signed sideways distance, where the shop side is positive and the upgrade side negative.
struct Group {
    std::vector<BlockPos> members;
    // The mean of the members' cell centres, so it can lie on a block edge or outside the group.
    double cx = 0, cz = 0;
    std::int32_t y = 0;
};

// Probes the cell 1.1 blocks from the group centre in the given direction. Anything at head height
// scores -20; otherwise an open cell at foot height gives 14 and a filled one 4.
double facing_test(World& w, const Group& g, double dx, double dz) {
    const BlockPos q = pos(floor_i32(g.cx + 1.1 * dx), g.y, floor_i32(g.cz + 1.1 * dz));
    if (id_at(w, q.x, std::int64_t{q.y} + 1, q.z) != 0) return -20;
    return is_open_front(id_at(w, q.x, q.y, q.z)) ? 14 : 4;
}

}  // namespace

// Sets world_modified when marker cells are cleared and leaves it alone otherwise, so the flag can
// gather changes over several calls.
NpcSpots find_npc_positions(World& w, const IslandFrame& f, const DetectedBed& bed,
                            const BlockPos& forge, std::span<const BlockPos> barriers,
                            bool& world_modified) {
    const double forge_fwd = f.fwd(forge);
    const double max_fwd = std::fmax(forge_fwd + 5, 18);
    // The forward distance an NPC should ideally have. With an anchor at 12 and the forge at 8 it
    // is 10; without an anchor, a forge at 12 gives 8.5 and one at 8 gives the minimum of 6.
    const double target =
        f.has_anchor ? (f.anchor_distance + forge_fwd) / 2 : std::fmax(forge_fwd - 3.5, 6);

    // A set, because several barriers can lead to the same cell.
    std::set<BlockPos> cells;
    for (const BlockPos& b : barriers) {
        const double ex = b.x + 0.5 - f.origin_x, ez = b.z + 0.5 - f.origin_z;
        const double la = std::abs(f.lat(b)), fw = f.fwd(b);
        if (!(std::hypot(ex, ez) <= 30) || !(la >= 1.5 && la <= 14.5) ||
            !(fw >= 1 && fw <= max_fwd))
            continue;
        // The marker sits two blocks above the feet. With a base height of 65, barriers from 65 to
        // 69 pass.
        if (std::abs(std::int64_t{b.y} - 2 - f.base_y) > 2) continue;
        const BlockPos p = pos(b.x, std::int64_t{b.y} - 2, b.z);
        const std::uint16_t below = id_at(w, p.x, std::int64_t{p.y} - 1, p.z);
        const std::uint16_t above = id_at(w, p.x, std::int64_t{p.y} + 1, p.z);
        const std::uint16_t at = id_at(w, p.x, p.y, p.z);
        // The simple case: the marked cell has a floor, free head room and nothing but id 0 or 171
        // at foot height, so the NPC stands there.
        if (!is_poor_floor(below) && !is_stair(below) && above == 0 && (at == 0 || at == 171)) {
            cells.insert(p);
            continue;
        }
        // Otherwise the marker may hang over a counter, and the NPC belongs in a cell beside it.
        if (above != 0 || !is_counter(at)) continue;
        for (const BlockPos& n : side_neighbours(p)) {
            const double nl = std::abs(f.lat(n)), nf = f.fwd(n);
            if (!is_good_standable(w, n) || is_stair(id_at(w, n.x, std::int64_t{n.y} - 1, n.z)))
                continue;
            if (!(nl >= 2 && nl <= 14.5) || !(nf >= 1.5 && nf <= max_fwd)) continue;
            // The cell must lie farther forward or farther out than the counter, which rules out
            // the side facing the island's middle and the bed.
            if (!(nf - fw > 0.5 || nl - la > 0.5)) continue;
            // Reflects n across the counter: with the barrier at x 10 and n at 11 this looks at 9.
            // That opposite cell must be free at head height.
            if (id_at(w, 2 * std::int64_t{b.x} - n.x, std::int64_t{b.y} - 1,
                      2 * std::int64_t{b.z} - n.z) != 0)
                continue;
            cells.insert(n);
        }
    }
    std::vector<BlockPos> sorted(cells.begin(), cells.end());
    // Fixes the order in which groups are built, and with it which one wins a tie in choose.
    std::sort(sorted.begin(), sorted.end(), yxz_less);
    std::vector<Group> groups;
    std::set<BlockPos> seen;
    for (const BlockPos& start : sorted) {
        if (seen.contains(start)) continue;
        Group g;
        std::deque<BlockPos> queue{start};
        seen.insert(start);
        while (!queue.empty()) {
            const BlockPos c = queue.front();
            queue.pop_front();
            g.members.push_back(c);
            // Cells are marked as seen when queued, so none enters the queue twice.
            for (const BlockPos& n : side_neighbours(c))
                if (cells.contains(n) && seen.insert(n).second) queue.push_back(n);
        }
        for (const BlockPos& m : g.members) g.cx += m.x + 0.5, g.cz += m.z + 0.5;
        g.cx /= static_cast<double>(g.members.size());
        g.cz /= static_cast<double>(g.members.size());
        g.y = g.members[0].y;
        groups.push_back(std::move(g));
    }

    // The returned pointer refers into groups, which must not change from here on. Null means that
    // no group on this side scored above zero.
    auto choose = [&](bool shop_side) -> const Group* {
        const Group* best = nullptr;
        double best_score = 0;
        for (const Group& g : groups) {
            const double la = f.lat_point(g.cx, g.cz);
            if (shop_side ? !(la >= 1.5) : !(la <= -1.5)) continue;
            const std::size_t n = g.members.size();
            // Groups of two or three cells are the best match; with more than four, the size adds
            // little.
            double score = n == 1 ? 10 : (n <= 3 ? 16 : (n == 4 ? 10 : 2));
            const double cdx = shop_side ? -f.sx : f.sx, cdz = shop_side ? -f.sz : f.sz;
            score += std::fmax(facing_test(w, g, cdx, cdz), facing_test(w, g, -f.fx, -f.fz));
            // A pair of cells at the target distance, 5.5 to the side, at base height and with an
            // open front scores 16 + 14 = 30. One layer up or down takes 12 off.
            score -= 1.8 * std::abs(f.fwd_point(g.cx, g.cz) - target);
            score -= 1.6 * std::abs(std::abs(la) - 5.5);
            score -= 12 * std::abs(static_cast<double>(std::int64_t{g.y} - f.base_y));
            if (!best || score > best_score) best = &g, best_score = score;
        }
        return (best && best_score > 0) ? best : nullptr;
    };
    auto spot_of = [&](const Group& g) {
        for (const BlockPos& m : g.members)
            if (id_at(w, m.x, m.y, m.z) == 171) {
                (void)w.set_block(m, 0);
                world_modified = true;
            }
        // Rounds the centre to half blocks. Cells centred at 10.5 and 11.5 give 11.0, so the NPC
        // stands between them; a mean of 10.3 becomes 10.5.
        const double x2 = std::round(2 * g.cx), z2 = std::round(2 * g.cz);
        const BlockPos cell = pos(floor_i32(x2 / 2), g.y, floor_i32(z2 / 2));
        // The rounded centre of a bent group can fall outside its cells, in which case the member
        // closest to the mean is used.
        if (std::find(g.members.begin(), g.members.end(), cell) != g.members.end() &&
            is_good_standable(w, cell))
            return Point{x2 / 2, static_cast<double>(g.y), z2 / 2};
        BlockPos nearest = g.members[0];
        double nd = std::numeric_limits<double>::infinity();
        for (const BlockPos& m : g.members) {
            const double d = std::hypot(m.x + 0.5 - g.cx, m.z + 0.5 - g.cz);
            if (d < nd) nearest = m, nd = d;
        }
        return Point{nearest.x + 0.5, static_cast<double>(nearest.y), nearest.z + 0.5};
    };

    NpcSpots out;
    std::optional<Point> shop, upgrade;
    const Group* shop_group = choose(true);
    const Group* upgrade_group = choose(false);
    if (shop_group) shop = spot_of(*shop_group), out.shop_from_markers = true;
    if (upgrade_group) upgrade = spot_of(*upgrade_group), out.upgrade_from_markers = true;
    // Keeps the forward distance and negates the sideways one, so (8, 5) becomes (8, -5), then
    // looks for a good cell within 2 of it. Without one the spot stays empty for the fallback.
    auto mirror = [&](const Point& p) -> std::optional<Point> {
        const double fw = f.fwd_point(p.x, p.z), la = f.lat_point(p.x, p.z);
        const double mx = f.origin_x + fw * f.fx - la * f.sx,
                     mz = f.origin_z + fw * f.fz - la * f.sz;
        if (auto c = nearest_good_standable(w, mx, round_i32(p.y), mz, 2))
            return Point{c->x + 0.5, static_cast<double>(c->y), c->z + 0.5};
        return std::nullopt;
    };
    if (shop && !upgrade) upgrade = mirror(*shop);
    if (upgrade && !shop) shop = mirror(*upgrade);

    // Unlike choose, this has no minimum score: the best cell that passes the filters wins, even
    // below zero.
    auto fallback = [&](bool shop_side) {
        const std::int32_t ox = floor_i32(f.origin_x), oz = floor_i32(f.origin_z);
        std::optional<double> best;
        BlockPos pick{};
        disc(24, [&](int dx, int dz) {
            for (int h = -1; h <= 1; ++h) {
                const BlockPos p =
                    pos(std::int64_t{ox} + dx, std::int64_t{f.base_y} + h, std::int64_t{oz} + dz);
                if (p == bed.foot || p == bed.head || p == forge) continue;
                if (!is_good_standable(w, p) || is_stair(id_at(w, p.x, std::int64_t{p.y} - 1, p.z)))
                    continue;
                if (!(std::hypot(p.x + 0.5 - (forge.x + 0.5), p.z + 0.5 - (forge.z + 0.5)) >= 2.2))
                    continue;
                const double fw = f.fwd(p), la = f.lat(p);
                if (!(fw >= 3 && fw <= forge_fwd + 1) || !(std::abs(la) <= 8)) continue;
                if (shop_side ? !(la >= 2) : !(la <= -2)) continue;
                const double tdx = shop_side ? -f.sx : f.sx, tdz = shop_side ? -f.sz : f.sz;
                const BlockPos toward =
                    pos(floor_i32(p.x + 0.5 + tdx), p.y, floor_i32(p.z + 0.5 + tdz));
                const BlockPos back =
                    pos(floor_i32(p.x + 0.5 - f.fx), p.y, floor_i32(p.z + 0.5 - f.fz));
                const double wv =
                    (is_standable_pos(w, toward) || is_standable_pos(w, back)) ? 12 : -12;
                // A step of one layer costs 25, which outweighs a good deal of open space, so the
                // base height is strongly preferred.
                const double score = wv + 2.0 * count_open_neighbors(w, p) -
                                     2 * std::abs(fw - target) - 2.2 * std::abs(std::abs(la) - 4) -
                                     25.0 * std::abs(h);
                if (!best || score > *best) best = score, pick = p;
            }
        });
        if (best) return Point{pick.x + 0.5, static_cast<double>(pick.y), pick.z + 0.5};
        // With no cell left the forge position is used, so both spots have a value when they are
        // read below.
        return Point{forge.x + 0.5, static_cast<double>(forge.y), forge.z + 0.5};
    };
    if (!shop) shop = fallback(true);
    if (!upgrade) upgrade = fallback(false);
    out.shop = *shop;
    out.upgrade = *upgrade;
    return out;
}

}  // namespace orvane::world::map_importer
