// Tag names both the play-state and the configuration-phase tags send.
#pragma once

#include <array>
#include <string_view>

namespace orvane::protocol::multiversion::config_phase {

// Fixed lists of tag names, without a namespace prefix, for tag building code to walk. The array
// size must follow the list: one name too many fails to compile, while one too few leaves an empty
// name at the end.
inline constexpr std::array<std::string_view, 45> kBlockTagNames{
    "air",
    "anvil",
    "banners",
    "beds",
    "buttons",
    "cauldrons",
    "climbable",
    "dirt",
    "doors",
    "fence_gates",
    "fences",
    "fire",
    "ice",
    "impermeable",
    "infiniburn_end",
    "infiniburn_nether",
    "infiniburn_overworld",
    "leaves",
    "logs",
    "planks",
    "portals",
    "pressure_plates",
    "rails",
    "replaceable",
    "sand",
    "saplings",
    "signs",
    "slabs",
    "snow",
    "soul_speed_blocks",
    "stairs",
    "standing_signs",
    "stone_pressure_plates",
    "trapdoors",
    "wall_signs",
    "walls",
    "wooden_buttons",
    "wooden_doors",
    "wooden_fences",
    "wooden_pressure_plates",
    "wooden_slabs",
    "wooden_stairs",
    "wooden_trapdoors",
    "wool",
    "wool_carpets",
};

// Kept apart from the block list above, so a sender has to add these names itself. The slash is
// part of the name.
inline constexpr std::array<std::string_view, 7> kMiningTagNames{
    "mineable/axe",       "mineable/hoe",    "mineable/pickaxe", "mineable/shovel",
    "needs_diamond_tool", "needs_iron_tool", "needs_stone_tool",
};

}  // namespace orvane::protocol::multiversion::config_phase
