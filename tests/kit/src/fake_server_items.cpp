// The fake server's inventories and chest windows, following the server's
// rules: hotbar before storage when giving, storage before hotbar when taking,
// all-or-nothing gives, tests and changes in one step.
#include <algorithm>

#include "orvane/testkit/fake_server.hpp"

namespace orvane::testkit {
namespace {

// An id or count below 1 makes a stack empty, so zero and negative counts never reach the stacking
// arithmetic.
bool empty_item(const ItemStack& item) {
    return item.item_id < 1 || item.count < 1;
}

// A slot can be vacant in two ways, with no value or with an empty stack inside. Testing both here
// means slot->count can be read as a positive number once this returns true.
bool holds(const FakeServer::Slot& slot) {
    return slot.has_value() && !empty_item(*slot);
}

// Lists the hotbar, 36 to 44, and then storage, 9 to 35: 9 + 27 = 36 entries. Slots 0 to 8 are
// left out, so a give that walks this order cannot put anything there.
constexpr std::array<std::uint32_t, 36> insertion_order() {
    std::array<std::uint32_t, 36> order{};
    std::size_t n = 0;
    for (std::uint32_t s = 36; s <= 44; ++s) order[n++] = s;
    for (std::uint32_t s = 9; s <= 35; ++s) order[n++] = s;
    return order;
}

}  // namespace

// Takes no lock itself; the callers here already hold mutex_. An empty item counts as given and
// changes nothing.
bool FakeServer::give_all_or_nothing(Inventory& inventory, const ItemStack& item) {
    if (empty_item(item)) return true;
    // All changes go to a copy, which replaces the real inventory only when everything fits, so a
    // failed give leaves no partial stacks behind.
    Inventory copy = inventory;
    const int max = ItemStack::max_stack_size(item.item_id);
    int remaining = item.count;
    // Matching stacks are topped up before any vacant slot is used. With a maximum of 64, giving
    // 70 when slot 36 holds 60 adds 4 there; the second pass then puts the other 66 into vacant
    // slots as 64 and 2.
    for (std::uint32_t s : insertion_order()) {
        if (remaining == 0) break;
        Slot& slot = copy[s];
        if (holds(slot) && slot->can_stack_with(item) && slot->count < max) {
            const int add = std::min(max - slot->count, remaining);
            slot->count = static_cast<std::int8_t>(slot->count + add);
            remaining -= add;
        }
    }
    for (std::uint32_t s : insertion_order()) {
        if (remaining == 0) break;
        Slot& slot = copy[s];
        if (!holds(slot)) {
            const int put = std::min(remaining, max);
            slot = item;
            slot->count = static_cast<std::int8_t>(put);
            remaining -= put;
        }
    }
    if (remaining > 0) return false;
    inventory = copy;
    return true;
}

// The slot count is clamped to 1 to 6 rows: 0 rows gives 9 slots and 9 rows gives 54. Items beyond
// the last slot are dropped, and if two name the same slot the later one wins.
std::vector<FakeServer::Slot> FakeServer::window_slots(std::uint8_t rows,
                                                       std::span<const ChestSlot> items) {
    const std::size_t r = rows == 0 ? 1 : std::min<std::size_t>(rows, 6);
    std::vector<Slot> slots(r * 9);
    for (const ChestSlot& c : items) {
        if (c.slot < slots.size()) slots[c.slot] = c.item;
    }
    return slots;
}

bool FakeServer::set_player_slot(const Uuid& player, std::uint32_t slot, Slot item) {
    std::lock_guard lock(mutex_);
    // Logged ahead of the checks, so calls that are refused are recorded too. The other public
    // methods here do the same.
    log("set_player_slot", std::to_string(slot));
    Player* p = find(player);
    if (p == nullptr || slot > 44) return false;
    // An empty stack is stored as no value, so setting one clears the slot.
    if (item && empty_item(*item)) item.reset();
    p->inventory[slot] = std::move(item);
    return true;
}

FakeServer::Slot FakeServer::get_player_slot(const Uuid& player, std::uint32_t slot) const {
    std::lock_guard lock(mutex_);
    log("get_player_slot", std::to_string(slot));
    const Player* p = find(player);
    if (p == nullptr || slot > 44) return std::nullopt;
    return p->inventory[slot];
}

// An unknown player yields an empty vector, while a known player with nothing yields a full-length
// vector of vacant slots.
std::vector<FakeServer::Slot> FakeServer::get_player_inventory(const Uuid& player) const {
    std::lock_guard lock(mutex_);
    log("get_player_inventory");
    const Player* p = find(player);
    if (p == nullptr) return {};
    return {p->inventory.begin(), p->inventory.end()};
}

// Clears the item on the cursor as well as the slots, but leaves an open window as it is.
void FakeServer::clear_inventory(const Uuid& player) {
    std::lock_guard lock(mutex_);
    log("clear_inventory");
    Player* p = find(player);
    if (p == nullptr) return;
    p->cursor.reset();
    p->inventory = {};
}

bool FakeServer::give_item(const Uuid& player, const ItemStack& item) {
    std::lock_guard lock(mutex_);
    log("give_item", std::to_string(item.item_id) + "x" + std::to_string(item.count));
    Player* p = find(player);
    if (p == nullptr) return false;
    return give_all_or_nothing(p->inventory, item);
}

FakeServer::Slot FakeServer::get_player_cursor_item(const Uuid& player) const {
    std::lock_guard lock(mutex_);
    log("get_player_cursor_item");
    const Player* p = find(player);
    return p == nullptr ? std::nullopt : p->cursor;
}

// Takes up to amount, not exactly amount: from a stack of 5, asking for 2 returns 2 and leaves 3,
// while asking for 10 returns 5 and clears the slot. A mismatch in id or damage takes nothing.
FakeServer::Slot FakeServer::take_matching_slot(const Uuid& player, std::uint32_t slot,
                                                std::int16_t item_id, std::int16_t damage,
                                                std::int8_t amount) {
    std::lock_guard lock(mutex_);
    log("take_matching_slot", std::to_string(slot));
    if (slot > 44 || amount < 1) return std::nullopt;
    Player* p = find(player);
    if (p == nullptr) return std::nullopt;
    Slot& s = p->inventory[slot];
    if (!holds(s) || s->item_id != item_id || s->damage != damage) return std::nullopt;
    ItemStack taken = *s;
    taken.count = std::min(s->count, amount);
    if (amount < s->count) {
        s->count = static_cast<std::int8_t>(s->count - amount);
    } else {
        s.reset();
    }
    return taken;
}

FakeServer::Slot FakeServer::consume_one_from_slot_if(const Uuid& player, std::uint32_t slot,
                                                      std::int16_t item_id, bool check_damage,
                                                      std::int16_t damage) {
    std::lock_guard lock(mutex_);
    log("consume_one_from_slot_if", std::to_string(slot));
    if (slot > 44) return std::nullopt;
    Player* p = find(player);
    if (p == nullptr) return std::nullopt;
    Slot& s = p->inventory[slot];
    // Damage is compared only when check_damage is set; otherwise any variant of the item id
    // matches.
    if (!holds(s) || s->item_id != item_id || (check_damage && s->damage != damage))
        return std::nullopt;
    ItemStack one = *s;
    one.count = 1;
    if (s->count == 1) {
        s.reset();
    } else {
        s->count = static_cast<std::int8_t>(s->count - 1);
    }
    return one;
}

bool FakeServer::convert_one_item_in_slot(const Uuid& player, std::uint32_t slot,
                                          std::int16_t expected_item_id, ItemStack new_item) {
    std::lock_guard lock(mutex_);
    log("convert_one_item_in_slot", std::to_string(slot));
    if (empty_item(new_item) || slot > 44) return false;
    Player* p = find(player);
    if (p == nullptr) return false;
    Slot& s = p->inventory[slot];
    if (!holds(s) || s->item_id != expected_item_id) return false;
    // The last item of a stack is swapped in place, so this works even with a full inventory. It
    // needs a slot that gives may use, 9 or above, and a new stack within its maximum size.
    if (s->count == 1 && slot >= 9 &&
        new_item.count <= ItemStack::max_stack_size(new_item.item_id)) {
        s = std::move(new_item);
        return true;
    }
    // Otherwise one item is removed and the new stack is given on a copy. If the give fails, the
    // copy is discarded and the player keeps the original item.
    Inventory copy = p->inventory;
    if (copy[slot]->count == 1) {
        copy[slot].reset();
    } else {
        copy[slot]->count = static_cast<std::int8_t>(copy[slot]->count - 1);
    }
    if (!give_all_or_nothing(copy, new_item)) return false;
    p->inventory = copy;
    return true;
}

// Counts first and removes second under one lock, so a shortfall changes nothing. Matching is by
// id alone, whatever the damage.
bool FakeServer::consume_items_atomic(const Uuid& player, std::int16_t item_id,
                                      std::uint32_t amount) {
    std::lock_guard lock(mutex_);
    log("consume_items_atomic", std::to_string(item_id) + "x" + std::to_string(amount));
    if (amount == 0) return true;
    Player* p = find(player);
    if (p == nullptr) return false;
    std::uint64_t total = 0;
    for (std::uint32_t s = 9; s <= 44; ++s) {
        const Slot& slot = p->inventory[s];
        if (holds(slot) && slot->item_id == item_id)
            total += static_cast<std::uint64_t>(slot->count);
    }
    if (total < amount) return false;
    std::uint32_t remaining = amount;
    // Ascending order drains storage before the hotbar. Consuming 70 with 64 in slot 9 and 10 in
    // slot 36 clears slot 9, then leaves 4 in slot 36.
    for (std::uint32_t s = 9; s <= 44 && remaining > 0; ++s) {
        Slot& slot = p->inventory[s];
        if (!holds(slot) || slot->item_id != item_id) continue;
        const auto count = static_cast<std::uint32_t>(slot->count);
        if (count > remaining) {
            slot->count = static_cast<std::int8_t>(count - remaining);
            remaining = 0;
        } else {
            slot.reset();
            remaining -= count;
        }
    }
    return true;
}

// Unlike give_item, this keeps a partial give and returns what did not fit. No value means nothing
// is left over; an unknown player gets the whole item handed back.
FakeServer::Slot FakeServer::give_item_preferring_slot(const Uuid& player,
                                                       std::uint32_t preferred_slot,
                                                       ItemStack item) {
    std::lock_guard lock(mutex_);
    log("give_item_preferring_slot", std::to_string(preferred_slot));
    if (empty_item(item)) return std::nullopt;
    Player* p = find(player);
    if (p == nullptr) return item;
    const int max = ItemStack::max_stack_size(item.item_id);
    int remaining = item.count;
    auto top_up = [&](Slot& slot) {
        if (holds(slot) && slot->can_stack_with(item) && slot->count < max) {
            const int add = std::min(max - slot->count, remaining);
            slot->count = static_cast<std::int8_t>(slot->count + add);
            remaining -= add;
        }
    };
    auto fill = [&](Slot& slot) {
        if (!slot.has_value()) {
            const int put = std::min(remaining, max);
            slot = item;
            slot->count = static_cast<std::int8_t>(put);
            remaining -= put;
        }
    };
    // The preferred slot is tried first, and only within 9 to 44. If it holds something that
    // cannot stack, nothing happens here and the general passes below place the item.
    if (preferred_slot >= 9 && preferred_slot <= 44) {
        Slot& slot = p->inventory[preferred_slot];
        if (!slot.has_value()) {
            fill(slot);
        } else {
            top_up(slot);
        }
    }
    for (std::uint32_t s : insertion_order())
        if (remaining > 0) top_up(p->inventory[s]);
    for (std::uint32_t s : insertion_order())
        if (remaining > 0) fill(p->inventory[s]);
    if (remaining == 0) return std::nullopt;
    // item.count must stay untouched until now, because the lambdas track progress in remaining
    // and copy item into each slot they fill.
    item.count = static_cast<std::int8_t>(remaining);
    return item;
}

bool FakeServer::open_chest_gui(const Uuid& player, std::uint8_t window_id,
                                const ChatComponent& title, std::uint8_t rows,
                                std::span<const ChestSlot> items) {
    std::lock_guard lock(mutex_);
    log("open_chest_gui", std::to_string(window_id));
    Player* p = find(player);
    if (window_id == 0 || p == nullptr) return false;
    // The cursor is emptied into the inventory before the new window replaces any open one, so no
    // item stays on the cursor across windows.
    if (p->cursor) {
        give_all_or_nothing(p->inventory, *p->cursor);
        p->cursor.reset();
    }
    p->window = Window{window_id, title, rows, window_slots(rows, items)};
    return true;
}

// Works only on the window that is open now with this id. The slot list is rebuilt from scratch,
// so slots missing from items become vacant; title and cursor stay.
bool FakeServer::update_chest_gui(const Uuid& player, std::uint8_t window_id, std::uint8_t rows,
                                  std::span<const ChestSlot> items) {
    std::lock_guard lock(mutex_);
    log("update_chest_gui", std::to_string(window_id));
    Player* p = find(player);
    if (window_id == 0 || p == nullptr || !p->window || p->window->id != window_id) return false;
    p->window->rows = rows;
    p->window->slots = window_slots(rows, items);
    return true;
}

void FakeServer::close_window(const Uuid& player, std::uint8_t window_id) {
    std::lock_guard lock(mutex_);
    log("close_window", std::to_string(window_id));
    Player* p = find(player);
    if (p == nullptr) return;
    // Id 0 closes whichever window is open; any other id must match. The cursor step below runs in
    // either case, even when no window was closed.
    if (window_id == 0 || (p->window && p->window->id == window_id)) p->window.reset();
    if (p->cursor) {
        give_all_or_nothing(p->inventory, *p->cursor);
        p->cursor.reset();
    }
}

}  // namespace orvane::testkit
