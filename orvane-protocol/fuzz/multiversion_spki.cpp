// Fuzzes the decoding of a peer's 44-byte public key, the key agreement on
// whatever it holds, and the session keys derived from random peer bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orvane/protocol/multiversion/session_crypto.hpp"
#include "orvane/protocol/multiversion/session_keys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol::multiversion::session_crypto;
    Bytes32 scalar{};
    scalar[0] = 0x4F;
    scalar[31] = 0x52;
    static const X25519KeyPair server = X25519KeyPair::from_private_bytes(scalar);
    auto keys = SessionKeys::derive(false, server, "server", {data, size}, "Orvane",
                                    {778, static_cast<std::int64_t>(size), true}, SaltSuffix{});
    auto key = decode_x25519_spki({data, size});
    // Derivation fails exactly when the key is malformed or of small order.
    const bool agrees = key && x25519(scalar, *key).has_value();
    if (agrees != keys.has_value()) std::abort();
    if (!keys) return 0;
    if (keys->compute_keys_authentication_digest().size() != 40) std::abort();
    if (!keys->verify_integrity_digest(keys->compute_integrity_digest())) std::abort();
    (void)keys->derive_iv_pair();
    return 0;
}
