// The cryptography of session verification: the server-id hash, Base64
// decoding, RSA public keys from DER, PKCS#1 v1.5 signature checks and the
// profile-public-key check against the session service's signing keys.
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <string>

#include "orvane/server/auth/session.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server::auth {

using namespace types::versions;

namespace {

// OpenSSL objects must go back through their own free functions, so unique_ptr needs these
// deleters instead of delete.
struct PkeyDeleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Size limits in bytes, applied before any parsing or RSA work. A 4096-bit RSA signature is
// exactly 512 bytes long.
constexpr std::size_t kMaxKeyDer = 600;
constexpr std::size_t kMaxSignature = 512;

// Writes one unbroken line; verify_profile_public_key does the wrapping. The reserved size is
// exact: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
std::string base64_encode(std::span<const std::uint8_t> in) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte gives two characters and "==", two give three and "=". The missing bits
    // are zero: "M" becomes "TQ==" and "Ma" becomes "TWE=".
    const std::size_t rest = in.size() - i;
    if (rest > 0) {
        std::uint32_t v = std::uint32_t{in[i]} << 16;
        if (rest == 2) v |= std::uint32_t{in[i + 1]} << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The session service's signing keys, DER SubjectPublicKeyInfo in Base64.
constexpr std::string_view kCertificateKeyTexts[] = {
    "MIICIjANBgkqhkiG9w0BAQEFAAOCAg8AMIICCgKCAgEAylB4B6m5lz7jwrcFz6Fd/fnfUhcvlxsTSn5kIK/"
    "2aGG1C3kMy4VjhwlxF6BFUSnfxh"
    "NswPjh3ZitkBxEAFY25uzkJFRwHwVA9mdwjashXILtR6OqdLXXFVyUPIURLOSWqGNBtb08EN5fMnG8iFLgEJIBMxs9BvF3"
    "s3/FhuHyPKiVTZm"
    "XY0WY4ZyYqvoKR+XjaTRPPvBsDa4WI2u1zxXMeHlodT3lnCzVvyOYBLXL6CJgByuOxccJ8hnXfF9yY4F0aeL080Jz/"
    "3+EBNG8RO4ByhtBf4Ny"
    "8NQ6stWsjfeUIvH7bU/4zCYcYOq4WrInXHqS8qruDmIl7P5XXGcabuzQstPf/h2CRAUpP/"
    "PlHXcMlvewjmGU6MfDK+lifScNYwjPxRo4nKTGF"
    "Zf/0aqHCh/EAsQyLKrOIYRE0lDG3bzBh8ogIMLAugsAfBb6M3mqCqKaTMAf/"
    "VAjh5FFJnjS+7bE+bZEV0qwax1CEoPPJL1fIQjOS8zj086gjp"
    "GRCtSy9+bTPTfTR/SJ+VUB5G2IeCItkNHpJX2ygojFZ9n5Fnj7R9ZnOM+L8nyIjPu3aePvtcrXlyLhH/"
    "hvOfIOjPxOlqW+O5QwSFP4OEcyLAU"
    "gDdUgyW36Z5mB285uKW/ighzZsOTevVUG2QwDItObIV6i8RCxFbN2oDHyPaO5j1tTaBNyVt8CAwEAAQ==",
};

}  // namespace

// Copies of a RsaVerifyKey share one Key through key_, and the OpenSSL key is freed with the last
// of them.
struct RsaVerifyKey::Key {
    std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey;
};

// Returns nullopt for empty, oversized or malformed input, for trailing bytes and for keys that
// are not RSA. The limit of 1 MiB also keeps the cast to long within range.
std::optional<RsaVerifyKey> RsaVerifyKey::from_der(std::span<const std::uint8_t> der) {
    if (der.empty() || der.size() > 1u << 20) return std::nullopt;
    const unsigned char* p = der.data();
    // On success p is moved just past the parsed structure, which is what makes the check for
    // trailing bytes below possible.
    EVP_PKEY* raw = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
    if (raw == nullptr) return std::nullopt;
    // Takes ownership before the next check, so that a rejected key is freed as well.
    std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(raw);
    // Exactly one structure, and an RSA one.
    if (p != der.data() + der.size() || EVP_PKEY_get_base_id(raw) != EVP_PKEY_RSA)
        return std::nullopt;
    RsaVerifyKey k;
    auto key = std::make_shared<Key>();
    key->pkey = std::move(pkey);
    k.key_ = std::move(key);
    return k;
}

int RsaVerifyKey::bits() const {
    // A default-constructed object has no key and reports 0 bits; the verify methods return false
    // for it.
    return key_ ? EVP_PKEY_get_bits(key_->pkey.get()) : 0;
}

namespace {
bool verify_with(EVP_PKEY* pkey, const EVP_MD* md, std::span<const std::uint8_t> message,
                 std::span<const std::uint8_t> signature) {
    if (pkey == nullptr || signature.empty()) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx) return false;
    // Set by the init call below and owned by ctx, so it must not be freed separately.
    EVP_PKEY_CTX* pctx = nullptr;
    if (EVP_DigestVerifyInit(ctx.get(), &pctx, md, nullptr, pkey) != 1) return false;
    if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1) return false;
    // The call can also return a negative value on error, which would count as true without the
    // comparison with 1.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}
}  // namespace

bool RsaVerifyKey::verify_sha1(std::span<const std::uint8_t> message,
                               std::span<const std::uint8_t> signature) const {
    return key_ && verify_with(key_->pkey.get(), EVP_sha1(), message, signature);
}

bool RsaVerifyKey::verify_sha256(std::span<const std::uint8_t> message,
                                 std::span<const std::uint8_t> signature) const {
    return key_ && verify_with(key_->pkey.get(), EVP_sha256(), message, signature);
}

// Hashes the three parts in this fixed order and prints the digest as a signed hexadecimal number
// without leading zeros. Both ends must use the same order and the same DER bytes, or the session
// service cannot match the login.
std::string mojang_server_hash(std::span<const std::uint8_t> server_id,
                               std::span<const std::uint8_t> shared_secret,
                               std::span<const std::uint8_t> public_key_der) {
    std::array<std::uint8_t, 20> digest{};
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    unsigned int len = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), server_id.data(), server_id.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), shared_secret.data(), shared_secret.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), public_key_der.data(), public_key_der.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &len) != 1) {
        return "0";  // SHA-1 is always available; this cannot happen in practice
    }
    // Big-endian two's complement: a set top bit means negative; write the magnitude.
    const bool negative = (digest[0] & 0x80) != 0;
    // Negates by inverting every byte and adding one, starting from the last byte. Twenty bytes of
    // FF become nineteen 00 and one 01, printed as "-1".
    if (negative) {
        unsigned carry = 1;
        for (std::size_t i = digest.size(); i-- > 0;) {
            const unsigned v = static_cast<std::uint8_t>(~digest[i]) + carry;
            digest[i] = static_cast<std::uint8_t>(v);
            // The carry survives only where the byte was 00: its inverse FF plus 1 is 0x100, which
            // stores 00 and passes on 1.
            carry = v >> 8;
        }
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 0xF];
    }
    // A digest byte 0A at the front prints as "a", not "0a". A digest of zeros only has no such
    // position and prints as "0".
    const std::size_t first = hex.find_first_not_of('0');
    std::string out = negative ? "-" : "";
    out += first == std::string::npos ? std::string("0") : hex.substr(first);
    return out;
}

// Skips ASCII white space anywhere but insists on full padding. Collects 6 bits per character in
// acc and writes three bytes after every fourth one.
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    std::size_t data = 0;  // data characters seen
    std::size_t pad = 0;
    std::size_t group = 0;  // data characters in the current group
    for (char ch : text) {
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r') continue;
        if (ch == '=') {
            // Padding is only counted here; whether the count fits is decided after the loop.
            ++pad;
            continue;
        }
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+')
            v = 62;
        else if (ch == '/')
            v = 63;
        else
            return std::unexpected(std::string("invalid base64 character"));
        // Data after a "=" is an error, so two padded texts joined together, such as "TQ==TQ==",
        // are refused.
        if (pad > 0) return std::unexpected(std::string("invalid base64 padding"));
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        ++data;
        if (++group == 4) {
            out.push_back(static_cast<std::uint8_t>(acc >> 16));
            out.push_back(static_cast<std::uint8_t>(acc >> 8));
            out.push_back(static_cast<std::uint8_t>(acc));
            acc = 0;
            group = 0;
        }
    }
    // "TQ==" passes with 2 + 2 = 4, while "TQ" without padding fails. Empty text passes and gives
    // no bytes.
    if (pad > 2 || (data + pad) % 4 != 0)
        return std::unexpected(std::string("invalid base64 length"));
    // A final group of one data character carries no whole byte.
    if (group == 1) return std::unexpected(std::string("invalid base64 length"));
    // Two characters hold 12 bits, of which the top 8 are the byte: "TQ==" gives acc 1232, and
    // 1232 >> 4 is 77, the letter M. Three characters hold 18 bits and give two bytes.
    if (group == 2) {
        out.push_back(static_cast<std::uint8_t>(acc >> 4));
    } else if (group == 3) {
        out.push_back(static_cast<std::uint8_t>(acc >> 10));
        out.push_back(static_cast<std::uint8_t>(acc >> 2));
    }
    return out;
}

// A text that does not decode or parse is left out without an error. If none were left,
// verify_profile_public_key would refuse every key.
std::vector<RsaVerifyKey> default_mojang_certificate_keys() {
    std::vector<RsaVerifyKey> keys;
    for (std::string_view text : kCertificateKeyTexts) {
        auto der = base64_decode(text);
        if (!der) continue;
        if (auto key = RsaVerifyKey::from_der(*der)) keys.push_back(std::move(*key));
    }
    return keys;
}

// The cheap size checks come first, so oversized input never reaches the DER parser. Every kind of
// failure gives the same false.
bool verify_pkcs1v15_sha256_der(std::span<const std::uint8_t> public_key_der,
                                std::span<const std::uint8_t> message,
                                std::span<const std::uint8_t> signature) {
    if (public_key_der.empty() || public_key_der.size() > kMaxKeyDer) return false;
    if (signature.empty() || signature.size() > kMaxSignature) return false;
    auto key = RsaVerifyKey::from_der(public_key_der);
    if (!key) return false;
    // Rounds the size up to whole bytes before the range check: 1023 bits count as 1024 and pass,
    // 1016 stay 1016 and fail, and 4097 become 4104 and fail.
    const int rounded = (key->bits() + 7) / 8 * 8;
    if (rounded < 1024 || rounded > 4096) return false;
    return key->verify_sha256(message, signature);
}

// Rebuilds the exact bytes the session service signed, whose layout depends on the protocol, and
// checks the signature over them with SHA-1. A single differing byte, even a line break, makes a
// genuine signature fail.
bool MojangSessionVerifier::verify_profile_public_key(std::int32_t protocol,
                                                      const std::optional<common::Uuid>& uuid,
                                                      const ProfilePublicKey& key) const {
    if (certificate_keys_.empty()) return false;
    if (key.key.empty() || key.key.size() > kMaxKeyDer) return false;
    if (key.signature.empty() || key.signature.size() > kMaxSignature) return false;
    std::vector<std::uint8_t> data;
    if (protocol == v1_19) {
        // The decimal expiry runs straight into the header with nothing between them: 1000 gives
        // "1000-----BEGIN".
        std::string text = std::to_string(key.expires_at_ms);
        text += "-----BEGIN RSA PUBLIC KEY-----\n";
        const std::string b64 = base64_encode(key.key);
        for (std::size_t i = 0; i < b64.size(); i += 76) {
            // Breaks go between lines only, because the footer brings its own leading one. 100
            // characters become a line of 76 and a line of 24.
            if (i > 0) text += '\n';
            text.append(b64, i, 76);
        }
        text += "\n-----END RSA PUBLIC KEY-----\n";
        data.assign(text.begin(), text.end());
    } else if (protocol >= v1_19_1) {
        // The layout starts with the player's UUID, so without one the signed bytes cannot be
        // rebuilt.
        if (!uuid) return false;
        data.insert(data.end(), uuid->bytes.begin(), uuid->bytes.end());
        // Written as eight bytes, highest first: 1000 becomes 00 00 00 00 00 00 03 E8. The raw DER
        // key follows directly after them.
        const auto expiry = static_cast<std::uint64_t>(key.expires_at_ms);
        for (int shift = 56; shift >= 0; shift -= 8)
            data.push_back(static_cast<std::uint8_t>(expiry >> shift));
        data.insert(data.end(), key.key.begin(), key.key.end());
    } else {
        // Earlier protocols have no signed layout here, so their keys are refused.
        return false;
    }
    // One matching key is enough, so the list can hold several signing keys at once.
    for (const auto& cert : certificate_keys_)
        if (cert.verify_sha1(data, key.signature)) return true;
    return false;
}

}  // namespace orvane::server::auth
