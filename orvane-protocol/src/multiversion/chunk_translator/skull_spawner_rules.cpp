// Skull owners and spawner entities across the block-entity layouts: the
// owner's id as four integers from 735, a profile compound from 766, and the
// spawned entity inside "SpawnData" from 107.
#include <algorithm>
#include <array>

#include "chunk_translator/entity_rules.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::chunk {

using namespace types::versions;
namespace {

struct MobName {
    std::string_view legacy, modern;
};
// Holds names that lowercasing alone would get wrong: CaveSpider would come out as cavespider, not
// cave_spider. The match is case-sensitive.
constexpr MobName kMobNames[] = {
    {"XPOrb", "experience_orb"},
    {"Ozelot", "ocelot"},
    {"SnowMan", "snow_golem"},
    {"LavaSlime", "magma_cube"},
    {"PrimedTnt", "tnt"},
    {"ItemFrame", "item_frame"},
    {"LeashKnot", "leash_knot"},
    {"CaveSpider", "cave_spider"},
    {"WitherBoss", "wither"},
    {"ArmorStand", "armor_stand"},
    {"MushroomCow", "mooshroom"},
    {"EntityHorse", "horse"},
    {"EnderDragon", "ender_dragon"},
    {"FallingSand", "falling_block"},
    {"MinecartTNT", "tnt_minecart"},
    {"WitherSkull", "wither_skull"},
    {"EnderCrystal", "end_crystal"},
    {"ThrownPotion", "potion"},
    {"VillagerGolem", "iron_golem"},
    {"MinecartChest", "chest_minecart"},
    {"SmallFireball", "small_fireball"},
    {"MinecartHopper", "hopper_minecart"},
    {"EntityGuardian", "guardian"},
    {"MinecartFurnace", "furnace_minecart"},
    {"MinecartSpawner", "spawner_minecart"},
    {"ThrownExpBottle", "experience_bottle"},
    {"MinecartRideable", "minecart"},
    {"EyeOfEnderSignal", "eye_of_ender"},
    {"ThrownEnderpearl", "ender_pearl"},
    {"MinecartCommandBlock", "command_block_minecart"},
    {"FireworksRocketEntity", "firework_rocket"},
};

// Counts the properties of one owner over all keys together, not per key.
constexpr std::size_t kMaxProperties = 16;
constexpr std::size_t kMaxPropertyValue = 32767;
constexpr std::size_t kMaxSignature = 1024;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_profile_name(std::string_view name) {
    if (name.empty() || name.size() > 16) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

const std::string* string_of(const NbtValue& v) {
    return v.get_if<std::string>();
}

// The "profile" compound of 766 and later from a 1.8 "SkullOwner" compound.
NbtEntries profile_of(const NbtEntries& owner) {
    // The fields are gathered first and written after the loop, because what happens to a bad name
    // depends on whether an id or properties were found, and these may come later in the compound.
    std::optional<std::array<std::int32_t, 4>> id;
    const std::string* name = nullptr;
    NbtList properties;
    for (const auto& e : owner) {
        if (e.name == "Id") {
            // Takes the id as text or as four integers. Text that does not parse is ignored and
            // does not fail the profile.
            if (const auto* s = string_of(e.value)) {
                if (auto parsed = parse_uuid_to_int_array(*s)) id = *parsed;
            } else if (const auto* a = e.value.get_if<std::vector<std::int32_t>>();
                       a && a->size() == 4) {
                id = std::array<std::int32_t, 4>{(*a)[0], (*a)[1], (*a)[2], (*a)[3]};
            }
        } else if (e.name == "Name") {
            if (const auto* s = string_of(e.value); s && !s->empty()) name = s;
        } else if (e.name == "Properties") {
            const auto* keys = e.value.get_if<NbtEntries>();
            if (!keys) continue;
            // Each key holds a list of compounds, and each usable compound becomes one flat entry
            // that repeats the key as its name. Elements of the wrong type are skipped one by one.
            for (const auto& key : *keys) {
                if (properties.size() >= kMaxProperties) break;
                const auto* list = key.value.get_if<NbtList>();
                if (key.name.empty() || key.name.size() > 64 || !list) continue;
                for (const auto& element : *list) {
                    if (properties.size() >= kMaxProperties) break;
                    const auto* fields = element.get_if<NbtEntries>();
                    if (!fields) continue;
                    const std::string* value = nullptr;
                    const std::string* signature = nullptr;
                    for (const auto& f : *fields) {
                        const auto* s = string_of(f.value);
                        if (!s) continue;
                        if (f.name == "Value" || f.name == "value") value = s;
                        if (f.name == "Signature" || f.name == "signature") signature = s;
                    }
                    // An oversized value costs the whole property, an oversized signature only the
                    // signature.
                    if (!value || value->size() > kMaxPropertyValue) continue;
                    NbtEntries property{{"name", key.name}, {"value", *value}};
                    if (signature && signature->size() <= kMaxSignature)
                        property.push_back({"signature", *signature});
                    properties.emplace_back(std::move(property));
                }
            }
        }
    }
    NbtEntries profile;
    if (name) {
        // With an id or properties at hand, an invalid name is left out; it is cleaned up only
        // when the name is all there is. "Bad Name" alone becomes "BadName".
        if (is_profile_name(*name)) {
            profile.push_back({"name", *name});
        } else if (!id && properties.empty()) {
            if (auto clean = sanitize_profile_name(*name)) profile.push_back({"name", *clean});
        }
    }
    if (id) profile.push_back({"id", std::vector<std::int32_t>(id->begin(), id->end())});
    if (!properties.empty()) profile.push_back({"properties", std::move(properties)});
    return profile;
}

}  // namespace

// Accepts 32 hex digits, the 36-character dashed form, and that form in braces or after
// "urn:uuid:". Each wrapper is recognised by the exact total length, so 45 - 9 and 38 - 2 both
// leave 36.
std::optional<std::array<std::int32_t, 4>> parse_uuid_to_int_array(std::string_view text) {
    std::string_view t = trim_unicode_space(text);
    if (t.size() == 45 && t.starts_with("urn:uuid:")) t.remove_prefix(9);
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    if (t.size() != 32 && t.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t digits = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // In the 36-character form the four dashes have to stand exactly here. That leaves 32
        // digits, so digits / 2 never passes 15 and stays inside the array.
        if (t.size() == 36 && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (t[i] != '-') return std::nullopt;
            continue;
        }
        const int d = hex_digit(t[i]);
        if (d < 0) return std::nullopt;
        // The first digit of a pair ends up in the high half: "a5" goes to 0x0a, then 0xa5.
        bytes[digits / 2] = static_cast<std::uint8_t>(bytes[digits / 2] << 4 | d);
        ++digits;
    }
    std::array<std::int32_t, 4> out{};
    // Each word is big-endian: bytes 00 00 01 02 give 258, and ff ff ff ff gives -1.
    for (std::size_t w = 0; w < 4; ++w)
        out[w] = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[4 * w]) << 24 |
                                           std::uint32_t{bytes[4 * w + 1]} << 16 |
                                           std::uint32_t{bytes[4 * w + 2]} << 8 | bytes[4 * w + 3]);
    return out;
}

// Drops each byte outside printable ASCII, and with it the whole of a multi-byte UTF-8 character,
// and stops at 16. None means that nothing was left.
std::optional<std::string> sanitize_profile_name(std::string_view text) {
    if (is_profile_name(text)) return std::string(text);
    std::string kept;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) continue;
        kept.push_back(c);
        if (kept.size() == 16) break;
    }
    if (kept.empty()) return std::nullopt;
    return kept;
}

// Takes old and new spellings, with or without the prefix. Clients before 1.11 get the name back
// without the prefix and otherwise unchanged.
std::string legacy_mob_name_for_protocol(std::string_view name, std::int32_t protocol) {
    if (name.size() >= 10 && name.starts_with("minecraft:")) name.remove_prefix(10);
    if (protocol < v1_11) return std::string(name);
    // Kept out of the table because the answer depends on the protocol: the id changes at 1.16.
    if (name == "PigZombie" || name == "zombie_pigman")
        return protocol < v1_16 ? "minecraft:zombie_pigman" : "minecraft:zombified_piglin";
    for (const auto& row : kMobNames)
        if (row.legacy == name) return "minecraft:" + std::string(row.modern);
    // What is left only needs lowercase: "Creeper" becomes "minecraft:creeper", and a modern id
    // such as "cave_spider" just gains the prefix.
    std::string out = "minecraft:";
    out.reserve(10 + name.size());
    for (const char c : name) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    return out;
}

// True means the entry is settled here, either dropped or replaced by one in out; false leaves
// both e and out as they were.
bool skull_entry(NbtEntry& e, std::int32_t protocol, NbtEntries& out) {
    if (e.name == "Rot" || e.name == "SkullType") return protocol >= v1_13;
    if (e.name != "SkullOwner" || protocol < v1_16) return false;
    auto* owner = e.value.get_if<NbtEntries>();
    // Up to 1.20.3 the owner stays a compound and only a textual Id is turned into integers, in
    // place; text that does not parse stays as it is.
    if (protocol <= v1_20_3) {
        if (!owner) return false;
        for (auto& entry : *owner) {
            if (entry.name != "Id") continue;
            const auto* s = string_of(entry.value);
            if (!s) continue;
            if (auto id = parse_uuid_to_int_array(*s))
                entry.value = std::vector<std::int32_t>(id->begin(), id->end());
        }
        out.push_back(std::move(e));
        return true;
    }
    // Past this point the owner has to become a "profile". A bare string is taken as a name. If
    // cleaning leaves nothing, the entry is dropped without a replacement, and so is an owner
    // whose profile comes out empty.
    if (const auto* s = string_of(e.value)) {
        if (auto name = sanitize_profile_name(*s))
            out.push_back({"profile", NbtEntries{{"name", std::move(*name)}}});
        return true;
    }
    if (owner) {
        if (auto profile = profile_of(*owner); !profile.empty())
            out.push_back({"profile", std::move(profile)});
    }
    return true;
}

// Only stores the two entries, since they may come in either order and the result depends on both;
// complete() builds it after the last entry.
bool SpawnerState::entry(NbtEntry& e, std::int32_t protocol) {
    if (protocol < v1_9) return false;
    if (e.name == "EntityId") {
        if (auto* s = e.value.get_if<std::string>()) entity_id = std::move(*s);
        return true;
    }
    if (e.name == "SpawnData") {
        spawn_data = std::move(e.value);
        return true;
    }
    return false;
}

void SpawnerState::complete(std::int32_t protocol, NbtEntries& out) {
    if (protocol < v1_9) return;
    if (spawn_data && !spawn_data->get_if<NbtEntries>()) {
        out.push_back({"SpawnData", std::move(*spawn_data)});
        return;
    }
    NbtEntries entity;
    if (spawn_data) {
        auto& data = *spawn_data->get_if<NbtEntries>();
        // Accepts both layouts: entity fields directly in "SpawnData", or wrapped in "entity". A
        // wrapper that is not a compound yields an empty entity.
        const auto nested = std::find_if(data.begin(), data.end(),
                                         [](const NbtEntry& d) { return d.name == "entity"; });
        if (nested == data.end()) {
            entity = std::move(data);
        } else if (auto* inner = nested->value.get_if<NbtEntries>()) {
            entity = std::move(*inner);
        }
    } else if (!entity_id) {
        return;
    }
    bool has_id = false;
    for (auto& d : entity) {
        if (d.name != "id") continue;
        has_id = true;
        if (const auto* s = d.value.get_if<std::string>())
            d.value = legacy_mob_name_for_protocol(*s, protocol);
    }
    // "EntityId" is only the fallback. With EntityId "Creeper" and a "SpawnData" without an id, a
    // 1.11 client gets the id "minecraft:creeper".
    if (!has_id && entity_id)
        entity.push_back({"id", legacy_mob_name_for_protocol(*entity_id, protocol)});
    // From 1.18 the entity sits one level deeper, under "entity".
    if (protocol < v1_18)
        out.push_back({"SpawnData", std::move(entity)});
    else
        out.push_back({"SpawnData", NbtEntries{{"entity", std::move(entity)}}});
}

}  // namespace orvane::protocol::multiversion::chunk
