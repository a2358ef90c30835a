// Synthetic movement traces, one per change of the client's physics between
// game versions: the positions an honest client of that version reports
// (written by tests/traces/make_traces.py from the game's rules, apart from
// the anticheat's own simulation) pass within the judgement's tolerance, and
// a cheating twin in the same world is found.
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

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
};

struct CutTrace {
    const char* file;
    std::int32_t protocol;
    std::function<void(VoxelWorld&)> build;
    MovementKind cheat_kind;
    // Every move with a position explains exactly (within 1e-6): the client's
    // physics here is fully known to the server.
    bool exact;
    // At the protocol before the cut, some honest move is not explained.
    bool unexplained_before;
    bool sneaking = false;
    double water = 0.0;  // the judgement's allowance in still water
};

Replayed replay(const CutTrace& t, const std::vector<TraceMove>& moves) {
    VoxelWorld world;
    t.build(world);
    const TraceMove& first = moves.front();
    TraceReplayer replayer(
        world, {first.from.x, first.from.y, first.from.z, 0.0F, 0.0F, first.from.on_ground},
        t.protocol);
    replayer.player().sneaking = t.sneaking;
    Replayed r;
    bool last_had_position = true;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const ReplayStep& s = replayer.feed(moves[i].to, moves[i].has_position);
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
    return r;
}

void flat(VoxelWorld& w) {
    w.fill(-30, 63, -30, 30, 63, 30, kStone);
}

const CutTrace kCutTraces[] = {
    // A stop whose drift comes as one late position among look packets; the
    // cheat blinks 0.6 ahead at its next position.
    {"cut107_positionless.jsonl", 107, flat, MovementKind::Speed, false, false},
    // A jump in place whose top sends no position; the cheat hovers there.
    {"positionless_jump.jsonl", 47, flat, MovementKind::Fly, false, false},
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
    {"cut393_water.jsonl", 393,
     [](VoxelWorld& w) {
         w.fill(-10, 55, -10, 10, 55, 10, kStone);
         w.fill(-10, 56, -10, 10, 63, 10, state_of(9));
     },
     MovementKind::Fly, true, true, false, 0.008},
    // Sneaking 1.5 high under a ceiling 1.5 over the slabs; the cheat
    // sneaks at walking speed.
    {"cut477_sneak.jsonl", 477,
     [](VoxelWorld& w) {
         w.fill(-5, 63, -5, 5, 63, 20, kStone);
         w.fill(-5, 64, -5, 5, 64, 20, state_of(44));
         w.fill(-5, 66, 3, 5, 66, 20, kStone);
     },
     MovementKind::Speed, true, true, true},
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
        EXPECT_EQ(honest.findings, 0U) << t.file << "\n" << honest.described;
        EXPECT_LE(honest.worst_excess, 0.0)
            << t.file << ": step " << honest.worst_step << " beyond its tolerance";
        if (t.exact) EXPECT_LE(honest.worst_res, 1e-6) << t.file;
        if (t.unexplained_before) {
            CutTrace before = t;
            --before.protocol;
            EXPECT_GT(replay(before, players.at("Orvane_Honest")).worst_excess, 0.0) << t.file;
        }
        const Replayed cheat = replay(t, players.at("Orvane_Cheat"));
        EXPECT_GT(cheat.findings, 0U) << t.file;
        EXPECT_TRUE(cheat.expected_kind) << t.file << "\n" << cheat.described;
    }
}

}  // namespace
}  // namespace orvane::anticheat
