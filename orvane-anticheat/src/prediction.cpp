// One predicted movement tick: the start state, the bases, the input search
// with its alternative hypotheses, the judgement and the carry-over.
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "fight_moves.hpp"
#include "hypotheses.hpp"
#include "orvane/anticheat/prediction.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "prediction_stages.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

constexpr double kDrag = 0.9800000190734863;
constexpr double kGroundVy = -0.0784000015258789;
constexpr double kDeg = 0.017453292519943295;
// Coordinates beyond this are no place a client can be.
constexpr double kCoordLimit = 30000000.0;
// A client keeps no part of a motion component below this at the start of
// its tick (from 1.9 on the cut is finer).
constexpr double kMotionCutOld = 0.005;
constexpr double kMotionCut = 0.003;
// In water the motion the server carries drifts by the water's own push.
constexpr double kWaterTol = 0.02;
// The judgement's water allowance: flowing water pushes more than still.
constexpr double kFlowingWaterTol = 0.018;
constexpr double kStillWaterTol = 0.008;
// Ice's friction, kept when the client leaves an ice edge the server saw it on.
constexpr double kIceFriction = 0.8918;
// A client sends no position for a move shorter than this.
constexpr double kSendThreshold = 0.03;
// A tick without a position may settle onto a floor this far off.
constexpr double kUnsentReach = 0.035;
// The motion buffer's cap, and the buffer or residual from which a bad move is reported.
constexpr double kMotionBufferCap = 2.0;
constexpr double kReportBuffer = 0.06;
constexpr double kReportRes = 0.12;
// A ground move this fast leaves no room for any unexplained part beyond this.
constexpr double kFastGroundH = 0.286;
constexpr double kFastGroundRes = 0.007;
// A step may rise this much above the step height (the shapes' rounding);
// a ground move rising more than kStepOver above it is no step at all.
constexpr double kStepSlack = 0.02;
constexpr double kStepOver = 0.025;
// A rise or a vertical miss of at most this is rounding, not a step.
constexpr double kStepRes = 0.05;
// Packets a split step's window stays open.
constexpr std::int32_t kSplitStepWindow = 6;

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

void after_move_common(PlayerCheckData& p, const MovementTickInput& in) {
    p.attacked_since_move = false;
    p.sprint_attacked = false;
    p.attacks_since_move = 0;
    p.was_sprinting = p.sprinting;
    if (p.sprinting) p.sprint_changed_tick = std::max<std::uint64_t>(in.client_tick, 1);
    p.last_move_without_position = !in.has_position;
    p.last_move_without_position_b = !in.has_position;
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

bool usable(const types::Location& l) {
    return std::isfinite(l.x) && std::isfinite(l.y) && std::isfinite(l.z) &&
           std::fabs(l.x) <= kCoordLimit && std::fabs(l.y) <= kCoordLimit &&
           std::fabs(l.z) <= kCoordLimit && std::isfinite(l.yaw) && std::isfinite(l.pitch);
}

std::uint64_t age_at(std::uint64_t now, std::uint64_t t) {
    return now > t ? now - t : 0;
}

// Validation: a move outside the world is not judged; only the attack
// fields, which every move clears, change.
MovementPredictionOutput rejected_move(PlayerCheckData& p, const MovementTickInput& in) {
    MovementPredictionOutput out;
    p.attacked_since_move = false;
    p.sprint_attacked = false;
    p.attacks_since_move = 0;
    out.end_on_ground = in.on_ground;
    return out;
}

// Entity push: whether this move may carry a push, counting its grace down.
bool entity_push(PlayerCheckData& p, std::int32_t protocol) {
    const bool pushed = protocol >= v1_9 && p.entity_push_grace_ticks != 0;
    if (p.entity_push_grace_ticks > 0) --p.entity_push_grace_ticks;
    return pushed;
}

// Pose: the height of the box, a sneaking client's lower from 1.9 on.
double pose_height(const PlayerCheckData& p, const MovementTickInput& in) {
    double height = in.height;
    if (p.sneaking && in.protocol_version >= v1_9)
        height = std::min(height, in.protocol_version >= v1_14 ? 1.5 : 1.65);
    else
        height = std::max(height, 0.1);
    return height;
}

// Medium at the start. A recorded move keeps only what the box is in: its
// surface and the rest go unread.
MediumInfo medium_at_start(const MovementTickInput& in, const LocalWorldCache& cache,
                           const Aabb& start, bool ground0) {
    const std::int32_t protocol = in.protocol_version;
    return in.record_only ? detect_body_medium(cache, start, protocol)
           : in.still != nullptr && &in.still->cache == &cache
               ? in.still->medium_of(start, ground0, protocol)
               : detect_medium(cache, start, ground0, protocol);
}

bool skips_judgement(const MovementTickInput& in, const LocalWorldCache& cache) {
    const std::int32_t tx = floor_cell(in.to.x), tz = floor_cell(in.to.z);
    return in.record_only || cache.empty() || !cache.is_pos_loaded(tx, tz);
}

// Skip path: the move is recorded as reported.
MovementPredictionOutput record_unjudged_move(PlayerCheckData& p, const TickStart& s,
                                              MovementPredictionOutput out) {
    const MovementTickInput& in = s.in;
    p.next_motion = {s.dx, s.dy, s.dz};
    p.next_motion_valid = true;
    p.next_on_ground = in.on_ground;
    p.was_in_water = s.med.in_water;
    p.was_in_lava = s.med.in_lava;
    p.was_in_web = s.med.in_web;
    p.was_on_ice = false;
    p.fall_velocity = 0.0;
    p.forget_unsent_ticks();
    after_move_common(p, in);
    p.last_h_speed = s.h;
    drop_taken_knockback(p, s.dx, s.dy, s.dz, s.cache, s.dest, s.protocol, in.now_ms);
    out.predicted_motion = {s.dx, s.dy, s.dz};
    out.end_on_ground = in.on_ground;
    out.in_water = s.med.in_water;
    return out;
}

struct TickFlags {
    bool item_use;       // the item's slowdown is in effect
    bool sprint_recent;  // sprint in effect, or only just let go
    bool attack_tick;    // an attack in this tick
    bool attack_near;    // an attack in this tick or the one next to it
    std::uint8_t slowness;
};

// Flags of the tick.
TickFlags tick_flags(const PlayerCheckData& p, const TickStart& s) {
    const MovementTickInput& in = s.in;
    const std::uint64_t now = in.now_ms;
    const std::uint32_t rtt = p.transactions.rtt_known ? p.transactions.smoothed_rtt_ms : p.ping_ms;
    TickFlags f{};
    f.item_use = p.using_item && !(s.protocol >= v1_13 && s.med.in_water);
    if (f.item_use && p.item_use_started_ms != 0) {
        const std::uint64_t a = age_at(now, p.item_use_started_ms);
        f.item_use = a > 99;
        if (p.item_use_timed)
            f.item_use = f.item_use && a < 1600 - std::min<std::uint64_t>(rtt + 150, 750);
    }
    f.sprint_recent =
        p.sprinting || p.sprint_attacked || in.client_tick < p.sprint_changed_tick + 3;
    const bool clock_started = in.client_tick != 0 || p.attacked_since_move;
    f.attack_tick =
        clock_started && (p.attacked_since_move || p.combat.attack_tick == in.client_tick);
    const std::uint64_t attack_gap = p.combat.attack_tick > in.client_tick
                                         ? p.combat.attack_tick - in.client_tick
                                         : in.client_tick - p.combat.attack_tick;
    f.attack_near = clock_started && (p.attacked_since_move || attack_gap < 2);
    f.slowness = now >= p.slowness_since_ms ? p.slowness_level : 0;
    return f;
}

// Previous motion: the motion at the start of the tick.
StartMotion previous_motion(const PlayerCheckData& p, const TickStart& s) {
    const MediumInfo& med = s.med;
    std::array<double, 3> v = p.next_motion_valid ? p.next_motion : p.motion;
    if (!p.next_motion_valid && std::fabs(v[1]) <= 1e-9) {
        if (s.ground0)
            v[1] = (!s.in.on_ground && std::fabs(s.dy) < 1e-4) ? 0.0 : kGroundVy;
        else
            v[1] = (med.in_water || med.in_lava || med.in_web || med.on_climbable ||
                    p.levitation_level > 0 || p.slow_falling_level > 0)
                       ? 0.0
                       : kGroundVy;
    }
    const double eps = s.protocol < v1_9 ? kMotionCutOld : kMotionCut;
    for (double& c : v) {
        if (!std::isfinite(c) || std::fabs(c) < eps) c = 0.0;
    }
    return {v[0], v[1], v[2], eps};
}

// The ticks sent without a position: this packet weighs the run before it,
// and one without a position joins the run.
UnsentTicks track_unsent_ticks(PlayerCheckData& p, const TickStart& s, const StartMotion& v) {
    const MovementTickInput& in = s.in;
    const double vx = v.vx, vy = v.vy, vz = v.vz;
    const bool ground0 = s.ground0;
    UnsentTicks u{p.unsent_starts,
                  in.has_position ? std::min<std::size_t>(p.unsent_run, 2) : 0,
                  p.unsent_first,
                  // A position packet leaves the yaws alone: they are read in place.
                  std::span<const float>(
                      p.unsent_yaws.data(),
                      in.has_position && p.unsent_run <= kUnsentRunTicks ? p.unsent_run : 0),
                  false,
                  {}};
    const bool still = vx == 0.0 && vz == 0.0 && vy <= 0.0;
    // The first position after a run of ticks that all stood still on the
    // ground, as this one starts: nothing went unseen that could rise.
    u.after_stand = in.has_position && p.unsent_run != 0 && p.unsent_stood && ground0 && still;
    if (in.has_position) {
        p.unsent_run = 0;
    } else {
        // A tick that comes onto the ground from the air stands where the
        // landing below finds the floor right under it; the first after a
        // teleport, which zeroed the motion, rises by nothing.
        const bool stands = (still && (ground0 || in.on_ground)) || p.teleport_confirmed;
        p.unsent_stood = (p.unsent_run == 0 || p.unsent_stood) && stands;
        p.unsent_starts = {UnsentStart{vx, vy, vz, ground0, in.to.yaw}, u.starts[0]};
        if (p.unsent_run == 0) p.unsent_first = {vx, vy, vz, ground0, in.to.yaw};
        if (p.unsent_run < kUnsentRunTicks) p.unsent_yaws[p.unsent_run] = in.to.yaw;
        if (p.unsent_run <= kUnsentRunTicks) ++p.unsent_run;
    }
    return u;
}

// Collision boxes over the sweep of the move, grown by the motion.
void collision_boxes(const TickStart& s, const StartMotion& v, MoveBoxes& out) {
    const Aabb& start = s.start;
    const double dx = s.dx, dy = s.dy, dz = s.dz;
    Aabb sweep{std::min(start.min_x, start.min_x + dx), std::min(start.min_y, start.min_y + dy),
               std::min(start.min_z, start.min_z + dz), std::max(start.max_x, start.max_x + dx),
               std::max(start.max_y, start.max_y + dy), std::max(start.max_z, start.max_z + dz)};
    const double gx = std::min(4.0, std::max(0.6, std::fabs(v.vx)));
    const double gy = std::min(4.0, std::max(0.8, std::fabs(v.vy)));
    const double gz = std::min(4.0, std::max(0.6, std::fabs(v.vz)));
    out.sweep = {sweep.min_x - gx, sweep.min_y - gy, sweep.min_z - gz,
                 sweep.max_x + gx, sweep.max_y + gy, sweep.max_z + gz};
    // A 1.10 client standing on a whole block top over farmland collides
    // with the farmland as a whole block.
    out.box_protocol = s.protocol == v1_10 && stands_over_farmland(s.cache, start, s.in.from.y)
                           ? v1_9_3
                           : s.protocol;
    collect_move_boxes(s.cache, out.sweep, start, s.protocol, out.box_protocol, out.list);
}

// Tolerances.
MoveTolerances move_tolerances(const PlayerCheckData& p, const TickStart& s) {
    MoveTolerances t{};
    t.no_pos = p.last_move_without_position || p.last_move_without_position_b || !s.in.has_position;
    t.still_loose = s.protocol >= v1_9 && s.ground0 && p.last_h_speed == 0.0;
    t.loose = t.no_pos || t.still_loose;
    t.base_tol = (t.no_pos ? kLooseTol : kFitTol) + (s.med.in_water ? kWaterTol : 0.0);
    t.h_tol = t.base_tol + (s.pushed ? kPushTol : 0.0);
    t.friction = s.med.surface.friction;
    if (s.ground0 && !s.in.on_ground && p.was_on_ice && s.med.surface.no_center_support &&
        !s.med.surface.corner_support)
        t.friction = kIceFriction;
    return t;
}

// The simulation context every search of this move starts from.
SimContext sim_context(const PlayerCheckData& p, const TickStart& s, const TickFlags& f,
                       const MoveTolerances& tol, std::span<const Aabb> bx) {
    SimContext ctx;
    ctx.box = s.start;
    ctx.boxes = bx;
    apply_medium(ctx, s.med);
    ctx.friction = tol.friction;
    ctx.step_height = s.in.step_height;
    ctx.cache = &s.cache;
    ctx.yaw = s.in.to.yaw;
    ctx.pitch = s.in.to.pitch;
    ctx.protocol = s.protocol;
    ctx.speed_level = p.speed_level;
    ctx.slowness_level = f.slowness;
    ctx.jump_boost_level = p.jump_boost_level;
    ctx.levitation_level = p.levitation_level;
    ctx.slow_falling_level = p.slow_falling_level;
    ctx.on_ground = s.ground0;
    ctx.sneaking = p.sneaking;
    ctx.sprinting = p.sprinting;
    ctx.was_sprinting = p.was_sprinting;
    ctx.sprint_recent = f.sprint_recent;
    ctx.two_hits_allowed = s.protocol < v1_9 && p.attacks_since_move > 1;
    ctx.ceiling_hint = p.ceiling_hint;
    ctx.using_item = f.item_use;
    ctx.no_recent_attack =
        p.combat.last_attack_ms == 0 || age_at(s.in.now_ms, p.combat.last_attack_ms) >= 2501;
    return ctx;
}

// Where a client sending no position drifted since its last one, had it let
// go of its keys: its motion there, slowed tick by tick. Past the send
// threshold it would have sent a position, so it did not let go. Gives the
// drift before this packet.
std::array<double, 2> track_unsent_drift(PlayerCheckData& p, const MovementTickInput& in,
                                         const StartMotion& v, double friction) {
    const std::array<double, 2> drift = p.unsent_drift;
    if (in.has_position) {
        p.unsent_drift = p.unsent_drift_motion = {0.0, 0.0};
    } else {
        std::array<double, 2>& m = p.unsent_drift_motion;
        if (!p.last_move_without_position) m = {v.vx, v.vz};
        for (double& c : m)
            if (std::fabs(c) < v.eps) c = 0.0;
        p.unsent_drift[0] += m[0];
        p.unsent_drift[1] += m[1];
        m[0] *= friction;
        m[1] *= friction;
        if (std::hypot(p.unsent_drift[0], p.unsent_drift[1]) > kSendThreshold)
            p.unsent_drift = m = {0.0, 0.0};
    }
    return drift;
}

// The destination box grown by the send threshold: where a client that sent
// no position may stand.
Aabb unsent_reach(const Aabb& dest) {
    return {dest.min_x - kSendThreshold, dest.min_y, dest.min_z - kSendThreshold,
            dest.max_x + kSendThreshold, dest.max_y, dest.max_z + kSendThreshold};
}

// Early acceptance: landing without a position packet. The client is within
// 0.03 of the position it sent last, so it may stand on a floor that far off.
bool accept_landing(PlayerCheckData& p, const TickStart& s, const StartMotion& v,
                    std::span<const Aabb> bx, MovementPredictionOutput& out) {
    const MovementTickInput& in = s.in;
    const Aabb unsent = unsent_reach(s.dest);
    if (!(!in.has_position && in.on_ground && !s.ground0 &&
          has_3d_box_support(unsent, bx, kUnsentReach)))
        return false;
    const double vy = v.vy;
    const double gap = std::max(vertical_gap_to_floor(unsent, bx), 0.0);
    const double shift = -std::min(gap, kUnsentReach);
    if (vertical_gap_to_floor(s.dest, bx) != 0.0) p.unsent_stood = false;
    const SurfaceProbe sp = probe_surface(s.cache, s.dest.offset(0, shift, 0), true, s.protocol);
    double nvy = kGroundVy;
    if (!p.sneaking && vy < -0.01 && (sp.on_slime || sp.on_bed)) {
        const double g = p.slow_falling_level > 0 ? 0.01 : 0.08;
        nvy = (compute_bounce_post_col_vy(vy, shift, g, sp.on_slime, s.protocol) - 0.08) * kDrag;
    }
    p.next_motion = {0.0, nvy, 0.0};
    p.next_motion_valid = true;
    p.next_on_ground = true;
    p.was_on_ice = sp.on_ice;
    if (s.med.on_ice || sp.on_ice)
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
    out.in_water = s.med.in_water;
    return true;
}

bool in_medium_at_start(const MediumInfo& med) {
    return med.in_water || med.in_lava || med.in_web || med.on_climbable;
}

// Early acceptance: idle carry, too little movement for the client to send a position.
bool accept_idle_carry(PlayerCheckData& p, const TickStart& s, const StartMotion& v,
                       MovementPredictionOutput& out) {
    const MovementTickInput& in = s.in;
    const double vx = v.vx, vy = v.vy, vz = v.vz;
    const bool carried =
        !in.has_position && !in.on_ground && !s.ground0 && !in_medium_at_start(s.med) &&
        std::fabs(p.idle_offset + vy) <= kUnsentReach && std::hypot(vx, vz) <= kUnsentReach &&
        p.idle_ticks < (p.slow_falling_level > 0 ? 4 : 2);
    if (!carried) return false;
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
    p.ice_ticks = (s.med.on_ice || p.was_on_ice) ? 12 : (p.ice_ticks > 0 ? p.ice_ticks - 1 : 0);
    if (p.ice_grace_ticks > 0) --p.ice_grace_ticks;
    p.was_on_ice = false;
    after_move_common(p, in);
    p.fall_velocity = 0.0;
    p.last_h_speed = 0.0;
    p.last_move_without_position = true;
    p.last_move_without_position_b = true;
    out.predicted_motion = p.next_motion;
    return true;
}

// Phase: a shallow clip counts up to a finding, a deep one or a tunnel is one at once.
void weigh_phase(PlayerCheckData& p, const MovementTickInput& in,
                 std::vector<MovementViolationKind>& violations) {
    const auto [phase_kind, phase_depth] = check_phase_3d_detailed(p, in);
    if (phase_kind == 2) {
        p.phase_buffer += 1.0;
        if (p.phase_buffer >= 1.8) {
            p.phase_buffer = 1.0;
            violations.push_back(phase_finding(false, phase_depth));
        }
    } else if (phase_kind == 3) {
        p.phase_buffer += 2.0;
        violations.push_back(phase_finding(true, phase_depth));
    } else if (phase_kind == 0) {
        p.phase_buffer = std::max(p.phase_buffer - 0.5, 0.0);
    }
}

// Bases, while the motion carried is not known: the last move's motion as
// the air or the ground leaves it, and the reported direction at a walk's
// or a jump's speed.
void add_unknown_motion_bases(const PlayerCheckData& p, const TickStart& s, const StartMotion& v,
                              const TickFlags& f, BaseList& bases) {
    const MovementTickInput& in = s.in;
    const MediumInfo& med = s.med;
    const LocalWorldCache& cache = s.cache;
    const Aabb& start = s.start;
    const std::int32_t protocol = s.protocol;
    const double dx = s.dx, dy = s.dy, dz = s.dz, h = s.h;
    const double vx = v.vx, vy = v.vy, vz = v.vz;
    const bool ground0 = s.ground0, in_air0 = !s.ground0;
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
            const double fr =
                probe_surface(cache, start.offset(-p.motion[0], -p.motion[1], -p.motion[2]), true,
                              protocol)
                    .friction;
            bases.add(0, vx * fr, (p.motion[1] - g) * kDrag, vz * fr);
        }
    }
    if (!med.in_web && !f.item_use && h > 0.03) {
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
                h - ((1 + 0.2 * p.speed_level) * (med.on_ice ? 0.0292 : 0.1274) + 0.2), 0.0, cap);
            if (std::fabs(m2 - m) > 0.01) bases.add(0, dx / h * m2, vy, dz / h * m2);
        }
    }
}

// Bases of a bounce, a ledge hop out of a liquid, a climb, potions and a ceiling.
void add_medium_bases(const PlayerCheckData& p, const TickStart& s, const StartMotion& v,
                      std::span<const Aabb> bx, BaseList& bases) {
    const MediumInfo& med = s.med;
    const Aabb& start = s.start;
    const std::int32_t protocol = s.protocol;
    const double dx = s.dx, dy = s.dy, dz = s.dz, h = s.h;
    const double vx = v.vx, vy = v.vy, vz = v.vz;
    const bool ground0 = s.ground0, in_air0 = !s.ground0;
    if (ground0 && (med.on_slime || med.on_bed) && !p.sneaking) {
        const double low = std::min({p.fall_velocity, p.motion[1], p.next_motion[1]});
        const double thr = protocol < v26_2 ? -0.085 : -0.01;
        if (low < thr) {
            const double g = p.slow_falling_level > 0 ? 0.01 : 0.08;
            const double b =
                (compute_bounce_post_col_vy(low, 0.0, g, med.on_slime, protocol) - 0.08) * kDrag;
            if (b > 0 && std::fabs(b - vy) > 1e-6) bases.add(5, vx, b, vz);
        } else if (!p.next_motion_valid && dy > 0.42 &&
                   dy <= (med.on_slime ? 3.92 : (protocol < v26_2 ? 2.6 : 2.94))) {
            bases.add(5, vx, dy, vz);
        }
    }
    if ((med.in_water || med.in_lava || p.was_in_water || p.was_in_lava) &&
        (p.collided_horizontally || has_adjacent_solid_wall(s.cache, start, protocol)))
        bases.add(6, vx, 0.30000001192092896, vz);
    if (in_air0 && !med.in_water && !med.in_lava && (p.was_in_water || p.was_in_lava) &&
        p.motion[1] > 0) {
        const double a = (p.motion[1] - 0.08) * kDrag;
        const double b = p.was_in_lava ? 0.5 * p.motion[1] - 0.02
                                       : 0.8 * p.motion[1] - (protocol >= v1_13 ? 0.005 : 0.02);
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
}

// Bases: the starting velocities the input search tries.
BaseList build_bases(PlayerCheckData& p, const TickStart& s, const StartMotion& v,
                     const TickFlags& f, bool loose, std::span<const Aabb> bx) {
    BaseList bases;
    // The first move after a teleport starts from the motion the teleport
    // zeroed: moving by nothing it touches no floor and ends in the air, as a
    // client claiming air says. That state wins ties, or the next tick's
    // friction is the ground's where the client's is the air's.
    const bool zeroed_first = p.teleport_confirmed && !s.in.on_ground;
    if (zeroed_first) bases.add(8, 0, 0, 0);
    bases.add(0, v.vx, v.vy, v.vz);
    if (!p.next_motion_valid) add_unknown_motion_bases(p, s, v, f, bases);
    if (p.teleport_confirmed) {
        p.teleport_confirmed = false;
        if (!zeroed_first) bases.add(8, 0, 0, 0);
    }
    if (loose && (s.ground0 || s.in.has_position)) {
        bases.add(1, 0, v.vy, 0);
        if (std::fabs(v.vy) <= 0.04 || s.ground0) bases.add(1, 0, 0, 0);
    }
    add_medium_bases(p, s, v, bx, bases);
    return bases;
}

// The vertical offset ticks carried without a position left, consumed by this move.
double consume_idle_offset(PlayerCheckData& p) {
    const double idle_offset = p.idle_offset;
    p.idle_offset = 0.0;
    p.idle_ticks = 0;
    return idle_offset;
}

// The motions the last tick may have left beside the carried one, which its
// move did not show: this move only.
struct EdgeTies {
    std::uint8_t n;
    std::array<std::array<double, 2>, kEdgeTies> ties;
};

// Input search over every base. The keys' part on the axis a sneaking edge
// held last tick went unseen, as did the friction a teleport's blow ended
// with: a move the carried motion leaves unexplained may start from another
// of them.
void search_bases(const MoveHypotheses& more, const StartMotion& v, const EdgeTies& edge,
                  SearchBest& best) {
    more.search_all(more.ctx, best);
    for (std::uint8_t i = 0; i < edge.n && best.has() && best.res > 1e-6; ++i) {
        double tie_x = v.vx + edge.ties[i][0], tie_z = v.vz + edge.ties[i][1];
        if (std::fabs(tie_x) < v.eps) tie_x = 0.0;
        if (std::fabs(tie_z) < v.eps) tie_z = 0.0;
        search_inputs_for_base(more.ctx, {0, 0, tie_x, v.vy, tie_z}, more.dx, more.dy, more.dz,
                               more.attack_tick, false, more.p.was_in_web, best);
    }
}

// The alternatives of the first hypotheses that change only the context:
// the water, the ice, another friction, the item, the sneak and the short
// pose. Gives whether the move counts as in water.
bool search_changed_contexts(const MoveHypotheses& more, const TickStart& s,
                             const MoveTolerances& tol, SearchBest& best) {
    const PlayerCheckData& p = more.p;
    const SimContext& ctx = more.ctx;
    const MediumInfo& med = s.med;
    const std::uint64_t now = s.in.now_ms;
    const double friction = tol.friction;
    auto open = [&] { return !best.has() || best.res > kFitTol; };
    bool in_water = med.in_water;
    if (open() && !med.in_water && med.touching_water &&
        (s.protocol < v1_13 || std::fabs(s.dy) > kFitTol)) {
        SimContext c = ctx;
        c.in_water = true;
        SearchBest wb = best;
        more.search_all(c, wb);
        if (!p.next_motion_valid && !s.ground0 && std::fabs(more.vy) > 1e-6)
            search_inputs_for_base(c, {0, 0, more.vx, 0, more.vz}, s.dx, s.dy, s.dz,
                                   more.attack_tick, false, p.was_in_web, wb);
        if (wb.has() && (!best.has() || wb.res + 1e-9 < best.res)) {
            best = wb;
            in_water = true;
        }
    }
    if (open() && s.ground0 && !s.in.on_ground && p.was_on_ice && med.surface.no_center_support &&
        std::fabs(friction - kIceFriction) > 1e-4) {
        SimContext c = ctx;
        c.on_ground = true;
        c.friction = kIceFriction;
        more.search_all(c, best);
    }
    if (open() && med.surface.alt_friction &&
        std::fabs(*med.surface.alt_friction - friction) > 1e-4) {
        SimContext c = ctx;
        c.friction = *med.surface.alt_friction;
        more.search_all(c, best);
    }
    if (open() && !more.item_use &&
        (p.using_item ||
         (p.item_use_started_ms != 0 && age_at(now, p.item_use_started_ms) < 151))) {
        SimContext c = ctx;
        c.using_item = true;
        more.search_all(c, best);
    }
    if (open() && p.sneak_changed_ms != 0 && age_at(now, p.sneak_changed_ms) < 151) {
        SimContext c = ctx;
        c.sneaking = !c.sneaking;
        more.search_all(c, best);
    }
    if (open() && s.height <= 1.55 && s.protocol >= v1_14 && !p.sneaking) {
        SimContext c = ctx;
        c.sneaking = true;
        more.search_all(c, best);
    }
    return in_water;
}

// The idle offset: ticks carried without a position moved the box by it.
void search_idle_offset(const MoveHypotheses& more, const TickStart& s, double idle_offset,
                        SearchBest& best) {
    if (!s.in.has_position || !(std::fabs(idle_offset) > 1e-9)) return;
    SimContext c = more.ctx;
    c.box = s.start.offset(0, idle_offset, 0);
    SearchBest ib;
    search_inputs_for_base(c, {1, 0, more.vx, more.vy, more.vz}, s.dx, s.dy - idle_offset, s.dz,
                           more.attack_tick, false, more.p.was_in_web, ib);
    if (ib.has()) {
        SimResult sim = ib.sim;
        sim.collision.dy += idle_offset;
        consider_eval(best, sim, 1, s.dx, s.dy, s.dz);
    }
}

// Land and jump: a fall that lands a hair short of the floor and jumps in one tick.
void search_land_and_jump(const MoveHypotheses& more, const TickStart& s, std::span<const Aabb> bx,
                          SearchBest& best) {
    const MediumInfo& med = s.med;
    const bool positioned = s.protocol >= v1_9 && s.in.has_position;
    const bool open = !best.has() || best.res > kFitTol;
    if (!(open && !s.ground0 && positioned && !med.in_water && !med.in_lava && !med.in_web &&
          !med.on_climbable && more.vy < 0 && s.dy > 0.05))
        return;
    const double gap = vertical_gap_to_floor(s.start, bx);
    if (!(gap >= 0 && gap <= 0.031)) return;
    SimContext c = more.ctx;
    c.box = s.start.offset(0, -gap, 0);
    c.on_ground = true;
    SearchBest lb;
    search_inputs_for_base(c, {1, 0, more.vx, kGroundVy, more.vz}, s.dx, s.dy + gap, s.dz,
                           more.attack_tick, false, more.p.was_in_web, lb);
    if (lb.has()) {
        SimResult sim = lb.sim;
        sim.collision.dy -= gap;
        consider_eval(best, sim, 1, s.dx, s.dy, s.dz);
    }
}

// Input search: the plain search over every base, then the alternative
// hypotheses in their order. Gives whether the move counts as in water.
bool search_inputs(const MoveHypotheses& more, const TickStart& s, const StartMotion& v,
                   const MoveTolerances& tol, const UnsentTicks& unsent, const EdgeTies& edge,
                   double idle_offset, SearchBest& best) {
    search_bases(more, v, edge, best);
    const bool in_water = search_changed_contexts(more, s, tol, best);
    more.jump_onto_step(best);
    search_idle_offset(more, s, idle_offset, best);
    search_land_and_jump(more, s, more.ctx.boxes, best);
    more.unsent_idle_air_tick(best);
    more.liquid_ticks(best);
    more.fence_tops(best);
    if ((!best.has() || best.res > kFitTol) && s.protocol >= v1_14) {
        SimContext c = more.ctx;
        c.protocol = 393;
        more.search_all(c, best);
    }
    more.unsent_sub_step(best);
    more.slow_walk(best);
    const std::span<const UnsentStart> starts(unsent.starts.data(), unsent.n);
    more.unsent_ticks(best, starts, unsent.first, unsent.yaws.size());
    // A position after a tick sent without one, explained as a single tick:
    // the hidden tick, from the motion it started with, and this one explain
    // it as well when the client only drifted, and carry on the motion the
    // client has left (a single tick would carry the two ticks' drift on).
    if (s.in.has_position && unsent.n != 0 && best.has() && best.res <= kFitTol && s.ground0 &&
        s.in.on_ground) {
        SearchBest hidden;
        hidden.spare = best.spare;
        more.unsent_ticks(hidden, starts, unsent.first, unsent.yaws.size());
        if (hidden.has() && hidden.res <= best.res + 1e-5) best = hidden;
    }
    more.farmland_heights(best);
    more.rounding_contacts(best);
    return in_water;
}

// Fallback: with no candidate at all, the motion without any input. A blow
// the client confirmed having stays in its motion: a candidate without it
// fits better only by the blow fit's own looseness, and would carry none of
// its push on.
void settle_best(const MoveHypotheses& more, const TickStart& s,
                 const std::optional<SearchBest>& taken_blow, SearchBest& best) {
    if (!best.has()) {
        const SimResult sim = simulate_candidate(more.ctx, more.vx, more.vy, more.vz, 0, 0, false,
                                                 false, 0, s.med.in_web, 0);
        consider_eval(best, sim, 0, s.dx, s.dy, s.dz);
    }
    if (taken_blow && !(best.res == taken_blow->res && best.sim.vx == taken_blow->sim.vx &&
                        best.sim.vy == taken_blow->sim.vy && best.sim.vz == taken_blow->sim.vz))
        best = *taken_blow;
}

// What the judgement concluded, for the carry-over.
struct Judgement {
    bool bad;          // the best candidate misses beyond the tolerance
    bool fast_ground;  // a fast ground move with any unexplained part
    bool walk_off;     // the first tick of falling off an edge
    double TH;         // the horizontal tolerance it judged by
};

// What the judgement reads about the move and its best explanation.
struct JudgedMove {
    const TickStart& s;
    const StartMotion& v;
    const TickFlags& f;
    const SearchBest& best;
    bool in_water;
    bool in_medium;
    bool pushed;
    bool on_box_top;
    bool kb_matched;
    double T, TH, TV;
};

// Some collision box's top carries the destination box.
bool on_box_top(std::span<const Aabb> bx, const Aabb& dest, double y) {
    bool top = false;
    for (const Aabb& b : bx) {
        if (b.max_x > dest.min_x - 1e-4 && b.min_x < dest.max_x + 1e-4 &&
            b.max_z > dest.min_z - 1e-4 && b.min_z < dest.max_z + 1e-4 && b.max_y >= y - 1e-4 &&
            b.max_y <= y + 0.001)
            top = true;
    }
    return top;
}

// Split step: a rise spread over several packets, each below the step
// height. Gives whether this packet continues one.
bool weigh_split_step(PlayerCheckData& p, const JudgedMove& m, double max_step,
                      std::vector<MovementViolationKind>& violations) {
    const MovementTickInput& in = m.s.in;
    const double dy = m.s.dy;
    if (m.best.sim.collision.stepped && m.best.v_res <= m.T) {
        p.split_step_accum = 0.0;
        p.split_step_window = 0;
        return false;
    }
    if (p.split_step_accum > 0 && p.split_step_window != 0 && !m.in_medium &&
        m.best.v_res > kStepRes && (m.s.ground0 || in.prev_on_ground) && in.on_ground &&
        dy > kStepRes && !m.kb_matched) {
        p.split_step_accum += dy;
        if (p.split_step_accum > max_step) {
            violations.push_back(step_finding(true, p.split_step_accum, in.step_height, 0));
            p.split_step_accum = 0.0;
            p.split_step_window = 0;
        }
        return true;
    }
    return false;
}

// Vertical findings: the first row that fits the vertical miss.
MovementViolationKind vertical_finding(const JudgedMove& m) {
    const MediumInfo& med = m.s.med;
    const double dy = m.s.dy;
    const double pred = m.best.sim.collision.dy;
    const double vr = m.best.v_res;
    if (med.in_web && dy > 0.04) return fly("WebFly", 2.0, dy, pred, vr);
    if (med.on_climbable && dy > 0.21) return fly("LadderFastClimb", 2.0, dy, pred, vr);
    if (m.in_water && dy > 0.12 && !m.best.sim.collision.collided_horizontally)
        return fly("WaterFly", 2.0, dy, pred, vr);
    if (!m.in_water && med.liquid_near_feet && !med.in_lava && !m.on_box_top &&
        !m.best.sim.collision.on_ground && std::fabs(dy) < 0.06)
        return fly("Jesus", 2.0, dy, pred, vr);
    if (m.s.ground0) return fly("Prediction", 1.5, dy, pred, vr);
    if (std::fabs(dy) < 0.015 && pred < -0.04) return fly("Hover", 2.0, dy, pred, vr);
    if (dy > -0.07 && dy < -0.005 && dy > pred + 0.025) return fly("SlowGlide", 1.5, dy, pred, vr);
    if (dy <= -0.07 && dy > pred + 0.025) return fly("LowGravity", 1.5, dy, pred, vr);
    return fly("Prediction", 1.5, dy, pred, vr);
}

// Horizontal findings: the first row that fits the horizontal miss; a
// buffered row reports only once its buffer is full.
std::optional<MovementViolationKind> horizontal_finding(PlayerCheckData& p, const JudgedMove& m) {
    const MovementTickInput& in = m.s.in;
    const MediumInfo& med = m.s.med;
    const double dx = m.s.dx, dz = m.s.dz, h = m.s.h;
    const double vx = m.v.vx, vz = m.v.vz;
    const double yaw = static_cast<double>(in.to.yaw) * kDeg;
    const double fwd = std::cos(yaw) * dz - std::sin(yaw) * dx;
    const double pv = std::hypot(vx, vz);
    const double dot = (h <= 1e-6 || pv <= 1e-6) ? 1.0 : (dx * vx + dz * vz) / (h * pv);
    const double hr = m.best.h_res;
    if (m.f.item_use && h > 0.08) {
        p.no_slow_move_buffer += 1.0;
        if (p.no_slow_move_buffer >= 3) return speed_finding("NoSlow", 2.0, h, hr, 0);
        return std::nullopt;
    }
    if (m.s.ground0 && p.sprinting && h > 0.18 && fwd < 0.35 * h) {
        p.omni_sprint_buffer += 1.0;
        if (p.omni_sprint_buffer >= 2) return speed_finding("OmniSprint", 2.0, h, hr, fwd);
        return std::nullopt;
    }
    if (pv > 0.1 && !m.in_medium && !m.s.ground0 && h > 0.1 && dot < 0.2)
        return speed_finding("AirStrafe", 2.0, h, hr, dot);
    if (med.in_web && h > 0.06) return speed_finding("WebSpeed", 2.0, h, hr, 0);
    if (!m.in_water || h <= 0.18)
        return speed_finding("Prediction", hr > 0.35 ? 1.5 : 1.0, h, hr, 0);
    return speed_finding("WaterSpeed", 1.5, h, hr, 0);
}

// The findings of a bad move: a step, or the vertical and horizontal misses.
// Gives whether the vertical miss is the first tick off an edge.
bool judge_bad_move(PlayerCheckData& p, const JudgedMove& m, bool continuation, bool fast_ground,
                    bool kb_finding, std::vector<MovementViolationKind>& violations) {
    const MovementTickInput& in = m.s.in;
    const MediumInfo& med = m.s.med;
    const SearchBest& best = m.best;
    const double dy = m.s.dy, h = m.s.h;
    const bool ground0 = m.s.ground0;
    const double max_step = in.step_height + kStepSlack;
    const bool grounded_move = ground0 && in.on_ground && best.v_res > kStepRes && !m.in_medium;
    if (grounded_move && (dy > in.step_height + kStepOver || (m.on_box_top && dy > max_step))) {
        violations.push_back(step_finding(false, dy, in.step_height, best.v_res));
        return false;
    }
    if (!continuation && (ground0 || in.prev_on_ground) && in.on_ground && dy > kStepRes &&
        dy <= max_step && best.v_res > kStepRes && !m.in_medium && !m.kb_matched) {
        p.split_step_accum += dy;
        p.split_step_window = kSplitStepWindow;
    }
    const bool walk_off = ground0 && !in.on_ground && !m.on_box_top && dy < -0.05 &&
                          std::fabs(dy - kGroundVy) < 0.015;
    const bool vertical = best.v_res > m.TV && !walk_off;
    if (vertical && (best.v_res >= kReportRes || p.motion_buffer >= kReportBuffer))
        violations.push_back(vertical_finding(m));
    const bool calm =
        ground0 && h <= 0.13 && !m.f.item_use && !med.in_web && !p.sneaking && !p.sprinting;
    bool gate = h > 0.01 &&
                (best.h_res > m.TH || (fast_ground && p.motion_buffer >= kReportBuffer)) && !calm;
    if (m.kb_matched) gate = gate && h > p.knockback_h_remaining + 0.15;
    if (gate && (best.h_res >= kReportRes || p.motion_buffer >= kReportBuffer)) {
        if (auto finding = horizontal_finding(p, m)) violations.push_back(std::move(*finding));
    }
    // In the air a blow's push goes on until something stops it: a client
    // standing still against it took only the blow's rise.
    const bool held_still = !m.kb_matched && !kb_finding && p.knockback_h_remaining > 0 &&
                            !ground0 && !m.in_medium && !m.pushed && h <= 0.01 &&
                            best.h_res > m.TH && std::hypot(m.v.vx, m.v.vz) > 0.1 &&
                            !best.sim.collision.collided_horizontally;
    if (held_still && (best.h_res >= kReportRes || p.motion_buffer >= kReportBuffer))
        violations.push_back(
            velocity_finding(false, "HorizontalAntiKB", best.res, best.h_res, best.v_res));
    return walk_off;
}

// Judgement: the best explanation against the tolerances.
Judgement judge_move(PlayerCheckData& p, const TickStart& s, const StartMotion& v,
                     const TickFlags& f, const MoveTolerances& tol, std::span<const Aabb> bx,
                     bool in_water, bool after_unsent_stand, bool kb_finding,
                     const SearchBest& best, MovementPredictionOutput& out) {
    const MovementTickInput& in = s.in;
    const MediumInfo& med = s.med;
    const bool pushed = s.pushed;
    double T = tol.loose ? kLooseTol : kFitTol;
    if (in_water) T += med.in_flowing_water ? kFlowingWaterTol : kStillWaterTol;
    const double TH = T + (pushed ? kPushTol : 0.0);
    // A stand sent without positions hides only the creep of keys an edge
    // or the send threshold kept small, all along the ground: the rise from
    // it is exact, as from a position sent. Not in a liquid, whose rise
    // keeps its own slack, nor with a blow, whose tick is the blow's.
    const bool exact_rise = after_unsent_stand && !tol.still_loose && !in_water && !med.in_lava &&
                            !out.matched_knockback && !kb_finding;
    const double TV = exact_rise ? kFitTol : T;
    const JudgedMove m{s,
                       v,
                       f,
                       best,
                       in_water,
                       in_water || med.in_lava || med.in_web || med.on_climbable,
                       pushed,
                       on_box_top(bx, s.dest, in.to.y),
                       out.matched_knockback.has_value(),
                       T,
                       TH,
                       TV};
    const bool continuation = weigh_split_step(p, m, in.step_height + kStepSlack, out.violations);
    Judgement j{};
    j.TH = TH;
    j.bad = pushed ? (best.h_res > TH || best.v_res > TV)
                   : (best.res > T || best.h_res > TH || best.v_res > TV);
    j.fast_ground = s.ground0 && in.on_ground && !tol.loose && !pushed && !m.in_medium &&
                    p.speed_level == 0 && !m.kb_matched && !med.on_ice && !p.was_on_ice &&
                    p.knockback_grace_ticks == 0 && best.h_res > kFastGroundRes &&
                    s.h > kFastGroundH;
    if (!j.bad && !j.fast_ground) {
        p.motion_buffer = std::max(p.motion_buffer - 0.02, 0.0);
        p.omni_sprint_buffer = std::max(p.omni_sprint_buffer - 0.25, 0.0);
        p.no_slow_move_buffer = std::max(p.no_slow_move_buffer - 0.25, 0.0);
        if (!continuation) {
            p.split_step_accum = 0.0;
            p.split_step_window = 0;
        }
        return j;
    }
    if (!kb_finding) {
        double excess = pushed ? std::max(best.v_res - TV, best.h_res - TH)
                               : std::max(best.res - T, best.v_res - TV);
        excess = std::max(excess, 0.0);
        if (j.fast_ground) excess = std::max(excess, best.h_res - kFastGroundRes);
        p.motion_buffer = std::min(p.motion_buffer + excess, kMotionBufferCap);
    }
    j.walk_off = judge_bad_move(p, m, continuation, j.fast_ground, kb_finding, out.violations);
    return j;
}

// The motion the next tick starts from, and its ground state in `pg`.
std::array<double, 3> predicted_motion(const PlayerCheckData& p, const TickStart& s,
                                       const MoveTolerances& tol, std::span<const Aabb> bx,
                                       bool in_water, bool in_medium, const Judgement& j,
                                       const SearchBest& best, bool& pg) {
    const MovementTickInput& in = s.in;
    std::array<double, 3> pm{best.sim.vx, best.sim.vy, best.sim.vz};
    pg = best.sim.collision.on_ground;
    if ((j.bad || j.fast_ground) && j.walk_off) {
        pm[1] = (s.dy - 0.08) * kDrag;
        pg = false;
    }
    // A client standing still sends no position: the server may place it a
    // hair above its floor, which it settled onto below the send threshold,
    // or a hair short of a floor's edge it went over unsent. It stands there,
    // as its flag says, and starts its next tick on the ground. Without a
    // position it may stand anywhere within the send threshold: on a floor
    // its unsent drift reached before the floor under the position sent last
    // was broken.
    if (tol.no_pos && in.on_ground && s.ground0 && !pg && !j.bad && !in_medium &&
        has_3d_box_support(in.has_position ? s.dest : unsent_reach(s.dest), bx, kUnsentReach))
        pg = true;
    // Soft resync: a push within its allowance carries part of the miss on.
    if (s.pushed && !s.med.in_web && best.h_res > 1e-6 && best.h_res <= j.TH) {
        const double mx = s.dx - best.sim.collision.dx, mz = s.dz - best.sim.collision.dz;
        const double ml = std::hypot(mx, mz);
        const double factor = in_water        ? ((p.sprinting && s.protocol >= v1_13) ? 0.9 : 0.8)
                              : s.med.in_lava ? 0.5
                                              : tol.friction;
        if (ml > 0) {
            const double scale = std::min(ml, kPushTol) / ml * factor;
            if (!best.sim.collision.collided_x) pm[0] += mx * scale;
            if (!best.sim.collision.collided_z) pm[2] += mz * scale;
        }
    }
    return pm;
}

// The ice countdowns: a move that starts or ends on ice, or slides on from it.
void carry_ice(PlayerCheckData& p, const TickStart& s, const SearchBest& best) {
    const MovementTickInput& in = s.in;
    const bool on_ice = s.med.on_ice;
    const bool end_ground = best.sim.collision.on_ground;
    const bool end_ice =
        end_ground && probe_surface(s.cache, best.sim.collision.aabb, true, s.protocol).on_ice;
    const bool dest_ice = in.on_ground && probe_surface(s.cache, s.dest, true, s.protocol).on_ice;
    if (on_ice || end_ice)
        p.ice_grace_ticks = 20;
    else if (p.ice_grace_ticks > 0)
        --p.ice_grace_ticks;
    bool cont;
    if (on_ice)
        cont = (end_ice || !end_ground) && (dest_ice || !in.on_ground);
    else if (end_ice)
        cont = dest_ice || !in.on_ground;
    else
        cont = !end_ground && (dest_ice || !in.on_ground);
    if (!cont)
        p.ice_ticks = 0;
    else if ((p.was_on_ice || on_ice) && !end_ground && !in.on_ground)
        p.ice_ticks = 12;
    else if (p.ice_ticks > 0)
        --p.ice_ticks;
    p.was_on_ice = end_ice;
}

// A cobweb (id 30) in the box grown by a hair.
bool touches_web(const LocalWorldCache& cache, const Aabb& box) {
    const Aabb g{box.min_x - 0.001, box.min_y - 0.001, box.min_z - 0.001,
                 box.max_x + 0.001, box.max_y + 0.001, box.max_z + 0.001};
    bool web = false;
    for (std::int32_t y = floor_cell(g.min_y); y <= floor_cell(g.max_y) && !web; ++y)
        for (std::int32_t z = floor_cell(g.min_z); z <= floor_cell(g.max_z) && !web; ++z)
            for (std::int32_t x = floor_cell(g.min_x); x <= floor_cell(g.max_x) && !web; ++x)
                web = block_id(cache.get_or_air({x, y, z})) == 30;
    return web;
}

// Carry-over: the state the next move starts from. Gives the predicted motion.
std::array<double, 3> carry_over(PlayerCheckData& p, const TickStart& s, const MoveTolerances& tol,
                                 std::span<const Aabb> bx, bool in_water, bool ground_unknown,
                                 const Judgement& j, const SearchBest& best) {
    const bool in_medium = in_water || s.med.in_lava || s.med.in_web || s.med.on_climbable;
    bool pg = false;
    const std::array<double, 3> pm =
        predicted_motion(p, s, tol, bx, in_water, in_medium, j, best, pg);
    p.next_motion = pm;
    p.next_motion_valid = true;
    p.next_on_ground = pg;
    if (!j.bad && (best.sim.edge_held || ground_unknown)) {
        for (std::uint8_t i = 0; i < best.n_edge_ties; ++i)
            p.edge_ties[i] = {best.edge_ties[i][0] - best.sim.vx,
                              best.edge_ties[i][1] - best.sim.vz};
        p.n_edge_ties = best.n_edge_ties;
    }
    p.collided_horizontally = best.sim.collision.collided_horizontally || best.collided_tie;
    p.was_in_water = in_water;
    p.was_in_lava = s.med.in_lava;
    carry_ice(p, s, best);
    if (best.sim.collision.on_ground) {
        if (best.kind == 5 || s.ground0)
            p.fall_velocity = 0.0;
        else if (!s.ground0 && best.sim.dy_requested < -0.01)
            p.fall_velocity = best.sim.dy_requested;
    } else {
        p.fall_velocity = 0.0;
    }
    after_move_common(p, s.in);
    p.last_h_speed = s.h;
    p.potion_fall_active = p.levitation_level > 0 || p.slow_falling_level > 0;
    p.was_in_web = touches_web(s.cache, s.dest);
    return pm;
}

// Output: the best explanation and where it ends.
void fill_output(MovementPredictionOutput& out, const SearchBest& best,
                 const std::array<double, 3>& pm, bool in_water) {
    out.res = best.res;
    out.h_res = best.h_res;
    out.v_res = best.v_res;
    out.predicted_motion = pm;
    out.end_on_ground = best.sim.collision.on_ground;
    out.end_collided_horizontally = best.sim.collision.collided_horizontally;
    out.end_hit_ceiling = best.sim.collision.hit_ceiling;
    out.end_stepped_up = best.sim.collision.stepped;
    out.in_water = in_water;
}

}  // namespace

MovementPredictionOutput predict_movement_tick(PlayerCheckData& p, const MovementTickInput& in) {
    MovementPredictionOutput out;
    const EdgeTies edge{p.next_motion_valid ? p.n_edge_ties : std::uint8_t{0}, p.edge_ties};
    p.n_edge_ties = 0;
    if (!usable(in.from) || !usable(in.to)) return rejected_move(p, in);
    const std::int32_t protocol = in.protocol_version;
    const double height = pose_height(p, in);
    const bool ground0 = p.next_motion_valid ? p.next_on_ground : in.prev_on_ground;
    const Aabb start = box_at(in.from, height);
    const LocalWorldCache& cache = in.cache ? *in.cache : kNoBlocks;
    const double dx = in.to.x - in.from.x, dy = in.to.y - in.from.y, dz = in.to.z - in.from.z;
    const TickStart s{in,
                      cache,
                      protocol,
                      dx,
                      dy,
                      dz,
                      std::hypot(dx, dz),
                      entity_push(p, protocol),
                      height,
                      ground0,
                      start,
                      box_at(in.to, height),
                      medium_at_start(in, cache, start, ground0)};
    out.in_lava = s.med.in_lava;
    out.in_web = s.med.in_web;
    out.on_climbable = s.med.on_climbable;
    if (skips_judgement(in, cache)) return record_unjudged_move(p, s, std::move(out));
    const TickFlags f = tick_flags(p, s);
    const StartMotion v = previous_motion(p, s);
    UnsentTicks unsent = track_unsent_ticks(p, s, v);
    MoveBoxes boxes;
    collision_boxes(s, v, boxes);
    const std::span<const Aabb> bx = boxes.list.view();
    const MoveTolerances tol = move_tolerances(p, s);
    SimContext ctx = sim_context(p, s, f, tol, bx);
    std::uint32_t budget = kSimulationBudget;
    std::uint32_t simulated = 0;
    ctx.budget_left = &budget;
    ctx.simulated = &simulated;
    unsent.drift = track_unsent_drift(p, in, v, tol.friction);

    if (accept_landing(p, s, v, bx, out)) return out;
    if (!ground0 && !p.teleport_confirmed) p.unsent_stood = false;
    if (accept_idle_carry(p, s, v, out)) return out;
    weigh_phase(p, in, out.violations);

    SearchBest best;
    const KnockbackVerdict kb = verify_knockbacks(p, s, v, ctx, tol, unsent, boxes, f.attack_tick,
                                                  best, out.matched_knockback, out.violations);
    const BaseList bases = build_bases(p, s, v, f, tol.loose, bx);
    const double idle_offset = consume_idle_offset(p);
    const MoveHypotheses more{p,
                              in,
                              ctx,
                              s.med,
                              {bases.items.data(), bases.count},
                              boxes.sweep,
                              dx,
                              dy,
                              dz,
                              s.h,
                              v.vx,
                              v.vy,
                              v.vz,
                              ground0,
                              tol.loose,
                              f.item_use,
                              f.attack_tick,
                              boxes.box_protocol};
    const bool in_water = search_inputs(more, s, v, tol, unsent, edge, idle_offset, best);
    settle_best(more, s, kb.taken_blow, best);

    // Moves made in a fight.
    {
        const FightMove fight{.ctx = ctx,
                              .medium = s.med,
                              .previous = {0, 0, v.vx, v.vy, v.vz},
                              .dx = dx,
                              .dy = dy,
                              .dz = dz,
                              .h = s.h,
                              .now_ms = in.now_ms,
                              .attack_tick = f.attack_tick,
                              .attack_near = f.attack_near,
                              .loose = tol.loose,
                              .pushed = s.pushed,
                              .item_use = f.item_use,
                              .in_water = in_water,
                              .knockback_matched = out.matched_knockback.has_value(),
                              .knockback_finding = kb.finding.has_value()};
        const bool adopted = weigh_silent_rotation(p, fight, best, out.violations);
        weigh_kept_sprint(p, fight, best, adopted, out.violations);
    }
    out.budget_spent = budget == 0;
    out.simulations = kSimulationBudget - budget;
    out.simulated = simulated;

    // Ground spoof.
    const bool in_medium = in_water || s.med.in_lava || s.med.in_web || s.med.on_climbable;
    if (auto g =
            check_ground_spoof(p, in, s.dest, bx, best.sim.collision.on_ground,
                               best.sim.collision.hit_ceiling, tol.loose, in_medium, dy, s.h, v.vy))
        out.violations.push_back(std::move(*g));

    const Judgement j = judge_move(p, s, v, f, tol, bx, in_water, unsent.after_stand,
                                   kb.finding.has_value(), best, out);
    const std::array<double, 3> pm =
        carry_over(p, s, tol, bx, in_water, kb.ground_unknown, j, best);
    fill_output(out, best, pm, in_water);
    return out;
}

}  // namespace orvane::anticheat
