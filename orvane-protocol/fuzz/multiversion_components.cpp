// Fuzzes the data-component reader of 1.20.5 and later slots. Byte 0 picks
// the protocol, byte 1 the form (plain, or delimited from 770). A slot that
// reads is written again; that writing must read back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orvane/protocol/multiversion/items.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol;
    using namespace orvane::protocol::multiversion;
    static constexpr std::array<std::int32_t, 10> kProtocols = {766, 767, 768, 769, 770,
                                                                771, 772, 773, 774, 775};
    if (size < 2) return 0;
    const std::int32_t protocol = kProtocols[data[0] % kProtocols.size()];
    PacketReader reader(data + 2, size - 2);
    NbtBudget budget;
    auto item = (data[1] & 1) != 0 ? decode_untrusted_slot_with_budget(reader, protocol, budget)
                                   : decode_slot_with_budget(reader, protocol, budget);
    if (!item || !*item) return 0;
    Bytes out;
    encode_slot(out, *item, protocol);
    PacketReader again(out);
    if (!decode_slot(again, protocol)) std::abort();
    return 0;
}
