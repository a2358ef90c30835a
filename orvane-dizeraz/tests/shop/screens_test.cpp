// The Item Shop window: golden screens in both languages and the rules of
// tabs, panes, placement and status lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz/shop/screens.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "shop_test_support.hpp"

namespace orvane::dizeraz::shop {
namespace {

using testkit::FakeServer;
using types::ItemStack;

// Reads the language from the server at the time of the call, so a test that switches languages
// has to build the catalogue again afterwards. The team is Red throughout, and gear defaults to
// none.
std::vector<ShopCategoryDef> catalogue_for(FakeServer& s, const Uuid& p, PermanentGear gear = {}) {
    return build_shop_categories_localized(p, TeamColor::Red, gear,
                                           dizeraz_api::DizerazPlayerStats{}, {}, {}, s.language());
}

// Returns a pointer into the given vector, or null when no pair uses the slot. It scans to the end
// instead of stopping at the first match, because one slot may occur twice. The pointer must not
// be used after the vector is reassigned.
const ItemStack* at(const std::vector<ChestSlot>& items, std::uint32_t slot) {
    const ItemStack* found = nullptr;
    for (const auto& c : items)
        if (c.slot == slot) found = &c.item;  // later pairs win
    return found;
}

TEST(ShopScreenTest, GoldenScreens) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    s.set_slot_direct(p, 9, ItemStack{265, 12, 0, std::nullopt});
    s.set_slot_direct(p, 10, ItemStack{266, 3, 0, std::nullopt});
    const PermanentGear gear{1, 1, 4, 0};
    auto c = catalogue_for(s, p, gear);
    testing::expect_golden("screen_quick_buy_zh.txt",
                           testing::describe(build_shop_gui_items(s, p, "quick_buy", gear, c)));
    s.set_language(types::ServerLanguage::En);
    // The texts are fixed when the catalogue is built, so the Chinese one cannot serve the English
    // screen.
    c = catalogue_for(s, p, gear);
    testing::expect_golden("screen_tools_en.txt",
                           testing::describe(build_shop_gui_items(s, p, "tools", gear, c)));
}

TEST(ShopScreenTest, OpensWindowOneWithItsTitle) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    s.set_language(types::ServerLanguage::En);
    const auto c = catalogue_for(s, p);
    open_shop_gui(s, p, "blocks", {}, c);
    const auto w = s.open_window(p);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->id, 1);
    EXPECT_EQ(w->slots.size(), 54U);
    EXPECT_EQ(w->title->to_plain_text(), "Item Shop - Blocks");
    EXPECT_EQ(w->title->color(), types::ChatColor::DarkGray);
    // An unknown category id has no name of its own, so the shop's name fills both halves of the
    // title. The false asks for Chinese even though this catalogue is English.
    EXPECT_EQ(shop_title("nothing", c, false).to_plain_text(), "物品商店 - 物品商店");
    // The pane under the tab on view.
    EXPECT_EQ(w->slots[10]->damage, 5);
    // Slot 9 is one column to the left of the tab on view, so its pane keeps the other damage
    // value.
    EXPECT_EQ(w->slots[9]->damage, 7);
    s.close_window(p, 0);
    // An update after the close must not bring the window back.
    update_shop_gui(s, p, "blocks", {}, c);
    EXPECT_FALSE(s.open_window(p).has_value());
}

TEST(ShopScreenTest, StatusAndNameColours) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    s.set_language(types::ServerLanguage::En);
    s.set_slot_direct(p, 9, ItemStack{265, 4, 0, std::nullopt});  // exactly the wool's price
    const PermanentGear gear{0, 3, 4, 0};
    const auto c = catalogue_for(s, p, gear);
    auto items = build_shop_gui_items(s, p, "blocks", gear, c);
    // Four iron against a price of four: an exact amount counts as enough, so the name turns
    // green.
    EXPECT_EQ(at(items, 19)->display_name(), "§aWool");
    EXPECT_EQ(at(items, 19)->lore().at(3), "§eClick to purchase!");
    EXPECT_EQ(at(items, 19)->hide_flags(), 38);
    EXPECT_EQ(at(items, 20)->display_name(), "§cHardened Clay");
    // The clay costs 12 and the player holds 4, so the line must name the missing 8, not the full
    // price.
    EXPECT_EQ(at(items, 20)->lore().at(3), "§cNot enough Iron! Need 8 more Iron");
    items = build_shop_gui_items(s, p, "armor", gear, c);
    for (std::uint32_t slot : {19U, 20U, 21U}) {
        // The section sign takes two bytes in UTF-8, so the prefix with its colour letter is three
        // bytes long.
        EXPECT_EQ(at(items, slot)->display_name().value().substr(0, 3), "§a");
        EXPECT_EQ(at(items, slot)->lore().at(3), "§a✔ UNLOCKED");
    }
    items = build_shop_gui_items(s, p, "tools", gear, c);
    EXPECT_EQ(at(items, 20)->display_name(), "§6Diamond Pickaxe (Efficiency III)");
    // Gear at its last tier gets its own colour and status in place of the price check, although
    // the player holds only four iron.
    EXPECT_EQ(at(items, 20)->lore().at(3), "§6✔ MAXED");
    EXPECT_EQ(at(items, 20)->lore().at(4), "§7Sneak + Click to add to Quick Buy");
}

TEST(ShopScreenTest, PlacementAndExtensionLore) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    s.set_language(types::ServerLanguage::En);
    ShopCategoryDef big{"pile", "§bPile", {}, ItemStack{1, 1, 0, std::nullopt}, 30};
    for (int i = 0; i < 32; ++i) {
        dizeraz_api::ShopItemDef item;
        item.id = "x" + std::to_string(i);
        // The extension's own colour and bold codes are dropped from the name and replaced by the
        // status colour, which is red here because the player holds nothing.
        item.display_name = "§e§lItem";
        item.item = ItemStack{1, 1, 0, std::nullopt};
        item.price = 9;
        // Both price lines, the Chinese and the English one, must vanish in favour of a single
        // line built from price and currency. Uncoloured text gains grey, while empty and already
        // coloured lines pass through unchanged.
        item.lore = {"§7价格：§f9 铁锭", "Cost: 9 Iron", "plain", "", "§bcoloured"};
        big.items.push_back(item);
    }
    big.items[0].slot = 60;  // not shown
    big.items[1].slot = 3;   // over a tab
    std::vector<ShopCategoryDef> c = catalogue_for(s, p);
    c.push_back(big);
    const auto items = build_shop_gui_items(s, p, "pile", {}, c);
    // A tab slot outside the tab rows gets no tab.
    EXPECT_TRUE(std::none_of(items.begin(), items.end(), [](const ChestSlot& e) {
        return e.item.display_name().value_or("").starts_with("§a§lPile");
    }));
    // Slot 3 already holds a tab. The item comes later in the list and therefore covers it.
    EXPECT_EQ(at(items, 3)->display_name(), "§cItem");
    EXPECT_EQ(at(items, 45)->display_name(), "§cItem");  // the 22nd entry without a slot
    // With the 22nd entry at slot 45, the last nine of the 30 entries without a slot fill 45 to
    // 53, the end of the window.
    EXPECT_NE(at(items, 53), nullptr);
    const auto lore = at(items, 19)->lore();
    // The order is fixed: price line, the extension's lines, a blank, the status, then the hint.
    // Nine iron are missing because the inventory is empty.
    EXPECT_EQ(lore, (std::vector<std::string>{"§7Cost: §f9 Iron", "§7plain", "", "§bcoloured", "",
                                              "§cNot enough Iron! Need 9 more Iron",
                                              "§7Sneak + Click to add to Quick Buy"}));
    const std::size_t shown =
        static_cast<std::size_t>(std::count_if(items.begin(), items.end(), [](const ChestSlot& e) {
            return e.item.display_name() == "§cItem";
        }));
    EXPECT_EQ(shown, 31U);  // 30 by the cursor and one at its own slot 3
}

}  // namespace
}  // namespace orvane::dizeraz::shop
