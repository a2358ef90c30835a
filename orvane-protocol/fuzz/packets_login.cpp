// Fuzzes the handshake and both login decoders: byte 0 picks the packet set
// and byte 1 is the id; the rest is the payload.
#include <cstddef>
#include <cstdint>

#include "orvane/protocol/packets/handshake.hpp"
#include "orvane/protocol/packets/login.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/writer.hpp"

namespace {

template <class Set>
void run(std::int32_t id, const std::uint8_t* data, std::size_t size) {
    orvane::protocol::PacketReader reader(data, size);
    auto packet = Set::decode(id, reader);
    if (!packet) return;
    orvane::protocol::PacketWriter writer;
    packet->encode(writer);
    orvane::protocol::PacketReader again(writer.bytes());
    (void)Set::decode(packet->packet_id(), again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol::packets;
    if (size < 2) return 0;
    const std::int32_t id = data[1];
    switch (data[0] % 3) {
        case 0:
            run<HandshakingServerbound>(id, data + 2, size - 2);
            break;
        case 1:
            run<LoginServerbound>(id, data + 2, size - 2);
            break;
        default:
            run<LoginClientbound>(id, data + 2, size - 2);
            break;
    }
    return 0;
}
