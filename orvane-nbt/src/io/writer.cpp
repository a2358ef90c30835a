// Writers of the NBT byte form: payloads, compounds, strings and the plain
// root forms.
#include <algorithm>
#include <bit>
#include <limits>

#include "io/internal.hpp"

namespace orvane::nbt {

namespace {

// Turns an NBT tree into its big-endian binary form, pushing the bytes through a ByteSink. A root
// form starts with the compound id, then write_compound_payload and write_tag_payload call each
// other down the tree, with lists going through put_list and depth growing by one per level. The
// first failure stops the walk and is returned as an NbtError; bytes written before it stay in the
// sink. The vector forms walk the tree once beforehand to reserve memory, so the size functions
// must follow the same layout as the writing ones.
NbtResult<void> put(ByteSink& sink, const std::uint8_t* p, std::size_t n) {
    if (auto r = sink.write(p, n); !r) return std::unexpected(NbtError::io(std::move(r.error())));
    return {};
}

// Takes the value as an integer of the same width, so floats go out as their bit pattern, and
// swaps it on little-endian hosts. A Short of 300 is 0x012C and is stored as 01 2C.
template <class T>
void store_be(std::uint8_t* p, T value) {
    using U = std::make_unsigned_t<
        std::conditional_t<std::is_floating_point_v<T>,
                           std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
    U v = std::bit_cast<U>(value);
    if constexpr (sizeof(U) > 1 && std::endian::native == std::endian::little) v = std::byteswap(v);
    std::memcpy(p, &v, sizeof v);
}

template <class T>
NbtResult<void> put_be(ByteSink& sink, T value) {
    std::uint8_t buf[sizeof(T)];
    store_be(buf, value);
    return put(sink, buf, sizeof buf);
}

// Counts are signed 32-bit in NBT, so 2147483647 is the largest that fits; one more would be cast
// to a negative count.
constexpr std::size_t max_count =
    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

template <class T>
NbtResult<void> put_array(ByteSink& sink, const std::vector<T>& values) {
    if (values.size() > max_count)
        return std::unexpected(NbtError::length_too_large(values.size()));
    if (auto r = put_be(sink, static_cast<std::int32_t>(values.size())); !r) return r;
    // Big-endian copies go out a buffer at a time.
    std::uint8_t buf[work_buffer_size];
    // Whole elements per buffer, so none is split between two writes.
    constexpr std::size_t per = work_buffer_size / sizeof(T);
    for (std::size_t i = 0; i < values.size(); i += per) {
        const std::size_t k = std::min(per, values.size() - i);
        for (std::size_t j = 0; j < k; ++j) store_be(buf + j * sizeof(T), values[i + j]);
        if (auto r = put(sink, buf, k * sizeof(T)); !r) return r;
    }
    return {};
}

// Size, End elements and mixed types are checked before the list's first byte. The type byte is
// written once, from the first element, so a later element of another type would be read back with
// the wrong layout.
NbtResult<void> put_list(ByteSink& sink, const NbtList& list, std::size_t depth) {
    if (list.empty()) {
        // Type 0 and count 0, as an empty list has no element to take a type from.
        const std::uint8_t empty[5] = {0, 0, 0, 0, 0};
        return put(sink, empty, sizeof empty);
    }
    if (list.size() > max_count) return std::unexpected(NbtError::length_too_large(list.size()));
    const std::uint8_t id = list.front().id_byte();
    if (id == 0) return std::unexpected(NbtError::end_tag_in_list());
    for (const NbtTag& t : list)
        if (t.id_byte() != id) return std::unexpected(NbtError::heterogeneous_list());
    if (auto r = put(sink, &id, 1); !r) return r;
    if (auto r = put_be(sink, static_cast<std::int32_t>(list.size())); !r) return r;
    for (const NbtTag& t : list)
        if (auto r = write_tag_payload(sink, t, depth + 1); !r) return r;
    return {};
}

// Two length bytes plus the encoded text: "abc" takes 5 bytes, a single NUL takes 4 because it is
// encoded as two.
std::size_t string_size(std::string_view text) {
    return 2 + (common::mutf8::is_ascii_without_nul(text) ? text.size()
                                                          : common::mutf8::encoded_length(text));
}

std::size_t compound_size(const NbtCompound& c, std::size_t depth);

// Bytes the payload will take, so the output is allocated once; trees the
// writer refuses stop the count early, the writer reports them.
std::size_t payload_size(const NbtTag& tag, std::size_t depth) {
    if (depth > max_depth) return 0;
    const auto& v = tag.value();
    switch (tag.id()) {
        case TagId::End:
            return 0;
        case TagId::Byte:
            return 1;
        case TagId::Short:
            return 2;
        case TagId::Int:
        case TagId::Float:
            return 4;
        case TagId::Long:
        case TagId::Double:
            return 8;
        case TagId::ByteArray:
            return 4 + std::get<7>(v).size();
        case TagId::String:
            return string_size(std::get<8>(v));
        case TagId::List: {
            // The element type byte and four count bytes; a list of two Ints gives 5 + 8 = 13.
            std::size_t n = 5;
            for (const NbtTag& t : std::get<9>(v)) n += payload_size(t, depth + 1);
            return n;
        }
        case TagId::Compound:
            return compound_size(std::get<10>(v), depth);
        case TagId::IntArray:
            return 4 + 4 * std::get<11>(v).size();
        case TagId::LongArray:
            return 4 + 8 * std::get<12>(v).size();
    }
    return 0;
}

// Starts at 1 for the closing byte; an entry adds its id, key and payload. One Byte under "a"
// gives 1 + 1 + 3 + 1 = 6.
std::size_t compound_size(const NbtCompound& c, std::size_t depth) {
    std::size_t n = 1;
    for (const auto& [key, tag] : c) n += 1 + string_size(key) + payload_size(tag, depth + 1);
    return n;
}

}  // namespace

// ASCII text without NUL is already valid Modified UTF-8 and goes out straight from the caller's
// memory; other text is encoded into a temporary first. The length prefix counts encoded bytes,
// not characters.
NbtResult<void> write_string(ByteSink& sink, std::string_view text) {
    if (common::mutf8::is_ascii_without_nul(text)) {
        // Has to come before the cast to 16 bits, where 65536 would turn into a length of 0.
        if (text.size() > max_string_length)
            return std::unexpected(NbtError::string_too_long(text.size()));
        if (auto r = put_be(sink, static_cast<std::uint16_t>(text.size())); !r) return r;
        return put(sink, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    auto encoded = encode_modified_utf8(text);
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    if (auto r = put_be(sink, static_cast<std::uint16_t>(encoded->size())); !r) return r;
    return put(sink, encoded->data(), encoded->size());
}

NbtResult<void> write_byte_array(ByteSink& sink, std::span<const std::int8_t> bytes) {
    if (bytes.size() > max_count) return std::unexpected(NbtError::length_too_large(bytes.size()));
    if (auto r = put_be(sink, static_cast<std::int32_t>(bytes.size())); !r) return r;
    // Pieces of at most one work buffer, so a compressor sees bounded writes.
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size(); i += work_buffer_size) {
        if (auto r = put(sink, p + i, std::min(work_buffer_size, bytes.size() - i)); !r) return r;
    }
    return {};
}

// Writes the value alone; id and key are left to the caller, since list elements carry neither.
// The variant index equals the tag id, so std::get<7> goes with ByteArray, id 7.
NbtResult<void> write_tag_payload(ByteSink& sink, const NbtTag& tag, std::size_t depth) {
    // Scalars count as a level too: a Byte inside a compound at depth 512 is at 513 and is
    // refused.
    if (depth > max_depth) return std::unexpected(NbtError::max_depth_exceeded());
    const auto& v = tag.value();
    switch (tag.id()) {
        case TagId::End:
            return std::unexpected(NbtError::unexpected_end_tag());
        case TagId::Byte:
            return put_be(sink, std::get<1>(v));
        case TagId::Short:
            return put_be(sink, std::get<2>(v));
        case TagId::Int:
            return put_be(sink, std::get<3>(v));
        case TagId::Long:
            return put_be(sink, std::get<4>(v));
        case TagId::Float:
            return put_be(sink, std::get<5>(v));
        case TagId::Double:
            return put_be(sink, std::get<6>(v));
        case TagId::ByteArray:
            return write_byte_array(sink, std::get<7>(v));
        case TagId::String:
            return write_string(sink, std::get<8>(v));
        case TagId::List:
            return put_list(sink, std::get<9>(v), depth);
        case TagId::Compound:
            return write_compound_payload(sink, std::get<10>(v), depth);
        case TagId::IntArray:
            return put_array(sink, std::get<11>(v));
        case TagId::LongArray:
            return put_array(sink, std::get<12>(v));
    }
    return std::unexpected(NbtError::invalid_tag_id(tag.id_byte()));
}

NbtResult<void> write_compound_payload(ByteSink& sink, const NbtCompound& compound,
                                       std::size_t depth) {
    for (const auto& [key, tag] : compound) {
        // The id byte of an End entry would be 0, which a reader takes for the end of the
        // compound.
        if (tag.is(TagId::End)) return std::unexpected(NbtError::unexpected_end_tag());
        const std::uint8_t id = tag.id_byte();
        if (auto r = put(sink, &id, 1); !r) return r;
        if (auto r = write_string(sink, key); !r) return r;
        if (auto r = write_tag_payload(sink, tag, depth + 1); !r) return r;
    }
    const std::uint8_t end = 0;
    return put(sink, &end, 1);
}

namespace detail {

NbtResult<void> write_named_root(ByteSink& sink, std::string_view root_name,
                                 const NbtCompound& root) {
    const std::uint8_t id = 10;
    if (auto r = put(sink, &id, 1); !r) return r;
    if (auto r = write_string(sink, root_name); !r) return r;
    return write_compound_payload(sink, root, 0);
}

}  // namespace detail

// On failure the partly filled vector is dropped and the error alone is returned. An empty root
// with an empty name reserves 1 + 2 + 1 = 4 bytes and fills exactly those.
NbtResult<std::vector<std::uint8_t>> to_bytes(std::string_view root_name, const NbtCompound& root) {
    std::vector<std::uint8_t> out;
    out.reserve(1 + string_size(root_name) + compound_size(root, 0));
    VectorSink sink(out);
    if (auto r = detail::write_named_root(sink, root_name, root); !r)
        return std::unexpected(std::move(r.error()));
    return out;
}

NbtResult<std::vector<std::uint8_t>> to_network_bytes(const NbtCompound& root) {
    std::vector<std::uint8_t> out;
    out.reserve(1 + compound_size(root, 0));
    out.push_back(10);
    VectorSink sink(out);
    if (auto r = write_compound_payload(sink, root, 0); !r)
        return std::unexpected(std::move(r.error()));
    return out;
}

}  // namespace orvane::nbt
