// The action words of NPCs, hotbar items and the selector menu, NPC click
// resolution and the per-NPC click cooldown.
#include <array>

#include <fmt/format.h>

#include "orvane/dizeraz_api/api.hpp"
#include "orvane/lobby/npc_skins.hpp"
#include "orvane/lobby/state.hpp"
#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::lobby {

namespace {

using dizeraz_api::DizerazMode;
using types::ChatColor;
using types::ChatComponent;

// The custom text counts only when kind is Custom, where it is the mode's identifier; the other
// rows leave it empty.
struct JoinWord {
    std::string_view word;
    DizerazMode::Kind kind;
    std::string_view custom;
    types::LocalText name;
};

// A row added here is accepted by execute_action with no further change, because that method tests
// words against this table. The words stats, quick_join and quick_buy are absent since they name
// no mode, and are handled there one by one.
constexpr std::array<JoinWord, 6> join_words = {{
    {"join_solo", DizerazMode::Kind::Solo, "", texts::text("mode.solo")},
    {"join_doubles", DizerazMode::Kind::Doubles, "", texts::text("mode.doubles")},
    {"join_trios", DizerazMode::Kind::Trios, "", texts::text("mode.trios")},
    {"join_quads", DizerazMode::Kind::Quads, "", texts::text("mode.quads")},
    {"join_4v4", DizerazMode::Kind::Custom, "4v4", texts::text("mode.4v4")},
    {"join_rush", DizerazMode::Kind::Custom, "rush", texts::text("mode.rush")},
}};

// The send result is dropped on purpose of the flow: an undelivered message does not alter the
// outcome of an action that has already run or failed.
void tell(plugin::ServerHandle& server, const Uuid& player, ChatColor color, std::string text) {
    (void)server.send_message(player, ChatComponent::text(std::move(text)).color(color));
}

}  // namespace

// The match is exact and case-sensitive, without trimming, so callers pass a cleaned word as
// execute_action does. "join_4v4" gives the custom mode "4v4" with its display name, while
// "Join_4v4" gives nothing.
std::optional<std::pair<DizerazMode, std::string>> mode_for_join_action_localized(
    std::string_view action, bool english) {
    for (const JoinWord& w : join_words) {
        if (w.word != action) continue;
        // Kind alone cannot tell 4v4 from rush, as both are Custom, so those rows are built from
        // their identifier.
        DizerazMode mode = w.kind == DizerazMode::Kind::Custom
                               ? DizerazMode::custom(std::string(w.custom))
                               : DizerazMode(w.kind);
        return std::pair{std::move(mode),
                         std::string(w.name.in(english ? ServerLanguage::En : ServerLanguage::Zh))};
    }
    return std::nullopt;
}

std::optional<std::pair<DizerazMode, std::string>> mode_for_join_action(std::string_view action) {
    return mode_for_join_action_localized(action, false);
}

// Bungee moves and stats come before the service lookup, so neither depends on the DizEraz service
// being found here. For the rest the word is checked first and the service second, which means a
// mistyped action is reported as unknown even while the service is down.
void LobbyRuntime::execute_action(plugin::ServerHandle& server,
                                  const plugin::ServiceRegistry& services,
                                  const plugin::BungeeApi& bungee, const Uuid& player,
                                  std::string_view action) {
    const ServerLanguage language = server.language();
    const std::string_view word = trim_unicode(action);
    // Seven is the length of the prefix. The name is trimmed again because blanks may follow the
    // colon: " bungee: hub " gives "hub", and "bungee:" gives an empty name.
    if (word.size() >= 7 && word.starts_with("bungee:")) {
        const std::string target(trim_unicode(word.substr(7)));
        // An empty name would send the client nowhere; refuse it up front.
        auto sent = target.empty() ? common::Result<void>(common::fail(std::string(
                                         texts::text("action.empty_server_name").in(language))))
                                   : bungee.connect_player(player, target);
        // Success sends no message from here; only a failure is reported, with the target name and
        // the reason.
        if (!sent)
            tell(server, player, ChatColor::Red,
                 texts::text("action.failed_connect_server")
                     .format(language, target, sent.error().message()));
        return;
    }
    if (word == "stats") {
        send_stats_and_leaderboard(server, services, player);
        return;
    }
    const auto join = mode_for_join_action_localized(word, language == ServerLanguage::En);
    if (!join && word != "quick_buy" && word != "quick_join") {
        tell(server, player, ChatColor::Red,
             texts::text("action.unknown_lobby_npc_action").format(language, word));
        return;
    }
    // The local shared_ptr keeps the service object alive until the action ends, even if its
    // plug-in is unregistered meanwhile.
    const DizerazHandle dizeraz = find_dizeraz(services);
    if (!dizeraz) {
        tell(server, player, ChatColor::Red,
             std::string(texts::text("action.dizeraz_service_currently_unavailable").in(language)));
        return;
    }
    // Returns void, so the branches below can report and leave in a single return statement.
    auto failed = [&](const common::Error& e) {
        tell(server, player, ChatColor::Red,
             texts::text("action.action_failed").format(language, e.message()));
    };
    if (join) {
        auto arena = dizeraz->join_mode(player, join->first);
        if (!arena) return failed(arena.error());
        tell(server, player, ChatColor::Green,
             texts::text("action.joined_arena").format(language, join->second, *arena));
    } else if (word == "quick_join") {
        auto arena = dizeraz->quick_join(player);
        if (!arena) return failed(arena.error());
        tell(server, player, ChatColor::Green,
             texts::text("action.quick_joined_dizeraz_arena").format(language, *arena));
    } else {
        // Only quick_buy can reach this branch, because the unknown-word check above let nothing
        // else through. A new word added to that check needs its own branch, or it would open the
        // editor.
        auto opened = dizeraz->open_quick_buy_editor(player);
        if (!opened) return failed(opened.error());
        tell(server, player, ChatColor::Green,
             std::string(texts::text("action.opened_quick_buy_editor").in(language)));
    }
}

std::optional<NpcClickTarget> LobbyRuntime::resolve_npc_click_target(
    EntityId entity_id, const std::optional<std::string>& npc_id) const {
    // The target is copied while the shared lock is held. The return type is spelled out because
    // the lambda returns both a target and nullopt, which cannot be deduced together.
    return npcs.read(
        [&](const std::vector<SpawnedLobbyNpc>& list) -> std::optional<NpcClickTarget> {
            // The entity id decides; an NPC id only when no entity matches.
            for (const auto& npc : list)
                if (npc.entity_id == entity_id)
                    return NpcClickTarget{npc.id, npc.action, npc.location};
            // This helps when the entity id is not in the list, for instance after a respawn gave
            // the NPC a new one.
            if (npc_id)
                for (const auto& npc : list)
                    if (npc.id == *npc_id) return NpcClickTarget{npc.id, npc.action, npc.location};
            return std::nullopt;
        });
}

std::optional<std::string> LobbyRuntime::resolve_npc_action(
    EntityId entity_id, const std::optional<std::string>& npc_id) const {
    auto t = resolve_npc_click_target(entity_id, npc_id);
    if (!t) return std::nullopt;
    // Moves out of the local copy, so the record in npcs keeps its action.
    return std::move(t->action);
}

std::optional<std::pair<std::string, Location>> LobbyRuntime::resolve_npc_action_and_location(
    EntityId entity_id, const std::optional<std::string>& npc_id) const {
    auto t = resolve_npc_click_target(entity_id, npc_id);
    if (!t) return std::nullopt;
    return std::pair{std::move(t->action), t->location};
}

// A true result also starts the next cooldown, so call this once per click. Refused clicks do not
// move the stored time: with clicks at 0, 200 and 300 ms, the first passes, the second is refused
// and the third passes.
bool LobbyRuntime::try_acquire_npc_click_cooldown(const Uuid& player, const std::string& npc_id) {
    const Clock::time_point now = Clock::now();
    return npc_click_cooldowns.write([&](auto& map) {
        auto key = std::pair{player, npc_id};
        if (auto it = map.find(key); it != map.end()) {
            // The time is taken before the lock, so another thread may have stored a later one.
            // That case counts as zero elapsed and is refused.
            const auto elapsed = now > it->second ? now - it->second : Clock::duration::zero();
            if (elapsed < std::chrono::milliseconds(300)) return false;
        }
        map.insert_or_assign(std::move(key), now);
        return true;
    });
}

void LobbyRuntime::clear_npc_click_cooldowns(const Uuid& player) {
    npc_click_cooldowns.write([&](auto& map) {
        for (auto it = map.begin(); it != map.end();)
            it = it->first.first == player ? map.erase(it) : std::next(it);
    });
}

}  // namespace orvane::lobby
