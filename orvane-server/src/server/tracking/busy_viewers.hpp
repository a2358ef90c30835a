// A pass over many viewers under each one's tracking lock.
#pragma once

#include <mutex>
#include <vector>

#include "orvane/server/player.hpp"

namespace orvane::server::tracking_detail {

// Viewers whose tracking lock was busy when a pass came to them. Their
// connection is syncing what they see (a chunk crossing, a join); the pass
// serves everyone else first and comes back to them, rather than waiting
// for that one connection with the rest of the viewers in line. Each viewer
// is still served once, under its lock, within the same pass.
class BusyViewers {
public:
    // Serves the viewer now if its lock is free; otherwise keeps it for `finish`.
    template <class Serve>
    void serve_or_defer(ConnectedPlayer& viewer, Serve&& serve) {
        std::unique_lock<common::RankedMutex> lock(viewer.tracking_lock, std::try_to_lock);
        if (!lock.owns_lock()) {
            busy_.push_back(&viewer);
            return;
        }
        serve(viewer);
    }
    // Serves the kept viewers, waiting for each lock in turn.
    template <class Serve>
    void finish(Serve&& serve) {
        for (ConnectedPlayer* viewer : busy_) {
            std::unique_lock<common::RankedMutex> lock(viewer->tracking_lock);
            serve(*viewer);
        }
        busy_.clear();
    }

private:
    std::vector<ConnectedPlayer*> busy_;
};

}  // namespace orvane::server::tracking_detail
