// Fuzzes the plain named-root reader and the cursor reader.
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::nbt;
    const std::span<const std::uint8_t> in(data, size);
    if (auto r = from_bytes(in)) nbt_fuzz::check_round_trip(*r);
    NbtCursor cursor{in, 0};
    NbtReadBudget budget{1 << 20, 4096};
    if (auto r = read_named_tag_with_budget(cursor, budget); r && cursor.pos > size) std::abort();
    return 0;
}
