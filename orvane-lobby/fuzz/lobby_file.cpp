// The lobby-file reader on arbitrary bytes: a record or an error, never a
// crash; a record that reads writes back to a text that reads to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/common/utf8.hpp"
#include "orvane/lobby/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!orvane::common::is_valid_utf8(text)) return 0;  // the file reader stops these first
    auto config = orvane::lobby::LobbyConfig::from_toml_str(text);
    if (!config) {
        if (config.error().message().empty()) std::abort();
        return 0;
    }
    auto written = config->to_toml_string();
    if (!written) return 0;  // texts the writer refuses are reported, not saved
    auto again = orvane::lobby::LobbyConfig::from_toml_str(*written);
    if (!again) std::abort();
    auto rewritten = again->to_toml_string();
    if (!rewritten || *rewritten != *written) std::abort();
    return 0;
}
