// Reading TOML documents into C++ records and writing records back as TOML
// text. A record type describes its keys once (TomlRecord<T>::fields) and that
// list drives both directions. The parser stays behind TomlDocument/TomlNode.
//
// Reading rules, for every record:
//   - keys match fields by exact, case-sensitive name; unknown keys are skipped
//     unexamined;
//   - a missing key keeps the value of the record's default (T{}); a required
//     key fails with "missing field `k`";
//   - a record may be a table, an inline table or an array whose elements
//     fill the fields in declaration order (surplus elements ignored, missing
//     trailing optional elements defaulted); a date-time stands for an empty
//     table; anything else is "invalid type: ..., expected struct Name";
//   - an integer is accepted for a floating-point field, never the reverse;
//     integers outside the field's range are "invalid value";
//   - an enumeration is a string naming a variant, or a table with exactly one
//     key naming it whose value is an empty table or an empty array.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace orvane::common {

// A region of the source text: 1-based line and column (columns count code
// points); the end is exclusive. Line 0 means unknown.
struct TomlSpan {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_column = 0;
};

// Error of parsing a document or of reading a record from it.
class TomlError {
public:
    TomlError(std::string reason, TomlSpan span);

    const std::string& reason() const { return reason_; }
    const TomlSpan& span() const { return span_; }
    // The key the error lies under, outermost first ("teams[1].spawn.x");
    // empty for a syntax error or a fault of the root table itself.
    const std::string& key_path() const { return key_path_; }

    // Puts the error under one more enclosing key or array element.
    TomlError&& under_key(std::string_view key) &&;
    TomlError&& under_index(std::size_t index) &&;

    // Keeps the document text so that message() can quote the offending line.
    TomlError&& with_source(std::shared_ptr<const std::string> source) &&;

    // "TOML parse error at line L, column C", the quoted line with carets under
    // the offending span, then the reason.
    std::string message() const;
    // TomlError { message: "...", line: L, column: C }
    std::string debug() const;

private:
    std::string reason_;
    TomlSpan span_;
    std::string key_path_;
    std::shared_ptr<const std::string> source_;
};

// A non-owning view of one parsed value; valid while its TomlDocument lives.
class TomlNode {
public:
    enum class Kind : std::uint8_t {
        Table,
        Array,
        String,
        Integer,
        Float,
        Boolean,
        Date,
        Time,
        DateTime
    };

    explicit TomlNode(const void* node) : node_(node) {}

    Kind kind() const;
    TomlSpan span() const;

    // Preconditions: kind() is the matching kind.
    std::string_view as_string() const;
    std::int64_t as_integer() const;
    double as_float() const;
    bool as_boolean() const;

    // Elements of an array or entries of a table; 0 for anything else.
    std::size_t size() const;
    // Precondition: an array and i < size().
    TomlNode element(std::size_t i) const;
    // The value under `key` in a table; none for a missing key or a non-table.
    std::optional<TomlNode> get(std::string_view key) const;

    struct Entry;
    // Entries of a table in ascending byte order of their keys.
    std::vector<Entry> entries() const;

    // The value as named in messages: integer `5`, string "x", sequence, map...
    std::string describe() const;

private:
    const void* node_;
};

struct TomlNode::Entry {
    std::string_view key;
    TomlNode value;
};

// A parsed TOML 1.0 document with its source text.
class TomlDocument {
public:
    // A syntax error (a key defined twice included) gives the parser's message
    // with the position it names.
    static std::expected<TomlDocument, TomlError> parse(std::string_view text);

    TomlDocument(TomlDocument&&) noexcept;
    TomlDocument& operator=(TomlDocument&&) noexcept;
    ~TomlDocument();

    TomlNode root() const;
    const std::shared_ptr<const std::string>& source() const;

private:
    struct Impl;
    explicit TomlDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// ---- messages ------------------------------------------------------------

// "invalid type: <node>, expected <expected>"
TomlError toml_invalid_type(const TomlNode& node, std::string_view expected);
// "invalid value: <node>, expected <expected>"
TomlError toml_invalid_value(const TomlNode& node, std::string_view expected);
// "missing field `<key>`", placed at the table that lacks it.
TomlError toml_missing_field(const TomlNode& table, std::string_view key);
// "invalid length <n>, expected <expected>"
TomlError toml_invalid_length(const TomlNode& node, std::size_t n, std::string_view expected);
// "unknown variant `<v>`, expected one of `a`, `b`, ..." (or "`a` or `b`").
TomlError toml_unknown_variant(const TomlNode& node, std::string_view value,
                               const std::string_view* variants, std::size_t count);

// ---- primitive readers ---------------------------------------------------

std::expected<bool, TomlError> toml_read_bool(const TomlNode& node);
std::expected<std::string, TomlError> toml_read_string(const TomlNode& node);
// An integer within [min, max]; `expected` names the type ("u32").
std::expected<std::int64_t, TomlError> toml_read_integer(const TomlNode& node, std::int64_t min,
                                                         std::int64_t max,
                                                         std::string_view expected);
// A float, or an integer taken as a float.
std::expected<double, TomlError> toml_read_float(const TomlNode& node, std::string_view expected);
// Index into `variants` of the variant the node names (string or one-key table form).
std::expected<std::size_t, TomlError> toml_read_variant(const TomlNode& node,
                                                        std::string_view enum_name,
                                                        const std::string_view* variants,
                                                        std::size_t count);

// ---- value model for writing ----------------------------------------------

struct TomlEntry;

struct TomlValue {
    using Array = std::vector<TomlValue>;
    using Table = std::vector<TomlEntry>;  // written in this order
    std::variant<bool, std::int64_t, double, std::string, Array, Table> value;
};

struct TomlEntry {
    std::string first;  // the key
    TomlValue second;
};

struct TomlWriteError {
    std::string message;
};

// The pretty form: a table's plain keys as `key = value` lines in order, then
// its sub-tables under [dotted.headers] and arrays of tables under [[headers]],
// one empty line before each header; a table holding only sub-tables gets no
// header of its own. Arrays of two or more elements take one line per element
// (four spaces in, trailing comma). Strings are basic strings; finite floats
// always show a fractional part (1.0e-300 when the plain digits would run past
// 64 characters). Fails on text that is not valid UTF-8.
std::expected<std::string, TomlWriteError> write_toml_pretty(const TomlValue::Table& root);

// "out-of-range value for u64 type"
TomlWriteError toml_out_of_range(std::string_view type_name);

// ---- record and enumeration descriptions -----------------------------------

template <class R, class M>
struct TomlField {
    std::string_view key;
    M R::* member;
    bool required;
};

template <class R, class M>
constexpr TomlField<R, M> toml_field(std::string_view key, M R::* member) {
    return {key, member, false};
}
template <class R, class M>
constexpr TomlField<R, M> toml_required(std::string_view key, M R::* member) {
    return {key, member, true};
}

// Specialise with: static constexpr std::string_view name = "NetworkConfig";
//                  static constexpr auto fields() { return std::tuple{toml_field(...), ...}; }
template <class T>
struct TomlRecord;

// Specialise with: static constexpr std::string_view name;
//   static constexpr std::array<std::pair<std::string_view, T>, N> variants (read forms);
//   static std::string_view text(T) (the written form).
template <class T>
struct TomlEnum;

// Full control for other types: read(const TomlNode&, T&) and write(const T&).
template <class T>
struct TomlCodec;

template <class T>
concept TomlRecordType = requires {
    TomlRecord<T>::name;
    TomlRecord<T>::fields();
};
template <class T>
concept TomlEnumType = requires {
    TomlEnum<T>::name;
    TomlEnum<T>::variants;
};

namespace toml_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T, class C, class A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

template <class T>
constexpr std::string_view integer_name() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
        case 1:
            return s ? "i8" : "u8";
        case 2:
            return s ? "i16" : "u16";
        case 4:
            return s ? "i32" : "u32";
        default:
            return s ? "i64" : "u64";
    }
}

template <class T>
constexpr std::array<std::string_view, TomlEnum<T>::variants.size()> variant_names() {
    std::array<std::string_view, TomlEnum<T>::variants.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = TomlEnum<T>::variants[i].first;
    return names;
}

std::string record_length_expectation(std::string_view name, std::size_t fields);
float narrow_to_float(double value);

}  // namespace toml_detail

template <class T>
std::expected<void, TomlError> toml_read(const TomlNode& node, T& out);
template <class T>
std::expected<TomlValue, TomlWriteError> toml_write(const T& value);

namespace toml_detail {

template <class T>
std::expected<void, TomlError> read_record(const TomlNode& node, T& out) {
    constexpr auto fields = TomlRecord<T>::fields();
    constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
    const auto kind = node.kind();
    std::expected<void, TomlError> result;
    if (kind == TomlNode::Kind::Table) {
        std::apply(
            [&](const auto&... field) {
                auto one = [&](const auto& f) {
                    if (!result) return;
                    if (auto child = node.get(f.key)) {
                        result = toml_read(*child, out.*(f.member));
                        if (!result)
                            result = std::unexpected(std::move(result.error()).under_key(f.key));
                    } else if (f.required) {
                        result = std::unexpected(toml_missing_field(node, f.key));
                    }
                };
                (one(field), ...);
            },
            fields);
        return result;
    }
    if (kind == TomlNode::Kind::Array) {
        const std::size_t n = node.size();
        std::size_t index = 0;
        std::apply(
            [&](const auto&... field) {
                auto one = [&](const auto& f) {
                    const std::size_t i = index++;
                    if (!result) return;
                    if (i < n) {
                        result = toml_read(node.element(i), out.*(f.member));
                        if (!result)
                            result = std::unexpected(std::move(result.error()).under_key(f.key));
                    } else if (f.required) {
                        result = std::unexpected(toml_invalid_length(
                            node, n, record_length_expectation(TomlRecord<T>::name, count)));
                    }
                };
                (one(field), ...);
            },
            fields);
        return result;
    }
    if (kind == TomlNode::Kind::Date || kind == TomlNode::Kind::Time ||
        kind == TomlNode::Kind::DateTime) {
        // Stands for an empty table: only required keys can fail.
        std::apply(
            [&](const auto&... field) {
                auto one = [&](const auto& f) {
                    if (result && f.required)
                        result = std::unexpected(toml_missing_field(node, f.key));
                };
                (one(field), ...);
            },
            fields);
        return result;
    }
    return std::unexpected(toml_invalid_type(node, "struct " + std::string(TomlRecord<T>::name)));
}

template <class T>
std::expected<TomlValue, TomlWriteError> write_record(const T& record) {
    TomlValue::Table table;
    std::expected<void, TomlWriteError> result;
    std::apply(
        [&](const auto&... field) {
            auto one = [&](const auto& f) {
                if (!result) return;
                const auto& member = record.*(f.member);
                using M = std::remove_cvref_t<decltype(member)>;
                if constexpr (IsOptional<M>::value) {
                    if (!member) return;
                }
                auto v = toml_write(member);
                if (!v) {
                    result = std::unexpected(std::move(v.error()));
                    return;
                }
                table.emplace_back(std::string(f.key), std::move(*v));
            };
            (one(field), ...);
        },
        TomlRecord<T>::fields());
    if (!result) return std::unexpected(std::move(result.error()));
    return TomlValue{std::move(table)};
}

}  // namespace toml_detail

// Reads `node` into `out`. A record, list, map or optional is read into a
// fresh default value, so keys missing inside it take that type's default.
template <class T>
std::expected<void, TomlError> toml_read(const TomlNode& node, T& out) {
    using namespace toml_detail;
    if constexpr (std::is_same_v<T, bool>) {
        auto v = toml_read_bool(node);
        if (!v) return std::unexpected(std::move(v.error()));
        out = *v;
    } else if constexpr (std::is_integral_v<T>) {
        constexpr auto lo = static_cast<std::int64_t>(std::numeric_limits<T>::min());
        // TOML integers stop at the largest signed 64-bit value.
        constexpr std::int64_t hi = std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)
                                        ? std::numeric_limits<std::int64_t>::max()
                                        : static_cast<std::int64_t>(std::numeric_limits<T>::max());
        auto v = toml_read_integer(node, lo, hi, integer_name<T>());
        if (!v) return std::unexpected(std::move(v.error()));
        out = static_cast<T>(*v);
    } else if constexpr (std::is_same_v<T, double>) {
        auto v = toml_read_float(node, "f64");
        if (!v) return std::unexpected(std::move(v.error()));
        out = *v;
    } else if constexpr (std::is_same_v<T, float>) {
        auto v = toml_read_float(node, "f32");
        if (!v) return std::unexpected(std::move(v.error()));
        out = narrow_to_float(*v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        auto v = toml_read_string(node);
        if (!v) return std::unexpected(std::move(v.error()));
        out = std::move(*v);
    } else if constexpr (IsOptional<T>::value) {
        typename T::value_type inner{};
        if (auto r = toml_read(node, inner); !r) return r;
        out = std::move(inner);
    } else if constexpr (IsVector<T>::value) {
        if (node.kind() != TomlNode::Kind::Array)
            return std::unexpected(toml_invalid_type(node, "a sequence"));
        T list;
        const std::size_t n = node.size();
        list.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            typename T::value_type item{};
            if (auto r = toml_read(node.element(i), item); !r)
                return std::unexpected(std::move(r.error()).under_index(i));
            list.push_back(std::move(item));
        }
        out = std::move(list);
    } else if constexpr (IsStringMap<T>::value) {
        if (node.kind() != TomlNode::Kind::Table)
            return std::unexpected(toml_invalid_type(node, "a map"));
        T map;
        for (const auto& entry : node.entries()) {
            typename T::mapped_type item{};
            if (auto r = toml_read(entry.value, item); !r)
                return std::unexpected(std::move(r.error()).under_key(entry.key));
            map.emplace(std::string(entry.key), std::move(item));
        }
        out = std::move(map);
    } else if constexpr (TomlRecordType<T>) {
        T fresh{};
        if (auto r = read_record(node, fresh); !r) return r;
        out = std::move(fresh);
    } else if constexpr (TomlEnumType<T>) {
        static constexpr auto names = variant_names<T>();
        auto index = toml_read_variant(node, TomlEnum<T>::name, names.data(), names.size());
        if (!index) return std::unexpected(std::move(index.error()));
        out = TomlEnum<T>::variants[*index].second;
    } else {
        return TomlCodec<T>::read(node, out);
    }
    return {};
}

template <class T>
std::expected<TomlValue, TomlWriteError> toml_write(const T& value) {
    using namespace toml_detail;
    // Built in place: moving a scalar TomlValue into the result makes g++ 12 warn that
    // the variant's vector members may be used uninitialised.
    using Out = std::expected<TomlValue, TomlWriteError>;
    if constexpr (std::is_same_v<T, bool>) {
        return Out(std::in_place, value);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (value > static_cast<T>(std::numeric_limits<std::int64_t>::max()))
                return std::unexpected(toml_out_of_range(integer_name<T>()));
        }
        return Out(std::in_place, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return Out(std::in_place, static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Out(std::in_place, value);
    } else if constexpr (IsOptional<T>::value) {
        // Only reached for an optional inside a list; records skip unset ones.
        if (!value) return std::unexpected(TomlWriteError{"unsupported None value"});
        return toml_write(*value);
    } else if constexpr (IsVector<T>::value) {
        TomlValue::Array array;
        array.reserve(value.size());
        for (const auto& item : value) {
            auto v = toml_write(item);
            if (!v) return std::unexpected(std::move(v.error()));
            array.push_back(std::move(*v));
        }
        return TomlValue{std::move(array)};
    } else if constexpr (IsStringMap<T>::value) {
        TomlValue::Table table;
        for (const auto& [key, item] : value) {
            auto v = toml_write(item);
            if (!v) return std::unexpected(std::move(v.error()));
            table.emplace_back(key, std::move(*v));
        }
        return TomlValue{std::move(table)};
    } else if constexpr (TomlRecordType<T>) {
        return write_record(value);
    } else if constexpr (TomlEnumType<T>) {
        return TomlValue{std::string(TomlEnum<T>::text(value))};
    } else {
        return TomlCodec<T>::write(value);
    }
}

// Parses `text` and reads its root table as a T; errors quote the source.
template <class T>
std::expected<T, TomlError> read_toml(std::string_view text) {
    auto doc = TomlDocument::parse(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    T out{};
    if (auto r = toml_read(doc->root(), out); !r)
        return std::unexpected(std::move(r.error()).with_source(doc->source()));
    return out;
}

// Writes a record (or map) as a whole document in the pretty form.
template <class T>
std::expected<std::string, TomlWriteError> write_toml(const T& value) {
    auto v = toml_write(value);
    if (!v) return std::unexpected(std::move(v.error()));
    auto* table = std::get_if<TomlValue::Table>(&v->value);
    if (table == nullptr)
        return std::unexpected(TomlWriteError{"the document root must be a table"});
    return write_toml_pretty(*table);
}

}  // namespace orvane::common
