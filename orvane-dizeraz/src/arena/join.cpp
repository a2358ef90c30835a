// Joining an arena, the party-aware team assignment, spectators, the arena's
// chat audiences and the membership queries.
#include <algorithm>
#include <map>

#include "orvane/dizeraz/arena/hooks.hpp"
#include "orvane/dizeraz/arena/second_tick.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

std::string wrong_state_text(const ArenaRuntime& a, bool en) {
    const types::ServerLanguage language = texts::language_of(en);
    return texts::text("arena.join.arena_is_not_joinable")
        .format(language, a.config.id, state_name(a.state));
}
std::string full_text(const ArenaRuntime& a, bool en) {
    const types::ServerLanguage language = texts::language_of(en);
    return texts::text("arena.join.arena_is_full").format(language, a.config.id);
}
// A running countdown still lets people in; Playing, Ending, Restarting and Disabled turn them
// away.
bool joinable(ArenaState s) {
    return s == ArenaState::Waiting || s == ArenaState::Starting;
}

}  // namespace

// The chat line reaches players and spectators, but the sound goes to players alone, each at their
// own position. A player the server has no snapshot of gets no sound, as there is no location to
// play it at.
void announce_countdown(ArenaRuntime& a, std::uint64_t seconds, plugin::ServerHandle& server) {
    a.broadcast_arena_chat(server, legacy(countdown_text(seconds, is_english(server))));
    // At 3, 2 and 1 seconds the note is pitched up to 1.5; from 4 upwards it stays at 1.0.
    const float pitch = seconds < 4 ? 1.5F : 1.0F;
    for (const auto& [uuid, p] : a.players)
        if (const auto snap = server.get_player(uuid))
            server.play_sound(uuid, "note.pling", snap->location.x, snap->location.y,
                              snap->location.z, 1.0F, pitch);
}

// The cheap refusals come first and the world is made ready last, so a join that is bound to fail
// does not touch the world. Nothing is added to the arena here; commit_join does that.
common::Result<void> ArenaRuntime::prepare_join(const ArenaContext& ctx) {
    const bool en = ctx.english();
    if (!joinable(state)) return common::fail(wrong_state_text(*this, en));
    if (players.size() >= config.max_players) return common::fail(full_text(*this, en));
    return ensure_world_ready(ctx);
}

// State and capacity are checked again after prepare_join, because the arena may have started or
// filled up between the two calls. All refusals come before the first change, so a failed join
// leaves the player's inventory and the arena tables as they were.
common::Result<void> ArenaRuntime::commit_join(const Uuid& player, std::string name,
                                               const ArenaContext& ctx) {
    plugin::ServerHandle& server = ctx.srv();
    const auto& global = ctx.settings();
    const bool en = ctx.english();
    const types::ServerLanguage language = ctx.srv().language();
    if (!server.get_player(player))
        return common::fail(texts::text("arena.offline_cannot_join").format(language, config.id));
    if (players.contains(player))
        return common::fail(std::string(texts::text("arena.join.you_are_already_in").in(language)));
    if (!joinable(state)) return common::fail(wrong_state_text(*this, en));
    if (players.size() >= config.max_players) return common::fail(full_text(*this, en));

    force_close_and_clear_inventory(player, server);
    clear_effects(server, player);
    server.set_invisible(player, false);
    server.clear_player_ender_chest(player);

    idle_ticks = 0;
    // The next line moves name into the player record, so the join message further down needs its
    // own copy.
    const std::string shown = name;
    players.insert_or_assign(player, MatchPlayerState::joining(player, std::move(name)));
    assignments_dirty = true;
    snapshot_dirty = true;

    // The move is only queued here and is carried out when pending_effects is processed, so the
    // player counts as a member of the arena before standing in its world.
    PlacePlayer move;
    move.world = config.world_name;
    move.expected_arena = config.id;
    move.location = config.waiting_lobby.to_location();
    move.player = player;
    move.health = 20.0F;
    move.food = 20;
    move.clear_inventory = true;
    move.check_arena = true;
    move.gamemode = types::GameMode::Adventure;
    pending_effects.emplace_back(std::move(move));

    // Sent after the insert, so the count includes the newcomer, who also receives the line.
    broadcast_arena_chat(server,
                         legacy(texts::text("arena.join.has_joined")
                                    .format(language, shown, players.size(), config.max_players)));

    // A match needs at least two players whatever the configuration says: min_players 1 gives 2,
    // min_players 4 stays 4.
    const std::uint64_t need = std::max<std::uint64_t>(config.min_players, 2);
    bool started = false;
    if (state == ArenaState::Waiting && players.size() >= need) {
        set_state(ArenaState::Starting);
        countdown = global.countdown_seconds;
        started = true;
    }
    // Holds the number to announce, if any. The shortened countdown takes precedence over the
    // fresh one, so a join that triggers both gives one announcement.
    std::optional<std::uint64_t> announce;
    // Three quarters of the seats, rounded down but not below need, shorten a running countdown.
    // With max_players 10, min_players 4, 18 seconds left and a fast countdown of 10, the 7th
    // player (10 * 3 / 4 = 7) cuts it to 10. The strict comparison keeps an eighth player from
    // announcing 10 again and keeps a countdown already below 10 from being lengthened.
    if (state == ArenaState::Starting &&
        players.size() >= std::max<std::uint64_t>(need, config.max_players * 3 / 4) && countdown &&
        *countdown > global.fast_countdown_seconds) {
        countdown = global.fast_countdown_seconds;
        announce = *countdown;
    } else if (started) {
        announce = countdown;
    }
    // Other values stay silent at this point: a countdown that starts at 30 is not announced by
    // the join, one that starts at 20 is.
    if (announce && (*announce <= 5 || *announce == 10 || *announce == 20))
        announce_countdown(*this, *announce, server);
    return {};
}

// Parties are placed whole while a team has room for them, biggest first, and each group goes to
// the emptiest team. Sorting colours and players makes the result independent of the order in
// which the containers are walked.
void ArenaRuntime::assign_teams_party_aware(const ArenaContext& ctx) {
    if (teams.empty()) return;
    std::vector<TeamColor> colors;
    for (const auto& [c, t] : teams) colors.push_back(c);
    std::ranges::sort(colors);
    std::vector<Uuid> order;
    for (const auto& [u, p] : players) order.push_back(u);
    std::ranges::sort(order);
    // Players not yet in a group. Erasing a member here is what claims them, so nobody ends up in
    // two groups even if two parties name the same player.
    std::unordered_set<Uuid> remaining(order.begin(), order.end());

    const auto hook = ctx.hooks ? ctx.hooks->party_hook() : nullptr;
    std::vector<std::vector<Uuid>> groups;
    for (const Uuid& u : order) {
        if (!remaining.contains(u)) continue;
        std::vector<Uuid> group{u};
        remaining.erase(u);
        if (hook) {
            std::optional<std::vector<Uuid>> party;
            // A hook is outside code, so an exception must not stop the match from starting. The
            // party stays empty and the player forms a group of one.
            try {
                party = hook->party_of(u);
            } catch (...) {
                kLog.warn("A party hook threw; the player is placed alone",
                          {{"player", u.to_string()}});
            }
            // A party member joins the group only if they are in this arena and still unclaimed;
            // erase returning 1 proves both.
            if (party)
                for (const Uuid& m : *party)
                    if (m != u && remaining.erase(m) == 1) group.push_back(m);
        }
        groups.push_back(std::move(group));
    }
    // Big groups need the most room and so choose first. The sort is stable, so groups of equal
    // size keep the order of their first member.
    std::ranges::stable_sort(groups, std::greater{}, &std::vector<Uuid>::size);

    std::map<TeamColor, std::size_t> counts;
    for (TeamColor c : colors) counts[c] = 0;
    // A team size of 0 is read as 1; otherwise no group at all would fit.
    const std::size_t capacity = config.team_size == 0 ? 1 : config.team_size;
    // Finds the colour with the fewest players that can still take room_for more, or nothing if
    // none can. Passing 0 skips the capacity test, so some colour is always found as long as
    // colors is not empty. Ties go to the first colour in sorted order.
    auto emptiest = [&](std::size_t room_for) -> std::optional<TeamColor> {
        std::optional<TeamColor> best;
        for (TeamColor c : colors) {
            if (room_for > 0 && counts[c] + room_for > capacity) continue;
            if (!best || counts[c] < counts[*best]) best = c;
        }
        return best;
    };
    for (const auto& group : groups) {
        if (const auto color = emptiest(group.size())) {
            for (const Uuid& m : group)
                if (auto it = players.find(m); it != players.end()) {
                    it->second.team = *color;
                    ++counts[*color];
                }
            continue;
        }
        // No team can hold the whole group, so its members are spread one by one over the emptiest
        // teams, even past capacity. A party of 3 with team_size 2 and two empty teams ends up 2
        // and 1. Dereferencing is valid because empty teams returned at the top.
        for (const Uuid& m : group) {
            const TeamColor c = *emptiest(0);
            if (auto it = players.find(m); it != players.end()) it->second.team = c;
            ++counts[c];
        }
    }
    // When everyone landed in one team, for instance a single party of 4 with team_size 4, there
    // would be no opponent. The whole placement is then replaced by dealing the sorted players out
    // in turn, which splits the party 2 and 2 over two colours.
    const auto occupied =
        std::ranges::count_if(counts, [](const auto& kv) { return kv.second > 0; });
    if (occupied < 2 && players.size() > 1 && colors.size() > 1) {
        for (std::size_t i = 0; i < order.size(); ++i)
            players.at(order[i]).team = colors[i % colors.size()];
    }
}

// Someone with an open reconnect slot is turned away, so they cannot be a spectator while their
// place in the match is still held. Waiting arenas cannot be watched; Starting, Playing and Ending
// ones can.
common::Result<void> ArenaRuntime::prepare_spectator(const Uuid& player, const ArenaContext& ctx) {
    const types::ServerLanguage language = ctx.srv().language();
    if (!ctx.srv().get_player(player))
        return common::fail(
            texts::text("arena.offline_cannot_spectate").format(language, config.id));
    if (disconnected.contains(player))
        return common::fail(
            texts::text("arena.join.you_have_an_active").format(language, config.id));
    if (state == ArenaState::Starting || state == ArenaState::Playing ||
        state == ArenaState::Ending)
        return ensure_world_ready(ctx);
    return common::fail(texts::text("arena.join.arena_cannot_be_spectated")
                            .format(language, config.id, state_name(state)));
}

// Runs the prepare checks itself, so it can be called without a separate prepare_spectator.
// Nothing is changed until they pass.
common::Result<void> ArenaRuntime::join_spectator(const Uuid& player, const ArenaContext& ctx) {
    if (auto ok = prepare_spectator(player, ctx); !ok) return ok;
    plugin::ServerHandle& server = ctx.srv();
    force_close_and_clear_inventory(player, server);
    clear_effects(server, player);
    server.set_invisible(player, false);
    idle_ticks = 0;
    spectators.insert(player);
    assignments_dirty = true;
    snapshot_dirty = true;
    refresh_tablist(server);
    PlacePlayer move;
    move.world = config.world_name;
    move.expected_arena = config.id;
    move.location = watch_point(config);
    move.player = player;
    move.clear_inventory = true;
    move.gamemode = types::GameMode::Spectator;
    pending_effects.emplace_back(std::move(move));
    return {};
}

void ArenaRuntime::broadcast_arena_chat(plugin::ServerHandle& server,
                                        const types::ChatComponent& message) {
    for (const auto& [uuid, p] : players) (void)server.send_message(uuid, message);
    for (const Uuid& uuid : spectators) (void)server.send_message(uuid, message);
}

// A team of nullopt matches the players who have no team yet, because the two optionals are
// compared directly.
void ArenaRuntime::broadcast_team_chat(plugin::ServerHandle& server, std::optional<TeamColor> team,
                                       const types::ChatComponent& message) {
    for (const auto& [uuid, p] : players)
        if (p.team == team) (void)server.send_message(uuid, message);
}

// Eliminated players share this audience with the spectators. The contains test keeps someone
// listed in both tables from getting the message twice.
void ArenaRuntime::broadcast_spectator_chat(plugin::ServerHandle& server,
                                            const types::ChatComponent& message) {
    for (const Uuid& uuid : spectators) (void)server.send_message(uuid, message);
    for (const auto& [uuid, p] : players)
        if (p.eliminated && !spectators.contains(uuid)) (void)server.send_message(uuid, message);
}

// The inventory is cleared before and after the windows are closed, so that items a close might
// put back are removed as well. Window 0 is the player's own inventory, which is closed in
// addition to any tracked view.
void ArenaRuntime::force_close_and_clear_inventory(const Uuid& player,
                                                   plugin::ServerHandle& server) {
    server.clear_inventory(player);
    if (auto it = open_views.find(player); it != open_views.end()) {
        // The id is read before the erase, since the iterator is invalid afterwards.
        const std::uint8_t id = window_id_of(it->second);
        open_views.erase(it);
        server.close_window(player, id);
    }
    server.close_window(player, 0);
    server.clear_inventory(player);
}

// A player who holds only a reconnect slot does not count as being in the arena; has_reconnect
// answers for those.
bool ArenaRuntime::contains_player(const Uuid& player) const {
    return players.contains(player) || spectators.contains(player);
}

bool ArenaRuntime::is_spectator(const Uuid& player) const {
    if (spectators.contains(player)) return true;
    const auto it = players.find(player);
    return it != players.end() && it->second.eliminated;
}

// Being listed in spectators overrides the alive flag of a player record.
bool ArenaRuntime::is_alive_player(const Uuid& player) const {
    const auto it = players.find(player);
    return it != players.end() && !it->second.eliminated && it->second.alive &&
           !spectators.contains(player);
}

bool ArenaRuntime::has_reconnect(const Uuid& player) const {
    return disconnected.contains(player);
}

std::vector<Uuid> ArenaRuntime::disconnected_uuids() const {
    std::vector<Uuid> out;
    for (const auto& [u, d] : disconnected) out.push_back(u);
    return out;
}

// Someone in both tables is reported once, with the team from the player record; pure spectators
// are reported without a team.
std::vector<std::pair<Uuid, std::optional<TeamColor>>> ArenaRuntime::player_assignments() const {
    std::vector<std::pair<Uuid, std::optional<TeamColor>>> out;
    for (const auto& [u, p] : players) out.emplace_back(u, p.team);
    for (const Uuid& u : spectators)
        if (!players.contains(u)) out.emplace_back(u, std::nullopt);
    return out;
}

}  // namespace orvane::dizeraz
