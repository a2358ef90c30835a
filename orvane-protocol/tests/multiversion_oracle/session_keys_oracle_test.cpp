// The server's session keys against a client end built from node's own
// crypto (X25519, HKDF, HMAC): both ends derive equal keys, digests, IVs and
// authentication codes.
#include <string>

#include "oracle_util.hpp"
#include "orvane/protocol/multiversion/session_keys.hpp"

namespace orvane::protocol::multiversion::testing {
using namespace session_crypto;
namespace {

// Copies the fixed-size array into a Bytes value first, the type handed to hex, so keys, digests
// and IVs of different lengths share one helper.
template <std::size_t N>
std::string hex_of(const std::array<std::uint8_t, N>& a) {
    return hex(Bytes(a.begin(), a.end()));
}
Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(SessionKeysOracle, BothEndsAgreeWithANodeCryptoClient) {
    // Any fixed bytes serve as the exchange's constant between two test ends.
    SaltSuffix suffix{};
    // The digest gives 32 bytes and copy_n takes suffix.size() of them, so the suffix may be at
    // most 32 bytes long.
    const Bytes32 suffix_source = sha256(text("DizEraz salt"));
    std::copy_n(suffix_source.begin(), suffix.size(), suffix.begin());
    struct Case {
        std::string player;
        SessionCommonInfo info;
    };
    // Each info holds protocol version, salt and authentication flag. The salts cover both ends of
    // the signed 64-bit range, zero and a small negative; the last case pairs an empty player name
    // with the largest 32-bit protocol number.
    const std::vector<Case> cases{
        {"Orvane", {778, -5, true}},
        {"DizEraz_Builder", {779, std::numeric_limits<std::int64_t>::min(), false}},
        {"x", {778, std::numeric_limits<std::int64_t>::max(), true}},
        {"", {2147483647, 0, false}},
    };
    std::vector<nlohmann::json> requests;
    std::vector<X25519KeyPair> servers;
    std::vector<Bytes32> client_privates;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Private keys are hashes of fixed texts, so a failing case fails again with the same keys
        // on the next run.
        servers.push_back(
            X25519KeyPair::from_private_bytes(sha256(text("Orvane server " + std::to_string(i)))));
        client_privates.push_back(sha256(text("Orvane client " + std::to_string(i))));
        // The salt travels as text because a JavaScript number cannot hold every 64-bit integer:
        // 9223372036854775807 would be rounded to 9223372036854775808.
        requests.push_back({{"private", hex_of(client_privates.back())},
                            {"server_spki", hex_of(servers.back().public_spki())},
                            {"salt", std::to_string(cases[i].info.salt)},
                            {"suffix", hex_of(suffix)},
                            {"protocol", cases[i].info.protocol_version},
                            {"authenticated", cases[i].info.authentication_requested},
                            {"server_name", "server"},
                            {"client_name", cases[i].player}});
    }
    const auto answers = run_node_lines("session-keys.js", requests);
    // Answers are matched to cases by index, so a short reply has to stop the test here.
    ASSERT_EQ(answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& a = answers[i];
        const std::string what = cases[i].player + " " + a.dump();
        ASSERT_FALSE(a.contains("error")) << what;
        // The client's public key as node encodes it is the form this end writes.
        EXPECT_EQ(a["client_spki"],
                  hex_of(X25519KeyPair::from_private_bytes(client_privates[i]).public_spki()))
            << what;
        const Bytes peer = unhex(a["client_spki"].get<std::string>());
        // The peer key is the one node encoded, while both names and the info match those sent in
        // the request; a difference in any derivation input would give the ends different keys.
        auto keys = SessionKeys::derive(false, servers[i], "server", peer, cases[i].player,
                                        cases[i].info, suffix);
        ASSERT_TRUE(keys) << what;
        EXPECT_EQ(a["stream_a_to_b"], hex_of(keys->stream_a_to_b)) << what;
        EXPECT_EQ(a["stream_b_to_a"], hex_of(keys->stream_b_to_a)) << what;
        EXPECT_EQ(a["auth_signature"], hex_of(keys->auth_signature)) << what;
        EXPECT_EQ(a["integrity_signature"], hex_of(keys->integrity_signature)) << what;
        EXPECT_EQ(a["integrity_digest"], hex_of(keys->compute_integrity_digest())) << what;
        Bytes32 digest{};
        const Bytes d = unhex(a["integrity_digest"].get<std::string>());
        // The digest array holds 32 bytes, so the length is asserted before the copy.
        ASSERT_EQ(d.size(), 32u);
        std::copy(d.begin(), d.end(), digest.begin());
        // Comparing hex above covers computing the digest; this covers accepting one that arrives
        // from the other end.
        EXPECT_TRUE(keys->verify_integrity_digest(digest)) << what;
        const IvPair ivs = keys->derive_iv_pair();
        EXPECT_EQ(a["a_to_b_iv"], hex_of(ivs.a_to_b_iv)) << what;
        EXPECT_EQ(a["b_to_a_iv"], hex_of(ivs.b_to_a_iv)) << what;
        EXPECT_EQ(a["auth_code"], keys->compute_keys_authentication_digest()) << what;
    }
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
