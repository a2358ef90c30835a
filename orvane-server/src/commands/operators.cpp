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
#include "texts.hpp"

namespace orvane::server::commands {

using persistence::PersistedBanEntry;
using persistence::WriteFailure;

namespace {

constexpr common::log::Logger logger{"orvane_server::commands"};
// Entries in one page of banlist as a player sees it; the console is not paged.
constexpr std::size_t kBanPage = 10;

// Shared by ban, unban and banlist for the case that the server state has expired or holds no ban
// list.
std::string unavailable(Language language) {
    return std::string(texts::text("cmd_operators.ban_system_currently_unavailable").in(language));
}

// A change the file did not take: the reply says so and the log keeps it.
void report_memory_only(const CommandContext& context, Language language,
                        const WriteFailure& failure) {
    // The text is settled before it is used, so the log line and the reply carry the same error.
    // For a protected file the localised text replaces the raw one, which means the log entry is
    // then in the sender's language too.
    std::string error = failure.error;
    if (failure.protected_file) {
        error = texts::text("cmd_operators.could_not_read_at").in(language);
    }
    const std::string file = failure.file.string();
    logger.warn("list change kept in memory only", {{"path", file}, {"error", error}});
    reply(context,
          texts::text("cmd_operators.saved_memory_only_could").format(language, file, error));
}

// Without the server state the operator set changes in memory alone.
void report_memory_only(const CommandContext& context, Language language, std::string_view file) {
    // There is no WriteFailure on this path because no write was tried, so just the name of the
    // file is reported.
    logger.warn("list change kept in memory only", {{"path", file}});
    reply(context, texts::text("cmd_operators.saved_memory_only_could_2").format(language, file));
}

// With both parts the result is "Name (uuid)", with one part that part alone. With neither it is
// empty, and the callers must put something in its place: unban shows the typed word, banlist the
// text for unknown.
std::string target_text(const std::optional<common::Uuid>& uuid,
                        const std::optional<std::string>& name) {
    if (name && uuid) return fmt::format("{} ({})", *name, uuid->to_string());
    if (name) return *name;
    if (uuid) return uuid->to_string();
    return {};
}

// op and deop share their first steps: the operator set, then the target.
struct OpTarget {
    // Owning the manager here keeps it alive until the command has finished, although the command
    // object holds it weakly.
    std::shared_ptr<plugin::DefaultPermissionManager> permissions;
    common::Uuid uuid;
};

// Reads the first argument unchecked, so op and deop must turn away an empty argument list before
// they call it. An empty result means the command is over: a target that could not be resolved has
// been reported already, while a missing manager or handle ends without a reply.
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
    return make_description("op", {}, texts::text("command.op.description"),
                            texts::text("command.op.usage"), "orvane.command.op");
}

Outcome OpCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    if (context.args.empty()) {
        reply(context, texts::text("cmd_operators.usage_op_player").in(language));
        return {};
    }
    auto target = op_target(context, permissions_);
    if (!target) return {};
    const std::string& typed = context.args[0];

    // Set through the pointer given to the persisting call below. It stays empty when the write
    // went through, and also when no write was tried.
    std::optional<WriteFailure> failure;
    auto server = server_.lock();
    // With the operator store there, the change goes through it and to the file. Otherwise it goes
    // straight to the permission manager and lives in memory alone.
    if (server && server->operators) {
        std::optional<std::string> name;
        // An online player's own name is preferred to the typed word. For an offline target the
        // typed word serves as the name unless it parses as a UUID, in which case the entry gets
        // no name instead of a UUID in its place.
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
    reply(context, texts::text("cmd_operators.granted_server_operator_op").format(language, typed));
    // At most one warning follows the success reply. A failure can be set only where the store was
    // used, and the other branch repeats the opposite of that condition, so the two tests must be
    // changed together.
    if (failure) {
        report_memory_only(context, language, *failure);
    } else if (!server || !server->operators) {
        report_memory_only(context, language, "ops.json");
    }
    return {};
}

// --- deop ---

CommandDescription DeopCommand::describe() const {
    return make_description("deop", {}, texts::text("command.deop.description"),
                            texts::text("command.deop.usage"), "orvane.command.deop");
}

Outcome DeopCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    if (context.args.empty()) {
        reply(context, texts::text("cmd_operators.usage_deop_player").in(language));
        return {};
    }
    auto target = op_target(context, permissions_);
    if (!target) return {};

    std::optional<WriteFailure> failure;
    auto server = server_.lock();
    // The results of both removals are dropped, so the reply below reads the same whatever they
    // were. Just a failed write adds something to it.
    if (server && server->operators) {
        (void)server->operators->remove_op_and_persist(target->uuid, &failure);
    } else {
        (void)target->permissions->remove_op(target->uuid);
    }
    // This must come after the removal, since it brings the anticheat state in line with the
    // rights the player has now.
    if (server) anticheat_bridge::sync_player_anticheat_perms(*server, target->uuid);
    reply(
        context,
        texts::text("cmd_operators.revoked_server_operator_op").format(language, context.args[0]));
    if (failure) {
        report_memory_only(context, language, *failure);
    } else if (!server || !server->operators) {
        report_memory_only(context, language, "ops.json");
    }
    return {};
}

// --- ban ---

CommandDescription BanCommand::describe() const {
    return make_description("ban", {}, texts::text("command.ban.description"),
                            texts::text("command.ban.usage"), "orvane.command.ban");
}

Outcome BanCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    // The handle is needed for the player lookup and the configuration, the server state further
    // down for the ban list itself. A missing handle gets the usage text.
    if (context.args.empty() || !context.server) {
        reply(context, texts::text("cmd_operators.usage_ban_player_uuid").in(language));
        return {};
    }
    auto server = server_.lock();
    if (!server || !server->ban_list) {
        reply(context, unavailable(language));
        return {};
    }
    plugin::ServerHandle& handle = *context.server;
    const std::string& typed = context.args[0];

    // At least one of the two is set by each branch below. The online flag is raised only where
    // the UUID is set as well, and the kick relies on that.
    std::optional<common::Uuid> uuid;
    std::optional<std::string> name;
    bool online = false;
    // The word is tried as an online player's name first, then as a UUID, and last as the name of
    // someone offline.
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
        // An offline UUID is derived from the name alone, so it fits only where players really get
        // such UUIDs: neither online mode nor BungeeCord. In the other setups the entry holds the
        // name without a UUID.
        if (!config.network.online_mode && !config.bungeecord.enabled)
            uuid = types::offline_uuid(typed);
    }

    // All words after the target form the reason: "ban Steve flying again" stores "flying again".
    // Without them the default text is stored, in the language this command runs in.
    const std::string reason =
        context.args.size() > 1
            ? join_words(context.args, 1)
            : std::string(texts::text("cmd_operators.have_permanently_banned_by").in(language));
    const std::string source = context.sender.is_console() ? "Console" : context.sender.name;
    std::optional<WriteFailure> failure;
    // The entry is added before the kick, so the list already holds it when the player's
    // connection ends.
    server->ban_list->ban_player(uuid, name, reason, source, &failure);

    // The result of the kick is dropped: a player who has left in the meantime is still banned,
    // and the command still reports the ban.
    if (online) {
        const std::string screen =
            texts::text("cmd_operators.have_permanently_banned_from").format(language, reason);
        (void)handle.kick_player(*uuid, types::ChatComponent::from_legacy_str(screen));
    }
    // The name is preferred, so the UUID shows only for an offline target that was typed as one.
    const std::string shown = name ? *name : uuid ? uuid->to_string() : typed;
    reply(context,
          texts::text("cmd_operators.permanently_banned_reason").format(language, shown, reason));
    if (failure) report_memory_only(context, language, *failure);
    return {};
}

// --- unban ---

CommandDescription UnbanCommand::describe() const {
    return make_description("unban", {"pardon"}, texts::text("command.unban.description"),
                            texts::text("command.unban.usage"), "orvane.command.unban");
}

Outcome UnbanCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    // Exactly one word is taken. Extra words get the usage text and lift nothing.
    if (context.args.size() != 1) {
        reply(context, texts::text("cmd_operators.usage_unban_player_uuid").in(language));
        return {};
    }
    auto server = server_.lock();
    if (!server || !server->ban_list) {
        reply(context, unavailable(language));
        return {};
    }
    const std::string& typed = context.args[0];
    std::optional<WriteFailure> failure;
    // The call hands back the lifted entry, so the reply can show the stored name and UUID even if
    // just one of them was typed. An empty result means no ban was lifted, and the command ends
    // there.
    auto lifted = server->ban_list->unban_player(typed, &failure);
    if (!lifted) {
        reply(context,
              texts::text("cmd_operators.player_not_currently_banned").format(language, typed));
        return {};
    }
    std::string shown = target_text(lifted->uuid, lifted->name);
    if (shown.empty()) shown = typed;
    reply(context, texts::text("cmd_operators.unbanned_player").format(language, shown));
    if (failure) report_memory_only(context, language, *failure);
    return {};
}

std::vector<std::string> UnbanCommand::tab_complete(const CommandContext& context) {
    // Only the first word is completed, to match the single argument execute() takes.
    if (context.args.size() > 1) return {};
    auto server = server_.lock();
    if (!server || !server->ban_list) return {};
    const std::string prefix = context.args.empty() ? "" : ascii_lower(context.args[0]);
    // One ban can offer both its name and its UUID. The set merges names that occur in more than
    // one entry and gives the suggestions in sorted order.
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
    return make_description("banlist", {"bans"}, texts::text("command.banlist.description"),
                            texts::text("command.banlist.usage"), "orvane.command.banlist");
}

Outcome BanListCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    auto server = server_.lock();
    if (!server || !server->ban_list) {
        reply(context, unavailable(language));
        return {};
    }
    // Total, page count and rows all come from this one local list, so a ban added meanwhile
    // cannot make them disagree.
    const std::vector<PersistedBanEntry> bans = server->ban_list->list_bans();
    if (bans.empty()) {
        reply(context, texts::text("cmd_operators.no_banned_players").in(language));
        return {};
    }

    // The console takes the whole list; a player a page, so a long list never
    // floods his outbound queue.
    std::size_t first = 0;
    std::size_t last = bans.size();
    std::size_t page = 1;
    // Rounds up: 25 bans give (25 + 9) / 10 = 3 pages. The list is not empty here, so there is at
    // least one page and the clamp below has a valid range.
    const std::size_t pages = (bans.size() + kBanPage - 1) / kBanPage;
    if (context.sender.is_player()) {
        if (!context.args.empty()) {
            // The number is clamped while still signed, so -4 becomes page 1 and does not wrap to
            // a huge value. With 3 pages, 99 becomes 3. A word that is not a number ends the
            // command with the parser's error.
            auto asked = parse_i64(context.args[0], language);
            if (!asked) return std::unexpected(std::move(asked.error()));
            page = static_cast<std::size_t>(
                std::clamp<std::int64_t>(*asked, 1, static_cast<std::int64_t>(pages)));
        }
        // Page 3 of 25 bans starts at 20 and would end at 30; the minimum cuts it to 25, so the
        // loop stays inside the list.
        first = (page - 1) * kBanPage;
        last = std::min(bans.size(), first + kBanPage);
    }

    reply(context, texts::text("cmd_operators.banned_players").format(language, bans.size()));
    const std::string_view unknown = texts::text("cmd_operators.unknown").in(language);
    for (std::size_t i = first; i < last; ++i) {
        const PersistedBanEntry& ban = bans[i];
        std::string who = target_text(ban.uuid, ban.name);
        // An entry may lack both name and UUID. It still gets a row, so the rows match the total
        // in the heading.
        if (who.empty()) who = unknown;
        const std::string reason = ban.reason.empty()
                                       ? std::string(texts::text("cmd_operators.none").in(language))
                                       : ban.reason;
        const std::string source = ban.source.empty() ? std::string(unknown) : ban.source;
        reply(context,
              texts::text("cmd_operators.reason_by").format(language, who, reason, source));
    }
    // The page line is for players alone, as the console has just seen every entry.
    if (context.sender.is_player()) {
        reply(context,
              texts::text("cmd_operators.page_banlist_page").format(language, page, pages));
    }
    return {};
}

}  // namespace orvane::server::commands
