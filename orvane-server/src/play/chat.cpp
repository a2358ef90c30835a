// Chat lines and commands typed by players, and tab completion.
#include "orvane/server/play/chat.hpp"

#include <fmt/format.h>

#include "orvane/common/utf8.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/api/operations.hpp"
#include "texts.hpp"

namespace orvane::server::play::handler {

namespace {

namespace cb = protocol::packets::play::clientbound;
using plugin::CommandDispatchResult;

constexpr std::size_t kMaxChatUnits = 256;

// One code point of valid UTF-8 at `i`, advancing `i`; bytes that start no
// sequence read as themselves.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + n > s.size()) n = 1;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    return c;
}

bool only_white_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!common::is_white_space(next_code_point(text, i))) return false;
    }
    return true;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Empty when the text is empty or ends in white space; else its last word.
std::string last_word_prefix(std::string_view text) {
    std::size_t word_start = 0;
    bool ends_in_space = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        if (common::is_white_space(next_code_point(text, i))) {
            word_start = i;
            ends_in_space = true;
        } else {
            if (ends_in_space) word_start = at;
            ends_in_space = false;
        }
    }
    if (ends_in_space) return {};
    return ascii_lower(text.substr(word_start));
}

void send_to(ServerInner& server, const ConnectedPlayer& player, std::string_view legacy) {
    if (!server.handle) return;
    (void)server.handle->send_message(player.uuid(), types::ChatComponent::from_legacy_str(legacy));
}

void run_command(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                 std::string_view text, bool en) {
    const auto language = texts::language_of(en);
    plugin::PlayerCommandPreprocessEvent event{player->name(), std::string(text), player->uuid(),
                                               false};
    server.event_bus->fire(event);
    if (event.cancelled) return;
    const std::shared_ptr<plugin::CommandRegistry> commands = server.commands;
    CommandDispatchResult result;
    if (commands) {
        result = commands->dispatch_with_services(
            plugin::CommandSender::player(player->name(), player->uuid()), event.command,
            server.handle, server.permissions, server.handle, server.services);
    } else {
        std::string_view line = common::trim_white_space(event.command);
        if (line.starts_with('/')) line.remove_prefix(1);
        result =
            CommandDispatchResult::unknown_command(std::string(line.substr(0, line.find(' '))));
    }
    switch (result.kind) {
        case CommandDispatchResult::Kind::Executed:
            return;
        case CommandDispatchResult::Kind::UnknownCommand:
            send_to(server, *player,
                    texts::text("game.unknown_command_type_help").format(language, result.text));
            return;
        case CommandDispatchResult::Kind::NoPermission:
            send_to(server, *player,
                    texts::text("game.don_t_have_permission").format(language, result.text));
            return;
        case CommandDispatchResult::Kind::Failed:
            send_to(server, *player,
                    texts::text("game.command_failed").format(language, result.text));
            return;
    }
}

void broadcast_chat(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                    std::string_view text) {
    if (only_white_space(text)) return;
    plugin::PlayerChatEvent event{player->name(), std::string(text), std::nullopt, player->uuid(),
                                  false};
    server.event_bus->fire(event);
    if (event.cancelled) return;
    const types::ChatComponent line =
        event.format ? *event.format : default_chat_line(event.name, event.message);
    if (server.handle) {
        server.handle->broadcast(line);
    } else {
        api::broadcast(server, line);
    }
}

}  // namespace

ChatTextFault check_chat_text(std::string_view text) {
    if (common::utf16_length(text) > kMaxChatUnits) return ChatTextFault::TooLong;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool section =
            b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA7;
        if (b < 0x20 || b == 0x7F || section) return ChatTextFault::IllegalCharacter;
    }
    return ChatTextFault::None;
}

types::ChatComponent default_chat_line(std::string_view name, std::string_view message) {
    return types::ChatComponent::text(fmt::format("<{}> {}", name, message));
}

void handle_chat_message(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                         std::string_view text) {
    const bool en = server.english();
    const auto language = server.config.language;
    switch (check_chat_text(text)) {
        case ChatTextFault::TooLong:
            player->kick(types::ChatComponent::from_legacy_str(
                texts::text("game.chat_command_message_too").in(language)));
            return;
        case ChatTextFault::IllegalCharacter:
            player->kick(types::ChatComponent::from_legacy_str(
                texts::text("game.illegal_characters_chat").in(language)));
            return;
        case ChatTextFault::None:
            break;
    }
    const bool command = text.starts_with('/');
    const bool exempt = command && server.permissions && server.permissions->is_op(player->uuid());
    if (!exempt) {
        bool allowed = false;
        {
            auto bucket = player->chat_bucket.lock();
            allowed = bucket->try_consume(Clock::now());
        }
        if (!allowed) {
            player->send(
                cb::ChatMessage{types::ChatComponent::from_legacy_str(
                                    texts::text("game.sending_messages_commands_too").in(language)),
                                cb::ChatPosition::Chat});
            return;
        }
    }
    if (command) {
        run_command(server, player, text, en);
    } else {
        broadcast_chat(server, player, text);
    }
}

std::vector<std::string> tab_complete_suggestions(ServerInner& server,
                                                  const ConnectedPlayer& player,
                                                  std::string_view text) {
    if (text.starts_with('/')) {
        const std::shared_ptr<plugin::CommandRegistry> commands = server.commands;
        if (!commands) return {};
        std::vector<std::string> out = commands->tab_complete_with_services(
            plugin::CommandSender::player(player.name(), player.uuid()), text, server.handle,
            server.permissions, server.handle, server.services);
        // Still on the command name: the client replaces the whole word, slash included.
        if (text.find(' ') == std::string_view::npos) {
            for (auto& s : out) s.insert(0, 1, '/');
        }
        return out;
    }
    const std::string prefix = last_word_prefix(text);
    std::vector<std::string> out;
    for (const auto& p : server.all_players()) {
        if (ascii_lower(p->name()).starts_with(prefix)) out.push_back(p->name());
    }
    return out;
}

void handle_tab_complete(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                         std::string_view text) {
    player->send(cb::TabComplete{tab_complete_suggestions(server, *player, text)});
}

}  // namespace orvane::server::play::handler
