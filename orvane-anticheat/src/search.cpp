// The search for the client inputs that explain a reported move: every key
// combination per base velocity, the knockback fits, free-direction inputs
// and a yaw fitted to the move.
#include <cmath>

#include "orvane/anticheat/prediction.hpp"

namespace orvane::anticheat {
namespace {

constexpr double kDiag = 0.7071067811865476;
constexpr double kDeg = 0.017453292519943295;

struct Opts {
    bool v[2];
    int n;
};

Opts web_options(const SimContext& ctx, bool web_possible) {
    if (ctx.in_web) return {{true, false}, 1};
    if (web_possible) return {{false, true}, 2};
    return {{false, false}, 1};
}

int slowdown_options(const SimContext& ctx, bool possible, bool certain, std::uint8_t out[3]) {
    int n = 0;
    if (certain) {
        out[n++] = 1;
        if (ctx.two_hits_allowed) out[n++] = 2;
    } else if (possible) {
        out[n++] = 0;
        out[n++] = 1;
        if (ctx.two_hits_allowed) out[n++] = 2;
    } else {
        out[n++] = 0;
    }
    return n;
}

bool can_jump(const SimContext& ctx) {
    return ctx.on_ground || ctx.in_water || ctx.in_lava || ctx.on_climbable;
}

bool sprint_allowed(const SimContext& ctx, double forward, double strafe) {
    return (forward > 0 && !ctx.using_item && !ctx.sneaking) ||
           (ctx.protocol >= 393 && ctx.sprinting && ctx.in_water) ||
           (ctx.was_sprinting && !ctx.on_ground && ctx.protocol < 761 &&
            (forward != 0 || strafe != 0));
}

bool sprint_jump_allowed(const SimContext& ctx) {
    return ctx.sprint_recent || ctx.sprinting || !ctx.sprint_jump_locked;
}

void offer(SearchBest& best, const SimResult& sim, const MotionBase& base, double dx, double dy,
           double dz) {
    const double ex = dx - sim.collision.dx, ey = dy - sim.collision.dy, ez = dz - sim.collision.dz;
    const double d = std::sqrt(ex * ex + ey * ey + ez * ez);
    if (!best.has() || d + 1e-9 < best.res) {
        best.kind = base.kind;
        best.spare = base.spare;
        best.sim = sim;
        best.res = d;
        best.h_res = std::sqrt(ex * ex + ez * ez);
        best.v_res = std::fabs(ey);
        best.collided_tie = sim.collision.collided_horizontally;
    } else if (std::fabs(d - best.res) <= 1e-6 && sim.collision.collided_horizontally) {
        best.collided_tie = true;
    }
}

// Simulates when the budget allows; false once it is spent.
bool try_one(const SimContext& ctx, const MotionBase& base, double dx, double dy, double dz,
             double f, double s, bool sprint, bool jump, std::uint8_t slow, bool web,
             std::uint8_t water_mode, SearchBest& best) {
    if (!take_budget(ctx)) return false;
    offer(best,
          simulate_candidate(ctx, base.vx, base.vy, base.vz, f, s, sprint, jump, slow, web,
                             water_mode),
          base, dx, dy, dz);
    return true;
}

}  // namespace

bool take_budget(const SimContext& ctx) {
    if (ctx.budget_left == nullptr) return true;
    if (*ctx.budget_left == 0) return false;
    --*ctx.budget_left;
    return true;
}

void consider_eval(SearchBest& best, const SimResult& sim, std::uint64_t kind, double dx, double dy,
                   double dz) {
    const std::uint64_t spare = best.spare;
    offer(best, sim, MotionBase{kind, spare, 0, 0, 0}, dx, dy, dz);
}

void search_inputs_for_base(const SimContext& ctx, const MotionBase& base, double dx, double dy,
                            double dz, bool attack_possible, bool attack_certain, bool web_possible,
                            SearchBest& best) {
    const Opts webs = web_options(ctx, web_possible);
    std::uint8_t slows[3];
    const int n_slow = slowdown_options(ctx, attack_possible, attack_certain, slows);
    const bool jumps_open = can_jump(ctx);
    static constexpr double kKeys[3] = {-1.0, 0.0, 1.0};
    for (int wi = 0; wi < webs.n; ++wi) {
        const bool web = webs.v[wi];
        for (int si = 0; si < n_slow; ++si) {
            for (double fw : kKeys) {
                for (double st : kKeys) {
                    const bool diag = ctx.protocol >= 770 && fw != 0 && st != 0;
                    const int n_scale = diag ? 2 : 1;
                    for (int sc = 0; sc < n_scale; ++sc) {
                        const double scale = sc == 0 ? 1.0 : kDiag;
                        const double f = fw * scale, s = st * scale;
                        const bool allowed = sprint_allowed(ctx, fw, st);
                        bool sprint_open = allowed;
                        if (!sprint_open && ctx.on_ground && !ctx.using_item && !ctx.sneaking &&
                            dy > 0.05 && sprint_jump_allowed(ctx))
                            sprint_open = true;
                        bool sprints[2] = {false, true};
                        int n_sprint = sprint_open ? 2 : 1;
                        if (sprint_open && ctx.in_water && ctx.protocol >= 393 && ctx.sprinting) {
                            sprints[0] = true;
                            sprints[1] = false;
                        }
                        for (int pi = 0; pi < n_sprint; ++pi) {
                            const bool sprint = sprints[pi];
                            for (int ji = 0; ji < (jumps_open ? 2 : 1); ++ji) {
                                const bool jump = ji == 1;
                                if (sprint && !jump && !allowed) continue;
                                if (sprint && jump && !sprint_jump_allowed(ctx)) continue;
                                if (!try_one(ctx, base, dx, dy, dz, f, s, sprint, jump, slows[si],
                                             web, 0, best))
                                    return;
                                if (jump && ctx.jump_boost_level > 0 && ctx.on_ground) {
                                    SimContext c2 = ctx;
                                    c2.jump_boost_level = 0;
                                    try_one(c2, base, dx, dy, dz, f, s, sprint, jump, slows[si],
                                            web, 0, best);
                                }
                                if (!jump &&
                                    (ctx.levitation_level > 0 || ctx.slow_falling_level > 0)) {
                                    SimContext c2 = ctx;
                                    c2.levitation_level = 0;
                                    c2.slow_falling_level = 0;
                                    try_one(c2, base, dx, dy, dz, f, s, sprint, jump, slows[si],
                                            web, 0, best);
                                }
                                if (sprint && ctx.in_water && ctx.protocol >= 393) {
                                    try_one(ctx, base, dx, dy, dz, f, s, sprint, jump, slows[si],
                                            web, 1, best);
                                    try_one(ctx, base, dx, dy, dz, f, s, sprint, jump, slows[si],
                                            web, 2, best);
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Free direction: inputs no key combination gives (a client between ticks of input).
    double m = 0.98;
    if (ctx.sneaking) m *= 0.3;
    if (ctx.using_item) m *= 0.2;
    if (!ctx.no_recent_attack || base.kind == 2 || base.kind == 3 || m <= 1e-6) return;
    if (best.has() && best.h_res <= 0.015) return;
    const double theta = static_cast<double>(ctx.yaw) * kDeg;
    for (int wi = 0; wi < webs.n; ++wi) {
        const bool web = webs.v[wi];
        for (int si = 0; si < n_slow; ++si) {
            for (int ji = 0; ji < (jumps_open ? 2 : 1); ++ji) {
                const bool jump = ji == 1;
                const int n_sprint = (ctx.using_item || ctx.sneaking) ? 1 : 2;
                for (int pi = 0; pi < n_sprint; ++pi) {
                    const bool sprint = pi == 1;
                    double bx = base.vx, bz = base.vz;
                    for (std::uint8_t i = 0; i < slows[si]; ++i) {
                        bx *= 0.6;
                        bz *= 0.6;
                    }
                    double tx = dx, tz = dz;
                    if (web) {
                        tx /= 0.25;
                        tz /= 0.25;
                    }
                    double k;
                    if (ctx.in_water || ctx.in_lava) {
                        k = 0.02;
                    } else if (ctx.on_ground) {
                        k = (sprint ? 1.3 : 1.0) * (1 + 0.2 * ctx.speed_level) * 0.1 *
                            std::max(1 - 0.15 * ctx.slowness_level, 0.0) * 0.16277136 /
                            (ctx.friction * ctx.friction * ctx.friction);
                        if (k <= 1e-9) continue;
                    } else {
                        k = sprint ? 0.026 : 0.02;
                    }
                    if (sprint && jump && ctx.on_ground && !ctx.in_water && !ctx.in_lava) {
                        bx -= 0.2 * std::sin(theta);
                        bz += 0.2 * std::cos(theta);
                    }
                    const double ax = tx - bx, az = tz - bz;
                    double s = std::clamp((ax * std::cos(theta) + az * std::sin(theta)) / k / m,
                                          -1.0, 1.0);
                    double f = std::clamp((az * std::cos(theta) - ax * std::sin(theta)) / k / m,
                                          -1.0, 1.0);
                    if (sprint) f = std::max(f, 0.8);
                    if (!try_one(ctx, base, dx, dy, dz, f, s, sprint, jump, slows[si], web, 0,
                                 best))
                        return;
                }
            }
        }
    }
}

void search_inputs_for_base_no_jump(const SimContext& ctx, const MotionBase& base, double dx,
                                    double dy, double dz, bool attack_possible, bool web_possible,
                                    SearchBest& best) {
    const Opts webs = web_options(ctx, web_possible);
    std::uint8_t slows[3];
    const int n_slow = slowdown_options(ctx, attack_possible, false, slows);
    const bool free = !ctx.was_sprinting || ctx.protocol >= 761 || ctx.on_ground;
    static constexpr double kKeys[3] = {-1.0, 0.0, 1.0};
    for (int wi = 0; wi < webs.n; ++wi) {
        for (int si = 0; si < n_slow; ++si) {
            for (double fw : kKeys) {
                const int n_scale = ctx.protocol >= 770 && fw != 0 ? 2 : 1;
                auto run = [&](double f, double s, bool two_sprints) {
                    for (int pi = 0; pi < (two_sprints ? 2 : 1); ++pi) {
                        if (!try_one(ctx, base, dx, dy, dz, f, s, pi == 1, false, slows[si],
                                     webs.v[wi], 0, best))
                            return false;
                    }
                    return true;
                };
                const bool side_sprints = !(free && (fw <= 0 || ctx.using_item || ctx.sneaking));
                for (int sc = 0; sc < n_scale; ++sc) {
                    const double scale = sc == 0 ? 1.0 : kDiag;
                    if (!run(fw * scale, -scale, side_sprints)) return;
                }
                const bool mid_sprints =
                    free ? (fw > 0 && !ctx.using_item && !ctx.sneaking) : fw != 0;
                if (!run(fw, 0.0, mid_sprints)) return;
                for (int sc = 0; sc < n_scale; ++sc) {
                    const double scale = sc == 0 ? 1.0 : kDiag;
                    if (!run(fw * scale, scale, side_sprints)) return;
                }
            }
        }
    }
}

SearchBest evaluate_kb_best(const SimContext& ctx, Vec3 kb, Vec3 base_v, bool additive, double dx,
                            double dy, double dz, bool attack_possible, bool web_possible,
                            std::uint64_t kind, std::uint64_t spare) {
    SearchBest r;
    SimContext c1 = ctx;
    c1.sprint_jump_locked = !additive && !ctx.sprint_recent;
    const MotionBase b1{kind, spare, kb.x, kb.y, kb.z};
    search_inputs_for_base(c1, b1, dx, dy, dz, attack_possible, false, web_possible, r);
    if (ctx.protocol <= 476 && r.has() && r.h_res > 0.015 &&
        r.sim.collision.collided_horizontally) {
        SimContext c2 = c1;
        c2.protocol = 477;
        search_inputs_for_base(c2, b1, dx, dy, dz, attack_possible, false, web_possible, r);
    }
    const double n = 0.42 + 0.1 * ctx.jump_boost_level;
    if (additive) {
        search_inputs_for_base(c1, {kind, spare, base_v.x + kb.x, base_v.y + kb.y, base_v.z + kb.z},
                               dx, dy, dz, attack_possible, false, web_possible, r);
        if (ctx.on_ground) {
            search_inputs_for_base_no_jump(
                c1, {kind, spare, base_v.x + kb.x, kb.y + n, base_v.z + kb.z}, dx, dy, dz,
                attack_possible, web_possible, r);
            search_inputs_for_base_no_jump(c1, {kind, spare, kb.x, kb.y + n, kb.z}, dx, dy, dz,
                                           attack_possible, web_possible, r);
        }
    }
    const bool rise = dy >= -0.0001 && dy <= n + 0.03;
    if (r.has() && r.sim.collision.hit_ceiling && rise && r.v_res <= 0.015) return r;
    if (rise && ctx.ceiling_hint) {
        const Aabb& b = ctx.box;
        const double reach = b.max_y + 0.42 + 0.1 * ctx.jump_boost_level + 0.02;
        for (const Aabb& o : ctx.boxes) {
            if (o.max_x > b.min_x + 0.0001 && o.min_x < b.max_x - 0.0001 &&
                o.max_z > b.min_z + 0.0001 && o.min_z < b.max_z - 0.0001 && o.min_y < reach &&
                o.max_y > b.max_y)
                return r;
        }
    }
    if (additive || !ctx.on_ground) return r;
    if (dy >= 0.399 && dy <= n + 0.03) return r;
    SearchBest r2;
    search_inputs_for_base_no_jump(c1, b1, dx, dy, dz, attack_possible, web_possible, r2);
    return r2;
}

SilentStrafeFit probe_silent_strafe_yaw(const SimContext& ctx, const MotionBase& base, double dx,
                                        double dy, double dz, bool attack_possible) {
    SilentStrafeFit fit;
    std::uint8_t slows[3];
    const int n_slow = slowdown_options(ctx, attack_possible, false, slows);
    const int n_sprint = (ctx.sneaking || ctx.using_item) ? 1 : 2;
    const int n_jump = ctx.on_ground ? 2 : 1;
    for (int si = 0; si < n_slow; ++si) {
        double hx = base.vx, hz = base.vz;
        for (std::uint8_t i = 0; i < slows[si]; ++i) {
            hx *= 0.6;
            hz *= 0.6;
        }
        const double ax = dx - hx, az = dz - hz;
        if (std::hypot(ax, az) <= 0.015) continue;
        const double yaw = std::atan2(-ax, az) * 57.29577951308232;
        SimContext c2 = ctx;
        c2.yaw = static_cast<float>(yaw);
        for (int pi = 0; pi < n_sprint; ++pi) {
            for (int ji = 0; ji < n_jump; ++ji) {
                if (!take_budget(ctx)) return fit;
                const SimResult sim = simulate_candidate(c2, base.vx, base.vy, base.vz, 1.0, 0.0,
                                                         pi == 1, ji == 1, slows[si], false, 0);
                const double before = fit.best.has() ? fit.best.res : 0.0;
                const bool had = fit.best.has();
                offer(fit.best, sim, base, dx, dy, dz);
                if (!had || fit.best.res < before) fit.yaw = yaw;
            }
        }
    }
    return fit;
}

}  // namespace orvane::anticheat
