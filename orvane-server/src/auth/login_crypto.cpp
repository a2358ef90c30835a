// The online encryption login below protocol 778.
#include "orvane/server/auth/login_crypto.hpp"

#include <openssl/crypto.h>

#include <fmt/format.h>

#include <algorithm>

#include "login_steps.hpp"
#include "orvane/common/log.hpp"
#include "orvane/protocol/multiversion/translator.hpp"
#include "orvane/server/blocking.hpp"
#include "orvane/server/network/timeout.hpp"
#include "orvane/server/network/write.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "texts.hpp"

namespace orvane::server::auth {

using namespace types::versions;

namespace {

// Runs the RSA-based login: it sends a public key and a random verify token, reads the client's
// encrypted shared secret and proof, and decrypts on the blocking pool. The stream is encrypted
// with that secret before the session service is asked about the player. The proof is either the
// token encrypted back or a salt signed with the player's profile key, and
// decrypt_encryption_answer handles both. Size checks come before any RSA work, so a malformed
// answer is refused without taking a queue permit.
constexpr common::log::Logger logger{"orvane_server"};

using steps::refuse;
using steps::refuse_with;
using steps::text;

// Expired or oversized: the refusal; checked before the request and again for a signed salt.
std::optional<LoginRefused> profile_key_refusal(const ProfilePublicKey& key, bool english) {
    // A clock set before 1970 counts as 0, so the comparison below stays within non-negative
    // times.
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::int64_t now = now_ms < 0 ? 0 : static_cast<std::int64_t>(now_ms);
    // Zero or a negative expiry is refused outright. A key expiring in exactly this millisecond
    // still passes, since only an earlier expiry is refused.
    if (key.expires_at_ms <= 0 || key.expires_at_ms < now)
        return refuse(texts::text("auth.key_expired"), english);
    // The limits are inclusive: a 600-byte key and a 512-byte signature pass, one byte more in
    // either is refused.
    if (key.key.size() > 600 || key.signature.size() > 512)
        return refuse(texts::text("auth.key_too_large"), english);
    return std::nullopt;
}

// Lengths are compared first because CRYPTO_memcmp reads the same count from both buffers. Its
// running time does not depend on where the bytes differ, so a wrong token reveals nothing about
// how much of it matched.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// An RSA ciphertext is as long as the modulus, so any other length is rejected before decryption.
// With a 1024-bit key both fields must be 128 bytes. A signed salt passes here with only its
// shared secret measured, as its signature belongs to the profile key and not to the server's key.
std::optional<std::string> encryption_answer_size_error(const EncryptionAnswer& answer,
                                                        std::size_t modulus_bytes) {
    if (answer.shared_secret.size() != modulus_bytes) {
        return fmt::format("shared secret is {} bytes, expected {}", answer.shared_secret.size(),
                           modulus_bytes);
    }
    if (const auto* token = std::get_if<std::vector<std::uint8_t>>(&answer.proof);
        token != nullptr && token->size() != modulus_bytes) {
        return fmt::format("verify token is {} bytes, expected {}", token->size(), modulus_bytes);
    }
    return std::nullopt;
}

// Checks the client's proof first and decrypts the shared secret only once it holds. A failed
// proof returns no secret plus the refusal text. It does blocking work and touches only its
// arguments, so it can run off the network threads.
DecryptOutcome decrypt_encryption_answer(const RsaKeyPair& key, const SessionVerifier& verifier,
                                         const EncryptionAnswer& answer,
                                         std::span<const std::uint8_t> verify_token,
                                         const std::optional<ProfilePublicKey>& profile_key,
                                         const std::optional<common::Uuid>& login_uuid,
                                         std::int32_t protocol, bool english) {
    if (const auto* token = std::get_if<std::vector<std::uint8_t>>(&answer.proof)) {
        auto plain = key.decrypt_pkcs1(*token);
        const bool match = plain && constant_time_equal(*plain, verify_token);
        // The comparison result is already stored, so the decrypted token can be wiped on both the
        // matching and the failing path.
        if (plain) OPENSSL_cleanse(plain->data(), plain->size());
        if (!match) return {std::nullopt, text(texts::text("auth.verify_failed"), english)};
        return {key.decrypt_pkcs1_implicit_reject(answer.shared_secret), {}};
    }
    const auto& salted = std::get<SignedSalt>(answer.proof);
    if (!profile_key) return {std::nullopt, text(texts::text("auth.missing_key"), english)};
    // Checked a second time because the key may have expired while the client was answering or
    // while the login waited for a permit.
    if (auto r = profile_key_refusal(*profile_key, english)) return {std::nullopt, r->text};
    // The certificate check comes before the signature check: a valid signature by a key nobody
    // vouched for would prove nothing about the player.
    if (!verifier.verify_profile_public_key(protocol, login_uuid, *profile_key)) {
        return {std::nullopt, text(texts::text("auth.bad_certificate"), english)};
    }
    // The signed message is the verify token followed by the salt as eight big-endian bytes. With
    // a 4-byte token that makes 12 bytes; a salt of 258 adds 0,0,0,0,0,0,1,2. The cast to unsigned
    // keeps the bits of a negative salt, so -1 adds eight 255 bytes.
    std::vector<std::uint8_t> signed_data(verify_token.begin(), verify_token.end());
    const auto salt = static_cast<std::uint64_t>(salted.salt);
    for (int shift = 56; shift >= 0; shift -= 8)
        signed_data.push_back(static_cast<std::uint8_t>(salt >> shift));
    if (!verify_pkcs1v15_sha256_der(profile_key->key, signed_data, salted.signature)) {
        return {std::nullopt, text(texts::text("auth.bad_signature"), english)};
    }
    return {key.decrypt_pkcs1_implicit_reject(answer.shared_secret), {}};
}

// Stream and random source failures return as the Result's error; a login turned down is a normal
// outcome holding LoginRefused. A successful outcome holds the profile from the session service.
asio::awaitable<common::Result<OnlineLoginOutcome>> run_online_login(OnlineLogin login) {
    using network::RaceEnd;
    const bool en = login.english;

    // A presented profile key must be current and within bounds.
    if (login.profile_key) {
        if (auto r = profile_key_refusal(*login.profile_key, en))
            co_return OnlineLoginOutcome(std::move(*r));
    }

    // The verify token.
    std::vector<std::uint8_t> token(4);
    if (auto ok = RsaOsRng().fill(token); !ok) co_return std::unexpected(std::move(ok.error()));

    // The login packets in the client's form.
    const protocol::multiversion::VersionTranslator codecs(login.protocol);

    // The request, with the empty server id.
    {
        const protocol::RawPacket request = codecs.encode_encryption_request(
            "", login.key.public_key_der(), token, login.verifier.should_authenticate());
        auto written = co_await network::write_raw_with_timeout(kLoginWriteTimeout, login.stream,
                                                                request.id, request.payload);
        if (!written) co_return std::unexpected(std::move(written.error()));
    }

    // The client's answer, within the encryption step's time.
    const auto wait = [&] {
        // The smaller of the step's limit and what is left of the whole login, worked out anew for
        // the read and for the permit wait.
        return std::min(login.encryption_step, network::time_left(login.deadline));
    };
    EncryptionAnswer answer;
    {
        auto read = login.stream.read_raw_packet();
        auto raced = co_await network::race_shutdown(wait(), login.shutdown, std::move(read));
        if (raced.end == RaceEnd::shutdown)
            co_return OnlineLoginOutcome(refuse(texts::text("auth.shutting_down"), en));
        if (raced.end == RaceEnd::timed_out)
            co_return OnlineLoginOutcome(refuse(texts::text("auth.timed_out"), en));
        auto& raw = *raced.value;
        if (!raw) co_return std::unexpected(raw.error().to_error());
        auto response = codecs.decode_encryption_response_full(raw->id, raw->payload);
        if (!response)
            co_return OnlineLoginOutcome(refuse_with(texts::text("auth.invalid_response"), en,
                                                     response.error().to_string()));
        answer.shared_secret = std::move(response->shared_secret);
        // Exactly one kind of proof is carried over, and the alternative held by answer.proof
        // later selects the path in decryption.
        if (auto* token_answer =
                std::get_if<protocol::multiversion::VerifyToken>(&response->challenge)) {
            answer.proof = std::move(token_answer->token);
        } else {
            auto& salt = std::get<protocol::multiversion::SignedSalt>(response->challenge);
            answer.proof = SignedSalt{salt.salt, std::move(salt.signature)};
        }
    }
    const auto modulus = RsaVerifyKey::from_der(login.key.public_key_der());
    // Rounds bits up to whole bytes: 1024 bits gives 1031 / 8 = 128, and 1025 bits would give 129.
    // If the key cannot be parsed, 128 is assumed.
    const std::size_t modulus_bytes =
        modulus ? static_cast<std::size_t>((modulus->bits() + 7) / 8) : 128;
    if (auto bad = encryption_answer_size_error(answer, modulus_bytes)) {
        co_return OnlineLoginOutcome(refuse_with(texts::text("auth.invalid_response"), en, *bad));
    }

    // One of the authentication queue's permits bounds the RSA work in flight.
    auto permit = co_await steps::acquire_auth_permit(login.auth_queue, login.shutdown, wait(), en);
    if (!permit) co_return OnlineLoginOutcome(std::move(permit.error()));

    // Decryption on the blocking pool, on a copy of the key that the job owns.
    DecryptOutcome decrypted;
    {
        // Noted before answer is moved into the job, because the failure message below still
        // depends on the kind of proof.
        const bool salted = std::holds_alternative<SignedSalt>(answer.proof);
        // Key, token, profile key and UUID are copied and the answer is moved in, but the verifier
        // goes in as a pointer and must therefore stay alive until the job ends.
        auto job = [key = login.key, verifier = &login.verifier, answer = std::move(answer), token,
                    profile_key = login.profile_key, uuid = login.login_uuid,
                    protocol = login.protocol, en] {
            return decrypt_encryption_answer(key, *verifier, answer, token, profile_key, uuid,
                                             protocol, en);
        };
        std::exception_ptr failure;
        try {
            decrypted = co_await run_blocking(std::move(job));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The client only learns that verification failed; the operator learns why.
            logger.error("online login decryption job failed",
                         {{"player", login.login_name}, {"error", exception_text(failure)}});
            co_return OnlineLoginOutcome(refuse(
                salted ? texts::text("auth.bad_signature") : texts::text("auth.verify_failed"),
                en));
        }
    }
    // Released before the session check, so the permit covers the RSA work and not the wait on a
    // remote service.
    permit->release();
    if (!decrypted.secret) co_return OnlineLoginOutcome(LoginRefused{decrypted.refusal});

    // Encryption on from here, both directions.
    std::array<std::uint8_t, 16> secret = *decrypted.secret;
    OPENSSL_cleanse(decrypted.secret->data(), decrypted.secret->size());
    // Comes before the session check because the client switches to encryption right after its
    // answer, so later packets in either direction must use the shared secret.
    login.stream.enable_encryption(secret);

    // The server-id hash; the login's copy of the secret is wiped at once.
    std::string server_hash = mojang_server_hash({}, secret, login.key.public_key_der());
    OPENSSL_cleanse(secret.data(), secret.size());

    // The session check, bounded on its own.
    steps::SessionCheck check{.verifier = login.verifier,
                              .shutdown = login.shutdown,
                              .login_name = login.login_name,
                              .server_hash = std::move(server_hash),
                              .client_ip = login.client_ip,
                              .english = en,
                              .failure_record = "online session verification failed"};
    auto verified = co_await steps::check_session(std::move(check));
    if (!verified) co_return OnlineLoginOutcome(std::move(verified.error()));
    types::GameProfile profile = std::move(*verified);

    // A protocol-760 key was signed for one UUID: it must be the verified one.
    if (login.protocol == v1_19_1 && login.profile_key &&
        (!login.login_uuid || *login.login_uuid != profile.id)) {
        // A login that presented a key but no UUID ends here too, as there is nothing to compare
        // with the verified profile.
        co_return OnlineLoginOutcome(refuse(texts::text("auth.uuid_mismatch"), en));
    }
    co_return OnlineLoginOutcome(std::move(profile));
}

}  // namespace orvane::server::auth
