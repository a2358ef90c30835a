// The server-wide language that chooses between the Chinese and English texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "orvane/common/error.hpp"

namespace orvane::types {

// Zh or En. Converts implicitly to its Value (switch, `== ServerLanguage::En`).
class ServerLanguage {
public:
    enum Value : std::uint8_t { Zh = 0, En = 1 };

    constexpr ServerLanguage() = default;
    constexpr ServerLanguage(Value v) : value_(v) {}  // NOLINT: implicit by design
    constexpr operator Value() const { return value_; }

    // "zh" or "en".
    std::string_view as_str() const { return value_ == En ? "en" : "zh"; }

    // Lenient reader (command line, imported files): white space trimmed, ASCII
    // lower-cased, then zh, cn, zh-cn, zh_cn, chinese or en, en-us, en_us, english.
    static std::optional<ServerLanguage> parse_str(std::string_view text);

    // parse_str, failing with "unsupported server language '{text}' (expected 'zh' or
    // 'en')", the text as given.
    static common::Result<ServerLanguage> from_str(std::string_view text);

    // The settings file's exact forms, letter case included ("zh", "ZH", "zh-CN", ...).
    static std::optional<ServerLanguage> from_settings_form(std::string_view text);
    // All fifteen settings-file forms, Chinese first, for error texts.
    static std::span<const std::string_view> settings_forms();

private:
    Value value_ = Zh;
};

}  // namespace orvane::types

template <>
struct std::hash<orvane::types::ServerLanguage> {
    std::size_t operator()(orvane::types::ServerLanguage l) const noexcept {
        return static_cast<std::size_t>(static_cast<orvane::types::ServerLanguage::Value>(l));
    }
};

// "{}" prints the text form.
template <>
struct fmt::formatter<orvane::types::ServerLanguage> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(orvane::types::ServerLanguage l, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(l.as_str(), ctx);
    }
};
