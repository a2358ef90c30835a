// Network defaults and the trusted-proxy test.
#include "orvane/types/config/network.hpp"

#include "orvane/common/utf8.hpp"

namespace orvane::types::config {

std::string_view default_motd(ServerLanguage language) {
    return language == ServerLanguage::En ? english_motd : chinese_motd;
}

std::optional<TrustedProxyEntry> parse_trusted_proxy(std::string_view entry) {
    const std::string_view text = common::trim_white_space(entry);
    if (text.empty()) return std::nullopt;
    if (auto net = common::IpNetwork::parse(text)) return TrustedProxyEntry{*net, std::nullopt};
    if (auto addr = common::IpAddress::parse(text)) return TrustedProxyEntry{std::nullopt, *addr};
    return std::nullopt;
}

bool BungeeCordConfig::is_trusted_proxy(const common::IpAddress& peer) const {
    for (const auto& entry : trusted_proxies) {
        const auto parsed = parse_trusted_proxy(entry);
        if (!parsed) continue;
        if (parsed->network) {
            if (parsed->network->contains_any_form(peer)) return true;
        } else if (common::same_canonical_address(*parsed->address, peer)) {
            return true;
        }
    }
    return false;
}

}  // namespace orvane::types::config
