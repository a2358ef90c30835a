// World record, chunk residency (load, generate, known-empty positions),
// saving and unloading, and the world-wide time, spawn and metadata values.
#include "orvane/world/world.hpp"

#include <limits>

#include "orvane/world/detail/epoch.hpp"

namespace orvane::world {
namespace {

// Keeps the map of loaded chunks in step with storage and the generator. A load tries the map,
// takes the stripe lock for the position, tries the map again and only then reads or generates, so
// callers racing for one position share one cell. Unloading takes the same stripe, saves under the
// chunk's lock, and flags the cell as it leaves the map, so that a writer still holding it can
// tell. Positions found to have no stored chunk are remembered apart from the map.
std::atomic<std::uint64_t> g_next_world_id{1};
// 131072 positions; on reaching it the set is emptied and starts to fill again.
constexpr std::size_t kKnownEmptyLimit = 0x20000;

}  // namespace

// The generator must not be null, since the spawn is read from it here. Members are initialised in
// the order the class declares them, so generator_ has to be declared before spawn_.
World::World(std::string name, std::shared_ptr<WorldGenerator> generator,
             std::optional<AnvilStorage> storage, types::Difficulty difficulty,
             types::Dimension dimension)
    : name_(std::move(name)),
      storage_(std::move(storage)),
      generator_(std::move(generator)),
      instance_id_(0),
      spawn_(generator_->spawn_location()),
      difficulty_(difficulty.to_u8()),
      dimension_(types::to_i8(dimension)) {
    instance_id_ = g_next_world_id.fetch_add(1, std::memory_order_seq_cst);
}

std::shared_ptr<World> World::create(std::string name, std::shared_ptr<WorldGenerator> generator,
                                     std::optional<AnvilStorage> storage,
                                     types::Difficulty difficulty, types::Dimension dimension) {
    return std::make_shared<World>(std::move(name), std::move(generator), std::move(storage),
                                   difficulty, dimension);
}

std::shared_ptr<World> World::create_readonly(std::string name,
                                              std::shared_ptr<WorldGenerator> generator,
                                              std::optional<AnvilStorage> storage,
                                              types::Difficulty difficulty,
                                              types::Dimension dimension) {
    auto w =
        create(std::move(name), std::move(generator), std::move(storage), difficulty, dimension);
    w->set_read_only(true);
    return w;
}

// Coordinates pass through 32-bit unsigned values so that negative ones are not sign-extended
// before mixing. The result lies in 0 to 63. Different positions can share a stripe, so a thread
// holding one must not start another load.
std::size_t World::load_stripe(std::int32_t x, std::int32_t z) {
    std::uint64_t h = std::uint64_t{static_cast<std::uint32_t>(x)} * 0x9E3779B97F4A7C15ULL ^
                      std::uint64_t{static_cast<std::uint32_t>(z)} * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    return static_cast<std::size_t>((h ^ (h >> 33)) & 63);
}

// Gives null when the chunk is not in the map, and never loads it.
SharedChunk World::loaded(std::int32_t x, std::int32_t z) const {
    return chunks_.get({x, z}).value_or(nullptr);
}

// The loaders call this with the position's stripe held. The map entry is made before the
// known-empty mark is removed, so is_chunk_loaded_or_empty finds the position in one or the other.
SharedChunk World::insert_chunk(std::int32_t x, std::int32_t z, Chunk chunk) {
    auto cell = std::make_shared<LockedChunk>(std::move(chunk));
    chunks_.insert_or_assign({x, z}, cell);
    known_empty_chunks_.erase({x, z});
    note_blocks_changed();
    return cell;
}

AnvilResult<SharedChunk> World::get_or_load_chunk(std::int32_t x, std::int32_t z) {
    if (auto c = loaded(x, z)) return c;
    std::lock_guard stripe(chunk_load_stripes_[load_stripe(x, z)]);
    // Another thread may have loaded the chunk while this one waited for the stripe.
    if (auto c = loaded(x, z)) return c;
    if (!storage_) return insert_chunk(x, z, generator_->generate_chunk(x, z));
    auto stored = storage_->load_chunk(x, z);
    // A failed read is passed on instead of generating a chunk, which would otherwise stand in for
    // stored data.
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!stored->has_value()) return insert_chunk(x, z, generator_->generate_chunk(x, z));
    return insert_chunk(x, z, std::move(**stored));
}

// A null chunk inside a successful result means that nothing is there, which callers must tell
// apart from a read error. This answer arises only with an empty void generator; other worlds go
// through the normal load.
AnvilResult<SharedChunk> World::get_or_load_chunk_if_present(std::int32_t x, std::int32_t z) {
    if (auto c = loaded(x, z)) return c;
    if (!generator_->is_empty_void()) return get_or_load_chunk(x, z);
    if (!storage_) return SharedChunk{};
    // Only a read-only world relies on the remembered answer. A writable one asks storage again.
    if (is_read_only() && known_empty_chunks_.contains({x, z})) return SharedChunk{};
    std::lock_guard stripe(chunk_load_stripes_[load_stripe(x, z)]);
    if (auto c = loaded(x, z)) return c;
    if (is_read_only() && known_empty_chunks_.contains({x, z})) return SharedChunk{};
    auto stored = storage_->load_chunk(x, z);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!stored->has_value()) {
        record_known_empty_chunk(x, z);
        return SharedChunk{};
    }
    return insert_chunk(x, z, std::move(**stored));
}

void World::record_known_empty_chunk(std::int32_t x, std::int32_t z) {
    // Returning early for a known position avoids clearing a full set, or announcing a change,
    // when nothing new was learned.
    if (known_empty_chunks_.contains({x, z})) return;
    if (known_empty_chunks_.size() >= kKnownEmptyLimit) known_empty_chunks_.clear();
    known_empty_chunks_.insert({x, z});
    note_blocks_changed();
}

bool World::is_chunk_loaded(std::int32_t x, std::int32_t z) const {
    return chunks_.contains({x, z});
}

bool World::is_chunk_loaded_or_empty(std::int32_t x, std::int32_t z) const {
    if (chunks_.contains({x, z})) return true;
    if (!generator_->is_empty_void()) return false;
    if (!storage_ || known_empty_chunks_.contains({x, z})) return true;
    // The chunk may have been inserted after the first check and its known-empty mark removed
    // before the second, so the map is asked once more.
    return chunks_.contains({x, z});
}

AnvilResult<void> World::try_ensure_chunk_loaded(std::int32_t x, std::int32_t z) {
    auto c = get_or_load_chunk(x, z);
    if (!c) return std::unexpected(std::move(c.error()));
    common::ReaderLock lock((*c)->lock);
    (*c)->chunk.refresh_access();
    return {};
}

void World::ensure_chunk_loaded(std::int32_t x, std::int32_t z) {
    (void)try_ensure_chunk_loaded(x, z);
}

// False means the position holds no chunk; a failed read comes back as an error.
AnvilResult<bool> World::probe_chunk_for_wire(std::int32_t x, std::int32_t z) {
    auto c = get_or_load_chunk_if_present(x, z);
    if (!c) return std::unexpected(std::move(c.error()));
    return *c != nullptr;
}

// Both run for every chunk of a view edge on each crossing, on chunks many
// players share: the cell is visited in place rather than copied, so no count
// on its shared control block moves.
void World::touch_chunk(std::int32_t x, std::int32_t z) {
    // The access stamp is atomic, and an unload re-reads it under the chunk's
    // write lock before it drops the chunk: no chunk lock is needed here. Like
    // a block read's, the stamp moves once a second at most: a chunk at the
    // edge of many views is not written on every crossing, and the unloader's
    // idle wait is far longer than that second.
    chunks_.visit({x, z}, [](const SharedChunk& c) { c->chunk.refresh_access(); });
}

// Read many times on every crossing, on chunks all nearby players share: no
// chunk lock is taken, so readers do not write the lock's line. The stamp is
// moved as touch_chunk's is.
std::optional<std::uint64_t> World::get_chunk_revision(std::int32_t x, std::int32_t z) {
    // Stays empty when the chunk is not loaded, which differs from a revision of zero.
    std::optional<std::uint64_t> revision;
    chunks_.visit({x, z}, [&](const SharedChunk& c) {
        c->chunk.refresh_access();
        revision = c->chunk.shared_revision();
    });
    return revision;
}

std::size_t World::loaded_chunk_count() const {
    return chunks_.size();
}

std::vector<types::ChunkPos> World::loaded_chunk_positions() const {
    std::vector<types::ChunkPos> out;
    chunks_.for_each([&](const types::ChunkPos& p, const SharedChunk&) { out.push_back(p); });
    return out;
}

// Stops at the first read error, leaving the chunks inserted so far in the map. The count covers
// only chunks this call inserted.
AnvilResult<std::size_t> World::prewarm_existing_chunks() {
    if (!storage_) return std::size_t{0};
    auto list = storage_->list_existing_chunks();
    if (!list) return std::unexpected(std::move(list.error()));
    std::size_t count = 0;
    for (const auto& p : *list) {
        if (chunks_.contains(p)) continue;
        std::lock_guard stripe(chunk_load_stripes_[load_stripe(p.x, p.z)]);
        if (chunks_.contains(p)) continue;
        auto stored = storage_->load_chunk(p.x, p.z);
        if (!stored) return std::unexpected(std::move(stored.error()));
        if (!stored->has_value()) continue;
        insert_chunk(p.x, p.z, std::move(**stored));
        ++count;
    }
    return count;
}

// The result is a list of hints: the chunk locks are released before it is returned, so
// unload_chunk_if_idle tests the conditions again.
std::vector<types::ChunkPos> World::loaded_chunk_candidates_for_unload(
    std::uint64_t cutoff, bool include_unsaveable_dirty) const {
    // The unload sweep runs periodically: it also frees what was retired while
    // readers held guards and has waited since the last retirement.
    (void)detail::reclaim_retired();
    const bool saveable = can_save();
    std::vector<types::ChunkPos> out;
    chunks_.for_each([&](const types::ChunkPos& p, const SharedChunk& c) {
        // A chunk in use by a writer is passed over instead of holding up the walk through the
        // map.
        std::shared_lock lock(c->lock, std::try_to_lock);
        if (!lock.owns_lock()) return;
        if (c->chunk.last_access_ms.load() > cutoff) return;
        if (!saveable && c->chunk.dirty && !include_unsaveable_dirty) return;
        out.push_back(p);
    });
    return out;
}

AnvilResult<bool> World::unload_chunk_if_idle(std::int32_t x, std::int32_t z, std::uint64_t cutoff,
                                              bool discard_dirty) {
    // With the stripe held, no loader can read this position from storage while its chunk is being
    // saved and removed.
    std::lock_guard stripe(chunk_load_stripes_[load_stripe(x, z)]);
    SharedChunk cell = loaded(x, z);
    if (!cell) return false;
    {
        common::MutexLock lock(cell->lock);
        Chunk& c = cell->chunk;
        // The cutoff itself still counts as idle: with a cutoff of 5000, a last access at 5000 may
        // go and one at 5001 stays.
        if (c.last_access_ms.load() > cutoff) return false;
        if (c.dirty) {
            if (can_save()) {
                // When saving fails the chunk stays loaded and dirty, so its edits are kept for
                // another attempt.
                if (auto r = storage_->save_chunk(c); !r)
                    return std::unexpected(std::move(r.error()));
                c.dirty = false;
            } else if (discard_dirty) {
                // Clearing the flag gives up the edits; without it the second dirty check below
                // would refuse the removal.
                c.dirty = false;
            } else {
                return false;
            }
        }
    }
    // The chunk's lock was released above because this predicate takes it again. In between, the
    // chunk may have been written, touched or replaced, and in those cases it stays.
    const bool removed = chunks_.erase_if({x, z}, [&](const SharedChunk& now) {
        if (now != cell) return false;
        common::MutexLock lock(cell->lock);
        if (cell->chunk.dirty || cell->chunk.last_access_ms.load() > cutoff) return false;
        // Set under the chunk's lock, so a batch write that was waiting for it sees the flag and
        // looks the chunk up again.
        cell->chunk.unloaded = true;
        return true;
    });
    if (removed) {
        known_empty_chunks_.erase({x, z});
        note_blocks_changed();
    }
    return removed;
}

AnvilResult<bool> World::unload_chunk(std::int32_t x, std::int32_t z) {
    // No access time exceeds the largest cutoff, so recent use does not prevent the unload. Edits
    // are still saved where the world can save, and discarded where it cannot.
    return unload_chunk_if_idle(x, z, std::numeric_limits<std::uint64_t>::max(), true);
}

// One failed chunk does not stop the others. It stays dirty for the next call, and the first error
// is returned in place of the count, even if other chunks were saved.
AnvilResult<std::size_t> World::save_all_dirty() {
    if (!can_save()) return std::size_t{0};
    auto snapshot = chunks_.snapshot();
    std::size_t count = 0;
    std::optional<AnvilError> first;
    for (auto& [pos, cell] : snapshot) {
        common::MutexLock lock(cell->lock);
        if (!cell->chunk.dirty) continue;
        if (auto r = storage_->save_chunk(cell->chunk); !r) {
            if (!first) first = std::move(r.error());
            continue;
        }
        cell->chunk.dirty = false;
        ++count;
    }
    if (first) return std::unexpected(std::move(*first));
    return count;
}

void World::tick_time() {
    world_age_.fetch_add(1);
    std::int64_t t = time_of_day_.load();
    // A negative time of day stands still while the world age goes on counting.
    while (t >= 0) {
        // Time runs from 0 to 23999: 23999 becomes 24000 and wraps to 0, and a larger value such
        // as 30000 folds back to 6001.
        std::int64_t next = t % 24000 + 1;
        if (next == 24000) next = 0;
        // A failed exchange reloads t, so a time set meanwhile is stepped from its new value, or
        // left alone if negative.
        if (time_of_day_.compare_exchange_weak(t, next)) return;
    }
}

types::Difficulty World::difficulty() const {
    // A stored byte that matches no difficulty reads as Normal.
    return types::Difficulty::from_u8(difficulty_.load()).value_or(types::Difficulty::Normal);
}

types::Dimension World::dimension() const {
    return types::dimension_from_i8(dimension_.load()).value_or(types::Dimension::Overworld);
}

// Returns a copy made under the lock, so the caller never sees a half-written location.
types::Location World::spawn_location() const {
    common::ReaderLock lock(spawn_lock_);
    return spawn_;
}

void World::set_spawn_location(const types::Location& loc) {
    common::MutexLock lock(spawn_lock_);
    spawn_ = loc;
}

}  // namespace orvane::world
