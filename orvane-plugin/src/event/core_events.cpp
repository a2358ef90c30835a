// Helpers of the core event records.
#include <fmt/format.h>

#include "orvane/plugin/events/core.hpp"

namespace orvane::plugin {

std::string SocketAddress::to_string() const {
    if (ip.is_v6()) return fmt::format("[{}]:{}", ip.to_string(), port);
    return fmt::format("{}:{}", ip.to_string(), port);
}

}  // namespace orvane::plugin
