// The fake server's inventory and window rules match the server's.
#include <gtest/gtest.h>

#include "orvane/testkit/fake_server.hpp"

namespace orvane::testkit {
namespace {

ItemStack stack(std::int16_t id, std::int8_t count, std::int16_t damage = 0) {
    return ItemStack{id, count, damage, std::nullopt};
}

TEST(FakeServerTest, GiveFillsHotbarFirstAllOrNothing) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    for (std::uint32_t slot = 9; slot <= 44; ++slot)
        if (slot != 40 && slot != 41) s.set_slot_direct(p, slot, stack(1, 1));
    EXPECT_TRUE(s.give_item(p, stack(262, 70)));
    EXPECT_EQ(s.inventory(p)[40], stack(262, 64));
    EXPECT_EQ(s.inventory(p)[41], stack(262, 6));
    EXPECT_FALSE(s.give_item(p, stack(262, 64)));
    EXPECT_EQ(s.inventory(p)[41], stack(262, 6));
    EXPECT_TRUE(s.give_item(p, stack(262, 58)));
    EXPECT_EQ(s.inventory(p)[41], stack(262, 64));
}

TEST(FakeServerTest, ConsumeTakesStorageBeforeHotbar) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    s.set_slot_direct(p, 36, stack(265, 8));
    s.set_slot_direct(p, 20, stack(265, 5, 3));
    s.set_slot_direct(p, 5, stack(265, 50));  // armour slots never count
    EXPECT_FALSE(s.consume_items_atomic(p, 265, 14));
    EXPECT_TRUE(s.consume_items_atomic(p, 265, 10));
    EXPECT_EQ(s.inventory(p)[20], std::nullopt);
    EXPECT_EQ(s.inventory(p)[36], stack(265, 3));
    EXPECT_TRUE(s.consume_items_atomic(Uuid{}, 265, 0));
}

TEST(FakeServerTest, TestThenTakeOperations) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    s.set_slot_direct(p, 20, stack(268, 1));
    EXPECT_EQ(s.take_matching_slot(p, 20, 268, 1, 1), std::nullopt);
    EXPECT_EQ(s.take_matching_slot(p, 20, 268, 0, -56), std::nullopt);
    EXPECT_EQ(s.take_matching_slot(p, 20, 268, 0, 1), stack(268, 1));
    EXPECT_EQ(s.inventory(p)[20], std::nullopt);
    s.set_slot_direct(p, 20, stack(344, 5));
    EXPECT_TRUE(s.convert_one_item_in_slot(p, 20, 344, stack(35, 1)));
    EXPECT_EQ(s.inventory(p)[20], stack(344, 4));
    EXPECT_EQ(s.inventory(p)[36], stack(35, 1));
    EXPECT_EQ(s.consume_one_from_slot_if(p, 20, 344, true, 2), std::nullopt);
    EXPECT_EQ(s.consume_one_from_slot_if(p, 20, 344, false, 2), stack(344, 1));
}

TEST(FakeServerTest, ChestWindowsAndCursor) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    const std::vector<ChestSlot> items{{3, stack(1, 1)}, {3, stack(2, 1)}, {60, stack(3, 1)}};
    EXPECT_FALSE(s.update_chest_gui(p, 1, 6, items));
    EXPECT_TRUE(s.open_chest_gui(p, 1, ChatComponent::text("Orvane"), 9, items));
    ASSERT_TRUE(s.open_window(p).has_value());
    EXPECT_EQ(s.open_window(p)->slots.size(), 54U);
    EXPECT_EQ(s.open_window(p)->slots[3], stack(2, 1));
    EXPECT_FALSE(s.update_chest_gui(p, 2, 6, items));
    s.set_cursor(p, stack(264, 3));
    s.close_window(p, 2);
    EXPECT_TRUE(s.open_window(p).has_value());
    EXPECT_EQ(s.inventory(p)[36], stack(264, 3));
    s.close_window(p, 0);
    EXPECT_FALSE(s.open_window(p).has_value());
}

}  // namespace
}  // namespace orvane::testkit
