// An in-memory block world for the movement tests and the trace replayer:
// a map of block states, every chunk loaded unless marked otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "orvane/types/position.hpp"
#include "orvane/world/block_lookup.hpp"

namespace orvane::anticheat::testing {

// Answers block lookups from a sparse map of states and a set of chunks marked as unloaded.
// Writers go through set, fill and the chunk calls, and raise a revision; blocks_stamp pairs that
// with a source number unique to the object, so a reader can tell when what it kept is out of
// date. The world name passed to the lookups is ignored: one object is one world.
class VoxelWorld final : public world::BlockLookup {
public:
    VoxelWorld() = default;
    // A copy is a world of its own: its stamps are its own too.
    VoxelWorld(const VoxelWorld& o)
        : blocks_(o.blocks_), unloaded_(o.unloaded_), revision_(o.revision_) {}
    VoxelWorld& operator=(const VoxelWorld& o) {
        blocks_ = o.blocks_;
        unloaded_ = o.unloaded_;
        revision_ = o.revision_;
        // Without a new source, a world at revision 5 assigned from another at revision 5 would
        // keep its old stamp over different blocks.
        source_ = next_source();
        return *this;
    }

    void set(std::int32_t x, std::int32_t y, std::int32_t z, std::uint16_t state) {
        // Raised even when the state written is the one already there.
        ++revision_;
        // State 0 is stored as absence, which get_block reads back as 0.
        if (state == 0)
            blocks_.erase({x, y, z});
        else
            blocks_[{x, y, z}] = state;
    }
    // Fills the inclusive box with one state.
    void fill(std::int32_t x0, std::int32_t y0, std::int32_t z0, std::int32_t x1, std::int32_t y1,
              std::int32_t z1, std::uint16_t state) {
        for (std::int32_t y = y0; y <= y1; ++y)
            for (std::int32_t z = z0; z <= z1; ++z)
                for (std::int32_t x = x0; x <= x1; ++x) set(x, y, z, state);
    }
    // Takes chunk coordinates, not block ones. The blocks stay stored and show again after
    // load_chunk.
    void unload_chunk(std::int32_t cx, std::int32_t cz) {
        ++revision_;
        unloaded_.insert({cx, cz});
    }
    void load_chunk(std::int32_t cx, std::int32_t cz) {
        ++revision_;
        unloaded_.erase({cx, cz});
    }
    void clear() {
        // Counts on rather than restarting, so no earlier stamp can match again.
        ++revision_;
        blocks_.clear();
        unloaded_.clear();
    }
    // Each world its own source: a stamp of one never matches another's.
    world::BlocksStamp blocks_stamp(std::string_view) const override {
        return {source_, revision_};
    }

    std::uint16_t get_block(std::string_view, const types::BlockPos& p) const override {
        // An unloaded chunk reads as 0, like an empty block; only is_chunk_loaded tells them
        // apart.
        if (!loaded(p.x, p.z)) return 0;
        const auto it = blocks_.find({p.x, p.y, p.z});
        return it == blocks_.end() ? 0 : it->second;
    }
    bool is_chunk_loaded(std::string_view, const types::BlockPos& p) const override {
        return loaded(p.x, p.z);
    }
    void sample_box(std::string_view w, std::int32_t x0, std::int32_t y0, std::int32_t z0,
                    std::size_t sx, std::size_t sy, std::size_t sz, std::uint16_t* out,
                    std::size_t out_len) const override {
        // Too small a buffer is left untouched, with no sign to the caller.
        if (out == nullptr || sx * sy * sz > out_len) return;
        // x runs fastest, then z, then y: with sx 2 and sz 3, offset x 1, y 1, z 2 lands at (1 * 3
        // + 2) * 2 + 1 = 11.
        std::size_t i = 0;
        for (std::size_t y = 0; y < sy; ++y)
            for (std::size_t z = 0; z < sz; ++z)
                for (std::size_t x = 0; x < sx; ++x)
                    out[i++] = get_block(
                        w, {x0 + static_cast<std::int32_t>(x), y0 + static_cast<std::int32_t>(y),
                            z0 + static_cast<std::int32_t>(z)});
    }

private:
    bool loaded(std::int32_t x, std::int32_t z) const {
        // The shift rounds down, so x -1 falls in chunk -1, where division by 16 would give 0.
        return unloaded_.empty() || !unloaded_.contains({x >> 4, z >> 4});
    }
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::uint16_t> blocks_;
    std::set<std::pair<std::int32_t, std::int32_t>> unloaded_;
    std::uint64_t revision_ = 0;
    // The copy constructor does not list this member, so copies draw a number here too.
    std::uint64_t source_ = next_source();

    static std::uint64_t next_source() {
        // Atomic, so worlds made on different threads still get different numbers; only uniqueness
        // matters, hence the relaxed order.
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
};

constexpr std::uint16_t state_of(std::uint16_t id, std::uint8_t meta = 0) {
    // Id 31 with meta 1 gives 31 * 16 + 1 = 497. A meta above 15 would spill into the id's bits.
    return static_cast<std::uint16_t>(id << 4 | meta);
}

}  // namespace orvane::anticheat::testing
