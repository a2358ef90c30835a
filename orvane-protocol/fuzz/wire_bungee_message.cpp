// Fuzzes the BungeeCord channel decoder in both directions and the brand
// decoder; every decoded message encodes again to a stable payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orvane/protocol/bungee.hpp"

using namespace orvane::protocol;
using namespace orvane::protocol::bungeecord;

namespace {

void check(const BungeeResult<BungeeCordPluginMessage>& decoded, bool request) {
    if (!decoded) {
        (void)decoded.error().to_string();
        return;
    }
    auto encoded = decoded->encode();
    if (!encoded) std::abort();
    auto again = request ? BungeeCordPluginMessage::decode_request(*encoded)
                         : BungeeCordPluginMessage::decode_response(*encoded);
    if (!again) std::abort();
    auto encoded_again = again->encode();
    if (!encoded_again || *encoded_again != *encoded) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView payload(data, size);
    check(BungeeCordPluginMessage::decode_request(payload), true);
    check(BungeeCordPluginMessage::decode_response(payload), false);
    (void)decode_mc_brand(payload);
    return 0;
}
