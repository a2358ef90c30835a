// The key exchange's primitives against the vectors of their standards
// (SHA-256, HMAC, HKDF, X25519) and the 44-byte public-key form.
#include <string>

#include "orvane/protocol/multiversion/session_crypto.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {
using namespace session_crypto;
namespace {

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(SessionCrypto, Sha256AndHmacVectors) {
    EXPECT_EQ(hex_of(sha256({})),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex_of(sha256(text("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex_of(sha256(text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 55 bytes pad into one block, 56 into two: both still hash as the standard says.
    EXPECT_NE(sha256(Bytes(55, 'a')), sha256(Bytes(56, 'a')));
    EXPECT_EQ(hex_of(hmac_sha256(Bytes(20, 0x0b), text("Hi There"))),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(hex_of(hmac_sha256(text("Jefe"), text("what do ya want for nothing?"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    const Bytes long_key(131, 0xaa);
    EXPECT_EQ(hex_of(hmac_sha256(long_key,
                                 text("Test Using Larger Than Block-Size Key - Hash Key First"))),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    // A key past the block size stands for its digest.
    const Bytes k65(65, 0x42);
    const Bytes32 d = sha256(k65);
    EXPECT_EQ(hmac_sha256(k65, text("DizEraz")), hmac_sha256(d, text("DizEraz")));
}

TEST(SessionCrypto, HkdfVectors) {
    const Bytes ikm(22, 0x0b);
    const Bytes salt = unhex("000102030405060708090a0b0c");
    const Bytes info = unhex("f0f1f2f3f4f5f6f7f8f9");
    const Bytes32 prk = hkdf_sha256_extract(salt, ikm);
    EXPECT_EQ(hex_of(prk), "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5");
    EXPECT_EQ(hex_of(hkdf_sha256_expand<32>(prk, info)),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
    const auto short_key = hkdf_sha256_expand<16>(prk, info);
    EXPECT_EQ(hex_of(short_key), "3cb25f25faacd57a90434f64d0362f2a");
    // An empty salt is 32 zero bytes.
    EXPECT_EQ(hkdf_sha256_extract({}, ikm), hkdf_sha256_extract(Bytes(32, 0), ikm));
    EXPECT_EQ(hex_of(hkdf_sha256_extract({}, ikm)),
              "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04");
}

TEST(SessionCrypto, X25519Vectors) {
    EXPECT_EQ(
        hex_of(*x25519(b32("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"),
                       b32("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"))),
        "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
    // The iterated vector: k and u start at the basepoint.
    Bytes32 k{}, u{};
    k[0] = u[0] = 9;
    for (int i = 1; i <= 1000; ++i) {
        const Bytes32 next = *x25519(k, u);
        u = k;
        k = next;
        if (i == 1) {
            EXPECT_EQ(hex_of(k),
                      "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
        }
    }
    EXPECT_EQ(hex_of(k), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
    // Both ends of the exchange of the standard.
    const Bytes32 alice = b32("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const Bytes32 bob = b32("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    EXPECT_EQ(hex_of(x25519_public_key(alice)),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(x25519(alice, x25519_public_key(bob)), x25519(bob, x25519_public_key(alice)));
    EXPECT_EQ(hex_of(*x25519(alice, x25519_public_key(bob))),
              "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    // A zero u gives nothing; the top bit of u and the clamped scalar bits do not count.
    EXPECT_EQ(x25519(alice, Bytes32{}), std::nullopt);
    Bytes32 top = x25519_public_key(bob);
    top[31] |= 0x80;
    EXPECT_EQ(x25519(alice, top), x25519(alice, x25519_public_key(bob)));
    Bytes32 unclamped = alice;
    unclamped[0] |= 7;
    unclamped[31] = static_cast<std::uint8_t>((unclamped[31] | 0x80) & ~0x40);
    EXPECT_EQ(x25519(unclamped, x25519_public_key(bob)), x25519(alice, x25519_public_key(bob)));
}

TEST(SessionCrypto, SpkiForm) {
    const Bytes32 key =
        x25519_public_key(b32("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    const Spki spki = encode_x25519_spki(key);
    EXPECT_EQ(hex_of(spki).substr(0, 24), "302a300506032b656e032100");
    EXPECT_EQ(*decode_x25519_spki(spki), key);
    const auto error = [](const Bytes& b) {
        auto r = decode_x25519_spki(b);
        return r ? std::string("ok") : r.error().to_string();
    };
    const Bytes good(spki.begin(), spki.end());
    EXPECT_EQ(error(Bytes(good.begin(), good.end() - 1)),
              "invalid frame: invalid X.509 X25519 SubjectPublicKeyInfo (len=43)");
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_EQ(error(longer), "invalid frame: invalid X.509 X25519 SubjectPublicKeyInfo (len=45)");
    Bytes ed25519 = good;
    ed25519[8] = 0x70;  // 1.3.101.112
    EXPECT_EQ(error(ed25519), "invalid frame: invalid X.509 X25519 SubjectPublicKeyInfo (len=44)");
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
