// A player's typed lines: chat and commands with their checks and rate
// limit, and the answers to tab completion.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::server::play::handler {

enum class ChatTextFault : std::uint8_t { None, TooLong, IllegalCharacter };

// More than 256 UTF-16 units is too long; a control character, DEL or the
// section sign is illegal. Checked in that order.
ChatTextFault check_chat_text(std::string_view text);

// "<name> message" as plain text: the message is not read for colour codes.
types::ChatComponent default_chat_line(std::string_view name, std::string_view message);

// A chat line or a command ("/" first), on the player's connection task.
void handle_chat_message(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                         std::string_view text);

// Command labels (with "/" while the name is typed), command arguments, or
// online player names for the last word of a chat line.
std::vector<std::string> tab_complete_suggestions(ServerInner& server,
                                                  const ConnectedPlayer& player,
                                                  std::string_view text);
void handle_tab_complete(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                         std::string_view text);

}  // namespace orvane::server::play::handler
