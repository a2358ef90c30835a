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

namespace orvane::server::auth::steps {

struct Texts {
    std::string_view en;
    std::string_view zh;
};
inline constexpr Texts kShuttingDown{"§cServer is shutting down. Please reconnect shortly.",
                                     "§c服务器正在关闭，请稍后重新连接。"};
inline constexpr Texts kTimedOut{"§cEncryption handshake timed out.", "§c加密握手超时。"};
inline constexpr Texts kInvalidResponse{"§cInvalid encryption response: {}", "§c加密响应无效：{}"};
inline constexpr Texts kQueueBusy{"§cAuthentication queue is busy. Please try again shortly.",
                                  "§c认证队列繁忙，请稍后重试。"};
inline constexpr Texts kSessionTimedOut{
    "§cSession verification timed out. Please try again shortly.",
    "§c正版会话验证超时，请稍后重试。"};
inline constexpr Texts kSessionFailed{
    "§cFailed to verify your Minecraft session. Please restart your client and try again.",
    "§c正版会话验证失败，请重启正版客户端后重试。"};

std::string text(const Texts& t, bool english);
LoginRefused refuse(const Texts& t, bool english);
// `t` holds one `{}` for the argument.
LoginRefused refuse_with(const Texts& t, bool english, std::string_view arg);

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
