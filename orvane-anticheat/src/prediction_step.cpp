// The prediction of one checked move, and its second look when it came out
// suspicious or left a still client claiming ground in the air: with the
// blocks other players broke a moment ago, the player's own placements the
// server refused, and the holes of its own breaks the server put back, as
// the client may still see them.
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "movement_pipeline.hpp"
#include "orvane/anticheat/prediction.hpp"
#include "orvane/anticheat/setback.hpp"

namespace orvane::anticheat {
namespace {

// A recorded time counts when it lies in the window before now, or at most
// 100 ms after it (another connection's clock a little ahead).
bool in_window(std::uint64_t now, std::uint64_t at, std::uint64_t window) {
    return at > now ? at - now <= 100 : now - at <= window;
}

// Whether the client may not have heard of a break made at `at` yet: within
// the round trip's window, or, for the records' life, made no earlier than
// the newest ping it answered was sent; made after the blow that ping
// followed was queued where it did, as the news of it went out behind the
// ping however late the writes ran. A stalled stream brings moves made
// before the news later than the round trip says. A move the server's own
// read stall held back may have been made long before it is read: the ping
// order alone bounds what it had heard, as far as the unheard reach. Before
// it answered any ping, a break made just after its join's spawn went out
// behind the join's burst, which a client reads for as long as it takes: for
// the records' life.
bool maybe_unheard(const PlayerCheckData& p, std::uint64_t now, std::uint64_t at,
                   std::uint64_t window) {
    if (in_window(now, at, window) || p.unheard_in_backlog(now, at, kUnheardReachMs)) return true;
    const TransactionTracker& tx = p.transactions;
    if (tx.last_pong_ms == 0) {
        const auto spawn = p.spawn_written_ms;
        return spawn && at >= *spawn && at - *spawn <= kRecentChangeLifeMs &&
               in_window(now, at, kRecentChangeLifeMs);
    }
    return at >= tx.heard_by_round_trip_ms() && in_window(now, at, kRecentChangeLifeMs);
}

// Whether a player's box at `l` has a side on a face between cells.
bool side_on_cell_face(const types::Location& l) {
    const auto on_face = [](double v) { return std::fabs(v - std::round(v)) <= 1e-7; };
    return on_face(l.x - 0.3) || on_face(l.x + 0.3) || on_face(l.z - 0.3) || on_face(l.z + 0.3);
}

std::size_t count_of(const MovementPredictionOutput& out, MovementKind kind) {
    return static_cast<std::size_t>(
        std::count_if(out.violations.begin(), out.violations.end(),
                      [&](const MovementViolationKind& v) { return v.kind == kind; }));
}

void drop_kind(MovementPredictionOutput& out, MovementKind kind) {
    std::erase_if(out.violations, [&](const MovementViolationKind& v) { return v.kind == kind; });
}

// Calls `f(at, value)` for each record of `entries` inside the cache's box:
// over the records when they are fewer than the box's cells, else over the cells.
template <class Map, class F>
void for_each_in_cache(const Map& entries, const LocalWorldCache& cache, F&& f) {
    if (entries.size() < kCacheCells + 1) {
        for (const auto& [at, v] : entries) f(at, v);
        return;
    }
    for (std::uint64_t i = 0; i < cache.size_x; ++i)
        for (std::uint64_t j = 0; j < cache.size_y; ++j)
            for (std::uint64_t k = 0; k < cache.size_z; ++k) {
                const types::BlockPos at{cache.origin_x + static_cast<std::int32_t>(i),
                                         cache.origin_y + static_cast<std::int32_t>(j),
                                         cache.origin_z + static_cast<std::int32_t>(k)};
                if (auto it = entries.find(at); it != entries.end()) f(at, it->second);
            }
}

// Whether the last placement recorded at `at` (at `when`) may be the
// player's own. Its own placements keep their first time for the records'
// life, so one of its own that much older than the record was broken since
// and the block placed again by another player.
bool own_place(const PlayerCheckData& p, const types::BlockPos& at, std::uint64_t when) {
    return std::any_of(p.own_places.begin(), p.own_places.end(), [&](const auto& e) {
        return e.first == at && (when <= e.second || when - e.second < kRecentChangeLifeMs);
    });
}

// Whether the player's own placement recorded at `at` (at `when`) went into
// a cell whose air it had not heard of when it placed.
bool own_place_over_air(const PlayerCheckData& p, const types::BlockPos& at, std::uint64_t when) {
    return std::any_of(
        p.own_places_over_air.begin(), p.own_places_over_air.end(), [&](const auto& e) {
            return e.first == at && (when <= e.second || when - e.second < kRecentChangeLifeMs);
        });
}

// The notes of blocks others placed into the player's box (or it did, over a
// break it had not heard of when it placed): each lasts until
// the box has left its cell; a block in a cell the box at `l` stands in while
// it may still be on its way to the client (within the round trip's window,
// or newer than the newest ping it answered) is noted. Cells of the box are
// looked up only where the world holds a block, which the box rarely does.
// The 1.8 client sends its position only once it moved more than 0.03 since
// the one it sent last.
constexpr double kUnsentSlack = 0.03;

// Whether the client's box may have stood in `at`'s cell when the block
// another player placed there at `when` reached it: after moves without a
// position it may stand up to the unsent slack off the spot it sent last,
// which it sent before it had heard of the block. For the records' life, or
// as far as the unheard reach for a move of the server's own stall backlog.
bool placed_round_unsent_box(const PlayerCheckData& p, const MovementTickInput& in,
                             bool unsent_start, const types::BlockPos& at, std::uint64_t when) {
    const bool recent =
        in_window(in.now_ms, when, kRecentChangeLifeMs) ||
        (p.in_server_backlog(in.now_ms) && in_window(in.now_ms, when, kUnheardReachMs));
    if (!recent || !unsent_start || p.sent_heard_through_ms == 0 ||
        when < p.sent_heard_through_ms || p.sent_at.x != in.from.x || p.sent_at.y != in.from.y ||
        p.sent_at.z != in.from.z)
        return false;
    const double x = at.x, y = at.y, z = at.z, r = 0.3 + kUnsentSlack;
    const types::Location& l = in.from;
    return l.x + r > x && l.x - r < x + 1.0 && l.y + in.height + kUnsentSlack > y &&
           l.y - kUnsentSlack < y + 1.0 && l.z + r > z && l.z - r < z + 1.0;
}

void note_blocks_placed_in_box(PlayerCheckData& p, const MovementTickInput& in,
                               const types::Location& l, bool unsent_start = false) {
    auto& notes = p.placed_in_box;
    if (in.recent_places == nullptr || in.recent_places->empty() || in.cache == nullptr) return;
    const LocalWorldCache& cache = *in.cache;
    for (std::int32_t y = floor_cell(l.y); y <= floor_cell(l.y + in.height); ++y)
        for (std::int32_t z = floor_cell(l.z - 0.3); z <= floor_cell(l.z + 0.3); ++z)
            for (std::int32_t x = floor_cell(l.x - 0.3); x <= floor_cell(l.x + 0.3); ++x) {
                const types::BlockPos at{x, y, z};
                if (!cache.contains(at) || cache.get_or_air(at) == 0 ||
                    !box_in_cell(l, in.height, at) ||
                    std::find(notes.begin(), notes.end(), at) != notes.end())
                    continue;
                const auto it = in.recent_places->find(at);
                if (it == in.recent_places->end() ||
                    !(maybe_unheard(p, in.now_ms, it->second, in.recent_place_window_ms) ||
                      (placed_round_unsent_box(p, in, unsent_start, at, it->second) &&
                       !own_place(p, at, it->second))) ||
                    (own_place(p, at, it->second) && !own_place_over_air(p, at, it->second)) ||
                    notes.size() >= 8)
                    continue;
                notes.push_back(at);
            }
}

PredictionStep predict_with_unseen_blocks(PlayerCheckData& p, const MovementTickInput& input,
                                          std::string_view world, std::uint32_t rtt,
                                          RecentWorldBreaks& recent_breaks,
                                          Uncleared<DupPosRotKinematicsSnapshot>& snapshot);

}  // namespace

PredictionStep run_prediction_step(PlayerCheckData& p, const MovementTickInput& input,
                                   std::string_view world, std::uint32_t rtt,
                                   RecentWorldBreaks& recent_breaks,
                                   Uncleared<DupPosRotKinematicsSnapshot>& snapshot) {
    std::erase_if(p.placed_in_box, [&](const types::BlockPos& c) {
        return !box_in_cell(input.from, input.height, c);
    });
    note_blocks_placed_in_box(p, input, input.from);
    const bool unsent_start = p.last_move_without_position;
    PredictionStep step = predict_with_unseen_blocks(p, input, world, rtt, recent_breaks, snapshot);
    // A move that ends a little inside a block another player placed before
    // the client could know of it leaves the box in that block: the client's
    // collisions ignore a block its box overlaps, so it moves on inside it
    // freely, also after the news (a blow pushes it further in).
    if (count_of(step.output, MovementKind::Phase) == 0)
        note_blocks_placed_in_box(p, input, input.to, unsent_start);
    if (input.has_position) {
        p.sent_at = input.to;
        p.sent_heard_through_ms = p.transactions.heard_through_ms();
    }
    return step;
}

namespace {

// Moves read in the server's backlog after a refusal it decided there were
// made before the client could hear of it, up to one a tick the placement
// may have waited.
std::uint32_t held_refusal_moves(const PlayerCheckData& p, std::uint64_t now) {
    if (p.held_refusal_ticks == 0 || !p.in_server_backlog(now) ||
        p.held_refusal_ms < p.timer_backlog_from_ms)
        return 0;
    return p.held_refusal_ticks;
}

// Others' changes undone for the client, with their times: its stream
// brings them in order, so it may have heard the older ones already.
struct Undone {
    std::uint64_t at_ms;
    types::BlockPos pos;
    std::uint16_t state;
};

// The blocks as the client may still see them, and what was undone for it.
struct UnseenBlocks {
    LocalWorldCache cache;
    bool broken_changed = false, cancelled_changed = false, refused_changed = false;
    bool placed_changed = false;
    std::array<Undone, 16> undone{};
    std::size_t undone_count = 0;
    bool undone_all = true;

    void note_undone(std::uint64_t at_ms, const types::BlockPos& pos, std::uint16_t state) {
        if (undone_count < undone.size())
            undone[undone_count++] = {at_ms, pos, state};
        else
            undone_all = false;
    }
    bool restore(const types::BlockPos& at, std::uint16_t state) {
        if (!cache.contains(at) || cache.get_or_air(at) >= 16) return false;
        return cache.set_state(at, state);
    }
    bool changed() const {
        return broken_changed || cancelled_changed || refused_changed || placed_changed;
    }
};

// What the recheck reads of the move.
struct Recheck {
    PlayerCheckData& p;
    const MovementTickInput& input;
    std::uint64_t now;
    std::uint64_t window;      // others' changes the client may not have heard of
    std::uint64_t own_window;  // the player's own refused changes its client still draws
    bool few_assists;
    const std::shared_ptr<RecentWorldBreaks::Shard>& breaks;
};

// The player's own refused placements, drawn by its client until it handles
// the block change of the refusal: within the round trip, for a few moves;
// and for a move the server's own read stall held back, while no ping written
// after the refusal was answered, which the client did only after the block
// change written before it.
bool still_drawn(const Recheck& r, std::uint64_t when) {
    return (r.few_assists && in_window(r.now, when, r.own_window)) ||
           r.p.unheard_in_backlog(r.now, when, kUnheardReachMs);
}

// Others' breaks the client may not have heard of, restored.
void undo_others_breaks(const Recheck& r, UnseenBlocks& u) {
    PlayerCheckData& p = r.p;
    const std::uint64_t now = r.now, window = r.window;
    const auto& breaks = r.breaks;
    if (breaks) {
        std::shared_lock lock(breaks->mutex);
        for_each_in_cache(breaks->entries, u.cache,
                          [&](const types::BlockPos& at, const BreakRecord& b) {
                              if (b.breaker == p.uuid || !maybe_unheard(p, now, b.at_ms, window))
                                  return;
                              if (u.restore(at, b.state)) {
                                  u.broken_changed = true;
                                  u.note_undone(b.at_ms, at, b.state);
                              }
                          });
    }
}

// A block another player placed within the round trip may not have
// reached the client yet: it may still fall through the cell. So may the
// player's own, put over a break whose air the server's stall wrote him
// after he placed: that air undid the block he drew until the block came.
// One already in the box when the move began stops nothing either way.
// Another player's break of the cell's block before it, that the client
// may not have heard of either, leaves it that block.
void undo_others_places(const Recheck& r, UnseenBlocks& u) {
    PlayerCheckData& p = r.p;
    const MovementTickInput& input = r.input;
    const std::uint64_t now = r.now, window = r.window;
    const auto& breaks = r.breaks;
    const auto broken_before = [&](const types::BlockPos& at,
                                   std::uint64_t when) -> std::optional<BreakRecord> {
        if (!breaks) return std::nullopt;
        std::shared_lock lock(breaks->mutex);
        const auto it = breaks->entries.find(at);
        if (it == breaks->entries.end() || it->second.breaker == p.uuid ||
            it->second.at_ms > when || !maybe_unheard(p, now, it->second.at_ms, window))
            return std::nullopt;
        return it->second;
    };
    for_each_in_cache(*input.recent_places, u.cache,
                      [&](const types::BlockPos& at, std::uint64_t when) {
                          if (!(in_window(now, when, window) ||
                                p.unheard_in_backlog(now, when, kUnheardReachMs)) ||
                              (own_place(p, at, when) && !own_place_over_air(p, at, when)) ||
                              box_in_cell(input.from, input.height, at) || !u.cache.contains(at) ||
                              u.cache.get_or_air(at) == 0)
                              return;
                          const auto broken = broken_before(at, when);
                          if (u.cache.set_state(at, broken ? broken->state : 0)) {
                              u.placed_changed = true;
                              if (broken) {
                                  u.broken_changed = true;
                                  u.note_undone(broken->at_ms, at, broken->state);
                              }
                              u.note_undone(when, at, 0);
                          }
                      });
}

// The player's own breaks the server refused, their holes open again while
// the client may still see them.
void undo_refused_breaks(const Recheck& r, UnseenBlocks& u) {
    const MovementTickInput& input = r.input;
    const std::uint64_t now = r.now, own_window = r.own_window;
    for (RefusedBreak& rb : r.p.refused_breaks) {
        const bool open = in_window(now, rb.at_ms, own_window);
        // A box already in the hole when the block came back is not held
        // by it (the game ignores a block the box overlaps): its fall goes
        // on, for as long as it stays in the cell.
        const bool held = rb.entered && now >= rb.at_ms && now - rb.at_ms <= kRecentChangeLifeMs &&
                          box_in_cell(input.from, input.height, rb.pos);
        if (!open && !held) {
            rb.entered = false;
            continue;
        }
        if (open && box_in_cell(input.to, input.height, rb.pos)) rb.entered = true;
        if (u.cache.contains(rb.pos) && u.cache.get_or_air(rb.pos) >= 16 &&
            u.cache.set_state(rb.pos, 0))
            u.refused_changed = true;
    }
}

// The player's own placements the server cancelled, drawn while the client
// may still draw them.
void undo_cancelled_places(const Recheck& r, UnseenBlocks& u) {
    for (const auto& [at, when] : r.p.cancelled_places)
        if (still_drawn(r, when) && u.restore(at, 0x10)) {
            u.cancelled_changed = true;
            u.note_undone(when, at, 0x10);
        }
}

struct KnockbackQueues {
    decltype(PlayerCheckData::pending_knockbacks) pending;
    decltype(PlayerCheckData::confirmed_knockbacks) confirmed;
    decltype(PlayerCheckData::consumed_knockbacks) consumed;
};

// What a second prediction of the move starts from.
struct Refit {
    const PlayerCheckData& p;
    const MovementTickInput& input;
    const PredKinematicsSnapshot& before;
    const std::optional<KnockbackQueues>& queues;
    bool unheld;  // the client stands on a floor the server no longer holds
    bool keep_phase;

    // The state before the move, the knockbacks queued as they were.
    PlayerCheckData fresh() const {
        PlayerCheckData c = p;
        before.restore(c);
        if (queues) {
            c.pending_knockbacks = queues->pending;
            c.confirmed_knockbacks = queues->confirmed;
            c.consumed_knockbacks = queues->consumed;
        }
        return c;
    }

    // A view explains the move better with fewer findings or a closer fit.
    // With `stand_in_hair`, a stand on a block the client may still see
    // counts as on the ground within a hair of the fit in the air: ticks
    // sent as one position may fit the air exactly and the ground to a
    // millionth, and the air kept would judge the tick after with the air's
    // friction.
    bool explains_better_than(const MovementPredictionOutput& view,
                              const MovementPredictionOutput& than, const PlayerCheckData& after,
                              bool stand_in_hair) const {
        const bool clean = view.violations.empty() && than.violations.empty();
        return view.violations.size() < than.violations.size() || (clean && than.res > view.res) ||
               (clean && stand_in_hair && unheld && after.next_on_ground &&
                view.res <= than.res + 1e-5);
    }
};

// Each later cut of the undone changes as a view of its own; the first that
// explains the move better becomes `second`, its state `clone`.
void try_cut_views(const Refit& r, UnseenBlocks& u, const MovementPredictionOutput& first,
                   MovementPredictionOutput& second, PlayerCheckData& clone, bool& better,
                   std::uint32_t& cut_simulations, std::uint32_t& cut_simulated) {
    const MovementTickInput& input = r.input;
    LocalWorldCache& cache = u.cache;
    std::sort(u.undone.begin(), u.undone.begin() + static_cast<std::ptrdiff_t>(u.undone_count),
              [](const Undone& a, const Undone& b) { return a.at_ms < b.at_ms; });
    bool cut_better = false;
    for (std::size_t cut = 1; cut < u.undone_count && !cut_better; ++cut) {
        if (u.undone[cut].at_ms == u.undone[cut - 1].at_ms) continue;
        LocalWorldCache heard = *input.cache;
        // The oldest change it had not heard of in a cell is what it shows.
        for (std::size_t i = u.undone_count; i-- > cut;)
            (void)heard.set_state(u.undone[i].pos, u.undone[i].state);
        PlayerCheckData cut_clone = r.fresh();
        MovementTickInput cut_input = input;
        cut_input.cache = &heard;
        MovementPredictionOutput view = predict_movement_tick(cut_clone, cut_input);
        if (!r.keep_phase) drop_kind(view, MovementKind::Phase);
        cut_simulations += view.simulations;
        cut_simulated += view.simulated;
        // A stand read in the server's own backlog may be on a block whose
        // placement the client heard and whose break after it not: the
        // stall held its news back.
        if (r.explains_better_than(view, better ? second : first, cut_clone,
                                   r.p.in_server_backlog(r.input.now_ms))) {
            view.simulations = second.simulations + cut_simulations;
            view.simulated = second.simulated + cut_simulated;
            second = std::move(view);
            clone = std::move(cut_clone);
            cache = heard;
            better = true;
            cut_better = true;
        }
    }
}

// The ticks sent without a position run over the blocks the client still
// had, the blow with their news.
void try_split_view(const Refit& r, const LocalWorldCache& cache,
                    const MovementPredictionOutput& first, MovementPredictionOutput& second,
                    PlayerCheckData& clone, bool& better) {
    const MovementTickInput& input = r.input;
    const MovementPredictionOutput& so_far = better ? second : first;
    if (!so_far.violations.empty() || so_far.res > 0.005) {
        PlayerCheckData split_clone = r.fresh();
        MovementTickInput split = input;
        split.unsent_cache = &cache;
        MovementPredictionOutput third = predict_movement_tick(split_clone, split);
        if (!r.keep_phase) drop_kind(third, MovementKind::Phase);
        const bool clearer =
            third.violations.size() < so_far.violations.size() ||
            (third.violations.empty() && so_far.violations.empty() && so_far.res > third.res);
        if (clearer) {
            third.simulations += second.simulations;
            third.simulated += second.simulated;
            second = std::move(third);
            clone = std::move(split_clone);
            better = true;
        }
    }
}

PredictionStep predict_with_unseen_blocks(PlayerCheckData& p, const MovementTickInput& input,
                                          std::string_view world, std::uint32_t rtt,
                                          RecentWorldBreaks& recent_breaks,
                                          Uncleared<DupPosRotKinematicsSnapshot>& snapshot) {
    PredictionStep step;
    const std::uint64_t now = input.now_ms;
    const PredKinematicsSnapshot before = PredKinematicsSnapshot::capture(p);
    if (p.fast_dup_pose_ms == now) snapshot.emplace(DupPosRotKinematicsSnapshot::capture(p));
    // Refused breaks outlive any excuse after the records' life: drop them so
    // that they cost no second look.
    std::erase_if(p.refused_breaks, [&](const RefusedBreak& r) {
        return now > r.at_ms && now - r.at_ms > kRecentChangeLifeMs;
    });
    const bool knockbacks = !p.pending_knockbacks.empty() || !p.confirmed_knockbacks.empty();
    const bool others_placed = input.recent_places != nullptr && !input.recent_places->empty();
    const bool may_recheck = recent_breaks.total_entries() != 0 || !p.cancelled_places.empty() ||
                             !p.refused_breaks.empty() || others_placed;
    std::optional<KnockbackQueues> queues;
    if (knockbacks && may_recheck)
        queues =
            KnockbackQueues{p.pending_knockbacks, p.confirmed_knockbacks, p.consumed_knockbacks};

    step.output = predict_movement_tick(p, input);
    // A move explained only loosely may be explained exactly by a block the
    // client still sees: a blow stopped at the face of a wall broken a moment
    // ago overshoots it by a little, and the motion the loose fit keeps would
    // be found on the ticks after, once the break is older than the window.
    // So may a box that ends with a side on a cell's face, explained within
    // a hair only: the hair may be the motion a block there stopped. And a
    // move read in the server's own stall that a block stopped within a
    // hair: the client may have gone on past a block another player placed,
    // its news held back by the stall, also in a burst read after a gap too
    // short for a backlog.
    const bool loose = step.output.res > 1e-5;
    const bool suspicious =
        !step.output.violations.empty() || step.output.res > 0.005 ||
        (loose && side_on_cell_face(input.to)) ||
        (loose && step.output.end_collided_horizontally && p.read_in_server_stall(now));
    // A client standing on a floor the server no longer holds may stand on
    // a block another player broke a moment ago: still, or at the position
    // it sends after standing still, a hair from where it stood.
    const bool unheld = input.on_ground && !p.next_on_ground;
    if (!(suspicious || unheld) || (knockbacks && !queues) || input.cache == nullptr) return step;

    const auto breaks = recent_breaks.world_shard(world);
    const std::uint64_t own_window = std::uint64_t{rtt} + 300;
    const bool few_assists =
        std::uint32_t{before.own_place_assists} <= 5 + held_refusal_moves(p, now);
    const std::uint64_t window = std::uint64_t{rtt} + 250;
    const Recheck rc{p, input, now, window, own_window, few_assists, breaks};
    const bool with_cancelled =
        before.own_place_rises <= 1 && std::ranges::any_of(p.cancelled_places, [&](const auto& c) {
            return still_drawn(rc, c.second);
        });
    const bool with_refused = !p.refused_breaks.empty();
    if (!breaks && !with_cancelled && !with_refused && !others_placed) return step;

    UnseenBlocks u{*input.cache};
    undo_others_breaks(rc, u);
    if (others_placed) undo_others_places(rc, u);
    // The refused breaks first: a placement the server refused later into
    // such a hole is what the client shows last.
    if (with_refused) undo_refused_breaks(rc, u);
    if (with_cancelled) undo_cancelled_places(rc, u);
    if (!u.changed()) return step;
    LocalWorldCache& cache = u.cache;
    const bool broken_changed = u.broken_changed, cancelled_changed = u.cancelled_changed;
    const bool refused_changed = u.refused_changed, placed_changed = u.placed_changed;

    const bool keep_phase = count_of(step.output, MovementKind::Phase) != 0;
    const Refit r{p, input, before, queues, unheld, keep_phase};
    PlayerCheckData clone = r.fresh();
    MovementTickInput again = input;
    again.cache = &cache;
    MovementPredictionOutput second = predict_movement_tick(clone, again);
    if (!keep_phase) drop_kind(second, MovementKind::Phase);
    const double dy = input.to.y - input.from.y;
    const bool only_cancelled =
        cancelled_changed && !broken_changed && !refused_changed && !placed_changed;
    const bool landed_on_refused =
        only_cancelled && dy < 0 && input.on_ground &&
        has_cached_ground_support(cache, input.to, input.protocol_version);
    if (landed_on_refused) {
        drop_kind(second, MovementKind::Fly);
        second.end_on_ground = true;
        second.predicted_motion[1] = -0.0784000015258789;
        clone.next_motion[1] = -0.0784000015258789;
        clone.next_on_ground = true;
    }
    bool better = r.explains_better_than(second, step.output, clone, true);
    // Neither heard of is one view; a block another player placed just now
    // beside one broken a little earlier, or after the server refused one of
    // the player's own, may also have come to a client that heard of the
    // older change: each later cut of the changes is a view of its own. So
    // may a break heard before another: a blow's velocity written between
    // them comes to a sneaking client with the first, whose edge is then
    // the block the second took. A move read in the server's own stall may
    // fit with every change undone better than with none and still be found:
    // the client handles all that was written before its tick, so the cuts
    // are tried against that view too.
    std::uint32_t cut_simulations = 0, cut_simulated = 0;
    const bool cut_past_undone =
        better && !second.violations.empty() && p.read_in_server_stall(now);
    if ((!better || cut_past_undone) && (broken_changed || (placed_changed && cancelled_changed)) &&
        !refused_changed && u.undone_all) {
        try_cut_views(r, u, step.output, second, clone, better, cut_simulations, cut_simulated);
    }
    // A blow after ticks sent without a position: those ticks ran where the
    // client still had the blocks, while the blow may have come with the news
    // of their change (the break of the block it stood on).
    const bool after_unsent = input.has_position && before.last_move_without_position &&
                              before.unsent_run != 0 && before.unsent_run <= kUnsentRunTicks;
    if (after_unsent && queues) try_split_view(r, cache, step.output, second, clone, better);
    if (!better) {
        step.output.simulations += cut_simulations;
        step.output.simulated += cut_simulated;
        return step;
    }
    if (only_cancelled) {
        if (clone.own_place_assists < 255) ++clone.own_place_assists;
        if (dy > 0.05 && clone.own_place_rises < 255) ++clone.own_place_rises;
        step.through_cancelled_places = true;
    }
    second.simulations += step.output.simulations;
    second.simulated += step.output.simulated;
    p = std::move(clone);
    step.output = std::move(second);
    step.rechecked = true;
    return step;
}

}  // namespace
}  // namespace orvane::anticheat
