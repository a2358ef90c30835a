// The dense array behind DenseCount: blocks that are never moved or freed, so
// a slot's address stays good while a world list points at it.
#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "orvane/server/tracked_player_map.hpp"

namespace orvane::server {

namespace {

constexpr std::size_t kBlockSlots = 1024;
constexpr std::size_t kBlockWords = kBlockSlots / 64;
// Sixteen million slots: the table of blocks is read without the lock, so it never grows.
constexpr std::size_t kMaxBlocks = 16384;

struct Block {
    std::array<std::atomic<std::uint32_t>, kBlockSlots> counts{};
    std::array<std::atomic<std::uint64_t>, kBlockWords> full{};
};

struct Arena {
    std::mutex mutex;  // a leaf: nothing is taken under it
    std::array<std::atomic<Block*>, kMaxBlocks> blocks{};
    std::size_t block_count = 0;  // under mutex
    // The lowest slots are handed out first, so the live ones stay close together.
    std::vector<std::uint32_t> free;
};

// Never destroyed: a record may be released after static destructors ran.
Arena& arena() {
    static Arena* const a = new Arena;
    return *a;
}

std::atomic<std::uint64_t>& full_word_of(std::uint32_t index) {
    Block* block = arena().blocks[index / kBlockSlots].load(std::memory_order_acquire);
    return block->full[(index % kBlockSlots) / 64];
}

}  // namespace

DenseCount::DenseCount() {
    Arena& a = arena();
    std::lock_guard lock(a.mutex);
    if (a.free.empty()) {
        if (a.block_count == kMaxBlocks) throw std::bad_alloc();
        const auto first = static_cast<std::uint32_t>(a.block_count * kBlockSlots);
        a.blocks[a.block_count++].store(new Block, std::memory_order_release);
        a.free.reserve(kBlockSlots);
        for (std::size_t i = kBlockSlots; i-- > 0;)
            a.free.push_back(first + static_cast<std::uint32_t>(i));
    }
    index_ = a.free.back();
    a.free.pop_back();
    Block* block = a.blocks[index_ / kBlockSlots].load(std::memory_order_relaxed);
    slot_ = &block->counts[index_ % kBlockSlots];
    slot_->store(0, std::memory_order_relaxed);
    // A gone count may have left its slot marked.
    mark_full(false);
}

DenseCount::~DenseCount() {
    Arena& a = arena();
    std::lock_guard lock(a.mutex);
    a.free.push_back(index_);
}

void DenseCount::mark_full(bool full) const {
    const std::uint64_t bit = std::uint64_t{1} << (index_ % 64);
    if (full)
        full_word_of(index_).fetch_or(bit, std::memory_order_relaxed);
    else
        full_word_of(index_).fetch_and(~bit, std::memory_order_relaxed);
}

std::uint64_t DenseCount::full_word(std::size_t word) {
    const std::size_t block = word / kBlockWords;
    if (block >= kMaxBlocks) return 0;
    Block* b = arena().blocks[block].load(std::memory_order_acquire);
    return b ? b->full[word % kBlockWords].load(std::memory_order_relaxed) : 0;
}

}  // namespace orvane::server
