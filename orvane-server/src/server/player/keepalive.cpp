// Keep-alive scheduling, answers, latency smoothing and the tab-list latency flush.
#include "orvane/server/keepalive.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "orvane/anticheat/engine.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/registry.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

// Sends numbered keep-alives on a per-player stagger, kicks a player who leaves a written one
// unanswered for too long, and turns answers into latency. The tick records each id in the
// player's sent list; an answer removes it, renews the ack time that the next tick reads, stores
// the raw latency and may mark the player in dirty_pings. The flush later drains that set into one
// tab-list packet. The timeout is read under the config lock and raised to at least 30 seconds, so
// a configured 5 gives 30.
std::chrono::seconds keepalive_timeout(const ServerInner& server) {
    std::uint64_t secs = 0;
    {
        auto lock = server.live_config.read();
        secs = lock->network.read_timeout_secs;
    }
    secs = std::clamp<std::uint64_t>(secs, 30, std::uint64_t{1} << 40);
    return std::chrono::seconds(static_cast<std::int64_t>(secs));
}

types::ChatComponent keepalive_timeout_reason(bool english) {
    const auto language = texts::language_of(english);
    return types::ChatComponent::from_legacy_str(
        texts::text("game.timed_out_no_keepalive").in(language));
}

namespace {
bool keepalive_was_written(ConnectedPlayer& p, std::int32_t id) {
    auto g = p.keepalive_written.lock();
    return std::any_of(g->begin(), g->end(), [&](const KeepAliveEntry& e) { return e.id == id; });
}
}  // namespace

void keepalive_tick_with_snapshot(ServerInner& server, std::uint64_t tick, Instant now,
                                  std::span<const std::shared_ptr<ConnectedPlayer>> snapshot) {
    const auto timeout = keepalive_timeout(server);
    for (const auto& p : snapshot) {
        // The entity id shifts each player's turn, so the sends spread over the interval instead
        // of falling on one tick. Negative ids count as 0, which keeps the unsigned cast from
        // wrapping.
        const auto offset = static_cast<std::uint64_t>(std::max(p->entity_id.value, 0));
        if ((tick + offset) % kKeepAliveIntervalTicks != 0) continue;
        // Only a client that leaves a keep-alive unanswered is timed out, and
        // only one the server has actually written: when the newest one still
        // waits in the outbound queue, the server is the one behind.
        std::optional<std::int32_t> newest_unanswered;
        {
            auto sent = p->keepalive_sent.read();
            if (!sent->empty()) newest_unanswered = sent->back().id;
        }
        const bool written = newest_unanswered && keepalive_was_written(*p, *newest_unanswered);
        if (newest_unanswered && !written) continue;  // no second one behind it
        // The wait is measured from the last ack, not from when the pending id was sent. The
        // constructor sets that time, so a new player gets the full timeout too. The check runs
        // just on the player's own turn, so the kick can come up to one interval late.
        if (newest_unanswered && now - p->last_keepalive_ack_at() > timeout) {
            p->kick(keepalive_timeout_reason(server.english()));
            continue;
        }
        const std::int32_t id = server.next_keep_alive_id();
        // Recorded before the send: an answer counts only if its id is in the sent list, so the
        // entry must exist before the client can reply.
        p->record_keepalive_sent(id, now);
        p->send(cb::KeepAlive{id});
    }
}

std::optional<KeepAliveAnswer> handle_keepalive_answer(ServerInner& server, ConnectedPlayer& player,
                                                       std::int32_t id, Instant now) {
    Instant queued{};
    {
        auto sent = player.keepalive_sent.lock();
        auto it = std::find_if(sent->begin(), sent->end(),
                               [&](const KeepAliveEntry& e) { return e.id == id; });
        // An unknown id, or a second answer to the same one, changes nothing: neither the ack time
        // nor the latency moves.
        if (it == sent->end()) return std::nullopt;
        queued = it->at;
        // An answer settles the older ids as well. With 5, 6 and 7 sent, an answer to 6 leaves
        // just 7, and a late 5 is then ignored.
        sent->erase(sent->begin(), std::next(it));
        auto ack = player.last_keepalive_ack.lock();
        *ack = now;
    }
    // Prefers the time the packet was written, so time spent in the outbound queue is not charged
    // to the client; the time of queueing is the fallback.
    const Instant from = player.take_keepalive_written(id).value_or(queued);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - from).count();
    const std::int32_t latency = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::int32_t>::max()));
    {
        auto lock = player.state.lock();
        lock->ping_ms = latency;
    }
    std::uint32_t smoothed = 0;
    {
        auto g = player.measured_latency_ms.lock();
        const std::uint32_t m = static_cast<std::uint32_t>(std::min(latency, 1000));
        if (*g) {
            // Three parts old value, one part new: 100 followed by 200 gives (300 + 200) / 4 =
            // 125. Division rounds down, and both inputs stay at or below 1000, while ping_ms
            // keeps the uncapped latency.
            const std::uint64_t blended = (std::uint64_t{3} * **g + m) / 4;
            smoothed = static_cast<std::uint32_t>(std::min<std::uint64_t>(blended, 1000));
        } else {
            smoothed = m;
        }
        *g = smoothed;
    }
    if (server.anticheat) {
        server.anticheat->on_player_ping(player.uuid(), smoothed);
        auto findings = server.anticheat->on_raw_keepalive_rtt(
            player.uuid(), static_cast<std::uint64_t>(latency), server.engine_ms());
        const auto verdict = anticheat_bridge::process_violations(server, player.shared_from_this(),
                                                                  std::move(findings));
        if (verdict.removed) return KeepAliveAnswer{latency, smoothed};
    }
    // The minimum value always marks the player. Otherwise a change must exceed 2 ms: after 50 was
    // sent, 52 is left alone and 53 is marked. Widening to long long keeps the subtraction from
    // overflowing.
    const std::int32_t last = player.last_sent_latency.load(std::memory_order_acquire);
    if (last == std::numeric_limits<std::int32_t>::min() ||
        std::llabs(static_cast<long long>(latency) - static_cast<long long>(last)) > 2) {
        server.dirty_pings.insert(player.uuid());
    }
    return KeepAliveAnswer{latency, smoothed};
}

void flush_dirty_pings(ServerInner& server,
                       std::span<const std::shared_ptr<ConnectedPlayer>> snapshot) {
    // With no viewers the marks are left in place, so a later flush still sends them.
    if (server.dirty_pings.size() == 0 || snapshot.empty()) return;
    cb::player_list::UpdateLatency update;
    for (const auto& uuid : server.dirty_pings.snapshot()) {
        // Erased before the ping is read: an answer stores ping_ms first and marks afterwards, so
        // one that lands during this loop marks the player again. Erasing last could drop that
        // newer mark.
        server.dirty_pings.erase(uuid);
        auto p = online_player(server, uuid);
        if (!p) continue;
        std::int32_t latency = 0;
        {
            auto lock = p->state.read();
            latency = lock->ping_ms;
        }
        p->last_sent_latency.store(latency, std::memory_order_release);
        update.entries.push_back({uuid, latency});
    }
    if (update.entries.empty()) return;
    send_packet_to_viewers(snapshot, cb::PlayerListItem{cb::PlayerListAction{std::move(update)}});
}

}  // namespace orvane::server
