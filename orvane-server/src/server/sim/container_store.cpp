// Container store queries and depositing items into a slot range.
#include "orvane/server/sim/container_store.hpp"

#include <algorithm>

namespace orvane::server {

// Answers viewer queries from copies taken under the lock, and spreads a stack over a slot range
// in two passes, topping up matching stacks before using empty slots. A chest without an entry in
// the viewer map simply has no viewers.
std::vector<common::Uuid> ContainerStore::viewers_of(const ChestKey& key) const {
    auto g = chest_viewers.lock();
    auto it = g->find(key);
    if (it == g->end()) return {};
    return {it->second.begin(), it->second.end()};
}

std::size_t ContainerStore::viewer_count(const ChestKey& key) const {
    auto g = chest_viewers.lock();
    auto it = g->find(key);
    return it == g->end() ? 0 : it->second.size();
}

// Returns what did not fit, or nullopt when nothing is left over, which includes an item with no
// valid id or count. With a maximum of 64, depositing 40 when one matching slot holds 50 moves 14
// there and carries 26 into the second pass.
std::optional<types::ItemStack> deposit_into_container_slots(
    std::span<std::optional<types::ItemStack>> slots, const types::ItemStack& item) {
    if (item.item_id <= 0 || item.count <= 0) return std::nullopt;
    if (slots.empty()) return item;
    const int max = types::ItemStack::max_stack_size(item.item_id);
    int remaining = item.count;
    for (auto& slot : slots) {
        if (remaining <= 0) break;
        if (!slot || !slot->can_stack_with(item) || slot->count >= max) continue;
        const int moved = std::min(remaining, max - slot->count);
        slot->count = static_cast<std::int8_t>(slot->count + moved);
        remaining -= moved;
    }
    for (auto& slot : slots) {
        if (remaining <= 0) break;
        if (slot) continue;
        types::ItemStack placed = item;
        placed.count = static_cast<std::int8_t>(std::min(remaining, max));
        remaining -= placed.count;
        slot = std::move(placed);
    }
    if (remaining <= 0) return std::nullopt;
    types::ItemStack rest = item;
    rest.count = static_cast<std::int8_t>(remaining);
    return rest;
}

}  // namespace orvane::server
