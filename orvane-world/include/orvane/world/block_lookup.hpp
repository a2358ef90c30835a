// The anticheat's read-only view of the world. Kept free of other headers so
// that the world can implement it without depending on the anticheat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvane::types {
struct BlockPos;
}

namespace orvane::world {

// Solidity of a 1.8 block id: false for the listed non-solid ids, true for
// every other id (also unknown ones). Shared with the block table.
constexpr bool block_id_is_solid(std::uint16_t id) {
    switch (id) {
        case 0:
        case 6:
        case 8:
        case 9:
        case 10:
        case 11:
        case 27:
        case 28:
        case 30:
        case 31:
        case 32:
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
        case 50:
        case 51:
        case 55:
        case 59:
        case 63:
        case 66:
        case 68:
        case 69:
        case 70:
        case 72:
        case 75:
        case 76:
        case 77:
        case 78:
        case 83:
        case 90:
        case 104:
        case 105:
        case 106:
        case 115:
        case 119:
        case 131:
        case 132:
        case 141:
        case 142:
        case 143:
        case 147:
        case 148:
        case 157:
        case 175:
        case 176:
        case 177:
            return false;
        default:
            return true;
    }
}

// Names a state of what a lookup answers for one world, its blocks and which
// of its chunks are loaded: a later equal stamp from the same kind of lookup
// means the same answers. The empty stamp tells nothing.
struct BlocksStamp {
    std::uint64_t source = 0;  // the world's instance, never 0 when known
    std::uint64_t revision = 0;
    bool known() const { return source != 0; }
    bool operator==(const BlocksStamp&) const = default;
};

// Usable from any thread; every read answers air for what cannot be read.
class BlockLookup {
public:
    virtual ~BlockLookup() = default;

    virtual std::uint16_t get_block(std::string_view world, const types::BlockPos& pos) const = 0;
    // Whether the chunk holding `pos` can be read (loaded, or known to hold nothing).
    virtual bool is_chunk_loaded(std::string_view world, const types::BlockPos& pos) const = 0;
    // Not meant to be overridden: solidity comes from the block id alone.
    virtual bool is_solid(std::uint16_t state) const { return block_id_is_solid(state >> 4); }
    // Fills `out` (at least size_x * size_y * size_z entries) y outermost, then z, then x.
    virtual void sample_box(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                            std::int32_t min_z, std::size_t size_x, std::size_t size_y,
                            std::size_t size_z, std::uint16_t* out, std::size_t out_len) const = 0;
    // sample_box, and for each chunk column the box spans what is_chunk_loaded answers at the
    // column's corner (x = column * 16, y = min_y, z = column * 16): `loaded` x outermost,
    // then z. False when `loaded` holds fewer than the columns: the box is still sampled and
    // `loaded` left alone. The default asks per column; a view of one world answers both
    // from one pass over its chunk map.
    virtual bool sample_box_and_chunks(std::string_view world, std::int32_t min_x,
                                       std::int32_t min_y, std::int32_t min_z, std::size_t size_x,
                                       std::size_t size_y, std::size_t size_z, std::uint16_t* out,
                                       std::size_t out_len, bool* loaded,
                                       std::size_t loaded_len) const;
    // Taken before a read, the stamp the read's answers belong to, if the lookup can tell.
    virtual BlocksStamp blocks_stamp(std::string_view world) const {
        (void)world;
        return {};
    }
};

// The chunk columns a box of blocks spans; none for an empty or oversized box.
struct BoxColumns {
    std::int32_t x0 = 0, z0 = 0;
    std::size_t count_x = 0, count_z = 0;
    std::size_t count() const { return count_x * count_z; }

    static BoxColumns of(std::int32_t min_x, std::int32_t min_z, std::size_t size_x,
                         std::size_t size_z) {
        constexpr std::size_t kWidest = std::size_t{1} << 32;
        if (size_x == 0 || size_z == 0 || size_x > kWidest || size_z > kWidest) return {};
        const std::int64_t x1 = std::int64_t{min_x} + static_cast<std::int64_t>(size_x) - 1;
        const std::int64_t z1 = std::int64_t{min_z} + static_cast<std::int64_t>(size_z) - 1;
        BoxColumns c;
        c.x0 = min_x >> 4;
        c.z0 = min_z >> 4;
        c.count_x = static_cast<std::size_t>((x1 >> 4) - c.x0 + 1);
        c.count_z = static_cast<std::size_t>((z1 >> 4) - c.z0 + 1);
        return c;
    }
};

}  // namespace orvane::world
