// Whether a chat component is nothing but its text.
#include "packets/legacy_text.hpp"

namespace orvane::protocol::packets::detail {

bool is_plain_text(const types::ChatComponent& c) {
    return c.text().has_value() && !c.translate() && c.with().empty() && !c.color() &&
           !c.hex_color() && !c.bold() && !c.italic() && !c.underlined() && !c.strikethrough() &&
           !c.obfuscated() && !c.insertion() && !c.click_event() && !c.hover_event() &&
           c.extra().empty();
}

}  // namespace orvane::protocol::packets::detail
