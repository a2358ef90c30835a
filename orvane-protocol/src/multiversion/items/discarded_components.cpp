// Components of newer items that 1.8 has no place for: read in full under the
// budget, checked, and dropped; nested items are decoded so their limits hold.
#include <array>

#include <fmt/format.h>

#include "component_io.hpp"
#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;
namespace {

using Result = ProtocolResult<void>;

// Reduces any typed read result to success or its error. The decoded value is dropped, so skip
// functions with different payload types can share one return type.
template <class T>
Result ok_or(const ProtocolResult<T>& r) {
    if (!r) return fail(r.error());
    return {};
}

// Reads a varint without touching the budget, unlike varint_charged. It serves single fields that
// occur a fixed number of times; varints inside repeated elements mostly go through the charged
// form.
Result varint(PacketReader& r) {
    return ok_or(r.read_varint());
}
// The start position is kept because a varint's length is only known once it has been read: 5
// takes one byte, 300 takes two. The charge is then worked out from how far the reader moved.
Result varint_charged(PacketReader& r, NbtBudget& b) {
    const std::size_t s = r.pos();
    ORVANE_ITEM_TRY(r.read_varint());
    return charge_since(r, s, b);
}
Result fixed(PacketReader& r, std::size_t n) {
    return ok_or(r.read_bytes(n));
}
// The bytes are read before they are charged, so input that ends early fails with the reader's
// error and not with a budget error.
Result fixed_charged(PacketReader& r, std::size_t n, NbtBudget& b) {
    ORVANE_ITEM_TRY(r.read_bytes(n));
    return b.charge_bytes(n);
}
// Keeps the bool in its result, so callers that only want to step over the byte wrap it as
// ok_or(flag(r)).
ProtocolResult<bool> flag(PacketReader& r) {
    return r.read_bool();
}
Result string(PacketReader& r, NbtBudget& b) {
    return skip_string_budgeted(r, b);
}
// Runs the full chat component decoder and drops the text, so a component that does not decode is
// an error here, not something silently passed over.
Result text(PacketReader& r, NbtBudget& b) {
    return ok_or(decode_chat_component_nbt_with_budget(r, b));
}

// ?X: a bool and, when true, X.
template <class F>
Result optional(PacketReader& r, F&& read) {
    // The presence byte itself is not charged; whatever the callback reads accounts for its own
    // cost.
    auto present = r.read_bool();
    if (!present) return fail(present.error());
    if (*present) return read();
    return {};
}

// n × X, one node per element.
template <class F>
Result list(PacketReader& r, NbtBudget& b, F&& element) {
    auto n = read_checked_len(r, b);
    if (!n) return fail(n.error());
    // The node is charged before the element is read, so a long list of tiny elements runs out of
    // budget part way instead of running to its claimed length. A count of 0 never calls the
    // callback and succeeds.
    for (std::int32_t i = 0; i < *n; ++i) {
        ORVANE_ITEM_TRY(b.charge_nodes(1));
        ORVANE_ITEM_TRY(element());
    }
    return {};
}

// A registry reference (h above 0... or any h but 0) or, for h = 0, the inline value.
template <class F>
Result holder(PacketReader& r, NbtBudget& b, F&& inline_value) {
    // One node is paid for references as well as inline values, so a list of holders costs at
    // least two nodes per element: one from list and one from here.
    ORVANE_ITEM_TRY(b.charge_nodes(1));
    const std::size_t s = r.pos();
    auto h = r.read_varint();
    if (!h) return fail(h.error());
    ORVANE_ITEM_TRY(charge_since(r, s, b));
    // A reference ends right here. The byte 05 is consumed and nothing follows it, while 00 means
    // the whole value comes next and the callback must read it to the end.
    if (*h != 0) return {};
    return inline_value();
}

// The inline form is a string, a bool and, when the bool is true, four more bytes.
Result sound_event_holder(PacketReader& r, NbtBudget& b) {
    return holder(r, b, [&]() -> Result {
        ORVANE_ITEM_TRY(string(r, b));
        auto has = r.read_bool();
        if (!has) return fail(has.error());
        if (*has) ORVANE_ITEM_TRY(fixed(r, 4));
        // Charges the bool and its optional four bytes together once both are read: 5 when
        // present, 1 when absent. The string has already been charged by its own helper.
        return b.charge_bytes(*has ? 5 : 1);
    });
}

// Reads the leading varint and then the effect data. Users of this append their own trailing
// fields, as food does with four more bytes per entry.
Result potion_effect(PacketReader& r, NbtBudget& b) {
    ORVANE_ITEM_TRY(varint_charged(r, b));
    return skip_potion_effect_data(r, 0, b);
}

// Reads one effect: a varint type, then a payload whose shape depends on that type. Called from a
// list, an effect costs two nodes, one charged by list and one here.
Result consume_effect(PacketReader& r, std::int32_t protocol, NbtBudget& b) {
    ORVANE_ITEM_TRY(b.charge_nodes(1));
    const std::size_t s = r.pos();
    auto type = r.read_varint();
    if (!type) return fail(type.error());
    ORVANE_ITEM_TRY(charge_since(r, s, b));
    switch (*type) {
        case 0:
            ORVANE_ITEM_TRY(list(r, b, [&] { return potion_effect(r, b); }));
            return fixed_charged(r, 4, b);
        case 1:
            return skip_holder_set(r, b);
        // This type has no payload, so the type varint was the whole effect.
        case 2:
            return {};
        case 3:
            ORVANE_ITEM_TRY(fixed_charged(r, 4, b));
            // From 26.3 on, one extra byte follows the four. Reading it for an older protocol
            // would swallow the first byte of whatever comes next.
            if (protocol >= v26_3) return fixed_charged(r, 1, b);
            return {};
        case 4:
            return sound_event_holder(r, b);
        // An unknown type has to be an error: its payload length cannot be known, so there is no
        // position from which reading could go on.
        default:
            return fail(
                ProtocolError::InvalidNbt{fmt::format("unknown consume effect type {}", *type)});
    }
}

// Both layouts begin with a sound event and then part. Protocols from 1.21.2 have eight bytes, a
// varint from 26.3 on, and an NBT tag; earlier ones have a varint and four bytes.
Result instrument_holder(PacketReader& r, std::int32_t protocol, NbtBudget& b) {
    return holder(r, b, [&]() -> Result {
        ORVANE_ITEM_TRY(sound_event_holder(r, b));
        if (protocol >= v1_21_2) {
            ORVANE_ITEM_TRY(fixed_charged(r, 8, b));
            if (protocol >= v26_3) ORVANE_ITEM_TRY(varint_charged(r, b));
            return skip_network_nbt_tag(r, b);
        }
        ORVANE_ITEM_TRY(varint(r));
        return fixed_charged(r, 4, b);
    });
}

// Nests one holder in another: an inline song starts with a sound that may itself be a reference
// or inline. A song given by reference reads none of this.
Result jukebox_song_holder(PacketReader& r, NbtBudget& b) {
    return holder(r, b, [&]() -> Result {
        ORVANE_ITEM_TRY(sound_event_holder(r, b));
        ORVANE_ITEM_TRY(skip_network_nbt_tag(r, b));
        ORVANE_ITEM_TRY(fixed_charged(r, 4, b));
        return varint_charged(r, b);
    });
}

// The varint between the string and the NBT tag exists only before 1.21.5; the other three fields
// are the same for all protocols.
Result trim_pattern_holder(PacketReader& r, std::int32_t protocol, NbtBudget& b) {
    return holder(r, b, [&]() -> Result {
        ORVANE_ITEM_TRY(string(r, b));
        if (protocol < v1_21_5) ORVANE_ITEM_TRY(varint_charged(r, b));
        ORVANE_ITEM_TRY(skip_network_nbt_tag(r, b));
        return fixed_charged(r, 1, b);
    });
}

Result trim_material_holder(PacketReader& r, std::int32_t protocol, NbtBudget& b) {
    return holder(r, b, [&]() -> Result {
        ORVANE_ITEM_TRY(string(r, b));
        if (protocol >= v26_3) return skip_network_nbt_tag(r, b);
        if (protocol <= v1_21_4) {
            ORVANE_ITEM_TRY(varint_charged(r, b));
            if (protocol <= v1_21_2) ORVANE_ITEM_TRY(fixed_charged(r, 4, b));
        }
        // Entries are pairs whose key changed type: a varint up to 1.21, a string from 1.21.2. The
        // varint is read after the value string check in the code, but the conditions exclude each
        // other, so an entry has exactly one of the two.
        ORVANE_ITEM_TRY(list(r, b, [&]() -> Result {
            if (protocol >= v1_21_2) ORVANE_ITEM_TRY(string(r, b));
            ORVANE_ITEM_TRY(string(r, b));
            if (protocol <= v1_21) ORVANE_ITEM_TRY(varint_charged(r, b));
            return {};
        }));
        ORVANE_ITEM_TRY(string(r, b));
        return skip_network_nbt_tag(r, b);
    });
}

// Charges its own node, so it costs the same whether it stands alone or sits in fireworks, where
// list adds one more.
Result firework_explosion(PacketReader& r, NbtBudget& b) {
    ORVANE_ITEM_TRY(b.charge_nodes(1));
    ORVANE_ITEM_TRY(varint_charged(r, b));
    // Two lists of four-byte values follow each other, each with its own count. With both empty
    // and a one-byte leading varint, the explosion takes 1 + 1 + 1 + 2 = 5 bytes.
    for (int i = 0; i < 2; ++i) ORVANE_ITEM_TRY(list(r, b, [&] { return fixed_charged(r, 4, b); }));
    return fixed_charged(r, 2, b);
}

// Either a literal four-byte value or a string, chosen by the first byte. Here any nonzero byte
// selects the literal, so 01 and 02 are read alike.
Result resolvable_int(PacketReader& r, NbtBudget& b) {
    auto flag_byte = r.read_u8();
    if (!flag_byte) return fail(flag_byte.error());
    if (*flag_byte != 0) {
        // Covers the flag byte and the four bytes about to be read. In the string case below only
        // the flag is charged here, as the string helper charges the rest.
        ORVANE_ITEM_TRY(b.charge_bytes(5));
        return fixed(r, 4);
    }
    ORVANE_ITEM_TRY(b.charge_bytes(1));
    return string(r, b);
}

// Passes depth + 1 so that an item within an item counts as one level deeper. The decoded slot is
// discarded; only its success or error matters.
Result nested_slot(PacketReader& r, std::int32_t protocol, std::size_t depth, NbtBudget& b) {
    return ok_or(decode_1_20_5_slot_inner(r, protocol, false, depth + 1, b));
}

// Reads two varints and then a component patch, which can itself hold components from this file.
// That is why depth grows here as well: the recursion runs through the patch reader.
Result item_template(PacketReader& r, std::int32_t protocol, std::size_t depth, NbtBudget& b) {
    const std::size_t s = r.pos();
    ORVANE_ITEM_TRY(r.read_varint());
    ORVANE_ITEM_TRY(r.read_varint());
    ORVANE_ITEM_TRY(charge_since(r, s, b));
    // These two exist to satisfy the call; nothing looks at them afterwards.
    DecodedComponentNbt throwaway;
    std::int16_t damage = 0;
    return read_component_patch(r, protocol, false, depth + 1, 0, damage, throwaway, b);
}

// Picks the item encoding by protocol: the slot form up to 1.21.11, the template form later.
// container and pot_decorations do not use this choice, since they switch layout by their own
// rules.
Result nested_item(PacketReader& r, std::int32_t protocol, std::size_t depth, NbtBudget& b) {
    return protocol <= v1_21_11 ? nested_slot(r, protocol, depth, b)
                                : item_template(r, protocol, depth, b);
}

// ?X where false is followed by a string instead (the either values up to 774).
template <class F>
Result either(PacketReader& r, NbtBudget& b, F&& read) {
    auto present = r.read_bool();
    if (!present) return fail(present.error());
    if (*present) return read();
    return string(r, b);
}

// Components with no payload at all. They must still be known by name, because an unlisted name is
// reported as not handled.
constexpr std::array<std::string_view, 4> kEmpty = {"glider", "waxed", "fire_resistant",
                                                    "creative_slot_lock"};
// Components whose payload is one varint under all protocols handled here. The array size must
// match the number of names: a larger size would add empty views, and an empty name would then
// match. A name whose layout depends on the protocol belongs in skip_named instead.
constexpr std::array<std::string_view, 40> kOneVarInt = {"dye",
                                                         "rarity",
                                                         "max_damage",
                                                         "max_stack_size",
                                                         "base_color",
                                                         "enchantable",
                                                         "map_post_processing",
                                                         "ominous_bottle_amplifier",
                                                         "provides_pottery_pattern",
                                                         "additional_trade_cost",
                                                         "villager_food",
                                                         "block_transformer",
                                                         "dispense_behavior",
                                                         "axolotl/variant",
                                                         "cat/collar",
                                                         "cat/sound_variant",
                                                         "cat/variant",
                                                         "chicken/sound_variant",
                                                         "cow/sound_variant",
                                                         "cow/variant",
                                                         "cushion/color",
                                                         "fox/variant",
                                                         "frog/variant",
                                                         "horse/variant",
                                                         "llama/variant",
                                                         "mooshroom/variant",
                                                         "parrot/variant",
                                                         "pig/sound_variant",
                                                         "pig/variant",
                                                         "rabbit/variant",
                                                         "salmon/size",
                                                         "sheep/color",
                                                         "shulker/color",
                                                         "tropical_fish/base_color",
                                                         "tropical_fish/pattern",
                                                         "tropical_fish/pattern_color",
                                                         "villager/variant",
                                                         "wolf/collar",
                                                         "wolf/sound_variant",
                                                         "wolf/variant"};
// Components whose payload is one NBT tag, skipped under the budget without looking at its
// content.
constexpr std::array<std::string_view, 7> kOneNbt = {"lock",
                                                     "recipes",
                                                     "container_loot",
                                                     "map_decorations",
                                                     "debug_stick_state",
                                                     "bucket_entity_data",
                                                     "intangible_projectile"};
constexpr std::array<std::string_view, 3> kOneString = {"item_model", "tooltip_style",
                                                        "note_block_sound"};

// Exact, case-sensitive comparison by linear scan. The size is a template parameter so that one
// function serves all the name tables.
template <std::size_t N>
bool in(const std::array<std::string_view, N>& names, std::string_view name) {
    for (auto n : names)
        if (n == name) return true;
    return false;
}

// Reads the payload of one component whose layout needs more than one step or depends on the
// protocol. Each branch must consume exactly its component's bytes, in wire order, as a byte too
// many or too few makes the following data decode as nonsense. Field values are mostly not
// checked, only stepped over.
Result skip_named(PacketReader& r, std::string_view name, std::int32_t protocol, std::size_t depth,
                  NbtBudget& b) {
    if (name == "swing_animation" || name == "attack_animation" || name == "interact_animation") {
        ORVANE_ITEM_TRY(varint(r));
        return varint(r);
    }
    if (name == "weapon") {
        ORVANE_ITEM_TRY(varint(r));
        return fixed(r, 4);
    }
    if (name == "use_effects") return fixed(r, 6);
    if (name == "map_color" || name == "potion_duration_scale" || name == "minimum_attack_charge")
        return fixed(r, 4);
    if (name == "enchantment_glint_override") return ok_or(flag(r));
    if (name == "item_name") return text(r, b);
    if (name == "entity_data" || name == "block_entity_data") {
        // From 1.21.9 a varint precedes the tag; bees follow the same cutoff for their entries.
        if (protocol >= v1_21_9) ORVANE_ITEM_TRY(varint(r));
        return skip_network_nbt_tag(r, b);
    }
    if (name == "repairable") return skip_holder_set(r, b);
    if (name == "break_sound") return sound_event_holder(r, b);
    if (name == "compostable") return resolvable_int(r, b);
    if (name == "cooking_fuel" || name == "brewing_fuel") {
        ORVANE_ITEM_TRY(resolvable_int(r, b));
        return resolvable_int(r, b);
    }
    // Up to 1.21.11 a bool chooses between a varint and a string; later protocols send the varint
    // alone, without the bool.
    if (name == "damage_type" || name == "chicken/variant" || name == "zombie_nautilus/variant") {
        if (protocol > v1_21_11) return varint(r);
        return either(r, b, [&] { return varint(r); });
    }
    if (name == "damage_resistant" || name == "provides_banner_patterns")
        return protocol > v1_21_11 ? skip_holder_set(r, b) : string(r, b);
    if (name == "custom_model_data") {
        // Before 1.21.4 this was a single varint. Since then it is four lists in a fixed order, of
        // four-byte values, single bytes, strings and four-byte values, so an empty one is four
        // zero counts.
        if (protocol < v1_21_4) return varint(r);
        ORVANE_ITEM_TRY(list(r, b, [&] { return fixed_charged(r, 4, b); }));
        ORVANE_ITEM_TRY(list(r, b, [&] { return fixed_charged(r, 1, b); }));
        ORVANE_ITEM_TRY(list(r, b, [&] { return string(r, b); }));
        return list(r, b, [&] { return fixed_charged(r, 4, b); });
    }
    if (name == "use_cooldown") {
        ORVANE_ITEM_TRY(fixed(r, 4));
        return optional(r, [&] { return string(r, b); });
    }
    if (name == "attack_range") return fixed_charged(r, 24, b);
    if (name == "mob_visibility") {
        ORVANE_ITEM_TRY(skip_holder_set(r, b));
        return fixed_charged(r, 4, b);
    }
    if (name == "piercing_weapon") {
        ORVANE_ITEM_TRY(fixed(r, 2));
        ORVANE_ITEM_TRY(optional(r, [&] { return sound_event_holder(r, b); }));
        return optional(r, [&] { return sound_event_holder(r, b); });
    }
    if (name == "kinetic_weapon") {
        ORVANE_ITEM_TRY(varint(r));
        ORVANE_ITEM_TRY(varint(r));
        // Three optional blocks in a row, each a varint and eight bytes. With everything absent
        // and one-byte varints, the component takes 2 + 3 + 8 + 2 = 15 bytes.
        for (int i = 0; i < 3; ++i)
            ORVANE_ITEM_TRY(optional(r, [&]() -> Result {
                ORVANE_ITEM_TRY(varint(r));
                return fixed(r, 8);
            }));
        ORVANE_ITEM_TRY(fixed(r, 8));
        ORVANE_ITEM_TRY(optional(r, [&] { return sound_event_holder(r, b); }));
        return optional(r, [&] { return sound_event_holder(r, b); });
    }
    if (name == "blocks_attacks") {
        ORVANE_ITEM_TRY(fixed(r, 8));
        ORVANE_ITEM_TRY(list(r, b, [&]() -> Result {
            ORVANE_ITEM_TRY(fixed_charged(r, 4, b));
            ORVANE_ITEM_TRY(optional(r, [&] { return skip_holder_set(r, b); }));
            return fixed_charged(r, 8, b);
        }));
        ORVANE_ITEM_TRY(fixed(r, 12));
        // The optional value is a string up to 1.21.11 and a holder set afterwards, the same
        // switch as for damage_resistant.
        ORVANE_ITEM_TRY(optional(
            r, [&] { return protocol > v1_21_11 ? skip_holder_set(r, b) : string(r, b); }));
        ORVANE_ITEM_TRY(optional(r, [&] { return sound_event_holder(r, b); }));
        return optional(r, [&] { return sound_event_holder(r, b); });
    }
    if (name == "tool") {
        // Each rule is a holder set followed by two independent optionals, so a rule may carry
        // both, one or neither.
        ORVANE_ITEM_TRY(list(r, b, [&]() -> Result {
            ORVANE_ITEM_TRY(skip_holder_set(r, b));
            ORVANE_ITEM_TRY(optional(r, [&] { return fixed_charged(r, 4, b); }));
            return optional(r, [&] { return fixed_charged(r, 1, b); });
        }));
        ORVANE_ITEM_TRY(fixed(r, 4));
        ORVANE_ITEM_TRY(varint(r));
        if (protocol >= v1_21_5) return ok_or(flag(r));
        return {};
    }
    if (name == "food") {
        ORVANE_ITEM_TRY(varint(r));
        ORVANE_ITEM_TRY(fixed(r, 5));
        // From 1.21.2 the component ends after the first two reads. Older protocols go on with
        // four bytes and a list of effects.
        if (protocol >= v1_21_2) return {};
        ORVANE_ITEM_TRY(fixed(r, 4));
        // Only 1.21 has an optional item at this point; 1.20.5 goes straight to the list. The
        // literal 767 is the protocol number of 1.21, the one the condition has just matched.
        if (protocol == v1_21)
            ORVANE_ITEM_TRY(optional(r, [&] { return nested_slot(r, 767, depth, b); }));
        return list(r, b, [&]() -> Result {
            ORVANE_ITEM_TRY(potion_effect(r, b));
            return fixed_charged(r, 4, b);
        });
    }
    if (name == "consumable") {
        ORVANE_ITEM_TRY(fixed(r, 4));
        ORVANE_ITEM_TRY(varint(r));
        ORVANE_ITEM_TRY(sound_event_holder(r, b));
        ORVANE_ITEM_TRY(ok_or(flag(r)));
        return list(r, b, [&] { return consume_effect(r, protocol, b); });
    }
    // Has the same effect list as consumable, without the fields before it.
    if (name == "death_protection")
        return list(r, b, [&] { return consume_effect(r, protocol, b); });
    if (name == "equippable") {
        ORVANE_ITEM_TRY(varint(r));
        ORVANE_ITEM_TRY(sound_event_holder(r, b));
        ORVANE_ITEM_TRY(optional(r, [&] { return string(r, b); }));
        ORVANE_ITEM_TRY(optional(r, [&] { return string(r, b); }));
        ORVANE_ITEM_TRY(optional(r, [&] { return skip_holder_set(r, b); }));
        // Covers the single-byte fields in one read: three of them before 1.21.5, four since. From
        // 1.21.6 another bool and a sound event follow.
        ORVANE_ITEM_TRY(fixed(r, protocol >= v1_21_5 ? 4 : 3));
        if (protocol >= v1_21_6) {
            ORVANE_ITEM_TRY(ok_or(flag(r)));
            return sound_event_holder(r, b);
        }
        return {};
    }
    if (name == "instrument") {
        // The leading bool exists only from 1.21.5 to 1.21.11. Protocols on both sides of that
        // range start directly with the holder, so both bounds are needed.
        if (protocol >= v1_21_5 && protocol <= v1_21_11)
            return either(r, b, [&] { return instrument_holder(r, protocol, b); });
        return instrument_holder(r, protocol, b);
    }
    if (name == "jukebox_playable") {
        if (protocol > v1_21_11) return jukebox_song_holder(r, b);
        // Up to 1.21.11 the song is either a holder or a string. The trailing bool is a separate
        // cutoff, present only before 1.21.5.
        ORVANE_ITEM_TRY(either(r, b, [&] { return jukebox_song_holder(r, b); }));
        if (protocol < v1_21_5) return ok_or(flag(r));
        return {};
    }
    if (name == "trim") {
        // Material comes before pattern on the wire, and both may be inline, so the order of these
        // two calls cannot be swapped.
        ORVANE_ITEM_TRY(trim_material_holder(r, protocol, b));
        ORVANE_ITEM_TRY(trim_pattern_holder(r, protocol, b));
        if (protocol < v1_21_5) return ok_or(flag(r));
        return {};
    }
    if (name == "provides_trim_material") {
        if (protocol > v1_21_11) return trim_material_holder(r, protocol, b);
        return either(r, b, [&] { return trim_material_holder(r, protocol, b); });
    }
    if (name == "painting/variant") {
        // Follows the same rule as holder, nonzero for a reference and 0 for an inline value, but
        // without its node and byte charges. The string and the NBT tags still go through the
        // budget.
        auto h = r.read_varint();
        if (!h) return fail(h.error());
        if (*h != 0) return {};
        ORVANE_ITEM_TRY(varint(r));
        ORVANE_ITEM_TRY(varint(r));
        ORVANE_ITEM_TRY(string(r, b));
        ORVANE_ITEM_TRY(optional(r, [&] { return skip_network_nbt_tag(r, b); }));
        return optional(r, [&] { return skip_network_nbt_tag(r, b); });
    }
    if (name == "firework_explosion") return firework_explosion(r, b);
    if (name == "fireworks") {
        ORVANE_ITEM_TRY(varint(r));
        // An explosion costs two nodes here, one from list and one from firework_explosion, so
        // three explosions take six nodes.
        return list(r, b, [&] { return firework_explosion(r, b); });
    }
    if (name == "written_book_content") {
        ORVANE_ITEM_TRY(string(r, b));
        ORVANE_ITEM_TRY(optional(r, [&] { return string(r, b); }));
        ORVANE_ITEM_TRY(string(r, b));
        ORVANE_ITEM_TRY(varint(r));
        // A page is one NBT tag and an optional second one. Pages of writable_book_content have
        // the same shape with strings in place of tags.
        ORVANE_ITEM_TRY(list(r, b, [&]() -> Result {
            ORVANE_ITEM_TRY(skip_network_nbt_tag(r, b));
            return optional(r, [&] { return skip_network_nbt_tag(r, b); });
        }));
        return ok_or(flag(r));
    }
    if (name == "writable_book_content")
        return list(r, b, [&]() -> Result {
            ORVANE_ITEM_TRY(string(r, b));
            return optional(r, [&] { return string(r, b); });
        });
    if (name == "suspicious_stew_effects")
        return list(r, b, [&]() -> Result {
            ORVANE_ITEM_TRY(varint_charged(r, b));
            return varint_charged(r, b);
        });
    if (name == "lodestone_tracker") {
        ORVANE_ITEM_TRY(optional(r, [&]() -> Result {
            ORVANE_ITEM_TRY(string(r, b));
            return fixed_charged(r, 8, b);
        }));
        return ok_or(flag(r));
    }
    if (name == "block_state")
        return list(r, b, [&]() -> Result {
            ORVANE_ITEM_TRY(string(r, b));
            return string(r, b);
        });
    if (name == "bees")
        return list(r, b, [&]() -> Result {
            if (protocol >= v1_21_9) ORVANE_ITEM_TRY(varint_charged(r, b));
            ORVANE_ITEM_TRY(skip_network_nbt_tag(r, b));
            ORVANE_ITEM_TRY(varint_charged(r, b));
            return varint_charged(r, b);
        });
    if (name == "sign_text_front" || name == "sign_text_back") {
        // Four tags with no count in front, then optionally four more. The number is fixed by the
        // format, so the loops cannot be replaced by list, which would first read a length.
        for (int i = 0; i < 4; ++i) ORVANE_ITEM_TRY(skip_network_nbt_tag(r, b));
        ORVANE_ITEM_TRY(optional(r, [&]() -> Result {
            for (int i = 0; i < 4; ++i) ORVANE_ITEM_TRY(skip_network_nbt_tag(r, b));
            return {};
        }));
        ORVANE_ITEM_TRY(varint(r));
        return ok_or(flag(r));
    }
    if (name == "pot_decorations") {
        // Before 26.3 this is a counted list of varints. From 26.3 it is exactly four places
        // without a count, each a bool and, when true, an item template.
        if (protocol < v26_3) return list(r, b, [&] { return varint_charged(r, b); });
        for (int i = 0; i < 4; ++i) {
            auto present = r.read_bool();
            if (!present) return fail(present.error());
            ORVANE_ITEM_TRY(b.charge_bytes(1));
            if (*present) {
                // These places do not go through list, so the node for an item is charged by hand.
                // An absent one costs one byte and no node.
                ORVANE_ITEM_TRY(b.charge_nodes(1));
                ORVANE_ITEM_TRY(item_template(r, protocol, depth, b));
            }
        }
        return {};
    }
    if (name == "container")
        return list(r, b, [&]() -> Result {
            // Before 26.1 an entry is a slot. Since then it is a bool and, when true, an item
            // template, so an empty place costs the node from list plus one byte.
            if (protocol < v26_1) return nested_slot(r, protocol, depth, b);
            auto present = r.read_bool();
            if (!present) return fail(present.error());
            ORVANE_ITEM_TRY(b.charge_bytes(1));
            if (*present) return item_template(r, protocol, depth, b);
            return {};
        });
    if (name == "bundle_contents" || name == "charged_projectiles")
        return list(r, b, [&] { return nested_item(r, protocol, depth, b); });
    if (name == "use_remainder" || name == "sulfur_cube_content") {
        // A single item has no list around it to charge its node, so it is charged here before
        // decoding.
        ORVANE_ITEM_TRY(b.charge_nodes(1));
        return nested_item(r, protocol, depth, b);
    }
    // Reached only when a name passes the tables in skip_discarded_component but has no branch
    // above, so a new name needs both an entry there and a branch here.
    return fail(ProtocolError::InvalidNbt{"unknown"});
}

}  // namespace

// Has two layers of result. An empty optional means the name is not one of these components and
// nothing was read; a filled one holds the outcome of the skip. A filled optional may still
// contain an error, so callers have to test both.
std::optional<ProtocolResult<void>> skip_discarded_component(PacketReader& r, std::string_view name,
                                                             std::int32_t protocol,
                                                             std::size_t depth, NbtBudget& b) {
    if (in(kEmpty, name)) return Result{};
    if (in(kOneVarInt, name)) return varint(r);
    if (in(kOneNbt, name)) return skip_network_nbt_tag(r, b);
    if (in(kOneString, name)) return string(r, b);
    // Names that skip_named can handle. This table, together with kMore, decides whether a name is
    // known before any byte is read; a branch in skip_named without an entry here would never run.
    static constexpr std::array<std::string_view, 48> kOthers = {"swing_animation",
                                                                 "attack_animation",
                                                                 "interact_animation",
                                                                 "weapon",
                                                                 "use_effects",
                                                                 "map_color",
                                                                 "potion_duration_scale",
                                                                 "minimum_attack_charge",
                                                                 "enchantment_glint_override",
                                                                 "item_name",
                                                                 "entity_data",
                                                                 "block_entity_data",
                                                                 "repairable",
                                                                 "break_sound",
                                                                 "compostable",
                                                                 "cooking_fuel",
                                                                 "brewing_fuel",
                                                                 "damage_type",
                                                                 "chicken/variant",
                                                                 "zombie_nautilus/variant",
                                                                 "damage_resistant",
                                                                 "provides_banner_patterns",
                                                                 "custom_model_data",
                                                                 "use_cooldown",
                                                                 "attack_range",
                                                                 "mob_visibility",
                                                                 "piercing_weapon",
                                                                 "kinetic_weapon",
                                                                 "blocks_attacks",
                                                                 "tool",
                                                                 "food",
                                                                 "consumable",
                                                                 "death_protection",
                                                                 "equippable",
                                                                 "instrument",
                                                                 "jukebox_playable",
                                                                 "trim",
                                                                 "provides_trim_material",
                                                                 "painting/variant",
                                                                 "firework_explosion",
                                                                 "fireworks",
                                                                 "written_book_content",
                                                                 "writable_book_content",
                                                                 "suspicious_stew_effects",
                                                                 "lodestone_tracker",
                                                                 "block_state",
                                                                 "bees",
                                                                 "sign_text_front"};
    static constexpr std::array<std::string_view, 7> kMore = {
        "sign_text_back",      "pot_decorations", "container",          "bundle_contents",
        "charged_projectiles", "use_remainder",   "sulfur_cube_content"};
    // Returns with the reader and the budget untouched, so the caller can still treat the
    // component in another way.
    if (!in(kOthers, name) && !in(kMore, name)) return std::nullopt;
    return skip_named(r, name, protocol, depth, b);
}

}  // namespace orvane::protocol::multiversion
