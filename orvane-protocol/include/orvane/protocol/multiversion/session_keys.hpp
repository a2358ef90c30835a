// The newest login's session keys: each end's X25519 key pair, the keys both
// ends derive from the agreement, the integrity digest of the exchange, the
// two stream IVs and the 40-character code the session check is asked with.
// The server is party "a", the client party "b", whichever end computes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/protocol/multiversion/session_crypto.hpp"

namespace orvane::protocol::multiversion::session_crypto {

// The 24 bytes after the salt in the derivation's HKDF salt. A constant of the
// key exchange that this server does not carry: callers supply it.
using SaltSuffix = std::array<std::uint8_t, 24>;

struct SessionCommonInfo {
    std::int32_t protocol_version = 0;
    std::int64_t salt = 0;
    bool authentication_requested = false;

    std::string debug_string() const;
    friend bool operator==(const SessionCommonInfo&, const SessionCommonInfo&) = default;
};

// Wipes its private bytes when destroyed (and a moved-from pair's at once).
class X25519KeyPair {
public:
    static X25519KeyPair from_private_bytes(const Bytes32& private_bytes);

    X25519KeyPair(X25519KeyPair&& other) noexcept;
    X25519KeyPair& operator=(X25519KeyPair&&) = delete;
    X25519KeyPair(const X25519KeyPair&) = delete;
    X25519KeyPair& operator=(const X25519KeyPair&) = delete;
    ~X25519KeyPair();

    const Bytes32& private_key() const { return private_key_; }
    const Spki& public_spki() const { return public_spki_; }

private:
    X25519KeyPair() = default;
    Bytes32 private_key_{};
    Spki public_spki_{};
};

struct IvPair {
    Bytes16 a_to_b_iv{};
    Bytes16 b_to_a_iv{};

    // Java's array hash of the bytes seeds a java.util.Random; its first eight
    // ints, least significant byte first, are the two IVs.
    static IvPair from_integrity_digest(Input digest);
    friend bool operator==(const IvPair&, const IvPair&) = default;
};

// Wipes the four keys when destroyed (and a moved-from value's at once).
struct SessionKeys {
    SessionCommonInfo common_info;
    std::string server_name;
    std::string client_name;
    Bytes16 stream_a_to_b{};
    Bytes16 stream_b_to_a{};
    Bytes32 auth_signature{};
    Bytes32 integrity_signature{};
    Spki server_spki{};
    Spki client_spki{};

    static ProtocolResult<SessionKeys> derive(bool local_is_client,
                                              const X25519KeyPair& local_key_pair,
                                              std::string_view local_name, Input peer_spki,
                                              std::string_view peer_name,
                                              const SessionCommonInfo& common_info,
                                              const SaltSuffix& salt_suffix);

    SessionKeys() = default;
    SessionKeys(SessionKeys&& other) noexcept;
    SessionKeys& operator=(SessionKeys&& other) noexcept;
    SessionKeys(const SessionKeys&) = delete;
    SessionKeys& operator=(const SessionKeys&) = delete;
    ~SessionKeys();

    // The transcript both ends sign: protocol, salt, flag, names and public keys.
    std::vector<std::uint8_t> integrity_transcript() const;
    Bytes32 compute_integrity_digest() const;
    // Compared without an early exit.
    bool verify_integrity_digest(const Bytes32& peer_digest) const;
    IvPair derive_iv_pair() const;
    // Base32 (extended hex, upper case) of the first 25 bytes of the MAC over both public keys.
    std::string compute_keys_authentication_digest() const;
    // The four keys read "<redacted>"; the public keys are left out.
    std::string debug_string() const;

    void wipe() noexcept;
};

}  // namespace orvane::protocol::multiversion::session_crypto
