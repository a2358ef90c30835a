// The NBT value model: NbtTag, a tagged value whose variant index is its NBT
// tag id, and NbtCompound, a key-sorted map of tags. Plain owned data: copies
// are deep, nothing is shared, nothing here fails.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace orvane::nbt {

// Tag ids of the byte form; the variant index of NbtTag::Value equals these.
enum class TagId : std::uint8_t {
    End = 0,
    Byte = 1,
    Short = 2,
    Int = 3,
    Long = 4,
    Float = 5,
    Double = 6,
    ByteArray = 7,
    String = 8,
    List = 9,
    Compound = 10,
    IntArray = 11,
    LongArray = 12,
};
inline constexpr std::uint8_t max_tag_id = 12;

class NbtTag;

// A list holds its elements only; no element type is stored (an empty list has none).
using NbtList = std::vector<NbtTag>;
using NbtByteArray = std::vector<std::int8_t>;
using NbtIntArray = std::vector<std::int32_t>;
using NbtLongArray = std::vector<std::int64_t>;

// Map from UTF-8 key to tag. Entries stay sorted by key as unsigned byte
// sequences (std::string's ordering), so every walk is in that order.
class NbtCompound {
public:
    using Map = std::map<std::string, NbtTag, std::less<>>;
    using const_iterator = Map::const_iterator;
    using iterator = Map::iterator;

    NbtCompound() = default;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const Map& entries() const { return entries_; }

    // Lookups match the key byte for byte; a tag of another type answers as
    // an absent key does (no conversion between types).
    const NbtTag* get(std::string_view key) const;
    NbtTag* get_mut(std::string_view key);
    std::optional<std::int8_t> get_byte(std::string_view key) const;
    std::optional<std::int16_t> get_short(std::string_view key) const;
    std::optional<std::int32_t> get_int(std::string_view key) const;
    std::optional<std::int64_t> get_long(std::string_view key) const;
    std::optional<float> get_float(std::string_view key) const;
    std::optional<double> get_double(std::string_view key) const;
    // Views stay valid until the compound is next changed.
    std::optional<std::string_view> get_str(std::string_view key) const;
    std::optional<std::span<const NbtTag>> get_list(std::string_view key) const;
    const NbtCompound* get_compound(std::string_view key) const;
    NbtCompound* get_compound_mut(std::string_view key);
    std::optional<std::span<const std::int8_t>> get_byte_array(std::string_view key) const;
    std::optional<std::span<const std::int32_t>> get_int_array(std::string_view key) const;
    std::optional<std::span<const std::int64_t>> get_long_array(std::string_view key) const;
    // A copy of a ByteArray's bytes, each read as unsigned.
    std::optional<std::vector<std::uint8_t>> get_u8_array(std::string_view key) const;
    bool contains_key(std::string_view key) const;

    // Stores the value under the key and returns the tag that was there. An
    // existing entry keeps its place and only its tag is replaced. The value
    // is anything an NbtTag is made from (text, a compound, a number, ...).
    template <class V>
        requires std::constructible_from<NbtTag, V&&>
    std::optional<NbtTag> insert(std::string key, V&& value);
    // Stores a copy of the bytes as a ByteArray, each byte reinterpreted as signed.
    std::optional<NbtTag> insert_u8_array(std::string key, std::span<const std::uint8_t> bytes);
    // Takes the entry out; an absent key changes nothing.
    std::optional<NbtTag> remove(std::string_view key);

    // SNBT text (defined in the snbt module).
    std::string to_snbt() const;

    // Same size and, in key order, equal keys and equal tags (defined below,
    // where NbtTag is complete).
    friend bool operator==(const NbtCompound& a, const NbtCompound& b);

private:
    std::optional<NbtTag> insert_tag(std::string key, NbtTag value);

    Map entries_;
};

class NbtTag {
public:
    // Index = tag id; std::monostate is End.
    using Value = std::variant<std::monostate, std::int8_t, std::int16_t, std::int32_t,
                               std::int64_t, float, double, NbtByteArray, std::string, NbtList,
                               NbtCompound, NbtIntArray, NbtLongArray>;

    // End.
    NbtTag() = default;

    // Each number type makes its own variant: int8 Byte, int16 Short, int32
    // Int, int64 Long, float Float, double Double. Other arithmetic types
    // (bool, char, unsigned) are refused so that no value changes type silently.
    NbtTag(std::int8_t v) : value_(std::in_place_index<1>, v) {}
    NbtTag(std::int16_t v) : value_(std::in_place_index<2>, v) {}
    NbtTag(std::int32_t v) : value_(std::in_place_index<3>, v) {}
    NbtTag(long v) : value_(std::in_place_index<4>, static_cast<std::int64_t>(v)) {}
    NbtTag(long long v) : value_(std::in_place_index<4>, static_cast<std::int64_t>(v)) {}
    NbtTag(float v) : value_(std::in_place_index<5>, v) {}
    NbtTag(double v) : value_(std::in_place_index<6>, v) {}
    template <class T>
        requires(std::is_arithmetic_v<T> && !std::same_as<T, std::int8_t> &&
                 !std::same_as<T, std::int16_t> && !std::same_as<T, std::int32_t> &&
                 !std::same_as<T, long> && !std::same_as<T, long long> && !std::same_as<T, float> &&
                 !std::same_as<T, double>)
    NbtTag(T) = delete;

    NbtTag(NbtByteArray v) : value_(std::in_place_index<7>, std::move(v)) {}
    NbtTag(std::string v) : value_(std::in_place_index<8>, std::move(v)) {}
    NbtTag(std::string_view v) : value_(std::in_place_index<8>, v) {}
    NbtTag(const char* v) : value_(std::in_place_index<8>, v) {}
    NbtTag(NbtList v) : value_(std::in_place_index<9>, std::move(v)) {}
    NbtTag(NbtCompound v) : value_(std::in_place_index<10>, std::move(v)) {}
    NbtTag(NbtIntArray v) : value_(std::in_place_index<11>, std::move(v)) {}
    NbtTag(NbtLongArray v) : value_(std::in_place_index<12>, std::move(v)) {}

    // A String holding a copy of the text.
    static NbtTag from(std::string_view text) { return NbtTag(std::string(text)); }
    static NbtTag end() { return NbtTag(); }

    TagId id() const { return static_cast<TagId>(value_.index()); }
    std::uint8_t id_byte() const { return static_cast<std::uint8_t>(value_.index()); }
    bool is(TagId t) const { return id() == t; }

    const Value& value() const { return value_; }
    Value& value() { return value_; }

    // Typed views: none (or null) for a tag of another type.
    std::optional<std::int8_t> as_byte() const { return num<1>(); }
    std::optional<std::int16_t> as_short() const { return num<2>(); }
    std::optional<std::int32_t> as_int() const { return num<3>(); }
    std::optional<std::int64_t> as_long() const { return num<4>(); }
    std::optional<float> as_float() const { return num<5>(); }
    std::optional<double> as_double() const { return num<6>(); }
    const NbtByteArray* as_byte_array() const { return std::get_if<7>(&value_); }
    const std::string* as_string() const { return std::get_if<8>(&value_); }
    const NbtList* as_list() const { return std::get_if<9>(&value_); }
    NbtList* as_list_mut() { return std::get_if<9>(&value_); }
    const NbtCompound* as_compound() const { return std::get_if<10>(&value_); }
    NbtCompound* as_compound_mut() { return std::get_if<10>(&value_); }
    const NbtIntArray* as_int_array() const { return std::get_if<11>(&value_); }
    const NbtLongArray* as_long_array() const { return std::get_if<12>(&value_); }

    // A deep copy (the copy constructor is deep too).
    NbtTag clone() const { return *this; }

    // SNBT text (defined in the snbt module).
    std::string to_snbt() const;

    // Same tag id and equal payloads; floats compare as IEEE numbers (NaN
    // equals nothing, +0 equals -0).
    friend bool operator==(const NbtTag&, const NbtTag&) = default;
    bool eq(const NbtTag& other) const { return *this == other; }

private:
    template <std::size_t I>
    auto num() const -> std::optional<std::variant_alternative_t<I, Value>> {
        if (auto* p = std::get_if<I>(&value_)) return *p;
        return std::nullopt;
    }

    Value value_;
};

inline bool operator==(const NbtCompound& a, const NbtCompound& b) {
    return a.entries_ == b.entries_;
}

template <class V>
    requires std::constructible_from<NbtTag, V&&>
std::optional<NbtTag> NbtCompound::insert(std::string key, V&& value) {
    return insert_tag(std::move(key), NbtTag(std::forward<V>(value)));
}

// Standard text output: the SNBT text.
std::ostream& operator<<(std::ostream& os, const NbtTag& tag);
std::ostream& operator<<(std::ostream& os, const NbtCompound& compound);

}  // namespace orvane::nbt

template <>
struct fmt::formatter<orvane::nbt::NbtTag> : fmt::formatter<std::string_view> {
    auto format(const orvane::nbt::NbtTag& tag, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(tag.to_snbt(), ctx);
    }
};
template <>
struct fmt::formatter<orvane::nbt::NbtCompound> : fmt::formatter<std::string_view> {
    auto format(const orvane::nbt::NbtCompound& c, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(c.to_snbt(), ctx);
    }
};
