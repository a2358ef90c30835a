// The kill-title tab-list teams: one per tier, told to every viewer apart,
// and the passes that keep each viewer's picture right. Players in a DizEraz
// match under way are left alone as subjects and as viewers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "orvane/killtitle/state.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/plugin/services.hpp"

namespace orvane::plugin {
class TaskScheduler;
}

namespace orvane::killtitle {

inline constexpr std::size_t join_batch_size = 25;

std::string_view team_name(KillTitleTier tier);
// Ends with one space.
std::string_view team_prefix(KillTitleTier tier, types::ServerLanguage language);
std::uint8_t team_color(KillTitleTier tier);

bool is_in_active_dizeraz_match(const Uuid& player, const plugin::ServiceRegistry& services);
std::unordered_set<Uuid, SeededUuidHash> collect_active_match_players(
    std::span<const plugin::PlayerSnapshot> online, const plugin::ServiceRegistry& services);

void refresh_player_team(const Uuid& player, plugin::ServerHandle& server,
                         const plugin::ServiceRegistry& services, KillTitleState& state);
void sync_player_and_viewers(const Uuid& player, plugin::ServerHandle& server,
                             const plugin::ServiceRegistry& services, KillTitleState& state);
void resync_unsynced_players(plugin::ServerHandle& server, const plugin::ServiceRegistry& services,
                             KillTitleState& state);

// Joined players are synchronised in batches on the tick task: the first
// run `delay` ticks from now, then one run a tick while players wait.
void schedule_join_sync_drain(std::uint64_t delay, std::shared_ptr<plugin::TaskScheduler> scheduler,
                              std::string plugin_id,
                              std::shared_ptr<plugin::ServiceRegistry> services,
                              std::shared_ptr<KillTitleState> state);
void drain_pending_join_sync_batch(plugin::ServerHandle& server,
                                   const std::shared_ptr<plugin::ServiceRegistry>& services,
                                   const std::shared_ptr<plugin::TaskScheduler>& scheduler,
                                   const std::shared_ptr<KillTitleState>& state,
                                   const std::string& plugin_id);
void sync_join_batch(std::span<const Uuid> batch,
                     const std::unordered_set<Uuid, SeededUuidHash>& still_pending,
                     plugin::ServerHandle& server, const plugin::ServiceRegistry& services,
                     KillTitleState& state);

}  // namespace orvane::killtitle
