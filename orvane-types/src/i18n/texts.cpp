#include "orvane/types/texts.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include <fmt/ranges.h>

namespace orvane::types {
namespace {

// The "{...}" fields of a format text in order, or nullopt when a brace is
// left open or a lone "}" appears.
std::optional<std::vector<std::string_view>> placeholders(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            if (i + 1 < text.size() && text[i + 1] == '{') {
                ++i;
                continue;
            }
            const auto close = text.find('}', i + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            fields.push_back(text.substr(i, close - i + 1));
            i = close;
        } else if (c == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                ++i;
                continue;
            }
            return std::nullopt;
        }
    }
    return fields;
}

// "{item}", "{price:>3}": a field that names its argument.
bool named(std::string_view field) {
    return field.size() > 2 &&
           (std::isalpha(static_cast<unsigned char>(field[1])) != 0 || field[1] == '_');
}

// Named fields may come in another order in the other language: a sentence
// puts its parts where its grammar wants them.
void sort_if_all_named(std::vector<std::string_view>& fields) {
    if (std::all_of(fields.begin(), fields.end(), named)) std::sort(fields.begin(), fields.end());
}

}  // namespace

std::optional<std::string> check_text_entry(const TextEntry& entry) {
    if (entry.key.empty()) {
        return fmt::format("a row without a key (\"{}\")", entry.text.en);
    }
    if (entry.text.zh.empty() || entry.text.en.empty()) {
        return fmt::format("{}: a language is missing", entry.key);
    }
    auto zh = placeholders(entry.text.zh);
    auto en = placeholders(entry.text.en);
    if (!zh || !en) {
        return fmt::format("{}: a brace is not closed", entry.key);
    }
    sort_if_all_named(*zh);
    sort_if_all_named(*en);
    if (*zh != *en) {
        return fmt::format("{}: placeholders differ ({} in Chinese, {} in English)", entry.key,
                           fmt::join(*zh, ""), fmt::join(*en, ""));
    }
    return std::nullopt;
}

}  // namespace orvane::types
