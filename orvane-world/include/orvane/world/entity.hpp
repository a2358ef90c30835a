// One player's inventory and game state, and the allocator of entity ids.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvane/common/ip.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"
#include "orvane/types/profile.hpp"
#include "orvane/world/chunk_pos_set.hpp"

namespace orvane::world {

inline constexpr std::size_t kInventorySlots = 45;
using InventorySlots = std::array<std::optional<types::ItemStack>, kInventorySlots>;

// Slots as the protocol-47 player window numbers them: 0 crafting result,
// 1-4 crafting grid, 5-8 armour, 9-35 main inventory, 36-44 hotbar.
struct GiveResult {
    std::vector<std::size_t> changed;  // in order of first change, no duplicates
    std::optional<types::ItemStack> leftover;
};

GiveResult give_item_detailed_on_slots(InventorySlots& slots, const types::ItemStack& item);
// The changed slots when the whole stack fit; none (and the slots untouched) otherwise.
std::optional<std::vector<std::size_t>> give_item_all_or_nothing_slots(
    InventorySlots& slots, const types::ItemStack& item);

struct PlayerInventory {
    InventorySlots slots{};
    std::uint8_t held_slot = 0;  // hotbar position 0..8, inventory slot 36 + held_slot

    void set_slot(std::size_t index, std::optional<types::ItemStack> item);
    GiveResult give_item_detailed(const types::ItemStack& item);
    bool give_item(const types::ItemStack& item);
    std::uint32_t available_capacity_for(const types::ItemStack& item) const;
};

using common::SocketAddress;

struct PlayerState {
    PlayerState(std::int32_t entity_id, types::GameProfile profile, types::Location location,
                types::GameMode gamemode, SocketAddress address);

    types::GameProfile profile;
    std::optional<std::string> client_brand;
    PlayerInventory inventory;
    SocketAddress address;
    types::Location location;
    ChunkPosSet loaded_chunks;
    types::PlayerAbilities abilities;
    std::int32_t entity_id = 0;
    float health = 20.0F;
    std::int32_t food = 20;
    float saturation = 5.0F;
    float experience_bar = 0.0F;
    std::int32_t experience_level = 0;
    std::int32_t total_experience = 0;
    std::int32_t ping_ms = 0;
    bool sneaking = false;
    bool sprinting = false;
    bool via_bungeecord = false;
    types::GameMode gamemode;
    std::uint8_t view_distance = 10;
    std::uint8_t skin_parts = 0x7F;
    std::int32_t open_window_id = -1;  // for the server's window handling
};

// The abilities a game mode grants (flying 0.05, walking 0.1).
types::PlayerAbilities abilities_for(types::GameMode mode);

// Entity ids 1..2147483647, then 1 again; never 0 or negative. Lock-free.
class EntityIdAllocator {
public:
    explicit EntityIdAllocator(std::int32_t next = 1) : next_(next) {}
    std::int32_t allocate();

private:
    std::atomic<std::int32_t> next_;
};

}  // namespace orvane::world
