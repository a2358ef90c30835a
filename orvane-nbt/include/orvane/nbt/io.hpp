// The NBT byte form: big-endian payloads with Modified UTF-8 strings, the
// named root of documents and the nameless network root, gzip and zlib
// framing, and budgeted readers that refuse hostile lengths before
// allocating for them. Every failure is an NbtError value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "orvane/common/mutf8.hpp"
#include "orvane/nbt/tag.hpp"

namespace orvane::nbt {

// ---- limits -------------------------------------------------------------

inline constexpr std::size_t max_depth = 512;
inline constexpr std::size_t work_buffer_size = 4096;
inline constexpr std::size_t max_string_length = 65535;

inline constexpr std::uint64_t default_byte_budget = 67'108'864;  // from_bytes, compressed readers
inline constexpr std::uint64_t default_node_budget = 2'000'000;
inline constexpr std::uint64_t default_decompressed_limit = 16'777'216;  // from_gzip/zlib_bytes
inline constexpr std::uint64_t network_byte_budget = 8'388'608;          // from_network_bytes
inline constexpr std::uint64_t network_node_budget = 131'072;

// What each read charges against the budget.
inline constexpr std::uint64_t root_charge = 88;
inline constexpr std::uint64_t entry_charge = 120;
inline constexpr std::uint64_t list_element_charge = 32;

// ---- errors -------------------------------------------------------------

// The failure of a byte source or sink.
struct IoFailure {
    enum class Kind : std::uint8_t { EndOfData, InvalidData, Other };
    Kind kind = Kind::Other;
    std::string message;

    friend bool operator==(const IoFailure&, const IoFailure&) = default;
};

enum class NbtErrorKind : std::uint8_t {
    Io,
    UnexpectedEof,
    InvalidTagId,
    ExpectedRootCompound,
    UnexpectedEndTag,
    InvalidModifiedUtf8,
    StringTooLong,
    NegativeLength,
    LengthTooLarge,
    MaxDepthExceeded,
    HeterogeneousList,
    EndTagInList,
    DecompressedTooLarge,
    BudgetExceeded,
};

class NbtError {
public:
    static NbtError io(IoFailure cause);
    static NbtError unexpected_eof() { return NbtError(NbtErrorKind::UnexpectedEof); }
    static NbtError invalid_tag_id(std::uint8_t id) {
        return NbtError(NbtErrorKind::InvalidTagId, id);
    }
    static NbtError expected_root_compound(std::uint8_t id) {
        return NbtError(NbtErrorKind::ExpectedRootCompound, id);
    }
    static NbtError unexpected_end_tag() { return NbtError(NbtErrorKind::UnexpectedEndTag); }
    static NbtError invalid_modified_utf8(std::string message);
    static NbtError string_too_long(std::size_t length) {
        return NbtError(NbtErrorKind::StringTooLong, static_cast<std::int64_t>(length));
    }
    static NbtError negative_length(std::int32_t count) {
        return NbtError(NbtErrorKind::NegativeLength, count);
    }
    static NbtError length_too_large(std::size_t count) {
        return NbtError(NbtErrorKind::LengthTooLarge, static_cast<std::int64_t>(count));
    }
    static NbtError max_depth_exceeded() {
        return NbtError(NbtErrorKind::MaxDepthExceeded, static_cast<std::int64_t>(max_depth));
    }
    static NbtError heterogeneous_list() { return NbtError(NbtErrorKind::HeterogeneousList); }
    static NbtError end_tag_in_list() { return NbtError(NbtErrorKind::EndTagInList); }
    static NbtError decompressed_too_large(std::uint64_t limit) {
        return NbtError(NbtErrorKind::DecompressedTooLarge, static_cast<std::int64_t>(limit));
    }
    static NbtError budget_exceeded() { return NbtError(NbtErrorKind::BudgetExceeded); }

    NbtErrorKind kind() const { return kind_; }
    // The number carried: tag byte, length, count or limit (0 for kinds without one).
    std::int64_t value() const { return value_; }
    // The decoder's message (InvalidModifiedUtf8) or the failure's text (Io).
    const std::string& detail() const { return detail_; }
    // The underlying failure; only Io has one.
    const IoFailure* cause() const { return kind_ == NbtErrorKind::Io ? &cause_ : nullptr; }
    // The display text.
    std::string message() const;

    friend bool operator==(const NbtError&, const NbtError&) = default;

private:
    explicit NbtError(NbtErrorKind kind, std::int64_t value = 0) : kind_(kind), value_(value) {}

    NbtErrorKind kind_;
    std::int64_t value_ = 0;
    std::string detail_;
    IoFailure cause_;
};

template <class T>
using NbtResult = std::expected<T, NbtError>;

// A failure of the byte source: the end of the data becomes UnexpectedEof
// (the failure itself is dropped), anything else Io holding it.
NbtError map_eof(IoFailure failure);

// ---- budget -------------------------------------------------------------

// What a reader may still spend; owned by the caller and lowered by each read.
// A charge that does not fit is refused and not applied; earlier charges stay.
struct NbtReadBudget {
    std::uint64_t bytes_remaining = 0;  // approximate memory the decoded tree may still take
    std::uint64_t nodes_remaining = 0;  // roots, compound entries and list elements still allowed

    bool try_charge(std::uint64_t bytes, std::uint64_t nodes) {
        if (bytes_remaining < bytes || nodes_remaining < nodes) return false;
        bytes_remaining -= bytes;
        nodes_remaining -= nodes;
        return true;
    }
};

// One per top-level read: short strings and array chunks pass through it.
using WorkBuffer = std::array<std::uint8_t, work_buffer_size>;

// ---- byte sources and sinks ----------------------------------------------

// Delivers exact byte counts. Subclasses expose a window [cur_, end_) that is
// served inline, and refill the rest in read_slow.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    std::expected<void, IoFailure> read_exact(std::uint8_t* out, std::size_t n) {
        if (static_cast<std::size_t>(end_ - cur_) >= n) {
            if (n) std::memcpy(out, cur_, n);
            cur_ += n;
            return {};
        }
        return read_slow(out, n);
    }

protected:
    virtual std::expected<void, IoFailure> read_slow(std::uint8_t* out, std::size_t n) = 0;

    const std::uint8_t* cur_ = nullptr;
    const std::uint8_t* end_ = nullptr;
};

// A position within a byte sequence.
struct NbtCursor {
    std::span<const std::uint8_t> data;
    std::size_t pos = 0;
};

// Reads from a cursor and moves it on (when the source is destroyed or
// sync() is called). A read that runs short leaves the cursor at the end.
class CursorSource final : public ByteSource {
public:
    explicit CursorSource(NbtCursor& cursor);
    ~CursorSource() override { sync(); }
    CursorSource(const CursorSource&) = delete;
    CursorSource& operator=(const CursorSource&) = delete;
    void sync();

protected:
    std::expected<void, IoFailure> read_slow(std::uint8_t* out, std::size_t n) override;

private:
    NbtCursor& cursor_;
};

// Accepts bytes into a growing buffer; subclasses may drain the buffer
// elsewhere (a compressor) once it passes a threshold.
class ByteSink {
public:
    virtual ~ByteSink() = default;

    std::expected<void, IoFailure> write(const std::uint8_t* bytes, std::size_t n) {
        out_->insert(out_->end(), bytes, bytes + n);
        if (out_->size() >= drain_at_) return drain();
        return {};
    }

protected:
    explicit ByteSink(std::vector<std::uint8_t>& out, std::size_t drain_at = SIZE_MAX)
        : out_(&out), drain_at_(drain_at) {}
    virtual std::expected<void, IoFailure> drain() { return {}; }

    std::vector<std::uint8_t>* out_;
    std::size_t drain_at_;
};

// Appends to a byte vector.
class VectorSink final : public ByteSink {
public:
    explicit VectorSink(std::vector<std::uint8_t>& out) : ByteSink(out) {}
};

// ---- whole documents -------------------------------------------------------

// (root name, root compound) of a named-root document.
using NamedCompound = std::pair<std::string, NbtCompound>;

NbtResult<std::vector<std::uint8_t>> to_bytes(std::string_view root_name, const NbtCompound& root);
NbtResult<std::vector<std::uint8_t>> to_gzip_bytes(std::string_view root_name,
                                                   const NbtCompound& root);
NbtResult<std::vector<std::uint8_t>> to_zlib_bytes(std::string_view root_name,
                                                   const NbtCompound& root);
NbtResult<std::vector<std::uint8_t>> to_network_bytes(const NbtCompound& root);

// Readers start at the first byte and ignore whatever follows the root.
NbtResult<NamedCompound> from_bytes(std::span<const std::uint8_t> bytes);
NbtResult<NamedCompound> from_bytes_with_budget(std::span<const std::uint8_t> bytes,
                                                std::uint64_t byte_budget,
                                                std::uint64_t node_budget);
NbtResult<NamedCompound> from_gzip_bytes(std::span<const std::uint8_t> bytes);
NbtResult<NamedCompound> from_gzip_bytes_with_limit(std::span<const std::uint8_t> bytes,
                                                    std::uint64_t decompressed_limit);
NbtResult<NamedCompound> from_gzip_bytes_with_budget(std::span<const std::uint8_t> bytes,
                                                     std::uint64_t decompressed_limit,
                                                     std::uint64_t byte_budget,
                                                     std::uint64_t node_budget);
NbtResult<NamedCompound> from_zlib_bytes(std::span<const std::uint8_t> bytes);
NbtResult<NamedCompound> from_zlib_bytes_with_limit(std::span<const std::uint8_t> bytes,
                                                    std::uint64_t decompressed_limit);
NbtResult<NamedCompound> from_zlib_bytes_with_budget(std::span<const std::uint8_t> bytes,
                                                     std::uint64_t decompressed_limit,
                                                     std::uint64_t byte_budget,
                                                     std::uint64_t node_budget);
NbtResult<NbtCompound> from_network_bytes(std::span<const std::uint8_t> bytes);
NbtResult<NbtCompound> from_network_bytes_with_budget(std::span<const std::uint8_t> bytes,
                                                      std::uint64_t byte_budget,
                                                      std::uint64_t node_budget);

// Cursor readers: the root stands inside longer data; on success the cursor
// is left just after the root's closing byte. The budget is charged in place.
NbtResult<NamedCompound> read_named_tag_with_budget(NbtCursor& cursor, NbtReadBudget& budget);
NbtResult<NbtCompound> read_network_tag_with_budget(NbtCursor& cursor, NbtReadBudget& budget);

// ---- building blocks -------------------------------------------------------

NbtResult<std::uint8_t> read_u8(ByteSource& source);
NbtResult<std::int32_t> read_i32(ByteSource& source);
NbtResult<NbtTag> read_tag_payload(ByteSource& source, std::uint8_t tag_id, std::size_t depth,
                                   NbtReadBudget& budget, WorkBuffer& work);
NbtResult<NbtCompound> read_compound_payload(ByteSource& source, std::size_t depth,
                                             NbtReadBudget& budget, WorkBuffer& work);
NbtResult<std::string> read_string(ByteSource& source, NbtReadBudget& budget, WorkBuffer& work);
NbtResult<NbtByteArray> read_byte_array(ByteSource& source, std::size_t count,
                                        NbtReadBudget& budget, WorkBuffer& work);
NbtResult<NbtIntArray> read_int_array(ByteSource& source, std::size_t count, NbtReadBudget& budget,
                                      WorkBuffer& work);
NbtResult<NbtLongArray> read_long_array(ByteSource& source, std::size_t count,
                                        NbtReadBudget& budget, WorkBuffer& work);

NbtResult<void> write_tag_payload(ByteSink& sink, const NbtTag& tag, std::size_t depth);
NbtResult<void> write_compound_payload(ByteSink& sink, const NbtCompound& compound,
                                       std::size_t depth);
NbtResult<void> write_string(ByteSink& sink, std::string_view text);
NbtResult<void> write_byte_array(ByteSink& sink, std::span<const std::int8_t> bytes);

// ---- Modified UTF-8 with the NBT texts --------------------------------------

// Fails with StringTooLong when the text is 65536 UTF-8 bytes or longer, or
// its encoding longer than 65535 bytes.
NbtResult<std::vector<std::uint8_t>> encode_modified_utf8(std::string_view text);
// Fails with InvalidModifiedUtf8 holding one of the decoder messages.
NbtResult<std::string> decode_modified_utf8(std::span<const std::uint8_t> bytes);
// The unit of the three-byte group at `pos` and the position after it, or a message.
std::expected<common::mutf8::ThreeByteUnit, std::string> decode_three_byte_unit(
    std::span<const std::uint8_t> bytes, std::size_t pos);
// The NBT message for a decoder error ("unpaired low surrogate", ...).
std::string mutf8_error_text(const common::mutf8::DecodeError& error);

}  // namespace orvane::nbt

template <>
struct fmt::formatter<orvane::nbt::NbtError> : fmt::formatter<std::string_view> {
    auto format(const orvane::nbt::NbtError& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(e.message(), ctx);
    }
};
