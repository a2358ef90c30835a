// Player inventory giving rules, player state defaults, entity ids.
#include <gtest/gtest.h>

#include "orvane/world/entity.hpp"

namespace orvane::world {
namespace {

using types::ItemStack;

ItemStack stack(std::int16_t id, int count, std::int16_t damage = 0) {
    // The count is narrowed to a signed byte, so pass at most 127.
    return ItemStack{id, static_cast<std::int8_t>(count), damage, std::nullopt};
}

TEST(Inventory, GiveToEmpty) {
    PlayerInventory inv;
    auto r = inv.give_item_detailed(stack(1, 64));
    // Giving fills the hotbar from slot 36 before the main slots 9 to 35. Together that is 36
    // slots, hence a capacity of 36 * 64 for an empty inventory.
    EXPECT_EQ(r.changed, std::vector<std::size_t>{36});
    EXPECT_FALSE(r.leftover.has_value());
    EXPECT_EQ(inv.slots[36]->count, 64);
    EXPECT_EQ(PlayerInventory{}.available_capacity_for(stack(1, 64)), 36u * 64u);
}

TEST(Inventory, TopUpBeforeNewSlots) {
    PlayerInventory inv;
    inv.set_slot(10, stack(1, 40));
    inv.set_slot(38, stack(1, 50));
    auto r = inv.give_item_detailed(stack(1, 40));
    // Matching stacks are topped up first, hotbar before main slots: slot 38 takes 14 and slot 10
    // takes 24. The remaining 2 of the 40 open a new stack in slot 36, and changed lists the slots
    // in that order.
    EXPECT_EQ(r.changed, (std::vector<std::size_t>{38, 10, 36}));
    EXPECT_EQ(inv.slots[38]->count, 64);
    EXPECT_EQ(inv.slots[10]->count, 64);
    EXPECT_EQ(inv.slots[36]->count, 2);
}

TEST(Inventory, StackSizesAndDamage) {
    PlayerInventory inv;
    auto r = inv.give_item_detailed(stack(368, 20));  // ender pearls stack to 16
    EXPECT_EQ(r.changed, (std::vector<std::size_t>{36, 37}));
    EXPECT_EQ(inv.slots[36]->count, 16);
    EXPECT_EQ(inv.slots[37]->count, 4);
    PlayerInventory wool;
    // Stacks with the same id but different damage must not merge, so the second gift opens slot
    // 37 instead of raising slot 36 to 6.
    wool.give_item(stack(35, 3, 1));
    wool.give_item(stack(35, 3, 2));
    EXPECT_EQ(wool.slots[36]->count, 3);
    EXPECT_EQ(wool.slots[37]->damage, 2);
}

TEST(Inventory, FullInventory) {
    PlayerInventory inv;
    for (std::size_t i = 9; i < 45; ++i) inv.set_slot(i, stack(2, 64));
    auto before = inv.slots;
    EXPECT_FALSE(inv.give_item(stack(1, 10)));
    EXPECT_EQ(inv.slots, before);
    // The detailed form hands back what did not fit. With no room at all, that is the whole stack
    // of 10 and an empty list of changed slots.
    auto r = inv.give_item_detailed(stack(1, 10));
    EXPECT_TRUE(r.changed.empty());
    ASSERT_TRUE(r.leftover.has_value());
    EXPECT_EQ(r.leftover->count, 10);
    EXPECT_EQ(inv.available_capacity_for(stack(1, 1)), 0u);
}

TEST(Inventory, OddInputs) {
    PlayerInventory inv;
    // Giving zero items succeeds and leaves every slot empty instead of storing a stack of count
    // 0.
    EXPECT_TRUE(inv.give_item(stack(1, 0)));
    for (const auto& s : inv.slots) EXPECT_FALSE(s.has_value());
    // A stack with count 0 or with id 0 counts as an empty slot, so the gift goes into slot 36
    // over the zero-count stack there.
    inv.set_slot(36, stack(5, 0));
    inv.set_slot(37, stack(0, 5));
    auto r = inv.give_item_detailed(stack(1, 3));
    EXPECT_EQ(r.changed, std::vector<std::size_t>{36});
    inv.set_slot(45, stack(1, 1));
    // Slot 0 can be set directly even though giving doesn't fill it. Air, id 0, has no capacity
    // however many slots are free.
    inv.set_slot(0, stack(1, 1));
    EXPECT_TRUE(inv.slots[0].has_value());
    EXPECT_EQ(inv.available_capacity_for(stack(0, 1)), 0u);
}

TEST(Inventory, AllOrNothingSlots) {
    InventorySlots slots{};
    for (std::size_t i = 10; i < 45; ++i) slots[i] = stack(2, 64);
    // Slot 9 is the only free one and holds 64, so 65 items fail and must leave it empty; a
    // partial fill would break the all-or-nothing rule. Exactly 64 then fit.
    EXPECT_FALSE(give_item_all_or_nothing_slots(slots, stack(1, 65)).has_value());
    EXPECT_FALSE(slots[9].has_value());
    auto ok = give_item_all_or_nothing_slots(slots, stack(1, 64));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, std::vector<std::size_t>{9});
}

TEST(PlayerState, Defaults) {
    auto p = types::GameProfile::offline("Steve");
    // The abilities follow from the game mode passed in. Creative allows flying but starts on the
    // ground, while spectator starts in flight.
    PlayerState c(7, p, {}, types::GameMode::Creative, {});
    EXPECT_TRUE(c.abilities.invulnerable);
    EXPECT_TRUE(c.abilities.allow_flying);
    EXPECT_TRUE(c.abilities.creative_mode);
    EXPECT_FALSE(c.abilities.flying);
    PlayerState s(8, p, {}, types::GameMode::Spectator, {});
    EXPECT_TRUE(s.abilities.flying);
    EXPECT_EQ(c.health, 20.0F);
    EXPECT_EQ(c.food, 20);
    EXPECT_EQ(c.saturation, 5.0F);
    EXPECT_EQ(c.view_distance, 10);
    EXPECT_EQ(c.skin_parts, 0x7F);
    EXPECT_EQ(c.inventory.held_slot, 0);
    EXPECT_EQ(c.open_window_id, -1);
    c.loaded_chunks.insert({1, 2});
    EXPECT_TRUE(c.loaded_chunks.contains({1, 2}));
}

TEST(EntityIds, Sequence) {
    EntityIdAllocator a;
    EXPECT_EQ(a.allocate(), 1);
    EXPECT_EQ(a.allocate(), 2);
    // Ids start at 1, so a start of 0 or below is raised to 1.
    EntityIdAllocator z(0);
    EXPECT_EQ(z.allocate(), 1);
    // After the largest 32-bit id the sequence wraps to 1, not to a negative number or 0. Ids can
    // therefore repeat after a wrap.
    EntityIdAllocator top(2147483647);
    EXPECT_EQ(top.allocate(), 2147483647);
    EXPECT_EQ(top.allocate(), 1);
    EntityIdAllocator neg(-5);
    EXPECT_EQ(neg.allocate(), 1);
    EXPECT_EQ(neg.allocate(), 2);
}

}  // namespace
}  // namespace orvane::world
