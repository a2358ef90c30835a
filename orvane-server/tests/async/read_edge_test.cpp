// The play loop's socket readiness wait: armed once a read has found the
// socket empty, it answers the client's next bytes, also bytes that came
// while no wait was armed, and stays quiet while nothing comes. And the play
// loop on it: a client that closes right after its last packet is noticed,
// a flush deadline met early leaves no wake behind, and the client's frames
// are handled while a write to it waits on a full socket.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include "network/session/read_edge.hpp"
#include "network/session/session_internal.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/async/watch.hpp"
#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"
#include "orvane/testkit/scripted_anticheat.hpp"

namespace orvane::server::network {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;

// A connected pair on loopback: `server` on `ex`, `client` blocking.
struct Pair {
    asio::io_context client_io;
    tcp::socket server;
    tcp::socket client{client_io};

    explicit Pair(const asio::any_io_executor& ex) : server(ex) {
        tcp::acceptor acceptor(client_io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        client.connect(acceptor.local_endpoint());
        tcp::socket accepted(client_io);
        acceptor.accept(accepted);
        server.assign(tcp::v4(), accepted.release());
        server.non_blocking(true);
    }

    void say(const std::string& text) { asio::write(client, asio::buffer(text)); }

    // Everything the server side holds now, without waiting.
    std::string drain() {
        std::string got;
        std::array<char, 256> buf;
        for (;;) {
            std::error_code ec;
            const std::size_t n = server.read_some(asio::buffer(buf), ec);
            if (ec) break;
            got.append(buf.data(), n);
        }
        return got;
    }
};

// Runs the context's ready work until `done` holds or the deadline passes.
template <class P>
bool poll_until(asio::io_context& io, P done, std::chrono::seconds deadline = 5s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        io.poll();
        std::this_thread::yield();
    }
    return true;
}

TEST(ReadEdge, AnswersNewBytesBytesThatCameUnwatchedAndCancellation) {
    asio::io_context io(1);
    auto work = asio::make_work_guard(io);
    Pair pair(io.get_executor());
    int fired = 0;
    std::error_code last;
    auto arm = [&] {
        async_wait_read_edge(pair.server, [&](const std::error_code& ec, bool) {
            ++fired;
            last = ec;
        });
    };

    // Bytes before the first wait: it answers at once.
    pair.say("Orvane");
    arm();
    ASSERT_TRUE(poll_until(io, [&] { return fired == 1; }));
    EXPECT_EQ(pair.drain(), "Orvane");

    // Read empty: the wait stays quiet until the client's next bytes. The
    // edge of bytes already read may still be on its way and answer one wait
    // (a read then finds nothing), but no more than that one.
    arm();
    for (int i = 0; i < 20; ++i) io.poll();
    if (fired == 2) {
        EXPECT_EQ(pair.drain(), "");
        arm();
        for (int i = 0; i < 20; ++i) io.poll();
    }
    ASSERT_LE(fired, 2);
    const int quiet = fired;
    pair.say("DizEraz");
    ASSERT_TRUE(poll_until(io, [&] { return fired == quiet + 1; }));
    EXPECT_FALSE(last);
    EXPECT_EQ(pair.drain(), "DizEraz");

    // Bytes that came while no wait was armed, their edge already taken by
    // the reactor: the next wait answers at once.
    pair.say("arena");
    for (int i = 0; i < 5; ++i) io.poll();
    arm();
    ASSERT_TRUE(poll_until(io, [&] { return fired == quiet + 2; }));
    EXPECT_EQ(pair.drain(), "arena");

    // A cancelled wait answers with the cancellation.
    arm();
    pair.server.cancel();
    ASSERT_TRUE(poll_until(io, [&] { return fired == quiet + 3; }));
    EXPECT_EQ(last, asio::error::operation_aborted);
}

// The wait tells whether the edge that answered it brought a hang-up with
// the client's bytes: after a reset the kernel counts nothing as queued
// behind them, and no later edge comes.
TEST(ReadEdge, TellsAHangUpThatCameOnTheSameEdge) {
    struct Case {
        const char* name;
        bool bytes;
        bool reset;
    };
    for (const Case c : {Case{"bytes", true, false}, Case{"bytes_then_reset", true, true},
                         Case{"reset", false, true}}) {
        SCOPED_TRACE(c.name);
        asio::io_context io(1);
        auto work = asio::make_work_guard(io);
        Pair pair(io.get_executor());
        int fired = 0;
        bool hung_up = false;
        auto arm = [&] {
            async_wait_read_edge(pair.server, [&](const std::error_code&, bool h) {
                ++fired;
                hung_up = h;
            });
        };
        // The first wait answers at once; the socket is empty after it.
        arm();
        ASSERT_TRUE(poll_until(io, [&] { return fired == 1; }));
        EXPECT_EQ(pair.drain(), "");
        arm();
        for (int i = 0; i < 5; ++i) io.poll();
        ASSERT_EQ(fired, 1);
        if (c.bytes) pair.say("Orvane");
        if (c.reset) {
            pair.client.set_option(asio::socket_base::linger(true, 0));
            pair.client.close();
        }
        ASSERT_TRUE(poll_until(io, [&] { return fired == 2; }));
        EXPECT_EQ(hung_up, c.reset);
    }
}

// Many rounds of read empty, arm, client bytes: none is missed, with one
// worker context or several side by side, each run by its own thread as the
// connection workers are, armed there while the client writes from another.
class ReadEdgeRounds : public testing::TestWithParam<int> {};

TEST_P(ReadEdgeRounds, EveryRoundsBytesWakeTheWait) {
    const int workers = GetParam();
    struct Worker {
        asio::io_context io{1};
        asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
        Pair pair{io.get_executor()};
        std::thread runner;
        ~Worker() {
            work.reset();
            io.stop();
            if (runner.joinable()) runner.join();
        }
    };
    std::vector<std::unique_ptr<Worker>> all;
    for (int i = 0; i < workers; ++i) all.push_back(std::make_unique<Worker>());
    for (auto& w : all) w->runner = std::thread([&io = w->io] { io.run(); });

    // Arms on the worker's thread, as the play loop does, after reading its socket empty.
    const auto arm = [](Worker& w, std::promise<std::string>& got, bool drain_first) {
        std::promise<void> armed;
        asio::post(w.io, [&w, &got, &armed, drain_first] {
            if (drain_first) (void)w.pair.drain();
            async_wait_read_edge(w.pair.server, [&w, &got](const std::error_code&, bool) {
                got.set_value(w.pair.drain());
            });
            armed.set_value();
        });
        armed.get_future().wait();
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::promise<std::string>> got(all.size());
        std::vector<std::future<std::string>> answers;
        for (auto& g : got) answers.push_back(g.get_future());
        for (std::size_t i = 0; i < all.size(); ++i) arm(*all[i], got[i], true);
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < all.size(); ++i) {
            texts.push_back("Orvane worker " + std::to_string(i) + " round " +
                            std::to_string(round));
            all[i]->pair.say(texts.back());
        }
        for (std::size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE("worker " + std::to_string(i) + " round " + std::to_string(round));
            auto& answer = answers[i];
            ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
            // The wait may answer an edge whose bytes the drain before it took.
            std::string read = answer.get();
            if (read.empty()) {
                std::promise<std::string> rest;
                auto later = rest.get_future();
                arm(*all[i], rest, false);
                ASSERT_EQ(later.wait_for(5s), std::future_status::ready);
                read = later.get();
            }
            EXPECT_EQ(read, texts[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ReadEdgeRounds, testing::Values(1, 4));

// How the client ends: a close (its FIN) or a reset (SO_LINGER of zero).
enum class End { close, reset };

struct ClosingCase {
    const char* name;
    End end;
    bool with_packet;  // a last packet in the same write as the close
};

void PrintTo(const ClosingCase& c, std::ostream* os) {
    *os << c.name;
}

// The real play loop of a 1.8.9 player on a loopback pair, polled on the
// test's thread. A loop still running at the end is shut down before the
// locals its frame holds on to go.
struct PlayLoopRig {
    // Its own context, or one that several rigs share, as the loops of one worker do.
    std::unique_ptr<asio::io_context> own_io;
    asio::io_context& io;
    Pair pair{io.get_executor()};
    protocol::MinecraftStream stream{protocol::TcpTransport(std::move(pair.server))};
    ServerInner server{ServerConfig{}};
    VersionTranslator translator{47};
    ConnectedPlayer::Created created = make_player();
    async::WatchSender<bool> shutdown_tx{false};
    async::WatchReceiver<bool> shutdown = shutdown_tx.subscribe();
    PlayLoopState loop_state;
    const asio::ip::tcp::endpoint peer;
    bool ended = false;
    // Expires once the loop's frame is gone, ended or dropped with its context.
    std::weak_ptr<void> loop_frame;

    static ConnectedPlayer::Created make_player() {
        auto profile = types::GameProfile::offline("Orvanian");
        world::PlayerState state(
            7, profile, types::Location{0, 64, 0, 0, 0, true}, types::GameMode::Survival,
            world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        return ConnectedPlayer::create(types::EntityId(7), profile, 47, "1.8.9", "world",
                                       std::move(state));
    }
    PlayLoopRig() : own_io(std::make_unique<asio::io_context>(1)), io(*own_io) {}
    explicit PlayLoopRig(asio::io_context& shared) : io(shared) {}
    PlayLoopRig(const PlayLoopRig&) = delete;
    PlayLoopRig& operator=(const PlayLoopRig&) = delete;

    // On the context itself, as on a worker, or on a strand of it.
    void start(bool on_strand = false) {
        auto task = run_play_loop(server, stream, translator, created.player, created.outbound,
                                  shutdown, true, peer, loop_state);
        auto alive = std::make_shared<int>(0);
        loop_frame = alive;
        const auto done = [this, alive](std::exception_ptr) {
            (void)alive;
            ended = true;
        };
        if (on_strand)
            asio::co_spawn(asio::make_strand(io), std::move(task), done);
        else
            asio::co_spawn(io, std::move(task), done);
    }
    void settle() {
        while (io.poll() > 0) {
        }
    }
    // The loop started under a scripted anticheat, and settled; the anticheat.
    std::shared_ptr<testkit::ScriptedAnticheat> start_watched() {
        auto ac = std::make_shared<testkit::ScriptedAnticheat>();
        server.anticheat = ac;
        start();
        settle();
        return ac;
    }
    // A pre-framed one-byte packet: length 1, then `id`.
    static std::shared_ptr<const protocol::Bytes> frame(std::uint8_t id) {
        return std::make_shared<const protocol::Bytes>(protocol::Bytes{0x01, id});
    }
    // The client's plug-in message on channel "Orvane" with one byte of data.
    void say_tagged(std::uint8_t tag) {
        const std::array<std::uint8_t, 10> bytes{0x09, 0x17, 0x06, 'O', 'r',
                                                 'v',  'a',  'n',  'e', tag};
        asio::write(pair.client, asio::buffer(bytes));
    }
    // Small socket buffers on both sides, then queued bytes until the loop
    // holds some the socket would not take: what was queued, in order.
    std::string fill_until_write_waits() {
        stream.transport().socket().set_option(asio::socket_base::send_buffer_size(4096));
        pair.client.set_option(asio::socket_base::receive_buffer_size(4096));
        std::string queued;
        for (std::uint8_t round = 1; round < 200 && stream.pending_write_bytes() == 0; ++round) {
            auto bytes = std::make_shared<protocol::Bytes>(32768, round);
            queued.append(bytes->begin(), bytes->end());
            created.player->send_preframed(std::move(bytes));
            settle();
        }
        return queued;
    }
    // Whether `d` passed, the loop polled meanwhile.
    bool waited(std::chrono::milliseconds d) {
        asio::steady_timer timer(io, std::chrono::steady_clock::now() + d);
        bool passed = false;
        timer.async_wait([&](const std::error_code&) { passed = true; });
        return poll_until(io, [&] { return passed; });
    }
    // The client reads until it holds at least `n` bytes, or the wait runs
    // out; what it read.
    std::string client_reads(std::size_t n) {
        std::string got;
        std::vector<char> buf(65536);
        pair.client.non_blocking(true);
        (void)poll_until(io, [&] {
            std::error_code ec;
            const std::size_t read = pair.client.read_some(asio::buffer(buf), ec);
            if (!ec) got.append(buf.data(), read);
            return got.size() >= n;
        });
        pair.client.non_blocking(false);
        return got;
    }
    ~PlayLoopRig() {
        if (ended || loop_frame.expired()) return;
        shutdown_tx.send(true);
        if (!poll_until(io, [this] { return ended; }))
            ADD_FAILURE() << "the play loop did not end on shutdown";
    }
};

class PlayLoopClose : public testing::TestWithParam<ClosingCase> {};

// The loop waits on its socket; the client's last packet and its close then
// reach the server together, on one readiness edge. The loop ends without
// any more traffic on the connection.
TEST_P(PlayLoopClose, AClientThatClosesIsNoticedAtOnce) {
    const ClosingCase c = GetParam();
    PlayLoopRig rig;
    auto& io = rig.io;
    auto& pair = rig.pair;
    const bool& ended = rig.ended;
    // Moves wait for a teleport's answer: the packet is read and dropped.
    rig.created.player->pending_teleports.store(1);
    rig.start();
    // Until the loop sleeps on its readiness wait.
    rig.settle();
    ASSERT_FALSE(ended);

    if (c.with_packet) {
        // On ground: length 2, id 0x03, true.
        const std::array<std::uint8_t, 3> on_ground{0x02, 0x03, 0x01};
        asio::write(pair.client, asio::buffer(on_ground));
    }
    if (c.end == End::reset) {
        pair.client.set_option(asio::socket_base::linger(true, 0));
        pair.client.close();
    } else {
        pair.client.shutdown(tcp::socket::shutdown_send);
    }
    EXPECT_TRUE(poll_until(io, [&] { return ended; }));
}

INSTANTIATE_TEST_SUITE_P(Ends, PlayLoopClose,
                         testing::Values(ClosingCase{"close_after_packet", End::close, true},
                                         ClosingCase{"reset_after_packet", End::reset, true},
                                         ClosingCase{"close_alone", End::close, false}),
                         [](const testing::TestParamInfo<ClosingCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// A small low-priority entry waits for the flush deadline; an ordinary entry
// right after flushes both at once. The deadline's timer then has nothing
// left to answer: the loop sleeps on until something new comes.
TEST(PlayLoopFlush, AFlushBeforeTheDeadlineLeavesNoWakeBehind) {
    PlayLoopRig rig;
    auto& io = rig.io;
    auto& pair = rig.pair;
    const bool& ended = rig.ended;
    auto& created = rig.created;
    rig.start();
    const auto settle = [&] { rig.settle(); };
    settle();
    ASSERT_FALSE(ended);

    created.player->send_preframed_low_priority(rig.frame(0x41));
    settle();
    created.player->send_preframed(rig.frame(0x42));
    settle();
    // Both went out together, the low one first.
    std::string got;
    std::array<char, 16> buf;
    pair.client.non_blocking(true);
    for (const auto until = std::chrono::steady_clock::now() + 5s;
         got.size() < 4 && std::chrono::steady_clock::now() < until;) {
        std::error_code ec;
        const std::size_t n = pair.client.read_some(asio::buffer(buf), ec);
        if (!ec) got.append(buf.data(), n);
    }
    EXPECT_EQ(got, std::string("\x01\x41\x01\x42"));
    const std::uint64_t sleeps = rig.loop_state.sleeps;

    // A timer due well after the cleared deadline; timers answer in the order
    // they fall due, so a deadline timer still armed would have answered first.
    asio::steady_timer later(io, std::chrono::steady_clock::now() + 40ms);
    bool passed = false;
    later.async_wait([&](const std::error_code&) { passed = true; });
    EXPECT_TRUE(poll_until(io, [&] { return passed; }));
    settle();
    EXPECT_EQ(rig.loop_state.sleeps, sleeps);
    EXPECT_FALSE(ended);
}

// Low-priority entries alone wait for the deadline; when it comes the
// buffer leaves while the loop sleeps on, in the order queued: the deadline
// costs the loop no wake of its own. A second round arms a fresh deadline.
TEST(PlayLoopFlush, AMetDeadlineWritesWithoutWakingTheLoop) {
    PlayLoopRig rig;
    auto& io = rig.io;
    auto& pair = rig.pair;
    const bool& ended = rig.ended;
    auto& created = rig.created;
    rig.start();
    rig.settle();
    ASSERT_FALSE(ended);
    pair.client.non_blocking(true);
    std::string got;
    const auto read_until = [&](std::size_t size) {
        std::array<char, 16> buf;
        return poll_until(io, [&] {
            std::error_code ec;
            const std::size_t n = pair.client.read_some(asio::buffer(buf), ec);
            if (!ec) got.append(buf.data(), n);
            return got.size() >= size;
        });
    };

    for (const std::uint8_t first : {std::uint8_t{0x41}, std::uint8_t{0x51}}) {
        SCOPED_TRACE(static_cast<int>(first));
        got.clear();
        const std::uint64_t sleeps = rig.loop_state.sleeps;
        const std::uint64_t flushes = rig.loop_state.asleep_flushes;
        created.player->send_preframed_low_priority(rig.frame(first));
        created.player->send_preframed_low_priority(rig.frame(first + 1));
        ASSERT_TRUE(read_until(4));
        EXPECT_EQ(got, std::string({'\x01', static_cast<char>(first), '\x01',
                                    static_cast<char>(first + 1)}));
        rig.settle();
        // One sleep after taking the entries, none after the write.
        EXPECT_EQ(rig.loop_state.sleeps, sleeps + 1);
        EXPECT_EQ(rig.loop_state.asleep_flushes, flushes + 1);
    }

    // A kick waiting when the deadline comes is the loop's to serve first.
    created.player->send_preframed_low_priority(rig.frame(0x61));
    rig.settle();
    created.player->kick_notify->notify_one();
    EXPECT_TRUE(poll_until(io, [&] { return ended; }));
    EXPECT_EQ(rig.loop_state.asleep_flushes, 2U);
}

struct DeadlineCase {
    const char* name;
    std::size_t loops;
    bool on_strand;  // each loop on a strand: its own timer, not the worker's list
};

void PrintTo(const DeadlineCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayLoopDeadlines : public testing::TestWithParam<DeadlineCase> {};

// Several loops of one worker, each with low-priority entries alone: at
// their deadlines each buffer leaves, in the order queued, while its loop
// sleeps on, round after round. A kick waiting at one loop's deadline is
// that loop's to serve first; the others' deadlines still write.
TEST_P(PlayLoopDeadlines, EachLoopsBufferLeavesAtItsDeadlineWithoutAWake) {
    const DeadlineCase c = GetParam();
    asio::io_context io(1);
    std::vector<std::unique_ptr<PlayLoopRig>> rigs;
    for (std::size_t i = 0; i < c.loops; ++i) {
        rigs.push_back(std::make_unique<PlayLoopRig>(io));
        rigs.back()->start(c.on_strand);
        rigs.back()->pair.client.non_blocking(true);
    }
    const auto settle = [&] {
        while (io.poll() > 0) {
        }
    };
    settle();
    std::vector<std::string> got(c.loops);
    const auto read_all = [&](std::size_t size) {
        std::array<char, 16> buf;
        return poll_until(io, [&] {
            bool all = true;
            for (std::size_t i = 0; i < c.loops; ++i) {
                std::error_code ec;
                const std::size_t n = rigs[i]->pair.client.read_some(asio::buffer(buf), ec);
                if (!ec) got[i].append(buf.data(), n);
                all = all && (rigs[i]->ended || got[i].size() >= size);
            }
            return all;
        });
    };
    const auto frames = [](std::uint8_t first) {
        return std::string(
            {'\x01', static_cast<char>(first), '\x01', static_cast<char>(first + 1)});
    };

    for (const std::uint8_t round : {std::uint8_t{0x41}, std::uint8_t{0x51}}) {
        SCOPED_TRACE(static_cast<int>(round));
        std::vector<std::uint64_t> sleeps, flushes;
        for (std::size_t i = 0; i < c.loops; ++i) {
            got[i].clear();
            sleeps.push_back(rigs[i]->loop_state.sleeps);
            flushes.push_back(rigs[i]->loop_state.asleep_flushes);
            // Each loop's deadline set a little after the one before, in the
            // first round too far apart for one answer to take them all.
            if (i > 0 && round == 0x41) {
                asio::steady_timer apart(io, std::chrono::steady_clock::now() + 2ms);
                bool passed = false;
                apart.async_wait([&](const std::error_code&) { passed = true; });
                ASSERT_TRUE(poll_until(io, [&] { return passed; }));
            }
            const auto first = static_cast<std::uint8_t>(round + 2 * i);
            rigs[i]->created.player->send_preframed_low_priority(PlayLoopRig::frame(first));
            rigs[i]->created.player->send_preframed_low_priority(PlayLoopRig::frame(first + 1));
            settle();
        }
        ASSERT_TRUE(read_all(4));
        settle();
        for (std::size_t i = 0; i < c.loops; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i], frames(static_cast<std::uint8_t>(round + 2 * i)));
            EXPECT_EQ(rigs[i]->loop_state.sleeps, sleeps[i] + 1);
            EXPECT_EQ(rigs[i]->loop_state.asleep_flushes, flushes[i] + 1);
        }
    }

    for (std::size_t i = 0; i < c.loops; ++i) {
        got[i].clear();
        rigs[i]->created.player->send_preframed_low_priority(PlayLoopRig::frame(0x61));
        settle();
    }
    rigs[0]->created.player->kick_notify->notify_one();
    ASSERT_TRUE(poll_until(io, [&] { return rigs[0]->ended; }));
    ASSERT_TRUE(read_all(2));
    EXPECT_EQ(rigs[0]->loop_state.asleep_flushes, 2U);
    for (std::size_t i = 1; i < c.loops; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], std::string("\x01\x61"));
        EXPECT_EQ(rigs[i]->loop_state.asleep_flushes, 3U);
        EXPECT_FALSE(rigs[i]->ended);
    }
    // Shut down together: each loop looks at the watch within its recheck.
    for (auto& rig : rigs) rig->shutdown_tx.send(true);
    EXPECT_TRUE(poll_until(io, [&] {
        return std::all_of(rigs.begin(), rigs.end(), [](const auto& r) { return r->ended; });
    }));
}

INSTANTIATE_TEST_SUITE_P(Loops, PlayLoopDeadlines,
                         testing::Values(DeadlineCase{"one_on_its_worker", 1, false},
                                         DeadlineCase{"four_on_one_worker", 4, false},
                                         DeadlineCase{"four_on_strands", 4, true}),
                         [](const testing::TestParamInfo<DeadlineCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// A worker's context, whose shutdown the test brings on while the loops'
// sockets and players still live, as a server stopping with idle players does.
struct WorkerContext : asio::io_context {
    WorkerContext() : asio::io_context(1) {}
    using asio::io_context::shutdown;
};

struct AsleepCase {
    const char* name;
    std::size_t loops;
    bool on_strand;
    bool buffered;  // each loop sleeps holding frames until its flush deadline
};

void PrintTo(const AsleepCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayLoopContextEnd : public testing::TestWithParam<AsleepCase> {};

// The worker's context goes while its loops sleep, some in the middle of a
// flush deadline's window: every loop's frame is let go of, none is resumed
// and nothing is left behind for the sockets and players that outlive it.
TEST_P(PlayLoopContextEnd, LoopsAsleepAreLetGoOfWhenTheirContextGoes) {
    const AsleepCase c = GetParam();
    WorkerContext io;
    std::vector<std::unique_ptr<PlayLoopRig>> rigs;
    for (std::size_t i = 0; i < c.loops; ++i) {
        rigs.push_back(std::make_unique<PlayLoopRig>(io));
        rigs.back()->start(c.on_strand);
    }
    const auto settle = [&] {
        while (io.poll() > 0) {
        }
    };
    settle();
    if (c.buffered) {
        // Until every loop sleeps with its frame still buffered: a turn
        // slower than the window sees some deadline answered first.
        std::uint8_t id = 0x41;
        ASSERT_TRUE(poll_until(io, [&] {
            std::vector<std::uint64_t> flushes;
            for (auto& rig : rigs) {
                flushes.push_back(rig->loop_state.asleep_flushes);
                rig->created.player->send_preframed_low_priority(PlayLoopRig::frame(id));
            }
            ++id;
            settle();
            for (std::size_t i = 0; i < rigs.size(); ++i)
                if (rigs[i]->loop_state.asleep_flushes != flushes[i] ||
                    rigs[i]->stream.pending_write_bytes() == 0)
                    return false;
            return true;
        }));
    }
    for (auto& rig : rigs) {
        ASSERT_FALSE(rig->ended);
        ASSERT_FALSE(rig->loop_frame.expired());
    }

    io.shutdown();
    for (std::size_t i = 0; i < rigs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(rigs[i]->loop_frame.expired());
        EXPECT_FALSE(rigs[i]->ended);
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, PlayLoopContextEnd,
                         testing::Values(AsleepCase{"one_idle", 1, false, false},
                                         AsleepCase{"one_in_its_window", 1, false, true},
                                         AsleepCase{"four_in_their_windows", 4, false, true},
                                         AsleepCase{"four_on_strands_in_their_windows", 4, true,
                                                    true}),
                         [](const testing::TestParamInfo<AsleepCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The loop writes to a client that does not read until the socket will take
// no more. The client's packets sent meanwhile are handled while the write
// still waits, in the order sent, not in a burst once it ends; then the
// client reads everything, in the order queued, and the loop goes on.
TEST(PlayLoopWriteWait, TheClientsFramesAreHandledWhileTheWriteWaits) {
    PlayLoopRig rig;
    auto& io = rig.io;
    struct Seen {
        std::uint8_t tag;
        std::size_t pending;  // bytes the loop still held for the client
    };
    std::vector<Seen> seen;
    rig.server.event_bus->register_listener<plugin::PluginMessageEvent>(
        "orvane-watch", plugin::EventPriority::Normal, [&](plugin::PluginMessageEvent& e) {
            if (e.channel == "Orvane" && e.data.size() == 1)
                seen.push_back({e.data[0], rig.stream.pending_write_bytes()});
        });
    rig.start();
    rig.settle();
    const std::string queued = rig.fill_until_write_waits();
    ASSERT_GT(rig.stream.pending_write_bytes(), 0U);

    // One packet alone, then three in one write, then one more.
    rig.say_tagged(1);
    ASSERT_TRUE(poll_until(io, [&] { return seen.size() == 1; }));
    for (const std::uint8_t tag : {2, 3, 4}) rig.say_tagged(tag);
    rig.say_tagged(5);
    ASSERT_TRUE(poll_until(io, [&] { return seen.size() == 5; }));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].tag, i + 1);
        EXPECT_GT(seen[i].pending, 0U) << "handled only after the write";
    }
    rig.settle();
    EXPECT_GT(rig.stream.pending_write_bytes(), 0U);
    EXPECT_FALSE(rig.ended);

    const std::string got = rig.client_reads(queued.size());
    EXPECT_TRUE(got == queued) << "received " << got.size() << " of " << queued.size();
    rig.say_tagged(6);
    ASSERT_TRUE(poll_until(io, [&] { return seen.size() == 6; }));
    EXPECT_EQ(seen.back().pending, 0U);
    EXPECT_FALSE(rig.ended);
}

// The client's frames come in one write, more of them than a turn handles
// at a time: all are handled off the one readiness edge, in order, before
// the loop sleeps once; none waits in the stream for a later wake.
class PlayLoopBurst : public testing::TestWithParam<std::size_t> {};

TEST_P(PlayLoopBurst, EveryFrameIsHandledBeforeTheLoopSleeps) {
    const std::size_t frames = GetParam();
    PlayLoopRig rig;
    std::vector<std::uint8_t> seen;
    rig.server.event_bus->register_listener<plugin::PluginMessageEvent>(
        "orvane-watch", plugin::EventPriority::Normal, [&](plugin::PluginMessageEvent& e) {
            if (e.channel == "Orvane" && e.data.size() == 1) seen.push_back(e.data[0]);
        });
    rig.start();
    rig.settle();
    const std::uint64_t sleeps = rig.loop_state.sleeps;

    std::vector<std::uint8_t> burst;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::array<std::uint8_t, 10> one{0x09, 0x17, 0x06, 'O', 'r',
                                               'v',  'a',  'n',  'e', static_cast<std::uint8_t>(i)};
        burst.insert(burst.end(), one.begin(), one.end());
    }
    asio::write(rig.pair.client, asio::buffer(burst));
    ASSERT_TRUE(poll_until(rig.io, [&] { return rig.loop_state.sleeps > sleeps; }));
    rig.settle();

    ASSERT_EQ(seen.size(), frames);
    for (std::size_t i = 0; i < frames; ++i) EXPECT_EQ(seen[i], static_cast<std::uint8_t>(i));
    EXPECT_EQ(rig.loop_state.sleeps, sleeps + 1);
    EXPECT_FALSE(rig.ended);
}

// One frame; a turn's share of 64; one past it; more than two shares.
INSTANTIATE_TEST_SUITE_P(Sizes, PlayLoopBurst, testing::Values(1, 64, 65, 150));

// What the loop tells the anticheat as it reads the client's first frame
// after a gap: when everything queued had last gone out, without a write
// waiting for the client, after the frame before; 0 when not since; nothing
// at all without a gap.
enum class Between { written, written_then_waited, never_read };

struct WrittenCase {
    const char* name;
    Between between;  // what the loop wrote after the first frame
    bool gap;         // the next frame comes 200 ms later
};

void PrintTo(const WrittenCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayLoopWritten : public testing::TestWithParam<WrittenCase> {};

TEST_P(PlayLoopWritten, TheFirstFrameAfterAGapTellsWhatTheWritesReached) {
    const WrittenCase c = GetParam();
    PlayLoopRig rig;
    auto& io = rig.io;
    auto ac = std::make_shared<testkit::ScriptedAnticheat>();
    rig.server.anticheat = ac;
    std::size_t seen = 0;
    rig.server.event_bus->register_listener<plugin::PluginMessageEvent>(
        "orvane-watch", plugin::EventPriority::Normal,
        [&](plugin::PluginMessageEvent& e) { seen += e.channel == "Orvane" ? 1 : 0; });
    const auto wait = [&](std::chrono::milliseconds d) {
        asio::steady_timer timer(io, std::chrono::steady_clock::now() + d);
        bool passed = false;
        timer.async_wait([&](const std::error_code&) { passed = true; });
        EXPECT_TRUE(poll_until(io, [&] { return passed; }));
    };
    rig.start();
    rig.settle();
    std::string queued;
    // A client that never reads: the write waits from before its first frame.
    if (c.between == Between::never_read) queued = rig.fill_until_write_waits();
    rig.say_tagged(1);
    ASSERT_TRUE(poll_until(io, [&] { return seen == 1; }));
    wait(20ms);
    const std::uint64_t written_from = ac->elapsed_ms();
    std::uint64_t written_by = 0;
    if (c.between != Between::never_read) {
        rig.created.player->send_preframed(rig.frame(0x42));
        rig.settle();
        written_by = ac->elapsed_ms();
        queued = "\x01\x42";
    }
    std::uint64_t read_from = 0;  // the client began to read, after the write waited
    if (c.between == Between::written_then_waited) {
        queued += rig.fill_until_write_waits();
        ASSERT_GT(rig.stream.pending_write_bytes(), 0U);
        wait(20ms);
        read_from = ac->elapsed_ms();
        ASSERT_GE(rig.client_reads(queued.size()).size(), queued.size());
        rig.settle();
    }
    if (c.gap) wait(200ms);
    rig.say_tagged(2);
    ASSERT_TRUE(poll_until(io, [&] { return seen == 2; }));
    const auto told = ac->calls("note_written_through");
    if (!c.gap) {
        EXPECT_TRUE(told.empty());
        return;
    }
    ASSERT_EQ(told.size(), 1U);
    const double at = told[0].values.at(0);
    switch (c.between) {
        case Between::written:
            // Whole milliseconds, never after the write: up to one before it.
            EXPECT_GE(at + 1, static_cast<double>(written_from));
            EXPECT_LE(at, static_cast<double>(written_by));
            break;
        case Between::written_then_waited:
            // Up to the write before the one that waited, not when that one went out.
            EXPECT_GE(at + 1, static_cast<double>(written_from));
            EXPECT_LT(at, static_cast<double>(read_from));
            break;
        case Between::never_read:
            EXPECT_EQ(at, 0.0);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, PlayLoopWritten,
    testing::Values(WrittenCase{"written_then_a_gap", Between::written, true},
                    WrittenCase{"a_write_that_waited_then_a_gap", Between::written_then_waited,
                                true},
                    WrittenCase{"a_client_that_never_reads", Between::never_read, true},
                    WrittenCase{"written_without_a_gap", Between::written, false}),
    [](const testing::TestParamInfo<WrittenCase>& param_info) {
        return std::string(param_info.param.name);
    });

// What the loop tells the anticheat of a write waiting on a client who does
// not read: as it begins to wait, from when what it holds was queued, and
// when the client has read it all and the write went out.
TEST(PlayLoopWriteWait, AWriteThatWaitsIsToldAsItWaitsAndAsItGoesOut) {
    PlayLoopRig rig;
    const auto ac = rig.start_watched();
    ASSERT_TRUE(rig.waited(20ms));
    const std::uint64_t written_from = ac->elapsed_ms();
    rig.created.player->send_preframed(rig.frame(0x42));
    rig.settle();
    const std::string queued = "\x01\x42" + rig.fill_until_write_waits();
    ASSERT_GT(rig.stream.pending_write_bytes(), 0U);
    // The fill's first rounds may go out whole before one waits: the last
    // whole write is after the first frame's and before the wait was seen.
    const std::uint64_t waited_by = ac->elapsed_ms();
    const auto waits = ac->calls("note_write_wait");
    ASSERT_EQ(waits.size(), 1U);
    const double from = waits[0].values.at(0);
    EXPECT_GE(from + 1, static_cast<double>(written_from));
    EXPECT_LE(from, static_cast<double>(waited_by));
    EXPECT_EQ(waits[0].values.at(1), 0.0) << "still waiting";

    const std::uint64_t read_from = ac->elapsed_ms();
    ASSERT_GE(rig.client_reads(queued.size()).size(), queued.size());
    rig.settle();
    const auto told = ac->calls("note_write_wait");
    ASSERT_GE(told.size(), 2U);
    // Whole milliseconds, each worked out anew: within one of the first.
    for (const auto& t : told)
        EXPECT_NEAR(t.values.at(0), from, 1.0) << "nothing went out whole since";
    EXPECT_GE(told.back().values.at(1), static_cast<double>(read_from));
    EXPECT_EQ(rig.stream.pending_write_bytes(), 0U);
}

// A client who reads behind keeps the socket full: a second write waits as
// soon as the first went out, the queue never empty in between. The second
// holds back only what was queued while the first waited, not all since the
// queue was last empty.
TEST(PlayLoopWriteWait, AWaitRightAfterAnotherHoldsOnlyWhatItsBufferHolds) {
    PlayLoopRig rig;
    auto& io = rig.io;
    const auto ac = rig.start_watched();
    const std::string first = rig.fill_until_write_waits();
    ASSERT_GT(rig.stream.pending_write_bytes(), 0U);
    ASSERT_TRUE(rig.waited(20ms));
    const std::uint64_t queued_from = ac->elapsed_ms();
    // Queued behind the waiting write, which leaves the queue alone.
    for (std::uint8_t round = 1; round <= 8; ++round)
        rig.created.player->send(protocol::packets::play::clientbound::PluginMessage{
            "Orvane", std::vector<std::uint8_t>(32768, round)});
    rig.settle();
    ASSERT_EQ(ac->calls("note_write_wait").size(), 1U);
    ASSERT_GE(rig.client_reads(first.size()).size(), first.size());
    ASSERT_TRUE(poll_until(io, [&] { return ac->calls("note_write_wait").size() >= 3; }));
    const auto told = ac->calls("note_write_wait");
    EXPECT_GT(told[1].values.at(1), 0.0) << "the first went out";
    EXPECT_EQ(told[2].values.at(1), 0.0) << "the second waits";
    // Whole milliseconds, never after the entry was queued: up to one before.
    EXPECT_GE(told[2].values.at(0) + 1, static_cast<double>(queued_from));
    EXPECT_LE(told[2].values.at(0), static_cast<double>(ac->elapsed_ms()));
    EXPECT_GT(rig.stream.pending_write_bytes(), 0U);
}

// Entries left in the queue past a wake's share wait there while the
// client's frames are read: the loop tells the anticheat of them as it
// leaves them, from when the last it took was queued, and again as each
// wake takes more, until none are left. A wake that takes all there is
// tells nothing.
TEST(PlayLoopQueueBehind, EntriesLeftPastAWakesShareAreToldUntilTheyLeftTheQueue) {
    constexpr std::size_t kWakeShare = 128;  // the loop's entries a wake
    const struct {
        const char* name;
        std::size_t entries;
        std::size_t notes;  // left and went out, in turns
    } cases[] = {
        {"a wake's share", kWakeShare, 0},
        {"one more than a wake's share", kWakeShare + 1, 2},
        {"two wakes' share and some", 2 * kWakeShare + 44, 4},
    };
    for (const auto& c : cases) {
        PlayLoopRig rig;
        const auto ac = rig.start_watched();
        ASSERT_TRUE(rig.waited(20ms));
        const std::uint64_t queued_from = ac->elapsed_ms();
        for (std::size_t i = 0; i < c.entries; ++i)
            rig.created.player->send(
                protocol::packets::play::clientbound::PluginMessage{"Orvane", {0x41}});
        const std::uint64_t queued_by = ac->elapsed_ms();
        // Each frame: its length, id, the channel's length and name, one byte.
        ASSERT_GE(rig.client_reads(10 * c.entries).size(), 10 * c.entries) << c.name;
        rig.settle();
        const auto told = ac->calls("note_write_wait");
        ASSERT_EQ(told.size(), c.notes) << c.name;
        for (std::size_t i = 0; i < told.size(); i += 2) {
            const double from = told[i].values.at(0);
            EXPECT_GE(from + 1, static_cast<double>(queued_from)) << c.name;
            EXPECT_LE(from, static_cast<double>(queued_by)) << c.name;
            EXPECT_EQ(told[i].values.at(1), 0.0) << c.name << ": left";
            EXPECT_EQ(told[i + 1].values.at(0), from) << c.name;
            EXPECT_GE(told[i + 1].values.at(1), from) << c.name << ": went out";
            EXPECT_LE(told[i + 1].values.at(1), static_cast<double>(ac->elapsed_ms())) << c.name;
        }
    }
}

// How a client that never reads is ended.
enum class NeverReads { flush_time_out, queue_congestion };

class PlayLoopWriteWaitEnd : public testing::TestWithParam<NeverReads> {};

// The client's frames are still read while the loop waits on it, but they
// do not keep it alive: the flush's time-out ends it, or the outbound queue,
// which the waiting loop leaves alone, fills and its congestion kicks it.
TEST_P(PlayLoopWriteWaitEnd, AClientThatNeverReadsIsStillEnded) {
    PlayLoopRig rig;
    auto& io = rig.io;
    std::size_t seen = 0;
    rig.server.event_bus->register_listener<plugin::PluginMessageEvent>(
        "orvane-watch", plugin::EventPriority::Normal,
        [&](plugin::PluginMessageEvent& e) { seen += e.channel == "Orvane" ? 1 : 0; });
    if (GetParam() == NeverReads::flush_time_out) rig.loop_state.flush_timeout = 300ms;
    rig.start();
    rig.settle();
    (void)rig.fill_until_write_waits();
    ASSERT_GT(rig.stream.pending_write_bytes(), 0U);
    for (const std::uint8_t tag : {1, 2, 3}) rig.say_tagged(tag);
    ASSERT_TRUE(poll_until(io, [&] { return seen == 3; }));
    if (GetParam() == NeverReads::queue_congestion) {
        auto& player = *rig.created.player;
        for (int i = 0; i < 4 * static_cast<int>(kOutboundQueueEntries) && !player.is_closing();
             ++i)
            player.send_preframed(rig.frame(0x41));
        EXPECT_TRUE(player.is_closing());
    }
    EXPECT_TRUE(poll_until(io, [&] { return rig.ended; }, 10s));
}

INSTANTIATE_TEST_SUITE_P(Ends, PlayLoopWriteWaitEnd,
                         testing::Values(NeverReads::flush_time_out, NeverReads::queue_congestion),
                         [](const testing::TestParamInfo<NeverReads>& param_info) {
                             return std::string(param_info.param == NeverReads::flush_time_out
                                                    ? "flush_time_out"
                                                    : "queue_congestion");
                         });

}  // namespace
}  // namespace orvane::server::network
