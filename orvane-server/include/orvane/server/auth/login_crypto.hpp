// The online login below protocol 778: encryption request with the server's
// RSA key and a verify token, the client's encrypted answer, decryption on
// the blocking pool under the authentication queue, AES/CFB8 on the stream,
// and the session check of the server-id hash. Ends with the verified
// profile, a refusal text for the client, or an error that ends the
// connection without one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/ip.hpp"
#include "orvane/protocol/stream.hpp"
#include "orvane/server/async/semaphore.hpp"
#include "orvane/server/async/watch.hpp"
#include "orvane/server/auth/rsa_key_pair.hpp"
#include "orvane/server/auth/session.hpp"

namespace orvane::server::auth {

using LoginClock = std::chrono::steady_clock;

inline constexpr std::chrono::seconds kSessionCheckTimeout{10};
inline constexpr std::chrono::seconds kLoginWriteTimeout{15};

struct OnlineLogin {
    protocol::MinecraftStream& stream;
    async::WatchReceiver<bool>& shutdown;
    const RsaKeyPair& key;
    const SessionVerifier& verifier;
    async::Semaphore& auth_queue;
    std::string login_name;
    std::optional<ProfilePublicKey> profile_key;  // protocols 759 and 760 may send one
    std::optional<common::Uuid> login_uuid;
    std::optional<common::IpAddress> client_ip;
    std::int32_t protocol = 47;
    bool english = false;
    LoginClock::time_point deadline;
    LoginClock::duration encryption_step{std::chrono::seconds(10)};
};

// Sent to the client as a login-state disconnect; the connection then ends without an error.
struct LoginRefused {
    std::string text;
    friend bool operator==(const LoginRefused&, const LoginRefused&) = default;
};
using OnlineLoginOutcome = std::variant<types::GameProfile, LoginRefused>;

asio::awaitable<common::Result<OnlineLoginOutcome>> run_online_login(OnlineLogin login);

// The client's answer to the encryption request.
struct SignedSalt {
    std::int64_t salt = 0;
    std::vector<std::uint8_t> signature;
};
struct EncryptionAnswer {
    std::vector<std::uint8_t> shared_secret;  // encrypted
    std::variant<std::vector<std::uint8_t>, SignedSalt>
        proof;  // encrypted verify token, or signed salt
};

// The shared secret, or the refusal text, from the blocking decryption.
struct DecryptOutcome {
    std::optional<std::array<std::uint8_t, 16>> secret;
    std::string refusal;  // set when secret is none
};
// Runs on the blocking pool. The token is compared without an early exit.
DecryptOutcome decrypt_encryption_answer(const RsaKeyPair& key, const SessionVerifier& verifier,
                                         const EncryptionAnswer& answer,
                                         std::span<const std::uint8_t> verify_token,
                                         const std::optional<ProfilePublicKey>& profile_key,
                                         const std::optional<common::Uuid>& login_uuid,
                                         std::int32_t protocol, bool english);

// Both arrays must be exactly the key's modulus size; checked before any decryption.
std::optional<std::string> encryption_answer_size_error(const EncryptionAnswer& answer,
                                                        std::size_t modulus_bytes);

}  // namespace orvane::server::auth
