// Building blocks of the newest login's key exchange: SHA-256, HMAC, HKDF,
// X25519 and the 44-byte public-key form both ends exchange.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "orvane/protocol/error.hpp"

namespace orvane::protocol::multiversion::session_crypto {

using Bytes32 = std::array<std::uint8_t, 32>;
using Bytes16 = std::array<std::uint8_t, 16>;
using Spki = std::array<std::uint8_t, 44>;
using Input = std::span<const std::uint8_t>;

Bytes32 sha256(Input message);
Bytes32 hmac_sha256(Input key, Input message);
// An empty salt stands for 32 zero bytes.
Bytes32 hkdf_sha256_extract(Input salt, Input ikm);
// The first block of the expansion, whole or its first 16 bytes.
template <std::size_t N>
    requires(N == 16 || N == 32)
std::array<std::uint8_t, N> hkdf_sha256_expand(const Bytes32& prk, Input info);

// Nothing when the shared value is all zero (a point of small order).
std::optional<Bytes32> x25519(const Bytes32& scalar, const Bytes32& u);
Bytes32 x25519_public_key(const Bytes32& private_scalar);
Spki encode_x25519_spki(const Bytes32& public_key);
ProtocolResult<Bytes32> decode_x25519_spki(Input spki);

}  // namespace orvane::protocol::multiversion::session_crypto
