// Chest windows and containers on a wired server: menu sizes and contents,
// refreshes and closes, deposits seen by every viewer, ender chests kept for
// owners who are not online.
#include <gtest/gtest.h>

#include "orvane/server/sim/containers.hpp"
#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

using types::ChatComponent;

// Opens chest windows, changes what is behind them and checks the packets each viewer gets. Menus
// take their window id from the caller, while world and ender chests use fixed ids of their own.
// Contents belong to a position or an owner rather than to a window, so they can be filled before
// anyone looks and show up in every open view. Deposits return the remainder, so an empty result
// means that everything fitted.
class Chests : public WiredServer {};

TEST_F(Chests, MenusOfZeroAndNineRowsOpenNineAndFiftyFourSlots) {
    auto& a = join("Alice");
    a.drain();
    // Slot 4 is named twice and the later entry wins. Slot 60 is past the largest menu and is
    // dropped without failing the call.
    const plugin::ChestSlot items[] = {{4, item(1, 1)}, {4, item(2, 2)}, {60, item(3, 3)}};
    // Row counts are brought into 1 to 6: 0 rows becomes 1 (9 slots), and 9 rows becomes 6 (54
    // slots).
    ASSERT_TRUE(api->open_chest_gui(a.uuid(), 9, ChatComponent::text("Shop"), 0, items));
    ASSERT_TRUE(api->open_chest_gui(a.uuid(), 10, ChatComponent::text("Shop"), 9, items));
    const auto got = a.drain();
    const auto opens = only<cb::OpenWindow>(got);
    ASSERT_EQ(opens.size(), 2U);
    EXPECT_EQ(opens[0].slot_count, 9);
    EXPECT_EQ(opens[1].slot_count, 54);
    EXPECT_EQ(opens[0].window_type, "minecraft:chest");
    // Opening the second menu over the first sends no close packet in between.
    EXPECT_TRUE(only<cb::CloseWindow>(got).empty());
    const auto contents = only<cb::WindowItems>(got);
    ASSERT_EQ(contents.size(), 2U);
    EXPECT_EQ(contents[1].items.size(), 54U);
    EXPECT_EQ(contents[1].items[4], item(2, 2));
    EXPECT_FALSE(api->open_chest_gui(a.uuid(), 0, ChatComponent::text("No"), 1, items));
    EXPECT_TRUE(a.drain().empty());
}

TEST_F(Chests, UpdatesOnlyTheOpenWindowAndClosesAnyIdTheyAreGiven) {
    auto& a = join("Alice");
    ASSERT_TRUE(api->open_chest_gui(a.uuid(), 12, ChatComponent::text("Shop"), 1, {}));
    // Gives the close further down something to put back into the inventory.
    a.set_cursor(item(1, 2));
    a.drain();
    const plugin::ChestSlot items[] = {{2, item(5, 1)}};
    EXPECT_FALSE(api->update_chest_gui(a.uuid(), 13, 1, items));
    EXPECT_TRUE(api->update_chest_gui(a.uuid(), 12, 1, items));
    auto got = a.drain();
    // One packet for two calls: the refused update for window 13 sent nothing.
    EXPECT_EQ(got.size(), 1U);
    EXPECT_EQ(only<cb::WindowItems>(got).at(0).items[2], item(5, 1));

    // Id 30 is not the open window. The client is still sent a close for 30 and the cursor stack
    // goes back to slot 36, but window 12 stays open on the server.
    api->close_window(a.uuid(), 30);
    got = a.drain();
    EXPECT_EQ(only<cb::CloseWindow>(got).at(0).window_id, 30);
    EXPECT_EQ(a.player->open_window_id.load(), 12);
    EXPECT_EQ(a.slot(36), item(1, 2));
    // Id 0 closes whichever window is open, here 12.
    api->close_window(a.uuid(), 0);
    EXPECT_EQ(a.player->open_window_id.load(), 0);
}

TEST_F(Chests, TwoViewersOfOneChestBothSeeADeposit) {
    auto& a = join("Alice");
    auto& b = join("Bob");
    // No chest block is placed at this position; opening and depositing work on the container
    // alone.
    const types::BlockPos at{4, 5, 4};
    ASSERT_TRUE(api->open_world_chest(a.uuid(), "world", at));
    ASSERT_TRUE(api->open_world_chest(b.uuid(), "world", at));
    drain_all();
    ASSERT_FALSE(api->deposit_to_chest("world", at, item(1, 40)));
    for (auto* c : {&a, &b}) {
        const auto items = only<cb::WindowItems>(c->drain());
        ASSERT_EQ(items.size(), 1U) << c->player->name();
        EXPECT_EQ(items[0].window_id, containers::kWorldChestWindowId);
        EXPECT_EQ(items[0].items[0], item(1, 40));
    }
}

TEST_F(Chests, DepositTopsUpBeforeFillingAndReturnsWhatDoesNotFit) {
    const types::BlockPos at{6, 5, 6};
    auto chest = chest_container_arc(sim(), "world", at);
    {
        // The lock is released at the end of this block, before the deposit works on the same
        // slots. Holding it across that call could deadlock.
        std::lock_guard g(chest->mutex);
        chest->slots[5] = item(1, 60);
    }
    EXPECT_FALSE(api->deposit_to_chest("world", at, item(1, 40)));
    {
        std::lock_guard g(chest->mutex);
        // Of 40 items, 4 raise the partial stack from 60 to 64, and the other 36 go to the first
        // empty slot. The partial stack comes first although slot 0 has the lower index.
        EXPECT_EQ(chest->slots[5], item(1, 64));
        EXPECT_EQ(chest->slots[0], item(1, 36));
        // Full stacks of another item leave nothing to top up and nothing empty, so the next
        // deposit comes back whole.
        for (auto& s : chest->slots) s = item(2, 64);
    }
    EXPECT_EQ(api->deposit_to_chest("world", at, item(1, 40)), item(1, 40));
    EXPECT_FALSE(api->deposit_to_chest("world", at, item(1, 0)));
}

TEST_F(Chests, AnEnderChestFilledOfflineShowsItsItemsAfterTheOwnerJoins) {
    // Derived from the name alone, so it matches the id the player has after joining under that
    // name, and the stored items are found again.
    const auto owner = types::offline_uuid("Ender");
    EXPECT_FALSE(api->deposit_to_ender_chest(owner, item(264, 7)));
    // The contents exist, but there is no online player to show a window to.
    EXPECT_FALSE(api->open_ender_chest(owner));
    auto& e = join("Ender");
    e.drain();
    ASSERT_TRUE(api->open_ender_chest(e.uuid()));
    const auto got = e.drain();
    const auto open = only<cb::OpenWindow>(got);
    ASSERT_EQ(open.size(), 1U);
    EXPECT_EQ(open[0].window_id, containers::kEnderChestWindowId);
    EXPECT_EQ(open[0].title.to_plain_text(), "Ender Chest");
    EXPECT_EQ(only<cb::WindowItems>(got).at(0).items[0], item(264, 7));

    // Clearing also closes the owner's open view, so the chest has to be opened again to see that
    // slot 0 is empty.
    api->clear_player_ender_chest(e.uuid());
    EXPECT_EQ(only<cb::CloseWindow>(e.drain()).size(), 1U);
    ASSERT_TRUE(api->open_ender_chest(e.uuid()));
    EXPECT_FALSE(only<cb::WindowItems>(e.drain()).at(0).items[0]);
}

TEST_F(Chests, DepositIntoAnOpenEnderChestRefreshesItAndKeepsTheCursor) {
    auto& e = join("Ender");
    ASSERT_TRUE(api->open_ender_chest(e.uuid()));
    e.set_cursor(item(5, 1));
    e.drain();
    EXPECT_FALSE(api->deposit_to_ender_chest(e.uuid(), item(264, 2)));
    const auto got = e.drain();
    EXPECT_EQ(only<cb::WindowItems>(got).at(0).window_id, containers::kEnderChestWindowId);
    // The cursor stack is sent again along with the new contents, so the refresh does not lose
    // what the player is holding.
    EXPECT_EQ(only<cb::SetSlot>(got).at(0).item, item(5, 1));
}

}  // namespace
}  // namespace orvane::server::ifacetest
