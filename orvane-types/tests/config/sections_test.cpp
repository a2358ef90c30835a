// Tests of the trusted-proxy test, the anticheat row lookup and the section defaults.
#include <gtest/gtest.h>

#include "orvane/types/config/server_config.hpp"

namespace orvane::types::config {
namespace {

// EXPECT_TRUE doesn't stop the test, so value_or supplies an address where dereferencing a failed
// parse would be undefined.
common::IpAddress ip(std::string_view text) {
    auto a = common::IpAddress::parse(text);
    EXPECT_TRUE(a) << text;
    return a.value_or(common::IpAddress{});
}

// The given list replaces the default one, so loopback is trusted here only if the test lists it.
bool trusted(std::vector<std::string> list, std::string_view peer) {
    BungeeCordConfig b;
    b.trusted_proxies = std::move(list);
    return b.is_trusted_proxy(ip(peer));
}

TEST(TrustedProxy, DefaultList) {
    const BungeeCordConfig b;
    EXPECT_TRUE(b.is_trusted_proxy(ip("127.0.0.1")));
    // An IPv4 peer on a dual-stack socket shows up in this mapped form, and has to match the plain
    // IPv4 entry.
    EXPECT_TRUE(b.is_trusted_proxy(ip("::ffff:127.0.0.1")));
    EXPECT_TRUE(b.is_trusted_proxy(ip("::1")));
    EXPECT_FALSE(b.is_trusted_proxy(ip("127.0.0.2")));
    EXPECT_FALSE(b.is_trusted_proxy(ip("::2")));
}

TEST(TrustedProxy, Entries) {
    EXPECT_FALSE(trusted({}, "127.0.0.1"));
    EXPECT_TRUE(trusted({"  10.0.0.0/8 \t"}, "10.200.3.4"));
    EXPECT_TRUE(trusted({"  10.0.0.0/8 "}, "::ffff:10.200.3.4"));
    EXPECT_TRUE(trusted({"10.1.2.3/8"}, "10.9.9.9"));
    EXPECT_TRUE(trusted({"::ffff:10.0.0.0/104"}, "10.1.1.1"));
    EXPECT_TRUE(trusted({"192.168.1.5"}, "192.168.1.5"));
    EXPECT_TRUE(trusted({"192.168.1.5"}, "::ffff:192.168.1.5"));
    EXPECT_FALSE(trusted({"192.168.1.5"}, "192.168.1.6"));
    EXPECT_TRUE(trusted({"::ffff:127.0.0.1"}, "127.0.0.1"));
    EXPECT_TRUE(trusted({"127.0.0.1"}, "::ffff:127.0.0.1"));
    EXPECT_FALSE(trusted({"10.0.0.0/8"}, "::a00:1"));  // a network holds only its own family
    // Entries that can't be read, such as a host name, a prefix above 32 or an empty text, are
    // skipped without ending the search, so the last entry still matches. On their own they trust
    // nobody.
    EXPECT_TRUE(trusted({"proxy.example", "10.0.0.0/33", "", "10.0.0.1"}, "10.0.0.1"));
    EXPECT_FALSE(trusted({"proxy.example", "10.0.0.0/33"}, "10.0.0.1"));
    EXPECT_TRUE(trusted({"0.0.0.0/0"}, "203.0.113.9"));
}

TEST(AnticheatRows, BuiltInRows) {
    const auto rows = default_anticheat_checks();
    ASSERT_EQ(rows.size(), 14u);
    // The outer parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    EXPECT_EQ(rows.at("fly"), (AnticheatCheckConfig{true, 25.0, 5.0, "kick"}));
    EXPECT_EQ(rows.at("velocity"), (AnticheatCheckConfig{true, 15.0, 5.0, "alert"}));
    EXPECT_EQ(rows.at("badpackets"), (AnticheatCheckConfig{true, 5.0, 1.0, "kick"}));
    EXPECT_EQ(AnticheatConfig{}.checks, rows);
    EXPECT_EQ(default_alert_permission(), "orvane.anticheat.alerts");
    EXPECT_EQ(default_bypass_permission(), "orvane.anticheat.bypass");
}

// A parse failure is reported with its error text, and the defaults are returned so that the
// calling test can go on.
AnticheatConfig from_file(std::string_view text) {
    auto r = ServerConfig::from_toml_str(text);
    EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
    return r ? r->anticheat : AnticheatConfig{};
}

TEST(AnticheatDisabledWorlds, EntriesAreTrimmedAndMatchIgnoringCase) {
    AnticheatConfig c;
    // Only the configured entries are trimmed. The world name asked about is just lowered, so "
    // dz_lobby" with its leading space doesn't match.
    c.disabled_worlds = {"  DZ_Lobby ", "", "\ttwin_keeps\n", "   "};
    struct Case {
        std::string_view world;
        bool disabled;
    };
    for (const Case& k : {Case{"dz_lobby", true}, Case{"DZ_LOBBY", true}, Case{"Twin_Keeps", true},
                          Case{" dz_lobby", false}, Case{"", false}, Case{"world", false}})
        EXPECT_EQ(c.is_world_disabled(k.world), k.disabled) << "'" << k.world << "'";
    EXPECT_EQ(disabled_world_key("  DZ_Lobby "), "dz_lobby");
    EXPECT_EQ(disabled_world_key(" \t"), "");
    // Blank entries give an empty key, which must match nothing, or a stray "" in the list would
    // disable a world with an empty name.
    EXPECT_FALSE(disabled_world_key_names("", ""));
}

// A lookup tries the rows in the config, then the built-in rows, and last the row default for
// unknown names.
TEST(AnticheatRows, Lookup) {
    const AnticheatCheckConfig row_default{true, 15.0, 3.0, "setback"};
    EXPECT_EQ(AnticheatConfig{}.check_config("FLY"),
              (AnticheatCheckConfig{true, 25.0, 5.0, "kick"}));
    EXPECT_EQ(AnticheatConfig{}.check_config("nonexistent"), row_default);

    auto fly_only = from_file("[anticheat.checks.Fly]\nenabled = false\n");
    EXPECT_EQ(fly_only.checks.size(), 1u);
    // A row in the file replaces the built-in one whole. Setting only enabled gives max_vl 15 from
    // the row default, not the 25 of the built-in fly row.
    EXPECT_EQ(fly_only.check_config("fly"), (AnticheatCheckConfig{false, 15.0, 3.0, "setback"}));
    // The other checks reach their built-in rows.
    EXPECT_EQ(fly_only.check_config("speed"), default_anticheat_checks().at("speed"));

    auto both =
        from_file("[anticheat.checks.fly]\nmax_vl = 1\n[anticheat.checks.Fly]\nmax_vl = 2\n");
    // The lower-case key wins over other spellings, even when the caller asks for exactly "Fly".
    EXPECT_EQ(both.check_config("FLY").max_vl, 1.0);
    EXPECT_EQ(both.check_config("Fly").max_vl, 1.0);
    auto caps =
        from_file("[anticheat.checks.Fly]\nmax_vl = 2\n[anticheat.checks.FLY]\nmax_vl = 3\n");
    // With no lower-case key present, a row that differs only in case is still found, and FLY is
    // picked over Fly.
    EXPECT_EQ(caps.check_config("fly").max_vl, 3.0);

    auto partial = from_file("[anticheat.checks.fly]\nmax_vl = 30.0\n");
    // The action is setback, not the built-in kick, because fields left out come from the row
    // default.
    EXPECT_EQ(partial.check_config("fly"), (AnticheatCheckConfig{true, 30.0, 3.0, "setback"}));

    auto misspelt = from_file("[anticheat.checks.flyy]\nmax_vl = 9\n");
    // A misspelt name changes nothing for the real check, but its row is kept in the map.
    EXPECT_EQ(misspelt.check_config("fly"), default_anticheat_checks().at("fly"));
    EXPECT_EQ(misspelt.checks.count("flyy"), 1u);

    // Non-ASCII letters are not folded.
    auto wide = from_file("[anticheat.checks.\"Ä\"]\nmax_vl = 9\n");
    EXPECT_EQ(wide.check_config("ä"), row_default);
    EXPECT_EQ(wide.check_config("Ä").max_vl, 9.0);
}

TEST(AnticheatRows, MissingOrEmptyTableGivesDefaults) {
    EXPECT_EQ(from_file(""), AnticheatConfig{});
    EXPECT_EQ(from_file("[anticheat]\n"), AnticheatConfig{});
    // An explicit empty table is kept as empty, while leaving the table out fills in the built-in
    // rows.
    EXPECT_EQ(from_file("[anticheat]\nchecks = {}\n").checks.size(), 0u);
}

TEST(Sections, Defaults) {
    const ServerConfig c;
    EXPECT_EQ(c.language, ServerLanguage::Zh);
    EXPECT_EQ(c.network.bind_address, "0.0.0.0:25565");
    // This text goes with the default language Zh; the English one is used only when that language
    // is chosen.
    EXPECT_EQ(c.network.motd, "§a§lOrvane §7| §f全版本DizEraz 服务器 §e(1.8.9 - 26.4.1+)");
    EXPECT_FALSE(c.network.session_server_url);
    EXPECT_FALSE(c.network.favicon_path);
    EXPECT_EQ(c.world.gamemode, GameMode::Survival);
    EXPECT_EQ(c.world.difficulty, Difficulty::Normal);
    EXPECT_FALSE(c.world.lobby_world);
    EXPECT_EQ(c.world.maps_dir, default_maps_dir());
    EXPECT_EQ(default_maps_dir(), "maps");
    EXPECT_TRUE(c.plugins.load_order.empty());
    EXPECT_EQ(c.performance.entity_activation_range, 32.0);
    EXPECT_EQ(c.multiversion.max_protocol, 779);
    EXPECT_EQ(default_motd(ServerLanguage::En), english_motd);
}

}  // namespace
}  // namespace orvane::types::config
