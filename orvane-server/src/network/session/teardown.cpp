// The session tear-down of a registered player, run exactly once.
#include "orvane/anticheat/engine.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/network/session.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/roster.hpp"
#include "session_internal.hpp"

namespace orvane::server::network {

namespace {

void lower_counter(std::atomic<std::uint64_t>& counter, std::uint64_t by) {
    if (by == 0) return;
    std::uint64_t v = counter.load(std::memory_order_acquire);
    while (!counter.compare_exchange_weak(v, v > by ? v - by : 0, std::memory_order_acq_rel)) {
    }
}

}  // namespace

PlayerSessionGuard::PlayerSessionGuard(std::shared_ptr<ServerInner> server,
                                       std::shared_ptr<ConnectedPlayer> player)
    : server_(std::move(server)), player_(std::move(player)) {}

PlayerSessionGuard::~PlayerSessionGuard() {
    cleanup();
}

void PlayerSessionGuard::cleanup() {
    if (done_) return;
    done_ = true;
    ServerInner& server = *server_;
    ConnectedPlayer& player = *player_;
    const common::Uuid uuid = player.uuid();
    const types::EntityId entity_id = player.entity_id;
    const std::string name = player.name();
    {
        common::MutexLock login(server.login_lock);
        if (!unregister_online_player(server, uuid, entity_id, lower_case_name(name))) return;
        if (server.anticheat) server.anticheat->on_player_quit(uuid);
        player.anticheat_ref = {};
        server.hidden_players.remove_if([&](const std::pair<common::Uuid, common::Uuid>& pair) {
            return pair.first == uuid || pair.second == uuid;
        });
    }
    if (server.chunks) clear_player_chunk_stream(*server.chunks, player);
    {
        bool had = false;
        {
            auto g = player.chunk_resync_due_at.lock();
            had = g->has_value();
            g->reset();
        }
        if (had) lower_counter(server.pending_chunk_resyncs, 1);
    }
    {
        std::size_t removed = 0;
        {
            auto g = player.pending_npc_tab_removals.lock();
            removed = g->size();
            g->clear();
        }
        lower_counter(server.pending_npc_tab_removal_count, removed);
    }
    GameState& game = *server.game;
    // What does not fit back into the inventory is dropped.
    return_cursor_item(game.sim, player_);
    // Leaves the chest's viewer set too, so the lid closes for the others.
    set_player_open_container(game.sim, player_, std::nullopt);
    player.open_window_id.store(0, std::memory_order_release);
    {
        auto g = player.chest_gui_items.lock();
        g->reset();
    }
    // What the leave sends to everyone wakes each of them once, when it is all queued.
    OutboundWakeBatch wakes;
    const TrackingContext& tracking = game.tracking;
    detach_all_links(tracking, uuid);
    // An empty ender chest goes; stored chests of offline owners are pruned beyond a bound.
    release_ender_chest_on_disconnect(game.sim, uuid);
    prune_disconnected_player_from_teams(tracking, uuid, name);
    clear_viewer_tracking_on_disconnect(tracking, player);
    // The others' destroy, tab removal and quit line go out together.
    std::optional<types::ChatComponent> quit_line;
    if (announced_) {
        plugin::PlayerQuitEvent event;
        event.name = name;
        event.uuid = uuid;
        event.quit_message =
            types::ChatComponent::from_legacy_str(quit_message_text(server.english(), name));
        server.event_bus->fire(event);
        quit_line = std::move(event.quit_message);
    }
    announce_leave(tracking, player_, std::move(quit_line));
}

}  // namespace orvane::server::network
