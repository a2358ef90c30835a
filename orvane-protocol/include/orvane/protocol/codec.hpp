// The frame codec: VarInt length framing, zlib compression above a threshold,
// the AES-128/CFB8 stream cipher, and pre-framing of broadcast packets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "orvane/protocol/error.hpp"
#include "orvane/protocol/reader.hpp"

struct evp_cipher_ctx_st;

namespace orvane::protocol {

inline constexpr std::size_t kDefaultMaxFrameSize = 8388608;  // 8 MiB
inline constexpr std::size_t kMaxWireFrameLength = 2097151;   // largest three-byte VarInt
inline constexpr std::size_t kMaxPreframeLimit = 2147483647;

using AesKey = std::array<std::uint8_t, 16>;

// One direction of AES-128/CFB8; the shift register carries over from one
// call to the next for the life of the connection. Decryption runs the block
// cipher over many register states at once, as each one is known from the
// ciphertext before it.
class Cfb8Cipher {
public:
    static Cfb8Cipher encryptor(const AesKey& key, const AesKey& iv);
    static Cfb8Cipher decryptor(const AesKey& key, const AesKey& iv);

    Cfb8Cipher(Cfb8Cipher&&) noexcept = default;
    Cfb8Cipher& operator=(Cfb8Cipher&&) noexcept = default;
    ~Cfb8Cipher();

    void apply(std::uint8_t* data, std::size_t len);
    void apply(std::span<std::uint8_t> data) { apply(data.data(), data.size()); }

private:
    struct Free {
        void operator()(evp_cipher_ctx_st* ctx) const;
    };
    Cfb8Cipher(std::unique_ptr<evp_cipher_ctx_st, Free> ctx, bool decrypt, const AesKey& iv)
        : ctx_(std::move(ctx)), reg_(iv), decrypt_(decrypt) {}
    void decrypt(std::uint8_t* data, std::size_t len);
    // Encryption: EVP's CFB8 holds the register. Decryption: `ctx_` is plain
    // AES and `reg_` is the last 16 ciphertext bytes seen.
    std::unique_ptr<evp_cipher_ctx_st, Free> ctx_;
    AesKey reg_;
    bool decrypt_;
};

// One connection's frame settings; the connection task changes the plain
// fields directly as the connection proceeds.
struct PacketCodec {
    std::optional<Cfb8Cipher> encryptor;
    std::optional<Cfb8Cipher> decryptor;
    bool compression_enabled = false;
    std::int32_t compression_threshold = 0;
    std::size_t max_frame_size = kDefaultMaxFrameSize;   // received frames and their inflated data
    std::size_t max_encode_size = kDefaultMaxFrameSize;  // packet id + payload of an outgoing frame
};

struct RawPacket {
    std::int32_t id = 0;
    Bytes payload;
};

// A byte buffer that is appended at the back and consumed from the front
// without moving bytes on every frame. Invariant: head_ <= tail_ <= cap_.
class FrameBuffer {
public:
    explicit FrameBuffer(std::size_t capacity = 0);

    std::size_t size() const { return tail_ - head_; }
    bool empty() const { return tail_ == head_; }
    std::size_t capacity() const { return cap_; }
    ByteView view() const { return {data_.get() + head_, tail_ - head_}; }
    std::span<std::uint8_t> view_mut() { return {data_.get() + head_, tail_ - head_}; }

    void consume(std::size_t n);
    void append(ByteView bytes);
    // Room after the bytes, moving them to the front first; grows by at least `min_extra` when
    // full.
    std::span<std::uint8_t> free_space(std::size_t min_extra);
    std::size_t free_capacity() const { return cap_ - tail_ + head_; }
    void commit(std::size_t n) { tail_ += n; }
    // Empties the buffer and gives it a fresh allocation of `capacity` bytes.
    void reset(std::size_t capacity);

private:
    void grow_to(std::size_t capacity);
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t cap_ = 0;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

// At most one whole frame from the front of `buffer` (already decrypted).
// Nothing when the frame is incomplete; a frame whose body fails to decode is
// still removed, so the buffer stays aligned on frame boundaries.
ProtocolResult<std::optional<RawPacket>> try_decode_frame(const PacketCodec& codec,
                                                          FrameBuffer& buffer);
// The same into `out`, whose payload keeps its allocation from one frame to
// the next: true when a frame was decoded. On an error `out` is unspecified.
ProtocolResult<bool> try_decode_frame_into(const PacketCodec& codec, FrameBuffer& buffer,
                                           RawPacket& out);

// Appends one frame to `out`, or fails without appending anything.
ProtocolResult<void> encode_unencrypted_frame_into(bool compression_enabled, std::int32_t threshold,
                                                   std::size_t limit, std::int32_t packet_id,
                                                   ByteView payload, Bytes& out);
ProtocolResult<Bytes> encode_frame(PacketCodec& codec, std::int32_t packet_id, ByteView payload);
// Appends and then encrypts exactly the appended bytes; on failure `out` is unchanged.
ProtocolResult<void> encode_frame_into(PacketCodec& codec, std::int32_t packet_id, ByteView payload,
                                       Bytes& out);

void encrypt_in_place(PacketCodec& codec, std::span<std::uint8_t> bytes);
void decrypt_in_place(PacketCodec& codec, std::span<std::uint8_t> bytes);

void enable_encryption_with_keys(PacketCodec& codec, const AesKey& out_key, const AesKey& out_iv,
                                 const AesKey& in_key, const AesKey& in_iv);
// Both directions from one shared secret used as key and IV (the protocol-47 login).
void enable_encryption(PacketCodec& codec, const AesKey& secret);
void enable_inbound_encryption(PacketCodec& codec, const AesKey& key, const AesKey& iv);
void enable_outbound_encryption(PacketCodec& codec, const AesKey& key, const AesKey& iv);

// zlib stream (level 1) of first followed by second, into `out` (emptied first).
ProtocolResult<void> compress_two_slices(ByteView first, ByteView second, Bytes& out);
// Inflates one zlib stream to exactly declared_len bytes, never past declared_len + 1.
ProtocolResult<Bytes> decompress_exact_bounded(ByteView compressed, std::size_t declared_len,
                                               std::size_t limit);

// Broadcast frames, never encrypted; compression is on when threshold >= 0.
using SharedBytes = std::shared_ptr<const Bytes>;
ProtocolResult<SharedBytes> try_preframe_packet_with_limit(std::int32_t threshold,
                                                           std::size_t limit,
                                                           std::int32_t packet_id,
                                                           ByteView payload);
ProtocolResult<SharedBytes> try_preframe_packet(std::int32_t threshold, std::int32_t packet_id,
                                                ByteView payload);
// Empty bytes instead of an error.
SharedBytes preframe_packet(std::int32_t threshold, std::int32_t packet_id, ByteView payload);
// Appends to `out`; on failure `out` is cut back to its length before the call.
ProtocolResult<void> try_preframe_packet_into(std::int32_t threshold, std::int32_t packet_id,
                                              ByteView payload, Bytes& out);
ProtocolResult<void> try_preframe_packet_into_with_limit(std::int32_t threshold, std::size_t limit,
                                                         std::int32_t packet_id, ByteView payload,
                                                         Bytes& out);

}  // namespace orvane::protocol
