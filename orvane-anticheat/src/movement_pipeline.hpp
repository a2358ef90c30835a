// The checked part of the movement entry, run under the player's mutex.
#pragma once

#include <optional>
#include <string_view>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/anticheat/kinematics.hpp"
#include "orvane/anticheat/prediction.hpp"
#include "uncleared.hpp"

namespace orvane::anticheat {

// What the entry's earlier steps hand the checked move, and what it hands back.
struct MoveContext {
    std::uint64_t last_packet_ms = 0;  // the previous movement packet, or now
    bool setback_requested = false;    // some violation so far asked for a setback
    // The kinematics before this move, kept when a newer client may undo its tick.
    Uncleared<DupPosRotKinematicsSnapshot> snapshot;
    // The blocks kept from his last move that went nowhere; none: every move reads anew.
    StillBlocks* still_blocks = nullptr;
    // The blocks kept from his last move that went somewhere; none: every move reads anew.
    MovedBlocks* moved_blocks = nullptr;
};

void run_checked_move(const CheckEngine& engine, const CompiledAnticheatConfig& settings,
                      PlayerCheckData& p, std::string_view world, const types::Location& sample,
                      const world::BlockLookup& lookup, std::uint64_t now, bool has_position,
                      RecentWorldPlaces& recent_places, RecentWorldBreaks& recent_breaks,
                      MoveContext& move, Findings& out);

// With a trace file open (ORVANE_ANTICHEAT_TRACE), a stall of the server's
// own reading as it was told for the player, beside the moves.
void trace_stall(const PlayerCheckData& p, std::uint64_t from_ms, std::uint64_t to_ms);
// And what the play loop told of when the connection had last written all it queued.
void trace_written(const PlayerCheckData& p, std::uint64_t at_ms, std::uint64_t told_ms);
void trace_write_wait(const PlayerCheckData& p, std::uint64_t from_ms, std::uint64_t to_ms,
                      std::uint64_t told_ms);
// Whether a trace file is open, and a judged hit's line in it.
bool tracing();
void trace_hit(const TraceHit& hit);

// The prediction of a checked move; a suspicious one is predicted again with
// the blocks recent breaks and refused placements may leave different on the
// client, and the better of the two is kept.
struct PredictionStep {
    MovementPredictionOutput output;
    bool through_cancelled_places = false;  // the refused placements explained it
    bool rechecked = false;                 // the second prediction was taken
};
// `snapshot` is given the kinematics before the move when a newer client may undo its
// tick, and is left alone otherwise.
PredictionStep run_prediction_step(PlayerCheckData& p, const MovementTickInput& input,
                                   std::string_view world, std::uint32_t rtt,
                                   RecentWorldBreaks& recent_breaks,
                                   Uncleared<DupPosRotKinematicsSnapshot>& snapshot);

// The blocks a player's box of `height` passes through moving from `from` to `to`.
LocalWorldCache sample_move_blocks(const world::BlockLookup& lookup, std::string_view world,
                                   const types::Location& from, const types::Location& to,
                                   double height);
// The same, the blocks `kept` holds when the move sweeps the cells of the last
// move `kept` was read for and the lookup's stamp has not moved since; read
// into `fresh` instead when the lookup has no stamp.
const LocalWorldCache& sample_move_blocks(MovedBlocks& kept, Uncleared<LocalWorldCache>& fresh,
                                          const world::BlockLookup& lookup, std::string_view world,
                                          const types::Location& from, const types::Location& to,
                                          double height);
// The same for a move from `at` to where it started: the blocks `kept` holds,
// read again only once the lookup's stamp has moved since the last such move there.
const LocalWorldCache& sample_still_blocks(StillBlocks& kept, const world::BlockLookup& lookup,
                                           std::string_view world, const types::Location& at,
                                           double height);
// The prediction's input for the move from `from` to `to` over `cache`.
MovementTickInput move_tick_input(const PlayerCheckData& p, const types::Location& from,
                                  const types::Location& to, const LocalWorldCache& cache,
                                  std::uint64_t now, double height, bool has_position);

// A violation of a finding that comes too late to undo its packet only alerts.
void apply_cancel_rule(CheckViolation& v);
// A KillAura violation: alerts only, and a high one holds off the player's attacks.
void apply_killaura_rule(const CompiledAnticheatConfig& settings, PlayerCheckData& p,
                         CheckViolation& v, std::uint64_t now);

// Right clicks, item-use starts and placements: the Timer's duplicate refund.
void use_bookkeeping(PlayerCheckData& p, std::uint64_t t);

}  // namespace orvane::anticheat
