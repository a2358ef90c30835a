// Items from clients of 1.20.5 and later: the slot, its component patch and
// the components whose values 1.8 item NBT can hold, read under the budget.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "component_io.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/slot.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;
namespace {

// Turns a 1.20.5+ slot into a 1.8 item stack. The slot decoder maps the wire id to a legacy id and
// damage, then hands over to the patch reader, which resolves component ids to names and
// dispatches on the name. The value readers fill one shared record or adjust the damage passed by
// reference, and the slot decoder finally serialises the record to NBT. The same budget travels
// down the whole path, and a depth count grows with nesting, since block predicates can hold
// components again. Values without a 1.8 place are still consumed to keep the stream aligned.
constexpr std::int16_t kFilledMap = 358, kPotion = 373;
// All three limits are inclusive. The patch limit applies to the added and the removed count
// separately, the list limit to enchantments, potion effects and banner layers.
constexpr std::int32_t kMaxPatchEntries = 512, kMaxListEntries = 64, kMaxLore = 256;

// The text is more than a message: is_fatal_component_error searches it for certain words to
// decide whether a delimited component may be skipped, so rewording an error can change control
// flow.
ProtocolError nbt_error(std::string text) {
    return ProtocolError::InvalidNbt{std::move(text)};
}

// Negative values become 0 and values above 32767 stay at 32767, so a level of 40000 is stored as
// 32767 and does not wrap to a negative short.
std::int16_t clamp_i16(std::int32_t v) {
    return static_cast<std::int16_t>(std::clamp(v, 0, 32767));
}

// Below 770 a bool follows; false hides the component's tooltip part.
ProtocolResult<void> read_show(PacketReader& r, std::int32_t protocol, std::uint32_t bit,
                               DecodedComponentNbt& record) {
    // Nothing is consumed from v1_21_5 on. There the same hide bits arrive through
    // read_tooltip_display, and reading a bool here would shift the fields that follow.
    if (protocol >= v1_21_5) return {};
    auto shown = r.read_bool();
    if (!shown) return fail(shown.error());
    // Bits are only ever added, so the flags gathered from several components of one item
    // accumulate regardless of their order.
    if (!*shown) record.hide_flags |= bit;
    return {};
}

// Shared by custom_name and the lore lines: the modern text component is decoded under the budget
// and then flattened into a legacy string, the form the record keeps.
ProtocolResult<std::string> read_text(PacketReader& r, NbtBudget& budget) {
    auto c = decode_chat_component_nbt_with_budget(r, budget);
    if (!c) return fail(c.error());
    return chat_component_to_legacy_str(*c);
}

// Accepts two encodings, told apart by the leading tag byte: a string, kept under one fixed key,
// or a compound whose entries are taken over as they are. Another tag is an error. No root name is
// read after the tag byte.
ProtocolResult<void> read_custom_data(PacketReader& r, DecodedComponentNbt& record,
                                      NbtBudget& budget) {
    auto tag = r.read_u8();
    if (!tag) return fail(tag.error());
    ORVANE_ITEM_TRY(budget.charge_bytes(1));
    if (*tag == kTagString) {
        ORVANE_ITEM_TRY(budget.charge_nodes(1));
        auto len = r.read_u16();
        if (!len) return fail(len.error());
        auto bytes = r.read_bytes(*len);
        if (!bytes) return fail(bytes.error());
        // The 2 covers the length prefix. With the tag byte charged above, a text of 5 bytes costs
        // 1 + 7 = 8 bytes.
        ORVANE_ITEM_TRY(budget.charge_bytes(std::uint64_t{*len} + 2));
        auto text = decode_modified_utf8(*bytes);
        if (!text) return fail(nbt_error(text.error()));
        record.extra_entries.push_back({"custom_data_snbt", std::move(*text)});
        return {};
    }
    if (*tag == kTagCompound) {
        auto entries = read_compound_entries_with_budget(r, 0, budget);
        if (!entries) return fail(entries.error());
        // Assignment replaces whatever extra entries the record held, while the string form above
        // appends to them.
        record.extra_entries = std::move(*entries);
        return {};
    }
    return fail(nbt_error(
        fmt::format("expected TAG_Compound or TAG_String for custom_data, got 0x{:02X}", *tag)));
}

// Serves both enchantment components; the name picks the target list and the hide bit. Both have
// the same wire form: a count, pairs of id and level, and the tooltip bool of older protocols.
ProtocolResult<void> read_enchantments(PacketReader& r, std::string_view name,
                                       std::int32_t protocol, DecodedComponentNbt& record,
                                       NbtBudget& budget) {
    const bool stored = name == "stored_enchantments";
    auto& target = stored ? record.stored_enchantments : record.enchantments;
    auto n = read_checked_len(r, budget);
    if (!n) return fail(n.error());
    // Entries already in the record count towards the limit too: with 60 present, 4 more are
    // accepted and 5 more fail. The words "exceeds maximum" in the message make this error fatal
    // for delimited patches as well.
    const std::size_t total = target.size() + static_cast<std::size_t>(*n);
    if (total > kMaxListEntries)
        return fail(nbt_error(
            fmt::format("{} count exceeds maximum ({} > {})", name, total, kMaxListEntries)));
    for (std::int32_t i = 0; i < *n; ++i) {
        ORVANE_ITEM_TRY(budget.charge_nodes(1));
        const std::size_t start = r.pos();
        auto id = r.read_varint();
        if (!id) return fail(id.error());
        auto level = r.read_varint();
        if (!level) return fail(level.error());
        ORVANE_ITEM_TRY(charge_since(r, start, budget));
        // The lookup comes after both varints are read, so an enchantment without a legacy id is
        // dropped without disturbing the next pair.
        if (auto legacy = enchantment_wire_to_legacy(protocol, *id))
            target.emplace_back(static_cast<std::int16_t>(*legacy), clamp_i16(*level));
    }
    // Bit 32 is the one that stored enchantments share with potion contents and banner patterns in
    // read_tooltip_display; bit 1 belongs to ordinary enchantments.
    return read_show(r, protocol, stored ? 32 : 1, record);
}

// Inverts mob_effect_to_wire by trying the legacy ids 1 to 23 for the given protocol. The lowest
// matching id wins, and an effect outside that range yields nullopt, which drops it.
std::optional<std::uint8_t> mob_effect_wire_to_legacy(std::int32_t protocol, std::int32_t wire) {
    for (std::uint8_t id = 1; id <= 23; ++id)
        if (mob_effect_to_wire(protocol, id) == wire) return id;
    return std::nullopt;
}

// Has three outcomes: an error when the bytes cannot be read, an empty optional when the effect
// has no legacy id, and the effect itself. The caller skips the empty case and goes on with the
// next entry.
ProtocolResult<std::optional<ParsedPotionEffect>> read_potion_effect(PacketReader& r,
                                                                     std::int32_t protocol,
                                                                     NbtBudget& budget) {
    ORVANE_ITEM_TRY(budget.charge_nodes(1));
    const std::size_t start = r.pos();
    auto id = r.read_varint();
    if (!id) return fail(id.error());
    auto amplifier = r.read_varint();
    if (!amplifier) return fail(amplifier.error());
    auto duration = r.read_varint();
    if (!duration) return fail(duration.error());
    // In wire order the flags are ambient, show particles, show icon, and whether further nested
    // effect data follows. put_effect in the writer emits the same order.
    std::array<bool, 4> flags{};
    for (auto& f : flags) {
        auto b = r.read_bool();
        if (!b) return fail(b.error());
        f = *b;
    }
    // The charge is taken before the nested data is skipped, since the skip receives the budget
    // itself and its bytes would otherwise be counted twice.
    ORVANE_ITEM_TRY(charge_since(r, start, budget));
    if (flags[3]) ORVANE_ITEM_TRY(skip_potion_effect_data(r, 1, budget));
    // Looked up last, so that an unknown effect has been consumed completely, nested data
    // included, before it is given up.
    const auto legacy = mob_effect_wire_to_legacy(protocol, *id);
    if (!legacy) return std::optional<ParsedPotionEffect>();
    return std::optional<ParsedPotionEffect>(
        ParsedPotionEffect{*amplifier, *duration, *legacy, flags[0], flags[1], flags[2]});
}

// Reads an optional potion id, an optional colour and a list of custom effects. Colour and effects
// go into the record, while the potion id has no field there and is expressed through the item's
// damage value.
ProtocolResult<void> read_potion_contents(PacketReader& r, std::int32_t protocol,
                                          std::int16_t item_id, std::int16_t& damage,
                                          DecodedComponentNbt& record, NbtBudget& budget) {
    const std::size_t start = r.pos();
    std::optional<std::int32_t> potion;
    auto has_potion = r.read_bool();
    if (!has_potion) return fail(has_potion.error());
    if (*has_potion) {
        auto id = r.read_varint();
        if (!id) return fail(id.error());
        potion = *id;
    }
    auto has_colour = r.read_bool();
    if (!has_colour) return fail(has_colour.error());
    if (*has_colour) {
        auto c = r.read_i32();
        if (!c) return fail(c.error());
        record.custom_potion_color = *c;
    }
    ORVANE_ITEM_TRY(charge_since(r, start, budget));
    auto n = read_checked_len(r, budget);
    if (!n) return fail(n.error());
    // The announced count is what is checked, so effects that are later dropped as unknown still
    // use up room under the limit.
    const std::size_t total = record.potion_effects.size() + static_cast<std::size_t>(*n);
    if (total > kMaxListEntries)
        return fail(nbt_error(fmt::format("custom_potion_effects count exceeds maximum ({} > {})",
                                          total, kMaxListEntries)));
    for (std::int32_t i = 0; i < *n; ++i) {
        auto e = read_potion_effect(r, protocol, budget);
        if (!e) return fail(e.error());
        if (*e) record.potion_effects.push_back(**e);
    }
    // From v1_21_2 an optional string closes the component. It has no use in the record but has to
    // be passed over.
    if (protocol >= v1_21_2) {
        auto named = r.read_bool();
        if (!named) return fail(named.error());
        if (*named) ORVANE_ITEM_TRY(skip_string_budgeted(r, budget));
    }
    // The damage changes only for item 373 and only when both lookups succeed; otherwise it keeps
    // the value it came in with. Predicate components pass item id 0 and therefore cannot get
    // here.
    if (item_id == kPotion && potion)
        if (auto name = potion_id_to_name(protocol, *potion))
            if (auto d = potion_name_to_legacy_damage(*name)) {
                // An incoming 0x4000 bit is kept. The looked-up value loses bits 0x2000 and 0x4000
                // and gets 0x4000 back: for a looked-up 0x2001 the result is 0x0001 | 0x4000 =
                // 0x4001. Without the incoming bit the looked-up value is used unchanged.
                damage = (damage & 0x4000) ? static_cast<std::int16_t>((*d & ~0x6000) | 0x4000)
                                           : static_cast<std::int16_t>(*d);
            }
    return {};
}

// Translates modern layers into pairs of legacy pattern code and colour. A layer whose pattern has
// no code is left out, but its bytes are consumed and it counts towards the limit.
ProtocolResult<void> read_banner_patterns(PacketReader& r, std::int32_t protocol,
                                          DecodedComponentNbt& record, NbtBudget& budget) {
    auto n = read_checked_len(r, budget);
    if (!n) return fail(n.error());
    const std::size_t total = record.banner_patterns.size() + static_cast<std::size_t>(*n);
    if (total > kMaxListEntries)
        return fail(nbt_error(fmt::format("banner_patterns count exceeds maximum ({} > {})", total,
                                          kMaxListEntries)));
    const auto names = banner_patterns_for_protocol(protocol);
    for (std::int32_t i = 0; i < *n; ++i) {
        ORVANE_ITEM_TRY(budget.charge_nodes(1));
        std::size_t start = r.pos();
        auto holder = r.read_varint();
        if (!holder) return fail(holder.error());
        ORVANE_ITEM_TRY(charge_since(r, start, budget));
        std::optional<std::string_view> code;
        // The holder is a one-based reference: 1 means names[0], and 0 announces an inline
        // definition. A reference past the table or a negative one leaves the code empty, which
        // drops the layer.
        if (*holder >= 1) {
            if (static_cast<std::size_t>(*holder - 1) < names.size())
                code = banner_pattern_modern_to_code(names[static_cast<std::size_t>(*holder - 1)]);
        } else if (*holder == 0) {
            auto name = read_str_bounded_budgeted(r, kMaxStringLength, budget);
            if (!name) return fail(name.error());
            code = banner_pattern_modern_to_code(*name);
            // The inline form carries a second string after the pattern name, which has no
            // counterpart in the record.
            ORVANE_ITEM_TRY(skip_string_budgeted(r, budget));
        }
        start = r.pos();
        auto dye = r.read_varint();
        if (!dye) return fail(dye.error());
        ORVANE_ITEM_TRY(charge_since(r, start, budget));
        // Legacy colours run in the opposite direction: dye 0 becomes 15, dye 14 becomes 1, and 15
        // or more becomes 0. A negative dye is treated as 0 and so becomes 15.
        const std::int32_t c = std::max(*dye, 0);
        if (code) record.banner_patterns.emplace_back(std::string(*code), c < 15 ? 15 - c : 0);
    }
    return {};
}

// One profile property as read from the wire; signature stays empty when the flag byte says that
// none follows.
struct Property {
    std::string name, value;
    std::optional<std::string> signature;
};

// Accepts at most 16 properties, with names limited to 64, values to kMaxStringLength and
// signatures to 1024. The limit on the count is checked before the first property is read.
ProtocolResult<std::vector<Property>> read_profile_properties(PacketReader& r, NbtBudget& budget) {
    auto n = read_checked_len(r, budget);
    if (!n) return fail(n.error());
    if (*n >= 17)
        return fail(
            nbt_error(fmt::format("profile properties count {} exceeds maximum {}", *n, 16)));
    std::vector<Property> out;
    for (std::int32_t i = 0; i < *n; ++i) {
        ORVANE_ITEM_TRY(budget.charge_nodes(1));
        auto name = read_str_bounded_budgeted(r, 64, budget);
        if (!name) return fail(name.error());
        auto value = read_str_bounded_budgeted(r, kMaxStringLength, budget);
        if (!value) return fail(value.error());
        Property p{std::string(*name), std::string(*value), std::nullopt};
        auto signed_ = r.read_u8();
        if (!signed_) return fail(signed_.error());
        // The flag is read as a byte, so a value other than 0 or 1 counts as present and is not an
        // error.
        if (*signed_ != 0) {
            auto sig = read_str_bounded_budgeted(r, 1024, budget);
            if (!sig) return fail(sig.error());
            p.signature = std::string(*sig);
        }
        out.push_back(std::move(p));
    }
    return out;
}

// Copies 16 raw bytes in wire order. On success the optional is always filled; its type merely
// matches the variable the caller assigns it to.
ProtocolResult<std::optional<common::Uuid>> read_uuid(PacketReader& r, NbtBudget& budget) {
    auto u = r.read_bytes(16);
    if (!u) return fail(u.error());
    ORVANE_ITEM_TRY(budget.charge_bytes(16));
    common::Uuid id;
    std::copy(u->begin(), u->end(), id.bytes.begin());
    return std::optional<common::Uuid>(id);
}

// Converts a profile to the 1.8 SkullOwner compound with Name, Id and Properties. The layout
// depends on the protocol: a flag read from v1_21_9 on selects between a form where id and name
// are mandatory and the older form where both are optional.
ProtocolResult<void> read_profile(PacketReader& r, std::int32_t protocol,
                                  DecodedComponentNbt& record, NbtBudget& budget) {
    std::optional<std::string> name;
    std::optional<common::Uuid> uuid;
    std::vector<Property> properties;
    bool complete = false;
    // Older protocols send no such flag, so complete stays false and they take the optional branch
    // below.
    if (protocol >= v1_21_9) {
        auto flag = r.read_bool();
        if (!flag) return fail(flag.error());
        complete = *flag;
    }
    if (complete) {
        // In the complete form the UUID comes before the name and neither has a presence flag; in
        // the other form the name comes first. Swapping them would misread the rest of the
        // component.
        auto u = read_uuid(r, budget);
        if (!u) return fail(u.error());
        uuid = *u;
        auto n = read_string_bounded_budgeted(r, budget);
        if (!n) return fail(n.error());
        name = std::move(*n);
    } else {
        auto has_name = r.read_u8();
        if (!has_name) return fail(has_name.error());
        if (*has_name) {
            auto n = read_string_bounded_budgeted(r, budget);
            if (!n) return fail(n.error());
            name = std::move(*n);
        }
        auto has_uuid = r.read_u8();
        if (!has_uuid) return fail(has_uuid.error());
        if (*has_uuid) {
            auto u = read_uuid(r, budget);
            if (!u) return fail(u.error());
            uuid = *u;
        }
    }
    auto props = read_profile_properties(r, budget);
    if (!props) return fail(props.error());
    properties = std::move(*props);
    if (protocol >= v1_21_9) {
        // Three optional strings and then an optional bool follow the properties from v1_21_9 on.
        // They are read and discarded, as SkullOwner keeps none of them.
        for (int i = 0; i < 3; ++i) {
            auto b = r.read_bool();
            if (!b) return fail(b.error());
            if (*b) ORVANE_ITEM_TRY(skip_string_budgeted(r, budget));
        }
        auto b = r.read_bool();
        if (!b) return fail(b.error());
        if (*b)
            if (auto x = r.read_bool(); !x) return fail(x.error());
    }
    NbtEntries owner;
    // An empty name counts as no name, so the compound gets no blank Name entry.
    if (name && !name->empty()) owner.push_back({"Name", *name});
    if (uuid) owner.push_back({"Id", uuid->to_string()});
    if (!properties.empty()) {
        // The wire has a flat list, while the NBT wants one list per property name. Two properties
        // with the same name therefore end up as two elements of one list, in wire order.
        NbtEntries grouped;
        for (auto& p : properties) {
            NbtEntries one{{"Value", std::move(p.value)}};
            if (p.signature) one.push_back({"Signature", std::move(*p.signature)});
            auto it = std::find_if(grouped.begin(), grouped.end(),
                                   [&](const NbtEntry& e) { return e.name == p.name; });
            if (it == grouped.end()) {
                grouped.push_back({p.name, NbtList{}});
                // push_back can move the vector's storage, so the iterator from the search is
                // replaced by one to the new last element.
                it = grouped.end() - 1;
            }
            // The pointer cannot be null, because entries in grouped are created with an NbtList
            // and nothing else.
            it->value.get_if<NbtList>()->push_back(std::move(one));
        }
        owner.push_back({"Properties", std::move(grouped)});
    }
    // A profile with neither name, id nor properties leaves skull_owner unset, so no empty
    // compound is created.
    if (!owner.empty()) record.skull_owner = NbtValue(std::move(owner));
    return {};
}

// Maps the tooltip settings to the 1.8 HideFlags bits, taking the place of the per-component bools
// that read_show handles for older protocols.
ProtocolResult<void> read_tooltip_display(PacketReader& r, std::int32_t protocol,
                                          DecodedComponentNbt& record, NbtBudget& budget) {
    // From v26_4 one more bool precedes the others; its value is not used.
    if (protocol >= v26_4)
        if (auto b = r.read_bool(); !b) return fail(b.error());
    auto hide = r.read_bool();
    if (!hide) return fail(hide.error());
    auto n = read_checked_len(r, budget);
    if (!n) return fail(n.error());
    // 127 sets the seven bits 1 to 64 at once. The id list still has to be read after that to
    // reach the end of the component.
    if (*hide) record.hide_flags |= 127;
    for (std::int32_t i = 0; i < *n; ++i) {
        ORVANE_ITEM_TRY(budget.charge_nodes(1));
        const std::size_t start = r.pos();
        auto id = r.read_varint();
        if (!id) return fail(id.error());
        ORVANE_ITEM_TRY(charge_since(r, start, budget));
        const auto name = data_component_id_to_name(protocol, *id);
        // An id the protocol table does not know is ignored, since its bytes are already consumed
        // and there is no bit for it.
        if (!name) continue;
        if (*name == "enchantments")
            record.hide_flags |= 1;
        else if (*name == "attribute_modifiers")
            record.hide_flags |= 2;
        else if (*name == "unbreakable")
            record.hide_flags |= 4;
        else if (*name == "can_break")
            record.hide_flags |= 8;
        else if (*name == "can_place_on")
            record.hide_flags |= 16;
        else if (*name == "stored_enchantments" || *name == "potion_contents" ||
                 *name == "banner_patterns")
            record.hide_flags |= 32;
        else if (*name == "dyed_color")
            record.hide_flags |= 64;
    }
    return {};
}

// Validates and passes over the block predicates of can_place_on and can_break. Nothing is kept;
// the point is to leave the reader exactly behind the list, where older protocols put the tooltip
// bool that the caller reads next.
ProtocolResult<void> read_block_predicates(PacketReader& r, std::int32_t protocol,
                                           std::size_t depth, NbtBudget& budget) {
    auto n = read_checked_len(r, budget);
    if (!n) return fail(n.error());
    // An empty list is accepted even at the last permitted depth, because it cannot nest any
    // further.
    if (*n != 0 && depth >= kComponentDepthLimit - 1)
        return fail(nbt_error("data component nesting depth exceeded"));
    for (std::int32_t i = 0; i < *n; ++i) {
        ORVANE_ITEM_TRY(budget.charge_nodes(1));
        auto has_blocks = r.read_bool();
        if (!has_blocks) return fail(has_blocks.error());
        if (*has_blocks) ORVANE_ITEM_TRY(skip_holder_set(r, budget));
        auto has_props = r.read_bool();
        if (!has_props) return fail(has_props.error());
        if (*has_props) {
            auto m = read_checked_len(r, budget);
            if (!m) return fail(m.error());
            for (std::int32_t j = 0; j < *m; ++j) {
                ORVANE_ITEM_TRY(budget.charge_nodes(1));
                ORVANE_ITEM_TRY(skip_string_budgeted(r, budget));
                auto exact = r.read_bool();
                if (!exact) return fail(exact.error());
                // An exact match carries one value string. Otherwise a range follows, with two
                // strings that are each preceded by a presence bool.
                if (*exact) {
                    ORVANE_ITEM_TRY(skip_string_budgeted(r, budget));
                    continue;
                }
                for (int k = 0; k < 2; ++k) {
                    auto b = r.read_bool();
                    if (!b) return fail(b.error());
                    if (*b) ORVANE_ITEM_TRY(skip_string_budgeted(r, budget));
                }
            }
        }
        auto has_nbt = r.read_bool();
        if (!has_nbt) return fail(has_nbt.error());
        if (*has_nbt) ORVANE_ITEM_TRY(skip_network_nbt_tag(r, budget));
        // Older protocols end the predicate here; the two component lists below exist from v1_21_5
        // on.
        if (protocol < v1_21_5) continue;
        auto k = read_checked_len(r, budget);
        if (!k) return fail(k.error());
        // Components in a predicate describe the block to match and not this item, so they are
        // decoded into a scratch record and damage. They still draw on the real budget.
        DecodedComponentNbt throwaway;
        std::int16_t throwaway_damage = 0;
        for (std::int32_t j = 0; j < *k; ++j) {
            ORVANE_ITEM_TRY(budget.charge_nodes(1));
            const std::size_t start = r.pos();
            auto id = r.read_varint();
            if (!id) return fail(id.error());
            ORVANE_ITEM_TRY(charge_since(r, start, budget));
            const auto name = data_component_id_to_name(protocol, *id);
            // Predicate components have no length prefix, so an unknown id leaves no way to find
            // the next entry and must fail.
            if (!name)
                return fail(nbt_error(fmt::format("unknown exact predicate component id {}", *id)));
            // Nesting costs two levels: components read at depth 1 hand theirs on at depth 3. This
            // recursion ends at the depth check at the top of read_component_by_name.
            ORVANE_ITEM_TRY(read_component_by_name(r, *name, protocol, depth + 2, 0,
                                                   throwaway_damage, throwaway, budget));
        }
        auto p = read_checked_len(r, budget);
        if (!p) return fail(p.error());
        for (std::int32_t j = 0; j < *p; ++j) {
            ORVANE_ITEM_TRY(budget.charge_nodes(1));
            // The remaining list holds a varint and an NBT tag per entry; from v1_21_11 a bool
            // comes first.
            if (protocol >= v1_21_11)
                if (auto b = r.read_bool(); !b) return fail(b.error());
            const std::size_t start = r.pos();
            if (auto v = r.read_varint(); !v) return fail(v.error());
            ORVANE_ITEM_TRY(charge_since(r, start, budget));
            ORVANE_ITEM_TRY(skip_network_nbt_tag(r, budget));
        }
    }
    return {};
}

// Passes over the modifiers without recording them, so the item keeps none of their values. The
// tooltip bool of older protocols is left for the caller.
ProtocolResult<void> skip_attribute_modifiers(PacketReader& r, std::int32_t protocol,
                                              NbtBudget& budget) {
    auto n = read_checked_len(r, budget);
    if (!n) return fail(n.error());
    for (std::int32_t i = 0; i < *n; ++i) {
        ORVANE_ITEM_TRY(budget.charge_nodes(1));
        std::size_t start = r.pos();
        if (auto a = r.read_varint(); !a) return fail(a.error());
        // This one protocol has 16 extra bytes ahead of the string, hence the equality test in
        // place of a range.
        if (protocol == v1_20_5)
            if (auto u = r.read_bytes(16); !u) return fail(u.error());
        ORVANE_ITEM_TRY(charge_since(r, start, budget));
        ORVANE_ITEM_TRY(skip_string_budgeted(r, budget));
        start = r.pos();
        if (auto f = r.read_f64(); !f) return fail(f.error());
        if (auto v = r.read_varint(); !v) return fail(v.error());
        if (auto v = r.read_varint(); !v) return fail(v.error());
        // Stays 0 for protocols that send no display type, so they never take the branch that
        // expects NBT.
        std::int32_t display = 0;
        if (protocol >= v1_21_6) {
            auto k = r.read_varint();
            if (!k) return fail(k.error());
            display = *k;
        }
        ORVANE_ITEM_TRY(charge_since(r, start, budget));
        // Display type 2 is the one that carries an NBT tag after it.
        if (display == 2) ORVANE_ITEM_TRY(skip_network_nbt_tag(r, budget));
    }
    return {};
}

ProtocolResult<std::int32_t> read_plain_varint(PacketReader& r) {
    return r.read_varint();
}

}  // namespace

// Reads one component value, chosen by name, and is used both for item patches and inside
// predicates. Values have no length of their own here, so a branch must consume its value
// completely even when the result is dropped. Fields set before an error stay set.
ProtocolResult<void> read_component_by_name(PacketReader& r, std::string_view name,
                                            std::int32_t protocol, std::size_t depth,
                                            std::int16_t item_id, std::int16_t& damage,
                                            DecodedComponentNbt& record, NbtBudget& budget) {
    if (depth >= kComponentDepthLimit)
        return fail(nbt_error("data component nesting depth exceeded"));
    if (name == "custom_data") return read_custom_data(r, record, budget);
    if (name == "custom_name") {
        auto text = read_text(r, budget);
        if (!text) return fail(text.error());
        record.custom_name = std::move(*text);
        return {};
    }
    if (name == "lore") {
        auto n = read_checked_len(r, budget);
        if (!n) return fail(n.error());
        // Lines already stored count towards the limit, so the sum is checked: 256 lines pass and
        // 257 fail.
        const std::size_t already = record.lore ? record.lore->size() : 0;
        if (*n > kMaxLore || already + static_cast<std::size_t>(*n) > kMaxLore)
            return fail(
                nbt_error(fmt::format("lore line count {} exceeds maximum {}", *n, kMaxLore)));
        std::vector<std::string> lines;
        for (std::int32_t i = 0; i < *n; ++i) {
            ORVANE_ITEM_TRY(budget.charge_nodes(1));
            auto text = read_text(r, budget);
            if (!text) return fail(text.error());
            lines.push_back(std::move(*text));
        }
        // Lines are gathered locally and stored once the whole list is read, so an error halfway
        // leaves the earlier lore untouched.
        record.lore = std::move(lines);
        return {};
    }
    if (name == "damage" || name == "map_id" || name == "repair_cost") {
        auto v = read_plain_varint(r);
        if (!v) return fail(v.error());
        if (name == "repair_cost")
            record.repair_cost = *v;
        else if (name == "damage" ? is_damageable_legacy_item(item_id) : item_id == kFilledMap)
            damage = clamp_i16(*v);
        return {};
    }
    if (name == "unbreakable") {
        record.unbreakable = true;
        return read_show(r, protocol, 4, record);
    }
    if (name == "dyed_color") {
        auto c = r.read_i32();
        if (!c) return fail(c.error());
        record.dyed_color = *c;
        return read_show(r, protocol, 64, record);
    }
    if (name == "enchantments" || name == "stored_enchantments")
        return read_enchantments(r, name, protocol, record, budget);
    if (name == "potion_contents")
        return read_potion_contents(r, protocol, item_id, damage, record, budget);
    if (name == "banner_patterns") return read_banner_patterns(r, protocol, record, budget);
    if (name == "profile") return read_profile(r, protocol, record, budget);
    if (name == "hide_tooltip") {
        record.hide_flags |= 127;
        return {};
    }
    if (name == "hide_additional_tooltip") {
        record.hide_flags |= 32;
        return {};
    }
    if (name == "tooltip_display") return read_tooltip_display(r, protocol, record, budget);
    if (name == "can_place_on" || name == "can_break") {
        ORVANE_ITEM_TRY(read_block_predicates(r, protocol, depth, budget));
        return read_show(r, protocol, name == "can_place_on" ? 16 : 8, record);
    }
    if (name == "attribute_modifiers") {
        ORVANE_ITEM_TRY(skip_attribute_modifiers(r, protocol, budget));
        return read_show(r, protocol, 2, record);
    }
    // An empty result means the name is not one of the discarded components either. A filled one
    // holds the outcome of the skip, which may itself be an error.
    if (auto skipped = skip_discarded_component(r, name, protocol, depth, budget)) return *skipped;
    return fail(nbt_error(fmt::format(
        "unsupported 1.20.5+ slot data component '{}' for protocol {}", name, protocol)));
}

// Decides whether a failed component ends a delimited patch or is merely left out. Size, depth,
// budget, limit and duplicate errors are fatal; others, such as an unsupported component, are not.
bool is_fatal_component_error(const ProtocolError& error) {
    if (error.is<ProtocolError::PacketTooLarge>()) return true;
    const auto* nbt = error.get_if<ProtocolError::InvalidNbt>();
    if (!nbt) return false;
    // These are substring matches on the message. "exceeds maximum" catches the list limits, while
    // "excessive" catches a patch count above 512.
    for (std::string_view word : {"depth", "budget", "exceeds maximum", "excessive", "duplicate"})
        if (nbt->text.find(word) != std::string::npos) return true;
    return false;
}

// Reads both counts, then the added components, then the removed ids. In the delimited form a
// length precedes the value, so an unreadable component can be stepped over; in the plain form the
// first failure ends the patch.
ProtocolResult<void> read_component_patch(PacketReader& r, std::int32_t protocol, bool delimited,
                                          std::size_t depth, std::int16_t item_id,
                                          std::int16_t& damage, DecodedComponentNbt& record,
                                          NbtBudget& budget) {
    if (depth >= kComponentDepthLimit)
        return fail(nbt_error("data component nesting depth exceeded"));
    const std::size_t start = r.pos();
    auto added = r.read_varint();
    if (!added) return fail(added.error());
    auto removed = r.read_varint();
    if (!removed) return fail(removed.error());
    // The smaller count is reported, so added -1 with removed 3 gives -1. This check also keeps
    // the sizes below from being computed from negative numbers.
    if (*added < 0 || *removed < 0)
        return fail(ProtocolError::NegativeLength{std::min(*added, *removed)});
    if (*added > kMaxPatchEntries || *removed > kMaxPatchEntries)
        return fail(nbt_error("excessive data component count"));
    ORVANE_ITEM_TRY(charge_since(r, start, budget));
    // Shared by both loops, so an id may appear once in the whole patch, and adding and removing
    // the same id is rejected too.
    std::vector<std::int32_t> seen;
    seen.reserve(static_cast<std::size_t>(*added + *removed));
    const auto duplicate = [&](std::int32_t id) {
        return std::find(seen.begin(), seen.end(), id) != seen.end();
    };
    for (std::int32_t i = 0; i < *added; ++i) {
        ORVANE_ITEM_TRY(budget.charge_nodes(1));
        const std::size_t id_start = r.pos();
        auto id = r.read_varint();
        if (!id) return fail(id.error());
        ORVANE_ITEM_TRY(charge_since(r, id_start, budget));
        if (duplicate(*id))
            return fail(nbt_error(fmt::format("duplicate item component id {} in patch", *id)));
        seen.push_back(*id);
        const auto name = data_component_id_to_name(protocol, *id);
        if (!delimited) {
            if (!name)
                return fail(nbt_error(
                    fmt::format("unsupported 1.20.5+ slot data component id {} for protocol {}",
                                *id, protocol)));
            ORVANE_ITEM_TRY(read_component_by_name(r, *name, protocol, depth + 1, item_id, damage,
                                                   record, budget));
            continue;
        }
        auto len = r.read_varint();
        if (!len) return fail(len.error());
        if (*len < 0) return fail(ProtocolError::NegativeLength{*len});
        const auto length = static_cast<std::uint64_t>(*len);
        // Checked before the bytes are taken, so a large announced length is refused up front by
        // the 2097152 limit or by what is left of the budget.
        if (length > 2097152 || length > budget.bytes_left)
            return fail(nbt_error("delimited data component byte budget exceeded"));
        auto bytes = r.read_bytes(static_cast<std::size_t>(length));
        if (!bytes) return fail(bytes.error());
        if (!name) {
            ORVANE_ITEM_TRY(budget.charge_bytes(length));
            continue;
        }
        const std::uint64_t before = budget.bytes_left;
        // The component gets a reader over its own bytes. Whether it reads too little or fails,
        // the outer reader already stands at the next component.
        PacketReader inner(*bytes);
        auto read = read_component_by_name(inner, *name, protocol, depth + 1, item_id, damage,
                                           record, budget);
        // A non-fatal error is dropped here and the loop goes on, keeping whatever the component
        // had stored before it failed.
        if (!read && is_fatal_component_error(read.error())) return fail(read.error());
        const std::uint64_t used = before - budget.bytes_left;
        // Tops the charge up to the full length, so a component that stopped early is no cheaper:
        // with length 40 and 12 bytes charged, another 28 follow.
        if (used < length) ORVANE_ITEM_TRY(budget.charge_bytes(length - used));
    }
    // Removed ids are checked and charged but change nothing in the record.
    for (std::int32_t i = 0; i < *removed; ++i) {
        ORVANE_ITEM_TRY(budget.charge_nodes(1));
        const std::size_t id_start = r.pos();
        auto id = r.read_varint();
        if (!id) return fail(id.error());
        ORVANE_ITEM_TRY(charge_since(r, id_start, budget));
        if (duplicate(*id))
            return fail(nbt_error(fmt::format("duplicate item component id {} in patch", *id)));
        seen.push_back(*id);
    }
    return {};
}

// Entry point for one slot. A count of zero or less means an empty slot and ends it right there,
// with no id or patch to read.
ProtocolResult<OptionalItem> decode_1_20_5_slot_inner(PacketReader& r, std::int32_t protocol,
                                                      bool delimited, std::size_t depth,
                                                      NbtBudget& budget) {
    if (depth >= kComponentDepthLimit)
        return fail(nbt_error("slot data component nesting depth exceeded"));
    const std::size_t start = r.pos();
    auto count = r.read_varint();
    if (!count) return fail(count.error());
    if (*count <= 0) {
        ORVANE_ITEM_TRY(charge_since(r, start, budget));
        return OptionalItem();
    }
    auto id = r.read_varint();
    if (!id) return fail(id.error());
    ORVANE_ITEM_TRY(charge_since(r, start, budget));
    // The damage found here is a starting value that damage, map_id or potion_contents may still
    // change.
    auto [legacy, damage] = reverse_item_id(*id, protocol);
    DecodedComponentNbt record;
    ORVANE_ITEM_TRY(
        read_component_patch(r, protocol, delimited, depth, legacy, damage, record, budget));
    // Decided after the patch is read, since returning earlier would leave the patch bytes in the
    // stream and misalign whatever follows the slot.
    if (*id <= 0 || legacy <= 0) return OptionalItem();
    // The stack size is held in a signed byte, so a count of 200 is stored as 127.
    return OptionalItem(types::ItemStack{legacy, static_cast<std::int8_t>(std::min(*count, 127)),
                                         damage, into_named_nbt_bytes(std::move(record))});
}

}  // namespace orvane::protocol::multiversion
