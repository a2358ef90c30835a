// Packet compression and bounded inflation on per-thread states, so no
// connection owns a compressor and no lock is taken. Compressing a packet is
// one-shot and runs on libdeflate (level 1, zlib framing), about twice as fast
// as zlib here; inflation is zlib's bounded streaming, with libdeflate taking
// small packets whose output room is reserved anyway.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "orvane/protocol/codec.hpp"

namespace orvane::protocol {

namespace {

struct Deflater {
    libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    Deflater() {
        if (c == nullptr) std::abort();
    }
    ~Deflater() { libdeflate_free_compressor(c); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

struct OneShotInflater {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    OneShotInflater() {
        if (d == nullptr) std::abort();
    }
    ~OneShotInflater() { libdeflate_free_decompressor(d); }
    OneShotInflater(const OneShotInflater&) = delete;
    OneShotInflater& operator=(const OneShotInflater&) = delete;
};

struct Inflater {
    z_stream zs{};
    Inflater() {
        if (inflateInit(&zs) != Z_OK) std::abort();
    }
    ~Inflater() { inflateEnd(&zs); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

// Created on a thread's first use and kept for the thread's life; borrowed
// only inside one call, never across a suspension point.
thread_local Deflater TLS_COMPRESS;
thread_local Inflater TLS_DECOMPRESS;
thread_local OneShotInflater TLS_DECOMPRESS_SMALL;
// Joins the packet id and payload for the one-shot compressor.
thread_local Bytes TLS_JOIN;

constexpr std::size_t kOneShotInflateMax = 65536;
constexpr std::size_t kJoinTrimAbove = 262144;

std::string zlib_message(const z_stream& zs, int code) {
    if (zs.msg != nullptr) return zs.msg;
    switch (code) {
        case Z_DATA_ERROR:
            return "corrupt deflate stream";
        case Z_MEM_ERROR:
            return "out of memory in zlib";
        case Z_NEED_DICT:
            return "zlib stream needs a preset dictionary";
        case Z_STREAM_ERROR:
            return "zlib stream state error";
        default:
            return fmt::format("zlib error {}", code);
    }
}

}  // namespace

ProtocolResult<void> compress_two_slices(ByteView first, ByteView second, Bytes& out) {
    out.clear();
    ByteView input = first;
    if (first.empty()) {
        input = second;
    } else if (!second.empty()) {
        TLS_JOIN.clear();
        TLS_JOIN.reserve(first.size() + second.size());
        TLS_JOIN.insert(TLS_JOIN.end(), first.begin(), first.end());
        TLS_JOIN.insert(TLS_JOIN.end(), second.begin(), second.end());
        input = TLS_JOIN;
    }
    libdeflate_compressor* c = TLS_COMPRESS.c;
    out.resize(libdeflate_zlib_compress_bound(c, input.size()));
    const std::size_t n =
        libdeflate_zlib_compress(c, input.data(), input.size(), out.data(), out.size());
    if (TLS_JOIN.capacity() > kJoinTrimAbove) Bytes().swap(TLS_JOIN);
    if (n == 0) {
        out.clear();
        return fail(ProtocolError::Io{"deflate output exceeded its bound"});
    }
    out.resize(n);
    return {};
}

namespace {

ProtocolResult<Bytes> check_inflated(Bytes out, std::size_t declared_len, std::size_t limit) {
    if (out.size() > limit) return fail(ProtocolError::DecompressedTooLarge{out.size(), limit});
    if (out.size() != declared_len)
        return fail(ProtocolError::InvalidFrame{
            fmt::format("decompressed length {} does not match header data_length {}", out.size(),
                        declared_len)});
    return out;
}

}  // namespace

ProtocolResult<Bytes> decompress_exact_bounded(ByteView compressed, std::size_t declared_len,
                                               std::size_t limit) {
    if (declared_len > limit) return fail(ProtocolError::DecompressedTooLarge{declared_len, limit});
    // One byte past the declared size is enough to see that a stream is too long.
    const std::size_t cap = declared_len + 1;
    if (cap <= kOneShotInflateMax) {
        Bytes out(cap);
        std::size_t in_used = 0;
        std::size_t produced = 0;
        const auto rc =
            libdeflate_zlib_decompress_ex(TLS_DECOMPRESS_SMALL.d, compressed.data(),
                                          compressed.size(), out.data(), cap, &in_used, &produced);
        if (rc == LIBDEFLATE_SUCCESS || rc == LIBDEFLATE_INSUFFICIENT_SPACE) {
            out.resize(rc == LIBDEFLATE_SUCCESS ? produced : cap);
            return check_inflated(std::move(out), declared_len, limit);
        }
        // Bad data: the streaming inflater below words the failure.
    }
    Bytes out;
    out.reserve(std::min<std::size_t>(declared_len, 65536));
    z_stream& zs = TLS_DECOMPRESS.zs;
    if (inflateReset(&zs) != Z_OK) return fail(ProtocolError::Io{"failed to reset inflate stream"});
    zs.next_in = const_cast<Bytef*>(compressed.data());
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), 1u << 30));
    std::uint8_t scratch[8192];
    while (out.size() < cap) {
        const std::size_t room = std::min<std::size_t>(cap - out.size(), sizeof scratch);
        zs.next_out = scratch;
        zs.avail_out = static_cast<uInt>(room);
        const uInt in_before = zs.avail_in;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t produced = room - zs.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            return fail(ProtocolError::Io{zlib_message(zs, rc)});
        out.insert(out.end(), scratch, scratch + produced);
        if (rc == Z_STREAM_END) break;
        if (produced == 0 && zs.avail_in == in_before)
            return fail(ProtocolError::Io{"truncated or corrupt zlib packet stream"});
    }
    return check_inflated(std::move(out), declared_len, limit);
}

}  // namespace orvane::protocol
