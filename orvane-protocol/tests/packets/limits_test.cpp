// Decoder limits and errors of the handshake, login and serverbound play
// packets: bounds, enumerations, unknown ids and malformed payloads.
#include <gtest/gtest.h>

#include "clientbound_cases.hpp"
#include "orvane/protocol/packets/handshake.hpp"
#include "orvane/protocol/packets/login.hpp"
#include "orvane/protocol/packets/play_serverbound.hpp"
#include "packet_test_util.hpp"

namespace orvane::protocol::packets::testing {
namespace {

namespace sb = play::serverbound;
using Bytes = std::vector<std::uint8_t>;

// Feeds hand-built byte strings to the packet decoders and compares the outcome with an exact
// error text, an error kind or the decoded value. Bodies are put together from string_bytes, which
// adds the length prefix, and literal bytes joined by concat. Most checks then pass through
// decode_error, which turns a result into one string, while tests that need the decoded fields
// call decode_payload directly. Bounds are mostly tested in pairs, the largest accepted value next
// to the first refused one, with the rest of the body valid so that a single fault decides the
// error.
Bytes string_bytes(const std::string& s) {
    PacketWriter w;
    w.write_string(s);
    return std::move(w).take();
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Folds success and failure into one string, so a table can hold "ok" beside error texts. The
// decoded value is dropped; a test that needs it calls decode_payload itself.
template <class P>
std::string decode_error(std::int32_t id, const Bytes& body) {
    auto r = decode_payload<P>(id, body);
    return r ? std::string("ok") : r.error().to_string();
}

TEST(HandshakeLimits, RefusesWrongIdAndNextState) {
    // Protocol version 47 (0x2F), the address "a" and port 25565 (0x63DD, high byte first). The
    // next state is left off, so each case below appends its own last byte.
    const Bytes handshake = concat({{0x2F}, string_bytes("a"), {0x63, 0xDD}});
    // The body is complete and valid for id 0, so the id alone causes this error.
    EXPECT_EQ(decode_error<HandshakingServerbound>(1, concat({handshake, {0x01}})),
              "unknown packet ID 0x01 in state Handshaking");
    // 0 and 4 lie just outside the accepted next states; 3, the highest accepted, is decoded
    // below.
    for (std::uint8_t state : {0, 4})
        EXPECT_EQ(decode_error<HandshakingServerbound>(0, concat({handshake, {state}})),
                  "invalid enum value " + std::to_string(state) + " for NextState");
    auto transfer = decode_payload<HandshakingServerbound>(0, concat({handshake, {0x03}}));
    ASSERT_TRUE(transfer);
    EXPECT_EQ(std::get<handshaking::Handshake>(*transfer).next_state,
              handshaking::NextState::Transfer);
}

TEST(HandshakeLimits, ServerAddressBound) {
    // Port 25565 and next state 2 follow the address, so the first two bodies differ in nothing
    // but its length.
    const Bytes tail = {0x63, 0xDD, 0x02};
    EXPECT_EQ(decode_error<HandshakingServerbound>(
                  0, concat({{0x2F}, string_bytes(std::string(32767, 'a')), tail})),
              "ok");
    EXPECT_EQ(decode_error<HandshakingServerbound>(
                  0, concat({{0x2F}, string_bytes(std::string(32768, 'a')), tail})),
              "string length 32768 exceeds maximum allowed 32767");
    // With one of the two port bytes present, the read must fail instead of yielding a half-read
    // port.
    EXPECT_EQ(decode_error<HandshakingServerbound>(0, concat({{0x2F}, string_bytes("a"), {0x63}})),
              "unexpected end of packet buffer");
}

// A name is held to two limits with different messages. 17 letters break the limit of 16
// characters, while 65 bytes exceed 64, four times that limit, and are reported against the byte
// limit instead.
TEST(LoginLimits, NameBoundsAndArrays) {
    EXPECT_EQ(decode_error<LoginServerbound>(0, string_bytes(std::string(16, 'n'))), "ok");
    EXPECT_EQ(decode_error<LoginServerbound>(0, string_bytes(std::string(17, 'n'))),
              "string length 17 exceeds maximum allowed 16");
    EXPECT_EQ(decode_error<LoginServerbound>(0, string_bytes(std::string(65, 'n'))),
              "string length 65 exceeds maximum allowed 64");
    // These five bytes are the VarInt -1: four groups of seven one bits, then 0x0F for the top
    // four. As an array length it must be refused as negative, not taken as a huge unsigned size.
    EXPECT_EQ(decode_error<LoginServerbound>(1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
              "negative length value -1");
    // The empty body shows that the id is judged first; otherwise the error would be an unexpected
    // end.
    EXPECT_EQ(decode_error<LoginServerbound>(2, {}), "unknown packet ID 0x02 in state Login");
    EXPECT_EQ(decode_error<LoginClientbound>(4, {}), "unknown packet ID 0x04 in state Login");
}

TEST(LoginLimits, ClientSideReads) {
    // Plain 32-digit UUID text with white space is accepted.
    auto ok = decode_payload<LoginClientbound>(
        2, concat({string_bytes(" 123456789abcdef0123456789abcdef0"), string_bytes("Steve")}));
    ASSERT_TRUE(ok) << ok.error().to_string();
    EXPECT_EQ(std::get<login::LoginSuccess>(*ok).uuid,
              test_uuid("123456789abcdef0123456789abcdef0"));
    // The name after the bad text is valid, so the error kind can come from the UUID alone.
    auto bad_uuid = decode_payload<LoginClientbound>(
        2, concat({string_bytes("not-a-uuid"), string_bytes("x")}));
    ASSERT_FALSE(bad_uuid);
    EXPECT_EQ(bad_uuid.error().kind(), ProtocolError::Kind::Uuid);
    // The length prefix matches the cut text, so the string itself reads well and the failure
    // comes from parsing the JSON.
    auto bad_json = decode_payload<LoginClientbound>(0, string_bytes("{\"text\":"));
    ASSERT_FALSE(bad_json);
    EXPECT_EQ(bad_json.error().kind(), ProtocolError::Kind::Json);
    EXPECT_EQ(decode_error<LoginClientbound>(1, string_bytes(std::string(21, 's'))),
              "string length 21 exceeds maximum allowed 20");
}

TEST(ServerboundLimits, StringBounds) {
    struct Case {
        std::int32_t id;
        std::size_t units;
        // The bytes after the string. They are valid in every case, so an over-long string is the
        // one thing that can fail.
        std::string tail;
        std::string error;
    };
    // The tails holding a zero byte are built with an explicit length of 4, because a plain
    // literal would end at its first \x00 and lose the bytes after it.
    const std::vector<Case> cases = {
        {0x01, 256, "", "ok"},
        {0x01, 257, "", "string length 257 exceeds maximum allowed 256"},
        {0x15, 16, std::string("\x0C\x00\x01\x7F", 4), "ok"},
        {0x15, 17, std::string("\x0C\x00\x01\x7F", 4),
         "string length 17 exceeds maximum allowed 16"},
        {0x19, 40, "\x01", "ok"},
        {0x19, 41, "\x01", "string length 41 exceeds maximum allowed 40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The text is all 'x', one byte each, so units counts both characters and bytes.
        const Bytes body =
            concat({string_bytes(std::string(c.units, 'x')), Bytes(c.tail.begin(), c.tail.end())});
        EXPECT_EQ(decode_error<PlayServerbound>(c.id, body), c.error);
    }
}

TEST(ServerboundLimits, Enumerations) {
    struct Case {
        std::int32_t id;
        Bytes body;
        std::string error;
    };
    // The VarInt -1, used to check that the enumerations are bounded below as well as above.
    const Bytes minus_one = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    // Values are tried at the edge of each range. Use-entity action 2 is a valid kind but needs
    // three floats, so a body ending there gives an unexpected end and not an enum error. In the
    // 0x0B bodies the last byte is the jump boost, which keeps them complete.
    const std::vector<Case> cases = {
        {0x02, {0x2A, 0x01}, "ok"},
        {0x02, {0x2A, 0x02}, "unexpected end of packet buffer"},
        {0x02, {0x2A, 0x03}, "invalid enum value 3 for UseEntityAction"},
        {0x02, concat({{0x2A}, minus_one}), "invalid enum value -1 for UseEntityAction"},
        {0x0B, {0x01, 0x06, 0x00}, "ok"},
        {0x0B, {0x01, 0x07, 0x00}, "invalid enum value 7 for EntityActionKind"},
        {0x0B, concat({{0x01}, minus_one, {0x00}}), "invalid enum value -1 for EntityActionKind"},
        {0x16, {0x02}, "ok"},
        {0x16, {0x03}, "invalid enum value 3 for ClientStatusAction"},
        {0x19, concat({string_bytes("h"), {0x04}}), "invalid enum value 4 for ResourcePackResult"},
        {0x19, concat({string_bytes("h"), minus_one}),
         "invalid enum value -1 for ResourcePackResult"},
    };
    for (const auto& c : cases) {
        // Several cases share an id, so the body is what tells a failing case apart.
        SCOPED_TRACE(to_hex(c.body));
        EXPECT_EQ(decode_error<PlayServerbound>(c.id, c.body), c.error);
    }
    // The text "ok" does not show which alternative was chosen, so the value 1 is checked here to
    // give Attack.
    auto attack = decode_payload<PlayServerbound>(0x02, {0x2A, 0x01});
    ASSERT_TRUE(attack);
    EXPECT_TRUE(
        std::holds_alternative<sb::use_entity::Attack>(std::get<sb::UseEntity>(*attack).action));
}

TEST(ServerboundLimits, OnlyPingAnswersKeepTheirActionNumber) {
    // Window 0, action 0xFFFB read as a signed short (65531 - 65536 = -5), and accepted false. The
    // number is kept even though the accepted flag is clear.
    auto ok = decode_payload<PlayServerbound>(0x0F, {0x00, 0xFF, 0xFB, 0x00});
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::get<sb::ConfirmTransaction>(*ok).action_number, -5);
    // A refused click's confirmation decodes, as no answer to a ping.
    for (const Bytes& body : {Bytes{0x00, 0x00, 0x05, 0x01}, Bytes{0x01, 0xFF, 0xFB, 0x01}}) {
        // The first body has a positive number in window 0, the second a negative one in window 1.
        // Either is enough for the number to be replaced by 0, while the packet still decodes.
        auto other = decode_payload<PlayServerbound>(0x0F, body);
        ASSERT_TRUE(other);
        EXPECT_EQ(std::get<sb::ConfirmTransaction>(*other).action_number, 0);
    }
    // The accepted byte must be present even though the decoded value checked here does not depend
    // on it.
    EXPECT_FALSE(decode_payload<PlayServerbound>(0x0F, {0x00, 0xFF, 0xFB}));
}

TEST(ServerboundLimits, PluginMessagePayloadBound) {
    const Bytes channel = string_bytes("MC|Brand");
    // The data carries no length of its own and runs to the end of the body, so its size is
    // whatever follows the channel.
    auto ok = decode_payload<PlayServerbound>(0x17, concat({channel, Bytes(32767, 1)}));
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::get<sb::PluginMessage>(*ok).data.size(), 32767u);
    // The size in the error is that of the data alone; the channel's bytes are not counted.
    EXPECT_EQ(decode_error<PlayServerbound>(0x17, concat({channel, Bytes(32768, 1)})),
              "packet size 32768 exceeds maximum 32767 bytes");
    auto empty = decode_payload<PlayServerbound>(0x17, channel);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(std::get<sb::PluginMessage>(*empty).data.empty());
}

TEST(ServerboundLimits, FlagsPositionsAndIds) {
    // 0xF6 has low bits 0110, which set flying and allow flying and leave the other two flags
    // clear. The high four bits are set as well and must not disturb the result. The eight zero
    // bytes are the two speeds.
    auto abilities = decode_payload<PlayServerbound>(0x13, {0xF6, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(abilities);
    const auto& a = std::get<sb::PlayerAbilities>(*abilities);
    EXPECT_FALSE(a.invulnerable);
    EXPECT_TRUE(a.flying);
    EXPECT_TRUE(a.allow_flying);
    EXPECT_FALSE(a.creative_mode);

    // The presence byte is 2, so any check against exactly 1 would miss the block. Eight 0xFF
    // bytes then give -1 on each axis, which needs sign extension of all three fields.
    auto tab = decode_payload<PlayServerbound>(
        0x14, concat({string_bytes("/tp"), {0x02}, Bytes(8, 0xFF)}));
    ASSERT_TRUE(tab);
    EXPECT_EQ(std::get<sb::TabComplete>(*tab).looked_at_block, (types::BlockPos{-1, -1, -1}));

    // The outer 00 bytes are the status and the face; the eight between them are the packed
    // position.
    const auto placed = payload(PlayServerbound(sb::PlayerDigging{0, {-1, 255, 1}, 0}));
    // x = -1 fills bits 38..63, y = 255 bits 26..33, z = 1 bit 0.
    EXPECT_EQ(to_hex(placed), "00ffffffc3fc00000100");

    // 0x11 and 0x12 fall in a gap between ids that decode, 0x1A is one past the highest, and -1
    // checks that a negative id is refused with the same error.
    for (std::int32_t id : {0x11, 0x12, 0x1A, 0x7F, -1}) {
        auto r = decode_payload<PlayServerbound>(id, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(),
                  ProtocolError(ProtocolError::UnknownPacketId{ConnectionState::Play, id}));
    }
}

TEST(ServerboundLimits, SlotErrorsFailThePacket) {
    // NBT tag byte 0x08 after item 1, count 1, damage 0.
    const Bytes slot = {0x00, 0x01, 0x01, 0x00, 0x00, 0x08};
    // Slot number 5 comes before the item. The tag 0x08 stands where a compound should begin, and
    // that item error must fail the whole packet instead of leaving an empty slot.
    auto r = decode_payload<PlayServerbound>(0x10, concat({{0x00, 0x05}, slot}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ProtocolError::Kind::InvalidNbt);
    // Window id 1, then one byte of the two-byte slot number.
    auto cut = decode_payload<PlayServerbound>(0x0E, {0x01, 0x00});
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind(), ProtocolError::Kind::UnexpectedEof);
}

}  // namespace
}  // namespace orvane::protocol::packets::testing
