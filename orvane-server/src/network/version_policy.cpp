// The version policy under the playable bound.
#include "orvane/server/network/version_policy.hpp"
#include "texts.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvane::server::network {

namespace {

using protocol::multiversion::kNativeProtocol;
using protocol::multiversion::kNewestListedProtocol;

std::int32_t effective_max(const types::config::MultiVersionConfig& policy, std::int32_t playable) {
    return std::min(policy.max_protocol, playable);
}

}  // namespace

std::optional<ProtocolVersion> admit_protocol(const types::config::MultiVersionConfig& policy,
                                              std::int32_t playable, std::int32_t protocol) {
    return ProtocolVersion::from_protocol_with_policy(protocol, policy.min_protocol,
                                                      effective_max(policy, playable),
                                                      policy.allow_future_protocols);
}

std::optional<ProtocolVersion> highest_playable(const types::config::MultiVersionConfig& policy,
                                                std::int32_t playable) {
    const std::int32_t low = std::max(policy.min_protocol, kNativeProtocol);
    for (std::int32_t p = std::min(effective_max(policy, playable), kNewestListedProtocol);
         p >= low; --p) {
        if (ProtocolVersion::is_listed(p)) return ProtocolVersion::unchecked(p);
    }
    return std::nullopt;
}

std::optional<ProtocolVersion> lowest_playable(const types::config::MultiVersionConfig& policy,
                                               std::int32_t playable) {
    const std::int32_t high = std::min(effective_max(policy, playable), kNewestListedProtocol);
    for (std::int32_t p = std::max(policy.min_protocol, kNativeProtocol); p <= high; ++p) {
        if (ProtocolVersion::is_listed(p)) return ProtocolVersion::unchecked(p);
    }
    return std::nullopt;
}

ShownVersion status_version_for(const types::config::MultiVersionConfig& policy,
                                std::int32_t playable, std::int32_t protocol) {
    if (!policy.enabled)
        return {std::string(ProtocolVersion::name(kNativeProtocol)), kNativeProtocol};
    if (auto admitted = admit_protocol(policy, playable, protocol))
        return {std::string(admitted->name()), admitted->protocol()};
    if (auto highest = highest_playable(policy, playable))
        return {std::string(highest->name()), highest->protocol()};
    // Settings that admit no listed version: the configured floor, as the policy names it.
    return {std::string(ProtocolVersion::name(policy.min_protocol)), policy.min_protocol};
}

std::optional<std::string> max_protocol_warning(const types::config::MultiVersionConfig& policy,
                                                bool english) {
    if (!policy.enabled || policy.max_protocol <= kNewestTabledProtocol) return std::nullopt;
    const auto newest = ProtocolVersion::unchecked(kNewestTabledProtocol);
    const auto language = texts::language_of(english);
    return texts::text("net.multiversion_max_protocol_above")
        .format(language, policy.max_protocol, newest.to_string());
}

}  // namespace orvane::server::network
