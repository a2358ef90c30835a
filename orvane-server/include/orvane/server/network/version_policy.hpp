// Which client versions the server admits: the multi-version layer's version
// policy under one playable bound, the highest protocol whose whole path
// (login, join, world, play) works. Status and login both ask here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orvane/protocol/multiversion/version.hpp"
#include "orvane/types/config/performance.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server::network {

using protocol::multiversion::ProtocolVersion;

// 1.9 to 26.1.2 play whole through the translator (their worlds, tags,
// registries, configuration phase and players proven live); later clients
// have no translation tables.
inline constexpr std::int32_t kPlayableProtocol = types::versions::kNewestTabledProtocol;
// The newest protocol with translation tables; a higher max_protocol is warned about at start-up.
using types::versions::kNewestTabledProtocol;

// The client's version when the policy accepts it with max_protocol lowered to `playable`.
std::optional<ProtocolVersion> admit_protocol(const types::config::MultiVersionConfig& policy,
                                              std::int32_t playable, std::int32_t protocol);

// The newest and the oldest listed version the settings and the bound admit;
// none when they admit no listed version.
std::optional<ProtocolVersion> highest_playable(const types::config::MultiVersionConfig& policy,
                                                std::int32_t playable);
std::optional<ProtocolVersion> lowest_playable(const types::config::MultiVersionConfig& policy,
                                               std::int32_t playable);

// The version a server-list answer shows: the client's own when admitted,
// else the highest playable; "1.8.9" and 47 with multi-version off.
struct ShownVersion {
    std::string name;
    std::int32_t protocol = 0;
};
ShownVersion status_version_for(const types::config::MultiVersionConfig& policy,
                                std::int32_t playable, std::int32_t protocol);

// The start-up warning for a max_protocol above the newest version with tables; none below.
std::optional<std::string> max_protocol_warning(const types::config::MultiVersionConfig& policy,
                                                bool english);

}  // namespace orvane::server::network
