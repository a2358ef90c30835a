// ChunkPosSet: a set of chunk positions kept in one flat array, with an
// open-addressing index of slots beside it. A walk over the set reads memory
// in order (the syncs copy a player's loaded chunks many times a second);
// membership probes a small array whose slots hold the positions themselves,
// so a probe reads one place, not the slot and then the array. Erasing moves
// the last position into the gap, so walk order is not stable. Positions
// near the set's middle are also kept as bits of a small window, which a
// membership test reads instead of the index.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "orvane/types/position.hpp"

namespace orvane::world {

struct ChunkPosHash {
    // Randomly seeded per set.
    std::size_t operator()(const types::ChunkPos& p) const noexcept {
        std::uint64_t h = ((std::uint64_t{static_cast<std::uint32_t>(p.x)} << 32) |
                           static_cast<std::uint32_t>(p.z)) ^
                          seed;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
    std::uint64_t seed = 0;
};

class ChunkPosSet {
public:
    using value_type = types::ChunkPos;
    using const_iterator = std::vector<types::ChunkPos>::const_iterator;
    using iterator = const_iterator;

    ChunkPosSet() = default;
    explicit ChunkPosSet(ChunkPosHash hash) : hash_(hash) {}
    ChunkPosSet(const ChunkPosSet&) = default;
    ChunkPosSet& operator=(const ChunkPosSet&) = default;
    // A set moved from is left empty.
    ChunkPosSet(ChunkPosSet&& other) noexcept;
    ChunkPosSet& operator=(ChunkPosSet&& other) noexcept;

    const_iterator begin() const { return dense_.begin(); }
    const_iterator end() const { return dense_.end(); }
    std::size_t size() const { return dense_.size(); }
    bool empty() const { return dense_.empty(); }
    bool contains(types::ChunkPos p) const {
        const auto x = static_cast<std::uint64_t>(std::int64_t{p.x} - window_.x);
        const auto z = static_cast<std::uint64_t>(std::int64_t{p.z} - window_.z);
        if (x < kWindow && z < kWindow) return (window_.rows[x] >> z) & 1;
        return window_.outside != 0 && slot_of(p) != kNone;
    }
    std::size_t count(types::ChunkPos p) const { return contains(p) ? 1 : 0; }

    // True when `p` was new.
    bool insert(types::ChunkPos p);
    template <class It>
    void insert(It first, It last) {
        for (; first != last; ++first) insert(*first);
    }
    std::size_t erase(types::ChunkPos p);
    void clear();

    // Where `p` stands in the walk order, or size() when absent. Inserting
    // appends; erasing moves the last position into the freed place.
    std::size_t index_of(types::ChunkPos p) const {
        const std::size_t slot = slot_of(p);
        return slot == kNone ? dense_.size() : index_[slot].dense;
    }

    static constexpr std::uint64_t kWindow = 64;
    // The bits a membership test reads first: the window's low corner, its
    // rows (row x - corner, bit z - corner) and how many positions lie beyond
    // it. A copy of these answers for the window as the set does.
    std::int64_t window_x() const { return window_.x; }
    std::int64_t window_z() const { return window_.z; }
    const std::array<std::uint64_t, kWindow>& window_rows() const { return window_.rows; }
    std::size_t outside_window() const { return window_.outside; }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    static constexpr std::size_t kNone = SIZE_MAX;

    struct Slot {
        types::ChunkPos pos;
        std::uint32_t dense = kEmpty;  // where pos stands in dense_; kEmpty: a free slot
    };

    // Every position held within kWindow x kWindow of a corner near the
    // positions' mean, one bit each. A view square (33 wide at most) fits in
    // it, so testing a nearby position reads a word of these 512 bytes, on
    // lines of their own, rather than a slot of an index many times that size:
    // the tests of a crossing player's trackers, each in another player's set,
    // then find what they read in cache far more often.
    struct alignas(64) Window {
        std::int64_t x = 0, z = 0;                  // the low corner
        std::size_t outside = 0;                    // positions held beyond the window
        std::int64_t sum_x = 0, sum_z = 0;          // of every position held, for the mean
        std::array<std::uint64_t, kWindow> rows{};  // rows[x - corner] bit (z - corner)
    };

    std::size_t home(types::ChunkPos p) const { return hash_(p) & (index_.size() - 1); }
    std::size_t slot_of(types::ChunkPos p) const;  // index slot holding p, or kNone
    void rebuild(std::size_t capacity);
    // Sets or clears p's bit; false when p lies beyond the window.
    bool mark(types::ChunkPos p, bool held);
    // Moves the window's corner to where the positions' mean puts it, when that
    // differs, and marks the positions again.
    void recentre_window();
    void forget();  // empties the set, dropping its memory

    ChunkPosHash hash_;
    std::vector<types::ChunkPos> dense_;
    std::vector<Slot> index_;  // power-of-two size, at most half full
    Window window_;
};

// A stamp per chunk position, kept beside a ChunkPosSet in the same order: a
// probe costs what the set's costs, with no node to chase.
class ChunkStampMap {
public:
    class const_iterator {
    public:
        using value_type = std::pair<types::ChunkPos, std::uint64_t>;
        const_iterator(const ChunkStampMap* map, std::size_t i) : map_(map), i_(i) {}
        value_type operator*() const { return {map_->keys_.begin()[i_], map_->stamps_[i_]}; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        const ChunkStampMap* map_;
        std::size_t i_;
    };

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, stamps_.size()}; }
    std::size_t size() const { return stamps_.size(); }
    bool empty() const { return stamps_.empty(); }
    bool contains(types::ChunkPos p) const { return keys_.contains(p); }
    // The stamp of `p`, or null when it has none.
    const std::uint64_t* find_stamp(types::ChunkPos p) const {
        const std::size_t i = keys_.index_of(p);
        return i == stamps_.size() ? nullptr : &stamps_[i];
    }
    std::uint64_t at(types::ChunkPos p) const;  // throws std::out_of_range when absent
    // No stamp held is above this (the largest given since the last clear; 0 after it), so a
    // question every old enough stamp answers the same needs no probe.
    std::uint64_t newest_stamp() const { return newest_; }

    void insert_or_assign(types::ChunkPos p, std::uint64_t stamp) {
        if (keys_.insert(p))
            stamps_.push_back(stamp);
        else
            stamps_[keys_.index_of(p)] = stamp;
        newest_ = std::max(newest_, stamp);
    }
    std::size_t erase(types::ChunkPos p);
    void clear() {
        keys_.clear();
        stamps_.clear();
        newest_ = 0;
    }

private:
    ChunkPosSet keys_;
    std::vector<std::uint64_t> stamps_;  // stamps_[i] belongs to the set's i-th position
    std::uint64_t newest_ = 0;
};

}  // namespace orvane::world
