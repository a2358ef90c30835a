// Every stress test of the server runs with the lock-order checks on, in
// release builds too: a lock taken out of rank order aborts the run.
#include <gtest/gtest.h>

#include "orvane/common/lock_order.hpp"

namespace {

class LockOrderChecks : public ::testing::Environment {
public:
    void SetUp() override { orvane::common::lock_order::enable_checks(); }
};

[[maybe_unused]] const auto* const kChecks =
    ::testing::AddGlobalTestEnvironment(new LockOrderChecks);

}  // namespace
