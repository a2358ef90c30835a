// The visibility toggle: one-sided hiding of the other lobby players, kept as
// the set of hiders and re-applied on arrival, leaving and disabling.
#include "orvane/lobby/state.hpp"
#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::lobby {

namespace {

// Lets a player stop seeing the others in the lobby while they go on seeing that player. The set
// players_hiding_others records who has chosen this, and the hidden pairs on the server are
// derived from it. A toggle changes the set and then the pairs; an arrival adds the pairs the set
// calls for; clear_visibility_pairs lifts pairs but leaves the set alone, so the choice can be
// applied again on the next arrival. The lambdas only read, copy or change the guarded data, and
// the server calls come after them.
std::vector<Uuid> others(const std::vector<plugin::PlayerSnapshot>& players, const Uuid& self) {
    std::vector<Uuid> out;
    out.reserve(players.size());
    for (const auto& p : players)
        if (p.uuid != self) out.push_back(p.uuid);
    return out;
}

}  // namespace

bool LobbyRuntime::is_player_hidden(const Uuid& player) const {
    return players_hiding_others.read([&](const auto& s) { return s.contains(player); });
}

// Checks the cooldown, flips the choice, applies it to the lobby, then gives feedback through the
// hotbar item, a sound and a chat line. A refused call does none of this and leaves the stored
// time as it was.
VisibilityToggle LobbyRuntime::try_toggle_visibility(plugin::ServerHandle& server,
                                                     const Uuid& player) {
    const Clock::time_point now = Clock::now();
    // Check and update share one write call, so two quick clicks cannot both pass.
    const bool accepted = visibility_cooldowns.write([&](auto& m) {
        if (auto it = m.find(player); it != m.end()) {
            // The time was read before the lock was taken, so another call may have stored a later
            // one. That counts as no time elapsed.
            const auto elapsed = now > it->second ? now - it->second : Clock::duration::zero();
            // After 499 ms the call is refused, after 500 ms it is accepted. Refusals do not
            // restart the wait.
            if (elapsed < std::chrono::milliseconds(500)) return false;
        }
        m.insert_or_assign(player, now);
        return true;
    });
    if (!accepted) return VisibilityToggle::Refused;
    const bool hidden = players_hiding_others.write([&](auto& s) {
        // The erase both tests for the player and removes them, so one lookup decides the
        // direction of the flip.
        if (s.erase(player) > 0) return false;
        s.insert(player);
        return true;
    });
    const std::vector<Uuid> targets = others(server.online_players_in_world(world_name()), player);
    if (!targets.empty()) server.set_players_hidden_batch(player, targets, hidden);
    const ServerLanguage language = server.language();
    (void)server.set_player_slot(player, 44, lobby_hotbar_visibility_localized(hidden, language));
    // The spawn serves as the place for the sound when the server has no snapshot of the player.
    Location at = spawn_location();
    if (const auto snapshot = server.get_player(player)) at = snapshot->location;
    server.play_sound(player, "random.click", at.x, at.y, at.z, 1.0F, hidden ? 0.8F : 1.2F);
    auto text = hidden ? types::ChatComponent::text(
                             texts::text("visibility.lobby_players_now_hidden").in(language))
                             .color(types::ChatColor::Red)
                       : types::ChatComponent::text(
                             texts::text("visibility.lobby_players_now_visible").in(language))
                             .color(types::ChatColor::Green);
    (void)server.send_message(player, text);
    return hidden ? VisibilityToggle::NowHidden : VisibilityToggle::NowShown;
}

// Returns the state after the call. On a refusal that is the unchanged stored state, so the result
// does not tell whether a flip took place.
bool LobbyRuntime::toggle_visibility(plugin::ServerHandle& server, const Uuid& player) {
    const VisibilityToggle t = try_toggle_visibility(server, player);
    if (t == VisibilityToggle::Refused) return is_player_hidden(player);
    return t == VisibilityToggle::NowHidden;
}

// Handles both directions: players who hide others must not see the newcomer, and a newcomer still
// in the set must not see those present.
void LobbyRuntime::sync_visibility_on_enter(plugin::ServerHandle& server, const Uuid& player) {
    std::unordered_set<Uuid> hiders;
    bool arriving_hides = false;
    const bool any = players_hiding_others.read([&](const auto& s) {
        // An empty set ends the work before the copy and the player lookup.
        if (s.empty()) return false;
        arriving_hides = s.contains(player);
        hiders = s;
        return true;
    });
    if (!any) return;
    const auto players = server.online_players_in_world(world_name());
    if (players.empty()) return;
    std::vector<Uuid> targets;
    for (const auto& p : players) {
        if (p.uuid == player) continue;
        if (hiders.contains(p.uuid)) (void)server.set_player_hidden(p.uuid, player, true);
        if (arriving_hides) targets.push_back(p.uuid);
    }
    if (!targets.empty()) server.set_players_hidden_batch(player, targets, true);
}

void LobbyRuntime::clear_visibility_pairs(plugin::ServerHandle& server, const Uuid& player) {
    std::unordered_set<Uuid> hiders;
    bool leaving_hides = false;
    const bool any = players_hiding_others.read([&](const auto& s) {
        if (s.empty()) return false;
        leaving_hides = s.contains(player);
        hiders = s;
        return true;
    });
    if (!any) return;
    if (leaving_hides) {
        // Covers the whole server rather than the lobby world, so pairs with players who are
        // already elsewhere are lifted too.
        const std::vector<Uuid> targets = others(server.online_players(), player);
        if (!targets.empty()) server.set_players_hidden_batch(player, targets, false);
    }
    for (const Uuid& hider : hiders) {
        if (hider == player || !server.get_player(hider)) continue;
        (void)server.set_player_hidden(hider, player, false);
    }
}

void LobbyRuntime::unhide_all_players(plugin::ServerHandle& server) {
    // Takes the set and leaves it empty in one locked step, so the loop works on a private copy.
    const std::unordered_set<Uuid> hiders =
        players_hiding_others.write([](auto& s) { return std::exchange(s, {}); });
    if (hiders.empty()) return;
    const auto online = server.online_players();
    for (const Uuid& hider : hiders) {
        const std::vector<Uuid> targets = others(online, hider);
        if (!targets.empty()) server.set_players_hidden_batch(hider, targets, false);
    }
}

}  // namespace orvane::lobby
