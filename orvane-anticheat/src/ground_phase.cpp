// Ground claims against the boxes under the player, and moves into or
// through block collision boxes.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "orvane/anticheat/prediction.hpp"
#include "orvane/anticheat/recent_changes.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

using types::BlockPos;

// Both buffers fall by the same amount and stop at zero, so a long run of honest moves builds up
// no credit against later false claims.
void decay(PlayerCheckData& p, double h) {
    p.ground_spoof_buffer = std::max(p.ground_spoof_buffer - h, 0.0);
    p.landing_spoof_buffer = std::max(p.landing_spoof_buffer - h, 0.0);
}

// Only x and z are compared; callers test the height themselves. A positive g widens the reach
// past the box's edge, a negative one shrinks it, so that a wall the player merely touches does
// not count as floor.
bool overlaps_h_grown(const Aabb& box, const Aabb& b, double g) {
    return b.max_x > box.min_x - g && b.min_x < box.max_x + g && b.max_z > box.min_z - g &&
           b.min_z < box.max_z + g;
}

// Runs before coordinates are turned into cell numbers: a NaN, an infinity or a value beyond 3e7
// would make the sweep over cells meaningless.
bool finite_loc(const types::Location& l) {
    return std::isfinite(l.x) && std::isfinite(l.y) && std::isfinite(l.z) &&
           std::fabs(l.x) <= 3e7 && std::fabs(l.y) <= 3e7 && std::fabs(l.z) <= 3e7 &&
           std::isfinite(l.yaw) && std::isfinite(l.pitch);
}

// The 0.6 wide player box drawn in by 0.02 at the sides and head and raised 0.08 at the feet, so
// that standing on a floor or leaning on a wall is no overlap. With h = 1.8 it is 0.56 wide and
// runs from y + 0.08 to y + 1.78.
Aabb phase_box(double x, double y, double z, double h) {
    return {x - 0.3 + 0.02, y + 0.08, z - 0.3 + 0.02, x + 0.3 - 0.02, y + h - 0.02, z + 0.3 - 0.02};
}

bool overlaps3(const Aabb& a, const Aabb& b) {
    return a.max_x > b.min_x && a.min_x < b.max_x && a.max_y > b.min_y && a.min_y < b.max_y &&
           a.max_z > b.min_z && a.min_z < b.max_z;
}

// Lengths of the shared region on x, y and z. Zero or less on one axis means the boxes are apart,
// so callers must check all three before taking the smallest as a depth.
void overlaps_of(const Aabb& a, const Aabb& b, double o[3]) {
    o[0] = std::min(a.max_x, b.max_x) - std::max(a.min_x, b.min_x);
    o[1] = std::min(a.max_y, b.max_y) - std::max(a.min_y, b.min_y);
    o[2] = std::min(a.max_z, b.max_z) - std::max(a.min_z, b.min_z);
}

// How far `a` must move on each axis, either way, to leave `b`.
void escapes_of(const Aabb& b, const Aabb& a, double e[3]) {
    // Differs from the overlap once `a` lies inside `b`: for a block from 0 to 1 and a box from
    // 0.2 to 0.76 the overlap is 0.56, but the shortest way out is min(0.76, 0.8) = 0.76.
    e[0] = std::min(a.max_x - b.min_x, b.max_x - a.min_x);
    e[1] = std::min(a.max_y - b.min_y, b.max_y - a.min_y);
    e[2] = std::min(a.max_z - b.min_z, b.max_z - a.min_z);
}

// Whether another player's block placed at `when` may not have reached the
// client by this move, read in the server's own stall backlog.
bool others_place_unheard(const PlayerCheckData& player, const BlockPos& at, std::uint64_t now,
                          std::uint64_t when) {
    // A cell among the player's own placements answers false however recent it is, since the
    // client made that change itself.
    return player.unheard_in_backlog(now, when, kUnheardReachMs) &&
           std::none_of(player.own_places.begin(), player.own_places.end(),
                        [&](const auto& e) { return e.first == at; });
}

// Fills `out` with the block boxes that overlap the sweep `s`, leaving out cells whose block the
// client may not have had in its world when it moved. Both stages of the phase check work from
// this one list, so a cell skipped here can neither clip nor block a path.
void collect_phase_boxes(const PlayerCheckData& player, const MovementTickInput& in, const Aabb& s,
                         CollisionBoxList& out) {
    const auto& placed_in_box = player.placed_in_box;
    const LocalWorldCache& c = *in.cache;
    if (c.empty()) return;
    const std::int64_t x0 = std::max<std::int64_t>(floor_cell(s.min_x), c.origin_x);
    const std::int64_t x1 = std::min<std::int64_t>(
        floor_cell(s.max_x), std::int64_t{c.origin_x} + std::int64_t(c.size_x) - 1);
    // Starts one cell below the sweep because a box may stand taller than its cell: with the
    // sweep's bottom at 64.2, a 1.5 high fence at 63 still reaches 64.5. The addition saturates so
    // that the lowest cell number cannot wrap.
    const std::int64_t y0 =
        std::max<std::int64_t>(types::saturating_add(floor_cell(s.min_y), -1), c.origin_y);
    const std::int64_t y1 = std::min<std::int64_t>(
        floor_cell(s.max_y), std::int64_t{c.origin_y} + std::int64_t(c.size_y) - 1);
    const std::int64_t z0 = std::max<std::int64_t>(floor_cell(s.min_z), c.origin_z);
    const std::int64_t z1 = std::min<std::int64_t>(
        floor_cell(s.max_z), std::int64_t{c.origin_z} + std::int64_t(c.size_z) - 1);
    auto reader = [&](const BlockPos& p) { return c.get_or_air(p); };
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t z = z0; z <= z1; ++z)
            for (std::int64_t x = x0; x <= x1; ++x) {
                const BlockPos p{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                 static_cast<std::int32_t>(z)};
                if (!c.is_pos_loaded(p.x, p.z)) continue;
                if (std::find(placed_in_box.begin(), placed_in_box.end(), p) != placed_in_box.end())
                    continue;
                // A placement is skipped while its age is within the window, the limit included. A
                // time later than now counts as age 0 instead of wrapping the unsigned difference.
                if (in.recent_places) {
                    const auto it = in.recent_places->find(p);
                    if (it != in.recent_places->end() &&
                        ((in.now_ms > it->second ? in.now_ms - it->second : 0) <=
                             in.recent_place_window_ms ||
                         others_place_unheard(player, p, in.now_ms, it->second)))
                        continue;
                }
                const std::uint16_t st = c.get_or_air(p);
                if (block_id(st) == 0) continue;
                CollisionBoxList own;
                push_block_collision_boxes(p, st, in.protocol_version, reader, own);
                for (const Aabb& b : own.view()) {
                    if (out.full()) return;
                    if (overlaps3(b, s)) out.push(b);
                }
            }
}

}  // namespace

// Judges the ground flag in both directions: a claim of ground with nothing underneath, and a
// claim of air on a solid top. Doubtful moves add to buffers kept in the player, and a finding is
// returned once a threshold is met. Honest moves decay the buffers, while excused ones in a medium
// or near recent or unloaded blocks leave them as they are.
std::optional<MovementViolationKind> check_ground_spoof(
    PlayerCheckData& player, const MovementTickInput& input, const Aabb& box,
    std::span<const Aabb> boxes, bool predicted_on_ground, bool predicted_ceiling_hit, bool lenient,
    bool in_medium, double dy, double horizontal, double prev_vy) {
    if (input.record_only) {
        player.ground_spoof_buffer = 0.0;
        return std::nullopt;
    }
    const double tol = lenient ? 0.0301 : 0.0001;
    // `supported` gives the player the benefit of the prediction and of `tol`; `exact` uses
    // neither and asks for a top at the feet. With feet at 64.02 over a top at 64.0, a lenient
    // move is supported, but not exact.
    bool supported = predicted_on_ground;
    bool exact = false;
    for (const Aabb& b : boxes) {
        if (!supported && overlaps_h_grown(box, b, tol) && b.max_y >= box.min_y - tol &&
            b.max_y <= box.min_y + 0.001)
            supported = true;
        if (!exact && overlaps_h_grown(box, b, -0.0001) && b.max_y >= box.min_y - 0.0001 &&
            b.max_y <= box.min_y + 0.001)
            exact = true;
    }
    if (input.on_ground) {
        if (supported) {
            decay(player, 0.5);
            return std::nullopt;
        }
        if (in_medium || has_recent_or_unloaded_support(player, input, box) ||
            (predicted_ceiling_hit && has_3d_box_support_with_margin(box, boxes, tol)))
            return std::nullopt;
        // A claim while rising adds 1.5 and reports at once. A falling one adds 1.0, so it takes
        // two: 1.0, then 2.0. One supported move between them still gives 1.0 - 0.5 + 1.0 = 1.5,
        // but two bring the buffer back to zero first. A level move weighs 1.5 only when it is not
        // lenient and the floor is more than 0.15 away.
        const double gap = vertical_gap_to_floor(box, boxes);
        double k;
        if (dy > 0.05)
            k = 1.5;
        else if (dy < -0.05)
            k = 1.0;
        else
            k = (lenient || gap <= 0.15) ? 1.0 : 1.5;
        player.ground_spoof_buffer += k;
        player.landing_spoof_buffer += 1.0;
        if (player.ground_spoof_buffer >= 1.5) {
            const double g = std::min(gap, 99.0);
            return MovementViolationKind{
                MovementKind::NoFall,
                fmt::format("mid-air onGround=true (dy={:.3f}, gap={:.3f})", dy, g),
                fmt::format("空中伪造着地状态 (dy={:.3f}, 距地={:.3f})", dy, g), "GroundSpoofAir",
                2.0};
        }
        return std::nullopt;
    }
    if (!predicted_on_ground && !exact) {
        decay(player, 0.15);
        return std::nullopt;
    }
    if (in_medium || has_recent_or_unloaded_support(player, input, box)) return std::nullopt;
    // The prediction expected ground, but no top lies exactly at the feet, so the flag may be
    // honest and the move counts as a good one.
    if (!exact) {
        decay(player, 0.15);
        return std::nullopt;
    }
    // Signs of a landing rather than a walk. Without the predicted ground a slow fall still counts
    // when it was cut short: prev_vy = -0.15 and dy = -0.08 pass, because -0.08 is above -0.10.
    if ((predicted_on_ground && (dy < -0.05 || prev_vy < -0.25)) ||
        (dy < -0.05 && (prev_vy < -0.2 || dy > prev_vy + 0.05))) {
        player.landing_spoof_buffer += 1.0;
        player.ground_spoof_buffer += 1.0;
        // A fall faster than 0.75 reports on its own. Slower ones need 2.0 in the landing buffer:
        // two landings in a row reach it, but a single 0.15 decay between them leaves 1.85 and a
        // third is needed.
        if (prev_vy < -0.75 || player.landing_spoof_buffer >= 2.0) {
            return MovementViolationKind{
                MovementKind::NoFall,
                fmt::format(
                    "landed on solid 3D surface with onGround=false (dy={:.3f}, prev_vy={:.3f})",
                    dy, prev_vy),
                fmt::format("落地伪造悬空躲避摔伤 (dy={:.3f}, prev_vy={:.3f})", dy, prev_vy),
                "HardLandNoGround", 2.5};
        }
        return std::nullopt;
    }
    if (predicted_ceiling_hit) {
        decay(player, 0.15);
        return std::nullopt;
    }
    // On slime the game itself sends every other flat move off the ground
    // (the landing bounces, the speed left is zeroed, the next move lands
    // on nothing), and a fall onto it hurts no one who does not sneak.
    if (std::fabs(dy) < 0.0001 && horizontal > 0.04 && !player.sneaking && input.cache &&
        block_id(input.cache->get_or_air({floor_cell((box.min_x + box.max_x) / 2),
                                          floor_cell(box.min_y - 0.20000000298023224),
                                          floor_cell((box.min_z + box.max_z) / 2)})) == 165) {
        decay(player, 0.15);
        return std::nullopt;
    }
    // Walking level on an exact top reports on the third move in a row. Standing nearly still
    // falls through to the decay below.
    if (std::fabs(dy) < 0.0001 && horizontal > 0.04) {
        player.ground_spoof_buffer += 1.0;
        player.landing_spoof_buffer += 1.0;
        if (player.ground_spoof_buffer >= 3.0) {
            return MovementViolationKind{MovementKind::NoFall,
                                         "flat ground movement with onGround=false",
                                         "平地持续伪造 onGround=false", "NoGround", 1.5};
        }
        return std::nullopt;
    }
    decay(player, 0.15);
    return std::nullopt;
}

// Returns a code and a depth: 0 for no contact, 1 for contact only with blocks the start already
// overlapped, 2 for a shallow new clip, 3 for a deep clip or a blocked path. The end position is
// judged first; only if it shows nothing new is the path of a long move sampled. For a blocked
// path the second value is the length of the move, not a depth.
std::pair<std::uint8_t, double> check_phase_3d_detailed(const PlayerCheckData& player,
                                                        const MovementTickInput& in) {
    if (!finite_loc(in.from) || !finite_loc(in.to) || in.cache == nullptr) return {0, 0.0};
    double height = in.height;
    if (player.sneaking) {
        if (in.protocol_version >= v1_14)
            height = std::min(height, 1.5);
        else if (in.protocol_version >= v1_9)
            height = std::min(height, 1.65);
    }
    const double h = std::max(height, 0.1);
    const Aabb b0 = phase_box(in.from.x, in.from.y, in.from.z, h);
    const Aabb b1 = phase_box(in.to.x, in.to.y, in.to.z, h);
    const double dx = in.to.x - in.from.x, dy = in.to.y - in.from.y, dz = in.to.z - in.from.z;
    Aabb s = b0;
    (dx < 0 ? s.min_x : s.max_x) += dx;
    (dy < 0 ? s.min_y : s.max_y) += dy;
    (dz < 0 ? s.min_z : s.max_z) += dz;
    s = {s.min_x - 0.05, s.min_y - 0.05, s.min_z - 0.05,
         s.max_x + 0.05, s.max_y + 0.05, s.max_z + 0.05};
    CollisionBoxList list;
    collect_phase_boxes(player, in, s, list);

    bool contact = false, fresh = false, significant = false;
    double new_depth = 0.0;
    for (const Aabb& b : list.view()) {
        double o1[3];
        overlaps_of(b, b1, o1);
        if (o1[0] <= 0 || o1[1] <= 0 || o1[2] <= 0) continue;
        const double d1 = std::min({o1[0], o1[1], o1[2]});
        if (overlaps3(b, b0)) {
            contact = true;
            double o0[3];
            overlaps_of(b, b0, o0);
            const double d0 = std::min({o0[0], o0[1], o0[2]});
            // Moving outward is allowed: a player who started inside a block must be able to leave
            // it.
            if (d0 - 0.0001 > d1) continue;
            // The game's collision leaves a box already in a block free: it may
            // slide along the block while its shortest way out at the end is
            // no longer than the way out it had on that axis at the start.
            double e0[3], e1[3];
            escapes_of(b, b0, e0);
            escapes_of(b, b1, e1);
            const double out1 = std::min({e1[0], e1[1], e1[2]});
            bool along = false;
            // One axis must pass both tests. A box 0.1 deep on x that slides along z keeps 0.1 as
            // its way out and passes; pushed in to 0.2 it exceeds the 0.1 it had, and unless
            // another axis passes, the move is code 3 at once.
            for (int a = 0; a < 3; ++a)
                along = along || (e1[a] <= out1 + 0.0001 && e1[a] <= e0[a] + 0.0001);
            if (!along) return {3, d1};
            continue;
        }
        contact = true;
        fresh = true;
        new_depth = std::max(new_depth, d1);
        // Thin blocks need their own limit, since 0.12 is nearly the whole of a 0.125 wide pane:
        // there 0.45 * 0.125 = 0.056 is enough. The floor of 1e-6 keeps the width above zero.
        const double wx = std::max(b.max_x - b.min_x, 1e-6), wz = std::max(b.max_z - b.min_z, 1e-6);
        if (d1 >= 0.12 || (o1[0] <= o1[1] && o1[0] <= o1[2] && wx < 0.55 && o1[0] >= 0.45 * wx) ||
            (o1[2] <= o1[1] && o1[2] <= o1[0] && wz < 0.55 && o1[2] >= 0.45 * wz))
            significant = true;
    }
    if (fresh) return {static_cast<std::uint8_t>(significant ? 3 : 2), new_depth};
    const std::uint8_t none = contact ? 1 : 0;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The shrunk box is 0.56 wide, so after a move this short along x or z its start and end still
    // overlap and no block fits unseen between them.
    if (len <= 0.55) return {none, 0.0};

    // Tests boxes at most 0.15 apart up to the cap of 64 samples; a segment of 1.0 gets 7. Blocks
    // the start box already overlaps are ignored, or a player beginning inside one would find
    // every route blocked.
    auto segment_clear = [&](Vec3 a, Vec3 e) {
        const double ex = e.x - a.x, ey = e.y - a.y, ez = e.z - a.z;
        const double el = std::sqrt(ex * ex + ey * ey + ez * ez);
        if (el <= 1e-6 || list.count == 0) return true;
        const int n = static_cast<int>(std::min(std::max(std::ceil(el / 0.15), 2.0), 64.0));
        for (int i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / n;
            const Aabb pb = phase_box(a.x + t * ex, a.y + t * ey, a.z + t * ez, h);
            for (const Aabb& b : list.view()) {
                if (overlaps3(b, b0)) continue;
                if (overlaps3(b, pb)) return false;
            }
        }
        return true;
    };
    auto path_clear = [&](std::initializer_list<Vec3> pts) {
        const Vec3* prev = nullptr;
        for (const Vec3& p : pts) {
            if (prev && !segment_clear(*prev, p)) return false;
            prev = &p;
        }
        return true;
    };
    const double sx = in.from.x, sy = in.from.y, sz = in.from.z;
    const double ex = in.to.x, ey = in.to.y, ez = in.to.z;
    const Vec3 start{sx, sy, sz}, end{ex, ey, ez};
    // Stays true unless the move rises from the ground, so the routes over a step can only excuse
    // a real step up. They climb to the step height, cross, then settle to the end height: from 64
    // to 64.5 with a step of 0.6 the crossing is at 64.6.
    bool step_blocked = true;
    if (ey > sy && in.prev_on_ground) {
        const double ys = sy + std::min(0.65, std::max(0.0, in.step_height));
        step_blocked = !path_clear({start, {sx, ys, sz}, {ex, ys, sz}, {ex, ys, ez}, end}) &&
                       !path_clear({start, {sx, ys, sz}, {sx, ys, ez}, {ex, ys, ez}, end}) &&
                       !path_clear({start, {sx, ys, sz}, {ex, ys, ez}, end});
    }
    // One clear route is enough. The bent ones go up or sideways first, because a straight line
    // may cut a corner that the game's axis by axis collision passes around.
    if (path_clear({start, end}) || path_clear({start, {sx, ey, sz}, {ex, ey, sz}, end}) ||
        path_clear({start, {sx, ey, sz}, {sx, ey, ez}, end}) ||
        path_clear({start, {ex, sy, sz}, {ex, sy, ez}, end}) ||
        path_clear({start, {sx, sy, ez}, {ex, sy, ez}, end}))
        return {none, 0.0};
    if (step_blocked) return {3, len};
    return {none, 0.0};
}

// Codes 0 and 1 give no finding, so contact carried over from the start is never reported by
// itself.
std::optional<MovementViolationKind> check_phase_3d(const PlayerCheckData& player,
                                                    const MovementTickInput& input) {
    const auto [kind, depth] = check_phase_3d_detailed(player, input);
    if (kind == 2)
        return MovementViolationKind{MovementKind::Phase,
                                     fmt::format("3D block clip depth={:.3f}", depth),
                                     fmt::format("三维碰撞箱穿模 depth={:.3f}", depth),
                                     "Clip3D",
                                     1.0,
                                     false};
    if (kind == 3)
        return MovementViolationKind{MovementKind::Phase,
                                     fmt::format("3D block phase/tunnel depth={:.3f}", depth),
                                     fmt::format("三维穿墙/穿透碰撞箱 depth={:.3f}", depth),
                                     "Phase3D",
                                     2.5,
                                     true};
    return std::nullopt;
}

CheckType MovementViolationKind::check() const {
    switch (kind) {
        case MovementKind::Fly:
            return CheckType::Fly;
        case MovementKind::Speed:
            return CheckType::Speed;
        case MovementKind::Step:
            return CheckType::Step;
        case MovementKind::NoFall:
            return CheckType::NoFall;
        case MovementKind::Phase:
            return CheckType::Phase;
        case MovementKind::Velocity:
            return CheckType::Velocity;
        case MovementKind::KillAura:
            return CheckType::KillAura;
    }
    // Reached only by a value outside the cases above. With no default label, a compiler can warn
    // when a new kind is left out of the switch.
    return CheckType::Fly;
}

}  // namespace orvane::anticheat
