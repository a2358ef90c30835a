// Interaction eyes and the fast-break and nuker judgement against small worlds.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "orvane/anticheat/checks_world.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat {
namespace {

using testing::VoxelWorld;

constexpr std::uint16_t kStone = 1 << 4, kDirt = 3 << 4, kBedrock = 7 << 4, kGrass = 31 << 4 | 1,
                        kBed = 26 << 4;

PlayerCheckData digger(std::uint32_t protocol = 47) {
    PlayerCheckData p(common::Uuid{}, "Alex", "dz_arena", {0.5, 64.0, 0.5, 0.0F, 60.0F, true}, 0);
    p.protocol_version = protocol;
    p.pending_teleport.reset();
    p.teleport_grace_ticks = 0;
    p.exempt_ticks = 0;
    p.last_safe_location = p.location;
    p.has_moved = true;
    p.client_tick_count = 50;
    p.sneak_changed_ms = 0;
    return p;
}

TEST(InteractionEyes, PerProtocolPoseAndMotion) {
    VoxelWorld open;
    VoxelWorld water;
    water.fill(-1, 64, -1, 1, 65, 1, 9 << 4);
    const struct {
        const char* name;
        std::uint32_t protocol;
        bool sneaking;
        std::uint64_t sneak_age;
        const VoxelWorld* world;
        std::vector<double> heights;
    } cases[] = {
        {"standing still", 47, false, 10000, &open, {1.62}},
        {"sneaking, old client", 47, true, 10000, &open, {1.54, 1.27}},
        {"sneaking, new client", 477, true, 10000, &open, {1.27}},
        {"just stood up", 47, false, 250, &open, {1.62, 1.54}},
        {"stood up a while ago", 47, false, 251, &open, {1.62}},
        {"swimming client in water", 393, false, 10000, &water, {1.62, 0.4}},
        {"old client in water", 392, false, 10000, &water, {1.62}},
    };
    for (const auto& c : cases) {
        PlayerCheckData p = digger(c.protocol);
        p.sneaking = c.sneaking;
        p.sneak_changed_ms = 20000;
        const auto eyes = build_interaction_eyes(p, "dz_arena", *c.world, 20000 + c.sneak_age);
        ASSERT_EQ(eyes.size(), c.heights.size()) << c.name;
        for (std::size_t i = 0; i < eyes.size(); ++i)
            EXPECT_NEAR(eyes[i].y - 64.0, c.heights[i], 1e-9) << c.name;
    }
    PlayerCheckData falling = digger();
    falling.motion = {3.0, -5.0, 0.0};
    const auto eyes = build_interaction_eyes(falling, "dz_arena", open, 100000);
    ASSERT_EQ(eyes.size(), 2U);
    EXPECT_NEAR(eyes[1].x - eyes[0].x, 2.5, 1e-9);
    EXPECT_NEAR(eyes[1].y - eyes[0].y, -3.92, 1e-9);
    PlayerCheckData far_previous = digger();
    far_previous.last_safe_location->x += 2.5;
    EXPECT_EQ(build_interaction_eyes(far_previous, "dz_arena", open, 100000).size(), 1U);
}

struct Dig {
    std::uint8_t status;
    types::BlockPos pos;
    std::uint64_t at_ms;
    std::uint64_t server_tick;
    std::uint32_t moves_before = 0;  // grounded movement packets before this packet
};

std::vector<WorldFinding> run(PlayerCheckData& p, const VoxelWorld& w,
                              std::initializer_list<Dig> digs, std::uint16_t tool = 0) {
    std::vector<WorldFinding> all;
    for (const Dig& d : digs) {
        for (std::uint32_t i = 0; i < d.moves_before; ++i) {
            ++p.client_tick_count;
            tick_active_dig_progress(p, true, false);
        }
        for (auto& f : check_fastbreak_dig_ext(p, "dz_arena", d.pos, d.status, 1, 1, tool, 0, false,
                                               w, d.at_ms, d.server_tick))
            all.push_back(std::move(f));
    }
    return all;
}

double total(const std::vector<WorldFinding>& fs) {
    double vl = 0.0;
    for (const auto& f : fs) vl += f.vl_amount;
    return vl;
}

bool has_text(const std::vector<WorldFinding>& fs, std::string_view text) {
    return std::any_of(fs.begin(), fs.end(), [&](const WorldFinding& f) {
        return f.english_detail.find(text) != std::string::npos && f.force_cancel;
    });
}

TEST(FastBreak, DigsJudgedAgainstTheToolsTime) {
    VoxelWorld w;
    w.set(0, 63, 1, kStone);
    w.set(0, 64, 2, kDirt);
    w.set(1, 64, 1, kBedrock);
    w.set(-1, 64, 1, kGrass);
    w.set(0, 64, 7, kStone);
    w.set(-1, 64, 2, kBed);
    const types::BlockPos stone{0, 63, 1}, dirt{0, 64, 2}, bedrock{1, 64, 1}, grass{-1, 64, 1},
        far{0, 64, 7}, bed{-1, 64, 2};
    const struct {
        const char* name;
        std::vector<Dig> digs;
        std::uint16_t tool;
        const char* text;  // empty: clean
    } cases[] = {
        {"stone by hand, honest", {{0, stone, 1000, 20}, {2, stone, 8500, 170, 150}}, 0, ""},
        {"stone with a wooden pickaxe, honest",
         {{0, stone, 1000, 20}, {2, stone, 2150, 43, 23}},
         270,
         ""},
        {"stone by hand, start and finish at once",
         {{0, stone, 1000, 20}, {2, stone, 1000, 20}},
         0,
         "Blatant FastBreak"},
        {"stone without a start", {{2, stone, 1000, 20}}, 0, "without sending START_DIGGING"},
        {"bedrock", {{0, bedrock, 1000, 20}, {2, bedrock, 9000, 180, 160}}, 0, "unbreakable"},
        {"tall grass at once", {{0, grass, 1000, 20}, {2, grass, 1000, 20}}, 0, ""},
        {"tall grass without a start", {{2, grass, 1000, 20}}, 0, ""},
        {"beyond reach", {{0, far, 1000, 20}}, 0, "Block break reach"},
        {"dirt by hand, honest", {{0, dirt, 1000, 20}, {2, dirt, 1800, 36, 15}}, 0, ""},
        // A bed by hand takes six ticks. Its start reaching the server late,
        // with the moves after it, leaves two or one of the server's ticks
        // to a dig of six client ticks (a lagged fair run's figures).
        {"bed by hand, honest", {{0, bed, 1000, 20}, {2, bed, 1300, 26, 6}}, 0, ""},
        {"bed by hand, the start came late", {{0, bed, 1000, 20}, {2, bed, 1100, 22, 6}}, 0, ""},
        {"bed by hand, the start came later", {{0, bed, 1000, 20}, {2, bed, 1050, 21, 6}}, 0, ""},
        {"bed by hand, two ticks",
         {{0, bed, 1000, 20}, {2, bed, 1100, 22, 2}},
         0,
         "Blatant FastBreak"},
        {"bed by hand, start, six moves and finish at once",
         {{0, bed, 1000, 20}, {2, bed, 1000, 20, 6}, {0, bed, 1500, 30, 4}, {2, bed, 1500, 30, 6}},
         0,
         "FastBreak"},
    };
    for (const auto& c : cases) {
        PlayerCheckData p = digger();
        std::vector<WorldFinding> got;
        for (const Dig& d : c.digs)
            for (auto& f : run(p, w, {d}, c.tool)) got.push_back(std::move(f));
        if (*c.text == '\0')
            EXPECT_TRUE(got.empty())
                << c.name << ": " << (got.empty() ? "" : got[0].english_detail);
        else
            EXPECT_TRUE(has_text(got, c.text)) << c.name;
    }
}

TEST(FastBreak, ThreeBlocksInOneTickIsANuker) {
    VoxelWorld w;
    w.fill(-1, 64, 2, 1, 64, 2, kDirt);
    PlayerCheckData p = digger();
    std::vector<WorldFinding> got;
    for (int x = -1; x <= 1; ++x)
        for (auto& f : run(p, w, {{2, {x, 64, 2}, 1000, 20}})) got.push_back(std::move(f));
    EXPECT_TRUE(has_text(got, "Nuker burst broke 3 blocks")) << total(got);
    PlayerCheckData two = digger();
    std::vector<WorldFinding> got2;
    for (int x = -1; x <= 0; ++x)
        for (auto& f : run(two, w,
                           {{0, {x, 64, 2}, 1000 + 1000ULL * (x + 1), 20},
                            {2, {x, 64, 2}, 1800 + 1000ULL * (x + 1), 36, 15}}))
            got2.push_back(std::move(f));
    EXPECT_FALSE(has_text(got2, "Nuker"));
}

// A survival load bot dug three dirt blocks by hand, each in 19 ticks and
// some 6 s apart; the server, starved, read nothing of it for 18 s and read
// the three digs of the end of that stall in its tick 951, then called them
// a Nuker burst of 3 blocks. Read so with no stall of the server's, or with
// the three breaks in one client tick of the backlog, they are still one.
TEST(FastBreak, BreaksReadInOneTickOfTheServersBacklogCountByTheClientsTicks) {
    VoxelWorld w;
    w.fill(-1, 64, 2, 1, 64, 2, kDirt);
    const struct {
        const char* name;
        bool stalls;
        std::uint32_t moves_between;  // client ticks between one break and the next start
        std::uint32_t dig_moves;      // client ticks from a start to its break
        bool nuker;
    } cases[] = {
        {"read in one tick of the server's backlog", true, 100, 19, false},
        {"no stall of the server's", false, 100, 19, true},
        {"three breaks in one client tick of the backlog", true, 0, 0, true},
    };
    constexpr std::uint64_t kRead = 87410;
    for (const auto& c : cases) {
        PlayerCheckData p = digger();
        if (c.stalls) {
            p.server_stall_from_ms = 17130;
            p.server_stall_to_ms = 87402;
            p.open_server_backlog(17130, kRead);
        }
        std::vector<WorldFinding> got;
        for (int x = -1; x <= 1; ++x) {
            const types::BlockPos at{x, 64, 2};
            const std::uint32_t before = x == -1 ? 0 : c.moves_between;
            const Dig start{0, at, kRead, 951, before};
            const Dig end{2, at, kRead, 951, c.dig_moves};
            for (const Dig& d : {start, end})
                for (auto& f : run(p, w, {d})) got.push_back(std::move(f));
        }
        EXPECT_EQ(has_text(got, "Nuker burst"), c.nuker) << c.name << ": " << total(got);
    }
}

class DigEngineTest : public testing::EngineTest {};

TEST_F(DigEngineTest, InvalidStatusIsBadPacketsAndCancelHasNoFinding) {
    VoxelWorld w;
    w.set(100, 64, -19, kStone);
    tick(10);
    state_do([](PlayerCheckData& p) {
        p.pending_teleport.reset();
        p.teleport_grace_ticks = 0;
        p.exempt_ticks = 0;
    });
    const types::BlockPos pos{100, 64, -19};
    const auto bad =
        engine->check_dig_with_tool(steve, "dz_lobby", pos, w, 7, 1, 0, 0, clock->load(), 1);
    ASSERT_EQ(bad.size(), 1U);
    EXPECT_EQ(bad[0].check, CheckType::BadPackets);
    EXPECT_EQ(bad[0].detail, "Invalid digging packet status=7 face=1");
    EXPECT_TRUE(engine->check_dig_with_tool(steve, "dz_lobby", pos, w, 1, 1, 0, 0, clock->load(), 1)
                    .empty());
    EXPECT_TRUE(engine->check_dig_with_tool(steve, "dz_lobby", pos, w, 0, 1, 0, 0, clock->load(), 1)
                    .empty());
    const auto quick =
        engine->check_dig_with_tool(steve, "dz_lobby", pos, w, 2, 1, 0, 0, clock->load(), 1);
    ASSERT_FALSE(quick.empty());
    EXPECT_EQ(quick[0].check, CheckType::FastBreak);
    EXPECT_TRUE(quick[0].cancel);
}

// A load bot's dig of dirt, 15 of its ticks long, read whole in one burst
// after the server's own stall in reading it: the start, its moves and the
// finish came in the same millisecond. Beside it the same burst without the
// told stall, a dig of three moves in the same stall, and a burst holding
// more moves than the time since the gap had ticks, which are still found;
// each also with a setback sent before the gap and answered first in the
// burst, as for a bot set back on its last read before the stall; and a
// start read at the end of one burst with the finish read in the next, after
// a second, short stall (a bot's 15 dig moves that were called "ticks=6/14");
// and a start read first in its burst, ahead of any move, with the finish in
// the next burst (a bot's 18 dig moves over 905 ms, read 242 ms apart after
// gaps of 754 and 242 ms, that were called "ticks=5/14"). A start read first
// after the digger's own silence has none of the stall's count: a dig read
// whole and one finished after a second gap, after a too-fast dig before the
// first, are still found.
class StalledDigs : public DigEngineTest {
protected:
    struct Case {
        const char* name;
        bool stalled;            // the server told its own stall over the burst
        std::uint32_t moves;     // moves the digger sent between start and finish
        std::uint64_t gap_from;  // the last read before the burst
        bool flagged;
        bool set_back = false;       // set back at the last read, answered first in the burst
        std::uint64_t next_gap = 0;  // ms to a second burst holding the last move and the finish
        std::uint32_t before = 11;   // moves of the burst read ahead of the start
        bool fast_before = false;    // a too-fast dig before the gap, one short of a finding
    };

    bool run(const Case& c) {
        SetUp();
        world.fill(-12, 3, 5, 0, 3, 14, kStone);
        world.set(-9, 4, 9, kDirt);
        tick(10);
        state_do([](PlayerCheckData& p) {
            p.pending_teleport.reset();
            p.teleport_grace_ticks = 0;
            p.exempt_ticks = 0;
        });
        const types::Location stand{-7.305, 4.0, 9.621, 93.0F, 30.0F, true};
        auto move = [&](std::uint64_t ms) {
            clock->store(ms);
            (void)engine->check_movement_detailed(steve, "dz_lobby", stand, world, ms, ++ticks_,
                                                  true);
        };
        bool found = false;
        auto dig = [&](std::uint8_t status, std::uint64_t ms) {
            clock->store(ms);
            for (const CheckViolation& v : engine->check_dig_with_tool(
                     steve, "dz_lobby", {-9, 4, 9}, world, status, 1, 0, 0, ms, ticks_))
                if (v.check == CheckType::FastBreak) found = true;
        };
        std::uint64_t ms = 14000;
        for (; ms <= c.gap_from; ms += 50) {
            move(ms);
            // Eight moves' dig, 400 ms.
            if (c.fast_before && (ms == 15000 || ms == 15400)) dig(ms == 15000 ? 0 : 2, ms);
        }
        if (c.set_back) engine->on_player_setback(steve, "dz_lobby", stand);
        const std::uint64_t burst = 18675;
        if (c.stalled) engine->note_server_stall(steve, 15836, burst - 1);
        if (c.set_back) move(burst);
        for (std::uint32_t i = 0; i < c.before; ++i) move(burst);
        dig(0, burst);
        std::uint64_t finish = burst;
        for (std::uint32_t i = 0; i < c.moves; ++i) {
            if (c.next_gap != 0 && i + 1 == c.moves) {
                finish = burst + c.next_gap;
                if (c.stalled) engine->note_server_stall(steve, 15836, finish - 1);
            }
            move(finish);
        }
        dig(2, finish);
        for (std::uint32_t i = 0; i < 3; ++i) move(finish + 1);
        return found;
    }

    testing::VoxelWorld world;
};

TEST_F(StalledDigs, ADigReadWholeAfterTheServersStallIsJudgedByItsMoves) {
    const Case cases[] = {
        {"the server stalled on the digger", true, 15, 16937, false},
        {"the digger's own silence", false, 15, 16937, true},
        {"three moves' dig in the same stall", true, 3, 16937, true},
        {"more moves than the gap had ticks", true, 15, 18075, true},
        {"the setback answered in the stalled burst", true, 15, 16937, false, true},
        {"the setback answered after the digger's own silence", false, 15, 16937, true, true},
        {"three moves' dig after the answer in the same stall", true, 3, 16937, true, true},
        {"more moves than the gap had ticks after the answer", true, 15, 18075, true, true},
        {"the finish read after a second stall", true, 15, 16937, false, false, 265},
        {"more moves than the first gap had ticks, across two stalls", true, 15, 18175, true, false,
         265},
        {"three moves' dig across the two stalls", true, 3, 16937, true, false, 265},
        {"the start first in its burst, the finish after a second stall", true, 15, 16937, false,
         false, 265, 0},
        {"the start first, three moves' dig", true, 3, 16937, true, false, 265, 0},
        {"the start first in a burst read whole", true, 15, 16937, false, false, 0, 0},
        {"the start first in a whole burst, more moves than the gap had ticks", true, 15, 18375,
         true, false, 0, 0},
        {"the start first after a second stall after a too-fast dig", true, 15, 16937, false, false,
         265, 0, true},
        {"the start first after the digger's own silence, read whole", false, 15, 16937, true,
         false, 0, 0},
        {"the start first after the digger's own silence after a too-fast dig", false, 15, 16937,
         true, false, 265, 0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c), c.flagged) << c.name;
}

// A load bot stood 1.5 blocks from a dirt block and dug it out in 15 ticks
// while the server, starved, read nothing of it for 2.6 s; meanwhile a foe
// killed it, and the server respawned it at the spawn, 12 blocks off. The
// dig's start and finish, made before the bot heard of its death, were read
// in the burst after the respawn, its teleport's answer grace run out
// unread, and judged from the spawn: "Block break reach id=3 dist=12.21".
// The figures are the bot's as the server read them. The digger's own
// silence, the same dig read 30.4 s after the respawn, or a dig made from
// the spawn after the teleport's answer is still found. So it goes for the
// dig's time: its moves between start and finish, made before the bot
// heard of its death, were dropped as stale and counted no ticks, and the
// same dig was "Blatant FastBreak id=3 ticks=0/14".
class DigBeforeRespawnHeard : public DigEngineTest {
protected:
    struct Case {
        const char* name;
        bool stalled;         // the server told its own stall over the gap
        std::uint64_t later;  // the burst this much later
        bool answered;        // the digger answered the teleport before its dig
        bool flagged;
        types::BlockPos at{10, 3, 8};  // the dirt dug
        int moves = 15;                // between the start and the finish
    };
    struct Found {
        bool reach = false, timing = false;
        std::string details;
    };

    Found run(const Case& c) {
        start = {10.76, 4.0, 7.067, 30.0F, 60.0F, true};
        SetUp();
        world.fill(0, 3, 0, 14, 3, 12, kStone);
        world.set(c.at.x, c.at.y, c.at.z, kDirt);
        tick(10);
        state_do([](PlayerCheckData& p) {
            p.pending_teleport.reset();
            p.teleport_grace_ticks = 0;
            p.exempt_ticks = 0;
        });
        auto move = [&](std::uint64_t ms, const types::Location& at, bool has_position) {
            clock->store(ms);
            (void)engine->check_movement_detailed(steve, "dz_lobby", at, world, ms, ++ticks_,
                                                  has_position);
        };
        Found found;
        auto dig = [&](std::uint8_t status, std::uint64_t ms) {
            clock->store(ms);
            for (const CheckViolation& v : engine->check_dig_with_tool(
                     steve, "dz_lobby", c.at, world, status, 1, 0, 0, ms, ticks_))
                if (v.check == CheckType::FastBreak) {
                    (v.detail.find("reach") != std::string::npos ? found.reach : found.timing) =
                        true;
                    found.details += v.detail + "\n";
                }
        };
        for (std::uint64_t ms = 76695; ms <= 78695; ms += 50) move(ms, start, ms == 76695);
        // The respawn, its answer's grace run out unread.
        const types::Location spawn{0.5, 4.0, 0.5, 0.0F, 0.0F, true};
        clock->store(79584);
        engine->on_player_respawn(steve);
        engine->on_player_teleport(steve, "dz_lobby", spawn);
        tick(60);
        const std::uint64_t burst = 81267 + c.later;
        if (c.stalled) engine->note_server_stall(steve, 46633, burst - 1);
        if (c.answered) move(burst, spawn, true);
        dig(0, burst);
        for (int i = 0; i < c.moves; ++i) move(burst, c.answered ? spawn : start, false);
        dig(2, burst);
        return found;
    }

    VoxelWorld world;
};

TEST_F(DigBeforeRespawnHeard, ADigMadeBeforeTheClientHeardOfItsRespawnIsNotJudgedFromTheSpawn) {
    const Case cases[] = {
        {"read in the server's stall since the respawn", true, 0, false, false},
        {"the digger's own silence", false, 0, false, true},
        {"the same dig 30.4 s after the respawn", true, 28717, false, true},
        {"a dig from the spawn after the teleport's answer", true, 0, true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c).reach, c.flagged) << c.name;
}

TEST_F(DigBeforeRespawnHeard, ADigMadeBeforeTheClientHeardOfItsRespawnIsNotTimedByItsStaleMoves) {
    const types::BlockPos beside_spawn{1, 3, 1};
    const Case cases[] = {
        {"read in the server's stall since the respawn", true, 0, false, false},
        {"the digger's own silence", false, 0, false, true},
        {"the same dig 30.4 s after the respawn", true, 28717, false, true},
        {"a dig beside the spawn after the teleport's answer, no moves between", true, 0, true,
         true, beside_spawn, 0},
    };
    for (const Case& c : cases) {
        const Found found = run(c);
        EXPECT_EQ(found.reach || found.timing, c.flagged) << c.name << "\n" << found.details;
        // Beside the spawn, only its time finds it.
        if (c.answered) {
            EXPECT_TRUE(found.timing) << c.name;
        }
    }
}

}  // namespace
}  // namespace orvane::anticheat
