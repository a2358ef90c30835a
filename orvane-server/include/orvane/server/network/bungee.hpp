// BungeeCord login validation: whether a login may take its identity from the
// forwarded handshake (only from a trusted proxy), and the refusal texts.
#pragma once

#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/types/config/network.hpp"
#include "orvane/types/i18n.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::server::network {

struct ForwardedIdentity {
    std::string host;  // the address the client gave the proxy
    common::Uuid uuid;
    std::vector<types::ProfileProperty> properties;  // in order; empty when none were sent
    asio::ip::tcp::endpoint address;  // forwarded client IP with the proxy connection's port
    bool forge = false;
    friend bool operator==(const ForwardedIdentity&, const ForwardedIdentity&) = default;
};

enum class BungeeRejectReason : std::uint8_t {
    DirectConnection,
    MissingIpForwarding,
    FmlForwardingDisabled
};

// The refusal text in the server's language, with its colour code.
std::string_view bungee_reject_text(BungeeRejectReason reason, types::ServerLanguage language);

// Forwarding off: the login goes on as a direct one.
struct ForwardingOff {
    friend bool operator==(ForwardingOff, ForwardingOff) = default;
};
using BungeeLoginOutcome = std::variant<ForwardingOff, ForwardedIdentity, BungeeRejectReason>;

// Pure: looks at nothing but its arguments.
BungeeLoginOutcome validate_bungeecord_login(const types::config::BungeeCordConfig& config,
                                             const asio::ip::tcp::endpoint& peer,
                                             std::string_view handshake_host);

}  // namespace orvane::server::network
