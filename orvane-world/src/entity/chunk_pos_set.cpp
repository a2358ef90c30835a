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

bool ChunkPosSet::insert(types::ChunkPos p) {
    if (contains(p)) return false;
    if ((dense_.size() + 1) * 2 > index_.size())
        rebuild(std::max<std::size_t>(16, index_.size() * 2));
    const std::size_t mask = index_.size() - 1;
    std::size_t i = home(p);
    while (index_[i].dense != kEmpty) i = (i + 1) & mask;
    index_[i] = {p, static_cast<std::uint32_t>(dense_.size())};
    dense_.push_back(p);
    return true;
}

std::size_t ChunkPosSet::erase(types::ChunkPos p) {
    std::size_t hole = slot_of(p);
    if (hole == kNone) return 0;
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
