// AES-128/CFB8 over OpenSSL's EVP interface. Encryption feeds each output
// byte back into the next block, so it stays on EVP's CFB8. Decryption knows
// every register state up front (the ciphertext before each byte), so it
// lays a stretch of them out as blocks and encrypts them in one ECB call,
// which AES-NI pipelines instead of waiting out one block per byte.
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "orvane/protocol/codec.hpp"

namespace orvane::protocol {

namespace {

// Output bytes per ECB call: its 16-byte blocks (4 KiB) stay in L1.
constexpr std::size_t kStretch = 256;

EVP_CIPHER_CTX* make_encrypt_ctx(const AesKey& key, const AesKey& iv) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Only allocation can fail here, which is fatal everywhere in the process.
    if (ctx == nullptr) std::abort();
    if (EVP_EncryptInit_ex(ctx, EVP_aes_128_cfb8(), nullptr, key.data(), iv.data()) != 1)
        std::abort();
    return ctx;
}

// CFB decrypts with the forward cipher; the register lives in Cfb8Cipher.
EVP_CIPHER_CTX* make_block_ctx(const AesKey& key) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) std::abort();
    if (EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1) std::abort();
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    return ctx;
}

}  // namespace

void Cfb8Cipher::Free::operator()(evp_cipher_ctx_st* ctx) const {
    EVP_CIPHER_CTX_free(ctx);
}

Cfb8Cipher::~Cfb8Cipher() = default;

Cfb8Cipher Cfb8Cipher::encryptor(const AesKey& key, const AesKey& iv) {
    return Cfb8Cipher(std::unique_ptr<evp_cipher_ctx_st, Free>(make_encrypt_ctx(key, iv)), false,
                      iv);
}

Cfb8Cipher Cfb8Cipher::decryptor(const AesKey& key, const AesKey& iv) {
    return Cfb8Cipher(std::unique_ptr<evp_cipher_ctx_st, Free>(make_block_ctx(key)), true, iv);
}

void Cfb8Cipher::decrypt(std::uint8_t* data, std::size_t len) {
    // window[i .. i+16) is the register in front of ciphertext byte i.
    alignas(64) std::uint8_t window[16 + kStretch];
    alignas(64) std::uint8_t blocks[16 * kStretch];
    while (len > 0) {
        const std::size_t n = std::min(len, kStretch);
        std::memcpy(window, reg_.data(), 16);
        std::memcpy(window + 16, data, n);
        for (std::size_t i = 0; i < n; ++i) std::memcpy(blocks + 16 * i, window + i, 16);
        int out_len = 0;
        if (EVP_EncryptUpdate(ctx_.get(), blocks, &out_len, blocks, static_cast<int>(16 * n)) != 1)
            std::abort();
        for (std::size_t i = 0; i < n; ++i) data[i] ^= blocks[16 * i];
        std::memcpy(reg_.data(), window + n, 16);
        data += n;
        len -= n;
    }
}

void Cfb8Cipher::apply(std::uint8_t* data, std::size_t len) {
    if (decrypt_) {
        decrypt(data, len);
        return;
    }
    while (len > 0) {
        const int chunk =
            len > static_cast<std::size_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(len);
        int out_len = 0;
        // CFB8 is a stream mode: output length equals input length, in place is allowed.
        if (EVP_CipherUpdate(ctx_.get(), data, &out_len, data, chunk) != 1) std::abort();
        data += chunk;
        len -= static_cast<std::size_t>(chunk);
    }
}

void encrypt_in_place(PacketCodec& codec, std::span<std::uint8_t> bytes) {
    if (codec.encryptor && !bytes.empty()) codec.encryptor->apply(bytes);
}

void decrypt_in_place(PacketCodec& codec, std::span<std::uint8_t> bytes) {
    if (codec.decryptor && !bytes.empty()) codec.decryptor->apply(bytes);
}

void enable_encryption_with_keys(PacketCodec& codec, const AesKey& out_key, const AesKey& out_iv,
                                 const AesKey& in_key, const AesKey& in_iv) {
    codec.encryptor = Cfb8Cipher::encryptor(out_key, out_iv);
    codec.decryptor = Cfb8Cipher::decryptor(in_key, in_iv);
}

void enable_encryption(PacketCodec& codec, const AesKey& secret) {
    enable_encryption_with_keys(codec, secret, secret, secret, secret);
}

void enable_inbound_encryption(PacketCodec& codec, const AesKey& key, const AesKey& iv) {
    codec.decryptor = Cfb8Cipher::decryptor(key, iv);
}

void enable_outbound_encryption(PacketCodec& codec, const AesKey& key, const AesKey& iv) {
    codec.encryptor = Cfb8Cipher::encryptor(key, iv);
}

}  // namespace orvane::protocol
