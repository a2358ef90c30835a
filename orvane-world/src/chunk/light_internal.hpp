// Shared helpers of the light computations: the ring-buffer queue, the
// per-thread scratch records and the neighbour rules.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "orvane/world/block.hpp"
#include "orvane/world/chunk.hpp"

namespace orvane::world::light {

// First-in first-out ring buffer that keeps its storage between operations.
template <class T>
class Fifo {
public:
    // The capacity must be at least 1: positions are taken modulo the buffer size, and growing
    // doubles it.
    explicit Fifo(std::size_t cap) : buf_(cap) {}
    void clear() { head_ = count_ = 0; }
    bool empty() const { return count_ == 0; }
    void push(const T& v) {
        // Growing before the write keeps the oldest entry from being overwritten.
        if (count_ == buf_.size()) grow();
        buf_[(head_ + count_) % buf_.size()] = v;
        ++count_;
    }
    // The queue must not be empty; this is not checked, and count_ would wrap around.
    T pop() {
        T v = buf_[head_];
        head_ = (head_ + 1) % buf_.size();
        --count_;
        return v;
    }
    // Discards any queued entries, so callers drain the queue first. It gives back memory after an
    // unusually large spread.
    void shrink(std::size_t above, std::size_t to) {
        if (buf_.size() > above) {
            std::vector<T>(to).swap(buf_);
            head_ = count_ = 0;
        }
    }

private:
    // Copies the entries in queue order to the front. With size 4, head 3 and four entries, slots
    // 3, 0, 1, 2 become 0, 1, 2, 3.
    void grow() {
        std::vector<T> next(buf_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) next[i] = buf_[(head_ + i) % buf_.size()];
        buf_.swap(next);
        head_ = 0;
    }
    std::vector<T> buf_;
    std::size_t head_ = 0, count_ = 0;
};

// Both buffers hold one byte per block, 16 * 16 * 256, at y * 256 + z * 16 + x. Contents survive
// between uses.
struct SkylightScratch {
    std::vector<std::uint8_t> opacity = std::vector<std::uint8_t>(65536, 0);
    std::vector<std::uint8_t> light = std::vector<std::uint8_t>(65536, 15);
    Fifo<std::uint32_t> queue{512};
    bool borrowed = false;
};

struct BlocklightScratch {
    std::vector<std::uint8_t> light = std::vector<std::uint8_t>(65536, 0);
    Fifo<std::uint32_t> queue{256};
    bool borrowed = false;
};

// The level is the one the cell had before it was lowered, which the removal loop compares with
// its neighbours.
struct Removal {
    std::uint8_t x, y, z, level;
};
// Carries no level, because the spread reads the current one from the chunk.
struct Add {
    std::uint8_t x, y, z;
};

struct IncrementalLightScratch {
    Fifo<Removal> removal{256};
    Fifo<Add> add{256};
    // Column-rule values per column, valid while stamp[col] == epoch.
    std::vector<std::uint8_t> columns = std::vector<std::uint8_t>(65536, 0);
    std::array<std::uint32_t, 256> stamp{};
    // Incremented before use, so the first update runs with 1 and matches none of the zeroed
    // stamps.
    std::uint32_t epoch = 0;
    bool borrowed = false;
};

SkylightScratch& sky_scratch();
BlocklightScratch& block_scratch();
IncrementalLightScratch& inc_scratch();

// Exclusive use of one thread's scratch record; nesting is a programming error.
template <class S>
class Borrow {
public:
    explicit Borrow(S& s) : s_(s) {
        if (s_.borrowed) std::abort();
        s_.borrowed = true;
    }
    ~Borrow() { s_.borrowed = false; }
    // A copy would clear the flag while the first holder still uses the record.
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    S* operator->() { return &s_; }

private:
    S& s_;
};

// Needs px and pz below 16 and y below 256, or the fields overlap. Level 15 at x 3, y 64, z 2
// gives 0xF4023.
constexpr std::uint32_t pack(unsigned level, unsigned px, unsigned y, unsigned pz) {
    return (level << 16) | (y << 8) | (pz << 4) | px;
}

// The low four bits of a state play no part in its opacity; 0x0123 is looked up as 0x12.
inline std::uint8_t op_of(std::uint16_t state) {
    return light_opacity(state >> 4);
}
inline std::uint8_t em_of(std::uint16_t state) {
    return light_emission(state >> 4);
}
// A minimum of 1 makes light fade in air too, which bounds how far it spreads.
inline int cost(std::uint8_t op) {
    return op < 1 ? 1 : op;
}

struct Offset {
    int dx, dy, dz;
};
// +x, -x, +y, -y, +z, -z
constexpr Offset kNeighbours[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                   {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};

inline bool inside(int px, int y, int pz) {
    return px >= 0 && px < 16 && pz >= 0 && pz < 16 && y >= 0 && y < 256;
}

// Reads 4096 levels and puts the even index in the low half of each byte: 7 and 12 become 0xC7.
inline void pack_nibbles(NibbleArray& dst, const std::uint8_t* src) {
    for (std::size_t i = 0; i < 2048; ++i)
        dst.bytes[i] = static_cast<std::uint8_t>((src[2 * i] & 15) | ((src[2 * i + 1] & 15) << 4));
}

// The column rule for every y of one column, written into out[0..255].
inline void column_rule(const Chunk& c, unsigned lx, unsigned lz, std::uint8_t* out) {
    // Must stay in step with Chunk::column_skylight_from_above, which applies the same rule to a
    // single y. There is no early end at level 0, as the lower entries of out must be written too.
    int level = 15;
    for (int y = 255; y >= 0; --y) {
        const auto& sec = c.sections[static_cast<std::size_t>(y) >> 4];
        if (!sec) {
            if (level != 15) level = std::max(level - 1, 0);
        } else {
            int op = op_of(sec->states[section_index(lx, static_cast<unsigned>(y), lz)]);
            level = level == 15 ? std::max(15 - op, 0) : std::max(level - cost(op), 0);
        }
        out[y] = static_cast<std::uint8_t>(level);
    }
}

}  // namespace orvane::world::light
