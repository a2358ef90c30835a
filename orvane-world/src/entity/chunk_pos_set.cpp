// The flat chunk position set: linear probing, deletion by backward shift;
// and the stamp map that follows its order.
#include "orvane/world/chunk_pos_set.hpp"

#include <algorithm>
#include <stdexcept>

namespace orvane::world {

std::size_t ChunkPosSet::slot_of(types::ChunkPos p) const {
    if (dense_.empty()) return kNone;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = home(p);; i = (i + 1) & mask) {
        const Slot& s = index_[i];
        if (s.dense == kEmpty) return kNone;
        if (s.pos == p) return i;
    }
}

void ChunkPosSet::rebuild(std::size_t capacity) {
    index_.assign(capacity, Slot{});
    const std::size_t mask = capacity - 1;
    for (std::size_t d = 0; d < dense_.size(); ++d) {
        std::size_t i = home(dense_[d]);
        while (index_[i].dense != kEmpty) i = (i + 1) & mask;
        index_[i] = {dense_[d], static_cast<std::uint32_t>(d)};
    }
}

namespace {

// The corner that puts `mean` 24 to 40 positions in: a square of radius 23
// about it fits. Corners fall on a grid of 16, so a walking player's set
// moves its window once every 16 chunks or so.
std::int64_t window_corner(std::int64_t mean) {
    const std::int64_t at = mean + 8;
    const std::int64_t floor16 = (at >= 0 ? at : at - 15) / 16 * 16;
    return floor16 - 32;
}

std::int64_t floor_mean(std::int64_t sum, std::size_t n) {
    const auto d = static_cast<std::int64_t>(n);
    return sum >= 0 ? sum / d : -((-sum + d - 1) / d);
}

}  // namespace

ChunkPosSet::ChunkPosSet(ChunkPosSet&& other) noexcept
    : hash_(other.hash_),
      dense_(std::move(other.dense_)),
      index_(std::move(other.index_)),
      window_(other.window_) {
    other.forget();
}

ChunkPosSet& ChunkPosSet::operator=(ChunkPosSet&& other) noexcept {
    if (this == &other) return *this;
    hash_ = other.hash_;
    dense_ = std::move(other.dense_);
    index_ = std::move(other.index_);
    window_ = other.window_;
    other.forget();
    return *this;
}

void ChunkPosSet::forget() {
    // The bits would otherwise still answer for the positions moved out.
    dense_.clear();
    index_.clear();
    window_ = Window{};
}

bool ChunkPosSet::mark(types::ChunkPos p, bool held) {
    const auto x = static_cast<std::uint64_t>(std::int64_t{p.x} - window_.x);
    const auto z = static_cast<std::uint64_t>(std::int64_t{p.z} - window_.z);
    if (x >= kWindow || z >= kWindow) return false;
    const std::uint64_t bit = std::uint64_t{1} << z;
    window_.rows[x] = held ? window_.rows[x] | bit : window_.rows[x] & ~bit;
    return true;
}

void ChunkPosSet::recentre_window() {
    const std::int64_t x = window_corner(floor_mean(window_.sum_x, dense_.size()));
    const std::int64_t z = window_corner(floor_mean(window_.sum_z, dense_.size()));
    if (x == window_.x && z == window_.z) return;
    window_.x = x;
    window_.z = z;
    window_.rows.fill(0);
    window_.outside = 0;
    for (const auto& q : dense_) window_.outside += mark(q, true) ? 0 : 1;
}

bool ChunkPosSet::insert(types::ChunkPos p) {
    if (contains(p)) return false;
    if (dense_.empty()) {
        // Nothing is marked: the window moves to the first position for free.
        window_.x = window_corner(p.x);
        window_.z = window_corner(p.z);
    }
    if ((dense_.size() + 1) * 2 > index_.size())
        rebuild(std::max<std::size_t>(16, index_.size() * 2));
    const std::size_t mask = index_.size() - 1;
    std::size_t i = home(p);
    while (index_[i].dense != kEmpty) i = (i + 1) & mask;
    index_[i] = {p, static_cast<std::uint32_t>(dense_.size())};
    dense_.push_back(p);
    window_.sum_x += p.x;
    window_.sum_z += p.z;
    if (!mark(p, true)) {
        ++window_.outside;
        // Only a position beyond the window can move it: a set that stays
        // put is never marked again.
        recentre_window();
    }
    return true;
}

std::size_t ChunkPosSet::erase(types::ChunkPos p) {
    std::size_t hole = slot_of(p);
    if (hole == kNone) return 0;
    if (!mark(p, false)) --window_.outside;
    window_.sum_x -= p.x;
    window_.sum_z -= p.z;
    const std::uint32_t gone = index_[hole].dense;
    // Close the hole: pull back each later entry of the run that may sit in it.
    const std::size_t mask = index_.size() - 1;
    for (std::size_t j = (hole + 1) & mask; index_[j].dense != kEmpty; j = (j + 1) & mask) {
        const std::size_t k = home(index_[j].pos);
        // The entry at j may move to the hole unless its home lies cyclically in (hole, j].
        const bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
        if (stays) continue;
        index_[hole] = index_[j];
        hole = j;
    }
    index_[hole] = Slot{};
    // Move the last position into the freed dense slot.
    const auto last = static_cast<std::uint32_t>(dense_.size() - 1);
    if (gone != last) {
        dense_[gone] = dense_[last];
        std::size_t i = home(dense_[gone]);
        while (index_[i].dense != last) i = (i + 1) & mask;
        index_[i].dense = gone;
    }
    dense_.pop_back();
    return 1;
}

void ChunkPosSet::clear() {
    dense_.clear();
    std::fill(index_.begin(), index_.end(), Slot{});
    window_.rows.fill(0);
    window_.outside = 0;
    window_.sum_x = 0;
    window_.sum_z = 0;
}

std::uint64_t ChunkStampMap::at(types::ChunkPos p) const {
    const std::uint64_t* stamp = find_stamp(p);
    if (!stamp) throw std::out_of_range("ChunkStampMap::at: no such chunk");
    return *stamp;
}

std::size_t ChunkStampMap::erase(types::ChunkPos p) {
    const std::size_t i = keys_.index_of(p);
    if (i == stamps_.size()) return 0;
    keys_.erase(p);
    // The set moved its last position into place i: the stamps follow.
    stamps_[i] = stamps_.back();
    stamps_.pop_back();
    return 1;
}

}  // namespace orvane::world
