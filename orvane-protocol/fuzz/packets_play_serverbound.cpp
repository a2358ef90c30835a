// Fuzzes the serverbound play decoder: the first byte is the packet id, the
// rest the payload. Whatever decodes is encoded again, and must decode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orvane/protocol/packets/play_serverbound.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvane::protocol::PacketReader;
    using orvane::protocol::PacketWriter;
    using orvane::protocol::packets::PlayServerbound;
    if (size == 0) return 0;
    PacketReader reader(data + 1, size - 1);
    auto packet = PlayServerbound::decode(data[0], reader);
    if (packet) {
        PacketWriter writer;
        packet->encode(writer);
        PacketReader again(writer.bytes());
        if (!PlayServerbound::decode(packet->packet_id(), again)) std::abort();
    }
    return 0;
}
