// The anticheat command: the engine's state, live alerts, a player's levels,
// session exemptions, single checks on or off, and a reload of the anticheat
// settings from the settings file.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fmt/ranges.h>
#include <asio/post.hpp>

#include "builtin.hpp"
#include "orvane/anticheat/engine.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/runtime.hpp"
#include "orvane/server/server.hpp"
#include "support.hpp"

namespace orvane::server::commands {

namespace {

using anticheat::AnticheatEngine;
using anticheat::CheckType;
namespace fs = std::filesystem;

constexpr std::array<std::string_view, 7> kSubcommands{"status", "alerts", "violations", "exempt",
                                                       "reset",  "toggle", "reload"};

std::string_view on_off(bool on, bool en) {
    return en ? (on ? "ON" : "OFF") : (on ? "开启" : "关闭");
}

// What a reload found in the settings file.
struct ReadSettings {
    enum class Kind : std::uint8_t { Read, Missing, Failed } kind = Kind::Missing;
    types::config::ServerConfig config;
    std::string error;
};

// Reads the settings file without ever creating it: a file that is not there
// (or vanishes before it is opened) takes the missing-file path.
ReadSettings read_settings(const fs::path& path) {
    ReadSettings out;
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        const int err = errno;
        if (err == ENOENT) return out;
        out.kind = ReadSettings::Kind::Failed;
        out.error = types::config::ConfigError::io(std::error_code(err, std::generic_category()))
                        .to_string();
        return out;
    }
    std::string text;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    const int err = errno;
    std::fclose(file);
    out.kind = ReadSettings::Kind::Failed;
    if (failed) {
        out.error = types::config::ConfigError::io(std::error_code(err, std::generic_category()))
                        .to_string();
        return out;
    }
    if (!common::is_valid_utf8(text)) {
        out.error =
            types::config::ConfigError::io(std::make_error_code(std::errc::illegal_byte_sequence),
                                           "stream did not contain valid UTF-8")
                .to_string();
        return out;
    }
    auto parsed = types::config::ServerConfig::from_toml_str(text);
    if (!parsed) {
        out.error = parsed.error().to_string();
        return out;
    }
    out.kind = ReadSettings::Kind::Read;
    out.config = std::move(*parsed);
    return out;
}

// The reload proper; its messages go through the server handle.
void reload_body(ServerInner& server, AnticheatEngine& engine, plugin::ServerHandle& handle,
                 const plugin::CommandSender& sender, bool en) {
    const auto say = [&](const std::string& legacy) {
        reply_to_sender(handle, sender, types::ChatComponent::from_legacy_str(legacy));
    };
    const fs::path path = server.config_path;
    const std::string shown = path.string();
    ReadSettings read = read_settings(path);
    types::config::AnticheatConfig section;
    if (read.kind == ReadSettings::Kind::Failed) {
        say(tr(en, "§cFailed to reload config '{}': {}", "§c重新加载配置文件 '{}' 失败：{}", shown,
               read.error));
        return;
    }
    if (read.kind == ReadSettings::Kind::Read) {
        if (auto valid = read.config.validate(); !valid) {
            say(tr(en, "§cConfig '{}' validation failed: {}", "§c配置文件 '{}' 校验失败：{}", shown,
                   valid.error()));
            return;
        }
        section = std::move(read.config.anticheat);
    } else {
        section = server.live_config.read()->anticheat;
    }
    engine.update_config(section);
    {
        server.live_config.lock()->anticheat = std::move(section);
    }
    // Changed alert and bypass nodes take effect for everyone online.
    for (const auto& player : server.all_players())
        anticheat_bridge::sync_player_anticheat_perms(server, player->uuid());
    if (read.kind == ReadSettings::Kind::Read) {
        say(tr(en, "§aReloaded anticheat configuration from '{}'.",
               "§a已从 '{}' 重新加载反作弊配置。", shown));
    } else {
        say(tr(en, "§eConfig '{}' does not exist; re-applied in-memory anticheat configuration.",
               "§e配置文件 '{}' 不存在，已按当前内存配置重新应用反作弊设置。", shown));
    }
}

}  // namespace

CommandDescription AnticheatCommand::describe() const {
    return make_description(
        "ac", {"anticheat"}, "Manage the built-in anticheat engine", "管理 Orvane 核心反作弊引擎",
        "/ac <status | alerts | violations <player> | exempt <player> [on|off] | reset <player> | "
        "toggle <check> | reload>",
        "/ac <status | alerts | violations <玩家> | exempt <玩家> [on|off] | reset <玩家> | toggle "
        "<检测项> | reload>",
        "orvane.anticheat.admin");
}

Outcome AnticheatCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    auto engine = anticheat_.lock();
    if (!engine) {
        reply(context, tr(en, "§cAnticheat engine is not attached.", "§c反作弊引擎尚未挂载。"));
        return {};
    }
    const auto& args = context.args;
    const std::string sub = args.empty() ? std::string() : ascii_lower(args[0]);
    const auto usage = [&] {
        reply(
            context,
            tr(en,
               "§cUsage: /ac <status | alerts | violations <player> | exempt <player> [on|off] | "
               "reset <player> | toggle <check> | reload>",
               "§c用法：/ac <status | alerts | violations <玩家> | exempt <玩家> [on|off] | reset "
               "<玩家> | toggle <检测项> | reload>"));
        return Outcome{};
    };
    if (!context.server) return usage();
    plugin::ServerHandle& handle = *context.server;
    auto server = server_.lock();

    if (sub == "status") {
        const auto config = engine->config();
        std::size_t enabled = 0;
        for (CheckType check : anticheat::kAllChecks)
            if (config.check_config(anticheat::check_key(check)).enabled) ++enabled;
        reply(context,
              tr(en,
                 "§b[AntiCheat Status] Engine: {} | Checks Enabled: {}/{} | Lag Comp: {}ms | Max "
                 "Strict Ping: {}ms | Auto-Kick: {}",
                 "§b[反作弊状态] 总开关：{} | 已启用检测项：{}/{} | 延迟补偿：{}ms | "
                 "严格检测延迟上限：{}ms | 自动踢出：{}",
                 on_off(config.enabled, en), enabled, anticheat::kCheckCount,
                 config.lag_compensation_ms, config.max_ping_for_strict_checks_ms,
                 on_off(config.auto_kick_enabled, en)));
        return {};
    }
    if (sub == "alerts") {
        if (context.sender.is_console()) {
            reply(context, tr(en, "§eThe console always receives all anticheat alert logs.",
                              "§e控制台默认始终接收所有反作弊告警日志。"));
            return {};
        }
        const bool on = engine->toggle_alerts(context.sender.uuid);
        // The opt-out keeps a staff member's choice across permission re-syncs.
        if (server) {
            if (on) {
                server->anticheat_alerts_off.erase(context.sender.uuid);
            } else {
                server->anticheat_alerts_off.insert(context.sender.uuid);
            }
        }
        reply(context,
              tr(en, "{}AntiCheat live alerts: {}", "{}反作弊实时告警：{}", on ? "§a" : "§e",
                 en ? (on ? "ENABLED" : "DISABLED") : (on ? "已开启" : "已关闭")));
        return {};
    }
    if (sub == "violations" || sub == "vl") {
        if (args.size() < 2) {
            reply(context,
                  tr(en, "§cUsage: /ac violations <player>", "§c用法：/ac violations <玩家名>"));
            return {};
        }
        auto target = resolve_target_uuid(handle, args[1]);
        if (!target) {
            reply(context, target.error());
            return {};
        }
        const auto levels = engine->get_violations(*target);
        if (levels.empty()) {
            reply(context, tr(en, "§aPlayer {} has no active violations.",
                              "§a玩家 {} 当前无活跃违规记录。", args[1]));
            return {};
        }
        std::vector<std::string> items;
        for (const auto& [check, level] : levels)
            items.push_back(fmt::format("{}: {:.1f}", anticheat::localized_name(check, en), level));
        std::sort(items.begin(), items.end());
        reply(context, tr(en, "§eViolations for {}: {}", "§e玩家 {} 的违规记录：{}", args[1],
                          fmt::join(items, ", ")));
        return {};
    }
    if (sub == "reset") {
        if (args.size() < 2) {
            reply(context, tr(en, "§cUsage: /ac reset <player>", "§c用法：/ac reset <玩家名>"));
            return {};
        }
        auto target = resolve_target_uuid(handle, args[1]);
        if (!target) {
            reply(context, target.error());
            return {};
        }
        engine->reset_violations(*target);
        reply(context, tr(en, "§aCleared anticheat violation levels for {}.",
                          "§a已清空玩家 {} 的反作弊违规计数。", args[1]));
        return {};
    }
    if (sub == "exempt") {
        if (args.size() < 2) {
            reply(context, tr(en, "§cUsage: /ac exempt <player> [on|off]",
                              "§c用法：/ac exempt <玩家名> [on|off]"));
            return {};
        }
        bool on = true;
        if (args.size() > 2) {
            const std::string state = ascii_lower(args[2]);
            if (state == "off" || state == "0" || state == "false") {
                on = false;
            } else if (state != "on" && state != "1" && state != "true") {
                reply(context,
                      tr(en, "§cInvalid exemption state '{}'. Usage: /ac exempt <player> [on|off]",
                         "§c无效的豁免状态 '{}'，用法：/ac exempt <玩家名> [on|off]", state));
                return {};
            }
        }
        auto player = handle.get_player_by_name(args[1]);
        if (!player) {
            reply(context,
                  tr(en, "§cPlayer {} is not online; cannot set session anticheat exemption.",
                     "§c玩家 {} 当前不在线，无法为其设置会话级反作弊豁免。", args[1]));
            return {};
        }
        if (server) {
            if (on) {
                server->anticheat_exempted.insert(player->uuid);
            } else {
                server->anticheat_exempted.erase(player->uuid);
            }
            anticheat_bridge::sync_player_anticheat_perms(*server, player->uuid);
            if (!on && engine->is_player_exempt(player->uuid)) {
                reply(context,
                      tr(en,
                         "§eRemoved manual exemption for {}, but they remain exempt via "
                         "OP or bypass permission.",
                         "§e已取消玩家 {} 的手动豁免，但该玩家仍因 OP 或绕过权限节点处于豁免状态。",
                         player->name));
                return {};
            }
        } else {
            engine->set_player_exempt(player->uuid, on);
        }
        reply(context, tr(en, "§aSet anticheat exemption for {} to: {}",
                          "§a已将玩家 {} 的反作弊豁免状态设为：{}", player->name, on_off(on, en)));
        return {};
    }
    if (sub == "toggle") {
        if (args.size() < 2) {
            reply(context, tr(en, "§cUsage: /ac toggle <check>", "§c用法：/ac toggle <检测项>"));
            return {};
        }
        const auto check = anticheat::check_from_name(args[1]);
        if (!check) {
            reply(context, tr(en, "§cUnknown anticheat check '{}'.", "§c未知的反作弊检测项 '{}'。",
                              args[1]));
            return {};
        }
        const bool now_on = !engine->config().check_config(anticheat::check_key(*check)).enabled;
        engine->set_check_enabled(*check, now_on);
        if (server) {
            auto section = engine->config();
            server->live_config.lock()->anticheat = std::move(section);
        }
        reply(context, tr(en, "{}AntiCheat check {} is now {}.", "{}反作弊检测项 {} 已{}。",
                          now_on ? "§a" : "§e", anticheat::localized_name(*check, en),
                          en ? (now_on ? "enabled" : "disabled") : (now_on ? "开启" : "关闭")));
        return {};
    }
    if (sub == "reload") {
        if (!server) {
            engine->update_config(handle.config().anticheat);
            reply(context,
                  tr(en, "§aReloaded anticheat configuration.", "§a已重新加载反作弊配置。"));
            return {};
        }
        if (!on_runtime_thread()) {
            reload_body(*server, *engine, handle, context.sender, en);
            return {};
        }
        // The file work leaves the connection task; the body answers when done.
        asio::post(blocking_pool(), [server = std::move(server), engine = std::move(engine),
                                     handle = context.server, sender = context.sender,
                                     en] { reload_body(*server, *engine, *handle, sender, en); });
        return {};
    }
    return usage();
}

std::vector<std::string> AnticheatCommand::tab_complete(const CommandContext& context) {
    const auto& args = context.args;
    if (args.size() <= 1) {
        const std::string prefix = args.empty() ? "" : ascii_lower(args[0]);
        std::vector<std::string> out;
        for (std::string_view sub : kSubcommands)
            if (sub.starts_with(prefix)) out.emplace_back(sub);
        return out;
    }
    if (args.size() == 2 && ascii_lower(args[0]) == "toggle") {
        const std::string prefix = ascii_lower(args[1]);
        std::vector<std::string> out;
        for (CheckType check : anticheat::kAllChecks) {
            const std::string_view key = anticheat::check_key(check);
            if (key.starts_with(prefix)) out.emplace_back(key);
        }
        return out;
    }
    return complete_player_name(context, server_, 1);
}

}  // namespace orvane::server::commands
