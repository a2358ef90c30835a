// The commands that put text in front of players: say, tell and kick.
#include "builtin.hpp"
#include "orvane/plugin/server_api.hpp"
#include "support.hpp"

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
    return make_description("say", {}, "Broadcast an announcement to all players",
                            "向全服玩家广播公告消息", "/say <message>", "/say <消息内容>",
                            "orvane.command.say");
}

Outcome SayCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    if (context.args.empty()) {
        reply(context, tr(en, "§cUsage: /say <message>", "§c用法：/say <消息内容>"));
        return {};
    }
    const std::string text = join_words(context.args, 0);
    const std::string line =
        tr(en, "§d[Broadcast - {}] {}", "§d[全服广播 - {}] {}", sender_name(context), text);
    if (context.server) context.server->broadcast(types::ChatComponent::from_legacy_str(line));
    return {};
}

// --- tell ---

CommandDescription TellCommand::describe() const {
    return make_description("tell", {"msg", "w"}, "Send a private message to a player",
                            "向指定玩家发送私聊消息", "/tell <player> <message>",
                            "/tell <玩家名> <消息内容>", std::nullopt);
}

Outcome TellCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    if (context.args.size() < 2 || !context.server) {
        reply(context,
              tr(en, "§cUsage: /tell <player> <message>", "§c用法：/tell <玩家名> <消息内容>"));
        return {};
    }
    auto target = context.server->get_player_by_name(context.args[0]);
    if (!target) {
        reply(context,
              tr(en, "§cPlayer '{}' is not online.", "§c玩家 '{}' 当前不在线。", context.args[0]));
        return {};
    }
    const std::string text = join_words(context.args, 1);
    const std::string from = sender_name(context);
    (void)context.server->send_message(
        target->uuid,
        whisper(tr(en, "§7§o{} whispers to you: ", "§7§o{} 悄悄对你说：", from), text));
    context.reply(
        whisper(tr(en, "§7§oYou whisper to {}: ", "§7§o你悄悄对 {} 说：", target->name), text));
    return {};
}

// --- kick ---

CommandDescription KickCommand::describe() const {
    return make_description("kick", {}, "Kick an online player from the server",
                            "将指定在线玩家踢出服务器", "/kick <player> [reason]",
                            "/kick <玩家名> [原因]", "orvane.command.kick");
}

Outcome KickCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    if (context.args.empty() || !context.server) {
        reply(context, tr(en, "§cUsage: /kick <player> [reason]", "§c用法：/kick <玩家名> [原因]"));
        return {};
    }
    auto target = context.server->get_player_by_name(context.args[0]);
    if (!target) {
        reply(context, tr(en, "§cOnline player '{}' not found.", "§c未找到在线玩家 '{}'。",
                          context.args[0]));
        return {};
    }
    const std::string reason = context.args.size() > 1
                                   ? join_words(context.args, 1)
                                   : std::string(tr(en, "You have been kicked by an administrator.",
                                                    "你已被管理员踢出服务器。"));
    if (auto kicked = context.server->kick_player(target->uuid,
                                                  types::ChatComponent::from_legacy_str(reason));
        !kicked) {
        return kicked;
    }
    reply(context,
          tr(en, "§aKicked {} — Reason: {}", "§a已踢出玩家 {}，原因：{}", target->name, reason));
    return {};
}

}  // namespace orvane::server::commands
