// The game-mode selector menu: its items with live counts, opening, and the
// refresh of open menus.
#include <array>

#include <fmt/format.h>

#include "orvane/dizeraz_api/api.hpp"
#include "orvane/lobby/state.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::lobby {

namespace {

using dizeraz_api::DizerazMode;

struct MenuText {
    std::uint32_t slot;
    std::string_view name;
    std::string_view description;
    std::string_view click;
};

constexpr std::array<MenuText, 8> menu_en = {{
    {4, "§b§lDizEraz • Rush Mode", "§7Auto Bed-Wrap • Max Forge • Fast Bridge",
     "§eClick to join Rush Mode!"},
    {10, "§c§lDizEraz • Solo", "§78 Teams • 1 Player Each", "§eClick to join Solo!"},
    {12, "§b§lDizEraz • Doubles", "§78 Teams • 2 Players Each", "§eClick to join Doubles!"},
    {14, "§e§lDizEraz • 4v4v4v4", "§74 Teams • 4 Players Each", "§eClick to join 4v4v4v4!"},
    {16, "§6§lQuick Join", "§7Automatically join the fastest-starting arena",
     "§eClick to Quick Join!"},
    {20, "§a§lDizEraz • 3v3v3v3", "§74 Teams • 3 Players Each", "§eClick to join 3v3v3v3!"},
    {22, "§a§lStats & Leaderboard", "§7View lifetime Wins, Kills, Beds & Top 5",
     "§eClick to view stats!"},
    {24, "§d§lDizEraz • 4v4 Duel", "§72 Teams • 4 Players Each", "§eClick to join 4v4!"},
}};

constexpr std::array<MenuText, 8> menu_zh = {{
    {4, "§b§l极速DizEraz §7(Rush)", "§7自动三层包床 • 满级熔炉 • 极速搭桥",
     "§e点击加入极速DizEraz！"},
    {10, "§c§lDizEraz  · 单人模式", "§78 支队伍 · 每队 1 人", "§e点击加入单人模式！"},
    {12, "§b§lDizEraz  · 双人模式", "§78 支队伍 · 每队 2 人", "§e点击加入双人模式！"},
    {14, "§e§lDizEraz  · 4v4v4v4", "§74 支队伍 · 每队 4 人", "§e点击加入 4v4v4v4 模式！"},
    {16, "§6§l快速加入对局", "§7自动为你匹配最快开局的房间", "§e点击快速匹配！"},
    {20, "§a§lDizEraz  · 3v3v3v3", "§74 支队伍 · 每队 3 人", "§e点击加入 3v3v3v3 模式！"},
    {22, "§a§l个人战绩与排行榜", "§7查看生涯胜场、击杀、拆床数据与 Top 5 排行", "§e点击查看战绩！"},
    {24, "§d§lDizEraz  · 4v4 对决", "§72 支队伍 · 每队 4 人", "§e点击加入 4v4 对决模式！"},
}};

struct MenuItem {
    std::int16_t id;
    std::int16_t damage;
    std::string_view action;
};

// In slot order: 4, 10, 12, 14, 16, 20, 22, 24.
constexpr std::array<MenuItem, 8> menu_items = {{
    {288, 0, "join_rush"},
    {355, 14, "join_solo"},
    {355, 3, "join_doubles"},
    {355, 4, "join_quads"},
    {381, 0, "quick_join"},
    {355, 5, "join_trios"},
    {388, 0, "stats"},
    {355, 10, "join_4v4"},
}};

types::ChatComponent menu_title(bool english) {
    return types::ChatComponent::from_legacy_str(english ? "§8DizEraz • Mode Selector"
                                                         : "§8DizEraz  · 模式选择");
}

}  // namespace

std::optional<std::string_view> selector_slot_action(std::int16_t slot) {
    for (std::size_t i = 0; i < menu_items.size(); ++i)
        if (static_cast<std::int16_t>(menu_en[i].slot) == slot) return menu_items[i].action;
    return std::nullopt;
}

SelectorModeCounts selector_mode_counts(dizeraz_api::DizerazApi* dizeraz) {
    SelectorModeCounts c;
    if (dizeraz == nullptr) return c;
    c.rush = dizeraz->online_in_mode(DizerazMode::custom("rush"));
    c.solo = dizeraz->online_in_mode(DizerazMode::Kind::Solo);
    c.doubles = dizeraz->online_in_mode(DizerazMode::Kind::Doubles);
    c.trios = dizeraz->online_in_mode(DizerazMode::Kind::Trios);
    c.quads = dizeraz->online_in_mode(DizerazMode::Kind::Quads);
    c.four_v_four = dizeraz->online_in_mode(DizerazMode::custom("4v4"));
    c.total_playing = dizeraz->total_playing();
    return c;
}

std::vector<plugin::ChestSlot> build_game_selector_items_from_counts(
    const SelectorModeCounts& counts, bool english) {
    const auto& texts = english ? menu_en : menu_zh;
    const std::array<std::size_t, 8> shown = {
        counts.rush,  counts.solo, counts.doubles,    counts.quads, counts.total_playing,
        counts.trios, 0,           counts.four_v_four};
    std::vector<plugin::ChestSlot> out;
    out.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const MenuText& t = texts[i];
        std::vector<std::string> lore{std::string(t.description)};
        if (t.slot == 16) {
            lore.push_back(english ? fmt::format("§7Total Playing: §a{}", shown[i])
                                   : fmt::format("§7当前游戏人数：§a{} 人", shown[i]));
        } else if (t.slot != 22) {
            lore.push_back(english ? fmt::format("§7Currently Playing: §a{}", shown[i])
                                   : fmt::format("§7当前在线：§a{} 人正在游玩", shown[i]));
        }
        lore.emplace_back();
        lore.emplace_back(t.click);
        types::ItemStack item;
        item.item_id = menu_items[i].id;
        item.damage = menu_items[i].damage;
        item.count = 1;
        out.push_back(
            {t.slot,
             item.with_display(t.name, std::span<const std::string>(lore)).with_hide_flags(127)});
    }
    return out;
}

void LobbyRuntime::open_game_selector_with_services(plugin::ServerHandle& server,
                                                    const plugin::ServiceRegistry& services,
                                                    const Uuid& player) {
    const DizerazHandle dizeraz = find_dizeraz(services);
    open_game_selector_inner(server, dizeraz.get(), player);
}

void LobbyRuntime::open_game_selector(plugin::ServerHandle& server, const Uuid& player) {
    open_game_selector_inner(server, nullptr, player);
}

void LobbyRuntime::open_game_selector_inner(plugin::ServerHandle& server,
                                            dizeraz_api::DizerazApi* dizeraz, const Uuid& player) {
    const ServerLanguage language = server.language();
    const bool english = language == ServerLanguage::En;
    const SelectorModeCounts counts = selector_mode_counts(dizeraz);
    const auto items = build_game_selector_items_from_counts(counts, english);
    if (!server.open_chest_gui(player, SELECTOR_WINDOW_ID, menu_title(english), 3, items)) return;
    open_selectors.write([&](auto& s) { s.insert(player); });
    selector_counts.insert_or_assign(player, std::pair{counts, language});
}

void LobbyRuntime::refresh_open_selectors(plugin::ServerHandle& server,
                                          const plugin::ServiceRegistry& services) {
    const std::vector<Uuid> open =
        open_selectors.read([](const auto& s) { return std::vector<Uuid>(s.begin(), s.end()); });
    if (open.empty()) return;
    const std::string lobby = world_name();
    std::vector<Uuid> candidates;
    std::vector<std::pair<Uuid, bool>> marked;  // (player, close the window)
    for (const Uuid& p : open) {
        const auto world = server.player_world(p);
        if (!world) {
            marked.emplace_back(p, false);
        } else if (*world != lobby) {
            marked.emplace_back(p, true);
        } else {
            candidates.push_back(p);
        }
    }
    if (!candidates.empty()) {
        const ServerLanguage language = server.language();
        const DizerazHandle dizeraz = find_dizeraz(services);
        const SelectorModeCounts counts = selector_mode_counts(dizeraz.get());
        const auto shown = std::pair{counts, language};
        std::erase_if(candidates, [&](const Uuid& p) {
            const auto last = selector_counts.get(p);
            return last && last->first == counts && last->second == language;
        });
        if (!candidates.empty()) {
            const auto items =
                build_game_selector_items_from_counts(counts, language == ServerLanguage::En);
            for (const Uuid& p : candidates) {
                if (server.update_chest_gui(p, SELECTOR_WINDOW_ID, 3, items)) {
                    selector_counts.insert_or_assign(p, shown);
                } else {
                    marked.emplace_back(p, false);
                }
            }
        }
    }
    if (marked.empty()) return;
    std::vector<Uuid> to_close;
    open_selectors.write([&](auto& s) {
        for (const auto& [p, close] : marked) {
            selector_counts.erase(p);
            if (s.erase(p) > 0 && close) to_close.push_back(p);
        }
    });
    // Closing fires a close event whose listener takes this lock.
    for (const Uuid& p : to_close) server.close_window(p, SELECTOR_WINDOW_ID);
}

}  // namespace orvane::lobby
