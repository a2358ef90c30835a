// Violation accounting: the action a finding asks for, refunds, resets, and
// the per-tick decay of counters, buffers and violation levels.
#include <cmath>
#include <limits>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/common/log.hpp"
#include "texts.hpp"

namespace orvane::anticheat {

namespace {

constexpr common::log::Logger logger{"orvane_anticheat::engine"};

// The counters are unsigned, so 0 must stay 0 instead of wrapping to the largest value.
void count_down(std::uint32_t& v) {
    if (v > 0) --v;
}

// Moves a buffer towards 0 without passing it; a step larger than what is left ends at exactly 0.
void bleed(double& buffer, double step) {
    if (buffer > 0.0) buffer = std::max(buffer - step, 0.0);
}

// One potion countdown; `expire` runs when it reaches 0. The largest count is endless.
template <class Expire>
void potion_tick(std::uint32_t& ticks, Expire&& expire) {
    // A count of 0 means no effect is running, so `expire` runs once, on the step from 1 to 0, and
    // not again on later steps.
    if (ticks == 0 || ticks == std::numeric_limits<std::uint32_t>::max()) return;
    if (--ticks == 0) expire();
}

// Expiry action of effects that can have a successor waiting. The queue is emptied in either case,
// and an entry with level or duration 0 counts as none. With a queued {1, 100}, the level becomes
// 1 with 100 ticks, and its first countdown comes on the next step.
void take_queued(std::uint8_t& level, std::uint32_t& ticks, PlayerCheckData::QueuedEffect& queued) {
    const auto next = std::exchange(queued, std::nullopt);
    if (next && next->first != 0 && next->second != 0) {
        level = next->first;
        ticks = next->second;
    } else {
        level = 0;
    }
}

// Asks for the lines a decay step writes (the decayed fields sit together,
// the combat buffers right after them), for the next player while this one
// is decayed: out of cache since his last move, each line would otherwise
// wait for memory in turn.
void prefetch_decayed_fields(const PlayerCheckData& p) {
    // The range relies on member order: exempt_ticks must come before combat.head_snap_buffer in
    // PlayerCheckData, and the decayed fields must lie between them. Moving a field out of that
    // range costs speed, not correctness.
    const char* from = reinterpret_cast<const char*>(&p.exempt_ticks);
    const char* to = reinterpret_cast<const char*>(&p.combat.head_snap_buffer + 1);
    for (const char* at = from; at < to; at += 64) __builtin_prefetch(at, 1);
    // The loop strides 64 bytes from an address that may lie mid-line, so it can miss the line
    // holding the last byte.
    __builtin_prefetch(to - 1, 1);
}

}  // namespace

// Adds the amount to the check's level first and then picks the action from the new level, so the
// finding that crosses a threshold is already punished by it. A disabled check or a bad amount
// changes nothing and returns empty. An amount of 0 is accepted and judges the level as it stands.
std::optional<CheckViolation> CheckEngine::record_violation(const CompiledAnticheatConfig& compiled,
                                                            PlayerCheckData& p, CheckType check,
                                                            double amount, bool allow_setback,
                                                            std::string detail) const {
    const CompiledCheckConfig& entry = compiled.check(check);
    if (!entry.enabled) return std::nullopt;
    // A bad amount would poison the level for good: a NaN never decays.
    if (!std::isfinite(amount) || amount < 0.0) {
        logger.debug("anticheat finding amount ignored",
                     {{"player", p.name}, {"check", english_name(check)}, {"amount", amount}});
        return std::nullopt;
    }
    double& level = p.vl_of(check);
    level += amount;
    const double v = level;
    // Copied now, so the returned violation carries its own setback position and does not depend
    // on the player's state later.
    const types::Location loc = p.last_ground_location;

    ViolationAction action = action::Alert{};
    std::optional<types::Location> fallback;
    auto setback = [&] {
        action = action::Setback{loc};
        fallback = loc;
    };
    // Stands in for a setback the caller does not allow: movement checks merely alert, others
    // cancel.
    auto cancel_or_alert = [&] {
        if (is_movement_check(check))
            action = action::Alert{};
        else
            action = action::Cancel{};
    };
    // The higher threshold is tested first. With setback_vl 10 and max_vl 20, a level of 12 takes
    // the second branch and 20 takes this one. Below both, the action stays Alert.
    if (v >= entry.max_vl) {
        switch (entry.action) {
            case PunishAction::Alert:
                break;
            case PunishAction::Cancel:
                action = action::Cancel{};
                break;
            case PunishAction::Setback:
                if (allow_setback)
                    setback();
                else
                    cancel_or_alert();
                break;
            case PunishAction::Kick:
            case PunishAction::Ban:
                // With automatic kicks turned off, a configured kick or ban becomes a setback, or
                // a cancel where no setback is allowed.
                if (compiled.auto_kick_enabled) {
                    if (entry.action == PunishAction::Kick)
                        action = action::Kick{std::string(
                            texts::text("punish.kick").in(texts::language_of(language_)))};
                    else
                        action = action::Ban{std::string(
                            texts::text("punish.ban").in(texts::language_of(language_)))};
                    // The kick or ban stays the action; the position is merely handed along beside
                    // it.
                    if (allow_setback) fallback = loc;
                } else if (allow_setback) {
                    setback();
                } else {
                    action = action::Cancel{};
                }
                break;
        }
    } else if (v >= entry.setback_vl) {
        // Between the two thresholds a configured kick or ban is held back to a setback or a
        // cancel, whatever auto_kick_enabled says. Alert and Cancel act as they do above max_vl.
        switch (entry.action) {
            case PunishAction::Alert:
                break;
            case PunishAction::Cancel:
                action = action::Cancel{};
                break;
            case PunishAction::Setback:
                if (allow_setback)
                    setback();
                else
                    cancel_or_alert();
                break;
            case PunishAction::Kick:
            case PunishAction::Ban:
                if (allow_setback)
                    setback();
                else
                    action = action::Cancel{};
                break;
        }
    }
    // Every action but Alert also cancels.
    const bool cancel = !std::holds_alternative<action::Alert>(action);
    // The log must come before the return below, which moves detail away. The level check avoids
    // building the field list when debug output is off.
    if (logger.enabled(common::log::Level::debug)) {
        logger.debug("anticheat violation", {{"player", p.name},
                                             {"uuid", p.uuid},
                                             {"check", english_name(check)},
                                             {"vl", v},
                                             {"max_vl", entry.max_vl},
                                             {"detail", detail}});
    }
    return CheckViolation{
        p.name,   p.uuid, check, v, amount, entry.max_vl, std::move(detail), std::move(action),
        fallback, cancel};
}

// Passes allow_setback = false, so a configured setback turns into an alert or a cancel. Kick and
// ban remain possible at max_vl.
std::optional<CheckViolation> CheckEngine::record_world_finding(
    const CompiledAnticheatConfig& compiled, PlayerCheckData& p, WorldFinding finding) const {
    return record_protocol_finding(compiled, p, std::move(finding), false);
}

std::optional<CheckViolation> CheckEngine::record_protocol_finding(
    const CompiledAnticheatConfig& compiled, PlayerCheckData& p, WorldFinding finding,
    bool allow_setback) const {
    // Language 1 selects the English text, any other value the Chinese one. The finding's other
    // fields are still read after this move.
    std::string detail =
        language_ == 1 ? std::move(finding.english_detail) : std::move(finding.chinese_detail);
    auto v = record_violation(compiled, p, finding.check, finding.vl_amount, allow_setback,
                              std::move(detail));
    // Raises a plain alert to a cancel and leaves stronger actions alone. The cancel flag was
    // already computed in record_violation, so it has to be set along with the action. An empty
    // result, as from a disabled check, stays empty even with force_cancel.
    if (v && finding.force_cancel && std::holds_alternative<action::Alert>(v->action)) {
        v->action = action::Cancel{};
        v->cancel = true;
    }
    return v;
}

// Takes back part of a level, down to 0 at most. Negative amounts are refused because subtracting
// them would raise the level.
void CheckEngine::refund_violation_vl(const Uuid& player, CheckType check, double amount) {
    if (!std::isfinite(amount) || amount <= 0.0) return;
    with_player(player, [&](PlayerCheckData& p) {
        double& level = p.vl_of(check);
        if (level > 0.0) level = std::max(level - amount, 0.0);
    });
}

// Clears the buffers together with the levels. A buffer left near its threshold could otherwise
// raise a new finding right after the reset. Countdowns, graces and mirrored potions are left
// running.
void CheckEngine::reset_violations(const Uuid& player) {
    with_player(player, [](PlayerCheckData& p) {
        p.vl.fill(0.0);
        p.combat.reset_violations();
        p.landing_spoof_buffer = p.phase_buffer = 0.0;
        p.motion_buffer = p.knockback_miss_buffer = p.ground_spoof_buffer = 0.0;
        p.omni_sprint_buffer = p.no_slow_move_buffer = p.noslow_buffer = 0.0;
        p.keep_sprint_buffer = p.timer_burst_score = p.duplicate_slot_buffer = 0.0;
        p.inventory_move_buffer = p.post_packet_buffer = 0.0;
        p.pending_post_tick = 0;
        p.silent_rotation_buffer = 0.0;
        // The aim checks set this after a snap onto the target and count a snap-stop on the next
        // packet. Clearing it keeps a snap from before the reset from being completed after it.
        p.look_changed = false;
        p.last_timer_flag_tick.reset();
        p.timer_held.reset();
        p.pending_post_packet_ms.reset();
    });
}

// Copies the levels out inside the callback, so the caller gets a snapshot that later findings do
// not change.
std::map<CheckType, double> CheckEngine::get_violations(const Uuid& player) const {
    std::map<CheckType, double> out;
    with_player(player, [&](PlayerCheckData& p) {
        for (const auto& [check, level] : p.vl_map_snapshot()) out.emplace(check, level);
    });
    return out;
}

// One 50 ms step for one player. step is the running step number, interval is in steps, and
// lag_grace is nonzero just on the first step of a call. tick_decay calls it with the player's
// slot locked.
void CheckEngine::apply_decay_step(PlayerCheckData& p, std::uint64_t step, std::uint64_t interval,
                                   double amount, std::uint32_t lag_grace) const {
    // Countdowns.
    count_down(p.exempt_ticks);
    count_down(p.setback_grace_ticks);
    // An answer's grace lasts till this tick.
    p.answer_grace_moves = PlayerCheckData::kNoAnswerGrace;
    count_down(p.movement_exempt_ticks);
    count_down(p.teleport_grace_ticks);
    // Counted down and erased before the knockback block below, which tests whether this list is
    // empty. An entry that runs out on this very step therefore no longer holds the cleanup back.
    for (PendingVerticalKb& kb : p.pending_vertical_kbs) count_down(kb.ticks_left);
    std::erase_if(p.pending_vertical_kbs,
                  [](const PendingVerticalKb& kb) { return kb.ticks_left == 0; });
    // Runs on the single step that takes the grace from 1 to 0, and just if no knockback is
    // pending or confirmed by then. The horizontal remainder survives for a player still in the
    // air; the vertical one is dropped either way.
    if (p.knockback_grace_ticks > 0 && --p.knockback_grace_ticks == 0 &&
        p.pending_knockbacks.empty() && p.confirmed_knockbacks.empty() &&
        p.pending_vertical_kbs.empty()) {
        if (p.air_ticks == 0 && p.location.on_ground) p.knockback_h_remaining = 0.0;
        p.knockback_v_remaining = 0.0;
        p.knockback_hold_ticks = 0;
        p.knockback_matched = false;
    }
    // The lag grace is applied after the countdown, so its full length is left when this step
    // ends. Taking the maximum means it cannot shorten a longer grace already running.
    if (p.timer_grace_ticks > 0) --p.timer_grace_ticks;
    if (lag_grace > 0)
        p.timer_grace_ticks = std::max(p.timer_grace_ticks, static_cast<std::int32_t>(lag_grace));
    // The accumulated step height belongs to its window and is dropped when the window closes.
    if (p.split_step_window > 0 && --p.split_step_window == 0) p.split_step_accum = 0.0;
    if (p.flight_revoked_ticks > 0 && --p.flight_revoked_ticks == 0) p.flight_revoked = false;

    // Mirrored potions.
    potion_tick(p.speed_ticks, [&] { take_queued(p.speed_level, p.speed_ticks, p.speed_pending); });
    potion_tick(p.jump_boost_ticks,
                [&] { take_queued(p.jump_boost_level, p.jump_boost_ticks, p.jump_boost_pending); });
    // Slowness and mining fatigue have no queue here; their start times are cleared with the
    // level.
    potion_tick(p.slowness_ticks, [&] {
        p.slowness_level = 0;
        p.slowness_since_ms = 0;
    });
    potion_tick(p.haste_ticks, [&] { take_queued(p.haste_level, p.haste_ticks, p.haste_pending); });
    potion_tick(p.mining_fatigue_ticks, [&] {
        p.mining_fatigue_level = 0;
        p.mining_fatigue_since_ms = 0;
    });
    potion_tick(p.levitation_ticks, [&] { p.levitation_level = 0; });
    potion_tick(p.slow_falling_ticks, [&] { p.slow_falling_level = 0; });

    // Buffer bleed.
    p.combat.bleed_tick();
    // Amounts are per 50 ms step: 0.05 drains 1.0 in 20 steps, about a second, while 0.005 drains
    // 0.1 in the same time. Changing a value changes how close together findings must come to add
    // up.
    bleed(p.phase_buffer, 0.05);
    bleed(p.motion_buffer, 0.005);
    bleed(p.ground_spoof_buffer, 0.05);
    bleed(p.knockback_miss_buffer, 0.01);
    bleed(p.silent_rotation_buffer, 0.02);
    bleed(p.timer_burst_score, 0.02);
    bleed(p.duplicate_slot_buffer, 0.02);
    bleed(p.noslow_buffer, 0.02);
    bleed(p.post_packet_buffer, 0.02);
    bleed(p.inventory_move_buffer, 0.02);

    // Violation levels.
    if (interval > 0) {
        // An interval of 0 turns level decay off. A step number at or before the last decay counts
        // as no time passed, where the unsigned subtraction would wrap to a huge value.
        const std::uint64_t elapsed = step > p.last_vl_decay_tick ? step - p.last_vl_decay_tick : 0;
        if (elapsed >= interval) {
            // Advanced even when the amount is 0. A single amount is taken off however far the
            // interval was exceeded: with interval 100 and the last decay at step 40, step 140
            // subtracts once.
            p.last_vl_decay_tick = step;
            if (amount > 0.0)
                for (double& level : p.vl)
                    if (level > 0.0) level = std::max(level - amount, 0.0);
        }
    }
}

// Called once per server tick. It turns calls into 50 ms steps, applies them to the roster while
// dropping retired slots, and then prunes the recent place and break records.
void CheckEngine::tick_decay(std::uint64_t /*tick*/, std::uint32_t tps) {
    const auto compiled_now = compiled();
    const std::uint64_t secs = compiled_now->vl_decay_interval_secs;
    // Seconds to steps, 20 per second, held at the largest value instead of overflowing into a
    // short interval.
    const std::uint64_t interval = secs > std::numeric_limits<std::uint64_t>::max() / 20
                                       ? std::numeric_limits<std::uint64_t>::max()
                                       : secs * 20;
    double amount = compiled_now->vl_decay_amount;
    // Written as a negated comparison so that NaN also becomes 0.
    if (!(amount >= 0.0)) amount = 0.0;

    const std::uint64_t now = elapsed_ms();
    const std::uint64_t prev = last_decay_ms_.exchange(now);
    std::uint32_t grace = 0;
    // A previous time of 0 marks the first call, which has no gap to measure.
    if (prev != 0) {
        const std::uint64_t gap = now > prev ? now - prev : 0;
        // A gap of 120 ms gives 120 / 50 = 2, raised to the minimum of 4; 500 ms gives 10, and
        // 2000 ms gives 40, cut to 20.
        if (gap >= 120)
            grace = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(gap / 50, 4, 20));
    }

    // Count down once per 50 ms of scheduled tick time: a call is 1000 / tps ms.
    const std::uint64_t rate = tps == 0 ? 20 : tps;
    std::uint64_t first_step = 0;
    std::uint64_t steps = 0;
    std::uint32_t lag_grace = 0;
    {
        std::lock_guard lock(decay_mutex_);
        // Kept until a call that makes a step. Above 20 tps some calls make none, and their grace
        // would otherwise be lost.
        pending_lag_grace_ = std::max(pending_lag_grace_, grace);
        // Each call adds 1000 and each step costs 50 * rate, with the remainder carried over. At
        // 20 tps that is one step per call, at 10 tps two, and at 40 tps one step every second
        // call.
        decay_accum_ += 1000;
        while (decay_accum_ >= 50 * rate) {
            decay_accum_ -= 50 * rate;
            ++steps;
        }
        // Steps are numbered from 1 without gaps, so this call owns first_step to first_step +
        // steps - 1.
        first_step = decay_steps_ + 1;
        decay_steps_ += steps;
        if (steps > 0) lag_grace = std::exchange(pending_lag_grace_, 0);
    }

    if (steps > 0) {
        std::lock_guard roster_lock(roster_mutex_);
        std::vector<std::shared_ptr<Slot>>& slots = roster_;
        // Slots still in use are moved down over dropped ones as the loop runs, keeping their
        // order; the tail is cut off after it.
        std::size_t kept = 0;
        for (std::size_t n = 0; n < slots.size(); ++n) {
            if (n + 1 < slots.size()) {
                __builtin_prefetch(&slots[n + 1]->mutex, 1);
                prefetch_decayed_fields(slots[n + 1]->data);
            }
            Slot& slot = *slots[n];
            {
                std::lock_guard lock(slot.mutex);
                // Gone from the registry: nobody reads its state any more.
                if (slot.retired.load(std::memory_order_relaxed)) continue;
                // The lag grace goes to the first step and counts down through the others, as it
                // would across separate calls.
                for (std::uint64_t i = 0; i < steps; ++i)
                    apply_decay_step(slot.data, first_step + i, interval, amount,
                                     i == 0 ? lag_grace : 0);
            }
            // The slot's lock was released at the end of the block above. That matters because
            // this assignment can free a retired slot, along with its mutex.
            if (kept != n) slots[kept] = std::move(slots[n]);
            ++kept;
        }
        slots.resize(kept);
    }
    const std::uint64_t prune_at = std::max(now, last_event_ms_.load(std::memory_order_relaxed));
    // Records stay while a player whose packets the server's own stall holds
    // back may not have heard of them: the newest ping each had answered
    // bounds that, the oldest of them all.
    if (recent_places_.prune_due(prune_at) || recent_breaks_.prune_due(prune_at)) {
        // Stays at the largest value when no player has answered a ping yet, so nobody holds
        // records back. The walk over all players, locking each in turn, happens just when one of
        // the two stores is due for pruning.
        std::uint64_t oldest = ~std::uint64_t{0};
        for (const auto& slot : players_.values()) {
            std::lock_guard lock(slot->mutex);
            const TransactionTracker& tx = slot->data.transactions;
            if (tx.last_pong_ms != 0) oldest = std::min(oldest, tx.heard_through_ms());
        }
        // The bound must be set before the prune calls below, which may drop records.
        recent_places_.keep_unheard_from(oldest);
        recent_breaks_.keep_unheard_from(oldest);
    }
    recent_places_.maybe_prune(prune_at);
    recent_breaks_.maybe_prune(prune_at);
}

}  // namespace orvane::anticheat
