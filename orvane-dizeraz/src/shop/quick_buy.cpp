// The Quick Buy editor window and its clicks.
#include "orvane/dizeraz/shop/quick_buy.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include <fmt/format.h>

#include "dressing.hpp"
#include "orvane/dizeraz/arena/effects.hpp"
#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz_api/models/arena_config.hpp"

namespace orvane::dizeraz::shop {
namespace {

using dizeraz_api::ShopItemDef;
using dizeraz_api::strip_leading_color_codes;
using types::ItemStack;

constexpr std::size_t kPageSize = 16;

constexpr std::array<std::size_t, 14> kQuickSlots{19, 20, 21, 22, 23, 24, 25,
                                                  28, 29, 30, 31, 32, 33, 34};

bool is_quick_slot(std::size_t slot) {
    return std::find(kQuickSlots.begin(), kQuickSlots.end(), slot) != kQuickSlots.end();
}

// Window slot of the page's n-th entry, 0 to 15.
std::size_t pool_window_slot(std::size_t n) {
    return n < 9 ? 36 + n : 37 + n;
}

std::optional<std::size_t> pool_position(std::size_t slot) {
    if (slot >= 36 && slot <= 44) return slot - 36;
    if (slot >= 46 && slot <= 52) return slot - 37;
    return std::nullopt;
}

const ShopItemDef* find_in(const std::vector<ShopItemDef>& pool, const std::string& id) {
    for (const ShopItemDef& e : pool)
        if (e.id == id) return &e;
    return nullptr;
}

ItemStack entry_icon(const ShopItemDef& entry, std::string name, std::vector<std::string> lore) {
    return dressed(entry.item, name, lore, 38);
}

ItemStack named(const ItemStack& base, std::string_view name,
                std::initializer_list<std::string_view> lines) {
    const std::vector<std::string> lore(lines.begin(), lines.end());
    return dressed(base, name, lore, 0);
}

types::ChatComponent editor_title(bool english) {
    return types::ChatComponent::text(english ? "Quick Buy Editor" : "快捷购买配置")
        .color(types::ChatColor::DarkGray);
}

std::string plain_name(const ShopItemDef& e) {
    return std::string(strip_leading_color_codes(e.display_name));
}

}  // namespace

std::vector<ShopItemDef> quick_buy_pool(std::span<const ShopCategoryDef> catalogue) {
    std::vector<ShopItemDef> pool;
    for (std::size_t c = 1; c < catalogue.size(); ++c)
        pool.insert(pool.end(), catalogue[c].items.begin(), catalogue[c].items.end());
    return pool;
}

std::size_t quick_buy_page_count(std::size_t pool_size) {
    return std::max<std::size_t>(1, (pool_size + kPageSize - 1) / kPageSize);
}

std::vector<ChestSlot> build_quick_buy_editor_items(const DizerazPlayerStats& stats,
                                                    std::span<const ShopCategoryDef> catalogue,
                                                    const std::optional<std::string>& selected,
                                                    std::size_t page,
                                                    types::ServerLanguage language) {
    const bool english = language == types::ServerLanguage::En;
    const QuickBuyLayout layout = layout_in_force(stats);
    const std::vector<ShopItemDef> pool = quick_buy_pool(catalogue);
    const std::size_t pages = quick_buy_page_count(pool.size());
    page = std::min(page, pages - 1);
    std::vector<ChestSlot> out;

    for (std::uint32_t slot = 9; slot <= 17; ++slot) {
        out.push_back(
            {slot, named(ItemStack{160, 1, 7, std::nullopt}, "§8 ",
                         {english ? "§7Top: Guide & Clear Mode" : "§7上方：配置指南与清空模式",
                          english ? "§7Below: Quick Buy Slots (Mid) & Catalog (Bottom)"
                                  : "§7下方：快捷购买槽位（中）与商品库（下）"})});
    }

    const ShopItemDef* chosen = selected ? find_in(pool, *selected) : nullptr;
    if (chosen != nullptr) {
        out.push_back({4, entry_icon(*chosen,
                                     fmt::format(fmt::runtime(english ? "§a§lSelected: §f{}"
                                                                      : "§a§l已选中：§f{}"),
                                                 plain_name(*chosen)),
                                     {cost_line(chosen->currency, chosen->price, english),
                                      english ? "§eClick a Quick Buy slot below to assign!"
                                              : "§e点击中间快捷槽位进行绑定！"})});
    } else {
        out.push_back({4, named(ItemStack{339, 1, 0, std::nullopt},
                                english ? "§e§lQuick Buy Guide" : "§e§l快捷购买配置指南",
                                {english ? "§71. Click an item in the bottom catalog"
                                         : "§71. 点击下方商品库选中一件商品",
                                 english ? "§72. Click a Quick Buy slot in the middle"
                                         : "§72. 点击中间快捷槽位完成绑定",
                                 english ? "§73. Click the red dye to clear slots"
                                         : "§73. 点击右上角红色染料可清空槽位"})});
    }

    out.push_back(
        {8, named(ItemStack{351, 1, 1, std::nullopt},
                  english ? "§c§lClear Slot Mode" : "§c§l清空槽位模式",
                  {english ? "§7Click to deselect current item" : "§7点击取消当前选中的商品",
                   english ? "§7Then click any Quick Buy slot to clear it"
                           : "§7随后点击任意快捷槽位即可清空"})});

    for (std::size_t slot : kQuickSlots) {
        const auto bound = layout.find(slot);
        const ShopItemDef* entry = bound != layout.end() ? find_in(pool, bound->second) : nullptr;
        if (entry != nullptr) {
            out.push_back({static_cast<std::uint32_t>(slot),
                           entry_icon(*entry, "§a" + plain_name(*entry),
                                      {cost_line(entry->currency, entry->price, english), "",
                                       selected ? (english ? "§eClick to replace with selected item"
                                                           : "§e点击替换为当前选中商品")
                                                : (english ? "§cClick to clear this slot"
                                                           : "§c点击清空此快捷槽位")})});
        } else {
            out.push_back({static_cast<std::uint32_t>(slot),
                           named(ItemStack{160, 1, 14, std::nullopt},
                                 english ? "§cEmpty Slot" : "§c空快捷槽位",
                                 {english ? "§7No item assigned" : "§7尚未绑定任何商品",
                                  english ? "§ePick an item below, then click here to assign"
                                          : "§e先从下方选择商品，再点击此处绑定"})});
        }
    }

    for (std::size_t n = 0; n < kPageSize && page * kPageSize + n < pool.size(); ++n) {
        const ShopItemDef& entry = pool[page * kPageSize + n];
        const bool is_selected = selected && entry.id == *selected;
        out.push_back(
            {static_cast<std::uint32_t>(pool_window_slot(n)),
             entry_icon(entry,
                        is_selected ? "§a§l✔ " + plain_name(entry) : "§e" + plain_name(entry),
                        {cost_line(entry.currency, entry.price, english), "",
                         is_selected ? (english ? "§aSelected! Click a Quick Buy slot above."
                                                : "§a当前已选中，请点击上方快捷槽位！")
                                     : (english ? "§eClick to select" : "§e点击选中该商品")})});
    }

    const std::string page_line =
        fmt::format(fmt::runtime(english ? "§7Page {}/{}" : "§7当前第 {}/{} 页"), page + 1, pages);
    if (page > 0)
        out.push_back({45, named(ItemStack{262, 1, 0, std::nullopt},
                                 english ? "§a◀ Previous Page" : "§a◀ 上一页", {page_line})});
    if (page + 1 < pages)
        out.push_back({53, named(ItemStack{262, 1, 0, std::nullopt},
                                 english ? "§aNext Page ▶" : "§a下一页 ▶", {page_line})});
    return out;
}

void open_quick_buy_editor_gui_state(ServerHandle& server, const Uuid& player,
                                     const DizerazPlayerStats& stats,
                                     std::span<const ShopCategoryDef> catalogue,
                                     const std::optional<std::string>& selected, std::size_t page) {
    const auto language = server.language();
    const auto items = build_quick_buy_editor_items(stats, catalogue, selected, page, language);
    (void)server.open_chest_gui(player, kQuickBuyEditorWindow,
                                editor_title(language == types::ServerLanguage::En), 6, items);
}

void open_quick_buy_editor_gui(ServerHandle& server, const Uuid& player,
                               const DizerazPlayerStats& stats,
                               std::span<const ShopCategoryDef> catalogue) {
    open_quick_buy_editor_gui_state(server, player, stats, catalogue, std::nullopt, 0);
}

void update_quick_buy_editor_gui_state(ServerHandle& server, const Uuid& player,
                                       const DizerazPlayerStats& stats,
                                       std::span<const ShopCategoryDef> catalogue,
                                       const std::optional<std::string>& selected,
                                       std::size_t page) {
    const auto items =
        build_quick_buy_editor_items(stats, catalogue, selected, page, server.language());
    (void)server.update_chest_gui(player, kQuickBuyEditorWindow, 6, items);
}

QuickBuyClick handle_quick_buy_editor_click(const Uuid& player, std::size_t slot,
                                            const std::optional<std::string>& selected,
                                            std::size_t page, DizerazPlayerStats& stats,
                                            std::span<const ShopCategoryDef> catalogue,
                                            ServerHandle& server) {
    const std::vector<ShopItemDef> pool = quick_buy_pool(catalogue);
    const std::size_t pages = quick_buy_page_count(pool.size());
    QuickBuyClick result{selected, std::min(page, pages - 1), false};
    if (slot == 8) {
        result.selected.reset();
    } else if (is_quick_slot(slot)) {
        if (!stats.quick_buy_customized && stats.quick_buy.empty())
            stats.quick_buy = default_quick_buy_layout();
        stats.quick_buy_customized = true;
        if (selected) {
            stats.quick_buy[slot] = *selected;
        } else {
            stats.quick_buy.erase(slot);
        }
        result.layout_changed = true;
    } else if (const auto n = pool_position(slot)) {
        const std::size_t position = result.page * kPageSize + *n;
        if (position < pool.size()) result.selected = pool[position].id;
    } else if (slot == 45) {
        if (result.page > 0) --result.page;
    } else if (slot == 53) {
        if (result.page + 1 < pages) ++result.page;
    }
    update_quick_buy_editor_gui_state(server, player, stats, catalogue, result.selected,
                                      result.page);
    return result;
}

}  // namespace orvane::dizeraz::shop
