// One judged move of a per-player movement trace: the line test runs append
// (ORVANE_ANTICHEAT_TRACE) and the replayer reads back.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvane/types/position.hpp"

namespace orvane::anticheat {

// One entry of the knockback bookkeeping as the move found it. Vertical
// expectations keep their rise in y and their ticks left in `grace`.
struct TraceKnockback {
    double x = 0.0, y = 0.0, z = 0.0;
    std::uint64_t age_ms = 0;  // since registered, confirmed, used or sent
    std::uint32_t misses = 0;
    std::uint32_t grace = 0;
    bool explosion = false;
    std::int32_t id = 0;  // the transaction of a velocity not answered yet

    friend bool operator==(const TraceKnockback&, const TraceKnockback&) = default;
};

// What the knockback fit started from: the queues, the velocities whose
// transaction the client has not answered, the motion carried over, and the
// pose and attacks the candidates take.
struct TraceQueues {
    std::vector<TraceKnockback> pending, confirmed, consumed, vertical, unanswered;
    std::array<double, 3> motion{};  // the carried-over motion
    bool motion_valid = false;
    bool on_ground = false;  // the carried-over ground state
    std::uint32_t grace_ticks = 0;
    std::uint32_t rtt_ms = 0;  // 0: no round trip known
    bool sneaking = false, sprinting = false;
    std::uint32_t attacks = 0;  // attacks since the last move

    friend bool operator==(const TraceQueues&, const TraceQueues&) = default;
};

struct TraceMove {
    std::string player;
    std::uint64_t ms = 0;      // engine clock of the packet
    types::Location from, to;  // from: position and on_ground only
    bool has_position = true;
    // Recorded without judgement in a grace: its line keeps no verdict.
    bool recorded = false;
    double res = 0.0;  // the prediction's best residual
    std::uint32_t simulations = 0;
    std::array<std::uint32_t, 3> knockbacks{};  // pending, confirmed, matched (0/1)
    std::vector<std::string> findings;          // labels, in order
    std::optional<TraceQueues> queues;          // before the move, where any knockback is about

    friend bool operator==(const TraceMove&, const TraceMove&) = default;
};

// The server's own late reading of a player as the engine was told it, on a
// line of its own between the moves it came before, so a replay tells the
// engine the same at the same point.
struct TraceStall {
    std::string player;
    std::uint64_t from_ms = 0, to_ms = 0;  // engine clock

    friend bool operator==(const TraceStall&, const TraceStall&) = default;
};

// What the play loop told, at the first frame read after a gap, of when the
// connection had last written the player all it queued: a hit read in the
// burst may aim at what that write showed.
struct TraceWritten {
    std::string player;
    std::uint64_t at_ms = 0;    // engine clock; 0: nothing went out after the frame before
    std::uint64_t told_ms = 0;  // engine clock when told

    friend bool operator==(const TraceWritten&, const TraceWritten&) = default;
};

// What the play loop told of a write waiting on the player's socket: what it
// queued since `from_ms` was held back until `to_ms` (0: it still waited).
struct TraceWriteWait {
    std::string player;
    std::uint64_t from_ms = 0, to_ms = 0;  // engine clock
    std::uint64_t told_ms = 0;             // engine clock when told

    friend bool operator==(const TraceWriteWait&, const TraceWriteWait&) = default;
};

// Where the server held a hit's target at a time, as its box history or
// the box tail kept it.
struct TraceSample {
    std::uint64_t ms = 0;
    double x = 0.0, y = 0.0, z = 0.0;

    friend bool operator==(const TraceSample&, const TraceSample&) = default;
};

// One judged hit with what its reach and hitbox verdict read: the fighter's
// eyes, look and buffers, the notes of the server's own stall and writes on
// his record, the backlog views those gave, and the target's samples those
// views reach, so a replay rebuilds both and judges the hit again.
struct TraceHit {
    std::string player, target;
    std::uint64_t ms = 0;  // engine clock of the packet
    std::int32_t entity_id = 0;
    std::array<double, 3> target_at{};  // where the server held the target then
    // The fighter.
    types::Location at;                                // position, look, on_ground
    std::optional<types::Location> before;             // the last safe location, with its look
    std::optional<std::array<double, 3>> look_change;  // yaw, pitch, when
    bool sneaking = false;
    std::uint64_t sneak_changed_ms = 0;
    std::uint32_t protocol = 47;
    std::uint32_t game_mode = 0;
    bool no_position = false;  // the last move carried none
    bool rtt_known = false;
    std::uint32_t rtt_ms = 0, ping_ms = 0;
    bool ping_known = false;
    double reach_buffer = 0.0, hitbox_buffer = 0.0;
    bool has_moved = false, miss_counted = false;  // a miss already counted at this move
    std::optional<std::pair<std::uint64_t, bool>> pending_look;  // since when, hitbox missed
    std::uint64_t last_packet_ms = 0, last_move_ms = 0;
    bool teleport_pending = false;
    std::uint32_t teleport_grace_ticks = 0;
    std::uint64_t teleport_sent_ms = 0;
    // His record's notes of the server's own stall and writes.
    std::array<std::uint64_t, 2> stall{};    // from, to
    std::array<std::uint64_t, 4> backlog{};  // from, until, moves, carry
    std::array<std::uint64_t, 3> catchup{};  // from, until, moves
    std::array<std::uint64_t, 2> written{};  // through, told
    // What his answered pings tell he had heard: the newest answer, its
    // round trip, its ping as written and the packet it follows as queued.
    std::array<std::uint64_t, 4> heard{};
    // The views the check took from them.
    std::uint64_t behind_ms = 0;
    std::optional<std::uint64_t> told, ahead, written_view, heard_view;
    bool held = false;  // a view within the window: held spots looked at too
    std::uint64_t lag_compensation_ms = 500;
    // The target: its round trip (0: none known) and samples.
    std::uint32_t target_rtt_ms = 0;
    std::vector<TraceSample> tail, history;
    bool cut = false;  // samples past the line's bound were left out
    // The verdict.
    double distance = -1.0;  // to the nearest box, grown; below 0: not judged
    std::uint32_t boxes = 0;
    std::vector<std::string> findings;  // "Check: detail", in order

    friend bool operator==(const TraceHit&, const TraceHit&) = default;
};

using TraceEntry = std::variant<TraceMove, TraceStall, TraceWritten, TraceWriteWait, TraceHit>;

inline constexpr std::size_t kMaxTraceLine = 16 * 1024;
inline constexpr std::size_t kMaxHitSamples = 160;

// One line, without its newline; a recorded move's is short, without the
// verdict's fields, and reads back with them at their defaults.
std::string encode_trace_line(const TraceMove& move);
// A clear error for anything that is not one well-formed line: bad JSON,
// missing or mistyped fields, coordinates past the world's bounds, an angle
// that is not finite, too long a line or too many findings.
std::expected<TraceMove, std::string> decode_trace_line(std::string_view line);

std::string encode_trace_stall(const TraceStall& stall);
std::string encode_trace_written(const TraceWritten& written);
std::string encode_trace_write_wait(const TraceWriteWait& wait);
// Past kMaxHitSamples, the oldest samples are left out and `cut` set.
std::string encode_trace_hit(const TraceHit& hit);
// Any kind of line: a move's as decode_trace_line reads it, a stall's, a
// write's, a write wait's or a hit's.
std::expected<TraceEntry, std::string> decode_trace_entry(std::string_view line);

}  // namespace orvane::anticheat
