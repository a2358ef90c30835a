// Linking a player a pass chose for a viewer, and the two passes with a step
// run between their choice and their links, where another thread may hide
// the player from the viewer, move him to another world or take him away.
#pragma once

#include <functional>

#include "orvane/server/tracking/players.hpp"

namespace orvane::server {

// track_player_link, then the target's spawn; true when both were done now. A
// target hidden from the viewer by its spawn is unlinked again: a hide made
// after the caller looked unlinks only once it has the viewer's tracking
// lock, and the viewer must not track meanwhile a player it was never sent.
bool link_and_spawn_player_locked(const TrackingContext& ctx, const PlayerPtr& viewer,
                                  ConnectedPlayer& target);

namespace tracking_detail {

// sync_viewer_players_for_current_state running `between` once its choice is
// made and before it links what it chose, under the viewer's tracking lock.
void sync_viewer_players_pausing(const TrackingContext& ctx, const PlayerPtr& viewer,
                                 const std::function<void()>& between);
// sync_player_visibility_for_target running `before` ahead of each viewer it
// looks at, before it takes that viewer's tracking lock.
void sync_player_visibility_for_target_pausing(
    const TrackingContext& ctx, const PlayerPtr& target,
    const std::function<void(const PlayerPtr& viewer)>& before);

}  // namespace tracking_detail

}  // namespace orvane::server
