// Fuzzes the chunk translation: byte 0 picks the protocol, byte 1 the flags
// (full, sky light, dimension, whether the payload is tiled up to what its mask
// needs), bytes 2-3 the mask, byte 4 the number of block entities (each: id
// byte, x, y, z bytes, NBT length byte and bytes); the rest is the payload.
// A translation gives its error text or a payload; light and block entities
// are built too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "multiversion_protocols.hpp"
#include "orvane/protocol/multiversion/chunk_translator.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

using namespace orvane::types::versions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol;
    using namespace orvane::protocol::multiversion;
    if (size < 5) return 0;
    static const char* const kIds[] = {"Chest",     "Sign", "Banner",     "Skull",
                                       "FlowerPot", "bed",  "MobSpawner", "minecraft:trapped_chest",
                                       "Nope"};
    const std::int32_t protocol = fuzzing::pick(data[0]);
    const std::uint8_t flags = data[1];
    const bool full = flags & 1, sky = flags & 2, tile = flags & 8;
    const std::int8_t dimension = (flags & 4) ? std::int8_t{-1} : std::int8_t{0};
    const auto mask = static_cast<std::uint16_t>(data[2] | data[3] << 8);
    std::size_t pos = 5;
    std::vector<WireBlockEntity> entities;
    for (int i = 0; i < (data[4] & 3) && pos + 5 <= size; ++i) {
        WireBlockEntity e;
        e.id = kIds[data[pos] % std::size(kIds)];
        e.x = data[pos + 1] - 8;
        e.y = data[pos + 2];
        e.z = data[pos + 3] - 8;
        const std::size_t n = std::min<std::size_t>(data[pos + 4], size - pos - 5);
        e.nbt.assign(data + pos + 5, data + pos + 5 + n);
        pos += 5 + n;
        entities.push_back(std::move(e));
    }
    std::vector<std::uint8_t> payload(data + pos, data + size);
    if (tile && !payload.empty()) {
        const std::size_t n = static_cast<std::size_t>(__builtin_popcount(mask));
        const std::size_t need = n * (sky ? 12288 : 10240) + (full ? 256 : 0);
        for (std::size_t i = payload.size(); i < need; ++i)
            payload.push_back(payload[i % (size - pos)]);
    }
    auto column = translate_chunk_data_with_block_entities(protocol, dimension, sky, 1, -1, full,
                                                           mask, payload, entities);
    if (!column && column.error().to_string().empty()) std::abort();
    if (column && column->size() < 8) std::abort();
    if (protocol >= v1_14 && protocol <= v1_17_1) {
        auto light =
            encode_update_light_with_sky_light(protocol, dimension, sky, 1, -1, mask, payload);
        if (!light && light.error().to_string().empty()) std::abort();
    }
    for (const auto& e : entities)
        if (auto name = canonical_block_entity_name(e.id))
            (void)convert_block_entity_nbt_for_version(*name, e.x, e.y, e.z, e.nbt, protocol);
    return 0;
}
