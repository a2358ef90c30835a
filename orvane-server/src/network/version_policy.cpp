// The version policy and the version-name table.
#include "orvane/server/network/version_policy.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace orvane::server::network {

namespace {

constexpr std::array<std::pair<std::int32_t, std::string_view>, 52> kNames = {{
    {47, "1.8.9"},    {107, "1.9"},     {108, "1.9.1"},  {109, "1.9.2"},  {110, "1.9.4"},
    {210, "1.10.2"},  {315, "1.11"},    {316, "1.11.2"}, {335, "1.12"},   {338, "1.12.1"},
    {340, "1.12.2"},  {393, "1.13"},    {401, "1.13.1"}, {404, "1.13.2"}, {477, "1.14"},
    {480, "1.14.1"},  {485, "1.14.2"},  {490, "1.14.3"}, {498, "1.14.4"}, {573, "1.15"},
    {575, "1.15.1"},  {578, "1.15.2"},  {735, "1.16"},   {736, "1.16.1"}, {751, "1.16.2"},
    {753, "1.16.3"},  {754, "1.16.5"},  {755, "1.17"},   {756, "1.17.1"}, {757, "1.18.1"},
    {758, "1.18.2"},  {759, "1.19"},    {760, "1.19.2"}, {761, "1.19.3"}, {762, "1.19.4"},
    {763, "1.20.1"},  {764, "1.20.2"},  {765, "1.20.4"}, {766, "1.20.6"}, {767, "1.21.1"},
    {768, "1.21.3"},  {769, "1.21.4"},  {770, "1.21.5"}, {771, "1.21.6"}, {772, "1.21.8"},
    {773, "1.21.10"}, {774, "1.21.11"}, {775, "26.1.2"}, {776, "26.2"},   {777, "26.3"},
    {778, "26.4"},    {779, "26.4.1"},
}};

bool is_listed(std::int32_t protocol) {
    for (const auto& [p, name] : kNames)
        if (p == protocol) return true;
    return false;
}

}  // namespace

std::optional<std::int32_t> accept_protocol(const types::config::MultiVersionConfig& policy,
                                            std::int32_t protocol) {
    if ((protocol & 0x40000000) != 0 || protocol < 47 || protocol < policy.min_protocol)
        return std::nullopt;
    if (protocol > policy.max_protocol) {
        if (policy.allow_future_protocols && policy.max_protocol >= 779) return protocol;
        return std::nullopt;
    }
    if (protocol >= 780) {
        if (policy.allow_future_protocols) return protocol;
        return std::nullopt;
    }
    if (is_listed(protocol)) return protocol;
    return std::nullopt;
}

std::string protocol_version_name(std::int32_t protocol) {
    for (const auto& [p, name] : kNames)
        if (p == protocol) return std::string(name);
    return protocol < 780 ? "1.8.9+" : "26.4.1+";
}

ShownVersion status_version_for(const types::config::MultiVersionConfig& policy,
                                std::int32_t protocol) {
    if (!policy.enabled) return {"1.8.9", 47};
    if (auto accepted = accept_protocol(policy, protocol))
        return {protocol_version_name(*accepted), *accepted};
    return {protocol_version_name(policy.max_protocol), policy.max_protocol};
}

}  // namespace orvane::server::network
