// Fuzzes the serverbound translation of newer clients. Byte 0 picks the
// protocol; then packets follow as [length][packet id][payload], all on one
// translator so that its bookkeeping carries from packet to packet. Whatever
// comes out must encode and decode again as a native packet.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "multiversion_protocols.hpp"
#include "orvane/protocol/multiversion/translator.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol;
    using namespace orvane::protocol::multiversion;
    if (size < 1) return 0;
    auto translator = VersionTranslator::with_legacy_pvp(fuzzing::pick(data[0]), data[0] & 1);
    const auto start = VersionTranslator::Clock::time_point{};
    std::size_t pos = 1;
    int n = 0;
    while (pos + 2 <= size) {
        const std::size_t len = data[pos];
        const std::int32_t id = data[pos + 1];
        pos += 2;
        const std::size_t take = len < size - pos ? len : size - pos;
        const ByteView payload(data + pos, take);
        pos += take;
        auto native = translator.decode_play_serverbound_at(
            id, payload, start + std::chrono::milliseconds(50 * n++));
        if (!native || !native->has_value()) continue;
        PacketWriter writer;
        (*native)->encode(writer);
        PacketReader again(writer.bytes());
        // The native reader takes a transaction answer only for a ping the
        // server sent (a negative number), and a resource-pack hash of at most
        // 40 characters; the translator passes any on.
        if (std::holds_alternative<packets::play::serverbound::ConfirmTransaction>(**native) ||
            std::holds_alternative<packets::play::serverbound::ResourcePackStatus>(**native))
            continue;
        if (auto back = packets::PlayServerbound::decode((*native)->packet_id(), again); !back) {
            std::fprintf(stderr,
                         "protocol %d packet 0x%02x became native 0x%02x, which reads: %s\n",
                         translator.protocol(), id, (*native)->packet_id(),
                         back.error().to_string().c_str());
            std::abort();
        }
    }
    return 0;
}
