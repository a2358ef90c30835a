// The one Modified UTF-8 codec (Java's DataInput form: NUL as 0xC0 0x80,
// characters above U+FFFF as two three-byte surrogate groups). Errors are an
// enumeration; NBT and the protocol each word them with their own texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::common::mutf8 {

// What went wrong at the first bad byte; the order is fixed, users key their
// message tables on it.
enum class DecodeErrorKind : std::uint8_t {
    UnencodedNul,          // a raw 0x00
    Truncated2,            // 2-byte lead at the last position
    Invalid2Continuation,  // 2-byte lead, next byte not 0x80..0xBF
    Overlong2,             // 0xC0/0xC1 pair other than 0xC0 0x80
    Truncated3,            // fewer than three bytes from a 3-byte lead
    Invalid3Continuation,  // a following byte of a 3-byte group not 0x80..0xBF
    Overlong3,             // three-byte unit below 0x800
    UnpairedHigh,          // high surrogate not followed by a 3-byte lead
    HighNotFollowedByLow,  // high surrogate followed by a unit outside DC00..DFFF
    UnpairedLow,           // low surrogate standing alone
    InvalidLeadByte,       // 0x80..0xBF or 0xF0..0xFF as a lead; `byte` holds it
};

struct DecodeError {
    DecodeErrorKind kind{};
    std::uint8_t byte = 0;     // the offending lead byte (InvalidLeadByte)
    std::size_t position = 0;  // offset of the group where decoding stopped

    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

// One three-byte group: its 16-bit unit and the position just after it.
struct ThreeByteUnit {
    std::uint16_t unit = 0;
    std::size_t next = 0;
};

// Decodes the three-byte group whose lead stands at `pos` (lead assumed 0xE0..0xEF).
std::expected<ThreeByteUnit, DecodeError> decode_three_byte_unit(
    std::span<const std::uint8_t> bytes, std::size_t pos);

// Decodes Modified UTF-8 into UTF-8 text; empty input gives empty text.
std::expected<std::string, DecodeError> decode(std::span<const std::uint8_t> bytes);
// Appends the decoded text to `out`; on failure `out` is restored to its old size.
std::optional<DecodeError> decode_append(std::span<const std::uint8_t> bytes, std::string& out);
// Checks the bytes without building text.
std::optional<DecodeError> validate(std::span<const std::uint8_t> bytes);

// True when the text is plain ASCII without NUL, i.e. its own Modified UTF-8.
bool is_ascii_without_nul(std::string_view text);

// Encoded size of one character: 2 for NUL, then 1, 2, 3, or 6 above U+FFFF.
constexpr std::size_t char_length(char32_t c) {
    if (c == 0) return 2;
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    return 6;
}

// Encoded size of UTF-8 text. Bytes that do not form valid UTF-8 count as
// U+FFFD each (3 bytes), which is also what the encoders write for them.
std::size_t encoded_length(std::string_view utf8);

// Writes the encoding of `utf8` to `out`, which must hold encoded_length(utf8)
// bytes; returns the count written.
std::size_t encode_into(std::string_view utf8, std::uint8_t* out);

// The encoding in a vector of exactly the needed size.
std::vector<std::uint8_t> encode(std::string_view utf8);

// Appends one character when the buffer's size after the append stays within
// `limit`; returns whether it appended.
bool push_char(std::vector<std::uint8_t>& buffer, char32_t c, std::size_t limit);

// Steps through UTF-8 text one character at a time: returns the character at
// `pos` and advances `pos`; an invalid byte yields U+FFFD and advances by one.
char32_t next_utf8_char(std::string_view utf8, std::size_t& pos);

}  // namespace orvane::common::mutf8
