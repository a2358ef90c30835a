// The attribute-modifier component from a 1.8 "AttributeModifiers" list, in
// the layouts of 766, 767 to 770 and 771 on.
#include <bit>
#include <cmath>

#include "item_data.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;
namespace {

// One modifier after its attribute, operation and slot have been turned into wire numbers.
// Modifiers are gathered first because the count of those kept goes out ahead of them.
struct Modifier {
    std::string name;
    common::Uuid uuid;
    double amount = 0;
    std::int32_t attribute = 0, operation = 0, slot = 0;
};

// The length prefix counts bytes, not characters.
void put_string(Bytes& out, std::string_view s) {
    append_varint(out, static_cast<std::int32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Converts any numeric tag to double, and gives none for strings, lists and other non-numeric
// values.
std::optional<double> number(const NbtValue& v) {
    return std::visit(
        [](const auto& x) -> std::optional<double> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_arithmetic_v<T>)
                return static_cast<double>(x);
            else
                return std::nullopt;
        },
        v.value());
}

// Drops the namespace and one group prefix, then turns camel case into snake case:
// "minecraft:generic.attackDamage" becomes "attack_damage". A name already in the modern form
// passes unchanged.
std::string modern_attribute_name(std::string_view name) {
    if (name.size() >= 10 && name.starts_with("minecraft:")) name.remove_prefix(10);
    for (std::string_view group : {"generic.", "player.", "zombie.", "horse."})
        if (name.starts_with(group)) {
            name.remove_prefix(group.size());
            break;
        }
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            // A capital at the very start gets no underscore before it.
            if (i > 0) out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

// The position in kGroups is the number sent, so the order of the list must not change. Case is
// ignored: "MainHand" gives 1. Unknown text gives 0, "any".
std::int32_t slot_group(std::string text, std::int32_t protocol) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    constexpr std::string_view kGroups[] = {"any",   "mainhand", "offhand", "hand", "feet",  "legs",
                                            "chest", "head",     "armor",   "body", "saddle"};
    for (std::int32_t i = 0; i < 11; ++i)
        if (kGroups[i] == text) return i == 10 && protocol < v1_21_6 ? 0 : i;
    return 0;
}

bool resource_part(std::string_view s, bool path) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.' || (path && c == '/')))
            return false;
    return true;
}

// Without a colon the whole text is taken as the path. Only the path may hold '/', and a second
// colon fails because it lands in the path.
bool is_resource_location(std::string_view s) {
    const auto colon = s.find(':');
    if (colon == std::string_view::npos) return resource_part(s, true);
    return resource_part(s.substr(0, colon), false) && resource_part(s.substr(colon + 1), true);
}

}  // namespace

// Works in two passes: the first reads each compound in legacy or modern field naming and drops
// what can't be expressed, the second writes the survivors in the protocol's layout. Within a
// compound a later usable field replaces an earlier one of the same meaning.
std::optional<Bytes> encode_attribute_modifiers_component(const NbtList& elements,
                                                          std::int32_t protocol,
                                                          std::int32_t hide_flags) {
    std::vector<Modifier> kept;
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const auto* entries = elements[index].get_if<NbtEntries>();
        if (!entries) continue;
        std::optional<double> amount;
        std::int64_t operation = 0;
        std::optional<std::int64_t> most, least;
        std::optional<common::Uuid> uuid;
        std::optional<std::string> name, attribute;
        std::string slot = "any";
        for (const auto& e : *entries) {
            const std::string_view k = e.name;
            const auto* text = e.value.get_if<std::string>();
            if (k == "Amount" || k == "amount") {
                if (auto n = number(e.value)) amount = n;
            } else if (k == "Operation" || k == "operation") {
                // Text other than the two names means 0. A numeric operation counts only as a
                // byte, short or int, types for which number() has a value, so the dereference
                // below holds.
                if (text)
                    operation = *text == "add_multiplied_base"    ? 1
                                : *text == "add_multiplied_total" ? 2
                                                                  : 0;
                else if (e.value.get_if<std::int8_t>() || e.value.get_if<std::int16_t>() ||
                         e.value.get_if<std::int32_t>())
                    operation = static_cast<std::int64_t>(*number(e.value));
            } else if (k == "UUIDMost" || k == "UUIDLeast") {
                // The halves may come in either order and are used only when both are present.
                if (const auto* l = e.value.get_if<std::int64_t>())
                    (k == "UUIDMost" ? most : least) = *l;
            } else if (k == "UUID") {
                if (text) {
                    if (auto u = common::Uuid::parse(*text)) uuid = *u;
                } else if (const auto* w = e.value.get_if<std::vector<std::int32_t>>();
                           w && w->size() == 4) {
                    // The four ints are laid out high byte first: 0x01020304 fills four bytes as
                    // 01 02 03 04.
                    common::Uuid u;
                    for (std::size_t i = 0; i < 4; ++i)
                        for (std::size_t b = 0; b < 4; ++b)
                            u.bytes[i * 4 + b] = static_cast<std::uint8_t>(
                                static_cast<std::uint32_t>((*w)[i]) >> (24 - 8 * b));
                    uuid = u;
                }
            } else if ((k == "Name" || k == "id") && text) {
                name = *text;
            } else if ((k == "AttributeName" || k == "type") && text) {
                attribute = *text;
            } else if ((k == "Slot" || k == "slot") && text) {
                slot = *text;
            }
        }
        // A modifier needs an attribute and a finite amount; NaN and infinity drop it.
        if (!attribute || !amount || !std::isfinite(*amount)) continue;
        const auto id = attribute_name_to_id(protocol, modern_attribute_name(*attribute));
        // The protocol's registry doesn't know this attribute, so there is no id to write.
        if (!id) continue;
        Modifier m;
        m.amount = *amount;
        m.attribute = *id;
        // Keeps the operation among the three wire values: 7 becomes 2 and -1 becomes 0.
        m.operation = static_cast<std::int32_t>(std::clamp<std::int64_t>(operation, 0, 2));
        m.slot = slot_group(slot, protocol);
        // A full UUID wins over the two halves. With neither, one is built from the element's
        // position, so it stays the same on each encoding and differs between elements of the
        // list.
        if (uuid)
            m.uuid = *uuid;
        else if (most && least)
            m.uuid = common::Uuid::from_u64s(static_cast<std::uint64_t>(*most),
                                             static_cast<std::uint64_t>(*least));
        else
            m.uuid = common::Uuid::from_u64s(0x766F6C6D656B0000ull, index + 1);
        m.name = name ? *name : "modifier_" + std::to_string(index);
        kept.push_back(std::move(m));
    }
    // An empty input list still yields a component with count 0, but a list whose elements were
    // all dropped yields none.
    if (!elements.empty() && kept.empty()) return std::nullopt;
    Bytes out;
    append_varint(out, static_cast<std::int32_t>(kept.size()));
    for (const auto& m : kept) {
        append_varint(out, m.attribute);
        // v1_20_5 takes a UUID and a free-form name. Later protocols take one resource location,
        // so "Weapon modifier", with its capital and space, is replaced by an id made from the
        // UUID, while "modifier_0" goes out as it is.
        if (protocol == v1_20_5) {
            out.insert(out.end(), m.uuid.bytes.begin(), m.uuid.bytes.end());
            put_string(out, m.name);
        } else {
            put_string(out, is_resource_location(m.name) ? m.name
                                                         : "orvane:modifier_" + m.uuid.to_simple());
        }
        // The double goes out as its bit pattern, high byte first: 1.0 starts with 3F F0.
        const auto bits = std::bit_cast<std::uint64_t>(m.amount);
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(bits >> shift));
        append_varint(out, m.operation);
        append_varint(out, m.slot);
        // From v1_21_6 each modifier ends with one more byte, so this belongs inside the loop.
        if (protocol >= v1_21_6) out.push_back(0);
    }
    // One flag for the whole list, present only before v1_21_5. Bit 2 of the hide flags turns it
    // off: flags 3 write 0, flags 1 write 1.
    if (protocol < v1_21_5) out.push_back((hide_flags & 2) == 0 ? 1 : 0);
    return out;
}

}  // namespace orvane::protocol::multiversion
