// MinecraftStream: one client connection's transport, read buffer,
// pending-write buffer and frame codec, on standalone Asio coroutines.
// The stream never flushes or times out on its own; the connection task
// wraps each awaited operation in its own timeout and decides when to flush.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/error.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/writer.hpp"

namespace orvane::protocol {

// Bytes moved, 0 meaning the peer closed the connection (reads) or accepted
// nothing (writes); or the transport's error text.
using TransportResult = std::expected<std::size_t, std::string>;

template <class T>
concept ByteTransport = requires(T& t, std::span<std::uint8_t> in, ByteView out) {
    { t.read_some(in) } -> std::same_as<asio::awaitable<TransportResult>>;
    { t.write_some(out) } -> std::same_as<asio::awaitable<TransportResult>>;
};

// The accepted TCP connection.
class TcpTransport {
public:
    TcpTransport(asio::ip::tcp::socket socket)
        : socket_(std::move(socket)) {}  // NOLINT: implicit by design

    asio::awaitable<TransportResult> read_some(std::span<std::uint8_t> buf) {
        std::error_code ec;
        const std::size_t n = co_await socket_.async_read_some(
            asio::buffer(buf.data(), buf.size()), asio::redirect_error(asio::use_awaitable, ec));
        if (ec == asio::error::eof) co_return std::size_t{0};
        if (ec) co_return std::unexpected(ec.message());
        co_return n;
    }

    asio::awaitable<TransportResult> write_some(ByteView buf) {
        std::error_code ec;
        const std::size_t n = co_await socket_.async_write_some(
            asio::buffer(buf.data(), buf.size()), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return std::unexpected(ec.message());
        co_return n;
    }

    // Without waiting (the socket is switched to non-blocking mode): none when
    // the call would block.
    std::optional<TransportResult> try_read_some(std::span<std::uint8_t> buf) {
        std::error_code ec;
        if (!non_blocking_) set_non_blocking();
        const std::size_t n = socket_.read_some(asio::buffer(buf.data(), buf.size()), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) return std::nullopt;
        if (ec == asio::error::eof) return std::size_t{0};
        if (ec) return std::unexpected(ec.message());
        return n;
    }
    std::optional<TransportResult> try_write_some(ByteView buf) {
        std::error_code ec;
        if (!non_blocking_) set_non_blocking();
        const std::size_t n = socket_.write_some(asio::buffer(buf.data(), buf.size()), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) return std::nullopt;
        if (ec) return std::unexpected(ec.message());
        return n;
    }

    asio::ip::tcp::socket& socket() { return socket_; }

private:
    void set_non_blocking() {
        std::error_code ec;
        socket_.non_blocking(true, ec);
        non_blocking_ = !ec;
    }
    bool non_blocking_ = false;
    asio::ip::tcp::socket socket_;
};

inline constexpr std::size_t kReadBufInitial = 4096;
inline constexpr std::size_t kReadBufTrimAbove = 16384;
inline constexpr std::size_t kWriteBufTrimAbove = 32768;
inline constexpr std::size_t kWriteBufTrimTo = 8192;

template <ByteTransport Transport>
class BasicMinecraftStream {
public:
    explicit BasicMinecraftStream(Transport transport)
        : read_buf_(kReadBufInitial), transport_(std::move(transport)) {}

    // Public settings: the connection task sets compression and size limits directly.
    PacketCodec codec;

    Transport& transport() { return transport_; }
    std::size_t pending_write_bytes() const { return write_buf_.size(); }
    std::size_t buffered_read_bytes() const { return read_buf_.size(); }

    // The next (packet id, payload); UnexpectedEof when the peer closes first.
    asio::awaitable<ProtocolResult<RawPacket>> read_raw_packet() {
        for (;;) {
            auto frame = try_decode_frame(codec, read_buf_);
            if (!frame) co_return fail(std::move(frame.error()));
            if (frame->has_value()) {
                if (read_buf_.empty() && read_buf_.capacity() > kReadBufTrimAbove)
                    read_buf_.reset(kReadBufInitial);
                co_return std::move(**frame);
            }
            auto space = read_buf_.free_space(64);
            auto n = co_await transport_.read_some(space);
            // Received bytes are decrypted and committed before the next suspension,
            // so an abandoned read leaves the buffer consistent.
            if (!n) co_return fail(ProtocolError::Io{std::move(n.error())});
            if (*n == 0) co_return fail(ProtocolError::UnexpectedEof{});
            decrypt_in_place(codec, space.first(*n));
            read_buf_.commit(*n);
        }
    }

    // The next frame without waiting: one already buffered, or one completed
    // by what the transport holds right now; none when that is not enough.
    // Transports that cannot read without waiting always give none, and so
    // does a call told not to read (`from_transport` false) past the buffer.
    ProtocolResult<std::optional<RawPacket>> try_read_raw_packet(bool from_transport = true) {
        RawPacket packet;
        auto got = try_read_raw_packet_into(packet, from_transport);
        if (!got) return fail(std::move(got.error()));
        if (!*got) return std::optional<RawPacket>{};
        return std::optional<RawPacket>(std::move(packet));
    }

    // The same into `out`, whose payload keeps its allocation from one frame
    // to the next: true when a frame was read.
    ProtocolResult<bool> try_read_raw_packet_into(RawPacket& out, bool from_transport = true) {
        read_drained_ = false;
        for (;;) {
            auto got = try_decode_frame_into(codec, read_buf_, out);
            if (!got) return fail(std::move(got.error()));
            if (*got) {
                if (read_buf_.empty() && read_buf_.capacity() > kReadBufTrimAbove)
                    read_buf_.reset(kReadBufInitial);
                return true;
            }
            if (!from_transport) return false;
            if constexpr (requires(std::span<std::uint8_t> b) { transport_.try_read_some(b); }) {
                auto space = read_buf_.free_space(64);
                auto n = transport_.try_read_some(space);
                if (!n) return false;
                if (!*n) return fail(ProtocolError::Io{std::move(n->error())});
                if (**n == 0) return fail(ProtocolError::UnexpectedEof{});
                read_drained_ = **n < space.size();
                decrypt_in_place(codec, space.first(**n));
                read_buf_.commit(**n);
            } else {
                return false;
            }
        }
    }

    // The last try_read_raw_packet read the transport and got less than it
    // had room for: the transport held nothing more at that moment, so a read
    // straight after would find nothing.
    bool read_drained() const { return read_drained_; }

    template <PacketDecode T>
    asio::awaitable<ProtocolResult<T>> read_packet() {
        auto raw = co_await read_raw_packet();
        if (!raw) co_return fail(std::move(raw.error()));
        PacketReader reader(raw->payload);
        co_return T::decode(raw->id, reader);
    }

    // Sends earlier pending bytes first, then this frame, and flushes.
    asio::awaitable<ProtocolResult<void>> write_raw_packet(std::int32_t packet_id,
                                                           ByteView payload) {
        if (!write_buf_.empty()) {
            auto ok = co_await flush_pending_writes();
            if (!ok) co_return ok;
        }
        if (auto ok = encode_frame_into(codec, packet_id, payload, write_buf_); !ok) co_return ok;
        co_return co_await flush_pending_writes();
    }

    template <PacketEncode P>
    asio::awaitable<ProtocolResult<void>> write_packet(const P& packet) {
        const Bytes payload = encode_payload(packet);
        co_return co_await write_raw_packet(packet.packet_id(), payload);
    }

    asio::awaitable<ProtocolResult<void>> flush_pending_writes() {
        while (!write_buf_.empty()) {
            // A write the socket takes at once needs no suspension.
            if constexpr (requires(ByteView b) { transport_.try_write_some(b); }) {
                if (auto now = transport_.try_write_some(ByteView(write_buf_));
                    now && *now && **now) {
                    write_buf_.erase(write_buf_.begin(),
                                     write_buf_.begin() + static_cast<std::ptrdiff_t>(**now));
                    continue;
                }
            }
            auto n = co_await transport_.write_some(ByteView(write_buf_));
            if (!n) co_return fail(ProtocolError::Io{std::move(n.error())});
            if (*n == 0)
                co_return fail(
                    ProtocolError::Io{"failed to write buffered packet bytes to transport"});
            write_buf_.erase(write_buf_.begin(),
                             write_buf_.begin() + static_cast<std::ptrdiff_t>(*n));
        }
        if (write_buf_.capacity() > kWriteBufTrimAbove) {
            Bytes fresh;
            fresh.reserve(kWriteBufTrimTo);
            write_buf_.swap(fresh);
        }
        co_return ProtocolResult<void>{};
    }

    // Writes what the transport takes without waiting; true once nothing is
    // left pending. Transports that cannot write without waiting write nothing.
    ProtocolResult<bool> try_flush_pending_writes() {
        if constexpr (requires(ByteView b) { transport_.try_write_some(b); }) {
            while (!write_buf_.empty()) {
                auto n = transport_.try_write_some(ByteView(write_buf_));
                if (!n) return false;
                if (!*n) return fail(ProtocolError::Io{std::move(n->error())});
                if (**n == 0) return false;
                write_buf_.erase(write_buf_.begin(),
                                 write_buf_.begin() + static_cast<std::ptrdiff_t>(**n));
            }
            if (write_buf_.capacity() > kWriteBufTrimAbove) {
                Bytes fresh;
                fresh.reserve(kWriteBufTrimTo);
                write_buf_.swap(fresh);
            }
            return true;
        } else {
            return write_buf_.empty();
        }
    }

    // Frames into the pending-write buffer; nothing is appended on error.
    ProtocolResult<void> buffer_raw_packet(std::int32_t packet_id, ByteView payload) {
        return encode_frame_into(codec, packet_id, payload, write_buf_);
    }

    // Appends bytes framed elsewhere and encrypts exactly those.
    void buffer_preframed(ByteView bytes) {
        if (bytes.empty()) return;
        const std::size_t start = write_buf_.size();
        write_buf_.insert(write_buf_.end(), bytes.begin(), bytes.end());
        encrypt_in_place(codec, std::span<std::uint8_t>(write_buf_).subspan(start));
    }
    void buffer_preframed(const SharedBytes& bytes) {
        if (bytes) buffer_preframed(ByteView(*bytes));
    }

    // Both directions from the shared secret; bytes already buffered were
    // sent encrypted by the peer and are decrypted now.
    void enable_encryption(const AesKey& secret) {
        enable_encryption_with_keys(codec, secret, secret, secret, secret);
        decrypt_in_place(codec, read_buf_.view_mut());
    }
    void enable_inbound_encryption(const AesKey& key, const AesKey& iv) {
        protocol::enable_inbound_encryption(codec, key, iv);
        decrypt_in_place(codec, read_buf_.view_mut());
    }
    void enable_outbound_encryption(const AesKey& key, const AesKey& iv) {
        protocol::enable_outbound_encryption(codec, key, iv);
    }

private:
    FrameBuffer read_buf_;  // received, decrypted exactly once, not yet decoded
    Bytes write_buf_;       // framed, encrypted exactly once, not yet written
    Transport transport_;
    bool read_drained_ = false;
};

using MinecraftStream = BasicMinecraftStream<TcpTransport>;

}  // namespace orvane::protocol
