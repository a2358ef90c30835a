// The connection task: handshake, the server-list status exchange and the
// hand-off to the login.
#include "orvane/server/network/connection.hpp"

#include <algorithm>
#include <array>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/protocol/status.hpp"
#include "orvane/server/network/timeout.hpp"
#include "orvane/server/network/translator.hpp"
#include "orvane/server/network/version_policy.hpp"
#include "orvane/server/network/write.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "texts.hpp"

namespace orvane::server::network {

using namespace types::versions;

namespace {

constexpr common::log::Logger logger{"orvane_server"};

using protocol::packets::HandshakingServerbound;
using protocol::packets::StatusClientbound;
using protocol::packets::StatusServerbound;
namespace status = protocol::packets::status;

common::Error perr(const protocol::ProtocolError& e) {
    return common::Error(e.to_string());
}

// How the task ends: quietly, or with an error logged once.
struct Quiet {};

// How long a closing connection keeps reading for the client's own close.
constexpr auto kLingerLimit = std::chrono::seconds(1);

// Closes without losing the last packets: closing a socket that still has
// unread client bytes makes the kernel answer with a reset, and the client
// then drops what it had not read yet (typically the disconnect text). So
// the sending side is shut first and client bytes are read and discarded
// until the client closes, for at most kLingerLimit.
asio::awaitable<void> close_gracefully(asio::ip::tcp::socket& socket) {
    std::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    if (!ignored) {
        auto drain = [&]() -> asio::awaitable<bool> {
            std::array<char, 4096> sink;
            for (;;) {
                auto [ec, n] = co_await socket.async_read_some(
                    asio::buffer(sink), asio::experimental::as_tuple(asio::use_awaitable));
                if (ec) co_return true;
            }
        };
        (void)co_await with_timeout(Clock::duration(kLingerLimit), drain());
    }
    socket.close(ignored);
}

}  // namespace

ConnectionTimeouts connection_timeouts(const types::config::NetworkConfig& network) {
    const std::uint64_t step = std::max<std::uint64_t>(network.read_timeout_secs, 5);
    const std::uint64_t hs =
        std::min(std::max<std::uint64_t>(network.handshake_timeout_secs, 1), step);
    // Clamp to what a duration of seconds holds; nobody waits that long anyway.
    constexpr std::uint64_t kMax = std::uint64_t{1} << 40;
    return {std::chrono::seconds(static_cast<std::int64_t>(std::min(step, kMax))),
            std::chrono::seconds(static_cast<std::int64_t>(std::min(hs, kMax)))};
}

std::string peer_text(const asio::ip::tcp::endpoint& peer) {
    const auto addr = peer.address();
    if (addr.is_v6()) return fmt::format("[{}]:{}", addr.to_string(), peer.port());
    return fmt::format("{}:{}", addr.to_string(), peer.port());
}

common::IpAddress peer_ip(const asio::ip::tcp::endpoint& peer) {
    const auto addr = peer.address();
    if (addr.is_v4()) return common::IpAddress::v4(addr.to_v4().to_bytes());
    return common::IpAddress::v6(addr.to_v6().to_bytes());
}

ActiveConnGuard::ActiveConnGuard(std::shared_ptr<ServerInner> server) : server_(std::move(server)) {
    server_->active_connections.fetch_add(1, std::memory_order_acq_rel);
}

ActiveConnGuard::~ActiveConnGuard() {
    if (server_->active_connections.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // A stored permit covers a supervisor that is just about to wait.
        server_->connections_closed->notify_one();
        server_->connections_closed->notify_waiters();
    }
}

asio::awaitable<common::Result<void>> handle_status(protocol::MinecraftStream& stream,
                                                    ServerInner& server,
                                                    async::WatchReceiver<bool>& shutdown,
                                                    const asio::ip::tcp::endpoint& peer,
                                                    std::int32_t client_protocol,
                                                    std::chrono::seconds handshake_timeout) {
    const Clock::duration hs = handshake_timeout;
    const Clock::duration doubled =
        hs > Clock::duration::max() / 2 ? Clock::duration::max() : hs * 2;
    const Clock::time_point deadline = saturating_deadline(doubled);
    auto budget = [&] { return std::min(hs, time_left(deadline)); };
    using Ok = common::Result<void>;
    auto fail = [](std::string text) {
        return Ok(std::unexpected(common::Error(std::move(text))));
    };

    // Request.
    {
        const auto d = budget();
        if (d <= Clock::duration::zero()) co_return fail("Status 请求超时");
        auto r = co_await race_shutdown(d, shutdown, stream.read_packet<StatusServerbound>());
        if (r.end == RaceEnd::shutdown) co_return Ok{};
        if (r.end == RaceEnd::timed_out) co_return fail("Status 请求超时");
        if (!*r.value) co_return std::unexpected(perr(r.value->error()));
        if (!std::holds_alternative<status::Request>(**r.value))
            co_return fail("expected Status Request packet");
    }

    ServerConfig cfg;
    {
        auto lock = server.live_config.read();
        cfg = *lock;
    }
    const ShownVersion shown = status_version_for(
        cfg.multiversion, server.playable_protocol.load(std::memory_order_acquire),
        client_protocol);

    plugin::ServerPingEvent event;
    event.motd = types::ChatComponent::from_legacy_str(cfg.network.motd);
    event.version_name = shown.name;
    event.protocol = shown.protocol;
    event.remote_addr = plugin::SocketAddress{peer_ip(peer), peer.port()};
    event.max_players = cfg.network.max_players;
    event.online_players = server.online_player_count();
    server.event_bus->fire(event);

    status::StatusResponse response;
    response.version = status::VersionInfo{event.version_name, event.protocol};
    response.players.max = event.max_players;
    response.players.online = event.online_players;
    server.players.for_each([&](const common::Uuid&, const std::shared_ptr<ConnectedPlayer>& p) {
        if (response.players.sample.size() < 12)
            response.players.sample.push_back({p->name(), p->uuid().to_string()});
    });
    response.description = std::move(event.motd);
    response.favicon = server.favicon;
    if (client_protocol >= v1_19) response.enforces_secure_chat = false;

    auto packet = StatusClientbound::from_status_response_for_protocol(response, client_protocol);
    if (!packet) co_return std::unexpected(perr(packet.error()));
    {
        const auto d = budget();
        if (d <= Clock::duration::zero()) co_return fail("Status 响应写入超时");
        auto w = co_await with_timeout(d, stream.write_packet(*packet));
        if (!w) co_return fail("Status 响应写入超时");
        if (!*w) co_return std::unexpected(perr(w->error()));
    }

    // Ping.
    std::int64_t payload = 0;
    {
        const auto d = budget();
        if (d <= Clock::duration::zero()) co_return fail("Status Ping 读取超时");
        auto r = co_await race_shutdown(d, shutdown, stream.read_packet<StatusServerbound>());
        if (r.end == RaceEnd::shutdown) co_return Ok{};
        if (r.end == RaceEnd::timed_out) co_return fail("Status Ping 读取超时");
        // A client that closes after the response (or sends garbage) is the usual end.
        if (!*r.value) co_return Ok{};
        const auto* ping = std::get_if<status::Ping>(&**r.value);
        if (!ping) co_return Ok{};
        payload = ping->payload;
    }
    {
        const auto d = budget();
        if (d <= Clock::duration::zero()) co_return fail("Status Pong 写入超时");
        const StatusClientbound pong{status::Pong{payload}};
        auto w = co_await with_timeout(d, stream.write_packet(pong));
        if (!w) co_return fail("Status Pong 写入超时");
        if (!*w) co_return std::unexpected(perr(w->error()));
    }
    co_return Ok{};
}

asio::awaitable<void> handle_connection(asio::ip::tcp::socket socket, asio::ip::tcp::endpoint peer,
                                        std::shared_ptr<ServerInner> server,
                                        std::optional<UnauthConnGuard> guard,
                                        async::OwnedPermit permit) {
    ActiveConnGuard active(server);
    const auto executor = co_await asio::this_coro::executor;
    auto shutdown = server->subscribe_shutdown();
    if (shutdown.get()) co_return;

    protocol::MinecraftStream stream{protocol::TcpTransport(std::move(socket))};
    stream.codec.max_frame_size = kPreLoginFrameLimit;
    ServerConfig cfg;
    {
        auto lock = server->live_config.read();
        cfg = *lock;
    }
    const ConnectionTimeouts timeouts = connection_timeouts(cfg.network);

    common::Result<void> outcome{};
    // Until the handshake arrives, a newer connection may take this one's slot.
    using HandshakeRead = protocol::ProtocolResult<HandshakingServerbound>;
    auto read_handshake = [&]() -> asio::awaitable<std::optional<HandshakeRead>> {
        using namespace asio::experimental::awaitable_operators;
        if (!guard) co_return co_await stream.read_packet<HandshakingServerbound>();
        auto evicted = guard->evicted();
        if (evicted.get()) co_return std::nullopt;
        auto r = co_await (stream.read_packet<HandshakingServerbound>() ||
                           evicted.wait_for([](bool v) { return v; }));
        if (r.index() == 1) co_return std::nullopt;
        co_return std::move(std::get<0>(r));
    };
    auto hs =
        co_await race_shutdown(Clock::duration(timeouts.handshake), shutdown, read_handshake());
    if (hs.end == RaceEnd::shutdown) co_return;
    if (hs.end == RaceEnd::done && !*hs.value) {
        logger.info("closing a connection without handshake to make room for a newer one",
                    {{"peer", peer_text(peer)}});
        // It sent nothing, so nothing of ours waits to be read: no linger,
        // the socket and its connection permit go at once.
        std::error_code ignored;
        stream.transport().socket().close(ignored);
        co_return;
    }
    // Until its login start the connection can still be made to give up its
    // slot: the hook closes its socket on its own executor, and the read it
    // waits in then ends.
    auto socket_ref = std::make_shared<asio::ip::tcp::socket*>(&stream.transport().socket());
    struct ForgetSocket {
        std::shared_ptr<asio::ip::tcp::socket*> ref;
        ~ForgetSocket() { *ref = nullptr; }
    } forget{socket_ref};
    if (guard && hs.end == RaceEnd::done && **hs.value) {
        guard->progress();
        guard->on_taken_back([executor, socket_ref, peer] {
            asio::post(executor, [socket_ref, peer] {
                if (*socket_ref == nullptr) return;
                // Debug only: under a flood this happens for every new socket.
                logger.debug(
                    "closing a connection that made no progress to make room for a newer "
                    "one",
                    {{"peer", peer_text(peer)}});
                std::error_code ignored;
                (*socket_ref)->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
                (*socket_ref)->cancel(ignored);
            });
        });
    } else if (guard) {
        guard->settled();
    }
    if (hs.end == RaceEnd::timed_out) {
        outcome = std::unexpected(common::Error(
            std::string(texts::text("net.handshake_timed_out").in(server->config.language))));
        logger.info("closing a connection that sent no handshake in time",
                    {{"peer", peer_text(peer)}, {"timeout_secs", timeouts.handshake.count()}});
    } else if (!**hs.value) {
        const auto& error = (*hs.value)->error();
        outcome = std::unexpected(perr(error));
        // A client that just went away is routine; a bad handshake is worth a line.
        using Kind = protocol::ProtocolError::Kind;
        if (error.kind() != Kind::UnexpectedEof && error.kind() != Kind::Io)
            logger.info("closing a connection with an invalid handshake",
                        {{"peer", peer_text(peer)}, {"error", error.to_string()}});
    } else {
        auto handshake =
            std::get<protocol::packets::handshaking::Handshake>(std::move(***hs.value));
        using NextState = protocol::packets::handshaking::NextState;
        const std::int32_t client_protocol = handshake.protocol_version;
        switch (handshake.next_state) {
            case NextState::Status:
                outcome = co_await handle_status(stream, *server, shutdown, peer, client_protocol,
                                                 timeouts.handshake);
                break;
            case NextState::Transfer:
                if (client_protocol < v1_20_5) {
                    VersionTranslator legacy(47);
                    co_await send_login_disconnect(
                        stream, legacy,
                        texts::text("net.transfer_handshakes_require_minecraft")
                            .in(server->config.language));
                    break;
                }
                [[fallthrough]];
            case NextState::Login: {
                // g++ 12 destroys a braced temporary passed to a coroutine inside co_await twice.
                LoginStart login{stream, timeouts.step,    timeouts.handshake,
                                 peer,   std::move(guard), std::move(handshake),
                                 server, shutdown,         client_protocol};
                outcome = co_await handle_login_and_play(std::move(login));
                break;
            }
        }
    }

    co_await close_gracefully(stream.transport().socket());
    // Only the login path moved it away; the others still hold their slot.
    guard.reset();  // NOLINT(bugprone-use-after-move)
    permit.release();
    if (!outcome)
        logger.debug("connection closed", {{"peer", peer_text(peer)}, {"error", outcome.error()}});
}

}  // namespace orvane::server::network
