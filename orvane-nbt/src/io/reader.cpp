// Budgeted readers of the NBT byte form: payloads, compounds, strings, arrays
// and the plain root forms.
#include <algorithm>
#include <bit>

#include "io/internal.hpp"

namespace orvane::nbt {

namespace {

// Loads a big-endian value through an unsigned integer of the same width, so floats have their
// bytes swapped as integers and are then reinterpreted bit for bit. The bytes 00 00 01 00 read as
// int32 load as 0x00010000 on a little-endian machine, and the swap gives 0x00000100, or 256.
template <class T>
T load_be(const std::uint8_t* p) {
    using U = std::make_unsigned_t<
        std::conditional_t<std::is_floating_point_v<T>,
                           std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
    U v;
    // memcpy is used because p may point at any offset in a buffer and need not be aligned for U.
    std::memcpy(&v, p, sizeof v);
    if constexpr (sizeof(U) > 1 && std::endian::native == std::endian::little) v = std::byteswap(v);
    return std::bit_cast<T>(v);
}

// Takes no budget: fixed-width values are paid for by the entry or element charge of the compound
// or list that holds them.
template <class T>
NbtResult<T> read_be(ByteSource& source) {
    std::uint8_t buf[sizeof(T)];
    if (auto r = source.read_exact(buf, sizeof buf); !r)
        return std::unexpected(map_eof(std::move(r.error())));
    return load_be<T>(buf);
}

// Reads count elements in chunks that fit the work buffer. The count comes from the input and may
// be huge while little data follows, so the vector grows only after a chunk has really arrived and
// been paid for.
template <class T>
NbtResult<std::vector<T>> read_array(ByteSource& source, std::size_t count, NbtReadBudget& budget,
                                     WorkBuffer& work) {
    constexpr std::size_t width = sizeof(T);
    constexpr std::size_t chunk = work_buffer_size / width;
    std::vector<T> out;
    // Reserve what is both announced and affordable; grow as chunks arrive.
    const std::uint64_t affordable = budget.bytes_remaining / width;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({count, chunk, affordable})));
    std::size_t remaining = count;
    while (remaining > 0) {
        const std::size_t k = std::min(remaining, chunk);
        const std::size_t nbytes = k * width;
        if (auto r = source.read_exact(work.data(), nbytes); !r)
            return std::unexpected(map_eof(std::move(r.error())));
        // The charge comes after the read but before the vector grows, so data that is both too
        // short and over budget fails as end of data. Five int32 elements cost 20 bytes and no
        // nodes.
        if (!budget.try_charge(nbytes, 0)) return std::unexpected(NbtError::budget_exceeded());
        const std::size_t old = out.size();
        out.resize(old + k);
        // Single bytes have no byte order, so the chunk is copied whole.
        if constexpr (width == 1) {
            std::memcpy(out.data() + old, work.data(), k);
        } else {
            for (std::size_t i = 0; i < k; ++i) out[old + i] = load_be<T>(work.data() + i * width);
        }
        remaining -= k;
    }
    return out;
}

// Reads the signed 32-bit length of an array. The sign must be checked before the cast, since -1
// would otherwise turn into an enormous size_t.
NbtResult<std::size_t> read_count(ByteSource& source) {
    auto n = read_be<std::int32_t>(source);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n < 0) return std::unexpected(NbtError::negative_length(*n));
    return static_cast<std::size_t>(*n);
}

// Reads the element id, the count and then that many payloads without ids of their own. Both
// header fields are read before either is checked.
NbtResult<NbtList> read_list(ByteSource& source, std::size_t depth, NbtReadBudget& budget,
                             WorkBuffer& work) {
    auto elem = read_u8(source);
    if (!elem) return std::unexpected(std::move(elem.error()));
    auto count = read_be<std::int32_t>(source);
    if (!count) return std::unexpected(std::move(count.error()));
    const std::int32_t n = *count;
    const std::uint8_t e = *elem;
    if (n < 0) return std::unexpected(NbtError::negative_length(n));
    // Id 0 is accepted for an empty list. An id above max_tag_id is refused even when the count is
    // 0.
    if (e == 0 && n > 0) return std::unexpected(NbtError::end_tag_in_list());
    if (e > max_tag_id) return std::unexpected(NbtError::invalid_tag_id(e));
    const auto un = static_cast<std::uint64_t>(n);
    // Refuses a list whose elements alone could not be paid for, before any of them is read: a
    // count of 1000000 with 100 nodes left stops here. Dividing the remaining bytes avoids an
    // overflow in un * list_element_charge. Nothing is deducted yet.
    if (budget.nodes_remaining < un || budget.bytes_remaining / list_element_charge < un)
        return std::unexpected(NbtError::budget_exceeded());
    NbtList out;
    // The count is still only a claim by the input, so at most 512 slots are reserved up front.
    out.reserve(std::min<std::size_t>(un, 512));
    for (std::uint64_t i = 0; i < un; ++i) {
        // Charged again per element because nested contents draw on the same budget and may use up
        // what the check above found.
        if (!budget.try_charge(list_element_charge, 1))
            return std::unexpected(NbtError::budget_exceeded());
        auto tag = read_tag_payload(source, e, depth + 1, budget, work);
        if (!tag) return std::unexpected(std::move(tag.error()));
        out.push_back(std::move(*tag));
    }
    return out;
}

// Turns a typed result into an NbtTag result, moving the value or the error. The tag is built from
// T alone, so each case in read_tag_payload must hand over the type that belongs to its id.
template <class T>
NbtResult<NbtTag> wrap(NbtResult<T>&& r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return NbtTag(std::move(*r));
}

}  // namespace

CursorSource::CursorSource(NbtCursor& cursor) : cursor_(cursor) {
    // A position past the end is clamped, which keeps cur_ from passing end_: position 12 over 10
    // bytes becomes 10, an empty range.
    const std::size_t pos = std::min(cursor.pos, cursor.data.size());
    cur_ = cursor.data.data() + pos;
    end_ = cursor.data.data() + cursor.data.size();
}

// Stores the reading position in the caller's cursor, as an offset from the start of its data.
void CursorSource::sync() {
    cursor_.pos = static_cast<std::size_t>(cur_ - cursor_.data.data());
}

// The whole input is already in memory and there is nothing to refill from, so this fails every
// time and copies no partial bytes. The EndOfData kind is what map_eof turns into UnexpectedEof.
std::expected<void, IoFailure> CursorSource::read_slow(std::uint8_t*, std::size_t) {
    cur_ = end_;  // a short read leaves the cursor at the end of its data
    return std::unexpected(IoFailure{IoFailure::Kind::EndOfData, "failed to fill whole buffer"});
}

NbtResult<std::uint8_t> read_u8(ByteSource& source) {
    return read_be<std::uint8_t>(source);
}

NbtResult<std::int32_t> read_i32(ByteSource& source) {
    return read_be<std::int32_t>(source);
}

// Reads a 16-bit length and that many Modified UTF-8 bytes. The unsigned length caps a string at
// 65535 bytes.
NbtResult<std::string> read_string(ByteSource& source, NbtReadBudget& budget, WorkBuffer& work) {
    auto len = read_be<std::uint16_t>(source);
    if (!len) return std::unexpected(std::move(len.error()));
    const std::size_t n = *len;
    // Paid before any allocation or read, by encoded length. An empty string costs nothing.
    if (!budget.try_charge(n, 0)) return std::unexpected(NbtError::budget_exceeded());
    if (n == 0) return std::string();
    std::vector<std::uint8_t> big;
    std::uint8_t* buf = work.data();
    // Strings that do not fit the shared work buffer get a temporary one of their own.
    if (n > work.size()) {
        big.resize(n);
        buf = big.data();
    }
    if (auto r = source.read_exact(buf, n); !r)
        return std::unexpected(map_eof(std::move(r.error())));
    // The result owns its text, so the work buffer can be reused at once; a compound's key must
    // survive the reading of its value.
    return decode_modified_utf8(std::span<const std::uint8_t>(buf, n));
}

NbtResult<NbtByteArray> read_byte_array(ByteSource& source, std::size_t count,
                                        NbtReadBudget& budget, WorkBuffer& work) {
    return read_array<std::int8_t>(source, count, budget, work);
}

NbtResult<NbtIntArray> read_int_array(ByteSource& source, std::size_t count, NbtReadBudget& budget,
                                      WorkBuffer& work) {
    return read_array<std::int32_t>(source, count, budget, work);
}

NbtResult<NbtLongArray> read_long_array(ByteSource& source, std::size_t count,
                                        NbtReadBudget& budget, WorkBuffer& work) {
    return read_array<std::int64_t>(source, count, budget, work);
}

// Reads the payload of a tag whose id is already known. It recurses through read_list and
// read_compound_payload, which pass depth + 1 for their children, so the depth check bounds the
// use of the stack. The root compound is depth 0, its entries are depth 1, and a tag at exactly
// max_depth is still accepted.
NbtResult<NbtTag> read_tag_payload(ByteSource& source, std::uint8_t tag_id, std::size_t depth,
                                   NbtReadBudget& budget, WorkBuffer& work) {
    if (depth > max_depth) return std::unexpected(NbtError::max_depth_exceeded());
    switch (tag_id) {
        // Neither read_compound_payload nor read_list passes 0: the first takes it as its end
        // mark, the second refuses it for a list with elements.
        case 0:
            return std::unexpected(NbtError::unexpected_end_tag());
        case 1:
            return wrap(read_be<std::int8_t>(source));
        case 2:
            return wrap(read_be<std::int16_t>(source));
        case 3:
            return wrap(read_be<std::int32_t>(source));
        case 4:
            return wrap(read_be<std::int64_t>(source));
        case 5:
            return wrap(read_be<float>(source));
        case 6:
            return wrap(read_be<double>(source));
        case 7:
        case 11:
        case 12: {
            auto n = read_count(source);
            if (!n) return std::unexpected(std::move(n.error()));
            if (tag_id == 7) return wrap(read_byte_array(source, *n, budget, work));
            if (tag_id == 11) return wrap(read_int_array(source, *n, budget, work));
            return wrap(read_long_array(source, *n, budget, work));
        }
        case 8:
            return wrap(read_string(source, budget, work));
        case 9:
            return wrap(read_list(source, depth, budget, work));
        case 10:
            return wrap(read_compound_payload(source, depth, budget, work));
        default:
            return std::unexpected(NbtError::invalid_tag_id(tag_id));
    }
}

// Reads entries of id, key and value until an id of 0. Data that stops without that end mark is an
// error, and the entries read so far are dropped.
NbtResult<NbtCompound> read_compound_payload(ByteSource& source, std::size_t depth,
                                             NbtReadBudget& budget, WorkBuffer& work) {
    NbtCompound out;
    for (;;) {
        auto t = read_u8(source);
        if (!t) return std::unexpected(std::move(t.error()));
        if (*t == 0) return out;
        // Each entry pays before its key is read, and repeated keys pay every time although one
        // value remains.
        if (!budget.try_charge(entry_charge, 1))
            return std::unexpected(NbtError::budget_exceeded());
        auto key = read_string(source, budget, work);
        if (!key) return std::unexpected(std::move(key.error()));
        // An unknown id such as 13 is refused only here, after its key has been read, so a bad key
        // is reported first.
        auto tag = read_tag_payload(source, *t, depth + 1, budget, work);
        if (!tag) return std::unexpected(std::move(tag.error()));
        // A repeated key: the last occurrence wins.
        out.insert(std::move(*key), std::move(*tag));
    }
}

namespace detail {

// Reads a root from `source`: the tag byte, the root charge, the name (named
// form only) and the compound.
NbtResult<NamedCompound> read_root(ByteSource& source, bool named, NbtReadBudget& budget) {
    auto first = read_u8(source);
    if (!first) return std::unexpected(std::move(first.error()));
    if (*first != 10) return std::unexpected(NbtError::expected_root_compound(*first));
    if (!budget.try_charge(root_charge, 1)) return std::unexpected(NbtError::budget_exceeded());
    // One scratch buffer serves the whole tree, so no reader may keep data in it across a nested
    // read.
    WorkBuffer work{};
    NamedCompound out;
    if (named) {
        auto name = read_string(source, budget, work);
        if (!name) return std::unexpected(std::move(name.error()));
        out.first = std::move(*name);
    }
    auto compound = read_compound_payload(source, 0, budget, work);
    if (!compound) return std::unexpected(std::move(compound.error()));
    out.second = std::move(*compound);
    // Reading stops at the root's end mark; bytes after it are not looked at.
    return out;
}

}  // namespace detail

// The budget belongs to the caller and is drawn down, so one budget can cover several documents
// read in turn. What a failed read has charged is not given back.
NbtResult<NamedCompound> read_named_tag_with_budget(NbtCursor& cursor, NbtReadBudget& budget) {
    CursorSource source(cursor);
    return detail::read_root(source, true, budget);
}

// The network form has no root name: an empty compound is 0a 00 here, but 0a 00 00 00 in the named
// form with an empty name.
NbtResult<NbtCompound> read_network_tag_with_budget(NbtCursor& cursor, NbtReadBudget& budget) {
    CursorSource source(cursor);
    auto r = detail::read_root(source, false, budget);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::move(r->second);
}

// The cursor is local, so the caller is not told where the root ended, and trailing bytes cause no
// error.
NbtResult<NamedCompound> from_bytes_with_budget(std::span<const std::uint8_t> bytes,
                                                std::uint64_t byte_budget,
                                                std::uint64_t node_budget) {
    NbtCursor cursor{bytes, 0};
    NbtReadBudget budget{byte_budget, node_budget};
    return read_named_tag_with_budget(cursor, budget);
}

NbtResult<NamedCompound> from_bytes(std::span<const std::uint8_t> bytes) {
    return from_bytes_with_budget(bytes, default_byte_budget, default_node_budget);
}

NbtResult<NbtCompound> from_network_bytes_with_budget(std::span<const std::uint8_t> bytes,
                                                      std::uint64_t byte_budget,
                                                      std::uint64_t node_budget) {
    NbtCursor cursor{bytes, 0};
    NbtReadBudget budget{byte_budget, node_budget};
    return read_network_tag_with_budget(cursor, budget);
}

// Uses the network budgets, not the defaults that from_bytes applies.
NbtResult<NbtCompound> from_network_bytes(std::span<const std::uint8_t> bytes) {
    return from_network_bytes_with_budget(bytes, network_byte_budget, network_node_budget);
}

}  // namespace orvane::nbt
