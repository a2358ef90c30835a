// The general error's chain and its two renderings.
#include "orvane/common/error.hpp"

#include <gtest/gtest.h>

namespace orvane::common {
namespace {

// With no context added the chain has one link, so the message, the root and the full text are the
// same string and no separator appears.
TEST(Error, RootOnly) {
    Error e("disk full");
    EXPECT_EQ(e.message(), "disk full");
    EXPECT_EQ(e.root(), "disk full");
    EXPECT_EQ(e.full(), "disk full");
    EXPECT_EQ(e.chain(), std::vector<std::string>{"disk full"});
}

TEST(Error, ContextWrapsOutermostFirst) {
    const Error root("file not found");
    // Each context() wraps what is already there, so the last call becomes message() and index 0
    // of the chain, while the first error stays root(). Here index 1 is "cannot read stats" and
    // index 2 "file not found".
    Error e =
        root.context("cannot read stats").context("plugin 'orvane-dizeraz' failed in on_enable");
    EXPECT_EQ(e.message(), "plugin 'orvane-dizeraz' failed in on_enable");
    EXPECT_EQ(e.root(), "file not found");
    EXPECT_EQ(e.full(),
              "plugin 'orvane-dizeraz' failed in on_enable: cannot read stats: file not found");
    ASSERT_EQ(e.chain().size(), 3u);
    EXPECT_EQ(e.chain()[1], "cannot read stats");
    // The const& overload leaves the original untouched.
    EXPECT_EQ(root.full(), "file not found");
}

TEST(Error, FmtShortAndFull) {
    Error e = Error("root").context("outer");
    EXPECT_EQ(fmt::format("{}", e), "outer");
    EXPECT_EQ(fmt::format("{:#}", e), "outer: root");
    EXPECT_EQ(fmt::format("[{:#}] [{}]", Error("x"), Error("y")), "[x] [y]");
}

Result<int> parse_positive(int v) {
    if (v <= 0) return fail("not positive");
    return v;
}

TEST(Error, ResultHelpers) {
    // On success with_context() hands the value through and the text goes unused; only a failure
    // gets the extra link.
    auto ok = with_context(parse_positive(3), "reading count");
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 3);
    auto bad = with_context(parse_positive(-1), "reading count");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().full(), "reading count: not positive");
}

// full() joins by link count, not by content: two empty links still give one ": ".
TEST(Error, EmptyTextsStillJoin) {
    EXPECT_EQ(Error("").context("").full(), ": ");
    EXPECT_EQ(Error("a").context("").full(), ": a");
}

}  // namespace
}  // namespace orvane::common
