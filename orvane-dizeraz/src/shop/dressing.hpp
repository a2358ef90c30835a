// Naming an item for a window in one pass over its NBT: display name, lore and
// hide flags together, where the separate builders would parse and encode
// the NBT once each.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "orvane/types/item.hpp"

namespace orvane::dizeraz::shop {

// The item with display.Name, display.Lore (removed when empty) and
// `hide_bits` ORed into HideFlags (0 leaves them). NBT that does not parse is
// kept as it is, as the item builders do.
types::ItemStack dressed(const types::ItemStack& item, std::string_view name,
                         std::span<const std::string> lore, std::int32_t hide_bits);

}  // namespace orvane::dizeraz::shop
