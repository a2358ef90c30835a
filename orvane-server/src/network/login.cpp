// The login stage of a connection. Logins are not open yet: every login
// attempt is told so with a login-state disconnect and the connection ends.
#include "orvane/server/network/connection.hpp"
#include "orvane/server/network/translator.hpp"
#include "orvane/server/network/write.hpp"

namespace orvane::server::network {

asio::awaitable<common::Result<void>> handle_login_and_play(LoginStart start) {
    // The client's protocol may be one the server cannot speak: the protocol-47 form reaches every client.
    const VersionTranslator translator(47);
    co_await send_login_disconnect(start.stream, translator,
                                   start.server->english() ? "§cThis server does not accept logins yet."
                                                           : "§c本服务器暂未开放登录。");
    co_return common::Result<void>{};
}

}  // namespace orvane::server::network
