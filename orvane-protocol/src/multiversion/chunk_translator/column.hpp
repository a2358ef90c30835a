// The parsed protocol-47 column every layout writes from, and the pieces the
// layouts share: palette writers, per-section block translation, light,
// block-entity lists.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "orvane/protocol/multiversion/chunk_translator.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/writer.hpp"

namespace orvane::protocol::multiversion::chunk {

inline constexpr std::size_t kSectionStates = 4096;
inline constexpr std::size_t kStateBytes = 8192;
inline constexpr std::size_t kLightBytes = 2048;

// A section's states, left uninitialised on construction: every user fills all of them.
struct SectionStates : std::array<std::uint16_t, kSectionStates> {
    SectionStates() {}
};

struct ParsedSection {
    // Absent when the section's state bytes are all zero.
    std::optional<SectionStates> states;
    std::span<const std::uint8_t> block_light;
    std::optional<std::span<const std::uint8_t>> sky_light;
    std::uint16_t non_air = 0;
    std::uint16_t fluids = 0;
    bool has_block_entity_block = false;
};

using ParsedColumn = std::array<std::optional<ParsedSection>, 16>;

using BlockKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
struct ChunkBlockOverrides {
    std::map<BlockKey, std::int32_t> flower_pots;
    std::map<BlockKey, std::uint8_t> bed_colors;
    std::map<BlockKey, std::uint8_t> banner_colors;
    std::map<BlockKey, std::pair<std::uint8_t, std::uint8_t>> skulls;
    bool empty() const {
        return flower_pots.empty() && bed_colors.empty() && banner_colors.empty() && skulls.empty();
    }
};

// The default biome array: 1.8 plains everywhere.
std::span<const std::uint8_t, 256> default_biomes();

std::optional<std::uint16_t> block_at(const ParsedColumn& column, std::uint32_t x, std::uint32_t y,
                                      std::uint32_t z);
bool is_full_opaque_cube_1_8(std::uint16_t id);
inline constexpr auto kBlockEntityBlock = [] {
    std::array<bool, 256> t{};
    for (int id : {26, 52, 54, 63, 68, 116, 119, 130, 138, 144, 146, 176, 177})
        t[static_cast<std::size_t>(id)] = true;
    return t;
}();
inline bool is_block_entity_block(std::uint16_t id) {
    return id < 256 && kBlockEntityBlock[id];
}
// Calls `at(g)` for each entry whose block may hold a block entity, in order;
// four states equal to four without one are passed over at once.
template <class At>
void for_each_block_entity_block(const SectionStates& states, At&& at) {
    std::uint64_t plain = 0;
    bool have_plain = false;
    for (std::uint32_t g = 0; g < kSectionStates; g += 4) {
        std::uint64_t four;
        std::memcpy(&four, states.data() + g, 8);
        if (have_plain && four == plain) continue;
        bool any = false;
        for (std::uint32_t k = g; k < g + 4; ++k)
            if (is_block_entity_block(states[k] >> 4)) {
                any = true;
                at(k);
            }
        have_plain = !any;
        plain = four;
    }
}

// Heights packed as 9-bit values: spanning 36 words, else 37.
std::vector<std::int64_t> compute_motion_blocking_heightmap(const ParsedColumn& column,
                                                            std::int32_t y_offset, bool spanning);

// ---- palette writers ----
void write_packed_bits(Bytes& out, std::span<const std::int32_t> values, std::uint8_t bits,
                       bool spanning, bool long_count_prefix);
void write_paletted_blocks(Bytes& out, std::span<const std::int32_t> values,
                           std::uint8_t minimum_bits, std::uint8_t maximum_indirect_bits,
                           std::uint8_t direct_bits, bool spanning, bool long_count_prefix,
                           bool zero_palette_length);
void write_empty_modern_section_with_biomes(Bytes& out, std::span<const std::int32_t, 64> biomes,
                                            bool long_count_prefix, bool fluid_count);

// How a layout writes a section's block states: width 4 at least, a palette of
// up to 256 values, else the direct form.
struct BlockPaletteLayout {
    std::uint8_t direct_bits = 13;
    bool spanning = true;
    bool long_count_prefix = true;
    // The direct form carries a palette length of zero (below 393).
    bool zero_palette_length = false;
    // One value is written with width 0 (757 and later).
    bool single_value_form = false;
};

// The palette and indices of one section, built from runs of equal values in
// entry order; write_paletted_blocks writes the same bytes from the values.
class SectionPalette {
public:
    SectionPalette();
    // Entries [begin, end) take `value`; runs arrive in order and cover the section.
    void add_run(std::uint32_t begin, std::uint32_t end, std::int32_t value) {
        if (direct_) {
            if (end - begin == 1)
                (*direct_)[begin] = value;
            else
                std::fill(direct_->begin() + begin, direct_->begin() + end, value);
        } else if (value == last_value_) {
            put(begin, end, last_index_);
        } else {
            add_value(begin, end, value);
        }
    }
    void write(Bytes& out, const BlockPaletteLayout& layout) const;

private:
    void put(std::uint32_t begin, std::uint32_t end, std::uint16_t index) {
        if (end - begin == 1) {
            index_[begin] = index;
            return;
        }
        // Four at a time: the compiler does not widen this loop itself.
        const std::uint64_t four = index * 0x0001000100010001ull;
        std::uint32_t i = begin;
        for (; i + 4 <= end; i += 4) std::memcpy(index_.data() + i, &four, 8);
        for (; i < end; ++i) index_[i] = index;
    }
    void add_value(std::uint32_t begin, std::uint32_t end, std::int32_t value) {
        if (value != INT32_MIN) {
            std::uint32_t h = (static_cast<std::uint32_t>(value) * 0x9E3779B1u) >> 23;
            while (slot_value_[h] != value) {
                if (slot_value_[h] == INT32_MIN) {
                    if (size_ == palette_.size()) return lookup_failed(begin, end, value);
                    slot_value_[h] = value;
                    slot_index_[h] = static_cast<std::uint16_t>(size_);
                    palette_[size_++] = value;
                    break;
                }
                h = (h + 1) & 511;
            }
            last_value_ = value;
            last_index_ = slot_index_[h];
            return put(begin, end, last_index_);
        }
        add_rare_value(begin, end, value);
    }
    // The one value the hash slots cannot hold.
    void add_rare_value(std::uint32_t begin, std::uint32_t end, std::int32_t value);
    void lookup_failed(std::uint32_t begin, std::uint32_t end, std::int32_t value);

    std::array<std::uint16_t, kSectionStates> index_;
    std::array<std::int32_t, 256> palette_;
    std::array<std::int32_t, 512> slot_value_;
    std::array<std::uint16_t, 512> slot_index_;
    std::size_t size_ = 0;
    // Wider than the values, so that no value matches it before the first.
    std::int64_t last_value_ = INT64_MIN;
    std::uint16_t last_index_ = 0;
    // Past 256 values: every entry's value, for the direct form.
    std::optional<std::array<std::int32_t, kSectionStates>> direct_;
};

// ---- block states ----
void translate_section_blocks_into(const ParsedColumn& column, std::int32_t cx, std::int32_t cz,
                                   std::uint32_t s, const ParsedSection& section,
                                   std::int32_t protocol, const ChunkBlockOverrides& overrides,
                                   std::vector<std::int32_t>& out);
// translate_section_blocks_into and write_paletted_blocks in one pass.
void write_section_blocks(Bytes& out, const ParsedColumn& column, std::int32_t cx, std::int32_t cz,
                          std::uint32_t s, const ParsedSection& section, std::int32_t protocol,
                          const ChunkBlockOverrides& overrides, const BlockPaletteLayout& layout);
std::optional<std::uint16_t> connected_block_state(const ParsedColumn& column, std::uint32_t x,
                                                   std::uint32_t y, std::uint32_t z,
                                                   std::uint16_t state, std::int32_t protocol);

// ---- light ----
struct PropagatedSky {
    enum class Kind : std::uint8_t { SectionArray, Synthesized, FullyLit, Dark };
    Kind kind = Kind::Dark;
    std::span<const std::uint8_t> section;  // SectionArray
    std::vector<std::uint8_t> owned;        // Synthesized
    std::span<const std::uint8_t> bytes() const;
};
PropagatedSky classify_column_sky(const std::array<std::uint8_t, 256>& levels);
// The sky of the sixteen sections and the column levels left below section 0.
void propagate_sky(const ParsedColumn& column, bool sky, std::array<PropagatedSky, 16>& out,
                   std::array<std::uint8_t, 256>& levels_below);
std::span<const std::uint8_t, kLightBytes> full_sky_array();

// ---- block entities ----
// The column's entries of a block-entity list by position, for a column's one
// pass over its blocks and then over the list: the last entry at a position is
// the one a block there takes, and each position is sent once.
class ColumnEntities {
public:
    ColumnEntities(std::int32_t cx, std::int32_t cz, std::span<const WireBlockEntity> entities);
    // The last entry at `key`; none when the list holds none there.
    const WireBlockEntity* last_at(const BlockKey& key) const;
    // The entry `i` of the list lies in the column.
    bool in_column(std::size_t i) const { return group_[i] != kNone; }
    // A position sent, by its key or by the list entry `i` there.
    void mark_sent(const BlockKey& key);
    void mark_sent(std::size_t i) { sent_[group_[i]] = 1; }
    bool sent(std::size_t i) const { return sent_[group_[i]] != 0; }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::span<const WireBlockEntity> entities_;
    // In-column entries by position, then list order.
    std::vector<std::pair<BlockKey, std::uint32_t>> sorted_;
    // Per list entry: where its position's run starts in sorted_.
    std::vector<std::uint32_t> group_;
    std::vector<std::uint8_t> sent_;
};

// A 1.8 named root compound read under the sign budget.
std::optional<NbtEntries> parse_named_nbt_entries(std::span<const std::uint8_t> nbt);
std::vector<Bytes> collect_legacy_chunk_block_entities(std::int32_t cx, std::int32_t cz,
                                                       const ParsedColumn& column,
                                                       std::span<const WireBlockEntity> entities,
                                                       std::int32_t protocol);
std::optional<Bytes> convert_entity(std::string_view name, std::int32_t x, std::int32_t y,
                                    std::int32_t z, std::span<const std::uint8_t> nbt,
                                    std::int32_t protocol);
// The canonical name a candidate block id stands for (beds, chests, signs, ...).
std::optional<std::string_view> candidate_block_entity_name(std::uint16_t id);
void fill_overrides(std::int32_t cx, std::int32_t cz, std::span<const WireBlockEntity> entities,
                    std::int32_t protocol, ChunkBlockOverrides& overrides);

// ---- the layout of 757 and later ----
Bytes write_modern_column(std::int32_t protocol, std::int8_t dimension, bool sky_light,
                          std::int32_t cx, std::int32_t cz,
                          std::span<const WireBlockEntity> entities, const ParsedColumn& column,
                          std::span<const std::uint8_t, 256> biomes,
                          const ChunkBlockOverrides& overrides);

}  // namespace orvane::protocol::multiversion::chunk
