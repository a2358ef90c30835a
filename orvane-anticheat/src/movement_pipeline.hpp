// The checked part of the movement entry, run under the player's mutex.
#pragma once

#include <string_view>

#include "orvane/anticheat/check_engine.hpp"

namespace orvane::anticheat {

void run_checked_move(const CheckEngine& engine, const CompiledAnticheatConfig& settings,
                      PlayerCheckData& p, std::string_view world, const types::Location& sample,
                      const world::BlockLookup& lookup, std::uint64_t now, bool has_position,
                      RecentWorldPlaces& recent_places, Findings& out);

// Right clicks, item-use starts and placements: the Timer's duplicate refund.
void use_bookkeeping(PlayerCheckData& p, std::uint64_t t);

}  // namespace orvane::anticheat
