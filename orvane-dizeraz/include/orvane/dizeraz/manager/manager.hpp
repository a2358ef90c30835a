// The arena manager: the registry of arenas, each behind its own lock, the
// caches the rest of the plug-in reads instead of locking arenas, the tick
// driver, the execution of what arenas queue, the server-event handlers and
// the `DizerazApi` service.
//
// Lock order: the join/leave mutex, then at most one arena, then the sidebar
// cache, the extension hooks and the statistics update lock (arena code), or
// one of the manager's tables, each taken alone and released at once. No
// server effect an arena queued and no DizEraz event runs under any of them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/guarded.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/common/lock_ranks.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/dizeraz/arena/effects.hpp"
#include "orvane/dizeraz/arena/hooks.hpp"
#include "orvane/dizeraz/arena/state.hpp"
#include "orvane/dizeraz_api/api.hpp"
#include "orvane/dizeraz_api/models/config.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/types/i18n.hpp"

namespace orvane::plugin {
class EventBus;
class ServerHandle;
}  // namespace orvane::plugin

namespace orvane::dizeraz {

namespace stats {
class FileStatsStorage;
}
using stats::FileStatsStorage;

inline constexpr common::LockRank kJoinLeaveLockRank = common::ranks::dizeraz::join_leave;
inline constexpr common::LockRank kSnapshotCacheRank = common::ranks::dizeraz::snapshot_cache;
inline constexpr common::LockRank kPlayerIndexRank = common::ranks::dizeraz::player_index;
inline constexpr common::LockRank kRejoinIndexRank = common::ranks::dizeraz::rejoin_index;
inline constexpr common::LockRank kPlacementTokensRank = common::ranks::dizeraz::placement_tokens;
inline constexpr common::LockRank kLobbyViewsRank = common::ranks::dizeraz::lobby_views;
inline constexpr common::LockRank kManagerConfigRank = common::ranks::dizeraz::manager_config;
inline constexpr common::LockRank kConfigRootRank = common::ranks::dizeraz::config_root;
inline constexpr common::LockRank kArenaRegistryRank = common::ranks::dizeraz::arena_registry;
inline constexpr common::LockRank kFileArenasRank = common::ranks::dizeraz::file_arenas;

// One arena behind its lock.
using LockedArena = common::Guarded<ArenaRuntime>;
using SharedArena = std::shared_ptr<LockedArena>;

// Where a player is, copied out of the arena so that a move can test the
// void height without locking it.
struct PlayerArenaEntry {
    std::string arena_id;
    double void_y = 0.0;
    std::optional<TeamColor> team;
    friend bool operator==(const PlayerArenaEntry&, const PlayerArenaEntry&) = default;
};

class DizerazManager final : public dizeraz_api::DizerazApi {
public:
    // `backend` replaces `stats` as the statistics backend of the hooks when
    // given (tests, or a store other than the file); `stats` may then be null.
    DizerazManager(dizeraz_api::DizerazGlobalConfig config, std::shared_ptr<FileStatsStorage> stats,
                   std::shared_ptr<plugin::EventBus> events,
                   std::shared_ptr<plugin::ServerHandle> server,
                   std::shared_ptr<dizeraz_api::StatsStorageBackend> backend = nullptr);
    ~DizerazManager() override;
    DizerazManager(const DizerazManager&) = delete;
    DizerazManager& operator=(const DizerazManager&) = delete;

    // ---- settings and lifecycle ----
    std::shared_ptr<const dizeraz_api::DizerazGlobalConfig> global_cfg() const;
    types::ServerLanguage language() const;
    void set_config_root(std::filesystem::path root);
    std::filesystem::path config_root() const;
    // Copy-on-write: holders of the old settings keep them; no file is written.
    void set_lobby_world(std::string world);
    // Re-reads "config/dizeraz/dizeraz.toml" under the root, then the arena
    // files; the number of arena files read.
    common::Result<std::size_t> load_from_disk();
    // How many distinct arenas of the last file reload can play a match
    // (enabled, with teams, and room for the players a start needs).
    std::size_t playable_arenas() const { return playable_arenas_.load(std::memory_order_relaxed); }
    // Once per server tick.
    void tick();
    std::uint64_t tick_count() const { return tick_counter_.load(std::memory_order_relaxed); }
    common::Result<void> set_arena_enabled(std::string_view id, bool enabled);
    // At disable: ends every match, resets and clears the arenas, stops the store.
    void shutdown_reset_all();

    // ---- statistics ----
    void flush_stats();
    std::optional<dizeraz_api::DizerazPlayerStats> stats_by_name(std::string_view name);
    const std::shared_ptr<FileStatsStorage>& stats_store() const { return stats_; }
    const std::shared_ptr<SharedHooks>& hooks() const { return hooks_; }
    const std::shared_ptr<plugin::ServerHandle>& server() const { return server_; }

    // ---- arenas and caches ----
    SharedArena get_arena_arc(std::string_view id) const;
    SharedArena arena_arc_for_player(const Uuid& player) const;
    std::optional<PlayerArenaEntry> player_entry(const Uuid& player) const;
    bool is_near_npc(const Uuid& player, ArenaNpcRole role, double radius);
    bool is_player_placed_block(std::string_view arena_id, BlockPos pos);
    static std::string resolve_player_name(plugin::ServerHandle& server, const Uuid& player);

    // What an arena operation is lent: root, settings, hooks and server.
    ArenaContext context(const std::filesystem::path& root,
                         const dizeraz_api::DizerazGlobalConfig& config);
    // With the arena locked: publishes its snapshot and membership into the
    // caches, stamps placements, and hands over its queued effects.
    std::vector<DeferredEffect> sync_caches_and_take_effects(
        ArenaRuntime& arena, const std::array<std::uint64_t, 7>& phase_schedule);
    // The caller holds the join/leave mutex; none when the player is in no arena.
    std::optional<std::vector<DeferredEffect>> leave_current_arena_locked(
        const Uuid& player, bool disconnect, const dizeraz_api::DizerazGlobalConfig& config);
    // With no lock held.
    void execute_effects(std::vector<DeferredEffect> effects);

    // ---- DizerazApi: membership ----
    common::Result<void> join_arena(const Uuid& player, std::string_view arena_id) override;
    common::Result<std::string> join_mode(const Uuid& player,
                                          const dizeraz_api::DizerazMode& mode) override;
    common::Result<std::string> quick_join(const Uuid& player) override;
    common::Result<void> leave_arena(const Uuid& player) override;
    common::Result<std::string> rejoin_arena(const Uuid& player) override;
    common::Result<void> spectate_arena(const Uuid& player, std::string_view arena_id) override;
    common::Result<void> force_start(std::string_view arena_id) override;
    common::Result<void> force_stop(std::string_view arena_id) override;
    common::Result<std::string> join_by_prefix(const Uuid& player,
                                               std::string_view prefix) override;
    std::optional<std::string> pick_best_arena(
        const std::optional<dizeraz_api::DizerazMode>& mode) const;
    std::optional<std::string> pick_best_arena_by_prefix(std::string_view prefix) const;

    // ---- DizerazApi: queries ----
    std::vector<dizeraz_api::ArenaSnapshot> arenas() override;
    std::optional<dizeraz_api::ArenaSnapshot> get_arena(std::string_view arena_id) override;
    std::size_t online_in_mode(const dizeraz_api::DizerazMode& mode) override;
    std::size_t total_playing() override;
    std::optional<std::string> player_arena(const Uuid& player) override;
    std::optional<TeamColor> player_team(const Uuid& player) override;
    std::optional<dizeraz_api::DizerazPlayerStats> get_stats(const Uuid& player) override;
    std::vector<dizeraz_api::LeaderboardEntry> top_leaderboard(
        dizeraz_api::LeaderboardMetric metric, std::size_t limit) override;
    std::optional<std::string> arena_world(std::string_view arena_id) override;
    std::optional<dizeraz_api::ArenaBounds> arena_bounds(std::string_view arena_id) override;
    std::vector<dizeraz_api::TeamSpawn> arena_team_spawns(std::string_view arena_id) override;
    std::vector<dizeraz_api::TeamBed> arena_team_beds(std::string_view arena_id) override;
    bool is_player_spectator(const Uuid& player) override;
    bool is_block_player_placed(std::string_view arena_id, BlockPos pos) override;
    bool is_protected_placement(std::string_view arena_id, BlockPos pos) override;

    // ---- DizerazApi: direct changes and windows ----
    void record_combat_credit(std::string_view arena_id, const Uuid& victim,
                              const Uuid& attacker) override;
    bool set_team_forge_rates(std::string_view arena_id, TeamColor team,
                              const dizeraz_api::ForgeRatesOverride& rates) override;
    bool set_team_upgrade_level(std::string_view arena_id, TeamColor team,
                                std::string_view upgrade_id, std::uint8_t level) override;
    bool register_placed_block(std::string_view arena_id, BlockPos pos) override;
    void register_placed_blocks_batch(std::string_view arena_id,
                                      const std::vector<BlockPos>& positions) override;
    common::Result<void> open_item_shop(const Uuid& player) override;
    common::Result<void> open_upgrades_shop(const Uuid& player) override;
    common::Result<void> open_quick_buy_editor(const Uuid& player) override;

    // ---- DizerazApi: arenas and extensions ----
    common::Result<void> register_arena(dizeraz_api::ArenaConfig config) override;
    common::Result<std::size_t> reload_arenas() override;
    void register_shop_item(dizeraz_api::ShopItemDef item) override;
    void register_arena_shop_item(std::vector<std::string> arena_ids,
                                  dizeraz_api::ShopItemDef item) override;
    void register_shop_category(
        std::shared_ptr<dizeraz_api::ShopCategoryProvider> provider) override;
    void register_team_upgrade(std::shared_ptr<dizeraz_api::TeamUpgradeHandler> handler) override;
    void register_trap_handler(std::shared_ptr<dizeraz_api::CustomTrapHandler> handler) override;
    void register_special_item_handler(
        std::shared_ptr<dizeraz_api::SpecialItemHandler> handler) override;
    void register_cosmetic_hook(std::shared_ptr<dizeraz_api::CosmeticHook> hook) override;
    void register_scoreboard_provider(
        std::shared_ptr<dizeraz_api::ScoreboardProvider> provider) override;
    void register_placeholder_provider(
        std::shared_ptr<dizeraz_api::PlaceholderProvider> provider) override;
    void set_party_hook(std::shared_ptr<dizeraz_api::PartyHook> hook) override;
    void set_stats_storage(std::shared_ptr<dizeraz_api::StatsStorageBackend> backend) override;

    // ---- server-event handlers, defined in handlers_*.cpp ----
    // True asks the listener to cancel the event.
    bool on_inventory_click_with_item(const Uuid& player, std::uint8_t window_id, std::int16_t slot,
                                      std::uint8_t button, std::uint8_t mode,
                                      const std::optional<types::ItemStack>& clicked);
    bool on_inventory_click(const Uuid& player, std::uint8_t window_id, std::int16_t slot);
    bool on_inventory_click_ex(const Uuid& player, std::uint8_t window_id, std::int16_t slot,
                               std::uint8_t button, std::uint8_t mode);
    void on_inventory_close(const Uuid& player);

    bool on_block_break(const Uuid& player, BlockPos pos, types::BlockState state);
    bool on_block_place(const Uuid& player, BlockPos pos, types::BlockState state);
    // From a listener after every other: records an allowed break or placement
    // in the arena's block tracker only once no plug-in vetoed it.
    void on_block_break_commit(const Uuid& player, BlockPos pos, types::BlockState state);
    void on_block_place_commit(const Uuid& player, BlockPos pos, types::BlockState state);
    // `face` 255: no clicked face.
    bool on_player_interact_with_block(const Uuid& player,
                                       const std::optional<types::ItemStack>& held,
                                       std::optional<BlockPos> clicked, std::uint8_t face);
    bool on_player_interact(const Uuid& player, const std::optional<types::ItemStack>& held);
    bool on_player_move(const Uuid& player, const types::Location& to);

    // May change `amount`, which the server then applies.
    bool on_player_damage(const Uuid& victim, std::optional<Uuid> attacker, float& amount,
                          plugin::DamageCause cause);
    // True when the arena took the death.
    bool on_player_death(const Uuid& player, plugin::DamageCause cause);
    // The respawn world and location, when the arena chooses them.
    std::optional<std::pair<std::string, types::Location>> on_player_respawn(const Uuid& player);
    bool on_interact_entity(const Uuid& player, types::EntityId target);
    bool on_interact_entity_attack(const Uuid& player, types::EntityId target);

    bool on_player_chat(const Uuid& player, std::string_view message);
    common::Result<void> shout(const Uuid& player, std::string_view message);
    void on_player_quit(const Uuid& player);

    bool on_player_drop_item(const Uuid& player, const plugin::PlayerDropItemEvent& event);
    bool should_cancel_player_pickup(const Uuid& player,
                                     const plugin::PlayerPickupItemEvent& event);
    // Only for a pickup that happens, with an item id and count above 0.
    void on_player_pickup_item_commit(const Uuid& player, types::EntityId entity,
                                      const types::ItemStack& item);
    bool on_player_pickup_item(const Uuid& player, const types::ItemStack& item);
    bool on_player_item_consume(const Uuid& player, std::uint64_t slot,
                                const plugin::PlayerItemConsumeEvent& event);

    std::optional<std::string> resolve_placeholder(const Uuid& player, std::string_view name);

private:
    using ArenaMap = std::map<std::string, SharedArena, std::less<>>;

    // The idle test of the tick, the shutdown and the reload.
    static bool is_idle(const ArenaRuntime& arena);
    std::vector<SharedArena> arena_list() const;
    void remove_arena_from_caches(std::string_view id);
    // Ends a match without a winner and resets, when not idle, then removes
    // the arena's furniture; with the arena locked.
    void retire_locked(ArenaRuntime& arena, const ArenaContext& ctx);
    bool placement_valid(const PlacePlayer& place) const;
    void execute_place_player(const PlacePlayer& place);
    void dispatch_trap_triggers(const SharedArena& arena,
                                std::vector<upgrades::PendingTrapTrigger> triggers);
    void dispatch_generator_spawns(const SharedArena& arena,
                                   std::vector<PendingGeneratorSpawn> spawns);
    void remove_lobby_view(const Uuid& player);
    // Runs what a failed or successful membership change collected.
    common::Result<void> finish_membership(std::vector<DeferredEffect> leave_effects,
                                           std::vector<DeferredEffect> arena_effects,
                                           common::Result<void> outcome);

    std::shared_ptr<SharedHooks> hooks_;
    std::shared_ptr<FileStatsStorage> stats_;
    std::shared_ptr<plugin::EventBus> events_;
    std::shared_ptr<plugin::ServerHandle> server_;
    common::Guarded<std::shared_ptr<const dizeraz_api::DizerazGlobalConfig>, std::shared_mutex>
        config_{kManagerConfigRank};
    common::Guarded<ArenaMap, std::shared_mutex> arena_registry_{kArenaRegistryRank};
    common::Guarded<std::set<std::string, std::less<>>, std::shared_mutex> file_arena_ids_{
        kFileArenasRank};
    common::Guarded<std::map<std::string, dizeraz_api::ArenaSnapshot, std::less<>>,
                    std::shared_mutex>
        snapshot_cache_{kSnapshotCacheRank};
    common::Guarded<std::unordered_map<Uuid, PlayerArenaEntry>, std::shared_mutex> player_index_{
        kPlayerIndexRank};
    common::Guarded<std::unordered_map<Uuid, std::string>, std::shared_mutex> rejoin_index_{
        kRejoinIndexRank};
    std::atomic<std::uint64_t> placement_counter_{0};
    common::Guarded<std::unordered_map<Uuid, std::uint64_t>, std::shared_mutex> placement_tokens_{
        kPlacementTokensRank};
    common::Guarded<std::filesystem::path, std::shared_mutex> config_root_{kConfigRootRank, "."};
    common::Guarded<std::unordered_map<Uuid, OpenShopView>, std::shared_mutex> lobby_open_views_{
        kLobbyViewsRank};
    std::atomic<std::uint64_t> tick_counter_{0};
    std::atomic<std::uint64_t> tick_offset_counter_{0};
    std::atomic<std::size_t> playable_arenas_{0};
    // Set by load_from_disk; the next tick checks the lobby world, once every
    // plug-in has had its chance to load it.
    std::atomic<bool> lobby_check_pending_{false};
    common::RankedMutex join_leave_lock_{kJoinLeaveLockRank};
};

}  // namespace orvane::dizeraz
