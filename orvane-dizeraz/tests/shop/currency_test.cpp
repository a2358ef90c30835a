// Counting, charging, giving and refunding currencies.
#include <gtest/gtest.h>

#include "orvane/dizeraz/shop/currency.hpp"
#include "orvane/testkit/fake_server.hpp"

namespace orvane::dizeraz::shop {
namespace {

using testkit::FakeServer;
using types::ItemStack;

// Leaves damage at zero and NBT absent, so a whole stack in the inventory can be compared with one
// built here.
ItemStack stack(std::int16_t id, std::int8_t count) {
    return ItemStack{id, count, 0, std::nullopt};
}

// Charging looks at slots 9 to 44 only. Each currency has exactly four pieces there, and
// everything else placed in this test must stay out of the count.
TEST(CurrencyTest, CountsWhatACanChargeTake) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    s.set_slot_direct(p, 9, stack(264, 4));  // diamonds first in slot order
    s.set_slot_direct(p, 10, stack(265, 4));
    s.set_slot_direct(p, 40, stack(266, 4));
    s.set_slot_direct(p, 44, stack(388, 4));
    s.set_slot_direct(p, 5, stack(265, 30));  // an armour slot cannot be charged
    // A stack with a count of zero occupies a slot but adds nothing.
    s.set_slot_direct(p, 11, ItemStack{265, 0, 0, std::nullopt});
    EXPECT_EQ(count_all_currencies(s, p), (std::array<std::size_t, 4>{4, 4, 4, 4}));
    EXPECT_EQ(count_currency(s, p, Currency::Iron), 4U);
    // Kill loot counts everything carried, the cursor included.
    s.set_cursor(p, stack(265, 2));
    // 4 in storage, 30 in the armour slot and 2 on the cursor make 36.
    EXPECT_EQ(count_currency_with_cursor(s, p, Currency::Iron), 36U);
    // The cursor now holds something that is no currency, so the total falls back to 4 + 30.
    s.set_cursor(p, stack(1, 2));
    EXPECT_EQ(count_currency_with_cursor(s, p, Currency::Iron), 34U);
    // Takes the last chargeable iron. The next charge fails although 30 pieces still lie in slot
    // 5.
    EXPECT_TRUE(consume_currency(s, p, Currency::Iron, 4));
    EXPECT_FALSE(consume_currency(s, p, Currency::Iron, 1));
    // An unknown player counts as having nothing; it is not an error.
    EXPECT_EQ(count_currency(s, Uuid{}, Currency::Iron), 0U);
}

TEST(CurrencyTest, GivesInChunksAndDropsWhatDoesNotFit) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane", "world", {1, 2, 3});
    // 130 is split into 64, 64 and 2, filling the hotbar from slot 36 on.
    EXPECT_TRUE(give_currency_chunks(s, p, Currency::Gold, 130));
    EXPECT_EQ(s.inventory(p)[36], stack(266, 64));
    EXPECT_EQ(s.inventory(p)[37], stack(266, 64));
    EXPECT_EQ(s.inventory(p)[38], stack(266, 2));
    // Resets the call counters so that the check below sees only the zero grant, which succeeds
    // without giving anything.
    s.clear_records();
    EXPECT_TRUE(give_currency_chunks(s, p, Currency::Gold, 0));
    EXPECT_EQ(s.call_count("give_item"), 0U);

    for (std::uint32_t slot = 9; slot <= 44; ++slot) s.set_slot_direct(p, slot, stack(1, 64));
    // 65 is cut into chunks of 64 and 1. Neither fits, so each becomes its own dropped item, and
    // the result is false although nothing is lost.
    EXPECT_FALSE(give_currency_chunks(s, p, Currency::Emerald, 65));
    EXPECT_EQ(s.call_count("spawn_dropped_item"), 2U);
    EXPECT_EQ(s.entity_count(), 2U);
}

TEST(CurrencyTest, RefundTellsOnlyWhenItDidNotFit) {
    FakeServer s;
    const Uuid p = s.add_player("Orvane");
    // The message is compared word for word, so the language has to be fixed first.
    s.set_language(types::ServerLanguage::En);
    refund_currency(s, p, Currency::Iron, 12);
    // The refund fitted, so the player hears nothing; the next refund, of zero pieces, is silent
    // as well.
    EXPECT_TRUE(s.plain_messages(p).empty());
    refund_currency(s, p, Currency::Iron, 0);
    EXPECT_TRUE(s.plain_messages(p).empty());
    for (std::uint32_t slot = 9; slot <= 44; ++slot) s.set_slot_direct(p, slot, stack(1, 64));
    refund_currency(s, p, Currency::Iron, 12);
    EXPECT_EQ(s.plain_messages(p),
              std::vector<std::string>{"Inventory is full! Purchase refunded."});
    // Twelve pieces are less than a stack and make one drop. The count must still be 1 after the
    // offline refund below.
    EXPECT_EQ(s.call_count("spawn_dropped_item"), 1U);
    // An offline player's refund is lost (and logged), with no message to send.
    refund_currency(s, Uuid{}, Currency::Iron, 12);
    EXPECT_EQ(s.call_count("spawn_dropped_item"), 1U);
}

}  // namespace
}  // namespace orvane::dizeraz::shop
