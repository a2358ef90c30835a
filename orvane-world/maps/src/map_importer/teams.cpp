// Team analysis: the island frame of each bed, its forge, NPCs and spawn, and
// the cross-team agreement that makes the islands of one map alike.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <set>

#include "detail.hpp"

namespace orvane::world::map_importer {

using namespace detail;

// Projects the offset from the origin onto the forward axis. As (fx, fz) has length 1, the result
// is a distance in blocks, negative behind the origin.
double IslandFrame::fwd_point(double x, double z) const {
    return (x - origin_x) * fx + (z - origin_z) * fz;
}
double IslandFrame::lat_point(double x, double z) const {
    return (x - origin_x) * sx + (z - origin_z) * sz;
}
// Measures to the centre of the cell, hence the 0.5, and ignores the height.
double IslandFrame::fwd(const BlockPos& p) const {
    return fwd_point(p.x + 0.5, p.z + 0.5);
}
double IslandFrame::lat(const BlockPos& p) const {
    return lat_point(p.x + 0.5, p.z + 0.5);
}

// Snaps to an axis if one component is at least 2.1 times the other, which is within about 25
// degrees; otherwise it keeps the slant at length 1. (10, 4) becomes (1, 0), while (10, 5) becomes
// about (0.89, 0.45). A vector of almost no length, or a NaN length, gives (0, 1), so callers get
// a usable direction.
std::pair<double, double> snap_direction(double vx, double vz) {
    const double len = std::hypot(vx, vz);
    if (!(len >= 1e-6)) return {0.0, 1.0};
    if (std::abs(vx) >= 2.1 * std::abs(vz)) return {vx > 0 ? 1.0 : -1.0, 0.0};
    if (std::abs(vz) >= 2.1 * std::abs(vx)) return {0.0, vz > 0 ? 1.0 : -1.0};
    return {vx / len, vz / len};
}

namespace {

// Findings for one island before the teams are compared. The three flags tell whether a position
// rests on evidence in the map, and agree_across_teams lets only flagged islands vote when there
// are some.
struct Raw {
    IslandFrame frame;
    Point shop, upgrade;
    BlockPos spawn, forge;
    bool shop_markers = false, upgrade_markers = false, forge_slabs = false;
};

// Limits the search to 28 blocks horizontally and 8 vertically, so the chest of another island is
// not taken. On equal distance the earlier list entry wins.
std::optional<BlockPos> nearest_anchor(std::span<const BlockPos> list, double cx, double cz,
                                       std::int32_t foot_y) {
    std::optional<BlockPos> best;
    double best_d = 0;
    for (const BlockPos& p : list) {
        const double d = std::hypot(p.x + 0.5 - cx, p.z + 0.5 - cz);
        if (!(d <= 28) || std::abs(std::int64_t{p.y} - foot_y) > 8) continue;
        if (!best || d < best_d) best = p, best_d = d;
    }
    return best;
}

// The side axis is the forward axis turned a quarter, so the two stay perpendicular and of length
// 1. The conversion back to world coordinates in agree_across_teams relies on that. Forward (0, 1)
// gives side (-1, 0).
void set_forward(IslandFrame& f, std::pair<double, double> dir) {
    f.fx = dir.first;
    f.fz = dir.second;
    f.sx = -f.fz;
    f.sz = f.fx;
}

// Picks the forward axis from the best evidence at hand: both anchors, then one anchor with the
// slab floors near it, then the direction from the map centre to the bed.
IslandFrame build_island_frame(World& w, const DetectedBed& bed, std::span<const BlockPos> chests,
                               std::span<const BlockPos> enders, std::int32_t centre_x,
                               std::int32_t centre_z) {
    // The midpoint of the two bed cells: x 10 and 11 give 11.0, their shared edge. The sum is done
    // in 64 bits so that it can't overflow.
    const double cx = static_cast<double>(std::int64_t{bed.foot.x} + bed.head.x) / 2 + 0.5;
    const double cz = static_cast<double>(std::int64_t{bed.foot.z} + bed.head.z) / 2 + 0.5;
    IslandFrame f;
    f.origin_x = cx;
    f.origin_z = cz;
    const auto a = nearest_anchor(chests, cx, cz, bed.foot.y);
    const auto b = nearest_anchor(enders, cx, cz, bed.foot.y);
    if (a && b) {
        const double mx = static_cast<double>(std::int64_t{a->x} + b->x) / 2 + 0.5;
        const double mz = static_cast<double>(std::int64_t{a->z} + b->z) / 2 + 0.5;
        double ax = static_cast<double>(std::int64_t{a->x} - b->x);
        double az = static_cast<double>(std::int64_t{a->z} - b->z);
        const double len = std::hypot(ax, az);
        const double dx = mx - cx, dz = mz - cz, dlen = std::hypot(dx, dz);
        // Absolute cosine of the angle between the line from bed to midpoint and the line joining
        // the two anchors. Near 1 they stand one behind the other, near 0 side by side. The length
        // checks prevent a division by zero.
        const double k =
            (len > 0.1 && dlen > 0.1) ? std::abs(dx * ax + dz * az) / (len * dlen) : 0.0;
        f.has_anchor = true;
        if (len < 2) {
            set_forward(f, snap_direction(dx, dz));
            f.base_y = std::min(a->y, b->y);
        } else if (k >= 0.55) {
            // The axis between the anchors has no sense of its own, so it is flipped if needed to
            // point away from the bed.
            if (dx * ax + dz * az < 0) ax = -ax, az = -az;
            set_forward(f, snap_direction(ax, az));
            f.base_y = bed.foot.y;
        } else {
            // Of the two perpendiculars to the anchor line, this takes the one that points from
            // the bed towards the anchors.
            if (dz * ax < dx * az)
                set_forward(f, snap_direction(az, -ax));
            else
                set_forward(f, snap_direction(-az, ax));
            // The sideways offset of the anchor midpoint from the bed, taken with the snapped
            // axis. Shifting the origin by it puts the midpoint at lateral 0. With forward (0, 1)
            // and the midpoint at (2, 10) from the bed, l is -2 and the origin moves by +2 in x.
            const double l = dz * f.fx - dx * f.fz;
            f.origin_x = cx - l * f.fz;
            f.origin_z = cz + l * f.fx;
            f.base_y = std::min(a->y, b->y);
        }
        // Must follow the origin shift and the choice of axis, since fwd_point uses both.
        f.anchor_distance = f.fwd_point(mx, mz);
        return f;
    }
    if (a || b) {
        const BlockPos q = a ? *a : *b;
        const double vx = q.x + 0.5 - cx, vz = q.z + 0.5 - cz;
        double sum_x = 0, sum_z = 0;
        int count = 0;
        // Collects standable slab floors level with the anchor's base, on its side of the bed and
        // at least 8 blocks away. Their average offset gives the direction.
        disc(24, [&](int ddx, int ddz) {
            const std::int64_t x = std::int64_t{bed.foot.x} + ddx,
                               z = std::int64_t{bed.foot.z} + ddz;
            if (!is_slab(id_at(w, x, std::int64_t{q.y} - 1, z))) return;
            if (!is_standable_pos(w, pos(x, q.y, z))) return;
            const double ex = x + 0.5 - cx, ez = z + 0.5 - cz;
            if (!(ex * vx + ez * vz > 0) || !(std::hypot(ex, ez) >= 8)) return;
            sum_x += ex;
            sum_z += ez;
            ++count;
        });
        // With fewer than 4 such cells the direction to the anchor itself is used, which also
        // covers a count of zero.
        set_forward(
            f, count < 4 ? snap_direction(vx, vz) : snap_direction(sum_x / count, sum_z / count));
        f.base_y = q.y;
        f.has_anchor = true;
        f.anchor_distance = vx * f.fx + vz * f.fz;
        return f;
    }
    // With no anchor, forward points from the map centre out through the bed, and has_anchor and
    // anchor_distance are left unset.
    set_forward(f, snap_direction(cx - (centre_x + 0.5), cz - (centre_z + 0.5)));
    f.base_y = bed.foot.y;
    return f;
}

bool is_bed_cell(const DetectedBed& bed, const BlockPos& p) {
    return p == bed.foot || p == bed.head;
}

struct ForgePick {
    BlockPos cell;
    bool from_slabs = false;
};

// Looks for a connected patch of slab floor first, and if none scores above 10, rates each
// standable cell in the window by itself.
ForgePick find_forge_pos(World& w, const IslandFrame& f, const DetectedBed& bed) {
    const double t = f.has_anchor ? f.anchor_distance - 2 : 4;
    std::vector<BlockPos> all, slab;
    const std::int32_t ox = floor_i32(f.origin_x), oz = floor_i32(f.origin_z);
    disc(28, [&](int dx, int dz) {
        const BlockPos col = pos(std::int64_t{ox} + dx, 0, std::int64_t{oz} + dz);
        const double fw = f.fwd(col), la = std::abs(f.lat(col));
        if (!(la <= 7.5) || !(fw >= 3 && fw <= 26)) return;
        // Slab cells must meet a narrower limit than general candidates: 4.5 blocks sideways, and
        // no nearer than 2 blocks short of the anchor.
        const bool inner = la <= 4.5 && fw >= t;
        for (int h = -3; h <= 3; ++h) {
            const BlockPos p = pos(col.x, std::int64_t{f.base_y} + h, col.z);
            if (is_bed_cell(bed, p) || !is_good_standable(w, p)) continue;
            all.push_back(p);
            if (inner && is_slab(id_at(w, p.x, std::int64_t{p.y} - 1, p.z))) slab.push_back(p);
        }
    });
    const std::set<BlockPos> in_slab(slab.begin(), slab.end());
    std::set<BlockPos> seen;
    const double target = f.has_anchor ? f.anchor_distance + 5 : 14;
    std::optional<double> best_score;
    BlockPos best_rep;
    for (const BlockPos& start : slab) {
        // Flood fill over neighbouring slab cells. A cell is marked seen when queued, not when
        // taken out, so it can't enter the queue twice.
        if (seen.contains(start)) continue;
        std::vector<BlockPos> members;
        std::deque<BlockPos> queue{start};
        seen.insert(start);
        while (!queue.empty()) {
            const BlockPos c = queue.front();
            queue.pop_front();
            members.push_back(c);
            for (const BlockPos& n : side_neighbours(c))
                if (in_slab.contains(n) && seen.insert(n).second) queue.push_back(n);
        }
        const std::size_t size = members.size();
        if (size < 2 || size > 24) continue;
        // Counts pairs of a member and an outside neighbour that is solid for two blocks up, so
        // one wall column can count for several members.
        int walls = 0;
        for (const BlockPos& m : members)
            for (const BlockPos& n : side_neighbours(m))
                if (!in_slab.contains(n) && is_solid_id(id_at(w, n.x, n.y, n.z)) &&
                    is_solid_id(id_at(w, n.x, std::int64_t{n.y} + 1, n.z)))
                    ++walls;
        const int bonus = (size >= 4 && size <= 12) ? 24 : (size <= 3 || size <= 18) ? 14 : 4;
        double cx = 0, cz = 0;
        for (const BlockPos& m : members) cx += m.x + 0.5, cz += m.z + 0.5;
        cx /= static_cast<double>(size);
        cz /= static_cast<double>(size);
        // A patch of 9 cells with 12 wall pairs, on the axis, at the target distance and at base
        // height scores 36 + 24 = 60. Moving it 2 blocks sideways costs 20.
        const double score =
            3.0 * std::min(walls, 12) + bonus - 10 * std::abs(f.lat_point(cx, cz)) -
            1.5 * std::abs(f.fwd_point(cx, cz) - target) -
            6.0 * std::abs(static_cast<double>(std::int64_t{members[0].y} - f.base_y));
        // The centroid of a bent or ring-shaped patch may lie outside it, so the member nearest to
        // it is used.
        BlockPos rep = members[0];
        double rep_d = std::numeric_limits<double>::infinity();
        for (const BlockPos& m : members) {
            const double d = std::hypot(m.x + 0.5 - cx, m.z + 0.5 - cz);
            if (d < rep_d) rep = m, rep_d = d;
        }
        if (!best_score || score > *best_score) best_score = score, best_rep = rep;
    }
    if (best_score && *best_score > 10) return {best_rep, true};
    // With no standable cell at all the bed foot stands in for the forge, so callers get a cell in
    // every case.
    if (all.empty()) return {bed.foot, false};
    const double target2 = f.has_anchor ? f.anchor_distance + 5.5 : 14.5;
    std::optional<double> best;
    BlockPos pick = all[0];
    for (const BlockPos& p : all) {
        double score = is_forge_floor(id_at(w, p.x, std::int64_t{p.y} - 1, p.z)) ? 12 : 0;
        const std::int64_t hx = floor_i32(p.x + 0.5 + 2 * f.fx),
                           hz = floor_i32(p.z + 0.5 + 2 * f.fz);
        // Rewards a solid block at head height two blocks further forward, as with a back wall.
        if (is_solid_id(id_at(w, hx, std::int64_t{p.y} + 1, hz))) score += 6;
        score += 1.5 * count_open_neighbors(w, p);
        score -= 6 * std::abs(f.lat(p));
        score -= 1.8 * std::abs(f.fwd(p) - target2);
        score -= 4 * std::abs(static_cast<double>(std::int64_t{p.y} - f.base_y));
        // Here a later cell wins a tie, unlike the strict comparison used for patches.
        if (!best || score >= *best) best = score, pick = p;
    }
    return {pick, false};
}

// Picks a cell between bed and forge that keeps its distance from the forge and both NPCs. The
// forge and NPC spots must be settled first, as they set the target and the exclusions.
BlockPos find_spawn(World& w, const IslandFrame& f, const DetectedBed& bed, const BlockPos& forge,
                    const Point& shop, const Point& upgrade) {
    const double forge_fwd = f.fwd(forge);
    const double n = (f.fwd_point(shop.x, shop.z) + f.fwd_point(upgrade.x, upgrade.z)) / 2;
    const double inner = std::isnan(forge_fwd - 3.2) ? n : std::fmin(n, forge_fwd - 3.2);
    // The target is level with the NPCs on average, but at least 3.2 blocks short of the forge and
    // no less than 4.5 from the origin. With the forge at 14 and NPCs at 8 it is 8; with NPCs at
    // 13 it is 10.8.
    const double target = std::fmin(std::fmax(forge_fwd - 2.5, 4.5), std::fmax(inner, 4.5));
    const std::int32_t ox = floor_i32(f.origin_x), oz = floor_i32(f.origin_z);
    std::optional<double> best;
    BlockPos pick{};
    disc(24, [&](int dx, int dz) {
        const BlockPos col = pos(std::int64_t{ox} + dx, 0, std::int64_t{oz} + dz);
        const double fw = f.fwd(col), la = f.lat(col);
        if (!(fw >= 2.5 && fw <= forge_fwd - 1) || !(std::abs(la) <= 4)) return;
        for (int h = -2; h <= 2; ++h) {
            const BlockPos p = pos(col.x, std::int64_t{f.base_y} + h, col.z);
            if (is_bed_cell(bed, p) || p == forge) continue;
            // Stairs pass as good floor, so they need their own exclusion here.
            if (!is_good_standable(w, p) || is_stair(id_at(w, p.x, std::int64_t{p.y} - 1, p.z)))
                continue;
            const double px = p.x + 0.5, pz = p.z + 0.5;
            if (!(std::hypot(px - (forge.x + 0.5), pz - (forge.z + 0.5)) >= 2.8)) continue;
            if (!(std::hypot(px - shop.x, pz - shop.z) >= 1.8)) continue;
            if (!(std::hypot(px - upgrade.x, pz - upgrade.z) >= 1.8)) continue;
            // One level of height costs 25, more than the 20 that four open neighbours can earn,
            // so cells at base height are strongly preferred.
            const double score = -25.0 * std::abs(h) + 5.0 * count_open_neighbors(w, p) -
                                 8 * std::abs(la) - 2.2 * std::abs(fw - target);
            if (!best || score > *best) best = score, pick = p;
        }
    });
    if (best) return pick;
    // This fallback drops the spacing rules and takes the nearest good cell around the target. It
    // also serves when the forge fell back to the bed foot, as the forward window is then empty.
    if (auto p = nearest_good_standable(w, f.origin_x + f.fx * target, f.base_y,
                                        f.origin_z + f.fz * target, 6))
        return *p;
    return bed.foot;
}

struct Medians {
    double fwd = 0, lat = 0;
    std::int64_t height = 0;
};

// Each column gets its own median, so the result need not match any single island, and one stray
// island has little effect. Here use must be as long as raws.
template <class Get>
Medians medians_of(const std::vector<Raw>& raws, const std::vector<bool>& use, Get get) {
    std::vector<double> f, l, h;
    for (std::size_t i = 0; i < raws.size(); ++i) {
        if (!use[i]) continue;
        const auto [a, b, c] = get(raws[i]);
        f.push_back(a);
        l.push_back(b);
        h.push_back(c);
    }
    return {median_f64(f), median_f64(l), round_i32(median_f64(h))};
}

// If no island has the flag, all may vote; otherwise only those that have it. This keeps the voter
// list from being empty as long as raws is not.
std::vector<bool> flags_or_all(const std::vector<Raw>& raws, bool Raw::* flag) {
    std::vector<bool> use;
    bool any = false;
    for (const auto& r : raws) any = any || r.*flag;
    for (const auto& r : raws) use.push_back(any ? r.*flag : true);
    return use;
}

float degrees(double radians) {
    return static_cast<float>(radians * original_maps::kDegreesPerRadian);
}

// 99 ranks an unknown colour behind the eight known ones when the teams are sorted.
int color_index(std::string_view c) {
    for (int i = 0; i < 8; ++i)
        if (kTeamColors[i] == c) return i;
    return 99;
}

// Compares islands by offsets in their own frames, where matching spots have like values whatever
// way the island faces. Outliers move to the median offset, mapped back into the world. All
// medians are taken before the first correction, so the order of the islands does not affect them.
void agree_across_teams(World& w, std::vector<Raw>& raws) {
    auto cell_offsets = [](const Raw& r, const BlockPos& p) {
        return std::tuple{r.frame.fwd(p), r.frame.lat(p),
                          static_cast<double>(std::int64_t{p.y} - r.frame.base_y)};
    };
    auto point_offsets = [](const Raw& r, const Point& p) {
        return std::tuple{r.frame.fwd_point(p.x, p.z), r.frame.lat_point(p.x, p.z),
                          p.y - r.frame.base_y};
    };
    const auto forge_use = flags_or_all(raws, &Raw::forge_slabs);
    const auto shop_use = flags_or_all(raws, &Raw::shop_markers);
    const auto upgrade_use = flags_or_all(raws, &Raw::upgrade_markers);
    const std::vector<bool> all(raws.size(), true);
    const Medians mf =
        medians_of(raws, forge_use, [&](const Raw& r) { return cell_offsets(r, r.forge); });
    const Medians ms =
        medians_of(raws, shop_use, [&](const Raw& r) { return point_offsets(r, r.shop); });
    const Medians mu =
        medians_of(raws, upgrade_use, [&](const Raw& r) { return point_offsets(r, r.upgrade); });
    const Medians mp =
        medians_of(raws, all, [&](const Raw& r) { return cell_offsets(r, r.spawn); });
    bool any_forge = false, any_shop = false, any_upgrade = false;
    for (const auto& r : raws) {
        any_forge = any_forge || r.forge_slabs;
        any_shop = any_shop || r.shop_markers;
        any_upgrade = any_upgrade || r.upgrade_markers;
    }
    // The inverse of fwd_point and lat_point: origin plus each offset times its axis.
    auto expected = [](const Raw& r, const Medians& m) {
        return std::pair{r.frame.origin_x + m.fwd * r.frame.fx + m.lat * r.frame.sx,
                         r.frame.origin_z + m.fwd * r.frame.fz + m.lat * r.frame.sz};
    };
    // Moves the cell if it lacks evidence that other islands have, lies beyond the limit on either
    // axis, or differs in height at all. With a median of 14 and a limit of 1.4, a cell at 16 is
    // moved. If no good cell lies near the expected point, the old one stays.
    auto fix_cell = [&](Raw& r, BlockPos& cell, const Medians& m, double limit, bool lacks) {
        const auto [fw, la, h] = cell_offsets(r, cell);
        if (!(lacks || std::abs(fw - m.fwd) > limit || std::abs(la - m.lat) > limit ||
              static_cast<std::int64_t>(h) != m.height))
            return;
        const auto [ex, ez] = expected(r, m);
        if (auto p = nearest_good_standable(
                w, ex, clamp_i64(std::int64_t{r.frame.base_y} + m.height), ez, 2))
            cell = *p;
    };
    auto fix_npc = [&](Raw& r, Point& spot, const Medians& m, bool lacks) {
        const auto [fw, la, h] = point_offsets(r, spot);
        (void)h;
        const std::int64_t eh = std::int64_t{r.frame.base_y} + m.height;
        if (!(lacks || std::abs(fw - m.fwd) > 1.2 || std::abs(la - m.lat) > 1.2 ||
              std::int64_t{round_i32(spot.y)} != eh))
            return;
        const auto [ex, ez] = expected(r, m);
        // Rounds to half blocks, so an NPC may stand on a cell centre or an edge: 10.3 becomes
        // 10.5 and 10.1 becomes 10.0. The search below yields cell centres only.
        const double x2 = std::round(2 * ex), z2 = std::round(2 * ez);
        const BlockPos cell = pos(floor_i32(x2 / 2), eh, floor_i32(z2 / 2));
        if (is_good_standable(w, cell)) {
            spot = {x2 / 2, static_cast<double>(eh), z2 / 2};
        } else if (auto p = nearest_good_standable(w, ex, clamp_i64(eh), ez, 2)) {
            spot = {p->x + 0.5, static_cast<double>(p->y), p->z + 0.5};
        }
    };
    for (Raw& r : raws) {
        fix_cell(r, r.forge, mf, 1.4, !r.forge_slabs && any_forge);
        fix_npc(r, r.shop, ms, !r.shop_markers && any_shop);
        fix_npc(r, r.upgrade, mu, !r.upgrade_markers && any_upgrade);
        fix_cell(r, r.spawn, mp, 1.4, false);
    }
}

}  // namespace

// Handles each bed in a fixed order, frame, forge, NPCs, spawn, because each step takes the
// results of those before it.
TeamAnalysis analyze_all_teams(World& world, std::span<const DetectedBed> beds,
                               std::span<const std::string> colors,
                               std::span<const BlockPos> chests,
                               std::span<const BlockPos> ender_chests,
                               std::span<const BlockPos> barriers, std::int32_t centre_x,
                               std::int32_t centre_z) {
    TeamAnalysis out;
    std::vector<Raw> raws;
    for (const DetectedBed& bed : beds) {
        Raw r;
        r.frame = build_island_frame(world, bed, chests, ender_chests, centre_x, centre_z);
        const ForgePick forge = find_forge_pos(world, r.frame, bed);
        r.forge = forge.cell;
        r.forge_slabs = forge.from_slabs;
        const NpcSpots npc =
            find_npc_positions(world, r.frame, bed, r.forge, barriers, out.world_modified);
        r.shop = npc.shop;
        r.upgrade = npc.upgrade;
        r.shop_markers = npc.shop_from_markers;
        r.upgrade_markers = npc.upgrade_from_markers;
        r.spawn = find_spawn(world, r.frame, bed, r.forge, r.shop, r.upgrade);
        raws.push_back(r);
    }
    // A single island equals its own median, so there is nothing to agree on.
    if (raws.size() >= 2) agree_across_teams(world, raws);
    for (std::size_t i = 0; i < raws.size(); ++i) {
        const Raw& r = raws[i];
        AnalyzedTeam t;
        // Colours pair with beds by index, and a bed beyond the end of the list gets an empty
        // colour.
        t.color = i < colors.size() ? colors[i] : std::string();
        t.spawn = {r.spawn.x + 0.5, static_cast<double>(r.spawn.y), r.spawn.z + 0.5};
        // In Minecraft yaw 0 looks along +z and 90 along -x, so this faces against the forward
        // axis, from the forge side back to the bed. Forward (1, 0) gives 90.
        t.spawn_yaw = degrees(std::atan2(r.frame.fx, -r.frame.fz));
        t.forge = {r.forge.x + 0.5, static_cast<double>(r.forge.y), r.forge.z + 0.5};
        // Turns an NPC towards the spawn, so t.spawn must be set first. An NPC 5 blocks along +x
        // from the spawn gets yaw 90.
        auto yaw_to_spawn = [&](const Point& npc) {
            const float y = degrees(std::atan2(npc.x - t.spawn.x, t.spawn.z - npc.z));
            // Negative zero equals 0.0 in this test, so it is replaced by plain zero.
            return y == 0.0F ? 0.0F : y;
        };
        t.shop_npc = r.shop;
        t.shop_npc_yaw = yaw_to_spawn(r.shop);
        t.upgrade_npc = r.upgrade;
        t.upgrade_npc_yaw = yaw_to_spawn(r.upgrade);
        t.bed_foot = beds[i].foot;
        t.bed_head = beds[i].head;
        out.teams.push_back(std::move(t));
    }
    // The sort is stable, so teams of equal rank, such as several unknown colours, keep the order
    // of their beds.
    std::stable_sort(out.teams.begin(), out.teams.end(),
                     [](const AnalyzedTeam& a, const AnalyzedTeam& b) {
                         return color_index(a.color) < color_index(b.color);
                     });
    return out;
}

}  // namespace orvane::world::map_importer
