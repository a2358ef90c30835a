// PlayerCheckData: everything the anticheat remembers about one online player
// between two packets. A plain aggregate read and written by the checks under
// the player's mutex; the engine creates it on join and drops it on quit.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/anticheat/aabb.hpp"
#include "orvane/anticheat/check.hpp"
#include "orvane/anticheat/collision.hpp"
#include "orvane/anticheat/findings.hpp"
#include "orvane/anticheat/medium.hpp"
#include "orvane/anticheat/mouse_step.hpp"
#include "orvane/anticheat/ring.hpp"
#include "orvane/anticheat/transaction.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/types/position.hpp"

namespace orvane::anticheat {

using SharedName = std::shared_ptr<const std::string>;

struct PendingKnockback {
    double velocity_x = 0.0, velocity_y = 0.0, velocity_z = 0.0;
    double horizontal_speed = 0.0;
    std::uint64_t registered_ms = 0;
    std::uint32_t misses = 0;
    std::uint32_t grace_ticks = 0;
    // Never superseded, dropped last from a full queue, matched more loosely.
    bool explosion = false;
    // Its velocity's ping went out: the client hears of it before any later packet.
    bool written = false;

    // The velocity packet this blow went out as, to the precision it is sent at.
    bool sent_as(const tx::Velocity& v) const {
        return std::abs(velocity_x - v.x) < 0.001 && std::abs(velocity_y - v.y) < 0.001 &&
               std::abs(velocity_z - v.z) < 0.001;
    }
};

struct PendingVerticalKb {
    double velocity_y = 0.0;
    std::uint32_t ticks_left = 0;
    bool explosion = false;
};

// The 0.6 x 1.8 box standing at `at`.
Aabb player_box(const types::Location& at);

// One line each: a move writes the newest and reads the oldest, both cold by
// then. The box is the player's at the location, so it is not kept.
struct alignas(64) AabbSample {
    SharedName world;
    std::uint64_t time_ms = 0;
    types::Location location;

    Aabb aabb() const { return player_box(location); }
};

// Records the combat and world checks keep; their layouts belong to them.
// A doubtful placement, judged again from the next move's look.
struct PendingScaffoldPlace {
    Aabb target_box;
    Vec3 face_center;
    Vec3 block_center;
    double side_threshold = 0.0;
    std::uint64_t at_ms = 0;
    std::array<std::int32_t, 3> normal{};
    bool full_cube_support = false;
};
// An attack that missed the box or the view, judged by the next look.
struct PendingAttackLook {
    std::vector<Aabb> boxes;
    std::uint64_t at_ms = 0;
    float yaw = 0.0F, pitch = 0.0F;
    bool hitbox_missed = false;
    bool outside_fov = false;
};
// A doubtful bed dig start, settled by the next move's look.
struct PendingBedBreak {
    types::BlockPos pos;
    std::uint64_t at_ms = 0;
    std::string detail_en;
    std::string detail_zh;
    Vec3 eye;
    double vl = 2.5;
    bool facing_kind = false;
};
struct AttackTarget {
    std::uint32_t entity_id = 0;
    std::uint64_t client_tick = 0;
    std::uint64_t at_ms = 0;
    Aabb box;
};

// Fields only the combat and world checks read and write. The engine resets,
// bleeds and copies them; the checks own their meaning.
struct CombatWorldState {
    // Bled by the decay pass every tick: kept together.
    double reach_buffer = 0.0;
    double hitbox_buffer = 0.0;
    double fov_buffer = 0.0;
    double wall_attack_buffer = 0.0;
    double multi_target_buffer = 0.0;
    double autoclicker_buffer = 0.0;
    double autoclicker_pattern_buffer = 0.0;
    double fastbreak_buffer = 0.0;
    double scaffold_buffer = 0.0;
    double autoclicker_variance_buffer = 0.0;
    double swing_buffer = 0.0;
    double silent_snap_buffer = 0.0;
    double look_desync_buffer = 0.0;
    double silent_vreturn_buffer = 0.0;
    double aim_lock_buffer = 0.0;
    double aim_lock_hold = 0.0;
    double snap_stop_buffer = 0.0;
    double switch_aura_buffer = 0.0;
    double autoblock_buffer = 0.0;
    double inv_attack_buffer = 0.0;
    double aim_gcd_buffer = 0.0;
    double aim_constant_buffer = 0.0;
    double head_snap_buffer = 0.0;
    std::uint64_t last_target_id = ~std::uint64_t{0};
    std::uint64_t autoclicker_last_flag_ms = 0;
    std::optional<PendingScaffoldPlace> staged_scaffold_place;
    // Read or written by every move, after the flag of the placement above:
    // kept together, the big records' flags at their ends.
    std::vector<AttackTarget> tick_targets;
    std::deque<PendingScaffoldPlace> pending_scaffold_places;
    std::uint64_t last_attack_ms = 0;
    std::uint64_t attack_tick = 0;
    std::uint64_t pending_look_check_tick = 0;
    std::uint8_t rotation_history_next = 0;
    std::uint8_t rotation_history_len = 0;
    std::optional<PendingBedBreak> pending_bed_break;
    std::optional<PendingAttackLook> pending_attack_look;
    struct WideAngleAttack {
        std::uint64_t client_tick = 0;
        std::array<float, 4> look_and_direction{};
        float angle = 0.0F;
        std::uint32_t target = 0;
    };
    std::optional<WideAngleAttack> wide_angle_attack;
    std::optional<std::tuple<std::pair<double, double>, std::uint32_t, double>> aim_track_sample;
    std::optional<std::tuple<std::uint64_t, std::pair<float, float>, std::uint64_t>>
        off_angle_attack;
    std::optional<double> prev_rotation;
    struct RotationSample {
        float yaw = 0.0F, pitch = 0.0F;
        std::uint64_t client_tick = 0;
    };
    std::array<RotationSample, 8> rotation_history{};
    std::optional<double> mouse_quantum;
    Ring<std::pair<float, float>, 20> rotation_steps;  // |dyaw|, |dpitch| of the last moves
    std::optional<AttackTarget> current_target;
    std::deque<std::uint64_t> click_times;
    std::deque<std::pair<std::uint64_t, std::uint64_t>> click_ticks;
    std::deque<std::uint16_t> click_tick_intervals;
    std::optional<std::uint64_t> last_click_tick;
    // Stale moves read after the server's stall, while its teleport was
    // pending: ticks of the client's that the move count leaves out.
    std::uint64_t stale_ticks = 0;
    std::uint64_t last_swing_ms = 0;
    // The client tick of the last swing, and whether it went with a dig.
    std::uint64_t last_swing_tick = 0;
    bool last_swing_digging = false;
    bool swung = false;
    std::uint64_t last_attack_server_tick = 0;
    std::optional<std::pair<float, float>> attack_look_sample;
    // Rotation and aim analysis.
    std::uint64_t snap_tick = 0;
    std::uint64_t snap_ms = 0;
    float snap_from_yaw = 0.0F, snap_from_pitch = 0.0F, snap_angle = 0.0F;
    float attack_look_yaw = 0.0F;
    float attack_look_pitch = 0.0F;
    float attack_look_angle = 0.0F;
    std::uint64_t silent_vreturn_ms = 0;
    std::optional<std::uint32_t> snap_back_target;
    std::uint64_t last_killaura_finding_ms = 0;
    std::uint64_t attack_suppressed_until_ms = 0;
    std::uint64_t aim_constant_ms = 0;
    Ring<double, kMaxStepSamples> aim_errors;
    // Attack history of the reach and kill-aura checks.
    std::uint64_t miss_counted_move = ~std::uint64_t{0};
    std::uint64_t last_attack_move = 0;
    std::optional<AttackTarget> previous_target;
    // Digging: how the last digs ended, read by the bed check.
    std::optional<std::pair<types::BlockPos, std::uint64_t>> last_cancelled_dig;
    std::optional<std::pair<types::BlockPos, std::uint64_t>> last_flagged_break;
    std::optional<std::pair<types::BlockPos, std::uint64_t>> rejected_dig_start;
    // The last dig that broke or finished a block without a finding.
    std::optional<std::pair<types::BlockPos, std::uint64_t>> last_clean_dig;

    // Each beside the fields above, so a check's buffer is reset where it is declared.
    // A server teleport or setback: what was staged, tracked or counted at the old spot goes.
    void reset_on_teleport();
    // An operator's reset of the violations: the buffers and what was staged for judging.
    void reset_violations();
    // One tick of the decay pass: every buffer bleeds by its own step.
    void bleed_tick();
    // What the checks staged for judging on the next moves: a respawn drops it too.
    void drop_staged();
};

// The ticks in a row a client may send without a position.
inline constexpr std::size_t kUnsentRunTicks = 19;
// The other motions a tick held at a sneaking edge may have left, at most.
inline constexpr std::size_t kEdgeTies = 2;

// How much older than the attack a fighter's view of its target may be when
// the server itself served the fighter's connection nothing in between: a
// client that has heard nothing for 30 s has dropped the connection by its
// own read timeout.
inline constexpr std::uint64_t kStalledViewMs = 30000;
// A blow whose ping the client has not answered yet, sent at most this long
// ago: its moves until the answer may all come before it read the velocity
// (its stream stalled, or the packet waited behind others), so they say
// nothing of the blow. Once answered, the blow is judged as a confirmed one.
inline constexpr std::uint64_t kUnheardBlowMs = 1500;
// The ended holds of the server's own writes a player's record keeps.
inline constexpr std::size_t kWriteHoldsKept = 8;

// The server's own writes to a player holding back what it queued from
// `from` on, until `to` (0: still held).
struct WriteHold {
    std::uint64_t from_ms = 0;
    std::uint64_t to_ms = 0;
};

// The packets the server reads within this of the first after a gap are of
// the burst the gap held back.
inline constexpr std::uint64_t kBurstReadMs = 150;
// How old a stalled view the full box history still holds; older ones are
// read from the box tail.
inline constexpr std::uint64_t kRecentStalledViewMs = 2000;
// The box history kept for a lag compensation: its window and anchor, from
// as far back as a recent stalled view.
constexpr std::uint64_t box_history_ms(std::uint64_t lag_compensation_ms) {
    return (lag_compensation_ms > 600 ? lag_compensation_ms : 600) + kRecentStalledViewMs;
}
// Two samples a tick of the longest history kept.
inline constexpr std::size_t kBoxHistorySamples = 120;
// The tail keeps what leaves the box history for as long as the oldest
// stalled view and its window, the last read before each of the tracker's
// passes: it wrote a target's position to its viewers once a tick.
inline constexpr std::uint64_t kBoxTailMs = 2000 + kStalledViewMs;
inline constexpr std::size_t kBoxTailSamples = kBoxTailMs / 50 + 1;
struct BoxTailSample {
    double x = 0.0, y = 0.0, z = 0.0;
    std::uint64_t time_ms = 0;
};

// When the tracker's passes wrote the players' places to their viewers, in
// engine ms, the newest kept: written by the tick, read by the moves' workers.
class PositionWrites {
public:
    static constexpr std::size_t kKept = 256;
    // A pass begun and ended; one at a time.
    void begin(std::uint64_t now_ms);
    void end(std::uint64_t now_ms);
    // Whether a pass ran between a place read at a_ms and the next read at
    // b_ms, so that it may have written the first; none where the passes kept
    // do not reach back to a_ms.
    std::optional<bool> between(std::uint64_t a_ms, std::uint64_t b_ms) const;

private:
    std::array<std::atomic<std::uint64_t>, kKept> from_{};
    std::array<std::atomic<std::uint64_t>, kKept> to_{};
    std::atomic<std::uint64_t> count_{0};
    std::atomic<std::uint64_t> running_from_{0};  // one more than the running pass's start
};

// The motion and ground state a tick sent without a position started with,
// and the yaw it moved at.
struct UnsentStart {
    double vx = 0.0, vy = 0.0, vz = 0.0;
    bool on_ground = false;
    float yaw = 0.0F;
    bool operator==(const UnsentStart&) const = default;
};

// An own break the server put back: air on the client until the block
// reaches it.
struct RefusedBreak {
    types::BlockPos pos;
    std::uint64_t at_ms = 0;
    bool entered = false;  // the box went into the hole while the client saw air
    bool operator==(const RefusedBreak&) const = default;
};

// The blocks read round the player's last move that went nowhere, with the
// lookup's stamp before the read: while he stays and the stamp holds, a new
// read would find the same. So would the medium and the encasing his moves
// find in them, asked the same: kept with what they were asked until the
// next read.
struct StillBlocks {
    struct MediumRead {
        Aabb box;
        bool on_ground = false;
        std::int32_t protocol = 0;
        MediumInfo found;
    };
    struct EncasedRead {
        double x = 0, y = 0, z = 0, height = 0;
        std::int32_t protocol = 0;
        bool found = false;
    };

    // detect_medium and is_cached_body_encased of `cache`.
    const MediumInfo& medium_of(const Aabb& box, bool on_ground, std::int32_t protocol);
    bool encased_at(const types::Location& at, double height, std::int32_t protocol);

    world::BlocksStamp stamp;  // empty: none to go by
    std::string world;
    Aabb region{};
    LocalWorldCache cache;
    std::optional<MediumRead> medium;
    std::optional<EncasedRead> encased;
};

// The blocks read round the player's last move that went somewhere, the cells
// they cover and the lookup's stamp before the read: a walker's next move
// mostly sweeps the same cells, and while the stamp holds a new read of them
// would find the same.
struct MovedBlocks {
    world::BlocksStamp stamp;  // empty: none to go by
    std::string world;
    LocalWorldCache::Cells cells;
    LocalWorldCache cache;
};

// The recent movement packet times, oldest first, at most 81 (the Timer keeps
// 80 after each push). What the Timer asks of them on every move is kept as
// they change instead of walked for: where the run of gaps of at most
// `kMoveRunGapMs` ending at the newest time starts, and whether any time is
// older than the one before it. While none is, the times are sorted and a
// window's edge is found by looking at the few times next to it; a clock that
// went back falls back to a walk until the time that went back has left.
class MovePacketTimes {
public:
    static constexpr std::uint64_t kMoveRunGapMs = 149;

    struct Run {
        std::size_t count = 0;
        std::uint64_t oldest = 0;  // the run's first time, when count > 0
    };

    std::size_t size() const { return times_.size(); }
    bool empty() const { return times_.empty(); }
    std::uint64_t front() const { return times_.front(); }
    std::uint64_t back() const { return times_.back(); }
    std::uint64_t operator[](std::size_t i) const { return times_[i]; }

    void push_back(std::uint64_t t);
    void pop_front();
    // Replaces the newest time (there is one).
    void set_back(std::uint64_t t);
    void clear();

    // How many times lie at most `window` ms before `reference` (or after it).
    std::size_t count_within(std::uint64_t reference, std::uint64_t window) const;
    // The run ending at the newest time, cut at the first time (going back from
    // the newest) more than `window` ms before `reference`.
    Run run_within(std::uint64_t reference, std::uint64_t window) const;

private:
    static constexpr std::size_t kCapacity = 81;
    Ring<std::uint64_t, kCapacity> times_;
    std::uint64_t first_ = 0;  // index of the front among all times pushed since the last clear
    // Indexes (as `first_`) where the runs of the newest and of the one before it start.
    std::uint64_t run_start_ = 0;
    std::uint64_t prev_run_start_ = 0;
    std::size_t descents_ = 0;  // neighbours whose newer time is below the older
};

struct PlayerCheckData {
    PlayerCheckData(const common::Uuid& uuid, std::string name, std::string_view world,
                    const types::Location& location, std::uint8_t game_mode);

    static constexpr std::uint8_t kNoAnswerGrace = 0xFF;

    // Every move reads and writes most of what comes first, down to the combat
    // state's rotation steps: kept on as few cache lines as hold it, since each
    // line is a miss by the player's next move. What is read far less often
    // follows.

    // Timer and movement-packet timing.
    MovePacketTimes move_packet_times;
    double timer_balance_ms = -150.0;
    double timer_lag_allowance_ms = 0.0;
    std::optional<std::uint64_t> last_move_packet_ms;
    std::uint64_t timer_lag_allowance_until_ms = 0;
    // A catch-up after a long gap: the move before the gap and the balance
    // then, the moves counted since, and until when the run is held against
    // the time that passed.
    double timer_catchup_balance_ms = 0.0;
    std::uint64_t timer_catchup_from_ms = 0;
    std::uint64_t timer_catchup_until_ms = 0;
    std::uint32_t timer_catchup_moves = 0;
    // The player's reads counted: what the server notes of him is ordered
    // against them by this, in the same millisecond too.
    std::uint32_t reads = 0;
    // Until when what is read is the backlog of the server's own latest stall
    // (0: none), asked by every move; the stall itself is kept further on.
    std::uint64_t timer_backlog_until_ms = 0;
    std::uint64_t last_packet_ms = 0;  // the player's clock
    std::optional<std::uint64_t> timer_dup_skip_ms;
    std::optional<std::uint64_t> last_free_dup_skip_ms;
    std::optional<std::uint64_t> fast_dup_pose_ms;
    std::uint8_t dup_skip_streak = 0;
    std::uint64_t fast_dup_gain_ms = 0;
    double fast_dup_gain = 0.0;
    std::uint64_t last_move_interval_ms = 50;
    std::uint64_t last_position_packet_ms = 0;
    std::uint64_t client_tick_count = 0;
    // The move that answered a teleport or setback, a world change or the first move.
    std::optional<std::uint64_t> last_position_reset_ms;
    std::uint64_t last_accepted_move_ms = 0;
    std::uint64_t last_clean_move_ms = 0;

    // Position.
    SharedName world;
    std::uint32_t protocol_version = 47;
    std::uint8_t game_mode = 0;
    types::Location location;
    std::optional<types::Location> last_safe_location;
    std::array<double, 3> motion{};
    // The world of box_tail's samples.
    SharedName box_tail_world;
    // The tracker's passes of his engine, which key the tail on what they wrote.
    std::shared_ptr<const PositionWrites> position_writes;
    std::deque<PendingKnockback> pending_knockbacks;

    // Ping.
    bool ping_known = false;
    std::uint64_t ping_sample_count = 0;
    std::uint64_t ping_samples_checked = 0;
    std::uint32_t ping_ms = 0;

    // Ground tracking.
    std::uint32_t air_ticks = 0;
    std::uint32_t ground_ticks = 0;
    types::Location last_ground_location;

    // Teleports, exemptions and flags.
    std::optional<types::Location> pending_teleport;
    // Targets of earlier teleports still unanswered, oldest first (at most 4):
    // a client reads them in order and answers each before the pending one.
    // With none pending, the join spawn of a client that answers it by a move.
    std::vector<types::Location> unanswered_teleports;
    // Where the move a setback undid put the client, until the setback is sent:
    // its stale moves go on from there.
    std::optional<types::Location> set_back_from;
    bool duplicate_pose_packet = false;
    bool use_after_fast_dup = false;
    bool has_moved = false;
    bool teleport_confirmed = false;
    // A server teleport the client has not answered yet: what it answers before
    // that, it took before the teleport, which discards its motion.
    bool teleport_unanswered = false;
    bool exempt = false;
    bool alerts_enabled = false;
    bool allow_flight = false;
    bool flying = false;

    // Movement state.
    std::uint64_t sprint_changed_tick = 0;
    std::uint64_t sneak_changed_ms = 0;
    double last_clean_h_speed = 0.0;
    double last_h_speed = 0.0;
    bool sprinting = false;
    bool sneaking = false;
    bool ceiling_hint = false;
    std::uint8_t ice_ticks = 0;

    // Prediction carry-over.
    bool potion_fall_active = false;
    double idle_offset = 0.0;
    std::uint8_t idle_ticks = 0;
    // The starts of the last ticks sent without a position, the latest first:
    // their moves reach the server with the next position (as many as the run
    // below holds, at most two).
    std::array<UnsentStart, 2> unsent_starts{};
    // The whole run of ticks sent without a position since the last one: the
    // first one's start, each one's yaw and their count. A client sends its
    // position at least every 20 ticks, so a longer run keeps no yaws.
    UnsentStart unsent_first{};
    std::array<float, kUnsentRunTicks> unsent_yaws{};
    std::uint8_t unsent_run = 0;
    // Whether every tick of that run started on the ground with no motion
    // along it: a stand, which leaves nothing unseen to rise by.
    bool unsent_stood = false;
    // How far a client sending no position drifted since its last one, had it
    // let go of its keys, and its motion then.
    std::array<double, 2> unsent_drift{};
    std::array<double, 2> unsent_drift_motion{};
    std::uint32_t ice_grace_ticks = 0;

    // Attacks and decay bookkeeping.
    std::uint8_t attacks_since_move = 0;
    bool sprint_attacked = false;
    std::optional<std::pair<std::pair<float, float>, std::uint64_t>> last_look_change;

    // Suspicion buffers of the movement checks.
    double landing_spoof_buffer = 0.0;
    std::optional<std::array<double, 5>> setback_kinematics_snapshot;
    std::uint8_t own_place_assists = 0;
    std::uint8_t own_place_rises = 0;

    // Prediction state and buffers.
    double last_motion_y = 0.0;
    std::array<double, 3> next_motion{};
    // The horizontal motions a tick may have left that its move does not
    // show (other inputs a sneaking edge held, or the ground's friction after
    // a blow in the first tick after a teleport), each as likely as
    // `next_motion`'s, as offsets from it.
    std::array<std::array<double, 2>, kEdgeTies> edge_ties{};
    std::uint8_t n_edge_ties = 0;
    std::uint8_t entity_push_grace_ticks = 0;
    double fall_velocity = 0.0;
    double omni_sprint_buffer = 0.0;
    double no_slow_move_buffer = 0.0;
    double keep_sprint_buffer = 0.0;
    std::uint64_t item_use_started_ms = 0;
    std::optional<std::uint16_t> last_held_slot;
    bool next_motion_valid = false;
    bool was_sprinting = false;
    bool next_on_ground = false;
    bool collided_horizontally = false;
    bool was_in_water = false;
    bool was_in_lava = false;
    bool was_in_web = false;
    bool was_on_ice = false;
    bool attacked_since_move = false;
    bool last_move_without_position = false;
    bool last_move_without_position_b = false;
    bool using_item = false;
    bool item_use_timed = false;
    bool held_slot_change_pending = false;

    // Windows and the post-packet order.
    bool window_open = false;
    std::uint8_t window_id = 0;
    std::uint64_t window_open_ms = 0;
    std::uint64_t inventory_move_tick = 0;
    std::uint64_t last_move_processed_ms = 0;
    bool move_since_tick_end = false;
    std::optional<std::uint64_t> pending_post_packet_ms;
    std::uint64_t pending_post_tick = 0;
    std::uint64_t last_post_counted_tick = 0;
    std::uint64_t last_transaction_freeze_ms = 0;

    // Look bookkeeping kept by the look updates.
    bool look_changed = false;
    float last_dyaw = 0.0F;
    float last_dpitch = 0.0F;

    // Transactions and confirmed knockback.
    std::deque<PendingKnockback> confirmed_knockbacks;      // at most 8
    std::deque<std::array<double, 4>> consumed_knockbacks;  // x, y, z, engine ms; kept 1000 ms

    // A Timer finding made in a server stall's grace, and until when it may
    // wait for the grace to end.
    std::optional<WorldFinding> timer_held;
    std::uint64_t timer_held_until_ms = 0;

    // Digging: what every move looks at.
    std::optional<types::BlockPos> active_dig_pos;
    std::optional<std::uint64_t> dig_started_ms;
    std::uint32_t nuker_break_count = 0;
    std::uint32_t nuker_burst_count = 0;

    // What the decay pass counts down and bleeds every tick, for every player,
    // together on a few cache lines (the combat state's own buffers follow).
    std::uint32_t exempt_ticks = 5;
    std::uint32_t setback_grace_ticks = 0;
    std::uint32_t movement_exempt_ticks = 0;
    std::uint32_t flight_revoked_ticks = 0;
    std::uint32_t teleport_grace_ticks = 0;
    std::int32_t timer_grace_ticks = 0;
    std::int32_t split_step_window = 0;
    bool flight_revoked = false;
    // The moves read since a teleport's answer while the grace it left till
    // the next tick holds; kNoAnswerGrace for any other grace.
    std::uint8_t answer_grace_moves = kNoAnswerGrace;
    double split_step_accum = 0.0;
    std::uint64_t last_vl_decay_tick = 0;
    double timer_burst_score = 0.0;
    double phase_buffer = 0.0;
    double motion_buffer = 0.0;
    double knockback_miss_buffer = 0.0;
    double ground_spoof_buffer = 0.0;
    double noslow_buffer = 0.0;
    double duplicate_slot_buffer = 0.0;
    double inventory_move_buffer = 0.0;
    double post_packet_buffer = 0.0;
    double silent_rotation_buffer = 0.0;

    // Potion effects: level is amplifier + 1, 0 none.
    std::uint8_t speed_level = 0;
    std::uint8_t jump_boost_level = 0;
    std::uint8_t slowness_level = 0;
    std::uint8_t haste_level = 0;
    std::uint8_t mining_fatigue_level = 0;
    std::uint8_t levitation_level = 0;
    std::uint8_t slow_falling_level = 0;
    std::uint32_t speed_ticks = 0;
    std::uint32_t jump_boost_ticks = 0;
    std::uint32_t slowness_ticks = 0;
    std::uint32_t haste_ticks = 0;
    std::uint32_t mining_fatigue_ticks = 0;
    std::uint32_t levitation_ticks = 0;
    std::uint32_t slow_falling_ticks = 0;
    std::uint64_t mining_fatigue_since_ms = 0;
    std::uint64_t slowness_since_ms = 0;
    using QueuedEffect = std::optional<std::pair<std::uint8_t, std::uint32_t>>;
    QueuedEffect speed_pending;
    QueuedEffect jump_boost_pending;
    QueuedEffect haste_pending;

    // Knockback.
    double knockback_h_remaining = 0.0;
    double knockback_v_remaining = 0.0;
    std::uint32_t knockback_grace_ticks = 0;
    std::uint32_t knockback_hold_ticks = 0;
    bool knockback_matched = false;
    std::deque<PendingVerticalKb> pending_vertical_kbs;  // at most 6
    CombatWorldState combat;

    // Digging: the rest.
    std::optional<types::BlockPos> bed_dig_pos;
    std::optional<std::uint16_t> dig_block_id;
    std::optional<std::uint64_t> dig_started_tick;
    // Read in the server's stall backlog, the earliest the open dig's start
    // can have been sent: the move before the gap and a tick for each move
    // read since, before the start; 0 when it was read outside one.
    std::uint64_t dig_backlog_from_ms = 0;
    std::uint8_t dig_haste_level = 0;
    std::uint8_t dig_fatigue_level = 0;
    bool dig_airborne = false;
    bool dig_in_water = false;
    std::uint32_t dig_air_ticks = 0;
    std::uint32_t dig_ticks = 0;
    double dig_progress = 0.0;
    bool bed_dig_flagged = false;
    bool bed_dig_clear = false;
    std::uint64_t last_break_server_tick = 0;
    std::uint64_t last_break_client_tick = 0;
    std::uint64_t last_break_ms = 0;
    std::deque<std::uint64_t> break_times;
    std::optional<std::pair<types::BlockPos, std::uint64_t>> last_bed_dig_a;
    std::optional<std::pair<types::BlockPos, std::uint64_t>> last_bed_dig_b;
    std::optional<std::pair<types::BlockPos, std::uint64_t>> ignored_dig_start;

    // Timer, rarely read.
    // When the player joined: the client's silence before its first move
    // packet counts from here.
    std::optional<std::uint64_t> joined_ms;
    // When the join's spawn was told, just before its burst of chunks went out.
    std::optional<std::uint64_t> spawn_written_ms;
    std::optional<std::uint64_t> last_timer_flag_tick;
    std::uint64_t last_use_ms = 0;

    // Identity.
    common::Uuid uuid;
    std::string name;

    // Violation levels, indexed by check.
    std::array<double, kCheckCount> vl{};

    // What the walk does not read, off the lines it does: the server's own
    // stalls, stale moves after a teleport, placements and breaks, and the
    // transactions.
    // The server's own latest stall in reading this player, and a gap it
    // explains: from the move before it and the moves read since, its
    // backlog (read at once, sent at the pace of time).
    std::uint64_t server_stall_from_ms = 0;
    std::uint64_t server_stall_to_ms = 0;
    std::uint64_t timer_backlog_from_ms = 0;
    std::uint32_t timer_backlog_moves = 0;
    // How long before its read the move before the gap may have been made,
    // read itself in an earlier backlog of the same stall.
    std::uint32_t timer_backlog_carry_ms = 0;
    // An open backlog a gap not told as the server's held: until when it
    // was open (0: none held), and the gap, from the move before it.
    std::uint64_t timer_backlog_held_until_ms = 0;
    std::uint64_t timer_backlog_gap_from_ms = 0;
    std::uint32_t timer_backlog_gap_ms = 0;
    // When all the server had queued for the player had last gone out, after
    // the packet read before the latest gap in its reads (0: nothing since),
    // told as it read the first packet after the gap.
    std::uint64_t written_through_ms = 0;
    std::uint64_t written_told_ms = 0;
    // The server's latest hold of its own writes to the player: waiting on
    // his socket, or left in his queue past a turn's share.
    WriteHold write_hold{};
    // Where the client last was before the pending teleport, then each move it
    // sent on from there before it read the teleport; moves counted past the
    // answer's grace, and when the teleport was sent.
    std::optional<types::Location> stale_spot;
    std::uint32_t stale_moves_past_grace = 0;
    std::uint64_t teleport_sent_ms = 0;
    std::deque<std::pair<types::BlockPos, std::uint64_t>> cancelled_places;  // at most 16
    // The last refusal decided in the server's own read backlog, and the ticks
    // the placement may have waited there: the client stood on its block for
    // as many moves before it could hear of the refusal.
    std::uint64_t held_refusal_ms = 0;
    std::uint32_t held_refusal_ticks = 0;
    // Own placements: the client shows them at once, unlike those of others.
    std::deque<std::pair<types::BlockPos, std::uint64_t>> own_places;  // at most 16
    // Own placements into a cell whose break the client had not heard of yet:
    // the break's late air wipes the drawn block until the placement's own
    // block change comes, which may close around a box that fell meanwhile.
    std::deque<std::pair<types::BlockPos, std::uint64_t>> own_places_over_air;  // at most 16
    // Own breaks the server put back: air on the client for a round trip.
    std::deque<RefusedBreak> refused_breaks;  // at most 16
    // Cells another player filled while this box stood in them: the client
    // moves freely inside such a block until the box has left its cell.
    std::vector<types::BlockPos> placed_in_box;  // at most 8
    // The last position the client sent, and the newest change its answers
    // had shown it heard of when that position was read: after moves without
    // a position it may stand up to 0.03 off it, in a cell whose block came later.
    types::Location sent_at;
    std::uint64_t sent_heard_through_ms = 0;
    // Blows given before a respawn or teleport whose velocity was not yet
    // written, timed by the reset: the client takes them before the reset
    // and it wipes them, however late the worker writes them. At most 8.
    std::deque<PendingKnockback> voided_knockbacks;
    TransactionTracker transactions;

    // Box history, last: the history ring's count and head end it, beside the
    // slot's own fields a move reads.
    // Older positions than aabb_history's, in `box_tail_world`, oldest first.
    Ring<BoxTailSample, kBoxTailSamples> box_tail;
    // Oldest first, at most two a tick of the time kept, 40 to
    // kBoxHistorySamples (one more while a push trims it).
    Ring<AabbSample, kBoxHistorySamples + 1> aabb_history;

    // One sample of the box history with the default 1000 ms window.
    void push_position_sample(std::string_view world_name, const types::Location& at,
                              std::uint64_t now_ms) {
        push_position_sample_with_window(world_name, at, now_ms, 1000);
    }
    void push_position_sample_with_window(std::string_view world_name, const types::Location& at,
                                          std::uint64_t now_ms, std::uint64_t window_ms);
    // Moves a sample leaving aabb_history into box_tail.
    void keep_in_box_tail(const AabbSample& s, std::uint64_t now_ms);
    void clear_box_history() {
        aabb_history.clear();
        box_tail.clear();
    }
    // The checks whose level is above zero.
    std::unordered_map<CheckType, double> vl_map_snapshot() const;
    // Keeps the blows not yet written as voided by a reset made at now_ms.
    void void_unwritten_knockbacks(std::uint64_t now_ms);
    // True, and forgets it, where v is a voided blow written at most 30 s after its reset.
    bool take_voided_knockback(const tx::Velocity& v, std::uint64_t now_ms);
    // What every server teleport and setback forgets.
    void reset_on_teleport(std::string_view world_name, const types::Location& at);
    // Drops what the ticks sent without a position since the last one left.
    void forget_unsent_ticks() {
        unsent_run = 0;
        unsent_drift = unsent_drift_motion = {0.0, 0.0};
    }
    // How far the packets read at `now` run behind the time they are read:
    // after a long gap the client's moves come in a burst, a tick each, and
    // what comes among them was sent when the ticks before it were. The moves
    // since the gap against the time passed show it.
    std::uint64_t behind_after_gap_ms(std::uint64_t now_ms) const {
        if (timer_catchup_until_ms == 0 || now_ms > timer_catchup_until_ms) return 0;
        const std::uint64_t passed =
            now_ms > timer_catchup_from_ms ? now_ms - timer_catchup_from_ms : 0;
        const std::uint64_t ticks = 50ULL * timer_catchup_moves;
        return passed > ticks ? passed - ticks : 0;
    }
    // The client's tick that clicks, digs and breaks are counted by: stale
    // moves read after the server's stall count too, for what is read meanwhile.
    std::uint64_t client_tick() const { return client_tick_count + combat.stale_ticks; }
    // Whether clicks read at `now` are counted by the client's ticks: the
    // server's own stall, ended less than a second before, brought them in at once.
    bool clicks_by_ticks(std::uint64_t now_ms) const {
        return server_stall_to_ms != 0 && now_ms < server_stall_to_ms + 1000;
    }
    // Whether a packet read at `now` came in the server's own backlog or
    // within a tick of the end of its stall told last: the stall may have
    // held it back however short the gap before it was.
    bool read_in_server_stall(std::uint64_t now_ms) const {
        return in_server_backlog(now_ms) ||
               (server_stall_to_ms != 0 && now_ms >= server_stall_to_ms &&
                now_ms - server_stall_to_ms < 50);
    }
    // The server's own stall spans `then` to `now`, apart from less than
    // 150 ms at its two ends together: it read nothing of the player's between.
    bool server_read_late(std::uint64_t then, std::uint64_t now) const {
        const std::uint64_t lead = server_stall_from_ms > then ? server_stall_from_ms - then : 0;
        const std::uint64_t tail = now > server_stall_to_ms ? now - server_stall_to_ms : 0;
        return server_stall_to_ms > then && lead + tail < 150;
    }
    // A gap from `last` to `now` the server's own stall explains opens its
    // backlog: the moves read next came at once, whatever pace they were sent at.
    // A move before the gap that was read in the backlog before, of the
    // same stall, waited there too: it was made when the ticks of that
    // backlog's moves show, at most 150 ms before its read. A gap inside a
    // backlog still open, of the same stall, goes on with it where the ticks
    // since its own gap allow more: the moves read between were made in those
    // ticks. A gap the server has not told of yet holds the open backlog till
    // its window ends, for its stall told after to take the gap in.
    void open_server_backlog(std::uint64_t last, std::uint64_t now) {
        const std::uint64_t gap = now > last ? now - last : 0;
        const std::uint64_t until = now + std::min<std::uint64_t>(gap, 2500);
        const bool open = in_server_backlog(now);
        if (!server_read_late(last, now)) {
            timer_backlog_held_until_ms = open ? timer_backlog_until_ms : 0;
            timer_backlog_gap_from_ms = last;
            timer_backlog_gap_ms = static_cast<std::uint32_t>(std::min<std::uint64_t>(gap, 2500));
            timer_backlog_until_ms = 0;
            return;
        }
        timer_backlog_held_until_ms = 0;
        stalled_reads_ms += gap;
        constexpr std::uint64_t kMostCarryMs = 150;
        const std::uint64_t carry =
            std::min<std::uint64_t>(last - made_before_gap_ms(last, now), kMostCarryMs);
        if (open && server_read_late(timer_backlog_from_ms, now) &&
            backlog_slack_ms(now) > gap + carry) {
            timer_backlog_until_ms = std::max(timer_backlog_until_ms, until);
            return;
        }
        timer_backlog_from_ms = last;
        timer_backlog_moves = 0;
        timer_backlog_carry_ms = static_cast<std::uint32_t>(carry);
        timer_backlog_until_ms = until;
    }
    // The ticks the backlog opened last leaves at `now` past its moves.
    std::uint64_t backlog_slack_ms(std::uint64_t now) const {
        const std::uint64_t ticks =
            (now > timer_backlog_from_ms ? now - timer_backlog_from_ms : 0) +
            timer_backlog_carry_ms;
        const std::uint64_t used = 50ULL * timer_backlog_moves;
        return ticks > used ? ticks - used : 0;
    }
    // The server's stall, told since a gap held the backlog, spans the gap.
    void resume_server_backlog() {
        if (timer_backlog_held_until_ms == 0) return;
        const std::uint64_t to = timer_backlog_gap_from_ms + timer_backlog_gap_ms;
        if (!server_read_late(timer_backlog_gap_from_ms, to) ||
            !server_read_late(timer_backlog_from_ms, to))
            return;
        stalled_reads_ms += timer_backlog_gap_ms;
        timer_backlog_until_ms =
            std::max(timer_backlog_held_until_ms, to + std::uint64_t{timer_backlog_gap_ms});
        timer_backlog_held_until_ms = 0;
    }
    // For a packet of the burst read after a gap, when the server had last
    // written the player all it had queued, if a stall of its own spans
    // from then to `now`: the player, whose packets the server had not read
    // since, was sent nothing newer.
    std::optional<std::uint64_t> written_before_stall(std::uint64_t now_ms) const {
        if (written_through_ms == 0 || written_through_ms >= now_ms || now_ms < written_told_ms ||
            now_ms - written_told_ms > kBurstReadMs ||
            !server_read_late(written_through_ms, now_ms))
            return std::nullopt;
        return written_through_ms;
    }
    // Whether what is read at `now` was sent before the client heard of the
    // teleport still pending: the server's own stall, up to 30 s, has held
    // back all it sent since the teleport was written.
    bool teleport_unheard_in_stall(std::uint64_t now_ms) const {
        const std::uint64_t since = now_ms > teleport_sent_ms ? now_ms - teleport_sent_ms : 0;
        return pending_teleport.has_value() && since <= kStalledViewMs &&
               server_read_late(teleport_sent_ms, now_ms);
    }
    // Whether what is read at `now` may have been made before the client
    // heard of the teleport it has not answered: within the answer's grace,
    // or after it in the server's own stall.
    bool teleport_unheard(std::uint64_t now_ms) const {
        return pending_teleport && (teleport_grace_ticks != 0 || teleport_unheard_in_stall(now_ms));
    }
    // The grace a teleport's answer leaves till the next tick, if a grace was left.
    void leave_answer_grace() {
        setback_grace_ticks = setback_grace_ticks != 0 ? 1 : 0;
        answer_grace_moves = setback_grace_ticks != 0 ? 0 : kNoAnswerGrace;
    }
    // Counts the move read at `now` in the grace a teleport's answer left,
    // and ends the grace at it where it is of the server's own stall
    // backlog, past the move the client made in the tick of the answer: the
    // one tick would hold that burst whole, moves made seconds after it.
    void count_answer_grace_move(std::uint64_t now_ms) {
        constexpr std::uint8_t kAnswerTickMoves = 1;
        if (answer_grace_moves == kNoAnswerGrace || setback_grace_ticks != 1) return;
        if (answer_grace_moves >= kAnswerTickMoves && in_server_backlog(now_ms)) {
            setback_grace_ticks = 0;
            answer_grace_moves = kNoAnswerGrace;
        } else if (answer_grace_moves < kNoAnswerGrace - 1) {
            ++answer_grace_moves;
        }
    }
    // Whether what the server queued or wrote for the player at `at` may not
    // have reached him by `now`: its own writes to him held it back, still
    // or until at most `grace` ago, up to kStalledViewMs after `at`; he may
    // be reading his packets all the while.
    bool write_held(std::uint64_t at_ms, std::uint64_t now_ms, std::uint64_t grace_ms) const {
        if (now_ms < at_ms || now_ms - at_ms > kStalledViewMs) return false;
        // A blow is given just before its velocity is queued, at most a
        // millisecond of the engine's clock earlier.
        const auto holds = [&](const WriteHold& h) {
            return h.from_ms != 0 && at_ms + 1 >= h.from_ms &&
                   (h.to_ms == 0 || (at_ms <= h.to_ms && now_ms <= h.to_ms + grace_ms));
        };
        if (holds(write_hold)) return true;
        for (std::size_t i = 0; i < n_write_holds_ended; ++i)
            if (holds(write_holds_ended[i])) return true;
        return false;
    }
    // A hold of the server's own writes to the player begins (`to` 0) or ends.
    void note_write_hold(std::uint64_t from_ms, std::uint64_t to_ms);
    // Whether what is read at `now` is of the backlog opened last.
    bool in_server_backlog(std::uint64_t now_ms) const {
        return timer_backlog_until_ms != 0 && now_ms <= timer_backlog_until_ms;
    }
    // When the move before the gap was read, for a packet read at `now` as
    // the first after a gap of `least` up to kStalledViewMs that the
    // server's own stall explains: read ahead of the move that opens that
    // backlog, it waited out the same gap, made right after that move. A
    // client unserved for longer has dropped the connection by its own read
    // timeout.
    std::optional<std::uint64_t> ahead_of_server_backlog(std::uint64_t now_ms,
                                                         std::uint64_t least_ms) const {
        const std::uint64_t last = last_move_packet_ms.value_or(0);
        const std::uint64_t gap = now_ms > last ? now_ms - last : 0;
        if (last == 0 || gap < least_ms || gap > kStalledViewMs || !server_read_late(last, now_ms))
            return std::nullopt;
        return last;
    }
    // When the latest move of the backlog opened last was made, at a tick a
    // move from when the move before its gap was made.
    std::uint64_t backlog_move_made_ms() const {
        const std::uint64_t from = timer_backlog_from_ms > timer_backlog_carry_ms
                                       ? timer_backlog_from_ms - timer_backlog_carry_ms
                                       : 0;
        return from + 50ULL * timer_backlog_moves;
    }
    // When what is read at `now` was made: in the backlog opened last, by the
    // ticks of its moves since the move before the gap was made, if earlier
    // than its read; anything else at its read.
    std::uint64_t read_made_ms(std::uint64_t now_ms) const {
        return in_server_backlog(now_ms) ? std::min(now_ms, backlog_move_made_ms()) : now_ms;
    }
    // When the move read at `last`, before a gap to `now`, was made: one read
    // itself in the backlog opened before, of the same stall, at the tick its
    // place in that backlog shows, which may be well before its read; any
    // other at its read.
    std::uint64_t made_before_gap_ms(std::uint64_t last, std::uint64_t now) const {
        if (!in_server_backlog(last) || !server_read_late(timer_backlog_from_ms, now)) return last;
        return std::min(last, backlog_move_made_ms());
    }
    // How long before `now` the move read now may have been made, at most
    // `most`: one of the backlog the server's own read stall held back may
    // have waited since the move before the gap was read.
    std::uint64_t held_back_ms(std::uint64_t now_ms, std::uint64_t most) const {
        if (!in_server_backlog(now_ms)) return 0;
        return std::min(now_ms > timer_backlog_from_ms ? now_ms - timer_backlog_from_ms : 0, most);
    }
    // Whether a change made at `at` may not have reached the client by the
    // move read at `now`, one of the backlog the server's own read stall held
    // back: the client answers a ping as it handles it, so it may not have
    // heard of anything written after the newest ping it had answered, up to
    // `reach` back.
    bool unheard_in_backlog(std::uint64_t now_ms, std::uint64_t at_ms,
                            std::uint64_t reach_ms) const {
        return in_server_backlog(now_ms) && unheard_by_pings(now_ms, at_ms, reach_ms);
    }
    // The same for a packet read first after a gap the server's own stall
    // explains, ahead of the move that opens that backlog: it waited out the
    // gap as the moves after it did.
    bool unheard_in_or_ahead_of_backlog(std::uint64_t now_ms, std::uint64_t at_ms,
                                        std::uint64_t reach_ms) const {
        return (in_server_backlog(now_ms) || ahead_of_server_backlog(now_ms, 0).has_value()) &&
               unheard_by_pings(now_ms, at_ms, reach_ms);
    }
    // Whether the newest ping the client had answered went out before `at`,
    // as far as `reach` back.
    bool unheard_by_pings(std::uint64_t now_ms, std::uint64_t at_ms, std::uint64_t reach_ms) const {
        if (transactions.last_pong_ms == 0 || at_ms < transactions.heard_through_ms()) return false;
        return at_ms > now_ms ? at_ms - now_ms <= 100 : now_ms - at_ms <= reach_ms;
    }
    // The player's clock at `now`: the later of it and the last packet, stored
    // back; a packet of his is read.
    std::uint64_t clock(std::uint64_t now_ms) {
        ++reads;
        if (now_ms > last_packet_ms) last_packet_ms = now_ms;
        return last_packet_ms;
    }
    double& vl_of(CheckType c) { return vl[static_cast<std::size_t>(c)]; }
    // The bytes every move reads, from the counts at the end of the Timer's
    // packet times to the combat state's rotation steps: what a move fetches
    // before taking the player's lock.
    std::pair<const char*, const char*> move_lines() const {
        return {reinterpret_cast<const char*>(&timer_balance_ms) - 64,
                reinterpret_cast<const char*>(&combat.rotation_steps + 1)};
    }

    // How long a ping sent at `sent_ms`, whose tally of the stalled reads
    // was `tallied`, has waited for its answer by `now` in the time the
    // server read the player: the gaps in its reads its own stall explains
    // since do not count, up to kStalledViewMs of them.
    std::uint64_t unanswered_read_ms(std::uint64_t sent_ms, std::uint64_t tallied,
                                     std::uint64_t now_ms) const {
        const std::uint64_t age = now_ms > sent_ms ? now_ms - sent_ms : 0;
        const std::uint64_t unread = stalled_reads_ms > tallied ? stalled_reads_ms - tallied : 0;
        return age - std::min({unread, kStalledViewMs, age});
    }
    // The gaps in reading the player the server's own stall explains, summed
    // since his join.
    std::uint64_t stalled_reads_ms = 0;
    // The ended holds, oldest first: a hold that ended still holds what it
    // held for a blow's wait after, whatever holds came since. Last, off the
    // lines a move reads.
    std::array<WriteHold, kWriteHoldsKept> write_holds_ended{};
    std::uint8_t n_write_holds_ended = 0;
    // The first packet queued that the writes still held back when the
    // player was read for the `held_at_read_mark`th time (0: none) and when
    // the last of those holds ended (0: none yet), and, told with the written
    // view after a gap, the same for the read before that gap: a packet he
    // made in the gap had been written nothing queued since, or, made after
    // they went out, what they wrote.
    std::uint64_t held_at_read_ms = 0;
    std::uint64_t held_at_read_until_ms = 0;
    std::uint64_t written_held_from_ms = 0;
    std::uint64_t written_held_until_ms = 0;
    std::uint32_t held_at_read_mark = 0;
};

// Whether a player's box of `height` at `l` reaches into the cell.
bool box_in_cell(const types::Location& l, double height, const types::BlockPos& c);

}  // namespace orvane::anticheat
