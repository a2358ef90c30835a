// What both online logins share: the refusal texts they have in common, the
// authentication-queue permit and the bounded session check.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "orvane/common/ip.hpp"
#include "orvane/server/async/semaphore.hpp"
#include "orvane/server/async/watch.hpp"
#include "orvane/server/auth/login_crypto.hpp"
#include "orvane/server/auth/session.hpp"
#include "orvane/server/network/timeout.hpp"
#include "orvane/types/texts.hpp"

namespace orvane::server::auth::steps {

std::string text(types::LocalText t, bool english);
LoginRefused refuse(types::LocalText t, bool english);
// `t` holds one `{}` for the argument.
LoginRefused refuse_with(types::LocalText t, bool english, std::string_view arg);

// One of the queue's permits, waited for within `wait`; a refusal on shutdown,
// on the wait running out or on a closed queue.
asio::awaitable<std::expected<async::OwnedPermit, LoginRefused>> acquire_auth_permit(
    async::Semaphore& auth_queue, async::WatchReceiver<bool>& shutdown,
    network::Clock::duration wait, bool english);

struct SessionCheck {
    const SessionVerifier& verifier;
    async::WatchReceiver<bool>& shutdown;
    std::string login_name;
    std::string server_hash;
    std::optional<common::IpAddress> client_ip;
    bool english = false;
    // The debug record written when the session service says no.
    std::string_view failure_record;
};
// The session check within its own time; the client learns only that it failed.
// Pass a named value: g++ 12 miscompiles a braced temporary argument inside co_await.
asio::awaitable<std::expected<types::GameProfile, LoginRefused>> check_session(SessionCheck check);

}  // namespace orvane::server::auth::steps
