// The data components of 1.20.5 and later built from a 1.8 item: what its
// damage value and NBT become, and what travels on inside custom_data.
#include <algorithm>

#include "chunk_translator/entity_rules.hpp"
#include "item_data.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;
namespace {

// Encodes a 1.8 item as a component patch. The main encoder parses the item's NBT and walks it
// twice: first for the hide flags and potion data, which several payloads depend on, then to turn
// known entries into components. These collect in a ComponentList that keeps ids unique and writes
// the patch last. Entries without a counterpart go on in custom_data, and hide flags are expressed
// either inside the payloads or as a tooltip_display, depending on the protocol.
constexpr std::int16_t kFilledMap = 358, kPotion = 373, kBanner = 425;

// The payload is stored fully encoded, so the list can write it without knowing what it contains.
struct Component {
    std::int32_t id;
    Bytes payload;
};

// Holds the components in the order of their first insertion, with at most one per id, because the
// patch reader rejects an id that appears twice.
class ComponentList {
public:
    explicit ComponentList(std::int32_t protocol) : protocol_(protocol) {}
    void put(std::string_view name, Bytes payload) {
        const auto id = data_component_name_to_id(protocol_, name);
        // A component the protocol does not have is silently left out, so callers can put one
        // without checking the version first.
        if (!id) return;
        for (auto& c : list_)
            if (c.id == *id) {
                // A second put for the same id replaces the payload but keeps the position, so the
                // last value wins.
                c.payload = std::move(payload);
                return;
            }
        list_.push_back({*id, std::move(payload)});
    }
    bool has(std::string_view name) const {
        const auto id = data_component_name_to_id(protocol_, name);
        return id && std::any_of(list_.begin(), list_.end(),
                                 [&](const Component& c) { return c.id == *id; });
    }
    // Writes the plain form of the patch: the added count, a removed count of 0, then id and
    // payload without a length in between.
    void write(Bytes& out) const {
        append_varint(out, static_cast<std::int32_t>(list_.size()));
        append_varint(out, 0);
        for (const auto& c : list_) {
            append_varint(out, c.id);
            out.insert(out.end(), c.payload.begin(), c.payload.end());
        }
    }

private:
    std::int32_t protocol_;
    std::vector<Component> list_;
};

void put_string(Bytes& out, std::string_view s) {
    append_varint(out, static_cast<std::int32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Big-endian, highest byte first: 0x00FF8040 goes out as 00 FF 80 40.
void put_i32(Bytes& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(u >> shift));
}

Bytes varint(std::int32_t v) {
    Bytes out;
    append_varint(out, v);
    return out;
}

// Widens byte, short and int tags to one type; other tags, long and floating point included, give
// nullopt. Where a caller dereferences the result directly, it has tested the tag type before.
std::optional<std::int64_t> small_integer(const NbtValue& v) {
    if (const auto* b = v.get_if<std::int8_t>()) return *b;
    if (const auto* s = v.get_if<std::int16_t>()) return *s;
    if (const auto* i = v.get_if<std::int32_t>()) return *i;
    return std::nullopt;
}

// Returns a view into the argument's own characters, so it is valid only as long as they are.
// Whitespace means the space and the ASCII range from tab to carriage return.
std::string_view trim(std::string_view s) {
    const auto ws = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

// Accepts either JSON text or legacy formatted text. JSON is tried only if the first visible
// character could start it, and text that fails to parse is treated as legacy, so a name like
// "[Rare] Sword" still comes through as written.
void put_text(Bytes& out, std::string_view text, std::int32_t protocol) {
    types::ChatComponent component;
    bool parsed = false;
    const std::string_view t = trim(text);
    if (!t.empty() && (t.front() == '"' || t.front() == '{' || t.front() == '[')) {
        if (auto c = types::ChatComponent::from_json_str(text)) {
            component = std::move(*c);
            // A component without an italic setting gets an explicit false, because clients draw
            // custom item text in italics by default.
            if (!component.italic()) component.italic() = false;
            parsed = true;
        }
    }
    if (!parsed) component = types::ChatComponent::from_legacy_item_str(text, true);
    // The tag byte is followed directly by the body, with no root name in between.
    out.push_back(kTagCompound);
    stream_chat_component_nbt_body(out, component, protocol);
}

using Enchants = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Keeps one pair per id with the highest level: levels 2 and 4 for the same id leave 4. This lets
// both legacy list names feed a single component.
void merge(Enchants& into, const Enchants& more) {
    for (const auto& [id, level] : more) {
        auto it =
            std::find_if(into.begin(), into.end(), [&](const auto& e) { return e.first == id; });
        if (it == into.end())
            into.emplace_back(id, level);
        else
            it->second = std::max(it->second, level);
    }
}

void put_enchants(ComponentList& list, std::string_view name, const Enchants& e, bool shown,
                  std::int32_t protocol) {
    if (e.empty()) return;
    Bytes p;
    append_varint(p, static_cast<std::int32_t>(e.size()));
    for (const auto& [id, level] : e) {
        append_varint(p, id);
        append_varint(p, level);
    }
    // The tooltip bool exists only below v1_21_5; later versions take the hidden state from
    // tooltip_display.
    if (protocol < v1_21_5) p.push_back(shown ? 1 : 0);
    list.put(name, std::move(p));
}

void put_effect(Bytes& p, const ParsedPotionEffect& e, std::int32_t protocol) {
    append_varint(p, mob_effect_to_wire(protocol, e.effect_id));
    // A negative amplifier is raised to 0, while the duration is passed on unchanged.
    append_varint(p, std::max(e.amplifier, 0));
    append_varint(p, e.duration);
    p.push_back(e.ambient ? 1 : 0);
    p.push_back(e.show_particles ? 1 : 0);
    p.push_back(e.show_icon ? 1 : 0);
    // States that no nested effect data follows, which ends the entry.
    p.push_back(0);
}

// Accepts 1 to 16 visible ASCII characters. Bytes from 0x80 up fail whether char is signed, where
// they are negative, or unsigned, where they exceed 0x7E.
bool is_plain_player_name(std::string_view name) {
    return !name.empty() && name.size() <= 16 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

struct Property {
    std::string name, value;
    std::optional<std::string> signature;
};

// Accepts the text form or an array of exactly four ints. The ints are split highest byte first,
// so a first word of 0x01020304 fills bytes 01 02 03 04. Other tags and lengths give nullopt.
std::optional<common::Uuid> uuid_of(const NbtValue& v) {
    if (const auto* s = v.get_if<std::string>()) return common::Uuid::parse(*s);
    const auto* words = v.get_if<std::vector<std::int32_t>>();
    if (!words || words->size() != 4) return std::nullopt;
    common::Uuid u;
    for (std::size_t w = 0; w < 4; ++w)
        for (std::size_t b = 0; b < 4; ++b)
            u.bytes[w * 4 + b] =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>((*words)[w]) >> (24 - 8 * b));
    return u;
}

// Looks a string up under two spellings of its key. Entries that are not strings are ignored, the
// last match wins, and the returned view points into the given entries.
std::optional<std::string_view> text_of(const NbtEntries& e, std::string_view a,
                                        std::string_view b) {
    std::optional<std::string_view> out;
    for (const auto& x : e)
        if (x.name == a || x.name == b)
            if (const auto* s = x.value.get_if<std::string>()) out = *s;
    return out;
}

// Builds the profile from a SkullOwner that is either a compound or a bare name string; another
// tag adds nothing. Malformed parts are dropped one by one, so a bad id does not cost the head its
// textures.
void put_profile(ComponentList& list, const NbtValue& owner, std::int32_t protocol) {
    std::optional<std::string> name;
    std::optional<common::Uuid> uuid;
    std::vector<Property> properties;
    if (const auto* tag = owner.get_if<NbtEntries>()) {
        for (const auto& e : *tag) {
            if (e.name == "Id") {
                if (auto u = uuid_of(e.value)) uuid = *u;
            } else if (e.name == "Name") {
                if (const auto* s = e.value.get_if<std::string>(); s && !s->empty()) name = *s;
            } else if (e.name == "Properties") {
                const auto* props = e.value.get_if<NbtEntries>();
                if (!props) continue;
                for (const auto& prop : *props) {
                    const auto* list_value = prop.value.get_if<NbtList>();
                    // Property names have to be 1 to 64 bytes long, the bound the reading side
                    // sets as well.
                    if (!list_value || prop.name.empty() || prop.name.size() > 64) continue;
                    for (const auto& element : *list_value) {
                        // The limit of 16 covers the properties of all names together. The break
                        // leaves just this list, but the following lists then stop at their first
                        // element.
                        if (properties.size() >= 16) break;
                        const auto* pe = element.get_if<NbtEntries>();
                        if (!pe) continue;
                        const auto value = text_of(*pe, "Value", "value");
                        if (!value || value->size() >= 32768) continue;
                        Property p{prop.name, std::string(*value), std::nullopt};
                        // A signature that is too long is dropped while the property itself is
                        // kept unsigned.
                        if (auto sig = text_of(*pe, "Signature", "signature");
                            sig && sig->size() <= 1024)
                            p.signature = std::string(*sig);
                        properties.push_back(std::move(p));
                    }
                }
            }
        }
    } else if (const auto* s = owner.get_if<std::string>(); s && !s->empty()) {
        name = *s;
    } else {
        return;
    }
    if (name && !is_plain_player_name(*name)) {
        // With an id or properties the profile can do without the unusable name, so it is dropped.
        // Otherwise the name is all there is, and it is reduced to its permitted characters.
        if (uuid || !properties.empty()) {
            name.reset();
        } else {
            std::string cleaned;
            // Drops spaces and non-ASCII bytes and stops adding at 16 characters: "My Head!"
            // becomes "MyHead!". If nothing remains, no profile is written.
            for (char c : *name)
                if (c >= 0x21 && c <= 0x7E && cleaned.size() < 16) cleaned += c;
            if (cleaned.empty()) return;
            name = std::move(cleaned);
        }
    }
    if (!name && !uuid && properties.empty()) return;
    Bytes p;
    // From v1_21_9 this zero selects the form with optional name and id, so the presence flags
    // below fit both layouts.
    if (protocol >= v1_21_9) p.push_back(0);
    p.push_back(name ? 1 : 0);
    if (name) put_string(p, *name);
    p.push_back(uuid ? 1 : 0);
    if (uuid) p.insert(p.end(), uuid->bytes.begin(), uuid->bytes.end());
    append_varint(p, static_cast<std::int32_t>(properties.size()));
    for (const auto& prop : properties) {
        put_string(p, prop.name);
        put_string(p, prop.value);
        p.push_back(prop.signature ? 1 : 0);
        if (prop.signature) put_string(p, *prop.signature);
    }
    // Three absent strings and one absent bool, the trailer that read_profile expects for these
    // versions.
    if (protocol >= v1_21_9) p.insert(p.end(), {0, 0, 0, 0});
    list.put("profile", std::move(p));
}

// Returns what of the banner's block-entity NBT goes on in custom_data.
NbtEntries put_banner(ComponentList& list, const NbtEntries& tag) {
    // Collects the entries that become no component, so that the caller can pass them on. Base is
    // taken out and not kept, and Patterns stays in here if it is not a list.
    NbtEntries rest;
    std::vector<std::pair<std::string_view, std::int32_t>> layers;
    for (const auto& e : tag) {
        if (e.name == "Base") continue;
        if (e.name == "Patterns") {
            if (const auto* patterns = e.value.get_if<NbtList>()) {
                for (const auto& element : *patterns) {
                    const auto* layer = element.get_if<NbtEntries>();
                    if (!layer) continue;
                    std::optional<std::string_view> code;
                    // A layer without a usable Color counts as legacy colour 0, which is written
                    // as dye 15.
                    std::int64_t colour = 0;
                    for (const auto& le : *layer) {
                        if (le.name == "Pattern") {
                            if (const auto* s = le.value.get_if<std::string>()) code = *s;
                        } else if (le.name == "Color") {
                            if (auto c = small_integer(le.value)) colour = *c;
                        }
                    }
                    // Layers without a pattern code are skipped. The colour is clamped and
                    // mirrored: 1 becomes 14, and 20 is clamped to 15 and becomes 0.
                    if (code)
                        layers.emplace_back(chunk::banner_pattern_code_to_modern(*code),
                                            static_cast<std::int32_t>(
                                                15 - std::clamp<std::int64_t>(colour, 0, 15)));
                }
                continue;
            }
        }
        rest.push_back(e);
    }
    if (!layers.empty()) {
        Bytes p;
        append_varint(p, static_cast<std::int32_t>(layers.size()));
        for (const auto& [id, dye] : layers) {
            // Zero announces an inline definition, made of the pattern id and its translation key,
            // so no registry index has to be known.
            append_varint(p, 0);
            put_string(p, id);
            put_string(p, "block.minecraft.banner." + std::string(strip_minecraft_prefix(id)));
            append_varint(p, dye);
        }
        list.put("banner_patterns", std::move(p));
    }
    return rest;
}

// Legacy ids for which the encoder does not write an empty modifier list. A component in the patch
// replaces the item's default, so an empty list would take the built-in modifiers away.
bool has_attribute_defaults(std::int16_t id) {
    return id == 256 || id == 257 || id == 258 || (id >= 267 && id <= 279) ||
           (id >= 283 && id <= 286) || (id >= 290 && id <= 294) || (id >= 298 && id <= 317);
}

}  // namespace

// Turns a legacy enchantment list into wire ids and levels. Ids may be names, shorts or ints; an
// entry without a recognised id, or with one the protocol lacks, is dropped. Duplicates remain and
// are left to merge.
Enchants extract_wire_enchantments(const NbtList& list, std::int32_t protocol) {
    Enchants out;
    for (const auto& element : list) {
        const auto* entries = element.get_if<NbtEntries>();
        if (!entries) continue;
        std::optional<std::uint16_t> id;
        // A missing or non-integer lvl counts as level 1.
        std::int64_t level = 1;
        for (const auto& e : *entries) {
            if (e.name == "id") {
                if (const auto* s = e.value.get_if<std::string>())
                    id = enchantment_name_to_legacy(*s);
                else if (e.value.get_if<std::int16_t>() || e.value.get_if<std::int32_t>())
                    id = static_cast<std::uint16_t>(*small_integer(e.value));
            } else if (e.name == "lvl") {
                if (auto n = small_integer(e.value)) level = *n;
            }
        }
        if (!id) continue;
        const auto wire = enchantment_id_for_protocol(protocol, *id);
        if (!wire) continue;
        // Levels are kept within 1 to 255: 0 becomes 1 and 1000 becomes 255.
        out.emplace_back(*wire, static_cast<std::int32_t>(std::clamp<std::int64_t>(level, 1, 255)));
    }
    return out;
}

// Appends the patch for one item; the slot's count and item id are not written here. The steps
// depend on each other: hide flags before payloads, all entries before enchantments, and the
// tooltip settings after the modifiers are known.
void encode_1_20_5_components(Bytes& out, const types::ItemStack& item, std::int32_t protocol) {
    ComponentList list(protocol);
    const bool damageable = is_damageable_legacy_item(item.item_id);
    bool damage_written = false, map_written = false;
    // The stack's own damage goes in first and sets the flag, so a Damage tag in the NBT cannot
    // replace it.
    if (item.damage >= 1 && damageable) {
        list.put("damage", varint(item.damage));
        damage_written = true;
    }
    NbtEntries root;
    // NBT that does not parse is treated as absent, and the item is still encoded from its id and
    // damage.
    if (item.nbt) root = parse_named_root_compound(*item.nbt).value_or(NbtEntries{});

    std::int32_t hide = 0;
    std::optional<std::string_view> potion_name;
    std::optional<std::int32_t> colour;
    std::vector<ParsedPotionEffect> effects;
    // A separate pass, because NBT entries come in no fixed order and HideFlags may stand after
    // the entries whose payloads need it.
    for (const auto& e : root) {
        if (e.name == "Potion") {
            if (const auto* s = e.value.get_if<std::string>()) potion_name = *s;
        } else if (e.name == "HideFlags") {
            if (const auto* b = e.value.get_if<std::int8_t>()) hide = *b;
            if (const auto* i = e.value.get_if<std::int32_t>()) hide = *i;
        } else if (e.name == "CustomPotionColor") {
            if (const auto* i = e.value.get_if<std::int32_t>()) colour = *i;
        } else if (e.name == "CustomPotionEffects" || e.name == "custom_potion_effects") {
            if (const auto* l = e.value.get_if<NbtList>())
                for (const auto& element : *l)
                    if (auto p = parse_potion_effect_nbt(element)) effects.push_back(*p);
        }
    }
    std::optional<std::int32_t> potion_id;
    // Resolved before the second pass, since potion_name is a view into root and that pass moves
    // entries out of it.
    if (potion_name) potion_id = potion_name_to_id(protocol, *potion_name);
    // The damage value is a fallback for item 373, used when the NBT names no potion or one the
    // protocol does not know.
    if (!potion_id && item.item_id == kPotion)
        if (auto name = potion_legacy_damage_to_name(item.damage))
            potion_id = potion_name_to_id(protocol, *name);
    // Does not depend on the item id, so effects or a colour on another item produce the component
    // too.
    if (potion_id || colour || !effects.empty()) {
        Bytes p;
        p.push_back(potion_id ? 1 : 0);
        if (potion_id) append_varint(p, *potion_id);
        p.push_back(colour ? 1 : 0);
        if (colour) put_i32(p, *colour);
        append_varint(p, static_cast<std::int32_t>(effects.size()));
        for (const auto& e : effects) put_effect(p, e, protocol);
        // No custom potion name follows; the flag exists from v1_21_2 on.
        if (protocol >= v1_21_2) p.push_back(0);
        list.put("potion_contents", std::move(p));
    }

    Enchants enchants, stored_enchants;
    NbtEntries custom;
    for (auto& e : root) {
        const std::string_view k = e.name;
        // The first pass has dealt with these, so they must not reach custom_data as well.
        if (k == "Potion" || k == "HideFlags" || k == "CustomPotionColor" ||
            k == "CustomPotionEffects" || k == "custom_potion_effects")
            continue;
        if (k == "SkullOwner") {
            put_profile(list, e.value, protocol);
            continue;
        }
        // The tag type is part of the match. A map, Damage or RepairCost entry that is not an int
        // falls through and ends up in custom_data.
        if (const auto* i = e.value.get_if<std::int32_t>()) {
            if (k == "map") {
                // The first map entry wins, and the flag also stops the damage value from being
                // used as the map number further down.
                if (!map_written) list.put("map_id", varint(*i));
                map_written = true;
                continue;
            }
            if (k == "Damage") {
                // The entry is consumed even when it writes nothing, for instance on an item that
                // takes no damage.
                if (damageable && *i >= 1 && !damage_written) {
                    list.put("damage", varint(*i));
                    damage_written = true;
                }
                continue;
            }
            if (k == "RepairCost") {
                list.put("repair_cost", varint(std::max(*i, 0)));
                continue;
            }
        }
        if (k == "Unbreakable" &&
            (e.value.get_if<std::int8_t>() || e.value.get_if<std::int32_t>()) &&
            *small_integer(e.value) != 0) {
            Bytes p;
            // The wire bool means shown while the legacy bit means hidden, hence the inversion:
            // bit 4 set writes 0.
            if (protocol < v1_21_5) p.push_back((hide & 4) == 0 ? 1 : 0);
            list.put("unbreakable", std::move(p));
            continue;
        }
        if (const auto* l = e.value.get_if<NbtList>()) {
            if (k == "AttributeModifiers") {
                if (auto p = encode_attribute_modifiers_component(*l, protocol, hide))
                    list.put("attribute_modifiers", std::move(*p));
                continue;
            }
            if (k == "ench" || k == "Enchantments") {
                // Only collected here. Both names can occur in one item, and writing at once would
                // let the second list replace the first.
                merge(enchants, extract_wire_enchantments(*l, protocol));
                continue;
            }
            if (k == "StoredEnchantments") {
                merge(stored_enchants, extract_wire_enchantments(*l, protocol));
                continue;
            }
        }
        if (const auto* tag = e.value.get_if<NbtEntries>()) {
            if (k == "display") {
                for (const auto& d : *tag) {
                    if (d.name == "Name") {
                        if (const auto* s = d.value.get_if<std::string>()) {
                            Bytes p;
                            put_text(p, *s, protocol);
                            list.put("custom_name", std::move(p));
                        }
                    } else if (d.name == "Lore") {
                        const auto* lines = d.value.get_if<NbtList>();
                        if (!lines) continue;
                        // The lines are encoded first because the count stands before them and is
                        // known only after non-strings are skipped. Of 300 strings, 256 are
                        // written, the limit read_component_by_name sets.
                        Bytes body;
                        std::int32_t n = 0;
                        for (const auto& line : *lines) {
                            const auto* s = line.get_if<std::string>();
                            if (!s || n >= 256) continue;
                            put_text(body, *s, protocol);
                            ++n;
                        }
                        Bytes p = varint(n);
                        p.insert(p.end(), body.begin(), body.end());
                        list.put("lore", std::move(p));
                    } else if (d.name == "color") {
                        if (const auto* c = d.value.get_if<std::int32_t>()) {
                            Bytes p;
                            put_i32(p, *c);
                            if (protocol < v1_21_5) p.push_back((hide & 64) == 0 ? 1 : 0);
                            list.put("dyed_color", std::move(p));
                        }
                    }
                }
                // The whole display compound ends here; children other than Name, Lore and color
                // are not passed on.
                continue;
            }
            // Only a banner's tag is taken apart. For other items the compound moves to
            // custom_data whole.
            if (k == "BlockEntityTag" && item.item_id == kBanner) {
                NbtEntries rest = put_banner(list, *tag);
                if (!rest.empty()) custom.push_back({"BlockEntityTag", std::move(rest)});
                continue;
            }
        }
        // Moves the entry out of root, so root must not be read after this loop.
        custom.push_back(std::move(e));
    }
    // A filled map without a map entry is numbered by its damage value. Zero is a valid number,
    // which is why the test is >= 0.
    if (item.item_id == kFilledMap && item.damage >= 0 && !map_written)
        list.put("map_id", varint(item.damage));
    put_enchants(list, "enchantments", enchants, (hide & 1) == 0, protocol);
    put_enchants(list, "stored_enchantments", stored_enchants, (hide & 32) == 0, protocol);
    if (hide != 0) {
        if (protocol < v1_21_5) {
            // Below v1_21_5 bits 1, 4 and 64 already sit in their payloads. For bit 2 a hidden
            // list of no modifiers is added, {0, 0} being the count and the bool, unless a list
            // exists or the item has defaults. A hide value of 34 can thus add this and
            // hide_additional_tooltip.
            if ((hide & 2) && !list.has("attribute_modifiers") &&
                !has_attribute_defaults(item.item_id))
                list.put("attribute_modifiers", Bytes{0, 0});
            if (hide & 32) list.put("hide_additional_tooltip", {});
        } else {
            // Newer protocols name the hidden components by id. Names the protocol lacks are
            // skipped, and no id is listed twice.
            std::vector<std::int32_t> hidden;
            const auto add = [&](std::string_view name) {
                const auto id = data_component_name_to_id(protocol, name);
                if (id && std::find(hidden.begin(), hidden.end(), *id) == hidden.end())
                    hidden.push_back(*id);
            };
            if (hide & 1) add("enchantments");
            if (hide & 2) add("attribute_modifiers");
            if (hide & 4) add("unbreakable");
            if (hide & 8) add("can_break");
            if (hide & 16) add("can_place_on");
            // One legacy bit covers three components, so a hide value of 33 lists up to four ids:
            // enchantments and these three.
            if (hide & 32) {
                add("stored_enchantments");
                add("potion_contents");
                add("banner_patterns");
            }
            if (hide & 64) add("dyed_color");
            if (!hidden.empty()) {
                Bytes p;
                // v26_4 has one more leading bool. The zero after it leaves the tooltip as a whole
                // visible, so that just the listed parts are hidden.
                if (protocol >= v26_4) p.push_back(0);
                p.push_back(0);
                append_varint(p, static_cast<std::int32_t>(hidden.size()));
                for (auto id : hidden) append_varint(p, id);
                list.put("tooltip_display", std::move(p));
            }
        }
    }
    // Written last and only if something is left over, so an item that converts completely carries
    // no custom_data.
    if (!custom.empty())
        list.put("custom_data", encode_network_compound_for_protocol(custom, protocol));
    list.write(out);
}

}  // namespace orvane::protocol::multiversion
