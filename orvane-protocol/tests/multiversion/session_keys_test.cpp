// The newest login's session keys: both ends agree, the bytes of a fixed
// exchange, the transcript's layout, the stream IVs, bad peer keys and the
// wiping of key bytes.
#include <memory>
#include <new>
#include <string>

#include "orvane/protocol/multiversion/session_keys.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {
using namespace session_crypto;
namespace {

// A stand-in for the exchange's constant, which the server does not carry.
SaltSuffix test_suffix() {
    SaltSuffix s{};
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i + 1);
    return s;
}

constexpr std::string_view kServerPrivate =
    "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
constexpr std::string_view kClientPrivate =
    "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb";

struct Ends {
    SessionKeys server;
    SessionKeys client;
};
Ends both_ends(const X25519KeyPair& server_pair, const X25519KeyPair& client_pair,
               std::string_view player, const SessionCommonInfo& info) {
    auto server = SessionKeys::derive(false, server_pair, "server", client_pair.public_spki(),
                                      player, info, test_suffix());
    auto client = SessionKeys::derive(true, client_pair, player, server_pair.public_spki(),
                                      "server", info, test_suffix());
    EXPECT_TRUE(server && client);
    return {std::move(*server), std::move(*client)};
}

void expect_equal(const SessionKeys& a, const SessionKeys& b, const std::string& what) {
    EXPECT_EQ(a.common_info, b.common_info) << what;
    EXPECT_EQ(a.server_name, b.server_name) << what;
    EXPECT_EQ(a.client_name, b.client_name) << what;
    EXPECT_EQ(a.stream_a_to_b, b.stream_a_to_b) << what;
    EXPECT_EQ(a.stream_b_to_a, b.stream_b_to_a) << what;
    EXPECT_EQ(a.auth_signature, b.auth_signature) << what;
    EXPECT_EQ(a.integrity_signature, b.integrity_signature) << what;
    EXPECT_EQ(a.server_spki, b.server_spki) << what;
    EXPECT_EQ(a.client_spki, b.client_spki) << what;
}

TEST(SessionKeys, BothEndsDeriveTheSameKeys) {
    const auto server_pair = X25519KeyPair::from_private_bytes(b32(kServerPrivate));
    const auto client_pair = X25519KeyPair::from_private_bytes(b32(kClientPrivate));
    struct Case {
        std::string player;
        SessionCommonInfo info;
    };
    const std::vector<Case> cases{
        {"Orvane", {778, -5, true}},
        {"DizEraz_Builder", {779, std::numeric_limits<std::int64_t>::min(), false}},
        {"", {-1, 0, true}},
        {"A", {778, std::numeric_limits<std::int64_t>::max(), false}},
    };
    for (const auto& c : cases) {
        const auto ends = both_ends(server_pair, client_pair, c.player, c.info);
        const std::string what = c.player + " " + c.info.debug_string();
        expect_equal(ends.server, ends.client, what);
        EXPECT_EQ(ends.server.server_name, "server") << what;
        EXPECT_EQ(ends.server.client_name, c.player) << what;
        EXPECT_EQ(ends.server.client_spki, client_pair.public_spki()) << what;
        // Each end accepts the other's digest and keys its ciphers alike.
        EXPECT_TRUE(ends.server.verify_integrity_digest(ends.client.compute_integrity_digest()))
            << what;
        EXPECT_EQ(ends.server.derive_iv_pair(), ends.client.derive_iv_pair()) << what;
        const std::string code = ends.server.compute_keys_authentication_digest();
        EXPECT_EQ(code, ends.client.compute_keys_authentication_digest()) << what;
        ASSERT_EQ(code.size(), 40u) << what;
        EXPECT_EQ(code.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUV"), std::string::npos)
            << code;
        EXPECT_NE(ends.server.stream_a_to_b, ends.server.stream_b_to_a) << what;
    }
}

TEST(SessionKeys, BytesOfAFixedExchange) {
    const auto server_pair = X25519KeyPair::from_private_bytes(b32(kServerPrivate));
    const auto client_pair = X25519KeyPair::from_private_bytes(b32(kClientPrivate));
    const auto ends = both_ends(server_pair, client_pair, "Orvane", {778, -5, true});
    const SessionKeys& k = ends.server;
    EXPECT_EQ(hex_of(k.client_spki),
              "302a300506032b656e032100de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f8"
              "82b4f");
    EXPECT_EQ(hex_of(k.stream_a_to_b), "bf6ef15331813431a3f05d72cf49fedb");
    EXPECT_EQ(hex_of(k.stream_b_to_a), "9c5c31455caf3a8160fa9081149c2dd2");
    EXPECT_EQ(hex_of(k.auth_signature),
              "337abbef96c6e5bb845da20baf217804aba87bc8aa1127a308e1c71f786ce04b");
    EXPECT_EQ(hex_of(k.integrity_signature),
              "647f894c4ea00fe3577a4abb84d6a1c5e482f2de235b929e864a5629438df9f9");
    EXPECT_EQ(hex_of(k.compute_integrity_digest()),
              "3cccb292b20e14e39fb2cac7a85c5e8160c911c1b9f29effb0347ba949e4cd2c");
    const IvPair ivs = k.derive_iv_pair();
    EXPECT_EQ(hex_of(ivs.a_to_b_iv), "0543dda148ff256508991cd524f69112");
    EXPECT_EQ(hex_of(ivs.b_to_a_iv), "92ca395069c5cbaf943acb4cb556ba3b");
    EXPECT_EQ(k.compute_keys_authentication_digest(), "AG28228KVSG1G3GUTG7T1SL22O8RRQ5N2VNQ1C3D");
    // One changed byte anywhere in the peer's digest is a mismatch.
    for (std::size_t i : {0u, 17u, 31u}) {
        Bytes32 digest = k.compute_integrity_digest();
        digest[i] ^= 0x01;
        EXPECT_FALSE(k.verify_integrity_digest(digest)) << i;
    }
}

TEST(SessionKeys, ProtocolReachesOnlyTheStreamKeysAndTheTranscript) {
    const auto server_pair = X25519KeyPair::from_private_bytes(b32(kServerPrivate));
    const auto client_pair = X25519KeyPair::from_private_bytes(b32(kClientPrivate));
    const auto a = both_ends(server_pair, client_pair, "Orvane", {778, 42, true});
    const auto b = both_ends(server_pair, client_pair, "Orvane", {779, 42, true});
    EXPECT_NE(a.server.stream_a_to_b, b.server.stream_a_to_b);
    EXPECT_NE(a.server.stream_b_to_a, b.server.stream_b_to_a);
    EXPECT_EQ(a.server.auth_signature, b.server.auth_signature);
    EXPECT_EQ(a.server.integrity_signature, b.server.integrity_signature);
    EXPECT_NE(a.server.compute_integrity_digest(), b.server.compute_integrity_digest());
    // The salt reaches every key through the HKDF salt.
    const auto c = both_ends(server_pair, client_pair, "Orvane", {778, 43, true});
    EXPECT_NE(a.server.auth_signature, c.server.auth_signature);
}

TEST(SessionKeys, TranscriptLayout) {
    const auto server_pair = X25519KeyPair::from_private_bytes(b32(kServerPrivate));
    const auto client_pair = X25519KeyPair::from_private_bytes(b32(kClientPrivate));
    struct Case {
        SessionCommonInfo info;
        std::uint8_t flag;
    };
    for (const Case c : {Case{{778, 0x0102030405060708, true}, 0x01},
                         Case{{778, 0x0102030405060708, false}, 0x02}}) {
        auto keys = SessionKeys::derive(false, server_pair, "", client_pair.public_spki(), "",
                                        c.info, test_suffix());
        ASSERT_TRUE(keys);
        const auto t = keys->integrity_transcript();
        ASSERT_EQ(t.size(), 107u);
        EXPECT_EQ(hex(Bytes(t.begin(), t.begin() + 16)),
                  "0000030a2b01020304050607082b" + hex(Bytes{c.flag}) + "2b");
        EXPECT_EQ(t[16], 0x2B);
        EXPECT_TRUE(std::equal(t.begin() + 17, t.begin() + 61, server_pair.public_spki().begin()));
        EXPECT_EQ(t[61], 0x2B);
        EXPECT_EQ(t[62], 0x2B);
        EXPECT_TRUE(std::equal(t.begin() + 63, t.end(), client_pair.public_spki().begin()));
    }
    auto named = SessionKeys::derive(false, server_pair, "server", client_pair.public_spki(),
                                     "DizEraz", {778, 1, true}, test_suffix());
    ASSERT_TRUE(named);
    EXPECT_EQ(named->integrity_transcript().size(), 107u + 6 + 7);
}

TEST(SessionKeys, BadPeerKeysFailWithTheirTexts) {
    const auto server_pair = X25519KeyPair::from_private_bytes(b32(kServerPrivate));
    const Spki good = X25519KeyPair::from_private_bytes(b32(kClientPrivate)).public_spki();
    const auto error = [&](const Bytes& peer) {
        auto r = SessionKeys::derive(false, server_pair, "server", peer, "Orvane", {778, 1, true},
                                     test_suffix());
        return r ? std::string("ok") : r.error().to_string();
    };
    const std::string spki_text = "invalid frame: invalid X.509 X25519 SubjectPublicKeyInfo (len=";
    EXPECT_EQ(error(Bytes(good.begin(), good.end())), "ok");
    EXPECT_EQ(error(Bytes(good.begin(), good.end() - 1)), spki_text + "43)");
    Bytes longer(good.begin(), good.end());
    longer.push_back(0);
    EXPECT_EQ(error(longer), spki_text + "45)");
    EXPECT_EQ(error({}), spki_text + "0)");
    for (std::size_t i = 0; i < 12; ++i) {
        Bytes changed(good.begin(), good.end());
        changed[i] ^= 0x01;
        EXPECT_EQ(error(changed), spki_text + "44)") << i;
    }
    // Points of small order: zero and one.
    const std::string low =
        "invalid frame: X25519 key agreement produced all-zero low-order shared secret";
    for (std::uint8_t u : {0, 1}) {
        Bytes32 point{};
        point[0] = u;
        const Spki peer = encode_x25519_spki(point);
        EXPECT_EQ(error(Bytes(peer.begin(), peer.end())), low) << int{u};
    }
}

TEST(SessionKeys, IvsAreJavaRandomDrawsOfTheDigestsHash) {
    // An empty input hashes to 1: the draws of a generator seeded with 1.
    const std::int32_t seed_one[8]{-1155869325, 431529176, 1761283695, 1749940626,
                                   892128508,   155629808, 1429008869, -1465154083};
    const auto le = [](const std::int32_t* v) {
        Bytes16 out{};
        for (std::size_t i = 0; i < 16; ++i)
            out[i] =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(v[i / 4]) >> (8 * (i % 4)));
        return out;
    };
    const IvPair empty = IvPair::from_integrity_digest({});
    EXPECT_EQ(empty.a_to_b_iv, le(seed_one));
    EXPECT_EQ(empty.b_to_a_iv, le(seed_one + 4));
    EXPECT_EQ(empty.a_to_b_iv[0], static_cast<std::uint8_t>(-1155869325 & 0xFF));
    // Bytes count as signed values: 0xE2 is -30, so {0xE2} hashes to 31 - 30 = 1 as well.
    const Bytes minus_thirty{0xE2};
    EXPECT_EQ(IvPair::from_integrity_digest(minus_thirty), empty);
    const Bytes thirty{0x1E};
    EXPECT_NE(IvPair::from_integrity_digest(thirty), empty);
}

TEST(SessionKeys, DebugFormsHideTheKeys) {
    const auto server_pair = X25519KeyPair::from_private_bytes(b32(kServerPrivate));
    const auto client_pair = X25519KeyPair::from_private_bytes(b32(kClientPrivate));
    const auto ends = both_ends(server_pair, client_pair, "Orvane", {778, -5, true});
    const std::string text = ends.server.debug_string();
    EXPECT_EQ(text,
              "SessionKeys { common_info: SessionCommonInfo { protocol_version: 778, salt: -5, "
              "authentication_requested: true }, server_name: \"server\", client_name: "
              "\"Orvane\", stream_a_to_b: \"<redacted>\", stream_b_to_a: \"<redacted>\", "
              "auth_signature: \"<redacted>\", integrity_signature: \"<redacted>\" }");
    for (const auto& key : {hex_of(ends.server.stream_a_to_b), hex_of(ends.server.auth_signature)})
        EXPECT_EQ(text.find(key), std::string::npos);
}

template <std::size_t N>
bool all_zero(const std::array<std::uint8_t, N>& a) {
    return std::all_of(a.begin(), a.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(SessionKeys, KeyBytesAreZeroOnceDropped) {
    const Bytes32 priv = b32(kServerPrivate);
    // A moved-from pair and moved-from keys are wiped at once.
    auto pair = X25519KeyPair::from_private_bytes(priv);
    const auto client_pair = X25519KeyPair::from_private_bytes(b32(kClientPrivate));
    auto derived = SessionKeys::derive(false, pair, "server", client_pair.public_spki(), "Orvane",
                                       {778, 1, true}, test_suffix());
    ASSERT_TRUE(derived);
    SessionKeys keys = std::move(*derived);
    EXPECT_TRUE(all_zero(derived->stream_a_to_b) && all_zero(derived->stream_b_to_a) &&
                all_zero(derived->auth_signature) && all_zero(derived->integrity_signature));
    EXPECT_FALSE(all_zero(keys.auth_signature));
    X25519KeyPair moved(std::move(pair));
    EXPECT_TRUE(all_zero(pair.private_key()));
    EXPECT_EQ(moved.private_key(), priv);

    // Destruction wipes the storage the values lived in.
    alignas(SessionKeys) unsigned char keys_room[sizeof(SessionKeys)];
    auto* placed = new (keys_room) SessionKeys(std::move(keys));
    const std::size_t first = reinterpret_cast<unsigned char*>(&placed->stream_a_to_b) - keys_room;
    const std::size_t last =
        reinterpret_cast<unsigned char*>(&placed->integrity_signature) + 32 - keys_room;
    std::destroy_at(placed);
    EXPECT_TRUE(
        std::all_of(keys_room + first, keys_room + last, [](unsigned char b) { return b == 0; }));

    alignas(X25519KeyPair) unsigned char pair_room[sizeof(X25519KeyPair)];
    auto* placed_pair = new (pair_room) X25519KeyPair(std::move(moved));
    std::destroy_at(placed_pair);
    EXPECT_TRUE(std::all_of(pair_room, pair_room + 32, [](unsigned char b) { return b == 0; }));
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
