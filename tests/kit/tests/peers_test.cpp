// The peers every cross-check relies on are installed at their pinned versions.
#include "orvane/testkit/peers.hpp"

#include <gtest/gtest.h>

namespace orvane::testkit {
namespace {

TEST(Peers, PinnedVersionsAreInstalled) {
    auto r = run_node("versions.js");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(R"("minecraft-protocol":"1.68.0")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("mineflayer":"4.39.0")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("node":"20.)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace orvane::testkit
