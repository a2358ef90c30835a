// Frames cross-checked with minecraft-protocol's framing, compression and
// node's aes-128-cfb8, in both directions, with encryption switched on
// between two packets of one buffer.
#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/testkit/peers.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace orvane::protocol {
namespace {

// Writes two lowercase digits per byte, high nibble first, so 0xAB becomes "ab". The case matters
// because the result is compared as text with what the node script prints.
std::string hex(ByteView b) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (auto x : b) {
        s += digits[x >> 4];
        s += digits[x & 15];
    }
    return s;
}

Bytes unhex(std::string_view s) {
    Bytes b;
    // Stopping at i + 1 < size drops an unpaired last character, so "0aff\n" gives the two bytes
    // 0x0A and 0xFF and ignores the newline. Empty input gives an empty result.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
    return b;
}

// Both ends must use the same key: enable_encryption gets these bytes directly and the node script
// gets them as hex.
const AesKey kSecret = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                        0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

struct Packet {
    std::int32_t id;
    Bytes payload;
};

std::vector<Packet> sample_packets() {
    // The fixed seed makes every call return the same packets, so each test and each config works
    // on identical data and a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<Packet> out;
    // The sizes crowd around the threshold of 256: with a one-byte id in front, a payload of 255
    // makes exactly 256 bytes. 70000 and 300000 need three-byte VarInt lengths, and 0 covers a
    // packet that is nothing but its id.
    const std::size_t sizes[] = {0, 1, 100, 254, 255, 256, 1000, 5000, 70000, 3, 300000};
    std::int32_t id = 0;
    for (auto n : sizes) {
        Bytes p(n);
        // Half random, half repetitive so both stored and deflated blocks occur.
        for (std::size_t i = 0; i < n; ++i)
            p[i] = i % 2 ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>(i / 64);
        out.push_back({id, std::move(p)});
        // Gives ids 0, 33, 45, 56 and so on. The modulus keeps them below 73, so each one fits in
        // a single VarInt byte.
        id = (id * 7 + 0x21) % 0x49;
    }
    return out;
}

struct Config {
    std::int32_t threshold;  // -1: compression off
    bool encrypt;
    // This is also the index of the first encrypted packet: 3 leaves packets 0 to 2 in clear, and
    // 0 encrypts from the start.
    std::size_t plain_packets;  // packets sent before encryption is switched on
};

class FramesPeerTest : public ::testing::TestWithParam<Config> {};

TEST_P(FramesPeerTest, ServerFramesDecodeInNode) {
    const auto cfg = GetParam();
    const auto packets = sample_packets();
    PacketCodec codec;
    // A threshold of 0 still turns compression on; a negative one turns it off.
    codec.compression_enabled = cfg.threshold >= 0;
    codec.compression_threshold = cfg.threshold;
    Bytes wire;
    std::size_t plain_bytes = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // The switch comes before packet i is encoded, so frames already in wire stay in clear.
        // Their total size is noted first because the script needs the offset at which the
        // ciphertext begins.
        if (cfg.encrypt && i == cfg.plain_packets) {
            plain_bytes = wire.size();
            enable_encryption(codec, kSecret);
        }
        ASSERT_TRUE(encode_frame_into(codec, packets[i].id, packets[i].payload, wire));
    }
    // The frames travel as raw binary on standard input, and "-" takes the place of the key when
    // nothing is encrypted.
    auto r = testkit::run_node(
        "wire-frames.js",
        {"decode", std::to_string(cfg.threshold), cfg.encrypt ? hex(kSecret) : "-",
         std::to_string(plain_bytes)},
        std::string_view(reinterpret_cast<const char*>(wire.data()), wire.size()));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream lines(r.out);
    for (const auto& p : packets) {
        std::string id, payload;
        ASSERT_TRUE(lines >> id);
        // An empty payload leaves no second word on its line. Reading one anyway would skip the
        // newline and swallow the id of the next packet.
        if (!p.payload.empty()) lines >> payload;
        EXPECT_EQ(std::stoi(id), p.id);
        EXPECT_EQ(payload, hex(p.payload)) << "packet of " << p.payload.size() << " bytes";
    }
}

TEST_P(FramesPeerTest, NodeFramesDecodeInServer) {
    const auto cfg = GetParam();
    const auto packets = sample_packets();
    std::string input;
    // One line per packet: the decimal id, a space, then the payload in hex, which is empty for
    // the packet of size 0.
    for (const auto& p : packets) input += std::to_string(p.id) + " " + hex(p.payload) + "\n";
    auto r =
        testkit::run_node("wire-frames.js",
                          {"encode", std::to_string(cfg.threshold),
                           cfg.encrypt ? hex(kSecret) : "-", std::to_string(cfg.plain_packets)},
                          input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Bytes wire = unhex(r.out);

    PacketCodec codec;
    codec.compression_enabled = cfg.threshold >= 0;
    codec.compression_threshold = cfg.threshold;
    // Everything arrives in one buffer; encryption is switched on between two
    // packets, and the bytes already buffered are decrypted then.
    FrameBuffer buf;
    buf.append(wire);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // The earlier frames have been consumed by now, so view_mut() starts at the first
        // encrypted byte. Decrypting sooner would scramble clear frames. The cipher must be
        // enabled first, and the buffer is decrypted once, because CFB8 carries state from byte to
        // byte.
        if (cfg.encrypt && i == cfg.plain_packets) {
            enable_encryption(codec, kSecret);
            decrypt_in_place(codec, buf.view_mut());
        }
        auto p = try_decode_frame(codec, buf);
        ASSERT_TRUE(p) << p.error().to_string();
        // The result has two layers: an error, or success without a packet. The whole stream is
        // already buffered, so a missing packet is a failure here and not a reason to wait for
        // more.
        ASSERT_TRUE(p->has_value());
        EXPECT_EQ((*p)->id, packets[i].id);
        EXPECT_EQ((*p)->payload, packets[i].payload);
    }
    // Leftover bytes would mean that a frame length was misread even though the packets matched.
    EXPECT_TRUE(buf.empty());
}

// Compression off, at 256 and at 0 runs in clear first. The encrypted configs then switch after
// three packets, after four packets, and before the first one.
INSTANTIATE_TEST_SUITE_P(Configs, FramesPeerTest,
                         ::testing::Values(Config{-1, false, 0}, Config{256, false, 0},
                                           Config{0, false, 0}, Config{-1, true, 3},
                                           Config{256, true, 4}, Config{64, true, 0}));

}  // namespace
}  // namespace orvane::protocol
