// What the arena queues for the manager while it holds its lock, the drops a
// forge or generator wants to make, and which shop screen a player has open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvane/dizeraz/arena/gear.hpp"
#include "orvane/dizeraz_api/events.hpp"
#include "orvane/dizeraz_api/extensions.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"

namespace orvane::dizeraz {

using common::Uuid;
using dizeraz_api::TeamColor;
using types::Location;

// The arguments of the spawn kit a placed player receives.
struct SpawnKit {
    PermanentGear gear;
    TeamColor team;
    std::uint8_t sharpness_level = 0;
    std::uint8_t protection_level = 0;
    friend bool operator==(const SpawnKit&, const SpawnKit&) = default;
};

struct PlacePlayer {
    std::string world;
    std::optional<std::string> expected_arena;
    Location location;
    Uuid player;
    std::uint64_t token = 0;  // 0 until the manager stamps it
    std::optional<float> health;
    std::int32_t food = 20;
    bool clear_inventory = false;
    bool check_arena = false;
    std::optional<SpawnKit> kit;
    std::optional<types::GameMode> gamemode;
};

struct DamagePlayer {
    Uuid victim;
    float amount = 0.0F;
    plugin::DamageCause cause = plugin::DamageCause::Melee;
    std::optional<Uuid> attacker;
};

struct CosmeticKill {
    std::string arena_id;
    Location location;
    std::shared_ptr<dizeraz_api::CosmeticHook> hook;
    Uuid killer;
    Uuid victim;
    bool final_kill = false;
};

struct CosmeticBedBreak {
    std::string arena_id;
    Location location;  // yaw and pitch 0
    std::shared_ptr<dizeraz_api::CosmeticHook> hook;
    Uuid breaker;
    TeamColor bed_team;
};

struct CosmeticVictory {
    std::string arena_id;
    std::vector<Uuid> winners;
    std::string world;
    std::shared_ptr<dizeraz_api::CosmeticHook> hook;
};

template <class E>
struct Fire {
    E event;
};
using FireArenaStateChange = Fire<dizeraz_api::DizerazArenaStateChangeEvent>;
using FireGameStart = Fire<dizeraz_api::DizerazGameStartEvent>;
using FireGameEnd = Fire<dizeraz_api::DizerazGameEndEvent>;
using FirePlayerLeaveArena = Fire<dizeraz_api::DizerazPlayerLeaveArenaEvent>;
using FirePlayerKill = Fire<dizeraz_api::DizerazPlayerKillEvent>;
using FirePlayerRespawn = Fire<dizeraz_api::DizerazPlayerRespawnEvent>;
using FireTeamEliminated = Fire<dizeraz_api::DizerazTeamEliminatedEvent>;
using FireGeneratorUpgrade = Fire<dizeraz_api::DizerazGeneratorUpgradeEvent>;
using FireArenaReset = Fire<dizeraz_api::DizerazArenaResetEvent>;

// The fourteen effect kinds, in their order.
using DeferredEffect =
    std::variant<PlacePlayer, DamagePlayer, CosmeticKill, CosmeticBedBreak, CosmeticVictory,
                 FireArenaStateChange, FireGameStart, FireGameEnd, FirePlayerLeaveArena,
                 FirePlayerKill, FirePlayerRespawn, FireTeamEliminated, FireGeneratorUpgrade,
                 FireArenaReset>;

// An item a forge or a shared generator wants to drop.
struct PendingGeneratorSpawn {
    std::string arena_id;
    std::string world;
    types::ItemStack item;
    Location location;
    std::uint8_t resource = 0;  // 0 forge iron, 1 forge gold, 2 forge emerald, 3 diamond, 4 emerald
    std::optional<TeamColor> team;  // none for shared generators
};

// The arena windows.
inline constexpr std::uint8_t kItemShopWindow = 1;
inline constexpr std::uint8_t kTeamUpgradesWindow = 2;
inline constexpr std::uint8_t kQuickBuyEditorWindow = 3;

struct ItemShopView {
    std::string category;  // "quick_buy" for the Quick Buy page
    friend bool operator==(const ItemShopView&, const ItemShopView&) = default;
};
struct TeamUpgradesView {
    friend bool operator==(const TeamUpgradesView&, const TeamUpgradesView&) = default;
};
struct QuickBuyEditorView {
    std::optional<std::string> selected;
    std::size_t page = 0;
    friend bool operator==(const QuickBuyEditorView&, const QuickBuyEditorView&) = default;
};

// The screen one player has open.
using OpenShopView = std::variant<ItemShopView, TeamUpgradesView, QuickBuyEditorView>;

// 1, 2 or 3.
std::uint8_t window_id_of(const OpenShopView& view);

}  // namespace orvane::dizeraz
