// Every clientbound variant against golden bytes, and the same bytes read by
// minecraft-protocol's 1.8.9 deserializer.
#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

#include "clientbound_cases.hpp"
#include "packet_test_util.hpp"

namespace orvane::protocol::packets::testing {
namespace {

// Runs each case both ways: the encoder's output must equal the golden hex, and the golden hex
// must decode to the expected value. Decoding starts from the golden text, not from the fresh
// bytes, so an encoder mismatch does not hide the decoder's result. A case whose packet does not
// survive the trip unchanged sets decoded, otherwise packet itself is expected. A failed decode
// ends the test, leaving later cases unrun.
TEST(ClientboundGolden, EncodesGoldenBytesAndDecodesThemBack) {
    for (const auto& c : clientbound_cases()) {
        SCOPED_TRACE(c.label);
        const auto bytes = with_id(c.packet);
        EXPECT_EQ(to_hex(bytes), c.golden);
        auto decoded = decode_with_id<PlayClientbound>(from_hex(c.golden));
        ASSERT_TRUE(decoded.has_value()) << decoded.error().to_string();
        EXPECT_TRUE(*decoded == c.decoded.value_or(c.packet));
    }
}

// Prints the current bytes of every case (run with --gtest_also_run_disabled_tests).
TEST(ClientboundGolden, DISABLED_Dump) {
    for (const auto& c : clientbound_cases())
        std::cout << c.label << " " << to_hex(with_id(c.packet)) << "\n";
}

TEST(ClientboundPeer, MinecraftProtocolReadsEveryVariant) {
    const auto cases = clientbound_cases();
    std::vector<nlohmann::json> requests;
    for (const auto& c : cases)
        requests.push_back({{"state", "play"},
                            {"direction", "toClient"},
                            {"hex", to_hex(with_id(c.packet))},
                            {"name", c.peer_name},
                            {"expect", c.expect}});
    const auto answers = run_peer("decode", requests);
    // Answers are matched to cases by index, so unequal counts must stop the test before the loop.
    ASSERT_EQ(answers.size(), cases.size());
    const bool dump = std::getenv("ORVANE_PACKETS_DUMP") != nullptr;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // An answer without an "ok" key counts as a failure.
        EXPECT_TRUE(answers[i].value("ok", false)) << cases[i].label << ": " << answers[i].dump();
        if (dump) std::cout << cases[i].label << " " << answers[i].dump() << "\n";
    }
}

}  // namespace
}  // namespace orvane::protocol::packets::testing
