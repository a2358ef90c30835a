// The arena's block tracker: the state every position held before its first
// change since the last reset, and which positions hold player-placed blocks.
// Used only under its arena's lock.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

#include "orvane/common/error.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/position.hpp"

namespace orvane::plugin {
class ServerHandle;
}

namespace orvane::dizeraz {

class ArenaBlockTracker {
public:
    // Keeps the first state of the position; then marks it player-placed, or not.
    void record_change(types::BlockPos pos, types::BlockState previous, bool placed);
    // Keeps the first state and unmarks the position.
    void record_break(types::BlockPos pos, types::BlockState previous);
    bool is_player_placed(types::BlockPos pos) const;

    // Writes every first state back in one batch and empties the tracker,
    // keeping small tables' room for the next match. Fails when a restored
    // position does not read back as its first state (a dropped change); the
    // tracker is emptied either way. Answers the number of blocks written.
    common::Result<std::size_t> rollback(std::string_view world, plugin::ServerHandle& server);
    // Empties both tables and releases their storage.
    void shrink_to_zero();

    std::size_t saved_count() const { return saved_states_.size(); }
    std::size_t placed_count() const { return player_placed_.size(); }
    // Entries plus free room of the larger table.
    std::size_t capacity() const;

private:
    std::unordered_map<types::BlockPos, types::BlockState> saved_states_;
    std::unordered_set<types::BlockPos> player_placed_;
};

}  // namespace orvane::dizeraz
