// Counting, charging, giving and refunding the shop currencies.
#include "orvane/dizeraz/shop/currency.hpp"

#include <algorithm>

#include "orvane/common/log.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::dizeraz::shop {
namespace {

constexpr common::log::Logger kLog{"orvane_dizeraz::shop"};

// An empty slot, another item and a non-positive count give 0. The sign test has to come before
// the cast, because a count of -1 turned into size_t would become a huge total.
std::size_t counted(const std::optional<types::ItemStack>& slot, std::int16_t item_id) {
    if (!slot || slot->item_id != item_id || slot->count <= 0) return 0;
    return static_cast<std::size_t>(slot->count);
}

// The slots consume_items_atomic takes from.
constexpr std::size_t kFirstChargeable = 9;

// Sums the matching stacks from index `first` to the end; an inventory shorter than `first` gives
// 0.
std::size_t count_in(const std::vector<std::optional<types::ItemStack>>& slots, std::size_t first,
                     Currency currency) {
    std::size_t total = 0;
    for (std::size_t i = first; i < slots.size(); ++i)
        total += counted(slots[i], currency.item_id());
    return total;
}

}  // namespace

types::ItemStack currency_stack(Currency currency, std::int8_t count) {
    return types::ItemStack{currency.item_id(), count, 0, std::nullopt};
}

// Skips slots 0 to 8, so the total covers what consume_currency can take and can be compared with
// a price.
std::size_t count_currency(ServerHandle& server, const Uuid& player, Currency currency) {
    return count_in(server.get_player_inventory(player), kFirstChargeable, currency);
}

// Reads the inventory once for the four totals. They are indexed by Currency::to_u8, so that value
// has to stay below 4 for each listed currency.
std::array<std::size_t, 4> count_all_currencies(ServerHandle& server, const Uuid& player) {
    std::array<std::size_t, 4> totals{};
    const auto slots = server.get_player_inventory(player);
    for (std::size_t i = kFirstChargeable; i < slots.size(); ++i) {
        const auto& slot = slots[i];
        if (!slot || slot->count <= 0) continue;
        for (Currency c : dizeraz_api::all_currencies)
            if (slot->item_id == c.item_id())
                totals[c.to_u8()] += static_cast<std::size_t>(slot->count);
    }
    return totals;
}

// Starts at slot 0 and adds the cursor stack, so the result can be higher than count_currency and
// than what can be charged.
std::size_t count_currency_with_cursor(ServerHandle& server, const Uuid& player,
                                       Currency currency) {
    return counted(server.get_player_cursor_item(player), currency.item_id()) +
           count_in(server.get_player_inventory(player), 0, currency);
}

bool consume_currency(ServerHandle& server, const Uuid& player, Currency currency,
                      std::uint8_t amount) {
    return server.consume_items_atomic(player, currency.item_id(), amount);
}

// Returns true when give_item took each chunk, and false once one was dropped or lost. An amount
// of 0 returns true.
bool give_currency_chunks(ServerHandle& server, const Uuid& player, Currency currency,
                          std::size_t amount) {
    bool all_in = true;
    while (amount > 0) {
        // An amount of 130 goes out as 64, 64 and 2, and a chunk of at most 64 fits the int8_t
        // count.
        const std::size_t chunk = std::min<std::size_t>(amount, 64);
        amount -= chunk;
        const types::ItemStack stack = currency_stack(currency, static_cast<std::int8_t>(chunk));
        if (server.give_item(player, stack)) continue;
        all_in = false;
        // A refused chunk is dropped at the player's location and the loop goes on with the rest.
        if (const auto snapshot = server.get_player(player)) {
            server.spawn_dropped_item(snapshot->world, snapshot->location, stack);
        } else {
            // `amount` was already lowered by this chunk, so the sum is what remains undelivered:
            // 66 if the second chunk of 130 fails here.
            kLog.warn("Currency could not be given back to an offline player and is lost",
                      {{"player", player.to_string()},
                       {"currency", currency.display_name(true)},
                       {"amount", chunk + amount}});
            return false;
        }
    }
    return all_in;
}

void refund_currency(ServerHandle& server, const Uuid& player, Currency currency,
                     std::uint8_t amount) {
    // The message follows when part of the refund did not go into the inventory.
    if (amount == 0 || give_currency_chunks(server, player, currency, amount)) return;
    const types::ServerLanguage language = server.language();
    (void)server.send_message(
        player, types::ChatComponent::text(
                    texts::text("shop.currency.inventory_is_full_purchase").in(language))
                    .color(types::ChatColor::Red));
}

}  // namespace orvane::dizeraz::shop
