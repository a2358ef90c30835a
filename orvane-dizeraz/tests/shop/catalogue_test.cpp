// The catalogue in both languages (golden), tool tiers, team colours, plug-in
// categories and items, and the Quick Buy page.
#include <gtest/gtest.h>

#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/testkit/peers.hpp"
#include "shop_test_support.hpp"

namespace orvane::dizeraz::shop {
namespace {

using dizeraz_api::DizerazPlayerStats;

// The viewer is only passed through to the category builder. The one provider in these tests
// ignores it, so an arbitrary fixed id is enough.
const Uuid kViewer = Uuid::from_u64s(1, 2);

// Builds a minimal plug-in item. With no slot given, the catalogue has to place the item itself;
// with a slot, the tests expect that slot to be kept. The currency stays at its default because
// only placement is checked here.
ShopItemDef extension(std::string id, std::string category, std::optional<std::size_t> slot = {}) {
    ShopItemDef d;
    d.id = std::move(id);
    d.category = std::move(category);
    d.display_name = "Orvane " + d.id;
    d.item = types::ItemStack{1, 1, 0, std::nullopt};
    d.slot = slot;
    d.price = 2;
    return d;
}

// A provider whose tab is the same for whichever player and team asks, so the tests can tell what
// the catalogue builder changed from what the provider supplied.
class FixedProvider : public ShopCategoryProvider {
public:
    explicit FixedProvider(ShopCategoryDef def) : def_(std::move(def)) {}
    ShopCategoryDef category_for(const Uuid&, TeamColor) override { return def_; }
    // Answers false, meaning not handled. The tests here build catalogues and buy nothing.
    common::Result<bool> handle_purchase(std::string_view, const Uuid&, std::string_view,
                                         plugin::ServerHandle&) override {
        return false;
    }

private:
    ShopCategoryDef def_;
};

// Shortens the builder call: each test names only the inputs it cares about, and the rest stand
// for a Red player with no gear, no saved layout and no plug-ins.
std::vector<ShopCategoryDef> catalogue(ServerLanguage language, TeamColor team = TeamColor::Red,
                                       PermanentGear gear = {},
                                       DizerazPlayerStats stats = DizerazPlayerStats{},
                                       std::vector<ShopItemDef> items = {},
                                       std::vector<std::shared_ptr<ShopCategoryProvider>> p = {}) {
    return build_shop_categories_localized(kViewer, team, gear, stats, items, p, language);
}

// The two goldens differ in more than language. The Chinese one shows a Red player without gear,
// the English one a Blue player with some of each gear, so both the starting entries and the
// upgraded ones are pinned.
TEST(CatalogueTest, GoldenInBothLanguages) {
    testing::expect_golden("catalogue_zh.txt", testing::describe(catalogue(ServerLanguage::Zh)));
    testing::expect_golden("catalogue_en.txt",
                           testing::describe(catalogue(ServerLanguage::En, TeamColor::Blue,
                                                       PermanentGear{1, 2, 3, 1})));
}

TEST(CatalogueTest, TeamColoursAndToolTiers) {
    const auto red = catalogue(ServerLanguage::En);
    // Index 1 is the blocks tab, right after Quick Buy at index 0. Its icon takes the team's
    // damage value just as the wool on sale does.
    EXPECT_EQ(red[1].icon.damage, 14);
    EXPECT_EQ(find_catalogue_item(red, "wool")->item.damage, 14);
    // The last two numbers are the pickaxe and axe tiers. The pickaxe is already at tier 4, and
    // its entry goes on showing that top tier instead of vanishing. The axe is at tier 3, so its
    // entry shows tier 4.
    const auto gray = catalogue(ServerLanguage::En, TeamColor::Gray, PermanentGear{0, 0, 4, 3});
    EXPECT_EQ(find_catalogue_item(gray, "blast_glass")->item.damage, 7);
    const ShopItemDef* pickaxe = find_catalogue_item(gray, "pickaxe_upgrade");
    EXPECT_EQ(pickaxe->item.item_id, 278);
    EXPECT_EQ(pickaxe->price, 6);
    EXPECT_EQ(pickaxe->currency, Currency::Gold);
    EXPECT_EQ(find_catalogue_item(gray, "axe_upgrade")->item.item_id, 279);
    EXPECT_EQ(next_axe_def(0).item.item_id, 271);
    // Tier 0 means the player owns no such tool and 5 lies past the last tier; both give an empty
    // optional, not a clamped item.
    EXPECT_FALSE(pickaxe_item(0).has_value());
    EXPECT_FALSE(axe_item(5).has_value());
}

// Eight built-in categories come first, then the two provider tabs in the order passed, then one
// category made for items whose category nobody declared: 8 + 2 + 1 = 11.
TEST(CatalogueTest, ProviderTabsAndExtensionItems) {
    // Asks for tab slot 3, which a built-in tab holds, so it ends up at 8.
    ShopCategoryDef asks3{"orvane_gear", "Orvane Gear", {extension("o1", "orvane_gear")}, {}, 3};
    // Asks for tab slot 8, but the provider before it has just taken that, so it moves on to 45.
    // Its item names slot 30 and keeps it.
    ShopCategoryDef asks8{"orvane_more", "More", {extension("o2", "orvane_more", 30)}, {}, 8};
    std::vector<ShopItemDef> items{extension("block_x", "blocks"), extension("lone", "trinkets"),
                                   extension("lone2", "trinkets")};
    // Turns on team colouring for the first of the two lone items, which must then carry Green's
    // damage value, 5, in place of the 0 it was built with.
    items[1].team_colored = true;
    const auto c =
        catalogue(ServerLanguage::En, TeamColor::Green, {}, DizerazPlayerStats{}, items,
                  {std::make_shared<FixedProvider>(asks3), std::make_shared<FixedProvider>(asks8)});
    ASSERT_EQ(c.size(), 11U);
    EXPECT_EQ(c[8].id, "orvane_gear");
    EXPECT_EQ(c[8].slot, 8U);
    EXPECT_EQ(c[8].items[0].slot, 19U);
    EXPECT_EQ(c[9].slot, 45U);
    EXPECT_EQ(c[9].items[0].slot, 30U);
    EXPECT_EQ(c[1].items.back().id, "block_x");
    // The sum comes to 28. A row of items ends at 25, and the next begins at 28, so 26 and 27 are
    // never handed out.
    EXPECT_EQ(c[1].items.back().slot, 26U - 26U + 28U);  // 19 to 25 are the built-in blocks
    EXPECT_EQ(c[10].id, "trinkets");
    // No provider describes this category, so its id doubles as its display name.
    EXPECT_EQ(c[10].display_name, "trinkets");
    EXPECT_EQ(c[10].slot, 46U);
    // Both lone items name the same category and share one tab instead of getting one each.
    ASSERT_EQ(c[10].items.size(), 2U);
    EXPECT_EQ(c[10].items[0].slot, 19U);
    EXPECT_EQ(c[10].items[0].item.damage, 5);
    EXPECT_EQ(c[10].items[1].slot, 20U);
}

// Automatic placement has three rows of seven slots: 19 to 25, 28 to 34 and 37 to 43. That makes
// 21, so the 22nd item is the first without a place. It stays in the list with an empty slot, and
// code that reads the slot must allow for that.
TEST(CatalogueTest, FullCategoryLeavesAnExtensionItemWithoutSlot) {
    std::vector<ShopItemDef> items;
    for (int i = 0; i < 22; ++i) items.push_back(extension("x" + std::to_string(i), "pile"));
    const auto c = catalogue(ServerLanguage::Zh, TeamColor::Red, {}, DizerazPlayerStats{}, items);
    // The category made for the undeclared id is appended after the built-in ones, so it is the
    // last.
    const auto& pile = c.back().items;
    ASSERT_EQ(pile.size(), 22U);
    EXPECT_EQ(pile[0].slot, 19U);
    EXPECT_EQ(pile[20].slot, 43U);
    EXPECT_FALSE(pile[21].slot.has_value());
}

TEST(CatalogueTest, QuickBuyPage) {
    // Not customised and empty: the default layout.
    auto quick = catalogue(ServerLanguage::Zh)[0];
    ASSERT_EQ(quick.items.size(), 14U);
    EXPECT_EQ(quick.items[0].id, "wool");
    // The default layout fills two rows of seven, 19 to 25 and 28 to 34, so the item at index 13
    // sits at 34.
    EXPECT_EQ(quick.items[13].slot, 34U);

    // Customised and empty: nothing but extension items, at free slots.
    DizerazPlayerStats emptied;
    // The flag is what separates a player who cleared every slot from one who never opened the
    // editor. Without it an empty layout would bring the defaults back.
    emptied.quick_buy_customized = true;
    // The extension item is listed in its own category as well; Quick Buy shows it in addition.
    quick = catalogue(ServerLanguage::Zh, TeamColor::Red, {}, emptied,
                      {extension("trinket", "trinkets")})[0];
    ASSERT_EQ(quick.items.size(), 1U);
    EXPECT_EQ(quick.items[0].id, "trinket");
    EXPECT_EQ(quick.items[0].slot, 19U);

    // A layout of its own: unknown ids are skipped, odd slots kept as written.
    DizerazPlayerStats own;
    // The customised flag is left at its default here: a layout with entries is used whatever the
    // flag says. Slots 7 and 44 lie outside the rows used for automatic placement, and gone_item
    // matches nothing in the catalogue.
    own.quick_buy = {{7, "tnt"}, {19, "gone_item"}, {44, "obsidian"}};
    quick = catalogue(ServerLanguage::Zh, TeamColor::Red, {}, own)[0];
    ASSERT_EQ(quick.items.size(), 2U);
    EXPECT_EQ(quick.items[0].id, "tnt");
    EXPECT_EQ(quick.items[0].slot, 7U);
    EXPECT_EQ(quick.items[1].slot, 44U);
    EXPECT_EQ(own.quick_buy.size(), 3U);
}

// Compares the encoding of one enchantment, id 16 at level 2, byte by byte. A change in tag order
// or number width fails here even if a tolerant reader would still accept the result.
TEST(CatalogueTest, EnchantmentNbtBytes) {
    const std::vector<types::EnchantPair> enchants{{16, 2}};
    const std::vector<std::uint8_t> expected{0x0A, 0x00, 0x00, 0x09, 0x00, 0x04, 'e',  'n',
                                             'c',  'h',  0x0A, 0x00, 0x00, 0x00, 0x01, 0x02,
                                             0x00, 0x02, 'i',  'd',  0x00, 0x10, 0x02, 0x00,
                                             0x03, 'l',  'v',  'l',  0x00, 0x02, 0x00, 0x00};
    EXPECT_EQ(encode_ench_nbt(enchants), expected);
}

// Writes two lowercase digits per byte, high half first, so 0x0A becomes "0a". The reader script
// takes the NBT in this text form.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Hands real catalogue items to an independent NBT reader, so an error shared by our own encoder
// and decoder cannot hide.
TEST(CatalogueTest, ItemNbtReadsInPrismarineNbt) {
    const auto c = catalogue(ServerLanguage::En);
    // Returns the script's listing of one item's NBT. The id must name an entry that has NBT,
    // since both are dereferenced unchecked. The exit code is checked with EXPECT because ASSERT
    // returns from the function without a value and would not compile in a lambda that returns a
    // string.
    const auto dump = [&](std::string_view id) {
        const auto r =
            testkit::run_node("types-item-nbt.js", {}, hex(*find_catalogue_item(c, id)->item.nbt));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    };
    const std::string bow = dump("bow_punch");
    EXPECT_NE(bow.find(".Unbreakable=byte:1"), std::string::npos) << bow;
    // Index 1 is the second enchantment, so this also shows that the list holds more than one
    // entry.
    EXPECT_NE(bow.find(".ench[1].id=short:49"), std::string::npos) << bow;
    EXPECT_NE(bow.find(".display.Name=string:\"§dBow §7(Power I, Punch I)\""), std::string::npos)
        << bow;
    EXPECT_NE(bow.find(".display.Lore[0]=string:\"§7Enchanted with Power I & Punch I knockback.\""),
              std::string::npos)
        << bow;
    const std::string potion = dump("jump_potion");
    EXPECT_NE(potion.find(".CustomPotionEffects[0].Id=byte:8"), std::string::npos) << potion;
    // Amplifiers count from zero and durations are in ticks, 20 to the second: 4 is level 5, and
    // 900 ticks last 45 seconds.
    EXPECT_NE(potion.find(".CustomPotionEffects[0].Amplifier=byte:4"), std::string::npos);
    EXPECT_NE(potion.find(".CustomPotionEffects[0].Duration=int:900"), std::string::npos);
    EXPECT_NE(potion.find(".HideFlags=int:32"), std::string::npos) << potion;
    // With no gear owned, the pickaxe entry is the first tier, hence enchantment level 1.
    const std::string pickaxe = dump("pickaxe_upgrade");
    EXPECT_NE(pickaxe.find(".ench[0].id=short:32"), std::string::npos) << pickaxe;
    EXPECT_NE(pickaxe.find(".ench[0].lvl=short:1"), std::string::npos);
}

}  // namespace
}  // namespace orvane::dizeraz::shop
