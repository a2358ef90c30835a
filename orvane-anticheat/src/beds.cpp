// Beds dug through walls: how well the player sees the dug half, and the
// judgement of the start and the finish of a bed dig.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "orvane/anticheat/checks_world.hpp"
#include "orvane/anticheat/collision.hpp"
#include "orvane/anticheat/mining.hpp"

namespace orvane::anticheat {

namespace {

// A bed fills nine sixteenths of its cell's height. kSamples repeats this value as a literal in
// its top points, so the two have to change together.
constexpr double kBedHeight = 0.5625;
// Cosine of 18 degrees. A clear point counts as aimed at when its cosine with a look is at least
// this, so raising the value narrows the cone.
constexpr double kCos18 = 0.9510565162951535;

// Plain unsigned subtraction would wrap to a huge age when then lies after now. Such a stamp gets
// age zero instead, so the age tests that use this take it as recent.
std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

// Offsets on the bed half: the centre first, the first 15 for the second pass.
constexpr std::array<std::array<double, 3>, 47> kSamples{{
    {0.5, 0.28, 0.5},     {0.5, 0.5625, 0.5},   {0.5, 0.005, 0.5},    {0.5, 0.28, 0.005},
    {0.5, 0.28, 0.995},   {0.005, 0.28, 0.5},   {0.995, 0.28, 0.5},   {0.06, 0.5625, 0.06},
    {0.94, 0.5625, 0.06}, {0.06, 0.5625, 0.94}, {0.94, 0.5625, 0.94}, {0.06, 0.06, 0.06},
    {0.94, 0.06, 0.06},   {0.06, 0.06, 0.94},   {0.94, 0.06, 0.94},   {0.5, 0.005, 0.005},
    {0.5, 0.005, 0.995},  {0.005, 0.005, 0.5},  {0.995, 0.005, 0.5},  {0.5, 0.5625, 0.06},
    {0.5, 0.5625, 0.94},  {0.06, 0.5625, 0.5},  {0.94, 0.5625, 0.5},  {0.06, 0.28, 0.06},
    {0.94, 0.28, 0.06},   {0.06, 0.28, 0.94},   {0.94, 0.28, 0.94},   {0.25, 0.5625, 0.25},
    {0.75, 0.5625, 0.25}, {0.25, 0.5625, 0.75}, {0.75, 0.5625, 0.75}, {0.25, 0.14, 0.005},
    {0.75, 0.14, 0.005},  {0.25, 0.42, 0.005},  {0.75, 0.42, 0.005},  {0.25, 0.14, 0.995},
    {0.75, 0.14, 0.995},  {0.25, 0.42, 0.995},  {0.75, 0.42, 0.995},  {0.005, 0.14, 0.25},
    {0.005, 0.14, 0.75},  {0.005, 0.42, 0.25},  {0.005, 0.42, 0.75},  {0.995, 0.14, 0.25},
    {0.995, 0.14, 0.75},  {0.995, 0.42, 0.25},  {0.995, 0.42, 0.75},
}};

// Reads the table without a range check, so i must stay below 47; the classifier caps its sample
// count for this reason.
Vec3 sample(const types::BlockPos& bed, std::size_t i) {
    return {bed.x + kSamples[i][0], bed.y + kSamples[i][1], bed.z + kSamples[i][2]};
}

// Look rays and closest points are measured against this low box, while the reach test in
// check_bedfucker uses the full cell.
Aabb bed_box(const types::BlockPos& bed) {
    return {static_cast<double>(bed.x),
            static_cast<double>(bed.y),
            static_cast<double>(bed.z),
            static_cast<double>(bed.x) + 1.0,
            static_cast<double>(bed.y) + kBedHeight,
            static_cast<double>(bed.z) + 1.0};
}

// Left squared to save the root, so limits are squares too: 2.25 stands for 1.5 blocks and 1e-6
// for a thousandth of a block.
double dist_sq(const types::Location& a, const types::Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Returns one or two looks: the present one, and the one kept in last_look_change while that stamp
// is at most 200 ms old. Callers accept a match with either.
FixedList<Vec3, 2> bed_looks(const PlayerCheckData& p, std::uint64_t now_ms) {
    FixedList<Vec3, 2> looks;
    looks.push(look_vector(p.location.yaw, p.location.pitch));
    // The order test has to come before the subtraction, because a stamp later than now_ms would
    // wrap.
    if (p.last_look_change && p.last_look_change->second <= now_ms &&
        now_ms - p.last_look_change->second <= 200)
        looks.push(look_vector(p.last_look_change->first.first, p.last_look_change->first.second));
    return looks;
}

// The look ray's point on the bed, or a sample near the crosshair, seen clear.
template <class Looks>
bool aimed_from(const Vec3& eye, const Looks& looks, const types::BlockPos& bed,
                const BlockLookup& lookup, std::string_view world, std::int32_t proto,
                bool* some_visible, std::size_t sample_count) {
    const Aabb box = bed_box(bed);
    for (const Vec3& dir : looks) {
        if (auto hit = box.ray_hit_face(eye, dir, 6.2)) {
            // The point is moved just past the face and then held 1e-4 inside the box. For a bed
            // at x = 10 hit on its far side, the hit lies at x = 11, which floors to the
            // neighbouring cell; the clamp brings it to at most 10.9999, so the segment ends in
            // the bed's own cell.
            const double t = hit->t + 0.001;
            const Vec3 pt{std::clamp(eye.x + dir.x * t, box.min_x + 1e-4, box.max_x - 1e-4),
                          std::clamp(eye.y + dir.y * t, box.min_y + 1e-4, box.max_y - 1e-4),
                          std::clamp(eye.z + dir.z * t, box.min_z + 1e-4, box.max_z - 1e-4)};
            if (!segment_blocked_by_3d_boxes(eye, pt, bed, lookup, world, proto)) return true;
        }
    }
    // A blocked look ray does not settle the matter, so the samples are tried next. Index 0 is
    // left out; the classifier has already tested the centre from each free eye before it calls
    // this.
    for (std::size_t i = 1; i < sample_count; ++i) {
        const Vec3 pt = sample(bed, i);
        if (segment_blocked_by_3d_boxes(eye, pt, bed, lookup, world, proto)) continue;
        const Vec3 d = minus(pt, eye);
        const double l = length(d);
        // With the eye on the sample there is no direction to compare, and the division below
        // would be by nearly zero.
        if (l < 1e-6) return true;
        for (const Vec3& dir : looks)
            if (dot(dir, d) / l >= kCos18) return true;
        // Reached only by a clear sample outside the cone of each look. The flag is set and never
        // reset here, so one variable can gather the result over several eyes; it is what tells
        // PartlyVisible from Encased.
        if (some_visible) *some_visible = true;
    }
    return false;
}

struct Facing {
    bool facing = false;
    // Stays at minus infinity until a cosine has been measured, as when there are no eyes.
    double best = -std::numeric_limits<double>::infinity();
};

template <class Eyes, class Looks>
Facing bed_facing(const types::BlockPos& bed, const Eyes& eyes, const Looks& looks) {
    Facing out;
    if (eyes.empty()) return out;
    const Vec3 centre{bed.x + 0.5, bed.y + 0.28125, bed.z + 0.5};
    // An eye this close to the middle of the bed counts as facing it whatever the look, since
    // small shifts swing the direction to the bed widely.
    for (const Vec3& e : eyes)
        if (length(minus(e, centre)) <= 0.65) return {true, 1.0};
    const Aabb box = bed_box(bed);
    for (const Vec3& e : eyes) {
        // Three points are given here and the loops below add 2 x 2 x 2 = 8 corners. The array
        // size must match that sum, as n is not checked.
        std::array<Vec3, 11> targets{box.closest_point(e.x, e.y, e.z), centre,
                                     Vec3{bed.x + 0.5, bed.y + kBedHeight, bed.z + 0.5}};
        std::size_t n = 3;
        for (const double x : {0.005, 0.995})
            for (const double y : {0.005, kBedHeight})
                for (const double z : {0.005, 0.995})
                    targets[n++] = {bed.x + x, bed.y + y, bed.z + z};
        for (const Vec3& dir : looks)
            for (const Vec3& t : targets) {
                const Vec3 v = minus(t, e);
                const double l = length(v);
                // An eye inside the box is its own closest point, so the length is zero and the
                // cosine is taken as 1.
                const double c = l < 1e-6 ? 1.0 : dot(dir, v) / l;
                if (std::isnan(c)) continue;
                out.best = std::max(out.best, c);
                // The test is broad: a cosine above -0.15 means up to about 98.6 degrees off the
                // look. It fails only if each target is further round than that for each eye and
                // look. Because of the early return, best is the true maximum only when facing is
                // false, which is when the messages print it.
                if (out.best > -0.15) {
                    out.facing = true;
                    return out;
                }
            }
    }
    return out;
}

// Picks the newest sample of this world at or before t, else the earliest one after it, else the
// last safe location, which may be empty. With samples at 100, 180 and 240 and t = 200, the one at
// 180 wins.
std::optional<types::Location> find_dig_start_location(const PlayerCheckData& p,
                                                       std::string_view world, std::uint64_t t) {
    const AabbSample* before = nullptr;
    const AabbSample* after = nullptr;
    for (const AabbSample& s : p.aabb_history) {
        if (!s.world || *s.world != world) continue;
        if (s.time_ms <= t) {
            // On equal times the later entry in the history wins, because of the >= here.
            if (!before || s.time_ms >= before->time_ms) before = &s;
        } else if (!after || s.time_ms < after->time_ms) {
            after = &s;
        }
    }
    if (before) return before->location;
    if (after) return after->location;
    return p.last_safe_location;
}

WorldFinding bed_finding(double vl, std::string en, std::string zh) {
    WorldFinding f;
    f.check = CheckType::BedFucker;
    f.vl_amount = vl;
    // Set whatever the amount, so a finding with vl_amount 0 still asks for the cancel;
    // finish_bed_dig relies on that.
    f.force_cancel = true;
    f.english_detail = std::move(en);
    f.chinese_detail = std::move(zh);
    return f;
}

// A view that shows some cells as air.
class HidingLookup final : public BlockLookup {
public:
    // Keeps a reference and a span, not copies: the inner lookup and the hidden cells must outlive
    // this object, and the list must not change meanwhile.
    HidingLookup(const BlockLookup& inner, std::span<const types::BlockPos> hidden)
        : inner_(inner), hidden_(hidden) {}
    std::uint16_t get_block(std::string_view w, const types::BlockPos& pos) const override {
        if (std::find(hidden_.begin(), hidden_.end(), pos) != hidden_.end()) return 0;
        return inner_.get_block(w, pos);
    }
    bool is_chunk_loaded(std::string_view w, const types::BlockPos& pos) const override {
        return inner_.is_chunk_loaded(w, pos);
    }
    bool is_solid(std::uint16_t state) const override { return inner_.is_solid(state); }
    void sample_box(std::string_view w, std::int32_t x0, std::int32_t y0, std::int32_t z0,
                    std::size_t sx, std::size_t sy, std::size_t sz, std::uint16_t* out,
                    std::size_t out_len) const override {
        // A buffer that is too short is left untouched rather than partly filled.
        if (out_len < sx * sy * sz) return;
        std::size_t i = 0;
        // Cells are written with x fastest, then z, then y. With sx = sz = 2, the cell at x 1, y
        // 1, z 0 goes to index 5. Each one is read through get_block so that the hidden cells are
        // air in bulk reads as well.
        for (std::size_t y = 0; y < sy; ++y)
            for (std::size_t z = 0; z < sz; ++z)
                for (std::size_t x = 0; x < sx; ++x, ++i)
                    out[i] = get_block(
                        w, {x0 + static_cast<std::int32_t>(x), y0 + static_cast<std::int32_t>(y),
                            z0 + static_cast<std::int32_t>(z)});
    }

private:
    const BlockLookup& inner_;
    std::span<const types::BlockPos> hidden_;
};

}  // namespace

bool eye_inside_solid_box(const Vec3& point, const types::BlockPos& excluded,
                          const BlockLookup& lookup, std::string_view world,
                          std::int32_t protocol) {
    // No cell can be worked out from such a point, so it is treated as buried and the callers drop
    // that eye.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return true;
    const types::BlockPos cell{floor_cell(point.x), floor_cell(point.y), floor_cell(point.z)};
    // The bed itself must not count as a wall around the eye.
    if (cell == excluded) return false;
    const std::uint16_t state = lookup.get_block(world, cell);
    // The low four bits of a state are not part of the block id, so anything below 16 has id 0 and
    // no box.
    if (state < 16) return false;
    CollisionBoxList boxes;
    auto read = [&](const types::BlockPos& n) { return lookup.get_block(world, n); };
    push_block_collision_boxes(cell, state, protocol, read, boxes);
    // Bounds are inclusive, so a point exactly on a face counts as inside. Only the boxes of the
    // point's own cell are tried; read lets their shape depend on neighbours.
    for (const Aabb& b : boxes.view())
        if (point.x >= b.min_x && point.x <= b.max_x && point.y >= b.min_y && point.y <= b.max_y &&
            point.z >= b.min_z && point.z <= b.max_z)
            return true;
    return false;
}

// Gathers eyes from up to three poses, drops those inside blocks, and then tests from the best
// verdict down: any clear line to the centre gives Exposed regardless of the look, then a clear
// aimed point gives Aimed, then any other clear sample gives PartlyVisible.
BedVisibility classify_bed_visibility_with_lookup(const PlayerCheckData& p, std::string_view world,
                                                  const types::BlockPos& bed, std::uint64_t now_ms,
                                                  const BlockLookup& lookup,
                                                  std::size_t sample_count) {
    const auto proto = static_cast<std::int32_t>(p.protocol_version);
    const double h = single_eye_height(p.sneaking, static_cast<std::int32_t>(p.protocol_version));
    auto eye_of = [&](const types::Location& l) { return Vec3{l.x, l.y + h, l.z}; };
    const Vec3 current_eye = eye_of(p.location);
    FixedList<types::Location, 3> poses;
    poses.push(p.location);
    // An extra pose is used only if its eye is free and can be reached in a straight line from the
    // present eye. Without this, a pose on the far side of a wall would lend its view.
    auto joins = [&](const types::Location& l) {
        const Vec3 e = eye_of(l);
        return !eye_inside_solid_box(e, bed, lookup, world, proto) &&
               !segment_blocked_by_3d_boxes(current_eye, e, bed, lookup, world, proto);
    };
    if (p.last_safe_location) {
        const double d2 = dist_sq(*p.last_safe_location, p.location);
        // The lower bound skips a copy of the present pose, the upper one a safe location more
        // than 1.5 blocks away.
        if (d2 > 1e-6 && d2 <= 2.25 && joins(*p.last_safe_location))
            poses.push(*p.last_safe_location);
    }
    const types::Location ahead = extrapolated_location(p);
    if (dist_sq(ahead, p.location) > 1e-6 &&
        std::none_of(poses.begin(), poses.end(),
                     [&](const types::Location& l) { return dist_sq(l, ahead) <= 1e-6; }) &&
        joins(ahead))
        poses.push(ahead);
    const bool recent = since(now_ms, p.sneak_changed_ms) <= 250;
    InteractionEyes eyes;
    for (const types::Location& l : poses)
        push_pose_eyes_for_loc(eyes, l, p.sneaking, recent, proto, world, lookup);
    // Without a usable eye nothing can be seen, so both empty cases give the worst verdict.
    if (eyes.empty()) return BedVisibility::Encased;
    InteractionEyes free;
    for (const Vec3& e : eyes)
        if (!eye_inside_solid_box(e, bed, lookup, world, proto)) free.add(e);
    if (free.empty()) return BedVisibility::Encased;
    const Vec3 centre = sample(bed, 0);
    for (const Vec3& e : free)
        if (!segment_blocked_by_3d_boxes(e, centre, bed, lookup, world, proto))
            return BedVisibility::Exposed;
    const auto looks = bed_looks(p, now_ms);
    bool visible = false;
    // The visible flag is shared by all eyes, and the cap keeps sample() within its table when a
    // caller passes a larger count.
    for (const Vec3& e : free)
        if (aimed_from(e, looks, bed, lookup, world, proto, &visible,
                       std::min<std::size_t>(sample_count, 47)))
            return BedVisibility::Aimed;
    return visible ? BedVisibility::PartlyVisible : BedVisibility::Encased;
}

// Judges the world as it is, then, if the bed is not clearly seen, once more with recently placed
// blocks taken as air. That covers a client that had not yet seen those blocks.
BedVisibility classify_bed_visibility_3d(const PlayerCheckData& p, std::string_view world,
                                         const types::BlockPos& bed, std::uint64_t now_ms,
                                         const BlockLookup& lookup,
                                         std::optional<RecentPlaceTime> recent,
                                         std::uint64_t reference_ms, std::uint64_t window_ms) {
    const BedVisibility first = classify_bed_visibility_with_lookup(p, world, bed, now_ms, lookup);
    if (first == BedVisibility::Exposed || first == BedVisibility::Aimed || !recent) return first;
    FixedList<types::BlockPos, 32> placed;
    auto consider = [&](const types::BlockPos& cell) {
        // The cheap tests run before the callback. At most 32 cells are collected; later ones keep
        // blocking the view.
        if (cell == bed || placed.full() ||
            std::find(placed.begin(), placed.end(), cell) != placed.end())
            return;
        const auto t = (*recent)(cell);
        if (!t) return;
        // Accepts times from reference_ms - window_ms up to reference_ms + 100. With 10000 and 350
        // that is 9650 to 10100. Each subtraction is guarded by its comparison, so neither can
        // wrap.
        if ((*t <= reference_ms && reference_ms - *t <= window_ms) ||
            (*t > reference_ms && *t - reference_ms <= 100))
            placed.push(cell);
    };
    for (const Vec3& e : build_interaction_eyes(p, world, lookup, now_ms)) {
        consider({floor_cell(e.x), floor_cell(e.y), floor_cell(e.z)});
        // The walk is used only for the cells it visits: its result is dropped, and the callback
        // records cells instead of stopping at blocks.
        for (std::size_t i = 0; i < 15; ++i)
            (void)aabb::dda_segment_clear(e, sample(bed, i), std::nullopt,
                                          [&](const types::BlockPos& c) {
                                              consider(c);
                                              return false;
                                          });
    }
    if (placed.empty()) return first;
    const HidingLookup hiding(lookup, {placed.begin(), placed.size()});
    const BedVisibility second = classify_bed_visibility_with_lookup(p, world, bed, now_ms, hiding);
    // The second pass may only improve the verdict, so a PartlyVisible first result is not lost to
    // an Encased one.
    return second == BedVisibility::Encased ? first : second;
}

namespace {

// One bed dig packet as the bed checks read it.
struct BedDig {
    // The view and the references point at check_bedfucker's arguments and locals, so a BedDig
    // must not be kept beyond that call.
    std::string_view world;
    const types::BlockPos& bed;
    const BlockLookup& lookup;
    std::optional<RecentPlaceTime> recent;
    std::uint64_t now;
    std::uint64_t l;  // the window the client's view may lag by
    const InteractionEyes& eyes;
    double dist;  // from the nearest eye to the bed
    bool quiet;   // exempt: judged, never reported
    FixedList<Vec3, 2> looks;
    Vec3 eye;
};

WorldFinding bed_reach(const BedDig& d) {
    return bed_finding(3.0,
                       fmt::format("Bed break reach dist={:.2f} > {:.2f} ({},{},{})", d.dist, 5.2,
                                   d.bed.x, d.bed.y, d.bed.z),
                       fmt::format("超距挖掘床 距离={:.2f} > {:.2f} ({},{},{})", d.dist, 5.2,
                                   d.bed.x, d.bed.y, d.bed.z));
}

// A dig's start at a bed: out of reach, facing away from an exposed bed or
// without a line of sight to it; a doubtful one waits for the next move.
std::optional<WorldFinding> start_bed_dig(PlayerCheckData& p, const BedDig& dig) {
    const std::string_view world = dig.world;
    const types::BlockPos& bed = dig.bed;
    const BlockLookup& lookup = dig.lookup;
    const std::optional<RecentPlaceTime>& recent = dig.recent;
    const std::uint64_t now = dig.now;
    const std::uint64_t l = dig.l;
    const InteractionEyes& eyes = dig.eyes;
    const Vec3& eye = dig.eye;
    const double dist = dig.dist;
    const bool quiet = dig.quiet;
    const FixedList<Vec3, 2>& looks = dig.looks;
    auto reach = [&] { return bed_reach(dig); };
    // Records where the dig began, which finish_bed_dig looks up later. A sample is not added
    // behind a newer one, so the history stays in time order.
    if (p.aabb_history.empty() || p.aabb_history.back().time_ms <= now)
        p.push_position_sample_with_window(world, p.location, now, 1000);
    p.dig_started_ms = now;
    p.bed_dig_pos = bed;
    p.bed_dig_flagged = false;
    // A new start drops an earlier doubtful one that has not been resolved yet.
    p.combat.pending_bed_break.reset();
    const BedVisibility cls =
        classify_bed_visibility_3d(p, world, bed, now, lookup, recent, now, l);
    // Only an Exposed bed needs the facing test; Aimed already includes the look, and the other
    // verdicts do not read this value.
    Facing facing{true, 1.0};
    if (cls == BedVisibility::Exposed) facing = bed_facing(bed, eyes, looks);
    auto near = [&](const std::optional<std::pair<types::BlockPos, std::uint64_t>>& r,
                    std::uint64_t age, std::uint32_t cells) {
        if (!r || since(now, r->second) > age) return false;
        // The distance is the largest of the three axis offsets, so cells = 2 allows one block
        // away and 3 allows two. The coordinates are widened to 64 bits first so that the
        // subtraction cannot overflow.
        const std::uint32_t d = std::max(
            {static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(r->first.x) - bed.x)),
             static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(r->first.y) - bed.y)),
             static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(r->first.z) - bed.z))});
        return d < cells;
    };
    // This excuses a missing line of sight only: the reach and facing branches return before it is
    // read.
    const bool excused =
        near(p.combat.last_cancelled_dig, l, 2) || near(p.combat.last_flagged_break, l + 50, 3);
    if (dist > 5.2) {
        p.bed_dig_clear = false;
        if (quiet) return std::nullopt;
        p.bed_dig_flagged = true;
        return reach();
    }
    // Stores the case for resolve_pending_bed_break. Until then the dig is neither clear nor
    // flagged, and facing_kind tells which test has to be passed.
    auto pend = [&](std::string en, std::string zh, bool facing_kind) {
        PendingBedBreak b;
        b.pos = bed;
        b.at_ms = now;
        b.detail_en = std::move(en);
        b.detail_zh = std::move(zh);
        b.eye = eye;
        b.vl = 2.5;
        b.facing_kind = facing_kind;
        p.combat.pending_bed_break = std::move(b);
    };
    if (cls == BedVisibility::Exposed || cls == BedVisibility::Aimed) {
        p.bed_dig_clear = facing.facing;
        if (quiet || facing.facing) return std::nullopt;
        std::string en =
            fmt::format("Attempted to dig exposed bed while facing away dot={:.2f} ({},{},{})",
                        facing.best, bed.x, bed.y, bed.z);
        std::string zh =
            fmt::format("背对床尝试挖掘 dot={:.2f} ({},{},{})", facing.best, bed.x, bed.y, bed.z);
        // Only a player who has moved gets the wait; otherwise the finding is given at once.
        if (!p.has_moved) {
            p.bed_dig_flagged = true;
            return bed_finding(2.5, std::move(en), std::move(zh));
        }
        pend(std::move(en), std::move(zh), true);
        return std::nullopt;
    }
    // Marking the start clear matters later, since finish_bed_dig accepts a hidden bed only after
    // a clear start.
    if (excused) {
        p.bed_dig_clear = true;
        return std::nullopt;
    }
    p.bed_dig_clear = false;
    if (quiet) return std::nullopt;
    std::string en =
        fmt::format("Attempted to dig bed without line of sight ({},{},{})", bed.x, bed.y, bed.z);
    std::string zh = fmt::format("无视线尝试挖掘床 ({},{},{})", bed.x, bed.y, bed.z);
    // Some part of the bed could be seen, just not near the crosshair, so the next look may settle
    // it. An Encased bed gets no such delay.
    if (cls == BedVisibility::PartlyVisible && p.has_moved) {
        pend(std::move(en), std::move(zh), false);
        return std::nullopt;
    }
    p.bed_dig_flagged = true;
    return bed_finding(2.5, std::move(en), std::move(zh));
}

// A bed broken: out of reach, facing away, through a wall, or from behind
// a wall walked to during the dig.
std::optional<WorldFinding> finish_bed_dig(PlayerCheckData& p, const BedDig& dig) {
    const std::string_view world = dig.world;
    const types::BlockPos& bed = dig.bed;
    const BlockLookup& lookup = dig.lookup;
    const std::optional<RecentPlaceTime>& recent = dig.recent;
    const std::uint64_t now = dig.now;
    const std::uint64_t l = dig.l;
    const InteractionEyes& eyes = dig.eyes;
    const double dist = dig.dist;
    const bool quiet = dig.quiet;
    const FixedList<Vec3, 2>& looks = dig.looks;
    auto reach = [&] { return bed_reach(dig); };
    if (quiet) {
        clear_bed_dig_state(p);
        return std::nullopt;
    }
    // Has to be read before clear_bed_dig_state runs, as the findings below are built after the
    // state is cleared.
    const bool flagged = p.bed_dig_flagged && p.bed_dig_pos == bed;
    // A dig already flagged at its start is not scored twice: the finding is swapped for one of
    // amount 0 that still cancels the break.
    auto due = [&](WorldFinding f) {
        if (!flagged) return f;
        return bed_finding(
            0.0,
            fmt::format("Cancelled bed break already flagged on dig start ({},{},{})", bed.x, bed.y,
                        bed.z),
            fmt::format("拦截已在开始挖掘时标记的床破坏 ({},{},{})", bed.x, bed.y, bed.z));
    };
    if (dist > 5.2) {
        clear_bed_dig_state(p);
        return due(reach());
    }
    const BedVisibility first = classify_bed_visibility_with_lookup(p, world, bed, now, lookup);
    const std::uint8_t fatigue = std::max(p.dig_fatigue_level, p.mining_fatigue_level);
    const bool in_water =
        is_body_in_liquid(world, p.location, lookup) ||
        (p.last_safe_location && is_body_in_liquid(world, *p.last_safe_location, lookup)) ||
        p.dig_in_water;
    // The ground counts only if both the present location and the dig's own flag agree, while any
    // sign of water is enough.
    const std::uint32_t ticks = expected_break_ticks(
        26, std::nullopt, 0, 0, fatigue, p.location.on_ground && !p.dig_airborne, in_water, false);
    // Grants 70 ms per expected tick, at most 28500, plus 1500. For example 20 ticks give 2900 ms,
    // and from 408 ticks on the limit stays at 30000.
    const std::uint64_t allowed = std::min<std::uint64_t>(std::uint64_t{ticks} * 70, 28500) + 1500;
    const bool recent_start = p.bed_dig_clear && p.bed_dig_pos == bed && p.dig_started_ms &&
                              since(now, *p.dig_started_ms) <= allowed;
    const bool hidden = first == BedVisibility::PartlyVisible || first == BedVisibility::Encased;
    // After a clear start at this same bed, blocks placed within the last l ms may be what hides
    // it now, so they are looked past before any blame.
    if (p.bed_dig_clear && p.bed_dig_pos == bed && hidden) {
        const BedVisibility second =
            classify_bed_visibility_3d(p, world, bed, now, lookup, recent, now, l);
        if (second == BedVisibility::Exposed || second == BedVisibility::Aimed) {
            clear_bed_dig_state(p);
            return std::nullopt;
        }
    }
    // The bed is in view here, so facing alone decides. Unlike at the start, an Aimed bed is
    // tested as well.
    if (!hidden) {
        const Facing facing = bed_facing(bed, eyes, looks);
        clear_bed_dig_state(p);
        if (facing.facing) return std::nullopt;
        return due(
            bed_finding(2.5,
                        fmt::format("Broke exposed bed while facing away dot={:.2f} ({},{},{})",
                                    facing.best, bed.x, bed.y, bed.z),
                        fmt::format("背对床破坏床方块 dot={:.2f} ({},{},{})", facing.best, bed.x,
                                    bed.y, bed.z)));
    }
    // A hidden bed is accepted further on only with a clear start at the same bed that is not
    // older than allowed.
    if (!recent_start) {
        clear_bed_dig_state(p);
        return due(bed_finding(
            2.5, fmt::format("Broke encased bed through wall ({},{},{})", bed.x, bed.y, bed.z),
            fmt::format("隔墙挖破被包裹的床 ({},{},{})", bed.x, bed.y, bed.z)));
    }
    const std::uint64_t t = p.dig_started_ms.value_or(now);
    const auto start = find_dig_start_location(p, world, t);
    // The start was clear, so a player still within 1.5 blocks of it is let through, as is one
    // whose starting place is unknown.
    if (!start || dist_sq(*start, p.location) <= 2.25) {
        clear_bed_dig_state(p);
        return std::nullopt;
    }
    const BedVisibility third =
        classify_bed_visibility_3d(p, world, bed, now, lookup, recent, t > l ? t - l : 0, now);
    clear_bed_dig_state(p);
    // Knockback may have carried the player behind the wall, so it excuses the move.
    if (p.knockback_grace_ticks > 0 || !p.pending_knockbacks.empty() ||
        third == BedVisibility::Exposed || third == BedVisibility::Aimed)
        return std::nullopt;
    return due(bed_finding(
        2.5,
        fmt::format("Walked behind solid wall mid-dig while breaking bed ({},{},{})", bed.x, bed.y,
                    bed.z),
        fmt::format("挖床中途移动至实心墙后隔墙破坏床 ({},{},{})", bed.x, bed.y, bed.z)));
}

}  // namespace

std::optional<WorldFinding> check_bedfucker(PlayerCheckData& p, std::string_view world,
                                            const types::BlockPos& bed, std::uint8_t status,
                                            const BlockLookup& lookup,
                                            std::optional<RecentPlaceTime> recent,
                                            std::uint64_t now_ms) {
    // Only a start (0) or a finish (2) at a bed is judged. The block id sits above the low four
    // bits, so states 416 to 431 all give 26.
    if ((status != 0 && status != 2) || *p.world != world || p.game_mode == 1 || p.game_mode == 3 ||
        (lookup.get_block(world, bed) >> 4) != 26)
        return std::nullopt;
    const std::uint64_t now = p.clock(now_ms);
    // The position is unsettled during a teleport, so nothing is judged. A start is still noted,
    // but as not clear, so its finish cannot claim an earlier view of the bed.
    if (p.pending_teleport && p.teleport_grace_ticks != 0) {
        if (status == 0) {
            p.bed_dig_pos = bed;
            p.bed_dig_clear = p.bed_dig_flagged = false;
        } else {
            clear_bed_dig_state(p);
        }
        return std::nullopt;
    }
    // Ranges from 250 to 650 ms: a ping of 80 gives 330, one of 900 is cut to 400 and gives 650,
    // and an unknown one gives 350.
    const std::uint64_t l = 250 + (p.ping_known ? std::min<std::uint32_t>(p.ping_ms, 400) : 100);
    const InteractionEyes eyes = build_interaction_eyes(p, world, lookup, now);
    // The full cell favours the player from above: an eye 6 blocks over the bed's floor is 5.0
    // from this cube but 5.44 from the bed's top, and the limit is 5.2.
    const Aabb cube{static_cast<double>(bed.x),       static_cast<double>(bed.y),
                    static_cast<double>(bed.z),       static_cast<double>(bed.x) + 1.0,
                    static_cast<double>(bed.y) + 1.0, static_cast<double>(bed.z) + 1.0};
    // With no eyes the distance stays infinite, which counts as out of reach.
    double dist = std::numeric_limits<double>::infinity();
    for (const Vec3& e : eyes) dist = std::min(dist, cube.distance_to_point(e.x, e.y, e.z));
    const bool quiet = p.exempt || p.exempt_ticks > 0;
    const Vec3 eye{
        p.location.x,
        p.location.y + single_eye_height(p.sneaking, static_cast<std::int32_t>(p.protocol_version)),
        p.location.z};
    const BedDig d{world, bed, lookup, recent, now, l, eyes, dist, quiet, bed_looks(p, now), eye};
    return status == 0 ? start_bed_dig(p, d) : finish_bed_dig(p, d);
}

std::optional<BedBreakResult> resolve_pending_bed_break(PlayerCheckData& p,
                                                        const BlockLookup& lookup, float yaw,
                                                        float pitch, std::uint64_t now_ms) {
    // Taking the entry out first means each pending case is judged once, whatever path returns. An
    // empty result means either that nothing was pending or that the dig has been cleared.
    auto taken = std::exchange(p.combat.pending_bed_break, std::nullopt);
    if (!taken) return std::nullopt;
    const PendingBedBreak& b = *taken;
    // Flagging the dig here makes the later finish at this bed cancel without adding to the amount
    // again.
    auto fail = [&] {
        p.bed_dig_clear = false;
        p.bed_dig_flagged = true;
        return BedBreakResult{b.vl, b.detail_en, b.detail_zh};
    };
    // The order test guards the subtraction. A case stored at 5000 can still be settled at 5200;
    // at 5201 it fails without a look being tested.
    if (now_ms < b.at_ms || now_ms - b.at_ms > 200 || !std::isfinite(yaw) || !std::isfinite(pitch))
        return fail();
    const auto proto = static_cast<std::int32_t>(p.protocol_version);
    const std::string_view world = *p.world;
    // Both the eye saved at the start and those of the present pose may settle the case, as the
    // player can have moved in between.
    InteractionEyes eyes;
    eyes.add(b.eye);
    push_pose_eyes_for_loc(eyes, p.location, p.sneaking, since(now_ms, p.sneak_changed_ms) <= 250,
                           proto, world, lookup);
    InteractionEyes free;
    for (const Vec3& e : eyes)
        if (!eye_inside_solid_box(e, b.pos, lookup, world, proto)) free.add(e);
    if (free.empty()) return fail();
    // Only the new look counts; the one that raised the doubt is not tried again.
    FixedList<Vec3, 1> look;
    look.push(look_vector(yaw, pitch));
    bool settled = false;
    // The same kind of test that raised the doubt must now pass. For sight, a merely visible
    // sample is no longer enough, so no flag is passed and only an aimed point settles it.
    if (b.facing_kind) {
        settled = bed_facing(b.pos, free, look).facing;
    } else {
        for (const Vec3& e : free)
            if (aimed_from(e, look, b.pos, lookup, world, proto, nullptr, 47)) {
                settled = true;
                break;
            }
    }
    if (!settled) return fail();
    // From here the dig counts as a clear start, which finish_bed_dig needs if the bed is hidden
    // by the time it breaks.
    p.bed_dig_clear = true;
    p.bed_dig_flagged = false;
    return std::nullopt;
}

}  // namespace orvane::anticheat
