// Fuzzes the decoder of the configuration-state packets a client reads. Byte 0
// picks the protocol (764 to 779), byte 1 the packet id; the rest is the payload.
// What decodes must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orvane/protocol/multiversion/config_phase.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol;
    using namespace orvane::protocol::multiversion::config_phase;
    if (size < 2) return 0;
    const std::int32_t protocol = 764 + data[0] % 16;
    const std::int32_t id = data[1] % 17;
    auto packet = ConfigClientbound::decode(id, ByteView(data + 2, size - 2), protocol);
    if (!packet) return 0;
    const auto [again_id, again] = packet->encode(protocol);
    auto second = ConfigClientbound::decode(again_id, again, protocol);
    if (!second || second->encode(protocol).second != again) std::abort();
    return 0;
}
