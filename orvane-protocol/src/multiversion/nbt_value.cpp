// NBT values: the payload writer with both list encodings, and the budgeted reader.
#include "orvane/protocol/multiversion/nbt_value.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "orvane/protocol/slot.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

// The held type counts as well as the number, so a byte of 1 and an int of 1 are not equal.
bool operator==(const NbtValue& a, const NbtValue& b) {
    return a.value_ == b.value_;
}

// Compares before subtracting, so the counter cannot run below zero. A refused charge leaves the
// budget unchanged, and a charge for exactly the bytes left succeeds.
ProtocolResult<void> NbtBudget::charge_bytes(std::uint64_t n) {
    if (bytes_left < n) return fail(ProtocolError::InvalidNbt{"NBT byte budget exceeded"});
    bytes_left -= n;
    return {};
}

// Nodes are counted apart from bytes because an empty value takes very few bytes on the wire but
// still costs an object in memory.
ProtocolResult<void> NbtBudget::charge_nodes(std::uint64_t n) {
    if (nodes_left < n) return fail(ProtocolError::InvalidNbt{"NBT node budget exceeded"});
    nodes_left -= n;
    return {};
}

// Limits the components built from NBT that has already been read. The byte and node charges are
// made by the reader, before the conversion begins.
ProtocolResult<void> NbtBudget::charge_chat_component() {
    if (chat_components_left == 0)
        return fail(ProtocolError::InvalidNbt{"NBT chat component budget exceeded"});
    --chat_components_left;
    return {};
}

// True for protocols after 1.21.4, whose lists may mix types by wrapping elements in compounds
// with one empty name. Earlier protocols get the legacy encoding.
bool modern_lists_for(std::int32_t protocol) {
    return protocol > v1_21_4;
}

namespace {

template <class T>
void put_be(Bytes& out, T value) {
    // Works on the unsigned type and swaps only on little-endian machines; single bytes need no
    // swap. The int 258 is written as 00 00 01 02.
    auto v = static_cast<std::make_unsigned_t<T>>(value);
    if constexpr (std::endian::native == std::endian::little && sizeof(T) > 1) v = std::byteswap(v);
    std::uint8_t tmp[sizeof(T)];
    std::memcpy(tmp, &v, sizeof(T));
    out.insert(out.end(), tmp, tmp + sizeof(T));
}

// NBT counts are signed 32-bit values, so the size is narrowed to four bytes here.
void put_count(Bytes& out, std::size_t n) {
    put_be(out, static_cast<std::int32_t>(static_cast<std::uint32_t>(n)));
}

// The header of a compound entry: the tag, then the length-prefixed name. The payload has to
// follow directly.
void put_named(Bytes& out, std::uint8_t tag, std::string_view name) {
    out.push_back(tag);
    write_nbt_str_into(out, name);
}

// Recognises a compound of the form {"": x}, which looks the same as the wrapper that the modern
// list encoding uses.
bool single_unnamed(const NbtValue& v) {
    const auto* c = v.get_if<NbtEntries>();
    return c != nullptr && c->size() == 1 && (*c)[0].name.empty();
}

// One element of a mixed list in the legacy encoding, as a compound body.
void write_legacy_mixed_element(Bytes& out, const NbtValue& v) {
    // Writes a complete "text" entry; the end tag of the element is left to the code below.
    const auto text = [&](std::string_view s) {
        put_named(out, kTagString, "text");
        write_nbt_str_into(out, s);
    };
    // Gives each kind of value a compound form that can be read as a text component where
    // possible: 5 becomes {text: "5"}, a nested list becomes {text: "", extra: [...]}, and an
    // array goes under "value". A compound is written as it stands.
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::int8_t> || std::is_same_v<T, std::int16_t> ||
                          std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) {
                text(std::to_string(static_cast<std::int64_t>(x)));
            } else if constexpr (std::is_same_v<T, float>) {
                text(nbt_float_text(x));
            } else if constexpr (std::is_same_v<T, double>) {
                text(nbt_double_text(x));
            } else if constexpr (std::is_same_v<T, std::string>) {
                text(x);
            } else if constexpr (std::is_same_v<T, NbtList>) {
                text("");
                put_named(out, kTagList, "extra");
                write_payload(out, v, false);
            } else if constexpr (std::is_same_v<T, NbtEntries>) {
                // write_entries adds the end tag itself, so this branch must return before the one
                // below; a second end tag would shift everything that follows.
                write_entries(out, x, false);
                return;  // write_entries closed the body
            } else {
                put_named(out, v.tag(), "value");
                write_payload(out, v, false);
            }
            out.push_back(kTagEnd);
        },
        v.value());
}

void write_list(Bytes& out, const NbtList& list, bool modern) {
    // An empty list has no element to take a type from, so it uses the end tag with count 0, which
    // the reader accepts.
    if (list.empty()) {
        out.push_back(kTagEnd);
        put_count(out, 0);
        return;
    }
    // The header holds a single tag for all elements, so elements of different types cannot be
    // written as they are. They are turned into compounds, in a way that depends on the encoding.
    const std::uint8_t first = list.front().tag();
    const bool uniform =
        std::all_of(list.begin(), list.end(), [&](const NbtValue& v) { return v.tag() == first; });
    bool wrapped = false;
    if (modern) {
        // A list made only of compounds must also be wrapped if one of them looks like {"": x}.
        // Without that, a reader would take it for a wrapper and unwrap it.
        wrapped = !uniform ||
                  (first == kTagCompound && std::any_of(list.begin(), list.end(), single_unnamed));
    }
    // The plain form, with bare payloads behind one common tag. In the legacy encoding a uniform
    // list ends here whatever it holds.
    if (uniform && !wrapped) {
        out.push_back(first);
        put_count(out, list.size());
        for (const auto& v : list) write_payload(out, v, modern);
        return;
    }
    out.push_back(kTagCompound);
    put_count(out, list.size());
    for (const auto& v : list) {
        if (!modern) {
            write_legacy_mixed_element(out, v);
        } else if (v.tag() == kTagCompound && !single_unnamed(v)) {
            write_payload(out, v, true);
        } else {
            // Wraps the value as {"": value}. A compound that already looks like a wrapper gets a
            // second layer, so {"": 5} is sent as {"": {"": 5}} and one unwrapping restores it.
            put_named(out, v.tag(), "");
            write_payload(out, v, true);
            out.push_back(kTagEnd);
        }
    }
}

}  // namespace

// Writes the body of a compound with its end tag, but not the compound's own tag or name, which
// the caller has already written. The list choice is handed down to all nested values.
void write_entries(Bytes& out, const NbtEntries& entries, bool modern_lists) {
    for (const auto& e : entries) {
        put_named(out, e.value.tag(), e.name);
        write_payload(out, e.value, modern_lists);
    }
    out.push_back(kTagEnd);
}

// Writes the value alone. Its tag must already be in the output, either in an entry header, in a
// list header or as a root tag.
void write_payload(Bytes& out, const NbtValue& value, bool modern_lists) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::int8_t>) {
                out.push_back(static_cast<std::uint8_t>(x));
            } else if constexpr (std::is_same_v<T, std::int16_t> ||
                                 std::is_same_v<T, std::int32_t> ||
                                 std::is_same_v<T, std::int64_t>) {
                put_be(out, x);
            } else if constexpr (std::is_same_v<T, float>) {
                // Copies the bit pattern rather than converting the number, so NaN payloads and
                // negative zero survive.
                put_be(out, std::bit_cast<std::uint32_t>(x));
            } else if constexpr (std::is_same_v<T, double>) {
                put_be(out, std::bit_cast<std::uint64_t>(x));
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                put_count(out, x.size());
                out.insert(out.end(), x.begin(), x.end());
            } else if constexpr (std::is_same_v<T, std::string>) {
                write_nbt_str_into(out, x);
            } else if constexpr (std::is_same_v<T, NbtList>) {
                write_list(out, x, modern_lists);
            } else if constexpr (std::is_same_v<T, NbtEntries>) {
                write_entries(out, x, modern_lists);
            } else {
                // What remains are the int and long arrays: a count of elements, not bytes, and
                // then each element in big-endian order.
                put_count(out, x.size());
                for (auto v : x) put_be(out, v);
            }
        },
        value.value());
}

namespace {
// Room for a small compound at once, rather than growing a byte at a time.
std::size_t expected_size(const NbtEntries& entries) {
    // An estimate for reserve and nothing more; a wrong guess costs a reallocation, not
    // correctness.
    return 32 + 24 * entries.size();
}
}  // namespace

// Writes the root with its name, even an empty one, which still takes two length bytes. The
// network form below leaves the name out, so a reader must know which of the two it is given.
Bytes encode_named_compound_for_protocol(std::string_view root_name, const NbtEntries& entries,
                                         std::int32_t protocol) {
    Bytes out;
    out.reserve(expected_size(entries) + root_name.size());
    put_named(out, kTagCompound, root_name);
    write_entries(out, entries, modern_lists_for(protocol));
    return out;
}

Bytes encode_network_compound_for_protocol(const NbtEntries& entries, std::int32_t protocol) {
    Bytes out;
    out.reserve(expected_size(entries));
    out.push_back(kTagCompound);
    write_entries(out, entries, modern_lists_for(protocol));
    return out;
}

// Fixed to protocol 47, hence legacy lists. The nameless shorthand below is fixed to 770 and so
// uses modern lists.
Bytes encode_named_compound(std::string_view root_name, const NbtEntries& entries) {
    return encode_named_compound_for_protocol(root_name, entries, 47);
}

Bytes encode_network_compound(const NbtEntries& entries) {
    return encode_network_compound_for_protocol(entries, 770);
}

// Takes a value of any type as the root, not just a compound, and writes its tag and payload
// without a name.
Bytes encode_network_for_protocol(const NbtValue& value, std::int32_t protocol) {
    Bytes out;
    out.push_back(value.tag());
    write_payload(out, value, modern_lists_for(protocol));
    return out;
}

Bytes encode_network(const NbtValue& value) {
    return encode_network_for_protocol(value, 770);
}

Bytes encode_heightmaps_nbt(bool nameless, std::span<const std::int64_t> values) {
    Bytes out;
    // 24 is the overhead of the nameless form: the root tag 1, the entry tag 1, the name length 2,
    // the name 15, the count 4 and the end tag 1. Each value adds 8 bytes.
    out.reserve(24 + values.size() * 8);
    out.push_back(kTagCompound);
    if (!nameless) {
        // Two zero bytes are the length of an empty root name, for receivers that expect a named
        // root.
        out.push_back(0);
        out.push_back(0);
    }
    put_named(out, kTagLongArray, "MOTION_BLOCKING");
    put_count(out, values.size());
    for (auto v : values) put_be(out, v);
    out.push_back(kTagEnd);
    return out;
}

namespace {

std::string float_text(auto v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // The largest double has 309 digits before the point and the smallest ones need a little over
    // 320 characters, so the buffer holds any result and the conversion cannot run out of room.
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

ProtocolResult<void> depth_ok(std::size_t depth) {
    // The root is depth 0, so a value at depth kNbtReadDepthLimit itself is already refused. This
    // bounds the recursion of the reader and with it the stack use.
    if (depth >= kNbtReadDepthLimit)
        return fail(ProtocolError::InvalidNbt{"NBT depth limit exceeded"});
    return {};
}

template <class T>
ProtocolResult<std::vector<T>> read_array(PacketReader& reader, NbtBudget& budget,
                                          const char* negative) {
    // The count is signed on the wire and must be tested before the cast below, which would turn
    // -1 into a huge number.
    auto n = reader.read_i32();
    if (!n) return fail(n.error());
    if (*n < 0) return fail(ProtocolError::InvalidNbt{negative});
    const auto count = static_cast<std::uint64_t>(*n);
    // The count is 64-bit by now, so the product cannot overflow: 2147483647 longs come to
    // 17179869180 bytes with the 4 of the count. The charge comes before any memory is reserved.
    if (auto c = budget.charge_bytes(count * sizeof(T) + 4); !c) return fail(c.error());
    // With all the bytes known to be present, the loop can dereference each read without testing
    // it.
    if (reader.remaining() < count * sizeof(T)) return fail(ProtocolError::UnexpectedEof{});
    std::vector<T> out;
    // Reserves for at most 4096 elements up front; a longer array grows as its elements are read.
    out.reserve(std::min<std::uint64_t>(count, 4096));
    for (std::uint64_t i = 0; i < count; ++i) {
        if constexpr (sizeof(T) == 4) {
            out.push_back(*reader.read_i32());
        } else {
            out.push_back(*reader.read_i64());
        }
    }
    return out;
}

}  // namespace

std::string nbt_float_text(float v) {
    return float_text(v);
}

std::string nbt_double_text(double v) {
    return float_text(v);
}

// Charges the two length bytes along with the text, and does so before the text is read. It
// charges no node, which is left to the caller.
ProtocolResult<std::string> read_nbt_str_with_budget(PacketReader& reader, NbtBudget& budget) {
    auto len = reader.read_u16();
    if (!len) return fail(len.error());
    if (auto c = budget.charge_bytes(std::uint64_t{*len} + 2); !c) return fail(c.error());
    auto bytes = reader.read_bytes(*len);
    if (!bytes) return fail(bytes.error());
    // NBT strings use modified UTF-8, where a zero character takes two bytes and characters beyond
    // the basic plane are stored as surrogate pairs. Plain UTF-8 decoding would get these wrong.
    auto text = decode_modified_utf8(*bytes);
    if (!text) return fail(ProtocolError::InvalidNbt{text.error()});
    return std::move(*text);
}

// Reads a value whose tag is already known, from an entry, a list header or a root. Lists and
// compounds call back with depth + 1, and the shared budget limits the total across all levels.
ProtocolResult<NbtValue> read_nbt_payload_with_budget(PacketReader& reader, std::uint8_t tag,
                                                      std::size_t depth, NbtBudget& budget) {
    if (auto d = depth_ok(depth); !d) return fail(d.error());
    // Handled before the node charge below, because the compound reader makes its own. The depth
    // is passed on unchanged, since this is still the same value.
    if (tag == kTagCompound) {
        auto entries = read_compound_entries_with_budget(reader, depth, budget);
        if (!entries) return fail(entries.error());
        return NbtValue(std::move(*entries));
    }
    if (tag < 1 || tag > 12)
        return fail(ProtocolError::InvalidNbt{"unknown NBT tag type " + std::to_string(tag)});
    if (auto c = budget.charge_nodes(1); !c) return fail(c.error());
    const auto fixed = [&](std::uint64_t n) { return budget.charge_bytes(n); };
    switch (tag) {
        case kTagByte: {
            if (auto c = fixed(1); !c) return fail(c.error());
            auto v = reader.read_i8();
            if (!v) return fail(v.error());
            return NbtValue(*v);
        }
        case kTagShort: {
            if (auto c = fixed(2); !c) return fail(c.error());
            auto v = reader.read_i16();
            if (!v) return fail(v.error());
            return NbtValue(*v);
        }
        case kTagInt: {
            if (auto c = fixed(4); !c) return fail(c.error());
            auto v = reader.read_i32();
            if (!v) return fail(v.error());
            return NbtValue(*v);
        }
        case kTagLong: {
            if (auto c = fixed(8); !c) return fail(c.error());
            auto v = reader.read_i64();
            if (!v) return fail(v.error());
            return NbtValue(*v);
        }
        case kTagFloat: {
            if (auto c = fixed(4); !c) return fail(c.error());
            auto v = reader.read_f32();
            if (!v) return fail(v.error());
            return NbtValue(*v);
        }
        case kTagDouble: {
            if (auto c = fixed(8); !c) return fail(c.error());
            auto v = reader.read_f64();
            if (!v) return fail(v.error());
            return NbtValue(*v);
        }
        case kTagByteArray: {
            auto n = reader.read_i32();
            if (!n) return fail(n.error());
            if (*n < 0) return fail(ProtocolError::InvalidNbt{"negative ByteArray length"});
            // The length has to be read first because the charge depends on it. The 4 covers the
            // length field, and the charge still precedes the read of the array itself.
            if (auto c = fixed(static_cast<std::uint64_t>(*n) + 4); !c) return fail(c.error());
            auto bytes = reader.read_vec(static_cast<std::size_t>(*n));
            if (!bytes) return fail(bytes.error());
            return NbtValue(std::move(*bytes));
        }
        case kTagString: {
            auto s = read_nbt_str_with_budget(reader, budget);
            if (!s) return fail(s.error());
            return NbtValue(std::move(*s));
        }
        case kTagList: {
            // Five bytes for the list header: one for the element tag and four for the count.
            if (auto c = fixed(5); !c) return fail(c.error());
            auto element = reader.read_u8();
            if (!element) return fail(element.error());
            auto n = reader.read_i32();
            if (!n) return fail(n.error());
            if (*element > 12)
                return fail(ProtocolError::InvalidNbt{"invalid TAG_List element type: " +
                                                      std::to_string(*element)});
            if (*n < 0) return fail(ProtocolError::InvalidNbt{"negative List length"});
            // An end tag has no payload, so it is allowed as an element type only for a list with
            // no elements.
            if (*element == kTagEnd && *n > 0)
                return fail(
                    ProtocolError::InvalidNbt{"invalid non-empty TAG_List element type: 0"});
            // Each element costs at least one node, so a count above the nodes left is bound to
            // fail. Testing it here refuses the list before memory is reserved or elements are
            // read.
            if (static_cast<std::uint64_t>(*n) > budget.nodes_left)
                return fail(ProtocolError::InvalidNbt{"NBT node budget exceeded"});
            NbtList list;
            // The count comes from the packet, so the first reservation is capped at 1024 and
            // longer lists grow as they fill.
            list.reserve(std::min<std::int32_t>(*n, 1024));
            for (std::int32_t i = 0; i < *n; ++i) {
                // Each element gets the tag from the header and charges its own node and bytes.
                // For a list of lists, the inner lists read their own headers one level deeper.
                auto v = read_nbt_payload_with_budget(reader, *element, depth + 1, budget);
                if (!v) return fail(v.error());
                list.push_back(std::move(*v));
            }
            return NbtValue(std::move(list));
        }
        case kTagIntArray: {
            auto v = read_array<std::int32_t>(reader, budget, "negative IntArray length");
            if (!v) return fail(v.error());
            return NbtValue(std::move(*v));
        }
        // Only the long array can arrive here: the range check and the compound case above leave
        // tag 12 as the one without a case of its own.
        default: {
            auto v = read_array<std::int64_t>(reader, budget, "negative LongArray length");
            if (!v) return fail(v.error());
            return NbtValue(std::move(*v));
        }
    }
}

// Expects the compound's tag, and its name if it has one, to be consumed already. Reads entries up
// to and including the end tag.
ProtocolResult<NbtEntries> read_compound_entries_with_budget(PacketReader& reader,
                                                             std::size_t depth, NbtBudget& budget) {
    if (auto d = depth_ok(depth); !d) return fail(d.error());
    if (auto c = budget.charge_nodes(1); !c) return fail(c.error());
    NbtEntries entries;
    for (;;) {
        auto tag = reader.read_u8();
        if (!tag) return fail(tag.error());
        if (auto c = budget.charge_bytes(1); !c) return fail(c.error());
        // The end tag has no name or payload, so it must be tested before the name is read. An
        // empty compound consists of this one byte.
        if (*tag == kTagEnd) return entries;
        // Reserved on the first entry, so an empty compound allocates nothing.
        if (entries.empty()) entries.reserve(4);
        auto name = read_nbt_str_with_budget(reader, budget);
        if (!name) return fail(name.error());
        auto value = read_nbt_payload_with_budget(reader, *tag, depth + 1, budget);
        if (!value) return fail(value.error());
        // Entries keep their order on the wire, and a repeated name is stored twice; which one
        // counts is up to the code that uses them.
        entries.push_back(NbtEntry{std::move(*name), std::move(*value)});
    }
}

// Starts a fresh standard budget for each call, so several compounds read this way are limited one
// by one, not as a whole.
ProtocolResult<NbtEntries> read_compound_entries(PacketReader& reader, std::size_t depth) {
    NbtBudget budget = NbtBudget::standard();
    return read_compound_entries_with_budget(reader, depth, budget);
}

}  // namespace orvane::protocol::multiversion
