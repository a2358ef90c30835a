// Whether a chat component carries nothing but its text, the form a flattened
// action-bar message arrives in.
#pragma once

#include "orvane/types/chat.hpp"

namespace orvane::protocol::packets::detail {

// Only the text set: no colour, style, events, insertion, translation or children.
bool is_plain_text(const types::ChatComponent& component);

}  // namespace orvane::protocol::packets::detail
