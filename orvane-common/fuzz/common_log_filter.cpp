// Fuzzes log filter expressions as read from the environment and --log-level.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/log.hpp"

using namespace orvane::common;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto f = log::Filter::parse(text)) {
        // The printed form reads back to a filter that prints the same.
        auto again = log::Filter::parse(f->to_string());
        if (f->to_string().empty()) {
            if (again) std::abort();
        } else if (!again || again->to_string() != f->to_string()) {
            std::abort();
        }
        (void)f->enabled(log::Level::info, "orvane_server::network");
    }
    std::vector<std::string> rejected;
    const log::Filter lenient = log::Filter::parse_lenient(text, rejected);
    (void)lenient.enabled(log::Level::debug, text);
    return 0;
}
