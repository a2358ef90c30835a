// Display texts and causes of ProtocolError, BungeeCordError and ConnectionState.
#include "orvane/protocol/error.hpp"

#include <gtest/gtest.h>

namespace orvane::protocol {
namespace {

TEST(ProtocolErrorTest, DisplayTexts) {
    using E = ProtocolError;
    // Each left side is a bare alternative that converts to ProtocolError when the pair is built.
    // Two-number errors take the actual size first and the limit second, so {70, 64} reads "length
    // 70 exceeds maximum allowed 64". Packet ids print as uppercase hex padded to two digits: 5
    // gives 0x05 and 26 gives 0x1A. A negative id shows its 32-bit two's complement pattern, so -1
    // becomes 0xFFFFFFFF. The last row wraps a BungeeCordError, whose own text follows an added
    // prefix.
    const std::pair<ProtocolError, std::string> cases[] = {
        {E::UnexpectedEof{}, "unexpected end of packet buffer"},
        {E::VarIntTooBig{}, "VarInt exceeds 5 bytes"},
        {E::VarLongTooBig{}, "VarLong exceeds 10 bytes"},
        {E::StringTooLong{70, 64}, "string length 70 exceeds maximum allowed 64"},
        {E::NegativeLength{-3}, "negative length value -3"},
        {E::InvalidUtf8{"bad"}, "invalid UTF-8 string: bad"},
        {E::Json{"eof"}, "invalid JSON payload: eof"},
        {E::Uuid{"len"}, "invalid UUID: len"},
        {E::PacketTooLarge{10, 5}, "packet size 10 exceeds maximum 5 bytes"},
        {E::DecompressedTooLarge{10, 5}, "decompressed packet size 10 exceeds maximum 5 bytes"},
        {E::InvalidFrame{"x"}, "invalid frame: x"},
        {E::Io{"reset"}, "I/O or compression error: reset"},
        {E::UnknownPacketId{ConnectionState::Login, 5}, "unknown packet ID 0x05 in state Login"},
        {E::UnknownPacketId{ConnectionState::Play, 26}, "unknown packet ID 0x1A in state Play"},
        {E::UnknownPacketId{ConnectionState::Play, 0x11}, "unknown packet ID 0x11 in state Play"},
        {E::UnknownPacketId{ConnectionState::Status, -1},
         "unknown packet ID 0xFFFFFFFF in state Status"},
        {E::InvalidEnumValue{"NextState", 7}, "invalid enum value 7 for NextState"},
        {E::InvalidNbt{"n"}, "invalid NBT data in slot: n"},
        {E::InvalidMetadata{"m"}, "invalid entity metadata: m"},
        {BungeeCordError{BungeeCordError::UtfStringTooLong{70000}},
         "BungeeCord protocol error: Java UTF string length 70000 exceeds u16::MAX"},
    };
    for (const auto& [err, text] : cases) EXPECT_EQ(err.to_string(), text);
    // The fmt formatter has to agree with to_string(), since either may be used to print an error.
    EXPECT_EQ(fmt::format("{}", ProtocolError{E::VarIntTooBig{}}), "VarInt exceeds 5 bytes");
}

// Pins numeric values of kind(). Io is 11 because eleven alternatives come before it, counted from
// 0; adding, removing or moving one ahead of it shifts the number and fails here.
TEST(ProtocolErrorTest, TagsFollowDeclarationOrder) {
    EXPECT_EQ(static_cast<int>(ProtocolError{ProtocolError::UnexpectedEof{}}.kind()), 0);
    EXPECT_EQ(static_cast<int>(ProtocolError{ProtocolError::Io{""}}.kind()), 11);
    // A BungeeCord alternative converts straight into ProtocolError without naming the wrapper.
    // Both error types have an UnexpectedEof, and the tag shows that this one stays a BungeeCord
    // error.
    EXPECT_EQ(ProtocolError{BungeeCordError::UnexpectedEof{}}.kind(),
              ProtocolError::Kind::BungeeCord);
}

TEST(ProtocolErrorTest, Causes) {
    EXPECT_FALSE(ProtocolError{ProtocolError::UnexpectedEof{}}.cause());
    // Carrying a detail text does not by itself give an error a cause: InvalidNbt has "x" and
    // still reports none.
    EXPECT_FALSE(ProtocolError{ProtocolError::InvalidNbt{"x"}}.cause());
    // The cause is the bare detail, without the "I/O or compression error: " prefix of the display
    // text.
    EXPECT_EQ(ProtocolError{ProtocolError::Io{"broken pipe"}}.cause(), "broken pipe");
    // For a wrapped error the cause is the inner display text, without "BungeeCord protocol error:
    // ".
    EXPECT_EQ(ProtocolError{BungeeCordError::UnexpectedEof{}}.cause(),
              "unexpected end of BungeeCord plugin message");
    // The converted error keeps the full display text, prefix included, not just the detail "j".
    EXPECT_EQ(ProtocolError{ProtocolError::Json{"j"}}.to_error().message(),
              "invalid JSON payload: j");
}

TEST(BungeeCordErrorTest, DisplayTexts) {
    using B = BungeeCordError;
    // These are the texts without the outer prefix. UtfStringTooLong{70000} appears in the
    // ProtocolError table too, where the same sentence follows "BungeeCord protocol error: ".
    const std::pair<BungeeCordError, std::string> cases[] = {
        {B::InvalidHandshake{"missing NUL delimiter"},
         "invalid BungeeCord handshake: missing NUL delimiter"},
        {B::InvalidUuid{"u"}, "invalid player UUID in BungeeCord payload: u"},
        {B::InvalidPropertiesJson{"j"}, "invalid properties JSON in BungeeCord handshake: j"},
        {B::UnexpectedEof{}, "unexpected end of BungeeCord plugin message"},
        {B::InvalidUtf8{"x"}, "invalid UTF-8 in BungeeCord UTF string: x"},
        {B::UtfStringTooLong{70000}, "Java UTF string length 70000 exceeds u16::MAX"},
        {B::UnknownSubchannel{"Foo"}, "unknown BungeeCord subchannel: Foo"},
        {B::InvalidPayload{"p"}, "invalid BungeeCord payload: p"},
    };
    for (const auto& [err, text] : cases) EXPECT_EQ(err.to_string(), text);
}

TEST(ConnectionStateTest, Names) {
    EXPECT_EQ(fmt::format("{}", ConnectionState::Handshaking), "Handshaking");
    EXPECT_EQ(fmt::format("{}", ConnectionState::Status), "Status");
    EXPECT_EQ(fmt::format("{}", ConnectionState::Login), "Login");
    EXPECT_EQ(fmt::format("{}", ConnectionState::Play), "Play");
    // The state has to stay one byte wide; a change of the underlying type stops the build here.
    static_assert(sizeof(ConnectionState) == 1);
}

}  // namespace
}  // namespace orvane::protocol
