// Modified UTF-8 core: encoding, decoding and every decoder error.
#include <gtest/gtest.h>

#include "orvane/common/mutf8.hpp"

namespace m = orvane::common::mutf8;

namespace {

using Bytes = std::vector<std::uint8_t>;

// In C++20 a u8 literal is made of char8_t and does not convert to std::string, so the pointer is
// cast and the bytes are kept as they are. Copying stops at the first NUL, which is why the NUL
// row below builds its string by length.
std::string utf8(const char8_t* s) {
    return std::string(reinterpret_cast<const char*>(s));
}

struct RoundTrip {
    std::string text;
    Bytes encoded;
};

class Mutf8RoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(Mutf8RoundTrip, EncodesAndDecodesBack) {
    const auto& c = GetParam();
    EXPECT_EQ(m::encode(c.text), c.encoded);
    // encoded_length must agree with what encode really produces, also where one character grows,
    // such as NUL turning from one byte into two.
    EXPECT_EQ(m::encoded_length(c.text), c.encoded.size());
    auto back = m::decode(c.encoded);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.text);
    // validate returns the fault, if there is one, so an empty optional means the bytes are well
    // formed.
    EXPECT_FALSE(m::validate(c.encoded).has_value());
}

// Characters above U+FFFF become a surrogate pair of three bytes each. For U+1F600, subtracting
// 0x10000 leaves 0xF600; the upper ten bits give 0xD83D (ED A0 BD) and the lower ten 0xDE00 (ED B8
// 80). The row with U+07FF, U+0800 and U+FFFF covers the edges between two-byte and three-byte
// forms.
INSTANTIATE_TEST_SUITE_P(
    Characters, Mutf8RoundTrip,
    testing::Values(RoundTrip{"A", {0x41}}, RoundTrip{std::string(1, '\0'), {0xC0, 0x80}},
                    RoundTrip{utf8(u8"\u00e9"), {0xC3, 0xA9}},
                    RoundTrip{utf8(u8"\u4e2d"), {0xE4, 0xB8, 0xAD}},
                    RoundTrip{utf8(u8"\U0001F600"), {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},
                    RoundTrip{utf8(u8"\U00010000"), {0xED, 0xA0, 0x80, 0xED, 0xB0, 0x80}},
                    RoundTrip{utf8(u8"\U0010FFFF"), {0xED, 0xAF, 0xBF, 0xED, 0xBF, 0xBF}},
                    RoundTrip{utf8(u8"a\u07ff\u0800\uffff"),
                              {0x61, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
                    RoundTrip{"", {}}));

struct BadInput {
    Bytes bytes;
    m::DecodeErrorKind kind;
    std::uint8_t byte = 0;
};

class Mutf8Errors : public testing::TestWithParam<BadInput> {};

TEST_P(Mutf8Errors, ReportsTheFirstFault) {
    const auto& c = GetParam();
    auto r = m::decode(c.bytes);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, c.kind);
    // The byte is compared for this kind alone; the other rows leave it at its default of 0.
    if (c.kind == m::DecodeErrorKind::InvalidLeadByte) {
        EXPECT_EQ(r.error().byte, c.byte);
    }
    auto v = m::validate(c.bytes);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->kind, c.kind);
}

using K = m::DecodeErrorKind;
// Overlong rows spell a value in more bytes than it needs: C1 BF would be 0x7F. After a high
// surrogate, end of input or a byte like 0x41 gives UnpairedHigh, while a complete three-byte unit
// that is no low surrogate gives HighNotFollowedByLow.
INSTANTIATE_TEST_SUITE_P(
    Faults, Mutf8Errors,
    testing::Values(
        BadInput{{0x00}, K::UnencodedNul}, BadInput{{0x41, 0x00}, K::UnencodedNul},
        BadInput{{0xC0, 0x81}, K::Overlong2}, BadInput{{0xC1, 0xBF}, K::Overlong2},
        BadInput{{0xE0, 0x80, 0x80}, K::Overlong3}, BadInput{{0xC3}, K::Truncated2},
        BadInput{{0xC3, 0x41}, K::Invalid2Continuation}, BadInput{{0xE4, 0xB8}, K::Truncated3},
        BadInput{{0xE4, 0x41, 0x80}, K::Invalid3Continuation},
        BadInput{{0xF0, 0x9F, 0x98, 0x80}, K::InvalidLeadByte, 0xF0},
        BadInput{{0x80}, K::InvalidLeadByte, 0x80}, BadInput{{0xFF}, K::InvalidLeadByte, 0xFF},
        BadInput{{0xED, 0xB8, 0x80}, K::UnpairedLow}, BadInput{{0xED, 0xA0, 0xBD}, K::UnpairedHigh},
        BadInput{{0xED, 0xA0, 0xBD, 0x41}, K::UnpairedHigh},
        BadInput{{0xED, 0xA0, 0xBD, 0xE4, 0xB8, 0xAD}, K::HighNotFollowedByLow},
        // Faults of the second unit come before the pairing test.
        BadInput{{0xED, 0xA0, 0xBD, 0xE4, 0xB8}, K::Truncated3},
        BadInput{{0xED, 0xA0, 0xBD, 0xE0, 0x80, 0x80}, K::Overlong3}));

// Two characters precede the raw NUL in the bad input, so a decoder that appended as it went would
// leave "keepAB" behind.
TEST(Mutf8, DecodeAppendRestoresOnFailure) {
    std::string out = "keep";
    const Bytes bad = {0x41, 0x42, 0x00};
    ASSERT_TRUE(m::decode_append(bad, out).has_value());
    EXPECT_EQ(out, "keep");
    const Bytes good = {0x41, 0xC0, 0x80};
    ASSERT_FALSE(m::decode_append(good, out).has_value());
    // The length is spelled out because the expected text ends in a NUL: four bytes of "keep",
    // then 'A' and NUL.
    EXPECT_EQ(out, std::string("keepA\0", 6));
}

TEST(Mutf8, ThreeByteUnitGivesUnitAndNextPosition) {
    const Bytes b = {0x41, 0xE4, 0xB8, 0xAD, 0x42};
    auto u = m::decode_three_byte_unit(b, 1);
    ASSERT_TRUE(u.has_value());
    // The payload bits are 0x4, 0x38 and 0x2D: 0x4000 + 0xE00 + 0x2D = 0x4E2D. The next position
    // is the start plus three.
    EXPECT_EQ(u->unit, 0x4E2D);
    EXPECT_EQ(u->next, 4u);
    // From position 3 two bytes remain, and the length is tested before the lead byte, so 0xAD is
    // reported as truncation.
    EXPECT_EQ(m::decode_three_byte_unit(b, 3).error().kind, K::Truncated3);
}

// The limit is the total buffer size in bytes, not the room left. Three bytes fill a limit of 3,
// NUL adds two to reach 5, and the emoji needs six more, so 10 refuses it and 11 takes it. A
// refused character leaves the buffer as it was, with no half of a pair in it.
TEST(Mutf8, PushCharHonoursTheLimit) {
    Bytes buf;
    EXPECT_TRUE(m::push_char(buf, U'\u4e2d', 3));
    EXPECT_FALSE(m::push_char(buf, U'a', 3));
    EXPECT_TRUE(m::push_char(buf, U'\0', 5));
    EXPECT_EQ(buf, (Bytes{0xE4, 0xB8, 0xAD, 0xC0, 0x80}));
    EXPECT_FALSE(m::push_char(buf, U'\U0001F600', 10));
    EXPECT_TRUE(m::push_char(buf, U'\U0001F600', 11));
    EXPECT_EQ(buf.size(), 11u);
}

TEST(Mutf8, InvalidUtf8InputIsEncodedAsReplacementCharacters) {
    // The literal is split because a hex escape takes every hex digit that follows, so \xFFb would
    // be read as one escape.
    const std::string bad =
        "a\xFF"
        "b\xC3";
    EXPECT_EQ(m::encode(bad), (Bytes{0x61, 0xEF, 0xBF, 0xBD, 0x62, 0xEF, 0xBF, 0xBD}));
    // A UTF-8 encoded surrogate is not valid UTF-8 either.
    EXPECT_EQ(m::encode("\xED\xA0\x80").size(), 9u);
}

TEST(Mutf8, AsciiWithoutNul) {
    EXPECT_TRUE(m::is_ascii_without_nul("plain text"));
    EXPECT_TRUE(m::is_ascii_without_nul(""));
    // The explicit length keeps the part after the NUL in the view; a plain literal would end at
    // "a".
    EXPECT_FALSE(m::is_ascii_without_nul(std::string_view("a\0b", 3)));
    EXPECT_FALSE(m::is_ascii_without_nul(utf8(u8"\u00e9")));
}

}  // namespace
