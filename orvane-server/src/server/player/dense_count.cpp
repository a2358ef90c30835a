// The dense array behind DenseCount: blocks that are never moved or freed, so
// a slot's address stays good while a world list points at it.
#include <memory>
#include <mutex>
#include <vector>

#include "orvane/server/tracked_player_map.hpp"

namespace orvane::server {

namespace {

constexpr std::size_t kBlockSlots = 1024;

struct Arena {
    std::mutex mutex;  // a leaf: nothing is taken under it
    std::vector<std::unique_ptr<std::atomic<std::uint32_t>[]>> blocks;
    // The lowest slots are handed out first, so the live ones stay close together.
    std::vector<std::atomic<std::uint32_t>*> free;
};

// Never destroyed: a record may be released after static destructors ran.
Arena& arena() {
    static Arena* const a = new Arena;
    return *a;
}

}  // namespace

DenseCount::DenseCount() {
    Arena& a = arena();
    std::lock_guard lock(a.mutex);
    if (a.free.empty()) {
        auto block = std::make_unique<std::atomic<std::uint32_t>[]>(kBlockSlots);
        a.free.reserve(kBlockSlots);
        for (std::size_t i = kBlockSlots; i-- > 0;) a.free.push_back(&block[i]);
        a.blocks.push_back(std::move(block));
    }
    slot_ = a.free.back();
    a.free.pop_back();
    slot_->store(0, std::memory_order_relaxed);
}

DenseCount::~DenseCount() {
    Arena& a = arena();
    std::lock_guard lock(a.mutex);
    a.free.push_back(slot_);
}

}  // namespace orvane::server
