// Fuzzes the UUID text parser: accepted text prints back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/common/uuid.hpp"

using namespace orvane::common;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1024) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto r = Uuid::parse_checked(text);
    if (r) {
        if (Uuid::parse(r->to_string()) != *r || Uuid::parse(r->to_simple()) != *r) std::abort();
    } else if (r.error().message().empty()) {
        std::abort();
    }
    return 0;
}
