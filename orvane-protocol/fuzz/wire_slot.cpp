// Fuzzes the item slot reader and, for what it accepts, the slot writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orvane/protocol/slot.hpp"

using namespace orvane::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PacketReader r(data, size);
    auto slot = read_slot(r);
    if (!slot) return 0;
    PacketWriter w;
    write_slot(w, *slot);
    // Whatever the writer sends must read back as a slot.
    PacketReader back(w.bytes());
    auto again = read_slot(back);
    if (!again || !back.empty()) std::abort();
    if (slot->has_value() != again->has_value()) std::abort();
    // Stored NBT of other forms is checked before it is sent.
    (void)is_valid_named_root_compound(ByteView(data, size));
    (void)is_valid_network_root_compound(ByteView(data, size));
    return 0;
}
