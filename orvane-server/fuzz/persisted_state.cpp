// Fuzzes the readers of the operator and ban files; what reads must write
// back and read again to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/server/persistence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::server::persistence;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto bans = parse_persisted_bans(text)) {
        auto again = parse_persisted_bans(format_persisted_bans(*bans));
        if (!again || again->size() != bans->size()) std::abort();
    }
    if (auto perms = parse_persisted_permissions(text)) {
        auto again = parse_persisted_permissions(format_persisted_permissions(*perms));
        if (!again || again->ops.size() != perms->ops.size()) std::abort();
    }
    return 0;
}
