// The commands on operators and bans: op, deop, ban, unban and banlist.
#include <algorithm>
#include <set>

#include "builtin.hpp"
#include "orvane/common/log.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/server.hpp"
#include "orvane/types/profile.hpp"
#include "support.hpp"

namespace orvane::server::commands {

using persistence::PersistedBanEntry;
using persistence::WriteFailure;

namespace {

constexpr common::log::Logger logger{"orvane_server::commands"};
constexpr std::size_t kBanPage = 10;

std::string unavailable(bool en) {
    return std::string(tr(en,
                          "§cBan system is currently unavailable (server instance not attached).",
                          "§c封禁系统当前不可用（服务端实例未挂载）。"));
}

// A change the file did not take: the reply says so and the log keeps it.
void report_memory_only(const CommandContext& context, bool en, const WriteFailure& failure) {
    std::string error = failure.error;
    if (failure.protected_file) {
        error = tr(en, "it could not be read at start-up and is kept as it was",
                   "启动时未能读取该文件，已保持原样");
    }
    const std::string file = failure.file.string();
    logger.warn("list change kept in memory only", {{"path", file}, {"error", error}});
    reply(context, tr(en, "§cSaved in memory only: could not write {}: {}",
                      "§c仅保存在内存中：无法写入 {}：{}", file, error));
}

// Without the server state the operator set changes in memory alone.
void report_memory_only(const CommandContext& context, bool en, std::string_view file) {
    logger.warn("list change kept in memory only", {{"path", file}});
    reply(context, tr(en, "§cSaved in memory only: could not write {}",
                      "§c仅保存在内存中：无法写入 {}", file));
}

std::string target_text(const std::optional<common::Uuid>& uuid,
                        const std::optional<std::string>& name) {
    if (name && uuid) return fmt::format("{} ({})", *name, uuid->to_string());
    if (name) return *name;
    if (uuid) return uuid->to_string();
    return {};
}

// op and deop share their first steps: the operator set, then the target.
struct OpTarget {
    std::shared_ptr<plugin::DefaultPermissionManager> permissions;
    common::Uuid uuid;
};

std::optional<OpTarget> op_target(const CommandContext& context,
                                  const std::weak_ptr<plugin::DefaultPermissionManager>& weak) {
    auto permissions = weak.lock();
    if (!permissions || !context.server) return std::nullopt;
    auto uuid = resolve_target_uuid(*context.server, context.args[0]);
    if (!uuid) {
        reply(context, uuid.error());
        return std::nullopt;
    }
    return OpTarget{std::move(permissions), *uuid};
}

}  // namespace

// --- op ---

CommandDescription OpCommand::describe() const {
    return make_description("op", {}, "Grant operator (OP) status to a player",
                            "授予指定玩家管理员 (OP) 权限", "/op <player>", "/op <玩家名>",
                            "orvane.command.op");
}

Outcome OpCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    if (context.args.empty()) {
        reply(context, tr(en, "§cUsage: /op <player>", "§c用法：/op <玩家名>"));
        return {};
    }
    auto target = op_target(context, permissions_);
    if (!target) return {};
    const std::string& typed = context.args[0];

    std::optional<WriteFailure> failure;
    auto server = server_.lock();
    if (server && server->operators) {
        std::optional<std::string> name;
        if (auto online = context.server->get_player(target->uuid)) {
            name = online->name;
        } else if (!common::Uuid::parse(typed)) {
            name = typed;
        }
        server->operators->add_op_and_persist(target->uuid, std::move(name), &failure);
    } else {
        target->permissions->add_op(target->uuid);
    }
    // Exemption and staff alerts follow the new rights at once.
    if (server) anticheat_bridge::sync_player_anticheat_perms(*server, target->uuid);
    reply(context, tr(en, "§aGranted server operator (OP) status to {}.",
                      "§a已授予 {} 服务器管理员 (OP) 权限。", typed));
    if (failure) {
        report_memory_only(context, en, *failure);
    } else if (!server || !server->operators) {
        report_memory_only(context, en, "ops.json");
    }
    return {};
}

// --- deop ---

CommandDescription DeopCommand::describe() const {
    return make_description("deop", {}, "Revoke operator (OP) status from a player",
                            "撤销指定玩家的管理员 (OP) 权限", "/deop <player>", "/deop <玩家名>",
                            "orvane.command.deop");
}

Outcome DeopCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    if (context.args.empty()) {
        reply(context, tr(en, "§cUsage: /deop <player>", "§c用法：/deop <玩家名>"));
        return {};
    }
    auto target = op_target(context, permissions_);
    if (!target) return {};

    std::optional<WriteFailure> failure;
    auto server = server_.lock();
    if (server && server->operators) {
        (void)server->operators->remove_op_and_persist(target->uuid, &failure);
    } else {
        (void)target->permissions->remove_op(target->uuid);
    }
    if (server) anticheat_bridge::sync_player_anticheat_perms(*server, target->uuid);
    reply(context, tr(en, "§eRevoked server operator (OP) status from {}.",
                      "§e已撤销 {} 的服务器管理员 (OP) 权限。", context.args[0]));
    if (failure) {
        report_memory_only(context, en, *failure);
    } else if (!server || !server->operators) {
        report_memory_only(context, en, "ops.json");
    }
    return {};
}

// --- ban ---

CommandDescription BanCommand::describe() const {
    return make_description("ban", {}, "Permanently ban a player by username or UUID",
                            "永久封禁指定玩家（支持在线/离线名或 UUID）",
                            "/ban <player|uuid> [reason]", "/ban <玩家名|UUID> [原因]",
                            "orvane.command.ban");
}

Outcome BanCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    if (context.args.empty() || !context.server) {
        reply(context,
              tr(en, "§cUsage: /ban <player|uuid> [reason]", "§c用法：/ban <玩家名|UUID> [原因]"));
        return {};
    }
    auto server = server_.lock();
    if (!server || !server->ban_list) {
        reply(context, unavailable(en));
        return {};
    }
    plugin::ServerHandle& handle = *context.server;
    const std::string& typed = context.args[0];

    std::optional<common::Uuid> uuid;
    std::optional<std::string> name;
    bool online = false;
    if (auto player = handle.get_player_by_name(typed)) {
        uuid = player->uuid;
        name = player->name;
        online = true;
    } else if (auto parsed = common::Uuid::parse(typed)) {
        uuid = *parsed;
        if (auto by_id = handle.get_player(*parsed)) {
            name = by_id->name;
            online = true;
        }
    } else {
        name = typed;
        const auto config = handle.config();
        if (!config.network.online_mode && !config.bungeecord.enabled)
            uuid = types::offline_uuid(typed);
    }

    const std::string reason =
        context.args.size() > 1
            ? join_words(context.args, 1)
            : std::string(tr(en, "You have been permanently banned by an administrator.",
                             "你已被管理员永久封禁。"));
    const std::string source = context.sender.is_console() ? "Console" : context.sender.name;
    std::optional<WriteFailure> failure;
    server->ban_list->ban_player(uuid, name, reason, source, &failure);

    if (online) {
        const std::string screen =
            tr(en, "§cYou have been permanently banned from this server.\n§7Reason: §f{}",
               "§c你已被永久封禁。\n§7原因：§f{}", reason);
        (void)handle.kick_player(*uuid, types::ChatComponent::from_legacy_str(screen));
    }
    const std::string shown = name ? *name : uuid ? uuid->to_string() : typed;
    reply(context, tr(en, "§aPermanently banned {} — Reason: {}", "§a已永久封禁玩家 {}，原因：{}",
                      shown, reason));
    if (failure) report_memory_only(context, en, *failure);
    return {};
}

// --- unban ---

CommandDescription UnbanCommand::describe() const {
    return make_description("unban", {"pardon"},
                            "Unban (pardon) a banned player by username or UUID",
                            "解除指定玩家的封禁状态", "/unban <player|uuid>",
                            "/unban <玩家名|UUID>", "orvane.command.unban");
}

Outcome UnbanCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    if (context.args.size() != 1) {
        reply(context, tr(en, "§cUsage: /unban <player|uuid>", "§c用法：/unban <玩家名|UUID>"));
        return {};
    }
    auto server = server_.lock();
    if (!server || !server->ban_list) {
        reply(context, unavailable(en));
        return {};
    }
    const std::string& typed = context.args[0];
    std::optional<WriteFailure> failure;
    auto lifted = server->ban_list->unban_player(typed, &failure);
    if (!lifted) {
        reply(context, tr(en, "§ePlayer '{}' is not currently banned.",
                          "§e玩家 '{}' 当前未被封禁。", typed));
        return {};
    }
    std::string shown = target_text(lifted->uuid, lifted->name);
    if (shown.empty()) shown = typed;
    reply(context, tr(en, "§aUnbanned player {}.", "§a已解除玩家 {} 的封禁。", shown));
    if (failure) report_memory_only(context, en, *failure);
    return {};
}

std::vector<std::string> UnbanCommand::tab_complete(const CommandContext& context) {
    if (context.args.size() > 1) return {};
    auto server = server_.lock();
    if (!server || !server->ban_list) return {};
    const std::string prefix = context.args.empty() ? "" : ascii_lower(context.args[0]);
    std::set<std::string> found;
    for (const PersistedBanEntry& ban : server->ban_list->list_bans()) {
        if (ban.name && ban.name->starts_with(prefix)) found.insert(*ban.name);
        if (ban.uuid) {
            std::string id = ban.uuid->to_string();
            if (id.starts_with(prefix)) found.insert(std::move(id));
        }
    }
    return {found.begin(), found.end()};
}

// --- banlist ---

CommandDescription BanListCommand::describe() const {
    return make_description("banlist", {"bans"}, "List all currently banned players",
                            "查看当前所有已封禁玩家列表", "/banlist [page]", "/banlist [页码]",
                            "orvane.command.banlist");
}

Outcome BanListCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    auto server = server_.lock();
    if (!server || !server->ban_list) {
        reply(context, unavailable(en));
        return {};
    }
    const std::vector<PersistedBanEntry> bans = server->ban_list->list_bans();
    if (bans.empty()) {
        reply(context, tr(en, "§eNo banned players.", "§e当前没有被封禁的玩家。"));
        return {};
    }

    // The console takes the whole list; a player a page, so a long list never
    // floods his outbound queue.
    std::size_t first = 0;
    std::size_t last = bans.size();
    std::size_t page = 1;
    const std::size_t pages = (bans.size() + kBanPage - 1) / kBanPage;
    if (context.sender.is_player()) {
        if (!context.args.empty()) {
            auto asked = parse_i64(context.args[0], en);
            if (!asked) return std::unexpected(std::move(asked.error()));
            page = static_cast<std::size_t>(
                std::clamp<std::int64_t>(*asked, 1, static_cast<std::int64_t>(pages)));
        }
        first = (page - 1) * kBanPage;
        last = std::min(bans.size(), first + kBanPage);
    }

    reply(context,
          tr(en, "§6=== Banned Players ({}) ===", "§6=== 已封禁玩家列表 ({}) ===", bans.size()));
    const std::string_view unknown = tr(en, "Unknown", "未知");
    for (std::size_t i = first; i < last; ++i) {
        const PersistedBanEntry& ban = bans[i];
        std::string who = target_text(ban.uuid, ban.name);
        if (who.empty()) who = unknown;
        const std::string reason =
            ban.reason.empty() ? std::string(tr(en, "None", "无")) : ban.reason;
        const std::string source = ban.source.empty() ? std::string(unknown) : ban.source;
        reply(context, tr(en, "§c- {} §7| Reason: §f{} §7| By: §e{}",
                          "§c- {} §7| 原因：§f{} §7| 操作者：§e{}", who, reason, source));
    }
    if (context.sender.is_player()) {
        reply(context, tr(en, "§7Page {}/{} — /banlist <page>", "§7第 {}/{} 页 — /banlist <页码>",
                          page, pages));
    }
    return {};
}

}  // namespace orvane::server::commands
