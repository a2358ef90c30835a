// Dimension types and biomes as join game, the codec of older clients and
// the registry data of the configuration phase describe them.
#include <algorithm>
#include <bit>
#include <string>
#include <tuple>

#include "config_phase/shared_cache.hpp"
#include "orvane/protocol/multiversion/registry_codec.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::config_phase {

using namespace types::versions;

namespace {

// NBT has no boolean type, so flags are written as a byte of 0 or 1.
std::int8_t b(bool v) {
    return v ? 1 : 0;
}

enum class Dim { Overworld, Nether, End };
// 0 is the Overworld and 1 the End; -1 and every other id fall through to the Nether.
Dim dim_of(std::int8_t dimension) {
    return dimension == 0 ? Dim::Overworld : dimension == 1 ? Dim::End : Dim::Nether;
}

std::string_view effects_of(Dim d) {
    return d == Dim::Overworld ? "minecraft:overworld"
           : d == Dim::Nether  ? "minecraft:the_nether"
                               : "minecraft:the_end";
}

// The prefix is "#" where the field is a tag reference and empty where it is a plain name, as in
// "#minecraft:infiniburn_nether" against "minecraft:infiniburn_nether".
std::string infiniburn_of(Dim d, std::string_view prefix) {
    std::string out(prefix);
    out += d == Dim::Overworld ? "minecraft:infiniburn_overworld"
           : d == Dim::Nether  ? "minecraft:infiniburn_nether"
                               : "minecraft:infiniburn_end";
    return out;
}

std::string_view skybox_of(Dim d) {
    return d == Dim::Overworld ? "overworld" : d == Dim::Nether ? "none" : "end";
}

// Changes entries in place and keeps their order. A name that is absent is not added, so the field
// has to be pushed before this is called.
void replace_value(NbtEntries& e, std::string_view name, NbtValue value) {
    for (NbtEntry& entry : e)
        if (entry.name == name) entry.value = value;  // every entry of the name, not just the first
}

// Attributes that differ by dimension; a field missing from a branch is simply not sent for that
// dimension. The ambient light colour joins all three from 26.1.
NbtEntries dimension_attributes(Dim d, std::int32_t p) {
    NbtEntries a;
    if (d == Dim::Overworld) {
        a.push_back({"minecraft:gameplay/bed_rule",
                     NbtEntries{{"can_set_spawn", "always"},
                                {"can_sleep", "when_dark"},
                                {"error_message",
                                 NbtEntries{{"translate", "block.minecraft.bed.no_sleep"}}}}});
        a.push_back({"minecraft:gameplay/nether_portal_spawns_piglin", std::int8_t{1}});
        a.push_back({"minecraft:gameplay/respawn_anchor_works", std::int8_t{0}});
        a.push_back({"minecraft:visual/cloud_color", "#ccffffff"});
        // Spelled as bits to fix the exact float: exponent 7 and a mantissa of about 1.50258 give
        // 128 x 1.50258, roughly 192.33.
        a.push_back({"minecraft:visual/cloud_height", std::bit_cast<float>(0x4340547BU)});
        a.push_back({"minecraft:visual/fog_color", "#c0d8ff"});
        a.push_back({"minecraft:visual/sky_color", "#78a7ff"});
        if (p >= v26_1) a.push_back({"minecraft:visual/ambient_light_color", "#0a0a0a"});
    } else if (d == Dim::Nether) {
        a.push_back({"minecraft:gameplay/respawn_anchor_works", std::int8_t{1}});
        a.push_back({"minecraft:visual/fog_color", "#330808"});
        if (p >= v26_1) a.push_back({"minecraft:visual/ambient_light_color", "#302821"});
    } else {
        a.push_back({"minecraft:visual/fog_color", "#181318"});
        a.push_back({"minecraft:visual/sky_color", "#000000"});
        if (p >= v26_1) a.push_back({"minecraft:visual/ambient_light_color", "#3f473f"});
    }
    return a;
}

// From 774 the dimension type is a new record: attributes and timelines.
NbtEntries dimension_type_fields_1_21_11(std::int32_t p, Dim d) {
    const bool over = d == Dim::Overworld, nether = d == Dim::Nether, end = d == Dim::End;
    NbtEntries e;
    // Seventeen is the most this can hold: 15 common fields plus two from 26.1 on. The Nether
    // stops at 16, having no default_clock.
    e.reserve(17);
    e.push_back({"ambient_light", nether ? 0.1F : end ? 0.25F : 0.0F});
    e.push_back({"attributes", dimension_attributes(d, p)});
    e.push_back({"cardinal_light", nether ? "nether" : "default"});
    e.push_back({"coordinate_scale", nether ? 8.0 : 1.0});
    e.push_back({"has_ceiling", b(nether)});
    // Just a flag here; the older records carry a fixed_time number instead, and leave it out for
    // the Overworld.
    e.push_back({"has_fixed_time", b(!over)});
    e.push_back({"has_skylight", b(over)});
    // Together with min_y this gives the build range: the Overworld runs from -64 up to but not
    // including -64 + 384 = 320, the other two from 0 to 256.
    e.push_back({"height", over ? 384 : 256});
    e.push_back({"infiniburn", infiniburn_of(d, "#")});
    // The Nether is 256 high but logically 128, so this is not a copy of height.
    e.push_back({"logical_height", over ? 384 : nether ? 128 : 256});
    e.push_back({"min_y", over ? -64 : 0});
    e.push_back({"monster_spawn_block_light_limit", nether ? 15 : 0});
    // The Nether has the constant 7, the others a uniform range from 0 to 7. The integer is
    // wrapped in NbtValue so that both arms of the conditional have one type.
    e.push_back({"monster_spawn_light_level",
                 nether ? NbtValue(std::int32_t{7}) : uniform_light_level_1_20_5()});
    e.push_back({"skybox", std::string(skybox_of(d))});
    e.push_back({"timelines", over     ? "#minecraft:in_overworld"
                              : nether ? "#minecraft:in_nether"
                                       : "#minecraft:in_end"});
    if (p >= v26_1) {
        e.push_back({"has_ender_dragon_fight", b(end)});
        // No clock is named for the Nether, so the field is absent there rather than empty.
        if (!nether)
            e.push_back({"default_clock", over ? "minecraft:overworld" : "minecraft:the_end"});
    }
    return e;
}

// Keyed by protocol and a small dimension index, not by the raw dimension id.
SharedCache<std::tuple<std::int32_t, std::uint8_t>, Bytes>& named_dimension_cache() {
    static SharedCache<std::tuple<std::int32_t, std::uint8_t>, Bytes> cache;
    return cache;
}

}  // namespace

// Each colour stands twice in a row, as text such as "#78a7ff" for the records from 1.21.11 and as
// the integer 0x78a7ff for older ones. Change both together, or clients of different versions will
// see different colours. Rows are initialised by position, so the order of the values must follow
// the struct.
const std::array<BiomeTraits, 15> kBiomeTraits{{
    {"plains", "plains", "plains", "rain", "#78a7ff", "#3f76e4", "#050533", 0.8F, 0.4F, 0.125F,
     0.05F, 0x78a7ff, 0x3f76e4, 0x050533},
    {"taiga", "taiga", "taiga", "rain", "#7da2ff", "#3f76e4", "#050533", 0.25F, 0.8F, 0.2F, 0.2F,
     0x7da2ff, 0x3f76e4, 0x050533},
    {"ocean", "ocean", "ocean", "rain", "#7ba4ff", "#3f76e4", "#050533", 0.5F, 0.5F, -1.0F, 0.1F,
     0x7ba4ff, 0x3f76e4, 0x050533},
    {"desert", "desert", "desert", "none", "#6eb1ff", "#3f76e4", "#050533", 2.0F, 0.0F, 0.125F,
     0.05F, 0x6eb1ff, 0x3f76e4, 0x050533},
    {"windswept_hills", "mountains", "extreme_hills", "rain", "#7da2ff", "#3f76e4", "#050533", 0.2F,
     0.3F, 1.0F, 0.5F, 0x7da2ff, 0x3f76e4, 0x050533},
    {"forest", "forest", "forest", "rain", "#79a6ff", "#3f76e4", "#050533", 0.7F, 0.8F, 0.1F, 0.2F,
     0x79a6ff, 0x3f76e4, 0x050533},
    {"swamp", "swamp", "swamp", "rain", "#78a7ff", "#617b64", "#232317", 0.8F, 0.9F, -0.2F, 0.1F,
     0x78a7ff, 0x617b64, 0x232317},
    {"river", "river", "river", "rain", "#7ba4ff", "#3f76e4", "#050533", 0.5F, 0.5F, -0.5F, 0.0F,
     0x7ba4ff, 0x3f76e4, 0x050533},
    {"snowy_plains", "snowy_tundra", "icy", "snow", "#7fa1ff", "#3f76e4", "#050533", 0.0F, 0.5F,
     0.125F, 0.05F, 0x7fa1ff, 0x3f76e4, 0x050533},
    {"jungle", "jungle", "jungle", "rain", "#77a8ff", "#3f76e4", "#050533", 0.95F, 0.9F, 0.1F, 0.2F,
     0x77a8ff, 0x3f76e4, 0x050533},
    {"dark_forest", "dark_forest", "forest", "rain", "#79a6ff", "#3f76e4", "#050533", 0.7F, 0.8F,
     0.1F, 0.2F, 0x79a6ff, 0x3f76e4, 0x050533},
    {"badlands", "badlands", "mesa", "none", "#6eb1ff", "#3f76e4", "#050533", 2.0F, 0.0F, 0.1F,
     0.2F, 0x6eb1ff, 0x3f76e4, 0x050533},
    {"savanna", "savanna", "savanna", "none", "#6eb1ff", "#3f76e4", "#050533", 1.2F, 0.0F, 0.125F,
     0.05F, 0x6eb1ff, 0x3f76e4, 0x050533},
    {"beach", "beach", "beach", "rain", "#78a7ff", "#3f76e4", "#050533", 0.8F, 0.4F, 0.0F, 0.025F,
     0x78a7ff, 0x3f76e4, 0x050533},
    {"birch_forest", "birch_forest", "forest", "rain", "#7aa5ff", "#3f76e4", "#050533", 0.6F, 0.6F,
     0.1F, 0.2F, 0x7aa5ff, 0x3f76e4, 0x050533},
}};

// Field set for the protocols after 1.16.1 and before 1.21.11. Fields are added by version at the
// end, and modern_dimension_type_nbt patches some values afterwards by name, so renaming one here
// also affects that step.
NbtEntries legacy_dimension_type_fields_with_height(std::int32_t p, std::int8_t dimension,
                                                    HeightOverride height) {
    const Dim d = dim_of(dimension);
    const bool over = d == Dim::Overworld, nether = d == Dim::Nether;
    std::int32_t h = p >= v1_18 ? 384 : 256;
    std::int32_t y = p >= v1_18 ? -64 : 0;
    // The pair holds the height first and the lowest y second. It is ignored before 1.17, where
    // neither min_y nor height is sent.
    if (p >= v1_17 && height) std::tie(h, y) = *height;
    NbtEntries e;
    e.reserve(18);
    e.push_back({"piglin_safe", b(nether)});
    e.push_back({"natural", b(over)});
    e.push_back({"ambient_light", nether ? 0.1F : 0.0F});
    // From 1.18.2 this is a tag reference and needs the "#"; older clients expect the bare name.
    e.push_back({"infiniburn", infiniburn_of(d, p >= v1_18_2 ? "#" : "")});
    e.push_back({"respawn_anchor_works", b(nether)});
    e.push_back({"has_skylight", b(over)});
    e.push_back({"bed_works", b(over)});
    e.push_back({"effects", std::string(effects_of(d))});
    e.push_back({"has_raids", b(!nether)});
    // An override reaches the Overworld alone. With {512, -128} it gets logical_height 512, height
    // 512 and min_y -128, while the Nether keeps 128, 256 and 0.
    e.push_back({"logical_height", over ? h : nether ? 128 : 256});
    e.push_back({"coordinate_scale", nether ? 8.0 : 1.0});
    e.push_back({"ultrawarm", b(nether)});
    e.push_back({"has_ceiling", b(nether)});
    // Absent means that time passes, so the Overworld must not carry this field at all. It is a
    // long in NBT, hence the 64-bit type.
    if (!over) e.push_back({"fixed_time", std::int64_t{nether ? 18000 : 6000}});
    if (p >= v1_17) {
        e.push_back({"min_y", over ? y : 0});
        e.push_back({"height", over ? h : 256});
    }
    if (p >= v1_19) {
        // Plain integers here; for the network form the Overworld and End value is replaced by a
        // uniform range later.
        e.push_back({"monster_spawn_light_level", nether ? 7 : 0});
        e.push_back({"monster_spawn_block_light_limit", nether ? 15 : 0});
    }
    return e;
}

// The first 1.16 layout has a "shrunk" flag where later ones have coordinate_scale, and it has no
// min_y or height. Its logical height is fixed at 128 or 256, so no override can be applied.
NbtEntries dimension_type_fields_1_16_0(std::int8_t dimension, bool with_name) {
    const Dim d = dim_of(dimension);
    const bool over = d == Dim::Overworld, nether = d == Dim::Nether;
    NbtEntries e;
    e.reserve(14);
    // The dimension's name is the same string as its effects, for instance "minecraft:the_end", so
    // one helper serves both.
    if (with_name) e.push_back({"name", std::string(effects_of(d))});
    e.push_back({"shrunk", b(nether)});
    e.push_back({"natural", b(over)});
    e.push_back({"ambient_light", nether ? 0.1F : 0.0F});
    e.push_back({"infiniburn", infiniburn_of(d, "")});
    e.push_back({"has_skylight", b(over)});
    e.push_back({"bed_works", b(over)});
    e.push_back({"respawn_anchor_works", b(nether)});
    e.push_back({"piglin_safe", b(nether)});
    e.push_back({"has_raids", b(!nether)});
    e.push_back({"logical_height", nether ? 128 : 256});
    e.push_back({"ultrawarm", b(nether)});
    e.push_back({"has_ceiling", b(nether)});
    if (!over) e.push_back({"fixed_time", std::int64_t{nether ? 18000 : 6000}});
    return e;
}

// Fields drop out as versions rise: depth and scale end with 1.18, category ends with 1.19, and
// the precipitation text becomes a flag at 1.19.4. A 1.18.2 client thus gets the text and the
// category but no depth or scale.
NbtEntries legacy_biome_fields_for(std::int32_t p, const BiomeTraits& s) {
    NbtEntries e;
    if (p < v1_19_4)
        e.push_back({"precipitation", std::string(s.precipitation)});
    else
        e.push_back({"has_precipitation", b(s.precipitation != "none")});
    if (p < v1_19) e.push_back({"category", std::string(s.category)});
    if (p < v1_18) {
        e.push_back({"depth", s.depth});
        e.push_back({"scale", s.scale});
    }
    e.push_back({"temperature", s.temperature});
    e.push_back({"downfall", s.downfall});
    // These colours are integers, unlike the "#rrggbb" text in the 1.21.11 record. The fog colour
    // is the same for every biome.
    e.push_back({"effects", NbtEntries{{"fog_color", std::int32_t{0xC0D8FF}},
                                       {"water_color", s.water_color_rgb},
                                       {"water_fog_color", s.water_fog_color_rgb},
                                       {"sky_color", s.sky_color_rgb}}});
    return e;
}

std::shared_ptr<const Bytes> dimension_type_named_nbt_for_version_cached(std::int32_t p,
                                                                         std::int8_t dimension) {
    // Follows dim_of, so all ids it takes for the Nether share index 1 and odd ids cannot add
    // cache entries.
    const std::uint8_t compact = dimension == 0 ? 0 : dimension == 1 ? 2 : 1;
    return named_dimension_cache().get_or_build({std::min(p, kNewestListedProtocol), compact}, [&] {
        // 1.16 and 1.16.1 need the first layout. The empty braces mean no height override, which
        // is why height does not have to be part of the key.
        const NbtEntries fields = p > v1_16_1
                                      ? legacy_dimension_type_fields_with_height(p, dimension, {})
                                      : dimension_type_fields_1_16_0(dimension, false);
        // The constant 47 goes to the encoder for every client; p decides the fields alone.
        return encode_named_compound_for_protocol("", fields, 47);
    });
}

// Hands out a private copy of the cached bytes; use the cached variant where sharing is enough.
Bytes dimension_type_named_nbt_for_version(std::int32_t p, std::int8_t dimension) {
    return *dimension_type_named_nbt_for_version_cached(p, dimension);
}

// An int provider: the light limit is drawn evenly from 0 to 7, both ends included.
NbtValue uniform_light_level_1_20_5() {
    return NbtEntries{{"type", "minecraft:uniform"},
                      {"min_inclusive", std::int32_t{0}},
                      {"max_inclusive", std::int32_t{7}}};
}

Bytes modern_dimension_type_nbt(std::int32_t p, std::int8_t dimension) {
    const Dim d = dim_of(dimension);
    // The newer record already has its own light and sky values, so none of the patches below
    // apply to it.
    if (p >= v1_21_11)
        return encode_network_compound_for_protocol(dimension_type_fields_1_21_11(p, d), 770);
    // Starts from the older layout and then adjusts it, so the replacements have to come after
    // this call.
    NbtEntries e = legacy_dimension_type_fields_with_height(p, dimension, {});
    if (d == Dim::Overworld && p >= v1_21_6) e.push_back({"cloud_height", std::int32_t{192}});
    // Matches this one protocol alone: earlier ones keep 0.0 for the End, and from 1.21.11 the new
    // record sets 0.25 itself.
    if (d == Dim::End && p == v1_21_9) replace_value(e, "ambient_light", 0.25F);
    // The Nether keeps its constant 7; the other two trade their 0 for the uniform range.
    if (d != Dim::Nether)
        replace_value(e, "monster_spawn_light_level", uniform_light_level_1_20_5());
    return encode_network_compound_for_protocol(e, 770);
}

// Here the caller sets skylight, height and lowest y, and no protocol is asked for, so the set of
// fields does not vary by version.
NbtEntries dimension_type_fields(std::int8_t dimension, bool has_skylight, std::int32_t height,
                                 std::int32_t min_y) {
    const bool nether = dimension == -1, end = dimension == 1, over = dimension == 0;
    // Unlike dim_of, ids other than -1 and 1 take the Overworld's effects and infiniburn. An id
    // such as 5 still gets natural and bed_works 0, as those test for exactly 0.
    const Dim d = nether ? Dim::Nether : end ? Dim::End : Dim::Overworld;
    NbtEntries e;
    e.reserve(18);
    e.push_back({"piglin_safe", b(nether)});
    e.push_back({"natural", b(over)});
    e.push_back({"ambient_light", nether ? 0.1F : 0.0F});
    e.push_back({"infiniburn", infiniburn_of(d, "#")});
    e.push_back({"respawn_anchor_works", b(nether)});
    e.push_back({"has_skylight", b(has_skylight)});
    e.push_back({"bed_works", b(over)});
    e.push_back({"effects", std::string(effects_of(d))});
    e.push_back({"has_raids", b(!nether)});
    // The Nether's logical height is capped at 128 but never exceeds the real height: 256 gives
    // 128, and 64 stays 64.
    e.push_back({"logical_height", nether ? std::min(height, 128) : height});
    e.push_back({"coordinate_scale", nether ? 8.0 : 1.0});
    e.push_back({"ultrawarm", b(nether)});
    e.push_back({"has_ceiling", b(nether)});
    e.push_back({"min_y", min_y});
    e.push_back({"height", height});
    e.push_back({"monster_spawn_light_level", std::int32_t{0}});
    e.push_back({"monster_spawn_block_light_limit", std::int32_t{0}});
    if (d != Dim::Overworld) e.push_back({"fixed_time", std::int64_t{nether ? 18000 : 6000}});
    return e;
}

// Nameless network form of the fields; dimension_type_named_nbt encodes the same fields with an
// empty root name.
Bytes dimension_type_nbt(std::int8_t dimension, bool has_skylight, std::int32_t height,
                         std::int32_t min_y) {
    return encode_network_compound_for_protocol(
        dimension_type_fields(dimension, has_skylight, height, min_y), 770);
}

Bytes dimension_type_named_nbt(std::int8_t dimension, bool has_skylight, std::int32_t height,
                               std::int32_t min_y) {
    return encode_named_compound_for_protocol(
        "", dimension_type_fields(dimension, has_skylight, height, min_y), 47);
}

Bytes modern_biome_nbt_for(std::int32_t p, const BiomeTraits& s) {
    // Before 1.21.11 the older field set is used unchanged, with integer colours under effects.
    if (p < v1_21_11)
        return encode_network_compound_for_protocol(legacy_biome_fields_for(p, s), 770);
    // In this record the sky and fog colours move to attributes as text, while the water colour
    // stays in effects. Category, depth and scale have no place in it.
    const NbtEntries e{
        {"has_precipitation", b(s.precipitation != "none")},
        {"temperature", s.temperature},
        {"downfall", s.downfall},
        {"attributes",
         NbtEntries{{"minecraft:visual/sky_color", std::string(s.sky_color)},
                    {"minecraft:visual/fog_color", "#c0d8ff"},
                    {"minecraft:visual/water_fog_color", std::string(s.water_fog_color)}}},
        {"effects", NbtEntries{{"water_color", std::string(s.water_color)}}}};
    return encode_network_compound_for_protocol(e, 770);
}

}  // namespace orvane::protocol::multiversion::config_phase
