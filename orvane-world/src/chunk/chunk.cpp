// Chunk and section bookkeeping: block writes, block entities, revision stamps
// and the access clock.
#include "orvane/world/chunk.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "orvane/common/platform.hpp"
#include "orvane/world/detail/epoch.hpp"

namespace orvane::world {
namespace {

// Starts at 1 because next_chunk_revision never hands out 0.
std::atomic<std::uint64_t> g_next_chunk_revision{1};

// Set by whichever call comes first and fixed from then on. Stamps can be compared within one run,
// but mean nothing to another process or after a restart.
std::chrono::steady_clock::time_point monotonic_epoch() {
    static const auto epoch = std::chrono::steady_clock::now();
    return epoch;
}

// Returns whole milliseconds plus one, so 0 ms becomes 1 and 1500 ms becomes 1501. The cap is
// applied before the addition, which keeps it from wrapping to 0.
std::uint64_t ms_since_epoch(std::chrono::steady_clock::time_point now) {
    auto elapsed = now - monotonic_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // On the first call now was read before the epoch was set, so the difference can be negative;
    // it counts as 0.
    std::uint64_t v = ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max() - 1;
    return std::min(v, kMax) + 1;
}

// Readers without the lock load states atomically; the release orders the
// write after the chunk's write count turned odd.
void store_state(ChunkSection& sec, std::size_t i, std::uint16_t state) {
    std::atomic_ref<std::uint16_t>(sec.states[i]).store(state, std::memory_order_release);
}

}  // namespace

std::uint64_t next_chunk_revision() {
    std::uint64_t v = g_next_chunk_revision.fetch_add(1, std::memory_order_seq_cst);
    // Reached after the counter wraps: the 0 is thrown away and the next number taken.
    if (v == 0) v = g_next_chunk_revision.fetch_add(1, std::memory_order_seq_cst);
    return v;
}

std::uint64_t monotonic_now_ms() {
    return ms_since_epoch(std::chrono::steady_clock::now());
}

// Accepts exactly 2048 bytes, which is 4096 values of four bits, two to a byte. Any other size
// gives an empty optional, so the copy cannot run past either buffer.
std::optional<NibbleArray> NibbleArray::from_bytes(std::span<const std::uint8_t> data) {
    if (data.size() != 2048) return std::nullopt;
    NibbleArray a;
    std::memcpy(a.bytes.data(), data.data(), 2048);
    return a;
}

bool NibbleArray::all_zero() const {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// 0xFF means that both four-bit values in the byte are 15.
bool NibbleArray::all_full() const {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// A state is the block id shifted left by four plus metadata, so 0 to 15 are all air and 16 is the
// first real block. Rebuilds the count that set_block_raw otherwise keeps step by step.
std::uint16_t ChunkSection::recount_non_air() {
    unsigned n = 0;
    for (std::uint16_t s : states) n += s > 15 ? 1u : 0u;
    non_air = static_cast<std::uint16_t>(std::min(n, 65535u));
    return non_air;
}

// Swaps the pointer in one atomic step, and the release makes the new section's contents visible
// to a reader that acquires it. The old one goes to retire instead of being deleted here, and the
// comparison keeps a section still in use from being retired.
void SectionPtr::replace(ChunkSection* next) {
    ChunkSection* old = p_.exchange(next, std::memory_order_release);
    if (old != next) detail::retire(old);
}

Chunk::Chunk(std::int32_t cx, std::int32_t cz) : x(cx), z(cz) {
    biomes.fill(1);
    // A new chunk gets its own revision and a current access stamp, so it does not look idle from
    // the start.
    revision = next_chunk_revision();
    last_access_ms.store(monotonic_now_ms(), std::memory_order_relaxed);
}

// Written by hand because std::atomic cannot be moved. Revision and access stamp carry over, so
// moving does not count as a change. A new field must be added here and in the assignment below.
Chunk::Chunk(Chunk&& o) noexcept
    : block_entities(std::move(o.block_entities)),
      entities_nbt(std::move(o.entities_nbt)),
      x(o.x),
      z(o.z),
      sections(std::move(o.sections)),
      biomes(o.biomes),
      inhabited_time(o.inhabited_time),
      revision(o.revision),
      last_access_ms(o.last_access_ms.load(std::memory_order_relaxed)),
      dirty(o.dirty),
      unloaded(o.unloaded) {}

Chunk& Chunk::operator=(Chunk&& o) noexcept {
    block_entities = std::move(o.block_entities);
    entities_nbt = std::move(o.entities_nbt);
    x = o.x;
    z = o.z;
    sections = std::move(o.sections);
    biomes = o.biomes;
    inhabited_time = o.inhabited_time;
    revision = o.revision;
    last_access_ms.store(o.last_access_ms.load(std::memory_order_relaxed),
                         std::memory_order_relaxed);
    dirty = o.dirty;
    unloaded = o.unloaded;
    return *this;
}

// Moves the access stamp forward once it is at least threshold_ms old. With a threshold of 1000
// and a stamp of 5000, a read at 5400 writes nothing and one at 6000 does. A threshold of 0 uses
// the exact clock.
void Chunk::refresh_access(std::uint64_t threshold_ms) {
    // Every block read lands here; a stamp that only moves once a second needs
    // no finer clock than the timer tick's, which costs a fraction of a full read.
    std::uint64_t now = threshold_ms == 0 ? monotonic_now_ms()
                                          : ms_since_epoch(common::platform::coarse_steady_now());
    std::uint64_t cur = last_access_ms.load(std::memory_order_relaxed);
    // A clock stamp is never 0: a chunk stamped 0 counts as idle since the
    // clock's origin, and one touch must be enough to keep it.
    if (now <= cur || (cur != 0 && now - cur < threshold_ms)) return;
    // A failed exchange reloads cur, so the loop ends once another thread has stored an equal or
    // later stamp; the stamp never moves back here.
    while (cur < now &&
           !last_access_ms.compare_exchange_weak(cur, now, std::memory_order_relaxed)) {
    }
}

// Positions out of range and sections that do not exist both read as air. Height 70 falls in
// section 70 >> 4 = 4.
std::uint16_t Chunk::get_block(unsigned lx, unsigned y, unsigned lz) const {
    if (lx > 15 || lz > 15 || y > 255) return 0;
    const auto& sec = sections[y >> 4];
    return sec ? sec->states[section_index(lx, y, lz)] : 0;
}

// Drops every entry at this world position. It leaves dirty and the revision alone, so callers
// must update them when it returns true.
bool Chunk::remove_entities_at(std::int32_t wx, std::int32_t wy, std::int32_t wz) {
    auto it = std::remove_if(
        block_entities.begin(), block_entities.end(),
        [&](const ChunkBlockEntity& e) { return e.x == wx && e.y == wy && e.z == wz; });
    bool removed = it != block_entities.end();
    block_entities.erase(it, block_entities.end());
    return removed;
}

// Writes one block and keeps the section's count, block entities, dirty flag and revision in step.
// It does no lighting itself: a caller must act on the returned relight flag, as set_block does.
// Out-of-range positions change nothing.
SetBlockResult Chunk::set_block_raw(unsigned lx, unsigned y, unsigned lz, std::uint16_t state) {
    if (y > 255 || lx > 15 || lz > 15) return {};
    // Computed unsigned to avoid signed overflow, then cast back: chunk -1 with lx 5 gives -11.
    const std::int32_t wx = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) * 16u + lx);
    const std::int32_t wz = static_cast<std::int32_t>(static_cast<std::uint32_t>(z) * 16u + lz);
    const std::int32_t wy = static_cast<std::int32_t>(y);
    const std::size_t si = y >> 4;
    const std::size_t idx = section_index(lx, y, lz);

    // Any state with id 0 clears the block and is stored as plain 0, so its metadata is dropped.
    if (state < 16) {
        // Done before the section check, so a leftover block entity is removed even where no
        // section exists.
        bool changed = !block_entities.empty() && remove_entities_at(wx, wy, wz);
        auto& sec = sections[si];
        if (!sec) {
            if (changed) {
                dirty = true;
                bump_revision();
            }
            return {0, false};
        }
        std::uint16_t previous = sec->states[idx];
        if (previous > 15) {
            if (sec->non_air > 0) --sec->non_air;
            changed = true;
        }
        store_state(*sec, idx, 0);
        // An empty section is dropped unless it still holds block light. This has to follow the
        // last use of sec, since the section is gone afterwards.
        if (sec->non_air == 0 && !sec->has_block_light()) sec.reset();
        if (changed) {
            dirty = true;
            bump_revision();
        }
        return {previous, false};
    }

    bool created = false;
    auto& sec = sections[si];
    if (!sec) {
        sec = std::make_unique<ChunkSection>();
        created = true;
    }
    std::uint16_t previous = sec->states[idx];
    // The count rises only when air turns into a block; swapping one block for another leaves it
    // alone.
    if (previous <= 15 && sec->non_air < 65535) ++sec->non_air;
    store_state(*sec, idx, state);
    bool removed = false;
    // Compares ids without metadata, so turning a furnace from state 978 to 980 keeps its block
    // entity, as both have id 61.
    if ((state >> 4) != (previous >> 4) && !block_entities.empty())
        removed = remove_entities_at(wx, wy, wz);
    // Writing the same state again leaves the revision unchanged, unless a block entity was
    // removed.
    if (state != previous || removed) {
        dirty = true;
        bump_revision();
    }
    bool relight = false;
    // A section newly created below an existing one asks for a full relight; with nothing above
    // it, the flag stays false.
    if (created && si < 15) {
        for (std::size_t s = si + 1; s < kSectionCount; ++s)
            if (sections[s]) {
                relight = true;
                break;
            }
    }
    return {previous, relight};
}

std::uint16_t Chunk::set_block(unsigned lx, unsigned y, unsigned lz, std::uint16_t state) {
    SetBlockResult r = set_block_raw(lx, y, lz, state);
    if (r.needs_full_relight) recalculate_skylight_inner(true);
    return r.previous;
}

// Replaces an entry at the same position or appends a new one, so it never adds a duplicate. Each
// call marks the chunk dirty and bumps the revision, even if the data is equal.
void Chunk::set_block_entity(ChunkBlockEntity entity) {
    auto it =
        std::find_if(block_entities.begin(), block_entities.end(), [&](const ChunkBlockEntity& e) {
            return e.x == entity.x && e.y == entity.y && e.z == entity.z;
        });
    if (it != block_entities.end())
        *it = std::move(entity);
    else
        block_entities.push_back(std::move(entity));
    dirty = true;
    bump_revision();
}

std::optional<ChunkBlockEntity> Chunk::remove_block_entity(std::int32_t wx, std::int32_t wy,
                                                           std::int32_t wz) {
    auto it = std::find_if(
        block_entities.begin(), block_entities.end(),
        [&](const ChunkBlockEntity& e) { return e.x == wx && e.y == wy && e.z == wz; });
    if (it == block_entities.end()) return std::nullopt;
    // Moved out first, because erase destroys the element and invalidates the iterator. When
    // nothing is found, the return above leaves dirty and the revision as they were.
    ChunkBlockEntity out = std::move(*it);
    block_entities.erase(it);
    dirty = true;
    bump_revision();
    return out;
}

}  // namespace orvane::world
