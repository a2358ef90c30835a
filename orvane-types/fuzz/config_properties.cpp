// Fuzzes the server.properties import; its result must always write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/types/config/server_config.hpp"

using orvane::types::config::ServerConfig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly 65536 bytes still run; 65537 return early.
    if (size > 64 * 1024) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ServerConfig config = ServerConfig::from_server_properties_str(text);
    (void)config.validate();
    // The import has no failure result to skip on, so every text reaches this write, whatever
    // validate() reported.
    auto written = config.to_toml_string();
    if (!written) std::abort();
    auto again = ServerConfig::from_toml_str(*written);
    // Test `again` first: dereferencing it without a value is undefined.
    if (!again || !(*again == config)) std::abort();
    return 0;
}
