// The online login of protocol 778 and later: an X25519 key request with a
// random challenge, the client's public key and integrity digest, the session
// keys derived on the blocking pool under the authentication queue, the
// session check with the exchange's authentication code, and each direction
// of the stream keyed on its own. Ends like the older online login: the
// verified profile, a refusal text, or an error without one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "orvane/server/auth/login_crypto.hpp"

namespace orvane::server::auth {

// The constant after the challenge in the derivation's salt (not carried by the server).
using KeyExchangeSaltSuffix = std::array<std::uint8_t, 24>;

struct KeyExchangeLogin {
    protocol::MinecraftStream& stream;
    async::WatchReceiver<bool>& shutdown;
    const SessionVerifier& verifier;
    async::Semaphore& auth_queue;
    std::string login_name;
    std::optional<common::IpAddress> client_ip;
    std::int32_t protocol = 778;
    // Sent in the key request before any session check: whether this login is verified.
    bool authenticated = true;
    bool english = false;
    LoginClock::time_point deadline;
    LoginClock::duration encryption_step{std::chrono::seconds(10)};
    KeyExchangeSaltSuffix salt_suffix{};
};

asio::awaitable<common::Result<OnlineLoginOutcome>> run_key_exchange_login(KeyExchangeLogin login);

}  // namespace orvane::server::auth
