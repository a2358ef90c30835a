// Fuzzes an item whose NBT bytes come from outside: every reader, the stacking
// test and the builders must hold up, and unparsable bytes must stay untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "orvane/types/item.hpp"

using orvane::types::ItemStack;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 262'144) return 0;
    const ItemStack stack{276, 1, 0, std::vector<std::uint8_t>(data, data + size)};

    const auto root = stack.nbt_compound();
    (void)stack.display_name();
    (void)stack.lore();
    (void)stack.leather_color();
    (void)stack.hide_flags();
    (void)stack.is_unbreakable();
    (void)stack.enchants();
    if (!stack.can_stack_with(stack)) std::abort();

    const ItemStack built =
        stack.with_display("name", {"lore"}).add_hide_flags(38).with_merged_enchants({{16, 2}});
    if (!root && size != 0) {
        if (built != stack) std::abort();  // unparsable bytes are left as they are
        return 0;
    }
    // What the builders wrote parses back and keeps every other key.
    const auto again = built.nbt_compound();
    if (!root) return 0;
    if (!again) return 0;  // re-encoding may fail (an over-long text), keeping the old bytes
    if (again->size() < root->size()) std::abort();
    if (built.display_name() != "name") std::abort();
    return 0;
}
