// The seventeen DizEraz events. Eight are asked before something happens and
// may be cancelled (`cancelled`, false when fired); nine announce what already
// happened. The firer reads back `cancelled` and the fields each record names
// as writable; other changes are ignored. No event fires while an arena lock
// is held, so listeners may call the DizEraz service again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/dizeraz_api/models/enums.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"

// Type name "orvane_dizeraz_api::events::<Name>" and the DizEraz kind id of `code`.
#define ORVANE_DIZERAZ_EVENT(Name, code)                                                      \
    static constexpr std::string_view event_type_name = "orvane_dizeraz_api::events::" #Name; \
    static constexpr std::uint16_t event_code = code;                                         \
    static constexpr ::orvane::plugin::Id128 event_kind_id =                                  \
        ::orvane::plugin::dizeraz_event_kind_id(code)

namespace orvane::dizeraz_api {

using common::Uuid;
using types::ItemStack;
using types::Location;

// Cancelled: the join fails with the cancelled-join text.
struct DizerazPlayerJoinArenaEvent {
    ORVANE_DIZERAZ_EVENT(DizerazPlayerJoinArenaEvent, 0x4001);
    std::string arena_id;
    std::string player_name;
    Uuid player;
    bool cancelled = false;
};

struct DizerazPlayerLeaveArenaEvent {
    ORVANE_DIZERAZ_EVENT(DizerazPlayerLeaveArenaEvent, 0x4002);
    std::string arena_id;
    Uuid player;
    bool spectating = false;  // the one who left was watching
};

struct DizerazArenaStateChangeEvent {
    ORVANE_DIZERAZ_EVENT(DizerazArenaStateChangeEvent, 0x4003);
    std::string arena_id;
    ArenaState from = ArenaState::Waiting;
    ArenaState to = ArenaState::Waiting;
};

struct DizerazGameStartEvent {
    ORVANE_DIZERAZ_EVENT(DizerazGameStartEvent, 0x4004);
    std::string arena_id;
    std::vector<TeamColor> teams;  // teams that received players, sorted
    std::size_t player_count = 0;
    DizerazMode mode;
};

struct DizerazGameEndEvent {
    ORVANE_DIZERAZ_EVENT(DizerazGameEndEvent, 0x4005);
    std::string arena_id;
    std::vector<Uuid> winners;  // empty for a draw
    std::uint64_t duration_seconds = 0;
    std::optional<TeamColor> winner;
};

// Cancelled: the block break is refused and the bed stays.
struct DizerazBedBreakEvent {
    ORVANE_DIZERAZ_EVENT(DizerazBedBreakEvent, 0x4006);
    std::string arena_id;
    std::string player_name;
    Uuid player;
    bool cancelled = false;
    TeamColor bed_team;
    std::optional<TeamColor> breaker_team;
};

struct DizerazPlayerKillEvent {
    ORVANE_DIZERAZ_EVENT(DizerazPlayerKillEvent, 0x4007);
    std::string arena_id;
    std::string victim_name;
    std::optional<std::string> killer_name;
    Uuid victim;
    std::optional<Uuid> killer;
    bool final_kill = false;
    TeamColor victim_team;
    std::optional<TeamColor> killer_team;
    KillCause cause = KillCause::Other;
};

struct DizerazPlayerRespawnEvent {
    ORVANE_DIZERAZ_EVENT(DizerazPlayerRespawnEvent, 0x4008);
    std::string arena_id;
    Location location;
    Uuid player;
    TeamColor team;
};

struct DizerazTeamEliminatedEvent {
    ORVANE_DIZERAZ_EVENT(DizerazTeamEliminatedEvent, 0x4009);
    std::string arena_id;
    std::vector<TeamColor> remaining_teams;
    TeamColor team;
};

// Cancelled: nothing is paid or delivered. `currency` and `price` are read back.
struct DizerazShopPurchaseEvent {
    ORVANE_DIZERAZ_EVENT(DizerazShopPurchaseEvent, 0x400A);
    std::string arena_id;
    std::string item_id;
    std::string item_name;
    Uuid player;
    bool cancelled = false;
    Currency currency;
    std::uint8_t price = 0;
};

// Cancelled: no diamonds are taken. `cost` is read back.
struct DizerazUpgradePurchaseEvent {
    ORVANE_DIZERAZ_EVENT(DizerazUpgradePurchaseEvent, 0x400B);
    std::string arena_id;
    std::string upgrade_id;
    Uuid player;
    bool cancelled = false;
    TeamColor team;
    std::uint8_t level = 0;
    std::uint8_t cost = 0;
};

// Cancelled: the trap does not act.
struct DizerazTrapTriggerEvent {
    ORVANE_DIZERAZ_EVENT(DizerazTrapTriggerEvent, 0x400C);
    std::string arena_id;
    TrapType trap;
    Uuid intruder;
    bool cancelled = false;
    TeamColor team;  // the defending team
};

// Cancelled: nothing drops. `item` and `location` are read back; an item with
// an id or count below 1 drops nothing either.
struct DizerazGeneratorSpawnEvent {
    ORVANE_DIZERAZ_EVENT(DizerazGeneratorSpawnEvent, 0x400D);
    std::string arena_id;
    ItemStack item;
    Location location;
    bool cancelled = false;
    GeneratorType kind = GeneratorType::Iron;
    std::optional<TeamColor> team;  // none for shared generators
};

struct DizerazGeneratorUpgradeEvent {
    ORVANE_DIZERAZ_EVENT(DizerazGeneratorUpgradeEvent, 0x400E);
    std::string arena_id;
    GeneratorType kind = GeneratorType::Diamond;
    std::uint8_t tier = 1;
};

// Cancelled: the item does not act and is not used up.
struct DizerazSpecialItemUseEvent {
    ORVANE_DIZERAZ_EVENT(DizerazSpecialItemUseEvent, 0x400F);
    std::string arena_id;  // empty outside any arena
    Location location;
    Uuid player;
    bool cancelled = false;
    std::optional<SpecialItemKind> kind;  // none for an extension handler's item
};

struct DizerazArenaResetEvent {
    ORVANE_DIZERAZ_EVENT(DizerazArenaResetEvent, 0x4010);
    std::string arena_id;
    std::uint64_t restored_blocks = 0;
};

// Cancelled: the rejoin fails with the cancelled-rejoin text.
struct DizerazReconnectEvent {
    ORVANE_DIZERAZ_EVENT(DizerazReconnectEvent, 0x4011);
    std::string arena_id;
    Uuid player;
    bool cancelled = false;
    TeamColor team;
};

}  // namespace orvane::dizeraz_api
