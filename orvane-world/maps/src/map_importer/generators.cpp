// Diamond and emerald generators of a downloaded map: found from its marker
// blocks, chosen symmetric about the centre, placed where missing.
#include <algorithm>
#include <cmath>
#include <compare>

#include "detail.hpp"

namespace orvane::world::map_importer {

using namespace detail;

namespace {

// Turns the diamond and emerald blocks found in a map into generator points, and places blocks
// itself where too few usable ones exist. Both resolvers filter the blocks by distance and height,
// cluster or score them, prefer picks that are symmetric about the centre, and then try computed
// spots until the wanted count is reached or the spots run out. They collect block positions,
// which sorted_points turns into points standing on those blocks. A result flags any block
// written, so that the caller knows to save the world.
constexpr std::uint16_t kDiamondState = 57 << 4;
// A state holds the block id above four low bits of metadata, so id 133 with metadata 0 is 2128.
constexpr std::uint16_t kEmeraldState = 133 << 4;

// The limit is a squared horizontal distance and height is ignored: 144 means closer than 12
// blocks. Widening to 64 bits before subtracting keeps extreme coordinates from overflowing.
bool near_bed(std::span<const DetectedBed> beds, const BlockPos& p, std::int64_t limit) {
    for (const auto& b : beds) {
        const std::int64_t dx = std::int64_t{p.x} - b.foot.x, dz = std::int64_t{p.z} - b.foot.z;
        if (dx * dx + dz * dz < limit) return true;
    }
    return false;
}

// Orders the points by angle around the centre, starting at -pi, so that the output does not
// depend on how they were found. A block at (10, 64, -3) yields the point (10.5, 65, -2.5), the
// middle of its top face.
std::vector<Point> sorted_points(std::vector<BlockPos> found, std::int32_t cx, std::int32_t cz) {
    auto angle = [&](const BlockPos& p) {
        return std::atan2(static_cast<double>(std::int64_t{p.z} - cz),
                          static_cast<double>(std::int64_t{p.x} - cx));
    };
    std::stable_sort(found.begin(), found.end(), [&](const BlockPos& a, const BlockPos& b) {
        // strong_order is a total order over doubles, which gives the sort a valid comparison even
        // for -0.0 against 0.0.
        return std::strong_order(angle(a), angle(b)) < 0;
    });
    std::vector<Point> out;
    for (const BlockPos& p : found)
        out.push_back({p.x + 0.5, static_cast<double>(p.y) + 1, p.z + 0.5});
    return out;
}

// Tells whether p lies in the box around a listed position: up to 4 blocks away in x and z and
// less than 5 in y. Two spots in one column but 5 or more apart in height count as separate.
bool boxed(const std::vector<BlockPos>& list, const BlockPos& p) {
    for (const BlockPos& q : list)
        if (std::abs(std::int64_t{q.x} - p.x) <= 4 && std::abs(std::int64_t{q.z} - p.z) <= 4 &&
            std::abs(std::int64_t{q.y} - p.y) < 5)
            return true;
    return false;
}

}  // namespace

GeneratorResult resolve_diamond_generators(World& w, std::span<const BlockPos> blocks,
                                           std::span<const DetectedBed> beds, std::int32_t cx,
                                           std::int32_t cz, std::int32_t ref_y,
                                           double mean_bed_distance, std::int32_t ceiling,
                                           std::uint8_t category) {
    // The number of points wanted. Fewer may be returned when neither the markers nor the computed
    // spots give enough.
    const std::size_t k = category == 2 ? 2 : 4;
    std::vector<BlockPos> cands;
    for (const BlockPos& p : blocks) {
        if (near_bed(beds, p, 144)) continue;
        if (!(std::hypot(static_cast<double>(std::int64_t{p.x} - cx),
                         static_cast<double>(std::int64_t{p.z} - cz)) >= 8))
            continue;
        // With ref_y 65 and a ceiling of 115, this keeps heights 20 to 110, which leaves out
        // blocks at or near the lobby floor.
        if (!(std::int64_t{p.y} < std::int64_t{ceiling} - 4 &&
              std::int64_t{p.y} >= std::int64_t{ref_y} - 45))
            continue;
        cands.push_back(p);
    }
    auto clusters = cluster_xz(cands, 10);
    auto centroid_distance = [&](const std::vector<BlockPos>& c) {
        double x = 0, z = 0;
        for (const BlockPos& p : c) x += p.x, z += p.z;
        const auto n = static_cast<double>(c.size());
        return std::hypot(x / n - cx, z / n - cz);
    };
    // Bigger clusters come first, and among equals the one farther from the centre.
    std::stable_sort(clusters.begin(), clusters.end(), [&](const auto& a, const auto& b) {
        if (a.size() != b.size()) return a.size() > b.size();
        return centroid_distance(a) > centroid_distance(b);
    });
    if (clusters.size() > k) clusters = select_symmetrical_clusters(clusters, cx, cz, k);
    GeneratorResult result;
    std::vector<BlockPos> found;
    // A cluster can yield no pedestal, so found may fall short of k even when there were enough
    // clusters.
    for (const auto& c : clusters)
        if (auto p = pick_pedestal_for_cluster(w, c, 57, ref_y, ceiling)) found.push_back(*p);
    if (found.size() < k) {
        std::vector<std::pair<double, double>> dirs;
        // Here the two directions are perpendicular to the line from the centre to the first bed.
        // With that bed 30 blocks along +x they are +z and -z. The lower limit of 1 on h avoids a
        // division by zero when the bed sits on the centre.
        if (category == 2 && !beds.empty()) {
            const double vx = static_cast<double>(std::int64_t{beds[0].foot.x} - cx);
            const double vz = static_cast<double>(std::int64_t{beds[0].foot.z} - cz);
            const double h = std::fmax(std::hypot(vx, vz), 1);
            dirs = {{-vz / h, vx / h}, {vz / h, -vx / h}};
        } else {
            const double s = 1 / std::sqrt(2.0);
            dirs = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
        }
        // A mean bed distance of 50 gives a radius of 36; 20 is raised to 28 and 120 is cut to 72.
        const double r = std::clamp(0.72 * mean_bed_distance, 28.0, 72.0);
        for (const auto& [dx, dz] : dirs) {
            if (found.size() >= k) break;
            const std::int32_t tx = round_i32(cx + dx * r), tz = round_i32(cz + dz * r);
            bool crowded = false;
            // A target within 16 blocks of a point already held is skipped, so that a computed
            // block does not double an existing generator.
            for (const BlockPos& p : found)
                crowded = crowded || std::hypot(static_cast<double>(std::int64_t{p.x} - tx),
                                                static_cast<double>(std::int64_t{p.z} - tz)) < 16;
            if (crowded) continue;
            if (auto s = nearest_good_standable(w, tx + 0.5, ref_y, tz + 0.5, 16)) {
                // The search returns the cell to stand in, and the generator block replaces the
                // floor below it.
                const BlockPos block = s->offset(0, -1, 0);
                (void)w.set_block(block, kDiamondState);
                found.push_back(block);
                result.blocks_written = true;
            }
        }
    }
    result.points = sorted_points(std::move(found), cx, cz);
    return result;
}

// Works through ever weaker sources until k positions are held: strictly checked blocks, pedestals
// from clusters, leftover strict blocks, a second level in the centre column, and finally fixed
// offsets from the centre.
GeneratorResult resolve_emerald_generators(World& w, std::span<const BlockPos> blocks,
                                           std::span<const DetectedBed> beds, std::int32_t cx,
                                           std::int32_t cz, std::int32_t ref_y,
                                           std::int32_t ceiling, std::uint8_t category,
                                           std::string_view slug) {
    const std::size_t k = category == 0 ? 4 : 2;
    GeneratorResult result;
    // With no emerald blocks to go by, this map uses two fixed spots. They are returned directly
    // if their number equals k; otherwise the general search goes on.
    if (slug == "cauldron" && blocks.empty()) {
        std::vector<Point> fixed;
        for (auto [x, z] : {std::pair{-8, -8}, {8, 8}}) {
            if (!is_standable_pos(w, {x, 66, z})) continue;
            (void)w.set_block({x, 65, z}, kEmeraldState);
            result.blocks_written = true;
            fixed.push_back({x + 0.5, 66, z + 0.5});
        }
        if (fixed.size() == k) {
            result.points = std::move(fixed);
            return result;
        }
    }
    // Shared by the strict pass and the cluster pass: at least 14 blocks from the beds, below the
    // ceiling margin and within 24 of the reference height.
    auto passes_basic = [&](const BlockPos& p) {
        return !near_bed(beds, p, 196) && std::int64_t{p.y} < std::int64_t{ceiling} - 4 &&
               std::abs(std::int64_t{p.y} - ref_y) <= 24;
    };
    std::vector<EmeraldCandidate> cands;
    for (const BlockPos& p : blocks) {
        if (!passes_basic(p) || !is_standable_pos(w, p.offset(0, 1, 0))) continue;
        bool beside = false;
        // Emerald blocks that touch at the side drop out here, so a solid patch gives no strict
        // candidate. The cluster pass below skips this test and can still use such a patch.
        for (const BlockPos& n : side_neighbours(p))
            beside = beside || id_at(w, n.x, n.y, n.z) == 133;
        if (beside) continue;
        const int ws = walkable_surround_score(w, p);
        if (ws < 10) continue;
        int score = ws;
        // Emerald blocks at these offsets one layer up add 8 each: a surround score of 12 with
        // four of them becomes 44.
        static constexpr std::pair<int, int> kUp[] = {{-2, 0},  {2, 0}, {0, -2}, {0, 2},
                                                      {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
        for (auto [dx, dz] : kUp)
            score += id_at(w, std::int64_t{p.x} + dx, std::int64_t{p.y} + 1,
                           std::int64_t{p.z} + dz) == 133
                         ? 8
                         : 0;
        cands.push_back({p, score});
    }
    std::vector<BlockPos> res;
    if (cands.size() == k) {
        for (const auto& c : cands) res.push_back(c.pos);
    } else if (cands.size() > k) {
        res = select_symmetrical_emerald_points(cands, cx, cz, ref_y, k);
    }
    if (res.size() < k) {
        std::vector<BlockPos> basic;
        for (const BlockPos& p : blocks)
            if (passes_basic(p)) basic.push_back(p);
        auto clusters = cluster_xz(basic, 8);
        if (clusters.size() >= k) {
            if (clusters.size() > k) clusters = select_symmetrical_clusters(clusters, cx, cz, k);
            std::vector<BlockPos> taken;
            for (const auto& c : clusters)
                if (auto p = pick_pedestal_for_cluster(w, c, 133, ref_y, ceiling);
                    p && !boxed(taken, *p))
                    taken.push_back(*p);
            // The cluster result replaces the strict one only when it is complete; a partial one
            // is dropped and the strict candidates fill up what they can.
            if (taken.size() == k) res = std::move(taken);
        }
    }
    for (const auto& c : cands) {
        if (res.size() >= k) break;
        if (!boxed(res, c.pos)) res.push_back(c.pos);
    }
    // A lone generator near the centre suggests two stacked levels, so the second is looked for in
    // the same column.
    if ((category == 1 || category == 2) && res.size() == 1 &&
        std::hypot(static_cast<double>(std::int64_t{res[0].x} - cx),
                   static_cast<double>(std::int64_t{res[0].z} - cz)) <= 4) {
        const BlockPos p = res[0];
        // With ref_y 65 and a ceiling of 115 the scan runs from 49 to 83.
        const std::int64_t y0 = std::max<std::int64_t>(std::int64_t{ref_y} - 16, 15);
        const std::int64_t y1 =
            std::min<std::int64_t>(std::int64_t{ref_y} + 18, std::int64_t{ceiling} - 6);
        std::optional<BlockPos> level;
        int best = 0;
        for (std::int64_t y = y0; y <= y1; ++y) {
            if (std::abs(y - p.y) < 5) continue;
            const BlockPos q = pos(p.x, y, p.z);
            if (!is_good_standable(w, q.offset(0, 1, 0))) continue;
            const int ws = walkable_surround_score(w, q);
            if (ws < 16) continue;
            // The strict comparison keeps the lowest level among equal scores, since y rises.
            if (!level || ws > best) level = q, best = ws;
        }
        if (level) {
            if (id_at(w, level->x, level->y, level->z) != 133) {
                (void)w.set_block(*level, kEmeraldState);
                result.blocks_written = true;
            }
            res.push_back(*level);
        }
    }
    static constexpr std::pair<int, int> kEight[] = {{-12, -12}, {12, -12}, {12, 12}, {-12, 12}};
    static constexpr std::pair<int, int> kOther[] = {{-10, -10}, {10, 10}, {-10, 0}, {10, 0}};
    for (auto [dx, dz] : category == 0 ? std::span(kEight) : std::span(kOther)) {
        if (res.size() >= k) break;
        auto s = nearest_good_standable(w, std::int64_t{cx} + dx + 0.5, ref_y,
                                        std::int64_t{cz} + dz + 0.5, 8);
        if (!s) continue;
        bool close = false;
        // res holds blocks while s is the cell above one, hence the 1 taken off before the heights
        // are compared.
        for (const BlockPos& q : res)
            close = close || (std::abs(std::int64_t{q.x} - s->x) <= 5 &&
                              std::abs(std::int64_t{q.z} - s->z) <= 5 &&
                              std::abs(std::int64_t{q.y} - (std::int64_t{s->y} - 1)) < 5);
        if (close) continue;
        const BlockPos block = s->offset(0, -1, 0);
        (void)w.set_block(block, kEmeraldState);
        result.blocks_written = true;
        res.push_back(block);
    }
    result.points = sorted_points(std::move(res), cx, cz);
    return result;
}

}  // namespace orvane::world::map_importer
