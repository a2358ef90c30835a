// The registry codec: every registry in one compound, as join game of 735 to
// 763 and the configuration phase of 764 and 765 carry it.
#include <algorithm>
#include <array>
#include <string>

#include "config_phase/shared_cache.hpp"
#include "orvane/protocol/multiversion/registry_codec.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::config_phase {

using namespace types::versions;

namespace {

// Codecs with a height override stop being stored past this many entries.
constexpr std::size_t kStoredOverrideBound = 255;

// Has static storage, so the span taken in chat_types_759 never outlives its data.
constexpr std::array<std::string_view, 2> kSenderContent{"sender", "content"};

std::string namespaced(std::string_view name) {
    std::string out = "minecraft:";
    out += name;
    return out;
}

// The name appears twice, as the key in the root compound and again as type inside it, next to the
// list of entries.
NbtEntry registry(std::string_view name, NbtList entries) {
    return {std::string(name),
            NbtEntries{{"type", std::string(name)}, {"value", std::move(entries)}}};
}

// The chat types for 759 alone. They nest the text under decoration and give narration a priority,
// which the flat layout of chat_type_fields_for from 760 does not have.
NbtList chat_types_759() {
    const std::span<const std::string_view> params(kSenderContent);
    NbtList out;
    out.push_back(codec_entry(
        "minecraft:chat", 0,
        {{"chat", NbtEntries{{"decoration", chat_decoration_compound("chat.type.text", params)}}},
         {"narration",
          NbtEntries{{"decoration", chat_decoration_compound("chat.type.text.narrate", params)},
                     {"priority", "chat"}}}}));
    out.push_back(
        codec_entry("minecraft:system", 1,
                    {{"chat", NbtEntries{}}, {"narration", NbtEntries{{"priority", "system"}}}}));
    // Overlay is present but empty, and there is no narration field.
    out.push_back(codec_entry("minecraft:game_info", 2, {{"overlay", NbtEntries{}}}));
    return out;
}

Bytes build_codec(std::int32_t p, const HeightOverride& height) {
    // Protocols 735 and 736 get a bare dimension list: no ids, no biomes and no type and value
    // wrapping. The height override has no effect here.
    if (p <= v1_16_1) {
        NbtList dims;
        for (const std::int8_t d : {std::int8_t{0}, std::int8_t{-1}, std::int8_t{1}})
            dims.emplace_back(dimension_type_fields_1_16_0(d, true));
        return encode_named_compound_for_protocol("", {{"dimension", std::move(dims)}}, 47);
    }
    NbtEntries root;
    NbtList dims;
    dims.push_back(codec_entry("minecraft:overworld", 0,
                               legacy_dimension_type_fields_with_height(p, 0, height)));
    // Only the overworld takes the override; the nether and the end are built with none.
    dims.push_back(codec_entry("minecraft:the_nether", 1,
                               legacy_dimension_type_fields_with_height(p, -1, {})));
    dims.push_back(
        codec_entry("minecraft:the_end", 2, legacy_dimension_type_fields_with_height(p, 1, {})));
    root.push_back(registry("minecraft:dimension_type", std::move(dims)));
    NbtList biomes;
    for (std::size_t i = 0; i < kBiomeTraits.size(); ++i) {
        const BiomeTraits& s = kBiomeTraits[i];
        // From 757 the biome goes by its newer name. The id comes from the table position in both
        // cases, so the rename does not change it.
        biomes.push_back(codec_entry(namespaced(p >= v1_18 ? s.name : s.legacy_name),
                                     static_cast<std::int32_t>(i), legacy_biome_fields_for(p, s)));
    }
    root.push_back(registry("minecraft:worldgen/biome", std::move(biomes)));
    if (p == v1_19) {
        root.push_back(registry("minecraft:chat_type", chat_types_759()));
    } else if (p >= v1_19_1) {
        NbtList chats;
        for (std::size_t i = 0; i < kChatTypeDefs.size(); ++i)
            chats.push_back(codec_entry(namespaced(kChatTypeDefs[i].name),
                                        static_cast<std::int32_t>(i),
                                        chat_type_fields_for(kChatTypeDefs[i])));
        root.push_back(registry("minecraft:chat_type", std::move(chats)));
    }
    if (p >= v1_19_4) {
        NbtList damage;
        // Asks for 762 whatever p is. The earliest addition starts at 766, so this gives the 44
        // base types with ids 0 to 43 in sorted order.
        const auto names = damage_types_for_protocol(762);
        for (std::size_t i = 0; i < names.size(); ++i)
            damage.push_back(codec_entry(namespaced(names[i]), static_cast<std::int32_t>(i),
                                         damage_type_fields_for_id(names[i])));
        root.push_back(registry("minecraft:damage_type", std::move(damage)));
    }
    // From 764 network NBT has no root name, so the network form is used; older clients expect a
    // named root, here with an empty name.
    return p >= v1_20_2 ? encode_network_compound_for_protocol(root, 770)
                        : encode_named_compound_for_protocol("", root, 47);
}

using CodecKey = std::pair<std::int32_t, HeightOverride>;

// A function-local static is created on first use, and the language makes that creation safe
// between threads.
SharedCache<CodecKey, Bytes>& codec_cache() {
    static SharedCache<CodecKey, Bytes> cache;
    return cache;
}

}  // namespace

std::shared_ptr<const Bytes> build_legacy_registry_codec_nbt_cached(std::int32_t protocol,
                                                                    HeightOverride height) {
    auto& cache = codec_cache();
    // Protocols above the newest listed one share a single entry, while build_codec still receives
    // the real number. Whichever comes first fills the entry for all, so build_codec must not tell
    // such protocols apart.
    const CodecKey key{std::min(protocol, kNewestListedProtocol), height};
    if (auto hit = cache.find(key)) return hit;
    auto built = std::make_shared<const Bytes>(build_codec(protocol, height));
    // Each distinct height and min_y pair makes another key, so only these entries are held to a
    // bound; without an override there is at most one entry per protocol.
    if (height) return cache.insert_within(key, std::move(built), kStoredOverrideBound);
    return cache.insert(key, std::move(built));
}

std::shared_ptr<const Bytes> build_legacy_registry_codec_nbt_for_version_cached(
    std::int32_t protocol) {
    return build_legacy_registry_codec_nbt_cached(protocol, {});
}

// Returns a copy of the cached bytes, which the caller owns. The shared pointer variant avoids
// that copy.
Bytes build_legacy_registry_codec_nbt_for_version(std::int32_t protocol) {
    return *build_legacy_registry_codec_nbt_cached(protocol, {});
}

// Takes height first and min_y second, the order in which the pair is stored in the key; swapping
// them would build and cache a different codec.
Bytes build_legacy_registry_codec_nbt_for_version_and_height(std::int32_t protocol,
                                                             std::int32_t height,
                                                             std::int32_t min_y) {
    return *build_legacy_registry_codec_nbt_cached(protocol, std::pair{height, min_y});
}

std::size_t legacy_registry_codec_cache_size() {
    return codec_cache().size();
}

}  // namespace orvane::protocol::multiversion::config_phase
