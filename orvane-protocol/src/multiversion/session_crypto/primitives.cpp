// The key exchange's primitives, all from OpenSSL 3.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include "orvane/protocol/multiversion/session_crypto.hpp"

namespace orvane::protocol::multiversion::session_crypto {

namespace {

// These 12 bytes and the 32 of the key make up the 44 that encode_x25519_spki writes and
// decode_x25519_spki demands.
constexpr std::array<std::uint8_t, 12> kSpkiPrefix{0x30, 0x2A, 0x30, 0x05, 0x06, 0x03,
                                                   0x2B, 0x65, 0x6E, 0x03, 0x21, 0x00};

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
// Two overloads let one deleter serve both the fetched algorithm and its context; MacFree does the
// same.
struct KdfFree {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};
struct MacFree {
    void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

// The library failing on valid arguments is a broken installation, not bad input.
[[noreturn]] void broken(const char* what) {
    fmt::print(stderr, "OpenSSL failed: {}\n", what);
    std::abort();
}

// One HKDF step in the given mode.
void hkdf(int mode, Input key, Input salt, Input info, std::span<std::uint8_t> out) {
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) broken("HKDF fetch");
    std::unique_ptr<EVP_KDF_CTX, KdfFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) broken("HKDF context");
    // A writable array, since the OSSL_PARAM constructor takes a non-const char pointer. The
    // parameters store pointers, not copies, so digest and mode must live until the derive call.
    char digest[] = "SHA256";
    // OpenSSL takes key and salt as non-const; it only reads them.
    auto* k = const_cast<std::uint8_t*>(key.data());
    auto* s = const_cast<std::uint8_t*>(salt.data());
    auto* i = const_cast<std::uint8_t*>(info.data());
    // Empty salt or info are left out: OpenSSL refuses empty octet parameters.
    OSSL_PARAM params[6];
    // Six entries are exactly enough: mode, digest, key, salt, info and the terminator. A further
    // parameter needs a larger array.
    std::size_t n = 0;
    params[n++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, k, key.size());
    if (!salt.empty())
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, s, salt.size());
    if (!info.empty())
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, i, info.size());
    // OpenSSL walks the array up to this terminator, so it has to follow the last entry actually
    // written, wherever the skipped ones leave n.
    params[n] = OSSL_PARAM_construct_end();
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) broken("HKDF derive");
}

}  // namespace

// A SHA-256 digest is always 32 bytes and so fills out exactly, which is why the reported length n
// isn't examined.
Bytes32 sha256(Input message) {
    Bytes32 out{};
    unsigned int n = 0;
    if (EVP_Digest(message.data(), message.size(), out.data(), &n, EVP_sha256(), nullptr) != 1)
        broken("SHA-256");
    return out;
}

Bytes32 hmac_sha256(Input key, Input message) {
    std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac) broken("HMAC fetch");
    std::unique_ptr<EVP_MAC_CTX, MacFree> ctx(EVP_MAC_CTX_new(mac.get()));
    if (!ctx) broken("HMAC context");
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    static const std::uint8_t kNoKey = 0;
    // An empty span may have a null data pointer, and EVP_MAC_init takes a null key as no key
    // given rather than as one of length zero. The dummy byte supplies a valid address; with size
    // 0 it is never read.
    const std::uint8_t* k = key.empty() ? &kNoKey : key.data();
    Bytes32 out{};
    std::size_t n = 0;
    // The short-circuit keeps the order init, update, final, and stops at the first step that
    // fails.
    if (EVP_MAC_init(ctx.get(), k, key.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), message.data(), message.size()) != 1 ||
        EVP_MAC_final(ctx.get(), out.data(), &n, out.size()) != 1)
        broken("HMAC");
    return out;
}

// The extract step is the HMAC of the key material under the salt.
Bytes32 hkdf_sha256_extract(Input salt, Input ikm) {
    static const Bytes32 kZeroSalt{};
    // The result is the prk that hkdf_sha256_expand takes.
    return hmac_sha256(salt.empty() ? Input(kZeroSalt) : salt, ikm);
}

// Both sizes fit in one SHA-256 block, so for the same prk and info the 16-byte output equals the
// first half of the 32-byte one. Outputs meant to be independent need different info.
template <std::size_t N>
    requires(N == 16 || N == 32)
std::array<std::uint8_t, N> hkdf_sha256_expand(const Bytes32& prk, Input info) {
    std::array<std::uint8_t, N> out{};
    hkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, prk, {}, info, out);
    return out;
}
// The template body is visible only in this source file, so the sizes used elsewhere must be
// instantiated here. A new size needs a line here and a wider requires clause.
template std::array<std::uint8_t, 16> hkdf_sha256_expand<16>(const Bytes32&, Input);
template std::array<std::uint8_t, 32> hkdf_sha256_expand<32>(const Bytes32&, Input);

// Empty when the peer's value yields no usable secret, which remote input can cause; callers must
// handle that. Failures of key or context setup abort instead.
std::optional<Bytes32> x25519(const Bytes32& scalar, const Bytes32& u) {
    std::unique_ptr<EVP_PKEY, PkeyFree> mine(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, scalar.data(), scalar.size()));
    // The top bit of the u-coordinate is not part of it.
    Bytes32 peer_u = u;
    // The coordinate is little-endian, so its top bit sits in the last byte: 0xFF becomes 0x7F.
    // The change is made on a copy, as u is const.
    peer_u[31] &= 0x7F;
    std::unique_ptr<EVP_PKEY, PkeyFree> peer(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer_u.data(), peer_u.size()));
    // Both inputs have the fixed length of 32 bytes and X25519 accepts any such string as a key,
    // so a null here isn't the peer's doing.
    if (!mine || !peer) broken("X25519 keys");
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new(mine.get(), nullptr));
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1) broken("X25519 context");
    if (EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1) broken("X25519 peer");
    Bytes32 out{};
    // Goes in as the buffer's capacity and comes back as the number of bytes written, hence the
    // comparison after the derive.
    std::size_t n = out.size();
    // OpenSSL refuses an all-zero shared value; so does the exchange.
    if (EVP_PKEY_derive(ctx.get(), out.data(), &n) != 1 || n != out.size()) return std::nullopt;
    if (std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }))
        return std::nullopt;
    return out;
}

// OpenSSL computes the public half when it builds the key from the private scalar, so it only has
// to be read out here.
Bytes32 x25519_public_key(const Bytes32& private_scalar) {
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_X25519, nullptr, private_scalar.data(), private_scalar.size()));
    if (!key) broken("X25519 basepoint scalar multiplication is never zero");
    Bytes32 out{};
    std::size_t n = out.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &n) != 1 || n != out.size())
        broken("X25519 basepoint scalar multiplication is never zero");
    return out;
}

// The key lands at offset 12 and fills bytes 12 to 43.
Spki encode_x25519_spki(const Bytes32& public_key) {
    Spki out{};
    std::copy(kSpkiPrefix.begin(), kSpkiPrefix.end(), out.begin());
    std::copy(public_key.begin(), public_key.end(), out.begin() + kSpkiPrefix.size());
    return out;
}

// The length is tested first, so the prefix comparison can't run past a short input. Only the
// wrapper is checked here; a key that gives no usable secret shows up later, as an empty result
// from x25519.
ProtocolResult<Bytes32> decode_x25519_spki(Input spki) {
    if (spki.size() != 44 || !std::equal(kSpkiPrefix.begin(), kSpkiPrefix.end(), spki.begin()))
        return fail(ProtocolError::InvalidFrame{
            fmt::format("invalid X.509 X25519 SubjectPublicKeyInfo (len={})", spki.size())});
    Bytes32 key{};
    // 44 - 12 leaves 32 bytes, exactly the size of key.
    std::copy(spki.begin() + 12, spki.end(), key.begin());
    return key;
}

}  // namespace orvane::protocol::multiversion::session_crypto
