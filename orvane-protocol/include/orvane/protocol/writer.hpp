// PacketWriter: the appending payload writer, the VarInt helpers shared with
// the frame codec, and the encoding contract of packet sets (PacketEncode).
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/types/position.hpp"

namespace orvane::protocol {

// Bytes a VarInt of `value` takes (1 to 5; negative values take 5).
constexpr std::size_t varint_size(std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}
constexpr std::size_t varlong_size(std::int64_t value) {
    auto v = static_cast<std::uint64_t>(value);
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Writes the VarInt to `out` (room for 5 bytes) and returns the bytes written.
inline std::size_t encode_varint(std::int32_t value, std::uint8_t* out) {
    auto v = static_cast<std::uint32_t>(value);
    std::size_t n = 0;
    while (v >= 0x80) {
        out[n++] = static_cast<std::uint8_t>(v | 0x80);
        v >>= 7;
    }
    out[n++] = static_cast<std::uint8_t>(v);
    return n;
}

inline void append_varint(Bytes& out, std::int32_t value) {
    std::uint8_t tmp[5];
    const std::size_t n = encode_varint(value, tmp);
    out.insert(out.end(), tmp, tmp + n);
}

// A prefix of `text` that a string bound of `limit` UTF-16 units accepts,
// cut at a character boundary and, when cut, without trailing section signs.
std::string_view clamp_utf16_no_trailing_section(std::string_view text, std::size_t limit);

class PacketWriter {
public:
    PacketWriter() = default;
    static PacketWriter with_capacity(std::size_t n) {
        PacketWriter w;
        w.buf_.reserve(n);
        return w;
    }
    // Writes into `buffer`'s allocation: its bytes are dropped first.
    static PacketWriter reusing(Bytes buffer, std::size_t n) {
        PacketWriter w;
        w.buf_ = std::move(buffer);
        w.buf_.clear();
        w.buf_.reserve(n);
        return w;
    }

    void write_bool(bool b) { buf_.push_back(b ? 1 : 0); }
    void write_u8(std::uint8_t v) { buf_.push_back(v); }
    void write_i8(std::int8_t v) { buf_.push_back(static_cast<std::uint8_t>(v)); }
    void write_u16(std::uint16_t v) { write_be(v); }
    void write_i16(std::int16_t v) { write_be(v); }
    void write_u32(std::uint32_t v) { write_be(v); }
    void write_i32(std::int32_t v) { write_be(v); }
    void write_u64(std::uint64_t v) { write_be(v); }
    void write_i64(std::int64_t v) { write_be(v); }
    void write_f32(float v) { write_be(std::bit_cast<std::uint32_t>(v)); }
    void write_f64(double v) { write_be(std::bit_cast<std::uint64_t>(v)); }

    void write_varint(std::int32_t v) { append_varint(buf_, v); }
    void write_varlong(std::int64_t value) {
        auto v = static_cast<std::uint64_t>(value);
        while (v >= 0x80) {
            buf_.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        buf_.push_back(static_cast<std::uint8_t>(v));
    }

    void write_position(const types::BlockPos& p) {
        const std::uint64_t word =
            (std::uint64_t{static_cast<std::uint32_t>(p.x)} << 38) |
            ((std::uint64_t{static_cast<std::uint32_t>(p.y)} & 0xFFF) << 26) |
            (std::uint64_t{static_cast<std::uint32_t>(p.z)} & 0x3FFFFFF);
        write_be(word);
    }
    void write_uuid(const common::Uuid& u) {
        buf_.insert(buf_.end(), u.bytes.begin(), u.bytes.end());
    }

    void write_bytes(ByteView b) { buf_.insert(buf_.end(), b.begin(), b.end()); }
    void write_bytes(std::string_view s) { write_bytes(as_bytes(s)); }
    void write_byte_array(ByteView b) {
        write_varint(static_cast<std::int32_t>(b.size()));
        write_bytes(b);
    }
    // No bound is applied: limits are the reader's and the frame codec's.
    void write_string(std::string_view s) {
        write_varint(static_cast<std::int32_t>(s.size()));
        write_bytes(s);
    }

    const Bytes& bytes() const { return buf_; }
    Bytes& bytes_mut() { return buf_; }
    Bytes take() && { return std::move(buf_); }
    Bytes take() & { return std::exchange(buf_, {}); }
    std::size_t size() const { return buf_.size(); }

private:
    template <class T>
    void write_be(T value) {
        auto v = static_cast<std::make_unsigned_t<T>>(value);
        if constexpr (std::endian::native == std::endian::little && sizeof(T) > 1)
            v = std::byteswap(v);
        std::uint8_t tmp[sizeof(T)];
        std::memcpy(tmp, &v, sizeof(T));
        buf_.insert(buf_.end(), tmp, tmp + sizeof(T));
    }

    Bytes buf_;
};

// Encoding contract of a packet set: `p.encode(writer)` appends the payload
// (everything after the packet id) and `p.packet_id()` is its protocol-47 id.
template <class P>
concept PacketEncode = requires(const P& p, PacketWriter& w) {
    { p.encode(w) } -> std::same_as<void>;
    { p.packet_id() } -> std::convertible_to<std::int32_t>;
};

template <PacketEncode P>
Bytes encode_payload(const P& packet) {
    PacketWriter w;
    packet.encode(w);
    return std::move(w).take();
}

}  // namespace orvane::protocol
