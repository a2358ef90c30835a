// The Quick Buy editor: its window, binding and clearing slots, paging.
#include <gtest/gtest.h>

#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz/shop/quick_buy.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "shop_test_support.hpp"

namespace orvane::dizeraz::shop {
namespace {

using testkit::FakeServer;
using types::ItemStack;

// A catalogue whose pool holds `n` entries: one category after Quick Buy.
std::vector<ShopCategoryDef> pool_of(std::size_t n) {
    // The pool is taken from the categories after the first. Index 0 is Quick Buy itself and stays
    // without items.
    std::vector<ShopCategoryDef> c(2);
    c[0].id = "quick_buy";
    for (std::size_t i = 0; i < n; ++i) {
        dizeraz_api::ShopItemDef e;
        e.id = "e" + std::to_string(i);
        e.display_name = "§bEntry " + std::to_string(i);
        e.item = ItemStack{1, 1, 0, std::nullopt};
        c[1].items.push_back(e);
    }
    return c;
}

// Finds a window slot by number, or null if the window leaves that slot empty. The pointer leads
// into the given vector, so it is valid only while that vector is alive and unchanged.
const ItemStack* at(const std::vector<ChestSlot>& items, std::uint32_t slot) {
    for (const auto& c : items)
        if (c.slot == slot) return &c.item;
    return nullptr;
}

// Draws the second page, since pages count from zero, with an item selected that does not have to
// be on it.
TEST(QuickBuyEditorTest, GoldenWindow) {
    const auto c = build_shop_categories_localized(Uuid{}, TeamColor::Red, {},
                                                   dizeraz_api::DizerazPlayerStats{}, {}, {},
                                                   types::ServerLanguage::En);
    testing::expect_golden("quick_buy_editor_en.txt",
                           testing::describe(build_quick_buy_editor_items(
                               dizeraz_api::DizerazPlayerStats{}, c, std::string("tnt"), 1,
                               types::ServerLanguage::En)));
}

TEST(QuickBuyEditorTest, FirstBindingCopiesTheDefaultLayout) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    const auto c =
        build_shop_categories(p, TeamColor::Red, {}, dizeraz_api::DizerazPlayerStats{}, {}, {});
    DizerazPlayerStats stats;
    open_quick_buy_editor_gui(s, p, stats, c);
    ASSERT_EQ(s.open_window(p)->id, 3);
    // No language was set on this server, so the title is in the default, Chinese.
    EXPECT_EQ(s.open_window(p)->title->to_plain_text(), "快捷购买配置");

    // Slot 36 is the first place of the pool and holds the first entry, wool. Selecting changes
    // only the returned state, which the caller must pass back in with the next click.
    auto click = handle_quick_buy_editor_click(p, 36, std::nullopt, 0, stats, c, s);
    EXPECT_EQ(click.selected, "wool");
    EXPECT_FALSE(click.layout_changed);
    // The stats have no layout yet, so the 14 default entries are copied in first and slot 20 is
    // then overwritten. The size stays 14, and slot 21 keeps its default.
    click = handle_quick_buy_editor_click(p, 20, click.selected, click.page, stats, c, s);
    EXPECT_TRUE(click.layout_changed);
    EXPECT_EQ(click.selected, "wool");  // the selection stays
    EXPECT_TRUE(stats.quick_buy_customized);
    EXPECT_EQ(stats.quick_buy.size(), 14U);
    EXPECT_EQ(stats.quick_buy.at(20), "wool");
    EXPECT_EQ(stats.quick_buy.at(21), "chainmail_armor");
    // Slot 8 clears the selection and leaves the layout alone.
    click = handle_quick_buy_editor_click(p, 8, click.selected, 0, stats, c, s);
    EXPECT_FALSE(click.selected.has_value());
    // With nothing selected, a click on a bound slot removes its entry.
    click = handle_quick_buy_editor_click(p, 21, std::nullopt, 0, stats, c, s);
    EXPECT_FALSE(stats.quick_buy.contains(21));
    // The click handler has already redrawn the open window, so slot 21 now shows the marker for
    // an empty slot.
    const auto w = s.open_window(p);
    EXPECT_EQ(w->slots[21]->item_id, 160);
    EXPECT_EQ(w->slots[21]->damage, 14);
}

TEST(QuickBuyEditorTest, ALayoutWrittenElsewhereIsKept) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    const auto c = pool_of(3);
    DizerazPlayerStats stats;
    // The layout has entries but the customised flag was never set. Binding must add to it without
    // copying the defaults over it.
    stats.quick_buy = {{19, "e2"}, {25, "gone"}};
    handle_quick_buy_editor_click(p, 28, std::string("e1"), 0, stats, c, s);
    // The entry with the unknown id survives: editing one slot does not tidy up the others.
    EXPECT_EQ(stats.quick_buy,
              (std::map<std::size_t, std::string>{{19, "e2"}, {25, "gone"}, {28, "e1"}}));
    const auto items = build_quick_buy_editor_items(stats, c, std::string("gone_too"), 0,
                                                    types::ServerLanguage::Zh);
    EXPECT_EQ(at(items, 4)->item_id, 339);  // an unknown selection shows the guide
    EXPECT_EQ(at(items, 25)->damage, 14);   // an unknown bound id shows as empty
    EXPECT_EQ(at(items, 19)->lore().back(), "§e点击替换为当前选中商品");
}

// A page holds 16 entries, nine in slots 36 to 44 and seven in 46 to 52. Slots 45 and 53 are kept
// for the back and forward buttons, and each appears only if there is a page to go to.
TEST(QuickBuyEditorTest, Pages) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    DizerazPlayerStats stats;
    // Sixteen entries fill one page exactly, so the last place is used and neither button is
    // drawn.
    auto items = build_quick_buy_editor_items(stats, pool_of(16), std::nullopt, 0,
                                              types::ServerLanguage::En);
    EXPECT_EQ(at(items, 45), nullptr);
    EXPECT_EQ(at(items, 53), nullptr);
    EXPECT_NE(at(items, 52), nullptr);

    const auto c = pool_of(17);
    // Page 9 does not exist with 17 entries. It is brought back to the last page, which holds only
    // entry 16.
    items = build_quick_buy_editor_items(stats, c, std::nullopt, 9, types::ServerLanguage::En);
    EXPECT_EQ(at(items, 36)->display_name(), "§eEntry 16");  // a stored page past the end
    EXPECT_EQ(at(items, 37), nullptr);
    EXPECT_EQ(at(items, 45)->lore(), std::vector<std::string>{"§7Page 2/2"});
    EXPECT_EQ(at(items, 53), nullptr);

    auto click = handle_quick_buy_editor_click(p, 53, std::nullopt, 0, stats, c, s);
    EXPECT_EQ(click.page, 1U);
    // Already on the last page, so the forward slot has no effect.
    click = handle_quick_buy_editor_click(p, 53, std::nullopt, 1, stats, c, s);
    EXPECT_EQ(click.page, 1U);
    // Slot 40 on the second page would be entry 16 + 4 = 20, and the pool ends at 16.
    click = handle_quick_buy_editor_click(p, 40, std::nullopt, 1, stats, c, s);
    EXPECT_FALSE(click.selected.has_value());  // past the last entry
    // One redraw for each of the three clicks so far, including the two that changed nothing.
    EXPECT_EQ(s.call_count("update_chest_gui"), 3U);
    click = handle_quick_buy_editor_click(p, 36, std::nullopt, 1, stats, c, s);
    EXPECT_EQ(click.selected, "e16");
    // Turning the page keeps the selection, so an entry from one page can be bound while another
    // is shown.
    click = handle_quick_buy_editor_click(p, 45, click.selected, 1, stats, c, s);
    EXPECT_EQ(click.page, 0U);
    // Slot 45 is skipped in the count, so 46 is entry 9 of the first page, and it replaces the
    // earlier selection.
    click = handle_quick_buy_editor_click(p, 46, click.selected, 0, stats, c, s);
    EXPECT_EQ(click.selected, "e9");
}

}  // namespace
}  // namespace orvane::dizeraz::shop
