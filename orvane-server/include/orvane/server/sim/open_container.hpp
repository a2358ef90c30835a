// What a player has open in a container window: a shared world chest or his
// own ender chest, and the chest key (world, position) both are found under.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "orvane/common/uuid.hpp"
#include "orvane/types/position.hpp"

namespace orvane::server::containers {

inline constexpr std::uint8_t kWorldChestWindowId = 50;
inline constexpr std::uint8_t kEnderChestWindowId = 51;

// (world name, block position).
using ChestKey = std::pair<std::string, types::BlockPos>;

struct ChestKeyHash {
    std::size_t operator()(const ChestKey& key) const noexcept {
        const std::size_t a = std::hash<std::string>{}(key.first);
        return a ^ (std::hash<types::BlockPos>{}(key.second) + 0x9E3779B97F4A7C15ull + (a << 6) +
                    (a >> 2));
    }
};

struct WorldChest {
    std::string world;
    types::BlockPos position;
    std::uint8_t window_id = kWorldChestWindowId;
    friend bool operator==(const WorldChest&, const WorldChest&) = default;
};

struct EnderChest {
    std::optional<ChestKey> block;  // none when opened without a block
    common::Uuid owner;
    std::uint8_t window_id = kEnderChestWindowId;
    friend bool operator==(const EnderChest&, const EnderChest&) = default;
};

struct OpenContainer {
    std::variant<WorldChest, EnderChest> value;

    static OpenContainer world_chest(std::string world, types::BlockPos pos,
                                     std::uint8_t window_id = kWorldChestWindowId) {
        return {WorldChest{std::move(world), pos, window_id}};
    }
    static OpenContainer ender_chest(std::optional<ChestKey> block, common::Uuid owner,
                                     std::uint8_t window_id = kEnderChestWindowId) {
        return {EnderChest{std::move(block), owner, window_id}};
    }

    const WorldChest* as_world_chest() const { return std::get_if<WorldChest>(&value); }
    const EnderChest* as_ender_chest() const { return std::get_if<EnderChest>(&value); }
    std::uint8_t window_id() const {
        return std::visit([](const auto& c) { return c.window_id; }, value);
    }
    // A world chest's position, an ender chest's block; none for an ender chest without one.
    std::optional<ChestKey> chest_key() const {
        if (const auto* w = as_world_chest()) return ChestKey{w->world, w->position};
        return as_ender_chest()->block;
    }
    bool eq(const OpenContainer& other) const { return value == other.value; }
    OpenContainer clone() const { return *this; }
    friend bool operator==(const OpenContainer&, const OpenContainer&) = default;
};

}  // namespace orvane::server::containers
