// The sidebars and the tab-list team tags of an arena. The sidebar is copied
// under the arena lock and drawn after it; unchanged sidebars send nothing.
#include <chrono>
#include <ctime>

#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

// Indexed by TeamColor::to_u8() in refresh_tablist without a range check, so the order must follow
// the team numbers and each number needs an entry.
constexpr std::array<std::uint8_t, 8> kTabColors{12, 9, 10, 14, 11, 15, 13, 7};

// Names the event that comes after the given phase, for the countdown line. The cases are the
// numeric values of GamePhase, so reordering that enum would shift the labels; values outside 0 to
// 5 give the game over text.
std::string_view phase_label(GamePhase phase, bool en) {
    const types::ServerLanguage language = texts::language_of(en);
    switch (static_cast<int>(phase)) {
        case 0:
            return texts::text("arena.scoreboard.diamond_ii").in(language);
        case 1:
            return texts::text("arena.scoreboard.emerald_ii").in(language);
        case 2:
            return texts::text("arena.scoreboard.diamond_iii").in(language);
        case 3:
            return texts::text("arena.scoreboard.emerald_iii").in(language);
        case 4:
            return texts::text("arena.scoreboard.bed_destruction").in(language);
        case 5:
            return texts::text("arena.scoreboard.sudden_death").in(language);
        default:
            return texts::text("arena.scoreboard.game_over").in(language);
    }
}

// Leaves what follows the section sign, so a code ending in c gives dz_c. refresh_tablist and
// remove_player_tablist_entries must build the same name, or entries would not be found again.
std::string tab_team(TeamColor c) {
    return "dz_" + std::string(c.chat_code().substr(2));  // "§" is two bytes
}

// The date is in UTC, so it changes at midnight UTC whatever the server's time zone. gmtime_r
// fills the local tm instead of a shared buffer, which matters because rendering happens outside
// the arena lock.
std::string today() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%m/%d/%y", &tm);
    return buf;
}

constexpr std::string_view kAddressLine = "§eplay.orvane.net";
constexpr std::string_view kCreditLine = "§7by Orvane";

// Sends a sidebar only when its title or lines differ from the last ones sent to this viewer. The
// mutex stays held through the send, so overlapping renders cannot leave the cache disagreeing
// with what went out last.
void send_sidebar(const ScoreboardRenderBatch& batch, plugin::ServerHandle& server,
                  const Uuid& viewer, std::string title, std::vector<std::string> lines) {
    common::MutexLock lock(batch.sidebar_cache->mutex);
    auto& sent = batch.sidebar_cache->sent;
    const auto it = sent.find(viewer);
    if (it != sent.end() && it->second.first == title && it->second.second == lines) return;
    server.set_sidebar_scoreboard(viewer, title, lines);
    // The strings are moved into the cache only now, after the comparison and the send have used
    // them.
    sent.insert_or_assign(viewer, std::pair{std::move(title), std::move(lines)});
}

}  // namespace

// Gathers what render_scoreboard_batch needs, so drawing never has to read the arena itself. The
// sidebar cache is the exception to the copying: it stays shared between batches, which is how a
// later one knows what was sent.
ScoreboardRenderBatch ArenaRuntime::build_scoreboard_batch(const ArenaContext& ctx) const {
    ScoreboardRenderBatch b;
    b.snapshot = snapshot(ctx.settings().phase_schedule.as_array());
    if (ctx.hooks) {
        common::ReaderLock read(ctx.hooks->lock);
        b.provider = ctx.hooks->hooks.scoreboard_provider;
    }
    for (const auto& [u, p] : players)
        b.viewers.push_back({u, p.team, p.kills, p.final_kills, p.beds_broken});
    // Spectators who are also in players were added by the loop above and are not listed twice.
    // The others get no team and zero counts.
    for (const Uuid& u : spectators)
        if (!players.contains(u)) b.viewers.push_back({u, std::nullopt, 0, 0, 0});
    b.arena_id = config.id;
    b.sidebar_cache = sidebar_cache;
    b.state = state;
    b.phase = phase;
    return b;
}

// Draws one of three sidebars: the waiting one outside of play, the provider's when one is set, or
// the built-in one.
void ArenaRuntime::render_scoreboard_batch(const ScoreboardRenderBatch& batch,
                                           plugin::ServerHandle& server) {
    if (batch.viewers.empty()) return;
    const bool en = is_english(server);
    const types::ServerLanguage language = server.language();
    const std::string title(texts::text("arena.scoreboard.dizeraz").in(language));
    const auto& snap = batch.snapshot;
    const std::string first = fmt_text("§7{}  §8{}", today(), batch.arena_id);
    // The provider is not asked in this state, and all viewers get the same lines. The countdown
    // appears only while starting and when the snapshot has one. Spacer lines differ in length so
    // that no two are the same text.
    if (batch.state != ArenaState::Playing) {
        std::vector<std::string> lines{
            first,
            "",
            texts::text("arena.scoreboard.map")
                .format(language, en ? snap.localized_display_name(true) : snap.display_name),
            texts::text("arena.scoreboard.players")
                .format(language, snap.player_count, snap.max_players),
            " ",
            batch.state == ArenaState::Starting && snap.countdown
                ? texts::text("arena.scoreboard.starting_in_s").format(language, *snap.countdown)
                : std::string(texts::text("arena.scoreboard.waiting").in(language)),
            texts::text("arena.scoreboard.mode")
                .format(language,
                        en ? snap.mode.localized_display_name(true) : snap.mode.display_name()),
            "  ",
            std::string(kAddressLine),
            std::string(kCreditLine)};
        for (const auto& v : batch.viewers) send_sidebar(batch, server, v.uuid, title, lines);
        return;
    }
    if (batch.provider) {
        for (const auto& v : batch.viewers) {
            dizeraz_api::SidebarContent content;
            // The try sits inside the loop, so a provider that throws costs only this viewer an
            // update; the others are still served and the cache entry is untouched.
            try {
                // 255 tells the provider that the viewer has no team, as for spectators.
                content = batch.provider->sidebar(snap, v.uuid, v.team ? v.team->to_u8() : 255,
                                                  v.kills, v.final_kills, v.beds_broken);
            } catch (...) {
                kLog.warn("A scoreboard provider threw; the sidebar is left as it was",
                          {{"arena", batch.arena_id}});
                continue;
            }
            send_sidebar(batch, server, v.uuid, std::move(content.title), std::move(content.lines));
        }
        return;
    }
    // Seconds, split into minutes and seconds for the line: 125 gives 2 and 5.
    const std::uint64_t t = snap.next_phase_in;
    const std::string phase_line =
        texts::text("arena.scoreboard.next_phase")
            .format(language, phase_label(batch.phase, en), t / 60, t % 60);
    std::vector<std::string> team_lines;
    // Elimination is tested before the bed. The number of living players shows only for a team
    // that has lost its bed but is still in the game.
    for (const auto& ts : snap.teams) {
        const std::string status = ts.eliminated  ? std::string("§c✘")
                                   : ts.bed_alive ? std::string("§a✔")
                                                  : fmt_text("§e{}", ts.alive_players.size());
        team_lines.push_back(texts::text("arena.scoreboard.team_row")
                                 .format(language, ts.color.chat_code(), ts.color.short_tag(en),
                                         ts.color.team_name(en), status));
    }
    // Keeps the sidebar within the 15 lines a client shows. Four teams in the full layout make 4 +
    // 4 + 7 = 15; eight would make 19, while the compact layout gives 2 + 8 + 5 = 15.
    const bool compact = snap.teams.size() > 4;
    for (const auto& v : batch.viewers) {
        std::vector<std::string> lines;
        // Each viewer gets a copy because their own row is marked below. Rows and snap.teams share
        // the same index, so exactly one row must be pushed per team above.
        std::vector<std::string> teams = team_lines;
        if (v.team)
            for (std::size_t i = 0; i < snap.teams.size(); ++i)
                if (snap.teams[i].color == *v.team)
                    teams[i] += texts::text("arena.scoreboard.you").in(language);
        const std::string beds =
            texts::text("arena.scoreboard.beds_broken").format(language, v.beds_broken);
        if (!compact) {
            lines = {first, "", phase_line, " "};
            lines.insert(lines.end(), teams.begin(), teams.end());
            lines.insert(
                lines.end(),
                {"  ", texts::text("arena.scoreboard.kills").format(language, v.kills),
                 texts::text("arena.scoreboard.final_kills").format(language, v.final_kills), beds,
                 "   ", std::string(kAddressLine), std::string(kCreditLine)});
        } else {
            lines = {first, phase_line};
            lines.insert(lines.end(), teams.begin(), teams.end());
            lines.insert(lines.end(), {" ",
                                       texts::text("arena.scoreboard.kills_finals")
                                           .format(language, v.kills, v.final_kills),
                                       beds, std::string(kAddressLine), std::string(kCreditLine)});
        }
        send_sidebar(batch, server, v.uuid, title, std::move(lines));
    }
}

// Sends each player's tag to each player and spectator, with no cache in between: 16 players with
// teams and 2 spectators make 18 * 16 = 288 calls. Players without a team get no tag.
void ArenaRuntime::refresh_tablist(plugin::ServerHandle& server) const {
    if (players.empty()) return;
    const bool en = is_english(server);
    std::vector<Uuid> viewers;
    for (const auto& [u, p] : players) viewers.push_back(u);
    viewers.insert(viewers.end(), spectators.begin(), spectators.end());
    for (const Uuid& viewer : viewers)
        for (const auto& [u, p] : players) {
            if (!p.team) continue;
            server.set_tablist_team_ex(
                viewer, tab_team(*p.team), p.name,
                fmt_text("{}[{}] ", p.team->chat_code(), p.team->short_tag(en)), "",
                kTabColors[p.team->to_u8()], true);
        }
}

// Cleans both sides: the leaver's tag on the other screens, then the others' tags on the leaver's
// screen. Name and team come as arguments, so it works whether or not the leaver is still in
// players.
void ArenaRuntime::remove_player_tablist_entries(const Uuid& leaver, std::string_view name,
                                                 std::optional<TeamColor> team,
                                                 plugin::ServerHandle& server) const {
    if (team) {
        const std::string t = tab_team(*team);
        server.remove_tablist_team_entry(leaver, t, name);
        for (const auto& [u, p] : players)
            if (u != leaver) server.remove_tablist_team_entry(u, t, name);
        for (const Uuid& u : spectators)
            if (u != leaver) server.remove_tablist_team_entry(u, t, name);
    }
    // Uses each player's current team, so it must run while the remaining players still hold the
    // team they were tagged with.
    for (const auto& [u, p] : players)
        if (p.team) server.remove_tablist_team_entry(leaver, tab_team(*p.team), p.name);
}

// Empty both for a player who is not in the match and for one who has no team yet.
std::optional<TeamColor> ArenaRuntime::player_team(const Uuid& player) const {
    const auto it = players.find(player);
    return it == players.end() ? std::nullopt : it->second.team;
}

// Asks the server for current positions. Living players who are offline or in another world are
// left out, so the result can be shorter than the number alive.
std::vector<types::Location> ArenaRuntime::alive_player_locations(
    plugin::ServerHandle& server) const {
    std::vector<types::Location> out;
    for (const auto& [u, p] : players) {
        if (!p.alive || p.eliminated) continue;
        if (const auto snap = server.get_player(u); snap && snap->world == config.world_name)
            out.push_back(snap->location);
    }
    return out;
}

// Reads the configuration, not the running teams, so eliminated teams are included and the order
// is that of config.teams.
std::vector<std::tuple<TeamColor, types::Location, types::Location>>
ArenaRuntime::team_spawns_and_forges() const {
    std::vector<std::tuple<TeamColor, types::Location, types::Location>> out;
    for (const auto& t : config.teams)
        out.emplace_back(t.color, t.spawn.to_location(), t.forge.to_location());
    return out;
}

}  // namespace orvane::dizeraz
