// Fuzzes the clientbound play decoder (the client's view of server packets):
// byte 0 is the packet id, the rest the payload.
#include <cstddef>
#include <cstdint>

#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvane::protocol::PacketReader;
    using orvane::protocol::PacketWriter;
    using orvane::protocol::packets::PlayClientbound;
    if (size == 0) return 0;
    PacketReader reader(data + 1, size - 1);
    auto packet = PlayClientbound::decode(data[0], reader);
    if (packet) {
        PacketWriter writer;
        packet->encode(writer);
    }
    return 0;
}
