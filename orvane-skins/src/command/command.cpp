// The `skin` command: sub-commands, cooldowns, queued fetches and completion.
#include "orvane/skins/command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "orvane/common/utf8.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat/component.hpp"
#include "texts.hpp"

namespace orvane::skins {

namespace {

namespace fs = std::filesystem;
using plugin::CommandContext;

constexpr types::LocalText kUsage[] = {
    texts::text("usage.header"), texts::text("usage.take"), texts::text("usage.update"),
    texts::text("usage.clear"),  texts::text("usage.set"),  texts::text("usage.clear_other"),
    texts::text("usage.reload"),
};

template <class... A>
types::ChatComponent text(const CommandContext& ctx, types::LocalText t, const A&... args) {
    return types::ChatComponent::from_legacy_str(t.format(ctx.server->language(), args...));
}

template <class... A>
void reply(const CommandContext& ctx, types::LocalText t, const A&... args) {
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
    s.description = texts::text("command.description").in(language_);
    s.usage = texts::text("command.usage").in(language_);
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
            reply(ctx, texts::text("cooldown.wait"), cooldown_secs - elapsed);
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
        common::ReaderLock lock(worker_->mutex);
        if (!worker_->worker) {
            reply(ctx, texts::text("service.not_ready"));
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
            reply(ctx, texts::text("service.busy"));
            break;
        case SubmitOutcome::Closed:
            reply(ctx, texts::text("service.shutting_down"));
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
        reply(ctx, texts::text("config.disabled"));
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
        reply(ctx, texts::text("reload.no_permission"), admin_permission);
        return;
    }
    const auto path = config_path_->get();
    if (!path) {
        reply(ctx, texts::text("reload.in_memory"));
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(*path, ec)) {
        storage_->set_cache_ttl_secs(default_cache_ttl_secs);
        config_->set(SkinsConfig{});
        reply(ctx, texts::text("reload.defaults_restored"));
        return;
    }
    auto loaded = SkinsConfig::load_from_file(*path);
    if (!loaded) {
        reply(ctx, texts::text("reload.failed"), loaded.error().message());
        return;
    }
    storage_->set_cache_ttl_secs(loaded->cache_ttl_secs);
    config_->set(std::move(*loaded));
    reply(ctx, texts::text("reload.done"));
}

void SkinCommand::set(const CommandContext& ctx, const SkinsConfig& c) const {
    if (!is_admin(ctx)) {
        reply(ctx, texts::text("set.no_permission"), admin_permission);
        return;
    }
    if (ctx.args.size() != 3) {
        reply(ctx, texts::text("set.usage"));
        return;
    }
    const std::string typed = trimmed(ctx.args[1]);
    const auto target = ctx.server->get_player_by_name(typed);
    if (!target) {
        reply(ctx, texts::text("target.not_online"), typed);
        return;
    }
    const std::string skin = trimmed(ctx.args[2]);
    if (!types::is_valid_player_name(skin)) {
        reply(ctx, texts::text("skin.invalid_name_rules"), skin);
        return;
    }
    const std::uint64_t seq = bump_seq(*fetch_seq_, target->uuid);
    if (auto t = storage_->get_valid_cached(skin, c.cache_ttl_secs)) {
        storage_->set_override(target->uuid, skin);
        (void)ctx.server->set_player_skin(target->uuid, t->value, t->signature);
        reply(ctx, texts::text("set.done"), target->name, skin);
        notify_target(ctx, target->uuid, text(ctx, texts::text("set.target_notice"), skin));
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
    // The two languages name the skin and the player in opposite orders.
    const auto progress = ctx.server->language() == types::ServerLanguage::En
                              ? text(ctx, texts::text("set.fetching"), skin, target->name)
                              : text(ctx, texts::text("set.fetching"), target->name, skin);
    submit_fetch(ctx, skin, false, std::move(w), progress);
}

void SkinCommand::clear_own(const CommandContext& ctx, const SkinsConfig& c) const {
    if (ctx.sender.is_console()) {
        reply(ctx, texts::text("clear.console_usage"));
        return;
    }
    const Uuid me = ctx.sender.uuid;
    if (!check_and_stamp_cooldown(*cooldowns_, ctx, me, c.command_cooldown_secs)) return;
    storage_->remove_override(me);
    const std::uint64_t seq = bump_seq(*fetch_seq_, me);
    const std::string& name = ctx.sender.name;
    if (!c.restore_on_join || !types::is_valid_player_name(name)) {
        (void)ctx.server->clear_player_skin(me);
        reply(ctx, texts::text("clear.reset_to_default"));
        return;
    }
    if (auto t = storage_->get_valid_cached(name, c.cache_ttl_secs)) {
        (void)ctx.server->set_player_skin(me, t->value, t->signature);
        reply(ctx, texts::text("clear.restored_own"), name);
        return;
    }
    FetchWaiter w;
    w.player_name = name;
    w.skin_name = name;
    w.reply_to = reply_to_sender(ctx);
    w.player_uuid = me;
    w.seq = seq;
    w.clear_mode = true;
    submit_fetch(ctx, name, false, std::move(w), text(ctx, texts::text("clear.restoring")));
}

void SkinCommand::clear_other(const CommandContext& ctx, const SkinsConfig& c) const {
    if (ctx.args.size() != 2) {
        reply(ctx, texts::text("clear.usage"));
        return;
    }
    if (!is_admin(ctx)) {
        reply(ctx, texts::text("clear.no_permission"), admin_permission);
        return;
    }
    const std::string typed = trimmed(ctx.args[1]);
    const auto target = ctx.server->get_player_by_name(typed);
    if (!target) {
        reply(ctx, texts::text("target.not_online"), typed);
        return;
    }
    storage_->remove_override(target->uuid);
    const std::uint64_t seq = bump_seq(*fetch_seq_, target->uuid);
    if (!c.restore_on_join || !types::is_valid_player_name(target->name)) {
        (void)ctx.server->clear_player_skin(target->uuid);
        reply(ctx, texts::text("clear.other_reset"), target->name);
        notify_target(ctx, target->uuid, text(ctx, texts::text("clear.target_reset_notice")));
        return;
    }
    if (auto t = storage_->get_valid_cached(target->name, c.cache_ttl_secs)) {
        (void)ctx.server->set_player_skin(target->uuid, t->value, t->signature);
        reply(ctx, texts::text("clear.other_restored"), target->name);
        notify_target(ctx, target->uuid, text(ctx, texts::text("clear.target_custom_notice")));
        return;
    }
    FetchWaiter w;
    w.player_name = target->name;
    w.skin_name = target->name;
    w.reply_to = reply_to_sender(ctx);
    w.player_uuid = target->uuid;
    w.seq = seq;
    w.clear_mode = true;
    submit_fetch(ctx, target->name, false, std::move(w),
                 text(ctx, texts::text("clear.other_restoring"), target->name));
}

void SkinCommand::update(const CommandContext& ctx, const SkinsConfig& c) const {
    if (ctx.args.size() != 1) {
        reply(ctx, texts::text("update.usage"));
        return;
    }
    if (ctx.sender.is_console()) {
        reply(ctx, texts::text("update.players_only"));
        return;
    }
    const Uuid me = ctx.sender.uuid;
    const auto override_name = storage_->get_override(me);
    const std::string skin = override_name.value_or(ctx.sender.name);
    if (!types::is_valid_player_name(skin)) {
        reply(ctx, texts::text("skin.invalid_name"), skin);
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
    submit_fetch(ctx, skin, true, std::move(w), text(ctx, texts::text("update.refreshing"), skin));
}

void SkinCommand::take(const CommandContext& ctx, const SkinsConfig& c,
                       const std::string& skin) const {
    if (ctx.args.size() != 1) {
        reply(ctx, texts::text("command.invalid_arguments"));
        return;
    }
    if (ctx.sender.is_console()) {
        reply(ctx, texts::text("take.console_usage"));
        return;
    }
    if (!types::is_valid_player_name(skin)) {
        reply(ctx, texts::text("skin.invalid_name_rules"), skin);
        return;
    }
    const Uuid me = ctx.sender.uuid;
    if (!check_and_stamp_cooldown(*cooldowns_, ctx, me, c.command_cooldown_secs)) return;
    const std::uint64_t seq = bump_seq(*fetch_seq_, me);
    if (auto t = storage_->get_valid_cached(skin, c.cache_ttl_secs)) {
        storage_->set_override(me, skin);
        (void)ctx.server->set_player_skin(me, t->value, t->signature);
        reply(ctx, texts::text("take.done"), skin);
        return;
    }
    FetchWaiter w;
    w.player_name = ctx.sender.name;
    w.skin_name = skin;
    w.reply_to = reply_to_sender(ctx);
    w.player_uuid = me;
    w.seq = seq;
    w.save_override = true;
    submit_fetch(ctx, skin, false, std::move(w), text(ctx, texts::text("take.fetching"), skin));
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
