// The example plug-in: listeners, commands, the heartbeat and the BungeeCord
// query bookkeeping.
#include "orvane/example_plugin/plugin.hpp"

#include <algorithm>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/plugin/bungee_api.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/server_api.hpp"
#include "texts.hpp"

namespace orvane::example_plugin {

namespace {

using plugin::CommandContext;
using plugin::CommandDescription;
using types::ChatColor;
using types::ChatComponent;
using Clock = std::chrono::steady_clock;

constexpr common::log::Logger logger{"orvane_example_plugin"};
// Guards three things: /hub to a server other than the lobby, the /bcinfo command, and the
// delivery of its answers to a player.
constexpr std::string_view bungee_permission = "orvane.command.bungee";
constexpr std::string_view bedrock_bypass = "orvane.bedrock.bypass";

// Ids start at 1, so a default-constructed query with id 0 does not share one with the first
// recorded queries.
std::atomic<std::uint64_t> CONSOLE_QUERY_SEQ{1};

// Changes A to Z alone and leaves other bytes as they are, so UTF-8 text survives and the locale
// plays no part.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The result is a view into the argument, so the caller's string must outlive it. Blank input
// gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Without a permission service the answer is no, so guarded features stay shut.
bool sender_has(const CommandContext& c, std::string_view node) {
    return c.permissions && c.permissions->has_permission(c.sender, node);
}

ChatComponent colored(std::string text, ChatColor color) {
    return ChatComponent::text(std::move(text)).color(color);
}

// Descriptions are turned into plain strings in the language given here. The commands pass the one
// they were built with, while their execute methods ask the server for its current language.
CommandDescription make_spec(types::ServerLanguage language, std::string name,
                             std::vector<std::string> aliases, types::LocalText description,
                             types::LocalText usage, std::optional<std::string> permission) {
    return CommandDescription{std::move(name), std::move(aliases),
                              std::string(description.in(language)),
                              std::string(usage.in(language)), std::move(permission)};
}

class HubCommand final : public plugin::CommandHandler {
public:
    explicit HubCommand(types::ServerLanguage language) : language_(language) {}
    CommandDescription describe() const override {
        return make_spec(language_, "hub", {"lobby"}, texts::text("hub.description"),
                         texts::text("hub.usage"), std::nullopt);
    }
    common::Result<void> execute(const CommandContext& c) override {
        const auto language = c.server ? c.server->language() : language_;
        if (!c.sender.is_player()) {
            c.reply(
                colored(std::string(texts::text("hub.players_only").in(language)), ChatColor::Red));
            return {};
        }
        std::string target = c.args.empty() ? "" : std::string(trim(c.args[0]));
        // Everyone may go to the lobby, so this case comes before the permission check. A missing
        // or blank argument means the lobby as well, and "LOBBY" becomes "lobby"; other names keep
        // the spelling typed.
        if (target.empty() || ascii_lower(target) == "lobby") {
            target = "lobby";
        } else if (!sender_has(c, bungee_permission)) {
            c.reply(colored(texts::text("hub.no_permission").format(language, bungee_permission),
                            ChatColor::Red));
            return {};
        }
        // The player is told first, because the request may move them to another server. The
        // outcome of the request itself goes back to the caller.
        c.reply(colored(texts::text("hub.connecting").format(language, target), ChatColor::Green));
        return c.bungee.connect_player(c.sender.uuid, target);
    }
    std::vector<std::string> tab_complete(const CommandContext& c) override {
        std::vector<std::string> candidates = {"lobby"};
        // Names beyond the lobby are suggested just to those who may use them. They are
        // suggestions, not a limit: execute passes on other names too.
        if (sender_has(c, bungee_permission)) candidates = {"lobby", "survival", "creative"};
        // The candidates are lower case, so lowering the typed part makes "SU" find "survival". An
        // empty prefix matches every candidate.
        const std::string prefix = c.args.empty() ? "" : ascii_lower(c.args[0]);
        std::vector<std::string> out;
        for (auto& s : candidates)
            if (s.starts_with(prefix)) out.push_back(s);
        return out;
    }

private:
    types::ServerLanguage language_;
};

// Sends two requests through a player's connection and returns without waiting. The answers arrive
// later as plugin messages; the listener set up in on_enable matches them to the queue by relay
// and kind.
class BcInfoCommand final : public plugin::CommandHandler {
public:
    BcInfoCommand(types::ServerLanguage language, std::shared_ptr<PendingQueries> pending)
        : language_(language), pending_(std::move(pending)) {}
    CommandDescription describe() const override {
        return make_spec(language_, "bcinfo", {"bungeeinfo"}, texts::text("bcinfo.description"),
                         texts::text("bcinfo.usage"), std::string(bungee_permission));
    }
    common::Result<void> execute(const CommandContext& c) override {
        const auto language = c.server ? c.server->language() : language_;
        Uuid relay;
        bool to_player = false;
        if (c.sender.is_player()) {
            relay = c.sender.uuid;
            to_player = true;
        } else {
            // BungeeCord messages travel over a player's connection, so the console borrows the
            // first online player as relay. With nobody online there is no way to ask.
            const auto online =
                c.server ? c.server->online_players() : std::vector<plugin::PlayerSnapshot>{};
            if (online.empty()) {
                c.reply(colored(std::string(texts::text("bcinfo.no_relay").in(language)),
                                ChatColor::Red));
                return {};
            }
            relay = online.front().uuid;
        }
        // Recorded before sending, so that a quick reply already finds its entry; a failed send
        // takes the entry back. Kind 0 is the current server, kind 1 the server list.
        const std::uint64_t first = record_console_query(*pending_, relay, 0, to_player);
        if (auto sent = c.bungee.request_current_server(relay); !sent) {
            withdraw(first);
            return sent;
        }
        const std::uint64_t second = record_console_query(*pending_, relay, 1, to_player);
        if (auto sent = c.bungee.request_servers(relay); !sent) {
            // Takes back the second entry alone: the first request has gone out and its reply is
            // still expected.
            withdraw(second);
            return sent;
        }
        c.reply(
            colored(std::string(texts::text("bcinfo.requested").in(language)), ChatColor::Yellow));
        return {};
    }

private:
    // Searches by id, because relay and kind may be the same for several waiting queries. It
    // starts at the back, where a fresh entry sits. If the entry has already been taken or
    // trimmed, nothing happens.
    void withdraw(std::uint64_t id) {
        common::MutexLock lock(pending_->mutex);
        auto& q = pending_->queue;
        for (auto it = q.rbegin(); it != q.rend(); ++it) {
            if (it->id == id) {
                // A reverse iterator's base() points one element further on, so the step with
                // std::next is needed to erase the match and not its neighbour.
                q.erase(std::next(it).base());
                return;
            }
        }
    }
    types::ServerLanguage language_;
    std::shared_ptr<PendingQueries> pending_;
};

class WelcomeCommand final : public plugin::CommandHandler {
public:
    explicit WelcomeCommand(types::ServerLanguage language) : language_(language) {}
    CommandDescription describe() const override {
        return make_spec(language_, "welcome", {}, texts::text("welcome.description"),
                         texts::text("welcome.usage"), std::nullopt);
    }
    common::Result<void> execute(const CommandContext& c) override {
        const auto language = c.server ? c.server->language() : language_;
        std::string text;
        // Joins the arguments with single spaces and puts none before the first.
        for (std::size_t i = 0; i < c.args.size(); ++i) text += (i ? " " : "") + c.args[i];
        if (c.args.empty()) text = texts::text("welcome.default_text").in(language);
        ChatComponent body = colored(text, ChatColor::Green);
        // Set explicitly because the body becomes a child of the bold banner, and children inherit
        // bold unless they say otherwise.
        body.bold() = false;
        body =
            std::move(body)
                .click_event(types::ClickEvent{types::ClickAction::suggest_command, "/hub lobby"})
                .hover_event(types::HoverEvent::show_text(colored(
                    std::string(texts::text("welcome.hover").in(language)), ChatColor::Aqua)));
        ChatComponent banner = colored("[Orvane] ", ChatColor::Gold);
        banner.bold() = true;
        c.reply(std::move(banner).extra(std::move(body)));
        return {};
    }

private:
    types::ServerLanguage language_;
};

}  // namespace

// Takes no lock itself, so callers hold the queue's mutex. The comparison is strict: an entry
// exactly 10 seconds old is still live.
void prune_expired_console_queries(std::deque<PendingConsoleQuery>& queue, Clock::time_point now) {
    while (!queue.empty() && now - queue.front().sent_at > query_lifetime) queue.pop_front();
}

std::uint64_t record_console_query(PendingQueries& pending, const Uuid& relay, std::uint8_t kind,
                                   bool reply_to_player) {
    const std::uint64_t id = CONSOLE_QUERY_SEQ.fetch_add(1);
    const auto now = Clock::now();
    common::MutexLock lock(pending.mutex);
    // Expired entries go first, then the oldest live ones until 63 remain, so the push below
    // brings the queue to 64 at most. The oldest query loses its answer, not the new one.
    prune_expired_console_queries(pending.queue, now);
    while (pending.queue.size() > max_pending_queries - 1) pending.queue.pop_front();
    pending.queue.push_back({now, id, relay, kind, reply_to_player});
    return id;
}

// Searching from the front pairs replies with requests in the order they were made when one relay
// has several of the same kind waiting. Taking the entry out means one reply answers one request.
std::optional<PendingConsoleQuery> take_console_query(PendingQueries& pending, const Uuid& relay,
                                                      std::uint8_t kind, Clock::time_point now) {
    common::MutexLock lock(pending.mutex);
    prune_expired_console_queries(pending.queue, now);
    for (auto it = pending.queue.begin(); it != pending.queue.end(); ++it) {
        if (it->relay == relay && it->kind == kind) {
            // Copied before the erase, which invalidates the iterator.
            PendingConsoleQuery q = *it;
            pending.queue.erase(it);
            return q;
        }
    }
    return std::nullopt;
}

// Walks the text one UTF-8 sequence at a time, so a control character is dropped whole and the
// continuation bytes of other characters are not mistaken for C1 controls.
std::string strip_control_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xC2 >> 5 is 6, so two bytes. A continuation byte such
        // as 0x85 matches no pattern and gets 0, which marks it malformed.
        std::size_t len = b < 0x80           ? 1
                          : (b >> 5) == 0x6  ? 2
                          : (b >> 4) == 0xE  ? 3
                          : (b >> 3) == 0x1E ? 4
                                             : 0;
        // The length test comes first, so a sequence cut off at the end of the text is not read
        // past it.
        bool well_formed = len != 0 && i + len <= text.size();
        for (std::size_t k = 1; well_formed && k < len; ++k)
            well_formed = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!well_formed) {
            // Skips one byte, not the announced length, so that what follows is looked at afresh:
            // in E4 41 the E4 is dropped and the letter A is kept.
            ++i;
            continue;
        }
        const bool c0 = len == 1 && (b < 0x20 || b == 0x7F);
        // U+0080..U+009F are encoded as C2 80..C2 9F.
        const bool c1 = len == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (!c0 && !c1) out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

// Both are shared pointers because the timer, the listener and /bcinfo hold them too, and may
// outlive this object.
ExamplePlugin::ExamplePlugin()
    : heartbeat_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      pending_(std::make_shared<PendingQueries>()) {}

plugin::PluginMetadata ExamplePlugin::metadata() const {
    plugin::PluginMetadata m;
    m.id = "example-plugin";
    m.name = "Orvane 示例插件";
    m.version = "0.1.0";
    m.authors = {"Orvane 开发团队 (the Orvane team)"};
    m.description = "展示事件监听、指令系统、调度器与 BungeeCord 跨服通信的示例插件";
    m.api_version = plugin::plugin_api_version;
    return m;
}

// The callbacks capture copies of the shared handles, not this or the context reference, so they
// do not depend on either staying alive. The listeners ask for the language on each event, while
// commands get the one in force now.
plugin::LifecycleResult ExamplePlugin::on_enable(const plugin::PluginContext& ctx) {
    auto server = ctx.server;
    auto permissions = ctx.permissions;
    auto pending = pending_;
    ctx.events->register_listener<plugin::PlayerJoinEvent>(
        ctx.plugin_id, plugin::EventPriority::Normal, [server](plugin::PlayerJoinEvent& e) {
            const auto language = server->language();
            e.join_message =
                colored(texts::text("join.message").format(language, e.name), ChatColor::Yellow);
            ChatComponent orvane = colored("Orvane", ChatColor::Gold);
            // Bold is set on the name alone; it is a child of the greeting's head, so the tail
            // after it does not inherit it.
            orvane.bold() = true;
            (void)server->send_message(
                e.uuid,
                colored(std::string(texts::text("join.greeting_head").in(language)),
                        ChatColor::Green)
                    .extra(std::move(orvane))
                    .extra(colored(texts::text("join.greeting_tail").format(language, e.name),
                                   ChatColor::Green)));
            ChatComponent title =
                colored(std::string(texts::text("join.title").in(language)), ChatColor::Gold);
            title.bold() = true;
            (void)server->send_title(
                e.uuid, title,
                colored(texts::text("join.subtitle").format(language, e.name), ChatColor::Aqua), 10,
                60, 10);
        });
    ctx.events->register_listener<plugin::BlockBreakEvent>(
        ctx.plugin_id, plugin::EventPriority::High,
        [server, permissions](plugin::BlockBreakEvent& e) {
            // Protects id 7, bedrock, at y 4 and below; higher up it can be broken. A break
            // already cancelled is left alone, so the player gets no second message.
            if (e.cancelled || e.pos.y > 4 || e.block.id() != 7) return;
            // Without a permission service nobody has the bypass and the block stays protected.
            if (permissions && permissions->player_has_permission(e.uuid, bedrock_bypass)) return;
            e.cancelled = true;
            (void)server->send_message(
                e.uuid,
                colored(std::string(texts::text("bedrock.protected").in(server->language())),
                        ChatColor::Red));
        });
    ctx.events->register_listener<plugin::PluginMessageEvent>(
        ctx.plugin_id, plugin::EventPriority::Normal,
        [server, permissions, pending](plugin::PluginMessageEvent& e) {
            if (e.cancelled || e.channel != plugin::bungee_channel) return;
            auto reply = plugin::parse_bungee_response(e.data);
            if (!reply) return;
            std::uint8_t kind = 0;
            std::string names;
            if (auto* one = std::get_if<plugin::BungeeResponse::GetServer>(&reply->value)) {
                // Server names come in from the network and go on to the log, the console and
                // chat, so control characters are removed here, before the first use.
                names = strip_control_characters(one->server);
            } else if (auto* list =
                           std::get_if<plugin::BungeeResponse::GetServers>(&reply->value)) {
                kind = 1;
                for (std::size_t i = 0; i < list->servers.size(); ++i)
                    names += (i ? ", " : "") + strip_control_characters(list->servers[i]);
            } else {
                return;
            }
            // Logged before the match below, so replies that no query was waiting for show up in
            // the debug log as well.
            logger.debug("received BungeeCord plugin message",
                         {{"uuid", e.uuid.to_string()}, {"resp", names}});
            const auto answer = kind == 0 ? texts::text("bcinfo.current_server")
                                          : texts::text("bcinfo.server_list");
            ChatComponent text = colored(answer.format(server->language(), names), ChatColor::Aqua);
            // Other code may use the same channel. A reply without a waiting query, or one whose
            // query has expired, is dropped here without a message.
            auto query = take_console_query(*pending, e.uuid, kind, Clock::now());
            if (!query) return;
            // Answers go where the question came from. For a player the permission is checked
            // again, since it may have been withdrawn between request and reply.
            if (!query->reply_to_player) {
                server->send_console_message(text);
            } else if (permissions &&
                       permissions->player_has_permission(e.uuid, bungee_permission)) {
                (void)server->send_message(e.uuid, text);
            }
        });
    const auto language = ctx.server->language();
    bool hub_taken = false;
    // Looks at names and aliases, ignoring case, because /hub also claims "lobby". If either word
    // is taken, the whole command is left out and the existing one keeps working.
    for (const auto& command : ctx.commands->list_commands()) {
        auto is_hub = [](std::string_view n) {
            const std::string l = ascii_lower(n);
            return l == "hub" || l == "lobby";
        };
        hub_taken = hub_taken || is_hub(command.name) ||
                    std::any_of(command.aliases.begin(), command.aliases.end(), is_hub);
    }
    if (!hub_taken) ctx.register_command(std::make_shared<HubCommand>(language));
    ctx.register_command(std::make_shared<BcInfoCommand>(language, pending_));
    ctx.register_command(std::make_shared<WelcomeCommand>(language));
    // First runs after 20 ticks and then every 20, about once a second at the usual 20 ticks per
    // second.
    ctx.scheduler->run_timer(ctx.plugin_id, 20, 20,
                             [heartbeat = heartbeat_](plugin::ServerHandle&) {
                                 // fetch_add returns the value before the addition, so the 1 makes
                                 // the logged number agree with heartbeat_count().
                                 const std::uint64_t n = heartbeat->fetch_add(1) + 1;
                                 logger.debug("example-plugin heartbeat", {{"heartbeat", n}});
                             });
    logger.info("example-plugin enabled");
    return {};
}

plugin::LifecycleResult ExamplePlugin::on_disable(const plugin::PluginContext&) {
    {
        // The inner block releases the lock before logging. Clearing the queue, and not replacing
        // it, matters because the listener and /bcinfo share this same object; replies still on
        // their way then find no entry.
        common::MutexLock lock(pending_->mutex);
        pending_->queue.clear();
    }
    logger.info("example-plugin disabled");
    return {};
}

}  // namespace orvane::example_plugin
