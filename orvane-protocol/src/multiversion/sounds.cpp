// Sound names, categories and seeds.
#include "orvane/protocol/multiversion/sounds.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "generated/tables.hpp"
#include "orvane/common/mutf8.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

namespace g = generated;

// Clients below 1.9 get the name unchanged. For newer ones it is looked up in the sound table, and
// an unlisted name is cleaned into a valid resource location rather than refused.
std::string map_1_8_sound_name(std::string_view name, std::int32_t protocol) {
    if (protocol < v1_9) return std::string(name);
    const auto* end = std::end(g::kSounds);
    // The binary search needs kSounds sorted by its legacy name in plain byte order; an entry out
    // of place could be missed.
    const auto* it =
        std::lower_bound(std::begin(g::kSounds), end, name,
                         [](const g::SoundName& s, std::string_view n) { return s.legacy < n; });
    // lower_bound stops at the first entry not less than the name, which may be a different sound
    // or the end, so equality is tested separately.
    if (it != end && it->legacy == name) {
        std::string out = "minecraft:";
        // The table has one column for 1.9 to 1.12 and one from 1.13 on. The namespace is added
        // here, so entries must not include it.
        out += protocol >= v1_13 ? it->from_393 : it->before_393;
        return out;
    }
    return sanitize_resource_location(name);
}

// Splits at the first colon and cleans both parts: "Foo:Bar Baz" becomes "foo:bar_baz". Later
// colons are not allowed in a path, so "a:b:c" becomes "a:b_c".
std::string sanitize_resource_location(std::string_view text) {
    std::string_view ns = "minecraft";
    std::string_view path = text;
    bool has_ns = false;
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        ns = text.substr(0, colon);
        path = text.substr(colon + 1);
        has_ns = true;
    }
    // Works on code points and not bytes, so a multi-byte character turns into a single
    // underscore. The slash survives in the path but not in the namespace.
    const auto clean = [](std::string_view s, bool allow_slash) {
        std::string out;
        out.reserve(s.size());
        std::size_t pos = 0;
        while (pos < s.size()) {
            const char32_t c = common::mutf8::next_utf8_char(s, pos);
            if (c >= 'A' && c <= 'Z') {
                out += static_cast<char>(c - 'A' + 'a');
            } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                       c == '_' || (allow_slash && c == '/')) {
                out += static_cast<char>(c);
            } else {
                out += '_';
            }
        }
        return out;
    };
    std::string n = has_ns ? clean(ns, false) : std::string("minecraft");
    std::string p = clean(path, true);
    // Empty parts get defaults, so the result always has both sides: ":x" gives "minecraft:x" and
    // an empty text gives "minecraft:unknown".
    if (n.empty()) n = "minecraft";
    if (p.empty()) p = "unknown";
    return n + ":" + p;
}

namespace {

bool starts(std::string_view s, std::string_view prefix) {
    return s.starts_with(prefix);
}

}  // namespace

// Derives the category number from the name alone. The tests run in order and the first match
// wins; a name that matches nothing gets 0, as "random.explode" does.
std::uint8_t sound_category_for_1_8(std::string_view name) {
    if (starts(name, "records.")) return 2;
    for (std::string_view p : {"dig.", "step.", "tile.", "fire.", "note.", "portal."})
        if (starts(name, p)) return 4;
    static constexpr std::array<std::string_view, 14> kBlocks = {
        "liquid.lava",       "liquid.water",      "liquid.lavapop",    "random.fizz",
        "random.glass",      "game.tnt.primed",   "random.chestopen",  "random.chestclosed",
        "random.door_open",  "random.door_close", "random.wood_click", "random.anvil_use",
        "random.anvil_land", "random.anvil_break"};
    // These are full names and not prefixes, because other "random." and "liquid." sounds belong
    // to a different category further down.
    if (std::find(kBlocks.begin(), kBlocks.end(), name) != kBlocks.end()) return 4;
    if (starts(name, "game.hostile.") || starts(name, "creeper.")) return 5;
    static constexpr std::array<std::string_view, 14> kHostile = {
        "zombie",   "skeleton",    "creeper", "spider", "silverfish", "blaze", "ghast",
        "endermen", "enderdragon", "wither",  "slime",  "magmacube",  "witch", "guardian"};
    if (starts(name, "mob.")) {
        const std::string_view rest = name.substr(4);
        // The dot after the mob name must be checked: "mob.zombie.say" gives 5, but
        // "mob.zombiepig.zpighurt" merely begins with "zombie" and gives 6. The size test keeps
        // the index in range.
        for (auto mob : kHostile)
            if (rest.size() > mob.size() && rest.starts_with(mob) && rest[mob.size()] == '.')
                return 5;
        return 6;
    }
    if (starts(name, "game.neutral.")) return 6;
    if (starts(name, "game.player.")) return 7;
    static constexpr std::array<std::string_view, 14> kPlayers = {"random.eat",
                                                                  "random.orb",
                                                                  "random.pop",
                                                                  "random.bow",
                                                                  "random.burp",
                                                                  "random.drink",
                                                                  "random.break",
                                                                  "random.bowhit",
                                                                  "random.splash",
                                                                  "random.levelup",
                                                                  "random.successful_hit",
                                                                  "liquid.swim",
                                                                  "liquid.splash",
                                                                  "game.potion.smash"};
    if (std::find(kPlayers.begin(), kPlayers.end(), name) != kPlayers.end()) return 7;
    return 0;
}

// SplitMix64. The caller owns the state, and equal starting states give equal sequences. The step
// is odd, so the state repeats only after 2^64 calls. Threads sharing one state must synchronize,
// as it is updated in place.
std::uint64_t next_sound_seed(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    // Each xor-shift and each multiplication by an odd number can be undone, so different states
    // never give the same seed.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace orvane::protocol::multiversion
