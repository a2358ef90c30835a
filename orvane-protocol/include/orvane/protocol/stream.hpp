// MinecraftStream: one client connection's transport, read buffer,
// pending-write buffer and frame codec, on standalone Asio coroutines.
// The stream never flushes or times out on its own; the connection task
// wraps each awaited operation in its own timeout and decides when to flush.
#pragma once

#include <cerrno>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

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
        if (!non_blocking_) set_non_blocking();
        left_nothing_ = false;
#if defined(TCP_CM_INQ)
        if (queue_told_) return read_telling_queue(buf);
#endif
        std::error_code ec;
        const std::size_t n = socket_.read_some(asio::buffer(buf.data(), buf.size()), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) return std::nullopt;
        if (ec == asio::error::eof) return std::size_t{0};
        if (ec) return std::unexpected(ec.message());
        return n;
    }

    // The last try_read_some took bytes, and the kernel said that nothing was
    // queued behind them: no bytes, and no close either (a close counts as
    // queued), so a read straight after would block.
    bool left_nothing() const { return left_nothing_; }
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
#if defined(TCP_CM_INQ)
        // The kernel then tells with each read how much is still queued.
        const int on = 1;
        queue_told_ = non_blocking_ && ::setsockopt(socket_.native_handle(), IPPROTO_TCP, TCP_INQ,
                                                    &on, sizeof on) == 0;
#endif
    }

#if defined(TCP_CM_INQ)
    std::optional<TransportResult> read_telling_queue(std::span<std::uint8_t> buf) {
        iovec iov{buf.data(), buf.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = 0;
        do {
            n = ::recvmsg(socket_.native_handle(), &msg, 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
            return std::unexpected(std::error_code(errno, std::system_category()).message());
        }
        int queued = 1;  // untold: maybe more
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == IPPROTO_TCP && c->cmsg_type == TCP_CM_INQ)
                std::memcpy(&queued, CMSG_DATA(c), sizeof queued);
        left_nothing_ = n > 0 && queued == 0;
        return static_cast<std::size_t>(n);
    }
#endif

    bool non_blocking_ = false;
    bool queue_told_ = false;
    bool left_nothing_ = false;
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
                if constexpr (requires { transport_.left_nothing(); })
                    read_drained_ = transport_.left_nothing();
                decrypt_in_place(codec, space.first(**n));
                read_buf_.commit(**n);
            } else {
                return false;
            }
        }
    }

    // The last try_read_raw_packet read the transport, and the transport
    // told that nothing, not even the peer's close, was left behind what it
    // read: a read straight after would block. A read that only came back
    // short of its room does not tell that. Transports that cannot tell
    // always give false.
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
