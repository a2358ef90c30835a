// Single registry entries whose fields are fixed records, and the name lists
// that decide which damage types and banner patterns a protocol has.
#include <algorithm>
#include <array>
#include <string>

#include "../items/component_io.hpp"
#include "orvane/protocol/multiversion/registry_codec.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::config_phase {

using namespace types::versions;

namespace {

// The types every protocol gets. Later ones belong in kAddedDamageTypes, since an extra name here
// would shift ids in the codec of older clients too.
constexpr std::array<std::string_view, 44> kBaseDamageTypes{
    "arrow",
    "bad_respawn_point",
    "cactus",
    "cramming",
    "dragon_breath",
    "drown",
    "dry_out",
    "explosion",
    "fall",
    "falling_anvil",
    "falling_block",
    "falling_stalactite",
    "fireball",
    "fireworks",
    "fly_into_wall",
    "freeze",
    "generic",
    "generic_kill",
    "hot_floor",
    "in_fire",
    "in_wall",
    "indirect_magic",
    "lava",
    "lightning_bolt",
    "magic",
    "mob_attack",
    "mob_attack_no_aggro",
    "mob_projectile",
    "on_fire",
    "out_of_world",
    "outside_border",
    "player_attack",
    "player_explosion",
    "sonic_boom",
    "stalagmite",
    "starve",
    "sting",
    "sweet_berry_bush",
    "thorns",
    "thrown",
    "trident",
    "unattributed_fireball",
    "wither",
    "wither_skull",
};

struct Added {
    std::int32_t from;
    std::string_view name;
};
// Order is free here, because damage_types_for_protocol sorts after adding.
constexpr std::array<Added, 7> kAddedDamageTypes{{
    {766, "spit"},
    {767, "campfire"},
    {767, "wind_charge"},
    {768, "ender_pearl"},
    {768, "mace_smash"},
    {774, "spear"},
    {776, "sulfur_cube_hot"},
}};

std::string prefixed(std::string_view prefix, std::string_view name) {
    std::string out(prefix);
    out += name;
    return out;
}

// A text component that the client translates: prefix trim_material.minecraft. with name iron
// gives the key trim_material.minecraft.iron.
NbtValue translated(std::string_view prefix, std::string_view name) {
    return NbtEntries{{"translate", prefixed(prefix, name)}};
}

}  // namespace

// The position is the chat type's id in the codec and its index in the registry packet, so entries
// must not be reordered. The parameter lists are ordered too, as they fill the placeholders of the
// translation in turn. The narration lists need not match the chat ones: team messages show three
// parameters but narrate two.
const std::array<ChatTypeDef, 7> kChatTypeDefs{{
    {"chat",
     "chat.type.text",
     {"sender", "content"},
     "chat.type.text.narrate",
     {"sender", "content"}},
    {"say_command",
     "chat.type.announcement",
     {"sender", "content"},
     "chat.type.text.narrate",
     {"sender", "content"}},
    {"msg_command_incoming",
     "commands.message.display.incoming",
     {"sender", "content"},
     "chat.type.text.narrate",
     {"sender", "content"}},
    {"msg_command_outgoing",
     "commands.message.display.outgoing",
     {"target", "content"},
     "chat.type.text.narrate",
     {"sender", "content"}},
    {"team_msg_command_incoming",
     "chat.type.team.text",
     {"target", "sender", "content"},
     "chat.type.text.narrate",
     {"sender", "content"}},
    {"team_msg_command_outgoing",
     "chat.type.team.sent",
     {"target", "sender", "content"},
     "chat.type.text.narrate",
     {"sender", "content"}},
    {"emote_command",
     "chat.type.emote",
     {"sender", "content"},
     "chat.type.emote",
     {"sender", "content"}},
}};

// Only message_id varies, and it is the entry's own name; scaling and exhaustion are the same for
// every type.
NbtEntries damage_type_fields_for_id(std::string_view name) {
    return {{"message_id", std::string(name)},
            {"scaling", "when_caused_by_living_non_player"},
            {"exhaustion", 0.0F}};
}

NbtValue chat_decoration_compound(std::string_view translation_key,
                                  std::span<const std::string_view> parameters) {
    NbtList params;
    for (const std::string_view p : parameters) params.emplace_back(std::string(p));
    return NbtEntries{{"translation_key", std::string(translation_key)},
                      {"parameters", std::move(params)}};
}

// Both halves share the decoration layout directly, with no decoration or priority level between.
NbtEntries chat_type_fields_for(const ChatTypeDef& s) {
    return {{"chat", chat_decoration_compound(s.chat_translation_key, s.chat_parameters)},
            {"narration",
             chat_decoration_compound(s.narration_translation_key, s.narration_parameters)}};
}

std::vector<std::string_view> damage_types_for_protocol(std::int32_t protocol) {
    std::vector<std::string_view> out(kBaseDamageTypes.begin(), kBaseDamageTypes.end());
    for (const Added& a : kAddedDamageTypes)
        if (protocol >= a.from) out.push_back(a.name);
    // Sorting mixes the additions in among the base types and shifts what follows. For 766
    // cramming is index 3, after arrow, bad_respawn_point and cactus; for 767 campfire takes 3 and
    // cramming becomes 4. The views point at string literals, so they stay valid after the return.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string_view> banner_patterns_for_protocol(std::int32_t protocol) {
    // The item codec reads patterns by the same registry order.
    const auto names = multiversion::banner_patterns_for_protocol(protocol);
    return {names.begin(), names.end()};
}

// All timelines share this body of 24000 ticks. The clock field appears from 775, together with
// the world_clock registry whose entry it names.
Bytes timeline_nbt(std::int32_t protocol) {
    NbtEntries e{{"period_ticks", std::int32_t{24000}}};
    if (protocol >= v26_1) e.push_back({"clock", "minecraft:overworld"});
    return encode_network_compound_for_protocol(e, 770);
}

// The sound goes by index and the description by name, so both have to come from the same row of
// the caller's table.
Bytes instrument_nbt(std::string_view name, std::uint32_t index) {
    return encode_network_compound_for_protocol(
        {{"sound_event", "minecraft:item.goat_horn.sound." + std::to_string(index)},
         {"use_duration", 7.0F},
         {"range", 256.0F},
         {"description", translated("instrument.minecraft.", name)}},
        770);
}

// Song and description differ by name; the length of 180 seconds and the comparator output of 1
// are the same for all songs.
Bytes jukebox_song_nbt(std::string_view name) {
    return encode_network_compound_for_protocol(
        {{"sound_event", prefixed("minecraft:music_disc.", name)},
         {"description", translated("jukebox_song.minecraft.", name)},
         {"length_in_seconds", 180.0F},
         {"comparator_output", std::int32_t{1}}},
        770);
}

Bytes trim_material_nbt(std::int32_t protocol, const TrimMaterialDef& m) {
    NbtEntries e;
    if (protocol >= v26_3) {
        e.push_back({"palette_id", prefixed("minecraft:trim/", m.name)});
    } else {
        e.push_back({"asset_name", std::string(m.name)});
        // The two bounds differ by one protocol: 769 still gets the ingredient but no longer the
        // index. So 768 has asset_name, ingredient and item_model_index, 769 has the first two,
        // and 770 has asset_name only. The description follows in every case.
        if (protocol <= v1_21_4) e.push_back({"ingredient", std::string(m.ingredient)});
        if (protocol < v1_21_4) e.push_back({"item_model_index", m.item_model_index});
    }
    e.push_back({"description", translated("trim_material.minecraft.", m.name)});
    return encode_network_compound_for_protocol(e, 770);
}

Bytes banner_pattern_nbt(std::string_view name) {
    return encode_network_compound_for_protocol(
        {{"asset_id", prefixed("minecraft:", name)},
         {"translation_key", prefixed("block.minecraft.banner.", name)}},
        770);
}

// For cold, 774 gets minecraft:entity/chicken/cold_chicken, and 775 gets
// minecraft:entity/chicken/chicken_cold plus a _baby path.
Bytes chicken_variant_nbt(std::int32_t protocol, std::string_view name) {
    NbtEntries e;
    if (protocol >= v26_1) {
        const std::string asset = prefixed("minecraft:entity/chicken/chicken_", name);
        e.push_back({"asset_id", asset});
        e.push_back({"baby_asset_id", asset + "_baby"});
    } else {
        e.push_back({"asset_id", prefixed("minecraft:entity/chicken/", name) + "_chicken"});
    }
    // Only the cold chicken names a model; the field is left out for the others.
    if (name == "cold") e.push_back({"model", "cold"});
    return encode_network_compound_for_protocol(e, 770);
}

Bytes decorated_pot_pattern_nbt(std::string_view name) {
    return encode_network_compound_for_protocol(
        {{"asset_id", prefixed("minecraft:", name) + "_pottery_pattern"}}, 770);
}

// Every enchantment gets the same numbers and an empty supported_items list; only the description
// differs. Costs grow by 11 per level above the first, so level 3 has a minimum of 1 + 2 * 11 = 23
// and a maximum of 21 + 22 = 43.
Bytes minimal_enchantment_nbt(std::string_view name) {
    return encode_network_compound_for_protocol(
        {{"description", translated("enchantment.minecraft.", name)},
         {"supported_items", NbtList{}},
         {"weight", std::int32_t{10}},
         {"max_level", std::int32_t{5}},
         {"min_cost", NbtEntries{{"base", std::int32_t{1}}, {"per_level_above_first", 11}}},
         {"max_cost", NbtEntries{{"base", std::int32_t{21}}, {"per_level_above_first", 11}}},
         {"anvil_cost", std::int32_t{1}},
         {"slots", NbtList{NbtValue("any")}}},
        770);
}

// The registry packets pass true and get the form without a root name; false gives the older form
// with an empty one. The fields are identical.
Bytes damage_type_nbt_for_id(std::string_view name, bool network) {
    const NbtEntries e = damage_type_fields_for_id(name);
    return network ? encode_network_compound_for_protocol(e, 770)
                   : encode_named_compound_for_protocol("", e, 47);
}

// The id is written out explicitly in this codec form, whereas in the registry packets the
// position alone decides it.
NbtValue codec_entry(std::string_view name, std::int32_t id, NbtEntries element) {
    return NbtEntries{{"name", std::string(name)}, {"id", id}, {"element", std::move(element)}};
}

}  // namespace orvane::protocol::multiversion::config_phase
