// UuidSet: a set of uuids in one open-addressed array. Every player keeps
// one of the tab entries it was sent, about one per player online, and every
// join or leave changes one entry in each of them: an insert or an erase is
// a probe or two, never a shift of the whole array, and an entry takes a
// slot of the uuid's 16 bytes and no node of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "orvane/common/uuid.hpp"

namespace orvane::server {

class UuidSet {
public:
    // Walks the entries in no particular order.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = common::Uuid;
        using difference_type = std::ptrdiff_t;
        using pointer = const common::Uuid*;
        using reference = const common::Uuid&;

        const_iterator() = default;
        reference operator*() const { return set_->slots_[i_]; }
        pointer operator->() const { return &set_->slots_[i_]; }
        const_iterator& operator++() {
            ++i_;
            skip();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.i_ == b.i_;
        }

    private:
        friend class UuidSet;
        const_iterator(const UuidSet* set, std::size_t i) : set_(set), i_(i) { skip(); }
        void skip() {
            while (i_ < set_->used_.size() && !set_->used_[i_]) ++i_;
        }
        const UuidSet* set_ = nullptr;
        std::size_t i_ = 0;
    };

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, used_.size()}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    bool contains(const common::Uuid& u) const {
        if (size_ == 0) return false;
        for (std::size_t i = home(u);; i = next(i)) {
            if (!used_[i]) return false;
            if (slots_[i] == u) return true;
        }
    }

    // True when `u` was new.
    bool insert(const common::Uuid& u) {
        if (contains(u)) return false;
        // At most three quarters full, so a miss ends within a few slots.
        if (4 * (size_ + 1) > 3 * used_.size()) grow();
        place(u);
        ++size_;
        return true;
    }

    void insert_all(const std::vector<common::Uuid>& more) {
        reserve(size_ + more.size());
        for (const auto& u : more) insert(u);
    }

    std::size_t erase(const common::Uuid& u) {
        if (size_ == 0) return 0;
        std::size_t i = home(u);
        for (;; i = next(i)) {
            if (!used_[i]) return 0;
            if (slots_[i] == u) break;
        }
        // Entries after the hole move back when the hole lies on their way
        // from home: every probe still ends at the first free slot.
        for (std::size_t j = next(i);; j = next(j)) {
            if (!used_[j]) break;
            const std::size_t h = home(slots_[j]);
            const bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (between) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        used_[i] = 0;
        --size_;
        return 1;
    }

    void swap(UuidSet& other) noexcept {
        slots_.swap(other.slots_);
        used_.swap(other.used_);
        std::swap(size_, other.size_);
    }

    void clear() {
        std::vector<common::Uuid>().swap(slots_);
        std::vector<std::uint8_t>().swap(used_);
        size_ = 0;
    }

private:
    std::size_t home(const common::Uuid& u) const {
        const std::uint64_t h = std::hash<common::Uuid>{}(u) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(h >> 32) & (used_.size() - 1);
    }
    std::size_t next(std::size_t i) const { return (i + 1) & (used_.size() - 1); }

    void place(const common::Uuid& u) {
        std::size_t i = home(u);
        while (used_[i]) i = next(i);
        slots_[i] = u;
        used_[i] = 1;
    }

    void reserve(std::size_t count) {
        if (4 * count <= 3 * used_.size()) return;
        std::size_t cap = used_.empty() ? 16 : used_.size();
        while (4 * count > 3 * cap) cap *= 2;
        rehash(cap);
    }
    void grow() { rehash(used_.empty() ? 16 : 2 * used_.size()); }

    void rehash(std::size_t cap) {
        std::vector<common::Uuid> old_slots(cap);
        std::vector<std::uint8_t> old_used(cap, 0);
        old_slots.swap(slots_);
        old_used.swap(used_);
        for (std::size_t i = 0; i < old_used.size(); ++i)
            if (old_used[i]) place(old_slots[i]);
    }

    std::vector<common::Uuid> slots_;
    std::vector<std::uint8_t> used_;  // 1 where slots_ holds an entry
    std::size_t size_ = 0;
};

}  // namespace orvane::server
