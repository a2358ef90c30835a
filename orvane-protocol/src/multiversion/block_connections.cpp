// States of the blocks whose wire form depends on neighbours: each is the
// kind's first state in the client's epoch plus property offsets.
#include <array>

#include "generated/tables.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/version.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

namespace g = generated;

namespace {

// Answer of the state functions when the client's epoch has no tables. It differs from nullopt,
// which means that the block is not of the kind asked for.
constexpr std::uint16_t kStoneWire = 1;
constexpr std::uint8_t kHeightEpoch = 4;  // walls have low and tall sides from here on

// Index into g::kHorizontalBase, 0 to 24. Id 160 takes sixteen places, one for each meta, so meta
// 14 gives 23; the other ids ignore meta. The order must match kHorizontalIds in
// reverse_connected_block_state, which walks the same table.
std::optional<int> horizontal_kind(std::uint16_t block_id, std::uint8_t meta) {
    switch (block_id) {
        case 85:
            return 0;
        case 113:
            return 1;
        case 188:
        case 189:
        case 190:
        case 191:
        case 192:
            return block_id - 186;
        case 101:
            return 7;
        case 102:
            return 8;
        case 160:
            return 9 + (meta & 15);
        default:
            return std::nullopt;
    }
}

// Index into g::kDoorBase, in the order of kDoorIds below. Ids 193 to 197 follow the first two, so
// 195 gives 4.
std::optional<int> door_kind(std::uint16_t block_id) {
    if (block_id == 64) return 0;
    if (block_id == 71) return 1;
    if (block_id >= 193 && block_id <= 197) return block_id - 191;
    return std::nullopt;
}

// The position in kIds is the index into g::kStairBase. kStairIds in the reverse lookup repeats
// this list and has to keep the same order.
std::optional<int> stair_kind(std::uint16_t block_id) {
    static constexpr std::array<std::uint16_t, 13> kIds = {53,  67,  108, 109, 114, 128, 134,
                                                           135, 136, 156, 163, 164, 180};
    for (std::size_t i = 0; i < kIds.size(); ++i)
        if (kIds[i] == block_id) return static_cast<int>(i);
    return std::nullopt;
}

// Index into g::kFenceGateBase, in the order of kGateIds below: 183 to 187 become 1 to 5.
std::optional<int> gate_kind(std::uint16_t block_id) {
    if (block_id == 107) return 0;
    if (block_id >= 183 && block_id <= 187) return block_id - 182;
    return std::nullopt;
}

// Index into g::kSnowyBase. Id 3 counts only with meta 2; its other metas have no snowy form here
// and give nullopt.
std::optional<int> snowy_kind(std::uint16_t block_id, std::uint8_t meta) {
    if (block_id == 2) return 0;
    if (block_id == 3 && meta == 2) return 1;
    if (block_id == 110) return 2;
    return std::nullopt;
}

// Offset of a boolean property. In the wire order true comes before false, so a set property adds
// nothing and an unset one adds its stride.
std::uint32_t off(bool connected, std::uint32_t stride) {
    return connected ? 0 : stride;
}

// Epochs without tables give stone for every kind.
bool has(std::uint8_t epoch) {
    return epoch < g::kDataEpochs;
}

std::uint16_t u16(std::uint32_t v) {
    return static_cast<std::uint16_t>(v);
}

}  // namespace

// The sum has no term for stride 2. The table base already lies two states into the kind's range
// of 32, which is why the reverse lookup starts at base - 2. With only north and east connected
// the offset is 4 + 1 = 5; with no side connected it is 29, the last state of the range.
std::optional<std::uint16_t> horizontal_nesw_state(std::int32_t protocol, std::uint16_t block_id,
                                                   std::uint8_t meta, bool north, bool east,
                                                   bool south, bool west) {
    const auto kind = horizontal_kind(block_id, meta);
    if (!kind) return std::nullopt;
    const std::uint8_t epoch = epoch_index(protocol);
    if (!has(epoch)) return kStoneWire;
    return u16(g::kHorizontalBase[epoch][*kind] + off(east, 16) + off(north, 8) + off(south, 4) +
               off(west, 1));
}

// Gives the base to which horizontal_nesw_state adds its offsets, for the same kinds and with the
// same stone fallback. Only base is assigned here.
std::optional<HorizontalNeswStrides> horizontal_nesw_strides(std::int32_t protocol,
                                                             std::uint16_t block_id,
                                                             std::uint8_t meta) {
    const auto kind = horizontal_kind(block_id, meta);
    if (!kind) return std::nullopt;
    const std::uint8_t epoch = epoch_index(protocol);
    HorizontalNeswStrides s;
    s.base = has(epoch) ? g::kHorizontalBase[epoch][*kind] : kStoneWire;
    return s;
}

// Gives the numbers wall_state works with, so the two must change together. Meta 1 selects the
// second wall base and any other meta the first.
WallStrides wall_strides(std::int32_t protocol, std::uint8_t meta) {
    const std::uint8_t epoch = epoch_index(protocol);
    WallStrides s;
    s.base = has(epoch) ? g::kWallBase[epoch][(meta & 15) == 1 ? 1 : 0] : kStoneWire;
    // Before the height epoch a side is a yes or no, so strides are powers of two. After it a side
    // has three values, so the strides are products: south 12, north 3 * 12 = 36, east 3 * 36 =
    // 108.
    if (epoch < kHeightEpoch) {
        s.east = 32, s.north = 16, s.south = 8, s.up = 4, s.sides_are_heights = false;
    } else {
        s.east = 108, s.north = 36, s.south = 12, s.up = 6, s.sides_are_heights = true;
    }
    return s;
}

// Side values run from 0 to 2. Clients before the height epoch only learn whether a side is
// non-zero.
std::uint16_t wall_state(std::int32_t protocol, std::uint8_t meta, std::uint8_t north,
                         std::uint8_t east, std::uint8_t south, std::uint8_t west, bool up) {
    const std::uint8_t epoch = epoch_index(protocol);
    if (!has(epoch)) return kStoneWire;
    const std::uint32_t base = g::kWallBase[epoch][(meta & 15) == 1 ? 1 : 0];
    if (epoch < kHeightEpoch)
        return u16(base + off(east != 0, 32) + off(north != 0, 16) + off(south != 0, 8) +
                   off(up, 4) + off(west != 0, 1));
    const auto b8 = [](std::uint32_t v) { return static_cast<std::uint8_t>(v); };
    // Here a side adds its value times its stride, while up still adds its stride when unset. East
    // 2, north 1, south 0, west 2 with up set gives 216 + 36 + 0 + 2 = 254. For values up to 2 no
    // product exceeds 216, so the 8-bit casts lose nothing.
    return u16(base + b8(east * 108u) + b8(north * 36u) + b8(south * 12u) + west + (up ? 0 : 6));
}

// facing is the wire index 0 to 3, not the legacy meta; half and hinge are 0 or 1. Facing 2, half
// 1, hinge 0, closed and unpowered gives 32 + 8 + 0 + 2 + 1 = 43, within the 64 states of a door.
std::optional<std::uint16_t> door_state(std::int32_t protocol, std::uint16_t block_id,
                                        std::uint8_t facing, std::uint8_t half, std::uint8_t hinge,
                                        bool open, bool powered) {
    const auto kind = door_kind(block_id);
    if (!kind) return std::nullopt;
    const std::uint8_t epoch = epoch_index(protocol);
    if (!has(epoch)) return kStoneWire;
    return u16(g::kDoorBase[epoch][*kind] + (facing & 15u) * 16 + half * 8u + hinge * 4u +
               off(open, 2) + off(powered, 1));
}

// facing runs from 0 to 3 and chest_type from 0 to 2. Facing 2 with type 1 gives 12 + 2 = 14. The
// step of 2 per type leaves the odd offsets unused, and the base is the second state of the kind's
// 24, so the reverse lookup starts at base - 1.
std::optional<std::uint16_t> chest_state(std::int32_t protocol, std::uint16_t block_id,
                                         std::uint8_t facing, std::uint8_t chest_type) {
    if (block_id != 54 && block_id != 146) return std::nullopt;
    const std::uint8_t epoch = epoch_index(protocol);
    if (!has(epoch)) return kStoneWire;
    const auto offset = static_cast<std::uint8_t>(facing * 6 + chest_type * 2);
    return u16(g::kChestBase[epoch][block_id == 54 ? 0 : 1] + offset);
}

// facing runs from 0 to 3 and shape from 0 to 4. The top half comes first, so bottom is what adds
// 10: facing 1, bottom, shape 0 gives 30. As with chests, the base is one past the kind's first
// state and shapes are two states apart.
std::optional<std::uint16_t> stair_state(std::int32_t protocol, std::uint16_t block_id,
                                         std::uint8_t facing, bool bottom, std::uint8_t shape) {
    const auto kind = stair_kind(block_id);
    if (!kind) return std::nullopt;
    const std::uint8_t epoch = epoch_index(protocol);
    if (!has(epoch)) return kStoneWire;
    return u16(g::kStairBase[epoch][*kind] + static_cast<std::uint8_t>(facing * 20) +
               (bottom ? 10 : 0) + shape * 2u);
}

// Takes the wire facing, 0 to 3; translate_connected_fence_gate converts the legacy one. Each
// facing covers eight states, so a kind has 32.
std::optional<std::uint16_t> fence_gate_state(std::int32_t protocol, std::uint16_t block_id,
                                              std::uint8_t facing, bool in_wall, bool open,
                                              bool powered) {
    const auto kind = gate_kind(block_id);
    if (!kind) return std::nullopt;
    const std::uint8_t epoch = epoch_index(protocol);
    if (!has(epoch)) return kStoneWire;
    return u16(g::kFenceGateBase[epoch][*kind] + facing * 8u + off(in_wall, 4) + off(open, 2) +
               off(powered, 1));
}

// Each kind has two states, the snowy one first.
std::optional<std::uint16_t> snowy_state(std::int32_t protocol, std::uint16_t block_id,
                                         std::uint8_t meta, bool snowy) {
    const auto kind = snowy_kind(block_id, meta);
    if (!kind) return std::nullopt;
    const std::uint8_t epoch = epoch_index(protocol);
    if (!has(epoch)) return kStoneWire;
    return u16(g::kSnowyBase[epoch][*kind] + off(snowy, 1));
}

// Each colour has its own base and 16 states. Only the low bit of foot counts, and only the low
// four bits of colour.
std::uint16_t bed_state(std::int32_t protocol, std::uint8_t colour, std::uint8_t facing,
                        bool occupied, std::uint8_t foot) {
    const std::uint8_t epoch = epoch_index(protocol);
    if (!has(epoch)) return kStoneWire;
    // The foot is added, not or-ed in: from epoch 4 the first bed states are odd.
    return u16(g::kBedBase[epoch][colour & 15] + facing * 4u + off(occupied, 2) + (foot & 1u));
}

// Unlike the fences, all five strides from 16 down to 1 are used, so the base is the first of 32
// states. North and up alone give 16 + 4 + 1 = 21.
std::uint16_t vine_state(std::int32_t protocol, bool north, bool east, bool south, bool west,
                         bool up) {
    const std::uint8_t epoch = epoch_index(protocol);
    if (!has(epoch)) return kStoneWire;
    return u16(g::kVineBase[epoch][0] + off(east, 16) + off(north, 8) + off(south, 4) + off(up, 2) +
               off(west, 1));
}

// Each age has a block of 32 states laid out like those of a vine, so 16 ages make 512. Only the
// low four bits of age are used.
std::uint16_t fire_state(std::int32_t protocol, std::uint8_t age, bool north, bool east, bool south,
                         bool west, bool up) {
    const std::uint8_t epoch = epoch_index(protocol);
    if (!has(epoch)) return kStoneWire;
    return u16(g::kFireBase[epoch][0] + (age & 15u) * 32 + off(east, 16) + off(north, 8) +
               off(south, 4) + off(up, 2) + off(west, 1));
}

// The powered stride sits between north and south, so the side offsets are not those of
// vine_state. Seven booleans make 128 states.
std::uint16_t tripwire_state(std::int32_t protocol, bool attached, bool disarmed, bool north,
                             bool east, bool south, bool west, bool powered) {
    const std::uint8_t epoch = epoch_index(protocol);
    if (!has(epoch)) return kStoneWire;
    return u16(g::kTripwireBase[epoch][0] + off(attached, 64) + off(disarmed, 32) + off(east, 16) +
               off(north, 8) + off(powered, 4) + off(south, 2) + off(west, 1));
}

// Sides have three values, 0 to 2, and power sixteen. Power lies between north and south in the
// order, hence 9 = 3 * 3, 144 = 16 * 9 and 432 = 3 * 144. All sides at 2 with power 15 give 864 +
// 288 + 135 + 6 + 2 = 1295, the last of 1296 states.
std::uint16_t redstone_wire_state(std::int32_t protocol, std::uint8_t north, std::uint8_t east,
                                  std::uint8_t south, std::uint8_t west, std::uint8_t power) {
    const std::uint8_t epoch = epoch_index(protocol);
    if (!has(epoch)) return kStoneWire;
    return u16(g::kRedstoneWireBase[epoch][0] + east * 432u + north * 144u + (power & 15u) * 9 +
               south * 3u + west);
}

// Maps a wire state back to the packed legacy state by testing it against the range of each kind;
// the first hit wins. Takes the epoch itself, not the protocol. What legacy meta cannot hold, such
// as connections, stair shape or chest type, is lost. nullopt means no tables or a state outside
// these kinds.
std::optional<std::uint16_t> reverse_connected_block_state(std::uint8_t epoch, std::uint32_t wire) {
    if (!has(epoch)) return std::nullopt;
    const auto in = [&](std::uint32_t first, std::uint32_t n) {
        return wire >= first && wire < first + n;
    };
    // Packs the id above four bits of meta: id 139 with meta 1 gives 139 * 16 + 1 = 2225.
    const auto legacy = [](std::uint32_t id, std::uint32_t meta) {
        return static_cast<std::uint16_t>(id << 4 | (meta & 15));
    };
    // 1. Fences, bars and panes.
    static constexpr std::array<std::uint16_t, 9> kHorizontalIds = {85,  113, 188, 189, 190,
                                                                    191, 192, 101, 102};
    for (int k = 0; k < 25; ++k) {
        const std::uint32_t base = g::kHorizontalBase[epoch][k];
        // The range starts two states below the base, as the forward sum never adds 2. The test
        // keeps the unsigned subtraction from wrapping when the base is below 2.
        const std::uint32_t first = base >= 2 ? base - 2 : 0;
        // The first nine kinds come back with meta 0. From index 9 on the meta is the index less
        // 9, the reverse of horizontal_kind.
        if (in(first, 32)) return k < 9 ? legacy(kHorizontalIds[k], 0) : legacy(160, k - 9);
    }
    // 2. Walls.
    for (int k = 0; k < 2; ++k) {
        const bool heights = epoch >= kHeightEpoch;
        const std::uint32_t base = g::kWallBase[epoch][k];
        // The base lies 3 states into a range of 324 when sides have heights, and 2 into one of 64
        // before that. k is at once the table index and the legacy meta.
        if (in(base - (heights ? 3 : 2), heights ? 324 : 64)) return legacy(139, k);
    }
    // 3. Doors.
    static constexpr std::array<std::uint16_t, 7> kDoorIds = {64, 71, 193, 194, 195, 196, 197};
    for (int k = 0; k < 7; ++k) {
        const std::uint32_t base = g::kDoorBase[epoch][k];
        if (!in(base, 64)) continue;
        const std::uint32_t d = wire - base;
        static constexpr std::array<std::uint8_t, 4> kFacing = {3, 1, 2, 0};
        // Legacy doors split their properties between the halves. With half 1 the meta holds
        // facing and open: offset 43 has 43 >> 4 = 2 and bit 2 set, which gives meta 2, closed.
        // Bit 2 is clear when open, since true adds nothing.
        if ((d & 8) != 0) return legacy(kDoorIds[k], kFacing[d >> 4] + ((d & 2) == 0 ? 4 : 0));
        // The other half keeps only powered and hinge, marked by 8. Offset 6 has bit 1 clear and
        // bit 4 set, which gives 8 + 2 + 1 = 11.
        return legacy(kDoorIds[k], 8 + ((d & 1) == 0 ? 2 : 0) + ((d & 4) != 0 ? 1 : 0));
    }
    // 4. Chests.
    for (int k = 0; k < 2; ++k) {
        const std::uint32_t first = g::kChestBase[epoch][k] - 1;
        // Six states per facing, and legacy facings start at 2: distance 15 gives 15 / 6 + 2 = 4,
        // which translate_connected_chest turns into facing 2 again.
        if (in(first, 24)) return legacy(k == 0 ? 54 : 146, (wire - first) / 6 + 2);
    }
    // 5. Stairs.
    static constexpr std::array<std::uint16_t, 13> kStairIds = {53,  67,  108, 109, 114, 128, 134,
                                                                135, 136, 156, 163, 164, 180};
    for (int k = 0; k < 13; ++k) {
        const std::uint32_t first = g::kStairBase[epoch][k] - 1;
        if (!in(first, 80)) continue;
        const std::uint32_t x = wire - first;
        // Facing counts the other way in legacy meta, and an odd group of ten is the bottom half.
        // Distance 31 gives 3 - 1 = 2 with no 4 added, so meta 2.
        return legacy(kStairIds[k], (3 - x / 20) + ((x / 10) % 2 == 1 ? 0 : 4));
    }
    // 6. Fence gates.
    static constexpr std::array<std::uint16_t, 6> kGateIds = {107, 183, 184, 185, 186, 187};
    for (int k = 0; k < 6; ++k) {
        const std::uint32_t base = g::kFenceGateBase[epoch][k];
        if (!in(base, 32)) continue;
        const std::uint32_t d = wire - base;
        // Inverse of kFacing in translate_connected_fence_gate; change both together. Offset 21
        // gives kFacing[2] = 1, plus 4 for open, so meta 5.
        static constexpr std::array<std::uint8_t, 4> kFacing = {2, 0, 1, 3};
        return legacy(kGateIds[k],
                      kFacing[d / 8] + ((d & 2) == 0 ? 4 : 0) + ((d & 1) == 0 ? 8 : 0));
    }
    // 7. Snowy ground.
    if (in(g::kSnowyBase[epoch][0], 2)) return legacy(2, 0);
    if (in(g::kSnowyBase[epoch][1], 2)) return legacy(3, 2);
    if (in(g::kSnowyBase[epoch][2], 2)) return legacy(110, 0);
    // 8. Beds.
    for (int c = 0; c < 16; ++c) {
        const std::uint32_t base = g::kBedBase[epoch][c];
        if (!in(base, 16)) continue;
        const std::uint32_t d = wire - base;
        static constexpr std::array<std::uint8_t, 4> kFacing = {2, 0, 1, 3};
        // Colour is dropped, as all sixteen ranges lead to id 26. The 4 stands for occupied, and
        // the 8 is added when the foot bit is clear.
        return legacy(26, kFacing[d / 4] + ((d & 2) == 0 ? 4 : 0) + ((d & 1) == 0 ? 8 : 0));
    }
    // 9. Vine: a side is set where its stride is not added.
    if (const std::uint32_t base = g::kVineBase[epoch][0]; in(base, 32)) {
        const std::uint32_t d = wire - base;
        // The bits must agree with those translate_connected_vine reads. The up side has no bit
        // and is lost.
        std::uint32_t meta = 0;
        if ((d & 4) == 0) meta |= 1;   // south
        if ((d & 1) == 0) meta |= 2;   // west
        if ((d & 8) == 0) meta |= 4;   // north
        if ((d & 16) == 0) meta |= 8;  // east
        return legacy(106, meta);
    }
    // 10. Redstone wire.
    if (const std::uint32_t base = g::kRedstoneWireBase[epoch][0]; in(base, 1296))
        return legacy(55, ((wire - base) / 9) & 15);
    // 11. Tripwire.
    if (const std::uint32_t base = g::kTripwireBase[epoch][0]; in(base, 128)) {
        const std::uint32_t d = wire - base;
        // Bits 1, 4 and 8 stand for powered, attached and disarmed. Attached has the top stride,
        // so it is set in the lower 64 states. Offset 32 gives 1 + 4 = 5.
        return legacy(132, ((d & 4) == 0 ? 1 : 0) + (d < 64 ? 4 : 0) + ((d & 32) == 0 ? 8 : 0));
    }
    // 12. Fire.
    if (const std::uint32_t base = g::kFireBase[epoch][0]; in(base, 512))
        return legacy(51, ((wire - base) >> 5) & 15);
    return std::nullopt;
}

// The kind test comes before the version test, so blocks of other kinds give nullopt for old
// clients too. Before 1.13 the wire still uses the legacy state, so it is returned as it is and
// the neighbours are ignored.
std::optional<std::uint16_t> translate_connected_horizontal_block(std::uint16_t state, bool north,
                                                                  bool east, bool south, bool west,
                                                                  std::int32_t protocol) {
    if (!horizontal_kind(state >> 4, state & 15)) return std::nullopt;
    if (protocol < v1_13) return state;
    return horizontal_nesw_state(protocol, state >> 4, state & 15, north, east, south, west);
}

std::optional<std::uint16_t> translate_connected_wall(std::uint16_t state, std::uint8_t north,
                                                      std::uint8_t east, std::uint8_t south,
                                                      std::uint8_t west, bool up,
                                                      std::int32_t protocol) {
    if ((state >> 4) != 139) return std::nullopt;
    if (protocol < v1_13) return state;
    return wall_state(protocol, state & 15, north, east, south, west, up);
}

// shape comes from the neighbours, while facing and half are read from the meta. Meta 2 becomes
// facing 1, bottom, the reverse of the stair step in the reverse lookup.
std::optional<std::uint16_t> translate_connected_stairs(std::uint16_t state, std::uint8_t shape,
                                                        std::int32_t protocol) {
    if (!stair_kind(state >> 4)) return std::nullopt;
    if (protocol < v1_13) return state;
    const std::uint8_t meta = state & 15;
    return stair_state(protocol, state >> 4, static_cast<std::uint8_t>(3 - (meta & 3)),
                       (meta & 4) == 0, shape);
}

std::optional<std::uint16_t> translate_connected_fence_gate(std::uint16_t state, bool in_wall,
                                                            std::int32_t protocol) {
    if (!gate_kind(state >> 4)) return std::nullopt;
    if (protocol < v1_13) return state;
    // Wire facing for each legacy facing. Meta 5 is facing 1 and open, so it becomes facing 2 and,
    // outside a wall, offset 16 + 4 + 0 + 1 = 21.
    static constexpr std::array<std::uint8_t, 4> kFacing = {1, 2, 0, 3};
    const std::uint8_t meta = state & 15;
    return fence_gate_state(protocol, state >> 4, kFacing[meta & 3], in_wall, (meta & 4) != 0,
                            (meta & 8) != 0);
}

std::optional<std::uint16_t> translate_connected_chest(std::uint16_t state, std::uint8_t chest_type,
                                                       std::int32_t protocol) {
    const std::uint16_t id = state >> 4;
    if (id != 54 && id != 146) return std::nullopt;
    if (protocol < v1_13) return state;
    std::uint8_t facing = 0;
    switch (state & 15) {
        case 3:
            facing = 1;
            break;
        case 4:
            facing = 2;
            break;
        case 5:
            facing = 3;
            break;
        // Covers meta 2, the first legacy facing, and also any meta outside 2 to 5, so facing
        // stays within 0 to 3.
        default:
            facing = 0;
            break;
    }
    return chest_state(protocol, id, facing, chest_type);
}

std::optional<std::uint16_t> translate_connected_snowy(std::uint16_t state, bool snowy,
                                                       std::int32_t protocol) {
    if (!snowy_kind(state >> 4, state & 15)) return std::nullopt;
    if (protocol < v1_13) return state;
    return snowy_state(protocol, state >> 4, state & 15, snowy);
}

// The four sides come from the meta. Only up depends on the surroundings, so the caller supplies
// it.
std::optional<std::uint16_t> translate_connected_vine(std::uint16_t state, bool up,
                                                      std::int32_t protocol) {
    if ((state >> 4) != 106) return std::nullopt;
    if (protocol < v1_13) return state;
    const std::uint8_t meta = state & 15;
    return vine_state(protocol, (meta & 4) != 0, (meta & 8) != 0, (meta & 1) != 0, (meta & 2) != 0,
                      up);
}

}  // namespace orvane::protocol::multiversion
