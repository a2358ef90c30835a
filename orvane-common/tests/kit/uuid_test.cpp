// UUID text forms, name-based generation and the offline identity cross-check.
#include "orvane/common/uuid.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>

#include "orvane/testkit/peers.hpp"

namespace orvane::common {
namespace {

// Covers the life of a Uuid value: generated from a name, parsed from text, printed, split into
// halves, compared and hashed. One sample value runs through most of these tests, so that its
// text, halves and bytes can be checked against each other. The last test compares name-based ids
// with the output of a script run by node.
constexpr std::string_view hyphenated = "123e4567-e89b-12d3-a456-426614174000";

Uuid sample() {
    return *Uuid::parse(hyphenated);
}

TEST(Uuid, NameBasedMd5) {
    // Known offline identity of "Notch".
    EXPECT_EQ(Uuid::name_based_md5("OfflinePlayer:Notch").to_string(),
              "b50ad385-829d-3141-a216-7e7d7539ba7f");
    const Uuid a = Uuid::name_based_md5("OfflinePlayer:Steve");
    EXPECT_EQ(a, Uuid::name_based_md5("OfflinePlayer:Steve"));
    // Names are hashed as given, without folding case, so a differently cased player name is
    // another identity.
    EXPECT_NE(a, Uuid::name_based_md5("OfflinePlayer:steve"));
    for (std::string_view name : {"", "a", "Steve", "\xE4\xB8\xAD"}) {
        const std::string s =
            Uuid::name_based_md5(std::string("OfflinePlayer:") += name).to_string();
        // Position 14 opens the third group and holds the version digit. Position 19 opens the
        // fourth, where the variant bits 10 leave only 8, 9, a or b.
        EXPECT_EQ(s[14], '3') << s;
        EXPECT_NE(std::string_view("89ab").find(s[19]), std::string_view::npos) << s;
    }
    EXPECT_EQ(Uuid::name_based_md5("x").version(), 3);
}

TEST(Uuid, FormsOfTheSameValue) {
    const Uuid u = sample();
    EXPECT_EQ(u.to_string(), hyphenated);
    EXPECT_EQ(u.to_simple(), "123e4567e89b12d3a456426614174000");
    // Hyphens, braces and the urn prefix are optional, letter case does not matter, and
    // surrounding white space is trimmed, including the Unicode spaces U+3000 and U+00A0.
    for (std::string_view text : {
             "123e4567e89b12d3a456426614174000",
             "123E4567E89B12D3A456426614174000",
             "123e4567-e89b-12d3-a456-426614174000",
             "123E4567-E89B-12D3-A456-426614174000",
             "{123e4567-e89b-12d3-a456-426614174000}",
             "urn:uuid:123e4567-e89b-12d3-a456-426614174000",
             "URN:UUID:123e4567-e89b-12d3-a456-426614174000",
             "  123e4567-e89b-12d3-a456-426614174000\t",
             "\r\n123e4567e89b12d3a456426614174000\n",
             "\xE3\x80\x80"
             "123e4567e89b12d3a456426614174000"
             "\xC2\xA0",
         }) {
        auto r = Uuid::parse_checked(text);
        ASSERT_TRUE(r) << text << ": " << r.error().message();
        EXPECT_EQ(*r, u) << text;
    }
}

TEST(Uuid, RejectedForms) {
    // Holds only a fragment of the expected message, so the rest of the wording may change freely.
    struct Case {
        std::string_view text;
        std::string_view message_part;
    };
    // Positions count characters from 1, hyphens included: 24 characters up to the last group and
    // 10 digits put the bad é at 35. It is reported whole, not as its two bytes. Only outer white
    // space is trimmed, so a space inside 32 digits makes the length 33.
    const Case cases[] = {
        {"", "found 0"},
        {"123e4567e89b12d3a45642661417400", "found 31"},
        {"123e4567e89b12d3a4564266141740000", "found 33"},
        {"123e456-7e89b-12d3-a456-426614174000", "group 1"},
        {"123e4567-e89b1-2d3-a456-426614174000", "group 2"},
        {"123e4567-e89b-12d3-a456-42661417400-", "group"},
        {"123e4567-e89b-12d3-a456 426614174000", "` `"},
        {"123e4567e89b 12d3a456426614174000", "found 33"},
        {"123e4567e89b12d3a45642661417400g", "`g` at 32"},
        {"(123e4567-e89b-12d3-a456-426614174000)", "`(`"},
        {"{123e4567-e89b-12d3-a456-426614174000]", "`]`"},
        {"urn:uuie:123e4567-e89b-12d3-a456-426614174000", "urn:uuid:"},
        {"123e4567-e89b-12d3-a456-4266141740\xC3\xA9", "`\xC3\xA9` at 35"},
        {"123e4567e89b12d3a45642661417400\xC3\xA9", "`\xC3\xA9` at 32"},
        {"+23e4567e89b12d3a456426614174000", "`+` at 1"},
    };
    for (const auto& c : cases) {
        auto r = Uuid::parse_checked(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_NE(r.error().message().find(c.message_part), std::string::npos)
            << c.text << " -> " << r.error().message();
        // The form without an error message must reject the same inputs.
        EXPECT_FALSE(Uuid::parse(c.text).has_value());
    }
}

TEST(Uuid, HalvesOrderAndHash) {
    const Uuid u = sample();
    // The halves are read big-endian, so their hex digits follow the order of the text.
    EXPECT_EQ(u.most(), 0x123e4567e89b12d3ull);
    EXPECT_EQ(u.least(), 0xa456426614174000ull);
    EXPECT_EQ(Uuid::from_u64s(u.most(), u.least()), u);
    EXPECT_LT(Uuid::from_u64s(1, 0), Uuid::from_u64s(2, 0));
    // The upper half decides first: even the largest lower half does not outweigh a step from 0 to
    // 1 above it.
    EXPECT_LT(Uuid::from_u64s(0, 0xFFFFFFFFFFFFFFFFull), Uuid::from_u64s(1, 0));
    EXPECT_TRUE(Uuid::nil().is_nil());
    EXPECT_EQ(*Uuid::parse(u.to_simple()), u);
    EXPECT_EQ(fmt::format("{}", u), hyphenated);

    std::unordered_set<Uuid> set;
    for (int i = 0; i < 100; ++i) set.insert(Uuid::name_based_md5(std::to_string(i)));
    // A repeated value must hash and compare equal to the first one, so the set stays at 100.
    set.insert(Uuid::name_based_md5("0"));
    EXPECT_EQ(set.size(), 100u);
}

// Equality looks at all sixteen bytes: a value differing in any one byte (or
// bit) is another uuid, in constant evaluation as at run time.
TEST(Uuid, EqualityOverEveryByte) {
    // Evaluated by the compiler, so the comparison must also work as a constant expression.
    static_assert(Uuid{} == Uuid::nil());
    static_assert(!(Uuid{{1}} == Uuid{}));
    const Uuid u = sample();
    Uuid same = u;
    EXPECT_EQ(same, u);
    for (std::size_t i = 0; i < 16; ++i) {
        // The lowest and highest bit of each byte are flipped in turn, 32 variants in all, so a
        // comparison that skips a byte or masks off an end bit is caught.
        for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
            Uuid other = u;
            other.bytes[i] ^= flip;
            EXPECT_NE(other, u) << "byte " << i;
            EXPECT_FALSE(other == u) << "byte " << i;
            // Ordering has to agree with equality, or sorted and hashed containers would disagree
            // on duplicates.
            EXPECT_NE(other <=> u, std::strong_ordering::equal) << "byte " << i;
        }
    }
}

TEST(Uuid, OfflineIdentityMatchesMinecraftProtocol) {
    // The empty name, spaces and names of multi-byte characters are included because the hash runs
    // over the UTF-8 bytes.
    const std::vector<std::string> names = {"Notch",
                                            "Steve",
                                            "jeb_",
                                            "a",
                                            "",
                                            "name with space",
                                            "\xE7\x8E\xA9\xE5\xAE\xB6",
                                            "\xC5\xBC\xC3\xB3\xC5\x82w",
                                            "\xF0\x9F\x98\x80smile",
                                            "UPPER_lower_123"};
    std::string input;
    // One name per line, so a name must not contain a line break; the empty name becomes an empty
    // line.
    for (const auto& n : names) input += n + "\n";
    auto r = testkit::run_node("kit-offline-uuid.js", {}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream lines(r.out);
    for (const auto& n : names) {
        std::string line;
        // Answers are matched to names by order alone. A missing line stops the test here instead
        // of being compared as empty text.
        ASSERT_TRUE(std::getline(lines, line)) << n;
        EXPECT_EQ(Uuid::name_based_md5("OfflinePlayer:" + n).to_string(), line) << n;
    }
}

}  // namespace
}  // namespace orvane::common
