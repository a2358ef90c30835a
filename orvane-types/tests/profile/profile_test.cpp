// Game profiles: offline UUIDs (against an independent MD5 and minecraft-protocol),
// UUID text forms and the JSON form of profile properties.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "orvane/testkit/peers.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::types {
namespace {

// Checks offline ids, the player name rule, UUID text and profile property JSON, mostly by running
// tables of inputs through the functions. Offline ids are compared with two separate sources: an
// MD5 computed here through OpenSSL and the output of a Node script. Both comparisons walk this
// one list, so a name added here is checked against each. It mixes case, non-ASCII text, outer
// spaces, an empty name and one longer than a player name may be.
const std::vector<std::string> kNames = {
    "Notch",    "notch",
    "jeb_",     "Steve",
    "",         "a",
    "名字",     "Ünïcödé",
    "🙂player", "name with spaces",
    " padded ", "abcdefghijklmnopqrstuvwxyz0123456789",
};

// MD5 of "OfflinePlayer:" + name with the version and variant bits set, done here
// without the code under test.
Uuid reference_offline_uuid(const std::string& name) {
    const std::string input = "OfflinePlayer:" + name;
    // Sized for the largest digest OpenSSL can return; MD5 fills only the first 16 bytes, which
    // are the ones copied into the id.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(input.data(), input.size(), digest.data(), &len, EVP_md5(), nullptr), 1);
    Uuid id;
    for (std::size_t i = 0; i < 16; ++i) id.bytes[i] = digest[i];
    // Keeps the low half of the byte and sets the high half to version 3, so 0xA7 becomes 0x37.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x30);
    // Forces the top two bits to 10 and keeps the other six, so 0xFF becomes 0xBF and 0x05 becomes
    // 0x85.
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

TEST(OfflineUuid, VersionThreeOfThePrefixedName) {
    for (const std::string& name : kNames) {
        const Uuid id = offline_uuid(name);
        EXPECT_EQ(id, reference_offline_uuid(name)) << name;
        EXPECT_EQ(id, offline_uuid(name)) << name;
        const std::string text = format_uuid_hyphenated(id);
        // Index 14 is the high digit of byte 6: eight digits, a hyphen, four digits and another
        // hyphen come before it. Index 19 is likewise the high digit of byte 8, where the variant
        // bits leave only 8, 9, a or b.
        EXPECT_EQ(text[14], '3') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    }
    // The name is hashed exactly as given: neither case nor outer spaces are normalised, so these
    // pairs must get different ids.
    EXPECT_NE(offline_uuid("Notch"), offline_uuid("notch"));
    EXPECT_NE(offline_uuid("padded"), offline_uuid(" padded "));
}

TEST(OfflineUuid, MatchesMinecraftProtocolServer) {
    std::string input;
    for (const std::string& name : kNames) {
        if (name.empty()) continue;  // one name per line: an empty line would be dropped
        input += name + "\n";
    }
    const auto result = testkit::run_node("kit-offline-uuid.js", {}, input);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::string expected;
    // Skips the same empty name and keeps the same order as the input loop, so that line n of both
    // texts belongs to the same name.
    for (const std::string& name : kNames) {
        if (!name.empty()) expected += format_uuid_hyphenated(offline_uuid(name)) + "\n";
    }
    EXPECT_EQ(result.out, expected);
}

TEST(GameProfileOffline, NameAndOfflineIdWithoutProperties) {
    const std::string name = "Player123";
    const GameProfile p = GameProfile::offline(name);
    EXPECT_EQ(p.name, name);
    EXPECT_EQ(p.id, offline_uuid(name));
    EXPECT_TRUE(p.properties.empty());
    GameProfile copy = p;
    copy.properties.push_back({"textures", "abc", std::nullopt});
    EXPECT_TRUE(p.properties.empty());
    EXPECT_EQ(profile::offline_uuid("x"), offline_uuid("x"));
}

// One rule for the login's names and the names plug-ins take (skins, targets).
TEST(PlayerName, OneToSixteenLettersDigitsOrUnderscores) {
    // The last two names are exactly 16 characters long, the upper limit.
    for (std::string_view ok : {"a", "Orvane", "Orvane_DizEraz16", "abcdefghijklmn_9"})
        EXPECT_TRUE(is_valid_player_name(ok)) << ok;
    // Covers both sides of the length range, with 0 and 17 characters, then a space, a hyphen and
    // accented letters. The accented names are short enough, so they fail on their characters:
    // only ASCII letters count.
    for (std::string_view bad : {"", "abcdefghijklmn_90", "abcdefghijklmnopq", "Diz Eraz",
                                 "Diz-Eraz", "Orvan\xC3\xA9", "J\xC3\xA9r\xC3\xB4me"})
        EXPECT_FALSE(is_valid_player_name(bad)) << bad;
}

TEST(ParseUuidFlexible, AcceptedForms) {
    const std::string canonical = "069a79f4-44e9-4726-a5be-fca90e38aaf5";
    // Hex digits and the urn prefix may be in either case, and outer white space is dropped,
    // including the ideographic space U+3000. All forms stand for one id, so each must print as
    // the same lower-case text.
    const std::string forms[] = {
        "069a79f444e94726a5befca90e38aaf5",
        canonical,
        "069A79F4-44E9-4726-A5BE-FCA90E38AAF5",
        "{069a79f4-44e9-4726-a5be-fca90e38aaf5}",
        "urn:uuid:069a79f4-44e9-4726-a5be-fca90e38aaf5",
        "URN:UUID:069a79f4-44e9-4726-a5be-fca90e38aaf5",
        "  069a79f4-44e9-4726-a5be-fca90e38aaf5\t\r\n",
        "\u3000069a79f444e94726a5befca90e38aaf5 ",
    };
    for (const std::string& text : forms) {
        const auto id = parse_uuid_flexible(text);
        ASSERT_TRUE(id.has_value()) << text;
        EXPECT_EQ(format_uuid_hyphenated(*id), canonical) << text;
        EXPECT_EQ(format_uuid_undashed(*id), "069a79f444e94726a5befca90e38aaf5");
        EXPECT_EQ(parse_uuid_flexible(format_uuid_undashed(*id)), *id);
    }
}

TEST(ParseUuidFlexible, RejectedForms) {
    // Hyphens must all be present in their usual places or all be absent. Braces and the urn
    // prefix are accepted only around the hyphenated form, so the bare 32 digits are refused
    // there.
    const std::string rejected[] = {
        "069a79f444e94726a5befca90e38aaf",       // 31 digits
        "069a79f444e94726a5befca90e38aaf50",     // 33 digits
        "069a79f44-4e9-4726-a5be-fca90e38aaf5",  // separator moved by one place
        "069a79f4-44e9-4726-a5be-fca90e38aaf5-",
        "069a79f4-44e9 -4726-a5be-fca90e38aaf5",
        "069a79f4 44e94726a5befca90e38aaf5",  // white space inside
        "069a79f444e94726a5befca90e38aafg",
        "{069a79f444e94726a5befca90e38aaf5}",
        "urn:uuid:069a79f444e94726a5befca90e38aaf5",
        "",
        "   ",
    };
    for (const std::string& text : rejected) {
        const auto id = parse_uuid_flexible(text);
        EXPECT_FALSE(id.has_value()) << text;
        // Calling error() on a result that holds a value is undefined, and the EXPECT above does
        // not stop the test.
        if (!id) {
            EXPECT_FALSE(id.error().message().empty());
        }
    }
}

TEST(ProfilePropertyJson, WritesCompactInFieldOrder) {
    const ProfileProperty plain{"textures", "dGV4", std::nullopt};
    EXPECT_EQ(plain.to_json(), R"({"name":"textures","value":"dGV4"})");
    // Quote, backslash and newline must be escaped, while the slash in the signature is written as
    // it is. The property without a signature leaves the key out instead of writing null.
    const ProfileProperty signed_one{"textures", "a\"b\\c\n", "sig/+="};
    EXPECT_EQ(signed_one.to_json(),
              "{\"name\":\"textures\",\"value\":\"a\\\"b\\\\c\\n\",\"signature\":\"sig/+=\"}");
    const std::vector<ProfileProperty> list = {plain, signed_one};
    EXPECT_EQ(profile_properties_to_json(list),
              "[" + plain.to_json() + "," + signed_one.to_json() + "]");
    EXPECT_EQ(profile_properties_to_json({}), "[]");
    for (const ProfileProperty& p : list) EXPECT_EQ(ProfileProperty::from_json_str(p.to_json()), p);
}

TEST(ProfilePropertyJson, ReadTable) {
    struct Case {
        std::string text;
        std::optional<ProfileProperty> want;
        std::string error;  // message when refused
    };
    // A row with a wanted property must parse to it; a row without one must fail with exactly the
    // given message. Objects may list keys in any order and carry unknown ones, but a repeated key
    // is refused. Arrays are read by position as name, value and an optional signature, so two or
    // three elements pass and 0, 1 or 4 do not. A null signature reads as none.
    const Case cases[] = {
        {R"({"name":"textures","value":"v"})", ProfileProperty{"textures", "v", std::nullopt}, ""},
        {R"({"value":"v","name":"n","signature":null})", ProfileProperty{"n", "v", std::nullopt},
         ""},
        {R"({"name":"n","value":"v","signature":"s","extra":{"deep":[1,2,{}]}})",
         ProfileProperty{"n", "v", "s"}, ""},
        {R"(["n","v"])", ProfileProperty{"n", "v", std::nullopt}, ""},
        {R"(["n","v","s"])", ProfileProperty{"n", "v", "s"}, ""},
        {R"(["n","v",null])", ProfileProperty{"n", "v", std::nullopt}, ""},
        {R"({"value":"v"})", std::nullopt, "missing field `name`"},
        {R"({"name":"n"})", std::nullopt, "missing field `value`"},
        {R"({"name":"n","name":"m","value":"v"})", std::nullopt, "duplicate field `name`"},
        {R"({"name":5,"value":"v"})", std::nullopt, "invalid type: integer `5`, expected a string"},
        {R"({"name":"n","value":"v","signature":true})", std::nullopt,
         "invalid type: boolean `true`, expected a string"},
        {R"(["n"])", std::nullopt,
         "invalid length 1, expected struct ProfileProperty with 3 elements"},
        {R"([])", std::nullopt,
         "invalid length 0, expected struct ProfileProperty with 3 elements"},
        {R"(["n","v","s","x"])", std::nullopt,
         "invalid length 4, expected struct ProfileProperty with 3 elements"},
        {R"("textures")", std::nullopt,
         "invalid type: string \"textures\", expected struct ProfileProperty"},
    };
    for (const Case& c : cases) {
        const auto got = ProfileProperty::from_json_str(c.text);
        if (c.want) {
            ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().to_string();
            EXPECT_EQ(*got, *c.want) << c.text;
        } else {
            ASSERT_FALSE(got.has_value()) << c.text;
            EXPECT_EQ(got.error().message(), c.error) << c.text;
        }
    }
}

TEST(ProfilePropertyJson, ReadsAnArray) {
    // Elements of one list may mix the object form and the positional form.
    const auto list = profile_properties_from_json_str(
        R"([{"name":"textures","value":"v","signature":"s"},["a","b"]])");
    ASSERT_TRUE(list.has_value()) << list.error().to_string();
    ASSERT_EQ(list->size(), 2U);
    EXPECT_EQ((*list)[0], (ProfileProperty{"textures", "v", "s"}));
    EXPECT_EQ((*list)[1], (ProfileProperty{"a", "b", std::nullopt}));
    EXPECT_TRUE(profile_properties_from_json_str("[]").value().empty());

    // One bad element fails the whole list, as do an unclosed array, text after the end, and null,
    // which does not count as an empty list.
    for (const char* bad : {"{}", "[{}]", "[1]", "[", "[] x", "null"}) {
        EXPECT_FALSE(profile_properties_from_json_str(bad).has_value()) << bad;
    }
    // The brackets balance, 200 opening and 200 closing, yet nesting this deep must come back as
    // an error.
    const auto deep =
        profile_properties_from_json_str(std::string(200, '[') + std::string(200, ']'));
    EXPECT_FALSE(deep.has_value());
}

}  // namespace
}  // namespace orvane::types
