// The block tracker's bookkeeping and the one-batch rollback.
#include "orvane/dizeraz/special_items/tracker.hpp"

#include <algorithm>
#include <vector>

#include "orvane/plugin/server_api.hpp"

namespace orvane::dizeraz {
namespace {

// Tables that grew past this are given back after a rollback; smaller ones keep
// their room for the next match.
constexpr std::size_t kKeptCapacity = 256;

// Any two air states count as equal, so a block saved as one kind of air and read back as another
// is not reported as dropped.
bool same_state(types::BlockState a, types::BlockState b) {
    return a == b || (a.is_air() && b.is_air());
}

}  // namespace

void ArenaBlockTracker::record_change(types::BlockPos pos, types::BlockState previous,
                                      bool placed) {
    // Only the first state seen at a position is kept. If stone becomes wool and then glass, stone
    // stays saved and is what the rollback writes.
    saved_states_.try_emplace(pos, previous);
    if (placed) {
        player_placed_.insert(pos);
    } else {
        player_placed_.erase(pos);
    }
}

// The saved state stays after a break. Wool placed in air and then broken still has air on record,
// while the position no longer counts as player-placed.
void ArenaBlockTracker::record_break(types::BlockPos pos, types::BlockState previous) {
    saved_states_.try_emplace(pos, previous);
    player_placed_.erase(pos);
}

bool ArenaBlockTracker::is_player_placed(types::BlockPos pos) const {
    return player_placed_.contains(pos);
}

// Counts hash buckets, not entries, so it can stay high after the tables are emptied.
std::size_t ArenaBlockTracker::capacity() const {
    return std::max(saved_states_.bucket_count(), player_placed_.bucket_count());
}

// Swapping with fresh tables gives up the buckets as well as the entries. No block is restored
// here.
void ArenaBlockTracker::shrink_to_zero() {
    decltype(saved_states_)().swap(saved_states_);
    decltype(player_placed_)().swap(player_placed_);
}

common::Result<std::size_t> ArenaBlockTracker::rollback(std::string_view world,
                                                        plugin::ServerHandle& server) {
    if (saved_states_.empty()) {
        player_placed_.clear();
        return std::size_t{0};
    }
    // The list is copied out because both the batch and the check after it need it once the tables
    // are empty.
    std::vector<plugin::BlockChange> changes;
    changes.reserve(saved_states_.size());
    for (const auto& [pos, state] : saved_states_) changes.push_back({pos, state});
    saved_states_.clear();
    player_placed_.clear();
    const std::size_t written = server.set_blocks_batch(world, changes);
    if (saved_states_.bucket_count() > kKeptCapacity) decltype(saved_states_)().swap(saved_states_);
    if (player_placed_.bucket_count() > kKeptCapacity)
        decltype(player_placed_)().swap(player_placed_);

    // Each position is read back, so success rests on the blocks now in the world and not on the
    // count the server returned.
    std::size_t dropped = 0;
    for (const plugin::BlockChange& c : changes)
        if (!same_state(server.get_block_in(world, c.pos), c.state)) ++dropped;
    if (dropped > 0)
        return common::fail("rollback of world '" + std::string(world) + "' dropped " +
                            std::to_string(dropped) + " of " + std::to_string(changes.size()) +
                            " block changes");
    return written;
}

}  // namespace orvane::dizeraz
