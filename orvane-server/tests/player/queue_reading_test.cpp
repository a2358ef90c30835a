// How the tests read a player's outbound queue back: pre-framed frames are
// decoded in queue order, and one that cannot be fails the test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "orvane/server/registry.hpp"
#include "orvane/testkit/outbound.hpp"
#include "player_fixture.hpp"

namespace orvane::server {
namespace {

namespace cb = protocol::packets::play::clientbound;

// Takes the bytes by value, so a test can pass a braced list and the buffer is moved into the
// shared frame.
SharedBytes bytes(protocol::Bytes b) {
    return std::make_shared<const protocol::Bytes>(std::move(b));
}

TEST(QueueReading, PreframedFramesAreDecodedInQueueOrder) {
    auto c = make_test_player("Reader", 1);
    // Typed, framed, typed: the distinct ids 7 and 8 show that the decoded frame keeps its place
    // between the two.
    c.player->send(cb::KeepAlive{7});
    const auto chat =
        cb::ChatMessage{types::ChatComponent::text("DizEraz"), cb::ChatPosition::Chat};
    const auto frames = preframe_stateless_broadcast(47, -1, chat);
    // Fatal, since front() below needs a result that holds a frame.
    ASSERT_TRUE(frames && frames->size() == 1U);
    c.player->send_preframed(frames->front());
    c.player->send(cb::KeepAlive{8});
    const auto got = testkit::drain(c.outbound);
    ASSERT_EQ(got.size(), 3U);
    EXPECT_EQ(std::get<cb::KeepAlive>(got[0]).id, 7);
    EXPECT_EQ(std::get<cb::ChatMessage>(got[1]), chat);
    EXPECT_EQ(std::get<cb::KeepAlive>(got[2]).id, 8);
}

TEST(QueueReading, AFrameThatDoesNotDecodeFailsTheTest) {
    struct Case {
        const char* what;
        protocol::Bytes frame;
        const char* failure;
    };
    const std::vector<Case> cases{
        {"a chat text running past its frame", {0x03, 0x02, 0x7F, 0x00}, "does not decode"},
        {"a keep-alive with bytes after it", {0x05, 0x00, 0x01, 0x01, 0x01, 0x01}, "bytes over"},
        {"a length past the entry's end", {0x7F, 0x00}, "broken frame length"},
        {"a frame without an id", {0x00}, "no packet id"},
    };
    // Each case gets its own player, so a broken frame cannot affect how the next one is read.
    for (const auto& k : cases) {
        auto c = make_test_player("Reader", 1);
        c.player->send_preframed(bytes(k.frame));
        SCOPED_TRACE(k.what);
        // Passes if drain reports exactly one non-fatal failure containing the given text. The
        // reader must therefore report a bad frame once and return, not abort the test; the
        // expected failure does not count against this test.
        EXPECT_NONFATAL_FAILURE(testkit::drain(c.outbound), k.failure);
    }
}

TEST(QueueReading, FramesOfAnotherProtocolAreKeptAsFrames) {
    auto c = make_test_player("Newer", 1, {0, 64, 0, 0, 0, true}, "world", 340);
    c.player->send_preframed(bytes({0x02, 0x1F, 0x09}));
    // The reader is told the client's protocol, 340, and leaves the body undecoded. The entry
    // still appears in the result with the id read from its frame, so a test can tell which packet
    // was sent.
    const auto got = testkit::drain_queue(c.outbound, 340);
    ASSERT_EQ(got.size(), 1U);
    EXPECT_FALSE(got[0].packet);
    EXPECT_EQ(got[0].frame_id, 0x1F);
}

}  // namespace
}  // namespace orvane::server
