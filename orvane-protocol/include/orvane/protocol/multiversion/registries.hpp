// Registries of names and wire ids for newer clients: menus, particles, mob
// effects, entity types, attributes, block entities, potions, enchantments.
// Name lookups accept an optional "minecraft:" prefix (removed only from a
// name of at least 10 bytes that begins with exactly it) and compare byte-wise.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::protocol::multiversion {

std::optional<std::int32_t> menu_by_name(std::int32_t protocol, std::string_view name);
// The stored id of a known name, -1 where the epoch lacks it; none for an unknown name.
std::optional<std::int32_t> particle_by_name(std::int32_t protocol, std::string_view name);
// A 1.8 particle number (0 to 41); above 41 or missing gives the row's particle 0.
std::int32_t particle_to_wire(std::int32_t protocol, std::uint32_t particle);
std::optional<std::int32_t> mob_effect_by_name(std::int32_t protocol, std::string_view name);
std::int32_t mob_effect_to_wire(std::int32_t protocol, std::uint8_t effect);
std::optional<std::int32_t> entity_type_by_name(std::int32_t protocol, std::string_view name);
std::int32_t mob_type_to_wire(std::int32_t protocol, std::uint8_t mob_type);
std::int32_t object_type_to_wire(std::int32_t protocol, std::uint8_t object_type);
std::int32_t player_entity_type_id(std::int32_t protocol);
std::int32_t fishing_bobber_entity_type_id(std::int32_t protocol);
std::optional<std::int32_t> attribute_name_to_id(std::int32_t protocol, std::string_view name);
std::optional<std::int32_t> block_entity_type_id(std::int32_t protocol, std::string_view name);
std::int32_t block_action_block_id(std::int32_t protocol, std::uint16_t block_id);
std::optional<std::uint16_t> potted_block_state_id(std::int32_t protocol, std::string_view item,
                                                   std::int32_t data);

std::optional<std::string_view> potion_legacy_damage_to_name(std::int32_t damage);
std::optional<std::uint16_t> potion_name_to_legacy_damage(std::string_view name);
std::optional<std::int32_t> potion_name_to_id(std::int32_t protocol, std::string_view name);
std::optional<std::string_view> potion_id_to_name(std::int32_t protocol, std::int32_t id);
std::optional<std::int32_t> potion_legacy_damage_to_id(std::int32_t protocol, std::int32_t damage);

std::optional<std::string_view> enchantment_legacy_to_name(std::uint16_t id);
std::optional<std::uint16_t> enchantment_name_to_legacy(std::string_view name);
std::optional<std::int32_t> enchantment_id_for_protocol(std::int32_t protocol,
                                                        std::uint16_t legacy_id);
std::optional<std::uint16_t> enchantment_wire_to_legacy(std::int32_t protocol,
                                                        std::int32_t wire_id);

// The name with the "minecraft:" prefix removed by the lookup rule.
std::string_view strip_minecraft_prefix(std::string_view name);

}  // namespace orvane::protocol::multiversion
