// Fuzzes the arena file reader and the name helpers of what it reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvane/dizeraz_api/models/arena_config.hpp"

using namespace orvane::dizeraz_api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = ArenaConfig::deserialize(text);
    if (!config) {
        (void)config.error().message();
        return 0;
    }
    (void)config->localized_display_name(true);
    for (const auto& g : config->diamond_generators) (void)diamond_interval_secs(g.starting_tier());
    return 0;
}
