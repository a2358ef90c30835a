// BungeeCord channel: Java strings, the proxy's answers and the requests as
// they are sent through the server handle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "command/recording_server.hpp"
#include "orvane/plugin/bungee_api.hpp"

namespace orvane::plugin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes utf(std::string_view text) {
    Bytes out;
    EXPECT_TRUE(write_utf(out, text).has_value());
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::optional<std::string> read_one(const Bytes& bytes) {
    std::span<const std::uint8_t> cursor(bytes);
    return read_utf(cursor);
}

TEST(WriteUtf, Encodings) {
    EXPECT_EQ(utf(""), (Bytes{0x00, 0x00}));
    EXPECT_EQ(utf(std::string_view("\0", 1)), (Bytes{0x00, 0x02, 0xC0, 0x80}));
    EXPECT_EQ(utf("Connect"), (Bytes{0x00, 0x07, 'C', 'o', 'n', 'n', 'e', 'c', 't'}));
    EXPECT_EQ(utf("\xC3\xA9"), (Bytes{0x00, 0x02, 0xC3, 0xA9}));
    // U+1F600 as two three-byte surrogates.
    EXPECT_EQ(utf("\xF0\x9F\x98\x80"), (Bytes{0x00, 0x06, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}));
}

TEST(WriteUtf, LengthLimit) {
    Bytes buffer{0xAA};
    EXPECT_TRUE(write_utf(buffer, std::string(65535, 'x')).has_value());
    EXPECT_EQ(buffer.size(), 1u + 2 + 65535);

    Bytes small{0xAA};
    auto too_long = write_utf(small, std::string(65534, 'x') + std::string("\0", 1));
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().message(),
              "Modified UTF-8 length 65536 exceeds Java writeUTF u16 maximum (65535)");
    EXPECT_EQ(small, Bytes{0xAA});  // left as it was
}

TEST(ReadUtf, AcceptsAndRefuses) {
    EXPECT_EQ(read_one({0x00, 0x02, 0xC0, 0x80}), std::string("\0", 1));
    EXPECT_EQ(read_one({0x00, 0x06, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(read_one({0x00, 0x00}), "");
    EXPECT_EQ(read_one({0x00, 0x01, 0x00}), std::nullopt);                    // raw zero byte
    EXPECT_EQ(read_one({0x00, 0x02, 0xC1, 0x81}), std::nullopt);              // overlong pair
    EXPECT_EQ(read_one({0x00, 0x03, 0xED, 0xA0, 0xBD}), std::nullopt);        // lone high surrogate
    EXPECT_EQ(read_one({0x00, 0x03, 0xED, 0xB8, 0x80}), std::nullopt);        // lone low surrogate
    EXPECT_EQ(read_one({0x00, 0x04, 0xF0, 0x9F, 0x98, 0x80}), std::nullopt);  // four-byte form
    EXPECT_EQ(read_one({0x00, 0x02, 0xE2, 0x82}), std::nullopt);              // cut-off group
    EXPECT_EQ(read_one({0x00, 0x05, 'a'}), std::nullopt);                     // length beyond data
    EXPECT_EQ(read_one({0x00}), std::nullopt);
}

TEST(ReadNumbers, ConsumeNothingWhenShort) {
    const Bytes bytes{0x80, 0x00, 0x00};
    std::span<const std::uint8_t> cursor(bytes);
    EXPECT_EQ(read_i32(cursor), std::nullopt);
    EXPECT_EQ(cursor.size(), 3u);
    EXPECT_EQ(read_u16(cursor), 0x8000);
    EXPECT_EQ(cursor.size(), 1u);
    const Bytes negative{0xFF, 0xFF, 0xFF, 0xFE};
    std::span<const std::uint8_t> c2(negative);
    EXPECT_EQ(read_i32(c2), -2);
}

TEST(SplitCommaList, Cases) {
    EXPECT_EQ(split_comma_list("a, b,  c, , d"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(split_comma_list("a,b"), (std::vector<std::string>{"a,b"}));
    EXPECT_EQ(split_comma_list(""), std::vector<std::string>{});
    EXPECT_EQ(split_comma_list("lobby"), (std::vector<std::string>{"lobby"}));
}

Bytes i32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
}

TEST(ParseBungeeResponse, KnownAnswers) {
    using R = BungeeResponse;
    struct Case {
        Bytes bytes;
        R expected;
    };
    const std::vector<Case> cases = {
        {cat({utf("IP"), utf("10.0.0.1"), i32(25565)}), R{R::Ip{"10.0.0.1", 25565}}},
        {cat({utf("PlayerCount"), utf("ALL"), i32(-1)}), R{R::PlayerCount{"ALL", -1}}},
        {cat({utf("PlayerList"), utf("lobby"), utf("a, b")}),
         R{R::PlayerList{"lobby", {"a", "b"}}}},
        {cat({utf("GetServers"), utf("lobby, bw1")}), R{R::GetServers{{"lobby", "bw1"}}}},
        {cat({utf("GetServer"), utf("lobby")}), R{R::GetServer{"lobby"}}},
        {cat({utf("UUID"), utf("0123")}), R{R::Uuid{"0123"}}},
        {cat({utf("UUIDOther"), utf("Steve"), utf("abcd")}), R{R::UuidOther{"Steve", "abcd"}}},
        {cat({utf("ServerIP"), utf("bw1"), utf("::1"), Bytes{0xFF, 0xFE}}),
         R{R::ServerIp{"bw1", "::1", 0xFFFE}}},
        {cat({utf("MyChannel"), Bytes{0x00, 0x02, 0x01, 0x02}}),
         R{R::Forwarded{"MyChannel", {1, 2}}}},
        {cat({utf("GetServer"), utf("lobby"), Bytes{9, 9}}),
         R{R::GetServer{"lobby"}}},  // extra ignored
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_bungee_response(c.bytes), std::optional<R>(c.expected));
    }
}

TEST(ParseBungeeResponse, BrokenAnswersGiveNothing) {
    const std::vector<Bytes> cases = {
        {},
        {0x00},
        cat({utf("IP"), utf("10.0.0.1"), Bytes{0, 0, 1}}),  // port cut: not Forwarded either
        cat({utf("PlayerCount"), utf("ALL")}),
        cat({utf("ServerIP"), utf("bw1"), utf("::1"), Bytes{0x01}}),
        cat({utf("UUIDOther"), utf("Steve")}),
        cat({utf("Custom"), Bytes{0x00, 0x05, 0x01}}),  // payload length beyond the data
        cat({utf("Custom")}),
        Bytes{0x00, 0x01, 0x80},
    };
    for (const Bytes& bytes : cases) EXPECT_EQ(parse_bungee_response(bytes), std::nullopt);
}

class BungeeRequestTest : public ::testing::Test {
protected:
    std::shared_ptr<testing::RecordingServer> server = std::make_shared<testing::RecordingServer>();
    BungeeApi::Server handle = server;
    common::Uuid relay = common::Uuid::name_based_md5("relay");

    Bytes last() {
        EXPECT_EQ(server->plugin_messages.size(), 1u);
        if (server->plugin_messages.empty()) return {};
        EXPECT_EQ(server->plugin_messages.back().channel, "BungeeCord");
        EXPECT_EQ(server->plugin_messages.back().player, relay);
        Bytes payload = server->plugin_messages.back().payload;
        server->plugin_messages.clear();
        return payload;
    }
};

TEST_F(BungeeRequestTest, RequestsWriteTheirStrings) {
    ASSERT_TRUE(BungeeApi::connect_player(handle, relay, "bw1"));
    EXPECT_EQ(last(), cat({utf("Connect"), utf("bw1")}));
    ASSERT_TRUE(BungeeApi::connect_other(handle, relay, "Steve", "bw1"));
    EXPECT_EQ(last(), cat({utf("ConnectOther"), utf("Steve"), utf("bw1")}));
    ASSERT_TRUE(BungeeApi::request_ip(handle, relay));
    EXPECT_EQ(last(), utf("IP"));
    ASSERT_TRUE(BungeeApi::request_uuid(handle, relay));
    EXPECT_EQ(last(), utf("UUID"));
    ASSERT_TRUE(BungeeApi::request_uuid_other(handle, relay, "Alex"));
    EXPECT_EQ(last(), cat({utf("UUIDOther"), utf("Alex")}));
    ASSERT_TRUE(BungeeApi::request_player_count(handle, relay, "ALL"));
    EXPECT_EQ(last(), cat({utf("PlayerCount"), utf("ALL")}));
    ASSERT_TRUE(BungeeApi::request_player_list(handle, relay, "lobby"));
    EXPECT_EQ(last(), cat({utf("PlayerList"), utf("lobby")}));
    ASSERT_TRUE(BungeeApi::request_servers(handle, relay));
    EXPECT_EQ(last(), utf("GetServers"));
    ASSERT_TRUE(BungeeApi::request_current_server(handle, relay));
    EXPECT_EQ(last(), utf("GetServer"));
    ASSERT_TRUE(BungeeApi::request_server_ip(handle, relay, "bw1"));
    EXPECT_EQ(last(), cat({utf("ServerIP"), utf("bw1")}));
    ASSERT_TRUE(BungeeApi::send_proxy_message(handle, relay, "Steve", "hi"));
    EXPECT_EQ(last(), cat({utf("Message"), utf("Steve"), utf("hi")}));
    ASSERT_TRUE(BungeeApi::kick_proxy_player(handle, relay, "Steve", "bye"));
    EXPECT_EQ(last(), cat({utf("KickPlayer"), utf("Steve"), utf("bye")}));
    ASSERT_TRUE(BungeeApi(handle).request_servers(relay));
    EXPECT_EQ(last(), utf("GetServers"));
}

TEST_F(BungeeRequestTest, ForwardPayloadLimit) {
    const Bytes payload(32767, 0x5A);
    ASSERT_TRUE(BungeeApi::forward(handle, relay, "ALL", "chan", payload));
    EXPECT_EQ(last(), cat({utf("Forward"), utf("ALL"), utf("chan"), Bytes{0x7F, 0xFF}, payload}));
    ASSERT_TRUE(BungeeApi::forward_to_player(handle, relay, "Steve", "chan", Bytes{1}));
    EXPECT_EQ(last(), cat({utf("ForwardToPlayer"), utf("Steve"), utf("chan"), Bytes{0, 1, 1}}));

    auto refused = BungeeApi::forward(handle, relay, "ALL", "chan", Bytes(32768, 0));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "forward payload length 32768 exceeds Java writeShort maximum (32767)");
    EXPECT_TRUE(server->plugin_messages.empty());
}

TEST_F(BungeeRequestTest, OverlongTextSendsNothing) {
    auto refused = BungeeApi::send_proxy_message(handle, relay, "Steve", std::string(70000, 'x'));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "Modified UTF-8 length 70000 exceeds Java writeUTF u16 maximum (65535)");
    EXPECT_TRUE(server->plugin_messages.empty());
}

TEST_F(BungeeRequestTest, SendErrorIsReturnedUnchanged) {
    server->fail_sends = true;
    auto failed = BungeeApi::request_ip(handle, relay);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "player is offline");
    EXPECT_FALSE(BungeeApi::request_ip(nullptr, relay));
}

}  // namespace
}  // namespace orvane::plugin
