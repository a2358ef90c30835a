// The outbound queue and the congestion policy.
#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "orvane/common/log.hpp"
#include "orvane/protocol/multiversion/translator.hpp"
#include "player_fixture.hpp"

namespace orvane::server {
namespace {

namespace cb = protocol::packets::play::clientbound;

PlayClientbound chat() {
    return cb::ChatMessage{types::ChatComponent::from_legacy_str("hi"), cb::ChatPosition::Chat};
}

// The queue tests look at the size of a frame and not at its content, so these bytes are not a
// readable packet.
SharedBytes frame_of(std::size_t n) {
    return std::make_shared<const protocol::Bytes>(n, std::uint8_t{1});
}

// Tops the queue up to its entry bound; already is the number of entries the test has queued
// before. A failing ASSERT returns from this helper alone, and gtest needs the helper to return
// void for that.
void fill(ConnectedPlayer& p, std::size_t already = 0) {
    for (std::size_t i = already; i < kOutboundQueueEntries; ++i)
        ASSERT_EQ(p.try_send(chat()), SendResult::sent);
}

// Takes the reason out of the player, so a second call gives an empty string.
std::string kick_text(ConnectedPlayer& p) {
    auto r = p.take_kick_reason();
    return r ? r->to_json_string() : std::string{};
}

// Expected texts go through the same conversion as the kick's own, so the comparison does not
// depend on how colour codes are written in JSON.
std::string legacy_json(std::string_view text) {
    return types::ChatComponent::from_legacy_str(text).to_json_string();
}

TEST(CriticalPackets, MaskMatchesTheTable) {
    std::vector<std::size_t> critical;
    // Walks all 64 bits, so a bit set by mistake fails the comparison as surely as one left out.
    for (std::size_t i = 0; i < 64; ++i)
        if ((kCriticalPacketMask >> i) & 1U) critical.push_back(i);
    EXPECT_EQ(critical, (std::vector<std::size_t>{0,  1,  6,  7,  8,  11, 15, 16, 25, 26, 30,
                                                  31, 33, 36, 37, 38, 39, 40, 43, 44, 57}));
    EXPECT_TRUE(is_critical_packet(cb::KeepAlive{1}));
    EXPECT_TRUE(is_critical_packet(cb::BlockChange{}));
    EXPECT_FALSE(is_critical_packet(chat()));
    EXPECT_FALSE(is_critical_packet(cb::ChunkBatchStart{}));
}

TEST(Outbound, CriticalPacketOnFullQueueKicks) {
    auto c = make_test_player("Stall", 1);
    auto& p = *c.player;
    fill(p);
    // A critical packet gets no streak: the first refusal by a full queue closes the player,
    // because the client's state would no longer match the server's.
    p.send(cb::BlockChange{});
    EXPECT_TRUE(p.closed.load());
    // The kick leaves a permit behind, so a task that starts waiting afterwards still finds it.
    EXPECT_TRUE(p.kick_notify->try_take_permit());
    // english was not set here, so the kick carries the Chinese text; the next test sets it and
    // expects the English one.
    EXPECT_EQ(kick_text(p), legacy_json("§c网络连接拥塞，状态同步超时。"));
}

TEST(Outbound, NonCriticalDropsCountAndTheStreakKicks) {
    auto c = make_test_player("Slow", 1);
    auto& p = *c.player;
    p.english = true;
    fill(p);
    // Stops one short of the limit of 256: 255 refused chats are counted and the player stays
    // open.
    for (std::uint32_t i = 0; i < kOutboundDropStreakLimit - 1; ++i) p.send(chat());
    EXPECT_EQ(p.consecutive_full.load(), 255U);
    EXPECT_FALSE(p.closed.load());
    // One success in between starts the count again.
    std::vector<OutboundPacket> out;
    // Makes room for exactly one entry. The frame sent next takes it, which resets the streak and
    // leaves the queue full again.
    ASSERT_EQ(c.outbound.try_recv_many(out, 1), 1U);
    p.send_preframed(frame_of(10));
    EXPECT_EQ(p.consecutive_full.load(), 0U);
    // Low-priority frames and typed packets share one streak: these 255 refusals and the chat
    // after them add up to 256.
    for (std::uint32_t i = 0; i < kOutboundDropStreakLimit - 1; ++i)
        p.send_preframed_low_priority(frame_of(10));
    EXPECT_FALSE(p.closed.load());
    p.send(chat());
    EXPECT_TRUE(p.closed.load());
    EXPECT_EQ(p.consecutive_full.load(), 256U);
    EXPECT_EQ(kick_text(p), legacy_json("§cNetwork congested: state sync timed out."));
}

TEST(Outbound, FirstKickReasonWinsAndWakesOnce) {
    auto c = make_test_player("Twice", 1);
    auto& p = *c.player;
    // The second kick must neither replace the reason nor leave another permit, or the connection
    // would be told to close twice.
    p.kick(types::ChatComponent::from_legacy_str("first"));
    p.kick(types::ChatComponent::from_legacy_str("second"));
    EXPECT_TRUE(p.kick_notify->try_take_permit());
    EXPECT_FALSE(p.kick_notify->try_take_permit());
    EXPECT_EQ(kick_text(p), legacy_json("first"));
    // The reason was moved out by kick_text above.
    EXPECT_FALSE(p.take_kick_reason().has_value());
}

TEST(Outbound, TeleportOnFullQueueLeavesPendingCount) {
    auto c = make_test_player("Tp", 1);
    auto& p = *c.player;
    // try_send counts a teleport as pending by itself, in contrast to send_held_teleport, where
    // the caller has already counted it.
    ASSERT_EQ(p.try_send(cb::PlayerPosLook{}), SendResult::sent);
    EXPECT_EQ(p.pending_teleports.load(), 1);
    fill(p, 1);
    EXPECT_EQ(p.try_send(cb::PlayerPosLook{}), SendResult::full);
    // Still 1 and not 2: the refused teleport never reaches the client, so no answer would ever
    // bring its count down again.
    EXPECT_EQ(p.pending_teleports.load(), 1);
}

// The caller's count passes to a queued teleport and is given back when it cannot be queued:
// queued, full, closed.
TEST(Outbound, AHeldTeleportKeepsItsCountOnlyWhileQueued) {
    auto c = make_test_player("Held", 1);
    auto& p = *c.player;
    // The caller's part of the contract: add the count first, then hand the teleport over.
    p.pending_teleports.fetch_add(1);
    p.send_held_teleport(cb::PlayerPosLook{1.5, 4, 1.5, 0, 0, 0});
    EXPECT_EQ(p.pending_teleports.load(), 1);
    EXPECT_EQ(p.outbound.queued_entries(), 1U);
    fill(p, 1);
    // The count goes to 2 here; the full queue refuses the teleport and the call gives one back,
    // leaving the queued teleport's 1.
    p.pending_teleports.fetch_add(1);
    p.send_held_teleport(cb::PlayerPosLook{});
    EXPECT_EQ(p.pending_teleports.load(), 1);
    auto gone = make_test_player("HeldGone", 2);
    // Set directly rather than through kick, so the refusal comes from the closed flag alone.
    gone.player->closed = true;
    gone.player->pending_teleports.fetch_add(1);
    gone.player->send_held_teleport(cb::PlayerPosLook{});
    EXPECT_EQ(gone.player->pending_teleports.load(), 0);
    EXPECT_EQ(gone.player->outbound.queued_entries(), 0U);
}

TEST(Outbound, ClosedPlayerQueuesNothing) {
    auto c = make_test_player("Gone", 1);
    auto& p = *c.player;
    p.closed = true;
    EXPECT_EQ(p.try_send(chat()), SendResult::closed);
    EXPECT_EQ(p.try_send_preframed(frame_of(4)), SendResult::closed);
    p.send(cb::KeepAlive{1});
    p.send_preframed(frame_of(4));
    p.send_preframed_low_priority(frame_of(4));
    EXPECT_EQ(p.outbound.queued_entries(), 0U);
    // A closed player is not a congested one: the refused sends must not feed the drop streak.
    EXPECT_EQ(p.consecutive_full.load(), 0U);
}

TEST(Outbound, DroppedReceiverClosesTheQueue) {
    auto c = make_test_player("Left", 1);
    auto& p = *c.player;
    {
        // The moved-to receiver dies at the end of this block while the player keeps its sending
        // side, as when the connection's task has ended.
        OutboundReceiver gone = std::move(c.outbound);
    }
    EXPECT_EQ(p.try_send(chat()), SendResult::closed);
    p.send(cb::KeepAlive{1});  // closed, not full: no kick
    EXPECT_FALSE(p.closed.load());
}

TEST(Outbound, AnEntryCountsEachUpdateItCarriesAgainstTheEntryBound) {
    auto c = make_test_player("Batch", 1);
    auto& p = *c.player;
    // One entry of 40 bytes that stands for 2000 updates. Filling up from 2000 then reaches the
    // bound, although far fewer entries are in the queue.
    OutboundPacket batch = OutboundPacket::preframed_low_priority(frame_of(40), 2000);
    ASSERT_EQ(p.outbound.try_push(batch), SendResult::sent);
    for (std::size_t i = 2000; i < kOutboundQueueEntries; ++i)
        ASSERT_EQ(p.try_send(chat()), SendResult::sent);
    EXPECT_EQ(p.try_send(chat()), SendResult::full);
    // Taking the batch gives its updates back.
    std::vector<OutboundPacket> out;
    ASSERT_EQ(c.outbound.try_recv_many(out, 1), 1U);
    EXPECT_EQ(out[0].updates(), 2000U);
    EXPECT_EQ(p.try_send(chat()), SendResult::sent);
    // On an empty queue an entry of more updates than the bound still goes in alone.
    auto e = make_test_player("Huge", 2);
    // The bound is waived just for an empty queue. The chat after it is refused, since the 5000
    // updates already exceed the bound.
    OutboundPacket huge = OutboundPacket::preframed(frame_of(4), 5000);
    EXPECT_EQ(e.player->outbound.try_push(huge), SendResult::sent);
    EXPECT_EQ(e.player->try_send(chat()), SendResult::full);
}

TEST(Outbound, BytesAreBoundedToo) {
    auto c = make_test_player("Big", 1);
    auto& p = *c.player;
    // Frames of 1 MiB reach the byte bound long before the entry bound, so this test sees the byte
    // limit alone.
    const std::size_t chunk = 1 << 20;
    std::size_t sent = 0;
    while (p.try_send_preframed(frame_of(chunk)) == SendResult::sent) ++sent;
    EXPECT_EQ(sent, 15U);  // each entry costs a little more than its bytes
    // Room is checked before an entry is added, so the refused frame must not show in the byte
    // count.
    EXPECT_LE(p.outbound.queued_bytes(), kOutboundQueueMaxBytes);
    // Draining gives the room back.
    std::vector<OutboundPacket> out;
    EXPECT_EQ(c.outbound.try_recv_many(out, 128), 15U);
    EXPECT_EQ(p.outbound.queued_bytes(), 0U);
    EXPECT_EQ(p.try_send_preframed(frame_of(chunk)), SendResult::sent);
}

TEST(Outbound, OneOversizedEntryFitsAnEmptyQueue) {
    // Bounds of 4 entries and 100 bytes. The frame of 1000 bytes could never be sent if an empty
    // queue refused it; once it is in, even one more byte is refused although three entries are
    // free.
    auto [tx, rx] = make_outbound_queue(4, 100);
    auto big = OutboundPacket::preframed(frame_of(1000));
    EXPECT_EQ(tx.try_push(big), SendResult::sent);
    auto next = OutboundPacket::preframed(frame_of(1));
    EXPECT_EQ(tx.try_push(next), SendResult::full);
}

TEST(Outbound, EntriesKeepTheirOrderAndKind) {
    auto c = make_test_player("Order", 1);
    auto& p = *c.player;
    // Three ways into the queue, one order out: low priority marks the entry's kind but does not
    // move it behind others.
    p.send(cb::KeepAlive{5});
    p.send_preframed(frame_of(3));
    p.send_preframed_low_priority(frame_of(2));
    std::vector<OutboundPacket> out;
    ASSERT_EQ(c.outbound.try_recv_many(out, 128), 3U);
    EXPECT_EQ(out[0].kind(), OutboundPacket::Kind::Packet);
    EXPECT_EQ(std::get<cb::KeepAlive>(*out[0].packet()).id, 5);
    EXPECT_EQ(out[1].kind(), OutboundPacket::Kind::Preframed);
    EXPECT_EQ(out[1].bytes()->size(), 3U);
    EXPECT_EQ(out[2].kind(), OutboundPacket::Kind::PreframedLowPriority);
}

// A ping written after a typed entry covers only what was queued before the
// entry: the entry tells when it was queued, whenever it is taken. A full
// queue's refusal leaves the entry's time for its next push.
TEST(Outbound, ATypedEntryTellsWhenItWasQueuedNotWhenItWasTaken) {
    using std::chrono::steady_clock;
    // Room for two entries, so the third push below is refused for its count and not for its
    // bytes.
    auto [tx, rx] = make_outbound_queue(2, kOutboundQueueMaxBytes);
    const auto start = steady_clock::now();
    auto first = OutboundPacket::typed(cb::KeepAlive{7});
    ASSERT_EQ(tx.try_push(first), SendResult::sent);
    // start and between bracket the first push. The entry is taken later, so a time stamped on
    // taking would normally fall after between.
    const auto between = steady_clock::now();
    auto framed = OutboundPacket::preframed(frame_of(3));
    ASSERT_EQ(tx.try_push(framed), SendResult::sent);
    auto refused = OutboundPacket::typed(cb::KeepAlive{8});
    ASSERT_EQ(tx.try_push(refused), SendResult::full);
    std::vector<OutboundPacket> out;
    ASSERT_EQ(rx.try_recv_many(out, 8), 2U);
    // Read after the refused push and before the accepted one. The last check uses it to show that
    // the entry's time comes from the push that succeeded.
    const auto taken = steady_clock::now();
    ASSERT_EQ(tx.try_push(refused), SendResult::sent);
    // try_recv_many appends to out, so the third entry lands at out[2] behind the two taken
    // before.
    ASSERT_EQ(rx.try_recv_many(out, 8), 1U);
    EXPECT_GE(out[0].queued_at(), start);
    EXPECT_LE(out[0].queued_at(), between);
    // Pre-framed entries carry no queue time; theirs stays at the default time point.
    EXPECT_EQ(out[1].queued_at(), steady_clock::time_point{});
    EXPECT_GE(out[2].queued_at(), taken);
}

// What a 1.8 client reads for the packet: ids and payloads in order.
std::vector<std::pair<std::int32_t, protocol::Bytes>> wire_of(const PlayClientbound& packet) {
    // A new translator for each call keeps state from one packet out of the next one's bytes. A
    // packet that cannot be encoded gives an empty list.
    protocol::multiversion::VersionTranslator translator(47);
    auto pairs = translator.encode_play_clientbound(packet);
    std::vector<std::pair<std::int32_t, protocol::Bytes>> out;
    if (pairs)
        for (const auto& raw : *pairs) out.emplace_back(raw.id, raw.payload);
    return out;
}

// A typed entry keeps its packet in a box on the heap, which recycle hands back for a later send.
// The cases write a second packet over a first one and check that nothing of the first remains, be
// it in the value, in the bytes on the wire or in the cost.
TEST(Outbound, AWrittenTypedEntrysBoxCarriesTheNextPacketAsAFreshOneWould) {
    // The tail alone has 25 characters, so even "short" is longer than the inline buffer of common
    // std::string implementations.
    const auto long_chat = [](std::string_view text) -> PlayClientbound {
        return cb::ChatMessage{
            types::ChatComponent::from_legacy_str(std::string(text) + " and a long tail after it"),
            cb::ChatPosition::Chat};
    };
    struct Case {
        const char* name;
        PlayClientbound first;
        PlayClientbound second;
    };
    // Pairs of different types switch the variant's alternative. Pairs of one type, such as a
    // chunk of 600 bytes and then one of 5, would show old data if assignment left some behind.
    const std::vector<Case> cases = {
        {"chat, then a keep-alive", long_chat("first line"), cb::KeepAlive{7}},
        {"keep-alive, then a chat", cb::KeepAlive{1}, long_chat("second")},
        {"longer chat, then a shorter one", long_chat("a much longer first line"),
         long_chat("short")},
        {"chunk, then a chunk with less data",
         cb::ChunkData{1, 2, true, 0xFFFF, std::vector<std::uint8_t>(600, 9)},
         cb::ChunkData{3, 4, false, 1, std::vector<std::uint8_t>(5, 4)}},
        {"time, then a keep-alive", cb::TimeUpdate{100, 200}, cb::KeepAlive{-3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so the box found below can only be the one this case
        // recycled.
        auto conn = make_test_player("Reuse", 1);
        auto& p = *conn.player;
        p.send(c.first);
        std::vector<OutboundPacket> out;
        ASSERT_EQ(conn.outbound.try_recv_many(out, 8), 1U);
        // Noted before recycle, which empties the entry. From then on the pointer is compared and
        // not read.
        const PlayClientbound* box = out[0].packet();
        conn.outbound.recycle(out);
        EXPECT_EQ(out[0].packet(), nullptr);
        out.clear();
        p.send(c.second);
        ASSERT_EQ(conn.outbound.try_recv_many(out, 8), 1U);
        EXPECT_EQ(out[0].packet(), box);  // the same storage, written again
        EXPECT_TRUE(*out[0].packet() == c.second);
        EXPECT_EQ(wire_of(*out[0].packet()), wire_of(c.second));
        // Cost must follow the packet now in the box. Charging for capacity left over from a
        // bigger one would fill the byte bound too early.
        EXPECT_EQ(out[0].cost(), OutboundPacket::typed(c.second).cost());
    }
}

TEST(Outbound, OnlyAFewWrittenBoxesAreKeptAndPreframedEntriesGiveNone) {
    auto c = make_test_player("Spares", 1);
    auto& p = *c.player;
    // Typed and pre-framed entries alternate, so recycle has to pick the ten boxes out of twenty
    // entries.
    for (int i = 0; i < 10; ++i) {
        p.send(cb::KeepAlive{i});
        p.send_preframed(frame_of(4));
    }
    std::vector<OutboundPacket> out;
    ASSERT_EQ(c.outbound.try_recv_many(out, 64), 20U);
    std::vector<const PlayClientbound*> boxes;
    for (const auto& e : out)
        if (e.packet() != nullptr) boxes.push_back(e.packet());
    c.outbound.recycle(out);
    // recycle takes the box out of a typed entry it keeps, leaving a null packet. Entries past the
    // limit hold on to theirs until out is cleared.
    std::size_t kept = 0;
    for (const auto& e : out) {
        if (e.kind() == OutboundPacket::Kind::Preframed) {
            // A pre-framed entry goes through recycle unchanged, its bytes still in place.
            EXPECT_EQ(e.bytes()->size(), 4U);
        }
        if (e.kind() == OutboundPacket::Kind::Packet && e.packet() == nullptr) ++kept;
    }
    EXPECT_EQ(kept, detail::OutboundShared::kSpareBoxes);
    out.clear();
    // The boxes freed past the spares would come back from the allocator at
    // their old addresses; held here, only the spares can.
    std::vector<std::unique_ptr<PlayClientbound>> held;
    // Sixteen allocations of the same size are more than the boxes just freed, ten at most, so
    // they can use up those addresses.
    for (int i = 0; i < 16; ++i) held.push_back(std::make_unique<PlayClientbound>());
    for (int i = 0; i < 10; ++i) p.send(cb::KeepAlive{100 + i});
    ASSERT_EQ(c.outbound.try_recv_many(out, 64), 10U);
    std::size_t reused = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The new ids run from 100 to 109, so an old value left in a reused box, 0 to 9, would be
        // seen.
        EXPECT_EQ(std::get<cb::KeepAlive>(*out[i].packet()).id, 100 + static_cast<int>(i));
        if (std::ranges::find(boxes, out[i].packet()) != boxes.end()) ++reused;
    }
    EXPECT_EQ(reused, detail::OutboundShared::kSpareBoxes);
}

// The receiver's sleep, bound as the play loop binds its own: counts the
// wakes that reached it on its executor.
struct ReceiverWait {
    asio::io_context io;
    int woken = 0;
    // The callback gets this object as a bare pointer, so it must stay where it is until unbind. A
    // test's wait object is destroyed before the player it was declared after, which is why each
    // test unbinds at its end.
    void bind(OutboundReceiver& rx) {
        rx.bind(io.get_executor(), [](void* w) { ++static_cast<ReceiverWait*>(w)->woken; }, this);
    }
    // Arming announces that the receiver is asleep. After a wake the tests arm again before they
    // expect the next one.
    void start(OutboundReceiver& rx) { rx.arm(); }
};

TEST(OutboundWake, PushesInABatchWakeTheReceiverOnceWhenItEnds) {
    auto c = make_test_player("Batch", 1);
    ReceiverWait w;
    w.bind(c.outbound);
    w.start(c.outbound);
    {
        // Holds back wakes, not entries: the pushes reach the queue at once, and the destructor at
        // the end of the block sends the wake.
        OutboundWakeBatch batch;
        {
            OutboundWakeBatch inner;  // nested: only the outermost wakes
            for (int i = 0; i < 50; ++i) c.player->send_preframed_low_priority(frame_of(4));
        }
        // poll runs what is ready without blocking, so a wake sent too early by the inner batch
        // would be counted here.
        w.io.poll();
        EXPECT_EQ(w.woken, 0);
        EXPECT_FALSE(c.outbound.woken());
    }
    // The hand-off alone sets woken(); the callback has not run yet, since nothing has polled the
    // context since.
    EXPECT_TRUE(c.outbound.woken());
    w.io.restart();  // the empty poll above stopped it
    w.io.poll();
    EXPECT_EQ(w.woken, 1);
    std::vector<OutboundPacket> out;
    EXPECT_EQ(c.outbound.try_recv_many(out, 128), 50U);  // order and entries as pushed
    c.outbound.unbind();
}

// A batch hands its wakes to each receivers' executor at once: one handler
// there wakes all of that executor's receivers, each once, and nothing else
// runs for them.
TEST(OutboundWake, ABatchHandsEachExecutorOneHandlerForAllItsReceivers) {
    // players is declared after io and so destroyed first, while the context their receivers were
    // bound to still exists.
    struct Worker {
        asio::io_context io;
        std::vector<ConnectedPlayer::Created> players;
        int woken = 0;
    };
    std::array<Worker, 2> workers;
    // Three receivers on one executor and one on the other, so handlers per executor and wakes per
    // receiver give different numbers.
    const std::array<std::size_t, 2> receivers{3, 1};
    for (std::size_t w = 0; w < workers.size(); ++w) {
        auto& k = workers[w];
        for (std::size_t i = 0; i < receivers[w]; ++i) {
            k.players.push_back(make_test_player("Batch" + std::to_string(w * 10 + i),
                                                 static_cast<std::int32_t>(w * 10 + i + 1)));
            // Used before the next push_back, which may move the elements and leave this reference
            // dangling. The binding itself points at the worker, which stays in place.
            auto& rx = k.players.back().outbound;
            rx.bind(
                k.io.get_executor(), [](void* self) { ++static_cast<Worker*>(self)->woken; }, &k);
            rx.arm();
        }
    }
    {
        OutboundWakeBatch batch;
        // The rounds switch between the executors on purpose of the order: grouping just
        // neighbouring pushes would give more than one handler for each.
        for (int round = 0; round < 3; ++round)
            for (auto& k : workers)
                for (auto& p : k.players) p.player->send_preframed_low_priority(frame_of(4));
    }
    for (std::size_t w = 0; w < workers.size(); ++w) {
        SCOPED_TRACE(w);
        auto& k = workers[w];
        // poll returns the number of handlers it ran: one here, even for the worker whose callback
        // then counts three wakes.
        EXPECT_EQ(k.io.poll(), 1U);
        EXPECT_EQ(k.woken, static_cast<int>(receivers[w]));
        for (auto& p : k.players) {
            std::vector<OutboundPacket> out;
            EXPECT_EQ(p.outbound.try_recv_many(out, 128), 3U);
            p.outbound.unbind();
        }
    }
}

TEST(OutboundWake, APushOutsideABatchOrAKickWakesAtOnce) {
    auto c = make_test_player("Now", 1);
    ReceiverWait w;
    w.bind(c.outbound);
    w.start(c.outbound);
    c.player->send(chat());
    c.player->send(chat());  // already on its way: no second hand-off
    w.io.poll();
    EXPECT_EQ(w.woken, 1);
    // Arms again, because the first wake has been delivered and the kick below is to find the
    // receiver asleep.
    w.start(c.outbound);
    c.player->kick(types::ChatComponent::from_legacy_str("bye"));
    EXPECT_TRUE(c.outbound.woken());
    EXPECT_TRUE(c.player->closed.load());
    // The earlier poll ran out of work and stopped the context; without restart the next poll
    // would run nothing and the count would stay at 1.
    w.io.restart();
    w.io.poll();
    EXPECT_EQ(w.woken, 2);
    c.outbound.unbind();
}

TEST(KeepAliveBook, WrittenDequeKeepsEightAndTakesThroughTheMatch) {
    auto c = make_test_player("Ka", 1);
    auto& p = *c.player;
    const Instant t = Clock::now();
    // Nine records go into a book of eight, so id 1 falls out and 2 is at the front. Each id has
    // its own time, so the time returned later proves which record was matched.
    for (int i = 1; i <= 9; ++i) p.record_keepalive_written(i, t + std::chrono::milliseconds(i));
    EXPECT_EQ(p.keepalive_written.lock()->size(), 8U);
    EXPECT_EQ(p.keepalive_written.lock()->front().id, 2);
    // An unknown id returns nothing and must leave the book as it was, so a stray answer cannot
    // discard records still waited for.
    EXPECT_EQ(p.take_keepalive_written(42), std::nullopt);
    EXPECT_EQ(p.keepalive_written.lock()->size(), 8U);
    // Taking 4 also drops the older 2 and 3, which leaves 5 at the front.
    EXPECT_EQ(p.take_keepalive_written(4), t + std::chrono::milliseconds(4));
    EXPECT_EQ(p.keepalive_written.lock()->front().id, 5);
    // The book of sent keep-alives is separate and has the same bound of eight.
    for (int i = 1; i <= 9; ++i) p.record_keepalive_sent(i, t);
    EXPECT_EQ(p.keepalive_sent.lock()->size(), 8U);
    EXPECT_EQ(p.keepalive_sent.lock()->front().id, 2);
}

}  // namespace
}  // namespace orvane::server
