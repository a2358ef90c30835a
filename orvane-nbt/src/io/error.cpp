// NbtError display texts and the Modified UTF-8 functions with the NBT texts.
#include <fmt/format.h>

#include "orvane/nbt/io.hpp"

namespace orvane::nbt {

// Wraps a read or write failure. The whole cause is kept in cause_, and its text is copied to
// detail_, which is the field message() prints.
NbtError NbtError::io(IoFailure cause) {
    NbtError e(NbtErrorKind::Io);
    // This copy has to come before the move on the next line, which leaves cause.message in an
    // unspecified state.
    e.detail_ = cause.message;
    e.cause_ = std::move(cause);
    return e;
}

NbtError NbtError::invalid_modified_utf8(std::string message) {
    NbtError e(NbtErrorKind::InvalidModifiedUtf8);
    e.detail_ = std::move(message);
    return e;
}

// Builds the text from kind_ plus one of two fields: value_ for kinds that carry a number, detail_
// for kinds that carry text. A factory must therefore fill the field its kind uses here.
// InvalidTagId with value_ 13, for instance, gives "invalid NBT tag ID: 13".
std::string NbtError::message() const {
    switch (kind_) {
        case NbtErrorKind::Io:
            return fmt::format("I/O error: {}", detail_);
        case NbtErrorKind::UnexpectedEof:
            return "unexpected end of NBT stream";
        case NbtErrorKind::InvalidTagId:
            return fmt::format("invalid NBT tag ID: {}", value_);
        case NbtErrorKind::ExpectedRootCompound:
            return fmt::format("expected root TAG_Compound (10), got tag ID {}", value_);
        case NbtErrorKind::UnexpectedEndTag:
            return "unexpected TAG_End";
        case NbtErrorKind::InvalidModifiedUtf8:
            return fmt::format("invalid Java Modified UTF-8 string: {}", detail_);
        case NbtErrorKind::StringTooLong:
            return fmt::format("string exceeds maximum NBT length of 65535 bytes ({} bytes)",
                               value_);
        case NbtErrorKind::NegativeLength:
            return fmt::format("negative NBT length: {}", value_);
        case NbtErrorKind::LengthTooLarge:
            return fmt::format("NBT array/list length exceeds maximum i32 length ({})", value_);
        case NbtErrorKind::MaxDepthExceeded:
            return fmt::format("maximum NBT nesting depth ({}) exceeded", value_);
        case NbtErrorKind::HeterogeneousList:
            return "TAG_List contains elements of mixed types";
        case NbtErrorKind::EndTagInList:
            return "TAG_List cannot contain TAG_End elements";
        case NbtErrorKind::DecompressedTooLarge:
            return fmt::format("decompressed NBT stream exceeds maximum allowed size ({} bytes)",
                               value_);
        case NbtErrorKind::BudgetExceeded:
            return "NBT decoding memory or node budget exceeded";
    }
    // Reached only when kind_ matches none of the cases above.
    return "unknown NBT error";
}

// Running out of data becomes UnexpectedEof and loses its own text, so CursorSource's "failed to
// fill whole buffer" is shown as "unexpected end of NBT stream". Other failures stay Io errors
// with their cause intact.
NbtError map_eof(IoFailure failure) {
    if (failure.kind == IoFailure::Kind::EndOfData) return NbtError::unexpected_eof();
    return NbtError::io(std::move(failure));
}

std::string mutf8_error_text(const common::mutf8::DecodeError& error) {
    using K = common::mutf8::DecodeErrorKind;
    switch (error.kind) {
        case K::UnencodedNul:
            return "unexpected unencoded NUL byte 0x00";
        case K::Truncated2:
            return "truncated 2-byte sequence";
        case K::Invalid2Continuation:
            return "invalid 2-byte continuation byte";
        case K::Overlong2:
            return "overlong 2-byte sequence";
        case K::Truncated3:
            return "truncated 3-byte sequence";
        case K::Invalid3Continuation:
            return "invalid 3-byte continuation byte";
        case K::Overlong3:
            return "overlong 3-byte sequence";
        case K::UnpairedHigh:
            return "unpaired high surrogate";
        case K::HighNotFollowedByLow:
            return "high surrogate not followed by low surrogate";
        case K::UnpairedLow:
            return "unpaired low surrogate";
        case K::InvalidLeadByte:
            // The one case that uses error.byte. It is printed as two hex digits, so 255 appears
            // as 0xff.
            return fmt::format("invalid leading byte 0x{:02x}", error.byte);
    }
    return "invalid Modified UTF-8";
}

NbtResult<std::vector<std::uint8_t>> encode_modified_utf8(std::string_view text) {
    // Modified UTF-8 is never shorter than the UTF-8 it encodes, so text already over the limit is
    // refused without being measured.
    if (text.size() > max_string_length)
        return std::unexpected(NbtError::string_too_long(text.size()));
    // The encoded form can be longer: NUL takes two bytes and a four-byte character takes six.
    // Text of 40000 NULs is 40000 bytes here but 80000 encoded, and the error then reports the
    // encoded size.
    const std::size_t len = common::mutf8::encoded_length(text);
    if (len > max_string_length) return std::unexpected(NbtError::string_too_long(len));
    std::vector<std::uint8_t> out(len);
    // encode_into receives no buffer size, so it must write exactly the number of bytes that
    // encoded_length counted.
    common::mutf8::encode_into(text, out.data());
    return out;
}

NbtResult<std::string> decode_modified_utf8(std::span<const std::uint8_t> bytes) {
    auto r = common::mutf8::decode(bytes);
    if (!r) return std::unexpected(NbtError::invalid_modified_utf8(mutf8_error_text(r.error())));
    return std::move(*r);
}

// Unlike the two functions above, this one reports a failure as bare text, not as an NbtError.
std::expected<common::mutf8::ThreeByteUnit, std::string> decode_three_byte_unit(
    std::span<const std::uint8_t> bytes, std::size_t pos) {
    auto r = common::mutf8::decode_three_byte_unit(bytes, pos);
    if (!r) return std::unexpected(mutf8_error_text(r.error()));
    return *r;
}

}  // namespace orvane::nbt
