// Single-block and block-entity reads and writes, light reads, box sampling,
// walking all loaded blocks, and the chunk payload for the wire.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "orvane/common/log.hpp"
#include "orvane/world/detail/epoch.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world {
namespace {

constexpr common::log::Logger kLog{"orvane_world::world"};

// The cast turns negative values into very large ones, so one comparison covers both ends: -1
// becomes 4294967295.
bool y_out_of_range(std::int32_t y) {
    return static_cast<std::uint32_t>(y) > 255;
}

// The mask also works for negative coordinates: x = -1 gives 15, which matches chunk -1 from the
// shift by 4 used for chunk lookups.
unsigned lx(const types::BlockPos& p) {
    return static_cast<unsigned>(p.x & 15);
}
unsigned lz(const types::BlockPos& p) {
    return static_cast<unsigned>(p.z & 15);
}

// What the lock-free reads return when they could not read (a state is 16 bits).
constexpr std::uint32_t kNotRead = 0x10000;

// The state at local coordinates read without the chunk's lock, inside an
// EpochGuard; kNotRead while a writer holds the lock or when one ran meanwhile.
std::uint32_t read_block_unlocked(const LockedChunk& cell, unsigned x, unsigned y, unsigned z) {
    // An odd write count means that a writer is inside, and there is no point in spinning. If the
    // count merely changed during the read, one more attempt is made before giving up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint64_t before = cell.lock.writes(std::memory_order_acquire);
        if (before & 1) return kNotRead;
        std::uint32_t state = 0;
        // A section that is not held reads as 0. The answer still goes through the count check
        // below, since a writer may just be adding that section.
        if (const ChunkSection* sec = cell.chunk.sections[y >> 4].load_acquire()) {
            // atomic_ref needs a non-const object here, hence the cast; the code only loads
            // through it.
            auto& at = const_cast<std::uint16_t&>(sec->states[section_index(x, y, z)]);
            state = std::atomic_ref<std::uint16_t>(at).load(std::memory_order_acquire);
        }
        // The acquiring loads above keep this one after them.
        if (cell.lock.writes(std::memory_order_relaxed) == before) return state;
    }
    return kNotRead;
}

// The block from a loaded chunk, read without taking a lock: the table's
// index and the chunk's sections are read inside an EpochGuard, and the
// chunk's write count tells whether a writer ran meanwhile. A chunk being
// written is left to the caller's slower path, which waits for the writer.
// The position's y is in range.
std::uint32_t read_loaded_block(const detail::ShardedTable<types::ChunkPos, SharedChunk>& chunks,
                                const types::BlockPos& pos) {
    // Stays kNotRead when the chunk is not in the table, so callers cannot tell an absent chunk
    // from a busy one and must look it up themselves.
    std::uint32_t state = kNotRead;
    chunks.visit({pos.x >> 4, pos.z >> 4}, [&](const SharedChunk& cell) {
        state = read_block_unlocked(*cell, lx(pos), static_cast<unsigned>(pos.y), lz(pos));
        // Only a successful read counts as an access here; the slower paths refresh it on their
        // own.
        if (state != kNotRead) cell->chunk.refresh_access();
    });
    return state;
}

}  // namespace

bool BlockLookup::sample_box_and_chunks(std::string_view world, std::int32_t min_x,
                                        std::int32_t min_y, std::int32_t min_z, std::size_t size_x,
                                        std::size_t size_y, std::size_t size_z, std::uint16_t* out,
                                        std::size_t out_len, bool* loaded,
                                        std::size_t loaded_len) const {
    // The blocks are sampled before the length check, so a false result means only that loaded was
    // not filled in.
    sample_box(world, min_x, min_y, min_z, size_x, size_y, size_z, out, out_len);
    const BoxColumns cols = BoxColumns::of(min_x, min_z, size_x, size_z);
    if (loaded_len < cols.count()) return false;
    for (std::size_t i = 0; i < cols.count(); ++i) {
        // The flags run through z first within each x column. With count_z 3, index 4 belongs to
        // column x0 + 1, z0 + 1.
        const std::int64_t cx = cols.x0 + static_cast<std::int64_t>(i / cols.count_z);
        const std::int64_t cz = cols.z0 + static_cast<std::int64_t>(i % cols.count_z);
        loaded[i] =
            is_chunk_loaded(world, types::BlockPos{static_cast<std::int32_t>(cx * 16), min_y,
                                                   static_cast<std::int32_t>(cz * 16)});
    }
    return true;
}

// Tries the lock-free read first and then try_get_block, which may load the chunk. A failed load
// gives 0 here, the same as air; callers that must tell them apart use try_get_block.
std::uint16_t World::get_block(const types::BlockPos& pos) {
    if (!y_out_of_range(pos.y)) {
        const std::uint32_t s = read_loaded_block(chunks_, pos);
        if (s != kNotRead) return static_cast<std::uint16_t>(s);
    }
    auto r = try_get_block(pos);
    return r ? *r : 0;
}

AnvilResult<std::uint16_t> World::try_get_block(const types::BlockPos& pos) {
    // Heights outside the world count as air, not as an error, and do not cause a chunk load.
    if (y_out_of_range(pos.y)) return std::uint16_t{0};
    if (const std::uint32_t s = read_loaded_block(chunks_, pos); s != kNotRead)
        return static_cast<std::uint16_t>(s);
    // Three outcomes follow: an error is passed on, an empty cell reads as air, and a chunk is
    // read under its lock.
    auto cell = get_or_load_chunk_if_present(pos.x >> 4, pos.z >> 4);
    if (!cell) return std::unexpected(std::move(cell.error()));
    if (!*cell) return std::uint16_t{0};
    // Taking the shared lock waits for a writer that made the lock-free read give up.
    common::ReaderLock lock((*cell)->lock);
    (*cell)->chunk.refresh_access();
    return (*cell)->chunk.get_block(lx(pos), static_cast<unsigned>(pos.y), lz(pos));
}

// Does not load anything; an empty result means that the chunk is not in memory.
std::optional<std::uint16_t> World::get_block_if_loaded(const types::BlockPos& pos) const {
    if (!y_out_of_range(pos.y)) {
        if (const std::uint32_t s = read_loaded_block(chunks_, pos); s != kNotRead)
            return static_cast<std::uint16_t>(s);
    }
    auto cell = loaded(pos.x >> 4, pos.z >> 4);
    if (!cell) return std::nullopt;
    // Checked only after the lookup, so that a height outside the world gives 0 in a loaded chunk
    // but still nothing for an absent one.
    if (y_out_of_range(pos.y)) return std::uint16_t{0};
    common::ReaderLock lock(cell->lock);
    cell->chunk.refresh_access();
    return cell->chunk.get_block(lx(pos), static_cast<unsigned>(pos.y), lz(pos));
}

// Also answers 0 for a chunk that is not loaded, provided the generator makes empty void and there
// is either no storage or the chunk is known to be empty there. Otherwise the block is unknown and
// the result stays empty.
std::optional<std::uint16_t> World::get_block_if_loaded_or_empty(const types::BlockPos& pos) const {
    if (auto s = get_block_if_loaded(pos)) return s;
    if (!generator_->is_empty_void()) return std::nullopt;
    const types::ChunkPos cp{pos.x >> 4, pos.z >> 4};
    // The chunk may have been loaded since the first read. In that case its own blocks must
    // answer, not the assumption that it is empty.
    if (chunks_.contains(cp)) return get_block_if_loaded(pos);
    if (!storage_ || known_empty_chunks_.contains(cp)) return std::uint16_t{0};
    return get_block_if_loaded(pos);
}

// Returns the state that was there before. Zero is also returned for a height outside the world
// and for a failed load, so it does not prove that anything was written.
std::uint16_t World::set_block(const types::BlockPos& pos, std::uint16_t state) {
    if (y_out_of_range(pos.y)) return 0;
    for (;;) {
        auto cell = get_or_load_chunk(pos.x >> 4, pos.z >> 4);
        if (!cell) return 0;
        // The chunk was looked up without this lock, so it may have been unloaded in between. The
        // flag is therefore read only once the lock is held, and the retry releases the lock
        // before looking the chunk up again.
        common::MutexLock lock((*cell)->lock);
        Chunk& c = (*cell)->chunk;
        if (c.unloaded) continue;  // dropped meanwhile: write into the fresh copy
        c.refresh_access();
        const unsigned y = static_cast<unsigned>(pos.y);
        SetBlockResult r = c.set_block_raw(lx(pos), y, lz(pos), state);
        // Comes after the write and while the lock is still held. It runs even when the new state
        // equals the old one.
        note_blocks_changed();
        // A full recalculation replaces the local update, so only one of the two runs. An
        // unchanged state needs neither.
        if (r.needs_full_relight)
            c.recalculate_skylight_inner(true);
        else if (r.previous != state)
            c.update_lighting_at(lx(pos), y, lz(pos), r.previous, state);
        return r.previous;
    }
}

// Reads only what is in memory. A height outside the world, an absent chunk and a missing section
// each give the default levels.
LightLevels World::get_light_levels(const types::BlockPos& pos) const {
    if (y_out_of_range(pos.y)) return {};
    auto cell = loaded(pos.x >> 4, pos.z >> 4);
    if (!cell) return {};
    common::ReaderLock lock(cell->lock);
    cell->chunk.refresh_access();
    const auto& sec = cell->chunk.sections[static_cast<std::size_t>(pos.y) >> 4];
    if (!sec) return {};
    const std::size_t i = section_index(lx(pos), static_cast<unsigned>(pos.y), lz(pos));
    return {sec->sky_light.get(i), sec->block_light.get(i)};
}

// An error means that the chunk could not be loaded, while an empty optional means that there is
// no block entity at the position. The list is searched one by one under the shared lock, and the
// caller gets a copy.
AnvilResult<std::optional<ChunkBlockEntity>> World::try_get_block_entity(
    const types::BlockPos& pos) {
    if (y_out_of_range(pos.y)) return std::optional<ChunkBlockEntity>{};
    auto cell = get_or_load_chunk_if_present(pos.x >> 4, pos.z >> 4);
    if (!cell) return std::unexpected(std::move(cell.error()));
    if (!*cell) return std::optional<ChunkBlockEntity>{};
    common::ReaderLock lock((*cell)->lock);
    (*cell)->chunk.refresh_access();
    for (const auto& e : (*cell)->chunk.block_entities)
        if (e.x == pos.x && e.y == pos.y && e.z == pos.z) return std::optional<ChunkBlockEntity>(e);
    return std::optional<ChunkBlockEntity>{};
}

// Folds a failed load into the empty result, so the caller cannot tell it from a position without
// a block entity.
std::optional<ChunkBlockEntity> World::get_block_entity(const types::BlockPos& pos) {
    auto r = try_get_block_entity(pos);
    return r ? std::move(*r) : std::nullopt;
}

void World::set_block_entity(ChunkBlockEntity entity) {
    if (y_out_of_range(entity.y)) return;
    for (;;) {
        auto cell = get_or_load_chunk(entity.x >> 4, entity.z >> 4);
        if (!cell) return;
        common::MutexLock lock((*cell)->lock);
        // This test must come before the move below. A retry then still has the entity intact,
        // along with the coordinates that the next lookup reads.
        if ((*cell)->chunk.unloaded) continue;
        (*cell)->chunk.refresh_access();
        (*cell)->chunk.set_block_entity(std::move(entity));
        return;
    }
}

// Hands back the removed block entity. An empty result can also mean that the chunk is absent or
// failed to load.
std::optional<ChunkBlockEntity> World::remove_block_entity(const types::BlockPos& pos) {
    if (y_out_of_range(pos.y)) return std::nullopt;
    for (;;) {
        auto cell = get_or_load_chunk_if_present(pos.x >> 4, pos.z >> 4);
        if (!cell || !*cell) return std::nullopt;
        common::MutexLock lock((*cell)->lock);
        if ((*cell)->chunk.unloaded) continue;
        (*cell)->chunk.refresh_access();
        return (*cell)->chunk.remove_block_entity(pos.x, pos.y, pos.z);
    }
}

std::vector<ChunkBlockEntity> World::get_chunk_block_entities(std::int32_t x, std::int32_t z) {
    auto cell = get_or_load_chunk_if_present(x, z);
    if (!cell || !*cell) return {};
    common::ReaderLock lock((*cell)->lock);
    (*cell)->chunk.refresh_access();
    // The copy is made before the lock is released, so the caller can use it while others change
    // the chunk.
    return (*cell)->chunk.block_entities;
}

// Fills out with y outermost and x innermost: the block at dx, dy, dz goes to (dy * size_z + dz) *
// size_x + dx. It works chunk column by chunk column and does not load any; columns not in memory
// are filled with 0.
void World::sample_block_box(std::int32_t min_x, std::int32_t min_y, std::int32_t min_z,
                             std::size_t size_x, std::size_t size_y, std::size_t size_z,
                             std::uint16_t* out, std::size_t out_len, bool* found) const {
    std::size_t xy = 0, total = 0;
    // The size check below compares against this product, so a wrapped value could let a short
    // buffer pass. Each early return leaves both out and found untouched.
    if (__builtin_mul_overflow(size_x, size_y, &xy) || __builtin_mul_overflow(xy, size_z, &total))
        return;
    if (total == 0 || out_len < total || out == nullptr) return;
    // Keeps the sizes small enough that adding them to the 32-bit corner in 64-bit arithmetic
    // cannot overflow.
    if (size_x > std::numeric_limits<std::uint32_t>::max() ||
        size_z > std::numeric_limits<std::uint32_t>::max())
        return;
    const std::int64_t x0 = min_x, z0 = min_z;
    const std::int64_t x1 = x0 + static_cast<std::int64_t>(size_x) - 1;
    const std::int64_t z1 = z0 + static_cast<std::int64_t>(size_z) - 1;
    // The shift rounds down for negative coordinates too, so block -1 falls into chunk -1 and not
    // into chunk 0.
    const std::int64_t cx0 = x0 >> 4, cx1 = x1 >> 4, cz0 = z0 >> 4, cz1 = z1 >> 4;
    for (std::int64_t cz = cz0; cz <= cz1; ++cz) {
        for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
            // The part of the box inside this column.
            const std::int64_t bx0 = std::max(x0, cx * 16), bx1 = std::min(x1, cx * 16 + 15);
            const std::int64_t bz0 = std::max(z0, cz * 16), bz1 = std::min(z1, cz * 16 + 15);
            // The number of blocks per row in this column. A box from x 10 to 29 takes 6 blocks
            // from column 0 (10 to 15) and 14 from column 1 (16 to 29).
            const std::size_t run = static_cast<std::size_t>(bx1 - bx0 + 1);
            // Every row of the box in this column: copy(destination, section, index in it),
            // with the section null above and below the world or where none is held.
            auto rows = [&](auto&& section_of, auto&& copy) {
                for (std::size_t dy = 0; dy < size_y; ++dy) {
                    const std::int64_t y = std::int64_t{min_y} + static_cast<std::int64_t>(dy);
                    const ChunkSection* sec =
                        y >= 0 && y <= 255 ? section_of(static_cast<std::size_t>(y) >> 4) : nullptr;
                    for (std::int64_t wz = bz0; wz <= bz1; ++wz) {
                        const std::size_t dz = static_cast<std::size_t>(wz - z0);
                        std::uint16_t* dst =
                            out + (dy * size_z + dz) * size_x + static_cast<std::size_t>(bx0 - x0);
                        if (!sec) {
                            std::memset(dst, 0, run * sizeof(std::uint16_t));
                            continue;
                        }
                        // Blocks next to each other in x are next to each other in the section, so
                        // a row needs only its starting index.
                        copy(
                            dst, sec,
                            section_index(static_cast<unsigned>(bx0 & 15), static_cast<unsigned>(y),
                                          static_cast<unsigned>(wz & 15)));
                    }
                }
            };
            // Three cases come out of the lookup: read is set when the lock-free copy holds, busy
            // when the column must be read again under its lock, and neither when the chunk is
            // absent.
            bool read = false, present = false;
            SharedChunk busy;
            if (cx >= std::numeric_limits<std::int32_t>::min() &&
                cx <= std::numeric_limits<std::int32_t>::max() &&
                cz >= std::numeric_limits<std::int32_t>::min() &&
                cz <= std::numeric_limits<std::int32_t>::max())
                present = chunks_.visit(
                    {static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cz)},
                    [&](const SharedChunk& cell) {
                        // First without the lock, as the single-block reads; a write under
                        // way or run meanwhile leaves it to the locked read below.
                        const std::uint64_t before = cell->lock.writes(std::memory_order_acquire);
                        if ((before & 1) == 0) {
                            rows(
                                [&](std::size_t s) {
                                    return cell->chunk.sections[s].load_acquire();
                                },
                                [&](std::uint16_t* dst, const ChunkSection* sec, std::size_t src) {
                                    auto* from = const_cast<std::uint16_t*>(sec->states.data());
                                    for (std::size_t i = 0; i < run; ++i)
                                        dst[i] = std::atomic_ref<std::uint16_t>(from[src + i])
                                                     .load(std::memory_order_acquire);
                                });
                            // The acquiring loads above keep this one after them.
                            if (cell->lock.writes(std::memory_order_relaxed) == before) {
                                cell->chunk.refresh_access();
                                read = true;
                                return;
                            }
                        }
                        // Only the handle is taken out of the visit, so waiting for the writer
                        // happens after the table lookup has ended.
                        busy = cell;
                    });
            // Entries are only ever set to true, so the caller has to clear them first. A busy
            // column counts as found as well. The index runs through z within each x, the order
            // that sample_box_and_chunks expects.
            if (present && found)
                found[static_cast<std::size_t>((cx - cx0) * (cz1 - cz0 + 1) + (cz - cz0))] = true;
            if (busy) {
                common::ReaderLock lock(busy->lock);
                busy->chunk.refresh_access();
                rows([&](std::size_t s) { return busy->chunk.sections[s].get(); },
                     [&](std::uint16_t* dst, const ChunkSection* sec, std::size_t src) {
                         // With writers shut out by the lock, a plain copy is enough and the
                         // atomic loads are not needed.
                         std::memcpy(dst, sec->states.data() + src, run * sizeof(std::uint16_t));
                     });
            } else if (!read) {
                // Every section is null here, so rows writes zeros and does not call the empty
                // copy function.
                rows([](std::size_t) { return static_cast<const ChunkSection*>(nullptr); },
                     [](std::uint16_t*, const ChunkSection*, std::size_t) {});
            }
        }
    }
}

// Walks a snapshot of the chunk table one chunk at a time, so chunks added later are not visited.
// Blocks may already have changed when the visitor hears of them.
void World::visit_non_air_blocks(
    const std::function<void(const types::BlockPos&, std::uint16_t)>& visitor) const {
    auto snapshot = chunks_.snapshot();
    std::vector<std::pair<types::BlockPos, std::uint16_t>> found;
    for (const auto& [pos, cell] : snapshot) {
        // Emptied for each chunk, but its storage is used again.
        found.clear();
        {
            common::ReaderLock lock(cell->lock);
            const Chunk& c = cell->chunk;
            for (std::size_t s = 0; s < kSectionCount; ++s) {
                const auto& sec = c.sections[s];
                // The count lets a section of pure air be skipped without looking at its blocks.
                if (!sec || sec->non_air == 0) continue;
                for (std::size_t i = 0; i < kSectionBlocks; ++i) {
                    const std::uint16_t st = sec->states[i];
                    if (st <= 15) continue;
                    // The index holds x in its low four bits, then z, then y: 0x2A5 means x 5, z
                    // 10, y 2 within the section. The chunk coordinate is multiplied as unsigned
                    // so that it wraps instead of overflowing; chunk -1 with x 3 gives -16 + 3 =
                    // -13.
                    found.push_back(
                        {{static_cast<std::int32_t>(static_cast<std::uint32_t>(pos.x) * 16u +
                                                    (i & 15)),
                          static_cast<std::int32_t>(s * 16 + (i >> 8)),
                          static_cast<std::int32_t>(static_cast<std::uint32_t>(pos.z) * 16u +
                                                    ((i >> 4) & 15))},
                         st});
                }
            }
        }
        // Called after the chunk's lock is released, so a visitor that writes to the same chunk
        // does not wait for a lock its own thread holds.
        for (const auto& [p, st] : found) visitor(p, st);
    }
}

// Every path returns a payload. A failed load is reported and then answered like an absent chunk,
// with the empty one.
ChunkPayload World::get_or_load_chunk_payload_1_8_9(std::int32_t x, std::int32_t z,
                                                    bool include_sky_light) {
    auto cell = get_or_load_chunk_if_present(x, z);
    if (!cell) {
        report_chunk_failure(x, z, cell.error(),
                             "Anvil 区块加载失败，回退下发空区块以避免 1.8.9 客户端区块缺失");
        return empty_void_chunk_payload_1_8_9(include_sky_light);
    }
    if (!*cell) return empty_void_chunk_payload_1_8_9(include_sky_light);
    common::ReaderLock lock((*cell)->lock);
    (*cell)->chunk.refresh_access();
    // Encoding happens under the shared lock, so the payload shows the chunk between writes and
    // not in the middle of one.
    return (*cell)->chunk.encode_1_8_9_chunk_data(true, include_sky_light);
}

void World::report_chunk_failure(std::int32_t x, std::int32_t z, const AnvilError& error,
                                 std::string_view message) const {
    // Failures are grouped by region of 32 by 32 chunks, because the chunks of a region share one
    // file. Chunk 40, -1 belongs to region 1, -1 and so to r.1.-1.mca.
    const types::ChunkPos region{x >> 5, z >> 5};
    const auto decision = failure_reports_.note(region, ChunkFailureReports::Clock::now());
    // Leaves before the path and the error text are built, so failures that are not logged stay
    // cheap.
    if (!decision.log) return;
    const std::string file =
        storage_
            ? (storage_->region_dir() / fmt::format("r.{}.{}.mca", region.x, region.z)).string()
            : std::string("-");
    const std::string text = error.message();
    // The extra field is added only when failures went unlogged since the last report; otherwise
    // the line would carry a meaningless zero.
    if (decision.unreported == 0) {
        kLog.error(message, {{"world", name_},
                             {"chunk_x", x},
                             {"chunk_z", z},
                             {"region_file", file},
                             {"error", text}});
        return;
    }
    kLog.error(message, {{"world", name_},
                         {"chunk_x", x},
                         {"chunk_z", z},
                         {"region_file", file},
                         {"error", text},
                         {"failures_since_last_report", decision.unreported}});
}

// The overloads that take a world name ignore it and answer for this world. This one does not load
// chunks, unlike the get_block that takes only a position, and gives 0 for one that is not in
// memory.
std::uint16_t World::get_block(std::string_view, const types::BlockPos& pos) const {
    return get_block_if_loaded(pos).value_or(0);
}

bool World::is_chunk_loaded(std::string_view, const types::BlockPos& pos) const {
    return is_chunk_loaded_or_empty(pos.x >> 4, pos.z >> 4);
}

void World::sample_box(std::string_view, std::int32_t min_x, std::int32_t min_y, std::int32_t min_z,
                       std::size_t size_x, std::size_t size_y, std::size_t size_z,
                       std::uint16_t* out, std::size_t out_len) const {
    // Passes no found array, so the caller cannot tell absent columns from air.
    sample_block_box(min_x, min_y, min_z, size_x, size_y, size_z, out, out_len);
}

// A revision number alone could be the same in two worlds, so the instance id goes into the stamp
// with it.
BlocksStamp World::blocks_stamp(std::string_view) const {
    return {instance_id_, blocks_revision_.load(std::memory_order_acquire)};
}

// Does the same job as the general version in BlockLookup, but learns most of the flags from the
// sampling itself instead of looking up every column a second time.
bool World::sample_box_and_chunks(std::string_view, std::int32_t min_x, std::int32_t min_y,
                                  std::int32_t min_z, std::size_t size_x, std::size_t size_y,
                                  std::size_t size_z, std::uint16_t* out, std::size_t out_len,
                                  bool* loaded, std::size_t loaded_len) const {
    const BoxColumns cols = BoxColumns::of(min_x, min_z, size_x, size_z);
    // Even with too little room for the flags the blocks are still sampled; false tells the caller
    // that loaded was not touched.
    if (loaded_len < cols.count()) {
        sample_block_box(min_x, min_y, min_z, size_x, size_y, size_z, out, out_len);
        return false;
    }
    // The sample's own lookups tell which columns are in memory; only the others are asked.
    // One guard over them all: the nested lookups then skip its fence.
    const detail::EpochGuard guard;
    const std::size_t n = cols.count();
    // Needed because the sampling only sets flags to true. If it returns early, they all stay
    // false and the loop below asks for each column.
    for (std::size_t i = 0; i < n; ++i) loaded[i] = false;
    sample_block_box(min_x, min_y, min_z, size_x, size_y, size_z, out, out_len, loaded);
    std::size_t i = 0;
    for (std::size_t dx = 0; dx < cols.count_x; ++dx) {
        // The counter advances in the loop header, so the continue below cannot leave it behind.
        // The x-then-z order must match the index used for found in sample_block_box.
        for (std::size_t dz = 0; dz < cols.count_z; ++dz, ++i) {
            if (loaded[i]) continue;
            loaded[i] = is_chunk_loaded_or_empty(
                static_cast<std::int32_t>(cols.x0 + static_cast<std::int64_t>(dx)),
                static_cast<std::int32_t>(cols.z0 + static_cast<std::int64_t>(dz)));
        }
    }
    return true;
}

}  // namespace orvane::world
