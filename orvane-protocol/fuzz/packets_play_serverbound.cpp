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
        auto decoded = PlayServerbound::decode(packet->packet_id(), again);
        if (!decoded) std::abort();
        // Only a ping's answer keeps its (negative) id; any other confirmation reads as 0.
        using orvane::protocol::packets::play::serverbound::ConfirmTransaction;
        if (const auto* t = std::get_if<ConfirmTransaction>(&*packet)) {
            if (t->action_number > 0) std::abort();
            if (std::get<ConfirmTransaction>(*decoded).action_number != t->action_number)
                std::abort();
        }
    }
    return 0;
}
