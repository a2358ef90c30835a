// Fuzzes the login decoders of newer clients. Byte 0 picks the protocol,
// byte 1 the decoder and byte 2 the packet id; the rest is the payload.
#include <cstddef>
#include <cstdint>

#include "multiversion_protocols.hpp"
#include "orvane/protocol/multiversion/translator.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol;
    using namespace orvane::protocol::multiversion;
    if (size < 3) return 0;
    const VersionTranslator translator(fuzzing::pick(data[0]));
    const std::int32_t id = data[2];
    const ByteView payload(data + 3, size - 3);
    switch (data[1] % 4) {
        case 0:
            if (auto start = translator.decode_login_start_full(id, payload)) {
                (void)translator.encode_login_success(start->uuid.value_or(orvane::common::Uuid{}),
                                                      start->name, {});
            }
            break;
        case 1:
            (void)translator.decode_encryption_response_full(id, payload);
            break;
        case 2:
            (void)translator.decode_v26_4_key_response(id, payload);
            break;
        default:
            (void)translator.decode_v26_4_options_applied(id, payload);
            break;
    }
    return 0;
}
