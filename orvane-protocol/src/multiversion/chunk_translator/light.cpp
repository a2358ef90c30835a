// Light for clients that take it apart from blocks: the update-light packet of
// 477 to 756 and the sky propagation the 757 layout shares. 1.8 sends no light
// for missing sections, so their sky is carried down from the section above.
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
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::chunk {

using namespace types::versions;
namespace {

constexpr auto kFullSky = [] {
    std::array<std::uint8_t, kLightBytes> a{};
    a.fill(0xFF);
    return a;
}();

std::size_t set_bits(std::uint16_t mask) {
    return static_cast<std::size_t>(std::popcount(mask));
}

ParsedColumn parse_light_only(std::uint16_t mask, std::span<const std::uint8_t> data, bool sky,
                              std::vector<std::array<std::uint16_t, kSectionStates>>&) {
    ParsedColumn column;
    const std::size_t n = set_bits(mask);
    std::size_t k = 0;
    for (std::uint32_t s = 0; s < 16; ++s) {
        if (!(mask & (1u << s))) continue;
        // Built in place: a section holds 8 KiB of states.
        ParsedSection& section = column[s].emplace();
        const auto states = data.subspan(k * kStateBytes, kStateBytes);
        if (std::any_of(states.begin(), states.end(), [](std::uint8_t b) { return b != 0; })) {
            auto& a = section.states.emplace();
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(a.data(), states.data(), kStateBytes);
            } else {
                for (std::size_t i = 0; i < kSectionStates; ++i)
                    a[i] = static_cast<std::uint16_t>(states[2 * i] | (states[2 * i + 1] << 8));
            }
        }
        section.block_light = data.subspan(n * kStateBytes + k * kLightBytes, kLightBytes);
        if (sky)
            section.sky_light =
                data.subspan(n * (kStateBytes + kLightBytes) + k * kLightBytes, kLightBytes);
        ++k;
    }
    return column;
}

struct LightCache {
    common::RankedSharedMutex lock{ranks::light_cache};
    std::map<std::pair<std::int32_t, bool>, std::shared_ptr<const Bytes>> entries
        ORVANE_GUARDED_BY(lock);
};
LightCache& light_cache() {
    static LightCache cache;
    return cache;
}

void write_mask(Bytes& out, std::uint64_t mask, std::int32_t protocol) {
    if (protocol < v1_17) {
        append_varint(out, static_cast<std::int32_t>(mask));
        return;
    }
    if (mask == 0) {
        out.push_back(0);
        return;
    }
    out.push_back(1);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(mask >> shift));
}

}  // namespace

std::span<const std::uint8_t, kLightBytes> full_sky_array() {
    return kFullSky;
}

std::span<const std::uint8_t> PropagatedSky::bytes() const {
    switch (kind) {
        case Kind::SectionArray:
            return section;
        case Kind::Synthesized:
            return owned;
        case Kind::FullyLit:
            return kFullSky;
        case Kind::Dark:
            break;
    }
    return {};
}

PropagatedSky classify_column_sky(const std::array<std::uint8_t, 256>& levels) {
    PropagatedSky out;
    if (std::all_of(levels.begin(), levels.end(), [](std::uint8_t l) { return l == 15; })) {
        out.kind = PropagatedSky::Kind::FullyLit;
        return out;
    }
    if (std::all_of(levels.begin(), levels.end(), [](std::uint8_t l) { return l == 0; })) {
        out.kind = PropagatedSky::Kind::Dark;
        return out;
    }
    out.kind = PropagatedSky::Kind::Synthesized;
    out.owned.resize(kLightBytes);
    for (std::size_t k = 0; k < 128; ++k)
        out.owned[k] = static_cast<std::uint8_t>((levels[2 * k] & 0x0F) | (levels[2 * k + 1] << 4));
    for (std::size_t layer = 1; layer < 16; ++layer)
        std::copy_n(out.owned.begin(), 128, out.owned.begin() + static_cast<long>(layer * 128));
    return out;
}

void propagate_sky(const ParsedColumn& column, bool sky, std::array<PropagatedSky, 16>& out,
                   std::array<std::uint8_t, 256>& levels) {
    levels.fill(15);
    if (!sky) {
        for (auto& p : out) p = PropagatedSky{};
        levels.fill(0);
        return;
    }
    for (int s = 15; s >= 0; --s) {
        const auto& slot = column[static_cast<std::size_t>(s)];
        if (!slot) {
            out[static_cast<std::size_t>(s)] = classify_column_sky(levels);
            continue;
        }
        PropagatedSky p;
        p.kind = PropagatedSky::Kind::SectionArray;
        p.section = slot->sky_light.value_or(std::span<const std::uint8_t>{});
        for (std::size_t c = 0; c < 256; ++c) {
            const std::uint16_t id = slot->states ? ((*slot->states)[c] >> 4) : 0;
            if (is_full_opaque_cube_1_8(id))
                levels[c] = 0;
            else
                levels[c] =
                    p.section.size() == kLightBytes
                        ? static_cast<std::uint8_t>((p.section[c / 2] >> ((c & 1) * 4)) & 15)
                        : 0;
        }
        out[static_cast<std::size_t>(s)] = std::move(p);
    }
}

}  // namespace orvane::protocol::multiversion::chunk

namespace orvane::protocol::multiversion {

using namespace types::versions;

using namespace chunk;

ProtocolResult<Bytes> encode_update_light_uncached(std::int32_t protocol, bool sky, std::int32_t x,
                                                   std::int32_t z, std::uint16_t mask,
                                                   std::span<const std::uint8_t> data) {
    const std::size_t n = set_bits(mask);
    if (data.size() < n * 10240 + (sky ? n * 2048 : 0))
        return fail(ProtocolError::InvalidFrame{fmt::format(
            "1.8.9 chunk payload too small ({} bytes for {} sections, has_sky_light={})",
            data.size(), n, sky)});
    std::vector<std::array<std::uint16_t, kSectionStates>> scratch;
    const ParsedColumn column = parse_light_only(mask, data, sky, scratch);
    std::array<PropagatedSky, 16> skies;
    std::array<std::uint8_t, 256> below{};
    propagate_sky(column, sky, skies, below);

    std::uint32_t sky_mask = 0, block_mask = 0, empty_sky = 1, empty_block = 1;
    std::vector<std::span<const std::uint8_t>> sky_arrays, block_arrays;
    for (std::uint32_t s = 0; s < 16; ++s) {
        const std::uint32_t bit = 1u << (s + 1);
        if (column[s]) {
            block_mask |= bit;
            block_arrays.push_back(column[s]->block_light);
        } else {
            empty_block |= bit;
        }
        const auto bytes = skies[s].bytes();
        if (skies[s].kind == PropagatedSky::Kind::Dark || bytes.size() != kLightBytes) {
            empty_sky |= bit;
        } else {
            sky_mask |= bit;
            sky_arrays.push_back(bytes);
        }
    }
    empty_block |= 1u << 17;
    if (sky) {
        sky_mask |= 1u << 17;
        sky_arrays.push_back(kFullSky);
    } else {
        empty_sky |= 1u << 17;
    }

    PacketWriter w =
        PacketWriter::with_capacity((sky_arrays.size() + block_arrays.size()) * 2052 + 64);
    w.write_varint(x);
    w.write_varint(z);
    if (protocol >= v1_16) w.write_u8(1);
    Bytes out = std::move(w).take();
    write_mask(out, sky_mask, protocol);
    write_mask(out, block_mask, protocol);
    write_mask(out, empty_sky, protocol);
    write_mask(out, empty_block, protocol);
    auto arrays = [&](const std::vector<std::span<const std::uint8_t>>& list) {
        if (protocol >= v1_17) append_varint(out, static_cast<std::int32_t>(list.size()));
        for (auto a : list) {
            append_varint(out, static_cast<std::int32_t>(kLightBytes));
            out.insert(out.end(), a.begin(), a.end());
        }
    };
    arrays(sky_arrays);
    arrays(block_arrays);
    return out;
}

ProtocolResult<Bytes> encode_update_light_with_sky_light(std::int32_t protocol, std::int8_t,
                                                         bool sky, std::int32_t x, std::int32_t z,
                                                         std::uint16_t mask,
                                                         std::span<const std::uint8_t> data) {
    if (mask != 0) return encode_update_light_uncached(protocol, sky, x, z, mask, data);
    auto& cache = light_cache();
    const std::pair key{std::min(protocol, kNewestListedProtocol), sky};
    std::shared_ptr<const Bytes> entry;
    {
        common::ReaderLock lock(cache.lock);
        if (auto it = cache.entries.find(key); it != cache.entries.end()) entry = it->second;
    }
    if (!entry) {
        auto built = encode_update_light_uncached(protocol, sky, 0, 0, 0, {});
        if (!built) return fail(std::move(built).error());
        auto buffer = std::make_shared<const Bytes>(built->begin() + 2, built->end());
        common::MutexLock lock(cache.lock);
        entry = cache.entries.try_emplace(key, std::move(buffer)).first->second;
    }
    PacketWriter w = PacketWriter::with_capacity(entry->size() + 10);
    w.write_varint(x);
    w.write_varint(z);
    w.write_bytes(*entry);
    return std::move(w).take();
}

ProtocolResult<Bytes> encode_update_light_for_dimension(std::int32_t protocol,
                                                        std::uint8_t dimension, std::int32_t x,
                                                        std::int32_t z, std::uint16_t mask,
                                                        std::span<const std::uint8_t> data) {
    return encode_update_light_with_sky_light(protocol, static_cast<std::int8_t>(dimension),
                                              dimension == 0, x, z, mask, data);
}

ProtocolResult<Bytes> encode_update_light(std::int32_t x, std::int32_t z, bool full,
                                          std::uint16_t mask, std::span<const std::uint8_t> data,
                                          std::int32_t protocol) {
    const std::size_t n = set_bits(mask);
    bool sky = true;
    if (mask != 0) {
        const std::size_t need = n * 10240 + (full ? 256 : 0);
        if (data.size() < need)
            return fail(ProtocolError::InvalidFrame{fmt::format(
                "1.8.9 chunk payload too small ({} bytes for {} sections)", data.size(), n)});
        sky = data.size() >= need + n * 2048;
    } else if (full && !data.empty() && data.size() < 256) {
        return fail(ProtocolError::InvalidFrame{fmt::format(
            "1.8.9 chunk payload too small ({} bytes for {} sections)", data.size(), n)});
    }
    return encode_update_light_with_sky_light(protocol, 0, sky, x, z, mask, data);
}

}  // namespace orvane::protocol::multiversion
