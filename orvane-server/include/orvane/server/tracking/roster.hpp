// What a join or a leave tells every other player: the joiner's tab entry
// and join line; the leaver's destroy, tab removal and quit line. While the
// tick loop runs they are held and the next tick sends them together: each
// viewer is locked once for all of the tick's joins (or leaves) and gets one
// queue entry for what they share, framed once per (protocol, threshold)
// group. Without a running tick loop each goes out at once, the same way.
//
// Per viewer the order stays: a joiner's entry before its spawn (a spawn
// claims the entry first, under the viewer's tracking lock), a leave's
// destroy before its tab removal before its quit line, and the joins and
// leaves in the order they came.
#pragma once

#include <optional>

#include "orvane/server/tracking/context.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::server {

using PlayerPtr = std::shared_ptr<ConnectedPlayer>;

// After the joiner is registered and its own view is synced; `line` is its
// join line (none: no line).
void announce_join(const TrackingContext& ctx, const PlayerPtr& joiner,
                   std::optional<types::ChatComponent> line);
// After the leaver is unregistered and its own tracking cleared.
void announce_leave(const TrackingContext& ctx, const PlayerPtr& leaver,
                    std::optional<types::ChatComponent> line);

// The tick loop: holds the announcements from now on, or stops holding them
// and sends what it held.
void set_roster_batching(const TrackingContext& ctx, bool on);
// Sends what is held, in the order it came. Once a tick.
void flush_roster(const TrackingContext& ctx);

}  // namespace orvane::server
