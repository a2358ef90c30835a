// Alternative explanations of a move the plain input search misses, and the
// collision boxes they are searched over.
#include "hypotheses.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "orvane/anticheat/blocks.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

constexpr double kDrag = 0.9800000190734863;
constexpr double kGroundVy = -0.0784000015258789;
constexpr double kDiag = 0.7071067811865476;
// A client sends no position for a tick that moved it this little (0.031²).
constexpr double kUnsentSq = 0.000961;
constexpr double kKeys[3] = {-1.0, 0.0, 1.0};

bool still_open(const SearchBest& best) {
    return !best.has() || best.res > 0.015;
}

double length_sq(const aabb::EntityCollisionResult& c) {
    return c.dx * c.dx + c.dy * c.dy + c.dz * c.dz;
}

// One tick without keys but `forward` and `jump`; nullopt once the budget is spent.
std::optional<SimResult> plain_tick(const SimContext& c, double vx, double vy, double vz,
                                    double forward, double strafe, bool jump) {
    if (!take_budget(c)) return std::nullopt;
    return simulate_candidate(c, vx, vy, vz, forward, strafe, false, jump, 0, false, 0);
}

// Two ticks as one packet: the second's end state, both displacements.
SimResult chained(const SimResult& first, const SimResult& last) {
    SimResult r = last;
    r.collision.dx += first.collision.dx;
    r.collision.dy += first.collision.dy;
    r.collision.dz += first.collision.dz;
    return r;
}

// The cached cells a box covers; every other cell reads as air, and a move
// thousands of blocks long must not walk them.
struct Cells {
    std::int64_t x0, x1, y0, y1, z0, z1;
};
Cells cells_in_cache(const LocalWorldCache& cache, double min_x, double min_y, double min_z,
                     double max_x, double max_y, double max_z) {
    auto range = [](double lo, double hi, std::int32_t origin, std::uint64_t size) {
        const std::int64_t last = origin + static_cast<std::int64_t>(size) - 1;
        return std::pair{std::max<std::int64_t>(floor_cell(lo), origin),
                         std::min<std::int64_t>(floor_cell(hi), last)};
    };
    const auto [x0, x1] = range(min_x, max_x, cache.origin_x, cache.size_x);
    const auto [y0, y1] = range(min_y, max_y, cache.origin_y, cache.size_y);
    const auto [z0, z1] = range(min_z, max_z, cache.origin_z, cache.size_z);
    return {x0, x1, y0, y1, z0, z1};
}
Cells cells_in_cache(const LocalWorldCache& cache, const Aabb& b) {
    return cells_in_cache(cache, b.min_x, b.min_y, b.min_z, b.max_x, b.max_y, b.max_z);
}
types::BlockPos cell(std::int64_t x, std::int64_t y, std::int64_t z) {
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
            static_cast<std::int32_t>(z)};
}

bool is_fence_or_wall(std::uint16_t id) {
    return id == 85 || id == 113 || id == 139 || (id >= 188 && id <= 192);
}

}  // namespace

void apply_medium(SimContext& c, const MediumInfo& m) {
    c.water_depth = m.water_depth;
    c.in_water = m.in_water;
    c.touching_water = m.touching_water;
    c.in_lava = m.in_lava;
    c.in_web = m.in_web;
    c.on_climbable = m.on_climbable;
    c.on_soul_sand = m.on_soul_sand;
    c.on_ice = m.on_ice;
    c.on_slime = m.on_slime;
    c.on_bed = m.on_bed;
    c.liquid_near_feet = m.liquid_near_feet;
    c.eyes_in_water = m.eyes_in_water;
    c.in_flowing_water = m.in_flowing_water;
    c.friction = m.surface.friction;
}

void collect_move_boxes(const LocalWorldCache& cache, const Aabb& sweep, const Aabb& start,
                        std::int32_t protocol, std::int32_t box_protocol, CollisionBoxList& out) {
    CollisionBoxList raw;
    collect_collision_boxes(cache, sweep, box_protocol, raw);
    // Ladders: a thin box on the side the ladder hangs on.
    const double t = protocol < v1_9 ? 0.125 : 0.1875;
    const Cells c = cells_in_cache(cache, sweep);
    // A cache without ladders has no thin boxes to add.
    const bool ladders = cache.may_hold(cache_kind::ladder);
    for (std::int64_t y = c.y0; ladders && y <= c.y1; ++y)
        for (std::int64_t z = c.z0; z <= c.z1; ++z)
            for (std::int64_t x = c.x0; x <= c.x1; ++x) {
                const types::BlockPos pos = cell(x, y, z);
                const std::uint16_t s = cache.get_or_air(pos);
                if (block_id(s) != 65) continue;
                const double bx = pos.x, by = pos.y, bz = pos.z;
                Aabb lb;
                switch (block_meta(s) & 7) {
                    case 2:
                        lb = {bx, by, bz + 1 - t, bx + 1, by + 1, bz + 1};
                        break;
                    case 3:
                        lb = {bx, by, bz, bx + 1, by + 1, bz + t};
                        break;
                    case 4:
                        lb = {bx + 1 - t, by, bz, bx + 1, by + 1, bz + 1};
                        break;
                    default:
                        lb = {bx, by, bz, bx + t, by + 1, bz + 1};
                        break;
                }
                if (!(lb.max_x > sweep.min_x && lb.min_x < sweep.max_x && lb.max_z > sweep.min_z &&
                      lb.min_z < sweep.max_z && lb.max_y > sweep.min_y && lb.min_y < sweep.max_y))
                    continue;
                if (by >= start.max_y - 1e-4 &&
                    block_id(cache.get_or_air(pos.offset(0, -1, 0))) == 65)
                    continue;
                if (any_box_intersects(start, std::span<const Aabb>(&lb, 1))) continue;
                raw.push(lb);
            }
    out.clear();
    for (std::size_t i = 0; i < raw.count; ++i) {
        const Aabb& b = raw.boxes[i];
        bool drop = false;
        if (b.max_y - b.min_y < 0.99) {
            for (std::size_t j = 0; j < raw.count && !drop; ++j) {
                const Aabb& o = raw.boxes[j];
                if (j == i || o.max_y - o.min_y >= 0.99) continue;
                if (std::fabs(o.min_y - b.max_y) <= 1e-7 && o.min_x <= b.min_x + 1e-7 &&
                    o.max_x >= b.max_x - 1e-7 && o.min_z <= b.min_z + 1e-7 &&
                    o.max_z >= b.max_z - 1e-7 &&
                    any_box_intersects(start, std::span<const Aabb>(&o, 1)))
                    drop = true;
            }
        }
        if (!drop) out.push(b);
    }
}

void MoveHypotheses::search_all(const SimContext& c, SearchBest& into) const {
    for (const MotionBase& b : bases)
        search_inputs_for_base(c, b, dx, dy, dz, attack_tick, false, p.was_in_web, into);
}

// A jump from the top of a low step taken in the same tick: the rise above
// 0.42 is the step.
void MoveHypotheses::jump_onto_step(SearchBest& best) const {
    const double jump = 0.42 + 0.1 * ctx.jump_boost_level;
    if (!still_open(best) || !ground0 || in.on_ground || dy > in.step_height + 0.005 || dy <= jump)
        return;
    const Aabb& s = ctx.box;
    const double ux0 = std::min(s.min_x, s.min_x + dx), ux1 = std::max(s.max_x, s.max_x + dx);
    const double uz0 = std::min(s.min_z, s.min_z + dz), uz1 = std::max(s.max_z, s.max_z + dz);
    const bool step = std::any_of(ctx.boxes.begin(), ctx.boxes.end(), [&](const Aabb& b) {
        const double rise = b.max_y - in.from.y;
        return rise > 0.05 && rise <= in.step_height && b.max_x > ux0 && b.min_x < ux1 &&
               b.max_z > uz0 && b.min_z < uz1;
    });
    if (!step) return;
    const double r = dy - 0.42;
    SimContext c = ctx;
    c.on_ground = true;
    c.box = s.offset(0, r, 0);
    SearchBest sb;
    for (const MotionBase& b : bases)
        search_inputs_for_base(c, b, dx, 0.42, dz, attack_tick, false, p.was_in_web, sb);
    if (!sb.has()) return;
    SimResult sim = sb.sim;
    sim.collision.dy += r;
    consider_eval(best, sim, sb.kind, dx, dy, dz);
}

// A tick near the top of a jump moved too little to be sent: the packet
// carries it together with the next one.
void MoveHypotheses::unsent_idle_air_tick(SearchBest& best) const {
    if (ground0 || ctx.protocol < v1_9 || !in.has_position || med.in_water || med.in_lava ||
        med.in_web || med.on_climbable || std::fabs(vy) > 0.05 || std::hypot(vx, vz) > 0.035)
        return;
    const double g = (ctx.slow_falling_level > 0 && vy <= 0) ? 0.01 : 0.08;
    const double v1 = (vy - g) * kDrag, v2 = (v1 - g) * kDrag, v3 = (v2 - g) * kDrag;
    const std::pair<double, double> tries[2] = {{vy + v1, v2}, {v1 + v2, v3}};
    for (const auto& [start_vy, next_vy] : tries) {
        auto sim = plain_tick(ctx, vx, start_vy, vz, 0, 0, false);
        if (!sim) return;
        if (!sim->collision.collided_y) sim->vy = next_vy;
        consider_eval(best, *sim, 1, dx, dy, dz);
    }
}

// Ticks in water or lava too small to be sent, then one that was: two or
// three ticks in one packet, each with the same keys as the chain chose.
void MoveHypotheses::liquid_ticks(SearchBest& best) const {
    if (!still_open(best) || !(med.in_water || med.in_lava) || ctx.protocol < v1_9 ||
        !in.has_position)
        return;
    struct Tick {
        SimContext c;
        SimResult sum;  // displacement so far; end state of the last tick
    };
    bool spent = false;
    auto next = [&](const Tick& from, int depth, auto& self) -> void {
        for (double fw : kKeys) {
            for (int j = 0; j < 2 && !spent; ++j) {
                auto sim = plain_tick(from.c, from.sum.vx, from.sum.vy, from.sum.vz, fw, 0, j == 1);
                if (!sim) {
                    spent = true;
                    return;
                }
                const SimResult total = depth == 0 ? *sim : chained(from.sum, *sim);
                if (depth > 0) consider_eval(best, total, 1, dx, dy, dz);
                if (depth == 2 || length_sq(sim->collision) > kUnsentSq) continue;
                Tick t{from.c, total};
                t.c.box = sim->collision.aabb;
                t.c.on_ground = sim->collision.on_ground;
                apply_medium(t.c, detect_medium(*ctx.cache, t.c.box, t.c.on_ground, ctx.protocol));
                self(t, depth + 1, self);
                if (spent) return;
            }
        }
    };
    Tick first{ctx, {}};
    first.sum.vx = vx;
    first.sum.vy = vy;
    first.sum.vz = vz;
    next(first, 0, next);
}

// Standing on fences or walls whose shape the client sees wider than the
// server (other connections): their whole cells as 1.5 high boxes.
void MoveHypotheses::fence_tops(SearchBest& best) const {
    if (!still_open(best)) return;
    const Aabb& s = ctx.box;
    const double ux0 = std::min(s.min_x, s.min_x + dx), ux1 = std::max(s.max_x, s.max_x + dx);
    const double uz0 = std::min(s.min_z, s.min_z + dz), uz1 = std::max(s.max_z, s.max_z + dz);
    CollisionBoxList boxes;
    for (const Aabb& b : ctx.boxes) boxes.push(b);
    bool found = false;
    const Cells cs =
        cells_in_cache(*ctx.cache, ux0, in.from.y - 1.52, uz0, ux1, in.from.y - 1.48, uz1);
    for (std::int64_t y = cs.y0; y <= cs.y1; ++y) {
        if (std::fabs(in.from.y - (static_cast<double>(y) + 1.5)) > 0.02) continue;
        for (std::int64_t z = cs.z0; z <= cs.z1; ++z)
            for (std::int64_t x = cs.x0; x <= cs.x1; ++x) {
                if (!is_fence_or_wall(block_id(ctx.cache->get_or_air(cell(x, y, z))))) continue;
                found = true;
                const double bx = static_cast<double>(x), by = static_cast<double>(y),
                             bz = static_cast<double>(z);
                boxes.push({bx, by, bz, bx + 1.0, by + 1.5, bz + 1.0});
            }
    }
    if (!found) return;
    SimContext c = ctx;
    c.boxes = boxes.view();
    search_all(c, best);
}

// A slow step up: a first tick too small to be sent, then the step.
void MoveHypotheses::unsent_sub_step(SearchBest& best) const {
    if (!still_open(best) || !in.has_position || !ground0 || !in.on_ground || ctx.protocol < v1_9 ||
        dy <= 0.05 || dy > in.step_height + 0.02 || h <= 1e-4 || h > 0.12)
        return;
    const double sub = std::min(h, 0.031);
    const double sx = sub * dx / h, sz = sub * dz / h;
    SimContext c = ctx;
    c.on_ground = true;
    c.box = ctx.box.offset(sx, 0, sz);
    SearchBest sb;
    search_inputs_for_base(c, {1, 0, vx, vy, vz}, dx - sx, dy, dz - sz, attack_tick, false,
                           p.was_in_web, sb);
    if (!sb.has()) return;
    SimResult sim = sb.sim;
    sim.collision.dx += sx;
    sim.collision.dz += sz;
    consider_eval(best, sim, 1, dx, dy, dz);
}

// Sneaking or using an item from a stand: ticks below the send threshold
// reach the server together with the next one.
void MoveHypotheses::slow_walk(SearchBest& best) const {
    if (!loose || !ground0 || !in.has_position || !(p.sneaking || item_use || p.using_item) ||
        (best.has() && best.h_res <= 1e-4))
        return;
    SimContext c = ctx;
    c.on_ground = true;
    c.using_item = item_use || p.using_item;
    const double start_vy = std::min(vy, kGroundVy);
    for (double fw : kKeys)
        for (double st : kKeys) {
            if (fw == 0 && st == 0) continue;
            const int n_scale = ctx.protocol >= v1_21_5 && fw != 0 && st != 0 ? 2 : 1;
            for (int sc = 0; sc < n_scale; ++sc) {
                const double k = sc == 0 ? 1.0 : kDiag;
                const auto first = plain_tick(c, vx, start_vy, vz, fw * k, st * k, false);
                if (!first) return;
                if (length_sq(first->collision) > kUnsentSq) continue;
                SimContext c2 = c;
                c2.box = first->collision.aabb;
                c2.on_ground = first->collision.on_ground;
                for (int j = 0; j < 2; ++j) {
                    const auto second =
                        plain_tick(c2, first->vx, first->vy, first->vz, fw * k, st * k, j == 1);
                    if (!second) return;
                    consider_eval(best, chained(*first, *second), 1, dx, dy, dz);
                }
            }
        }

    // A hidden first tick of any direction: its length from what the
    // keys give a tick, the rest carried at the surface's friction.
    if ((best.has() && best.h_res <= 0.001) || h <= 1e-4 || h > 0.095) return;
    const double f = ctx.friction;
    const double k = 0.16277136 / (f * f * f) * std::max(1 - 0.15 * ctx.slowness_level, 0.0) *
                     (1 + 0.2 * ctx.speed_level) * 0.1 * (ctx.sneaking ? 0.294 : 0.98) *
                     (c.using_item ? 0.2 : 1.0);
    const double u = std::clamp((h - k) / (1 + f), 0.0, 0.03);
    const double shifts[2] = {u, std::min(h, 0.03)};
    for (int i = 0; i < 2; ++i) {
        const double s = shifts[i];
        if (i == 0 && u <= 1e-6) continue;
        const double sx = std::clamp(s * dx / h, -0.03, 0.03);
        const double sz = std::clamp(s * dz / h, -0.03, 0.03);
        SimContext c2 = c;
        c2.box = ctx.box.offset(sx, 0, sz);
        SearchBest sb;
        search_inputs_for_base(c2, {1, 0, f * sx, vy, f * sz}, dx - sx, dy, dz - sz, attack_tick,
                               false, p.was_in_web, sb);
        if (!sb.has()) continue;
        SimResult sim = sb.sim;
        sim.collision.dx += sx;
        sim.collision.dz += sz;
        consider_eval(best, sim, 1, dx, dy, dz);
    }
}

// Ticks sent without a position moved the client a little off the position
// it sent last, which may have taken it past a corner or over an edge the
// position sent last is not: the last one or two of them from the motion
// they started with, each at its own yaw, then this one, all with the same
// keys. Or those last ones from where the `run` ticks before them, from the
// first one's start, let go of the keys: the motion the last position left
// carried the client on, unsent.
void MoveHypotheses::unsent_ticks(SearchBest& best, std::span<const UnsentStart> starts,
                                  const UnsentStart& first, std::size_t run) const {
    if (!still_open(best) || !in.has_position || ctx.cache == nullptr || med.in_water ||
        med.in_lava || med.in_web || med.on_climbable)
        return;
    struct Tick {
        SimContext c;
        double mx, my, mz;
        std::optional<SimResult> hidden;  // the ticks' move so far
    };
    auto at_start = [&](const UnsentStart& s) {
        Tick t{ctx, s.vx, s.vy, s.vz, std::nullopt};
        t.c.on_ground = s.on_ground;
        if (t.c.on_ground != ctx.on_ground)
            apply_medium(t.c, detect_medium(*ctx.cache, t.c.box, t.c.on_ground, ctx.protocol));
        return t;
    };
    // One hidden tick; false once the budget is spent. `sent` once the ticks
    // moved past the send threshold.
    bool sent = false;
    auto step = [&](Tick& t, float yaw, double fw, double st) {
        t.c.yaw = yaw;
        const auto sim = plain_tick(t.c, t.mx, t.my, t.mz, fw, st, false);
        if (!sim) return false;
        t.hidden = t.hidden ? chained(*t.hidden, *sim) : *sim;
        sent = length_sq(t.hidden->collision) > kUnsentSq;
        t.c.box = sim->collision.aabb;
        t.c.on_ground = sim->collision.on_ground;
        apply_medium(t.c, detect_medium(*ctx.cache, t.c.box, t.c.on_ground, ctx.protocol));
        // The next tick starts as the client's does: motion below the
        // cut-off is dropped.
        const double eps = ctx.protocol < v1_9 ? 0.005 : 0.003;
        const auto cut = [eps](double m) { return std::fabs(m) < eps ? 0.0 : m; };
        t.mx = cut(sim->vx);
        t.my = cut(sim->vy);
        t.mz = cut(sim->vz);
        t.c.yaw = ctx.yaw;
        return true;
    };
    // The last `n` hidden ticks with the keys from `t`, then this one.
    auto keyed = [&](Tick t, std::size_t n, double fw, double st) {
        sent = false;
        for (std::size_t i = 0; i < n && !sent; ++i)
            if (!step(t, starts[n - 1 - i].yaw, fw, st)) return false;
        if (sent) return true;
        for (int j = 0; j < 2; ++j) {
            const auto last = plain_tick(t.c, t.mx, t.my, t.mz, fw, st, j == 1);
            if (!last) return false;
            consider_eval(best, chained(*t.hidden, *last), 1, dx, dy, dz);
        }
        return true;
    };
    for (std::size_t n = 1; n <= starts.size(); ++n)
        for (double fw : kKeys)
            for (double st : kKeys)
                if (!keyed(at_start(starts[n - 1]), n, fw, st)) return;
    for (std::size_t n = 1; n <= starts.size() && n < run && still_open(best); ++n) {
        Tick t = at_start(first);
        sent = false;
        for (std::size_t i = 0; i + n < run && !sent; ++i)
            if (!step(t, ctx.yaw, 0, 0)) return;
        if (sent || !t.hidden || length_sq(t.hidden->collision) == 0.0) continue;
        for (double fw : kKeys)
            for (double st : kKeys)
                if ((fw != 0 || st != 0) && !keyed(t, n, fw, st)) return;
    }
}

bool stands_over_farmland(const LocalWorldCache& cache, const Aabb& box, double y) {
    const double layer = std::floor(y - 0.05);
    if (!(std::fabs(y - (layer + 1)) < 0.02)) return false;
    const Cells c = cells_in_cache(cache, box.min_x, layer, box.min_z, box.max_x, layer, box.max_z);
    for (std::int64_t yy = c.y0; yy <= c.y1; ++yy)
        for (std::int64_t z = c.z0; z <= c.z1; ++z)
            for (std::int64_t x = c.x0; x <= c.x1; ++x)
                if (block_id(cache.get_or_air(cell(x, yy, z))) == 60) return true;
    return false;
}

// A 1.10 client sees farmland a whole block high when it stands on a whole
// block top over it, and 15/16 high once it has stepped down onto it: the
// heights the plain search did not collide with.
void MoveHypotheses::farmland_heights(SearchBest& best) const {
    if (!still_open(best) || ctx.protocol != v1_10) return;
    bool farmland = false;
    const Cells cs = cells_in_cache(*ctx.cache, sweep);
    for (std::int64_t y = cs.y0; y <= cs.y1 && !farmland; ++y)
        for (std::int64_t z = cs.z0; z <= cs.z1 && !farmland; ++z)
            for (std::int64_t x = cs.x0; x <= cs.x1 && !farmland; ++x)
                farmland = block_id(ctx.cache->get_or_air(cell(x, y, z))) == 60;
    if (!farmland) return;
    CollisionBoxList boxes;
    collect_move_boxes(*ctx.cache, sweep, ctx.box, ctx.protocol,
                       box_protocol == v1_9_3 ? ctx.protocol : 110, boxes);
    SimContext c = ctx;
    c.boxes = boxes.view();
    if (!ground0) c.on_ground = has_3d_box_support(ctx.box, c.boxes, 0.001);
    search_all(c, best);
}

// The client keeps its box and derives the position from it, so its box
// may lie a few units of the last place across the face of a block under it
// that the box made from the position only touches: the client then lands
// or stands on that block where the collision's margin lets the made box
// pass. Such blocks are tried as overlapping the box; only blocks under the
// box, so that no wall beside it lets it through.
void MoveHypotheses::rounding_contacts(SearchBest& best) const {
    if (!still_open(best)) return;
    constexpr double kNear = 1e-7, kGrow = 3e-7;
    const Aabb& s = ctx.box;
    auto near = [&](double face, double side) { return std::fabs(face - side) <= kNear; };
    CollisionBoxList grown;
    bool touched = false;
    for (Aabb b : ctx.boxes) {
        if (b.max_y <= s.min_y + kNear) {
            const Aabb was = b;
            if (near(was.max_x, s.min_x)) b.max_x += kGrow;
            if (near(was.min_x, s.max_x)) b.min_x -= kGrow;
            if (near(was.max_z, s.min_z)) b.max_z += kGrow;
            if (near(was.min_z, s.max_z)) b.min_z -= kGrow;
            touched = touched || !(b == was);
        }
        if (!grown.push(b)) return;
    }
    if (!touched) return;
    SimContext c = ctx;
    c.boxes = grown.view();
    search_all(c, best);
}

bool fit_combined_knockbacks(PlayerCheckData& p, const SimContext& ctx, bool confirmed,
                             bool all_additive, Vec3 prev_motion, double dx, double dy, double dz,
                             bool attack_tick, double tolerance, std::uint64_t now_ms,
                             SearchBest& best) {
    auto& queue = confirmed ? p.confirmed_knockbacks : p.pending_knockbacks;
    const std::size_t n = std::min<std::size_t>(queue.size(), 8);
    const bool explosion =
        all_additive || std::any_of(queue.begin(), queue.end(),
                                    [](const PendingKnockback& k) { return k.explosion; });
    if (queue.size() < 2 || !explosion) return false;
    const Vec3 motion{p.motion[0], p.motion[1], p.motion[2]};
    // The better of the fits from the predicted and from the last reported motion.
    auto fit = [&](Vec3 kb, std::uint64_t spare) {
        SearchBest a = evaluate_kb_best(ctx, kb, prev_motion, true, dx, dy, dz, attack_tick,
                                        p.was_in_web, 2, spare);
        const SearchBest b = evaluate_kb_best(ctx, kb, motion, true, dx, dy, dz, attack_tick,
                                              p.was_in_web, 3, spare);
        if (b.has() && (!a.has() || b.res + 1e-9 < a.res)) a = b;
        return a;
    };
    if (!confirmed) {
        Vec3 sum{0, 0, 0};
        for (std::size_t i = 0; i < n; ++i) {
            sum.x += queue[i].velocity_x;
            sum.y += queue[i].velocity_y;
            sum.z += queue[i].velocity_z;
        }
        const SearchBest f = fit(sum, 0);
        if (!f.has() || f.res > tolerance) return false;
        for (std::size_t i = 0; i < n; ++i)
            p.consumed_knockbacks.push_back({queue[i].velocity_x, queue[i].velocity_y,
                                             queue[i].velocity_z, static_cast<double>(now_ms)});
        queue.clear();  // the whole queue, also entries past the eighth
        best = f;
        return true;
    }
    // One explosion alone, or two queued one after the other.
    auto additive = [&](std::size_t i) { return all_additive || queue[i].explosion; };
    SearchBest won;
    std::size_t first = 0, count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!additive(i)) continue;
        for (std::size_t len = 1; len <= 2; ++len) {
            if (len == 2 && (i + 1 >= n || !additive(i + 1))) continue;
            Vec3 kb{queue[i].velocity_x, queue[i].velocity_y, queue[i].velocity_z};
            if (len == 2) {
                kb.x += queue[i + 1].velocity_x;
                kb.y += queue[i + 1].velocity_y;
                kb.z += queue[i + 1].velocity_z;
            }
            const SearchBest f = fit(kb, i);
            if (!f.has()) continue;
            const bool ok = f.res <= tolerance || (f.sim.collision.collided_horizontally &&
                                                   f.h_res <= 0.06 && f.v_res <= tolerance);
            if (ok && (count == 0 || f.res < won.res)) {
                won = f;
                first = i;
                count = len;
            }
        }
    }
    if (count == 0) return false;
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(first),
                queue.begin() + static_cast<std::ptrdiff_t>(first + count));
    best = won;
    return true;
}

SearchBest fit_knockback_off_unsent_spot(const SimContext& ctx, Vec3 kb, Vec3 prev_motion,
                                         bool additive, std::array<double, 2> drift, double dx,
                                         double dy, double dz, bool attack_tick, bool web_possible,
                                         std::uint64_t spare) {
    constexpr double kReach = 0.03;  // the client sends its position once it moved farther
    constexpr double kClear = 1e-7;
    const Aabb& a = ctx.box;
    // Per direction (-x, +x, -z, +z) the shift that clears every such overlap.
    std::array<double, 4> out{};
    for (const Aabb& b : ctx.boxes) {
        // Only the blocks level with the box on its way up or down first.
        if (!(b.max_y > a.min_y + std::min(kb.y, 0.0) && b.min_y < a.max_y + std::max(kb.y, 0.0)))
            continue;
        const bool beside_x = b.max_x <= a.min_x + kClear || b.min_x >= a.max_x - kClear;
        const bool beside_z = b.max_z <= a.min_z + kClear || b.min_z >= a.max_z - kClear;
        if (beside_x == beside_z) continue;
        const double lo = beside_x ? a.min_z : a.min_x, hi = beside_x ? a.max_z : a.max_x;
        const double b_lo = beside_x ? b.min_z : b.min_x, b_hi = beside_x ? b.max_z : b.max_x;
        double& below = out[beside_x ? 2 : 0];
        double& above = out[beside_x ? 3 : 1];
        if (b_lo > lo && hi - b_lo > 0 && hi - b_lo < kReach)
            below = std::max(below, hi - b_lo + kClear);
        if (b_hi < hi && b_hi - lo > 0 && b_hi - lo < kReach)
            above = std::max(above, b_hi - lo + kClear);
    }
    std::array<std::array<double, 2>, 5> shifts;
    std::size_t n = 0;
    if ((drift[0] != 0 || drift[1] != 0) && std::hypot(drift[0], drift[1]) <= kReach)
        shifts[n++] = drift;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == 0 || out[i] > kReach) continue;
        const double shift = i % 2 == 0 ? -out[i] : out[i];
        shifts[n++] = i < 2 ? std::array{shift, 0.0} : std::array{0.0, shift};
    }
    SearchBest won;
    won.spare = spare;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [sx, sz] = shifts[i];
        SimContext c = ctx;
        c.box = a.offset(sx, 0, sz);
        if (any_box_intersects(c.box, ctx.boxes)) continue;
        const SearchBest f = evaluate_kb_best(c, kb, prev_motion, additive, dx - sx, dy, dz - sz,
                                              attack_tick, web_possible, 2, spare);
        if (!f.has()) continue;
        SimResult sim = f.sim;
        sim.collision.dx += sx;
        sim.collision.dz += sz;
        consider_eval(won, sim, f.kind, dx, dy, dz);
    }
    return won;
}

SearchBest fit_knockback_after_unsent_ticks(const SimContext& ctx, Vec3 kb, bool additive,
                                            const UnsentRun& run, double dx, double dy, double dz,
                                            bool attack_tick, std::uint64_t spare,
                                            SearchBest* kept) {
    SearchBest won;
    won.spare = spare;
    if (kept != nullptr) kept->spare = spare;
    const std::size_t n = run.yaws.size();
    if (n == 0 || ctx.cache == nullptr || ctx.in_water || ctx.in_lava || ctx.in_web ||
        ctx.on_climbable)
        return won;
    // A tick of the run: its end state and the run's move so far.
    struct Tick {
        SimContext c;
        SimResult sum;
    };
    SimContext in_run = ctx;
    if (run.cache != nullptr) {
        in_run.cache = run.cache;
        in_run.boxes = run.boxes;
        apply_medium(in_run, detect_medium(*run.cache, ctx.box, ctx.on_ground, ctx.protocol));
    }
    const LocalWorldCache& run_cache = *in_run.cache;
    auto at_start = [&](const UnsentStart& s) {
        Tick t{in_run, {}};
        t.c.on_ground = s.on_ground;
        if (s.on_ground != ctx.on_ground)
            apply_medium(t.c, detect_medium(run_cache, ctx.box, s.on_ground, ctx.protocol));
        t.sum.vx = s.vx;
        t.sum.vy = s.vy;
        t.sum.vz = s.vz;
        return t;
    };
    // The run's tick `i`; nullopt once the run has moved past the send threshold.
    auto step = [&](const Tick& from, std::size_t i, double fw, double st) -> std::optional<Tick> {
        Tick t{from.c, {}};
        t.c.yaw = run.yaws[i];
        const auto sim = plain_tick(t.c, from.sum.vx, from.sum.vy, from.sum.vz, fw, st, false);
        if (!sim) return std::nullopt;
        t.sum = chained(from.sum, *sim);
        if (length_sq(t.sum.collision) > kUnsentSq) return std::nullopt;
        t.c.box = sim->collision.aabb;
        t.c.on_ground = sim->collision.on_ground;
        apply_medium(t.c, detect_medium(run_cache, t.c.box, t.c.on_ground, ctx.protocol));
        t.c.yaw = ctx.yaw;
        return t;
    };
    // Where the keys were first pressed, and from which tick on: the whole
    // run from its first tick; its last one or two from where the ticks
    // before them let go of the keys, or from the spot sent last with the
    // motion those ticks were judged to start with (the client stood).
    struct Keyed {
        Tick from;
        std::size_t tick;
    };
    std::array<Keyed, 5> keyed{};
    std::size_t n_keyed = 0;
    keyed[n_keyed++] = {at_start(run.first), 0};
    std::optional<Tick> t = at_start(run.first);
    for (std::size_t i = 0; t && i + 1 < n; ++i) {
        t = step(*t, i, 0, 0);
        if (t && i + 3 >= n) keyed[n_keyed++] = {*t, i + 1};
    }
    for (std::size_t len = 1; len <= run.latest.size() && len < n; ++len)
        keyed[n_keyed++] = {at_start(run.latest[len - 1]), n - len};
    for (std::size_t k = 0; k < n_keyed; ++k) {
        for (double fw : kKeys)
            for (double st : kKeys) {
                if (fw == 0 && st == 0 && keyed[k].tick != 0) continue;
                t = keyed[k].from;
                for (std::size_t i = keyed[k].tick; i < n && t; ++i) t = step(*t, i, fw, st);
                if (!t) continue;
                // The blow's tick in the blow's world.
                if (run.cache != nullptr) {
                    t->c.cache = ctx.cache;
                    t->c.boxes = ctx.boxes;
                    apply_medium(t->c,
                                 detect_medium(*ctx.cache, t->c.box, t->c.on_ground, ctx.protocol));
                }
                const double mx = additive ? t->sum.vx + kb.x : kb.x;
                const double my = additive ? t->sum.vy + kb.y : kb.y;
                const double mz = additive ? t->sum.vz + kb.z : kb.z;
                // The same keys, or let go of them as the blow came.
                for (int held = (fw == 0 && st == 0 ? 1 : 2); held > 0; --held)
                    for (int j = 0; j < (t->c.on_ground ? 2 : 1); ++j)
                        for (std::uint8_t slow = 0; slow <= (attack_tick ? 1 : 0); ++slow) {
                            if (!take_budget(t->c)) return won;
                            const SimResult blow = simulate_candidate(
                                t->c, mx, my, mz, held == 2 ? fw : 0, held == 2 ? st : 0, false,
                                j == 1, slow, false, 0);
                            const SimResult whole = chained(t->sum, blow);
                            consider_eval(won, whole, 2, dx, dy, dz);
                            if (kept != nullptr && held == 2)
                                consider_eval(*kept, whole, 2, dx, dy, dz);
                        }
            }
    }
    return won;
}

}  // namespace orvane::anticheat
