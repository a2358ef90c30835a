/*
 * Turns a player's outbound queue into a flat list that tests can compare. drain_queue() empties
 * the receiver first, then walks the entries: a typed packet passes straight through, while a byte
 * entry may hold several frames and is cut up by their length prefixes. Errors become test
 * failures at the caller's line and the walk goes on where it can. drain() keeps only the decoded
 * packets of that list.
 */
#include "orvane/testkit/outbound.hpp"

#include <gtest/gtest.h>

#include <string>

#include "orvane/protocol/reader.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::testkit {

using namespace types::versions;

namespace {

// Two hex digits a byte, for at most 16 bytes: 0A FF gives "0aff", and 20 bytes give 32 digits and
// "...".
std::string head_hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n && i < 16; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return n > 16 ? s + "..." : s;
}

}  // namespace

std::vector<QueuedPacket> drain_queue(server::OutboundReceiver& rx, std::int32_t protocol,
                                      std::source_location at) {
    const auto bad = [&](const std::string& what) {
        ADD_FAILURE_AT(at.file_name(), static_cast<int>(at.line())) << what;
    };
    std::vector<server::OutboundPacket> entries;
    // One call takes at most 4096 entries, so it is repeated until the queue yields nothing.
    while (rx.try_recv_many(entries, 4096) > 0) {
    }
    std::vector<QueuedPacket> out;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        auto& e = entries[n];
        if (e.kind() == server::OutboundPacket::Kind::Packet) {
            out.push_back({std::move(*e.packet()), -1, e.kind(), n});
            continue;
        }
        const auto& bytes = *e.bytes();
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            protocol::PacketReader frame(bytes.data() + pos, bytes.size() - pos);
            const auto len = frame.read_varint();
            if (!len || *len < 0 || static_cast<std::size_t>(*len) > frame.remaining()) {
                bad("a pre-framed entry holds a broken frame length at byte " +
                    std::to_string(pos) + ": " + head_hex(bytes.data() + pos, bytes.size() - pos));
                // Without a valid length the start of the next frame is unknown, so the rest of
                // this entry is given up; later entries are still read.
                break;
            }
            const std::size_t start = pos + frame.pos();
            const auto size = static_cast<std::size_t>(*len);
            // Moved on before the body is looked at, so each `continue` below lands on the next
            // frame. For a length byte of 3 at position 0, the body starts at 1 and the next frame
            // at 4.
            pos = start + size;
            // Limited to this frame, so a decoder that wants too much fails instead of reading
            // into the next one.
            protocol::PacketReader body(bytes.data() + start, size);
            const auto id = body.read_varint();
            if (!id) {
                bad("a pre-framed frame has no packet id: " + head_hex(bytes.data() + start, size));
                continue;
            }
            if (protocol != v1_8) {
                out.push_back({std::nullopt, *id, e.kind(), n});
                continue;
            }
            auto packet = server::PlayClientbound::decode(*id, body);
            if (!packet) {
                bad("a pre-framed frame of packet id " + std::to_string(*id) +
                    " does not decode: " + packet.error().to_string() + ": " +
                    head_hex(bytes.data() + start, size));
                continue;
            }
            if (!body.empty()) {
                bad("a pre-framed frame of packet id " + std::to_string(*id) + " leaves " +
                    std::to_string(body.remaining()) + " bytes over");
                continue;
            }
            out.push_back({std::move(*packet), *id, e.kind(), n});
        }
    }
    return out;
}

std::vector<server::PlayClientbound> drain(server::OutboundReceiver& rx, std::int32_t protocol,
                                           std::source_location at) {
    std::vector<server::PlayClientbound> out;
    // Undecoded frames are dropped here, so for another protocol only the typed packets remain.
    for (auto& q : drain_queue(rx, protocol, at))
        if (q.packet) out.push_back(std::move(*q.packet));
    return out;
}

}  // namespace orvane::testkit
