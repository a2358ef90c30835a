// Keep-alive and latency: the tick side (queue a keep-alive per player every
// 30 ticks, kick silent players), the answer handling that measures latency,
// and the flush of changed latencies to every tab list.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"

namespace orvane::server {

inline constexpr std::uint64_t kKeepAliveIntervalTicks = 30;
inline constexpr std::uint64_t kPingFlushIntervalTicks = 20;

// max(read_timeout_secs, 30) seconds.
std::chrono::seconds keepalive_timeout(const ServerInner& server);
// "§cTimed out (no KeepAlive response)." or its Chinese form, by the server language.
types::ChatComponent keepalive_timeout_reason(bool english);

// Tick step: for each player whose (tick + max(entity id, 0)) is a multiple of 30,
// kick it when its last answer is older than the time-out, else queue a keep-alive.
void keepalive_tick_with_snapshot(ServerInner& server, std::uint64_t tick, Instant now,
                                  std::span<const std::shared_ptr<ConnectedPlayer>> snapshot);

struct KeepAliveAnswer {
    std::int32_t latency_ms = 0;  // raw
    std::uint32_t smoothed_latency_ms = 0;
};

// A serverbound keep-alive with id K. None when K is not outstanding: then
// nothing changes (not even the last-answer time).
std::optional<KeepAliveAnswer> handle_keepalive_answer(ServerInner& server, ConnectedPlayer& player,
                                                       std::int32_t id, Instant now);

// Every 20 ticks: one latency update of the changed players to every player of the snapshot.
void flush_dirty_pings(ServerInner& server,
                       std::span<const std::shared_ptr<ConnectedPlayer>> snapshot);

}  // namespace orvane::server
