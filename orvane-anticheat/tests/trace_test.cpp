// The movement trace lines: written and read back alike, bad lines refused
// with a reason, and a read trace replayed through the prediction.
#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

#include "../src/hypotheses.hpp"
#include "engine_fixture.hpp"
#include "orvane/anticheat/kinematics.hpp"
#include "orvane/anticheat/trace.hpp"
#include "trace_replayer.hpp"

namespace orvane::anticheat {
namespace {

// Every line of a kept trace, decoded in its order; none, with a failure,
// for a missing file or a line that does not decode.
std::vector<TraceEntry> kept_trace(const std::string& file) {
    std::ifstream in(std::string(ORVANE_ANTICHEAT_TRACES) + "/" + file);
    if (!in) {
        ADD_FAILURE() << "no trace " << file;
        return {};
    }
    std::vector<TraceEntry> entries;
    for (std::string line; std::getline(in, line);) {
        auto e = decode_trace_entry(line);
        if (!e) {
            ADD_FAILURE() << file << ": " << e.error();
            return {};
        }
        entries.push_back(std::move(*e));
    }
    return entries;
}

// When a note of the play loop's on its line was told: a write's or a write
// wait's; none for a move's or a stall's, told at the next move.
std::optional<std::uint64_t> told_ms(const TraceEntry& e) {
    if (const auto* w = std::get_if<TraceWritten>(&e)) return w->told_ms;
    if (const auto* w = std::get_if<TraceWriteWait>(&e)) return w->told_ms;
    return std::nullopt;
}

TraceMove move_of(std::string player, types::Location from, types::Location to) {
    TraceMove m;
    m.player = std::move(player);
    m.ms = 123456;
    m.from = {from.x, from.y, from.z, 0.0F, 0.0F, from.on_ground};
    m.to = to;
    m.res = 0.012345;
    m.simulations = 18;
    m.knockbacks = {1, 0, 1};
    m.findings = {"Prediction", "NoGround"};
    return m;
}

TEST(TraceLine, WrittenLinesReadBackAlike) {
    const TraceMove moves[] = {
        move_of("DizEraz_Bot", {0.5, 64, 0.5, 0, 0, true}, {0.7156, 64, 0.5, -90.5F, 12.25F, true}),
        move_of("Orvane", {-29999999.5, -100, 29999999.5, 0, 0, false},
                {-29999999.4, -100.0784, 29999999.5, 1e6F, -90.0F, false}),
    };
    for (const TraceMove& m : moves) {
        const auto back = decode_trace_line(encode_trace_line(m));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, m) << encode_trace_line(m);
    }
    // A blow's tick keeps the knockback bookkeeping it started from.
    TraceMove struck = moves[0];
    TraceQueues q;
    q.pending = {{0.25, 0.36, -0.125, 40, 1, 14, false, 0}};
    q.confirmed = {{-0.4, 0.3608, 0.1, 0, 0, 2, true, 0}};
    q.consumed = {{0.1, 0.2, 0.3, 999}};
    q.vertical = {{0.0, 0.36, 0.0, 0, 0, 13, false, 0}};
    q.unanswered = {{0.25, 0.36, -0.125, 90, 0, 4, false, -32000}};
    q.motion = {0.0, -0.0784000015258789, 0.0};
    q.motion_valid = true;
    q.on_ground = true;
    q.grace_ticks = 18;
    q.rtt_ms = 150;
    q.sneaking = true;
    q.attacks = 2;
    struck.queues = q;
    const auto struck_back = decode_trace_line(encode_trace_line(struck));
    ASSERT_TRUE(struck_back) << struck_back.error();
    EXPECT_EQ(*struck_back, struck) << encode_trace_line(struck);
    TraceMove plain = moves[0];
    plain.findings.clear();
    plain.has_position = false;
    const auto back = decode_trace_line(encode_trace_line(plain));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, plain);
}

TEST(TraceLine, BadLinesAreRefusedWithTheirReason) {
    const std::string good = encode_trace_line(
        move_of("Orvane", {0.5, 64, 0.5, 0, 0, true}, {0.6, 64, 0.5, 0.0F, 0.0F, true}));
    auto with = [&](std::string_view from, std::string_view to) {
        std::string s = good;
        const auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    struct Case {
        std::string line;
        std::string reason;  // part of the error
    };
    const Case cases[] = {
        {"", "not JSON"},
        {good.substr(0, good.size() / 2), "not JSON"},
        {"[1,2,3]", "not a JSON object"},
        {with("\"player\":\"Orvane\"", "\"player\":7"), "\"player\""},
        {with("\"player\":\"Orvane\"", "\"player\":\"\""), "player name of 0 bytes"},
        {with("\"ms\":123456", "\"ms\":-5"), "\"ms\""},
        {with("\"from\":[", "\"from\":[1,"), "\"from\""},
        {with("\"to\":[0.59999999999999998", "\"to\":[\"east\""), "not a number"},
        {with("\"to\":[0.59999999999999998", "\"to\":[1e400"), "not JSON"},
        {with("\"to\":[0.59999999999999998", "\"to\":[30000001"), "outside the world"},
        {with(",64,0.5,0,0,true]", ",64,0.5,1e9,0,true]"), "angles"},
        {with("\"pos\":true", "\"pos\":1"), "\"pos\""},
        {with("\"res\":0.012345", "\"res\":-1"), "\"res\""},
        {with("\"sims\":18", "\"sims\":2.5"), "\"sims\""},
        {with("\"kb\":[1,0,1]", "\"kb\":[1,0]"), "\"kb\""},
        {with("\"findings\":[\"Prediction\",\"NoGround\"]", "\"findings\":[3]"), "\"findings\""},
        {std::string(kMaxTraceLine + 1, ' '), "longer than"},
    };
    for (const Case& c : cases) {
        const auto r = decode_trace_line(c.line);
        ASSERT_FALSE(r) << c.line.substr(0, 200);
        EXPECT_NE(r.error().find(c.reason), std::string::npos)
            << r.error() << " for " << c.line.substr(0, 200);
    }
    TraceMove struck =
        move_of("Orvane", {0.5, 64, 0.5, 0, 0, true}, {0.6, 64, 0.5, 0.0F, 0.0F, true});
    struck.queues = TraceQueues{};
    struck.queues->pending = {{0.25, 0.36, -0.125, 40, 1, 14, false, 0}};
    const std::string queued = encode_trace_line(struck);
    auto queued_with = [&](std::string_view from, std::string_view to) {
        std::string s = queued;
        const auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    std::string long_queue;
    for (int i = 0; i < 33; ++i) long_queue += std::string(i ? "," : "") + "[0,0,0,0,0,0,false,0]";
    const Case queue_cases[] = {
        {queued_with("\"q\":{", "\"q\":7,\"r\":{"), "not an object"},
        {queued_with("\"c\":[]", "\"c\":{}"), "\"c\" is not a list"},
        {queued_with("\"p\":[[0.25,", "\"p\":[[\"east\","), "an entry of \"p\""},
        {queued_with(",14,false,0]", ",14,false]"), "an entry of \"p\""},
        {queued_with("\"p\":[[0.25,", "\"p\":[[20000,"), "out of range"},
        {queued_with(",14,false,0]", ",14,false,4294967296]"), "transaction id"},
        {queued_with("\"t\":[]", "\"t\":[" + long_queue + "]"), "33 entries"},
        {queued_with("\"m\":[0,0,0,", "\"m\":[0,0,"), "\"m\""},
        {queued_with("\"rtt\":0", "\"rtt\":-1"), "\"rtt\""},
        {queued_with("\"s\":[false,false,0]", "\"s\":[false,0]"), "\"s\""},
    };
    for (const Case& c : queue_cases) {
        const auto r = decode_trace_line(c.line);
        ASSERT_FALSE(r) << c.line;
        EXPECT_NE(r.error().find(c.reason), std::string::npos) << r.error() << " for " << c.line;
    }
    std::string many = good;
    std::string labels;
    for (int i = 0; i < 65; ++i) labels += std::string(i ? "," : "") + "\"Prediction\"";
    many = with("\"findings\":[\"Prediction\",\"NoGround\"]", "\"findings\":[" + labels + "]");
    const auto r = decode_trace_line(many);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("65 findings"), std::string::npos) << r.error();
}

// A note's line reads back as the note, and a move reader refuses it as
// `kind`'s.
template <class Note>
void expect_note_line(const Note& note, const std::string& line, const std::string& kind) {
    const auto back = decode_trace_entry(line);
    ASSERT_TRUE(back) << back.error();
    ASSERT_TRUE(std::holds_alternative<Note>(*back)) << line;
    EXPECT_EQ(std::get<Note>(*back), note);
    const auto as_move = decode_trace_line(line);
    ASSERT_FALSE(as_move);
    EXPECT_NE(as_move.error().find(kind), std::string::npos) << as_move.error();
}

// Each bad line is refused with its reason.
void expect_refused(std::span<const std::pair<std::string, std::string>> bad) {
    for (const auto& [text, reason] : bad) {
        const auto r = decode_trace_entry(text);
        ASSERT_FALSE(r) << text;
        EXPECT_NE(r.error().find(reason), std::string::npos) << r.error() << " for " << text;
    }
}

// The server's stalls sit on lines of their own between the moves: either
// kind reads back as written, a move reader refuses a stall's line, and a
// bad stall line is refused with its reason.
TEST(TraceLine, StallLinesReadBackBesideTheMoves) {
    const TraceStall stall{"Orvane_Load95", 38110, 40082};
    expect_note_line(stall, encode_trace_stall(stall), "a stall's");
    const TraceMove move =
        move_of("Orvane", {0.5, 64, 0.5, 0, 0, true}, {0.6, 64, 0.5, 0.0F, 0.0F, true});
    const auto moved = decode_trace_entry(encode_trace_line(move));
    ASSERT_TRUE(moved) << moved.error();
    ASSERT_TRUE(std::holds_alternative<TraceMove>(*moved));
    EXPECT_EQ(std::get<TraceMove>(*moved), move);

    const std::pair<std::string, std::string> bad[] = {
        {R"({"player":"Orvane","stall":[40082,38110]})", "to after from"},
        {R"({"player":"Orvane","stall":[38110,38110]})", "to after from"},
        {R"({"player":"Orvane","stall":[38110]})", "\"stall\""},
        {R"({"player":"Orvane","stall":[-1,38110]})", "\"stall\""},
        {R"({"player":"Orvane","stall":7})", "\"stall\""},
        {R"({"stall":[1,2]})", "\"player\""},
        {R"({"player":"","stall":[1,2]})", "player name of 0 bytes"},
        {"{\"player\":\"Orvane\",\"stall\":[1,", "not JSON"},
    };
    expect_refused(bad);
}

// What the play loop told of its writes at the first frame after a gap sits
// on a line of its own too: it reads back as written, nothing written since
// the frame before included, a move reader refuses it, and a bad one is
// refused with its reason.
TEST(TraceLine, WriteLinesReadBackBesideTheMoves) {
    for (const TraceWritten& written :
         {TraceWritten{"Orvane_Load11", 12791, 17801}, TraceWritten{"Orvane_Load11", 0, 17801}})
        expect_note_line(written, encode_trace_written(written), "a write's");
    const std::pair<std::string, std::string> bad[] = {
        {R"({"player":"Orvane","written":[17802,17801]})", "no later than told"},
        {R"({"player":"Orvane","written":[12791]})", "\"written\""},
        {R"({"player":"Orvane","written":[-1,17801]})", "\"written\""},
        {R"({"player":"Orvane","written":12791})", "\"written\""},
        {R"({"written":[1,2]})", "\"player\""},
    };
    expect_refused(bad);
}

// What the play loop told of a write waiting on the socket sits on a line of
// its own too: it reads back as written, still waiting or gone out, a move
// reader refuses it, and a bad one is refused with its reason.
TEST(TraceLine, WriteWaitLinesReadBackBesideTheMoves) {
    for (const TraceWriteWait& wait : {TraceWriteWait{"Orvane_Load7", 12791, 0, 12800},
                                       TraceWriteWait{"Orvane_Load7", 12791, 15291, 15291}})
        expect_note_line(wait, encode_trace_write_wait(wait), "a write wait's");
    const std::pair<std::string, std::string> bad[] = {
        {R"({"player":"Orvane","write_wait":[12791,12000,15291]})", "to 0 or after from"},
        {R"({"player":"Orvane","write_wait":[12791,15292,15291]})", "in order"},
        {R"({"player":"Orvane","write_wait":[12792,0,12791]})", "in order"},
        {R"({"player":"Orvane","write_wait":[12791,0]})", "\"write_wait\""},
        {R"({"player":"Orvane","write_wait":[-1,0,12791]})", "\"write_wait\""},
        {R"({"write_wait":[1,0,2]})", "\"player\""},
    };
    expect_refused(bad);
}

// A judged hit sits on a line of its own with what its verdict read: it
// reads back as written, with and without the optional parts, a move reader
// refuses it, too many samples are cut to the bound, oldest first, and a
// bad one is refused with its reason.
TEST(TraceLine, HitLinesReadBackBesideTheMoves) {
    TraceHit hit;
    hit.player = "Orvane_Load7";
    hit.target = "Orvane_Load8";
    hit.ms = 41872;
    hit.entity_id = 93;
    hit.target_at = {12.30000001, 4.0, -7.658};
    hit.at = {9.1234567891, 4.0, -5.5, 1234.5F, 12.25F, true};
    hit.before = types::Location{9.2, 4.0, -5.4, 1230.0F, 11.0F, false};
    hit.look_change = std::array{1231.5, 11.5, 41840.0};
    hit.sneaking = true;
    hit.sneak_changed_ms = 41000;
    hit.rtt_known = true;
    hit.rtt_ms = 3;
    hit.reach_buffer = 1.15;
    hit.hitbox_buffer = 0.5;
    hit.has_moved = true;
    hit.pending_look = std::pair{std::uint64_t{41850}, true};
    hit.last_packet_ms = 41873;
    hit.last_move_ms = 41860;
    hit.stall = {39000, 41800};
    hit.backlog = {38990, 43000, 4, 20};
    hit.catchup = {38990, 44000, 5};
    hit.written = {38995, 41860};
    hit.heard = {41500, 620, 40880, 40870};
    hit.behind_ms = 2600;
    hit.told = 38990;
    hit.heard_view = 38700;
    hit.held = true;
    hit.target_rtt_ms = 4;
    hit.tail = {{36000, 12.0, 4.0, -7.0}};
    hit.history = {{41000, 12.1, 4.0, -7.1}, {41850, 12.3, 4.0, -7.658}};
    hit.distance = 3.0123456789;
    hit.boxes = 31;
    hit.findings = {"Reach: Attack reach=3.012 > max=3.050"};
    TraceHit bare;
    bare.player = "Orvane";
    bare.target = "Orvane_Load2";
    for (const TraceHit& h : {hit, bare}) {
        const std::string line = encode_trace_hit(h);
        const auto back = decode_trace_entry(line);
        ASSERT_TRUE(back) << back.error() << "\n" << line;
        ASSERT_TRUE(std::holds_alternative<TraceHit>(*back)) << line;
        EXPECT_EQ(std::get<TraceHit>(*back), h) << line;
        const auto as_move = decode_trace_line(line);
        ASSERT_FALSE(as_move);
        EXPECT_NE(as_move.error().find("a hit's"), std::string::npos) << as_move.error();
    }

    TraceHit many = hit;
    many.tail.clear();
    many.history.clear();
    for (std::uint64_t i = 0; i < 100; ++i) many.tail.push_back({i * 50, 1e6 / 7.0, 64.0, 1.0 / 3});
    for (std::uint64_t i = 0; i < 100; ++i) many.history.push_back({5000 + i * 25, 1.0, 64.0, 1.0});
    const std::string line = encode_trace_hit(many);
    EXPECT_LE(line.size(), kMaxTraceLine);
    const auto cut = decode_trace_entry(line);
    ASSERT_TRUE(cut) << cut.error();
    const TraceHit& kept = std::get<TraceHit>(*cut);
    EXPECT_TRUE(kept.cut);
    EXPECT_EQ(kept.tail.size() + kept.history.size(), kMaxHitSamples);
    EXPECT_EQ(kept.history, many.history);
    EXPECT_EQ(kept.tail.front(), many.tail[40]);

    const std::string good = encode_trace_hit(hit);
    auto with = [&](std::string_view from, std::string_view to) {
        std::string s = good;
        const auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    const std::pair<std::string, std::string> bad[] = {
        {with("\"ms\":41872", "\"ms\":-1"), "\"ms\""},
        {with("\"foe_at\":[12.30000001", "\"foe_at\":[4e7"), "\"foe_at\""},
        {with("\"at\":[9.1234567891", "\"at\":[\"x\""), "\"at\""},
        {with("\"views\":[2600,38990", "\"views\":[2600,-5"), "\"views\""},
        {with("\"heard\":[41500", "\"heard\":[-1"), "\"heard\""},
        {with("\"tail\":[[36000,12,4,-7]]", "\"tail\":[[36000,12,4]]"), "\"tail\""},
        {with("\"backlog\":[38990,43000,4,20]", "\"backlog\":[38990,43000,4294967296,20]"),
         "a count of moves"},
        {with("\"d\":3.0123456789", "\"d\":null"), "verdict"},
        {with("\"hit\":{", "\"hit\":7,\"x\":{"), "not an object"},
    };
    for (const auto& [text, reason] : bad) {
        const auto r = decode_trace_entry(text);
        ASSERT_FALSE(r) << text;
        EXPECT_NE(r.error().find(reason), std::string::npos) << r.error() << " for " << text;
    }
}

// Lines of an honest walk and of a hover, read back and replayed: the walk
// stays clean, the hover is found.
TEST(TraceLine, ReadTracesReplayThroughThePrediction) {
    testing::VoxelWorld world;
    world.fill(-20, 63, -20, 20, 63, 20, 16);
    const types::Location spawn{0.5, 64.0, 0.5, 0.0F, 0.0F, true};
    auto lines_of = [&](bool hover) {
        std::vector<std::string> lines;
        testing::HonestWalker w{spawn.x, spawn.y, spawn.z, 0, 0, 0, true, 64.0};
        types::Location at = spawn;
        for (int i = 0; i < 30; ++i) {
            types::Location to = w.tick(1, 0, i > 5, i == 12, 0.0F);
            if (hover && i > 14) {
                to = at;
                to.y = 65.0;
                to.on_ground = false;
            }
            lines.push_back(encode_trace_line(move_of("DizEraz_Bot", at, to)));
            at = to;
        }
        return lines;
    };
    for (const bool hover : {false, true}) {
        testing::TraceReplayer replay(world, spawn);
        for (const std::string& line : lines_of(hover)) {
            const auto m = decode_trace_line(line);
            ASSERT_TRUE(m) << m.error();
            replay.feed(m->to, m->has_position);
        }
        if (hover)
            EXPECT_GT(replay.finding_count(), 0U);
        else
            EXPECT_EQ(replay.finding_count(), 0U) << replay.describe();
    }
}

// A still client's lines around a blow, the blow's tick with the confirmed
// velocity its queues held: replayed from the lines' queues, the blow is
// matched as it was live; without their queues the blow is unexplained.
TEST(TraceLine, AReplayStartsEachMoveFromTheQueuesItsLineRecorded) {
    testing::VoxelWorld world;
    world.fill(-8, 3, -8, 8, 3, 8, 16);
    const types::Location start{0.5, 4.0, 0.5, 30.0F, 0.0F, true};
    testing::HonestWalker client{start.x, start.y, start.z, 0, 0, 0, true, 4.0};
    std::vector<std::string> lines;
    types::Location at = start;
    for (int t = 0; t < 10; ++t) {
        if (t == 4) client.knock(-0.2, 0.4, 0.33);
        const types::Location to = client.tick(0, 0, false, false, 30.0F);
        TraceMove m;
        m.player = "DizEraz_Bot";
        m.ms = 10050 + 50 * static_cast<std::uint64_t>(t);
        m.from = at;
        m.to = to;
        m.has_position = t >= 4;
        if (t >= 4) {
            m.queues = TraceQueues{};
            m.queues->grace_ticks = 20 - static_cast<std::uint32_t>(t);
            if (t == 4) m.queues->confirmed = {{-0.2, 0.4, 0.33, 20, 0, 2, false, 0}};
        }
        lines.push_back(encode_trace_line(m));
        if (m.has_position) at = to;
    }
    for (const bool with_queues : {true, false}) {
        testing::TraceReplayer replay(world, start);
        bool matched = false;
        for (const std::string& line : lines) {
            const auto m = decode_trace_line(line);
            ASSERT_TRUE(m) << m.error();
            if (with_queues && m->queues) replay.set_queues(*m->queues);
            const std::size_t confirmed = replay.player().confirmed_knockbacks.size();
            replay.feed(m->to, m->has_position);
            matched = matched || confirmed > replay.player().confirmed_knockbacks.size();
        }
        EXPECT_EQ(matched, with_queues);
        if (with_queues) {
            EXPECT_EQ(replay.finding_count(), 0U) << replay.describe();
            for (const testing::ReplayStep& s : replay.steps()) EXPECT_LE(s.res, 1e-6);
        } else {
            EXPECT_GT(replay.steps()[4].res, 0.05);
        }
    }
}

// A move a grace recorded has a short line of its own, without the verdict,
// and reads back as recorded; a line without "grace", as all were before,
// is a judged move's.
TEST(TraceLine, AMoveAGraceRecordedIsAShortLineReadBackAsRecorded) {
    TraceMove m = move_of("DizEraz_Bot", {0.5, 64, 0.5, 0, 0, false},
                          {0.3, 64.4, 0.66, -8.5F, 12.25F, false});
    m.res = 0.0;
    m.simulations = 0;
    m.knockbacks = {};
    m.findings.clear();
    m.recorded = true;
    TraceMove queued = m;
    queued.queues = TraceQueues{};
    queued.queues->confirmed = {{-0.364875, 0.4, 0.163625, 20, 0, 2, false, 0}};
    for (const TraceMove& move : {m, queued}) {
        const std::string line = encode_trace_line(move);
        EXPECT_NE(line.find("\"grace\":true"), std::string::npos) << line;
        EXPECT_EQ(line.find("\"res\""), std::string::npos) << line;
        const auto back = decode_trace_entry(line);
        ASSERT_TRUE(back) << back.error();
        ASSERT_TRUE(std::holds_alternative<TraceMove>(*back)) << line;
        EXPECT_EQ(std::get<TraceMove>(*back), move) << line;
    }
    const auto judged = decode_trace_line(encode_trace_line(
        move_of("Orvane", {0.5, 64, 0.5, 0, 0, true}, {0.6, 64, 0.5, 0, 0, true})));
    ASSERT_TRUE(judged) << judged.error();
    EXPECT_FALSE(judged->recorded);
    const std::string line = encode_trace_line(m);
    auto with = [&](std::string_view from, std::string_view to) {
        std::string s = line;
        const auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    const std::pair<std::string, std::string> bad[] = {
        {with("\"grace\":true", "\"grace\":1"), "\"grace\""},
        {with("\"grace\":true", "\"grace\":true,\"res\":0.5"), "holds a verdict"},
        {with("\"grace\":true", "\"grace\":true,\"findings\":[]"), "holds a verdict"},
        {with("\"grace\":true", "\"grace\":false"), "\"res\""},
    };
    for (const auto& [text, reason] : bad) {
        const auto r = decode_trace_line(text);
        ASSERT_FALSE(r) << text;
        EXPECT_NE(r.error().find(reason), std::string::npos) << r.error() << " for " << text;
    }
}

// A still client struck in a setback's grace took the blow in a move the
// grace recorded, and the grace's moves have lines of their own: replayed
// as recorded, with the queues their lines hold, the blow is seen taken
// there and the judged moves after it are clean, as live. Left out, as
// they were before such lines were kept, the replay loses the client's
// place and the first judged move after the grace is found.
TEST(TraceLine, AGracesRecordedMovesReplayAsRecorded) {
    testing::VoxelWorld world;
    world.fill(-8, 3, -8, 8, 3, 8, 16);
    const types::Location start{0.5, 4.0, 0.5, 30.0F, 0.0F, true};
    testing::HonestWalker client{start.x, start.y, start.z, 0, 0, 0, true, 4.0};
    std::vector<std::string> lines;
    types::Location at = start;
    for (int t = 0; t < 16; ++t) {
        if (t == 4) client.knock(-0.2, 0.4, 0.33);
        const types::Location to = client.tick(0, 0, false, false, 30.0F);
        TraceMove m;
        m.player = "DizEraz_Bot";
        m.ms = 10050 + 50 * static_cast<std::uint64_t>(t);
        m.from = at;
        m.to = to;
        m.recorded = t == 4 || t == 5;
        if (t == 4) {
            m.queues = TraceQueues{};
            m.queues->confirmed = {{-0.2, 0.4, 0.33, 20, 0, 2, false, 0}};
        }
        lines.push_back(encode_trace_line(m));
        at = to;
    }
    for (const bool kept : {true, false}) {
        testing::TraceReplayer replay(world, start);
        for (const std::string& line : lines) {
            const auto m = decode_trace_line(line);
            ASSERT_TRUE(m) << m.error();
            if (m->recorded && !kept) continue;
            if (m->queues) replay.set_queues(*m->queues);
            replay.feed(*m);
        }
        if (kept) {
            EXPECT_EQ(replay.finding_count(), 0U) << replay.describe();
            EXPECT_TRUE(replay.player().confirmed_knockbacks.empty());
        } else {
            EXPECT_GT(replay.finding_count(), 0U);
        }
    }
}

// A 1.8 client sent back onto a stone floor and struck a tick or two later.
// The teleport zeroes its motion, so its first tick moves it by nothing,
// touches no floor and ends in the air whatever it stood on before. Its
// first tick may still fall in the answer's grace, recorded unjudged.
struct SentBack {
    const char* name;
    int kb_tick;           // the tick the knockback acts in, 0 for none
    bool grounded_before;  // the client's own ground state when the teleport came
    bool tracked_first;    // the first tick is only recorded
    bool ignores_kb;       // an anti-knockback client keeps its motion
    bool flagged;
};

TEST(TraceReplay, KnockbackJustAfterATeleportDecaysAsTheClientDoes) {
    const SentBack cases[] = {
        {"struck in its second tick", 2, true, false, false, false},
        {"struck in its second tick, fell before", 2, false, false, false, false},
        {"struck in its first tick, fell before", 1, false, false, false, false},
        {"struck in its first tick, stood before", 1, true, false, false, false},
        {"struck in its first tick, recorded", 1, false, true, false, false},
        {"struck in its first tick, stood before, recorded", 1, true, true, false, false},
        {"struck in its second tick, first recorded", 2, false, true, false, false},
        {"not struck", 0, true, false, false, false},
        {"ignores the blow of its second tick", 2, true, false, true, true},
        {"ignores the blow of its first tick", 1, false, false, true, true},
        {"ignores the blow of its recorded first tick", 1, false, true, true, true},
    };
    // A plain hit as in the recorded fight, a sprinting one, and a load run's.
    const std::array<std::array<double, 3>, 3> blows{
        {{0.3806, 0.4, 0.1229}, {0.58, 0.4, 0.17}, {-0.340375, 0.4, -0.21}}};
    for (const SentBack& c : cases)
        for (const auto& [kx, ky, kz] : blows) {
            testing::VoxelWorld world;
            world.fill(-10, 3, 0, 20, 3, 16, 16);
            const types::Location back{3.1, 4.0, 8.5, 90.0F, 0.0F, false};
            testing::TraceReplayer replay(world, back);
            PlayerCheckData& p = replay.player();
            p.teleport_confirmed = true;
            reset_prediction_kinematics(p, false);
            if (c.kb_tick != 0) {
                p.confirmed_knockbacks.push_back(
                    PendingKnockback{kx, ky, kz, std::hypot(kx, kz), 10000, 0, 2, false});
                p.knockback_h_remaining = std::hypot(kx, kz) + 0.35;
                p.knockback_v_remaining = ky + 0.15;
                p.knockback_grace_ticks = 20;
            }
            testing::HonestWalker client{back.x, back.y, back.z, 0, 0, 0, c.grounded_before, 4.0};
            client.lands_only_falling = true;
            testing::PositionSender sender(back);
            for (int t = 1; t <= 16; ++t) {
                if (t == c.kb_tick && !c.ignores_kb) client.knock(kx, ky, kz);
                const types::Location to = client.tick(0, 0, false, false, 90.0F);
                replay.feed(to, sender.sends(to), t == 1 && c.tracked_first);
                if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
            }
            EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << " at " << kx << "\n"
                                                             << replay.describe();
            if (c.flagged) continue;
            // Explained, not merely forgiven: no move is left to the buffers.
            for (std::size_t i = 0; i < replay.steps().size(); ++i)
                EXPECT_LE(replay.steps()[i].res, 0.015)
                    << c.name << " at " << kx << " tick " << i + 1;
        }
}

// A 1.8 client standing still sends no position, only its on-ground flag,
// and then takes a blow. It stands on its floor in two ways the server does
// not see: it settled onto the floor from a hair above the last position it
// sent (less than the send threshold), or another player broke the block
// under it a moment before, which it has not heard of yet. Either way the
// blow's tick starts on the ground and ends with the ground's friction.
// The server's blow, its transaction answered: the engine expects it.
void expect_blow(testing::TraceReplayer& replay, double kx, double ky, double kz) {
    PlayerCheckData& p = replay.player();
    p.confirmed_knockbacks.push_back(
        PendingKnockback{kx, ky, kz, std::hypot(kx, kz), replay.now_ms(), 0, 2, false});
    p.knockback_h_remaining = std::hypot(kx, kz) + 0.35;
    p.knockback_v_remaining = ky + 0.15;
    p.knockback_grace_ticks = 20;
}

// A sneaking client stands still at `start` for five ticks, then is struck.
PlayerCheckData& struck_sneaking_from_a_stand(testing::TraceReplayer& replay,
                                              const types::Location& start, double kx, double ky,
                                              double kz) {
    replay.check_full_search = true;
    PlayerCheckData& p = replay.player();
    p.sneaking = true;
    for (int i = 0; i < 5; ++i) replay.feed(start, false);
    expect_blow(replay, kx, ky, kz);
    return p;
}

struct StillBeforeABlow {
    const char* name;
    double lift;        // how far above the floor it falls from, 0 standing
    bool floor_broken;  // the block under it is broken by another player
    bool ignores_kb;
    bool flagged;
};

TEST(TraceReplay, BlowToAClientStandingUnsentStartsOnTheGround) {
    const StillBeforeABlow cases[] = {
        {"stands on its floor", 0.0, false, false, false},
        {"settled unsent a hair above its floor", 0.2493, false, false, false},
        {"stands on a floor broken a moment ago", 0.0, true, false, false},
        {"settled unsent, ignores the blow", 0.2493, false, true, true},
        {"stands on a broken floor, ignores the blow", 0.0, true, true, true},
    };
    constexpr int kBlowTick = 9;
    const std::array<std::array<double, 3>, 2> blows{
        {{0.33375, 0.4, -0.22025}, {0.084625, 0.4, -0.390875}}};
    for (const StillBeforeABlow& c : cases)
        for (const auto& [kx, ky, kz] : blows) {
            testing::VoxelWorld world;
            world.fill(-10, 3, -10, 20, 3, 20, 16);
            const bool falls = c.lift > 0;
            const types::Location start{3.5, 4.0 + c.lift, 3.5, 90.0F, 0.0F, !falls};
            testing::TraceReplayer replay(world, start);
            PlayerCheckData& p = replay.player();
            testing::HonestWalker client{start.x, start.y, start.z, 0, falls ? -0.0784 : 0.0,
                                         0,       !falls,  4.0};
            testing::PositionSender sender(start);
            bool last_sent = true;
            for (int t = 1; t <= kBlowTick + 12; ++t) {
                if (c.floor_broken && t == kBlowTick - 1) replay.break_block({3, 3, 3}, 16, 0);
                if (t == kBlowTick) {
                    expect_blow(replay, kx, ky, kz);
                    if (!c.ignores_kb) client.knock(kx, ky, kz);
                }
                const types::Location to = client.tick(0, 0, false, false, 90.0F);
                const bool sent = sender.sends(to);
                const testing::ReplayStep& s = replay.feed(to, sent);
                if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
                if (!c.flagged) {
                    EXPECT_LE(s.res, sent && last_sent ? 0.015 : 0.045)
                        << c.name << " at " << kx << " tick " << t;
                }
                last_sent = sent;
            }
            EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << " at " << kx << "\n"
                                                             << replay.describe();
        }
}

// A 1.8 client jumps in a pit one block wide, pressed against one wall, and
// is struck along the pit: the blow of 0.4 carries it exactly the 0.4 to the
// other wall's face without being stopped there, and once above the wall
// its motion goes on. A move that pushed into the face and was stopped
// reaches the same spot but keeps no motion: the tie goes to the move that
// was not stopped.
TEST(TraceReplay, BlowThatJustReachesAWallKeepsItsMotion) {
    for (const float yaw : {0.0F, 48.7F, -48.7F, 135.0F})
        for (const double x : {5.5, 5.7})
            for (const bool ignores_kb : {false, true}) {
                testing::VoxelWorld world;
                world.fill(-10, 0, -10, 20, 3, 20, 16);
                world.set(5, 3, 5, 0);
                const types::Location start{x, 3.0, 5.3, yaw, 0.0F, true};
                testing::TraceReplayer replay(world, start);
                PlayerCheckData& p = replay.player();
                testing::HonestWalker client{start.x, start.y, start.z, 0, 0, 0, true, 3.0};
                testing::PositionSender sender(start);
                for (int t = 1; t <= 9; ++t) {
                    if (t == 3) {
                        expect_blow(replay, 0.0, 0.36, 0.4);
                        if (!ignores_kb) client.knock(0.0, 0.36, 0.4);
                    }
                    const types::Location to = client.tick(0, 0, false, t == 2, yaw);
                    replay.feed(to, sender.sends(to));
                    if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
                }
                EXPECT_EQ(replay.finding_count() > 0, ignores_kb)
                    << "yaw " << yaw << " x " << x << (ignores_kb ? " ignoring the blow" : "")
                    << "\n"
                    << replay.describe();
            }
}

// A 1.8 client drifts to a stop beside a wall block, its last few hundredths
// unsent: the server still has its box a hair into the block's side, where
// the client's box has just left it. Struck away from the wall, it is not in
// the wall's way: it flies off sideways and, once level with the block, its
// push along the wall stops at the block's face.
struct DriftedBesideAWall {
    const char* name;
    std::array<double, 3> blow;
    bool mirrored;  // the wall on the other side, the drift the other way
    bool ignores_kb;
    bool flagged;
};

TEST(TraceReplay, BlowToAClientDriftedUnsentOffAWallsSide) {
    const DriftedBesideAWall cases[] = {
        {"struck along the wall's face", {-0.3645, 0.4, 0.1645}, false, false, false},
        {"struck along the wall's face, mirrored", {-0.3645, 0.4, 0.1645}, true, false, false},
        {"struck straight off", {-0.4, 0.4, 0.0}, false, false, false},
        {"ignores the blow", {-0.3645, 0.4, 0.1645}, false, true, true},
        {"ignores the blow, mirrored", {-0.3645, 0.4, 0.1645}, true, true, true},
    };
    constexpr int kBlowTick = 9;
    for (const DriftedBesideAWall& c : cases) {
        // Mirrored across z = 9.5: the wall at z 8..9 instead of 10..11.
        const double s = c.mirrored ? -1.0 : 1.0;
        auto at_z = [&](double z) { return c.mirrored ? 19.0 - z : z; };
        testing::VoxelWorld world;
        world.fill(-10, 3, -10, 20, 3, 20, 16);
        world.set(6, 4, c.mirrored ? 8 : 10, 16);
        const types::Location start{7.3, 4.0, at_z(9.8), 90.0F, 0.0F, true};
        testing::TraceReplayer replay(world, start);
        replay.check_full_search = true;
        PlayerCheckData& p = replay.player();
        testing::HonestWalker client{start.x, start.y, start.z, 0, 0, -0.05 * s, true, 4.0};
        testing::PositionSender sender(start);
        bool last_sent = true;
        for (int t = 1; t <= kBlowTick + 12; ++t) {
            if (t == kBlowTick) {
                const auto [kx, ky, kz] = c.blow;
                expect_blow(replay, kx, ky, kz * s);
                if (!c.ignores_kb) client.knock(kx, ky, kz * s);
            }
            types::Location to = client.tick(0, 0, false, false, 90.0F);
            // Under 0.005 the client's motion stops; level with the wall
            // block its push towards it stops at the face.
            if (t == 4) client.vz = 0;
            if (t == kBlowTick && !c.ignores_kb && (at_z(client.z) > 9.7)) {
                client.z = to.z = at_z(9.7);
                client.vz = 0;
            }
            const bool sent = sender.sends(to);
            const testing::ReplayStep& step = replay.feed(to, sent);
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
            if (!c.flagged) {
                EXPECT_LE(step.res, sent && last_sent ? 0.015 : 0.045) << c.name << " tick " << t;
            }
            last_sent = sent;
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
        EXPECT_EQ(replay.mismatches(), "") << c.name;
    }
}

// A 1.8 client stands against a wall block beside it, its box a hair over
// the wall's row, and walks off along the wall: that first tick is stopped
// in x by the wall, moves less than 0.03 and sends no position; the next one
// jumps and, clear of the wall's row, goes on in x. Judged from the position
// sent last, the wall would have stopped the jump too. Deeper in the row the
// first tick does not clear it, and going on in x is going through the wall.
TEST(TraceReplay, TicksSentWithoutPositionMayHaveClearedAWall) {
    const struct {
        double z;  // the box reaches z - 0.3 into the wall's row
        bool flagged;
    } cases[] = {{0.298, false}, {0.29, false}, {0.25, true}};
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-10, 3, -10, 20, 3, 20, 16);
        world.set(1, 4, -1, 16);
        const float yaw = -77.6F;
        const types::Location start{0.7, 4.0, c.z, yaw, 0.0F, true};
        testing::TraceReplayer replay(world, start);
        testing::HonestWalker client{start.x, start.y, start.z, 0, 0, 0, true, 4.0};
        testing::PositionSender sender(start);
        for (int t = 1; t <= 14; ++t) {
            types::Location to;
            if (t < 6) {
                to = client.tick(0, 0, false, false, yaw);
            } else if (t == 6) {
                to = client.tick(1, 0, false, false, yaw);
                to.x = client.x = start.x;  // stopped by the wall, the motion with it
                client.vx = 0;
            } else {
                to = client.tick(1, 0, false, t == 7, yaw);
            }
            const testing::ReplayStep& s = replay.feed(to, sender.sends(to));
            if (t == 6) {
                EXPECT_FALSE(s.has_position);
            }
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << "z " << c.z << "\n"
                                                         << replay.describe();
    }
}

// A 1.8 client slows to a stop beside a wall block it was knocked along, its
// last tick unsent, and is struck along the wall again: the blow alone
// carries it to a hair short of the block's face, and its drift has taken it
// clear of the block by the next tick. From the spot it sent last, the blow
// with a key pressed into the face fits about as well; the client pressed
// none, and the blow's motion goes on.
TEST(TraceReplay, BlowToAClientDriftingUnsentKeepsItsMotion) {
    for (const bool ignores_kb : {false, true}) {
        testing::VoxelWorld world;
        world.fill(-10, 3, -10, 20, 3, 20, 16);
        world.set(6, 4, 10, 16);
        constexpr float kYaw = 111.37F;
        const types::Location start{7.7, 4.0, 9.789, kYaw, 0.0F, true};
        testing::TraceReplayer replay(world, start);
        replay.check_full_search = true;
        PlayerCheckData& p = replay.player();
        testing::HonestWalker client{start.x, start.y, start.z, 0, 0, -0.04117, true, 4.0};
        testing::PositionSender sender(start);
        bool last_sent = true;
        for (int t = 1; t <= 14; ++t) {
            if (t == 3) {
                expect_blow(replay, -0.396875, 0.4, -0.0495);
                if (!ignores_kb) client.knock(-0.396875, 0.4, -0.0495);
            }
            const types::Location to = client.tick(0, 0, false, false, kYaw);
            const bool sent = sender.sends(to);
            const testing::ReplayStep& step = replay.feed(to, sent);
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
            if (!ignores_kb) {
                EXPECT_LE(step.res, sent && last_sent ? 0.015 : 0.045) << "tick " << t;
            }
            last_sent = sent;
        }
        EXPECT_EQ(replay.finding_count() > 0, ignores_kb) << replay.describe();
        EXPECT_EQ(replay.mismatches(), "");
    }
}

// A sneaking 1.8 client knocked off a block lands with its box just past the
// block's edge, on nothing (the fall stops before the move sideways takes it
// off). Its next tick the edge holds it in x while z takes it back over the
// block, too little to be sent; the tick after starts over the block and
// goes on in x as well. The ticks are a client's, the hidden one's yaw a
// degree off the next.
TEST(TraceReplay, ASneakingLandingPastAnEdgeGoesOnFromItsUnsentTick) {
    struct Tick {
        double x, y, z;
        float yaw;
        bool on_ground;
    };
    const Tick ticks[] = {
        {7.664228768382782, 4.4, 7.306303327766994, -507.405487F, false},
        {7.845159539398367, 4.713600006103516, 7.1841358135769156, -515.679016F, false},
        {8.008134229308638, 4.942528016540528, 7.078600549260495, -523.479797F, false},
        {8.155537740098072, 5.088477469609376, 6.988373633849774, -531.162415F, false},
        {8.289592635718147, 5.1531079348747335, 6.912146562972108, -539.199585F, false},
        {8.412117966601773, 5.138045790541633, 6.848635503540839, -545.227478F, false},
        {8.52432012727012, 5.044884887282028, 6.796678129274898, -546.882202F, false},
        {8.626862840157528, 4.8751871987848325, 6.7552605261226795, -544.281921F, false},
        {8.720276488410938, 4.630483459294975, 6.723449660131118, -540.972473F, false},
        {8.805152134339071, 4.312273788401683, 6.700380317519723, -538.726807F, false},
        {8.882173111234572, 4.0, 6.685263251964859, -537.899475F, true},
        {8.882173111234572, 4.0, 6.700896501928224, -538.490417F, true},  // unsent
        {8.919728261783533, 4.0, 6.738830821648948, -539.435974F, true},
        {8.940064255927055, 4.0, 6.788942473095245, -539.672363F, true},
        {8.950936579854066, 4.0, 6.8457025293408265, -539.554199F, true},
        {8.956582549094659, 4.0, 6.906092087899877, -539.436035F, true},
    };
    constexpr std::size_t kUnsent = 11;
    testing::VoxelWorld world;
    world.fill(-10, 3, -10, 20, 3, 20, 16);
    world.set(8, 3, 6, 0);
    world.set(9, 3, 6, 0);
    world.set(9, 3, 7, 0);
    const types::Location start{7.3328537683827815, 4.0,  7.5300533277669945,
                                -499.368317F,       0.0F, true};
    testing::TraceReplayer replay(world, start);
    PlayerCheckData& p = struck_sneaking_from_a_stand(replay, start, 0.331375, 0.4, -0.22375);
    testing::PositionSender sender(start);
    for (std::size_t i = 0; i < std::size(ticks); ++i) {
        const Tick& t = ticks[i];
        const types::Location to{t.x, t.y, t.z, t.yaw, 0.0F, t.on_ground};
        const bool sent = sender.sends(to);
        EXPECT_EQ(sent, i != kUnsent) << i;
        replay.feed(to, sent);
        if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
    }
    EXPECT_EQ(replay.finding_count(), 0U) << replay.describe();
    EXPECT_EQ(replay.mismatches(), "");
}

// A sneaking 1.8 client comes to a stop beside a hole and turns to place a
// block; its last hundredths went unsent and took its box off the row of
// blocks behind it, which the box at the position sent last still overlaps
// by 0.002. Struck across the hole, its edge check holds it in x, as the
// block it stands on is the only one under the box and the blow would take
// the box off it; the blow moves it in z only. Judged from the position sent
// last, the row behind held it up and the blow would have gone on in x. The
// ticks are a client's; a client that takes only the blow's rise, or none
// of the blow, is still found.
TEST(TraceReplay, BlowToASneakingClientStartsWhereItsUnsentTicksTookIt) {
    struct Tick {
        double x, y, z;
        float yaw;
        bool on_ground;
    };
    const Tick ticks[] = {
        {-15.67611424167623, 4.0, 1.7017325234438716, -359.526459F, true},
        {-15.699389859119837, 4.0, 1.7017325234438716, -359.931793F, true},  // unsent
        {-15.71209834772017, 4.0, 1.7017325234438716, -359.931793F, true},
        {-15.719037183301916, 4.0, 1.6897888446829556, -360.337128F, true},  // unsent from here
        {-15.719037183301916, 4.0, 1.6832675953220353, -360.661377F, true},
        {-15.719037183301916, 4.0, 1.6832675953220353, -366.092773F, true},
        {-15.719037183301916, 4.0, 1.6832675953220353, -371.362030F, true},
        {-15.719037183301916, 4.0, 1.6832675953220353, -376.712372F, true},
        {-15.719037183301916, 4.0, 1.6832675953220353, -382.143768F, true},
        {-15.719037183301916, 4.4, 1.3497675953220352, -387.737305F, false},  // the blow's tick
        {-15.598507669302096, 4.713600006103516, 1.1676765741716846, -392.925507F, false},
        {-15.488825808401248, 4.942528016540528, 1.0019737401493385, -392.925507F, false},
        {-15.389015312104956, 5.088477469609376, 0.8511841568432739, -392.925507F, false},
        {-15.298187757857695, 5.1531079348747335, 0.7139656320801406, -392.925507F, false},
    };
    constexpr std::size_t kBlow = 9;
    enum class Takes { Blow, RiseOnly, Nothing };
    for (const Takes takes : {Takes::Blow, Takes::RiseOnly, Takes::Nothing}) {
        testing::VoxelWorld world;
        world.fill(-30, 3, -10, 0, 3, 10, 16);
        world.set(-16, 3, 1, 0);
        const types::Location start{-15.633484910650436, 4.0,  1.7751095374351276,
                                    -359.526459F,        0.0F, true};
        testing::TraceReplayer replay(world, start);
        replay.check_full_search = true;
        PlayerCheckData& p = replay.player();
        p.sneaking = true;
        testing::PositionSender sender(start);
        for (std::size_t i = 0; i < std::size(ticks); ++i) {
            if (i == kBlow) expect_blow(replay, 0.22075, 0.4, -0.3335);
            Tick t = ticks[i];
            if (i >= kBlow && takes != Takes::Blow) {
                t.x = ticks[kBlow - 1].x;
                t.z = ticks[kBlow - 1].z;
                if (takes == Takes::Nothing) {
                    t.y = 4.0;
                    t.on_ground = true;
                }
            }
            const types::Location to{t.x, t.y, t.z, t.yaw, 0.0F, t.on_ground};
            const bool sent = sender.sends(to);
            if (takes == Takes::Blow) {
                EXPECT_EQ(sent, i < 3 ? i != 1 : i >= kBlow) << i;
            }
            replay.feed(to, sent);
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
        }
        if (takes == Takes::Blow) {
            EXPECT_EQ(replay.finding_count(), 0U) << replay.describe();
        } else {
            EXPECT_GT(replay.finding_count(), 0U) << static_cast<int>(takes);
        }
        EXPECT_EQ(replay.mismatches(), "");
    }
}

// A 1.8 client standing still is struck into a wall block just after
// another player broke it: the client has not heard of the break yet, so the
// blow stops at the block's face and leaves it no motion into it. Without
// the block the same blow carries it a hundredth further, close enough to
// pass, and the motion that fit keeps would be found on the ticks after. A
// client that stops there at a block broken long ago, which it has heard of,
// is found.
TEST(TraceReplay, BlowIntoAWallJustBrokenStopsAtItsFace) {
    const struct {
        const char* name;
        bool broken;
        std::uint64_t age_ms;
        bool flagged;
    } cases[] = {
        {"the wall stands", false, 0, false},
        {"broken just before the blow", true, 0, false},
        {"broken a round trip before the blow", true, 320, false},
        {"broken long before the blow", true, 2000, true},
    };
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(0, 3, -8, 20, 3, 8, 16);
        world.set(13, 4, -2, 16);
        const types::Location start{
            12.318715480228194, 4.0, -1.3022086073339869, 93.2F, 8.0F, true};
        testing::TraceReplayer replay(world, start);
        replay.check_full_search = true;
        PlayerCheckData& p = replay.player();
        testing::HonestWalker client{start.x, start.y, start.z, 0, 0, 0, true, 4.0};
        for (int t = 1; t <= 20; ++t) {
            if (c.broken && t == 8) replay.break_block({13, 4, -2}, 16, c.age_ms);
            if (t == 8) {
                expect_blow(replay, 0.393, 0.4, -0.07425);
                client.knock(0.393, 0.4, -0.07425);
            }
            types::Location to = client.tick(0, 0, false, false, 93.2F);
            if (t == 8) {
                // Stopped at the face: no motion into the block is kept.
                client.x = to.x = 12.7;
                client.vx = 0.0;
            }
            const bool sent = t >= 8;
            replay.feed(to, sent);
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
        if (!c.flagged) {
            for (std::size_t i = 7; i < replay.steps().size(); ++i)
                EXPECT_LE(replay.steps()[i].res, 0.01) << c.name << " tick " << i + 1;
        }
        EXPECT_EQ(replay.mismatches(), "") << c.name;
    }
}

// A sneaking 1.8 client stands still with its box's side exactly on the face
// x = 0 of the cells beside it; the position it sends, -0.2999999999999998,
// puts the box 2e-16 over that face. Another player broke the block under
// the rest of its box. Struck across that hole, its edge check finds nothing
// under the box on the way and holds it in z, while the push in x goes on.
// The ticks are a client's; a client that stays where it stands is still
// found.
TEST(TraceReplay, ASneakingClientsEdgeCheckIgnoresTheRoundingOfItsBox) {
    struct Tick {
        double x, y, z;
        float yaw;
    };
    const Tick ticks[] = {
        {-0.22124999999999984, 4.4, -4.2954271619817295, 531.953186F},  // the blow's tick
        {-0.17825249500572665, 4.713600006103516, -4.509527436850039, 537.222473F},
        {-0.13912476433328358, 4.942528016540528, -4.704358692595204, 542.653870F},
        {-0.10351852839519482, 5.088477469609376, -4.881655140432957, 548.247375F},
        {-0.07111685275772338, 5.1531079348747335, -5.042994912615097, 553.597717F},
    };
    for (const bool ignores_kb : {false, true}) {
        testing::VoxelWorld world;
        world.fill(-10, 3, -10, 10, 3, 10, 16);
        world.set(-1, 3, -5, 0);
        const types::Location start{-0.2999999999999998, 4.0,  -4.2954271619817295,
                                    515.902161F,         0.0F, true};
        testing::TraceReplayer replay(world, start);
        PlayerCheckData& p = struck_sneaking_from_a_stand(replay, start, 0.07875, 0.4, -0.392125);
        for (const Tick& t : ticks) {
            if (ignores_kb) {
                replay.feed({start.x, start.y, start.z, t.yaw, 0.0F, true}, false);
            } else {
                replay.feed({t.x, t.y, t.z, t.yaw, 0.0F, false}, true);
            }
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
        }
        EXPECT_EQ(replay.finding_count() > 0, ignores_kb) << replay.describe();
        EXPECT_EQ(replay.mismatches(), "");
    }
}

// A 1.8 client stands in a pit one block wide, its box's side on the face of
// the wall at x = 9 (it stopped there), and is struck against it: it rises
// out of the pit and, as it comes down, its box's side lies on the face
// z = 4 of the block behind it. The box the client keeps overlaps that
// block by a unit of the last place, so it lands on its top; the box made
// from the sent position, 4.000000000000001, only touches it. The ticks are
// a client's; a client that stops its fall at that height a thousandth off
// both faces, over the pit, is still found.
TEST(TraceReplay, AFallPastAWallsFaceWithinTheRoundingLandsOnItsTop) {
    struct Tick {
        double x, y, z;
        float yaw;
        bool on_ground, sent;
    };
    const Tick ticks[] = {
        {9.299999999999997, 3.4, 4.339323905155069, 179.79541F, false, true},  // the blow's tick
        {9.299999999999997, 3.7136000061035155, 4.331133904203778, 180.309113F, false, true},
        {9.299999999999997, 3.9425280165405274, 4.323681003123314, 180.309113F, false, true},
        {9.299999999999997, 4.0884774696093755, 4.31689886294463, 172.603592F, false, true},
        {9.299999999999997, 4.153107934874733, 4.310727115204159, 164.64122F, false, true},
        {9.299999999999997, 4.153107934874733, 4.310727115204159, 157.449402F, false, false},
        {9.299999999999997, 4.044884887282027, 4.300000000000001, 149.48703F, false, true},
        {9.299999999999997, 4.0, 4.300000000000001, 141.781509F, true, true},  // lands
        {9.299999999999997, 4.0, 4.300000000000001, 134.33284F, true, false},
        {9.299999999999997, 4.0, 4.300000000000001, 126.627319F, true, false},
    };
    constexpr std::size_t kOffFace = 6;
    for (const double off : {0.0, 0.001}) {
        testing::VoxelWorld world;
        world.fill(5, 2, 0, 14, 2, 9, 48);
        world.set(8, 3, 4, 32);
        world.set(9, 3, 3, 32);
        world.set(10, 3, 4, 32);
        const types::Location start{9.299999999999997, 3.0,  4.354323905155068,
                                    179.538559F,       0.0F, true};
        testing::TraceReplayer replay(world, start);
        replay.check_full_search = true;
        PlayerCheckData& p = replay.player();
        for (int i = 0; i < 5; ++i) replay.feed(start, false);
        expect_blow(replay, -0.399625, 0.4, -0.015);
        for (std::size_t i = 0; i < std::size(ticks); ++i) {
            const Tick& t = ticks[i];
            const double o = i >= kOffFace ? off : 0.0;
            replay.feed({t.x + o, t.y, t.z + o, t.yaw, 0.0F, t.on_ground}, t.sent);
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
        }
        EXPECT_EQ(replay.finding_count() > 0, off > 0) << off << "\n" << replay.describe();
        EXPECT_EQ(replay.mismatches(), "") << off;
    }
}

// A sneaking 1.8 client stands on the corner of a lone block and presses
// back for one tick, too little to send its position. Another player breaks
// that block just then; the break reaches the client together with a blow.
// Its back step still ran on the block, and the blow's tick finds nothing
// under the box, so its edge check holds the blow's push entirely: the box
// only rises, then flies off with the push's motion, whether it let go of
// the key or not. A client that jumps instead and keeps no push, or takes
// none of the blow, is still found.
TEST(TraceReplay, BlowWithTheBreakOfTheBlockUnderASneakingClient) {
    const struct {
        const char* name;
        double rise;  // of the blow's tick
        bool push;    // the push stays in its motion
        bool held;    // the back key still pressed in the blow's tick
        bool flagged;
    } cases[] = {
        {"takes the blow", 0.4, true, false, false},
        {"takes the blow, the key held", 0.4, true, true, false},
        {"jumps instead", 0.42, false, false, true},
        {"takes none of it", 0.0, false, false, true},
    };
    constexpr double kx = 0.33375, ky = 0.4, kz = -0.22025;
    constexpr float kYaw = 135.0F;  // its back faces the block's middle
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-10, 0, -10, 20, 0, 20, 16);
        world.set(5, 3, 5, 16);
        const types::Location start{4.74, 4.0, 4.74, kYaw, 0.0F, true};
        testing::TraceReplayer replay(world, start);
        PlayerCheckData& p = replay.player();
        replay.check_full_search = true;
        p.sneaking = true;
        for (int i = 0; i < 5; ++i) replay.feed(start, false);
        testing::HonestWalker client{start.x, start.y, start.z, 0, 0, 0, true, 4.0};
        testing::PositionSender sender(start);
        replay.break_block({5, 3, 5}, 16, 0);
        // One sneaking tick with the back key: 0.3 of the walk's input.
        const types::Location back = client.tick(-0.3, 0, false, false, kYaw);
        ASSERT_FALSE(sender.sends(back));
        replay.feed(back, false);
        client.floor_y = 1.0;
        expect_blow(replay, kx, ky, kz);
        // The blow's tick: the box only rises; the ground's friction follows.
        const double key = c.held ? 0.0294 * std::sqrt(0.5) : 0.0;
        client.vx = c.push ? (kx + key) * 0.546 : 0.0;
        client.vz = c.push ? (kz + key) * 0.546 : 0.0;
        client.vy = c.rise > 0 ? (c.rise - 0.08) * 0.9800000190734863 : 0.0;
        client.y += c.rise;
        client.on_ground = c.rise == 0;
        types::Location to{client.x, client.y, client.z, kYaw, 0.0F, client.on_ground};
        for (int t = 0; t < 6; ++t) {
            const testing::ReplayStep& s = replay.feed(to, sender.sends(to));
            if (!c.flagged) {
                EXPECT_LE(s.res, 0.015) << c.name << " tick " << t;
            }
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
            to = client.tick(0, 0, false, false, kYaw);
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
        EXPECT_EQ(replay.mismatches(), "") << c.name;
    }
}

// A 1.8 client stands still at a hole's edge and sends a position only as
// its twentieth tick comes, a hair from the last one. The server no longer
// holds the floor under the box at the position sent last: another player
// broke the block it stands on a moment before, and the break reaches the
// client together with a blow; or the client dug the block under the rest of
// its box, and its unsent hair had taken it 0.003 over the edge of the next
// one. Either way its blow's tick starts on the ground with the ground's
// friction. A client that keeps the air's friction after the blow, or takes
// none of it, is still found.
TEST(TraceReplay, BlowAfterAStandOnAFloorTheServerNoLongerHoldsStartsOnTheGround) {
    const struct {
        const char* name;
        double z;              // where it sent its position last
        std::uint64_t age_ms;  // of the break, as it stands
        bool by_self;          // it dug the block itself
        std::array<double, 2> hair;
        bool air_friction;
        bool ignores_kb;
        bool flagged;
    } cases[] = {
        {"broken as it stands", 5.1, 0, false, {0.0077, 0}, false, false, false},
        {"broken a moment before", 5.1, 100, false, {0.0077, 0}, false, false, false},
        {"broken, keeps the air's friction", 5.1, 100, false, {0.0077, 0}, true, false, true},
        {"broken, ignores the blow", 5.1, 100, false, {0.0077, 0}, false, true, true},
        {"a hair over the edge", 5.6959, 0, true, {0, 0.007}, false, false, false},
        {"over the edge, keeps the air's friction", 5.6959, 0, true, {0, 0.007}, true, false, true},
    };
    constexpr double kx = 0.3865, ky = 0.4, kz = 0.10275;
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-10, 0, -10, 20, 0, 20, 16);
        world.fill(-10, 3, -10, 20, 3, 20, 16);
        world.set(5, 3, 4, 0);
        world.set(6, 3, 4, 0);
        const types::Location start{5.7, 4.0, c.z, 90.0F, 0.0F, true};
        testing::TraceReplayer replay(world, start);
        PlayerCheckData& p = replay.player();
        replay.check_full_search = true;
        for (int i = 0; i < 19; ++i) {
            if (i == (c.by_self ? 8 : 16)) replay.break_block({5, 3, 5}, 16, c.age_ms, c.by_self);
            replay.feed(start, false);
        }
        // Its twentieth tick: a position a hair from the last one.
        types::Location at = start;
        at.x += c.hair[0];
        at.z += c.hair[1];
        replay.feed(at, true);
        expect_blow(replay, kx, ky, kz);
        testing::HonestWalker client{at.x, at.y, at.z, 0, 0, 0, !c.air_friction, 1.0};
        if (!c.ignores_kb) client.knock(kx, ky, kz);
        for (int t = 0; t < 6; ++t) {
            const types::Location to = client.tick(0, 0, false, false, 90.0F);
            replay.feed(to, !c.ignores_kb || t == 5);
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
        EXPECT_EQ(replay.mismatches(), "") << c.name;
    }
}

// A 1.8 client walks to a stop with its box just inside a row of floor
// blocks; its last tick, under the send threshold, takes the box 0.0012 over
// the face of the row beside it, and it stands there sending no position.
// Another player breaks the two blocks under the position sent last; long
// after the breaks, its twentieth tick sends the position it stands at, and
// a blow comes. It stood on the other row's edge all along: the blow's tick
// starts on the ground with the ground's friction. A client that keeps the
// air's friction after the blow, or takes none of it, is still found.
TEST(TraceReplay, BlowAfterAStandOnAFloorEdgeReachedUnsentStartsOnTheGround) {
    const struct {
        const char* name;
        bool air_friction;
        bool ignores_kb;
        bool flagged;
    } cases[] = {
        {"takes the blow", false, false, false},
        {"keeps the air's friction", true, false, true},
        {"ignores the blow", false, true, true},
    };
    constexpr double kx = -0.35025, ky = 0.4, kz = -0.192875;
    constexpr float kYaw = -327.181427F;
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(0, 3, -10, 20, 3, 5, 16);
        const types::Location start{9.3060641399867485, 4.0, -3.0510581400309378, kYaw, 0.0F, true};
        testing::TraceReplayer replay(world, start);
        PlayerCheckData& p = replay.player();
        replay.check_full_search = true;
        for (int i = 0; i < 19; ++i) {
            if (i == 6) replay.break_block({9, 3, -3}, 16, 0);
            if (i == 10) replay.break_block({9, 3, -4}, 16, 0);
            replay.feed(start, false);
        }
        const types::Location at{9.2988292068151779, 4.0, start.z, kYaw, 0.0F, true};
        replay.feed(at, true);
        expect_blow(replay, kx, ky, kz);
        testing::HonestWalker client{at.x, at.y, at.z, 0, 0, 0, !c.air_friction, 4.0};
        if (!c.ignores_kb) client.knock(kx, ky, kz);
        for (int t = 0; t < 6; ++t) {
            const types::Location to = client.tick(0, 0, false, false, kYaw);
            replay.feed(to, !c.ignores_kb || t == 5);
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
        EXPECT_EQ(replay.mismatches(), "") << c.name;
    }
}

// A 1.8 client in a pit one block deep walks to a stop: its last two ticks
// reach the server as one position, the first of them too short to be sent;
// its next tick, also unsent, drifts it 0.0057 further from the wall ahead.
// Struck towards that wall, the blow carries its box to 0.0006 short of the
// wall's face, not into it, and once its box has left the wall's row the
// push goes on over the pit. The ticks are a client's; a client that takes
// none of the blow is still found.
TEST(TraceReplay, BlowAfterADriftUnsentStopsShortOfAWallsFace) {
    struct Tick {
        double x, y, z;
        float yaw;
        bool on_ground, sent;
    };
    const Tick ticks[] = {
        {13.23943363055587, 3, 6.62295642197132, 141.829163F, true, true},
        {13.14445568942621, 3, 6.504921478779651, 140.828018F, true, true},
        {13.092597727545975, 3, 6.440474392311301, 147.836044F, true, true},
        {13.064283277070569, 3, 6.40528627901239, 155.845215F, true, true},
        {13.064283277070569, 3, 6.40528627901239, 163.854385F, true, false},
        {13.040382592636501, 3, 6.375583424898444, 171.529846F, true, true},   // two ticks
        {13.040382592636501, 3, 6.375583424898444, 179.872742F, true, false},  // drifts
        {13.040382592636501, 3, 6.375583424898444, 186.547058F, true, false},
        {13.040382592636501, 3, 6.375583424898444, 194.222519F, true, false},
        {13.040382592636501, 3, 6.375583424898444, 201.89798F, true, false},
        {13.040382592636501, 3, 6.375583424898444, 208.572296F, true, false},
        {13.040382592636501, 3, 6.375583424898444, 216.247757F, true, false},
        {12.8137575926365, 3.4, 6.699355806689628, 218.91748F, false, true},  // the blow's tick
        {12.690020328264092, 3.7136000061035155, 6.879262827586301, 218.583771F, false, true},
        {12.589007399300005, 3.9425280165405274, 7.027170672782672, 216.247757F, false, true},
        {12.508115020980398, 4.0884774696093755, 7.145564576470726, 214.245468F, false, true},
        {12.445342082523538, 4.153107934874733, 7.236972895945649, 213.578033F, false, true},
        {12.399057834816979, 4.138045790541632, 7.303824333078899, 213.578033F, false, true},
        {12.368061575581825, 4.044884887282027, 7.3485206150810525, 214.579178F, false, true},
    };
    constexpr std::size_t kBlow = 12;
    for (const bool ignores : {false, true}) {
        testing::VoxelWorld world;
        world.fill(8, 2, 2, 18, 3, 12, 16);
        world.set(12, 3, 6, 0);
        world.set(13, 3, 6, 0);
        world.set(12, 3, 7, 0);
        const types::Location start{13.300000000000002, 3.0,  6.699999999999999,
                                    142.830307F,        0.0F, true};
        testing::TraceReplayer replay(world, start);
        replay.check_full_search = true;
        PlayerCheckData& p = replay.player();
        for (int i = 0; i < 5; ++i) replay.feed(start, false);
        for (std::size_t i = 0; i < std::size(ticks); ++i) {
            const Tick& t = ticks[i];
            if (i == kBlow) expect_blow(replay, -0.226625, 0.4, 0.3295);
            // The cheat stays where it stood, sending its position at last.
            const Tick& at = ignores && i >= kBlow ? ticks[kBlow - 1] : t;
            const bool sent = ignores && i >= kBlow ? i + 1 == std::size(ticks) : t.sent;
            replay.feed({at.x, at.y, at.z, t.yaw, 0.0F, at.on_ground}, sent);
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
        }
        EXPECT_EQ(replay.finding_count() > 0, ignores) << ignores << "\n" << replay.describe();
        EXPECT_EQ(replay.mismatches(), "") << ignores;
    }
}

// A client jumps in place over a block another player breaks at the top of
// its jump; its stream stalls (the load's 600 ms), so it lands on the block
// and stands on it longer than a round trip after the break, yet before it
// answered any ping sent after the break: it cannot have heard of it. It
// falls once it has. A client that answered such a ping, or lands on a
// block broken longer ago than the records last, is still found.
TEST(TraceReplay, LandingOnAFloorBrokenAfterTheNewestAnsweredPing) {
    const struct {
        const char* name;
        std::uint64_t stall_ms;
        std::int64_t answered_ms;  // the newest answered ping's send, from the break
        bool flagged;
    } cases[] = {
        {"no stall, inside the round trip", 0, -100, false},
        {"stalled, no ping since the break answered", 600, -100, false},
        {"stalled, a ping since the break answered", 600, 100, true},
        {"stalled past the records' life", 1600, -100, true},
    };
    const types::BlockPos cell{-10, 3, 3};
    // The newest answer: to a ping sent at `sent`, 131 ms (the load's round trip)
    // later.
    auto answered = [](PlayerCheckData& p, std::uint64_t sent) {
        p.transactions.last_rtt_ms = 131;
        p.transactions.last_pong_ms = sent + 131;
    };
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-14, 0, -1, -6, 3, 7, 16);
        const types::Location start{
            -9.6461115365152281, 4.0, 3.6450023206912214, 158.8F, 17.0F, true};
        testing::TraceReplayer replay(world, start);
        replay.check_full_search = true;
        PlayerCheckData& p = replay.player();
        testing::HonestWalker client{start.x, start.y, start.z, 0, 0, 0, true, 4.0};
        for (int t = 0; t < 4; ++t) replay.feed(start, false);
        for (int t = 1; t <= 12; ++t) {
            if (t == 7) {
                replay.break_block(cell, 16, 0);
                answered(p, static_cast<std::uint64_t>(static_cast<std::int64_t>(replay.now_ms()) +
                                                       c.answered_ms));
                replay.wait(c.stall_ms);
            }
            replay.feed(client.tick(0, 0, false, t == 1, 158.8F), true);
        }
        ASSERT_TRUE(client.on_ground) << c.name;
        for (int t = 0; t < 2; ++t) replay.feed(client.tick(0, 0, false, false, 158.8F), false);
        // The news arrives: the ping after the break is answered, it falls.
        answered(p, replay.now_ms());
        client.floor_y = 3.0;
        for (int t = 0; t < 8; ++t) replay.feed(client.tick(0, 0, false, false, 158.8F), true);
        EXPECT_EQ(client.y, 3.0) << c.name;
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
        EXPECT_EQ(replay.mismatches(), "") << c.name;
    }
}

// A 1.8 client standing in a pit another player widened is struck out of it
// along the pit's wall. Rising, its box reaches the wall's face by a
// thousandth short of its motion and stops there; the block of the wall
// there was broken by another player a moment before the move came, so the
// server no longer holds it. Without the block the motion fits within a
// thousandth, and that fit kept its motion into the wall: once the box rose
// past the wall's top it was found going nowhere. The ticks are the load
// run's; a client stopped at a wall broken long before, which it has heard
// of, is still found.
TEST(TraceReplay, BlowAlongAPitWallJustBrokenStopsAtItsFace) {
    const struct {
        const char* name;
        std::int64_t broken_ms;  // before the stop at the face; negative: never
        bool flagged;
    } cases[] = {
        {"the wall stands", -1, false},
        {"broken as the stop comes", 0, false},
        {"broken long before", 3000, true},
    };
    struct Tick {
        double x, y, z;
        bool on_ground;
    };
    const Tick ticks[] = {
        {1.6483750000000001, 3.3999999999999999, 6.5034999999999989, false},  // the blow's
        {1.8385877720937134, 3.7136000061035155, 6.3962109875380984, false},
        {2.0116813996875211, 3.9425280165405274, 6.3000000000000007, false},  // at the face
        {2.1691966053374472, 4.0884774696093755, 6.3000000000000007, false},
        {2.3125354466098802, 4.1531079348747326, 6.3000000000000007, false},
        {2.442973795927005, 4.1380457905416321, 6.3000000000000007, false},
        {2.5616726972264705, 4.0448848872820271, 6.3000000000000007, false},
        {2.6696887005219869, 3.8751871987848316, 6.3000000000000007, false},
        {2.7679832663537391, 3.6304834592949748, 6.3000000000000007, false},
        {2.8574313238385112, 3.3122737884016829, 6.3000000000000007, false},
        {2.9388290584955223, 3.0, 6.3000000000000007, true},
    };
    constexpr std::size_t kStop = 2;
    const types::BlockPos wall{2, 3, 5};
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-2, 0, 2, 6, 3, 10, 16);
        // The pit and the cells round it that other players dug.
        for (const types::BlockPos at :
             {types::BlockPos{1, 3, 6}, {2, 3, 6}, {3, 3, 6}, {1, 3, 5}, {2, 3, 7}, {0, 3, 5}})
            world.set(at.x, at.y, at.z, 0);
        const types::Location start{
            1.3000000000000003, 3.0, 6.6999999999999993, 861.26F, 14.9F, true};
        testing::TraceReplayer replay(world, start);
        replay.check_full_search = true;
        PlayerCheckData& p = replay.player();
        if (c.broken_ms > 0) replay.break_block(wall, 16, static_cast<std::uint64_t>(c.broken_ms));
        for (int t = 0; t < 5; ++t) replay.feed(start, false);
        expect_blow(replay, 0.348375, 0.4, -0.1965);
        for (std::size_t i = 0; i < std::size(ticks); ++i) {
            if (i == kStop && c.broken_ms == 0) replay.break_block(wall, 16, 0);
            const Tick& t = ticks[i];
            replay.feed({t.x, t.y, t.z, 852.84F, 16.5F, t.on_ground}, true);
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
        if (!c.flagged) {
            for (std::size_t i = 5; i < replay.steps().size(); ++i)
                EXPECT_LE(replay.steps()[i].res, 0.005) << c.name << " packet " << i;
        }
        EXPECT_EQ(replay.mismatches(), "") << c.name;
    }
}

// A 1.8 client standing in a pit with its box's side on the face of the
// next column is struck almost straight along that face: the blow's push
// across it, 0.000375, is below what the client keeps of any motion at the
// start of its tick, so its box stays in its column and the push along the
// face goes on past a block in the next column. Moved across by the push,
// the box caught that block's face and the blow's tick was explained only
// by an input against it, whose motion was found on the tick after. The
// ticks are the load run's; a client that takes none of the push is found.
TEST(TraceReplay, BlowsPushBelowTheClientsCutOffLeavesTheBoxInItsColumn) {
    struct Tick {
        double y, z;
        float yaw;
        bool on_ground;
    };
    const Tick ticks[] = {
        {3.3999999999999999, -0.9169397598880571, -42.5368156F, false},  // the blow's
        {3.7136000061035155, -1.1352715352478664, -38.1251068F, false},
        {3.9425280165405274, -1.3339534565512716, -33.5158577F, false},
        {4.0884774696093755, -1.5147540101480113, -28.972456F, false},
        {4.153107934874733, -1.6792825186627274, -24.3632088F, false},
        {4.138045790541632, -1.8290034657260508, -19.9514999F, false},
        {4.044884887282027, -1.9652495314802634, -15.4739447F, false},
        {3.8751871987848316, -2.089233454889792, -11.1939287F, false},
        {3.630483459294975, -2.202058828444071, -6.650527F, false},
        {3.312273788401683, -2.304729921337428, -2.37051105F, false},
        {3.0, -2.3981606185630397, 1.90950489F, true},
        {3.0, -2.4831825554886637, 6.25536728F, true},
        {3.0, -2.5296045384420895, 10.5353832F, true},
    };
    constexpr double kx = -3.300000000000005;
    for (const bool takes : {true, false}) {
        testing::VoxelWorld world;
        world.fill(-8, 0, -6, 2, 3, 3, 16);
        // The pit's column and the cells other players dug beside it; the
        // block at (-3, 3, -2) stands.
        for (const types::BlockPos at :
             {types::BlockPos{-4, 3, -1}, {-4, 3, -2}, {-4, 3, -3}, {-3, 3, -1}, {-3, 3, -3}})
            world.set(at.x, at.y, at.z, 0);
        const types::Location start{kx, 3.0, -0.5170647598880572, -43.787899F, -39.5F, true};
        testing::TraceReplayer replay(world, start);
        replay.check_full_search = true;
        PlayerCheckData& p = replay.player();
        for (int t = 0; t < 5; ++t) replay.feed(start, false);
        expect_blow(replay, 0.000375, 0.4, -0.399875);
        for (const Tick& t : ticks) {
            const types::Location to = takes
                                           ? types::Location{kx, t.y, t.z, t.yaw, 0.0F, t.on_ground}
                                           : types::Location{kx, 3.0, start.z, t.yaw, 0.0F, true};
            replay.feed(to, takes);
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
        }
        EXPECT_EQ(replay.finding_count() > 0, !takes) << takes << "\n" << replay.describe();
        if (takes) {
            for (std::size_t i = 5; i < replay.steps().size(); ++i)
                EXPECT_LE(replay.steps()[i].res, 0.001) << "packet " << i;
        }
        EXPECT_EQ(replay.mismatches(), "");
    }
}

// A sneaking 1.8 client backs onto a floor's edge with its back key, which
// it keeps pressing as the edge holds it, and is struck across the edge:
// the edge check holds it in z, so the key's part along z cannot be seen in
// that tick, while the motion it carries on holds it. Every key that the
// hold hides explains the tick alike; the motion of the one taken first was
// 0.016 short of the client's for the whole flight. The ticks are the load
// run's; a client that flies on with twice the key's part is not explained.
TEST(TraceReplay, BlowAtASneakingEdgeGoesOnWithTheKeyTheEdgeHid) {
    struct Tick {
        double x, y, z;
        float yaw;
        bool on_ground;
    };
    const Tick ticks[] = {
        {-8.749741504607863, 4.4, -4.706387645911963, -539.839539F, false},  // the blow's
        {-8.536025831164961, 4.713600006103516, -4.639751556182805, -540.032349F, false},
        {-8.341581205457269, 4.942528016540528, -4.573232826333287, -539.646729F, false},
        {-8.164653503079581, 5.088477469609376, -4.50682080410469, -539.839539F, false},
        {-8.003646470585934, 5.1531079348747335, -4.440505862530866, -540.032349F, false},
        {-7.857146978909964, 5.138045790541633, -4.3742792876384975, -539.839539F, false},
        {-7.723809888178609, 5.044884887282028, -4.30813314552068, -540.225159F, false},
        {-7.60245058265205, 4.8751871987848325, -4.242060197229817, -540.225159F, false},
        {-7.491951037702586, 4.630483459294975, -4.17605414496472, -540.610779F, false},
        {-7.391373899436488, 4.312273788401683, -4.110108678443506, -540.225159F, false},
        {-7.300000000000001, 3.92202830333101, -4.044218415731329, -539.64679F, false},
        {-7.300056372933614, 3.4611877189925297, -3.9783785444833546, -539.453979F, false},
        {-7.3000930156638795, 3.0, -3.912584373472596, -539.64679F, true},
        {-7.300078922216745, 3.0, -3.8233116813665324, -540.03241F, true},
    };
    for (const bool twice : {false, true}) {
        testing::VoxelWorld world;
        world.fill(-14, 0, -10, -3, 3, 0, 16);
        // The holes other players dug round the edge: the client stands on
        // the block at (-10, 3, -6) alone.
        for (const types::BlockPos at : {types::BlockPos{-9, 3, -6},
                                         {-8, 3, -6},
                                         {-10, 3, -5},
                                         {-9, 3, -5},
                                         {-8, 3, -5},
                                         {-10, 3, -4},
                                         {-9, 3, -4},
                                         {-8, 3, -4},
                                         {-7, 3, -4},
                                         {-7, 3, -3}})
            world.set(at.x, at.y, at.z, 0);
        const types::Location start{-8.991227408356757, 4.0,   -4.706387645911963,
                                    -540.225159F,       80.4F, true};
        testing::TraceReplayer replay(world, start);
        replay.check_full_search = true;
        PlayerCheckData& p = replay.player();
        p.sneaking = true;
        for (int t = 0; t < 5; ++t) replay.feed(start, false);
        expect_blow(replay, 0.3915, 0.4, 0.081875);
        // The key's part of the motion, 0.0294 after the ground's friction,
        // then the air's, tick by tick.
        double extra = 0.0, part = 0.0294 * 0.546;
        for (std::size_t i = 0; i < std::size(ticks); ++i) {
            const Tick& t = ticks[i];
            if (twice && i > 0 && !t.on_ground) {
                extra += part;
                part *= 0.91;
            }
            replay.feed({t.x, t.y, t.z + extra, t.yaw, 80.4F, t.on_ground}, true);
            if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
        }
        double worst = 0.0;
        for (std::size_t i = 5; i < replay.steps().size(); ++i)
            worst = std::max(worst, replay.steps()[i].res);
        if (twice) {
            EXPECT_GT(worst, 0.015);
        } else {
            EXPECT_LE(worst, 1e-4);
            EXPECT_EQ(replay.finding_count(), 0U) << replay.describe();
        }
        EXPECT_EQ(replay.mismatches(), "") << twice;
    }
}

// A duellist standing still is struck while its client stalls (the fair
// run's figures: a round trip of 124 ms, then 13 moves in bursts over 240 ms,
// all made before it read the velocity, more than the blow's grace of 13).
// Its ping is answered 284 ms after it went out, and the next move takes the
// blow. A client that answers and ignores the blow is found, and so is one
// that never answers and ignores it.
TEST(TraceReplay, MovesBeforeAStalledClientReadsTheBlowAreNoMisses) {
    const struct {
        const char* name;
        bool answers, takes, flagged;
    } cases[] = {
        {"answers and takes the blow", true, true, false},
        {"answers and ignores the blow", true, false, true},
        {"never answers, ignores the blow", false, false, true},
    };
    const double kx = -0.39974999999999999, ky = 0.4, kz = 0.01375;
    const double rx = -0.39976106127164979,
                 rz = 0.013823671399605126;  // as registered
    // The ping's age at each of the stalled moves, as they came in.
    const std::uint64_t ages[] = {44, 44, 44, 225, 225, 225, 225, 225, 225, 225, 284, 284, 284};
    const types::Location start{3.1, 4.0, 24.5, 30.0F, 8.7F, true};
    // The moves of the blow's flight, as the client sent them.
    const types::Location flight[] = {
        {2.70025, 4.4000000000000004, 24.513750000000002, -57.9F, 10.0F, false},
        {2.4819865000000001, 4.7136000061035164, 24.521257500000001, -63.5F, 13.8F, false},
        {2.2833667150000001, 4.9425280165405283, 24.528089325, -69.1F, 18.1F, false},
        {2.1026227106499999, 5.0884774696093764, 24.534306285749999, -74.4F, 22.4F, false},
        {1.9381456666915, 5.1531079348747335, 24.5399637200325, -79.9F, 25.1F, false},
    };
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-6, 3, 18, 18, 3, 30, 16);
        testing::TraceReplayer replay(world, start);
        for (int t = 0; t < 4; ++t) replay.feed(start, false);
        auto stand = [&](std::uint32_t misses, std::uint64_t age) {
            TraceQueues q;
            q.pending = {{rx, ky, rz, age, misses, 13, false, 0}};
            q.vertical = {{0, ky, 0, 0, 0, 9, false, 0}};
            q.unanswered = {{kx, ky, kz, age, 0, 0, false, -960}};
            q.grace_ticks = 13;
            q.rtt_ms = 124;
            replay.set_queues(q);
            replay.feed(start, false);
        };
        std::uint32_t misses = 0;
        for (const std::uint64_t age : ages) stand(misses++, age);
        if (c.answers) {
            TraceQueues q;
            q.confirmed = {{kx, ky, kz, 0, 0, 2, false, 0}};
            q.vertical = {{0, ky, 0, 0, 0, 7, false, 0}};
            q.grace_ticks = 14;
            q.rtt_ms = 176;
            replay.set_queues(q);
            if (c.takes) {
                for (const types::Location& to : flight) replay.feed(to, true);
            } else {
                for (int t = 0; t < 5; ++t) replay.feed(start, false);
            }
        } else {
            for (std::uint64_t age = 334; age <= 1800; age += 50) stand(misses++, age);
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
    }
}

// A fighting load bot stood still while the server, starved, read nothing
// of its for 15.5 s and then about 60 of its moves within 100 ms. A blow
// registered 73 ms after the stall's end had not gone out yet (the server's
// writes to it ran seconds behind), so no ping of it was waiting; each move
// of the burst counted a miss and the 18th made it FullAntiKB, before the
// client could have heard of it. With the server's stall told, those moves
// are no proof; the same burst with no stall of the server's still is. Once
// the blow's ping goes out, a client that answers it and stands, or never
// answers and stands, is found.
TEST(TraceReplay, BlowNotYetSentAfterTheServersStallIsNoMissUntilItsPingGoesOut) {
    const std::vector<TraceEntry> entries = kept_trace("blow_unsent_after_stall.jsonl");
    ASSERT_FALSE(entries.empty());
    ASSERT_TRUE(std::holds_alternative<TraceStall>(entries.front()));
    enum class After { nothing, answered, unanswered };
    const struct {
        const char* name;
        bool stall_told;
        After after;
        bool flagged;
    } cases[] = {
        {"the burst read after the server's stall", true, After::nothing, false},
        {"the same burst with no stall of the server's", false, After::nothing, true},
        {"its ping goes out, answered, the blow ignored", true, After::answered, true},
        {"its ping goes out, never answered, the blow ignored", true, After::unanswered, true},
    };
    const double kx = 0.28575, ky = 0.4, kz = 0.27975;  // as the client is sent it
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(0, 2, -8, 24, 2, 8, 16);
        const TraceMove& first = std::get<TraceMove>(entries[1]);
        testing::TraceReplayer replay(world, first);
        replay.rtt = 375;
        replay.wait(first.ms);  // the stall's start stays on the clock
        const std::uint64_t base = replay.now_ms() + 50 - first.ms;
        types::Location last = first.to;
        for (const TraceEntry& e : entries) {
            if (const auto* s = std::get_if<TraceStall>(&e)) {
                if (c.stall_told) {
                    replay.player().server_stall_from_ms = base + s->from_ms;
                    replay.player().server_stall_to_ms = base + s->to_ms;
                }
                continue;
            }
            const TraceMove& m = std::get<TraceMove>(e);
            // Past the flag the live queues lost the blow; the follow-ups go on from
            // it.
            if (c.after != After::nothing && m.queues && m.queues->pending.empty()) break;
            replay.read_next_at(base + m.ms);
            if (m.queues) replay.set_queues(*m.queues);
            replay.feed(m);
            last = m.to;
        }
        if (c.after != After::nothing) {
            ASSERT_EQ(replay.finding_count(), 0U) << c.name << "\n" << replay.describe();
            PlayerCheckData& p = replay.player();
            if (c.after == After::answered) {
                p.pending_knockbacks.clear();
                p.confirmed_knockbacks.push_back(
                    {kx, ky, kz, std::hypot(kx, kz), replay.now_ms(), 0, 2, false});
            } else {
                p.transactions.pending.push_back(
                    {tx::Velocity{kx, ky, kz, 0, false}, replay.now_ms(), -18});
            }
            for (int t = 0; t < 40; ++t) replay.feed(last, false);
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
    }
}

// A fighting load bot, knocked into a pit, fell past its far side while the
// server, starved, read nothing of its for 7 s. Another player had just
// put a block back in that side, its news held back by the stall behind
// the newest ping the bot had answered; the bot went on past where it
// stood. Read in the server's backlog, the fall was stopped at the block's
// face within a hair (0.0028), unchecked against the blocks the bot may
// still see, and the stop kept: its z motion gone, the next ticks were
// Prediction. With no stall of the server's, with the block placed before
// that ping, or with the side there all along, the fall past it is found.
// A replay goes on from a trace's first move as its line recorded it: the
// round trip, the knockback queues and the motion it started from, at the
// line's time. The trace's time 0 on the replay's clock.
std::uint64_t carry_on_from(testing::TraceReplayer& replay, const TraceMove& first) {
    replay.rtt = first.queues->rtt_ms;
    replay.wait(first.ms);
    PlayerCheckData& p = replay.player();
    replay.set_queues(*first.queues);
    p.next_motion = first.queues->motion;
    p.next_motion_valid = first.queues->motion_valid;
    p.next_on_ground = first.queues->on_ground;
    return replay.now_ms() + 50 - first.ms;
}

TEST(TraceReplay, AFallPastABlockPlacedUnheardInTheServersBacklogGoesOnPastIt) {
    const std::vector<TraceEntry> entries = kept_trace("fall_past_unheard_placement.jsonl");
    ASSERT_EQ(entries.size(), 8U);
    ASSERT_TRUE(std::holds_alternative<TraceStall>(entries.front()));
    const struct {
        const char* name;
        bool stall_told;
        std::optional<std::uint64_t> placed_ms;  // none: the side there all along
        bool flagged;
    } cases[] = {
        {"placed in the server's stall after the newest answered ping", true, 53600, false},
        {"no stall of the server's", false, 53600, true},
        {"placed before the newest answered ping", true, 49000, true},
        {"the side there all along", true, std::nullopt, true},
    };
    const types::BlockPos side{4, 3, -10};
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(0, 2, -14, 9, 3, -4, 16);
        world.fill(4, 3, -10, 5, 3, -7, 0);
        const TraceMove& first = std::get<TraceMove>(entries[1]);
        testing::TraceReplayer replay(world, first);
        const std::uint64_t base = carry_on_from(replay, first);
        PlayerCheckData& p = replay.player();
        // The newest ping the bot had answered was written at 49500 ms.
        p.transactions.last_pong_ms = base + 49612;
        p.transactions.last_rtt_ms = 112;
        if (c.placed_ms)
            replay.place_block(side, 16, replay.now_ms() + 50 - (base + *c.placed_ms));
        else
            world.set(side.x, side.y, side.z, 16);
        const auto& stall = std::get<TraceStall>(entries.front());
        if (c.stall_told) {
            p.server_stall_from_ms = base + stall.from_ms;
            p.server_stall_to_ms = base + stall.to_ms;
            p.open_server_backlog(base + stall.from_ms, base + stall.to_ms);
        }
        for (std::size_t i = 1; i < entries.size(); ++i) {
            const TraceMove& m = std::get<TraceMove>(entries[i]);
            replay.read_next_at(base + m.ms);
            replay.feed(m);
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
    }
}

// A fighting load bot knocked out of a pit fell back into it, his box
// reaching a hair past the face of a cell beside him at the tick another
// player placed a block there. A starved server, its stall told over the
// read, read his last three ticks of the fall in one burst 133 ms after the
// two before, too soon after them for a backlog, and the placement just
// before them: the block stopped the box 0.0016 short of where the bot, who
// heard of the block a tick later, sent it. The stop, within the loose fit,
// was kept with his motion along z gone, and his landing was called Speed
// h=0.093 h_res=0.041. With no stall of the server's, or the block placed
// before the round trip, the stop stays.
TEST(TraceReplay, AFallPastABlockPlacedUnheardInABurstOfTheServersStallGoesOnPastIt) {
    const std::vector<TraceEntry> entries =
        kept_trace("fall_into_a_block_placed_round_the_box.jsonl");
    ASSERT_EQ(entries.size(), 10U);
    const struct {
        const char* name;
        bool stall_told;
        std::uint64_t placed_ms;
        bool flagged;
    } cases[] = {
        {"placed just before the server's burst", true, 20700, false},
        {"no stall of the server's", false, 20700, true},
        {"placed before the round trip", true, 20400, true},
    };
    const types::BlockPos placed{13, 3, 3};
    // The cells of the pit, dug by then.
    const types::BlockPos pit[] = {{10, 3, -1}, {10, 3, 0}, {10, 3, 1}, {10, 3, 2}, {10, 3, 3},
                                   {11, 3, -1}, {11, 3, 0}, {11, 3, 1}, {11, 3, 2}, {11, 3, 3},
                                   {12, 3, -1}, {12, 3, 1}, {12, 3, 2}, {12, 3, 3}, {13, 3, 1},
                                   {13, 3, 2},  {13, 3, 3}, {13, 3, 4}, {14, 3, 2}};
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(8, 0, -4, 18, 3, 8, 16);
        for (const types::BlockPos& dug : pit) world.set(dug.x, dug.y, dug.z, 0);
        const TraceMove& first = std::get<TraceMove>(entries[1]);
        testing::TraceReplayer replay(world, first);
        const std::uint64_t base = carry_on_from(replay, first);
        PlayerCheckData& p = replay.player();
        replay.place_block(placed, 48, replay.now_ms() + 50 - (base + c.placed_ms));
        for (const TraceEntry& e : entries) {
            if (const auto* stall = std::get_if<TraceStall>(&e)) {
                if (c.stall_told) {
                    p.server_stall_from_ms = base + stall->from_ms;
                    p.server_stall_to_ms = base + stall->to_ms;
                }
                continue;
            }
            const TraceMove& m = std::get<TraceMove>(e);
            replay.read_next_at(base + m.ms);
            replay.feed(m);
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
    }
}

// A survival load bot standing by a block another player had placed while
// the server, starved, read nothing of his (a block the bot had not heard
// of) took a blow's push towards it: his box ended 0.0097 short of its face,
// and he flew on past it. The input that pushes the box onto the face fitted
// a little closer than the bare push, and it was taken: the flight was
// judged with no motion along z and called Speed h=0.218. A box that ends
// clear of a face was not stopped there, the block there all along or not;
// the blow ignored, its lift alone, a fifth of its push and twice its push
// along the wall, a hair off its face or on it, are found.
TEST(TraceReplay, ABlowEndingShortOfAFaceGoesOnWithItsPush) {
    const std::vector<TraceEntry> entries = kept_trace("blow_short_of_unheard_placement.jsonl");
    ASSERT_EQ(entries.size(), 22U);
    enum class Flight { Taken, Ignored, LiftAlone, Fifth, TwiceAlongTheWall, TwiceOnItsFace };
    const struct {
        const char* name;
        bool placed_in_stall;  // else there all along, no stall told
        Flight flight;
        bool flagged;
    } cases[] = {
        {"placed unheard in the server's stall", true, Flight::Taken, false},
        {"the block there all along", false, Flight::Taken, false},
        {"the blow ignored", true, Flight::Ignored, true},
        {"its lift alone", true, Flight::LiftAlone, true},
        {"a fifth of its push", true, Flight::Fifth, true},
        {"twice its push along the wall", false, Flight::TwiceAlongTheWall, true},
        {"twice its push on a longer wall's face", false, Flight::TwiceOnItsFace, true},
    };
    const types::BlockPos wall{1, 3, -1};
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-4, 2, -6, 6, 2, 4, 16);
        const TraceMove& first = std::get<TraceMove>(entries[0]);
        testing::TraceReplayer replay(world, first);
        replay.check_full_search = true;
        replay.rtt = first.queues->rtt_ms;
        replay.wait(first.ms);
        const std::uint64_t base = replay.now_ms() + 50 - first.ms;
        PlayerCheckData& p = replay.player();
        p.next_motion = first.queues->motion;
        p.next_motion_valid = first.queues->motion_valid;
        p.next_on_ground = first.queues->on_ground;
        if (c.placed_in_stall)
            replay.place_block(wall, 16, 300);
        else
            world.set(wall.x, wall.y, wall.z, 16);
        if (c.flight == Flight::TwiceOnItsFace) world.fill(-3, 3, -1, 0, 3, -1, 16);
        bool blown = false;
        for (const TraceEntry& e : entries) {
            if (const auto* s = std::get_if<TraceStall>(&e)) {
                if (!c.placed_in_stall) continue;
                p.server_stall_from_ms = base + s->from_ms;
                p.server_stall_to_ms = base + s->to_ms;
                p.open_server_backlog(base + s->from_ms, base + s->to_ms);
                continue;
            }
            const TraceMove& m = std::get<TraceMove>(e);
            replay.read_next_at(base + m.ms);
            // The queues as live up to the blow's tick; the replay's own after it.
            if (!blown && m.queues) replay.set_queues(*m.queues);
            blown = blown || m.to.y > first.from.y;
            types::Location to = m.to;
            const double ox = to.x - first.from.x, oz = to.z - first.from.z;
            switch (c.flight) {
                case Flight::Taken:
                    break;
                case Flight::Ignored:
                    to = {first.from.x, first.from.y, first.from.z, to.yaw, to.pitch, true};
                    break;
                case Flight::LiftAlone:
                    to.x = first.from.x;
                    to.z = first.from.z;
                    break;
                case Flight::Fifth:
                    to.x = first.from.x + ox / 5;
                    to.z = first.from.z + oz / 5;
                    break;
                case Flight::TwiceAlongTheWall:
                    to.x = first.from.x + 2 * ox;
                    break;
                case Flight::TwiceOnItsFace:
                    to.x = first.from.x + 2 * ox;
                    to.z = std::min(to.z, -1.3);
                    break;
            }
            replay.feed(to, m.has_position || c.flight != Flight::Taken);
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
        EXPECT_EQ(replay.mismatches(), "") << c.name;
    }
}

// What a replay of a kept trace found.
struct ReplayVerdict {
    std::size_t findings;
    std::string described, mismatches;
};

// A fair bot's blow as a kept trace holds it, the knockback queues as live
// up to its tick (the first move that rises by its lift) and the replay's
// own after it: the flight as the bot made it, or from the blow's start with
// none of its push or rise, a fifth of its push or twice it. The player
// starts as the first move's queues tell, or sneaking with `motion`;
// `before` runs ahead of each move, its read due.
enum class BlowFlight { Taken, Ignored, Fifth, Twice };
ReplayVerdict replay_blow(testing::VoxelWorld& world, const std::vector<TraceEntry>& entries,
                          BlowFlight flight, std::array<double, 3> motion,
                          const std::function<void(testing::TraceReplayer&, std::uint64_t base,
                                                   const TraceMove&)>& before = {}) {
    const TraceMove& first = std::get<TraceMove>(*std::ranges::find_if(
        entries, [](const TraceEntry& e) { return std::holds_alternative<TraceMove>(e); }));
    testing::TraceReplayer replay(world, first);
    replay.check_full_search = true;
    replay.rtt = first.queues ? first.queues->rtt_ms : 600;
    replay.wait(first.ms);
    const std::uint64_t base = replay.now_ms() + 50 - first.ms;
    PlayerCheckData& p = replay.player();
    p.sneaking = !first.queues;
    p.next_motion = first.queues ? first.queues->motion : motion;
    p.next_motion_valid = true;
    p.next_on_ground = first.queues ? first.queues->on_ground : true;
    std::optional<types::Location> blown;
    for (const TraceEntry& e : entries) {
        if (const auto* s = std::get_if<TraceStall>(&e)) {
            p.server_stall_from_ms = base + s->from_ms;
            p.server_stall_to_ms = base + s->to_ms;
            p.open_server_backlog(base + s->from_ms, base + s->to_ms);
            continue;
        }
        const TraceMove& m = std::get<TraceMove>(e);
        replay.read_next_at(base + m.ms);
        if (before) before(replay, base, m);
        if (!blown && m.queues) replay.set_queues(*m.queues);
        if (!blown && m.to.y > m.from.y + 0.3) blown = m.from;
        types::Location to = m.to;
        if (blown) {
            const double ox = to.x - blown->x, oz = to.z - blown->z;
            if (flight == BlowFlight::Ignored)
                to = {blown->x, blown->y, blown->z, to.yaw, to.pitch, true};
            if (flight == BlowFlight::Fifth)
                to = {blown->x + ox / 5, to.y, blown->z + oz / 5, to.yaw, to.pitch, to.on_ground};
            if (flight == BlowFlight::Twice)
                to = {blown->x + 2 * ox, to.y, blown->z + 2 * oz, to.yaw, to.pitch, to.on_ground};
        }
        replay.feed(to, m.has_position || (blown && flight != BlowFlight::Taken));
    }
    return {replay.finding_count(), replay.describe(), replay.mismatches()};
}

// A replayed blow's case: when the change it moves was made, on the trace's
// clock, and how the client shows the blow.
struct ChangedBlowCase {
    const char* name;
    std::uint64_t changed_ms;
    BlowFlight flight;
    bool flagged;
};
// Another player's change to the world at its time on the trace's clock.
struct WorldChange {
    types::BlockPos at;
    std::uint64_t ms;
    bool placed = false;
};
// A replayed blow's `before` that makes `changes` of blocks `state` as the
// trace's clock passes them; with `line_rtt`, judged with the round trip
// each line recorded.
std::function<void(testing::TraceReplayer&, std::uint64_t, const TraceMove&)> changing(
    std::vector<WorldChange> changes, std::uint16_t state, bool line_rtt = false) {
    std::ranges::sort(changes, {}, &WorldChange::ms);
    return [changes = std::move(changes), state, line_rtt, done = std::size_t{0}](
               testing::TraceReplayer& replay, std::uint64_t base, const TraceMove& m) mutable {
        if (line_rtt && m.queues) replay.rtt = m.queues->rtt_ms;
        for (; done < changes.size() && changes[done].ms < m.ms; ++done) {
            const std::uint64_t age = replay.now_ms() + 50 - (base + changes[done].ms);
            if (changes[done].placed)
                replay.place_block(changes[done].at, state, age);
            else
                replay.break_block(changes[done].at, state, age);
        }
    };
}

// A survival load bot sneaking at the edge of the floor others were digging
// out around him took a blow whose velocity came in one read with the break
// of the block he stood on, written just before it; the break of the block
// beside it, which held him, came after. His edge check cut the push along z
// by three of its steps, where that block began. The server, starved, read
// the blow's tick after both breaks: without either block it cut the whole
// push, with both it cut none, and it called the tick Velocity res=0.286.
// The client that heard the first break alone is a view of its own; with the
// second break long heard, the blow ignored, a fifth of its push or twice
// it, the tick is still found. Its lift alone is what a client that heard
// both breaks first shows: the edge check holds all of the push.
TEST(TraceReplay, ASneakingBlowOverABreakHeardBeforeItsVelocityKeepsTheEdgeItHad) {
    const std::vector<TraceEntry> entries = kept_trace("sneak_edge_blow_over_unheard_break.jsonl");
    ASSERT_EQ(entries.size(), 30U);
    const ChangedBlowCase cases[] = {
        {"the block beside broken after the blow was given", 10010, BlowFlight::Taken, false},
        {"the block beside broken long before", 9300, BlowFlight::Taken, true},
        {"the blow ignored", 10010, BlowFlight::Ignored, true},
        {"a fifth of its push", 10010, BlowFlight::Fifth, true},
        {"twice its push", 10010, BlowFlight::Twice, true},
    };
    const types::BlockPos dug{0, 3, 12}, under{-1, 3, 12}, beside{-1, 3, 13};
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-6, 2, 8, 6, 3, 18, 16);
        world.set(0, 3, 13, 0);
        const ReplayVerdict v =
            replay_blow(world, entries, c.flight, {},
                        changing({{dug, 9200}, {under, 9940}, {beside, c.changed_ms}}, 16));
        EXPECT_EQ(v.findings > 0, c.flagged) << c.name << "\n" << v.described;
        EXPECT_EQ(v.mismatches, "") << c.name;
    }
}

// A fighting load bot stood in a pit one block wide, his box against two of
// its sides, and took a blow into both; they stopped all of its push, and
// the next blow's velocity, written just after, carried him out. The
// starved server read the blow's tick 2.8 s late. Meanwhile other players
// had broken one of those sides, and broken the other and filled it again,
// which its held writes told him only later, after the newest ping he had
// answered (the replay puts their times within its round trip). Undone for
// him, the filled side became air, not the block broken there that he
// still saw, and the tick was called Velocity tx-confirmed KB mismatch
// res=0.077. With the first side broken only after the filling, the view
// that hears the other's two changes alone fits as well; the blow ignored,
// a fifth of its push or twice it is still found.
TEST(TraceReplay, ABlowIntoAPitsSideBrokenAndFilledAgainUnheardStopsAtTheBlockTheClientSaw) {
    const std::vector<TraceEntry> entries = kept_trace("blow_into_pit_sides_changed_unheard.jsonl");
    ASSERT_EQ(entries.size(), 141U);
    const types::BlockPos side_z{-7, 3, 13}, side_x{-6, 3, 14};
    const ChangedBlowCase cases[] = {
        {"as read", 65900, BlowFlight::Taken, false},
        {"the side broken after the other was filled", 66600, BlowFlight::Taken, false},
        {"the blow ignored", 65900, BlowFlight::Ignored, true},
        {"a fifth of its push", 65900, BlowFlight::Fifth, true},
        {"twice its push", 65900, BlowFlight::Twice, true},
    };
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-12, 1, 10, -2, 3, 20, 16);
        world.set(-7, 3, 14, 0);
        const ReplayVerdict v = replay_blow(
            world, entries, c.flight, {},
            changing({{side_z, c.changed_ms}, {side_x, 66100}, {side_x, 66400, true}}, 48, true));
        EXPECT_EQ(v.findings > 0, c.flagged) << c.name << "\n" << v.described;
        EXPECT_EQ(v.mismatches, "") << c.name;
    }
}

// A survival load bot backed up sneaking to the edge of the block he stood
// on, crept on two ticks too short to send while his edge check cut each
// tick's step, and stood held there with his key down until a blow came;
// the check held the push along z whole. Fitted from the position he had
// sent last, the key pressed the other way was held just where the creep had
// ended, as near a fit as his own key let go or held after the creep; it was
// carried on, and the flight after was judged with too little motion along
// z and called Speed h=0.163 h_res=0.020. Where the unsent ticks may have
// taken him, the keys the edge hid are the next move's to tell; the blow
// ignored, a fifth of its push or twice it is still found.
TEST(TraceReplay, ASneakingBlowAfterAnUnsentCreepLeavesTheKeysTheEdgeHidToTheNextMove) {
    const std::vector<TraceEntry> entries = kept_trace("sneak_edge_blow_after_unsent_creep.jsonl");
    ASSERT_EQ(entries.size(), 47U);
    const struct {
        const char* name;
        BlowFlight flight;
        bool flagged;
    } cases[] = {
        {"taken", BlowFlight::Taken, false},
        {"the blow ignored", BlowFlight::Ignored, true},
        {"a fifth of its push", BlowFlight::Fifth, true},
        {"twice its push", BlowFlight::Twice, true},
    };
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-13, 3, -10, -5, 3, -3, 16);
        for (const types::BlockPos& air :
             {types::BlockPos{-10, 3, -5}, types::BlockPos{-10, 3, -7}, types::BlockPos{-9, 3, -7},
              types::BlockPos{-9, 3, -6}, types::BlockPos{-8, 3, -8}})
            world.set(air.x, air.y, air.z, 0);
        const ReplayVerdict v =
            replay_blow(world, entries, c.flight, {0.0, -0.0784000015258789, -0.0354});
        EXPECT_EQ(v.findings > 0, c.flagged) << c.name << "\n" << v.described;
        EXPECT_EQ(v.mismatches, "") << c.name;
    }
}

// A fair bot's jump out of a pit as a kept trace holds it, with its flight
// after it as the bot made it, through the wall it slid along (`back` along
// z off the flight), or twice as fast along x; and what was found.
enum class PitJump { Made, ThroughTheWall, TwiceAsFast };
ReplayVerdict jump_out_of_a_pit(testing::VoxelWorld& world, const std::vector<TraceEntry>& entries,
                                std::initializer_list<types::BlockPos> pit,
                                std::array<double, 3> motion, bool on_ground, double back,
                                PitJump jump) {
    for (const types::BlockPos& cell : pit) world.set(cell.x, cell.y, cell.z, 0);
    const auto first = std::ranges::find_if(
        entries, [](const TraceEntry& e) { return std::holds_alternative<TraceMove>(e); });
    const TraceMove& start = std::get<TraceMove>(*first);
    testing::TraceReplayer replay(world, start);
    replay.check_full_search = true;
    replay.wait(start.ms);
    const std::uint64_t base = replay.now_ms() + 50 - start.ms;
    PlayerCheckData& p = replay.player();
    p.next_motion = motion;
    p.next_motion_valid = true;
    p.next_on_ground = on_ground;
    std::optional<types::Location> jumped;
    for (const TraceEntry& e : entries) {
        if (const auto* s = std::get_if<TraceStall>(&e)) {
            p.server_stall_from_ms = base + s->from_ms;
            p.server_stall_to_ms = base + s->to_ms;
            p.open_server_backlog(base + s->from_ms, base + s->to_ms);
            continue;
        }
        const TraceMove& m = std::get<TraceMove>(e);
        replay.read_next_at(base + m.ms);
        types::Location to = m.to;
        if (!jumped && to.y > m.from.y + 0.4) jumped = m.from;
        if (jumped && jump == PitJump::ThroughTheWall) to.z -= back;
        if (jumped && jump == PitJump::TwiceAsFast) to.x = jumped->x + 2 * (to.x - jumped->x);
        replay.feed(to, m.has_position);
    }
    return {replay.finding_count(), replay.describe(), replay.mismatches()};
}

// A survival load bot walked into a pit's wall, let go, and pressed forward
// again for a tick too short to send: its box slid along the wall past the
// wall's corner, at that tick's yaw, and the jump it made at once went over
// the pit's edge beside the wall. The server, starved, read the stand and
// the jump in one backlog, and fitted the hidden tick at the jump's yaw, six
// degrees off: that tick slid too little, the wall stopped the jump, and the
// flight after it was called Prediction h=0.073. Each hidden tick goes at its
// own yaw; the same jump through the wall's corner, or twice as fast, is
// still found.
TEST(TraceReplay, AJumpPastAWallsCornerAfterAnUnsentTickGoesAtThatTicksYaw) {
    const std::vector<TraceEntry> entries =
        kept_trace("jump_past_a_corner_after_unsent_ticks.jsonl");
    ASSERT_EQ(entries.size(), 33U);
    const struct {
        const char* name;
        PitJump jump;
        bool flagged;
    } cases[] = {
        {"past the corner", PitJump::Made, false},
        {"through the wall's corner", PitJump::ThroughTheWall, true},
        {"twice as fast", PitJump::TwiceAsFast, true},
    };
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-4, 2, -4, 4, 3, 4, 16);
        const ReplayVerdict v =
            jump_out_of_a_pit(world, entries, {{0, 3, 0}, {0, 3, -1}, {1, 3, 0}},
                              {0.0, -0.2447037394898568, 0.0}, false, 0.1, c.jump);
        EXPECT_EQ(v.findings > 0, c.flagged) << c.name << "\n" << v.described;
        EXPECT_EQ(v.mismatches, "") << c.name;
    }
}

// A survival load bot walked into a pit's wall, stopped, its last position
// sent a tick before its motion along the wall had died away, stood still
// eight ticks and pressed forward again for one tick too short to send; the
// jump it made at once went past the wall's corner. The motion it had left
// carried it 0.007 on unsent, and only from there did the hidden tick slide
// its box past the corner: from the position sent last the wall stopped the
// jump, and the flight was called Speed h=0.074. The ticks before the last
// one or two may have let go of the keys; the same jump through the wall's
// corner, or twice as fast, is still found.
TEST(TraceReplay, AJumpPastAWallsCornerGoesOnFromWhereTheMotionLeftCarriedTheClient) {
    const std::vector<TraceEntry> entries = kept_trace("jump_from_a_pit_after_a_drift.jsonl");
    ASSERT_EQ(entries.size(), 29U);
    const struct {
        const char* name;
        PitJump jump;
        bool flagged;
    } cases[] = {
        {"past the corner", PitJump::Made, false},
        {"through the wall's corner", PitJump::ThroughTheWall, true},
        {"twice as fast", PitJump::TwiceAsFast, true},
    };
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-10, 2, -10, -3, 3, -4, 16);
        const ReplayVerdict v = jump_out_of_a_pit(
            world, entries, {{-8, 3, -8}, {-7, 3, -8}, {-8, 3, -7}, {-7, 3, -7}, {-6, 3, -7}},
            {0.0, -0.0784000015258789, 0.0}, true, 0.1, c.jump);
        EXPECT_EQ(v.findings > 0, c.flagged) << c.name << "\n" << v.described;
        EXPECT_EQ(v.mismatches, "") << c.name;
    }
}

// A 1.8 client run by the game's own one-tick physics over a replay's world:
// the keys it holds, its jumps, and a blow taken as its motion. A lifted one
// rises 0.1 more in the first tick of each jump than the jump gives, and
// carries on from there.
struct GameClient {
    const testing::VoxelWorld& world;
    types::Location at;
    bool sneaking = false;
    std::uint8_t jump_boost = 0;
    double lift = 0.0;
    // Standing, the client falls by gravity onto its floor each tick.
    double vx = 0.0, vy = -0.0784000015258789, vz = 0.0;
    bool on_ground = true;

    types::Location tick(double forward, double strafe, bool jump, float yaw) {
        const Aabb box{at.x - 0.3, at.y, at.z - 0.3, at.x + 0.3, at.y + 1.8, at.z + 0.3};
        const Aabb around{box.min_x - 2, box.min_y - 2, box.min_z - 2,
                          box.max_x + 2, box.max_y + 2, box.max_z + 2};
        const LocalWorldCache cache = LocalWorldCache::sample(world, "dz_arena", around);
        const MediumInfo med = detect_medium(cache, box, on_ground, 47);
        CollisionBoxList boxes;
        collect_move_boxes(cache, around, box, 47, 47, boxes);
        SimContext c;
        c.box = box;
        c.boxes = boxes.view();
        apply_medium(c, med);
        c.cache = &cache;
        c.yaw = yaw;
        c.on_ground = on_ground;
        c.sneaking = sneaking;
        c.jump_boost_level = jump_boost;
        // The client drops motion under 0.005 at the start of its tick.
        for (double* m : {&vx, &vy, &vz})
            if (std::fabs(*m) < 0.005) *m = 0.0;
        const double up = jump && on_ground ? lift : 0.0;
        const SimResult s =
            simulate_candidate(c, vx, vy, vz, forward, strafe, false, jump, 0, med.in_web, 0);
        const Aabb& e = s.collision.aabb;
        const double x = (e.min_x + e.max_x) / 2, z = (e.min_z + e.max_z) / 2;
        at = {x, e.min_y + up, z, yaw, 0.0F, s.collision.on_ground && up == 0.0};
        vx = s.vx;
        vy = s.vy;
        vz = s.vz;
        on_ground = at.on_ground;
        return at;
    }
};

// The keys a client holds in one tick.
struct Keys {
    double forward = 0.0, strafe = 0.0;
    bool jump = false;
};

// A 1.8 client stands still long enough to send no position, its idle moves
// without one, and jumps: the stand's unsent ticks had no motion to explain,
// and the jump rises exactly as one from where it stood sent. Standing on
// stone, ice, soul sand or a slab's edge, in a cobweb, at a ladder, with jump
// boost, under a ceiling, after a teleport it claimed the air for a tick
// after, after creeping sneaking along an edge on ticks too short to send or
// after a blow it slid to rest from, each fair jump passes; the same jump
// rising 0.1 more in its first tick alone is found.
TEST(TraceReplay, AJumpAfterAStandSentWithoutPositionsRisesAsFromTheSpotSentLast) {
    using Script = std::function<Keys(int)>;
    // Blocks built over a stone ground whose top is at y 4.
    struct Fill {
        int x0, y0, z0, x1, y1, z1;
        std::uint16_t state;
    };
    // Stands, jumps at ticks 14 and 40 and stands again.
    const Script two_jumps = [](int t) { return Keys{0, 0, t == 14 || t == 40}; };
    const struct {
        const char* name;
        std::vector<Fill> built;
        types::Location start;
        Script keys;
        bool sneaking = false;
        std::uint8_t jump_boost = 0;
        std::array<double, 3> blow{};  // given in tick 3 when set
        bool lift_found = true;
    } cases[] = {
        {"standing on stone", {}, {3.5, 4.0, 3.5, 0, 0, true}, two_jumps},
        // Put there by a teleport, it claims the air in its first tick.
        {"standing after a teleport", {}, {3.5, 4.0, 3.5, 0, 0, false}, two_jumps},
        {"standing on ice",
         {{-10, 3, -10, 20, 3, 20, testing::state_of(79)}},
         {3.5, 4.0, 3.5, 0, 0, true},
         two_jumps},
        {"standing on soul sand",
         {{-10, 3, -10, 20, 3, 20, testing::state_of(88)}},
         {3.5, 3.875, 3.5, 0, 0, true},
         two_jumps},
        {"standing on a slab's edge",
         {{4, 4, 3, 4, 4, 3, testing::state_of(44)}},
         {3.75, 4.5, 3.5, 0, 0, true},
         two_jumps},
        {"standing in a cobweb",
         {{3, 4, 3, 3, 5, 3, testing::state_of(30)}},
         {3.5, 4.0, 3.5, 0, 0, true},
         [](int t) { return Keys{0, 0, t >= 14 && t < 30}; }},
        {"standing at a ladder",
         {{3, 4, 4, 3, 9, 4, 16}, {3, 4, 3, 3, 9, 3, testing::state_of(65, 2)}},
         {3.5, 4.0, 3.5, 0, 0, true},
         two_jumps},
        {"with jump boost", {}, {3.5, 4.0, 3.5, 0, 0, true}, two_jumps, false, 1},
        // Lifted, it would rise into the ceiling.
        {"under a ceiling",
         {{-10, 6, -10, 20, 6, 20, 16}},
         {3.5, 4.0, 3.5, 0, 0, true},
         two_jumps,
         false,
         0,
         {},
         false},
        {"after creeping sneaking to an edge",
         {{4, 1, -10, 20, 3, 20, 0}},
         {4.27, 4.0, 3.5, -90.0F, 0, true},
         [](int t) { return Keys{t < 14 ? 1.0 : 0.0, 0, t == 14 || t == 40}; },
         true},
        {"after sliding to rest from a blow",
         {},
         {3.5, 4.0, 3.5, 0, 0, true},
         [](int t) { return Keys{0, 0, t == 40}; },
         false,
         0,
         {0.3, 0.4, -0.2}},
    };
    for (const auto& c : cases)
        for (const double lift : {0.0, 0.1}) {
            if (lift > 0 && !c.lift_found) continue;
            testing::VoxelWorld world;
            world.fill(-10, 0, -10, 20, 3, 20, 16);
            for (const Fill& f : c.built) world.fill(f.x0, f.y0, f.z0, f.x1, f.y1, f.z1, f.state);
            testing::TraceReplayer replay(world, c.start);
            replay.check_full_search = true;
            PlayerCheckData& p = replay.player();
            p.sneaking = c.sneaking;
            p.jump_boost_level = c.jump_boost;
            GameClient client{world, c.start, c.sneaking, c.jump_boost, lift};
            if (!c.start.on_ground) {
                client.on_ground = false;
                client.vy = 0.0;
                p.teleport_confirmed = true;
            }
            testing::PositionSender sender(c.start, 20);
            int unsent = 0;
            std::optional<std::size_t> first_jump;
            for (int t = 1; t <= 60; ++t) {
                if (t == 3 && c.blow != std::array<double, 3>{}) {
                    const auto [kx, ky, kz] = c.blow;
                    expect_blow(replay, kx, ky, kz);
                    client.vx = kx;
                    client.vy = ky;
                    client.vz = kz;
                }
                const Keys k = c.keys(t);
                if (k.jump && client.on_ground && !first_jump) first_jump = replay.steps().size();
                const types::Location to = client.tick(k.forward, k.strafe, k.jump, c.start.yaw);
                const bool sent = sender.sends(to);
                if (!sent) ++unsent;
                const testing::ReplayStep& s = replay.feed(to, sent);
                if (p.knockback_grace_ticks > 0) --p.knockback_grace_ticks;
                if (lift == 0.0) {
                    EXPECT_LE(s.res, 0.045) << c.name << " tick " << t;
                }
            }
            EXPECT_GE(unsent, 10) << c.name;
            ASSERT_TRUE(first_jump) << c.name;
            if (lift == 0.0) {
                EXPECT_EQ(replay.finding_count(), 0U) << c.name << "\n" << replay.describe();
            } else {
                // Found at the lifted tick itself, by its rise.
                EXPECT_EQ(replay.first_flag(), *first_jump) << c.name << "\n" << replay.describe();
                const auto& at = replay.steps()[std::min(*first_jump, replay.steps().size() - 1)];
                EXPECT_TRUE(!at.findings.empty() && at.findings[0].kind == MovementKind::Fly)
                    << c.name << "\n"
                    << replay.describe();
            }
            EXPECT_EQ(replay.mismatches(), "") << c.name;
        }
}

TEST(TraceReplay, ABlowWhosePingIsUnansweredIsNoMissWhenTheMoveCarriesAnEarlierOne) {
    // A lagged duellist thrown by one blow, struck again a move later: the
    // earlier blow's carry rises by about the new blow's lift, but pushes the
    // other way.
    const char* lines[] = {
        R"({"player":"Duel5b","ms":565490,"from":[3.1000000000000001,4,20.5,true],"to":[4,4.5,20.5,90.4211807,33.2734909,false],"pos":true,"res":0.000000,"sims":123,"kb":[1,0,1],"findings":[],"q":{"p":[[-0.40000000000000002,0.40000000000000002,0,10,0,19,false,0]],"c":[[0.90000000000000002,0.5,0,79,0,2,false,0]],"u":[],"v":[[0,0.40000000000000002,0,0,0,19,false,0]],"t":[[-0.40000000000000002,0.40000000000000002,0,0,0,0,false,-673]],"m":[0,-0.078400001525878907,0,true,true],"g":23,"rtt":430,"s":[false,false,0]}})",
        R"({"player":"Duel5b","ms":565491,"from":[4,4.5,20.5,false],"to":[4.4913999999999996,4.9116000080108639,20.5,90.5615768,37.2045364,false],"pos":true,"res":0.000000,"sims":24,"kb":[0,0,0],"findings":["HorizontalAntiKB"],"q":{"p":[[-0.40000000000000002,0.40000000000000002,0,11,0,19,false,0]],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,19,false,0]],"t":[[-0.40000000000000002,0.40000000000000002,0,1,0,0,false,-673]],"m":[0.49140001952648166,0.41160000801086422,0,true,false],"g":23,"rtt":430,"s":[false,false,0]}})",
    };
    const struct {
        const char* name;
        bool answered;           // the client answered the new blow's ping
        std::uint64_t ping_age;  // ms since that ping went out
        bool flagged;
    } cases[] = {
        {"ping just sent, unanswered", false, 1, false},
        {"ping answered, blow ignored", true, 1, true},
        {"ping unanswered past the wait", false, 1600, true},
    };
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(-6, 3, 14, 18, 3, 26, 16);
        testing::TraceReplayer replay(world, {3.1, 4.0, 20.5, 90.0F, 0.0F, true});
        for (const char* line : lines) {
            auto m = decode_trace_line(line);
            ASSERT_TRUE(m) << m.error();
            TraceQueues q = *m->queues;
            if (m->ms == 565491) {
                if (c.answered) {
                    q.confirmed = q.pending;
                    q.confirmed[0].grace = 2;
                    q.pending.clear();
                    q.unanswered.clear();
                } else {
                    q.unanswered[0].age_ms = c.ping_age;
                }
            }
            replay.set_queues(q);
            replay.feed(m->to, m->has_position);
        }
        EXPECT_EQ(replay.finding_count() > 0, c.flagged) << c.name << "\n" << replay.describe();
    }
}

// A survival load bot stood fighting while the server, starved, read
// nothing of its for 1061 ms, then 20 of its moves within 200 ms. Its
// trace holds the server's stall as the play loop told it, on a line of its
// own before the burst. Replayed through the engine with its stall lines,
// the burst is the server's backlog, as it was live; without them it counts
// towards a Blink's release (the Timer calls one at a burst score of 2).
class ReadLateTrace : public testing::EngineTest {
protected:
    // A ping after a velocity (or another event) written to the player now; its
    // id. `queued_ms`: when the packet it follows was queued, if told.
    std::int16_t ping(const TxEvent& v, std::uint64_t queued_ms = 0) {
        const auto id = engine->next_transaction_id(steve);
        EXPECT_TRUE(id);
        if (id) engine->record_outbound_transaction(steve, *id, v, queued_ms);
        return id.value_or(0);
    }
    // The move judged now, in the lobby of `world`.
    Findings judged(const testing::VoxelWorld& world, const types::Location& to,
                    bool has_position) {
        return engine
            ->check_movement_detailed(steve, "dz_lobby", to, world, clock->load(), ticks_,
                                      has_position)
            .violations;
    }
    // The server stalls 4 s, told when `told`, then reads `ticks` of the
    // client's ticks within 10 ms, with `event` before the `at`-th.
    template <class Event, class Tick>
    void stall_then_burst(std::uint64_t& tick_at, bool told, int ticks, int at, const Event& event,
                          const Tick& client_tick) {
        const std::uint64_t from = clock->load();
        advance_ticking(clock->load() + 4000, tick_at);
        if (told) engine->note_server_stall(steve, from, clock->load());
        for (int i = 0; i < ticks; ++i) {
            if (i % 8 == 0) advance(1);
            if (i == at) event();
            client_tick(i);
        }
    }
    // Steve joins at `at` and stands there a second, read at his pace, the
    // findings into `found`; the last read's time.
    std::uint64_t join_and_stand(const testing::VoxelWorld& world, const types::Location& at,
                                 std::uint64_t& tick_at, Findings& found) {
        engine->on_player_join(steve, "Steve", "dz_lobby", at, 0);
        tick(10);
        tick_at = clock->load();
        for (int i = 0; i < 20; ++i) {
            advance_ticking(clock->load() + 50, tick_at);
            const Findings v = judged(world, at, i == 0);
            found.insert(found.end(), v.begin(), v.end());
        }
        return clock->load();
    }
    // Steve stands at `spot`, read at his pace till `until`, the findings
    // into `found`; the ping written at his first read is answered at his last.
    void stand_with_a_ping_answered(const testing::VoxelWorld& world, const types::Location& spot,
                                    std::uint64_t until, std::uint64_t& tick_at, Findings& found) {
        std::optional<std::int16_t> heard;
        while (clock->load() + 50 <= until) {
            advance_ticking(clock->load() + 50, tick_at);
            if (!heard) heard = ping(tx::Marker{});
            const Findings v = judged(world, spot, false);
            found.insert(found.end(), v.begin(), v.end());
        }
        if (heard) (void)engine->on_transaction_response(steve, *heard, clock->load());
    }
    // The fall from the spawn at y 4 onto the floor under its dug block, as
    // the client sent it, and half a second standing there.
    template <class Move>
    static void fall_to_floor(types::Location at, const Move& move) {
        for (const double y : {3.9215999984741212, 3.7663679939575196, 3.5358406250445555,
                               3.2315237975870112, 3.0}) {
            at.y = y;
            at.on_ground = y == 3.0;
            move(at, true);
        }
        for (int i = 0; i < 10; ++i) move(at, false);
    }
    // A case anew: the world Steve stands in, the server's tick, the findings
    // of his moves so far and when his stand was last read.
    struct Stand {
        testing::VoxelWorld world;
        std::uint64_t tick_at = 0;
        Findings found;
        std::uint64_t last_read = 0;
    };
    // A case anew, `build` making its lobby: Steve joins at `at` `after_ms`
    // after the clock's start and stands a second.
    Stand& stand_at(const types::Location& at, std::uint64_t after_ms,
                    const std::function<void(testing::VoxelWorld&)>& build) {
        SetUp();
        Stand& s = stand_.emplace();
        build(s.world);
        advance(after_ms);
        s.last_read = join_and_stand(s.world, at, s.tick_at, s.found);
        return s;
    }
    // Each move judged now in `world`, its findings into `found`.
    auto judging(const testing::VoxelWorld& world, Findings& found) {
        return [this, &world, &found](const types::Location& to, bool has_position) {
            const Findings v = judged(world, to, has_position);
            found.insert(found.end(), v.begin(), v.end());
        };
    }
    // Each move a tick on, judged, its findings into `found`.
    auto ticking(const testing::VoxelWorld& world, std::uint64_t& tick_at, Findings& found) {
        return [this, &world, &tick_at, &found](const types::Location& to, bool has_position) {
            advance_ticking(clock->load() + 50, tick_at);
            judging(world, found)(to, has_position);
        };
    }
    // The lobby of the spawn at y 4 over its dug block, with a raised floor
    // where Steve joins and stands a second, 60 s after the clock's start.
    Stand& stand_on_the_raised_floor() {
        return stand_at({-4.827022884366146, 4.0, 8.1758412684297816, 0.0F, 28.0F, true}, 60000,
                        [](testing::VoxelWorld& world) {
                            world.fill(-8, 2, -2, 2, 2, 10, 16);
                            world.fill(-8, 3, 6, -3, 3, 10, 16);
                        });
    }
    // The client's `ticks` ticks after a blow, walking `forward` with `from`'s
    // look, each sent as the 1.8 client sends it; `before` runs ahead of each.
    template <class Move, class Before>
    static void walk_on(testing::HonestWalker& walker, const types::Location& from, int ticks,
                        double forward, const Move& move, const Before& before) {
        testing::PositionSender sender(from);
        for (int t = 0; t < ticks; ++t) {
            before(t);
            types::Location at = walker.tick(forward, 0, false, false, from.yaw);
            at.pitch = from.pitch;
            move(at, sender.sends(at));
        }
    }
    template <class Move>
    static void walk_on(testing::HonestWalker& walker, const types::Location& from, int ticks,
                        const Move& move) {
        walk_on(walker, from, ticks, 0.0, move, [](int) {});
    }
    // A cheat's case is a Velocity finding; a fair one finds nothing at all.
    static void expect_velocity_verdict(const Findings& found, bool flagged, const char* name) {
        if (flagged)
            EXPECT_FALSE(details(found, CheckType::Velocity).empty()) << name;
        else
            EXPECT_TRUE(found.empty()) << name << "\n" << described(found);
    }
    // The details of `check`'s findings, one a line.
    static std::string details(const Findings& found, CheckType check) {
        std::string s;
        for (const CheckViolation& v : found)
            if (v.check == check) s += v.detail + "\n";
        return s;
    }
    // Every finding with its check's name, one a line.
    static std::string described(const Findings& found) {
        std::string s;
        for (const CheckViolation& v : found)
            s += std::string(english_name(v.check)) + ": " + v.detail + "\n";
        return s;
    }
    // A case anew on the flat lobby floor: Steve joins at the start 20 s
    // after the clock's start and stands a second.
    Stand& stand_on_the_lobby_floor() {
        return stand_at(start, 20000, [](testing::VoxelWorld& world) {
            world.fill(90, 63, -30, 115, 63, -10, 16);
        });
    }
    // Steve, standing at the start, takes `takes` of `blow` (its rise with
    // any of it) and walks on 60 ticks; then a Velocity finding is expected,
    // or none at all.
    void take_the_blow(const testing::VoxelWorld& world, const tx::Velocity& blow, double takes,
                       std::uint64_t& tick_at, Findings& found, bool flagged, const char* name) {
        testing::HonestWalker walker{start.x, start.y, start.z, 0, 0, 0, true, 64.0};
        walker.knock(blow.x * takes, takes > 0 ? blow.y : 0.0, blow.z * takes);
        walk_on(walker, start, 60, ticking(world, tick_at, found));
        expect_velocity_verdict(found, flagged, name);
    }
    // The player joined where the trace's first move starts, its join's
    // ticks past; that move.
    const TraceMove& join_at_first_move(const std::vector<TraceEntry>& entries) {
        const auto it = std::ranges::find_if(
            entries, [](const TraceEntry& e) { return std::holds_alternative<TraceMove>(e); });
        EXPECT_NE(it, entries.end()) << "a trace without moves";
        static const TraceMove none{};
        const TraceMove& first = it == entries.end() ? none : std::get<TraceMove>(*it);
        engine->on_player_join(steve, "Steve", "dz_lobby",
                               {first.from.x, first.from.y, first.from.z, 0.0F, 0.0F, true}, 0);
        tick(10);
        return first;
    }
    // A fighting load bot's ticks from his respawn at the spawn, over its
    // dug block, as he sent them: his fall into the pit there, a blow's
    // flight from its fourth tick, its push along x stopped at once by the
    // pit's side at x 0, and his landing on the pit's floor.
    struct PitTick {
        double x, y, z;
        bool on_ground;
        float yaw;
    };
    static constexpr PitTick kPitFlight[] = {
        {0.5, 4.0, 0.5, false, -8.49F},
        {0.5, 3.921599998474121, 0.5, false, -0.89F},
        {0.4975634552538395, 3.7663679939575196, 0.5194479636847973, false, 7.15F},
        {0.49265172192826867, 3.5358406250445555, 0.5561201966066422, false, 14.51F},
        {0.30000000000000004, 3.9358406250445555, 0.7197451966066422, false, 7.15F},
        {0.30000000000000004, 4.2494406311480715, 0.8686439508978786, false, -1.12F},
        {0.30000000000000004, 4.478368641585083, 1.004141821207929, false, -8.93F},
        {0.30000000000000004, 4.6243180946539315, 1.1274448867436477, false, -16.52F},
        {0.30000000000000004, 4.688948559919289, 1.2396506796149036, false, -24.56F},
        {0.30000000000000004, 4.673886415586188, 1.3417579540704603, false, -33.05F},
        {0.30000000000000004, 4.580725512326583, 1.4346755765028867, false, -41.09F},
        {0.30000000000000004, 4.411027823829388, 1.5192306153532564, false, -49.35F},
        {0.30000000000000004, 4.16632408433953, 1.596175702924637, false, -57.16F},
        {0.30000000000000004, 3.8481144134462384, 1.6661957346325587, false, -65.43F},
        {0.30000000000000004, 3.4578689283755657, 1.729913965323116, false, -72.79F},
        {0.30000000000000004, 3.0, 1.7878975569225999, true, -81.06F},
        {0.30000000000000004, 3.0, 1.8406626267988107, true, -88.43F},
        {0.30000000000000004, 3.0, 1.8694723582975477, true, -96.24F},
        {0.30000000000000004, 3.0, 1.8852024735229522, true, -104.28F},
        {0.30000000000000004, 3.0, 1.8937911174336166, true, -112.09F},
    };
    static constexpr tx::Velocity kPitBlow{-0.364875, 0.4, 0.163625, 0, false};
    // A blow given while the server's stall held Steve's moves, as given and
    // as written: when it was given and its ping written, and the id the
    // trace gave that ping; when its answer was read where no line shows it
    // (0: as the lines' queues show).
    struct StalledBlow {
        std::array<double, 3> given;
        tx::Velocity sent;
        std::uint64_t given_ms, ping_ms;
        std::int32_t traced_id;
        std::uint64_t answered_ms;
    };
    // How Steve shows the last of those blows once he has answered its ping.
    enum class Shown { Taken, Ignored, LiftAlone, FifthOfPush, JumpBoosted };
    // Steve stands at `at` till `stood_ms` on the trace's clock, then the
    // trace replays: the play loop's notes (its stalls only where `stalls`),
    // the blows at their times, his hits on his foe, each ping answered where
    // the lines' queues show it. From the answer to the last blow's ping a
    // cheat shows `flight` from that move's start, falling to `floor_y`; a
    // jump boost's cheat is `boost` higher from the jump made after that blow
    // was given. The findings.
    Findings jump_before_stalled_blows(const std::vector<TraceEntry>& trace,
                                       const testing::VoxelWorld& world, const types::Location& at,
                                       std::uint64_t stood_ms, std::span<const StalledBlow> blows,
                                       bool stalls, Shown flight, double floor_y, double boost) {
        std::uint64_t tick_at = 0;
        Findings found;
        const std::uint64_t base = join_and_stand(world, at, tick_at, found) - stood_ms;
        const StalledBlow& shown = blows.back();
        const common::Uuid foe = testing::player_id(2);
        bool foe_joined = false;
        std::vector<std::pair<std::int32_t, std::int16_t>> pings;  // traced id, id
        std::size_t given = 0;
        bool shown_answered = false;
        auto answer = [&](const std::pair<std::int32_t, std::int16_t>& ping) {
            (void)engine->on_transaction_response(steve, ping.second, clock->load());
            shown_answered = shown_answered || ping.first == shown.traced_id;
        };
        auto events_until = [&](std::uint64_t ms) {
            for (; given < blows.size() && blows[given].given_ms <= ms; ++given) {
                advance_ticking(base + blows[given].given_ms, tick_at);
                const auto& [x, y, z] = blows[given].given;
                engine->register_knockback(steve, x, y, z);
                advance_ticking(base + blows[given].ping_ms, tick_at);
                pings.emplace_back(blows[given].traced_id,
                                   ping(blows[given].sent, base + blows[given].given_ms));
            }
            for (const StalledBlow& b : blows) {
                const auto it = std::ranges::find(pings, b.traced_id,
                                                  &std::pair<std::int32_t, std::int16_t>::first);
                if (b.answered_ms == 0 || b.answered_ms > ms || it == pings.end()) continue;
                advance_ticking(base + b.answered_ms, tick_at);
                answer(*it);
                pings.erase(it);
            }
        };
        auto move = judging(world, found);
        std::optional<testing::HonestWalker> cheat;
        types::Location last_look = at;
        bool jumped = false;
        for (const TraceEntry& e : trace) {
            const auto* stall = std::get_if<TraceStall>(&e);
            if (const auto t = stall ? std::optional(stall->to_ms) : told_ms(e)) {
                events_until(*t);
                advance_ticking(base + *t, tick_at);
                if (stalls) tell_note(e, base);
                continue;
            }
            if (const auto* h = std::get_if<TraceHit>(&e)) {
                const types::Location foe_at{
                    h->target_at[0], h->target_at[1], h->target_at[2], 0.0F, 0.0F, true};
                if (!std::exchange(foe_joined, true))
                    engine->on_player_join(foe, h->target, "dz_lobby", foe_at, 0);
                advance_ticking(base + h->ms, tick_at);
                const Findings v = engine->check_attack(steve, foe, h->entity_id, world, foe_at,
                                                        clock->load(), ticks_);
                found.insert(found.end(), v.begin(), v.end());
                continue;
            }
            const TraceMove& m = std::get<TraceMove>(e);
            events_until(m.ms);
            advance_ticking(base + m.ms, tick_at);
            last_look = m.to;
            std::erase_if(pings, [&](const auto& ping) {
                if (m.queues && std::ranges::any_of(
                                    m.queues->unanswered,
                                    [&](const TraceKnockback& k) { return k.id == ping.first; }))
                    return false;
                answer(ping);
                return true;
            });
            if (shown_answered && !cheat && flight != Shown::Taken &&
                flight != Shown::JumpBoosted) {
                const double takes = flight == Shown::FifthOfPush ? 0.2 : 0.0;
                cheat.emplace(testing::HonestWalker{m.from.x, m.from.y, m.from.z, 0, 0, 0,
                                                    m.from.on_ground, floor_y});
                if (flight == Shown::Ignored)
                    cheat->vy = m.queues ? m.queues->motion[1] : 0.0;
                else
                    cheat->knock(shown.sent.x * takes, shown.sent.y, shown.sent.z * takes);
            }
            if (cheat) {
                types::Location to = cheat->tick(0, 0, false, false, m.to.yaw);
                to.pitch = m.to.pitch;
                move(to, true);
                continue;
            }
            types::Location to = m.to;
            jumped = jumped || (m.ms >= shown.given_ms && m.from.on_ground && !m.to.on_ground);
            if (flight == Shown::JumpBoosted && jumped) to.y += boost;
            move(to, m.has_position);
        }
        // The cheat's fall past the trace's end, looking as he last did.
        for (int i = 0; cheat && i < 10; ++i) {
            advance_ticking(clock->load() + 50, tick_at);
            types::Location to = cheat->tick(0, 0, false, false, last_look.yaw);
            to.pitch = last_look.pitch;
            move(to, true);
        }
        return found;
    }
    // A player's own placement back into the cell he dug: both read in the
    // server's backlog, with no stall of the server's, or dug before the gap.
    struct OwnDigCase {
        const char* name;
        bool stalls;
        bool dug_before_gap;
        bool flagged;
    };
    static constexpr OwnDigCase kOwnDigCases[] = {
        {"dug and placed in the server's backlog", true, false, false},
        {"the client's own silence", false, false, true},
        {"dug before the gap", true, true, true},
    };
    struct Run {
        Findings findings;
        double burst_score = 0.0;  // the Timer's, at its highest
    };
    // `after` runs after each move, as the server did after judging it.
    // With `joined_ms` the player joins then, on the trace's clock, at the
    // first move's start, as a 1.8 client whose first packet answers its spawn.
    Run replay(const std::vector<TraceEntry>& entries, bool stalls,
               const std::function<void(testing::VoxelWorld&)>& build = {},
               const std::function<void(const TraceMove&)>& after = {},
               std::optional<std::uint64_t> joined_ms = std::nullopt) {
        SetUp();
        testing::VoxelWorld world;
        if (build)
            build(world);
        else
            world.fill(0, 3, 5, 20, 3, 25, 16);
        std::uint64_t base = 0;
        if (joined_ms) {
            const TraceMove& first = std::get<TraceMove>(*std::ranges::find_if(
                entries, [](const TraceEntry& e) { return std::holds_alternative<TraceMove>(e); }));
            const types::Location spawn{first.from.x, first.from.y, first.from.z, 0.0F, 0.0F, true};
            base = clock->load() - *joined_ms;
            engine->on_player_join(steve, "Steve", "dz_lobby", spawn, 0);
            engine->on_initial_spawn_teleport(steve, "dz_lobby", spawn, false);
        } else {
            const TraceMove& first = join_at_first_move(entries);
            base = clock->load() - first.ms + 50;
        }
        std::uint64_t tick_at = clock->load();
        Run run;
        for (const TraceEntry& e : entries) {
            if (std::holds_alternative<TraceStall>(e)) {
                if (stalls) tell_note(e, base);
                continue;
            }
            if (const auto told = told_ms(e)) {
                advance_ticking(base + *told, tick_at);
                tell_note(e, base);
                continue;
            }
            // A hit's line replays on its own.
            if (std::holds_alternative<TraceHit>(e)) continue;
            const TraceMove& m = std::get<TraceMove>(e);
            advance_ticking(base + m.ms, tick_at);
            const Findings v = judged(world, m.to, m.has_position);
            run.findings.insert(run.findings.end(), v.begin(), v.end());
            if (after) after(m);
            run.burst_score = std::max(
                run.burst_score, state([](PlayerCheckData& p) { return p.timer_burst_score; }));
        }
        return run;
    }
    // The case stand_at made last.
    std::optional<Stand> stand_;
};

TEST_F(ReadLateTrace, ABacklogReplaysWithTheStallsTheServerToldAndIsNoBlink) {
    const std::vector<TraceEntry> entries = kept_trace("backlog_read_late.jsonl");
    const auto stall_lines = std::ranges::count_if(
        entries, [](const TraceEntry& e) { return std::holds_alternative<TraceStall>(e); });
    EXPECT_EQ(stall_lines, 7);
    const Run told = replay(entries, true);
    EXPECT_TRUE(told.findings.empty()) << described(told.findings);
    EXPECT_EQ(told.burst_score, 0.0);
    // Without the server's word the burst after the gap counts towards a Blink.
    const Run untold = replay(entries, false);
    EXPECT_TRUE(untold.findings.empty()) << described(untold.findings);
    EXPECT_GE(untold.burst_score, 1.0);
}

// A fighting load bot's moves read in a burst after the server's 15.5 s
// stall in reading it, the first 162 ms after the stall's end as it was
// told, when the worker's timer had answered but the worker still served
// what piled up in the stall. Told so, the burst was called a Blink; told to
// its first read, as the worker now tells it, it is the server's backlog. The
// same burst with no stall of the server's, or one of more moves than the
// ticks since the move before a shorter stall, is still found.
TEST_F(ReadLateTrace, ABacklogReadJustAfterTheStallsTimerAnsweredIsNoBlink) {
    std::vector<TraceEntry> burst;
    for (TraceEntry& e : kept_trace("backlog_after_stall_end.jsonl"))
        if (std::holds_alternative<TraceMove>(e)) burst.push_back(std::move(e));
    ASSERT_EQ(burst.size(), 69U);
    const TraceMove& first = std::get<TraceMove>(burst.front());
    const struct {
        const char* name;
        std::uint64_t before_ms;  // the move read before the gap
        std::uint64_t from_ms, to_ms;
        bool told;
        bool flagged;
    } cases[] = {
        {"the stall told up to its timer's answer", 19110, 19162, 34714, true, true},
        {"the stall told up to the burst's first read", 19110, 19162, 34876, true, false},
        {"no stall of the server's", 19110, 19162, 34876, false, true},
        {"a 1 s stall, more moves than its ticks", 33870, 33900, 34876, true, true},
    };
    for (const auto& c : cases) {
        TraceMove before = first;
        before.ms = c.before_ms;
        before.to = {first.from.x, first.from.y, first.from.z, first.to.yaw, 0.0F, true};
        before.has_position = true;
        std::vector<TraceEntry> entries{before, TraceStall{first.player, c.from_ms, c.to_ms}};
        entries.insert(entries.end(), burst.begin(), burst.end());
        const Run run =
            replay(entries, c.told, [](testing::VoxelWorld& w) { w.fill(0, 2, -8, 24, 2, 8, 16); });
        const std::string timer = details(run.findings, CheckType::Timer);
        EXPECT_EQ(!timer.empty(), c.flagged) << c.name << "\n" << timer;
    }
}

// A survival load bot set back after a hover the server read in its own
// backlog answered the setback with the first move the server read after
// its next stall, 4.9 s later, and about 80 moves followed within 35 ms. The
// answer took the gap without the Timer seeing it, so the moves after it were
// no backlog and were called a Blink. An answer read after the server's own
// stall opens the backlog as a judged move does; after a gap of the client's
// own the same burst is still found.
TEST_F(ReadLateTrace, ASetbackAnsweredAtTheHeadOfABacklogIsNoBlink) {
    const std::vector<TraceEntry> entries = kept_trace("setback_answered_in_backlog.jsonl");
    std::size_t last_hover = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (const auto* m = std::get_if<TraceMove>(&entries[i]);
            m && std::ranges::find(m->findings, "Hover") != m->findings.end())
            last_hover = i;
    ASSERT_NE(last_hover, 0U);
    const TraceMove& hovered = std::get<TraceMove>(entries[last_hover]);
    const types::Location back{-8.7295356934779, 4.0, 11.505617590401833, 0.0F, 0.0F, true};
    for (const bool told : {true, false}) {
        advance(30000);  // the clock holds the stall's start, 9 s before the first move
        const Run run = replay(
            entries, told, [](testing::VoxelWorld& w) { w.fill(-30, 0, -10, 10, 3, 30, 16); },
            [&](const TraceMove& m) {
                if (&m == &hovered) engine->on_player_setback(steve, "dz_lobby", back);
            });
        const std::string timer = details(run.findings, CheckType::Timer);
        EXPECT_EQ(!timer.empty(), !told) << (told ? "told" : "untold") << "\n" << timer;
    }
}

// A fighting load bot the server read in bursts all through one 7 s stall
// of its own: 42 moves at 10751-10795 after a gap from 8591, then 42 more at
// 12824-12826. The second burst holds one move more than the ticks since the
// move read last before its gap, which had itself waited in the first burst
// (the bot sent a move every 50 ms throughout), and was called a Blink. A
// backlog read right after another of the same stall counts its ticks from
// when the earlier one's moves were made at a tick each, at most 150 ms
// before the read. With no stall of the server's, a stall begun after the
// earlier backlog, or more moves than that allows, the burst is still found.
TEST_F(ReadLateTrace, ABacklogReadRightAfterAnotherOfTheSameStallIsNoBlink) {
    const std::vector<TraceEntry> traced = kept_trace("backlog_after_backlog.jsonl");
    ASSERT_EQ(traced.size(), 243U);
    const struct {
        const char* name;
        bool told;
        std::uint64_t last_stall_from_ms;  // the stall told before the second burst
        int extra_moves;                   // added to the second burst
        bool flagged;
    } cases[] = {
        {"the second burst as read", true, 5398, 0, false},
        {"no stall of the server's", false, 5398, 0, true},
        {"the stall begun after the first backlog", true, 10760, 0, true},
        {"three moves more than the ticks", true, 5398, 3, true},
    };
    for (const auto& c : cases) {
        std::vector<TraceEntry> entries = traced;
        for (TraceEntry& e : entries)
            if (auto* s = std::get_if<TraceStall>(&e); s && s->to_ms == 12824)
                s->from_ms = c.last_stall_from_ms;
        for (int i = 0; i < c.extra_moves; ++i) {
            TraceMove more = std::get<TraceMove>(entries.back());
            more.from = more.to;
            entries.emplace_back(more);
        }
        const Run run = replay(entries, c.told,
                               [](testing::VoxelWorld& w) { w.fill(-12, 3, -16, 8, 3, 4, 16); });
        const std::string timer = details(run.findings, CheckType::Timer);
        EXPECT_EQ(!timer.empty(), c.flagged) << c.name << "\n" << timer;
    }
}

// A fighting load bot the starved server read in bursts all through one
// 33 s stall of its own: after a gap from 43004 it read 84 of his moves at
// 50567-50612 and the rest 158 ms on, a gap the server told as its stall
// only with the read after the first eight of them. Judged before, the gap
// was the client's own, it closed the backlog, and the burst after it was
// called Blink freeze-burst detected (pkts_100ms=25, burst_excess=1198ms).
// A gap inside an open backlog holds it till the stall told after takes the
// gap in, and the moves go on counted from the gap the backlog opened at.
// With no stall of the server's, the later gap's stall never told, or more
// moves than the ticks since the backlog's gap, the burst is still found.
TEST_F(ReadLateTrace, AGapInTheServersBacklogItsStallToldAfterKeepsTheBacklog) {
    const std::vector<TraceEntry> traced = kept_trace("backlog_held_by_a_gap_told_after.jsonl");
    ASSERT_EQ(traced.size(), 782U);
    enum class GapTold { After, Before, Never };  // the stall of the gap at 50612-50770
    const struct {
        const char* name;
        bool told;
        GapTold gap;
        int extra_moves;  // added to the burst's end
        bool flagged;
    } cases[] = {
        {"the burst as read", true, GapTold::After, 0, false},
        {"the later gap's stall told before its moves", true, GapTold::Before, 0, false},
        {"no stall of the server's", false, GapTold::After, 0, true},
        {"the later gap's stall never told", true, GapTold::Never, 0, true},
        {"more moves than the ticks since the backlog's gap", true, GapTold::After, 30, true},
    };
    for (const auto& c : cases) {
        std::vector<TraceEntry> entries = traced;
        const auto gap_stall = std::ranges::find_if(entries, [](const TraceEntry& e) {
            const auto* s = std::get_if<TraceStall>(&e);
            return s && s->to_ms == 50771;
        });
        ASSERT_NE(gap_stall, entries.end());
        const TraceEntry stall = *gap_stall;
        if (c.gap != GapTold::After) entries.erase(gap_stall);
        if (c.gap == GapTold::Before)
            entries.insert(std::ranges::find_if(entries,
                                                [](const TraceEntry& e) {
                                                    const auto* m = std::get_if<TraceMove>(&e);
                                                    return m && m->ms >= 50770;
                                                }),
                           stall);
        const auto last = std::ranges::find_if(entries.rbegin(), entries.rend(), [](const auto& e) {
            return std::holds_alternative<TraceMove>(e);
        });
        TraceMove more = std::get<TraceMove>(*last);
        more.from = more.to;
        entries.insert(last.base(), static_cast<std::size_t>(c.extra_moves), more);
        const Run run = replay(entries, c.told,
                               [](testing::VoxelWorld& w) { w.fill(-16, 3, -10, 4, 3, 8, 16); });
        const std::string timer = details(run.findings, CheckType::Timer);
        EXPECT_EQ(!timer.empty(), c.flagged) << c.name << "\n" << timer;
    }
}

// A survival load bot joined while the starved server read nothing of it:
// 733 ms after the join its first read took the answer to its spawn and the
// fourteen ticks it had made since (exempt, the trace did not keep them;
// they are the bot's own record of them) at once, and its next read was
// called Timer. Told the stall, the join is the move before the gap, its
// backlog held to the ticks since. With no stall of the server's (the
// client's own silence), a stall begun after the join, or five moves more
// than the ticks, the burst is still found.
TEST_F(ReadLateTrace, TheTicksSinceTheJoinReadInTheServersStallAreNoTimer) {
    const std::vector<TraceEntry> traced = kept_trace("first_read_in_stall_since_join.jsonl");
    ASSERT_EQ(traced.size(), 89U);
    constexpr std::uint64_t kJoinedMs = 6486;
    const struct {
        const char* name;
        bool told;
        std::uint64_t first_stall_from_ms;
        int extra_moves;  // added to the first read
        bool flagged;
    } cases[] = {
        {"the first read in the stall since the join", true, 5698, 0, false},
        {"no stall of the server's", false, 5698, 0, true},
        {"the stall begun after the join", true, kJoinedMs + 160, 0, true},
        {"five moves more than the ticks", true, 5698, 5, true},
    };
    for (const auto& c : cases) {
        std::vector<TraceEntry> entries = traced;
        std::get<TraceStall>(entries.front()).from_ms = c.first_stall_from_ms;
        const TraceMove last_read = std::get<TraceMove>(entries[15]);
        ASSERT_EQ(last_read.ms, 7219U);
        TraceMove more = last_read;
        more.from = more.to;
        entries.insert(entries.begin() + 16, c.extra_moves, more);
        const Run run = replay(
            entries, c.told, [](testing::VoxelWorld& w) { w.fill(-8, 3, -8, 12, 3, 24, 16); }, {},
            kJoinedMs);
        const std::string timer = details(run.findings, CheckType::Timer);
        EXPECT_EQ(!timer.empty(), c.flagged) << c.name << "\n" << timer;
    }
}

// A survival load bot dug out a floor cell beside it, placed a block back
// into it from the edge and walked onto it. The server, starved, read the
// placement 1.5 s late among its backlog and refused it (the cell was taken),
// then judged the moves behind it in the same burst, all made before the
// client could hear of the refusal: past the sixth standing on the block
// they were called a Hover. With the stall told, the stand on the refused
// block is fair for the ticks the placement waited; with no placement tried,
// with no stall of the server's (a burst the client held back itself), or
// standing on past what the backlog could hold, the moves over air are found.
TEST_F(ReadLateTrace, AStandOnAnOwnPlacementRefusedInTheBacklogIsNoHover) {
    const std::vector<TraceEntry> trace = kept_trace("own_place_refused_in_backlog.jsonl");
    ASSERT_FALSE(trace.empty());
    ASSERT_TRUE(std::holds_alternative<TraceMove>(trace.back()));
    const types::BlockPos cell{8, 3, -3};
    const struct {
        const char* name;
        bool refused;  // the placement tried and refused, else none tried
        bool stalls;
        std::size_t stands_on;  // still moves added in the burst, standing on the block
        bool flagged;
    } cases[] = {
        {"refused in the server's backlog", true, true, 0, false},
        {"no placement tried", false, true, 0, true},
        {"refused in a burst of the client's own", true, false, 0, true},
        {"standing on past the ticks the backlog held", true, true, 40, true},
    };
    for (const auto& c : cases) {
        std::vector<TraceEntry> entries = trace;
        for (std::size_t i = 0; i < c.stands_on; ++i) entries.push_back(trace.back());
        // The placement was read after the last look before the step onto the
        // block.
        const TraceMove* placed = nullptr;
        for (const TraceEntry& e : entries)
            if (const auto* m = std::get_if<TraceMove>(&e);
                m && m->ms == 35392 && std::abs(m->to.yaw - 85.0247879F) < 1e-4F)
                placed = m;
        ASSERT_NE(placed, nullptr);
        advance(30000);  // the clock holds the stall's start, 13 s before the first move
        const Run run = replay(
            entries, c.stalls,
            [&](testing::VoxelWorld& w) {
                w.fill(0, 0, -10, 16, 3, 5, 16);
                for (const types::BlockPos& air :
                     {cell, types::BlockPos{8, 3, -4}, types::BlockPos{9, 3, -3},
                      types::BlockPos{7, 3, -2}})
                    w.set(air.x, air.y, air.z, 0);
            },
            [&](const TraceMove& m) {
                if (&m == placed && c.refused)
                    engine->on_cancelled_block_place(steve, cell, clock->load());
            });
        const std::string fly = details(run.findings, CheckType::Fly);
        EXPECT_EQ(!fly.empty(), c.flagged) << c.name << "\n" << fly;
    }
}

// A survival load bot sneaking at the edge of its floor block placed a block
// against that block's side into the cell it had dug out beside it, and
// stepped onto it. Before the server, starved, read the placement (2.2 s
// after the move before the gap, among its backlog), another player had
// broken the block it was placed against, about a second after the client
// had sent it: the placement was called an air-placed Scaffold, and the
// stand on the block the client drew a Hover. A placement read in the
// server's own backlog may have been made as long before as the backlog held
// it, so a support broken that much later than the round trip is no fault
// of the client's, and the moves behind the refusal were made before the
// client could hear of it. The whole trace is one stall of the server's, so
// a break after the newest ping the client had answered is unheard however
// early in it; one before that ping went out, or followed by a ping the
// client answered before placing, was heard. Against air, or with no stall
// of the server's, it is still found.
TEST_F(ReadLateTrace, APlacementAgainstASupportBrokenInTheBacklogIsNoScaffold) {
    const std::vector<TraceEntry> trace = kept_trace("support_broken_in_backlog.jsonl");
    ASSERT_FALSE(trace.empty());
    const types::BlockPos cell{-12, 3, 1}, support{-11, 3, 1};
    const struct {
        const char* name;
        std::optional<std::uint64_t> broken_ms;  // on the trace's clock; none: air all along
        bool stalls;
        // A ping written at this time answered before the placement was read.
        std::optional<std::uint64_t> answered_sent_ms;
        bool by_itself;  // the player broke the support itself
        bool flagged;
    } cases[] = {
        {"broken by another player in the server's backlog", 8300, true, std::nullopt, false,
         false},
        {"broken before the move before the gap, after the newest answered ping", 6400, true,
         std::nullopt, false, false},
        {"broken as early, a ping written after it answered", 6400, true, 6450, false, true},
        {"broken as early by the player itself", 6400, true, std::nullopt, true, true},
        {"broken at the stall's start, after the newest answered ping", 4200, true, std::nullopt,
         false, false},
        {"broken before the newest answered ping went out", 4000, true, std::nullopt, false, true},
        {"against air", std::nullopt, true, std::nullopt, false, true},
        {"broken as late, no stall of the server's", 8300, false, std::nullopt, false, true},
        {"broken as early, no stall of the server's", 6400, false, std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        // The break is recorded after the last move read before it, or with
        // the first if it came before them all.
        const TraceMove* before_break = nullptr;
        for (const TraceEntry& e : trace)
            if (const auto* m = std::get_if<TraceMove>(&e);
                m && c.broken_ms && (m->ms < *c.broken_ms || !before_break))
                before_break = m;
        testing::VoxelWorld* world = nullptr;
        bool pinged = false;
        std::string scaffold;
        advance(30000);  // the clock holds the stall's start, 1 s before the first move
        const Run run = replay(
            trace, c.stalls,
            [&](testing::VoxelWorld& w) {
                world = &w;
                w.fill(-20, 0, -10, 0, 3, 10, 16);
                w.set(cell.x, cell.y, cell.z, 0);
                if (!c.broken_ms) w.set(support.x, support.y, support.z, 0);
            },
            [&](const TraceMove& m) {
                const std::uint64_t base = clock->load() - m.ms;
                // The newest answered ping went out before the gap.
                if (!pinged) {
                    pinged = true;
                    state_do([&](PlayerCheckData& p) {
                        p.transactions.last_rtt_ms = 300;
                        p.transactions.last_pong_ms = base + 4431;
                    });
                }
                if (&m == before_break) {
                    world->set(support.x, support.y, support.z, 0);
                    const BlockBreak b{support, 16};
                    engine->record_recent_block_breaks_at_by(
                        "dz_lobby", std::span(&b, 1), base + *c.broken_ms,
                        c.by_itself ? std::optional<Uuid>(steve) : std::nullopt);
                }
                // Its answer was read in the last burst, before the placement.
                if (c.answered_sent_ms && m.ms == 8748)
                    state_do([&](PlayerCheckData& p) {
                        p.transactions.last_pong_ms = clock->load();
                        p.transactions.last_rtt_ms = static_cast<std::uint32_t>(
                            clock->load() - (base + *c.answered_sent_ms));
                    });
                // The placement came after the look that turned the bot to the face.
                if (m.ms != 8770 || std::abs(m.to.yaw - -83.0951691F) > 1e-4F) return;
                const auto found = engine->check_block_place_with_cursor_no_record(
                    steve, "dz_lobby", cell, 4, false, PlaceCursor{0.0F, 0.6F, 0.4F}, *world,
                    clock->load());
                scaffold += details(found, CheckType::Scaffold);
            });
        EXPECT_EQ(!scaffold.empty(), c.flagged) << c.name << "\n" << scaffold;
        // Fair, the stand on the refused block before the refusal could
        // reach the client is fair as well.
        const std::string all = described(run.findings);
        if (!c.flagged) {
            EXPECT_TRUE(run.findings.empty()) << c.name << "\n" << all;
        }
    }
}
// A survival load bot dug the floor block before it, backed sneaking to the
// hole's edge and placed its own block back into the hole, while the server,
// starved, read nothing of it for 2.3 s. The burst read the dig and then the
// placement; the dig's air, written after the newest ping the bot had
// answered, reached the client after its placement and undid the block it
// had drawn until the placement's block came. It had stepped onto the block
// and fell into the hole, and the server, holding the block, called the
// fall Speed h=0.041. The player's own placement over a break read in the
// server's stall after that ping may be missing for the client as another
// player's may; with no stall of the server's, or with the dig read before
// the gap, the fall is found.
TEST_F(ReadLateTrace, AFallThroughAnOwnPlacementOverItsOwnUnheardDigIsNoSpeed) {
    const std::vector<TraceEntry> trace = kept_trace("own_place_over_own_unheard_dig.jsonl");
    ASSERT_FALSE(trace.empty());
    const types::BlockPos cell{17, 3, 11};
    // The moves as the trace holds them, from the last before the gap: the
    // dig came after the burst's first, the crouch before its seventh, the
    // placement after its 37th.
    std::vector<const TraceMove*> moves;
    for (const TraceEntry& e : trace)
        if (const auto* m = std::get_if<TraceMove>(&e)) moves.push_back(m);
    ASSERT_EQ(moves.size(), 54U);
    const TraceMove* const before_gap = moves[0];
    const TraceMove* const dug = moves[1];
    const TraceMove* const crouched = moves[6];
    const TraceMove* const placed = moves[37];
    for (const OwnDigCase& c : kOwnDigCases) {
        testing::VoxelWorld* world = nullptr;
        Findings place_found;
        advance(120000);  // the clock holds the trace's and the stall's start
        const Run run = replay(
            trace, c.stalls,
            [&](testing::VoxelWorld& w) {
                world = &w;
                w.fill(10, 0, 4, 24, 3, 18, 16);
            },
            [&](const TraceMove& m) {
                // The newest answered ping went out before the gap.
                if (&m == moves.front())
                    state_do([&](PlayerCheckData& p) {
                        p.transactions.last_rtt_ms = 300;
                        p.transactions.last_pong_ms = clock->load();
                    });
                // Dug before the gap, its air went out before that ping.
                if (&m == (c.dug_before_gap ? before_gap : dug)) {
                    world->set(cell.x, cell.y, cell.z, 0);
                    const BlockBreak b{cell, 16};
                    engine->record_recent_block_breaks_at_by(
                        "dz_lobby", std::span(&b, 1), clock->load() - (c.dug_before_gap ? 1000 : 0),
                        steve);
                }
                if (&m == crouched) engine->set_player_sneaking(steve, true);
                if (&m != placed) return;
                const Findings f = engine->check_block_place_with_cursor_no_record(
                    steve, "dz_lobby", cell, 3, false, PlaceCursor{0.48F, 0.5F, 1.0F}, *world,
                    clock->load());
                place_found.insert(place_found.end(), f.begin(), f.end());
                world->set(cell.x, cell.y, cell.z, 16);
                engine->record_recent_block_places_at("dz_lobby", std::span(&cell, 1),
                                                      clock->load());
            });
        EXPECT_TRUE(place_found.empty()) << c.name << "\n" << described(place_found);
        if (c.flagged)
            EXPECT_FALSE(run.findings.empty()) << c.name;
        else
            EXPECT_TRUE(run.findings.empty()) << c.name << "\n" << described(run.findings);
    }
}

// A survival load bot dug the floor block beside the one he stood on,
// crept sneaking to the edge over the hole and placed a block back into it.
// A starved server read the dig in one burst with his stand, wrote him a
// blow given 0.8 s before with its ping and then the dig's air, and read
// nothing more of him for 4.3 s. Then it read the placement, his answer and
// the blow's first tick in one burst: the air had reached him after he
// placed and undid the block he drew, his sneaking edge held his box over
// the floor block, and the push along x, cut to 0.077, was called
// HorizontalAntiKB. With no stall of the server's, or with the dig heard by
// a ping he answered before the gap, the cut push is found.
TEST_F(ReadLateTrace, ABlowAtASneakingEdgeOverAnOwnPlacementItsDigsAirUndidIsNoMiss) {
    const std::vector<TraceEntry> trace =
        kept_trace("blow_at_the_edge_over_an_own_place_undone.jsonl");
    ASSERT_FALSE(trace.empty());
    const types::BlockPos cell{2, 3, 7};
    // Where he stood on the floor block before he crept to its edge.
    const types::Location spot{1.373714466496017, 4.0, 7.6947083784560375, 0.0F, 0.0F, true};
    for (const OwnDigCase& c : kOwnDigCases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(-4, 3, 3, 10, 3, 12, 16);
        advance(60000);
        engine->on_player_join(steve, "Steve", "dz_lobby", spot, 0);
        tick(10);
        std::uint64_t tick_at = clock->load();
        const std::uint64_t base = clock->load() - 40000;  // trace time 40000 is now
        auto at = [&](std::uint64_t ms) { advance_ticking(base + ms, tick_at); };
        Findings found;
        auto move = judging(world, found);
        bool dug = false;
        auto dig = [&] {
            dug = true;
            world.set(cell.x, cell.y, cell.z, 0);
            const BlockBreak b{cell, 16};
            engine->record_recent_block_breaks_at_by("dz_lobby", std::span(&b, 1), clock->load(),
                                                     steve);
        };
        // He stands, his ping before the gap answered.
        if (c.dug_before_gap) dig();
        stand_with_a_ping_answered(world, spot, base + 40900, tick_at, found);
        std::optional<std::int16_t> marker, blow;
        bool given = false, sneaking = false, second = false, placed = false;
        for (const TraceEntry& e : trace) {
            if (std::holds_alternative<TraceStall>(e)) {
                if (c.stalls) tell_note(e, base);
                continue;
            }
            if (const auto told = told_ms(e)) {
                at(*told);
                tell_note(e, base);
                continue;
            }
            const TraceMove& m = std::get<TraceMove>(e);
            if (!given && m.ms >= 46180) {
                at(46180);
                engine->register_knockback(steve, 0.39750989250149377, 0.4, -0.044563273706617335);
                at(46900);
                marker = ping(tx::Marker{});
                given = true;
            }
            at(m.ms);
            if (!dug && m.ms >= 47005) dig();
            if (!blow && m.ms >= 47007)
                blow = ping(tx::Velocity{0.3975, 0.4, -0.0445, 0, false}, base + 46180);
            if (!second && m.ms >= 51301) {
                at(47705);
                engine->register_knockback(steve, 0.00997456715687279, 0.4, -0.39987561567321533);
                at(m.ms);
                (void)engine->on_transaction_response(steve, *marker, clock->load());
                const Findings f = engine->check_block_place_with_cursor_no_record(
                    steve, "dz_lobby", cell, 5, false, PlaceCursor{1.0F, 0.5F, 0.7F}, world,
                    clock->load());
                found.insert(found.end(), f.begin(), f.end());
                world.set(cell.x, cell.y, cell.z, 16);
                engine->record_recent_block_places_at("dz_lobby", std::span(&cell, 1),
                                                      clock->load());
                (void)ping(tx::Velocity{0.009875, 0.4, -0.399875, 0, false}, base + 47705);
                second = true;
            } else if (second && !placed) {
                (void)engine->on_transaction_response(steve, *blow, clock->load());
                placed = true;
            }
            if (!sneaking && m.queues && m.queues->sneaking) {
                engine->set_player_sneaking(steve, true);
                sneaking = true;
            }
            // The moves before his creep, a jump out of a pit onto the spot,
            // stand there.
            types::Location to = m.to.x < 1.4 ? spot : m.to;
            to.yaw = m.to.yaw;
            to.pitch = m.to.pitch;
            move(to, m.has_position);
        }
        if (c.flagged)
            EXPECT_FALSE(details(found, CheckType::Velocity).empty()) << c.name;
        else
            EXPECT_TRUE(found.empty()) << c.name << "\n" << described(found);
    }
}

// A survival load bot sneaking at the edge of the floor others were digging
// out around him stood on one block under his box's corner. Another player
// broke it, and its air came with a ping just before a blow's velocity and
// its ping; the air of the block he had dug himself beside it came after.
// His edge check cut all of the push along x, and the push along z where
// the block beside those two, which held him, began. The server, starved,
// read the blow's tick 1.7 s late (the live lines), after another player
// had broken that block too: with both others' breaks undone for him the
// push along x went on, a closer fit than the world it held but still off,
// and the tick was called Velocity res=0.247, with Fly dy=0.314 pred=0.333
// after it. The client had heard the older break, with its ping, before
// its tick, and not the newer. With no stall of the server's, with the
// block under him broken after the one beside, the blow ignored or a fifth
// of its push, the tick or its flight is still found.
TEST_F(ReadLateTrace, ABlowAtASneakingEdgeOverBreaksHeardBeforeItsTickKeepsTheEdgeItHad) {
    const std::vector<TraceEntry> trace =
        kept_trace("sneak_edge_blow_over_breaks_heard_with_its_tick.jsonl");
    ASSERT_FALSE(trace.empty());
    const common::Uuid other = testing::player_id(7);
    const types::BlockPos under{-14, 3, -3}, own{-15, 3, -3}, beside{-15, 3, -2};
    // The check that finds a case, if any: the client's own silence is his
    // release of a burst; a fifth of the push, kept off the edge, shows in
    // the flight after the blow's tick.
    const struct {
        const char* name;
        bool stalls;
        std::uint64_t under_broken_ms;  // on the trace's clock
        BlowFlight flight;
        std::optional<CheckType> found_by;
    } cases[] = {
        {"as read", true, 71070, BlowFlight::Taken, std::nullopt},
        {"no stall of the server's", false, 71070, BlowFlight::Taken, CheckType::Timer},
        {"the block under him broken after the one beside", true, 71750, BlowFlight::Taken,
         CheckType::Velocity},
        {"the blow ignored", true, 71070, BlowFlight::Ignored, CheckType::Velocity},
        {"a fifth of its push", true, 71070, BlowFlight::Fifth, CheckType::Speed},
    };
    for (const auto& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(-20, 2, -8, -8, 3, 4, 16);
        for (const std::int32_t z : {-2, -1, 0}) world.set(-14, 3, z, 0);
        advance(60000);
        const types::Location spot{-13.698966670964129, 4.0, -2.1284026447885296, 0.0F, 0.0F, true};
        engine->on_player_join(steve, "Steve", "dz_lobby", spot, 0);
        tick(10);
        std::uint64_t tick_at = clock->load();
        const std::uint64_t base = clock->load() - 66000;  // trace time 66000 is now
        auto at = [&](std::uint64_t ms) { advance_ticking(base + ms, tick_at); };
        Findings found;
        auto move = judging(world, found);
        auto broken = [&](const types::BlockPos& cell, const common::Uuid& by) {
            world.set(cell.x, cell.y, cell.z, 0);
            const BlockBreak b{cell, 16};
            engine->record_recent_block_breaks_at_by("dz_lobby", std::span(&b, 1), clock->load(),
                                                     by);
        };
        // He stands, his ping before the gap answered.
        stand_with_a_ping_answered(world, spot, base + 68500, tick_at, found);
        // The server's own doings at their times on the trace's clock: the
        // breaks, the blows and the pings written after them.
        std::optional<std::int16_t> under_ping, blow_ping;
        const std::pair<std::uint64_t, std::function<void()>> doings[] = {
            {c.under_broken_ms, [&] { broken(under, other); }},
            {c.under_broken_ms + 4, [&] { under_ping = ping(tx::Marker{}); }},
            {71093, [&] { broken(own, steve); }},
            {71094,
             [&] {
                 engine->register_knockback(steve, 0.1739600605579483, 0.4, -0.36019147315098254);
             }},
            {71102,
             [&] {
                 blow_ping = ping(tx::Velocity{0.173875, 0.4, -0.360125, 0, false}, base + 71094);
             }},
            {71700, [&] { broken(beside, other); }},
            {72537, [&] { (void)ping(tx::Marker{}); }},
            {72546,
             [&] {
                 engine->register_knockback(steve, 0.36705941803128378, 0.4, -0.15895717547356991);
             }},
            {72574,
             [&] { (void)ping(tx::Velocity{0.367, 0.4, -0.158875, 0, false}, base + 72546); }},
        };
        std::vector<std::size_t> order(std::size(doings));
        std::iota(order.begin(), order.end(), 0);
        std::ranges::stable_sort(order, {}, [&](std::size_t i) { return doings[i].first; });
        std::size_t done = 0;
        auto do_until = [&](std::uint64_t ms) {
            for (; done < order.size() && doings[order[done]].first <= ms; ++done) {
                at(doings[order[done]].first);
                doings[order[done]].second();
            }
        };
        bool sneaking = false;
        std::size_t last_read = 0;
        std::optional<types::Location> blown;
        for (const TraceEntry& e : trace) {
            if (std::holds_alternative<TraceStall>(e)) {
                if (c.stalls) tell_note(e, base);
                continue;
            }
            if (const auto told = told_ms(e)) {
                do_until(*told);
                at(*told);
                tell_note(e, base);
                continue;
            }
            const TraceMove& m = std::get<TraceMove>(e);
            do_until(m.ms);
            at(m.ms);
            // The last read holds his answers to both pings, each before the
            // tick he made after it.
            if (m.ms == 72822 && last_read < 2) {
                const auto answered = last_read++ == 0 ? under_ping : blow_ping;
                if (answered)
                    (void)engine->on_transaction_response(steve, *answered, clock->load());
            }
            if (!sneaking && m.queues && m.queues->sneaking) {
                engine->set_player_sneaking(steve, true);
                sneaking = true;
            }
            if (!blown && m.to.y > m.from.y + 0.3) blown = m.from;
            types::Location to = m.to;
            if (blown && c.flight == BlowFlight::Ignored)
                to = {blown->x, blown->y, blown->z, to.yaw, to.pitch, true};
            if (blown && c.flight == BlowFlight::Fifth)
                to = {blown->x + (to.x - blown->x) / 5,
                      to.y,
                      blown->z + (to.z - blown->z) / 5,
                      to.yaw,
                      to.pitch,
                      to.on_ground};
            move(to, m.has_position || (blown && c.flight != BlowFlight::Taken));
        }
        if (c.found_by)
            EXPECT_FALSE(details(found, *c.found_by).empty()) << c.name << "\n" << described(found);
        else
            EXPECT_TRUE(found.empty()) << c.name << "\n" << described(found);
    }
}

// A survival load bot sneaking at the edge of its floor placed a block
// against that floor block's side, into the dug cell beside it, and walked
// onto it. Another player broke the floor block a moment later. The server,
// starved, read the placement 1.3 s after the move before the gap and
// refused it because a third player stood in the cell, without asking the
// checks: they never heard of the refusal, and the stand on the block the
// client drew was called a NoFall and Hover. Told of the refusal unjudged,
// the checks count it as the client's own refused placement. With no
// placement tried, against a block broken long before, against air, or
// standing on past what the refusal explains, the moves over air are found.
TEST_F(ReadLateTrace, APlacementRefusedForAnotherInTheCellIsAnOwnRefusedPlacement) {
    const std::vector<TraceEntry> trace = kept_trace("refused_for_another_in_the_cell.jsonl");
    ASSERT_FALSE(trace.empty());
    ASSERT_TRUE(std::holds_alternative<TraceMove>(trace.back()));
    const types::BlockPos cell{2, 3, -7}, support{1, 3, -7};
    const struct {
        const char* name;
        bool told;                               // the refusal told, else no placement tried
        std::optional<std::uint64_t> broken_ms;  // on the trace's clock; none: air all along
        std::size_t stands_on;                   // still moves added, standing on the block
        bool flagged;
    } cases[] = {
        {"refused, its support broken in the server's backlog", true, 8100, 0, false},
        {"no placement tried", false, 8100, 0, true},
        {"refused, its support broken long before", true, 5190, 0, true},
        {"refused, against air", true, std::nullopt, 0, true},
        {"refused, standing on past what the refusal explains", true, 8100, 40, true},
    };
    for (const auto& c : cases) {
        std::vector<TraceEntry> entries = trace;
        for (std::size_t i = 0; i < c.stands_on; ++i) entries.push_back(trace.back());
        // The break is recorded after the last move read before it, the
        // placement after the look it was sent behind.
        const TraceMove *before_break = nullptr, *placed = nullptr;
        for (const TraceEntry& e : entries)
            if (const auto* m = std::get_if<TraceMove>(&e)) {
                if (c.broken_ms && m->ms < *c.broken_ms) before_break = m;
                if (m->ms == 8465 && std::abs(m->to.pitch - 80.9079819F) < 1e-4F) placed = m;
            }
        ASSERT_NE(placed, nullptr);
        testing::VoxelWorld* world = nullptr;
        advance(30000);  // the clock holds the stall's start, before the first move
        const Run run = replay(
            entries, true,
            [&](testing::VoxelWorld& w) {
                world = &w;
                w.fill(-10, 0, -15, 10, 3, 0, 16);
                for (const types::BlockPos& air :
                     {cell, types::BlockPos{1, 3, -8}, types::BlockPos{3, 3, -7},
                      types::BlockPos{2, 3, -6}, types::BlockPos{3, 3, -6}})
                    w.set(air.x, air.y, air.z, 0);
                if (!c.broken_ms) w.set(support.x, support.y, support.z, 0);
            },
            [&](const TraceMove& m) {
                const std::uint64_t base = clock->load() - m.ms;
                if (&m == before_break) {
                    world->set(support.x, support.y, support.z, 0);
                    const BlockBreak b{support, 16};
                    engine->record_recent_block_breaks_at("dz_lobby", std::span(&b, 1),
                                                          base + *c.broken_ms);
                }
                if (&m == placed && c.told)
                    engine->on_refused_unjudged_place(steve, "dz_lobby", cell, 5, *world,
                                                      clock->load());
            });
        const std::string all = described(run.findings);
        EXPECT_EQ(!run.findings.empty(), c.flagged) << c.name << "\n" << all;
    }
}

// A survival load bot stood still on two floor blocks that other players
// broke; its moves standing on them were made before it heard of the breaks,
// but the server, in its own read stall, read them about 1.5 s late, when
// the breaks were older than their records' life counted at the read.
// Replayed through the engine with the stalls the server told, the life
// counts from when the moves may have been made and the stand is fair. The
// same late reads with no stall of the server's (the client's own silence),
// over blocks never broken, or after answering a ping sent after the breaks,
// are found.
class FloorBrokenInStall : public ReadLateTrace {
protected:
    struct Case {
        const char* name;
        bool stalls_told;
        bool broken_late;     // the floor broken just before the stand, else long before
        bool answered_after;  // a ping sent after the breaks answered before the
                              // stand
        bool flagged;
    };
    Findings replay(const std::vector<TraceEntry>& entries, const Case& c) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(-20, 0, -4, 4, 3, 20, 16);
        world.set(-10, 3, 8, 0);
        const struct {
            types::BlockPos at;
            std::uint64_t ms;  // on the trace's clock
        } breaks[] = {
            {{-9, 3, 7}, c.broken_late ? 20600U : 10000U},
            {{-9, 3, 8}, c.broken_late ? 21540U : 10000U},
            {{-10, 3, 7}, c.broken_late ? 21590U : 10000U},
        };
        const TraceMove& first = join_at_first_move(entries);
        std::uint64_t tick_at = clock->load();
        const std::uint64_t base = clock->load() - first.ms + 50;
        // The newest answered ping went out before the breaks.
        state_do([&](PlayerCheckData& p) {
            p.transactions.last_rtt_ms = 131;
            p.transactions.last_pong_ms = base + 19526;
        });
        std::vector<bool> done(std::size(breaks), false);
        Findings found;
        for (const TraceEntry& e : entries) {
            if (const auto* s = std::get_if<TraceStall>(&e)) {
                if (c.stalls_told)
                    engine->note_server_stall(steve, base + s->from_ms, base + s->to_ms);
                continue;
            }
            const TraceMove& m = std::get<TraceMove>(e);
            advance_ticking(base + m.ms, tick_at);
            for (std::size_t i = 0; i < std::size(breaks); ++i) {
                if (done[i] || base + breaks[i].ms > clock->load()) continue;
                done[i] = true;
                const auto& at = breaks[i].at;
                world.set(at.x, at.y, at.z, 0);
                const BlockBreak b{at, 16};
                engine->record_recent_block_breaks_at("dz_lobby", std::span(&b, 1),
                                                      base + breaks[i].ms);
            }
            if (c.answered_after && m.ms == 23101)
                state_do([&](PlayerCheckData& p) {
                    p.transactions.last_rtt_ms = 23101 - 21650;
                    p.transactions.last_pong_ms = base + 23101;
                });
            const Findings v = judged(world, m.to, m.has_position);
            found.insert(found.end(), v.begin(), v.end());
        }
        return found;
    }
};

TEST_F(FloorBrokenInStall, AStandReadLateAfterTheServersStallCountsTheBreaksFromItsMoves) {
    const std::vector<TraceEntry> entries = kept_trace("floor_broken_in_stall.jsonl");
    ASSERT_FALSE(entries.empty());
    const Case cases[] = {
        {"read late after the server's stall", true, true, false, false},
        {"read as late with no stall of the server's", false, true, false, true},
        {"over a floor broken long before", true, false, false, true},
        {"a ping sent after the breaks answered", true, true, true, true},
    };
    for (const Case& c : cases) {
        const Findings found = replay(entries, c);
        std::string described;
        bool fly_or_nofall = false;
        for (const CheckViolation& v : found) {
            described += std::string(english_name(v.check)) + ": " + v.detail + "\n";
            fly_or_nofall |= v.check == CheckType::Fly || v.check == CheckType::NoFall;
        }
        EXPECT_EQ(fly_or_nofall, c.flagged) << c.name << "\n" << described;
        if (!c.flagged) {
            EXPECT_TRUE(found.empty()) << c.name << "\n" << described;
        }
    }
}

// A fighting load bot stood on a floor block another player broke while the
// server, starved, neither read nor wrote it for 7 s. The turn that read its
// next moves set it back for the hover and wrote, ahead of the setback, a
// blow given meanwhile, with the blow's ping. The client took the blow, then
// the setback, which zeroed its motion, and answered the ping before the
// setback; the server read both 9.3 s later, after its next stall, long past
// the setback's grace, so the blow was expected after the setback and the
// fall from it was FullAntiKB. With that stall told, a blow answered before
// the setback is not expected; with no stall of the server's (the client
// held its answers), with the setback answered first, or with moves read
// past the grace before the gap, the same fall is found.
TEST_F(ReadLateTrace, ABlowAnsweredBeforeASetbackTheServersStallHeldIsNotExpected) {
    enum class Before { none, setback_answered, stale_moves };
    const struct {
        const char* name;
        bool stall_told;
        Before before;
        bool flagged;
    } cases[] = {
        {"answered in the burst after the server's stall", true, Before::none, false},
        {"the same answers with no stall of the server's", false, Before::none, true},
        {"the setback answered before the ping", true, Before::setback_answered, true},
        {"moves read past the setback's grace", true, Before::stale_moves, true},
    };
    const types::Location spot{-1.3241773500698808, 4.0, 12.55235357685327, 96.8F, 50.5F, true};
    // The fall from the setback onto the floor below, as the client sent it.
    const double fall[] = {3.921599998474121, 3.7663679939575196, 3.5358406250445555,
                           3.2315237975870112, 3.0};
    for (const auto& c : cases) {
        // The clock holds the stall's start, 18.4 s before the setback.
        auto& [world, tick_at, found, last_read] =
            stand_at(spot, 20000, [](testing::VoxelWorld& w) {
                w.fill(-6, 2, 8, 4, 2, 16, 16);
                w.set(-2, 3, 12, 16);
            });
        auto move = judging(world, found);
        world.set(-2, 3, 12, 0);
        engine->on_player_setback(steve, "dz_lobby", spot);
        const std::int16_t blow = ping(tx::Velocity{0.39975, 0.4, 0.014, 0, false});
        if (c.before == Before::stale_moves) {
            advance_ticking(last_read + 1500, tick_at);
            for (int i = 0; i < 3; ++i) {
                advance_ticking(clock->load() + 50, tick_at);
                move(spot, false);
            }
        }
        advance_ticking(last_read + 9325, tick_at);
        if (c.stall_told) engine->note_server_stall(steve, last_read - 18420, clock->load());
        if (c.before == Before::setback_answered) move(spot, true);
        engine->on_transaction_response(steve, blow, clock->load());
        if (c.before != Before::setback_answered) move(spot, true);
        types::Location at = spot;
        at.on_ground = false;
        move(at, true);
        for (const double y : fall) {
            at.y = y;
            at.on_ground = y == 3.0;
            move(at, true);
        }
        for (int i = 0; i < 10; ++i) move(at, false);
        const std::string velocity = details(found, CheckType::Velocity);
        EXPECT_EQ(!velocity.empty(), c.flagged) << c.name << "\n" << velocity;
    }
}

// A fighting load bot was killed while the server, starved, had not read it
// for 1.9 s. The killing blow was queued first, then the respawn at the
// spawn; the worker wrote the blow, its ping and the respawn's teleport when
// the stall ended, after the respawn had forgotten every blow. The client
// took the blow, then the teleport, which zeroed its motion, and fell
// straight from the spawn; the blow, still expected there, made that fall
// FullAntiKB. A blow given before a respawn or a teleport is not expected
// after it, however late it is written; one given after it is.
TEST_F(ReadLateTrace, ABlowGivenBeforeARespawnIsNotExpectedAfterIt) {
    const struct {
        const char* name;
        bool respawn;  // else a teleport in the same world
        bool blow_after;
        bool flagged;
    } cases[] = {
        {"the killing blow, written after the respawn", true, false, false},
        {"a blow given after the respawn", true, true, true},
        {"a blow given before a teleport, written after it", false, false, false},
        {"a blow given after a teleport", false, true, true},
    };
    const types::Location spawn{0.5, 4.0, 0.5, 6.9F, 8.3F, false};
    const tx::Velocity blow{0.342875, 0.4, -0.20575, 0, false};
    for (const auto& c : cases) {
        auto& [world, tick_at, found, last_read] = stand_on_the_raised_floor();
        auto move = judging(world, found);
        advance_ticking(last_read + 160, tick_at);
        auto give = [&] { engine->register_knockback(steve, blow.x, blow.y, blow.z); };
        if (!c.blow_after) give();
        if (c.respawn) engine->on_player_respawn(steve);
        engine->on_player_teleport(steve, "dz_lobby", spawn);
        if (c.blow_after) give();
        advance_ticking(last_read + 1850, tick_at);
        const std::int16_t id = ping(blow);
        advance_ticking(last_read + 2797, tick_at);
        engine->note_server_stall(steve, last_read - 3368, last_read + 1850);
        if (!c.blow_after) engine->on_transaction_response(steve, id, clock->load());
        move(spawn, true);
        if (c.blow_after) engine->on_transaction_response(steve, id, clock->load());
        fall_to_floor(spawn, move);
        const std::string velocity = details(found, CheckType::Velocity);
        EXPECT_EQ(!velocity.empty(), c.flagged) << c.name << "\n" << described(found);
    }
}

// A starved server read nothing of a fighting load bot for 1.9 s while
// another's blow killed him and he was respawned at the spawn, over its dug
// block; a blow on him there was given in the same stall. The worker wrote
// the respawn's teleport, the blow and its ping in one burst, and the client
// took the blow on its first tick after the teleport, walking on. A 1.8
// client keeps the ground it stood on through a teleport, whatever its
// answer says: that tick had the ground's input and ended with its friction
// (a push of 0.309625 going on as 0.1690, not the air's 0.2818), and the
// tick or the ticks after it were called Velocity or Speed. Walking or
// standing, ignoring the blow, taking its lift alone or a fifth of its push
// is found.
TEST_F(ReadLateTrace, ABlowInTheFirstTickAfterARespawnStartsOnTheGroundItStoodOn) {
    const struct {
        const char* name;
        double forward;
        float yaw;
        double takes;  // the part of the blow's push the client keeps
        bool lifts;
        bool flagged;
    } cases[] = {
        {"standing, taken", 0.0, 6.9F, 1.0, true, false},
        {"walking across it, taken", 1.0, 0.0F, 1.0, true, false},
        {"walking into it, taken", 1.0, 90.0F, 1.0, true, false},
        {"standing, the blow ignored", 0.0, 6.9F, 0.0, false, true},
        {"walking across it, the blow ignored", 1.0, 0.0F, 0.0, false, true},
        {"walking into it, its lift alone", 1.0, 90.0F, 0.0, true, true},
        {"walking across it, a fifth of its push", 1.0, 0.0F, 0.2, true, true},
    };
    const tx::Velocity blow{0.309625, 0.4, -0.0415, 0, false};
    for (const auto& c : cases) {
        auto& [world, tick_at, found, last_read] = stand_on_the_raised_floor();
        auto move = judging(world, found);
        const types::Location spawn{0.5, 4.0, 0.5, c.yaw, 8.3F, false};
        advance_ticking(last_read + 160, tick_at);
        engine->on_player_respawn(steve);
        engine->on_player_teleport(steve, "dz_lobby", spawn);
        advance_ticking(last_read + 900, tick_at);
        engine->register_knockback(steve, blow.x, blow.y, blow.z);
        advance_ticking(last_read + 1850, tick_at);
        const std::int16_t id = ping(blow);
        advance_ticking(last_read + 1920, tick_at);
        engine->note_server_stall(steve, last_read - 3368, last_read + 1850);
        move(spawn, true);
        engine->on_transaction_response(steve, id, clock->load());
        // Still on the ground it stood on where it died.
        testing::HonestWalker walker{spawn.x, spawn.y, spawn.z, 0, 0, 0, true, 3.0};
        walker.lands_only_falling = true;
        walker.knock(blow.x * c.takes, c.lifts ? blow.y : 0.0, blow.z * c.takes);
        walk_on(walker, spawn, 20, c.forward, move,
                [&](int) { advance_ticking(clock->load() + 50, tick_at); });
        expect_velocity_verdict(found, c.flagged, c.name);
    }
}

// A starved server read nothing of a fighting load bot for 4.6 s, and in
// that time another's blow killed him and the server respawned him at the
// spawn. The moves the bot had sent before it heard of the respawn, read in
// one burst after the stall, came long after the answer's grace had run out
// and were judged from the spawn: GroundSpoofAir over the dug spawn block and
// Prediction 3.8 blocks back at his last spot. While the server's own stall
// has held back all the client sent since the teleport, up to 30 s, they are
// moves from before it heard; the client's own silence, a stall that ended
// before the respawn and a read over 30 s after it are judged from the spawn.
TEST_F(ReadLateTrace, MovesReadInTheServersStallAfterAnUnheardRespawnAreNotJudgedFromTheSpawn) {
    const struct {
        const char* name;
        std::optional<std::uint64_t> stall_to;  // after the last read before the gap
        std::uint64_t read_at;
        bool flagged;
    } cases[] = {
        {"read in the server's own stall", 4636, 4636, false},
        {"the client's own silence", std::nullopt, 4636, true},
        {"a stall that ended before the respawn", 1000, 4636, true},
        {"read over 30 s after the respawn", 31300, 31300, true},
    };
    const types::Location died{3.5335885814301276, 3.0, -1.7000000000000002, 0.0F, 12.0F, true};
    const types::Location spawn{0.5, 4.0, 0.5, 0.0F, 0.0F, false};
    for (const auto& c : cases) {
        auto& [world, tick_at, found, last_read] =
            stand_at(died, 60000, [](testing::VoxelWorld& w) { w.fill(-4, 2, -6, 8, 2, 4, 16); });
        auto move = judging(world, found);
        advance_ticking(last_read + 1200, tick_at);
        engine->on_player_respawn(steve);
        engine->on_player_teleport(steve, "dz_lobby", spawn);
        advance_ticking(last_read + c.read_at, tick_at);
        auto stall_to = [&](std::uint64_t at) {
            if (c.stall_to)
                engine->note_server_stall(steve, last_read - 25482,
                                          last_read + std::min(*c.stall_to, at));
        };
        stall_to(c.read_at);
        for (int i = 0; i < 9; ++i) move(died, false);
        move({3.52606710342139, 3.0, -1.7000000000000002, 0.0F, 12.0F, true}, true);
        move(died, false);
        advance_ticking(last_read + c.read_at + 3189, tick_at);
        stall_to(c.read_at + 3189);
        move(spawn, true);
        fall_to_floor(spawn, move);
        EXPECT_EQ(!found.empty(), c.flagged) << c.name << "\n" << described(found);
    }
}

// Two fighting load bots struck a third in one server tick, the second
// blow killing him, while the server, starved, had not read him for a
// second: the second blow superseded the first, the respawn voided the
// second, and the worker wrote both velocities, their pings and the
// respawn's teleport to the spawn only when its stall ended. The client took
// the blows, then the teleport, which zeroed its motion. The server read the
// moves he made where he died and his answers to the pings in that burst,
// the teleport answer's grace run out, and the teleport's answer 2.4 s
// later: the first blow, answered with a move read just before it, was
// taken for one shown after the teleport, expected at the spawn, and the
// straight fall there was FullAntiKB. While the server's own stall has held
// back all the client sent since the teleport was written, up to 30 s, the
// answer came before the client heard of it; the client's own silence and a
// read over 30 s after the teleport expect the blow.
TEST_F(ReadLateTrace, ABlowAnsweredInTheServersStallBeforeAnUnheardRespawnIsNotExpectedAfterIt) {
    const struct {
        const char* name;
        bool stalls;
        std::uint64_t read_at;  // after the last read before the gap
        bool flagged;
    } cases[] = {
        {"answered in the server's own stall", true, 4550, false},
        {"the client's own silence", false, 4550, true},
        {"read over 30 s after the respawn", true, 31100, true},
    };
    const types::Location spawn{0.5, 4.0, 0.5, 0.0F, 0.0F, false};
    const tx::Velocity blows[] = {{0.191375, 0.4, 0.351125, 0, false},
                                  {-0.02175, 0.4, 0.399375, 0, false}};
    for (const auto& c : cases) {
        auto& [world, tick_at, found, last_read] = stand_on_the_raised_floor();
        const types::Location died = state([](PlayerCheckData& p) { return p.location; });
        auto move = judging(world, found);
        auto stall_to = [&](std::uint64_t at) {
            if (c.stalls) engine->note_server_stall(steve, last_read - 32824, last_read + at);
        };
        advance_ticking(last_read + 1000, tick_at);
        const std::uint64_t given = clock->load();
        for (const tx::Velocity& v : blows) engine->register_knockback(steve, v.x, v.y, v.z);
        engine->on_player_respawn(steve);
        engine->on_player_teleport(steve, "dz_lobby", spawn);
        advance_ticking(last_read + c.read_at, tick_at);
        stall_to(c.read_at);
        std::vector<std::int16_t> ids;
        for (const tx::Velocity& v : blows) ids.push_back(ping(v, given));
        for (int i = 0; i < 6; ++i) move(died, false);
        advance_ticking(last_read + c.read_at + 17, tick_at);
        for (const std::int16_t id : ids) engine->on_transaction_response(steve, id, clock->load());
        advance_ticking(last_read + c.read_at + 2384, tick_at);
        stall_to(c.read_at + 2384);
        move(spawn, true);
        fall_to_floor(spawn, move);
        expect_velocity_verdict(found, c.flagged, c.name);
    }
}

// A starved server read nothing of a fighting load bot for 2 s while a blow
// killed him and he was respawned over the spawn's dug block, and a second
// blow struck him as he fell into the pit there. The burst after the stall
// read the teleport's answer, his fall, the blow's answer and his flight
// from it in one go, all in the setback grace the answer leaves till the
// next tick: recorded, not judged. The pit's wall stopped the blow's push
// along x at once, so the recorded move that took it was not seen to, the
// blow stayed expected and the flight's first judged ticks were called
// FullAntiKB. A push stopped short at a block counts as taken, in the
// server's own backlog as after the client's own silence; the blow ignored,
// its lift without its push and a fifth of its push along the open side are
// found either way.
TEST_F(ReadLateTrace, ABlowTakenAgainstAWallInTheBacklogsSetbackGraceIsNotExpectedAfterIt) {
    enum class Flight { Taken, Ignored, LiftAlone, FifthAlongZ };
    const struct {
        const char* name;
        bool stalls;
        Flight flight;
        bool flagged;
    } cases[] = {
        {"taken against the wall, read in the server's own stall", true, Flight::Taken, false},
        {"taken against the wall, the client's own silence", false, Flight::Taken, false},
        {"the blow ignored", true, Flight::Ignored, true},
        {"its lift without its push", true, Flight::LiftAlone, true},
        {"a fifth of its push along the open side", true, Flight::FifthAlongZ, true},
        {"the blow ignored, the client's own silence", false, Flight::Ignored, true},
        {"its lift alone, the client's own silence", false, Flight::LiftAlone, true},
        {"a fifth of its push, the client's own silence", false, Flight::FifthAlongZ, true},
    };
    const tx::Velocity blow = kPitBlow;
    const auto& ticks = kPitFlight;
    constexpr std::size_t kAnswerAfter = 4;  // ticks read before the blow's answer
    constexpr std::size_t kInBurst = 11;     // ticks read in the burst after the stall
    for (const auto& c : cases) {
        auto& [world, tick_at, found, last_read] = stand_on_the_raised_floor();
        // The pit's side on the spawn's -x side.
        world.fill(-1, 3, -2, -1, 3, 2, 16);
        auto move = [&](std::size_t i) {
            const auto& t = ticks[i];
            types::Location at{t.x, t.y, t.z, t.yaw, 0.0F, t.on_ground};
            if (i >= kAnswerAfter && c.flight == Flight::FifthAlongZ) {
                const double z0 = ticks[kAnswerAfter - 1].z;
                at.z = z0 + (t.z - z0) * 0.2;
            } else if (i >= kAnswerAfter && c.flight != Flight::Taken) {
                at.x = ticks[kAnswerAfter - 1].x;
                at.z = ticks[kAnswerAfter - 1].z;
                if (c.flight == Flight::Ignored) {
                    at.y = 3.0;
                    at.on_ground = true;
                }
            }
            const Findings v = judged(world, at, true);
            found.insert(found.end(), v.begin(), v.end());
        };
        auto stall_to = [&](std::uint64_t at) {
            if (c.stalls) engine->note_server_stall(steve, last_read - 3368, last_read + at);
        };
        advance_ticking(last_read + 160, tick_at);
        engine->on_player_respawn(steve);
        engine->on_player_teleport(steve, "dz_lobby", {0.5, 4.0, 0.5, 0.0F, 0.0F, false});
        advance_ticking(last_read + 320, tick_at);
        engine->register_knockback(steve, blow.x, blow.y, blow.z);
        const std::int16_t id = ping(blow);
        advance_ticking(last_read + 720, tick_at);
        stall_to(720);
        for (std::size_t i = 0; i < kInBurst; ++i) {
            if (i == kAnswerAfter) engine->on_transaction_response(steve, id, clock->load());
            move(i);
        }
        advance_ticking(last_read + 1028, tick_at);
        stall_to(1028);
        for (std::size_t i = kInBurst; i < std::size(ticks); ++i) {
            move(i);
            advance_ticking(clock->load() + 50, tick_at);
        }
        for (int i = 0; i < 10; ++i) {
            move(std::size(ticks) - 1);
            advance_ticking(clock->load() + 50, tick_at);
        }
        expect_velocity_verdict(found, c.flagged, c.name);
    }
}

// A fighting load bot was teleported into the air beside the pit's side at
// the spawn and struck as he came: the server wrote the teleport, the blow
// and its ping in one tick and read, with no stall of its own, his answer,
// his answer to the ping and the tick that took the blow in one read,
// within the grace the answer left till the next tick. The side stopped the
// push along x at once, so the recorded take was not seen, the blow stayed
// expected and his flight's judged ticks were called Velocity. Outside the
// server's backlog too a push a block stopped short at the side the box
// rests against, its rise exact and the rest of it within the air's input,
// counts as taken; the blow ignored, its lift without its push and a fifth
// of its push along the open side are found.
TEST_F(ReadLateTrace, ABlowTakenAgainstAWallInAnAnswersGraceReadLiveIsNotExpectedAfterIt) {
    enum class Flight { Taken, Ignored, LiftAlone, FifthAlongZ };
    const struct {
        const char* name;
        Flight flight;
        bool flagged;
    } cases[] = {
        {"taken against the wall", Flight::Taken, false},
        {"the blow ignored", Flight::Ignored, true},
        {"its lift without its push", Flight::LiftAlone, true},
        {"a fifth of its push along the open side", Flight::FifthAlongZ, true},
    };
    constexpr std::size_t kTake = 4;  // the tick that takes the blow
    const PitTick& before = kPitFlight[kTake - 1];
    const types::Location spot{0.5, before.y, 0.5, before.yaw, 0.0F, false};
    for (const auto& c : cases) {
        auto& [world, tick_at, found, last_read] = stand_on_the_raised_floor();
        world.fill(-1, 3, -2, -1, 3, 2, 16);
        auto move = [&](std::size_t i) {
            const PitTick& t = kPitFlight[i];
            types::Location at{t.x, t.y, spot.z + (t.z - before.z), t.yaw, 0.0F, t.on_ground};
            if (c.flight == Flight::FifthAlongZ) {
                at.z = spot.z + (t.z - before.z) * 0.2;
            } else if (c.flight != Flight::Taken) {
                at.x = spot.x;
                at.z = spot.z;
                if (c.flight == Flight::Ignored) {
                    at.y = 3.0;
                    at.on_ground = true;
                }
            }
            const Findings v = judged(world, at, true);
            found.insert(found.end(), v.begin(), v.end());
        };
        advance_ticking(last_read + 160, tick_at);
        engine->on_player_teleport(steve, "dz_lobby", spot);
        engine->register_knockback(steve, kPitBlow.x, kPitBlow.y, kPitBlow.z);
        const std::int16_t id = ping(kPitBlow);
        advance_ticking(last_read + 320, tick_at);
        const Findings answer = judged(world, spot, true);
        found.insert(found.end(), answer.begin(), answer.end());
        engine->on_transaction_response(steve, id, clock->load());
        move(kTake);
        for (std::size_t i = kTake + 1; i < std::size(kPitFlight); ++i) {
            advance_ticking(clock->load() + 50, tick_at);
            move(i);
        }
        for (int i = 0; i < 10; ++i) {
            advance_ticking(clock->load() + 50, tick_at);
            move(std::size(kPitFlight) - 1);
        }
        expect_velocity_verdict(found, c.flagged, c.name);
    }
}

// A teleport's answer leaves a grace till the server's next tick, and the
// moves read in it are recorded, not judged. A starved server reads the
// answer and everything the client made after it in one burst, all within
// that tick: a client that answered a respawn and then flew or ran had
// every move of the burst go free. In the server's own backlog the grace
// covers the move of the answer's tick alone and the rest is judged: the
// fair fall from the spawn stays clean, the flight and the run are found,
// as they are when read at a tick each.
TEST_F(ReadLateTrace, MovesReadInTheServersStallPastTheTickOfATeleportsAnswerAreJudged) {
    enum class After { Fall, Fly, Dash };
    const struct {
        const char* name;
        bool stalls;  // else read live, a tick each
        After after;
        bool flagged;
    } cases[] = {
        {"the fall from the spawn, read in the server's own stall", true, After::Fall, false},
        {"the fall from the spawn, read live", false, After::Fall, false},
        {"a flight from the spawn, read in the server's own stall", true, After::Fly, true},
        {"a dash along the spawn's height, read in the server's own stall", true, After::Dash,
         true},
        {"a flight from the spawn, read live", false, After::Fly, true},
    };
    const types::Location died{3.5335885814301276, 3.0, -1.7000000000000002, 0.0F, 12.0F, true};
    const types::Location spawn{0.5, 4.0, 0.5, 0.0F, 0.0F, false};
    for (const auto& c : cases) {
        auto& [world, tick_at, found, last_read] =
            stand_at(died, 60000, [](testing::VoxelWorld& w) { w.fill(-4, 2, -6, 8, 2, 4, 16); });
        auto judge = judging(world, found);
        auto move = [&](const types::Location& to, bool has_position) {
            if (!c.stalls) advance_ticking(clock->load() + 50, tick_at);
            judge(to, has_position);
        };
        advance_ticking(last_read + 160, tick_at);
        engine->on_player_respawn(steve);
        engine->on_player_teleport(steve, "dz_lobby", spawn);
        // The answer comes within the teleport's grace.
        advance_ticking(last_read + (c.stalls ? 560 : 260), tick_at);
        if (c.stalls) engine->note_server_stall(steve, last_read - 3368, last_read + 560);
        move(spawn, true);
        if (c.after == After::Fall) {
            fall_to_floor(spawn, move);
        } else {
            types::Location at = spawn;
            for (int i = 0; i < 10; ++i) {
                if (c.after == After::Fly)
                    at.y += 0.3;
                else
                    at.x += 0.6;
                move(at, true);
            }
        }
        EXPECT_EQ(!found.empty(), c.flagged) << c.name << "\n" << described(found);
    }
}

// A fighting load bot was struck 88 ms after the server's last read of it
// before a 3 s gap, while the server, starved, neither read nor wrote it.
// The blow went out to the client, its ping with it, 1.1 s after it was
// given, and the client took it on its 24th tick after the gap. The server
// read those ticks in one burst after its stall: counted from when the blow
// was given, the moves made before the client could hear of it used up its
// wait and it was FullAntiKB. In the server's backlog they count from when
// the blow was written; with no stall of the server's, with the blow written
// as it was given, or with a client that heard it and stood on, the stand is
// found.
TEST_F(ReadLateTrace, ABlowWrittenLateInTheServersStallIsNoMissBeforeItWentOut) {
    const std::vector<TraceEntry> trace = kept_trace("blow_written_late_in_stall.jsonl");
    ASSERT_EQ(trace.size(), 63U);
    const struct {
        const char* name;
        bool stalls;
        bool written_late;
        bool takes;
        bool flagged;
    } cases[] = {
        {"written late in the server's stall", true, true, true, false},
        {"no stall of the server's", false, true, true, true},
        {"written as it was given", true, false, true, true},
        {"heard and stood on", true, true, false, true},
    };
    for (const auto& c : cases) {
        std::vector<TraceEntry> entries = trace;
        const TraceMove* before_gap = nullptr;
        bool burst = false;
        for (TraceEntry& e : entries) {
            if (std::holds_alternative<TraceStall>(e)) burst = true;
            auto* m = std::get_if<TraceMove>(&e);
            if (m == nullptr) continue;
            if (!burst) before_gap = m;
            // From its flight on, the client stands where the first blow left it.
            if (!c.takes && burst && m->to.x > 7.0) {
                m->to = {6.7, 3.0, 10.03, m->to.yaw, m->to.pitch, true};
                m->has_position = false;
            }
        }
        ASSERT_NE(before_gap, nullptr);
        bool first = true;
        advance(30000);  // the clock holds the stall's start, 24 s before the first move
        const Run run = replay(
            entries, c.stalls,
            [](testing::VoxelWorld& w) {
                w.fill(0, 2, 0, 16, 2, 20, 16);
                w.fill(0, 3, 11, 16, 3, 20, 16);
                w.fill(8, 3, 0, 16, 3, 10, 16);
            },
            [&](const TraceMove& m) {
                if (first) {
                    // The blow before, given and written just before the gap,
                    // which the burst's first move took.
                    first = false;
                    engine->register_knockback(steve, -0.01787766397273536, 0.4,
                                               -0.39960028670019487);
                    ping(tx::Velocity{-0.017875, 0.4, -0.3995, 0, false});
                    // Given 910 ms before and missed by 15 moves, as the trace's queues
                    // say.
                    state_do([&](PlayerCheckData& p) {
                        p.pending_knockbacks.front().registered_ms = clock->load() - 910;
                        p.pending_knockbacks.front().misses = 15;
                    });
                }
                if (&m != before_gap) return;
                advance(88);
                engine->register_knockback(steve, 0.39550440123042874, 0.4, -0.059801911402229346);
                if (c.written_late) advance(1118);
                ping(tx::Velocity{0.3955, 0.4, -0.05975, 0, false});
            });
        const std::string velocity = details(run.findings, CheckType::Velocity);
        EXPECT_EQ(!velocity.empty(), c.flagged) << c.name << "\n" << velocity;
    }
}

// A fighting load bot was struck while the starved server neither read nor
// wrote it. The turn after read 60 of its stands, fewer than the ticks since
// the gap, and wrote the blow's ping behind them; then the server read
// nothing of the player's for 4 s. The first move of the next burst, a stand
// the client made a tick after the last one read, came before its answer to
// the ping: by then the ping was 4 s old, its wait (1.5 s) over, and the
// stand was FullAntiKB (the live figures: blow 853 ms before the first
// burst, 60 moves in its 3078 ms, 4 s gap). At a tick a move that stand was
// made before the ping was written. With no stall of the server's, a first
// burst of a move every tick (the stand made after the write), the ping
// answered and the blow ignored, or no answer while the stands go on, the
// stand is found.
TEST_F(ReadLateTrace, AStandReadLongAfterTheBlowsPingInTheServersBacklogIsNoMiss) {
    const struct {
        const char* name;
        bool stalls;
        int first_burst;  // moves read in the turn that wrote the ping
        bool answers;
        bool takes;
        bool flagged;
    } cases[] = {
        {"read in the server's backlog before the answer", true, 60, true, true, false},
        {"no stall of the server's", false, 60, true, true, true},
        {"a first burst of a move every tick", true, 61, true, true, true},
        {"answered and the blow ignored", true, 60, true, false, true},
        {"never answered, the stands going on", true, 60, false, false, true},
    };
    const double kx = 0.391125, ky = 0.4, kz = -0.08325;
    for (const auto& c : cases) {
        auto& [world, tick_at, found, last_read] = stand_on_the_lobby_floor();
        // The stall's start: the clock at the join, a second's stand before.
        const std::uint64_t stall_from = last_read - 1000;
        auto move = judging(world, found);
        advance_ticking(last_read + 2225, tick_at);
        engine->register_knockback(steve, kx, ky, kz);
        advance_ticking(last_read + 3078, tick_at);
        if (c.stalls) engine->note_server_stall(steve, stall_from, clock->load());
        for (int i = 0; i < c.first_burst; ++i) move(start, false);
        const std::int16_t blow = ping(tx::Velocity{kx, ky, kz, 0, false});
        advance_ticking(clock->load() + 4000, tick_at);
        if (c.stalls) engine->note_server_stall(steve, stall_from, clock->load());
        move(start, false);
        if (c.answers) engine->on_transaction_response(steve, blow, clock->load());
        testing::HonestWalker walker{start.x, start.y, start.z, 0, 0, 0, true, 64.0};
        if (c.takes) walker.knock(kx, ky, kz);
        walk_on(walker, start, 40, move);
        const std::string velocity = details(found, CheckType::Velocity);
        EXPECT_EQ(!velocity.empty(), c.flagged) << c.name << "\n" << velocity;
    }
}

// A fighting load bot was struck while the server, starved, neither read nor
// wrote it for 5 s; its next turn read 100 of its moves before writing the
// blow, so no ping of it had gone out, but the blow was 2.4 s old by then
// and its wait for an unsent blow (1.5 s) was over: the moves, all made
// before the client could hear of it, used up its misses and it was
// FullAntiKB. While the server's backlog is read, an unsent blow waits; with
// no stall of the server's, with its ping out when it was given, or with no
// flight once the backlog is read, the stand is found.
TEST_F(ReadLateTrace, ABlowStillUnsentWhileTheServersBacklogIsReadIsNoMiss) {
    const std::vector<TraceEntry> trace = kept_trace("blow_unsent_long_in_stall.jsonl");
    ASSERT_EQ(trace.size(), 127U);
    const struct {
        const char* name;
        bool stalls;
        bool pinged;            // its ping went out as it was given
        std::size_t stands_on;  // moves standing on after the trace's
        bool flagged;
    } cases[] = {
        {"given in the server's stall, read in its backlog", true, false, 0, false},
        {"no stall of the server's", false, false, 0, true},
        {"its ping out as it was given", true, true, 0, true},
        {"still standing once the backlog is read", true, false, 80, true},
    };
    for (const auto& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(0, 3, 0, 20, 3, 20, 16);
        advance(30000);  // the clock holds the stall's start, 4.8 s before the first
                         // move
        const TraceMove& first = join_at_first_move(trace);
        std::uint64_t tick_at = clock->load();
        const std::uint64_t base = clock->load() - first.ms + 50;
        std::string velocity;
        auto move = [&](const TraceMove& m) {
            advance_ticking(base + m.ms, tick_at);
            velocity += details(judged(world, m.to, m.has_position), CheckType::Velocity);
        };
        bool read = false, gap = false;
        for (const TraceEntry& e : trace) {
            if (const auto* s = std::get_if<TraceStall>(&e)) {
                if (read && !gap) {
                    // Given 2.4 s before the read that ended the gap.
                    gap = true;
                    advance_ticking(base + 13328, tick_at);
                    engine->register_knockback(steve, -0.18103935696609064, 0.4,
                                               -0.3566857878151363);
                    if (c.pinged) (void)ping(tx::Velocity{-0.181, 0.4, -0.35675, 0, false});
                }
                if (c.stalls) engine->note_server_stall(steve, base + s->from_ms, base + s->to_ms);
                continue;
            }
            move(std::get<TraceMove>(e));
            read = true;
        }
        TraceMove still = std::get<TraceMove>(trace.back());
        still.has_position = false;
        for (std::size_t i = 0; i < c.stands_on; ++i) {
            still.ms += 50;
            move(still);
        }
        EXPECT_EQ(!velocity.empty(), c.flagged) << c.name << "\n" << velocity;
    }
}

// A fighting load bot was struck while the server read its moves on time but
// its writes to him waited on his full socket: the velocity, queued behind
// them, went out with its ping 2.5 s after the blow was given. The stands
// read meanwhile, all made before the client could hear of it, used up its
// wait and it was FullAntiKB. While the server's own wait on the socket
// holds the velocity or its ping back, and for the blow's wait after, it is
// no miss; with no wait of the server's, a blow ignored or a fifth of it
// taken once it went out, or no answer while the stands go on, it is found.
TEST_F(ReadLateTrace, ABlowHeldBackByTheServersWaitOnTheSocketIsNoMissBeforeItWentOut) {
    const struct {
        const char* name;
        bool wait_told;
        bool pinged_first;  // its ping taken by the loop before the wait, held in it
        double takes;       // the part of the blow the client keeps
        bool answers;
        bool flagged;
    } cases[] = {
        {"queued behind the server's wait", true, false, 1.0, true, false},
        {"its ping held in the server's wait", true, true, 1.0, true, false},
        {"no wait of the server's", false, false, 1.0, true, true},
        {"no wait of the server's, its ping out first", false, true, 1.0, true, true},
        {"the blow ignored once it went out", true, false, 0.0, true, true},
        {"a fifth of it taken once it went out", true, false, 0.2, true, true},
        {"never answered, the stands going on", true, false, 0.0, false, true},
    };
    const tx::Velocity blow{0.391125, 0.4, -0.08325, 0, false};
    for (const auto& c : cases) {
        auto& [world, tick_at, found, last_read] = stand_on_the_lobby_floor();
        auto move = ticking(world, tick_at, found);
        const std::uint64_t written_through = last_read - 300;
        move(start, false);
        engine->register_knockback(steve, blow.x, blow.y, blow.z);
        const std::uint64_t given = clock->load();
        std::int16_t id = 0;
        if (c.pinged_first) id = ping(blow, given);
        if (c.wait_told) engine->note_write_wait(steve, written_through, 0);
        for (int i = 0; i < 50; ++i) move(start, false);
        if (c.wait_told) engine->note_write_wait(steve, written_through, clock->load());
        if (!c.pinged_first) id = ping(blow, given);
        for (int i = 0; i < 2; ++i) move(start, false);
        if (c.answers) engine->on_transaction_response(steve, id, clock->load());
        take_the_blow(world, blow, c.takes, tick_at, found, c.flagged, c.name);
    }
}

// A blow's velocity and ping were held back by the server's own writes,
// and went out; the client, reading behind, heard of them a second later.
// Meanwhile the writes held back again only what was queued after the blow:
// the socket full once more of the entries queued since, or the queue's
// later entries left past a turn's share. Each later hold took the place of
// the one that held the blow, the stands read before the client heard of it
// used up its wait, and it was Velocity. A hold that let a blow go holds it
// for its wait after, whatever holds come since; a blow ignored or a fifth
// of it taken once heard, or no answer while the stands go on, is found.
TEST_F(ReadLateTrace, ABlowAHoldOfTheServersWritesLetGoWaitsWhateverHoldsCameAfter) {
    enum class Hold { socket_kept_full, queue_behind };
    const struct {
        const char* name;
        Hold hold;
        double takes;  // the part of the blow the client keeps
        bool answers;
        bool flagged;
    } cases[] = {
        {"its write went out, the socket full again", Hold::socket_kept_full, 1.0, true, false},
        {"it left the queue, later entries still left", Hold::queue_behind, 1.0, true, false},
        {"ignored once its write went out", Hold::socket_kept_full, 0.0, true, true},
        {"a fifth taken once its write went out", Hold::socket_kept_full, 0.2, true, true},
        {"never answered once its write went out", Hold::socket_kept_full, 0.0, false, true},
        {"ignored once it left the queue", Hold::queue_behind, 0.0, true, true},
        {"never answered once it left the queue", Hold::queue_behind, 0.0, false, true},
    };
    const tx::Velocity blow{0.391125, 0.4, -0.08325, 0, false};
    for (const auto& c : cases) {
        auto& [world, tick_at, found, last_read] = stand_on_the_lobby_floor();
        auto move = ticking(world, tick_at, found);
        move(start, false);
        engine->register_knockback(steve, blow.x, blow.y, blow.z);
        const std::uint64_t given = clock->load();
        // Written behind a full socket with its ping, or left in the queue
        // and pinged as it leaves.
        std::int16_t id = 0;
        if (c.hold == Hold::socket_kept_full) {
            id = ping(blow, given);
            engine->note_write_wait(steve, given - 100, 0);
            for (int i = 0; i < 50; ++i) move(start, false);
            engine->note_write_wait(steve, given - 100, clock->load());
        } else {
            // Each turn takes its share and leaves the rest, the blow's
            // velocity among it for 50 moves.
            std::uint64_t from = given - 30;
            engine->note_write_wait(steve, from, 0);
            for (int i = 0; i < 50; ++i) {
                move(start, false);
                engine->note_write_wait(steve, from, clock->load());
                from = std::min(given, from + 1);
                if (i < 49) engine->note_write_wait(steve, from, 0);
            }
            id = ping(blow, given);
        }
        // Held back again: what was queued after the blow, every few moves.
        std::uint64_t later = 0;
        for (int i = 0; i < 20; ++i) {
            if (i % 4 == 0) engine->note_write_wait(steve, later = clock->load(), 0);
            move(start, false);
            if (i % 4 == 3) engine->note_write_wait(steve, later, clock->load());
        }
        if (c.answers) engine->on_transaction_response(steve, id, clock->load());
        take_the_blow(world, blow, c.takes, tick_at, found, c.flagged, c.name);
    }
}

// A fighting load bot was struck twice a tick apart, each blow written with
// its ping. The client read the first's ping and the second's velocity in
// one frame, answered the ping, took the second blow, which sets the motion
// outright, in its next tick and only then read and answered the second
// ping. With the first confirmed, that tick was judged against it alone, and
// both were missed. Answered before the tick, as it mostly is, it is no miss
// either, nor are two like blows shown a tick apart, the first before the
// second was read; ignoring the blows or taking a fifth of the second is
// found.
TEST_F(ReadLateTrace, ASecondBlowShownBeforeItsAnswerBehindTheFirstsAnswerIsNoMiss) {
    const struct {
        const char* name;
        bool answered_first;  // the second ping answered before the tick
        double takes;         // the part of the second blow the client keeps
        bool like;            // the second blow as the first, shown a tick after it
        bool flagged;
    } cases[] = {
        {"shown before its answer", false, 1.0, false, false},
        {"answered before the tick", true, 1.0, false, false},
        {"like blows shown a tick apart", false, 1.0, true, false},
        {"both ignored", false, 0.0, false, true},
        {"a fifth of the second taken", false, 0.2, false, true},
    };
    const tx::Velocity first{0.391125, 0.4, -0.08325, 0, false};
    for (const auto& c : cases) {
        const tx::Velocity second = c.like ? first : tx::Velocity{0.35675, 0.4, 0.181375, 0, false};
        auto& [world, tick_at, found, last_read] = stand_on_the_lobby_floor();
        auto move = ticking(world, tick_at, found);
        auto answer = [&](std::int16_t id) {
            (void)engine->on_transaction_response(steve, id, clock->load());
        };
        engine->register_knockback(steve, first.x, first.y, first.z);
        const std::int16_t first_id = ping(first);
        move(start, false);
        engine->register_knockback(steve, second.x, second.y, second.z);
        const std::int16_t second_id = ping(second);
        advance_ticking(clock->load() + 45, tick_at);
        answer(first_id);
        if (c.answered_first) answer(second_id);
        testing::HonestWalker walker{start.x, start.y, start.z, 0, 0, 0, true, 64.0};
        walk_on(walker, start, 40, 0.0, move, [&](int t) {
            // The second ping is read after the first tick's move.
            if (t == 1 && !c.answered_first) answer(second_id);
            if (t == (c.like ? 1 : 0))
                walker.knock(second.x * c.takes, c.takes > 0 ? second.y : 0.0, second.z * c.takes);
            else if (t == 0)
                walker.knock(first.x, first.y, first.z);
        });
        expect_velocity_verdict(found, c.flagged, c.name);
    }
}

// A fighting load bot stood in a pit against its wall when a blow came; the
// server, starved, read nothing of it for a second, meanwhile gave it a
// second blow and wrote that velocity with its ping. The burst read after
// the stall opened with the answer to the first blow's ping and the flight
// the first blow gave, the wall stopping its push along z as it did the
// second's: judged also against the second blow, whose ping went out before
// the answer was read, the flight fitted it a hair better, took it and left
// the first unshown, and when the second came fourteen ticks later the bot's
// flight was Speed h=0.425. The answer was made before the move after
// it, when the backlog's ticks show, 600 ms before the second blow was
// given. With no stall of the server's the burst is the client's own, and
// the second blow, ignored once it came, is found.
TEST_F(ReadLateTrace, ABlowGivenAfterTheBacklogsAnswerWasMadeIsNotTakenInItsPlace) {
    const std::vector<TraceEntry> trace =
        kept_trace("blow_answered_before_a_later_one_in_stall.jsonl");
    ASSERT_EQ(trace.size(), 38U);
    const struct {
        const char* name;
        bool stalls;
        bool ignores_second;  // the client stands on once the second blow came
        const char* first;    // the first finding
    } cases[] = {
        {"the server's stall", true, false, ""},
        {"no stall of the server's", false, false,
         "Speed: horizontal physics mismatch (h=0.425, h_res=0.327)\n"},
        {"the second blow ignored in the server's stall", true, true,
         "Velocity: tx-confirmed KB mismatch"},
    };
    // The blows as given and as written, when each was given and its ping
    // written.
    const struct {
        std::array<double, 3> given;
        tx::Velocity sent;
        std::uint64_t given_ms, ping_ms;
        std::int32_t traced_id;
    } blows[] = {
        {{0.3930861889309785, 0.4, -0.07404895726287501},
         {0.393, 0.4, -0.074, 0, false},
         114573,
         114601,
         -111},
        {{0.39589707819585973, 0.4, -0.05714458396017356},
         {0.395875, 0.4, -0.057125, 0, false},
         115245,
         115342,
         -112},
    };
    for (const auto& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(-4, 2, -4, 10, 2, 4, 16);
        world.set(1, 3, -1, 16);
        advance(30000);  // the clock holds the stall's start
        const TraceMove* first = nullptr;
        for (const TraceEntry& e : trace)
            if ((first = std::get_if<TraceMove>(&e))) break;
        ASSERT_NE(first, nullptr);
        std::uint64_t tick_at = 0;
        Findings found;
        const types::Location at{first->from.x, first->from.y, first->from.z, 0.0F, 0.0F, true};
        const std::uint64_t base = join_and_stand(world, at, tick_at, found) - 113890;
        std::vector<std::pair<std::int32_t, std::int16_t>> pings;  // traced id, id
        std::size_t given = 0;
        auto events_until = [&](std::uint64_t ms) {
            for (; given < std::size(blows) && blows[given].given_ms <= ms; ++given) {
                advance_ticking(base + blows[given].given_ms, tick_at);
                const auto& [x, y, z] = blows[given].given;
                engine->register_knockback(steve, x, y, z);
                advance_ticking(base + blows[given].ping_ms, tick_at);
                pings.emplace_back(blows[given].traced_id,
                                   ping(blows[given].sent, base + blows[given].given_ms));
            }
        };
        bool second_came = false;
        types::Location stood = at;
        for (const TraceEntry& e : trace) {
            const auto* stall = std::get_if<TraceStall>(&e);
            if (const auto t = stall ? std::optional(stall->to_ms) : told_ms(e)) {
                events_until(*t);
                advance_ticking(base + *t, tick_at);
                if (c.stalls) tell_note(e, base);
                continue;
            }
            const TraceMove& m = std::get<TraceMove>(e);
            events_until(m.ms);
            advance_ticking(base + m.ms, tick_at);
            // The pings answered as the line's queues tell.
            std::erase_if(pings, [&](const auto& ping) {
                if (m.queues && std::ranges::any_of(
                                    m.queues->unanswered,
                                    [&](const TraceKnockback& k) { return k.id == ping.first; }))
                    return false;
                (void)engine->on_transaction_response(steve, ping.second, clock->load());
                second_came = second_came || ping.first == blows[1].traced_id;
                return true;
            });
            const bool stands = c.ignores_second && second_came;
            const Findings v = judged(world, stands ? stood : m.to, m.has_position && !stands);
            found.insert(found.end(), v.begin(), v.end());
            if (!stands) stood = m.to;
        }
        // The cheat stands on past the trace's end.
        for (int i = 0; c.ignores_second && i < 20; ++i) {
            advance_ticking(clock->load() + 50, tick_at);
            const Findings v = judged(world, stood, false);
            found.insert(found.end(), v.begin(), v.end());
        }
        EXPECT_TRUE(described(found).starts_with(c.first)) << c.name << "\n" << described(found);
        EXPECT_EQ(found.empty(), *c.first == 0) << c.name;
    }
}

// A fighting load bot stood in a pit, its sides stopping a blow's push along
// x and z. The server, starved, read nothing of him for 800 ms, meanwhile
// gave him a blow and wrote its velocity and ping. The burst read after the
// stall held his own jump, made by the backlog's ticks before the ping was
// written and fitting the jump a little better than the blow's lift, then
// his answer and the blow's flight from the jump's top, out of the pit. The
// jump took the blow still awaited and the flight was called Prediction.
// In the server's own stall a blow whose ping is unanswered is not taken by
// a move its player's own input fits better; with no stall of the server's
// the burst is the client's own and the jump takes it as before.
TEST_F(ReadLateTrace, AJumpBeforeAnUnansweredBlowInTheServersStallLeavesItAwaited) {
    const std::vector<TraceEntry> trace = kept_trace("jump_before_an_unheard_blow_in_stall.jsonl");
    ASSERT_EQ(trace.size(), 51U);
    const struct {
        const char* name;
        bool stalls;
        Shown flight;
        std::optional<CheckType> flagged;
    } cases[] = {
        {"the blow's flight from the jump's top", true, Shown::Taken, std::nullopt},
        {"no stall of the server's", false, Shown::Taken, CheckType::Fly},
        {"the blow ignored", true, Shown::Ignored, CheckType::Velocity},
        {"its lift without its push", true, Shown::LiftAlone, CheckType::Velocity},
        {"a fifth of its push", true, Shown::FifthOfPush, CheckType::Velocity},
        {"a jump as high as a second level of jump boost gives, without it", true,
         Shown::JumpBoosted, CheckType::Fly},
    };
    // The second blow comes as the jump's.
    const StalledBlow blows[] = {
        {{0.22711169231352968, 0.4, -0.3292723480866328},
         {0.227, 0.4, -0.32925, 0, false},
         104200,
         104458,
         -106,
         0},
        {{0.22815236918406404, 0.4, -0.32855212133799805},
         {0.228125, 0.4, -0.3285, 0, false},
         105125,
         105450,
         -107,
         0},
    };
    for (const auto& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(-8, 2, -2, 8, 3, 12, 16);
        world.set(-2, 3, 5, 0);
        advance(20000);
        const types::Location pit{-1.2999999999999996, 3.0, 5.3000000000000007, 0.0F, 0.0F, true};
        const Findings found = jump_before_stalled_blows(trace, world, pit, 104129, blows, c.stalls,
                                                         c.flight, 3.0, 0.2);
        if (c.flagged)
            EXPECT_FALSE(details(found, *c.flagged).empty()) << c.name << "\n" << described(found);
        else
            EXPECT_TRUE(found.empty()) << c.name << "\n" << described(found);
    }
}

// A fighting load bot stood in a pit dug one block deep, its side at x -8
// stopping a blow's push along x. The server, starved, gave him a blow and
// held its velocity and ping back in its writes for 1.4 s; the burst read
// after its stall held his own jump out of the pit, made by the backlog's
// ticks 1.4 s before the ping was written. The blow, its push stopped by
// the side and its lift overwritten by the jump's, fitted the jump at 0.006,
// his own input, just after his hits, at 0.016; the jump took the blow
// still awaited, the answer read soon after found it taken, and its flight,
// read 3.7 s later, was called Fly and Speed. A move the server knows was
// made before the ping was written does not take the blow where his own
// input fits it within the blow's tolerance of the blow's fit; with no stall
// of the server's the burst is the client's own and the jump takes it.
TEST_F(ReadLateTrace, AJumpTheBacklogShowsMadeBeforeTheBlowsPingWasWrittenLeavesItAwaited) {
    const std::vector<TraceEntry> trace = kept_trace("jump_in_a_pit_before_an_unheard_blow.jsonl");
    ASSERT_EQ(trace.size(), 155U);
    const struct {
        const char* name;
        bool stalls;
        Shown flight;
        std::optional<CheckType> flagged;
    } cases[] = {
        {"the blow's flight after the jump", true, Shown::Taken, std::nullopt},
        {"no stall of the server's", false, Shown::Taken, CheckType::Fly},
        {"the blow ignored", true, Shown::Ignored, CheckType::Velocity},
        {"its lift without its push", true, Shown::LiftAlone, CheckType::Velocity},
        {"a fifth of its push", true, Shown::FifthOfPush, CheckType::Velocity},
        {"a jump as high as jump boost gives, without it", true, Shown::JumpBoosted,
         CheckType::Fly},
    };
    // The second comes as the jump's; his answer to it, which no line shows,
    // left him 23 ms after the burst's last move, by his own record, and was
    // read before the server's next stall.
    const StalledBlow blows[] = {
        {{0.38431109764072857, 0.4, -0.1109278154034344},
         {0.38425, 0.4, -0.110875, 0, false},
         73086,
         73532,
         -55,
         0},
        {{0.38283312374286177, 0.4, -0.11592583562469015},
         {0.38275, 0.4, -0.115875, 0, false},
         74500,
         75941,
         -56,
         75986},
    };
    for (const auto& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        // The cells dug round the pit, as his record of the blocks under him shows.
        world.fill(-16, 2, -18, 0, 3, -4, 16);
        for (const auto& [x, z] :
             {std::pair{-9, -11}, {-9, -10}, {-10, -11}, {-10, -10}, {-11, -10}, {-8, -12}})
            world.set(x, 3, z, 0);
        advance(60000);
        const types::Location rim{-9.7707478137505106, 4.0, -9.8568606571518274, 0.0F, 0.0F, true};
        const Findings found = jump_before_stalled_blows(trace, world, rim, 71228, blows, c.stalls,
                                                         c.flight, 4.0, 0.1);
        if (c.flagged)
            EXPECT_FALSE(details(found, *c.flagged).empty()) << c.name << "\n" << described(found);
        else
            EXPECT_TRUE(found.empty()) << c.name << "\n" << described(found);
    }
}

// A fighting load bot was sent two like blows in one server tick, each with
// its ping, and took them as one in one tick. The server read its answer to
// the first ping just before a 2.9 s stall of its own, and the second after
// it, at the head of a burst: 2.9 s apart, both were expected, the flight
// took one and the other was FullAntiKB. With no move read between the two
// answers, across the server's stall, the earlier gives way to the later as
// for two answered together; with no stall of the server's, or with a move
// read between them, both are expected.
TEST_F(ReadLateTrace, TwoBlowsAnsweredAcrossTheServersStallAreTakenAsOne) {
    const std::vector<TraceEntry> trace = kept_trace("blows_answered_across_stall.jsonl");
    ASSERT_EQ(trace.size(), 60U);
    const struct {
        const char* name;
        bool stalls;
        bool move_between;  // a stand read between the two answers
        bool flagged;
    } cases[] = {
        {"answered across the server's stall", true, false, false},
        {"no stall of the server's", false, false, true},
        {"a move read between the answers", true, true, true},
    };
    for (const auto& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(0, 2, 0, 20, 2, 20, 16);
        advance(30000);  // the clock holds the stall's start, 8 s before the first move
        const TraceMove& first = join_at_first_move(trace);
        std::uint64_t tick_at = clock->load();
        const std::uint64_t base = clock->load() - first.ms + 50;
        std::string velocity;
        auto move = [&](const TraceMove& m) {
            advance_ticking(base + m.ms, tick_at);
            velocity += details(judged(world, m.to, m.has_position), CheckType::Velocity);
        };
        auto answer = [&](std::int32_t id) {
            (void)engine->on_transaction_response(steve, static_cast<std::int16_t>(id),
                                                  clock->load());
        };
        std::vector<std::int32_t> pings;
        for (int i = 0; i < 2; ++i) {
            engine->register_knockback(steve, 0.3564598457879499, 0.4, -0.18148382390954562);
            pings.push_back(ping(tx::Velocity{0.356375, 0.4, -0.181375, 0, false}));
        }
        const TraceMove* before_gap = nullptr;
        for (const TraceEntry& e : trace)
            if (std::holds_alternative<TraceStall>(e))
                break;
            else
                before_gap = &std::get<TraceMove>(e);
        ASSERT_NE(before_gap, nullptr);
        bool burst = false;
        for (const TraceEntry& e : trace) {
            if (const auto* s = std::get_if<TraceStall>(&e)) {
                if (c.stalls) engine->note_server_stall(steve, base + s->from_ms, base + s->to_ms);
                burst = true;
                continue;
            }
            const TraceMove& m = std::get<TraceMove>(e);
            if (burst && !pings.empty()) {
                advance_ticking(base + m.ms, tick_at);
                answer(pings.back());
                pings.clear();
            }
            move(m);
            if (&m == before_gap) {
                answer(pings.front());
                if (c.move_between) move(m);
            }
        }
        EXPECT_EQ(!velocity.empty(), c.flagged) << c.name << "\n" << velocity;
    }
}

// A fighting load bot stood against a wall block when a blow came, its ping
// written 212 ms after it was given; it took the blow on its next tick, the
// wall stopping the push along x. 180 ms after the ping went out another
// player's break of the wall was read, its news to the bot written after
// the ping. The server, starved, read the bot's move 3.86 s after the one
// before it, in its own stall: the break was older than the records' life
// with at most 1.5 s of holding back, the record was gone, and the stop was
// HorizontalAntiKB. Broken after the blow was given, its news went out
// behind the ping, and still stops it. Broken before the blow was given,
// with no stall of the server's, or with no wall at all, the stand against
// the blow is found.
TEST_F(ReadLateTrace, AWallBrokenAfterTheMoveTheServersStallHeldBackStillStopsIt) {
    const struct {
        const char* name;
        bool stall_told;
        std::optional<std::uint64_t> broken_ms;  // none: no wall there at all
        bool flagged;
    } cases[] = {
        {"broken after the move, read in the server's backlog", true, 18458, false},
        {"no stall of the server's", false, 18458, true},
        {"broken after the blow was given, before its ping went out", true, 18200, false},
        {"broken before the blow was given", true, 18050, true},
        {"no wall at all", true, std::nullopt, true},
    };
    const types::Location spot{10.3, 3.0, 1.7, -423.089661F, 11.1571274F, true};
    const types::BlockPos wall{9, 3, 1};
    for (const auto& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(6, 2, -2, 14, 2, 6, 16);
        if (c.broken_ms) world.set(wall.x, wall.y, wall.z, 16);
        advance(20000);
        engine->on_player_join(steve, "Steve", "dz_lobby", spot, 0);
        tick(10);
        std::uint64_t tick_at = clock->load();
        const std::uint64_t base = clock->load() - 17000;  // trace time 17000 is now
        std::string velocity;
        auto move = [&](const types::Location& to, bool has_position) {
            velocity += details(judged(world, to, has_position), CheckType::Velocity);
        };
        auto at = [&](std::uint64_t ms) { advance_ticking(base + ms, tick_at); };
        while (clock->load() + 50 <= base + 18066) {
            at(clock->load() - base + 50);
            move(spot, false);
        }
        auto break_wall = [&] {
            at(*c.broken_ms);
            world.set(wall.x, wall.y, wall.z, 0);
            const BlockBreak b{wall, 16};
            engine->record_recent_block_breaks_at("dz_lobby", std::span(&b, 1), clock->load());
        };
        if (c.broken_ms && *c.broken_ms < 18066) break_wall();
        at(18066);
        engine->register_knockback(steve, -0.39902343338521806, 0.4, -0.027933843442542503);
        const bool before_ping = c.broken_ms && *c.broken_ms < 18278;
        if (before_ping && *c.broken_ms >= 18066) break_wall();
        at(18278);
        move(spot, false);
        // The stall was told as it went on, with each read of the player.
        if (c.stall_told) engine->note_server_stall(steve, base + 9121, clock->load());
        const std::int16_t blow = ping(tx::Velocity{-0.399, 0.4, -0.027875, 0, false});
        if (c.broken_ms && !before_ping) break_wall();
        at(22138);
        if (c.stall_told) engine->note_server_stall(steve, base + 9121, clock->load());
        (void)engine->on_transaction_response(steve, blow, clock->load());
        move({10.3, 3.4, 1.6721250000000003, -422.796051F, 11.1571274F, false}, true);
        move({10.3, 3.7136000061035155, 1.656905248232186, -422.502441F, 19.3781624F, false}, true);
        EXPECT_EQ(!velocity.empty(), c.flagged) << c.name << "\n" << velocity;
    }
}

// A fighting load bot stood in a corner of two wall blocks when a blow came.
// 310 ms later another player's break of the wall on its -z side was read,
// its news queued to the bot behind the blow's velocity; the server, starved,
// wrote the velocity and its ping 650 ms after the blow was given, and the
// news of the break in its next write. The bot took the blow with both walls
// stopping it, then heard of the break. The server read that move 1.75 s
// later, in its own stall, with the ping's answer before it: written after
// the break, the ping was taken as proof the bot had heard of it, and the
// stop was HorizontalAntiKB. Broken before the blow was given, after a ping
// written after the break that was answered too, with no stall of the
// server's, or with no wall there at all, the stop is found.
TEST_F(ReadLateTrace, AWallBrokenAfterABlowWasGivenStopsItTillAPingAfterTheBreakIsAnswered) {
    const struct {
        const char* name;
        bool stall_told;
        std::optional<std::uint64_t> broken_ms;  // none: no wall there at all
        bool pinged_after;  // a ping written after the break, answered before the
                            // move
        bool flagged;
    } cases[] = {
        {"broken after the blow was given, before its ping went out", true, 27417, false, false},
        {"no stall of the server's", false, 27417, false, true},
        {"broken before the blow was given", true, 27000, false, true},
        {"a ping written after the break answered too", true, 27417, true, true},
        {"no wall at all", true, std::nullopt, false, true},
    };
    const types::Location spot{-12.7, 3.0, 1.3, 238.278549F, -45.5045776F, true};
    const types::BlockPos wall{-13, 3, 0};
    // The first moves read after the gap: the blow's rise, both walls stopping
    // it.
    const types::Location rise[] = {
        {-12.7, 3.4, 1.3, 230.00499F, -36.5218544F, false},
        {-12.7, 3.7136000061035155, 1.3, 222.204208F, -28.7210693F, false},
        {-12.7, 3.9425280165405274, 1.3, 214.403427F, -20.9202843F, false},
        {-12.7, 4.0884774696093755, 1.3, 206.484451F, -13.0013065F, false},
        {-12.7, 4.153107934874733, 1.3, 198.447281F, -4.96413469F, false},
    };
    for (const auto& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(-18, 2, -4, -8, 2, 6, 16);
        world.set(-14, 3, 1, 16);
        if (c.broken_ms) world.set(wall.x, wall.y, wall.z, 16);
        advance(30000);
        engine->on_player_join(steve, "Steve", "dz_lobby", spot, 0);
        tick(10);
        std::uint64_t tick_at = clock->load();
        const std::uint64_t base = clock->load() - 26000;  // trace time 26000 is now
        std::string velocity;
        auto move = [&](const types::Location& to, bool has_position) {
            velocity += details(judged(world, to, has_position), CheckType::Velocity);
        };
        auto at = [&](std::uint64_t ms) { advance_ticking(base + ms, tick_at); };
        auto told = [&] {
            if (c.stall_told) engine->note_server_stall(steve, base + 2883, clock->load());
        };
        auto break_wall = [&] {
            at(*c.broken_ms);
            world.set(wall.x, wall.y, wall.z, 0);
            const BlockBreak b{wall, 16};
            engine->record_recent_block_breaks_at("dz_lobby", std::span(&b, 1), clock->load());
        };
        const bool before_blow = c.broken_ms && *c.broken_ms < 27107;
        bool broken = false;
        while (clock->load() + 50 <= base + 27107) {
            if (before_blow && !broken && clock->load() + 50 > base + *c.broken_ms) {
                break_wall();
                broken = true;
            }
            at(clock->load() - base + 50);
            move(spot, false);
        }
        at(27107);
        engine->register_knockback(steve, -0.32739185429638856, 0.4, -0.22981421570558311);
        if (c.broken_ms && !before_blow) break_wall();
        // The turn that read the backlog before the gap wrote the blow after it.
        at(27756);
        told();
        const std::int16_t blow = ping(tx::Velocity{-0.327375, 0.4, -0.22975, 0, false});
        for (std::uint64_t ms = 27756; ms <= 27799; ms += 11) {
            at(ms);
            move(spot, false);
        }
        std::optional<std::int16_t> later;
        if (c.pinged_after) {
            at(27800);
            later = ping(tx::Marker{});
        }
        at(27818);
        engine->register_knockback(steve, -0.33928321146314966, 0.4, -0.21186529309741053);
        at(29545);
        told();
        (void)engine->on_transaction_response(steve, blow, clock->load());
        if (later) (void)engine->on_transaction_response(steve, *later, clock->load());
        (void)ping(tx::Velocity{-0.33925, 0.4, -0.21175, 0, false});
        for (const types::Location& to : rise) move(to, true);
        EXPECT_EQ(!velocity.empty(), c.flagged) << c.name << "\n" << velocity;
    }
}

// A fighting load bot stood on the last block of a dug floor when a blow
// came, while the server, starved, read nothing of its from 22884 ms to
// 26946 ms. Another player had dug that block and put dirt back, and a
// third broke the dirt; the first two changes went to the bot with the
// blow's ping, the break after it. The bot took the blow from the ground,
// with the ground's friction after it, as it still saw the block. The burst
// read after the stall began with its last stand: with both changes undone
// the block was gone again, the view with the placement heard and the break
// not fitted no closer, the air was kept, and the blow's next ticks went by
// the air's friction and were called Speed h=0.218. Broken before a ping
// the bot answered, with no stall of the server's, or with no block there
// at all, the stand is in the air.
TEST_F(ReadLateTrace, AStandOnABlockBrokenInTheServersStallTakesTheBlowFromTheGround) {
    const struct {
        const char* name;
        bool stall_told;
        std::optional<std::uint64_t> broken_ms;  // none: no block there at all
        bool flagged;
    } cases[] = {
        {"broken in the server's stall", true, 24500, false},
        {"no stall of the server's", false, 24500, true},
        {"broken before a ping the bot answered", true, 17000, true},
        {"no block there at all", true, std::nullopt, true},
    };
    const types::Location spot{9.9127773298515862, 4.0,         3.0829388338318555,
                               158.333527F,        9.45274353F, true};
    const types::BlockPos under{10, 3, 2};
    // The blow's rise as the bot sent it, the ground's friction after its first
    // tick.
    const types::Location rise[] = {
        {10.062652329851584, 4.4, 3.4536888338318557, 165.029221F, 12.3082609F, false},
        {10.14448408935656, 4.713600006103516, 3.6561183573445772, 171.62645F, 19.0039577F, false},
        {10.218950992652207, 4.942528016540528, 3.840329229050079, 178.223679F, 25.8965874F, false},
        {10.286715876604223, 5.088477469609376, 4.007961127133208, 185.017838F, 32.6907501F, false},
        {10.348381922777758, 5.1531079348747335, 4.160506158785177, 191.910461F, 39.4849129F,
         false},
        {10.404498026412934, 5.138045790541633, 4.299322141589121, 198.015366F, 42.4388962F, false},
    };
    for (const auto& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(6, 3, -2, 14, 3, 8, 16);
        for (const types::BlockPos& dug :
             {types::BlockPos{9, 3, 2}, types::BlockPos{9, 3, 3}, types::BlockPos{10, 3, 3}})
            world.set(dug.x, dug.y, dug.z, 0);
        if (!c.broken_ms) world.set(under.x, under.y, under.z, 0);
        advance(20000);
        engine->on_player_join(steve, "Steve", "dz_lobby", spot, 0);
        tick(10);
        std::uint64_t tick_at = clock->load();
        const std::uint64_t base = clock->load() - 15000;  // trace time 15000 is now
        Findings found;
        auto move = judging(world, found);
        auto at = [&](std::uint64_t ms) { advance_ticking(base + ms, tick_at); };
        bool broken = false, filled = false;
        auto break_under = [&] {
            at(*c.broken_ms);
            broken = true;
            world.set(under.x, under.y, under.z, 0);
            const BlockBreak b{under, 16};
            engine->record_recent_block_breaks_at("dz_lobby", std::span(&b, 1), clock->load());
        };
        // Another player had dug the grass there and put dirt back, unheard too.
        auto dig_and_fill = [&] {
            at(21000);
            const BlockBreak grass{under, 32};
            engine->record_recent_block_breaks_at("dz_lobby", std::span(&grass, 1), clock->load());
            at(22000);
            engine->record_recent_block_places_at("dz_lobby", std::span(&under, 1), clock->load());
        };
        std::optional<std::int16_t> heard;
        while (clock->load() + 50 <= base + 22884) {
            if (c.broken_ms && !broken && clock->load() + 50 > base + *c.broken_ms) break_under();
            if (c.broken_ms && !broken && clock->load() + 50 > base + 21000 && !filled) {
                dig_and_fill();
                filled = true;
            }
            if (!heard && clock->load() + 50 > base + 18238) heard = ping(tx::Marker{});
            if (heard && clock->load() + 50 > base + 20026) {
                (void)engine->on_transaction_response(steve, *heard, clock->load() + 50);
                heard = std::int16_t{0};
            }
            at(clock->load() - base + 50);
            move(spot, false);
        }
        at(22340);
        engine->register_knockback(steve, 0.14988808811725146, 0.4, 0.37085517529158885);
        at(22851);
        const std::int16_t blow = ping(tx::Velocity{0.149875, 0.4, 0.37075, 0, false});
        if (c.broken_ms && !broken) break_under();
        at(26707);
        engine->register_knockback(steve, -0.30478838824079241, 0.4, 0.25904447184524126);
        at(26946);
        if (c.stall_told) engine->note_server_stall(steve, base + 15599, clock->load());
        move(spot, false);
        (void)engine->on_transaction_response(steve, blow, clock->load());
        for (const types::Location& to : rise) move(to, true);
        EXPECT_EQ(!found.empty(), c.flagged) << c.name << "\n" << described(found);
    }
}

// A fighting load bot stood in a hole beside two wall blocks, read last at
// 22939 ms by a starved server that then served it nothing till 26359 ms
// (its stall on the bot told from 15543 ms). A blow was given at 23222 ms, a
// keep-alive queued at 23900 ms, then two other players' breaks of the wall.
// The server wrote them all at 26359 ms: the velocity and its ping, the
// keep-alive and its ping, then the breaks' news. The bot, its backlog read
// by then, took the blow against the wall still there for it and answered
// both pings. Taken as sent when it was written, the keep-alive's ping was
// proof the bot had heard of the breaks, and the stop was HorizontalAntiKB.
// Broken before the keep-alive was queued, with no stall of the server's, or
// with no wall at all, the stop is found. So it goes with no keep-alive but a
// second blow given at 25000 ms, whose velocity and ping were written after
// the first's: the first blow's ping bounds the news by its own queued time.
TEST_F(ReadLateTrace,
       AWallBrokenAfterAKeepAliveWasQueuedStopsABlowTillItsLateWrittenPingIsAnswered) {
    const struct {
        const char* name;
        bool stall_told;
        std::optional<std::uint64_t> broken_ms;  // none: no wall there at all
        bool queue_told;                         // the queued times of what the pings follow told
        bool second_blow;                        // and no keep-alive
        bool flagged;
    } cases[] = {
        {"broken after the keep-alive was queued", true, 24300, true, false, false},
        {"the same, the keep-alive's queued time untold", true, 24300, false, false, true},
        {"no stall of the server's", false, 24300, true, false, true},
        {"broken before the keep-alive was queued", true, 23500, true, false, true},
        {"no wall at all", true, std::nullopt, true, false, true},
        {"a second blow given before the first was written", true, 24300, true, true, false},
        {"the same, the first blow's queued time untold", true, 24300, false, true, true},
        {"a second blow, no stall of the server's", false, 24300, true, true, true},
        {"a second blow, no wall at all", true, std::nullopt, true, true, true},
    };
    const types::Location spot{6.7, 3.0, 3.1609364882345581, 134.0F, 12.0F, true};
    const types::BlockPos walls[] = {{7, 3, 2}, {7, 3, 3}};
    // The blow's first two ticks, the wall stopping it.
    const types::Location rise[] = {
        {6.7, 3.36, 2.9389364882345577, 139.514069F, 13.456913F, false},
        {6.7, 3.6344000053405758, 2.8177244741554643, 145.0F, 13.2F, false},
    };
    for (const auto& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(0, 2, -2, 12, 3, 8, 16);
        world.set(6, 3, 2, 0);
        world.set(6, 3, 3, 0);
        if (!c.broken_ms)
            for (const types::BlockPos& w : walls) world.set(w.x, w.y, w.z, 0);
        advance(30000);
        engine->on_player_join(steve, "Steve", "dz_lobby", spot, 0);
        tick(10);
        std::uint64_t tick_at = clock->load();
        const std::uint64_t base = clock->load() - 20000;  // trace time 20000 is now
        std::string velocity;
        auto move = [&](const types::Location& to, bool has_position) {
            velocity += details(judged(world, to, has_position), CheckType::Velocity);
        };
        auto at = [&](std::uint64_t ms) { advance_ticking(base + ms, tick_at); };
        // Its pings answered as they came till the gap.
        // Not an optional: g++ 12 warns its id may be unset.
        std::int16_t earlier = 0;
        bool earlier_open = false;
        while (clock->load() + 50 <= base + 22939) {
            at(clock->load() - base + 50);
            if (earlier_open && clock->load() >= base + 22850) {
                (void)engine->on_transaction_response(steve, earlier, clock->load());
                earlier_open = false;
            }
            if (clock->load() >= base + 22800 && clock->load() < base + 22850) {
                earlier = ping(tx::Marker{});
                earlier_open = true;
            }
            move(spot, false);
        }
        auto break_walls = [&] {
            for (std::size_t i = 0; i < std::size(walls); ++i) {
                at(*c.broken_ms + 300 * i);
                world.set(walls[i].x, walls[i].y, walls[i].z, 0);
                const BlockBreak b{walls[i], 32};
                engine->record_recent_block_breaks_at("dz_lobby", std::span(&b, 1), clock->load());
            }
        };
        const bool before_keepalive = c.broken_ms && *c.broken_ms < 23900;
        if (before_keepalive) break_walls();
        at(23222);
        engine->register_knockback(steve, 0.3326922191292699, 0.36, -0.2220718066996392);
        if (c.broken_ms && !before_keepalive) break_walls();
        if (c.second_blow) {
            at(25000);
            engine->register_knockback(steve, -0.2950871, 0.36, 0.2841932);
        }
        at(26359);
        const std::int16_t blow =
            ping(tx::Velocity{0.332625, 0.36, -0.222, 0, false}, c.queue_told ? base + 23222 : 0);
        // The second blow's ping is answered after the moves replayed.
        const std::int16_t keepalive = c.second_blow
                                           ? ping(tx::Velocity{-0.295, 0.36, 0.284125, 0, false},
                                                  c.queue_told ? base + 25000 : 0)
                                           : ping(tx::Marker{}, c.queue_told ? base + 23900 : 0);
        if (!c.second_blow) engine->mark_keepalive_pair_tx(steve, keepalive);
        at(26360);
        if (c.stall_told) engine->note_server_stall(steve, base + 15543, clock->load());
        // The backlog of the gap: the bot stood, turning.
        for (int i = 0; i < 60; ++i) {
            at(26360 + static_cast<std::uint64_t>(i) / 2);
            types::Location turned = spot;
            turned.yaw += static_cast<float>(i);
            move(turned, false);
        }
        at(26388);
        (void)engine->on_transaction_response(steve, blow, clock->load());
        if (!c.second_blow) (void)engine->on_transaction_response(steve, keepalive, clock->load());
        for (const types::Location& to : rise) move(to, true);
        EXPECT_EQ(!velocity.empty(), c.flagged) << c.name << "\n" << velocity;
    }
}

// A starved server wrote a fair load bot standing in a pit a ping, read one
// more of his moves and then nothing of him for 18.1 s: the answer waited
// in his socket behind the moves he had made before the ping reached him,
// and the one move read after the gap was called TransactionFreeze
// age=18227ms. It read nothing more of him for 13.4 s after that move. The
// gaps the server's own stall explains do not count against the answer, up
// to 30 s of them; the client's own silence, and a ping left unanswered for
// 18 s of reads after the stall, are found.
TEST_F(ReadLateTrace, APingWhoseAnswerTheServersStallHeldBackIsNotFrozen) {
    enum class Answer { InBurst, AfterSecondGap, Never };
    const struct {
        const char* name;
        bool stalls;
        Answer answer;
        bool flagged;
    } cases[] = {
        {"answered in the burst after the server's stall", true, Answer::InBurst, false},
        {"answered after its second stall", true, Answer::AfterSecondGap, false},
        {"the client's own silence", false, Answer::InBurst, true},
        {"never answered after the server's stall", true, Answer::Never, true},
    };
    const types::Location spot{-4.716411437260046, 3.0, -4.300000000000001, 37.6F, 12.1F, true};
    for (const auto& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(-9, 2, -9, 0, 2, 0, 16);
        advance(20000);  // the clock holds the stall's start
        std::uint64_t tick_at = 0;
        Findings found;
        (void)join_and_stand(world, spot, tick_at, found);
        int sent = 0;
        // The idle move the 1.8 client sends, its position once a second.
        auto stand = [&] {
            const Findings v = judged(world, spot, ++sent % 20 == 0);
            found.insert(found.end(), v.begin(), v.end());
        };
        auto paced = [&](int n) {
            for (int i = 0; i < n; ++i) {
                advance_ticking(clock->load() + 50, tick_at);
                stand();
            }
        };
        paced(30);
        const std::int16_t id = ping(tx::Marker{});
        advance_ticking(clock->load() + 1, tick_at);
        stand();
        const std::uint64_t last_read = clock->load();
        auto gap_to = [&](std::uint64_t at) {
            advance_ticking(last_read + at, tick_at);
            if (c.stalls) engine->note_server_stall(steve, last_read - 9030, clock->load());
        };
        gap_to(18226);
        stand();
        if (c.answer == Answer::AfterSecondGap) {
            gap_to(31653);
            stand();
        }
        if (c.answer != Answer::Never) engine->on_transaction_response(steve, id, clock->load());
        for (int i = 0; i < 10; ++i) stand();
        paced(400);
        const std::string freeze = details(found, CheckType::BadPackets);
        if (c.flagged)
            EXPECT_NE(freeze.find("TransactionFreeze"), std::string::npos) << c.name << "\n"
                                                                           << freeze;
        else
            EXPECT_TRUE(found.empty()) << c.name << "\n" << described(found);
    }
}

// Replays of moves the server, starved, read many seconds after they were
// made, with the world's block changes and the player's pings and answers
// at the server's times, as the live run had them.
class ReadFarBehind : public ReadLateTrace {
protected:
    // Where the floor the traces' bots stand on ends.
    std::int32_t floor_top = 4;
    struct Change {
        types::BlockPos at;
        std::uint64_t ms;  // on the trace's clock
        bool placed;       // else broken
        bool own = false;  // placed by the player, against the cell's -z face
    };
    struct Ping {
        std::uint64_t sent_ms, answered_ms;  // on the trace's clock
        // The blow's velocity the ping follows, if any.
        std::optional<std::array<double, 3>> velocity = std::nullopt;
    };
    struct Blow {
        std::uint64_t ms;  // given, on the trace's clock
        double x, y, z;
    };
    // The findings of the moves read from `judged_from` on. An answer read in
    // the same millisecond as a move is read after it; `after` runs after
    // each move, as the server did after judging it.
    Findings replay(const std::vector<TraceEntry>& entries, bool stalls,
                    std::span<const Change> changes, std::span<const Ping> pings,
                    std::uint64_t judged_from,
                    const std::function<void(const TraceMove&)>& after = {},
                    std::span<const Blow> blows = {}) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(-20, 0, -20, 20, floor_top - 1, 20, 16);
        // The clock holds the trace's first times.
        for (const TraceEntry& e : entries)
            if (const auto* m = std::get_if<TraceMove>(&e)) {
                advance(m->ms);
                break;
            }
        const TraceMove& first = join_at_first_move(entries);
        std::uint64_t tick_at = clock->load();
        const std::uint64_t base = clock->load() - first.ms + 50;
        struct Event {
            std::uint64_t ms;
            int kind;  // 0 a change, 1 a ping written, 2 its answer, 3 a blow
            std::size_t index;
        };
        std::vector<Event> events;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            if (base + changes[i].ms > clock->load()) {
                events.push_back({changes[i].ms, 0, i});
                continue;
            }
            const auto& at = changes[i].at;
            world.set(at.x, at.y, at.z, changes[i].placed ? 48 : 0);
        }
        for (std::size_t i = 0; i < pings.size(); ++i) {
            events.push_back({std::max(pings[i].sent_ms, first.ms - 50), 1, i});
            events.push_back({std::max(pings[i].answered_ms, first.ms - 50), 2, i});
        }
        for (std::size_t i = 0; i < blows.size(); ++i) events.push_back({blows[i].ms, 3, i});
        std::ranges::stable_sort(events, {}, &Event::ms);
        std::vector<std::int16_t> ids(pings.size(), 0);
        std::size_t next = 0;
        auto happen = [&](const Event& e) {
            advance_ticking(std::max(clock->load(), base + e.ms), tick_at);
            if (e.kind == 1) {
                ids[e.index] = engine->next_transaction_id(steve).value_or(0);
                const auto& v = pings[e.index].velocity;
                engine->record_outbound_transaction(
                    steve, ids[e.index],
                    v ? TxEvent{tx::Velocity{(*v)[0], (*v)[1], (*v)[2], 0, false}}
                      : TxEvent{tx::Marker{}});
            } else if (e.kind == 3) {
                engine->register_knockback(steve, blows[e.index].x, blows[e.index].y,
                                           blows[e.index].z);
            } else if (e.kind == 2) {
                (void)engine->on_transaction_response(steve, ids[e.index], clock->load());
            } else {
                const Change& c = changes[e.index];
                if (c.own)
                    (void)engine->check_block_place_with_cursor_no_record(
                        steve, "dz_lobby", c.at, 2, false, std::nullopt, world, clock->load());
                world.set(c.at.x, c.at.y, c.at.z, c.placed ? 48 : 0);
                if (c.placed) {
                    engine->record_recent_block_places_at("dz_lobby", std::span(&c.at, 1),
                                                          clock->load());
                } else {
                    const BlockBreak b{c.at, 16};
                    engine->record_recent_block_breaks_at("dz_lobby", std::span(&b, 1),
                                                          clock->load());
                }
            }
        };
        // What happened before `ms`, and, `at_too`, at `ms` but an answer.
        auto happen_until = [&](std::uint64_t ms, bool at_too) {
            for (; next < events.size() &&
                   (events[next].ms < ms ||
                    (at_too && events[next].ms == ms && events[next].kind != 2));
                 ++next)
                happen(events[next]);
        };
        Findings found;
        for (const TraceEntry& e : entries) {
            if (const auto* s = std::get_if<TraceStall>(&e)) {
                if (stalls) engine->note_server_stall(steve, base + s->from_ms, base + s->to_ms);
                continue;
            }
            if (const auto told = told_ms(e)) {
                happen_until(*told, false);
                advance_ticking(base + *told, tick_at);
                if (stalls) tell_note(e, base);
                continue;
            }
            // A hit's line replays on its own.
            if (std::holds_alternative<TraceHit>(e)) continue;
            const TraceMove& m = std::get<TraceMove>(e);
            happen_until(m.ms, true);
            advance_ticking(base + m.ms, tick_at);
            const Findings v = judged(world, m.to, m.has_position);
            if (m.ms >= judged_from) found.insert(found.end(), v.begin(), v.end());
            if (after) after(m);
        }
        return found;
    }
    static bool any_of(const Findings& found, std::initializer_list<CheckType> checks) {
        return std::ranges::any_of(found, [&](const CheckViolation& v) {
            return std::ranges::find(checks, v.check) != checks.end();
        });
    }
    // A cheat's case finds one of `checks`; a fair one finds nothing at all.
    static void expect_verdict(const Findings& found, std::initializer_list<CheckType> checks,
                               bool flagged, const char* name) {
        EXPECT_EQ(any_of(found, checks), flagged) << name << "\n" << described(found);
        if (!flagged) {
            EXPECT_TRUE(found.empty()) << name << "\n" << described(found);
        }
    }
};

// A fighting load bot stood still on a floor block another player broke
// while the server, starved, read nothing of the bot's for 4.85 s. The break
// came after the newest ping the bot had answered, so the stand, read with
// the rest of the backlog 4.65 s after the break, may have been made before
// the bot heard of it; the break was past the records' life then, and the
// stand was called NoFall and Hover. With no stall of the server's (the
// client's own silence), with a ping written after the break answered before
// the stand, or with the floor broken before the newest answered ping went
// out, the same stand is still found.
TEST_F(ReadFarBehind, AStandOnAFloorBrokenAfterTheNewestAnsweredPingIsNoNoFall) {
    const std::vector<TraceEntry> entries = kept_trace("stand_read_far_behind.jsonl");
    ASSERT_FALSE(entries.empty());
    const std::vector<Change> live = {
        {{-2, 3, -6}, 7066, false}, {{-1, 3, -5}, 10400, false}, {{1, 3, -5}, 10598, false},
        {{-2, 3, -6}, 10712, true}, {{1, 3, -7}, 11108, false},  {{1, 3, -5}, 11982, true},
        {{0, 3, -5}, 12011, false}, {{-2, 3, -7}, 12332, false}, {{0, 3, -6}, 12600, false},
        {{0, 3, -4}, 13051, false}, {{-3, 3, -7}, 13309, false}, {{-1, 3, -6}, 13357, false},
        {{0, 3, -3}, 13455, false}, {{-1, 3, -7}, 13932, false}, {{-2, 3, -6}, 14959, false},
        {{1, 3, -7}, 15724, true},  {{1, 3, -5}, 15735, false},  {{-1, 3, -3}, 17028, false},
        {{1, 3, -5}, 18252, true},  {{1, 3, -6}, 18490, false},  {{1, 3, -7}, 18651, false},
    };
    const std::vector<Ping> answered = {
        {7575, 7768},   {10121, 10461}, {12108, 12145}, {14576, 14755},
        {16410, 19607}, {16410, 19607}, {19606, 19607},
    };
    const struct {
        const char* name;
        bool stalls;
        std::uint64_t broken_ms;  // the floor block under the bot
        bool ping_after_break;    // one written after it answered before the stand
        bool flagged;
    } cases[] = {
        {"read far behind in the server's backlog", true, 14959, false, false},
        {"no stall of the server's", false, 14959, false, true},
        {"a ping written after the break answered", true, 14959, true, true},
        {"broken before the newest answered ping went out", true, 14500, false, true},
    };
    for (const auto& c : cases) {
        std::vector<Change> changes = live;
        changes[14].ms = c.broken_ms;
        std::vector<Ping> pings = answered;
        if (c.ping_after_break) pings.insert(pings.begin() + 4, Ping{15000, 15100});
        const Findings found = replay(entries, c.stalls, changes, pings, 19606);
        expect_verdict(found, {CheckType::NoFall, CheckType::Fly}, c.flagged, c.name);
    }
}

// A fighting load bot walked along the edge of two floor blocks other
// players broke after it had answered its newest ping, which the server had
// written just before it stopped reading the bot for 6.8 s. The answer came
// at the head of the backlog, its round trip past the cap, so the ping was
// taken as written 1.7 s later than it was, after the first break; the walk
// read 5.2 s after that break was called NoFall and Hover. With no stall of
// the server's, with a ping written after the breaks answered before the
// walk, or with the first break before that newest ping went out, the walk
// is still found.
TEST_F(ReadFarBehind, AWalkOverFloorsBrokenAfterAPingAnsweredPastTheCappedRoundTripIsNoNoFall) {
    const std::vector<TraceEntry> entries = kept_trace("walk_read_far_behind.jsonl");
    ASSERT_FALSE(entries.empty());
    const std::vector<Change> live = {
        {{12, 3, -1}, 6409, false},  {{12, 3, 0}, 7919, false},   {{12, 3, 2}, 8689, false},
        {{10, 3, -2}, 9028, false},  {{12, 3, -1}, 9755, true},   {{12, 3, 0}, 9909, true},
        {{12, 3, -2}, 10647, false}, {{12, 3, -1}, 11617, false}, {{10, 3, -1}, 12143, false},
        {{12, 3, 0}, 12292, false},  {{12, 3, 1}, 12405, false},  {{9, 3, -2}, 13075, false},
        {{11, 3, -1}, 13140, false}, {{12, 3, 2}, 13138, true},   {{9, 3, -1}, 13761, false},
        {{10, 3, 1}, 15804, false},  {{10, 3, 2}, 15961, false},  {{10, 3, 2}, 15997, true},
        {{8, 3, -1}, 17539, false},  {{10, 3, 1}, 17548, true},   {{11, 3, 1}, 18319, false},
        {{12, 3, 2}, 19500, false},  {{8, 3, -1}, 20328, true},   {{9, 3, 2}, 20798, false},
        {{10, 3, 2}, 21053, false},  {{10, 3, 0}, 21949, false},  {{9, 3, 0}, 23248, false},
        {{11, 3, 2}, 24037, false},  {{9, 3, 2}, 24077, true},
    };
    const std::vector<Ping> answered = {
        {17540, 20327}, {17540, 20327}, {20327, 27117}, {22040, 27123}, {22040, 27123},
    };
    const struct {
        const char* name;
        bool stalls;
        std::uint64_t broken_ms;  // the first of the two blocks walked over
        bool ping_after_breaks;   // one written after them answered before the walk
        bool flagged;
    } cases[] = {
        {"read far behind in the server's backlog", true, 21949, false, false},
        {"no stall of the server's", false, 21949, false, true},
        {"a ping written after the breaks answered", true, 21949, true, true},
        {"broken before the newest answered ping went out", true, 20200, false, true},
    };
    for (const auto& c : cases) {
        std::vector<Change> changes = live;
        changes[25].ms = c.broken_ms;
        std::ranges::stable_sort(changes, {}, &Change::ms);
        std::vector<Ping> pings = answered;
        if (c.ping_after_breaks) pings.insert(pings.begin() + 3, Ping{24000, 27000});
        const Findings found = replay(entries, c.stalls, changes, pings, 27117);
        expect_verdict(found, {CheckType::NoFall, CheckType::Fly}, c.flagged, c.name);
    }
}

// A fighting load bot stepped off a floor edge into a cell it had been told
// was dug out; another player had placed a block there after the newest
// ping the bot had answered. The server, starved, read the step 6.1 s
// later, 5.6 s after the placement, and called the fall into the cell a
// Phase. With no stall of the server's, with a ping written after the
// placement answered before the fall, or with the block placed before the
// newest answered ping went out, the fall into it is still found.
TEST_F(ReadFarBehind, AFallIntoACellAnotherPlayerFilledAfterTheNewestAnsweredPingIsNoPhase) {
    const std::vector<TraceEntry> entries = kept_trace("fall_read_far_behind.jsonl");
    ASSERT_FALSE(entries.empty());
    const std::vector<Change> live = {
        {{9, 3, 9}, 8638, false},    {{8, 3, 9}, 11050, false},   {{8, 3, 10}, 11290, false},
        {{9, 3, 8}, 12308, false},   {{8, 3, 8}, 13350, false},   {{11, 3, 9}, 13976, false},
        {{9, 3, 10}, 15446, false},  {{9, 3, 11}, 15812, false},  {{12, 3, 8}, 15823, false},
        {{11, 3, 9}, 17553, true},   {{9, 3, 10}, 17654, true},   {{12, 3, 8}, 17744, true},
        {{9, 3, 11}, 18348, true},   {{11, 3, 10}, 19394, false}, {{10, 3, 9}, 20961, false},
        {{11, 3, 10}, 21501, true},  {{8, 3, 12}, 22761, false},  {{8, 3, 12}, 22798, true},
        {{13, 3, 9}, 22894, false},  {{13, 3, 9}, 22937, true},   {{12, 3, 11}, 23497, false},
        {{11, 3, 11}, 24225, false}, {{8, 3, 12}, 26938, false},
    };
    const std::vector<Ping> answered = {
        {15106, 15229}, {17165, 17167}, {17166, 20959}, {18037, 20960},
        {19751, 20962}, {20959, 27060}, {27047, 27063},
    };
    const struct {
        const char* name;
        bool stalls;
        std::uint64_t placed_ms;  // the block in the cell fallen into
        bool ping_after_place;    // one written after it answered before the fall
        bool flagged;
    } cases[] = {
        {"read far behind in the server's backlog", true, 21501, false, false},
        {"no stall of the server's", false, 21501, false, true},
        {"a ping written after the placement answered", true, 21501, true, true},
        {"placed before the newest answered ping went out", true, 20900, false, true},
    };
    for (const auto& c : cases) {
        std::vector<Change> changes = live;
        changes[15].ms = c.placed_ms;
        std::ranges::stable_sort(changes, {}, &Change::ms);
        std::vector<Ping> pings = answered;
        if (c.ping_after_place) pings.insert(pings.begin() + 5, Ping{25000, 26000});
        const Findings found = replay(entries, c.stalls, changes, pings, 27060);
        expect_verdict(found, {CheckType::Phase}, c.flagged, c.name);
    }
}

// A survival load bot sneaking at the edge of its floor placed a block into
// the cell it had dug out behind it and stepped back onto it. The server,
// starved, read the placement at the end of a burst, refused it (another
// player stood in the cell) and read nothing more of the bot for 1.3 s; its
// stand on the block, made before the refusal's block change reached it,
// came at the head of the next backlog and was called a NoFall, past the
// round trip's window from the refusal. No ping written after the refusal
// had been answered then, so the client could not have heard of it. With no
// stall of the server's, with such a ping answered before the stand, with
// the refusal before the newest answered ping went out, with no placement
// tried, or standing on past what the backlog holds, the stand over air is
// still found.
TEST_F(ReadFarBehind, AStandOnAnOwnPlacementRefusedAfterTheNewestAnsweredPingIsNoNoFall) {
    const std::vector<TraceEntry> trace = kept_trace("own_place_refused_unheard.jsonl");
    ASSERT_FALSE(trace.empty());
    const types::BlockPos cell{14, 3, -3};
    // The bot's own digs and placement of its floor; the cell behind it, which
    // it dug while standing still early in the trace, is air from the start.
    const std::vector<Change> live = {
        {{14, 3, -2}, 17218, false}, {{14, 3, -2}, 19350, true}, {{14, 3, -3}, 1000, false}};
    const std::vector<Ping> answered = {{21877, 21969}, {24633, 25010}, {25669, 26296}};
    // The stand on the refused block, at the head of the second backlog.
    const auto is_stand = [](const TraceMove& m) {
        return m.ms == 26296 && m.to.y == 4.0 && m.to.on_ground;
    };
    const struct {
        const char* name;
        bool stalls;
        std::optional<std::uint64_t> refused_after_ms;  // the move it was read behind
        bool ping_after_refusal;  // one written after it answered before the stand
        std::size_t stands_on;    // still moves added, standing on the block
        bool flagged;
    } cases[] = {
        {"refused, the stand read in the server's backlog", true, 25031, false, 0, false},
        {"no stall of the server's", false, 25031, false, 0, true},
        {"a ping written after the refusal answered", true, 25031, true, 0, true},
        {"refused before the newest answered ping went out", true, 23341, false, 0, true},
        {"no placement tried", true, std::nullopt, false, 0, true},
        {"standing on past what the backlog holds", true, 25031, false, 40, true},
    };
    for (const auto& c : cases) {
        std::vector<TraceEntry> entries;
        for (const TraceEntry& e : trace) {
            entries.push_back(e);
            const auto* m = std::get_if<TraceMove>(&e);
            if (!m || !is_stand(*m)) continue;
            TraceMove still = *m;
            still.from = m->to;
            for (std::size_t i = 0; i < c.stands_on; ++i) entries.emplace_back(still);
        }
        const TraceMove* placed = nullptr;
        for (const TraceEntry& e : entries)
            if (const auto* m = std::get_if<TraceMove>(&e);
                m && c.refused_after_ms && m->ms == *c.refused_after_ms)
                placed = m;
        ASSERT_EQ(placed != nullptr, c.refused_after_ms.has_value()) << c.name;
        std::vector<Ping> pings = answered;
        if (c.ping_after_refusal) pings.insert(pings.begin() + 2, Ping{25100, 25300});
        const Findings found =
            replay(entries, c.stalls, live, pings, 23341, [&](const TraceMove& m) {
                if (&m == placed) engine->on_cancelled_block_place(steve, cell, clock->load());
            });
        expect_verdict(found, {CheckType::NoFall, CheckType::Fly}, c.flagged, c.name);
    }
}

// A load bot stood on a floor block broken while the server, starved, read
// nothing of the bot's, and placed its own block back into the cell before
// it heard of the break. The break's air reached the client late, after the
// placement; it fell a tick, then the placement's block came around its box
// and the next move, read 7.5 s later, sank on inside it and was called
// Phase. The air was written after the newest ping answered before the
// placement, the block after the newest answered before the moves. With the
// break heard of before the placement, with the block heard of before the
// fall, with no stall of the server's, or with the block there all along,
// the sinking is still found.
TEST_F(ReadFarBehind, ASinkIntoAnOwnPlacementOverAnUnheardBreakIsNoPhase) {
    const std::vector<TraceEntry> trace = kept_trace("own_place_over_late_air.jsonl");
    ASSERT_FALSE(trace.empty());
    const types::BlockPos cell{9, 3, 12};
    const std::vector<Ping> answered = {
        {38550, 41103}, {41103, 46466}, {46466, 53947}, {53946, 53982}, {53947, 53982}};
    const struct {
        const char* name;
        bool stalls;
        bool changed;               // the cell broken, then placed into by the bot
        std::optional<Ping> extra;  // one more ping and its answer
        bool flagged;
    } cases[] = {
        {"placed before the break was heard of, sunk before the block was", true, true,
         std::nullopt, false},
        {"the break heard of before the placement", true, true, Ping{42400, 44000}, true},
        {"the block heard of before the fall", true, true, Ping{46470, 50000}, true},
        {"no stall of the server's", false, true, std::nullopt, true},
        {"the block there all along", true, false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        std::vector<Change> live;
        if (c.changed) live = {{cell, 42318, false}, {cell, 46467, true, true}};
        std::vector<Ping> pings = answered;
        if (c.extra) {
            pings.push_back(*c.extra);
            std::ranges::sort(pings, {}, &Ping::sent_ms);
        }
        const Findings found = replay(trace, c.stalls, live, pings, 46466);
        expect_verdict(found, {CheckType::Phase}, c.flagged, c.name);
    }
}

// A fighting load bot, stopping from a blow's flight, sent its position and
// slid on 0.025 unsent, its box reaching into a cell where another player
// placed a block; the server, with the spot it was sent, let the placement
// stand. The block reached the bot after the newest ping it had answered
// when that position was read; the client's collisions ignore a block its
// box overlaps, and the starved server, reading the backlog 2 s later and
// the answer to the ping after the block just before the step in, called
// its slide 0.0075 further in Phase3D. With no move without a position
// before the step in, or with the block heard of before that position was
// read, the step in is still found.
TEST_F(ReadFarBehind, ASlideIntoABlockPlacedRoundTheUnsentSpotIsNoPhase) {
    const std::vector<TraceEntry> trace = kept_trace("drift_into_a_block_placed_unheard.jsonl");
    ASSERT_EQ(trace.size(), 94U);
    floor_top = 3;
    const types::BlockPos cell{-11, 3, -6};
    const std::vector<Blow> blows = {{30512, -0.39975, 0.4, -0.013875},
                                     {32583, -0.3945, 0.4, 0.065875}};
    const std::vector<Ping> answered = {{27494, 27557},
                                        {30274, 30294},
                                        {30649, 33170, std::array{-0.39975, 0.4, -0.013875}},
                                        {31379, 33171}};
    // The move without a position read between the sent spot and the step in.
    const auto unsent = [](const TraceEntry& e) {
        const auto* m = std::get_if<TraceMove>(&e);
        return m && m->ms == 33172 && !m->has_position && m->from.x == m->to.x && m->from.x > -9.7;
    };
    const struct {
        const char* name;
        std::uint64_t placed_ms;
        bool unsent_between;
        bool flagged;
    } cases[] = {
        {"placed round the spot the bot slid to unsent", 31118, true, false},
        {"no move without a position before the step in", 31118, false, true},
        {"the block heard of before the spot was sent", 30400, true, true},
    };
    for (const auto& c : cases) {
        std::vector<TraceEntry> entries;
        for (const TraceEntry& e : trace)
            if (c.unsent_between || !unsent(e)) entries.push_back(e);
        ASSERT_EQ(entries.size(), trace.size() - (c.unsent_between ? 0 : 1)) << c.name;
        const std::vector<Change> changes = {{cell, c.placed_ms, true}};
        const Findings found = replay(entries, true, changes, answered, 33172, {}, blows);
        expect_verdict(found, {CheckType::Phase}, c.flagged, c.name);
    }
}

TEST(TraceReplay, AFreshBlockFallenThroughBesideABreakTheClientHeardOf) {
    // A bridger thrown by a blow falls into a two-block hole: one block of it
    // dug after the newest ping the client answered went out, the other
    // placed back by another player just as the fall reaches it. The client
    // had heard of the break, not yet of the placement.
    const char* lines[] = {
        R"({"player":"Load241","ms":15430,"from":[9.2685796724481406,4,-1.5953516511167321,true],"to":[9.2685796724481406,4,-1.5953516511167321,-465.57312,49.7951393,true],"pos":false,"res":0.000000,"sims":72,"kb":[0,0,0],"findings":[]})",
        R"({"player":"Load241","ms":15482,"from":[9.2685796724481406,4,-1.5953516511167321,true],"to":[9.3314546724481406,4.4000000000000004,-1.200351651116732,-465.57312,49.7951393,false],"pos":true,"res":0.000000,"sims":111,"kb":[0,0,1],"findings":[],"q":{"p":[],"c":[[0.062875,0.40000000000000002,0.39500000000000002,22,0,2,false,0]],"u":[],"v":[[0,0.40000000000000002,0,0,0,10,false,0]],"t":[],"m":[0,-0.078400001525878907,0,true,true],"g":14,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":15534,"from":[9.3314546724481406,4.4000000000000004,-1.200351651116732,false],"to":[9.3657844264356314,4.7136000061035164,-0.984681626066092,-465.57312,49.7951393,false],"pos":true,"res":0.000000,"sims":12,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,9,false,0]],"t":[],"m":[0.034329751364141708,0.31360000610351563,0.21567000856995586,true,false],"g":14,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":15588,"from":[9.3657844264356314,4.7136000061035164,-0.984681626066092,false],"to":[9.3970245034645821,4.9425280165405283,-0.78842189761383796,-465.57312,49.7951393,false],"pos":true,"res":0.000000,"sims":12,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,8,false,0]],"t":[],"m":[0.031240073741368956,0.22892801043701183,0.19625970779865984,true,false],"g":13,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":15649,"from":[9.3970245034645821,4.9425280165405283,-0.78842189761383796,false],"to":[9.4254529743802316,5.0884774696093764,-0.60982553957517061,-465.57312,49.7951393,false],"pos":true,"res":0.000000,"sims":12,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,7,false,0]],"t":[],"m":[0.028428467104645749,0.14594945306884796,0.17859633409678047,true,false],"g":12,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":15689,"from":[9.4254529743802316,5.0884774696093764,-0.60982553957517061,false],"to":[9.4513228836590386,5.1531079348747335,-0.44730284907610735,-465.57312,49.7951393,false],"pos":true,"res":0.000000,"sims":12,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,6,false,0]],"t":[],"m":[0.025869905065227634,0.064630465265356998,0.16252266402807022,true,false],"g":11,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":15749,"from":[9.4513228836590386,5.1531079348747335,-0.44730284907610735,false],"to":[9.4748645017812176,5.138045790541633,-0.29940719645963271,-465.57312,49.7951393,false],"pos":true,"res":0.000000,"sims":12,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,5,false,0]],"t":[],"m":[0.023541613609357148,-0.015062144333100753,0.1478956242655439,true,false],"g":10,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":15793,"from":[9.4748645017812176,5.138045790541633,-0.29940719645963271,false],"to":[9.4962873748898051,5.044884887282028,-0.1648221486999229,-465.57312,49.7951393,false],"pos":true,"res":0.000000,"sims":12,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,4,false,0]],"t":[],"m":[0.021422868384515004,-0.093160903259605257,0.13458501808164494,true,false],"g":9,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":15845,"from":[9.4962873748898051,5.044884887282028,-0.1648221486999229,false],"to":[9.515782189980456,4.8751871987848325,-0.042349751708953665,-465.57312,49.7951393,false],"pos":true,"res":0.000000,"sims":12,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,3,false,0]],"t":[],"m":[0.019494810229908656,-0.16969768849719527,0.1224723664542969,true,false],"g":8,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":15895,"from":[9.515782189980456,4.8751871987848325,-0.042349751708953665,false],"to":[9.5335224722242202,4.6304834592949753,0.069100132764794805,-465.57312,49.7951393,false],"pos":true,"res":0.000000,"sims":12,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,2,false,0]],"t":[],"m":[0.017740277309216877,-0.2447037394898568,0.11144985347341019,true,false],"g":7,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":15945,"from":[9.5335224722242202,4.6304834592949753,0.069100132764794805,false],"to":[9.5496661295313032,4.3122737884016829,0.17051953055879546,-465.57312,49.7951393,false],"pos":true,"res":0.000000,"sims":12,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,1,false,0]],"t":[],"m":[0.016143652351387358,-0.318209670893292,0.10141936666080327,true,false],"g":6,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":15996,"from":[9.5496661295313032,4.3122737884016829,0.17051953055879546,false],"to":[9.5643568581041336,3.9220283033310102,0.26281118521116559,-465.57312,49.7951393,false],"pos":true,"res":0.077972,"sims":12,"kb":[0,0,0],"findings":["Prediction"],"q":{"p":[],"c":[],"u":[],"v":[],"t":[],"m":[0.014690723639762496,-0.39024548507067286,0.092291623661330979,true,false],"g":5,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":16042,"from":[9.5643568581041336,3.9220283033310102,0.26281118521116559,false],"to":[9.5777254214906886,3.4611877189925297,0.34679659336526741,-465.57312,49.7951393,false],"pos":true,"res":0.382441,"sims":24,"kb":[0,0,0],"findings":["Prediction"],"q":{"p":[],"c":[],"u":[],"v":[],"t":[],"m":[0.013368558512183871,-0.078400001525878907,0.083985377531811192,true,true],"g":4,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":16096,"from":[9.5777254214906886,3.4611877189925297,0.34679659336526741,false],"to":[9.5898908145230575,3,0.423223316988105,-465.57312,49.7951393,true],"pos":true,"res":0.306179,"sims":12,"kb":[0,0,0],"findings":["Prediction"],"q":{"p":[],"c":[],"u":[],"v":[],"t":[],"m":[0.0072992332376978523,-0.1552320045166016,0.045856017954523286,true,false],"g":3,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":16143,"from":[9.5898908145230575,3,0.423223316988105,true],"to":[9.6009613225015631,3,0.49277163748925784,-465.57312,49.7951393,true],"pos":true,"res":0.009977,"sims":12,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[],"t":[],"m":[0.011430696256205772,-0.23052736891296399,0.05891019220961749,true,false],"g":2,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":16192,"from":[9.6009613225015631,3,0.49277163748925784,true],"to":[9.6070058205599125,3,0.53074502489359598,-465.57312,49.7951393,true],"pos":true,"res":0.000000,"sims":28,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[],"t":[],"m":[0.01519032760304798,-0.078400001525878907,0.070789490781753214,true,true],"g":1,"rtt":3,"s":[false,false,0]}})",
        R"({"player":"Load241","ms":16244,"from":[9.6070058205599125,3,0.53074502489359598,true],"to":[9.6070058205599125,3,0.53074502489359598,-465.57312,49.7951393,true],"pos":false,"res":0.000000,"sims":76,"kb":[0,0,0],"findings":[]})",
    };
    const struct {
        const char* name;
        bool broken;                  // the hole's other block broken by another player
        std::uint64_t placed_age_ms;  // the placement's age at the move that reaches it
        bool flagged;
    } cases[] = {
        {"the break heard of, the placement not", true, 0, false},
        {"the placement alone, not heard of", false, 0, false},
        {"the placement long since told", true, 600, true},
    };
    const types::BlockPos broken{9, 3, 0}, placed{9, 3, -1};
    for (const auto& c : cases) {
        testing::VoxelWorld world;
        world.fill(0, 0, -6, 20, 3, 6, 16);
        world.set(placed.x, placed.y, placed.z, 0);
        if (!c.broken) world.set(broken.x, broken.y, broken.z, 0);
        std::optional<testing::TraceReplayer> replay;
        for (const char* line : lines) {
            auto m = decode_trace_line(line);
            ASSERT_TRUE(m) << m.error();
            if (!replay) {
                replay.emplace(world, *m);
                replay->rtt = 3;
            }
            if (m->ms == 15482 && c.broken) {
                replay->break_block(broken, 2 << 4, 0);
                // The ping that came with the blow, answered: sent just before the
                // break.
                replay->player().transactions.last_rtt_ms = 3;
                replay->player().transactions.last_pong_ms = replay->now_ms() + 2;
            }
            if (m->ms == 15996) replay->place_block(placed, 4 << 4, c.placed_age_ms);
            if (m->queues) replay->set_queues(*m->queues);
            replay->feed(m->to, m->has_position);
        }
        EXPECT_EQ(replay->finding_count() > 0, c.flagged) << c.name << "\n" << replay->describe();
    }
}

// A fighting load bot slid to a stand: a tick unsent, then a position for
// that tick and the next, whose z motion was below the cut-off and dropped.
// Explained as both ticks, the motion carried on is the client's own, and
// its drift unsent after (0.0072 towards -x) is where a blow finds it: from
// there the push along x passes the block beside it, and the client flies
// on with its motion. (With the z motion kept, the two ticks missed by 0.004
// and one tick carried both ticks' drift on, the drift outran 0.03 and the
// blow from the spot sent last met the block's face.) A cheat that takes the
// blow and then drops its motion along x is still found.
TEST(TraceReplay, BlowAfterTwoTicksInOnePositionStartsFromTheClientsDrift) {
    const char* lines[] =
        {
            R"({"player":"Load228","ms":34356,"from":[6.5550583481047742,3,3.1613679879505208,true],"to":[6.4735978177274571,3,3.1370228506501547,-669.767151,-2.00228214,true],"pos":true,"res":0.000000,"sims":24,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[],"t":[],"m":[-0.081460500675633318,-0.078400001525878907,-0.024345128423778183,true,true],"g":4,"rtt":6,"s":[false,false,0]}})",
            R"({"player":"Load228","ms":34415,"from":[6.4735978177274571,3,3.1370228506501547,true],"to":[6.4291203629752687,3,3.1237304041402023,-662.425415,-5.33943844,true],"pos":true,"res":0.000000,"sims":24,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[],"t":[],"m":[-0.044477435136270206,-0.078400001525878907,-0.013292440647577003,true,true],"g":3,"rtt":6,"s":[false,false,0]}})",
            R"({"player":"Load228","ms":34461,"from":[6.4291203629752687,3,3.1237304041402023,true],"to":[6.4291203629752687,3,3.1237304041402023,-655.751099,2.66973639,true],"pos":false,"res":0.000000,"sims":76,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[],"t":[],"m":[-0.024284680549390002,-0.078400001525878907,-0.0072576728819710419,true,true],"g":2,"rtt":6,"s":[false,false,0]}})",
            R"({"player":"Load228","ms":34528,"from":[6.4291203629752687,3,3.1237304041402023,true],"to":[6.3915762258787012,3,3.1164727275027699,-647.408203,10.0114803,true],"pos":true,"res":0.000000,"sims":87,"kb":[0,0,0],"findings":[]})",
            R"({"player":"Load228","ms":34564,"from":[6.3915762258787012,3,3.1164727275027699,true],"to":[6.3915762258787012,3,3.1164727275027699,-640.400146,17.0195084,true],"pos":false,"res":0.000000,"sims":76,"kb":[0,0,0],"findings":[]})",
            R"({"player":"Load228","ms":34616,"from":[6.3915762258787012,3,3.1164727275027699,true],"to":[6.3915762258787012,3,3.1164727275027699,-632.057251,23.3601055,true],"pos":false,"res":0.000000,"sims":72,"kb":[0,0,0],"findings":[]})",
            R"({"player":"Load228","ms":34669,"from":[6.3915762258787012,3,3.1164727275027699,true],"to":[6.3915762258787012,3,3.1164727275027699,-624.381775,25.3624001,true],"pos":false,"res":0.000000,"sims":72,"kb":[0,0,0],"findings":[]})",
            R"({"player":"Load228","ms":34719,"from":[6.3915762258787012,3,3.1164727275027699,true],"to":[6.3915762258787012,3,3.1164727275027699,-617.707458,25.6961155,true],"pos":false,"res":0.000000,"sims":72,"kb":[0,0,0],"findings":[]})",
            R"({"player":"Load228","ms":34776,"from":[6.3915762258787012,3,3.1164727275027699,true],"to":[6.3915762258787012,3,3.1164727275027699,-610.365723,24.0275383,true],"pos":false,"res":0.000000,"sims":72,"kb":[0,0,0],"findings":[]})",
            R"({"player":"Load228","ms":34832,"from":[6.3915762258787012,3,3.1164727275027699,true],"to":[6.3915762258787012,3,3.1164727275027699,-603.023987,21.6915283,true],"pos":false,"res":0.000000,"sims":72,"kb":[0,0,0],"findings":[]})",
            R"({"player":"Load228","ms":34874,"from":[6.3915762258787012,3,3.1164727275027699,true],"to":[6.3915762258787012,3,3.1164727275027699,-596.34967,20.690382,true],"pos":false,"res":0.000000,"sims":72,"kb":[0,0,0],"findings":[]})",
            R"({"player":"Load228","ms":34921,"from":[6.3915762258787012,3,3.1164727275027699,true],"to":[6.3915762258787012,3,3.1164727275027699,-589.007935,15.3509321,true],"pos":false,"res":0.000000,"sims":72,"kb":[0,0,0],"findings":[]})",
            R"({"player":"Load228","ms":34968,"from":[6.3915762258787012,3,3.1164727275027699,true],"to":[6.6952115686240923,3.3999999999999999,3.3680977275027697,-580.665039,7.67547274,false],"pos":true,"res":0.004788,"sims":139,"kb":[0,0,1],"findings":[],"q":{"p":[],"c":[[0.31087500000000001,0.40000000000000002,0.25162499999999999,5,0,2,false,0]],"u":[],"v":[[0,0.40000000000000002,0,0,0,10,false,0]],"t":[],"m":[0,-0.078400001525878907,0,true,true],"g":14,"rtt":5,"s":[false,false,1]}})",
            R"({"player":"Load228","ms":35029,"from":[6.6952115686240923,3.3999999999999999,3.3680977275027697,false],"to":[6.8649493383395814,3.7136000061035155,3.5054849934606618,-578.99646,0.667444766,false],"pos":true,"res":0.149862,"sims":12,"kb":[0,0,0],"findings":["Prediction"],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,9,false,0]],"t":[],"m":[0,0.31360000610351563,0.13738725545927882,true,false],"g":14,"rtt":3,"s":[false,false,0]}})",
            R"({"player":"Load228","ms":35082,"from":[6.8649493383395814,3.7136000061035155,3.5054849934606618,false],"to":[7.0194107132322259,3.9425280165405274,3.6305074090854679,-584.669617,-2.33599567,false],"pos":true,"res":0.116379,"sims":12,"kb":[0,0,0],"findings":["Prediction"],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,8,false,0]],"t":[],"m":[0.018100180919614618,0.22892801043701183,0.12692593882883071,true,false],"g":13,"rtt":3,"s":[false,false,1]}})",
            R"({"player":"Load228","ms":35128,"from":[7.0194107132322259,3.9425280165405274,3.6305074090854679,false],"to":[7.1599705684354422,4.0884774696093755,3.7442778105828847,-590.009094,-2.00228,false],"pos":true,"res":0.085965,"sims":12,"kb":[0,0,0],"findings":["Prediction"],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,7,false,0]],"t":[],"m":[0.034670862063202461,0.14594945306884796,0.11560754998299966,true,false],"g":12,"rtt":3,"s":[false,false,0]}})",
            R"({"player":"Load228","ms":35178,"from":[7.1599705684354422,4.0884774696093755,3.7442778105828847,false],"to":[7.2878800403566988,4.1531079348747326,3.8478088789292819,-593.346252,3.67088556,false],"pos":true,"res":0.058508,"sims":12,"kb":[0,0,0],"findings":["Prediction"],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,6,false,0]],"t":[],"m":[0.049680975980273545,0.064630465265356998,0.10361375819511374,true,false],"g":11,"rtt":3,"s":[false,false,1]}})",
            R"({"player":"Load228","ms":35224,"from":[7.2878800403566988,4.1531079348747326,3.8478088789292819,false],"to":[7.4042776631596023,4.1380457905416321,3.9420221538397131,-594.013672,8.34290409,false],"pos":true,"res":0.033910,"sims":12,"kb":[0,0,0],"findings":["Prediction"],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,5,false,0]],"t":[],"m":[0.06321693074179964,-0.015062144333100753,0.091646699760469047,true,false],"g":10,"rtt":3,"s":[false,false,0]}})",
            R"({"player":"Load228","ms":35278,"from":[7.4042776631596023,4.1380457905416321,3.9420221538397131,false],"to":[7.4944756859124357,4.0448848872820271,4.0160548863787087,-593.346252,11.6800604,false],"pos":true,"res":0.006243,"sims":12,"kb":[0,0,0],"findings":[],"q":{"p":[],"c":[],"u":[],"v":[[0,0.40000000000000002,0,0,0,4,false,0]],"t":[],"m":[0.075502654887555254,-0.093160903259605257,0.080547100197275373,true,false],"g":9,"rtt":3,"s":[false,false,0]}})",
        };
    for (const bool drops : {false, true}) {
        testing::VoxelWorld world;
        world.fill(0, 0, -4, 14, 2, 10, 16);
        for (const types::BlockPos at :
             {types::BlockPos{7, 3, 2}, types::BlockPos{6, 3, 1}, types::BlockPos{5, 3, 3},
              types::BlockPos{7, 3, 4}, types::BlockPos{9, 3, 4}, types::BlockPos{9, 3, 5},
              types::BlockPos{10, 3, 2}})
            world.set(at.x, at.y, at.z, 16);
        std::optional<testing::TraceReplayer> replay;
        double cut = 0.0;  // how far the cheat fell behind along x
        for (const char* line : lines) {
            auto m = decode_trace_line(line);
            ASSERT_TRUE(m) << m.error();
            if (!replay) {
                replay.emplace(world, *m);
                replay->rtt = 3;
            }
            if (m->queues) replay->set_queues(*m->queues);
            types::Location to = m->to;
            if (drops && m->ms > 34968) {
                cut += 0.1;
                to.x -= cut;
            }
            replay->feed(to, m->has_position);
        }
        EXPECT_EQ(replay->finding_count() > 0, drops) << drops << "\n" << replay->describe();
    }
}

// A load bot bridging while crouched put a block under its heel; the server
// refused it, and a moment later another player filled the cell beside it.
// The bot heard the refusal and, with nothing under its box, came down the
// edge straight while keeping its motion; the other's block was still on its
// way. Neither change heard is one view, the refusal heard alone another.
TEST(TraceReplay, CrouchedOffARefusedPlaceBesideAnotherPlayersFreshBlock) {
    const char*
        lines[] =
            {
                R"({"player":"Load153","ms":22372,"from":[0.056314637639290455,4,15.344266518362451,true],"to":[0.057599550682781997,4,15.290795719520203,-357.497742,79.7168884,true],"pos":true,"res":0.000001,"sims":18,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":22372,"from":[0.057599550682781997,4,15.290795719520203,true],"to":[0.055678573890319827,4,15.232263486633448,-363.750061,79.7168884,true],"pos":true,"res":0.000002,"sims":18,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":22440,"from":[0.055678573890319827,4,15.232263486633448,true],"to":[0.052729554927638533,4,15.171053163008912,-365.759735,79.9401855,true],"pos":true,"res":0.000001,"sims":18,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":22440,"from":[0.052729554927638533,4,15.171053163008912,true],"to":[0.04978053596495724,4,15.108380601671705,-365.759735,80.1634827,true],"pos":true,"res":0.000001,"sims":18,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":22574,"from":[0.04978053596495724,4,15.108380601671705,true],"to":[0.047401347883707645,4,15.04485780613498,-364.64325,80.3867798,true],"pos":true,"res":0.000001,"sims":18,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":22574,"from":[0.047401347883707645,4,15.04485780613498,true],"to":[0.046510778238727513,4,14.980787848396128,-361.740387,80.1634827,true],"pos":true,"res":0.000002,"sims":18,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":22721,"from":[0.046510778238727513,4,14.980787848396128,true],"to":[0.046536146441569004,4,14.916405660097269,-359.95401,80.1634827,true],"pos":true,"res":0.000002,"sims":18,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":22721,"from":[0.046536146441569004,4,14.916405660097269,true],"to":[0.047018120775093708,4,14.85185693524998,-359.060822,80.3867798,true],"pos":true,"res":0.000000,"sims":18,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":22852,"from":[0.047018120775093708,4,14.85185693524998,true],"to":[0.047018120775093708,4,14.816613327389723,-359.284119,80.1634827,true],"pos":true,"res":0.000000,"sims":18,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":22852,"from":[0.047018120775093708,4,14.816613327389723,true],"to":[0.047018120775093708,4,14.816613327389723,-359.507416,80.1634827,true],"pos":false,"res":0.000000,"sims":54,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":22852,"from":[0.047018120775093708,4,14.816613327389723,true],"to":[0.047018120775093708,4,14.816613327389723,-359.284119,80.1634827,true],"pos":false,"res":0.000000,"sims":54,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":23009,"from":[0.047018120775093708,4,14.816613327389723,true],"to":[0.047018120775093708,4,14.781126978285414,-359.730713,79.9401855,true],"pos":true,"res":0.000000,"sims":138,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":23009,"from":[0.047018120775093708,4,14.781126978285414,true],"to":[0.047018120775093708,4,14.781126978285414,-351.46875,80.6100769,true],"pos":false,"res":0.000000,"sims":54,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":23009,"from":[0.047018120775093708,4,14.781126978285414,true],"to":[0.047018120775093708,4,14.781126978285414,-343.430084,81.5032654,true],"pos":false,"res":0.000000,"sims":54,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":23201,"from":[0.047018120775093708,4,14.781126978285414,true],"to":[0.047018120775093708,4,14.781126978285414,-335.838013,82.3964539,true],"pos":false,"res":0.000000,"sims":54,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":23201,"from":[0.047018120775093708,4,14.781126978285414,true],"to":[0.047018120775093708,4,14.781126978285414,-335.838013,82.3964539,true],"pos":false,"res":0.000000,"sims":54,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":23201,"from":[0.047018120775093708,4,14.781126978285414,true],"to":[0.07765945003520941,4,14.712833562669525,-335.838013,82.3964539,true],"pos":true,"res":0.000003,"sims":111,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":23201,"from":[0.07765945003520941,4,14.712833562669525,true],"to":[0.099853545953354661,4,14.663367346504755,-335.838013,82.3964539,true],"pos":true,"res":0.000002,"sims":38,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":23387,"from":[0.099853545953354661,4,14.663367346504755,true],"to":[0.099853545953354661,3.9215999984741212,14.663367346504755,-335.838013,82.3964539,false],"pos":true,"res":0.078400,"sims":18,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":23387,"from":[0.099853545953354661,3.9215999984741212,14.663367346504755,false],"to":[0.11544813783950281,3.7663679939575196,14.62861010982699,-335.838013,82.3964539,false],"pos":true,"res":0.032215,"sims":10,"kb":[0,0,0],"findings":["Prediction"]})",
                R"({"player":"Load153","ms":23389,"from":[0.11544813783950281,3.7663679939575196,14.62861010982699,false],"to":[0.13204623449447567,3.5358406250445555,14.591616261385203,-335.838013,82.3964539,false],"pos":true,"res":0.034667,"sims":10,"kb":[0,0,0],"findings":["Prediction"]})",
                R"({"player":"Load153","ms":23468,"from":[0.13204623449447567,3.5358406250445555,14.591616261385203,false],"to":[0.149557520515397,3.2315237975870112,14.552587096179499,-335.838013,82.3964539,false],"pos":true,"res":0.036898,"sims":10,"kb":[0,0,0],"findings":["Prediction"]})",
                R"({"player":"Load153","ms":23468,"from":[0.149557520515397,3.2315237975870112,14.552587096179499,false],"to":[0.16789980888328077,3,14.51170579266525,-335.838013,82.3964539,true],"pos":true,"res":0.038928,"sims":10,"kb":[0,0,0],"findings":["Prediction"]})",
                R"({"player":"Load153","ms":23626,"from":[0.16789980888328077,3,14.51170579266525,true],"to":[0.19662637759876228,3,14.447679997887375,-335.838013,82.3964539,true],"pos":true,"res":0.040775,"sims":20,"kb":[0,0,0],"findings":["Prediction"]})",
                R"({"player":"Load153","ms":23643,"from":[0.19662637759876228,3,14.447679997887375,true],"to":[0.21231108593923526,3,14.412721909878183,-335.838013,82.3964539,true],"pos":true,"res":0.007137,"sims":18,"kb":[0,0,0],"findings":[]})",
                R"({"player":"Load153","ms":23643,"from":[0.21231108593923526,3,14.412721909878183,true],"to":[0.21231108593923526,3,14.412721909878183,-335.838013,82.3964539,true],"pos":false,"res":0.000000,"sims":54,"kb":[0,0,0],"findings":[]})",
            };
    // When the other player's block came, against the refusal: after it (as
    // live, the client has heard only the refusal) or just before it (the
    // client has heard both, so nothing let it fall).
    for (const bool place_first : {false, true}) {
        testing::VoxelWorld world;
        world.fill(-6, 0, 8, 6, 2, 20, 16);
        world.set(-1, 3, 15, 16);
        world.set(0, 3, 15, 16);
        std::optional<testing::TraceReplayer> replay;
        std::uint64_t last = 0;
        bool refused = false;
        for (const char* line : lines) {
            auto m = decode_trace_line(line);
            ASSERT_TRUE(m) << m.error();
            if (!replay) {
                replay.emplace(world, *m);
                replay->rtt = 60;
                replay->player().sneaking = true;
                last = m->ms - 50;
            }
            // The live read times: a batch comes at once, a gap waits.
            if (m->ms > last + 50) replay->wait(m->ms - last - 50);
            last = std::max(last + 50, m->ms);
            // The place came with the bot's first tick standing still at the edge.
            if (!refused && m->ms == 23201) {
                if (place_first) replay->place_block({0, 3, 14}, 3 << 4, 1);
                replay->refuse_place({-1, 3, 14});
                refused = true;
            }
            if (!place_first && m->ms == 23387 && m->from.on_ground)
                replay->place_block({0, 3, 14}, 3 << 4, 20);
            replay->feed(m->to, m->has_position);
        }
        EXPECT_EQ(replay->finding_count() > 0, place_first) << place_first << "\n"
                                                            << replay->describe();
    }
}

// A survival load bot walked onto the last block of a floor other players
// were digging out under it and stood there, its last ticks sent as one
// position; the server had read the break of that block a moment before the
// stand, which the bot had not heard of yet, and struck the bot a tick
// later. Without the block the server fitted the stand exactly as a box in
// the air, its own flag of ground ignored, and with the block within a
// millionth: it kept the air's, and judged the blow's tick as one from the
// air, with the air's friction after it, where the client had the ground's;
// the next ticks were called Speed. A stand on a floor broken long before,
// which the client had heard of, or a client that keeps the air's friction
// after the blow, is still found.
TEST_F(ReadFarBehind, ABlowAfterAStandOnABlockBrokenUnheardStartsOnTheGround) {
    std::vector<TraceEntry> trace = kept_trace("blow_after_stand_on_unheard_break.jsonl");
    ASSERT_FALSE(trace.empty());
    const types::BlockPos last{3, 3, 4};
    // The breaks around the bot's path, the last one under the stand.
    const std::vector<Change> floor = {
        {{4, 3, 3}, 12067, false}, {{4, 3, 5}, 14354, false}, {{4, 3, 4}, 14422, false},
        {{2, 3, 5}, 14454, false}, {{3, 3, 5}, 14720, false}, {{1, 3, 5}, 15063, false},
        {{1, 3, 3}, 15858, false}, {{2, 3, 2}, 16424, false}, {{4, 3, 2}, 16693, false},
        {{3, 3, 3}, 16950, false}, {{3, 3, 2}, 17113, false}, {{1, 3, 4}, 17222, false},
        {{2, 3, 4}, 17244, false}, {{2, 3, 3}, 17277, false}, {{3, 3, 4}, 17607, false},
    };
    const double kx = -0.37075, ky = 0.4, kz = 0.149875;
    // The stand, the last position before the blow's tick.
    const auto is_stand = [](const TraceMove& m) {
        return m.ms == 17695 && m.has_position && m.to.on_ground;
    };
    const struct {
        const char* name;
        std::uint64_t last_broken_ms;
        double kept_push;  // of the blow's, on the tick after it, beyond the
                           // ground's friction
        bool flagged;
    } cases[] = {
        {"the block broken a moment before the stand", 17607, 0.0, false},
        {"the block broken long before", 14000, 0.0, true},
        {"the air's friction kept after the blow", 17607, 0.91 - 0.546, true},
    };
    for (const auto& c : cases) {
        std::vector<Change> changes = floor;
        for (Change& f : changes)
            if (f.at == last) f.ms = c.last_broken_ms;
        // The ticks after the blow's, pushed on by what a client kept of it.
        std::vector<TraceEntry> entries = trace;
        bool after_blow = false;
        int ticks_after = 0;
        for (TraceEntry& e : entries) {
            auto* m = std::get_if<TraceMove>(&e);
            if (!m) continue;
            if (after_blow) {
                const double push = c.kept_push * ticks_after;
                m->from.x += push * kx;
                m->from.z += push * kz;
                m->to.x += (push + c.kept_push) * kx;
                m->to.z += (push + c.kept_push) * kz;
                ++ticks_after;
            }
            if (m->ms == 17695 && !m->to.on_ground && !after_blow) after_blow = true;
        }
        std::int16_t blow = 0;
        const Findings found = replay(entries, true, changes, {}, 17000, [&](const TraceMove& m) {
            if (m.ms == 17194 && blow == 0) {
                engine->register_knockback(steve, kx, ky, kz);
                blow = ping(tx::Velocity{kx, ky, kz, 0, false});
            }
            if (is_stand(m)) (void)engine->on_transaction_response(steve, blow, clock->load());
        });
        expect_verdict(found, {CheckType::Speed, CheckType::NoFall, CheckType::Fly}, c.flagged,
                       c.name);
    }
}

// A fighting load bot stood in a pit beside a wall block while the server,
// starved, neither read nor wrote it for 6 s; foes struck it there, and
// another player broke the wall block behind the first blow's velocity in
// its queue. The burst the server wrote after its stall brought the
// velocity and its ping ahead of the break, and the bot answered the ping
// before its blow's tick, which stopped at the wall's face. Judged without
// the wall, which the ping's answer alone said the bot had heard of, the
// blow went on through it, and the tick after was called a Prediction. A
// wall broken before the queue last went out whole, or no stall of the
// server's (the client's own silence), is still found.
TEST_F(ReadFarBehind, ABlowStoppedAtAWallBrokenBehindItsVelocityInTheQueueIsNoMiss) {
    std::vector<TraceEntry> trace = kept_trace("blow_against_a_wall_broken_behind_it.jsonl");
    ASSERT_FALSE(trace.empty());
    const std::array<double, 3> first{0.398125, 0.4, 0.037875};
    const std::array<double, 3> second{-0.188625, 0.4, -0.352625};
    const std::array<double, 3> third{-0.18687670501071205, 0.4, -0.3536624055852407};
    const std::vector<Blow> blows = {{38400, first[0], first[1], first[2]},
                                     {40800, second[0], second[1], second[2]},
                                     {41948, third[0], third[1], third[2]}};
    const std::vector<Ping> pings = {
        {37900, 37950}, {38084, 44416},         {44416, 44507, first},
        {44416, 44507}, {44506, 44600, second}, {44508, 44600, {{-0.186875, 0.4, -0.353625}}}};
    const types::BlockPos wall{5, 3, -5};
    const struct {
        const char* name;
        bool stalls;
        std::uint64_t wall_broken_ms;
        bool flagged;
    } cases[] = {
        {"the wall broken after the first blow was given", true, 40336, false},
        {"no stall of the server's", false, 40336, true},
        {"the wall broken before the queue last went out whole", true, 38000, true},
    };
    for (const auto& c : cases) {
        // The pit's walls and floor as the bot found them, then the wall's break.
        const std::vector<Change> changes = {
            {{6, 3, -3}, 14135, false},      {{5, 3, -3}, 16795, false}, {{4, 3, -3}, 21742, false},
            {{4, 3, -4}, 21843, false},      {{5, 3, -4}, 22814, false}, {{4, 3, -5}, 29349, false},
            {wall, c.wall_broken_ms, false}, {{6, 3, -4}, 42368, false},
        };
        const Findings found = replay(trace, c.stalls, changes, pings, 44400, {}, blows);
        expect_verdict(found, {CheckType::Speed, CheckType::Velocity}, c.flagged, c.name);
    }
}

// Fair load bots' hits as a starved server traced them, replayed from
// their lines: the fighter and his foe rebuilt as the lines hold them.
class HitReplay : public testing::EngineTest {
protected:
    // The kept line of `player`'s hit read at `ms`.
    static TraceHit kept_hit(std::string_view player, std::uint64_t ms) {
        for (TraceEntry& e : kept_trace("hits_read_in_server_stall.jsonl"))
            if (auto* h = std::get_if<TraceHit>(&e); h && h->player == player && h->ms == ms)
                return std::move(*h);
        ADD_FAILURE() << "no hit of " << player << " at " << ms;
        return {};
    }
    std::vector<std::string> judged(const TraceHit& h) {
        SetUp();
        tick(10);
        return replay_hit(h, world);
    }
    static std::string joined(const std::vector<std::string>& found) {
        std::string s;
        for (const std::string& f : found) s += f + "\n";
        return s;
    }
    // The hit made `dx` blocks along x from where it was, looking `aside` degrees off.
    static void shift(TraceHit& h, double dx, float aside = 0.0F) {
        if (dx != 0.0) {
            h.at.x += dx;
            if (h.before) h.before->x += dx;
        }
        if (aside != 0.0F) {
            h.at.yaw += aside;
            if (h.before) h.before->yaw += aside;
            if (h.look_change) (*h.look_change)[0] += aside;
        }
    }
    struct StalledCase {
        const char* name;
        bool stalled;
        double back;  // blocks farther from the foe (+x)
        float aside;
        bool flagged;
    };
    // A fair hit read in the server's stall as traced, and the forms of it that stay found.
    static std::array<StalledCase, 5> stalled_cases(float aside) {
        return {{
            {"as traced", true, 0.0, 0.0F, false},
            {"no stall of the server's", false, 0.0, 0.0F, true},
            {"two blocks farther off", true, 2.0, 0.0F, true},
            {"two blocks farther off, looking aside", true, 2.0, aside, true},
            {"from reach away", true, 3.55, 0.0F, true},
        }};
    }
    testing::VoxelWorld world;
};

// A recorded hit judges again to the verdict its line holds: one called
// Reach 3.5 blocks from a foe who had just respawned, and one a fighter sent
// before he heard of his own respawn, which the server's stall over the
// teleport's write leaves unjudged; told no stall, that one is Reach.
TEST_F(HitReplay, ARecordedHitJudgesAgainToItsVerdict) {
    const TraceHit reach = kept_hit("Load287", 142680);
    EXPECT_EQ(judged(reach), reach_of(reach));
    ASSERT_EQ(reach_of(reach).size(), 1U);
    EXPECT_EQ(reach_of(reach)[0], "Reach: Attack reach=3.534 > max=3.050");

    const TraceHit fair = kept_hit("Load180", 93178);
    EXPECT_TRUE(fair.findings.empty());
    EXPECT_TRUE(judged(fair).empty()) << joined(judged(fair));
    TraceHit untold = fair;
    untold.stall = {0, 0};
    EXPECT_FALSE(judged(untold).empty());
}

// A fair bot's hit read first after a gap of the server's own stall, ahead
// of the burst, 2.97 s after the move before the gap, which was itself read
// in the backlog before with 118 moves from 95965 ms: made at its tick there,
// about 101715 ms, when its foe still stood beside him, not at its read at
// 102133 ms, when the foe had died and stood at the spawn. Judged by the
// move's read it was Reach 7.5. The same hit is still Reach with as many
// moves in that backlog as the time to its read holds, with no stall of the
// server's (the fighter's own silence), and from 3.5 blocks farther off.
TEST_F(HitReplay, AHitAheadOfABurstGoesByWhenTheMoveBeforeTheGapWasMade) {
    const TraceHit hit = kept_hit("Load74", 105102);
    const struct {
        const char* name;
        std::uint64_t moves;  // in the backlog the move before the gap was read in
        bool stalled;
        double back;  // blocks farther from the foe's spot before his death (+x)
        bool flagged;
    } cases[] = {
        {"as traced", 118, true, 0.0, false},
        {"the backlog's ticks up to the move's read", 126, true, 0.0, true},
        {"no stall of the server's", 118, false, 0.0, true},
        {"3.5 blocks farther off", 118, true, 3.5, true},
    };
    for (const auto& c : cases) {
        TraceHit h = hit;
        h.backlog[2] = c.moves;
        if (!c.stalled) h.stall = {0, 0};
        shift(h, c.back);
        const auto found = judged(h);
        EXPECT_EQ(!found.empty(), c.flagged) << c.name << "\n" << joined(found);
    }
}

// A fair bot's second hit in a row read in the server's own backlog, its
// view from 2.5 s before, when the foe's jump was read in one burst of ten
// moves at 75679 ms: the tracker wrote the foe once a tick, so the bot saw
// the jump's last move, and its look went through that box; the view had
// held the foe at the burst's first move alone, and the hit, its buffer at 1
// from the hit before, was called Hitbox. The same hit is still Hitbox with
// the burst's moves read at their pace, a tick apart, each one the bot may
// have seen as the tracker wrote it, and looking the other way.
TEST_F(HitReplay, AStalledViewOfAFoesBurstSeesTheMoveTheTrackerWroteOfIt) {
    const TraceHit hit = kept_hit("Load489", 77661);
    ASSERT_EQ(reach_of(hit).size(), 1U);
    const struct {
        const char* name;
        bool paced;  // the foe's burst read a tick a move
        float aside;
        bool flagged;
    } cases[] = {
        {"as traced", false, 0.0F, false},
        {"the foe's burst read at its pace", true, 0.0F, true},
        {"looking the other way", false, 180.0F, true},
    };
    for (const auto& c : cases) {
        TraceHit h = hit;
        if (c.paced) {
            std::uint64_t step = 0;
            for (TraceSample& s : h.history)
                if (s.ms == 75679) s.ms += 50 * step++;
        }
        shift(h, 0.0, c.aside);
        const auto found = judged(h);
        EXPECT_EQ(!found.empty(), c.flagged) << c.name << "\n" << joined(found);
    }
}

// Fair bots' hits read after a gap of the server's own stall, made in the
// gap: as each fighter was last read before it, his writes still held back
// what was queued from a while before, and they went out after that read in
// its millisecond, with his foe where the bot struck him. The writes caught
// up later, the one view of them each hit had, and each was called Hitbox.
// Load340's were held from 117686 ms and went out by 120237 with his foe as
// he stood at 120082; the next of him was held again till 120970. Told in
// the lines' own order, by the read's place among the holds' ends and not
// its millisecond, each hit sees what was held from then and what those
// holds wrote. Load536's writes caught up inside its window, which sees the
// foe the same. Load340's is still found with no holds told and read first
// after the held writes went out; every one with no stall of the server's,
// from two blocks farther off, looking aside from there, and from reach away.
TEST_F(HitReplay, AHitMadeWhileItsWritesWereHeldSeesWhatWasWrittenBeforeThem) {
    std::map<std::string, std::vector<TraceEntry>> lines;
    for (TraceEntry& e : kept_trace("hit_aimed_before_held_writes_went_out.jsonl")) {
        const std::string player = std::visit([](const auto& l) { return l.player; }, e);
        lines[player].push_back(std::move(e));
    }
    // The fighter's hit read at `ms`, his lines' or a kept one.
    auto hit_of = [&](const std::string& player, std::uint64_t ms) {
        for (const TraceEntry& e : lines[player])
            if (const auto* h = std::get_if<TraceHit>(&e); h && h->ms == ms) return *h;
        return kept_hit(player, ms);
    };
    // His notes told in their order, and his last read before the gap at
    // `read`: at the move of that time the lines hold, else after every note
    // told by then. When the holds open then began and ended.
    auto tell = [&](const std::string& player, std::uint64_t read) {
        bool told_read = false;
        auto read_now = [&] {
            state_do([&](PlayerCheckData& p) { p.clock(read); });
            told_read = true;
        };
        for (const TraceEntry& e : lines[player]) {
            if (const auto* m = std::get_if<TraceMove>(&e)) {
                if (m->ms == read) read_now();
                continue;
            }
            if (std::holds_alternative<TraceHit>(e)) continue;
            if (!told_read && told_ms(e) > read) read_now();
            EXPECT_TRUE(tell_note(e, 0));
        }
        return state([](PlayerCheckData& p) {
            return std::pair{p.written_held_from_ms, p.written_held_until_ms};
        });
    };
    const struct {
        const char* player;
        std::uint64_t ms, read;  // of the hit; of the last read before the gap
        std::pair<std::uint64_t, std::uint64_t> held;
        bool untold_flagged;  // with no holds told
        float aside;          // the look turned from two blocks farther off
    } fighters[] = {
        {"Load340", 122727, 120236, {117686, 120237}, true, 60.0F},
        {"Load401", 59835, 57661, {56886, 57661}, true, 60.0F},
        {"Load45", 47075, 45290, {44725, 45290}, true, 60.0F},
        {"Load536", 149437, 148205, {147450, 148205}, false, -60.0F},
    };
    for (const auto& f : fighters) {
        const TraceHit hit = hit_of(f.player, f.ms);
        ASSERT_EQ(reach_of(hit).size(), 1U) << f.player;
        // Told no holds, the hit judges to its live finding but where its
        // window saw the foe as the writes caught up.
        const auto untold = judged(hit);
        if (f.untold_flagged)
            EXPECT_EQ(untold, reach_of(hit)) << f.player;
        else
            EXPECT_TRUE(untold.empty()) << f.player << "\n" << joined(untold);
        for (const auto& c : stalled_cases(f.aside)) {
            TraceHit h = hit;
            if (!c.stalled) h.stall = {0, 0};
            shift(h, c.back, c.aside);
            SetUp();
            tick(10);
            EXPECT_EQ(tell(f.player, f.read), f.held) << f.player << " " << c.name;
            const auto found = replay_hit(h, world);
            EXPECT_EQ(!found.empty(), c.flagged) << f.player << " " << c.name << "\n"
                                                 << joined(found);
        }
    }
    // Read first after the held writes went out, nothing queued before the
    // read was held any longer.
    const TraceHit hit = hit_of("Load340", 122727);
    SetUp();
    tick(10);
    EXPECT_EQ(tell("Load340", 120237), std::pair(std::uint64_t{0}, std::uint64_t{0}));
    EXPECT_EQ(replay_hit(hit, world), reach_of(hit));
}

// A fair bot's hit read in the burst after a gap of the server's own stall,
// his writes caught up at 149388 ms, inside the hit's window. His foe, left
// unread as well, was read at 147996 ms and next at 149393 ms, so what the
// writes had reached showed the foe at the 147996 place, and the bot struck
// him there. The window looks back to a place the foe held at most 600 ms
// before it, the writes' view was dropped for the window, and the hit was
// called Hitbox, as it still is with no writes told. It is still found with
// no stall of the server's, from two blocks farther off, looking aside from
// there, and from reach away.
TEST_F(HitReplay, AHitWhoseWritesCaughtUpInItsWindowSeesTheFoeWhereTheServerHeldHimThen) {
    const TraceHit hit = kept_hit("Load536", 149437);
    ASSERT_EQ(reach_of(hit).size(), 1U);
    TraceHit unwritten = hit;
    unwritten.written = {0, 0};
    EXPECT_EQ(judged(unwritten), reach_of(hit));
    for (const auto& c : stalled_cases(-60.0F)) {
        TraceHit h = hit;
        if (!c.stalled) h.stall = {0, 0};
        shift(h, c.back, c.aside);
        const auto found = judged(h);
        EXPECT_EQ(!found.empty(), c.flagged) << c.name << "\n" << joined(found);
    }
}

// Fair bots' hits read in the server's own stall, whose reads and writes of
// them had run late for many seconds: each fighter's newest answered ping
// had gone out long after it was queued, and his foe stood within reach as
// it was queued, but every view after it saw the foe stepped away. They were
// called Reach 3.77, Reach 3.52 and Hitbox. The first is still Reach with no
// stall of the server's, with its stall begun after the ping went out, with
// the ping queued after the foe stepped away, and from two blocks farther off.
TEST_F(HitReplay, AHitInTheServersStallSeesTheFoeAsTheNewestPingHeHadAnsweredFoundHim) {
    for (const auto& [player, ms] : {std::pair{"Load309", 125004}, std::pair{"Load342", 183425},
                                     std::pair{"Load149", 162012}}) {
        const TraceHit h = kept_hit(player, ms);
        EXPECT_EQ(reach_of(h).size(), 1U) << player;
        EXPECT_TRUE(judged(h).empty()) << player << "\n" << joined(judged(h));
    }
    const TraceHit hit = kept_hit("Load309", 125004);
    const struct {
        const char* name;
        std::array<std::uint64_t, 2> stall;
        std::array<std::uint64_t, 4> heard;  // answered, its round trip, sent, queued
        double back;                         // blocks farther from the foe (-x)
        bool flagged;
    } cases[] = {
        {"no stall of the server's", {0, 0}, hit.heard, 0.0, true},
        {"the stall begun after the ping went out", {121100, 125003}, hit.heard, 0.0, true},
        {"the ping queued after the foe stepped away",
         hit.stall,
         {121920, 200, 121720, 121700},
         0.0,
         true},
        {"two blocks farther off", hit.stall, hit.heard, 2.0, true},
    };
    for (const auto& c : cases) {
        TraceHit h = hit;
        h.stall = c.stall;
        h.heard = c.heard;
        shift(h, -c.back);
        const auto found = judged(h);
        EXPECT_EQ(!found.empty(), c.flagged) << c.name << "\n" << joined(found);
    }
}

// Fair bots' hits of a foe whose respawn and fall the server read late in one
// burst, its moves to 118861 ms and, 29 ms on, the rest of the fall: the
// tracker's pass in that pause wrote both viewers the foe at 3.92 above the
// floor, where they held him for seconds, and the landing after it was queued
// behind their stalled writes. The box tail kept the latest of each 50 ms of
// reads, the landing alone, and both were called Hitbox. Keyed on the passes
// the server ran it keeps the place the pass wrote. With no pass in the
// pause, with no passes told, from two blocks farther off and looking aside,
// the first is still Hitbox.
TEST_F(HitReplay, AFoesBurstSplitByATrackerPassKeepsThePlaceThePassWrote) {
    std::vector<TraceMove> moves;
    std::vector<TraceHit> hits;
    for (TraceEntry& e : kept_trace("foe_burst_split_by_a_pass.jsonl")) {
        if (auto* m = std::get_if<TraceMove>(&e)) moves.push_back(std::move(*m));
        if (auto* h = std::get_if<TraceHit>(&e)) hits.push_back(std::move(*h));
    }
    ASSERT_EQ(hits.size(), 2U);
    ASSERT_FALSE(moves.empty());
    // The foe's record as his moves built it, with a pass every tick from
    // `first_pass` back and on; none told without one.
    auto with_foe_record = [&](TraceHit h, std::optional<std::uint64_t> first_pass) {
        PlayerCheckData foe(testing::player_id(2), "Load71", "dz_lobby", moves.front().to, 0);
        foe.aabb_history.clear();
        auto writes = std::make_shared<PositionWrites>();
        if (first_pass) foe.position_writes = writes;
        std::uint64_t pass = first_pass.value_or(0);
        while (pass >= moves.front().ms) pass -= 50;
        auto passes_to = [&](std::uint64_t ms) {
            for (; first_pass && pass < ms; pass += 50) {
                writes->begin(pass);
                writes->end(pass);
            }
        };
        for (const TraceMove& m : moves) {
            passes_to(m.ms);
            foe.push_position_sample_with_window("dz_lobby", m.to, m.ms, 2600);
        }
        passes_to(h.ms);
        h.tail.clear();
        for (const BoxTailSample& s : foe.box_tail) h.tail.push_back({s.time_ms, s.x, s.y, s.z});
        h.history.clear();
        for (const AabbSample& s : foe.aabb_history)
            h.history.push_back({s.time_ms, s.location.x, s.location.y, s.location.z});
        return h;
    };
    // Told no passes, the moves build the record the hits' lines hold.
    for (const TraceHit& live : hits) {
        const TraceHit h = with_foe_record(live, std::nullopt);
        EXPECT_EQ(h.tail, live.tail) << live.player;
        EXPECT_EQ(h.history, live.history) << live.player;
        EXPECT_EQ(judged(h), reach_of(live)) << live.player;
        EXPECT_TRUE(judged(with_foe_record(live, 118875)).empty())
            << live.player << "\n"
            << joined(judged(with_foe_record(live, 118875)));
    }
    const struct {
        const char* name;
        std::optional<std::uint64_t> first_pass;
        double back;  // blocks farther from the foe (-x)
        float aside;
        bool flagged;
    } cases[] = {
        {"no pass in the pause", 118855, 0.0, 0.0F, true},
        {"no passes told", std::nullopt, 0.0, 0.0F, true},
        {"two blocks farther off", 118875, 2.0, 0.0F, true},
        {"looking aside", 118875, 0.0, 60.0F, true},
    };
    for (const auto& c : cases) {
        TraceHit h = with_foe_record(hits[0], c.first_pass);
        shift(h, -c.back, c.aside);
        const auto found = judged(h);
        EXPECT_EQ(!found.empty(), c.flagged) << c.name << "\n" << joined(found);
    }
}
// A fighting load bot, a click every 2-4 ticks, read late in a burst after
// the server's 4 s stall, was slain and respawned by the server as it read
// the burst. Unaware, the client ticked and clicked on: the rest of the
// burst and the moves after it were stale to the respawn's teleport, dropped
// uncounted, so all the clicks read since fell in one tick of its count, and
// counted by its ticks there were 24 a second. Its stale moves are its ticks
// too; the same burst with no stall of the server's, and a clicker thirty a
// second, are still found.
TEST_F(ReadLateTrace, ClicksReadAfterTheServersStallAcrossAnUnheardRespawnCountTheStaleTicks) {
    struct Case {
        const char* name;
        bool stall;    // the server's own stall told before the burst
        bool machine;  // three clicks every two ticks
        bool flagged;
    };
    const Case cases[] = {
        {"a hand read late across the respawn", true, false, false},
        {"the same burst with no stall of the server's", false, false, true},
        {"thirty a second read late across the respawn", true, true, true},
    };
    const int pace[] = {3, 2, 3, 3, 4, 2, 3, 2, 3, 3, 4, 3, 2, 3};
    for (const Case& c : cases) {
        auto& [world, tick_at, found, last_read] = stand_on_the_lobby_floor();
        std::size_t beat = 0;
        int tick = 0, next_click = 0;
        // One tick of the client's: its clicks, then its move.
        const auto client_tick = [&] {
            const int clicks = c.machine ? (tick % 2 != 0 ? 2 : 1) : (tick >= next_click ? 1 : 0);
            for (int k = 0; k < clicks; ++k) {
                const Findings v = engine->on_arm_swing(steve, clock->load());
                found.insert(found.end(), v.begin(), v.end());
            }
            if (!c.machine && clicks != 0) next_click = tick + pace[beat++ % std::size(pace)];
            const Findings v = judged(world, start, false);
            found.insert(found.end(), v.begin(), v.end());
            ++tick;
        };
        for (int i = 0; i < 40; ++i) {
            advance_ticking(clock->load() + 50, tick_at);
            client_tick();
        }
        const std::uint64_t stall_from = clock->load();
        advance_ticking(clock->load() + 4000, tick_at);
        if (c.stall) engine->note_server_stall(steve, stall_from, clock->load());
        // 4 s of the client's read within 10 ms, the respawn after its first 10 ticks.
        for (int i = 0; i < 80; ++i) {
            if (i % 8 == 0) advance(1);
            if (i == 10) {
                engine->on_player_respawn(steve);
                engine->on_player_teleport(steve, "dz_lobby", start);
            }
            client_tick();
        }
        // The client, yet to hear of it, plays on.
        for (int i = 0; i < 40; ++i) {
            advance_ticking(clock->load() + 50, tick_at);
            client_tick();
        }
        std::erase_if(found,
                      [](const CheckViolation& v) { return v.check != CheckType::AutoClicker; });
        EXPECT_EQ(!found.empty(), c.flagged) << c.name << "\n" << described(found);
    }
}
// A load bot dug the dirt about it by hand, a block every 21 ticks, read
// late in a burst after the server's 4 s stall, and was set back by the
// server as it read the burst. Unaware, the client dug on: the moves of the
// burst since were stale to the setback and dropped uncounted, so the three
// blocks it broke in them fell in one tick of its count, a Nuker burst, and
// its digs of 16 ticks took none. Its stale moves are its ticks too; the same
// digs with no stall of the server's, and three blocks broken in one tick
// read late, before the client answered the setback or after, are still found.
TEST_F(ReadLateTrace, BlocksBrokenAfterTheServersStallAcrossAnUnheardSetbackCountTheStaleTicks) {
    struct Case {
        const char* name;
        bool stall;     // the server's own stall told before the burst
        bool nuker;     // the three blocks broken in one tick
        bool answered;  // the client answered the setback at once
        bool flagged;
    };
    const Case cases[] = {
        {"a hand read late across the setback", true, false, false, false},
        {"the same digs with no stall of the server's", false, false, false, true},
        {"three in one tick read late across the setback", true, true, false, true},
        {"three in one tick read late after the answer", true, true, true, true},
    };
    const types::BlockPos dirt[] = {{102, 64, -21}, {102, 64, -20}, {102, 65, -21}};
    for (const Case& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(90, 63, -30, 115, 63, -10, 16);
        for (const types::BlockPos& b : dirt) world.set(b.x, b.y, b.z, 3 << 4);
        advance(20000);
        std::uint64_t tick_at = 0;
        Findings found;
        join_and_stand(world, start, tick_at, found);
        const auto dig = [&](const types::BlockPos& b, std::uint8_t status) {
            const Findings v = engine->check_dig_with_tool(steve, "dz_lobby", b, world, status, 4,
                                                           0, 0, clock->load(), ticks_);
            found.insert(found.end(), v.begin(), v.end());
            if (status == 2) world.set(b.x, b.y, b.z, 0);
        };
        // 4 s of the client's read within 10 ms, the setback after its first 10 ticks.
        stall_then_burst(
            tick_at, c.stall, 80, 10, [&] { engine->on_player_setback(steve, "dz_lobby", start); },
            [&](int i) {
                for (std::size_t k = 0; k < std::size(dirt); ++k) {
                    const int from = c.nuker ? 40 : 15 + 21 * static_cast<int>(k);
                    if (i == from) dig(dirt[k], 0);
                    if (i == from + (c.nuker ? 0 : 16)) dig(dirt[k], 2);
                }
                const Findings v = judged(world, start, c.answered && i == 11);
                found.insert(found.end(), v.begin(), v.end());
            });
        std::erase_if(found,
                      [](const CheckViolation& v) { return v.check != CheckType::FastBreak; });
        if (c.flagged)
            EXPECT_TRUE(std::ranges::any_of(
                found, [](const CheckViolation& v) { return v.detail.starts_with("Nuker"); }))
                << c.name << "\n"
                << described(found);
        else
            EXPECT_TRUE(found.empty()) << c.name << "\n" << described(found);
    }
}
// A load bot digging the dirt beside it by hand was set back by the server
// as it read the client's 4 s in a burst after its own stall. Unaware, the
// client dug on, the rest of the burst stale to the setback and dropped
// uncounted, answered the setback a tick after the burst and broke the dirt
// four ticks later, 19 ticks after its start. Read just after the answer, the
// dig was timed by the moves counted since its start, the three after the
// answer, and called Blatant FastBreak. Its stale moves are its ticks too;
// the same dig with no stall of the server's, and a dig of three ticks
// started after the answer, are still found.
TEST_F(ReadLateTrace, ADigAcrossAnUnheardSetbackAfterTheServersStallCountsTheStaleTicks) {
    struct Case {
        const char* name;
        bool stall;    // the server's own stall told before the burst
        int dig_from;  // the client's tick of the dig's start
        bool flagged;
    };
    const Case cases[] = {
        {"a hand's dig read late across the setback", true, 66, false},
        {"the same dig with no stall of the server's", false, 66, true},
        {"a dig of three ticks after the answer", true, 82, true},
    };
    const types::BlockPos block{102, 64, -21};
    for (const Case& c : cases) {
        SetUp();
        testing::VoxelWorld world;
        world.fill(90, 63, -30, 115, 63, -10, 16);
        world.set(block.x, block.y, block.z, 3 << 4);
        advance(20000);
        std::uint64_t tick_at = 0;
        Findings found;
        join_and_stand(world, start, tick_at, found);
        const auto dig = [&](std::uint8_t status) {
            const Findings v = engine->check_dig_with_tool(steve, "dz_lobby", block, world, status,
                                                           4, 0, 0, clock->load(), ticks_);
            found.insert(found.end(), v.begin(), v.end());
        };
        // One tick of the client's: the dig's packet, then its move, the
        // answer a tick after the burst.
        const auto client_tick = [&](int i) {
            if (i == c.dig_from) dig(0);
            if (i == 85) dig(2);
            const Findings v = judged(world, start, i == 81);
            found.insert(found.end(), v.begin(), v.end());
        };
        // 4 s of the client's read within 10 ms, the setback 20 ticks before its end.
        stall_then_burst(
            tick_at, c.stall, 80, 60, [&] { engine->on_player_setback(steve, "dz_lobby", start); },
            client_tick);
        for (int i = 80; i <= 85; ++i) {
            advance_ticking(clock->load() + 50, tick_at);
            client_tick(i);
        }
        std::erase_if(found,
                      [](const CheckViolation& v) { return v.check != CheckType::FastBreak; });
        EXPECT_EQ(!found.empty(), c.flagged) << c.name << "\n" << described(found);
    }
}
}  // namespace
}  // namespace orvane::anticheat
