// Serverbound, handshake and login packets: golden bytes both ways, and the
// bytes minecraft-protocol's 1.8.9 serializer writes for the same values.
#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

#include "packet_test_util.hpp"
#include "serverbound_cases.hpp"

namespace orvane::protocol::packets::testing {
namespace {

// The visit hands the held packet to with_id as its concrete type, so each variant alternative is
// written by its own encoder.
std::vector<std::uint8_t> encode_any(const AnyPacket& p) {
    return std::visit([](const auto& packet) { return with_id(packet); }, p);
}

// Decodes `bytes` with the packet set of `like`.
bool decodes_to(const std::vector<std::uint8_t>& bytes, const AnyPacket& like, std::string& why) {
    // The packet type comes from `like` and not from the id in the bytes. Bytes that belong to
    // another packet are therefore still decoded as P.
    return std::visit(
        [&](const auto& expected) {
            using P = std::decay_t<decltype(expected)>;
            auto got = decode_with_id<P>(bytes);
            if (!got) {
                why = got.error().to_string();
                return false;
            }
            // This text is set before the comparison, so it is also left in `why` when the values
            // match. Callers print it only when the result is false.
            why = "decoded to a different value";
            return *got == expected;
        },
        like);
}

TEST(ServerboundGolden, DecodesGoldenBytesAndEncodesThemBack) {
    for (const auto& c : peer_cases()) {
        SCOPED_TRACE(c.label);
        std::string why;
        EXPECT_TRUE(decodes_to(from_hex(c.golden), c.packet, why)) << why;
        EXPECT_EQ(to_hex(encode_any(c.packet)), c.golden);
    }
}

TEST(ServerboundPeer, DecodesWhatMinecraftProtocolWrites) {
    const auto cases = peer_cases();
    std::vector<nlohmann::json> requests;
    for (const auto& c : cases)
        requests.push_back({{"state", c.state},
                            {"direction", c.direction},
                            {"name", c.peer_name},
                            {"params", c.params}});
    const auto answers = run_peer("encode", requests);
    // Answers are paired with cases by index, so a short reply must stop the test here, before
    // answers[i] reads past the end.
    ASSERT_EQ(answers.size(), cases.size());
    const bool dump = std::getenv("ORVANE_PACKETS_DUMP") != nullptr;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        ASSERT_TRUE(answers[i].contains("hex")) << answers[i].dump();
        const std::string hex = answers[i]["hex"];
        if (dump) std::cout << cases[i].label << " " << hex << "\n";
        std::string why;
        EXPECT_TRUE(decodes_to(from_hex(hex), cases[i].packet, why)) << why;
        // This asks more than the decode above: bytes that decode to the right value but are laid
        // out differently still fail here.
        EXPECT_EQ(hex, cases[i].golden);
    }
}

}  // namespace
}  // namespace orvane::protocol::packets::testing
