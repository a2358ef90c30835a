// The four currencies as items in a player's inventory: counting, charging,
// giving in stacks of up to 64 and refunding. Works on the live inventory
// through the server handle; nothing is cached.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "orvane/common/uuid.hpp"
#include "orvane/dizeraz_api/models/enums.hpp"
#include "orvane/types/item.hpp"

namespace orvane::plugin {
class ServerHandle;
}

namespace orvane::dizeraz::shop {

using common::Uuid;
using dizeraz_api::Currency;
using plugin::ServerHandle;

// The plain currency item: no damage, no NBT.
types::ItemStack currency_stack(Currency currency, std::int8_t count);

// Items of the currency in the 36 storage and hotbar slots, the ones a charge
// takes from, so what is counted can always be paid.
std::size_t count_currency(ServerHandle& server, const Uuid& player, Currency currency);
// Iron, gold, diamond, emerald in one pass over the same slots.
std::array<std::size_t, 4> count_all_currencies(ServerHandle& server, const Uuid& player);
// Everything the player carries: all 45 slots plus the cursor stack.
std::size_t count_currency_with_cursor(ServerHandle& server, const Uuid& player, Currency currency);
// Takes exactly `amount` from the 36 storage and hotbar slots, or nothing.
bool consume_currency(ServerHandle& server, const Uuid& player, Currency currency,
                      std::uint8_t amount);
// Gives `amount` in stacks of up to 64; a stack that does not fit is dropped at
// the player, and one for an offline player is lost and logged. True when
// every stack went into the inventory.
bool give_currency_chunks(ServerHandle& server, const Uuid& player, Currency currency,
                          std::size_t amount);
// Gives the price back; tells the player the inventory was full when some of
// it did not fit.
void refund_currency(ServerHandle& server, const Uuid& player, Currency currency,
                     std::uint8_t amount);

}  // namespace orvane::dizeraz::shop
