// Frame encoding and decoding: length prefix, optional compression, the
// cipher over appended bytes, and broadcast pre-framing.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/writer.hpp"

namespace orvane::protocol {

namespace {

// Receives compressed output; reused across packets, trimmed after a large one.
thread_local Bytes TLS_SCRATCH;

// The scratch buffer is sized to the compressor's worst-case bound before it is cut to the real
// output, so its capacity follows the input size, even for a packet that compresses to very
// little.
constexpr std::size_t kScratchTrimAbove = 262144;
constexpr std::size_t kScratchTrimTo = 16384;

// Room for `extra` more bytes. A buffer that takes frame after frame (a
// connection's write buffer) grows by doubling, not by each frame's size,
// which would copy it whole for every frame appended once it is full.
void reserve_more(Bytes& out, std::size_t extra) {
    // With 100 bytes in a capacity of 128 and 50 more to come, need is 150 and the buffer grows to
    // 256. The larger of the two wins, so a single huge frame still fits at once.
    const std::size_t need = out.size() + extra;
    if (need <= out.capacity()) return;
    out.reserve(std::max(need, out.capacity() * 2));
}

// Runs on each way out after compression, failures included. The swap hands the large allocation
// to the local buffer, which frees it at the end of the block.
void trim_scratch() {
    TLS_SCRATCH.clear();
    if (TLS_SCRATCH.capacity() > kScratchTrimAbove) {
        Bytes fresh;
        fresh.reserve(kScratchTrimTo);
        TLS_SCRATCH.swap(fresh);
    }
}

}  // namespace

FrameBuffer::FrameBuffer(std::size_t capacity) {
    if (capacity > 0) grow_to(capacity);
}

// Moves the unread bytes to the front of a new block. The capacity must be at least size(), as the
// copy does not check it, and views or spans taken earlier dangle afterwards.
void FrameBuffer::grow_to(std::size_t capacity) {
    auto fresh = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    const std::size_t n = size();
    // On the first allocation there is no old block, and memcpy must not be given a null source
    // even for zero bytes.
    if (n > 0) std::memcpy(fresh.get(), data_.get() + head_, n);
    data_ = std::move(fresh);
    cap_ = capacity;
    head_ = 0;
    tail_ = n;
}

// Asking for more than is buffered just empties the buffer. Rewinding both indices when it runs
// empty regains the whole block without moving a byte.
void FrameBuffer::consume(std::size_t n) {
    head_ += std::min(n, size());
    if (head_ == tail_) head_ = tail_ = 0;
}

// Returns the writable room behind the unread bytes, after moving those to the front. min_extra
// only sizes the growth of a full buffer, so the span can be shorter than that. tail_ stays put,
// so bytes written there do not count as content until it is advanced.
std::span<std::uint8_t> FrameBuffer::free_space(std::size_t min_extra) {
    if (head_ > 0) {
        const std::size_t n = size();
        std::memmove(data_.get(), data_.get() + head_, n);
        head_ = 0;
        tail_ = n;
    }
    // A full 4096-byte buffer asked for 1000 more grows to 8192, the larger of 8192 and 5096.
    if (cap_ == tail_) grow_to(std::max(cap_ * 2, cap_ + min_extra));
    return {data_.get() + tail_, cap_ - tail_};
}

// Tries the cheapest way first: write behind the tail, else move the unread bytes forward, else
// reallocate. The source must not lie inside this buffer, since both the move and the growth would
// change or free it before the copy.
void FrameBuffer::append(ByteView bytes) {
    if (bytes.empty()) return;
    if (cap_ - tail_ < bytes.size()) {
        if (free_capacity() >= bytes.size()) {
            // Called only for its move to the front; the returned span is not needed.
            free_space(0);
        } else {
            grow_to(std::max(cap_ * 2, size() + bytes.size()));
        }
    }
    std::memcpy(data_.get() + tail_, bytes.data(), bytes.size());
    tail_ += bytes.size();
}

// Old storage is dropped and the indices zeroed first, so grow_to finds nothing to copy and the
// two blocks never exist together.
void FrameBuffer::reset(std::size_t capacity) {
    data_.reset();
    cap_ = head_ = tail_ = 0;
    if (capacity > 0) grow_to(capacity);
}

namespace {

// A payload buffer this large is let go before a small payload, so that one
// big packet does not pin its allocation for the connection's life.
constexpr std::size_t kPayloadKeepAbove = 16384;

// Reuses the caller's allocation from packet to packet. After a 1 MiB payload, a 200-byte one
// frees the block, while a 20000-byte one keeps it.
void keep_payload(Bytes& payload, ByteView bytes) {
    if (payload.capacity() > kPayloadKeepAbove && bytes.size() <= kPayloadKeepAbove)
        Bytes().swap(payload);
    payload.assign(bytes.begin(), bytes.end());
}

// Takes a frame without its length prefix. Uncompressed connections send id and payload;
// compressed ones put data_length in front. out is written only once the id has been read, so a
// failure leaves it as it was.
ProtocolResult<void> decode_body_into(const PacketCodec& codec, ByteView body, RawPacket& out) {
    PacketReader r(body);
    if (!codec.compression_enabled) {
        auto id = r.read_varint();
        if (!id) return fail(id.error());
        out.id = *id;
        keep_payload(out.payload, r.read_remaining());
        return {};
    }
    auto data_length = r.read_varint();
    if (!data_length) return fail(data_length.error());
    if (*data_length < 0) return fail(ProtocolError::NegativeLength{*data_length});
    // Zero marks a body sent uncompressed, with id and payload following as they are.
    if (*data_length == 0) {
        auto id = r.read_varint();
        if (!id) return fail(id.error());
        out.id = *id;
        keep_payload(out.payload, r.read_remaining());
        return {};
    }
    // A data_length equal to the threshold passes, matching the encoder, which compresses from the
    // threshold upwards.
    if (*data_length < codec.compression_threshold)
        return fail(ProtocolError::InvalidFrame{
            fmt::format("compressed packet data_length {} is below compression threshold {}",
                        *data_length, codec.compression_threshold)});
    // data_length counts the id and the payload together, and the inflated size must match it
    // exactly.
    auto inflated = decompress_exact_bounded(
        r.read_remaining(), static_cast<std::size_t>(*data_length), codec.max_frame_size);
    if (!inflated) return fail(inflated.error());
    PacketReader ir(*inflated);
    auto id = ir.read_varint();
    if (!id) return fail(id.error());
    // Drop the id bytes in place rather than copying the payload again.
    inflated->erase(inflated->begin(), inflated->begin() + static_cast<std::ptrdiff_t>(ir.pos()));
    out.id = *id;
    out.payload = std::move(*inflated);
    return {};
}

}  // namespace

// False means that more bytes are needed and leaves the buffer untouched, so the caller can read
// more and call again. A bad length prefix also leaves its bytes in place, whereas a frame with a
// bad body is consumed.
ProtocolResult<bool> try_decode_frame_into(const PacketCodec& codec, FrameBuffer& buffer,
                                           RawPacket& out) {
    const ByteView buf = buffer.view();
    if (buf.empty()) return false;
    std::uint32_t value = 0;
    std::size_t prefix = 0;
    // The prefix is parsed by hand so that a half-received one is a wait, not an error. Bytes AC
    // 02 give 0x2C + (2 << 7) = 300. Five continuation bytes fail at once, without waiting for a
    // sixth.
    for (;;) {
        if (prefix == 5) return fail(ProtocolError::VarIntTooBig{});
        if (prefix == buf.size()) return false;
        const std::uint8_t b = buf[prefix];
        value |= std::uint32_t{b & 0x7Fu} << (7 * prefix);
        ++prefix;
        if ((b & 0x80) == 0) break;
    }
    // A five-byte prefix can set the top bit, which turns the length negative and is caught by the
    // next check.
    const auto length = static_cast<std::int32_t>(value);
    if (length <= 0)
        return fail(
            ProtocolError::InvalidFrame{fmt::format("non-positive packet_length {}", length)});
    const std::size_t max = std::min(codec.max_frame_size, kMaxWireFrameLength);
    // Tested before waiting for the body, so an oversized length is refused as soon as its prefix
    // is in and is never buffered.
    if (static_cast<std::size_t>(length) > max)
        return fail(ProtocolError::PacketTooLarge{static_cast<std::size_t>(length), max});
    const std::size_t total = prefix + static_cast<std::size_t>(length);
    if (buf.size() < total) return false;

    auto ok = decode_body_into(codec, buf.subspan(prefix, static_cast<std::size_t>(length)), out);
    // Comes after decoding because the body is a view into this buffer; by now out owns its own
    // copy.
    buffer.consume(total);
    if (!ok) return fail(ok.error());
    return true;
}

// An empty optional means that more bytes are needed. Each call starts from a fresh packet, so no
// payload allocation is reused.
ProtocolResult<std::optional<RawPacket>> try_decode_frame(const PacketCodec& codec,
                                                          FrameBuffer& buffer) {
    RawPacket packet;
    auto got = try_decode_frame_into(codec, buffer, packet);
    if (!got) return fail(std::move(got.error()));
    if (!*got) return std::optional<RawPacket>{};
    return std::optional<RawPacket>{std::move(packet)};
}

// Appends one frame to out. Every size check and the compression come before the first append, so
// a returned error leaves the contents of out unchanged. limit bounds id plus payload; wire_max
// bounds what the length prefix counts.
ProtocolResult<void> encode_unencrypted_frame_into(bool compression_enabled, std::int32_t threshold,
                                                   std::size_t limit, std::int32_t packet_id,
                                                   ByteView payload, Bytes& out) {
    std::uint8_t id_bytes[5];
    const std::size_t id_len = encode_varint(packet_id, id_bytes);
    const std::size_t n = id_len + payload.size();
    if (n > limit) return fail(ProtocolError::PacketTooLarge{n, limit});
    const std::size_t wire_max = std::min(limit, kMaxWireFrameLength);

    // With a threshold of 256, a 255-byte packet is stored and a 256-byte one compressed. A
    // negative threshold compresses everything if compression is on.
    if (compression_enabled && static_cast<std::int64_t>(n) >= std::int64_t{threshold}) {
        if (n > 2147483647u) return fail(ProtocolError::PacketTooLarge{n, limit});
        auto ok = compress_two_slices(ByteView(id_bytes, id_len), payload, TLS_SCRATCH);
        if (!ok) {
            trim_scratch();
            return ok;
        }
        // The prefix counts the data_length field too: for n = 300 and 120 compressed bytes it is
        // 2 + 120 = 122.
        const std::size_t packet_length =
            varint_size(static_cast<std::int32_t>(n)) + TLS_SCRATCH.size();
        if (packet_length > wire_max) {
            trim_scratch();
            return fail(ProtocolError::PacketTooLarge{packet_length, wire_max});
        }
        reserve_more(out, 10 + TLS_SCRATCH.size());
        append_varint(out, static_cast<std::int32_t>(packet_length));
        append_varint(out, static_cast<std::int32_t>(n));
        out.insert(out.end(), TLS_SCRATCH.begin(), TLS_SCRATCH.end());
        trim_scratch();
        return {};
    }
    if (compression_enabled) {
        // The zero marker adds one byte to the length, so n equal to wire_max is already too
        // large. For n = 100 the frame starts 65 00.
        if (n >= wire_max) return fail(ProtocolError::PacketTooLarge{n + 1, wire_max});
        reserve_more(out, 4 + n);
        append_varint(out, static_cast<std::int32_t>(n + 1));
        out.push_back(0x00);
    } else {
        if (n > wire_max) return fail(ProtocolError::PacketTooLarge{n, wire_max});
        reserve_more(out, 3 + n);
        append_varint(out, static_cast<std::int32_t>(n));
    }
    out.insert(out.end(), id_bytes, id_bytes + id_len);
    out.insert(out.end(), payload.begin(), payload.end());
    return {};
}

// Only the bytes from start on are encrypted, as out may hold earlier frames that already are. The
// cipher state advances with each frame, so frames must go out in the order they were encoded; a
// failed encode returns before touching it.
ProtocolResult<void> encode_frame_into(PacketCodec& codec, std::int32_t packet_id, ByteView payload,
                                       Bytes& out) {
    const std::size_t start = out.size();
    auto ok = encode_unencrypted_frame_into(codec.compression_enabled, codec.compression_threshold,
                                            codec.max_encode_size, packet_id, payload, out);
    if (!ok) return ok;
    encrypt_in_place(codec, std::span<std::uint8_t>(out).subspan(start));
    return {};
}

ProtocolResult<Bytes> encode_frame(PacketCodec& codec, std::int32_t packet_id, ByteView payload) {
    Bytes out;
    // Only a first guess at the compressed size; the buffer still grows if the packet compresses
    // badly.
    if (codec.compression_enabled && payload.size() > 1023)
        out.reserve(std::min<std::size_t>(payload.size() / 2, 65536));
    else
        out.reserve(payload.size() + varint_size(packet_id) + 10);
    auto ok = encode_frame_into(codec, packet_id, payload, out);
    if (!ok) return fail(ok.error());
    return out;
}

// A negative threshold means no compression. No cipher is applied, so the same bytes can serve
// every connection with the same compression setting, each encrypting its own copy.
ProtocolResult<void> try_preframe_packet_into_with_limit(std::int32_t threshold, std::size_t limit,
                                                         std::int32_t packet_id, ByteView payload,
                                                         Bytes& out) {
    const std::size_t before = out.size();
    auto ok = encode_unencrypted_frame_into(
        threshold >= 0, threshold, std::min(limit, kMaxPreframeLimit), packet_id, payload, out);
    if (!ok) out.resize(before);
    return ok;
}

ProtocolResult<void> try_preframe_packet_into(std::int32_t threshold, std::int32_t packet_id,
                                              ByteView payload, Bytes& out) {
    return try_preframe_packet_into_with_limit(threshold, kDefaultMaxFrameSize, packet_id, payload,
                                               out);
}

ProtocolResult<SharedBytes> try_preframe_packet_with_limit(std::int32_t threshold,
                                                           std::size_t limit,
                                                           std::int32_t packet_id,
                                                           ByteView payload) {
    Bytes out;
    out.reserve(payload.size() + 16);
    auto ok = try_preframe_packet_into_with_limit(threshold, limit, packet_id, payload, out);
    if (!ok) return fail(ok.error());
    return std::make_shared<const Bytes>(std::move(out));
}

ProtocolResult<SharedBytes> try_preframe_packet(std::int32_t threshold, std::int32_t packet_id,
                                                ByteView payload) {
    return try_preframe_packet_with_limit(threshold, kDefaultMaxFrameSize, packet_id, payload);
}

// An error is reduced to an empty buffer, never a null pointer, so callers that need the reason
// must use try_preframe_packet.
SharedBytes preframe_packet(std::int32_t threshold, std::int32_t packet_id, ByteView payload) {
    auto r = try_preframe_packet(threshold, packet_id, payload);
    if (!r) return std::make_shared<const Bytes>();
    return std::move(*r);
}

}  // namespace orvane::protocol
