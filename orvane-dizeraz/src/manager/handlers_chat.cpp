// Chat inside arenas (team, spectator and arena lines), the shout to a whole
// arena, and a player's quit, which leaves the arena and forgets the
// player's lobby editor and pending placement.
#include <fmt/format.h>

#include "manager/handler_steps.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {
namespace {

// Players' own colour codes are shown as typed letters, not honoured.
std::string without_section_signs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    constexpr std::string_view kSign = "§";
    for (std::size_t i = 0; i < text.size();) {
        // Compares the whole sign, which takes several bytes in UTF-8, so other characters sharing
        // one of its bytes stay intact. "§cHi" becomes "cHi".
        if (text.substr(i, kSign.size()) == kSign) {
            i += kSign.size();
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::string arena_line(bool english, std::string_view name, std::string_view message) {
    const types::ServerLanguage language = texts::language_of(english);
    return texts::text("manager.handlers_chat.lobby").format(language, name, message);
}

}  // namespace

bool DizerazManager::on_player_chat(const Uuid& player, std::string_view message) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return false;
    plugin::ServerHandle& server = *server_;
    const bool english = server.language() == types::ServerLanguage::En;
    const types::ServerLanguage language = server.language();
    // The name and the text are prepared before the arena is locked, which keeps that work out of
    // the lock.
    const std::string name = resolve_player_name(server, player);
    const std::string text = without_section_signs(message);

    auto a = arena->lock();
    if (!a->contains_player(player)) return false;
    // Must come before the team branch, so that a spectator who still has a team entry does not
    // write to the living team. Outside the Playing state spectators use the arena line like the
    // others.
    if (a->state == ArenaState::Playing && a->is_spectator(player)) {
        a->broadcast_spectator_chat(
            server,
            types::ChatComponent::from_legacy_str(
                texts::text("manager.handlers_chat.spectator").format(language, name, text)));
        return true;
    }
    if (a->state == ArenaState::Playing) {
        const auto it = a->players.find(player);
        // A player without an entry or without a team falls through to the arena line.
        if (it != a->players.end() && it->second.team) {
            const TeamColor team = *it->second.team;
            a->broadcast_team_chat(server, team,
                                   types::ChatComponent::from_legacy_str(
                                       texts::text("manager.handlers_chat.team")
                                           .format(language, team.chat_code(), name, text)));
            return true;
        }
    }
    a->broadcast_arena_chat(server,
                            types::ChatComponent::from_legacy_str(arena_line(english, name, text)));
    return true;
}

common::Result<void> DizerazManager::shout(const Uuid& player, std::string_view message) {
    plugin::ServerHandle& server = *server_;
    const bool english = server.language() == types::ServerLanguage::En;
    const types::ServerLanguage language = server.language();
    // Used twice: for a player with no arena at all, and for one who left between the look-up and
    // the lock.
    const auto not_in_arena = [&] {
        return common::fail(std::string(texts::text("arena.not_in_an_arena").in(language)));
    };
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return not_in_arena();
    const std::string name = resolve_player_name(server, player);

    auto a = arena->lock();
    if (!a->contains_player(player)) return not_in_arena();
    if (a->is_spectator(player))
        return common::fail(std::string(
            texts::text("manager.handlers_chat.spectators_cannot_use_dz").in(language)));
    // This call records the shout as well as testing it, so it stays behind the other refusals: a
    // spectator's refused attempt starts no cooldown. A value means refusal and holds the wait
    // shown to the player.
    if (const ShoutCheck wait = a->check_and_record_shout_cooldown(player))
        return common::fail(
            texts::text("manager.handlers_chat.shout_is_on_cooldown").format(language, *wait));
    std::string prefix;
    // Without a team the prefix stays empty, and the line starts with no tag.
    if (const auto team = a->player_team(player))
        prefix = fmt::format("{}[{}] ", team->chat_code(), team->short_tag(english));
    const std::string text = without_section_signs(message);
    a->broadcast_arena_chat(
        server,
        types::ChatComponent::from_legacy_str(
            texts::text("manager.handlers_chat.shout").format(language, prefix, name, text)));
    return {};
}

void DizerazManager::on_player_quit(const Uuid& player) {
    const auto config = global_cfg();
    std::optional<std::vector<DeferredEffect>> effects;
    {
        // Held across all three removals, so that joins and leaves under the same lock do not mix
        // with them.
        common::MutexLock<common::RankedMutex> membership(join_leave_lock_);
        lobby_open_views_.lock()->erase(player);
        // Placements still pending for the player go stale with the token.
        placement_tokens_.lock()->erase(player);
        // Needs the membership lock taken above. The effects are carried out of the block and run
        // only once that lock is released; an empty optional means there is nothing to run.
        effects = leave_current_arena_locked(player, true, *config);
    }
    if (effects) execute_effects(std::move(*effects));
}

}  // namespace orvane::dizeraz
