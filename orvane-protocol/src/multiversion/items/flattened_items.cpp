// Items of 1.13 to 1.20.4: no damage field, so tool wear, map numbers and
// potion types move into NBT; names and lore become JSON text, enchantments
// are named, head owners carry an integer UUID from 1.16, banner colours run
// the other way, and from 1.20.2 custom potion effects have new field names.
#include <algorithm>

#include "item_data.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;
namespace {

// These are the numeric item ids used for stacks inside the server; the tests below compare them
// with the item id of the internal stack, never with a client's own numbering.
constexpr std::int16_t kFilledMap = 358, kPotion = 373, kBanner = 425;

struct Pattern {
    std::string_view name, code;
};
// Searched from the top, and the first row matching by name or by code wins. Names stand here
// without the minecraft: prefix, which the lookup strips first.
constexpr Pattern kPatterns[] = {
    {"base", "b"},
    {"square_bottom_left", "bl"},
    {"square_bottom_right", "br"},
    {"square_top_left", "tl"},
    {"square_top_right", "tr"},
    {"stripe_bottom", "bs"},
    {"stripe_top", "ts"},
    {"stripe_left", "ls"},
    {"stripe_right", "rs"},
    {"stripe_center", "cs"},
    {"stripe_middle", "ms"},
    {"stripe_downright", "drs"},
    {"stripe_downleft", "dls"},
    {"small_stripes", "ss"},
    {"cross", "cr"},
    {"straight_cross", "sc"},
    {"diagonal_left", "ld"},
    {"diagonal_right", "rud"},
    {"diagonal_up_left", "lud"},
    {"diagonal_up_right", "rd"},
    {"half_vertical", "vh"},
    {"half_vertical_right", "vhr"},
    {"half_horizontal", "hh"},
    {"half_horizontal_bottom", "hhb"},
    {"creeper", "cre"},
    {"flower", "flo"},
    {"triangle_bottom", "bt"},
    {"triangle_top", "tt"},
    {"triangles_bottom", "bts"},
    {"triangles_top", "tts"},
    {"circle", "mc"},
    {"rhombus", "mr"},
    {"border", "bo"},
    {"curly_border", "cbo"},
    {"bricks", "bri"},
    {"gradient", "gra"},
    {"gradient_up", "gru"},
    {"skull", "sku"},
    {"mojang", "moj"},
};

// Reads byte, short and int alike, since the width a sender picks for a number can differ. A long,
// a float or a string gives no value, and each caller decides what that means.
std::optional<std::int64_t> small_integer(const NbtValue& v) {
    if (const auto* b = v.get_if<std::int8_t>()) return *b;
    if (const auto* s = v.get_if<std::int16_t>()) return *s;
    if (const auto* i = v.get_if<std::int32_t>()) return *i;
    return std::nullopt;
}

// A level that is no small integer counts as 1. Larger ones are clamped before narrowing, so 40000
// becomes 32767 instead of wrapping to a negative short.
std::int16_t level_of(const NbtValue& v) {
    if (auto n = small_integer(v))
        return static_cast<std::int16_t>(std::clamp<std::int64_t>(*n, -32768, 32767));
    return 1;
}

// Brings an NBT int into the non-negative range of the damage short: -5 gives 0 and 40000 gives
// 32767.
std::int16_t clamp_damage(std::int32_t v) {
    return static_cast<std::int16_t>(std::clamp(v, 0, 32767));
}

// Both directions: 1.8 dye numbers and these clients' colours are mirrored.
std::optional<NbtValue> mirrored_colour(const NbtValue& v) {
    auto c = small_integer(v);
    if (!c) return std::nullopt;
    // Subtracting from 15 is its own inverse, which is why one function serves both directions: 1
    // becomes 14, and 14 becomes 1 again. Clamping comes first, so 20 counts as 15 and gives 0.
    // The result is an int whatever width came in.
    return NbtValue(static_cast<std::int32_t>(15 - std::clamp<std::int64_t>(*c, 0, 15)));
}

// Takes the tag by value and edits it in place, so callers move theirs in and assign the result
// back. Colours are mirrored in both directions, but pattern names are turned into short codes
// only for data from a client; codes going out stay as they are.
NbtEntries rebuild_banner(NbtEntries tag, bool from_client) {
    for (auto& e : tag) {
        if (e.name == "Base") {
            if (auto c = mirrored_colour(e.value)) e.value = std::move(*c);
            continue;
        }
        // A Patterns entry that is not a list gives a null pointer here and stays untouched.
        auto* list = e.name == "Patterns" ? e.value.get_if<NbtList>() : nullptr;
        if (!list) continue;
        NbtList layers;
        for (auto& element : *list) {
            auto* layer = element.get_if<NbtEntries>();
            if (!layer) {
                // A layer that is not a compound is passed on towards the client but dropped when
                // it comes from one, so malformed layers do not enter the internal stack.
                if (!from_client) layers.push_back(std::move(element));
                continue;
            }
            for (auto& le : *layer) {
                if (le.name == "Color") {
                    // A colour that cannot be read as a small integer keeps its old value, and the
                    // layer survives.
                    if (auto c = mirrored_colour(le.value)) le.value = std::move(*c);
                } else if (from_client && le.name == "Pattern") {
                    if (const auto* p = le.value.get_if<std::string>())
                        le.value = std::string(banner_pattern_modern_to_code(*p));
                }
            }
            // The edits above went through a pointer into this element, so moving it takes them
            // along. Layers keep their order, which matters because later patterns are drawn over
            // earlier ones.
            layers.push_back(std::move(element));
        }
        *list = std::move(layers);
    }
    return tag;
}

// Rewrites the text in place: JSON to legacy text from a client, legacy text to JSON towards one.
// Name is converted for every protocol that gets here, Lore only from 1.14, because 1.13 still
// keeps its lore lines as plain text. Values that are not strings are left alone.
void rebuild_display(NbtEntries& display, std::int32_t protocol, bool from_client) {
    for (auto& e : display) {
        if (e.name == "Name") {
            if (auto* s = e.value.get_if<std::string>())
                *s = from_client ? json_to_legacy_text(*s)
                                 : legacy_item_display_to_json(*s, protocol);
        } else if (e.name == "Lore" && protocol >= v1_14) {
            if (auto* lines = e.value.get_if<NbtList>())
                for (auto& line : *lines)
                    if (auto* s = line.get_if<std::string>())
                        *s = from_client ? json_to_legacy_text(*s)
                                         : legacy_item_display_to_json(*s, protocol);
        }
    }
}

// Packs the 16 bytes of a textual UUID into four ints, high byte first. Text that does not parse
// gives no value, and the caller then leaves the Id as it was.
std::optional<NbtValue> uuid_words(const NbtValue& id) {
    const auto* text = id.get_if<std::string>();
    if (!text) return std::nullopt;
    const auto uuid = common::Uuid::parse(*text);
    if (!uuid) return std::nullopt;
    std::vector<std::int32_t> words(4);
    for (std::size_t w = 0; w < 4; ++w) {
        std::uint32_t v = 0;
        // The shift binds tighter than the or, so each step makes room for one byte: 12, 34, 56,
        // 78 in hex build up to 0x12345678.
        for (std::size_t b = 0; b < 4; ++b) v = v << 8 | uuid->bytes[w * 4 + b];
        words[w] = static_cast<std::int32_t>(v);
    }
    return NbtValue(std::move(words));
}

// Inverse of uuid_words. Only an int array of exactly four words is accepted, so an Id that is
// already text gives no value and stays unchanged.
std::optional<NbtValue> uuid_text(const NbtValue& id) {
    const auto* words = id.get_if<std::vector<std::int32_t>>();
    if (!words || words->size() != 4) return std::nullopt;
    common::Uuid uuid;
    // Byte b of a word sits 24, 16, 8 or 0 bits up. The word is made unsigned before shifting so
    // that a negative one brings no sign bits down.
    for (std::size_t w = 0; w < 4; ++w)
        for (std::size_t b = 0; b < 4; ++b)
            uuid.bytes[w * 4 + b] =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>((*words)[w]) >> (24 - 8 * b));
    return NbtValue(uuid.to_string());
}

// Filters as well as converts: an effect is left out if it does not parse or if the converter
// returns no value. The converter's result must therefore fit an optional NbtValue.
template <class Convert>
NbtList convert_effects(const NbtList& list, Convert convert) {
    NbtList out;
    for (const auto& element : list)
        if (auto parsed = parse_potion_effect_nbt(element))
            if (std::optional<NbtValue> v = convert(*parsed)) out.push_back(std::move(*v));
    return out;
}

}  // namespace

// Tells for which ids the damage number means wear. Both directions rely on it: only these items
// have their damage written to, or read back from, the Damage tag, while for other ids the number
// can be a variant that must not show up as wear.
bool is_damageable_legacy_item(std::int32_t id) {
    return (id >= 256 && id <= 259) || id == 261 || (id >= 267 && id <= 279) ||
           (id >= 283 && id <= 286) || (id >= 290 && id <= 294) || (id >= 298 && id <= 317) ||
           id == 346 || id == 359 || id == 398;
}

std::string_view banner_pattern_modern_to_code(std::string_view text) {
    // The prefix is ten characters long, so a longer or equal text is cut to its bare name:
    // minecraft:creeper becomes creeper and yields cre.
    if (text.size() > 9 && text.starts_with("minecraft:")) text.remove_prefix(10);
    for (const auto& p : kPatterns)
        if (p.name == text || p.code == text) return p.code;
    // An unknown pattern falls back to the base code instead of failing, so the layer and its
    // colour remain. The returned view points into the constant table and stays valid after the
    // argument is gone.
    return "b";
}

// Builds each entry anew from its id and level alone; other fields are not carried over. Ids that
// are already names pass through, and numbers without a known name drop the entry.
NbtList convert_legacy_ench_list_to_modern(const NbtList& list) {
    NbtList out;
    for (const auto& element : list) {
        const auto* entries = element.get_if<NbtEntries>();
        if (!entries) continue;
        std::optional<std::string> id;
        std::int16_t level = 1;
        for (const auto& e : *entries) {
            if (e.name == "id") {
                if (const auto* s = e.value.get_if<std::string>()) {
                    id = *s;
                } else if (e.value.get_if<std::int16_t>() || e.value.get_if<std::int32_t>()) {
                    // The branch has already established a short or an int, so the optional holds
                    // a value here.
                    const auto n = *small_integer(e.value);
                    if (auto name = enchantment_legacy_to_name(static_cast<std::uint16_t>(n)))
                        id = "minecraft:" + std::string(*name);
                }
            } else if (e.name == "lvl") {
                level = level_of(e.value);
            }
        }
        if (id) out.push_back(NbtEntries{{"id", std::move(*id)}, {"lvl", level}});
    }
    return out;
}

// Counterpart for data from a client: names are looked up, numeric ids are kept, and an entry
// whose name has no legacy number is dropped, since the old format has no way to express it.
NbtList convert_modern_ench_list_to_legacy(const NbtList& list) {
    NbtList out;
    for (const auto& element : list) {
        const auto* entries = element.get_if<NbtEntries>();
        if (!entries) continue;
        std::optional<std::int16_t> id;
        std::int16_t level = 1;
        for (const auto& e : *entries) {
            if (e.name == "id") {
                if (const auto* s = e.value.get_if<std::int16_t>()) {
                    id = *s;
                } else if (const auto* i = e.value.get_if<std::int32_t>()) {
                    // Keeps the low 16 bits only, so 65552 becomes 16.
                    id = static_cast<std::int16_t>(*i & 0xFFFF);
                } else if (const auto* t = e.value.get_if<std::string>()) {
                    const auto n = enchantment_name_to_legacy(*t);
                    id = n ? std::optional<std::int16_t>(static_cast<std::int16_t>(*n))
                           : std::nullopt;
                }
            } else if (e.name == "lvl") {
                level = level_of(e.value);
            }
        }
        if (id) out.push_back(NbtEntries{{"id", *id}, {"lvl", level}});
    }
    return out;
}

// Returns no value when the client should get no NBT at all. The entries are converted first, and
// the damage number is then added as a tag where the item needs it.
std::optional<Bytes> translate_nbt_1_13_to_1_20_4(const types::ItemStack& item,
                                                  std::int32_t protocol) {
    NbtEntries entries;
    // NBT that does not parse is treated as absent, so the tags derived from the damage can still
    // be added.
    if (item.nbt) entries = parse_named_root_compound(*item.nbt).value_or(NbtEntries{});
    const bool damageable = is_damageable_legacy_item(item.item_id);
    // Leaves early when there is no NBT and the damage has nothing to add. An undamaged pickaxe
    // (278, damage 0) stops here, while one with damage 5 goes on to receive a Damage tag.
    if (entries.empty() && !(item.item_id == kFilledMap && item.damage >= 0) &&
        item.item_id != kPotion && !(damageable && item.damage >= 1))
        return std::nullopt;
    // Remember which tags the stack already carries, so that the additions after the loop neither
    // duplicate nor override them.
    bool has_map = false, has_damage = false, has_potion = false;
    for (auto& e : entries) {
        if (e.name == "map") {
            has_map = true;
        } else if (e.name == "Damage") {
            has_damage = true;
        } else if (e.name == "Potion") {
            has_potion = true;
        } else if (auto* list = e.value.get_if<NbtList>()) {
            if (e.name == "ench") {
                // The list pointer refers into the value being replaced. The new entry is complete
                // before the assignment destroys the old list, so do not split this into clearing
                // and refilling.
                e = {"Enchantments", convert_legacy_ench_list_to_modern(*list)};
            } else if (e.name == "StoredEnchantments") {
                e.value = convert_legacy_ench_list_to_modern(*list);
            } else if (e.name == "CustomPotionEffects" && protocol >= v1_20_2) {
                e = {"custom_potion_effects", convert_effects(*list, potion_effect_to_modern_nbt)};
            }
        } else if (auto* tag = e.value.get_if<NbtEntries>()) {
            if (e.name == "display") {
                rebuild_display(*tag, protocol, false);
            } else if (e.name == "SkullOwner" && protocol >= v1_16) {
                // Clients before 1.16 still read the Id as text, so it is rewritten only from that
                // version on.
                for (auto& o : *tag)
                    if (o.name == "Id")
                        if (auto words = uuid_words(o.value)) o.value = std::move(*words);
            } else if (e.name == "BlockEntityTag" && item.item_id == kBanner) {
                *tag = rebuild_banner(std::move(*tag), false);
            }
        }
    }
    // Wear of 0 is left out, since a missing Damage tag already means an unused tool.
    if (damageable && item.damage >= 1 && !has_damage)
        entries.push_back({"Damage", std::int32_t{item.damage}});
    // A potion number without a known name adds nothing.
    if (item.item_id == kPotion && !has_potion)
        if (auto name = potion_legacy_damage_to_name(item.damage))
            entries.push_back({"Potion", "minecraft:" + std::string(*name)});
    // Zero is a valid map number, so the test is for 0 and up, unlike the one for wear.
    if (item.item_id == kFilledMap && item.damage >= 0 && !has_map)
        entries.push_back({"map", std::int32_t{item.damage}});
    // Still reachable for a potion that had no NBT and whose number has no name.
    if (entries.empty()) return std::nullopt;
    return encode_named_compound_for_protocol("", entries, 47);
}

// Moves the tags that have a place in the old format back into the damage and converts the rest.
// The damage passed in is the result unless a tag replaces it.
ProtocolResult<OptionalItem> reverse_nbt_1_13_to_1_20_4(std::int16_t item_id, std::int8_t count,
                                                        std::int16_t damage,
                                                        std::optional<Bytes> nbt,
                                                        std::int32_t protocol) {
    types::ItemStack item{item_id, count, damage, std::nullopt};
    if (!nbt) return OptionalItem(std::move(item));
    auto parsed = parse_named_root_compound(*nbt);
    if (!parsed) {
        // Unreadable NBT is handed on byte for byte instead of being discarded.
        item.nbt = std::move(nbt);
        return OptionalItem(std::move(item));
    }
    // Taken from the incoming damage before the loop can overwrite it. The caller has to set bit
    // 0x4000 for a splash potion, as nothing in the NBT handled here says so.
    const bool splash = (damage & 0x4000) != 0;
    const bool damageable = is_damageable_legacy_item(item_id);
    NbtEntries out;
    out.reserve(parsed->size());
    for (auto& e : *parsed) {
        if (const auto* i = e.value.get_if<std::int32_t>()) {
            if (e.name == "map" && item_id == kFilledMap) {
                // Skipping the copy keeps the number in one place: it now lives in the damage and
                // no longer in the NBT.
                item.damage = clamp_damage(*i);
                continue;
            }
            if (e.name == "Damage" && damageable) {
                item.damage = clamp_damage(*i);
                continue;
            }
        } else if (const auto* s = e.value.get_if<std::string>()) {
            if (e.name == "Potion" && item_id == kPotion)
                if (auto d = potion_name_to_legacy_damage(*s)) {
                    // Clears bits 0x2000 and 0x4000 and then sets the splash bit: 8197 (0x2005)
                    // becomes 16389 (0x4005).
                    item.damage = splash ? static_cast<std::int16_t>((*d & 0x9FFF) | 0x4000)
                                         : static_cast<std::int16_t>(*d);
                    // Reached only for a known potion name; any other falls through and stays in
                    // the NBT.
                    continue;
                }
        } else if (auto* tag = e.value.get_if<NbtEntries>()) {
            if (e.name == "display") {
                rebuild_display(*tag, protocol, true);
            } else if (e.name == "SkullOwner") {
                // Needs no protocol test, because uuid_text only reacts to the four-int form.
                for (auto& o : *tag)
                    if (o.name == "Id")
                        if (auto text = uuid_text(o.value)) o.value = std::move(*text);
            } else if (e.name == "BlockEntityTag" && item_id == kBanner) {
                *tag = rebuild_banner(std::move(*tag), true);
            }
        } else if (auto* list = e.value.get_if<NbtList>()) {
            if (e.name == "Enchantments") {
                e = {"ench", convert_modern_ench_list_to_legacy(*list)};
            } else if (e.name == "StoredEnchantments") {
                e.value = convert_modern_ench_list_to_legacy(*list);
            } else if (e.name == "custom_potion_effects") {
                // The lambda wraps its result because convert_effects expects an optional; this
                // direction rejects no effect that has parsed.
                e = {"CustomPotionEffects", convert_effects(*list, [](const ParsedPotionEffect& p) {
                         return std::optional<NbtValue>(potion_effect_to_legacy_nbt(p));
                     })};
            }
        }
        out.push_back(std::move(e));
    }
    // A tool whose only tag was Damage ends up without NBT, just as it was before translation.
    if (!out.empty()) item.nbt = encode_named_compound_for_protocol("", out, 47);
    return OptionalItem(std::move(item));
}

}  // namespace orvane::protocol::multiversion
