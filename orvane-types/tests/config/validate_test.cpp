// Tests of settings validation: every check with its exact message, order and warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "orvane/types/config/server_config.hpp"

namespace orvane::types::config {
namespace {

// Infinity passes a plain "> 0" test, so the rows using it show that the checks also demand a
// finite value.
constexpr double inf = std::numeric_limits<double>::infinity();
// Every ordered comparison with NaN is false, so a check written as "refuse when value <= 0" would
// let it through. The rows using it expect a refusal, with the value spelled "NaN" in the message.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Folds the result of validate() into one string, so a table row can hold either the exact error
// text or "<ok>". Warnings are dropped here: a config that passes with warnings also gives "<ok>",
// so a test of warnings has to call validate() itself.
std::string message_of(const ServerConfig& c) {
    auto r = c.validate();
    return r ? "<ok>" : r.error();
}

// One row of the big table: change edits a fresh default config, and message is the exact text
// message_of must return, "<ok>" for a pass. The name serves only to label a failed row.
struct Case {
    const char* name;
    std::function<void(ServerConfig&)> change;
    std::string message;
};

// The tests below start from a default config and alter a field or two, so a default that failed
// on its own would hide the fault they mean to provoke.
TEST(Validate, DefaultsPass) {
    auto r = ServerConfig{}.validate();
    ASSERT_TRUE(r) << r.error();
    // Success carries a list of warnings, so a clean default needs more than the absence of an
    // error: the list must be empty too.
    EXPECT_TRUE(r->empty());
    EXPECT_TRUE(ServerConfig::default_for_language(ServerLanguage::En).validate());
}

// A port the listener cannot bind is a settings error, not a wrapped-around port.
TEST(Validate, TheBindPortMustFitSixteenBits) {
    // The message quotes the setting exactly as configured, so the expected error can be built
    // from the input.
    const auto refused = [](std::string text) {
        return "network.bind_address ('" + text + "') must end in a port from 0 to 65535";
    };
    // 65535 is the last accepted port and 65536 the first refused. A reader that kept only sixteen
    // bits would turn 70000 into 4464 and accept it. The twenty-digit port does not fit 64 bits
    // either, so an overflow while reading digits must count as a refusal. In "[::1]:70000" the
    // port follows the last colon, not the first. A colon with nothing after it is refused, while
    // text without a port part passes.
    const std::pair<std::string, std::string> cases[] = {
        {"127.0.0.1:70000", refused("127.0.0.1:70000")},
        {"127.0.0.1:65536", refused("127.0.0.1:65536")},
        {"127.0.0.1:-1", refused("127.0.0.1:-1")},
        {"127.0.0.1:", refused("127.0.0.1:")},
        {"127.0.0.1:99999999999999999999", refused("127.0.0.1:99999999999999999999")},
        {"[::1]:70000", refused("[::1]:70000")},
        {"0.0.0.0:port", refused("0.0.0.0:port")},
        {"127.0.0.1:65535", "<ok>"},
        {"127.0.0.1:0", "<ok>"},
        {"[::1]:25565", "<ok>"},
        {"localhost:25565", "<ok>"},
        {"not an address", "<ok>"},  // no port part: the listener reports it
    };
    for (const auto& [text, message] : cases) {
        ServerConfig c;
        c.network.bind_address = text;
        EXPECT_EQ(message_of(c), message) << text;
    }
}

// A world name becomes a folder under the maps folder; it may not leave it.
TEST(Validate, AWorldNameIsOneFolderName) {
    // Both world fields share this rule text; only the field name in front of it differs.
    const std::string rule = "must be a single folder name, without '/', '\\', '.' or '..'";
    // The NUL name is built with an explicit length, since a plain literal would stop at the NUL
    // and test just "a". It is refused with the same message, although that text does not list the
    // NUL byte.
    const std::vector<std::string> refused = {
        "../../escape", "..", ".", "a/b", "a\\b", "/abs", std::string("a\0b", 3)};
    for (const std::string& name : refused) {
        // Each field gets its own config because validation reports one failure at a time: a bad
        // level_name and a bad lobby_world in one object would show only one of the two messages.
        ServerConfig level;
        level.world.level_name = name;
        EXPECT_EQ(message_of(level), "world.level_name ('" + name + "') " + rule) << name;
        ServerConfig lobby;
        lobby.world.lobby_world = name;
        EXPECT_EQ(message_of(lobby), "world.lobby_world ('" + name + "') " + rule) << name;
    }
    // Dots are refused only when they are the whole name: "..world" and "w.1" pass, and so does a
    // space inside a name.
    for (const std::string name : {"world", "dz_lobby", "..world", "my world", "w.1"}) {
        ServerConfig c;
        c.world.level_name = name;
        c.world.lobby_world = name;
        EXPECT_EQ(message_of(c), "<ok>") << name;
    }
}

// Limits are pinned from both sides where a row can do so: view_distance passes at 1 and 32 and
// fails at 0 and 33. Values are quoted as configured, including surrounding spaces, the sign of -0
// and large numbers written out without an exponent. Rows that break two rules at once fix which
// check runs first.
TEST(Validate, EveryCheckWithItsMessage) {
    const Case cases[] = {
        {"empty bind", [](ServerConfig& c) { c.network.bind_address = ""; },
         "network.bind_address must not be empty"},
        {"blank bind", [](ServerConfig& c) { c.network.bind_address = "   "; },
         "network.bind_address must not be empty"},
        {"ideographic space bind", [](ServerConfig& c) { c.network.bind_address = "\u3000\t"; },
         "network.bind_address must not be empty"},
        {"any text bind", [](ServerConfig& c) { c.network.bind_address = "not an address"; },
         "<ok>"},
        {"handshake 0", [](ServerConfig& c) { c.network.handshake_timeout_secs = 0; },
         "network.handshake_timeout_secs must be greater than 0"},
        {"url other scheme", [](ServerConfig& c) { c.network.session_server_url = "ftp://x"; },
         "network.session_server_url must start with http:// or https://: 'ftp://x'"},
        {"url capital scheme",
         [](ServerConfig& c) { c.network.session_server_url = "  HTTPS://x "; },
         "network.session_server_url must start with http:// or https://: '  HTTPS://x '"},
        {"url blank", [](ServerConfig& c) { c.network.session_server_url = " "; },
         "network.session_server_url must start with http:// or https://: ' '"},
        {"url https after spaces",
         [](ServerConfig& c) { c.network.session_server_url = "   https://session.example/"; },
         "<ok>"},
        {"url https alone", [](ServerConfig& c) { c.network.session_server_url = "https://"; },
         "<ok>"},
        {"empty proxy", [](ServerConfig& c) { c.bungeecord.trusted_proxies = {"127.0.0.1", ""}; },
         "invalid bungeecord.trusted_proxies entry (expected IP or CIDR): ''"},
        {"host name proxy",
         [](ServerConfig& c) { c.bungeecord.trusted_proxies = {" proxy.local "}; },
         "invalid bungeecord.trusted_proxies entry (expected IP or CIDR): ' proxy.local '"},
        {"prefix too long", [](ServerConfig& c) { c.bungeecord.trusted_proxies = {"10.0.0.0/33"}; },
         "invalid bungeecord.trusted_proxies entry (expected IP or CIDR): '10.0.0.0/33'"},
        {"spaced network", [](ServerConfig& c) { c.bungeecord.trusted_proxies = {" 10.0.0.0/8 "}; },
         "<ok>"},
        {"level name", [](ServerConfig& c) { c.world.level_name = " "; },
         "world.level_name must not be empty"},
        {"view 0", [](ServerConfig& c) { c.world.view_distance = 0; },
         "world.view_distance (0) must be in 1..=32"},
        {"view 33", [](ServerConfig& c) { c.world.view_distance = 33; },
         "world.view_distance (33) must be in 1..=32"},
        {"view 1", [](ServerConfig& c) { c.world.view_distance = 1; }, "<ok>"},
        {"view 32", [](ServerConfig& c) { c.world.view_distance = 32; }, "<ok>"},
        {"tps 0", [](ServerConfig& c) { c.performance.tps = 0; },
         "performance.tps must be greater than 0"},
        {"threads 65", [](ServerConfig& c) { c.performance.chunk_load_threads = 65; },
         "performance.chunk_load_threads (65) must be in 0..=64"},
        {"threads 0", [](ServerConfig& c) { c.performance.chunk_load_threads = 0; }, "<ok>"},
        {"threads 64", [](ServerConfig& c) { c.performance.chunk_load_threads = 64; }, "<ok>"},
        {"range 0", [](ServerConfig& c) { c.performance.entity_activation_range = 0.0; },
         "performance.entity_activation_range (0) must be finite and > 0"},
        {"range -0", [](ServerConfig& c) { c.performance.entity_activation_range = -0.0; },
         "performance.entity_activation_range (-0) must be finite and > 0"},
        {"range nan", [](ServerConfig& c) { c.performance.entity_activation_range = nan; },
         "performance.entity_activation_range (NaN) must be finite and > 0"},
        {"range inf", [](ServerConfig& c) { c.performance.entity_activation_range = inf; },
         "performance.entity_activation_range (inf) must be finite and > 0"},
        {"range -2.5", [](ServerConfig& c) { c.performance.entity_activation_range = -2.5; },
         "performance.entity_activation_range (-2.5) must be finite and > 0"},
        {"range tiny", [](ServerConfig& c) { c.performance.entity_activation_range = 5e-324; },
         "<ok>"},
        {"min protocol 0", [](ServerConfig& c) { c.multiversion.min_protocol = 0; },
         "multiversion.min_protocol (0) must be > 0"},
        {"min protocol -5 before order",
         [](ServerConfig& c) {
             // Both protocol rules are broken here, as -5 is not positive and is also greater than
             // -10. The expected message shows that the sign is checked before the order.
             c.multiversion.min_protocol = -5;
             c.multiversion.max_protocol = -10;
         },
         "multiversion.min_protocol (-5) must be > 0"},
        {"min above max",
         [](ServerConfig& c) {
             // Both numbers are positive, so the order check is the only one of the two that can
             // fire: 800 > 779.
             c.multiversion.min_protocol = 800;
             c.multiversion.max_protocol = 779;
         },
         "multiversion.min_protocol (800) must be <= max_protocol (779)"},
        {"min equals max",
         [](ServerConfig& c) {
             // Equal bounds are valid, because the rule is "<=" and leaves a range of exactly one
             // protocol.
             c.multiversion.min_protocol = 779;
             c.multiversion.max_protocol = 779;
         },
         "<ok>"},
        {"decay -0.5", [](ServerConfig& c) { c.anticheat.vl_decay_amount = -0.5; },
         "anticheat.vl_decay_amount (-0.5) must be finite and >= 0"},
        {"decay -inf", [](ServerConfig& c) { c.anticheat.vl_decay_amount = -inf; },
         "anticheat.vl_decay_amount (-inf) must be finite and >= 0"},
        {"decay 0", [](ServerConfig& c) { c.anticheat.vl_decay_amount = 0; }, "<ok>"},
        {"decay -0", [](ServerConfig& c) { c.anticheat.vl_decay_amount = -0.0; }, "<ok>"},
        {"decay 1e21", [](ServerConfig& c) { c.anticheat.vl_decay_amount = -1e21; },
         "anticheat.vl_decay_amount (-1000000000000000000000) must be finite and >= 0"},
        {"max_vl first by name",
         [](ServerConfig& c) {
             // The speed row is written first, yet the error names fly: rows are visited in key
             // order, not in the order they were set, so the reported row does not depend on how
             // the settings were filled.
             c.anticheat.checks["speed"].max_vl = 0;
             c.anticheat.checks["fly"].max_vl = 0;
         },
         "anticheat.checks.fly.max_vl (0) must be finite and > 0"},
        {"setback -1",
         [](ServerConfig& c) {
             // Assigning the whole container drops whatever rows the defaults hold, leaving this
             // one as the only possible source of an error. Its max_vl of 10 is valid, so the
             // check goes on to setback_vl. The message keeps the capital of the key.
             c.anticheat.checks = {{"Fly", AnticheatCheckConfig{true, 10, -1, "kick"}}};
         },
         "anticheat.checks.Fly.setback_vl (-1) must be finite and >= 0"},
        {"max_vl before setback of the same row",
         [](ServerConfig& c) {
             // Both numbers of the row are bad; max_vl is reported because it is checked first.
             c.anticheat.checks = {{"a", AnticheatCheckConfig{true, nan, -1, ""}}};
         },
         "anticheat.checks.a.max_vl (NaN) must be finite and > 0"},
        {"row before next row",
         [](ServerConfig& c) {
             // Row a fails only in its second number and row b in its first. Expecting the message
             // of a shows that one row is checked completely before the next; a pass over every
             // max_vl followed by one over every setback_vl would name b instead.
             c.anticheat.checks = {{"a", AnticheatCheckConfig{true, 1, inf, ""}},
                                   {"b", AnticheatCheckConfig{true, 0, 0, ""}}};
         },
         "anticheat.checks.a.setback_vl (inf) must be finite and >= 0"},
        {"misspelt row validated",
         [](ServerConfig& c) {
             // Row names are not matched against a list of known checks before their numbers are
             // validated, so a row under an unfamiliar name still reports its bad value.
             c.anticheat.checks["flyy"] = AnticheatCheckConfig{true, -1, 0, ""};
         },
         "anticheat.checks.flyy.max_vl (-1) must be finite and > 0"},
        {"empty checks", [](ServerConfig& c) { c.anticheat.checks.clear(); }, "<ok>"},
    };
    // A new default config for each row keeps one row's change from leaking into the next.
    for (const auto& c : cases) {
        ServerConfig config;
        c.change(config);
        EXPECT_EQ(message_of(config), c.message) << c.name;
    }
}

TEST(Validate, StopsAtTheFirstFailure) {
    // Two faults from different sections are present at once, and only the network one is
    // reported.
    ServerConfig c;
    c.network.bind_address = "";
    c.performance.tps = 0;
    EXPECT_EQ(message_of(c), "network.bind_address must not be empty");
    // The same object is now free of its first fault, so the tps fault that was there all along
    // comes up. "x" is enough as an address because text without a port part passes.
    c.network.bind_address = "x";
    EXPECT_EQ(message_of(c), "performance.tps must be greater than 0");
}

TEST(Validate, ProxiesAreCheckedWhileBungeeCordIsOff) {
    ServerConfig c;
    // Turning the feature off does not skip its checks: a broken entry is an error at once, not on
    // the day the feature is enabled.
    c.bungeecord.enabled = false;
    c.bungeecord.trusted_proxies = {""};
    EXPECT_EQ(message_of(c), "invalid bungeecord.trusted_proxies entry (expected IP or CIDR): ''");
}

TEST(Validate, PlainHttpOnlyForLoopbackHosts) {
    const char* loopback[] = {"http://localhost/session", "http://LOCALHOST:8080",
                              "http://127.0.0.1:25580/x", "http://127.9.8.7",
                              "http://[::1]:8080/",       "  http://[::ffff:127.0.0.1]/ ",
                              "http://user@localhost/"};
    for (const char* url : loopback) {
        ServerConfig c;
        c.network.session_server_url = url;
        EXPECT_EQ(message_of(c), "<ok>") << url;
    }
    const char* remote[] = {"http://",
                            "http://example.com/",
                            "http://10.0.0.1:80",
                            "http://localhost.example.com/",
                            "http://localhost@evil.example/",
                            "http://127.0.0.1.evil.example/",
                            "http://127.0.0.1\\@evil.example/",
                            "http://[::2]/",
                            "http://localhost:80x/",
                            "http://%6c%6f%63%61%6c%68%6f%73%74/"};
    // A default config yields the Chinese text first, whereas the messages in the tables above are
    // expected in English from the same defaults. This message is therefore one that depends on
    // the configured language.
    for (const char* url : remote) {
        ServerConfig c;
        c.network.session_server_url = url;
        EXPECT_EQ(
            message_of(c),
            std::string("network.session_server_url 仅在本机回环地址（localhost、127.0.0.0/8、"
                        "::1）上允许使用 http://，其他主机必须使用 https://：'") +
                url + "'")
            << url;
        // Only the language changes between the two calls, so the wording must be picked from the
        // config when validate() runs.
        c.language = ServerLanguage::En;
        EXPECT_EQ(message_of(c),
                  std::string("network.session_server_url may use http:// only for a loopback host "
                              "(localhost, 127.0.0.0/8, ::1); any other host needs https://: '") +
                      url + "'")
            << url;
    }
}

TEST(Validate, WholeRangeNetworksAreAllowedWithAWarning) {
    ServerConfig c;
    c.bungeecord.trusted_proxies = {"127.0.0.1/32", " 0.0.0.0/0", "::/0", "10.0.0.0/8"};
    auto r = c.validate();
    ASSERT_TRUE(r) << r.error();
    // This has to be an ASSERT, since the lines below index both elements. Warnings come in the
    // order of the entries.
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].key, "bungeecord.trusted_proxies");
    // A warning is not tied to a language when it is made: text() renders it on request, so the
    // same result can be shown in either one.
    EXPECT_EQ((*r)[0].text(ServerLanguage::En),
              "bungeecord.trusted_proxies entry ' 0.0.0.0/0' has prefix length 0 and trusts every "
              "address of its family");
    EXPECT_EQ((*r)[1].text(ServerLanguage::Zh),
              "bungeecord.trusted_proxies 条目 '::/0' 的前缀长度为 0，将信任该地址族的所有地址");
    // A later fault still fails validation.
    c.world.level_name = "";
    EXPECT_EQ(message_of(c), "world.level_name must not be empty");
}

}  // namespace
}  // namespace orvane::types::config
