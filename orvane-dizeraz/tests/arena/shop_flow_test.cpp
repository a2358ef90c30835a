// The arena's windows and purchases in a DizEraz match: opening refusals,
// what a click means, paid purchases with category providers and their
// refunds, upgrade commits and levels, chests near enemy bases, shouts.
#include <gtest/gtest.h>

#include "driver.hpp"

namespace orvane::dizeraz::test {
namespace {

using dizeraz_api::Currency;
using types::ItemStack;
using types::ServerLanguage;

// A provider whose purchase answer is set by the test; it may throw.
class Provider : public dizeraz_api::ShopCategoryProvider {
public:
    // The four ways a provider can answer: Decline returns false and leaves delivery to the arena,
    // Deliver returns true, Fail returns an error and Throw raises an exception.
    enum class Answer { Decline, Deliver, Fail, Throw } answer = Answer::Decline;
    int purchases = 0;
    dizeraz_api::ShopCategoryDef category_for(const Uuid&, TeamColor) override {
        dizeraz_api::ShopCategoryDef c;
        c.id = "orvane_extras";
        c.display_name = "Orvane Extras";
        c.icon = ItemStack{1, 1, 0, std::nullopt};
        c.slot = 8;
        return c;
    }
    common::Result<bool> handle_purchase(std::string_view, const Uuid&, std::string_view,
                                         plugin::ServerHandle&) override {
        // Counted before the answer is chosen, so failing and throwing calls are included too.
        ++purchases;
        switch (answer) {
            case Answer::Decline:
                return false;
            case Answer::Deliver:
                return true;
            case Answer::Fail:
                return common::fail("extras offline");
            case Answer::Throw:
                throw std::runtime_error("extras crashed");
        }
        // Each enumerator leaves the function inside the switch, so this line only covers a value
        // outside the enum.
        return false;
    }
};

struct Shop : ::testing::Test {
    testkit::FakeServer fake;
    Driver d{arena_config({TeamColor::Red, TeamColor::Blue}, 2, 4), fake};
    Uuid a, b, mate;
    Shop() {
        fake.set_language(ServerLanguage::En);
        std::vector<Uuid> u;
        for (const char* n : {"Ash", "Birch", "Cedar", "Dune"}) u.push_back(d.join(n));
        a = u[0];
        // Runs before the start, so every test in this fixture also checks that the shop is
        // refused while no match is active.
        EXPECT_EQ(open(a).error().message(),
                  "You can only use the Item Shop during an active match");
        d.start();
        // The comparison with Uuid{} lets b be set once, so b is the first opponent in join order.
        for (const Uuid& x : u) {
            if (x == a) continue;
            if (d.arena.players.at(x).team == d.arena.players.at(a).team)
                mate = x;
            else if (b == Uuid{})
                b = x;
        }
    }
    TeamColor team_of(const Uuid& u) { return *d.arena.players.at(u).team; }
    common::Result<void> open(const Uuid& u, std::string category = "quick_buy") {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            return ar.open_shop_category(u, category, c.hooks, c.srv());
        });
    }
    // Clicks as a and returns the plan without carrying it out. item is what the client claims to
    // have clicked, which may differ from what the server holds in that slot.
    InventoryClickPlan click(std::uint8_t window, std::int32_t slot, std::int32_t button,
                             std::int32_t mode, std::optional<ItemStack> item = std::nullopt) {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            return ar.plan_inventory_click_with_item(a, window, slot, button, mode, item, c.hooks,
                                                     c.srv());
        });
    }
    // Overwrites the slot instead of adding to it: giving 3 and then 4 of an item leaves 4, not 7.
    void give(const Uuid& u, std::int16_t id, std::int8_t n, std::uint32_t slot = 20) {
        fake.set_slot_direct(u, slot, ItemStack{id, n, 0, std::nullopt});
    }
    // Sums over the whole inventory, so a refund is found whichever slot it lands in.
    std::size_t count(const Uuid& u, std::int16_t id) {
        std::size_t n = 0;
        for (const auto& s : fake.inventory(u))
            if (s && s->item_id == id) n += static_cast<std::size_t>(s->count);
        return n;
    }
};

TEST_F(Shop, WindowsOpenOnlyForLivePlayersAndClicksBecomePlans) {
    d.arena.players.at(b).alive = false;
    EXPECT_EQ(open(b).error().message(), "You cannot use the Item Shop while dead or spectating");
    EXPECT_EQ(d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
                   return ar.open_upgrades(b, c.hooks, c.srv());
               })
                  .error()
                  .message(),
              "You cannot open Team Upgrades while dead or spectating");
    ASSERT_TRUE(open(a, "blocks"));
    EXPECT_EQ(fake.open_window(a)->id, kItemShopWindow);
    give(a, 265, 10);

    // ClickHandled{true} means the arena has dealt with the click and the server must not move
    // anything; false leaves the click to the server.
    EXPECT_EQ(std::get<ClickHandled>(click(1, 19, 0, 3)), ClickHandled{true});  // middle click
    EXPECT_EQ(std::get<ClickHandled>(click(1, 60, 0, 0)), ClickHandled{true});  // below the window
    // The same slot 19 gives different plans by mode: 1, a shift click, toggles the quick-buy
    // entry, while 2, a number key, buys straight into the hotbar slot named by the button.
    const auto toggle = std::get<ClickQuickBuyToggle>(click(1, 19, 0, 1));
    EXPECT_EQ(toggle.item_id, "wool");
    EXPECT_EQ(toggle.category, "blocks");
    const auto buy = std::get<ClickShopPurchase>(click(1, 19, 2, 2));
    EXPECT_EQ(buy.item_id, "wool");
    EXPECT_TRUE(buy.use_hotbar);
    EXPECT_EQ(buy.button, 2);
    EXPECT_EQ(buy.price, 4);
    EXPECT_EQ(buy.currency, Currency::Iron);
    EXPECT_EQ(std::get<ClickHandled>(click(1, 44, 0, 0)), ClickHandled{true});  // empty slot

    // Armour stays on a live player and comes off one waiting to respawn.
    EXPECT_EQ(std::get<ClickHandled>(click(0, 6, 0, 0)), ClickHandled{true});
    d.arena.players.at(a).alive = false;
    EXPECT_EQ(std::get<ClickHandled>(click(0, 6, 0, 0)), ClickHandled{false});
    d.arena.players.at(a).alive = true;

    // A world chest: the server's slot decides, not the item the client named.
    d.call([&](ArenaRuntime& ar, const ArenaContext&) { ar.handle_inventory_close(a); });
    // A chest window puts its own 27 slots first, then the player's slots from 9 on. Window slot
    // 28 is therefore inventory slot 28 - 27 + 9 = 10, and 29 and 30 are slots 11 and 12.
    fake.set_slot_direct(a, 10, ItemStack{276, 1, 0, std::nullopt});
    fake.set_slot_direct(a, 11, ItemStack{268, 1, 0, std::nullopt});
    fake.set_slot_direct(a, 12, ItemStack{278, 1, 0, std::nullopt});
    EXPECT_EQ(std::get<ClickHandled>(click(50, 28, 0, 0)), ClickHandled{false});
    EXPECT_EQ(std::get<ClickHandled>(click(50, 29, 0, 0)), ClickHandled{true});
    EXPECT_EQ(std::get<ClickHandled>(click(50, 30, 0, 0, ItemStack{1, 1, 0, std::nullopt})),
              ClickHandled{true});
    // Slot 3 lies among the chest's own slots; a click there naming item 359 is refused as well.
    EXPECT_EQ(std::get<ClickHandled>(click(50, 3, 0, 0, ItemStack{359, 1, 0, std::nullopt})),
              ClickHandled{true});
    // Window 1 without a view is a container too.
    EXPECT_EQ(std::get<ClickHandled>(click(1, 28, 0, 0)), ClickHandled{false});
}

TEST_F(Shop, PaidPurchasesWithProvidersAreRefundedWhenNothingIsDelivered) {
    // The test keeps its own shared pointer so it can change the answer after the provider is
    // registered.
    auto provider = std::make_shared<Provider>();
    d.hooks.hooks.shop_categories.push_back(provider);
    ASSERT_TRUE(open(a, "blocks"));
    auto buy = [&](std::string id, Currency cur, std::uint8_t price) {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            return ar.commit_shop_purchase_under_lock(a, id, cur, price, 0, 0, false, 0, c.hooks,
                                                      c.srv());
        });
    };
    // Three emeralds against a price of 4: the purchase stops before the provider is asked, so its
    // call count stays at 0.
    give(a, 388, 3);
    EXPECT_FALSE(buy("obsidian", Currency::Emerald, 4));
    EXPECT_EQ(texts(fake, a).back(), "You need 4 Emerald to buy Obsidian!");
    EXPECT_EQ(count(a, 388), 3U);
    EXPECT_EQ(provider->purchases, 0);

    give(a, 388, 4);
    // Both failures must end in a full refund, and the exception must not escape the arena. The
    // refund also leaves the 4 emeralds that the next round needs.
    for (auto answer : {Provider::Answer::Fail, Provider::Answer::Throw}) {
        provider->answer = answer;
        EXPECT_FALSE(buy("obsidian", Currency::Emerald, 4));
        EXPECT_EQ(count(a, 388), 4U);  // taken, then given back
        EXPECT_EQ(count(a, 49), 0U);
    }
    // Declining is not a failure: the payment stands and the arena hands out the 4 obsidian
    // itself.
    provider->answer = Provider::Answer::Decline;
    EXPECT_TRUE(buy("obsidian", Currency::Emerald, 4));
    EXPECT_EQ(count(a, 388), 0U);
    EXPECT_EQ(count(a, 49), 4U);

    // Paid, then dead before the delivery: the emeralds come back.
    give(a, 388, 4);
    // Charging and delivering are separate steps. Once begin returns a commit plan the emeralds
    // are gone, so finish must either deliver or pay them back.
    const ShopPurchaseBegin begun = d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
        return ar.begin_shop_purchase_under_lock(a, "obsidian", Currency::Emerald, 4, 0, 0, false,
                                                 0, c.hooks, c.srv());
    });
    ASSERT_TRUE(std::holds_alternative<ShopPurchaseCommitPlan>(begun));
    EXPECT_EQ(count(a, 388), 0U);
    // The provider still declines, which led to a delivery above, so a's death alone makes finish
    // return false.
    d.arena.players.at(a).alive = false;
    EXPECT_FALSE(d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
        return ar.finish_paid_shop_purchase_under_lock(
            a, std::get<ShopPurchaseCommitPlan>(begun).item, Currency::Emerald, 4, 0, 0, false, 0,
            c.hooks, c.srv());
    }));
    EXPECT_EQ(count(a, 388), 4U);
}

TEST_F(Shop, StaleToolWindowsOnlyRedraw) {
    give(a, 265, 64);
    // The request quotes 10 Iron while the pickaxe is already at tier 1. With 64 iron in hand the
    // refusal cannot be for lack of money, and nothing is taken.
    d.arena.players.at(a).gear.pickaxe_tier = 1;
    const auto r = d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
        return ar.begin_shop_purchase_under_lock(a, "pickaxe_upgrade", Currency::Iron, 10, 0, 0,
                                                 false, 0, c.hooks, c.srv());
    });
    EXPECT_FALSE(std::get<ShopPurchaseDone>(r).bought);
    EXPECT_EQ(count(a, 265), 64U);
}

TEST_F(Shop, UpgradesCommitOnceAndLevelsAreSetByName) {
    const TeamColor t = team_of(a);
    ASSERT_TRUE(d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
        return ar.open_upgrades(a, c.hooks, c.srv());
    }));
    give(a, 264, 8);
    // One plan is reused for all three commits below, so their outcomes differ by the state at
    // commit time, not by the click. Its price is read from the plan rather than fixed here.
    const auto plan = std::get<ClickUpgradePurchase>(click(2, 10, 0, 0));
    EXPECT_EQ(plan.prepared.upgrade_id, "sharpness");
    auto commit = [&](const Uuid& who) {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            return ar.commit_upgrade_purchase_under_lock(who, t, plan.prepared, plan.prepared.price,
                                                         c.hooks, c.srv());
        });
    };
    d.arena.players.at(a).alive = false;
    EXPECT_TRUE(std::holds_alternative<UpgradeRefused>(commit(a)));
    EXPECT_EQ(count(a, 264), 8U);
    d.arena.players.at(a).alive = true;
    EXPECT_TRUE(std::holds_alternative<UpgradeCommitted>(commit(a)));
    EXPECT_TRUE(d.arena.teams.at(t).upgrades.sharpness);
    EXPECT_EQ(count(a, 264), 8U - plan.prepared.price);
    // The commit checks ownership again, so an old plan cannot charge the team twice.
    EXPECT_TRUE(std::holds_alternative<UpgradeRefused>(commit(a)));  // bought already
    EXPECT_EQ(count(a, 264), 8U - plan.prepared.price);

    auto set = [&](std::string id, std::uint8_t level) {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            return ar.set_team_upgrade_level(t, id, level, c.srv());
        });
    };
    // A level above the top is cut down rather than refused: 7 becomes 4 and the call still
    // succeeds.
    EXPECT_TRUE(set("forge", 7));
    EXPECT_EQ(d.arena.teams.at(t).upgrades.forge_level, 4);
    EXPECT_TRUE(set("maniac_miner", 5));
    EXPECT_EQ(d.arena.teams.at(t).upgrades.miner_level, 2);
    // Setting the miner level also gives the effect at once. The amplifier counts from 0, so level
    // 2 is sent as 1, and 72000 ticks at 20 a second last one hour.
    const auto potions = fake.potion_calls();
    EXPECT_EQ(potions.back().effect, 3);
    EXPECT_EQ(potions.back().amplifier, 1);
    EXPECT_EQ(potions.back().duration, 72000);
    // Names are case-sensitive: the capital S makes this a custom upgrade stored under that exact
    // spelling, and the built-in sharpness stays on despite the level 0.
    EXPECT_TRUE(set("Sharpness", 0));
    EXPECT_TRUE(d.arena.teams.at(t).upgrades.sharpness);
    EXPECT_EQ(d.arena.teams.at(t).upgrades.custom_upgrades.at("Sharpness"), 0);
    // Gray has no team in this arena, so the call reports false.
    EXPECT_FALSE(d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
        return ar.set_team_upgrade_level(TeamColor::Gray, "forge", 1, c.srv());
    }));
}

TEST_F(Shop, ChestsNearEnemyBasesAndShoutCooldown) {
    const std::string& w = d.arena.config.world_name;
    const Location enemy = d.arena.teams.at(team_of(b)).spawn;
    const BlockPos near_enemy{static_cast<std::int32_t>(enemy.x) + 3, 65, 0};
    const BlockPos middle{20, 65, 0};  // as far from both bases
    for (const BlockPos p : {near_enemy, middle}) fake.put_block(w, p, types::BlockState(54 << 4));
    auto refused = [&](BlockPos p) {
        return d.call([&](ArenaRuntime& ar, const ArenaContext& c) {
            return ar.should_cancel_container_interact(a, p, c.srv());
        });
    };
    EXPECT_TRUE(refused(near_enemy));
    EXPECT_EQ(texts(fake, a).back(), "You can't open this chest until its team is eliminated!");
    EXPECT_FALSE(refused(middle));
    // A sneaking player holding a block places it against the chest instead of opening it, so the
    // click is let through. Adding 36 turns the held hotbar index into its inventory slot.
    fake.set_sneaking(a, true);
    fake.set_slot_direct(a, 36 + fake.get_player(a)->held_slot, ItemStack{35, 1, 0, std::nullopt});
    EXPECT_FALSE(refused(near_enemy));
    // Sneaking is switched off first, so the next pass can only come from the elimination.
    fake.set_sneaking(a, false);
    d.arena.teams.at(team_of(b)).eliminated = true;
    EXPECT_FALSE(refused(near_enemy));

    // An empty answer means the shout is allowed and its tick stored; otherwise the answer is the
    // seconds left of 1200 ticks. At 6199, 1199 have passed and the one remaining tick rounds up
    // to 1 second.
    d.arena.tick = 5000;
    EXPECT_FALSE(d.arena.check_and_record_shout_cooldown(a));
    d.arena.tick = 6199;
    EXPECT_EQ(d.arena.check_and_record_shout_cooldown(a), std::optional<std::uint16_t>(1));
    d.arena.tick = 5000;
    EXPECT_EQ(d.arena.check_and_record_shout_cooldown(a), std::optional<std::uint16_t>(60));
    // Exactly 1200 ticks after the shout at 5000 it is allowed again, which also shows that the
    // refused tries in between did not restart the wait.
    d.arena.tick = 6200;
    EXPECT_FALSE(d.arena.check_and_record_shout_cooldown(a));
    d.arena.tick = 100;  // behind the stored tick: counts as just now
    EXPECT_EQ(d.arena.check_and_record_shout_cooldown(a), std::optional<std::uint16_t>(60));
}

}  // namespace
}  // namespace orvane::dizeraz::test
