// Waiting on a condition with a deadline, for tests that watch another
// thread or process reach a state; a time-out names what was awaited.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>

namespace orvane::testkit {

// Checks `ready` every few milliseconds until it holds or `limit` passes.
// The failure reads "timed out after <limit> waiting for <what>".
::testing::AssertionResult wait_until(std::string_view what, std::chrono::milliseconds limit,
                                      const std::function<bool()>& ready);

}  // namespace orvane::testkit
