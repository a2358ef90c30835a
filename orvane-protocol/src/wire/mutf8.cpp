// The protocol's Modified UTF-8 texts and NBT string writer over the shared codec.
#include <fmt/format.h>

#include "orvane/protocol/slot.hpp"

namespace orvane::protocol {

namespace mu = common::mutf8;

// Turns the shared codec's results into the protocol's form: decode errors become fixed texts, and
// encoding is held to a length limit. The decoders pass the codec's error through
// modified_utf8_error_text, which the NBT walker and the slot reader also use for bad names and
// strings. NBT strings go out behind a two-byte length, either copied straight from plain ASCII by
// write_nbt_str_into or encoded one character at a time by write_nbt_str_slow.
std::string modified_utf8_error_text(const mu::DecodeError& e) {
    switch (e.kind) {
        case mu::DecodeErrorKind::UnencodedNul:
            return "unexpected unencoded NUL byte 0x00";
        case mu::DecodeErrorKind::Truncated2:
            return "truncated 2-byte Modified UTF-8 sequence";
        case mu::DecodeErrorKind::Invalid2Continuation:
            return "invalid 2-byte Modified UTF-8 continuation";
        case mu::DecodeErrorKind::Overlong2:
            return "overlong 2-byte Modified UTF-8 sequence";
        case mu::DecodeErrorKind::Truncated3:
            return "truncated 3-byte Modified UTF-8 sequence";
        case mu::DecodeErrorKind::Invalid3Continuation:
            return "invalid 3-byte Modified UTF-8 continuation";
        case mu::DecodeErrorKind::Overlong3:
            return "overlong 3-byte Modified UTF-8 sequence";
        case mu::DecodeErrorKind::UnpairedHigh:
            return "unpaired high surrogate in Modified UTF-8";
        case mu::DecodeErrorKind::HighNotFollowedByLow:
            return "high surrogate not followed by low surrogate";
        case mu::DecodeErrorKind::UnpairedLow:
            return "unpaired low surrogate in Modified UTF-8";
        case mu::DecodeErrorKind::InvalidLeadByte:
            return fmt::format("invalid Modified UTF-8 lead byte 0x{:02X}", e.byte);
    }
    return "invalid Modified UTF-8";
}

std::expected<std::string, std::string> decode_modified_utf8(ByteView bytes) {
    auto r = mu::decode(bytes);
    if (!r) return std::unexpected(modified_utf8_error_text(r.error()));
    return std::move(*r);
}

std::expected<mu::ThreeByteUnit, std::string> decode_mod_utf8_3byte(ByteView bytes,
                                                                    std::size_t pos) {
    auto r = mu::decode_three_byte_unit(bytes, pos);
    if (!r) return std::unexpected(modified_utf8_error_text(r.error()));
    return *r;
}

bool push_modified_utf8_char(Bytes& buffer, char32_t c, std::size_t limit) {
    return mu::push_char(buffer, c, limit);
}

// Measures first, so text that is too long is refused before any encoding and the error carries
// the length it would have needed. Nothing is truncated here, unlike in the NBT writers below.
std::expected<Bytes, std::size_t> encode_modified_utf8_exact(std::string_view text,
                                                             std::size_t max_len) {
    const std::size_t needed = mu::encoded_length(text);
    if (needed > max_len) return std::unexpected(needed);
    return mu::encode(text);
}

void write_nbt_str_into(Bytes& out, std::string_view text) {
    // ASCII without NUL has the same bytes in both encodings and can be copied; a NUL or a
    // non-ASCII character needs the slow path.
    if (!mu::is_ascii_without_nul(text)) return write_nbt_str_slow(out, text);
    const std::size_t n = text.size() < 65535 ? text.size() : 65535;
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

void write_nbt_str_slow(Bytes& out, std::string_view text) {
    const std::size_t length_at = out.size();
    out.push_back(0);
    out.push_back(0);
    // The limit is an absolute size of out, counted after the two length bytes: with 10 bytes
    // already present it is 12 + 65535 = 65547.
    const std::size_t limit = out.size() + 65535;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = mu::next_utf8_char(text, pos);
        if (!mu::push_char(out, c, limit)) break;
    }
    // The length is known only now and is patched over the two placeholder bytes, high byte first:
    // 300 bytes give 0x01 0x2C.
    const std::size_t n = out.size() - length_at - 2;
    out[length_at] = static_cast<std::uint8_t>(n >> 8);
    out[length_at + 1] = static_cast<std::uint8_t>(n);
}

}  // namespace orvane::protocol
