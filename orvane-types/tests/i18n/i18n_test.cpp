// Server language: lenient reader, from_str's message and the settings forms.
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "orvane/types/i18n.hpp"

namespace orvane::types {
namespace {

// Trimming and case folding come first, then the whole text is compared with a fixed list. Regions
// outside it are refused rather than cut to their language: "zh-tw" and "en-gb" give nothing, and
// so do "chn" and "eng".
TEST(ServerLanguageParseStr, LenientTable) {
    struct Case {
        std::string_view text;
        std::optional<ServerLanguage> want;
    };
    const Case cases[] = {
        {"ZH", ServerLanguage::Zh},      {"zh-CN", ServerLanguage::Zh},
        {"cn", ServerLanguage::Zh},      {"  CHINESE  ", ServerLanguage::Zh},
        {"Chinese", ServerLanguage::Zh}, {"zh_cn", ServerLanguage::Zh},
        {"english", ServerLanguage::En}, {"EnGlIsH", ServerLanguage::En},
        {"en_US", ServerLanguage::En},   {"\ten-us\n", ServerLanguage::En},
        {"EN", ServerLanguage::En},      {"", std::nullopt},
        {"   ", std::nullopt},           {"zh-tw", std::nullopt},
        {"en-gb", std::nullopt},         {"chn", std::nullopt},
        {"eng", std::nullopt},           {"zh cn", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerLanguage::parse_str(c.text), c.want) << "'" << c.text << "'";
    }
}

TEST(ServerLanguageFromStr, ErrorKeepsTheTextAsGiven) {
    // The outer spaces are ignored when matching, as " English" below shows, but the error quotes
    // them, so the user sees exactly what was configured.
    const auto bad = ServerLanguage::from_str("  fr  ");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(),
              "unsupported server language '  fr  ' (expected 'zh' or 'en')");
    const auto good = ServerLanguage::from_str(" English");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(*good, ServerLanguage::En);
}

TEST(ServerLanguageText, OnlyTheTwoForms) {
    EXPECT_EQ(ServerLanguage(ServerLanguage::Zh).as_str(), "zh");
    EXPECT_EQ(ServerLanguage(ServerLanguage::En).as_str(), "en");
    // Output uses the short form whatever spelling was read: "zh_CN" comes back as "zh", so the
    // region is lost in a round trip.
    EXPECT_EQ(fmt::format("{}", ServerLanguage::parse_str("zh_CN").value()), "zh");
    // A default-constructed language is Chinese, and this is what code that never sets one gets.
    EXPECT_EQ(ServerLanguage(), ServerLanguage::Zh);
}

// No trimming or case folding happens here. "Chinese", which parse_str accepts, is refused because
// only the lower-case word is listed, and "CN" is refused while "cn" passes.
TEST(ServerLanguageSettingsForms, ExactCaseSensitiveList) {
    struct Case {
        std::string_view text;
        std::optional<ServerLanguage> want;
    };
    const Case cases[] = {
        {"zh", ServerLanguage::Zh},
        {"ZH", ServerLanguage::Zh},
        {"chinese", ServerLanguage::Zh},
        {"cn", ServerLanguage::Zh},
        {"zh-CN", ServerLanguage::Zh},
        {"zh-cn", ServerLanguage::Zh},
        {"zh_CN", ServerLanguage::Zh},
        {"zh_cn", ServerLanguage::Zh},
        {"en", ServerLanguage::En},
        {"EN", ServerLanguage::En},
        {"en-US", ServerLanguage::En},
        {"en-us", ServerLanguage::En},
        {"en_US", ServerLanguage::En},
        {"en_us", ServerLanguage::En},
        {"english", ServerLanguage::En},
        {"Chinese", std::nullopt},
        {"ZH-CN", std::nullopt},
        {" zh", std::nullopt},
        {"CN", std::nullopt},
        {"English", std::nullopt},
        {"0", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerLanguage::from_settings_form(c.text), c.want) << "'" << c.text << "'";
    }
    // Equals the number of accepted rows above, 8 Chinese and 7 English, so a form added to the
    // list without a row here is noticed.
    EXPECT_EQ(ServerLanguage::settings_forms().size(), 15U);
}

}  // namespace
}  // namespace orvane::types
