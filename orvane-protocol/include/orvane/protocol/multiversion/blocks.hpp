// Block states for flattened clients (protocol 393 and later): 1.8 states to
// each client's wire states and back, and the states of blocks whose wire form
// depends on neighbours or block-entity data.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::protocol::multiversion {

inline constexpr std::uint16_t kKnownBlockStates = 3168;  // block ids 0 to 197

// The wire state of a 1.8 state; below 393 the state itself, unknown states 1.
std::uint16_t translate_block_state(std::uint16_t state, std::int32_t protocol);
// The forward lookup without the below-393 shortcut (protocols up to 393 read epoch 0).
std::uint16_t block_state_to_wire(std::int32_t protocol, std::uint16_t state);
// The 1.8 state of a wire state: 0 is air, an unknown or too large state is 16 (stone).
std::uint16_t wire_to_block_state(std::int32_t protocol, std::uint32_t wire);
std::uint16_t reverse_block_state(std::int32_t wire, std::int32_t protocol);
std::uint32_t max_block_state_id(std::int32_t protocol);
// The forward row of the protocol's table epoch (kKnownBlockStates entries, what
// block_state_to_wire reads), or null where the epoch has no tables.
const std::uint16_t* block_state_table(std::int32_t protocol);
// 1.13.1 reads the tables of 1.13.2, whose numbers run higher from a few blocks on:
// a table's state or block id as that client numbers it (unchanged for every other).
std::uint32_t shift_block_state_for_protocol(std::int32_t protocol, std::uint32_t wire);
std::uint32_t shift_block_id_for_protocol(std::int32_t protocol, std::uint32_t id);

std::optional<std::uint16_t> translate_door_pair(std::uint16_t block_id, std::uint8_t lower_meta,
                                                 std::uint8_t upper_meta, bool is_upper,
                                                 std::int32_t protocol);
std::uint16_t translate_skull_state(std::uint8_t meta, std::uint8_t skull_type,
                                    std::uint8_t rotation, std::int32_t protocol);
std::uint16_t translate_colored_banner(std::uint16_t block_id, std::uint8_t meta,
                                       std::uint8_t colour, std::int32_t protocol);
// A bed of a colour (0 to 15) from the 1.8 bed metadata.
std::uint16_t translate_colored_bed(std::uint8_t colour, std::uint8_t meta, std::int32_t protocol);

// "minecraft:" and the modern name of a 1.8 state.
std::string_view modern_block_name(std::uint16_t state);
std::string_view modern_block_name_for_version(std::uint16_t state, std::int32_t protocol);
std::string_view wool_block_name(std::uint8_t colour);
std::string_view carpet_block_name(std::uint8_t colour);
std::string_view terracotta_block_name(std::uint8_t colour);
std::string_view stained_glass_block_name(std::uint8_t colour);
std::string_view stained_glass_pane_block_name(std::uint8_t colour);

// ---- connected and multi-part blocks ----

struct WallStrides {
    std::uint16_t base = 0;
    std::uint32_t east = 0, north = 0, south = 0, up = 0, west = 1;
    bool sides_are_heights = false;
};
struct HorizontalNeswStrides {
    std::uint16_t base = 0;
    std::uint32_t east = 16, north = 8, south = 4, west = 1;
};

// Operations over the epoch's first states; none for a block of another kind.
std::optional<std::uint16_t> horizontal_nesw_state(std::int32_t protocol, std::uint16_t block_id,
                                                   std::uint8_t meta, bool north, bool east,
                                                   bool south, bool west);
std::optional<HorizontalNeswStrides> horizontal_nesw_strides(std::int32_t protocol,
                                                             std::uint16_t block_id,
                                                             std::uint8_t meta);
// Sides: before epoch 4 non-zero means connected; from epoch 4 0 none, 1 low, 2 tall.
std::uint16_t wall_state(std::int32_t protocol, std::uint8_t meta, std::uint8_t north,
                         std::uint8_t east, std::uint8_t south, std::uint8_t west, bool up);
WallStrides wall_strides(std::int32_t protocol, std::uint8_t meta);
// facing 0 north, 1 south, 2 west, 3 east; half 0 upper, 1 lower; hinge 0 left, 1 right.
std::optional<std::uint16_t> door_state(std::int32_t protocol, std::uint16_t block_id,
                                        std::uint8_t facing, std::uint8_t half, std::uint8_t hinge,
                                        bool open, bool powered);
// chest_type 0 single, 1 left, 2 right.
std::optional<std::uint16_t> chest_state(std::int32_t protocol, std::uint16_t block_id,
                                         std::uint8_t facing, std::uint8_t chest_type);
// shape 0 straight, 1 inner left, 2 inner right, 3 outer left, 4 outer right.
std::optional<std::uint16_t> stair_state(std::int32_t protocol, std::uint16_t block_id,
                                         std::uint8_t facing, bool bottom, std::uint8_t shape);
std::optional<std::uint16_t> fence_gate_state(std::int32_t protocol, std::uint16_t block_id,
                                              std::uint8_t facing, bool in_wall, bool open,
                                              bool powered);
std::optional<std::uint16_t> snowy_state(std::int32_t protocol, std::uint16_t block_id,
                                         std::uint8_t meta, bool snowy);
// foot: 0 head, 1 foot. translate_colored_bed is this with the 1.8 metadata unpacked.
std::uint16_t bed_state(std::int32_t protocol, std::uint8_t colour, std::uint8_t facing,
                        bool occupied, std::uint8_t foot);
std::uint16_t vine_state(std::int32_t protocol, bool north, bool east, bool south, bool west,
                         bool up);
std::uint16_t fire_state(std::int32_t protocol, std::uint8_t age, bool north, bool east, bool south,
                         bool west, bool up);
std::uint16_t tripwire_state(std::int32_t protocol, bool attached, bool disarmed, bool north,
                             bool east, bool south, bool west, bool powered);
// Sides 0 up, 1 side, 2 none.
std::uint16_t redstone_wire_state(std::int32_t protocol, std::uint8_t north, std::uint8_t east,
                                  std::uint8_t south, std::uint8_t west, std::uint8_t power);
// The 1.8 state of a wire state in one of the connected ranges.
std::optional<std::uint16_t> reverse_connected_block_state(std::uint8_t epoch, std::uint32_t wire);

// Wrappers taking the 1.8 state: none for another kind, the state itself below 393.
std::optional<std::uint16_t> translate_connected_horizontal_block(std::uint16_t state, bool north,
                                                                  bool east, bool south, bool west,
                                                                  std::int32_t protocol);
std::optional<std::uint16_t> translate_connected_wall(std::uint16_t state, std::uint8_t north,
                                                      std::uint8_t east, std::uint8_t south,
                                                      std::uint8_t west, bool up,
                                                      std::int32_t protocol);
std::optional<std::uint16_t> translate_connected_stairs(std::uint16_t state, std::uint8_t shape,
                                                        std::int32_t protocol);
std::optional<std::uint16_t> translate_connected_fence_gate(std::uint16_t state, bool in_wall,
                                                            std::int32_t protocol);
std::optional<std::uint16_t> translate_connected_chest(std::uint16_t state, std::uint8_t chest_type,
                                                       std::int32_t protocol);
std::optional<std::uint16_t> translate_connected_snowy(std::uint16_t state, bool snowy,
                                                       std::int32_t protocol);
std::optional<std::uint16_t> translate_connected_vine(std::uint16_t state, bool up,
                                                      std::int32_t protocol);

}  // namespace orvane::protocol::multiversion
