// AnticheatEngine: the one object through which the server feeds the
// anticheat. The server tells it about every relevant packet and every change
// it makes to a player; entry points that judge something return findings,
// which the play handler's bridge acts on. Every call takes the player's UUID
// first, runs on the caller's thread and never fails; an unknown player is a
// call that does nothing and finds nothing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/anticheat/aabb.hpp"
#include "orvane/anticheat/check.hpp"
#include "orvane/anticheat/player_ref.hpp"
#include "orvane/anticheat/transaction.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/types/config/anticheat.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/position.hpp"
#include "orvane/world/block_lookup.hpp"

namespace orvane::anticheat {

using common::Uuid;
// A block position with the state it held before a change.
using BlockBreak = std::pair<types::BlockPos, std::uint16_t>;
// Where on the clicked face a placement landed, in block units.
using PlaceCursor = std::array<float, 3>;

class AnticheatEngine {
public:
    virtual ~AnticheatEngine() = default;

    // Milliseconds since the engine started; every stamp the server hands in
    // and every stamp the play handlers keep is on this clock.
    virtual std::uint64_t elapsed_ms() const = 0;

    // --- the player registry, as the connection task keeps it ---
    // game_mode: 0 survival, 1 creative, 2 adventure, 3 spectator. A second
    // join replaces the state: levels start again at 0.
    virtual void on_player_join(const Uuid& /*player*/, std::string_view /*name*/,
                                std::string_view /*world*/, const types::Location& /*location*/,
                                std::uint8_t /*game_mode*/) {}
    virtual void on_player_quit(const Uuid& /*player*/) {}
    // The player's place, for the connection to keep after the join; empty when the engine
    // keeps none (every call then looks the uuid up).
    virtual PlayerRef player_ref(const Uuid& /*player*/) const { return {}; }
    virtual void set_player_protocol(const Uuid& /*player*/, std::uint32_t /*protocol*/) {}
    // The spawn position sent after login; `mark_pending` for clients that
    // confirm teleports (protocol 107 and newer).
    virtual void on_initial_spawn_teleport(const Uuid& /*player*/, std::string_view /*world*/,
                                           const types::Location& /*location*/,
                                           bool /*mark_pending*/) {}
    // The client confirmed the pending teleport, at `location` when it
    // reported one close to the target.
    virtual void on_teleport_confirm_with_loc(const Uuid& /*player*/,
                                              std::optional<types::Location> /*location*/) {}
    // Once per server tick, after the world tick: counters, buffers and
    // levels run down once per 50 ms of scheduled tick time at any rate.
    virtual void tick_decay(std::uint64_t /*tick*/, std::uint32_t /*tps*/ = 20) {}
    // The tracker's pass that writes the players' places to their viewers,
    // begun and ended (engine ms).
    virtual void begin_position_writes(std::uint64_t /*now_ms*/) {}
    virtual void end_position_writes(std::uint64_t /*now_ms*/) {}

    // --- transaction pings after bound outbound packets ---
    // The id to send after a bound packet; none when no ping is to follow.
    virtual std::optional<std::int16_t> next_transaction_id(const Uuid& /*player*/) {
        return std::nullopt;
    }
    // What the client has applied once it answers `id`. The packet `id`
    // follows was queued at `queued_ms` (0: unknown), however much later it
    // was written: what was queued after it went out behind the ping.
    virtual void record_outbound_transaction(const Uuid& /*player*/, std::int32_t /*id*/,
                                             TxEvent /*event*/, std::uint64_t /*queued_ms*/ = 0) {}
    // `id` went out in the same write batch as a keep-alive.
    virtual void mark_keepalive_pair_tx(const Uuid& /*player*/, std::int32_t /*id*/) {}
    // A container window opened for the player.
    virtual void on_window_open(const Uuid& /*player*/, std::uint8_t /*window_id*/) {}
    // The server changed the held slot: the next held-slot packet is no repeat.
    virtual void on_server_held_slot_change(const Uuid& /*player*/) {}

    // --- staff alerts and exemptions ---
    virtual std::vector<Uuid> alert_subscribers() const = 0;
    virtual void set_alerts(const Uuid& player, bool on) = 0;
    virtual void set_player_exempt(const Uuid& player, bool exempt) = 0;
    // A non-finite or non-positive amount is ignored; the level stays at 0 or above.
    virtual void refund_violation_vl(const Uuid& player, CheckType check, double amount) = 0;
    // Raises the general exemption counter to at least `ticks`.
    virtual void exempt_player_ticks(const Uuid& player, std::uint32_t ticks) = 0;
    // The same for the movement-only counter.
    virtual void grant_movement_exempt_ticks(const Uuid& player, std::uint32_t ticks) = 0;

    // --- positions ---
    // The server put the player back at `location`.
    virtual void on_player_setback(const Uuid& player, std::string_view world,
                                   const types::Location& location) = 0;
    // The setback the engine decided was not carried out; `location` stands.
    virtual void revert_cancelled_setback(const Uuid& player, const types::Location& location) = 0;
    // A server teleport to `target`.
    virtual void on_player_teleport(const Uuid& player, std::string_view world,
                                    const types::Location& target) = 0;
    virtual bool has_pending_teleport(const Uuid& player) const = 0;
    virtual MovementCheckResult check_movement_detailed(const Uuid& player, std::string_view world,
                                                        const types::Location& sample,
                                                        const world::BlockLookup& lookup,
                                                        std::uint64_t now_ms, std::uint64_t tick,
                                                        bool has_position) = 0;
    // The same, for the player `ref` names (looked up by `player` when it names none here).
    virtual MovementCheckResult check_movement_with_ref(const PlayerRef& /*ref*/,
                                                        const Uuid& player, std::string_view world,
                                                        const types::Location& sample,
                                                        const world::BlockLookup& lookup,
                                                        std::uint64_t now_ms, std::uint64_t tick,
                                                        bool has_position) {
        return check_movement_detailed(player, world, sample, lookup, now_ms, tick, has_position);
    }
    virtual void update_player_look(const Uuid& player, float yaw, float pitch) = 0;
    // Another entity may push the player for the next few ticks.
    virtual void note_entity_push_nearby(const Uuid& player) = 0;
    // The server served none of the player's packets from `from_ms` to
    // `to_ms` (its own lateness, on the clock of `now_ms`): what it reads
    // after may have waited all that time.
    virtual void note_server_stall(const Uuid& /*player*/, std::uint64_t /*from_ms*/,
                                   std::uint64_t /*to_ms*/) {}
    // Told as the server reads the player's first packet after a gap: all it
    // had queued for the player by `at_ms` had been taken by the socket at
    // once after the packet before the gap; 0 when nothing was since.
    virtual void note_written_through(const Uuid& /*player*/, std::uint64_t /*at_ms*/) {}
    // The server's writes to the player hold back what it queued since
    // `from_ms`, until `to_ms` (0 while they still hold it): a write waits on
    // his socket with what the buffer still holds queued since then, or
    // entries queued since then were left in his queue past a turn's share.
    virtual void note_write_wait(const Uuid& /*player*/, std::uint64_t /*from_ms*/,
                                 std::uint64_t /*to_ms*/) {}

    // --- digging and placing ---
    virtual Findings check_dig_with_tool_ext(const Uuid& player, std::string_view world,
                                             const types::BlockPos& pos,
                                             const world::BlockLookup& lookup, std::uint8_t status,
                                             std::uint8_t face, std::optional<std::int16_t> tool_id,
                                             std::uint8_t efficiency, bool aqua_affinity,
                                             std::uint64_t now_ms, std::uint64_t tick) = 0;
    Findings check_dig_with_tool(const Uuid& player, std::string_view world,
                                 const types::BlockPos& pos, const world::BlockLookup& lookup,
                                 std::uint8_t status, std::uint8_t face,
                                 std::optional<std::int16_t> tool_id, std::uint8_t efficiency,
                                 std::uint64_t now_ms, std::uint64_t tick) {
        return check_dig_with_tool_ext(player, world, pos, lookup, status, face, tool_id,
                                       efficiency, false, now_ms, tick);
    }
    // A start-digging packet the server ignored: the break after it is not flagged.
    virtual void on_ignored_dig_start(const Uuid& player, const types::BlockPos& pos,
                                      std::uint64_t now_ms) = 0;
    // Blocks the player broke, at the engine's current time.
    virtual void record_recent_block_breaks_by(std::string_view world,
                                               std::span<const BlockBreak> breaks,
                                               const Uuid& player) = 0;
    // Blocks the server removed, at the engine's current time.
    virtual void record_recent_block_breaks(std::string_view world,
                                            std::span<const BlockBreak> breaks) = 0;
    // Blocks the server placed, so the movement checks tolerate them.
    virtual void record_recent_block_places(std::string_view world,
                                            std::span<const types::BlockPos> positions) = 0;
    // The client may show a block the server refused or reverted there.
    virtual void on_cancelled_block_place(const Uuid& player, const types::BlockPos& pos,
                                          std::uint64_t now_ms) = 0;
    // A placement against `face` refused before the checks were asked (a body
    // in the cell), with the block it was placed against gone: the client
    // may show it if it could not have heard of that block's change yet.
    // Not judged: it is never a finding.
    virtual void on_refused_unjudged_place(const Uuid& player, std::string_view world,
                                           const types::BlockPos& pos, std::uint8_t face,
                                           const world::BlockLookup& lookup,
                                           std::uint64_t now_ms) = 0;
    // The player's finished dig at `pos` was refused and the block put back:
    // the client shows air there until the block reaches it.
    virtual void on_refused_block_break(const Uuid& player, const types::BlockPos& pos,
                                        std::uint64_t now_ms) = 0;
    virtual Findings check_block_place_with_cursor_no_record(
        const Uuid& player, std::string_view world, const types::BlockPos& pos, std::uint8_t face,
        bool replace, std::optional<PlaceCursor> cursor, const world::BlockLookup& lookup,
        std::uint64_t now_ms) = 0;
    virtual void record_right_click(const Uuid& player) = 0;

    // --- item use (code 2: the default; 1 eating or drinking; 0 bow, sword or shield) ---
    Findings set_using_item(const Uuid& player, bool using_item, std::uint64_t now_ms) {
        return set_using_item_ext(player, using_item, 2, now_ms);
    }
    virtual Findings set_using_item_ext(const Uuid& player, bool using_item, std::uint8_t code,
                                        std::uint64_t now_ms) = 0;

    // --- latency and transactions ---
    virtual void on_player_ping(const Uuid& player, std::uint32_t smoothed_ms) = 0;
    virtual Findings on_raw_keepalive_rtt(const Uuid& player, std::uint64_t rtt_ms,
                                          std::uint64_t now_ms) = 0;
    virtual Findings on_transaction_response(const Uuid& player, std::int16_t action,
                                             std::uint64_t now_ms) = 0;

    // --- mirrored player state ---
    virtual Findings check_held_slot(const Uuid& player, std::int16_t slot) = 0;
    virtual Findings on_arm_swing(const Uuid& player, std::uint64_t now_ms) = 0;
    virtual void on_arm_swing_digging(const Uuid& player, std::uint64_t now_ms) = 0;
    virtual void set_player_sneaking(const Uuid& player, bool sneaking) = 0;
    virtual void set_player_sprinting(const Uuid& player, bool sprinting) = 0;
    virtual void on_window_close(const Uuid& player) = 0;
    virtual Findings check_window_click(const Uuid& player, std::uint8_t window_id,
                                        std::int16_t slot, std::uint8_t button, std::uint8_t mode,
                                        std::uint64_t now_ms) = 0;
    // The flight state the server set.
    virtual void set_player_flight(const Uuid& player, bool allowed, bool flying) = 0;
    virtual Findings check_flight_ability(const Uuid& player, bool claimed_flying) = 0;
    virtual void on_player_gamemode_change(const Uuid& player, types::GameMode mode) = 0;
    virtual void on_player_respawn(const Uuid& player) = 0;

    // --- combat ---
    virtual Findings check_attack(const Uuid& attacker, const Uuid& target,
                                  std::int32_t target_entity_id, const world::BlockLookup& lookup,
                                  const types::Location& target_location, std::uint64_t now_ms,
                                  std::uint64_t tick) = 0;
    virtual Findings check_attack_with_aabb(const Uuid& attacker, const Aabb& target_box,
                                            std::int32_t target_entity_id,
                                            const world::BlockLookup& lookup, std::uint64_t now_ms,
                                            std::uint64_t tick) = 0;
    virtual bool is_attack_suppressed(const Uuid& player, std::uint64_t now_ms) const = 0;

    // --- effects and knockback ---
    virtual void apply_potion_effect(const Uuid& player, std::int8_t effect, std::int8_t amplifier,
                                     std::int32_t duration_ticks) = 0;
    virtual void remove_potion_effect(const Uuid& player, std::int8_t effect) = 0;
    // Velocity the movement checks must expect; a non-finite component is ignored.
    virtual void register_knockback_with_grace(const Uuid& player, double x, double y, double z,
                                               std::uint32_t extra_grace_ticks) = 0;
    void register_knockback(const Uuid& player, double x, double y, double z) {
        register_knockback_with_grace(player, x, y, z, 0);
    }
    virtual void register_explosion_knockback(const Uuid& player, double x, double y, double z,
                                              std::uint32_t extra_grace_ticks) = 0;

    // --- passengers ---
    // The server moved a carried player onto its vehicle.
    virtual void sync_passenger_position(const Uuid& player, std::string_view world,
                                         const types::Location& location, std::uint64_t now_ms) = 0;
    // The passenger was taken off its vehicle.
    virtual void on_passenger_eject(const Uuid& player, std::string_view world,
                                    const types::Location& location, std::uint64_t now_ms) = 0;

    // --- settings, levels and alerts, as the anticheat command steers them ---
    // A copy of the settings, taken under the engine's read lock.
    virtual types::config::AnticheatConfig config() const = 0;
    // Replaces the settings and swaps their compiled form in under the write lock.
    virtual void update_config(types::config::AnticheatConfig config) = 0;
    // The player's levels above zero; empty for a player the engine does not track.
    virtual std::map<CheckType, double> get_violations(const Uuid& player) const = 0;
    // Levels and suspicion buffers back to zero; nothing for an untracked player.
    virtual void reset_violations(const Uuid& player) = 0;
    virtual bool is_player_exempt(const Uuid& player) const = 0;
    // The player's new alert state; false and no change for an untracked player.
    virtual bool toggle_alerts(const Uuid& player) = 0;
    // Under the write lock: the check's `enabled` (its table made from
    // `check_config` when absent), then a recompile.
    virtual void set_check_enabled(CheckType check, bool enabled) = 0;

protected:
    PlayerRef make_player_ref(std::shared_ptr<void> slot) const {
        return PlayerRef(std::move(slot), this);
    }
    // What `ref` holds when this engine made it, else null.
    void* slot_of(const PlayerRef& ref) const {
        return ref.owner_ == this ? ref.slot_.get() : nullptr;
    }

    AnticheatEngine() = default;
    AnticheatEngine(const AnticheatEngine&) = default;
    AnticheatEngine& operator=(const AnticheatEngine&) = default;
};

}  // namespace orvane::anticheat
