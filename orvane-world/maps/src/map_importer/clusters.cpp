// Generator building blocks: horizontal clusters, pedestal choice and the
// most symmetric subsets of clusters and emerald points.
#include <algorithm>
#include <cmath>
#include <compare>
#include <deque>
#include <functional>
#include <limits>

#include "detail.hpp"

namespace orvane::world::map_importer {

using namespace detail;

namespace {

// Groups points that lie close together, picks one floor block to stand for a group, and chooses
// the k groups or points that sit most evenly around a centre. The two selectors work on
// coordinates alone: they cap their candidates, let combinations walk through the picks, reject
// picks whose members are too close, and keep the best score. pick_pedestal_for_cluster also reads
// the World, scoring blocks by the room around them, their height against ref_y and their distance
// from the cluster's mean.
bool is_display_block(std::uint16_t id) {
    switch (id) {
        case 22:
        case 41:
        case 42:
        case 43:
        case 44:
        case 89:
        case 138:
        case 155:
        case 169:
            return true;
        default:
            return false;
    }
}

// Every k-combination of 0..n-1 in lexicographic order.
void combinations(std::size_t n, std::size_t k,
                  const std::function<void(const std::vector<std::size_t>&)>& visit) {
    // One buffer is reused for the whole walk, so visit must copy a pick it wants to keep. With k
    // above n visit is never called; with k 0 it is called once with an empty pick.
    std::vector<std::size_t> current;
    std::function<void(std::size_t)> comb = [&](std::size_t start) {
        if (current.size() == k) {
            visit(current);
            return;
        }
        // Indexes always rise within a pick, so none comes back in another order: n 3 and k 2 give
        // 0 1, 0 2 and 1 2.
        for (std::size_t i = start; i < n; ++i) {
            current.push_back(i);
            comb(i + 1);
            current.pop_back();
        }
    };
    comb(0);
}

}  // namespace

// Flood fill over points within d in both x and z, ignoring y. Closeness chains: with d 3, x
// values 0, 3 and 6 at one z form a single cluster though the ends are 6 apart.
std::vector<std::vector<BlockPos>> cluster_xz(std::span<const BlockPos> points, std::int32_t d) {
    std::vector<std::vector<BlockPos>> out;
    std::vector<bool> visited(points.size(), false);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (visited[i]) continue;
        visited[i] = true;
        std::vector<BlockPos> cluster{points[i]};
        std::deque<std::size_t> queue{i};
        while (!queue.empty()) {
            const BlockPos q = points[queue.front()];
            queue.pop_front();
            for (std::size_t j = 0; j < points.size(); ++j) {
                if (visited[j]) continue;
                if (std::abs(std::int64_t{points[j].x} - q.x) <= d &&
                    std::abs(std::int64_t{points[j].z} - q.z) <= d) {
                    // Marked when queued, not when taken out, so a point can't join twice.
                    visited[j] = true;
                    cluster.push_back(points[j]);
                    queue.push_back(j);
                }
            }
        }
        out.push_back(std::move(cluster));
    }
    return out;
}

// Tries its sources in turn: a lone standable block, then the best cluster block if it scores 18
// or more, then the best floor cell near the cluster's mean. A weaker cluster block is the last
// resort, and the result is empty if nothing qualifies.
std::optional<BlockPos> pick_pedestal_for_cluster(World& w, std::span<const BlockPos> cluster,
                                                  std::uint16_t id, std::int32_t ref_y,
                                                  std::int32_t ceiling) {
    if (cluster.empty()) return std::nullopt;
    double mx = 0, mz = 0;
    for (const BlockPos& p : cluster) mx += p.x, mz += p.z;
    mx /= static_cast<double>(cluster.size());
    mz /= static_cast<double>(cluster.size());
    if (cluster.size() == 1 && is_standable_pos(w, cluster[0].offset(0, 1, 0))) return cluster[0];
    std::optional<BlockPos> best_top;
    double best_top_score = 0;
    for (const BlockPos& p : cluster) {
        if (!(std::int64_t{p.y} < std::int64_t{ceiling} - 4) ||
            std::abs(std::int64_t{p.y} - ref_y) > 18)
            continue;
        if (!is_standable_pos(w, p.offset(0, 1, 0))) continue;
        const int ws = walkable_surround_score(w, p);
        if (cluster.size() >= 3 && ws < 12) continue;
        int same = 0;
        for (const BlockPos& n : side_neighbours(p)) same += id_at(w, n.x, n.y, n.z) == id ? 1 : 0;
        const std::uint16_t below = id_at(w, p.x, std::int64_t{p.y} - 1, p.z);
        double bonus = 0;
        // Applies only with a surround score of 18 or more: 24 for a block with no like neighbour
        // beside it, 16 for one with four, and -4 whenever the block below has the same id.
        if (ws >= 18) bonus = below == id ? -4 : (same == 4 ? 16 : (same == 0 ? 24 : 0));
        const double dy = static_cast<double>(std::int64_t{p.y} - ref_y);
        // Up to 6 above ref_y earns 8, and so does anything below it; dy 10 gives -1.5 * 4 = -6,
        // on top of the 1.6 per block taken off in score.
        const double height = dy <= 6 ? 8 : -1.5 * (dy - 6);
        const double score =
            1.6 * ws - 1.6 * std::abs(dy) + bonus + height - 1.2 * std::hypot(p.x - mx, p.z - mz);
        if (!best_top || score > best_top_score) best_top = p, best_top_score = score;
    }
    if (best_top && best_top_score >= 18) return best_top;
    const std::int64_t rx = round_i32(mx), rz = round_i32(mz);
    // With a low ceiling y1 can fall below y0; the loops then find nothing and best_top is
    // returned.
    const std::int64_t y0 = std::max<std::int64_t>(std::int64_t{ref_y} - 16, 15);
    const std::int64_t y1 =
        std::min<std::int64_t>(std::int64_t{ref_y} + 14, std::int64_t{ceiling} - 6);
    std::optional<BlockPos> best_cell;
    double best_cell_score = 0;
    for (std::int64_t x = rx - 6; x <= rx + 6; ++x)
        for (std::int64_t z = rz - 6; z <= rz + 6; ++z)
            for (std::int64_t y = y0; y <= y1; ++y) {
                const BlockPos floor = pos(x, y, z);
                if (!is_good_standable(w, floor.offset(0, 1, 0))) continue;
                const std::uint16_t fid = id_at(w, x, y, z);
                if (is_stair(fid)) continue;
                // A matching id is worth 18, as much as 6 blocks of horizontal distance at 3 each.
                const double score =
                    1.1 * walkable_surround_score(w, floor) + (fid == id ? 18 : 0) +
                    (is_display_block(fid) ? 6 : 0) -
                    3 * std::hypot(static_cast<double>(x) - mx, static_cast<double>(z) - mz) -
                    1.4 * std::abs(static_cast<double>(y - ref_y));
                if (!best_cell || score > best_cell_score)
                    best_cell = floor, best_cell_score = score;
            }
    if (best_cell) return best_cell;
    return best_top;
}

std::vector<std::vector<BlockPos>> select_symmetrical_clusters(
    std::span<const std::vector<BlockPos>> clusters, std::int32_t cx, std::int32_t cz,
    std::size_t k) {
    struct Candidate {
        double x, z;
        std::size_t count;
    };
    std::vector<Candidate> cands;
    // Caps the search: choosing 4 of 10 is 210 picks. Clusters are taken in input order, so the
    // caller's order decides which ones are considered.
    for (std::size_t i = 0; i < clusters.size() && i < 10; ++i) {
        double x = 0, z = 0;
        for (const BlockPos& p : clusters[i]) x += p.x, z += p.z;
        const auto n = static_cast<double>(clusters[i].size());
        cands.push_back({x / n, z / n, clusters[i].size()});
    }
    std::vector<std::size_t> best;
    // The first k clusters stand as the answer if no pick passes the 14-block spacing test; with
    // fewer than k clusters they are all returned.
    for (std::size_t i = 0; i < k && i < clusters.size(); ++i) best.push_back(i);
    double best_score = -std::numeric_limits<double>::infinity();
    combinations(cands.size(), k, [&](const std::vector<std::size_t>& pick) {
        for (std::size_t a = 0; a < pick.size(); ++a)
            for (std::size_t b = a + 1; b < pick.size(); ++b)
                if (std::hypot(cands[pick[a]].x - cands[pick[b]].x,
                               cands[pick[a]].z - cands[pick[b]].z) < 14)
                    return;
        double mx = 0, mz = 0, logs = 0;
        std::vector<double> r;
        for (std::size_t i : pick) {
            mx += cands[i].x;
            mz += cands[i].z;
            // The logarithm damps size: growing from 1 to 3 points adds 12 * ln 2, about 8.3, and
            // so does growing from 3 to 7.
            logs += std::log(1.0 + static_cast<double>(cands[i].count));
            r.push_back(std::hypot(cands[i].x - cx, cands[i].z - cz));
        }
        const auto n = static_cast<double>(pick.size());
        // Clusters on opposite sides cancel out in the mean, so a balanced pick has an offset near
        // 0.
        const double offset = std::hypot(mx / n - cx, mz / n - cz);
        double mean_r = 0;
        for (double v : r) mean_r += v;
        mean_r /= n;
        double spread = 0;
        // Radii 20 and 24 average 22, so spread is 2 and costs 5 points.
        for (double v : r) spread += std::abs(v - mean_r);
        spread /= n;
        const double score = 12 * logs - 3 * offset - 2.5 * spread;
        if (score > best_score) best_score = score, best = pick;
    });
    std::vector<std::vector<BlockPos>> out;
    for (std::size_t i : best) out.push_back(clusters[i]);
    return out;
}

std::vector<BlockPos> select_symmetrical_emerald_points(
    std::span<const EmeraldCandidate> candidates, std::int32_t cx, std::int32_t cz,
    std::int32_t ref_y, std::size_t k) {
    std::vector<EmeraldCandidate> sorted(candidates.begin(), candidates.end());
    // Best first, so that of several points close together the loop below keeps the highest
    // scoring one; on equal scores the lower one goes first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.pos.y < b.pos.y;
    });
    std::vector<EmeraldCandidate> kept;
    for (const auto& c : sorted) {
        bool near = false;
        for (const auto& k2 : kept)
            near = near || (std::abs(std::int64_t{c.pos.x} - k2.pos.x) <= 4 &&
                            std::abs(std::int64_t{c.pos.z} - k2.pos.z) <= 4 &&
                            std::abs(std::int64_t{c.pos.y} - k2.pos.y) < 5);
        if (!near) kept.push_back(c);
    }
    std::vector<BlockPos> out;
    // There is no choice to make, so the points go back in score order without the spacing and
    // symmetry tests.
    if (kept.size() <= k) {
        for (const auto& c : kept) out.push_back(c.pos);
        return out;
    }
    auto key = [&](const EmeraldCandidate& c) {
        return c.score - 1.2 * std::abs(static_cast<double>(std::int64_t{c.pos.y} - ref_y));
    };
    // Sorted again with height included, so that the cut to 16 favours points near ref_y: being 5
    // blocks off costs 6.
    std::stable_sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
        return std::strong_order(key(a), key(b)) > 0;
    });
    if (kept.size() > 16) kept.resize(16);
    std::vector<std::size_t> best;
    for (std::size_t i = 0; i < k; ++i) best.push_back(i);
    double best_value = -std::numeric_limits<double>::infinity();
    combinations(kept.size(), k, [&](const std::vector<std::size_t>& pick) {
        // Two points may be picked together if they are 6 or more apart across, or 5 or more in
        // height.
        for (std::size_t a = 0; a < pick.size(); ++a)
            for (std::size_t b = a + 1; b < pick.size(); ++b) {
                const BlockPos& p = kept[pick[a]].pos;
                const BlockPos& q = kept[pick[b]].pos;
                if (std::hypot(static_cast<double>(p.x) - q.x, static_cast<double>(p.z) - q.z) <
                        6 &&
                    std::abs(std::int64_t{p.y} - q.y) < 5)
                    return;
            }
        const auto n = static_cast<double>(pick.size());
        double mx = 0, mz = 0, score = 0, dy = 0, symmetry = 0;
        for (std::size_t i : pick) {
            const BlockPos& p = kept[i].pos;
            mx += p.x;
            mz += p.z;
            score += kept[i].score;
            dy += std::abs(static_cast<double>(std::int64_t{p.y} - ref_y));
            // Finds how far p's mirror image through the centre is from the nearest picked point.
            // With the centre at 0, p at x 10 and q at x -9 give 1. p is also paired with itself,
            // so a point exactly on the centre gets 0.
            double least = std::numeric_limits<double>::infinity();
            for (std::size_t j : pick) {
                const BlockPos& q = kept[j].pos;
                const double v =
                    std::hypot(
                        static_cast<double>(std::int64_t{p.x} + q.x - 2 * std::int64_t{cx}),
                        static_cast<double>(std::int64_t{p.z} + q.z - 2 * std::int64_t{cz})) +
                    0.5 * std::abs(static_cast<double>(std::int64_t{p.y} - q.y));
                least = std::min(least, v);
            }
            symmetry += least;
        }
        const double m = std::hypot(mx / n - cx, mz / n - cz);
        // symmetry is a sum while score and dy are averages, so one point without a partner weighs
        // fully however many are picked.
        const double value = -8 * m + 1.4 * (score / n) - 6 * symmetry - 1.2 * (dy / n);
        if (value > best_value) best_value = value, best = pick;
    });
    for (std::size_t i : best) out.push_back(kept[i].pos);
    return out;
}

}  // namespace orvane::world::map_importer
