// PacketReader: the bounded cursor every packet payload is read through, and
// the decoding contract of packet sets (PacketDecode).
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/protocol/error.hpp"
#include "orvane/types/position.hpp"

namespace orvane::protocol {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string_view as_chars(ByteView b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// The protocol's default string bound, in UTF-16 units.
inline constexpr std::size_t kMaxStringLength = 32767;

// UTF-16 units of a UTF-8 text, counted per byte: ASCII 1, continuation 0,
// lead of 2 or 3 bytes 1, lead of 4 bytes 2.
std::size_t utf16_units(std::string_view utf8);

// Where `bytes` stops being valid UTF-8 (nothing when it is valid).
std::optional<std::size_t> utf8_error_offset(std::string_view bytes);

class PacketReader {
public:
    PacketReader() = default;
    explicit PacketReader(ByteView data) : data_(data.data()), len_(data.size()) {}
    PacketReader(const std::uint8_t* data, std::size_t len) : data_(data), len_(len) {}

    std::size_t pos() const { return pos_; }
    std::size_t len() const { return len_; }
    std::size_t remaining() const { return len_ - pos_; }
    bool empty() const { return pos_ == len_; }
    // Invariant: pos <= len; a caller may move back to a position it saw earlier.
    void set_pos(std::size_t pos) { pos_ = pos <= len_ ? pos : len_; }

    ProtocolResult<std::uint8_t> read_u8() {
        if (pos_ >= len_) return fail(ProtocolError::UnexpectedEof{});
        return data_[pos_++];
    }
    ProtocolResult<std::int8_t> read_i8() {
        if (pos_ >= len_) return fail(ProtocolError::UnexpectedEof{});
        return static_cast<std::int8_t>(data_[pos_++]);
    }
    ProtocolResult<bool> read_bool() {
        if (pos_ >= len_) return fail(ProtocolError::UnexpectedEof{});
        return data_[pos_++] != 0;
    }
    ProtocolResult<std::uint16_t> read_u16() { return read_be<std::uint16_t>(); }
    ProtocolResult<std::int16_t> read_i16() { return read_be<std::int16_t>(); }
    ProtocolResult<std::uint32_t> read_u32() { return read_be<std::uint32_t>(); }
    ProtocolResult<std::int32_t> read_i32() { return read_be<std::int32_t>(); }
    ProtocolResult<std::uint64_t> read_u64() { return read_be<std::uint64_t>(); }
    ProtocolResult<std::int64_t> read_i64() { return read_be<std::int64_t>(); }
    ProtocolResult<float> read_f32() {
        auto v = read_be<std::uint32_t>();
        if (!v) return fail(v.error());
        return std::bit_cast<float>(*v);
    }
    ProtocolResult<double> read_f64() {
        auto v = read_be<std::uint64_t>();
        if (!v) return fail(v.error());
        return std::bit_cast<double>(*v);
    }

    ProtocolResult<std::int32_t> read_varint() {
        std::uint32_t value = 0;
        for (int i = 0; i < 5; ++i) {
            if (pos_ >= len_) return fail(ProtocolError::UnexpectedEof{});
            const std::uint8_t b = data_[pos_++];
            value |= std::uint32_t{b & 0x7Fu} << (7 * i);  // bits past 31 fall off
            if ((b & 0x80) == 0) return static_cast<std::int32_t>(value);
        }
        return fail(ProtocolError::VarIntTooBig{});
    }
    ProtocolResult<std::int64_t> read_varlong() {
        std::uint64_t value = 0;
        for (int i = 0; i < 10; ++i) {
            if (pos_ >= len_) return fail(ProtocolError::UnexpectedEof{});
            const std::uint8_t b = data_[pos_++];
            value |= std::uint64_t{b & 0x7Fu} << (7 * i);
            if ((b & 0x80) == 0) return static_cast<std::int64_t>(value);
        }
        return fail(ProtocolError::VarLongTooBig{});
    }

    ProtocolResult<types::BlockPos> read_position() {
        auto w = read_be<std::uint64_t>();
        if (!w) return fail(w.error());
        const auto word = static_cast<std::int64_t>(*w);
        types::BlockPos p;
        p.x = static_cast<std::int32_t>(word >> 38);
        p.y = static_cast<std::int32_t>((word << 26) >> 52);  // bits 26..37, sign-extended
        p.z = static_cast<std::int32_t>((word << 38) >> 38);  // bits 0..25, sign-extended
        return p;
    }

    ProtocolResult<common::Uuid> read_uuid() {
        if (remaining() < 16) return fail(ProtocolError::UnexpectedEof{});
        common::Uuid u;
        std::memcpy(u.bytes.data(), data_ + pos_, 16);
        pos_ += 16;
        return u;
    }

    // Borrowed from the buffer.
    ProtocolResult<ByteView> read_bytes(std::size_t n) {
        if (remaining() < n) return fail(ProtocolError::UnexpectedEof{});
        ByteView v(data_ + pos_, n);
        pos_ += n;
        return v;
    }
    ProtocolResult<Bytes> read_vec(std::size_t n) {
        auto v = read_bytes(n);
        if (!v) return fail(v.error());
        return Bytes(v->begin(), v->end());
    }
    ProtocolResult<Bytes> read_byte_array() {
        auto n = read_varint();
        if (!n) return fail(n.error());
        if (*n < 0) return fail(ProtocolError::NegativeLength{*n});
        return read_vec(static_cast<std::size_t>(*n));
    }

    // A VarInt-prefixed UTF-8 string of at most `max` UTF-16 units.
    ProtocolResult<std::string> read_string_bounded(std::size_t max);
    ProtocolResult<std::string> read_string() { return read_string_bounded(kMaxStringLength); }

    ByteView read_remaining() {
        ByteView v(data_ + pos_, len_ - pos_);
        pos_ = len_;
        return v;
    }
    Bytes read_remaining_vec() {
        auto v = read_remaining();
        return Bytes(v.begin(), v.end());
    }
    ByteView as_slice() const { return ByteView(data_ + pos_, len_ - pos_); }

private:
    template <class T>
    ProtocolResult<T> read_be() {
        if (remaining() < sizeof(T)) return fail(ProtocolError::UnexpectedEof{});
        std::make_unsigned_t<T> v;
        std::memcpy(&v, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        if constexpr (std::endian::native == std::endian::little && sizeof(T) > 1)
            v = std::byteswap(v);
        return static_cast<T>(v);
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t len_ = 0;
    std::size_t pos_ = 0;  // invariant: pos_ <= len_
};

// Decoding contract of a packet set: `P::decode(id, reader)` builds the packet
// of that id from its payload, or fails (UnknownPacketId for an id the set
// does not define).
template <class P>
concept PacketDecode = requires(std::int32_t id, PacketReader& r) {
    { P::decode(id, r) } -> std::same_as<ProtocolResult<P>>;
};

}  // namespace orvane::protocol
