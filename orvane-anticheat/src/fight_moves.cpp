// Moves made in a fight. A kill aura turns the head to its target in the
// packets while the client still walks where the player looks on screen, and
// a client that keeps its sprint through a hit skips the game's 0.6 slowdown.
#include "fight_moves.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

#include <cmath>

#include <fmt/format.h>

namespace orvane::anticheat {

using namespace types::versions;
namespace {

double wrapped_degrees(double d) {
    if (!std::isfinite(d)) return 0.0;
    d = std::fmod(d + 180.0, 360.0);
    if (d < 0) d += 360.0;
    return d - 180.0;
}

std::uint64_t age(std::uint64_t now, std::uint64_t t) {
    return now > t ? now - t : 0;
}

bool recent(std::uint64_t now, std::uint64_t t) {
    return t != 0 && age(now, t) < 151;
}

MovementViolationKind silent_rotation_finding(bool sprint, double yaw_diff, double wasd_res) {
    const char* label = sprint ? "SilentSprint" : "SilentStrafe";
    return {MovementKind::KillAura,
            fmt::format("{}: movement-yaw desync in combat (yaw_diff={:.1f}°, wasd_res={:.3f})",
                        label, yaw_diff, wasd_res),
            fmt::format("静默旋转移动朝向不同步 ({} 偏角={:.1f}° WASD偏差={:.3f})", label, yaw_diff,
                        wasd_res),
            label, 2.5};
}

// Whether the move may be judged for its movement yaw at all: no knockback
// in play, a fight going on, and nothing else that bends a walk.
bool rotation_considered(const PlayerCheckData& p, const FightMove& m, const SearchBest& best) {
    const MediumInfo& med = m.medium;
    if (!p.pending_knockbacks.empty() || !p.confirmed_knockbacks.empty()) return false;
    if (m.knockback_finding || m.knockback_matched || !p.next_motion_valid) return false;
    if (p.knockback_grace_ticks != 0 || m.loose || m.ctx.no_recent_attack) return false;
    if (!m.ctx.on_ground && (p.knockback_h_remaining > 0 || p.knockback_v_remaining > 0 ||
                             !p.pending_vertical_kbs.empty()))
        return false;
    if (med.in_lava || med.in_web || med.on_climbable || m.in_water || med.on_ice || p.was_on_ice ||
        med.on_soul_sand || med.on_slime || med.on_bed)
        return false;
    if (m.h <= 0.1 || m.pushed || m.item_use || p.using_item ||
        recent(m.now_ms, p.item_use_started_ms) || recent(m.now_ms, p.sneak_changed_ms))
        return false;
    return !p.collided_horizontally && !best.sim.collision.collided_horizontally &&
           !best.sim.collision.stepped && best.v_res <= 0.015 && best.h_res > 0.022;
}

}  // namespace

bool weigh_silent_rotation(PlayerCheckData& p, const FightMove& m, SearchBest& best,
                           std::vector<MovementViolationKind>& findings) {
    bool adopted = false;
    if (best.has() && rotation_considered(p, m, best)) {
        bool explained = false;
        if (m.attack_near && !m.attack_tick) {
            // A hit of the tick before may have slowed this one.
            SearchBest slowed;
            search_inputs_for_base(m.ctx, m.previous, m.dx, m.dy, m.dz, true, false, p.was_in_web,
                                   slowed);
            if (slowed.has() && slowed.res <= 0.015 && slowed.h_res <= 0.015) {
                best = slowed;
                explained = true;
            }
        }
        if (!explained) {
            const SilentStrafeFit fit =
                probe_silent_strafe_yaw(m.ctx, m.previous, m.dx, m.dy, m.dz, m.attack_tick);
            if (fit.best.has() && fit.best.res <= 0.018 && fit.best.h_res <= 0.015 &&
                !fit.best.sim.collision.collided_horizontally) {
                const double yaw_diff =
                    std::fabs(wrapped_degrees(fit.yaw - static_cast<double>(m.ctx.yaw)));
                const bool silent_sprint = p.sprinting && yaw_diff > 55.0;
                // Keys held together walk at whole multiples of 45 degrees off the look.
                const double r = std::fmod(yaw_diff, 45.0);
                if (std::min(r, 45.0 - r) >= 12.0 || silent_sprint) {
                    const double wasd_res = best.h_res;
                    best = fit.best;
                    adopted = true;
                    p.silent_rotation_buffer = std::min(p.silent_rotation_buffer + 1.0, 10.0);
                    if (p.silent_rotation_buffer >= 3.0) {
                        p.silent_rotation_buffer = 1.5;
                        findings.push_back(
                            silent_rotation_finding(silent_sprint, yaw_diff, wasd_res));
                    }
                }
            }
        }
    }
    if (!adopted && best.has() && best.h_res <= 0.015)
        p.silent_rotation_buffer = std::max(p.silent_rotation_buffer - 0.35, 0.0);
    return adopted;
}

void weigh_kept_sprint(PlayerCheckData& p, const FightMove& m, const SearchBest& best,
                       bool rotation_adopted, std::vector<MovementViolationKind>& findings) {
    const MediumInfo& med = m.medium;
    // From 1.9 a sprint hit slows only when the attack has recharged, which
    // the server does not see: an uncharged hit keeps the sprint in the game.
    if (m.ctx.protocol >= v1_9) return;
    const bool hit = (m.attack_tick && m.h > 0.2) || (p.attacked_since_move && m.h > 0.23);
    if (!hit || !p.sprint_attacked || p.knockback_grace_ticks != 0 || med.on_ice || p.was_on_ice ||
        p.speed_level != 0 || m.in_water || rotation_adopted || m.knockback_matched ||
        med.in_lava || med.in_web || med.on_climbable || !best.has())
        return;
    SearchBest slowed;
    search_inputs_for_base(m.ctx, m.previous, m.dx, m.dy, m.dz, true, true, p.was_in_web, slowed);
    if (!slowed.has()) return;
    if (slowed.h_res > 0.045 && best.h_res < 0.015) {
        p.keep_sprint_buffer += 1.0;
        if (p.keep_sprint_buffer >= 3.0)
            findings.push_back(
                {MovementKind::Speed,
                 fmt::format("missing 0.6x attack slowdown (slow_res={:.3f}, kept_res={:.3f})",
                             slowed.h_res, best.h_res),
                 fmt::format("攻击未触发 0.6x 疾跑减速 KeepSprint (slow_res={:.3f})", slowed.h_res),
                 "KeepSprint", 1.5});
    } else {
        p.keep_sprint_buffer = std::max(p.keep_sprint_buffer - 0.5, 0.0);
    }
}

}  // namespace orvane::anticheat
