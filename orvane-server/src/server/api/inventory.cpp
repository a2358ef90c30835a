// Inventory operations: reading, setting, giving, taking and converting items
// of an online player's 45 window slots. The change happens under one hold of
// the player's state lock; the reports follow once it is released.
#include <algorithm>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/sim/containers.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;
using types::ItemStack;
using Slot = std::optional<ItemStack>;

namespace {

// Valid indices are 0 to 44. The value 45 itself is refused like any larger one, except that
// set_player_slot gives it a side effect.
constexpr std::uint32_t kWindowSlots = 45;

// Negative ids and counts also count as empty, so later code can rely on a count of at least 1
// once this returned false.
bool is_empty_item(const ItemStack& item) {
    return item.item_id < 1 || item.count < 1;
}

bool is_armour_slot(std::size_t slot) {
    return slot >= 5 && slot <= 8;
}

// Hotbar before main storage: the order whole-inventory gives fill slots in.
constexpr std::array<std::size_t, 36> kGiveOrder = [] {
    // Gives a[0] = 36 to a[8] = 44, then a[9] = 9 to a[35] = 35. Slots 0 to 8 are absent, so a
    // give that walks this order never puts items there.
    std::array<std::size_t, 36> a{};
    for (std::size_t i = 0; i < 9; ++i) a[i] = 36 + i;
    for (std::size_t i = 0; i < 27; ++i) a[9 + i] = 9 + i;
    return a;
}();

// Keeps each slot once, in the order first touched, so a slot that is both topped up and filled is
// reported a single time.
void note(std::vector<std::size_t>& changed, std::size_t slot) {
    if (std::find(changed.begin(), changed.end(), slot) == changed.end()) changed.push_back(slot);
}

// The equipment one slot of the window shows to others: 0 the held item, 9 - s armour.
std::optional<std::int16_t> equipment_index(std::size_t slot, std::size_t held_slot) {
    // Slot 5 becomes index 4 and slot 8 becomes index 1. The held slot lies in 36 to 44, so the
    // two cases can't overlap.
    if (is_armour_slot(slot)) return static_cast<std::int16_t>(9 - slot);
    if (slot == held_slot) return 0;
    return std::nullopt;
}

void send_equipment(ServerInner& server, ConnectedPlayer& player, std::int16_t index,
                    const Slot& item) {
    // Other players get no armour update for an invisible player, while the held item, index 0, is
    // still sent.
    if (index != 0 && player.invisible.load(std::memory_order_acquire)) return;
    broadcast_world_except(server, player.current_world(), player.uuid(),
                           cb::EntityEquipment{player.entity_id.raw(), index, item});
}

// SetSlot to the player for each slot, then what others see of armour and the held item.
void report_slots(ServerInner& server, ConnectedPlayer& player,
                  const std::vector<std::pair<std::size_t, Slot>>& changed, std::size_t held_slot) {
    // The player's own window is brought up to date for the whole list before anything goes to
    // others. The contents come from the caller's copies, so no state lock is needed here.
    for (const auto& [slot, item] : changed)
        player.send(cb::SetSlot{0, static_cast<std::int16_t>(slot), item});
    for (const auto& [slot, item] : changed) {
        if (auto index = equipment_index(slot, held_slot))
            send_equipment(server, player, *index, item);
    }
}

// The changed slots with their contents, for sync_player_slot_updates.
struct Gathered {
    SlotChanges changes;
    // Two levels of optional: the outer one is empty when the held slot did not change, the inner
    // one is empty when it changed and now holds nothing.
    std::optional<Slot> held;
};

// The caller must hold the state lock, because slots refers to the live inventory. The contents
// are copied, so the result can be used after the lock is released.
Gathered gather(const world::InventorySlots& slots, const std::vector<std::size_t>& changed,
                std::size_t held_slot) {
    Gathered g;
    for (std::size_t s : changed) {
        g.changes.emplace_back(static_cast<std::int16_t>(s), slots[s]);
        if (s == held_slot) g.held = slots[s];
    }
    return g;
}

// Maps hotbar position 0 to 8 onto window slot 36 to 44; a larger stored value is clamped to 44,
// which keeps the index inside the window.
std::size_t held_slot_of(const world::PlayerState& state) {
    return 36 + std::min<std::size_t>(state.inventory.held_slot, 8);
}

}  // namespace

namespace api {

bool set_player_slot(SimContext& ctx, const PlayerPtr& player, std::uint32_t slot, Slot item) {
    // This index stores nothing. It only clears the active item use, and the caller still gets
    // false.
    if (slot == kWindowSlots) {
        ctx.hooks.clear_active_item_use(player);
        return false;
    }
    if (slot > kWindowSlots) return false;
    // Turns a stack with no id or count into an empty slot, so the inventory never stores a
    // zero-count item through this path.
    if (item && is_empty_item(*item)) item.reset();
    std::size_t held = 0;
    {
        auto lock = player->state.lock();
        held = held_slot_of(*lock);
        // Copied rather than moved, since the same item is moved into the report below.
        lock->inventory.slots[slot] = item;
    }
    // Replacing the held item ends its use. The hook runs after the state lock is released, as do
    // the sends.
    if (slot == held) ctx.hooks.clear_active_item_use(player);
    report_slots(ctx.server, *player, {{slot, std::move(item)}}, held);
    return true;
}

void clear_inventory(SimContext& ctx, const PlayerPtr& player) {
    ctx.hooks.clear_active_item_use(player);
    {
        // The cursor has its own lock and its own scope, so it is never held together with the
        // state lock taken below.
        auto g = player->cursor_item.lock();
        g->reset();
    }
    std::array<bool, 4> armour{};  // slots 5..8
    {
        auto lock = player->state.lock();
        auto& slots = lock->inventory.slots;
        // Must be read before the slots are wiped, since it decides which armour removals other
        // players are sent.
        for (std::size_t i = 0; i < 4; ++i) armour[i] = slots[5 + i].has_value();
        slots = {};
    }
    // One packet with 45 empty slots replaces the whole window instead of a SetSlot for each.
    player->send(cb::WindowItems{0, std::vector<Slot>(kWindowSlots)});
    // Window -1 with slot -1 addresses the item on the cursor, which WindowItems doesn't cover.
    player->send(cb::SetSlot{-1, -1, std::nullopt});
    send_equipment(ctx.server, *player, 0, std::nullopt);
    // Slots 8 down to 5 give indices 1 to 4. The unsigned counter ends at 4, so it can't wrap
    // below zero.
    for (std::size_t s = 8; s >= 5; --s) {  // boots, leggings, chestplate, helmet
        if (armour[s - 5])
            send_equipment(ctx.server, *player, static_cast<std::int16_t>(9 - s), std::nullopt);
    }
}

// Adds the whole stack or nothing. An empty item succeeds without touching the inventory; false
// means it did not fit, and then nothing is reported.
bool give_item(SimContext& ctx, const PlayerPtr& player, const ItemStack& item) {
    if (is_empty_item(item)) return true;
    Gathered g;
    {
        auto lock = player->state.lock();
        auto& slots = lock->inventory.slots;
        auto changed = world::give_item_all_or_nothing_slots(slots, item);
        if (!changed) return false;
        // Copies the changed slots while the lock is still held; the sync below works from these
        // copies after release.
        g = gather(slots, *changed, held_slot_of(*lock));
    }
    if (!g.changes.empty()) sync_player_slot_updates(ctx, player, g.changes, g.held);
    return true;
}

// Takes up to amount items from one slot if id and damage both match. A slot with 3 items asked
// for 5 yields 3 and is emptied, so callers must read the count of the result and not assume the
// full amount.
std::optional<ItemStack> take_matching_slot(SimContext& ctx, const PlayerPtr& player,
                                            std::uint32_t slot, std::int16_t item_id,
                                            std::int16_t damage, std::int8_t amount) {
    if (slot >= kWindowSlots || amount < 1) return std::nullopt;
    ItemStack taken;
    Slot now;
    std::size_t held = 0;
    {
        auto lock = player->state.lock();
        auto& s = lock->inventory.slots[slot];
        if (!s || s->item_id != item_id || s->damage != damage || is_empty_item(*s))
            return std::nullopt;
        // Built before the slot is changed, because the reset below would destroy the count and
        // NBT it copies.
        taken = ItemStack{item_id, std::min(s->count, amount), damage, s->nbt};
        if (amount < s->count) {
            s->count = static_cast<std::int8_t>(s->count - amount);
        } else {
            s.reset();
        }
        // Snapshot of what this call left in the slot, so the report needs no second lock.
        now = s;
        held = held_slot_of(*lock);
    }
    report_slots(ctx.server, *player, {{slot, std::move(now)}}, held);
    return taken;
}

// Takes exactly one item. With check_damage false the damage argument is ignored, and the returned
// item carries the slot's own damage value.
std::optional<ItemStack> consume_one_from_slot_if(SimContext& ctx, const PlayerPtr& player,
                                                  std::uint32_t slot, std::int16_t item_id,
                                                  bool check_damage, std::int16_t damage) {
    if (slot >= kWindowSlots) return std::nullopt;
    ItemStack one;
    Slot now;
    std::size_t held = 0;
    {
        auto lock = player->state.lock();
        auto& s = lock->inventory.slots[slot];
        if (!s || s->item_id != item_id || is_empty_item(*s) ||
            (check_damage && s->damage != damage))
            return std::nullopt;
        one = ItemStack{item_id, 1, s->damage, s->nbt};
        // The last item empties the slot, so no stack with count 0 stays behind.
        if (s->count == 1) {
            s.reset();
        } else {
            s->count = static_cast<std::int8_t>(s->count - 1);
        }
        now = s;
        held = held_slot_of(*lock);
    }
    report_slots(ctx.server, *player, {{slot, std::move(now)}}, held);
    return one;
}

// Swaps one item of a stack for new_item, either in place or by removing one and giving the new
// stack to the inventory. False means the slot is as it was.
bool convert_one_item_in_slot(SimContext& ctx, const PlayerPtr& player, std::uint32_t slot,
                              std::int16_t expected_item_id, const ItemStack& new_item) {
    if (is_empty_item(new_item) || slot >= kWindowSlots) return false;
    std::vector<std::pair<std::size_t, Slot>> changed;
    std::size_t held = 0;
    {
        auto lock = player->state.lock();
        auto& slots = lock->inventory.slots;
        auto& s = slots[slot];
        if (!s || s->item_id != expected_item_id || is_empty_item(*s)) return false;
        held = held_slot_of(*lock);
        std::vector<std::size_t> touched;
        // In-place replacement needs a single item, a slot outside 0 to 8 and a new stack within
        // its size limit. One bucket in slot 36 is simply overwritten; one of 16 in slot 36 takes
        // the other branch, leaves 15 and gives the result elsewhere.
        if (s->count == 1 && slot >= 9 &&
            new_item.count <= ItemStack::max_stack_size(new_item.item_id)) {
            s = new_item;
            touched.push_back(slot);
        } else {
            // Kept for the rollback, as the old item is taken out before it is known whether the
            // new one fits.
            const ItemStack old = *s;
            if (s->count == 1) {
                s.reset();
            } else {
                s->count = static_cast<std::int8_t>(s->count - 1);
            }
            // Runs after the removal, so a slot that has just become empty is already visible as
            // free space.
            auto given = world::give_item_all_or_nothing_slots(slots, new_item);
            if (!given) {
                // Only this slot is restored, which relies on a failed give leaving the other
                // slots unchanged.
                slots[slot] = old;
                return false;
            }
            touched = std::move(*given);
            // The source slot lost an item even when the give did not use it, so it must be
            // reported too; note avoids a second entry.
            note(touched, slot);
        }
        // Read after all edits, so each entry shows the final contents.
        for (std::size_t t : touched) changed.emplace_back(t, slots[t]);
    }
    report_slots(ctx.server, *player, changed, held);
    return true;
}

// Removes amount items of one id with any damage from slots 9 to 44, or removes nothing. Counting
// and removing share one lock hold, so the total can't change between the two passes.
bool consume_items_atomic(SimContext& ctx, const PlayerPtr& player, std::int16_t item_id,
                          std::uint32_t amount) {
    if (amount == 0) return true;
    Gathered g;
    {
        auto lock = player->state.lock();
        auto& slots = lock->inventory.slots;
        const auto matches = [&](const Slot& s) {
            return s && s->item_id == item_id && !is_empty_item(*s);
        };
        std::uint64_t total = 0;
        for (std::size_t i = 9; i < kWindowSlots; ++i)
            if (matches(slots[i])) total += static_cast<std::uint64_t>(slots[i]->count);
        // Leaves before the first removal, which is what makes the operation all or nothing.
        if (total < amount) return false;
        std::uint64_t remaining = amount;
        std::vector<std::size_t> changed;
        for (std::size_t i = 9; i < kWindowSlots && remaining > 0; ++i) {
            auto& s = slots[i];
            if (!matches(s)) continue;
            const auto count = static_cast<std::uint64_t>(s->count);
            // Taking 70 from stacks of 64 and 10 empties the first, leaves 6 to go, and reduces
            // the second to 4.
            if (count > remaining) {
                s->count = static_cast<std::int8_t>(count - remaining);
                remaining = 0;
            } else {
                s.reset();
                remaining -= count;
            }
            changed.push_back(i);
        }
        g = gather(slots, changed, held_slot_of(*lock));
    }
    // The list can't be empty here: amount is at least 1 and the total covered it, so at least one
    // slot changed.
    sync_player_slot_updates(ctx, player, g.changes, g.held);
    return true;
}

// Places as much as fits and returns the rest. An empty result means that nothing is left over,
// which includes the case of an empty item.
std::optional<ItemStack> give_item_preferring_slot(SimContext& ctx, const PlayerPtr& player,
                                                   std::uint32_t preferred_slot,
                                                   const ItemStack& item) {
    if (is_empty_item(item)) return std::nullopt;
    Gathered g;
    // Held as int, so that the sums and differences below aren't done in the 8-bit type of the
    // stack count.
    int remaining = item.count;
    {
        auto lock = player->state.lock();
        auto& slots = lock->inventory.slots;
        const int max = ItemStack::max_stack_size(item.item_id);
        std::vector<std::size_t> changed;
        // Merges only into an existing stack of the same kind. With a limit of 64, a stack of 60
        // and 10 remaining, it moves 4 and leaves 6.
        const auto top_up = [&](std::size_t i) {
            auto& s = slots[i];
            if (remaining < 1 || !s || !item.can_stack_with(*s) || s->count >= max) return;
            const int moved = std::min(max - s->count, remaining);
            s->count = static_cast<std::int8_t>(s->count + moved);
            remaining -= moved;
            note(changed, i);
        };
        // Uses only an empty slot and places at most one full stack, so a larger remainder goes on
        // to the next free slot. The copy keeps the item's damage and NBT; just the count is
        // replaced.
        const auto fill = [&](std::size_t i) {
            if (remaining < 1 || slots[i]) return;
            const int n = std::min(remaining, max);
            slots[i] = item;
            slots[i]->count = static_cast<std::int8_t>(n);
            remaining -= n;
            note(changed, i);
        };
        // A preferred slot below 9 or past the window is ignored without error, and the item
        // follows the normal order.
        if (preferred_slot >= 9 && preferred_slot < kWindowSlots) {
            if (!slots[preferred_slot]) {
                fill(preferred_slot);
            } else {
                top_up(preferred_slot);
            }
        }
        // All partial stacks are topped up before any empty slot is opened. Merging both loops
        // would start new stacks while later slots still had room. The preferred slot may be
        // visited again, which does no harm as both helpers check its state.
        for (std::size_t i : kGiveOrder) top_up(i);
        for (std::size_t i : kGiveOrder) fill(i);
        g = gather(slots, changed, held_slot_of(*lock));
    }
    if (!g.changes.empty()) sync_player_slot_updates(ctx, player, g.changes, g.held);
    if (remaining < 1) return std::nullopt;
    ItemStack left = item;
    left.count = static_cast<std::int8_t>(remaining);
    return left;
}

}  // namespace api

namespace {
// The pointer refers into the server's game state, so the caller must keep its shared pointer for
// as long as it uses the result. Null covers both no server and no game.
SimContext* sim_of(const std::shared_ptr<ServerInner>& s) {
    return s && s->game ? &s->game->sim : nullptr;
}
}  // namespace

bool ServerApi::set_player_slot(const Uuid& player, std::uint32_t slot, Slot item) {
    auto s = lock();
    auto* ctx = sim_of(s);
    auto p = ctx ? online_player(*s, player) : nullptr;
    return p && api::set_player_slot(*ctx, p, slot, std::move(item));
}

Slot ServerApi::get_player_slot(const Uuid& player, std::uint32_t slot) const {
    if (slot >= kWindowSlots) return std::nullopt;
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    if (!p) return std::nullopt;
    auto lock = p->state.read();
    return lock->inventory.slots[slot];
}

// An offline player gives an empty vector, while an online one with nothing gives one empty entry
// for each slot; the vector index is the window slot.
std::vector<Slot> ServerApi::get_player_inventory(const Uuid& player) const {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    if (!p) return {};
    auto lock = p->state.read();
    const auto& slots = lock->inventory.slots;
    return {slots.begin(), slots.end()};
}

void ServerApi::clear_inventory(const Uuid& player) {
    auto s = lock();
    auto* ctx = sim_of(s);
    if (auto p = ctx ? online_player(*s, player) : nullptr) api::clear_inventory(*ctx, p);
}

bool ServerApi::give_item(const Uuid& player, const ItemStack& item) {
    auto s = lock();
    auto* ctx = sim_of(s);
    auto p = ctx ? online_player(*s, player) : nullptr;
    return p && api::give_item(*ctx, p, item);
}

// The cursor item sits outside the 45 slots under a lock of its own; the copy is made while that
// lock is held.
Slot ServerApi::get_player_cursor_item(const Uuid& player) const {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    if (!p) return std::nullopt;
    auto g = p->cursor_item.lock();
    return *g;
}

Slot ServerApi::take_matching_slot(const Uuid& player, std::uint32_t slot, std::int16_t item_id,
                                   std::int16_t damage, std::int8_t amount) {
    if (slot >= kWindowSlots || amount < 1) return std::nullopt;
    auto s = lock();
    auto* ctx = sim_of(s);
    auto p = ctx ? online_player(*s, player) : nullptr;
    return p ? api::take_matching_slot(*ctx, p, slot, item_id, damage, amount) : std::nullopt;
}

Slot ServerApi::consume_one_from_slot_if(const Uuid& player, std::uint32_t slot,
                                         std::int16_t item_id, bool check_damage,
                                         std::int16_t damage) {
    if (slot >= kWindowSlots) return std::nullopt;
    auto s = lock();
    auto* ctx = sim_of(s);
    auto p = ctx ? online_player(*s, player) : nullptr;
    return p ? api::consume_one_from_slot_if(*ctx, p, slot, item_id, check_damage, damage)
             : std::nullopt;
}

bool ServerApi::convert_one_item_in_slot(const Uuid& player, std::uint32_t slot,
                                         std::int16_t expected_item_id, ItemStack new_item) {
    if (is_empty_item(new_item) || slot >= kWindowSlots) return false;
    auto s = lock();
    auto* ctx = sim_of(s);
    auto p = ctx ? online_player(*s, player) : nullptr;
    return p && api::convert_one_item_in_slot(*ctx, p, slot, expected_item_id, new_item);
}

bool ServerApi::consume_items_atomic(const Uuid& player, std::int16_t item_id,
                                     std::uint32_t amount) {
    // Zero items succeed even when the player is offline, because this test comes before the
    // lookup.
    if (amount == 0) return true;
    auto s = lock();
    auto* ctx = sim_of(s);
    auto p = ctx ? online_player(*s, player) : nullptr;
    return p && api::consume_items_atomic(*ctx, p, item_id, amount);
}

Slot ServerApi::give_item_preferring_slot(const Uuid& player, std::uint32_t preferred_slot,
                                          ItemStack item) {
    if (is_empty_item(item)) return std::nullopt;
    auto s = lock();
    auto* ctx = sim_of(s);
    auto p = ctx ? online_player(*s, player) : nullptr;
    // For an offline player the whole item comes back as the remainder, so the caller doesn't lose
    // it.
    if (!p) return item;
    return api::give_item_preferring_slot(*ctx, p, preferred_slot, item);
}

}  // namespace orvane::server
