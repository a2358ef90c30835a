// Packet ids carried by the packet types. Every type of a packet set names its
// protocol-47 id as `static constexpr std::int32_t kId`; the set's id table
// and its decoder's id-to-variant index are built from those, so where a type
// stands in its variant changes no id, and the checks here refuse a set whose
// ids collide.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <variant>

namespace orvane::protocol::packets {

// The id of a type no protocol-47 packet belongs to. It is KeepAlive's id, so
// such a type never owns it; the translator drops the type for a 1.8 client
// and takes its ids for newer clients from its own tables.
inline constexpr std::int32_t kNoNativeId = 0;

// Ids of protocol 47 are below 256 in every packet set.
inline constexpr std::int32_t kIdLimit = 256;

template <class T>
concept CarriesId = requires {
    { T::kId } -> std::convertible_to<std::int32_t>;
};

// A type that shares another's id (a second view of one packet, or a type of
// newer protocols only) sets `kOwnsId = false`: decoding that id never gives it.
template <CarriesId T>
constexpr bool owns_id() {
    if constexpr (requires { T::kOwnsId; })
        return T::kOwnsId;
    else
        return true;
}

template <class Variant>
struct PacketIds;

template <CarriesId... T>
struct PacketIds<std::variant<T...>> {
    // Both by variant number.
    static constexpr std::array<std::int32_t, sizeof...(T)> ids = {T::kId...};
    static constexpr std::array<bool, sizeof...(T)> owned = {owns_id<T>()...};
};

// True when every id is in range, no two owners share one, and every type that
// does not own its id shares an owner's, so each id decodes to exactly one type.
template <class Variant>
constexpr bool ids_well_formed() {
    constexpr auto& ids = PacketIds<Variant>::ids;
    constexpr auto& owned = PacketIds<Variant>::owned;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] < 0 || ids[i] >= kIdLimit) return false;
        std::size_t owners = 0;
        for (std::size_t j = 0; j < ids.size(); ++j)
            if (owned[j] && ids[j] == ids[i]) ++owners;
        if (owners != 1) return false;
    }
    return true;
}

// A set's ids by variant number, in the table's element type.
template <class Variant, class Id = std::int32_t>
constexpr auto id_table() {
    constexpr auto& ids = PacketIds<Variant>::ids;
    std::array<Id, ids.size()> out{};
    for (std::size_t i = 0; i < ids.size(); ++i) out[i] = static_cast<Id>(ids[i]);
    return out;
}

// Where `T` stands in the set's variant; the set's size when it is not there
// exactly once.
template <class T, class Variant>
inline constexpr std::size_t kVariantIndex = 0;

template <class T, class... Ts>
inline constexpr std::size_t kVariantIndex<T, std::variant<Ts...>> = [] {
    constexpr bool same[] = {std::is_same_v<T, Ts>...};
    std::size_t at = sizeof...(Ts), count = 0;
    for (std::size_t i = 0; i < sizeof...(Ts); ++i)
        if (same[i] && count++ == 0) at = i;
    return count == 1 ? at : sizeof...(Ts);
}();

// A set of packet types as bits by variant number: built from the types, so a
// packet inserted mid-list moves its neighbours' bits with them. A type the
// variant does not hold once, or one standing past bit 63, is refused.
template <class Variant, class... T>
consteval std::uint64_t packet_mask() {
    static_assert(((kVariantIndex<T, Variant> < std::variant_size_v<Variant>) && ...),
                  "a masked type the packet set does not hold exactly once");
    static_assert(((kVariantIndex<T, Variant> < 64) && ...), "a masked type past bit 63");
    return (std::uint64_t{0} | ... | (std::uint64_t{1} << kVariantIndex<T, Variant>));
}

// Whether variant number `index` is in `mask`.
constexpr bool in_packet_mask(std::uint64_t mask, std::size_t index) {
    return index < 64 && ((mask >> index) & 1U) != 0;
}

}  // namespace orvane::protocol::packets
