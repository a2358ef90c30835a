// The engine entry points of the protocol checks: held slot, window click and
// claimed flight.
#include "orvane/anticheat/check_engine.hpp"
#include "orvane/anticheat/checks_protocol.hpp"

namespace orvane::anticheat {

namespace {

// Switching the held item ends a dig.
void reset_dig_state(PlayerCheckData& p) {
    // All fields of a dig are cleared together, so progress or flags gathered on one block can't
    // be carried into a dig started with another item in hand.
    p.dig_started_ms.reset();
    p.dig_started_tick.reset();
    p.active_dig_pos.reset();
    p.bed_dig_pos.reset();
    p.dig_block_id.reset();
    p.combat.pending_bed_break.reset();
    p.dig_haste_level = p.dig_fatigue_level = 0;
    p.dig_progress = 0.0;
    p.dig_air_ticks = p.dig_ticks = 0;
    p.dig_airborne = p.dig_in_water = p.bed_dig_flagged = p.bed_dig_clear = false;
}

}  // namespace

// Slots 0 to 8 are valid. Findings are gathered in out while the player's data is held by
// with_player, and out stays empty when there are no active settings.
Findings CheckEngine::check_held_slot(const Uuid& player, std::int16_t slot) {
    Findings out;
    auto settings = active_settings();
    if (!settings) return out;
    const std::uint64_t engine_now = elapsed_ms();
    // A negative slot reads as a large one: it is just as impossible.
    const auto wanted = static_cast<std::uint16_t>(slot);
    with_player(player, [&](PlayerCheckData& p) {
        if (settings->is_world_disabled(*p.world)) {
            // Even without checks in this world the slot is tracked, so the comparison is right
            // once the player is in a checked one. Only a real change to a valid slot ends the
            // dig.
            if (wanted <= 8 && p.last_held_slot != wanted) reset_dig_state(p);
            p.last_held_slot = wanted;
            return;
        }
        // Taking the later of the two clocks keeps this packet from being dated before the last
        // one already seen.
        const std::uint64_t now = std::max(p.last_packet_ms, engine_now);
        auto record = [&](WorldFinding f) {
            if (auto v = record_protocol_finding(*settings, p, std::move(f), false))
                out.push_back(std::move(*v));
        };
        // For example, slot -1 has become 65535 here. The return leaves last_held_slot at its
        // earlier value and skips the post-packet check.
        if (wanted >= 9) {
            if (!p.exempt)
                record(WorldFinding{fmt::format("Invalid hotbar slot={}", slot),
                                    fmt::format("非法快捷栏槽位 slot={}", slot), 2.0, true,
                                    CheckType::BadPackets});
            return;
        }
        if (p.last_held_slot == wanted) {
            if (!p.held_slot_change_pending) {
                // From zero, the third duplicate reaches 3.0, is reported and sets the buffer back
                // to 1.5. The next two give 2.5 and 3.5, so from then on every second one reports.
                // A real change takes off 0.5.
                p.duplicate_slot_buffer = std::min(p.duplicate_slot_buffer + 1.0, 10.0);
                if (p.duplicate_slot_buffer >= 3.0) {
                    p.duplicate_slot_buffer = 1.5;
                    if (!p.exempt && p.exempt_ticks == 0)
                        record(WorldFinding{
                            fmt::format("Duplicate hotbar slot packet (DuplicateSlot slot={})",
                                        slot),
                            fmt::format("重复发送相同快捷栏槽位包 (DuplicateSlot slot={})", slot),
                            1.0, false, CheckType::BadPackets});
                }
            }
        } else {
            p.last_held_slot = wanted;
            p.duplicate_slot_buffer = std::max(p.duplicate_slot_buffer - 0.5, 0.0);
            reset_dig_state(p);
        }
        if (!p.exempt && p.exempt_ticks == 0)
            check_post_packet(p, now, static_cast<std::int32_t>(p.protocol_version),
                              "HeldItemChange");
    });
    return out;
}

Findings CheckEngine::check_window_click(const Uuid& player, std::uint8_t window_id,
                                         std::int16_t slot, std::uint8_t button, std::uint8_t mode,
                                         std::uint64_t now_ms) {
    Findings out;
    auto settings = active_settings();
    if (!settings) return out;
    with_player(player, [&](PlayerCheckData& p) {
        // Both clocks are moved on before the exemption test, so clicks of exempt players still
        // count as elapsed time.
        note_event(now_ms);
        p.clock(now_ms);
        if (p.exempt || p.exempt_ticks != 0 || settings->is_world_disabled(*p.world)) return;
        if (auto f = check_inventory_click_bad_packets(
                p, window_id, slot, static_cast<std::int8_t>(button), mode, now_ms))
            if (auto v = record_protocol_finding(*settings, p, std::move(*f), false))
                out.push_back(std::move(*v));
        // A click in another window (nonzero id) by a player who neither sprints nor moves
        // sideways is left out of the order check.
        if (window_id == 0 || p.sprinting || p.last_h_speed > 0.0001)
            check_post_packet(p, now_ms, static_cast<std::int32_t>(p.protocol_version),
                              "ClickWindow");
    });
    return out;
}

Findings CheckEngine::check_flight_ability(const Uuid& player, bool claimed_flying) {
    Findings out;
    auto settings = active_settings();
    if (!settings) return out;
    with_player(player, [&](PlayerCheckData& p) {
        // Game modes 1 and 3 permit flight even when allow_flight is not set.
        const bool allowed = p.allow_flight || p.game_mode == 1 || p.game_mode == 3;
        if (settings->is_world_disabled(*p.world)) {
            p.flying = allowed && claimed_flying;
            return;
        }
        if (claimed_flying && allowed) {
            p.flying = true;
            return;
        }
        // A claim without permission leaves p.flying as it was. It goes unreported while
        // flight_revoked_ticks is nonzero, since the client may not have heard of the revocation
        // yet.
        if (claimed_flying) {
            if (!p.exempt && p.exempt_ticks == 0 && p.flight_revoked_ticks == 0)
                if (auto v = record_protocol_finding(*settings, p,
                                                     check_flight_ability_bad_packets(), false))
                    out.push_back(std::move(*v));
            return;
        }
        // Only the change from flying to not flying resets the motion prediction, which would
        // otherwise go on from values gathered in flight. The max keeps a longer grace that is
        // already running.
        if (p.flying) {
            p.flying = false;
            p.setback_grace_ticks = std::max<std::uint32_t>(p.setback_grace_ticks, 2);
            reset_prediction_kinematics(p, p.location.on_ground);
        }
    });
    return out;
}

}  // namespace orvane::anticheat
