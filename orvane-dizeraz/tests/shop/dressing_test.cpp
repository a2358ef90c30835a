// Naming an item in one pass gives what the item builders give.
#include <gtest/gtest.h>

#include "shop/dressing.hpp"

namespace orvane::dizeraz::shop {
namespace {

using types::ItemStack;

// The reference is the chain of two builder calls, with_display and then add_hide_flags. The
// one-pass version has to match it for each mix of base, lore and flags.
TEST(DressingTest, SameAsTheBuilders) {
    // The clef lies above U+FFFF, where NBT strings use a surrogate pair instead of plain UTF-8.
    // The empty line must survive as a line of its own.
    const std::vector<std::string> lore{"§7Cost: §f4 Iron", "", "§e点击购买！", "a\u0000b",
                                        "𝄞 clef"};
    // One base has no NBT, one has tags that must be kept, and one already has hide flags and a
    // display that must be combined or replaced.
    const std::vector<ItemStack> bases{
        ItemStack{35, 16, 14, std::nullopt},
        ItemStack{272, 1, 0, std::nullopt}.with_unbreakable(true).with_enchants({{16, 2}}),
        ItemStack{373, 1, 8226, std::nullopt}.with_hide_flags(32).with_display("old", {"x"}),
    };
    for (const ItemStack& base : bases) {
        // 38 and 127 both contain the bit 32 that the third base already carries, so overlapping
        // flags are covered too.
        for (std::int32_t hide : {0, 38, 127}) {
            for (const auto& lines : {lore, std::vector<std::string>{}}) {
                const ItemStack fast = dressed(base, "§aWool", lines, hide);
                const ItemStack slow = base.with_display("§aWool", lines).add_hide_flags(hide);
                ASSERT_TRUE(fast.nbt.has_value());
                EXPECT_EQ(fast.nbt_compound(), slow.nbt_compound()) << base.item_id << " " << hide;
                EXPECT_EQ(fast.item_id, base.item_id);
                EXPECT_EQ(fast.damage, base.damage);
            }
        }
    }
}

}  // namespace
}  // namespace orvane::dizeraz::shop
