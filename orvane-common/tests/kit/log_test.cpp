// Log filters, field rendering and capture of records.
#include "orvane/common/log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "orvane/common/ip.hpp"
#include "orvane/common/uuid.hpp"

namespace orvane::common::log {
namespace {

// Checks log filtering, rendering and capture from the outside. Filter expressions are parsed and
// asked about pairs of level and target; records are then sent through the free functions and
// Logger and read back from Capture, as structured records or as finished lines. The active filter
// is process-wide state: Capture swaps it for its own lifetime, while set_filter and init_logging
// leave their change in place for whatever runs next.
TEST(LogFilter, ParsesLevelsAndTargets) {
    struct Case {
        std::string_view expr;
        Level level;
        std::string_view target;
        bool enabled;
    };
    // The longest matching target prefix decides, even when it is the stricter one: with
    // a=trace,a::b=warn, a::b::c falls under warn and loses info, while a::c falls under trace and
    // keeps it. Prefixes match whole `::` segments, so orvane_server covers orvane_server::network
    // but not orvane_serverx.
    const Case cases[] = {
        {"info", Level::info, "orvane", true},
        {"info", Level::debug, "orvane", false},
        {"INFO", Level::info, "x", true},
        {"warn", Level::info, "x", false},
        {"warn", Level::error, "x", true},
        {"trace", Level::trace, "x", true},
        {"off", Level::error, "x", false},
        {"warn,orvane_server=debug", Level::debug, "orvane_server", true},
        {"warn,orvane_server=debug", Level::debug, "orvane_server::network", true},
        {"warn,orvane_server=debug", Level::trace, "orvane_server::network", false},
        {"warn,orvane_server=debug", Level::debug, "orvane_serverx", false},
        {"warn,orvane_server=debug", Level::info, "orvane_world", false},
        {"warn,orvane_server=debug", Level::warn, "orvane_world", true},
        {"orvane_server=debug", Level::warn, "other", false},  // no bare level: errors only
        {"orvane_server=debug", Level::error, "other", true},
        {"info,a=off", Level::error, "a::b", false},
        {"a=trace,a::b=warn", Level::info, "a::b::c", false},
        {"a=trace,a::b=warn", Level::info, "a::c", true},
        {" info , a = debug ", Level::debug, "a", true},
        {"debug,info", Level::debug, "x", false},  // the later bare level wins
    };
    for (const auto& c : cases) {
        auto f = Filter::parse(c.expr);
        ASSERT_TRUE(f) << c.expr << ": " << f.error().message();
        EXPECT_EQ(f->enabled(c.level, c.target), c.enabled) << c.expr << " " << c.target;
    }
    EXPECT_EQ(Filter::parse("warn,orvane_server=debug")->to_string(), "warn,orvane_server=debug");
    // The most verbose directive counts, targeted or bare: off is 0 and debug is 4, so a=debug
    // lifts the result above the bare warn.
    EXPECT_EQ(Filter::parse("warn,a=debug")->max_verbosity(), 4);
    EXPECT_EQ(Filter::parse("off")->max_verbosity(), 0);
}

TEST(LogFilter, StrictAndLenientReading) {
    // Strict parsing fails as a whole on one bad directive; the valid info in info,verbose does
    // not save the expression.
    for (std::string_view bad : {"", " ", ",", "verbose", "info,verbose", "a=", "=info", "a b=info",
                                 "a=loud", "info=debug=trace"}) {
        EXPECT_FALSE(Filter::parse(bad)) << bad;
    }
    EXPECT_EQ(Filter::parse("info,verbose").error().message(),
              "invalid log filter directive 'verbose'");

    std::vector<std::string> rejected;
    // Lenient parsing keeps the two usable directives and hands back the others in the order they
    // stood.
    const Filter f = Filter::parse_lenient("debug,loud,orvane_world=trace,=x", rejected);
    EXPECT_EQ(rejected, (std::vector<std::string>{"loud", "=x"}));
    EXPECT_TRUE(f.enabled(Level::debug, "x"));
    EXPECT_TRUE(f.enabled(Level::trace, "orvane_world::anvil"));
}

TEST(LogFilter, EnvironmentValueWinsOnlyWhenValid) {
    std::vector<std::string> rejected;
    EXPECT_EQ(choose_filter("debug", "warn", rejected).to_string(), "debug");
    EXPECT_EQ(choose_filter(nullptr, "warn", rejected).to_string(), "warn");
    // An invalid environment value is ignored silently.
    EXPECT_EQ(choose_filter("info,nonsense", "warn", rejected).to_string(), "warn");
    EXPECT_EQ(choose_filter("", "error", rejected).to_string(), "error");
    EXPECT_TRUE(rejected.empty());
    // Unlike the environment value, the configured one is read leniently: info stays in force, and
    // only bogus is dropped and reported.
    EXPECT_EQ(choose_filter(nullptr, "info,bogus", rejected).to_string(), "info");
    EXPECT_EQ(rejected, std::vector<std::string>{"bogus"});
}

TEST(Log, CapturesRecordsWithFields) {
    Capture capture("debug");
    const Error err = Error("file not found").context("cannot load arena");
    const Uuid id = Uuid::name_based_md5("OfflinePlayer:Steve");
    const IpAddress addr = *IpAddress::parse("::ffff:127.0.0.1");
    const std::string player = "Steve";
    info("Listening", {{"addr", "0.0.0.0:25565"}, {"max", 100}});
    warn("Plugin failed", {{"plugin_id", "orvane-dizeraz"},
                           {"error", err},
                           {"player", player},
                           {"uuid", id},
                           {"peer", addr},
                           {"vl", 2.5},
                           {"ratio", 0.1f},
                           {"ok", false},
                           {"n", -3},
                           {"path", std::filesystem::path("data/x.json")},
                           {"c", 'q'}});
    debug("Details", {{"label", ""}, {"command", "say hi \"all\""}});
    trace("Filtered out");
    // A free function logs under the target orvane; a Logger carries its own.
    Logger("orvane_server::network").info("Connection", {{"count", std::uint64_t{7}}});

    const auto records = capture.records();
    // Five calls but four records, since trace lies below the debug filter. The assertion is fatal
    // because the lines after it index into the vector.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].level, Level::info);
    EXPECT_EQ(records[0].target, "orvane");
    EXPECT_EQ(records[0].message, "Listening");
    EXPECT_EQ(*records[1].field("error"), "cannot load arena: file not found");
    EXPECT_EQ(*records[1].field("uuid"), id.to_string());
    // field returns a pointer, null for an absent name, which is why the lookups above dereference
    // it.
    EXPECT_EQ(records[1].field("missing"), nullptr);

    const auto lines = capture.lines();
    EXPECT_EQ(lines[0], "INFO orvane: Listening addr=0.0.0.0:25565 max=100");
    // Only the value with spaces is quoted. The float prints as 0.1, not as the longer digits it
    // would show once widened to double, and the IPv4-mapped address keeps its mapped form.
    EXPECT_EQ(lines[1],
              "WARN orvane: Plugin failed plugin_id=orvane-dizeraz "
              "error=\"cannot load arena: file not found\" player=Steve uuid=" +
                  id.to_string() +
                  " peer=::ffff:127.0.0.1 vl=2.5 ratio=0.1 ok=false n=-3 path=data/x.json c=q");
    // An empty value is quoted so that it stays visible, and quotes inside a value are escaped
    // with a backslash.
    EXPECT_EQ(lines[2], "DEBUG orvane: Details label=\"\" command=\"say hi \\\"all\\\"\"");
    EXPECT_EQ(lines[3], "INFO orvane_server::network: Connection count=7");

    capture.clear();
    EXPECT_TRUE(capture.records().empty());
}

// Field value that counts how often it is formatted. The pointer lets the const format method
// write to a counter owned by the test.
struct Counting {
    int* renders;
};

}  // namespace
}  // namespace orvane::common::log

// A specialization of fmt::formatter cannot be defined inside the log namespace, so both
// namespaces are closed around it. It must also come before the first use of Counting as a field.
template <>
struct fmt::formatter<orvane::common::log::Counting> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(const orvane::common::log::Counting& c, Ctx& ctx) const -> decltype(ctx.out()) {
        ++*c.renders;
        return fmt::formatter<std::string_view>::format("counted", ctx);
    }
};

namespace orvane::common::log {
namespace {

TEST(Log, FilteredRecordsRenderNothing) {
    Capture capture("warn,orvane_server=debug");
    int renders = 0;
    // Logged under orvane, which has no directive of its own and so gets the bare warn.
    info("Quiet", {{"x", Counting{&renders}}});
    Logger("orvane_world").debug("Quiet", {{"x", Counting{&renders}}});
    EXPECT_EQ(renders, 0);
    EXPECT_FALSE(enabled(Level::info));
    EXPECT_TRUE(Logger("orvane_server::play").enabled(Level::debug));
    Logger("orvane_server::play").debug("Loud", {{"x", Counting{&renders}}});
    // Checked before the captured lines are read, so the one rendering took place during the log
    // call.
    EXPECT_EQ(renders, 1);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "DEBUG orvane_server::play: Loud x=counted");
}

TEST(Log, CaptureRestoresFilter) {
    set_filter(*Filter::parse("warn"));
    {
        // The inner scope ends the capture before the checks below, which need its destructor to
        // have run. Without an expression, a Capture lets even trace through.
        Capture capture;
        EXPECT_TRUE(enabled(Level::trace));
    }
    EXPECT_EQ(current_filter().to_string(), "warn");
    EXPECT_FALSE(enabled(Level::info));
    // Puts a default filter back so that warn does not leak into later tests.
    set_filter(Filter());
}

TEST(Log, InitLoggingReadsEnvironment) {
    ::setenv("ORVANE_LOG", "debug,orvane_world=trace", 1);
    // init_logging may be called repeatedly: each of the three calls here succeeds and replaces
    // the filter. A valid ORVANE_LOG beats the argument, an invalid or unset one yields to it.
    ASSERT_TRUE(init_logging("info"));
    EXPECT_EQ(current_filter().to_string(), "debug,orvane_world=trace");
    ::setenv("ORVANE_LOG", "nonsense!", 1);
    ASSERT_TRUE(init_logging("warn"));
    EXPECT_EQ(current_filter().to_string(), "warn");
    ::unsetenv("ORVANE_LOG");
    ASSERT_TRUE(init_logging("info"));
    EXPECT_EQ(current_filter().to_string(), "info");
    testing::internal::CaptureStdout();
    info("Console line", {{"k", "v"}});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Z INFO orvane: Console line k=v\n"), std::string::npos) << out;
    // Comparing lengths pins the timestamp to a fixed width without knowing the time: 28
    // characters with its space, plus 30 for the rest, make 58. A dropped trailing zero in the
    // microseconds would fail here.
    EXPECT_EQ(out.size(), std::string("2026-12-25T21:55:42.123456Z ").size() +
                              std::string("INFO orvane: Console line k=v\n").size())
        << out;
}

}  // namespace
}  // namespace orvane::common::log
