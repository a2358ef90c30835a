// The 4096 wire states of one section: the block table, plus the blocks whose
// modern state holds what 1.8 kept in a block entity or derived from the block
// above or below.
#include <cstring>

#include "chunk_translator/connected_rules.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::chunk {

using namespace types::versions;
namespace {

// The one protocol whose states are 1.13.2's, shifted.
constexpr std::int32_t kShiftedProtocol = types::versions::v1_13_1;

constexpr auto kOpaque = [] {
    std::array<bool, 256> t{};
    const int ids[] = {1,   2,   3,   4,   5,   7,   12,  13,  14,  15,  16,  17,  19,  21,
                       22,  23,  24,  25,  35,  41,  42,  43,  45,  46,  47,  48,  49,  56,
                       57,  58,  61,  62,  73,  74,  80,  82,  84,  87,  88,  89,  97,  98,
                       99,  100, 110, 112, 121, 123, 124, 125, 129, 133, 137, 152, 153, 155,
                       158, 159, 162, 168, 169, 170, 172, 173, 174, 179, 181};
    for (int id : ids) t[static_cast<std::size_t>(id)] = true;
    return t;
}();

// Blocks that take more than the table: overrides, doors, neighbour rules.
constexpr auto kNeedsRule = [] {
    // walk_section consults this table before it calls per_block, so an override or a neighbour
    // rule for an id below 256 takes effect only once the id is listed here. A listed id loses the
    // run shortcut and is handled block by block.
    std::array<bool, 256> t{};
    for (int id :
         {26,  140, 144, 176, 177, 64,  71,  193, 194, 195, 196, 197, 85,  101, 102, 113, 160, 188,
          189, 190, 191, 192, 139, 53,  67,  108, 109, 114, 128, 134, 135, 136, 156, 163, 164, 180,
          54,  146, 107, 183, 184, 185, 186, 187, 55,  132, 2,   3,   110, 106, 51,  175})
        t[static_cast<std::size_t>(id)] = true;
    return t;
}();

// Borrows the column, so it must not outlive it. Coordinates are signed so that a rule can ask for
// the neighbour at -1 and be told there is none.
struct Ctx {
    const ParsedColumn& column;
    std::int32_t protocol;
    // The state at column position (x, y, z); none outside the column.
    std::optional<std::uint16_t> at(std::int32_t x, std::int32_t y, std::int32_t z) const {
        if (x < 0 || z < 0 || y < 0) return std::nullopt;
        return block_at(column, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                        static_cast<std::uint32_t>(z));
    }
    // Outside the column the id comes back as 0, the same as air; a caller that must tell the two
    // apart uses at().
    std::uint16_t id_at(std::int32_t x, std::int32_t y, std::int32_t z) const {
        return static_cast<std::uint16_t>(at(x, y, z).value_or(0) >> 4);
    }
};

std::uint16_t plain(std::uint16_t state, std::int32_t protocol) {
    return translate_block_state(state, protocol);
}

// Tries three sources in order: the override stored for this position, the neighbour rule, then
// the table. A block with no stored override leaves the switch and still gets the other two.
std::int32_t per_block(const Ctx& c, std::int32_t cx, std::int32_t cz, std::int32_t x,
                       std::int32_t y, std::int32_t z, std::uint16_t state,
                       const ChunkBlockOverrides& overrides, bool any_override) {
    // A 1.8 state is id * 16 + meta, so 425 is id 26 with meta 9.
    const std::uint16_t id = state >> 4;
    const std::uint8_t meta = state & 15;
    const std::int32_t p = c.protocol;
    if (any_override) {
        // The maps are keyed by world position: chunk -1 with x 3 gives -13. The y passed in
        // already counts from the bottom of the column.
        const BlockKey key{cx * 16 + x, y, cz * 16 + z};
        switch (id) {
            case 26:
                if (auto it = overrides.bed_colors.find(key); it != overrides.bed_colors.end()) {
                    // The low two meta bits pick the facing, the bits worth 4 and 8 the two
                    // arguments after it. Meta 9 gives kFacing[1] = 2, false and 0.
                    static constexpr std::uint8_t kFacing[4] = {1, 2, 0, 3};
                    return bed_state(p, it->second, kFacing[meta & 3], (meta & 4) != 0,
                                     (meta & 8) == 0 ? 1 : 0);
                }
                break;
            case 140:
                // The stored value is returned without a table lookup, so it has to be a modern
                // state already.
                if (auto it = overrides.flower_pots.find(key); it != overrides.flower_pots.end())
                    return it->second;
                break;
            case 144:
                if (auto it = overrides.skulls.find(key); it != overrides.skulls.end())
                    return translate_skull_state(meta, it->second.first, it->second.second, p);
                break;
            case 176:
            case 177:
                if (auto it = overrides.banner_colors.find(key);
                    it != overrides.banner_colors.end())
                    return translate_colored_banner(id, meta, it->second, p);
                break;
            default:
                break;
        }
    }
    if (auto w = rules::neighbour_rule(c, x, y, z, state, p)) return *w;
    return plain(state, p);
}

}  // namespace

// A 16-bit state shifted right by four can give ids up to 4095, hence the bound before the lookup.
bool is_full_opaque_cube_1_8(std::uint16_t id) {
    return id < 256 && kOpaque[id];
}

std::optional<std::uint16_t> block_at(const ParsedColumn& column, std::uint32_t x, std::uint32_t y,
                                      std::uint32_t z) {
    if (x >= 16 || z >= 16 || y >= 256) return std::nullopt;
    const auto& slot = column[y >> 4];
    if (!slot || !slot->states) return std::uint16_t{0};
    // States run along x first, then z, then y: (3, 70, 5) lies in section 4 at 6 * 256 + 5 * 16 +
    // 3 = 1619.
    return (*slot->states)[(y & 15) * 256 + z * 16 + x];
}

namespace {

// The end of the run of equal states that starts at `i`, four states at a time.
std::uint32_t run_end(const SectionStates& states, std::uint32_t i) {
    const std::uint16_t v = states[i];
    // Copies v into all four 16-bit lanes: 0x0010 becomes 0x0010001000100010. With equal lanes,
    // byte order does not matter to the comparison.
    const std::uint64_t four = v * 0x0001000100010001ull;
    std::uint32_t j = i + 1;
    // The bound keeps the eight-byte read inside the section. A mismatch only says that one of the
    // four states differs; the loop below finds which, and also takes the last few states.
    for (; j + 4 <= kSectionStates; j += 4) {
        std::uint64_t w;
        std::memcpy(&w, states.data() + j, 8);
        if (w != four) break;
    }
    while (j < kSectionStates && states[j] == v) ++j;
    return j;
}

// Gives `run(begin, end, wire)` the section's wire states in order, in runs.
template <class Run>
void walk_section(const ParsedColumn& column, std::int32_t cx, std::int32_t cz, std::uint32_t s,
                  const ParsedSection& section, std::int32_t protocol,
                  const ChunkBlockOverrides& overrides, Run&& run) {
    if (!section.states) return run(0, kSectionStates, 0);
    const auto& states = *section.states;
    if (protocol < v1_13) {
        // Clients before 1.13 use 1.8's own states, so neither overrides nor rules apply.
        for (std::uint32_t i = 0; i < kSectionStates;) {
            const std::uint32_t j = run_end(states, i);
            run(i, j, states[i]);
            i = j;
        }
        return;
    }
    const Ctx c{column, protocol};
    const bool any_override = !overrides.empty();
    const bool shifted = protocol == kShiftedProtocol;
    const std::uint16_t* table = block_state_table(protocol);
    const auto shift = [&](std::int32_t w) {
        return shifted ? static_cast<std::uint16_t>(shift_block_state_for_protocol(protocol, w))
                       : w;
    };
    for (std::uint32_t i = 0; i < kSectionStates;) {
        const std::uint16_t state = states[i];
        const std::uint16_t id = state >> 4;
        // Most blocks translate by the table alone, and come in runs.
        if (id < 256 && !kNeedsRule[id]) {
            const std::uint32_t j = run_end(states, i);
            // A missing table or a state past the known range becomes state 1 instead of reading
            // out of bounds.
            run(i, j, shift(table && state < kKnownBlockStates ? table[state] : 1));
            i = j;
            continue;
        }
        // Undoes the index used by block_at: in section 4, i = 1619 gives x 3, z 5 and y 64 + 6 =
        // 70.
        const auto x = static_cast<std::int32_t>(i & 15);
        const auto z = static_cast<std::int32_t>((i >> 4) & 15);
        const auto y = static_cast<std::int32_t>(s * 16 + (i >> 8));
        // One block at a time, since two equal states can differ in their neighbours or overrides.
        run(i, i + 1, shift(per_block(c, cx, cz, x, y, z, state, overrides, any_override)));
        ++i;
    }
}

}  // namespace

void translate_section_blocks_into(const ParsedColumn& column, std::int32_t cx, std::int32_t cz,
                                   std::uint32_t s, const ParsedSection& section,
                                   std::int32_t protocol, const ChunkBlockOverrides& overrides,
                                   std::vector<std::int32_t>& out) {
    // The runs cover all 4096 entries without gaps, so whatever a reused vector held is
    // overwritten.
    out.resize(kSectionStates);
    walk_section(column, cx, cz, s, section, protocol, overrides,
                 [&](std::uint32_t begin, std::uint32_t end, std::int32_t wire) {
                     std::fill(out.begin() + begin, out.begin() + end, wire);
                 });
}

void write_section_blocks(Bytes& out, const ParsedColumn& column, std::int32_t cx, std::int32_t cz,
                          std::uint32_t s, const ParsedSection& section, std::int32_t protocol,
                          const ChunkBlockOverrides& overrides, const BlockPaletteLayout& layout) {
    SectionPalette palette;
    // Feeds the runs straight to the palette, with no array of 4096 states in between. The palette
    // is written only after the last run, when it has seen every state.
    walk_section(column, cx, cz, s, section, protocol, overrides,
                 [&](std::uint32_t begin, std::uint32_t end, std::int32_t wire) {
                     palette.add_run(begin, end, wire);
                 });
    palette.write(out, layout);
}

}  // namespace orvane::protocol::multiversion::chunk
