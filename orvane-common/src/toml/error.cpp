// TomlError: the reason with the quoted source line and carets under the span.
#include <algorithm>

#include <fmt/format.h>

#include "orvane/common/toml_escape.hpp"
#include "orvane/common/toml_record.hpp"

namespace orvane::common {
namespace {

// Byte length of the UTF-8 sequence starting with `b` (1 for stray bytes).
std::size_t sequence_length(unsigned char b) {
    if (b >= 0xF0) return 4;
    if (b >= 0xE0) return 3;
    if (b >= 0xC0) return 2;
    return 1;
}

// Line `line` (1-based) of `text`, without its line ending; none past the end.
std::optional<std::string_view> source_line(std::string_view text, std::uint32_t line) {
    std::size_t start = 0;
    for (std::uint32_t l = 1; l < line; ++l) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) return std::nullopt;
        start = nl + 1;
    }
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view out = text.substr(start, end - start);
    if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
    return out;
}

}  // namespace

TomlError::TomlError(std::string reason, TomlSpan span) : reason_(std::move(reason)), span_(span) {}

namespace {

// A key as TOML writes it in a dotted path: bare when it can be, else quoted.
std::string path_key(std::string_view key) {
    const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    return bare ? std::string(key) : toml_basic_string(key);
}

}  // namespace

TomlError&& TomlError::under_key(std::string_view key) && {
    std::string outer = path_key(key);
    if (!key_path_.empty() && key_path_.front() != '[') outer += '.';
    key_path_ = outer + key_path_;
    return std::move(*this);
}

TomlError&& TomlError::under_index(std::size_t index) && {
    std::string outer = fmt::format("[{}]", index);
    if (!key_path_.empty() && key_path_.front() != '[') outer += '.';
    key_path_ = outer + key_path_;
    return std::move(*this);
}

TomlError&& TomlError::with_source(std::shared_ptr<const std::string> source) && {
    source_ = std::move(source);
    return std::move(*this);
}

std::string TomlError::message() const {
    if (span_.line == 0) return fmt::format("TOML parse error: {}", reason_);
    std::string out =
        fmt::format("TOML parse error at line {}, column {}\n", span_.line, span_.column);
    std::optional<std::string_view> line;
    if (source_) line = source_line(*source_, span_.line);
    if (line) {
        const std::string number = std::to_string(span_.line);
        const std::string gutter(number.size(), ' ');
        out += fmt::format("{} |\n{} | {}\n{} | ", gutter, number, *line, gutter);
        // Pad up to the start column (tabs kept so the caret lines up), then one
        // caret per code point of the span on this line, at least one.
        std::size_t pos = 0;
        std::uint32_t column = 1;
        while (column < span_.column && pos < line->size()) {
            out += (*line)[pos] == '\t' ? '\t' : ' ';
            pos += sequence_length(static_cast<unsigned char>((*line)[pos]));
            ++column;
        }
        std::uint32_t carets = 0;
        if (span_.end_line == span_.line && span_.end_column > span_.column) {
            carets = span_.end_column - span_.column;
        } else if (span_.end_line > span_.line) {
            for (std::size_t p = pos; p < line->size();
                 p += sequence_length(static_cast<unsigned char>((*line)[p])))
                ++carets;
        }
        if (carets == 0) carets = 1;
        carets = std::min<std::uint32_t>(carets, 1024);
        out.append(carets, '^');
        out += '\n';
    }
    out += reason_;
    return out;
}

std::string TomlError::debug() const {
    return fmt::format("TomlError {{ message: {}, line: {}, column: {} }}",
                       toml_basic_string(reason_), span_.line, span_.column);
}

}  // namespace orvane::common
