// The Item Shop window: category tabs, the separator row and the entries of the
// category on view with their prices, affordability and owned or maxed state.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/dizeraz/arena/gear.hpp"
#include "orvane/dizeraz_api/extensions.hpp"
#include "orvane/plugin/server_api.hpp"

namespace orvane::dizeraz::shop {

using common::Uuid;
using dizeraz_api::ShopCategoryDef;
using plugin::ChestSlot;
using plugin::ServerHandle;

// "Item Shop - Blocks", dark gray; the title word twice for an unknown category.
types::ChatComponent shop_title(std::string_view category_id,
                                std::span<const ShopCategoryDef> catalogue, bool english);
// Tabs in catalogue order, then slots 9 to 17, then the entries.
std::vector<ChestSlot> build_shop_gui_items(ServerHandle& server, const Uuid& player,
                                            std::string_view category_id, const PermanentGear& gear,
                                            std::span<const ShopCategoryDef> catalogue);
// Opens window 1 (6 rows) over whatever the player had open.
void open_shop_gui(ServerHandle& server, const Uuid& player, std::string_view category_id,
                   const PermanentGear& gear, std::span<const ShopCategoryDef> catalogue);
// Redraws window 1 while it is the open one.
void update_shop_gui(ServerHandle& server, const Uuid& player, std::string_view category_id,
                     const PermanentGear& gear, std::span<const ShopCategoryDef> catalogue);

}  // namespace orvane::dizeraz::shop
