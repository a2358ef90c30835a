// The configuration-phase tags: fixed lists mapped into each protocol's ids,
// built once per protocol (capped at 779) and shared.
#include <algorithm>
#include <array>
#include <string>

#include "config_phase/shared_cache.hpp"
#include "config_phase/tag_names.hpp"
#include "orvane/protocol/multiversion/config_phase.hpp"
#include "orvane/protocol/multiversion/item_tables.hpp"

namespace orvane::protocol::multiversion::config_phase {

namespace {

std::string named(std::string_view name) {
    std::string out = "minecraft:";
    out += name;
    return out;
}

std::vector<std::int32_t> to_ids(std::span<const std::uint32_t> ids) {
    return {ids.begin(), ids.end()};
}

struct EntityTag {
    std::string_view name;
    std::vector<std::string_view> members;
    std::int32_t from;
};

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

std::vector<Tag> block_tags(std::int32_t p) {
    std::vector<Tag> tags;
    for (const std::string_view name : kBlockTagNames)
        tags.push_back({named(name), to_ids(block_tag_ids(p, name))});
    for (const std::string_view name : kMiningTagNames)
        tags.push_back({named(name), to_ids(mining_block_tag_ids(p, name))});
    tags.push_back({named("sword_efficient"), to_ids(mining_block_tag_ids(p, "sword_efficient"))});
    if (p >= 766) {
        for (const std::string_view name :
             {"incorrect_for_diamond_tool", "incorrect_for_gold_tool", "incorrect_for_iron_tool",
              "incorrect_for_netherite_tool", "incorrect_for_stone_tool",
              "incorrect_for_wooden_tool"})
            tags.push_back({named(name), to_ids(mining_block_tag_ids(p, name))});
    }
    if (p >= 767) tags.push_back({named("blocks_wind_charge_explosions"), {}});
    if (p >= 773) tags.push_back({named("lightning_rods"), {}});
    if (p >= 778) {
        tags.push_back({named("incorrect_for_copper_tool"),
                        to_ids(mining_block_tag_ids(p, "incorrect_for_stone_tool"))});
        tags.push_back(
            {named("shears_extreme_breaking_speed"), to_ids(block_tag_ids(p, "leaves"))});
        tags.push_back({named("shears_major_breaking_speed"), to_ids(block_tag_ids(p, "wool"))});
        tags.push_back({named("shears_minor_breaking_speed"), {}});
        tags.push_back({named("sword_instantly_mines"), {}});
    }
    return tags;
}

SharedCache<std::int32_t, cbc::UpdateTags>& tags_cache() {
    static SharedCache<std::int32_t, cbc::UpdateTags> cache;
    return cache;
}

}  // namespace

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
    return packet;
}

std::shared_ptr<const cbc::UpdateTags> build_update_tags_packet_cached(std::int32_t p) {
    return tags_cache().get_or_build(std::min(p, 779),
                                     [p] { return build_update_tags_packet_uncached(p); });
}

cbc::UpdateTags build_update_tags_packet(std::int32_t p) {
    return *build_update_tags_packet_cached(p);
}

}  // namespace orvane::protocol::multiversion::config_phase
