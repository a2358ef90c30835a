// The registry data of the configuration phase from 766: which registries a
// protocol gets, their entries in order, and the entries' data unless the
// client knows the core pack.
#include <array>
#include <string>

#include "orvane/protocol/multiversion/config_phase.hpp"
#include "orvane/protocol/multiversion/registry_codec.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::config_phase {

using namespace types::versions;

namespace {

// Order matters, because clients number registry entries by their position in the packet. Resin
// stands last, so leaving it out below 769 does not move the other ten. The number is the
// item_model_index, which trim_material_nbt writes only below 769, so build_registry_data_packets
// never sends the one given for resin.
constexpr std::array<TrimMaterialDef, 11> kTrimMaterials{{
    {"quartz", "minecraft:quartz", 0.1F},
    {"iron", "minecraft:iron_ingot", 0.2F},
    {"netherite", "minecraft:netherite_ingot", 0.3F},
    {"redstone", "minecraft:redstone", 0.4F},
    {"copper", "minecraft:copper_ingot", 0.5F},
    {"gold", "minecraft:gold_ingot", 0.6F},
    {"emerald", "minecraft:emerald", 0.7F},
    {"diamond", "minecraft:diamond", 0.8F},
    {"lapis", "minecraft:lapis_lazuli", 0.9F},
    {"amethyst", "minecraft:amethyst_shard", 1.0F},
    {"resin", "minecraft:resin_brick", 0.11F},  // from 769
}};

// A song and the first protocol that gets it; 0 marks the songs sent to every protocol that has
// the registry.
struct Song {
    std::int32_t from;
    std::string_view name;
};
// Later songs follow the first 19 instead of being sorted in, so a song keeps its index from one
// protocol to the next. For 772 the filter passes those 19 plus tears and lava_chicken, 21 in all,
// and holds back bounce and flurry.
constexpr std::array<Song, 23> kJukeboxSongs{{
    {0, "11"},
    {0, "13"},
    {0, "5"},
    {0, "blocks"},
    {0, "cat"},
    {0, "chirp"},
    {0, "creator"},
    {0, "creator_music_box"},
    {0, "far"},
    {0, "mall"},
    {0, "mellohi"},
    {0, "otherside"},
    {0, "pigstep"},
    {0, "precipice"},
    {0, "relic"},
    {0, "stal"},
    {0, "strad"},
    {0, "wait"},
    {0, "ward"},
    {771, "tears"},
    {772, "lava_chicken"},
    {776, "bounce"},
    {778, "flurry"},
}};

// The position is part of the data: instrument_nbt uses it as the sound number, so feel_goat_horn
// at position 3 gets minecraft:item.goat_horn.sound.3. Reordering the names would change both the
// registry index and the sound of a horn.
constexpr std::array<std::string_view, 8> kGoatHorns{
    "ponder_goat_horn", "sing_goat_horn", "seek_goat_horn",  "feel_goat_horn",
    "admire_goat_horn", "call_goat_horn", "yearn_goat_horn", "dream_goat_horn"};

// The size has to be raised or lowered with the list. Too many names fail to compile, but too few
// compile and leave empty views at the end, which namespaced would turn into entries called just
// "minecraft:".
constexpr std::array<std::string_view, 138> kBlockSoundSets{
    "amethyst_block",
    "amethyst_cluster",
    "ancient_debris",
    "anvil",
    "azalea",
    "azalea_leaves",
    "bamboo",
    "bamboo_sapling",
    "bamboo_wood",
    "bamboo_wood_hanging_sign",
    "basalt",
    "big_dripleaf",
    "blue_ice",
    "bone_block",
    "brittle_ice",
    "cactus_flower",
    "calcite",
    "candle",
    "cave_vines",
    "chain",
    "cherry_leaves",
    "cherry_sapling",
    "cherry_wood",
    "cherry_wood_hanging_sign",
    "chiseled_bookshelf",
    "chiseled_soulshale",
    "cinnabar",
    "cobweb",
    "copper",
    "copper_bulb",
    "copper_golem_statue",
    "copper_grate",
    "coral_block",
    "creaking_heart",
    "crop",
    "decorated_pot",
    "decorated_pot_cracked",
    "deepslate",
    "deepslate_bricks",
    "deepslate_tiles",
    "dried_ghast",
    "dripstone_block",
    "fire",
    "flowering_azalea",
    "froglight",
    "frogspawn",
    "frosted_ice",
    "fungus",
    "gilded_blackstone",
    "glass",
    "glow_lichen",
    "grass",
    "gravel",
    "hanging_roots",
    "hanging_sign",
    "hard_crop",
    "heavy_core",
    "honey_block",
    "ice",
    "ice_crystal",
    "icicle",
    "iron",
    "ladder",
    "lantern",
    "large_amethyst_bud",
    "leaf_litter",
    "lily_pad",
    "lodestone",
    "mangrove_roots",
    "medium_amethyst_bud",
    "metal",
    "moss",
    "moss_carpet",
    "mud",
    "mud_bricks",
    "muddy_mangrove_roots",
    "nether_bricks",
    "nether_gold_ore",
    "nether_ore",
    "nether_sprouts",
    "nether_wart",
    "nether_wood",
    "nether_wood_hanging_sign",
    "netherite_block",
    "netherrack",
    "nylium",
    "packed_ice",
    "packed_mud",
    "pink_petals",
    "pointed_dripstone",
    "polished_deepslate",
    "polished_tuff",
    "poplar_leaves",
    "potent_sulfur",
    "powder_snow",
    "red_shrub",
    "resin",
    "resin_bricks",
    "rooted_dirt",
    "roots",
    "sand",
    "scaffolding",
    "sculk",
    "sculk_catalyst",
    "sculk_sensor",
    "sculk_shrieker",
    "sculk_vein",
    "shelf",
    "shelf_mushroom",
    "shroomlight",
    "slime_block",
    "small_amethyst_bud",
    "small_dripleaf",
    "snow",
    "soul_sand",
    "soul_soil",
    "spawner",
    "sponge",
    "spore_blossom",
    "stem",
    "stone",
    "straw_bed",
    "sulfur",
    "sulfur_spike",
    "suspicious_gravel",
    "suspicious_sand",
    "sweet_berry_bush",
    "trial_spawner",
    "tuff",
    "tuff_bricks",
    "vault",
    "vine",
    "wart_block",
    "weeping_vines",
    "wet_grass",
    "wet_sponge",
    "wood",
    "wool",
};
// Only the names differ between these entries; with data, each carries the same empty list.
constexpr std::array<std::string_view, 27> kDispenseBehaviours{
    "armor_stand",
    "boat",
    "bone_meal",
    "brush",
    "carved_pumpkin",
    "chest",
    "default",
    "default_projectile",
    "dropper",
    "empty_bucket",
    "equipment",
    "filled_bucket",
    "fire_charge",
    "firework_rocket",
    "flint_and_steel",
    "glass_bottle",
    "glowstone",
    "honeycomb",
    "minecart",
    "potion",
    "shears",
    "shulker_box",
    "spawn_egg",
    "thrown_potion",
    "tnt",
    "wind_charge",
    "wither_skeleton_skull",
};
// Each name serves twice, as the entry id and as the stem of its asset: angler becomes
// minecraft:angler with asset minecraft:angler_pottery_pattern.
constexpr std::array<std::string_view, 23> kPotPatterns{
    "angler", "archer", "arms_up", "blade", "brewer",     "burn",  "danger", "explorer",
    "flow",   "friend", "guster",  "heart", "heartbreak", "howl",  "miner",  "mourner",
    "plenty", "prize",  "scrape",  "sheaf", "shelter",    "skull", "snort",
};

// Expects a bare name. An id that already has its namespace would get a second one, which is why
// single takes full ids and does not call this.
std::string namespaced(std::string_view name) {
    std::string out = "minecraft:";
    out += name;
    return out;
}

// The 770 is fixed and does not follow the client's protocol, so all compounds built here share
// one network encoding. Differences between protocols belong in the fields passed in.
Bytes compound(const NbtEntries& e) {
    return encode_network_compound_for_protocol(e, 770);
}

// A complete NBT value written by hand: the list tag, the end tag as element type, and a four-byte
// length of 0. The root is a list here, so compound cannot produce it.
Bytes empty_list() {
    return {kTagList, kTagEnd, 0, 0, 0, 0};
}

// One entry per name; `data` runs only when the entries carry data.
template <class Names, class Data>
std::vector<RegistryEntry> entries_of(const Names& names, bool with_data, Data data) {
    // The output keeps the order of names, and with it the index the client gives each entry;
    // callers must pass names already in registry order.
    std::vector<RegistryEntry> out;
    out.reserve(std::size(names));
    for (const auto& n : names) {
        RegistryEntry e{namespaced(n), std::nullopt};
        // An entry without data tells the client to use its own copy from the core pack, so the
        // data is left unset instead of being set to an empty compound, which would count as data.
        if (with_data) e.data = data(n);
        out.push_back(std::move(e));
    }
    return out;
}

// A registry with one entry, taking the full id. The caller builds the fields in either case, but
// they are encoded only when with_data is set.
std::vector<RegistryEntry> single(std::string_view id, bool with_data, const NbtEntries& data) {
    std::vector<RegistryEntry> out;
    out.push_back(
        {std::string(id), with_data ? std::optional<Bytes>(compound(data)) : std::nullopt});
    return out;
}

// Three shapes by protocol: flat texture fields with a biomes list up to 769, the textures nested
// under assets from 770, and baby_assets beside them from 775.
NbtEntries wolf_variant(std::int32_t p) {
    if (p < v1_21_5)
        return {{"wild_texture", "minecraft:entity/wolf/wolf"},
                {"tame_texture", "minecraft:entity/wolf/wolf_tame"},
                {"angry_texture", "minecraft:entity/wolf/wolf_angry"},
                {"biomes", NbtList{}}};
    NbtEntries e{{"assets", NbtEntries{{"wild", "minecraft:entity/wolf/wolf"},
                                       {"tame", "minecraft:entity/wolf/wolf_tame"},
                                       {"angry", "minecraft:entity/wolf/wolf_angry"}}}};
    if (p >= v26_1)
        e.push_back(
            {"baby_assets", NbtEntries{{"wild", "minecraft:entity/wolf/wolf_baby"},
                                       {"tame", "minecraft:entity/wolf/wolf_tame_baby"},
                                       {"angry", "minecraft:entity/wolf/wolf_angry_baby"}}});
    return e;
}

// A mob variant: one texture up to 774, the adult and baby textures from 775.
NbtEntries mob_variant(std::int32_t p, std::string_view old_asset, std::string_view asset,
                       bool baby) {
    // For the cow, 774 gets minecraft:entity/cow/temperate_cow alone, while 775 gets
    // minecraft:entity/cow/cow_temperate and the same path with _baby added. The two names order
    // their words differently, so neither can be derived from the other and both are passed in.
    if (p < v26_1) return {{"asset_id", std::string(old_asset)}};
    NbtEntries e{{"asset_id", std::string(asset)}};
    if (baby) e.push_back({"baby_asset_id", std::string(asset) + "_baby"});
    return e;
}

// Turns each key into a field and an event: mob pig with key death gives pig's death_sound the
// value minecraft:entity.pig.death. Fields come out in the order of keys, which pig_sounds relies
// on.
NbtEntries sounds(std::string_view mob, std::initializer_list<std::string_view> keys) {
    NbtEntries e;
    for (const std::string_view k : keys) {
        std::string event = "minecraft:entity.";
        event += mob;
        event += '.';
        event += k;
        e.push_back({std::string(k) + "_sound", std::move(event)});
    }
    return e;
}

// Babies get a copy of the adult set, so both fields name the same events.
NbtEntries adult_and_baby(const NbtEntries& set) {
    return {{"adult_sounds", set}, {"baby_sounds", set}};
}

// Up to 774 the six sounds are top-level fields. From 775 a seventh, step, joins them and the
// whole set moves under adult_sounds and baby_sounds.
NbtEntries wolf_sounds(std::int32_t p) {
    if (p < v26_1) return sounds("wolf", {"ambient", "death", "growl", "hurt", "pant", "whine"});
    return adult_and_baby(
        sounds("wolf", {"ambient", "death", "growl", "hurt", "pant", "whine", "step"}));
}

NbtEntries pig_sounds() {
    NbtEntries e = sounds("pig", {"ambient", "death", "eat", "hurt", "step"});
    // Index 2 is eat, the third key above. The pig uses the generic eating event, not
    // minecraft:entity.pig.eat; adding or moving a key before eat would overwrite another sound.
    // It has to happen before adult_and_baby copies the set.
    e[2].value = NbtValue("minecraft:entity.generic.eat");
    return adult_and_baby(e);
}

}  // namespace

// Returns one packet per registry, in sending order. A protocol such as 766 gets only the eight
// unconditional registries; the version blocks add the rest. When the client accepted the core
// pack, the same registries and ids still go out but without data, apart from the wolf variant
// below 770.
PacketList build_registry_data_packets(std::int32_t p, bool core_accepted) {
    const bool data = !core_accepted;
    PacketList out;
    // Each call appends one finished packet to out, so the order of the calls below is the order
    // on the wire. The entries are moved in and must not be used afterwards.
    const auto send = [&](std::string_view registry, std::vector<RegistryEntry> entries) {
        out.push_back(per_registry_packet(p, std::string(registry), std::move(entries)));
    };
    // From this same protocol timeline_nbt writes minecraft:overworld as its clock, so the
    // overworld entry here has to keep that name. The clocks themselves have no fields.
    if (p >= v26_1) {
        send("minecraft:world_clock",
             entries_of(std::array<std::string_view, 2>{"overworld", "the_end"}, data,
                        [](std::string_view) { return compound({}); }));
    }
    if (p >= v1_21_11) {
        // Encoded once and copied into all four entries, which differ only in their ids.
        const Bytes timeline = timeline_nbt(p);
        send("minecraft:timeline",
             entries_of(
                 std::array<std::string_view, 4>{"day", "early_game", "moon", "villager_schedule"},
                 data, [&](std::string_view) { return timeline; }));
    }
    {
        // The order is overworld, nether, end, giving indexes 0, 1 and 2, while the legacy number
        // passed for the data is 0, -1 and 1. The two must not be mixed up: the end is index 2 but
        // dimension 1.
        std::vector<RegistryEntry> dims;
        for (const auto& [id, dim] : {std::pair{"minecraft:overworld", std::int8_t{0}},
                                      std::pair{"minecraft:the_nether", std::int8_t{-1}},
                                      std::pair{"minecraft:the_end", std::int8_t{1}}})
            dims.push_back({id, data ? std::optional<Bytes>(modern_dimension_type_nbt(p, dim))
                                     : std::nullopt});
        send("minecraft:dimension_type", std::move(dims));
    }
    {
        // Entries follow kBiomeTraits, so a biome's index is its position in that table, the same
        // number build_codec writes as its id for older clients.
        std::vector<RegistryEntry> biomes;
        biomes.reserve(kBiomeTraits.size());
        for (const BiomeTraits& s : kBiomeTraits)
            biomes.push_back(
                {namespaced(s.name),
                 data ? std::optional<Bytes>(modern_biome_nbt_for(p, s)) : std::nullopt});
        send("minecraft:worldgen/biome", std::move(biomes));
    }
    // The names are filtered and sorted for this protocol, so an index for a damage type holds
    // only for the protocol it was worked out for.
    send("minecraft:damage_type",
         entries_of(damage_types_for_protocol(p), data,
                    [](std::string_view n) { return damage_type_nbt_for_id(n, true); }));
    {
        // Keeps the order of kChatTypeDefs, so the chat type index a client sees is the position
        // in that table.
        std::vector<RegistryEntry> chats;
        for (const ChatTypeDef& c : kChatTypeDefs)
            chats.push_back(
                {namespaced(c.name),
                 data ? std::optional<Bytes>(compound(chat_type_fields_for(c))) : std::nullopt});
        send("minecraft:chat_type", std::move(chats));
    }
    {
        NbtEntries coast{{"asset_id", "minecraft:coast"},
                         {"description", NbtEntries{{"translate", "trim_pattern.minecraft.coast"}}},
                         {"decal", std::int8_t{0}}};
        // The template item is a field of the pattern only up to 769.
        if (p < v1_21_5)
            coast.push_back({"template_item", "minecraft:coast_armor_trim_smithing_template"});
        send("minecraft:trim_pattern", single("minecraft:coast", data, coast));
    }
    {
        std::vector<RegistryEntry> trims;
        for (const TrimMaterialDef& m : kTrimMaterials) {
            // For 768 this leaves ten materials, for 769 and later all eleven.
            if (m.name == "resin" && p < v1_21_4) continue;
            trims.push_back({namespaced(m.name),
                             data ? std::optional<Bytes>(trim_material_nbt(p, m)) : std::nullopt});
        }
        send("minecraft:trim_material", std::move(trims));
    }
    send("minecraft:banner_pattern",
         entries_of(banner_patterns_for_protocol(p), data,
                    [](std::string_view n) { return banner_pattern_nbt(n); }));
    // Clients up to 769 need the wolf's textures even when they know the core pack.
    send("minecraft:wolf_variant", single("minecraft:pale", data || p < v1_21_5, wolf_variant(p)));
    if (p >= v1_21) {
        // One painting of one block by one block is the whole registry for these protocols.
        send("minecraft:painting_variant", single("minecraft:kebab", data,
                                                  {{"asset_id", "minecraft:kebab"},
                                                   {"width", std::int32_t{1}},
                                                   {"height", std::int32_t{1}}}));
        send("minecraft:enchantment",
             entries_of(enchantments_for_protocol(p), data,
                        [](std::string_view n) { return minimal_enchantment_nbt(n); }));
        // Filtered into a list first, because entries_of takes plain names and has no notion of
        // the protocol a song starts at.
        std::vector<std::string_view> songs;
        for (const Song& s : kJukeboxSongs)
            if (p >= s.from) songs.push_back(s.name);
        send("minecraft:jukebox_song",
             entries_of(songs, data, [](std::string_view n) { return jukebox_song_nbt(n); }));
    }
    if (p >= v1_21_2) {
        std::vector<RegistryEntry> horns;
        // Indexed instead of ranged, since the position goes into the data as the sound number.
        for (std::uint32_t i = 0; i < kGoatHorns.size(); ++i)
            horns.push_back(
                {namespaced(kGoatHorns[i]),
                 data ? std::optional<Bytes>(instrument_nbt(kGoatHorns[i], i)) : std::nullopt});
        send("minecraft:instrument", std::move(horns));
    }
    if (p >= v1_21_5) {
        send("minecraft:cat_variant", single("minecraft:tabby", data,
                                             mob_variant(p, "minecraft:entity/cat/tabby",
                                                         "minecraft:entity/cat/cat_tabby", true)));
        // The order is not alphabetical: temperate is index 0, cold 1 and warm 2.
        send("minecraft:chicken_variant",
             entries_of(std::array<std::string_view, 3>{"temperate", "cold", "warm"}, data,
                        [&](std::string_view n) { return chicken_variant_nbt(p, n); }));
        send("minecraft:cow_variant",
             single("minecraft:temperate", data,
                    mob_variant(p, "minecraft:entity/cow/temperate_cow",
                                "minecraft:entity/cow/cow_temperate", true)));
        // The frog passes false and so gets no baby texture even from 775, unlike the cat, cow and
        // pig.
        send("minecraft:frog_variant",
             single("minecraft:temperate", data,
                    mob_variant(p, "minecraft:entity/frog/temperate_frog",
                                "minecraft:entity/frog/frog_temperate", false)));
        send("minecraft:pig_variant",
             single("minecraft:temperate", data,
                    mob_variant(p, "minecraft:entity/pig/temperate_pig",
                                "minecraft:entity/pig/pig_temperate", true)));
        send("minecraft:wolf_sound_variant", single("minecraft:classic", data, wolf_sounds(p)));
    }
    if (p >= v1_21_11) {
        send("minecraft:zombie_nautilus_variant",
             single("minecraft:temperate", data,
                    {{"asset_id", "minecraft:entity/nautilus/zombie_nautilus"}}));
    }
    if (p >= v26_1) {
        send("minecraft:cat_sound_variant",
             single("minecraft:classic", data,
                    adult_and_baby(sounds("cat", {"ambient", "beg_for_food", "death", "eat", "hiss",
                                                  "hurt", "purr", "purreow", "stray_ambient"}))));
        // The cow's sounds go out as top-level fields, not wrapped by adult_and_baby as those of
        // the cat, pig and chicken are.
        send(
            "minecraft:cow_sound_variant",
            single("minecraft:classic", data, sounds("cow", {"ambient", "death", "hurt", "step"})));
        send("minecraft:pig_sound_variant", single("minecraft:classic", data, pig_sounds()));
        send("minecraft:chicken_sound_variant",
             single("minecraft:classic", data,
                    adult_and_baby(sounds("chicken", {"ambient", "death", "hurt", "step"}))));
    }
    // The registry is announced with no entries at all, whether or not the client knows the core
    // pack.
    if (p >= v26_2) send("minecraft:sulfur_cube_archetype", {});
    if (p >= v26_3) {
        send("minecraft:decorated_pot_pattern",
             entries_of(kPotPatterns, data,
                        [](std::string_view n) { return decorated_pot_pattern_nbt(n); }));
        std::vector<RegistryEntry> transformers;
        const Bytes none = empty_list();
        for (const std::string_view id :
             {"minecraft:axe", "minecraft:hoe", "minecraft:honeycomb", "minecraft:shovel"}) {
            // Honeycomb comes before shovel, so leaving it out moves shovel: index 2 without
            // honeycomb, index 3 with it.
            if (id == "minecraft:honeycomb" && p < v26_4) continue;
            transformers.push_back(
                {std::string(id), data ? std::optional<Bytes>(none) : std::nullopt});
        }
        send("minecraft:block_transformer", std::move(transformers));
    }
    if (p >= v26_4) {
        send("minecraft:block_state_provider", {});
        // One encoded empty compound is shared by all 138 sound sets, so nothing is encoded per
        // name.
        const Bytes empty = compound({});
        send("minecraft:block_sound_set",
             entries_of(kBlockSoundSets, data, [&](std::string_view) { return empty; }));
        // Dispense behaviours take an empty list where the sound sets take an empty compound; the
        // two values have different root tags and are not interchangeable.
        const Bytes none = empty_list();
        send("minecraft:dispense_behavior",
             entries_of(kDispenseBehaviours, data, [&](std::string_view) { return none; }));
    }
    return out;
}

}  // namespace orvane::protocol::multiversion::config_phase
