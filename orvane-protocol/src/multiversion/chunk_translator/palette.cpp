// Paletted containers: a width byte, a palette, entries packed into 64-bit words.
#include <algorithm>
#include <bit>

#include "chunk_translator/column.hpp"

namespace orvane::protocol::multiversion::chunk {
namespace {

void store_u64(std::uint8_t* at, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) at[k] = static_cast<std::uint8_t>(v >> (56 - 8 * k));
}

std::size_t word_count(std::size_t count, std::uint8_t bits, bool spanning) {
    if (spanning) return (count * bits + 63) / 64;
    const std::size_t per_word = 64 / bits;
    return (count + per_word - 1) / per_word;
}

// Room for `words` words after the optional count prefix.
std::uint8_t* open_words(Bytes& out, std::size_t words, bool prefix) {
    if (prefix) append_varint(out, static_cast<std::int32_t>(words));
    const std::size_t at = out.size();
    out.resize(at + words * 8);
    return out.data() + at;
}

template <class Get>
void pack(Bytes& out, std::size_t count, std::uint8_t bits, bool spanning, bool prefix, Get get) {
    const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    const std::size_t per_word = spanning ? 0 : 64 / bits;
    const std::size_t words = word_count(count, bits, spanning);
    std::uint8_t* dst = open_words(out, words, prefix);
    std::uint64_t word = 0;
    std::size_t used = 0;  // bits used in `word`, or entries for non-spanning
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t v = static_cast<std::uint64_t>(get(i)) & mask;
        if (spanning) {
            word |= v << used;
            used += bits;
            if (used >= 64) {
                store_u64(dst + 8 * written++, word);
                used -= 64;
                word = used == 0 ? 0 : v >> (bits - used);
            }
        } else {
            word |= v << (used * bits);
            if (++used == per_word) {
                store_u64(dst + 8 * written++, word);
                word = 0;
                used = 0;
            }
        }
    }
    if (written < words) store_u64(dst + 8 * written, word);
}

// pack for a width known at compile time: the compiler unrolls a word.
template <unsigned Bits, bool Spanning, class T>
void pack_fixed(std::uint8_t* dst, const T* in, std::size_t count) {
    constexpr std::uint64_t kMask = (std::uint64_t{1} << Bits) - 1;
    const auto at = [&](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(in[i])) & kMask;
    };
    if constexpr (!Spanning || 64 % Bits == 0) {
        constexpr std::size_t kPer = 64 / Bits;
        const std::size_t full = count / kPer;
        for (std::size_t w = 0; w < full; ++w) {
            std::uint64_t word = 0;
            for (std::size_t k = 0; k < kPer; ++k) word |= at(w * kPer + k) << (k * Bits);
            store_u64(dst + 8 * w, word);
        }
        if (const std::size_t rest = count - full * kPer) {
            std::uint64_t word = 0;
            for (std::size_t k = 0; k < rest; ++k) word |= at(full * kPer + k) << (k * Bits);
            store_u64(dst + 8 * full, word);
        }
    } else {
        std::uint64_t word = 0;
        unsigned used = 0;
        std::size_t written = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t v = at(i);
            word |= v << used;
            used += Bits;
            if (used >= 64) {
                store_u64(dst + 8 * written++, word);
                used -= 64;
                word = used == 0 ? 0 : v >> (Bits - used);
            }
        }
        if (written < (count * Bits + 63) / 64) store_u64(dst + 8 * written, word);
    }
}

template <unsigned Bits, class T>
void pack_fixed_either(std::uint8_t* dst, const T* in, std::size_t count, bool spanning) {
    if (spanning)
        pack_fixed<Bits, true>(dst, in, count);
    else
        pack_fixed<Bits, false>(dst, in, count);
}

// What pack writes, for the widths of palette indices and of the direct forms.
template <class T>
void pack_span(Bytes& out, std::span<const T> in, std::uint8_t bits, bool spanning, bool prefix) {
    const std::size_t n = in.size();
    const bool fixed = (bits >= 4 && bits <= 8) || (bits >= 13 && bits <= 16);
    if (!fixed) return pack(out, n, bits, spanning, prefix, [&](std::size_t i) { return in[i]; });
    std::uint8_t* dst = open_words(out, word_count(n, bits, spanning), prefix);
    const T* p = in.data();
    switch (bits) {
        case 4:
            return pack_fixed_either<4>(dst, p, n, spanning);
        case 5:
            return pack_fixed_either<5>(dst, p, n, spanning);
        case 6:
            return pack_fixed_either<6>(dst, p, n, spanning);
        case 7:
            return pack_fixed_either<7>(dst, p, n, spanning);
        case 8:
            return pack_fixed_either<8>(dst, p, n, spanning);
        case 13:
            return pack_fixed_either<13>(dst, p, n, spanning);
        case 14:
            return pack_fixed_either<14>(dst, p, n, spanning);
        case 15:
            return pack_fixed_either<15>(dst, p, n, spanning);
        default:
            return pack_fixed_either<16>(dst, p, n, spanning);
    }
}

// What pack writes when every entry is 0: its words, all zero.
void pack_zeros(Bytes& out, std::size_t count, std::uint8_t bits, bool spanning, bool prefix) {
    open_words(out, word_count(count, bits, spanning), prefix);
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

SectionPalette::SectionPalette() {
    slot_value_.fill(kFree);
}

void SectionPalette::add_rare_value(std::uint32_t begin, std::uint32_t end, std::int32_t value) {
    std::size_t found = size_;
    for (std::size_t k = 0; k < size_; ++k)
        if (palette_[k] == value) {
            found = k;
            break;
        }
    if (found == size_) {
        if (size_ == palette_.size()) return lookup_failed(begin, end, value);
        palette_[size_++] = value;
    }
    last_value_ = value;
    last_index_ = static_cast<std::uint16_t>(found);
    put(begin, end, last_index_);
}

// A value past the 256th: from here on every entry keeps its value.
void SectionPalette::lookup_failed(std::uint32_t begin, std::uint32_t end, std::int32_t value) {
    auto& values = direct_.emplace();
    for (std::uint32_t i = 0; i < begin; ++i) values[i] = palette_[index_[i]];
    std::fill(values.begin() + begin, values.begin() + end, value);
}

void SectionPalette::write(Bytes& out, const BlockPaletteLayout& layout) const {
    const bool prefix = layout.long_count_prefix;
    if (direct_) {
        out.push_back(layout.direct_bits);
        if (layout.zero_palette_length) out.push_back(0);
        pack_span<std::int32_t>(out, *direct_, layout.direct_bits, layout.spanning, prefix);
        return;
    }
    if (size_ == 1 && layout.single_value_form) {
        out.push_back(0);
        append_varint(out, palette_[0]);
        if (prefix) out.push_back(0);
        return;
    }
    const std::uint8_t bits = width_for(size_, 4);
    out.push_back(bits);
    append_varint(out, static_cast<std::int32_t>(size_));
    for (std::size_t k = 0; k < size_; ++k) append_varint(out, palette_[k]);
    if (size_ == 1) return pack_zeros(out, kSectionStates, bits, layout.spanning, prefix);
    pack_span<std::uint16_t>(out, index_, bits, layout.spanning, prefix);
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
