// Frame codec: framing limits, compression, bounded inflation, CFB8 and pre-framing.
#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/writer.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace orvane::protocol {
namespace {

Bytes zlib(ByteView data) {
    // compressBound gives the largest size the result can have. compress2 reads len as the room
    // available and overwrites it with the bytes written, hence the resize afterwards.
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    Bytes out(len);
    EXPECT_EQ(compress2(out.data(), &len, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    out.resize(len);
    return out;
}

// The fixed seed makes the bytes repeatable. Random data also hardly compresses, which the size
// limit test relies on.
Bytes random_bytes(std::size_t n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

FrameBuffer buffer_of(ByteView bytes) {
    // The small starting size means that longer inputs have to make the buffer grow.
    FrameBuffer b(16);
    b.append(bytes);
    return b;
}

TEST(FrameDecodeTest, IncompleteAndBadPrefixes) {
    PacketCodec codec;
    FrameBuffer empty;
    // An incomplete frame is a success without a packet, not an error, so the caller can wait for
    // more bytes.
    EXPECT_FALSE(try_decode_frame(codec, empty).value());

    // 0x80 has its continuation bit set, so the length is unfinished. The byte must stay in the
    // buffer to be read again when the rest arrives.
    const Bytes partial = {0x80};
    auto b = buffer_of(partial);
    EXPECT_FALSE(try_decode_frame(codec, b).value());
    EXPECT_EQ(b.size(), 1U);

    // A VarInt has at most five bytes. The fifth here still asks for another, so waiting for more
    // could not help.
    const Bytes too_big = {0x80, 0x80, 0x80, 0x80, 0x80};
    b = buffer_of(too_big);
    EXPECT_TRUE(try_decode_frame(codec, b).error().is<ProtocolError::VarIntTooBig>());

    const Bytes zero = {0x00};
    b = buffer_of(zero);
    EXPECT_EQ(try_decode_frame(codec, b).error().to_string(),
              "invalid frame: non-positive packet_length 0");

    // 2097151 is the largest value that fits in a three-byte VarInt, and this is one more. Only
    // the prefix is in the buffer, so the size is refused before any of the body arrives.
    Bytes big;
    append_varint(big, 2097152);
    b = buffer_of(big);
    EXPECT_EQ(try_decode_frame(codec, b).error().to_string(),
              "packet size 2097152 exceeds maximum 2097151 bytes");
    codec.max_frame_size = 262144;
    big.clear();
    append_varint(big, 262145);
    b = buffer_of(big);
    EXPECT_EQ(try_decode_frame(codec, b).error().to_string(),
              "packet size 262145 exceeds maximum 262144 bytes");
}

TEST(FrameDecodeTest, WholeFramesAndPartialFrames) {
    PacketCodec codec;
    Bytes wire;
    ASSERT_TRUE(encode_frame_into(codec, 0x05, Bytes{1, 2, 3}, wire));
    ASSERT_TRUE(encode_frame_into(codec, 0x7F, Bytes{}, wire));
    // The length counts id and payload but not itself: 1 + 3 gives 4, and an empty payload gives
    // 1.
    EXPECT_EQ(wire, (Bytes{0x04, 0x05, 1, 2, 3, 0x01, 0x7F}));

    FrameBuffer b;
    // Three of the first frame's five bytes arrive. The failed try must consume nothing, or the
    // second append could not complete the frame.
    b.append(ByteView(wire).first(3));
    EXPECT_FALSE(try_decode_frame(codec, b).value());
    b.append(ByteView(wire).subspan(3));
    auto p1 = try_decode_frame(codec, b).value();
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->id, 5);
    EXPECT_EQ(p1->payload, (Bytes{1, 2, 3}));
    auto p2 = try_decode_frame(codec, b).value();
    ASSERT_TRUE(p2);
    EXPECT_EQ(p2->id, 0x7F);
    EXPECT_TRUE(p2->payload.empty());
    EXPECT_TRUE(b.empty());
}

Bytes compressed_frame(std::int32_t data_length, ByteView rest) {
    Bytes body;
    // The outer length is computed from the real body, so a test can give a false data_length
    // inside a frame that is otherwise well formed.
    append_varint(body, data_length);
    body.insert(body.end(), rest.begin(), rest.end());
    Bytes frame;
    append_varint(frame, static_cast<std::int32_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

TEST(FrameDecodeTest, CompressedBodies) {
    PacketCodec codec;
    codec.compression_enabled = true;
    codec.compression_threshold = 256;

    Bytes inner;
    append_varint(inner, 0x21);
    const Bytes payload = random_bytes(298);
    inner.insert(inner.end(), payload.begin(), payload.end());  // 299 bytes

    struct Case {
        Bytes frame;
        std::string error;  // empty: decodes
    };
    const Bytes plain = {0x03, 9, 9};
    const Bytes z = zlib(inner);
    const Bytes truncated(z.begin(), z.begin() + 10);
    // data_length 0 marks a body sent uncompressed, so bytes 3, 9, 9 are read as id and payload.
    // Otherwise it must equal the inflated size, 299 here, and both 300 and 298 fail. "*" stands
    // for cases where only the kind of error is checked, since the text depends on where zlib
    // gives up.
    Case cases[] = {
        {compressed_frame(100, zlib(inner)),
         "invalid frame: compressed packet data_length 100 is below compression threshold 256"},
        {compressed_frame(0, plain), ""},
        {compressed_frame(300, zlib(inner)),
         "invalid frame: decompressed length 299 does not match header data_length 300"},
        {compressed_frame(298, zlib(inner)),
         "invalid frame: decompressed length 299 does not match header data_length 298"},
        {compressed_frame(299, zlib(inner)), ""},
        {compressed_frame(-1, plain), "negative length value -1"},
        {compressed_frame(299, Bytes{0x78, 0x9C, 0xFF, 0xFF}), "*"},
        {compressed_frame(299, truncated),
         "I/O or compression error: truncated or corrupt zlib packet stream"},
    };
    for (auto& c : cases) {
        auto b = buffer_of(c.frame);
        // The two extra bytes are all that may remain afterwards, also on an error: a bad frame is
        // consumed whole, so that the buffer stands at the next one.
        b.append(Bytes{0x01, 0x00});  // next frame stays in place
        auto r = try_decode_frame(codec, b);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error().to_string();
            ASSERT_TRUE(r->has_value());
        } else if (c.error == "*") {
            ASSERT_FALSE(r);
            EXPECT_TRUE(r.error().is<ProtocolError::Io>()) << r.error().to_string();
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().to_string(), c.error);
        }
        EXPECT_EQ(b.size(), 2U) << "frame not consumed";
    }

    auto b = buffer_of(compressed_frame(299, zlib(inner)));
    auto p = try_decode_frame(codec, b).value();
    EXPECT_EQ(p->id, 0x21);
    EXPECT_EQ(p->payload, payload);

    // Declared size above the frame limit is refused before inflating.
    codec.max_frame_size = 500;
    // A run of 1001 equal bytes compresses to far less than 500, so the frame length passes and
    // only the declared size can trip the limit.
    b = buffer_of(compressed_frame(1001, zlib(Bytes(1001, 'x'))));
    EXPECT_EQ(try_decode_frame(codec, b).error().to_string(),
              "decompressed packet size 1001 exceeds maximum 500 bytes");
}

// One packet reused for every frame of a stream decodes each frame as a fresh
// one does: same packets, same errors, same bytes left; a big payload's
// allocation is let go before a small one.
TEST(FrameDecodeTest, AReusedPacketDecodesEachFrameAsAFreshOne) {
    struct Frame {
        std::int32_t id;
        Bytes payload;
        bool broken = false;  // a cut id, or a compressed body below the threshold
    };
    // The order matters: payloads of 5000 and 40000 bytes come directly before small ones, and an
    // empty one follows a filled one, so old bytes or a large allocation left in the reused packet
    // would show.
    const std::vector<Frame> frames = {
        {0x04, Bytes(30, 'a')},
        {0x00, Bytes{}},
        {0x17, random_bytes(5000, 2)},
        {0x06, Bytes(40, 'c')},
        {0x17, random_bytes(40000, 3)},
        {0x05, Bytes(3, 'b')},
        {0x01, Bytes{}, true},
        {0x04, Bytes(300, 'd')},
        {0x03, Bytes{1}},
    };
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        PacketCodec codec;
        codec.compression_enabled = compressed;
        codec.compression_threshold = 256;
        Bytes wire;
        for (const Frame& f : frames) {
            if (!f.broken) {
                ASSERT_TRUE(encode_frame_into(codec, f.id, f.payload, wire));
                continue;
            }
            // Both broken frames have a valid outer length. With compression, data_length 10 is
            // below the threshold of 256. Without it, the one-byte body 0x80 is an id that never
            // ends.
            const Bytes bad =
                compressed ? compressed_frame(10, zlib(Bytes(10, 'x'))) : Bytes{0x01, 0x80};
            wire.insert(wire.end(), bad.begin(), bad.end());
        }
        FrameBuffer fresh_buf = buffer_of(wire);
        FrameBuffer reused_buf = buffer_of(wire);
        RawPacket reused;
        std::size_t decoded = 0;
        std::size_t errors = 0;
        // Both buffers advance in step. Going on after an error ends only because the broken frame
        // has been consumed, and the loop stops when no whole frame is left.
        for (;;) {
            auto fresh = try_decode_frame(codec, fresh_buf);
            auto got = try_decode_frame_into(codec, reused_buf, reused);
            ASSERT_EQ(fresh.has_value(), got.has_value());
            ASSERT_EQ(fresh_buf.size(), reused_buf.size());
            if (!fresh) {
                EXPECT_EQ(got.error().to_string(), fresh.error().to_string());
                ++errors;
                continue;
            }
            ASSERT_EQ(fresh->has_value(), *got);
            if (!*got) break;
            EXPECT_EQ(reused.id, (*fresh)->id);
            EXPECT_EQ(reused.payload, (*fresh)->payload);
            if (reused.payload.size() < 100) {
                // After the 40000-byte frame, a packet that merely kept its allocation would have
                // a capacity of at least 40000 here.
                EXPECT_LE(reused.payload.capacity(), 16384U);
            }
            ++decoded;
        }
        EXPECT_EQ(decoded, frames.size() - 1);
        EXPECT_EQ(errors, 1U);
    }
}

TEST(DecompressTest, LongerStreamAtTheLimit) {
    const Bytes data(1000, 'x');
    // The stream holds 1000 bytes, one more than both the expected size and the maximum, which are
    // the second and third arguments. When the two are equal, the extra byte is reported as
    // exceeding the maximum, not as a mismatch.
    auto r = decompress_exact_bounded(zlib(data), 999, 999);
    EXPECT_TRUE(r.error().is<ProtocolError::DecompressedTooLarge>()) << r.error().to_string();
    EXPECT_EQ(decompress_exact_bounded(zlib(data), 1000, 1000).value(), data);
    // A bomb: 64 MiB of zeros claimed as 100 bytes stops after 101.
    const Bytes zeros(64u << 20, 0);
    // The maximum of 8 MiB is not reached, so this is a mismatch. The length 101 in the error
    // shows that output stops one byte past the claim, which is enough to prove the claim wrong.
    auto bomb = decompress_exact_bounded(zlib(zeros), 100, 8u << 20);
    EXPECT_EQ(bomb.error().to_string(),
              "invalid frame: decompressed length 101 does not match header data_length 100");
}

TEST(DecompressTest, TrailingInputAndChecksums) {
    for (std::size_t n : {std::size_t{500}, std::size_t{200000}}) {  // one-shot and streaming sizes
        const Bytes data = random_bytes(n, 3);
        Bytes z = zlib(data);
        Bytes trailing = z;
        trailing.insert(trailing.end(), {1, 2, 3});
        // Bytes after the end of the zlib stream are ignored, provided the stream itself gives n
        // bytes.
        EXPECT_EQ(decompress_exact_bounded(trailing, n, 8u << 20).value(), data);
        Bytes bad_sum = z;
        // The last byte belongs to zlib's checksum. The data still inflates to the right length,
        // so only a check of the sum can catch this.
        bad_sum.back() ^= 0xFF;
        auto r = decompress_exact_bounded(bad_sum, n, 8u << 20);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().is<ProtocolError::Io>()) << r.error().to_string();
        auto shorter = decompress_exact_bounded(z, n + 7, 8u << 20);
        EXPECT_EQ(shorter.error().to_string(),
                  fmt::format(
                      "invalid frame: decompressed length {} does not match header data_length {}",
                      n, n + 7));
    }
}

TEST(FrameEncodeTest, ThresholdRules) {
    Bytes out;
    // 255 bytes of id and payload below threshold 256: VarInt(256), 0x00, the bytes.
    const Bytes payload254(254, 7);
    // The threshold is compared with id and payload together: 1 + 254 = 255 stays uncompressed.
    // The marker byte 0 then adds one, which gives the frame length 256.
    ASSERT_TRUE(
        encode_unencrypted_frame_into(true, 256, kDefaultMaxFrameSize, 0x01, payload254, out));
    Bytes expected;
    append_varint(expected, 256);
    expected.push_back(0);
    expected.push_back(0x01);
    expected.insert(expected.end(), payload254.begin(), payload254.end());
    EXPECT_EQ(out, expected);

    // 256 bytes are compressed.
    out.clear();
    // 1 + 255 = 256 equals the threshold, and equal already means compressed. The second VarInt in
    // the frame is then the size before compression, 256.
    const Bytes payload255(255, 7);
    ASSERT_TRUE(
        encode_unencrypted_frame_into(true, 256, kDefaultMaxFrameSize, 0x01, payload255, out));
    PacketCodec codec;
    codec.compression_enabled = true;
    codec.compression_threshold = 256;
    auto b = buffer_of(out);
    PacketReader r(out);
    (void)r.read_varint();
    EXPECT_EQ(r.read_varint().value(), 256);
    auto p = try_decode_frame(codec, b).value();
    EXPECT_EQ(p->payload, payload255);

    // Threshold 0 compresses everything.
    out.clear();
    // The packet is its id alone, so data_length is 1. Compressing it makes it longer, but
    // threshold 0 allows no exception.
    ASSERT_TRUE(encode_unencrypted_frame_into(true, 0, kDefaultMaxFrameSize, 0x02, Bytes{}, out));
    PacketReader r0(out);
    (void)r0.read_varint();
    EXPECT_EQ(r0.read_varint().value(), 1);
}

TEST(FrameEncodeTest, SizeLimits) {
    PacketCodec codec;
    // Two limits apply. This one caps id and payload before framing, and the frame length is held
    // to 2097151 besides. The first payload breaks this limit by one byte; the second meets it
    // exactly and then fails on the frame length.
    codec.max_encode_size = 2097152;
    const Bytes big(2097152, 1);  // with a one-byte id: 2,097,153
    // The marker byte shows that a failed encode leaves the output as it was, with no half-written
    // frame behind earlier ones.
    Bytes out = {0xAA};
    auto e = encode_frame_into(codec, 0, big, out);
    EXPECT_EQ(e.error().to_string(), "packet size 2097153 exceeds maximum 2097152 bytes");
    EXPECT_EQ(out, Bytes{0xAA});
    const Bytes exact(2097151, 1);  // 2,097,152 with the id
    e = encode_frame_into(codec, 0, exact, out);
    EXPECT_EQ(e.error().to_string(), "packet size 2097152 exceeds maximum 2097151 bytes");
    EXPECT_EQ(out, Bytes{0xAA});
    // Incompressible data that cannot fit on the wire after compression.
    codec.compression_enabled = true;
    codec.compression_threshold = 0;
    // With its id this is 2097101 bytes, within both limits. Compressing random data adds a little
    // overhead, and that pushes the frame over 2097151, so the limit must be checked again on the
    // compressed size.
    const Bytes noise = random_bytes(2097100);
    e = encode_frame_into(codec, 0, noise, out);
    ASSERT_FALSE(e);
    EXPECT_TRUE(e.error().is<ProtocolError::PacketTooLarge>());
    EXPECT_EQ(e.error().get_if<ProtocolError::PacketTooLarge>()->max, 2097151U);
    EXPECT_EQ(out, Bytes{0xAA});
}

AesKey key_of(std::string_view hex) {
    // Reads two digits for each of the 16 bytes, so the text must have 32 hex digits.
    AesKey k{};
    for (std::size_t i = 0; i < 16; ++i)
        k[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i * 2, 2)), nullptr, 16));
    return k;
}

TEST(CipherTest, Cfb8KnownAnswer) {
    // NIST SP 800-38A, CFB8-AES128.
    const AesKey key = key_of("2b3f4c92420bce57e3989dce43c2c7c5");
    const AesKey iv = key_of("009e604a6e419cd6a010ed980eea3d8a");
    // 18 bytes is longer than the 16-byte register, so the last bytes depend on earlier ciphertext
    // alone and no longer on the iv.
    Bytes data = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96, 0xe9,
                  0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a, 0xae, 0x2d};
    const Bytes plain = data;
    const Bytes cipher = {0x3b, 0x79, 0x42, 0x4c, 0x9c, 0x0d, 0xd4, 0x36, 0xba,
                          0xce, 0x9e, 0x0e, 0xd4, 0x58, 0x6a, 0x4f, 0x32, 0xb9};
    auto enc = Cfb8Cipher::encryptor(key, iv);
    enc.apply(data.data(), 5);  // split calls carry the register
    enc.apply(data.data() + 5, data.size() - 5);
    EXPECT_EQ(data, cipher);
    auto dec = Cfb8Cipher::decryptor(key, iv);
    // Decryption runs in place, but the register takes the ciphertext byte. The cipher has to keep
    // that byte before it writes the plain one over it.
    for (auto& byte : data) dec.apply(&byte, 1);
    EXPECT_EQ(data, plain);
}

TEST(CipherTest, FramesEncryptAsOneStream) {
    const AesKey secret = key_of("00112233445566778899aabbccddeeff");
    PacketCodec a;
    enable_encryption(a, secret);
    Bytes two;
    // Both frames go through the same codec in order. The second continues from the register that
    // the first left behind, and the length prefixes are encrypted as well.
    ASSERT_TRUE(encode_frame_into(a, 1, Bytes{1, 2, 3}, two));
    ASSERT_TRUE(encode_frame_into(a, 2, Bytes(300, 9), two));

    PacketCodec plain;
    Bytes both;
    ASSERT_TRUE(encode_frame_into(plain, 1, Bytes{1, 2, 3}, both));
    ASSERT_TRUE(encode_frame_into(plain, 2, Bytes(300, 9), both));
    // The secret serves as both key and iv. Encrypting the two plain frames in one call must give
    // the same bytes as encrypting them frame by frame.
    auto enc = Cfb8Cipher::encryptor(secret, secret);
    enc.apply(both);
    EXPECT_EQ(two, both);

    PacketCodec b;
    enable_encryption(b, secret);
    // The bytes are decrypted before they enter the buffer, because the frame decoder reads plain
    // bytes. Received data must pass through here once and in order, or the register no longer
    // matches the sender's.
    decrypt_in_place(b, two);
    FrameBuffer buf;
    buf.append(two);
    EXPECT_EQ(try_decode_frame(b, buf).value()->id, 1);
    EXPECT_EQ(try_decode_frame(b, buf).value()->payload, Bytes(300, 9));
}

TEST(PreframeTest, ThresholdAndLimits) {
    // Threshold -1 turns compression off, so the frame has no data_length: length 2, id 2, byte 5.
    auto plain = preframe_packet(-1, 0x02, Bytes{5});
    EXPECT_EQ(*plain, (Bytes{0x02, 0x02, 0x05}));
    auto compressed = preframe_packet(0, 0x02, Bytes{5});
    // The frame length takes one byte here, so index 1 is data_length: the id and one payload
    // byte.
    EXPECT_EQ((*compressed)[1], 0x02);  // data_length 2
    // preframe_packet reports failure as an empty buffer, which no valid frame can be. The try_
    // form below returns the error itself: 2097151 + 1 for the id is one byte too many.
    EXPECT_TRUE(preframe_packet(-1, 0, Bytes(8388608, 0))->empty());
    EXPECT_TRUE(preframe_packet(-1, 0, Bytes(2097151, 0))->empty());
    auto r = try_preframe_packet(-1, 0, Bytes(2097151, 0));
    EXPECT_EQ(r.error().to_string(), "packet size 2097152 exceeds maximum 2097151 bytes");
    Bytes out = {1, 2};
    EXPECT_FALSE(try_preframe_packet_into(-1, 0, Bytes(2097151, 0), out));
    EXPECT_EQ(out, (Bytes{1, 2}));
    // This form appends after what is there. The packet is 2 bytes, below 256, so a 0 marks it as
    // uncompressed and the length becomes 3.
    EXPECT_TRUE(try_preframe_packet_into(256, 3, Bytes{4}, out));
    EXPECT_EQ(out, (Bytes{1, 2, 0x03, 0x00, 0x03, 0x04}));
}

TEST(FrameBufferTest, AppendConsumeAndGrow) {
    FrameBuffer b(4);
    b.append(Bytes{1, 2, 3});
    // One live byte is left, the 3. The space asked for next must come without losing it.
    b.consume(2);
    auto space = b.free_space(64);
    EXPECT_GE(space.size(), 3U);
    space[0] = 9;
    // Bytes written into the free space do not count until they are committed; only then does the
    // view show 3, 9.
    b.commit(1);
    EXPECT_EQ(Bytes(b.view().begin(), b.view().end()), (Bytes{3, 9}));
    b.append(Bytes(100, 1));
    // The 2 live bytes and 100 new ones outgrow the first capacity of 4, and growing must keep the
    // old bytes.
    EXPECT_EQ(b.size(), 102U);
    b.consume(102);
    EXPECT_TRUE(b.empty());
    b.reset(4096);
    EXPECT_EQ(b.capacity(), 4096U);
}

}  // namespace
}  // namespace orvane::protocol
