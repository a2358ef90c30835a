// Player statistics: the level curve, prestige titles and the JSON object form,
// cross-checked with node.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "orvane/dizeraz_api/stats.hpp"
#include "orvane/testkit/peers.hpp"

namespace orvane::dizeraz_api {
namespace {

using namespace std::chrono;

// Starts from the default record and changes only the two inputs of the level curve, so the tests
// below depend on nothing else.
DizerazPlayerStats record_at(std::uint32_t level, std::uint64_t xp) {
    DizerazPlayerStats s = DizerazPlayerStats::make_default();
    s.level = level;
    s.xp = xp;
    return s;
}

TEST(LevelTest, AddXpTable) {
    struct Case {
        std::uint32_t level;
        std::uint64_t xp;
        std::uint64_t amount;
        std::uint32_t gained;
        std::uint32_t new_level;
        std::uint64_t new_xp;
        const char* prestige;
    };
    // Prices repeat every 100 levels. From level 1, 500 XP buys the first step and 7000 the first
    // four. A whole round of 100 levels costs 487,000, so ten rounds plus 5 XP lead from level 1
    // to 1001 with 5 left over. Level 100 still costs 5000 and 101 is cheap again, so 5500 buys
    // exactly two levels. Level 0 is priced like level 100.
    const std::vector<Case> cases{
        {1, 0, 500, 1, 2, 0, "石阶"},
        {1, 0, 7000, 4, 5, 0, "石阶"},
        {1, 0, 499, 0, 1, 499, "石阶"},
        {99, 4999, 1, 1, 100, 0, "铁阶"},
        {100, 0, 5500, 2, 102, 0, "铁阶"},
        {0, 0, 5000, 1, 1, 0, "石阶"},
        {1, 0, 487'000 * 10 + 5, 1000, 1001, 5, "彩虹阶"},
    };
    for (const Case& c : cases) {
        DizerazPlayerStats s = record_at(c.level, c.xp);
        // A wrong title is planted so that add_xp has to write the right one, also in the row with
        // 499 XP, where no level is gained.
        s.prestige = "wrong";
        EXPECT_EQ(s.add_xp(c.amount), c.gained) << c.level << " + " << c.amount;
        EXPECT_EQ(s.level, c.new_level);
        EXPECT_EQ(s.xp, c.new_xp);
        EXPECT_EQ(s.prestige, c.prestige);
    }
    // The level passed in is the one being left: 100 ends a round at 5000, and 101 starts the next
    // one at 500.
    EXPECT_EQ(xp_needed_for_next_level(100), 5000U);
    EXPECT_EQ(xp_needed_for_next_level(101), 500U);
    EXPECT_EQ(xp_needed_for_next_level(0), 5000U);
}

// At 487,000 XP per 100 levels this amount would pay for far more levels than a 32-bit number can
// hold, so the level stops at its maximum. A loop over single levels would need about 4.29 billion
// steps here; whole rounds have to be worked out by division. The gain is the maximum minus 1
// because the record starts at level 1.
TEST(LevelTest, HugeAmountsReturnAtOnceAndSaturate) {
    DizerazPlayerStats s = record_at(1, 0);
    const auto gained = s.add_xp(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(s.level, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(gained, std::numeric_limits<std::uint32_t>::max() - 1);
    EXPECT_EQ(s.prestige, "彩虹阶");
    // At the top nothing more is gained and XP only grows, saturating.
    EXPECT_EQ(s.add_xp(std::numeric_limits<std::uint64_t>::max()), 0U);
    // XP left over from the first call plus a second full amount would wrap around in plain 64-bit
    // addition; the sum has to stay at the maximum.
    EXPECT_EQ(s.xp, std::numeric_limits<std::uint64_t>::max());
}

TEST(LevelTest, AddXpRewritesTimeAndPrestige) {
    DizerazPlayerStats s = record_at(5, 0);
    // The epoch serves as an old time, so the last check can tell that add_xp has stamped the
    // record.
    s.updated_at = StatsTime{};
    s.prestige = "彩虹阶";
    EXPECT_EQ(s.localized_prestige(true), "Stone");  // the level decides
    // One XP is too little for a level at this point, and yet both the title and the time must be
    // rewritten.
    s.add_xp(1);
    EXPECT_EQ(s.prestige, "石阶");
    EXPECT_GT(s.updated_at, StatsTime{});
}

// Each title covers 100 levels, picked by level / 100: 250 gives 2, Gold, and 899 gives 8, Opal.
// From 1000 upwards the last title holds, up to the 32-bit maximum. The pairs 99 and 100, 399 and
// 400, 999 and 1000 check both sides of a border.
TEST(PrestigeTest, Bands) {
    struct Case {
        std::uint32_t level;
        const char* zh;
        const char* en;
    };
    const std::vector<Case> cases{{0, "石阶", "Stone"},
                                  {99, "石阶", "Stone"},
                                  {100, "铁阶", "Iron"},
                                  {250, "金阶", "Gold"},
                                  {399, "钻阶", "Diamond"},
                                  {400, "绿宝阶", "Emerald"},
                                  {500, "蓝宝阶", "Sapphire"},
                                  {650, "红宝阶", "Ruby"},
                                  {700, "水晶阶", "Crystal"},
                                  {899, "蛋白石阶", "Opal"},
                                  {999, "紫水晶阶", "Amethyst"},
                                  {1000, "彩虹阶", "Rainbow"},
                                  {4294967295U, "彩虹阶", "Rainbow"}};
    for (const Case& c : cases) {
        EXPECT_EQ(prestige_for_level(c.level), c.zh);
        EXPECT_EQ(prestige_for_level_localized(c.level, true), c.en);
    }
}

// The values are chosen to strain the writer: quotes in the name need escaping, quick_buy is given
// out of order, and the time uses all nine decimals. The expected text of the next test depends on
// them.
DizerazPlayerStats sample() {
    DizerazPlayerStats s;
    s.uuid = *Uuid::parse("0f0e0d0c-0b0a-0908-0706-050403020100");
    s.username = "Orvane \"Dizeraz\"";
    s.kills = 3;
    s.final_kills = 1;
    // 2^53 - 1, the largest integer up to which a JavaScript number is exact, so node can still
    // read it without rounding.
    s.coins = 9'007'199'254'740'991;
    s.level = 12;
    s.prestige = "石阶";
    s.quick_buy = {{20, "stone_sword"}, {19, "wool"}};
    s.quick_buy_customized = true;
    s.updated_at = StatsTime{sys_days{2024y / 3 / 1} + 1h + 2min + 3s + 456789012ns};
    return s;
}

// The whole text is compared, so key order, the absence of spaces and the presence of zero
// counters are all fixed here. Slot numbers become string keys in ascending order, 19 before 20,
// and Chinese text is written as it is, not as escapes.
TEST(StatsJsonTest, WrittenCompactInKeyOrder) {
    EXPECT_EQ(sample().to_json(),
              "{\"uuid\":\"0f0e0d0c-0b0a-0908-0706-050403020100\",\"username\":\"Orvane "
              "\\\"Dizeraz\\\"\",\"kills\":3,\"final_kills\":1,\"deaths\":0,\"final_deaths\":0,"
              "\"beds_broken\":0,\"wins\":0,\"losses\":0,\"games_played\":0,\"winstreak\":0,"
              "\"best_winstreak\":0,\"coins\":9007199254740991,\"xp\":0,\"level\":12,"
              "\"prestige\":\"石阶\",\"quick_buy\":{\"19\":\"wool\",\"20\":\"stone_sword\"},"
              "\"quick_buy_customized\":true,\"updated_at\":\"2024-03-01T01:02:03.456789012Z\"}");
}

TEST(StatsJsonTest, TimeStampPrecision) {
    const StatsTime base{sys_days{2023y / 12 / 31} + 23h + 59min + 59s};
    // The fraction has 0, 3, 6 or 9 digits, the fewest that lose nothing: 120 ms gives .120 and 5
    // µs gives .000005.
    EXPECT_EQ(format_stats_time(base), "2023-12-31T23:59:59Z");
    EXPECT_EQ(format_stats_time(base + 120ms), "2023-12-31T23:59:59.120Z");
    EXPECT_EQ(format_stats_time(base + 5us), "2023-12-31T23:59:59.000005Z");
    EXPECT_EQ(format_stats_time(base + 7ns), "2023-12-31T23:59:59.000000007Z");
    // The offset is subtracted: 07:59:59 at +08:00 is 23:59:59 UTC on the day before.
    EXPECT_EQ(parse_stats_time("2024-01-01T07:59:59+08:00"), base);
    EXPECT_EQ(parse_stats_time("2023-12-31t23:59:59.12z"), base + 120ms);
    // Digits after the ninth are cut off, so 7.1 ns is read as 7 ns.
    EXPECT_EQ(parse_stats_time("2023-12-31T23:59:59.0000000071Z"), base + 7ns);
    // Refused in turn: a leap day in a common year, hour 24, a missing zone, a point without
    // digits, an offset without its colon, and two texts that are no dates. The last two are well
    // formed, but a signed 64-bit count of nanoseconds from 1970 only spans about 1677 to 2262.
    for (const char* bad : {"2023-02-29T00:00:00Z", "2023-12-31T24:00:00Z", "2023-12-31T23:59:59",
                            "2023-12-31T23:59:59.Z", "2023-12-31T23:59:59+0800", "", "x",
                            "9999-12-31T23:59:59Z", "1000-01-01T00:00:00Z"})
        EXPECT_FALSE(parse_stats_time(bad).has_value()) << bad;
}

TEST(StatsJsonTest, RoundTripKeepsNanoseconds) {
    const DizerazPlayerStats s = sample();
    const auto back = DizerazPlayerStats::from_json(s.to_json());
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, s);
}

TEST(StatsJsonTest, LenientReading) {
    // Taken before parsing: a record without updated_at gets the current time, which can't be
    // earlier than this.
    const auto before = system_clock::now();
    // Unknown keys are skipped with everything nested in them, and a UUID may come in capitals
    // without hyphens. Missing counters become 0, but the level starts at 1 with its matching
    // title.
    auto s = DizerazPlayerStats::from_json(
        "{\"username\":\"Dizeraz\",\"place\":{\"a\":[1,2,{\"b\":null}]},"
        "\"uuid\":\"0F0E0D0C0B0A09080706050403020100\"}");
    ASSERT_TRUE(s.has_value()) << s.error().to_string();
    EXPECT_EQ(s->uuid.to_string(), "0f0e0d0c-0b0a-0908-0706-050403020100");
    EXPECT_EQ(s->level, 1U);
    EXPECT_EQ(s->prestige, "石阶");
    EXPECT_EQ(s->kills, 0U);
    EXPECT_GE(s->updated_at, before);

    // The array form goes by position in the order of the written keys. A short array is fine:
    // after the UUID, the name and 5 kills, the remaining fields take their defaults.
    s = DizerazPlayerStats::from_json(
        "[\"urn:uuid:0f0e0d0c-0b0a-0908-0706-050403020100\",\"A\",5]");
    ASSERT_TRUE(s.has_value()) << s.error().to_string();
    EXPECT_EQ(s->username, "A");
    EXPECT_EQ(s->kills, 5U);
    EXPECT_EQ(s->level, 1U);
}

TEST(StatsJsonTest, Refusals) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Two strings and 18 zeros make 20 elements, one more than the record has fields. The zeros
    // would also be wrong for later fields such as prestige, so the expected text requires the
    // length to be judged first.
    std::string twenty = "[\"0f0e0d0c0b0a09080706050403020100\",\"A\"";
    for (int i = 0; i < 18; ++i) twenty += ",0";
    twenty += "]";
    // 4294967296 is 2^32 and still an integer, so it fails by value. 18446744073709551616 is 2^64,
    // no longer fits an integer and is reported as floating point. The slots "19" and "019" are
    // the same number, so the second is a duplicate, quoted as it was written.
    const std::vector<Case> cases{
        {"{\"kills\":-1}", "invalid value: integer `-1`, expected u64"},
        {"{\"level\":4294967296}", "invalid value: integer `4294967296`, expected u32"},
        {"{\"coins\":18446744073709551616}",
         "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        {"{\"kills\":1,\"kills\":2}", "duplicate field `kills`"},
        {"{\"xp\":1.5}", "invalid type: floating point `1.5`, expected u64"},
        {"{\"quick_buy_customized\":1}", "invalid type: integer `1`, expected a boolean"},
        {"{\"quick_buy\":{\"x\":\"wool\"}}", "invalid value: string \"x\", expected usize"},
        {"{\"quick_buy\":{\"19\":\"wool\",\"019\":\"tnt\"}}", "duplicate field `019`"},
        {"{\"uuid\":\"orvane\"}", "invalid value: string \"orvane\", expected a UUID"},
        {"{\"updated_at\":\"yesterday\"}",
         "invalid value: string \"yesterday\", expected an RFC 3339 date and time"},
        {"7", "invalid type: integer `7`, expected struct DizerazPlayerStats"},
        {twenty, "invalid length 20, expected struct DizerazPlayerStats with 19 elements"},
    };
    for (const Case& c : cases) {
        const auto r = DizerazPlayerStats::from_json(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().message(), c.message) << c.text;
    }
}

// Three records, one per line, cover a filled and an empty quick_buy and times with nine, no and
// three decimals. The script's answer has to confirm all three lines.
TEST(StatsJsonTest, NodeReadsWhatIsWritten) {
    std::string lines;
    DizerazPlayerStats s = sample();
    lines += s.to_json() + "\n";
    s.quick_buy.clear();
    s.updated_at = StatsTime{sys_days{1999y / 1 / 1}};
    lines += s.to_json() + "\n";
    s.updated_at += 250ms;
    s.quick_buy = {{43, "c"}, {7, "a"}, {28, "b"}};
    lines += s.to_json() + "\n";
    const auto r = testkit::run_node("dizeraz-stats-json.js", {}, lines);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ok 3\n");
}

// The script prints two lines, first a record in object form and then one in array form, and both
// have to be readable here.
TEST(StatsJsonTest, ReadsWhatNodeWrites) {
    const auto r = testkit::run_node("dizeraz-stats-json.js", {"write"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto newline = r.out.find('\n');
    const auto object = DizerazPlayerStats::from_json(r.out.substr(0, newline));
    ASSERT_TRUE(object.has_value()) << object.error().to_string();
    EXPECT_EQ(object->uuid.to_string(), "0f0e0d0c-0b0a-0908-0706-050403020100");
    EXPECT_EQ(object->level, 7U);
    EXPECT_EQ(object->coins, 12U);
    EXPECT_EQ(object->quick_buy.at(21), "tnt");
    EXPECT_EQ(format_stats_time(object->updated_at), "2024-02-29T15:59:59.123456789Z");
    // Cuts out the second line without its newline. If the first newline is at 10 and the next at
    // 25, this takes 14 characters starting at 11.
    const auto array = DizerazPlayerStats::from_json(
        r.out.substr(newline + 1, r.out.find('\n', newline + 1) - newline - 1));
    ASSERT_TRUE(array.has_value()) << array.error().to_string();
    EXPECT_EQ(array->username, "Dizeraz");
    // The sixth and seventh elements of the array; a shift by one position in the reader would
    // show up here.
    EXPECT_EQ(array->final_deaths, 4U);
    EXPECT_EQ(array->beds_broken, 5U);
}

}  // namespace
}  // namespace orvane::dizeraz_api
