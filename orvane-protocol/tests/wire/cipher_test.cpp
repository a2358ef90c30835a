// CFB8 decryption against OpenSSL's own CFB8 for many lengths and ways of
// cutting the stream into calls, and encrypt/decrypt round trips.
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "orvane/protocol/codec.hpp"

using namespace orvane::protocol;

namespace {

Bytes evp_cfb8_decrypt(const AesKey& key, const AesKey& iv, const Bytes& in) {
    // The deleter frees the context on any way out of the function.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    EXPECT_EQ(EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cfb8(), nullptr, key.data(), iv.data()), 1);
    Bytes out(in.size());
    int n = 0;
    // Empty input skips the update, and n keeps its 0, so the length check below still holds. No
    // final call is needed: CFB8 has no padding and gives one byte out for each byte in.
    if (!in.empty()) {
        EXPECT_EQ(
            EVP_DecryptUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())),
            1);
    }
    EXPECT_EQ(static_cast<std::size_t>(n), in.size());
    return out;
}

enum class Cuts { Whole, ByteByByte, Random };

// Runs the cipher over `data` in place, in calls cut as `cuts` says.
void apply_cut(Cfb8Cipher& cipher, Bytes& data, Cuts cuts, std::mt19937& rng) {
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t n = data.size() - at;
        if (cuts == Cuts::ByteByByte) n = 1;
        // The draw may be 0. Such a round calls apply with no bytes, which must not disturb the
        // state, and the loop then tries again from the same place.
        if (cuts == Cuts::Random)
            n = std::min(n, std::uniform_int_distribution<std::size_t>(0, 700)(rng));
        cipher.apply(data.data() + at, n);
        at += n;
    }
}

Bytes random_bytes(std::mt19937& rng, std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

AesKey random_key(std::mt19937& rng) {
    AesKey k{};
    for (auto& x : k) x = static_cast<std::uint8_t>(rng());
    return k;
}

}  // namespace

TEST(Cfb8DecryptTest, MatchesOpenSslForEveryLengthAndCut) {
    // The lengths sit on and beside 16, the AES block size, and 256, where an off-by-one in
    // block-wise code would show.
    const std::size_t lengths[] = {0, 1, 15, 16, 17, 255, 256, 257, 4096 + 3, 65536};
    const Cuts cuts[] = {Cuts::Whole, Cuts::ByteByByte, Cuts::Random};
    // A fixed seed gives the same keys, data and cuts in each run, so a failure can be repeated.
    std::mt19937 rng(2026);
    for (const std::size_t len : lengths) {
        for (const Cuts cut : cuts) {
            SCOPED_TRACE("length " + std::to_string(len) + " cut " +
                         std::to_string(static_cast<int>(cut)));
            const AesKey key = random_key(rng);
            const AesKey iv = random_key(rng);
            // Random bytes will do as ciphertext, since CFB8 has neither padding nor a tag that
            // could make them invalid.
            const Bytes ciphertext = random_bytes(rng, len);
            Bytes data = ciphertext;
            auto dec = Cfb8Cipher::decryptor(key, iv);
            apply_cut(dec, data, cut, rng);
            EXPECT_EQ(data, evp_cfb8_decrypt(key, iv, ciphertext));
        }
    }
}

TEST(Cfb8DecryptTest, RoundTripsWithRandomKeysAndCuts) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const AesKey key = random_key(rng);
        const AesKey iv = random_key(rng);
        const Bytes plain =
            random_bytes(rng, std::uniform_int_distribution<std::size_t>(0, 5000)(rng));
        Bytes data = plain;
        auto enc = Cfb8Cipher::encryptor(key, iv);
        apply_cut(enc, data, Cuts::Random, rng);
        // A very short text can equal its own encryption by chance, for one byte in about 1 of 256
        // cases, and an empty one does so for certain. Past 32 bytes that chance is negligible.
        if (plain.size() > 32) {
            EXPECT_NE(data, plain);
        }
        auto dec = Cfb8Cipher::decryptor(key, iv);
        // Encryption and decryption are cut independently, so the result may not depend on where
        // calls begin or end.
        apply_cut(dec, data, round % 2 == 0 ? Cuts::Random : Cuts::Whole, rng);
        EXPECT_EQ(data, plain);
    }
}

TEST(Cfb8DecryptTest, MovedDecryptorKeepsItsRegister) {
    std::mt19937 rng(11);
    const AesKey key = random_key(rng);
    const AesKey iv = random_key(rng);
    const Bytes ciphertext = random_bytes(rng, 600);
    Bytes data = ciphertext;
    auto first = Cfb8Cipher::decryptor(key, iv);
    first.apply(data.data(), 300);
    std::optional<Cfb8Cipher> moved;
    // The register holds the last 16 ciphertext bytes. If the move lost it and began again from
    // the iv, bytes 300 to 315 would come out wrong, and the rest would be right again once 16 new
    // bytes had filled it.
    moved = std::move(first);
    moved->apply(data.data() + 300, 300);
    EXPECT_EQ(data, evp_cfb8_decrypt(key, iv, ciphertext));
}
