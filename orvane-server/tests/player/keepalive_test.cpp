// Keep-alive scheduling, answers, latency and the tab-list latency flush.
#include <gtest/gtest.h>

#include "orvane/server/keepalive.hpp"
#include "orvane/server/registry.hpp"
#include "player_fixture.hpp"

namespace orvane::server {
namespace {

namespace cb = protocol::packets::play::clientbound;
using namespace std::chrono_literals;

// Members are initialized in the order they are declared: p refers to the player held by c, so it
// has to come after it. The tests build every later moment by adding to t0 or to the last answer
// time, so none of them sleeps.
class KeepAliveTest : public ::testing::Test {
protected:
    ServerInner server{ServerConfig{}};
    ConnectedPlayer::Created c = make_test_player("Kay", 5);
    ConnectedPlayer& p = *c.player;
    Instant t0 = Clock::now();

    void SetUp() override { register_online_player(server, c.player, "kay"); }

    std::optional<KeepAliveAnswer> answer_after(std::int32_t id, std::chrono::milliseconds ms) {
        return handle_keepalive_answer(server, p, id, t0 + ms);
    }
};

TEST_F(KeepAliveTest, UnknownIdsNeverRefreshTheAnswerTime) {
    const Instant before = p.last_keepalive_ack_at();
    p.record_keepalive_sent(3, t0);
    // Id 99 was never sent. If it refreshed the answer time, a client could put off the time-out
    // without answering anything; id 3 also has to stay outstanding.
    EXPECT_FALSE(answer_after(99, 10ms).has_value());
    EXPECT_EQ(p.last_keepalive_ack_at(), before);
    EXPECT_EQ(p.keepalive_sent.lock()->size(), 1U);
}

TEST_F(KeepAliveTest, AnsweringTheThirdClearsAllThree) {
    for (int id = 1; id <= 3; ++id) {
        p.record_keepalive_sent(id, t0);
        p.record_keepalive_written(id, t0 + 5ms);
    }
    // Answered at 105 ms and written at 5 ms, which gives 100 ms. Answering id 3 also settles the
    // older ids 1 and 2, in both the sent and the written list.
    auto a = answer_after(3, 105ms);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->latency_ms, 100);  // measured from when it was written
    EXPECT_TRUE(p.keepalive_sent.lock()->empty());
    EXPECT_TRUE(p.keepalive_written.lock()->empty());
    EXPECT_EQ(p.last_keepalive_ack_at(), t0 + 105ms);
    EXPECT_EQ(p.state.lock()->ping_ms, 100);
}

TEST_F(KeepAliveTest, DirtyMarksNeedAChangeAboveTwo) {
    p.record_keepalive_sent(1, t0);
    answer_after(1, 100ms);
    EXPECT_TRUE(server.dirty_pings.contains(p.uuid()));  // the first measurement always marks
    // The mark would otherwise stay from the first answer. The next line sets the last sent
    // latency by hand, as a flush would, so 102 differs by 2 and is not marked, while 103 differs
    // by 3 and is.
    server.dirty_pings.erase(p.uuid());
    p.last_sent_latency = 100;
    p.record_keepalive_sent(2, t0);
    answer_after(2, 102ms);
    EXPECT_FALSE(server.dirty_pings.contains(p.uuid()));
    p.record_keepalive_sent(3, t0);
    answer_after(3, 103ms);
    EXPECT_TRUE(server.dirty_pings.contains(p.uuid()));
}

TEST_F(KeepAliveTest, SmoothingCapsAndBlends) {
    *p.measured_latency_ms.lock() = 200;
    p.record_keepalive_sent(1, t0);
    EXPECT_EQ(answer_after(1, 1000ms)->smoothed_latency_ms, 400U);
    *p.measured_latency_ms.lock() = 200;
    p.record_keepalive_sent(2, t0);
    // From the same starting value of 200, answers after 1000 ms and 5000 ms both smooth to 400,
    // so one extreme delay has a bounded effect. The raw latency still reports the full 5000.
    auto a = answer_after(2, 5000ms);
    EXPECT_EQ(a->smoothed_latency_ms, 400U);
    EXPECT_EQ(a->latency_ms, 5000);
}

TEST_F(KeepAliveTest, TickSpreadsByEntityIdAndKicksSilentPlayers) {
    const std::vector<PlayerRef> snap{c.player};
    // With the 5 given to the fixture's player, keep-alives fall on ticks where tick + 5 is a
    // multiple of 30: 25, 55 and 85, but not 24.
    keepalive_tick_with_snapshot(server, 24, t0, snap);
    EXPECT_TRUE(p.keepalive_sent.lock()->empty());
    keepalive_tick_with_snapshot(server, 25, t0, snap);
    ASSERT_EQ(p.keepalive_sent.lock()->size(), 1U);
    std::vector<OutboundPacket> out;
    c.outbound.try_recv_many(out, 8);
    ASSERT_EQ(out.size(), 1U);
    // The id in the queued packet must be the recorded one, since an answer is matched against
    // that record.
    EXPECT_EQ(std::get<cb::KeepAlive>(*out[0].packet()).id, p.keepalive_sent.lock()->back().id);
    p.record_keepalive_written(p.keepalive_sent.lock()->back().id, t0);  // the connection wrote it
    // Silent for 31 s with the default time-out of 30 s.
    keepalive_tick_with_snapshot(server, 55, p.last_keepalive_ack_at() + 31s, snap);
    EXPECT_TRUE(p.closed.load());
    EXPECT_EQ(p.take_kick_reason()->to_json_string(),
              types::ChatComponent::from_legacy_str("§c连接超时（心跳无响应），已断开连接。")
                  .to_json_string());
}

TEST_F(KeepAliveTest, AServerBehindItsQueueTimesNobodyOut) {
    const std::vector<PlayerRef> snap{c.player};
    keepalive_tick_with_snapshot(server, 25, t0, snap);
    ASSERT_EQ(p.keepalive_sent.lock()->size(), 1U);
    // Still queued 40 s later: no kick, and no second keep-alive behind the first.
    keepalive_tick_with_snapshot(server, 55, p.last_keepalive_ack_at() + 40s, snap);
    EXPECT_FALSE(p.closed.load());
    EXPECT_EQ(p.keepalive_sent.lock()->size(), 1U);
    // Once written it counts: unanswered past the time-out kicks.
    p.record_keepalive_written(p.keepalive_sent.lock()->back().id, t0 + 40s);
    // Written at t0 + 40 s, the keep-alive is only about one second old here, yet the player is
    // kicked. The time-out runs from the last answer; writing only makes the keep-alive count.
    keepalive_tick_with_snapshot(server, 85, p.last_keepalive_ack_at() + 41s, snap);
    EXPECT_TRUE(p.closed.load());
}

TEST_F(KeepAliveTest, NothingOutstandingIsNoTimeOut) {
    // Every keep-alive answered, then the tick itself stalled past the time-out.
    const std::vector<PlayerRef> snap{c.player};
    // 45 s is past the 30 s limit, but the sent list is empty, so there is no unanswered
    // keep-alive to blame on the player.
    keepalive_tick_with_snapshot(server, 55, p.last_keepalive_ack_at() + 45s, snap);
    EXPECT_FALSE(p.closed.load());
    EXPECT_EQ(p.keepalive_sent.lock()->size(), 1U);  // a fresh one goes out instead
}

TEST_F(KeepAliveTest, ConsecutiveIdsDiffer) {
    const std::vector<PlayerRef> snap{c.player};
    // Nine ticks, 25 to 265, send nine keep-alives, but the list keeps only the latest eight. Each
    // must be marked as written, because the next tick sends nothing behind one that is still
    // queued.
    for (std::uint64_t t = 25; t < 25 + 30 * 9; t += 30) {
        keepalive_tick_with_snapshot(server, t, t0, snap);
        p.record_keepalive_written(p.keepalive_sent.lock()->back().id, t0);
    }
    auto sent = p.keepalive_sent.lock();
    ASSERT_EQ(sent->size(), 8U);
    for (std::size_t i = 1; i < sent->size(); ++i) EXPECT_NE((*sent)[i].id, (*sent)[i - 1].id);
}

TEST_F(KeepAliveTest, FlushSendsOneUpdateToEveryone) {
    auto other = make_test_player("Other", 6);
    register_online_player(server, other.player, "other");
    {
        // The inner block releases the state lock before the flush runs.
        auto g = p.state.lock();
        g->ping_ms = 77;
    }
    server.dirty_pings.insert(p.uuid());
    const std::vector<PlayerRef> snap{c.player, other.player};
    flush_dirty_pings(server, snap);
    EXPECT_EQ(p.last_sent_latency.load(), 77);
    EXPECT_EQ(server.dirty_pings.size(), 0U);
    std::vector<OutboundPacket> a, b;
    c.outbound.try_recv_many(a, 8);
    other.outbound.try_recv_many(b, 8);
    ASSERT_EQ(a.size(), 1U);
    ASSERT_EQ(b.size(), 1U);
    // Both players receive identical bytes, the changed player included.
    EXPECT_EQ(a[0].bytes(), b[0].bytes());
    // Nothing dirty: nothing sent.
    flush_dirty_pings(server, snap);
    // Checks the number of packets received by this call, because a was already filled by the
    // earlier one.
    EXPECT_EQ(c.outbound.try_recv_many(a, 8), 0U);
}

}  // namespace
}  // namespace orvane::server
