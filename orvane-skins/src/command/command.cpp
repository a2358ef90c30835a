// The `skin` command: sub-commands, cooldowns, queued fetches and completion.
#include "orvane/skins/command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "orvane/common/utf8.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat/component.hpp"

namespace orvane::skins {

namespace {

namespace fs = std::filesystem;
using plugin::CommandContext;

struct Text {
    std::string_view en;
    std::string_view zh;
};

constexpr Text R1{"§c[Skins] §fThe skins plugin is currently disabled in configuration.",
                  "§c[皮肤] §f皮肤插件当前已在配置中禁用。"};
constexpr Text R2{"§c[Skins] §fYou don't have permission to do that (requires §e{}§f).",
                  "§c[皮肤] §f你没有权限执行此操作（需要权限：§e{}§f）。"};
constexpr Text R3{"§a[Skins] §fUsing in-memory configuration; nothing to reload from disk.",
                  "§a[皮肤] §f当前使用内存配置，无需从磁盘重载。"};
constexpr Text R4{"§a[Skins] §fConfig file not found; restored default skins configuration.",
                  "§a[皮肤] §f配置文件不存在，已恢复默认皮肤配置。"};
constexpr Text R5{"§c[Skins] §fFailed to reload skins configuration: {}",
                  "§c[皮肤] §f重载皮肤配置失败：{}"};
constexpr Text R6{"§a[Skins] §fSuccessfully reloaded skins configuration!",
                  "§a[皮肤] §f已成功热重载皮肤配置！"};
constexpr Text R7{
    "§c[Skins] §fYou don't have permission to set other players' skins (requires §e{}§f).",
    "§c[皮肤] §f你没有权限为其他玩家更换皮肤（需要权限：§e{}§f）。"};
constexpr Text R8{"§c[Skins] §fUsage: §e/skin set <online_player> <skin>",
                  "§c[皮肤] §f用法：§e/skin set <在线玩家> <皮肤名>"};
constexpr Text R9{"§c[Skins] §fPlayer §e{} §fis not online.",
                  "§c[皮肤] §f玩家 §e{} §f当前不在线。"};
constexpr Text R10{
    "§c[Skins] §fInvalid skin name §e{} §f(must be 1-16 letters, numbers, or underscores).",
    "§c[皮肤] §f无效的皮肤名称 §e{}§f（需为 1-16 位字母、数字或下划线）。"};
constexpr Text R11{"§a[Skins] §fSet §e{}§f's skin to §b{}§f.",
                   "§a[皮肤] §f已将玩家 §e{} §f的皮肤设置为 §b{}§f。"};
constexpr Text R12{"§a[Skins] §fAn administrator changed your skin to §b{}§f.",
                   "§a[皮肤] §f管理员已将你的皮肤更新为 §b{}§f。"};
constexpr Text R13{"§a[Skins] §fFetching skin §b{} §ffor §e{}§f...",
                   "§a[皮肤] §f正在为玩家 §e{} §f获取皮肤 §b{}§f..."};
constexpr Text R14{"§c[Skins] §fFrom console, use §e/skin clear <online_player>§f.",
                   "§c[皮肤] §f控制台请使用 §e/skin clear <在线玩家>§f。"};
constexpr Text R15{"§a[Skins] §fYour skin has been reset to default!",
                   "§a[皮肤] §f已重置为默认皮肤！"};
constexpr Text R16{"§a[Skins] §fCleared custom skin and restored §b{}§f's skin!",
                   "§a[皮肤] §f已清除自定义皮肤并恢复为 §b{} §f的正版皮肤！"};
constexpr Text R17{"§a[Skins] §fCleared custom skin override, restoring default skin...",
                   "§a[皮肤] §f已清除自定义皮肤绑定，正在恢复默认皮肤..."};
constexpr Text R18{"§c[Skins] §fUsage: §e/skin clear [online_player]",
                   "§c[皮肤] §f用法：§e/skin clear [在线玩家]"};
constexpr Text R19{
    "§c[Skins] §fYou don't have permission to reset other players' skins (requires §e{}§f).",
    "§c[皮肤] §f你没有权限重置其他玩家的皮肤（需要权限：§e{}§f）。"};
constexpr Text R20{"§a[Skins] §fReset §e{}§f's skin to default.",
                   "§a[皮肤] §f已重置玩家 §e{} §f的皮肤为默认外观。"};
constexpr Text R21{"§a[Skins] §fAn administrator reset your skin to default.",
                   "§a[皮肤] §f管理员已将你的皮肤重置为默认外观。"};
constexpr Text R22{"§a[Skins] §fCleared §e{}§f's skin override and restored their default skin.",
                   "§a[皮肤] §f已清除玩家 §e{} §f的皮肤绑定并恢复其默认正版皮肤。"};
constexpr Text R23{"§a[Skins] §fAn administrator reset your custom skin.",
                   "§a[皮肤] §f管理员已重置你的皮肤绑定。"};
constexpr Text R24{"§a[Skins] §fCleared §e{}§f's skin override, restoring default skin...",
                   "§a[皮肤] §f已清除玩家 §e{} §f的皮肤绑定，正在恢复其默认皮肤..."};
constexpr Text R25{"§c[Skins] §fUsage: §e/skin update", "§c[皮肤] §f用法：§e/skin update"};
constexpr Text R26{"§c[Skins] §fThis subcommand can only be executed by an in-game player.",
                   "§c[皮肤] §f该子指令仅限游戏内玩家执行。"};
constexpr Text R27{"§c[Skins] §fInvalid skin name §e{}§f.", "§c[皮肤] §f无效的皮肤名称 §e{}§f。"};
constexpr Text R28{"§a[Skins] §fRefreshing skin §b{}§f...",
                   "§a[皮肤] §f正在强制刷新皮肤 §b{}§f..."};
constexpr Text R29{"§c[Skins] §fFrom console, use §e/skin set <online_player> <skin>§f.",
                   "§c[皮肤] §f控制台请使用 §e/skin set <在线玩家> <皮肤名>§f。"};
constexpr Text R30{"§a[Skins] §fYour skin has been changed to §b{}§f!",
                   "§a[皮肤] §f皮肤已成功切换为 §b{}§f！"};
constexpr Text R31{"§a[Skins] §fFetching skin §b{}§f, please wait...",
                   "§a[皮肤] §f正在获取皮肤 §b{}§f，请稍候..."};
constexpr Text R32{"§c[Skins] §fInvalid arguments. Run §e/skin §ffor usage.",
                   "§c[皮肤] §f参数错误，请输入 §e/skin §f查看用法。"};
constexpr Text R33{"§c[Skins] §fPlease wait §e{}s §fbefore changing your skin again.",
                   "§c[皮肤] §f换肤冷却中，请等待 §e{} §f秒后再试。"};
constexpr Text R34{"§c[Skins] §fSkin service is not ready yet. Please try again shortly.",
                   "§c[皮肤] §f皮肤服务未就绪，请稍后重试。"};
constexpr Text R35{"§c[Skins] §fSkin lookup queue is busy. Please try again shortly.",
                   "§c[皮肤] §f当前换肤请求队列繁忙，请稍后再试。"};
constexpr Text R36{"§c[Skins] §fSkins plugin is shutting down and cannot accept requests.",
                   "§c[皮肤] §f皮肤插件正在关闭，无法处理换肤请求。"};

constexpr Text kUsage[] = {
    {"§a[Skins] §fCommand Usage:", "§a[皮肤] §f指令用法："},
    {"§7- §e/skin <player> §7Change your skin to a Minecraft player's skin",
     "§7- §e/skin <玩家名> §7切换为指定正版玩家的皮肤"},
    {"§7- §e/skin update §7Force refresh your current skin bypassing cache",
     "§7- §e/skin update §7强制绕过缓存重新拉取当前皮肤"},
    {"§7- §e/skin clear §7Clear your custom skin and restore default",
     "§7- §e/skin clear §7清除自定义皮肤绑定并恢复默认皮肤"},
    {"§7- §e/skin set <online_player> <skin> §7Set another player's skin",
     "§7- §e/skin set <在线玩家> <皮肤名> §7管理员为指定玩家换肤"},
    {"§7- §e/skin clear <online_player> §7Reset another player's skin",
     "§7- §e/skin clear <在线玩家> §7管理员重置指定玩家的皮肤绑定"},
    {"§7- §e/skin reload §7Hot-reload skins plugin configuration",
     "§7- §e/skin reload §7热重载皮肤插件配置"},
};

bool en(const CommandContext& ctx) {
    return ctx.server->language() == types::ServerLanguage::En;
}

template <class... A>
types::ChatComponent text(const CommandContext& ctx, const Text& t, const A&... args) {
    return types::ChatComponent::from_legacy_str(
        fmt::format(fmt::runtime(en(ctx) ? t.en : t.zh), args...));
}

template <class... A>
void reply(const CommandContext& ctx, const Text& t, const A&... args) {
    ctx.reply(text(ctx, t, args...));
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string trimmed(std::string_view s) {
    return std::string(common::trim_white_space(s));
}

bool is_admin(const CommandContext& ctx) {
    return ctx.permissions && ctx.permissions->has_permission(ctx.sender, admin_permission);
}

ReplyTo reply_to_sender(const CommandContext& ctx) {
    if (ctx.sender.is_console()) return ReplyToConsole{};
    return ReplyToPlayer{ctx.sender.name, ctx.sender.uuid};
}

// The target hears of it unless the sender is that player.
void notify_target(const CommandContext& ctx, const Uuid& target, const types::ChatComponent& c) {
    if (ctx.sender.is_console() || ctx.sender.uuid != target)
        (void)ctx.server->send_message(target, c);
}

}  // namespace

SkinCommand::SkinCommand(std::shared_ptr<SharedConfig> config,
                         std::shared_ptr<ConfigPathSlot> config_path,
                         std::shared_ptr<SkinStorage> storage, std::shared_ptr<WorkerSlot> worker,
                         std::shared_ptr<SeqMap> fetch_seq, std::shared_ptr<CooldownMap> cooldowns,
                         types::ServerLanguage language)
    : config_(std::move(config)),
      config_path_(std::move(config_path)),
      storage_(std::move(storage)),
      worker_(std::move(worker)),
      fetch_seq_(std::move(fetch_seq)),
      cooldowns_(std::move(cooldowns)),
      language_(language) {}

plugin::CommandDescription SkinCommand::describe() const {
    plugin::CommandDescription s;
    s.name = "skin";
    s.aliases = {"sr", "skins"};
    if (language_ == types::ServerLanguage::En) {
        s.description =
            "Restore and change player skins live (in the style of the familiar skins plug-ins)";
        s.usage = "/skin <player | update | clear [player] | set <player> <skin> | reload>";
    } else {
        s.description = "皮肤修复与实时换肤指令（沿用常见皮肤插件的用法）";
        s.usage = "/skin <玩家名 | update | clear [玩家] | set <玩家> <皮肤名> | reload>";
    }
    return s;
}

void SkinCommand::send_usage(const CommandContext& ctx) const {
    const bool admin = is_admin(ctx);
    for (std::size_t i = 0; i < std::size(kUsage); ++i) {
        if (i >= 4 && !admin) break;
        reply(ctx, kUsage[i]);
    }
}

bool SkinCommand::check_and_stamp_cooldown(CooldownMap& cooldowns, const CommandContext& ctx,
                                           const Uuid& player, std::uint64_t cooldown_secs) {
    if (cooldown_secs == 0 || is_admin(ctx)) return true;
    const Clock::time_point now = Clock::now();
    if (auto stamp = cooldowns.get(player)) {
        const std::uint64_t elapsed = whole_secs_since(*stamp, now);
        if (elapsed < cooldown_secs) {
            reply(ctx, R33, cooldown_secs - elapsed);
            return false;
        }
    }
    cooldowns.insert_or_assign(player, now);
    return true;
}

void SkinCommand::submit_fetch(const CommandContext& ctx, std::string_view skin_name,
                               bool force_refresh, FetchWaiter waiter,
                               const types::ChatComponent& progress) const {
    SubmitOutcome outcome;
    {
        std::shared_lock lock(worker_->mutex);
        if (!worker_->worker) {
            reply(ctx, R34);
            return;
        }
        outcome = worker_->worker->submit(skin_name, force_refresh, std::move(waiter));
    }
    switch (outcome) {
        case SubmitOutcome::Queued:
        case SubmitOutcome::Joined:
            ctx.reply(progress);
            break;
        case SubmitOutcome::Busy:
            reply(ctx, R35);
            break;
        case SubmitOutcome::Closed:
            reply(ctx, R36);
            break;
    }
}

common::Result<void> SkinCommand::execute(const CommandContext& ctx) {
    if (ctx.args.empty()) {
        send_usage(ctx);
        return {};
    }
    const std::string first = trimmed(ctx.args[0]);
    const std::string sub = lower(first);
    if (sub.empty() || sub == "help") {
        send_usage(ctx);
        return {};
    }
    if (sub == "reload") {
        reload(ctx);
        return {};
    }
    const SkinsConfig c = config_->get();
    if (!c.enabled) {
        reply(ctx, R1);
        return {};
    }
    if (sub == "set") {
        set(ctx, c);
    } else if (sub == "clear" || sub == "reset") {
        if (ctx.args.size() == 1) {
            clear_own(ctx, c);
        } else {
            clear_other(ctx, c);
        }
    } else if (sub == "update") {
        update(ctx, c);
    } else {
        take(ctx, c, first);
    }
    return {};
}

void SkinCommand::reload(const CommandContext& ctx) const {
    if (!is_admin(ctx)) {
        reply(ctx, R2, admin_permission);
        return;
    }
    const auto path = config_path_->get();
    if (!path) {
        reply(ctx, R3);
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(*path, ec)) {
        storage_->set_cache_ttl_secs(default_cache_ttl_secs);
        config_->set(SkinsConfig{});
        reply(ctx, R4);
        return;
    }
    auto loaded = SkinsConfig::load_from_file(*path);
    if (!loaded) {
        reply(ctx, R5, loaded.error().message());
        return;
    }
    storage_->set_cache_ttl_secs(loaded->cache_ttl_secs);
    config_->set(std::move(*loaded));
    reply(ctx, R6);
}

void SkinCommand::set(const CommandContext& ctx, const SkinsConfig& c) const {
    if (!is_admin(ctx)) {
        reply(ctx, R7, admin_permission);
        return;
    }
    if (ctx.args.size() != 3) {
        reply(ctx, R8);
        return;
    }
    const std::string typed = trimmed(ctx.args[1]);
    const auto target = ctx.server->get_player_by_name(typed);
    if (!target) {
        reply(ctx, R9, typed);
        return;
    }
    const std::string skin = trimmed(ctx.args[2]);
    if (!types::is_valid_player_name(skin)) {
        reply(ctx, R10, skin);
        return;
    }
    const std::uint64_t seq = bump_seq(*fetch_seq_, target->uuid);
    if (auto t = storage_->get_valid_cached(skin, c.cache_ttl_secs)) {
        storage_->set_override(target->uuid, skin);
        (void)ctx.server->set_player_skin(target->uuid, t->value, t->signature);
        reply(ctx, R11, target->name, skin);
        notify_target(ctx, target->uuid, text(ctx, R12, skin));
        return;
    }
    FetchWaiter w;
    w.player_name = target->name;
    w.skin_name = skin;
    w.reply_to = reply_to_sender(ctx);
    w.player_uuid = target->uuid;
    w.seq = seq;
    w.save_override = true;
    w.admin_set = true;
    const auto progress =
        en(ctx) ? text(ctx, R13, skin, target->name) : text(ctx, R13, target->name, skin);
    submit_fetch(ctx, skin, false, std::move(w), progress);
}

void SkinCommand::clear_own(const CommandContext& ctx, const SkinsConfig& c) const {
    if (ctx.sender.is_console()) {
        reply(ctx, R14);
        return;
    }
    const Uuid me = ctx.sender.uuid;
    if (!check_and_stamp_cooldown(*cooldowns_, ctx, me, c.command_cooldown_secs)) return;
    storage_->remove_override(me);
    const std::uint64_t seq = bump_seq(*fetch_seq_, me);
    const std::string& name = ctx.sender.name;
    if (!c.restore_on_join || !types::is_valid_player_name(name)) {
        (void)ctx.server->clear_player_skin(me);
        reply(ctx, R15);
        return;
    }
    if (auto t = storage_->get_valid_cached(name, c.cache_ttl_secs)) {
        (void)ctx.server->set_player_skin(me, t->value, t->signature);
        reply(ctx, R16, name);
        return;
    }
    FetchWaiter w;
    w.player_name = name;
    w.skin_name = name;
    w.reply_to = reply_to_sender(ctx);
    w.player_uuid = me;
    w.seq = seq;
    w.clear_mode = true;
    submit_fetch(ctx, name, false, std::move(w), text(ctx, R17));
}

void SkinCommand::clear_other(const CommandContext& ctx, const SkinsConfig& c) const {
    if (ctx.args.size() != 2) {
        reply(ctx, R18);
        return;
    }
    if (!is_admin(ctx)) {
        reply(ctx, R19, admin_permission);
        return;
    }
    const std::string typed = trimmed(ctx.args[1]);
    const auto target = ctx.server->get_player_by_name(typed);
    if (!target) {
        reply(ctx, R9, typed);
        return;
    }
    storage_->remove_override(target->uuid);
    const std::uint64_t seq = bump_seq(*fetch_seq_, target->uuid);
    if (!c.restore_on_join || !types::is_valid_player_name(target->name)) {
        (void)ctx.server->clear_player_skin(target->uuid);
        reply(ctx, R20, target->name);
        notify_target(ctx, target->uuid, text(ctx, R21));
        return;
    }
    if (auto t = storage_->get_valid_cached(target->name, c.cache_ttl_secs)) {
        (void)ctx.server->set_player_skin(target->uuid, t->value, t->signature);
        reply(ctx, R22, target->name);
        notify_target(ctx, target->uuid, text(ctx, R23));
        return;
    }
    FetchWaiter w;
    w.player_name = target->name;
    w.skin_name = target->name;
    w.reply_to = reply_to_sender(ctx);
    w.player_uuid = target->uuid;
    w.seq = seq;
    w.clear_mode = true;
    submit_fetch(ctx, target->name, false, std::move(w), text(ctx, R24, target->name));
}

void SkinCommand::update(const CommandContext& ctx, const SkinsConfig& c) const {
    if (ctx.args.size() != 1) {
        reply(ctx, R25);
        return;
    }
    if (ctx.sender.is_console()) {
        reply(ctx, R26);
        return;
    }
    const Uuid me = ctx.sender.uuid;
    const auto override_name = storage_->get_override(me);
    const std::string skin = override_name.value_or(ctx.sender.name);
    if (!types::is_valid_player_name(skin)) {
        reply(ctx, R27, skin);
        return;
    }
    if (!check_and_stamp_cooldown(*cooldowns_, ctx, me, c.command_cooldown_secs)) return;
    FetchWaiter w;
    w.player_name = ctx.sender.name;
    w.skin_name = skin;
    w.reply_to = reply_to_sender(ctx);
    w.player_uuid = me;
    w.seq = bump_seq(*fetch_seq_, me);
    w.save_override = override_name.has_value();
    submit_fetch(ctx, skin, true, std::move(w), text(ctx, R28, skin));
}

void SkinCommand::take(const CommandContext& ctx, const SkinsConfig& c,
                       const std::string& skin) const {
    if (ctx.args.size() != 1) {
        reply(ctx, R32);
        return;
    }
    if (ctx.sender.is_console()) {
        reply(ctx, R29);
        return;
    }
    if (!types::is_valid_player_name(skin)) {
        reply(ctx, R10, skin);
        return;
    }
    const Uuid me = ctx.sender.uuid;
    if (!check_and_stamp_cooldown(*cooldowns_, ctx, me, c.command_cooldown_secs)) return;
    const std::uint64_t seq = bump_seq(*fetch_seq_, me);
    if (auto t = storage_->get_valid_cached(skin, c.cache_ttl_secs)) {
        storage_->set_override(me, skin);
        (void)ctx.server->set_player_skin(me, t->value, t->signature);
        reply(ctx, R30, skin);
        return;
    }
    FetchWaiter w;
    w.player_name = ctx.sender.name;
    w.skin_name = skin;
    w.reply_to = reply_to_sender(ctx);
    w.player_uuid = me;
    w.seq = seq;
    w.save_override = true;
    submit_fetch(ctx, skin, false, std::move(w), text(ctx, R31, skin));
}

std::vector<std::string> SkinCommand::tab_complete(const CommandContext& ctx) {
    const bool admin = is_admin(ctx);
    std::vector<std::string> out;
    auto players_with = [&](const std::string& prefix) {
        for (const auto& p : ctx.server->online_players())
            if (lower(p.name).starts_with(prefix)) out.push_back(p.name);
    };
    const auto& args = ctx.args;
    if (args.size() <= 1) {
        const std::string prefix = args.empty() ? std::string() : lower(args[0]);
        for (std::string_view word : {"update", "clear", "reset"})
            if (word.starts_with(prefix)) out.emplace_back(word);
        if (admin)
            for (std::string_view word : {"set", "reload"})
                if (word.starts_with(prefix)) out.emplace_back(word);
        players_with(prefix);
    } else if (args.size() == 2) {
        const std::string sub = lower(args[0]);
        if (admin && (sub == "clear" || sub == "reset" || sub == "set"))
            players_with(lower(args[1]));
    } else if (args.size() == 3) {
        if (admin && lower(args[0]) == "set") {
            const std::string prefix = lower(args[2]);
            players_with(prefix);
            for (const std::string& name : storage_->cached_skin_names())
                if (name.starts_with(prefix)) out.push_back(name);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace orvane::skins
