// The lobby sidebar with DizEraz statistics, and the statistics and
// leaderboard chat messages.
#include <ctime>

#include <fmt/format.h>

#include "orvane/dizeraz_api/api.hpp"
#include "orvane/lobby/state.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::lobby {

using dizeraz_api::DizerazPlayerStats;

std::string local_date_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    const std::size_t n = std::strftime(buf, sizeof buf, "%m/%d/%y", &local);
    return std::string(buf, n);
}

std::string sidebar_title(std::string_view configured, bool english) {
    if (english && configured == default_title()) return "§e§lDIZERAZ LOBBY";
    return std::string(configured);
}

std::vector<std::string> build_sidebar_lines(bool en, std::uint32_t level,
                                             std::string_view prestige, std::uint64_t coins,
                                             std::uint64_t wins, std::uint64_t final_kills,
                                             std::uint64_t beds_broken, std::uint64_t winstreak,
                                             std::size_t online, std::size_t playing,
                                             std::string_view footer, std::string_view date) {
    return {
        en ? fmt::format("§7{} §8Lobby-1", date) : fmt::format("§7{} §8大厅-1", date),
        "§1",
        en ? fmt::format("Level: §b{}★ §7[{}]", level, prestige)
           : fmt::format("等级: §b{}★ §7[{}]", level, prestige),
        "§2",
        en ? fmt::format("Coins: §6{}", coins) : fmt::format("硬币: §6{}", coins),
        en ? fmt::format("Wins: §a{}", wins) : fmt::format("胜场: §a{}", wins),
        en ? fmt::format("Final Kills: §b{}", final_kills)
           : fmt::format("最终击杀: §b{}", final_kills),
        en ? fmt::format("Beds Broken: §e{}", beds_broken)
           : fmt::format("拆床数: §e{}", beds_broken),
        en ? fmt::format("Winstreak: §d{}", winstreak) : fmt::format("连胜: §d{}", winstreak),
        "§3",
        en ? fmt::format("Online: §a{} §7(Playing: §e{}§7)", online, playing)
           : fmt::format("在线人数: §a{} §7(游戏中: §e{}§7)", online, playing),
        std::string(footer),
        "§7orvane.net",
    };
}

void LobbyRuntime::refresh_all_scoreboards(plugin::ServerHandle& server,
                                           const plugin::ServiceRegistry& services) {
    auto [world, title, footer] = config.read([](const LobbyConfig& c) {
        return std::tuple{c.world_name, c.scoreboard_title, c.scoreboard_footer};
    });
    const auto players = server.online_players_in_world(world);
    if (players.empty()) return;
    const std::size_t online = server.online_player_count();
    const DizerazHandle dizeraz = find_dizeraz(services);
    const std::size_t playing = dizeraz ? dizeraz->total_playing() : 0;
    const std::string date = local_date_text();
    const bool english = server.language() == ServerLanguage::En;
    for (const auto& p : players)
        send_player_scoreboard_with_context(server, p.uuid, dizeraz.get(), english, title, footer,
                                            online, playing, date);
}

void LobbyRuntime::update_player_scoreboard(plugin::ServerHandle& server,
                                            const plugin::ServiceRegistry& services,
                                            const Uuid& player) {
    const bool english = server.language() == ServerLanguage::En;
    auto [title, footer] = config.read(
        [](const LobbyConfig& c) { return std::pair{c.scoreboard_title, c.scoreboard_footer}; });
    const DizerazHandle dizeraz = find_dizeraz(services);
    const std::size_t online = server.online_player_count();
    const std::size_t playing = dizeraz ? dizeraz->total_playing() : 0;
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
    if (!stats) stats = DizerazPlayerStats::make(player, "");
    std::string shown_title = sidebar_title(title, english);
    std::vector<std::string> lines = build_sidebar_lines(
        english, stats->level, stats->localized_prestige(english), stats->coins, stats->wins,
        stats->final_kills, stats->beds_broken, stats->winstreak, online, playing, footer, date);
    if (const auto last = sidebar_cache.get(player);
        last && last->first == shown_title && last->second == lines)
        return;
    server.set_sidebar_scoreboard(player, shown_title, lines);
    sidebar_cache.insert_or_assign(player, std::pair{std::move(shown_title), std::move(lines)});
}

void LobbyRuntime::send_stats_and_leaderboard(plugin::ServerHandle& server,
                                              const plugin::ServiceRegistry& services,
                                              const Uuid& player) {
    const bool en = server.language() == ServerLanguage::En;
    const DizerazHandle dizeraz = find_dizeraz(services);
    if (!dizeraz) {
        (void)server.send_message(player, types::ChatComponent::text(
                                              en ? "DizEraz stats service is currently unavailable."
                                                 : "DizEraz 战绩服务当前暂不可用。")
                                              .color(types::ChatColor::Red));
        return;
    }
    std::optional<DizerazPlayerStats> found = dizeraz->get_stats(player);
    const DizerazPlayerStats s =
        found ? *found : DizerazPlayerStats::make(player, en ? "Player" : "玩家");
    const auto entries = dizeraz->top_leaderboard(dizeraz_api::LeaderboardMetric::Wins, 5);
    const double wlr =
        static_cast<double>(s.wins) / static_cast<double>(s.losses == 0 ? 1 : s.losses);
    const double fkdr = static_cast<double>(s.final_kills) /
                        static_cast<double>(s.final_deaths == 0 ? 1 : s.final_deaths);
    const std::string prestige(s.localized_prestige(en));
    const std::string stats_text =
        en ? fmt::format(
                 "§e§l=== Your DizEraz Stats ===\n§7Level: §b{}★ [{}] §8| §7Coins: §6{}\n§7Wins: "
                 "§a{} §8| §7Losses: §c{} §8| §7WLR: §e{:.2f}\n§7Kills: §f{} §8| §7Final Kills: "
                 "§b{} §8| §7FKDR: §e{:.2f}\n§7Beds Broken: §e{} §8| §7Winstreak: §d{} §7(Best: "
                 "{})",
                 s.level, prestige, s.coins, s.wins, s.losses, wlr, s.kills, s.final_kills, fkdr,
                 s.beds_broken, s.winstreak, s.best_winstreak)
           : fmt::format(
                 "§e§l=== 你的DizEraz 战绩 ===\n§7等级: §b{}★ [{}] §8| §7硬币: §6{}\n§7胜场: §a{} "
                 "§8| §7败场: §c{} §8| §7胜率(WLR): §e{:.2f}\n§7击杀: §f{} §8| §7最终击杀: §b{} "
                 "§8| "
                 "§7FKDR: §e{:.2f}\n§7拆床数: §e{} §8| §7连胜: §d{} §7(最高: {})",
                 s.level, prestige, s.coins, s.wins, s.losses, wlr, s.kills, s.final_kills, fkdr,
                 s.beds_broken, s.winstreak, s.best_winstreak);
    (void)server.send_message(player, types::ChatComponent::from_legacy_str(stats_text));
    std::string board = en ? "§6§l=== Top 5 Wins Leaderboard ===" : "§6§l=== 胜场排行榜 Top 5 ===";
    if (entries.empty())
        board += en ? "\n§7No leaderboard records yet." : "\n§7暂无排行榜战绩记录。";
    for (const auto& e : entries)
        board += en ? fmt::format("\n§e#{} §b[{}★] §f{} §7- §a{} Wins", e.position, e.level,
                                  e.username, e.value)
                    : fmt::format("\n§e#{} §b[{}★] §f{} §7- §a{} 胜", e.position, e.level,
                                  e.username, e.value);
    (void)server.send_message(player, types::ChatComponent::from_legacy_str(board));
}

}  // namespace orvane::lobby
