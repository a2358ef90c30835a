// Fuzzes the creative inventory's sanitiser with item NBT from outside: it
// never crashes, what it keeps is within the limits, and a second pass over
// its own result changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "orvane/server/play/windows.hpp"

using orvane::types::ItemStack;
namespace handler = orvane::server::play::handler;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 40'000) return 0;
    // The first byte is the count (any sign), the rest the NBT; a lone byte means none.
    const auto count = static_cast<std::int8_t>(data[0]);
    std::optional<std::vector<std::uint8_t>> nbt;
    if (size > 1) nbt.emplace(data + 1, data + size);
    const auto [item, changed] = handler::sanitize_creative_item(ItemStack{1, count, 0, nbt});
    if (!item) {
        if (count >= 1 || !changed) std::abort();
        return 0;
    }
    if (item->count < 1 || item->count > 64) std::abort();
    if (item->nbt && (item->nbt->empty() || item->nbt->size() > handler::kCreativeNbtMaxBytes))
        std::abort();
    if (item->nbt && handler::encoded_creative_slot_exceeds_cap(*item)) std::abort();
    if (!changed && item->nbt != nbt) std::abort();
    const auto again = handler::sanitize_creative_item(item);
    if (again.second || again.first != item) std::abort();
    return 0;
}
