// The login stage of a connection: version policy, BungeeCord forwarding,
// LoginStart and the name rule, the identity (forwarded, online with
// encryption, or offline), the pre-login event, the reservation, compression
// and the login success, then the hand-off to the join.
#include "orvane/server/network/login.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <variant>

#include "orvane/common/log.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/protocol/packets/login.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/server/auth/key_exchange.hpp"
#include "orvane/server/auth/login_crypto.hpp"
#include "orvane/server/auth/session.hpp"
#include "orvane/server/network/bungee.hpp"
#include "orvane/server/network/config_phase.hpp"
#include "orvane/server/network/connection.hpp"
#include "orvane/server/network/session.hpp"
#include "orvane/server/network/timeout.hpp"
#include "orvane/server/network/version_policy.hpp"
#include "orvane/server/network/write.hpp"
#include "orvane/server/server.hpp"
#include "orvane/types/chat.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "texts.hpp"

namespace orvane::server::network {

using namespace types::versions;

namespace {

namespace pk = protocol::packets::login;
using namespace std::chrono_literals;
constexpr common::log::Logger logger{"orvane_server"};

// The bool is the form the login stages carry around: true picks the English text, false the
// Chinese one.
std::string pick(types::LocalText t, bool en) {
    return std::string(t.in(en ? types::ServerLanguage::En : types::ServerLanguage::Zh));
}

// Copies the key from the protocol layer's type into the auth layer's; a client that sent no key
// stays nullopt, so the online login can tell the two cases apart.
std::optional<auth::ProfilePublicKey> auth_profile_key(
    const std::optional<protocol::multiversion::ProfilePublicKey>& key) {
    if (!key) return std::nullopt;
    return auth::ProfilePublicKey{key->expires_at, key->public_key, key->key_signature};
}

plugin::SocketAddress socket_address(const asio::ip::tcp::endpoint& ep) {
    return plugin::SocketAddress{peer_ip(ep), ep.port()};
}

// A refusal: the client is told with a login disconnect, the connection then closes without an
// error.
struct Refused {
    // Legacy-format text: log_login_end parses it and logs it as plain text, while
    // send_login_disconnect gets it unchanged.
    std::string text;
};
using StageEnd = common::Result<std::optional<Refused>>;

// How far a login got: the name it gave, and whether the join took over.
struct LoginProgress {
    // Empty until LoginStart has been decoded, so a refusal by version policy or forwarding is
    // logged with an empty name.
    std::string name;
    // Set just before run_join_and_play is awaited; from then on an error is no longer logged as a
    // login that ended before play.
    bool joining = false;
};

// Has three kinds of result. An error closes the connection without a disconnect packet, a Refused
// asks the caller to log it and send its text, and an empty optional means nothing is left to
// send: either the join ran, or the stage that ended the login already dealt with the client.
asio::awaitable<StageEnd> login_stages(LoginStart& start, VersionTranslator& translator,
                                       LoginProgress& progress);

// A login the server ends before play is logged with why: a client too slow
// for a time-out is otherwise only seen as a closed socket.
void log_login_end(const LoginStart& start, const LoginProgress& progress,
                   std::string_view reason) {
    // The reason may carry legacy formatting, so it goes through a chat component and only its
    // plain text reaches the log.
    logger.info("a login ended before play",
                {{"peer", peer_text(start.peer)},
                 {"name", progress.name},
                 {"protocol", start.protocol},
                 {"reason", types::ChatComponent::from_legacy_str(reason).to_plain_text()}});
}

}  // namespace

// Returns the protocol the login goes on with, or a ready-made refusal text in the chosen
// language. Only protocol and playable vary per call; the policy is copied, never changed.
std::expected<std::int32_t, std::string> resolve_login_protocol_localized(
    const types::config::MultiVersionConfig& policy, std::int32_t playable, std::int32_t protocol,
    bool english) {
    const auto language = texts::language_of(english);
    types::config::MultiVersionConfig effective = policy;
    // With multi-version support off, the range collapses to 47..47, so the bounds computed for
    // the refusal text below match the single version that is accepted.
    if (!policy.enabled) effective.min_protocol = effective.max_protocol = 47;
    if (policy.enabled) {
        if (auto ok = admit_protocol(effective, playable, protocol)) return ok->protocol();
    } else if (protocol == v1_8) {
        return 47;
    }
    // Reached only when the client was turned down; both bounds serve the message alone. With the
    // policy disabled, playable is replaced by 47 as well, so the text does not advertise versions
    // the disabled policy would refuse.
    const auto lowest = lowest_playable(effective, policy.enabled ? playable : 47);
    const auto highest = highest_playable(effective, policy.enabled ? playable : 47);
    // One version is named when the range has a single entry or a bound is missing. Without a
    // highest version the configured minimum is named instead, so the message still has something
    // to show.
    if (!lowest || !highest || *lowest == *highest) {
        const ProtocolVersion only =
            highest ? *highest : ProtocolVersion::unchecked(effective.min_protocol);
        return std::unexpected(texts::text("net.unsupported_client_version_protocol")
                                   .format(language, protocol, only.name(), only.protocol()));
    }
    return std::unexpected(texts::text("net.unsupported_client_version_protocol_2")
                               .format(language, protocol, lowest->name(), highest->name(),
                                       lowest->protocol(), highest->protocol()));
}

// Same decision as the localized form, with refusals in the non-English language.
std::expected<std::int32_t, std::string> resolve_login_protocol(
    const types::config::MultiVersionConfig& policy, std::int32_t playable, std::int32_t protocol) {
    return resolve_login_protocol_localized(policy, playable, protocol, false);
}

// Derives both limits from the handshake time-out h, in seconds. The first is 3h held within 10 to
// 20: h = 1 gives 10, h = 5 gives 15, h = 10 gives 20. The second is 2h but at most 10: h = 3
// gives 6, h = 5 or more gives 10.
LoginTimes login_times(std::chrono::seconds handshake_timeout) {
    const auto h = handshake_timeout.count();
    const auto tripled = h > 20 ? 20 : 3 * h;  // clamped before it could overflow
    return LoginTimes{std::chrono::seconds(std::clamp<std::int64_t>(tripled, 10, 20)),
                      std::chrono::seconds(std::min<std::int64_t>(h > 5 ? 10 : 2 * h, 10))};
}

// Owns start, translator and progress in its own coroutine frame, because login_stages works on
// them by reference and suspends many times. What login_stages writes there is read back here: the
// name for the log, and the translator that encodes the refusal.
asio::awaitable<common::Result<void>> handle_login_and_play(LoginStart start) {
    // Until the protocol is accepted, refusals go out in the protocol-47 form every client reads.
    VersionTranslator translator(47);
    LoginProgress progress;
    auto end = co_await login_stages(start, translator, progress);
    if (!end) {
        // After the hand-off, an error belongs to the play session, so it is only passed up to
        // handle_connection.
        if (!progress.joining) log_login_end(start, progress, end.error().full());
        co_return std::unexpected(std::move(end.error()));
    }
    if (*end) {
        const std::string text = std::move((*end)->text);
        log_login_end(start, progress, text);
        // The translator is still in its protocol-47 form if the version was refused, and in the
        // client's own form for later refusals. The write comes after the log line, so a slow
        // client cannot delay it.
        co_await send_login_disconnect(start.stream, translator, text);
    }
    co_return common::Result<void>{};
}

namespace {

asio::awaitable<StageEnd> login_stages(LoginStart& start, VersionTranslator& translator,
                                       LoginProgress& progress) {
    const std::shared_ptr<ServerInner> server = start.server;
    const bool en = server->english();
    // A private copy, so the lock is released before the first co_await and a config change during
    // the login cannot mix old and new values of cfg.
    types::config::ServerConfig cfg;
    {
        auto lock = server->live_config.read();
        cfg = *lock;
    }

    // The version policy, under the playable bound, decides which protocol the login goes on with.
    auto accepted = resolve_login_protocol_localized(
        cfg.multiversion, server->playable_protocol.load(std::memory_order_acquire), start.protocol,
        en);
    if (!accepted) co_return Refused{std::move(accepted.error())};
    // From here on this is the admitted protocol, not the raw number in start.protocol; version
    // checks below must use it.
    const std::int32_t protocol = *accepted;

    // The connection's translator.
    translator = VersionTranslator::with_legacy_pvp(protocol, cfg.multiversion.legacy_pvp_1_8);
    // These fields must be set after the assignment above, which replaces the whole translator,
    // including the one the caller uses for refusals.
    translator.online_mode = cfg.network.online_mode ? 1 : 0;
    translator.view_distance = cfg.world.view_distance;
    if (protocol <= v1_16_4) start.stream.codec.max_encode_size = 2097152;

    // A server going down takes no new players.
    if (server->is_shutting_down()) co_return Refused{pick(texts::text("auth.shutting_down"), en)};

    // BungeeCord forwarding.
    std::optional<ForwardedIdentity> forwarded;
    {
        // Besides a rejection or a forwarded identity, the outcome can be neither; forwarded then
        // stays empty and the identity is settled by online_mode below.
        auto outcome =
            validate_bungeecord_login(cfg.bungeecord, start.peer, start.handshake.server_address);
        if (auto* reason = std::get_if<BungeeRejectReason>(&outcome)) {
            co_return Refused{std::string(bungee_reject_text(*reason, cfg.language))};
        }
        if (auto* id = std::get_if<ForwardedIdentity>(&outcome)) forwarded = std::move(*id);
    }

    // One deadline bounds the whole login from here.
    const LoginTimes times = login_times(start.handshake_timeout);
    // A fixed point in time, not a fresh allowance per step: whatever one step uses up is missing
    // from the next. Later waits take the smaller of their own limit and time_left(deadline).
    const auto deadline = saturating_deadline(times.deadline_after);

    // The client names itself in LoginStart; newer clients add their UUID and chat key.
    std::string login_name;
    std::optional<common::Uuid> login_uuid;
    std::optional<protocol::multiversion::ProfilePublicKey> profile_key;
    {
        auto read = start.stream.read_raw_packet();
        // With a handshake time-out of 5 s the deadline is 15 s away and this read gets 5 s; with
        // 30 s the deadline is capped at 20 s and the read gets no more than that.
        auto raced = co_await race_shutdown(
            std::min<Clock::duration>(start.handshake_timeout, time_left(deadline)), start.shutdown,
            std::move(read));
        // Unlike the status exchange, which just ends on shutdown, a player logging in is told
        // why.
        if (raced.end == RaceEnd::shutdown)
            co_return Refused{pick(texts::text("auth.shutting_down"), en)};
        if (raced.end == RaceEnd::timed_out)
            co_return Refused{pick(texts::text("net.login_timed_out"), en)};
        // Only reached when the read itself finished, so the value is present. A failed read
        // becomes an error rather than a refusal, and no disconnect is sent on that stream.
        auto& raw = *raced.value;
        if (!raw) co_return std::unexpected(raw.error().to_error());
        std::string problem;
        if (auto decoded = translator.decode_login_start_full(raw->id, raw->payload); !decoded) {
            problem = decoded.error().to_string();
        } else {
            login_name = std::move(decoded->name);
            progress.name = login_name;
            login_uuid = decoded->uuid;
            profile_key = std::move(decoded->public_key);
        }
        if (!problem.empty()) {
            co_return Refused{
                texts::text("net.invalid_login_start").format(server->config.language, problem)};
        }
        // The login is under way: its slot is no longer given to newcomers.
        if (start.guard) start.guard->settled();
    }

    // Names the game could not show are refused.
    if (!types::is_valid_player_name(login_name))
        co_return Refused{pick(texts::text("net.invalid_name"), en)};

    // The identity: forwarded by the proxy, verified online, or the offline one.
    types::GameProfile profile;
    // Starts as the TCP peer and becomes the player's address when a proxy forwarded one. The
    // event and the join use remote; start.peer stays the socket's own endpoint for logs and the
    // session checks.
    asio::ip::tcp::endpoint remote = start.peer;
    bool is_forwarded = false;
    // Tested before online_mode, so a forwarded login skips the server's own encryption and
    // session check. The UUID, properties and address come from the proxy, but the name is the one
    // from LoginStart.
    if (forwarded) {
        profile.name = login_name;
        profile.id = forwarded->uuid;
        profile.properties = std::move(forwarded->properties);
        remote = forwarded->address;
        is_forwarded = true;
    } else if (cfg.network.online_mode && protocol < v26_4) {
        // Both are dereferenced just below. Their absence is a server-side problem, so it ends as
        // an error and not as a text for the player.
        if (!server->rsa_key || !server->session_verifier) {
            co_return std::unexpected(
                common::Error("online login without a key pair or session verifier"));
        }
        auth::OnlineLogin online{start.stream,
                                 start.shutdown,
                                 *server->rsa_key,
                                 *server->session_verifier,
                                 *server->auth_queue,
                                 login_name,
                                 auth_profile_key(profile_key),
                                 login_uuid,
                                 peer_ip(start.peer),
                                 protocol,
                                 en,
                                 deadline,
                                 times.encryption_step};
        auto outcome = co_await auth::run_online_login(std::move(online));
        if (!outcome) co_return std::unexpected(std::move(outcome.error()));
        // The login ran but the player was turned down: the text travels on as an ordinary
        // refusal, apart from the errors handled above.
        if (auto* refused = std::get_if<auth::LoginRefused>(&*outcome)) {
            co_return Refused{std::move(refused->text)};
        }
        // The verified profile replaces the empty one whole, so its name may differ from
        // login_name, and it is profile.name that counts from here on.
        profile = std::move(std::get<types::GameProfile>(*outcome));
    } else if (cfg.network.online_mode) {
        // The newest clients' key exchange needs a salt constant the server does not carry.
        if (!server->session_verifier || !server->key_exchange_salt_suffix) {
            co_return std::unexpected(
                common::Error("the key-exchange login of protocol 778 and later is not available"));
        }
        // Gets the same absolute deadline and step limit as the other online login, but neither
        // the RSA key, the chat key nor the client's UUID. The salt suffix was checked above
        // because it is dereferenced here.
        auth::KeyExchangeLogin exchange{start.stream,
                                        start.shutdown,
                                        *server->session_verifier,
                                        *server->auth_queue,
                                        login_name,
                                        peer_ip(start.peer),
                                        protocol,
                                        true,  // online, verified and not forwarded
                                        en,
                                        deadline,
                                        times.encryption_step,
                                        *server->key_exchange_salt_suffix};
        auto outcome = co_await auth::run_key_exchange_login(std::move(exchange));
        if (!outcome) co_return std::unexpected(std::move(outcome.error()));
        if (auto* refused = std::get_if<auth::LoginRefused>(&*outcome)) {
            co_return Refused{std::move(refused->text)};
        }
        profile = std::move(std::get<types::GameProfile>(*outcome));
    } else {
        profile = types::GameProfile::offline(login_name);
    }

    // Pre-login event; listeners may change the profile.
    {
        // Fired after the identity is known and before the reservation, so that the reservation is
        // taken on the name and UUID the listeners leave behind.
        plugin::PlayerPreLoginEvent event;
        event.name = profile.name;
        event.properties = profile.properties;
        event.uuid = profile.id;
        event.remote_addr = socket_address(remote);
        event.bungee_forwarded = is_forwarded;
        if (server->event_bus) server->event_bus->fire(event);
        if (event.cancelled) {
            const types::ChatComponent reason = event.kick_message
                                                    ? *event.kick_message
                                                    : types::ChatComponent::from_legacy_str(
                                                          pick(texts::text("net.not_allowed"), en));
            // Sent here because the reason is a full chat component, while Refused carries only a
            // string. The empty optional returned afterwards keeps handle_login_and_play from
            // sending a second disconnect.
            const protocol::RawPacket packet = translator.encode_login_disconnect(reason);
            (void)co_await write_raw_with_timeout(kDisconnectWriteTimeout, start.stream, packet.id,
                                                  packet.payload);
            co_return std::optional<Refused>{};
        }
        // The event is the only carrier of the listeners' changes; without copying it back, the
        // join would go on with the old profile.
        profile.name = std::move(event.name);
        profile.properties = std::move(event.properties);
        profile.id = event.uuid;
    }
    // A listener may have renamed the player: the rule holds for the name that joins.
    if (!types::is_valid_player_name(profile.name)) {
        co_return Refused{pick(texts::text("net.invalid_name"), en)};
    }

    // The reservation keeps a second login of the same name or UUID out.
    auto reservation =
        auth::LoginReservation::acquire(server, profile.id, auth::ascii_lower(profile.name));
    // The failure brings its own text for the player. On success the reservation stays in this
    // frame through compression and configuration, and is then moved into the join.
    if (!reservation) co_return Refused{std::move(reservation.error())};

    // Compression.
    std::int32_t threshold = cfg.network.compression_threshold;
    // Zero is a valid threshold and still turns compression on; any negative value means off and
    // is normalised to -1 below.
    if (threshold >= 0) {
        const pk::LoginClientbound packet(pk::SetCompression{threshold});
        const protocol::Bytes payload = protocol::encode_payload(packet);
        auto write = start.stream.write_raw_packet(packet.packet_id(), payload);
        auto written = co_await with_timeout(kStageWriteTimeout, std::move(write));
        // A write that did not finish ends as an error, so no disconnect packet is put on the
        // stream behind it.
        if (!written) co_return std::unexpected(common::Error("SetCompression 写入超时"));
        if (!*written) co_return std::unexpected(written->error().to_error());
        if (protocol <= v26_3) {
            // Switched on only after SetCompression went out, since that packet itself must still
            // travel uncompressed. Clients above v26_3 leave the codec as it is here; their
            // threshold is passed on through ConfigStart.
            start.stream.codec.compression_enabled = true;
            start.stream.codec.compression_threshold = threshold;
        }
    } else {
        threshold = -1;
    }

    // Login success in the client's form.
    protocol::RawPacket login_success =
        translator.encode_login_success(profile.id, profile.name, profile.properties);

    // Hand-off to the configuration phase or straight to the join.
    ConfigSuccess recorded;
    // From 1.20.2 a configuration phase sits between login and play, so the login success is
    // written now. Older clients skip this block: their login success has not been written yet
    // when it moves into JoinStart, and recorded keeps its defaults.
    if (protocol >= v1_20_2) {
        auto written = co_await write_raw_with_timeout(kStageWriteTimeout, start.stream,
                                                       login_success.id, login_success.payload);
        if (!written) co_return std::unexpected(std::move(written.error()));
        // Replaces the pre-login frame limit that handle_connection set on the stream.
        start.stream.codec.max_frame_size = 262144;
        const auto ack_time =
            std::min<Clock::duration>(start.handshake_timeout, time_left(deadline));
        // The writes above run on their own kStageWriteTimeout and are not cut to the deadline, so
        // the time may already be used up here.
        if (ack_time <= Clock::duration::zero())
            co_return Refused{pick(texts::text("net.ack_timed_out"), en)};
        // Same floor as in connection_timeouts: a configured 2 becomes 5, and 30 stays 30.
        const auto step = std::max<std::uint64_t>(cfg.network.read_timeout_secs, 5);
        ConfigStart config{start.stream,
                           translator,
                           server,
                           start.shutdown,
                           protocol,
                           std::chrono::seconds(step),
                           ack_time,
                           protocol > v26_3 ? std::optional<std::int32_t>(threshold) : std::nullopt,
                           en};
        auto configured = co_await run_configuration_phase(std::move(config));
        if (!configured) co_return std::unexpected(std::move(configured.error()));
        // The configuration phase ended the connection with its own reason. It is logged here
        // because the empty result makes the caller skip its log line.
        if (const auto* ended = std::get_if<ConfigDisconnected>(&*configured)) {
            log_login_end(start, progress, ended->reason);
            co_return std::optional<Refused>{};
        }
        recorded = std::get<ConfigSuccess>(std::move(*configured));
    }
    const world::SocketAddress address{peer_ip(remote), remote.port()};
    // Takes over the profile, the reservation, the slot guard and the login success; none of them
    // may be used here afterwards. The stream's peer and the player's address are passed
    // separately, as they differ behind a proxy.
    JoinStart join{start.stream,
                   translator,
                   protocol,
                   std::move(profile),
                   std::move(*reservation),
                   std::move(start.guard),
                   en,
                   std::move(login_success),
                   start.peer,
                   address,
                   is_forwarded,
                   server,
                   start.shutdown,
                   std::move(recorded.brand),
                   recorded.view_distance,
                   recorded.skin_parts};
    // Must come before the await: set later, a failure inside the join would still be logged as a
    // login that ended before play.
    progress.joining = true;
    auto joined = co_await run_join_and_play(std::move(join));
    if (!joined) co_return std::unexpected(std::move(joined.error()));
    co_return std::optional<Refused>{};
}

}  // namespace

}  // namespace orvane::server::network
