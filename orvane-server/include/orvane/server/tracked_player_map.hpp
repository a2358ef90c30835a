// TrackedPlayerMap: the players a viewer has spawned (uuid -> entity id),
// with its size mirrored into an atomic its holder keeps in a DenseCount, so
// a scan over every viewer of a world can pass over the full ones without
// taking each one's lock or reading its record.
//
// The entries sit in one flat array (a walk reads memory in order; the
// crowded ranking and the despawn on unloading chunks walk it), found by uuid
// through a flat open-addressed index of their slots (a probe reads one small
// array and the entry, with no node to chase); erasing moves the last entry into the gap,
// so walk order is not stable. Each entry may keep a weak handle to the record
// it was linked to, so a walk can reach the tracked players without looking
// each one up in the registry.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/types/game.hpp"

namespace orvane::server {

class ConnectedPlayer;

// The most players a crowded world's viewer tracks.
inline constexpr std::size_t kTrackedPlayerCap = 64;

// A count in one process-wide dense array: a scan over a world's viewers reads
// their counts from a few cache lines instead of one line of each record.
// Slots freed by gone records are handed out again. Each slot also has a bit,
// raised while its count is at the cap, so a pass can find the viewers with
// room among a world's thousand by a few words of bits.
class DenseCount {
public:
    DenseCount();
    ~DenseCount();
    DenseCount(const DenseCount&) = delete;
    DenseCount& operator=(const DenseCount&) = delete;

    std::atomic<std::uint32_t>* get() const { return slot_; }
    std::uint32_t load(std::memory_order order = std::memory_order_seq_cst) const {
        return slot_->load(order);
    }
    // The slot's place in the array: its bit is bit index() % 64 of full_word(index() / 64).
    std::uint32_t index() const { return index_; }
    void mark_full(bool full) const;
    // The full bits of slots 64 * word to 64 * word + 63; a word no live slot
    // was ever handed out in reads as zero.
    static std::uint64_t full_word(std::size_t word);

private:
    std::atomic<std::uint32_t>* slot_;
    std::uint32_t index_;
};

class TrackedPlayerMap {
public:
    using value_type = std::pair<common::Uuid, types::EntityId>;
    using Entries = std::vector<value_type>;
    using Map = std::unordered_map<common::Uuid, types::EntityId>;
    using iterator = Entries::iterator;
    using const_iterator = Entries::const_iterator;
    using Record = std::weak_ptr<ConnectedPlayer>;

    explicit TrackedPlayerMap(std::atomic<std::uint32_t>* size_mirror) : mirror_(size_mirror) {}
    // Mirrored into `count`, whose full bit is raised while the map holds `full_at` or more.
    TrackedPlayerMap(const DenseCount& count, std::size_t full_at)
        : mirror_(count.get()), full_mark_(&count), full_at_(full_at) {}
    TrackedPlayerMap(const TrackedPlayerMap&) = delete;
    TrackedPlayerMap& operator=(const TrackedPlayerMap&) = delete;
    // Entries without records.
    TrackedPlayerMap& operator=(const Map& entries) {
        drop_all();
        for (const auto& [uuid, id] : entries) add(uuid, id, {});
        publish();
        return *this;
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(const common::Uuid& uuid) const { return position_of(uuid) != kNone; }
    iterator find(const common::Uuid& uuid) {
        const std::size_t at = position_of(uuid);
        return at == kNone ? end() : begin() + index_[at];
    }
    const_iterator find(const common::Uuid& uuid) const {
        const std::size_t at = position_of(uuid);
        return at == kNone ? end() : begin() + index_[at];
    }
    // The record the entry was linked with; empty when none was given.
    const Record& record(const_iterator it) const { return records_[slot_of(it)]; }

    // An entry already there is left as it is (its record too).
    std::pair<iterator, bool> emplace(const common::Uuid& uuid, types::EntityId id,
                                      Record record = {}) {
        auto r = add(uuid, id, std::move(record));
        publish();
        return r;
    }
    types::EntityId& operator[](const common::Uuid& uuid) {
        return emplace(uuid, types::EntityId{}).first->second;
    }
    // The next entry to visit: the one moved into the gap, or end().
    iterator erase(const_iterator it) {
        const std::size_t slot = slot_of(it);
        unindex(position_of(entries_[slot].first));
        if (slot + 1 != entries_.size()) {
            index_[position_of(entries_.back().first)] = static_cast<std::uint32_t>(slot);
            entries_[slot] = std::move(entries_.back());
            records_[slot] = std::move(records_.back());
        }
        entries_.pop_back();
        records_.pop_back();
        publish();
        return begin() + static_cast<std::ptrdiff_t>(slot);
    }
    iterator erase(iterator it) { return erase(const_iterator(it)); }
    std::size_t erase(const common::Uuid& uuid) {
        auto it = find(uuid);
        if (it == end()) return 0;
        erase(it);
        return 1;
    }
    void clear() {
        drop_all();
        publish();
    }
    // Every entry, leaving the map empty.
    Entries take() {
        Entries out;
        out.swap(entries_);
        drop_all();
        publish();
        return out;
    }

private:
    std::size_t slot_of(const_iterator it) const {
        return static_cast<std::size_t>(it - entries_.begin());
    }
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    static constexpr std::size_t kNone = SIZE_MAX;

    std::size_t home(const common::Uuid& uuid) const {
        return static_cast<std::size_t>((std::hash<common::Uuid>{}(uuid) * 0x9E3779B97F4A7C15ULL) >>
                                        shift_);
    }
    // The index position holding `uuid`, or kNone.
    std::size_t position_of(const common::Uuid& uuid) const {
        if (entries_.empty()) return kNone;
        const std::size_t mask = index_.size() - 1;
        for (std::size_t i = home(uuid);; i = (i + 1) & mask) {
            const std::uint32_t slot = index_[i];
            if (slot == kEmpty) return kNone;
            if (entries_[slot].first == uuid) return i;
        }
    }
    // Empties index position `hole`, pulling back the later entries of its run (linear probing).
    void unindex(std::size_t hole) {
        const std::size_t mask = index_.size() - 1;
        for (std::size_t j = (hole + 1) & mask; index_[j] != kEmpty; j = (j + 1) & mask) {
            const std::size_t k = home(entries_[index_[j]].first);
            // The entry at j stays unless its home lies cyclically outside (hole, j].
            const bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
            if (stays) continue;
            index_[hole] = index_[j];
            hole = j;
        }
        index_[hole] = kEmpty;
    }
    void place(std::size_t slot) {
        const std::size_t mask = index_.size() - 1;
        std::size_t i = home(entries_[slot].first);
        while (index_[i] != kEmpty) i = (i + 1) & mask;
        index_[i] = static_cast<std::uint32_t>(slot);
    }
    // At most half full: a power of two at least 16 and twice the entries.
    void reserve_index(std::size_t entries) {
        if (entries * 2 <= index_.size()) return;
        std::size_t cap = std::max<std::size_t>(16, index_.size() * 2);
        while (cap < entries * 2) cap *= 2;
        index_.assign(cap, kEmpty);
        shift_ = 64;
        for (std::size_t c = cap; c > 1; c >>= 1) --shift_;
        for (std::size_t slot = 0; slot < entries_.size(); ++slot) place(slot);
    }
    std::pair<iterator, bool> add(const common::Uuid& uuid, types::EntityId id, Record record) {
        if (const std::size_t at = position_of(uuid); at != kNone)
            return {begin() + index_[at], false};
        reserve_index(entries_.size() + 1);
        entries_.emplace_back(uuid, id);
        place(entries_.size() - 1);
        records_.push_back(std::move(record));
        return {std::prev(end()), true};
    }
    void drop_all() {
        entries_.clear();
        records_.clear();
        std::fill(index_.begin(), index_.end(), kEmpty);
    }
    void publish() {
        mirror_->store(static_cast<std::uint32_t>(entries_.size()), std::memory_order_relaxed);
        if (full_mark_ != nullptr && (entries_.size() >= full_at_) != full_) {
            full_ = !full_;
            full_mark_->mark_full(full_);
        }
    }

    Entries entries_;
    std::vector<Record> records_;       // records_[i] belongs to entries_[i]
    std::vector<std::uint32_t> index_;  // slots in entries_; power-of-two size, at most half full
    unsigned shift_ = 64;               // 64 - log2(index_.size())
    std::atomic<std::uint32_t>* mirror_;
    const DenseCount* full_mark_ = nullptr;
    std::size_t full_at_ = 0;
    bool full_ = false;  // as last marked
};

}  // namespace orvane::server
