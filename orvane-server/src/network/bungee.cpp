// BungeeCord login validation over the forwarded-handshake parser.
#include "orvane/server/network/bungee.hpp"

#include "orvane/common/ip.hpp"
#include "orvane/protocol/bungee.hpp"
#include "texts.hpp"

namespace orvane::server::network {

namespace {

// Decides whether a login may use the identity that a BungeeCord proxy put into the handshake
// host, and builds that identity. The checks run in a fixed order: forwarding enabled, peer
// address accepted as a proxy, host text parsed, Forge allowed, forwarded address parsed. The
// first one to fail decides the outcome, and bungee_reject_text turns a reject reason into words.
// Two small converters bridge Asio's addresses and the common ones.
common::IpAddress to_ip(const asio::ip::address& a) {
    if (a.is_v4()) return common::IpAddress::v4(a.to_v4().to_bytes());
    return common::IpAddress::v6(a.to_v6().to_bytes());
}

asio::ip::address to_asio(const common::IpAddress& a) {
    if (a.is_v4()) return asio::ip::address_v4(a.v4_octets());
    return asio::ip::address_v6(a.v6_bytes());  // flow information and scope 0
}

}  // namespace

std::string_view bungee_reject_text(BungeeRejectReason reason, types::ServerLanguage language) {
    switch (reason) {
        case BungeeRejectReason::DirectConnection:
            return texts::text("net.direct_connections_not_allowed").in(language);
        case BungeeRejectReason::MissingIpForwarding:
            return texts::text("net.missing_invalid_bungeecord_ip").in(language);
        case BungeeRejectReason::FmlForwardingDisabled:
            return texts::text("net.forge_fml_bungeecord_forwarding").in(language);
    }
    // Reached only for a value outside the listed reasons; the result is then an empty view.
    return {};
}

BungeeLoginOutcome validate_bungeecord_login(const types::config::BungeeCordConfig& config,
                                             const asio::ip::tcp::endpoint& peer,
                                             std::string_view handshake_host) {
    if (!config.enabled) return ForwardingOff{};
    // The host text is whatever the peer sent, so the peer's address is checked before any of it
    // is parsed.
    if (!config.is_trusted_proxy(to_ip(peer.address())))
        return BungeeRejectReason::DirectConnection;
    auto parsed = protocol::bungeecord::parse_bungeecord_handshake(handshake_host);
    if (!parsed) return BungeeRejectReason::MissingIpForwarding;
    if (parsed->forge && !config.forward_forge_fml)
        return BungeeRejectReason::FmlForwardingDisabled;
    const auto ip = common::IpAddress::parse(parsed->ip);
    // An address that does not parse is reported like missing forwarding data.
    if (!ip) return BungeeRejectReason::MissingIpForwarding;
    ForwardedIdentity id;
    id.host = std::move(parsed->host);
    id.uuid = parsed->uuid;
    id.properties = std::move(parsed->properties);
    // Joins the forwarded player address with the port of the proxy's own connection.
    id.address = asio::ip::tcp::endpoint(to_asio(*ip), peer.port());
    id.forge = parsed->forge;
    return id;
}

}  // namespace orvane::server::network
