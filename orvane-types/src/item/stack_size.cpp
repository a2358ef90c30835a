// Maximum stack sizes of protocol-1.8 items.
#include <array>
#include <utility>

#include "orvane/types/item.hpp"

namespace orvane::types {
namespace {

// Inclusive id ranges of items that do not stack: tools, weapons, armour, bows, filled
// buckets, minecarts, saddle, boat, fishing rod, carrot on a stick, cake, bed, shears,
// potions, book and quill, enchanted book, stews, horse armour, music discs.
constexpr std::array<std::pair<std::int16_t, std::int16_t>, 22> kSingle = {{
    {256, 259}, {261, 261}, {267, 279}, {282, 286},   {290, 294}, {298, 317},
    {326, 329}, {333, 333}, {335, 335}, {342, 343},   {346, 346}, {354, 355},
    {359, 359}, {373, 373}, {386, 386}, {398, 398},   {403, 403}, {407, 408},
    {413, 413}, {417, 419}, {422, 422}, {2256, 2267},
}};

// Sign, empty bucket, snowball, egg, ender pearl, written book, armour stand, banner.
constexpr std::array<std::int16_t, 8> kSixteen = {323, 325, 332, 344, 368, 387, 416, 425};

}  // namespace

std::uint8_t ItemStack::max_stack_size(std::int16_t item_id) {
    for (const auto& [lo, hi] : kSingle) {
        if (item_id >= lo && item_id <= hi) return 1;
    }
    for (std::int16_t id : kSixteen) {
        if (item_id == id) return 16;
    }
    return 64;
}

}  // namespace orvane::types
