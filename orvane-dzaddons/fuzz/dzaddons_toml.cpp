// The add-ons' file reader on any bytes: an error or a configuration, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvane/dzaddons/plugin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = orvane::dzaddons::DzAddonsConfig::from_toml_str(text);
    if (parsed) (void)parsed->is_rush("rush_amber");
    return 0;
}
