// The chat text model: components, colours, events, legacy colour codes and
// the JSON forms per client protocol.
#pragma once

#include "orvane/types/chat/color.hpp"
#include "orvane/types/chat/component.hpp"
#include "orvane/types/chat/event.hpp"
#include "orvane/types/chat/legacy_text.hpp"
#include "orvane/types/chat/protocol_json.hpp"
