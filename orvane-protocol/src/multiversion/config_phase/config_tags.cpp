// The configuration-phase tags: fixed lists mapped into each protocol's ids,
// built once per protocol (capped at 779) and shared.
#include <algorithm>
#include <array>
#include <string>

#include "config_phase/shared_cache.hpp"
#include "config_phase/tag_names.hpp"
#include "orvane/protocol/multiversion/config_phase.hpp"
#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/registry_codec.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::config_phase {

using namespace types::versions;

namespace {

// Adds the minecraft: namespace, so the tables below hold bare names: "arrows" becomes
// "minecraft:arrows". A name that already carries a namespace would get a second one.
std::string named(std::string_view name) {
    std::string out = "minecraft:";
    out += name;
    return out;
}

// Copies the lookup's unsigned ids into the signed vector that Tag takes. The braces pick the
// vector's iterator-range constructor, because the iterators themselves cannot convert to int32.
// An empty span gives an empty vector, and the tag is still sent with no members.
std::vector<std::int32_t> to_ids(std::span<const std::uint32_t> ids) {
    return {ids.begin(), ids.end()};
}

// One row of the entity tag table. The row is used when the protocol is at least from, so 0 means
// it goes to every protocol the builder handles.
struct EntityTag {
    std::string_view name;
    std::vector<std::string_view> members;
    std::int32_t from;
};

// Built on the first call and then reused. Row order is the order of the tags in the packet. Rows
// with an empty member list are deliberate entries: the tag name still goes out, with whatever
// collect_entity_tag_ids returns for no members.
const std::vector<EntityTag>& entity_tags() {
    static const std::vector<EntityTag> tags{
        {"arrows", {"arrow", "spectral_arrow"}, 0},
        {"sensitive_to_bane_of_arthropods",
         {"spider", "cave_spider", "silverfish", "endermite"},
         0},
        {"sensitive_to_impaling", {"squid", "guardian", "elder_guardian"}, 0},
        {"sensitive_to_smite",
         {"zombie", "skeleton", "wither", "wither_skeleton", "zombie_villager", "zombified_piglin",
          "zombie_horse", "skeleton_horse"},
         0},
        {"can_equip_harness", {}, 778},
        {"can_equip_saddle",
         {"horse", "skeleton_horse", "zombie_horse", "donkey", "mule", "pig"},
         778},
        {"can_wear_horse_armor", {"horse", "zombie_horse"}, 778},
        {"can_wear_nautilus_armor", {}, 778},
    };
    return tags;
}

// Collects the block tags for one protocol: first the two name lists that every protocol gets,
// then the additions of each later version. The version checks are cumulative, so a protocol that
// passes v26_4 also gets everything added for the versions before it.
std::vector<Tag> block_tags(std::int32_t p) {
    std::vector<Tag> tags;
    // General block tags and mining tags come from two different lookups, so a name has to sit in
    // the list that matches its lookup.
    for (const std::string_view name : kBlockTagNames)
        tags.push_back({named(name), to_ids(block_tag_ids(p, name))});
    for (const std::string_view name : kMiningTagNames)
        tags.push_back({named(name), to_ids(mining_block_tag_ids(p, name))});
    tags.push_back({named("sword_efficient"), to_ids(mining_block_tag_ids(p, "sword_efficient"))});
    if (p >= v1_20_5) {
        for (const std::string_view name :
             {"incorrect_for_diamond_tool", "incorrect_for_gold_tool", "incorrect_for_iron_tool",
              "incorrect_for_netherite_tool", "incorrect_for_stone_tool",
              "incorrect_for_wooden_tool"})
            tags.push_back({named(name), to_ids(mining_block_tag_ids(p, name))});
    }
    // These tags are announced without members: the client learns the name, but no block belongs
    // to it.
    if (p >= v1_21) tags.push_back({named("blocks_wind_charge_explosions"), {}});
    if (p >= v1_21_9) tags.push_back({named("lightning_rods"), {}});
    if (p >= v26_4) {
        // The copper tier borrows the stone tier's list, so a change to the stone ids changes both
        // tags.
        tags.push_back({named("incorrect_for_copper_tool"),
                        to_ids(mining_block_tag_ids(p, "incorrect_for_stone_tool"))});
        // The shears tags reuse the ids of the plain leaves and wool tags under new names, which
        // keeps both pairs in step.
        tags.push_back(
            {named("shears_extreme_breaking_speed"), to_ids(block_tag_ids(p, "leaves"))});
        tags.push_back({named("shears_major_breaking_speed"), to_ids(block_tag_ids(p, "wool"))});
        tags.push_back({named("shears_minor_breaking_speed"), {}});
        tags.push_back({named("sword_instantly_mines"), {}});
    }
    return tags;
}

// 1.8 item lists the item tags are made of.
using Items = std::vector<std::int16_t>;
const Items kSwords{268, 272, 267, 283, 276};
// Starts with the five ids of kSwords and adds five more. Those last five also appear in
// kMiningLoot, which matters when the lists are joined in durability_items.
const Items kWeapons{268, 272, 267, 283, 276, 271, 275, 258, 286, 279};
// Four groups of five ids, in the order head, chest, legs, feet. The same groups are written out
// again in the head_armor, chest_armor, leg_armor and foot_armor rows of item_tags, so a change
// here needs the same change there.
const Items kArmour{298, 302, 306, 314, 310, 299, 303, 307, 315, 311,
                    300, 304, 308, 316, 312, 301, 305, 309, 317, 313};
const Items kMiningLoot{270, 274, 257, 285, 278, 271, 275, 258, 286, 279,
                        269, 273, 256, 284, 277, 290, 291, 292, 294, 293};

// Joins weapons, tools, armour and four single items into one list without repeats: 10 + 15 + 20 +
// 4 = 49 ids.
Items durability_items() {
    Items out = kWeapons;
    // This is kMiningLoot without 271, 275, 258, 286 and 279, which kWeapons has already supplied.
    // Appending kMiningLoot whole would list those five twice.
    for (const std::int16_t i :
         {270, 274, 257, 285, 278, 269, 273, 256, 284, 277, 290, 291, 292, 294, 293})
        out.push_back(i);
    out.insert(out.end(), kArmour.begin(), kArmour.end());
    for (const std::int16_t i : {261, 346, 359, 259}) out.push_back(i);
    return out;
}

// One row of an item tag table, with its members given as 1.8 item ids. Both bounds are inclusive,
// and the default upper bound of 1 << 30 lies far above any protocol number used here, so it acts
// as no upper limit.
struct ItemTag {
    std::string_view name;
    Items items;
    std::int32_t from;
    std::int32_t to = 1 << 30;
};

// Builds the item tags for one protocol by filtering the table on its version range and mapping
// each row's 1.8 ids through collect_item_tag_ids. The table is rebuilt on each call, a cost the
// cached entry point keeps from repeating for every packet.
std::vector<Tag> item_tags(std::int32_t p) {
    // Works on a copy, because 359 belongs in enchantable/mining but not in
    // enchantable/mining_loot, which uses the shared list unchanged.
    Items mining_tools = kMiningLoot;
    mining_tools.push_back(359);
    const Items durability = durability_items();
    const std::vector<ItemTag> table{
        {"arrows", {262}, 766},
        {"enchantable/armor", kArmour, 766},
        {"enchantable/bow", {261}, 766},
        {"enchantable/chest_armor", {299, 303, 307, 315, 311}, 766},
        {"enchantable/crossbow", {}, 766},
        {"enchantable/durability", durability, 766},
        {"enchantable/equippable", kArmour, 766},
        {"enchantable/fire_aspect", kSwords, 766},
        {"enchantable/fishing", {346}, 766},
        {"enchantable/foot_armor", {301, 305, 309, 317, 313}, 766},
        {"enchantable/head_armor", {298, 302, 306, 314, 310}, 766},
        {"enchantable/leg_armor", {300, 304, 308, 316, 312}, 766},
        {"enchantable/mace", {}, 766},
        {"enchantable/mining", mining_tools, 766},
        {"enchantable/mining_loot", kMiningLoot, 766},
        {"enchantable/sharp_weapon", kWeapons, 766},
        {"enchantable/trident", {}, 766},
        {"enchantable/vanishing", durability, 766},
        {"enchantable/weapon", kWeapons, 766},
        {"enchantable/sword", kSwords, 766, 773},
        {"enchantable/lunge", {}, 774},
        {"enchantable/melee_weapon", kWeapons, 774},
        {"enchantable/sweeping", kSwords, 774},
    };
    std::vector<Tag> tags;
    // The ranges let one tag give way to others: at 773 enchantable/sword is sent, while at 774 it
    // is left out and lunge, melee_weapon and sweeping take its place.
    for (const ItemTag& t : table)
        if (p >= t.from && p <= t.to)
            tags.push_back({named(t.name), collect_item_tag_ids(p, t.items)});
    if (p >= v26_4) {
        std::vector<std::int32_t> planks;
        // Maps item 5 with each damage value from 0 to 5 to a separate id. Here the members differ
        // by damage value, which the plain id lists in the tables cannot express.
        for (std::int16_t damage = 0; damage <= 5; ++damage) {
            const std::int32_t wire = item_to_wire(p, 5, damage);
            // A result of 0 is treated as no item and skipped. The search drops repeats, so if two
            // damage values map to the same id it is listed once, at its first place.
            if (wire != 0 && std::find(planks.begin(), planks.end(), wire) == planks.end())
                planks.push_back(wire);
        }
        tags.push_back({named("wooden_tool_materials"), std::move(planks)});
        const std::vector<ItemTag> repairs{
            {"stone_tool_materials", {4}, 778},     {"copper_tool_materials", {}, 778},
            {"iron_tool_materials", {265}, 778},    {"gold_tool_materials", {266}, 778},
            {"diamond_tool_materials", {264}, 778}, {"netherite_tool_materials", {}, 778},
            {"repairs_leather_armor", {334}, 778},  {"repairs_chain_armor", {265}, 778},
            {"repairs_copper_armor", {}, 778},      {"repairs_iron_armor", {265}, 778},
            {"repairs_gold_armor", {266}, 778},     {"repairs_diamond_armor", {264}, 778},
            {"repairs_netherite_armor", {}, 778},   {"repairs_turtle_helmet", {}, 778},
            {"repairs_wolf_armor", {}, 778},
        };
        // Adds every row of the table, so the enclosing version check alone decides when these
        // tags are sent.
        for (const ItemTag& t : repairs)
            tags.push_back({named(t.name), collect_item_tag_ids(p, t.items)});
    }
    return tags;
}

// Positions of the members in a name list; members it lacks are left out.
std::vector<std::int32_t> positions(const std::vector<std::string_view>& list,
                                    std::initializer_list<std::string_view> members) {
    // The result follows the order of members, not of the list, and each value is a zero-based
    // index that serves as the registry id. Looking up {"b", "x", "a"} in {"a", "b"} gives {1, 0}.
    // Dropping absent names lets one member list serve versions with different registries.
    std::vector<std::int32_t> out;
    for (const std::string_view m : members) {
        const auto it = std::find(list.begin(), list.end(), m);
        if (it != list.end()) out.push_back(static_cast<std::int32_t>(it - list.begin()));
    }
    return out;
}

// Kept in alphabetical order, and the order is significant: an entry's place, after version
// filtering, is its id in the tags. Inserting a name shifts the id of everything after it, so a
// name that only newer versions know also needs a condition in enchantments_for_protocol. The size
// must be raised too, since too many names fail to compile and too few leave empty names at the
// end.
constexpr std::array<std::string_view, 43> kEnchantments{
    "aqua_affinity",
    "bane_of_arthropods",
    "binding_curse",
    "blast_protection",
    "breach",
    "channeling",
    "density",
    "depth_strider",
    "efficiency",
    "feather_falling",
    "fire_aspect",
    "fire_protection",
    "flame",
    "fortune",
    "frost_walker",
    "impaling",
    "infinity",
    "knockback",
    "looting",
    "loyalty",
    "luck_of_the_sea",
    "lunge",
    "lure",
    "mending",
    "multishot",
    "piercing",
    "power",
    "projectile_protection",
    "protection",
    "punch",
    "quick_charge",
    "respiration",
    "riptide",
    "sharpness",
    "silk_touch",
    "smite",
    "soul_speed",
    "sweeping_edge",
    "swift_sneak",
    "thorns",
    "unbreaking",
    "vanishing_curse",
    "wind_burst",
};

// Ids are positions in the list for this protocol, so the same tag can carry different numbers.
// The curse tag is {2, 41} when lunge is in the list and {2, 40} when it is not, because
// vanishing_curse comes after lunge.
std::vector<Tag> enchantment_tags(std::int32_t p) {
    const auto list = enchantments_for_protocol(p);
    std::vector<std::int32_t> all(list.size());
    // Fills in 0, 1, 2 and so on, so tooltip_order names every enchantment of this protocol in
    // list order.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int32_t>(i);
    return {
        {named("curse"), positions(list, {"binding_curse", "vanishing_curse"})},
        {named("tooltip_order"), std::move(all)},
        {named("exclusive_set/armor"),
         positions(list,
                   {"protection", "fire_protection", "blast_protection", "projectile_protection"})},
        {named("exclusive_set/boots"), positions(list, {"depth_strider", "frost_walker"})},
        {named("exclusive_set/bow"), positions(list, {"infinity", "mending"})},
        {named("exclusive_set/crossbow"), positions(list, {"multishot", "piercing"})},
        {named("exclusive_set/damage"), positions(list, {"sharpness", "smite", "bane_of_arthropods",
                                                         "impaling", "density", "breach"})},
        {named("exclusive_set/mining"), positions(list, {"fortune", "silk_touch"})},
        {named("exclusive_set/riptide"), positions(list, {"channeling", "loyalty"})},
    };
}

// Resolves each tag against the damage types of this protocol. The member lists may name types
// that a given version lacks, since positions drops them, so no version checks are needed here. A
// tag whose members are all missing is still sent, empty.
std::vector<Tag> damage_tags(std::int32_t p) {
    const auto list = damage_types_for_protocol(p);
    // Holds list by reference, so it must not outlive this function.
    const auto t = [&](std::string_view name, std::initializer_list<std::string_view> members) {
        return Tag{named(name), positions(list, members)};
    };
// A macro, because the names must be spliced into two brace lists: bypasses_armor takes these 19
// alone, and bypasses_shield puts two more in front of them. It is undefined again after the table
// so that it does not reach later code.
#define ORVANE_BYPASSES_ARMOR                                                              \
    "on_fire", "in_wall", "cramming", "drown", "fly_into_wall", "generic", "wither",       \
        "dragon_breath", "starve", "fall", "ender_pearl", "freeze", "stalagmite", "magic", \
        "indirect_magic", "out_of_world", "generic_kill", "sonic_boom", "outside_border"
    std::vector<Tag> tags{
        t("damages_helmet", {"falling_anvil", "falling_block", "falling_stalactite"}),
        t("bypasses_armor", {ORVANE_BYPASSES_ARMOR}),
        t("bypasses_shield", {"falling_anvil", "falling_stalactite", ORVANE_BYPASSES_ARMOR}),
        t("bypasses_invulnerability", {"out_of_world", "generic_kill"}),
        t("bypasses_cooldown", {}),
        t("bypasses_effects", {"starve"}),
        t("bypasses_resistance", {"out_of_world", "generic_kill"}),
        t("bypasses_enchantments", {"sonic_boom"}),
        t("is_fire", {"in_fire", "campfire", "on_fire", "lava", "hot_floor",
                      "unattributed_fireball", "fireball"}),
        t("is_projectile",
          {"arrow", "trident", "mob_projectile", "unattributed_fireball", "fireball",
           "wither_skull", "thrown", "spit", "wind_charge", "fireworks"}),
        t("witch_resistant_to", {"magic", "indirect_magic", "sonic_boom", "thorns"}),
        t("is_explosion", {"fireworks", "explosion", "player_explosion", "bad_respawn_point"}),
        t("is_fall", {"fall", "ender_pearl", "stalagmite"}),
        t("is_drowning", {"drown"}),
        t("is_freezing", {"freeze"}),
        t("is_lightning", {"lightning_bolt"}),
        t("no_anger", {"mob_attack_no_aggro"}),
        t("no_impact", {"drown"}),
        t("always_most_significant_fall", {"out_of_world"}),
        t("wither_immune_to", {"drown"}),
        t("ignites_armor_stands", {"in_fire", "campfire"}),
        t("burns_armor_stands", {"on_fire"}),
        t("avoids_guardian_thorns",
          {"magic", "thorns", "fireworks", "explosion", "player_explosion", "bad_respawn_point"}),
        t("always_triggers_silverfish", {"magic"}),
        t("always_hurts_ender_dragons",
          {"fireworks", "explosion", "player_explosion", "bad_respawn_point"}),
        t("no_knockback", {"explosion",
                           "player_explosion",
                           "bad_respawn_point",
                           "in_fire",
                           "lightning_bolt",
                           "on_fire",
                           "lava",
                           "hot_floor",
                           "in_wall",
                           "cramming",
                           "drown",
                           "starve",
                           "cactus",
                           "fall",
                           "ender_pearl",
                           "fly_into_wall",
                           "out_of_world",
                           "generic",
                           "magic",
                           "wither",
                           "dragon_breath",
                           "dry_out",
                           "sweet_berry_bush",
                           "freeze",
                           "generic_kill",
                           "outside_border",
                           "campfire"}),
        t("always_kills_armor_stands",
          {"arrow", "trident", "fireball", "wither_skull", "wind_charge"}),
        t("can_break_armor_stand", {"player_attack", "player_explosion"}),
        t("bypasses_wolf_armor",
          {"in_fire",        "on_fire",      "lava",         "hot_floor",      "in_wall",
           "cramming",       "drown",        "starve",       "fall",           "ender_pearl",
           "fly_into_wall",  "out_of_world", "generic",      "magic",          "wither",
           "dragon_breath",  "freeze",       "generic_kill", "outside_border", "sonic_boom",
           "indirect_magic", "thorns"}),
        t("is_player_attack", {"player_attack", "mace_smash", "spear"}),
        t("burn_from_stepping", {"campfire", "hot_floor"}),
        t("panic_causes", {"arrow",          "cactus",
                           "dragon_breath",  "explosion",
                           "fireball",       "fireworks",
                           "freeze",         "hot_floor",
                           "in_fire",        "indirect_magic",
                           "lava",           "lightning_bolt",
                           "magic",          "mob_attack",
                           "mob_projectile", "on_fire",
                           "player_attack",  "player_explosion",
                           "sonic_boom",     "spit",
                           "sting",          "sweet_berry_bush",
                           "thorns",         "thrown",
                           "trident",        "unattributed_fireball",
                           "wind_charge",    "wither",
                           "wither_skull",   "campfire",
                           "mace_smash",     "spear"}),
        t("panic_environmental_causes", {"cactus", "freeze", "hot_floor", "in_fire", "lava",
                                         "lightning_bolt", "on_fire", "campfire"}),
        t("mace_smash", {"mace_smash"}),
    };
#undef ORVANE_BYPASSES_ARMOR
    return tags;
}

// The cache is created on first use, which avoids depending on the order in which static objects
// are initialised.
SharedCache<std::int32_t, cbc::UpdateTags>& tags_cache() {
    static SharedCache<std::int32_t, cbc::UpdateTags> cache;
    return cache;
}

}  // namespace

// Defines the enchantment order from which the tag ids are taken, so a registry sent for the same
// protocol must list its entries in this order. Below v1_21_11 lunge is left out and later names
// move up by one: lure is 21 there and 22 from v1_21_11 on. The views point at string literals and
// stay valid after the vector is gone.
std::vector<std::string_view> enchantments_for_protocol(std::int32_t protocol) {
    std::vector<std::string_view> out;
    for (const std::string_view e : kEnchantments)
        if (protocol >= v1_21_11 || e != "lunge") out.push_back(e);
    return out;
}

// Assembles the whole packet, one registry after another, adding a registry only from the version
// that has it. At v1_20_5, for example, the packet holds fluid, block, entity_type, item and
// damage_type, while enchantment joins at v1_21.
cbc::UpdateTags build_update_tags_packet_uncached(std::int32_t p) {
    cbc::UpdateTags packet;
    packet.registries.push_back({"minecraft:fluid",
                                 {{named("lava"), to_ids(resolved_fluid_tag_ids(p, "lava"))},
                                  {named("water"), to_ids(resolved_fluid_tag_ids(p, "water"))}}});
    packet.registries.push_back({"minecraft:block", block_tags(p)});
    RegistryTags entities{"minecraft:entity_type", {}};
    for (const EntityTag& t : entity_tags())
        if (p >= t.from)
            entities.tags.push_back({named(t.name), collect_entity_tag_ids(p, t.members)});
    packet.registries.push_back(std::move(entities));
    if (p >= v1_20_5) packet.registries.push_back({"minecraft:item", item_tags(p)});
    if (p >= v1_21) packet.registries.push_back({"minecraft:enchantment", enchantment_tags(p)});
    if (p >= v1_20_5) packet.registries.push_back({"minecraft:damage_type", damage_tags(p)});
    if (p >= v1_21_11) {
        // The ids 0 to 3 are fixed positions, not looked up by name, so they hold only while the
        // timeline registry keeps its first four entries in the same order.
        packet.registries.push_back({"minecraft:timeline",
                                     {{named("in_overworld"), {0, 1, 2, 3}},
                                      {named("in_nether"), {}},
                                      {named("in_end"), {}},
                                      {named("universal"), {}}}});
    }
    if (p >= v26_1) {
        // Id 0 is likewise a fixed position, here in the banner pattern registry. The pattern_item
        // tags that follow are sent by name only, with no members.
        RegistryTags banners{"minecraft:banner_pattern", {{named("no_item_required"), {0}}}};
        for (const std::string_view n :
             {"pattern_item/flower", "pattern_item/creeper", "pattern_item/skull",
              "pattern_item/mojang", "pattern_item/globe", "pattern_item/piglin",
              "pattern_item/flow", "pattern_item/guster", "pattern_item/field_masoned",
              "pattern_item/bordure_indented"})
            banners.tags.push_back({named(n), {}});
        packet.registries.push_back(std::move(banners));
    }
    return packet;
}

std::shared_ptr<const cbc::UpdateTags> build_update_tags_packet_cached(std::int32_t p) {
    // The key is capped, so protocols above the newest listed one share a single entry: with the
    // cap at 779, both 780 and 790 use key 779. The packet is const because it is shared between
    // callers.
    return tags_cache().get_or_build(std::min(p, kNewestListedProtocol),
                                     [p] { return build_update_tags_packet_uncached(p); });
}

// Returns a full copy that the caller may change without touching the cached packet. Code that
// only reads should take the shared pointer instead and avoid copying every tag list.
cbc::UpdateTags build_update_tags_packet(std::int32_t p) {
    return *build_update_tags_packet_cached(p);
}

}  // namespace orvane::protocol::multiversion::config_phase
