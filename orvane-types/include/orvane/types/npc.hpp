// Descriptions a plug-in hands over to spawn a non-player character or a
// floating text: NpcSpec and HologramSpec.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/types/position.hpp"

namespace orvane::types {

// A player-shaped entity with a name and a skin. Plain data that owns its texts.
struct NpcSpec {
    std::string id;     // the creator's identifier; the server derives the NPC's UUID from it
    std::string name;   // section-sign colour-coded display name
    std::string world;  // world to spawn in
    Location location;
    std::optional<std::string> skin_value;      // "textures" property value (base64)
    std::optional<std::string> skin_signature;  // signature of that value
    std::vector<std::string> hologram_lines;    // label lines that belong with the NPC
    bool look_at_players = true;

    // No skin, no hologram lines, looking at players; name and world are copied.
    static NpcSpec create(std::string id, std::string_view name, std::string_view world,
                          const Location& location) {
        NpcSpec npc;
        npc.id = std::move(id);
        npc.name = std::string(name);
        npc.world = std::string(world);
        npc.location = location;
        return npc;
    }

    friend bool operator==(const NpcSpec&, const NpcSpec&) = default;
};

// Floating text of one or more lines.
struct HologramSpec {
    std::string id;
    std::string world;
    Location location;               // position of the bottom line
    std::vector<std::string> lines;  // top line first

    static HologramSpec create(std::string id, std::string_view world, const Location& location,
                               std::vector<std::string> lines) {
        HologramSpec hologram;
        hologram.id = std::move(id);
        hologram.world = std::string(world);
        hologram.location = location;
        hologram.lines = std::move(lines);
        return hologram;
    }

    friend bool operator==(const HologramSpec&, const HologramSpec&) = default;
};

}  // namespace orvane::types
