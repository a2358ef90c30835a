// The player's send operations, the congestion policy for full queues, the
// kick, and the keep-alive bookkeeping of the record.
#include "orvane/common/log.hpp"
#include "orvane/server/player.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace {

constexpr common::log::Logger logger{"orvane_server::player"};

}  // namespace

types::ChatComponent congestion_kick_reason(bool english) {
    const auto language = texts::language_of(english);
    return types::ChatComponent::from_legacy_str(
        texts::text("game.network_congested_state_sync").in(language));
}

namespace {

// A queued teleport keeps its count until the connection writes it; one not queued gives it back.
SendResult push_typed(ConnectedPlayer& player, PlayClientbound packet, bool counted_teleport) {
    // A closing player skips the queue and keeps this closed result, yet still passes the teleport
    // give-back below.
    SendResult r = SendResult::closed;
    if (!player.is_closing()) {
        OutboundPacket entry = player.outbound.typed(std::move(packet));
        r = player.outbound.try_push(entry);
    }
    if (r == SendResult::sent) {
        // One accepted packet ends the run of drops, so the limit in handle_outbound_full applies
        // to consecutive failures.
        player.consecutive_full.store(0, std::memory_order_release);
        return r;
    }
    if (counted_teleport) player.pending_teleports.fetch_sub(1, std::memory_order_acq_rel);
    return r;
}

void report_unsent(ConnectedPlayer& player, SendResult r, bool critical) {
    if (r == SendResult::sent) return;
    if (r == SendResult::full) {
        player.handle_outbound_full(critical);
        // The critical branch of handle_outbound_full has already logged a warning and kicked, so
        // the debug line would add nothing.
        if (critical) return;
    }
    logger.debug("dropping outbound packet for slow/closed player channel",
                 {{"player", player.name()}, {"queue_full", r == SendResult::full}});
}

}  // namespace

SendResult ConnectedPlayer::try_send(PlayClientbound packet) {
    if (closed.load(std::memory_order_acquire)) return SendResult::closed;
    const bool teleport =
        std::holds_alternative<protocol::packets::play::clientbound::PlayerPosLook>(packet);
    // Counted before the push: once queued, the packet may be written by the connection at once,
    // and its count must already be there. The closed check above comes first, so that early
    // return has nothing to give back.
    if (teleport) pending_teleports.fetch_add(1, std::memory_order_acq_rel);
    return push_typed(*this, std::move(packet), teleport);
}

SendResult ConnectedPlayer::send(PlayClientbound packet) {
    // Decided before the packet is moved away in the next line.
    const bool critical = is_critical_packet(packet);
    const SendResult r = try_send(std::move(packet));
    report_unsent(*this, r, critical);
    return r;
}

// For a teleport already included in pending_teleports: nothing is added here, yet a failed push
// still takes one off. Calling it without that earlier count would leave the total one too low.
void ConnectedPlayer::send_held_teleport(
    protocol::packets::play::clientbound::PlayerPosLook packet) {
    PlayClientbound typed{std::move(packet)};
    const bool critical = is_critical_packet(typed);
    report_unsent(*this, push_typed(*this, std::move(typed), true), critical);
}

// The bytes are not inspected, so a teleport sent this way is not counted. A full queue is just
// reported; the drop streak grows in send_preframed.
SendResult ConnectedPlayer::try_send_preframed(SharedBytes bytes) {
    if (closed.load(std::memory_order_acquire)) return SendResult::closed;
    OutboundPacket entry = OutboundPacket::preframed(std::move(bytes));
    const SendResult r = outbound.try_push(entry);
    if (r == SendResult::sent) consecutive_full.store(0, std::memory_order_release);
    return r;
}

void ConnectedPlayer::send_preframed(SharedBytes bytes) {
    const SendResult r = try_send_preframed(std::move(bytes));
    if (r == SendResult::sent) return;
    if (r == SendResult::full) handle_outbound_full(false);
    logger.debug("dropping preframed outbound packet for slow/closed player channel",
                 {{"player", name()}, {"queue_full", r == SendResult::full}});
}

void ConnectedPlayer::send_preframed_low_priority(SharedBytes bytes) {
    // A closed player's movement bytes are dropped without a line: they are many and meaningless.
    if (closed.load(std::memory_order_acquire)) return;
    OutboundPacket entry = OutboundPacket::preframed_low_priority(std::move(bytes));
    const SendResult r = outbound.try_push(entry);
    if (r == SendResult::sent) {
        consecutive_full.store(0, std::memory_order_release);
        return;
    }
    if (r == SendResult::full) handle_outbound_full(false);
    logger.debug("dropping low-priority preframed packet for slow/closed player channel",
                 {{"player", name()}, {"queue_full", r == SendResult::full}});
}

// A full queue on a critical packet disconnects at once, since the client would miss state it
// needs. Other packets may be dropped until the streak reaches kOutboundDropStreakLimit; the drop
// that reaches it kicks.
void ConnectedPlayer::handle_outbound_full(bool critical) {
    if (critical) {
        logger.warn(
            "outbound queue overflowed on critical state packet; disconnecting stalled client",
            {{"player", name()}});
    } else {
        std::uint32_t streak = consecutive_full.fetch_add(1, std::memory_order_acq_rel) + 1;
        // A streak of 0 means the counter wrapped around; reading it as the maximum keeps it above
        // the limit.
        if (streak == 0) streak = std::numeric_limits<std::uint32_t>::max();
        if (streak < kOutboundDropStreakLimit) return;
        logger.warn(
            "sustained outbound queue congestion exceeded threshold; disconnecting stalled client",
            {{"player", name()}, {"drop_streak", streak}});
    }
    kick(congestion_kick_reason(english));
}

// The first reason wins, and a player already closed gets none. The reason is stored before closed
// is set, so a thread that sees closed through this call can find the reason waiting.
void ConnectedPlayer::kick(types::ChatComponent reason) {
    bool was_closed = false;
    {
        auto g = kick_reason.lock();
        if (*g || closed.load(std::memory_order_acquire)) return;
        *g = std::move(reason);
        // Unregistering sets closed without this lock, so it may happen after the check above; the
        // exchange then reports it and the wake-ups are skipped.
        was_closed = closed.exchange(true, std::memory_order_acq_rel);
    }
    if (!was_closed) {
        kick_notify->notify_one();
        outbound.wake_receiver();  // the play loop waits on its queue's wake-up
    }
}

// Empties the slot, so the reason is handed out once and a second call gets nullopt.
std::optional<types::ChatComponent> ConnectedPlayer::take_kick_reason() {
    auto g = kick_reason.lock();
    return std::exchange(*g, std::nullopt);
}

void ConnectedPlayer::record_keepalive_written(std::int32_t id, Instant at) {
    auto g = keepalive_written.lock();
    // Drops the oldest entry when the history is full, so it never grows past kKeepAliveHistory.
    if (g->size() > kKeepAliveHistory - 1) g->pop_front();
    g->push_back(KeepAliveEntry{id, at});
}

std::optional<Instant> ConnectedPlayer::take_keepalive_written(std::int32_t id) {
    auto g = keepalive_written.lock();
    for (std::size_t i = 0; i < g->size(); ++i) {
        if ((*g)[i].id != id) continue;
        const Instant at = (*g)[i].at;
        // Removes the match and everything older. With ids 5, 6 and 7 stored, taking 6 leaves 7,
        // and a late answer for 5 then finds nothing. An unknown id leaves the history untouched.
        g->erase(g->begin(), g->begin() + static_cast<std::ptrdiff_t>(i + 1));
        return at;
    }
    return std::nullopt;
}

void ConnectedPlayer::record_keepalive_sent(std::int32_t id, Instant at) {
    auto g = keepalive_sent.lock();
    if (g->size() > kKeepAliveHistory - 1) g->pop_front();
    g->push_back(KeepAliveEntry{id, at});
}

Instant ConnectedPlayer::last_keepalive_ack_at() const {
    auto g = last_keepalive_ack.read();
    return *g;
}

}  // namespace orvane::server
