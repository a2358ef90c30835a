// CheckEngine: the anticheat engine behind the server's AnticheatEngine
// interface. It owns every online player's check state (one mutex each), the
// raw and compiled settings, the staff-alert subscriptions, the recent world
// changes and the engine clock. It starts no thread: every call runs on the
// caller's and holds at most one player's mutex at a time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvane/anticheat/engine.hpp"
#include "orvane/anticheat/findings.hpp"
#include "orvane/anticheat/kinematics.hpp"
#include "orvane/anticheat/lock_ranks.hpp"
#include "orvane/anticheat/player.hpp"
#include "orvane/anticheat/recent_changes.hpp"
#include "orvane/anticheat/settings.hpp"
#include "orvane/common/sharded_map.hpp"

namespace orvane::anticheat {

struct TraceHit;

class CheckEngine final : public AnticheatEngine {
public:
    // Milliseconds since the engine started; tests hand in a fake one.
    using Clock = std::function<std::uint64_t()>;

    // language 0: Chinese texts, 1: English.
    CheckEngine(types::config::AnticheatConfig config, std::uint8_t language, Clock clock = {});
    static std::shared_ptr<CheckEngine> with_language(types::config::AnticheatConfig config,
                                                      std::uint8_t language);

    std::uint64_t elapsed_ms() const override;
    std::uint8_t language() const { return language_; }
    std::shared_ptr<const CompiledAnticheatConfig> compiled() const;

    // --- registry ---
    void on_player_join(const Uuid& player, std::string_view name, std::string_view world,
                        const types::Location& location, std::uint8_t game_mode) override;
    void on_player_quit(const Uuid& player) override;
    PlayerRef player_ref(const Uuid& player) const override;
    void set_player_protocol(const Uuid& player, std::uint32_t protocol) override;
    void set_player_exempt(const Uuid& player, bool exempt) override;
    bool is_player_exempt(const Uuid& player) const override;
    void exempt_player_ticks(const Uuid& player, std::uint32_t ticks) override;
    void grant_movement_exempt_ticks(const Uuid& player, std::uint32_t ticks) override;
    void set_alerts(const Uuid& player, bool on) override;
    bool toggle_alerts(const Uuid& player) override;
    std::vector<Uuid> alert_subscribers() const override;

    // --- settings ---
    types::config::AnticheatConfig config() const override;
    void update_config(types::config::AnticheatConfig config) override;
    void set_check_enabled(CheckType check, bool enabled) override;

    // --- violation accounting ---
    std::optional<CheckViolation> record_violation(const CompiledAnticheatConfig& compiled,
                                                   PlayerCheckData& p, CheckType check,
                                                   double amount, bool allow_setback,
                                                   std::string detail) const;
    std::optional<CheckViolation> record_world_finding(const CompiledAnticheatConfig& compiled,
                                                       PlayerCheckData& p,
                                                       WorldFinding finding) const;
    std::optional<CheckViolation> record_protocol_finding(const CompiledAnticheatConfig& compiled,
                                                          PlayerCheckData& p, WorldFinding finding,
                                                          bool allow_setback) const;
    void refund_violation_vl(const Uuid& player, CheckType check, double amount) override;
    void reset_violations(const Uuid& player) override;
    std::map<CheckType, double> get_violations(const Uuid& player) const override;
    void tick_decay(std::uint64_t tick, std::uint32_t tps = 20) override;
    void begin_position_writes(std::uint64_t now_ms) override { position_writes_->begin(now_ms); }
    void end_position_writes(std::uint64_t now_ms) override { position_writes_->end(now_ms); }

    // --- transactions ---
    std::optional<std::int16_t> next_transaction_id(const Uuid& player) override;
    void record_outbound_transaction(const Uuid& player, std::int32_t id, TxEvent event,
                                     std::uint64_t queued_ms = 0) override;
    void mark_keepalive_pair_tx(const Uuid& player, std::int32_t id) override;
    bool has_active_transactions(const Uuid& player) const;
    Findings on_transaction_response(const Uuid& player, std::int16_t id,
                                     std::uint64_t now_ms) override;
    Findings on_raw_keepalive_rtt(const Uuid& player, std::uint64_t rtt_ms,
                                  std::uint64_t now_ms) override;

    // --- knockback ---
    void register_knockback_with_grace(const Uuid& player, double x, double y, double z,
                                       std::uint32_t extra_grace_ticks) override;
    void register_explosion_knockback(const Uuid& player, double x, double y, double z,
                                      std::uint32_t extra_grace_ticks) override;

    // --- teleports and setbacks ---
    void on_initial_spawn_teleport(const Uuid& player, std::string_view world,
                                   const types::Location& location, bool mark_pending) override;
    void on_player_teleport(const Uuid& player, std::string_view world,
                            const types::Location& target) override;
    void on_player_setback(const Uuid& player, std::string_view world,
                           const types::Location& location) override;
    void on_teleport_confirm_with_loc(const Uuid& player,
                                      std::optional<types::Location> location) override;
    void on_teleport_confirm(const Uuid& player) { on_teleport_confirm_with_loc(player, {}); }
    bool has_pending_teleport(const Uuid& player) const override;
    void revert_cancelled_setback(const Uuid& player, const types::Location& location) override;

    // --- mirrored player state ---
    void on_player_respawn(const Uuid& player) override;
    void on_player_gamemode_change(const Uuid& player, types::GameMode mode) override;
    void set_player_flight(const Uuid& player, bool allowed, bool flying) override;
    void set_player_sneaking(const Uuid& player, bool sneaking) override;
    void set_player_sprinting(const Uuid& player, bool sprinting) override;
    Findings set_using_item_ext(const Uuid& player, bool using_item, std::uint8_t kind,
                                std::uint64_t now_ms) override;
    void update_player_look(const Uuid& player, float yaw, float pitch) override;
    void record_right_click(const Uuid& player) override;
    void on_window_open(const Uuid& player, std::uint8_t window_id) override;
    void on_window_close(const Uuid& player) override;
    void on_player_ping(const Uuid& player, std::uint32_t ping_ms) override;
    void apply_potion_effect(const Uuid& player, std::int8_t effect, std::int8_t amplifier,
                             std::int32_t duration_ticks) override;
    void remove_potion_effect(const Uuid& player, std::int8_t effect) override;
    void set_player_potion_effects(const Uuid& player, std::uint8_t speed_level,
                                   std::uint8_t jump_boost_level);
    void on_server_held_slot_change(const Uuid& player) override;
    void on_client_tick_end(const Uuid& player);
    void sync_passenger_position(const Uuid& player, std::string_view world,
                                 const types::Location& location, std::uint64_t now_ms) override;
    void on_passenger_eject(const Uuid& player, std::string_view world,
                            const types::Location& location, std::uint64_t now_ms) override;
    void note_entity_push_nearby(const Uuid& player) override;
    void note_server_stall(const Uuid& player, std::uint64_t from_ms, std::uint64_t to_ms) override;
    void note_written_through(const Uuid& player, std::uint64_t at_ms) override;
    void note_write_wait(const Uuid& player, std::uint64_t from_ms, std::uint64_t to_ms) override;

    // --- protocol checks ---
    Findings check_held_slot(const Uuid& player, std::int16_t slot) override;
    Findings check_window_click(const Uuid& player, std::uint8_t window_id, std::int16_t slot,
                                std::uint8_t button, std::uint8_t mode,
                                std::uint64_t now_ms) override;
    Findings check_flight_ability(const Uuid& player, bool claimed_flying) override;

    // --- movement, combat, digging and placing ---
    MovementCheckResult check_movement_detailed(const Uuid& player, std::string_view world,
                                                const types::Location& sample,
                                                const world::BlockLookup& lookup,
                                                std::uint64_t now_ms, std::uint64_t tick,
                                                bool has_position) override;
    MovementCheckResult check_movement_with_ref(const PlayerRef& ref, const Uuid& player,
                                                std::string_view world,
                                                const types::Location& sample,
                                                const world::BlockLookup& lookup,
                                                std::uint64_t now_ms, std::uint64_t tick,
                                                bool has_position) override;
    Findings check_dig_with_tool_ext(const Uuid& player, std::string_view world,
                                     const types::BlockPos& pos, const world::BlockLookup& lookup,
                                     std::uint8_t status, std::uint8_t face,
                                     std::optional<std::int16_t> tool_id, std::uint8_t efficiency,
                                     bool aqua_affinity, std::uint64_t now_ms,
                                     std::uint64_t tick) override;
    void on_ignored_dig_start(const Uuid& player, const types::BlockPos& pos,
                              std::uint64_t now_ms) override;
    Findings check_block_place_with_cursor_no_record(const Uuid& player, std::string_view world,
                                                     const types::BlockPos& pos, std::uint8_t face,
                                                     bool replace,
                                                     std::optional<PlaceCursor> cursor,
                                                     const world::BlockLookup& lookup,
                                                     std::uint64_t now_ms) override;
    Findings on_arm_swing(const Uuid& player, std::uint64_t now_ms) override;
    void on_arm_swing_digging(const Uuid& player, std::uint64_t now_ms) override;
    Findings check_attack(const Uuid& attacker, const Uuid& target, std::int32_t target_entity_id,
                          const world::BlockLookup& lookup, const types::Location& target_location,
                          std::uint64_t now_ms, std::uint64_t tick) override;
    Findings check_attack_with_aabb(const Uuid& attacker, const Aabb& target_box,
                                    std::int32_t target_entity_id, const world::BlockLookup& lookup,
                                    std::uint64_t now_ms, std::uint64_t tick) override;
    bool is_attack_suppressed(const Uuid& player, std::uint64_t now_ms) const override;

    // --- recent world changes ---
    void record_recent_block_places(std::string_view world,
                                    std::span<const types::BlockPos> positions) override;
    void record_recent_block_places_at(std::string_view world,
                                       std::span<const types::BlockPos> positions,
                                       std::uint64_t now_ms);
    void record_recent_block_breaks(std::string_view world,
                                    std::span<const BlockBreak> breaks) override;
    void record_recent_block_breaks_at(std::string_view world, std::span<const BlockBreak> breaks,
                                       std::uint64_t now_ms);
    void record_recent_block_breaks_by(std::string_view world, std::span<const BlockBreak> breaks,
                                       const Uuid& player) override;
    void record_recent_block_breaks_at_by(std::string_view world,
                                          std::span<const BlockBreak> breaks, std::uint64_t now_ms,
                                          std::optional<Uuid> breaker);
    void on_cancelled_block_place(const Uuid& player, const types::BlockPos& pos,
                                  std::uint64_t now_ms) override;
    void on_refused_unjudged_place(const Uuid& player, std::string_view world,
                                   const types::BlockPos& pos, std::uint8_t face,
                                   const world::BlockLookup& lookup, std::uint64_t now_ms) override;
    void on_refused_block_break(const Uuid& player, const types::BlockPos& pos,
                                std::uint64_t now_ms) override;
    RecentWorldPlaces& recent_places() { return recent_places_; }
    RecentWorldBreaks& recent_breaks() { return recent_breaks_; }

    // Runs fn(PlayerCheckData&) under the player's mutex: fn's result, or none
    // (false for a void fn) when the player is not tracked.
    template <class Fn>
    auto with_player(const Uuid& player, Fn&& fn) const {
        return with_player_slot(player,
                                [&](Slot& slot) { return std::forward<Fn>(fn)(slot.data); });
    }
    std::size_t player_count() const { return players_.size(); }

    // Which path the movement packets took, for the harnesses and benchmarks.
    enum class MovePath : std::uint8_t { TrackingOnly, Unloaded, FullCheck };
    struct MovementCounts {
        std::uint64_t packets = 0;        // of tracked players, every step
        std::uint64_t tracking_only = 0;  // exempt, grace or free flight
        std::uint64_t unloaded = 0;       // a chunk of the move not loaded
        std::uint64_t full_check = 0;     // judged by the prediction
        std::uint64_t unexplained = 0;    // judged with a residual above 0.015
        std::uint64_t budget_spent = 0;
        std::uint64_t most_simulations = 0;
    };
    MovementCounts movement_counts() const;
    void count_move(MovePath path, double res = 0.0, std::uint32_t simulations = 0,
                    bool budget_spent = false) const;
    // The last known world and position of a player, when tracked.
    std::optional<std::pair<std::string, types::Location>> last_location(const Uuid& player) const;

private:
    struct LastLocation {
        SharedName world;
        types::Location location;
        std::uint64_t at_ms = 0;
    };
    // Where a player was last seen: the map holds it for the readers, his slot for his moves.
    struct SeenCell {
        explicit SeenCell(LastLocation at) : value(std::move(at)) {}
        mutable common::RankedMutex mutex{ranks::last_location};
        LastLocation value;  // guarded by mutex
    };
    // A move reads the settings version, the retired flag and the mutex first, one after the
    // other: they share the slot's first line.
    struct alignas(64) Slot {
        Slot(const Uuid& id, std::string_view name, std::string_view world,
             const types::Location& at, std::uint8_t mode, std::uint64_t now_ms)
            : data(id, std::string(name), world, at, mode),
              seen(std::make_shared<SeenCell>(LastLocation{data.world, at, now_ms})) {}
        // The settings his moves read, refreshed when the engine's version moves on.
        std::atomic<std::uint64_t> settings_version{0};  // written under mutex
        // Set once the registry has dropped the slot: calls through a kept ref find nothing.
        std::atomic<bool> retired{false};
        mutable common::RankedMutex mutex{ranks::player_state};
        std::shared_ptr<const CompiledAnticheatConfig> settings;  // guarded by mutex
        PlayerCheckData data;                                     // guarded by mutex
        const std::shared_ptr<SeenCell> seen;
        // The other player he last hit, and when (engine ms).
        std::optional<std::pair<Uuid, std::uint64_t>> last_attack_target;  // guarded by mutex
        // The kinematics before his last move, stamped with that move's time: a newer
        // client's extra pose packet right after an item use puts them back.
        std::optional<std::pair<std::uint64_t, DupPosRotKinematicsSnapshot>>
            dup_snapshot;  // guarded by mutex
        // Only moves that go nowhere read it: kept out of his state's lines.
        StillBlocks still_blocks;  // guarded by mutex
        MovedBlocks moved_blocks;  // guarded by mutex
    };
    // Newer settings for a slot, fetched before its mutex is taken (the settings rank lower).
    struct FreshSettings {
        std::shared_ptr<const CompiledAnticheatConfig> settings;
        std::uint64_t version = 0;
    };

    std::shared_ptr<Slot> find(const Uuid& player) const;
    // fn(Slot&) under the player's mutex: fn's result, or none (false for a void fn) when
    // the player is not tracked.
    template <class Fn>
    auto with_player_slot(const Uuid& player, Fn&& fn) const {
        using R = std::invoke_result_t<Fn, Slot&>;
        std::shared_ptr<Slot> slot = find(player);
        if constexpr (std::is_void_v<R>) {
            if (!slot) return false;
            std::lock_guard lock(slot->mutex);
            std::forward<Fn>(fn)(*slot);
            return true;
        } else {
            if (!slot) return std::optional<R>();
            std::lock_guard lock(slot->mutex);
            return std::optional<R>(std::forward<Fn>(fn)(*slot));
        }
    }
    // fn(PlayerCheckData&) under the slot's mutex, as with_player; none for a retired slot.
    template <class Fn>
    auto with_slot(Slot* slot, Fn&& fn) const {
        using R = std::invoke_result_t<Fn, PlayerCheckData&>;
        if constexpr (std::is_void_v<R>) {
            if (!slot) return false;
            std::lock_guard lock(slot->mutex);
            if (slot->retired.load(std::memory_order_relaxed)) return false;
            std::forward<Fn>(fn)(slot->data);
            return true;
        } else {
            if (!slot) return std::optional<R>();
            std::lock_guard lock(slot->mutex);
            if (slot->retired.load(std::memory_order_relaxed)) return std::optional<R>();
            return std::optional<R>(std::forward<Fn>(fn)(slot->data));
        }
    }
    struct MoveEntry;
    MovementCheckResult check_movement_in(Slot* slot, std::string_view world,
                                          const types::Location& sample,
                                          const world::BlockLookup& lookup, std::uint64_t now_ms,
                                          std::uint64_t tick, bool has_position);
    std::optional<LastLocation> seen_location(const Uuid& player) const;
    void note_seen(const Uuid& player, LastLocation at);
    // The entry preamble: the engine and its settings on, else none.
    std::shared_ptr<const CompiledAnticheatConfig> active_settings() const;
    std::uint64_t now_or_last_event() const;
    Findings check_attack_inner(const CompiledAnticheatConfig& settings, const Uuid& attacker,
                                const std::optional<Uuid>& target, std::int32_t entity_id,
                                std::span<const Aabb> boxes, const Aabb& primary,
                                const world::BlockLookup& lookup, std::uint64_t now_ms,
                                std::uint64_t tick, TraceHit* trace = nullptr);
    void note_event(std::uint64_t now_ms) {
        // Most events of a millisecond find it stored: no write to a line every thread reads.
        if (last_event_ms_.load(std::memory_order_relaxed) != now_ms)
            last_event_ms_.store(now_ms, std::memory_order_relaxed);
    }
    // None while the slot's copy of the settings is current.
    FreshSettings fresh_settings_for(const Slot& slot) const;
    // The slot's copy of the settings, taking fresh ones over; the caller holds its mutex.
    static const CompiledAnticheatConfig& slot_settings(Slot& slot, FreshSettings& fresh);
    void confirm_velocity(PlayerCheckData& p, const tx::Velocity& v, std::uint64_t now) const;
    void apply_decay_step(PlayerCheckData& p, std::uint64_t step, std::uint64_t interval,
                          double amount, std::uint32_t lag_grace) const;
    void push_anomaly(const CompiledAnticheatConfig& compiled, PlayerCheckData& p,
                      const PongAnomaly& anomaly, Findings& out) const;

    common::ShardedMap<Uuid, std::shared_ptr<Slot>> players_;
    common::ShardedSet<Uuid> alert_set_;
    common::ShardedMap<Uuid, std::shared_ptr<SeenCell>> last_locations_;
    // Shared with every player's record, which may outlive the engine.
    const std::shared_ptr<PositionWrites> position_writes_ = std::make_shared<PositionWrites>();
    mutable common::RankedSharedMutex raw_mutex_{ranks::settings_raw};
    types::config::AnticheatConfig raw_config_;  // guarded by raw_mutex_
    mutable common::RankedSharedMutex compiled_mutex_{ranks::settings_compiled};
    std::shared_ptr<const CompiledAnticheatConfig> compiled_;  // guarded by compiled_mutex_
    // Unique among all engines; written under compiled_mutex_ beside compiled_. Every move
    // reads it: it keeps a line of its own, away from the lock every entry's readers write.
    alignas(64) std::atomic<std::uint64_t> settings_version_{0};
    alignas(64) RecentWorldPlaces recent_places_;
    RecentWorldBreaks recent_breaks_;
    Clock clock_;
    std::atomic<std::uint64_t> last_decay_ms_{0};
    std::atomic<std::uint64_t> last_event_ms_{0};
    std::atomic<bool> enabled_{true};
    // One block of counters per group of threads, summed when read: a move writes no line
    // that the other threads write too.
    struct alignas(64) MoveCounters {
        std::atomic<std::uint64_t> packets{0}, tracking_only{0}, unloaded{0}, full_check{0},
            unexplained{0}, budget_spent{0}, most_simulations{0};
    };
    static constexpr std::size_t move_counter_blocks = 16;
    mutable std::array<MoveCounters, move_counter_blocks> move_counters_;
    MoveCounters& move_counters_here() const;
    std::uint8_t language_ = 0;
    // Decay runs once per 50 ms of scheduled tick time, whatever the tick rate.
    common::RankedMutex decay_mutex_{ranks::decay};
    std::uint64_t decay_accum_ = 0;        // guarded by decay_mutex_; in 1/tps-ms units
    std::uint64_t decay_steps_ = 0;        // guarded by decay_mutex_
    std::uint32_t pending_lag_grace_ = 0;  // guarded by decay_mutex_
    // The slots the decay walks, in join order; retired ones leave at the next walk. Kept
    // apart from the registry: a copy of its slots each tick counted every one up and down,
    // a locked write to a line no other thread had touched since the last tick.
    common::RankedMutex roster_mutex_{ranks::roster};
    std::vector<std::shared_ptr<Slot>> roster_;  // guarded by roster_mutex_
};

// One potion effect mirrored into the player's state; returns its level.
std::uint8_t apply_potion_to_player(PlayerCheckData& p, std::uint8_t effect_id,
                                    std::int8_t amplifier, std::int32_t duration_ticks,
                                    std::uint64_t now, bool from_transaction);
void remove_potion_from_player(PlayerCheckData& p, std::uint8_t effect_id, bool immediate);

// The latency the graces use: the smoothed transaction round trip once known,
// else the keep-alive ping once reported; capped at 600 ms.
std::optional<std::uint32_t> grace_latency(const PlayerCheckData& p);
// Ticks for a horizontal knockback speed to fall below 0.35 (10 to 28).
std::uint32_t knockback_decay_ticks(double horizontal_speed);
// A window of r ms in ticks: (min(r, 600) + 49) / 50.
inline std::uint32_t latency_ticks(std::uint32_t r) {
    return (std::min<std::uint32_t>(r, 600) + 49) / 50;
}
// Ticks a server teleport's answer may take: the latency's and six more, at
// least ten; twelve while the latency is unknown.
inline std::uint32_t teleport_answer_grace(const PlayerCheckData& p) {
    const auto l = grace_latency(p);
    return l ? std::max<std::uint32_t>(latency_ticks(*l), 4) + 6 : 12;
}

}  // namespace orvane::anticheat
