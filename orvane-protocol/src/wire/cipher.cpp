// AES-128/CFB8 over OpenSSL's EVP interface; the context keeps the shift
// register between calls.
#include <openssl/evp.h>

#include <climits>
#include <cstdlib>

#include "orvane/protocol/codec.hpp"

namespace orvane::protocol {

namespace {

EVP_CIPHER_CTX* make_ctx(const AesKey& key, const AesKey& iv, bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Only allocation can fail here, which is fatal everywhere in the process.
    if (ctx == nullptr) std::abort();
    if (EVP_CipherInit_ex(ctx, EVP_aes_128_cfb8(), nullptr, key.data(), iv.data(),
                          encrypt ? 1 : 0) != 1)
        std::abort();
    return ctx;
}

}  // namespace

void Cfb8Cipher::Free::operator()(evp_cipher_ctx_st* ctx) const {
    EVP_CIPHER_CTX_free(ctx);
}

Cfb8Cipher::~Cfb8Cipher() = default;

Cfb8Cipher Cfb8Cipher::encryptor(const AesKey& key, const AesKey& iv) {
    return Cfb8Cipher(std::unique_ptr<evp_cipher_ctx_st, Free>(make_ctx(key, iv, true)));
}

Cfb8Cipher Cfb8Cipher::decryptor(const AesKey& key, const AesKey& iv) {
    return Cfb8Cipher(std::unique_ptr<evp_cipher_ctx_st, Free>(make_ctx(key, iv, false)));
}

void Cfb8Cipher::apply(std::uint8_t* data, std::size_t len) {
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
