/*
 * Looks up texts by key at compile time, formats them in a chosen language and checks catalogues
 * for faults. One small constexpr catalogue serves the lookup and formatting tests, then returns
 * as the sound example for the whole-catalogue check. Single entries run through a parameterized
 * suite that expects either a fault or none, while the catalogue check adds what one entry cannot
 * show: a key used twice.
 */
#include "orvane/types/texts.hpp"

#include <gtest/gtest.h>

namespace orvane::types {
namespace {

constexpr TextCatalogue<2> kSample{{
    {"bed.destroyed", {"{}的床被{}破坏了！", "{}'s bed was destroyed by {}!"}},
    {"shop.title", {"物品商店", "Item Shop"}},
}};

static_assert(find_text(kSample, "shop.title").in(ServerLanguage::En) == "Item Shop");
static_assert(find_text(kSample, "shop.title").in(ServerLanguage::Zh) == "物品商店");

TEST(LocalText, FormatsInTheChosenLanguage) {
    const auto bed = find_text(kSample, "bed.destroyed");
    EXPECT_EQ(bed.format(ServerLanguage::En, "Red", "Steve_7"),
              "Red's bed was destroyed by Steve_7!");
    EXPECT_EQ(bed.format(ServerLanguage::Zh, "红队", "Steve_7"), "红队的床被Steve_7破坏了！");
}

struct EntryCase {
    TextEntry entry;
    bool sound;
};

class CheckTextEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(CheckTextEntry, FindsMissingLanguagesAndPlaceholderMismatches) {
    // An empty result means the entry is sound. The fault text is printed on a mismatch but not
    // compared.
    const auto fault = check_text_entry(GetParam().entry);
    EXPECT_EQ(!fault.has_value(), GetParam().sound) << fault.value_or("sound");
}

// Named placeholders may change places between languages (c2), but mixing them with "{}" is a
// fault (c3), as is a format specification (h). Doubled braces are literal text and do not count
// as placeholders (b).
INSTANTIATE_TEST_SUITE_P(
    Rows, CheckTextEntry,
    testing::Values(
        EntryCase{{"a", {"{}击杀了{}", "{} killed {}"}}, true},
        EntryCase{{"b", {"{{字面}}", "{{literal}}"}}, true},
        EntryCase{{"c", {"等待 {seconds} 秒", "Wait {seconds}s"}}, true},
        EntryCase{{"c2", {"购买 {item} 需要 {price}", "You need {price} to buy {item}"}}, true},
        EntryCase{{"c3", {"{}与{a}", "{a} and {}"}}, false},
        EntryCase{{"d", {"", "Only English"}}, false}, EntryCase{{"e", {"只有中文", ""}}, false},
        EntryCase{{"", {"无键", "No key"}}, false},
        EntryCase{{"f", {"{}击杀", "{} killed {}"}}, false},
        EntryCase{{"g", {"{name}", "{player}"}}, false}, EntryCase{{"h", {"{:>3}", "{}"}}, false},
        EntryCase{{"i", {"{未闭合", "{unclosed"}}, false},
        EntryCase{{"j", {"多余}", "stray}"}}, false}));

TEST(CheckCatalogue, ReportsAKeyUsedTwice) {
    constexpr TextCatalogue<3> twice{{
        {"x", {"一", "one"}},
        {"y", {"二", "two"}},
        {"x", {"三", "three"}},
    }};
    // Two uses of "x" give one report, not one per row.
    EXPECT_EQ(check_catalogue(twice), std::vector<std::string>{"x: key used twice"});
    EXPECT_TRUE(check_catalogue(kSample).empty());
}

}  // namespace
}  // namespace orvane::types
