// UTF-8 validation, White_Space trimming and UTF-16 length.
#include "orvane/common/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::common {
namespace {

TEST(Utf8, Validation) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9t\xC3\xA9", true},         // été
        {"\xE4\xB8\xAD\xE6\x96\x87", true},  // 中文
        {"\xF0\x9F\x98\x80", true},          // U+1F600
        {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
        {"\xED\x9F\xBF", true},              // U+D7FF
        {"\xEE\x80\x80", true},              // U+E000
        {std::string("a\0b", 3), true},      // NUL is a valid code point
        {"\x80", false},                     // lone continuation
        {"\xC3", false},                     // truncated
        {"\xE4\xB8", false},                 // truncated
        {"\xC0\xAF", false},                 // overlong '/'
        {"\xC1\xBF", false},                 // overlong
        {"\xE0\x80\xAF", false},             // overlong
        {"\xF0\x80\x80\xAF", false},         // overlong
        {"\xED\xA0\x80", false},             // surrogate D800
        {"\xED\xBF\xBF", false},             // surrogate DFFF
        {"\xF4\x90\x80\x80", false},         // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xC3\x28", false},  // bad continuation
        {"\xE2\x82\x28", false},
        {"ok\xF0\x9F\x98", false},  // truncated at end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8, WhiteSpaceProperty) {
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005,
                       0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
        EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    }
    // Zero-width space, BOM and the Mongolian vowel separator are not White_Space.
    for (char32_t c : {0x00, 0x1F, 0x41, 0x180E, 0x200B, 0x200C, 0x2060, 0xFEFF, 0x1FFF, 0x200B}) {
        EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
    }
}

TEST(Utf8, Trim) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\r\n abc \v\f", "abc"},
        {"\xE3\x80\x80zh\xE3\x80\x80", "zh"},                 // ideographic space
        {"\xC2\xA0\xC2\x85 x\xE2\x80\xA8\xE2\x80\xAF", "x"},  // NBSP, NEL, LS, NNBSP
        {"\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8Ax\xE2\x81\x9F", "x"},
        {"a b", "a b"},  // inside stays
        {"\xE2\x80\x8B"
         "x"
         "\xE2\x80\x8B",
         "\xE2\x80\x8B"
         "x"
         "\xE2\x80\x8B"},                    // ZWSP stays
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // BOM stays
        {"\xA0x\xA0", "\xA0x\xA0"},          // bare continuation bytes stay
        {"x\xC2", "x\xC2"},                  // truncated lead stays
        {"\x80\x80 ", "\x80\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_white_space(c.in), c.out) << testing::PrintToString(c.in);
    }
    EXPECT_EQ(trim_white_space_start("  a  "), "a  ");
    EXPECT_EQ(trim_white_space_end("  a  "), "  a");
}

TEST(Utf8, Utf16Length) {
    EXPECT_EQ(utf16_length(""), 0u);
    EXPECT_EQ(utf16_length("abc"), 3u);
    EXPECT_EQ(utf16_length("\xC3\xA9"), 1u);
    EXPECT_EQ(utf16_length("\xE4\xB8\xAD\xE6\x96\x87"), 2u);
    EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80x"), 3u);
}

}  // namespace
}  // namespace orvane::common
