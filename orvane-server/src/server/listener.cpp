// Binding the listener, the accept loop and its admission limits.
#include "orvane/server/listener.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include "orvane/common/log.hpp"
#include "orvane/server/admission.hpp"
#include "orvane/server/network/connection.hpp"
#include "orvane/server/network/timeout.hpp"
#include "orvane/server/network/version_policy.hpp"
#include "orvane/server/running.hpp"
#include "orvane/server/tick.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace {
// Resolves the bind address, opens the listener and passes accepted connections to worker
// executors. Server::start binds the first endpoint that works, then spawns the accept loop, the
// tick loop and a supervisor that holds both handles. The accept loop checks each socket in a
// fixed order: peer address, unauthenticated guard, global permit. The socket then crosses to its
// worker as a bare descriptor, with guard and permit moved alongside through adopt_connection into
// network::handle_connection.
constexpr common::log::Logger logger{"orvane_server"};
using asio::ip::tcp;

// An accepted socket on its way to its worker, closed if it never gets there.
class BareSocket {
public:
    explicit BareSocket(tcp::socket::native_handle_type fd) : fd_(fd) {}
    // The source is left at -1, so of the two objects only one closes the descriptor.
    BareSocket(BareSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    BareSocket& operator=(BareSocket&&) = delete;
    ~BareSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Hands ownership to the caller: the destructor then sees -1 and closes nothing.
    tcp::socket::native_handle_type take() { return std::exchange(fd_, -1); }

private:
    tcp::socket::native_handle_type fd_;
};

// The connection's socket is made on its worker's thread: the one thread that
// ever touches it, the registration with the worker's reactor included.
asio::awaitable<void> adopt_connection(BareSocket bare, tcp::endpoint peer,
                                       std::shared_ptr<ServerInner> server,
                                       std::optional<UnauthConnGuard> guard,
                                       async::OwnedPermit permit) {
    tcp::socket socket(co_await asio::this_coro::executor);
    // From here `bare` no longer closes the descriptor. A failed assign does not own it either,
    // which is why the error branch closes it by hand.
    const auto fd = bare.take();
    std::error_code ec;
    socket.assign(peer.protocol(), fd, ec);
    if (ec) {
        ::close(fd);
        logger.info("closing an accepted connection its worker could not take",
                    {{"peer", network::peer_text(peer)}, {"error", ec.message()}});
        co_return;
    }
    co_await network::handle_connection(std::move(socket), peer, std::move(server),
                                        std::move(guard), std::move(permit));
}
}  // namespace

// Four permits per player, with a floor of 64 and a ceiling of 4096: 16 players give 64, 17 give
// 68, 1024 or more give 4096. The product is taken in 64 bits, because a large max_players times 4
// would wrap in 32.
std::size_t global_connection_permits(std::uint32_t max_players) {
    const std::uint64_t n = max_players <= 16 ? 64 : std::uint64_t{max_players} * 4;
    return static_cast<std::size_t>(std::min<std::uint64_t>(n, 4096));
}

// Accepts `host:port` or `[ipv6]:port` and returns at least one endpoint or an error. The lookup
// is synchronous, so the calling thread waits for it.
common::Result<std::vector<tcp::endpoint>> resolve_bind_address(std::string_view text) {
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // The length test comes before text[close + 1] is read. For `[::1]:25565` the bracket
        // closes at 4, the colon is at 5, the host is `::1` and the port starts at 6.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::unexpected(common::Error(fmt::format("invalid socket address '{}'", text)));
        host = std::string(text.substr(1, close - 1));
        port = std::string(text.substr(close + 2));
    } else {
        // The last colon separates the port, so any earlier colons stay in the host.
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos)
            return std::unexpected(common::Error(fmt::format("invalid socket address '{}'", text)));
        host = std::string(text.substr(0, colon));
        port = std::string(text.substr(colon + 1));
    }
    // getaddrinfo takes a port above 65535 modulo 65536; refuse it instead.
    const bool numeric_port =
        !port.empty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        std::stoul(port) <= 65535;
    // The length and digit tests run before std::stoul, which would throw on an empty, non-numeric
    // or overlong port. `70000` passes both and is refused by the range test.
    if (!numeric_port)
        return std::unexpected(
            common::Error(fmt::format("invalid port in socket address '{}'", text)));
    // Serves only the blocking resolve call, so it is never run.
    asio::io_context io;
    tcp::resolver resolver(io);
    std::error_code ec;
    auto results = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
    if (ec)
        return std::unexpected(
            common::Error(fmt::format("failed to resolve '{}': {}", text, ec.message())));
    std::vector<tcp::endpoint> out;
    for (const auto& r : results) out.push_back(r.endpoint());
    if (out.empty())
        return std::unexpected(common::Error(fmt::format("failed to resolve '{}'", text)));
    return out;
}

// The acceptor is held by value in the coroutine frame, and the shared pointer keeps the server
// state alive while the loop runs.
asio::awaitable<void> run_accept_loop(tcp::acceptor acceptor, std::shared_ptr<ServerInner> server) {
    using namespace asio::experimental::awaitable_operators;
    auto shutdown = server->subscribe_shutdown();
    auto global =
        async::Semaphore::create(global_connection_permits(server->config.network.max_players));
    const auto executor = acceptor.get_executor();
    for (;;) {
        if (shutdown.get()) break;
        // The connection's worker: its socket, its task and its wake-ups stay there.
        auto place = place_connection(executor);
        // `place` owns the lease until co_spawn takes it, so a `continue` before that point
        // destroys the lease with the round.
        const Executor worker = place.executor;
        // as_tuple delivers an accept failure as a value; thrown, it would end the loop. The
        // accept names no executor, so the socket comes out tied to the acceptor's and has to be
        // released before a worker can adopt it.
        auto r =
            co_await (acceptor.async_accept(asio::experimental::as_tuple(asio::use_awaitable)) ||
                      shutdown.changed());
        // Index 1 means the shutdown state changed. Its value is read at the top of the loop,
        // which decides whether to stop.
        if (r.index() == 1) continue;
        auto [ec, socket] = std::move(std::get<0>(r));
        if (ec) {
            logger.error("TCP 接收连接异常", {{"error", ec.message()}});
            // Without the pause a lasting error, such as running out of descriptors, would spin
            // the loop. A shutdown change cuts the wait short.
            co_await (network::sleep_for(std::chrono::milliseconds(50)) || shutdown.changed());
            continue;
        }
        std::error_code peer_ec;
        const tcp::endpoint peer = socket.remote_endpoint(peer_ec);
        if (peer_ec) {
            logger.debug("an accepted connection was gone before it was read",
                         {{"error", peer_ec.message()}});
            continue;
        }
        // Asked before the global permit, so a connection refused here never takes one.
        auto guard = try_acquire_unauth_conn(server, network::peer_ip(peer));
        if (!guard) {
            // Debug only: a flood of connections must not become a flood of lines.
            logger.debug("Dropping unauthenticated connection: per-IP or pre-auth limit reached",
                         {{"peer", network::peer_text(peer)}});
            continue;
        }
        // Not awaited: a full server drops the newcomer at once and the loop goes on accepting.
        auto permit = global->try_acquire_owned();
        if (!permit) {
            logger.debug("Dropping connection: global concurrent connection limit reached",
                         {{"peer", network::peer_text(peer)}});
            continue;
        }
        std::error_code nodelay_ec;
        // The error is left unread, since a connection still works without this option.
        socket.set_option(tcp::no_delay(true), nodelay_ec);
        std::error_code release_ec;
        BareSocket bare(socket.release(release_ec));
        if (release_ec) {
            logger.info("closing an accepted connection that could not be handed to its worker",
                        {{"peer", network::peer_text(peer)}, {"error", release_ec.message()}});
            continue;
        }
        // The descriptor, guard and permit move into the coroutine's frame. If the task is
        // destroyed before it starts, BareSocket's destructor still closes the descriptor.
        asio::co_spawn(
            worker,
            adopt_connection(std::move(bare), peer, server, std::move(guard), std::move(*permit)),
            // The worker counts the connection until its task ends.
            [lease = std::move(place.lease), peer](std::exception_ptr e) {
                if (e)
                    logger.error(
                        "a connection's task ended with an exception",
                        {{"peer", network::peer_text(peer)}, {"error", exception_text(e)}});
            });
    }
    // Stops listening only; connections already handed over go on in their own tasks.
    std::error_code ignored;
    acceptor.close(ignored);
}

// Each step that can return an error comes before the first spawn_task, so a failed start leaves
// no task behind.
common::Result<std::shared_ptr<RunningServer>> Server::start(Server server, Executor executor) {
    auto inner = std::move(server.inner_);
    const auto& cfg = inner->config;
    auto endpoints = resolve_bind_address(cfg.network.bind_address);
    if (!endpoints) return std::unexpected(std::move(endpoints.error()));

    tcp::acceptor acceptor(executor);
    std::error_code last;
    bool bound = false;
    for (const auto& ep : *endpoints) {
        std::error_code ec;
        // An acceptor left open by a failed attempt would make the next open fail, so it is closed
        // first. The close result is overwritten by open.
        if (acceptor.is_open()) acceptor.close(ec);
        acceptor.open(ep.protocol(), ec);
        // Each step runs only if the one before succeeded, so `ec` keeps the first failure.
        // reuse_address has to be set before bind to have an effect on it.
        if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor.bind(ep, ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (!ec) {
            bound = true;
            break;
        }
        last = ec;
    }
    if (!bound) {
        std::error_code ignored;
        acceptor.close(ignored);
        // With several endpoints tried, the error reported is that of the last one.
        return std::unexpected(
            common::Error(last.message())
                .context(fmt::format("failed to bind {}", cfg.network.bind_address)));
    }
    std::error_code ec;
    acceptor.non_blocking(true, ec);
    // local_endpoint would overwrite an `ec` set by non_blocking, so it is called only when that
    // succeeded. It gives the real port when the configured one is 0.
    const tcp::endpoint local = ec ? tcp::endpoint{} : acceptor.local_endpoint(ec);
    if (ec) {
        std::error_code ignored;
        acceptor.close(ignored);
        return std::unexpected(
            common::Error(ec.message()).context("failed to prepare the listener"));
    }

    const bool en = inner->english();
    const auto language = inner->config.language;
    // The default settings reach past the newest tables: a note, not a warning.
    if (auto warning = network::max_protocol_warning(cfg.multiversion, en))
        logger.info(*warning, {{"max_protocol", cfg.multiversion.max_protocol}});
    logger.info(texts::text("start.orvane_server_listening_connections").in(language),
                {{"bind", network::peer_text(local)},
                 {"default_world", inner->default_world_name},
                 {"multiversion", cfg.multiversion.enabled},
                 {"anticheat", cfg.anticheat.enabled},
                 {"bungeecord", cfg.bungeecord.enabled},
                 {"online_mode", cfg.network.online_mode},
                 {"lang", language.as_str()}});

    TaskHandle accept = spawn_task(executor, run_accept_loop(std::move(acceptor), inner));
    TaskHandle tick = spawn_task(executor, run_tick_loop(inner));
    auto running = std::make_shared<RunningServer>(local, inner);
    running->set_supervisor(spawn_task(executor, run_shutdown_supervisor(inner, accept, tick)));
    return running;
}

}  // namespace orvane::server
