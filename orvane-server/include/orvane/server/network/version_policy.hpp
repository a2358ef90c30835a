// Which client protocol numbers the server accepts, and their version names.
// The status answer and the login both ask here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orvane/types/config/performance.hpp"

namespace orvane::server::network {

// The accepted protocol (the same number), or none when the policy refuses it.
std::optional<std::int32_t> accept_protocol(const types::config::MultiVersionConfig& policy,
                                            std::int32_t protocol);

// "1.8.9" for 47, the listed names for the supported protocols; any other number
// is "1.8.9+" below 780 and "26.4.1+" from 780 on.
std::string protocol_version_name(std::int32_t protocol);

// The version shown in a server-list answer: the client's own when accepted,
// else the configured maximum; "1.8.9" and 47 with multi-version off.
struct ShownVersion {
    std::string name;
    std::int32_t protocol = 0;
};
ShownVersion status_version_for(const types::config::MultiVersionConfig& policy,
                                std::int32_t protocol);

}  // namespace orvane::server::network
