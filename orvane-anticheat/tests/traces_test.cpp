// Synthetic movement traces, one per change of the client's physics between
// game versions, and for packets without position, repeated poses and blocks
// only the client sees: the positions an honest client reports (written by
// tests/traces/make_traces.py from the game's rules, apart from the
// anticheat's own simulation) pass within the judgement's tolerance, and a
// cheating twin in the same world is found.
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "orvane/anticheat/trace.hpp"
#include "trace_replayer.hpp"

namespace orvane::anticheat {
namespace {

using testing::ReplayStep;
using testing::state_of;
using testing::TraceReplayer;
using testing::VoxelWorld;

constexpr std::uint16_t kStone = 16;

// The lines of one trace file, by player, in file order.
std::map<std::string, std::vector<TraceMove>> read_trace(const std::string& file) {
    std::map<std::string, std::vector<TraceMove>> out;
    std::ifstream in(std::string(ORVANE_ANTICHEAT_TRACES) + "/" + file);
    EXPECT_TRUE(in) << file;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        auto m = decode_trace_line(line);
        EXPECT_TRUE(m) << file << ":" << n << ": " << m.error();
        if (m) out[m->player].push_back(std::move(*m));
    }
    return out;
}

struct Replayed {
    std::size_t findings = 0;
    bool expected_kind = false;  // some finding of the expected kind
    double worst_excess = -1.0;  // res past the step's tolerance (negative: within)
    std::size_t worst_step = 0;
    double worst_res = 0.0;
    std::string described;
    std::string mismatches;  // where the full search decided otherwise
};

struct CutTrace {
    const char* file;
    std::int32_t protocol;
    std::function<void(VoxelWorld&)> build;
    MovementKind cheat_kind;
    // Every move explains exactly (within 1e-6): no tick of the client is
    // hidden from the server.
    bool exact;
    // At the protocol before the cut, some honest move is not explained.
    bool unexplained_before;
    bool sneaking = false;
    double water = 0.0;  // the judgement's allowance in still water
    bool sprinting = false;
};

Replayed replay(const CutTrace& t, const std::vector<TraceMove>& moves) {
    VoxelWorld world;
    t.build(world);
    const TraceMove& first = moves.front();
    TraceReplayer replayer(
        world, {first.from.x, first.from.y, first.from.z, 0.0F, 0.0F, first.from.on_ground},
        t.protocol);
    replayer.player().sneaking = t.sneaking;
    replayer.player().sprinting = t.sprinting;
    replayer.check_full_search = true;
    Replayed r;
    bool last_had_position = true;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const ReplayStep& s = replayer.feed(moves[i]);
        const bool loose = !moves[i].has_position || !last_had_position;
        const double excess = s.res - ((loose ? 0.045 : 0.015) + t.water);
        if (excess > r.worst_excess) {
            r.worst_excess = excess;
            r.worst_step = i;
        }
        r.worst_res = std::max(r.worst_res, s.res);
        for (const auto& f : s.findings)
            r.expected_kind = r.expected_kind || f.kind == t.cheat_kind;
        last_had_position = moves[i].has_position;
    }
    r.findings = replayer.finding_count();
    r.described = replayer.describe();
    r.mismatches = replayer.mismatches();
    return r;
}

void flat(VoxelWorld& w) {
    w.fill(-30, 63, -30, 30, 63, 30, kStone);
}

void pool(VoxelWorld& w) {
    w.fill(-10, 55, -10, 10, 55, 10, kStone);
    w.fill(-10, 56, -10, 10, 63, 10, state_of(9));
}

const CutTrace kCutTraces[] = {
    // A stop whose drift comes as one late position among look packets; the
    // cheat blinks 0.6 ahead at its next position.
    {"cut107_positionless.jsonl", 107, flat, MovementKind::Speed, false, false},
    // The same stop without turning: ticks that moved under 0.03 send nothing
    // and three ticks' drift comes as one position; the cheat blinks again.
    {"cut107_silent_ticks.jsonl", 107, flat, MovementKind::Speed, false, false},
    // Walking into a ladder (its board 3/16 thick from here on) climbs it,
    // letting go slides down (with a 1/8 board the climbing base and a
    // shorter input explain it too); the cheat climbs 0.3 a tick.
    {"cut107_ladder.jsonl", 107,
     [](VoxelWorld& w) {
         flat(w);
         w.fill(-1, 64, 0, -1, 70, 0, kStone);
         w.fill(0, 64, 0, 0, 68, 0, state_of(65, 5));
     },
     MovementKind::Fly, true, false},
    // A jump in place whose top sends no position; the cheat hovers there.
    {"positionless_jump.jsonl", 47, flat, MovementKind::Fly, true, false},
    // Farmland 15/16 high, up onto stone and back; the cheat climbs a whole
    // block.
    {"cut210_farmland.jsonl", 210,
     [](VoxelWorld& w) {
         w.fill(-5, 63, -5, 5, 63, 4, state_of(60));
         w.fill(-5, 63, 5, 5, 63, 20, kStone);
         w.fill(-5, 64, 12, 5, 64, 12, kStone);
     },
     MovementKind::Step, true, true},
    // A fall onto a bed bounces back two thirds; the cheat bounces back all.
    {"cut335_bed.jsonl", 335,
     [](VoxelWorld& w) {
         flat(w);
         w.fill(-1, 64, -1, 1, 64, 1, state_of(26));
     },
     MovementKind::Fly, true, true},
    // Sinking and swimming up in still water; the cheat rises 0.2 a tick.
    {"cut393_water.jsonl", 393, pool, MovementKind::Fly, true, true, false, 0.008},
    // Sprint swimming 0.6 high, diving and rising by the look's pitch; the
    // cheat swims 1.3 times as far.
    {"cut393_swim.jsonl", 393, pool, MovementKind::Speed, true, true, false, 0.008, true},
    // Sneaking 1.5 high under a ceiling 1.5 over the slabs; the cheat
    // sneaks at walking speed.
    {"cut477_sneak.jsonl", 477,
     [](VoxelWorld& w) {
         w.fill(-5, 63, -5, 5, 63, 20, kStone);
         w.fill(-5, 64, -5, 5, 64, 20, state_of(44));
         w.fill(-5, 66, 3, 5, 66, 20, kStone);
     },
     MovementKind::Speed, true, true, true},
    // A sprint slanting into the face of a pillar and along it, the larger
    // z move cut first (an x-first client is explained too, by a slanted
    // input); the cheat goes 1.3 times as far.
    {"cut477_corner.jsonl", 477,
     [](VoxelWorld& w) {
         flat(w);
         w.fill(1, 64, 3, 1, 65, 3, kStone);
     },
     MovementKind::Speed, true, false},
    // Soul sand over ice: the soul sand's own friction; the cheat walks as
    // fast as on stone.
    {"cut573_soul_sand.jsonl", 573,
     [](VoxelWorld& w) {
         w.fill(-5, 62, -5, 5, 62, 30, state_of(79));
         w.fill(-5, 63, -5, 5, 63, 30, state_of(88));
     },
     MovementKind::Speed, true, true},
    // Over the edge of a row of ice, the ice carries and slides; a sprint, and
    // the cheat goes 1.3 times as far.
    {"cut763_ice_edge.jsonl", 763,
     [](VoxelWorld& w) { w.fill(0, 63, -5, 0, 63, 40, state_of(79)); }, MovementKind::Speed, true,
     false},
    // A diagonal sprint with the input scaled to unit length, and a jump;
    // the cheat goes 1.3 times as far.
    {"cut770_diagonal.jsonl", 770, flat, MovementKind::Speed, true, false},
};

TEST(SyntheticTraces, HonestClientsPassAndTheirCheatingTwinsAreFound) {
    for (const CutTrace& t : kCutTraces) {
        const auto players = read_trace(t.file);
        ASSERT_EQ(players.size(), 2U) << t.file;
        const Replayed honest = replay(t, players.at("Orvane_Honest"));
        EXPECT_EQ(honest.mismatches, "") << t.file;
        EXPECT_EQ(honest.findings, 0U) << t.file << "\n" << honest.described;
        EXPECT_LE(honest.worst_excess, 0.0)
            << t.file << ": step " << honest.worst_step << " beyond its tolerance";
        if (t.exact) {
            EXPECT_LE(honest.worst_res, 1e-6) << t.file;
        }
        if (t.unexplained_before) {
            CutTrace before = t;
            --before.protocol;
            const Replayed older = replay(before, players.at("Orvane_Honest"));
            EXPECT_GT(older.worst_excess, 0.0) << t.file;
            EXPECT_EQ(older.mismatches, "") << t.file;
        }
        const Replayed cheat = replay(t, players.at("Orvane_Cheat"));
        EXPECT_EQ(cheat.mismatches, "") << t.file;
        EXPECT_GT(cheat.findings, 0U) << t.file;
        EXPECT_TRUE(cheat.expected_kind) << t.file << "\n" << cheat.described;
    }
}

// Sprint jumps onto a lone bottom slab and onto stairs rising away, from 17
// starts at 1.8.9, 1.12.2 and 1.20.4: the jump's tick steps up onto the block
// and leaves the client in the air for one tick (onto the stairs' upper half
// it steps up again as it comes down). Every honest move is explained
// exactly; every twin running 1.2 times as far (at every other start) is
// found.
TEST(SyntheticTraces, SprintJumpsSteppingUpOntoALowBlockPass) {
    const struct {
        const char* file;
        std::uint16_t block;
    } courses[] = {{"sprint_jump_onto_slab.jsonl", state_of(44)},
                   {"sprint_jump_onto_stairs.jsonl", state_of(53, 2)}};
    for (const auto& course : courses) {
        const auto players = read_trace(course.file);
        ASSERT_EQ(players.size(), 3U * (17U + 9U)) << course.file;
        std::size_t stepped = 0;
        for (const auto& [name, moves] : players) {
            // Orvane_H47_03: honest (or C, the cheat), protocol 47, start 3.
            const bool honest = name[7] == 'H';
            const std::int32_t protocol = std::stoi(name.substr(8, name.find('_', 8) - 8));
            CutTrace t{course.file,
                       protocol,
                       [&](VoxelWorld& w) {
                           flat(w);
                           w.set(0, 64, 3, course.block);
                       },
                       MovementKind::Speed,
                       true,
                       false};
            t.sprinting = true;
            const Replayed r = replay(t, moves);
            EXPECT_EQ(r.mismatches, "") << name;
            if (honest) {
                EXPECT_EQ(r.findings, 0U) << name << "\n" << r.described;
                EXPECT_LE(r.worst_res, 1e-6) << name << ": step " << r.worst_step;
                stepped += std::any_of(moves.begin(), moves.end(), [](const TraceMove& m) {
                    return m.to.y > m.from.y + 0.45 && !m.to.on_ground;
                });
            } else {
                EXPECT_TRUE(r.expected_kind) << name << "\n" << r.described;
            }
        }
        EXPECT_GE(stepped, 3U * 8U) << course.file;  // most starts step up as they jump
    }
}

// A 1.20.4 client walking along a row of cobblestone walls, its box against
// their bar, over snow of four layers and jumping onto snow of seven at the
// row's end, where the last wall stands on its post: from 1.13 on the post
// and the bar are apart, and the box passes the post's side until it meets
// the post itself (recorded live).
TEST(LiveTraces, AWalkAlongAWallRowToItsEndPasses) {
    const auto players = read_trace("wall_end_beside_snow.jsonl");
    ASSERT_EQ(players.size(), 1U);
    const CutTrace t{"wall_end_beside_snow.jsonl",
                     765,
                     [](VoxelWorld& w) {
                         w.fill(95, 3, 20, 110, 3, 28, kStone);
                         w.set(101, 4, 24, state_of(78, 0));
                         w.set(103, 4, 24, state_of(78, 3));
                         w.set(104, 4, 24, state_of(78, 6));
                         for (int x = 95; x <= 110; ++x)
                             if (x % 7 != 0) w.set(x, 4, 25, state_of(139));
                     },
                     MovementKind::Speed,
                     true,
                     false};
    const Replayed r = replay(t, players.at("Orvane_Honest"));
    EXPECT_EQ(r.findings, 0U) << r.described;
    EXPECT_LE(r.worst_excess, 0.0) << "step " << r.worst_step;
}

void hole_in_floor(VoxelWorld& w) {
    w.fill(-30, 62, -30, 30, 63, 30, kStone);
    w.set(0, 63, 0, 0);
}

// Blocks the client still sees and the server does not hold, or the other
// way round. The honest client is explained only with them; its twin makes
// the same moves without an excuse and is found.
struct GhostTrace {
    const char* file;
    std::size_t before_line;  // the change comes before this line
    std::function<void(TraceReplayer&, bool honest)> change;
    std::function<void(VoxelWorld&)> build = flat;
    std::optional<MovementKind> cheat_kind = std::nullopt;  // what the twin is found for
};

const GhostTrace kGhostTraces[] = {
    // A jump and a block placed under the feet at its top: the server
    // refused it, the client lands and stands on it until the refusal
    // arrives. The twin placed nothing.
    {"ghost_refused_place.jsonl", 4,
     [](TraceReplayer& r, bool honest) {
         if (honest) r.refuse_place({0, 63 + 1, 0});
     }},
    // A sprint across two rows of floor that another player broke just now,
    // which the client still sees. The twin broke them itself.
    {"ghost_broken_floor.jsonl", 17,
     [](TraceReplayer& r, bool honest) {
         for (std::int32_t z = 5; z <= 6; ++z)
             for (std::int32_t x = -1; x <= 1; ++x) r.break_block({x, 63, z}, kStone, 0, !honest);
     }},
    // Digging out the block under the feet, a break the server refused: the
    // client falls into the hole, gets the block back round its feet, stands
    // inside it and jumps out onto it. The twin sinks through the refused
    // block 600 ms after the refusal, when the client has long had it back.
    {"ghost_refused_break.jsonl", 4, [](TraceReplayer& r, bool) { r.refuse_break({0, 63, 0}); },
     [](VoxelWorld& w) { w.fill(-30, 62, -30, 30, 63, 30, kStone); }, MovementKind::Phase},
    // A jump in a hole that another player fills while the client is above
    // it: the block reaches the client a tick too late to stop its fall into
    // the cell, so it falls on through to the floor, stands inside the block
    // and jumps out onto it. The twin placed the block itself, which its
    // client shows at once, and falls through it just the same.
    {"ghost_placed_hole.jsonl", 11,
     [](TraceReplayer& r, bool honest) { r.place_block({0, 63, 0}, kStone, 0, !honest); },
     hole_in_floor, MovementKind::Fly},
};

TEST(SyntheticTraces, BlocksTheClientStillSeesExplainItsMoves) {
    for (const GhostTrace& t : kGhostTraces) {
        const auto players = read_trace(t.file);
        ASSERT_EQ(players.size(), 2U) << t.file;
        for (const bool honest : {true, false}) {
            const auto& moves = players.at(honest ? "Orvane_Honest" : "Orvane_Cheat");
            VoxelWorld world;
            t.build(world);
            const TraceMove& first = moves.front();
            TraceReplayer r(world, {first.from.x, first.from.y, first.from.z, 0.0F, 0.0F, true});
            r.check_full_search = true;
            std::size_t rechecked = 0;
            for (std::size_t i = 0; i < moves.size(); ++i) {
                if (i == t.before_line) t.change(r, honest);
                const ReplayStep& s = r.feed(moves[i]);
                if (s.rechecked) ++rechecked;
                if (honest) {
                    EXPECT_LE(s.res, 0.015) << t.file << " line " << i;
                }
            }
            EXPECT_EQ(r.mismatches(), "") << t.file;
            if (honest) {
                EXPECT_EQ(r.finding_count(), 0U) << t.file << "\n" << r.describe();
                EXPECT_GT(rechecked, 0U) << t.file;
            } else {
                EXPECT_GT(r.finding_count(), 0U) << t.file;
                if (t.cheat_kind) {
                    const auto& steps = r.steps();
                    EXPECT_TRUE(
                        std::any_of(steps.begin(), steps.end(),
                                    [&](const ReplayStep& s) {
                                        return std::any_of(
                                            s.findings.begin(), s.findings.end(),
                                            [&](const auto& f) { return f.kind == *t.cheat_kind; });
                                    }))
                        << t.file << "\n"
                        << r.describe();
                }
            }
        }
    }
}

// The fall into a refused break's hole, its last ticks held up 300 ms: they
// come after the excuse's window, but the box was in the hole before the
// block came back, so the client falls on through it.
TEST(SyntheticTraces, AFallIntoARefusedBreakGoesOnWhenItsTicksComeLate) {
    const auto players = read_trace("ghost_refused_break.jsonl");
    const auto& moves = players.at("Orvane_Honest");
    VoxelWorld world;
    world.fill(-30, 62, -30, 30, 63, 30, kStone);
    const TraceMove& first = moves.front();
    TraceReplayer r(world, {first.from.x, first.from.y, first.from.z, 0.0F, 0.0F, true});
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (i == 4) r.refuse_break({0, 63, 0});
        if (i == 7) r.wait(300);
        r.feed(moves[i]);
    }
    EXPECT_EQ(r.finding_count(), 0U) << r.describe();
    EXPECT_GT(r.steps()[7].to.y, 63.0);  // the held-up ticks were still falling
    EXPECT_TRUE(r.steps()[7].rechecked);
    EXPECT_EQ(r.player().refused_breaks.size(), 1U);
    r.wait(1500);
    r.feed(moves.back().to);
    EXPECT_TRUE(r.player().refused_breaks.empty());  // past the records' life
}

// The fall through a block another player placed: an excuse only while the
// block may still be on its way to the client, one round trip and a margin.
TEST(SyntheticTraces, AFallThroughAnotherPlayersBlockNeedsItToBeFresh) {
    const auto players = read_trace("ghost_placed_hole.jsonl");
    const auto& moves = players.at("Orvane_Honest");
    const struct {
        std::uint64_t age_ms;
        bool found;
    } cases[] = {{0, false}, {200, false}, {450, true}, {1000, true}};
    for (const auto& c : cases) {
        VoxelWorld world;
        hole_in_floor(world);
        const TraceMove& first = moves.front();
        TraceReplayer r(world, {first.from.x, first.from.y, first.from.z, 0.0F, 0.0F, true});
        for (std::size_t i = 0; i < moves.size(); ++i) {
            if (i == 11) r.place_block({0, 63, 0}, kStone, c.age_ms);
            r.feed(moves[i]);
        }
        EXPECT_EQ(r.first_flag() == 11, c.found) << c.age_ms << " ms\n" << r.describe();
        if (!c.found) {
            EXPECT_EQ(r.finding_count(), 0U) << c.age_ms << " ms\n" << r.describe();
        }
    }
}

// A block another player placed into the cell the box stands in: the
// client stays inside it and walks on into it freely until the box has left
// the cell, also where it placed a block itself long before (since broken).
// A block that stood there before the box came, one the player placed into
// its own box, or a walk back into the cell after leaving it, is phasing.
TEST(SyntheticTraces, ABlockPlacedIntoTheBoxLetsItWalkOutThroughIt) {
    const struct {
        const char* name;
        std::uint64_t placed_ms_before;  // before the first move
        int out_ticks;                   // first walked away from the block, out of its cell
        bool found;
        std::int64_t own_ms_before = -1;  // the player's own placement there, if any
    } cases[] = {
        {"placed into the box", 0, 0, false},
        {"stood there before", 1000, 0, true},
        {"back in after leaving", 0, 3, true},
        {"placed again where it placed one itself long before", 0, 0, false, 6000},
        {"its own placement", 0, 0, true, 0},
    };
    for (const auto& c : cases) {
        VoxelWorld world;
        world.fill(-8, 63, -8, 8, 63, 8, kStone);
        const types::Location at{1.1, 64.0, 0.5, 90.0F, 0.0F, true};
        TraceReplayer r(world, at);
        r.place_block({0, 64, 0}, kStone, c.placed_ms_before);
        if (c.own_ms_before >= 0)
            r.player().own_places.emplace_back(
                types::BlockPos{0, 64, 0},
                r.now_ms() - static_cast<std::uint64_t>(c.own_ms_before));
        // Standing still past the block's round trip, then a walk.
        for (int i = 0; i < 12; ++i) r.feed(at, false);
        testing::HonestWalker w{at.x, at.y, at.z};
        w.floor_y = 64.0;
        for (int i = 0; i < c.out_ticks; ++i) r.feed(w.tick(1.0, 0.0, false, false, -90.0F));
        for (int i = 0; i < 10; ++i) r.feed(w.tick(1.0, 0.0, false, false, 90.0F));
        EXPECT_EQ(r.finding_count() != 0, c.found) << c.name << "\n" << r.describe();
        if (c.found) {
            const auto& s = r.steps()[r.first_flag()];
            EXPECT_EQ(s.findings.front().kind, MovementKind::Phase) << c.name << "\n"
                                                                    << r.describe();
        }
    }
}

// A fighter walking along a bridge stops with its box 0.004 into a block
// another player placed a moment before, which it had not heard of yet (a
// load run's figures: the block at 12 3 2, the box's front at z 1.996 when it
// came, 2.004 after). Its stream may run late: the block may be older than
// the round trip, yet newer than the newest ping it answered. The client
// ignores a block its box overlaps, so a blow long after the news still
// carries it up and on through the block. A block it had heard of (a ping
// sent after it answered), one that stood there before the walk, or its own
// stops the box at its face: going on through it is phasing.
TEST(SyntheticTraces, ABlowCarriesABoxOnThroughAFreshBlockItStoppedIn) {
    const struct {
        const char* name;
        double rest_z;                  // where the walk ends
        std::int64_t placed_ms_before;  // before the tick that reaches into the cell
        bool heard;                     // a ping sent after the block came was answered
        bool own;
        bool found;
    } cases[] = {
        {"placed just before", 1.704, 0, false, false, false},
        {"placed 600 ms before, not heard of", 1.704, 600, false, false, false},
        {"placed 600 ms before, not heard of, deeper in", 1.75, 600, false, false, false},
        {"placed 600 ms before, heard of", 1.704, 600, true, false, true},
        {"placed 600 ms before, heard of, deeper in", 1.75, 600, true, false, true},
        {"stood there before", 1.704, 2000, false, false, true},
        {"its own placement", 1.704, 0, false, true, true},
    };
    const types::BlockPos cell{12, 3, 2};
    for (const auto& c : cases) {
        VoxelWorld world;
        world.fill(4, 2, -8, 20, 2, 12, kStone);
        // The walk's ticks and where it comes to rest, worked out from the
        // origin, then shifted so that it rests at `rest_z`. The client drops
        // a motion below 0.005 at the start of its tick.
        auto walk = [](testing::HonestWalker& w, int t) {
            if (std::fabs(w.vz) < 0.005) w.vz = 0.0;
            return w.tick(t < 6 ? 1.0 : 0.0, 0.0, false, false, 0.0F);
        };
        testing::HonestWalker dry{12.4, 3.0, 0.0};
        dry.floor_y = 3.0;
        for (int t = 0; t < 24; ++t) (void)walk(dry, t);
        testing::HonestWalker w{12.4, 3.0, c.rest_z - dry.z};
        w.floor_y = 3.0;
        const types::Location start{w.x, w.y, w.z, 0.0F, 0.0F, true};
        TraceReplayer r(world, start);
        PlayerCheckData& p = r.player();
        auto answer_ping_sent_at = [&](std::uint64_t sent) {
            p.transactions.last_rtt_ms = 150;
            p.transactions.last_pong_ms = sent + 150;
        };
        bool placed = false;
        types::Location last = start;
        for (int t = 0; t < 24; ++t) {
            testing::HonestWalker ahead = w;
            const bool enters = !placed && walk(ahead, t).z + 0.3 > cell.z;
            if (enters) {
                const auto age = static_cast<std::uint64_t>(c.placed_ms_before);
                r.place_block(cell, kStone, age, c.own);
                answer_ping_sent_at(r.now_ms() - age + (c.heard ? 100 : -100));
                placed = true;
            }
            const types::Location to = walk(w, t);
            r.feed(to, to.z != last.z);
            last = to;
            // The news comes with the next tick.
            if (enters) answer_ping_sent_at(r.now_ms());
        }
        ASSERT_NEAR(last.z, c.rest_z, 1e-9) << c.name;
        // Standing still well past the news, then struck along the walk.
        // Once above the block the box lands on it.
        for (int i = 0; i < 14; ++i) r.feed(last, false);
        const double kx = 0.01375, ky = 0.4, kz = 0.39975;
        p.confirmed_knockbacks.push_back(
            PendingKnockback{kx, ky, kz, std::hypot(kx, kz), r.now_ms(), 0, 2, false});
        p.knockback_h_remaining = std::hypot(kx, kz) + 0.35;
        p.knockback_v_remaining = ky + 0.15;
        p.knockback_grace_ticks = 20;
        w.knock(kx, ky, kz);
        for (int t = 0; t < 16; ++t) {
            const bool over = w.x + 0.3 > cell.x && w.x - 0.3 < cell.x + 1 && w.z + 0.3 > cell.z &&
                              w.z - 0.3 < cell.z + 1 && w.y >= cell.y + 1.0;
            w.floor_y = over ? cell.y + 1.0 : 3.0;
            const types::Location to = w.tick(0.0, 0.0, false, false, 0.0F);
            r.feed(to, to.x != last.x || to.y != last.y || to.z != last.z);
            last = to;
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
        }
        EXPECT_EQ(r.finding_count() != 0, c.found) << c.name << "\n" << r.describe();
    }
}

// A client that stopped less than 0.03 from the position it sent last sends
// none, only its ground flag: standing there, it may be on the edge of a
// block beside the one under its last position (here a hole), and says so
// every tick. Further off it would have sent a position: hovering over the
// hole is found.
TEST(SyntheticTraces, AStandWithoutPositionMayBeOnAnEdgeWithinTheUnsentMove) {
    const struct {
        double x;  // the last position sent; the hole's side is at 0
        bool found;
    } cases[] = {{0.3024, false}, {0.3299, false}, {0.3400, true}, {0.5, true}};
    for (const auto& c : cases) {
        VoxelWorld world;
        world.fill(-5, 63, -5, 5, 63, 5, kStone);
        world.set(0, 63, 0, 0);
        const types::Location at{c.x, 64.0, 0.5, 90.0F, 0.0F, true};
        TraceReplayer r(world, at);
        for (int i = 0; i < 6; ++i) r.feed(at, false);
        EXPECT_EQ(r.finding_count() != 0, c.found) << c.x << "\n" << r.describe();
    }
}

// Walks and fights beyond the trace files, honest and not, beside walls,
// fences, stairs and slabs: the bounded search decides every packet as the
// full search does, and carries the same motion over.
struct ScriptedWalk {
    const char* name;
    std::int32_t protocol;
    bool sneaking;
    // The move of tick `i`; may knock the walker or book a hit first.
    std::function<types::Location(TraceReplayer&, testing::HonestWalker&, int)> next;
};

TEST(SyntheticTraces, TheBoundedSearchDecidesAsTheFullSearch) {
    auto knock_every = [](int every) {
        return [every](TraceReplayer& r, testing::HonestWalker& w, int i) {
            if (i % every == every - 1) {
                r.player().pending_knockbacks.push_back(
                    {0.3, 0.36, -0.2, 0.36, r.now_ms(), 0, 6, false});
                w.knock(0.3, 0.36, -0.2);
            }
            return w.tick(1, 0, true, false, 0.0F);
        };
    };
    const ScriptedWalk walks[] = {
        {"sprint jumps", 47, false,
         [](TraceReplayer&, testing::HonestWalker& w, int i) {
             return w.tick(1, 0, true, i % 11 == 0, 0.0F);
         }},
        {"turning strafe walk", 47, false,
         [](TraceReplayer&, testing::HonestWalker& w, int i) {
             types::Location l = w.tick(1, (i / 7) % 3 - 1.0, false, i % 13 == 0, i * 9.0F);
             return l;
         }},
        {"diagonal keys on a newer client", 770, false,
         [](TraceReplayer&, testing::HonestWalker& w, int i) {
             return w.tick(0.7071067811865476, i % 20 < 10 ? 0.7071067811865476 : 0.0, false,
                           i % 9 == 0, 30.0F);
         }},
        {"knocked back while sprinting", 47, false, knock_every(12)},
        {"knocked back on a newer client", 340, false, knock_every(9)},
        {"fighting off the look", 47, false,
         [](TraceReplayer& r, testing::HonestWalker& w, int i) {
             if (i % 4 == 0) {
                 auto& p = r.player();
                 p.combat.last_attack_ms = r.now_ms();
                 p.combat.attack_tick = p.client_tick_count;
                 p.attacked_since_move = p.sprint_attacked = true;
                 w.vx *= 0.6;
                 w.vz *= 0.6;
             }
             types::Location l = w.tick(1, 0, true, false, 60.0F);
             l.yaw = 0.0F;
             return l;
         }},
        {"walking fast while sneaking", 47, true,
         [](TraceReplayer&, testing::HonestWalker& w, int i) {
             return w.tick(1, 0, false, i % 17 == 0, 0.0F);
         }},
        {"sneak speed claimed by a newer client", 477, true,
         [](TraceReplayer&, testing::HonestWalker& w, int i) {
             return w.tick(1, i % 5 == 0 ? 1.0 : 0.0, false, false, 0.0F);
         }},
    };
    VoxelWorld world;
    world.fill(-60, 63, -60, 60, 63, 60, kStone);
    for (int z = -50; z < 50; z += 2) {
        world.set(2, 64, z, state_of(85));
        world.set(-2, 64, z, state_of(53, static_cast<std::uint8_t>(z & 3)));
        world.set(1, 66, z, state_of(44, 8));
    }
    world.fill(-6, 64, 20, 6, 65, 20, kStone);  // a wall across the path
    for (const ScriptedWalk& walk : walks) {
        const types::Location start{0.5, 64, -40.5, 0.0F, 0.0F, true};
        TraceReplayer r(world, start, walk.protocol);
        r.check_full_search = true;
        r.player().sneaking = walk.sneaking;
        r.player().sprinting = !walk.sneaking;
        testing::HonestWalker walker{start.x, start.y, start.z, 0, 0, 0, true, 64.0};
        std::uint64_t weighed = 0, simulated = 0;
        for (int i = 0; i < 120; ++i) {
            const ReplayStep& s = r.feed(walk.next(r, walker, i));
            weighed += s.simulations;
            simulated += s.simulated;
        }
        EXPECT_EQ(r.mismatches(), "") << walk.name;
        EXPECT_LT(simulated, weighed) << walk.name;  // the bounds spared some
    }
}

// Newer clients send their last pose once more right before a right click;
// the tick that repeat cost is taken back when the click and the next move
// follow at once. Through the whole movement entry, with its packet clock.
class DuplicatePoses : public testing::EngineTest {
protected:
    struct Run {
        Findings violations;
        std::uint64_t client_ticks = 0;
    };
    Run replay(const std::vector<TraceMove>& moves, bool clicks) {
        SetUp();
        world.fill(-30, 63, -30, 30, 63, 30, kStone);
        const TraceMove& first = moves.front();
        const types::Location at{first.from.x, first.from.y, first.from.z, 0.0F, 0.0F, true};
        engine->on_player_join(steve, "Steve", "dz_lobby", at, 0);
        engine->set_player_protocol(steve, 757);
        tick(10);
        std::uint64_t tick_at = clock->load();
        const std::uint64_t base = clock->load() - first.ms + 50;
        Run run;
        const TraceMove* prev = nullptr;
        for (const TraceMove& m : moves) {
            advance_ticking(base + m.ms, tick_at);
            auto v = engine
                         ->check_movement_detailed(steve, "dz_lobby", m.to, world, clock->load(),
                                                   ticks_, m.has_position)
                         .violations;
            run.violations.insert(run.violations.end(), v.begin(), v.end());
            const bool repeated = prev && prev->to.x == m.to.x && prev->to.y == m.to.y &&
                                  prev->to.z == m.to.z && m.ms - prev->ms == 50;
            if (clicks && repeated) {
                advance(1);
                engine->record_right_click(steve);
            }
            prev = &m;
        }
        run.client_ticks = state([](PlayerCheckData& p) { return p.client_tick_count; });
        return run;
    }
    testing::VoxelWorld world;
};

TEST_F(DuplicatePoses, ARepeatBeforeAClickCostsNoTickAndRepeatsWithoutClicksAreTimer) {
    const auto players = read_trace("duplicate_poses.jsonl");
    ASSERT_EQ(players.size(), 2U);
    const auto& honest_moves = players.at("Orvane_Honest");
    const Run honest = replay(honest_moves, true);
    std::string described;
    for (const CheckViolation& v : honest.violations)
        described += std::string(english_name(v.check)) + ": " + v.detail + "\n";
    EXPECT_TRUE(honest.violations.empty()) << described;
    EXPECT_EQ(honest.client_ticks, 60U);  // one per move; the six repeats are taken back
    EXPECT_EQ(honest_moves.size(), 66U);

    const Run cheat = replay(players.at("Orvane_Cheat"), false);
    EXPECT_TRUE(std::any_of(cheat.violations.begin(), cheat.violations.end(),
                            [](const CheckViolation& v) { return v.check == CheckType::Timer; }));
}

}  // namespace
}  // namespace orvane::anticheat
