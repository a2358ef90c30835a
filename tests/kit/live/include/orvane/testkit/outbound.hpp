// Reading back what the server queued for a player without a socket: typed
// packets as they are, pre-framed frames (uncompressed) decoded. A frame that
// does not decode, or leaves bytes over, fails the test instead of vanishing.
// Frames queued for a client of another protocol are in that protocol's
// layout, which only the translators write: they are checked as frames and
// kept undecoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <vector>

#include "orvane/server/outbound.hpp"

namespace orvane::testkit {

struct QueuedPacket {
    std::optional<server::PlayClientbound> packet;  // none for a frame of another protocol
    std::int32_t frame_id = -1;                     // the packet id of a pre-framed frame
    server::OutboundPacket::Kind kind = server::OutboundPacket::Kind::Packet;
    std::size_t entry = 0;  // the place in the queue of the entry it came in
};

// Everything queued on `rx` now, in queue order, for a client of `protocol`.
std::vector<QueuedPacket> drain_queue(server::OutboundReceiver& rx, std::int32_t protocol = 47,
                                      std::source_location at = std::source_location::current());

// The packets among them.
std::vector<server::PlayClientbound> drain(
    server::OutboundReceiver& rx, std::int32_t protocol = 47,
    std::source_location at = std::source_location::current());

// The packets of one type among `packets`.
template <class T>
std::vector<T> only(const std::vector<server::PlayClientbound>& packets) {
    std::vector<T> out;
    for (const auto& p : packets)
        if (const auto* v = std::get_if<T>(&p)) out.push_back(*v);
    return out;
}

}  // namespace orvane::testkit
