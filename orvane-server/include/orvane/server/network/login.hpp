// The login stretch of a connection: the version policy's refusal texts and
// the time budget of the login.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "orvane/types/config/performance.hpp"

namespace orvane::server::network {

// The accepted protocol under the playable bound, or the refusal text in the
// chosen language, which names the versions that can play.
std::expected<std::int32_t, std::string> resolve_login_protocol_localized(
    const types::config::MultiVersionConfig& policy, std::int32_t playable, std::int32_t protocol,
    bool english);
// Chinese.
std::expected<std::int32_t, std::string> resolve_login_protocol(
    const types::config::MultiVersionConfig& policy, std::int32_t playable, std::int32_t protocol);

// The login's time budget from the handshake time-out.
struct LoginTimes {
    std::chrono::seconds deadline_after;   // clamp(3 x handshake, 10 s, 20 s)
    std::chrono::seconds encryption_step;  // min(2 x handshake, 10 s)
};
LoginTimes login_times(std::chrono::seconds handshake_timeout);

}  // namespace orvane::server::network
