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
#include "texts.hpp"

namespace orvane::dizeraz::shop {
namespace {

using dizeraz_api::ShopItemDef;
using dizeraz_api::strip_leading_color_codes;
using types::ItemStack;

// pool_window_slot has 16 places for a page, slots 36 to 44 and 46 to 52. A larger page would put
// its 17th entry on slot 53, where the next-page arrow goes.
constexpr std::size_t kPageSize = 16;

// These window slots double as the keys of the player's stored layout, so changing a number here
// also changes which saved entries are found.
constexpr std::array<std::size_t, 14> kQuickSlots{19, 20, 21, 22, 23, 24, 25,
                                                  28, 29, 30, 31, 32, 33, 34};

bool is_quick_slot(std::size_t slot) {
    return std::find(kQuickSlots.begin(), kQuickSlots.end(), slot) != kQuickSlots.end();
}

// Window slot of the page's n-th entry, 0 to 15.
std::size_t pool_window_slot(std::size_t n) {
    // The second row skips slot 45, which the previous-page arrow uses: n = 8 gives 44, n = 9
    // gives 46 and n = 15 gives 52.
    return n < 9 ? 36 + n : 37 + n;
}

// Inverse of pool_window_slot, so the two must change together: slot 46 gives position 9. A slot
// outside both rows gives nullopt. The result is a position on the page, and the caller adds the
// page offset.
std::optional<std::size_t> pool_position(std::size_t slot) {
    if (slot >= 36 && slot <= 44) return slot - 36;
    if (slot >= 46 && slot <= 52) return slot - 37;
    return std::nullopt;
}

// The pointer refers into the given pool and is good only while that vector lives unchanged. If an
// id occurs twice the first entry wins, and an unknown id gives null.
const ShopItemDef* find_in(const std::vector<ShopItemDef>& pool, const std::string& id) {
    for (const ShopItemDef& e : pool)
        if (e.id == id) return &e;
    return nullptr;
}

ItemStack entry_icon(const ShopItemDef& entry, std::string name, std::vector<std::string> lore) {
    return dressed(entry.item, name, lore, 38);
}

// The lines are copied into owned strings before use, so callers may pass views of temporary
// strings, which last until the call is over.
ItemStack named(const ItemStack& base, std::string_view name,
                std::initializer_list<std::string_view> lines) {
    const std::vector<std::string> lore(lines.begin(), lines.end());
    return dressed(base, name, lore, 0);
}

types::ChatComponent editor_title(bool english) {
    const types::ServerLanguage language = texts::language_of(english);
    return types::ChatComponent::text(texts::text("shop.quick_buy.quick_buy_editor").in(language))
        .color(types::ChatColor::DarkGray);
}

// Dropping the entry's own leading colours lets callers put theirs in front, such as green for a
// bound slot or yellow for a pool entry.
std::string plain_name(const ShopItemDef& e) {
    return std::string(strip_leading_color_codes(e.display_name));
}

}  // namespace

// Counting starts at index 1, so items of the first category are left out, and a catalogue with
// one category or none gives an empty pool. Entries keep catalogue order. The drawing code and the
// click handler both rebuild the pool this way, which is what makes a position on screen mean the
// same entry when it is clicked.
std::vector<ShopItemDef> quick_buy_pool(std::span<const ShopCategoryDef> catalogue) {
    std::vector<ShopItemDef> pool;
    for (std::size_t c = 1; c < catalogue.size(); ++c)
        pool.insert(pool.end(), catalogue[c].items.begin(), catalogue[c].items.end());
    return pool;
}

// Rounds up, so 16 entries need one page and 17 need two. An empty pool still counts as one page,
// because callers subtract 1 from the result and an unsigned zero would wrap around.
std::size_t quick_buy_page_count(std::size_t pool_size) {
    return std::max<std::size_t>(1, (pool_size + kPageSize - 1) / kPageSize);
}

// Computes the window's contents from its arguments alone and keeps no state. The caller supplies
// the selection and page each time. Row one holds the guide and the clear button, row two a
// divider, then come the Quick Buy slots, and the last two rows show one page of the pool with its
// arrows.
std::vector<ChestSlot> build_quick_buy_editor_items(const DizerazPlayerStats& stats,
                                                    std::span<const ShopCategoryDef> catalogue,
                                                    const std::optional<std::string>& selected,
                                                    std::size_t page,
                                                    types::ServerLanguage language) {
    const bool english = language == types::ServerLanguage::En;
    const QuickBuyLayout layout = layout_in_force(stats);
    const std::vector<ShopItemDef> pool = quick_buy_pool(catalogue);
    const std::size_t pages = quick_buy_page_count(pool.size());
    // A page past the end shows the last one, so page 5 of 2 becomes index 1. The click handler
    // clamps in the same way, which keeps clicks matched to what is drawn.
    page = std::min(page, pages - 1);
    std::vector<ChestSlot> out;

    for (std::uint32_t slot = 9; slot <= 17; ++slot) {
        out.push_back(
            {slot, named(ItemStack{160, 1, 7, std::nullopt}, "§8 ",
                         {texts::text("shop.quick_buy.top_guide_clear_mode").in(language),
                          texts::text("shop.quick_buy.below_quick_buy_slots").in(language)})});
    }

    // A selected id that the pool doesn't contain gives null here, and slot 4 then shows the guide
    // instead of an item.
    const ShopItemDef* chosen = selected ? find_in(pool, *selected) : nullptr;
    if (chosen != nullptr) {
        out.push_back(
            {4, entry_icon(
                    *chosen,
                    texts::text("shop.quick_buy.selected").format(language, plain_name(*chosen)),
                    {cost_line(chosen->currency, chosen->price, english),
                     std::string(texts::text("shop.quick_buy.click_a_quick_buy").in(language))})});
    } else {
        out.push_back(
            {4, named(ItemStack{339, 1, 0, std::nullopt},
                      texts::text("shop.quick_buy.quick_buy_guide").in(language),
                      {std::string(texts::text("shop.quick_buy.1_click_an_item").in(language)),
                       texts::text("shop.quick_buy.2_click_a_quick").in(language),
                       std::string(texts::text("shop.quick_buy.3_click_the_red").in(language))})});
    }

    out.push_back(
        {8,
         named(ItemStack{351, 1, 1, std::nullopt},
               texts::text("shop.quick_buy.clear_slot_mode").in(language),
               {std::string(texts::text("shop.quick_buy.click_to_deselect_current").in(language)),
                std::string(texts::text("shop.quick_buy.then_click_any_quick").in(language))})});

    for (std::size_t slot : kQuickSlots) {
        const auto bound = layout.find(slot);
        // A slot bound to an id that the pool doesn't contain is drawn like an unbound one, but
        // its binding stays in the player's stats.
        const ShopItemDef* entry = bound != layout.end() ? find_in(pool, bound->second) : nullptr;
        if (entry != nullptr) {
            // The last lore line follows what the click handler will do: with a selection the
            // click replaces this entry, without one it clears the slot.
            out.push_back(
                {static_cast<std::uint32_t>(slot),
                 entry_icon(
                     *entry, "§a" + plain_name(*entry),
                     {cost_line(entry->currency, entry->price, english), "",
                      selected
                          ? std::string(
                                texts::text("shop.quick_buy.click_to_replace_with").in(language))
                          : std::string(
                                texts::text("shop.quick_buy.click_to_clear_this").in(language))})});
        } else {
            out.push_back(
                {static_cast<std::uint32_t>(slot),
                 named(ItemStack{160, 1, 14, std::nullopt},
                       texts::text("shop.quick_buy.empty_slot").in(language),
                       {std::string(texts::text("shop.quick_buy.no_item_assigned").in(language)),
                        std::string(
                            texts::text("shop.quick_buy.pick_an_item_below").in(language))})});
        }
    }

    // The second condition ends a partly filled last page. With 20 entries, page index 1 draws n =
    // 0 to 3, which are pool positions 16 to 19, and the remaining slots get no item.
    for (std::size_t n = 0; n < kPageSize && page * kPageSize + n < pool.size(); ++n) {
        const ShopItemDef& entry = pool[page * kPageSize + n];
        // Matching is by id and not by position, so the selection stays marked when the player
        // pages away and comes back.
        const bool is_selected = selected && entry.id == *selected;
        out.push_back(
            {static_cast<std::uint32_t>(pool_window_slot(n)),
             entry_icon(
                 entry, is_selected ? "§a§l✔ " + plain_name(entry) : "§e" + plain_name(entry),
                 {cost_line(entry.currency, entry.price, english), "",
                  is_selected
                      ? std::string(
                            texts::text("shop.quick_buy.selected_click_a_quick").in(language))
                      : std::string(texts::text("shop.quick_buy.click_to_select").in(language))})});
    }

    // Pages count from zero in the code and from one on screen, so index 0 of 3 passes 1 and 3 to
    // the text.
    const std::string page_line =
        texts::text("shop.quick_buy.page").format(language, page + 1, pages);
    // An arrow is drawn only when there is a page on that side. The click handler repeats both
    // tests, so clicking the bare slot leaves the page as it is.
    if (page > 0)
        out.push_back(
            {45, named(ItemStack{262, 1, 0, std::nullopt},
                       texts::text("shop.quick_buy.previous_page").in(language), {page_line})});
    if (page + 1 < pages)
        out.push_back(
            {53, named(ItemStack{262, 1, 0, std::nullopt},
                       texts::text("shop.quick_buy.next_page").in(language), {page_line})});
    return out;
}

// The language is read once and used for both items and title, so the two agree. Slots go up to
// 53, which is why the window needs six rows of nine.
void open_quick_buy_editor_gui_state(ServerHandle& server, const Uuid& player,
                                     const DizerazPlayerStats& stats,
                                     std::span<const ShopCategoryDef> catalogue,
                                     const std::optional<std::string>& selected, std::size_t page) {
    const auto language = server.language();
    const auto items = build_quick_buy_editor_items(stats, catalogue, selected, page, language);
    (void)server.open_chest_gui(player, kQuickBuyEditorWindow,
                                editor_title(language == types::ServerLanguage::En), 6, items);
}

// A fresh editor starts on the first page with nothing selected.
void open_quick_buy_editor_gui(ServerHandle& server, const Uuid& player,
                               const DizerazPlayerStats& stats,
                               std::span<const ShopCategoryDef> catalogue) {
    open_quick_buy_editor_gui_state(server, player, stats, catalogue, std::nullopt, 0);
}

// Redraws the contents of the editor window under the same window id and row count that opening
// used. No title is passed.
void update_quick_buy_editor_gui_state(ServerHandle& server, const Uuid& player,
                                       const DizerazPlayerStats& stats,
                                       std::span<const ShopCategoryDef> catalogue,
                                       const std::optional<std::string>& selected,
                                       std::size_t page) {
    const auto items =
        build_quick_buy_editor_items(stats, catalogue, selected, page, server.language());
    (void)server.update_chest_gui(player, kQuickBuyEditorWindow, 6, items);
}

// Applies one click and redraws. Selection and page live with the caller, who must keep the
// returned values and pass them to the next click. The stats are edited in place, and
// layout_changed tells the caller that a Quick Buy slot was clicked, even if the entry there ended
// up the same. A click on a slot with no role changes nothing but still redraws.
QuickBuyClick handle_quick_buy_editor_click(const Uuid& player, std::size_t slot,
                                            const std::optional<std::string>& selected,
                                            std::size_t page, DizerazPlayerStats& stats,
                                            std::span<const ShopCategoryDef> catalogue,
                                            ServerHandle& server) {
    const std::vector<ShopItemDef> pool = quick_buy_pool(catalogue);
    const std::size_t pages = quick_buy_page_count(pool.size());
    QuickBuyClick result{selected, std::min(page, pages - 1), false};
    // Clears only the selection. The next click on a Quick Buy slot then takes the erase branch
    // below.
    if (slot == 8) {
        result.selected.reset();
    } else if (is_quick_slot(slot)) {
        // The first edit copies the default layout in before changing it. Without this the stored
        // layout would hold only the slot just clicked. The flag matters for players who have
        // cleared every slot: their empty layout is deliberate and must not be filled again.
        if (!stats.quick_buy_customized && stats.quick_buy.empty())
            stats.quick_buy = default_quick_buy_layout();
        stats.quick_buy_customized = true;
        if (selected) {
            // The selection is kept after the assignment, so the same item can be put in several
            // slots with one click each.
            stats.quick_buy[slot] = *selected;
        } else {
            // Erasing a slot that has no entry does nothing.
            stats.quick_buy.erase(slot);
        }
        result.layout_changed = true;
    } else if (const auto n = pool_position(slot)) {
        // For example, window slot 46 on page index 1 is 16 + 9 = 25, the 26th pool entry.
        const std::size_t position = result.page * kPageSize + *n;
        // A click beyond the last entry of a short page keeps the old selection.
        if (position < pool.size()) result.selected = pool[position].id;
    } else if (slot == 45) {
        if (result.page > 0) --result.page;
    } else if (slot == 53) {
        if (result.page + 1 < pages) ++result.page;
    }
    // This must come after the changes above, since it draws the updated stats and the new
    // selection and page, not the ones passed in.
    update_quick_buy_editor_gui_state(server, player, stats, catalogue, result.selected,
                                      result.page);
    return result;
}

}  // namespace orvane::dizeraz::shop
