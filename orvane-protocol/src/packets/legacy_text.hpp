// Chat components as one section-sign coded text, the only form the action
// bar of a protocol-47 client shows.
#pragma once

#include <string>

#include "orvane/types/chat.hpp"

namespace orvane::protocol::packets::detail {

// Renders the tree depth first; each run is preceded by the codes that move
// the emitted colour and style to the run's own.
std::string chat_to_legacy_text(const types::ChatComponent& component);

// Only the text set: no colour, style, events, insertion, translation or children.
bool is_plain_text(const types::ChatComponent& component);

}  // namespace orvane::protocol::packets::detail
