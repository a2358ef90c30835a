// Strict JSON reading and compact JSON writing.
//
// The JSON value is nlohmann::json: objects hold one value per key and keep
// their keys in ascending order of their UTF-8 bytes. Text is tokenised by
// nlohmann's SAX parser into a flat token list; `JsonReader` is a cursor over
// that list (or over a value in memory) from which records are read with the
// record-reader message family ("missing field `x`", "duplicate field `x`",
// "unknown variant `v`, expected ...", "invalid type: ..., expected ...",
// "invalid length N, expected ..."). Include <nlohmann/json.hpp> where a
// `JsonValue` is built or inspected.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvane::common {

using JsonValue = nlohmann::json;

// A JSON value with value semantics, held by pointer so that a record can
// carry one while its header needs only <nlohmann/json_fwd.hpp>. Holds null
// unless given a value (also after being moved from).
class JsonBox {
public:
    JsonBox();
    JsonBox(const JsonValue& value);  // NOLINT: implicit by design
    JsonBox(JsonValue&& value);       // NOLINT: implicit by design
    JsonBox(const JsonBox& other);
    JsonBox(JsonBox&& other) noexcept;
    JsonBox& operator=(const JsonBox& other);
    JsonBox& operator=(JsonBox&& other) noexcept;
    ~JsonBox();

    const JsonValue& get() const;
    JsonValue& get();
    const JsonValue& operator*() const { return get(); }
    JsonValue& operator*() { return get(); }
    const JsonValue* operator->() const { return &get(); }
    JsonValue* operator->() { return &get(); }

    friend bool operator==(const JsonBox& a, const JsonBox& b);

private:
    std::unique_ptr<JsonValue> value_;  // null stands for a JSON null
};

// At most this many arrays and objects may be open at once in what is read.
inline constexpr std::size_t kJsonMaxDepth = 127;
// Values that are skipped rather than read may nest deeper, up to this bound.
inline constexpr std::size_t kJsonMaxSkipDepth = 4096;

struct JsonPosition {
    std::size_t line = 0;    // 1-based
    std::size_t column = 0;  // 1-based, in bytes
    friend bool operator==(const JsonPosition&, const JsonPosition&) = default;
};

class JsonError {
public:
    explicit JsonError(std::string message, std::optional<JsonPosition> position = std::nullopt);

    // The message without the position.
    const std::string& message() const { return message_; }
    // Set for errors raised while reading text; unset for values in memory.
    const std::optional<JsonPosition>& position() const { return position_; }
    // The message, then " at line {} column {}" when a position is known.
    std::string to_string() const;

    friend bool operator==(const JsonError&, const JsonError&) = default;

private:
    std::string message_;
    std::optional<JsonPosition> position_;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

// Message family of the record readers. `expected` texts are inserted verbatim.
std::string json_missing_field_message(std::string_view field);
std::string json_duplicate_field_message(std::string_view field);
std::string json_unknown_variant_message(std::string_view variant, std::string_view expected);
std::string json_invalid_type_message(std::string_view found, std::string_view expected);
std::string json_invalid_length_message(std::size_t length, std::string_view expected);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`" (and "there are no variants").
std::string json_one_of(std::span<const std::string_view> names);
std::string json_one_of(std::initializer_list<std::string_view> names);
// How a value is named in "invalid type" messages: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string json_describe(const JsonValue& value);

// Parses a whole text into a value. Only white space may follow the value
// ("trailing characters"); more than kJsonMaxDepth open arrays and objects
// fail with "recursion limit exceeded"; a key repeated inside one object
// fails with "duplicate key `{}`" unless `keep_last_duplicate` is set.
JsonResult<JsonValue> parse_json(std::string_view text, bool keep_last_duplicate = false);

enum class JsonKind : std::uint8_t {
    null,
    boolean,
    integer,           // negative integer (fits in int64)
    unsigned_integer,  // non-negative integer (fits in uint64)
    floating,
    string,
    array,
    object,
};

enum class DuplicateKeys : std::uint8_t { refuse, keep_last };

// A cursor over one JSON value, read front to back. Reading text tokenises it
// completely first (syntax errors, UTF-8, trailing characters); the nesting
// limit then applies to what is read, never to what is skipped.
class JsonReader {
public:
    // `text` must outlive the reader (errors compute line and column from it).
    static JsonResult<JsonReader> from_text(std::string_view text);
    static JsonReader from_value(const JsonValue& value);

    bool reads_text() const { return from_text_; }
    // True once the whole value has been consumed.
    bool done() const { return next_ >= tokens_.size(); }

    // The kind of the next value. Precondition: a value is next (not a key or a
    // container end).
    JsonKind peek() const;
    bool peek_null() const { return peek() == JsonKind::null; }
    bool peek_string() const { return peek() == JsonKind::string; }
    bool peek_number() const;
    // json_describe() of the next value without reading it.
    std::string describe_next() const;

    // An error at the place reading has reached.
    JsonError error(std::string message) const;
    // An error at the next token.
    JsonError error_at_next(std::string message) const;
    // "invalid type: {next value}, expected {expected}", at the next value.
    JsonError invalid_type(std::string_view expected) const;
    JsonError missing_field(std::string_view field) const;
    JsonError duplicate_field(std::string_view field) const;
    JsonError unknown_variant(std::string_view variant, std::string_view expected) const;
    JsonError invalid_length(std::size_t length, std::string_view expected) const;

    // Passes over the next value however deeply it nests, without recursion.
    void skip();

    JsonResult<bool> read_bool();
    JsonResult<std::string> read_string();
    // Null gives none.
    JsonResult<std::optional<bool>> read_optional_bool();
    JsonResult<std::optional<std::string>> read_optional_string();
    JsonResult<std::int64_t> read_i64();
    JsonResult<std::uint64_t> read_u64();
    JsonResult<double> read_f64();
    // Any value; its arrays and objects count towards the nesting limit.
    JsonResult<JsonValue> read_value(DuplicateKeys duplicates = DuplicateKeys::keep_last);
    // Reads a string naming one of `names` exactly; the index of the match, or
    // "unknown variant `{}`, expected {json_one_of(names)}".
    JsonResult<std::size_t> read_variant(std::span<const std::string_view> names);

    // Opens the next value as an array, or "invalid type: ..., expected {expected}".
    JsonResult<void> begin_array(std::string_view expected = "a sequence");
    // True when another element follows; false after consuming the end.
    bool next_element();
    // Elements left in the open array (does not move the cursor).
    std::size_t remaining_elements() const;
    // Elements of the next value when it is an array, members when it is an
    // object, else 0 (does not move the cursor).
    std::size_t next_size() const;

    // Opens the next value as an object, or "invalid type: ..., expected {expected}".
    JsonResult<void> begin_object(std::string_view expected = "a map");
    // The next key (its value is next), or none after consuming the end. The
    // view stays valid as long as the reader.
    std::optional<std::string_view> next_key();

    // Skips what is left of the innermost open array or object and closes it.
    void skip_rest();

    std::size_t depth() const { return depth_; }

    struct Token {
        std::uint8_t type = 0;
        bool flag = false;
        std::uint32_t length = 0;  // string bytes
        std::size_t offset = 0;    // byte offset in the text of the token's last byte
        std::size_t link = 0;      // string start, or the index past a container's end
        std::uint64_t bits = 0;    // number payload
    };

private:
    JsonReader() = default;
    const Token* next_token() const { return next_ < tokens_.size() ? &tokens_[next_] : nullptr; }
    std::string_view token_text(const Token& t) const;
    JsonError error_at(std::string message, std::size_t token_index) const;
    JsonResult<void> enter(std::uint8_t type, std::string_view expected);

    friend struct JsonTokenizer;
    std::vector<Token> tokens_;
    std::string strings_;
    std::string_view text_;
    bool from_text_ = false;
    std::size_t next_ = 0;
    std::size_t depth_ = 0;
};

// One key of a record and the field it fills; several keys may fill one field
// (aliases). The first key listed for a field is its canonical name.
struct JsonFieldKey {
    std::string_view key;
    unsigned field;
};

// Reads the keys of an object opened with begin_object() up to its end. Keys
// are compared exactly; a known key calls on_field(field) with the cursor at
// its value, which on_field must read (or skip). A field given twice fails with
// "duplicate field `{canonical}`"; unknown keys are skipped. Up to 64 fields.
template <class OnField>
JsonResult<void> read_fields(JsonReader& reader, std::span<const JsonFieldKey> keys,
                             OnField&& on_field) {
    std::uint64_t seen = 0;
    while (auto key = reader.next_key()) {
        const JsonFieldKey* hit = nullptr;
        for (const auto& k : keys) {
            if (k.key == *key) {
                hit = &k;
                break;
            }
        }
        if (hit == nullptr) {
            reader.skip();
            continue;
        }
        const std::uint64_t bit = std::uint64_t{1} << (hit->field & 63u);
        if ((seen & bit) != 0) {
            std::string_view canonical = hit->key;
            for (const auto& k : keys) {
                if (k.field == hit->field) {
                    canonical = k.key;
                    break;
                }
            }
            return std::unexpected(reader.duplicate_field(canonical));
        }
        seen |= bit;
        JsonResult<void> filled = on_field(hit->field);
        if (!filled) return filled;
    }
    return {};
}

// Compact writer: no white space; strings escape only the quotation mark, the
// reverse solidus and control characters; everything else is written as
// UTF-8 (a byte that is not valid UTF-8 is written as U+FFFD). Object keys come
// out in the value's order (ascending bytes).
void append_json(std::string& out, const JsonValue& value);
std::string write_json(const JsonValue& value);
// A quoted, escaped JSON string.
void append_json_string(std::string& out, std::string_view text);
// The writer's text of a number (integers in decimal, others shortest
// round-trip with at least one fractional digit or an exponent).
std::string json_number_text(const JsonValue& number);

}  // namespace orvane::common
