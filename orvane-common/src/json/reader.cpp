// Strict JSON reading: nlohmann's SAX parser turns text into a flat token list
// (with the byte offset of every token), and JsonReader walks that list.
#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "orvane/common/json.hpp"

namespace orvane::common {

namespace {

// Type tags kept in each token. Integers are split so that the full unsigned range and negative
// numbers both fit in 64 bits, and keys are kept apart from string values so that walking code can
// tell a member name from its value.
enum TokenType : std::uint8_t {
    kNull,
    kBool,
    kInt,
    kUint,
    kFloat,
    kString,
    kKey,
    kBeginArray,
    kEndArray,
    kBeginObject,
    kEndObject,
};

// Feeds nlohmann's lexer and remembers the last byte it read, so that every
// SAX event knows where in the text it happened.
struct TrackingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    const char** last = nullptr;

    // The position is recorded on reading, not on advancing. At the end of the input nothing is
    // read, so `last` stays on the final byte. Copies made by the lexer share the same `last` slot
    // and therefore report to the same tokenizer.
    reference operator*() const {
        *last = p;
        return *p;
    }
    TrackingIterator& operator++() {
        ++p;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator copy = *this;
        ++p;
        return copy;
    }
    bool operator==(const TrackingIterator& other) const { return p == other.p; }
};

JsonPosition position_in(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    JsonPosition pos{1, 1};
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++pos.line;
            line_start = i + 1;
        }
    }
    pos.column = offset - line_start + 1;
    return pos;
}

// nlohmann's message without its "[json.exception...] parse error at ...: "
// prefix and without the echo of the raw input ("; last read: '...'").
std::string syntax_message(const std::string& what) {
    std::string_view m = what;
    // The search is for the phrase with a space, so the underscored identifier inside the
    // bracketed prefix does not match. A message without the phrase keeps its whole text.
    if (auto at = m.find("parse error"); at != std::string_view::npos) {
        if (auto colon = m.find(": ", at); colon != std::string_view::npos)
            m.remove_prefix(colon + 2);
    }
    std::string out(m);
    // The 14 used below is the length of this search string, so the search for the closing quote
    // starts just inside the echoed token.
    if (auto last = out.find("; last read: '"); last != std::string::npos) {
        auto close = out.find('\'', last + 14);
        // The echoed token may itself hold quotes; cut up to the final "'" before
        // "; expected" when there is one, else to the end.
        auto expected = out.rfind("; expected");
        // With an "; expected" part, only the echo between the two markers goes and the
        // expectation stays. Without one, the closing quote merely confirms that an echo is there,
        // and everything from `last` on is dropped.
        if (expected != std::string::npos && expected > last) {
            out.erase(last, expected - last);
        } else if (close != std::string::npos) {
            out.erase(last);
        }
    }
    return out;
}

template <class N>
std::string fmt_invalid_value(N number, std::string_view expected) {
    return fmt::format("invalid value: integer `{}`, expected {}", number, expected);
}

std::string fmt_duplicate_key(std::string_view key) {
    return fmt::format("duplicate key `{}`", key);
}

}  // namespace

// SAX handler that fills the reader's token list during one parse. Handlers return true to
// continue and false to abort. Those that refuse input for its size or depth set `failure` first,
// which from_text() then hands to the caller.
struct JsonTokenizer {
    using Token = JsonReader::Token;

    JsonReader& reader;
    const char* base;
    const char* last = nullptr;
    // Indices in tokens_ of the begin tokens whose containers are still open, innermost last.
    // Indices are used because tokens_ may reallocate while a container is open.
    std::vector<std::size_t> open;
    bool root_done = false;
    std::optional<JsonError> failure;

    // Offset of the last byte the lexer read, or 0 before the first read, which also covers empty
    // text. A string or key token therefore gets the offset of its closing quote, not its opening
    // one.
    std::size_t offset() const {
        return last == nullptr ? 0 : static_cast<std::size_t>(last - base);
    }

    // The returned reference points into tokens_ and holds only until the next push, so callers
    // fill in the token at once.
    Token& push(std::uint8_t type) {
        Token t;
        t.type = type;
        t.offset = offset();
        reader.tokens_.push_back(t);
        return reader.tokens_.back();
    }
    // Called once a value is complete; with no container open, that value is the whole document.
    // key() and start() leave this out because a value is still to come.
    bool value_done() {
        if (open.empty()) root_done = true;
        return true;
    }
    // Appends the decoded text to one shared buffer and keeps its start and length in the token.
    // `link` thus means a position in strings_ for strings and keys, but a token index for
    // containers.
    void store_string(Token& t, const std::string& s) {
        t.link = reader.strings_.size();
        t.length = static_cast<std::uint32_t>(s.size());
        reader.strings_ += s;
    }
    // The lexer reads one byte past a number before it ends it.
    Token& push_number(std::uint8_t type) {
        Token& t = push(type);
        // In "[12]" the lexer has read the "]" at offset 3 when the number is reported, so the
        // offset goes back to 2. In a bare "12" the last byte read is still the digit at offset 1,
        // and nothing is subtracted.
        if (last != nullptr && t.offset > 0 &&
            std::string_view("0123456789+-.eE").find(*last) == std::string_view::npos)
            --t.offset;
        return t;
    }

    bool null() {
        push(kNull);
        return value_done();
    }
    bool boolean(bool v) {
        push(kBool).flag = v;
        return value_done();
    }
    bool number_integer(std::int64_t v) {
        // Negative values are held as their two's complement bits and cast back on reading: -1 is
        // stored as 18446744073709551615.
        push_number(kInt).bits = static_cast<std::uint64_t>(v);
        return value_done();
    }
    bool number_unsigned(std::uint64_t v) {
        push_number(kUint).bits = v;
        return value_done();
    }
    bool number_float(double v, const std::string& /*raw*/) {
        // The double's bit pattern is stored unchanged, so no precision is lost between here and
        // the cast back in the readers.
        push_number(kFloat).bits = std::bit_cast<std::uint64_t>(v);
        return value_done();
    }
    bool string(std::string& s) {
        // Checked before push(), because the token's length field has 32 bits and a longer size
        // would be cut by the cast in store_string().
        if (!fits(s)) return false;
        store_string(push(kString), s);
        return value_done();
    }
    bool binary(nlohmann::json::binary_t& /*unused*/) { return false; }
    bool key(std::string& s) {
        if (!fits(s)) return false;
        store_string(push(kKey), s);
        return true;
    }
    bool start_object(std::size_t /*unused*/) { return start(kBeginObject); }
    bool end_object() { return end(kEndObject); }
    bool start_array(std::size_t /*unused*/) { return start(kBeginArray); }
    bool end_array() { return end(kEndArray); }

    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& ex) {
        // The position comes from the tracked offset, so syntax errors and the tokenizer's own
        // errors are located in the same way. Once the root value is complete, any further error
        // means that something follows it.
        const JsonPosition pos = position_in(reader.text_, offset());
        failure = root_done ? JsonError("trailing characters", pos)
                            : JsonError(syntax_message(ex.what()), pos);
        return false;
    }

    bool fits(const std::string& s) {
        if (s.size() <= UINT32_MAX) return true;
        failure = JsonError("string too long", position_in(reader.text_, offset()));
        return false;
    }
    bool start(std::uint8_t type) {
        // The limit is tested before the container is recorded: with kJsonMaxSkipDepth containers
        // open, one more is refused. This bounds what can be tokenized at all; enter() and
        // read_value() apply kJsonMaxDepth separately.
        if (open.size() >= kJsonMaxSkipDepth) {
            failure = JsonError("recursion limit exceeded", position_in(reader.text_, offset()));
            return false;
        }
        // The index must be taken before push(), while the size still equals the index the begin
        // token is about to get.
        open.push_back(reader.tokens_.size());
        push(type);
        return true;
    }
    bool end(std::uint8_t type) {
        push(type);
        // The link is set after the end token is pushed, so it names the token behind the whole
        // container. For [1,{}] the tokens are 0 to 4: the inner object at 2 links to 4 and the
        // array at 0 links to 5. skip() and the counting methods rely on this to jump over a
        // container in one step.
        reader.tokens_[open.back()].link = reader.tokens_.size();
        open.pop_back();
        return value_done();
    }
};

JsonResult<JsonReader> JsonReader::from_text(std::string_view text) {
    JsonReader reader;
    reader.text_ = text;
    reader.from_text_ = true;
    // nlohmann would pass over a byte-order mark; JSON text here never has one.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(JsonError("expected value", JsonPosition{1, 1}));
    }
    JsonTokenizer tokenizer{reader, text.data(), nullptr, {}, false, std::nullopt};
    // The end iterator is only compared against, but it gets a slot of its own so that it cannot
    // disturb the tokenizer's position.
    const char* last = nullptr;
    TrackingIterator first{text.data(), &tokenizer.last};
    TrackingIterator end{text.data() + text.size(), &last};
    const bool ok =
        nlohmann::json::sax_parse(first, end, &tokenizer, nlohmann::json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
    if (!ok || !tokenizer.root_done) {
        // `failure` holds the precise reason when a handler recorded one; the general message
        // covers an abort without it.
        if (tokenizer.failure) return std::unexpected(std::move(*tokenizer.failure));
        return std::unexpected(JsonError("invalid JSON", position_in(text, tokenizer.offset())));
    }
    return reader;
}

// Builds the same kind of token list from a value already in memory, so that one set of read
// methods serves both sources. There is no text behind it: from_text_ is not set here, and
// error_at() then leaves out the position.
JsonReader JsonReader::from_value(const JsonValue& value) {
    JsonReader reader;
    // Iterative walk: containers are expanded through an explicit stack.
    struct Frame {
        const JsonValue* container;
        JsonValue::const_iterator it;
        std::size_t begin_index;
    };
    std::vector<Frame> stack;
    auto emit = [&](const JsonValue& v) {
        Token t;
        switch (v.type()) {
            case JsonValue::value_t::boolean:
                t.type = kBool;
                t.flag = v.get<bool>();
                break;
            case JsonValue::value_t::number_integer:
                t.type = kInt;
                t.bits = static_cast<std::uint64_t>(v.get<std::int64_t>());
                // Non-negative signed integers are retagged as unsigned, since read_u64() refuses
                // kInt. A signed 5 becomes kUint and can be read by read_u64() and read_i64()
                // alike.
                if (v.get<std::int64_t>() >= 0) t.type = kUint;
                break;
            case JsonValue::value_t::number_unsigned:
                t.type = kUint;
                t.bits = v.get<std::uint64_t>();
                break;
            case JsonValue::value_t::number_float:
                t.type = kFloat;
                t.bits = std::bit_cast<std::uint64_t>(v.get<double>());
                break;
            case JsonValue::value_t::string: {
                const auto& s = v.get_ref<const std::string&>();
                t.type = kString;
                t.link = reader.strings_.size();
                t.length = static_cast<std::uint32_t>(std::min<std::size_t>(s.size(), UINT32_MAX));
                reader.strings_.append(s, 0, t.length);
                break;
            }
            case JsonValue::value_t::array:
            case JsonValue::value_t::object:
                t.type = v.is_array() ? kBeginArray : kBeginObject;
                // begin_index is the current size because the begin token itself is pushed only at
                // the end of emit(). The container's children are left to the loop below.
                stack.push_back(Frame{&v, v.cbegin(), reader.tokens_.size()});
                break;
            default:
                t.type = kNull;
                break;
        }
        reader.tokens_.push_back(t);
    };
    emit(value);
    while (!stack.empty()) {
        Frame& f = stack.back();
        // All children are emitted, so the end token is added and the begin token linked to the
        // index behind it, as JsonTokenizer::end() does.
        if (f.it == f.container->cend()) {
            Token t;
            t.type = f.container->is_array() ? kEndArray : kEndObject;
            reader.tokens_.push_back(t);
            reader.tokens_[f.begin_index].link = reader.tokens_.size();
            stack.pop_back();
            continue;
        }
        const JsonValue& element = *f.it;
        // In an object each value is preceded by its key token, the order that next_key() and
        // read_value() expect.
        if (f.container->is_object()) {
            const std::string& key = f.it.key();
            Token k;
            k.type = kKey;
            k.link = reader.strings_.size();
            k.length = static_cast<std::uint32_t>(std::min<std::size_t>(key.size(), UINT32_MAX));
            reader.strings_.append(key, 0, k.length);
            reader.tokens_.push_back(k);
        }
        ++f.it;  // before emit(): emit may grow the stack and move this frame
        emit(element);
    }
    return reader;
}

// The view points into strings_, so it must not be used beyond the life of that buffer. It is
// meaningful for kString and kKey tokens only, as other tokens use `link` differently.
std::string_view JsonReader::token_text(const Token& t) const {
    return std::string_view(strings_).substr(t.link, t.length);
}

// An index past the last token is clamped to the last one, so an error at the end of the list
// still gets a position. With no tokens at all the position is the end of the text.
JsonError JsonReader::error_at(std::string message, std::size_t token_index) const {
    if (!from_text_) return JsonError(std::move(message));
    std::size_t offset = text_.size();
    if (!tokens_.empty()) offset = tokens_[std::min(token_index, tokens_.size() - 1)].offset;
    return JsonError(std::move(message), position_in(text_, offset));
}

// Points at the token consumed last, or at the first one if nothing has been consumed. It suits
// complaints about something already read, whereas error_at_next() suits a token that was looked
// at but not taken.
JsonError JsonReader::error(std::string message) const {
    return error_at(std::move(message), next_ == 0 ? 0 : next_ - 1);
}

JsonError JsonReader::error_at_next(std::string message) const {
    return error_at(std::move(message), next_);
}

// Keys, end markers and an exhausted list report null just as a real null does, so this answer
// alone does not prove that a null value comes next.
JsonKind JsonReader::peek() const {
    const Token* t = next_token();
    if (t == nullptr) return JsonKind::null;
    switch (t->type) {
        case kBool:
            return JsonKind::boolean;
        case kInt:
            return JsonKind::integer;
        case kUint:
            return JsonKind::unsigned_integer;
        case kFloat:
            return JsonKind::floating;
        case kString:
            return JsonKind::string;
        case kBeginArray:
            return JsonKind::array;
        case kBeginObject:
            return JsonKind::object;
        default:
            return JsonKind::null;
    }
}

bool JsonReader::peek_number() const {
    const JsonKind k = peek();
    return k == JsonKind::integer || k == JsonKind::unsigned_integer || k == JsonKind::floating;
}

// Scalars are rebuilt as JsonValue so that json_describe() words them; containers get a fixed word
// without looking at their contents.
std::string JsonReader::describe_next() const {
    const Token* t = next_token();
    if (t == nullptr) return "null";
    switch (t->type) {
        case kBool:
            return json_describe(JsonValue(t->flag));
        case kInt:
            return json_describe(JsonValue(static_cast<std::int64_t>(t->bits)));
        case kUint:
            return json_describe(JsonValue(t->bits));
        case kFloat:
            return json_describe(JsonValue(std::bit_cast<double>(t->bits)));
        case kString:
            return json_describe(JsonValue(std::string(token_text(*t))));
        case kBeginArray:
            return "sequence";
        case kBeginObject:
            return "map";
        default:
            return "null";
    }
}

// Located at next_ because the read methods report a type mismatch before they consume the token.
// The helpers below use error() instead, which points at what was consumed last.
JsonError JsonReader::invalid_type(std::string_view expected) const {
    return error_at(json_invalid_type_message(describe_next(), expected), next_);
}
JsonError JsonReader::missing_field(std::string_view field) const {
    return error(json_missing_field_message(field));
}
JsonError JsonReader::duplicate_field(std::string_view field) const {
    return error(json_duplicate_field_message(field));
}
JsonError JsonReader::unknown_variant(std::string_view variant, std::string_view expected) const {
    return error(json_unknown_variant_message(variant, expected));
}
JsonError JsonReader::invalid_length(std::size_t length, std::string_view expected) const {
    return error(json_invalid_length_message(length, expected));
}

// Moves past one value, jumping over a container through its link however much it holds. It stays
// put on an end marker, so it cannot leave the open container, and on a key it passes only the
// key, not the value behind it.
void JsonReader::skip() {
    const Token* t = next_token();
    if (t == nullptr) return;
    if (t->type == kBeginArray || t->type == kBeginObject) {
        next_ = t->link;
    } else if (t->type != kEndArray && t->type != kEndObject) {
        ++next_;
    }
}

// A mismatch leaves next_ unchanged, so the caller can still try another read method on the same
// token. The other scalar readers work the same way.
JsonResult<bool> JsonReader::read_bool() {
    const Token* t = next_token();
    if (t == nullptr || t->type != kBool) return std::unexpected(invalid_type("a boolean"));
    ++next_;
    return t->flag;
}

JsonResult<std::string> JsonReader::read_string() {
    const Token* t = next_token();
    if (t == nullptr || t->type != kString) return std::unexpected(invalid_type("a string"));
    ++next_;
    return std::string(token_text(*t));
}

// A null is consumed and gives an empty optional, which is a success. Anything else goes to
// read_bool(), whose error is passed on unchanged.
JsonResult<std::optional<bool>> JsonReader::read_optional_bool() {
    if (peek_null() && !done()) {
        ++next_;
        return std::optional<bool>{};
    }
    auto v = read_bool();
    if (!v) return std::unexpected(std::move(v.error()));
    return std::optional<bool>(*v);
}

JsonResult<std::optional<std::string>> JsonReader::read_optional_string() {
    if (peek_null() && !done()) {
        ++next_;
        return std::optional<std::string>{};
    }
    auto v = read_string();
    if (!v) return std::unexpected(std::move(v.error()));
    return std::optional<std::string>(std::move(*v));
}

JsonResult<std::int64_t> JsonReader::read_i64() {
    const Token* t = next_token();
    if (t != nullptr && t->type == kInt) {
        ++next_;
        return static_cast<std::int64_t>(t->bits);
    }
    if (t != nullptr && t->type == kUint) {
        // The integer type is right here but the number does not fit: 9223372036854775808 is one
        // above INT64_MAX and gives an invalid value error rather than an invalid type error.
        if (t->bits > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::unexpected(error_at(fmt_invalid_value(t->bits, "i64"), next_));
        }
        ++next_;
        return static_cast<std::int64_t>(t->bits);
    }
    return std::unexpected(invalid_type("i64"));
}

// Takes kUint tokens only. A kInt token such as -1 is reported as an invalid value, while a float
// gives an invalid type error even if it has no fractional part.
JsonResult<std::uint64_t> JsonReader::read_u64() {
    const Token* t = next_token();
    if (t != nullptr && t->type == kUint) {
        ++next_;
        return t->bits;
    }
    if (t != nullptr && t->type == kInt) {
        return std::unexpected(
            error_at(fmt_invalid_value(static_cast<std::int64_t>(t->bits), "u64"), next_));
    }
    return std::unexpected(invalid_type("u64"));
}

// Accepts integers as well as floats. Integers beyond 2^53 may be rounded: 9007199254740993
// becomes 9007199254740992.
JsonResult<double> JsonReader::read_f64() {
    const Token* t = next_token();
    if (t == nullptr) return std::unexpected(invalid_type("f64"));
    double v = 0;
    switch (t->type) {
        case kInt:
            v = static_cast<double>(static_cast<std::int64_t>(t->bits));
            break;
        case kUint:
            v = static_cast<double>(t->bits);
            break;
        case kFloat:
            v = std::bit_cast<double>(t->bits);
            break;
        default:
            return std::unexpected(invalid_type("f64"));
    }
    ++next_;
    return v;
}

// Builds one complete value from the tokens without recursion. `stack` holds the containers open
// in this call, and the loop ends when it is empty: after one round for a scalar, or at the
// matching end token for a container.
JsonResult<JsonValue> JsonReader::read_value(DuplicateKeys duplicates) {
    JsonValue root;
    std::vector<JsonValue*> stack;
    // One variable is enough for all levels, since place() uses a key before the next one is read.
    // In {"a":{"b":1}} the inner object is stored under "a" before "b" replaces it.
    std::string key;
    // Places a finished scalar or a new container where the open container
    // expects it. Ancestors of the open container never grow while it is open,
    // so the pointers on the stack stay valid.
    auto place = [&](JsonValue v) -> JsonValue* {
        if (stack.empty()) {
            root = std::move(v);
            return &root;
        }
        JsonValue* parent = stack.back();
        if (parent->is_array()) {
            parent->push_back(std::move(v));
            return &parent->back();
        }
        // With keep_last, a repeated key finds its existing slot and the assignment overwrites the
        // earlier value.
        JsonValue& slot = (*parent)[key];
        slot = std::move(v);
        return &slot;
    };
    do {
        const Token* t = next_token();
        if (t == nullptr) return std::unexpected(error("unexpected end of value"));
        switch (t->type) {
            case kNull:
                place(JsonValue(nullptr));
                break;
            case kBool:
                place(JsonValue(t->flag));
                break;
            case kInt:
                place(JsonValue(static_cast<std::int64_t>(t->bits)));
                break;
            case kUint:
                place(JsonValue(t->bits));
                break;
            case kFloat:
                place(JsonValue(std::bit_cast<double>(t->bits)));
                break;
            case kString:
                place(JsonValue(std::string(token_text(*t))));
                break;
            case kKey:
                key.assign(token_text(*t));
                if (duplicates == DuplicateKeys::refuse && stack.back()->contains(key)) {
                    // The key is consumed first because error() points at the token before next_,
                    // which then is the duplicate key itself.
                    ++next_;
                    return std::unexpected(error(fmt_duplicate_key(key)));
                }
                break;
            case kBeginArray:
            case kBeginObject:
                // Containers entered earlier through enter() count together with those open here:
                // with depth_ 2 and three on the stack, the next one would be level 6.
                if (depth_ + stack.size() + 1 > kJsonMaxDepth) {
                    return std::unexpected(error_at("recursion limit exceeded", next_));
                }
                stack.push_back(
                    place(t->type == kBeginArray ? JsonValue::array() : JsonValue::object()));
                break;
            default:  // kEndArray, kEndObject
                stack.pop_back();
                break;
        }
        ++next_;
    } while (!stack.empty());
    return root;
}

// Returns the index of the first matching name. The string is already consumed when no name
// matches, so the error points at it.
JsonResult<std::size_t> JsonReader::read_variant(std::span<const std::string_view> names) {
    auto name = read_string();
    if (!name) return std::unexpected(std::move(name.error()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == *name) return i;
    }
    return std::unexpected(unknown_variant(*name, json_one_of(names)));
}

// next_ and depth_ change only after both checks pass, so a failed call leaves the reader where it
// was. A successful one must be balanced by reaching the end through next_element(), next_key() or
// skip_rest(), which lower depth_ again.
JsonResult<void> JsonReader::enter(std::uint8_t type, std::string_view expected) {
    const Token* t = next_token();
    if (t == nullptr || t->type != type) return std::unexpected(invalid_type(expected));
    if (depth_ + 1 > kJsonMaxDepth)
        return std::unexpected(error_at("recursion limit exceeded", next_));
    ++next_;
    ++depth_;
    return {};
}

JsonResult<void> JsonReader::begin_array(std::string_view expected) {
    return enter(kBeginArray, expected);
}
JsonResult<void> JsonReader::begin_object(std::string_view expected) {
    return enter(kBeginObject, expected);
}

// True means an element is waiting, and the caller must read or skip it before calling again,
// since nothing is consumed. False at the end marker also closes the array, so a further call
// would act on whatever encloses it.
bool JsonReader::next_element() {
    const Token* t = next_token();
    if (t == nullptr) return false;
    if (t->type == kEndArray) {
        ++next_;
        if (depth_ > 0) --depth_;
        return false;
    }
    return true;
}

// Counts from next_ to the end of the open container without moving. Nested containers are hopped
// over by link and count once: at the start of [1,[2,3],4] the result is 3. Inside an object, keys
// and values are counted separately.
std::size_t JsonReader::remaining_elements() const {
    std::size_t count = 0;
    std::size_t i = next_;
    while (i < tokens_.size() && tokens_[i].type != kEndArray && tokens_[i].type != kEndObject) {
        const Token& t = tokens_[i];
        i = (t.type == kBeginArray || t.type == kBeginObject) ? t.link : i + 1;
        ++count;
    }
    return count;
}

// Looks into the container ahead without entering it. Keys are passed over uncounted, so
// {"a":1,"b":[2,3]} gives 2. The result is 0 for an empty container and also for anything that is
// not a container.
std::size_t JsonReader::next_size() const {
    const Token* t = next_token();
    if (t == nullptr || (t->type != kBeginArray && t->type != kBeginObject)) return 0;
    std::size_t count = 0;
    std::size_t i = next_ + 1;
    while (i < tokens_.size() && tokens_[i].type != kEndArray && tokens_[i].type != kEndObject) {
        const Token& e = tokens_[i];
        if (e.type == kKey) {
            ++i;
            continue;
        }
        i = (e.type == kBeginArray || e.type == kBeginObject) ? e.link : i + 1;
        ++count;
    }
    return count;
}

// After a key is returned its value is next, and it must be read or skipped before the following
// call; otherwise that call sees a value token and returns nullopt without closing the object. The
// view refers to the reader's own buffer.
std::optional<std::string_view> JsonReader::next_key() {
    const Token* t = next_token();
    if (t == nullptr) return std::nullopt;
    if (t->type == kKey) {
        ++next_;
        return token_text(*t);
    }
    if (t->type == kEndObject) {
        ++next_;
        if (depth_ > 0) --depth_;
    }
    return std::nullopt;
}

// Leaves the innermost open container from any point inside it, consuming its end marker and
// lowering depth_. Nested containers are jumped whole by skip(), so the first end marker met here
// belongs to the open container.
void JsonReader::skip_rest() {
    while (const Token* t = next_token()) {
        if (t->type == kEndArray || t->type == kEndObject) {
            ++next_;
            if (depth_ > 0) --depth_;
            return;
        }
        if (t->type == kKey) {
            ++next_;
        } else {
            skip();
        }
    }
}

// from_text() has already refused anything behind the root value, so a single read_value() covers
// the document. The result owns its strings and does not depend on the local reader.
JsonResult<JsonValue> parse_json(std::string_view text, bool keep_last_duplicate) {
    auto reader = JsonReader::from_text(text);
    if (!reader) return std::unexpected(std::move(reader.error()));
    return reader->read_value(keep_last_duplicate ? DuplicateKeys::keep_last
                                                  : DuplicateKeys::refuse);
}

}  // namespace orvane::common
