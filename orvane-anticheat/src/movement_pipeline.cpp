// The checked part of a movement packet: the block cache round the move,
// tracking-only moves, moves into unloaded chunks, the prediction, its
// findings as violations, and the setback or the clean-move bookkeeping.
#include "movement_pipeline.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "orvane/anticheat/checks_protocol.hpp"
#include "orvane/anticheat/lock_ranks.hpp"
#include "orvane/anticheat/prediction.hpp"
#include "orvane/anticheat/setback.hpp"
#include "orvane/anticheat/trace.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "texts.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

// An empty list's clear still reads both its ends and writes one, two lines
// of the player's state on every free or exempt move.
template <class List>
void clear_if_any(List& list) {
    if (!list.empty()) list.clear();
}

// Round trip used for the prediction and the recent-place window. The smoothed transaction time is
// preferred to the ping, either is capped at 600 ms, and 150 ms stands in when neither is known.
std::uint32_t latency_ms(const PlayerCheckData& p) {
    if (p.transactions.rtt_known)
        return std::min<std::uint32_t>(p.transactions.smoothed_rtt_ms, 600);
    if (p.ping_known) return std::min<std::uint32_t>(p.ping_ms, 600);
    return 150;
}

// Test runs set ORVANE_ANTICHEAT_TRACE to a file: every judged move, and
// every move a grace recorded, is appended as one JSON line for the trace
// replayer.
std::FILE* trace_file() {
    // The static is initialised once, so the variable is read and the file opened at the first
    // call, and later changes to the environment have no effect. An unset or empty path, or a
    // failed open, gives null, which the callers take as tracing being off.
    static std::FILE* file = [] {
        const char* path = std::getenv("ORVANE_ANTICHEAT_TRACE");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    return file;
}

// The knockback bookkeeping a move starts from, for a trace line: the live
// order of confirmations and moves is what a replay cannot know otherwise.
std::optional<TraceQueues> trace_queues(const PlayerCheckData& p, std::uint64_t now) {
    // Blows whose transaction is still pending, so the client has not confirmed them yet. They are
    // in none of the knockback lists copied below and would otherwise be missing from the line.
    std::vector<TraceKnockback> unanswered;
    for (const PendingTx& t : p.transactions.pending)
        if (const auto* v = std::get_if<tx::Velocity>(&t.event))
            unanswered.push_back({v->x, v->y, v->z, now > t.sent_ms ? now - t.sent_ms : 0, 0,
                                  v->extra_grace_ticks, v->explosion, t.id});
    // With no blow in any list and no grace running there is nothing to replay, so the line
    // carries no queues at all.
    if (p.pending_knockbacks.empty() && p.confirmed_knockbacks.empty() &&
        p.pending_vertical_kbs.empty() && p.consumed_knockbacks.empty() && unanswered.empty() &&
        p.knockback_grace_ticks == 0)
        return std::nullopt;
    TraceQueues q;
    // Times are unsigned, so a stamp later than now is clamped to age 0 instead of wrapping to a
    // huge value.
    auto age = [&](std::uint64_t at) { return now > at ? now - at : 0; };
    auto copy = [&](const std::deque<PendingKnockback>& from, std::vector<TraceKnockback>& to) {
        for (const PendingKnockback& k : from)
            to.push_back({k.velocity_x, k.velocity_y, k.velocity_z, age(k.registered_ms), k.misses,
                          k.grace_ticks, k.explosion, 0});
    };
    copy(p.pending_knockbacks, q.pending);
    copy(p.confirmed_knockbacks, q.confirmed);
    // The fourth element of a consumed knockback is its time in milliseconds, held as a double
    // beside the velocity and cast back here to take its age.
    for (const auto& c : p.consumed_knockbacks)
        q.consumed.push_back({c[0], c[1], c[2], age(static_cast<std::uint64_t>(c[3]))});
    // Only the vertical speed is meaningful here, so x and z are written as 0, and the ticks left
    // take the place that holds grace ticks in the other lists.
    for (const PendingVerticalKb& v : p.pending_vertical_kbs)
        q.vertical.push_back({0.0, v.velocity_y, 0.0, 0, 0, v.ticks_left, v.explosion, 0});
    q.unanswered = std::move(unanswered);
    q.motion = p.next_motion;
    q.motion_valid = p.next_motion_valid;
    q.on_ground = p.next_on_ground;
    q.grace_ticks = p.knockback_grace_ticks;
    q.rtt_ms = p.transactions.rtt_known ? p.transactions.smoothed_rtt_ms : 0;
    q.sneaking = p.sneaking;
    q.sprinting = p.sprinting;
    q.attacks = p.attacks_since_move;
    return q;
}

// Built on first use and given the move_trace rank, which sets where it may be taken relative to
// the other ranked locks.
common::RankedMutex& trace_mutex() {
    static common::RankedMutex mutex{ranks::move_trace};
    return mutex;
}

// Whole lines, one writer at a time, flushed so a killed server keeps them.
void write_trace_line(std::FILE* file, const std::string& encoded) {
    // The newline is joined on before the lock is taken, so the line goes out in one fputs and the
    // lock covers only the writing and flushing.
    const std::string line = encoded + "\n";
    std::lock_guard lock(trace_mutex());
    std::fputs(line.c_str(), file);
    std::fflush(file);
}

// Fills the fields that judged and recorded moves share, so both kinds of line describe a move in
// the same way.
TraceMove traced(const PlayerCheckData& p, const types::Location& from, const types::Location& to,
                 bool has_position, std::uint64_t now, std::optional<TraceQueues> queues) {
    TraceMove move;
    move.player = p.name;
    move.ms = now;
    move.from = from;
    move.to = to;
    move.has_position = has_position;
    move.queues = std::move(queues);
    return move;
}

void trace_move(const PlayerCheckData& p, const types::Location& from, const types::Location& to,
                bool has_position, std::uint64_t now, const MovementPredictionOutput& out,
                std::optional<TraceQueues> queues) {
    std::FILE* file = trace_file();
    // Returns before anything is built, so a server without a trace file pays only for this test.
    if (file == nullptr) return;
    TraceMove move = traced(p, from, to, has_position, now, std::move(queues));
    move.res = out.res;
    move.simulations = out.simulations;
    // The list sizes are read after the prediction has run, while the queues passed in were copied
    // before it. Together they show what the move started with and what it left.
    move.knockbacks = {static_cast<std::uint32_t>(p.pending_knockbacks.size()),
                       static_cast<std::uint32_t>(p.confirmed_knockbacks.size()),
                       out.matched_knockback.has_value() ? 1U : 0U};
    for (const auto& f : out.violations) move.findings.emplace_back(f.label);
    write_trace_line(file, encode_trace_line(move));
}

// A move recorded without judgement in a grace: a replay feeds it the same way.
void trace_recorded(const PlayerCheckData& p, const types::Location& from,
                    const types::Location& to, bool has_position, std::uint64_t now,
                    std::optional<TraceQueues> queues) {
    std::FILE* file = trace_file();
    if (file == nullptr) return;
    TraceMove move = traced(p, from, to, has_position, now, std::move(queues));
    move.recorded = true;
    write_trace_line(file, encode_trace_line(move));
}

// Cells inside the sampled cache are answered from it, so the answer agrees with the blocks the
// move is judged on. Only a position outside it goes to the live lookup.
bool chunk_loaded_at(const LocalWorldCache& cache, const BlockLookup& lookup,
                     std::string_view world, double x, double y, double z) {
    const types::BlockPos pos{floor_cell(x), floor_cell(y), floor_cell(z)};
    if (cache.contains(pos)) return cache.is_pos_loaded(pos.x, pos.z);
    return lookup.is_chunk_loaded(world, pos);
}

// The body is 0.6 wide and height tall, standing at the start of the move, then stretched only in
// the direction of travel. Moving from x = 10 to x = 12 gives 9.7 to 12.3, so the box holds every
// position on a straight path.
Aabb swept_box(const types::Location& from, const types::Location& to, double height) {
    const double dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    Aabb swept{from.x - 0.3, from.y, from.z - 0.3, from.x + 0.3, from.y + height, from.z + 0.3};
    (dx < 0 ? swept.min_x : swept.max_x) += dx;
    (dy < 0 ? swept.min_y : swept.max_y) += dy;
    (dz < 0 ? swept.min_z : swept.max_z) += dz;
    return swept;
}

}  // namespace

LocalWorldCache sample_move_blocks(const world::BlockLookup& lookup, std::string_view world,
                                   const types::Location& from, const types::Location& to,
                                   double height) {
    return LocalWorldCache::sample(lookup, world, swept_box(from, to, height));
}

// Returns a reference to either kept.cache or fresh, so both must outlive its use, and the next
// call with the same kept may overwrite the blocks. Comparing cells and not exact boxes lets short
// moves within the same cells reuse one read.
const LocalWorldCache& sample_move_blocks(MovedBlocks& kept, Uncleared<LocalWorldCache>& fresh,
                                          const world::BlockLookup& lookup, std::string_view world,
                                          const types::Location& from, const types::Location& to,
                                          double height) {
    const LocalWorldCache::Cells cells = LocalWorldCache::cells_of(swept_box(from, to, height));
    // The stamp is taken before the blocks are read and compared again afterwards. Taken only
    // afterwards, it could vouch for a change that the read had missed.
    const world::BlocksStamp before = lookup.blocks_stamp(world);
    // A lookup that cannot tell keeps nothing: the read stays on the stack's warm lines.
    if (!before.known()) return fresh.emplace(LocalWorldCache::sample_cells(lookup, world, cells));
    // All three must match: an equal stamp says nothing about another world or about cells that
    // were never read.
    if (before == kept.stamp && kept.cells == cells && kept.world == world) return kept.cache;
    kept.cache.fill_cells(lookup, world, cells);
    // A stamp that moved during the read may stand for blocks the read missed.
    kept.stamp =
        before.known() && lookup.blocks_stamp(world) == before ? before : world::BlocksStamp{};
    kept.cells = cells;
    if (kept.world != world) kept.world.assign(world);
    return kept.cache;
}

// Like the moving version, but for a player who has not moved, and it also guards the medium and
// encased answers kept with the blocks. Those survive only while this function returns early.
const LocalWorldCache& sample_still_blocks(StillBlocks& kept, const world::BlockLookup& lookup,
                                           std::string_view world, const types::Location& at,
                                           double height) {
    const Aabb region = swept_box(at, at, height);
    // An unknown stamp never counts as the same place, so blocks from a lookup that cannot report
    // changes are read again on every move.
    const bool same_place = kept.stamp.known() && kept.region == region && kept.world == world;
    const world::BlocksStamp before = lookup.blocks_stamp(world);
    if (same_place && before == kept.stamp) return kept.cache;
    kept.cache.fill_cells(lookup, world, LocalWorldCache::cells_of(region));
    // Both answers were worked out from the old blocks and must go with them, since their own keys
    // do not notice a block change.
    kept.medium.reset();
    kept.encased.reset();
    // A stamp that moved during the read may stand for blocks the read missed.
    kept.stamp =
        before.known() && lookup.blocks_stamp(world) == before ? before : world::BlocksStamp{};
    kept.region = region;
    if (kept.world != world) kept.world.assign(world);
    return kept.cache;
}

// Remembers the last answer, keyed by the box, the ground flag and the protocol. Block changes are
// not in the key: sample_still_blocks must run first to drop stale answers. The returned reference
// holds until the next recomputation or refill.
const MediumInfo& StillBlocks::medium_of(const Aabb& box, bool on_ground, std::int32_t protocol) {
    if (!medium || medium->box != box || medium->on_ground != on_ground ||
        medium->protocol != protocol)
        medium =
            MediumRead{box, on_ground, protocol, detect_medium(cache, box, on_ground, protocol)};
    return medium->found;
}

// One remembered answer, as in medium_of, keyed by position, height and protocol. Coordinates are
// compared exactly, so the smallest shift computes it again.
bool StillBlocks::encased_at(const types::Location& at, double height, std::int32_t protocol) {
    if (!encased || encased->x != at.x || encased->y != at.y || encased->z != at.z ||
        encased->height != height || encased->protocol != protocol)
        encased =
            EncasedRead{at.x,   at.y,     at.z,
                        height, protocol, is_cached_body_encased(cache, at, height, protocol)};
    return encased->found;
}

// Builds the input that the recording and the judged paths share. It keeps a pointer to cache,
// which must therefore outlive the prediction. The callers add the kept still blocks, the recent
// places with their window, and the record-only flag.
MovementTickInput move_tick_input(const PlayerCheckData& p, const types::Location& from,
                                  const types::Location& to, const LocalWorldCache& cache,
                                  std::uint64_t now, double height, bool has_position) {
    MovementTickInput in;
    in.from = from;
    in.prev_on_ground = from.on_ground;
    in.to = to;
    in.on_ground = to.on_ground;
    in.cache = &cache;
    in.client_tick = p.client_tick_count;
    in.now_ms = now;
    in.height = height;
    in.step_height = 0.6;
    in.protocol_version = static_cast<std::int32_t>(p.protocol_version);
    in.has_position = has_position;
    return in;
}

// A cancel becomes an alert with its cancel flag dropped, and other actions are left alone. The
// finding is still reported, but no longer asks for anything to be cancelled.
void apply_cancel_rule(CheckViolation& v) {
    if (std::holds_alternative<action::Cancel>(v.action)) {
        v.action = action::Alert{};
        v.cancel = false;
    }
}

// The time of the finding is stored whatever the action is. Only a finding set to cancel goes
// further: it becomes an alert and, at a high enough level, holds back attacks for a while
// instead.
void apply_killaura_rule(const CompiledAnticheatConfig& settings, PlayerCheckData& p,
                         CheckViolation& v, std::uint64_t now) {
    p.combat.last_killaura_finding_ms = now;
    if (!std::holds_alternative<action::Cancel>(v.action)) return;
    apply_cancel_rule(v);
    // The threshold is never under 6: a setback_vl of 4 gives 6, one of 10 gives 10. The end time
    // saturates at the largest value, because a wrapped sum would lie in the past and end the
    // suppression at once.
    if (v.vl >= std::max(settings.check(CheckType::KillAura).setback_vl, 6.0))
        p.combat.attack_suppressed_until_ms =
            now > ~std::uint64_t{0} - 1500 ? ~std::uint64_t{0} : now + 1500;
}

void trace_stall(const PlayerCheckData& p, std::uint64_t from_ms, std::uint64_t to_ms) {
    std::FILE* file = trace_file();
    if (file == nullptr) return;
    write_trace_line(file, encode_trace_stall({p.name, from_ms, to_ms}));
}

void trace_written(const PlayerCheckData& p, std::uint64_t at_ms, std::uint64_t told_ms) {
    std::FILE* file = trace_file();
    if (file == nullptr) return;
    write_trace_line(file, encode_trace_written({p.name, at_ms, told_ms}));
}

void trace_write_wait(const PlayerCheckData& p, std::uint64_t from_ms, std::uint64_t to_ms,
                      std::uint64_t told_ms) {
    std::FILE* file = trace_file();
    if (file == nullptr) return;
    write_trace_line(file, encode_trace_write_wait({p.name, from_ms, to_ms, told_ms}));
}

// Lets a caller skip gathering trace data that would be thrown away. The first call may open the
// file, as any other trace function would.
bool tracing() {
    return trace_file() != nullptr;
}

void trace_hit(const TraceHit& hit) {
    std::FILE* file = trace_file();
    if (file == nullptr) return;
    write_trace_line(file, encode_trace_hit(hit));
}

namespace {

// A violation the move records; one that allows a setback asks for one.
struct MoveFindings {
    // Refers to the caller's flag, so the request is still visible after the move. Nothing here
    // resets it, and a request already set on entry leads to a setback as well.
    bool& setback_requested;
    Findings& out;
    void append(std::optional<CheckViolation> v) {
        // An empty result means there is nothing to record, so callers can pass on what the engine
        // returned without testing it.
        if (!v) return;
        if (v->fallback_setback) setback_requested = true;
        out.push_back(std::move(*v));
    }
};

// A move the server exempts is tracked, not judged.
void track_exempt_move(const CheckEngine& engine, PlayerCheckData& p, std::string_view world,
                       MovementTickInput& in, const types::Location& prev,
                       const types::Location& packet, bool has_position, std::uint64_t now,
                       bool free_flight, CleanMove& clean, const LocalWorldCache& cache) {
    // Only exempt and free-flying players lose their pending blows. A player in a setback or
    // movement grace keeps them, because those blows may still explain the moves judged once the
    // grace ends.
    if (p.exempt || p.exempt_ticks != 0 || free_flight) {
        clear_if_any(p.pending_knockbacks);
        clear_if_any(p.confirmed_knockbacks);
        clear_if_any(p.consumed_knockbacks);
        clear_if_any(p.pending_vertical_kbs);
    }
    in.recent_place_window_ms = 400;
    in.record_only = true;
    // A grace's moves are traced; an exempt or free player's, which
    // judge nothing and forget every blow, are not.
    const bool graced = !(p.exempt || p.exempt_ticks != 0 || free_flight);
    std::optional<TraceQueues> traced;
    // Copied before the prediction, which works on the same player state and may change these
    // lists.
    if (graced && trace_file() != nullptr) [[unlikely]]
        traced = trace_queues(p, now);
    (void)predict_movement_tick(p, in);
    if (graced && trace_file() != nullptr) [[unlikely]]
        trace_recorded(p, prev, packet, has_position, now, std::move(traced));
    engine.count_move(CheckEngine::MovePath::TrackingOnly);
    // Nothing was judged, so the motion left behind is not marked as a valid start for the next
    // move.
    p.next_motion_valid = false;
    // Both ground flags are set without looking for support, so an exempt or graced move is
    // tracked as a grounded one.
    clean.confirmed_ground = true;
    clean.grounded = true;
    update_tracking_after_clean_move(p, world, clean, cache);
}

// A move with a chunk not loaded: never guessed, only gross moves flagged.
void judge_unloaded_move(const CheckEngine& engine, const CompiledAnticheatConfig& settings,
                         PlayerCheckData& p, std::string_view world, const types::Location& prev,
                         const types::Location& packet, bool has_position, double horizontal,
                         const CacheOverlayLookup& overlay, CleanMove& clean,
                         const LocalWorldCache& cache, MoveFindings& found) {
    const auto language = texts::language_of(engine.language());
    const std::int32_t protocol = static_cast<std::int32_t>(p.protocol_version);
    const double dx = packet.x - prev.x, dy = packet.y - prev.y, dz = packet.z - prev.z;
    bool& setback_requested = found.setback_requested;
    Findings& out = found.out;
    engine.count_move(CheckEngine::MovePath::Unloaded);
    // The client may stand on a floor the server sent a moment ago: a jump
    // from the ground and the arc after it are no flight.
    const double last_dy = p.motion[1];
    // A rise counts as a jump if it is no higher than 0.42 plus 0.1 per boost level, and either
    // starts from the ground or is slower than the rise before it. At level 0, 0.42 from the
    // ground and then 0.33 pass, but a second 0.42 in the air does not.
    const bool jump_arc = dy <= 0.42 + 0.1 * p.jump_boost_level + 1e-9 &&
                          ((prev.on_ground && last_dy <= 1e-9) || (last_dy > 0.0 && dy < last_dy));
    // A blow still pending, confirmed or in its grace could explain a sudden rise or burst, so
    // neither check runs then.
    if (p.knockback_grace_ticks == 0 && p.pending_knockbacks.empty() &&
        p.confirmed_knockbacks.empty()) {
        if (dy > 0.08 && !jump_arc) {
            // A rise above 2 blocks weighs at least the check's setback_vl and never less than 6,
            // so a single one can count in full; a smaller one adds 2.0 and has to repeat.
            const double amount =
                dy > 2.0 ? std::max(settings.check(CheckType::Fly).setback_vl, 6.0) : 2.0;
            found.append(
                engine.record_violation(settings, p, CheckType::Fly, amount, true,
                                        texts::text("unloaded.ascending").format(language, dy)));
        }
        // The same two weights apply sideways: 1.8 blocks in one move adds 2.0, while 3.5 adds the
        // larger of setback_vl and 6.
        if (horizontal > 1.5) {
            const double amount =
                horizontal > 3.0 ? std::max(settings.check(CheckType::Speed).setback_vl, 6.0) : 2.0;
            found.append(engine.record_violation(
                settings, p, CheckType::Speed, amount, true,
                texts::text("unloaded.horizontal_burst").format(language, horizontal)));
        }
    }
    // A move that is set back must not enter the clean-move tracking, so this returns before the
    // next motion is stored.
    if (setback_requested) {
        apply_movement_setback(world, p, prev, dx, dy, dz, horizontal, overlay, out);
        return;
    }
    // Whether the client had the chunk (it falls with gravity) or not (it
    // sinks at a fixed speed) is unknown: the next judged move starts from
    // this move's displacement with either rule, as after a teleport.
    p.next_motion = protocol < v1_13
                        ? std::array<double, 3>{dx, std::min(dy, 0.0) * 0.9800000190734863, dz}
                        : std::array<double, 3>{};
    // The motion stored above is a guess and is marked so. Clients before 1.13 carry on with the
    // sideways displacement and any fall, scaled by 0.98; later ones start from zero.
    p.next_motion_valid = false;
    p.next_on_ground = packet.on_ground;
    p.last_move_without_position = !has_position;
    update_tracking_after_clean_move(p, world, clean, cache);
    return;
}

// After a move without a setback: the ground it stands on, the knockback
// left of a blow, and the clean-move tracking.
void settle_clean_move(PlayerCheckData& p, std::string_view world,
                       const MovementPredictionOutput& output, bool through_cancelled,
                       const types::Location& packet, double dy, const Findings& out,
                       CleanMove& clean, const LocalWorldCache& cache) {
    const std::int32_t protocol = static_cast<std::int32_t>(p.protocol_version);
    // The predicted ground does not count if the path went through places that were cancelled, as
    // that floor may not exist. Support found in the cached blocks counts either way.
    const bool grounded = (!through_cancelled && output.end_on_ground) ||
                          has_cached_ground_support(cache, packet, protocol);
    // Landing clears both counters of help from the player's own placed blocks. In the air, each
    // rise above 0.05 after such help adds one, stopping at 255.
    if (grounded) {
        p.own_place_assists = 0;
        p.own_place_rises = 0;
    } else if (p.own_place_assists > 0 && dy > 0.05 && !through_cancelled &&
               p.own_place_rises < 255) {
        ++p.own_place_rises;
    }
    // Wears down what is left of a blow by one tick per clean move, and only during its grace.
    // Hold ticks are used up first, and the remainders stay whole until they run out.
    if (p.knockback_grace_ticks != 0 &&
        (p.knockback_h_remaining > 0 || p.knockback_v_remaining > 0)) {
        if (p.knockback_hold_ticks > 0) {
            --p.knockback_hold_ticks;
        } else {
            // Sideways speed keeps 91% each tick, so 0.5 becomes 0.455, and anything under 0.02 is
            // dropped to end the tail.
            p.knockback_h_remaining *= 0.91;
            if (p.knockback_h_remaining < 0.02) p.knockback_h_remaining = 0;
            // The upward part falls under gravity: 0.4 becomes (0.4 - 0.08) * 0.98 = 0.3136, never
            // below zero. It waits while vertical blows are still queued.
            if (p.pending_vertical_kbs.empty())
                p.knockback_v_remaining =
                    std::max((p.knockback_v_remaining - 0.08) * 0.9800000190734863, 0.0);
        }
    }
    // Findings of these four checks leave the position itself credible. Any other finding in the
    // list, such as Fly or Speed, makes the ground unconfirmed.
    bool only_soft = true;
    for (const CheckViolation& v : out) {
        if (v.check != CheckType::Velocity && v.check != CheckType::KillAura &&
            v.check != CheckType::BedFucker && v.check != CheckType::BadPackets)
            only_soft = false;
    }
    // Confirmed ground needs the client's claim, the server's own evidence and no finding against
    // the movement; grounded above needs only the evidence.
    clean.confirmed_ground = packet.on_ground && grounded && only_soft;
    clean.ceiling = output.end_hit_ceiling;
    clean.grounded = grounded;
    update_tracking_after_clean_move(p, world, clean, cache);
    // Written after the tracking update so that the predicted vertical motion, not the
    // displacement the client sent, is the value that stays.
    p.last_motion_y = output.predicted_motion[1];
}

// A client that stops answering transactions; its oldest ping is still pending.
void check_transaction_freeze(const CheckEngine& engine, const CompiledAnticheatConfig& settings,
                              PlayerCheckData& p, std::uint64_t now, MoveFindings& found) {
    const bool english = engine.language() == 1;
    // Its answer waits behind what the client sent before the ping
    // reached it: a gap in the server's own reads holds both back.
    const PendingTx& front = p.transactions.pending.front();
    // The time in which the server itself was not reading is left out of the age, so a stalled
    // server does not make a client look silent.
    const std::uint64_t age = p.unanswered_read_ms(front.sent_ms, front.stalled_reads_ms, now);
    const std::uint64_t since =
        now > p.last_transaction_freeze_ms ? now - p.last_transaction_freeze_ms : 0;
    // The oldest ping must have waited 18 seconds, and findings are at least 2 seconds apart.
    // Without the second test every move of a silent client would add another.
    if (age >= 18000 && since >= 2000) {
        p.last_transaction_freeze_ms = now;
        found.append(engine.record_violation(
            settings, p, CheckType::BadPackets, 2.5, false,
            english
                ? fmt::format(
                      "Transaction synchronization unresponsive (TransactionFreeze age={}ms)", age)
                : fmt::format("事务同步包长时间无应答 (TransactionFreeze 延迟={}ms)", age)));
    }
}

}  // namespace

// Takes one move from sampling its blocks to a setback or clean tracking. Exempt moves and moves
// touching an unloaded chunk leave early through their own helpers and never reach the prediction.
// The location in p stays the start of the move until one of the final steps runs, which is why it
// is copied into prev first.
void run_checked_move(const CheckEngine& engine, const CompiledAnticheatConfig& settings,
                      PlayerCheckData& p, std::string_view world, const types::Location& sample,
                      const BlockLookup& lookup, std::uint64_t now, bool has_position,
                      RecentWorldPlaces& recent_places, RecentWorldBreaks& recent_breaks,
                      MoveContext& move, Findings& out) {
    const bool english = engine.language() == 1;
    const types::Location prev = p.location;
    types::Location packet = sample;
    // A packet that only turns the head or reports ground carries no usable position. Taking the
    // previous one makes the displacement exactly zero, so the move also qualifies as still.
    if (!has_position) {
        packet.x = prev.x;
        packet.y = prev.y;
        packet.z = prev.z;
    }
    const double dx = packet.x - prev.x, dy = packet.y - prev.y, dz = packet.z - prev.z;
    const double horizontal = std::hypot(dx, dz);
    const std::uint64_t last_packet_time = move.last_packet_ms;
    const double height = body_height(p);

    // A player standing still reads the same blocks move after move while nothing changes.
    const bool still = dx == 0.0 && dy == 0.0 && dz == 0.0 && move.still_blocks != nullptr;
    // Storage for blocks that are not kept between moves. The cache reference below may point into
    // it, so it has to live to the end of the function.
    Uncleared<LocalWorldCache> moved;
    const LocalWorldCache& cache =
        still ? sample_still_blocks(*move.still_blocks, lookup, world, prev, height)
        : move.moved_blocks
            ? sample_move_blocks(*move.moved_blocks, moved, lookup, world, prev, packet, height)
            : moved.emplace(sample_move_blocks(lookup, world, prev, packet, height));
    // The kept blocks answer again what the last still move asked of them.
    StillBlocks* const kept = still ? move.still_blocks : nullptr;
    // The pose is worked out from the sampled blocks at the target, so it can only follow the
    // sampling, which uses the plain body height.
    const double pose_height =
        effective_pose_height_in_cache(p, packet.x, packet.y, packet.z, cache);
    const CacheOverlayLookup overlay(world, cache, lookup);

    CleanMove clean{prev,
                    packet,
                    dx,
                    dy,
                    dz,
                    horizontal,
                    last_packet_time,
                    now,
                    box_history_ms(settings.lag_compensation_ms),
                    false,
                    false,
                    false};
    clean.still = kept;
    // Overwrites the player's last packet time; the earlier one that the tracking needs was taken
    // from the move context above.
    p.last_move_packet_ms = now;

    MovementTickInput in = move_tick_input(p, prev, packet, cache, now, pose_height, has_position);
    in.still = kept;

    // Moves the server exempts are tracked, not judged.
    const bool free_flight = p.flying || p.game_mode == 1 || p.game_mode == 3;
    // Has to come before the exemption branch, which returns: a move in a setback grace would
    // otherwise never be counted.
    if (p.setback_grace_ticks != 0) p.count_answer_grace_move(now);
    if (p.exempt || p.exempt_ticks != 0 || p.setback_grace_ticks != 0 ||
        p.movement_exempt_ticks != 0 || free_flight) {
        track_exempt_move(engine, p, world, in, prev, packet, has_position, now, free_flight, clean,
                          cache);
        return;
    }

    MoveFindings found{move.setback_requested, out};

    // Sprinting while eating, drinking, blocking or drawing a bow.
    if (p.using_item) {
        if (auto f = check_noslow_protocol(p, now))
            found.append(engine.record_protocol_finding(settings, p, std::move(*f), true));
    } else if (p.noslow_buffer > 0.0) {
        // Moves without an item in use drain the buffer by 0.5, down to zero: 1.2 becomes 0.7,
        // 0.2, then 0. Sprinting with an item now and then is thus forgiven over time.
        p.noslow_buffer = std::max(p.noslow_buffer - 0.5, 0.0);
    }

    // A chunk of the move not loaded: never guessed, only gross moves flagged.
    if (!chunk_loaded_at(cache, lookup, world, prev.x, prev.y, prev.z) ||
        !chunk_loaded_at(cache, lookup, world, packet.x, packet.y, packet.z)) {
        judge_unloaded_move(engine, settings, p, world, prev, packet, has_position, horizontal,
                            overlay, clean, cache, found);
        return;
    }

    // The prediction, with the world's recent places read-locked throughout.
    const std::uint32_t rtt = latency_ms(p);
    MovementPredictionOutput output;
    bool through_cancelled = false;
    std::optional<TraceQueues> traced;
    if (trace_file() != nullptr) [[unlikely]]
        traced = trace_queues(p, now);
    {
        // May be empty when the world has no recent places; the lock then stays unheld and the
        // input has no place list. Being declared before the lock, the shard is also released
        // after it.
        const auto shard = recent_places.world_shard(world);
        std::shared_lock<common::RankedSharedMutex> lock;
        if (shard) {
            lock = std::shared_lock(shard->mutex);
            // This pointer is valid only while the lock is held, so the prediction must finish
            // inside this block.
            in.recent_places = &shard->entries;
        }
        // Covers the round trip plus 300 ms, from 450 ms for an unknown latency to 900 ms at the
        // 600 ms cap.
        in.recent_place_window_ms = rtt + 300;
        PredictionStep step = run_prediction_step(p, in, world, rtt, recent_breaks, move.snapshot);
        // Moved out of the block so that recording findings and applying a setback run without the
        // places lock.
        output = std::move(step.output);
        through_cancelled = step.through_cancelled_places;
    }
    trace_move(p, prev, packet, has_position, now, output, std::move(traced));
    engine.count_move(CheckEngine::MovePath::FullCheck, output.res, output.simulations,
                      output.budget_spent);

    if (output.matched_knockback) {
        const double h = std::hypot(output.predicted_motion[0], output.predicted_motion[2]);
        const std::uint32_t ticks = knockback_decay_ticks(h);
        // The grace is extended, never shortened, and lasts at least 15 ticks: with 12 left and a
        // decay of 9 it becomes 15.
        p.knockback_grace_ticks = std::max({p.knockback_grace_ticks, ticks, 15U});
        p.knockback_matched = true;
        // Clearing the hold lets settle_clean_move start wearing down the blow with this very
        // move.
        p.knockback_hold_ticks = 0;
    }
    for (const MovementViolationKind& f : output.violations) {
        auto v = engine.record_violation(settings, p, f.check(), f.vl, f.setback_allowed(),
                                         f.detail(english));
        // Must run before the finding is moved into the list, since it changes the action that
        // gets stored.
        if (v && f.kind == MovementKind::KillAura) apply_killaura_rule(settings, p, *v, now);
        found.append(std::move(v));
    }

    // Exactly one of the two runs: a move that is set back never counts as clean, whatever else
    // was found.
    if (found.setback_requested)
        apply_movement_setback(world, p, prev, dx, dy, dz, horizontal, overlay, out);
    else
        settle_clean_move(p, world, output, through_cancelled, packet, dy, out, clean, cache);

    // The check for waiting pings is required, as the helper reads the front of that list. It
    // comes after the setback decision and passes false for allowing one, so a silent client is
    // reported but not moved back for it.
    if (p.client_tick_count >= 41 && !p.transactions.pending.empty())
        check_transaction_freeze(engine, settings, p, now, found);
}

}  // namespace orvane::anticheat
