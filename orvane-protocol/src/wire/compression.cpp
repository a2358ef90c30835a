// zlib compression and bounded inflation on per-thread stream states, so no
// connection owns a compressor and no lock is taken.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "orvane/protocol/codec.hpp"

namespace orvane::protocol {

namespace {

struct Deflater {
    z_stream zs{};
    Deflater() {
        if (deflateInit(&zs, 1) != Z_OK) std::abort();
    }
    ~Deflater() { deflateEnd(&zs); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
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

std::string zlib_message(const z_stream& zs, int code) {
    if (zs.msg != nullptr) return zs.msg;
    switch (code) {
        case Z_DATA_ERROR: return "corrupt deflate stream";
        case Z_MEM_ERROR: return "out of memory in zlib";
        case Z_NEED_DICT: return "zlib stream needs a preset dictionary";
        case Z_STREAM_ERROR: return "zlib stream state error";
        default: return fmt::format("zlib error {}", code);
    }
}

}  // namespace

ProtocolResult<void> compress_two_slices(ByteView first, ByteView second, Bytes& out) {
    out.clear();
    const std::size_t total = first.size() + second.size();
    out.reserve(std::min<std::size_t>(std::max<std::size_t>(total, 64), 65536));
    z_stream& zs = TLS_COMPRESS.zs;
    if (deflateReset(&zs) != Z_OK) return fail(ProtocolError::Io{"failed to reset deflate stream"});

    std::size_t used = 0;
    auto ensure_room = [&] {
        if (out.size() - used < 256) out.resize(std::max(out.size() * 2, used + 4096));
    };
    auto run = [&](ByteView input, int flush) -> ProtocolResult<void> {
        zs.next_in = const_cast<Bytef*>(input.data());
        zs.avail_in = static_cast<uInt>(input.size());
        while (true) {
            ensure_room();
            zs.next_out = out.data() + used;
            zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - used, 1u << 30));
            const uInt before = zs.avail_out;
            const int rc = deflate(&zs, flush);
            used += before - zs.avail_out;
            if (rc == Z_STREAM_END) return {};
            if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(ProtocolError::Io{zlib_message(zs, rc)});
            if (flush == Z_NO_FLUSH && zs.avail_in == 0) return {};
        }
    };
    // Input above 4 GiB is refused by the frame limits long before here.
    if (auto ok = run(first, Z_NO_FLUSH); !ok) return ok;
    if (auto ok = run(second, Z_NO_FLUSH); !ok) return ok;
    if (auto ok = run(ByteView{}, Z_FINISH); !ok) return ok;
    out.resize(used);
    return {};
}

ProtocolResult<Bytes> decompress_exact_bounded(ByteView compressed, std::size_t declared_len, std::size_t limit) {
    if (declared_len > limit) return fail(ProtocolError::DecompressedTooLarge{declared_len, limit});
    // One byte past the declared size is enough to see that a stream is too long.
    const std::size_t cap = declared_len + 1;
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
    if (out.size() > limit) return fail(ProtocolError::DecompressedTooLarge{out.size(), limit});
    if (out.size() != declared_len)
        return fail(ProtocolError::InvalidFrame{
            fmt::format("decompressed length {} does not match header data_length {}", out.size(), declared_len)});
    return out;
}

}  // namespace orvane::protocol
