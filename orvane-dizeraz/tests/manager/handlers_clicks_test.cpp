// Clicks in the Item Shop and the Quick Buy editor through the manager: the
// purchase event, the Quick Buy bindings and the lobby editor.
#include <gtest/gtest.h>

#include <algorithm>

#include "manager/fixture.hpp"
#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz_api/events.hpp"

namespace orvane::dizeraz::test {
namespace {

// Legacy numeric item ids; count_of compares them with the item_id of each stack.
constexpr std::int16_t kIron = 265;
constexpr std::int16_t kWool = 35;

// Adds up stack sizes over all slots and skips empty ones, so goods split over several stacks
// still give one total.
std::size_t count_of(const testkit::FakeServer& server, const Uuid& player, std::int16_t id) {
    std::size_t n = 0;
    for (const auto& slot : server.inventory(player))
        if (slot && slot->item_id == id) n += static_cast<std::size_t>(slot->count);
    return n;
}

// A running match whose first player stands at his shopkeeper with iron.
struct Shop : ManagerFixture {
    // Opens the shop through the real interaction handler. The buyer is moved to the keeper first
    // because that handler refuses players who stand too far away. Clearing the records last keeps
    // messages and sounds of the setup out of what said() and heard() see.
    Shop() {
        add_arena("orvane_a", 2, 2);
        players = fill("orvane_a", 2);
        EXPECT_TRUE(manager->force_start("orvane_a"));
        buyer = players[0];
        server->give_item(buyer, types::ItemStack{kIron, 64, 0, std::nullopt});
        for (const auto& [id, npc] : manager->get_arena_arc("orvane_a")->lock()->npcs)
            if (npc.first == ArenaNpcRole::Shop) {
                server->move_player(buyer, npc.second, "dz_orvane_a");
                EXPECT_TRUE(manager->on_interact_entity(buyer, types::EntityId(id)));
                // One shopkeeper is enough; going on would interact with the other team's keeper
                // as well.
                break;
            }
        EXPECT_EQ(server->open_window(buyer)->id, 1);
        server->clear_records();
    }
    // Opens the category on the arena directly instead of clicking a tab. A failed ASSERT here
    // leaves only this helper, so the calling test still runs on.
    void open_category(std::string_view category) {
        auto arena = manager->get_arena_arc("orvane_a");
        ASSERT_TRUE(
            arena->lock()->open_shop_category(buyer, category, manager->hooks().get(), *server));
    }
    // Matches by sound name alone, whoever it was played to, and covers everything since the last
    // clear_records().
    bool heard(std::string_view sound) {
        const auto sounds = server->sounds();
        return std::ranges::any_of(sounds, [&](const auto& s) { return s.name == sound; });
    }
    // Reads the saved record rather than the open window, so a change shows here only once it has
    // been stored.
    shop::QuickBuyLayout layout() { return stats->load_stats(buyer, std::nullopt)->quick_buy; }
    bool said(const std::string& line) {
        const auto lines = server->plain_messages(buyer);
        return std::ranges::find(lines, line) != lines.end();
    }

    std::vector<Uuid> players;
    Uuid buyer;
};

TEST(ManagerClicks, APurchaseGoesThroughItsEventAtThePriceItLeaves) {
    struct Case {
        const char* name;
        bool veto;
        std::optional<std::uint8_t> price;
        std::size_t iron_left;
        std::size_t wool;
    };
    // The listed price is 4 iron for 16 wool, so 64 - 4 = 60 stay. With the price set to 1 in the
    // event, 64 - 1 = 63 stay and the amount of wool is unchanged.
    const Case cases[] = {
        {"as listed", false, std::nullopt, 60, 16},
        {"vetoed", true, std::nullopt, 64, 0},
        {"price lowered by a plug-in", false, std::uint8_t{1}, 63, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shop s;
        // The expected price of 1 in the last case shows that the recorded event carries the
        // callback's changes.
        auto seen = s.record<dizeraz_api::DizerazShopPurchaseEvent>(
            [&](dizeraz_api::DizerazShopPurchaseEvent& e) {
                e.cancelled = c.veto;
                if (c.price) e.price = *c.price;
            });
        // Quick Buy slot 19 holds wool in the default layout.
        EXPECT_TRUE(s.manager->on_inventory_click(s.buyer, 1, 19));
        // ASSERT rather than EXPECT, because front() on an empty vector is undefined.
        ASSERT_EQ(seen->size(), 1U);
        EXPECT_EQ(seen->front().item_id, "wool");
        EXPECT_EQ(seen->front().price, c.price.value_or(4));
        EXPECT_EQ(count_of(*s.server, s.buyer, kIron), c.iron_left);
        EXPECT_EQ(count_of(*s.server, s.buyer, kWool), c.wool);
        // The refusal sound must be heard on a veto and must be absent after a sale.
        EXPECT_EQ(s.heard("mob.villager.no"), c.veto);
    }
}

// Walks one slot through its states: full layout, slot 19 emptied, slot 19 filled again. Each step
// relies on the layout the step before left behind.
TEST(ManagerClicks, QuickBuyBindingsFillTheFirstFreeSlot) {
    Shop s;
    // The default layout is full: the editor opens with the item chosen.
    s.open_category("blocks");
    // The last argument is the click mode. Mode 1 is a shift click, which edits the Quick Buy
    // binding instead of buying.
    EXPECT_TRUE(s.manager->on_inventory_click_ex(s.buyer, 1, 19, 0, 1));
    EXPECT_TRUE(s.said("Quick Buy is full! Click any slot to replace with 'Wool'."));
    EXPECT_EQ(s.server->open_window(s.buyer)->id, 3);
    EXPECT_TRUE(s.layout().empty()) << "nothing is saved until a slot is chosen";

    // In the Quick Buy category the same shift click removes the binding in place of adding one.
    s.open_category("quick_buy");
    s.server->clear_records();
    EXPECT_TRUE(s.manager->on_inventory_click_ex(s.buyer, 1, 19, 0, 1));
    EXPECT_TRUE(s.said("Removed 'Wool' from Quick Buy slot #19."));
    auto layout = s.layout();
    // The first edit stores the whole default layout less the removed entry: 14 - 1 = 13. Before
    // it the record was empty, not a copy of the default.
    EXPECT_EQ(layout.size(), 13U);
    EXPECT_FALSE(layout.contains(19));
    EXPECT_TRUE(s.stats->load_stats(s.buyer, std::nullopt)->quick_buy_customized);

    // Slot 19 is now the only gap, so the melee item has to land there and the size returns to 13
    // + 1 = 14.
    s.open_category("melee");
    s.server->clear_records();
    EXPECT_TRUE(s.manager->on_inventory_click_ex(s.buyer, 1, 19, 0, 1));
    layout = s.layout();
    // at() below throws on a missing key, so the test stops here if the slot stayed empty.
    ASSERT_TRUE(layout.contains(19));
    EXPECT_EQ(layout.size(), 14U);
    EXPECT_NE(layout.at(19), "wool");
    EXPECT_TRUE(s.heard("note.pling"));
}

// A plug-in's category whose purchases it answers itself.
struct Extras : dizeraz_api::ShopCategoryProvider {
    enum class Answer { Delivered, NotMine, Fails, FailsAfterTheBuyerLeft };
    Answer answer = Answer::Delivered;
    // Not owned. The test sets it before the purchase, and only the FailsAfterTheBuyerLeft answer
    // dereferences it.
    DizerazManager* manager = nullptr;

    dizeraz_api::ShopCategoryDef category_for(const Uuid&, TeamColor) override {
        dizeraz_api::ShopItemDef gem;
        gem.slot = 19;
        gem.id = "orvane_gem";
        gem.category = "orvane_extras";
        gem.display_name = "Orvane Gem";
        gem.item = types::ItemStack{264, 1, 0, std::nullopt};
        gem.currency = dizeraz_api::Currency::Iron;
        gem.price = 8;
        return {"orvane_extras", "Extras", {gem}, types::ItemStack{264, 1, 0, std::nullopt}, 8};
    }
    // The three results lead to different ends: true means the provider has delivered, false
    // leaves delivery to the arena, and an error makes the manager pay the price back.
    common::Result<bool> handle_purchase(std::string_view, const Uuid& buyer, std::string_view,
                                         plugin::ServerHandle&) override {
        switch (answer) {
            case Answer::Delivered:
                return true;
            case Answer::NotMine:
                return false;
            case Answer::FailsAfterTheBuyerLeft:
                (void)manager->leave_arena(buyer);
                // The buyer has left by now, and the purchase then fails like any other, so the
                // refund has to reach a player outside the arena.
                [[fallthrough]];
            case Answer::Fails:
                return common::fail("the Orvane gem vault is closed");
        }
        return false;
    }
};

TEST(ManagerClicks, APaidPurchaseNobodyDeliveredIsRefunded) {
    struct Case {
        const char* name;
        Extras::Answer answer;
        std::size_t iron_left;
        std::size_t diamonds;
        const char* sound;
    };
    // The gem costs 8 iron, so a sale leaves 64 - 8 = 56 and a refund brings back 64. In the last
    // row the buyer's remaining 56 are gone once he leaves, and only the refunded 8 are found. A
    // diamond appears only when the arena delivers, since this provider hands out nothing itself.
    const Case cases[] = {
        {"the plug-in delivers", Extras::Answer::Delivered, 56, 0, "note.pling"},
        {"the arena delivers", Extras::Answer::NotMine, 56, 1, "note.pling"},
        {"the plug-in fails", Extras::Answer::Fails, 64, 0, "mob.villager.no"},
        // Refunded although the buyer is no longer in the match.
        {"the buyer left meanwhile", Extras::Answer::FailsAfterTheBuyerLeft, 8, 0,
         "mob.villager.no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shop s;
        auto extras = std::make_shared<Extras>();
        extras->answer = c.answer;
        extras->manager = s.manager.get();
        // Registration has to come before open_category, which looks the category up by its id.
        s.manager->register_shop_category(extras);
        s.open_category("orvane_extras");
        s.server->clear_records();
        EXPECT_TRUE(s.manager->on_inventory_click(s.buyer, 1, 19));
        EXPECT_EQ(count_of(*s.server, s.buyer, kIron), c.iron_left);
        EXPECT_EQ(count_of(*s.server, s.buyer, 264), c.diamonds);
        EXPECT_TRUE(s.heard(c.sound));
    }
}

TEST(ManagerClicks, AnUpgradeGoesThroughItsEvent) {
    for (const bool veto : {false, true}) {
        SCOPED_TRACE(veto ? "vetoed" : "allowed");
        Shop s;
        s.server->give_item(s.buyer, types::ItemStack{264, 10, 0, std::nullopt});
        for (const auto& [id, npc] : s.manager->get_arena_arc("orvane_a")->lock()->npcs)
            if (npc.first == ArenaNpcRole::Upgrades) {
                s.server->move_player(s.buyer, npc.second, "dz_orvane_a");
                ASSERT_TRUE(s.manager->on_interact_entity(s.buyer, types::EntityId(id)));
            }
        ASSERT_EQ(s.server->open_window(s.buyer)->id, 2);
        auto seen = s.record<dizeraz_api::DizerazUpgradePurchaseEvent>(
            [&](dizeraz_api::DizerazUpgradePurchaseEvent& e) { e.cancelled = veto; });
        s.server->clear_records();
        EXPECT_TRUE(s.manager->on_inventory_click(s.buyer, 2, 10));  // sharpness
        ASSERT_EQ(seen->size(), 1U);
        EXPECT_EQ(seen->front().upgrade_id, "sharpness");
        const auto team = s.manager->player_team(s.buyer);
        // The snapshot is taken after the click so that it shows the upgrade's outcome.
        const auto snap = s.manager->get_arena("orvane_a");
        const auto mine =
            std::ranges::find_if(snap->teams, [&](const auto& t) { return t.color == team; });
        EXPECT_EQ(mine->sharpness, !veto);
        // Compares only whether the 10 diamonds are untouched: they must be after a veto and must
        // not be after a sale.
        EXPECT_EQ(count_of(*s.server, s.buyer, 264) == 10, veto);
        EXPECT_EQ(s.heard("mob.villager.no"), veto);
    }
}

TEST(ManagerClicks, TheLobbyEditorTakesOnlyClicksInItsWindow) {
    ManagerFixture f;
    const Uuid browser = f.player("Orvane_Browser");
    ASSERT_TRUE(f.manager->open_quick_buy_editor(browser));
    struct Case {
        std::uint8_t window;
        std::int16_t slot;
        std::uint8_t mode;
        bool cancelled;
    };
    // Outside the top 54 slots, and drags and double clicks, change nothing.
    const Case ignored[] = {{3, 60, 0, true}, {3, 19, 3, true},   {3, 19, 5, true},
                            {3, 19, 6, true}, {3, -999, 0, true}, {1, 19, 0, false}};
    for (const Case& c : ignored) {
        EXPECT_EQ(f.manager->on_inventory_click_ex(browser, c.window, c.slot, 0, c.mode),
                  c.cancelled);
        // Checked after every click, so a click that wrongly edits the layout fails under its own
        // row.
        EXPECT_FALSE(f.stats->load_stats(browser, std::nullopt)->quick_buy_customized);
    }
    // Closing ends the session: the same window number is no longer claimed afterwards.
    f.manager->on_inventory_close(browser);
    EXPECT_FALSE(f.manager->on_inventory_click(browser, 3, 19)) << "the editor ended";
}

}  // namespace
}  // namespace orvane::dizeraz::test
