// The status document and packets, and a server-list ping by minecraft-protocol.
#include "orvane/protocol/status.hpp"
#include "orvane/protocol/stream.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_future.hpp>
#include <future>
#include <nlohmann/json.hpp>

#include "orvane/protocol/packets/handshake.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/testkit/peers.hpp"

namespace orvane::protocol::packets::status {
namespace {

// Leaves the player sample, the favicon and the secure-chat flag unset, so a test adds just the
// optional keys it is about.
StatusResponse sample(types::ChatComponent description) {
    StatusResponse s;
    s.version = {"Orvane 1.8.9", 47};
    s.players.max = 100;
    s.players.online = 3;
    s.description = std::move(description);
    return s;
}

// A parent with one child has both "text" and "extra", which gives the key order something to
// show.
types::ChatComponent text_with_child() {
    auto c = types::ChatComponent::from_legacy_str("§aHello ");
    auto parent = types::ChatComponent::from_legacy_str("Hi");
    parent.extra().push_back(c);
    return parent;
}

TEST(StatusResponseTest, MinimalDocument) {
    auto s = sample(types::ChatComponent::from_legacy_str("hi"));
    const std::string json = s.to_json().value();
    // rfind with position 0 can match at the very start alone, so this is a prefix test. It fixes
    // the order of the keys as well as their values.
    EXPECT_EQ(
        json.rfind(
            R"({"version":{"name":"Orvane 1.8.9","protocol":47},"players":{"max":100,"online":3},"description":)",
            0),
        0U)
        << json;
    auto parsed = nlohmann::json::parse(json);
    // Unset optional members leave no key behind, not even a null: three at the top, and two under
    // players because the empty sample is left out.
    EXPECT_EQ(parsed.size(), 3U);
    EXPECT_EQ(parsed["players"].size(), 2U);
}

TEST(StatusResponseTest, OptionalKeysAndSample) {
    auto s = sample(types::ChatComponent::from_legacy_str("x"));
    s.players.sample.push_back({"Steve", "8667ba71-b85a-4004-af54-457a9734eed7"});
    s.favicon = "data:image/png;base64,AAAA";
    // Set to false on purpose: a value that is present must be written even when it is false. The
    // closing brace in the search text below also pins the flag as the last key.
    s.enforces_secure_chat = false;
    const std::string json = s.to_json().value();
    EXPECT_NE(
        json.find(R"("sample":[{"name":"Steve","id":"8667ba71-b85a-4004-af54-457a9734eed7"}])"),
        std::string::npos);
    EXPECT_NE(json.find(R"(,"favicon":"data:image/png;base64,AAAA","enforcesSecureChat":false})"),
              std::string::npos);
    EXPECT_EQ(StatusResponse::from_json(json).value(), s);
}

TEST(StatusResponseTest, DescriptionFormPerProtocol) {
    // Protocol 47 gets its description in the re-parsed form, while 735 and 764 get exactly what
    // to_json() gives. The forms hold the same data and differ here in key order.
    auto s = sample(text_with_child());
    const std::string p47 = s.to_json_for_protocol(47).value();
    const std::string p735 = s.to_json_for_protocol(735).value();
    EXPECT_EQ(p735, s.to_json().value());
    EXPECT_EQ(s.to_json_for_protocol(764).value(), s.to_json().value());
    // Sorted members in the re-parsed form: "extra" comes before "text".
    EXPECT_LT(p47.find("\"extra\""), p47.find("\"text\":\"Hi\""));
    EXPECT_GT(p735.find("\"extra\""), p735.find("\"text\":\"Hi\""));

    // A component without children has no second key to move, so both forms are the same text.
    auto plain = sample(types::ChatComponent::from_legacy_str("plain"));
    EXPECT_EQ(plain.to_json_for_protocol(47).value(), plain.to_json_for_protocol(735).value());
}

TEST(StatusResponseTest, FromJson) {
    // The closing brace is missing on purpose, so that the test can append another member before
    // it.
    const std::string base =
        R"({"version":{"name":"v","protocol":47},"players":{"max":1,"online":0},"description":{"text":"d"})";
    auto ok = StatusResponse::from_json(base + R"(,"unknown":[1,2]})");
    ASSERT_TRUE(ok) << ok.error().to_string();
    EXPECT_TRUE(ok->players.sample.empty());
    EXPECT_FALSE(ok->favicon);

    // The description is required: leaving it out is a Json error that names the field, not an
    // empty component.
    auto missing = StatusResponse::from_json(
        R"({"version":{"name":"v","protocol":47},"players":{"max":1,"online":0}})");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is<ProtocolError::Json>());
    EXPECT_NE(missing.error().to_string().find("missing field `description`"), std::string::npos)
        << missing.error().to_string();

    // Objects may also come as arrays with their fields by position: version first, then players,
    // then description. The last check has a version array one element short and must fail.
    auto arrays = StatusResponse::from_json(R"([["v",47],[1,0],{"text":"d"}])");
    ASSERT_TRUE(arrays) << arrays.error().to_string();
    EXPECT_EQ(arrays->version.protocol, 47);
    EXPECT_FALSE(StatusResponse::from_json("{").has_value());
    EXPECT_FALSE(StatusResponse::from_json(R"([["v"],[1,0],{"text":"d"}])").has_value());
}

TEST(StatusPacketsTest, DecodeAndEncode) {
    // A ping carries eight bytes, so seven are one too few.
    const Bytes seven(7, 0);
    PacketReader r7(seven);
    EXPECT_TRUE(StatusServerbound::decode(1, r7).error().is<ProtocolError::UnexpectedEof>());
    // A request has no fields, and bytes after it do not make decoding fail. The same three bytes
    // then serve for the unknown id in both directions, with a new reader each time.
    const Bytes trailing = {1, 2, 3};
    PacketReader rt(trailing);
    EXPECT_TRUE(std::holds_alternative<Request>(StatusServerbound::decode(0, rt).value()));
    PacketReader r2(trailing);
    EXPECT_EQ(StatusServerbound::decode(2, r2).error().to_string(),
              "unknown packet ID 0x02 in state Status");
    PacketReader r2c(trailing);
    EXPECT_EQ(StatusClientbound::decode(2, r2c).error().to_string(),
              "unknown packet ID 0x02 in state Status");

    const StatusServerbound ping = Ping{-5};
    const Bytes ping_payload = encode_payload(ping);
    // -5 as a big-endian 64-bit number. The packet id is not part of the payload, which is why a
    // request encodes to nothing.
    EXPECT_EQ(ping_payload, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB}));
    EXPECT_EQ(ping.packet_id(), 1);
    EXPECT_TRUE(encode_payload(StatusServerbound{Request{}}).empty());

    auto resp =
        StatusClientbound::from_status_response(sample(types::ChatComponent::from_legacy_str("m")))
            .value();
    EXPECT_EQ(resp.packet_id(), 0);
    const Bytes payload = encode_payload(resp);
    PacketReader rr(payload);
    auto back = StatusClientbound::decode(0, rr).value();
    EXPECT_EQ(back, resp);
    const Bytes pong = encode_payload(StatusClientbound{Pong{42}});
    PacketReader rp(pong);
    EXPECT_EQ(std::get<Pong>(StatusClientbound::decode(1, rp).value()).payload, 42);
}

TEST(StatusPeerTest, MinecraftProtocolPing) {
    // Missing peer packages fail the test instead of skipping it, so a broken setup cannot pass
    // unnoticed.
    if (auto missing = testkit::peers_missing()) FAIL() << *missing;
    asio::io_context io;
    // Port 0 lets the system pick a free one; it is read back and handed to the client, so
    // parallel runs do not collide.
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    const auto port = acceptor.local_endpoint().port();
    auto status = sample(types::ChatComponent::from_legacy_str("§6Multi-Version §lDizEraz"));
    status.players.sample.push_back({"Alex", "ec561538-f3fd-461d-aff5-086b22154bce"});

    // Nothing in the coroutine runs before io.run() below. Its outcome is a text, "ok" or the step
    // that failed, which arrives through the future. It uses the acceptor and status by reference,
    // and both outlive the run.
    auto server = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<std::string> {
            std::error_code ec;
            // redirect_error stores a failed accept in ec instead of throwing, so a closed
            // acceptor ends the coroutine with a readable message.
            auto socket =
                co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return "no client connected: " + ec.message();
            MinecraftStream stream(TcpTransport(std::move(socket)));
            // The order is fixed by the protocol: handshake, request, response, ping, pong. Each
            // read names the packet family of the current state, because the same id means
            // something else in another state.
            auto hs = co_await stream.read_packet<packets::HandshakingServerbound>();
            if (!hs) co_return "handshake: " + hs.error().to_string();
            auto req = co_await stream.read_packet<StatusServerbound>();
            if (!req || !std::holds_alternative<Request>(*req)) co_return std::string("no request");
            auto resp = StatusClientbound::from_status_response_for_protocol(status, 47);
            if (!resp) co_return resp.error().to_string();
            if (auto ok = co_await stream.write_packet(*resp); !ok)
                co_return ok.error().to_string();
            auto ping = co_await stream.read_packet<StatusServerbound>();
            if (!ping || !std::holds_alternative<Ping>(*ping)) co_return std::string("no ping");
            // The pong has to return the number from the ping unchanged.
            const StatusClientbound pong = Pong{std::get<Ping>(*ping).payload};
            if (auto ok = co_await stream.write_packet(pong); !ok) co_return ok.error().to_string();
            co_return std::string("ok");
        },
        asio::use_future);
    // run_node blocks until the client ends, and io.run() needs this thread, so the client gets
    // its own. The acceptor is closed through post so that the closing happens on the thread that
    // runs io, not on this one. Without it, a client that never connects would leave io.run()
    // waiting forever.
    auto node = std::async(std::launch::async, [&] {
        auto r =
            testkit::run_node("wire-ping.js", {std::to_string(port)}, {}, std::chrono::seconds(30));
        // However the client ended, the server side stops waiting for it.
        asio::post(io, [&] { acceptor.close(); });
        return r;
    });
    io.run();
    // The client result is fetched first so that its error output can be shown if the server check
    // fails.
    auto r = node.get();
    EXPECT_EQ(server.get(), "ok") << r.err;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto out = nlohmann::json::parse(r.out);
    EXPECT_TRUE(out["gotPong"].get<bool>());
    // Both sides are compared as parsed JSON, so key order and spacing do not matter here.
    EXPECT_EQ(out["data"], nlohmann::json::parse(status.to_json_for_protocol(47).value()));
    EXPECT_EQ(out["data"]["version"]["protocol"], 47);
    EXPECT_EQ(out["data"]["players"]["sample"][0]["name"], "Alex");
}

}  // namespace
}  // namespace orvane::protocol::packets::status
