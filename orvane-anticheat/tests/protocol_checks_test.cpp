// Protocol checks on synthetic timings: Timer, post-packet order, bad
// movement, NoSlow, inventory clicks, held slots and claimed flight.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string>

#include "engine_fixture.hpp"
#include "orvane/anticheat/checks_protocol.hpp"

namespace {

using namespace orvane::anticheat;
using namespace orvane::anticheat::testing;
using orvane::types::Location;

// Builds a bare player state on the ground at y 64, without an engine, so the tests below can call
// the check functions directly and read or preset the fields they share. Protocol 47 is the
// default; tests pass a higher number where the behaviour differs by client.
PlayerCheckData fresh(std::uint32_t protocol = 47) {
    PlayerCheckData p(orvane::common::Uuid{}, "Alex", "dz_arena", Location{0, 64, 0, 0, 0, true},
                      0);
    p.protocol_version = protocol;
    return p;
}

// Movement packets at the given gaps from t = 10000; the findings in order.
std::vector<WorldFinding> timer_run(PlayerCheckData& p, const std::vector<std::uint64_t>& gaps,
                                    bool has_position = true) {
    std::vector<WorldFinding> out;
    std::uint64_t t = 10000;
    // This first packet has no earlier one to measure a gap from, so its result is dropped and it
    // only sets the starting time. A run of n gaps therefore feeds n + 1 packets.
    check_timer(p, t, has_position, false, static_cast<std::int32_t>(p.protocol_version));
    for (std::uint64_t gap : gaps) {
        t += gap;
        if (auto f = check_timer(p, t, has_position, false,
                                 static_cast<std::int32_t>(p.protocol_version)))
            out.push_back(*f);
    }
    return out;
}

TEST(Timer, SteadyFiftyMsLeavesTheBalance) {
    auto p = fresh();
    EXPECT_TRUE(timer_run(p, std::vector<std::uint64_t>(40, 50)).empty());
    // Forty gaps of exactly 50 ms end at -150, so a steady player has that much room before any
    // surplus shows.
    EXPECT_EQ(p.timer_balance_ms, -150.0);
    // From a positive balance, one on-time packet takes 0.4 off: 10 becomes 9.6. The next time is
    // built from the stored last packet, so the gap is 50 ms whatever the run before it was.
    p.timer_balance_ms = 10;
    check_timer(p, *p.last_move_packet_ms + 50, true, false, 47);
    EXPECT_DOUBLE_EQ(p.timer_balance_ms, 9.6);
}

TEST(Timer, BurstOfTwentyInAHundredMsIsBlink) {
    auto p = fresh();
    // Thirty steady gaps build up ordinary history, then twenty gaps of 5 ms follow. The last
    // steady packet counts towards the burst too: after 19 short gaps, 20 packets span 95 ms,
    // which is the pkts_100ms=20 in the expected text.
    std::vector<std::uint64_t> gaps(30, 50);
    for (int i = 0; i < 20; ++i) gaps.push_back(5);
    const auto found = timer_run(p, gaps);
    // The surplus is reported on the way; the burst itself once 20 fall within 100 ms.
    const auto blink = std::find_if(found.begin(), found.end(),
                                    [](const WorldFinding& f) { return f.vl_amount == 3.0; });
    // Must stop the test here, as the iterator is dereferenced next. The finding is picked out by
    // its amount of 3.0 because surplus findings may come before it.
    ASSERT_NE(blink, found.end());
    EXPECT_EQ(blink->check, CheckType::Timer);
    // rfind with position 0 is a prefix test; the rest of the text holds further figures that this
    // test does not fix.
    EXPECT_EQ(blink->english_detail.rfind("Blink freeze-burst detected (pkts_100ms=20,", 0), 0U)
        << blink->english_detail;
}

TEST(Timer, SustainedSurplusReportsTheBalanceBeforeItsCut) {
    auto p = fresh();
    // The gap from 9960 to 10000 is 40 ms, 10 short of a tick, so 215 rises to 225. That value
    // goes into the text, and only then is the balance lowered, to 85. Building the text after the
    // cut would report 85.
    p.timer_balance_ms = 215.0;
    p.last_move_packet_ms = 9960;
    const auto f = check_timer(p, 10000, true, false, 47);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->english_detail, "Sustained abnormal packet rate (balance=225.0ms)");
    EXPECT_DOUBLE_EQ(p.timer_balance_ms, 85.0);
}

TEST(Timer, LateGapEarnsAnAllowanceThatShortGapsDrawDown) {
    auto p = fresh();
    // The packets land at 10000, 10050, 10100 and 10300. The last gap is 200 ms, 150 more than a
    // tick, and that excess becomes the allowance, good for 2500 ms from the late packet.
    timer_run(p, {50, 50, 200});
    EXPECT_EQ(p.timer_lag_allowance_ms, 150.0);
    EXPECT_EQ(p.timer_lag_allowance_until_ms, 10300U + 2500U);
    const double before = p.timer_balance_ms;
    const std::uint64_t t = *p.last_move_packet_ms;
    // A gap of 10 ms is 40 short of a tick. The allowance pays for it, 150 down to 110, so the
    // balance must not move at all while enough allowance is left.
    check_timer(p, t + 10, true, false, 47);
    EXPECT_EQ(p.timer_lag_allowance_ms, 110.0);
    EXPECT_EQ(p.timer_balance_ms, before);
}

// A client back from a stall of its own sends the ticks it owes a few at a
// time, between moves at its normal pace; a bed breaker behind a 300 +- 50 ms
// link did so after stalls of 0.6, 0.7 and 0.35 s (the gaps as its moves came,
// from its balance then, 11.2 ms). Catching up the time that passed is no Timer;
// sending more than it, or a game running fast after the stall, is.
TEST(Timer, CatchingUpAStallIsNotTimerAndOutpacingItIs) {
    // These 73 gaps add up to 3713 ms, while 73 ticks take 3650 ms, so over the whole run the
    // player never sends more than the time allows, although many gaps are 0 or 1 ms. The stalls
    // are the gaps of 619, 689 and 345.
    const std::vector<std::uint64_t> caught_up{
        619, 4,  1,  151, 2,   0,  0,  1,   0,  0,  1,  0,   1,  8,  1,   31, 76, 3,  88,
        30,  43, 65, 40,  65,  31, 61, 72,  38, 62, 16, 689, 1,  0,  138, 1,  0,  0,  1,
        0,   5,  0,  1,   0,   11, 1,  63,  35, 1,  41, 86,  49, 39, 85,  44, 26, 54, 42,
        59,  74, 30, 55,  345, 0,  1,  146, 1,  0,  0,  3,   0,  29, 0,   47};
    // Takes the gaps by value, so each case extends its own copy and caught_up stays as recorded.
    auto then = [&](std::vector<std::uint64_t> gaps, std::initializer_list<std::uint64_t> round,
                    int rounds) {
        for (int i = 0; i < rounds; ++i) gaps.insert(gaps.end(), round);
        return gaps;
    };
    struct Case {
        const char* what;
        std::vector<std::uint64_t> gaps;
        bool flagged;
    };
    // Rounds of {50, 0, 0, 0} send four moves per 50 ms: ten rounds are 30 moves more than the
    // time passed, after the debt was already paid. The last case gains 9 ms per move, 1350 ms
    // over 150 moves, against the 569 ms the stall of 619 left owing, so a stall must not excuse a
    // lasting fast pace.
    const Case cases[] = {
        {"the ticks owed", caught_up, false},
        {"then steady", then(caught_up, {50}, 100), false},
        {"then ticks never owed", then(caught_up, {50, 0, 0, 0}, 10), true},
        {"a stall, then 24 a second", then({619}, {41}, 150), true},
    };
    for (const Case& c : cases) {
        auto p = fresh();
        std::uint64_t t = 10000;
        check_timer(p, t, false, false, 47);
        // Set after the first move, so that move cannot alter the starting value and the first gap
        // is judged from 11.2.
        p.timer_balance_ms = 11.2;
        std::vector<std::string> found;
        for (const std::uint64_t gap : c.gaps)
            if (auto f = check_timer(p, t += gap, false, false, 47))
                found.push_back(f->english_detail);
        // Only whether there was a finding is compared; the first text is printed on failure to
        // show which rule fired.
        EXPECT_EQ(!found.empty(), c.flagged)
            << c.what << ": " << (found.empty() ? "" : found.front());
    }
}

// A server starved of CPU read a fair bed breaker's moves, sent a tick
// apart, 1.5 and 2 s late and then all at once: 33 in 97 ms after a gap of
// 1554 ms, 40 in 200 ms after one of 2015 ms (the second burst was judged a
// Blink at its 16th move). When the server's own stall spans the gap, the
// burst is its backlog; the same moves with no stall of the server's are a
// Blinker's release, and so are more moves than ticks passed, or a gap the
// stall covers only part of.
TEST(Timer, ABacklogTheServerReadLateIsNoBlinkAndAReleaseStillIs) {
    // Start and end of a server stall in ms, on the same clock as the move times.
    struct Stall {
        std::uint64_t from, to;
    };
    struct Case {
        const char* what;
        std::optional<Stall> first, second;  // told before the moves after each gap
        // Counts the move that ends the gap as well, so 40 means that move and 39 after it.
        int second_burst;
        bool flagged;
    };
    // The second gap runs from 43256 to 45271, 2015 ms or 40 whole ticks: a burst of 40 fits in it
    // and 60 does not. A stall from 43300 starts 44 ms into the gap and still counts as spanning
    // it. One ending at 44671 stops 600 ms short of the late move, and one from 43900 starts 644
    // ms in; both cover only part.
    const Case cases[] = {
        {"no stall of the server's", {}, {}, 40, true},
        {"the server's stalls", Stall{41480, 43018}, Stall{43300, 45271}, 40, false},
        {"more moves than ticks", Stall{41480, 43018}, Stall{43300, 45271}, 60, true},
        {"the server caught up before the gap ended", {}, Stall{43300, 44671}, 40, true},
        {"the stall began well after the last move", {}, Stall{43900, 45271}, 40, true},
    };
    for (const Case& c : cases) {
        auto p = fresh();
        std::vector<std::string> found;
        const auto move = [&](std::uint64_t t) {
            if (auto f = check_timer(p, t, true, false, 47)) found.push_back(f->english_detail);
        };
        // The state holds one stall, so the second overwrites the first. With no value nothing is
        // written, and whatever was told earlier stays.
        const auto tell = [&](const std::optional<Stall>& s) {
            if (!s) return;
            p.server_stall_from_ms = s->from;
            p.server_stall_to_ms = s->to;
        };
        // Seventy steady moves give the check a normal history before the first gap, which runs
        // from 41464 to 43018.
        for (std::uint64_t t = 38000; t <= 41450; t += 50) move(t);
        move(41464);
        // The stall has to be in the state before the late move is checked, since the judgement of
        // the gap and its burst begins with that move.
        tell(c.first);
        move(43018);
        for (std::uint64_t i = 1; i <= 31; ++i) move(43018 + 3 * i);
        move(43255);
        move(43256);
        move(43256);
        tell(c.second);
        move(45271);
        // With 40 moves the burst ends at 45271 + 39 * 5 = 45466, 55 ms before the steady moves
        // resume.
        for (int i = 1; i < c.second_burst; ++i) move(45271 + static_cast<std::uint64_t>(i) * 5);
        // Three seconds of normal play follow, so a backlog that was let through must not cause a
        // finding afterwards either.
        for (std::uint64_t t = 45521; t <= 48521; t += 50) move(t);
        EXPECT_EQ(!found.empty(), c.flagged)
            << c.what << ": " << (found.empty() ? "" : found.front());
    }
}

TEST(Timer, OldClientsNeverSkipDuplicatePoses) {
    auto p = fresh(47);
    check_timer(p, 1000, true, true, 47);
    // Stamps an item use just before the repeated pose. With protocol 47 the repeat 10 ms later
    // must still count as a normal move.
    p.last_use_ms = 1000;
    check_timer(p, 1010, true, true, 47);
    EXPECT_FALSE(p.duplicate_pose_packet);
    auto newer = fresh(760);
    check_timer(newer, 1000, true, true, 760);
    newer.last_use_ms = 1000;
    // The flag describes the latest packet only, so it is added up after each call. Of five
    // repeats 10 ms apart four are skipped; one is still judged as a move.
    int skipped = 0;
    for (int i = 1; i <= 5; ++i) {
        check_timer(newer, 1000 + 10 * i, true, true, 760);
        skipped += newer.duplicate_pose_packet ? 1 : 0;
    }
    EXPECT_EQ(skipped, 4);
}

// Random times, clocks going back: the balance stays in its bounds.
TEST(Timer, BalanceStaysInBoundsOnAnyTimes) {
    auto p = fresh(760);
    // A fixed seed makes a failing step repeat exactly. The product wraps modulo 2^64, which is
    // well defined for unsigned values, and the shift keeps the upper 31 bits, as the low bits of
    // such a generator repeat quickly.
    std::uint64_t seed = 12345;
    std::uint64_t t = 5000;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto r = static_cast<std::uint32_t>(seed >> 33);
        // About one step in 17 goes back by up to 399 ms. The min keeps t from wrapping below
        // zero, which would turn a small step back into an enormous leap forward.
        if (r % 17 == 0)
            t -= std::min<std::uint64_t>(t, r % 400);
        else
            t += r % 120;
        // Three separate bits choose the arguments, so the protocol switches between 760 and 47 in
        // mid-run on one state. The bounds below must hold for every such mix, and the list of
        // times must stay at 80 or fewer.
        check_timer(p, t, (r & 1U) != 0, (r & 2U) != 0, (r & 4U) != 0 ? 760 : 47);
        ASSERT_GE(p.timer_balance_ms, -350.0);
        ASSERT_LE(p.timer_balance_ms, 500.0);
        ASSERT_LE(p.move_packet_times.size(), 80U);
    }
}

// The kept run and window of the packet times against a walk over a plain
// list, after every change, on clocks that step, stall, jump and go back.
TEST(Timer, KeptRunAndWindowMatchAWalkOnAnyClock) {
    struct Case {
        const char* name;
        std::uint64_t seed;
        std::uint32_t max_step;    // forward steps are 0..max_step-1 ms
        std::uint32_t back_every;  // one step in this many goes back (0: never)
        std::uint32_t max_back;
    };
    const Case cases[] = {
        {"steady ticks", 1, 60, 0, 0},       {"bursts and stalls", 2, 400, 0, 0},
        {"small steps back", 3, 120, 9, 80}, {"large steps back", 4, 200, 23, 3000},
        {"mostly back", 5, 90, 2, 200},
    };
    // A time later than now counts as age 0 instead of wrapping, so after the clock goes back the
    // newer times are still taken as recent.
    const auto since = [](std::uint64_t now, std::uint64_t then) {
        return now > then ? now - then : 0;
    };
    // The plain reference for run_within: walks from the newest time back and stops at the first
    // that is too old or too far from the one after it. It stops rather than skips, so once the
    // run is broken, earlier times cannot join it even if they are within the 1000 ms.
    const auto walk_run = [&](const std::deque<std::uint64_t>& times, std::uint64_t reference) {
        MovePacketTimes::Run run;
        std::uint64_t after = 0;
        for (auto it = times.rbegin(); it != times.rend(); ++it) {
            if (since(reference, *it) > 1000) break;
            // `after` means something only once a time was taken, hence the count test. Where the
            // clock went back, the earlier entry is the larger, the difference is 0, and the run
            // goes on.
            if (run.count > 0 && since(after, *it) > MovePacketTimes::kMoveRunGapMs) break;
            ++run.count;
            run.oldest = after = *it;
        }
        return run;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovePacketTimes kept;
        std::deque<std::uint64_t> plain;
        std::uint64_t seed = c.seed;
        std::uint64_t t = 100000;
        for (int i = 0; i < 30000; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // Different bits of r pick the direction, the step and the operation, so the size of a
            // step is not tied to its direction. As r has 31 bits, r >> 24 is 0 to 127 and the
            // operation is evenly spread over 64 values.
            const auto r = static_cast<std::uint32_t>(seed >> 33);
            if (c.back_every != 0 && r % c.back_every == 0)
                t -= std::min<std::uint64_t>(t, (r >> 8) % c.max_back);
            else
                t += (r >> 8) % c.max_step;
            const std::uint32_t op = (r >> 24) % 64;
            // One step in 64 clears both lists and seven in 64 move the newest time; the others
            // append. Replacing the last entry needs one to exist, so on an empty list it turns
            // into an append.
            if (op == 0) {
                kept.clear();
                plain.clear();
            } else if (op < 8 && !plain.empty()) {
                kept.set_back(t);
                plain.back() = t;
            } else {
                kept.push_back(t);
                plain.push_back(t);
            }
            // Trims both lists alike, deciding from the plain one. Old times go only while 22 or
            // more are held, so up to 21 may be older than a second, and the run and the window
            // have to leave those out by themselves.
            while (plain.size() > 80 || (plain.size() >= 22 && since(t, plain.front()) >= 1001)) {
                kept.pop_front();
                plain.pop_front();
            }
            ASSERT_EQ(kept.size(), plain.size());
            // Asks at the current time, a little after it, and 500 ms before it, where stored
            // times lie in the future of the reference. The guard keeps the last one from
            // wrapping.
            for (const std::uint64_t reference : {t, t + 37, t > 500 ? t - 500 : 0}) {
                // Unlike the run, the window looks at every entry, since on a clock that goes back
                // the recent times need not be next to each other.
                std::size_t within = 0;
                for (const std::uint64_t x : plain)
                    if (since(reference, x) <= 100) ++within;
                ASSERT_EQ(kept.count_within(reference, 100), within) << "step " << i;
                const MovePacketTimes::Run want = walk_run(plain, reference);
                const MovePacketTimes::Run got = kept.run_within(reference, 1000);
                ASSERT_EQ(got.count, want.count) << "step " << i;
                // An empty run has no oldest time, so that field is compared only when something
                // was counted.
                if (want.count > 0) {
                    ASSERT_EQ(got.oldest, want.oldest) << "step " << i;
                }
            }
        }
    }
}

TEST(PostPacket, ClicksRightAfterTheMoveFlagOnTheFifthTick) {
    auto p = fresh();
    std::optional<WorldFinding> found;
    std::uint64_t t = 1000;
    for (int tick = 1; tick <= 5; ++tick) {
        // Rebuilds what a handled move leaves behind: its time, the mark that no tick has ended
        // since, and a new tick number for each round.
        p.last_move_processed_ms = t;
        p.move_since_tick_end = true;
        p.client_tick_count = static_cast<std::uint64_t>(tick);
        // The click 5 ms after the move is only held as pending. The next move, at t + 45, settles
        // it, and the 40 ms between them is the gap in the text. Four rounds pass silently and the
        // fifth reports, leaving 2.5 in the buffer.
        check_post_packet(p, t + 5, 47, "ClickWindow");
        EXPECT_TRUE(p.pending_post_packet_ms);
        found = resolve_pending_post_packet_on_move(p, t + 45);
        if (tick < 5) {
            EXPECT_FALSE(found);
        }
        t += 50;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->english_detail,
              "Post-movement packet order anomaly (PostPacket, next_move_gap=40ms)");
    EXPECT_EQ(p.post_packet_buffer, 2.5);
    // The same timing with protocol 393 and a click, or 766 and an Animation, holds nothing
    // pending, so no later move could turn it into a finding.
    auto newer = fresh(393);
    newer.last_move_processed_ms = 1000;
    newer.move_since_tick_end = true;
    check_post_packet(newer, 1005, 393, "ClickWindow");
    EXPECT_FALSE(newer.pending_post_packet_ms);
    check_post_packet(newer, 1005, 766, "Animation");
    EXPECT_FALSE(newer.pending_post_packet_ms);
}

TEST(BadMovement, CoordinatesAndPitch) {
    const double nan = std::nan("");
    struct Case {
        Location at;
        const char* prefix;  // empty: valid
    };
    // The pitch limit has a small tolerance: 90.001 passes and 90.01 does not. An infinite pitch
    // must give the coordinates text, so values that are not finite are caught before the pitch
    // range is judged.
    const Case cases[] = {
        {Location{0, 64, 0, 0, 90.001F, true}, ""},
        {Location{0, 64, 0, 0, 90.01F, true}, "Invalid pitch angle (pitch=90.01)"},
        {Location{0, 10001, 0, 0, 0, true}, "Invalid movement coordinates"},
        {Location{3.1e7, 64, 0, 0, 0, true}, "Invalid movement coordinates"},
        {Location{nan, 64, 0, 0, 0, true}, "Invalid movement coordinates"},
        {Location{0, 64, 0, 2e7F, 0, true}, "Invalid movement coordinates"},
        {Location{0, 64, 0, 0, std::numeric_limits<float>::infinity(), true},
         "Invalid movement coordinates"},
    };
    for (const Case& c : cases) {
        const auto f = check_movement_bad_packets(c.at);
        if (std::string_view(c.prefix).empty()) {
            EXPECT_FALSE(f);
            continue;
        }
        ASSERT_TRUE(f) << c.prefix;
        EXPECT_TRUE(f->force_cancel);
        EXPECT_EQ(f->english_detail.rfind(c.prefix, 0), 0U) << f->english_detail;
    }
}

TEST(NoSlow, SprintingWhileUsingFlagsOnTheThirdCount) {
    auto p = fresh();
    p.sprinting = p.using_item = true;
    // Use began at 1000. The call at 1100 is too early to count, those at 1200 and 1250 are the
    // first two counts, and 1300 is the third, 300 ms into the use. The finding leaves 1.5 in the
    // buffer instead of emptying it.
    p.item_use_started_ms = 1000;
    EXPECT_FALSE(check_noslow_protocol(p, 1100));  // too early: decays
    EXPECT_FALSE(check_noslow_protocol(p, 1200));
    EXPECT_FALSE(check_noslow_protocol(p, 1250));
    const auto f = check_noslow_protocol(p, 1300);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->check, CheckType::Speed);
    EXPECT_EQ(f->english_detail, "NoSlow-SprintUse: sprinting while using item (300ms)");
    EXPECT_EQ(p.noslow_buffer, 1.5);
}

TEST(InventoryClick, InvalidModesAndSlots) {
    auto p = fresh();
    // The arguments after the player are window, slot, button, mode and time. Mode 7 and slot -2
    // are refused, but negative slots are not wrong as such: -999, the protocol's click outside
    // the window, and -1 with mode 6 both pass.
    EXPECT_TRUE(check_inventory_click_bad_packets(p, 0, 5, 0, 7, 1000));
    EXPECT_TRUE(check_inventory_click_bad_packets(p, 0, -2, 0, 0, 1000));
    EXPECT_FALSE(check_inventory_click_bad_packets(p, 0, -999, 0, 0, 1000));
    EXPECT_FALSE(check_inventory_click_bad_packets(p, 0, -1, 0, 6, 1000));
    const auto f = check_inventory_click_bad_packets(p, 1, 5, -1, 9, 1000);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->english_detail,
              "Invalid inventory click packet (window=1 slot=5 button=-1 mode=9)");
}

TEST(InventoryClick, SprintingClicksCountOncePerTick) {
    auto p = fresh();
    p.sprinting = true;
    std::optional<WorldFinding> f;
    // The finding kept is the one from the first click of the third tick, hence slot=10 in the
    // text. The second click in each tick is made only to show that it adds nothing.
    for (std::uint64_t tick = 1; tick <= 3; ++tick) {
        p.client_tick_count = tick;
        f = check_inventory_click_bad_packets(p, 0, 10, 0, 0, 1000 + tick);
        check_inventory_click_bad_packets(p, 0, 11, 0, 0, 1000 + tick);  // same tick: no count
    }
    ASSERT_TRUE(f);
    EXPECT_NE(f->english_detail.find("InventoryMove detected (window=0 slot=10 sprint=true"),
              std::string::npos);
}

// These tests go through the engine's own entry points, so the join grace, exemptions and
// conversion to a cancel apply on top of the checks tested above.
class ProtocolEntries : public EngineTest {};

TEST_F(ProtocolEntries, HeldSlotNineAndRepeatedSlots) {
    // Lets the five exempt ticks after joining pass; before that the checks stay silent and the
    // findings below would not come.
    tick(5);
    const auto nine = engine->check_held_slot(steve, 9);
    ASSERT_EQ(nine.size(), 1U);
    EXPECT_EQ(nine[0].detail, "Invalid hotbar slot=9");
    EXPECT_TRUE(nine[0].cancel);
    EXPECT_EQ(engine->check_held_slot(steve, -1).size(), 1U);
    // The first packet selects slot 2, the next two are repeats that only fill the buffer, and the
    // fourth, the third repeat, is reported and leaves 1.5.
    EXPECT_TRUE(engine->check_held_slot(steve, 2).empty());
    EXPECT_TRUE(engine->check_held_slot(steve, 2).empty());
    EXPECT_TRUE(engine->check_held_slot(steve, 2).empty());
    const auto third = engine->check_held_slot(steve, 2);
    ASSERT_EQ(third.size(), 1U);
    EXPECT_EQ(third[0].detail, "Duplicate hotbar slot packet (DuplicateSlot slot=2)");
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.duplicate_slot_buffer; }), 1.5);
}

TEST_F(ProtocolEntries, RepeatAfterAServerSlotChangeIsNoRepeat) {
    tick(5);
    engine->check_held_slot(steve, 3);
    // The server's change to slot 3 is recorded as sent, and no answer to it is given here, so the
    // change must excuse repeats while still on its way. Five repeats are tried because three are
    // enough for a finding without it.
    const auto id = engine->next_transaction_id(steve);
    engine->record_outbound_transaction(steve, *id, tx::HeldSlot{3});
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(engine->check_held_slot(steve, 3).empty());
}

TEST_F(ProtocolEntries, FlightClaimedWithoutPermission) {
    tick(5);
    const auto found = engine->check_flight_ability(steve, true);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].detail, "Spoofed flying ability without flight permission");
    // Permission is given with flying still off, so the claim that follows is what sets the flying
    // state.
    engine->set_player_flight(steve, true, false);
    EXPECT_TRUE(engine->check_flight_ability(steve, true).empty());
    EXPECT_TRUE(state([](PlayerCheckData& p) { return p.flying; }));
    // A revoke in flight leaves a grace for the client's late abilities packet.
    engine->set_player_flight(steve, false, false);
    EXPECT_TRUE(engine->check_flight_ability(steve, true).empty());
}

TEST_F(ProtocolEntries, JoinGraceAndExemptionSilenceChecks) {
    EXPECT_TRUE(engine->check_flight_ability(steve, true).empty());  // exempt_ticks 5 after join
    // Moves past the join grace first, so that the silence from here on comes from the exemption
    // alone. Slot 9 and mode 7 are inputs that give findings for a player who is not exempt.
    tick(5);
    engine->set_player_exempt(steve, true);
    EXPECT_TRUE(engine->check_flight_ability(steve, true).empty());
    EXPECT_TRUE(engine->check_held_slot(steve, 9).empty());
    EXPECT_TRUE(engine->check_window_click(steve, 0, 0, 0, 7, clock->load()).empty());
}

TEST_F(ProtocolEntries, ClickModeSevenIsCancelled) {
    tick(5);
    const auto found = engine->check_window_click(steve, 0, 5, 0, 7, clock->load());
    ASSERT_EQ(found.size(), 1U);
    EXPECT_TRUE(found[0].cancel);
    EXPECT_EQ(found[0].check, CheckType::BadPackets);
}

}  // namespace
