// Transaction ids for outbound packets, the events they confirm, the client's
// answers and keep-alive round trips, and the knockback expectations that
// server pushes and confirmed velocities create.
#include <algorithm>
#include <cmath>
#include <limits>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/anticheat/checks_protocol.hpp"
#include "orvane/common/scratch_lease.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;

namespace {

std::uint32_t add_sat(std::uint32_t a, std::uint64_t b) {
    const std::uint64_t s = std::uint64_t{a} + b;
    return s > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(s);
}

// A maximum where a NaN candidate leaves the other value.
double max_keep(double current, double candidate) {
    return std::isnan(candidate) ? current : std::max(current, candidate);
}

struct PongScratch {
    bool busy = false;
    std::vector<TxEvent> events;
    void clear() { events.clear(); }
};

struct Latency {
    std::uint32_t basis = 200;  // L
    std::uint32_t ticks = 4;    // B
    std::uint32_t grace = 14;   // G
};

// Written blows still pending that a new blow leaves, the oldest going first.
constexpr std::ptrdiff_t kKeptWrittenBlows = 2;

std::uint32_t ceil_div50(std::uint32_t ms) {
    return (ms + 49) / 50;
}

Latency knockback_latency(const PlayerCheckData& p, std::uint32_t strict_ping_ms) {
    Latency l;
    if (p.transactions.rtt_known) {
        l.basis = std::min<std::uint32_t>(p.transactions.smoothed_rtt_ms, 600);
    } else if (p.ping_known) {
        l.basis = std::min<std::uint32_t>(p.ping_ms, 600);
    }
    l.ticks = std::min<std::uint32_t>(ceil_div50(l.basis), 12);
    if (p.transactions.rtt_known || (p.ping_known && p.ping_ms <= strict_ping_ms))
        l.grace = l.ticks + 10;
    else if (p.ping_known)
        l.grace = std::clamp<std::uint32_t>(ceil_div50(l.basis), 2, 10) + 12;
    else
        l.grace = 14;
    return l;
}

// When the blow a velocity's ping follows was queued, for a caller that does
// not know: the newest blow given by the ping's write, when it is this
// velocity's. 0 for any other ping, or where a later blow took its place.
std::uint64_t velocity_queued_ms(const PlayerCheckData& p, const TxEvent& event,
                                 std::uint64_t sent_ms) {
    const auto* v = std::get_if<tx::Velocity>(&event);
    if (v == nullptr) return 0;
    const PendingKnockback* newest = nullptr;
    for (const PendingKnockback& k : p.pending_knockbacks)
        if (k.registered_ms <= sent_ms && (!newest || k.registered_ms >= newest->registered_ms))
            newest = &k;
    if (!newest || !newest->sent_as(*v)) return 0;
    return newest->registered_ms;
}

}  // namespace

// Ticks for a horizontal speed h to fall below 0.35 at 0.91 per tick.
std::uint32_t knockback_decay_ticks(double h) {
    if (!(h > 0.35)) return 10;
    const double raw = std::ceil(std::log(0.35 / h) / -0.09431067947124129);
    return static_cast<std::uint32_t>(std::clamp(raw, 10.0, 28.0));
}

std::optional<std::int16_t> CheckEngine::next_transaction_id(const Uuid& player) {
    if (!enabled_.load(std::memory_order_relaxed)) return std::nullopt;
    auto id = with_player(player, [](PlayerCheckData& p) { return p.transactions.next_id(); });
    return id;
}

void CheckEngine::record_outbound_transaction(const Uuid& player, std::int32_t id, TxEvent event,
                                              std::uint64_t queued_ms) {
    if (!enabled_.load(std::memory_order_relaxed)) return;
    const std::uint64_t now = elapsed_ms();
    with_player(player, [&](PlayerCheckData& p) {
        if (const auto* a = std::get_if<tx::Abilities>(&event); a && !a->allow_flight) {
            p.flight_revoked = true;
            p.flight_revoked_ticks = std::max<std::uint32_t>(p.flight_revoked_ticks, 60);
        }
        if (std::holds_alternative<tx::HeldSlot>(event)) p.held_slot_change_pending = true;
        const std::uint64_t sent = std::max(now, p.last_packet_ms);
        if (const auto* v = std::get_if<tx::Velocity>(&event)) {
            // Queued before a respawn or teleport the client takes after it,
            // which zeroes its motion: the blow never shows.
            if (p.take_voided_knockback(*v, now)) {
                event = tx::Marker{};
            } else if (const auto it = std::ranges::find_if(
                           p.pending_knockbacks,
                           [&](const PendingKnockback& k) { return !k.written && k.sent_as(*v); });
                       it != p.pending_knockbacks.end()) {
                it->written = true;
            }
        }
        std::uint64_t queued = queued_ms != 0 ? queued_ms : velocity_queued_ms(p, event, sent);
        // Written in the burst after the server's own stall, when it had last
        // written the player all it had queued before the stall: the packet
        // the ping follows may have waited since then, and what was queued
        // after that packet, a block's change among it, still comes behind
        // the ping.
        if (const auto whole = p.written_before_stall(now); whole && *whole != 0)
            queued = queued == 0 ? *whole : std::min(queued, *whole);
        // A gap in his reads open now counts only from here on.
        const std::uint64_t last_read = p.last_move_packet_ms.value_or(sent);
        p.transactions.record_sent(id, sent, std::move(event), queued,
                                   p.stalled_reads_ms + (sent > last_read ? sent - last_read : 0));
    });
}

void CheckEngine::mark_keepalive_pair_tx(const Uuid& player, std::int32_t id) {
    if (!enabled_.load(std::memory_order_relaxed)) return;
    with_player(player, [&](PlayerCheckData& p) { p.transactions.keepalive_pair = id; });
}

bool CheckEngine::has_active_transactions(const Uuid& player) const {
    return with_player(player, [](PlayerCheckData& p) { return p.transactions.rtt_known; })
        .value_or(false);
}

void CheckEngine::push_anomaly(const CompiledAnticheatConfig& compiled, PlayerCheckData& p,
                               const PongAnomaly& anomaly, Findings& out) const {
    if (p.exempt || compiled.is_world_disabled(*p.world)) return;
    if (auto f = check_transaction_anomaly(anomaly))
        if (auto v = record_protocol_finding(compiled, p, std::move(*f), false))
            out.push_back(std::move(*v));
}

Findings CheckEngine::on_transaction_response(const Uuid& player, std::int16_t id,
                                              std::uint64_t now_ms) {
    Findings out;
    auto compiled_now = active_settings();
    if (!compiled_now) return out;
    with_player(player, [&](PlayerCheckData& p) {
        note_event(now_ms);
        const std::uint64_t now = p.clock(now_ms);
        TransactionTracker& t = p.transactions;
        bool check_ping = false;
        std::uint32_t ping = 0;
        if (!t.paired_rtt_sample && !t.keepalive_pair) {
            check_ping =
                t.rtt_known && p.ping_known && p.ping_sample_count != p.ping_samples_checked;
            ping = p.ping_ms;
        }
        // A pong every tick or so: the released events go to the thread's kept room.
        thread_local PongScratch shared;
        const common::ScratchLease lease(shared);
        std::vector<TxEvent>& events = (*lease).events;
        PongOutcome outcome = t.on_pong_into(id, now, check_ping ? ping : 0, check_ping, events);
        if (check_ping && outcome.rtt_ms) p.ping_samples_checked = p.ping_sample_count;
        for (const TxEvent& event : events) {
            if (const auto* v = std::get_if<tx::Velocity>(&event)) {
                if (std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z))
                    confirm_velocity(p, *v, now);
            } else if (const auto* add = std::get_if<tx::PotionAdd>(&event)) {
                const auto duration = static_cast<std::int32_t>(std::min<std::uint32_t>(
                    add->duration_ticks, std::numeric_limits<std::int32_t>::max()));
                apply_potion_to_player(p, add->effect_id, static_cast<std::int8_t>(add->amplifier),
                                       duration, now, true);
            } else if (const auto* rm = std::get_if<tx::PotionRemove>(&event)) {
                remove_potion_from_player(p, rm->effect_id, true);
            } else if (const auto* ab = std::get_if<tx::Abilities>(&event)) {
                p.allow_flight = ab->allow_flight;
                if (ab->allow_flight) {
                    p.flying = ab->flying;
                } else {
                    p.flying = false;
                    p.flight_revoked_ticks = p.flight_revoked_ticks != 0 ? 1 : 0;
                }
                p.flight_revoked = false;
            } else if (const auto* gm = std::get_if<tx::GameMode>(&event)) {
                p.game_mode = gm->mode;
                p.flight_revoked = false;
                if (gm->mode == 1 || gm->mode == 3) {
                    p.allow_flight = true;
                } else {
                    p.allow_flight = false;
                    p.flying = false;
                    p.flight_revoked_ticks = p.flight_revoked_ticks != 0 ? 1 : 0;
                }
            } else if (const auto* hs = std::get_if<tx::HeldSlot>(&event)) {
                if (hs->slot >= 0)
                    p.last_held_slot = static_cast<std::uint16_t>(hs->slot);
                else
                    p.last_held_slot.reset();
                p.held_slot_change_pending = false;
            }
        }
        push_anomaly(*compiled_now, p, outcome.anomaly, out);
    });
    return out;
}

Findings CheckEngine::on_raw_keepalive_rtt(const Uuid& player, std::uint64_t rtt_ms,
                                           std::uint64_t now_ms) {
    Findings out;
    auto compiled_now = active_settings();
    if (!compiled_now) return out;
    const auto rtt = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(rtt_ms, std::numeric_limits<std::uint32_t>::max()));
    with_player(player, [&](PlayerCheckData& p) {
        note_event(now_ms);
        const std::uint64_t now = p.clock(now_ms);
        if (auto spoof = p.transactions.record_raw_keepalive_rtt(rtt, now))
            push_anomaly(*compiled_now, p, anomaly::PingSpoof{spoof->first, spoof->second}, out);
    });
    return out;
}

void CheckEngine::confirm_velocity(PlayerCheckData& p, const tx::Velocity& v,
                                   std::uint64_t now) const {
    std::erase_if(p.consumed_knockbacks, [&](const std::array<double, 4>& c) {
        return now > static_cast<std::uint64_t>(c[3]) &&
               now - static_cast<std::uint64_t>(c[3]) > 1000;
    });
    // The registered expectation gives way to the confirmed one.
    auto drop_registered = [&] {
        const auto it = std::ranges::find_if(
            p.pending_knockbacks, [&](const PendingKnockback& k) { return k.sent_as(v); });
        if (it != p.pending_knockbacks.end()) p.pending_knockbacks.erase(it);
    };
    for (auto it = p.consumed_knockbacks.begin(); it != p.consumed_knockbacks.end(); ++it) {
        if (PendingKnockback{(*it)[0], (*it)[1], (*it)[2]}.sent_as(v)) {
            p.consumed_knockbacks.erase(it);
            return;
        }
    }
    // Answered before a pending teleport: the client applied it and then the
    // teleport zeroed its motion, so it is never seen after the teleport.
    // The grace bounds how long a client may hold its answer back; one that
    // ran out with no move read past it says nothing of the client while the
    // server's own stall in reading the player left no move read since, or
    // has held back all he sent since the teleport was written.
    const bool grace_ran_out_unread =
        p.stale_moves_past_grace == 0 &&
        ((p.last_move_packet_ms && p.server_read_late(*p.last_move_packet_ms, now)) ||
         p.teleport_unheard_in_stall(now));
    if (p.teleport_unanswered && p.pending_teleport &&
        (p.teleport_grace_ticks != 0 || grace_ran_out_unread)) {
        drop_registered();
        return;
    }
    const double h = std::hypot(v.x, v.z);
    // A blow confirmed just before it with no move read since reached the
    // client before the same tick: a velocity sets the motion outright, so
    // only this one can show (two hits in one server tick send both). An old
    // client sends a move every tick, so one confirmed before the server's
    // own stall in reading the player, with no move read since, did as well.
    const bool unread_since = p.protocol_version < v1_9 && p.last_move_packet_ms &&
                              p.server_read_late(*p.last_move_packet_ms, now);
    if (!v.explosion)
        std::erase_if(p.confirmed_knockbacks, [&](const PendingKnockback& k) {
            return !k.explosion && k.misses == 0 && now >= k.registered_ms &&
                   (now - k.registered_ms <= 50 ||
                    (unread_since && k.registered_ms >= *p.last_move_packet_ms));
        });
    while (p.confirmed_knockbacks.size() >= 8) p.confirmed_knockbacks.pop_front();
    p.confirmed_knockbacks.push_back(PendingKnockback{v.x, v.y, v.z, h, now, 0, 2, v.explosion});
    drop_registered();
    const std::uint32_t t = h <= 0.35 ? 14 : knockback_decay_ticks(h) + 4;
    p.knockback_grace_ticks = std::max(p.knockback_grace_ticks, add_sat(t, v.extra_grace_ticks));
    if (v.explosion) {
        const bool known =
            std::any_of(p.pending_vertical_kbs.begin(), p.pending_vertical_kbs.end(),
                        [&](const PendingVerticalKb& kb) {
                            return kb.explosion && std::abs(kb.velocity_y - v.y) < 0.001;
                        });
        if (!known) {
            p.pending_vertical_kbs.push_back(PendingVerticalKb{
                v.y, std::min<std::uint32_t>(add_sat(v.extra_grace_ticks, 6), 120), true});
            while (p.pending_vertical_kbs.size() > 6) p.pending_vertical_kbs.pop_front();
        }
    }
}

void CheckEngine::register_knockback_with_grace(const Uuid& player, double x, double y, double z,
                                                std::uint32_t extra) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    const std::uint32_t strict = compiled()->max_ping_for_strict_checks_ms;
    const std::uint64_t now = elapsed_ms();
    with_player(player, [&](PlayerCheckData& p) {
        const Latency l = knockback_latency(p, strict);
        const double h = std::hypot(x, z);
        // A blow not yet written is superseded: the client takes the velocity
        // written after it, which sets its motion outright. One written is
        // kept, a few at most: the client may take it in a tick before it
        // hears of this one, and its ping's answer may come after that tick.
        std::erase_if(p.pending_knockbacks, [&](const PendingKnockback& kb) {
            return !kb.explosion && !kb.written && kb.misses < l.ticks + 2;
        });
        auto kept_written = [](const PendingKnockback& kb) { return !kb.explosion && kb.written; };
        for (auto n = std::ranges::count_if(p.pending_knockbacks, kept_written);
             n > kKeptWrittenBlows; --n)
            p.pending_knockbacks.erase(std::ranges::find_if(p.pending_knockbacks, kept_written));
        while (p.pending_knockbacks.size() >= 8) {
            auto it = std::find_if(p.pending_knockbacks.begin(), p.pending_knockbacks.end(),
                                   [](const PendingKnockback& kb) { return !kb.explosion; });
            p.pending_knockbacks.erase(
                it == p.pending_knockbacks.end() ? p.pending_knockbacks.begin() : it);
        }
        p.pending_knockbacks.push_back(PendingKnockback{x, y, z, h, now, 0, l.grace, false});
        std::erase_if(p.pending_vertical_kbs,
                      [](const PendingVerticalKb& kb) { return !kb.explosion; });
        p.pending_vertical_kbs.push_back(
            PendingVerticalKb{y, std::min<std::uint32_t>(add_sat(l.grace, extra), 120), false});
        while (p.pending_vertical_kbs.size() > 6) p.pending_vertical_kbs.pop_front();
        p.knockback_h_remaining = max_keep(p.knockback_h_remaining, h + 0.35);
        p.knockback_v_remaining = max_keep(p.knockback_v_remaining, std::max(y, 0.0) + 0.15);
        p.knockback_hold_ticks = std::max(p.knockback_hold_ticks, l.ticks + 4);
        p.knockback_matched = false;
        p.knockback_grace_ticks = std::max(p.knockback_grace_ticks,
                                           add_sat(knockback_decay_ticks(h) + l.ticks + 4, extra));
    });
}

void CheckEngine::register_explosion_knockback(const Uuid& player, double x, double y, double z,
                                               std::uint32_t extra) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    const std::uint32_t strict = compiled()->max_ping_for_strict_checks_ms;
    const std::uint64_t now = elapsed_ms();
    with_player(player, [&](PlayerCheckData& p) {
        const Latency l = knockback_latency(p, strict);
        const auto& m = p.motion;
        const double hx = std::hypot(x, z);
        const double ht = std::hypot(m[0] + x, m[2] + z);
        const double big_h = max_keep(hx + 0.35, ht);
        const double big_v = max_keep(max_keep(y, m[1] + y), 0.0);
        while (p.pending_knockbacks.size() >= 8) p.pending_knockbacks.pop_front();
        if (std::abs(y) > 0.1 || hx > 0.15)
            p.pending_knockbacks.push_back(PendingKnockback{x, y, z, hx, now, 0, l.grace, true});
        p.pending_vertical_kbs.push_back(PendingVerticalKb{
            y, std::min<std::uint32_t>(add_sat(add_sat(l.grace, extra), 6), 120), true});
        while (p.pending_vertical_kbs.size() > 6) p.pending_vertical_kbs.pop_front();
        p.knockback_h_remaining = max_keep(p.knockback_h_remaining, big_h + 0.35);
        p.knockback_v_remaining = max_keep(p.knockback_v_remaining, big_v + 0.2);
        p.knockback_hold_ticks = std::max(p.knockback_hold_ticks, l.ticks + 4);
        p.knockback_matched = false;
        p.knockback_grace_ticks = std::max(
            p.knockback_grace_ticks, add_sat(knockback_decay_ticks(big_h) + l.ticks + 6, extra));
    });
}

}  // namespace orvane::anticheat
