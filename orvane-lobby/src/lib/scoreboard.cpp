// The lobby sidebar with DizEraz statistics, and the statistics and
// leaderboard chat messages.
#include <ctime>

#include <fmt/format.h>

#include "orvane/dizeraz_api/api.hpp"
#include "orvane/lobby/state.hpp"
#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::lobby {

using dizeraz_api::DizerazPlayerStats;

// Turns player statistics, player counts and configured texts into a thirteen-line sidebar, and
// sends statistics and the wins ranking as chat. Both sidebar entry points, one for the whole
// lobby world and one for a single player, gather the shared values first and then hand over to
// send_player_scoreboard_with_context. That method formats title and lines and compares them with
// sidebar_cache, so a call that would change nothing sends nothing. The chat path is separate: it
// looks the service up itself and answers with a refusal when there is none.
std::string local_date_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the struct passed in, so calls from several threads do not share the
    // static buffer that localtime uses.
    localtime_r(&now, &local);
    // The pattern gives two digits each for month, day and year plus two slashes, eight
    // characters, so the buffer has room for the terminator too.
    char buf[16];
    const std::size_t n = std::strftime(buf, sizeof buf, "%m/%d/%y", &local);
    return std::string(buf, n);
}

// Only a title exactly equal to the built-in default is swapped for the English one. A title that
// differs by one character counts as configured text and is kept in both languages.
std::string sidebar_title(std::string_view configured, bool english) {
    if (english && configured == default_title()) return "§e§lDIZERAZ LOBBY";
    return std::string(configured);
}

// The result depends on the arguments alone, so two results can be compared to see whether a
// sidebar would change.
std::vector<std::string> build_sidebar_lines(bool english, std::uint32_t level,
                                             std::string_view prestige, std::uint64_t coins,
                                             std::uint64_t wins, std::uint64_t final_kills,
                                             std::uint64_t beds_broken, std::uint64_t winstreak,
                                             std::size_t online, std::size_t playing,
                                             std::string_view footer, std::string_view date) {
    const ServerLanguage language = english ? ServerLanguage::En : ServerLanguage::Zh;
    // The three spacer strings look blank but differ from each other, because a scoreboard tells
    // its entries apart by their text.
    return {
        texts::text("scoreboard.lobby_1").format(language, date),
        "§1",
        texts::text("scoreboard.level").format(language, level, prestige),
        "§2",
        texts::text("scoreboard.coins").format(language, coins),
        texts::text("scoreboard.wins").format(language, wins),
        texts::text("scoreboard.final_kills").format(language, final_kills),
        texts::text("scoreboard.beds_broken").format(language, beds_broken),
        texts::text("scoreboard.winstreak").format(language, winstreak),
        "§3",
        texts::text("scoreboard.online_playing").format(language, online, playing),
        std::string(footer),
        "§7orvane.net",
    };
}

void LobbyRuntime::refresh_all_scoreboards(plugin::ServerHandle& server,
                                           const plugin::ServiceRegistry& services) {
    // The tuple holds copies taken in one read, so the three values come from the same
    // configuration even if a reload follows. The string views passed on below point into these
    // copies.
    auto [world, title, footer] = config.read([](const LobbyConfig& c) {
        return std::tuple{c.world_name, c.scoreboard_title, c.scoreboard_footer};
    });
    const auto players = server.online_players_in_world(world);
    // With nobody in the lobby the pass ends before the service lookup and the counts.
    if (players.empty()) return;
    // This counts players on the whole server, while the list above holds only those in the lobby
    // world.
    const std::size_t online = server.online_player_count();
    // The handle stays in scope through the loop, since the callee receives only the raw pointer.
    // Without the service the playing count is 0.
    const DizerazHandle dizeraz = find_dizeraz(services);
    const std::size_t playing = dizeraz ? dizeraz->total_playing() : 0;
    const std::string date = local_date_text();
    const bool english = server.language() == ServerLanguage::En;
    for (const auto& p : players)
        send_player_scoreboard_with_context(server, p.uuid, dizeraz.get(), english, title, footer,
                                            online, playing, date);
}

// Does not check which world the player is in; that choice lies with the caller.
void LobbyRuntime::update_player_scoreboard(plugin::ServerHandle& server,
                                            const plugin::ServiceRegistry& services,
                                            const Uuid& player) {
    const bool english = server.language() == ServerLanguage::En;
    auto [title, footer] = config.read(
        [](const LobbyConfig& c) { return std::pair{c.scoreboard_title, c.scoreboard_footer}; });
    const DizerazHandle dizeraz = find_dizeraz(services);
    const std::size_t online = server.online_player_count();
    const std::size_t playing = dizeraz ? dizeraz->total_playing() : 0;
    // The temporary date string lives until this call returns, so passing it as a view is valid.
    send_player_scoreboard_with_context(server, player, dizeraz.get(), english, title, footer,
                                        online, playing, local_date_text());
}

void LobbyRuntime::send_player_scoreboard_with_context(plugin::ServerHandle& server,
                                                       const Uuid& player,
                                                       dizeraz_api::DizerazApi* dizeraz,
                                                       bool english, std::string_view title,
                                                       std::string_view footer, std::size_t online,
                                                       std::size_t playing, std::string_view date) {
    std::optional<DizerazPlayerStats> stats;
    if (dizeraz != nullptr) stats = dizeraz->get_stats(player);
    // A missing service and a player without a record end up alike: a fresh record with an empty
    // name fills the lines, so the sidebar still appears.
    if (!stats) stats = DizerazPlayerStats::make(player, "");
    std::string shown_title = sidebar_title(title, english);
    std::vector<std::string> lines = build_sidebar_lines(
        english, stats->level, stats->localized_prestige(english), stats->coins, stats->wins,
        stats->final_kills, stats->beds_broken, stats->winstreak, online, playing, footer, date);
    // Title and lines must both match to skip the send. If the playing count goes from 0 to 4, one
    // line differs and the sidebar is sent once; the next pass with 4 stops here.
    if (const auto last = sidebar_cache.get(player);
        last && last->first == shown_title && last->second == lines)
        return;
    server.set_sidebar_scoreboard(player, shown_title, lines);
    // The cache is filled after the send because the strings are moved into it, and the send still
    // needs them.
    sidebar_cache.insert_or_assign(player, std::pair{std::move(shown_title), std::move(lines)});
}

// Sends the statistics first and the ranking second, as two messages. Without the service the
// player gets a single red refusal instead.
void LobbyRuntime::send_stats_and_leaderboard(plugin::ServerHandle& server,
                                              const plugin::ServiceRegistry& services,
                                              const Uuid& player) {
    const ServerLanguage language = server.language();
    const DizerazHandle dizeraz = find_dizeraz(services);
    if (!dizeraz) {
        (void)server.send_message(
            player, types::ChatComponent::text(
                        texts::text("scoreboard.dizeraz_stats_service_currently").in(language))
                        .color(types::ChatColor::Red));
        return;
    }
    std::optional<DizerazPlayerStats> found = dizeraz->get_stats(player);
    const DizerazPlayerStats s =
        found ? *found
              : DizerazPlayerStats::make(player, texts::text("scoreboard.player").in(language));
    const auto entries = dizeraz->top_leaderboard(dizeraz_api::LeaderboardMetric::Wins, 5);
    // A divisor of 0 counts as 1, so 7 wins and 0 losses give 7.0. The casts keep the fraction: 3
    // final kills and 2 final deaths give 1.5, not 1.
    const double wlr =
        static_cast<double>(s.wins) / static_cast<double>(s.losses == 0 ? 1 : s.losses);
    const double fkdr = static_cast<double>(s.final_kills) /
                        static_cast<double>(s.final_deaths == 0 ? 1 : s.final_deaths);
    const std::string prestige(s.localized_prestige(language == ServerLanguage::En));
    const std::string stats_text =
        texts::text("scoreboard.stats_message")
            .format(language, s.level, prestige, s.coins, s.wins, s.losses, wlr, s.kills,
                    s.final_kills, fkdr, s.beds_broken, s.winstreak, s.best_winstreak);
    (void)server.send_message(player, types::ChatComponent::from_legacy_str(stats_text));
    // Nothing below adds a separator, so the line breaks between heading and rows have to come
    // from the texts themselves.
    std::string board = std::string(texts::text("scoreboard.top_5_wins_leaderboard").in(language));
    if (entries.empty()) board += texts::text("scoreboard.no_leaderboard_records_yet").in(language);
    for (const auto& e : entries)
        board += texts::text("scoreboard.leaderboard_row")
                     .format(language, e.position, e.level, e.username, e.value);
    (void)server.send_message(player, types::ChatComponent::from_legacy_str(board));
}

}  // namespace orvane::lobby
