// Pose queries, setback spots and the tracked-state rewrite after a move.
#include "orvane/anticheat/setback.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "orvane/anticheat/kinematics.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

Aabb around(const types::Location& l, double y0, double y1, double half) {
    return {l.x - half, l.y + y0, l.z - half, l.x + half, l.y + y1, l.z + half};
}

// Tests the collected boxes with strict comparisons, so a face that merely touches does not count:
// a floor with its top at 64.0 does not overlap a query that starts at 64.0.
bool any_overlap(const LocalWorldCache& cache, const Aabb& q, std::int32_t protocol) {
    CollisionBoxList list;
    collect_collision_boxes(cache, q, protocol, list);
    for (const Aabb& b : list.view()) {
        if (b.max_x > q.min_x && b.min_x < q.max_x && b.max_y > q.min_y && b.min_y < q.max_y &&
            b.max_z > q.min_z && b.min_z < q.max_z)
            return true;
    }
    return false;
}

// True when no cached block can have a box inside `q`: its own cells hold no block with a
// box and the row under them none that rises above its cell. Cells outside the cache count
// as air, as the collision query skips them. False when unsure. A box with a side that is not
// finite finds no box in the query either, so either answer holds for it.
bool nothing_reaches(const LocalWorldCache& cache, const Aabb& q) {
    if (cache.empty()) return true;
    const std::uint64_t sx = cache.size_x, sy = cache.size_y, sz = cache.size_z;
    // The sides are bounded one by one before they are multiplied. A cache too large for this scan
    // gets the unsure answer, which sends the caller on to the full box query.
    if (sx > kCacheCells || sy > kCacheCells || sz > kCacheCells || sx * sy * sz > kCacheCells)
        return false;
    const std::int64_t ox = cache.origin_x, oy = cache.origin_y, oz = cache.origin_z;
    const std::int64_t own = floor_cell(q.min_y);
    const std::int64_t x0 = std::max<std::int64_t>(floor_cell(q.min_x), ox);
    // Bounds are inclusive and clipped to the cache. When box and cache do not meet, an upper
    // bound falls below its lower one, no cell is looked at and the result is true.
    const std::int64_t x1 = std::min<std::int64_t>(floor_cell(q.max_x), ox + std::int64_t(sx) - 1);
    const std::int64_t z0 = std::max<std::int64_t>(floor_cell(q.min_z), oz);
    const std::int64_t z1 = std::min<std::int64_t>(floor_cell(q.max_z), oz + std::int64_t(sz) - 1);
    const std::int64_t y0 = std::max<std::int64_t>(own - 1, oy);
    const std::int64_t y1 = std::min<std::int64_t>(floor_cell(q.max_y), oy + std::int64_t(sy) - 1);
    for (std::int64_t y = y0; y <= y1; ++y) {
        const bool under = y < own;
        for (std::int64_t z = z0; z <= z1; ++z) {
            const std::uint16_t* row =
                cache.states.data() +
                ((x0 - ox) + std::int64_t(sx) * ((z - oz) + std::int64_t(sz) * (y - oy)));
            for (std::int64_t x = 0; x <= x1 - x0; ++x) {
                const std::uint16_t s = row[x];
                // States 0 to 15 are id 0, air, whatever the metadata. In the row under the box a
                // block counts only if its shape can leave its own cell, as a fence does at 1.5.
                if (s > 15 && (!under || may_rise_above_cell(s))) return false;
            }
        }
    }
    return true;
}

std::int32_t proto(const PlayerCheckData& p) {
    return static_cast<std::int32_t>(p.protocol_version);
}

LocalWorldCache body_cache(const BlockLookup& lookup, std::string_view world,
                           const types::Location& l, double h) {
    return LocalWorldCache::sample(lookup, world, around(l, 0, h, 0.3));
}

// The box the phase check measures: narrower and shorter than the body, so a
// player resting on a block or touching a wall never reaches into it.
Aabb phase_box_at(const types::Location& l, double h) {
    // For a height of 1.8 this spans 0.08 to 1.78 above the feet and 0.28 to each side. The lower
    // limit of 0.1 on `h` keeps the top from falling below the bottom.
    return around(l, 0.08, std::max(h, 0.1) - 0.02, 0.28);
}

// A spot the checks take moves from: it holds the player up and his box
// reaches into no block, so no move out of it or along it is a push deeper.
bool usable_spot(const LocalWorldCache& cache, const types::Location& l, double h,
                 std::int32_t protocol) {
    return is_cached_body_clear(cache, l, h, protocol) &&
           has_cached_ground_support(cache, l, protocol);
}

// The nearest spot beside `l`, at most 0.35 away on x and z, where the whole
// box is out of every block its phase box reaches: a box caught on an edge
// goes back out the way it came in, as the game's collision leaves it free to.
std::optional<types::Location> pushed_out(const LocalWorldCache& cache, const types::Location& l,
                                          double h, std::int32_t protocol) {
    constexpr double kReach = 0.35, kGap = 0.001;
    const Aabb q = phase_box_at(l, h);
    CollisionBoxList list;
    collect_collision_boxes(cache, q, protocol, list);
    // Per axis: no shift, then the shifts that clear one box, each way.
    std::array<double, 9> sx{}, sz{};
    std::size_t nx = 1, nz = 1;
    auto add = [](std::array<double, 9>& to, std::size_t& n, double s) {
        if (std::fabs(s) <= kReach && n < to.size()) to[n++] = s;
    };
    for (const Aabb& b : list.view()) {
        if (!(b.max_x > q.min_x && b.min_x < q.max_x && b.max_y > q.min_y && b.min_y < q.max_y &&
              b.max_z > q.min_z && b.min_z < q.max_z))
            continue;
        // Boxes are picked with the narrow phase box, but the shift is worked out for the full
        // half width of 0.3. With `l.x` at 11.2 and a block from 10.0 to 11.0, the body's edge is
        // at 10.9, so the shift is 0.101 and the edge lands at 11.001. The way out on the other
        // side would be -1.501 and is dropped.
        add(sx, nx, b.max_x - (l.x - 0.3) + kGap);
        add(sx, nx, b.min_x - (l.x + 0.3) - kGap);
        add(sz, nz, b.max_z - (l.z - 0.3) + kGap);
        add(sz, nz, b.min_z - (l.z + 0.3) - kGap);
    }
    if (nx == 1 && nz == 1) return std::nullopt;
    std::optional<types::Location> best;
    double best_d = 0;
    for (std::size_t i = 0; i < nx; ++i)
        for (std::size_t k = 0; k < nz; ++k) {
            const double d = std::hypot(sx[i], sz[k]);
            // Skips the unmoved spot and tests distance first, because `usable_spot` queries the
            // cache again. On a tie the earlier pair stays.
            if ((i == 0 && k == 0) || (best && d >= best_d)) continue;
            types::Location at = l;
            at.x += sx[i];
            at.z += sz[k];
            // A shift that clears one box can run into another or leave the floor, so the new spot
            // is judged in full.
            if (!usable_spot(cache, at, h, protocol)) continue;
            best = at;
            best_d = d;
        }
    return best;
}

}  // namespace

double body_height(const PlayerCheckData& p) {
    // Clients before 1.9 keep 1.8 while sneaking; 1.9 to 1.13 shrink to 1.65 and 1.14 onward to
    // 1.5.
    if (!p.sneaking || p.protocol_version < v1_9) return 1.8;
    return p.protocol_version < v1_14 ? 1.65 : 1.5;
}

// Works out the pose from the blocks around the position as well as the player's flags. The low
// pose of 0.6 is possible in water from 1.13 on and under a low ceiling from 1.14 on.
double effective_pose_height_in_cache(const PlayerCheckData& p, double x, double y, double z,
                                      const LocalWorldCache& cache) {
    const double base = body_height(p);
    if (p.protocol_version < v1_13) return base;
    const types::Location l{x, y, z, 0, 0, false};
    const types::BlockPos feet{floor_cell(x), floor_cell(y), floor_cell(z)};
    const std::uint16_t id = block_id(cache.get_or_air(feet));
    const bool head = any_overlap(cache, around(l, 0.65, 1.78, 0.3), proto(p));
    if (cache.contains(feet) && (id == 8 || id == 9)) {
        if (p.sprinting || head) return 0.6;
    }
    if (p.protocol_version < v1_14) return base;
    // A ceiling 1.5 above the feet hits the band up to 1.78 but not the one up to 1.45, which
    // gives 1.5. A ceiling at 1.0 hits both and gives 0.6.
    if (head)
        return any_overlap(cache, around(l, 0.65, 1.45, 0.3), proto(p)) ? 0.6 : std::min(base, 1.5);
    return base;
}

bool is_cached_body_encased(const LocalWorldCache& cache, const types::Location& loc, double h,
                            std::int32_t protocol) {
    // Smaller than the phase box: 0.1 to 1.7 at a height of 1.8, and 0.24 to each side. A body
    // that just cuts a corner can thus fail `is_cached_body_clear` and still not count as encased.
    const Aabb q = around(loc, 0.1, std::max(h - 0.1, 0.25), 0.24);
    // A body in the open over a floor is the common case: no box to collect.
    if (nothing_reaches(cache, q)) return false;
    return any_overlap(cache, q, protocol);
}

bool is_cached_body_clear(const LocalWorldCache& cache, const types::Location& loc, double h,
                          std::int32_t protocol) {
    const Aabb q = phase_box_at(loc, h);
    if (nothing_reaches(cache, q)) return true;
    return !any_overlap(cache, q, protocol);
}

// Support means a box top between 0.15 below and 0.06 above the feet. With feet at 64.0, soul sand
// ending at 63.875 holds the player, a bottom slab ending at 63.5 does not.
bool has_cached_ground_support(const LocalWorldCache& cache, const types::Location& l,
                               std::int32_t protocol) {
    CollisionBoxList list;
    collect_collision_boxes(cache, around(l, -0.15, 0.06, 0.3), protocol, list);
    for (const Aabb& b : list.view()) {
        // The small margin keeps a block that only touches the edge of the footprint from counting
        // as floor.
        if (b.max_x > l.x - 0.3 + 0.00001 && b.min_x < l.x + 0.3 - 0.00001 &&
            b.max_z > l.z - 0.3 + 0.00001 && b.min_z < l.z + 0.3 - 0.00001 &&
            b.max_y >= l.y - 0.15 && b.max_y <= l.y + 0.06)
            return true;
    }
    return false;
}

bool has_partial_block_near(std::string_view world, double x, double y, double z,
                            std::int32_t protocol, const BlockLookup& lookup) {
    for (std::int32_t by = floor_cell(y - 1); by <= floor_cell(y + 0.5); ++by)
        for (std::int32_t bx = floor_cell(x - 0.35); bx <= floor_cell(x + 0.35); ++bx)
            for (std::int32_t bz = floor_cell(z - 0.35); bz <= floor_cell(z + 0.35); ++bz) {
                const auto top = block_collision_top_y_for_protocol(
                    lookup.get_block(world, {bx, by, bz}), protocol);
                // A cell without a top is passed over. A slab at 0.5 or a fence at 1.5 counts, a
                // shape that ends at 1.0 does not, however narrow it is.
                if (top && std::fabs(*top - 1.0) > 0.0001) return true;
            }
    return false;
}

// Tries spots in order of preference: the last ground location, the candidate, a sideways step out
// of either, the ground location raised by up to four blocks, and at last the ground location as
// it is. A chosen candidate or sideways spot is stored as the new `last_ground_location`, so the
// next setback starts from it.
types::Location resolve_safe_setback_location(std::string_view world, PlayerCheckData& p,
                                              const std::optional<types::Location>& candidate,
                                              const BlockLookup& lookup) {
    const double h = body_height(p);
    const types::Location g = p.last_ground_location;
    const LocalWorldCache gc = body_cache(lookup, world, g, h);
    if (usable_spot(gc, g, h, proto(p))) return g;
    // Filled exactly when `candidate` is set, so the later `*cc` is valid, and kept to spare a
    // second sampling.
    std::optional<LocalWorldCache> cc;
    if (candidate) {
        cc = body_cache(lookup, world, *candidate, h);
        if (usable_spot(*cc, *candidate, h, proto(p))) {
            p.last_ground_location = *candidate;
            return *candidate;
        }
    }
    // A spot whose box reaches into a block would be set back to again on
    // every move towards it: out of the block beside it instead.
    auto out = pushed_out(gc, g, h, proto(p));
    if (!out && candidate) out = pushed_out(*cc, *candidate, h, proto(p));
    if (out) {
        p.last_ground_location = *out;
        return *out;
    }
    if (!is_cached_body_clear(gc, g, h, proto(p))) {
        // A raised spot needs clearance only, not support, and is not remembered as ground. Its
        // `on_ground` is set to true, which `apply_movement_setback` carries into
        // `next_on_ground`.
        for (int k = 1; k <= 4; ++k) {
            types::Location up = g;
            up.y += k;
            up.on_ground = true;
            const LocalWorldCache uc = body_cache(lookup, world, up, h);
            if (is_cached_body_clear(uc, up, h, proto(p))) return up;
        }
    }
    return g;
}

void apply_movement_setback(std::string_view world, PlayerCheckData& p,
                            const std::optional<types::Location>& candidate, double dx, double dy,
                            double dz, double horizontal, const BlockLookup& lookup,
                            Findings& violations) {
    const types::Location loc = resolve_safe_setback_location(world, p, candidate, lookup);
    for (CheckViolation& v : violations) {
        // Findings without a fallback spot are left alone. For the others the fallback and, when
        // the action is a setback, its own location must name the same place.
        if (!v.fallback_setback) continue;
        v.fallback_setback = loc;
        if (auto* s = std::get_if<action::Setback>(&v.action)) s->location = loc;
    }
    // Taken before the resets below, since `last_motion_y` is zeroed there.
    p.setback_kinematics_snapshot = std::array<double, 5>{dx, dy, dz, p.last_motion_y, horizontal};
    if (candidate) {
        // The end of the refused move: a candidate at x 10.0 with `dx` 0.4 gives 10.4.
        types::Location from = *candidate;
        from.x += dx;
        from.y += dy;
        from.z += dz;
        p.set_back_from = from;
    }
    p.last_safe_location = loc;
    p.location = loc;
    p.next_on_ground = loc.on_ground;
    // Motion and buffers start over, so the next move is judged from rest and not against the
    // speed of the refused one.
    p.motion = {};
    p.last_clean_h_speed = 0;
    p.last_motion_y = 0;
    p.next_motion = {};
    p.next_motion_valid = false;
    p.air_ticks = 0;
    p.split_step_accum = 0;
    p.split_step_window = 0;
    p.collided_horizontally = false;
    p.was_on_ice = false;
    p.attacked_since_move = false;
    p.landing_spoof_buffer = 0;
    p.keep_sprint_buffer = 0;
    p.fall_velocity = 0;
    p.motion_buffer = 0;
    p.ground_spoof_buffer = 0;
    p.omni_sprint_buffer = 0;
    p.no_slow_move_buffer = 0;
    p.ceiling_hint = false;
    p.idle_ticks = 0;
    p.idle_offset = 0;
    p.forget_unsent_ticks();
    p.potion_fall_active = false;
}

void update_tracking_after_clean_move(PlayerCheckData& p, std::string_view world,
                                      const CleanMove& m, const LocalWorldCache& cache) {
    p.setback_kinematics_snapshot.reset();
    p.set_back_from.reset();
    const auto encased = [&] {
        // The answer kept in `still` belongs to one cache object, so it is used only when the
        // address matches; otherwise the query runs afresh.
        if (m.still != nullptr && &m.still->cache == &cache)
            return m.still->encased_at(m.now_at, body_height(p), proto(p));
        return is_cached_body_encased(cache, m.now_at, body_height(p), proto(p));
    };
    // Only a spot the box reaches into no block from: a setback goes there.
    if (m.confirmed_ground && !encased() &&
        is_cached_body_clear(cache, m.now_at, body_height(p), proto(p)))
        p.last_ground_location = m.now_at;
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (m.grounded) {
        p.air_ticks = 0;
        // The counters stop at the maximum instead of wrapping to 0, which would make a long stay
        // look like a fresh landing.
        if (p.ground_ticks < kMax) ++p.ground_ticks;
    } else {
        if (p.air_ticks < kMax) ++p.air_ticks;
        p.ground_ticks = 0;
    }
    p.ceiling_hint = m.ceiling;
    // The safe location trails by one move: it is where this move began, not where it ended.
    p.last_safe_location = m.prev;
    p.location = m.now_at;
    p.motion = {m.dx, m.dy, m.dz};
    p.last_clean_h_speed = m.horizontal;
    p.last_look_change = std::pair{std::pair{m.prev.yaw, m.prev.pitch}, m.last_packet_ms};
    p.move_since_tick_end = true;
    p.last_move_processed_ms = m.now_ms;
    p.last_accepted_move_ms = m.now_ms;
    p.last_clean_move_ms = m.now_ms;
    p.push_position_sample_with_window(world, m.now_at, m.now_ms, m.window_ms);
}

std::uint16_t CacheOverlayLookup::get_block(std::string_view world,
                                            const types::BlockPos& pos) const {
    // Cells of the sampled world inside the cache are answered from it, others by `inner_`, so a
    // query may cross the cache's edge.
    if (world == world_ && cache_.contains(pos)) return cache_.get_or_air(pos);
    return inner_.get_block(world, pos);
}

bool CacheOverlayLookup::is_chunk_loaded(std::string_view world, const types::BlockPos& pos) const {
    if (world == world_ && cache_.contains(pos)) return cache_.is_pos_loaded(pos.x, pos.z);
    return inner_.is_chunk_loaded(world, pos);
}

// Fills `out` through `get_block`, so one box can mix cached and inner cells. On a zero side, a
// null output, an overflowing volume or a buffer that is too small it returns with nothing
// written.
void CacheOverlayLookup::sample_box(std::string_view world, std::int32_t x0, std::int32_t y0,
                                    std::int32_t z0, std::size_t sx, std::size_t sy, std::size_t sz,
                                    std::uint16_t* out, std::size_t out_len) const {
    std::size_t xy = 0, total = 0;
    if (sx == 0 || sy == 0 || sz == 0 || out == nullptr) return;
    if (__builtin_mul_overflow(sx, sy, &xy) || __builtin_mul_overflow(xy, sz, &total)) return;
    if (total > out_len) return;
    for (std::size_t y = 0; y < sy; ++y)
        for (std::size_t z = 0; z < sz; ++z)
            for (std::size_t x = 0; x < sx; ++x) {
                const std::int64_t cx = std::int64_t{x0} + static_cast<std::int64_t>(x);
                const std::int64_t cy = std::int64_t{y0} + static_cast<std::int64_t>(y);
                const std::int64_t cz = std::int64_t{z0} + static_cast<std::int64_t>(z);
                // A coordinate past INT32_MAX has no block position, so its slot keeps what the
                // caller had put there. Offsets are not negative, so the lower end needs no test.
                if (cx > INT32_MAX || cy > INT32_MAX || cz > INT32_MAX) continue;
                const types::BlockPos p{static_cast<std::int32_t>(cx),
                                        static_cast<std::int32_t>(cy),
                                        static_cast<std::int32_t>(cz)};
                out[(y * sz + z) * sx + x] = get_block(world, p);
            }
}

}  // namespace orvane::anticheat
