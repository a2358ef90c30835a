// A decoded serverbound frame around its handler: the translator's set-aside
// values, the movement filter after a teleport, and the confirmations.
#include "orvane/server/play/inbound.hpp"

#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "orvane/anticheat/engine.hpp"
#include "orvane/protocol/multiversion/translator.hpp"
#include "orvane/server/outbound.hpp"
#include "orvane/server/play/handler.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server::play {

namespace {

namespace cb = protocol::packets::play::clientbound;
namespace sb = protocol::packets::play::serverbound;
using protocol::multiversion::VersionTranslator;
using protocol::packets::PlayServerbound;

// From 1.9 on the client confirms each teleport.
constexpr std::int32_t kConfirmsTeleports = types::versions::v1_9;
// The anticheat on: how long newer clients' moves wait for a confirmation.
constexpr auto kConfirmWait = std::chrono::seconds(4);
// How long moves after a teleport are looked at before they are taken as they come.
constexpr auto kStaleMoveWindow = std::chrono::seconds(1);

constexpr std::uint64_t kMoves =
    protocol::packets::packet_mask<PlayServerbound::variant, sb::PlayerOnGround, sb::PlayerPosition,
                                   sb::PlayerLook, sb::PlayerPositionAndLook>();

bool reported_location_counts(const protocol::multiversion::ConfirmedTeleport& c) {
    const types::Location& r = *c.reported;
    const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) &&
                        std::isfinite(r.yaw) && std::isfinite(r.pitch);
    if (!finite || std::abs(r.yaw) > 10000000.0F || std::abs(r.pitch) > 90.001F) return false;
    return std::abs(r.x - c.sent.x) <= 0.05 && std::abs(r.y - c.sent.y) <= 0.05 &&
           std::abs(r.z - c.sent.z) <= 0.05;
}

// What the translator set aside while decoding, before the packet is handled.
void take_before_handling(ServerInner& server, ConnectedPlayer& player,
                          VersionTranslator& translator, TeleportWait& wait) {
    if (translator.pending_teleports.empty()) wait.wait_start.reset();
    if (std::exchange(translator.right_clicked, false) && server.anticheat)
        server.anticheat->record_right_click(player.uuid());
    // The look of a use-item packet (767 and later) is applied by the play handler of those
    // clients once they can join; until then it is only cleared.
    translator.use_item_rotation.reset();
}

// What the translator set aside while decoding, answered after the packet.
void take_after_handling(ConnectedPlayer& player, VersionTranslator& translator, TeleportWait& wait,
                         std::uint64_t epoch_before) {
    if (auto ack = std::exchange(translator.pending_block_ack, std::nullopt))
        player.send(cb::BlockChangedAck{*ack});
    while (auto pong = translator.take_pending_pong_payload()) player.send(cb::PongResponse{*pong});
    const auto unmoved = [&] {
        return player.teleport_epoch.load(std::memory_order_acquire) == epoch_before &&
               player.pending_teleports.load(std::memory_order_acquire) == 0;
    };
    while (auto confirmed = translator.take_confirmed_teleport()) {
        if (!translator.pending_teleports.empty()) continue;
        wait.wait_start.reset();
        if (!unmoved()) continue;
        if (confirmed->reported && reported_location_counts(*confirmed)) {
            auto lock = player.state.lock();
            if (!unmoved()) continue;
            const types::Location& at = *confirmed->reported;
            lock->location.x = at.x;
            lock->location.y = at.y;
            lock->location.z = at.z;
            lock->location.yaw = at.yaw;
            lock->location.pitch = at.pitch;
        }
        wait.last.at.reset();
    }
}

// Newer clients: moves before the confirmation are stale.
bool confirmed_move_allowed(ServerInner& server, ConnectedPlayer& player,
                            const VersionTranslator& translator, TeleportWait& wait) {
    if (translator.pending_teleports.empty()) {
        wait.wait_start.reset();
        return true;
    }
    bool anticheat_on = false;
    {
        auto lock = server.live_config.read();
        anticheat_on = lock->anticheat.enabled;
    }
    if (anticheat_on) {
        const Instant now = Clock::now();
        if (!wait.wait_start) wait.wait_start = now;
        if (server.anticheat && server.anticheat->has_pending_teleport(player.uuid())) return false;
        return now - *wait.wait_start >= kConfirmWait;
    }
    auto& tp = wait.last;
    if (tp.at && Clock::now() - *tp.at < kStaleMoveWindow) return false;
    tp.at.reset();
    return true;
}

}  // namespace

void note_teleport_written(ConnectedPlayer& player, TeleportWait& wait,
                           const cb::PlayerPosLook& pos) {
    std::int32_t v = player.pending_teleports.load(std::memory_order_acquire);
    while (v > 0 &&
           !player.pending_teleports.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel)) {
    }
    wait.last = LastTeleport{pos.x, pos.y, pos.z, Clock::now()};
    wait.wait_start.reset();
}

bool anticheat_holds_stale_moves(ServerInner& server, std::string_view world) {
    if (!server.anticheat) return false;
    auto lock = server.live_config.read();
    return lock->anticheat.enabled && !lock->anticheat.is_world_disabled(world);
}

bool move_allowed(ServerInner& server, ConnectedPlayer& player, const VersionTranslator& translator,
                  TeleportWait& wait, const PlayServerbound& packet) {
    if (!protocol::packets::in_packet_mask(kMoves, packet.index())) return true;
    if (player.pending_teleports.load(std::memory_order_acquire) > 0) return false;
    if (translator.protocol() >= kConfirmsTeleports)
        return confirmed_move_allowed(server, player, translator, wait);
    auto& tp = wait.last;
    if (!tp.at) return true;
    if (Clock::now() - *tp.at >= kStaleMoveWindow) {
        tp.at.reset();
        return true;
    }
    const double* x = nullptr;
    const double* y = nullptr;
    const double* z = nullptr;
    if (const auto* p = std::get_if<sb::PlayerPosition>(&packet)) {
        x = &p->x, y = &p->y, z = &p->z;
    } else if (const auto* pl = std::get_if<sb::PlayerPositionAndLook>(&packet)) {
        x = &pl->x, y = &pl->y, z = &pl->z;
    }
    if (!x) return true;
    const double dx = *x - tp.x, dy = *y - tp.y, dz = *z - tp.z;
    if (anticheat_holds_stale_moves(server, player.current_world())) {
        // The anticheat tells a stale move near the target from the answer itself.
        if (dx * dx + dy * dy + dz * dz <= 64.0) {
            tp.at.reset();
            return true;
        }
        return false;
    }
    // The 1.8 client answers with a move at the target; a move sent before it read
    // the teleport is from its old spot, however near, and would put it back there.
    if (std::abs(dx) < 0.15 && std::abs(dz) < 0.15 && std::abs(dy) <= 0.6) {
        tp.at.reset();
        return true;
    }
    return false;
}

void handle_decoded(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                    VersionTranslator& translator, TeleportWait& wait,
                    std::optional<PlayServerbound>& packet) {
    const std::uint64_t epoch_before = player->teleport_epoch.load(std::memory_order_acquire);
    take_before_handling(server, *player, translator, wait);
    if (packet && move_allowed(server, *player, translator, wait, *packet)) {
        OutboundWakeBatch batch;  // what the handler queues wakes each receiver once
        handler::handle_play_packet(server, player, std::move(*packet));
    }
    take_after_handling(*player, translator, wait, epoch_before);
}

}  // namespace orvane::server::play
