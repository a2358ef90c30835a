// A player's loaded chunks copied out of its state in one allocation, for
// the many membership tests made after the state lock is gone: a bitmap of
// their bounding box, or a sorted list when they are scattered.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "orvane/types/position.hpp"
#include "orvane/world/chunk_pos_set.hpp"

namespace orvane::server {

class ChunkLookup {
public:
    ChunkLookup() = default;
    template <class Set>
    explicit ChunkLookup(const Set& chunks) {
        assign(chunks);
    }

    // Copies `chunks` (each position once, as a set holds it) in, reusing this lookup's memory.
    template <class Set>
    void assign(const Set& chunks) {
        bits_.clear();
        sorted_.clear();
        full_ = false;
        window_ = false;
        if (chunks.empty()) return;
        std::int64_t min_x = INT64_MAX, min_z = INT64_MAX, max_x = INT64_MIN, max_z = INT64_MIN;
        for (const auto& p : chunks) {
            min_x = std::min<std::int64_t>(min_x, p.x);
            max_x = std::max<std::int64_t>(max_x, p.x);
            min_z = std::min<std::int64_t>(min_z, p.z);
            max_z = std::max<std::int64_t>(max_z, p.z);
        }
        const std::int64_t w = max_x - min_x + 1, h = max_z - min_z + 1;
        min_x_ = min_x;
        min_z_ = min_z;
        w_ = w;
        h_ = h;
        // As many distinct chunks as their box has places fill it: the usual
        // view square, which the box answers for without a bitmap.
        if (w <= static_cast<std::int64_t>(chunks.size()) &&
            h <= static_cast<std::int64_t>(chunks.size()) &&
            w * h == static_cast<std::int64_t>(chunks.size())) {
            full_ = true;
            return;
        }
        // A view square with holes; scattered chunks are kept sorted instead.
        if (w <= 4096 && h <= 4096 && w * h <= 4 * static_cast<std::int64_t>(chunks.size()) + 64) {
            bits_.assign(static_cast<std::size_t>(w * h), 0);
            for (const auto& p : chunks) bits_[index(p.x - min_x, p.z - min_z)] = 1;
            return;
        }
        sorted_.assign(chunks.begin(), chunks.end());
        std::sort(sorted_.begin(), sorted_.end());
    }

    // The set's own window of bits is copied, and only the positions beyond
    // it are walked: a crossing copies a view square with holes several
    // times, where a walk over every position to build a bitmap cost more
    // than the rest of the copy's use.
    void assign(const world::ChunkPosSet& chunks) {
        bits_.clear();
        sorted_.clear();
        full_ = false;
        window_ = true;
        min_x_ = chunks.window_x();
        min_z_ = chunks.window_z();
        rows_ = chunks.window_rows();
        if (chunks.outside_window() == 0) return;
        for (const auto& p : chunks)
            if (!in_window(p)) sorted_.push_back(p);
        std::sort(sorted_.begin(), sorted_.end());
    }

    bool contains(types::ChunkPos p) const {
        if (window_) {
            if (in_window(p)) return (rows_[window_x(p)] >> window_z(p)) & 1;
            return !sorted_.empty() && std::binary_search(sorted_.begin(), sorted_.end(), p);
        }
        if (full_ || !bits_.empty()) {
            const std::int64_t x = std::int64_t{p.x} - min_x_, z = std::int64_t{p.z} - min_z_;
            if (x < 0 || z < 0 || x >= w_ || z >= h_) return false;
            return full_ || bits_[index(x, z)] != 0;
        }
        return std::binary_search(sorted_.begin(), sorted_.end(), p);
    }

private:
    static constexpr std::uint64_t kWindow = world::ChunkPosSet::kWindow;

    std::size_t index(std::int64_t x, std::int64_t z) const {
        return static_cast<std::size_t>(x * h_ + z);
    }
    std::uint64_t window_x(types::ChunkPos p) const {
        return static_cast<std::uint64_t>(std::int64_t{p.x} - min_x_);
    }
    std::uint64_t window_z(types::ChunkPos p) const {
        return static_cast<std::uint64_t>(std::int64_t{p.z} - min_z_);
    }
    bool in_window(types::ChunkPos p) const {
        return window_x(p) < kWindow && window_z(p) < kWindow;
    }

    std::int64_t min_x_ = 0, min_z_ = 0, w_ = 0, h_ = 0;
    bool full_ = false;    // every place of the box is held
    bool window_ = false;  // rows_ holds a set's window at min_x_, min_z_; sorted_ the rest
    std::array<std::uint64_t, kWindow> rows_{};
    std::vector<std::uint8_t> bits_;
    std::vector<types::ChunkPos> sorted_;
};

}  // namespace orvane::server
