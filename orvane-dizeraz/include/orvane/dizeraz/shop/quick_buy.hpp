// The Quick Buy editor: a 54-slot window in which a player picks a catalogue
// entry and binds it to a Quick Buy slot, clears slots and pages through the
// catalogue. The layout lives in the player's statistics record; saving it
// and keeping the editor state are the caller's.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvane/dizeraz_api/extensions.hpp"
#include "orvane/dizeraz_api/stats.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/i18n.hpp"

namespace orvane::dizeraz::shop {

using common::Uuid;
using dizeraz_api::DizerazPlayerStats;
using dizeraz_api::ShopCategoryDef;
using plugin::ChestSlot;
using plugin::ServerHandle;

struct QuickBuyClick {
    std::optional<std::string> selected;
    std::size_t page = 0;
    bool layout_changed = false;
};

// The entries of every category but Quick Buy, in order.
std::vector<dizeraz_api::ShopItemDef> quick_buy_pool(std::span<const ShopCategoryDef> catalogue);
// Pages of 16, at least one.
std::size_t quick_buy_page_count(std::size_t pool_size);

std::vector<ChestSlot> build_quick_buy_editor_items(const DizerazPlayerStats& stats,
                                                    std::span<const ShopCategoryDef> catalogue,
                                                    const std::optional<std::string>& selected,
                                                    std::size_t page,
                                                    types::ServerLanguage language);
void open_quick_buy_editor_gui_state(ServerHandle& server, const Uuid& player,
                                     const DizerazPlayerStats& stats,
                                     std::span<const ShopCategoryDef> catalogue,
                                     const std::optional<std::string>& selected, std::size_t page);
void open_quick_buy_editor_gui(ServerHandle& server, const Uuid& player,
                               const DizerazPlayerStats& stats,
                               std::span<const ShopCategoryDef> catalogue);
void update_quick_buy_editor_gui_state(ServerHandle& server, const Uuid& player,
                                       const DizerazPlayerStats& stats,
                                       std::span<const ShopCategoryDef> catalogue,
                                       const std::optional<std::string>& selected,
                                       std::size_t page);
// Applies a click to the record's layout and the editor state and redraws window 3.
QuickBuyClick handle_quick_buy_editor_click(const Uuid& player, std::size_t slot,
                                            const std::optional<std::string>& selected,
                                            std::size_t page, DizerazPlayerStats& stats,
                                            std::span<const ShopCategoryDef> catalogue,
                                            ServerHandle& server);

}  // namespace orvane::dizeraz::shop
