// Mirroring what the server does to a player into the check state: respawns,
// game modes, flight, sneaking and sprinting, item use, looks, windows, ping,
// potion effects and vehicles.
#include <cmath>
#include <limits>

#include "movement_pipeline.hpp"
#include "orvane/anticheat/check_engine.hpp"
#include "orvane/anticheat/checks_protocol.hpp"

namespace orvane::anticheat {

namespace {

// Writes server-side events into a player's check state, inside callbacks run by with_player or
// with_player_slot. Since a client acts on a change only after it arrives, many handlers also
// grant grace ticks sized from latency, or a fixed number when latency is unknown. Graces are
// raised with max, so a short one doesn't cut a longer one already running. Handlers that move the
// player or change how they may move also restart the movement prediction. Potion changes go
// through two free functions that let an old effect linger while the change is on its way.
std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

std::uint32_t add_sat(std::uint32_t a, std::uint32_t b) {
    // Summed in 64 bits so that an overlong effect stays at the maximum instead of wrapping round
    // to a short one.
    const std::uint64_t s = std::uint64_t{a} + b;
    return s > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(s);
}

}  // namespace

// Right clicks, item-use starts and placements: the Timer's duplicate refund.
void use_bookkeeping(PlayerCheckData& p, std::uint64_t t) {
    // Taking the later time keeps a use reported late from moving the stamp backwards.
    p.last_use_ms = std::max(p.last_use_ms, t);
    p.last_free_dup_skip_ms.reset();
    p.timer_dup_skip_ms.reset();
    // A pose stamped after t also counts as recent, because since gives 0 for it.
    const bool recent_dup = p.fast_dup_pose_ms && since(t, *p.fast_dup_pose_ms) < 121;
    if (p.fast_dup_gain_ms != 0 && since(t, p.fast_dup_gain_ms) <= 120 && p.fast_dup_gain > 0.0) {
        // Takes back the balance the duplicate had gained, but not below -150: a balance of -120
        // with a gain of 50 ends at -150, not -170.
        p.timer_balance_ms = std::max(p.timer_balance_ms - p.fast_dup_gain, -150.0);
        // Clearing the stamp makes the refund happen once; a second use finds 0 and skips this
        // branch.
        p.fast_dup_gain_ms = 0;
        if (recent_dup)
            p.use_after_fast_dup = true;
        else
            p.fast_dup_gain = 0.0;
    } else if (recent_dup) {
        p.use_after_fast_dup = true;
    }
}

namespace {

std::uint32_t grace_or(const PlayerCheckData& p, std::uint32_t with_rtt_extra, std::uint32_t floor,
                       std::uint32_t fallback) {
    // The floor applies to the latency before the extra is added. With arguments 6, 4 and 12, a
    // latency of 2 ticks gives 4 + 6 = 10, and an unknown latency gives 12.
    const auto l = grace_latency(p);
    return l ? std::max(latency_ticks(*l), floor) + with_rtt_extra : fallback;
}

// Drops the running dig together with the recent breaks and placements. The start, position, block
// and progress describe one dig, so they must go together; a leftover start would be measured
// against a later dig.
void clear_digging(PlayerCheckData& p) {
    p.dig_started_ms.reset();
    p.dig_started_tick.reset();
    p.active_dig_pos.reset();
    p.bed_dig_pos.reset();
    p.dig_block_id.reset();
    p.last_bed_dig_a.reset();
    p.last_bed_dig_b.reset();
    p.ignored_dig_start.reset();
    p.combat.drop_staged();
    p.dig_haste_level = p.dig_fatigue_level = 0;
    p.dig_progress = 0.0;
    p.dig_air_ticks = p.dig_ticks = 0;
    p.dig_airborne = p.dig_in_water = p.bed_dig_flagged = p.bed_dig_clear = false;
    p.break_times.clear();
    p.cancelled_places.clear();
    p.held_refusal_ticks = 0;
    p.own_places.clear();
    p.own_places_over_air.clear();
    p.refused_breaks.clear();
    p.placed_in_box.clear();
}

}  // namespace

void CheckEngine::on_player_respawn(const Uuid& player) {
    const std::uint64_t now = elapsed_ms();
    with_player_slot(player, [&](Slot& slot) {
        slot.dup_snapshot.reset();
        PlayerCheckData& p = slot.data;
        // Runs before the knockback queues below are emptied, while their entries are still there.
        p.void_unwritten_knockbacks(now);
        reset_prediction_kinematics(p, p.location.on_ground);
        p.sprinting = p.sneaking = p.sprint_attacked = false;
        p.attacks_since_move = 0;
        // Zero means no sprint change yet; set_player_sprinting stamps at least 1 to keep the two
        // apart.
        p.sprint_changed_tick = 0;
        p.knockback_grace_ticks = p.knockback_hold_ticks = 0;
        p.knockback_matched = false;
        p.knockback_h_remaining = p.knockback_v_remaining = 0.0;
        p.pending_knockbacks.clear();
        p.confirmed_knockbacks.clear();
        p.consumed_knockbacks.clear();
        p.pending_vertical_kbs.clear();
        p.setback_kinematics_snapshot.reset();
        p.transactions.clear_on_world_or_respawn();
        p.entity_push_grace_ticks = p.own_place_assists = p.own_place_rises = 0;
        p.using_item = p.item_use_timed = false;
        p.item_use_started_ms = 0;
        p.window_open = false;
        p.window_open_ms = 0;
        p.last_held_slot.reset();
        p.held_slot_change_pending = false;
        p.noslow_buffer = p.duplicate_slot_buffer = p.inventory_move_buffer = 0.0;
        p.combat.autoclicker_pattern_buffer = p.timer_burst_score = 0.0;
        p.last_transaction_freeze_ms = 0;
        p.last_free_dup_skip_ms.reset();
        p.fast_dup_pose_ms.reset();
        p.use_after_fast_dup = false;
        p.fast_dup_gain_ms = 0;
        p.fast_dup_gain = 0.0;
        p.pending_post_packet_ms.reset();
        p.pending_post_tick = 0;
        p.flight_revoked = false;
        // Modes 1 and 3 keep their flight through a respawn. The allow_flight flag is left as it
        // was in every mode.
        if (p.game_mode != 1 && p.game_mode != 3) p.flying = false;
        p.speed_level = p.jump_boost_level = p.slowness_level = p.haste_level = 0;
        p.mining_fatigue_level = p.levitation_level = p.slow_falling_level = 0;
        p.speed_ticks = p.jump_boost_ticks = p.slowness_ticks = p.haste_ticks = 0;
        p.mining_fatigue_ticks = p.levitation_ticks = p.slow_falling_ticks = 0;
        // Queued effects must go along with the running ones, or a weaker level waiting its turn
        // would outlive the respawn.
        p.speed_pending.reset();
        p.jump_boost_pending.reset();
        p.haste_pending.reset();
        p.mining_fatigue_since_ms = p.slowness_since_ms = 0;
        clear_digging(p);
    });
}

void CheckEngine::on_player_gamemode_change(const Uuid& player, types::GameMode mode) {
    with_player(player, [&](PlayerCheckData& p) {
        // The old mode and flight flags are read before they are overwritten, because whether
        // flight was lost depends on them.
        const std::uint8_t old_mode = p.game_mode;
        const bool old_allow = p.allow_flight;
        const bool old_flying = p.flying;
        p.game_mode = mode.to_u8();
        p.exempt_ticks = std::max(p.exempt_ticks, grace_or(p, 5, 0, 11));
        reset_prediction_kinematics(p, p.location.on_ground);
        if (p.game_mode == 1 || p.game_mode == 3) {
            // Flying itself isn't switched on here; the mode just permits it. Returning now skips
            // the revocation below.
            p.allow_flight = true;
            p.flight_revoked = false;
            return;
        }
        // Applies if the player could fly before by flag or by mode. A change from mode 0 to 2
        // without flight revokes nothing and gets just the exemption above.
        if (old_allow || old_flying || old_mode == 1 || old_mode == 3) {
            p.flight_revoked = true;
            p.flight_revoked_ticks = std::max<std::uint32_t>(p.flight_revoked_ticks, 60);
            p.setback_grace_ticks = std::max(p.setback_grace_ticks, grace_or(p, 6, 4, 12));
        }
        p.allow_flight = false;
        p.flying = false;
    });
}

void CheckEngine::set_player_flight(const Uuid& player, bool allowed, bool flying) {
    with_player(player, [&](PlayerCheckData& p) {
        const bool old_allow = p.allow_flight;
        const bool old_flying = p.flying;
        p.allow_flight = allowed;
        // Flying without permission is stored as not flying, so the two flags can't contradict
        // each other.
        p.flying = flying && allowed;
        // Coming out of flight changes the motion abruptly, so the player gets grace and the
        // prediction starts afresh.
        auto landing = [&] {
            p.setback_grace_ticks = std::max(p.setback_grace_ticks, grace_or(p, 4, 0, 10));
            reset_prediction_kinematics(p, p.location.on_ground);
        };
        if (!old_allow && !old_flying) {
            // A repeated refusal returns without touching flight_revoked, so a revocation still
            // running isn't ended by it.
            if (allowed) p.flight_revoked = false;
            return;
        }
        if (!allowed) {
            p.flight_revoked_ticks = std::max<std::uint32_t>(p.flight_revoked_ticks, 60);
            p.flight_revoked = true;
            // Losing permission alone marks the revocation; the landing grace is for a player who
            // was actually in the air under flight.
            if (old_flying) landing();
        } else {
            p.flight_revoked = false;
            if (old_flying && !p.flying) landing();
        }
    });
}

void CheckEngine::set_player_sneaking(const Uuid& player, bool sneaking) {
    const std::uint64_t now = elapsed_ms();
    with_player(player, [&](PlayerCheckData& p) {
        // A repeat returns early so that sneak_changed_ms keeps the time of the real change.
        if (p.sneaking == sneaking) return;
        // The later of the two times is used so that the change isn't stamped before a packet
        // already taken in.
        p.sneak_changed_ms = std::max(p.last_packet_ms, now);
        p.sneaking = sneaking;
    });
}

void CheckEngine::set_player_sprinting(const Uuid& player, bool sprinting) {
    with_player(player, [&](PlayerCheckData& p) {
        // Starting is stamped even when repeated, stopping only if the player was sprinting. The
        // minimum of 1 keeps tick 0 from looking like the unset value.
        if (sprinting || p.sprinting)
            p.sprint_changed_tick = std::max<std::uint64_t>(p.client_tick_count, 1);
        p.sprinting = sprinting;
    });
}

Findings CheckEngine::set_using_item_ext(const Uuid& player, bool using_item, std::uint8_t kind,
                                         std::uint64_t now_ms) {
    Findings out;
    // Taken before the player's lock, which ranks above the settings' lock.
    const auto settings = compiled();
    with_player(player, [&](PlayerCheckData& p) {
        note_event(now_ms);
        p.clock(now_ms);
        if (!using_item) {
            p.using_item = false;
            p.item_use_timed = false;
            p.item_use_started_ms = 0;
            // Ending a use works off half a point of each buffer, down to 0, and returns before
            // any check is made.
            p.no_slow_move_buffer = std::max(p.no_slow_move_buffer - 0.5, 0.0);
            p.noslow_buffer = std::max(p.noslow_buffer - 0.5, 0.0);
            return;
        }
        use_bookkeeping(p, now_ms);
        // Kind 2 leaves the timed flag as it stands; kind 1 sets it and other kinds clear it.
        if (kind != 2) p.item_use_timed = kind == 1;
        // Repeated starts keep the first start time, so the length of the use isn't cut short.
        if (!p.using_item) {
            p.using_item = true;
            p.item_use_started_ms = now_ms;
        }
        // The state above is kept up to date even when the check is off or the player is exempt;
        // just the check itself is skipped from here on.
        if (!enabled_.load(std::memory_order_relaxed) || p.exempt || p.flying || p.game_mode == 1 ||
            p.game_mode == 3 || p.exempt_ticks != 0)
            return;
        if (!settings->enabled || !p.sprinting || settings->is_world_disabled(*p.world)) return;
        if (auto f = check_noslow_protocol(p, now_ms))
            if (auto v = record_protocol_finding(*settings, p, std::move(*f), false))
                out.push_back(std::move(*v));
    });
    return out;
}

void CheckEngine::update_player_look(const Uuid& player, float yaw, float pitch) {
    // NaN needs its own test because comparisons with it are false and would let it through. The
    // pitch limit leaves a small margin above 90 for rounding.
    if (!std::isfinite(yaw) || !std::isfinite(pitch) || std::abs(yaw) > 1e7F ||
        std::abs(pitch) > 90.001F)
        return;
    const std::uint64_t now = elapsed_ms();
    with_player(player, [&](PlayerCheckData& p) {
        const float old_yaw = p.location.yaw;
        const float old_pitch = p.location.pitch;
        // Keeps the look being replaced and the time of the change, even if the new look is the
        // same.
        p.last_look_change =
            std::pair{std::pair{old_yaw, old_pitch}, std::max(p.last_packet_ms, now)};
        p.location.yaw = yaw;
        p.location.pitch = pitch;
        // A turn made here isn't the player's own movement, so the deltas from before it are
        // cleared rather than left beside the new angles.
        if (std::abs(yaw - old_yaw) > 0.0001F || std::abs(pitch - old_pitch) > 0.0001F) {
            p.look_changed = false;
            p.last_dyaw = 0.0F;
            p.last_dpitch = 0.0F;
        }
    });
}

void CheckEngine::record_right_click(const Uuid& player) {
    const std::uint64_t now = now_or_last_event();
    with_player(player,
                [&](PlayerCheckData& p) { use_bookkeeping(p, std::max(now, p.last_packet_ms)); });
}

void CheckEngine::on_window_open(const Uuid& player, std::uint8_t window_id) {
    // The time comes from the latest event, not from elapsed_ms as in most handlers here, and is
    // read before the player's state is entered.
    const std::uint64_t at = last_event_ms_.load(std::memory_order_relaxed);
    with_player(player, [&](PlayerCheckData& p) {
        p.window_open = true;
        p.window_id = window_id;
        p.window_open_ms = at;
    });
}

void CheckEngine::on_window_close(const Uuid& player) {
    with_player(player, [](PlayerCheckData& p) {
        p.window_open = false;
        p.window_open_ms = 0;
        p.inventory_move_buffer = 0.0;
    });
}

void CheckEngine::on_player_ping(const Uuid& player, std::uint32_t ping_ms) {
    with_player(player, [&](PlayerCheckData& p) {
        p.ping_ms = ping_ms;
        // A separate flag is needed because a ping of 0 is a valid reading. The sample count stops
        // at its maximum instead of wrapping to 0.
        p.ping_known = true;
        if (p.ping_sample_count != std::numeric_limits<std::uint64_t>::max()) ++p.ping_sample_count;
    });
}

void CheckEngine::apply_potion_effect(const Uuid& player, std::int8_t effect, std::int8_t amplifier,
                                      std::int32_t duration_ticks) {
    const std::uint64_t now = elapsed_ms();
    with_player(player, [&](PlayerCheckData& p) {
        // The cast turns a negative effect id into 128 or more, which matches no case in
        // apply_potion_to_player and so changes nothing.
        apply_potion_to_player(p, static_cast<std::uint8_t>(effect), amplifier, duration_ticks,
                               std::max(p.last_packet_ms, now), false);
    });
}

void CheckEngine::remove_potion_effect(const Uuid& player, std::int8_t effect) {
    with_player(player, [&](PlayerCheckData& p) {
        remove_potion_from_player(p, static_cast<std::uint8_t>(effect), false);
    });
}

void CheckEngine::set_player_potion_effects(const Uuid& player, std::uint8_t speed_level,
                                            std::uint8_t jump_boost_level) {
    with_player(player, [&](PlayerCheckData& p) {
        p.speed_level = speed_level;
        p.jump_boost_level = jump_boost_level;
        // Queued levels are dropped, or they would later replace the ones set here.
        p.speed_pending.reset();
        p.jump_boost_pending.reset();
        // No duration is given, so a level above 0 gets the maximum tick count, in practice no
        // expiry.
        p.speed_ticks = speed_level != 0 ? std::numeric_limits<std::uint32_t>::max() : 0;
        p.jump_boost_ticks = jump_boost_level != 0 ? std::numeric_limits<std::uint32_t>::max() : 0;
    });
}

void CheckEngine::on_server_held_slot_change(const Uuid& player) {
    // The new slot isn't passed in, so the old one is forgotten instead of being kept as a stale
    // reference.
    with_player(player, [](PlayerCheckData& p) { p.last_held_slot.reset(); });
}

void CheckEngine::on_client_tick_end(const Uuid& player) {
    with_player(player, [](PlayerCheckData& p) { p.move_since_tick_end = false; });
}

void CheckEngine::sync_passenger_position(const Uuid& player, std::string_view world,
                                          const types::Location& location, std::uint64_t now_ms) {
    // One coordinate that isn't finite rejects the whole update, since it would spoil the distance
    // below and the stored history.
    if (!std::isfinite(location.x) || !std::isfinite(location.y) || !std::isfinite(location.z))
        return;
    // The settings are read before the player's state is entered, in keeping with the lock order
    // noted in set_using_item_ext.
    const std::uint64_t window = box_history_ms(compiled()->lag_compensation_ms);
    with_player_slot(player, [&](Slot& slot) {
        slot.dup_snapshot.reset();
        PlayerCheckData& p = slot.data;
        const bool changed = *p.world != world;
        const double dx = p.location.x - location.x;
        const double dy = p.location.y - location.y;
        const double dz = p.location.z - location.z;
        // Compares squared distances, so the limit is 8 blocks: a move of exactly 8 is not far,
        // while 8.1 (65.61) is.
        const bool far = dx * dx + dy * dy + dz * dz > 64.0;
        // Old boxes don't join up with the new place. They are cleared before the sample at the
        // end is pushed, so the history restarts from that one.
        if (changed || far) p.clear_box_history();
        if (changed) {
            // A new string is made rather than the old one changed, so whoever still shares the
            // old pointer keeps the old name.
            p.world = std::make_shared<const std::string>(world);
            p.transactions.clear_on_world_or_respawn();
            p.window_open = false;
            p.window_open_ms = 0;
            p.held_slot_change_pending = false;
            p.flight_revoked = false;
        }
        // Must come before the next line, as it saves the place the player is leaving.
        p.last_safe_location = p.location;
        p.location = location;
        p.last_ground_location = location;
        reset_prediction_kinematics(p, location.on_ground);
        p.clock(now_ms);
        p.push_position_sample_with_window(world, location, now_ms, window);
    });
}

void CheckEngine::on_passenger_eject(const Uuid& player, std::string_view world,
                                     const types::Location& location, std::uint64_t now_ms) {
    sync_passenger_position(player, world, location, now_ms);
    with_player(player, [&](PlayerCheckData& p) {
        // Entered separately, after the sync has finished with the player. The grace is given even
        // if the sync turned the location down.
        p.setback_grace_ticks = std::max(p.setback_grace_ticks, grace_or(p, 6, 4, 12));
        reset_prediction_kinematics(p, location.on_ground);
    });
}

void CheckEngine::note_entity_push_nearby(const Uuid& player) {
    with_player(player, [](PlayerCheckData& p) {
        // Raised to 3, not added to, so repeated pushes refresh the grace without piling it up.
        p.entity_push_grace_ticks = std::max<std::uint8_t>(p.entity_push_grace_ticks, 3);
    });
}

void CheckEngine::note_server_stall(const Uuid& player, std::uint64_t from_ms,
                                    std::uint64_t to_ms) {
    // An empty or reversed stretch is ignored altogether, including the longer keeping at the end.
    if (to_ms <= from_ms) return;
    with_player(player, [&](PlayerCheckData& p) {
        // The same stretch told again as it goes on keeps its start.
        if (from_ms < p.server_stall_from_ms || from_ms > p.server_stall_to_ms)
            p.server_stall_from_ms = from_ms;
        // With 1000 to 1200 stored, a report of 1100 to 1400 gives 1000 to 1400, while one
        // starting at 1500 begins a new stretch.
        p.server_stall_to_ms = std::max(p.server_stall_to_ms, to_ms);
        p.resume_server_backlog();
        trace_stall(p, from_ms, to_ms);
    });
    // These records belong to the engine and not to one player, so they are extended outside the
    // callback.
    recent_places_.keep_longer_until(to_ms + kStallBacklogReachMs);
    recent_breaks_.keep_longer_until(to_ms + kStallBacklogReachMs);
}

void CheckEngine::note_written_through(const Uuid& player, std::uint64_t at_ms) {
    const std::uint64_t now = elapsed_ms();
    with_player(player, [&](PlayerCheckData& p) {
        p.written_through_ms = at_ms;
        p.written_told_ms = now;
        // Told before the first packet after the gap is read: the latest
        // read is the one before the gap.
        const bool held = p.held_at_read_ms != 0 && p.held_at_read_mark == p.reads;
        // The hold counts only if it began before at_ms, and its end is kept only if that also
        // lies before at_ms. For 5000, a hold of 4000 to 4500 keeps both; one of 4000 to 5200
        // keeps the start and stores 0 as its end.
        p.written_held_from_ms = held && p.held_at_read_ms < at_ms ? p.held_at_read_ms : 0;
        p.written_held_until_ms = p.written_held_from_ms != 0 && p.held_at_read_until_ms < at_ms
                                      ? p.held_at_read_until_ms
                                      : 0;
        trace_written(p, at_ms, now);
    });
}

void CheckEngine::note_write_wait(const Uuid& player, std::uint64_t from_ms, std::uint64_t to_ms) {
    // An end of 0 is exempt from the order test, so a wait can be reported without an end.
    if (to_ms != 0 && to_ms < from_ms) return;
    const std::uint64_t now = elapsed_ms();
    with_player(player, [&](PlayerCheckData& p) {
        p.note_write_hold(from_ms, to_ms);
        trace_write_wait(p, from_ms, to_ms, std::max({now, from_ms, to_ms}));
    });
}

std::uint8_t apply_potion_to_player(PlayerCheckData& p, std::uint8_t id, std::int8_t amplifier,
                                    std::int32_t duration, std::uint64_t now,
                                    bool from_transaction) {
    // A duration of zero or less is a removal. Otherwise the level is the amplifier plus one, with
    // negative amplifiers counted as 0.
    const bool removing = duration <= 0;
    const std::uint8_t level =
        removing ? 0 : static_cast<std::uint8_t>(std::max<int>(amplifier, 0) + 1);
    const auto d = static_cast<std::uint32_t>(std::max(duration, 0));
    const bool rtt = p.transactions.rtt_known;
    std::uint32_t tail = 6;
    std::uint32_t fresh = 0;
    std::uint64_t stamp = now;
    // Inside a transaction the client's timing is known more closely, so 2 extra ticks are enough
    // and the stamp needs no margin.
    if (from_transaction) {
        tail = 2;
        fresh = removing ? 0 : add_sat(d, 2);
    } else {
        std::uint64_t margin = 250;
        std::uint32_t g = 0;
        if (rtt) {
            g = latency_ticks(p.transactions.smoothed_rtt_ms);
            // The ticks come from the round trip, but the margin still prefers the ping when it is
            // known. A ping of 800 is held to 600 and gives 700 ms; without a ping it is 250.
            margin = p.ping_known ? std::min<std::uint32_t>(p.ping_ms, 600) + 100 : 250;
        } else if (p.ping_known) {
            g = latency_ticks(p.ping_ms);
            margin = std::min<std::uint32_t>(p.ping_ms, 600) + 100;
        }
        tail = g + 6;
        fresh = removing ? 0 : add_sat(d, g + 6);
        // Tested by subtraction, because now + margin could wrap round before it was compared.
        stamp = now > std::numeric_limits<std::uint64_t>::max() - margin
                    ? std::numeric_limits<std::uint64_t>::max()
                    : now + margin;
    }
    const auto known = grace_latency(p);
    const std::uint32_t cap = known ? latency_ticks(*known) + 5 : 8;
    const std::uint32_t jump_cap = known ? latency_ticks(*known) + 7 : 10;

    auto queued = [&](std::uint8_t& lvl, std::uint32_t& ticks, PlayerCheckData::QueuedEffect& q,
                      std::uint32_t limit) {
        const std::uint32_t o = ticks;
        // A removal leaves the level in force and only shortens its time, since the client still
        // has the effect until the removal arrives. The minimum keeps it from being prolonged.
        if (removing && o != 0) {
            ticks = std::min(o, tail);
            q.reset();
        } else if (from_transaction || (removing && o == 0)) {
            lvl = level;
            ticks = fresh;
            q.reset();
        } else if (level < lvl && o != 0) {
            ticks = std::min(o, limit);
            q = std::pair{level, fresh > ticks ? fresh - ticks : 0U};
        } else {
            lvl = level;
            ticks = fresh;
            q.reset();
        }
    };
    switch (id) {
        case 1:
            queued(p.speed_level, p.speed_ticks, p.speed_pending, cap);
            break;
        case 3:
            queued(p.haste_level, p.haste_ticks, p.haste_pending, cap);
            break;
        case 8:
            queued(p.jump_boost_level, p.jump_boost_ticks, p.jump_boost_pending, jump_cap);
            break;
        case 2:
            p.slowness_level = level;
            // Slowness and mining fatigue hold the player back, so they get the bare duration
            // without a latency tail. The delay goes into the since stamp instead.
            p.slowness_ticks = d;
            p.slowness_since_ms = level != 0 ? stamp : 0;
            break;
        case 4:
            p.mining_fatigue_level = level;
            p.mining_fatigue_ticks = d;
            p.mining_fatigue_since_ms = level != 0 ? stamp : 0;
            break;
        case 25:
        case 28: {
            // These two have no queue, so a weaker level replaces a stronger one at once; just a
            // removal leaves a tail.
            std::uint8_t& lvl = id == 25 ? p.levitation_level : p.slow_falling_level;
            std::uint32_t& ticks = id == 25 ? p.levitation_ticks : p.slow_falling_ticks;
            if (removing && ticks != 0) {
                ticks = std::min(ticks, tail);
            } else {
                lvl = level;
                ticks = fresh;
            }
            break;
        }
        default:
            break;
    }
    // The level is returned for other ids too, although nothing was stored for them.
    return level;
}

void remove_potion_from_player(PlayerCheckData& p, std::uint8_t id, bool immediate) {
    const auto known = grace_latency(p);
    const std::uint32_t short_tail = known ? latency_ticks(*known) + 5 : 8;
    const std::uint32_t long_tail = known ? latency_ticks(*known) + 7 : 10;
    auto cut = [&](std::uint8_t& lvl, std::uint32_t& ticks, std::uint32_t tail) {
        // Unless the removal is immediate, a running effect keeps its level and is cut to the
        // tail. An effect with 3 ticks left and a tail of 8 still ends after 3.
        if (immediate || ticks == 0) {
            lvl = 0;
            ticks = 0;
        } else {
            ticks = std::min(ticks, tail);
        }
    };
    switch (id) {
        case 1:
            // The queue is emptied first, or a waiting weaker level could take over once the tail
            // runs out.
            p.speed_pending.reset();
            cut(p.speed_level, p.speed_ticks, short_tail);
            break;
        case 3:
            p.haste_pending.reset();
            cut(p.haste_level, p.haste_ticks, short_tail);
            break;
        case 8:
            p.jump_boost_pending.reset();
            cut(p.jump_boost_level, p.jump_boost_ticks, long_tail);
            break;
        case 25:
            cut(p.levitation_level, p.levitation_ticks, long_tail);
            break;
        case 28:
            cut(p.slow_falling_level, p.slow_falling_ticks, long_tail);
            break;
        case 2:
            // Cleared at once whatever immediate says, as is mining fatigue below; neither is
            // given a tail when applied.
            p.slowness_level = 0;
            p.slowness_ticks = 0;
            p.slowness_since_ms = 0;
            break;
        case 4:
            p.mining_fatigue_level = 0;
            p.mining_fatigue_ticks = 0;
            p.mining_fatigue_since_ms = 0;
            break;
        default:
            break;
    }
}

}  // namespace orvane::anticheat
