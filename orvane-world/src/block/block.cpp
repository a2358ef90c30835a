// The 1.8 block table: names, light opacity, light emission, wool colours.
#include "orvane/world/block.hpp"

#include <string>

#include "orvane/common/utf8.hpp"

namespace orvane::world {
namespace {

// Indexed by id.
constexpr std::array<std::string_view, kNamedBlockIds> kFullNames = {
    "minecraft:air",
    "minecraft:stone",
    "minecraft:grass",
    "minecraft:dirt",
    "minecraft:cobblestone",
    "minecraft:planks",
    "minecraft:sapling",
    "minecraft:bedrock",
    "minecraft:flowing_water",
    "minecraft:water",
    "minecraft:flowing_lava",
    "minecraft:lava",
    "minecraft:sand",
    "minecraft:gravel",
    "minecraft:gold_ore",
    "minecraft:iron_ore",
    "minecraft:coal_ore",
    "minecraft:log",
    "minecraft:leaves",
    "minecraft:sponge",
    "minecraft:glass",
    "minecraft:lapis_ore",
    "minecraft:lapis_block",
    "minecraft:dispenser",
    "minecraft:sandstone",
    "minecraft:noteblock",
    "minecraft:bed",
    "minecraft:golden_rail",
    "minecraft:detector_rail",
    "minecraft:sticky_piston",
    "minecraft:web",
    "minecraft:tallgrass",
    "minecraft:deadbush",
    "minecraft:piston",
    "minecraft:piston_head",
    "minecraft:wool",
    "minecraft:piston_extension",
    "minecraft:yellow_flower",
    "minecraft:red_flower",
    "minecraft:brown_mushroom",
    "minecraft:red_mushroom",
    "minecraft:gold_block",
    "minecraft:iron_block",
    "minecraft:double_stone_slab",
    "minecraft:stone_slab",
    "minecraft:brick_block",
    "minecraft:tnt",
    "minecraft:bookshelf",
    "minecraft:mossy_cobblestone",
    "minecraft:obsidian",
    "minecraft:torch",
    "minecraft:fire",
    "minecraft:mob_spawner",
    "minecraft:oak_stairs",
    "minecraft:chest",
    "minecraft:redstone_wire",
    "minecraft:diamond_ore",
    "minecraft:diamond_block",
    "minecraft:crafting_table",
    "minecraft:wheat",
    "minecraft:farmland",
    "minecraft:furnace",
    "minecraft:lit_furnace",
    "minecraft:standing_sign",
    "minecraft:wooden_door",
    "minecraft:ladder",
    "minecraft:rail",
    "minecraft:stone_stairs",
    "minecraft:wall_sign",
    "minecraft:lever",
    "minecraft:stone_pressure_plate",
    "minecraft:iron_door",
    "minecraft:wooden_pressure_plate",
    "minecraft:redstone_ore",
    "minecraft:lit_redstone_ore",
    "minecraft:unlit_redstone_torch",
    "minecraft:redstone_torch",
    "minecraft:stone_button",
    "minecraft:snow_layer",
    "minecraft:ice",
    "minecraft:snow",
    "minecraft:cactus",
    "minecraft:clay",
    "minecraft:reeds",
    "minecraft:jukebox",
    "minecraft:fence",
    "minecraft:pumpkin",
    "minecraft:netherrack",
    "minecraft:soul_sand",
    "minecraft:glowstone",
    "minecraft:portal",
    "minecraft:lit_pumpkin",
    "minecraft:cake",
    "minecraft:unpowered_repeater",
    "minecraft:powered_repeater",
    "minecraft:stained_glass",
    "minecraft:trapdoor",
    "minecraft:monster_egg",
    "minecraft:stonebrick",
    "minecraft:brown_mushroom_block",
    "minecraft:red_mushroom_block",
    "minecraft:iron_bars",
    "minecraft:glass_pane",
    "minecraft:melon_block",
    "minecraft:pumpkin_stem",
    "minecraft:melon_stem",
    "minecraft:vine",
    "minecraft:fence_gate",
    "minecraft:brick_stairs",
    "minecraft:stone_brick_stairs",
    "minecraft:mycelium",
    "minecraft:waterlily",
    "minecraft:nether_brick",
    "minecraft:nether_brick_fence",
    "minecraft:nether_brick_stairs",
    "minecraft:nether_wart",
    "minecraft:enchanting_table",
    "minecraft:brewing_stand",
    "minecraft:cauldron",
    "minecraft:end_portal",
    "minecraft:end_portal_frame",
    "minecraft:end_stone",
    "minecraft:dragon_egg",
    "minecraft:redstone_lamp",
    "minecraft:lit_redstone_lamp",
    "minecraft:double_wooden_slab",
    "minecraft:wooden_slab",
    "minecraft:cocoa",
    "minecraft:sandstone_stairs",
    "minecraft:emerald_ore",
    "minecraft:ender_chest",
    "minecraft:tripwire_hook",
    "minecraft:tripwire",
    "minecraft:emerald_block",
    "minecraft:spruce_stairs",
    "minecraft:birch_stairs",
    "minecraft:jungle_stairs",
    "minecraft:command_block",
    "minecraft:beacon",
    "minecraft:cobblestone_wall",
    "minecraft:flower_pot",
    "minecraft:carrots",
    "minecraft:potatoes",
    "minecraft:wooden_button",
    "minecraft:skull",
    "minecraft:anvil",
    "minecraft:trapped_chest",
    "minecraft:light_weighted_pressure_plate",
    "minecraft:heavy_weighted_pressure_plate",
    "minecraft:unpowered_comparator",
    "minecraft:powered_comparator",
    "minecraft:daylight_detector",
    "minecraft:redstone_block",
    "minecraft:quartz_ore",
    "minecraft:hopper",
    "minecraft:quartz_block",
    "minecraft:quartz_stairs",
    "minecraft:activator_rail",
    "minecraft:dropper",
    "minecraft:stained_hardened_clay",
    "minecraft:stained_glass_pane",
    "minecraft:leaves2",
    "minecraft:log2",
    "minecraft:acacia_stairs",
    "minecraft:dark_oak_stairs",
    "minecraft:slime",
    "minecraft:barrier",
    "minecraft:iron_trapdoor",
    "minecraft:prismarine",
    "minecraft:sea_lantern",
    "minecraft:hay_block",
    "minecraft:carpet",
    "minecraft:hardened_clay",
    "minecraft:coal_block",
    "minecraft:packed_ice",
    "minecraft:double_plant",
    "minecraft:standing_banner",
    "minecraft:wall_banner",
    "minecraft:daylight_detector_inverted",
    "minecraft:red_sandstone",
    "minecraft:red_sandstone_stairs",
    "minecraft:double_stone_slab2",
    "minecraft:stone_slab2",
    "minecraft:spruce_fence_gate",
    "minecraft:birch_fence_gate",
    "minecraft:jungle_fence_gate",
    "minecraft:dark_oak_fence_gate",
    "minecraft:acacia_fence_gate",
    "minecraft:spruce_fence",
    "minecraft:birch_fence",
    "minecraft:jungle_fence",
    "minecraft:dark_oak_fence",
    "minecraft:acacia_fence",
    "minecraft:spruce_door",
    "minecraft:birch_door",
    "minecraft:jungle_door",
    "minecraft:acacia_door",
    "minecraft:dark_oak_door",
};

// Each entry of kFullNames starts with this, which lets block_id_by_name cut the same number of
// characters from every one.
constexpr std::string_view kPrefix = "minecraft:";

// Both ends are inclusive, so a single id is written twice, as in {6, 6}.
struct Range {
    std::uint16_t first, last;
};

// Ids that let light through undimmed, such as air (0) and glass (20). No id here also appears in
// kOpacity1; if one did, the later pass in make_opacity would win.
constexpr Range kOpacity0[] = {
    {0, 0},     {6, 6},     {20, 20},   {27, 28},   {31, 32},   {36, 40},   {50, 51},
    {55, 55},   {59, 59},   {63, 63},   {65, 66},   {68, 70},   {72, 72},   {75, 78},
    {83, 83},   {85, 85},   {90, 90},   {93, 95},   {101, 102}, {104, 107}, {113, 113},
    {115, 115}, {127, 127}, {131, 132}, {138, 138}, {140, 144}, {147, 151}, {157, 157},
    {160, 160}, {166, 166}, {171, 171}, {175, 178}, {183, 192},
};
// Ids that take one level off the light, such as leaves (18) and web (30). An id left out of both
// lists is treated as fully opaque, so a new see-through block has to be added to one of them.
constexpr Range kOpacity1[] = {
    {18, 18},   {26, 26},   {30, 30},   {34, 34},   {44, 44},   {52, 54},   {60, 60},   {64, 64},
    {67, 67},   {71, 71},   {81, 81},   {92, 92},   {96, 96},   {108, 109}, {111, 111}, {114, 114},
    {116, 120}, {122, 122}, {126, 126}, {128, 128}, {130, 130}, {134, 136}, {139, 139}, {145, 146},
    {154, 154}, {156, 156}, {161, 161}, {163, 165}, {167, 167}, {180, 180}, {182, 182}, {193, 197},
};

// Starts with every id opaque and then carves out the exceptions. Ids without a name, up to 255,
// therefore stay at 15. The result is indexed by block id, not by a state that also carries
// metadata.
constexpr std::array<std::uint8_t, 256> make_opacity() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = 15;
    // The bounds are inclusive, hence the <= in the inner loop; a range must stay below 256 to fit
    // the table.
    for (auto r : kOpacity0)
        for (unsigned i = r.first; i <= r.last; ++i) t[i] = 0;
    for (auto r : kOpacity1)
        for (unsigned i = r.first; i <= r.last; ++i) t[i] = 1;
    // Flowing water, water and ice. They are in neither range list, so without this line they
    // would keep the default 15.
    t[8] = t[9] = t[79] = 3;
    return t;
}

// The reverse default of make_opacity: the array starts at zero, and an id gives off light only if
// it is set here. Levels run up to 15.
constexpr std::array<std::uint8_t, 256> make_emission() {
    std::array<std::uint8_t, 256> t{};
    // Full brightness: both lavas, fire, glowstone, lit pumpkin, end portal, lit redstone lamp,
    // beacon and sea lantern.
    for (unsigned id : {10u, 11u, 51u, 89u, 91u, 119u, 124u, 138u, 169u}) t[id] = 15;
    // From here down: torch, lit furnace, portal, lit redstone ore, then redstone torch and ender
    // chest. The unlit forms have ids of their own and stay at 0, for example furnace 61 against
    // lit furnace 62.
    t[50] = 14;
    t[62] = 13;
    t[90] = 11;
    t[74] = 9;
    t[76] = t[130] = 7;
    // Faint sources: brown mushroom, brewing stand, end portal frame and dragon egg.
    for (unsigned id : {39u, 117u, 120u, 122u}) t[id] = 1;
    return t;
}

// Changes A to Z and nothing else, whatever the locale. Bytes of multi-byte UTF-8 characters pass
// through untouched, and the length stays the same.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

namespace detail {
// Both tables come from constexpr functions with constant input, so they are filled before any
// dynamic initialisation runs and other static initialisers can read them.
const std::array<std::uint8_t, 256> kOpacity = make_opacity();
const std::array<std::uint8_t, 256> kEmission = make_emission();
}  // namespace detail

// Takes a bare id: a state value must first be shifted right by four, so state 721 becomes id 45,
// minecraft:brick_block. The view refers to a string literal and stays valid for the whole run.
std::optional<std::string_view> block_name(std::uint16_t id) {
    // This test also guards the array access below, which has no bounds check of its own.
    if (id >= kNamedBlockIds) return std::nullopt;
    return kFullNames[id];
}

// Ignores surrounding white space, ASCII case and a missing prefix, so Stone and minecraft:stone
// both give 1. Blank or unknown text gives an empty optional, which keeps it distinct from air,
// whose id is 0.
std::optional<std::uint16_t> block_id_by_name(std::string_view name) {
    std::string_view trimmed = common::trim_white_space(name);
    if (trimmed.empty()) return std::nullopt;
    // The view rest points into this string, so lower has to stay alive and unchanged until the
    // function returns.
    std::string lower = ascii_lower(trimmed);
    std::string_view rest = lower;
    // The prefix is optional. Given the prefix alone, rest becomes empty, matches no entry or
    // alias and ends as not found.
    if (rest.size() >= kPrefix.size() && rest.starts_with(kPrefix))
        rest.remove_prefix(kPrefix.size());
    // A linear scan over the names, with the index serving as the id; the table's order is
    // therefore part of its meaning.
    for (std::uint16_t id = 0; id < kNamedBlockIds; ++id) {
        std::string_view entry = kFullNames[id].substr(kPrefix.size());
        if (entry.size() == rest.size() && entry == rest) return id;
    }
    // Other spellings for brick_block, snow, stonebrick, slime and hardened_clay. They are tried
    // after the table, so a real block name takes precedence, and they work with the prefix too
    // because it is already gone.
    if (rest == "brick") return 45;
    if (rest == "snow_block") return 80;
    if (rest == "stone_brick") return 98;
    if (rest == "slime_block") return 165;
    if (rest == "terracotta") return 172;
    return std::nullopt;
}

// Maps a colour name to wool metadata, ignoring ASCII case and surrounding white space. Unlike
// block names, colours get no prefix handling, and blank or unknown text falls back to 0. A caller
// cannot tell that result from a real white.
std::uint8_t wool_meta_for_color(std::string_view name) {
    struct Entry {
        std::string_view name;
        std::uint8_t meta;
    };
    // Several names may share a value: aqua is the same as light_blue, and grey the same as gray.
    // Plain green means lime (5), while the darker shade needs dark_green (13).
    static constexpr Entry kColors[] = {
        {"white", 0},      {"orange", 1},  {"magenta", 2}, {"aqua", 3},       {"light_blue", 3},
        {"lightblue", 3},  {"yellow", 4},  {"lime", 5},    {"green", 5},      {"pink", 6},
        {"gray", 7},       {"grey", 7},    {"silver", 8},  {"light_gray", 8}, {"lightgray", 8},
        {"cyan", 9},       {"purple", 10}, {"blue", 11},   {"brown", 12},     {"dark_green", 13},
        {"darkgreen", 13}, {"red", 14},    {"black", 15},
    };
    std::string lower = ascii_lower(common::trim_white_space(name));
    for (const auto& e : kColors)
        if (e.name == lower) return e.meta;
    return 0;
}

}  // namespace orvane::world
