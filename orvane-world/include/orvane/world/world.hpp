// One named world: its chunks in memory, the region storage they come from,
// the generator for missing chunks, and the world-wide values (time, spawn,
// difficulty, dimension, read-only flag).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/common/sharded_map.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/position.hpp"
#include "orvane/world/anvil.hpp"
#include "orvane/world/block_lookup.hpp"
#include "orvane/world/chunk.hpp"
#include "orvane/world/detail/sharded_table.hpp"
#include "orvane/world/failure_reports.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/lock_ranks.hpp"

namespace orvane::world {

// A chunk's reader-writer lock that also counts its exclusive holds: the count
// is odd while a writer holds it, so readers that take no lock can tell that a
// write ran while they read.
class ORVANE_CAPABILITY("mutex") ChunkLock {
public:
    ChunkLock() = default;
    ChunkLock(const ChunkLock&) = delete;
    ChunkLock& operator=(const ChunkLock&) = delete;

    void lock() ORVANE_ACQUIRE() {
        mutex_.lock();
        begin_write();
    }
    bool try_lock() ORVANE_TRY_ACQUIRE(true) {
        if (!mutex_.try_lock()) return false;
        begin_write();
        return true;
    }
    void unlock() ORVANE_RELEASE() {
        writes_.store(writes_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        mutex_.unlock();
    }
    void lock_shared() ORVANE_ACQUIRE_SHARED() { mutex_.lock_shared(); }
    bool try_lock_shared() ORVANE_TRY_ACQUIRE_SHARED(true) { return mutex_.try_lock_shared(); }
    void unlock_shared() ORVANE_RELEASE_SHARED() { mutex_.unlock_shared(); }
    const common::LockRank& rank() const { return mutex_.rank(); }

    // The count of exclusive holds begun and ended (odd: one is under way).
    std::uint64_t writes(std::memory_order order) const { return writes_.load(order); }

private:
    // Writes made under the lock are atomic stores with release order, so
    // none becomes visible before the count turned odd.
    void begin_write() {
        writes_.store(writes_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    common::RankedSharedMutex mutex_{ranks::chunk};
    std::atomic<std::uint64_t> writes_{0};
};

// A chunk behind its own reader-writer lock, shared by everyone who looked it up.
struct LockedChunk {
    explicit LockedChunk(Chunk c) : chunk(std::move(c)) {}
    mutable ChunkLock lock;
    Chunk chunk;  // guarded by lock; its block states may also be read without it
};
using SharedChunk = std::shared_ptr<LockedChunk>;

struct BlockChange {
    types::BlockPos pos;
    std::uint16_t state = 0;
};
// A value places the entity; none removes whatever entity is at the position.
struct BlockEntityChange {
    types::BlockPos pos;
    std::optional<ChunkBlockEntity> entity;
};
struct AppliedChange {
    types::BlockPos pos;
    std::uint16_t previous = 0;
    std::uint16_t state = 0;
    friend bool operator==(const AppliedChange&, const AppliedChange&) = default;
};
// What a batch could not apply because its chunk could not be loaded.
struct BatchFailures {
    std::size_t dropped_changes = 0;
    std::optional<AnvilError> first_error;
};

struct LightLevels {
    std::uint8_t sky = 15;
    std::uint8_t block = 0;
};

class World final : public BlockLookup {
public:
    World(std::string name, std::shared_ptr<WorldGenerator> generator,
          std::optional<AnvilStorage> storage, types::Difficulty difficulty,
          types::Dimension dimension);
    static std::shared_ptr<World> create(std::string name,
                                         std::shared_ptr<WorldGenerator> generator,
                                         std::optional<AnvilStorage> storage,
                                         types::Difficulty difficulty, types::Dimension dimension);
    static std::shared_ptr<World> create_readonly(std::string name,
                                                  std::shared_ptr<WorldGenerator> generator,
                                                  std::optional<AnvilStorage> storage,
                                                  types::Difficulty difficulty,
                                                  types::Dimension dimension);

    const std::string& name() const { return name_; }
    std::uint64_t instance_id() const { return instance_id_; }
    const std::optional<AnvilStorage>& storage() const { return storage_; }
    const std::shared_ptr<WorldGenerator>& generator() const { return generator_; }

    // ---- residency ----
    AnvilResult<SharedChunk> get_or_load_chunk(std::int32_t x, std::int32_t z);
    // Null when an empty-void world has nothing at the position.
    AnvilResult<SharedChunk> get_or_load_chunk_if_present(std::int32_t x, std::int32_t z);
    void record_known_empty_chunk(std::int32_t x, std::int32_t z);
    bool is_chunk_loaded(std::int32_t x, std::int32_t z) const;
    bool is_chunk_loaded_or_empty(std::int32_t x, std::int32_t z) const;
    AnvilResult<void> try_ensure_chunk_loaded(std::int32_t x, std::int32_t z);
    void ensure_chunk_loaded(std::int32_t x, std::int32_t z);
    AnvilResult<bool> probe_chunk_for_wire(std::int32_t x, std::int32_t z);
    // Logs a failed chunk read at error level under `message`, naming the
    // region file; repeats from the same region file are counted and logged
    // at most once a minute (ChunkFailureReports).
    void report_chunk_failure(std::int32_t x, std::int32_t z, const AnvilError& error,
                              std::string_view message) const;
    void touch_chunk(std::int32_t x, std::int32_t z);
    std::optional<std::uint64_t> get_chunk_revision(std::int32_t x, std::int32_t z);
    std::size_t loaded_chunk_count() const;
    std::vector<types::ChunkPos> loaded_chunk_positions() const;
    AnvilResult<std::size_t> prewarm_existing_chunks();

    std::vector<types::ChunkPos> loaded_chunk_candidates_for_unload(
        std::uint64_t cutoff, bool include_unsaveable_dirty) const;
    AnvilResult<bool> unload_chunk_if_idle(std::int32_t x, std::int32_t z, std::uint64_t cutoff,
                                           bool discard_dirty);
    AnvilResult<bool> unload_chunk(std::int32_t x, std::int32_t z);
    AnvilResult<std::size_t> save_all_dirty();

    // ---- blocks and block entities ----
    std::uint16_t get_block(const types::BlockPos& pos);
    std::optional<std::uint16_t> get_block_if_loaded(const types::BlockPos& pos) const;
    std::optional<std::uint16_t> get_block_if_loaded_or_empty(const types::BlockPos& pos) const;
    std::uint16_t set_block(const types::BlockPos& pos, std::uint16_t state);
    LightLevels get_light_levels(const types::BlockPos& pos) const;
    std::optional<ChunkBlockEntity> get_block_entity(const types::BlockPos& pos);
    void set_block_entity(ChunkBlockEntity entity);
    std::optional<ChunkBlockEntity> remove_block_entity(const types::BlockPos& pos);
    std::vector<ChunkBlockEntity> get_chunk_block_entities(std::int32_t x, std::int32_t z);
    void sample_block_box(std::int32_t min_x, std::int32_t min_y, std::int32_t min_z,
                          std::size_t size_x, std::size_t size_y, std::size_t size_z,
                          std::uint16_t* out, std::size_t out_len) const {
        sample_block_box(min_x, min_y, min_z, size_x, size_y, size_z, out, out_len, nullptr);
    }
    // The same, also setting found[x column * z columns + z column] (null: none) for each
    // column the box spans that is in memory.
    void sample_block_box(std::int32_t min_x, std::int32_t min_y, std::int32_t min_z,
                          std::size_t size_x, std::size_t size_y, std::size_t size_z,
                          std::uint16_t* out, std::size_t out_len, bool* found) const;
    void visit_non_air_blocks(
        const std::function<void(const types::BlockPos&, std::uint16_t)>& visitor) const;
    ChunkPayload get_or_load_chunk_payload_1_8_9(std::int32_t x, std::int32_t z,
                                                 bool include_sky_light);

    // Reads that can fail, for callers that must not mistake a failed read for air.
    AnvilResult<std::uint16_t> try_get_block(const types::BlockPos& pos);
    AnvilResult<std::optional<ChunkBlockEntity>> try_get_block_entity(const types::BlockPos& pos);

    // ---- batches ----
    std::vector<AppliedChange> set_blocks_batch_with_prev(const std::vector<BlockChange>& changes,
                                                          BatchFailures* failures = nullptr);
    std::size_t set_blocks_and_entities_batch(const std::vector<BlockChange>& changes,
                                              const std::vector<BlockEntityChange>& entities,
                                              BatchFailures* failures = nullptr);
    std::size_t set_blocks_batch(const std::vector<BlockChange>& changes,
                                 BatchFailures* failures = nullptr);
    void recalculate_all_lighting();
    void fill_biome(std::uint8_t biome);

    // ---- time, spawn and metadata ----
    void tick_time();
    std::int64_t world_age() const { return world_age_.load(); }
    std::int64_t time_of_day() const { return time_of_day_.load(); }
    void set_time_of_day(std::int64_t t) { time_of_day_.store(t); }
    types::Difficulty difficulty() const;
    void set_difficulty(types::Difficulty d) { difficulty_.store(d.to_u8()); }
    types::Dimension dimension() const;
    std::string_view level_type() const { return generator_->level_type(); }
    types::Location spawn_location() const;
    void set_spawn_location(const types::Location& loc);
    bool is_read_only() const { return read_only_.load(); }
    void set_read_only(bool v) { read_only_.store(v); }

    // ---- BlockLookup (the world name argument is ignored) ----
    std::uint16_t get_block(std::string_view world, const types::BlockPos& pos) const override;
    bool is_chunk_loaded(std::string_view world, const types::BlockPos& pos) const override;
    void sample_box(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                    std::int32_t min_z, std::size_t size_x, std::size_t size_y, std::size_t size_z,
                    std::uint16_t* out, std::size_t out_len) const override;
    bool sample_box_and_chunks(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                               std::int32_t min_z, std::size_t size_x, std::size_t size_y,
                               std::size_t size_z, std::uint16_t* out, std::size_t out_len,
                               bool* loaded, std::size_t loaded_len) const override;
    // Moves on after every write of blocks and every chunk loaded or dropped.
    BlocksStamp blocks_stamp(std::string_view world) const override;

    // Load stripe of a chunk position (0..63).
    static std::size_t load_stripe(std::int32_t x, std::int32_t z);

private:
    SharedChunk loaded(std::int32_t x, std::int32_t z) const;
    SharedChunk insert_chunk(std::int32_t x, std::int32_t z, Chunk chunk);
    bool can_save() const { return !is_read_only() && storage_.has_value(); }
    // After the change it stands for: a reader that sees the new stamp sees the change.
    void note_blocks_changed() { blocks_revision_.fetch_add(1, std::memory_order_acq_rel); }
    template <class Report>
    void apply_batch(const std::vector<BlockChange>& changes,
                     const std::vector<BlockEntityChange>* entities, Report&& report,
                     BatchFailures* failures);

    std::string name_;
    std::optional<AnvilStorage> storage_;
    detail::ShardedTable<types::ChunkPos, SharedChunk> chunks_;
    common::ShardedSet<types::ChunkPos> known_empty_chunks_;
    common::RankedStripes<64> chunk_load_stripes_{ranks::chunk_load};
    std::shared_ptr<WorldGenerator> generator_;
    std::uint64_t instance_id_;
    std::atomic<std::uint64_t> blocks_revision_{1};
    std::atomic<std::int64_t> world_age_{0};
    std::atomic<std::int64_t> time_of_day_{0};
    mutable common::RankedSharedMutex spawn_lock_{ranks::world_spawn};
    types::Location spawn_ ORVANE_GUARDED_BY(spawn_lock_);
    std::atomic<std::uint8_t> difficulty_;
    std::atomic<std::int8_t> dimension_;
    std::atomic<bool> read_only_{false};
    mutable ChunkFailureReports failure_reports_;
};

// Writes the two halves of a bed through World::set_block.
void place_bed_blocks(World& world, const types::BlockPos& foot, types::Direction facing);

}  // namespace orvane::world
