// The commands that put text in front of players: say, tell and kick.
#include "builtin.hpp"
#include "orvane/plugin/server_api.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::server::commands {

namespace {

std::string sender_name(const CommandContext& context) {
    return context.sender.is_console() ? std::string("CONSOLE") : context.sender.name;
}

// The header in its colours, with the text as a plain child: the text shows in
// the header's style and its section signs are shown, not read as codes.
types::ChatComponent whisper(std::string_view header, const std::string& text) {
    return types::ChatComponent::from_legacy_str(header).extra(types::ChatComponent::text(text));
}

}  // namespace

// --- say ---

CommandDescription SayCommand::describe() const {
    return make_description("say", {}, texts::text("command.say.description"),
                            texts::text("command.say.usage"), "orvane.command.say");
}

Outcome SayCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    if (context.args.empty()) {
        reply(context, texts::text("cmd_chat.usage_say_message").in(language));
        return {};
    }
    const std::string text = join_words(context.args, 0);
    const std::string line =
        texts::text("cmd_chat.broadcast").format(language, sender_name(context), text);
    if (context.server) context.server->broadcast(types::ChatComponent::from_legacy_str(line));
    return {};
}

// --- tell ---

CommandDescription TellCommand::describe() const {
    return make_description("tell", {"msg", "w"}, texts::text("command.tell.description"),
                            texts::text("command.tell.usage"), std::nullopt);
}

Outcome TellCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    if (context.args.size() < 2 || !context.server) {
        reply(context, texts::text("cmd_chat.usage_tell_player_message").in(language));
        return {};
    }
    auto target = context.server->get_player_by_name(context.args[0]);
    if (!target) {
        reply(context, texts::text("cmd_chat.player_not_online").format(language, context.args[0]));
        return {};
    }
    const std::string text = join_words(context.args, 1);
    const std::string from = sender_name(context);
    (void)context.server->send_message(
        target->uuid, whisper(texts::text("cmd_chat.whispers").format(language, from), text));
    context.reply(whisper(texts::text("cmd_chat.whisper").format(language, target->name), text));
    return {};
}

// --- kick ---

CommandDescription KickCommand::describe() const {
    return make_description("kick", {}, texts::text("command.kick.description"),
                            texts::text("command.kick.usage"), "orvane.command.kick");
}

Outcome KickCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    if (context.args.empty() || !context.server) {
        reply(context, texts::text("cmd_chat.usage_kick_player_reason").in(language));
        return {};
    }
    auto target = context.server->get_player_by_name(context.args[0]);
    if (!target) {
        reply(context,
              texts::text("cmd_chat.online_player_not_found").format(language, context.args[0]));
        return {};
    }
    const std::string reason =
        context.args.size() > 1
            ? join_words(context.args, 1)
            : std::string(texts::text("cmd_chat.have_kicked_by_administrator").in(language));
    if (auto kicked = context.server->kick_player(target->uuid,
                                                  types::ChatComponent::from_legacy_str(reason));
        !kicked) {
        return kicked;
    }
    reply(context, texts::text("cmd_chat.kicked_reason").format(language, target->name, reason));
    return {};
}

}  // namespace orvane::server::commands
