// The connection's packet translator: turns the server's protocol-47 packets
// into (packet id, payload) pairs of the client's protocol. Until the
// multi-version translation exists every client gets the protocol-47 form,
// which is what the status and login-refusal paths need.
#pragma once

#include <cstdint>
#include <vector>

#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/error.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::server::network {

class VersionTranslator {
public:
    explicit VersionTranslator(std::int32_t protocol) : protocol_(protocol) {}

    std::int32_t protocol() const { return protocol_; }

    // The login-state disconnect: id 0 and the reason as chat JSON of the client's form.
    protocol::RawPacket encode_login_disconnect(const types::ChatComponent& reason) const;

    protocol::ProtocolResult<std::vector<protocol::RawPacket>> encode_play_clientbound(
        const protocol::packets::PlayClientbound& packet) const;

private:
    std::int32_t protocol_;
};

}  // namespace orvane::server::network
