// The knockback stage of the prediction: each queued blow fitted to the
// move, a match the search's start, a blow the client plainly ignored a
// finding.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "hypotheses.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "prediction_stages.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

// At most this many queued blows are fitted per move.
constexpr std::size_t kFittedBlows = 8;
// A blow absorbed by a wall: the box stopped there, what is left of the push
// within this.
constexpr double kWallAbsorbRes = 0.06;
// A blow's fit that moved the player less than this on every axis shows
// nothing to report when it expires.
constexpr double kNoticeableKbMove = 0.08;

// The blow's ping still waiting for its answer, if one went out.
const PendingTx* blow_ping(const PlayerCheckData& p, const PendingKnockback& k) {
    for (const PendingTx& t : p.transactions.pending) {
        const auto* v = std::get_if<tx::Velocity>(&t.event);
        if (v == nullptr || v->explosion != k.explosion || !k.sent_as(*v)) continue;
        return &t;
    }
    return nullptr;
}

// When the blow may have reached the client: when it was given, or, for a
// move read in the server's own stall backlog, when its ping was written,
// if later: the server's writes to the player ran behind in the stall too.
std::uint64_t blow_sent_ms(const PlayerCheckData& p, const PendingKnockback& k, std::uint64_t now) {
    if (!p.in_server_backlog(now)) return k.registered_ms;
    const PendingTx* t = blow_ping(p, k);
    return t != nullptr ? std::max(k.registered_ms, t->sent_ms) : k.registered_ms;
}

bool blow_unheard(const PlayerCheckData& p, const PendingKnockback& k, std::uint64_t now) {
    if (const PendingTx* t = blow_ping(p, k)) {
        // A move of the server's own stall backlog made, by the ticks since
        // the move before the gap was made, before the ping was written.
        if (p.read_made_ms(now) < t->sent_ms) return true;
        // Its wait counts from when the server's own writes, which held the
        // ping back, let it go.
        if (p.write_held(t->sent_ms, now, kUnheardBlowMs)) return true;
        return now < t->sent_ms || now - t->sent_ms <= kUnheardBlowMs;
    }
    // No ping of it has gone out yet: the server's own writes to the player
    // hold its velocity back, or went on only just now. Or it was given
    // during or just after the server's own stall in reading the player: its
    // writes to the client run behind as well, so the velocity may still
    // wait in its queue.
    if (p.write_held(k.registered_ms, now, kUnheardBlowMs)) return true;
    // Nor while what is read is that stall's backlog, however long ago it was
    // given: the turn that reads the backlog writes the queue after it.
    const bool after_stall = p.server_stall_to_ms != 0 &&
                             k.registered_ms >= p.server_stall_from_ms &&
                             k.registered_ms <= p.server_stall_to_ms + kUnheardBlowMs;
    return after_stall && now >= k.registered_ms &&
           (now - k.registered_ms <= kUnheardBlowMs || p.in_server_backlog(now));
}

// One entry's fit and how it was reached.
struct EntryFit {
    SearchBest fit;
    bool ground_kept = false;  // fitted as a tick that may have begun on the ground
};

class KnockbackVerifier {
public:
    KnockbackVerifier(PlayerCheckData& p, const TickStart& s, const StartMotion& v,
                      const SimContext& ctx, const MoveTolerances& tol, const UnsentTicks& unsent,
                      const MoveBoxes& boxes, bool attack_tick)
        : p_(p),
          s_(s),
          v_(v),
          ctx_(ctx),
          tol_(tol),
          unsent_(unsent),
          boxes_(boxes),
          attack_tick_(attack_tick),
          now_(s.in.now_ms),
          confirmed_(!p.confirmed_knockbacks.empty()),
          queue_(confirmed_ ? p.confirmed_knockbacks : p.pending_knockbacks),
          vert_explosion_(std::any_of(p.pending_vertical_kbs.begin(), p.pending_vertical_kbs.end(),
                                      [](const PendingVerticalKb& k) { return k.explosion; })),
          jumped_(s.ground0 && std::fabs(s.dy - (0.42 + 0.1 * p.jump_boost_level)) < kFitTol) {}

    KnockbackVerdict run(SearchBest& best, std::optional<std::uint64_t>& matched);

private:
    double without_push();
    bool explained_without_push() { return without_push() <= kFitTol; }
    bool awaited_in_backlog(const PendingKnockback& k, double res, double tol);
    bool take_later_blow(SearchBest& best, std::optional<std::uint64_t>& matched);
    EntryFit fit_entry(std::size_t i, bool additive, double tol, const Vec3& kv, double ks,
                       double along);
    void refit_off_unsent_spot(SearchBest& fit, bool additive, double tol, const Vec3& kv,
                               std::size_t i);
    bool takes_blow(const SearchBest& f, bool additive, double tol, double ks, double along) const;

    PlayerCheckData& p_;
    const TickStart& s_;
    const StartMotion& v_;
    const SimContext& ctx_;
    const MoveTolerances& tol_;
    const UnsentTicks& unsent_;
    const MoveBoxes& boxes_;
    const bool attack_tick_;
    const std::uint64_t now_;
    const bool confirmed_;
    std::deque<PendingKnockback>& queue_;
    const bool vert_explosion_;
    const bool jumped_;
    std::optional<double> plain_res_;
    // Made only for a blow fitted off the unsent spot; an optional of the list would
    // zero all its boxes on every move.
    CollisionBoxList unsent_boxes_;
    bool unsent_boxes_made_ = false;
};

// A push the client may not have yet is not taken by a move its own input
// explains (a jump looks much like an upward push).
double KnockbackVerifier::without_push() {
    if (!plain_res_) {
        SearchBest plain;
        search_inputs_for_base(ctx_, {0, 0, v_.vx, v_.vy, v_.vz}, s_.dx, s_.dy, s_.dz, attack_tick_,
                               false, p_.was_in_web, plain);
        plain_res_ = plain.has() ? plain.res : std::numeric_limits<double>::infinity();
    }
    return *plain_res_;
}

// Nor, in the server's own stall backlog, while its ping is unanswered, by
// one its own input fits better: the burst may hold ticks the client made
// before the velocity reached it, and the blow taken there is not awaited
// when it comes. Nor by one the backlog's ticks show made before the ping
// was written, of a client that sends a move every tick, which its own input
// fits within the blow's tolerance of the blow's fit: the velocity had not
// gone out.
bool KnockbackVerifier::awaited_in_backlog(const PendingKnockback& k, double res, double tol) {
    if (!p_.in_server_backlog(now_) || k.explosion) return false;
    const PendingTx* t = blow_ping(p_, k);
    if (t == nullptr) return false;
    if (p_.protocol_version < v1_9 && p_.read_made_ms(now_) < t->sent_ms)
        return without_push() <= res + tol;
    return without_push() + 1e-6 < res;
}

// The client may read an answered blow's ping and a later blow's velocity,
// written before that answer was read, in one frame, and show the later one,
// which sets the motion outright, in a tick before it answers its ping. With
// no move read since the answers, that blow is tried too: where it fits
// better than they do, it is taken and leaves them unshown.
bool KnockbackVerifier::take_later_blow(SearchBest& best, std::optional<std::uint64_t>& matched) {
    std::uint64_t answered = 0;
    for (const PendingKnockback& k : queue_) answered = std::max(answered, k.registered_ms);
    // Read in the server's own stall backlog, the answers were made before
    // this move, when the backlog's ticks show, however late they were read:
    // a velocity written after that was not read yet.
    answered = std::min(answered, p_.read_made_ms(now_));
    const auto cut = [&](double c) { return std::fabs(c) >= v_.eps ? c : 0.0; };
    auto fit_of = [&](const PendingKnockback& k, std::size_t i) {
        return evaluate_kb_best(ctx_, {cut(k.velocity_x), cut(k.velocity_y), cut(k.velocity_z)},
                                {v_.vx, v_.vy, v_.vz}, false, s_.dx, s_.dy, s_.dz, attack_tick_,
                                p_.was_in_web, 2, i);
    };
    for (std::size_t i = 0; i < p_.pending_knockbacks.size() && i < kFittedBlows; ++i) {
        const PendingKnockback& k = p_.pending_knockbacks[i];
        const PendingTx* t = k.explosion ? nullptr : blow_ping(p_, k);
        if (t == nullptr || t->sent_ms > answered) continue;
        const SearchBest fit = fit_of(k, i);
        if (!fit.has() || fit.res > tol_.h_tol || explained_without_push()) continue;
        bool answered_fits = false;
        for (std::size_t j = 0; j < queue_.size() && !answered_fits; ++j) {
            const SearchBest a = fit_of(queue_[j], j);
            answered_fits = a.has() && a.res <= fit.res + 1e-6;
        }
        if (answered_fits) break;
        p_.consumed_knockbacks.push_back(
            {k.velocity_x, k.velocity_y, k.velocity_z, static_cast<double>(now_)});
        p_.pending_knockbacks.erase(p_.pending_knockbacks.begin() + static_cast<std::ptrdiff_t>(i));
        queue_.clear();
        p_.knockback_miss_buffer = std::max(p_.knockback_miss_buffer - 0.5, 0.0);
        matched = i;
        best = fit;
        return true;
    }
    return false;
}

bool KnockbackVerifier::takes_blow(const SearchBest& f, bool additive, double tol, double ks,
                                   double along) const {
    return f.res <= tol ||
           (f.sim.collision.collided_horizontally && f.h_res <= kWallAbsorbRes && f.v_res <= tol) ||
           (ks > 0.15 && along >= 0.95 * ks && (additive || along <= 1.2 * ks) &&
            !(jumped_ && !additive) && f.v_res <= tol) ||
           (!confirmed_ && ks >= 0.35 && s_.ground0 && !jumped_ && along >= 0.85 * ks &&
            f.h_res <= kPushTol && f.v_res <= tol && !p_.transactions.rtt_known);
}

// A client that sent no position last may have taken the blow from where
// its unsent ticks left it.
void KnockbackVerifier::refit_off_unsent_spot(SearchBest& fit, bool additive, double tol,
                                              const Vec3& kv, std::size_t i) {
    const double dx = s_.dx, dy = s_.dy, dz = s_.dz;
    SearchBest off =
        fit_knockback_off_unsent_spot(ctx_, kv, {v_.vx, v_.vy, v_.vz}, additive, unsent_.drift, dx,
                                      dy, dz, attack_tick_, p_.was_in_web, i);
    UnsentRun run{unsent_.first, std::span(unsent_.starts.data(), unsent_.n), unsent_.yaws};
    if (s_.in.unsent_cache != nullptr) {
        if (!unsent_boxes_made_) {
            collect_move_boxes(*s_.in.unsent_cache, boxes_.sweep, s_.start, s_.protocol,
                               boxes_.box_protocol, unsent_boxes_);
            unsent_boxes_made_ = true;
        }
        run.cache = s_.in.unsent_cache;
        run.boxes = unsent_boxes_.view();
    }
    SearchBest kept;
    const SearchBest keyed = fit_knockback_after_unsent_ticks(ctx_, kv, additive, run, dx, dy, dz,
                                                              attack_tick_, i, &kept);
    if (keyed.has() && (!off.has() || keyed.res + 1e-9 < off.res)) off = keyed;
    if (off.has() && off.res <= tol && off.res + 1e-6 < fit.res) {
        fit = off;
    } else if (fit.sim.edge_held) {
        // The edge held the push along an axis where the unsent ticks may
        // have taken the client too, with the keys they showed held on or
        // let go: the keys' part there went unseen, and the next move decides.
        for (const SearchBest* alt : {&kept, &off})
            if (alt->has() && alt->sim.edge_held && alt->res <= tol)
                add_edge_tie(fit, alt->sim.vx, alt->sim.vy, alt->sim.vz, alt->res);
    }
}

EntryFit KnockbackVerifier::fit_entry(std::size_t i, bool additive, double tol, const Vec3& kv,
                                      double ks, double along) {
    const double dx = s_.dx, dy = s_.dy, dz = s_.dz;
    const double vx = v_.vx, vy = v_.vy, vz = v_.vz;
    EntryFit e;
    SearchBest& fit = e.fit;
    fit = evaluate_kb_best(ctx_, kv, {vx, vy, vz}, additive, dx, dy, dz, attack_tick_,
                           p_.was_in_web, 2, i);
    if (additive) {
        SearchBest f2 = evaluate_kb_best(ctx_, kv, {p_.motion[0], p_.motion[1], p_.motion[2]}, true,
                                         dx, dy, dz, attack_tick_, p_.was_in_web, 3, i);
        if (f2.has() && (!fit.has() || f2.res + 1e-9 < fit.res)) fit = f2;
    }
    // A block stops the box on its face: a client whose box ends clear of the
    // face was not stopped there, whatever input would have taken it there,
    // and goes on with the motion it kept. An unstopped fit that shows the
    // blow taken is taken instead.
    if (fit.has() && stopped_clear_of_face(fit.sim, dx, dz)) {
        SimContext touching = ctx_;
        touching.stops_must_touch = true;
        const SearchBest free = evaluate_kb_best(touching, kv, {vx, vy, vz}, additive, dx, dy, dz,
                                                 attack_tick_, p_.was_in_web, 2, i);
        if (free.has() && takes_blow(free, additive, tol, ks, along)) fit = free;
    }
    if (!fit.has()) return e;
    if (p_.last_move_without_position && fit.res > 1e-4)
        refit_off_unsent_spot(fit, additive, tol, kv, i);
    // A teleport leaves the client's ground as it was: a blow in its first
    // tick after one may start on the ground, with the ground's input and
    // friction, which that tick does not show. Where that fits better it is
    // the blow's tick; where as well, the next move decides.
    e.ground_kept = p_.teleport_confirmed && !s_.ground0 && !additive;
    if (e.ground_kept) {
        SimContext g = ctx_;
        g.on_ground = true;
        g.friction = probe_surface(s_.cache, s_.start, true, s_.protocol).friction;
        const SearchBest gf = evaluate_kb_best(g, kv, {vx, vy, vz}, false, dx, dy, dz, attack_tick_,
                                               p_.was_in_web, 2, i);
        if (gf.has() && std::fabs(gf.sim.vy - fit.sim.vy) <= 1e-9) {
            if (gf.res + 1e-4 < fit.res)
                fit = gf;
            else if (gf.res <= fit.res + 1e-4 && fit.n_edge_ties < kEdgeTies)
                fit.edge_ties[fit.n_edge_ties++] = {gf.sim.vx, gf.sim.vz, gf.res};
        }
    }
    return e;
}

KnockbackVerdict KnockbackVerifier::run(SearchBest& best, std::optional<std::uint64_t>& matched) {
    KnockbackVerdict verdict;
    const double dx = s_.dx, dz = s_.dz;
    const bool combined = fit_combined_knockbacks(
        p_, ctx_, confirmed_, vert_explosion_, {v_.vx, v_.vy, v_.vz}, s_.dx, s_.dy, s_.dz,
        attack_tick_, tol_.h_tol + kAdditiveKbTol, now_, best);
    if (combined) {
        p_.knockback_miss_buffer = std::max(p_.knockback_miss_buffer - 0.5, 0.0);
        matched = 0;
    }
    bool later_taken = false;
    if (confirmed_ && !combined && !vert_explosion_ &&
        std::ranges::all_of(
            queue_, [](const PendingKnockback& k) { return !k.explosion && k.misses == 0; }))
        later_taken = take_later_blow(best, matched);
    for (std::size_t i = 0; !combined && !later_taken && i < queue_.size() && i < kFittedBlows;
         ++i) {
        PendingKnockback& k = queue_[i];
        const bool additive = k.explosion || vert_explosion_;
        const double tol = tol_.h_tol + (additive ? kAdditiveKbTol : 0.0);
        // The client keeps no part of its motion below the cut-off at the
        // start of its tick: a blow's push that small moves nothing.
        const auto cut = [&](double c) { return additive || std::fabs(c) >= v_.eps ? c : 0.0; };
        const Vec3 kv{cut(k.velocity_x), cut(k.velocity_y), cut(k.velocity_z)};
        const double ks = std::hypot(k.velocity_x, k.velocity_z);
        const double along = ks > 1e-6 ? (dx * k.velocity_x + dz * k.velocity_z) / ks : 0.0;
        const EntryFit e = fit_entry(i, additive, tol, kv, ks, along);
        const SearchBest& fit = e.fit;
        if (!fit.has()) continue;
        const bool taken = takes_blow(fit, additive, tol, ks, along);
        if (taken && !confirmed_ &&
            (explained_without_push() || awaited_in_backlog(k, fit.res, tol)))
            continue;
        if (taken) {
            if (!confirmed_)
                p_.consumed_knockbacks.push_back(
                    {k.velocity_x, k.velocity_y, k.velocity_z, static_cast<double>(now_)});
            queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(i));
            p_.knockback_miss_buffer = std::max(p_.knockback_miss_buffer - 0.5, 0.0);
            matched = i;
            if (e.ground_kept) verdict.ground_unknown = true;
            best = fit;
            if (confirmed_ && fit.res <= tol) verdict.taken_blow = fit;
            break;
        }
        // A move read in a burst after a long gap that by the ticks since
        // went out before the blow was given cannot have taken it.
        const bool sent_before =
            !confirmed_ && now_ < blow_sent_ms(p_, k, now_) + p_.behind_after_gap_ms(now_);
        if (!sent_before && k.misses < UINT32_MAX) ++k.misses;
        // A blow whose ping is still unanswered may not have reached the
        // client: a move that only rises by about its lift is no proof.
        const bool anti_h = ks > 0.15 && (confirmed_ || along < 0.9 * ks) &&
                            fit.h_res > tol_.h_tol && fit.v_res <= tol_.base_tol &&
                            k.velocity_y > 0.15 && !additive && !jumped_ &&
                            (confirmed_ || !blow_unheard(p_, k, now_));
        const std::uint32_t limit =
            confirmed_ ? std::clamp<std::uint32_t>(k.grace_ticks, 2, 4) : k.grace_ticks;
        const bool expired = k.misses >= limit && (confirmed_ || !blow_unheard(p_, k, now_));
        if (expired || anti_h) {
            const auto& c = fit.sim.collision;
            if (!verdict.finding && (std::fabs(c.dy) > kNoticeableKbMove ||
                                     std::hypot(c.dx, c.dz) > kNoticeableKbMove)) {
                const char* label = anti_h                                 ? "HorizontalAntiKB"
                                    : (fit.h_res > tol && fit.v_res > tol) ? "FullAntiKB"
                                    : fit.v_res > tol                      ? "VerticalAntiKB"
                                                                           : "Prediction";
                verdict.finding =
                    velocity_finding(confirmed_, label, fit.res, fit.h_res, fit.v_res);
            }
            queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(i));
            --i;
            p_.knockback_miss_buffer += 1.0;
        }
    }
    return verdict;
}

}  // namespace

MovementViolationKind velocity_finding(bool confirmed, const char* label, double res, double h_res,
                                       double v_res) {
    if (confirmed)
        return {MovementKind::Velocity,
                fmt::format("tx-confirmed KB mismatch (res={:.3f}, h_res={:.3f}, v_res={:.3f})",
                            res, h_res, v_res),
                fmt::format("事务确认击退预测偏差 (res={:.3f}, 水平={:.3f}, 垂直={:.3f})", res,
                            h_res, v_res),
                label, 2.0};
    return {
        MovementKind::Velocity,
        fmt::format("KB prediction mismatch (res={:.3f}, h_res={:.3f}, v_res={:.3f})", res, h_res,
                    v_res),
        fmt::format("击退物理预测偏差 (res={:.3f}, 水平={:.3f}, 垂直={:.3f})", res, h_res, v_res),
        label, 2.0};
}

KnockbackVerdict verify_knockbacks(PlayerCheckData& p, const TickStart& s, const StartMotion& v,
                                   const SimContext& ctx, const MoveTolerances& tol,
                                   const UnsentTicks& unsent, const MoveBoxes& boxes,
                                   bool attack_tick, SearchBest& best,
                                   std::optional<std::uint64_t>& matched,
                                   std::vector<MovementViolationKind>& violations) {
    KnockbackVerifier verifier(p, s, v, ctx, tol, unsent, boxes, attack_tick);
    KnockbackVerdict verdict = verifier.run(best, matched);
    if (verdict.finding) violations.push_back(*verdict.finding);
    return verdict;
}

}  // namespace orvane::anticheat
