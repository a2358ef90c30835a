// Fuzzes reading server.toml text; whatever reads must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/types/config/server_config.hpp"

using orvane::types::config::ServerConfig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = ServerConfig::from_toml_str(text);
    if (!config) {
        (void)config.error().to_string();
        return 0;
    }
    (void)config->validate();
    for (const char* name : {"fly", "FLY", "x"}) (void)config->anticheat.check_config(name);
    auto written = config->to_toml_string();
    if (!written) return 0;  // unsigned values above 2^63 - 1 cannot be written
    auto again = ServerConfig::from_toml_str(*written);
    if (!again) std::abort();
    auto rewritten = again->to_toml_string();
    if (!rewritten || *rewritten != *written) std::abort();
    return 0;
}
