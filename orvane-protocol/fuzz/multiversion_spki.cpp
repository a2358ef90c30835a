// Fuzzes the decoding of a peer's 44-byte public key and the key agreement
// on whatever it holds.
#include <cstddef>
#include <cstdint>

#include "orvane/protocol/multiversion/session_crypto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol::multiversion::session_crypto;
    auto key = decode_x25519_spki({data, size});
    if (!key) return 0;
    Bytes32 scalar{};
    scalar[0] = 0x4F;
    scalar[31] = 0x52;
    (void)x25519(scalar, *key);
    return 0;
}
