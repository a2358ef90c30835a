// Block-state translation over the generated tables: forward, reverse, doors,
// beds, skulls, banners and the modern names of 1.8 states.
#include "orvane/protocol/multiversion/blocks.hpp"

#include <array>
#include <string>

#include "generated/shifts_1_13_1.hpp"
#include "generated/tables.hpp"
#include "orvane/protocol/multiversion/version.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

namespace g = generated;

namespace {

constexpr std::int32_t kFlattening = types::versions::v1_13;
constexpr std::uint16_t kStoneWire = 1;
constexpr std::uint16_t kStoneLegacy = 16;

// The forward entry of an epoch; epochs without tables give stone.
std::uint16_t fwd(std::uint8_t epoch, std::uint16_t state) {
    if (epoch >= g::kDataEpochs || state >= kKnownBlockStates) return kStoneWire;
    return g::kBlocksFwd[epoch][state];
}

constexpr std::array<std::string_view, 16> kColours = {
    "white",      "orange", "magenta", "light_blue", "yellow", "lime",  "pink", "gray",
    "light_gray", "cyan",   "purple",  "blue",       "brown",  "green", "red",  "black"};

}  // namespace

std::uint32_t shift_block_state_for_protocol(std::int32_t protocol, std::uint32_t wire) {
    return protocol == g::kShiftedProtocol ? g::shift_by_runs(g::kShiftedStates, wire) : wire;
}

std::uint32_t shift_block_id_for_protocol(std::int32_t protocol, std::uint32_t id) {
    return protocol == g::kShiftedProtocol ? g::shift_by_runs(g::kShiftedBlocks, id) : id;
}

std::uint16_t translate_block_state(std::uint16_t state, std::int32_t protocol) {
    if (protocol < kFlattening) return state;
    return block_state_to_wire(protocol, state);
}

std::uint16_t block_state_to_wire(std::int32_t protocol, std::uint16_t state) {
    if (state >= kKnownBlockStates) return kStoneWire;
    return fwd(epoch_index(protocol), state);
}

std::uint16_t wire_to_block_state(std::int32_t protocol, std::uint32_t wire) {
    if (wire == 0) return 0;
    if (wire >= 65536) return kStoneLegacy;
    if (protocol == g::kShiftedProtocol) wire = g::shift_by_runs(g::kShiftedStatesBack, wire);
    const std::uint8_t epoch = epoch_index(protocol);
    const g::Span span = g::kBlocksRevIndex[epoch];
    std::uint32_t low = span.first;
    std::uint32_t high = span.first + span.count;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        const g::BlockPair& p = g::kBlocksRev[mid];
        if (p.wire == wire) return p.legacy;
        if (p.wire < wire)
            low = mid + 1;
        else
            high = mid;
    }
    if (auto connected = reverse_connected_block_state(epoch, wire)) return *connected;
    return kStoneLegacy;
}

std::uint16_t reverse_block_state(std::int32_t wire, std::int32_t protocol) {
    if (protocol < kFlattening) {
        if (wire < 1) return 0;
        if (wire >= 65535) return 65535;
        return static_cast<std::uint16_t>(wire);
    }
    if (wire < 0) return kStoneLegacy;
    return wire_to_block_state(protocol, static_cast<std::uint32_t>(wire));
}

const std::uint16_t* block_state_table(std::int32_t protocol) {
    const std::uint8_t epoch = epoch_index(protocol);
    return epoch < g::kDataEpochs ? g::kBlocksFwd[epoch] : nullptr;
}

std::uint32_t max_block_state_id(std::int32_t protocol) {
    return g::kMaxBlockState[epoch_index(protocol)];
}

std::optional<std::uint16_t> translate_door_pair(std::uint16_t block_id, std::uint8_t lower_meta,
                                                 std::uint8_t upper_meta, bool is_upper,
                                                 std::int32_t protocol) {
    int kind = -1;
    switch (block_id) {
        case 64:
            kind = 0;
            break;
        case 71:
            kind = 1;
            break;
        case 193:
        case 194:
        case 195:
        case 196:
        case 197:
            kind = block_id - 191;
            break;
        default:
            return std::nullopt;
    }
    if (protocol < kFlattening)
        return static_cast<std::uint16_t>(block_id << 4 |
                                          ((is_upper ? upper_meta : lower_meta) & 15));
    const std::uint8_t epoch = epoch_index(protocol);
    if (epoch >= g::kDataEpochs) return kStoneWire;
    static constexpr std::array<std::uint16_t, 4> kFacing = {48, 16, 32, 0};
    std::uint32_t wire = g::kDoorBase[epoch][kind];
    wire += kFacing[lower_meta & 3];
    wire += is_upper ? 0 : 8;
    wire += (upper_meta & 1) != 0 ? 4 : 0;
    wire += (lower_meta & 4) == 0 ? 2 : 0;
    wire += (upper_meta & 2) == 0 ? 1 : 0;
    return static_cast<std::uint16_t>(wire);
}

std::uint16_t translate_colored_bed(std::uint8_t colour, std::uint8_t meta, std::int32_t protocol) {
    if (protocol < kFlattening) return static_cast<std::uint16_t>(26 << 4 | (meta & 15));
    // 1.8 facing (0 south, 1 west, 2 north, 3 east) as the modern facing index.
    static constexpr std::array<std::uint8_t, 4> kFacing = {1, 2, 0, 3};
    return bed_state(protocol, colour, kFacing[meta & 3], (meta & 4) != 0, (meta & 8) == 0 ? 1 : 0);
}

std::uint16_t translate_skull_state(std::uint8_t meta, std::uint8_t skull_type,
                                    std::uint8_t rotation, std::int32_t protocol) {
    if (protocol < kFlattening) return static_cast<std::uint16_t>(144 << 4 | (meta & 15));
    const std::uint8_t epoch = epoch_index(protocol);
    if (epoch >= g::kDataEpochs) return kStoneWire;
    const std::uint32_t type = skull_type < 5 ? skull_type : 5;
    const std::uint32_t offset = type * (protocol < v1_20_2 ? 20 : 40);
    const std::uint8_t facing = meta & 7;
    if (facing >= 2 && facing <= 5)
        return static_cast<std::uint16_t>(fwd(epoch, 144 << 4 | facing) + offset);
    return static_cast<std::uint16_t>(fwd(epoch, 144 << 4 | 1) + (rotation & 15) + offset);
}

std::uint16_t translate_colored_banner(std::uint16_t block_id, std::uint8_t meta,
                                       std::uint8_t colour, std::int32_t protocol) {
    if (protocol < kFlattening) return static_cast<std::uint16_t>(block_id << 4 | (meta & 15));
    const std::uint8_t epoch = epoch_index(protocol);
    const std::uint16_t state = static_cast<std::uint16_t>(block_id << 4 | (meta & 15));
    if (block_id == 176) return static_cast<std::uint16_t>(fwd(epoch, state) + (colour & 15) * 16);
    if (block_id == 177) return static_cast<std::uint16_t>(fwd(epoch, state) + (colour & 15) * 4);
    if ((block_id & 0xFFF) > 197) return kStoneWire;
    return fwd(epoch, state);
}

std::string_view modern_block_name(std::uint16_t state) {
    if (state >= kKnownBlockStates) return "minecraft:stone";
    return g::kBlockNames[g::kBlockNameIndex[state]];
}

std::string_view modern_block_name_for_version(std::uint16_t state, std::int32_t protocol) {
    const std::uint16_t id = state >> 4;
    const std::uint8_t meta = state & 15;
    if (protocol < v1_14 && id >= 43 && id <= 68) {
        const bool keeps = id == 43 && (meta == 8 || meta == 9 || meta == 15);
        if (!keeps && (id == 43 || id == 44) && (meta & 7) == 0) return "minecraft:stone_slab";
        if (id == 63) return "minecraft:sign";
        if (id == 68) return "minecraft:wall_sign";
    }
    if (protocol < v1_17 && id == 118) return "minecraft:cauldron";
    if (protocol < v1_20_3 && state == 497) return "minecraft:grass";
    return modern_block_name(state);
}

namespace {
struct ColourNames {
    std::array<std::string, 16> wool, carpet, terracotta, glass, pane;
    ColourNames() {
        for (std::size_t i = 0; i < 16; ++i) {
            const std::string base = "minecraft:" + std::string(kColours[i]);
            wool[i] = base + "_wool";
            carpet[i] = base + "_carpet";
            terracotta[i] = base + "_terracotta";
            glass[i] = base + "_stained_glass";
            pane[i] = base + "_stained_glass_pane";
        }
    }
};
const ColourNames& colour_names() {
    static const ColourNames names;
    return names;
}
}  // namespace

std::string_view wool_block_name(std::uint8_t colour) {
    return colour_names().wool[colour & 15];
}
std::string_view carpet_block_name(std::uint8_t colour) {
    return colour_names().carpet[colour & 15];
}
std::string_view terracotta_block_name(std::uint8_t colour) {
    return colour_names().terracotta[colour & 15];
}
std::string_view stained_glass_block_name(std::uint8_t colour) {
    return colour_names().glass[colour & 15];
}
std::string_view stained_glass_pane_block_name(std::uint8_t colour) {
    return colour_names().pane[colour & 15];
}

}  // namespace orvane::protocol::multiversion
