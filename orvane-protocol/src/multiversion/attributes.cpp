// Entity attributes for newer clients: 1.8 names to the 1.16 names or the
// registry ids of each client, and the attack-speed packet of legacy combat.
#include <array>

#include "clientbound_detail.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/multiversion/sounds.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::detail {

using namespace types::versions;

namespace {

// One attribute under its three spellings. canonical is the key for attribute_name_to_id, legacy
// goes to clients before 1.16 and namespaced to those from 1.16 until 1.20.5. The views point at
// string literals, so a pointer into the table stays usable after the lookup.
struct Attribute {
    std::string_view canonical;
    std::string_view legacy;      // 1.8
    std::string_view namespaced;  // 1.16
};

// Each namespaced entry must begin with the ten characters of "minecraft:", because recognise cuts
// them off by position before it compares.
constexpr std::array<Attribute, 11> kAttributes = {{
    {"max_health", "generic.maxHealth", "minecraft:generic.max_health"},
    {"movement_speed", "generic.movementSpeed", "minecraft:generic.movement_speed"},
    {"attack_damage", "generic.attackDamage", "minecraft:generic.attack_damage"},
    {"attack_speed", "generic.attackSpeed", "minecraft:generic.attack_speed"},
    {"knockback_resistance", "generic.knockbackResistance",
     "minecraft:generic.knockback_resistance"},
    {"follow_range", "generic.followRange", "minecraft:generic.follow_range"},
    {"armor", "generic.armor", "minecraft:generic.armor"},
    {"armor_toughness", "generic.armorToughness", "minecraft:generic.armor_toughness"},
    {"luck", "generic.luck", "minecraft:generic.luck"},
    {"jump_strength", "horse.jumpStrength", "minecraft:horse.jump_strength"},
    {"spawn_reinforcements", "zombie.spawnReinforcements", "minecraft:zombie.spawn_reinforcements"},
}};

// Returns a view into key, so the result lives only as long as the caller's string. A key without
// the prefix comes back whole.
std::string_view bare(std::string_view key) {
    constexpr std::string_view kPrefix = "minecraft:";
    return key.size() >= kPrefix.size() && key.starts_with(kPrefix) ? key.substr(kPrefix.size())
                                                                    : key;
}

// Accepts any of the three spellings, with or without the prefix: "max_health",
// "generic.maxHealth" and "minecraft:generic.max_health" all find the first row. On nullptr, arm
// falls back to the key it was given.
const Attribute* recognise(std::string_view key) {
    const std::string_view b = bare(key);
    for (const auto& a : kAttributes) {
        if (b == a.canonical || b == a.legacy || b == a.namespaced.substr(10)) return &a;
    }
    return nullptr;
}

// Turns the UUID into a resource name that is the same for the same UUID: two hex digits per byte,
// high half first, so byte 0x3f gives "3f".
void write_uuid_hex_id(PacketWriter& w, const common::Uuid& u) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id = "minecraft:mod_";
    for (auto byte : u.bytes) {
        id += kHex[byte >> 4];
        id += kHex[byte & 15];
    }
    w.write_string(id);
}

}  // namespace

// Before 1.20.5 attributes travel by name and every property is written, so the count comes
// straight from the input. From 1.20.5 they travel by registry id, and properties without an id
// have to be dropped before the count is written.
void arm(Out& o, const cbp::EntityProperties& p) {
    const std::int32_t pr = o.protocol;
    auto w = Out::writer(32 + p.properties.size() * 48);
    w.write_varint(p.entity_id);
    if (pr < v1_20_5) {
        // The count is a fixed four-byte integer before 1.17 and a VarInt from then on. The wrong
        // form would shift all the fields after it.
        if (pr < v1_17)
            w.write_i32(static_cast<std::int32_t>(p.properties.size()));
        else
            w.write_varint(static_cast<std::int32_t>(p.properties.size()));
        for (const auto& prop : p.properties) {
            const Attribute* a = recognise(prop.key);
            // Keys missing from the table are still sent: unchanged before 1.16, and passed
            // through sanitize_resource_location from 1.16, where names are namespaced ids.
            if (pr < v1_16)
                w.write_string(a ? a->legacy : std::string_view(prop.key));
            else if (a)
                w.write_string(a->namespaced);
            else
                w.write_string(sanitize_resource_location(prop.key));
            w.write_f64(prop.value);
            w.write_varint(static_cast<std::int32_t>(prop.modifiers.size()));
            for (const auto& m : prop.modifiers) {
                w.write_uuid(m.uuid);
                w.write_f64(m.amount);
                w.write_i8(m.operation);
            }
        }
        o.push(cb::EntityProperties, std::move(w));
        return;
    }
    // Holds pointers into p.properties, which stays alive and unchanged for the whole call.
    std::vector<std::pair<std::int32_t, const cbp::EntityProperty*>> known;
    known.reserve(p.properties.size());
    for (const auto& prop : p.properties) {
        const Attribute* a = recognise(prop.key);
        // A key outside the table may still be in the client's registry, so its bare form is tried
        // before the property is dropped.
        const auto id = attribute_name_to_id(pr, a ? a->canonical : bare(prop.key));
        if (id) known.emplace_back(*id, &prop);
    }
    // Nothing is pushed when all the properties were dropped. An input that was empty from the
    // start still sends a packet with a count of 0.
    if (!p.properties.empty() && known.empty()) return;
    w.write_varint(static_cast<std::int32_t>(known.size()));
    for (const auto& [id, prop] : known) {
        w.write_varint(id);
        w.write_f64(prop->value);
        w.write_varint(static_cast<std::int32_t>(prop->modifiers.size()));
        for (const auto& m : prop->modifiers) {
            // Only 1.20.5 has both numeric attribute ids and raw UUIDs for modifiers; later
            // clients get the name built from the UUID.
            if (pr == v1_20_5)
                w.write_uuid(m.uuid);
            else
                write_uuid_hex_id(w, m.uuid);
            w.write_f64(m.amount);
            w.write_i8(m.operation);
        }
    }
    o.push(cb::EntityProperties, std::move(w));
}

// Follows the layout of arm, with the same version limits, for a single attribute without
// modifiers. It returns the payload instead of pushing it.
Bytes encode_legacy_attack_speed_packet(std::int32_t protocol, std::int32_t entity_id) {
    auto w = PacketWriter::with_capacity(48);
    w.write_varint(entity_id);
    if (protocol < v1_17) {
        w.write_i32(1);
        w.write_string(protocol < v1_16 ? "generic.attackSpeed" : "minecraft:generic.attack_speed");
    } else if (protocol < v1_20_5) {
        w.write_varint(1);
        w.write_string("minecraft:generic.attack_speed");
    } else {
        w.write_varint(1);
        // If the registry lookup finds no id, 4 is written, so the entry announced by the count is
        // still there.
        w.write_varint(attribute_name_to_id(protocol, "attack_speed").value_or(4));
    }
    w.write_f64(1024.0);
    w.write_varint(0);
    return std::move(w).take();
}

}  // namespace orvane::protocol::multiversion::detail
