// The movement entry's own steps around the prediction: the packet rate
// (Timer and its blink bursts), action packets sent right after a move,
// sprinting while using an item, and the newer clients' repeated poses.
#include <functional>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "movement_pipeline.hpp"
#include "orvane/anticheat/setback.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "trace_replayer.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

class MovementPipeline : public testing::EngineTest {
protected:
    void SetUp() override {
        testing::EngineTest::SetUp();
        world.clear();
        world.fill(20, 63, -100, 180, 63, 60, 16);
        tick(10);
        tick_at_ = clock->load();
    }
    // One packet `gap` ms after the last; the server ticks every 50 ms between,
    // on time whatever the client does.
    Findings send(const types::Location& to, std::uint64_t gap, bool has_position = true) {
        advance_ticking(clock->load() + gap, tick_at_);
        return engine
            ->check_movement_detailed(steve, "dz_lobby", to, world, clock->load(), ticks_,
                                      has_position)
            .violations;
    }
    static std::size_t count(const Findings& v, CheckType check) {
        return static_cast<std::size_t>(std::count_if(
            v.begin(), v.end(), [&](const CheckViolation& x) { return x.check == check; }));
    }
    static std::string describe(const Findings& v) {
        std::string s;
        for (const CheckViolation& x : v)
            s += std::string(english_name(x.check)) + ": " + x.detail + "\n";
        return s;
    }
    testing::HonestWalker walker() const {
        return testing::HonestWalker{start.x, start.y, start.z, 0, 0, 0, true, 64.0};
    }
    // The client answers a teleport `late_ms` after its last move, then stands
    // five ticks and walks on from the target facing `yaw`.
    Findings answer_then_walk(const types::Location& target, std::uint64_t late_ms, float yaw,
                              const char* what) {
        types::Location answer = target;
        answer.on_ground = false;
        Findings all = send(answer, late_ms);
        EXPECT_FALSE(engine->has_pending_teleport(steve)) << what << ": the answer ends it";
        testing::HonestWalker client{target.x, target.y, target.z, 0, 0, 0, false, 64.0, true};
        testing::PositionSender sender(target);
        for (int t = 0; t < 30; ++t) {
            const types::Location to = client.tick(t > 5 ? 1 : 0, 0, false, false, yaw);
            const auto v = send(to, 50, sender.sends(to));
            all.insert(all.end(), v.begin(), v.end());
        }
        return all;
    }

    testing::VoxelWorld world;
    std::uint64_t tick_at_ = 0;
};

// A client whose game runs fast sends more moves than one per tick.
TEST_F(MovementPipeline, TwentyFourMovesASecondAreTimerAndTwentyAreNot) {
    struct Case {
        std::uint64_t gap_a, gap_b;  // alternating gaps between packets, ms
        bool flagged;
    };
    const Case cases[] = {{50, 50, false}, {45, 55, false}, {41, 42, true}, {40, 40, true}};
    for (const Case& c : cases) {
        SetUp();
        testing::HonestWalker w = walker();
        Findings all;
        std::size_t first = 0;
        // Ten seconds of the client's clock, walking and jumping now and then.
        for (int i = 0; i < 200 * 50 / static_cast<int>(c.gap_a + c.gap_b); ++i) {
            for (const std::uint64_t gap : {c.gap_a, c.gap_b}) {
                const auto v =
                    send(w.tick(i % 40 < 20 ? 1 : -1, 0, false, i % 15 == 0, 90.0F), gap);
                if (first == 0 && count(v, CheckType::Timer) > 0) first = all.size() + 1;
                all.insert(all.end(), v.begin(), v.end());
            }
        }
        if (!c.flagged) {
            EXPECT_TRUE(all.empty()) << c.gap_a << "/" << c.gap_b << "\n" << describe(all);
            continue;
        }
        EXPECT_GE(count(all, CheckType::Timer), 3U) << c.gap_a << "/" << c.gap_b;
        const auto timer = std::find_if(all.begin(), all.end(), [](const CheckViolation& x) {
            return x.check == CheckType::Timer;
        });
        ASSERT_NE(timer, all.end());
        EXPECT_EQ(timer->detail.rfind("Sustained abnormal packet rate (balance=", 0), 0U)
            << timer->detail;
        // Past the setback level the fast client is moved back.
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const CheckViolation& x) {
            return x.check == CheckType::Timer && std::holds_alternative<action::Setback>(x.action);
        })) << describe(all);
    }
}

// A second of moves held back and then sent all at once is a blink; shorter
// lag spikes, even repeated and right after a late move, are forgiven.
TEST_F(MovementPipeline, ASecondOfHeldMovesIsBlinkAndShorterLagSpikesAreNot) {
    struct Case {
        int held;          // moves held back, 50 ms each
        int blinks;        // holds, one second of steady moves apart
        bool late_before;  // a move came 200 ms late just before
        bool flagged;
    };
    const Case cases[] = {{3, 4, false, false}, {6, 4, true, false},  {15, 2, false, false},
                          {20, 1, false, true}, {24, 1, false, true}, {20, 3, true, true}};
    for (const Case& c : cases) {
        SetUp();
        testing::HonestWalker w = walker();
        Findings all;
        auto steady = [&](int n) {
            for (int i = 0; i < n; ++i) {
                const auto v = send(w.tick(i % 40 < 20 ? 1 : -1, 0, false, false, 90.0F), 50);
                all.insert(all.end(), v.begin(), v.end());
            }
        };
        steady(40);
        if (c.late_before) {
            const auto v = send(w.tick(1, 0, false, false, 90.0F), 200);
            all.insert(all.end(), v.begin(), v.end());
            steady(3);
        }
        ASSERT_TRUE(all.empty()) << describe(all);
        for (int b = 0; b < c.blinks && count(all, CheckType::Timer) == 0; ++b) {
            for (int i = 0; i < c.held; ++i) {
                const auto v = send(w.tick(1, 0, false, false, 90.0F), i == 0 ? 50 * c.held : 1);
                all.insert(all.end(), v.begin(), v.end());
            }
            steady(20);
        }
        if (!c.flagged) {
            EXPECT_TRUE(all.empty()) << c.held << "x" << c.blinks << "\n" << describe(all);
            continue;
        }
        ASSERT_GE(count(all, CheckType::Timer), 1U) << c.held << "\n" << describe(all);
        EXPECT_EQ(all.front().check, CheckType::Timer);
        EXPECT_NE(all.front().detail.find("Blink"), std::string::npos) << all.front().detail;
    }
}

// Many Timer findings inside one server tick make one violation; a player
// the server stalled on is given time.
TEST_F(MovementPipeline, OneTimerViolationPerServerTickAndNoneInTheStallGrace) {
    for (const bool grace : {false, true}) {
        SetUp();
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(send(start, 50).empty());
        if (grace) state_do([](PlayerCheckData& p) { p.timer_grace_ticks = 40; });
        Findings all;
        // Sixty standing packets within 30 ms: the same server tick throughout.
        tick_at_ = clock->load();
        for (int i = 0; i < 60; ++i) {
            const auto v = send(start, i % 2);
            all.insert(all.end(), v.begin(), v.end());
        }
        EXPECT_EQ(count(all, CheckType::Timer), grace ? 0U : 1U) << describe(all);
        EXPECT_EQ(state([](PlayerCheckData& p) { return p.client_tick_count; }), 80U);
    }
}

// A server starved of CPU stalls for 50 to 300 ms every second or two: it
// neither ticks nor reads, then reads at once the moves that waited, after
// telling the anticheat of a stall of 200 ms or more; one starved throughout
// also ticks only every 130 ms and reads the moves at its ticks. A fair
// client's moves come as the ticks each stall held back; a game running 1.1
// to 1.5 times fast and a second of moves held back and sent at once are
// still Timer, however often the server's stalls grant their grace.
TEST_F(MovementPipeline, AServerStallingOftenExcusesNoFastGameAndNoBlink) {
    struct Stall {
        std::uint64_t after, length;  // ms from the end of the stall before
    };
    const Stall stalls[] = {{1000, 300}, {1500, 120}, {1200, 250}, {2000, 80},
                            {1000, 200}, {1300, 300}, {900, 150},  {1100, 60}};
    struct Case {
        std::uint64_t tick_every;  // the server's ticks between its stalls, ms
        double speed;              // the client's ticks a second over 20
        bool blinks;               // from its 40th move, 20 of every 50 are held back
        bool flagged;
    };
    std::vector<Case> cases;
    for (const std::uint64_t tick_every : {50, 130}) {
        cases.push_back({tick_every, 1.0, false, false});
        for (const double speed : {1.1, 1.25, 1.5})
            cases.push_back({tick_every, speed, false, true});
        cases.push_back({tick_every, 1.0, true, true});
    }
    for (const Case& c : cases) {
        SetUp();
        const std::string what = std::to_string(c.tick_every) + " ms ticks, " +
                                 std::to_string(c.speed) + (c.blinks ? " blinking" : "");
        testing::HonestWalker w = walker();
        Findings all;
        std::vector<types::Location> waiting, held;
        const auto read_waiting = [&] {
            for (const types::Location& to : waiting) {
                const auto v = engine->check_movement_detailed(steve, "dz_lobby", to, world,
                                                               clock->load(), ticks_, true);
                all.insert(all.end(), v.violations.begin(), v.violations.end());
            }
            waiting.clear();
        };
        const std::uint64_t begin = clock->load();
        std::uint64_t stall_from = begin + stalls[0].after;
        std::uint64_t stall_to = stall_from + stalls[0].length;
        std::size_t next_stall = 1;
        std::uint64_t tick_at = begin;
        double send_at = static_cast<double>(begin) + 50.0 / c.speed;
        int moves = 0;
        while (clock->load() < begin + 12000) {
            advance(1);
            const std::uint64_t now = clock->load();
            const bool stalled = now >= stall_from && now < stall_to;
            if (now == stall_to) {
                // As the server's worker watch, which tells stalls of 200 ms on.
                if (stall_to - stall_from >= 200)
                    engine->note_server_stall(steve, stall_from, stall_to);
                read_waiting();
                tick();
                tick_at = now;
                const Stall& s = stalls[next_stall++ % std::size(stalls)];
                stall_from = now + s.after;
                stall_to = stall_from + s.length;
            } else if (!stalled && now - tick_at >= c.tick_every) {
                tick_at += c.tick_every;
                tick();
                read_waiting();
            }
            if (static_cast<double>(now) < send_at) continue;
            send_at += 50.0 / c.speed;
            const int n = moves++;
            held.push_back(w.tick(n % 40 < 20 ? 1 : -1, 0, false, false, 90.0F));
            if (c.blinks && n >= 40 && (n - 40) % 50 < 19) continue;
            waiting.insert(waiting.end(), held.begin(), held.end());
            held.clear();
            if (!stalled && c.tick_every == 50) read_waiting();
        }
        if (!c.flagged) {
            EXPECT_TRUE(all.empty()) << what << "\n" << describe(all);
            continue;
        }
        EXPECT_GE(count(all, CheckType::Timer), 1U) << what << "\n" << describe(all);
    }
}

// An action packet right after each move (as a cheat does that acts between
// the client's ticks) is found on the fifth tick and only alerts; the same
// action before each move is the client's own order.
TEST_F(MovementPipeline, ActionsRightAfterEachMoveArePostPackets) {
    for (const bool after : {false, true}) {
        SetUp();
        testing::HonestWalker w = walker();
        Findings all;
        for (int i = 0; i < 30; ++i) {
            const std::int16_t slot = static_cast<std::int16_t>(i % 9);
            // One move per 50 ms, the action 5 ms after a move or 10 ms before one.
            const auto m = send(w.tick(0.5, 0, false, false, 90.0F), after ? 45 : 10);
            all.insert(all.end(), m.begin(), m.end());
            advance(after ? 5 : 40);
            const auto v = engine->check_held_slot(steve, slot);
            all.insert(all.end(), v.begin(), v.end());
        }
        if (!after) {
            EXPECT_TRUE(all.empty()) << describe(all);
            continue;
        }
        ASSERT_FALSE(all.empty());
        const CheckViolation& v = all.front();
        EXPECT_EQ(v.check, CheckType::BadPackets);
        EXPECT_EQ(v.detail, "Post-movement packet order anomaly (PostPacket, next_move_gap=45ms)");
        EXPECT_TRUE(std::holds_alternative<action::Alert>(v.action));
        EXPECT_FALSE(v.cancel);
    }
}

// Sprinting while eating: counted from 150 ms into the use, the fourth
// counted move is NoSlow (the tick's bleed keeps the third just short); a
// move without the item in use wears the count down.
TEST_F(MovementPipeline, SprintingWhileEatingIsNoSlowAndWalkingIsNot) {
    for (const bool sprint : {false, true}) {
        SetUp();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
        engine->set_player_sprinting(steve, sprint);
        Findings all = engine->set_using_item_ext(steve, true, 1, clock->load());
        for (int i = 0; i < 6; ++i) {
            const auto v = send(start, 50);
            all.insert(all.end(), v.begin(), v.end());
        }
        if (!sprint) {
            EXPECT_TRUE(all.empty()) << describe(all);
            continue;
        }
        ASSERT_EQ(all.size(), 1U) << describe(all);
        EXPECT_EQ(all[0].check, CheckType::Speed);
        EXPECT_EQ(all[0].detail, "NoSlow-SprintUse: sprinting while using item (300ms)");
    }
    state_do([](PlayerCheckData& p) {
        p.using_item = false;
        p.noslow_buffer = 0.3;
    });
    EXPECT_TRUE(send(start, 50).empty());
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.noslow_buffer; }), 0.0);
}

// A newer client's repeated pose packet before an item use costs it no tick:
// the tick it took is undone when the extra packet follows within 25 ms.
TEST_F(MovementPipeline, TheExtraPosePacketAroundAnItemUseTakesNoTick) {
    struct Case {
        std::uint64_t after_ms;  // the extra packet after the repeated pose
        bool tick_undone;
    };
    for (const Case c : {Case{10, true}, Case{24, true}, Case{30, false}}) {
        SetUp();
        engine->set_player_protocol(steve, 760);
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(send(start, 50).empty());
        const auto before = state([](PlayerCheckData& p) { return p.client_tick_count; });
        advance(3);
        EXPECT_TRUE(engine->set_using_item_ext(steve, true, 0, clock->load()).empty());
        types::Location turned = start;
        turned.yaw += 20.0F;
        EXPECT_TRUE(send(turned, c.after_ms - 3, false).empty());
        EXPECT_EQ(state([](PlayerCheckData& p) { return p.client_tick_count; }),
                  c.tick_undone ? before : before + 1)
            << c.after_ms;
    }
}

// A game frozen while it loads the spot it was teleported to answers the
// teleport and then runs the ticks it missed at once (ten at most, as the
// game's timer drops the rest); that catch-up is no
// surplus, and the ordinary jitter after it is none either.
TEST_F(MovementPipeline, CatchingUpAfterAFrozenTeleportIsNoTimer) {
    for (const std::uint64_t frozen : {100, 400, 900}) {
        SetUp();
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(send(start, 50).empty());
        types::Location there = start;
        there.x += 10.0;
        engine->on_player_teleport(steve, "dz_lobby", there);
        Findings all = send(there, frozen);  // the answer, after the freeze
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(frozen / 50, 10); ++i) {
            const auto v = send(there, 0);
            all.insert(all.end(), v.begin(), v.end());
        }
        // Then two seconds of one packet a tick, now and then two together.
        for (int i = 0; i < 40; ++i) {
            const auto v = send(there, i % 8 == 0 ? 100 : (i % 8 == 1 ? 0 : 50));
            all.insert(all.end(), v.begin(), v.end());
        }
        EXPECT_EQ(count(all, CheckType::Timer), 0U) << frozen << "\n" << describe(all);
    }
}

// A 1.8 bot joined a loaded server and was sent to its spot at once; its
// game, frozen while it read the join, sent nothing for 785 ms, then
// answered both teleports and ran the ten ticks its timer had gathered in
// one go (the ms the server read them at, from a live run). The time it
// was silent since the join is owed like any other gap; the same burst
// from a client that had no such silence behind it, or more ticks than the
// silence owes, is still Timer; so with the silence the server's own read
// stall, whose backlog the answer then heads.
TEST_F(MovementPipeline, CatchingUpTheJoinsSilenceAfterTheFirstAnswerIsNoTimer) {
    struct Move {
        std::uint64_t ms;
        bool has_position;
    };
    const Move live[] = {
        {2726, true},  {2729, false}, {2729, false}, {2733, false}, {2733, false}, {2734, false},
        {2734, false}, {2734, false}, {2735, false}, {2735, false}, {2776, false}, {2828, false},
        {2876, false}, {2926, false}, {2976, false}, {3027, false}, {3077, false}, {3127, false},
        {3177, false}, {3227, false}, {3278, false}, {3327, false}, {3378, false}, {3428, false},
        {3478, false}, {3528, false}, {3578, false}, {3633, false}, {3679, false}, {3733, true},
        {3733, false}, {3789, false}, {3833, false}, {3882, false}, {3935, false}, {3987, false}};
    struct Case {
        bool answered_at_once;  // and then sent one move a tick until the burst
        int extra_ticks;        // sent in the burst beyond the live ten
        bool flagged;
        bool stall_told = false;  // the server read nothing from the join to the answer
    };
    const Case cases[] = {{false, 0, false},
                          {true, 0, true},
                          {false, 12, true},
                          {false, 0, false, true},
                          {false, 20, true, true}};
    for (const Case& c : cases) {
        SetUp();
        // The live figures, from the join at 1914 on.
        const std::uint64_t base = clock->load() + 1000;
        advance_ticking(base, tick_at_);
        auto at = [&](std::uint64_t live_ms) { return base + live_ms - 1914 - clock->load(); };
        const types::Location spawn{96.5, 64.0, -28.5, 0.0F, 0.0F, true};
        const types::Location spot{100.5, 64.0, -20.5, -90.0F, 0.0F, true};
        engine->on_player_join(steve, "Steve", "dz_lobby", spawn, 0);
        engine->on_initial_spawn_teleport(steve, "dz_lobby", spawn, false);
        Findings all;
        auto keep = [&](const Findings& v) { all.insert(all.end(), v.begin(), v.end()); };
        if (c.answered_at_once) {
            keep(send(spawn, 36));
            while (at(2699) > 50) keep(send(spawn, 50, false));
        } else {
            advance_ticking(clock->load() + 30, tick_at_);
        }
        engine->on_player_teleport(steve, "dz_lobby", spot);
        if (c.stall_told) engine->note_server_stall(steve, base, base + 2699 - 1914);
        if (!c.answered_at_once) keep(send(spawn, at(2699)));
        keep(send(spot, at(2699)));
        EXPECT_FALSE(engine->has_pending_teleport(steve));
        for (int i = 0; i < c.extra_ticks; ++i) keep(send(spot, 0, false));
        for (const Move& m : live) keep(send(spot, at(m.ms), m.has_position));
        EXPECT_EQ(count(all, CheckType::Timer) > 0, c.flagged)
            << c.answered_at_once << " +" << c.extra_ticks << (c.stall_told ? " told" : "") << "\n"
            << describe(all);
    }
}

// The block under a player broken by someone else a moment ago may still
// stand on the client: a move that only it explains is taken, unless the
// player broke it itself or the break is too old or stamped too far ahead.
TEST_F(MovementPipeline, ABlockJustBrokenByAnotherStillHoldsThePlayer) {
    struct Case {
        std::int64_t age_ms;  // negative: stamped that far after now
        bool by_self;
        bool clean;
    };
    const Case cases[] = {{200, false, true},
                          {-100, false, true},
                          {200, true, false},
                          {-150, false, false},
                          {1200, false, false}};
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
        advance(50);
        const std::uint64_t now = clock->load();
        world.set(100, 63, -21, 0);  // the block under the player's feet
        const BlockBreak broken{{100, 63, -21}, 0x10};
        engine->record_recent_block_breaks_at_by("dz_lobby", std::span(&broken, 1),
                                                 static_cast<std::uint64_t>(now - c.age_ms),
                                                 c.by_self ? steve : testing::player_id(2));
        // Still standing on it, as the client still sees it.
        Findings all;
        for (int i = 0; i < 3; ++i) {
            const auto v = send(start, i == 0 ? 0 : 50);
            all.insert(all.end(), v.begin(), v.end());
        }
        if (c.clean)
            EXPECT_TRUE(all.empty()) << c.age_ms << " " << c.by_self << "\n" << describe(all);
        else
            EXPECT_FALSE(all.empty()) << c.age_ms << " " << c.by_self;
    }
}

// A player who joins or respawns onto a spawn whose block another player dug
// out answers the spawn in the air and falls as the game does: the teleport
// zeroed his motion, so his first tick moves by nothing and the next by
// gravity alone. Dug while he joins, his client may draw the block from its
// chunk until the change reaches it behind the join's burst, which comes
// before he answers any ping: it stands there a while, then falls from rest.
// A client that falls slower than gravity is found, and so is one that
// stands on the hole longer than any change is waited for.
TEST_F(MovementPipeline, AJoinOntoADugSpawnBlockFallsAsTheGameDoes) {
    struct Case {
        bool respawn;
        int broken_at;  // ms after the join (negative: before) another player broke it
        int stands;     // ticks its client draws the block before it falls
        int unloaded;   // packets read before the chunk counts as loaded
        double gravity;
        bool flagged;
    };
    std::vector<Case> cases;
    for (const int u : {0, 2}) {
        for (const double g : {0.08, 0.03}) {
            const bool low = g < 0.05;
            cases.push_back({false, -300, 0, u, g, low});
            cases.push_back({false, 0, 0, u, g, low});
            cases.push_back({true, -300, 0, u, g, low});
            for (const int stands : {2, 6, 8, 9, 12})
                cases.push_back({false, 20, stands, u, g, low});
        }
        cases.push_back({false, 20, 40, u, 0.08, true});
    }
    for (const Case& c : cases) {
        SetUp();
        const types::Location spawn{100.5, 64.0, -20.5, 0.0F, 0.0F, true};
        if (c.respawn) {
            for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
        }
        world.set(100, 62, -21, 16);
        const BlockBreak broken{{100, 63, -21}, 0x10};
        auto dig = [&] {
            world.set(100, 63, -21, 0);
            engine->record_recent_block_breaks_at_by("dz_lobby", std::span(&broken, 1),
                                                     clock->load(), testing::player_id(2));
        };
        if (c.broken_at < 0) {
            dig();
            advance_ticking(clock->load() - c.broken_at, tick_at_);
        }
        if (c.unloaded > 0) world.unload_chunk(6, -2);
        if (c.respawn) {
            engine->on_player_respawn(steve);
            engine->on_player_teleport(steve, "dz_lobby", spawn);
        } else {
            engine->on_player_join(steve, "Steve", "dz_lobby", spawn, 0);
            engine->on_initial_spawn_teleport(steve, "dz_lobby", spawn, false);
        }
        if (c.broken_at >= 0) {
            advance_ticking(clock->load() + c.broken_at, tick_at_);
            dig();
        }
        types::Location answer = spawn;
        answer.on_ground = false;
        Findings all = send(answer, 30);
        int read = 1;
        double y = spawn.y, vy = 0.0;
        bool ground = false;
        testing::PositionSender sender(answer);
        for (int t = 0; t < 30 + c.stands; ++t) {
            if (t < c.stands) {
                // The teleport's tick moves by nothing, the next lands on the block.
                ground = t > 0;
                vy = -0.0784000015258789;
            } else if (!ground || t == c.stands) {
                ground = false;
                y += vy;
                if (y <= 63.0) {
                    y = 63.0;
                    ground = true;
                }
                vy = (vy - c.gravity) * 0.9800000190734863;
            }
            if (read++ == c.unloaded) world.load_chunk(6, -2);
            const types::Location to{spawn.x, y, spawn.z, 0.0F, 0.0F, ground};
            const auto v = send(to, 50, sender.sends(to));
            all.insert(all.end(), v.begin(), v.end());
        }
        EXPECT_EQ(!all.empty(), c.flagged)
            << (c.respawn ? "respawn" : "join") << ", broken at " << c.broken_at << ", stands "
            << c.stands << ", unloaded " << c.unloaded << ", g=" << c.gravity << "\n"
            << describe(all);
    }
}

// A client stands, sending what its version sends while it stands (the 1.8
// client a packet each tick, from 1.12 on only a position each second), and
// jumps from the stand as the game does: no finding. One that jumps off with
// 0.52 is found, and a 1.8 client whose jump's first tick alone rises 0.1 more.
TEST_F(MovementPipeline, AJumpFromAStandIsTheGamesForEveryVersion) {
    struct Case {
        std::uint32_t protocol;
        double lift;  // more in the jump's first tick
        bool boost;   // and kept in its motion
        bool flagged;
    };
    std::vector<Case> cases;
    for (std::uint32_t v : {47U, 107U, 340U, 754U, 765U, 769U}) {
        cases.push_back({v, 0.0, false, false});
        cases.push_back({v, 0.1, true, true});
    }
    cases.push_back({47U, 0.1, false, true});
    for (const Case& c : cases) {
        SetUp();
        engine->set_player_protocol(steve, c.protocol);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
        testing::HonestWalker client{start.x, start.y, start.z, 0, 0, 0, true, 64.0};
        // From 1.12 on a position goes out at least once a second, nothing else
        // while the client stands, the ground flag alone when only it changed.
        const bool silent = c.protocol >= v1_12_2;
        testing::PositionSender sender(start, silent ? 20 : 0);
        bool sent_ground = true;
        Findings all;
        std::uint64_t gap = 50;
        for (int jump = 0; jump < 4; ++jump) {
            for (int t = 0; t < 40 + 20; ++t) {
                const bool jumps = t == 40;
                types::Location to = client.tick(0, 0, false, jumps, start.yaw);
                if (jumps) {
                    to.y += c.lift;
                    client.y += c.lift;
                    if (c.boost) client.vy += c.lift * 0.9800000190734863;
                }
                const bool position = sender.sends(to);
                if (silent && !position && to.on_ground == sent_ground) {
                    gap += 50;
                    continue;
                }
                sent_ground = to.on_ground;
                const auto v = send(to, gap, position);
                gap = 50;
                all.insert(all.end(), v.begin(), v.end());
            }
        }
        EXPECT_EQ(!all.empty(), c.flagged)
            << c.protocol << " lift " << c.lift << (c.boost ? " kept" : "") << "\n"
            << describe(all);
    }
}

// Landing on a block the server refused to place: the client stands on it
// until the refusal reaches it, a round trip later (150 ms while the round
// trip is unknown, so 450 ms with the window); those moves are taken and
// counted as assists.
TEST_F(MovementPipeline, LandingOnARefusedPlacementIsTakenAndCounted) {
    for (const bool refused : {false, true}) {
        SetUp();
        types::Location above = start;
        above.y = 66.0;
        above.on_ground = false;
        engine->on_player_teleport(steve, "dz_lobby", above);
        ASSERT_TRUE(send(above, 50).empty());
        if (refused) engine->on_cancelled_block_place(steve, {100, 64, -21}, clock->load());
        testing::HonestWalker w{above.x, above.y, above.z, 0, 0, 0, false, 65.0};
        Findings all;
        for (int i = 0; i < 8; ++i) {
            const auto v = send(w.tick(0, 0, false, false, 90.0F), 50);
            all.insert(all.end(), v.begin(), v.end());
        }
        const auto assists = state([](PlayerCheckData& p) { return p.own_place_assists; });
        if (!refused) {
            EXPECT_FALSE(all.empty());
            continue;
        }
        EXPECT_TRUE(all.empty()) << describe(all);
        EXPECT_GE(assists, 1);
    }
}

// A teleport or setback to a spot that is not finite is ignored: the tracked
// position stays usable and the next honest moves are judged as before.
TEST_F(MovementPipeline, ATeleportToASpotThatIsNotFiniteIsIgnored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const types::Location bad :
         {types::Location{nan, 64, 0, 0, 0, true}, types::Location{0, inf, 0, 0, 0, true},
          types::Location{0, 64, -inf, 0, 0, true}}) {
        SetUp();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
        engine->on_player_teleport(steve, "dz_lobby", bad);
        engine->on_player_setback(steve, "dz_lobby", bad);
        engine->on_teleport_confirm_with_loc(steve, bad);
        const auto at = state([](PlayerCheckData& p) { return p.location; });
        EXPECT_EQ(at.x, start.x);
        EXPECT_EQ(at.y, start.y);
        EXPECT_FALSE(engine->has_pending_teleport(steve));
        testing::HonestWalker w = walker();
        for (int i = 0; i < 20; ++i) {
            const auto v = send(w.tick(1, 0, false, false, 90.0F), 50);
            ASSERT_TRUE(v.empty()) << i << "\n" << describe(v);
        }
    }
}

// A teleport's answer a little off its target: taken within the grace when
// a slab lets the client settle there; taken after the grace when it is
// near enough, no higher and reached through open air; otherwise the
// teleport is dropped and the packet judged as a move.
TEST_F(MovementPipeline, TeleportAnswersOffTheTarget) {
    struct Case {
        double dx, dy;
        bool slab, grace, taken;
    };
    const Case cases[] = {
        {0.1, 0.5, true, true, true},    {0.1, 0.5, false, true, false},
        {0.04, 0.04, false, true, true}, {2.4, 0.0, false, false, true},
        {2.6, 0.0, false, false, false}, {0.0, 0.2, false, false, false},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
        types::Location target{110.5, 64.0, -10.5, 0.0F, 0.0F, true};
        if (c.slab) world.set(110, 64, -11, testing::state_of(44));
        engine->on_player_teleport(steve, "dz_lobby", target);
        if (!c.grace) state_do([](PlayerCheckData& p) { p.teleport_grace_ticks = 0; });
        types::Location answer = target;
        answer.x += c.dx;
        answer.y += c.dy;
        auto ticks = [&] { return state([](PlayerCheckData& p) { return p.client_tick_count; }); };
        const auto before = ticks();
        const auto v = send(answer, 50);
        const auto at = state([](PlayerCheckData& p) { return p.location; });
        const bool pending = engine->has_pending_teleport(steve);
        if (c.taken) {
            EXPECT_TRUE(v.empty()) << c.dx << "," << c.dy << "\n" << describe(v);
            EXPECT_FALSE(pending) << c.dx << "," << c.dy;
            EXPECT_EQ(ticks(), before) << c.dx << "," << c.dy << ": an answer is no client tick";
            EXPECT_EQ(at.x, answer.x) << c.dx << "," << c.dy;
            EXPECT_EQ(at.y, answer.y) << c.dx << "," << c.dy;
        } else if (c.grace) {
            EXPECT_TRUE(pending) << c.dx << "," << c.dy;
        } else {
            // Dropped; the packet is a move from the old spot, tracked in the
            // teleport's setback grace.
            EXPECT_FALSE(pending) << c.dx << "," << c.dy;
            EXPECT_EQ(ticks(), before + 1) << c.dx << "," << c.dy;
        }
    }
}

// A 1.8 client teleported right after its join, or twice in a row, reads
// the teleports in order: it answers the earlier one, may stand there a few
// ticks, then answers the newer one. Answered however late, the earlier
// answer is no walk to the newer target and gives the newer answer its time
// again; a client that never answers the newer one is still judged from it.
TEST_F(MovementPipeline, AnEarlierTeleportAnsweredLateIsNoWalk) {
    struct Case {
        const char* what;
        bool join;              // the earlier one is the join spawn, else a teleport
        std::uint64_t late_ms;  // from the newer teleport to the earlier answer
        int stale_moves;        // sent from the earlier spot after its answer
        bool answers;           // the newer teleport answered
    };
    const Case cases[] = {
        {"the join answered in the grace", true, 100, 2, true},
        {"the join answered after the grace", true, 900, 3, true},
        {"a teleport answered after the grace", false, 1200, 3, true},
        {"the join answered late, the newer never", true, 900, 60, false},
    };
    for (const Case& c : cases) {
        SetUp();
        types::Location earlier = start;
        earlier.on_ground = false;  // the 1.8 client claims air in its answer
        if (c.join) {
            engine->on_initial_spawn_teleport(steve, "dz_lobby", start, false);
        } else {
            for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
            earlier.x += 6.0;
            engine->on_player_teleport(steve, "dz_lobby", earlier);
        }
        types::Location target = start;
        target.x -= 3.0;
        target.z -= 3.0;
        engine->on_player_teleport(steve, "dz_lobby", target);
        Findings all = send(earlier, c.late_ms);
        EXPECT_TRUE(engine->has_pending_teleport(steve)) << c.what;
        for (int i = 0; i < c.stale_moves; ++i) {
            const auto v = send(earlier, 50, i % 2 == 0);
            all.insert(all.end(), v.begin(), v.end());
        }
        if (!c.answers) {
            EXPECT_GT(all.size(), 0U) << c.what;
            continue;
        }
        const auto v = answer_then_walk(target, 50, 0.0F, c.what);
        all.insert(all.end(), v.begin(), v.end());
        EXPECT_TRUE(all.empty()) << c.what << "\n" << describe(all);
    }
}

// A duellist sent 2.6 blocks along by a teleport behind 300 ms of lag keeps
// sending moves from its old spot, standing or walking on, for longer than
// the answer's grace (its latency unknown yet), and answers at the target
// some 300 ms after the last of them. Those moves are neither applied nor
// judged: the teleport stays pending until the answer. A client that never
// answers, or that jumps away from its old spot, is judged from the target.
TEST_F(MovementPipeline, MovesFromTheOldSpotBeforeATeleportIsReadAreStale) {
    struct Case {
        const char* what;
        int stale_moves;  // 50 ms apart from the teleport on
        bool walks;       // walks on from the old spot, else stands
        bool jumps_away;  // the last of them two blocks off the one before
        bool answers;
    };
    const Case cases[] = {
        {"standing, answered late", 20, false, false, true},
        {"walking on, answered late", 20, true, false, true},
        {"standing, answered in the grace", 8, false, false, true},
        {"never answers", 60, false, false, false},
        {"jumps away after the grace", 16, false, true, false},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
        types::Location target = start;
        target.x += 2.6;
        engine->on_player_teleport(steve, "dz_lobby", target);
        Findings all;
        testing::HonestWalker client = walker();
        bool pending_throughout = true;
        for (int i = 0; i < c.stale_moves; ++i) {
            types::Location to = c.walks ? client.tick(1, 0, false, false, 0.0F) : start;
            if (c.jumps_away && i == c.stale_moves - 1) to.x -= 2.0;
            const auto v = send(to, 50);
            all.insert(all.end(), v.begin(), v.end());
            if (i + 1 < c.stale_moves && v.empty())
                pending_throughout = pending_throughout && engine->has_pending_teleport(steve);
        }
        if (!c.answers) {
            EXPECT_GT(all.size(), 0U) << c.what;
            EXPECT_FALSE(engine->has_pending_teleport(steve)) << c.what;
            continue;
        }
        EXPECT_TRUE(pending_throughout) << c.what;
        const auto at = state([](PlayerCheckData& p) { return p.location; });
        EXPECT_EQ(at.x, target.x) << c.what << ": a stale move is not applied";
        const auto v = answer_then_walk(target, 300, 90.0F, c.what);
        all.insert(all.end(), v.begin(), v.end());
        EXPECT_TRUE(all.empty()) << c.what << "\n" << describe(all);
    }
}

// A block another player placed into the cell the box stands in, noted
// while the client could not know of it yet: set back to where it stands,
// the client still walks out through the block once it answers, long after
// the block came. Set back to a spot whose box is clear of the cell, the
// note is gone and a walk back through the block is phasing.
TEST_F(MovementPipeline, ASetbackKeepsTheNoteOfABlockPlacedIntoTheBoxItStillReaches) {
    struct Case {
        const char* what;
        double setback_dx;  // the setback's target from where the box stands
        bool found;
    };
    const Case cases[] = {
        {"set back where it stands", 0.0, false},
        {"set back clear of the cell", 1.0, true},
    };
    const types::BlockPos cell{100, 64, -21};
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
        // The box 0.2 into the cell on its side.
        types::Location spot{101.1, 64.0, -20.5, 90.0F, 0.0F, true};
        engine->on_player_teleport(steve, "dz_lobby", spot);
        ASSERT_TRUE(send(spot, 50).empty()) << c.what;
        ASSERT_FALSE(engine->has_pending_teleport(steve)) << c.what;
        world.set(cell.x, cell.y, cell.z, 16);
        engine->record_recent_block_places_at("dz_lobby", std::span(&cell, 1), clock->load());
        Findings all;
        for (int i = 0; i < 30; ++i) {
            const auto v = send(spot, 50, i % 20 == 0);
            all.insert(all.end(), v.begin(), v.end());
        }
        ASSERT_TRUE(all.empty()) << c.what << "\n" << describe(all);
        types::Location target = spot;
        target.x += c.setback_dx;
        engine->on_player_setback(steve, "dz_lobby", target);
        types::Location answer = target;
        answer.on_ground = false;
        all = send(answer, 50);
        ASSERT_FALSE(engine->has_pending_teleport(steve)) << c.what;
        testing::HonestWalker w{target.x, target.y, target.z, 0, 0, 0, false, 64.0, true};
        for (int t = 0; t < 16; ++t) {
            const auto v = send(w.tick(t > 2 ? 1 : 0, 0, false, false, 90.0F), 50);
            all.insert(all.end(), v.begin(), v.end());
        }
        EXPECT_EQ(count(all, CheckType::Phase) != 0, c.found) << c.what << "\n" << describe(all);
        if (!c.found) {
            EXPECT_TRUE(all.empty()) << c.what << "\n" << describe(all);
        }
    }
}

// Two forced moves, a teleport and a setback in either order, the second
// sent before a client behind lag answered the first: it keeps sending
// moves from its old spot past both answers' graces, then answers the first,
// stands there a few ticks and answers the second. Every move before an
// answer is stale, neither applied nor judged; a client that never answers
// is judged once the chain's bound is past.
TEST_F(MovementPipeline, MovesFromTheOldSpotBeforeTwoTeleportsAreReadAreStale) {
    struct Case {
        const char* what;
        bool setback_first;  // else the teleport first
        int between;         // stale moves between the two sends
        bool answers;
    };
    const Case cases[] = {
        {"teleport, then setback", false, 0, true},
        {"setback, then teleport", true, 0, true},
        {"teleport, a stale move, then setback", false, 1, true},
        {"setback, stale moves, then teleport", true, 3, true},
        {"teleport, then setback, never answered", false, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
        types::Location first = start, second = start;
        first.x += 2.6;
        second.z += 3.0;
        auto force = [&](const types::Location& to, bool setback) {
            if (setback)
                engine->on_player_setback(steve, "dz_lobby", to);
            else
                engine->on_player_teleport(steve, "dz_lobby", to);
        };
        Findings all;
        auto feed = [&](const types::Location& to, std::uint64_t gap, bool has_position = true) {
            const auto v = send(to, gap, has_position);
            all.insert(all.end(), v.begin(), v.end());
            return v.empty();
        };
        force(first, c.setback_first);
        for (int i = 0; i < c.between; ++i) feed(start, 50);
        force(second, !c.setback_first);
        bool pending_throughout = true;
        for (int i = 0; i < (c.answers ? 20 : 60); ++i)
            if (feed(start, 50, i % 3 != 2))
                pending_throughout = pending_throughout && engine->has_pending_teleport(steve);
        if (!c.answers) {
            EXPECT_GT(all.size(), 0U) << c.what;
            EXPECT_FALSE(engine->has_pending_teleport(steve)) << c.what;
            continue;
        }
        EXPECT_TRUE(pending_throughout) << c.what;
        EXPECT_TRUE(all.empty()) << c.what << "\n" << describe(all);
        auto at = state([](PlayerCheckData& p) { return p.location; });
        EXPECT_EQ(at.z, second.z) << c.what << ": a stale move is not applied";
        types::Location answer = first;
        answer.on_ground = false;
        feed(answer, 300);
        for (int i = 0; i < 3; ++i) feed(answer, 50);
        EXPECT_TRUE(engine->has_pending_teleport(steve)) << c.what;
        answer = second;
        answer.on_ground = false;
        feed(answer, 50);
        EXPECT_FALSE(engine->has_pending_teleport(steve)) << c.what;
        testing::HonestWalker after{second.x, second.y, second.z, 0, 0, 0, false, 64.0, true};
        testing::PositionSender sender(second);
        for (int t = 0; t < 30; ++t) {
            const types::Location to = after.tick(t > 5 ? 1 : 0, 0, false, false, 90.0F);
            feed(to, 50, sender.sends(to));
        }
        EXPECT_TRUE(all.empty()) << c.what << "\n" << describe(all);
    }
}

// A move set back while the client was 1.704 above the floor and 1.2 off
// its last ground: the setback puts the tracked position there at once, but the client stalls past
// the setback's grace, then falls on from where it was, walks, and answers
// late. Those moves go on from the spot the undone move reached, so they are
// stale, not a rise from the floor; a client that never answers is judged
// once the chain's bound is past.
TEST_F(MovementPipeline, MovesFromWhereASetbackFoundTheClientAreStale) {
    struct Case {
        const char* what;
        int stale_moves;
        bool answers;
    };
    const Case cases[] = {
        {"answered late", 16, true},
        {"never answered", 60, false},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
        // Flagged before: the next finding sets it back.
        state_do([](PlayerCheckData& p) { p.vl_of(CheckType::Fly) = 5.0; });
        types::Location up = start;
        up.x += 1.2;
        up.y += 1.704;
        up.on_ground = false;
        const auto flagged = send(up, 50);
        ASSERT_FALSE(flagged.empty()) << c.what;
        ASSERT_TRUE(flagged[0].fallback_setback) << c.what << "\n" << describe(flagged);
        const types::Location target = *flagged[0].fallback_setback;
        ASSERT_EQ(target.y, start.y) << c.what;
        engine->on_player_setback(steve, "dz_lobby", target);
        Findings all;
        testing::HonestWalker client{up.x, up.y, up.z, 0, 0, 0, false, 64.0};
        bool pending_throughout = true;
        for (int i = 0; i < c.stale_moves; ++i) {
            // Stalled past the grace at the top, then falling and walking on.
            const auto v = i == 0 ? send(up, 900)
                                  : send(client.tick(i > 12 ? 1 : 0, 0, false, false, -90.0F), 50);
            all.insert(all.end(), v.begin(), v.end());
            if (i + 1 < c.stale_moves && v.empty())
                pending_throughout = pending_throughout && engine->has_pending_teleport(steve);
        }
        if (!c.answers) {
            EXPECT_GT(all.size(), 0U) << c.what;
            EXPECT_FALSE(engine->has_pending_teleport(steve)) << c.what;
            continue;
        }
        EXPECT_TRUE(pending_throughout) << c.what;
        EXPECT_TRUE(all.empty()) << c.what << "\n" << describe(all);
        const auto v = answer_then_walk(target, 300, 90.0F, c.what);
        all.insert(all.end(), v.begin(), v.end());
        EXPECT_TRUE(all.empty()) << c.what << "\n" << describe(all);
    }
}

// A movement packet with a coordinate that is not finite is refused and
// sets the player back to a spot it can stand on: the last ground spot when
// it still holds the player, else where the player stands now.
TEST_F(MovementPipeline, ABadPacketSetsBackToASpotThePlayerCanStandOn) {
    for (const bool walled : {false, true}) {
        SetUp();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
        const types::Location old_ground{120.5, 64.0, -30.5, 0.0F, 0.0F, true};
        if (walled) world.fill(120, 64, -31, 120, 65, -31, 16);  // built over it since
        state_do([&](PlayerCheckData& p) { p.last_ground_location = old_ground; });
        types::Location bad = start;
        bad.x = std::numeric_limits<double>::quiet_NaN();
        const auto v = send(bad, 50);
        ASSERT_EQ(v.size(), 1U);
        EXPECT_EQ(v[0].check, CheckType::BadPackets);
        ASSERT_TRUE(v[0].fallback_setback);
        const types::Location want = walled ? start : old_ground;
        EXPECT_EQ(v[0].fallback_setback->x, want.x) << walled;
        EXPECT_EQ(v[0].fallback_setback->z, want.z) << walled;
        if (const auto* s = std::get_if<action::Setback>(&v[0].action)) {
            EXPECT_EQ(s->location.x, want.x);
        }
    }
}

// A player whose box reaches 0.051 into the wall ahead, in a corner beside a
// pillar, sprint-jumps at the wall: teleported there by the server, or
// having ended a move there that the shallow clip's buffer let pass. His
// first move deeper in may be flagged, but its setback takes him out of the
// wall, where the game's collision stops him at its face and every later
// move is clean, where before he was sent back into the wall every move.
TEST_F(MovementPipeline, ASetbackIntoTheEdgeOfAWallLetsThePlayerMoveOn) {
    constexpr double kFace = -20.0;  // the wall's north face
    const types::Location spot{100.303, 64.0, kFace - 0.3 + 0.051, 0.0F, 0.0F, true};
    for (const bool teleported : {true, false}) {
        SetUp();
        world.fill(99, 64, -25, 99, 68, -15, testing::state_of(155, 2));  // the pillar
        world.fill(100, 64, -20, 104, 65, -20, testing::state_of(41));    // the wall
        const char* what = teleported ? "teleported there" : "stepped there";
        std::optional<types::Location> first;
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty()) << what;
        if (teleported) {
            engine->on_player_teleport(steve, "dz_lobby", spot);
            types::Location answer = spot;
            answer.on_ground = false;
            ASSERT_TRUE(send(answer, 50).empty()) << what;
            ASSERT_TRUE(send(spot, 50).empty()) << what;
        } else {
            // Walking south beside the pillar, the last step 0.051 into the wall.
            types::Location at{spot.x, 64.0, kFace - 1.2, 0.0F, 0.0F, true};
            engine->on_player_teleport(steve, "dz_lobby", at);
            ASSERT_TRUE(send(at, 50).empty()) << what;
            for (int i = 0; i < 4; ++i) {
                at.z = std::min(at.z + 0.2, spot.z);
                ASSERT_TRUE(send(at, 50).empty()) << what << " " << i;
            }
            ASSERT_TRUE(send(spot, 50).empty()) << what;
            // Flagged before: the next finding sets him back.
            state_do([](PlayerCheckData& p) { p.vl_of(CheckType::Fly) = 5.0; });
            types::Location up = spot;
            up.y += 1.5;
            up.on_ground = false;
            const auto flagged = send(up, 50);
            ASSERT_FALSE(flagged.empty()) << what;
            ASSERT_TRUE(flagged[0].fallback_setback) << what << "\n" << describe(flagged);
            first = *flagged[0].fallback_setback;
        }
        // The client: the game's collision stops a box at the wall's face only
        // while the box is out of the wall.
        testing::HonestWalker client{spot.x, spot.y, spot.z, 0, 0, 0, true, 64.0};
        std::vector<types::Location> targets;
        if (first) {
            targets.push_back(*first);
            engine->on_player_setback(steve, "dz_lobby", *first);
            client = {first->x, first->y, first->z, 0, 0, 0, false, 64.0, true};
        }
        Findings all;
        // A client sent back answers at the target claiming air and moves on
        // from there, off the ground until it falls onto the floor.
        bool answer = first.has_value();
        for (int t = 0; t < 40; ++t) {
            if (answer) {
                answer = false;
                types::Location at{client.x, client.y, client.z, 0.0F, 0.0F, false};
                const auto v = send(at, 50);
                all.insert(all.end(), v.begin(), v.end());
                continue;
            }
            const bool was_out = client.z + 0.3 <= kFace;
            types::Location to = client.tick(1, 0, true, true, 0.0F);
            if (was_out && client.z + 0.3 > kFace) {
                client.z = to.z = kFace - 0.3;
                client.vz = 0;
            }
            const auto v = send(to, 50);
            all.insert(all.end(), v.begin(), v.end());
            for (const CheckViolation& x : v) {
                if (!x.fallback_setback) continue;
                const types::Location back = *x.fallback_setback;
                targets.push_back(back);
                engine->on_player_setback(steve, "dz_lobby", back);
                client = {back.x, back.y, back.z, 0, 0, 0, false, 64.0, true};
                answer = true;
                break;
            }
        }
        EXPECT_LE(targets.size(), 1U) << what << "\n" << describe(all);
        const auto inside = std::count_if(targets.begin(), targets.end(), [&](const auto& b) {
            return b.z + 0.3 > kFace || b.x - 0.3 < 100.0 || b.y != 64.0;
        });
        EXPECT_EQ(inside, 0) << what << ": set back into the wall or the pillar";
        const auto ground = state([](PlayerCheckData& p) { return p.last_ground_location; });
        EXPECT_LE(ground.z + 0.3, kFace) << what;
    }
}

// A box teleported onto the corner of a block, 0.05 into its west face and
// 0.051 into its north face, is free in the game to walk south along the
// west face past the block, east along the north face, and out; walking
// south-east, deeper into both, is still found.
TEST_F(MovementPipeline, ABoxCaughtOnABlocksCornerMaySlideAlongIt) {
    const types::Location corner{99.75, 64.0, -20.249, 0.0F, 0.0F, true};
    const struct {
        const char* what;
        float yaw;
        bool flagged;
    } cases[] = {{"along the west face", 0.0F, false},
                 {"along the north face", -90.0F, false},
                 {"out to the north", 180.0F, false},
                 {"deeper in to the south-east", -45.0F, true}};
    for (const auto& c : cases) {
        SetUp();
        world.set(100, 64, -20, testing::state_of(41));
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty()) << c.what;
        engine->on_player_teleport(steve, "dz_lobby", corner);
        types::Location answer = corner;
        answer.on_ground = false;
        ASSERT_TRUE(send(answer, 50).empty()) << c.what;
        testing::HonestWalker client{corner.x, corner.y, corner.z, 0, 0, 0, false, 64.0, true};
        Findings all;
        for (int t = 0; t < 12; ++t) {
            const auto v = send(client.tick(t > 3 ? 1 : 0, 0, false, false, c.yaw), 50);
            all.insert(all.end(), v.begin(), v.end());
        }
        EXPECT_EQ(count(all, CheckType::Phase) > 0, c.flagged) << c.what << "\n" << describe(all);
        if (!c.flagged) {
            EXPECT_TRUE(all.empty()) << c.what << "\n" << describe(all);
        }
    }
}

// Sent back onto the floor and struck at once: the 1.8 client answers the
// teleport claiming air, moves its first tick by nothing and takes the blow
// in that tick or the next, in the air either way. Its first move may come
// before the server's next tick, in the answer's grace, and is then only
// recorded. An anti-knockback client in the same spot is still found.
TEST_F(MovementPipeline, ABlowRightAfterATeleportIsTakenInTheAir) {
    struct Case {
        int kb_tick;
        std::uint64_t first_gap;  // 0: the first move in the answer's server tick
        bool ignores;
    };
    const Case cases[] = {{2, 50, false}, {1, 0, false}, {2, 0, false},
                          {1, 50, false}, {2, 50, true}, {1, 0, true}};
    const double kx = 0.3806, ky = 0.4, kz = 0.1229;
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(send(start, 50).empty());
        const types::Location target{110.5, 64.0, -10.5, 90.0F, 0.0F, true};
        engine->on_player_teleport(steve, "dz_lobby", target);
        types::Location answer = target;
        answer.on_ground = false;
        Findings all = send(answer, 50);
        ASSERT_FALSE(engine->has_pending_teleport(steve));
        engine->register_knockback_with_grace(steve, kx, ky, kz, 0);
        testing::HonestWalker client{target.x, target.y, target.z, 0, 0, 0, false, 64.0, true};
        testing::PositionSender sender(target);
        for (int t = 1; t <= 20; ++t) {
            if (t == c.kb_tick && !c.ignores) client.knock(kx, ky, kz);
            const types::Location to = client.tick(0, 0, false, false, 90.0F);
            const auto v = send(to, t == 1 ? c.first_gap : 50, sender.sends(to));
            all.insert(all.end(), v.begin(), v.end());
        }
        const std::string what = std::to_string(c.kb_tick) + "/" + std::to_string(c.first_gap);
        if (c.ignores) {
            EXPECT_GT(count(all, CheckType::Velocity), 0U) << what << "\n" << describe(all);
        } else {
            EXPECT_TRUE(all.empty()) << what << "\n" << describe(all);
            EXPECT_TRUE(state([](PlayerCheckData& p) {
                return p.pending_knockbacks.empty() && p.confirmed_knockbacks.empty();
            })) << what;
        }
    }
}

// A blow to a client whose reads stall (the load's starved workers: a round
// trip of 131 ms, the velocity read some 670 ms late): its moves keep coming
// without the blow until it reads the velocity and answers the ping after
// it, more of them than the blow's grace. The blow is judged from the
// answer on, as a confirmed one. A client that ignores the blow once it
// answered is found, and so is one that leaves the ping unanswered.
TEST_F(MovementPipeline, MovesBeforeALateAnswerToABlowsPingAreNoMisses) {
    struct Case {
        const char* name;
        int answer_move;  // the move the ping is answered before; 0: never
        bool takes;
        bool flagged;
    };
    const Case cases[] = {
        {"answered within the grace", 4, true, false},
        {"answered after a stall", 16, true, false},
        {"answered after a stall, blow ignored", 16, false, true},
        {"never answered, blow ignored", 0, false, true},
    };
    const double kx = -0.35825, ky = 0.4, kz = 0.177875;
    for (const Case& c : cases) {
        SetUp();
        testing::HonestWalker client = walker();
        for (std::int16_t id = -1; id >= -4; --id) {
            engine->record_outbound_transaction(steve, id, tx::Marker{});
            ASSERT_TRUE(send(client.tick(0, 0, false, false, 90.0F), 50).empty());
            advance(81);
            (void)engine->on_transaction_response(steve, id, clock->load());
        }
        ASSERT_TRUE(state([](PlayerCheckData& p) { return p.transactions.rtt_known; }));
        engine->register_knockback_with_grace(steve, kx, ky, kz, 0);
        engine->record_outbound_transaction(steve, -5, tx::Velocity{kx, ky, kz, 0, false});
        Findings all;
        for (int t = 1; t <= 40; ++t) {
            if (t == c.answer_move) {
                const auto v = engine->on_transaction_response(steve, -5, clock->load());
                all.insert(all.end(), v.begin(), v.end());
                if (c.takes) client.knock(kx, ky, kz);
            }
            const auto v = send(client.tick(0, 0, false, false, 90.0F), 50);
            all.insert(all.end(), v.begin(), v.end());
        }
        if (c.flagged) {
            EXPECT_GT(count(all, CheckType::Velocity), 0U) << c.name << "\n" << describe(all);
        } else {
            EXPECT_TRUE(all.empty()) << c.name << "\n" << describe(all);
        }
    }
}

// A blow's velocity and the ping after it may reach the client in two reads:
// it takes the blow in a tick before it answers the ping. A second blow given
// meanwhile leaves the first waited for, whose velocity went out ahead of
// the second's: the move that shows the first is its, read in time or in
// the server's stall backlog. A client that ignores both blows is found.
TEST_F(MovementPipeline, ABlowTakenBeforeItsPingIsAnsweredOutlivesASecondBlowGivenMeanwhile) {
    struct Case {
        const char* name;
        bool stall;         // the server reads nothing from the first blow till the burst
        int answer_second;  // the move the second blow's ping is answered before
        bool takes;
    };
    const Case cases[] = {
        {"the second taken later", false, 12, true},
        {"the second taken in the next tick", false, 10, true},
        {"read in the server's stall backlog", true, 12, true},
        {"both ignored", false, 12, false},
        {"both ignored, in the stall backlog", true, 12, false},
    };
    const double ax = -0.35825, ay = 0.4, az = 0.177875;
    const double bx = 0.30125, by = 0.4, bz = -0.2;
    constexpr int kTakesFirst = 8, kAnswersFirst = 9;
    for (const Case& c : cases) {
        SetUp();
        testing::HonestWalker client = walker();
        for (std::int16_t id = -1; id >= -4; --id) {
            engine->record_outbound_transaction(steve, id, tx::Marker{});
            ASSERT_TRUE(send(client.tick(0, 0, false, false, 90.0F), 50).empty());
            advance(81);
            (void)engine->on_transaction_response(steve, id, clock->load());
        }
        const std::uint64_t stall_from = clock->load();
        Findings all;
        auto step = [&](std::uint64_t gap) {
            const auto v = send(client.tick(0, 0, false, false, 90.0F), gap);
            all.insert(all.end(), v.begin(), v.end());
        };
        auto answer = [&](std::int16_t id) {
            const auto v = engine->on_transaction_response(steve, id, clock->load());
            all.insert(all.end(), v.begin(), v.end());
        };
        engine->register_knockback_with_grace(steve, ax, ay, az, 0);
        engine->record_outbound_transaction(steve, -5, tx::Velocity{ax, ay, az, 0, false});
        if (!c.stall) step(50);
        advance(60);
        engine->register_knockback_with_grace(steve, bx, by, bz, 0);
        engine->record_outbound_transaction(steve, -6, tx::Velocity{bx, by, bz, 0, false});
        if (c.stall) {
            advance(1500);
            engine->note_server_stall(steve, stall_from, clock->load());
        }
        for (int t = 1; t <= 40; ++t) {
            const std::uint64_t gap = c.stall && t < 20 ? 1 : 50;
            if (t == kTakesFirst && c.takes) client.knock(ax, ay, az);
            if (t == kAnswersFirst) {
                advance(gap);
                answer(-5);
            }
            if (t == c.answer_second) {
                answer(-6);
                if (c.takes) client.knock(bx, by, bz);
            }
            step(gap);
        }
        if (c.takes) {
            EXPECT_TRUE(all.empty()) << c.name << "\n" << describe(all);
        } else {
            EXPECT_GT(count(all, CheckType::Velocity), 0U) << c.name << "\n" << describe(all);
        }
    }
}

// Blows written to a client that answers none of their pings leave only the
// newest few waited for beside the last one given.
TEST_F(MovementPipeline, WrittenBlowsLeftUnansweredAreKeptFewAtATime) {
    for (std::int16_t id = -1; id >= -12; --id) {
        const double kx = 0.3 + 0.01 * static_cast<double>(-id);
        engine->register_knockback_with_grace(steve, kx, 0.4, 0.0, 0);
        engine->record_outbound_transaction(steve, id, tx::Velocity{kx, 0.4, 0.0, 0, false});
        advance(60);
    }
    const auto waited = state([](PlayerCheckData& p) {
        std::vector<double> x;
        for (const PendingKnockback& k : p.pending_knockbacks) x.push_back(k.velocity_x);
        return x;
    });
    ASSERT_EQ(waited.size(), 3U);
    EXPECT_NEAR(waited[0], 0.40, 1e-9);
    EXPECT_NEAR(waited[2], 0.42, 1e-9);
}

}  // namespace

// A blow given while the server had not yet read a client's moves: after a
// gap of 716 ms they come in a burst 45 ms after the blow, the ticks the
// client owed, all sent before it could hear of the blow (the load's
// figures: a round trip of 111 ms, no ping for the blow out yet). They are
// no misses; the client takes the blow on its next tick. A client that
// ignores it after the burst is found, and so is one whose burst came after
// a blow given before the gap.
TEST_F(MovementPipeline, ABurstSentBeforeABlowIsNoMissOfIt) {
    struct Case {
        const char* name;
        bool blow_in_gap;  // given in the gap, else before it
        bool takes;
        bool flagged;
    };
    const Case cases[] = {
        {"burst sent before the blow, then taken", true, true, false},
        {"burst sent before the blow, blow ignored", true, false, true},
        {"burst after a blow before the gap, ignored", false, false, true},
    };
    const double kx = -0.31909689902694516, ky = 0.4, kz = -0.24119943828995047;
    for (const Case& c : cases) {
        SetUp();
        testing::HonestWalker client = walker();
        testing::PositionSender sender(start);
        auto step = [&](std::uint64_t gap) {
            const types::Location to = client.tick(0, 0, false, false, 90.0F);
            return send(to, gap, sender.sends(to));
        };
        for (std::int16_t id = -1; id >= -4; --id) {
            engine->record_outbound_transaction(steve, id, tx::Marker{});
            ASSERT_TRUE(step(50).empty());
            advance(61);
            (void)engine->on_transaction_response(steve, id, clock->load());
        }
        for (int t = 0; t < 20; ++t) ASSERT_TRUE(step(50).empty()) << c.name;
        if (!c.blow_in_gap) engine->register_knockback_with_grace(steve, kx, ky, kz, 0);
        Findings all = step(c.blow_in_gap ? 50 : 10);
        advance(671);
        if (c.blow_in_gap) engine->register_knockback_with_grace(steve, kx, ky, kz, 0);
        for (int t = 0; t < 13; ++t) {
            const auto v = step(t == 0 ? 45 : 0);
            all.insert(all.end(), v.begin(), v.end());
        }
        if (c.takes) client.knock(kx, ky, kz);
        for (int t = 0; t < 20; ++t) {
            const auto v = step(50);
            all.insert(all.end(), v.begin(), v.end());
        }
        if (c.flagged) {
            EXPECT_GT(count(all, CheckType::Velocity), 0U) << c.name << "\n" << describe(all);
        } else {
            EXPECT_TRUE(all.empty()) << c.name << "\n" << describe(all);
        }
    }
}

namespace {

// The world's blocks for one engine: read through the stamp, or read anew on
// every move as without one; the reads are counted.
class CountedLookup final : public world::BlockLookup {
public:
    CountedLookup(const testing::VoxelWorld& world, bool stamped)
        : world_(world), stamped_(stamped) {}
    std::uint16_t get_block(std::string_view w, const types::BlockPos& p) const override {
        return world_.get_block(w, p);
    }
    bool is_chunk_loaded(std::string_view w, const types::BlockPos& p) const override {
        return world_.is_chunk_loaded(w, p);
    }
    void sample_box(std::string_view w, std::int32_t x0, std::int32_t y0, std::int32_t z0,
                    std::size_t sx, std::size_t sy, std::size_t sz, std::uint16_t* out,
                    std::size_t out_len) const override {
        ++samples;
        world_.sample_box(w, x0, y0, z0, sx, sy, sz, out, out_len);
    }
    world::BlocksStamp blocks_stamp(std::string_view w) const override {
        return stamped_ ? world_.blocks_stamp(w) : world::BlocksStamp{};
    }
    mutable std::size_t samples = 0;

private:
    const testing::VoxelWorld& world_;
    bool stamped_;
};

// What a move leaves of the player's state that the blocks round him decide,
// and the counters every packet moves on.
std::string still_state(const PlayerCheckData& p) {
    auto loc = [](const types::Location& l) {
        return fmt::format("({} {} {} {} {} {})", l.x, l.y, l.z, l.yaw, l.pitch, l.on_ground);
    };
    std::string s = fmt::format(
        "at {} ground {} motion {} {} {} next {} {} {} {} {} media {} {} {} {} ice {} {} air {} "
        "ground {} fall {} last_dy {} hcol {} ceil {} buffers {} {} {} {} {} kb {} {} {} {} {} "
        "unsent {} {} {} ticks {} timer {} boxes {} steps {} {} hspeed {} teleport {} {} {}",
        loc(p.location), loc(p.last_ground_location), p.motion[0], p.motion[1], p.motion[2],
        p.next_motion[0], p.next_motion[1], p.next_motion[2], p.next_motion_valid, p.next_on_ground,
        p.was_in_water, p.was_in_lava, p.was_in_web, p.was_on_ice, p.ice_ticks, p.ice_grace_ticks,
        p.air_ticks, p.ground_ticks, p.fall_velocity, p.last_motion_y, p.collided_horizontally,
        p.ceiling_hint, p.phase_buffer, p.motion_buffer, p.ground_spoof_buffer,
        p.landing_spoof_buffer, p.knockback_miss_buffer, p.pending_knockbacks.size(),
        p.confirmed_knockbacks.size(), p.consumed_knockbacks.size(), p.knockback_grace_ticks,
        p.knockback_h_remaining, p.unsent_run, p.idle_offset, p.idle_ticks, p.client_tick_count,
        p.timer_balance_ms, p.aabb_history.size(), p.split_step_accum, p.split_step_window,
        p.last_h_speed, p.pending_teleport.has_value(), p.teleport_grace_ticks,
        p.setback_grace_ticks);
    for (double v : p.vl) s += fmt::format(" {}", v);
    return s;
}

std::string verdicts(const Findings& v) {
    std::string s;
    for (const CheckViolation& x : v) {
        s += fmt::format("{} {} {} {}", english_name(x.check), x.vl, x.detail, x.cancel);
        if (x.fallback_setback) {
            const types::Location& l = *x.fallback_setback;
            s += fmt::format(" back {} {} {}", l.x, l.y, l.z);
        }
        s += "\n";
    }
    return s;
}

// Two engines take the same packets of a player standing still: one reads the
// blocks through the world's stamp, the other reads them anew on every move,
// as the check does with a lookup that cannot tell. Every move must come out
// the same for both, verdicts and state.
class StandingStill : public ::testing::Test {
public:
    struct Side {
        Side(const testing::VoxelWorld& w, bool stamped) : lookup(w, stamped) {}
        std::shared_ptr<CheckEngine> engine;
        CountedLookup lookup;
    };

    void start(const types::Location& spot) {
        world.clear();
        world.fill(20, 63, -100, 180, 63, 60, testing::state_of(1));
        at = spot;
        for (Side* side : {&kept, &fresh}) {
            side->engine = std::make_shared<CheckEngine>(types::config::AnticheatConfig{}, 1,
                                                         [this] { return clock; });
            side->engine->on_player_join(steve, "Steve", "dz_lobby", spot, 0);
        }
        for (int i = 0; i < 10; ++i) tick();
        tick_at = clock;
    }
    void tick() {
        ++ticks;
        for (Side* side : {&kept, &fresh}) side->engine->tick_decay(ticks, 20);
    }
    void both(const std::function<void(CheckEngine&)>& fn) {
        for (Side* side : {&kept, &fresh}) fn(*side->engine);
    }
    // One packet `gap` ms after the last, to both; the server ticks every 50 ms.
    Findings send(const types::Location& to, std::uint64_t gap, bool has_position) {
        const std::uint64_t until = clock + gap;
        while (clock < until) {
            ++clock;
            if (clock - tick_at >= 50) {
                tick_at += 50;
                tick();
            }
        }
        const Findings a = kept.engine
                               ->check_movement_detailed(steve, "dz_lobby", to, kept.lookup, clock,
                                                         ticks, has_position)
                               .violations;
        const Findings b = fresh.engine
                               ->check_movement_detailed(steve, "dz_lobby", to, fresh.lookup, clock,
                                                         ticks, has_position)
                               .violations;
        EXPECT_EQ(verdicts(a), verdicts(b)) << what << ", move " << moves;
        EXPECT_EQ(state(kept), state(fresh)) << what << ", move " << moves;
        ++moves;
        return b;
    }
    // `n` ticks of an idle client: the on-ground packet, and its position every 20th.
    Findings stand(int n, std::uint64_t gap = 50) {
        Findings all;
        for (int i = 0; i < n; ++i) {
            const bool position = ++idle % 20 == 0;
            const Findings v = send(at, gap, position);
            all.insert(all.end(), v.begin(), v.end());
        }
        return all;
    }
    std::string state(const Side& side) {
        return *side.engine->with_player(steve, [](PlayerCheckData& p) { return still_state(p); });
    }

    testing::VoxelWorld world;
    Side kept{world, true};
    Side fresh{world, false};
    common::Uuid steve = testing::player_id(1);
    types::Location at;
    std::uint64_t clock = 1000, tick_at = 0, ticks = 0;
    int idle = 0, moves = 0;
    std::string what;
};

TEST_F(StandingStill, TheKeptBlocksGiveTheVerdictsAndStateOfAFreshRead) {
    using testing::state_of;
    const types::Location floor{100.5, 64.0, -20.5, 90.0F, 10.0F, true};
    auto then = [](Findings& all, const Findings& more) {
        all.insert(all.end(), more.begin(), more.end());
    };
    struct Case {
        const char* name;
        types::Location spot;
        std::function<Findings(StandingStill&)> script;
        bool cheat;  // the packets are a cheat's: something is flagged
    };
    const Case cases[] = {
        {"standing", floor, [](StandingStill& s) { return s.stand(80); }, false},
        {"a blow while standing", floor,
         [&](StandingStill& s) {
             Findings all = s.stand(25);
             s.both([&](CheckEngine& e) {
                 e.register_knockback_with_grace(s.steve, 0.3, 0.36, 0.0, 0);
             });
             then(all, s.stand(30));
             return all;
         },
         true},
        {"the floor broken under him", floor,
         [&](StandingStill& s) {
             Findings all = s.stand(25);
             s.world.set(100, 63, -21, 0);
             then(all, s.stand(30));
             return all;
         },
         true},
        {"a block set beside him", floor,
         [&](StandingStill& s) {
             Findings all = s.stand(25);
             s.world.set(101, 64, -21, state_of(1));
             s.world.set(101, 65, -21, state_of(30));
             then(all, s.stand(30));
             return all;
         },
         false},
        {"his chunk unloaded and loaded again", floor,
         [&](StandingStill& s) {
             Findings all = s.stand(25);
             s.world.unload_chunk(6, -2);
             then(all, s.stand(10));
             s.world.load_chunk(6, -2);
             then(all, s.stand(20));
             return all;
         },
         false},
        {"speed and jump boost given and taken", floor,
         [&](StandingStill& s) {
             Findings all = s.stand(25);
             s.both([&](CheckEngine& e) {
                 e.apply_potion_effect(s.steve, 1, 1, 200);
                 e.apply_potion_effect(s.steve, 8, 2, 200);
             });
             then(all, s.stand(25));
             s.both([&](CheckEngine& e) { e.remove_potion_effect(s.steve, 1); });
             then(all, s.stand(25));
             return all;
         },
         false},
        {"a teleport he has not answered yet", floor,
         [&](StandingStill& s) {
             Findings all = s.stand(25);
             const types::Location target{60.5, 64.0, 10.5, 0.0F, 0.0F, true};
             s.both([&](CheckEngine& e) { e.on_player_teleport(s.steve, "dz_lobby", target); });
             then(all, s.stand(8));
             then(all, s.send(target, 50, true));
             s.at = target;
             then(all, s.stand(30));
             return all;
         },
         false},
        {"sneaking at a floor's edge",
         {181.29, 64.0, -20.5, 270.0F, 60.0F, true},
         [&](StandingStill& s) {
             s.both([&](CheckEngine& e) { e.set_player_sneaking(s.steve, true); });
             Findings all = s.stand(40);
             s.both([&](CheckEngine& e) { e.set_player_sneaking(s.steve, false); });
             then(all, s.stand(20));
             return all;
         },
         false},
        {"in water, on a ladder, in a web", floor,
         [&](StandingStill& s) {
             Findings all;
             for (const std::uint16_t medium : {state_of(9), state_of(65, 3), state_of(30)}) {
                 s.world.set(100, 64, -21, medium);
                 s.world.set(100, 65, -21, medium);
                 then(all, s.stand(25));
             }
             return all;
         },
         false},
        {"just after a hit", floor,
         [&](StandingStill& s) {
             Findings all = s.stand(25);
             const Aabb target = player_box({102.0, 64.0, -20.5, 0.0F, 0.0F, true});
             s.both([&](CheckEngine& e) {
                 (void)e.check_attack_with_aabb(s.steve, target, 7, s.world, s.clock, s.ticks);
             });
             then(all, s.stand(30));
             return all;
         },
         false},
        {"creative, the floor broken under him", floor,
         [&](StandingStill& s) {
             s.both([&](CheckEngine& e) {
                 e.on_player_gamemode_change(s.steve, types::GameMode::Creative);
             });
             Findings all = s.stand(25);
             s.world.set(100, 63, -21, 0);
             then(all, s.stand(30));
             return all;
         },
         false},
        {"claiming the ground in the air",
         {100.5, 66.0, -20.5, 0.0F, 0.0F, true},
         [](StandingStill& s) { return s.stand(60); },
         true},
        {"hovering",
         {100.5, 66.0, -20.5, 0.0F, 0.0F, false},
         [&](StandingStill& s) {
             Findings all;
             for (int i = 0; i < 40; ++i) then(all, s.send(s.at, 50, true));
             return all;
         },
         true},
        {"a fast game sending extra on-ground packets", floor,
         [](StandingStill& s) { return s.stand(120, 38); }, true},
    };
    for (const Case& c : cases) {
        what = c.name;
        moves = idle = 0;
        start(c.spot);
        kept.lookup.samples = fresh.lookup.samples = 0;
        const Findings found = c.script(*this);
        EXPECT_EQ(!found.empty(), c.cheat) << c.name << "\n" << verdicts(found);
        // The kept blocks were read from: far fewer reads than moves.
        EXPECT_LT(kept.lookup.samples * 2, fresh.lookup.samples) << c.name;
    }
}

// The same two engines take the packets of a player walking: the kept side
// reads again only when his move sweeps other cells than the last or the
// world's stamp has moved.
class WalkingOn : public StandingStill {
public:
    // `n` ticks walking (dx, dz) a tick with his position in every packet.
    Findings walk(int n, double dx, double dz) {
        Findings all;
        for (int i = 0; i < n; ++i) {
            at.x += dx;
            at.z += dz;
            const Findings v = send(at, 50, true);
            all.insert(all.end(), v.begin(), v.end());
        }
        return all;
    }
};

TEST_F(WalkingOn, TheBlocksKeptFromTheLastMoveGiveTheVerdictsAndStateOfAFreshRead) {
    using testing::state_of;
    const types::Location floor{100.5, 64.0, -20.5, 270.0F, 10.0F, true};
    auto then = [](Findings& all, const Findings& more) {
        all.insert(all.end(), more.begin(), more.end());
    };
    struct Case {
        const char* name;
        std::function<Findings(WalkingOn&)> script;
        std::optional<bool> cheat;  // the packets are a cheat's: something is flagged
        bool same_cells = true;     // his moves mostly sweep the cells of the one before
    };
    const Case cases[] = {
        {"creative, walking",
         [](WalkingOn& s) {
             s.both([&](CheckEngine& e) {
                 e.on_player_gamemode_change(s.steve, types::GameMode::Creative);
             });
             return s.walk(60, 0.1, 0.02);
         },
         false},
        {"walking slowly", [](WalkingOn& s) { return s.walk(60, 0.1, 0.0); }, std::nullopt},
        // Changed where his next moves sweep the same cells as the one before.
        {"the floor broken under him",
         [&](WalkingOn& s) {
             Findings all = s.walk(13, 0.1, 0.0);
             s.world.set(101, 63, -21, 0);
             s.world.set(102, 63, -21, 0);
             then(all, s.walk(30, 0.1, 0.0));
             return all;
         },
         std::nullopt},
        {"a wall set into his box",
         [&](WalkingOn& s) {
             Findings all = s.walk(13, 0.1, 0.0);
             s.world.set(102, 64, -21, state_of(1));
             s.world.set(102, 65, -21, state_of(1));
             then(all, s.walk(30, 0.1, 0.0));
             return all;
         },
         std::nullopt},
        {"his chunk unloaded and loaded again",
         [&](WalkingOn& s) {
             Findings all = s.walk(15, 0.1, 0.0);
             s.world.unload_chunk(6, -2);
             then(all, s.walk(10, 0.1, 0.0));
             s.world.load_chunk(6, -2);
             then(all, s.walk(20, 0.1, 0.0));
             return all;
         },
         std::nullopt},
        {"running far too fast", [](WalkingOn& s) { return s.walk(40, 0.9, 0.0); }, true, false},
    };
    for (const Case& c : cases) {
        what = c.name;
        moves = idle = 0;
        start(floor);
        kept.lookup.samples = fresh.lookup.samples = 0;
        const Findings found = c.script(*this);
        if (c.cheat) {
            EXPECT_EQ(!found.empty(), *c.cheat) << c.name << "\n" << verdicts(found);
        }
        // The kept blocks were read from: far fewer reads than moves, and never more.
        EXPECT_LE(kept.lookup.samples, fresh.lookup.samples) << c.name;
        if (c.same_cells) {
            EXPECT_LT(kept.lookup.samples * 2, fresh.lookup.samples) << c.name;
        }
    }
}

// What a still move asks of the kept blocks comes back as the probes find it
// in them, whatever changed since the last ask: the box, the ground, the
// protocol or the blocks themselves.
TEST(StillBlocksReads, AnswerEveryAskAsTheProbesOfTheKeptBlocks) {
    using testing::state_of;
    testing::VoxelWorld world;
    world.fill(90, 63, -30, 110, 63, -10, state_of(1));
    world.set(100, 64, -21, state_of(9));
    const types::Location at{100.5, 64.0, -20.5, 0.0F, 0.0F, true};
    struct Ask {
        const char* what;
        double box_height;  // the box the prediction asks of, in blocks read for 1.8
        bool on_ground;
        std::int32_t protocol;
        std::function<void(testing::VoxelWorld&)> change;
    };
    const Ask asks[] = {
        {"first", 1.8, true, 47, {}},
        {"the same again", 1.8, true, 47, {}},
        {"off the ground", 1.8, false, 47, {}},
        {"a newer client", 1.8, false, 393, {}},
        {"a sneaking newer client's lower box", 1.5, false, 393, {}},
        {"water risen to his eyes", 1.5, false, 393,
         [](testing::VoxelWorld& w) { w.set(100, 65, -21, state_of(9)); }},
        {"a ladder for the water", 1.8, true, 47,
         [](testing::VoxelWorld& w) {
             w.set(100, 64, -21, state_of(65, 3));
             w.set(100, 65, -21, 0);
         }},
        {"a stone at his feet", 1.8, true, 47,
         [](testing::VoxelWorld& w) { w.set(100, 64, -21, state_of(1)); }},
        {"the stone asked by a newer client", 1.8, true, 393, {}},
    };
    StillBlocks kept;
    for (const Ask& a : asks) {
        if (a.change) a.change(world);
        const LocalWorldCache& cache = sample_still_blocks(kept, world, "dz_lobby", at, 1.8);
        const Aabb box{at.x - 0.3, at.y, at.z - 0.3, at.x + 0.3, at.y + a.box_height, at.z + 0.3};
        EXPECT_EQ(kept.medium_of(box, a.on_ground, a.protocol),
                  detect_medium(cache, box, a.on_ground, a.protocol))
            << a.what;
        EXPECT_EQ(kept.encased_at(at, a.box_height, a.protocol),
                  is_cached_body_encased(cache, at, a.box_height, a.protocol))
            << a.what;
    }
}

}  // namespace

}  // namespace orvane::anticheat
