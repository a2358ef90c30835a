// The skins settings reader: any text gives settings or an error, and the
// settings it gives are normalised.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvane/skins/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = orvane::skins::SkinsConfig::from_toml_str(text);
    if (!config) return 0;
    if (config->http_timeout_secs < 1 || config->http_timeout_secs > 30) __builtin_trap();
    if (!config->default_skin.empty() && !orvane::types::is_valid_player_name(config->default_skin))
        __builtin_trap();
    for (const auto* url :
         {&config->profile_api_url, &config->session_api_url, &config->fallback_api_url})
        if (!orvane::skins::checked_service_url(*url)) __builtin_trap();
    return 0;
}
