// Entity metadata: the map operations and its protocol-47 wire form.
#include "orvane/protocol/metadata.hpp"

#include <algorithm>

#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/slot.hpp"
#include "orvane/protocol/writer.hpp"

namespace orvane::protocol {

// Binary search, which relies on set keeping entries_ sorted by index. The index is not masked
// here, unlike in set: set(33, v) stores under 1, while get(33) looks for 33 itself. The result
// points into entries_, so do not hold it across a later set.
const MetadataValue* EntityMetadata::get(std::uint8_t index) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), index,
                               [](const auto& e, std::uint8_t i) { return e.first < i; });
    if (it == entries_.end() || it->first != index) return nullptr;
    return &it->second;
}

void EntityMetadata::set(std::uint8_t index, MetadataValue value) {
    // The wire header has five bits for the index, so larger values wrap: 33 becomes 1. Masking
    // comes before the search so that the order and uniqueness of entries_ hold for the stored
    // index.
    index &= 0x1F;
    // The position found serves both cases: an equal index has its value replaced, otherwise the
    // new entry goes in right there, which keeps the order without a sort.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), index,
                               [](const auto& e, std::uint8_t i) { return e.first < i; });
    if (it != entries_.end() && it->first == index)
        it->second = std::move(value);
    else
        entries_.emplace(it, index, std::move(value));
}

// Overload for temporaries: it changes this object and moves it out, so a chain of with calls does
// not copy the map at each link.
EntityMetadata EntityMetadata::with(std::uint8_t index, MetadataValue value) && {
    set(index, std::move(value));
    return std::move(*this);
}
// Overload for a map that must stay unchanged: the new value goes into a copy.
EntityMetadata EntityMetadata::with(std::uint8_t index, MetadataValue value) const& {
    EntityMetadata copy = *this;
    copy.set(index, std::move(value));
    return copy;
}

EntityMetadata EntityMetadata::with_entity_flags(std::int8_t flags) && {
    return std::move(*this).with(kEntityFlags, flags);
}
void EntityMetadata::set_entity_flags(std::int8_t flags) {
    set(kEntityFlags, flags);
}
EntityMetadata EntityMetadata::with_custom_name(std::string_view name) && {
    return std::move(*this).with(kCustomName, std::string(name));
}
EntityMetadata EntityMetadata::with_custom_name_visible(bool visible) && {
    // The value types have no boolean, so the flag is stored as a byte of 1 or 0; the cast selects
    // the int8 alternative.
    return std::move(*this).with(kCustomNameVisible, static_cast<std::int8_t>(visible ? 1 : 0));
}
void EntityMetadata::set_custom_name_visible(bool visible) {
    set(kCustomNameVisible, static_cast<std::int8_t>(visible ? 1 : 0));
}
EntityMetadata EntityMetadata::with_health(float health) && {
    return std::move(*this).with(kHealth, health);
}
void EntityMetadata::set_health(float health) {
    set(kHealth, health);
}
EntityMetadata EntityMetadata::with_skin_parts(std::int8_t parts) && {
    return std::move(*this).with(kSkinParts, parts);
}
void EntityMetadata::set_skin_parts(std::int8_t parts) {
    set(kSkinParts, parts);
}
EntityMetadata EntityMetadata::with_item_slot(std::optional<types::ItemStack> item) && {
    return std::move(*this).with(kItemSlot, std::move(item));
}
void EntityMetadata::set_item_slot(std::optional<types::ItemStack> item) {
    set(kItemSlot, std::move(item));
}

void EntityMetadata::encode(PacketWriter& w) const {
    for (const auto& [index, value] : entries_) {
        // The type number is the position of the alternative in MetadataValue, so that order is
        // part of the wire format and must match the cases of read_value. A float (3) at index 6
        // gives 3 << 5 | 6 = 0x66.
        const auto header = static_cast<std::uint8_t>((value.index() << 5) | (index & 0x1F));
        // A header equal to the terminator would end the list at the receiver and leave the value
        // bytes to be misread, so such an entry is left out.
        if (header == kTerminator) continue;
        w.write_u8(header);
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::int8_t>)
                    w.write_i8(v);
                else if constexpr (std::is_same_v<V, std::int16_t>)
                    w.write_i16(v);
                else if constexpr (std::is_same_v<V, std::int32_t>)
                    w.write_i32(v);
                else if constexpr (std::is_same_v<V, float>)
                    w.write_f32(v);
                else if constexpr (std::is_same_v<V, std::string>)
                    w.write_string(v);
                else if constexpr (std::is_same_v<V, std::optional<types::ItemStack>>)
                    write_slot(w, v);
                else if constexpr (std::is_same_v<V, MetadataPosition>) {
                    w.write_i32(v.x);
                    w.write_i32(v.y);
                    w.write_i32(v.z);
                } else {
                    w.write_f32(v.pitch);
                    w.write_f32(v.yaw);
                    w.write_f32(v.roll);
                }
            },
            value);
    }
    w.write_u8(kTerminator);
}

void EntityMetadata::encode(std::vector<std::uint8_t>& out) const {
    PacketWriter w;
    // The writer borrows the caller's buffer, so the entries are appended to what it already holds
    // without copying; the second swap hands it back.
    std::swap(w.bytes_mut(), out);
    encode(w);
    std::swap(w.bytes_mut(), out);
}

namespace {

template <class T>
ProtocolResult<MetadataValue> wrap(ProtocolResult<T> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    // Naming the alternative keeps the type that was read, with no conversion choosing another
    // one.
    return MetadataValue(std::in_place_type<T>, std::move(*r));
}

// The type comes from the top three bits of a header, so it is 0 to 7 and the default case stands
// for 7 alone.
ProtocolResult<MetadataValue> read_value(PacketReader& r, std::uint8_t type) {
    switch (type) {
        case 0:
            return wrap(r.read_i8());
        case 1:
            return wrap(r.read_i16());
        case 2:
            return wrap(r.read_i32());
        case 3:
            return wrap(r.read_f32());
        case 4:
            return wrap(r.read_string());
        case 5:
            return wrap(read_slot(r));
        case 6: {
            // Three reads of four bytes each; checking all 12 first is what allows the results to
            // be dereferenced unchecked. The braces also fix the order of the reads as x, y, z.
            if (r.remaining() < 12) return fail(ProtocolError::UnexpectedEof{});
            MetadataPosition p{*r.read_i32(), *r.read_i32(), *r.read_i32()};
            return MetadataValue(p);
        }
        default: {
            if (r.remaining() < 12) return fail(ProtocolError::UnexpectedEof{});
            MetadataRotation rot{*r.read_f32(), *r.read_f32(), *r.read_f32()};
            return MetadataValue(rot);
        }
    }
}

}  // namespace

ProtocolResult<EntityMetadata> EntityMetadata::decode(PacketReader& r) {
    EntityMetadata map;
    for (;;) {
        auto header = r.read_u8();
        if (!header) return std::unexpected(std::move(header.error()));
        // Compared before the header is split, since the terminator's bits would also pass as a
        // type and an index. Input that ends without it is an error, not a finished map.
        if (*header == kTerminator) return map;
        auto value = read_value(r, static_cast<std::uint8_t>(*header >> 5));
        if (!value) return std::unexpected(std::move(value.error()));
        // An index that occurs twice keeps its last value, because set replaces.
        map.set(static_cast<std::uint8_t>(*header & 0x1F), std::move(*value));
    }
}

}  // namespace orvane::protocol
