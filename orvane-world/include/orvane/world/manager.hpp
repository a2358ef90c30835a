// The registry of a server's worlds by name, and the arena change tracker
// that remembers and rolls back the changes made to one world.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvane/common/sharded_map.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world {

class WorldManager {
public:
    WorldManager() = default;

    // Replaces a world registered under the name. The replaced world's
    // unsaved chunks are saved first; on a save failure nothing is replaced.
    AnvilResult<void> register_world(const std::string& name, std::shared_ptr<World> world);
    std::shared_ptr<World> get_world(std::string_view name) const;
    std::vector<std::string> world_names() const;
    // Moves on whenever a name is given a world or loses one: while it reads
    // the same, every name's world is the one it was.
    std::uint64_t version() const { return version_.load(std::memory_order_acquire); }

    std::shared_ptr<World> get_or_load_anvil_world(const std::string& name,
                                                   const std::filesystem::path& folder,
                                                   std::shared_ptr<WorldGenerator> generator,
                                                   types::Difficulty difficulty,
                                                   types::Dimension dimension);
    std::shared_ptr<World> get_or_load_anvil_world_readonly(
        const std::string& name, const std::filesystem::path& folder,
        std::shared_ptr<WorldGenerator> generator, types::Difficulty difficulty,
        types::Dimension dimension);
    AnvilResult<std::shared_ptr<World>> replace_anvil_world(
        const std::string& name, const std::filesystem::path& folder,
        std::shared_ptr<WorldGenerator> generator, types::Difficulty difficulty,
        types::Dimension dimension, bool read_only);
    AnvilResult<bool> unload_world(const std::string& name);
    AnvilResult<std::size_t> save_all();
    void tick_all();

    // FNV-1a of the name, masked to 0..63.
    static std::size_t name_stripe(std::string_view name);

private:
    std::shared_ptr<World> get_or_load(const std::string& name, const std::filesystem::path& folder,
                                       std::shared_ptr<WorldGenerator> generator,
                                       types::Difficulty difficulty, types::Dimension dimension,
                                       bool read_only);
    // Saves, removes (only if still the same world), saves again; re-registers on failure.
    AnvilResult<bool> remove_saved(const std::string& name, const std::shared_ptr<World>& world);
    std::vector<std::shared_ptr<World>> snapshot() const;

    // After each change of worlds_, so a reader seeing the new version sees the change.
    void changed() { version_.fetch_add(1, std::memory_order_acq_rel); }

    common::ShardedMap<std::string, std::shared_ptr<World>> worlds_;
    common::RankedStripes<64> name_locks_{ranks::world_name};
    std::atomic<std::uint64_t> version_{0};
};

struct BlockPosHash {
    std::size_t operator()(const types::BlockPos& p) const noexcept {
        return std::hash<types::BlockPos>{}(p);
    }
};

// What every changed position held before its first recorded change, and
// which positions hold blocks that players placed. No lock: the owner
// serialises access.
class ArenaChangeTracker {
public:
    ArenaChangeTracker() = default;

    void record_change(const types::BlockPos& pos, std::uint16_t before, bool player_placed);
    void record_change_with_entity(const types::BlockPos& pos, std::uint16_t before,
                                   std::optional<ChunkBlockEntity> entity, bool player_placed);
    void record_block_entity(const types::BlockPos& pos, std::optional<ChunkBlockEntity> entity);
    // Reads the values before the change from the world. A failed read records
    // nothing and is returned, so the caller can refuse the change.
    AnvilResult<void> record_change_in_world(World& world, const types::BlockPos& pos,
                                             bool player_placed);
    bool is_player_placed(const types::BlockPos& pos) const;
    // Writes everything back in one batch and forgets it. Changes whose chunk
    // could not be loaded are reported in `failures` (and logged).
    std::vector<BlockChange> rollback(World& world, BatchFailures* failures = nullptr);

    std::size_t saved_block_count() const { return saved_blocks_.size(); }

private:
    std::unordered_map<types::BlockPos, std::uint16_t, BlockPosHash> saved_blocks_;
    std::unordered_map<types::BlockPos, std::optional<ChunkBlockEntity>, BlockPosHash>
        saved_block_entities_;
    std::unordered_set<types::BlockPos, BlockPosHash> player_placed_;
};

}  // namespace orvane::world
