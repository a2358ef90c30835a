// A small set of player records by address, for a pass that asks it once
// per player of a long list: a probe is a hash and one or two slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::server {

class ConnectedPlayer;

// Open-addressed, at most half full; never reads through the addresses.
class RecordSet {
public:
    RecordSet() = default;
    explicit RecordSet(std::size_t count) { reset(count); }
    // Empty, with room for `count` records; keeps its storage.
    void reset(std::size_t count) {
        std::size_t cap = 16;
        while (cap < 2 * count) cap *= 2;
        slots_.assign(cap, nullptr);
        mask_ = cap - 1;
    }
    // False when it was there already.
    bool insert(const ConnectedPlayer* p) {
        for (std::size_t i = home(p);; i = (i + 1) & mask_) {
            if (slots_[i] == p) return false;
            if (slots_[i] != nullptr) continue;
            slots_[i] = p;
            return true;
        }
    }
    bool contains(const ConnectedPlayer* p) const {
        for (std::size_t i = home(p);; i = (i + 1) & mask_) {
            if (slots_[i] == p) return true;
            if (slots_[i] == nullptr) return false;
        }
    }

private:
    std::size_t home(const ConnectedPlayer* p) const {
        const auto h =
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(h >> 32) & mask_;
    }
    std::vector<const ConnectedPlayer*> slots_;
    std::size_t mask_ = 0;
};

}  // namespace orvane::server
