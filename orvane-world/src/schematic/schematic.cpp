// Schematic reading (legacy and palette layouts), legacy writing, pasting.
#include "orvane/world/schematic.hpp"

#include <algorithm>
#include <unordered_map>

#include "orvane/common/utf8.hpp"
#include "orvane/world/block.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world {
namespace {

using nbt::NbtCompound;

// One row maps a bare lower-case name to a numeric id and meta. Rows with slab set also react to
// the type property, which can change the id or add 8 to the meta.
struct Named {
    std::string_view name;
    std::uint16_t id;
    std::uint8_t meta;
    bool slab;
};

// Newer names whose 1.8 block is not found by name alone.
constexpr Named kTable[] = {
    {"air", 0, 0, false},
    {"cave_air", 0, 0, false},
    {"void_air", 0, 0, false},
    {"granite", 1, 1, false},
    {"polished_granite", 1, 2, false},
    {"diorite", 1, 3, false},
    {"polished_diorite", 1, 4, false},
    {"andesite", 1, 5, false},
    {"polished_andesite", 1, 6, false},
    {"grass_block", 2, 0, false},
    {"coarse_dirt", 3, 1, false},
    {"podzol", 3, 2, false},
    {"oak_planks", 5, 0, false},
    {"spruce_planks", 5, 1, false},
    {"birch_planks", 5, 2, false},
    {"jungle_planks", 5, 3, false},
    {"acacia_planks", 5, 4, false},
    {"dark_oak_planks", 5, 5, false},
    {"red_sand", 12, 1, false},
    {"oak_log", 17, 0, false},
    {"oak_wood", 17, 0, false},
    {"stripped_oak_log", 17, 0, false},
    {"stripped_oak_wood", 17, 0, false},
    {"spruce_log", 17, 1, false},
    {"spruce_wood", 17, 1, false},
    {"stripped_spruce_log", 17, 1, false},
    {"stripped_spruce_wood", 17, 1, false},
    {"birch_log", 17, 2, false},
    {"birch_wood", 17, 2, false},
    {"stripped_birch_log", 17, 2, false},
    {"stripped_birch_wood", 17, 2, false},
    {"jungle_log", 17, 3, false},
    {"jungle_wood", 17, 3, false},
    {"stripped_jungle_log", 17, 3, false},
    {"stripped_jungle_wood", 17, 3, false},
    {"acacia_log", 162, 0, false},
    {"acacia_wood", 162, 0, false},
    {"stripped_acacia_log", 162, 0, false},
    {"stripped_acacia_wood", 162, 0, false},
    {"dark_oak_log", 162, 1, false},
    {"dark_oak_wood", 162, 1, false},
    {"stripped_dark_oak_log", 162, 1, false},
    {"stripped_dark_oak_wood", 162, 1, false},
    {"oak_leaves", 18, 0, false},
    {"spruce_leaves", 18, 1, false},
    {"birch_leaves", 18, 2, false},
    {"jungle_leaves", 18, 3, false},
    {"acacia_leaves", 161, 0, false},
    {"dark_oak_leaves", 161, 1, false},
    {"chiseled_sandstone", 24, 1, false},
    {"cut_sandstone", 24, 2, false},
    {"smooth_sandstone", 24, 2, false},
    {"cobweb", 30, 0, false},
    {"dandelion", 37, 0, false},
    {"poppy", 38, 0, false},
    {"stone_slab", 44, 0, true},
    {"smooth_stone_slab", 44, 0, true},
    {"sandstone_slab", 44, 1, true},
    {"petrified_oak_slab", 44, 2, true},
    {"cobblestone_slab", 44, 3, true},
    {"brick_slab", 44, 4, true},
    {"stone_brick_slab", 44, 5, true},
    {"nether_brick_slab", 44, 6, true},
    {"quartz_slab", 44, 7, true},
    {"oak_slab", 126, 0, true},
    {"spruce_slab", 126, 1, true},
    {"birch_slab", 126, 2, true},
    {"jungle_slab", 126, 3, true},
    {"acacia_slab", 126, 4, true},
    {"dark_oak_slab", 126, 5, true},
    {"red_sandstone_slab", 182, 0, true},
    {"bricks", 45, 0, false},
    {"wall_torch", 50, 0, false},
    {"oak_sign", 63, 0, false},
    {"oak_wall_sign", 68, 0, false},
    {"oak_door", 64, 0, false},
    {"iron_door", 71, 0, false},
    {"spruce_door", 193, 0, false},
    {"birch_door", 194, 0, false},
    {"jungle_door", 195, 0, false},
    {"acacia_door", 196, 0, false},
    {"dark_oak_door", 197, 0, false},
    {"cobblestone_stairs", 67, 0, false},
    {"oak_pressure_plate", 72, 0, false},
    {"snow", 78, 0, false},
    {"sugar_cane", 83, 0, false},
    {"oak_fence", 85, 0, false},
    {"oak_fence_gate", 107, 0, false},
    {"spruce_fence_gate", 183, 0, false},
    {"birch_fence_gate", 184, 0, false},
    {"jungle_fence_gate", 185, 0, false},
    {"dark_oak_fence_gate", 186, 0, false},
    {"acacia_fence_gate", 187, 0, false},
    {"oak_trapdoor", 96, 0, false},
    {"spruce_trapdoor", 96, 0, false},
    {"birch_trapdoor", 96, 0, false},
    {"jungle_trapdoor", 96, 0, false},
    {"acacia_trapdoor", 96, 0, false},
    {"dark_oak_trapdoor", 96, 0, false},
    {"iron_trapdoor", 167, 0, false},
    {"stone_bricks", 98, 0, false},
    {"mossy_stone_bricks", 98, 1, false},
    {"cracked_stone_bricks", 98, 2, false},
    {"chiseled_stone_bricks", 98, 3, false},
    {"lily_pad", 111, 0, false},
    {"nether_bricks", 112, 0, false},
    {"oak_button", 143, 0, false},
    {"prismarine_bricks", 168, 1, false},
    {"dark_prismarine", 168, 2, false},
    {"terracotta", 172, 0, false},
};

// Packs a block state as the id above four bits of meta, so id 17 with meta 2 gives 17 * 16 + 2 =
// 274. A meta above 15 loses its high bits instead of spilling into the id.
std::uint16_t state_of(unsigned id, unsigned meta) {
    return static_cast<std::uint16_t>((id << 4) | (meta & 15));
}

}  // namespace

SchematicError SchematicError::io(std::error_code ec) {
    SchematicError e(Kind::Io);
    e.text_ = ec.message();
    return e;
}
SchematicError SchematicError::nbt(nbt::NbtError err) {
    SchematicError e(Kind::Nbt);
    e.text_ = err.message();
    return e;
}
SchematicError SchematicError::missing_field(std::string key) {
    SchematicError e(Kind::MissingField);
    e.text_ = std::move(key);
    return e;
}
// values_ is shared by several kinds and its meaning depends on the kind: here width, height and
// length, for a length mismatch the expected and actual sizes. message() must read the slots in
// the same order.
SchematicError SchematicError::invalid_dimensions(std::int16_t w, std::int16_t h, std::int16_t l) {
    SchematicError e(Kind::InvalidDimensions);
    e.values_ = {w, h, l};
    return e;
}
SchematicError SchematicError::array_length_mismatch(std::string key, std::uint64_t expected,
                                                     std::uint64_t actual) {
    SchematicError e(Kind::ArrayLengthMismatch);
    e.text_ = std::move(key);
    e.values_ = {static_cast<std::int64_t>(expected), static_cast<std::int64_t>(actual), 0};
    return e;
}
SchematicError SchematicError::invalid_varint(std::int64_t value, std::size_t position) {
    SchematicError e(Kind::InvalidVarInt);
    e.values_ = {value, static_cast<std::int64_t>(position), 0};
    return e;
}

std::string SchematicError::message() const {
    switch (kind_) {
        case Kind::Io:
            return fmt::format("I/O error: {}", text_);
        case Kind::Nbt:
            return fmt::format("NBT error: {}", text_);
        case Kind::MissingField:
            return fmt::format("missing required schematic field `{}`", text_);
        case Kind::InvalidDimensions:
            return fmt::format("invalid schematic dimensions {}x{}x{}", values_[0], values_[1],
                               values_[2]);
        case Kind::ArrayLengthMismatch:
            return fmt::format("array length mismatch in `{}`: expected {}, got {}", text_,
                               values_[0], values_[1]);
        case Kind::InvalidVarInt:
            return "invalid VarInt in Sponge .schem BlockData";
    }
    // Reached only if kind_ holds none of the values handled above.
    return {};
}

// Tries the table first, then the colour suffixes, then beds, and last the general name lookup; a
// name found nowhere becomes 0, which is air. For example "minecraft:oak_slab[type=top]" is cut to
// "oak_slab", finds id 126 with meta 0, and returns 126 * 16 + 8 = 2024.
std::uint16_t palette_name_to_state(std::string_view key) {
    // Without a bracket find returns npos, and substr then takes the whole key.
    std::string_view base = key.substr(0, key.find('['));
    base = common::trim_white_space(base);
    // Kept with its namespace and original letter case for the last lookup below, because base and
    // name are changed for the table search.
    std::string_view trimmed = base;
    if (base.starts_with("minecraft:")) base.remove_prefix(10);
    std::string name(base);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Properties are looked for as plain text in the untouched key, so their order does not matter
    // but their letter case does.
    const bool dbl = key.find("type=double") != std::string_view::npos;
    const bool top = key.find("type=top") != std::string_view::npos;
    for (const auto& e : kTable) {
        if (e.name != name) continue;
        if (e.slab) {
            // A double slab is a separate block whose id is one below the single slab: 44 becomes
            // 43, 126 becomes 125, and the remaining slab id 182 becomes 181.
            // "sandstone_slab[type=double]" thus gives 43 * 16 + 1 = 689.
            if (dbl) return state_of(e.id == 44 ? 43u : e.id == 126 ? 125u : 181u, e.meta);
            // The upper half is marked by adding 8 to the meta, so a top stone_brick_slab has meta
            // 5 + 8 = 13. A bottom slab falls through to the plain return.
            if (top) return state_of(e.id, e.meta + 8u);
        }
        return state_of(e.id, e.meta);
    }
    struct Suffix {
        std::string_view suffix;
        unsigned id;
    };
    // The first matching suffix wins, so "_glazed_terracotta" has to stand before "_terracotta".
    // Otherwise "red_glazed_terracotta" would leave "red_glazed" as the colour. Uncoloured
    // "terracotta" has already been answered by the table.
    static constexpr Suffix kSuffixes[] = {{"_wool", 35},
                                           {"_carpet", 171},
                                           {"_stained_glass_pane", 160},
                                           {"_stained_glass", 95},
                                           {"_glazed_terracotta", 159},
                                           {"_terracotta", 159}};
    for (const auto& s : kSuffixes)
        if (std::string_view(name).ends_with(s.suffix)) {
            // What stands before the suffix is the colour, so "light_blue_wool" leaves
            // "light_blue".
            std::string_view colour =
                std::string_view(name).substr(0, name.size() - s.suffix.size());
            return state_of(s.id, wool_meta_for_color(colour));
        }
    // Beds lose their colour, as one id serves them all. The head part sets bit 8 and the facing
    // fills the low bits, with south or a missing facing as 0: "red_bed[facing=east,part=head]"
    // has meta 8 + 3 = 11 and state 26 * 16 + 11 = 427.
    if (std::string_view(name).ends_with("_bed")) {
        unsigned meta = key.find("part=head") != std::string_view::npos ? 8u : 0u;
        if (key.find("facing=west") != std::string_view::npos)
            meta += 1;
        else if (key.find("facing=north") != std::string_view::npos)
            meta += 2;
        else if (key.find("facing=east") != std::string_view::npos)
            meta += 3;
        return state_of(26, meta);
    }
    // Names found this way get meta 0, so whatever their properties said is dropped.
    if (auto id = block_id_by_name(trimmed)) return state_of(*id, 0);
    return 0;
}

// Makes an air-filled schematic, or nothing when the volume is above the limit. The product is
// formed in 64 bits, where three 16-bit sizes cannot overflow. A size of zero is accepted and
// gives an empty block list.
std::optional<Schematic> Schematic::create(std::uint16_t w, std::uint16_t h, std::uint16_t l) {
    const std::uint64_t volume = std::uint64_t{w} * h * l;
    if (volume > MAX_SCHEMATIC_VOLUME) return std::nullopt;
    Schematic s;
    s.width = w, s.height = h, s.length = l;
    s.blocks.assign(static_cast<std::size_t>(volume), 0);
    return s;
}

// The leading bytes, not a file name, decide how the data is unpacked; anything that is neither
// zlib nor gzip is read as plain NBT. The same limits go to all three readers, and the name of the
// root tag is ignored.
SchematicResult<Schematic> Schematic::from_bytes(std::span<const std::uint8_t> bytes) {
    constexpr std::uint64_t kCap = 67'108'864, kNodes = 2'000'000;
    nbt::NbtResult<nbt::NamedCompound> doc = [&] {
        // A zlib header read as a big-endian 16-bit number must be a multiple of 31. For the bytes
        // 0x78 0x9C that is 30876 = 31 * 996, so this test rejects most data that merely starts
        // with 0x78.
        if (bytes.size() >= 2 && bytes[0] == 0x78 && (0x78 * 256 + bytes[1]) % 31 == 0)
            return nbt::from_zlib_bytes_with_budget(bytes, kCap, kCap, kNodes);
        if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B)
            return nbt::from_gzip_bytes_with_budget(bytes, kCap, kCap, kNodes);
        return nbt::from_bytes_with_budget(bytes, kCap, kNodes);
    }();
    if (!doc) return std::unexpected(SchematicError::nbt(std::move(doc.error())));
    return from_nbt(doc->second);
}

// Checks the three sizes first, then chooses the layout by whether "Blocks" is there. Errors
// return before the schematic is handed out, so a caller does not see a half-filled one.
SchematicResult<Schematic> Schematic::from_nbt(const NbtCompound& root) {
    const char* dims[3] = {"Width", "Height", "Length"};
    std::int16_t d[3];
    for (int i = 0; i < 3; ++i) {
        auto v = root.get_short(dims[i]);
        if (!v) return std::unexpected(SchematicError::missing_field(dims[i]));
        d[i] = *v;
    }
    // The fields are signed shorts. Negative values have to be refused before the conversion to
    // unsigned below, which would turn them into huge numbers.
    if (d[0] < 1 || d[1] < 1 || d[2] < 1)
        return std::unexpected(SchematicError::invalid_dimensions(d[0], d[1], d[2]));
    const std::uint64_t volume = std::uint64_t(d[0]) * std::uint64_t(d[1]) * std::uint64_t(d[2]);
    if (volume > MAX_SCHEMATIC_VOLUME)
        return std::unexpected(SchematicError::invalid_dimensions(d[0], d[1], d[2]));
    Schematic s;
    s.width = static_cast<std::uint16_t>(d[0]);
    s.height = static_cast<std::uint16_t>(d[1]);
    s.length = static_cast<std::uint16_t>(d[2]);
    const std::size_t n = static_cast<std::size_t>(volume);
    // Presence alone selects the legacy layout. A "Blocks" tag that is not a byte array is
    // reported as an error and does not fall through to the palette layout.
    if (root.contains_key("Blocks")) {
        auto blocks = root.get_byte_array("Blocks");
        if (!blocks) return std::unexpected(SchematicError::missing_field("Blocks"));
        if (blocks->size() != n)
            return std::unexpected(
                SchematicError::array_length_mismatch("Blocks", n, blocks->size()));
        auto data = root.get_byte_array("Data");
        if (!data) return std::unexpected(SchematicError::missing_field("Data"));
        if (data->size() != n)
            return std::unexpected(SchematicError::array_length_mismatch("Data", n, data->size()));
        std::optional<std::span<const std::int8_t>> add;
        if (root.contains_key("AddBlocks")) {
            add = root.get_byte_array("AddBlocks");
            if (!add) return std::unexpected(SchematicError::missing_field("AddBlocks"));
            // One byte serves two cells, so the needed length is half the cell count rounded up: 5
            // cells need 3 bytes. Extra bytes are tolerated here, while "Blocks" and "Data" must
            // match exactly.
            if (add->size() < (n + 1) / 2)
                return std::unexpected(
                    SchematicError::array_length_mismatch("AddBlocks", (n + 1) / 2, add->size()));
        }
        s.blocks.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The bytes arrive signed. Without the cast to unsigned, ids from 128 to 255 would
            // turn negative and fill the upper bits.
            unsigned id = static_cast<std::uint8_t>((*blocks)[i]);
            if (add) {
                // The nibble holds bits 8 to 11 of the id, the high half for even cells and the
                // low half for odd ones. With an add byte of 0x10, an even cell whose block byte
                // is 5 gets id 256 + 5 = 261. to_nbt packs the halves in the same order.
                const auto b = static_cast<std::uint8_t>((*add)[i / 2]);
                id |= ((i % 2 == 0) ? (b >> 4) : (b & 15u)) << 8;
            }
            // Air is stored as plain 0, whatever meta came with it.
            s.blocks[i] = id == 0 ? 0 : state_of(id, static_cast<std::uint8_t>((*data)[i]) & 15u);
        }
        s.offset = {root.get_int("WEOffsetX").value_or(0), root.get_int("WEOffsetY").value_or(0),
                    root.get_int("WEOffsetZ").value_or(0)};
        return s;
    }
    const NbtCompound* palette = root.get_compound("Palette");
    // The message names both keys, since either one would have selected a layout.
    if (!palette) return std::unexpected(SchematicError::missing_field("Blocks / Palette"));
    auto data = root.get_byte_array("BlockData");
    if (!data) return std::unexpected(SchematicError::missing_field("BlockData"));
    // Each cell takes at least one byte, so shorter data cannot be complete. This is only a lower
    // bound, and the decoding loop still checks for the end at every byte.
    if (data->size() < n)
        return std::unexpected(SchematicError::array_length_mismatch("BlockData", n, data->size()));
    std::unordered_map<std::int32_t, std::uint16_t> map;
    // Turns the palette around, from name to index into index to state, so names are resolved once
    // and not per cell. Entries whose value is not an int are skipped, and if two names share an
    // index the one visited last counts.
    for (const auto& [key, tag] : *palette)
        if (auto idx = tag.as_int()) map[*idx] = palette_name_to_state(key);
    s.blocks.resize(n);
    std::size_t pos = 0;
    for (std::size_t cell = 0; cell < n; ++cell) {
        std::uint32_t value = 0;
        // Each byte carries seven bits, lowest group first, and its top bit says that another
        // follows. The bytes 0x85 0x01 give 5 + (1 << 7) = 133.
        for (int shift = 0;; shift += 7) {
            if (pos >= data->size())
                return std::unexpected(SchematicError::invalid_varint(value, pos));
            const auto b = static_cast<std::uint8_t>((*data)[pos++]);
            // After four bytes 28 bits are filled, so the fifth may bring only four more. The test
            // also refuses a continuation bit there, which ends the loop before a shift of 35
            // could occur.
            if (shift == 28 && b > 0x0F)
                return std::unexpected(SchematicError::invalid_varint(value, pos));
            value |= std::uint32_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) break;
        }
        // An index that the palette does not list becomes air instead of failing the whole read.
        // Bytes left over after the last cell are ignored.
        auto it = map.find(static_cast<std::int32_t>(value));
        s.blocks[cell] = it == map.end() ? 0 : it->second;
    }
    // The offset is optional: a missing or too short array leaves the default in place.
    if (auto off = root.get_int_array("Offset"); off && off->size() >= 3)
        s.offset = {(*off)[0], (*off)[1], (*off)[2]};
    return s;
}

// Writes the legacy layout, whichever layout the schematic was read from. It has no way to report
// an error, so sizes that do not fit are cut down here; to_gzip_bytes refuses them beforehand.
NbtCompound Schematic::to_nbt() const {
    // The size fields are signed shorts, and 32767 is the largest value they can hold.
    const std::uint16_t w = std::min<std::uint16_t>(width, 32767),
                        h = std::min<std::uint16_t>(height, 32767),
                        l = std::min<std::uint16_t>(length, 32767);
    const std::uint64_t n = std::uint64_t{w} * h * l;
    std::vector<std::uint16_t> cells;
    std::int16_t dw = static_cast<std::int16_t>(w), dh = static_cast<std::int16_t>(h),
                 dl = static_cast<std::int16_t>(l);
    // Above the volume limit the sizes are written as 0 and cells stays empty, so the arrays are
    // empty too. from_nbt refuses such a result.
    if (n > MAX_SCHEMATIC_VOLUME) {
        dw = dh = dl = 0;
    } else if (w == width && h == height && l == length && blocks.size() == n) {
        cells = blocks;
    } else {
        cells.reserve(static_cast<std::size_t>(n));
        // Walks y, then z, then x, so x runs fastest in the output. index() gets the coordinates
        // of the uncut schematic, and a cell past the end of blocks is written as air.
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t z = 0; z < l; ++z)
                for (std::size_t x = 0; x < w; ++x) {
                    const std::size_t i = index(x, y, z);
                    cells.push_back(i < blocks.size() ? blocks[i] : 0);
                }
    }
    std::vector<std::uint8_t> b(cells.size()), d(cells.size()), add((cells.size() + 1) / 2);
    bool need_add = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::uint16_t s = cells[i];
        // Splits the state over three arrays. State 0x1234 has id 0x123 and meta 4: the block byte
        // is 0x23, the data byte 4, and the add nibble 1.
        b[i] = static_cast<std::uint8_t>((s >> 4) & 0xFF);
        d[i] = s < 16 ? 0 : static_cast<std::uint8_t>(s & 15);
        // From 4096 on the id is above 255 and no longer fits the block byte.
        if (s >= 4096) {
            const auto nib = static_cast<std::uint8_t>(s >> 12);
            add[i / 2] = static_cast<std::uint8_t>(add[i / 2] | (i % 2 == 0 ? nib << 4 : nib));
            need_add = true;
        }
    }
    NbtCompound root;
    root.insert("Width", dw);
    root.insert("Height", dh);
    root.insert("Length", dl);
    root.insert("Materials", "Alpha");
    root.insert("WEOffsetX", offset[0]);
    root.insert("WEOffsetY", offset[1]);
    root.insert("WEOffsetZ", offset[2]);
    root.insert_u8_array("Blocks", b);
    root.insert_u8_array("Data", d);
    // Left out when no id needs it; from_nbt then takes the upper id bits as zero.
    if (need_add) root.insert_u8_array("AddBlocks", add);
    return root;
}

SchematicResult<std::vector<std::uint8_t>> Schematic::to_gzip_bytes() const {
    const auto sw = static_cast<std::int16_t>(width), sh = static_cast<std::int16_t>(height),
               sl = static_cast<std::int16_t>(length);
    // Sizes above 32767 turn negative in the narrowing, for example 40000 becomes -25536, so this
    // one test catches them along with zero. It has to come before to_nbt, which would silently
    // cut them.
    if (sw <= 0 || sh <= 0 || sl <= 0)
        return std::unexpected(SchematicError::invalid_dimensions(sw, sh, sl));
    auto bytes = nbt::to_gzip_bytes("Schematic", to_nbt());
    if (!bytes) return std::unexpected(SchematicError::nbt(std::move(bytes.error())));
    return std::move(*bytes);
}

// Puts cell 0,0,0 at origin; the stored offset is not applied. The changes are collected first and
// handed to the world as one batch, whose result is not passed on.
void Schematic::paste_with_options(World& world, const types::BlockPos& origin,
                                   bool skip_air) const {
    std::vector<BlockChange> changes;
    for (std::size_t y = 0; y < height; ++y) {
        const std::int64_t wy = std::int64_t{origin.y} + static_cast<std::int64_t>(y);
        // Layers outside the world are skipped one at a time. With origin.y at -2, layers 0 and 1
        // are dropped and layer 2 lands at y 0, so the loop must go on.
        if (wy < 0 || wy > 255) continue;
        for (std::size_t z = 0; z < length; ++z) {
            const std::int64_t wz = std::int64_t{origin.z} + static_cast<std::int64_t>(z);
            // Only the upper end needs a test, because the sum starts at a 32-bit origin and only
            // grows. Adding in 64 bits keeps it from wrapping before the test.
            if (wz > INT32_MAX) continue;
            for (std::size_t x = 0; x < width; ++x) {
                const std::int64_t wx = std::int64_t{origin.x} + static_cast<std::int64_t>(x);
                if (wx > INT32_MAX) continue;
                const std::size_t i = index(x, y, z);
                // Cells missing from a short block list count as air.
                const std::uint16_t s = i < blocks.size() ? blocks[i] : 0;
                // States below 16 have id 0, so they are air whatever their meta says.
                if (skip_air && s < 16) continue;
                changes.push_back({{static_cast<std::int32_t>(wx), static_cast<std::int32_t>(wy),
                                    static_cast<std::int32_t>(wz)},
                                   s});
            }
        }
    }
    (void)world.set_blocks_and_entities_batch(changes, {});
}

// Air cells are written too and replace the blocks that stood there.
void Schematic::paste_into_world(World& world, const types::BlockPos& origin) const {
    paste_with_options(world, origin, false);
}

void Schematic::paste_non_air_into_world(World& world, const types::BlockPos& origin) const {
    paste_with_options(world, origin, true);
}

}  // namespace orvane::world
