// RSA-1024 login key pair over OpenSSL 3 EVP, and the implicit-rejection
// decryption of the shared secret.
#include "orvane/server/auth/rsa_key_pair.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace orvane::server::auth {

using common::Error;
using common::Result;

namespace {

// The pending OpenSSL error text (cleared from the queue).
std::string ssl_error_text(const char* fallback) {
    // Takes the oldest queued error, usually the root cause, and drops the rest so that a later
    // failure on this thread does not report stale text. Code 0 means the queue was empty, and the
    // caller's fallback is used.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

// Frees the context on every return path, and a null one is harmless. Must not be copied, since
// both copies would free the same context.
struct PkeyCtx {
    EVP_PKEY_CTX* ctx;
    ~PkeyCtx() { EVP_PKEY_CTX_free(ctx); }
};

// OPENSSL_cleanse is used because the compiler may drop a plain memset on a buffer that is about
// to die.
void wipe(void* p, std::size_t n) {
    OPENSSL_cleanse(p, n);
}

}  // namespace

// getrandom may deliver fewer bytes than asked, so the loop continues from done until the span is
// full. An empty span succeeds without a system call. On failure the front of the span may already
// hold random bytes, so the caller must discard it.
Result<void> RsaOsRng::fill(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            // A signal arrived before any byte was written, so the same range is simply asked for
            // again.
            if (errno == EINTR) continue;
            return common::fail(std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Result<std::uint32_t> RsaOsRng::next_u32() {
    std::array<std::uint8_t, 4> b{};
    if (auto ok = fill(b); !ok) return std::unexpected(ok.error());
    std::uint32_t v = 0;
    // The bytes are taken in host order, which makes no difference for a random value.
    std::memcpy(&v, b.data(), b.size());
    return v;
}

Result<std::uint64_t> RsaOsRng::next_u64() {
    std::array<std::uint8_t, 8> b{};
    if (auto ok = fill(b); !ok) return std::unexpected(ok.error());
    std::uint64_t v = 0;
    std::memcpy(&v, b.data(), b.size());
    return v;
}

// Builds the pair in dependency order: private key, its public half as DER, a separate key object
// parsed back from that DER, then the rejection key. Each handle goes into pair as soon as it
// exists, so an early return frees it through the destructor.
Result<RsaKeyPair> RsaKeyPair::generate() {
    RsaKeyPair pair;
    {
        PkeyCtx kctx{EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)};
        // Must start as null: EVP_PKEY_generate then allocates a new key instead of writing into
        // an existing one.
        EVP_PKEY* key = nullptr;
        if (kctx.ctx == nullptr || EVP_PKEY_keygen_init(kctx.ctx) <= 0 ||
            EVP_PKEY_CTX_set_rsa_keygen_bits(kctx.ctx, 1024) <= 0 ||
            EVP_PKEY_CTX_set_rsa_keygen_primes(kctx.ctx, 2) <= 0 ||
            EVP_PKEY_generate(kctx.ctx, &key) <= 0) {
            return std::unexpected(Error(ssl_error_text("RSA key generation failed"))
                                       .context("failed to generate RSA-1024 keypair"));
        }
        pair.private_key_ = key;
    }
    // A null pointer makes i2d_PUBKEY allocate the buffer itself, which is why it is released with
    // OPENSSL_free below.
    unsigned char* der = nullptr;
    const int der_len = i2d_PUBKEY(pair.private_key_, &der);
    if (der_len <= 0 || der == nullptr) {
        return common::fail(fmt::format("failed to encode RSA public key DER: {}",
                                        ssl_error_text("i2d_PUBKEY failed")));
    }
    pair.public_key_der_.assign(der, der + der_len);
    OPENSSL_free(der);
    // d2i_PUBKEY advances the pointer it is given, so it gets a local one. The resulting key holds
    // only public numbers, and encrypt_pkcs1 works with it.
    const unsigned char* p = pair.public_key_der_.data();
    pair.public_key_ = d2i_PUBKEY(nullptr, &p, static_cast<long>(pair.public_key_der_.size()));
    if (pair.public_key_ == nullptr) {
        return common::fail(fmt::format("failed to encode RSA public key DER: {}",
                                        ssl_error_text("d2i_PUBKEY failed")));
    }
    // Without a random key the synthetic secrets could be predicted, so a failure here fails the
    // whole generation.
    if (auto ok = RsaOsRng{}.fill(pair.rejection_key_); !ok) {
        return common::fail(fmt::format("failed to generate RSA implicit-rejection PRF key: {}",
                                        ok.error().message()));
    }
    return pair;
}

// EVP_PKEY_dup gives the copy its own key objects, so each pair frees only what it owns. The
// rejection key is copied too, so both pairs give the same synthetic secret for the same
// ciphertext.
RsaKeyPair::RsaKeyPair(const RsaKeyPair& other)
    : private_key_(other.private_key_ ? EVP_PKEY_dup(other.private_key_) : nullptr),
      public_key_(other.public_key_ ? EVP_PKEY_dup(other.public_key_) : nullptr),
      public_key_der_(other.public_key_der_),
      rejection_key_(other.rejection_key_) {}

RsaKeyPair& RsaKeyPair::operator=(const RsaKeyPair& other) {
    if (this != &other) {
        // The copy is complete before the move assignment releases the old keys.
        RsaKeyPair copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Exchanging the handles for null keeps the source's destructor from freeing them a second time.
RsaKeyPair::RsaKeyPair(RsaKeyPair&& other) noexcept
    : private_key_(std::exchange(other.private_key_, nullptr)),
      public_key_(std::exchange(other.public_key_, nullptr)),
      public_key_der_(std::move(other.public_key_der_)),
      rejection_key_(other.rejection_key_) {
    // Moving an array only copies it, so the source's key bytes have to be erased by hand.
    wipe(other.rejection_key_.data(), other.rejection_key_.size());
}

RsaKeyPair& RsaKeyPair::operator=(RsaKeyPair&& other) noexcept {
    // Without this check a self-move would release the keys and then read them back as null.
    if (this != &other) {
        release();
        private_key_ = std::exchange(other.private_key_, nullptr);
        public_key_ = std::exchange(other.public_key_, nullptr);
        public_key_der_ = std::move(other.public_key_der_);
        rejection_key_ = other.rejection_key_;
        wipe(other.rejection_key_.data(), other.rejection_key_.size());
    }
    return *this;
}

RsaKeyPair::~RsaKeyPair() {
    release();
}

// Also runs on moved-from pairs, because EVP_PKEY_free accepts null. Resetting the handles makes a
// second call harmless. The DER bytes are public and are not wiped.
void RsaKeyPair::release() noexcept {
    wipe(rejection_key_.data(), rejection_key_.size());
    // Freeing an RSA key clears its private numbers before releasing them.
    EVP_PKEY_free(private_key_);
    EVP_PKEY_free(public_key_);
    private_key_ = nullptr;
    public_key_ = nullptr;
}

// Reports bad padding to the caller as an error. A caller that must not reveal the difference uses
// decrypt_pkcs1_implicit_reject instead.
Result<std::vector<std::uint8_t>> RsaKeyPair::decrypt_pkcs1(
    std::span<const std::uint8_t> ciphertext) const {
    auto failed = [](const std::string& why) {
        return common::fail(fmt::format("RSA PKCS#1 v1.5 decryption failed: {}", why));
    };
    PkeyCtx ctx{EVP_PKEY_CTX_new_from_pkey(nullptr, private_key_, nullptr)};
    if (ctx.ctx == nullptr || EVP_PKEY_decrypt_init(ctx.ctx) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.ctx, RSA_PKCS1_PADDING) <= 0) {
        return failed(ssl_error_text("setup failed"));
    }
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
    // Newer OpenSSL hides padding errors by default; this operation reports them.
    {
        // The parameter array holds only a pointer to this variable, so it must live until the set
        // call. The context must already be initialised for decryption.
        unsigned int off = 0;
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_uint(OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION, &off),
            OSSL_PARAM_construct_end()};
        EVP_PKEY_CTX_set_params(ctx.ctx, params);
    }
#endif
    // With a null output OpenSSL only reports an upper bound, which is the modulus size: 128 bytes
    // for a 1024-bit key.
    std::size_t out_len = 0;
    if (EVP_PKEY_decrypt(ctx.ctx, nullptr, &out_len, ciphertext.data(), ciphertext.size()) <= 0) {
        return failed(ssl_error_text("decryption failed"));
    }
    std::vector<std::uint8_t> out(out_len);
    if (EVP_PKEY_decrypt(ctx.ctx, out.data(), &out_len, ciphertext.data(), ciphertext.size()) <=
        0) {
        // A failed attempt may have left part of the plaintext in the buffer.
        wipe(out.data(), out.size());
        return failed(ssl_error_text("decryption failed"));
    }
    // The second call set the true length: a 16-byte secret shrinks the buffer from 128 to 16.
    out.resize(out_len);
    return out;
}

// The padding takes at least 11 bytes, so a 1024-bit key accepts at most 117 bytes of plaintext;
// longer input comes back as an error. The padding is random, so equal plaintexts give different
// ciphertexts.
Result<std::vector<std::uint8_t>> RsaKeyPair::encrypt_pkcs1(
    std::span<const std::uint8_t> plaintext) const {
    auto failed = [](const std::string& why) {
        return common::fail(fmt::format("RSA PKCS#1 v1.5 encryption failed: {}", why));
    };
    PkeyCtx ctx{EVP_PKEY_CTX_new_from_pkey(nullptr, public_key_, nullptr)};
    if (ctx.ctx == nullptr || EVP_PKEY_encrypt_init(ctx.ctx) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.ctx, RSA_PKCS1_PADDING) <= 0) {
        return failed(ssl_error_text("setup failed"));
    }
    std::size_t out_len = 0;
    if (EVP_PKEY_encrypt(ctx.ctx, nullptr, &out_len, plaintext.data(), plaintext.size()) <= 0) {
        return failed(ssl_error_text("encryption failed"));
    }
    std::vector<std::uint8_t> out(out_len);
    if (EVP_PKEY_encrypt(ctx.ctx, out.data(), &out_len, plaintext.data(), plaintext.size()) <= 0) {
        return failed(ssl_error_text("encryption failed"));
    }
    out.resize(out_len);
    return out;
}

// Depends only on the pair's key and the ciphertext, so sending the same bad ciphertext again
// yields the same secret rather than a telltale new one.
std::array<std::uint8_t, 32> RsaKeyPair::rejection_prf(
    std::span<const std::uint8_t> ciphertext) const {
    return hmac_sha256(rejection_key_, ciphertext);
}

// Returns 16 bytes in every case: the plaintext if decryption worked and gave exactly 16 bytes,
// otherwise the first 16 synthetic ones. The result does not say which it was.
std::array<std::uint8_t, 16> RsaKeyPair::decrypt_pkcs1_implicit_reject(
    std::span<const std::uint8_t> ciphertext) const {
    // The synthetic secret comes first, whatever the decryption will say.
    std::array<std::uint8_t, 32> synthetic = rejection_prf(ciphertext);

    // Decrypt into a modulus-sized buffer so its first 16 bytes can always be read.
    std::array<std::uint8_t, 512> plain{};
    // Holds the buffer's capacity going in and the plaintext length coming out.
    std::size_t plain_len = plain.size();
    bool ok = false;
    {
        PkeyCtx ctx{EVP_PKEY_CTX_new_from_pkey(nullptr, private_key_, nullptr)};
        if (ctx.ctx != nullptr && EVP_PKEY_decrypt_init(ctx.ctx) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx.ctx, RSA_PKCS1_PADDING) > 0) {
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
            unsigned int off = 0;
            OSSL_PARAM params[] = {
                OSSL_PARAM_construct_uint(OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION, &off),
                OSSL_PARAM_construct_end()};
            EVP_PKEY_CTX_set_params(ctx.ctx, params);
#endif
            ok = EVP_PKEY_decrypt(ctx.ctx, plain.data(), &plain_len, ciphertext.data(),
                                  ciphertext.size()) > 0;
        }
        // Empties the queue so that a failure here cannot surface in a later ssl_error_text call.
        ERR_clear_error();
    }
    // One flag decides; the bytes pass through a mask, never a comparison.
    const unsigned take_plain = static_cast<unsigned>(ok) & static_cast<unsigned>(plain_len == 16);
    // Subtracting from unsigned zero spreads the flag over all bits: 1 gives 0xFF and 0 gives
    // 0x00. A successful decryption of 15 bytes has flag 1 & 0 = 0, so the synthetic secret is
    // taken.
    const auto mask = static_cast<std::uint8_t>(0u - take_plain);
    std::array<std::uint8_t, 16> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>((plain[i] & mask) |
                                           (synthetic[i] & static_cast<std::uint8_t>(~mask)));
    }
    wipe(plain.data(), plain.size());
    wipe(synthetic.data(), synthetic.size());
    return out;
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, 32> out{};
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr);
    return out;
}

// Computes HMAC as two nested hashes: key xor opad in front of the hash of key xor ipad and the
// message. A key over 64 bytes is replaced by its 32-byte hash, and a shorter one is filled up
// with zeros.
std::array<std::uint8_t, 32> hmac_sha256(std::span<const std::uint8_t> key,
                                         std::span<const std::uint8_t> message) {
    constexpr std::size_t kBlock = 64;
    std::array<std::uint8_t, kBlock> key_block{};
    if (key.size() > kBlock) {
        const auto hashed = sha256(key);
        std::memcpy(key_block.data(), hashed.data(), hashed.size());
    } else if (!key.empty()) {
        // The empty case is left out because an empty span may hold a null pointer, which memcpy
        // does not allow even for zero bytes.
        std::memcpy(key_block.data(), key.data(), key.size());
    }
    std::array<std::uint8_t, kBlock> ipad{};
    std::array<std::uint8_t, kBlock> opad{};
    for (std::size_t i = 0; i < kBlock; ++i) {
        ipad[i] = static_cast<std::uint8_t>(key_block[i] ^ 0x36);
        opad[i] = static_cast<std::uint8_t>(key_block[i] ^ 0x5c);
    }
    std::vector<std::uint8_t> inner_msg(ipad.begin(), ipad.end());
    inner_msg.insert(inner_msg.end(), message.begin(), message.end());
    std::array<std::uint8_t, 32> inner = sha256(inner_msg);
    std::array<std::uint8_t, kBlock + 32> outer_msg{};
    std::memcpy(outer_msg.data(), opad.data(), kBlock);
    std::memcpy(outer_msg.data() + kBlock, inner.data(), inner.size());
    const std::array<std::uint8_t, 32> result = sha256(outer_msg);
    // Xor with a constant is reversible, so the pads, and the messages that begin with them, are
    // as secret as the key.
    wipe(inner_msg.data(), inner_msg.size());
    wipe(key_block.data(), key_block.size());
    wipe(ipad.data(), ipad.size());
    wipe(opad.data(), opad.size());
    wipe(inner.data(), inner.size());
    wipe(outer_msg.data(), outer_msg.size());
    return result;
}

}  // namespace orvane::server::auth
