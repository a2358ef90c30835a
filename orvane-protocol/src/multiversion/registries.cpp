// Lookups in the generated registries.
#include "orvane/protocol/multiversion/registries.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

#include "generated/tables.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/version.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

namespace g = generated;

namespace {

// Binary search, so the table must be sorted by plain byte order; an entry out of place can make
// existing names unfindable. The index returned is also the column of the matching id table, so
// names and ids must be kept in the same order.
template <std::size_t N>
std::optional<std::size_t> find_sorted(const std::string_view (&names)[N], std::string_view key) {
    const auto* it = std::lower_bound(std::begin(names), std::end(names), key);
    if (it == std::end(names) || *it != key) return std::nullopt;
    return static_cast<std::size_t>(it - std::begin(names));
}

// The id tables mark an entry that a version lacks with a negative number; this turns the marker
// into nullopt so that it never reaches the wire.
std::optional<std::int32_t> present(std::int32_t id) {
    if (id < 0) return std::nullopt;
    return id;
}

// A linear scan where the first match wins. An unknown type gets the fallback column, so the
// callers always have an id to send.
std::uint8_t column_of(const g::TypeColumn* table, std::size_t n, std::uint8_t type,
                       std::uint8_t fallback) {
    for (std::size_t i = 0; i < n; ++i)
        if (table[i].type == type) return table[i].column;
    return fallback;
}

}  // namespace

// Removes the prefix once and leaves other namespaces alone: "minecraft:poppy" becomes "poppy",
// while "other:poppy" stays whole and then misses in the tables. The result is a view into the
// argument and lives no longer than that text.
std::string_view strip_minecraft_prefix(std::string_view name) {
    constexpr std::string_view kPrefix = "minecraft:";
    if (name.size() >= kPrefix.size() && name.starts_with(kPrefix))
        return name.substr(kPrefix.size());
    return name;
}

std::optional<std::int32_t> menu_by_name(std::int32_t protocol, std::string_view name) {
    const auto col = find_sorted(g::kMenuNames, strip_minecraft_prefix(name));
    if (!col) return std::nullopt;
    // The row is chosen by the version's epoch and the column by the name's place in the sorted
    // list.
    return present(g::kMenuIds[epoch_index(protocol)][*col]);
}

std::optional<std::int32_t> particle_by_name(std::int32_t protocol, std::string_view name) {
    const auto col = find_sorted(g::kParticleNames, strip_minecraft_prefix(name));
    if (!col) return std::nullopt;
    return g::kParticleIds[epoch_index(protocol)][*col];
}

std::int32_t particle_to_wire(std::int32_t protocol, std::uint32_t particle) {
    const auto& row = g::kLegacyParticleIds[epoch_index(protocol)];
    // A number past the end of the row or without an id in this version falls back to the particle
    // in column 0, so the caller always gets something to send.
    if (particle < std::size(row) && row[particle] >= 0) return row[particle];
    return row[0];
}

std::optional<std::int32_t> mob_effect_by_name(std::int32_t protocol, std::string_view name) {
    const std::string_view key = strip_minecraft_prefix(name);
    const auto* end = std::end(g::kMobEffects);
    // This table holds name and id pairs, so it needs its own comparison, but it has to be sorted
    // by name just like the plain lists.
    const auto* it =
        std::lower_bound(std::begin(g::kMobEffects), end, key,
                         [](const g::NamedId& e, std::string_view k) { return e.name < k; });
    if (it == end || it->name != key) return std::nullopt;
    // The table stores the older numbering, so the id still goes through the shift for newer
    // versions.
    return mob_effect_to_wire(protocol, static_cast<std::uint8_t>(it->id));
}

std::int32_t mob_effect_to_wire(std::int32_t protocol, std::uint8_t effect) {
    // From 1.20.2 on effects count from zero, so effect 1 is sent as 0 and effect 19 as 18. Effect
    // 0 has no predecessor and stays 0 instead of becoming -1.
    if (protocol < v1_20_2) return effect;
    return effect == 0 ? 0 : effect - 1;
}

std::optional<std::int32_t> entity_type_by_name(std::int32_t protocol, std::string_view name) {
    std::string_view key = strip_minecraft_prefix(name);
    // An alias replaces the key with the name the sorted list uses; alias.id is an index into that
    // list, not a wire id. Reordering kEntityNames therefore means updating the aliases too.
    for (const auto& alias : g::kEntityAliases) {
        if (alias.name == key) {
            key = g::kEntityNames[alias.id];
            break;
        }
    }
    const auto col = find_sorted(g::kEntityNames, key);
    if (!col) return std::nullopt;
    return present(g::kEntityIds[epoch_index(protocol)][*col]);
}

std::int32_t mob_type_to_wire(std::int32_t protocol, std::uint8_t mob_type) {
    // The byte is first mapped to a column of the entity table, which is shared with the object
    // types; the version's row then gives the id.
    const std::uint8_t col =
        column_of(g::kMobTypes, std::size(g::kMobTypes), mob_type, g::kMobFallbackColumn);
    return g::kEntityIds[epoch_index(protocol)][col];
}

std::int32_t object_type_to_wire(std::int32_t protocol, std::uint8_t object_type) {
    const std::uint8_t col = column_of(g::kObjectTypes, std::size(g::kObjectTypes), object_type,
                                       g::kObjectFallbackColumn);
    return g::kEntityIds[epoch_index(protocol)][col];
}

std::int32_t player_entity_type_id(std::int32_t protocol) {
    return g::kPlayerEntityIds[epoch_index(protocol)];
}

std::int32_t fishing_bobber_entity_type_id(std::int32_t protocol) {
    // Relies on the bobber directly following the player in the entity numbering, so only the
    // player's id is kept in a table.
    return g::kPlayerEntityIds[epoch_index(protocol)] + 1;
}

std::optional<std::int32_t> attribute_name_to_id(std::int32_t protocol, std::string_view name) {
    std::string_view key = strip_minecraft_prefix(name);
    // At most one prefix is removed, so old and new spellings share a column:
    // "minecraft:generic.max_health" and "max_health" both search for "max_health".
    for (std::string_view prefix : {"generic.", "player.", "zombie."}) {
        if (key.starts_with(prefix)) {
            key.remove_prefix(prefix.size());
            break;
        }
    }
    const auto col = find_sorted(g::kAttributeNames, key);
    if (!col) return std::nullopt;
    return present(g::kAttributeIds[epoch_index(protocol)][*col]);
}

std::optional<std::int32_t> block_entity_type_id(std::int32_t protocol, std::string_view name) {
    // Below 1.18 no number is given for any name.
    if (protocol < v1_18) return std::nullopt;
    const std::string_view key = strip_minecraft_prefix(name);
    // Ids are not stored but counted: an entry's id is the number of earlier entries that exist in
    // this version. The table must keep the registry's order, and until is exclusive. If the first
    // of three entries ended before this version, the other two get 0 and 1.
    std::int32_t id = 0;
    for (const auto& type : g::kBlockEntityTypes) {
        if (protocol < type.from || protocol >= type.until) continue;
        if (type.name == key) return id;
        ++id;
    }
    return std::nullopt;
}

std::int32_t block_action_block_id(std::int32_t protocol, std::uint16_t block_id) {
    // Before 1.13 the numeric block id itself goes on the wire.
    if (protocol < v1_13) return block_id;
    // A tag that is missing or shorter than expected gives nullopt instead of reading past its
    // end.
    const auto member = [&](std::string_view tag, std::size_t at) -> std::optional<std::int32_t> {
        const auto ids = block_tag_ids(protocol, tag);
        if (ids.size() <= at) return std::nullopt;
        return static_cast<std::int32_t>(ids[at]);
    };
    // Finds a block through a neighbour: it takes member number at of a tag, adds a fixed
    // distance, and then shifts the sum for the protocol. With a first bed id of 74, block 25
    // starts from 74 - 1 = 73. When the tag gives no member, the old id is returned unchanged.
    const auto derive = [&](std::string_view tag, std::size_t at, std::int32_t add) {
        const auto id = member(tag, at);
        if (!id) return static_cast<std::int32_t>(block_id);
        return static_cast<std::int32_t>(
            shift_block_id_for_protocol(protocol, static_cast<std::uint32_t>(*id + add)));
    };
    // The positions and distances depend on the member order of each tag and on the block order of
    // the registry, so a change to either table means checking every case.
    switch (block_id) {
        case 25:
            return derive("beds", 0, -1);
        case 29:
            return derive("rails", 2, 1);
        case 33:
            return derive("wool", 0, -2);
        case 52:
            // From 1.16 on one more block lies between the first fire block and the wanted one, so
            // the distance grows from 1 to 2.
            return derive("fire", 0, protocol >= v1_16 ? 2 : 1);
        case 54:
            return derive("stairs", 0, 1);
        case 130:
            return derive("walls", 0, -9);
        case 138:
            return derive("walls", 0, -1);
        case 146:
            return derive("anvil", 0, 3);
        case 209:
            return derive("portals", 2, 0);
        default:
            return block_id;
    }
}

std::optional<std::uint16_t> potted_block_state_id(std::int32_t protocol, std::string_view item,
                                                   std::int32_t data) {
    // An empty item and a version below 1.13 both give nullopt, because only newer versions have a
    // block state for each potted plant.
    if (protocol < v1_13 || item.empty()) return std::nullopt;
    const std::string_view key = strip_minecraft_prefix(item);
    if (key.empty() || key.size() > 16) return std::nullopt;
    // Columns: poppy, dandelion, six saplings (oak..jungle at 2..5, acacia 11,
    // dark oak 12), red and brown mushroom, cactus, dead bush, fern, flowers 13..20.
    static constexpr std::array<int, 6> kSaplings = {2, 3, 4, 5, 11, 12};
    // Maps the old red flower data value to its column: data 0 is column 0, and data 1 to 8 are
    // columns 13 to 20.
    static constexpr std::array<int, 9> kRedFlowers = {0, 13, 14, 15, 16, 17, 18, 19, 20};
    int col = -1;
    if (key == "6" || key == "sapling") {
        // Only the low three bits select the sapling, so data 12 gives 12 & 7 = 4 and column 11.
        // Values 6 and 7 have no sapling and leave col at -1.
        if ((data & 7) <= 5) col = kSaplings[data & 7];
    } else if (key == "38" || key == "red_flower") {
        if (data >= 0 && data <= 8) col = kRedFlowers[data];
    } else if (key == "37" || key == "dandelion" || key == "yellow_flower") {
        col = 1;
    } else if (key == "40" || key == "red_mushroom") {
        col = 6;
    } else if (key == "39" || key == "brown_mushroom") {
        col = 7;
    } else if (key == "81" || key == "cactus") {
        col = 8;
    } else if (key == "32" || key == "deadbush" || key == "dead_bush") {
        col = 9;
    } else if (key == "31" || key == "tallgrass") {
        // Data 0 shares the dead bush column and data 2 the fern column; any other value has no
        // potted form here.
        if (data == 0) col = 9;
        if (data == 2) col = 10;
    } else if (key == "fern") {
        col = 10;
    } else {
        // Newer items carry the plant in their own name, so the data value is ignored. The skipped
        // columns are those that the branches above assign.
        for (std::size_t i = 0; i < std::size(g::kPottedPlantNames); ++i)
            if (g::kPottedPlantNames[i] == key && i != 1 && i != 6 && i != 7 && i != 8 && i != 9 &&
                i != 10)
                col = static_cast<int>(i);
    }
    if (col < 0) return std::nullopt;
    const std::int32_t state = g::kPottedStates[epoch_index(protocol)][col];
    // The plant is known, but this version has no potted state for it.
    if (state < 0) return std::nullopt;
    return static_cast<std::uint16_t>(state);
}

// ---- potions ----

std::optional<std::string_view> potion_legacy_damage_to_name(std::int32_t damage) {
    // The splash bit does not change which potion it is, so it is removed, and 0x2000 is set when
    // an effect is present. Damage 0x4001 becomes 0x2001 and reads as regeneration, just like the
    // drinkable one.
    if ((damage & 0x4000) != 0) {
        damage &= ~0x4000;
        if ((damage & 15) != 0) damage |= 0x2000;
    }
    // These four match only as exact values, before the low four bits are read as an effect; 8192,
    // for example, is not water and ends as nullopt.
    switch (damage) {
        case 0:
            return "water";
        case 16:
            return "awkward";
        case 32:
            return "thick";
        case 64:
            return "mundane";
        default:
            break;
    }
    struct Effect {
        std::string_view name;
        bool strong;
        bool extended;
    };
    static constexpr std::array<Effect, 16> kEffects = {{
        {"", false, false},
        {"regeneration", true, true},
        {"swiftness", true, true},
        {"fire_resistance", false, true},
        {"poison", true, true},
        {"healing", true, false},
        {"night_vision", false, true},
        {"", false, false},
        {"weakness", false, true},
        {"strength", true, true},
        {"slowness", false, true},
        {"leaping", true, true},
        {"harming", true, false},
        {"water_breathing", false, true},
        {"invisibility", false, true},
        {"", false, false},
    }};
    // Effect numbers 0, 7 and 15 have empty entries and give nullopt.
    const Effect& e = kEffects[damage & 15];
    if (e.name.empty()) return std::nullopt;
    struct Variant {
        std::string_view strong, extended;
    };
    // The variant names, kept as static text.
    static constexpr std::array<Variant, 16> kVariants = {{
        {"", ""},
        {"strong_regeneration", "long_regeneration"},
        {"strong_swiftness", "long_swiftness"},
        {"", "long_fire_resistance"},
        {"strong_poison", "long_poison"},
        {"strong_healing", ""},
        {"", "long_night_vision"},
        {"", ""},
        {"", "long_weakness"},
        {"strong_strength", "long_strength"},
        {"", "long_slowness"},
        {"strong_leaping", "long_leaping"},
        {"strong_harming", ""},
        {"", "long_water_breathing"},
        {"", "long_invisibility"},
        {"", ""},
    }};
    // Strong is tested first, so it wins when both bits are set and the effect has both forms. A
    // bit the effect does not support is ignored: 0x2023 is plain fire_resistance. Both arrays are
    // indexed by the same effect number and must stay in step.
    if ((damage & 0x20) != 0 && e.strong) return kVariants[damage & 15].strong;
    if ((damage & 0x40) != 0 && e.extended) return kVariants[damage & 15].extended;
    return e.name;
}

std::optional<std::uint16_t> potion_name_to_legacy_damage(std::string_view name) {
    const std::string_view key = strip_minecraft_prefix(name);
    if (key == "water") return 0;
    if (key == "awkward") return 16;
    if (key == "thick") return 32;
    if (key == "mundane") return 64;
    std::string_view base = key;
    std::uint16_t bits = 0;
    if (base.starts_with("strong_")) {
        base.remove_prefix(7);
        bits = 0x20;
    } else if (base.starts_with("long_")) {
        base.remove_prefix(5);
        bits = 0x40;
    }
    static constexpr std::array<std::pair<std::string_view, std::uint16_t>, 13> kEffects = {{
        {"regeneration", 1},
        {"swiftness", 2},
        {"fire_resistance", 3},
        {"poison", 4},
        {"healing", 5},
        {"night_vision", 6},
        {"weakness", 8},
        {"strength", 9},
        {"slowness", 10},
        {"leaping", 11},
        {"harming", 12},
        {"water_breathing", 13},
        {"invisibility", 14},
    }};
    for (const auto& [n, effect] : kEffects) {
        if (n != base) continue;
        // For "strong_swiftness" this is 8192 + 2 + 32 = 8226.
        const auto damage = static_cast<std::uint16_t>(0x2000 + effect + bits);
        // Only names the 1.8 damage reads back as the same potion.
        const auto back = potion_legacy_damage_to_name(damage);
        // A variant that 1.8 lacks reads back as its plain form and is refused: "strong_slowness"
        // gives 8234, which reads as "slowness". Without this test the player would silently get a
        // different potion.
        if (!back || *back != key) return std::nullopt;
        return damage;
    }
    return std::nullopt;
}

std::optional<std::int32_t> potion_name_to_id(std::int32_t protocol, std::string_view name) {
    const auto col = find_sorted(g::kPotionNames, strip_minecraft_prefix(name));
    if (!col) return std::nullopt;
    return present(g::kPotionIds[epoch_index(protocol)][*col]);
}

std::optional<std::string_view> potion_id_to_name(std::int32_t protocol, std::int32_t id) {
    const g::Span span = g::kPotionWireIndex[epoch_index(protocol)];
    // The negative test must come before the unsigned cast. Ids run from 0 to count - 1 within
    // this version's slice of the shared name list.
    if (id < 0 || static_cast<std::uint32_t>(id) >= span.count) return std::nullopt;
    return g::kPotionWireNames[span.first + static_cast<std::uint32_t>(id)];
}

std::optional<std::int32_t> potion_legacy_damage_to_id(std::int32_t protocol, std::int32_t damage) {
    // Goes by way of the name, since the old damage is a set of bits and the newer id a position
    // in a registry.
    const auto name = potion_legacy_damage_to_name(damage);
    if (!name) return std::nullopt;
    return potion_name_to_id(protocol, *name);
}

// ---- enchantments ----

std::optional<std::string_view> enchantment_legacy_to_name(std::uint16_t id) {
    for (const auto& e : g::kLegacyEnchantments)
        if (e.id == id) return e.name;
    return std::nullopt;
}

std::optional<std::uint16_t> enchantment_name_to_legacy(std::string_view name) {
    const std::string_view key = strip_minecraft_prefix(name);
    // Names outside 4 to 21 bytes are refused without a scan; a longer or shorter name added to
    // the table would need this range widened.
    if (key.size() < 4 || key.size() > 21) return std::nullopt;
    for (const auto& e : g::kLegacyEnchantments)
        if (e.name == key) return static_cast<std::uint16_t>(e.id);
    return std::nullopt;
}

std::optional<std::int32_t> enchantment_id_for_protocol(std::int32_t protocol,
                                                        std::uint16_t legacy_id) {
    // The legacy table and each row of the id table run in parallel, so the position found in one
    // is the column in the other.
    for (std::size_t col = 0; col < std::size(g::kLegacyEnchantments); ++col)
        if (g::kLegacyEnchantments[col].id == legacy_id)
            return g::kEnchantmentIds[epoch_index(protocol)][col];
    return std::nullopt;
}

std::optional<std::uint16_t> enchantment_wire_to_legacy(std::int32_t protocol,
                                                        std::int32_t wire_id) {
    // The reverse of the lookup above: it searches the version's row for the wire id and takes the
    // legacy id from the same column.
    const auto& row = g::kEnchantmentIds[epoch_index(protocol)];
    for (std::size_t col = 0; col < std::size(g::kLegacyEnchantments); ++col)
        if (row[col] == wire_id) return static_cast<std::uint16_t>(g::kLegacyEnchantments[col].id);
    return std::nullopt;
}

}  // namespace orvane::protocol::multiversion
