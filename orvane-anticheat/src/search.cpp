// The search for the client inputs that explain a reported move: every key
// combination per base velocity, the knockback fits, free-direction inputs
// and a yaw fitted to the move.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>

#include "orvane/anticheat/prediction.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

// The length of one axis of a unit diagonal, 1/sqrt(2): keys (1, 1) scaled by it become (0.7071,
// 0.7071), a vector of length 1.
constexpr double kDiag = 0.7071067811865476;
constexpr double kDeg = 0.017453292519943295;

// The first n entries of v are the values to try, in that order. Order matters here and in every
// loop below, because offer keeps the earlier of two equally good candidates.
struct Opts {
    bool v[2];
    int n;
};

// With in_web set, a run without web is not tried at all. When it is merely possible, the run
// without web goes first and so wins an exact tie.
Opts web_options(const SimContext& ctx, bool web_possible) {
    if (ctx.in_web) return {{true, false}, 1};
    if (web_possible) return {{false, true}, 2};
    return {{false, false}, 1};
}

// Fills out with the numbers of 0.6 slowdowns to try and returns how many there are. Certain wins
// over possible and drops the zero: possible with two hits gives 0, 1, 2, certain with two hits
// gives 1, 2. The caller's array needs room for three.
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

// Any one of three grounds is enough. The second ignores the keys entirely, and the third accepts
// a backward or sideways key because in the air, below v1_19_3, only the earlier sprint counts.
bool sprint_allowed(const SimContext& ctx, double forward, double strafe) {
    return (forward > 0 && !ctx.using_item && !ctx.sneaking) ||
           (ctx.protocol >= v1_13 && ctx.sprinting && ctx.in_water) ||
           (ctx.was_sprinting && !ctx.on_ground && ctx.protocol < v1_19_3 &&
            (forward != 0 || strafe != 0));
}

// The lock matters only when neither sprint flag is set; either flag overrides it.
bool sprint_jump_allowed(const SimContext& ctx) {
    return ctx.sprint_recent || ctx.sprinting || !ctx.sprint_jump_locked;
}

// Inputs whose moves the edge check held end within this of the best: the
// yaw's hair off the axis is all that tells their keys apart.
constexpr double kEdgeTieSlack = 1e-4;

// Another held input's motion, as likely as the best's (`res` its residual).
void note_edge_tie(SearchBest& best, double vx, double vy, double vz, double res) {
    if (res <= best.res + kEdgeTieSlack) add_edge_tie(best, vx, vy, vz, res);
}

// Makes sim the new best if there is none yet, if it is closer by more than 1e-9, or if it wins
// the unstopped tie. A loser can still leave its mark, as a collided tie or an edge tie.
void offer(SearchBest& best, const SimResult& sim, const MotionBase& base, double dx, double dy,
           double dz) {
    const double ex = dx - sim.collision.dx, ey = dy - sim.collision.dy, ez = dz - sim.collision.dz;
    const double d = std::sqrt(ex * ex + ey * ey + ez * ez);
    // Of two moves that end exactly where the packet says, against a face,
    // the one that was not stopped there keeps its motion: stopping is the
    // stronger claim.
    const bool unstopped_tie = best.has() && d <= 1e-6 && std::fabs(d - best.res) <= 1e-9 &&
                               best.sim.collision.collided_horizontally &&
                               !sim.collision.collided_horizontally;
    if (!best.has() || d + 1e-9 < best.res || unstopped_tie) {
        // The held inputs it beats by less than the slack stay its ties.
        const bool held = sim.edge_held && best.has() && best.sim.edge_held;
        // Saved before best.sim and best.res are overwritten, since the old best may have to come
        // back as a tie of the new one.
        const std::array<double, 4> was{best.sim.vx, best.sim.vy, best.sim.vz, best.res};
        const auto was_ties = best.edge_ties;
        const std::uint8_t n_was = held ? best.n_edge_ties : 0;
        best.kind = base.kind;
        best.spare = base.spare;
        best.sim = sim;
        best.res = d;
        best.h_res = std::sqrt(ex * ex + ez * ez);
        best.v_res = std::fabs(ey);
        // Set when the winner, or a candidate that practically equalled it, was stopped
        // horizontally, so the caller knows a collision explains the move as well even if the kept
        // result shows none.
        best.collided_tie = unstopped_tie || sim.collision.collided_horizontally;
        best.n_edge_ties = 0;
        if (held) {
            // The old best goes back in first, then its ties, each measured against the new
            // residual. With a new best of 0.00001 the limit is 0.00011: an old best at 0.00008
            // stays, a tie at 0.00015 drops out. The ties store no vy because add_edge_tie admits
            // only those that match the best's, so was[1] serves for all.
            note_edge_tie(best, was[0], was[1], was[2], was[3]);
            for (std::uint8_t i = 0; i < n_was; ++i)
                note_edge_tie(best, was_ties[i][0], was[1], was_ties[i][1], was_ties[i][2]);
        }
    } else {
        if (std::fabs(d - best.res) <= 1e-6 && sim.collision.collided_horizontally)
            best.collided_tie = true;
        if (sim.edge_held && best.sim.edge_held) note_edge_tie(best, sim.vx, sim.vy, sim.vz, d);
    }
}

// One switch per thread: turning it on affects only searches run by the same thread, which then
// carry every candidate through the collision.
thread_local bool full_search = false;

// A stretch of candidates weighed in their order, with nothing reading the
// best between them. The collision only shortens a candidate's move, so its
// residual has a floor known before the collision is paid for. The likely
// candidate (nearest the move without collision) is carried through first.
// A candidate before it whose floor lies 1e-5 past its residual could only
// hand the best to one the likely candidate takes it from again; after it,
// one whose floor lies past the best's residual and the tie margin changes
// nothing. Either is passed over, still counted by the budget.
class Stretch {
public:
    // Keeps references to best and base, so both must outlive the stretch. Nothing is flushed on
    // destruction: candidates still queued are lost unless the owner calls flush.
    Stretch(SearchBest& best, const MotionBase& base, double dx, double dy, double dz)
        : best_(best), base_(base), dx_(dx), dy_(dy), dz_(dz) {}
    Stretch(const Stretch&) = delete;
    Stretch& operator=(const Stretch&) = delete;

    // Each replacement of the best writes its candidate's tag here.
    void tag_replacements(double* into) { tag_out_ = into; }

    // False once the budget is spent: nothing more may be weighed.
    bool add(const SimContext& ctx, double f, double s, bool sprint, bool jump, std::uint8_t slow,
             bool web, std::uint8_t water_mode, double tag = 0.0) {
        // A full queue is weighed before the next candidate goes in. If the budget ends during
        // that flush, the new candidate is not queued.
        if (n_ == kCap && !flush()) return false;
        // Made in place: the candidate is written straight into its entry, not copied there.
        ::new (static_cast<void*>(&entries_[n_++]))
            Entry{&ctx,
                  begin_candidate(ctx, base_.vx, base_.vy, base_.vz, f, s, sprint, jump, slow, web,
                                  water_mode),
                  0.0, tag};
        return true;
    }

    // Works in three steps: a floor for each affordable candidate, the likely one carried through
    // the collision, then all of them weighed in queue order. Returns false when the budget ends
    // midway; the queue is empty afterwards either way.
    bool flush() {
        const std::size_t n = n_;
        n_ = 0;
        if (n == 0) return true;
        const std::uint32_t* left = entries_[0].ctx->budget_left;
        // The first entry's counter speaks for all, as the contexts queued in one stretch are
        // copies of one context and share its pointer. Entries past the remaining budget get no
        // floor because the weighing loop stops before them.
        const std::size_t allowed = left == nullptr ? n : std::min<std::size_t>(n, *left);
        std::size_t likely = n;
        double nearest = 0.0;
        bool bounded = !full_search;
        // Past this floor a candidate changes nothing, wherever it comes.
        const double idle = best_.has() ? best_.res + 2e-6 : kInf;
        // Leaves the index of the nearest candidate in likely, or n if there is none. Distances
        // are only compared with each other, so the squares are enough.
        for (std::size_t i = 0; bounded && i < allowed; ++i) {
            Entry& e = entries_[i];
            const CandidateMove& m = e.move;
            e.floor = residual_floor(*e.ctx, m, dx_, dy_, dz_);
            const double ex = dx_ - m.mdx, ey = dy_ - m.mdy, ez = dz_ - m.mdz;
            const double free = ex * ex + ey * ey + ez * ez;
            // A NaN anywhere could take a best nothing replaces: weigh all.
            if (!std::isfinite(free)) bounded = false;
            if (e.floor > idle) continue;
            if (likely == n || free < nearest) {
                likely = i;
                nearest = free;
            }
        }
        SimResult likely_sim;
        double reach = kInf;
        if (bounded && likely < n) {
            // Finished early but offered only when its turn comes below; offering it here would
            // change which candidate wins a tie.
            likely_sim = finish_candidate(*entries_[likely].ctx, entries_[likely].move);
            // One passed over bounds nothing before it.
            if (!passed_over(*entries_[likely].ctx, likely_sim))
                reach = residual(likely_sim) + 1e-5;
            // When the likely candidate is itself passed over, reach stays infinite and bounding
            // is given up for this flush, so the whole queue is carried through.
            if (!std::isfinite(reach)) bounded = false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Entry& e = entries_[i];
            // Charged before any skip, so where the budget ends does not depend on how many
            // candidates the floors rule out.
            if (!take_budget(*e.ctx)) return false;
            if (bounded && i == likely) {
                weigh(e, likely_sim);
                continue;
            }
            // With a likely residual of 0.002, reach is 0.00201, and an earlier candidate with
            // floor 0.003 is skipped. After the likely one the limit follows the current best: at
            // 0.002 it is 0.002002, which leaves room for the 1e-6 collided tie in offer.
            if (bounded &&
                ((i < likely && e.floor > reach) || (best_.has() && e.floor > best_.res + 2e-6)))
                continue;
            weigh(e, finish_candidate(*e.ctx, e.move));
        }
        return true;
    }

private:
    // Must stay trivially destructible: entries are overwritten in place without being destroyed,
    // and a destructor here would delete that of Stretch through the union.
    struct Entry {
        // Not a copy: the context must stay alive and unchanged from add until the flush that
        // finishes the candidate.
        const SimContext* ctx;
        CandidateMove move;
        double floor;
        double tag;
    };
    static constexpr std::size_t kCap = 64;
    static constexpr double kInf = std::numeric_limits<double>::infinity();

    bool passed_over(const SimContext& ctx, const SimResult& sim) const {
        return ctx.stops_must_touch && stopped_clear_of_face(sim, dx_, dz_);
    }

    void weigh(const Entry& e, const SimResult& sim) {
        if (passed_over(*e.ctx, sim)) return;
        // Read before offer, which may overwrite the best.
        const bool had = best_.has();
        const double before = had ? best_.res : 0.0;
        offer(best_, sim, base_, dx_, dy_, dz_);
        if (tag_out_ != nullptr && (!had || best_.res < before)) *tag_out_ = e.tag;
    }

    double residual(const SimResult& sim) const {
        const double ex = dx_ - sim.collision.dx, ey = dy_ - sim.collision.dy,
                     ez = dz_ - sim.collision.dz;
        return std::sqrt(ex * ex + ey * ey + ez * ez);
    }

    SearchBest& best_;
    const MotionBase& base_;
    const double dx_, dy_, dz_;
    // Only the first n_ are ever set or read: left unset, not zeroed, for each search.
    union {
        std::array<Entry, kCap> entries_;
    };
    std::size_t n_ = 0;
    double* tag_out_ = nullptr;
};

}  // namespace

// Keeps another motion only if it tells something new: same vy as the best, but a horizontal
// motion unlike the best's and unlike those already listed. The first to arrive stays, so a later
// duplicate or one beyond kEdgeTies is dropped even if its residual is smaller. The residual
// itself is not tested here; note_edge_tie does that.
void add_edge_tie(SearchBest& best, double vx, double vy, double vz, double res) {
    const auto same = [&](double x, double z) {
        return std::fabs(x - vx) <= 1e-9 && std::fabs(z - vz) <= 1e-9;
    };
    if (best.n_edge_ties == kEdgeTies || std::fabs(best.sim.vy - vy) > 1e-9 ||
        same(best.sim.vx, best.sim.vz))
        return;
    for (std::uint8_t i = 0; i < best.n_edge_ties; ++i)
        if (same(best.edge_ties[i][0], best.edge_ties[i][1])) return;
    best.edge_ties[best.n_edge_ties++] = {vx, vz, res};
}

void set_full_search(bool on) {
    full_search = on;
}

// A null counter means no limit. The context is const but the counter behind its pointer is not,
// so all copies of a context draw on the same budget.
bool take_budget(const SimContext& ctx) {
    if (ctx.budget_left == nullptr) return true;
    if (*ctx.budget_left == 0) return false;
    --*ctx.budget_left;
    return true;
}

// Offers a simulation made elsewhere. The best's spare is passed back in because offer copies it
// from the base; the zero velocities are never read there.
void consider_eval(SearchBest& best, const SimResult& sim, std::uint64_t kind, double dx, double dy,
                   double dz) {
    const std::uint64_t spare = best.spare;
    offer(best, sim, MotionBase{kind, spare, 0, 0, 0}, dx, dy, dz);
}

// Tries the key grid first, then directions solved from the move if the grid leaves a horizontal
// miss. Results go into best, which may already hold a candidate from an earlier call, and then
// only a better one replaces it. A spent budget ends the search with the best found so far.
void search_inputs_for_base(const SimContext& ctx, const MotionBase& base, double dx, double dy,
                            double dz, bool attack_possible, bool attack_certain, bool web_possible,
                            SearchBest& best) {
    const Opts webs = web_options(ctx, web_possible);
    std::uint8_t slows[3];
    const int n_slow = slowdown_options(ctx, attack_possible, attack_certain, slows);
    const bool jumps_open = can_jump(ctx);
    // These variants try the same inputs as if the effect were absent. They are queued by pointer,
    // so they are declared ahead of the stretch and never changed after.
    SimContext no_boost = ctx;
    no_boost.jump_boost_level = 0;
    SimContext no_potion = ctx;
    no_potion.levitation_level = 0;
    no_potion.slow_falling_level = 0;
    Stretch stretch(best, base, dx, dy, dz);
    static constexpr double kKeys[3] = {-1.0, 0.0, 1.0};
    for (int wi = 0; wi < webs.n; ++wi) {
        const bool web = webs.v[wi];
        for (int si = 0; si < n_slow; ++si) {
            for (double fw : kKeys) {
                for (double st : kKeys) {
                    // From v1_21_5 a diagonal is tried at full length, (1, 1), and again scaled to
                    // (0.7071, 0.7071).
                    const bool diag = ctx.protocol >= v1_21_5 && fw != 0 && st != 0;
                    const int n_scale = diag ? 2 : 1;
                    for (int sc = 0; sc < n_scale; ++sc) {
                        const double scale = sc == 0 ? 1.0 : kDiag;
                        const double f = fw * scale, s = st * scale;
                        const bool allowed = sprint_allowed(ctx, fw, st);
                        bool sprint_open = allowed;
                        // Opens sprinting for the jump alone. With a sideways key on the ground
                        // and dy = 0.42, plain sprinting is still refused by the check in the jump
                        // loop, and only sprint with jump is queued.
                        if (!sprint_open && ctx.on_ground && !ctx.using_item && !ctx.sneaking &&
                            dy > 0.05 && sprint_jump_allowed(ctx))
                            sprint_open = true;
                        bool sprints[2] = {false, true};
                        int n_sprint = sprint_open ? 2 : 1;
                        // Sprinting goes first here so that it wins an exact tie; elsewhere not
                        // sprinting does.
                        if (sprint_open && ctx.in_water && ctx.protocol >= v1_13 && ctx.sprinting) {
                            sprints[0] = true;
                            sprints[1] = false;
                        }
                        for (int pi = 0; pi < n_sprint; ++pi) {
                            const bool sprint = sprints[pi];
                            for (int ji = 0; ji < (jumps_open ? 2 : 1); ++ji) {
                                const bool jump = ji == 1;
                                if (sprint && !jump && !allowed) continue;
                                if (sprint && jump && !sprint_jump_allowed(ctx)) continue;
                                const std::uint8_t slow = slows[si];
                                if (!stretch.add(ctx, f, s, sprint, jump, slow, web, 0)) return;
                                if (jump && ctx.jump_boost_level > 0 && ctx.on_ground &&
                                    !stretch.add(no_boost, f, s, sprint, jump, slow, web, 0))
                                    return;
                                if (!jump &&
                                    (ctx.levitation_level > 0 || ctx.slow_falling_level > 0) &&
                                    !stretch.add(no_potion, f, s, sprint, jump, slow, web, 0))
                                    return;
                                // Water modes 1 and 2 are tried in addition to the 0 already
                                // queued.
                                if (sprint && ctx.in_water && ctx.protocol >= v1_13 &&
                                    (!stretch.add(ctx, f, s, sprint, jump, slow, web, 1) ||
                                     !stretch.add(ctx, f, s, sprint, jump, slow, web, 2)))
                                    return;
                            }
                        }
                    }
                }
            }
        }
    }
    // The free-direction pass reads best.h_res, so every key candidate has to be weighed before
    // it.
    if (!stretch.flush()) return;

    // Free direction: inputs no key combination gives (a client between ticks of input).
    double m = 0.98;
    // The largest input the solved direction can have, per axis. The factors stack: sneaking while
    // using an item gives 0.98 * 0.3 * 0.2 = 0.0588.
    if (ctx.sneaking) m *= 0.3;
    if (ctx.using_item) m *= 0.2;
    if (!ctx.no_recent_attack || base.kind == 2 || base.kind == 3 || m <= 1e-6) return;
    // Only the horizontal miss counts, since the pass below solves for horizontal input and cannot
    // mend a vertical one.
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
                    // Each slowdown scales the carried speed: 0.5 becomes 0.3 after one and 0.18
                    // after two.
                    for (std::uint8_t i = 0; i < slows[si]; ++i) {
                        bx *= 0.6;
                        bz *= 0.6;
                    }
                    double tx = dx, tz = dz;
                    // Undoes the web's quarter scaling, so a reported 0.05 stands for a motion of
                    // 0.2 before it.
                    if (web) {
                        tx /= 0.25;
                        tz /= 0.25;
                    }
                    // Speed gained per unit of input. It only helps to guess f and s; the
                    // candidate is still simulated in full and judged by its residual.
                    double k;
                    if (ctx.in_water || ctx.in_lava) {
                        k = 0.02;
                    } else if (ctx.on_ground) {
                        k = (sprint ? 1.3 : 1.0) * (1 + 0.2 * ctx.speed_level) * 0.1 *
                            std::max(1 - 0.15 * ctx.slowness_level, 0.0) * 0.16277136 /
                            (ctx.friction * ctx.friction * ctx.friction);
                        // A slowness level of 7 gives 1 - 1.05, clamped to 0, so k is 0 and the
                        // division below would fail.
                        if (k <= 1e-9) continue;
                    } else {
                        k = sprint ? 0.026 : 0.02;
                    }
                    // The sprint jump pushes 0.2 along the yaw by itself, so that share is taken
                    // out before the input is solved.
                    if (sprint && jump && ctx.on_ground && !ctx.in_water && !ctx.in_lava) {
                        bx -= 0.2 * std::sin(theta);
                        bz += 0.2 * std::cos(theta);
                    }
                    // What the keys must supply, turned into the player's frame. At yaw 0, az =
                    // 0.0098 with k = 0.02 and m = 0.98 gives f = 0.5. Each axis is clamped on its
                    // own, so an impossible move ends at the limit and keeps its miss.
                    const double ax = tx - bx, az = tz - bz;
                    double s = std::clamp((ax * std::cos(theta) + az * std::sin(theta)) / k / m,
                                          -1.0, 1.0);
                    double f = std::clamp((az * std::cos(theta) - ax * std::sin(theta)) / k / m,
                                          -1.0, 1.0);
                    // A sprint candidate is held to a mostly forward input, even where the solved
                    // one points sideways or back.
                    if (sprint) f = std::max(f, 0.8);
                    if (!stretch.add(ctx, f, s, sprint, jump, slows[si], web, 0)) return;
                }
            }
        }
    }
    stretch.flush();
}

// The key grid without jumps, for bases whose vertical speed already includes the jump or where a
// jump is ruled out. No free directions and no potion variants are tried.
void search_inputs_for_base_no_jump(const SimContext& ctx, const MotionBase& base, double dx,
                                    double dy, double dz, bool attack_possible, bool web_possible,
                                    SearchBest& best) {
    const Opts webs = web_options(ctx, web_possible);
    std::uint8_t slows[3];
    const int n_slow = slowdown_options(ctx, attack_possible, false, slows);
    // True when sprinting needs the forward key. When false, an earlier sprint carries on in the
    // air and any held key will do.
    const bool free = !ctx.was_sprinting || ctx.protocol >= v1_19_3 || ctx.on_ground;
    Stretch stretch(best, base, dx, dy, dz);
    static constexpr double kKeys[3] = {-1.0, 0.0, 1.0};
    for (int wi = 0; wi < webs.n; ++wi) {
        for (int si = 0; si < n_slow; ++si) {
            for (double fw : kKeys) {
                // The side runs always hold a strafe key, so a forward or backward key alone makes
                // them diagonal. The middle run has no strafe and is never scaled.
                const int n_scale = ctx.protocol >= v1_21_5 && fw != 0 ? 2 : 1;
                auto run = [&](double f, double s, bool two_sprints) {
                    for (int pi = 0; pi < (two_sprints ? 2 : 1); ++pi) {
                        if (!stretch.add(ctx, f, s, pi == 1, false, slows[si], webs.v[wi], 0))
                            return false;
                    }
                    return true;
                };
                // When free is false this holds even for fw = 0, because the strafe key is held;
                // the middle run has to check fw itself.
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
    stretch.flush();
}

// True when the simulation was stopped by a face that the reported move did not reach. With the
// face at 0.30, a report of 0.2998 is clear of it and 0.29995 is not. An axis with no simulated
// movement never counts.
bool stopped_clear_of_face(const SimResult& sim, double dx, double dz) {
    // A box the client's collision stopped ends on the face, give or take
    // the rounding of its width.
    constexpr double kTouch = 1e-4;
    const auto clear = [](bool stopped, double d, double got) {
        return stopped && (got > 0.0 ? d < got - kTouch : got < 0.0 && d > got + kTouch);
    };
    const auto& c = sim.collision;
    return clear(c.collided_x, dx, c.dx) || clear(c.collided_z, dz, c.dz);
}

// Fits a knockback that replaces the velocity or, if additive, may also add to base_v. All
// variants compete in one best, r; only the last step can discard it for a search without jumps.
SearchBest evaluate_kb_best(const SimContext& ctx, Vec3 kb, Vec3 base_v, bool additive, double dx,
                            double dy, double dz, bool attack_possible, bool web_possible,
                            std::uint64_t kind, std::uint64_t spare) {
    SearchBest r;
    SimContext c1 = ctx;
    // A replacing knockback without a recent sprint locks sprint jumps, though sprint_jump_allowed
    // still lets them through while ctx.sprinting is set.
    c1.sprint_jump_locked = !additive && !ctx.sprint_recent;
    const MotionBase b1{kind, spare, kb.x, kb.y, kb.z};
    search_inputs_for_base(c1, b1, dx, dy, dz, attack_possible, false, web_possible, r);
    // A second run under another protocol number, only when the best was stopped by a wall and
    // still misses sideways. It shares r, so a worse result cannot displace the first.
    if (ctx.protocol < v1_14 && r.has() && r.h_res > 0.015 &&
        r.sim.collision.collided_horizontally) {
        SimContext c2 = c1;
        c2.protocol = 477;
        search_inputs_for_base(c2, b1, dx, dy, dz, attack_possible, false, web_possible, r);
    }
    const double n = 0.42 + 0.1 * ctx.jump_boost_level;
    if (additive) {
        search_inputs_for_base(c1, {kind, spare, base_v.x + kb.x, base_v.y + kb.y, base_v.z + kb.z},
                               dx, dy, dz, attack_possible, false, web_possible, r);
        // A jump in the same tick: n replaces the base's vertical speed and is added to the
        // knockback, so the search must not jump again. The horizontal knockback is tried both
        // added to the base and alone.
        if (ctx.on_ground) {
            search_inputs_for_base_no_jump(
                c1, {kind, spare, base_v.x + kb.x, kb.y + n, base_v.z + kb.z}, dx, dy, dz,
                attack_possible, web_possible, r);
            search_inputs_for_base_no_jump(c1, {kind, spare, kb.x, kb.y + n, kb.z}, dx, dy, dz,
                                           attack_possible, web_possible, r);
        }
    }
    // The range a jump can give, cut short or whole: up to 0.45 without boost, 0.55 at level 1.
    const bool rise = dy >= -0.0001 && dy <= n + 0.03;
    if (r.has() && r.sim.collision.hit_ceiling && rise && r.v_res <= 0.015) return r;
    if (rise && ctx.ceiling_hint) {
        const Aabb& b = ctx.box;
        const double reach = b.max_y + 0.42 + 0.1 * ctx.jump_boost_level + 0.02;
        // Looks for a box overhead that could cut a jump short, which would make a small dy
        // compatible with jumping. The 0.0001 inset keeps walls that merely touch the sides from
        // counting.
        for (const Aabb& o : ctx.boxes) {
            if (o.max_x > b.min_x + 0.0001 && o.min_x < b.max_x - 0.0001 &&
                o.max_z > b.min_z + 0.0001 && o.min_z < b.max_z - 0.0001 && o.min_y < reach &&
                o.max_y > b.max_y)
                return r;
        }
    }
    if (additive || !ctx.on_ground) return r;
    // A dy near the full jump height supports the jump candidates, so r stands.
    if (dy >= 0.399 && dy <= n + 0.03) return r;
    // Here dy speaks against a jump, so the answer starts afresh without one, even if r had the
    // smaller residual. It draws on what is left of the same budget and may hold no candidate if
    // that is spent.
    SearchBest r2;
    search_inputs_for_base_no_jump(c1, b1, dx, dy, dz, attack_possible, web_possible, r2);
    return r2;
}

// Turns the yaw to where the unexplained part of the move points and tests a plain forward key
// there. It returns the best fit with its yaw, or whatever was weighed before the budget ended.
SilentStrafeFit probe_silent_strafe_yaw(const SimContext& ctx, const MotionBase& base, double dx,
                                        double dy, double dz, bool attack_possible) {
    SilentStrafeFit fit;
    std::uint8_t slows[3];
    const int n_slow = slowdown_options(ctx, attack_possible, false, slows);
    const int n_sprint = (ctx.sneaking || ctx.using_item) ? 1 : 2;
    const int n_jump = ctx.on_ground ? 2 : 1;
    // One context per slowdown, as queued candidates point to theirs: reusing a single one would
    // change the yaw under those still waiting.
    std::array<SimContext, 3> looks;
    Stretch stretch(fit.best, base, dx, dy, dz);
    stretch.tag_replacements(&fit.yaw);
    for (int si = 0; si < n_slow; ++si) {
        double hx = base.vx, hz = base.vz;
        for (std::uint8_t i = 0; i < slows[si]; ++i) {
            hx *= 0.6;
            hz *= 0.6;
        }
        const double ax = dx - hx, az = dz - hz;
        // A remainder this short has no dependable direction.
        if (std::hypot(ax, az) <= 0.015) continue;
        // Yaw 0 faces +z and 90 faces -x: ax = -0.1 with az = 0 gives 90. The tag keeps this
        // double, while the simulation runs on the value rounded to float.
        const double yaw = std::atan2(-ax, az) * 57.29577951308232;
        SimContext& c2 = looks[si];
        c2 = ctx;
        c2.yaw = static_cast<float>(yaw);
        for (int pi = 0; pi < n_sprint; ++pi) {
            for (int ji = 0; ji < n_jump; ++ji) {
                if (!stretch.add(c2, 1.0, 0.0, pi == 1, ji == 1, slows[si], false, 0, yaw))
                    return fit;
            }
        }
    }
    stretch.flush();
    return fit;
}

}  // namespace orvane::anticheat
