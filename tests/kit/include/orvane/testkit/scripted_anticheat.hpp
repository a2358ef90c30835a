// A scripted anticheat engine for tests: it records every call the server
// makes (operation, player, world, the numbers and block positions passed, in
// argument order) and answers the judging entry points with findings queued
// beforehand, oldest first. Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/anticheat/engine.hpp"

namespace orvane::testkit {

class ScriptedAnticheat final : public anticheat::AnticheatEngine {
public:
    struct Call {
        std::string op;  // the entry point's name, e.g. "on_player_teleport"
        common::Uuid player;
        std::string world;
        std::vector<double> values;  // numbers and flags (0 or 1) in argument order
        std::vector<types::BlockPos> blocks;
    };

    ScriptedAnticheat();

    // The next call of `op` returns these findings (each queued list once).
    void queue_findings(std::string op, anticheat::Findings findings);
    // What has_pending_teleport and check_movement_detailed report from now on.
    void set_pending_teleport(bool pending) { pending_teleport_ = pending; }
    void set_attack_suppressed(bool suppressed) { attack_suppressed_ = suppressed; }
    // A fixed engine clock; none (the default) runs from construction.
    void set_clock(std::optional<std::uint64_t> ms);

    // A player the engine tracks (levels, alerts); set_violations tracks him too.
    void track(const common::Uuid& player);
    void set_violations(const common::Uuid& player, std::map<anticheat::CheckType, double> levels);

    std::vector<Call> calls() const;
    std::vector<Call> calls(std::string_view op) const;
    std::size_t count(std::string_view op) const;
    void clear_calls();
    // Runs on the calling thread as each call is recorded, outside the lock:
    // what the rest of the server had done by then. Set before the calls.
    void observe(std::function<void(const Call&)> f) { observer_ = std::move(f); }
    // Waits until `op` was called at least `n` times; false after `limit`.
    bool wait_for(std::string_view op, std::size_t n, std::chrono::milliseconds limit) const;

    // --- AnticheatEngine ---
    std::uint64_t elapsed_ms() const override;
    std::vector<common::Uuid> alert_subscribers() const override;
    void set_alerts(const common::Uuid& player, bool on) override;
    void set_player_exempt(const common::Uuid& player, bool exempt) override;
    void refund_violation_vl(const common::Uuid& player, anticheat::CheckType check,
                             double amount) override;
    void exempt_player_ticks(const common::Uuid& player, std::uint32_t ticks) override;
    void grant_movement_exempt_ticks(const common::Uuid& player, std::uint32_t ticks) override;
    void on_player_setback(const common::Uuid& player, std::string_view world,
                           const types::Location& location) override;
    void revert_cancelled_setback(const common::Uuid& player,
                                  const types::Location& location) override;
    void on_player_teleport(const common::Uuid& player, std::string_view world,
                            const types::Location& target) override;
    bool has_pending_teleport(const common::Uuid& player) const override;
    anticheat::MovementCheckResult check_movement_detailed(const common::Uuid& player,
                                                           std::string_view world,
                                                           const types::Location& sample,
                                                           const world::BlockLookup& lookup,
                                                           std::uint64_t now_ms, std::uint64_t tick,
                                                           bool has_position) override;
    void update_player_look(const common::Uuid& player, float yaw, float pitch) override;
    void note_entity_push_nearby(const common::Uuid& player) override;
    void note_written_through(const common::Uuid& player, std::uint64_t at_ms) override;
    void note_write_wait(const common::Uuid& player, std::uint64_t from_ms,
                         std::uint64_t to_ms) override;
    anticheat::Findings check_dig_with_tool_ext(const common::Uuid& player, std::string_view world,
                                                const types::BlockPos& pos,
                                                const world::BlockLookup& lookup,
                                                std::uint8_t status, std::uint8_t face,
                                                std::optional<std::int16_t> tool_id,
                                                std::uint8_t efficiency, bool aqua_affinity,
                                                std::uint64_t now_ms, std::uint64_t tick) override;
    void on_ignored_dig_start(const common::Uuid& player, const types::BlockPos& pos,
                              std::uint64_t now_ms) override;
    void record_recent_block_breaks_by(std::string_view world,
                                       std::span<const anticheat::BlockBreak> breaks,
                                       const common::Uuid& player) override;
    void record_recent_block_breaks(std::string_view world,
                                    std::span<const anticheat::BlockBreak> breaks) override;
    void record_recent_block_places(std::string_view world,
                                    std::span<const types::BlockPos> positions) override;
    void on_cancelled_block_place(const common::Uuid& player, const types::BlockPos& pos,
                                  std::uint64_t now_ms) override;
    void on_refused_unjudged_place(const common::Uuid& player, std::string_view world,
                                   const types::BlockPos& pos, std::uint8_t face,
                                   const world::BlockLookup& lookup, std::uint64_t now_ms) override;
    void on_refused_block_break(const common::Uuid& player, const types::BlockPos& pos,
                                std::uint64_t now_ms) override;
    anticheat::Findings check_block_place_with_cursor_no_record(
        const common::Uuid& player, std::string_view world, const types::BlockPos& pos,
        std::uint8_t face, bool replace, std::optional<anticheat::PlaceCursor> cursor,
        const world::BlockLookup& lookup, std::uint64_t now_ms) override;
    void record_right_click(const common::Uuid& player) override;
    anticheat::Findings set_using_item_ext(const common::Uuid& player, bool using_item,
                                           std::uint8_t code, std::uint64_t now_ms) override;
    void on_player_ping(const common::Uuid& player, std::uint32_t smoothed_ms) override;
    anticheat::Findings on_raw_keepalive_rtt(const common::Uuid& player, std::uint64_t rtt_ms,
                                             std::uint64_t now_ms) override;
    anticheat::Findings on_transaction_response(const common::Uuid& player, std::int16_t action,
                                                std::uint64_t now_ms) override;
    anticheat::Findings check_held_slot(const common::Uuid& player, std::int16_t slot) override;
    anticheat::Findings on_arm_swing(const common::Uuid& player, std::uint64_t now_ms) override;
    void on_arm_swing_digging(const common::Uuid& player, std::uint64_t now_ms) override;
    void set_player_sneaking(const common::Uuid& player, bool sneaking) override;
    void set_player_sprinting(const common::Uuid& player, bool sprinting) override;
    void on_window_close(const common::Uuid& player) override;
    anticheat::Findings check_window_click(const common::Uuid& player, std::uint8_t window_id,
                                           std::int16_t slot, std::uint8_t button,
                                           std::uint8_t mode, std::uint64_t now_ms) override;
    void set_player_flight(const common::Uuid& player, bool allowed, bool flying) override;
    anticheat::Findings check_flight_ability(const common::Uuid& player,
                                             bool claimed_flying) override;
    void on_player_gamemode_change(const common::Uuid& player, types::GameMode mode) override;
    void on_player_respawn(const common::Uuid& player) override;
    anticheat::Findings check_attack(const common::Uuid& attacker, const common::Uuid& target,
                                     std::int32_t target_entity_id,
                                     const world::BlockLookup& lookup,
                                     const types::Location& target_location, std::uint64_t now_ms,
                                     std::uint64_t tick) override;
    anticheat::Findings check_attack_with_aabb(const common::Uuid& attacker,
                                               const anticheat::Aabb& target_box,
                                               std::int32_t target_entity_id,
                                               const world::BlockLookup& lookup,
                                               std::uint64_t now_ms, std::uint64_t tick) override;
    bool is_attack_suppressed(const common::Uuid& player, std::uint64_t now_ms) const override;
    void apply_potion_effect(const common::Uuid& player, std::int8_t effect, std::int8_t amplifier,
                             std::int32_t duration_ticks) override;
    void remove_potion_effect(const common::Uuid& player, std::int8_t effect) override;
    void register_knockback_with_grace(const common::Uuid& player, double x, double y, double z,
                                       std::uint32_t extra_grace_ticks) override;
    void register_explosion_knockback(const common::Uuid& player, double x, double y, double z,
                                      std::uint32_t extra_grace_ticks) override;
    void sync_passenger_position(const common::Uuid& player, std::string_view world,
                                 const types::Location& location, std::uint64_t now_ms) override;
    void on_passenger_eject(const common::Uuid& player, std::string_view world,
                            const types::Location& location, std::uint64_t now_ms) override;
    types::config::AnticheatConfig config() const override;
    void update_config(types::config::AnticheatConfig config) override;
    std::map<anticheat::CheckType, double> get_violations(
        const common::Uuid& player) const override;
    void reset_violations(const common::Uuid& player) override;
    bool is_player_exempt(const common::Uuid& player) const override;
    bool toggle_alerts(const common::Uuid& player) override;
    void set_check_enabled(anticheat::CheckType check, bool enabled) override;

private:
    void record(Call call) const;
    anticheat::Findings take(std::string_view op);
    static std::vector<double> location_values(const types::Location& l);

    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::atomic<bool> pending_teleport_{false};
    std::atomic<bool> attack_suppressed_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<Call> calls_;  // guarded by mutex_
    std::map<std::string, std::deque<anticheat::Findings>, std::less<>>
        queued_;                             // guarded by mutex_
    std::optional<std::uint64_t> clock_;     // guarded by mutex_
    std::vector<common::Uuid> alerts_;       // guarded by mutex_
    types::config::AnticheatConfig config_;  // guarded by mutex_
    // Tracked players and their levels (zeros left out when read).
    std::map<common::Uuid, std::map<anticheat::CheckType, double>> levels_;  // guarded by mutex_
    std::map<common::Uuid, bool> exempt_;                                    // guarded by mutex_
    std::function<void(const Call&)> observer_;
};

}  // namespace orvane::testkit
