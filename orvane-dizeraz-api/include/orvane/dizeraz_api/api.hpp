// `DizerazApi`, the one service through which other plug-ins drive and observe
// DizEraz. Plug-in libraries built apart from the server call it through its
// table of operations, so the order below is part of the library interface:
// never reorder it. Failing operations return one message text in the server
// language; queries never fail. Safe to call from any thread, also from a
// DizEraz event listener.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/dizeraz_api/extensions.hpp"
#include "orvane/dizeraz_api/models/arena_config.hpp"
#include "orvane/dizeraz_api/models/config.hpp"
#include "orvane/dizeraz_api/models/enums.hpp"
#include "orvane/dizeraz_api/stats.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/types/position.hpp"

namespace orvane::dizeraz_api {

using common::Uuid;
using types::BlockPos;

// A bed covers two blocks, and both positions are given so that a caller need not work out the
// second from a facing.
struct TeamBed {
    TeamColor team;
    BlockPos foot;
    BlockPos head;
    friend bool operator==(const TeamBed&, const TeamBed&) = default;
};

// Both places are a Location rather than the BlockPos used for beds and bounds.
struct TeamSpawn {
    TeamColor team;
    types::Location spawn;
    types::Location forge;
    friend bool operator==(const TeamSpawn&, const TeamSpawn&) = default;
};

// The two corners of a box given in block positions.
struct ArenaBounds {
    BlockPos min;
    BlockPos max;
    friend bool operator==(const ArenaBounds&, const ArenaBounds&) = default;
};

// The numbers behind the operations count their places in the table, starting after the
// destructor. Inserting, removing or retyping one in the middle would make a library built earlier
// call the wrong entry, so additions belong after the last number. A string_view argument does not
// own its text: an implementation that keeps an id beyond the call has to copy it.
class DizerazApi {
public:
    // Lets an implementation be destroyed correctly through a pointer to this interface. It is
    // virtual too, so it has its own place in the table and must stay first.
    virtual ~DizerazApi() = default;

    // -- matchmaking and membership
    virtual common::Result<void> join_arena(const Uuid& player,
                                            std::string_view arena_id) = 0;  // 1
    // The caller names a mode instead of an arena, and success yields a text, as it does for the
    // other joins that are not given an arena id.
    virtual common::Result<std::string> join_mode(const Uuid& player,
                                                  const DizerazMode& mode) = 0;  // 2
    virtual common::Result<std::string> quick_join(const Uuid& player) = 0;      // 3
    virtual common::Result<void> leave_arena(const Uuid& player) = 0;            // 4
    virtual common::Result<std::string> rejoin_arena(const Uuid& player) = 0;    // 5
    virtual common::Result<void> spectate_arena(const Uuid& player,
                                                std::string_view arena_id) = 0;  // 6
    virtual common::Result<void> force_start(std::string_view arena_id) = 0;     // 7
    virtual common::Result<void> force_stop(std::string_view arena_id) = 0;      // 8

    // -- queries
    virtual std::vector<ArenaSnapshot> arenas() = 0;                                // 9
    // Queries have no error channel, so an empty optional is the sole way to say that there is
    // nothing to return.
    virtual std::optional<ArenaSnapshot> get_arena(std::string_view arena_id) = 0;  // 10
    virtual std::size_t online_in_mode(const DizerazMode& mode) = 0;                // 11
    virtual std::size_t total_playing() = 0;                                        // 12
    virtual std::optional<std::string> player_arena(const Uuid& player) = 0;        // 13
    virtual std::optional<TeamColor> player_team(const Uuid& player) = 0;           // 14
    // The statistics come back by value in an optional, so a caller has to test for presence
    // before using them.
    virtual std::optional<DizerazPlayerStats> get_stats(const Uuid& player) = 0;    // 15
    virtual std::vector<LeaderboardEntry> top_leaderboard(LeaderboardMetric metric,
                                                          std::size_t limit) = 0;  // 16

    // -- shop windows
    virtual common::Result<void> open_item_shop(const Uuid& player) = 0;         // 17
    virtual common::Result<void> open_upgrades_shop(const Uuid& player) = 0;     // 18
    virtual common::Result<void> open_quick_buy_editor(const Uuid& player) = 0;  // 19

    // -- extensions
    virtual void register_shop_item(ShopItemDef item) = 0;                                    // 20
    // Extension objects are passed as shared pointers by value, so an implementation can keep its
    // own reference after the caller drops the pointer. The class allows calls from any thread, so
    // an object registered here should be ready for use before it is passed in.
    virtual void register_shop_category(std::shared_ptr<ShopCategoryProvider> provider) = 0;  // 21
    virtual void register_team_upgrade(std::shared_ptr<TeamUpgradeHandler> handler) = 0;      // 22
    virtual void register_trap_handler(std::shared_ptr<CustomTrapHandler> handler) = 0;       // 23
    virtual void register_special_item_handler(
        std::shared_ptr<SpecialItemHandler> handler) = 0;                         // 24
    virtual void register_cosmetic_hook(std::shared_ptr<CosmeticHook> hook) = 0;  // 25
    virtual void register_scoreboard_provider(
        std::shared_ptr<ScoreboardProvider> provider) = 0;  // 26: null clears
    virtual void register_placeholder_provider(
        std::shared_ptr<PlaceholderProvider> provider) = 0;            // 27
    virtual void set_party_hook(std::shared_ptr<PartyHook> hook) = 0;  // 28: null clears
    // Null is described as clearing for 26 and 28 but not here, so a caller should not rely on it.
    virtual void set_stats_storage(std::shared_ptr<StatsStorageBackend> backend) = 0;  // 29

    // -- arenas
    virtual common::Result<void> register_arena(ArenaConfig config) = 0;              // 30
    virtual common::Result<std::size_t> reload_arenas() = 0;                          // 31
    // Reports a bool for its one position, whereas the batch form below returns nothing; a caller
    // that needs the answer for each block has to use this one.
    virtual bool register_placed_block(std::string_view arena_id, BlockPos pos) = 0;  // 32
    virtual void register_placed_blocks_batch(std::string_view arena_id,
                                              const std::vector<BlockPos>& positions) = 0;  // 33
    virtual std::vector<TeamBed> arena_team_beds(std::string_view arena_id) = 0;            // 34
    // Like the next operation, this answers with a bool and no message text, so a caller learns
    // whether it worked but not why it failed.
    virtual bool set_team_forge_rates(std::string_view arena_id, TeamColor team,
                                      const ForgeRatesOverride& rates) = 0;  // 35
    virtual bool set_team_upgrade_level(std::string_view arena_id, TeamColor team,
                                        std::string_view upgrade_id,
                                        std::uint8_t level) = 0;  // 36
    // Takes a list of arena ids together with the item, unlike operation 20, which takes the item
    // alone.
    virtual void register_arena_shop_item(std::vector<std::string> arena_ids,
                                          ShopItemDef item) = 0;                       // 37
    virtual std::optional<std::string> arena_world(std::string_view arena_id) = 0;     // 38
    virtual std::optional<ArenaBounds> arena_bounds(std::string_view arena_id) = 0;    // 39
    virtual std::vector<TeamSpawn> arena_team_spawns(std::string_view arena_id) = 0;   // 40
    virtual bool is_player_spectator(const Uuid& player) = 0;                          // 41
    virtual bool is_block_player_placed(std::string_view arena_id, BlockPos pos) = 0;  // 42
    // The victim comes before the attacker. Both have the same type, so the compiler does not
    // notice when they are swapped.
    virtual void record_combat_credit(std::string_view arena_id, const Uuid& victim,
                                      const Uuid& attacker) = 0;                       // 43
    virtual bool is_protected_placement(std::string_view arena_id, BlockPos pos) = 0;  // 44
    // This belongs with the joins by subject but stands last, because placing it among them would
    // have shifted the numbers of the operations after it.
    virtual common::Result<std::string> join_by_prefix(const Uuid& player,
                                                       std::string_view prefix) = 0;  // 45

protected:
    // Construction and copying are protected so that derived classes can use them while outside
    // code cannot copy a service through a reference to this base and lose its derived part.
    DizerazApi() = default;
    DizerazApi(const DizerazApi&) = default;
    DizerazApi& operator=(const DizerazApi&) = default;
};

// The name other plug-ins look the service up by.
inline constexpr std::string_view dizeraz_api_service_name =
    "alloc::sync::Arc<dyn orvane_dizeraz_api::api::DizerazApi>";

}  // namespace orvane::dizeraz_api

// The specialisation is for the shared pointer, not for the bare interface, so that is the type to
// use with the service registry. Name and key are both compile-time constants, which gives
// libraries built apart the same values as long as they use the same headers.
template <>
struct orvane::plugin::ServiceType<std::shared_ptr<orvane::dizeraz_api::DizerazApi>> {
    static constexpr std::string_view type_name = orvane::dizeraz_api::dizeraz_api_service_name;
    static constexpr Id128 key = dizeraz_api_service_key;
};
