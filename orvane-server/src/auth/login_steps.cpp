// The steps both online logins share.
#include "login_steps.hpp"

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "texts.hpp"

namespace orvane::server::auth::steps {

namespace {
// Holds the waits and refusals that both login flows call. Each waiting step races its work
// against server shutdown and a time limit, then returns either the value or a refusal in the
// player's language.
constexpr common::log::Logger logger{"orvane_server"};
}  // namespace

std::string text(types::LocalText t, bool english) {
    return std::string(t.in(texts::language_of(english)));
}
LoginRefused refuse(types::LocalText t, bool english) {
    return LoginRefused{text(t, english)};
}
LoginRefused refuse_with(types::LocalText t, bool english, std::string_view arg) {
    return LoginRefused{t.format(texts::language_of(english), arg)};
}

asio::awaitable<std::expected<async::OwnedPermit, LoginRefused>> acquire_auth_permit(
    async::Semaphore& auth_queue, async::WatchReceiver<bool>& shutdown,
    network::Clock::duration wait, bool english) {
    using network::RaceEnd;
    auto acquire = auth_queue.acquire_owned();
    auto raced = co_await network::race_shutdown(wait, shutdown, std::move(acquire));
    if (raced.end == RaceEnd::shutdown)
        co_return std::unexpected(refuse(texts::text("auth.shutting_down"), english));
    // A wait that ran out and a queue that gave no permit get the same answer. The end is tested
    // first, so the value is looked at only when the acquire finished.
    if (raced.end != RaceEnd::done || !*raced.value)
        co_return std::unexpected(refuse(texts::text("auth.queue_busy"), english));
    co_return std::move(**raced.value);
}

asio::awaitable<std::expected<types::GameProfile, LoginRefused>> check_session(SessionCheck check) {
    using network::RaceEnd;
    // check was taken by value and lives in this coroutine's frame, so its strings last as long as
    // the request. Its verifier and shutdown members are references, which the caller must keep
    // alive until this returns.
    auto ask = check.verifier.verify_session(check.login_name, std::move(check.server_hash),
                                             check.client_ip);
    auto raced =
        co_await network::race_shutdown(kSessionCheckTimeout, check.shutdown, std::move(ask));
    if (raced.end == RaceEnd::shutdown)
        co_return std::unexpected(refuse(texts::text("auth.shutting_down"), check.english));
    if (raced.end == RaceEnd::timed_out)
        co_return std::unexpected(refuse(texts::text("auth.session_timed_out"), check.english));
    auto& verified = *raced.value;
    if (!verified) {
        // The detailed error goes to the debug log alone; the client's text stays general.
        logger.debug(check.failure_record,
                     {{"player", check.login_name}, {"error", verified.error().full()}});
        co_return std::unexpected(refuse(texts::text("auth.session_failed"), check.english));
    }
    co_return std::move(*verified);
}

}  // namespace orvane::server::auth::steps
