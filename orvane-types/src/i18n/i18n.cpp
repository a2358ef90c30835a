// Readers of the server language: the lenient one and the settings file's exact forms.
#include "orvane/types/i18n.hpp"

#include <array>

#include <fmt/format.h>

#include "lenient_word.hpp"

namespace orvane::types {
namespace {

// Chinese forms first; kChineseForms of them.
constexpr std::size_t kChineseForms = 8;
// The order carries meaning: from_settings_form takes the first kChineseForms entries as Chinese,
// so index 7, "zh_cn", gives Zh and index 8, "en", gives En. A new Chinese form goes into the
// first group and raises that count.
constexpr std::array<std::string_view, 15> kSettingsForms = {
    "zh", "ZH", "chinese", "cn",    "zh-CN", "zh-cn", "zh_CN",   "zh_cn",
    "en", "EN", "en-US",   "en-us", "en_US", "en_us", "english",
};

}  // namespace

std::optional<ServerLanguage> ServerLanguage::parse_str(std::string_view text) {
    const std::string w = detail::fold_lenient_word(text);
    if (w.empty()) return std::nullopt;
    // The comparison is with folded text, so these literals must be in folded form.
    if (w == "zh" || w == "cn" || w == "zh-cn" || w == "zh_cn" || w == "chinese") return Zh;
    if (w == "en" || w == "en-us" || w == "en_us" || w == "english") return En;
    return std::nullopt;
}

// Same reader as parse_str, but a failure becomes an error that quotes the text unfolded.
common::Result<ServerLanguage> ServerLanguage::from_str(std::string_view text) {
    if (auto lang = parse_str(text)) return *lang;
    return common::fail(
        fmt::format("unsupported server language '{}' (expected 'zh' or 'en')", text));
}

std::optional<ServerLanguage> ServerLanguage::from_settings_form(std::string_view text) {
    // No folding here: "Zh" is not in the table and is refused.
    for (std::size_t i = 0; i < kSettingsForms.size(); ++i) {
        if (kSettingsForms[i] == text) return i < kChineseForms ? Zh : En;
    }
    return std::nullopt;
}

std::span<const std::string_view> ServerLanguage::settings_forms() {
    return kSettingsForms;
}

}  // namespace orvane::types
