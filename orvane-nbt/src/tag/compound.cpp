// NbtCompound lookups, inserts and removal.
#include "orvane/nbt/tag.hpp"

#include <ostream>

namespace orvane::nbt {

namespace {
// Typed access to the entries of a compound, built on lookups in entries_. Readers go through get,
// then ask the variant for the alternative whose index is the tag id, so a missing key and a value
// of another type give the same empty result. Scalars are returned by value, while strings, lists,
// arrays and compounds are handed out as views or pointers into the stored tag. Inserts and
// removals move the displaced tag out to the caller.
template <std::size_t I>
auto get_as(const NbtCompound& c, std::string_view key)
    -> const std::variant_alternative_t<I, NbtTag::Value>* {
    const NbtTag* tag = c.get(key);
    return tag ? std::get_if<I>(&tag->value()) : nullptr;
}
// No conversion between number types takes place: a Short of 5 asked for with get_int gives
// nullopt.
template <std::size_t I>
auto get_num(const NbtCompound& c, std::string_view key)
    -> std::optional<std::variant_alternative_t<I, NbtTag::Value>> {
    if (auto* p = get_as<I>(c, key)) return *p;
    return std::nullopt;
}
}  // namespace

// The pointer leads into the stored entry. Removing the key ends its life, while insert_tag on the
// same key assigns in place, so the pointer then sees the new value.
const NbtTag* NbtCompound::get(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

NbtTag* NbtCompound::get_mut(std::string_view key) {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

std::optional<std::int8_t> NbtCompound::get_byte(std::string_view key) const {
    return get_num<1>(*this, key);
}
std::optional<std::int16_t> NbtCompound::get_short(std::string_view key) const {
    return get_num<2>(*this, key);
}
std::optional<std::int32_t> NbtCompound::get_int(std::string_view key) const {
    return get_num<3>(*this, key);
}
std::optional<std::int64_t> NbtCompound::get_long(std::string_view key) const {
    return get_num<4>(*this, key);
}
std::optional<float> NbtCompound::get_float(std::string_view key) const {
    return get_num<5>(*this, key);
}
std::optional<double> NbtCompound::get_double(std::string_view key) const {
    return get_num<6>(*this, key);
}

std::optional<std::string_view> NbtCompound::get_str(std::string_view key) const {
    if (auto* p = get_as<8>(*this, key)) return std::string_view(*p);
    return std::nullopt;
}

// An empty list gives an engaged optional with an empty span, which is different from nullopt for
// a missing key.
std::optional<std::span<const NbtTag>> NbtCompound::get_list(std::string_view key) const {
    if (auto* p = get_as<9>(*this, key)) return std::span<const NbtTag>(*p);
    return std::nullopt;
}

const NbtCompound* NbtCompound::get_compound(std::string_view key) const {
    return get_as<10>(*this, key);
}

NbtCompound* NbtCompound::get_compound_mut(std::string_view key) {
    NbtTag* tag = get_mut(key);
    return tag ? tag->as_compound_mut() : nullptr;
}

std::optional<std::span<const std::int8_t>> NbtCompound::get_byte_array(
    std::string_view key) const {
    if (auto* p = get_as<7>(*this, key)) return std::span<const std::int8_t>(*p);
    return std::nullopt;
}

std::optional<std::span<const std::int32_t>> NbtCompound::get_int_array(
    std::string_view key) const {
    if (auto* p = get_as<11>(*this, key)) return std::span<const std::int32_t>(*p);
    return std::nullopt;
}

std::optional<std::span<const std::int64_t>> NbtCompound::get_long_array(
    std::string_view key) const {
    if (auto* p = get_as<12>(*this, key)) return std::span<const std::int64_t>(*p);
    return std::nullopt;
}

// Returns a copy, because the stored elements are signed: -1 comes out as 255.
std::optional<std::vector<std::uint8_t>> NbtCompound::get_u8_array(std::string_view key) const {
    auto* p = get_as<7>(*this, key);
    if (!p) return std::nullopt;
    std::vector<std::uint8_t> out(p->size());
    for (std::size_t i = 0; i < p->size(); ++i) out[i] = static_cast<std::uint8_t>((*p)[i]);
    return out;
}

bool NbtCompound::contains_key(std::string_view key) const {
    return entries_.find(key) != entries_.end();
}

// lower_bound finds either the key itself or the place where it belongs, so one search serves both
// replacing and inserting. The result is the replaced tag, or nullopt when the key is new.
std::optional<NbtTag> NbtCompound::insert_tag(std::string key, NbtTag value) {
    auto it = entries_.lower_bound(key);
    if (it != entries_.end() && it->first == key) {
        // The old value has to be moved out before the assignment overwrites it.
        std::optional<NbtTag> old(std::move(it->second));
        it->second = std::move(value);
        return old;
    }
    entries_.emplace_hint(it, std::move(key), std::move(value));
    return std::nullopt;
}

// The inverse of get_u8_array: 200 is stored as -56 and read back as 200.
std::optional<NbtTag> NbtCompound::insert_u8_array(std::string key,
                                                   std::span<const std::uint8_t> bytes) {
    NbtByteArray arr(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) arr[i] = static_cast<std::int8_t>(bytes[i]);
    return insert_tag(std::move(key), NbtTag(std::move(arr)));
}

std::optional<NbtTag> NbtCompound::remove(std::string_view key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    // Taken out first, since erase destroys the entry.
    std::optional<NbtTag> old(std::move(it->second));
    entries_.erase(it);
    return old;
}

std::ostream& operator<<(std::ostream& os, const NbtTag& tag) {
    return os << tag.to_snbt();
}
std::ostream& operator<<(std::ostream& os, const NbtCompound& compound) {
    return os << compound.to_snbt();
}

}  // namespace orvane::nbt
