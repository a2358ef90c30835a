// Box geometry: nearest points, ray tests and the client's collision
// resolution with step-up, per collision generation.
#include "orvane/anticheat/aabb.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::anticheat {
namespace {

// Tolerance of clip_axis. Two boxes must overlap by more than this on both other axes before one
// blocks the other, so a mover resting on a floor or brushing a wall is not caught by it. Along
// the moving axis the same margin lets an overlap of up to 1e-7 still count as touching.
constexpr double kMargin = 1e-7;
// Below this size a direction component counts as parallel to the slab, and the ray tests compare
// the origin with the bounds instead of dividing by it.
constexpr double kParallel = 1e-12;

bool finite(double v) {
    return std::isfinite(v);
}

// With a non-finite input the answer falls back to the low bound, then the high bound, then 0, so
// the result is finite in each case. The bounds are sorted before the clamp because std::clamp
// requires lo <= hi.
double clamp_axis(double p, double lo, double hi) {
    if (!finite(p) || !finite(lo) || !finite(hi)) {
        if (finite(lo)) return lo;
        if (finite(hi)) return hi;
        return 0.0;
    }
    return std::clamp(p, std::min(lo, hi), std::max(lo, hi));
}

// Both ray tests reject non-finite input here, before any arithmetic. A max_t of 0 is accepted and
// tests just the origin.
bool ray_ok(const Vec3& o, const Vec3& d, double max_t) {
    return finite(o.x) && finite(o.y) && finite(o.z) && finite(d.x) && finite(d.y) && finite(d.z) &&
           finite(max_t) && !(max_t < 0.0);
}

// The bounds are inclusive, so a point on a face counts as inside.
bool inside(const Aabb& b, const Vec3& o) {
    return b.min_x <= o.x && o.x <= b.max_x && b.min_y <= o.y && o.y <= b.max_y && b.min_z <= o.z &&
           o.z <= b.max_z;
}

// Axis numbers throughout are 0 for x, 1 for y and 2 for z.
double lo_of(const Aabb& b, int a) {
    return a == 0 ? b.min_x : (a == 1 ? b.min_y : b.min_z);
}
double hi_of(const Aabb& b, int a) {
    return a == 0 ? b.max_x : (a == 1 ? b.max_y : b.max_z);
}
double comp(const Vec3& v, int a) {
    return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}

// Requested and applied differ, or either is NaN.
bool changed(double a, double b) {
    return !(a == b);
}

Aabb raised(const Aabb& b, double dy) {
    return b.offset(0.0, dy, 0.0);
}

}  // namespace

Vec3 Aabb::closest_point(double x, double y, double z) const {
    return {clamp_axis(x, min_x, max_x), clamp_axis(y, min_y, max_y), clamp_axis(z, min_z, max_z)};
}

// Zero for a point inside, since closest_point then returns the point itself. For a box from 0 to
// 1 on each axis and the point (4, 5, 0.5), the nearest point is (1, 1, 0.5) and the distance is
// sqrt(9 + 16) = 5.
double Aabb::distance_to_point(double x, double y, double z) const {
    const Vec3 c = closest_point(x, y, z);
    const double dx = x - c.x, dy = y - c.y, dz = z - c.z;
    return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

// Slab test: each axis narrows the interval [t_near, t_far] in which the ray is between that
// axis's two planes, and an empty interval is a miss. t counts lengths of d, which is not
// normalized here. With x bounds 0 to 1, origin x = -2 and d.x = 1, the slab gives 2 to 3, so
// max_t = 1.5 leaves t_near = 2 above t_far = 1.5 and the ray misses.
bool Aabb::ray_intersects(Vec3 o, Vec3 d, double max_t) const {
    if (!ray_ok(o, d, max_t)) return false;
    if (inside(*this, o)) return true;
    double t_near = 0.0, t_far = max_t;
    for (int a = 0; a < 3; ++a) {
        const double da = comp(d, a), oa = comp(o, a);
        const double lo = lo_of(*this, a), hi = hi_of(*this, a);
        if (std::fabs(da) < kParallel) {
            if (oa < lo || oa > hi) return false;
            continue;
        }
        const double inv = 1.0 / da;
        const double t1 = (lo - oa) * inv, t2 = (hi - oa) * inv;
        // A NaN bound makes t1 or t2 NaN; that axis then leaves the interval as it was.
        if (!std::isnan(t1) && !std::isnan(t2)) {
            t_near = std::max(t_near, std::min(t1, t2));
            t_far = std::min(t_far, std::max(t1, t2));
        }
        if (t_near > t_far) return false;
    }
    if (t_far < 0.0) return false;
    return max_t >= t_near;
}

// Like ray_intersects, but it also tells which face is entered: the one of the axis with the
// largest entry time. For a unit box, origin (-2, 0.5, -1.5) and direction (1, 0, 1), x is entered
// at 2 and z at 1.5, so the hit is t = 2 on face 4. Non-finite or inverted boxes give no hit.
std::optional<Aabb::Hit> Aabb::ray_hit_face(Vec3 o, Vec3 d, double max_t) const {
    if (!ray_ok(o, d, max_t)) return std::nullopt;
    const double bc[6] = {min_x, min_y, min_z, max_x, max_y, max_z};
    for (double v : bc) {
        if (!finite(v)) return std::nullopt;
    }
    if (min_x > max_x || min_y > max_y || min_z > max_z) return std::nullopt;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double t_enter = -kInf, t_exit = kInf;
    std::optional<std::uint8_t> face;
    for (int a = 0; a < 3; ++a) {
        const double da = comp(d, a), oa = comp(o, a);
        const double lo = lo_of(*this, a), hi = hi_of(*this, a);
        if (std::fabs(da) < kParallel) {
            if (oa < lo || oa > hi) return std::nullopt;
            continue;
        }
        const double near_p = da > 0 ? lo : hi, far_p = da > 0 ? hi : lo;
        const double inv = 1.0 / da;
        const double tn = (near_p - oa) * inv, tf = (far_p - oa) * inv;
        // Bounds and origin are finite here, but their difference times inv can still overflow.
        // The origin alone then decides between a hit at 0 and none.
        if (!finite(tn) || !finite(tf)) {
            if (inside(*this, o)) return Hit{0.0, closest_face_from_inside(o.x, o.y, o.z)};
            return std::nullopt;
        }
        // Entry face by axis, for a positive and a negative direction. Moving towards +x enters at
        // min_x, face 4. The numbering must match the order of d in closest_face_from_inside.
        static constexpr std::uint8_t kPos[3] = {4, 0, 2};
        static constexpr std::uint8_t kNeg[3] = {5, 1, 3};
        const std::uint8_t f = da > 0 ? kPos[a] : kNeg[a];
        if (!face) {
            t_enter = tn;
            t_exit = tf;
            face = f;
        } else if (tn > t_enter) {
            // The strict comparison above keeps the earlier axis when two are entered at the same
            // time, as at an exact edge.
            face = f;
        }
        t_enter = std::max(t_enter, tn);
        t_exit = std::min(t_exit, tf);
        if (t_enter > t_exit) return std::nullopt;
    }
    if (t_exit < 0.0 || t_enter > max_t) return std::nullopt;
    // No face was chosen because all three components are near zero. The origin passed each bounds
    // check, so it is inside, and t_enter is still minus infinity and is raised to 0.
    if (!face) return Hit{std::max(t_enter, 0.0), closest_face_from_inside(o.x, o.y, o.z)};
    return Hit{std::max(t_enter, 0.0), *face};
}

// Distances are listed in face order: min_y, max_y, min_z, max_z, min_x, max_x. On a tie the lower
// number wins.
std::uint8_t Aabb::closest_face_from_inside(double x, double y, double z) const {
    const double d[6] = {std::fabs(y - min_y), std::fabs(max_y - y), std::fabs(z - min_z),
                         std::fabs(max_z - z), std::fabs(x - min_x), std::fabs(max_x - x)};
    std::uint8_t best = 0;
    double best_d = d[0];
    // A NaN in d[0] would fail every comparison below and leave face 0 as the answer, so the
    // search starts from face 1 instead.
    if (!finite(y - min_y)) {
        best = 1;
        best_d = std::numeric_limits<double>::infinity();
        // Face 1 starts as the answer; its own distance competes below.
        if (d[1] < best_d) best_d = d[1];
    }
    for (std::uint8_t f = 1; f < 6; ++f) {
        if (f == best) continue;
        if (d[f] < best_d) {
            best = f;
            best_d = d[f];
        }
    }
    return best;
}

bool contains_box(std::span<const Aabb> boxes, const Aabb& b) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const Aabb& x) { return x == b; });
}

namespace aabb {

// Shortens the move v of box m along one axis to the nearest box in its way. The result lies
// between 0 and v and does not change sign. A box that m already overlaps by more than kMargin
// along this axis does not block it, so a mover stuck inside one can still leave.
double clip_axis(int axis, double v, const Aabb& m, std::span<const Aabb> boxes) {
    if (v == 0.0 || std::isnan(v)) return v;
    const int u1 = axis == 0 ? 1 : 0;
    const int u2 = axis == 2 ? 1 : 2;
    for (const Aabb& b : boxes) {
        if (!(hi_of(m, u1) > lo_of(b, u1) + kMargin && lo_of(m, u1) < hi_of(b, u1) - kMargin))
            continue;
        if (!(hi_of(m, u2) > lo_of(b, u2) + kMargin && lo_of(m, u2) < hi_of(b, u2) - kMargin))
            continue;
        if (v > 0 && hi_of(m, axis) <= lo_of(b, axis) + kMargin) {
            // A mover whose right side is at 0.8 with v = 0.5 and a box starting at 1.0 gets 0.2.
            // The inner max turns a tiny negative gap within the margin into 0 rather than a push
            // back.
            v = std::min(v, std::max(lo_of(b, axis) - hi_of(m, axis), 0.0));
        } else if (v < 0 && lo_of(m, axis) >= hi_of(b, axis) - kMargin) {
            v = std::max(v, std::min(hi_of(b, axis) - lo_of(m, axis), 0.0));
        }
    }
    return v;
}

// The second axis is clipped from where the first one ended, so the order can change the result at
// a corner. dy is not applied here; the caller passes a box already moved vertically.
HorizontalSweep sweep_horizontal(const Aabb& box, double dx, double dz, bool z_first,
                                 std::span<const Aabb> boxes) {
    if (z_first) {
        dz = clip_axis(2, dz, box, boxes);
        dx = clip_axis(0, dx, box.offset(0.0, 0.0, dz), boxes);
    } else {
        dx = clip_axis(0, dx, box, boxes);
        dz = clip_axis(2, dz, box.offset(dx, 0.0, 0.0), boxes);
    }
    return {dx, dz, box.offset(dx, 0.0, dz)};
}

// Moves vertically first, then horizontally, and then tries a step up if a wall cut the horizontal
// move. All requested values must reach this function unclipped, since the collision flags come
// from comparing request and result.
EntityCollisionResult resolve_entity_collision_versioned(const Aabb& box, double dx, double dy,
                                                         double dz, double step_height,
                                                         bool on_ground,
                                                         std::span<const Aabb> boxes,
                                                         std::int32_t protocol) {
    const bool modern = protocol >= kNewCollisionProtocol;
    // The older generation sweeps x first in each case; the newer one takes the longer horizontal
    // axis first, with x first on a tie.
    const bool z_first = modern && std::fabs(dz) > std::fabs(dx);
    const double dy1 = clip_axis(1, dy, box, boxes);
    const Aabb box1 = raised(box, dy1);
    const HorizontalSweep plain = sweep_horizontal(box1, dx, dz, z_first, boxes);

    EntityCollisionResult r;
    r.aabb = plain.aabb;
    r.dx = plain.dx;
    r.dy = dy1;
    r.dz = plain.dz;
    bool settle_stopped = false;

    // A step needs footing, either from before the move or from a fall stopped in this one, and a
    // horizontal move that was cut short.
    const bool may_step = (on_ground || (changed(dy, dy1) && dy < 0)) && step_height > 0 &&
                          (changed(dx, plain.dx) || changed(dz, plain.dz));
    if (may_step) {
        // The step starts from the original box, not from box1, so the vertical move must be
        // settled again afterwards.
        const double up = clip_axis(1, step_height, box, boxes);
        HorizontalSweep cand = sweep_horizontal(raised(box, up), dx, dz, z_first, boxes);
        double used = up;
        // Covers the whole requested horizontal path, so a ceiling further along limits the rise
        // too. If the full rise of 0.6 runs into a ceiling ahead but 0.5 passes under it, the
        // lower attempt gets further and is taken.
        const Aabb stretched{
            box.min_x + std::min(dx, 0.0), box.min_y, box.min_z + std::min(dz, 0.0),
            box.max_x + std::max(dx, 0.0), box.max_y, box.max_z + std::max(dz, 0.0)};
        const double up2 = clip_axis(1, step_height, stretched, boxes);
        if (up > up2) {
            const HorizontalSweep b = sweep_horizontal(raised(box, up2), dx, dz, z_first, boxes);
            if (b.dx * b.dx + b.dz * b.dz > cand.dx * cand.dx + cand.dz * cand.dz) {
                cand = b;
                used = up2;
            }
        }
        if (cand.dx * cand.dx + cand.dz * cand.dz > plain.dx * plain.dx + plain.dz * plain.dz) {
            // Brings the raised box down again. With dy = -0.08, used = 0.6 and a slab 0.5 high,
            // the newer rule asks for -0.68 and the older for -0.6; both stop at -0.1, a net rise
            // of 0.5.
            const double s = modern ? dy - used : -used;
            const double a = clip_axis(1, s, cand.aabb, boxes);
            const Aabb final_box = raised(cand.aabb, a);
            r.aabb = final_box;
            r.dx = cand.dx;
            r.dz = cand.dz;
            // When nothing stops the settling, the exact value is stored instead of a difference
            // of coordinates, whose rounding would make changed() report a collision.
            r.dy = a == s ? (modern ? dy : 0.0) : final_box.min_y - box.min_y;
            // Needed because the net rise can equal dy: a jump of 0.5 onto a slab 0.5 high leaves
            // r.dy == dy although a block stopped the box.
            settle_stopped = s < 0 && a > s;
            r.stepped = true;
        }
    }
    r.collided_x = changed(dx, r.dx);
    r.collided_z = changed(dz, r.dz);
    r.collided_horizontally = r.collided_x || r.collided_z;
    r.collided_y = changed(dy, r.dy) || settle_stopped;
    // Only a move down lands: a rising move that steps up (a jump onto a
    // slab) ends in the air, and the client's next tick is an air tick.
    r.on_ground = dy < 0 && r.collided_y;
    r.hit_ceiling = dy > 0 && r.dy < dy;
    return r;
}

}  // namespace aabb
}  // namespace orvane::anticheat
