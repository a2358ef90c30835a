// Tests of the login key pair, with node's crypto as the encrypting client.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "orvane/server/auth/rsa_key_pair.hpp"
#include "orvane/testkit/peers.hpp"

namespace orvane::server::auth {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the login key pair from both sides: node encrypts with the exported public key and
// RsaKeyPair decrypts, and the pair also encrypts for itself. One key pair serves the fixture's
// tests, which only read or copy it. A ciphertext that yields no 16-byte secret must give bytes
// taken from rejection_prf instead of an error, the same ones for the same key and input. The
// helpers turn bytes into the text forms passed to node and back, and the last test holds the two
// digests to published values.
std::string hex(std::span<const std::uint8_t> b) {
    std::string s;
    for (auto c : b) s += fmt::format("{:02x}", c);
    return s;
}

// Takes two digits at a time and drops an odd one at the end: "0a7" gives just 0a.
Bytes unhex(std::string_view s) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string base64(std::span<const std::uint8_t> b) {
    // Four characters for every started group of three bytes, plus the zero byte that
    // EVP_EncodeBlock writes: 16 bytes need 24 + 1, and the resize cuts the string back to 24.
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(),
                                  static_cast<int>(b.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Bytes range_bytes(std::size_t n, std::uint8_t start) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + i);
    return b;
}

class RsaKeyPairTest : public ::testing::Test {
protected:
    // Generated once for the suite because making an RSA key is slow; on failure the assertion
    // returns before pair_ is set.
    static void SetUpTestSuite() {
        auto pair = RsaKeyPair::generate();
        ASSERT_TRUE(pair) << pair.error().full();
        pair_ = new RsaKeyPair(std::move(*pair));
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }
    static RsaKeyPair* pair_;
};
RsaKeyPair* RsaKeyPairTest::pair_ = nullptr;

TEST_F(RsaKeyPairTest, NodeClientSeesRsa1024AndItsSecretsComeBack) {
    const Bytes secret = range_bytes(16, 0xA0);
    const Bytes token = range_bytes(4, 7);
    const Bytes short_pt = range_bytes(15, 1);
    const Bytes long_pt = range_bytes(17, 1);
    auto r = testkit::run_node("rsa-encrypt.js", {base64(pair_->public_key_der()), hex(secret),
                                                  hex(token), hex(short_pt), hex(long_pt), ""});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["type"], "rsa");
    EXPECT_EQ(j["modulusLength"], 1024);
    EXPECT_EQ(j["publicExponent"], "65537");
    // Ciphertexts come back in argument order: 0 is the secret, 1 the token, 2 to 4 the 15-byte,
    // 17-byte and empty plaintexts.
    const auto ct = [&](int i) { return unhex(j["ciphertexts"][i].get<std::string>()); };

    auto got = pair_->decrypt_pkcs1_implicit_reject(ct(0));
    EXPECT_EQ(Bytes(got.begin(), got.end()), secret);
    auto tok = pair_->decrypt_pkcs1(ct(1));
    ASSERT_TRUE(tok) << tok.error().full();
    EXPECT_EQ(*tok, token);
    // Well padded, wrong length: the synthetic secret, never the plaintext.
    for (int i : {2, 3, 4}) {
        SCOPED_TRACE(i);
        const Bytes c = ct(i);
        auto out = pair_->decrypt_pkcs1_implicit_reject(c);
        auto prf = pair_->rejection_prf(c);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), prf.begin()));
        // The plain decryption accepts the same bytes, so it is the length and not the padding
        // that led to the substitute.
        EXPECT_TRUE(pair_->decrypt_pkcs1(c).has_value());
    }
}

TEST_F(RsaKeyPairTest, MalformedCiphertextsGiveStableSyntheticSecrets) {
    // Empty, too long and too short inputs sit beside two of the right size; 128 bytes of 0xFF
    // form a number above any 1024-bit RSA modulus.
    const Bytes cases[] = {Bytes{}, range_bytes(128, 3), range_bytes(129, 9), range_bytes(5, 0),
                           Bytes(128, 0xFF)};
    const RsaKeyPair clone = *pair_;
    for (const Bytes& c : cases) {
        SCOPED_TRACE(c.size());
        auto a = pair_->decrypt_pkcs1_implicit_reject(c);
        auto b = pair_->decrypt_pkcs1_implicit_reject(c);
        EXPECT_EQ(a, b);
        // A copy must carry whatever the substitute is derived from, or the two would disagree
        // here.
        EXPECT_EQ(clone.decrypt_pkcs1_implicit_reject(c), a);
        auto prf = pair_->rejection_prf(c);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), prf.begin()));
    }
    // A single fixed substitute could pass the loop above, so this asks that it depend on the
    // ciphertext too.
    EXPECT_NE(pair_->decrypt_pkcs1_implicit_reject(range_bytes(128, 3)),
              pair_->decrypt_pkcs1_implicit_reject(range_bytes(128, 4)));
    auto bad = pair_->decrypt_pkcs1(range_bytes(128, 3));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message().starts_with("RSA PKCS#1 v1.5 decryption failed: "))
        << bad.error().message();
}

TEST_F(RsaKeyPairTest, EncryptRoundTripAndCloneMatches) {
    const Bytes secret = range_bytes(16, 0x11);
    auto c = pair_->encrypt_pkcs1(secret);
    ASSERT_TRUE(c) << c.error().full();
    EXPECT_EQ(c->size(), 128u);
    RsaKeyPair clone = *pair_;
    EXPECT_EQ(clone.public_key_der(), pair_->public_key_der());
    auto back = clone.decrypt_pkcs1_implicit_reject(*c);
    EXPECT_EQ(Bytes(back.begin(), back.end()), secret);
    // PKCS#1 v1.5 needs 11 bytes of padding, so a 128-byte key takes at most 117 bytes.
    auto too_long = pair_->encrypt_pkcs1(Bytes(200, 1));
    ASSERT_FALSE(too_long);
    EXPECT_TRUE(too_long.error().message().starts_with("RSA PKCS#1 v1.5 encryption failed: "));
}

TEST(RsaKeyPairGenerate, EachStartHasItsOwnKeys) {
    auto a = RsaKeyPair::generate();
    auto b = RsaKeyPair::generate();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->public_key_der(), b->public_key_der());
    const Bytes c = range_bytes(128, 3);
    // The same malformed input gives different substitutes, so two pairs do not share what the
    // substitute is derived from.
    EXPECT_NE(a->decrypt_pkcs1_implicit_reject(c), b->decrypt_pkcs1_implicit_reject(c));
}

TEST(Digests, KnownAnswers) {
    const std::string abc = "abc";
    const auto* p = reinterpret_cast<const std::uint8_t*>(abc.data());
    EXPECT_EQ(hex(sha256({p, abc.size()})),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231 test case 2.
    const std::string key = "Jefe";
    const std::string msg = "what do ya want for nothing?";
    auto mac = hmac_sha256({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()},
                           {reinterpret_cast<const std::uint8_t*>(msg.data()), msg.size()});
    EXPECT_EQ(hex(mac), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // RFC 4231 test case 6: a key longer than the block.
    const Bytes long_key(131, 0xaa);
    // HMAC first hashes a key longer than SHA-256's 64-byte block; the 131 bytes here take that
    // path, while the 4-byte key above is padded with zeros.
    const std::string msg6 = "Test Using Larger Than Block-Size Key - Hash Key First";
    auto mac6 =
        hmac_sha256(long_key, {reinterpret_cast<const std::uint8_t*>(msg6.data()), msg6.size()});
    EXPECT_EQ(hex(mac6), "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

}  // namespace
}  // namespace orvane::server::auth
