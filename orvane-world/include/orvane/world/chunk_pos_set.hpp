// ChunkPosSet: a set of chunk positions kept in one flat array, with an
// open-addressing index of slots beside it. A walk over the set reads memory
// in order (the syncs copy a player's loaded chunks many times a second);
// membership probes a small array. Erasing moves the last position into the
// gap, so walk order is not stable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "orvane/types/position.hpp"

namespace orvane::world {

struct ChunkPosHash {
    std::size_t operator()(const types::ChunkPos& p) const noexcept;  // randomly seeded per set
    std::uint64_t seed = 0;
};

class ChunkPosSet {
public:
    using value_type = types::ChunkPos;
    using const_iterator = std::vector<types::ChunkPos>::const_iterator;
    using iterator = const_iterator;

    ChunkPosSet() = default;
    explicit ChunkPosSet(ChunkPosHash hash) : hash_(hash) {}

    const_iterator begin() const { return dense_.begin(); }
    const_iterator end() const { return dense_.end(); }
    std::size_t size() const { return dense_.size(); }
    bool empty() const { return dense_.empty(); }
    bool contains(types::ChunkPos p) const { return slot_of(p) != kNone; }
    std::size_t count(types::ChunkPos p) const { return contains(p) ? 1 : 0; }

    // True when `p` was new.
    bool insert(types::ChunkPos p);
    template <class It>
    void insert(It first, It last) {
        for (; first != last; ++first) insert(*first);
    }
    std::size_t erase(types::ChunkPos p);
    void clear();

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    static constexpr std::size_t kNone = SIZE_MAX;

    std::size_t home(types::ChunkPos p) const { return hash_(p) & (index_.size() - 1); }
    std::size_t slot_of(types::ChunkPos p) const;  // index slot holding p, or kNone
    void rebuild(std::size_t capacity);

    ChunkPosHash hash_;
    std::vector<types::ChunkPos> dense_;
    std::vector<std::uint32_t> index_;  // power-of-two size, at most half full
};

}  // namespace orvane::world
