// One 16 x 256 x 16 column of a world: optional sections of block states with
// their light, biomes, block entities, and the bookkeeping the server needs
// (dirty flag, revision stamp, last access time).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvane::world {

inline constexpr std::size_t kSectionBlocks = 4096;
inline constexpr std::size_t kSectionCount = 16;

// 4096 four-bit values: value i in byte i / 2, low nibble for even i.
struct NibbleArray {
    std::array<std::uint8_t, 2048> bytes{};

    static NibbleArray filled(std::uint8_t nibble) {
        NibbleArray a;
        a.bytes.fill(static_cast<std::uint8_t>((nibble & 15) * 0x11));
        return a;
    }
    // A copy of exactly 2048 bytes; none for any other length.
    static std::optional<NibbleArray> from_bytes(std::span<const std::uint8_t> data);

    std::uint8_t get(std::size_t i) const {
        std::uint8_t b = bytes[i >> 1];
        return (i & 1) ? static_cast<std::uint8_t>(b >> 4) : static_cast<std::uint8_t>(b & 15);
    }
    void set(std::size_t i, std::uint8_t v) {
        std::uint8_t& b = bytes[i >> 1];
        b = (i & 1) ? static_cast<std::uint8_t>((b & 0x0F) | ((v & 15) << 4))
                    : static_cast<std::uint8_t>((b & 0xF0) | (v & 15));
    }
    bool all_zero() const;
    bool all_full() const;  // every value 15
    friend bool operator==(const NibbleArray&, const NibbleArray&) = default;
};

// Index of a block inside a section: (y mod 16) * 256 + z * 16 + x.
constexpr std::size_t section_index(unsigned x, unsigned y, unsigned z) {
    return ((y & 15u) << 8) | ((z & 15u) << 4) | (x & 15u);
}

struct ChunkSection {
    std::array<std::uint16_t, kSectionBlocks> states{};
    NibbleArray block_light{};
    NibbleArray sky_light = NibbleArray::filled(15);
    // Invariant: the number of entries of `states` above 15.
    std::uint16_t non_air = 0;

    bool has_block_light() const { return !block_light.all_zero(); }
    bool has_uniform_full_sky_light() const { return sky_light.all_full(); }
    std::uint16_t recount_non_air();
};

// A chunk's pointer to one of its sections. Readers that take no lock load it
// with load_acquire() inside an EpochGuard; a section replaced or dropped is
// retired rather than freed, since such a reader may still be reading it.
// Whoever changes it holds the chunk's write lock, as for any other field.
class SectionPtr {
public:
    SectionPtr() = default;
    SectionPtr(std::nullptr_t) {}
    explicit SectionPtr(std::unique_ptr<ChunkSection> section) : p_(section.release()) {}
    SectionPtr(SectionPtr&& other) noexcept
        : p_(other.p_.exchange(nullptr, std::memory_order_relaxed)) {}
    SectionPtr& operator=(SectionPtr&& other) noexcept {
        if (this != &other) replace(other.p_.exchange(nullptr, std::memory_order_relaxed));
        return *this;
    }
    SectionPtr& operator=(std::unique_ptr<ChunkSection> section) {
        replace(section.release());
        return *this;
    }
    SectionPtr& operator=(std::nullptr_t) {
        replace(nullptr);
        return *this;
    }
    SectionPtr(const SectionPtr&) = delete;
    SectionPtr& operator=(const SectionPtr&) = delete;
    ~SectionPtr() { delete p_.load(std::memory_order_relaxed); }

    void reset() { replace(nullptr); }
    ChunkSection* get() const { return p_.load(std::memory_order_relaxed); }
    ChunkSection* operator->() const { return get(); }
    ChunkSection& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    friend bool operator==(const SectionPtr& a, std::nullptr_t) { return a.get() == nullptr; }

    // For readers without the chunk's lock: the section's contents as published.
    const ChunkSection* load_acquire() const { return p_.load(std::memory_order_acquire); }

private:
    void replace(ChunkSection* next);
    std::atomic<ChunkSection*> p_{nullptr};
};

struct ChunkBlockEntity {
    std::string id;
    std::vector<std::uint8_t> nbt;     // the entity's compound, serialised NBT
    std::int32_t x = 0, y = 0, z = 0;  // world block coordinates
    friend bool operator==(const ChunkBlockEntity&, const ChunkBlockEntity&) = default;
};

// A unique, never-zero stamp from the process-wide revision counter.
std::uint64_t next_chunk_revision();
// Milliseconds since the process's monotonic epoch plus 1 (never 0).
std::uint64_t monotonic_now_ms();

struct ChunkPayload {
    std::uint16_t primary_bit_mask = 0;
    std::vector<std::uint8_t> data;
};

// The payload of a column with nothing in it: mask 1, one air section, biomes 1.
ChunkPayload empty_void_chunk_payload_1_8_9(bool sky_light);

struct SetBlockResult {
    std::uint16_t previous = 0;
    bool needs_full_relight = false;
};

class Chunk {
public:
    Chunk(std::int32_t x, std::int32_t z);
    Chunk(Chunk&& other) noexcept;
    Chunk& operator=(Chunk&& other) noexcept;
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    std::vector<ChunkBlockEntity> block_entities;
    std::optional<std::vector<std::uint8_t>> entities_nbt;
    std::int32_t x = 0, z = 0;
    std::array<SectionPtr, kSectionCount> sections;
    std::array<std::uint8_t, 256> biomes;
    std::uint64_t inhabited_time = 0;
    // Moves only under the chunk's write lock, as an atomic store, so
    // shared_revision() may read it without any lock.
    std::uint64_t revision = 0;
    std::atomic<std::uint64_t> last_access_ms{0};
    bool dirty = false;
    bool unloaded = false;

    void bump_revision() {
        std::atomic_ref(revision).store(next_chunk_revision(), std::memory_order_release);
    }
    // The revision without the chunk's lock: the last one a finished write
    // stored, or one a write under way stored already, whose frames are then
    // encoded after it under the lock. Frames are only ever stamped with a
    // revision read under the lock together with the blocks they show.
    std::uint64_t shared_revision() const {
        return std::atomic_ref(const_cast<std::uint64_t&>(revision))
            .load(std::memory_order_acquire);
    }

    // State at local coordinates; 0 for a missing section or out of range.
    std::uint16_t get_block(unsigned lx, unsigned y, unsigned lz) const;

    // Writes without any light update.
    SetBlockResult set_block_raw(unsigned lx, unsigned y, unsigned lz, std::uint16_t state);
    // set_block_raw, then a full relight when it asked for one.
    std::uint16_t set_block(unsigned lx, unsigned y, unsigned lz, std::uint16_t state);

    void set_block_entity(ChunkBlockEntity entity);
    std::optional<ChunkBlockEntity> remove_block_entity(std::int32_t wx, std::int32_t wy,
                                                        std::int32_t wz);

    // Lighting; all run under the chunk's write lock.
    void recalculate_skylight() { recalculate_skylight_inner(true); }
    void recalculate_skylight_inner(bool relight_block);
    void recalculate_blocklight() { recalculate_blocklight_impl(true); }
    void update_lighting_at(unsigned lx, unsigned y, unsigned lz, std::uint16_t old_state,
                            std::uint16_t new_state);
    std::uint8_t column_skylight_from_above(unsigned lx, unsigned y, unsigned lz) const;
    ChunkSection& ensure_section_for_block_light(std::size_t index);

    // The 1.8.9 chunk-data payload (primary bit mask and data bytes).
    ChunkPayload encode_1_8_9_chunk_data(bool ground_up, bool sky_light) const;

    // Raises last_access_ms to `now` when it is at least `threshold_ms` stale
    // or still 0.
    void refresh_access(std::uint64_t threshold_ms = 1000);

private:
    void recalculate_blocklight_impl(bool create_sections);
    void incremental_sky(unsigned lx, unsigned y, unsigned lz, std::uint8_t old_op,
                         std::uint8_t new_op);
    void incremental_block(unsigned lx, unsigned y, unsigned lz, std::uint8_t old_op,
                           std::uint8_t new_op, std::uint8_t old_em, std::uint8_t new_em);
    ChunkSection& fresh_section(std::size_t index);
    bool remove_entities_at(std::int32_t wx, std::int32_t wy, std::int32_t wz);
};

}  // namespace orvane::world
