// One predicted movement tick: the start state, the bases, the input search
// with its alternative hypotheses, the judgement and the carry-over.
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "fight_moves.hpp"
#include "hypotheses.hpp"
#include "orvane/anticheat/prediction.hpp"

namespace orvane::anticheat {
namespace {

constexpr double kDrag = 0.9800000190734863;
constexpr double kGroundVy = -0.0784000015258789;
constexpr double kDeg = 0.017453292519943295;

bool usable(const types::Location& l) {
    return std::isfinite(l.x) && std::isfinite(l.y) && std::isfinite(l.z) &&
           std::fabs(l.x) <= 30000000.0 && std::fabs(l.y) <= 30000000.0 &&
           std::fabs(l.z) <= 30000000.0 && std::isfinite(l.yaw) && std::isfinite(l.pitch);
}

// What a move without a cache reads: built once, where a cache on the stack cleared its
// 216 cells on every move, the ones that bring their own too.
constexpr LocalWorldCache kNoBlocks{};

Aabb box_at(const types::Location& l, double h) {
    return {l.x - 0.3, l.y, l.z - 0.3, l.x + 0.3, l.y + h, l.z + 0.3};
}

struct BaseList {
    std::array<MotionBase, 16> items{};
    std::size_t count = 0;
    void add(std::uint64_t kind, double vx, double vy, double vz) {
        if (count < items.size()) items[count++] = MotionBase{kind, 0, vx, vy, vz};
    }
};

MovementViolationKind fly(const char* label, double vl, double dy, double pred, double v_res) {
    if (v_res > 2.0) vl = std::max(vl, 6.0);
    const std::string_view l = label;
    MovementViolationKind f{MovementKind::Fly, {}, {}, label, vl};
    if (l == "WebFly") {
        f.detail_en = fmt::format("ascending in cobweb (dy={:.3f}, pred={:.3f})", dy, pred);
        f.detail_zh = fmt::format("蜘蛛网内异常上升 (dy={:.3f}, 预测={:.3f})", dy, pred);
    } else if (l == "LadderFastClimb") {
        f.detail_en = fmt::format("fast ladder climb (dy={:.3f}, pred={:.3f})", dy, pred);
        f.detail_zh = fmt::format("梯子快速攀爬 (dy={:.3f}, 预测={:.3f})", dy, pred);
    } else if (l == "WaterFly") {
        f.detail_en = fmt::format("illegal water ascent (dy={:.3f}, pred={:.3f})", dy, pred);
        f.detail_zh = fmt::format("水中异常飞行上升 (dy={:.3f}, 预测={:.3f})", dy, pred);
    } else if (l == "Jesus") {
        f.detail_en =
            fmt::format("walking/hovering on liquid surface (dy={:.3f}, pred={:.3f})", dy, pred);
        f.detail_zh = fmt::format("水面行走/悬浮 Jesus (dy={:.3f}, 预测={:.3f})", dy, pred);
    } else if (l == "Hover") {
        f.detail_en = fmt::format("mid-air hover (dy={:.3f}, pred={:.3f})", dy, pred);
        f.detail_zh = fmt::format("空中悬停 Hover (dy={:.3f}, 预测={:.3f})", dy, pred);
    } else if (l == "SlowGlide") {
        f.detail_en = fmt::format("slow glide descent (dy={:.3f}, pred={:.3f})", dy, pred);
        f.detail_zh = fmt::format("缓降滑翔 SlowGlide (dy={:.3f}, 预测={:.3f})", dy, pred);
    } else if (l == "LowGravity") {
        f.detail_en = fmt::format("low gravity descent (dy={:.3f}, pred={:.3f})", dy, pred);
        f.detail_zh = fmt::format("低重力下落 LowGravity (dy={:.3f}, 预测={:.3f})", dy, pred);
    } else {
        f.detail_en = fmt::format(
            "vertical physics mismatch (dy={:.3f}, pred={:.3f}, v_res={:.3f})", dy, pred, v_res);
        f.detail_zh = fmt::format("垂直运动预测偏差 (dy={:.3f}, 预测={:.3f})", dy, pred);
    }
    return f;
}

MovementViolationKind speed_finding(const char* label, double vl, double h, double h_res,
                                    double extra) {
    if (h_res > 3.0) vl = std::max(vl, 6.0);
    const std::string_view l = label;
    MovementViolationKind f{MovementKind::Speed, {}, {}, label, vl};
    if (l == "NoSlow") {
        f.detail_en = fmt::format("item-use speed bypass (h={:.3f}, h_res={:.3f})", h, h_res);
        f.detail_zh = fmt::format("使用物品无减速 NoSlow (速度={:.3f}, 偏差={:.3f})", h, h_res);
    } else if (l == "OmniSprint") {
        f.detail_en = fmt::format("non-forward sprinting (h={:.3f}, fwd_dot={:.3f}, h_res={:.3f})",
                                  h, extra, h_res);
        f.detail_zh = fmt::format("全向疾跑 OmniSprint (速度={:.3f}, 前向投影={:.3f})", h, extra);
    } else if (l == "AirStrafe") {
        f.detail_en = fmt::format("illegal mid-air direction change (dot={:.2f}, h_res={:.3f})",
                                  extra, h_res);
        f.detail_zh =
            fmt::format("空中异常变向 AirStrafe (点积={:.2f}, 偏差={:.3f})", extra, h_res);
    } else if (l == "WebSpeed") {
        f.detail_en =
            fmt::format("illegal cobweb horizontal speed (h={:.3f}, h_res={:.3f})", h, h_res);
        f.detail_zh = fmt::format("蜘蛛网内异常加速 (速度={:.3f}, 偏差={:.3f})", h, h_res);
    } else if (l == "WaterSpeed") {
        f.detail_en =
            fmt::format("illegal water horizontal speed (h={:.3f}, h_res={:.3f})", h, h_res);
        f.detail_zh = fmt::format("水中异常加速 (速度={:.3f}, 偏差={:.3f})", h, h_res);
    } else {
        f.detail_en = fmt::format("horizontal physics mismatch (h={:.3f}, h_res={:.3f})", h, h_res);
        f.detail_zh = fmt::format("水平运动预测偏差 (速度={:.3f}, 偏差={:.3f})", h, h_res);
    }
    return f;
}

MovementViolationKind step_finding(bool split, double dy, double max, double v_res) {
    if (split)
        return {MovementKind::Step,
                fmt::format("multi-packet split-step height exceeded (accum={:.3f}, max={:.2f})",
                            dy, max),
                fmt::format("分包异常跨步高度 (累计={:.3f}, 上限={:.2f})", dy, max), "SplitStep",
                2.0};
    return {
        MovementKind::Step,
        fmt::format("step height exceeded (dy={:.3f}, max={:.2f}, v_res={:.3f})", dy, max, v_res),
        fmt::format("异常跨步高度 (dy={:.3f}, 上限={:.2f})", dy, max), "Prediction", 2.0};
}

MovementViolationKind phase_finding(bool tunnel, double depth) {
    if (tunnel)
        return {MovementKind::Phase,
                fmt::format("3D block phase/tunnel depth={:.3f}", depth),
                fmt::format("三维穿墙/穿透碰撞箱 depth={:.3f}", depth),
                "Phase3D",
                4.0,
                true};
    return {MovementKind::Phase,
            fmt::format("3D block clip depth={:.3f}", depth),
            fmt::format("三维碰撞箱穿模 depth={:.3f}", depth),
            "Clip3D",
            1.5,
            false};
}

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

void after_move_common(PlayerCheckData& p, const MovementTickInput& in) {
    p.attacked_since_move = false;
    p.sprint_attacked = false;
    p.attacks_since_move = 0;
    p.was_sprinting = p.sprinting;
    if (p.sprinting) p.sprint_changed_tick = std::max<std::uint64_t>(in.client_tick, 1);
    p.last_move_without_position = !in.has_position;
    p.last_move_without_position_b = !in.has_position;
}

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

// Whether the box rests against a block at its side facing `sign` along x
// (else z), within a hair.
bool rests_against(const LocalWorldCache& cache, const Aabb& box, double sign, bool x_axis,
                   std::int32_t protocol) {
    constexpr double kHair = 1e-3;
    Aabb face{box.min_x, box.min_y + kHair, box.min_z, box.max_x, box.max_y - kHair, box.max_z};
    double& lo = x_axis ? face.min_x : face.min_z;
    double& hi = x_axis ? face.max_x : face.max_z;
    if (sign < 0.0) {
        hi = lo;
        lo -= kHair;
    } else {
        lo = hi;
        hi += kHair;
    }
    CollisionBoxList boxes;
    collect_collision_boxes(cache, face, protocol, boxes);
    return !boxes.view().empty();
}

// A knockback that a move recorded without judgement plainly took (its rise
// exactly, its push give or take the client's input) is no longer waited for.
// A push a block stopped short, at the side the box at `to` rests against,
// counts as shown, the rest of it within the air's input alone: the client
// that took it cannot move on through the block, and one that did not shows
// neither the exact rise with the rest of the push nor the box at the block.
void drop_taken_knockback(PlayerCheckData& p, double dx, double dy, double dz,
                          const LocalWorldCache& cache, const Aabb& to, std::int32_t protocol,
                          std::uint64_t now) {
    const bool confirmed = !p.confirmed_knockbacks.empty();
    auto& queue = confirmed ? p.confirmed_knockbacks : p.pending_knockbacks;
    auto stopped = [&](double d, double v, bool x_axis) {
        return d * v >= 0.0 && std::fabs(d) < std::fabs(v) &&
               rests_against(cache, to, v, x_axis, protocol);
    };
    for (std::size_t i = 0; i < queue.size() && i < 8; ++i) {
        const PendingKnockback& k = queue[i];
        if (k.explosion || std::fabs(dy - k.velocity_y) > 0.005) continue;
        const double ox = dx - k.velocity_x, oz = dz - k.velocity_z;
        if (std::hypot(ox, oz) > 0.15) {
            const bool stop_x = stopped(dx, k.velocity_x, true);
            const bool stop_z = stopped(dz, k.velocity_z, false);
            if (!(stop_x || stop_z) || std::hypot(stop_x ? 0.0 : ox, stop_z ? 0.0 : oz) > 0.03)
                continue;
        }
        if (!confirmed)
            p.consumed_knockbacks.push_back(
                {k.velocity_x, k.velocity_y, k.velocity_z, static_cast<double>(now)});
        queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

}  // namespace

MovementPredictionOutput predict_movement_tick(PlayerCheckData& p, const MovementTickInput& in) {
    MovementPredictionOutput out;
    // The motions the last tick may have left beside the carried one, which
    // its move did not show: this move only.
    const std::uint8_t n_edge_ties = p.next_motion_valid ? p.n_edge_ties : 0;
    const auto edge_ties = p.edge_ties;
    p.n_edge_ties = 0;
    // Validation.
    if (!usable(in.from) || !usable(in.to)) {
        p.attacked_since_move = false;
        p.sprint_attacked = false;
        p.attacks_since_move = 0;
        out.end_on_ground = in.on_ground;
        return out;
    }
    const std::int32_t protocol = in.protocol_version;
    const double dx = in.to.x - in.from.x, dy = in.to.y - in.from.y, dz = in.to.z - in.from.z;
    const double h = std::hypot(dx, dz);
    // Entity push.
    const bool pushed = protocol >= 107 && p.entity_push_grace_ticks != 0;
    if (p.entity_push_grace_ticks > 0) --p.entity_push_grace_ticks;
    // Pose and start state.
    double height = in.height;
    if (p.sneaking && protocol >= 107)
        height = std::min(height, protocol >= 477 ? 1.5 : 1.65);
    else
        height = std::max(height, 0.1);
    const bool ground0 = p.next_motion_valid ? p.next_on_ground : in.prev_on_ground;
    const Aabb start = box_at(in.from, height);
    const LocalWorldCache& cache = in.cache ? *in.cache : kNoBlocks;
    // Medium at the start.
    // A recorded move keeps only what the box is in: its surface and the rest go unread.
    MediumInfo med = in.record_only ? detect_body_medium(cache, start, protocol)
                     : in.still != nullptr && &in.still->cache == &cache
                         ? in.still->medium_of(start, ground0, protocol)
                         : detect_medium(cache, start, ground0, protocol);
    out.in_lava = med.in_lava;
    out.in_web = med.in_web;
    out.on_climbable = med.on_climbable;
    // Skip path.
    const std::int32_t tx = floor_cell(in.to.x), tz = floor_cell(in.to.z);
    if (in.record_only || cache.empty() || !cache.is_pos_loaded(tx, tz)) {
        p.next_motion = {dx, dy, dz};
        p.next_motion_valid = true;
        p.next_on_ground = in.on_ground;
        p.was_in_water = med.in_water;
        p.was_in_lava = med.in_lava;
        p.was_in_web = med.in_web;
        p.was_on_ice = false;
        p.fall_velocity = 0.0;
        p.forget_unsent_ticks();
        after_move_common(p, in);
        p.last_h_speed = h;
        drop_taken_knockback(p, dx, dy, dz, cache, box_at(in.to, height), protocol, in.now_ms);
        out.predicted_motion = {dx, dy, dz};
        out.end_on_ground = in.on_ground;
        out.in_water = med.in_water;
        return out;
    }
    // Flags of the tick.
    const std::uint64_t now = in.now_ms;
    auto age = [&](std::uint64_t t) { return now > t ? now - t : 0; };
    const std::uint32_t rtt = p.transactions.rtt_known ? p.transactions.smoothed_rtt_ms : p.ping_ms;
    bool item_use = p.using_item && !(protocol >= 393 && med.in_water);
    if (item_use && p.item_use_started_ms != 0) {
        const std::uint64_t a = age(p.item_use_started_ms);
        item_use = a > 99;
        if (p.item_use_timed)
            item_use = item_use && a < 1600 - std::min<std::uint64_t>(rtt + 150, 750);
    }
    const bool sprint_recent =
        p.sprinting || p.sprint_attacked || in.client_tick < p.sprint_changed_tick + 3;
    const bool clock_started = in.client_tick != 0 || p.attacked_since_move;
    const bool attack_tick =
        clock_started && (p.attacked_since_move || p.combat.attack_tick == in.client_tick);
    const std::uint64_t attack_gap = p.combat.attack_tick > in.client_tick
                                         ? p.combat.attack_tick - in.client_tick
                                         : in.client_tick - p.combat.attack_tick;
    const bool attack_near = clock_started && (p.attacked_since_move || attack_gap < 2);
    const std::uint8_t slowness = now >= p.slowness_since_ms ? p.slowness_level : 0;
    // Previous motion.
    std::array<double, 3> v = p.next_motion_valid ? p.next_motion : p.motion;
    if (!p.next_motion_valid && std::fabs(v[1]) <= 1e-9) {
        if (ground0)
            v[1] = (!in.on_ground && std::fabs(dy) < 1e-4) ? 0.0 : kGroundVy;
        else
            v[1] = (med.in_water || med.in_lava || med.in_web || med.on_climbable ||
                    p.levitation_level > 0 || p.slow_falling_level > 0)
                       ? 0.0
                       : kGroundVy;
    }
    const double eps = protocol < 107 ? 0.005 : 0.003;
    for (double& c : v) {
        if (!std::isfinite(c) || std::fabs(c) < eps) c = 0.0;
    }
    const double vx = v[0], vy = v[1], vz = v[2];
    const std::array<UnsentStart, 2> unsent_starts = p.unsent_starts;
    // The last one or two of them.
    const std::size_t n_unsent = in.has_position ? std::min<std::size_t>(p.unsent_run, 2) : 0;
    // A position packet leaves the yaws alone: they are read in place.
    const UnsentStart unsent_first = p.unsent_first;
    const std::span<const float> unsent_yaws(
        p.unsent_yaws.data(),
        in.has_position && p.unsent_run <= kUnsentRunTicks ? p.unsent_run : 0);
    const bool still = vx == 0.0 && vz == 0.0 && vy <= 0.0;
    // The first position after a run of ticks that all stood still on the
    // ground, as this one starts: nothing went unseen that could rise.
    const bool after_unsent_stand =
        in.has_position && p.unsent_run != 0 && p.unsent_stood && ground0 && still;
    if (in.has_position) {
        p.unsent_run = 0;
    } else {
        // A tick that comes onto the ground from the air stands where the
        // landing below finds the floor right under it; the first after a
        // teleport, which zeroed the motion, rises by nothing.
        const bool stands = (still && (ground0 || in.on_ground)) || p.teleport_confirmed;
        p.unsent_stood = (p.unsent_run == 0 || p.unsent_stood) && stands;
        p.unsent_starts = {UnsentStart{vx, vy, vz, ground0, in.to.yaw}, unsent_starts[0]};
        if (p.unsent_run == 0) p.unsent_first = {vx, vy, vz, ground0, in.to.yaw};
        if (p.unsent_run < kUnsentRunTicks) p.unsent_yaws[p.unsent_run] = in.to.yaw;
        if (p.unsent_run <= kUnsentRunTicks) ++p.unsent_run;
    }
    // Collision boxes.
    Aabb sweep{std::min(start.min_x, start.min_x + dx), std::min(start.min_y, start.min_y + dy),
               std::min(start.min_z, start.min_z + dz), std::max(start.max_x, start.max_x + dx),
               std::max(start.max_y, start.max_y + dy), std::max(start.max_z, start.max_z + dz)};
    const double gx = std::min(4.0, std::max(0.6, std::fabs(vx)));
    const double gy = std::min(4.0, std::max(0.8, std::fabs(vy)));
    const double gz = std::min(4.0, std::max(0.6, std::fabs(vz)));
    sweep = {sweep.min_x - gx, sweep.min_y - gy, sweep.min_z - gz,
             sweep.max_x + gx, sweep.max_y + gy, sweep.max_z + gz};
    // A 1.10 client standing on a whole block top over farmland collides
    // with the farmland as a whole block.
    const std::int32_t box_protocol =
        protocol == 210 && stands_over_farmland(cache, start, in.from.y) ? 110 : protocol;
    CollisionBoxList boxes;
    collect_move_boxes(cache, sweep, start, protocol, box_protocol, boxes);
    const std::span<const Aabb> bx = boxes.view();
    // Tolerances.
    const bool no_pos =
        p.last_move_without_position || p.last_move_without_position_b || !in.has_position;
    const bool still_loose = protocol >= 107 && ground0 && p.last_h_speed == 0.0;
    const bool loose = no_pos || still_loose;
    double base_tol = (no_pos ? 0.045 : 0.015) + (med.in_water ? 0.02 : 0.0);
    const double h_tol = base_tol + (pushed ? 0.055 : 0.0);
    double friction = med.surface.friction;
    if (ground0 && !in.on_ground && p.was_on_ice && med.surface.no_center_support &&
        !med.surface.corner_support)
        friction = 0.8918;

    SimContext ctx;
    std::uint32_t budget = kSimulationBudget;
    std::uint32_t simulated = 0;
    ctx.budget_left = &budget;
    ctx.simulated = &simulated;
    ctx.box = start;
    ctx.boxes = bx;
    apply_medium(ctx, med);
    ctx.friction = friction;
    ctx.step_height = in.step_height;
    ctx.cache = &cache;
    ctx.yaw = in.to.yaw;
    ctx.pitch = in.to.pitch;
    ctx.protocol = protocol;
    ctx.speed_level = p.speed_level;
    ctx.slowness_level = slowness;
    ctx.jump_boost_level = p.jump_boost_level;
    ctx.levitation_level = p.levitation_level;
    ctx.slow_falling_level = p.slow_falling_level;
    ctx.on_ground = ground0;
    ctx.sneaking = p.sneaking;
    ctx.sprinting = p.sprinting;
    ctx.was_sprinting = p.was_sprinting;
    ctx.sprint_recent = sprint_recent;
    ctx.two_hits_allowed = protocol < 107 && p.attacks_since_move > 1;
    ctx.ceiling_hint = p.ceiling_hint;
    ctx.using_item = item_use;
    ctx.no_recent_attack = p.combat.last_attack_ms == 0 || age(p.combat.last_attack_ms) >= 2501;

    // Where a client sending no position drifted since its last one, had it
    // let go of its keys: its motion there, slowed tick by tick. Past the
    // send threshold it would have sent a position, so it did not let go.
    const std::array<double, 2> drift = p.unsent_drift;
    if (in.has_position) {
        p.unsent_drift = p.unsent_drift_motion = {0.0, 0.0};
    } else {
        std::array<double, 2>& m = p.unsent_drift_motion;
        if (!p.last_move_without_position) m = {vx, vz};
        for (double& c : m)
            if (std::fabs(c) < eps) c = 0.0;
        p.unsent_drift[0] += m[0];
        p.unsent_drift[1] += m[1];
        m[0] *= friction;
        m[1] *= friction;
        if (std::hypot(p.unsent_drift[0], p.unsent_drift[1]) > 0.03)
            p.unsent_drift = m = {0.0, 0.0};
    }

    // Landing without a position packet. The client is within 0.03 of the
    // position it sent last, so it may stand on a floor that far off.
    const Aabb dest = box_at(in.to, height);
    const Aabb unsent{dest.min_x - 0.03, dest.min_y, dest.min_z - 0.03,
                      dest.max_x + 0.03, dest.max_y, dest.max_z + 0.03};
    if (!in.has_position && in.on_ground && !ground0 && has_3d_box_support(unsent, bx, 0.035)) {
        const double gap = std::max(vertical_gap_to_floor(unsent, bx), 0.0);
        const double shift = -std::min(gap, 0.035);
        if (vertical_gap_to_floor(dest, bx) != 0.0) p.unsent_stood = false;
        const SurfaceProbe sp = probe_surface(cache, dest.offset(0, shift, 0), true, protocol);
        double nvy = kGroundVy;
        if (!p.sneaking && vy < -0.01 && (sp.on_slime || sp.on_bed)) {
            const double g = p.slow_falling_level > 0 ? 0.01 : 0.08;
            nvy = (compute_bounce_post_col_vy(vy, shift, g, sp.on_slime, protocol) - 0.08) * kDrag;
        }
        p.next_motion = {0.0, nvy, 0.0};
        p.next_motion_valid = true;
        p.next_on_ground = true;
        p.was_on_ice = sp.on_ice;
        if (med.on_ice || sp.on_ice)
            p.ice_grace_ticks = 20;
        else if (p.ice_grace_ticks > 0)
            --p.ice_grace_ticks;
        if (!sp.on_ice) p.ice_ticks = 0;
        p.fall_velocity = vy < -0.01 ? vy : 0.0;
        after_move_common(p, in);
        p.last_h_speed = 0.0;
        p.last_move_without_position = true;
        p.last_move_without_position_b = true;
        p.idle_offset = shift;
        p.idle_ticks = 0;
        out.predicted_motion = p.next_motion;
        out.end_on_ground = true;
        out.in_water = med.in_water;
        return out;
    }
    if (!ground0 && !p.teleport_confirmed) p.unsent_stood = false;
    // Idle carry: too little movement for the client to send a position.
    const bool in_medium0 = med.in_water || med.in_lava || med.in_web || med.on_climbable;
    if (!in.has_position && !in.on_ground && !ground0 && !in_medium0 &&
        std::fabs(p.idle_offset + vy) <= 0.035 && std::hypot(vx, vz) <= 0.035 &&
        p.idle_ticks < (p.slow_falling_level > 0 ? 4 : 2)) {
        double nvy = vy;
        if (p.levitation_level > 0)
            nvy += (p.levitation_level * 0.05 - nvy) * 0.2;
        else
            nvy -= (p.slow_falling_level > 0 && nvy <= 0) ? 0.01 : 0.08;
        p.idle_offset += vy;
        ++p.idle_ticks;
        p.next_motion = {vx * 0.91, nvy * kDrag, vz * 0.91};
        p.next_motion_valid = true;
        p.next_on_ground = false;
        p.ice_ticks = (med.on_ice || p.was_on_ice) ? 12 : (p.ice_ticks > 0 ? p.ice_ticks - 1 : 0);
        if (p.ice_grace_ticks > 0) --p.ice_grace_ticks;
        p.was_on_ice = false;
        after_move_common(p, in);
        p.fall_velocity = 0.0;
        p.last_h_speed = 0.0;
        p.last_move_without_position = true;
        p.last_move_without_position_b = true;
        out.predicted_motion = p.next_motion;
        return out;
    }
    // Phase.
    const auto [phase_kind, phase_depth] = check_phase_3d_detailed(p, in);
    if (phase_kind == 2) {
        p.phase_buffer += 1.0;
        if (p.phase_buffer >= 1.8) {
            p.phase_buffer = 1.0;
            out.violations.push_back(phase_finding(false, phase_depth));
        }
    } else if (phase_kind == 3) {
        p.phase_buffer += 2.0;
        out.violations.push_back(phase_finding(true, phase_depth));
    } else if (phase_kind == 0) {
        p.phase_buffer = std::max(p.phase_buffer - 0.5, 0.0);
    }

    SearchBest best;
    // A blow the client confirmed having, fitted within the tolerance.
    std::optional<SearchBest> taken_blow;
    // Knockback: fit each queued entry; a match starts the search.
    std::optional<MovementViolationKind> kb_finding;
    bool ground_unknown = false;  // the blow's tick may have begun on the ground
    {
        const bool confirmed = !p.confirmed_knockbacks.empty();
        auto& queue = confirmed ? p.confirmed_knockbacks : p.pending_knockbacks;
        const bool vert_explosion =
            std::any_of(p.pending_vertical_kbs.begin(), p.pending_vertical_kbs.end(),
                        [](const PendingVerticalKb& k) { return k.explosion; });
        const bool jumped = ground0 && std::fabs(dy - (0.42 + 0.1 * p.jump_boost_level)) < 0.015;
        // A push the client may not have yet is not taken by a move its own
        // input explains (a jump looks much like an upward push).
        std::optional<double> plain_res;
        auto without_push = [&] {
            if (!plain_res) {
                SearchBest plain;
                search_inputs_for_base(ctx, {0, 0, vx, vy, vz}, dx, dy, dz, attack_tick, false,
                                       p.was_in_web, plain);
                plain_res = plain.has() ? plain.res : std::numeric_limits<double>::infinity();
            }
            return *plain_res;
        };
        auto explained_without_push = [&] { return without_push() <= 0.015; };
        // Nor, in the server's own stall backlog, while its ping is
        // unanswered, by one its own input fits better: the burst may hold
        // ticks the client made before the velocity reached it, and the blow
        // taken there is not awaited when it comes. Nor by one the backlog's
        // ticks show made before the ping was written, of a client that sends
        // a move every tick, which its own input fits within the blow's
        // tolerance of the blow's fit: the velocity had not gone out.
        auto awaited_in_backlog = [&](const PendingKnockback& k, double res, double tol) {
            if (!p.in_server_backlog(now) || k.explosion) return false;
            const PendingTx* t = blow_ping(p, k);
            if (t == nullptr) return false;
            if (p.protocol_version < 107 && p.read_made_ms(now) < t->sent_ms)
                return without_push() <= res + tol;
            return without_push() + 1e-6 < res;
        };
        // Made only for a blow fitted off the unsent spot; an optional of the list would
        // zero all its boxes on every move.
        CollisionBoxList unsent_boxes;
        bool unsent_boxes_made = false;
        const bool combined =
            fit_combined_knockbacks(p, ctx, confirmed, vert_explosion, {vx, vy, vz}, dx, dy, dz,
                                    attack_tick, h_tol + 0.08, now, best);
        if (combined) {
            p.knockback_miss_buffer = std::max(p.knockback_miss_buffer - 0.5, 0.0);
            out.matched_knockback = 0;
        }
        // The client may read an answered blow's ping and a later blow's
        // velocity, written before that answer was read, in one frame, and
        // show the later one, which sets the motion outright, in a tick
        // before it answers its ping. With no move read since the answers,
        // that blow is tried too: where it fits better than they do, it is
        // taken and leaves them unshown.
        bool later_taken = false;
        if (confirmed && !combined && !vert_explosion &&
            std::ranges::all_of(
                queue, [](const PendingKnockback& k) { return !k.explosion && k.misses == 0; })) {
            std::uint64_t answered = 0;
            for (const PendingKnockback& k : queue) answered = std::max(answered, k.registered_ms);
            // Read in the server's own stall backlog, the answers were made
            // before this move, when the backlog's ticks show, however late
            // they were read: a velocity written after that was not read yet.
            answered = std::min(answered, p.read_made_ms(now));
            const auto cut = [&](double c) { return std::fabs(c) >= eps ? c : 0.0; };
            auto fit_of = [&](const PendingKnockback& k, std::size_t i) {
                return evaluate_kb_best(
                    ctx, {cut(k.velocity_x), cut(k.velocity_y), cut(k.velocity_z)}, {vx, vy, vz},
                    false, dx, dy, dz, attack_tick, p.was_in_web, 2, i);
            };
            for (std::size_t i = 0; i < p.pending_knockbacks.size() && i < 8; ++i) {
                const PendingKnockback& k = p.pending_knockbacks[i];
                const PendingTx* t = k.explosion ? nullptr : blow_ping(p, k);
                if (t == nullptr || t->sent_ms > answered) continue;
                const SearchBest fit = fit_of(k, i);
                if (!fit.has() || fit.res > h_tol || explained_without_push()) continue;
                bool answered_fits = false;
                for (std::size_t j = 0; j < queue.size() && !answered_fits; ++j) {
                    const SearchBest a = fit_of(queue[j], j);
                    answered_fits = a.has() && a.res <= fit.res + 1e-6;
                }
                if (answered_fits) break;
                p.consumed_knockbacks.push_back(
                    {k.velocity_x, k.velocity_y, k.velocity_z, static_cast<double>(now)});
                p.pending_knockbacks.erase(p.pending_knockbacks.begin() +
                                           static_cast<std::ptrdiff_t>(i));
                queue.clear();
                p.knockback_miss_buffer = std::max(p.knockback_miss_buffer - 0.5, 0.0);
                out.matched_knockback = i;
                best = fit;
                later_taken = true;
                break;
            }
        }
        for (std::size_t i = 0; !combined && !later_taken && i < queue.size() && i < 8; ++i) {
            PendingKnockback& k = queue[i];
            const bool additive = k.explosion || vert_explosion;
            const double tol = h_tol + (additive ? 0.08 : 0.0);
            // The client keeps no part of its motion below the cut-off at the
            // start of its tick: a blow's push that small moves nothing.
            const auto cut = [&](double c) { return additive || std::fabs(c) >= eps ? c : 0.0; };
            const Vec3 kv{cut(k.velocity_x), cut(k.velocity_y), cut(k.velocity_z)};
            const double ks = std::hypot(k.velocity_x, k.velocity_z);
            const double along = ks > 1e-6 ? (dx * k.velocity_x + dz * k.velocity_z) / ks : 0.0;
            const auto takes_blow = [&](const SearchBest& f) {
                return f.res <= tol ||
                       (f.sim.collision.collided_horizontally && f.h_res <= 0.06 &&
                        f.v_res <= tol) ||
                       (ks > 0.15 && along >= 0.95 * ks && (additive || along <= 1.2 * ks) &&
                        !(jumped && !additive) && f.v_res <= tol) ||
                       (!confirmed && ks >= 0.35 && ground0 && !jumped && along >= 0.85 * ks &&
                        f.h_res <= 0.055 && f.v_res <= tol && !p.transactions.rtt_known);
            };
            SearchBest fit = evaluate_kb_best(ctx, kv, {vx, vy, vz}, additive, dx, dy, dz,
                                              attack_tick, p.was_in_web, 2, i);
            if (additive) {
                SearchBest f2 = evaluate_kb_best(ctx, kv, {p.motion[0], p.motion[1], p.motion[2]},
                                                 true, dx, dy, dz, attack_tick, p.was_in_web, 3, i);
                if (f2.has() && (!fit.has() || f2.res + 1e-9 < fit.res)) fit = f2;
            }
            // A block stops the box on its face: a client whose box ends clear
            // of the face was not stopped there, whatever input would have
            // taken it there, and goes on with the motion it kept. An
            // unstopped fit that shows the blow taken is taken instead.
            if (fit.has() && stopped_clear_of_face(fit.sim, dx, dz)) {
                SimContext touching = ctx;
                touching.stops_must_touch = true;
                const SearchBest free = evaluate_kb_best(touching, kv, {vx, vy, vz}, additive, dx,
                                                         dy, dz, attack_tick, p.was_in_web, 2, i);
                if (free.has() && takes_blow(free)) fit = free;
            }
            if (!fit.has()) continue;
            if (p.last_move_without_position && fit.res > 1e-4) {
                SearchBest off =
                    fit_knockback_off_unsent_spot(ctx, kv, {vx, vy, vz}, additive, drift, dx, dy,
                                                  dz, attack_tick, p.was_in_web, i);
                UnsentRun run{unsent_first, std::span(unsent_starts.data(), n_unsent), unsent_yaws};
                if (in.unsent_cache != nullptr) {
                    if (!unsent_boxes_made) {
                        collect_move_boxes(*in.unsent_cache, sweep, start, protocol, box_protocol,
                                           unsent_boxes);
                        unsent_boxes_made = true;
                    }
                    run.cache = in.unsent_cache;
                    run.boxes = unsent_boxes.view();
                }
                SearchBest kept;
                const SearchBest keyed = fit_knockback_after_unsent_ticks(
                    ctx, kv, additive, run, dx, dy, dz, attack_tick, i, &kept);
                if (keyed.has() && (!off.has() || keyed.res + 1e-9 < off.res)) off = keyed;
                if (off.has() && off.res <= tol && off.res + 1e-6 < fit.res) {
                    fit = off;
                } else if (fit.sim.edge_held) {
                    // The edge held the push along an axis where the unsent
                    // ticks may have taken the client too, with the keys they
                    // showed held on or let go: the keys' part there went
                    // unseen, and the next move decides.
                    for (const SearchBest* alt : {&kept, &off})
                        if (alt->has() && alt->sim.edge_held && alt->res <= tol)
                            add_edge_tie(fit, alt->sim.vx, alt->sim.vy, alt->sim.vz, alt->res);
                }
            }
            // A teleport leaves the client's ground as it was: a blow in its
            // first tick after one may start on the ground, with the ground's
            // input and friction, which that tick does not show. Where that
            // fits better it is the blow's tick; where as well, the next move
            // decides.
            const bool ground_kept = p.teleport_confirmed && !ground0 && !additive;
            if (ground_kept) {
                SimContext g = ctx;
                g.on_ground = true;
                g.friction = probe_surface(cache, start, true, protocol).friction;
                const SearchBest gf = evaluate_kb_best(g, kv, {vx, vy, vz}, false, dx, dy, dz,
                                                       attack_tick, p.was_in_web, 2, i);
                if (gf.has() && std::fabs(gf.sim.vy - fit.sim.vy) <= 1e-9) {
                    if (gf.res + 1e-4 < fit.res)
                        fit = gf;
                    else if (gf.res <= fit.res + 1e-4 && fit.n_edge_ties < kEdgeTies)
                        fit.edge_ties[fit.n_edge_ties++] = {gf.sim.vx, gf.sim.vz, gf.res};
                }
            }
            const bool matched = takes_blow(fit);
            if (matched && !confirmed &&
                (explained_without_push() || awaited_in_backlog(k, fit.res, tol)))
                continue;
            if (matched) {
                if (!confirmed)
                    p.consumed_knockbacks.push_back(
                        {k.velocity_x, k.velocity_y, k.velocity_z, static_cast<double>(now)});
                queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
                p.knockback_miss_buffer = std::max(p.knockback_miss_buffer - 0.5, 0.0);
                out.matched_knockback = i;
                if (ground_kept) ground_unknown = true;
                best = fit;
                if (confirmed && fit.res <= tol) taken_blow = fit;
                break;
            }
            // A move read in a burst after a long gap that by the ticks
            // since went out before the blow was given cannot have taken it.
            const bool sent_before =
                !confirmed && now < blow_sent_ms(p, k, now) + p.behind_after_gap_ms(now);
            if (!sent_before && k.misses < UINT32_MAX) ++k.misses;
            // A blow whose ping is still unanswered may not have reached the
            // client: a move that only rises by about its lift is no proof.
            const bool anti_h = ks > 0.15 && (confirmed || along < 0.9 * ks) && fit.h_res > h_tol &&
                                fit.v_res <= base_tol && k.velocity_y > 0.15 && !additive &&
                                !jumped && (confirmed || !blow_unheard(p, k, now));
            const std::uint32_t limit =
                confirmed ? std::clamp<std::uint32_t>(k.grace_ticks, 2, 4) : k.grace_ticks;
            const bool expired = k.misses >= limit && (confirmed || !blow_unheard(p, k, now));
            if (expired || anti_h) {
                const auto& c = fit.sim.collision;
                if (!kb_finding && (std::fabs(c.dy) > 0.08 || std::hypot(c.dx, c.dz) > 0.08)) {
                    const char* label = anti_h                                 ? "HorizontalAntiKB"
                                        : (fit.h_res > tol && fit.v_res > tol) ? "FullAntiKB"
                                        : fit.v_res > tol                      ? "VerticalAntiKB"
                                                                               : "Prediction";
                    kb_finding = velocity_finding(confirmed, label, fit.res, fit.h_res, fit.v_res);
                }
                queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
                --i;
                p.knockback_miss_buffer += 1.0;
            }
        }
        if (kb_finding) out.violations.push_back(*kb_finding);
    }

    // Bases.
    BaseList bases;
    // The first move after a teleport starts from the motion the teleport
    // zeroed: moving by nothing it touches no floor and ends in the air, as a
    // client claiming air says. That state wins ties, or the next tick's
    // friction is the ground's where the client's is the air's.
    const bool zeroed_first = p.teleport_confirmed && !in.on_ground;
    if (zeroed_first) bases.add(8, 0, 0, 0);
    bases.add(0, vx, vy, vz);
    const bool in_air0 = !ground0;
    if (!p.next_motion_valid) {
        if (vx != 0 || vz != 0) bases.add(0, 0, vy, 0);
        if (in_air0 && std::fabs(p.motion[1]) > 1e-9) {
            const double g = (p.slow_falling_level > 0 && p.motion[1] <= 0) ? 0.01 : 0.08;
            bases.add(0, vx, (p.motion[1] - g) * kDrag, vz);
            // The last move's displacement with the air's friction after it.
            if (vx != 0 || vz != 0) bases.add(0, vx * 0.91, (p.motion[1] - g) * kDrag, vz * 0.91);
            // A block the box rests against stopped that move along its axis,
            // and the client's collision left no motion along it.
            if (vx != 0 && rests_against(cache, start, vx, true, protocol))
                bases.add(0, 0, (p.motion[1] - g) * kDrag, vz * 0.91);
            if (vz != 0 && rests_against(cache, start, vz, false, protocol))
                bases.add(0, vx * 0.91, (p.motion[1] - g) * kDrag, 0);
            // Or with the ground's, where that move was a teleport's first,
            // which a client keeps the ground it had through.
            if (p.teleport_confirmed && (vx != 0 || vz != 0)) {
                const double f =
                    probe_surface(cache, start.offset(-p.motion[0], -p.motion[1], -p.motion[2]),
                                  true, protocol)
                        .friction;
                bases.add(0, vx * f, (p.motion[1] - g) * kDrag, vz * f);
            }
        }
        if (!med.in_web && !item_use && h > 0.03) {
            double cap;
            if (p.sneaking && ground0)
                cap = 0.04;
            else if (med.on_ice)
                cap = 0.7;
            else if (ground0 && !in.on_ground && dy > 0.35)
                cap = 0.29;
            else
                cap = ground0 ? 0.18 : 0.35;
            cap *= 1 + 0.2 * p.speed_level;
            const double m = std::min((ground0 ? 0.65 : 0.95) * h, cap);
            bases.add(0, dx / h * m, vy, dz / h * m);
            if (!p.sneaking && ground0 && !in.on_ground && dy > 0.35) {
                const double m2 = std::clamp(
                    h - ((1 + 0.2 * p.speed_level) * (med.on_ice ? 0.0292 : 0.1274) + 0.2), 0.0,
                    cap);
                if (std::fabs(m2 - m) > 0.01) bases.add(0, dx / h * m2, vy, dz / h * m2);
            }
        }
    }
    if (p.teleport_confirmed) {
        p.teleport_confirmed = false;
        if (!zeroed_first) bases.add(8, 0, 0, 0);
    }
    if (loose && (ground0 || in.has_position)) {
        bases.add(1, 0, vy, 0);
        if (std::fabs(vy) <= 0.04 || ground0) bases.add(1, 0, 0, 0);
    }
    if (ground0 && (med.on_slime || med.on_bed) && !p.sneaking) {
        const double low = std::min({p.fall_velocity, p.motion[1], p.next_motion[1]});
        const double thr = protocol < 776 ? -0.085 : -0.01;
        if (low < thr) {
            const double g = p.slow_falling_level > 0 ? 0.01 : 0.08;
            const double b =
                (compute_bounce_post_col_vy(low, 0.0, g, med.on_slime, protocol) - 0.08) * kDrag;
            if (b > 0 && std::fabs(b - vy) > 1e-6) bases.add(5, vx, b, vz);
        } else if (!p.next_motion_valid && dy > 0.42 &&
                   dy <= (med.on_slime ? 3.92 : (protocol < 776 ? 2.6 : 2.94))) {
            bases.add(5, vx, dy, vz);
        }
    }
    if ((med.in_water || med.in_lava || p.was_in_water || p.was_in_lava) &&
        (p.collided_horizontally || has_adjacent_solid_wall(cache, start, protocol)))
        bases.add(6, vx, 0.30000001192092896, vz);
    if (in_air0 && !med.in_water && !med.in_lava && (p.was_in_water || p.was_in_lava) &&
        p.motion[1] > 0) {
        const double a = (p.motion[1] - 0.08) * kDrag;
        const double b = p.was_in_lava ? 0.5 * p.motion[1] - 0.02
                                       : 0.8 * p.motion[1] - (protocol >= 393 ? 0.005 : 0.02);
        if (a < vy - 1e-4) bases.add(0, vx, a, vz);
        if (b < vy - 1e-4 && std::fabs(b - a) > 0.001) bases.add(0, vx, b, vz);
    }
    if (med.on_climbable) {
        bases.add(7, vx, 0.11760000228881837, vz);
        if (!med.in_water && !med.in_lava) bases.add(7, vx, 0.2, vz);
        if (!med.in_water && p.sneaking) bases.add(7, vx, 0, vz);
    }
    if (in_air0 && (p.levitation_level > 0 || p.slow_falling_level > 0 || p.potion_fall_active)) {
        bases.add(0, vx, (p.motion[1] - 0.08) * kDrag, vz);
        if (p.levitation_level == 0 && p.slow_falling_level == 0) bases.add(0, vx, p.motion[1], vz);
    }
    if (med.in_water && med.in_flowing_water && h > 0.02 && h <= 0.43) bases.add(0, dx, vy, dz);
    if (p.ceiling_hint && std::fabs(dy) < 1e-4 && in_air0) {
        const Aabb slab{start.min_x + 0.01, start.max_y - 0.01, start.min_z + 0.01,
                        start.max_x - 0.01, start.max_y + 0.04, start.max_z - 0.01};
        if (any_box_intersects(slab, bx)) bases.add(0, vx, 0, vz);
    }
    const double idle_offset = p.idle_offset;
    p.idle_offset = 0.0;
    p.idle_ticks = 0;

    // Input search over every base, then the alternative hypotheses.
    auto search_all = [&](const SimContext& c, SearchBest& into) {
        for (std::size_t i = 0; i < bases.count; ++i)
            search_inputs_for_base(c, bases.items[i], dx, dy, dz, attack_tick, false, p.was_in_web,
                                   into);
    };
    search_all(ctx, best);
    // The keys' part on the axis a sneaking edge held last tick went unseen,
    // as did the friction a teleport's blow ended with: a move the carried
    // motion leaves unexplained may start from another of them.
    for (std::uint8_t i = 0; i < n_edge_ties && best.has() && best.res > 1e-6; ++i) {
        double tie_x = vx + edge_ties[i][0], tie_z = vz + edge_ties[i][1];
        if (std::fabs(tie_x) < eps) tie_x = 0.0;
        if (std::fabs(tie_z) < eps) tie_z = 0.0;
        search_inputs_for_base(ctx, {0, 0, tie_x, vy, tie_z}, dx, dy, dz, attack_tick, false,
                               p.was_in_web, best);
    }
    const MoveHypotheses more{
        p,        in,          ctx,         med,     {bases.items.data(), bases.count},
        sweep,    dx,          dy,          dz,      h,
        vx,       vy,          vz,          ground0, loose,
        item_use, attack_tick, box_protocol};
    auto open = [&] { return !best.has() || best.res > 0.015; };
    bool in_water = med.in_water;
    if (open() && !med.in_water && med.touching_water &&
        (protocol < 393 || std::fabs(dy) > 0.015)) {
        SimContext c = ctx;
        c.in_water = true;
        SearchBest wb = best;
        search_all(c, wb);
        if (!p.next_motion_valid && in_air0 && std::fabs(vy) > 1e-6)
            search_inputs_for_base(c, {0, 0, vx, 0, vz}, dx, dy, dz, attack_tick, false,
                                   p.was_in_web, wb);
        if (wb.has() && (!best.has() || wb.res + 1e-9 < best.res)) {
            best = wb;
            in_water = true;
        }
    }
    if (open() && ground0 && !in.on_ground && p.was_on_ice && med.surface.no_center_support &&
        std::fabs(friction - 0.8918) > 1e-4) {
        SimContext c = ctx;
        c.on_ground = true;
        c.friction = 0.8918;
        search_all(c, best);
    }
    if (open() && med.surface.alt_friction &&
        std::fabs(*med.surface.alt_friction - friction) > 1e-4) {
        SimContext c = ctx;
        c.friction = *med.surface.alt_friction;
        search_all(c, best);
    }
    if (open() && !item_use &&
        (p.using_item || (p.item_use_started_ms != 0 && age(p.item_use_started_ms) < 151))) {
        SimContext c = ctx;
        c.using_item = true;
        search_all(c, best);
    }
    if (open() && p.sneak_changed_ms != 0 && age(p.sneak_changed_ms) < 151) {
        SimContext c = ctx;
        c.sneaking = !c.sneaking;
        search_all(c, best);
    }
    if (open() && height <= 1.55 && protocol >= 477 && !p.sneaking) {
        SimContext c = ctx;
        c.sneaking = true;
        search_all(c, best);
    }
    more.jump_onto_step(best);
    if (in.has_position && std::fabs(idle_offset) > 1e-9) {
        SimContext c = ctx;
        c.box = start.offset(0, idle_offset, 0);
        SearchBest ib;
        search_inputs_for_base(c, {1, 0, vx, vy, vz}, dx, dy - idle_offset, dz, attack_tick, false,
                               p.was_in_web, ib);
        if (ib.has()) {
            SimResult sim = ib.sim;
            sim.collision.dy += idle_offset;
            consider_eval(best, sim, 1, dx, dy, dz);
        }
    }
    const bool positioned = protocol >= 107 && in.has_position;
    if (open() && in_air0 && positioned && !med.in_water && !med.in_lava && !med.in_web &&
        !med.on_climbable && vy < 0 && dy > 0.05) {
        const double gap = vertical_gap_to_floor(start, bx);
        if (gap >= 0 && gap <= 0.031) {
            SimContext c = ctx;
            c.box = start.offset(0, -gap, 0);
            c.on_ground = true;
            SearchBest lb;
            search_inputs_for_base(c, {1, 0, vx, kGroundVy, vz}, dx, dy + gap, dz, attack_tick,
                                   false, p.was_in_web, lb);
            if (lb.has()) {
                SimResult sim = lb.sim;
                sim.collision.dy -= gap;
                consider_eval(best, sim, 1, dx, dy, dz);
            }
        }
    }
    more.unsent_idle_air_tick(best);
    more.liquid_ticks(best);
    more.fence_tops(best);
    if (open() && protocol > 476) {
        SimContext c = ctx;
        c.protocol = 393;
        search_all(c, best);
    }
    more.unsent_sub_step(best);
    more.slow_walk(best);
    more.unsent_ticks(best, std::span(unsent_starts.data(), n_unsent), unsent_first,
                      unsent_yaws.size());
    // A position after a tick sent without one, explained as a single tick:
    // the hidden tick, from the motion it started with, and this one explain
    // it as well when the client only drifted, and carry on the motion the
    // client has left (a single tick would carry the two ticks' drift on).
    if (in.has_position && n_unsent != 0 && best.has() && best.res <= 0.015 && ground0 &&
        in.on_ground) {
        SearchBest hidden;
        hidden.spare = best.spare;
        more.unsent_ticks(hidden, std::span(unsent_starts.data(), n_unsent), unsent_first,
                          unsent_yaws.size());
        if (hidden.has() && hidden.res <= best.res + 1e-5) best = hidden;
    }
    more.farmland_heights(best);
    more.rounding_contacts(best);
    // Fallback: no input at all.
    if (!best.has()) {
        const SimResult sim =
            simulate_candidate(ctx, vx, vy, vz, 0, 0, false, false, 0, med.in_web, 0);
        consider_eval(best, sim, 0, dx, dy, dz);
    }
    // The blow is in the motion of a client that confirmed it: a candidate
    // without it fits better only by the blow fit's own looseness, and would
    // carry none of its push on.
    if (taken_blow && !(best.res == taken_blow->res && best.sim.vx == taken_blow->sim.vx &&
                        best.sim.vy == taken_blow->sim.vy && best.sim.vz == taken_blow->sim.vz))
        best = *taken_blow;

    // Moves made in a fight.
    {
        const FightMove fight{.ctx = ctx,
                              .medium = med,
                              .previous = {0, 0, vx, vy, vz},
                              .dx = dx,
                              .dy = dy,
                              .dz = dz,
                              .h = h,
                              .now_ms = now,
                              .attack_tick = attack_tick,
                              .attack_near = attack_near,
                              .loose = loose,
                              .pushed = pushed,
                              .item_use = item_use,
                              .in_water = in_water,
                              .knockback_matched = out.matched_knockback.has_value(),
                              .knockback_finding = kb_finding.has_value()};
        const bool adopted = weigh_silent_rotation(p, fight, best, out.violations);
        weigh_kept_sprint(p, fight, best, adopted, out.violations);
    }
    out.budget_spent = budget == 0;
    out.simulations = kSimulationBudget - budget;
    out.simulated = simulated;

    // Ground spoof.
    const bool in_medium = in_water || med.in_lava || med.in_web || med.on_climbable;
    if (auto g = check_ground_spoof(p, in, dest, bx, best.sim.collision.on_ground,
                                    best.sim.collision.hit_ceiling, loose, in_medium, dy, h, vy))
        out.violations.push_back(std::move(*g));

    // Judgement.
    double T = loose ? 0.045 : 0.015;
    if (in_water) T += med.in_flowing_water ? 0.018 : 0.008;
    const double TH = T + (pushed ? 0.055 : 0.0);
    // A stand sent without positions hides only the creep of keys an edge
    // or the send threshold kept small, all along the ground: the rise from
    // it is exact, as from a position sent. Not in a liquid, whose rise
    // keeps its own slack, nor with a blow, whose tick is the blow's.
    const bool exact_rise = after_unsent_stand && !still_loose && !in_water && !med.in_lava &&
                            !out.matched_knockback && !kb_finding;
    const double TV = exact_rise ? 0.015 : T;
    const double max_step = in.step_height + 0.02;
    bool on_box_top = false;
    for (const Aabb& b : bx) {
        if (b.max_x > dest.min_x - 1e-4 && b.min_x < dest.max_x + 1e-4 &&
            b.max_z > dest.min_z - 1e-4 && b.min_z < dest.max_z + 1e-4 &&
            b.max_y >= in.to.y - 1e-4 && b.max_y <= in.to.y + 0.001)
            on_box_top = true;
    }
    const bool kb_matched = out.matched_knockback.has_value();
    bool continuation = false;
    if (best.sim.collision.stepped && best.v_res <= T) {
        p.split_step_accum = 0.0;
        p.split_step_window = 0;
    } else if (p.split_step_accum > 0 && p.split_step_window != 0 && !in_medium &&
               best.v_res > 0.05 && (ground0 || in.prev_on_ground) && in.on_ground && dy > 0.05 &&
               !kb_matched) {
        continuation = true;
        p.split_step_accum += dy;
        if (p.split_step_accum > max_step) {
            out.violations.push_back(step_finding(true, p.split_step_accum, in.step_height, 0));
            p.split_step_accum = 0.0;
            p.split_step_window = 0;
        }
    }
    const bool bad = pushed ? (best.h_res > TH || best.v_res > TV)
                            : (best.res > T || best.h_res > TH || best.v_res > TV);
    const bool fast_ground = ground0 && in.on_ground && !loose && !pushed && !in_medium &&
                             p.speed_level == 0 && !kb_matched && !med.on_ice && !p.was_on_ice &&
                             p.knockback_grace_ticks == 0 && best.h_res > 0.007 && h > 0.286;
    bool walk_off = false;
    if (!bad && !fast_ground) {
        p.motion_buffer = std::max(p.motion_buffer - 0.02, 0.0);
        p.omni_sprint_buffer = std::max(p.omni_sprint_buffer - 0.25, 0.0);
        p.no_slow_move_buffer = std::max(p.no_slow_move_buffer - 0.25, 0.0);
        if (!continuation) {
            p.split_step_accum = 0.0;
            p.split_step_window = 0;
        }
    } else {
        if (!kb_finding) {
            double excess = pushed ? std::max(best.v_res - TV, best.h_res - TH)
                                   : std::max(best.res - T, best.v_res - TV);
            excess = std::max(excess, 0.0);
            if (fast_ground) excess = std::max(excess, best.h_res - 0.007);
            p.motion_buffer = std::min(p.motion_buffer + excess, 2.0);
        }
        const bool grounded_move = ground0 && in.on_ground && best.v_res > 0.05 && !in_medium;
        if (grounded_move && (dy > in.step_height + 0.025 || (on_box_top && dy > max_step))) {
            out.violations.push_back(step_finding(false, dy, in.step_height, best.v_res));
        } else {
            if (!continuation && (ground0 || in.prev_on_ground) && in.on_ground && dy > 0.05 &&
                dy <= max_step && best.v_res > 0.05 && !in_medium && !kb_matched) {
                p.split_step_accum += dy;
                p.split_step_window = 6;
            }
            walk_off = ground0 && !in.on_ground && !on_box_top && dy < -0.05 &&
                       std::fabs(dy - kGroundVy) < 0.015;
            const bool vertical = best.v_res > TV && !walk_off;
            const double pred = best.sim.collision.dy;
            if (vertical && (best.v_res >= 0.12 || p.motion_buffer >= 0.06)) {
                const double vr = best.v_res;
                if (med.in_web && dy > 0.04)
                    out.violations.push_back(fly("WebFly", 2.0, dy, pred, vr));
                else if (med.on_climbable && dy > 0.21)
                    out.violations.push_back(fly("LadderFastClimb", 2.0, dy, pred, vr));
                else if (in_water && dy > 0.12 && !best.sim.collision.collided_horizontally)
                    out.violations.push_back(fly("WaterFly", 2.0, dy, pred, vr));
                else if (!in_water && med.liquid_near_feet && !med.in_lava && !on_box_top &&
                         !best.sim.collision.on_ground && std::fabs(dy) < 0.06)
                    out.violations.push_back(fly("Jesus", 2.0, dy, pred, vr));
                else if (ground0)
                    out.violations.push_back(fly("Prediction", 1.5, dy, pred, vr));
                else if (std::fabs(dy) < 0.015 && pred < -0.04)
                    out.violations.push_back(fly("Hover", 2.0, dy, pred, vr));
                else if (dy > -0.07 && dy < -0.005 && dy > pred + 0.025)
                    out.violations.push_back(fly("SlowGlide", 1.5, dy, pred, vr));
                else if (dy <= -0.07 && dy > pred + 0.025)
                    out.violations.push_back(fly("LowGravity", 1.5, dy, pred, vr));
                else
                    out.violations.push_back(fly("Prediction", 1.5, dy, pred, vr));
            }
            const bool calm =
                ground0 && h <= 0.13 && !item_use && !med.in_web && !p.sneaking && !p.sprinting;
            bool gate =
                h > 0.01 && (best.h_res > TH || (fast_ground && p.motion_buffer >= 0.06)) && !calm;
            if (kb_matched) gate = gate && h > p.knockback_h_remaining + 0.15;
            if (gate && (best.h_res >= 0.12 || p.motion_buffer >= 0.06)) {
                const double yaw = static_cast<double>(in.to.yaw) * kDeg;
                const double fwd = std::cos(yaw) * dz - std::sin(yaw) * dx;
                const double pv = std::hypot(vx, vz);
                const double dot = (h <= 1e-6 || pv <= 1e-6) ? 1.0 : (dx * vx + dz * vz) / (h * pv);
                const double hr = best.h_res;
                if (item_use && h > 0.08) {
                    p.no_slow_move_buffer += 1.0;
                    if (p.no_slow_move_buffer >= 3)
                        out.violations.push_back(speed_finding("NoSlow", 2.0, h, hr, 0));
                } else if (ground0 && p.sprinting && h > 0.18 && fwd < 0.35 * h) {
                    p.omni_sprint_buffer += 1.0;
                    if (p.omni_sprint_buffer >= 2)
                        out.violations.push_back(speed_finding("OmniSprint", 2.0, h, hr, fwd));
                } else if (pv > 0.1 && !in_medium && in_air0 && h > 0.1 && dot < 0.2) {
                    out.violations.push_back(speed_finding("AirStrafe", 2.0, h, hr, dot));
                } else if (med.in_web && h > 0.06) {
                    out.violations.push_back(speed_finding("WebSpeed", 2.0, h, hr, 0));
                } else if (!in_water || h <= 0.18) {
                    out.violations.push_back(
                        speed_finding("Prediction", hr > 0.35 ? 1.5 : 1.0, h, hr, 0));
                } else {
                    out.violations.push_back(speed_finding("WaterSpeed", 1.5, h, hr, 0));
                }
            }
            // In the air a blow's push goes on until something stops it: a
            // client standing still against it took only the blow's rise.
            const bool held_still = !kb_matched && !kb_finding && p.knockback_h_remaining > 0 &&
                                    in_air0 && !in_medium && !pushed && h <= 0.01 &&
                                    best.h_res > TH && std::hypot(vx, vz) > 0.1 &&
                                    !best.sim.collision.collided_horizontally;
            if (held_still && (best.h_res >= 0.12 || p.motion_buffer >= 0.06))
                out.violations.push_back(
                    velocity_finding(false, "HorizontalAntiKB", best.res, best.h_res, best.v_res));
        }
    }

    // Carry-over.
    std::array<double, 3> pm{best.sim.vx, best.sim.vy, best.sim.vz};
    bool pg = best.sim.collision.on_ground;
    if ((bad || fast_ground) && walk_off) {
        pm[1] = (dy - 0.08) * kDrag;
        pg = false;
    }
    // A client standing still sends no position: the server may place it a
    // hair above its floor, which it settled onto below the send threshold,
    // or a hair short of a floor's edge it went over unsent. It stands there,
    // as its flag says, and starts its next tick on the ground. Without a
    // position it may stand anywhere within the send threshold: on a floor
    // its unsent drift reached before the floor under the position sent last
    // was broken.
    if (no_pos && in.on_ground && ground0 && !pg && !bad && !in_medium &&
        has_3d_box_support(in.has_position ? dest : unsent, bx, 0.035))
        pg = true;
    if (pushed && !med.in_web && best.h_res > 1e-6 && best.h_res <= TH) {
        const double mx = dx - best.sim.collision.dx, mz = dz - best.sim.collision.dz;
        const double ml = std::hypot(mx, mz);
        const double factor = in_water      ? ((p.sprinting && protocol >= 393) ? 0.9 : 0.8)
                              : med.in_lava ? 0.5
                                            : friction;
        if (ml > 0) {
            const double scale = std::min(ml, 0.055) / ml * factor;
            if (!best.sim.collision.collided_x) pm[0] += mx * scale;
            if (!best.sim.collision.collided_z) pm[2] += mz * scale;
        }
    }
    p.next_motion = pm;
    p.next_motion_valid = true;
    p.next_on_ground = pg;
    if (!bad && (best.sim.edge_held || ground_unknown)) {
        for (std::uint8_t i = 0; i < best.n_edge_ties; ++i)
            p.edge_ties[i] = {best.edge_ties[i][0] - best.sim.vx,
                              best.edge_ties[i][1] - best.sim.vz};
        p.n_edge_ties = best.n_edge_ties;
    }
    p.collided_horizontally = best.sim.collision.collided_horizontally || best.collided_tie;
    p.was_in_water = in_water;
    p.was_in_lava = med.in_lava;
    const bool end_ice = best.sim.collision.on_ground &&
                         probe_surface(cache, best.sim.collision.aabb, true, protocol).on_ice;
    const bool dest_ice = in.on_ground && probe_surface(cache, dest, true, protocol).on_ice;
    if (med.on_ice || end_ice)
        p.ice_grace_ticks = 20;
    else if (p.ice_grace_ticks > 0)
        --p.ice_grace_ticks;
    bool cont;
    if (med.on_ice)
        cont = (end_ice || !best.sim.collision.on_ground) && (dest_ice || !in.on_ground);
    else if (end_ice)
        cont = dest_ice || !in.on_ground;
    else
        cont = !best.sim.collision.on_ground && (dest_ice || !in.on_ground);
    if (!cont)
        p.ice_ticks = 0;
    else if ((p.was_on_ice || med.on_ice) && !best.sim.collision.on_ground && !in.on_ground)
        p.ice_ticks = 12;
    else if (p.ice_ticks > 0)
        --p.ice_ticks;
    p.was_on_ice = end_ice;
    if (best.sim.collision.on_ground) {
        if (best.kind == 5 || ground0)
            p.fall_velocity = 0.0;
        else if (in_air0 && best.sim.dy_requested < -0.01)
            p.fall_velocity = best.sim.dy_requested;
    } else {
        p.fall_velocity = 0.0;
    }
    after_move_common(p, in);
    p.last_h_speed = h;
    p.potion_fall_active = p.levitation_level > 0 || p.slow_falling_level > 0;
    {
        const Aabb g{dest.min_x - 0.001, dest.min_y - 0.001, dest.min_z - 0.001,
                     dest.max_x + 0.001, dest.max_y + 0.001, dest.max_z + 0.001};
        bool web = false;
        for (std::int32_t y = floor_cell(g.min_y); y <= floor_cell(g.max_y) && !web; ++y)
            for (std::int32_t z = floor_cell(g.min_z); z <= floor_cell(g.max_z) && !web; ++z)
                for (std::int32_t x = floor_cell(g.min_x); x <= floor_cell(g.max_x) && !web; ++x)
                    web = block_id(cache.get_or_air({x, y, z})) == 30;
        p.was_in_web = web;
    }

    // Output.
    out.res = best.res;
    out.h_res = best.h_res;
    out.v_res = best.v_res;
    out.predicted_motion = pm;
    out.end_on_ground = best.sim.collision.on_ground;
    out.end_collided_horizontally = best.sim.collision.collided_horizontally;
    out.end_hit_ceiling = best.sim.collision.hit_ceiling;
    out.end_stepped_up = best.sim.collision.stepped;
    out.in_water = in_water;
    return out;
}

}  // namespace orvane::anticheat
