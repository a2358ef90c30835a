// The connection stream over a scripted transport and over loopback TCP.
#include "orvane/protocol/stream.hpp"
#include "orvane/testkit/peers.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <deque>
#include <future>

namespace orvane::protocol {
namespace {

// Hands out scripted read chunks (at most what the caller has room for) and
// accepts at most `write_limit` bytes per write.
struct ScriptedTransport {
    // A read takes from the front chunk and drops it once empty. An empty chunk must not be
    // scripted: it would yield a count of 0, which the stream takes for the peer closing.
    std::deque<Bytes> reads;
    // Counts calls, including those that end in a close or an error, so a test can prove that a
    // frame came from the stream's own buffer.
    int reads_done = 0;
    Bytes written;
    // SIZE_MAX takes a whole write in one go. 0 makes write_some succeed with a count of 0, which
    // is not the same as returning an error.
    std::size_t write_limit = SIZE_MAX;
    int writes_done = 0;
    std::optional<std::string> read_error;

    asio::awaitable<TransportResult> read_some(std::span<std::uint8_t> buf) {
        ++reads_done;
        if (reads.empty()) {
            // The error comes up only after the scripted chunks have run out, and it stays set, so
            // later reads fail the same way. Without it, the end of the script reads as an orderly
            // close.
            if (read_error) co_return std::unexpected(*read_error);
            co_return std::size_t{0};
        }
        Bytes& front = reads.front();
        // A chunk larger than the caller's room is handed out over several calls. The unread tail
        // stays at the front of the queue, so no bytes are lost or reordered.
        const std::size_t n = std::min(buf.size(), front.size());
        std::copy_n(front.begin(), n, buf.begin());
        front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
        if (front.empty()) reads.pop_front();
        co_return n;
    }

    asio::awaitable<TransportResult> write_some(ByteView buf) {
        ++writes_done;
        const std::size_t n = std::min(buf.size(), write_limit);
        written.insert(written.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        co_return n;
    }
};

using TestStream = BasicMinecraftStream<ScriptedTransport>;

// Drives one coroutine to its end on a private io_context. The lambda is called at once, and its
// coroutine reaches the captures through the closure object, which is the caller's temporary. That
// works because run() returns only after io.run() has finished; handing the awaitable out of here
// would leave it pointing at a dead closure.
template <class F>
auto run(F&& f) {
    asio::io_context io;
    auto fut = asio::co_spawn(io, std::forward<F>(f)(), asio::use_future);
    io.run();
    // get() rethrows whatever the coroutine threw, so an exception fails the test instead of being
    // lost.
    return fut.get();
}

// Encodes the packets back to back into one byte string. With a codec passed in, its cipher state
// moves on with every frame, so the result only decodes as a continuation of what that codec
// produced before. With none, a fresh plain codec is used.
Bytes frames(std::initializer_list<std::pair<std::int32_t, Bytes>> packets,
             PacketCodec* codec = nullptr) {
    PacketCodec plain;
    PacketCodec& c = codec ? *codec : plain;
    Bytes out;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns void.
    for (const auto& [id, payload] : packets) EXPECT_TRUE(encode_frame_into(c, id, payload, out));
    return out;
}

// Serves as both key and initial vector where a cipher is built directly, as in
// WriteRawPacketSendsEarlierBytesFirst.
const AesKey kSecret = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(StreamTest, TwoFramesInOneRead) {
    ScriptedTransport t;
    // Three bytes for the first frame (length, id, one payload byte) and four for the second,
    // delivered as a single chunk of seven.
    t.reads.push_back(frames({{1, Bytes{7}}, {2, Bytes{8, 9}}}));
    TestStream s(std::move(t));
    run([&]() -> asio::awaitable<void> {
        auto a = co_await s.read_raw_packet();
        auto b = co_await s.read_raw_packet();
        EXPECT_EQ(a->id, 1);
        EXPECT_EQ(b->payload, (Bytes{8, 9}));
        // Still one read after two packets: the second was decoded from bytes left in the stream's
        // buffer.
        EXPECT_EQ(s.transport().reads_done, 1);
        auto c = co_await s.read_raw_packet();
        // The buffer and the script are both empty now, so the transport returns 0. A close
        // between frames is reported as UnexpectedEof too.
        EXPECT_TRUE(c.error().is<ProtocolError::UnexpectedEof>());
    });
}

// Bytes that were read before encryption was switched on must still be decrypted afterwards. The
// stream therefore cannot decide how to treat bytes at the moment they arrive; it depends on which
// frame they belong to.
TEST(StreamTest, SplitFrameAndEncryptionSwitchWithinOneRead) {
    const Bytes big(5000, 3);
    Bytes wire = frames({{0x01, Bytes{1, 2}}});
    PacketCodec enc;
    enable_encryption(enc, kSecret);
    // Both frames go through one codec, so the cipher runs on from the first to the second. They
    // take 5003 + 3 = 5006 bytes: the big one has a two-byte length, one id byte and 5000 of
    // payload.
    const Bytes secret_part = frames({{0x02, big}, {0x03, Bytes{4}}}, &enc);
    // The last plain frame and the first encrypted bytes arrive together.
    Bytes first = wire;
    // The first chunk is 4 plain bytes and 10 encrypted ones; the other two chunks carry 2990 and
    // 2006.
    first.insert(first.end(), secret_part.begin(), secret_part.begin() + 10);
    ScriptedTransport t;
    t.reads.push_back(first);
    t.reads.push_back(Bytes(secret_part.begin() + 10, secret_part.begin() + 3000));
    t.reads.push_back(Bytes(secret_part.begin() + 3000, secret_part.end()));
    TestStream s(std::move(t));
    run([&]() -> asio::awaitable<void> {
        auto a = co_await s.read_raw_packet();
        EXPECT_EQ(a->id, 1);
        // Must come after the plain packet has been taken and before the next read. The 10
        // encrypted bytes are already in the buffer at this point.
        s.enable_encryption(kSecret);
        auto b = co_await s.read_raw_packet();
        EXPECT_TRUE(b) << b.error().to_string();
        EXPECT_EQ(b->id, 2);
        EXPECT_EQ(b->payload, big);
        auto c = co_await s.read_raw_packet();
        EXPECT_EQ(c->id, 3);
    });
}

TEST(StreamTest, PeerClosesMidFrameAndReadErrors) {
    ScriptedTransport t;
    Bytes f = frames({{1, Bytes(100, 1)}});
    // The whole frame is 102 bytes: one of length, one of id and 100 of payload. After 50 the
    // script runs dry, so the stream is left waiting for 52 that never come.
    t.reads.push_back(Bytes(f.begin(), f.begin() + 50));
    TestStream s(std::move(t));
    run([&]() -> asio::awaitable<void> {
        auto r = co_await s.read_raw_packet();
        EXPECT_TRUE(r.error().is<ProtocolError::UnexpectedEof>());
    });
    ScriptedTransport t2;
    t2.read_error = "connection reset";
    TestStream s2(std::move(t2));
    run([&]() -> asio::awaitable<void> {
        auto r = co_await s2.read_raw_packet();
        EXPECT_EQ(r.error().to_string(), "I/O or compression error: connection reset");
    });
}

TEST(StreamTest, FlushLoopsOnPartialWritesAndFailsOnZero) {
    ScriptedTransport t;
    t.write_limit = 3;
    TestStream s(std::move(t));
    ASSERT_TRUE(s.buffer_raw_packet(5, Bytes(20, 1)));
    run([&]() -> asio::awaitable<void> {
        auto ok = co_await s.flush_pending_writes();
        EXPECT_TRUE(ok);
    });
    EXPECT_EQ(s.transport().written, frames({{5, Bytes(20, 1)}}));
    // The frame is 1 + 1 + 20 = 22 bytes; at 3 per write that takes seven full writes and one of a
    // single byte.
    EXPECT_EQ(s.transport().writes_done, 8);
    EXPECT_EQ(s.pending_write_bytes(), 0U);

    // A transport that accepts nothing must end the flush with an error, or the loop would spin
    // forever.
    s.transport().write_limit = 0;
    ASSERT_TRUE(s.buffer_raw_packet(5, Bytes{}));
    run([&]() -> asio::awaitable<void> {
        auto r = co_await s.flush_pending_writes();
        EXPECT_EQ(r.error().to_string(),
                  "I/O or compression error: failed to write buffered packet bytes to transport");
    });
    // The failed flush keeps the unsent frame: one length byte and one id byte.
    EXPECT_EQ(s.pending_write_bytes(), 2U);
}

// Three ways of queueing (preframed, buffered, written directly) must share one order and one
// cipher stream. CFB8 feeds each ciphertext byte into the next, so a swapped or twice encrypted
// frame would garble the comparison from there on.
TEST(StreamTest, WriteRawPacketSendsEarlierBytesFirst) {
    TestStream s(ScriptedTransport{});
    s.enable_encryption(kSecret);
    auto pre = preframe_packet(-1, 9, Bytes{1, 1});
    s.buffer_preframed(Bytes{});  // nothing, register untouched
    s.buffer_preframed(pre);
    ASSERT_TRUE(s.buffer_raw_packet(4, Bytes{2}));
    run([&]() -> asio::awaitable<void> {
        const Bytes payload(3, 3);
        auto ok = co_await s.write_raw_packet(6, payload);
        EXPECT_TRUE(ok);
    });
    Bytes expected = frames({{9, Bytes{1, 1}}, {4, Bytes{2}}, {6, Bytes{3, 3, 3}}});
    // The frames are built plain and encrypted in a single pass of 4 + 3 + 5 = 12 bytes, which is
    // what the stream must have produced piece by piece.
    Cfb8Cipher::encryptor(kSecret, kSecret).apply(expected);
    EXPECT_EQ(s.transport().written, expected);
}

TEST(StreamTest, EncodeFailureAppendsNothing) {
    TestStream s(ScriptedTransport{});
    s.codec.max_encode_size = 10;
    auto r = s.buffer_raw_packet(1, Bytes(20, 0));
    EXPECT_TRUE(r.error().is<ProtocolError::PacketTooLarge>());
    // A refused packet must leave no partial frame behind, since a stray length or id byte would
    // put the peer out of step with every later frame.
    EXPECT_EQ(s.pending_write_bytes(), 0U);
}

// Two lowercase digits per byte, high half first: 0x5A becomes "5a".
std::string hex(ByteView b) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (auto x : b) {
        s += digits[x >> 4];
        s += digits[x & 15];
    }
    return s;
}

TEST(StreamPeerTest, NodeLoginThenEncryptedPacketsInOneSegment) {
    // minecraft-protocol frames two plain packets and then, after the key
    // exchange, encrypted ones; everything reaches the server in one read.
    auto r = testkit::run_node("wire-frames.js", {"encode", "-1", hex(kSecret), "2"},
                               "0 0a0b\n1 \n2 " + hex(Bytes(3000, 0x5A)) + "\n3 ff\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Bytes wire;
    // Takes two digits at a time; the bound drops a lone trailing character such as a newline.
    for (std::size_t i = 0; i + 1 < r.out.size(); i += 2)
        wire.push_back(static_cast<std::uint8_t>(std::stoi(r.out.substr(i, 2), nullptr, 16)));
    ScriptedTransport t;
    t.reads.push_back(wire);
    TestStream s(std::move(t));
    run([&]() -> asio::awaitable<void> {
        auto a = co_await s.read_raw_packet();
        auto b = co_await s.read_raw_packet();
        EXPECT_EQ(a->payload, (Bytes{0x0a, 0x0b}));
        EXPECT_EQ(b->id, 1);
        s.enable_encryption(kSecret);
        auto c = co_await s.read_raw_packet();
        auto d = co_await s.read_raw_packet();
        EXPECT_TRUE(c && d);
        EXPECT_EQ(c->payload, Bytes(3000, 0x5A));
        EXPECT_EQ(d->id, 3);
        // Both encrypted frames were already buffered when encryption was enabled, and no further
        // read was needed for them.
        EXPECT_EQ(s.transport().reads_done, 1);
    });
}

TEST(StreamTcpTest, LoopbackRoundTrip) {
    asio::io_context io;
    // Port 0 lets the system pick a free port, which the client learns from local_endpoint(). The
    // acceptor is already listening, so the blocking connect can finish before accept() is called
    // on the same thread.
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    MinecraftStream server(TcpTransport(acceptor.accept()));
    server.codec.compression_enabled = true;
    server.codec.compression_threshold = 64;
    // The peer's compression settings must match the server's, as they decide the frame layout.
    // The 1000-byte request is over the threshold of 64 and the 3-byte reply under it, so both
    // forms are covered.
    PacketCodec peer;
    peer.compression_enabled = true;
    peer.compression_threshold = 64;
    Bytes request;
    ASSERT_TRUE(encode_frame_into(peer, 0x10, Bytes(1000, 'q'), request));
    asio::write(client, asio::buffer(request));
    // Closes only the sending side: the server sees the end of the stream after the request, while
    // the client can still receive the reply.
    client.shutdown(asio::ip::tcp::socket::shutdown_send);
    // co_spawn is given the lambda itself and keeps it until the coroutine ends. Calling it here
    // and passing the awaitable would leave the captures dangling by the time io.run() starts.
    auto fut = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            auto p = co_await server.read_raw_packet();
            EXPECT_TRUE(p);
            EXPECT_EQ(p->payload, Bytes(1000, 'q'));
            const Bytes payload = {1, 2, 3};
            auto ok = co_await server.write_raw_packet(0x11, payload);
            EXPECT_TRUE(ok);
            auto eof = co_await server.read_raw_packet();
            EXPECT_TRUE(eof.error().is<ProtocolError::UnexpectedEof>());
        },
        asio::use_future);
    io.run();
    fut.get();
    std::uint8_t buf[16];
    const std::size_t n = client.read_some(asio::buffer(buf));
    FrameBuffer fb;
    fb.append(ByteView(buf, n));
    auto reply = try_decode_frame(peer, fb);
    ASSERT_TRUE(reply && reply->has_value());
    EXPECT_EQ((*reply)->id, 0x11);
}

TEST(StreamTcpTest, ReadsAndFlushesWithoutWaiting) {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    MinecraftStream server(TcpTransport(acceptor.accept()));
    PacketCodec peer;
    // Nothing sent yet: none, at once.
    auto none = server.try_read_raw_packet();
    ASSERT_TRUE(none);
    // Two layers: the outer result is false only on an error, the inner optional is empty when no
    // whole frame is at hand.
    EXPECT_FALSE(none->has_value());
    Bytes wire;
    ASSERT_TRUE(encode_frame_into(peer, 0x04, Bytes(30, 'a'), wire));
    ASSERT_TRUE(encode_frame_into(peer, 0x05, Bytes(20, 'b'), wire));
    Bytes third;
    ASSERT_TRUE(encode_frame_into(peer, 0x06, Bytes(40, 'c'), third));
    wire.insert(wire.end(), third.begin(), third.begin() + 10);  // a frame cut short
    asio::write(client, asio::buffer(wire));
    std::vector<std::int32_t> ids;
    // Polls, because written bytes may take a moment to show up on the other socket. The cap turns
    // a frame that never arrives into a failure instead of a hang.
    for (int spins = 0; ids.size() < 2 && spins < 100000; ++spins) {
        auto r = server.try_read_raw_packet();
        ASSERT_TRUE(r);
        if (*r) ids.push_back((*r)->id);
    }
    EXPECT_EQ(ids, (std::vector<std::int32_t>{0x04, 0x05}));
    auto partial = server.try_read_raw_packet();
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->has_value());  // the rest is not here yet
    asio::write(client, asio::buffer(third.data() + 10, third.size() - 10));
    client.shutdown(asio::ip::tcp::socket::shutdown_send);
    std::optional<RawPacket> last;
    for (int spins = 0; !last && spins < 100000; ++spins) {
        auto r = server.try_read_raw_packet();
        ASSERT_TRUE(r);
        if (*r) last = std::move(**r);
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(last->id, 0x06);
    EXPECT_EQ(last->payload, Bytes(40, 'c'));
    // Starts as a success without a packet so that the loop is entered; it runs on until a read
    // gives an error.
    ProtocolResult<std::optional<RawPacket>> eof = std::optional<RawPacket>{};
    for (int spins = 0; eof && spins < 100000; ++spins) eof = server.try_read_raw_packet();
    ASSERT_FALSE(eof);
    EXPECT_TRUE(eof.error().is<ProtocolError::UnexpectedEof>());
    // A small write goes out without suspending.
    ASSERT_TRUE(server.buffer_raw_packet(0x11, Bytes{1, 2, 3}));
    auto flushed = server.try_flush_pending_writes();
    ASSERT_TRUE(flushed);
    EXPECT_TRUE(*flushed);
    EXPECT_EQ(server.pending_write_bytes(), 0U);
}

TEST(StreamTcpTest, TellsWhetherTheLastReadEmptiedTheSocket) {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    MinecraftStream server(TcpTransport(acceptor.accept()));
    PacketCodec peer;
    // Waits for the socket only when nothing complete is at hand.
    const auto next_frame = [&] {
        // An empty optional means an error or too many tries, and it compares unequal to any id,
        // so the callers' checks fail on it.
        for (int tries = 0; tries < 1000; ++tries) {
            auto r = server.try_read_raw_packet();
            if (!r) return std::optional<std::int32_t>{};
            if (*r) return std::optional<std::int32_t>((*r)->id);
            server.transport().socket().wait(asio::ip::tcp::socket::wait_read);
        }
        return std::optional<std::int32_t>{};
    };
    // Two small frames in one write: the read takes both and leaves nothing.
    Bytes wire;
    ASSERT_TRUE(encode_frame_into(peer, 0x04, Bytes(30, 'a'), wire));
    ASSERT_TRUE(encode_frame_into(peer, 0x05, Bytes(20, 'b'), wire));
    asio::write(client, asio::buffer(wire));
    EXPECT_EQ(next_frame(), 0x04);
    EXPECT_TRUE(server.read_drained());
    // The second came from the buffer: no read, so nothing learnt of the socket.
    EXPECT_EQ(next_frame(), 0x05);
    EXPECT_FALSE(server.read_drained());
    // More than the read buffer holds: the read fills its room and the rest waits.
    Bytes big;
    // 40 frames of 1003 bytes each, 40120 in all.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(encode_frame_into(peer, 0x06, Bytes(1000, 'c'), big));
    asio::write(client, asio::buffer(big));
    EXPECT_EQ(next_frame(), 0x06);
    EXPECT_FALSE(server.read_drained());
    // What the socket still holds is all read out in the end.
    int sixes = 1;
    while (sixes < 40 && next_frame() == 0x06) ++sixes;
    EXPECT_EQ(sixes, 40);
    // A last frame with the client's close behind it: the read comes back
    // short, yet the close is still there to read.
    Bytes last;
    ASSERT_TRUE(encode_frame_into(peer, 0x07, Bytes(10, 'd'), last));
    asio::write(client, asio::buffer(last));
    client.shutdown(asio::ip::tcp::socket::shutdown_send);
    EXPECT_EQ(next_frame(), 0x07);
    EXPECT_FALSE(server.read_drained());
    // The result itself is false here, so this is an error and not merely "no packet yet".
    EXPECT_FALSE(server.try_read_raw_packet());
}

TEST(StreamTcpTest, ReadAbandonedByTimeoutLeavesStreamConsistent) {
    using namespace asio::experimental::awaitable_operators;
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    MinecraftStream server(acceptor.accept());
    enable_encryption(server.codec, kSecret);
    PacketCodec peer;
    enable_encryption(peer, kSecret);
    Bytes wire;
    ASSERT_TRUE(encode_frame_into(peer, 0x07, Bytes(500, 'z'), wire));
    // 200 of the frame's 503 bytes, so the read cannot complete before the timer fires.
    asio::write(client, asio::buffer(wire.data(), 200));

    auto fut = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            asio::steady_timer timer(io, std::chrono::milliseconds(50));
            // The connection task's time limit: the read loses and is abandoned.
            auto first =
                co_await (server.read_raw_packet() || timer.async_wait(asio::use_awaitable));
            EXPECT_EQ(first.index(), 1U);
            // The cancelled read must keep what it had received. If those bytes were dropped, or
            // decrypted a second time, the cipher and the framing would no longer fit the
            // remaining 303.
            EXPECT_EQ(server.buffered_read_bytes(), 200U);
            asio::write(client, asio::buffer(wire.data() + 200, wire.size() - 200));
            auto p = co_await server.read_raw_packet();
            EXPECT_TRUE(p);
            // A coroutine may not contain the plain return that ASSERT expands to, so the
            // dereference is guarded by hand.
            if (p) {
                EXPECT_EQ(p->payload, Bytes(500, 'z'));
            }
        },
        asio::use_future);
    io.run();
    fut.get();
}

}  // namespace
}  // namespace orvane::protocol
