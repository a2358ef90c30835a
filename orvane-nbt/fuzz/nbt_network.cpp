// Fuzzes the nameless network-root readers.
#include "fuzz_check.hpp"

// Round-trips the tree in both the named and the network form, then runs the cursor reader on the
// same input with a smaller budget.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::nbt;
    const std::span<const std::uint8_t> in(data, size);
    if (auto r = from_network_bytes(in)) {
        nbt_fuzz::check_round_trip({"", *r});
        auto net = to_network_bytes(*r);
        if (!net) std::abort();
        auto back = from_network_bytes(*net);
        // Bytes are compared rather than trees, because a NaN never equals itself.
        if (!back || *to_network_bytes(*back) != *net) std::abort();
    }
    NbtCursor cursor{in, 0};
    NbtReadBudget budget{1 << 16, 1024};
    (void)read_network_tag_with_budget(cursor, budget);
    return 0;
}
