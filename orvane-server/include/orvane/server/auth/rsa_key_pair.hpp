// The server's login RSA key pair: RSA-1024 with exponent 65537, its public
// key as DER SubjectPublicKeyInfo, PKCS#1 v1.5 encryption and decryption, and
// the implicit-rejection decryption of the shared secret, which answers a
// malformed ciphertext with a deterministic pseudo-random secret instead of
// an error. Also SHA-256, which the session check uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "orvane/common/error.hpp"

struct evp_pkey_st;

namespace orvane::server::auth {

// The operating system's random source; failures come back as errors.
class RsaOsRng {
public:
    common::Result<std::uint32_t> next_u32();
    common::Result<std::uint64_t> next_u64();
    common::Result<void> fill(std::span<std::uint8_t> out);
};

class RsaKeyPair {
public:
    static constexpr std::size_t kRejectionKeySize = 32;

    static common::Result<RsaKeyPair> generate();

    // Clones are deep copies that behave identically.
    RsaKeyPair(const RsaKeyPair& other);
    RsaKeyPair& operator=(const RsaKeyPair& other);
    RsaKeyPair(RsaKeyPair&& other) noexcept;
    RsaKeyPair& operator=(RsaKeyPair&& other) noexcept;
    // Wipes the rejection key; the RSA facility wipes the private numbers.
    ~RsaKeyPair();

    // "RSA PKCS#1 v1.5 decryption failed: {}" on any failure.
    common::Result<std::vector<std::uint8_t>> decrypt_pkcs1(
        std::span<const std::uint8_t> ciphertext) const;
    // "RSA PKCS#1 v1.5 encryption failed: {}" on any failure.
    common::Result<std::vector<std::uint8_t>> encrypt_pkcs1(
        std::span<const std::uint8_t> plaintext) const;
    // The 16-byte plaintext, or the first 16 bytes of
    // HMAC-SHA256(rejection key, ciphertext) for anything else.
    std::array<std::uint8_t, 16> decrypt_pkcs1_implicit_reject(
        std::span<const std::uint8_t> ciphertext) const;

    // The exact bytes sent to clients and hashed into the server id.
    const std::vector<std::uint8_t>& public_key_der() const { return public_key_der_; }

    // For tests of the rejection function.
    std::array<std::uint8_t, 32> rejection_prf(std::span<const std::uint8_t> ciphertext) const;

private:
    RsaKeyPair() = default;
    void release() noexcept;

    evp_pkey_st* private_key_ = nullptr;
    evp_pkey_st* public_key_ = nullptr;
    std::vector<std::uint8_t> public_key_der_;
    std::array<std::uint8_t, kRejectionKeySize> rejection_key_{};
};

// SHA-256 of the bytes.
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);
// HMAC-SHA256; the working buffers are wiped before returning.
std::array<std::uint8_t, 32> hmac_sha256(std::span<const std::uint8_t> key,
                                         std::span<const std::uint8_t> message);

}  // namespace orvane::server::auth
