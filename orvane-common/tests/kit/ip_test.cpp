// IP address literals, canonical forms and CIDR membership.
#include "orvane/common/ip.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace orvane::common {
namespace {

// A bad literal is recorded as a failure and replaced by a default address, so the caller never
// dereferences an empty result and the rest of the test still runs.
IpAddress ip(std::string_view s) {
    auto a = IpAddress::parse(s);
    EXPECT_TRUE(a) << s;
    return a.value_or(IpAddress{});
}

IpNetwork net(std::string_view s) {
    auto n = IpNetwork::parse(s);
    EXPECT_TRUE(n) << s;
    // Falls back to a default network for the same reason as ip().
    return n.value_or(IpNetwork{});
}

TEST(IpAddress, ParsesAndPrints) {
    struct Case {
        std::string_view in;
        std::string_view out;
        bool v4;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"0.0.0.0", "0.0.0.0", true},
        {"255.255.255.255", "255.255.255.255", true},
        {"::", "::", false},
        {"::1", "::1", false},
        {"1::", "1::", false},
        {"2001:DB8::8:800:200C:417A", "2001:db8::8:800:200c:417a", false},
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1", false},
        {"2001:db8:0:1:0:0:0:1", "2001:db8:0:1::1", false},
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1", false},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1", false},  // first run on a tie
        {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7", false},         // a single zero stays
        {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0", false},
        {"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8", false},
        {"::ffff:10.1.2.3", "::ffff:10.1.2.3", false},
        {"::FFFF:a01:203", "::ffff:10.1.2.3", false},
        {"0:0:0:0:0:ffff:192.168.1.5", "::ffff:192.168.1.5", false},
        {"::1.2.3.4", "::102:304", false},
        {"fe80::1:2.3.4.5", "fe80::1:203:405", false},
    };
    for (const auto& c : cases) {
        auto a = IpAddress::parse(c.in);
        // Stops the test on failure, since the next lines dereference the result.
        ASSERT_TRUE(a) << c.in;
        EXPECT_EQ(a->is_v4(), c.v4) << c.in;
        EXPECT_EQ(a->to_string(), c.out) << c.in;
        // The printed form must parse back to an equal address, which also keeps a mapped address
        // from turning into a plain IPv4 one.
        EXPECT_EQ(IpAddress::parse(a->to_string()), a) << c.in;
    }
}

TEST(IpAddress, RejectsNonLiterals) {
    for (std::string_view s : {"",
                               " ",
                               "localhost",
                               "1.2.3",
                               "1.2.3.4.5",
                               "256.1.1.1",
                               "1.2.3.-4",
                               "01.2.3.4",
                               "1.2.3.04",
                               "1..2.3",
                               "1.2.3.4 ",
                               " 1.2.3.4",
                               "1.2.3.4:25565",
                               "[::1]",
                               "::1%eth0",
                               ":",
                               ":::",
                               "1:2",
                               "1::2::3",
                               ":1::2",
                               "1::2:",
                               "12345::",
                               "g::",
                               "1:2:3:4:5:6:7:8:9",
                               "1:2:3:4:5:6:7:8::",
                               "::1:2:3:4:5:6:7:8",
                               "1.2.3.4::",
                               "::1.2.3",
                               "::1.2.3.4:5",
                               "1:2:3:4:5:6:7:1.2.3.4",
                               "::256.0.0.1",
                               "+1.2.3.4",
                               "1.2.3.4/32",
                               "\xC2\xA0"}) {
        EXPECT_FALSE(IpAddress::parse(s)) << s;
    }
}

TEST(IpAddress, CanonicalAndMappedForms) {
    const IpAddress v4 = ip("192.168.1.5");
    const IpAddress mapped = ip("::ffff:192.168.1.5");
    EXPECT_TRUE(mapped.is_v4_mapped());
    EXPECT_FALSE(v4.is_v4_mapped());
    // Equality compares the form as well as the address. Code that wants the two forms to match
    // must go through canonical() or same_canonical_address().
    EXPECT_NE(v4, mapped);
    EXPECT_EQ(mapped.canonical(), v4);
    EXPECT_EQ(v4.canonical(), v4);
    EXPECT_EQ(v4.to_v6_mapped(), mapped);
    EXPECT_EQ(ip("::1").canonical(), ip("::1"));
    EXPECT_TRUE(same_canonical_address(v4, mapped));
    EXPECT_FALSE(same_canonical_address(v4, ip("::ffff:192.168.1.6")));
    // The first octet is the most significant byte: 192, 168, 1, 5 are C0, A8, 01, 05.
    EXPECT_EQ(v4.v4_host_order(), 0xC0A80105u);
    EXPECT_EQ(IpAddress::v4(0x7F000001u), ip("127.0.0.1"));

    std::unordered_set<IpAddress> set{v4, mapped, ip("::1"), ip("192.168.1.5")};
    EXPECT_EQ(set.size(), 3u);
}

// Host bits are cleared on parsing, so two spellings of one network compare equal.
TEST(IpNetwork, ParseMasksHostBits) {
    EXPECT_EQ(net("10.1.2.3/8").to_string(), "10.0.0.0/8");
    EXPECT_EQ(net("10.1.2.3/8"), net("10.0.0.0/8"));
    EXPECT_EQ(net("0.0.0.0/0").to_string(), "0.0.0.0/0");
    // A /33 keeps two whole groups and one bit of the third, so ffff is cut to 8000.
    EXPECT_EQ(net("2001:db8:ffff::1/33").to_string(), "2001:db8:8000::/33");
    EXPECT_EQ(net("::ffff:10.0.0.0/104").to_string(), "::ffff:10.0.0.0/104");
    EXPECT_EQ(net("::1/128").prefix_len(), 128u);
    // The prefix is limited by the family, 32 for IPv4 and 128 for IPv6. It must be present, in
    // plain digits without a sign or padding: /0008 is refused although it would be 8.
    for (std::string_view s :
         {"10.0.0.0/33", "::/129", "10.0.0.0", "10.0.0.0/", "/8", "10.0.0.0/-1", "10.0.0.0/+8",
          "10.0.0.0/8 ", "host/8", "10.0.0.0/8/8", "10.0.0.0/0008", "10.0.0.0/a"}) {
        EXPECT_FALSE(IpNetwork::parse(s)) << s;
    }
}

TEST(IpNetwork, Membership) {
    // `exact` is the answer of contains(), which wants the same family; `any_form` that of
    // contains_any_form(), which also matches the address's mapped or plain counterpart.
    struct Case {
        std::string_view network;
        std::string_view addr;
        bool exact;
        bool any_form;
    };
    const Case cases[] = {
        {"127.0.0.1/32", "127.0.0.1", true, true},
        {"127.0.0.1/32", "::ffff:127.0.0.1", false, true},
        {"127.0.0.1/32", "127.0.0.2", false, false},
        {"::1/128", "::1", true, true},
        {"::1/128", "::2", false, false},
        {"::1/128", "127.0.0.1", false, false},
        {"10.0.0.0/8", "10.200.3.4", true, true},
        {"10.0.0.0/8", "::ffff:10.200.3.4", false, true},
        {"10.0.0.0/8", "11.0.0.0", false, false},
        {"::ffff:10.0.0.0/104", "10.1.1.1", false, true},
        {"::ffff:10.0.0.0/104", "::ffff:10.1.1.1", true, true},
        {"::ffff:10.0.0.0/104", "11.1.1.1", false, false},
        {"::/0", "1.2.3.4", false, true},
        {"::/0", "2001:db8::1", true, true},
        {"0.0.0.0/0", "2001:db8::1", false, false},
        {"0.0.0.0/0", "::ffff:1.2.3.4", false, true},
        {"192.168.0.0/23", "192.168.1.255", true, true},
        {"192.168.0.0/23", "192.168.2.0", false, false},
        {"2001:db8::/33", "2001:db8:7fff::1", true, true},
        {"2001:db8::/33", "2001:db8:8000::1", false, false},
    };
    for (const auto& c : cases) {
        const IpNetwork n = net(c.network);
        const IpAddress a = ip(c.addr);
        EXPECT_EQ(n.contains(a), c.exact) << c.network << " " << c.addr;
        EXPECT_EQ(n.contains_any_form(a), c.any_form) << c.network << " " << c.addr;
    }
}

}  // namespace
}  // namespace orvane::common
