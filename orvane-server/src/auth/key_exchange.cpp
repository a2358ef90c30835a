// The key-exchange login of protocol 778 and later.
#include "orvane/server/auth/key_exchange.hpp"

#include <openssl/crypto.h>

#include <memory>

#include "login_steps.hpp"
#include "orvane/common/log.hpp"
#include "orvane/protocol/multiversion/session_keys.hpp"
#include "orvane/protocol/multiversion/translator.hpp"
#include "orvane/server/blocking.hpp"
#include "orvane/server/network/timeout.hpp"
#include "orvane/server/network/write.hpp"
#include "texts.hpp"

namespace orvane::server::auth {

namespace {

namespace sc = protocol::multiversion::session_crypto;
// Runs the key-exchange login as one coroutine over the client's stream. It sends a public key and
// challenge, reads the client's key and digest, derives the session keys on the blocking pool,
// checks the digest, and only then asks the session service about the player. The stream is keyed
// last, one direction at a time. Reads and the permit wait are raced against shutdown and a time
// limit, and an early exit skips the steps after it.
constexpr common::log::Logger logger{"orvane_server"};

using steps::refuse;
using steps::refuse_with;

// Sent in the key request and also fed to the derivation, so both uses must keep the same bytes.
constexpr std::string_view kServerName = "server";

}  // namespace

// Two kinds of failure leave here: random source and stream errors come back as the Result's
// error, while a login turned down comes back as a normal outcome holding LoginRefused with text
// for the player.
asio::awaitable<common::Result<OnlineLoginOutcome>> run_key_exchange_login(KeyExchangeLogin login) {
    using network::RaceEnd;
    const bool en = login.english;
    const protocol::multiversion::VersionTranslator codecs(login.protocol);
    // Recomputed at each call, so a later step gets less time as the deadline nears. With a 10 s
    // step limit and 3 s left, the wait is 3 s.
    const auto wait = [&] {
        return std::min(login.encryption_step, network::time_left(login.deadline));
    };

    // The server's key pair and the challenge; the temporary private bytes are wiped at once.
    // Shared with the derivation job, which may outlive this frame.
    std::shared_ptr<const sc::X25519KeyPair> pair;
    std::int64_t challenge = 0;
    {
        // One draw covers both secrets: bytes 0 to 31 become the private key and bytes 32 to 39
        // the challenge.
        std::array<std::uint8_t, 40> random{};
        if (auto ok = RsaOsRng().fill(random); !ok)
            co_return std::unexpected(std::move(ok.error()));
        sc::Bytes32 secret{};
        std::copy_n(random.begin(), 32, secret.begin());
        pair = std::make_shared<const sc::X25519KeyPair>(
            sc::X25519KeyPair::from_private_bytes(secret));
        std::uint64_t v = 0;
        // Reads the eight bytes big-endian: 0,0,0,0,0,0,1,2 gives 258. A first byte of 128 or more
        // makes the signed challenge negative, which is fine because it serves as a bit pattern.
        for (std::size_t i = 32; i < 40; ++i) v = (v << 8) | random[i];
        challenge = static_cast<std::int64_t>(v);
        OPENSSL_cleanse(secret.data(), secret.size());
        OPENSSL_cleanse(random.data(), random.size());
    }

    // The key request.
    {
        const auto name = std::span(reinterpret_cast<const std::uint8_t*>(kServerName.data()),
                                    kServerName.size());
        const protocol::RawPacket request = codecs.encode_v26_4_key_request(
            challenge, name, pair->public_spki(), login.authenticated ? 1 : 0);
        auto written = co_await network::write_raw_with_timeout(kLoginWriteTimeout, login.stream,
                                                                request.id, request.payload);
        if (!written) co_return std::unexpected(std::move(written.error()));
    }

    // The client's public key and integrity digest.
    protocol::multiversion::V264KeyResponse response;
    {
        auto read = login.stream.read_raw_packet();
        auto raced = co_await network::race_shutdown(wait(), login.shutdown, std::move(read));
        if (raced.end == RaceEnd::shutdown)
            co_return OnlineLoginOutcome(refuse(texts::text("auth.shutting_down"), en));
        if (raced.end == RaceEnd::timed_out)
            co_return OnlineLoginOutcome(refuse(texts::text("auth.timed_out"), en));
        // The value is read only after shutdown and timeout are ruled out. Inside it, a failed
        // read ends the login with an error, whereas a packet that arrives but does not decode
        // becomes a refusal.
        auto& raw = *raced.value;
        if (!raw) co_return std::unexpected(raw.error().to_error());
        auto decoded = codecs.decode_v26_4_key_response(raw->id, raw->payload);
        if (!decoded)
            co_return OnlineLoginOutcome(
                refuse_with(texts::text("auth.invalid_response"), en, decoded.error().to_string()));
        response = std::move(*decoded);
    }

    // One of the authentication queue's permits bounds the derivations in flight.
    auto permit = co_await steps::acquire_auth_permit(login.auth_queue, login.shutdown, wait(), en);
    if (!permit) co_return OnlineLoginOutcome(std::move(permit.error()));

    // The derivation on the blocking pool.
    std::optional<protocol::ProtocolResult<sc::SessionKeys>> derived;
    {
        const sc::SessionCommonInfo info{login.protocol, challenge, login.authenticated};
        // The job captures its own shared_ptr to the key pair and its own name and info instead of
        // referring to this frame. The client's key is moved out of response here, so afterwards
        // only the integrity digest is used from it.
        auto job = [pair, peer = std::move(response.client_public_key), name = login.login_name,
                    info, suffix = login.salt_suffix] {
            return sc::SessionKeys::derive(false, *pair, kServerName, peer, name, info, suffix);
        };
        // The exception is parked so that the permit release and the key pair reset below run
        // whether the derivation succeeded or threw.
        std::exception_ptr failure;
        try {
            derived.emplace(co_await run_blocking(std::move(job)));
        } catch (...) {
            failure = std::current_exception();
        }
        // Given back before the session check, so a slow session service does not hold up other
        // logins waiting to derive keys.
        permit->release();
        pair.reset();
        if (failure) {
            logger.error("key exchange derivation job failed",
                         {{"player", login.login_name}, {"error", exception_text(failure)}});
            co_return OnlineLoginOutcome(refuse(texts::text("auth.internal"), en));
        }
    }
    if (!*derived)
        co_return OnlineLoginOutcome(
            refuse_with(texts::text("auth.key_exchange_failed"), en, derived->error().to_string()));
    sc::SessionKeys keys = std::move(**derived);
    derived.reset();

    // This must pass before the keys are used for anything else. A mismatch ends the login before
    // the session service is asked and before any encryption is enabled.
    if (!keys.verify_integrity_digest(response.integrity))
        co_return OnlineLoginOutcome(refuse(texts::text("auth.integrity"), en));
    const sc::IvPair ivs = keys.derive_iv_pair();

    // The session check, asked with the exchange's code instead of a server hash.
    steps::SessionCheck check{.verifier = login.verifier,
                              .shutdown = login.shutdown,
                              .login_name = login.login_name,
                              .server_hash = keys.compute_keys_authentication_digest(),
                              .client_ip = login.client_ip,
                              .english = en,
                              .failure_record = "26.4+ online session verification failed"};
    auto verified = co_await steps::check_session(std::move(check));
    if (!verified) co_return OnlineLoginOutcome(std::move(verified.error()));

    // Outbound keyed once the apply-options packet is out, inbound once the client's answer is in.
    {
        const protocol::RawPacket apply = codecs.encode_v26_4_apply_options(1);
        auto written = co_await network::write_raw_with_timeout(kLoginWriteTimeout, login.stream,
                                                                apply.id, apply.payload);
        if (!written) co_return std::unexpected(std::move(written.error()));
        // Enabled after the write, because the apply-options packet itself has to leave
        // unencrypted. Outbound uses the a-to-b key with the a-to-b IV; pairing it with the other
        // direction's IV would garble the stream.
        login.stream.enable_outbound_encryption(keys.stream_a_to_b, ivs.a_to_b_iv);
    }
    {
        auto read = login.stream.read_raw_packet();
        auto raced = co_await network::race_shutdown(wait(), login.shutdown, std::move(read));
        if (raced.end == RaceEnd::shutdown)
            co_return OnlineLoginOutcome(refuse(texts::text("auth.shutting_down"), en));
        if (raced.end == RaceEnd::timed_out)
            co_return OnlineLoginOutcome(refuse(texts::text("auth.ack_timed_out"), en));
        auto& raw = *raced.value;
        if (!raw) co_return std::unexpected(raw.error().to_error());
        if (auto ok = codecs.decode_v26_4_options_applied(raw->id, raw->payload); !ok)
            co_return OnlineLoginOutcome(
                refuse_with(texts::text("auth.invalid_ack"), en, ok.error().to_string()));
        // The client's answer was read in the clear just above, so inbound decryption starts with
        // the packet after it. Enabling it before that read would turn the answer into noise.
        login.stream.enable_inbound_encryption(keys.stream_b_to_a, ivs.b_to_a_iv);
    }
    co_return OnlineLoginOutcome(std::move(*verified));
}

}  // namespace orvane::server::auth
