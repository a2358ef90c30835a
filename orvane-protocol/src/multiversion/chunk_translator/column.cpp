// The column translation: the protocol-47 payload parsed once, then written in
// the layout of the client's protocol (47, 107 to 756 here; 757 and later in
// modern_layout.cpp), and the empty void column from a process-wide cache.
#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "cache_ranks.hpp"
#include "chunk_translator/column.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/packet_ids.hpp"
#include "orvane/protocol/multiversion/version.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::chunk {

using namespace types::versions;
namespace {

constexpr auto kDefaultBiomes = [] {
    std::array<std::uint8_t, 256> a{};
    a.fill(1);
    return a;
}();

// Blocks that do not block motion (and every id from 178 on blocks it).
constexpr auto kPassable = [] {
    std::array<bool, 256> t{};
    for (int id : {0,   6,   27,  28,  31,  32,  37,  38,  39,  40,  50,  51,  55,  59,  63,
                   65,  66,  68,  69,  70,  72,  75,  76,  77,  83,  90,  104, 105, 106, 115,
                   119, 131, 132, 140, 141, 142, 143, 147, 148, 157, 171, 175, 176, 177})
        t[static_cast<std::size_t>(id)] = true;
    return t;
}();

bool blocks_motion(std::uint16_t state) {
    const std::uint16_t id = state >> 4;
    return id >= 256 || !kPassable[id];
}

// Whether a block-entity block is among the states; four equal to the four
// before them are not looked at again.
bool has_block_entity_block(const SectionStates& states) {
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < kSectionStates; i += 4) {
        std::uint64_t four;
        std::memcpy(&four, states.data() + i, 8);
        if (four == previous && i != 0) continue;
        previous = four;
        for (std::size_t k = i; k < i + 4; ++k)
            if (states[k] < 4096 && kBlockEntityBlock[states[k] >> 4]) return true;
    }
    return false;
}

std::uint8_t bit_length(std::uint32_t v) {
    return static_cast<std::uint8_t>(std::bit_width(v));
}

void write_all_air_legacy_section(Bytes& out) {
    out.insert(out.end(), {0x04, 0x01, 0x00, 0x80, 0x02});
    out.insert(out.end(), 2048, 0);
}

void put_i32(Bytes& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    out.insert(out.end(), {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                           static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)});
}

std::int32_t biome_id(std::uint8_t b) {
    return b == 255 ? 1 : b;
}

// Protocols 107 to 756.
Bytes write_legacy_column(std::int32_t protocol, bool sky_light, std::int32_t cx, std::int32_t cz,
                          bool full, std::uint16_t mask, const ParsedColumn& column,
                          std::span<const std::uint8_t, 256> biomes,
                          std::span<const WireBlockEntity> entities,
                          const ChunkBlockOverrides& overrides) {
    const bool light_in_data = protocol < v1_14;
    const std::uint8_t global = protocol < v1_13 ? 13 : bit_length(max_block_state_id(protocol));
    const bool spanning = protocol < v1_16;
    Bytes data;
    data.reserve(static_cast<std::size_t>(std::popcount(mask)) * 12000 + 1100);
    BlockPaletteLayout layout;
    layout.direct_bits = global;
    layout.spanning = spanning;
    layout.zero_palette_length = protocol < v1_13 && light_in_data;
    for (std::uint32_t s = 0; s < 16; ++s) {
        if (!column[s]) continue;
        const ParsedSection& section = *column[s];
        if (!light_in_data) {
            const auto count = section.non_air;
            data.push_back(static_cast<std::uint8_t>(count >> 8));
            data.push_back(static_cast<std::uint8_t>(count));
        }
        if (section.non_air != 0) {
            write_section_blocks(data, column, cx, cz, s, section, protocol, overrides, layout);
        } else {
            write_all_air_legacy_section(data);
        }
        if (light_in_data) {
            data.insert(data.end(), section.block_light.begin(), section.block_light.end());
            if (sky_light && section.sky_light)
                data.insert(data.end(), section.sky_light->begin(), section.sky_light->end());
        }
    }
    if (full && protocol < v1_15) {
        if (protocol < v1_13)
            data.insert(data.end(), biomes.begin(), biomes.end());
        else
            for (auto b : biomes) put_i32(data, biome_id(b));
    }

    std::vector<Bytes> block_entities;
    if (protocol >= v1_9_3)
        block_entities = collect_legacy_chunk_block_entities(cx, cz, column, entities, protocol);

    // Room for the heightmaps, 1024 biomes and the block entities.
    std::size_t entity_bytes = 0;
    for (const auto& e : block_entities) entity_bytes += e.size();
    PacketWriter w = PacketWriter::with_capacity(data.size() + entity_bytes + 5 * 1024);
    w.write_i32(cx);
    w.write_i32(cz);
    if (protocol >= v1_17) {
        w.write_varint(1);
        w.write_u64(mask);
    } else {
        w.write_bool(full);
        if (protocol == v1_16 || protocol == v1_16_1) w.write_u8(1);
        w.write_varint(mask);
    }
    if (protocol >= v1_14) {
        const auto heights = compute_motion_blocking_heightmap(column, 0, protocol < v1_16);
        w.write_bytes(encode_heightmaps_nbt(false, heights));
    }
    const bool biomes_first = protocol >= v1_17 || (protocol >= v1_15 && full);
    if (biomes_first) {
        const auto src = protocol >= v1_17 && !full
                             ? std::span<const std::uint8_t, 256>(kDefaultBiomes)
                             : biomes;
        if (protocol >= v1_16_2) w.write_varint(1024);
        for (int level = 0; level < 64; ++level)
            for (int z = 0; z < 4; ++z)
                for (int x = 0; x < 4; ++x) {
                    const std::uint8_t b = src[static_cast<std::size_t>(64 * z + 4 * x)];
                    if (protocol >= v1_16_2)
                        w.write_varint(legacy_biome_to_registered_index(b));
                    else
                        w.write_i32(biome_id(b));
                }
    }
    w.write_byte_array(data);
    if (protocol >= v1_9_3) {
        w.write_varint(static_cast<std::int32_t>(block_entities.size()));
        for (const auto& e : block_entities) w.write_bytes(e);
    }
    return std::move(w).take();
}

Bytes write_protocol_47(std::int32_t x, std::int32_t z, bool full, std::uint16_t mask,
                        std::span<const std::uint8_t> payload, bool sky_light) {
    PacketWriter w = PacketWriter::with_capacity(payload.size() + 16);
    w.write_i32(x);
    w.write_i32(z);
    if (full && mask == 0 && !payload.empty()) {
        // A 1.8 client reads a full column without sections as an unload.
        w.write_bool(true);
        w.write_u16(1);
        w.write_varint(10496 + (sky_light ? 2048 : 0));
        Bytes body(8192 + 2048, 0);
        if (sky_light) body.insert(body.end(), 2048, 0xFF);
        if (payload.size() >= 256) {
            body.insert(body.end(), payload.end() - 256, payload.end());
        } else {
            body.insert(body.end(), payload.begin(), payload.end());
            body.insert(body.end(), kDefaultBiomes.begin(),
                        kDefaultBiomes.begin() + static_cast<long>(256 - payload.size()));
        }
        w.write_bytes(body);
        return std::move(w).take();
    }
    w.write_bool(full);
    w.write_u16(mask);
    w.write_byte_array(payload);
    return std::move(w).take();
}

bool is_void(bool full, std::uint16_t mask, std::span<const std::uint8_t> payload) {
    return full && mask == 0 && payload.size() == 256 &&
           std::equal(payload.begin(), payload.end(), kDefaultBiomes.begin());
}

std::uint8_t dimension_index(std::int8_t dimension) {
    return dimension == 0 ? 0 : dimension == -1 ? 1 : 2;
}

struct VoidCache {
    common::RankedSharedMutex lock{ranks::void_chunk_cache};
    std::map<std::tuple<std::int32_t, std::uint8_t, bool>, std::shared_ptr<const Bytes>> entries
        ORVANE_GUARDED_BY(lock);
};
VoidCache& void_cache() {
    static VoidCache cache;
    return cache;
}

}  // namespace

std::span<const std::uint8_t, 256> default_biomes() {
    return kDefaultBiomes;
}

std::vector<std::int64_t> compute_motion_blocking_heightmap(const ParsedColumn& column,
                                                            std::int32_t y_offset, bool spanning) {
    std::array<std::int32_t, 256> heights{};
    // Layer by layer from the top, until every column has its height.
    std::size_t left = 256;
    for (int s = 15; s >= 0 && left != 0; --s) {
        const auto& slot = column[static_cast<std::size_t>(s)];
        if (!slot || !slot->states) continue;
        for (int y = 15; y >= 0 && left != 0; --y) {
            const std::uint16_t* layer = slot->states->data() + static_cast<std::size_t>(y) * 256;
            const std::int32_t height = 16 * s + y + 1 + y_offset;
            // A layer of air blocks nothing.
            std::uint16_t ids = 0;
            for (std::size_t c = 0; c < 256; ++c) ids |= layer[c];
            if ((ids >> 4) == 0) continue;
            for (std::size_t c = 0; c < 256; ++c)
                if (heights[c] == 0 && blocks_motion(layer[c])) {
                    heights[c] = height;
                    --left;
                }
        }
    }
    for (auto& h : heights) h &= 0x1FF;
    Bytes packed;
    write_packed_bits(packed, heights, 9, spanning, false);
    std::vector<std::int64_t> words(packed.size() / 8);
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::uint64_t v = 0;
        for (std::size_t b = 0; b < 8; ++b) v = v << 8 | packed[i * 8 + b];
        words[i] = static_cast<std::int64_t>(v);
    }
    return words;
}

}  // namespace orvane::protocol::multiversion::chunk

namespace orvane::protocol::multiversion {

using namespace types::versions;

using namespace chunk;

ProtocolResult<Bytes> translate_chunk_data_uncached(std::int32_t protocol, std::int8_t dimension,
                                                    bool sky_light, std::int32_t x, std::int32_t z,
                                                    bool full, std::uint16_t mask,
                                                    std::span<const std::uint8_t> payload,
                                                    std::span<const WireBlockEntity> entities) {
    if (protocol == v1_8) return write_protocol_47(x, z, full, mask, payload, sky_light);
    const std::size_t n = static_cast<std::size_t>(std::popcount(mask));
    const bool biome_bytes = full && (mask != 0 || !payload.empty());
    const std::size_t need = n * 10240 + (sky_light ? n * 2048 : 0) + (biome_bytes ? 256 : 0);
    if (payload.size() < need)
        return fail(ProtocolError::InvalidFrame{fmt::format(
            "1.8.9 chunk payload too small ({} bytes for {} sections, has_sky_light={})",
            payload.size(), n, sky_light)});

    ParsedColumn column;
    std::size_t k = 0;
    for (std::uint32_t s = 0; s < 16; ++s) {
        if (!(mask & (1u << s))) continue;
        // Built in place: a section holds 8 KiB of states.
        ParsedSection& section = column[s].emplace();
        const auto bytes = payload.subspan(k * kStateBytes, kStateBytes);
        if (std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; })) {
            auto& states = section.states.emplace();
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(states.data(), bytes.data(), kStateBytes);
            } else {
                for (std::size_t i = 0; i < kSectionStates; ++i)
                    states[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            }
            // Separate passes, so that the counts vectorise.
            std::uint32_t non_air = 0, fluids = 0;
            for (const std::uint16_t st : states) {
                non_air += st >= 16;
                fluids += static_cast<std::uint16_t>(st - 128) < 64;
            }
            section.has_block_entity_block = has_block_entity_block(states);
            section.non_air = static_cast<std::uint16_t>(non_air);
            section.fluids = static_cast<std::uint16_t>(fluids);
        }
        section.block_light = payload.subspan(n * kStateBytes + k * kLightBytes, kLightBytes);
        if (sky_light)
            section.sky_light =
                payload.subspan(n * (kStateBytes + kLightBytes) + k * kLightBytes, kLightBytes);
        ++k;
    }
    std::span<const std::uint8_t, 256> biomes = default_biomes();
    if (full && payload.size() >= 256) biomes = payload.last<256>();

    ChunkBlockOverrides overrides;
    if (protocol >= v1_13) fill_overrides(x, z, entities, protocol, overrides);
    if (protocol >= v1_18)
        return write_modern_column(protocol, dimension, sky_light, x, z, entities, column, biomes,
                                   overrides);
    return write_legacy_column(protocol, sky_light, x, z, full, mask, column, biomes, entities,
                               overrides);
}

Bytes encode_empty_void_chunk_payload(std::int32_t protocol, std::int8_t dimension, bool sky_light,
                                      std::int32_t x, std::int32_t z) {
    auto& cache = void_cache();
    const std::tuple key{std::min(protocol, kNewestListedProtocol), dimension_index(dimension),
                         sky_light};
    std::shared_ptr<const Bytes> entry;
    {
        common::ReaderLock lock(cache.lock);
        if (auto it = cache.entries.find(key); it != cache.entries.end()) entry = it->second;
    }
    if (!entry) {
        auto built = translate_chunk_data_uncached(protocol, dimension, sky_light, 0, 0, true, 0,
                                                   default_biomes(), {});
        // The default biome array always satisfies the length check.
        auto buffer = std::make_shared<const Bytes>(built->begin() + 8, built->end());
        common::MutexLock lock(cache.lock);
        entry = cache.entries.try_emplace(key, std::move(buffer)).first->second;
    }
    PacketWriter w = PacketWriter::with_capacity(entry->size() + 8);
    w.write_i32(x);
    w.write_i32(z);
    w.write_bytes(*entry);
    return std::move(w).take();
}

IdPayload encode_empty_void_chunk_packet(std::int32_t protocol, std::int32_t x, std::int32_t z,
                                         bool sky_light) {
    return {ProtocolVersion::clientbound_ids(protocol)[cb::ChunkData],
            encode_empty_void_chunk_payload(protocol, 0, sky_light, x, z)};
}

ProtocolResult<Bytes> translate_chunk_data_with_block_entities(
    std::int32_t protocol, std::int8_t dimension, bool sky_light, std::int32_t x, std::int32_t z,
    bool full, std::uint16_t mask, std::span<const std::uint8_t> payload,
    std::span<const WireBlockEntity> block_entities) {
    if (block_entities.empty() && is_void(full, mask, payload))
        return encode_empty_void_chunk_payload(protocol, dimension, sky_light, x, z);
    return translate_chunk_data_uncached(protocol, dimension, sky_light, x, z, full, mask, payload,
                                         block_entities);
}

ProtocolResult<Bytes> translate_chunk_data_with_sky_light(std::int32_t protocol,
                                                          std::int8_t dimension, bool sky_light,
                                                          std::int32_t x, std::int32_t z, bool full,
                                                          std::uint16_t mask,
                                                          std::span<const std::uint8_t> payload) {
    return translate_chunk_data_with_block_entities(protocol, dimension, sky_light, x, z, full,
                                                    mask, payload, {});
}

ProtocolResult<Bytes> translate_chunk_data_for_dimension(std::int32_t protocol,
                                                         std::int8_t dimension, std::int32_t x,
                                                         std::int32_t z, bool full,
                                                         std::uint16_t mask,
                                                         std::span<const std::uint8_t> payload) {
    return translate_chunk_data_with_sky_light(protocol, dimension, dimension == 0, x, z, full,
                                               mask, payload);
}

ProtocolResult<Bytes> translate_chunk_data(std::int32_t x, std::int32_t z, bool full,
                                           std::uint16_t mask,
                                           std::span<const std::uint8_t> payload,
                                           std::int32_t protocol) {
    const std::size_t n = static_cast<std::size_t>(std::popcount(mask));
    const bool sky = mask == 0 || payload.size() >= n * 12288 + (full ? 256 : 0);
    return translate_chunk_data_with_sky_light(protocol, 0, sky, x, z, full, mask, payload);
}

std::uint8_t legacy_biome_to_registered_index(std::uint8_t biome) {
    struct Row {
        std::uint8_t index;
        std::uint8_t ids[10];
        std::uint8_t count;
    };
    static constexpr Row kRows[] = {
        {1, {5, 19, 30, 31, 32, 33, 133, 158, 160, 161}, 10},
        {2, {0, 10, 24}, 3},
        {3, {2, 17, 130}, 3},
        {4, {3, 20, 34, 131, 162}, 5},
        {5, {4, 18, 132}, 3},
        {6, {6, 134}, 2},
        {7, {7, 11}, 2},
        {8, {12, 13, 140}, 3},
        {9, {21, 22, 23, 149, 151}, 5},
        {10, {29, 157}, 2},
        {11, {37, 38, 39, 165, 166, 167}, 6},
        {12, {35, 36, 163, 164}, 4},
        {13, {16, 25, 26}, 3},
        {14, {27, 28, 155, 156}, 4},
    };
    static constexpr auto kTable = [] {
        std::array<std::uint8_t, 256> t{};
        for (const auto& row : kRows)
            for (std::uint8_t i = 0; i < row.count; ++i) t[row.ids[i]] = row.index;
        return t;
    }();
    return kTable[biome];
}

}  // namespace orvane::protocol::multiversion
