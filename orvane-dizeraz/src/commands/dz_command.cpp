// The "dz" command: picks the sub-command, checks who may run it, calls one
// manager operation and answers the sender in the server language.
#include "orvane/dizeraz/commands/dz_command.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "commands/words.hpp"
#include "orvane/dizeraz/manager/manager.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

namespace {

using commands::ascii_lower;
using dizeraz_api::ArenaSnapshot;
using dizeraz_api::DizerazMode;
using plugin::CommandContext;
using types::ChatColor;
using types::ChatComponent;

template <class... Args>
std::string format(std::string_view pattern, Args&&... args) {
    return fmt::format(fmt::runtime(pattern), std::forward<Args>(args)...);
}

// Sends the text in one colour; legacy() below instead parses the formatting codes contained in
// the text.
void plain(const CommandContext& ctx, std::string_view text, ChatColor color) {
    ctx.reply(ChatComponent::text(text).color(color));
}

void legacy(const CommandContext& ctx, std::string_view text) {
    ctx.reply(ChatComponent::from_legacy_str(text));
}

// With no server at hand the answer is false, so replies then use the language that
// texts::language_of gives for false.
bool english_of(const plugin::ServerHandle* server) {
    return server != nullptr && server->language() == types::ServerLanguage::En;
}

// When a permission service is present it alone decides, for players and console alike. Without
// one, only the console can pass, and a player is refused.
bool is_admin(const CommandContext& ctx) {
    if (ctx.permissions) return ctx.permissions->has_permission(ctx.sender, dizeraz_admin_node);
    return ctx.sender.is_console() && plugin::console_has_permission(dizeraz_admin_node);
}

// The language is read again here, at the moment the refusal goes out.
void deny(const CommandContext& ctx) {
    plain(ctx,
          texts::text("commands.dz_command.denied")
              .in(texts::language_of(english_of(ctx.server.get()))),
          ChatColor::Red);
}

// Comparing the sizes first avoids building two lowered copies for words that cannot match.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// Exact id first, then the first arena whose id matches ignoring ASCII case.
std::optional<ArenaSnapshot> find_arena(DizerazManager& manager, std::string_view word) {
    // The exact lookup must come first: with arenas "Duo" and "duo", the word "duo" would
    // otherwise give whichever is listed first.
    if (auto exact = manager.get_arena(word)) return exact;
    for (auto& snapshot : manager.arenas())
        if (same_ignoring_ascii_case(snapshot.id, word)) return std::move(snapshot);
    return std::nullopt;
}

// Manager calls return results with different value types. Wrapping just the error lets any of
// them be returned as Result<void>.
std::unexpected<common::Error> passed_on(const common::Error& error) {
    return std::unexpected(error);
}

// Carries out one command call. It keeps references to the manager and the context, so it must not
// outlive either. The language is read once on construction, so the replies that use it agree even
// if the setting changes midway.
class Run {
public:
    Run(DizerazManager& manager, const CommandContext& ctx)
        : m_(manager),
          ctx_(ctx),
          en_(english_of(ctx.server.get())),
          language_(texts::language_of(en_)) {}

    // The sub-command is matched without regard to ASCII case, so "JOIN" works like "join". No
    // word and an unknown word both end at the help text. Throughout the class, a refusal already
    // answered to the sender returns success, while an error from the manager is handed to the
    // caller to report.
    common::Result<void> dispatch() {
        const auto& args = ctx_.args;
        const std::string word = args.empty() ? std::string("help") : ascii_lower(args[0]);
        if (word == "join") return join();
        if (word == "leave") return leave();
        if (word == "rejoin") return rejoin();
        if (word == "spectate") return spectate();
        if (word == "stats") return stats();
        if (word == "quickbuy") return quickbuy();
        if (word == "shop") return open_near_npc(ArenaNpcRole::Shop);
        if (word == "upgrades") return open_near_npc(ArenaNpcRole::Upgrades);
        if (word == "shout") return shout();
        if (word == "list") return list();
        if (word == "forcestart") return force(true);
        if (word == "forcestop") return force(false);
        if (word == "admin") return admin();
        plain(ctx_, texts::text("commands.dz_command.help").in(language_), ChatColor::Gold);
        return {};
    }

private:
    bool player() const { return ctx_.sender.is_player(); }
    // Meaningful only for a player, so the handlers check player() before they use it.
    const common::Uuid& uuid() const { return ctx_.sender.uuid; }
    // Index 0 is the sub-command itself, so its first parameter is arg(1). A missing word gives
    // null, and the pointer stays valid only as long as the context's arguments.
    const std::string* arg(std::size_t i) const {
        return i < ctx_.args.size() ? &ctx_.args[i] : nullptr;
    }

    // Tries the readings of the word in a fixed order: no word means quick join, then an arena id,
    // then a mode, and last the beginning of an arena id.
    common::Result<void> join() {
        if (!player()) {
            plain(ctx_, texts::text("commands.dz_command.only_players_can_join").in(language_),
                  ChatColor::Red);
            return {};
        }
        const std::string* a = arg(1);
        if (a == nullptr) {
            auto joined = m_.quick_join(uuid());
            if (!joined) return passed_on(joined.error());
            legacy(
                ctx_,
                texts::text("commands.dz_command.quick_joined_arena").format(language_, *joined));
            return {};
        }
        // An arena whose id is also a mode name is joined as that arena.
        if (auto snapshot = find_arena(m_, *a)) {
            // Uses the id from the snapshot and not the typed word, because the lookup may have
            // matched in a different case.
            auto joined = m_.join_arena(uuid(), snapshot->id);
            if (!joined) return passed_on(joined.error());
            legacy(ctx_,
                   texts::text("commands.dz_command.joined_arena")
                       .format(language_, snapshot->localized_display_name(en_), snapshot->id));
            return {};
        }
        const DizerazMode mode = DizerazMode::from_str_name(*a);
        // A custom mode counts as a mode only if some arena carries it. Otherwise the word is
        // passed on as an id prefix: "sk" with no arena of mode "sk" goes to join_by_prefix. Modes
        // of another kind skip this check and go straight to join_mode, even when no arena offers
        // them.
        if (mode.kind() == DizerazMode::Kind::Custom) {
            const auto all = m_.arenas();
            const bool known =
                std::ranges::any_of(all, [&](const auto& s) { return s.mode == mode; });
            if (!known) {
                auto joined = m_.join_by_prefix(uuid(), *a);
                if (!joined) return passed_on(joined.error());
                legacy(ctx_, texts::text("commands.dz_command.matched_prefix_arena")
                                 .format(language_, *a, *joined));
                return {};
            }
        }
        auto joined = m_.join_mode(uuid(), mode);
        if (!joined) return passed_on(joined.error());
        legacy(ctx_, texts::text("commands.dz_command.joined_mode_arena")
                         .format(language_, mode.localized_display_name(en_), *joined));
        return {};
    }

    common::Result<void> leave() {
        if (!player()) {
            plain(ctx_, texts::text("commands.dz_command.console_cannot_leave_a").in(language_),
                  ChatColor::Red);
            return {};
        }
        // Whether the player is in an arena at all is left to the manager, whose error is passed
        // on.
        auto left = m_.leave_arena(uuid());
        if (!left) return passed_on(left.error());
        plain(ctx_, texts::text("commands.dz_command.left_the_arena_and").in(language_),
              ChatColor::Yellow);
        return {};
    }

    common::Result<void> rejoin() {
        if (!player()) {
            plain(ctx_, texts::text("commands.dz_command.only_players_can_rejoin").in(language_),
                  ChatColor::Red);
            return {};
        }
        auto back = m_.rejoin_arena(uuid());
        if (!back) return passed_on(back.error());
        legacy(ctx_,
               texts::text("commands.dz_command.rejoined_ongoing_match").format(language_, *back));
        return {};
    }

    common::Result<void> spectate() {
        if (!player()) {
            plain(ctx_, texts::text("commands.dz_command.only_players_can_spectate").in(language_),
                  ChatColor::Red);
            return {};
        }
        const std::string* a = arg(1);
        if (a == nullptr) {
            plain(ctx_, texts::text("commands.dz_command.usage_dz_spectate_arena").in(language_),
                  ChatColor::Red);
            return {};
        }
        if (auto snapshot = find_arena(m_, *a)) {
            auto watching = m_.spectate_arena(uuid(), snapshot->id);
            if (!watching) return passed_on(watching.error());
            legacy(ctx_,
                   texts::text("commands.dz_command.now_spectating")
                       .format(language_, snapshot->localized_display_name(en_), snapshot->id));
            return {};
        }
        // With no matching arena, the manager still gets the word as typed, so that the refusal
        // comes from there.
        auto watching = m_.spectate_arena(uuid(), *a);
        if (!watching) return passed_on(watching.error());
        return {};
    }

    // With a name, an online player is looked up by Uuid first, and the name lookup follows if
    // that finds no record or nobody is online under it. Without a name a player gets their own
    // record, while the console gets the "not found" reply.
    common::Result<void> stats() {
        std::optional<dizeraz_api::DizerazPlayerStats> record;
        if (const std::string* name = arg(1)) {
            if (ctx_.server) {
                if (auto online = ctx_.server->get_player_by_name(*name))
                    record = m_.get_stats(online->uuid);
            }
            if (!record) record = m_.stats_by_name(*name);
        } else if (player()) {
            record = m_.get_stats(uuid());
        }
        if (!record) {
            plain(ctx_, texts::text("commands.dz_command.no_dizeraz_stats_found").in(language_),
                  ChatColor::Red);
            return {};
        }
        plain(ctx_, commands::stats_line(*record, en_), ChatColor::Gold);
        return {};
    }

    common::Result<void> quickbuy() {
        // The console has no screen to open, so the call ends without a reply.
        if (!player()) return {};
        auto opened = m_.open_quick_buy_editor(uuid());
        if (!opened) return passed_on(opened.error());
        return {};
    }

    // Shared by the shop and the upgrades; the role selects both the NPC to stand near and the
    // screen to open.
    common::Result<void> open_near_npc(ArenaNpcRole role) {
        if (!player()) return {};
        const bool shop = role == ArenaNpcRole::Shop;
        // Admins skip the distance check and can open the screen from anywhere. The 8.0 also
        // appears as "8 blocks" in the replies, so the two must change together.
        if (!is_admin(ctx_) && !m_.is_near_npc(uuid(), role, 8.0)) {
            plain(ctx_,
                  shop ? texts::text("commands.dz_command.move_within_8_blocks").in(language_)
                       : texts::text("commands.dz_command.move_within_8_blocks_of").in(language_),
                  ChatColor::Red);
            return {};
        }
        auto opened = shop ? m_.open_item_shop(uuid()) : m_.open_upgrades_shop(uuid());
        if (!opened) return passed_on(opened.error());
        return {};
    }

    common::Result<void> shout() {
        if (!player()) return {};
        // The count includes "shout" itself, so fewer than two words means there is no message.
        if (ctx_.args.size() < 2) {
            plain(ctx_, texts::text("commands.dz_command.usage_dz_shout_message").in(language_),
                  ChatColor::Red);
            return {};
        }
        // The message arrives split into words and is put back together with single spaces:
        // "shout", "need", "help" becomes "need help".
        std::string message = ctx_.args[1];
        for (std::size_t i = 2; i < ctx_.args.size(); ++i) message += " " + ctx_.args[i];
        auto shouted = m_.shout(uuid(), message);
        if (!shouted) return passed_on(shouted.error());
        return {};
    }

    common::Result<void> list() {
        const auto all = m_.arenas();
        // An empty server and a filter that matches nothing get different replies, hence the
        // second check after rendering.
        if (all.empty()) {
            plain(ctx_, texts::text("commands.dz_command.no_dizeraz_arenas_are").in(language_),
                  ChatColor::Yellow);
            return {};
        }
        // The request parser receives the whole argument list, with the word "list" still at index
        // 0.
        const auto view = commands::render_list(all, commands::parse_list_request(ctx_.args), en_);
        if (view.lines.empty()) {
            plain(ctx_, texts::text("commands.dz_command.no_dizeraz_arenas_match").in(language_),
                  ChatColor::Yellow);
            return {};
        }
        // Rendered lines carry their own formatting codes, so they go through legacy() and not
        // plain().
        for (const auto& line : view.lines) legacy(ctx_, line);
        return {};
    }

    // Handles both forcestart and forcestop, which differ only in the manager call and the texts.
    // The admin check comes first, so nobody else learns whether an id was needed.
    common::Result<void> force(bool start) {
        if (!is_admin(ctx_)) {
            deny(ctx_);
            return {};
        }
        std::optional<std::string> id;
        // A typed id wins over the arena the player is in. The console has no arena of its own and
        // must name one.
        if (const std::string* a = arg(1)) {
            id = *a;
        } else if (player()) {
            id = m_.player_arena(uuid());
        }
        if (!id) {
            // Unlike the usage replies elsewhere, a missing id is returned as an error and not
            // answered here.
            return common::fail(std::string(
                start ? texts::text("commands.dz_command.specify_an_arena_id").in(language_)
                      : texts::text("commands.dz_command.specify_an_arena_id_dz").in(language_)));
        }
        // The id goes to the manager as typed; the lookup that ignores case, used by join and
        // spectate, is not applied here.
        auto done = start ? m_.force_start(*id) : m_.force_stop(*id);
        if (!done) return passed_on(done.error());
        if (start) {
            plain(ctx_,
                  texts::text("commands.dz_command.force_started_arena").format(language_, *id),
                  ChatColor::Green);
        } else {
            plain(ctx_,
                  texts::text("commands.dz_command.force_stopped_and_reset").format(language_, *id),
                  ChatColor::Yellow);
        }
        return {};
    }

    common::Result<void> admin() {
        // Checked before the action is read, so the same refusal meets any word. It also covers
        // set_lobby, which makes no check of its own.
        if (!is_admin(ctx_)) {
            deny(ctx_);
            return {};
        }
        // A missing action becomes an empty string, which matches no branch and falls through to
        // the usage text.
        const std::string action = arg(1) ? ascii_lower(*arg(1)) : std::string();
        if (action == "reload") {
            auto read = m_.load_from_disk();
            if (!read) return passed_on(read.error());
            plain(ctx_,
                  texts::text("commands.dz_command.reloaded_dizeraz_arena_configurations")
                      .format(language_, *read),
                  ChatColor::Green);
            return {};
        }
        if (action == "enable" || action == "disable") {
            const bool enable = action == "enable";
            // Index 0 is "admin" and 1 the action, so the arena id is at 2.
            const std::string* a = arg(2);
            if (a == nullptr) {
                plain(ctx_,
                      texts::text("commands.dz_command.usage_dz_admin_arena")
                          .format(language_, action),
                      ChatColor::Red);
                return {};
            }
            auto done = m_.set_arena_enabled(*a, enable);
            if (!done) return passed_on(done.error());
            plain(
                ctx_,
                texts::text("commands.dz_command.arena_switched")
                    .format(language_,
                            enable ? texts::text("commands.dz_command.switched_on").in(language_)
                                   : texts::text("commands.dz_command.switched_off").in(language_),
                            *a),
                ChatColor::Green);
            return {};
        }
        if (action == "setlobby") return set_lobby();
        plain(ctx_, texts::text("commands.dz_command.usage_dz_admin_reload").in(language_),
              ChatColor::Yellow);
        return {};
    }

    // Takes the world from the third word, or else the world the player stands in. With neither,
    // as for the console without a name, nothing is changed and the reply shows the current
    // setting.
    common::Result<void> set_lobby() {
        std::optional<std::string> world;
        if (const std::string* w = arg(2)) {
            world = *w;
        } else if (player() && ctx_.server) {
            world = ctx_.server->player_world(uuid());
        }
        if (world) {
            // Only a loaded world is accepted. Without a server the list is empty, so any name is
            // refused and the setting stays as it was.
            const auto loaded =
                ctx_.server ? ctx_.server->world_names() : std::vector<std::string>{};
            if (std::ranges::find(loaded, *world) == loaded.end()) {
                plain(ctx_,
                      texts::text("commands.dz_command.world_is_not_loaded")
                          .format(language_, *world),
                      ChatColor::Red);
                return {};
            }
            m_.set_lobby_world(*world);
        }
        // The name is read back from the configuration, so the reply shows the value in force and
        // not the typed word.
        plain(ctx_,
              texts::text("commands.dz_command.dizeraz_lobby_world_set")
                  .format(language_, m_.global_cfg()->lobby_world),
              ChatColor::Green);
        return {};
    }

    DizerazManager& m_;
    const CommandContext& ctx_;
    // Must stay declared before `language_`: members are initialised in declaration order, and
    // `language_` is computed from `en_`.
    const bool en_;
    const types::ServerLanguage language_;
};

}  // namespace

// Shares ownership of the manager, which must not be null, since the methods below use it
// unchecked.
DizerazCommand::DizerazCommand(std::shared_ptr<DizerazManager> manager)
    : manager_(std::move(manager)) {}

plugin::CommandDescription DizerazCommand::describe() const {
    // No command context exists here, so the language comes from the manager.
    const types::ServerLanguage language = manager_->language();
    plugin::CommandDescription s;
    s.name = "dz";
    s.aliases = {"dizeraz"};
    s.description = texts::text("commands.dz_command.dizeraz_matchmaking_stats_shop").in(language);
    s.usage =
        "/dz <join|leave|rejoin|spectate|stats|quickbuy|shop|upgrades|shout|list|forcestart|"
        "forcestop|admin>";
    return s;
}

common::Result<void> DizerazCommand::execute(const plugin::CommandContext& context) {
    // A new Run for each call means no state carries over from one command to the next.
    return Run(*manager_, context).dispatch();
}

std::vector<std::string> DizerazCommand::tab_complete(const plugin::CommandContext& context) {
    std::vector<std::string> ids;
    // Arena snapshots are built only when the word being completed can be an arena id. Otherwise
    // an empty list is passed on, which spares that work on other completions.
    if (commands::completion_needs_arenas(context.args)) {
        for (auto& snapshot : manager_->arenas()) ids.push_back(std::move(snapshot.id));
    }
    return commands::complete(context.args, ids);
}

}  // namespace orvane::dizeraz
