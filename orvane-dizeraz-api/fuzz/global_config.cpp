// Fuzzes the "dizeraz.toml" reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvane/dizeraz_api/models/config.hpp"

using namespace orvane::dizeraz_api;

// A refused text also has its message built, which runs the error formatting on the same arbitrary
// input; the result itself is not needed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = DizerazGlobalConfig::from_toml(text);
    if (!config) (void)config.error().message();
    return 0;
}
