// The lobby NPCs' skins: the built-in table and the choice of one NPC's skin
// from its configured keys.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::lobby {

// The four keys of the built-in table, in the order the default lobby names them.
inline constexpr std::array<std::string_view, 4> builtin_skin_keys = {"blaze", "phoenix", "nova",
                                                                      "rusher"};

struct BuiltinSkin {
    std::string_view key;
    std::string_view value;      // Base64 textures document
    std::string_view signature;  // Base64 of the 512-byte signature
};

// The table, in key order.
const std::array<BuiltinSkin, 4>& builtin_npc_skins();

// Trimmed and matched ignoring ASCII letter case.
std::optional<std::pair<std::string, std::string>> lookup_builtin_npc_skin(std::string_view key);

struct ResolvedSkin {
    std::optional<std::string> value;
    std::optional<std::string> signature;
    friend bool operator==(const ResolvedSkin&, const ResolvedSkin&) = default;
};

// A non-blank value wins, then a skin name ("none" or blank: no skin), then the
// default of the NPC id.
ResolvedSkin resolve_lobby_npc_skin(std::string_view npc_id,
                                    const std::optional<std::string>& skin_name,
                                    const std::optional<std::string>& skin_value,
                                    const std::optional<std::string>& skin_signature);

// Unicode white space at both ends removed.
std::string_view trim_unicode(std::string_view text);
std::string ascii_lower(std::string_view text);

}  // namespace orvane::lobby
