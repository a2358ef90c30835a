// Fuzzes the reading of profile properties from JSON (BungeeCord forwarding
// carries them from outside) and checks that what is read writes back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/types/profile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto list = orvane::types::profile_properties_from_json_str(text);
    if (list) {
        const std::string written = orvane::types::profile_properties_to_json(*list);
        auto again = orvane::types::profile_properties_from_json_str(written);
        if (!again || *again != *list) std::abort();
    }
    auto one = orvane::types::ProfileProperty::from_json_str(text);
    if (one) {
        auto again = orvane::types::ProfileProperty::from_json_str(one->to_json());
        if (!again || *again != *one) std::abort();
    }
    return 0;
}
