// Aim analysis of rotation packets: snapping back after silent-aim attacks,
// rotations off the mouse grid, constant turning, snap-and-stop and zero-lag
// tracking. It also keeps the look history the attack checks read.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "orvane/anticheat/checks_combat.hpp"
#include "orvane/anticheat/mouse_step.hpp"

namespace orvane::anticheat {

namespace {

// Gives 0 when `then` lies ahead of `now`; plain unsigned subtraction would report an enormous
// age.
std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

// Sticks at the largest value on overflow, so a deadline near the end of the range does not wrap
// to the past.
std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t s = a + b;
    return s < a ? ~std::uint64_t{0} : s;
}

void lower(double& b, double by) {
    b = std::max(b - by, 0.0);
}

// Ring of the last 8 looks, each with its move number. Once it is full, rotation_history_next
// points at the oldest entry, which the next call overwrites.
void push_look(CombatWorldState& c, float yaw, float pitch, std::uint64_t move) {
    c.rotation_history[c.rotation_history_next % 8] = {yaw, pitch, move};
    c.rotation_history_next = static_cast<std::uint8_t>((c.rotation_history_next + 1) % 8);
    if (c.rotation_history_len < 8) ++c.rotation_history_len;
}

CombatFinding killaura(double vl, std::string en, std::string zh) {
    CombatFinding f;
    f.check = CheckType::KillAura;
    f.vl_amount = vl;
    f.english_detail = std::move(en);
    f.chinese_detail = std::move(zh);
    return f;
}

// The precision of a 32-bit angle near `m`, scaled: what a sent angle can be off by.
double angle_tolerance(double m, double scale, double floor) {
    // Also catches NaN. At 400° neighbouring floats are about 0.0000305 apart; times 32 that is
    // 0.00098, above the yaw floor of 0.0008. At 100° the spacing is 0.0000076, and the floor wins
    // for both axes.
    if (!(m > 1.0)) return floor;
    const float f = static_cast<float>(m);
    const double u =
        static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity())) -
        static_cast<double>(f);
    return std::max(scale * u, floor);
}

// Distance to the nearest whole multiple of the step, counting from one step, not zero. With step
// 0.15, a change of 0.47 lies 0.02 from 0.45, while 0.05 is measured against 0.15 and gives 0.10.
// Invalid input gives infinity, which fits no finite tolerance.
double step_residual(double v, double step) {
    if (!std::isfinite(v) || !std::isfinite(step) || !(step > 0.0))
        return std::numeric_limits<double>::infinity();
    return std::abs(v - std::max(std::round(v / step), 1.0) * step);
}

// The tolerance is capped at 8 % of the step. Without the cap a tiny step would accept nearly any
// change: a step of 0.0008 has a multiple within 0.0004 of every larger value.
bool fits_step(double v, double step, double tolerance) {
    const double rel = 0.08 * step;
    return step_residual(v, step) <= (std::isnan(rel) ? tolerance : std::min(tolerance, rel));
}

// A smoothly decaying turn: each change between 35 % and 97 % of the one before.
bool decays(double a, double b, double c, double now) {
    // Takes three earlier changes, oldest first, and the current one. 2.0, 1.6, 1.2, 0.9 qualifies
    // with ratios of 0.8, 0.75 and 0.75. check_mouse_step leaves such an axis unjudged.
    return now >= 0.005 && now < 3.0 && a < 4.0 && b >= 0.35 * a && b <= 0.97 * a &&
           c >= 0.35 * b && c <= 0.97 * b && now >= 0.35 * c && now <= 0.97 * c;
}

// None means the axis was not judged and moves no buffer. Fit lowers the buffer, unless the other
// axis gives Mismatch, which raises it.
enum class StepDecision { None, Fit, Mismatch };

// Mouse-step consistency: every change a whole multiple of the one learned step.
void check_mouse_step(PlayerCheckData& p, double ady, double adp, float prev_yaw, float prev_pitch,
                      float yaw, float pitch, bool attack_4s, std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const auto& steps = c.rotation_steps;
    bool pitch_smooth = false, yaw_smooth = false;
    // rotation_steps holds yaw and pitch changes of earlier packets; the current one is appended
    // by the caller after this check. Fewer than three give no decay verdict.
    if (steps.size() >= 3) {
        const std::size_t n = steps.size();
        pitch_smooth = decays(steps[n - 3].second, steps[n - 2].second, steps[n - 1].second, adp);
        yaw_smooth = decays(steps[n - 3].first, steps[n - 2].first, steps[n - 1].first, ady);
    }
    const double pitch_tol = angle_tolerance(
        std::max(std::abs(double(pitch)), std::abs(double(prev_pitch))), 16.0, 0.0004);
    const double yaw_tol =
        angle_tolerance(std::max(std::abs(double(yaw)), std::abs(double(prev_yaw))), 32.0, 0.0008);
    const bool pitch_ok = std::abs(pitch) < 85.0F && std::abs(prev_pitch) < 85.0F &&
                          !pitch_smooth && adp > 0.03 && adp < 12.0;
    if (pitch_ok) {
        // Despite its name, aim_errors collects accepted pitch changes here. The current change is
        // therefore the last sample in ps, and aim_errors must not hold more than kMaxStepSamples
        // entries, or the copy below would run past the array.
        c.aim_errors.push_back(adp);
    }
    std::array<double, kMaxStepSamples> ps{};
    // Zero when this packet's pitch is unusable, which also skips learning from the older samples.
    const std::size_t n = pitch_ok ? c.aim_errors.size() : 0;
    for (std::size_t i = 0; i < n; ++i) ps[i] = c.aim_errors[i];
    auto& step = c.mouse_quantum;
    // First learning of the step, from at least 6 pitch changes. Both axes are then judged against
    // this one value.
    if (!step && n >= 6)
        if (auto r = fit_mouse_quantum(ps.data(), n, pitch_tol, 0.75, false)) step = r->first;
    // Away from combat the step is just learned and no finding is made. If the current change no
    // longer fits, as after a sensitivity change, the newest 8 samples may supply a new step.
    if (!attack_4s) {
        if (pitch_ok && n >= 8 && step && !fits_step(adp, *step, pitch_tol))
            if (auto r = fit_mouse_quantum(ps.data() + (n - 8), 8, pitch_tol, 0.75, true))
                step = r->first;
        lower(c.aim_gcd_buffer, 0.5);
        return;
    }
    // From 512° on, float spacing is at least 0.00006, which would widen the yaw tolerance to
    // about 0.002.
    const bool yaw_ok = ady > 0.05 && ady < 15.0 && std::abs(yaw) < 512.0F &&
                        std::abs(prev_yaw) < 512.0F && !yaw_smooth;
    // A re-fit of the newest 8, else of all with 65 %, the current change required.
    auto refit = [](const double* s, std::size_t count, double tol) {
        // count must be at least 8, or the unsigned subtraction wraps; both callers check this
        // first.
        auto r = fit_mouse_quantum(s + (count - 8), 8, tol, 0.75, true);
        if (!r) r = fit_mouse_quantum(s, count, tol, 0.65, true);
        return r;
    };
    StepDecision pd = StepDecision::None, yd = StepDecision::None;
    double p_res = 0.0, y_res = 0.0;
    if (pitch_ok) {
        if (step) {
            if (fits_step(adp, *step, pitch_tol)) {
                pd = StepDecision::Fit;
            } else if (n >= 8) {
                const auto cand = refit(ps.data(), n, pitch_tol);
                // The step is shared by both axes, so a re-fit from pitch must also explain the
                // current yaw change if that is usable. Otherwise the old step stays and the
                // change is a mismatch.
                if (cand && (!yaw_ok || fits_step(ady, cand->first, yaw_tol))) {
                    step = cand->first;
                    pd = StepDecision::Fit;
                } else {
                    pd = StepDecision::Mismatch;
                    p_res = step_residual(adp, *step);
                }
            }
        } else if (n > 7) {
            if (auto r = fit_mouse_quantum(ps.data(), n, pitch_tol, 0.65, false)) {
                // A looser fit clears the player for this packet, but the step is stored just when
                // 75 % of the samples match. Of 12 samples, 8 give a Fit without storing and 9
                // store it.
                if (static_cast<double>(r->second) >= 0.75 * static_cast<double>(n))
                    step = r->first;
                pd = StepDecision::Fit;
            } else if (step_fit_can_judge(ps.data(), n)) {
                // With no learned step there is nothing to measure against, so the reported
                // residual stays 0.
                pd = StepDecision::Mismatch;
            }
        }
    }
    if (yaw_ok) {
        // Holds up to 23 earlier yaw changes plus the current one, so kMaxStepSamples must be at
        // least 24. The loop walks back from the newest change, and the reverse restores
        // oldest-to-newest order, which refit relies on when it takes the last 8.
        std::array<double, kMaxStepSamples> ys{};
        std::size_t ny = 0;
        for (std::size_t i = steps.size(); i-- > 0 && ny < 23;)
            if (steps[i].first > 0.05F && steps[i].first < 15.0F) ys[ny++] = steps[i].first;
        std::reverse(ys.begin(), ys.begin() + static_cast<std::ptrdiff_t>(ny));
        ys[ny++] = ady;
        // The pitch part above may just have replaced the step, so yaw is judged against the new
        // one.
        if (step) {
            if (fits_step(ady, *step, yaw_tol)) {
                yd = StepDecision::Fit;
            } else if (ny >= 8) {
                const auto cand = refit(ys.data(), ny, yaw_tol);
                if (cand && (!pitch_ok || fits_step(adp, cand->first, pitch_tol))) {
                    step = cand->first;
                    yd = StepDecision::Fit;
                } else {
                    yd = StepDecision::Mismatch;
                    y_res = step_residual(ady, *step);
                }
            }
        } else if (ny > 7) {
            // A yaw fit without a learned step is not stored; the first step comes from pitch
            // alone.
            if (fit_mouse_quantum(ys.data(), ny, yaw_tol, 0.65, false))
                yd = StepDecision::Fit;
            else if (step_fit_can_judge(ys.data(), ny))
                yd = StepDecision::Mismatch;
        }
    }
    const bool pitch_bad = pd == StepDecision::Mismatch;
    // A mismatch on either axis outweighs a fit on the other, and pitch is the one reported if
    // both fail.
    if (pitch_bad || yd == StepDecision::Mismatch) {
        const char* axis = pitch_bad ? "pitch" : "yaw";
        const double res = pitch_bad ? p_res : y_res;
        const double delta = pitch_bad ? adp : ady;
        // From 0 it takes 8 mismatches in a row to reach a finding. The buffer then drops to 4.5,
        // so 4 more raise the next one, while each fit takes 0.75 off.
        c.aim_gcd_buffer = std::min(c.aim_gcd_buffer + 1.0, 12.0);
        if (c.aim_gcd_buffer >= 8.0) {
            c.aim_gcd_buffer = 4.5;
            out.push_back(killaura(
                2.5,
                fmt::format("Aim-GCD: non-quantized float rotation ({}) res={:.6f} delta={:.4f}",
                            axis, res, delta),
                fmt::format("非鼠标量化视角旋转 (Aim-GCD {}) 残差={:.6f} delta={:.4f}", axis, res,
                            delta)));
        }
    } else if (pd == StepDecision::Fit || yd == StepDecision::Fit) {
        lower(c.aim_gcd_buffer, 0.75);
    }
}

// One look packet's turn as the aim checks read it.
struct Turn {
    std::uint64_t move;  // the client tick
    std::uint64_t now_ms;
    float prev_yaw, prev_pitch, yaw, pitch;
    // dyaw is wrapped to the short way round and dpitch is a plain difference, both signed; ady
    // and adp are their absolute values.
    double dyaw, dpitch, ady, adp;
    bool attack_2s, attack_4s;  // an attack within 2 and 4 seconds
    bool extra;                 // the timer's duplicate pose packet
    double turn;                // degrees between the looks
    Vec3 after;                 // the new look
};

// Ends all three watches at once, so a snap-back already dealt with is not counted again by the
// exit or return checks.
void clear_watches(CombatWorldState& c) {
    c.pending_look_check_tick = 0;
    c.wide_angle_attack.reset();
    c.off_angle_attack.reset();
}

void expire_silent_aim_watches(CombatWorldState& c, std::uint64_t move) {
    // The silent-aim watches live a few moves.
    if (c.pending_look_check_tick != 0 && move > plus(c.pending_look_check_tick, 3)) {
        // Tick 0 stands for no watch. A watch set at move 100 is still alive at 103 and ends at
        // 104, and running out without a snap-back takes 0.5 off the buffer.
        c.pending_look_check_tick = 0;
        lower(c.silent_snap_buffer, 0.5);
    }
    if (c.off_angle_attack) {
        const auto& [start, look, refresh] = *c.off_angle_attack;
        // An episode ends 25 moves after its last refresh, and 100 moves after its start even if
        // it keeps being refreshed.
        if (move > plus(refresh, 25) || move > plus(start, 100)) c.off_angle_attack.reset();
    }
    if (c.wide_angle_attack && move > plus(c.wide_angle_attack->client_tick, 3)) {
        c.wide_angle_attack.reset();
        lower(c.silent_vreturn_buffer, 0.5);
    }
}

// Snapping back to the look held before a silent-aim attack. Gives whether
// it was found.
bool check_snap_back(PlayerCheckData& p, const Turn& r, std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const std::uint64_t move = r.move;
    const float prev_pitch = r.prev_pitch, pitch = r.pitch;
    const double turn = r.turn;
    const Vec3& after = r.after;
    bool handled = false;
    // The attack must have left a watch and the turn must be at least 25°. Looks within 5° of
    // straight up or down are left out, since yaw hardly moves the look direction there.
    if (c.pending_look_check_tick != 0 && turn >= 25.0 && std::abs(prev_pitch) < 85.0F &&
        std::abs(pitch) < 85.0F && std::abs(c.attack_look_pitch) < 85.0F) {
        const std::uint64_t k = since(move, c.pending_look_check_tick);
        // How far the new look is from the look stored with the attack; small means the player
        // returned to it.
        const double back_err =
            angle_between(look_vector(c.attack_look_yaw, c.attack_look_pitch), after);
        const double m = std::max(double(c.attack_look_angle), 25.0);
        const bool big = turn >= 60.0 && m >= 60.0;
        // A large turn landing within 5° in under 3 moves is enough for a finding by itself. The
        // branch after it takes the weaker cases, which must repeat.
        if (k < 3 && back_err <= 5.0 && big) {
            clear_watches(c);
            handled = true;
            out.push_back(killaura(
                3.5,
                fmt::format("SilentSnapBack: instant snap-back jump={:.1f}° back_err={:.1f}°", turn,
                            back_err),
                fmt::format("静默回正瞬转自瞄 (SilentSnapBack) 回转={:.1f}° 误差={:.1f}°", turn,
                            back_err)));
        } else if ((k < 3 && ((big && back_err <= 12.0) || back_err <= 5.0)) ||
                   (k == 3 && back_err <= 12.0 && big)) {
            clear_watches(c);
            handled = true;
            // The first weak case brings the buffer to 1.0 and reports nothing; a second brings it
            // to 2.0 and does. It then stays at 1.1, so one more suffices unless it was lowered in
            // between: after one 0.5 reduction the next case reaches just 1.6.
            c.silent_snap_buffer = std::min(c.silent_snap_buffer + 1.0, 8.0);
            if (c.silent_snap_buffer >= 1.85) {
                c.silent_snap_buffer = 1.1;
                out.push_back(killaura(
                    3.0,
                    fmt::format("SilentSnapBack: repeated snap-back jump={:.1f}° back_err={:.1f}°",
                                turn, back_err),
                    fmt::format("重复静默回正自瞄 (SilentSnapBack) 回转={:.1f}° 误差={:.1f}°", turn,
                                back_err)));
            }
        }
    }
    return handled;
}

// Leaving a silent-aim episode by snapping back to where it began. Gives
// whether it was found.
bool check_exit_snap(PlayerCheckData& p, const Turn& r, std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const std::uint64_t move = r.move;
    const float prev_pitch = r.prev_pitch, yaw = r.yaw, pitch = r.pitch;
    const double turn = r.turn;
    bool handled = false;
    if (c.off_angle_attack) {
        // start and refresh are move numbers, and look is the yaw and pitch held when the episode
        // began.
        const auto [start, look, refresh] = *c.off_angle_attack;
        const auto [ep_yaw, ep_pitch] = look;
        if (std::abs(prev_pitch) < 85.0F && std::abs(ep_pitch) < 85.0F && move > start &&
            move - start <= 100 && std::abs(pitch) < 85.0F && turn >= 40.0) {
            const std::uint64_t k = move - start;
            // Wrapped, so yaws of 179 and -179 are 2° apart, not 358°.
            const double yaw_err = std::abs(wrap180(double(yaw) - double(ep_yaw)));
            const double pitch_err = std::abs(double(pitch) - double(ep_pitch));
            // A near-exact return after a turn of 90° or more, within 60 moves, is reported at
            // once. A looser one goes into the buffer below.
            if (k <= 60 && pitch_err <= 0.5 && turn >= 90.0 && yaw_err <= 1.0) {
                c.off_angle_attack.reset();
                handled = true;
                out.push_back(
                    killaura(3.0,
                             fmt::format("SilentExitSnap: continuous silent release jump={:.1f}° "
                                         "yaw_err={:.1f}° pitch_err={:.1f}°",
                                         turn, yaw_err, pitch_err),
                             fmt::format("持续静默旋转退出回正 (SilentExitSnap) 回转={:.1f}° "
                                         "误差=({:.1f}°,{:.1f}°)",
                                         turn, yaw_err, pitch_err)));
            } else if (pitch_err <= 1.2 && yaw_err <= 2.5) {
                c.off_angle_attack.reset();
                handled = true;
                // The same buffer as in check_snap_back, so one weak snap-back and one weak exit
                // together can reach a finding.
                c.silent_snap_buffer = std::min(c.silent_snap_buffer + 1.0, 8.0);
                if (c.silent_snap_buffer >= 1.85) {
                    c.silent_snap_buffer = 1.1;
                    out.push_back(killaura(
                        2.5,
                        fmt::format(
                            "SilentExitSnap: repeated exit snap-back jump={:.1f}° yaw_err={:.1f}°",
                            turn, yaw_err),
                        fmt::format("重复静默退出回正 (SilentExitSnap) 回转={:.1f}° 误差={:.1f}°",
                                    turn, yaw_err)));
                }
            }
        }
    }
    return handled;
}

// A wide turn at an attack and straight back to the look before it. Gives
// whether the look returned.
bool check_wide_return(PlayerCheckData& p, const Turn& r, std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const std::uint64_t move = r.move;
    const float pitch = r.pitch;
    const double turn = r.turn;
    const Vec3& after = r.after;
    const std::uint64_t now_ms = r.now_ms;
    const bool extra = r.extra;
    bool returned = false;
    // The first comparison guards the unsigned subtractions after it. The return must come 1 to 3
    // moves after the attack, the span in which expire_silent_aim_watches keeps the record.
    if (c.wide_angle_attack && move >= c.wide_angle_attack->client_tick &&
        move - c.wide_angle_attack->client_tick >= 1 &&
        move - c.wide_angle_attack->client_tick <= 3) {
        // A copy, because the optional is reset below while the record's target, angle and looks
        // are still read.
        const auto rec = *c.wide_angle_attack;
        const auto& [a_yaw, a_pitch, p_yaw, p_pitch] = rec.look_and_direction;
        const double return_angle = angle_between(look_vector(p_yaw, p_pitch), after);
        const double back_err = angle_between(look_vector(a_yaw, a_pitch), after);
        // The look must have left the attack direction by at least 40° and come within 6° of the
        // one held before it.
        if (return_angle >= 40.0 && back_err <= 6.0) {
            returned = true;
            c.wide_angle_attack.reset();
            // Stronger evidence: pitch swung at least 8° away for the attack and came back to
            // within 0.8°.
            const bool pitch_return = std::abs(pitch) < 85.0F && std::abs(a_pitch) < 85.0F &&
                                      std::abs(p_pitch) < 85.0F &&
                                      std::abs(double(pitch) - double(a_pitch)) <= 0.8 &&
                                      std::abs(double(p_pitch) - double(a_pitch)) >= 8.0;
            // A return in pitch counts 1.2 by itself. One in yaw alone counts 1.0, and just when
            // the previous return was on the same target at most 2500 ms ago. Three pitch returns
            // give 1.2, 2.4 and 3.6, which passes 3.0; with yaw alone it takes four, since the
            // first counts nothing.
            double inc = 0.0;
            if (pitch_return)
                inc = 1.2;
            else if (c.snap_back_target && c.silent_vreturn_ms != 0 &&
                     *c.snap_back_target == rec.target &&
                     since(now_ms, c.silent_vreturn_ms) <= 2500)
                inc = 1.0;
            // Stored after the comparison above, which needs the previous return's target and
            // time.
            c.snap_back_target = rec.target;
            c.silent_vreturn_ms = now_ms;
            if (inc > 0.0) {
                c.silent_vreturn_buffer = std::min(c.silent_vreturn_buffer + inc, 8.0);
                if (c.silent_vreturn_buffer >= 3.0) {
                    c.silent_vreturn_buffer = 1.5;
                    out.push_back(killaura(
                        3.0,
                        fmt::format("SilentVReturn: repeated smooth silent turn-and-return "
                                    "swing={:.1f}° back_err={:.1f}°",
                                    rec.angle, back_err),
                        fmt::format(
                            "平滑静默回正自瞄 (SilentVReturn) 转角={:.1f}° 回正误差={:.1f}°",
                            rec.angle, back_err)));
                }
            } else if (!extra && turn >= 15.0) {
                lower(c.silent_vreturn_buffer, 0.5);
            }
        }
    }
    // True even when nothing was reported, so the caller does not lower the buffer for the same
    // turn.
    return returned;
}

void check_constant_aim(PlayerCheckData& p, const Turn& r, double prev_dyaw, double prev_dpitch,
                        std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const double dyaw = r.dyaw, dpitch = r.dpitch, ady = r.ady, adp = r.adp;
    const bool attack_2s = r.attack_2s;
    // Turning by exactly the same step, packet after packet. A packet read
    // after a gap is judged against the step before it: a busy server reads a
    // connection's backlog late, in a burst, and each packet of it is still
    // one tick of the client's turn.
    if (ady < 1.45) {
        lower(c.aim_constant_buffer, 0.5);
    } else {
        // Change of the turn itself from packet to packet; near 0 on both axes means a constant
        // turning speed.
        const double d_yaw = std::abs(dyaw - prev_dyaw);
        const double d_pitch = std::abs(dpitch - prev_dpitch);
        // The buffer may fill outside combat, but a finding needs an attack within 2 seconds. From
        // 0, the linear case needs 5 packets at 1.0 and the single-axis case 12 at 0.44, as 11
        // reach just 4.84.
        auto constant = [&](double add, const char* en, const char* zh) {
            c.aim_constant_buffer = std::min(c.aim_constant_buffer + add, 8.0);
            if (attack_2s && c.aim_constant_buffer >= 5.0) {
                c.aim_constant_buffer = 2.5;
                out.push_back(killaura(
                    2.0, fmt::format("Aim-Constant: {} dyaw={:.4f} dpitch={:.4f}", en, ady, adp),
                    fmt::format("{} (Aim-Constant) dyaw={:.4f} dpitch={:.4f}", zh, ady, adp)));
            }
        };
        // The linear case needs pitch to move by at least 0.45 as well. A pure yaw turn falls to
        // the next test, which counts less and asks for a recent attack.
        if (d_pitch < 0.001 && d_yaw < 0.001 && adp >= 0.45)
            constant(1.0, "linear rotation", "线性恒速自瞄");
        else if (attack_2s && ady <= 30.0 && d_yaw < 0.015 && adp < 0.01)
            constant(0.44, "single-axis constant yaw", "单轴恒速水平自瞄");
        else
            lower(c.aim_constant_buffer, 0.5);
    }
}

void check_target_tracking(PlayerCheckData& p, const Turn& r,
                           const std::optional<AimTarget>& target,
                           std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const float yaw = r.yaw;
    const double turn = r.turn;
    const Vec3& after = r.after;
    const double dyaw = r.dyaw, ady = r.ady, adp = r.adp;
    const bool attack_2s = r.attack_2s;
    // Tracking the fought target.
    if (attack_2s && target) {
        const Aabb& box = target->box;
        const Vec3 center = box_center(box);
        // Second aim point, 1.55 above the feet but not above the top of the box, for targets
        // lower than that.
        const Vec3 chest{center.x, std::min(box.min_y + 1.55, box.max_y), center.z};
        const Vec3 eye{p.location.x,
                       p.location.y + single_eye_height(p.sneaking, static_cast<std::int32_t>(
                                                                        p.protocol_version)),
                       p.location.z};
        const double dx = center.x - p.location.x, dz = center.z - p.location.z;
        const double h = std::sqrt(dx * dx + dz * dz);
        // Set by the previous packet when it snapped onto the target. An almost still packet now
        // counts as a dead stop; a turn of exactly nothing is handled in
        // analyze_rotation_packet_with_target, before this check runs.
        if (p.look_changed) {
            if (ady < 0.04 && adp < 0.04) {
                c.snap_stop_buffer = std::min(c.snap_stop_buffer + 1.0, 8.0);
                if (c.snap_stop_buffer >= 3.0) {
                    c.snap_stop_buffer = 1.5;
                    out.push_back(killaura(
                        2.5,
                        fmt::format("Aim-SnapStop: instant target snap followed by dead stop "
                                    "(dyaw={:.4f})",
                                    ady),
                        fmt::format("瞬转锁敌急停 (Aim-SnapStop dyaw={:.4f})", ady)));
                }
            } else {
                lower(c.snap_stop_buffer, 0.5);
            }
        }
        // Overwritten after the test above has used it. It arms the next packet when this one
        // turned at least 45° and ended within 3° of the target's center or chest.
        p.look_changed = turn >= 45.0 && h > 1.2 &&
                         std::min(angle_to(after, minus(center, eye)),
                                  angle_to(after, minus(chest, eye))) <= 3.0;
        if (h >= 1.2 && h <= 5.0) {
            const std::uint32_t tid = c.previous_target ? c.previous_target->entity_id : 0;
            bool moved = false;
            // A sample from another target is ignored, since the jump between two targets is not
            // movement.
            if (c.aim_track_sample && std::get<1>(*c.aim_track_sample) == tid) {
                const auto [rx, rz] = std::get<0>(*c.aim_track_sample);
                const double mx = center.x - rx, mz = center.z - rz;
                // Movement across the line of sight: the cross product divided by the distance.
                // For a target 3 blocks ahead on z, a shift of 0.1 in x gives 0.1 and counts; the
                // same shift along z gives 0 and does not.
                moved = std::abs(mz * dx - mx * dz) / h >= 0.05;
            }
            c.aim_track_sample = std::tuple{std::pair{center.x, center.z}, tid, 0.0};
            // Yaw that would face the target: 0 towards +z and -90 towards +x.
            const double target_yaw = std::atan2(-dx, dz) * 180.0 / std::numbers::pi;
            if (c.prev_rotation && moved) {
                // prev_rotation holds the target's bearing at the previous packet, not the
                // player's yaw, so this is how far the bearing turned. Changes under 1.2° or over
                // 35° are not judged.
                const double d_target = wrap180(target_yaw - *c.prev_rotation);
                if (std::abs(d_target) >= 1.2 && std::abs(d_target) <= 35.0) {
                    const double err = std::abs(wrap180(double(yaw) - target_yaw));
                    const double vel_err = std::abs(dyaw - d_target);
                    // Both must hold: the player's turn equals the bearing's turn within 0.35°,
                    // and the look ends within 0.75° of the center.
                    if (vel_err <= 0.35 && err <= 0.75) {
                        c.aim_lock_buffer = std::min(c.aim_lock_buffer + 1.0, 18.0);
                        // Counts the degrees followed, so many tiny corrections do not suffice. At
                        // 1.5° per packet the count of 10 is reached with 15° followed, and the
                        // finding waits for the 15th packet, at 22.5°.
                        c.aim_lock_hold = std::min(c.aim_lock_hold + std::abs(d_target), 180.0);
                        if (c.aim_lock_buffer >= 10.0 && c.aim_lock_hold >= 22.0) {
                            c.aim_lock_buffer = 5.0;
                            c.aim_lock_hold = 10.0;
                            out.push_back(killaura(
                                2.5,
                                fmt::format("Aim-Lock: zero-lag target tracking err={:.2f}° "
                                            "vel_err={:.2f}°",
                                            err, vel_err),
                                fmt::format("零延迟锁敌追踪 (Aim-Lock 误差={:.2f}° 速度差={:.2f}°)",
                                            err, vel_err)));
                        }
                    } else {
                        // A clear miss costs 0.35 and a near one 0.1. The degrees followed are
                        // forgotten once the buffer is empty.
                        lower(c.aim_lock_buffer, vel_err > 0.8 || err > 1.5 ? 0.35 : 0.1);
                        if (c.aim_lock_buffer == 0.0) c.aim_lock_hold = 0.0;
                    }
                }
            }
            c.prev_rotation = target_yaw;
        } else {
            // Outside 1.2 to 5 blocks the samples are dropped, so a later bearing is not compared
            // with one from before the gap.
            c.prev_rotation.reset();
            c.aim_track_sample.reset();
        }
    } else {
        // Without a recent attack or a target, tracking starts afresh. The snap-stop and lock
        // buffers keep their values.
        p.look_changed = false;
        c.prev_rotation.reset();
        c.aim_track_sample.reset();
    }
}

}  // namespace

std::vector<CombatFinding> analyze_rotation_packet_with_target(
    PlayerCheckData& p, float prev_yaw, float prev_pitch, float yaw, float pitch,
    std::uint64_t now_ms, const std::optional<AimTarget>& target) {
    std::vector<CombatFinding> out;
    // Non-finite angles return before any state is touched; a NaN stored in the history or the
    // buffers would spoil later packets.
    if (!std::isfinite(prev_yaw) || !std::isfinite(prev_pitch) || !std::isfinite(yaw) ||
        !std::isfinite(pitch))
        return out;
    CombatWorldState& c = p.combat;
    const std::uint64_t move = p.client_tick_count;
    // The timer's duplicate pose packet is the client's extra packet outside its tick.
    const bool extra = p.duplicate_pose_packet;
    // The first packet also records the look before it, dated one move earlier, so the history
    // starts with both ends of the turn.
    if (c.rotation_history_len == 0) push_look(c, prev_yaw, prev_pitch, move == 0 ? 0 : move - 1);

    const double dyaw = wrap180(double(yaw) - double(prev_yaw));
    const double dpitch = double(pitch) - double(prev_pitch);
    const double ady = std::abs(dyaw), adp = std::abs(dpitch);
    const bool attacked = c.last_attack_ms != 0;
    const bool attack_2s = attacked && since(now_ms, c.last_attack_ms) < 2001;
    const bool attack_4s = attacked && since(now_ms, c.last_attack_ms) < 4001;
    // Movement packets not arriving every tick.
    const bool stalled = (p.last_clean_move_ms != 0 && since(now_ms, p.last_clean_move_ms) > 120) ||
                         (p.has_moved && p.last_move_interval_ms >= 121);

    // Runs first, so the checks below see just watches that are still alive.
    expire_silent_aim_watches(c, move);

    if (ady < 1e-6 && adp < 1e-6) {
        if (!extra) {
            // Reads and clears the mark in one go, so one snap gives at most one stop. The
            // duplicate pose packet is skipped, as it says nothing about the tick's turning.
            if (std::exchange(p.look_changed, false) && attack_2s) {
                c.snap_stop_buffer = std::min(c.snap_stop_buffer + 1.0, 8.0);
                if (c.snap_stop_buffer >= 3.0) {
                    c.snap_stop_buffer = 1.5;
                    out.push_back(killaura(
                        2.5, "Aim-SnapStop: instant target snap followed by zero-inertia dead stop",
                        "瞬转锁敌急停 (Aim-SnapStop)"));
                }
            }
            // A tick without turning breaks a run of equal turns, so the next turn is compared
            // with 0.
            p.last_dyaw = p.last_dpitch = 0.0F;
        }
        if (!attack_2s) {
            c.prev_rotation.reset();
            c.aim_track_sample.reset();
        }
        push_look(c, yaw, pitch, move);
        return out;
    }

    const Vec3 before = look_vector(prev_yaw, prev_pitch);
    const Vec3 after = look_vector(yaw, pitch);
    const double turn = angle_between(before, after);
    if (turn >= 25.0) {
        // Kept at 1 or more, so a snap at move 0 does not store 0.
        c.snap_tick = std::max<std::uint64_t>(move, 1);
        c.snap_ms = now_ms;
        c.snap_from_yaw = prev_yaw;
        c.snap_from_pitch = prev_pitch;
        c.snap_angle = static_cast<float>(turn);
    }
    // Read before the line below may clear them: after a stall the constant-turn check still
    // compares with the turn before the gap.
    const double prev_dyaw = p.last_dyaw, prev_dpitch = p.last_dpitch;
    if (stalled && !extra) p.last_dyaw = p.last_dpitch = 0.0F;
    const Turn r{move, now_ms, prev_yaw,  prev_pitch, yaw,   pitch, dyaw, dpitch,
                 ady,  adp,    attack_2s, attack_4s,  extra, turn,  after};
    // The exit check is skipped once a snap-back was handled, so one turn is not counted by both.
    const bool handled = check_snap_back(p, r, out) || check_exit_snap(p, r, out);
    // An ordinary turn of 10° to 25° with no attack look pending speaks against silent aim and
    // lowers the buffer.
    if (!handled && !extra && turn >= 10.0 && turn < 25.0 && !c.pending_attack_look)
        lower(c.silent_snap_buffer, 0.5);
    const bool returned = !handled && check_wide_return(p, r, out);
    if (!returned && !extra && turn >= 15.0) lower(c.silent_vreturn_buffer, 0.5);

    // The duplicate packet takes part in the silent-aim checks above, but not in those that
    // compare one tick's turn with another's.
    if (extra) {
        push_look(c, yaw, pitch, move);
        return out;
    }
    // Skipped when packets did not arrive every tick.
    if (!stalled) check_mouse_step(p, ady, adp, prev_yaw, prev_pitch, yaw, pitch, attack_4s, out);

    check_constant_aim(p, r, prev_dyaw, prev_dpitch, out);
    check_target_tracking(p, r, target, out);

    // An axis that did not move keeps its earlier value, or 0 after a stall.
    if (ady > 1e-6) p.last_dyaw = static_cast<float>(dyaw);
    if (adp > 1e-6) p.last_dpitch = static_cast<float>(dpitch);
    // Appended last, because check_mouse_step treats the stored changes as earlier ones and adds
    // the current change itself.
    c.rotation_steps.push_back({static_cast<float>(ady), static_cast<float>(adp)});
    push_look(c, yaw, pitch, move);
    return out;
}

// Without a target, a packet that turns and is not the duplicate clears the tracking samples and
// the snap mark, so mixing this call with the targeted one interrupts tracking.
std::vector<CombatFinding> analyze_rotation_packet(PlayerCheckData& p, float prev_yaw,
                                                   float prev_pitch, float yaw, float pitch,
                                                   std::uint64_t now_ms) {
    return analyze_rotation_packet_with_target(p, prev_yaw, prev_pitch, yaw, pitch, now_ms,
                                               std::nullopt);
}

}  // namespace orvane::anticheat
