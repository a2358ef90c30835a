// Reporters that the host passes to listener entry points: they log the text
// of a listener's panic.
#include "orvane/common/log.hpp"
#include "orvane/plugin/erased.hpp"

namespace orvane::plugin::detail {

namespace {
constexpr common::log::Logger event_log{"orvane_plugin::event"};

void log_drop_panic(void*, const char* data, std::size_t size) noexcept {
    try {
        event_log.error("event listener destructor panicked during drop",
                        {{"panic", std::string_view(data, size)}});
    } catch (...) {  // logging ran out of memory: nothing more to do
    }
}
}  // namespace

TextSink listener_drop_reporter() noexcept {
    return TextSink{nullptr, &log_drop_panic};
}

}  // namespace orvane::plugin::detail
