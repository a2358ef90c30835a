// The live state of one arena: its configuration and state machine, players,
// teams, shared generators, special-item entities, block changes, open shop
// windows and the effects queued for the manager, with the read-only views
// other subsystems take of it. Every field is touched only under the arena's
// lock, which its caller holds; the sidebar cache has a mutex of its own.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/dizeraz/arena/effects.hpp"
#include "orvane/dizeraz/arena/gear.hpp"
#include "orvane/dizeraz/arena/hooks.hpp"
#include "orvane/dizeraz/arena/item_uses.hpp"
#include "orvane/dizeraz/arena/purchases.hpp"
#include "orvane/dizeraz/special_items/records.hpp"
#include "orvane/dizeraz/special_items/tracker.hpp"
#include "orvane/dizeraz/upgrades/traps.hpp"
#include "orvane/dizeraz_api/api.hpp"
#include "orvane/dizeraz_api/models/arena_config.hpp"
#include "orvane/dizeraz_api/models/config.hpp"
#include "orvane/dizeraz_api/stats.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::plugin {
class ServerHandle;
}

namespace orvane::dizeraz {

using dizeraz_api::ArenaConfig;
using dizeraz_api::ArenaState;
using dizeraz_api::GamePhase;
using dizeraz_api::GeneratorType;

struct TeamRuntime {
    std::optional<dizeraz_api::ForgeRatesOverride> forge_rates_override;
    TeamUpgradeState upgrades;
    Location spawn;
    Location forge;
    Location shop_npc;
    Location upgrade_npc;
    std::uint64_t iron_timer = 0;
    std::uint64_t gold_timer = 0;
    std::uint64_t emerald_timer = 0;
    std::uint64_t override_iron_ticks = 0;
    std::uint64_t override_gold_ticks = 0;
    std::uint64_t override_emerald_ticks = 0;
    std::uint64_t trap_cooldown_ticks = 0;
    BlockPos bed_foot;
    BlockPos bed_head;
    std::uint16_t bed_foot_state = 0;
    std::uint16_t bed_head_state = 0;
    bool bed_alive = true;
    bool eliminated = false;
    TeamColor color;

    // From the configured team and the bed states read from the arena world.
    static TeamRuntime from_config(const dizeraz_api::TeamArenaConfig& config,
                                   std::uint16_t bed_foot_state, std::uint16_t bed_head_state);
};

struct MatchPlayerState {
    std::string name;
    Uuid uuid;
    std::optional<TeamColor> team;  // assigned at match start
    bool alive = true;
    bool eliminated = false;
    bool respawning = false;
    // The wait follows a rejoin, not a death: the rejoin title stays up.
    bool rejoined = false;
    std::uint64_t respawn_ticks = 0;
    std::optional<std::pair<Uuid, std::uint64_t>> last_attacker;  // with the tick of the hit
    std::optional<std::array<double, 3>> last_footstep;
    std::uint64_t trap_immunity_ticks = 0;
    std::uint64_t invisibility_ticks = 0;
    PermanentGear gear;
    std::int32_t spawn_protection_ticks = 0;
    std::uint32_t kills = 0;
    std::uint32_t final_kills = 0;
    std::uint32_t beds_broken = 0;
    bool loss_recorded = false;

    static MatchPlayerState joining(const Uuid& uuid, std::string name);
};

struct DisconnectedPlayer {
    std::string arena_id;
    std::string name;
    std::uint64_t rejoin_deadline_tick = 0;
    PermanentGear gear;
    std::uint32_t kills = 0;
    std::uint32_t final_kills = 0;
    std::uint32_t beds_broken = 0;
    bool loss_recorded = false;
    bool was_alive = false;
    std::optional<TeamColor> team;
};

struct DiamondEmeraldGenRuntime {
    std::vector<EntityId> hologram_lines;
    Location location;  // rotation zero
    std::uint64_t seconds_to_drop = 0;
    GeneratorType kind = GeneratorType::Diamond;
    std::uint8_t base_tier = 1;
    std::uint8_t tier = 1;
    std::uint8_t shown_tier = 1;

    // A new generator of `kind` at a configured point: at its starting tier
    // with that tier's interval to its first drop.
    static DiamondEmeraldGenRuntime from_config(const dizeraz_api::GeneratorPointConfig& point,
                                                GeneratorType kind);
};

// The sidebar last sent to each viewer.
struct SidebarCache {
    common::RankedMutex mutex{kSidebarCacheRank};
    std::unordered_map<Uuid, std::pair<std::string, std::vector<std::string>>> sent
        ORVANE_GUARDED_BY(mutex);
};

enum class ArenaNpcRole : std::uint8_t { Shop = 0, Upgrades = 1 };

class SharedHooks;

// What the arena decided about one block break; an allowed break is recorded
// by `commit_block_break` once the event went through.
struct BreakDeny {};
struct BreakAllow {
    BlockPos pos;
    types::BlockState state;
};
struct BreakBed {
    dizeraz_api::DizerazBedBreakEvent event;
    TeamColor bed_team;
};
using BlockBreakPlan = std::variant<BreakDeny, BreakAllow, BreakBed>;

// The same for one placement; `commit_block_place` records an allowed one.
struct PlaceDeny {};
struct PlaceAllow {
    BlockPos pos;
    types::BlockState previous;
};
struct PlaceSpecial {
    dizeraz_api::SpecialItemKind kind;
    types::BlockState previous;
    BlockPos pos;
    types::Location centre;
};
using BlockPlacePlan = std::variant<PlaceDeny, PlaceAllow, PlaceSpecial>;

// What the sidebars of one second need, copied under the arena lock and
// drawn after it is released.
struct ScoreboardViewer {
    Uuid uuid;
    std::optional<TeamColor> team;
    std::uint32_t kills = 0;
    std::uint32_t final_kills = 0;
    std::uint32_t beds_broken = 0;
};
struct ScoreboardRenderBatch {
    dizeraz_api::ArenaSnapshot snapshot;
    std::string arena_id;
    std::vector<ScoreboardViewer> viewers;
    std::shared_ptr<SidebarCache> sidebar_cache;
    std::shared_ptr<dizeraz_api::ScoreboardProvider> provider;
    ArenaState state = ArenaState::Waiting;
    GamePhase phase = GamePhase::Start;
};

// What the per-second tick hands the manager.
struct SecondTickResult {
    std::vector<PendingGeneratorSpawn> generator_spawns;
    std::optional<ScoreboardRenderBatch> scoreboard;
};

// What a fast tick hands the manager: trap triggers to turn into events and
// drops of overridden forges.
struct FastTickResult {
    std::vector<upgrades::PendingTrapTrigger> trap_triggers;
    std::vector<PendingGeneratorSpawn> generator_spawns;
};

// Who else gets a pickup; always nobody, its presence allows the pickup.
struct PickupPlan {
    std::vector<Uuid> recipients;
};

// Copies of a forge drop for the team mates standing at the forge.
struct ForgeSplitPlan {
    std::vector<Uuid> recipients;
    types::ItemStack item;
    std::int16_t item_id = 0;
    std::int16_t damage = 0;
    std::int8_t amount = 0;  // each recipient's count
};

// What the manager lends an arena operation: the DizEraz root, the global
// settings, the extension hooks and the server.
struct ArenaContext {
    std::filesystem::path base_dir;
    const dizeraz_api::DizerazGlobalConfig* global = nullptr;
    SharedHooks* hooks = nullptr;
    plugin::ServerHandle* server = nullptr;

    const dizeraz_api::DizerazGlobalConfig& settings() const { return *global; }
    plugin::ServerHandle& srv() const { return *server; }
    bool english() const;
};

struct ArenaRuntime {
    explicit ArenaRuntime(ArenaConfig config);

    ArenaConfig config;
    ArenaState state;
    GamePhase phase = GamePhase::Start;
    std::uint8_t diamond_tier = 1;
    std::uint8_t emerald_tier = 1;
    std::optional<std::uint64_t> countdown;
    std::uint64_t match_seconds = 0;
    std::uint64_t ending_countdown = 0;
    std::uint64_t tick = 0;
    std::uint64_t idle_ticks = 0;
    std::uint64_t second_tick_offset = 0;
    bool world_loaded = false;
    bool world_stale = false;  // a rollback failed: reload the map before the next use
    std::optional<std::chrono::steady_clock::time_point> last_start_warning;
    bool assignments_dirty = true;
    bool snapshot_dirty = true;
    bool single_team_match = false;
    std::vector<std::pair<Uuid, std::optional<TeamColor>>> last_indexed_assignments;
    std::vector<Uuid> last_indexed_disconnected;
    std::unordered_map<Uuid, MatchPlayerState> players;
    std::unordered_set<Uuid> spectators;
    std::unordered_map<Uuid, DisconnectedPlayer> disconnected;
    std::unordered_map<TeamColor, TeamRuntime> teams;
    std::vector<DiamondEmeraldGenRuntime> generators;
    std::map<std::int32_t, std::pair<ArenaNpcRole, Location>> npcs;  // by entity id
    std::vector<std::vector<EntityId>> npc_holograms;
    std::unordered_map<Uuid, OpenShopView> open_views;
    ArenaBlockTracker block_tracker;
    std::unordered_set<std::int32_t> spawned_drops;
    std::unordered_map<std::int32_t, std::pair<TeamColor, std::int8_t>> forge_split_drops;
    std::unordered_map<Uuid, std::uint64_t> fireball_cooldowns;
    std::unordered_map<Uuid, std::uint64_t> shout_cooldowns;
    std::unordered_set<BlockPos> water_sources;
    std::unordered_map<BlockPos, std::uint8_t> water_flow;
    std::deque<std::pair<BlockPos, std::uint8_t>> water_queue;
    std::vector<std::pair<BlockPos, std::uint32_t>> sponges;
    std::vector<ActiveFireball> fireballs;
    std::vector<ActiveTntFuse> tnt_fuses;
    std::vector<ActiveEnderPearl> ender_pearls;
    std::vector<ActiveBridgeEgg> bridge_eggs;
    std::vector<ActivePopupTower> popup_towers;
    std::vector<ActiveBedbugSnowball> bedbug_snowballs;
    std::vector<ActiveArenaMob> arena_mobs;
    std::vector<ActiveDragon> dragons;
    std::vector<Uuid> placement_invalidations;
    std::vector<DeferredEffect> pending_effects;
    std::shared_ptr<SidebarCache> sidebar_cache = std::make_shared<SidebarCache>();

    // The published view; `phase_schedule` is the seven times in table order.
    dizeraz_api::ArenaSnapshot snapshot(const std::array<std::uint64_t, 7>& phase_schedule) const;
    std::optional<std::pair<ArenaNpcRole, Location>> npc_info(EntityId entity) const;
    std::optional<ArenaNpcRole> npc_role(EntityId entity) const;
    // Teams not eliminated whose bed stands, by colour.
    std::vector<dizeraz_api::TeamBed> team_beds() const;

    // Changes `state` and queues the state-change announcement.
    void set_state(ArenaState next);

    // ---- world preparation ----
    common::Result<void> ensure_world_ready(const ArenaContext& ctx);
    void despawn_static_entities(plugin::ServerHandle& server);
    void record_spawned_entities(const std::vector<EntityId>& ids);

    // ---- joining, spectating, chat ----
    common::Result<void> prepare_join(const ArenaContext& ctx);
    common::Result<void> commit_join(const Uuid& player, std::string name, const ArenaContext& ctx);
    void assign_teams_party_aware(const ArenaContext& ctx);
    common::Result<void> prepare_spectator(const Uuid& player, const ArenaContext& ctx);
    common::Result<void> join_spectator(const Uuid& player, const ArenaContext& ctx);
    void broadcast_arena_chat(plugin::ServerHandle& server, const types::ChatComponent& message);
    void broadcast_team_chat(plugin::ServerHandle& server, std::optional<TeamColor> team,
                             const types::ChatComponent& message);
    void broadcast_spectator_chat(plugin::ServerHandle& server,
                                  const types::ChatComponent& message);
    void force_close_and_clear_inventory(const Uuid& player, plugin::ServerHandle& server);

    // ---- queries ----
    bool contains_player(const Uuid& player) const;
    bool is_spectator(const Uuid& player) const;
    bool is_alive_player(const Uuid& player) const;
    bool has_reconnect(const Uuid& player) const;
    std::vector<Uuid> disconnected_uuids() const;
    std::vector<std::pair<Uuid, std::optional<TeamColor>>> player_assignments() const;

    // ---- leaving and rejoining ----
    void leave_player(const Uuid& player, bool disconnected, const ArenaContext& ctx);
    common::Result<TeamColor> prepare_rejoin(const Uuid& player, bool english) const;
    common::Result<void> commit_rejoin(const Uuid& player, std::string name,
                                       const ArenaContext& ctx);
    void evict_disconnected_player(const Uuid& player, const DisconnectedPlayer& slot,
                                   const ArenaContext& ctx);
    void queue_send_to_lobby(const Uuid& player, const ArenaContext& ctx);
    void clear_player_pearls(const Uuid& player, plugin::ServerHandle& server);

    // ---- the match ----
    common::Result<void> start_match(const ArenaContext& ctx);
    common::Result<void> force_start(const ArenaContext& ctx);
    void force_stop(const ArenaContext& ctx);
    void disable_from_lobby(const ArenaContext& ctx);
    void enable_from_disabled();
    bool eliminate_team_if_empty(TeamColor team, const ArenaContext& ctx);
    void record_player_loss_once(const Uuid& player, std::string_view name, bool& loss_recorded,
                                 const ArenaContext& ctx);
    void finish_match(std::optional<TeamColor> winner, const ArenaContext& ctx);
    void check_victory_after_elimination(const ArenaContext& ctx);
    void perform_reset(const ArenaContext& ctx);
    void upgrade_generators(GeneratorType kind, std::uint8_t tier, std::uint64_t seconds);

    // ---- deaths and beds ----
    void record_combat_credit(const Uuid& victim, const Uuid& attacker);
    // True cancels the damage; `amount` may be raised.
    bool handle_player_damage(const Uuid& victim, std::optional<Uuid> attacker, float& amount,
                              plugin::DamageCause cause, const ArenaContext& ctx);
    // True when the arena moved the player or killed it by the void.
    bool handle_player_move(const Uuid& player, const types::Location& to, const ArenaContext& ctx);
    bool is_near_npc(const Uuid& player, std::optional<ArenaNpcRole> role, double radius,
                     plugin::ServerHandle& server) const;
    void kill_player(const Uuid& victim, dizeraz_api::KillCause cause, const ArenaContext& ctx);
    void transfer_kill_loot_and_ding(const Uuid& victim, const Uuid& killer,
                                     plugin::ServerHandle& server);
    bool commit_bed_break(const Uuid& breaker, TeamColor bed_team, const ArenaContext& ctx);

    // ---- block rules ----
    BlockBreakPlan prepare_block_break(const Uuid& player, BlockPos pos, types::BlockState state,
                                       plugin::ServerHandle& server) const;
    void commit_block_break(const BreakAllow& plan);
    BlockPlacePlan prepare_block_place(const Uuid& player, BlockPos pos, types::BlockState state,
                                       plugin::ServerHandle& server) const;
    void commit_block_place(const PlaceAllow& plan, plugin::ServerHandle& server);
    // After the special-item event went through; true cancels the world's
    // placement (TNT and towers take the item instead).
    bool commit_special_block_place(const Uuid& player, BlockPos pos,
                                    dizeraz_api::SpecialItemKind kind, types::BlockState previous,
                                    plugin::ServerHandle& server);
    std::pair<std::vector<types::Location>, std::vector<BlockPos>> protected_zones() const;
    bool is_in_protected_zone(BlockPos pos) const;
    bool is_within_bounds(BlockPos pos) const;
    bool is_protected_placement(BlockPos pos) const;
    bool is_player_placed_block(BlockPos pos) const;
    bool register_placed_block(BlockPos pos);
    void register_placed_block_in_world(BlockPos pos, plugin::ServerHandle& server);
    bool is_container_block(BlockPos pos, plugin::ServerHandle& server) const;
    // Removes tracked water that no source feeds any more.
    void drain_unfed_water(plugin::ServerHandle& server);

    // ---- item uses, pickups, creatures, traps ----
    // Playing, and the player a live match player who is not watching.
    bool may_act(const Uuid& player) const;
    std::optional<SpecialUseContext> prepare_special_interact(const Uuid& player,
                                                              plugin::ServerHandle& server) const;
    // True when the arena handled the use (the server's own use is cancelled).
    bool execute_consumable_with_damage(const Uuid& player, dizeraz_api::SpecialItemKind kind,
                                        std::uint32_t slot, std::int16_t item_id, bool check_damage,
                                        std::int16_t damage, plugin::ServerHandle& server);
    bool execute_consumable(const Uuid& player, dizeraz_api::SpecialItemKind kind,
                            std::uint32_t slot, std::int16_t item_id, plugin::ServerHandle& server);
    bool execute_ender_pearl(const Uuid& player, const types::Location& at, std::uint8_t held,
                             plugin::ServerHandle& server);
    bool execute_water_bucket(const Uuid& player, std::optional<BlockPos> clicked,
                              std::uint8_t face, std::uint8_t held, plugin::ServerHandle& server);
    bool execute_empty_bucket(const Uuid& player, std::optional<BlockPos> clicked,
                              std::uint8_t face, std::uint8_t held, plugin::ServerHandle& server);
    bool execute_special_item(const Uuid& player, dizeraz_api::SpecialItemKind kind,
                              const types::Location& at, std::uint8_t held, std::int16_t item_id,
                              std::optional<BlockPos> clicked, std::uint8_t face,
                              plugin::ServerHandle& server);
    bool execute_special_item_with_damage(const Uuid& player, dizeraz_api::SpecialItemKind kind,
                                          const types::Location& at, std::uint8_t held,
                                          std::int16_t item_id, bool check_damage,
                                          std::int16_t damage, std::optional<BlockPos> clicked,
                                          std::uint8_t face, plugin::ServerHandle& server);
    bool is_fireball_on_cooldown(const Uuid& player) const;
    std::optional<PickupPlan> plan_player_pickup(const Uuid& player,
                                                 const types::ItemStack& item) const;
    std::optional<ForgeSplitPlan> commit_forge_split_pickup(const Uuid& picker, EntityId entity,
                                                            const types::ItemStack& item,
                                                            plugin::ServerHandle& server);
    void record_forge_split_entity(EntityId entity, TeamColor team, std::int8_t amount);
    void spawn_arena_mob(std::string_view world, const Uuid& owner, TeamColor team,
                         const Location& at, plugin::ServerHandle& server);
    static std::string format_mob_nametag(const ActiveArenaMob& mob, bool english);
    // Redraws the player's open Team Upgrades window.
    void refresh_open_upgrades(const Uuid& player, const SharedHooks* hooks,
                               plugin::ServerHandle& server);
    // After the trap event went through; the plug-in trap to run unlocked.
    std::shared_ptr<dizeraz_api::CustomTrapHandler> commit_trap_trigger_under_lock(
        const upgrades::PendingTrapTrigger& trigger, const ArenaContext& ctx);

    // A left click on a fireball, a creature or an NPC; true cancels it.
    bool handle_entity_attack(const Uuid& attacker, EntityId entity, const SharedHooks* hooks,
                              plugin::ServerHandle& server);

    // ---- windows and purchases ----
    // What a catalogue for the player is built from, the hooks read-locked
    // only while copying.
    ShopInputs shop_inputs(const Uuid& player, const SharedHooks* hooks) const;
    std::vector<dizeraz_api::ShopCategoryDef> catalogue_for(const Uuid& player,
                                                            const ShopInputs& inputs,
                                                            plugin::ServerHandle& server) const;
    common::Result<void> open_shop_category(const Uuid& player, std::string_view category,
                                            const SharedHooks* hooks, plugin::ServerHandle& server);
    common::Result<void> open_shop(const Uuid& player, const SharedHooks* hooks,
                                   plugin::ServerHandle& server);
    void refresh_open_shop(const Uuid& player, const SharedHooks* hooks,
                           plugin::ServerHandle& server);
    common::Result<void> open_upgrades(const Uuid& player, const SharedHooks* hooks,
                                       plugin::ServerHandle& server);
    common::Result<void> open_quick_buy_editor_with_selection(const Uuid& player,
                                                              std::optional<std::string> selected,
                                                              const SharedHooks* hooks,
                                                              plugin::ServerHandle& server);
    common::Result<void> open_quick_buy_editor(const Uuid& player, const SharedHooks* hooks,
                                               plugin::ServerHandle& server);
    void update_quick_buy_view(const Uuid& player, OpenShopView view);
    void handle_inventory_close(const Uuid& player);
    ShopPurchaseBegin begin_shop_purchase_under_lock(const Uuid& player, std::string_view item_id,
                                                     dizeraz_api::Currency currency,
                                                     std::uint8_t price, std::uint8_t pickaxe_tier,
                                                     std::uint8_t axe_tier, bool use_hotbar,
                                                     std::uint8_t hotbar, const SharedHooks* hooks,
                                                     plugin::ServerHandle& server);
    void commit_shop_gear(const Uuid& player, const PermanentGear& gear);
    bool commit_shop_purchase_under_lock(const Uuid& player, std::string_view item_id,
                                         dizeraz_api::Currency currency, std::uint8_t paid,
                                         std::uint8_t pickaxe_tier, std::uint8_t axe_tier,
                                         bool use_hotbar, std::uint8_t hotbar,
                                         const SharedHooks* hooks, plugin::ServerHandle& server);
    // After the providers passed; a price not delivered goes back.
    bool finish_paid_shop_purchase_under_lock(
        const Uuid& player, const dizeraz_api::ShopItemDef& def, dizeraz_api::Currency currency,
        std::uint8_t paid, std::uint8_t pickaxe_tier, std::uint8_t axe_tier, bool use_hotbar,
        std::uint8_t hotbar, const SharedHooks* hooks, plugin::ServerHandle& server);
    UpgradeCommitOutcome commit_upgrade_purchase_under_lock(
        const Uuid& player, TeamColor team, const upgrades::PreparedUpgrade& prepared,
        std::uint8_t price, const SharedHooks* hooks, plugin::ServerHandle& server);
    bool set_team_upgrade_level(TeamColor team, std::string_view id, std::uint8_t level,
                                plugin::ServerHandle& server);
    bool set_team_forge_rates(TeamColor team, const dizeraz_api::ForgeRatesOverride& rates);
    InventoryClickPlan plan_inventory_click_with_item(
        const Uuid& player, std::uint8_t window, std::int32_t slot, std::int32_t button,
        std::int32_t mode, const std::optional<types::ItemStack>& clicked, const SharedHooks* hooks,
        plugin::ServerHandle& server);
    InventoryClickPlan plan_inventory_click(const Uuid& player, std::uint8_t window,
                                            std::int32_t slot, const SharedHooks* hooks,
                                            plugin::ServerHandle& server);
    InventoryClickPlan plan_inventory_click_ex(const Uuid& player, std::uint8_t window,
                                               std::int32_t slot, std::int32_t button,
                                               std::int32_t mode, const SharedHooks* hooks,
                                               plugin::ServerHandle& server);
    bool should_cancel_container_interact_with_item(const Uuid& player, BlockPos pos,
                                                    std::optional<types::ItemStack> held,
                                                    plugin::ServerHandle& server);
    bool should_cancel_container_interact(const Uuid& player, BlockPos pos,
                                          plugin::ServerHandle& server);
    ShoutCheck check_and_record_shout_cooldown(const Uuid& player);
    bool register_placed_block_with_server(BlockPos pos, plugin::ServerHandle& server);
    void register_placed_blocks_batch_with_server(std::span<const BlockPos> positions,
                                                  plugin::ServerHandle& server);

    // ---- clocks ----
    SecondTickResult tick_1s(const ArenaContext& ctx);

    // ---- scoreboard and tab list ----
    ScoreboardRenderBatch build_scoreboard_batch(const ArenaContext& ctx) const;
    // Draws a batch's sidebars; called without the arena lock.
    static void render_scoreboard_batch(const ScoreboardRenderBatch& batch,
                                        plugin::ServerHandle& server);
    void refresh_tablist(plugin::ServerHandle& server) const;
    void remove_player_tablist_entries(const Uuid& leaver, std::string_view name,
                                       std::optional<TeamColor> team,
                                       plugin::ServerHandle& server) const;
    std::optional<TeamColor> player_team(const Uuid& player) const;
    std::vector<types::Location> alive_player_locations(plugin::ServerHandle& server) const;
    std::vector<std::tuple<TeamColor, types::Location, types::Location>> team_spawns_and_forges()
        const;
    // Once per server tick while nothing happens in the arena; unloads its
    // world after two idle minutes.
    void tick_idle(plugin::ServerHandle& server);
    // Once per server tick while the arena is not idle.
    FastTickResult tick_fast(const ArenaContext& ctx);

    // ---- selections over the players ----
    std::vector<Uuid> members_of(TeamColor team) const;
    // Members not eliminated.
    std::vector<Uuid> members_in_game(TeamColor team) const;
    // Members not eliminated and alive.
    std::vector<Uuid> members_in_play(TeamColor team) const;
    // Players not eliminated and alive, with their teams.
    std::vector<std::pair<Uuid, std::optional<TeamColor>>> alive_players_with_teams() const;
    // Players whose UUID is not in `excluded`.
    std::vector<Uuid> players_outside(const std::unordered_set<Uuid>& excluded) const;
    // Online members of `team` in the arena world within 2.5 blocks of its forge.
    std::vector<Uuid> team_mates_at_forge(TeamColor team, plugin::ServerHandle& server) const;
};

// Takes one item of the id from the preferred window slot, else from the
// first of slots 9 to 44 holding one; false when nothing was taken.
bool consume_slot_or_inventory_if(plugin::ServerHandle& server, const Uuid& player,
                                  std::optional<std::uint32_t> prefer, std::int16_t item_id,
                                  bool check_damage, std::int16_t damage);

// Player `p` is a member of `team` still in the game / in play.
bool is_member(const MatchPlayerState& p, TeamColor team);
bool is_member_in_game(const MatchPlayerState& p, TeamColor team);
bool is_member_in_play(const MatchPlayerState& p, TeamColor team);

}  // namespace orvane::dizeraz
