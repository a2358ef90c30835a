// Fills a viewer's queue to its bound and lets it drain again, over and over,
// while other threads broadcast to it and the tick re-sends what it lost.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "orvane/server/player.hpp"

namespace orvane::server::testing {

// Runs for `run_for`, handing the drained packets to `read` after each fill;
// true when the viewer was ever seen with lost state noted.
template <class Read>
bool churn_queue(ConnectedPlayer& viewer, std::chrono::steady_clock::duration run_for,
                 Read&& read) {
    const auto until = std::chrono::steady_clock::now() + run_for;
    bool noted = false;
    while (std::chrono::steady_clock::now() < until) {
        OutboundPacket filler =
            OutboundPacket::preframed(std::make_shared<const protocol::Bytes>(),
                                      static_cast<std::uint32_t>(kOutboundQueueEntries));
        (void)viewer.outbound.try_push(filler);
        for (int i = 0; i < 20; ++i) std::this_thread::yield();
        noted = noted || viewer.state_missed.load();
        read();
    }
    return noted;
}

}  // namespace orvane::server::testing
