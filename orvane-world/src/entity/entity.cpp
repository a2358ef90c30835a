// Player inventory giving rules, player state defaults and entity ids.
#include <algorithm>
#include <limits>
#include <random>

#include "orvane/world/entity.hpp"

namespace orvane::world {
namespace {

// Hotbar first, then the main inventory; crafting and armour slots never.
constexpr std::array<std::size_t, 36> kGiveOrder = [] {
    // Entries 0 to 8 hold slots 36 to 44 and entries 9 to 35 hold slots 9 to 35, so slots 0 to 8
    // never receive an item.
    std::array<std::size_t, 36> a{};
    for (std::size_t i = 0; i < 9; ++i) a[i] = 36 + i;
    for (std::size_t i = 0; i < 27; ++i) a[9 + i] = 9 + i;
    return a;
}();

// A stack with an id or count below 1 counts as free, just like a missing one, and giving
// overwrites it.
bool empty_for_giving(const std::optional<types::ItemStack>& s) {
    return !s || s->item_id < 1 || s->count < 1;
}

bool invalid(const types::ItemStack& item) {
    return item.item_id < 1 || item.count < 1;
}

void note(std::vector<std::size_t>& changed, std::size_t i) {
    if (std::find(changed.begin(), changed.end(), i) == changed.end()) changed.push_back(i);
}

}  // namespace

// Partial stacks are topped up before free slots are used. With a maximum of 64, giving 10 to a
// slot holding 60 moves 4, and the other 6 go to the first free slot or become the leftover.
GiveResult give_item_detailed_on_slots(InventorySlots& slots, const types::ItemStack& item) {
    GiveResult out;
    if (invalid(item)) return out;
    const int max = types::ItemStack::max_stack_size(item.item_id);
    int remaining = item.count;
    for (std::size_t i : kGiveOrder) {
        if (remaining < 1) break;
        auto& s = slots[i];
        if (!s || !item.can_stack_with(*s) || s->count >= max) continue;
        const int moved = std::min(max - s->count, remaining);
        // The sum cannot exceed max, because moved is capped at the room left in the slot.
        s->count = static_cast<std::int8_t>(s->count + moved);
        remaining -= moved;
        note(out.changed, i);
    }
    for (std::size_t i : kGiveOrder) {
        if (remaining < 1) break;
        if (!empty_for_giving(slots[i])) continue;
        const int n = std::min(remaining, max);
        // The whole item is copied first so that its other data comes along; only then is the
        // count replaced.
        slots[i].emplace(item);
        slots[i]->count = static_cast<std::int8_t>(n);
        remaining -= n;
        note(out.changed, i);
    }
    if (remaining >= 1) {
        types::ItemStack left = item;
        left.count = static_cast<std::int8_t>(remaining);
        out.leftover = std::move(left);
    }
    return out;
}

// The trial runs on a copy, so nullopt means that slots is untouched. An invalid item gives an
// empty list instead, which give_item reports as true.
std::optional<std::vector<std::size_t>> give_item_all_or_nothing_slots(
    InventorySlots& slots, const types::ItemStack& item) {
    if (invalid(item)) return std::vector<std::size_t>{};
    InventorySlots copy = slots;
    GiveResult r = give_item_detailed_on_slots(copy, item);
    if (r.leftover) return std::nullopt;
    slots = std::move(copy);
    return std::move(r.changed);
}

// An index past the end is ignored without any signal to the caller.
void PlayerInventory::set_slot(std::size_t index, std::optional<types::ItemStack> item) {
    if (index < kInventorySlots) slots[index] = std::move(item);
}

GiveResult PlayerInventory::give_item_detailed(const types::ItemStack& item) {
    return give_item_detailed_on_slots(slots, item);
}

bool PlayerInventory::give_item(const types::ItemStack& item) {
    return give_item_all_or_nothing_slots(slots, item).has_value();
}

std::uint32_t PlayerInventory::available_capacity_for(const types::ItemStack& item) const {
    if (invalid(item)) return 0;
    const std::uint32_t max = types::ItemStack::max_stack_size(item.item_id);
    std::uint64_t sum = 0;
    for (std::size_t i : kGiveOrder) {
        const auto& s = slots[i];
        // Testing for a free slot first guarantees a count of at least 1 in the branch below, so
        // its cast to unsigned cannot wrap.
        if (empty_for_giving(s))
            sum += max;
        else if (item.can_stack_with(*s) && static_cast<std::uint32_t>(s->count) < max)
            sum += max - static_cast<std::uint32_t>(s->count);
    }
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

types::PlayerAbilities abilities_for(types::GameMode mode) {
    return types::PlayerAbilities::for_game_mode(mode);
}

// The chunk set's hash is seeded at random for each state. The multiplication spreads the 32
// random bits over all 64.
PlayerState::PlayerState(std::int32_t id, types::GameProfile p, types::Location loc,
                         types::GameMode mode, SocketAddress addr)
    : profile(std::move(p)),
      address(std::move(addr)),
      location(loc),
      loaded_chunks(ChunkPosHash{std::uint64_t{std::random_device{}()} * 0x9E3779B97F4A7C15ULL}),
      abilities(abilities_for(mode)),
      entity_id(id),
      gamemode(mode) {}

// Ids are at least 1: a lower counter is read as 1, and after the largest int32 the counter
// returns to 1, so ids then repeat.
std::int32_t EntityIdAllocator::allocate() {
    std::int32_t c = next_.load();
    for (;;) {
        const std::int32_t id = c >= 1 ? c : 1;
        const std::int32_t next = id == std::numeric_limits<std::int32_t>::max() ? 1 : id + 1;
        // A failed exchange reloads c, so the next round works from the current counter.
        if (next_.compare_exchange_weak(c, next)) return id;
    }
}

}  // namespace orvane::world
