// The `network` and `bungeecord` tables of server.toml.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/ip.hpp"
#include "orvane/types/i18n.hpp"

namespace orvane::types::config {

// The default message of the day of each language.
inline constexpr std::string_view chinese_motd =
    "§a§lOrvane §7| §f全版本DizEraz 服务器 §e(1.8.9 - 26.4.1+)";
inline constexpr std::string_view english_motd =
    "§a§lOrvane §7| §fMulti-Version DizEraz Server §e(1.8.9 - 26.4.1+)";
std::string_view default_motd(ServerLanguage language);

struct NetworkConfig {
    std::string bind_address = "0.0.0.0:25565";  // host:port
    std::uint32_t max_players = 100;
    std::string motd = std::string(chinese_motd);  // section-sign colour codes
    bool online_mode = true;
    bool prevent_proxy_connections = false;
    std::optional<std::string> session_server_url;  // unset: the default session service
    std::int32_t compression_threshold = 256;       // negative: compression off
    std::optional<std::string> favicon_path;
    std::uint64_t read_timeout_secs = 30;
    std::uint64_t handshake_timeout_secs = 5;            // validated > 0
    std::uint64_t max_unauthenticated_conns_per_ip = 8;  // 0: no limit
    std::uint32_t max_play_packets_per_sec = 300;        // 0: no limit

    friend bool operator==(const NetworkConfig&, const NetworkConfig&) = default;
};

struct BungeeCordConfig {
    bool enabled = false;
    std::vector<std::string> trusted_proxies = {"127.0.0.1/32", "::1/128"};  // IPs or CIDR networks
    bool forward_forge_fml = false;

    // Whether `peer` matches an entry of `trusted_proxies`: a network holding
    // the peer, its canonical form or its IPv4-mapped form, or an address equal
    // to the peer once both are canonical. Entries that read as neither are
    // skipped. Does not look at `enabled`.
    bool is_trusted_proxy(const common::IpAddress& peer) const;

    friend bool operator==(const BungeeCordConfig&, const BungeeCordConfig&) = default;
};

// A trusted-proxy entry (trimmed) read as a network, else as a single
// address; none when it is neither.
struct TrustedProxyEntry {
    std::optional<common::IpNetwork> network;
    std::optional<common::IpAddress> address;
};
std::optional<TrustedProxyEntry> parse_trusted_proxy(std::string_view entry);

}  // namespace orvane::types::config
