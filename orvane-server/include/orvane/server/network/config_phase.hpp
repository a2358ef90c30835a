// The configuration state of clients from 764, between login success and
// the join: brand, known packs, registry data, tags, finish.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <asio/awaitable.hpp>

#include "orvane/common/error.hpp"
#include "orvane/protocol/stream.hpp"
#include "orvane/server/async/watch.hpp"
#include "orvane/server/network/translator.hpp"

namespace orvane::server {
class ServerInner;
}

namespace orvane::server::network {

struct ConfigSuccess {
    std::optional<std::string> brand;
    std::optional<std::uint8_t> view_distance;
    std::optional<std::uint8_t> skin_parts;
};
// The client was sent its disconnect (or the attempt was made) with this text.
struct ConfigDisconnected {
    std::string reason;
};
using ConfigOutcome = std::variant<ConfigSuccess, ConfigDisconnected>;

struct ConfigStart {
    protocol::MinecraftStream& stream;
    VersionTranslator& translator;  // for the login-state disconnects
    std::shared_ptr<ServerInner> server;
    async::WatchReceiver<bool>& shutdown;
    std::int32_t protocol = 764;
    std::chrono::steady_clock::duration packet_timeout;
    std::chrono::steady_clock::duration ack_timeout;
    // Announced at login but not switched on yet.
    std::optional<std::int32_t> deferred_threshold;
    bool english = false;
};

asio::awaitable<common::Result<ConfigOutcome>> run_configuration_phase(ConfigStart start);
asio::awaitable<void> send_config_disconnect(protocol::MinecraftStream& stream,
                                             std::string_view legacy_text, std::int32_t protocol);

}  // namespace orvane::server::network
