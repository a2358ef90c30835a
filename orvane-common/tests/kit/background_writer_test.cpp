// The background writer: a request is written by its thread, nothing asked
// before a stop is lost however long the spacing, and a failed write is
// reported and, when asked to, tried again.
#include "orvane/common/background_writer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvane::common {
namespace {

using namespace std::chrono_literals;

constexpr WriterRanks kRanks{{9000, "test writer handle"}, {9001, "test writer signal"}};

// Waits for `done` with a deadline, never for a fixed time.
template <class F>
bool eventually(F done) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(BackgroundWriter, WritesWhatIsAskedOnItsThread) {
    std::atomic<int> writes{0};
    std::atomic<bool> off_thread{false};
    const auto caller = std::this_thread::get_id();
    BackgroundWriter w(kRanks, {}, [&]() -> Result<bool> {
        off_thread = std::this_thread::get_id() != caller;
        ++writes;
        return true;
    });
    EXPECT_FALSE(w.request());  // not started: the caller writes itself
    ASSERT_TRUE(w.start("orvane-test-io").has_value());
    EXPECT_TRUE(w.running());
    EXPECT_TRUE(w.request());
    EXPECT_TRUE(eventually([&] { return writes.load() >= 1; }));
    EXPECT_TRUE(off_thread.load());
    w.stop();
    EXPECT_FALSE(w.running());
    EXPECT_FALSE(w.request());
}

TEST(BackgroundWriter, NothingAskedBeforeAStopIsLost) {
    std::atomic<int> writes{0};
    // The first write would wait an hour: the stop cuts the wait and writes.
    BackgroundWriter w(kRanks, {.first_delay = 1h, .spacing = 1h}, [&]() -> Result<bool> {
        ++writes;
        return true;
    });
    ASSERT_TRUE(w.start("orvane-test-io").has_value());
    EXPECT_TRUE(w.request());
    w.stop();
    EXPECT_EQ(writes.load(), 1);
    // Started again after a stop, it writes again.
    ASSERT_TRUE(w.start("orvane-test-io").has_value());
    EXPECT_TRUE(w.request());
    w.stop();
    EXPECT_EQ(writes.load(), 2);
}

TEST(BackgroundWriter, AFailedWriteIsReportedAndTriedAgain) {
    std::atomic<int> attempts{0};
    std::atomic<int> reported{0};
    BackgroundWriter w(
        kRanks, {.spacing = 1ms, .retry_failed = true},
        [&]() -> Result<bool> {
            if (++attempts < 3) return fail("disk full");
            return true;
        },
        [&](const Error& e) {
            EXPECT_EQ(e.message(), "disk full");
            ++reported;
        });
    ASSERT_TRUE(w.start("orvane-test-io").has_value());
    EXPECT_TRUE(w.request());  // one request, three attempts
    EXPECT_TRUE(eventually([&] { return attempts.load() >= 3; }));
    w.stop();
    EXPECT_EQ(reported.load(), 2);
}

TEST(BackgroundWriter, WithoutRetryAFailureWaitsForTheNextRequest) {
    std::atomic<int> attempts{0};
    std::atomic<int> reported{0};
    BackgroundWriter w(
        kRanks, {},
        [&]() -> Result<bool> {
            if (++attempts == 1) return fail("read-only");
            return true;
        },
        [&](const Error&) { ++reported; });
    ASSERT_TRUE(w.start("orvane-test-io").has_value());
    EXPECT_TRUE(w.request());
    EXPECT_TRUE(eventually([&] { return reported.load() == 1; }));
    EXPECT_EQ(attempts.load(), 1);
    EXPECT_TRUE(w.request());
    EXPECT_TRUE(eventually([&] { return attempts.load() == 2; }));
    w.stop();
    EXPECT_EQ(reported.load(), 1);
}

}  // namespace
}  // namespace orvane::common
