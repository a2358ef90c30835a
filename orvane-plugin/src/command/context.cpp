// Replies from a command handler to whoever ran the command.
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::plugin {

void CommandContext::reply(const types::ChatComponent& message) const {
    if (server == nullptr) return;
    if (sender.is_player()) {
        (void)server->send_message(sender.uuid, message);  // an offline player misses the reply
    } else {
        server->send_console_message(message);
    }
}

}  // namespace orvane::plugin
