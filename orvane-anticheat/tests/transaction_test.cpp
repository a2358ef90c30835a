// Transaction tracker and the engine's round trips: ids, released events,
// anomalies and the events an answer applies.
#include "engine_fixture.hpp"

namespace {

using namespace orvane::anticheat;
using namespace orvane::anticheat::testing;

// Drives TransactionTracker by hand first, then the tracker held in the engine's player state
// through the RoundTrips fixture. The tracker tests record events under negative ids at made-up
// millisecond times, answer an id, and check which events come out, which anomaly is named and how
// the buffers and the smoothed round trip move. In the engine tests the released events have to
// change PlayerCheckData, and anomalies come back as Findings. Time there is the fixture's clock,
// so whatever advance() adds between a send and its answer is the measured round trip.
TEST(Tracker, IdsWrapAfterMinus32000) {
    TransactionTracker t;
    EXPECT_EQ(t.next_id(), -1);
    EXPECT_EQ(t.next_id(), -2);
    // Uses up -3 to -31999, so the next call has to give the last id of the range, -32000.
    for (int i = 3; i < 32000; ++i) t.next_id();
    EXPECT_EQ(t.next_id(), -32000);
    EXPECT_EQ(t.next_id(), -1);
    // last_id holds the id to hand out next, as the -2 after a returned -1 shows. A value outside
    // the negative range restarts the sequence at -1.
    t.last_id = 5;
    EXPECT_EQ(t.next_id(), -1);
    EXPECT_EQ(t.last_id, -2);
}

TEST(Tracker, OvertakingAnswerReleasesEverythingBeforeIt) {
    TransactionTracker t;
    t.record_sent(-1, 100, tx::HeldSlot{1});
    t.record_sent(-2, 110, tx::Abilities{true, false});
    t.record_sent(-3, 120, tx::GameMode{2});
    // Answering -3 also releases -1 and -2, in the order sent. The round trip is measured from the
    // answered id's own send time, 200 - 120 = 80, not from the oldest one. The anomaly names the
    // oldest id still waiting and the one that came, and two skipped ids count as one out-of-order
    // answer.
    const auto out = t.on_pong(-3, 200, 0);
    ASSERT_EQ(out.events.size(), 3U);
    EXPECT_EQ(out.events[0], TxEvent{tx::HeldSlot{1}});
    EXPECT_EQ(out.events[2], TxEvent{tx::GameMode{2}});
    EXPECT_EQ(out.anomaly, PongAnomaly{(anomaly::OutOfOrder{-1, -3})});
    EXPECT_EQ(out.rtt_ms, 80U);
    EXPECT_EQ(t.out_of_order_count, 1U);
    EXPECT_TRUE(t.pending.empty());
}

TEST(Tracker, SecondAnswerIsUnknown) {
    TransactionTracker t;
    t.record_sent(-1, 0, tx::Marker{});
    EXPECT_EQ(t.on_pong(-1, 10, 0).anomaly, PongAnomaly{anomaly::None{}});
    EXPECT_EQ(t.on_pong(-1, 20, 0).anomaly, PongAnomaly{anomaly::UnknownId{-1}});
    // An id never sent gives the same anomaly as one answered twice.
    EXPECT_EQ(t.on_pong(-77, 20, 0).anomaly, PongAnomaly{anomaly::UnknownId{-77}});
}

TEST(Tracker, EvictedIdsAreAnsweredSilentlyOnce) {
    TransactionTracker t;
    // Six more than the 1024 that stay pending, so the oldest, -1 to -6, move to expired_ids.
    for (int i = 1; i <= 1030; ++i) t.record_sent(-i, 0, tx::Marker{});
    EXPECT_EQ(t.pending.size(), 1024U);
    EXPECT_EQ(t.expired_ids.size(), 6U);
    // A late answer to an evicted id is no offence, since the tracker itself gave up on it; it
    // yields no events and no round trip either. The answer uses the id up, so a repeat is unknown
    // like any other.
    const auto late = t.on_pong(-3, 50, 0);
    EXPECT_TRUE(late.events.empty());
    EXPECT_FALSE(late.rtt_ms);
    EXPECT_EQ(late.anomaly, PongAnomaly{anomaly::None{}});
    EXPECT_EQ(t.on_pong(-3, 60, 0).anomaly, PongAnomaly{anomaly::UnknownId{-3}});
}

TEST(Tracker, SmoothingRoundsTowardTheNewSample) {
    struct Case {
        std::uint32_t old_rtt, sample, smoothed;
    };
    for (const Case& c :
         {Case{100, 101, 101}, Case{100, 99, 99}, Case{100, 200, 125}, Case{100, 0, 75}}) {
        // A fresh tracker for each case, given a known average, since a first sample would be
        // taken over whole. The weight is a quarter, and fractions go toward the sample: 100 and
        // 101 make 100.25, stored as 101; 100 and 99 make 99.75, stored as 99. Plain truncation
        // would leave the average stuck at 100 under a steady 101.
        TransactionTracker t;
        t.rtt_known = true;
        t.smoothed_rtt_ms = c.old_rtt;
        t.record_sent(-1, 1000, tx::Marker{});
        t.on_pong(-1, 1000 + c.sample, 0);
        EXPECT_EQ(t.smoothed_rtt_ms, c.smoothed) << c.old_rtt << " " << c.sample;
    }
    TransactionTracker first;
    first.record_sent(-1, 1000, tx::Marker{});
    // The first sample becomes the average as it is. The reported ping of 9999 is not held against
    // it, because there was no average yet to compare with.
    first.on_pong(-1, 1042, 9999);
    EXPECT_TRUE(first.rtt_known);
    EXPECT_EQ(first.smoothed_rtt_ms, 42U);
    EXPECT_EQ(first.pong_spoof_buffer, 0.0);
}

TEST(Tracker, PingSpoofNeedsFourSuspiciousAnswers) {
    TransactionTracker t;
    t.rtt_known = true;
    t.smoothed_rtt_ms = 50;
    t.record_sent(-1, 0, tx::Marker{});
    // The third argument is the ping the client is reported to have. 350 is exactly 300 over the
    // average of 50 and still passes; 351 is the first value that counts. Answering after 50 ms
    // keeps the average at 50 throughout.
    EXPECT_EQ(t.on_pong(-1, 50, 350).anomaly, PongAnomaly{anomaly::None{}});
    EXPECT_EQ(t.pong_spoof_buffer, 0.0);
    // Three suspicious answers only fill the buffer; the fourth, -5, is the one reported.
    for (int i = 2; i <= 4; ++i) {
        t.record_sent(-i, 0, tx::Marker{});
        EXPECT_EQ(t.on_pong(-i, 50, 351).anomaly, PongAnomaly{anomaly::None{}});
    }
    t.record_sent(-5, 0, tx::Marker{});
    EXPECT_EQ(t.on_pong(-5, 50, 351).anomaly, PongAnomaly{(anomaly::PingSpoof{351, 50})});
}

TEST(Tracker, ShortKeepAlivesNeverRaiseTheKeepAliveBuffer) {
    TransactionTracker t;
    // A transaction round trip of 10 ms taken at time 1000, the yardstick for the keep-alives
    // below.
    t.paired_rtt_sample = std::pair{std::uint32_t{10}, std::uint64_t{1000}};
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(t.record_raw_keepalive_rtt(299, 1000));
    EXPECT_EQ(t.keepalive_spoof_buffer, 0.0);
    // Three long round trips stay silent and the fourth is reported, with the keep-alive's time
    // first and the transaction's second. The buffer is left at 2.0 after the report, not at zero.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(t.record_raw_keepalive_rtt(1000, 1000));
    const auto spoof = t.record_raw_keepalive_rtt(1000, 1000);
    ASSERT_TRUE(spoof);
    EXPECT_EQ(spoof->first, 1000U);
    EXPECT_EQ(spoof->second, 10U);
    EXPECT_EQ(t.keepalive_spoof_buffer, 2.0);
    // The same 1000 ms that was just reported is ignored here, as the paired sample is now 5000 ms
    // old.
    EXPECT_FALSE(t.record_raw_keepalive_rtt(1000, 6000));  // sample too old
}

class RoundTrips : public EngineTest {
protected:
    // Draws an id and records the event under it as sent, without answering. The returned id lets
    // a test answer later, out of order or not at all.
    std::int32_t send(TxEvent event) {
        const auto id = engine->next_transaction_id(steve);
        EXPECT_TRUE(id);
        engine->record_outbound_transaction(steve, *id, std::move(event));
        return *id;
    }
    // Answers at the clock's present time. The ids go no lower than -32000, so the narrowing to 16
    // bits loses nothing.
    Findings answer(std::int32_t id) {
        return engine->on_transaction_response(steve, static_cast<std::int16_t>(id), clock->load());
    }
};

TEST_F(RoundTrips, BoundEventsApplyOnlyOnTheirAnswer) {
    tick(5);
    const auto abilities = send(tx::Abilities{false, false});
    // Taking flight away is noted on sending, before the client has answered; the answer then
    // clears the mark. The other events leave the state alone until answered, as the speed level
    // of 0 shows below.
    EXPECT_TRUE(state([](PlayerCheckData& p) { return p.flight_revoked; }));
    const auto slot = send(tx::HeldSlot{4});
    const auto mode = send(tx::GameMode{1});
    const auto potion = send(tx::PotionAdd{100, 1, 0});
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.speed_level; }), 0);
    // All four were sent at one clock time, so each answer measures 80 ms and the average stays at
    // 80. They are answered in send order, which keeps them free of out-of-order findings and puts
    // the game mode after the abilities.
    advance(80);
    EXPECT_TRUE(answer(abilities).empty());
    EXPECT_TRUE(answer(slot).empty());
    EXPECT_TRUE(answer(mode).empty());
    EXPECT_TRUE(answer(potion).empty());
    state_do([](PlayerCheckData& p) {
        EXPECT_FALSE(p.flight_revoked);
        EXPECT_EQ(p.last_held_slot, 4);
        EXPECT_FALSE(p.held_slot_change_pending);
        EXPECT_EQ(p.game_mode, 1);
        EXPECT_TRUE(p.allow_flight);
        EXPECT_EQ(p.speed_level, 1);
        // The 100 ticks sent are held as 102.
        EXPECT_EQ(p.speed_ticks, 102U);
        EXPECT_TRUE(p.transactions.rtt_known);
        EXPECT_EQ(p.transactions.smoothed_rtt_ms, 80U);
    });
    EXPECT_TRUE(engine->has_active_transactions(steve));
}

// The room the released events pass through is kept from answer to answer:
// a later answer applies its own events, none of an earlier answer's again.
TEST_F(RoundTrips, EachAnswerAppliesOnlyWhatItReleased) {
    tick(5);
    const auto slot = send(tx::HeldSlot{4});
    const auto mode = send(tx::GameMode{1});
    advance(50);
    // Only the later id is answered, yet the slot sent before it has to be applied too. The
    // finding this skip causes is not looked at here.
    answer(mode);
    state_do([](PlayerCheckData& p) {
        EXPECT_EQ(p.last_held_slot, 4);
        EXPECT_EQ(p.game_mode, 1);
        // Values that differ from those sent, so that applying slot 4 or mode 1 a second time
        // would show.
        p.last_held_slot = 7;
        p.game_mode = 0;
    });
    EXPECT_NE(slot, mode);
    const auto marker = send(tx::Marker{});
    advance(50);
    EXPECT_TRUE(answer(marker).empty());
    state_do([](PlayerCheckData& p) {
        EXPECT_EQ(p.last_held_slot, 7);
        EXPECT_EQ(p.game_mode, 0);
    });

    TransactionTracker t;
    t.record_sent(-1, 100, tx::HeldSlot{1});
    t.record_sent(-2, 110, tx::GameMode{2});
    // The vector starts with an entry of its own: on_pong_into must append after it, not clear it,
    // and leave the outcome's own events empty.
    std::vector<TxEvent> events{tx::Marker{}};
    const PongOutcome out = t.on_pong_into(-2, 200, 0, false, events);
    EXPECT_TRUE(out.events.empty());
    EXPECT_EQ(events, (std::vector<TxEvent>{tx::Marker{}, tx::HeldSlot{1}, tx::GameMode{2}}));
    EXPECT_EQ(out.rtt_ms, 90U);
}

TEST_F(RoundTrips, ForgedAndReorderedAnswersAreFlagged) {
    tick(5);
    const auto unknown = answer(-123);
    ASSERT_EQ(unknown.size(), 1U);
    EXPECT_EQ(unknown[0].check, CheckType::BadPackets);
    EXPECT_EQ(unknown[0].vl_added, 1.5);
    EXPECT_EQ(unknown[0].detail, "Invalid or duplicate transaction pong (id=-123)");
    send(tx::Marker{});
    const auto second = send(tx::Marker{});
    const auto reordered = answer(second);
    ASSERT_EQ(reordered.size(), 1U);
    // The ids in the text rely on a new engine, whose first two are -1 and -2; the forged -123
    // draws none.
    EXPECT_EQ(reordered[0].detail, "Out-of-order transaction pong (expected=-1, got=-2)");
}

TEST_F(RoundTrips, ExemptPlayersGetEventsButNoFindings) {
    engine->set_player_exempt(steve, true);
    const auto slot = send(tx::HeldSlot{2});
    // The unknown id would be a finding for anyone else. The slot is still applied, so the tracked
    // state keeps up with the client during the exemption.
    EXPECT_TRUE(answer(-999).empty());
    EXPECT_TRUE(answer(slot).empty());
    EXPECT_EQ(state([](PlayerCheckData& p) { return p.last_held_slot; }), 2);
}

TEST_F(RoundTrips, DelayedKeepAlivesWithPromptTransactionsAreFlagged) {
    tick(5);
    Findings found;
    for (int i = 0; i < 8 && found.empty(); ++i) {
        const auto id = send(tx::Marker{});
        // The pair is marked between send and answer, so this transaction's 40 ms is what the
        // keep-alive is compared with. The loop ends at the first finding, so the test asks for
        // one within eight rounds, not for an exact count.
        engine->mark_keepalive_pair_tx(steve, id);
        advance(40);
        EXPECT_TRUE(answer(id).empty());
        advance(1000);
        engine->on_player_ping(steve, 1040);
        found = engine->on_raw_keepalive_rtt(steve, 1040, clock->load());
    }
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].detail, "PingSpoof detected (KeepAlive=1040ms vs Transaction RTT=40ms)");
}

TEST_F(RoundTrips, ConfirmedVelocityBecomesAnExpectation) {
    const auto id = send(tx::Velocity{0.4, 0.36, 0.0, 0, false});
    answer(id);
    state_do([](PlayerCheckData& p) {
        ASSERT_EQ(p.confirmed_knockbacks.size(), 1U);
        EXPECT_EQ(p.confirmed_knockbacks[0].grace_ticks, 2U);
        // The decay ticks are worked out from 0.4, the blow's whole horizontal speed, as its z
        // part is zero.
        EXPECT_EQ(p.knockback_grace_ticks, knockback_decay_ticks(0.4) + 4);
    });
}

// Two blows sent in one server tick, as a load bot got them: answered
// together, the client had both before its next tick and shows only the
// later one, which overwrote the first. Answered apart, or with an
// explosion's push (added, not set), each is still owed.
TEST_F(RoundTrips, OnlyTheLastOfBlowsConfirmedTogetherIsExpected) {
    struct Case {
        const char* name;
        std::uint64_t gap_ms;
        bool first_explosion;
        std::size_t expected;
    };
    for (const Case& c :
         {Case{"answered together", 0, false, 1}, Case{"answered 200 ms apart", 200, false, 2},
          Case{"an explosion first", 0, true, 2}}) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, or blows confirmed in the last one would add to the count.
        rebuild(orvane::types::config::AnticheatConfig{});
        const auto first = send(tx::Velocity{0.1085, 0.4, -0.385, 0, c.first_explosion});
        const auto second = send(tx::Velocity{0.10775, 0.4, -0.385125, 0, false});
        answer(first);
        advance(c.gap_ms);
        answer(second);
        state_do([&](PlayerCheckData& p) {
            ASSERT_EQ(p.confirmed_knockbacks.size(), c.expected);
            // The later blow has to be the newest entry in all three cases, whether or not the
            // first was kept.
            EXPECT_EQ(p.confirmed_knockbacks.back().velocity_x, 0.10775);
        });
    }
}

// The client answers in the order it reads: a velocity answered before the
// teleport's answer came before the teleport, which zeroes the motion.
TEST_F(RoundTrips, VelocityTakenBeforeATeleportIsNotExpectedAfterIt) {
    const orvane::types::Location spawn{0.5, 70.0, 0.5, 0.0F, 0.0F, true};
    enum class Answer { None, WithPosition, WithoutPosition };
    struct Case {
        const char* name;
        Answer teleport_answer;
        std::size_t expected;
    };
    for (const Case& c : {Case{"velocity answered first", Answer::None, 0},
                          Case{"teleport answered first", Answer::WithPosition, 1},
                          Case{"teleport confirmed first", Answer::WithoutPosition, 1}}) {
        SCOPED_TRACE(c.name);
        rebuild(orvane::types::config::AnticheatConfig{});
        // The teleport always comes first; the cases differ in whether it is answered before the
        // velocity, and in whether that answer carries a position.
        engine->on_player_teleport(steve, "dz_lobby", spawn);
        if (c.teleport_answer == Answer::WithPosition)
            engine->on_teleport_confirm_with_loc(steve, spawn);
        if (c.teleport_answer == Answer::WithoutPosition)
            engine->on_teleport_confirm_with_loc(steve, std::nullopt);
        engine->register_knockback(steve, -0.4, 0.36, 0.03);
        answer(send(tx::Velocity{-0.4, 0.36, 0.03, 0, false}));
        state_do([&](PlayerCheckData& p) {
            EXPECT_EQ(p.confirmed_knockbacks.size(), c.expected);
            // The registered blow must leave the pending list even where it is dropped and never
            // becomes an expectation.
            EXPECT_TRUE(p.pending_knockbacks.empty());
        });
    }
}

}  // namespace
