// BungeeCord login validation: trust, forwarding data and the Forge marker.
#include <gtest/gtest.h>

#include <string>

#include "orvane/server/network/bungee.hpp"

namespace orvane::server::network {
namespace {

using asio::ip::make_address;
using asio::ip::tcp;
using namespace std::string_literals;

// Kept in the dashed form, because the tests also compare it with what Uuid::to_string() returns.
const std::string kUuid = "069a79f4-44e9-4726-a5be-fca90e38aaf5";

// Leaves the list of trusted proxies at its default. The cases below count on that default
// covering loopback and leaving out 198.51.100.4.
types::config::BungeeCordConfig enabled_config(bool forge = false) {
    types::config::BungeeCordConfig c;
    c.enabled = true;
    c.forward_forge_fml = forge;
    return c;
}

TEST(BungeeLogin, Outcomes) {
    const tcp::endpoint local(make_address("127.0.0.1"), 51000);
    const tcp::endpoint mapped(make_address("::ffff:127.0.0.1"), 51000);
    const tcp::endpoint stranger(make_address("198.51.100.4"), 51000);
    // The s suffix keeps the embedded NULs: a plain char pointer would end at the first one. Split
    // at the NULs this gives the host, the client address and the UUID.
    const std::string good = "mc.example.com\0"s + "203.0.113.9\0"s + kUuid;
    // The marker adds two fields before the address, so the split gives five parts: host, "FML",
    // an empty one, address and UUID.
    const std::string forge = "mc.example.com\0FML\0\0"s + "203.0.113.9\0"s + kUuid;
    struct Case {
        std::string_view label;
        types::config::BungeeCordConfig config;
        tcp::endpoint peer;
        std::string host;
        std::optional<BungeeRejectReason> reject;  // none: accepted (or off when disabled)
    };
    const Case cases[] = {
        {"off ignores everything", {}, stranger, good, std::nullopt},
        {"trusted", enabled_config(), local, good, std::nullopt},
        {"mapped loopback is trusted", enabled_config(), mapped, good, std::nullopt},
        {"untrusted", enabled_config(), stranger, good, BungeeRejectReason::DirectConnection},
        {"plain host", enabled_config(), local, "mc.example.com",
         BungeeRejectReason::MissingIpForwarding},
        {"bad ip", enabled_config(), local,
         "h\0"
         "999.1.1.1\0"s +
             kUuid,
         BungeeRejectReason::MissingIpForwarding},
        {"bad uuid", enabled_config(), local,
         "h\0"
         "1.2.3.4\0nope"s,
         BungeeRejectReason::MissingIpForwarding},
        {"forge off", enabled_config(false), local, forge,
         BungeeRejectReason::FmlForwardingDisabled},
        {"forge on", enabled_config(true), local, forge, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto out = validate_bungeecord_login(c.config, c.peer, c.host);
        // Tested first, because an empty reject has two meanings: off for a disabled config,
        // accepted for an enabled one.
        if (!c.config.enabled) {
            EXPECT_TRUE(std::holds_alternative<ForwardingOff>(out)) << c.label;
        } else if (c.reject) {
            // ASSERT rather than EXPECT, since std::get throws when the variant holds another
            // alternative.
            ASSERT_TRUE(std::holds_alternative<BungeeRejectReason>(out)) << c.label;
            EXPECT_EQ(std::get<BungeeRejectReason>(out), *c.reject) << c.label;
        } else {
            ASSERT_TRUE(std::holds_alternative<ForwardedIdentity>(out)) << c.label;
            const auto& id = std::get<ForwardedIdentity>(out);
            EXPECT_EQ(id.host, "mc.example.com") << c.label;
            EXPECT_EQ(id.uuid.to_string(), kUuid);
            EXPECT_TRUE(id.properties.empty());
            EXPECT_EQ(id.address, tcp::endpoint(make_address("203.0.113.9"), 51000)) << c.label;
            // Of the accepted rows just "forge on" carries the marker, so this also checks that
            // the flag stays false for the others.
            EXPECT_EQ(id.forge, c.host == forge) << c.label;
        }
    }
}

// Covers the optional fourth field, the JSON list of properties, together with an undashed UUID,
// an IPv6 client and a proxy on ::1.
TEST(BungeeLogin, PropertiesAndIpv6Client) {
    // Each field is a literal of its own, so that "\0" is not followed by a digit that would
    // extend the escape.
    const std::string host = "h\0"s + "2001:db8::5\0"s + "069a79f444e94726a5befca90e38aaf5\0"s +
                             R"([{"name":"textures","value":"dGV4","signature":"c2ln"}])";
    const tcp::endpoint proxy(make_address("::1"), 40000);
    const auto out = validate_bungeecord_login(enabled_config(), proxy, host);
    ASSERT_TRUE(std::holds_alternative<ForwardedIdentity>(out));
    const auto& id = std::get<ForwardedIdentity>(out);
    ASSERT_EQ(id.properties.size(), 1u);
    EXPECT_EQ(id.properties[0], (types::ProfileProperty{"textures", "dGV4", "c2ln"}));
    ASSERT_TRUE(id.address.address().is_v6());
    EXPECT_EQ(id.address.address().to_v6().scope_id(), 0u);
    EXPECT_EQ(id.address.address().to_string(), "2001:db8::5");
    EXPECT_EQ(id.address.port(), 40000);
}

// Compares whole strings, colour code included, for the three reasons in both languages. A changed
// word in any of these messages has to be changed here too.
TEST(BungeeLogin, RefusalTexts) {
    using types::ServerLanguage;
    EXPECT_EQ(bungee_reject_text(BungeeRejectReason::DirectConnection, ServerLanguage::En),
              "§cDirect connections are not allowed. Please join through the BungeeCord / "
              "Waterfall proxy!");
    EXPECT_EQ(bungee_reject_text(BungeeRejectReason::MissingIpForwarding, ServerLanguage::En),
              "§cMissing or invalid BungeeCord IP forwarding data. Please enable ip_forward in "
              "your proxy config!");
    EXPECT_EQ(bungee_reject_text(BungeeRejectReason::FmlForwardingDisabled, ServerLanguage::En),
              "§cForge/FML BungeeCord forwarding is disabled on this server!");
    EXPECT_EQ(bungee_reject_text(BungeeRejectReason::DirectConnection, ServerLanguage::Zh),
              "§c禁止直连后端子服，请通过 BungeeCord / Waterfall 代理加入！");
    EXPECT_EQ(bungee_reject_text(BungeeRejectReason::MissingIpForwarding, ServerLanguage::Zh),
              "§c未检测到有效的 BungeeCord IP 转发数据，请在代理配置中启用 ip_forward！");
    EXPECT_EQ(bungee_reject_text(BungeeRejectReason::FmlForwardingDisabled, ServerLanguage::Zh),
              "§c服务器未开启 Forge/FML BungeeCord 转发支持，禁止 FML 客户端加入！");
}

}  // namespace
}  // namespace orvane::server::network
