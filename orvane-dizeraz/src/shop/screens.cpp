// Drawing the Item Shop window.
#include "orvane/dizeraz/shop/screens.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "dressing.hpp"
#include "orvane/dizeraz/arena/effects.hpp"
#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz/shop/currency.hpp"
#include "orvane/dizeraz_api/models/arena_config.hpp"
#include "texts.hpp"

namespace orvane::dizeraz::shop {
namespace {

using dizeraz_api::strip_leading_color_codes;
using types::ItemStack;

bool english_of(ServerHandle& server) {
    return server.language() == types::ServerLanguage::En;
}

// Tabs may stand only in the top or bottom row. A category placed elsewhere gets no tab, though it
// can still be viewed by its id.
bool shows_tab(std::size_t slot) {
    return slot <= 8 || (slot >= 45 && slot <= 53);
}

// The pointer refers into the caller's catalogue, so it must not outlive it. The first match wins,
// and an unknown id gives null, which callers have to handle.
const ShopCategoryDef* find_category(std::span<const ShopCategoryDef> catalogue,
                                     std::string_view id) {
    for (const auto& c : catalogue)
        if (c.id == id) return &c;
    return nullptr;
}

// Open entries are judged by what the player can pay. Owned and Maxed override the price in both
// the name's colour and the status line.
enum class Standing : std::uint8_t { Open, Owned, Maxed };

// Armour is compared with >=, so a better set also covers the lesser ones: armor_tier 2 marks
// chainmail and iron as Owned and leaves diamond Open. The two tools have a single entry each that
// counts as Maxed from tier 4. Ids not named here are Open, so a new permanent item needs its own
// line.
Standing standing(std::string_view id, const PermanentGear& gear) {
    if (id == "shears") return gear.has_shears != 0 ? Standing::Owned : Standing::Open;
    if (id == "chainmail_armor") return gear.armor_tier >= 1 ? Standing::Owned : Standing::Open;
    if (id == "iron_armor") return gear.armor_tier >= 2 ? Standing::Owned : Standing::Open;
    if (id == "diamond_armor") return gear.armor_tier >= 3 ? Standing::Owned : Standing::Open;
    if (id == "pickaxe_upgrade") return gear.pickaxe_tier >= 4 ? Standing::Maxed : Standing::Open;
    if (id == "axe_upgrade") return gear.axe_tier >= 4 ? Standing::Maxed : Standing::Open;
    return Standing::Open;
}

// Appends the entry's own lore without its cost lines; plain lines in gray.
void append_shown_lore(std::vector<std::string>& out, const std::vector<std::string>& lore) {
    for (const std::string& line : lore) {
        // Only the tests use the stripped text. The line that gets appended keeps its colours.
        const std::string_view plain = strip_leading_color_codes(line);
        // The caller has already written a cost line in the viewer's language, so one stored in
        // the lore would show the price twice.
        if (plain.starts_with("价格：") || plain.starts_with("Cost:")) continue;
        // Empty lines pass through as spacers, and a line with a colour code anywhere in it is
        // left as it was written.
        if (line.empty() || line.find("§") != std::string::npos) {
            out.push_back(line);
        } else {
            out.push_back("§7" + line);
        }
    }
}

// The lore is passed as a span of one element over the local string, which therefore has to stay
// alive until dressed returns.
ItemStack pane(std::int16_t damage, std::string_view name, std::string_view lore) {
    const std::string line(lore);
    return dressed(ItemStack{160, 1, damage, std::nullopt}, name, {&line, 1}, 0);
}

// The slots an entry without a slot of its own takes, in order.
constexpr std::array<std::size_t, 30> kCursorSlots{19, 20, 21, 22, 23, 24, 25, 28, 29, 30,
                                                   31, 32, 33, 34, 37, 38, 39, 40, 41, 42,
                                                   43, 45, 46, 47, 48, 49, 50, 51, 52, 53};

}  // namespace

// With an unknown category the shop's own word stands on both sides of the dash.
types::ChatComponent shop_title(std::string_view category_id,
                                std::span<const ShopCategoryDef> catalogue, bool english) {
    const types::ServerLanguage language = texts::language_of(english);
    const std::string_view word = texts::text("shop.screens.item_shop").in(language);
    const ShopCategoryDef* category = find_category(catalogue, category_id);
    return types::ChatComponent::text(
               fmt::format("{} - {}", word,
                           category ? std::string_view(category->display_name) : word))
        .color(types::ChatColor::DarkGray);
}

// Builds the contents in three parts: category tabs, the divider row, then the viewed category's
// entries. It reads the player's currencies but buys nothing. An unknown category id still gives
// the tabs and the divider, so the player can move on to a real category.
std::vector<ChestSlot> build_shop_gui_items(ServerHandle& server, const Uuid& player,
                                            std::string_view category_id, const PermanentGear& gear,
                                            std::span<const ShopCategoryDef> catalogue) {
    const bool english = english_of(server);
    const types::ServerLanguage language = server.language();
    std::vector<ChestSlot> out;
    const ShopCategoryDef* viewed = find_category(catalogue, category_id);

    for (const ShopCategoryDef& c : catalogue) {
        if (!shows_tab(c.slot)) continue;
        // The name's own leading colours are removed because the title adds its own, depending on
        // whether the tab is on view.
        const std::string name(strip_leading_color_codes(c.display_name));
        const bool on_view = c.id == category_id;
        const std::string title = on_view
                                      ? texts::text("shop.screens.viewing").format(language, name)
                                      : fmt::format("§e§l{}", name);
        const std::string_view lore =
            on_view ? texts::text("shop.screens.currently_viewing").in(language)
                    : texts::text("shop.screens.click_to_view_category").in(language);
        const std::string line(lore);
        out.push_back(
            ChestSlot{static_cast<std::uint32_t>(c.slot), dressed(c.icon, title, {&line, 1}, 127)});
    }

    // The marked pane is the one directly below the viewed tab, so a tab in slot 2 marks slot 11.
    // Tabs in the bottom row and unknown categories mark none.
    const std::optional<std::size_t> marked =
        viewed && viewed->slot < 9 ? std::optional<std::size_t>(viewed->slot + 9) : std::nullopt;
    for (std::uint32_t slot = 9; slot <= 17; ++slot) {
        // An empty optional never equals a number, so with nothing to mark every pane takes the
        // plain branch.
        if (marked == slot) {
            out.push_back(
                {slot, pane(5, texts::text("shop.screens.selected_category").in(language),
                            texts::text("shop.screens.items_in_this_category").in(language))});
        } else {
            out.push_back(
                {slot, pane(7, "§8 ", texts::text("shop.screens.categories_items").in(language))});
        }
    }
    if (viewed == nullptr) return out;

    // Counted once for the whole window, so each entry is compared with the same amounts.
    const auto held = count_all_currencies(server, player);
    // Counts the cursor slots used so far. Entries with a slot of their own don't advance it.
    std::size_t next = 0;
    out.reserve(out.size() + viewed->items.size());
    for (const dizeraz_api::ShopItemDef& entry : viewed->items) {
        std::size_t slot = 0;
        if (entry.slot) {
            // 53 is the last slot of a six-row window, and an entry beyond it is skipped.
            if (*entry.slot > 53) continue;
            slot = *entry.slot;
        } else {
            // Skips the entry but carries on with the loop, because a later entry may name its own
            // slot and still be shown.
            if (next >= kCursorSlots.size()) continue;
            slot = kCursorSlots[next++];
        }
        const Standing state = standing(entry.id, gear);
        const std::size_t have = held[entry.currency.to_u8()];
        // Red is the default, for an Open entry the player can't pay for. Maxed gives gold
        // whatever the player holds, and Owned gives green even without the money.
        const char* colour = "§c";
        if (state == Standing::Maxed) {
            colour = "§6";
        } else if (have >= entry.price || state == Standing::Owned) {
            colour = "§a";
        }
        std::vector<std::string> lore;
        // The 4 covers the lines added around the entry's lore: cost, blank line, status and
        // sneak-click hint.
        lore.reserve(entry.lore.size() + 4);
        lore.push_back(cost_line(entry.currency, entry.price, english));
        append_shown_lore(lore, entry.lore);
        lore.emplace_back();
        const std::string currency(entry.currency.display_name(english));
        if (state == Standing::Maxed) {
            lore.emplace_back(texts::text("shop.screens.maxed").in(language));
        } else if (state == Standing::Owned) {
            lore.emplace_back(texts::text("shop.screens.unlocked").in(language));
        } else if (have < entry.price) {
            // The subtraction is reached only when have is below the price, so the unsigned result
            // can't wrap. A price of 10 with 4 held asks for 6 more.
            lore.push_back(texts::text("shop.screens.not_enough_need_more")
                               .format(language, currency, entry.price - have));
        } else {
            lore.emplace_back(texts::text("shop.screens.click_to_purchase").in(language));
        }
        // The Quick Buy category offers removal, since its entries are already there, and the
        // other categories offer adding.
        if (viewed->id == kQuickBuyCategory) {
            lore.emplace_back(texts::text("shop.screens.sneak_click_to_remove").in(language));
        } else {
            lore.emplace_back(texts::text("shop.screens.sneak_click_to_add").in(language));
        }
        const std::string name =
            colour + std::string(strip_leading_color_codes(entry.display_name));
        out.push_back(
            ChestSlot{static_cast<std::uint32_t>(slot), dressed(entry.item, name, lore, 38)});
    }
    return out;
}

// Used to show the window with its title. The six rows must cover the highest slot the builder can
// emit, 53.
void open_shop_gui(ServerHandle& server, const Uuid& player, std::string_view category_id,
                   const PermanentGear& gear, std::span<const ShopCategoryDef> catalogue) {
    const auto items = build_shop_gui_items(server, player, category_id, gear, catalogue);
    (void)server.open_chest_gui(player, kItemShopWindow,
                                shop_title(category_id, catalogue, english_of(server)), 6, items);
}

// Rebuilds the items in full, so a purchase shows up in colours, status lines and missing amounts.
// The title is not part of this call.
void update_shop_gui(ServerHandle& server, const Uuid& player, std::string_view category_id,
                     const PermanentGear& gear, std::span<const ShopCategoryDef> catalogue) {
    const auto items = build_shop_gui_items(server, player, category_id, gear, catalogue);
    (void)server.update_chest_gui(player, kItemShopWindow, 6, items);
}

}  // namespace orvane::dizeraz::shop
