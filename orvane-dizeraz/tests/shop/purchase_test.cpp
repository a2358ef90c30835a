// Purchases and deliveries: guards, prices, providers, swords, tools, armour,
// hotbar placement and refunds; the spawn kit; item NBT in prismarine-nbt.
#include <gtest/gtest.h>

#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz/shop/purchase.hpp"
#include "orvane/dizeraz_api/events.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/testkit/peers.hpp"

namespace orvane::dizeraz::shop {
namespace {

using testkit::FakeServer;
using types::ItemStack;

// The damage value is a parameter here because wool stacks differ by colour and merge only with
// their own.
ItemStack stack(std::int16_t id, std::int8_t count, std::int16_t damage = 0) {
    return ItemStack{id, count, damage, std::nullopt};
}

// GoogleTest builds a fresh fixture for each test, so server, player and gear start clean. Within
// one test they carry over from purchase to purchase.
class PurchaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages are compared as English text, so this has to come before anything is bought.
        server.set_language(types::ServerLanguage::En);
        player = server.add_player("Orvane");
    }
    // Builds the catalogue anew on each call with the current gear, so a tool entry is always the
    // next tier. Returns a copy because the catalogue dies with the call. The id must exist in the
    // catalogue.
    ShopItemDef entry(std::string_view id) {
        const auto c = build_shop_categories_localized(player, TeamColor::Blue, gear,
                                                       dizeraz_api::DizerazPlayerStats{}, {}, {},
                                                       server.language());
        return *find_catalogue_item(c, id);
    }
    // Buys for Blue at the entry's own price and currency, going straight to the execution step
    // and past the purchase event. The hotbar choice counts from zero, so 0 is inventory slot 36
    // and 4 is slot 40.
    PurchaseResult buy(std::string_view id, TeamLevels levels = {}, HotbarChoice hotbar = {},
                       std::vector<std::shared_ptr<ShopCategoryProvider>> providers = {}) {
        const ShopItemDef def = entry(id);
        return execute_approved_shop_purchase("orvane_1", player, TeamColor::Blue, def,
                                              def.currency, def.price, gear, levels, hotbar,
                                              providers, server);
    }
    // Lists the sound names in the order played. Whom they were played to is not looked at.
    std::vector<std::string> sounds() const {
        std::vector<std::string> out;
        for (const auto& s : server.sounds()) out.push_back(s.name);
        return out;
    }
    // Fills only the empty slots, so whatever a test placed earlier keeps its place.
    void fill_storage() {
        for (std::uint32_t s = 9; s <= 44; ++s)
            if (!server.inventory(player)[s]) server.set_slot_direct(player, s, stack(1, 64));
    }

    FakeServer server;
    Uuid player;
    // A successful tool or armour purchase raises the tier in here, and the next call to entry
    // reads it.
    PermanentGear gear;
};

TEST_F(PurchaseTest, GuardRefusesOwnedGear) {
    // Tier 2 lies above chainmail and below diamond, so the first is refused and the second
    // allowed.
    gear.armor_tier = 2;
    EXPECT_FALSE(check_permanent_gear_guard(server, player, "chainmail_armor", gear));
    EXPECT_TRUE(check_permanent_gear_guard(server, player, "diamond_armor", gear));
    gear.pickaxe_tier = 4;
    EXPECT_FALSE(check_permanent_gear_guard(server, player, "pickaxe_upgrade", gear));
    // Three checks leave only two messages and two sounds: the one that passes is silent.
    EXPECT_EQ(server.plain_messages(player),
              (std::vector<std::string>{"You already have this tier or better armor!",
                                        "Your pickaxe is already at max tier!"}));
    EXPECT_EQ(server.messages()[0].text.color(), types::ChatColor::Red);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"mob.villager.no", "mob.villager.no"}));
}

// The sword costs 10 iron. Nine are in storage, and the message still asks for 10, not for the one
// that is missing.
TEST_F(PurchaseTest, PriceCheckNamesTheWholePrice) {
    server.set_slot_direct(player, 10, stack(265, 9));
    server.set_slot_direct(player, 6, stack(265, 30));  // worn: cannot pay with it
    EXPECT_FALSE(validate_shop_purchase_def(server, player, entry("stone_sword"), gear));
    EXPECT_EQ(server.plain_messages(player),
              std::vector<std::string>{"You need 10 Iron to buy Stone Sword!"});
    // Nine and one in separate stacks add up to the price.
    server.set_slot_direct(player, 11, stack(265, 1));
    EXPECT_TRUE(validate_shop_purchase_def(server, player, entry("stone_sword"), gear));
}

TEST_F(PurchaseTest, SwordReplacesTheWoodenOneInItsSlot) {
    // The wooden sword sits away from the first hotbar slot, so a new sword at 39 must have
    // replaced it and cannot simply have been given.
    server.set_slot_direct(player, 39, stack(268, 1));
    server.set_slot_direct(player, 20, stack(266, 7));
    // A purchase ends in true, false or an error, so comparing with true rules out both of the
    // others. The first team level, 2, becomes the sword's enchantment level below.
    ASSERT_EQ(buy("iron_sword", {2, 0}), true);
    const auto inv = server.inventory(player);
    ASSERT_TRUE(inv[39].has_value());
    EXPECT_EQ(inv[39]->item_id, 267);
    EXPECT_TRUE(inv[39]->is_unbreakable());
    EXPECT_EQ(inv[39]->enchants(), (std::vector<types::EnchantPair>{{16, 2}}));
    // The seven gold were the exact price, and a stack paid down to zero leaves an empty slot.
    EXPECT_FALSE(inv[20].has_value());
    EXPECT_EQ(server.plain_messages(player), std::vector<std::string>{"You purchased Iron Sword"});
    EXPECT_EQ(sounds(), std::vector<std::string>{"note.pling"});
    // Without a wooden sword it is simply given.
    server.set_slot_direct(player, 20, stack(265, 10));
    ASSERT_EQ(buy("stone_sword"), true);
    // The iron sword from the first purchase is not treated as something to replace, so the stone
    // one goes to the first hotbar slot.
    EXPECT_EQ(server.inventory(player)[36]->item_id, 272);
}

TEST_F(PurchaseTest, ToolTiersRise) {
    // Both currencies are stocked because the price moves from one to the other as the tiers rise.
    server.set_slot_direct(player, 20, stack(265, 64));
    server.set_slot_direct(player, 21, stack(266, 64));
    // With no pickaxe to replace, tier 1 lands in the first hotbar slot.
    ASSERT_EQ(buy("pickaxe_upgrade"), true);
    EXPECT_EQ(gear.pickaxe_tier, 1);
    EXPECT_EQ(server.inventory(player)[36]->item_id, 270);
    server.set_slot_direct(player, 30, *server.inventory(player)[36]);
    server.set_slot_direct(player, 36, std::nullopt);
    // Skips ahead to tier 3. The gear record and the item have to agree, so the matching pickaxe
    // is put into the inventory as well.
    gear.pickaxe_tier = 3;
    server.set_slot_direct(player, 30, pickaxe_item(3));
    ASSERT_EQ(buy("pickaxe_upgrade"), true);
    EXPECT_EQ(gear.pickaxe_tier, 4);
    // The upgrade takes the old tool's place even in storage, not in the hotbar.
    EXPECT_EQ(server.inventory(player)[30]->item_id, 278);
    EXPECT_EQ(server.inventory(player)[30]->display_name(), "§bDiamond Pickaxe §7(Efficiency III)");
    EXPECT_EQ(buy("pickaxe_upgrade"), false);  // the guard refuses tier 4
}

// Iron armour replaces only the legs and boots. Helmet and chestplate stay leather in the team's
// colour, and the second team level, 2, goes onto all four pieces.
TEST_F(PurchaseTest, IronArmourOverChainmail) {
    gear.armor_tier = 1;
    server.set_slot_direct(player, 20, stack(266, 12));
    ASSERT_EQ(buy("iron_armor", {0, 2}), true);
    EXPECT_EQ(gear.armor_tier, 2);
    const auto inv = server.inventory(player);
    EXPECT_EQ(inv[5]->item_id, 298);
    // The colour belongs to Blue, the team that buy passes.
    EXPECT_EQ(inv[5]->leather_color(), 0x2962FF);
    EXPECT_EQ(inv[6]->item_id, 299);
    EXPECT_EQ(inv[7]->item_id, 308);
    EXPECT_EQ(inv[8]->item_id, 309);
    // Iron takes no dye, so no colour tag may be written to it.
    EXPECT_FALSE(inv[8]->leather_color().has_value());
    for (int s = 5; s <= 8; ++s) {
        EXPECT_TRUE(inv[s]->is_unbreakable());
        EXPECT_EQ(inv[s]->enchants(), (std::vector<types::EnchantPair>{{0, 2}}));
    }
}

TEST_F(PurchaseTest, HotbarMergeAndRefund) {
    server.set_slot_direct(player, 36, stack(35, 60, 11));
    server.set_slot_direct(player, 20, stack(265, 8));
    // Sixteen wool go to a slot holding 60: four bring it up to 64 and the other twelve start a
    // new stack in slot 37.
    ASSERT_EQ(buy("wool", {}, 0), true);
    EXPECT_EQ(server.inventory(player)[36], stack(35, 64, 11));
    EXPECT_EQ(server.inventory(player)[37], stack(35, 12, 11));

    server.set_slot_direct(player, 36, stack(35, 60, 11));
    server.set_slot_direct(player, 37, std::nullopt);
    // Has to come after slot 37 is emptied and slot 36 is set, so that the 60 wool are the only
    // stack with room left.
    fill_storage();
    // The wool costs 4, so one iron stays and keeps the slot occupied. Only four of the sixteen
    // wool would fit.
    server.set_slot_direct(player, 20, stack(265, 5));  // paying leaves no room
    server.clear_records();
    // A delivery that fits only in part is undone as a whole: slot 36 goes back to 60 and the
    // price is returned.
    ASSERT_EQ(buy("wool", {}, 0), false);
    EXPECT_EQ(server.inventory(player)[36], stack(35, 60, 11));
    EXPECT_EQ(server.inventory(player)[20], stack(265, 5));  // refunded onto what was left
    // The counters were cleared just before, so this shows that the failure plays a sound but
    // prints neither a purchase nor a refund line.
    EXPECT_TRUE(server.plain_messages(player).empty());
    EXPECT_EQ(sounds(), std::vector<std::string>{"mob.villager.no"});
}

// The chosen slot wins: the bow takes slot 40 and the sword that was there moves elsewhere.
TEST_F(PurchaseTest, HotbarSlotHoldingSomethingElse) {
    server.set_slot_direct(player, 40, stack(272, 1));
    // Fills storage but leaves the rest of the hotbar empty. The sword still ends up in storage,
    // so a displaced item is not put into a free hotbar slot first.
    for (std::uint32_t s = 9; s <= 35; ++s) server.set_slot_direct(player, s, stack(1, 64));
    // Exactly the price of the bow, so paying empties slot 12 and makes the only free place in
    // storage.
    server.set_slot_direct(player, 12, stack(266, 12));
    ASSERT_EQ(buy("bow", {}, 4), true);
    EXPECT_EQ(server.inventory(player)[40]->item_id, 261);
    EXPECT_EQ(server.inventory(player)[12]->item_id, 272);  // into the room the gold left
}

// A provider with one fixed answer that records what it was asked. False passes the item on to the
// next provider, true means it has delivered, and an error ends the purchase.
class Provider : public ShopCategoryProvider {
public:
    explicit Provider(common::Result<bool> answer) : answer_(std::move(answer)) {}
    ShopCategoryDef category_for(const Uuid&, TeamColor) override { return {}; }
    common::Result<bool> handle_purchase(std::string_view, const Uuid&, std::string_view id,
                                         plugin::ServerHandle&) override {
        // Recorded before answering, so a request that ends in an error would show up too.
        asked.push_back(std::string(id));
        return answer_;
    }
    // Ids in the order asked; an empty list proves that the purchase never reached this provider.
    std::vector<std::string> asked;

private:
    common::Result<bool> answer_;
};

TEST_F(PurchaseTest, ProvidersInOrder) {
    auto no = std::make_shared<Provider>(false);
    auto yes = std::make_shared<Provider>(true);
    server.set_slot_direct(player, 20, stack(265, 64));
    // The first provider declines and the second delivers. The player is still charged, 64 - 4 =
    // 60, but gets nothing from the built-in delivery.
    EXPECT_EQ(buy("ladder", {}, {}, {no, yes}), true);
    EXPECT_EQ(yes->asked, std::vector<std::string>{"ladder"});
    EXPECT_FALSE(server.inventory(player)[36].has_value());  // the provider delivered
    EXPECT_EQ(server.inventory(player)[20], stack(265, 60));

    auto failing = std::make_shared<Provider>(common::fail("orvane provider down"));
    auto never = std::make_shared<Provider>(true);
    // The error comes back to the caller unchanged and the provider behind it is not asked. The
    // price was taken beforehand, so it has to be returned.
    const auto r = buy("ladder", {}, {}, {failing, never});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "orvane provider down");
    EXPECT_TRUE(never->asked.empty());
    EXPECT_EQ(server.inventory(player)[20], stack(265, 60));  // refunded

    auto no2 = std::make_shared<Provider>(false);
    // When all providers decline, the built-in delivery hands over the entry's own item.
    EXPECT_EQ(buy("ladder", {}, {}, {no, no2}), true);
    EXPECT_EQ(server.inventory(player)[36], stack(65, 8));
}

TEST_F(PurchaseTest, StandAlonePurchaseWithTheEvent) {
    plugin::EventBus events;
    // Listeners receive the event by reference, and what they write to it decides the purchase:
    // one item is cancelled, another gets a new price.
    events.register_listener<dizeraz_api::DizerazShopPurchaseEvent>(
        "orvane-test", plugin::EventPriority::Normal, [](dizeraz_api::DizerazShopPurchaseEvent& e) {
            if (e.item_id == "tnt") e.cancelled = true;
            if (e.item_id == "arrow") e.price = 3;
        });
    server.set_slot_direct(player, 20, stack(266, 10));
    const dizeraz_api::DizerazPlayerStats stats;
    EXPECT_EQ(
        purchase_shop_item("a", player, TeamColor::Red, "tnt", gear, stats, {}, {}, events, server),
        false);
    // A cancelled purchase charges nothing.
    EXPECT_EQ(server.inventory(player)[20], stack(266, 10));
    EXPECT_EQ(purchase_shop_item("a", player, TeamColor::Red, "arrow", gear, stats, {}, {}, events,
                                 server),
              true);
    // The listener's price of 3 was taken, not the one in the catalogue: 10 - 3 = 7.
    EXPECT_EQ(server.inventory(player)[20], stack(266, 7));
    // An id that is not in the catalogue gives false, not an error.
    EXPECT_EQ(purchase_shop_item("a", player, TeamColor::Red, "nothing", gear, stats, {}, {},
                                 events, server),
              false);
}

TEST_F(PurchaseTest, SwordsAndSpawnKit) {
    // One sword already has the enchantment at level 1 and the other has none. Each must end with
    // a single pair at level 2, so the old level is replaced, not joined by a second entry.
    server.set_slot_direct(player, 10, stack(276, 1).with_enchants({{16, 1}}));
    server.set_slot_direct(player, 11, stack(272, 1));
    enchant_player_swords(server, player, 2);
    EXPECT_EQ(server.inventory(player)[10]->enchants(), (std::vector<types::EnchantPair>{{16, 2}}));
    EXPECT_EQ(server.inventory(player)[11]->enchants(), (std::vector<types::EnchantPair>{{16, 2}}));

    // The cursor counts as carried, so the kit has to clear it along with the inventory. The two
    // swords from above must disappear as well.
    server.set_cursor(player, stack(1, 5));
    // The zero in the gear stands for a tool the player does not own and adds no item. The two
    // team levels of 1 apply to the sword and the armour.
    grant_spawn_kit_with_upgrades(server, player, TeamColor::Pink, PermanentGear{1, 3, 2, 0},
                                  TeamLevels{1, 1});
    const auto inv = server.inventory(player);
    EXPECT_EQ(inv[36]->item_id, 268);
    EXPECT_EQ(inv[36]->enchants(), (std::vector<types::EnchantPair>{{16, 1}}));
    EXPECT_EQ(inv[37]->item_id, 359);
    EXPECT_EQ(inv[38]->item_id, 257);
    EXPECT_EQ(inv[44]->display_name(), "§aCompass Tracker");
    EXPECT_EQ(inv[7]->item_id, 312);
    EXPECT_EQ(inv[5]->leather_color(), 0xF06292);
    EXPECT_FALSE(server.cursor(player).has_value());
    std::size_t items = 0;
    // Adds one for each occupied slot: four armour pieces in 5 to 8 and one item each in 36, 37,
    // 38 and 44.
    for (const auto& s : inv) items += s.has_value();
    EXPECT_EQ(items, 8U);  // the cursor's stone went with the clearing
}

// Text form for the reader script, high half of each byte first. The unsigned byte type keeps the
// shifted value within the 16 digits.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Reads delivered items with an independent NBT reader. Armour tier 0 gives dyed leather in all
// four slots, so even the boots in slot 8 have a colour tag to check.
TEST_F(PurchaseTest, DeliveredItemNbtInPrismarineNbt) {
    equip_team_armor_with_prot(server, player, TeamColor::Red, 0, 3);
    server.set_slot_direct(player, 20, stack(267, 1));
    enchant_player_swords(server, player, 1);
    const auto inv = server.inventory(player);
    auto r = testkit::run_node("types-item-nbt.js", {}, hex(*inv[8]->nbt));
    // Stops here if the script failed; its output would then say nothing about the item.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(".display.color=int:15022389"), std::string::npos) << r.out;  // E53935
    EXPECT_NE(r.out.find(".ench[0].id=short:0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(".ench[0].lvl=short:3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(".Unbreakable=byte:1"), std::string::npos) << r.out;
    // The sword was placed without any NBT, so both tags found below were written by
    // enchant_player_swords.
    r = testkit::run_node("types-item-nbt.js", {}, hex(*inv[20]->nbt));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(".ench[0].id=short:16"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(".Unbreakable=byte:1"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace orvane::dizeraz::shop
