// Custom potion effects in item NBT: read from the 1.8 and the 1.20.2 field
// names, written in either form.
#include <algorithm>

#include "item_data.hpp"
#include "orvane/protocol/multiversion/registries.hpp"

namespace orvane::protocol::multiversion {
namespace {

// The position gives the numeric id minus one: "speed" at index 0 is id 1 and "saturation" at
// index 22 is id 23. Both lookups below rely on this order, so a name inserted in the middle would
// shift the id of each name after it.
constexpr std::string_view kEffectNames[] = {
    "speed",          "slowness",        "haste",           "mining_fatigue", "strength",
    "instant_health", "instant_damage",  "jump_boost",      "nausea",         "regeneration",
    "resistance",     "fire_resistance", "water_breathing", "invisibility",   "blindness",
    "night_vision",   "hunger",          "weakness",        "poison",         "wither",
    "health_boost",   "absorption",      "saturation",
};

// Takes the byte, short and int forms. A long, float or string yields nullopt, and the caller then
// keeps the value it had. Since the widest accepted type is an int, the casts back to int32 in the
// parser lose nothing.
std::optional<std::int64_t> integer(const NbtValue& v) {
    if (const auto* b = v.get_if<std::int8_t>()) return *b;
    if (const auto* s = v.get_if<std::int16_t>()) return *s;
    if (const auto* i = v.get_if<std::int32_t>()) return *i;
    return std::nullopt;
}

std::optional<bool> flag(const NbtValue& v) {
    if (const auto* b = v.get_if<std::int8_t>()) return *b != 0;
    if (const auto* i = v.get_if<std::int32_t>()) return *i != 0;
    return std::nullopt;
}

// Clamps before narrowing, so 200 becomes 127 rather than wrapping to -56, and -1 becomes 0.
std::int8_t clamp_amplifier(std::int32_t a) {
    return static_cast<std::int8_t>(std::clamp(a, 0, 127));
}

}  // namespace

std::optional<std::string_view> legacy_effect_name(std::int32_t id) {
    // This range check keeps the index id - 1 inside the 23-entry table.
    if (id < 1 || id > 23) return std::nullopt;
    return kEffectNames[id - 1];
}

std::optional<std::uint8_t> legacy_effect_by_name(std::string_view name) {
    // With the prefix stripped, "minecraft:speed" and "speed" both match index 0 and give id 1.
    name = strip_minecraft_prefix(name);
    for (std::size_t i = 0; i < std::size(kEffectNames); ++i)
        if (kEffectNames[i] == name) return static_cast<std::uint8_t>(i + 1);
    return std::nullopt;
}

std::optional<ParsedPotionEffect> parse_potion_effect_nbt(const NbtValue& value) {
    const auto* entries = value.get_if<NbtEntries>();
    if (!entries || entries->empty()) return std::nullopt;
    ParsedPotionEffect out;
    std::optional<std::uint8_t> id;
    for (const auto& e : *entries) {
        const std::string_view k = e.name;
        if (k == "Id" || k == "id") {
            // A byte is signed here, so it can carry ids 1 to 127; ids from 128 to 255 are taken
            // from the short or int form below. A byte of zero or less leaves the id as it was.
            if (const auto* b = e.value.get_if<std::int8_t>()) {
                if (*b >= 1) id = static_cast<std::uint8_t>(*b);
            } else if (const auto* s = e.value.get_if<std::string>()) {
                // An unknown name assigns nullopt, which also clears an id set by an earlier
                // entry.
                id = legacy_effect_by_name(*s);
            } else if (auto n = integer(e.value); n && *n >= 1 && *n <= 255) {
                id = static_cast<std::uint8_t>(*n);
            }
        } else if (k == "Amplifier" || k == "amplifier") {
            if (auto n = integer(e.value)) out.amplifier = static_cast<std::int32_t>(*n);
        } else if (k == "Duration" || k == "duration") {
            if (auto n = integer(e.value)) out.duration = static_cast<std::int32_t>(*n);
        } else if (k == "Ambient" || k == "ambient") {
            if (auto f = flag(e.value)) out.ambient = *f;
        } else if (k == "ShowParticles" || k == "show_particles") {
            if (auto f = flag(e.value)) out.show_particles = *f;
        } else if (k == "ShowIcon" || k == "show_icon") {
            if (auto f = flag(e.value)) out.show_icon = *f;
        }
    }
    // The id is the one required field. The others keep the defaults of ParsedPotionEffect when
    // absent or of a type that the helpers refuse.
    if (!id) return std::nullopt;
    out.effect_id = *id;
    return out;
}

std::optional<NbtValue> potion_effect_to_modern_nbt(const ParsedPotionEffect& effect) {
    const auto name = legacy_effect_name(effect.effect_id);
    // The modern form names the effect, so an id outside 1 to 23 cannot be written. The parser
    // accepts numeric ids up to 255, so id 30 parses but ends here.
    if (!name) return std::nullopt;
    return NbtValue(NbtEntries{
        {"id", "minecraft:" + std::string(*name)},
        {"amplifier", clamp_amplifier(effect.amplifier)},
        {"duration", effect.duration},
        {"ambient", std::int8_t{effect.ambient}},
        {"show_particles", std::int8_t{effect.show_particles}},
        {"show_icon", std::int8_t{effect.show_icon}},
    });
}

// Unlike the modern writer this one needs no name lookup and so has no failure case. The show_icon
// value is not carried over.
NbtValue potion_effect_to_legacy_nbt(const ParsedPotionEffect& effect) {
    return NbtValue(NbtEntries{
        {"Id", static_cast<std::int8_t>(effect.effect_id)},
        {"Amplifier", clamp_amplifier(effect.amplifier)},
        {"Duration", effect.duration},
        {"Ambient", std::int8_t{effect.ambient}},
        {"ShowParticles", std::int8_t{effect.show_particles}},
    });
}

}  // namespace orvane::protocol::multiversion
