// The chunk packet of 757 and later: the whole height of the client's world,
// a biome container in every section, typed block entities and the light.
#include "chunk_translator/column.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::chunk {

using namespace types::versions;
namespace {

struct TypedEntity {
    std::uint8_t packed_xz;
    std::int16_t y;
    std::int32_t type;
    std::optional<Bytes> nbt;
};

std::uint8_t packed(std::int32_t x, std::int32_t z) {
    return static_cast<std::uint8_t>(((x & 15) << 4) | (z & 15));
}

std::vector<TypedEntity> typed_entities(std::int32_t protocol, std::int32_t cx, std::int32_t cz,
                                        std::span<const WireBlockEntity> entities,
                                        const ParsedColumn& column) {
    std::vector<TypedEntity> out;
    const bool flagged = std::any_of(column.begin(), column.end(), [](const auto& s) {
        return s && s->has_block_entity_block && s->states;
    });
    if (entities.empty() && !flagged) return out;
    ColumnEntities index(cx, cz, entities);
    if (flagged) {
        for (std::uint32_t s = 0; s < 16; ++s) {
            const auto& slot = column[s];
            if (!slot || !slot->has_block_entity_block || !slot->states) continue;
            for_each_block_entity_block(*slot->states, [&](std::uint32_t g) {
                const auto name = candidate_block_entity_name((*slot->states)[g] >> 4);
                if (!name) return;
                const auto type = block_entity_type_id(protocol, *name);
                if (!type) return;
                const std::int32_t x = cx * 16 + static_cast<std::int32_t>(g & 15);
                const auto y = static_cast<std::int32_t>(s * 16 + (g >> 8));
                const std::int32_t z = cz * 16 + static_cast<std::int32_t>((g >> 4) & 15);
                std::optional<Bytes> nbt;
                if (const auto* e = index.last_at({x, y, z}))
                    nbt = convert_entity(*name, x, y, z, e->nbt, protocol);
                out.push_back({packed(x, z), static_cast<std::int16_t>(y), *type, std::move(nbt)});
                index.mark_sent(BlockKey{x, y, z});
            });
        }
    }
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (!index.in_column(i) || index.sent(i)) continue;
        const auto& e = entities[i];
        const auto name = canonical_block_entity_name(e.id);
        if (!name || *name == "flower_pot") continue;
        const auto type = block_entity_type_id(protocol, *name);
        if (!type) continue;
        out.push_back({packed(e.x, e.z), static_cast<std::int16_t>(e.y), *type,
                       convert_entity(*name, e.x, e.y, e.z, e.nbt, protocol)});
        index.mark_sent(i);
    }
    return out;
}

void write_single_or_paletted(Bytes& out, std::span<const std::int32_t> values,
                              std::uint8_t minimum, std::uint8_t maximum, std::uint8_t direct,
                              bool prefix) {
    if (std::all_of(values.begin(), values.end(), [&](std::int32_t v) { return v == values[0]; })) {
        out.push_back(0);
        append_varint(out, values[0]);
        if (prefix) out.push_back(0);
        return;
    }
    write_paletted_blocks(out, values, minimum, maximum, direct, false, prefix, false);
}

void write_light_mask(Bytes& out, std::uint64_t mask, std::int32_t protocol) {
    if (mask == 0) {
        out.push_back(0);
        return;
    }
    if (protocol >= v26_3) {
        const int n = (std::bit_width(mask) + 7) / 8;
        append_varint(out, n);
        for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(mask >> (8 * i)));
        return;
    }
    out.push_back(1);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(mask >> shift));
}

}  // namespace

Bytes write_modern_column(std::int32_t protocol, std::int8_t dimension, bool sky_light,
                          std::int32_t cx, std::int32_t cz,
                          std::span<const WireBlockEntity> entities, const ParsedColumn& column,
                          std::span<const std::uint8_t, 256> biomes,
                          const ChunkBlockOverrides& overrides) {
    const bool overworld = dimension == 0;
    const std::uint32_t below = overworld ? 4 : 0;
    const std::uint32_t total = overworld ? 24 : 16;
    const std::uint32_t light_sections = total + 2;
    const bool prefix = protocol < v1_21_5;
    const bool fluids = protocol >= v26_1;
    const auto global = static_cast<std::uint8_t>(std::bit_width(max_block_state_id(protocol)));

    std::array<std::int32_t, 64> biome_array;
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t z = 0; z < 4; ++z)
            for (std::size_t x = 0; x < 4; ++x)
                biome_array[y * 16 + z * 4 + x] =
                    legacy_biome_to_registered_index(biomes[64 * z + 4 * x]);

    // Every section carries the same biomes: their bytes are built once.
    Bytes biome_bytes, empty_section;
    write_single_or_paletted(biome_bytes, biome_array, 1, 3, 4, prefix);
    write_empty_modern_section_with_biomes(empty_section, biome_array, prefix, fluids);
    BlockPaletteLayout layout;
    layout.direct_bits = global;
    layout.spanning = false;
    layout.long_count_prefix = prefix;
    layout.single_value_form = true;

    Bytes data;
    data.reserve(total * empty_section.size() + 8192);
    for (std::uint32_t i = 0; i < total; ++i) {
        const bool mapped = i >= below && i < below + 16;
        const auto& slot = mapped ? column[i - below] : column[0];
        if (!mapped || !slot || slot->non_air == 0) {
            data.insert(data.end(), empty_section.begin(), empty_section.end());
            continue;
        }
        const ParsedSection& section = *slot;
        data.push_back(static_cast<std::uint8_t>(section.non_air >> 8));
        data.push_back(static_cast<std::uint8_t>(section.non_air));
        if (fluids) {
            data.push_back(static_cast<std::uint8_t>(section.fluids >> 8));
            data.push_back(static_cast<std::uint8_t>(section.fluids));
        }
        write_section_blocks(data, column, cx, cz, i - below, section, protocol, overrides, layout);
        data.insert(data.end(), biome_bytes.begin(), biome_bytes.end());
    }

    const auto typed = typed_entities(protocol, cx, cz, entities, column);

    std::array<PropagatedSky, 16> skies;
    std::array<std::uint8_t, 256> levels{};
    propagate_sky(column, sky_light, skies, levels);
    PropagatedSky below_sky =
        sky_light ? classify_column_sky(levels) : PropagatedSky{PropagatedSky::Kind::Dark, {}, {}};
    std::uint64_t sky_mask = 0, block_mask = 0, empty_sky = 0, empty_block = 0;
    std::vector<std::span<const std::uint8_t>> sky_arrays, block_arrays;
    PropagatedSky full;
    full.kind = sky_light ? PropagatedSky::Kind::FullyLit : PropagatedSky::Kind::Dark;
    for (std::uint32_t l = 0; l < light_sections; ++l) {
        const std::uint64_t bit = std::uint64_t{1} << l;
        const PropagatedSky* sky = nullptr;
        if (l <= below) {
            empty_block |= bit;
            sky = &below_sky;
        } else if (l <= below + 16) {
            const std::uint32_t s = l - below - 1;
            if (column[s]) {
                block_mask |= bit;
                block_arrays.push_back(column[s]->block_light);
            } else {
                empty_block |= bit;
            }
            sky = &skies[s];
        } else {
            empty_block |= bit;
            sky = &full;
        }
        const auto bytes = sky->bytes();
        if (sky->kind == PropagatedSky::Kind::Dark || bytes.size() != kLightBytes) {
            empty_sky |= bit;
        } else {
            sky_mask |= bit;
            sky_arrays.push_back(bytes);
        }
    }

    // Room for everything, so that the light arrays do not move the buffer.
    std::size_t entity_bytes = 0;
    for (const auto& e : typed) entity_bytes += 8 + (e.nbt ? e.nbt->size() : 1);
    PacketWriter w = PacketWriter::with_capacity(
        data.size() + (sky_arrays.size() + block_arrays.size()) * 2051 + entity_bytes + 1024);
    w.write_i32(cx);
    w.write_i32(cz);
    const auto heights = compute_motion_blocking_heightmap(column, overworld ? 64 : 0, false);
    if (protocol >= v1_21_5) {
        w.write_varint(1);
        w.write_varint(4);
        w.write_varint(static_cast<std::int32_t>(heights.size()));
        for (auto h : heights) w.write_i64(h);
    } else {
        w.write_bytes(encode_heightmaps_nbt(protocol >= v1_20_2, heights));
    }
    w.write_byte_array(data);
    w.write_varint(static_cast<std::int32_t>(typed.size()));
    for (const auto& e : typed) {
        w.write_u8(e.packed_xz);
        w.write_i16(e.y);
        w.write_varint(e.type);
        if (e.nbt)
            w.write_bytes(*e.nbt);
        else
            w.write_u8(0);
    }
    if (protocol <= v1_19_4) w.write_u8(1);
    Bytes out = std::move(w).take();
    write_light_mask(out, sky_mask, protocol);
    write_light_mask(out, block_mask, protocol);
    write_light_mask(out, empty_sky, protocol);
    write_light_mask(out, empty_block, protocol);
    auto arrays = [&](const std::vector<std::span<const std::uint8_t>>& list) {
        append_varint(out, static_cast<std::int32_t>(list.size()));
        for (auto a : list) {
            append_varint(out, static_cast<std::int32_t>(kLightBytes));
            out.insert(out.end(), a.begin(), a.end());
        }
    };
    arrays(sky_arrays);
    arrays(block_arrays);
    return out;
}

}  // namespace orvane::protocol::multiversion::chunk
