// BungeeCord forwarded handshake, plug-in message codec and brand payload.
#include "orvane/protocol/bungee.hpp"

#include <gtest/gtest.h>

namespace orvane::protocol::bungeecord {
namespace {

using namespace std::string_literals;
using M = BungeeCordPluginMessage;

// This is the undashed form, 32 hex digits. Tests use it both as the text on the wire and as the
// expected result of formatting.
const std::string kUuid = "069a79f444e94726a5befca90e38aaf5";

TEST(BungeeHandshakeTest, ParsesForwardedFields) {
    // The s suffix keeps the embedded NULs, because a plain char pointer would end the string at
    // the first one. The literal is split after \0 for a reason too: an octal escape takes up to
    // three digits, so "\0203" in one piece would be read as "\020" and "3" and lose the
    // delimiter. Split literals have their escapes converted before they are joined.
    auto h = parse_bungeecord_handshake(
                 "play.example.org\0"s
                 "203.0.113.7\0"s +
                 kUuid)
                 .value();
    EXPECT_EQ(h.host, "play.example.org");
    EXPECT_EQ(h.ip, "203.0.113.7");
    EXPECT_EQ(types::format_uuid_undashed(h.uuid), kUuid);
    EXPECT_TRUE(h.properties.empty());
    EXPECT_FALSE(h.forge);

    auto forge = parse_bungeecord_handshake(
                     "host\0FML\0\0"s
                     "10.0.0.1\0"s +
                     kUuid)
                     .value();
    EXPECT_TRUE(forge.forge);
    EXPECT_EQ(forge.ip, "10.0.0.1");
    // These two markers stand between the ip and the uuid, not after the host, and must set the
    // same flag.
    for (const char* marker : {"FML2", "FML3"}) {
        auto m = parse_bungeecord_handshake(
                     "host\0"s
                     "10.0.0.1\0"s +
                     marker + "\0"s + kUuid)
                     .value();
        EXPECT_TRUE(m.forge);
    }

    // The uuid has a space on both sides here, and the handshake still parses. The address is
    // IPv6, whose colons must not be taken for a delimiter or a port.
    auto props = parse_bungeecord_handshake(
                     "h\0"s
                     "::1\0 "s +
                     kUuid + " \0[{\"name\":\"textures\",\"value\":\"v\",\"signature\":\"s\"}]"s)
                     .value();
    EXPECT_EQ(props.ip, "::1");
    ASSERT_EQ(props.properties.size(), 1U);
    EXPECT_EQ(props.properties[0].signature, "s");
    // An empty JSON array is accepted and gives the same empty list as leaving the third field
    // out.
    EXPECT_TRUE(parse_bungeecord_handshake("h\0"s
                                           "1.2.3.4\0"s +
                                           kUuid + "\0[]"s)
                    .value()
                    .properties.empty());
}

TEST(BungeeHandshakeTest, Failures) {
    // The two count errors count different things. "host, ip" is 2 parts with the host included,
    // while the case ending in "[]" and a NUL is 4 fields without it: ip, uuid, [] and the empty
    // part after the last NUL. The cases with an empty ip and with "fml" both have three fields
    // after the host, so they pass the count and fail on the address. Lower-case "fml" is not
    // taken as a marker.
    const std::pair<std::string, std::string> cases[] = {
        {"plain.host", "invalid BungeeCord handshake: missing NUL delimiter"},
        {"host\0"s
         "1.2.3.4",
         "invalid BungeeCord handshake: expected at least 3 NUL-delimited parts, got 2"},
        {"host\0\0"s
         "1.2.3.4\0"s +
             kUuid,
         "invalid BungeeCord handshake: invalid forwarded client IP ''"},
        {"host\0"s
         "1.2.3.4\0"s +
             kUuid + "\0[]\0"s,
         "invalid BungeeCord handshake: expected 2 or 3 forwarded fields after host (ip, uuid[, "
         "properties]), got 4"},
        {"host\0"s
         "[::1]\0"s +
             kUuid,
         "invalid BungeeCord handshake: invalid forwarded client IP '[::1]'"},
        {"host\0"s
         "fml\0"s
         "1.2.3.4\0"s +
             kUuid,
         "invalid BungeeCord handshake: invalid forwarded client IP 'fml'"},
    };
    for (const auto& [field, text] : cases) {
        auto r = parse_bungeecord_handshake(field);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().to_string(), text);
    }
    // The last two cases check only the kind of error. "{}" is well-formed JSON, so its refusal
    // shows that the properties must be an array.
    EXPECT_TRUE(parse_bungeecord_handshake("h\0"s
                                           "1.2.3.4\0nope")
                    .error()
                    .is<BungeeCordError::InvalidUuid>());
    EXPECT_TRUE(parse_bungeecord_handshake("h\0"s
                                           "1.2.3.4\0"s +
                                           kUuid + "\0{}"s)
                    .error()
                    .is<BungeeCordError::InvalidPropertiesJson>());
}

TEST(BungeeHandshakeTest, FormatRoundTrips) {
    BungeeCordHandshake h;
    h.host = "mc.example";
    h.ip = "2001:db8::1";
    h.uuid = types::parse_uuid_flexible(kUuid).value();
    h.forge = true;
    // With forge set, the marker goes directly after the host and is followed by two NULs, one of
    // the layouts the parser accepts. Parsing the text must give back an equal struct, flag
    // included.
    EXPECT_EQ(h.format_bungeecord_handshake(),
              "mc.example\0FML\0\0"s
              "2001:db8::1\0"s +
                  kUuid);
    EXPECT_EQ(BungeeCordHandshake::parse(h.format_bungeecord_handshake()).value(), h);
    // A property without a signature leaves the key out of the JSON instead of writing null, and
    // it must come back as nullopt for the comparison below to hold.
    h.properties.push_back({"textures", "abc", std::nullopt});
    h.forge = false;
    EXPECT_EQ(format_bungeecord_handshake(h),
              "mc.example\0"s
              "2001:db8::1\0"s +
                  kUuid + "\0[{\"name\":\"textures\",\"value\":\"abc\"}]"s);
    EXPECT_EQ(BungeeCordHandshake::parse(format_bungeecord_handshake(h)).value(), h);
}

// Builds one length-prefixed string for the hand-made payloads below. EXPECT is needed because an
// ASSERT returns void on failure and would not compile in a function that returns Bytes.
Bytes utf(std::string_view s) {
    Bytes b;
    EXPECT_TRUE(write_java_utf(b, s));
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(BungeeMessageTest, DirectionsAndUnknownNames) {
    // The same name means different messages by direction. As a request "IP" has no body, so the
    // bare name is complete. As a response it must carry an address, so the same bytes end too
    // early.
    EXPECT_TRUE(M::decode_request(utf("IP")).value().is<M::IpRequest>());
    EXPECT_TRUE(M::decode_response(utf("IP")).error().is<BungeeCordError::UnexpectedEof>());

    // "Connect" is known only as a request. Read as a response it is no error but becomes Unknown,
    // with the body kept raw: data still holds the two length bytes before "lobby".
    auto connect = M::decode_response(concat({utf("Connect"), utf("lobby")})).value();
    ASSERT_TRUE(connect.is<M::Unknown>());
    EXPECT_EQ(connect.get_if<M::Unknown>()->subchannel, "Connect");
    EXPECT_EQ(connect.get_if<M::Unknown>()->data, utf("lobby"));
    // Names match by case, so "connect" is Unknown in both directions.
    EXPECT_TRUE(M::decode_request(concat({utf("connect"), utf("x")})).value().is<M::Unknown>());
    EXPECT_TRUE(M::decode_response(concat({utf("connect"), utf("x")})).value().is<M::Unknown>());
    EXPECT_EQ(M::decode_request(concat({utf("Connect"), utf("lobby")}))
                  .value()
                  .get_if<M::Connect>()
                  ->server,
              "lobby");
}

TEST(BungeeMessageTest, ForwardLengths) {
    // The length is a signed 16-bit big-endian number, so 0x80 0x00 reads as -32768 and, further
    // down, 0xFF 0xFF as -1. Both must be refused before they are used as a size.
    auto neg =
        M::decode_request(concat({utf("Forward"), utf("ALL"), utf("sub"), Bytes{0x80, 0x00}}));
    EXPECT_EQ(neg.error().to_string(),
              "invalid BungeeCord payload: negative Forward length -32768");
    auto negp = M::decode_response(
        concat({utf("ForwardToPlayer"), utf("p"), utf("sub"), Bytes{0xFF, 0xFF}}));
    EXPECT_EQ(negp.error().to_string(),
              "invalid BungeeCord payload: negative ForwardToPlayer length -1");

    // 32768 would turn into -32768 in the signed length field, a frame that the decoder refuses,
    // so encoding has to fail first.
    const M too_big = M::Forward{"ALL", "sub", Bytes(32768, 1)};
    EXPECT_EQ(too_big.encode().error().to_string(),
              "invalid BungeeCord payload: Forward payload length 32768 exceeds i16::MAX");
    const M too_big_p = M::ForwardToPlayer{"p", "sub", Bytes(40000, 1)};
    EXPECT_EQ(too_big_p.encode().error().to_string(),
              "invalid BungeeCord payload: ForwardToPlayer payload length 40000 exceeds i16::MAX");
    // 32767 is the largest length that fits. Encoding and then decoding as a response shows that
    // Forward is known in that direction too, while the next case decodes it as a request.
    const M fits = M::Forward{"ALL", "sub", Bytes(32767, 1)};
    const Bytes payload = fits.encode().value();
    auto back = M::decode_response(payload).value();
    EXPECT_EQ(back.get_if<M::Forward>()->data.size(), 32767U);
    // The header promises 5 bytes but only 1 follows.
    auto short_data =
        M::decode_request(concat({utf("Forward"), utf("ALL"), utf("sub"), Bytes{0x00, 0x05, 1}}));
    EXPECT_TRUE(short_data.error().is<BungeeCordError::UnexpectedEof>());
}

TEST(BungeeMessageTest, ListsAndUuids) {
    // An empty string means no servers. A plain split would give a list with one empty name.
    EXPECT_TRUE(M::decode_response(concat({utf("GetServers"), utf("")}))
                    .value()
                    .get_if<M::GetServersResponse>()
                    ->servers.empty());
    // Past that special case, empty entries are kept: "lobby, " splits at the comma and space into
    // "lobby" and "".
    EXPECT_EQ(M::decode_response(concat({utf("GetServers"), utf("lobby, ")}))
                  .value()
                  .get_if<M::GetServersResponse>()
                  ->servers,
              (std::vector<std::string>{"lobby", ""}));
    // The separator is the comma together with the space, so "a,b" stays one entry.
    EXPECT_EQ(split_comma_list("a,b"), (std::vector<std::string>{"a,b"}));
    EXPECT_EQ(split_comma_list("a, b, c"), (std::vector<std::string>{"a", "b", "c"}));

    const auto id = types::parse_uuid_flexible(kUuid).value();
    const M uuid = M::UuidResponse{id};
    const Bytes payload = uuid.encode().value();
    // The uuid travels as a string of 32 hex digits without dashes, not as 16 raw bytes.
    EXPECT_EQ(payload, concat({utf("UUID"), utf(kUuid)}));
    EXPECT_EQ(M::decode_response(payload).value().get_if<M::UuidResponse>()->uuid, id);
    EXPECT_TRUE(M::decode_response(concat({utf("UUID"), utf("zz")}))
                    .error()
                    .is<BungeeCordError::InvalidUuid>());
}

TEST(BungeeMessageTest, EveryVariantRoundTrips) {
    const auto id = types::parse_uuid_flexible(kUuid).value();
    // Requests and responses share subchannel names, so the flag has to pick the matching decoder.
    // Some rows also carry an edge case: the emoji in Message needs a surrogate pair on the wire,
    // and ForwardToPlayer has an empty body that must come back as length 0.
    const std::vector<std::pair<M, bool>> cases = {
        // bool: decoded as a request
        {M::Connect{"lobby"}, true},
        {M::ConnectOther{"Steve", "game"}, true},
        {M::IpRequest{}, true},
        {M::IpResponse{"1.2.3.4", 25565}, false},
        {M::PlayerCountRequest{"ALL"}, true},
        {M::PlayerCountResponse{"ALL", 12}, false},
        {M::PlayerListRequest{"ALL"}, true},
        {M::PlayerListResponse{"ALL", {"a", "b"}}, false},
        {M::GetServersRequest{}, true},
        {M::GetServersResponse{{"lobby", "game"}}, false},
        {M::Message{"Steve", "hi \xF0\x9F\x98\x80"}, true},
        {M::GetServerRequest{}, true},
        {M::GetServerResponse{"lobby"}, false},
        {M::Forward{"ALL", "sub", Bytes{1, 2}}, true},
        {M::ForwardToPlayer{"Steve", "sub", Bytes{}}, false},
        {M::UuidRequest{}, true},
        {M::UuidResponse{id}, false},
        {M::UuidOtherRequest{"Steve"}, true},
        {M::UuidOtherResponse{"Steve", id}, false},
        {M::ServerIpRequest{"lobby"}, true},
        {M::ServerIpResponse{"lobby", "10.0.0.2", 25566}, false},
        {M::KickPlayer{"Steve", "bye"}, true},
        {M::Unknown{"Custom", Bytes{9, 8}}, true},
    };
    for (const auto& [message, request] : cases) {
        const Bytes payload = message.encode().value();
        auto back = request ? M::decode_request(payload) : M::decode_response(payload);
        ASSERT_TRUE(back) << back.error().to_string();
        // Equal indexes show that the same alternative came back. Encoding it again and comparing
        // bytes then covers the fields of all variants without a comparison for each type.
        EXPECT_EQ(back->value().index(), message.value().index());
        EXPECT_EQ(back->encode().value(), payload);
    }
}

TEST(JavaUtfTest, ReadAndWrite) {
    ByteView cursor;
    // The length says 5 and one byte follows, so the read must fail as cut off, not return a short
    // string.
    const Bytes short_len = {0x00, 0x05, 'a'};
    cursor = short_len;
    EXPECT_TRUE(read_java_utf(cursor).error().is<BungeeCordError::UnexpectedEof>());
    // Java's modified UTF-8 writes NUL as 0xC0 0x80, so a raw zero byte inside a string is
    // malformed.
    const Bytes raw_nul = {0x00, 0x01, 0x00};
    cursor = raw_nul;
    EXPECT_TRUE(read_java_utf(cursor).error().is<BungeeCordError::InvalidPayload>());
    // The length counts encoded bytes, not characters: 2 bytes give one NUL. A read moves the
    // cursor only past its own string, which leaves 0x42 for the next read.
    const Bytes enc_nul = {0x00, 0x02, 0xC0, 0x80, 0x42};
    cursor = enc_nul;
    EXPECT_EQ(read_java_utf(cursor).value(), std::string("\0", 1));
    EXPECT_EQ(cursor.size(), 1U);

    // The byte already in the buffer shows that a refused write adds nothing, not even a length.
    Bytes out = {7};
    auto err = write_java_utf(out, std::string(70000, 'a'));
    EXPECT_EQ(err.error().to_string(), "Java UTF string length 70000 exceeds u16::MAX");
    EXPECT_EQ(out, Bytes{7});
    // The 5 input bytes become 8. NUL takes 2, and the emoji, 4 bytes in UTF-8, is written as two
    // surrogates of 3 bytes each. The explicit size 5 is needed because the text starts with NUL.
    EXPECT_EQ(utf(std::string("\0\xF0\x9F\x98\x80", 5)),
              (Bytes{0x00, 0x08, 0xC0, 0x80, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}));
    // 65536 is one more than the 16-bit length can hold, and the error must pass through the
    // message encoder.
    const M long_name = M::Connect{std::string(65536, 'x')};
    EXPECT_TRUE(long_name.encode().error().is<BungeeCordError::UtfStringTooLong>());

    cursor = short_len;
    // A failed read must leave the cursor where it was: the next line reads the same 3 bytes from
    // the start.
    EXPECT_TRUE(read_exact_bytes(cursor, 4).error().is<BungeeCordError::UnexpectedEof>());
    EXPECT_EQ(read_exact_bytes(cursor, 2).value(), (Bytes{0x00, 0x05}));
}

TEST(BrandTest, EncodeAndDecode) {
    // A brand has a VarInt length, so "vanilla" starts with the single byte 7 and not with the two
    // length bytes used by the strings above.
    Bytes payload = encode_mc_brand("vanilla");
    EXPECT_EQ(payload, (Bytes{7, 'v', 'a', 'n', 'i', 'l', 'l', 'a'}));
    payload.push_back(0xFF);
    // Bytes after the declared length are ignored by the decoder.
    EXPECT_EQ(decode_mc_brand(payload).value(), "vanilla");
    const Bytes broken = {0x05, 'a'};
    EXPECT_TRUE(decode_mc_brand(broken).error().is<ProtocolError::UnexpectedEof>());
}

}  // namespace
}  // namespace orvane::protocol::bungeecord
