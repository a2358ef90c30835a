// The 1.8.9 chunk-data payload: section states (little-endian u16), block
// light, optional sky light, optional biomes.
#include <bit>
#include <cstring>
#include <mutex>

#include "orvane/world/chunk.hpp"

namespace orvane::world {
namespace {

// Builds the body of a chunk-data message together with the mask of the sections it contains. Data
// is grouped by kind and not by section, and within each kind the sections run from bottom to top,
// matching the mask's bits. Sections with neither blocks nor block light are left out.
constexpr std::size_t kStateBytes = 8192;
constexpr std::size_t kNibbleBytes = 2048;

// Each variant is built once, on first request, and call_once makes concurrent first calls wait
// for it. The size is 12544 bytes with sky light and 10496 without.
const std::vector<std::uint8_t>& empty_column(bool sky_light) {
    static std::once_flag once[2];
    static std::vector<std::uint8_t> bytes[2];
    const int i = sky_light ? 1 : 0;
    std::call_once(once[i], [&] {
        auto& b = bytes[i];
        b.assign(kStateBytes + kNibbleBytes, 0);
        if (sky_light) b.insert(b.end(), kNibbleBytes, 0xFF);
        b.insert(b.end(), 256, 1);
    });
    return bytes[i];
}

// Writes 8192 bytes, low byte first on either kind of host: state 0x0123 becomes 23 01.
void append_states(std::uint8_t* out, const ChunkSection& sec) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, sec.states.data(), kStateBytes);
        return;
    }
    for (std::size_t i = 0; i < kSectionBlocks; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(sec.states[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(sec.states[i] >> 8);
    }
}

}  // namespace

// Mask 1 announces section 0, the single section in these bytes.
ChunkPayload empty_void_chunk_payload_1_8_9(bool sky_light) {
    return ChunkPayload{1, empty_column(sky_light)};
}

ChunkPayload Chunk::encode_1_8_9_chunk_data(bool ground_up, bool sky_light) const {
    std::uint16_t mask = 0;
    std::size_t n = 0;
    for (std::size_t s = 0; s < kSectionCount; ++s) {
        const auto& sec = sections[s];
        // A section without blocks still counts when it holds light from a nearby emitter.
        if (sec && (sec->non_air > 0 || sec->has_block_light())) {
            mask = static_cast<std::uint16_t>(mask | (1u << s));
            ++n;
        }
    }
    ChunkPayload out;
    // A ground-up column with nothing to send still carries one section of air, since a 1.8 client
    // takes a ground-up chunk with mask 0 as an unload.
    if (n == 0) {
        if (!ground_up) return out;
        out.primary_bit_mask = 1;
        out.data.assign(kStateBytes + kNibbleBytes, 0);
        if (sky_light) out.data.insert(out.data.end(), kNibbleBytes, 0xFF);
        out.data.insert(out.data.end(), biomes.begin(), biomes.end());
        return out;
    }
    // The exact size is reserved up front because the copies below write through a raw pointer.
    // Two sections with sky light and biomes take 2 * 12288 + 256 = 24832 bytes.
    const std::size_t per = kStateBytes + kNibbleBytes + (sky_light ? kNibbleBytes : 0);
    out.primary_bit_mask = mask;
    out.data.resize(n * per + (ground_up ? 256 : 0));
    std::uint8_t* p = out.data.data();
    for (std::size_t s = 0; s < kSectionCount; ++s)
        if (mask & (1u << s)) {
            append_states(p, *sections[s]);
            p += kStateBytes;
        }
    for (std::size_t s = 0; s < kSectionCount; ++s)
        if (mask & (1u << s)) {
            std::memcpy(p, sections[s]->block_light.bytes.data(), kNibbleBytes);
            p += kNibbleBytes;
        }
    if (sky_light)
        for (std::size_t s = 0; s < kSectionCount; ++s)
            if (mask & (1u << s)) {
                std::memcpy(p, sections[s]->sky_light.bytes.data(), kNibbleBytes);
                p += kNibbleBytes;
            }
    if (ground_up) std::memcpy(p, biomes.data(), 256);
    return out;
}

}  // namespace orvane::world
