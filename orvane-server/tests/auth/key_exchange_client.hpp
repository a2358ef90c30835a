// A client of protocol 778 for tests that speaks the key-exchange login
// itself over a blocking loopback socket: frames without compression, and
// each direction's AES/CFB8 keyed on its own once the exchange says so.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::server::auth::testing {

using Frame = std::pair<std::int32_t, std::vector<std::uint8_t>>;

// Writes seven bits per byte, lowest group first, with the high bit set while more follow. 778 is
// 6 * 128 + 10, so it becomes 0x8A 0x06. Zero still yields one byte, because the loop tests at its
// end.
inline void put_varint(std::vector<std::uint8_t>& out, std::int32_t value) {
    // Unsigned, so that the right shift brings in zeros. A negative value then ends after five
    // bytes, where a sign-extending shift would never reach zero.
    auto v = static_cast<std::uint32_t>(value);
    do {
        std::uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        out.push_back(b);
    } while (v);
}
// The prefix counts bytes, not characters, which differ for text outside ASCII.
inline void put_string(std::vector<std::uint8_t>& out, std::string_view s) {
    put_varint(out, static_cast<std::int32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Reads the fields of a payload in order; `ok` turns false past its end.
struct FieldReader {
    // A reference, not a copy: the payload has to outlive the reader.
    const std::vector<std::uint8_t>& bytes;
    // Index of the next unread byte. Callers compare it with the payload's size to see whether
    // anything is left over.
    std::size_t at = 0;
    // Once false it stays false, so a caller can read several fields and check once at the end.
    bool ok = true;
    std::int32_t varint() {
        std::uint32_t v = 0;
        // Allows five bytes, with shifts 0 to 28. A fifth byte that still has its high bit set
        // makes the read fail.
        for (int shift = 0; shift < 35; shift += 7) {
            if (at >= bytes.size()) return ok = false, 0;
            const std::uint8_t b = bytes[at++];
            v |= std::uint32_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) return static_cast<std::int32_t>(v);
        }
        return ok = false, 0;
    }
    // The cursor moves only after the copy, so a take that fails leaves it where it was and
    // returns an empty vector.
    std::vector<std::uint8_t> take(std::size_t n) {
        if (at + n > bytes.size()) return ok = false, std::vector<std::uint8_t>{};
        std::vector<std::uint8_t> out(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return out;
    }
    std::vector<std::uint8_t> byte_array() { return take(static_cast<std::size_t>(varint())); }
    std::string string() {
        const auto b = byte_array();
        return std::string(b.begin(), b.end());
    }
    // Big-endian: each step moves the earlier bytes up by eight bits. With too few bytes left the
    // result is 0 and `ok` is false.
    std::int64_t i64() {
        std::uint64_t v = 0;
        for (auto b : take(8)) v = (v << 8) | b;
        return static_cast<std::int64_t>(v);
    }
};

// Owns the socket and one cipher context per direction. A null context means that direction is
// still plain, so a login starts unencrypted and switches each way when key_inbound() or
// key_outbound() is called between two frames.
class KeyExchangeClient {
public:
    // A failed connect does not throw; the caller has to ask connected() before relying on the
    // socket.
    explicit KeyExchangeClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval limit{20, 0};  // no read waits longer than the login's own bounds
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~KeyExchangeClient() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    KeyExchangeClient(const KeyExchangeClient&) = delete;
    KeyExchangeClient& operator=(const KeyExchangeClient&) = delete;

    bool connected() const { return connected_; }

    bool send(std::int32_t id, const std::vector<std::uint8_t>& payload) {
        std::vector<std::uint8_t> body;
        put_varint(body, id);
        body.insert(body.end(), payload.begin(), payload.end());
        std::vector<std::uint8_t> frame;
        // The length covers the id and the payload but not itself: id 3 with no payload goes out
        // as 01 03.
        put_varint(frame, static_cast<std::int32_t>(body.size()));
        frame.insert(frame.end(), body.begin(), body.end());
        // Encrypts in place, length prefix included. CFB8 gives one byte out for each byte in, and
        // the context carries its state on from frame to frame, so frames must be sent in the
        // order they were encrypted.
        if (out_) {
            int n = 0;
            EVP_EncryptUpdate(out_.get(), frame.data(), &n, frame.data(),
                              static_cast<int>(frame.size()));
        }
        // A partial write counts as failure. MSG_NOSIGNAL turns a closed peer into an error return
        // instead of a SIGPIPE that would end the test process.
        return ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(frame.size());
    }

    // One whole frame, read byte-exact so that nothing past it is read ahead.
    std::optional<Frame> read() {
        std::uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            if (shift >= 35) return std::nullopt;
            std::uint8_t b = 0;
            if (!read_exact(&b, 1)) return std::nullopt;
            length |= std::uint32_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) break;
        }
        // Checked before the buffer is allocated, so a garbled length cannot ask for more than 2
        // MiB.
        if (length > (1u << 21)) return std::nullopt;
        std::vector<std::uint8_t> body(length);
        if (!read_exact(body.data(), body.size())) return std::nullopt;
        FieldReader r{body};
        const std::int32_t id = r.varint();
        // A frame of length zero ends here, as it has no id to read.
        if (!r.ok) return std::nullopt;
        return Frame{id, std::vector<std::uint8_t>(body.begin() + static_cast<std::ptrdiff_t>(r.at),
                                                   body.end())};
    }

    // Affects the bytes received from now on, so it must be called between two frames. Key and IV
    // are 16 bytes each; the pointers carry no length to check.
    void key_inbound(const std::uint8_t* key, const std::uint8_t* iv) {
        in_.reset(EVP_CIPHER_CTX_new());
        EVP_DecryptInit_ex(in_.get(), EVP_aes_128_cfb8(), nullptr, key, iv);
    }
    void key_outbound(const std::uint8_t* key, const std::uint8_t* iv) {
        out_.reset(EVP_CIPHER_CTX_new());
        EVP_EncryptInit_ex(out_.get(), EVP_aes_128_cfb8(), nullptr, key, iv);
    }

private:
    // recv may return fewer bytes than asked for, hence the loop. A closed connection, an error
    // and the receive time-out all give false.
    bool read_exact(std::uint8_t* to, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::recv(fd_, to + got, n - got, 0);
            if (r <= 0) return false;
            got += static_cast<std::size_t>(r);
        }
        // Runs once all n bytes are there, so the cipher state advances by exactly the bytes
        // handed out.
        if (in_) {
            int len = 0;
            EVP_DecryptUpdate(in_.get(), to, &len, to, static_cast<int>(n));
        }
        return true;
    }

    struct CtxFree {
        void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    };
    int fd_ = -1;
    bool connected_ = false;
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> in_;
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> out_;
};

}  // namespace orvane::server::auth::testing
