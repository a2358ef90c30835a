// Game profiles (a player's UUID, name and signed properties), the offline
// identity of a server without authentication, and the UUID text forms.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/json.hpp"
#include "orvane/common/uuid.hpp"

namespace orvane::types {

using Uuid = common::Uuid;

// One signed profile property, in practice "textures" carrying a skin.
struct ProfileProperty {
    std::string name;
    std::string value;
    std::optional<std::string> signature;

    friend bool operator==(const ProfileProperty&, const ProfileProperty&) = default;

    // {"name":..,"value":..} then ,"signature":.. only when present; compact.
    std::string to_json() const;
    void append_json(std::string& out) const;

    // An object with "name" and "value" (strings, required) and "signature" (string,
    // optional, null is absent), other keys skipped; or an array [name, value] or
    // [name, value, signature].
    static common::JsonResult<ProfileProperty> read_json(common::JsonReader& reader);
    static common::JsonResult<ProfileProperty> from_json_str(std::string_view text);
};

// A JSON array of properties, as BungeeCord forwarding carries them.
common::JsonResult<std::vector<ProfileProperty>> read_profile_properties(
    common::JsonReader& reader);
common::JsonResult<std::vector<ProfileProperty>> profile_properties_from_json_str(
    std::string_view text);
std::string profile_properties_to_json(std::span<const ProfileProperty> properties);

// A player name both the login and the plug-ins accept: 1 to 16 bytes of
// A-Z, a-z, 0-9 and "_".
bool is_valid_player_name(std::string_view name);

// The name-based version-3 UUID of "OfflinePlayer:" followed by the name's bytes,
// unchanged (no trimming, no case folding).
Uuid offline_uuid(std::string_view name);

// After trimming Unicode white space: 32 hex digits, 8-4-4-4-12, that form in braces,
// or "urn:uuid:" (any case) and that form; hex digits in either case.
common::Result<Uuid> parse_uuid_flexible(std::string_view text);
// 32 lower-case hex digits.
std::string format_uuid_undashed(const Uuid& id);
// 8-4-4-4-12 lower-case hex digits.
std::string format_uuid_hyphenated(const Uuid& id);

// A player's identity as the server passes it around; copies are deep.
struct GameProfile {
    Uuid id;
    std::string name;
    std::vector<ProfileProperty> properties;  // in the order received; empty when offline

    friend bool operator==(const GameProfile&, const GameProfile&) = default;

    // The profile a server without authentication gives: offline_uuid(name), no properties.
    static GameProfile offline(std::string name);
};

// The same operations under the module's name, as callers spell them.
namespace profile {
using types::format_uuid_hyphenated;
using types::format_uuid_undashed;
using types::offline_uuid;
using types::parse_uuid_flexible;
}  // namespace profile

}  // namespace orvane::types
