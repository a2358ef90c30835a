// Fuzzes the gzip reader, with the default limit and with a small one.
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::nbt;
    const std::span<const std::uint8_t> in(data, size);
    if (auto r = from_gzip_bytes(in)) nbt_fuzz::check_round_trip(*r);
    (void)from_gzip_bytes_with_budget(in, 4096, 1 << 16, 512);
    return 0;
}
