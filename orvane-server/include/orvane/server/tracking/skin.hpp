// Skin change: replacing the "textures" property of a player's profile and
// making every client learn the player again (a fresh tab entry for all, a
// destroy and re-spawn for its trackers, a full respawn for its own client).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvane/server/tracking/context.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::server {

inline constexpr std::string_view kSkinPropertyName = "textures";

// Removes every "textures" property (the others keep their order) and appends
// the new one when given.
void replace_skin_property(types::GameProfile& profile,
                           std::optional<types::ProfileProperty> property);

// The property the plug-in skin setter passes: none for an empty value (the
// setter refuses it); an empty signature becomes no signature.
std::optional<types::ProfileProperty> make_skin_property(std::string value, std::string signature);

// True when the change was applied (also when the player's own respawn was
// skipped because it is dead or leaving). False when the player is not online
// or closed at the start, disappears while the other viewers are updated, or
// its respawn was abandoned on a full queue (it is then kicked).
bool apply_player_skin_change(const TrackingContext& ctx, const common::Uuid& uuid,
                              std::optional<types::ProfileProperty> property);

}  // namespace orvane::server
