// Inventory operations on a wired server: all-or-nothing gives, take and
// consume rules, and what the player and the players who see him are sent.
#include <gtest/gtest.h>

#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Fills a player's slots directly, calls one inventory operation, then compares the slots left
// behind with the packets that the player and a second client drain. Slots 9 to 44 hold storage
// and hotbar, and lower numbers include the armour. A refused operation must leave the slots as
// they were, which is why many cases read them again after a false result.
class Inventory : public WiredServer {};

constexpr std::int16_t kArrow = 262;
constexpr std::int16_t kStone = 1;
constexpr std::int16_t kHelmet = 298;

// Fills every storage and hotbar slot with dirt except those listed.
void fill_except(Client& c, std::initializer_list<std::size_t> free) {
    // Slots 9 to 35 are main storage and 36 to 44 the hotbar. The dirt stacks are full, so they
    // offer no room to merge into. Armour slots are left alone.
    for (std::size_t i = 9; i < 45; ++i) {
        const bool keep_free = std::find(free.begin(), free.end(), i) != free.end();
        c.set_slot(i, keep_free ? std::nullopt : std::optional(item(3, 64)));
    }
}

TEST_F(Inventory, SeventyArrowsNeedTwoFreeSlots) {
    auto& a = join("Alice");
    fill_except(a, {20});
    a.drain();
    // One free slot takes 64 arrows and 6 would be left over, so the whole gift is refused: slot
    // 20 stays empty and no packet goes out.
    EXPECT_FALSE(api->give_item(a.uuid(), item(kArrow, 70)));
    EXPECT_FALSE(a.slot(20));
    EXPECT_TRUE(a.drain().empty());

    fill_except(a, {37, 38});
    EXPECT_TRUE(api->give_item(a.uuid(), item(kArrow, 70)));
    EXPECT_EQ(a.slot(37), item(kArrow, 64));
    EXPECT_EQ(a.slot(38), item(kArrow, 6));
    const auto slots = only<cb::SetSlot>(a.drain());
    ASSERT_EQ(slots.size(), 2U);
    EXPECT_EQ(slots[0].slot, 37);
    // Giving zero items succeeds and sends nothing.
    EXPECT_TRUE(api->give_item(a.uuid(), item(kArrow, 0)));
    EXPECT_TRUE(a.drain().empty());
}

TEST_F(Inventory, ConsumeTakesMainStorageFirst) {
    auto& a = join("Alice");
    a.set_slot(36, item(kStone, 8));
    a.set_slot(12, item(kStone, 5));
    // The player has 8 + 5 = 13, one too few, and neither stack may shrink.
    EXPECT_FALSE(api->consume_items_atomic(a.uuid(), kStone, 14));
    EXPECT_EQ(a.slot(12), item(kStone, 5));
    // Slot 12 gives its 5 first, then the hotbar stack gives 5 of its 8 and keeps 3.
    EXPECT_TRUE(api->consume_items_atomic(a.uuid(), kStone, 10));
    EXPECT_FALSE(a.slot(12));
    EXPECT_EQ(a.slot(36), item(kStone, 3));
    // A zero amount succeeds before the player matters: nobody has this UUID.
    EXPECT_TRUE(api->consume_items_atomic(common::Uuid{}, kStone, 0));
}

TEST_F(Inventory, AHelmetIsShownToOthersUnlessInvisibleTheHeldItemAlways) {
    auto& a = join("Alice");
    auto& b = join("Bob");
    drain_all();
    ASSERT_TRUE(api->set_player_slot(a.uuid(), 5, item(kHelmet, 1)));
    auto eq = only<cb::EntityEquipment>(b.drain());
    ASSERT_EQ(eq.size(), 1U);
    EXPECT_EQ(eq[0].entity_id, a.eid());
    // Inventory slots 5 to 8 run from head to feet while equipment slots run from 4 down to 1, so
    // the equipment slot is 9 minus the inventory slot.
    EXPECT_EQ(eq[0].slot, 4);
    a.player->invisible.store(true);
    ASSERT_TRUE(api->set_player_slot(a.uuid(), 6, item(299, 1)));
    // Slot 36 is the hotbar slot in hand, sent as equipment slot 0. It is the one packet Bob gets,
    // since the chest piece set before it stays hidden.
    ASSERT_TRUE(api->set_player_slot(a.uuid(), 36, item(kStone, 1)));
    eq = only<cb::EntityEquipment>(b.drain());
    ASSERT_EQ(eq.size(), 1U);
    EXPECT_EQ(eq[0].slot, 0);
    const auto own = only<cb::SetSlot>(a.drain());
    // Invisibility does not affect the player's own view: he is sent the three slots set since the
    // drain.
    ASSERT_EQ(own.size(), 3U);
    EXPECT_EQ(own[2].slot, 36);
}

TEST_F(Inventory, SlotLimitsAndEmptyItems) {
    auto& a = join("Alice");
    a.drain();
    // Valid slots are 0 to 44, so 45 is the first one refused.
    EXPECT_FALSE(api->set_player_slot(a.uuid(), 45, item(kStone, 1)));
    EXPECT_FALSE(api->set_player_slot(a.uuid(), 46, item(kStone, 1)));
    a.set_slot(10, item(kStone, 4));
    // A stack of zero is stored and sent as an empty slot, never as an item with count 0.
    ASSERT_TRUE(api->set_player_slot(a.uuid(), 10, item(kStone, 0)));
    EXPECT_FALSE(a.slot(10));
    const auto slots = only<cb::SetSlot>(a.drain());
    ASSERT_EQ(slots.size(), 1U);
    EXPECT_FALSE(slots[0].item);
    EXPECT_FALSE(api->get_player_slot(a.uuid(), 45));
    EXPECT_EQ(api->get_player_inventory(a.uuid()).size(), 45U);
    EXPECT_TRUE(api->get_player_inventory(common::Uuid{}).empty());
}

TEST_F(Inventory, TakeAndConsumeOneMatchIdAndDamage) {
    auto& a = join("Alice");
    a.set_slot(15, item(35, 10, 14));
    // 200 does not fit in a signed byte and becomes -56; a negative count takes nothing.
    EXPECT_FALSE(api->take_matching_slot(a.uuid(), 15, 35, 14, static_cast<std::int8_t>(200)));
    EXPECT_FALSE(api->take_matching_slot(a.uuid(), 15, 35, 0, 3));
    EXPECT_EQ(api->take_matching_slot(a.uuid(), 15, 35, 14, 3), item(35, 3, 14));
    EXPECT_EQ(a.slot(15), item(35, 7, 14));
    // Asking for more than is there takes what is left, 7 of the 20, and empties the slot.
    EXPECT_EQ(api->take_matching_slot(a.uuid(), 15, 35, 14, 20), item(35, 7, 14));
    EXPECT_FALSE(a.slot(15));
    a.set_slot(16, item(35, 2, 4));
    // The flag says whether damage must match: 4 is not 5, so this is refused. With false the item
    // is taken and keeps its own damage of 4.
    EXPECT_FALSE(api->consume_one_from_slot_if(a.uuid(), 16, 35, true, 5));
    EXPECT_EQ(api->consume_one_from_slot_if(a.uuid(), 16, 35, false, 5), item(35, 1, 4));
    EXPECT_EQ(a.slot(16), item(35, 1, 4));
}

TEST_F(Inventory, ConvertOneItemInPlaceOrByTheInsertionOrder) {
    auto& a = join("Alice");
    a.set_slot(20, item(325, 1));
    EXPECT_TRUE(api->convert_one_item_in_slot(a.uuid(), 20, 325, item(326, 1)));
    EXPECT_EQ(a.slot(20), item(326, 1));
    a.set_slot(21, item(344, 5));
    // Four items stay in slot 21, so the result needs another place. Insertion tries the hotbar
    // before main storage and lands in slot 36.
    EXPECT_TRUE(api->convert_one_item_in_slot(a.uuid(), 21, 344, item(1, 1)));
    EXPECT_EQ(a.slot(21), item(344, 4));
    EXPECT_EQ(a.slot(36), item(1, 1));
    fill_except(a, {});
    a.set_slot(22, item(344, 5));
    // With no room for the result the conversion is refused and the stack keeps all 5.
    EXPECT_FALSE(api->convert_one_item_in_slot(a.uuid(), 22, 344, item(2, 1)));
    EXPECT_EQ(a.slot(22), item(344, 5));
}

TEST_F(Inventory, ClearingAnInvisiblePlayerShowsOthersOnlyTheEmptyHand) {
    auto& a = join("Alice");
    auto& b = join("Bob");
    a.set_slot(5, item(kHelmet, 1));
    a.set_slot(8, item(301, 1));
    a.set_cursor(item(kStone, 1));
    drain_all();
    api->clear_inventory(a.uuid());
    const auto own = a.drain();
    EXPECT_EQ(only<cb::WindowItems>(own).at(0).items.size(), 45U);
    // The packet for slot -1 empties the cursor, which the window's 45 items do not cover.
    EXPECT_EQ(only<cb::SetSlot>(own).at(0).slot, -1);
    EXPECT_FALSE(api->get_player_cursor_item(a.uuid()));
    auto eq = only<cb::EntityEquipment>(b.drain());
    ASSERT_EQ(eq.size(), 3U);
    EXPECT_EQ(eq[1].slot, 1);
    EXPECT_EQ(eq[2].slot, 4);
    a.set_slot(5, item(kHelmet, 1));
    a.player->invisible.store(true);
    b.drain();
    api->clear_inventory(a.uuid());
    eq = only<cb::EntityEquipment>(b.drain());
    // The helmet's removal stays hidden as well, since sending it would tell others about armour
    // on an invisible player.
    ASSERT_EQ(eq.size(), 1U);
    EXPECT_EQ(eq[0].slot, 0);
}

TEST_F(Inventory, GivePreferringASlotTriesItFirst) {
    auto& a = join("Alice");
    // The return value is what did not fit, so an empty result means everything was placed.
    EXPECT_FALSE(api->give_item_preferring_slot(a.uuid(), 30, item(kStone, 10)));
    EXPECT_EQ(a.slot(30), item(kStone, 10));
    // Slot 3 is not a storage slot, so normal insertion applies: 54 top up slot 30 to 64 and the
    // other 6 go to slot 36.
    EXPECT_FALSE(api->give_item_preferring_slot(a.uuid(), 3, item(kStone, 60)));
    EXPECT_EQ(a.slot(30), item(kStone, 64));
    EXPECT_EQ(a.slot(36), item(kStone, 6));
    fill_except(a, {});
    EXPECT_EQ(api->give_item_preferring_slot(a.uuid(), 3, item(kArrow, 5)), item(kArrow, 5));
    // For an unknown player the whole stack comes back, so the caller does not lose it.
    EXPECT_EQ(api->give_item_preferring_slot(common::Uuid{}, 9, item(kArrow, 5)), item(kArrow, 5));
}

}  // namespace
}  // namespace orvane::server::ifacetest
