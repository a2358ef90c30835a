// Shared between the join, the play loop and the tear-down of a session.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "orvane/server/network/session.hpp"
#include "orvane/server/play/inbound.hpp"

namespace orvane::server::network {

struct PlayLoopState {
    play::TeleportWait teleports;
    bool closing = false;
    std::optional<Instant> last_behind_warning;
    // How often the loop went to sleep: a wake with nothing to do shows here.
    std::uint64_t sleeps = 0;
    // Flush deadlines met while the loop slept on, without waking it.
    std::uint64_t asleep_flushes = 0;
    // How long a write may wait on a client that does not read.
    Clock::duration flush_timeout = std::chrono::seconds(15);
};

// The play disconnect with the stored kick reason, else the shutdown or disconnect text.
asio::awaitable<void> send_disconnect_with_fallback(protocol::MinecraftStream& stream,
                                                    VersionTranslator& translator,
                                                    ConnectedPlayer& player,
                                                    async::WatchReceiver<bool>& shutdown,
                                                    bool english);

asio::awaitable<void> run_play_loop(ServerInner& server, protocol::MinecraftStream& stream,
                                    VersionTranslator& translator,
                                    const std::shared_ptr<ConnectedPlayer>& player,
                                    OutboundReceiver& outbound,
                                    async::WatchReceiver<bool>& shutdown, bool english,
                                    const asio::ip::tcp::endpoint& peer, PlayLoopState& state);

}  // namespace orvane::server::network
