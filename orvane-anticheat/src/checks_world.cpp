// Interaction eyes, and the fast-break and nuker judgement of digging.
#include "orvane/anticheat/checks_world.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "orvane/anticheat/collision.hpp"
#include "orvane/anticheat/mining.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;

namespace {

// Cells are walked with signed 32-bit counters, and stepping past this value would overflow. The
// loops in any_cell and the look at the cell above in is_eyes_in_water both stop here.
constexpr auto kCellMax = std::numeric_limits<std::int32_t>::max();

// The times are unsigned, so a later `then` would wrap to a huge span. Clamped, since(100, 130)
// gives 0 and reads as "just now".
std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

// The low four bits of a state are its metadata and the rest its id. Clearing six bits matches 128
// to 191, which is ids 8 to 11 with whatever metadata: both water and lava.
bool is_liquid(std::uint16_t state) {
    return (state & ~std::uint16_t{0x3F}) == 128;
}

double dist_sq(const types::Location& a, const types::Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Both ends of a range are included, and the walk stops at the first cell for which `fn` is true.
// A range whose start lies past its end visits nothing and gives false.
template <class Fn>
bool any_cell(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1, std::int32_t z0,
              std::int32_t z1, Fn&& fn) {
    for (std::int32_t x = x0; x <= x1; ++x) {
        for (std::int32_t y = y0; y <= y1; ++y) {
            for (std::int32_t z = z0; z <= z1; ++z) {
                if (fn(types::BlockPos{x, y, z})) return true;
                // When the upper bound is the largest integer, `z <= z1` can't turn false, so the
                // loop has to leave before the increment overflows.
                if (z == kCellMax) break;
            }
            if (y == kCellMax) break;
        }
        if (x == kCellMax) break;
    }
    return false;
}

// force_cancel is set on what this builds, and the end of check_fastbreak_dig_ext looks for that
// flag when it records a flagged break.
WorldFinding world_finding(CheckType check, double vl, std::string en, std::string zh) {
    WorldFinding f;
    f.check = check;
    f.vl_amount = vl;
    f.force_cancel = true;
    f.english_detail = std::move(en);
    f.chinese_detail = std::move(zh);
    return f;
}

// Forgets the dig in progress but leaves the bed state and the records in `combat`.
// dig_backlog_from_ms also keeps its value, which start_dig overwrites before the next dig is
// timed.
void reset_dig(PlayerCheckData& p) {
    p.dig_started_ms.reset();
    p.dig_started_tick.reset();
    p.active_dig_pos.reset();
    p.dig_block_id.reset();
    p.dig_ticks = p.dig_air_ticks = 0;
    p.dig_progress = 0.0;
    p.dig_haste_level = p.dig_fatigue_level = 0;
    p.dig_airborne = p.dig_in_water = false;
}

// Fatigue counts from mining_fatigue_since_ms on. Before that moment the level is taken as 0, even
// if one is already stored.
std::uint8_t effective_fatigue(const PlayerCheckData& p, std::uint64_t now) {
    return p.mining_fatigue_level > 0 && now >= p.mining_fatigue_since_ms ? p.mining_fatigue_level
                                                                          : 0;
}

// Looks for proof that the eyes left the water between the two times, ends included. Old positions
// are tested with the present sneaking state, and samples without a world or from another one are
// skipped. With no usable sample the answer is false, so expected_break may still call the dig wet
// throughout.
bool has_dry_eye_sample_during(const PlayerCheckData& p, std::string_view world,
                               const BlockLookup& lookup, std::uint64_t from, std::uint64_t to) {
    for (const AabbSample& s : p.aabb_history) {
        if (s.time_ms < from || s.time_ms > to || !s.world || *s.world != world) continue;
        if (!is_eyes_in_water(world, s.location, p.sneaking,
                              static_cast<std::int32_t>(p.protocol_version), lookup))
            return true;
    }
    return false;
}

// Here too an empty history gives false, which means "not seen on the ground" rather than "seen in
// the air".
bool has_grounded_sample_during(const PlayerCheckData& p, std::uint64_t from, std::uint64_t to) {
    return std::any_of(p.aabb_history.begin(), p.aabb_history.end(), [&](const AabbSample& s) {
        return s.time_ms >= from && s.time_ms <= to && s.location.on_ground;
    });
}

}  // namespace

// Kept apart from reset_dig because a bed's dig can end while its bed state has to stay for later
// use.
void clear_bed_dig_state(PlayerCheckData& p) {
    p.bed_dig_pos.reset();
    p.combat.pending_bed_break.reset();
    p.bed_dig_flagged = p.bed_dig_clear = false;
}

bool has_solid_box_intersecting(std::string_view world, const Aabb& box, const BlockLookup& lookup,
                                std::int32_t protocol) {
    const std::int32_t y0 = floor_cell(box.min_y);
    // The scan begins one row lower because a collision box can rise above its own cell, as a
    // fence's does. At the lowest integer the row is not lowered, since that would overflow.
    return any_cell(
        floor_cell(box.min_x), floor_cell(box.max_x),
        y0 == std::numeric_limits<std::int32_t>::min() ? y0 : y0 - 1, floor_cell(box.max_y),
        floor_cell(box.min_z), floor_cell(box.max_z), [&](const types::BlockPos& pos) {
            const std::uint16_t state = lookup.get_block(world, pos);
            // States below 16 have id 0, which is air, so no boxes need building.
            if (state < 16) return false;
            CollisionBoxList boxes;
            // The box builder gets a reader for other cells, as a block's shape can depend on its
            // neighbours.
            auto read = [&](const types::BlockPos& n) { return lookup.get_block(world, n); };
            push_block_collision_boxes(pos, state, protocol, read, boxes);
            // The comparisons are strict, so boxes that merely touch don't intersect: a box ending
            // at y 65.0 misses a block that starts at 65.0.
            for (const Aabb& b : boxes.view())
                if (box.max_x > b.min_x && b.max_x > box.min_x && box.max_y > b.min_y &&
                    b.max_y > box.min_y && box.max_z > b.min_z && b.max_z > box.min_z)
                    return true;
            return false;
        });
}

bool is_body_in_liquid(std::string_view world, const types::Location& at,
                       const BlockLookup& lookup) {
    // Tests whole cells and ignores how high the liquid stands in them. At x 10.2 the body spans
    // 9.91 to 10.49, so cells 9 and 10 are read; at y 64.0 it spans 64.05 to 65.75, so rows 64 and
    // 65 are.
    return any_cell(
        floor_cell(at.x - 0.29), floor_cell(at.x + 0.29), floor_cell(at.y + 0.05),
        floor_cell(at.y + 1.75), floor_cell(at.z - 0.29), floor_cell(at.z + 0.29),
        [&](const types::BlockPos& pos) { return is_liquid(lookup.get_block(world, pos)); });
}

void push_pose_eyes_for_loc(InteractionEyes& eyes, const types::Location& at, bool sneaking,
                            bool sneak_changed_recently, std::int32_t protocol,
                            std::string_view world, const BlockLookup& lookup) {
    // Without a finite x and z no eye is added. If no position gives an eye, the caller's distance
    // stays infinite and counts as out of reach.
    if (!std::isfinite(at.x) || !std::isfinite(at.z)) return;
    auto add = [&](double h) { eyes.add({at.x, at.y + h, at.z}); };
    const double crouch = single_eye_height(true, protocol);
    // Several heights may be added for one position. The dig check measures from the nearest eye,
    // so an extra pose can shorten the distance but not lengthen it.
    add(sneaking ? crouch : kStandingEyes);
    if (sneaking) add(kSneakingEyes);
    // Just after a sneak change the server can't tell which pose the client had when it acted, so
    // both heights are offered.
    if (sneak_changed_recently) {
        add(kStandingEyes);
        add(crouch);
    }
    // From 1.14 a low ceiling makes a player crouch without the sneak key. The box covers the head
    // between crouching and standing height, drawn in a little so that walls and ceilings merely
    // touched don't count.
    if (!sneaking && protocol >= v1_14 &&
        has_solid_box_intersecting(
            world, {at.x - 0.28, at.y + 1.48, at.z - 0.28, at.x + 0.28, at.y + 1.79, at.z + 0.28},
            lookup, protocol))
        add(kSneakingEyes);
    if (protocol < v1_13) return;
    // The swimming height is already added here, so the crawl test below would bring nothing new.
    if (is_body_in_liquid(world, at, lookup)) {
        add(kSwimmingEyes);
        return;
    }
    // A block between 0.65 and 1.48 above the feet leaves no room even to crouch, so the client
    // may be crawling with its eyes at the swimming height.
    if (protocol >= v1_14 &&
        has_solid_box_intersecting(
            world, {at.x - 0.28, at.y + 0.65, at.z - 0.28, at.x + 0.28, at.y + 1.48, at.z + 0.28},
            lookup, protocol))
        add(kSwimmingEyes);
}

// Guesses where the client may already be, one step of its last motion ahead of the position the
// server knows. The step is limited so that odd motion values can't carry the eyes far off.
types::Location extrapolated_location(const PlayerCheckData& p) {
    const auto [dx0, dy, dz0] = p.motion;
    // Knockback, or a fall faster than 0.9 a tick, can rightly move the player further than
    // walking, so these cases get wider limits.
    const bool wide = p.knockback_grace_ticks != 0 || !p.pending_knockbacks.empty() || dy < -0.9;
    // With speed level 2 the limit is 0.7 * 1.4 = 0.98 blocks. In the wide case it is at least
    // 2.5.
    double limit = 0.7 * (1.0 + 0.2 * p.speed_level);
    if (wide) limit = std::max(limit, 2.5);
    double dx = 0.0, dz = 0.0;
    // If either horizontal part is not finite, both stay 0, since their common length could not be
    // worked out.
    if (std::isfinite(dx0) && std::isfinite(dz0)) {
        dx = dx0;
        dz = dz0;
        const double h = std::sqrt(dx * dx + dz * dz);
        // Both parts shrink by the same factor, which keeps the direction: motion (0.6, 0.8) has
        // length 1.0 and under a limit of 0.7 becomes (0.42, 0.56).
        if (h > 1e-9 && h > limit) {
            dx *= limit / h;
            dz *= limit / h;
        }
    }
    double oy = 0.0;
    // The narrow case needs no lower bound, because a fall below -0.9 has already chosen the wide
    // one.
    if (std::isfinite(dy)) oy = wide ? std::clamp(dy, -3.92, 2.0) : std::min(dy, 0.65);
    types::Location ahead = p.location;
    ahead.x += dx;
    ahead.y += oy;
    ahead.z += dz;
    return ahead;
}

InteractionEyes build_interaction_eyes(const PlayerCheckData& p, std::string_view world,
                                       const BlockLookup& lookup, std::uint64_t now_ms) {
    InteractionEyes eyes;
    const types::Location& now_at = p.location;
    const types::Location ahead = extrapolated_location(p);
    // Without a real step ahead, the same eyes would be added twice and the block lookups
    // repeated.
    const bool keep_ahead = dist_sq(ahead, now_at) > 1e-9;
    const bool recent = since(now_ms, p.sneak_changed_ms) <= 250;
    const auto proto = static_cast<std::int32_t>(p.protocol_version);
    push_pose_eyes_for_loc(eyes, now_at, p.sneaking, recent, proto, world, lookup);
    if (keep_ahead) push_pose_eyes_for_loc(eyes, ahead, p.sneaking, recent, proto, world, lookup);
    if (p.last_safe_location) {
        const double d2 = dist_sq(*p.last_safe_location, now_at);
        // The last safe location helps if it lies within two blocks of the present one, and it is
        // left out where it matches a position already used.
        if (d2 > 1e-9 && d2 <= 4.0 && (!keep_ahead || dist_sq(*p.last_safe_location, ahead) > 1e-9))
            push_pose_eyes_for_loc(eyes, *p.last_safe_location, p.sneaking, recent, proto, world,
                                   lookup);
    }
    return eyes;
}

bool is_eyes_in_water(std::string_view world, const types::Location& at, bool sneaking,
                      std::int32_t protocol, const BlockLookup& lookup) {
    const double ey = at.y + single_eye_height(sneaking, protocol);
    // A non-finite position can't be turned into a cell, so it counts as dry.
    if (!std::isfinite(at.x) || !std::isfinite(at.z) || !std::isfinite(ey)) return false;
    const types::BlockPos cell{floor_cell(at.x), floor_cell(ey), floor_cell(at.z)};
    const std::uint16_t state = lookup.get_block(world, cell);
    const std::uint16_t id = state >> 4;
    // Unlike is_liquid, this accepts water alone: lava does not slow digging in the way the
    // callers reckon with.
    if (id != 8 && id != 9) return false;
    const std::uint8_t meta = state & 15;
    double surface = static_cast<double>(cell.y) + 1.0;
    // At the top of the integer range the cell above can't be named, so it is taken as holding no
    // water.
    const std::uint16_t above =
        cell.y == kCellMax ? 0 : lookup.get_block(world, {cell.x, cell.y + 1, cell.z}) >> 4;
    // Water lies lower the higher its metadata: 0 takes off 1/9 and 7 takes off 8/9. In cell y 63
    // with metadata 0 the surface is at about 63.889, so eyes at 63.9 are dry. Metadata from 8 up,
    // or water above, fills the cell.
    if (!(above == 8 || above == 9) && meta < 8) surface -= ((meta & 7) + 1) / 9.0;
    return ey < surface;
}

// Adds one tick to the running dig, weighted by how fast the player digs in it. Being off the
// ground or under water gives 0.2, and both together still give 0.2, which favours the player. Ten
// ticks with four in the air make 6.8.
void tick_active_dig_progress(PlayerCheckData& p, bool on_ground, bool eyes_in_water) {
    if (!p.active_dig_pos && !p.dig_started_ms) return;
    // The counter stops at its maximum. Wrapped round to 0, it would tell expected_break that no
    // tick had been sampled.
    if (p.dig_ticks != std::numeric_limits<std::uint32_t>::max()) ++p.dig_ticks;
    if (on_ground && !eyes_in_water) {
        p.dig_progress += 1.0;
    } else if (on_ground) {
        p.dig_in_water = true;
        p.dig_progress += 0.2;
    } else {
        if (p.dig_air_ticks != std::numeric_limits<std::uint32_t>::max()) ++p.dig_air_ticks;
        p.dig_airborne = true;
        if (eyes_in_water) p.dig_in_water = true;
        p.dig_progress += 0.2;
    }
}

namespace {

// One dig packet's block as the break checks read it.
struct DigOf {
    // The view and the reference below point at the caller's data, so a DigOf must not outlive the
    // packet being handled.
    std::string_view world;
    const types::BlockPos& pos;
    std::uint16_t id;
    bool bed;
    std::int32_t proto;
    double dist;  // from the nearest eye to the block
    bool checks_off;
    bool excused;  // read before the client heard of a teleport
    std::uint64_t now;
};

void dig_reach(std::vector<WorldFinding>& out, std::uint16_t id, double dist, double limit,
               bool creative) {
    // The format string is picked at run time, hence fmt::runtime; both variants must take the id,
    // the distance and the limit in that order.
    out.push_back(world_finding(
        CheckType::FastBreak, 3.0,
        fmt::format(fmt::runtime(creative ? "Creative block break reach id={} dist={:.2f} > {:.2f}"
                                          : "Block break reach id={} dist={:.2f} > {:.2f}"),
                    id, dist, limit),
        fmt::format(fmt::runtime(creative ? "创造模式超距挖掘方块 id={} 距离={:.2f} > {:.2f}"
                                          : "超距挖掘方块 id={} 距离={:.2f} > {:.2f}"),
                    id, dist, limit)));
}

void close_dig(PlayerCheckData& p, bool bed) {
    reset_dig(p);
    if (!bed) clear_bed_dig_state(p);
}

// A dig's start: the block, the time and the state the break is timed by.
void start_dig(PlayerCheckData& p, const DigOf& d, const BlockLookup& lookup,
               std::vector<WorldFinding>& out) {
    const types::BlockPos& pos = d.pos;
    const std::uint64_t now = d.now;
    const std::uint16_t id = d.id;
    const bool bed = d.bed;
    const std::int32_t proto = d.proto;
    const std::string_view world = d.world;
    const double dist = d.dist;
    const bool checks_off = d.checks_off;
    const bool excused = d.excused;
    auto reach = [&](double limit, bool creative) { dig_reach(out, id, dist, limit, creative); };
    auto close = [&] { close_dig(p, bed); };
    // The start is written down before the reach is judged, and a second start replaces the first,
    // so timing runs from the latest one.
    p.dig_started_ms = now;
    p.active_dig_pos = pos;
    p.dig_block_id = id;
    p.dig_started_tick = p.client_tick();
    // A start read first after a gap the server's own stall explains,
    // ahead of the move that opens that backlog, was made right after
    // the move before the gap.
    p.dig_backlog_from_ms =
        p.in_server_backlog(now)
            ? p.timer_backlog_from_ms + 50ULL * static_cast<std::uint64_t>(p.timer_backlog_moves)
            : p.ahead_of_server_backlog(now, 0).value_or(0);
    // The levels at the start are kept because effects may change during the dig. The finish uses
    // the higher haste and the lower fatigue of the two moments.
    p.dig_haste_level = p.haste_level;
    p.dig_fatigue_level = effective_fatigue(p, now);
    // These two flags begin with the state at the start, and later ticks can turn them on but not
    // off. They show that the state occurred, so expected_break needs the position samples as well
    // to say that it lasted.
    p.dig_airborne = !p.location.on_ground;
    p.dig_in_water = is_eyes_in_water(world, p.location, p.sneaking, proto, lookup);
    p.dig_ticks = p.dig_air_ticks = 0;
    p.dig_progress = 0.0;
    if (!bed) clear_bed_dig_state(p);
    // An exempt player's dig is still recorded, so a finish that comes after the exemption ends
    // has a start to be timed from.
    if (checks_off) return;
    const double speed = p.last_h_speed;
    // The start allows more than the finish's 5.2, to cover movement: a speed of 0.3 gives 5.85,
    // and the most is 6.35. An unusable speed gives the base of 5.55.
    const double limit = std::isfinite(speed) ? 5.2 + 0.35 + std::clamp(speed, 0.0, 0.8) : 5.55;
    if (!excused && dist > limit) {
        reach(limit, false);
        // Closing the dig wipes its start, so the refused one is kept here. Without it
        // dig_start_of would find nothing, and the finish would look like a break with no start.
        p.combat.rejected_dig_start = std::pair{pos, now};
        close();
    }
    return;
}

// When the dig of a finished break started, if the server knows; a start it
// refused or ignored counts too, as `refused`.
std::optional<std::uint64_t> dig_start_of(PlayerCheckData& p, const types::BlockPos& pos,
                                          std::uint64_t now, bool& refused) {
    std::optional<std::uint64_t> start;
    // The active dig comes first, and the remembered starts are tried when it doesn't match. An
    // empty active position compares unequal to `pos`.
    if (p.active_dig_pos == pos && p.dig_started_ms) {
        start = *p.dig_started_ms;
    } else if (auto& r = p.combat.rejected_dig_start;
               r && r->first == pos && since(now, r->second) <= 30000) {
        start = r->second;
        refused = true;
        // A refused start is used up by one finish, so a second break of the same block can't lean
        // on it. Its time was copied out above.
        r.reset();
    } else if (auto& ig = p.ignored_dig_start;
               ig && ig->first == pos && since(now, ig->second) <= 30000) {
        start = ig->second;
        refused = true;
        ig.reset();
    }
    return start;
}

// Stays all zero when no start is known. The elapsed time is then not used to judge the break.
struct DigTime {
    std::uint64_t ticks = 0, ms = 0;
    bool reset_during = false;  // a position reset came during the dig
};

// The ticks a dig took: the server's clock, or the client's moves where
// those show it better.
DigTime dig_elapsed(const PlayerCheckData& p, std::uint64_t start_ms, bool refused,
                    bool recent_teleport, std::uint64_t now) {
    DigTime t;
    std::uint64_t& ticks = t.ticks;
    std::uint64_t& ms = t.ms;
    bool& reset_during = t.reset_during;
    const std::optional<std::uint64_t> start = start_ms;
    // A tick is 50 ms and the division drops the rest, so 249 ms is 4 ticks.
    ms = since(now, *start);
    ticks = ms / 50;
    // A refused start has no client tick that belongs to it, so it gets 0 moves. The branches
    // below then leave it with the clock's ticks, or with the latency allowance alone.
    const std::uint64_t moves =
        refused || !p.dig_started_tick ? 0 : since(p.client_tick(), *p.dig_started_tick);
    reset_during = p.last_position_reset_ms && *start < *p.last_position_reset_ms &&
                   *p.last_position_reset_ms <= now;
    auto teleport_ticks = [&] {
        // After a teleport the moves are believed up to a margin over the clock: 3 ticks, or 6
        // from 100 ms on. At 250 ms the clock shows 5 ticks, so 12 moves count as 11.
        return std::min<std::uint64_t>(moves, ticks + 3 + (ms >= 100 ? 3 : 0));
    };
    auto latency = [&] {
        // Packet delay can hide part of a dig, so ticks are added: none below 100 ms, one from 100
        // to 199 ms, and one or two beyond that.
        if (ms <= 199) {
            if (ms >= 100) ticks += 1;
            return;
        }
        std::uint64_t extra = 1;
        // The product is roughly the ping divided by 100, capped at 2: a ping of 150 gives 1 and
        // one of 200 gives 2.
        if (p.ping_known && p.ping_ms >= 100)
            extra = std::min<std::uint64_t>(
                static_cast<std::uint64_t>(std::min<std::uint32_t>(p.ping_ms, 400)) * 656 / 65536,
                2);
        ticks += extra;
    };
    // Read in the server's own backlog, start and all: the server read
    // nothing of the player's since the move before the gap, and the
    // moves since then fit the time passed, so each is a tick the client
    // dug, up to the ticks that passed since that move. A start read in
    // an earlier backlog counts from that one's gap, less the ticks of
    // the moves read in it before the start: the moves fit the time in
    // both.
    const bool backlog = !refused && p.in_server_backlog(now) &&
                         (*start >= p.timer_backlog_from_ms || p.dig_backlog_from_ms != 0);
    // A zero dig_backlog_from_ms means the start was not tied to a backlog, so it must not win the
    // minimum. Counting from 600 ms ago, the old-client branch credits up to 600 / 50 + 1 = 13
    // moves as ticks.
    const std::uint64_t backlog_from =
        p.dig_backlog_from_ms != 0 ? std::min(p.dig_backlog_from_ms, p.timer_backlog_from_ms)
                                   : p.timer_backlog_from_ms;
    // Clients before 1.9 send a move each tick, so their moves can correct the clock. Newer ones
    // may send few while standing still, so the other branch trusts the moves less.
    if (refused || p.protocol_version < v1_9) {
        if (recent_teleport && moves > 0)
            ticks = teleport_ticks();
        else if (!backlog && moves > ticks)
            // An old client sends a move every tick: more of them since
            // the start than the server's clock shows ticks is a start
            // that reached the server late (a stalled stream or a lost
            // segment delivers it with the moves after it), counted for
            // up to three ticks.
            ticks = std::min<std::uint64_t>(moves, ticks + 3);
        // A setback's answer read in the same backlog is one packet, not
        // a tick: the moves still fit the time since the gap.
        if (backlog && moves > ticks)
            ticks =
                std::max(ticks, std::min<std::uint64_t>(moves, since(now, backlog_from) / 50 + 1));
    } else {
        // Whole ticks elapsed: the division is meant to drop the rest.
        // NOLINTNEXTLINE(bugprone-integer-division)
        const double half = std::max(static_cast<double>(ms / 50) * 0.5, 2.0);
        // Fewer moves than half the elapsed ticks are too few to measure by, so the clock with its
        // latency allowance is used. At 450 ms half is 4.5: three moves give 9 + 1 ticks, while
        // five moves without a teleport leave the clock's 9.
        if (recent_teleport && moves > 0) {
            if (half > static_cast<double>(moves))
                latency();
            else
                ticks = teleport_ticks();
        } else if (half > static_cast<double>(moves)) {
            latency();
        }
    }
    return t;
}

// When `j` carries the slowdown, on_ground and in_water keep their defaults. They are passed on to
// the instant-break test too, so setting them as well would count the slowdown twice.
struct ExpectedBreak {
    std::uint32_t expected = 0;  // ticks
    double j = 1.0;              // the share of a full tick's progress each tick made
    bool on_ground = true, in_water = false;
};

// The ticks the break should have taken, by how the client dug.
ExpectedBreak expected_break(const PlayerCheckData& p, const DigOf& d, const BlockLookup& lookup,
                             const std::optional<std::uint64_t>& start, bool refused,
                             const DigTime& t, std::uint16_t tool_known, std::uint16_t tool,
                             std::uint8_t efficiency, bool aqua_affinity, std::uint8_t haste,
                             std::uint8_t fatigue, double hardness) {
    const std::string_view world = d.world;
    const std::uint64_t now = d.now;
    const std::uint16_t id = d.id;
    const std::int32_t proto = d.proto;
    const std::uint64_t ticks = t.ticks;
    const bool reset_during = t.reset_during;
    ExpectedBreak e;
    std::uint32_t& expected = e.expected;
    double& j = e.j;
    bool& on_ground = e.on_ground;
    bool& in_water = e.in_water;
    const bool wet_now = is_eyes_in_water(world, p.location, p.sneaking, proto, lookup);
    // The slower wet time is used if the eyes are wet now, were wet at some point of the dig, and
    // no sample in between shows them dry.
    const bool wet_throughout = start && !refused && wet_now && p.dig_in_water &&
                                !has_dry_eye_sample_during(p, world, lookup, *start, now);
    // The same kind of proof for digging in the air. If a position reset came during the dig, the
    // history alone isn't enough: the player's air ticks must also cover the dig, less one tick.
    const bool airborne_throughout = start && !refused && !p.location.on_ground && p.dig_airborne &&
                                     !has_grounded_sample_during(p, *start, now) &&
                                     (!reset_during || (ticks > 0 ? ticks - 1 : 0) <= p.air_ticks);
    // Without a sampled tick there is no share to work out, so one state stands for the whole dig.
    // For a refused start both proofs are false, which leaves the quickest case: on the ground and
    // dry.
    if (refused || !start || p.dig_ticks == 0) {
        on_ground = !airborne_throughout;
        in_water = wet_throughout;
        expected = compute_expected_break_ticks(id, tool_known, tool, efficiency, haste, fatigue,
                                                on_ground, in_water, aqua_affinity);
    } else {
        // Rebuilds the progress from the tick counts alone: ten ticks, four of them in the air,
        // give 0.8 + 6 = 6.8.
        const double estimate =
            p.dig_air_ticks * 0.2 + static_cast<double>(p.dig_ticks - p.dig_air_ticks);
        double progress = estimate;
        // With aqua affinity water costs nothing, but dig_progress has counted wet ticks as 0.2.
        // The estimate, which knows just the air penalty, is used instead.
        if (!aqua_affinity) {
            if (p.dig_progress > 0.0)
                progress = p.dig_progress;
            else if (wet_throughout)
                progress = estimate * 0.2;
        }
        // dig_ticks can't be 0 in this branch. The expected ticks are then taken for dry ground,
        // and check_break_time divides them by this share.
        j = std::clamp(progress / p.dig_ticks, 0.2, 1.0);
        expected = compute_expected_break_ticks(id, tool_known, tool, efficiency, haste, fatigue,
                                                true, false, aqua_affinity);
        // A block that breaks at once on dry ground would stay at 0 ticks whatever it is divided
        // by. If the whole dig was slowed, the time is worked out again with the air penalty
        // inside it, and `j` goes back to 1 so that it isn't applied twice. The 0.2001 leaves room
        // for rounding.
        if (hardness > 0.0 && expected == 0 && j <= 0.2001) {
            on_ground = false;
            expected = compute_expected_break_ticks(id, tool_known, tool, efficiency, haste,
                                                    fatigue, false, false, aqua_affinity);
            j = 1.0;
        }
    }
    return e;
}

// Nuker: many breaks in one tick. Gives whether it was found.
bool check_nuker(PlayerCheckData& p, std::uint64_t now, bool recent_teleport,
                 std::uint64_t server_tick, std::vector<WorldFinding>& out) {
    bool nuker_found = false;
    // This compares with the break before, so it must run before last_break_ms is overwritten
    // below.
    if (since(now, p.last_break_ms) > 44) p.nuker_burst_count = 0;
    // Breaks the server's own read stall held back come in one of its
    // ticks, made over the client ticks of its backlog: they count by
    // those, as after a teleport, and their read times tell nothing.
    const bool backlog = p.in_server_backlog(now);
    std::uint32_t count = 0;
    if (recent_teleport || backlog) {
        // Breaks read together here may have been made in different client ticks, so a new client
        // tick starts the count again at 1.
        if (p.last_break_client_tick == p.client_tick()) {
            ++p.nuker_burst_count;
        } else {
            p.last_break_client_tick = p.client_tick();
            p.nuker_burst_count = 1;
        }
        count = p.nuker_burst_count;
    } else {
        if (p.last_break_server_tick == server_tick) {
            ++p.nuker_break_count;
        } else {
            p.last_break_server_tick = server_tick;
            p.nuker_break_count = 1;
        }
        count = p.nuker_break_count;
    }
    p.last_break_ms = now;
    p.break_times.push_back(now);
    // Keeps the breaks of the last 50 ms. The one just added has an age of 0 and stays, so `n` is
    // at least 1.
    while (!p.break_times.empty() && since(now, p.break_times.front()) > 50)
        p.break_times.pop_front();
    while (p.break_times.size() > 16) p.break_times.pop_front();
    const std::size_t n = p.break_times.size();
    const bool tight = n > 0 && since(now, p.break_times.front()) < 16;
    // An end time of 0 means the allowance has no set end.
    const bool lag_window =
        p.timer_lag_allowance_ms > 0.0 &&
        (p.timer_lag_allowance_until_ms == 0 || now <= p.timer_lag_allowance_until_ms);
    bool flag = false;
    // The counters above are kept up to date during the grace ticks; the finding alone is held
    // back.
    if (p.timer_grace_ticks <= 0) {
        // While lag is allowed for, close read times prove nothing, so three breaks in one client
        // tick are needed, and just after a teleport or in a backlog. Normally three in one server
        // tick, four within 16 ms or five within 50 ms are enough.
        if (lag_window)
            flag = (recent_teleport || backlog) && p.nuker_burst_count >= 3;
        else if (backlog)
            flag = count >= 3;
        else
            flag = n >= 5 || count >= 3 || (n == 4 && tight);
    }
    if (flag) {
        nuker_found = true;
        // Either count may have raised the finding, so the larger one is shown.
        const std::uint64_t shown = std::max<std::uint64_t>(count, n);
        out.push_back(world_finding(
            CheckType::FastBreak, 4.0,
            fmt::format("Nuker burst broke {} blocks in 1 tick (tick={})", shown, server_tick),
            fmt::format("范围秒挖 单Tick破坏 {} 个方块 (tick={})", shown, server_tick)));
    }
    return nuker_found;
}

// A break faster than the block allows, or one without a start.
void check_break_time(PlayerCheckData& p, const DigOf& d, const std::optional<std::uint64_t>& start,
                      bool refused, const DigTime& t, const ExpectedBreak& e, bool block_changed,
                      bool instant, bool nuker_found, std::uint16_t tool_known, double hardness,
                      std::vector<WorldFinding>& out) {
    const std::uint16_t id = d.id;
    const std::uint64_t now = d.now;
    const std::uint64_t ticks = t.ticks, ms = t.ms;
    const std::uint32_t expected = e.expected;
    const double j = e.j;
    // The buffer lasts from one break to the next, so doubtful breaks have to repeat before they
    // are reported.
    double& b = p.combat.fastbreak_buffer;
    auto decay = [&] {
        // A break already reported as part of a burst doesn't earn the player a lower buffer.
        if (!nuker_found) b = std::max(b - 0.5, 0.0);
    };
    auto no_start = [&] {
        out.push_back(
            world_finding(CheckType::FastBreak, 2.5,
                          fmt::format("Broke block without sending START_DIGGING id={}", id),
                          fmt::format("未发送开始挖掘即破坏方块 id={}", id)));
    };
    // Started and finished before the client heard of a teleport, read in
    // the server's own stall: the moves between, dropped as stale, counted
    // none of the ticks the client dug.
    const bool made_unheard =
        start && !refused && *start >= p.teleport_sent_ms && p.teleport_unheard_in_stall(now);
    // If the block changed during the dig, the expected time belongs to another block than the one
    // started on, so the comparison would mean nothing.
    if (block_changed || made_unheard) {
        decay();
    } else if (start && !instant) {
        std::uint64_t h = 0;
        // One tick is taken off the expected count, with a guard so that 0 doesn't wrap.
        const std::uint64_t e1 = expected > 0 ? expected - 1 : 0;
        if (j >= 0.999999) {
            h = e1;
        } else {
            // Slowed ticks stretch the dig: 21 expected ticks leave 20, and a share of 0.5 makes
            // them 40.
            const double r = std::round(static_cast<double>(e1) / j);
            // Casting a double of 2^64 or more to this type is undefined, so such a value becomes
            // the maximum.
            h = r >= 18446744073709551615.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(r);
        }
        // A dig due in under two ticks is too short to tell fast from normal at this precision.
        if (h < 2 || p.timer_grace_ticks > 0) {
            decay();
        } else {
            const std::uint64_t expected_ms =
                h > ~std::uint64_t{0} / 50 ? ~std::uint64_t{0} : h * 50;
            // Leaves 18 percent of slack, and the time gets a further tick: for 40 ticks the
            // floors are 32 ticks and 1640 - 50 = 1590 ms.
            const auto tick_floor =
                static_cast<std::uint64_t>(std::floor(static_cast<double>(h) * 0.82));
            const auto ms_floor = static_cast<std::uint64_t>(
                std::max(static_cast<double>(expected_ms) * 0.82 - 50.0, 0.0));
            // Reaching either floor clears the break, so a delay that spoils one measure doesn't
            // condemn the player.
            if (ticks >= tick_floor || ms >= ms_floor) {
                decay();
            } else {
                // The measure kinder to the player counts: 10 of 40 ticks and 520 of 2000 ms give
                // 0.26.
                const double ratio =
                    std::max(static_cast<double>(ticks) / static_cast<double>(h),
                             static_cast<double>(ms) /
                                 static_cast<double>(std::max<std::uint64_t>(expected_ms, 1)));
                // The two languages list the same values in a different order, so each format call
                // has its own arguments to match its text.
                auto fast = [&](double vl, bool blatant) {
                    out.push_back(world_finding(
                        CheckType::FastBreak, vl,
                        fmt::format(
                            fmt::runtime(
                                blatant
                                    ? "Blatant FastBreak id={} ticks={}/{} ms={}/{} (ratio={:.2f})"
                                    : "FastBreak id={} ticks={}/{} ms={}/{} (ratio={:.2f})"),
                            id, ticks, h, ms, expected_ms, ratio),
                        fmt::format(
                            fmt::runtime(
                                blatant ? "极速破坏方块 id={} 用时 {}ms ({}t) < 预期 {}ms ({}t)"
                                        : "破坏方块过快 id={} 用时 {}ms ({}t) < 预期 {}ms ({}t)"),
                            id, ms, ticks, expected_ms, h)));
                };
                // Under 45 percent of the due time is reported at once, and the buffer starts
                // afresh.
                if (ratio < 0.45) {
                    b = 0.0;
                    fast(3.5, true);
                } else {
                    b += 1.0;
                    // From an empty buffer the first fast break gives 1.0 and passes, and the
                    // second gives 2.0 and is reported. Left at 1.0, the next one in a row is
                    // reported too, but a normal break between drops it to 0.5, and 1.5 passes.
                    if (b >= 1.8) {
                        b = 1.0;
                        fast(2.5, false);
                    }
                }
            }
        }
    } else {
        // This branch takes breaks without a start and instant ones. With the tool unknown,
        // `instant` rests on an estimate, so zero hardness alone counts as proof that no start was
        // needed.
        const bool rule_instant = tool_known == 0 ? hardness == 0.0 : instant;
        if (start || hardness < 0.2 || rule_instant) {
            // Very soft blocks may break so fast that a missing start says little. From hardness
            // 1.5 it is reported at once, and in between it must happen repeatedly.
            decay();
        } else if (hardness >= 1.5) {
            no_start();
        } else {
            b += 1.0;
            if (b >= 1.8) {
                b = 1.0;
                no_start();
            }
        }
    }
}

}  // namespace

// Bad packets and digs that don't concern the check leave first, then cancels, creative digs and
// starts. What remains is a finished dig, which is judged for reach, then burst, then time. The
// order matters, since the judgement reads the dig state that the last steps clear.
std::vector<WorldFinding> check_fastbreak_dig_ext(PlayerCheckData& p, std::string_view world,
                                                  const types::BlockPos& pos, std::uint8_t status,
                                                  std::uint8_t face, std::uint16_t tool_known,
                                                  std::uint16_t tool, std::uint8_t efficiency,
                                                  bool aqua_affinity, const BlockLookup& lookup,
                                                  std::uint64_t now_ms, std::uint64_t server_tick) {
    std::vector<WorldFinding> out;
    const std::uint64_t now = p.clock(now_ms);
    const std::uint8_t top = p.protocol_version >= v1_21_11 ? 7 : 6;
    // The face is tested for statuses 0 to 2 alone, the ones that start, cancel or finish a dig.
    // An exempt player's bad packet is dropped as well, but without a finding.
    if (status > top || (status <= 2 && face >= 6)) {
        if (!p.exempt)
            out.push_back(
                world_finding(CheckType::BadPackets, 2.0,
                              fmt::format("Invalid digging packet status={} face={}", status, face),
                              fmt::format("非法挖掘包 status={} face={}", status, face)));
        return out;
    }
    // The player's world must be set by now, since it is dereferenced here. Mode 3 is spectator,
    // which can't dig.
    if (status > 2 || *p.world != world || p.game_mode == 3) return out;
    if (status == 1) {
        if (p.game_mode == 1) return out;
        // A cancel for another block leaves the running dig alone. The position and time are saved
        // before the reset.
        if (p.active_dig_pos == pos) {
            p.combat.last_cancelled_dig = std::pair{pos, now};
            reset_dig(p);
            clear_bed_dig_state(p);
        }
        return out;
    }
    const std::uint16_t id = lookup.get_block(world, pos) >> 4;
    const bool bed = id == 26;
    const auto proto = static_cast<std::int32_t>(p.protocol_version);
    const InteractionEyes eyes = build_interaction_eyes(p, world, lookup, now);
    const Aabb cube{static_cast<double>(pos.x),       static_cast<double>(pos.y),
                    static_cast<double>(pos.z),       static_cast<double>(pos.x) + 1.0,
                    static_cast<double>(pos.y) + 1.0, static_cast<double>(pos.z) + 1.0};
    // Starts at infinity so that the first eye replaces it. The distance runs to the nearest point
    // of the block's full cube, whatever its real shape.
    double dist = std::numeric_limits<double>::infinity();
    for (const Vec3& e : eyes) dist = std::min(dist, cube.distance_to_point(e.x, e.y, e.z));
    const bool checks_off = p.exempt || p.exempt_ticks > 0;
    // A dig read before the answer to a teleport may have been made where
    // the client still stood.
    const bool excused = p.teleport_unheard(now);
    const DigOf d{world, pos, id, bed, proto, dist, checks_off, excused, now};
    // Creative breaks take no digging time, so reach is all there is to judge, and no dig state is
    // written.
    if (p.game_mode == 1) {
        if (!checks_off && !excused && dist > 7.5) dig_reach(out, id, dist, 7.5, true);
        return out;
    }
    if (status == 0) {
        start_dig(p, d, lookup, out);
        return out;
    }
    // A finished dig.
    if (checks_off) {
        close_dig(p, bed);
        return out;
    }
    if (!excused && dist > 5.2) {
        dig_reach(out, id, dist, 5.2, false);
        close_dig(p, bed);
        return out;
    }
    // Must be worked out before the dig is reset, which forgets the block id seen at the start.
    const bool block_changed = p.active_dig_pos == pos && p.dig_block_id && *p.dig_block_id != id;
    const double hardness = block_hardness(id);
    // Negative hardness marks an unbreakable block. If another block stood here when the dig
    // began, the client may not have known of the change, so nothing is reported.
    if (hardness < 0.0) {
        if (!block_changed)
            out.push_back(
                world_finding(CheckType::FastBreak, 3.0,
                              fmt::format("Attempted to break unbreakable block id={}", id),
                              fmt::format("尝试破坏不可破坏方块 id={}", id)));
        close_dig(p, bed);
        return out;
    }
    // Takes the quickest digging that either moment allows, so an effect that changed during the
    // dig doesn't make an honest break look too fast.
    const std::uint8_t haste = std::max(p.dig_haste_level, p.haste_level);
    const std::uint8_t fatigue = p.mining_fatigue_level > 0 && now >= p.mining_fatigue_since_ms
                                     ? std::min(p.dig_fatigue_level, p.mining_fatigue_level)
                                     : 0;
    bool refused = false;
    const std::optional<std::uint64_t> start = dig_start_of(p, pos, now, refused);
    const bool recent_teleport =
        p.last_position_reset_ms && p.has_moved && since(now, *p.last_position_reset_ms) <= 250;
    const DigTime t = start ? dig_elapsed(p, *start, refused, recent_teleport, now) : DigTime{};
    const ExpectedBreak e = expected_break(p, d, lookup, start, refused, t, tool_known, tool,
                                           efficiency, aqua_affinity, haste, fatigue, hardness);
    const bool on_ground = e.on_ground, in_water = e.in_water;
    const std::uint32_t expected = e.expected;
    bool instant = false;
    bool nuker_runs = true;
    // Breaking many zero-hardness blocks in one tick is normal play, so they stay out of the nuker
    // count.
    if (hardness == 0.0) {
        instant = true;
        nuker_runs = false;
    } else if (tool_known == 1) {
        // The stored levels start at 1 with 0 for none, while this call takes an amplifier from 0
        // or nothing: haste 2 is passed as 1. Water is passed as a penalty only if aqua affinity
        // doesn't cancel it.
        instant = is_vanilla_instant_break(
            id, tool, efficiency, haste > 0 ? std::optional<std::uint8_t>(haste - 1) : std::nullopt,
            fatigue > 0 ? std::optional<std::uint8_t>(fatigue - 1) : std::nullopt, on_ground,
            in_water && !aqua_affinity);
        nuker_runs = !instant;
    } else {
        // With the tool not known for certain this is an estimate, so nuker_runs stays true.
        instant = expected == 0;
    }
    // check_nuker changes the burst counters, so skipping the call also keeps instant breaks from
    // adding to later bursts.
    const bool nuker_found = nuker_runs && check_nuker(p, now, recent_teleport, server_tick, out);
    check_break_time(p, d, start, refused, t, e, block_changed, instant, nuker_found, tool_known,
                     hardness, out);
    // A bed's dig is over, but its bed state stays in place for whatever follows the break.
    if (bed) {
        reset_dig(p);
        return out;
    }
    // Has to come before reset_dig, which clears the position compared here.
    if (p.active_dig_pos == pos &&
        std::any_of(out.begin(), out.end(), [](const WorldFinding& f) { return f.force_cancel; }))
        p.combat.last_flagged_break = std::pair{pos, now};
    reset_dig(p);
    clear_bed_dig_state(p);
    return out;
}

}  // namespace orvane::anticheat
