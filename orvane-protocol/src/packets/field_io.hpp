// The two walkers that run a packet's field list: FieldWriter appends each
// field to a PacketWriter, FieldReader reads each field from a PacketReader
// and stops at the first failure. Packet records name their fields once, in
// `fields(self, io)`, and both directions follow that list.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/protocol/error.hpp"
#include "orvane/protocol/metadata.hpp"
#include "orvane/protocol/packets/ids.hpp"
#include "orvane/protocol/packets/play_serverbound.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/slot.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/types/chat.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::protocol::packets::detail {

// Display text of an inner error, whatever its type calls it.
template <class E>
std::string error_text(const E& e) {
    // The first form that exists is taken at compile time: to_string, then full, then message. A
    // type with none of them does not compile.
    if constexpr (requires {
                      { e.to_string() } -> std::convertible_to<std::string>;
                  })
        return e.to_string();
    else if constexpr (requires {
                           { e.full() } -> std::convertible_to<std::string>;
                       })
        return e.full();
    else
        return std::string(e.message());
}

// Cut of a text to `limit` UTF-16 units without a dangling colour code.
inline std::string_view cut(std::string_view text, std::size_t limit) {
    return clamp_utf16_no_trailing_section(text, limit);
}

// Offers the same member names as FieldReader, so one `fields` template compiles against either. A
// new kind of field must be added to both, with matching wire forms. It keeps a reference, so the
// PacketWriter has to outlive it.
class FieldWriter {
public:
    // Lets a field list choose between the directions at compile time.
    static constexpr bool decoding = false;
    explicit FieldWriter(PacketWriter& w) : w_(w) {}

    // Writing records no failure here; the member exists so that a field list can ask ok() in both
    // directions.
    bool ok() const { return true; }
    PacketWriter& raw() { return w_; }

    void varint(std::int32_t v) { w_.write_varint(v); }
    void varlong(std::int64_t v) { w_.write_varlong(v); }
    void i8(std::int8_t v) { w_.write_i8(v); }
    void u8(std::uint8_t v) { w_.write_u8(v); }
    void i16(std::int16_t v) { w_.write_i16(v); }
    void u16(std::uint16_t v) { w_.write_u16(v); }
    void i32(std::int32_t v) { w_.write_i32(v); }
    void i64(std::int64_t v) { w_.write_i64(v); }
    void f32(float v) { w_.write_f32(v); }
    void f64(double v) { w_.write_f64(v); }
    void boolean(bool v) { w_.write_bool(v); }
    void negated_bool(bool v) { w_.write_bool(!v); }
    void position(const types::BlockPos& p) { w_.write_position(p); }
    void uuid(const common::Uuid& u) { w_.write_uuid(u); }
    void uuid_text(const common::Uuid& u) { w_.write_string(types::format_uuid_hyphenated(u)); }
    // The bound is the reader's; writing applies none.
    void string(const std::string& s, std::size_t /*max*/) { w_.write_string(s); }
    void chat(const types::ChatComponent& c) { w_.write_string(c.to_json_string_legacy()); }
    void slot(const std::optional<types::ItemStack>& item) { write_slot(w_, item); }
    void byte_array(const std::vector<std::uint8_t>& b) { w_.write_byte_array(b); }
    // Writes no length in front. The reader takes everything up to the payload's end, so this has
    // to be a packet's last field.
    void rest(const std::vector<std::uint8_t>& b, std::size_t /*max*/) { w_.write_bytes(b); }
    void metadata(const EntityMetadata& m) { m.encode(w_); }
    void block_state(types::BlockState s) { w_.write_varint(s.raw()); }
    void difficulty(types::Difficulty d) { w_.write_u8(d.to_u8()); }

    void flags4(bool b0, bool b1, bool b2, bool b3) {
        // The first argument is the lowest bit: true, false, true, false gives 5.
        w_.write_u8(
            static_cast<std::uint8_t>((b0 ? 1 : 0) | (b1 ? 2 : 0) | (b2 ? 4 : 0) | (b3 ? 8 : 0)));
    }
    void optional_position(const std::optional<types::BlockPos>& p) {
        w_.write_bool(p.has_value());
        if (p) w_.write_position(*p);
    }

    // Small enumerations travel as one VarInt byte.
    template <class E>
    void enum_small_varint(E e, std::uint8_t /*max*/, std::string_view /*name*/) {
        w_.write_varint(static_cast<std::int32_t>(e));
    }
    template <class E>
    void enum_varint(E e, std::int32_t /*min*/, std::int32_t /*max*/, std::string_view /*name*/) {
        w_.write_varint(static_cast<std::int32_t>(e));
    }

    void use_entity_action(const play::serverbound::UseEntityAction& a) {
        // The position in the variant is the number on the wire. The alternatives must therefore
        // stay in the order the reader's switch expects: Interact 0, Attack 1, InteractAt 2.
        w_.write_varint(static_cast<std::int32_t>(a.index()));
        if (const auto* at = std::get_if<play::serverbound::use_entity::InteractAt>(&a)) {
            w_.write_f32(at->x);
            w_.write_f32(at->y);
            w_.write_f32(at->z);
        }
    }
    // The client's answer to a transaction ping: window 0, accepted.
    void transaction_answer(std::int16_t action_number) {
        w_.write_u8(0);
        w_.write_i16(action_number);
        w_.write_bool(true);
    }

    template <class T, class F>
    void list_varint(const std::vector<T>& v, std::size_t /*cap*/, F&& each) {
        w_.write_varint(static_cast<std::int32_t>(v.size()));
        for (const auto& e : v) each(e, *this);
    }
    template <class T, class F>
    void list_i32(const std::vector<T>& v, std::size_t /*cap*/, F&& each) {
        w_.write_i32(static_cast<std::int32_t>(v.size()));
        for (const auto& e : v) each(e, *this);
    }
    template <class T, class F>
    void list_i16(const std::vector<T>& v, std::size_t /*cap*/, F&& each) {
        // The count travels as a signed 16-bit number, so the list may hold at most 32767
        // elements.
        w_.write_i16(static_cast<std::int16_t>(v.size()));
        for (const auto& e : v) each(e, *this);
    }

private:
    PacketWriter& w_;
};

// The error is sticky: after the first failure, further fields consume nothing from the payload.
// Field lists can thus run to their end without checks, and finish decides whether the packet
// counts. Until then, the fields may hold partial or default values.
class FieldReader {
public:
    static constexpr bool decoding = true;
    explicit FieldReader(PacketReader& r) : r_(r) {}

    bool ok() const { return !error_.has_value(); }
    PacketReader& raw() { return r_; }
    // Records the first failure; later fields are not read.
    void fail_with(ProtocolError e) {
        // Later errors would merely be consequences of the first, so they must not replace it.
        if (!error_) error_.emplace(std::move(e));
    }
    // Moves the error or the value out, so it is meant to be called once, after the last field.
    template <class T>
    ProtocolResult<T> finish(T&& value) {
        if (error_) return std::unexpected(std::move(*error_));
        return std::forward<T>(value);
    }
    std::optional<ProtocolError>& error() { return error_; }

    void varint(std::int32_t& v) {
        // The test must stand here, although take tests again: the read is an argument and would
        // run before take is entered, consuming bytes after a failure. The same holds for the
        // readers below.
        if (ok()) take(r_.read_varint(), v);
    }
    void varlong(std::int64_t& v) {
        if (ok()) take(r_.read_varlong(), v);
    }
    void i8(std::int8_t& v) {
        if (ok()) take(r_.read_i8(), v);
    }
    void u8(std::uint8_t& v) {
        if (ok()) take(r_.read_u8(), v);
    }
    void i16(std::int16_t& v) {
        if (ok()) take(r_.read_i16(), v);
    }
    void u16(std::uint16_t& v) {
        if (ok()) take(r_.read_u16(), v);
    }
    void i32(std::int32_t& v) {
        if (ok()) take(r_.read_i32(), v);
    }
    void i64(std::int64_t& v) {
        if (ok()) take(r_.read_i64(), v);
    }
    void f32(float& v) {
        if (ok()) take(r_.read_f32(), v);
    }
    void f64(double& v) {
        if (ok()) take(r_.read_f64(), v);
    }
    void boolean(bool& v) {
        if (ok()) take(r_.read_bool(), v);
    }
    // After a failure `v` ends up true, because the raw value stays false. That is harmless only
    // as long as the packet is discarded through finish.
    void negated_bool(bool& v) {
        bool raw_value = false;
        boolean(raw_value);
        v = !raw_value;
    }
    void position(types::BlockPos& p) {
        if (ok()) take(r_.read_position(), p);
    }
    void uuid(common::Uuid& u) {
        if (ok()) take(r_.read_uuid(), u);
    }
    // Lenient: white space trimmed, hyphenated or plain digits.
    void uuid_text(common::Uuid& u) {
        std::string text;
        // 36 is the length of the hyphenated form, 32 digits and 4 hyphens. White space around the
        // digits counts towards it.
        string(text, 36);
        if (!ok()) return;
        auto parsed = types::parse_uuid_flexible(text);
        if (!parsed) return fail_with(ProtocolError::Uuid{error_text(parsed.error())});
        u = *parsed;
    }
    void string(std::string& s, std::size_t max) {
        if (ok()) take(r_.read_string_bounded(max), s);
    }
    // Fails in two distinct ways: the string read reports its own error, while a text that is not
    // a valid component becomes a Json error. `c` is assigned only on success.
    void chat(types::ChatComponent& c) {
        std::string text;
        string(text, kMaxStringLength);
        if (!ok()) return;
        auto parsed = types::ChatComponent::from_json_str(text);
        if (!parsed) return fail_with(ProtocolError::Json{error_text(parsed.error())});
        c = std::move(*parsed);
    }
    void slot(std::optional<types::ItemStack>& item) {
        if (ok()) take(read_slot(r_), item);
    }
    void byte_array(std::vector<std::uint8_t>& b) {
        if (ok()) take(r_.read_byte_array(), b);
    }
    // Every remaining byte, at most `max`.
    void rest(std::vector<std::uint8_t>& b, std::size_t max) {
        if (!ok()) return;
        // Tested before the copy, so an oversized payload is refused without allocating for it.
        if (r_.remaining() > max)
            return fail_with(ProtocolError::PacketTooLarge{r_.remaining(), max});
        b = r_.read_remaining_vec();
    }
    void metadata(EntityMetadata& m) {
        if (ok()) take(EntityMetadata::decode(r_), m);
    }
    void block_state(types::BlockState& s) {
        std::int32_t v = 0;
        varint(v);
        if (!ok()) return;
        // The range test keeps the cast from losing bits: 65536 would otherwise turn into state 0.
        if (v < 0 || v > 0xFFFF) return fail_with(ProtocolError::InvalidEnumValue{"BlockState", v});
        s = types::BlockState(static_cast<std::uint16_t>(v));
    }
    void difficulty(types::Difficulty& d) {
        std::uint8_t v = 0;
        u8(v);
        if (!ok()) return;
        auto parsed = types::Difficulty::from_u8(v);
        if (!parsed) return fail_with(ProtocolError::InvalidEnumValue{"Difficulty", v});
        d = *parsed;
    }

    void flags4(bool& b0, bool& b1, bool& b2, bool& b3) {
        std::uint8_t v = 0;
        // The upper four bits are ignored, so 21 (16 + 4 + 1) sets b0 and b2. After a failure `v`
        // is still 0 and all four become false.
        u8(v);
        b0 = (v & 1) != 0;
        b1 = (v & 2) != 0;
        b2 = (v & 4) != 0;
        b3 = (v & 8) != 0;
    }
    void optional_position(std::optional<types::BlockPos>& p) {
        bool present = false;
        boolean(present);
        // An absent position leaves `p` as it was, which is empty for the fresh packet that
        // read_fields makes.
        if (!ok() || !present) return;
        types::BlockPos pos;
        position(pos);
        // The position is read into a local first, so a truncated one does not leave `p` set.
        if (ok()) p = pos;
    }

    // Read as VarInt, widened with sign and compared unsigned, so negative
    // values are refused as well.
    template <class E>
    void enum_small_varint(E& e, std::uint8_t max, std::string_view name) {
        std::int32_t v = 0;
        varint(v);
        if (!ok()) return;
        if (static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) > max)
            return fail_with(ProtocolError::InvalidEnumValue{name, v});
        e = static_cast<E>(v);
    }
    template <class E>
    void enum_varint(E& e, std::int32_t min, std::int32_t max, std::string_view name) {
        std::int32_t v = 0;
        varint(v);
        if (!ok()) return;
        // Both ends are inclusive and the comparison is signed, so unlike enum_small_varint this
        // one also serves enumerations with negative values.
        if (v < min || v > max) return fail_with(ProtocolError::InvalidEnumValue{name, v});
        e = static_cast<E>(v);
    }

    void use_entity_action(play::serverbound::UseEntityAction& a) {
        namespace ue = play::serverbound::use_entity;
        std::int32_t kind = 0;
        varint(kind);
        if (!ok()) return;
        switch (kind) {
            case 0:
                a = ue::Interact{};
                return;
            case 1:
                a = ue::Attack{};
                return;
            // The three reads need no checks in between: if one fails, the rest do nothing and the
            // recorded error makes finish reject the packet, although `a` is still assigned.
            case 2: {
                ue::InteractAt at;
                f32(at.x);
                f32(at.y);
                f32(at.z);
                a = at;
                return;
            }
            default:
                return fail_with(ProtocolError::InvalidEnumValue{"UseEntityAction", kind});
        }
    }
    void transaction_answer(std::int16_t& action_number) {
        std::uint8_t window = 0;
        bool accepted = false;
        u8(window);
        i16(action_number);
        boolean(accepted);
        // Any other confirmation (a refused click's) is decoded too, as 0: no ping
        // carries that id, and refusing it would drop a client that answers one.
        if (ok() && (window != 0 || action_number >= 0)) action_number = 0;
    }

    // Lists reserve at most `cap` places before reading, so a forged count
    // runs out of payload instead of memory.
    template <class T, class F>
    void list_varint(std::vector<T>& v, std::size_t cap, F&& each) {
        std::int32_t n = 0;
        // If the count can't be read, `n` stays 0 and read_elements returns at once because of the
        // recorded error.
        varint(n);
        read_elements(v, n, cap, each);
    }
    template <class T, class F>
    void list_i32(std::vector<T>& v, std::size_t cap, F&& each) {
        std::int32_t n = 0;
        i32(n);
        read_elements(v, n, cap, each);
    }
    template <class T, class F>
    void list_i16(std::vector<T>& v, std::size_t cap, F&& each) {
        // Read as signed, so a count of 0xFFFF arrives as -1 and is refused as a negative length.
        std::int16_t n = 0;
        i16(n);
        read_elements(v, n, cap, each);
    }

private:
    template <class T, class F>
    void read_elements(std::vector<T>& v, std::int32_t n, std::size_t cap, F& each) {
        if (!ok()) return;
        // Must come before the cast to size_t, which would turn -1 into a huge number and make the
        // reserve always take the full cap.
        if (n < 0) return fail_with(ProtocolError::NegativeLength{n});
        v.clear();
        // The cap limits the reservation, not the list. With a count of 1000 and a cap of 64, 64
        // places are reserved, and the vector grows as further elements really arrive.
        v.reserve(std::min(static_cast<std::size_t>(n), cap));
        for (std::int32_t i = 0; i < n && ok(); ++i) {
            // Each element costs at least one byte, so an empty payload ends the loop.
            if (r_.remaining() == 0) return fail_with(ProtocolError::UnexpectedEof{});
            T elem{};
            each(elem, *this);
            // An element whose fields failed is not appended; the loop's condition then ends the
            // reading.
            if (ok()) v.push_back(std::move(elem));
        }
    }

    template <class R, class T>
    void take(R&& result, T& out) {
        if (!ok()) return;
        // The error goes through fail_with, so the reader's single error slot is filled in one
        // place. `out` changes only on success.
        if (!result) return fail_with(std::move(result.error()));
        out = std::move(*result);
    }

    PacketReader& r_;
    std::optional<ProtocolError> error_;
};

// Runs T's field list in the given direction.
template <class T>
concept HasFields = requires(T& t, FieldWriter& w) { T::fields(std::as_const(t), w); };

// Runs the list on a const packet, so `fields` must accept both const and mutable records.
template <class T>
void write_fields(const T& packet, PacketWriter& w) {
    FieldWriter io(w);
    T::fields(packet, io);
}

template <class T>
ProtocolResult<T> read_fields(PacketReader& r) {
    FieldReader io(r);
    // Value-initialised, so fields that the list skips, such as absent optional ones, have defined
    // contents. Bytes left after the last field are not examined here; the caller still holds the
    // reader and can look.
    T packet{};
    T::fields(packet, io);
    return io.finish(std::move(packet));
}

// Per-variant codec. Variants with a field list use it; the others provide
// overloads of encode_body / decode_body in their own namespace (found by
// argument-dependent lookup).
template <class T>
struct Tag {};

// The constraint removes this overload for records without a field list, so their own encode_body
// is chosen without ambiguity.
template <class T>
    requires HasFields<T>
void encode_body(const T& packet, PacketWriter& w) {
    write_fields(packet, w);
}
template <class T>
    requires HasFields<T>
ProtocolResult<T> decode_body(Tag<T>, PacketReader& r) {
    return read_fields<T>(r);
}

template <class Set>
void encode_set(const Set& packet, PacketWriter& w) {
    // Writes the body alone; the packet id is not part of it. The cast hands std::visit the plain
    // variant underneath the set type.
    std::visit([&](const auto& p) { encode_body(p, w); },
               static_cast<const typename Set::variant&>(packet));
}

// id -> variant index of the type that owns the id; -1 for none.
template <class Variant>
constexpr std::array<std::int16_t, kIdLimit> index_by_id() {
    static_assert(ids_well_formed<Variant>());
    constexpr auto& ids = PacketIds<Variant>::ids;
    std::array<std::int16_t, kIdLimit> out{};
    out.fill(-1);
    // When several types share an id, only the one marked as owner enters the table, so decoding
    // yields exactly that type. The others can be encoded but are never produced by the lookup.
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (PacketIds<Variant>::owned[i])
            out[static_cast<std::size_t>(ids[i])] = static_cast<std::int16_t>(i);
    return out;
}

// True when decoding each type's id gives that type, or for a type that does
// not own its id, a type of the same id: encoder and decoder read one table.
template <class Variant, class Table>
constexpr bool dispatch_agrees(const std::array<std::int16_t, kIdLimit>& index,
                               const Table& table) {
    constexpr auto& ids = PacketIds<Variant>::ids;
    if (table.size() != ids.size()) return false;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (static_cast<std::int32_t>(table[i]) != ids[i]) return false;
        const std::int16_t at = index[static_cast<std::size_t>(ids[i])];
        // The lookup must lead to a type with the same id, though not necessarily to type i
        // itself.
        if (at < 0 || ids[static_cast<std::size_t>(at)] != ids[i]) return false;
        // Ownership and lookup must agree in both directions. If types 4 and 6 share an id owned
        // by 4, the table gives 4 for both: type 4 must be marked as owner, and type 6 must not
        // be.
        if (PacketIds<Variant>::owned[i] != (static_cast<std::size_t>(at) == i)) return false;
    }
    return true;
}

template <class Set, std::size_t I>
ProtocolResult<Set> decode_alternative(PacketReader& r) {
    using T = std::variant_alternative_t<I, typename Set::variant>;
    auto p = decode_body(Tag<T>{}, r);
    if (!p) return std::unexpected(std::move(p.error()));
    // Built by index rather than by type, so a conversion between alternatives can't select the
    // wrong one.
    return Set(std::in_place_index<I>, std::move(*p));
}

template <class Set, std::size_t... I>
ProtocolResult<Set> decode_index(std::size_t index, PacketReader& r, std::index_sequence<I...>) {
    using Fn = ProtocolResult<Set> (*)(PacketReader&);
    // One function pointer per alternative, in variant order, so the lookup is a single indexed
    // call. `index` is not checked here and must be below the variant's size; decode_set passes
    // only entries of its table.
    static constexpr Fn table[] = {&decode_alternative<Set, I>...};
    return table[index](r);
}

// Decodes the variant of `id` by the set's index table, or UnknownPacketId.
template <class Set>
ProtocolResult<Set> decode_set(const std::array<std::int16_t, kIdLimit>& index,
                               ConnectionState state, std::int32_t id, PacketReader& r) {
    // The range tests must precede the table access, which they protect from a negative or too
    // large id. An entry of -1 is an id inside the range that no type owns.
    if (id < 0 || id >= kIdLimit || index[static_cast<std::size_t>(id)] < 0)
        return fail(ProtocolError::UnknownPacketId{state, id});
    return decode_index<Set>(
        static_cast<std::size_t>(index[static_cast<std::size_t>(id)]), r,
        std::make_index_sequence<std::variant_size_v<typename Set::variant>>{});
}

}  // namespace orvane::protocol::packets::detail
