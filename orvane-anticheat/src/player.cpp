// The player's check state: construction, the box history and the reset that
// every server teleport and setback performs.
#include "orvane/anticheat/player.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::anticheat {

namespace {

std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

}  // namespace

void MovePacketTimes::push_back(std::uint64_t t) {
    if (times_.size() == kCapacity) pop_front();
    const std::uint64_t index = first_ + times_.size();
    if (times_.empty()) {
        run_start_ = prev_run_start_ = index;
    } else {
        const std::uint64_t last = times_.back();
        if (t < last) ++descents_;
        prev_run_start_ = run_start_;
        if (since(t, last) > kMoveRunGapMs) run_start_ = index;
    }
    times_.push_back(t);
}

void MovePacketTimes::pop_front() {
    if (times_.size() >= 2 && times_[1] < times_[0]) --descents_;
    times_.pop_front();
    ++first_;
}

void MovePacketTimes::set_back(std::uint64_t t) {
    const std::size_t n = times_.size();
    if (n >= 2) {
        const std::uint64_t before = times_[n - 2];
        if (times_[n - 1] < before) --descents_;
        if (t < before) ++descents_;
        run_start_ = since(t, before) > kMoveRunGapMs ? first_ + n - 1 : prev_run_start_;
    }
    times_.back() = t;
}

void MovePacketTimes::clear() {
    times_.clear();
    first_ = run_start_ = prev_run_start_ = 0;
    descents_ = 0;
}

std::size_t MovePacketTimes::count_within(std::uint64_t reference, std::uint64_t window) const {
    const std::size_t n = times_.size();
    if (descents_ != 0) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (since(reference, times_[i]) <= window) ++count;
        return count;
    }
    if (reference <= window) return n;
    // Sorted: the times at or after the window's start are a suffix, a few long.
    const std::uint64_t from = reference - window;
    std::size_t i = n;
    while (i > 0 && times_[i - 1] >= from) --i;
    return n - i;
}

MovePacketTimes::Run MovePacketTimes::run_within(std::uint64_t reference,
                                                 std::uint64_t window) const {
    const std::size_t n = times_.size();
    if (n == 0) return {};
    const std::size_t run_from =
        run_start_ > first_ ? static_cast<std::size_t>(run_start_ - first_) : 0;
    std::size_t start = n;
    if (descents_ != 0) {
        while (start > run_from && since(reference, times_[start - 1]) <= window) --start;
    } else if (reference <= window) {
        start = run_from;
    } else {
        // Sorted: the times the window cuts off lie at the run's start, if any.
        const std::uint64_t from = reference - window;
        start = run_from;
        while (start < n && times_[start] < from) ++start;
    }
    if (start == n) return {};
    return Run{n - start, times_[start]};
}

static_assert(sizeof(AabbSample) == 64, "a history sample fills one cache line");

Aabb player_box(const types::Location& at) {
    return Aabb{at.x - 0.3, at.y, at.z - 0.3, at.x + 0.3, at.y + 1.8, at.z + 0.3};
}

bool box_in_cell(const types::Location& l, double height, const types::BlockPos& c) {
    const double x = c.x, y = c.y, z = c.z;
    return l.x + 0.3 > x && l.x - 0.3 < x + 1.0 && l.y + height > y && l.y < y + 1.0 &&
           l.z + 0.3 > z && l.z - 0.3 < z + 1.0;
}

PlayerCheckData::PlayerCheckData(const common::Uuid& id, std::string player_name,
                                 std::string_view world_name, const types::Location& at,
                                 std::uint8_t mode)
    : world(std::make_shared<const std::string>(world_name)),
      game_mode(mode),
      location(at),
      last_ground_location(at),
      allow_flight((mode & 1U) != 0),
      next_on_ground(at.on_ground),
      uuid(id),
      name(std::move(player_name)) {
    aabb_history.push_back(AabbSample{world, 0, at});
}

void PlayerCheckData::push_position_sample_with_window(std::string_view world_name,
                                                       const types::Location& at,
                                                       std::uint64_t now_ms,
                                                       std::uint64_t window_ms) {
    bool merged = false;
    if (!aabb_history.empty()) {
        AabbSample& last = aabb_history.back();
        // A place held across a tracker's pass is kept again, so that no
        // sample's reads span one: the tail asks the passes after a sample's
        // latest read whether they wrote it.
        // The place first: a walker's differs on every move, and its name is asked for no more.
        if (now_ms >= last.time_ms && std::abs(at.x - last.location.x) < 1e-9 &&
            std::abs(at.y - last.location.y) < 1e-9 && std::abs(at.z - last.location.z) < 1e-9 &&
            *last.world == world_name &&
            !(position_writes && position_writes->between(last.time_ms, now_ms).value_or(false))) {
            last.time_ms = now_ms;
            last.location = at;
            merged = true;
        }
    }
    const std::uint64_t keep = std::max<std::uint64_t>(window_ms, 1000);
    const std::uint64_t cutoff = now_ms > keep ? now_ms - keep : 0;
    const std::size_t most =
        std::min<std::uint64_t>(std::max<std::uint64_t>(keep / 25, 40), kBoxHistorySamples);
    if (!merged) {
        SharedName name_ref;
        if (*world != world_name) {
            name_ref = std::make_shared<const std::string>(world_name);
        } else if (!aabb_history.empty() && aabb_history.front().world == world &&
                   (aabb_history.size() >= most || aabb_history.front().time_ms < cutoff)) {
            // The oldest sample leaves below anyway: kept in the tail first, its
            // hold on the name passes on instead of one count up and one down
            // on a name every player's moves share.
            keep_in_box_tail(aabb_history.front(), now_ms);
            name_ref = std::move(aabb_history.front().world);
            aabb_history.pop_front();
        } else {
            name_ref = world;
        }
        aabb_history.push_back(AabbSample{std::move(name_ref), now_ms, at});
    }
    while (aabb_history.size() > most ||
           (aabb_history.size() >= 2 && aabb_history.front().time_ms < cutoff)) {
        keep_in_box_tail(aabb_history.front(), now_ms);
        aabb_history.pop_front();
    }
}

void PlayerCheckData::keep_in_box_tail(const AabbSample& s, std::uint64_t now_ms) {
    if (!s.world) return;
    if (box_tail_world != s.world && (!box_tail_world || *box_tail_world != *s.world)) {
        box_tail.clear();
        box_tail_world = s.world;
    }
    const BoxTailSample kept{s.location.x, s.location.y, s.location.z, s.time_ms};
    bool replace = false;
    if (!box_tail.empty()) {
        const std::uint64_t last_ms = box_tail.back().time_ms;
        // Of the places read between two of the tracker's passes the viewers
        // were written the last: a burst the pass split keeps the place it
        // wrote. A full tail, or passes that do not reach back, keep the
        // latest of each 50 ms of reads.
        const std::optional<bool> written =
            position_writes ? position_writes->between(std::min(last_ms, s.time_ms),
                                                       std::max(last_ms, s.time_ms))
                            : std::nullopt;
        if (written && box_tail.size() < box_tail.capacity())
            replace = !*written;
        else
            replace = s.time_ms / 50 == last_ms / 50;
    }
    if (replace)
        box_tail.back() = kept;
    else
        box_tail.push_back(kept);
    // The newest stays whatever its age: where the server last held the
    // target before the history's samples. So does the newest past the
    // tail's age, timed by when the target came there: where the server held
    // him as the tail begins, maybe for seconds after.
    const std::uint64_t cutoff = now_ms > kBoxTailMs ? now_ms - kBoxTailMs : 0;
    while (box_tail.size() >= 2 && box_tail[1].time_ms <= cutoff) box_tail.pop_front();
}

void PositionWrites::begin(std::uint64_t now_ms) {
    running_from_.store(now_ms + 1, std::memory_order_release);
}

void PositionWrites::end(std::uint64_t now_ms) {
    const std::uint64_t started = running_from_.load(std::memory_order_relaxed);
    const std::uint64_t from_ms = started != 0 ? std::min(started - 1, now_ms) : now_ms;
    const std::uint64_t n = count_.load(std::memory_order_relaxed);
    from_[n % kKept].store(from_ms, std::memory_order_relaxed);
    to_[n % kKept].store(now_ms, std::memory_order_relaxed);
    count_.store(n + 1, std::memory_order_release);
    running_from_.store(0, std::memory_order_release);
}

std::optional<bool> PositionWrites::between(std::uint64_t a_ms, std::uint64_t b_ms) const {
    // The oldest slots are left alone: the tick may be writing over them.
    constexpr std::uint64_t kSpare = 16;
    // A pass still writing may write either.
    const std::uint64_t running = running_from_.load(std::memory_order_acquire);
    if (running != 0 && running - 1 <= b_ms) return true;
    const std::uint64_t n = count_.load(std::memory_order_acquire);
    if (n == 0) return std::nullopt;
    const std::uint64_t lo = n > kKept - kSpare ? n - (kKept - kSpare) : 0;
    auto to_at = [&](std::uint64_t k) { return to_[k % kKept].load(std::memory_order_relaxed); };
    // The passes run one after another: the first that ended at a_ms or later.
    std::uint64_t first = lo, last = n;
    while (first < last) {
        const std::uint64_t mid = first + (last - first) / 2;
        if (to_at(mid) < a_ms)
            first = mid + 1;
        else
            last = mid;
    }
    std::optional<bool> out;
    if (first == n)
        out = false;
    else if (from_[first % kKept].load(std::memory_order_relaxed) <= b_ms)
        out = true;
    else if (first != lo)
        out = false;
    if (count_.load(std::memory_order_acquire) - n > kSpare) return std::nullopt;
    return out;
}

std::unordered_map<CheckType, double> PlayerCheckData::vl_map_snapshot() const {
    std::unordered_map<CheckType, double> out;
    for (std::size_t i = 0; i < kCheckCount; ++i)
        if (vl[i] > 0.0) out.emplace(kAllChecks[i], vl[i]);
    return out;
}

void PlayerCheckData::note_write_hold(std::uint64_t from_ms, std::uint64_t to_ms) {
    write_hold = {std::max<std::uint64_t>(from_ms, 1), to_ms};
    // What held at the latest read: a hold told after it, begun or ended,
    // still held then what was queued from its start before it. Keyed on the
    // read's count, not its millisecond, one that ended just before the read
    // in the same millisecond is left out, and one that ended just after is
    // in. A hold's end is told too, so one begun before the read is seen.
    if (held_at_read_mark != reads) {
        held_at_read_ms = 0;
        held_at_read_until_ms = 0;
        held_at_read_mark = reads;
    }
    const std::uint64_t from = write_hold.from_ms;
    if (from <= last_packet_ms) {
        held_at_read_ms = held_at_read_ms == 0 ? from : std::min(held_at_read_ms, from);
        held_at_read_until_ms = std::max(held_at_read_until_ms, to_ms);
    }
    if (to_ms == 0) return;
    // Kept while what it held may still wait for the blow's wait after it.
    auto* const ended = write_holds_ended.data();
    std::size_t n = 0;
    for (std::size_t i = 0; i < n_write_holds_ended; ++i)
        if (ended[i].to_ms + kUnheardBlowMs >= to_ms) ended[n++] = ended[i];
    if (n == kWriteHoldsKept) {
        // Full of live ones: the two next to each other that ended nearest
        // in time hold as one until the later end, which keeps what either
        // held held, a little longer at most.
        std::size_t best = 0;
        for (std::size_t i = 1; i + 1 < n; ++i)
            if (ended[i + 1].to_ms - ended[i].to_ms < ended[best + 1].to_ms - ended[best].to_ms)
                best = i;
        ended[best] = {std::min(ended[best].from_ms, ended[best + 1].from_ms),
                       std::max(ended[best].to_ms, ended[best + 1].to_ms)};
        for (std::size_t i = best + 1; i + 1 < n; ++i) ended[i] = ended[i + 1];
        --n;
    }
    ended[n++] = write_hold;
    n_write_holds_ended = static_cast<std::uint8_t>(n);
}

void PlayerCheckData::void_unwritten_knockbacks(std::uint64_t now_ms) {
    for (const PendingKnockback& k : pending_knockbacks) {
        if (k.written) continue;
        while (voided_knockbacks.size() >= 8) voided_knockbacks.pop_front();
        PendingKnockback voided = k;
        voided.registered_ms = now_ms;
        voided_knockbacks.push_back(voided);
    }
}

bool PlayerCheckData::take_voided_knockback(const tx::Velocity& v, std::uint64_t now_ms) {
    std::erase_if(voided_knockbacks, [&](const PendingKnockback& k) {
        return now_ms > k.registered_ms && now_ms - k.registered_ms > 30000;
    });
    const auto it = std::ranges::find_if(voided_knockbacks,
                                         [&](const PendingKnockback& k) { return k.sent_as(v); });
    if (it == voided_knockbacks.end()) return false;
    voided_knockbacks.erase(it);
    return true;
}

void PlayerCheckData::reset_on_teleport(std::string_view world_name, const types::Location& at) {
    const bool same_world = *world == world_name;
    if (!same_world) {
        world = std::make_shared<const std::string>(world_name);
        clear_box_history();
        transactions.clear_on_world_or_respawn();
        flight_revoked = false;
        window_open = false;
        window_open_ms = 0;
        last_held_slot.reset();
        held_slot_change_pending = false;
    } else {
        transactions.invalidate_pending_velocities();
    }
    // Position.
    last_safe_location = at;
    location = at;
    last_ground_location = at;
    pending_teleport = at;
    motion = {0.0, 0.0, 0.0};
    // Teleport graces.
    setback_grace_ticks = std::max<std::uint32_t>(setback_grace_ticks, 10);
    teleport_grace_ticks = 10;
    teleport_confirmed = true;
    teleport_unanswered = true;
    // Digging.
    active_dig_pos.reset();
    dig_block_id.reset();
    dig_started_ms.reset();
    dig_started_tick.reset();
    bed_dig_pos.reset();
    last_bed_dig_a.reset();
    last_bed_dig_b.reset();
    ignored_dig_start.reset();
    dig_haste_level = 0;
    dig_fatigue_level = 0;
    air_ticks = 0;
    ground_ticks = 0;
    dig_air_ticks = 0;
    dig_ticks = 0;
    dig_progress = 0.0;
    dig_airborne = dig_in_water = bed_dig_flagged = bed_dig_clear = false;
    break_times.clear();
    // Timer and packet order.
    timer_balance_ms = std::min(timer_balance_ms, -150.0);
    timer_burst_score = 0.0;
    timer_lag_allowance_ms = 0.0;
    timer_lag_allowance_until_ms = 0;
    timer_catchup_until_ms = 0;
    timer_catchup_moves = 0;
    fast_dup_gain_ms = 0;
    fast_dup_gain = 0.0;
    dup_skip_streak = 0;
    timer_dup_skip_ms.reset();
    last_free_dup_skip_ms.reset();
    fast_dup_pose_ms.reset();
    pending_post_packet_ms.reset();
    duplicate_pose_packet = use_after_fast_dup = move_since_tick_end = false;
    last_move_interval_ms = 50;
    move_packet_times.clear();
    post_packet_buffer = 0.0;
    pending_post_tick = 0;
    inventory_move_buffer = 0.0;
    duplicate_slot_buffer = 0.0;
    // Prediction.
    last_motion_y = 0.0;
    sprint_changed_tick = 0;
    last_clean_h_speed = last_h_speed = idle_offset = split_step_accum = 0.0;
    next_motion = {0.0, 0.0, 0.0};
    n_edge_ties = 0;
    forget_unsent_ticks();
    fall_velocity = 0.0;
    item_use_started_ms = 0;
    ice_grace_ticks = 0;
    split_step_window = 0;
    ice_ticks = idle_ticks = attacks_since_move = own_place_assists = own_place_rises = 0;
    entity_push_grace_ticks = 0;
    ceiling_hint = potion_fall_active = sprint_attacked = next_motion_valid = false;
    was_sprinting = collided_horizontally = was_in_water = was_in_lava = was_in_web = false;
    was_on_ice = attacked_since_move = false;
    last_move_without_position = last_move_without_position_b = false;
    using_item = item_use_timed = false;
    next_on_ground = at.on_ground;
    setback_kinematics_snapshot.reset();
    cancelled_places.clear();
    held_refusal_ticks = 0;
    refused_breaks.clear();
    // A block others placed into the box stays one the client may walk out
    // through while the box at the new spot still reaches into its cell (a
    // setback often puts the box back where it stood).
    std::erase_if(placed_in_box, [&](const types::BlockPos& c) {
        return !same_world || !box_in_cell(at, 1.8, c);
    });
    // Movement buffers.
    landing_spoof_buffer = phase_buffer = motion_buffer = knockback_miss_buffer = 0.0;
    ground_spoof_buffer = omni_sprint_buffer = no_slow_move_buffer = noslow_buffer = 0.0;
    keep_sprint_buffer = silent_rotation_buffer = 0.0;
    // Knockback.
    pending_knockbacks.clear();
    pending_vertical_kbs.clear();
    confirmed_knockbacks.clear();
    consumed_knockbacks.clear();
    knockback_grace_ticks = knockback_hold_ticks = 0;
    knockback_h_remaining = knockback_v_remaining = 0.0;
    knockback_matched = false;
    // Attacks and aim.
    combat.reset_on_teleport();
    last_look_change.reset();
    look_changed = false;
    last_dyaw = last_dpitch = 0.0F;
}

}  // namespace orvane::anticheat
