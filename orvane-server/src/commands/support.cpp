// Reply language, legacy-text replies, word helpers and the number readers.
#include "support.hpp"

#include <charconv>
#include <limits>
#include <optional>
#include <system_error>

#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::server::commands {

types::ServerLanguage run_language(const plugin::CommandContext& context,
                                   types::ServerLanguage fallback) {
    return context.server != nullptr ? context.server->language() : fallback;
}

void reply(const plugin::CommandContext& context, std::string_view legacy) {
    context.reply(types::ChatComponent::from_legacy_str(legacy));
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

std::string join_words(std::span<const std::string> words, std::size_t first) {
    std::string out;
    for (std::size_t i = first; i < words.size(); ++i) {
        if (i > first) out += ' ';
        out += words[i];
    }
    return out;
}

std::optional<std::int64_t> read_signed(std::string_view word, std::int64_t min, std::int64_t max,
                                        bool allow_minus) {
    bool negative = false;
    if (!word.empty() && (word.front() == '+' || (allow_minus && word.front() == '-'))) {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    if (word.empty()) return std::nullopt;
    for (char c : word)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), magnitude);
    if (ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    std::int64_t value = 0;
    if (negative) {
        if (magnitude > top) return std::nullopt;
        value = magnitude == top ? std::numeric_limits<std::int64_t>::min()
                                 : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude >= top) return std::nullopt;
        value = static_cast<std::int64_t>(magnitude);
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

namespace {

std::unexpected<common::Error> not_a_number(std::string_view word, types::ServerLanguage language,
                                            std::string_view kind) {
    return common::fail(
        texts::text("cmd_support.invalid_number_expected").format(language, word, kind));
}

template <class T>
common::Result<T> parse_whole(std::string_view word, types::ServerLanguage language) {
    constexpr auto min = static_cast<std::int64_t>(std::numeric_limits<T>::min());
    constexpr auto max = static_cast<std::int64_t>(std::numeric_limits<T>::max());
    if (auto v = read_signed(word, min, max, min < 0)) return static_cast<T>(*v);
    return not_a_number(word, language,
                        texts::text("cmd_support.whole_number_range").format(language, min, max));
}

// The decimal grammar: digits with an optional fraction (or a fraction alone),
// then an optional exponent; or the words inf, infinity and nan.
bool is_decimal_text(std::string_view s) {
    const std::string lower = ascii_lower(s);
    if (lower == "inf" || lower == "infinity" || lower == "nan") return true;
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return i == s.size();
}

}  // namespace

common::Result<std::int64_t> parse_i64(std::string_view word, types::ServerLanguage language) {
    return parse_whole<std::int64_t>(word, language);
}
common::Result<std::int32_t> parse_i32(std::string_view word, types::ServerLanguage language) {
    return parse_whole<std::int32_t>(word, language);
}
common::Result<std::int16_t> parse_i16(std::string_view word, types::ServerLanguage language) {
    return parse_whole<std::int16_t>(word, language);
}
common::Result<std::uint8_t> parse_u8(std::string_view word, types::ServerLanguage language) {
    return parse_whole<std::uint8_t>(word, language);
}

common::Result<double> parse_f64(std::string_view word, types::ServerLanguage language) {
    std::string_view body = word;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (!is_decimal_text(body))
        return not_a_number(word, language, texts::text("cmd_support.decimal_number").in(language));
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero, as the grammar's rounding gives.
        const std::size_t e = body.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc{} || end != body.data() + body.size()) {
        return not_a_number(word, language, texts::text("cmd_support.decimal_number").in(language));
    }
    return negative ? -value : value;
}

}  // namespace orvane::server::commands
