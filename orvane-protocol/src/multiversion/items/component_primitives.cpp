// The budgeted readers the component reader shares, the conversion of its
// record into 1.8 item NBT, and the client's banner pattern registry.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "component_io.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;
namespace {

// The order is the registry's, so a pattern's position is its id. The last two entries must stay
// last, because older clients get the list cut short before them.
constexpr std::array<std::string_view, 41> kBannerPatterns = {
    "base",
    "square_bottom_left",
    "square_bottom_right",
    "square_top_left",
    "square_top_right",
    "stripe_bottom",
    "stripe_top",
    "stripe_left",
    "stripe_right",
    "stripe_center",
    "stripe_middle",
    "stripe_downright",
    "stripe_downleft",
    "small_stripes",
    "cross",
    "straight_cross",
    "diagonal_left",
    "diagonal_right",
    "diagonal_up_left",
    "diagonal_up_right",
    "half_vertical",
    "half_vertical_right",
    "half_horizontal",
    "half_horizontal_bottom",
    "triangle_bottom",
    "triangle_top",
    "triangles_bottom",
    "triangles_top",
    "circle",
    "rhombus",
    "border",
    "curly_border",
    "bricks",
    "gradient",
    "gradient_up",
    "creeper",
    "skull",
    "flower",
    "mojang",
    "flow",
    "guster",
};

bool has_entry(const NbtEntries& entries, std::string_view name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const NbtEntry& e) { return e.name == name; });
}

// Builds one compound per pair, in order, with both numbers as shorts: {16, 5} becomes id 16, lvl
// 5.
NbtList enchant_list(const std::vector<std::pair<std::int16_t, std::int16_t>>& list) {
    NbtList out;
    for (auto [id, level] : list) out.push_back(NbtEntries{{"id", id}, {"lvl", level}});
    return out;
}

}  // namespace

// Before v1_21 the span ends after "mojang", so ids 39 and 40 lie outside it.
std::span<const std::string_view> banner_patterns_for_protocol(std::int32_t protocol) {
    return std::span<const std::string_view>(kBannerPatterns).first(protocol >= v1_21 ? 41 : 39);
}

// Charges the bytes consumed since start, which the caller must take from reader.pos() before
// reading.
ProtocolResult<void> charge_since(const PacketReader& reader, std::size_t start,
                                  NbtBudget& budget) {
    return budget.charge_bytes(reader.pos() - start);
}

// Accepts 0 to 4096 inclusive. Only the bytes of the length itself are charged, so callers still
// have to charge the elements they read.
ProtocolResult<std::int32_t> read_checked_len(PacketReader& reader, NbtBudget& budget) {
    const std::size_t start = reader.pos();
    auto n = reader.read_varint();
    if (!n) return fail(n.error());
    if (*n < 0) return fail(ProtocolError::NegativeLength{*n});
    if (*n > 4096)
        return fail(ProtocolError::InvalidNbt{
            fmt::format("data component array length {} exceeds maximum {}", *n, 4096)});
    ORVANE_ITEM_TRY(charge_since(reader, start, budget));
    return *n;
}

// max counts UTF-16 units, not bytes. The result is a view of the bytes handed out by the reader,
// so a caller that wants to keep the text must copy it, as read_string_bounded_budgeted does.
ProtocolResult<std::string_view> read_str_bounded_budgeted(PacketReader& reader, std::size_t max,
                                                           NbtBudget& budget) {
    const std::size_t start = reader.pos();
    auto n = reader.read_varint();
    if (!n) return fail(n.error());
    if (*n < 0) return fail(ProtocolError::NegativeLength{*n});
    // A cheap bound ahead of the read: with max 256, a declared length above 1024 bytes fails at
    // once.
    if (static_cast<std::size_t>(*n) > 4 * max)
        return fail(ProtocolError::StringTooLong{static_cast<std::size_t>(*n), 4 * max});
    auto bytes = reader.read_bytes(static_cast<std::size_t>(*n));
    if (!bytes) return fail(bytes.error());
    ORVANE_ITEM_TRY(charge_since(reader, start, budget));
    const std::string_view text = as_chars(*bytes);
    if (auto bad = utf8_error_offset(text))
        return fail(
            ProtocolError::InvalidUtf8{fmt::format("invalid utf-8 sequence from index {}", *bad)});
    // The exact limit, checked once the text is known to be valid UTF-8. 300 ASCII letters pass
    // the byte bound for max 256 but fail here.
    if (const auto units = utf16_units(text); units > max)
        return fail(ProtocolError::StringTooLong{units, max});
    return text;
}

ProtocolResult<std::string> read_string_bounded_budgeted(PacketReader& reader, NbtBudget& budget) {
    auto s = read_str_bounded_budgeted(reader, 256, budget);
    if (!s) return fail(s.error());
    return std::string(*s);
}

// The text is dropped, yet it must still be valid UTF-8 within the length limit, or the skip
// fails.
ProtocolResult<void> skip_string_budgeted(PacketReader& reader, NbtBudget& budget) {
    auto s = read_str_bounded_budgeted(reader, kMaxStringLength, budget);
    if (!s) return fail(s.error());
    return {};
}

// The leading number is the id count plus one, with 0 meaning that a name follows instead of ids.
// So 3 is followed by two ids, and 1 is an empty set.
ProtocolResult<void> skip_holder_set(PacketReader& reader, NbtBudget& budget) {
    const std::size_t start = reader.pos();
    auto n = reader.read_varint();
    if (!n) return fail(n.error());
    if (*n < 0) return fail(ProtocolError::NegativeLength{*n});
    ORVANE_ITEM_TRY(charge_since(reader, start, budget));
    if (*n == 0) {
        ORVANE_ITEM_TRY(budget.charge_nodes(1));
        return skip_string_budgeted(reader, budget);
    }
    // The limit is on the ids, so a leading number of 4097 still passes. It is at least 1 here, so
    // the subtraction can't go negative.
    if (*n - 1 > 4096)
        return fail(ProtocolError::InvalidNbt{
            fmt::format("HolderSet length exceeds maximum ({} > {})", *n - 1, 4096)});
    for (std::int32_t i = 1; i < *n; ++i) {
        ORVANE_ITEM_TRY(budget.charge_nodes(1));
        // Each id is charged as it is read, so a long set stops as soon as the budget runs out.
        const std::size_t id_start = reader.pos();
        if (auto id = reader.read_varint(); !id) return fail(id.error());
        ORVANE_ITEM_TRY(charge_since(reader, id_start, budget));
    }
    return {};
}

// Reads a root tag that has a type byte but no name. The type byte is charged here, ahead of the
// payload reader. A lone end tag stands for no NBT and still costs one node.
ProtocolResult<void> skip_network_nbt_tag(PacketReader& reader, NbtBudget& budget) {
    auto tag = reader.read_u8();
    if (!tag) return fail(tag.error());
    ORVANE_ITEM_TRY(budget.charge_bytes(1));
    if (*tag == kTagEnd) return budget.charge_nodes(1);
    return skip_nbt_payload_inline_with_budget(reader, *tag, 0, budget);
}

// An effect may carry a hidden effect of the same layout, which may carry another. The loop
// follows the chain without recursion, and depth counts on from the caller's value: starting at
// 30, two levels can be read and a third fails.
ProtocolResult<void> skip_potion_effect_data(PacketReader& reader, std::size_t depth,
                                             NbtBudget& budget) {
    for (;; ++depth) {
        if (depth >= 32)
            return fail(ProtocolError::InvalidNbt{"potion effect nesting depth exceeded"});
        ORVANE_ITEM_TRY(budget.charge_nodes(1));
        const std::size_t start = reader.pos();
        // Each level is two varints, three single bytes and a boolean that tells whether another
        // level follows.
        if (auto v = reader.read_varint(); !v) return fail(v.error());
        if (auto v = reader.read_varint(); !v) return fail(v.error());
        if (auto b = reader.read_bytes(3); !b) return fail(b.error());
        auto hidden = reader.read_bool();
        if (!hidden) return fail(hidden.error());
        ORVANE_ITEM_TRY(charge_since(reader, start, budget));
        if (!*hidden) return {};
    }
}

// Builds the root compound from extra_entries first, then adds the typed fields. An entry already
// in extra_entries wins over a typed field of the same name, so the root keeps what the client
// stored itself. The outcome is encoded in the layout of protocol 47 under an empty root name.
std::optional<Bytes> into_named_nbt_bytes(DecodedComponentNbt record) {
    NbtEntries root = std::move(record.extra_entries);
    const auto add = [&](std::string_view name, NbtValue value) {
        if (!has_entry(root, name)) root.push_back({std::string(name), std::move(value)});
    };
    if (record.unbreakable) add("Unbreakable", std::int8_t{1});
    if (record.repair_cost) add("RepairCost", *record.repair_cost);
    if (record.custom_potion_color) add("CustomPotionColor", *record.custom_potion_color);
    if (!record.potion_effects.empty()) {
        NbtList effects;
        for (const auto& e : record.potion_effects)
            effects.push_back(potion_effect_to_legacy_nbt(e));
        add("CustomPotionEffects", std::move(effects));
    }
    if (!record.enchantments.empty()) add("ench", enchant_list(record.enchantments));
    if (!record.stored_enchantments.empty())
        add("StoredEnchantments", enchant_list(record.stored_enchantments));
    if (record.hide_flags != 0) add("HideFlags", static_cast<std::int32_t>(record.hide_flags));
    if (record.skull_owner) add("SkullOwner", std::move(*record.skull_owner));
    if (!record.banner_patterns.empty()) {
        NbtList patterns;
        for (auto& [code, colour] : record.banner_patterns)
            patterns.push_back(NbtEntries{{"Pattern", std::move(code)}, {"Color", colour}});
        // Patterns go inside BlockEntityTag. When extra_entries already brought that compound,
        // they are added to it so its other entries survive, and a Patterns list already there is
        // kept.
        auto it = std::find_if(root.begin(), root.end(),
                               [](const NbtEntry& e) { return e.name == "BlockEntityTag"; });
        NbtEntries* tag = it == root.end() ? nullptr : it->value.get_if<NbtEntries>();
        if (tag) {
            if (!has_entry(*tag, "Patterns")) tag->push_back({"Patterns", std::move(patterns)});
        } else {
            root.push_back({"BlockEntityTag", NbtEntries{{"Patterns", std::move(patterns)}}});
        }
    }
    // Name, Lore and color share one display compound, so they are collected before it is
    // attached. A display from extra_entries is kept whole, without merging these into it.
    NbtEntries display;
    if (record.custom_name) display.push_back({"Name", std::move(*record.custom_name)});
    // Lore that is present but has no lines still writes an empty list; only absent lore leaves
    // the entry out.
    if (record.lore) {
        NbtList lines;
        for (auto& line : *record.lore) lines.push_back(std::move(line));
        display.push_back({"Lore", std::move(lines)});
    }
    if (record.dyed_color) display.push_back({"color", *record.dyed_color});
    if (!display.empty() && !has_entry(root, "display"))
        root.push_back({"display", std::move(display)});
    // An item without any kept value gets no NBT at all, not an empty compound.
    if (root.empty()) return std::nullopt;
    return encode_named_compound_for_protocol("", root, 47);
}

}  // namespace orvane::protocol::multiversion
