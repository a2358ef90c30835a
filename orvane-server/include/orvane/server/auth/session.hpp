// Session verification: the interface through which a login learns who the
// player is (online against the session service's "hasJoined" endpoint,
// offline from the requested name, or refused when online mode has no
// verifier), and the helpers the online login shares with it: the server-id
// hash, the query-value percent-encoding, Base64 decoding and RSA signature
// checks over profile public keys.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "orvane/common/error.hpp"
#include "orvane/common/http_client.hpp"
#include "orvane/common/ip.hpp"
#include "orvane/common/json.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/types/config/server_config.hpp"
#include "orvane/types/i18n.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::server::auth {

using HttpClient = common::http::HttpClient;

// The chat-signing key a client of protocol 759 or later may present at login.
struct ProfilePublicKey {
    std::int64_t expires_at_ms = 0;       // as the client sent it
    std::vector<std::uint8_t> key;        // DER SubjectPublicKeyInfo
    std::vector<std::uint8_t> signature;  // the session service's signature over the key
    friend bool operator==(const ProfilePublicKey&, const ProfilePublicKey&) = default;
};

// An RSA public key for signature checks; copies share the parsed key.
class RsaVerifyKey {
public:
    // A DER SubjectPublicKeyInfo holding an RSA key, else none.
    static std::optional<RsaVerifyKey> from_der(std::span<const std::uint8_t> der);
    // Modulus size in bits.
    int bits() const;
    // PKCS#1 v1.5 with the SHA-1 DigestInfo over `message`.
    bool verify_sha1(std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature) const;
    // PKCS#1 v1.5 with the SHA-256 DigestInfo over `message`.
    bool verify_sha256(std::span<const std::uint8_t> message,
                       std::span<const std::uint8_t> signature) const;

private:
    struct Key;
    std::shared_ptr<const Key> key_;
};

class SessionVerifier {
public:
    virtual ~SessionVerifier() = default;
    // The flag the encryption request carries; online mode alone decides whether encryption runs.
    virtual bool should_authenticate() const = 0;
    virtual bool verify_profile_public_key(std::int32_t protocol,
                                           const std::optional<common::Uuid>& uuid,
                                           const ProfilePublicKey& key) const;
    // Completes with the player's profile or an error with its text. Awaited on
    // the login's own task; may be abandoned at any suspension.
    virtual asio::awaitable<common::Result<types::GameProfile>> verify_session(
        std::string login_name, std::string server_hash,
        std::optional<common::IpAddress> client_ip) const = 0;
};

class OfflineSessionVerifier final : public SessionVerifier {
public:
    bool should_authenticate() const override { return false; }
    asio::awaitable<common::Result<types::GameProfile>> verify_session(
        std::string login_name, std::string server_hash,
        std::optional<common::IpAddress> client_ip) const override;
};

inline constexpr std::string_view kUnconfiguredOnlineText =
    "online_mode = true requires an online SessionVerifier; configure .with_auth_provider(...) or "
    "set "
    "online_mode = false / enable BungeeCord";

class UnconfiguredOnlineSessionVerifier final : public SessionVerifier {
public:
    bool should_authenticate() const override { return true; }
    asio::awaitable<common::Result<types::GameProfile>> verify_session(
        std::string login_name, std::string server_hash,
        std::optional<common::IpAddress> client_ip) const override;
};

inline constexpr std::string_view kDefaultHasJoinedUrl =
    "https://sessionserver.mojang.com/session/minecraft/hasJoined";
inline constexpr std::size_t kMaxSessionBody = 65536;

class MojangSessionVerifier final : public SessionVerifier {
public:
    static MojangSessionVerifier with_endpoint(std::string endpoint,
                                               bool prevent_proxy_connections);
    static MojangSessionVerifier create();  // the default endpoint, no ip parameter
    static MojangSessionVerifier from_network_config(const types::config::NetworkConfig& network);
    static MojangSessionVerifier from_config(const types::config::ServerConfig& config);
    MojangSessionVerifier with_certificate_keys(std::vector<RsaVerifyKey> keys) &&;

    bool should_authenticate() const override { return true; }
    bool verify_profile_public_key(std::int32_t protocol, const std::optional<common::Uuid>& uuid,
                                   const ProfilePublicKey& key) const override;
    asio::awaitable<common::Result<types::GameProfile>> verify_session(
        std::string login_name, std::string server_hash,
        std::optional<common::IpAddress> client_ip) const override;

    // The query URL for one login (exposed for tests).
    std::string has_joined_query(std::string_view login_name, std::string_view server_hash,
                                 const std::optional<common::IpAddress>& client_ip) const;

    const std::string& has_joined_url() const { return has_joined_url_; }
    bool prevent_proxy_connections() const { return prevent_proxy_connections_; }
    std::size_t certificate_keys_count() const { return certificate_keys_.size(); }
    types::ServerLanguage language() const { return language_; }
    void set_language(types::ServerLanguage language) { language_ = language; }
    // "MojangSessionVerifier { has_joined_url: ..., prevent_proxy_connections: ...,
    // certificate_keys_count: N }"
    std::string debug_string() const;

private:
    MojangSessionVerifier() = default;
    std::string has_joined_url_;
    std::vector<RsaVerifyKey> certificate_keys_;
    std::shared_ptr<const HttpClient> http_client_;
    bool prevent_proxy_connections_ = false;
    types::ServerLanguage language_ = types::ServerLanguage::Zh;
};

// The session service's built-in signing keys; texts that fail to decode or parse are skipped.
std::vector<RsaVerifyKey> default_mojang_certificate_keys();

// The service's JSON answer.
struct HasJoinedProperty {
    std::string name;
    std::string value;
    std::optional<std::string> signature;
};
struct HasJoinedResponse {
    std::string id;
    std::string name;
    std::vector<HasJoinedProperty> properties;  // missing: empty
};
// Unknown keys are skipped; a repeated key, a missing required key or a wrong type fails.
common::JsonResult<HasJoinedResponse> parse_has_joined_response(std::string_view body);

// The outcome of one answered query, before it becomes a profile or an error.
using SessionHttpReply = common::http::HttpReply;
// Turns a reply into the verified profile or the verifier's error, in `language`.
common::Result<types::GameProfile> evaluate_session_reply(const SessionHttpReply& reply,
                                                          std::string_view login_name,
                                                          types::ServerLanguage language);

// SHA-1 over id, secret and key, written as a signed hexadecimal number.
std::string mojang_server_hash(std::span<const std::uint8_t> server_id,
                               std::span<const std::uint8_t> shared_secret,
                               std::span<const std::uint8_t> public_key_der);
std::string percent_encode_query_value(std::string_view text);
bool verify_pkcs1v15_sha256_der(std::span<const std::uint8_t> public_key_der,
                                std::span<const std::uint8_t> message,
                                std::span<const std::uint8_t> signature);
// Standard alphabet, padding required, white space skipped.
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace orvane::server::auth
