// The play-state update-tags payload of clients without a configuration
// phase (393 to 763), built once per protocol and shared.
#include <algorithm>
#include <array>
#include <string>

#include "config_phase/shared_cache.hpp"
#include "config_phase/tag_names.hpp"
#include "orvane/protocol/multiversion/blocks.hpp"
#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/tags.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::config_phase {

using namespace types::versions;

namespace {

// First and last protocol served, both included; in_range and with it the cache rest on these two.
constexpr std::int32_t kFirst = types::versions::v1_13;
constexpr std::int32_t kLast = types::versions::v1_20;

// Named so the client knows them; their contents are not sent.
constexpr std::array<std::string_view, 74> kEmptyBlockTagNames{
    "acacia_logs",
    "ancient_city_replaceable",
    "bamboo_plantable_on",
    "base_stone_nether",
    "base_stone_overworld",
    "beacon_base_blocks",
    "bee_growables",
    "beehives",
    "birch_logs",
    "campfires",
    "candle_cakes",
    "candles",
    "cave_vines",
    "coal_ores",
    "copper_ores",
    "coral_blocks",
    "coral_plants",
    "corals",
    "crimson_stems",
    "crops",
    "crystal_sound_blocks",
    "dark_oak_logs",
    "deepslate_ore_replaceables",
    "diamond_ores",
    "dragon_immune",
    "dripstone_replaceable_blocks",
    "emerald_ores",
    "enderman_holdable",
    "features_cannot_replace",
    "flower_pots",
    "flowers",
    "geode_invalid_blocks",
    "gold_ores",
    "guarded_by_piglins",
    "hoglin_repellents",
    "inside_step_sound_blocks",
    "iron_ores",
    "jungle_logs",
    "lapis_ores",
    "lava_pool_stone_cannot_replace",
    "lava_pool_stone_replaceables",
    "logs_that_burn",
    "lush_ground_replaceable",
    "mangrove_logs_can_grow_through",
    "mangrove_roots_can_grow_through",
    "moss_replaceable",
    "mushroom_grow_block",
    "nether_carver_replaceables",
    "non_flammable_wood",
    "nylium",
    "oak_logs",
    "occludes_vibration_signals",
    "overworld_carver_replaceables",
    "piglin_repellents",
    "prevent_mob_spawning_inside",
    "redstone_ores",
    "shulker_boxes",
    "small_dripleaf_placeable",
    "small_flowers",
    "soul_fire_base_blocks",
    "spruce_logs",
    "stone_bricks",
    "stone_ore_replaceables",
    "strider_warm_blocks",
    "tall_flowers",
    "underwater_bonemeals",
    "unstable_bottom_center",
    "valid_spawn",
    "wall_corals",
    "wall_post_override",
    "warped_stems",
    "wart_blocks",
    "wither_immune",
    "wither_summon_base_blocks",
};

// Of these names only "arrows" is sent with ids; the rest go out with empty lists. The list uses
// the older name "carpets", which item_tags renames for newer clients.
constexpr std::array<std::string_view, 69> kItemTagNames{
    "acacia_logs",
    "anvil",
    "arrows",
    "axolotl_tempt_items",
    "banners",
    "beacon_payment_items",
    "beds",
    "birch_logs",
    "boats",
    "buttons",
    "candles",
    "carpets",
    "cluster_max_harvestables",
    "coal_ores",
    "coals",
    "copper_ores",
    "creeper_drop_music_discs",
    "crimson_stems",
    "dark_oak_logs",
    "diamond_ores",
    "doors",
    "emerald_ores",
    "fences",
    "fishes",
    "flowers",
    "fox_food",
    "freeze_immune_wearables",
    "gold_ores",
    "ignored_by_piglin_babies",
    "iron_ores",
    "jungle_logs",
    "lapis_ores",
    "leaves",
    "lectern_books",
    "logs",
    "logs_that_burn",
    "music_discs",
    "non_flammable_wood",
    "oak_logs",
    "occludes_vibration_signals",
    "piglin_food",
    "piglin_loved",
    "piglin_repellents",
    "planks",
    "rails",
    "redstone_ores",
    "sand",
    "saplings",
    "signs",
    "slabs",
    "small_flowers",
    "soul_fire_base_blocks",
    "spruce_logs",
    "stairs",
    "stone_bricks",
    "stone_crafting_materials",
    "stone_tool_materials",
    "tall_flowers",
    "trapdoors",
    "walls",
    "warped_stems",
    "wooden_buttons",
    "wooden_doors",
    "wooden_fences",
    "wooden_pressure_plates",
    "wooden_slabs",
    "wooden_stairs",
    "wooden_trapdoors",
    "wool",
};

// Holds views, not copies: the names are literals and the members are arrays at namespace scope,
// so both last as long as the program.
struct EntityTag {
    std::string_view name;
    std::span<const std::string_view> members;
};
constexpr std::array<std::string_view, 2> kArrows{"arrow", "spectral_arrow"};
constexpr std::array<std::string_view, 9> kImpact{"arrow",    "spectral_arrow",  "snowball",
                                                  "fireball", "small_fireball",  "egg",
                                                  "trident",  "dragon_fireball", "wither_skull"};
constexpr std::array<std::string_view, 6> kRaiders{"evoker",     "pillager",   "ravager",
                                                   "vindicator", "illusioner", "witch"};
constexpr std::array<std::string_view, 3> kSkeletons{"skeleton", "stray", "wither_skeleton"};
// A tag with an empty member list is still sent, so the client learns its name.
const std::array<EntityTag, 10> kEntityTags{{
    {"arrows", kArrows},
    {"axolotl_always_hostiles", {}},
    {"axolotl_hunt_targets", {}},
    {"beehive_inhabitors", {}},
    {"freeze_hurts_extra_types", {}},
    {"freeze_immune_entity_types", {}},
    {"impact_projectiles", kImpact},
    {"powder_snow_walkable_mobs", {}},
    {"raiders", kRaiders},
    {"skeletons", kSkeletons},
}};

// Tag names are stored bare and get their namespace here, so "wool" becomes "minecraft:wool".
std::string named(std::string_view name) {
    std::string out = "minecraft:";
    out += name;
    return out;
}

// The tables hold unsigned ids while Tag takes signed ones, hence the element by element
// conversion.
std::vector<std::int32_t> to_ids(std::span<const std::uint32_t> ids) {
    return {ids.begin(), ids.end()};
}

// Adds tags in three steps: block tags with ids, mining tags with ids, then the names that are
// sent empty. The last step leaves out names of the earlier ones, so a filled tag is not followed
// by an empty one of the same name.
std::vector<Tag> block_tags(std::int32_t p) {
    std::vector<Tag> tags;
    tags.reserve(127);
    for (const std::string_view name : kBlockTagNames) {
        // The tag was called "carpets" up to 1.18.2. Just the sent name changes; the lookup below
        // must keep the table's name.
        const std::string_view sent = name == "wool_carpets" && p <= v1_18_2 ? "carpets" : name;
        auto ids = to_ids(block_tag_ids(p, name));
        // These ids still need shifting to the client's numbering. The mining tags below are added
        // without this step.
        for (auto& id : ids)
            id = static_cast<std::int32_t>(
                shift_block_id_for_protocol(p, static_cast<std::uint32_t>(id)));
        tags.push_back({named(sent), std::move(ids)});
    }
    for (const std::string_view name : kMiningTagNames)
        tags.push_back({named(name), to_ids(mining_block_tag_ids(p, name))});
    if (p >= v1_17)
        tags.push_back(
            {named("sword_efficient"), to_ids(mining_block_tag_ids(p, "sword_efficient"))});
    // Names that the steps above deal with but kBlockTagNames need not contain. "carpets" is here
    // because it is the older name of a tag already sent.
    constexpr std::array<std::string_view, 9> kSkipped{
        "carpets",          "mineable/axe",       "mineable/hoe",
        "mineable/pickaxe", "mineable/shovel",    "needs_stone_tool",
        "needs_iron_tool",  "needs_diamond_tool", "sword_efficient"};
    const auto listed = [&](std::string_view name) {
        return std::find(kBlockTagNames.begin(), kBlockTagNames.end(), name) !=
                   kBlockTagNames.end() ||
               std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end();
    };
    for (const std::string_view name : kEmptyBlockTagNames)
        if (!listed(name)) tags.push_back({named(name), {}});
    return tags;
}

std::vector<Tag> item_tags(std::int32_t p) {
    constexpr std::array<std::int16_t, 1> kArrow{262};
    std::vector<Tag> tags;
    tags.reserve(kItemTagNames.size());
    for (const std::string_view name : kItemTagNames) {
        const std::string_view sent = name == "carpets" && p >= v1_19 ? "wool_carpets" : name;
        std::vector<std::int32_t> ids;
        // All other tags keep the empty vector, which tells the client the name without any
        // members.
        if (name == "arrows") ids = collect_item_tag_ids(p, kArrow);
        tags.push_back({named(sent), std::move(ids)});
    }
    return tags;
}

// Both tags are resolved for the protocol, with no empty names added as for blocks.
std::vector<Tag> fluid_tags(std::int32_t p) {
    return {{named("lava"), to_ids(resolved_fluid_tag_ids(p, "lava"))},
            {named("water"), to_ids(resolved_fluid_tag_ids(p, "water"))}};
}

std::vector<Tag> entity_tags(std::int32_t p) {
    std::vector<Tag> tags;
    tags.reserve(kEntityTags.size());
    for (const EntityTag& t : kEntityTags)
        tags.push_back({named(t.name), collect_entity_tag_ids(p, t.members)});
    return tags;
}

// Layout from 1.17: the registry name with its length in front, then its tags. "minecraft:block"
// is 15 bytes, so it starts with a single length byte of 15.
void append_registry(Bytes& out, std::string_view registry, const std::vector<Tag>& tags) {
    append_varint(out, static_cast<std::int32_t>(registry.size()));
    out.insert(out.end(), registry.begin(), registry.end());
    append_tag_list(out, tags);
}

bool in_range(std::int32_t p) {
    // One unsigned comparison tests both ends: 392 gives -1, which wraps to 4294967295 and exceeds
    // the span of 763 - 393 = 370.
    return static_cast<std::uint32_t>(p - kFirst) <= static_cast<std::uint32_t>(kLast - kFirst);
}

SharedCache<std::int32_t, Bytes>& play_tags_cache() {
    static SharedCache<std::int32_t, Bytes> cache;
    return cache;
}

}  // namespace

Bytes encode_play_update_tags_uncached(std::int32_t p) {
    Bytes out;
    // Outside the range the result is an empty buffer, not an error, so callers have to check for
    // it before sending.
    if (!in_range(p)) return out;
    const auto blocks = block_tags(p);
    const auto items = item_tags(p);
    const auto fluids = fluid_tags(p);
    if (p >= v1_17) {
        const std::vector<Tag> events{{named("ignore_vibrations_sneaking"), {}},
                                      {named("vibrations"), {}}};
        // Must equal the number of append_registry calls below, because the client reads exactly
        // that many registries.
        append_varint(out, 5);
        append_registry(out, "minecraft:block", blocks);
        append_registry(out, "minecraft:item", items);
        append_registry(out, "minecraft:fluid", fluids);
        append_registry(out, "minecraft:entity_type", entity_tags(p));
        append_registry(out, "minecraft:game_event", events);
        return out;
    }
    // Before 1.17 the lists have no registry names, so the client tells them apart by position
    // alone: blocks, items, fluids, then entities.
    append_tag_list(out, blocks);
    append_tag_list(out, items);
    append_tag_list(out, fluids);
    // 1.13 to 1.13.2 know no entity tags and would find unexpected bytes at the end of the packet.
    if (p > v1_13_2) append_tag_list(out, entity_tags(p));
    return out;
}

std::shared_ptr<const Bytes> encode_play_update_tags_cached(std::int32_t p) {
    // One shared empty buffer answers all protocols out of range, which keeps them out of the
    // cache; at most 371 protocols can ever be stored.
    static const auto kEmpty = std::make_shared<const Bytes>();
    if (!in_range(p)) return kEmpty;
    return play_tags_cache().get_or_build(p, [p] { return encode_play_update_tags_uncached(p); });
}

// Copies the cached bytes so the caller owns them; prefer the cached variant when the payload is
// only read.
Bytes encode_play_update_tags(std::int32_t p) {
    return *encode_play_update_tags_cached(p);
}

}  // namespace orvane::protocol::multiversion::config_phase
