// The tracking syncs' overloads over a copied chunk lookup.
#pragma once

#include <string>

#include "orvane/server/chunks/lookup.hpp"
#include "orvane/server/tracking/context.hpp"

namespace orvane::server::tracking_detail {

// sync_viewer_world_entities_locked over the copied chunks.
void sync_viewer_world_entities_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                       const std::string& world, const ChunkLookup& loaded_chunks,
                                       const types::Location& position);

}  // namespace orvane::server::tracking_detail
