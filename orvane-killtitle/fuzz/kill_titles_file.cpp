// The kill file reader on any bytes: a clear error or entries that write back
// to a file the reader takes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/killtitle/state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = orvane::killtitle::parse_kill_file(text);
    if (!parsed) return 0;
    auto again = orvane::killtitle::parse_kill_file(orvane::killtitle::format_kill_file(*parsed));
    if (!again) std::abort();
    return 0;
}
