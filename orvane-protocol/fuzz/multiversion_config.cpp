// Fuzzes the decoder of the configuration-state packets clients send. Byte 0
// picks the protocol (764 to 779), byte 1 the packet id; the rest is the payload.
#include <cstddef>
#include <cstdint>

#include "orvane/protocol/multiversion/config_phase.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol;
    using namespace orvane::protocol::multiversion::config_phase;
    if (size < 2) return 0;
    const std::int32_t protocol = 764 + data[0] % 16;
    const std::int32_t id = data[1] % 12;
    if (auto packet = ConfigServerbound::decode(id, ByteView(data + 2, size - 2), protocol)) {
        (void)packet->encode(protocol);
        if (const auto* packs = std::get_if<sb::SelectKnownPacks>(&packet->value))
            (void)client_accepted_minecraft_core_pack(packs->packs, protocol);
    }
    return 0;
}
