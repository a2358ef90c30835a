// Fuzzes the statistics reader: whatever it reads is written and read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/dizeraz_api/stats.hpp"

using namespace orvane::dizeraz_api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto stats = DizerazPlayerStats::from_json(text);
    if (!stats) {
        (void)stats.error().to_string();
        return 0;
    }
    // Text that was accepted must survive writing and a second read unchanged; abort turns any
    // difference into a crash that the fuzzer records.
    const auto back = DizerazPlayerStats::from_json(stats->to_json());
    if (!back || !(*back == *stats)) std::abort();
    // add_xp runs on a copy, with the coins just read as its amount.
    DizerazPlayerStats grown = *stats;
    (void)grown.add_xp(grown.coins);
    return 0;
}
