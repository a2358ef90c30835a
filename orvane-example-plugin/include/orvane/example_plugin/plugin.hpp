// The example plug-in: how a plug-in uses events, commands, the scheduler and
// BungeeCord messaging. A join greeting, bottom-bedrock protection, `/hub`,
// `/bcinfo` and `/welcome`, and a heartbeat timer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/common/lock_order.hpp"
#include "orvane/common/lock_ranks.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/plugin/plugin.hpp"

namespace orvane::example_plugin {

using common::Uuid;

// A BungeeCord request whose reply is still expected.
struct PendingConsoleQuery {
    std::chrono::steady_clock::time_point sent_at;
    std::uint64_t id = 0;
    Uuid relay;
    std::uint8_t kind = 0;  // 0: GetServer, 1: GetServers
    bool reply_to_player = false;
};

// Held only to change the queue; after every other plug-in's locks.
inline constexpr common::LockRank kPendingQueriesRank =
    common::ranks::example_plugin::pending_queries;

struct PendingQueries {
    common::RankedMutex mutex{kPendingQueriesRank};
    std::deque<PendingConsoleQuery> queue ORVANE_GUARDED_BY(mutex);  // oldest first
};

inline constexpr std::size_t max_pending_queries = 64;
inline constexpr std::chrono::seconds query_lifetime{10};

// Removes expired entries from the front, stopping at the first live one.
void prune_expired_console_queries(std::deque<PendingConsoleQuery>& queue,
                                   std::chrono::steady_clock::time_point now);
// Records a query (trimming first) and returns its id.
std::uint64_t record_console_query(PendingQueries& pending, const Uuid& relay, std::uint8_t kind,
                                   bool reply_to_player);
// Removes and returns the oldest live query through `relay` of `kind`.
std::optional<PendingConsoleQuery> take_console_query(PendingQueries& pending, const Uuid& relay,
                                                      std::uint8_t kind,
                                                      std::chrono::steady_clock::time_point now);
// The text without C0 and C1 controls (ESC, DEL included); bytes that are no
// UTF-8 are dropped too.
std::string strip_control_characters(std::string_view text);

class ExamplePlugin final : public plugin::Plugin {
public:
    ExamplePlugin();
    std::uint64_t heartbeat_count() const { return heartbeat_->load(); }
    const std::shared_ptr<PendingQueries>& pending_queries() const { return pending_; }

    plugin::PluginMetadata metadata() const override;
    plugin::LifecycleResult on_enable(const plugin::PluginContext& context) override;
    plugin::LifecycleResult on_disable(const plugin::PluginContext& context) override;

private:
    std::shared_ptr<std::atomic<std::uint64_t>> heartbeat_;
    std::shared_ptr<PendingQueries> pending_;
};

}  // namespace orvane::example_plugin
