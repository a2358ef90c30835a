// gzip and zlib framing: one-shot compression of the named-root document, and
// streaming decompression behind a limit so that a small hostile input cannot
// make the reader hold more than the limit of decompressed data.
#include <algorithm>
#include <memory>
#include <optional>

#include <libdeflate.h>
#include <zlib.h>

#include "io/internal.hpp"

namespace orvane::nbt {

namespace {

constexpr std::size_t window_size = 32 * 1024;
constexpr int compression_level = 6;

enum class Framing { Gzip, Zlib };

// ---- compression ----

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

NbtResult<std::vector<std::uint8_t>> compress(Framing framing, std::string_view root_name,
                                              const NbtCompound& root) {
    auto plain = to_bytes(root_name, root);
    if (!plain) return plain;
    // One compressor per thread: allocating one costs far more than small documents.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(compression_level));
    if (!compressor)
        return std::unexpected(NbtError::io({IoFailure::Kind::Other, "out of memory"}));
    const std::size_t bound = framing == Framing::Gzip
                                  ? libdeflate_gzip_compress_bound(compressor.get(), plain->size())
                                  : libdeflate_zlib_compress_bound(compressor.get(), plain->size());
    std::vector<std::uint8_t> out(bound);
    const std::size_t n = framing == Framing::Gzip
                              ? libdeflate_gzip_compress(compressor.get(), plain->data(),
                                                         plain->size(), out.data(), out.size())
                              : libdeflate_zlib_compress(compressor.get(), plain->data(),
                                                         plain->size(), out.data(), out.size());
    if (n == 0)
        return std::unexpected(NbtError::io({IoFailure::Kind::Other, "compression failed"}));
    out.resize(n);
    return out;
}

// ---- decompression ----

// zlib's inflate over an in-memory input, fed a window at a time.
class Inflater {
public:
    Inflater(std::span<const std::uint8_t> input, Framing framing) : input_(input) {
        // 16 + MAX_WBITS selects the gzip header and trailer.
        ok_ = inflateInit2(&zs_, framing == Framing::Gzip ? 16 + MAX_WBITS : MAX_WBITS) == Z_OK;
    }
    ~Inflater() {
        if (ok_) inflateEnd(&zs_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Up to n bytes; 0 means the end of the data (stream end or input exhausted).
    std::expected<std::size_t, IoFailure> read(std::uint8_t* out, std::size_t n) {
        if (!ok_)
            return std::unexpected(
                IoFailure{IoFailure::Kind::Other, "failed to set up decompressor"});
        if (pending_) return std::unexpected(*pending_);
        if (ended_ || n == 0) return 0;
        zs_.next_out = out;
        zs_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, window_size * 16));
        const uInt asked = zs_.avail_out;
        for (;;) {
            if (zs_.avail_in == 0 && fed_ < input_.size()) {
                const std::size_t k = std::min(window_size, input_.size() - fed_);
                zs_.next_in = const_cast<Bytef*>(input_.data() + fed_);
                zs_.avail_in = static_cast<uInt>(k);
                fed_ += k;
            }
            const int ret = inflate(&zs_, Z_NO_FLUSH);
            const std::size_t produced = asked - zs_.avail_out;
            if (ret == Z_STREAM_END) {
                ended_ = true;
                return produced;
            }
            if (ret == Z_OK) {
                if (produced > 0) return produced;
                continue;
            }
            if (ret == Z_BUF_ERROR) {
                if (produced > 0) return produced;
                if (zs_.avail_in == 0 && fed_ < input_.size()) continue;
                if (zs_.avail_in == 0) {
                    ended_ = true;  // the compressed input stops short
                    return 0;
                }
                pending_ = IoFailure{IoFailure::Kind::InvalidData, "corrupt deflate stream"};
                return std::unexpected(*pending_);
            }
            // Bytes inflated before the fault are delivered first; the fault
            // surfaces only if more is asked (a bad trailer after the root is
            // never seen).
            pending_ = IoFailure{IoFailure::Kind::InvalidData,
                                 zs_.msg ? zs_.msg : "corrupt deflate stream"};
            if (produced > 0) return produced;
            return std::unexpected(*pending_);
        }
    }

private:
    std::span<const std::uint8_t> input_;
    std::size_t fed_ = 0;
    z_stream zs_{};
    bool ok_ = false;
    bool ended_ = false;
    std::optional<IoFailure> pending_;
};

// Passes on at most `limit` decompressed bytes; data found beyond it sets
// `exceeded` and fails the read.
struct BoundedReader {
    Inflater& inner;
    std::uint64_t limit;
    std::uint64_t passed = 0;  // invariant: passed <= limit
    bool exceeded = false;

    std::expected<std::size_t, IoFailure> read(std::uint8_t* out, std::size_t n) {
        if (n == 0) return 0;
        if (passed < limit) {
            const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, limit - passed));
            auto got = inner.read(out, k);
            if (got) passed += *got;
            return got;
        }
        std::uint8_t probe;
        auto got = inner.read(&probe, 1);
        if (!got) return got;
        if (*got == 0) return 0;  // data ending exactly at the limit is accepted
        exceeded = true;
        return std::unexpected(
            IoFailure{IoFailure::Kind::InvalidData, "decompressed NBT exceeds limit"});
    }
};

class BoundedSource final : public ByteSource {
public:
    explicit BoundedSource(BoundedReader& reader) : reader_(reader), window_(window_size) {}

protected:
    std::expected<void, IoFailure> read_slow(std::uint8_t* out, std::size_t n) override {
        const auto have = static_cast<std::size_t>(end_ - cur_);
        if (have) std::memcpy(out, cur_, have);
        out += have;
        n -= have;
        cur_ = end_;
        while (n > 0) {
            auto got = reader_.read(window_.data(), window_.size());
            if (!got) return std::unexpected(std::move(got.error()));
            if (*got == 0)
                return std::unexpected(
                    IoFailure{IoFailure::Kind::EndOfData, "unexpected end of file"});
            const std::size_t k = std::min(n, *got);
            std::memcpy(out, window_.data(), k);
            out += k;
            n -= k;
            cur_ = window_.data() + k;
            end_ = window_.data() + *got;
        }
        return {};
    }

private:
    BoundedReader& reader_;
    std::vector<std::uint8_t> window_;
};

// One-shot inflate into a buffer of a plausible size (never above the limit).
// Succeeds only for a whole, valid stream whose output fits; then the result
// of reading it equals that of the streaming path. Anything else: nullopt.
struct Inflated {
    std::unique_ptr<std::uint8_t[]> data;  // left uninitialised past `size`
    std::size_t size = 0;
};

std::optional<Inflated> inflate_whole(Framing framing, std::span<const std::uint8_t> bytes,
                                      std::uint64_t limit) {
    constexpr std::uint64_t ratio = 32;
    const std::uint64_t guess = std::min<std::uint64_t>(limit, bytes.size() * ratio + 4096);
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(
        libdeflate_alloc_decompressor());
    if (!d) return std::nullopt;
    const auto cap = static_cast<std::size_t>(guess);
    Inflated out{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[cap ? cap : 1]), 0};
    const libdeflate_result res =
        framing == Framing::Gzip ? libdeflate_gzip_decompress(d.get(), bytes.data(), bytes.size(),
                                                              out.data.get(), cap, &out.size)
                                 : libdeflate_zlib_decompress(d.get(), bytes.data(), bytes.size(),
                                                              out.data.get(), cap, &out.size);
    if (res != LIBDEFLATE_SUCCESS) return std::nullopt;
    return out;
}

NbtResult<NamedCompound> decompress_read(Framing framing, std::span<const std::uint8_t> bytes,
                                         std::uint64_t limit, std::uint64_t byte_budget,
                                         std::uint64_t node_budget) {
    if (auto whole = inflate_whole(framing, bytes, limit)) {
        NbtCursor cursor{std::span<const std::uint8_t>(whole->data.get(), whole->size), 0};
        CursorSource source(cursor);
        NbtReadBudget budget{byte_budget, node_budget};
        return detail::read_root(source, true, budget);
    }
    // Streaming, so that a stream beyond the limit is refused without
    // holding more than the limit, and a stream read only up to its root.
    Inflater inflater(bytes, framing);
    BoundedReader bounded{inflater, limit};
    BoundedSource source(bounded);
    NbtReadBudget budget{byte_budget, node_budget};
    auto r = detail::read_root(source, true, budget);
    if (!r && bounded.exceeded) return std::unexpected(NbtError::decompressed_too_large(limit));
    return r;
}

}  // namespace

NbtResult<std::vector<std::uint8_t>> to_gzip_bytes(std::string_view root_name,
                                                   const NbtCompound& root) {
    return compress(Framing::Gzip, root_name, root);
}

NbtResult<std::vector<std::uint8_t>> to_zlib_bytes(std::string_view root_name,
                                                   const NbtCompound& root) {
    return compress(Framing::Zlib, root_name, root);
}

NbtResult<NamedCompound> from_gzip_bytes_with_budget(std::span<const std::uint8_t> bytes,
                                                     std::uint64_t limit, std::uint64_t byte_budget,
                                                     std::uint64_t node_budget) {
    return decompress_read(Framing::Gzip, bytes, limit, byte_budget, node_budget);
}

NbtResult<NamedCompound> from_gzip_bytes_with_limit(std::span<const std::uint8_t> bytes,
                                                    std::uint64_t limit) {
    return from_gzip_bytes_with_budget(bytes, limit, default_byte_budget, default_node_budget);
}

NbtResult<NamedCompound> from_gzip_bytes(std::span<const std::uint8_t> bytes) {
    return from_gzip_bytes_with_limit(bytes, default_decompressed_limit);
}

NbtResult<NamedCompound> from_zlib_bytes_with_budget(std::span<const std::uint8_t> bytes,
                                                     std::uint64_t limit, std::uint64_t byte_budget,
                                                     std::uint64_t node_budget) {
    return decompress_read(Framing::Zlib, bytes, limit, byte_budget, node_budget);
}

NbtResult<NamedCompound> from_zlib_bytes_with_limit(std::span<const std::uint8_t> bytes,
                                                    std::uint64_t limit) {
    return from_zlib_bytes_with_budget(bytes, limit, default_byte_budget, default_node_budget);
}

NbtResult<NamedCompound> from_zlib_bytes(std::span<const std::uint8_t> bytes) {
    return from_zlib_bytes_with_limit(bytes, default_decompressed_limit);
}

}  // namespace orvane::nbt
