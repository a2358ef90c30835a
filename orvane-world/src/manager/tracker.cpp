// The arena change tracker: first change wins, rollback in one batch.
#include "orvane/common/log.hpp"
#include "orvane/world/manager.hpp"

namespace orvane::world {
namespace {

constexpr common::log::Logger kLog{"orvane_world::manager"};

// Clearing a hash table normally leaves its bucket array allocated, so a tracker that once held
// many changes would keep that memory. Swapping with a temporary hands the array over to be freed,
// while tables of up to 256 buckets keep theirs for reuse.
template <class Table>
void release_if_large(Table& t) {
    if (t.bucket_count() > 256) Table().swap(t);
}

}  // namespace

void ArenaChangeTracker::record_change(const types::BlockPos& pos, std::uint16_t before,
                                       bool player_placed) {
    // try_emplace leaves an existing entry alone. If 16 is recorded at a position and a later call
    // passes 0, rollback still restores 16.
    saved_blocks_.try_emplace(pos, before);
    // Unlike the saved state, this mark follows the latest change: a later change not made by a
    // player takes it away again.
    if (player_placed)
        player_placed_.insert(pos);
    else
        player_placed_.erase(pos);
}

void ArenaChangeTracker::record_change_with_entity(const types::BlockPos& pos, std::uint16_t before,
                                                   std::optional<ChunkBlockEntity> entity,
                                                   bool player_placed) {
    record_block_entity(pos, std::move(entity));
    record_change(pos, before, player_placed);
}

void ArenaChangeTracker::record_block_entity(const types::BlockPos& pos,
                                             std::optional<ChunkBlockEntity> entity) {
    // An empty optional is stored as well. It records that the position had no block entity, and
    // it stops a later call from saving one that was added afterwards.
    if (!saved_block_entities_.contains(pos)) saved_block_entities_.emplace(pos, std::move(entity));
}

AnvilResult<void> ArenaChangeTracker::record_change_in_world(World& world,
                                                             const types::BlockPos& pos,
                                                             bool player_placed) {
    // Read both before remembering either, so a failure records nothing.
    std::optional<std::uint16_t> state;
    if (!saved_blocks_.contains(pos)) {
        auto s = world.try_get_block(pos);
        if (!s) return std::unexpected(std::move(s.error()));
        state = *s;
    }
    // The outer optional is empty when this position is already saved; the inner one is empty when
    // the world has no block entity there.
    std::optional<std::optional<ChunkBlockEntity>> entity;
    if (!saved_block_entities_.contains(pos)) {
        auto e = world.try_get_block_entity(pos);
        if (!e) return std::unexpected(std::move(e.error()));
        entity = std::move(*e);
    }
    if (state) saved_blocks_.emplace(pos, *state);
    if (entity) saved_block_entities_.emplace(pos, std::move(*entity));
    if (player_placed)
        player_placed_.insert(pos);
    else
        player_placed_.erase(pos);
    return {};
}

bool ArenaChangeTracker::is_player_placed(const types::BlockPos& pos) const {
    return !player_placed_.empty() && player_placed_.contains(pos);
}

// Returns the block states it asked the world to restore; block entities are not part of the
// result. The saved maps are emptied before the write, so a dropped change is counted in failures
// but not kept for another attempt.
std::vector<BlockChange> ArenaChangeTracker::rollback(World& world, BatchFailures* failures) {
    std::vector<BlockChange> blocks;
    blocks.reserve(saved_blocks_.size());
    for (const auto& [pos, state] : saved_blocks_) blocks.push_back({pos, state});
    saved_blocks_.clear();
    std::vector<BlockEntityChange> entities;
    entities.reserve(saved_block_entities_.size());
    for (auto& [pos, e] : saved_block_entities_) entities.push_back({pos, std::move(e)});
    saved_block_entities_.clear();
    if (!blocks.empty() || !entities.empty()) {
        // Collecting into a local first lets the warning be logged even when the caller passes no
        // failures object.
        BatchFailures local;
        (void)world.set_blocks_and_entities_batch(blocks, entities, &local);
        if (local.dropped_changes > 0)
            kLog.warn(
                "arena rollback could not restore every change",
                {{"world", world.name()},
                 {"dropped", local.dropped_changes},
                 {"error", local.first_error ? local.first_error->message() : std::string()}});
        if (failures) {
            failures->dropped_changes += local.dropped_changes;
            // An error the caller already holds from an earlier batch stays. The move comes after
            // the warning, which still reads the message.
            if (!failures->first_error) failures->first_error = std::move(local.first_error);
        }
    }
    player_placed_.clear();
    release_if_large(saved_blocks_);
    release_if_large(saved_block_entities_);
    release_if_large(player_placed_);
    return blocks;
}

}  // namespace orvane::world
