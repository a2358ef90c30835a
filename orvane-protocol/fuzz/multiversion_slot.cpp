// Fuzzes the slot readers of every layout. Byte 0 picks the protocol, byte 1
// the reader (slot, untrusted slot, slot NBT, streaming NBT check). A slot
// that reads is written again; reading and writing that once more must give
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "multiversion_protocols.hpp"
#include "orvane/protocol/multiversion/items.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol;
    using namespace orvane::protocol::multiversion;
    if (size < 2) return 0;
    const std::int32_t protocol = fuzzing::pick(data[0]);
    PacketReader reader(data + 2, size - 2);
    NbtBudget budget;
    switch (data[1] % 4) {
        case 0:
        case 1: {
            auto item = data[1] % 4 == 0
                            ? decode_slot_with_budget(reader, protocol, budget)
                            : decode_untrusted_slot_with_budget(reader, protocol, budget);
            if (!item) return 0;
            Bytes first;
            encode_slot(first, *item, protocol);
            PacketReader again(first);
            auto back = decode_slot(again, protocol);
            if (!back) std::abort();
            Bytes second;
            encode_slot(second, *back, protocol);
            if (second != first) std::abort();
            break;
        }
        case 2: {
            auto nbt = read_slot_nbt(reader, (data[0] & 1) != 0, budget);
            if (!nbt || !nbt->has_value()) return 0;
            if (!parse_named_root_compound(**nbt)) std::abort();
            Bytes out;
            write_legacy_nbt_for_slot(out, *nbt, true);
            if (out.size() < 2) std::abort();
            break;
        }
        default:
            (void)skip_nbt_compound_inline(reader, 0, budget);
            break;
    }
    return 0;
}
