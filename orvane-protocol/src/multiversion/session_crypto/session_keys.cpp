// Session keys of the newest login, built on the primitives.
#include "orvane/protocol/multiversion/session_keys.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <algorithm>

namespace orvane::protocol::multiversion::session_crypto {

namespace {

// Stands between neighbouring fields in the integrity transcript and in the key authentication
// input, so both peers must place it identically or their MACs differ.
constexpr std::uint8_t kSeparator = 0x2B;  // '+'

// Appends the low `bytes` bytes of v, highest first: 0x30A with bytes = 4 gives 00 00 03 0A. A
// width above 8 would shift a 64-bit value by 64 or more, which is undefined.
void put_be(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put(std::vector<std::uint8_t>& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

template <std::size_t N>
void put(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& a) {
    out.insert(out.end(), a.begin(), a.end());
}

Input bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The HKDF info is the label followed directly by the context. Nothing is inserted between them,
// so each label brings its own closing semicolon, as in "a_to_b;" + "a=S;b=C;protocol=5".
template <std::size_t N>
std::array<std::uint8_t, N> expand(const Bytes32& prk, std::string_view label,
                                   std::string_view context) {
    std::string info;
    info.reserve(label.size() + context.size());
    info.append(label).append(context);
    return hkdf_sha256_expand<N>(prk, bytes_of(info));
}

// Escapes quotes and backslashes only, so a"b comes out as "a\"b". Control characters pass through
// unchanged.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

}  // namespace

std::string SessionCommonInfo::debug_string() const {
    return fmt::format(
        "SessionCommonInfo {{ protocol_version: {}, salt: {}, authentication_requested: {} }}",
        protocol_version, salt, authentication_requested);
}

// The public half is computed from the private bytes rather than accepted as an argument, so the
// two halves of a pair built here belong together.
X25519KeyPair X25519KeyPair::from_private_bytes(const Bytes32& private_bytes) {
    X25519KeyPair pair;
    pair.private_key_ = private_bytes;
    pair.public_spki_ = encode_x25519_spki(x25519_public_key(private_bytes));
    return pair;
}

// Moving a std::array copies its bytes, so the source would still hold the private key. Wiping it
// leaves one live copy; the public part of the source stays readable.
X25519KeyPair::X25519KeyPair(X25519KeyPair&& other) noexcept
    : private_key_(other.private_key_), public_spki_(other.public_spki_) {
    OPENSSL_cleanse(other.private_key_.data(), other.private_key_.size());
}

// A plain memset on a dying object may be removed by the optimizer; OPENSSL_cleanse is not.
X25519KeyPair::~X25519KeyPair() {
    OPENSSL_cleanse(private_key_.data(), private_key_.size());
}

// Repeats what Java does with Arrays.hashCode(byte[]) as the seed of java.util.Random: the digest
// shrinks to 32 bits, and eight nextInt draws fill two 16-byte IVs. Both peers must match this
// arithmetic bit for bit, so an empty digest still gives a defined result, with h = 1.
IvPair IvPair::from_integrity_digest(Input digest) {
    std::uint32_t h = 1;  // wrapping arithmetic of Java's int
    // Java bytes are signed, hence the sign extension: a digest holding only FF gives 31 * 1 - 1 =
    // 30, not 286.
    for (const std::uint8_t b : digest)
        h = 31u * h +
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(b)));
    constexpr std::uint64_t kMultiplier = 0x5DEECE66DULL;
    constexpr std::uint64_t kMask = (1ULL << 48) - 1;
    // Widens like a Java int to long: h = 0x80000000 becomes 0xFFFFFFFF80000000, which sets bits
    // 32 to 47 of the masked state.
    const auto seed64 =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(h)));
    std::uint64_t state = (seed64 ^ kMultiplier) & kMask;
    IvPair out;
    for (int i = 0; i < 8; ++i) {
        // The product may overflow 64 bits without harm, since unsigned wrapping keeps the low 48
        // bits that the mask selects.
        state = (state * kMultiplier + 0xB) & kMask;
        // A 48-bit state shifted by 16 leaves exactly 32 bits, so the cast drops nothing.
        const auto value = static_cast<std::uint32_t>(state >> 16);
        // Draws 0 to 3 fill the first IV and 4 to 7 the second, low byte first: byte 2 of draw 5
        // lands at index 6 of b_to_a_iv.
        auto& iv = i < 4 ? out.a_to_b_iv : out.b_to_a_iv;
        for (int j = 0; j < 4; ++j)
            iv[static_cast<std::size_t>((i % 4) * 4 + j)] =
                static_cast<std::uint8_t>(value >> (8 * j));
    }
    return out;
}

// Runs X25519, then HKDF extract, then four expands. Names and keys are filed by role, not by
// local and peer, so the two ends reach equal keys when they agree on names, version, salt and
// suffix. A malformed peer key or an all-zero shared secret returns an error before any key
// exists.
ProtocolResult<SessionKeys> SessionKeys::derive(bool local_is_client,
                                                const X25519KeyPair& local_key_pair,
                                                std::string_view local_name, Input peer_spki,
                                                std::string_view peer_name,
                                                const SessionCommonInfo& common_info,
                                                const SaltSuffix& salt_suffix) {
    auto peer_key = decode_x25519_spki(peer_spki);
    if (!peer_key) return std::unexpected(std::move(peer_key.error()));
    auto shared = x25519(local_key_pair.private_key(), *peer_key);
    if (!shared) {
        return fail(ProtocolError::InvalidFrame{
            "X25519 key agreement produced all-zero low-order shared secret"});
    }

    SessionKeys keys;
    keys.common_info = common_info;
    // Encoded again from the decoded key, so the MAC inputs hold this encoder's form and not the
    // bytes as received.
    const Spki peer = encode_x25519_spki(*peer_key);
    if (local_is_client) {
        keys.server_name = std::string(peer_name);
        keys.server_spki = peer;
        keys.client_name = std::string(local_name);
        keys.client_spki = local_key_pair.public_spki();
    } else {
        keys.server_name = std::string(local_name);
        keys.server_spki = local_key_pair.public_spki();
        keys.client_name = std::string(peer_name);
        keys.client_spki = peer;
    }

    // The salt number takes the first 8 bytes in big-endian order (1 puts 01 at index 7) and the
    // suffix starts at index 8, where 24 bytes remain for it.
    std::array<std::uint8_t, 32> salt{};
    for (int i = 0; i < 8; ++i)
        salt[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(common_info.salt) >> (56 - 8 * i));
    std::copy(salt_suffix.begin(), salt_suffix.end(), salt.begin() + 8);
    Bytes32 prk = hkdf_sha256_extract(salt, *shared);
    // Only the extracted key is needed from here on, so the shared secret is wiped at once.
    OPENSSL_cleanse(shared->data(), shared->size());

    // "a" is the server and "b" the client. The version goes into the stream context alone; the
    // two MAC keys are expanded from the names without it.
    const std::string stream_context = fmt::format("a={};b={};protocol={}", keys.server_name,
                                                   keys.client_name, common_info.protocol_version);
    const std::string auth_context = fmt::format("a={};b={}", keys.server_name, keys.client_name);
    // All four expansions share one extracted key, so the differing labels are what keep their
    // outputs apart.
    keys.stream_a_to_b = expand<16>(prk, "a_to_b;", stream_context);
    keys.stream_b_to_a = expand<16>(prk, "b_to_a;", stream_context);
    keys.auth_signature = expand<32>(prk, "authenticate;", auth_context);
    keys.integrity_signature = expand<32>(prk, "verify;", auth_context);
    OPENSSL_cleanse(prk.data(), prk.size());
    return keys;
}

// The key arrays are copied, so the source is wiped afterwards. Its SPKIs and common info stay as
// they were.
SessionKeys::SessionKeys(SessionKeys&& other) noexcept
    : common_info(other.common_info),
      server_name(std::move(other.server_name)),
      client_name(std::move(other.client_name)),
      stream_a_to_b(other.stream_a_to_b),
      stream_b_to_a(other.stream_b_to_a),
      auth_signature(other.auth_signature),
      integrity_signature(other.integrity_signature),
      server_spki(other.server_spki),
      client_spki(other.client_spki) {
    other.wipe();
}

SessionKeys& SessionKeys::operator=(SessionKeys&& other) noexcept {
    // Without this test a self-move would end in wipe() and zero the object's own keys.
    if (this != &other) {
        common_info = other.common_info;
        server_name = std::move(other.server_name);
        client_name = std::move(other.client_name);
        stream_a_to_b = other.stream_a_to_b;
        stream_b_to_a = other.stream_b_to_a;
        auth_signature = other.auth_signature;
        integrity_signature = other.integrity_signature;
        server_spki = other.server_spki;
        client_spki = other.client_spki;
        other.wipe();
    }
    return *this;
}

SessionKeys::~SessionKeys() {
    wipe();
}

// Covers the four derived secrets; the names and SPKIs are public values and stay.
void SessionKeys::wipe() noexcept {
    OPENSSL_cleanse(stream_a_to_b.data(), stream_a_to_b.size());
    OPENSSL_cleanse(stream_b_to_a.data(), stream_b_to_a.size());
    OPENSSL_cleanse(auth_signature.data(), auth_signature.size());
    OPENSSL_cleanse(integrity_signature.data(), integrity_signature.size());
}

std::vector<std::uint8_t> SessionKeys::integrity_transcript() const {
    std::vector<std::uint8_t> t;
    // 107 is the fixed part: 4 + 8 + 1 bytes of numbers, 6 separators and two 44-byte SPKIs.
    t.reserve(107 + server_name.size() + client_name.size());
    put_be(t, static_cast<std::uint32_t>(common_info.protocol_version), 4);
    t.push_back(kSeparator);
    put_be(t, static_cast<std::uint64_t>(common_info.salt), 8);
    t.push_back(kSeparator);
    // The flag is written as 1 or 2, so "not requested" is 2 and not 0.
    t.push_back(common_info.authentication_requested ? 0x01 : 0x02);
    t.push_back(kSeparator);
    put(t, server_name);
    t.push_back(kSeparator);
    put(t, server_spki);
    t.push_back(kSeparator);
    put(t, client_name);
    t.push_back(kSeparator);
    put(t, client_spki);
    return t;
}

Bytes32 SessionKeys::compute_integrity_digest() const {
    return hmac_sha256(integrity_signature, integrity_transcript());
}

// Collects the differences of all 32 bytes before deciding, so the running time does not show
// where the first mismatch is.
bool SessionKeys::verify_integrity_digest(const Bytes32& peer_digest) const {
    const Bytes32 own = compute_integrity_digest();
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < own.size(); ++i) diff |= own[i] ^ peer_digest[i];
    return diff == 0;
}

// The IVs depend on the whole transcript: peers that disagree on any field in it also get
// different IVs.
IvPair SessionKeys::derive_iv_pair() const {
    return IvPair::from_integrity_digest(compute_integrity_digest());
}

// Encodes the first 25 MAC bytes as 40 base-32 characters; the last 7 bytes are not used. 89 is
// two 44-byte SPKIs and one separator.
std::string SessionKeys::compute_keys_authentication_digest() const {
    std::vector<std::uint8_t> t;
    t.reserve(89);
    put(t, server_spki);
    t.push_back(kSeparator);
    put(t, client_spki);
    const Bytes32 mac = hmac_sha256(auth_signature, t);
    static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    std::string out;
    out.reserve(40);
    for (std::size_t group = 0; group < 5; ++group) {
        std::uint64_t v = 0;
        // Five bytes make 40 bits, which is exactly eight 5-bit digits, so no padding arises. The
        // group 00 00 00 00 21 has v = 33 and gives "00000011".
        for (std::size_t i = 0; i < 5; ++i) v = (v << 8) | mac[group * 5 + i];
        for (int c = 7; c >= 0; --c) out += kAlphabet[(v >> (5 * c)) & 31];
    }
    return out;
}

std::string SessionKeys::debug_string() const {
    return fmt::format(
        "SessionKeys {{ common_info: {}, server_name: {}, client_name: {}, stream_a_to_b: "
        "\"<redacted>\", stream_b_to_a: \"<redacted>\", auth_signature: \"<redacted>\", "
        "integrity_signature: \"<redacted>\" }}",
        common_info.debug_string(), quoted(server_name), quoted(client_name));
}

}  // namespace orvane::protocol::multiversion::session_crypto
