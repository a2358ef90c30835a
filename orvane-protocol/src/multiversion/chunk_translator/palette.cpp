// Paletted containers: a width byte, a palette, entries packed into 64-bit words.
#include <algorithm>
#include <bit>

#include "chunk_translator/column.hpp"

namespace orvane::protocol::multiversion::chunk {
namespace {

void put_u64(Bytes& out, std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

template <class Get>
void pack(Bytes& out, std::size_t count, std::uint8_t bits, bool spanning, bool prefix, Get get) {
    const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    const std::size_t per_word = spanning ? 0 : 64 / bits;
    const std::size_t words =
        spanning ? (count * bits + 63) / 64 : (count + per_word - 1) / per_word;
    if (prefix) append_varint(out, static_cast<std::int32_t>(words));
    out.reserve(out.size() + words * 8);
    std::uint64_t word = 0;
    std::size_t used = 0;  // bits used in `word`, or entries for non-spanning
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t v = static_cast<std::uint64_t>(get(i)) & mask;
        if (spanning) {
            word |= v << used;
            used += bits;
            if (used >= 64) {
                put_u64(out, word);
                ++written;
                used -= 64;
                word = used == 0 ? 0 : v >> (bits - used);
            }
        } else {
            word |= v << (used * bits);
            if (++used == per_word) {
                put_u64(out, word);
                ++written;
                word = 0;
                used = 0;
            }
        }
    }
    if (written < words) put_u64(out, word);
}

// What pack writes when every entry is 0: its words, all zero.
void pack_zeros(Bytes& out, std::size_t count, std::uint8_t bits, bool spanning, bool prefix) {
    const std::size_t per_word = spanning ? 0 : 64 / bits;
    const std::size_t words =
        spanning ? (count * bits + 63) / 64 : (count + per_word - 1) / per_word;
    if (prefix) append_varint(out, static_cast<std::int32_t>(words));
    out.insert(out.end(), words * 8, 0);
}

std::uint8_t width_for(std::size_t palette, std::uint8_t minimum) {
    std::uint8_t bits = minimum;
    while ((std::size_t{1} << bits) < palette) ++bits;
    return bits;
}

constexpr std::int32_t kFree = INT32_MIN;

}  // namespace

void write_packed_bits(Bytes& out, std::span<const std::int32_t> values, std::uint8_t bits,
                       bool spanning, bool long_count_prefix) {
    pack(out, values.size(), bits, spanning, long_count_prefix,
         [&](std::size_t i) { return static_cast<std::uint32_t>(values[i]); });
}

void write_paletted_blocks(Bytes& out, std::span<const std::int32_t> values,
                           std::uint8_t minimum_bits, std::uint8_t maximum_indirect_bits,
                           std::uint8_t direct_bits, bool spanning, bool long_count_prefix,
                           bool zero_palette_length) {
    const std::size_t limit = std::size_t{1} << maximum_indirect_bits;
    if (values.size() > kSectionStates || limit > 256) {
        // Not a section: the growable form with the same result.
        std::vector<std::int32_t> palette;
        std::vector<std::uint16_t> index(values.size());
        bool direct = false;
        for (std::size_t i = 0; i < values.size() && !direct; ++i) {
            auto it = std::find(palette.begin(), palette.end(), values[i]);
            if (it == palette.end()) {
                if (palette.size() == limit) {
                    direct = true;
                    break;
                }
                palette.push_back(values[i]);
                it = palette.end() - 1;
            }
            index[i] = static_cast<std::uint16_t>(it - palette.begin());
        }
        if (direct) {
            out.push_back(direct_bits);
            if (zero_palette_length) out.push_back(0);
            write_packed_bits(out, values, direct_bits, spanning, long_count_prefix);
            return;
        }
        const std::uint8_t bits = width_for(palette.size(), minimum_bits);
        out.push_back(bits);
        append_varint(out, static_cast<std::int32_t>(palette.size()));
        for (auto v : palette) append_varint(out, v);
        pack(out, values.size(), bits, spanning, long_count_prefix,
             [&](std::size_t i) { return index[i]; });
        return;
    }

    std::array<std::uint16_t, kSectionStates> index;
    std::array<std::int32_t, 256> palette;
    std::size_t size = 0;
    bool direct = false;
    const bool hashed = maximum_indirect_bits > 4;
    std::array<std::int32_t, 512> slot_value;
    std::array<std::uint16_t, 512> slot_index;
    if (hashed) slot_value.fill(kFree);
    // Runs of one value are common: they take the index of their first.
    std::int32_t run_value = kFree;
    std::uint16_t run_index = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int32_t v = values[i];
        if (v == run_value && i > 0) {
            index[i] = run_index;
            continue;
        }
        std::size_t found = size;
        if (!hashed || v == kFree) {
            for (std::size_t k = 0; k < size; ++k)
                if (palette[k] == v) {
                    found = k;
                    break;
                }
            if (found == size) {
                if (size == limit) {
                    direct = true;
                    break;
                }
                palette[size++] = v;
            }
        } else {
            std::uint32_t h = (static_cast<std::uint32_t>(v) * 0x9E3779B1u) >> 23;
            while (slot_value[h] != kFree && slot_value[h] != v) h = (h + 1) & 511;
            if (slot_value[h] == v) {
                found = slot_index[h];
            } else {
                if (size == limit) {
                    direct = true;
                    break;
                }
                slot_value[h] = v;
                slot_index[h] = static_cast<std::uint16_t>(size);
                palette[size++] = v;
            }
        }
        index[i] = static_cast<std::uint16_t>(found);
        run_value = v;
        run_index = index[i];
    }
    if (direct) {
        out.push_back(direct_bits);
        if (zero_palette_length) out.push_back(0);
        write_packed_bits(out, values, direct_bits, spanning, long_count_prefix);
        return;
    }
    const std::uint8_t bits = width_for(size, minimum_bits);
    out.push_back(bits);
    append_varint(out, static_cast<std::int32_t>(size));
    for (std::size_t k = 0; k < size; ++k) append_varint(out, palette[k]);
    if (size == 1) return pack_zeros(out, values.size(), bits, spanning, long_count_prefix);
    pack(out, values.size(), bits, spanning, long_count_prefix,
         [&](std::size_t i) { return index[i]; });
}

void write_empty_modern_section_with_biomes(Bytes& out, std::span<const std::int32_t, 64> biomes,
                                            bool long_count_prefix, bool fluid_count) {
    out.insert(out.end(), {0, 0});
    if (fluid_count) out.insert(out.end(), {0, 0});
    out.push_back(0);
    out.push_back(0);
    if (long_count_prefix) out.push_back(0);
    if (std::all_of(biomes.begin(), biomes.end(), [&](std::int32_t b) { return b == biomes[0]; })) {
        out.push_back(0);
        append_varint(out, biomes[0]);
        if (long_count_prefix) out.push_back(0);
        return;
    }
    write_paletted_blocks(out, biomes, 1, 3, 4, false, long_count_prefix, false);
}

}  // namespace orvane::protocol::multiversion::chunk
