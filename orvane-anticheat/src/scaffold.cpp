// Placements: cursor, support, reach and whether a recent look could have
// aimed at the clicked face; doubtful ones are judged again on the next move.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "orvane/anticheat/checks_world.hpp"
#include "orvane/anticheat/collision.hpp"
#include "orvane/anticheat/recent_changes.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;

namespace {

std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

// The sum is made in 64 bits and clamped, so a neighbour of a block at the edge of the 32-bit
// range stays at the edge instead of overflowing.
std::int32_t add_sat(std::int32_t a, std::int32_t b) {
    const std::int64_t s = std::int64_t{a} + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Indexed by the face number: 0 and 1 are down and up, 2 and 3 the z faces, 4 and 5 the x faces.
// The cursor check relies on the same pairing.
constexpr std::array<std::array<std::int32_t, 3>, 6> kNormals{
    {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}}};

WorldFinding scaffold(CheckType check, double vl, bool cancel, std::string en, std::string zh) {
    WorldFinding f;
    f.check = check;
    f.vl_amount = vl;
    f.force_cancel = cancel;
    f.english_detail = std::move(en);
    f.chinese_detail = std::move(zh);
    return f;
}

// Whether a change at `t` may be newer than what the client saw when it
// placed: within the round trip, plus as long as the server's own read stall
// may have held the placement back.
bool within_latency(const PlayerCheckData& p, std::uint64_t t, std::uint64_t now) {
    // A ping of 80 with nothing held back gives a window of 380 ms. Pings count up to 400, an
    // unknown one as 150, and a change up to 100 ms ahead of the clock is accepted too.
    const std::uint64_t l = p.ping_known ? std::min<std::uint32_t>(p.ping_ms, 400) : 150;
    const std::uint64_t held = p.held_back_ms(now, kRecentChangeLifeMs);
    return (t <= now && now - t <= l + 300 + held) || (t > now && t - now <= 100);
}

// The result is the cosine between the look, taken as a unit vector, and the direction to the
// target: 1 is straight at it, 0 is sideways. An eye on the target has no direction and counts as
// a perfect look.
double look_value(const Vec3& look, const Vec3& eye, const Vec3& target) {
    const Vec3 v = minus(target, eye);
    const double len = length(v);
    if (len <= 1e-6) return 1.0;
    return dot(look, v) / len;
}

Vec3 normal_of(const std::array<std::int32_t, 3>& n) {
    return {static_cast<double>(n[0]), static_cast<double>(n[1]), static_cast<double>(n[2])};
}

// The best look value of an eye over the looks towards the face and the block.
double best_look(const Vec3& e, std::span<const Vec3> looks, const Aabb& target, const Vec3& fc,
                 const Vec3& pc, bool with_block_center, const Vec3& n) {
    double best = -std::numeric_limits<double>::infinity();
    const Vec3 near = target.closest_point(e.x, e.y, e.z);
    for (const Vec3& look : looks) {
        best = std::max(best, look_value(look, e, fc));
        best = std::max(best, look_value(look, e, near));
        if (with_block_center) best = std::max(best, look_value(look, e, pc));
        const double ln = dot(look, n);
        // A look parallel to the face never meets its plane, and dividing by the tiny product
        // would give a useless distance.
        if (std::abs(ln) > 1e-6) {
            // t is the distance along the look to the face's plane. An eye 2 above a top face
            // looking straight down has ln -1 and a product of -2, so t is 2. Planes behind the
            // eye or more than 8 away are ignored.
            const double t = dot(minus(fc, e), n) / ln;
            if (t > 0.0 && t <= 8.0) {
                const Vec3 hit{e.x + t * look.x, e.y + t * look.y, e.z + t * look.z};
                best =
                    std::max(best, look_value(look, e, target.closest_point(hit.x, hit.y, hit.z)));
            }
        }
    }
    return best;
}

// The box spans 0.65 to 1.48 above the feet. Something solid there means the player can't be
// standing upright, so the usual pitch rule for low placements does not fit.
bool crawl_blocked(const types::Location& at, std::string_view world, const BlockLookup& lookup,
                   std::int32_t protocol) {
    return has_solid_box_intersecting(
        world, {at.x - 0.28, at.y + 0.65, at.z - 0.28, at.x + 0.28, at.y + 1.48, at.z + 0.28},
        lookup, protocol);
}

}  // namespace

// A position has at most one entry, carrying its latest time. With 900 stored, a call with 800 is
// ignored, while one with 1000 replaces it and moves it to the back. Beyond 16 entries the front
// ones are dropped.
void push_cascaded_cancelled_place(PlayerCheckData& p, const types::BlockPos& pos,
                                   std::uint64_t at_ms) {
    auto& q = p.cancelled_places;
    if (std::any_of(q.begin(), q.end(),
                    [&](const auto& e) { return e.first == pos && e.second >= at_ms; }))
        return;
    std::erase_if(q, [&](const auto& e) { return e.first == pos; });
    q.emplace_back(pos, at_ms);
    while (q.size() > 16) q.pop_front();
}

// Returns true when the missing support can be explained by something the client had not yet heard
// of: a refused placement there, or a recent break by someone else. The new position is then noted
// as refused as well, so blocks built on it are explained in turn.
bool note_refused_unsupported_place(PlayerCheckData& p, const types::BlockPos& pos,
                                    const types::BlockPos& support,
                                    std::optional<RecentSupportLookup> recent, std::uint64_t now) {
    std::optional<std::uint64_t> refused;
    for (const auto& [at, t] : p.cancelled_places)
        if (at == support && within_latency(p, t, now) && (!refused || t > *refused)) refused = t;
    if (refused) {
        // The support's own refusal time is passed on instead of now. A tower built on one refused
        // block thus shares a single window and can't extend it with each new block.
        push_cascaded_cancelled_place(p, pos, *refused);
        return true;
    }
    if (!recent) return false;
    const auto r = (*recent)(support);
    // Players know of their own breaks at once, so those excuse nothing. A break with no known
    // breaker still can.
    if (!r || (r->by && *r->by == p.uuid)) return false;
    // Read in the server's own backlog, the placement may have been made
    // before the client handled another player's break written after the
    // newest ping it had answered, however late the server reads it.
    // Read first after a gap the server's own stall explains, it may have
    // been made right after the move before the gap, before a break read since.
    const auto ahead = p.ahead_of_server_backlog(now, kBurstReadMs);
    const bool before_break = ahead && r->at_ms > p.made_before_gap_ms(*ahead, now) &&
                              (r->at_ms <= now || r->at_ms - now <= 100);
    // One of the three explanations is enough: normal latency, a placement made before the break,
    // or a change the client can't have heard of in the backlog.
    if (!within_latency(p, r->at_ms, now) && !before_break &&
        !p.unheard_in_backlog(now, r->at_ms, kUnheardReachMs))
        return false;
    // Refused in the server's own backlog, the moves read behind it were all
    // made before the client could hear of the refusal.
    push_cascaded_cancelled_place(p, pos,
                                  p.in_server_backlog(now) || before_break ? now : r->at_ms);
    return true;
}

namespace {

// Where a placement clicked: the face of the support, its centre, the placed
// cell's centre and the box a look at the face hits.
struct PlaceGeometry {
    // The references point at the caller's variables, so this struct may only be used during that
    // call.
    const types::BlockPos& pos;
    std::int8_t face;
    const std::array<int, 3>& n;  // the face's normal
    bool replaced_clicked;
    bool full_cube;
    // The flat clicked face, or the whole cell when the clicked block itself is replaced.
    Aabb target;
    Vec3 nv, fc, pc;
    // The support cell widened by 0.15, so that a look just past the edge still counts as a hit.
    Aabb grown;
};

// The click's cursor: inside the cell, and on the clicked face's plane of a
// full cube.
std::optional<WorldFinding> check_place_cursor(const PlayerCheckData& p, std::int8_t face,
                                               const std::array<float, 3>& cursor, bool creative,
                                               bool full_cube, const types::BlockPos& s,
                                               const std::optional<RecentSupportLookup>& recent,
                                               std::uint64_t now) {
    auto recent_at = [&](const types::BlockPos& at) -> std::optional<RecentChange> {
        if (!recent) return std::nullopt;
        auto r = (*recent)(at);
        if (r && within_latency(p, r->at_ms, now)) return r;
        return std::nullopt;
    };
    const auto [cx, cy, cz] = cursor;
    // Tops of slabs and stairs are clicked up to 1.5 above the cell.
    const auto bad = [](float v, float hi) { return !std::isfinite(v) || v < -0.001F || v > hi; };
    if (bad(cx, 1.001F) || bad(cy, 1.51F) || bad(cz, 1.001F))
        return scaffold(
            CheckType::BadPackets, 2.5, true,
            fmt::format("Out-of-range block place cursor=({:.3f},{:.3f},{:.3f})", cx, cy, cz),
            fmt::format("非法放置点击坐标 cursor=({:.3f},{:.3f},{:.3f})", cx, cy, cz));
    if (!creative && full_cube) {
        // The coordinate along the face's normal is picked: y for faces 0 and 1, z for 2 and 3, x
        // for 4 and 5.
        const float c = face <= 1 ? cy : face <= 3 ? cz : cx;
        const bool positive = face == 1 || face == 3 || face == 5;
        // A click on a top face must have y of at least 0.9, so 0.5 fails. The opposite faces
        // accept values near 0 and also from 0.99 up.
        const bool ok = positive ? c >= 0.9F : (c <= 0.1F || c >= 0.99F);
        // If the support changed recently the client may have clicked a block of another shape, so
        // a wrong plane is not held against it.
        if (!ok && !recent_at(s))
            return scaffold(CheckType::Scaffold, 2.5, true,
                            fmt::format("Invalid cursor plane on full cube face={} "
                                        "cursor=({:.3f},{:.3f},{:.3f})",
                                        face, cx, cy, cz),
                            fmt::format("放置点击坐标与方块朝向不符 face={} "
                                        "cursor=({:.3f},{:.3f},{:.3f})",
                                        face, cx, cy, cz));
    }
    return std::nullopt;
}

// The look at the placement: a look that hits the clicked face, from its
// side; a doubtful one waits for the next move.
std::optional<WorldFinding> check_place_look(PlayerCheckData& p, std::string_view world,
                                             const BlockLookup& lookup, const InteractionEyes& eyes,
                                             const PlaceGeometry& g, std::uint64_t now) {
    const types::BlockPos& pos = g.pos;
    const std::int8_t face = g.face;
    const auto& n = g.n;
    const bool replaced_clicked = g.replaced_clicked, full_cube = g.full_cube;
    const Aabb& target = g.target;
    const Vec3 &nv = g.nv, &fc = g.fc, &pc = g.pc;
    const Aabb& grown = g.grown;
    auto pass = [&] {
        // Each good placement wears down the suspicion left by doubtful ones, in steps of 0.2.
        p.combat.scaffold_buffer = std::max(p.combat.scaffold_buffer - 0.2, 0.0);
        return std::nullopt;
    };
    // With an eye this near the placed cell's centre, tiny movements swing the direction widely,
    // so the angle says nothing.
    for (const Vec3& e : eyes)
        if (std::sqrt(dot(minus(pc, e), minus(pc, e))) <= 0.75) return pass();

    FixedList<Vec3, 2> looks;
    looks.push(look_vector(p.location.yaw, p.location.pitch));
    std::optional<float> previous_pitch;
    // The look before the last change still counts for 150 ms, because the placement may have been
    // aimed with it.
    if (p.last_look_change && p.last_look_change->second <= now &&
        now - p.last_look_change->second <= 150) {
        const auto [yaw, pitch] = p.last_look_change->first;
        looks.push(look_vector(yaw, pitch));
        previous_pitch = pitch;
    }
    const double k = (!p.pending_knockbacks.empty() || p.knockback_grace_ticks > 0)
                         ? std::max(p.knockback_h_remaining, 0.65)
                         : 0.0;
    // This is how far behind the face's plane an eye may be. It is -0.5 at rest, -0.75 at speed
    // level 2, and at least 0.65 lower during knockback, when the real position is less certain.
    const double threshold = -0.5 * (1.0 + 0.25 * p.speed_level) - k;
    const std::span<const Vec3> look_span{looks.begin(), looks.size()};
    bool any_good = false;
    double best_value = -std::numeric_limits<double>::infinity();
    double best_side = -std::numeric_limits<double>::infinity();
    for (const Vec3& e : eyes) {
        // The signed distance of the eye from the face's plane, negative when the eye is behind
        // the face.
        const double side = dot(minus(e, fc), nv);
        bool hit = false;
        for (const Vec3& look : looks) {
            // When the clicked block is replaced, whichever face the ray hits is accepted.
            // Otherwise it must be the claimed one.
            if (auto h = grown.ray_hit_face(e, look, 6.25);
                h && (replaced_clicked || h->face == static_cast<std::uint8_t>(face))) {
                hit = true;
                break;
            }
        }
        const double best = best_look(e, look_span, target, fc, pc, replaced_clicked, nv);
        best_value = std::max(best_value, best);
        best_side = std::max(best_side, side);
        // Aim and side must both hold for the same eye. A value of 0.35 allows about 70 degrees
        // off the target, and the side only matters for full cubes.
        if ((hit || best >= 0.35) && (!full_cube || side >= threshold)) any_good = true;
    }
    const auto proto = static_cast<std::int32_t>(p.protocol_version);
    // A cell below the feet needs a look at least 12 degrees downwards. Players who may be
    // crawling or swimming are left out, as their eyes are lower than the standing pose.
    const bool low = pos.y < floor_cell(p.location.y) &&
                     !(proto >= v1_14 && crawl_blocked(p.location, world, lookup, proto)) &&
                     !(proto >= v1_13 && p.sprinting && p.was_in_water);
    const bool pitched = p.location.pitch >= 12.0F || (previous_pitch && *previous_pitch >= 12.0F);
    if (any_good && (!low || pitched)) return pass();

    auto angle = [&] {
        return scaffold(
            CheckType::Scaffold, 2.5, true,
            fmt::format("Abnormal placement angle dot={:.2f} face_side={:.2f} pitch={:.1f}",
                        best_value, best_side, p.location.pitch),
            fmt::format("放置视角或朝向异常 dot={:.2f} face_side={:.2f} pitch={:.1f}", best_value,
                        best_side, p.location.pitch));
    };
    // An eye more than 0.85 beyond the allowance can't be explained by the next move. At rest that
    // means a side below -1.35.
    if (full_cube && best_side < threshold - 0.85) return angle();
    // Before the first move there is no trusted look to wait for, so the doubtful placement is
    // reported at once.
    if (!p.has_moved) return angle();
    CombatWorldState& c = p.combat;
    const auto& q = c.pending_scaffold_places;
    // Placements less than 45 ms apart with no accepted move or position reset between them share
    // one look, so they raise the buffer only once.
    const bool same_burst =
        !q.empty() && now >= q.back().at_ms && now - q.back().at_ms < 45 &&
        !(p.last_position_reset_ms && *p.last_position_reset_ms > q.back().at_ms) &&
        !(p.last_accepted_move_ms > q.back().at_ms);
    if (!same_burst) c.scaffold_buffer += 1.0;
    // From zero, the third doubtful burst brings the buffer to 3.0 and is reported. It falls back
    // to 1.5, so one more without a good placement between reports again.
    if (c.scaffold_buffer >= 2.5) {
        c.scaffold_buffer = 1.5;
        c.pending_scaffold_places.clear();
        c.staged_scaffold_place.reset();
        return angle();
    }
    while (c.pending_scaffold_places.size() > 3) c.pending_scaffold_places.pop_front();
    PendingScaffoldPlace place{target, fc, pc, threshold, now, n, full_cube};
    c.pending_scaffold_places.push_back(place);
    // The copy lets verify_pending_scaffold_place judge this placement even if the pending list is
    // empty by the next move.
    c.staged_scaffold_place = place;
    return std::nullopt;
}

}  // namespace

// The tests run from cheap and certain to doubtful: face, cursor, support, reach, then the look.
// The first one with a finding ends the call, and an empty result may also mean that the look
// waits for the next move.
std::optional<WorldFinding> check_scaffold_place(
    PlayerCheckData& p, std::string_view world, const types::BlockPos& pos, std::int8_t face,
    bool replaced_clicked, std::optional<std::array<float, 3>> cursor, const BlockLookup& lookup,
    std::optional<RecentSupportLookup> recent, bool cascade_unsupported, std::uint64_t now_ms) {
    const std::uint64_t now = p.clock(now_ms);
    // This comes before the temporary exemptions, because no state of the player makes such a face
    // possible. -1 passes here and ends the call just below without further checks.
    if (face > 5 || face < -1) {
        if (p.exempt) return std::nullopt;
        return scaffold(CheckType::BadPackets, 2.0, true,
                        fmt::format("Invalid block place face={}", static_cast<std::uint8_t>(face)),
                        fmt::format("非法放置朝向 face={}", static_cast<std::uint8_t>(face)));
    }
    if (face < 0) return std::nullopt;
    if (p.exempt || p.exempt_ticks > 0 || *p.world != world || p.game_mode == 3)
        return std::nullopt;
    const bool creative = p.game_mode == 1;
    const auto& n = kNormals[static_cast<std::size_t>(face)];
    // The support lies against the normal: a block placed at y 65 on a top face rests on y 64.
    // When the clicked block is replaced, the cell itself is looked at.
    const types::BlockPos s =
        replaced_clicked
            ? pos
            : types::BlockPos{add_sat(pos.x, -n[0]), add_sat(pos.y, -n[1]), add_sat(pos.z, -n[2])};
    const std::uint16_t support = lookup.get_block(world, s);
    const bool full_cube = !replaced_clicked && is_full_cube(lookup, support);
    if (cursor)
        if (auto bad = check_place_cursor(p, face, *cursor, creative, full_cube, s, recent, now))
            return bad;
    const bool supported = creative || is_placeable_against(lookup, support) ||
                           (replaced_clicked && (support >> 4) == 51);
    if (!supported) {
        // The caller asked for no finding here, but the position is still noted so that placements
        // resting on it are explained too.
        if (cascade_unsupported) {
            push_cascaded_cancelled_place(p, pos, now);
            return std::nullopt;
        }
        if (note_refused_unsupported_place(p, pos, s, recent, now)) return std::nullopt;
        // The first such placement is reported without cancelling. The cancel needs a Scaffold
        // level already above zero.
        return scaffold(
            CheckType::Scaffold, 2.5, p.vl_of(CheckType::Scaffold) > 0.0,
            fmt::format("Air-placed block ({},{},{}) against non-solid support", pos.x, pos.y,
                        pos.z),
            fmt::format("凌空放置方块 ({},{},{}) 目标依附面无有效方块", pos.x, pos.y, pos.z));
    }
    // During a teleport the client's position is not settled, so reach and look can't be measured.
    // The checks above do not depend on it.
    if (p.pending_teleport && p.teleport_grace_ticks != 0) return std::nullopt;

    const InteractionEyes eyes = build_interaction_eyes(p, world, lookup, now);
    const double sx = s.x, sy = s.y, sz = s.z;
    Aabb target;
    if (replaced_clicked) {
        target = {static_cast<double>(pos.x),       static_cast<double>(pos.y),
                  static_cast<double>(pos.z),       static_cast<double>(pos.x) + 1.0,
                  static_cast<double>(pos.y) + 1.0, static_cast<double>(pos.z) + 1.0};
    } else {
        target = {sx, sy, sz, sx + 1.0, sy + 1.0, sz + 1.0};
        // The support's cube is flattened to its clicked face. For a top face min_y is raised to
        // max_y, leaving a plane at s.y + 1.
        if (n[0] > 0) target.min_x = target.max_x;
        if (n[0] < 0) target.max_x = target.min_x;
        if (n[1] > 0) target.min_y = target.max_y;
        if (n[1] < 0) target.max_y = target.min_y;
        if (n[2] > 0) target.min_z = target.max_z;
        if (n[2] < 0) target.max_z = target.min_z;
    }
    const Vec3 nv = normal_of(n);
    // The centre of the support cell moved half a block along the normal, which is the centre of
    // the clicked face.
    const Vec3 fc{sx + 0.5 + 0.5 * nv.x, sy + 0.5 + 0.5 * nv.y, sz + 0.5 + 0.5 * nv.z};
    const Vec3 pc{pos.x + 0.5, pos.y + 0.5, pos.z + 0.5};
    const Aabb grown = grow({sx, sy, sz, sx + 1.0, sy + 1.0, sz + 1.0}, 0.15, 0.15);

    double reach = std::numeric_limits<double>::infinity();
    // The nearest of the possible eyes counts, so doubt about the pose works in the player's
    // favour.
    for (const Vec3& e : eyes) reach = std::min(reach, target.distance_to_point(e.x, e.y, e.z));
    auto reach_finding = [&](double vl, bool blatant, double max, bool cancel) {
        return scaffold(
            CheckType::Scaffold, vl, cancel,
            fmt::format(fmt::runtime(blatant ? "Blatant block place reach={:.2f} > max {:.2f}"
                                             : "Block place reach={:.2f} > max {:.2f}"),
                        reach, max),
            fmt::format(fmt::runtime(blatant ? "严重超距放置方块 距离={:.2f} > 上限 {:.2f}"
                                             : "放置方块距离={:.2f} > 上限 {:.2f}"),
                        reach, max));
    };
    // A mild excess cancels only when the finding would bring the level to 4, that is from 1.5 on.
    const bool reach_cancel = p.vl_of(CheckType::Scaffold) + 2.5 >= 4.0;
    // Creative players get the wider limits of 6.5 and 8.0 and are not checked for their look.
    if (creative) {
        if (reach > 8.0) return reach_finding(4.5, true, 6.5, true);
        if (reach > 6.5) return reach_finding(2.5, false, 6.5, reach_cancel);
        return std::nullopt;
    }
    // A reach of 6.0 gives the 2.5 finding and 7.0 the 4.5 one, which always cancels. Both
    // messages name 5.25 as the limit.
    if (reach > 6.75) return reach_finding(4.5, true, 5.25, true);
    if (reach > 5.25) return reach_finding(2.5, false, 5.25, reach_cancel);

    const PlaceGeometry g{pos, face, n, replaced_clicked, full_cube, target, nv, fc, pc, grown};
    return check_place_look(p, world, lookup, eyes, g, now);
}

// Judges the waiting placements by the position and look of the move that followed them. It
// returns true if at least one burst was fully judged and passed, and it empties the list, so a
// placement is judged only once.
bool verify_pending_scaffold_place(PlayerCheckData& p, const types::Location& at,
                                   std::string_view world, const BlockLookup& lookup,
                                   std::uint64_t now_ms) {
    CombatWorldState& c = p.combat;
    if (c.pending_scaffold_places.empty() && c.staged_scaffold_place)
        c.pending_scaffold_places.push_back(*c.staged_scaffold_place);
    c.staged_scaffold_place.reset();
    if (c.pending_scaffold_places.empty()) return false;
    const auto proto = static_cast<std::int32_t>(p.protocol_version);
    InteractionEyes eyes;
    // Just after a change of sneaking, within 250 ms, the pose is uncertain, and the helper is
    // told so when it builds the eyes.
    push_pose_eyes_for_loc(eyes, at, p.sneaking, since(now_ms, p.sneak_changed_ms) <= 250, proto,
                           world, lookup);
    const Vec3 look = look_vector(at.yaw, at.pitch);
    const bool low_exempt = at.pitch >= 12.0F ||
                            (proto >= v1_14 && crawl_blocked(at, world, lookup, proto)) ||
                            (proto >= v1_13 && p.sprinting && p.was_in_water);
    const std::int32_t feet = floor_cell(at.y);
    bool any_good = false;
    std::optional<std::uint64_t> group_start;
    bool group_judged_all = true, group_failed = false, group_any = false;
    auto close_group = [&] {
        if (!group_start) return;
        // One failed placement spoils its whole burst and adds 0.5. A clean burst takes back the
        // 1.0 that it added when it was placed. A burst with entries out of time and no failure
        // changes nothing.
        if (group_failed) {
            c.scaffold_buffer = std::min(c.scaffold_buffer + 0.5, 2.5);
        } else if (group_any && group_judged_all) {
            c.scaffold_buffer = std::max(c.scaffold_buffer - 1.0, 0.0);
            any_good = true;
        }
    };
    while (!c.pending_scaffold_places.empty()) {
        const PendingScaffoldPlace e = c.pending_scaffold_places.front();
        c.pending_scaffold_places.pop_front();
        // A burst is measured from its first placement: with a start of 1000, one at 1044 belongs
        // to it and one at 1045 opens the next. A time before the start opens a new one as well.
        if (!group_start || e.at_ms < *group_start || e.at_ms >= *group_start + 45) {
            close_group();
            group_start = e.at_ms;
            group_judged_all = true;
            group_failed = false;
            group_any = false;
        }
        // A look more than 200 ms after the placement, or dated before it, says nothing about how
        // it was aimed.
        const bool judged = now_ms >= e.at_ms && now_ms - e.at_ms <= 200;
        if (!judged) {
            group_judged_all = false;
            continue;
        }
        group_any = true;
        const Vec3 nv = normal_of(e.normal);
        bool passed = false;
        for (const Vec3& eye : eyes) {
            const double side = dot(minus(eye, e.face_center), nv);
            const double best = best_look(eye, {&look, 1}, e.target_box, e.face_center,
                                          e.block_center, !e.full_cube_support, nv);
            // The same limits as at the placement, with the side threshold stored then, so speed
            // or knockback that has since ended still counts.
            if (best >= 0.35 && (!e.full_cube_support || side >= e.side_threshold)) {
                passed = true;
                break;
            }
        }
        // As at the placement, a cell below the feet needs a downward look or one of the low
        // poses.
        passed = passed && (floor_cell(e.block_center.y) >= feet || low_exempt);
        if (!passed) group_failed = true;
    }
    // The loop closes a burst only when the next one starts, so the last one has to be closed
    // here.
    close_group();
    return any_good;
}

}  // namespace orvane::anticheat
