// Tests of the server.properties import.
#include <gtest/gtest.h>

#include "orvane/types/config/server_config.hpp"

namespace orvane::types::config {
namespace {

// The import hands back a plain ServerConfig with no error channel, so a refused value can only
// show as the setting keeping what it had before, which is the default in most of these tests.
ServerConfig import(std::string_view text) {
    return ServerConfig::from_server_properties_str(text);
}

TEST(Properties, EmptyTextGivesDefaults) {
    EXPECT_EQ(import(""), ServerConfig{});
    EXPECT_EQ(import("").network.bind_address, "0.0.0.0:25565");
}

TEST(Properties, BindAddress) {
    // An IPv6 address needs brackets so that its own colons can't be mistaken for the one before
    // the port. An address that already has them isn't wrapped twice.
    EXPECT_EQ(import("server-ip=::1\nserver-port=25570\n").network.bind_address, "[::1]:25570");
    EXPECT_EQ(import("server-ip=[::1]").network.bind_address, "[::1]:25565");
    EXPECT_EQ(import("server-ip=\nserver-port=+1").network.bind_address, "0.0.0.0:1");
    // Spaces and the carriage return of Windows line ends are trimmed from values. Port 0 is in
    // range and is kept.
    EXPECT_EQ(import("server-ip= 10.0.0.2 \r\nserver-port=0\r\n").network.bind_address,
              "10.0.0.2:0");
    // A port is an optional single sign and plain decimal digits, at most 65535. Anything else
    // leaves 25565 rather than being cut short, so "25 565" doesn't become 25.
    for (const char* bad : {"server-port=70000", "server-port=-1", "server-port=", "server-port=+",
                            "server-port=25 565", "server-port=1_000", "server-port=1.0",
                            "server-port=+-5", "server-port=0x10"})
        EXPECT_EQ(import(bad).network.bind_address, "0.0.0.0:25565") << bad;
    EXPECT_EQ(import("server-port=65535").network.bind_address, "0.0.0.0:65535");
}

TEST(Properties, Numbers) {
    // The count is an unsigned 32-bit number: 4294967295 is the largest accepted, and both -1 and
    // 4294967296 give the default 100 instead of wrapping round.
    EXPECT_EQ(import("max-players=-1").network.max_players, 100u);
    EXPECT_EQ(import("max-players=4294967295").network.max_players, 4294967295u);
    EXPECT_EQ(import("max-players=4294967296").network.max_players, 100u);
    EXPECT_EQ(import("network-compression-threshold=-1").network.compression_threshold, -1);
    EXPECT_EQ(import("network-compression-threshold=+64").network.compression_threshold, 64);
    // Written as a subtraction because 2147483648 doesn't fit a 32-bit int, so negating that
    // literal wouldn't give an int.
    EXPECT_EQ(import("network-compression-threshold=-2147483648").network.compression_threshold,
              -2147483647 - 1);
    EXPECT_EQ(import("network-compression-threshold=2147483648").network.compression_threshold,
              256);
    // The seed covers the whole signed 64-bit range. One past the top, text and a lone minus sign
    // all give 0; text isn't hashed into a seed.
    EXPECT_EQ(import("level-seed=-9223372036854775808").world.seed,
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(import("level-seed=9223372036854775808").world.seed, 0);
    EXPECT_EQ(import("level-seed=abc").world.seed, 0);
    EXPECT_EQ(import("level-seed=-").world.seed, 0);
    // The import refuses only what it can't store, as with 256. A distance of 40 is stored as it
    // stands, and validate() is what rejects it, so callers have to run validate() after
    // importing.
    EXPECT_EQ(import("view-distance=40").world.view_distance, 40);
    EXPECT_EQ(import("view-distance=256").world.view_distance, 10);
    EXPECT_EQ(import("view-distance=40").validate().error(),
              "world.view_distance (40) must be in 1..=32");
}

TEST(Properties, FlagsTakeOnlyExactWords) {
    EXPECT_FALSE(import("online-mode=false").network.online_mode);
    // "yes" is not a known word, so the default true stays.
    EXPECT_TRUE(import("online-mode=yes").network.online_mode);
    // TRUE is ignored because case matters, so the false between the two stays in force. An
    // ignored line neither sets a value nor resets an earlier one.
    EXPECT_TRUE(import("pvp=TRUE\npvp=false\npvp=TRUE").world.pvp == false);
    EXPECT_TRUE(import("pvp=TRUE").world.pvp);
    EXPECT_TRUE(import("hardcore=true").world.hardcore);
    EXPECT_TRUE(import("generate-structures=true").world.generate_structures);
    EXPECT_TRUE(import("prevent-proxy-connections=true").network.prevent_proxy_connections);
}

TEST(Properties, MotdAndLanguage) {
    // The line is split at its first equals sign, so the value may hold more of them; blanks
    // around key and value are dropped.
    EXPECT_EQ(import("motd = Hello = World").network.motd, "Hello = World");
    // An empty motd counts as a choice and survives the language line. Without a motd line, the
    // language picks the message, as the next checks show.
    const ServerConfig empty_motd = import("motd=\nlanguage=en");
    EXPECT_EQ(empty_motd.network.motd, "");
    EXPECT_EQ(empty_motd.language, ServerLanguage::En);
    EXPECT_EQ(import("language=en").network.motd, english_motd);
    EXPECT_EQ(import("language= English ").language, ServerLanguage::En);
    // An unknown language leaves the one set earlier rather than going back to the default.
    EXPECT_EQ(import("language=en\nlanguage=xx").language, ServerLanguage::En);
    EXPECT_EQ(import("language=zh_CN").network.motd, chinese_motd);
    EXPECT_EQ(import("motd=a\\u00A7b").network.motd, "a\\u00A7b");  // no escapes
}

TEST(Properties, WorldKeys) {
    const ServerConfig c =
        import("level-name=survival world\nlevel-type=FLAT\ngamemode= Creative\t\ndifficulty=H\n");
    EXPECT_EQ(c.world.level_name, "survival world");
    EXPECT_EQ(c.world.level_type, "flat");
    EXPECT_EQ(c.world.gamemode, GameMode::Creative);
    EXPECT_EQ(c.world.difficulty, Difficulty::Hard);
    // Short forms are fixed words, not prefixes: "sp" is Spectator, but "spec" is unknown and
    // leaves Survival.
    EXPECT_EQ(import("gamemode=spec").world.gamemode, GameMode::Survival);
    EXPECT_EQ(import("gamemode=sp").world.gamemode, GameMode::Spectator);
    EXPECT_EQ(import("difficulty=normal x").world.difficulty, Difficulty::Normal);
    // Unlike an empty motd, an empty level name is not taken, and the default stays.
    EXPECT_EQ(import("level-name=").world.level_name, "world");
    EXPECT_EQ(import("level-type=").world.level_type, "flat");
}

TEST(Properties, IgnoredLines) {
    // Keys are case-sensitive, a colon doesn't separate key from value, and unknown keys are
    // passed over. A trailing backslash doesn't join lines: it stays in the motd, and the next
    // line is read as an unknown key of its own.
    const char* text =
        "   # comment\n"
        "!comment=1\n"
        "no equals sign\n"
        "Max-Players=5\n"
        "max-players: 5\n"
        "spawn-protection=16\n"
        "motd=line \\\n"
        "continued=1\n";
    ServerConfig expected;
    expected.network.motd = "line \\";
    // Comparing the whole config also catches an ignored line that changes some other setting.
    EXPECT_EQ(import(text), expected);
}

TEST(Properties, OtherSettingsKeepDefaults) {
    const ServerConfig c = import("server-ip=1.2.3.4\nmax-players=5\nlevel-name=x\n");
    EXPECT_EQ(c.bungeecord, BungeeCordConfig{});
    EXPECT_EQ(c.plugins, PluginConfig{});
    EXPECT_EQ(c.performance, PerformanceConfig{});
    EXPECT_EQ(c.multiversion, MultiVersionConfig{});
    EXPECT_EQ(c.anticheat, AnticheatConfig{});
    EXPECT_EQ(c.world.spawn_y, 64);
}

TEST(Properties, BytesThatAreNotUtf8AreIgnoredForTexts) {
    // The bytes ff and fe never occur in UTF-8, and c0 80 is an overlong form that it forbids.
    // TOML text must be UTF-8, so dropping such values keeps the config writable, which the last
    // check confirms.
    const ServerConfig c = import("motd=\xff\xfe\nlevel-name=\xc0\x80\nserver-ip=\xff");
    EXPECT_EQ(c.network.motd, chinese_motd);
    EXPECT_EQ(c.world.level_name, "world");
    EXPECT_EQ(c.network.bind_address, "0.0.0.0:25565");
    EXPECT_TRUE(c.to_toml_string());
}

}  // namespace
}  // namespace orvane::types::config
