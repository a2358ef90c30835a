// One client tick of player physics for one candidate input, per protocol
// generation: liquids, ground and air, edges while sneaking, collision,
// bounces, ladders, soul sand and potion effects.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "orvane/anticheat/prediction.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kDrag = 0.9800000190734863;

// The sine and cosine of a yaw, kept for the yaw last asked: a packet's
// candidates share the look, and the values are the same calls' results.
struct YawTrig {
    double sin, cos;
};
YawTrig yaw_trig(float yaw) {
    thread_local bool valid = false;
    thread_local std::uint32_t key = 0;
    thread_local YawTrig kept{};
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(yaw);
    if (!valid || bits != key) {
        const double t = static_cast<double>(yaw) * kDeg;
        kept = {std::sin(t), std::cos(t)};
        key = bits;
        valid = true;
    }
    return kept;
}

void accelerate(double& vx, double& vz, double s, double f, double k, float yaw) {
    const double sq = s * s + f * f;
    if (sq < 0.0001) return;
    const double m = k / std::max(1.0, std::sqrt(sq));
    s *= m;
    f *= m;
    const YawTrig t = yaw_trig(yaw);
    vx += s * t.cos - f * t.sin;
    vz += f * t.cos + s * t.sin;
}

// The liquid move and its hop-out; shared by water and lava.
void liquid_move(const SimContext& ctx, SimResult& r, double& vx, double& vy, double& vz,
                 bool in_web) {
    if (in_web) {
        r.dy_requested = vy * 0.05000000074505806;
        r.collision = aabb::resolve_entity_collision_versioned(
            ctx.box, vx * 0.25, r.dy_requested, vz * 0.25, ctx.step_height, ctx.on_ground,
            ctx.boxes, ctx.protocol);
        vx = vy = vz = 0.0;
    } else {
        r.dy_requested = vy;
        r.collision = aabb::resolve_entity_collision_versioned(
            ctx.box, vx, vy, vz, ctx.step_height, ctx.on_ground, ctx.boxes, ctx.protocol);
        if (r.collision.collided_x) vx = 0.0;
        if (r.collision.collided_y) vy = 0.0;
        if (r.collision.collided_z) vz = 0.0;
    }
}

// The client tries the moved box shifted by the velocity after drag, raised
// by 0.6 less what the move climbed.
void hop_out(const SimContext& ctx, const SimResult& r, double vx, double& vy, double vz) {
    if (r.collision.collided_horizontally && ctx.cache &&
        is_offset_position_clear_of_solid_and_liquid(*ctx.cache, r.collision.aabb.offset(vx, 0, vz),
                                                     vy + 0.6000000238418579 - r.collision.dy,
                                                     ctx.boxes))
        vy = 0.30000001192092896;
}

bool overlaps_any(const SimContext& ctx, const Aabb& b) {
    return any_box_intersects(b, ctx.boxes);
}

// Steps a delta toward zero by 0.05; values within [-0.05, 0.05) become 0.
double edge_step(double v) {
    if (v < 0.05 && v >= -0.05) return 0.0;
    return v > 0 ? v - 0.05 : v + 0.05;
}

void sneak_edges(const SimContext& ctx, double& dx, double& dz) {
    const double d = ctx.protocol >= v1_11 ? std::max(ctx.step_height, 0.6) : 1.0;
    // The box comes from the position the client derived from its own box:
    // a side the client has exactly on a cell's face may reach a rounding
    // error past it, over a block the client's box does not stand on.
    constexpr double kRounding = 1e-7;
    const Aabb& b = ctx.box;
    const Aabb box{b.min_x + kRounding, b.min_y, b.min_z + kRounding,
                   b.max_x - kRounding, b.max_y, b.max_z - kRounding};
    for (int i = 0; i < 64 && dx != 0.0; ++i) {
        if (overlaps_any(ctx, box.offset(dx, -d, 0))) break;
        dx = edge_step(dx);
    }
    for (int i = 0; i < 64 && dz != 0.0; ++i) {
        if (overlaps_any(ctx, box.offset(0, -d, dz))) break;
        dz = edge_step(dz);
    }
    for (int i = 0; i < 64 && dx != 0.0 && dz != 0.0; ++i) {
        if (overlaps_any(ctx, box.offset(dx, -d, dz))) break;
        // Both step in each round, the last one too.
        dx = edge_step(dx);
        dz = edge_step(dz);
    }
}

// Before 1.15 every soul sand cell the moved box (shrunk by 0.001) touches
// slows the player once more, in the air and in liquids as well.
int soul_sand_cells(const LocalWorldCache* cache, const Aabb& b) {
    if (cache == nullptr || cache->empty() || !cache->may_hold(cache_kind::soul_sand)) return 0;
    // The box's cells within the cache; none when it lies outside.
    const auto range = [](double lo, double hi, std::int32_t origin, std::uint64_t size) {
        const std::int64_t first = std::max<std::int64_t>(floor_cell(lo), origin);
        const std::int64_t last =
            std::min<std::int64_t>(floor_cell(hi), std::int64_t{origin} + std::int64_t(size) - 1);
        return std::pair{first, last};
    };
    const auto [x0, x1] = range(b.min_x + 0.001, b.max_x - 0.001, cache->origin_x, cache->size_x);
    const auto [y0, y1] = range(b.min_y + 0.001, b.max_y - 0.001, cache->origin_y, cache->size_y);
    const auto [z0, z1] = range(b.min_z + 0.001, b.max_z - 0.001, cache->origin_z, cache->size_z);
    int n = 0;
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t z = z0; z <= z1; ++z)
            for (std::int64_t x = x0; x <= x1; ++x)
                if (block_id(cache->get_or_air({static_cast<std::int32_t>(x),
                                                static_cast<std::int32_t>(y),
                                                static_cast<std::int32_t>(z)})) == 88)
                    ++n;
    return n;
}

void slow_on_soul_sand(double& vx, double& vz, int cells) {
    for (int i = 0; i < cells; ++i) {
        vx *= 0.4;
        vz *= 0.4;
    }
}

}  // namespace

double compute_bounce_post_col_vy(double vy, double moved_dy, double gravity, bool slime,
                                  std::int32_t protocol) {
    if (protocol <= v26_1) return slime ? -vy : -vy * 0.66;
    const double factor = slime ? 1.0 : 0.75;
    const double t = vy < -1e-9 ? std::clamp(moved_dy / vy, -1.0, 1.0) : 0.0;
    return -factor * (1.0 - 0.019999980926513672 * t) * (vy - gravity * t);
}

CandidateMove begin_candidate(const SimContext& ctx, double vx, double vy, double vz,
                              double forward, double strafe, bool sprint, bool jump,
                              std::uint8_t attack_slowdowns, bool in_web, std::uint8_t water_mode) {
    for (std::uint8_t i = 0; i < attack_slowdowns; ++i) {
        vx *= 0.6;
        vz *= 0.6;
    }
    double f = forward * 0.98, s = strafe * 0.98;
    if (ctx.sneaking) {
        f *= 0.3;
        s *= 0.3;
    }
    if (ctx.using_item) {
        f *= 0.2;
        s *= 0.2;
    }
    const bool modern_water = ctx.protocol >= v1_13;

    if (ctx.in_water) {
        if (jump) {
            if (modern_water && ctx.on_ground && ctx.water_depth <= 0.4) {
                vy = 0.42 + 0.1 * ctx.jump_boost_level;
                if (sprint) {
                    const YawTrig t = yaw_trig(ctx.yaw);
                    vx -= t.sin * 0.2;
                    vz += t.cos * 0.2;
                }
            } else {
                vy += 0.03999999910593033;
            }
        }
        if (sprint && modern_water) {
            const double p = std::sin(static_cast<double>(ctx.pitch) * kDeg);
            if (water_mode == 1 && (jump || p >= 0 || ctx.eyes_in_water))
                vy += (-p - vy) * (p > 0.2 ? 0.085 : 0.06);
            else if (water_mode == 2 && p < -0.2)
                vy += (-0.22 * p - vy) * 0.6;
        }
        accelerate(vx, vz, s, f, 0.02, ctx.yaw);
    } else if (ctx.in_lava) {
        if (jump) vy += 0.03999999910593033;
        accelerate(vx, vz, s, f, 0.02, ctx.yaw);
    } else {
        if (jump && ctx.on_ground) {
            vy = 0.42 + 0.1 * ctx.jump_boost_level;
            if (sprint) {
                const YawTrig t = yaw_trig(ctx.yaw);
                vx -= t.sin * 0.2;
                vz += t.cos * 0.2;
            }
        }
        double k;
        if (ctx.on_ground) {
            double speed = (1.0 + 0.2 * ctx.speed_level) * 0.1 *
                           std::max(1.0 - 0.15 * ctx.slowness_level, 0.0);
            if (sprint && forward > 0) speed *= 1.3;
            k = 0.16277136 / (ctx.friction * ctx.friction * ctx.friction) * speed;
        } else {
            k = sprint && (forward > 0 || (ctx.protocol <= v1_19_1 && ctx.was_sprinting)) ? 0.026
                                                                                          : 0.02;
        }
        accelerate(vx, vz, s, f, k, ctx.yaw);
        if (ctx.on_climbable) {
            vx = std::clamp(vx, -0.15, 0.15);
            vz = std::clamp(vz, -0.15, 0.15);
            vy = std::max(vy, -0.15);
            if (ctx.sneaking) vy = std::max(vy, 0.0);
        }
    }
    CandidateMove m;
    m.vx = vx;
    m.vy = vy;
    m.vz = vz;
    // Liquids and the ground move by the same web scaling.
    m.mdx = in_web ? vx * 0.25 : vx;
    m.mdy = in_web ? vy * 0.05000000074505806 : vy;
    m.mdz = in_web ? vz * 0.25 : vz;
    m.sprint = sprint;
    m.jump = jump;
    m.web = in_web;
    return m;
}

SimResult finish_candidate(const SimContext& ctx, const CandidateMove& m) {
    if (ctx.simulated != nullptr) ++*ctx.simulated;
    SimResult r;
    double vx = m.vx, vy = m.vy, vz = m.vz;
    const bool sprint = m.sprint, jump = m.jump, in_web = m.web;
    const bool modern_water = ctx.protocol >= v1_13;

    if (ctx.in_water) {
        liquid_move(ctx, r, vx, vy, vz, in_web);
        if (ctx.protocol < v1_15)
            slow_on_soul_sand(vx, vz, soul_sand_cells(ctx.cache, r.collision.aabb));
        if (!modern_water) {
            vx *= 0.8;
            vy = vy * 0.8 - 0.02;
            vz *= 0.8;
        } else if (sprint) {
            vx *= 0.9;
            vy *= 0.8;
            vz *= 0.9;
        } else {
            vx *= 0.8;
            vz *= 0.8;
            const double v = vy * 0.8;
            const bool down = r.dy_requested <= 0;
            const double g = down && ctx.slow_falling_level > 0 ? 0.000625 : 0.005;
            if (down && std::fabs(v - 0.005) >= 0.003 && std::fabs(v - g) < 0.003)
                vy = -0.003;
            else
                vy = v - g;
        }
        hop_out(ctx, r, vx, vy, vz);
    } else if (ctx.in_lava) {
        liquid_move(ctx, r, vx, vy, vz, in_web);
        if (ctx.protocol < v1_15)
            slow_on_soul_sand(vx, vz, soul_sand_cells(ctx.cache, r.collision.aabb));
        vx *= 0.5;
        vy = vy * 0.5 - 0.02;
        vz *= 0.5;
        hop_out(ctx, r, vx, vy, vz);
    } else {
        const double vy0 = vy;
        double mdx = m.mdx, mdz = m.mdz;
        const double mdy = m.mdy;
        // Before 1.14 the client keeps a sneaking player on the edge even as it jumps.
        if (ctx.on_ground && ctx.sneaking && !in_web && (mdy <= 0 || ctx.protocol < v1_14)) {
            sneak_edges(ctx, mdx, mdz);
            r.edge_held = mdx != m.mdx || mdz != m.mdz;
        }
        r.dy_requested = mdy;
        r.collision = aabb::resolve_entity_collision_versioned(
            ctx.box, mdx, mdy, mdz, ctx.step_height, ctx.on_ground, ctx.boxes, ctx.protocol);
        // The surface only matters for a landing, for slime under a walk and,
        // from 1.15, for soul sand: an airborne or sneaking move of an older
        // client pays no probe.
        const bool probed = ctx.cache && !in_web &&
                            (ctx.protocol >= v1_15 || (r.collision.on_ground && !ctx.sneaking));
        const SurfaceProbe probe = probed ? probe_surface(*ctx.cache, r.collision.aabb,
                                                          r.collision.on_ground, ctx.protocol)
                                          : SurfaceProbe{};
        if (in_web) {
            vx = vy = vz = 0.0;
        } else {
            if (r.collision.collided_x) vx = 0.0;
            if (r.collision.collided_z) vz = 0.0;
            if (!r.collision.collided_y) {
                vy = vy0;
            } else if (!r.collision.on_ground || ctx.sneaking) {
                vy = 0.0;
            } else if (((vy0 < -0.01 && !ctx.on_ground) || vy0 < -0.08) &&
                       (probe.on_slime || probe.on_bed)) {
                const double g = ctx.slow_falling_level > 0 ? 0.01 : 0.08;
                vy = compute_bounce_post_col_vy(vy0, r.collision.dy, g, probe.on_slime,
                                                ctx.protocol);
            } else {
                vy = 0.0;
            }
            const Aabb& e = r.collision.aabb;
            // Where the move ends decides, as in the client: a player pressed
            // against a ladder's face as it steps into the ladder's cell climbs.
            if (ctx.cache &&
                is_climbable_in_cache(*ctx.cache,
                                      {floor_cell((e.min_x + e.max_x) / 2), floor_cell(e.min_y),
                                       floor_cell((e.min_z + e.max_z) / 2)},
                                      ctx.protocol) &&
                ((ctx.protocol >= v1_14 && jump) || r.collision.collided_horizontally))
                vy = 0.2;
            slow_on_soul_sand(vx, vz,
                              ctx.protocol < v1_15 ? soul_sand_cells(ctx.cache, e)
                                                   : (probe.on_soul_sand ? 1 : 0));
            if (std::fabs(vy0) < 0.1 && r.collision.on_ground && probe.on_slime && !ctx.sneaking) {
                const double slow = 0.4 + std::fabs(vy0) * 0.2;
                vx *= slow;
                vz *= slow;
            }
        }
        if (ctx.levitation_level > 0)
            vy += (0.05 * ctx.levitation_level - vy) * 0.2;
        else if (ctx.slow_falling_level > 0 && vy <= 0)
            vy -= 0.01;
        else
            vy -= 0.08;
        vy *= kDrag;
        vx *= ctx.friction;
        vz *= ctx.friction;
    }
    r.vx = vx;
    r.vy = vy;
    r.vz = vz;
    return r;
}

double residual_floor(const SimContext& ctx, const CandidateMove& m, double dx, double dy,
                      double dz) {
    if (!std::isfinite(m.mdx) || !std::isfinite(m.mdy) || !std::isfinite(m.mdz)) return 0.0;
    // How far `d` lies outside the span from 0 to the asked move.
    const auto outside = [](double d, double lo, double hi) {
        return d < lo ? lo - d : (d > hi ? d - hi : 0.0);
    };
    const double ex = outside(dx, std::min(m.mdx, 0.0), std::max(m.mdx, 0.0));
    const double ez = outside(dz, std::min(m.mdz, 0.0), std::max(m.mdz, 0.0));
    // A step up may end anywhere up to its height, and settles by world
    // coordinates: a rounding's slack on both sides.
    const double hi_y = std::max({m.mdy, 0.0, ctx.step_height > 0 ? ctx.step_height : 0.0});
    const double ey = outside(dy, std::min(m.mdy, 0.0) - 1e-6, hi_y + 1e-6);
    return std::sqrt(ex * ex + ey * ey + ez * ez);
}

SimResult simulate_candidate(const SimContext& ctx, double vx, double vy, double vz, double forward,
                             double strafe, bool sprint, bool jump, std::uint8_t attack_slowdowns,
                             bool in_web, std::uint8_t water_mode) {
    return finish_candidate(ctx, begin_candidate(ctx, vx, vy, vz, forward, strafe, sprint, jump,
                                                 attack_slowdowns, in_web, water_mode));
}

}  // namespace orvane::anticheat
