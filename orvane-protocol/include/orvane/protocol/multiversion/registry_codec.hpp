// Registry descriptions newer clients expect of the server: dimension types,
// biomes, chat and damage types, as field lists, NBT and the join-game codec.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/reader.hpp"

namespace orvane::protocol::multiversion::config_phase {

struct BiomeTraits {
    std::string_view name;         // from 757
    std::string_view legacy_name;  // below 757
    std::string_view category;
    std::string_view precipitation;
    std::string_view sky_color;
    std::string_view water_color;
    std::string_view water_fog_color;
    float temperature;
    float downfall;
    float depth;
    float scale;
    std::int32_t sky_color_rgb;
    std::int32_t water_color_rgb;
    std::int32_t water_fog_color_rgb;
};
// A row's position is the biome's registry index wherever biomes are announced.
extern const std::array<BiomeTraits, 15> kBiomeTraits;

struct ChatTypeDef {
    std::string_view name;
    std::string_view chat_translation_key;
    std::vector<std::string_view> chat_parameters;
    std::string_view narration_translation_key;
    std::vector<std::string_view> narration_parameters;
};
extern const std::array<ChatTypeDef, 7> kChatTypeDefs;

// (height, minimum y) of the overworld.
using HeightOverride = std::optional<std::pair<std::int32_t, std::int32_t>>;

// Dimension bytes: -1 the nether, 0 the overworld, 1 the end.
NbtEntries legacy_dimension_type_fields_with_height(std::int32_t protocol, std::int8_t dimension,
                                                    HeightOverride height);
NbtEntries dimension_type_fields_1_16_0(std::int8_t dimension, bool with_name);
NbtEntries legacy_biome_fields_for(std::int32_t protocol, const BiomeTraits& biome);
// The dimension type as named-root NBT, as join game and respawn of 751 to 758 carry it.
std::shared_ptr<const Bytes> dimension_type_named_nbt_for_version_cached(std::int32_t protocol,
                                                                         std::int8_t dimension);
Bytes dimension_type_named_nbt_for_version(std::int32_t protocol, std::int8_t dimension);

// The configuration phase's dimension type (from 766), as network NBT.
Bytes modern_dimension_type_nbt(std::int32_t protocol, std::int8_t dimension);
// {"type" "minecraft:uniform", "min_inclusive" 0, "max_inclusive" 7}.
NbtValue uniform_light_level_1_20_5();
// A dimension type from the caller's sky light, height and minimum y.
NbtEntries dimension_type_fields(std::int8_t dimension, bool has_skylight, std::int32_t height,
                                 std::int32_t min_y);
Bytes dimension_type_nbt(std::int8_t dimension, bool has_skylight, std::int32_t height,
                         std::int32_t min_y);
Bytes dimension_type_named_nbt(std::int8_t dimension, bool has_skylight, std::int32_t height,
                               std::int32_t min_y);
// The configuration phase's biome entry (from 766), as network NBT.
Bytes modern_biome_nbt_for(std::int32_t protocol, const BiomeTraits& biome);

NbtEntries damage_type_fields_for_id(std::string_view name);
NbtValue chat_decoration_compound(std::string_view translation_key,
                                  std::span<const std::string_view> parameters);
NbtEntries chat_type_fields_for(const ChatTypeDef& chat);
// Sorted by bytes.
std::vector<std::string_view> damage_types_for_protocol(std::int32_t protocol);
// In registry order.
std::vector<std::string_view> banner_patterns_for_protocol(std::int32_t protocol);

// Single registry entries of the configuration phase, as network NBT. Names
// come without "minecraft:".
struct TrimMaterialDef {
    std::string_view name;
    std::string_view ingredient;
    float item_model_index;
};
Bytes timeline_nbt(std::int32_t protocol);
Bytes instrument_nbt(std::string_view name, std::uint32_t index);
Bytes jukebox_song_nbt(std::string_view name);
Bytes trim_material_nbt(std::int32_t protocol, const TrimMaterialDef& material);
Bytes banner_pattern_nbt(std::string_view name);
Bytes chicken_variant_nbt(std::int32_t protocol, std::string_view name);
Bytes decorated_pot_pattern_nbt(std::string_view name);
Bytes minimal_enchantment_nbt(std::string_view name);
// Network form, or the named root of protocol 47 with `network` false.
Bytes damage_type_nbt_for_id(std::string_view name, bool network);

// "name", "id", "element": one entry of a registry inside the codec.
NbtValue codec_entry(std::string_view name, std::int32_t id, NbtEntries element);

// The registry codec of join game (735 to 763) and of the configuration phase of 764 and 765:
// named-root NBT up to 763, network NBT from 764.
std::shared_ptr<const Bytes> build_legacy_registry_codec_nbt_cached(std::int32_t protocol,
                                                                    HeightOverride height);
std::shared_ptr<const Bytes> build_legacy_registry_codec_nbt_for_version_cached(
    std::int32_t protocol);
Bytes build_legacy_registry_codec_nbt_for_version(std::int32_t protocol);
Bytes build_legacy_registry_codec_nbt_for_version_and_height(std::int32_t protocol,
                                                             std::int32_t height,
                                                             std::int32_t min_y);
// Entries the codec cache holds (the bound on height overrides is 256 entries).
std::size_t legacy_registry_codec_cache_size();

}  // namespace orvane::protocol::multiversion::config_phase
