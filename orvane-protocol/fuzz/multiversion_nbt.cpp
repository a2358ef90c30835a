// Fuzzes the budgeted NBT reader: a compound body is read, written again in
// the legacy encoding and read back, which must give the same bytes once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orvane/protocol/multiversion/nbt_value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol;
    using namespace orvane::protocol::multiversion;
    PacketReader reader(data, size);
    NbtBudget budget;
    if (size > 0 && (data[0] & 0x80) != 0) budget.nodes_left = 64;
    auto entries = read_compound_entries_with_budget(reader, 0, budget);
    if (!entries) return 0;
    const Bytes first = encode_named_compound("", *entries);
    PacketReader again(first.data() + 3, first.size() - 3);
    auto back = read_compound_entries(again, 0);
    if (!back || !again.empty()) std::abort();
    if (encode_named_compound("", *back) != first) std::abort();
    (void)encode_network_compound_for_protocol(*entries, 770);
    return 0;
}
