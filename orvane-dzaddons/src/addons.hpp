// The add-ons' modules as the plug-in object wires them: rush set-up and bed
// defence, fast bridging, quick deposit and the shared player test.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvane/common/sharded_map.hpp"
#include "orvane/dizeraz_api/api.hpp"
#include "orvane/dzaddons/plugin.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/server_api.hpp"

namespace orvane::dzaddons {

using common::Uuid;
using dizeraz_api::DizerazApi;
using types::BlockPos;
using types::BlockState;
using types::ItemStack;
using types::Location;

namespace helpers {
// The arena and snapshot of a player who plays in a running match, or none.
std::optional<std::pair<std::string, plugin::PlayerSnapshot>> active_playing_player(
    DizerazApi& api, plugin::ServerHandle& server, const Uuid& player);
// The result is squared, so compare it with a squared limit: a reach of 6 blocks is tested as 36.
double squared_distance_to_centre(const BlockPos& pos, const Location& at);
// The 64-bit coordinates leave room to add an offset to a 32-bit coordinate without overflow.
bool inside(const std::optional<dizeraz_api::ArenaBounds>& bounds, std::int64_t x, std::int64_t y,
            std::int64_t z);
}  // namespace helpers

namespace rush {

// The nine values are matched to the fields by position, so a change in the field order of the
// struct would silently give them other meanings.
inline constexpr dizeraz_api::ForgeRatesOverride rush_forge_rates{20, 40, 200, 4, 120,
                                                                  4,  80, 2,   20};

// Three separate maps keyed by player. A change that touches two of them is not one atomic step,
// so a reader may find a player in one and not yet in the other. The stored arena id lets code
// tell a state from an earlier arena from the present one.
struct BridgeMaps {
    common::ShardedMap<Uuid, std::string> enabled;                            // arena id
    common::ShardedMap<Uuid, std::pair<plugin::TaskId, std::string>> active;  // task, arena
    // A steady clock does not jump when the system time is set, so the time between two actions
    // cannot come out negative.
    common::ShardedMap<Uuid, std::chrono::steady_clock::time_point> last_actions;
};

bool is_building_block(std::int32_t id);
// The id is unsigned and 16 bits wide here but signed and 32 bits wide above; a -1 passed to this
// function would arrive as 65535.
bool is_replaceable(std::uint16_t id);
BlockState wool_state(dizeraz_api::TeamColor team);
BlockState glass_state(dizeraz_api::TeamColor team);

bool is_rush_arena(const DzAddonsConfig& config, DizerazApi& api, std::string_view arena_id);
// The spans borrow the caller's arrays, which must stay alive and unchanged during the call.
bool is_protected_spot(DizerazApi& api, std::string_view arena_id, const BlockPos& pos,
                       std::span<const dizeraz_api::TeamSpawn> spawns,
                       std::span<const BlockPos> bed_blocks);
void protect_bed(std::string_view arena_id, std::string_view world, const dizeraz_api::TeamBed& bed,
                 const std::optional<dizeraz_api::ArenaBounds>& bounds,
                 std::span<const dizeraz_api::TeamSpawn> spawns,
                 std::span<const BlockPos> bed_blocks, DizerazApi& api,
                 plugin::ServerHandle& server);
void on_game_start(const DzAddonsConfig& config, DizerazApi& api, plugin::ServerHandle& server,
                   std::string_view arena_id);

// There is no vertical part, so a step in this direction stays on one level.
struct Direction {
    std::int32_t dx = 0;
    std::int32_t dz = 0;
};
// An empty result means there is no direction. It must not be replaced by a default Direction,
// whose 0, 0 would stay on the same block.
std::optional<Direction> cardinal_step(const BlockPos& from, const BlockPos& to);
// Both id and data describe the block wanted. The stack is returned instead of a plain yes or no,
// so the caller knows what was taken.
std::optional<ItemStack> consume_matching_block(plugin::ServerHandle& server, const Uuid& player,
                                                std::uint8_t held_slot, std::uint16_t id,
                                                std::uint8_t data);
bool has_player_aabb_overlap(std::string_view world, const BlockPos& pos, const Uuid& player,
                             plugin::ServerHandle& server);
void set_fast_bridge_enabled(BridgeMaps& maps, const plugin::TaskScheduler& scheduler,
                             plugin::ServerHandle& server, const Uuid& player,
                             const std::string& arena_id, const Location& at, bool enable);
// The scheduler is needed as well as the maps: erasing the entry alone would lose the task id
// while the task could still run.
void cancel_active_bridge(BridgeMaps& maps, const plugin::TaskScheduler& scheduler,
                          const Uuid& player);

// Registers the `fb` command and the thirteen rush listeners.
void register_all(const plugin::PluginContext& context, const DzAddonsConfig& config,
                  std::shared_ptr<DizerazApi> api);

}  // namespace rush

namespace deposit {
// Listeners run after this call has returned. The shared pointer is passed by value, so they can
// hold a share of the API, but the configuration is a reference, so what they need from it must be
// copied.
void register_listener(const plugin::PluginContext& context, const DzAddonsConfig& config,
                       std::shared_ptr<DizerazApi> api);
bool is_allowed_team_chest(DizerazApi& api, std::string_view arena_id, dizeraz_api::TeamColor team,
                           const BlockPos& pos);
bool is_near_enemy_base(DizerazApi& api, std::string_view arena_id, dizeraz_api::TeamColor team,
                        const BlockPos& pos);
// The remainder is passed by const reference and stays unchanged in the caller, which must not
// hand it back a second time, or the items would be duplicated.
void refund_remainder(plugin::ServerHandle& server, const Uuid& player, std::uint32_t slot,
                      std::string_view world, const Location& at, const ItemStack& remainder);
}  // namespace deposit

}  // namespace orvane::dzaddons
