// Movement and visual-state broadcast.
#include "orvane/server/tracking/movement.hpp"

#include <algorithm>

#include "orvane/server/entities/units.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

// Clears the three marks of a player and uncounts the ones that were set.
void clear_marks(ServerInner& server, ConnectedPlayer& p) {
    std::int64_t cleared = 0;
    if (p.swing_dirty.exchange(false, std::memory_order_acq_rel)) ++cleared;
    if (p.metadata_dirty.exchange(false, std::memory_order_acq_rel)) ++cleared;
    if (p.equipment_dirty.exchange(0, std::memory_order_acq_rel) != 0) ++cleared;
    if (cleared != 0) server.pending_visual_marks.fetch_sub(cleared, std::memory_order_acq_rel);
}

void after_mark(ServerInner& server, ConnectedPlayer& p, bool newly_set) {
    if (newly_set) server.pending_visual_marks.fetch_add(1, std::memory_order_acq_rel);
    if (p.is_closing()) clear_marks(server, p);
}

std::optional<types::ItemStack> equipment_item(const world::PlayerState& state, std::int16_t slot) {
    const auto& inv = state.inventory;
    static constexpr std::size_t kArmour[] = {8, 7, 6, 5};  // boots, leggings, chestplate, helmet
    if (slot == 0) return inv.slots[36 + std::min<std::size_t>(inv.held_slot, 8)];
    return inv.slots[kArmour[slot - 1]];
}

// One mover's update framed for one (protocol, threshold) group: the packets
// back to back in one frame buffer, so each viewer gets one queue entry.
struct FrameGroup {
    std::int32_t protocol;
    std::int32_t threshold;
    bool typed = false;  // not framed here: each viewer gets the typed packets
    SharedBytes frame;
};

FrameGroup frame_group(std::int32_t protocol, std::int32_t threshold,
                       std::span<const PlayClientbound> packets) {
    FrameGroup g{protocol, threshold, false, nullptr};
    if (packets.size() == 1) {
        auto framed = preframe_stateless_broadcast(protocol, threshold, packets.front());
        if (!framed) {
            g.typed = true;
        } else if (!framed->empty()) {
            g.frame = std::move(framed->front());
        }
        return g;
    }
    auto joined = std::make_shared<protocol::Bytes>();
    for (const auto& packet : packets) {
        auto framed = preframe_stateless_broadcast(protocol, threshold, packet);
        if (!framed) {
            g.typed = true;
            return g;
        }
        for (const auto& f : *framed) {
            if (f) joined->insert(joined->end(), f->begin(), f->end());
        }
    }
    g.frame = std::move(joined);
    return g;
}

// One tick's movement frames for each viewer, queued as one entry per viewer
// when the flush ends instead of one per mover.
struct ViewerBatch {
    std::shared_ptr<ConnectedPlayer> viewer;
    std::int32_t protocol = 0;
    std::int32_t threshold = 0;
    protocol::Bytes bytes;
    std::uint32_t updates = 0;
    bool urgent = false;  // carries a teleport: not to wait for the flush deadline
};

class ViewerBatches {
public:
    void reset() {
        used_ = 0;
        std::fill(index_.begin(), index_.end(), Slot{});
    }

    // The batch of `viewer`, made on first use this flush.
    std::uint32_t slot_of(const std::shared_ptr<ConnectedPlayer>& viewer) {
        if ((used_ + 1) * 2 > index_.size()) grow();
        const std::size_t mask = index_.size() - 1;
        for (std::size_t i = hash(viewer.get()) & mask;; i = (i + 1) & mask) {
            if (index_[i].key == viewer.get()) return index_[i].slot;
            if (index_[i].key != nullptr) continue;
            index_[i] = Slot{viewer.get(), used_};
            if (used_ == batches_.size()) batches_.emplace_back();
            ViewerBatch& b = batches_[used_];
            b.viewer = viewer;
            b.protocol = viewer->protocol_version;
            b.threshold = viewer->compression_threshold;
            b.bytes.clear();
            b.updates = 0;
            b.urgent = false;
            return used_++;
        }
    }

    ViewerBatch& at(std::uint32_t slot) { return batches_[slot]; }

    // Queues each batch and lets go of the viewers.
    void deliver() {
        for (std::uint32_t i = 0; i < used_; ++i) {
            ViewerBatch& b = batches_[i];
            if (b.updates != 0) send(b);
            b.viewer.reset();
        }
    }

private:
    struct Slot {
        const ConnectedPlayer* key = nullptr;
        std::uint32_t slot = 0;
    };

    static std::size_t hash(const ConnectedPlayer* p) {
        auto v = reinterpret_cast<std::uintptr_t>(p);
        v ^= v >> 17;
        v *= 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(v ^ (v >> 29));
    }

    void grow() {
        std::vector<Slot> old = std::move(index_);
        index_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        const std::size_t mask = index_.size() - 1;
        for (const Slot& s : old) {
            if (s.key == nullptr) continue;
            std::size_t i = hash(s.key) & mask;
            while (index_[i].key != nullptr) i = (i + 1) & mask;
            index_[i] = s;
        }
    }

    static void send(ViewerBatch& b) {
        ConnectedPlayer& v = *b.viewer;
        // A closed viewer's movement bytes are dropped without a line, as single frames are.
        if (v.closed.load(std::memory_order_acquire)) return;
        auto bytes = std::make_shared<const protocol::Bytes>(b.bytes.begin(), b.bytes.end());
        OutboundPacket entry =
            b.urgent ? OutboundPacket::preframed(std::move(bytes), b.updates)
                     : OutboundPacket::preframed_low_priority(std::move(bytes), b.updates);
        const SendResult r = v.outbound.try_push(entry);
        if (r == SendResult::sent) {
            v.consecutive_full.store(0, std::memory_order_release);
            return;
        }
        if (r != SendResult::full) return;
        // Each update the entry carried meets the full queue, as when each was queued alone.
        if (b.updates > 1) v.consecutive_full.fetch_add(b.updates - 1, std::memory_order_acq_rel);
        v.handle_outbound_full(false);
    }

    std::vector<Slot> index_;
    std::vector<ViewerBatch> batches_;
    std::uint32_t used_ = 0;
};

}  // namespace

void record_player_swing(const TrackingContext& ctx, ConnectedPlayer& player,
                         const std::string& world) {
    if (player.is_closing()) return;
    const std::uint64_t t = ctx.server.current_tick();
    if (player.swing_tick.exchange(t, std::memory_order_acq_rel) != t) {
        broadcast_world_except(ctx.server, world, player.uuid(),
                               cb::Animation{player.entity_id.raw(), 0});
        return;
    }
    after_mark(ctx.server, player, !player.swing_dirty.exchange(true, std::memory_order_acq_rel));
}

void record_player_metadata_change(const TrackingContext& ctx, ConnectedPlayer& player,
                                   const std::string& world) {
    if (player.is_closing()) return;
    const std::uint64_t t = ctx.server.current_tick();
    if (player.metadata_dirty_tick.exchange(t, std::memory_order_acq_rel) != t) {
        broadcast_world_except(
            ctx.server, world, player.uuid(),
            cb::EntityMetadataPacket{player.entity_id.raw(), player.current_metadata()});
        return;
    }
    after_mark(ctx.server, player,
               !player.metadata_dirty.exchange(true, std::memory_order_acq_rel));
}

void record_player_equipment_change(const TrackingContext& ctx, ConnectedPlayer& player,
                                    const std::string& world, std::int16_t slot,
                                    std::optional<types::ItemStack> item) {
    if (player.is_closing()) return;
    const auto index = static_cast<std::uint16_t>(slot);
    if (index >= 5) {
        broadcast_world_except(ctx.server, world, player.uuid(),
                               cb::EntityEquipment{player.entity_id.raw(), slot, std::move(item)});
        return;
    }
    if (index > 0 && player.invisible.load(std::memory_order_acquire))
        return;  // armour of the invisible stays hidden
    const std::uint64_t t = ctx.server.current_tick();
    if (player.equipment_dirty_ticks[index].exchange(t, std::memory_order_acq_rel) != t) {
        broadcast_world_except(ctx.server, world, player.uuid(),
                               cb::EntityEquipment{player.entity_id.raw(), slot, std::move(item)});
        return;
    }
    const auto bit = static_cast<std::uint8_t>(1U << index);
    const std::uint8_t before = player.equipment_dirty.fetch_or(bit, std::memory_order_acq_rel);
    after_mark(ctx.server, player, before == 0);
}

void start_active_item_use(const TrackingContext& ctx, ConnectedPlayer& player, ActiveItemUse use) {
    {
        auto lock = player.active_item_use.lock();
        const auto& old = *lock;
        if (old && old->kind == use.kind && old->inventory_slot == use.inventory_slot &&
            old->item.item_id == use.item.item_id && old->item.damage == use.item.damage &&
            (use.kind != 1 || old->duration == use.duration)) {
            return;  // the same use again: its start tick stays
        }
        *lock = std::move(use);
    }
    record_player_metadata_change(ctx, player, player.current_world());
}

std::optional<ActiveItemUse> clear_active_item_use(const TrackingContext& ctx,
                                                   ConnectedPlayer& player) {
    std::optional<ActiveItemUse> taken;
    {
        auto lock = player.active_item_use.lock();
        taken = std::exchange(*lock, std::nullopt);
    }
    if (ctx.hooks.on_item_use_end) ctx.hooks.on_item_use_end(player.uuid());
    if (taken && !player.is_closing()) {
        player.send(cb::EntityMetadataPacket{player.entity_id.raw(), player.current_metadata()});
        record_player_metadata_change(ctx, player, player.current_world());
    }
    return taken;
}

void flush_dirty_player_visuals_with_snapshot(
    const TrackingContext& ctx, std::span<const std::shared_ptr<ConnectedPlayer>> players) {
    ServerInner& server = ctx.server;
    if (players.empty() || server.pending_visual_marks.load(std::memory_order_acquire) < 1) return;
    const std::uint64_t t = server.current_tick();
    for (const auto& p : players) {
        const bool swing = p->swing_dirty.exchange(false, std::memory_order_acq_rel);
        const bool metadata = p->metadata_dirty.exchange(false, std::memory_order_acq_rel);
        const std::uint8_t equipment = p->equipment_dirty.exchange(0, std::memory_order_acq_rel);
        const std::int64_t taken = (swing ? 1 : 0) + (metadata ? 1 : 0) + (equipment != 0 ? 1 : 0);
        if (taken != 0) server.pending_visual_marks.fetch_sub(taken, std::memory_order_acq_rel);
        if (taken == 0 || p->is_closing()) continue;
        const auto id = p->entity_id.raw();
        if (swing) {
            p->swing_tick.store(t, std::memory_order_release);
            broadcast_world_except(server, p->current_world(), p->uuid(), cb::Animation{id, 0});
        }
        if (metadata) {
            p->metadata_dirty_tick.store(t, std::memory_order_release);
            broadcast_world_except(server, p->current_world(), p->uuid(),
                                   cb::EntityMetadataPacket{id, p->current_metadata()});
        }
        if (equipment != 0) {
            std::vector<cb::EntityEquipment> packets;
            const bool invisible = p->invisible.load(std::memory_order_acquire);
            {
                auto lock = p->state.read();
                for (std::int16_t slot = 0; slot <= 4; ++slot) {
                    if ((equipment & (1U << slot)) == 0 || (slot > 0 && invisible)) continue;
                    packets.push_back(cb::EntityEquipment{id, slot, equipment_item(*lock, slot)});
                    p->equipment_dirty_ticks[static_cast<std::size_t>(slot)].store(
                        t, std::memory_order_release);
                }
            }
            for (auto& e : packets)
                broadcast_world_except(server, p->current_world(), p->uuid(), std::move(e));
        }
    }
}

void flush_dirty_player_movements_with_snapshot(
    const TrackingContext& ctx, std::span<const std::shared_ptr<ConnectedPlayer>> players) {
    ServerInner& server = ctx.server;
    const bool any_hidden = !server.hidden_players.empty();
    // The flush runs on one thread at a time (the tick); its scratch keeps its capacity.
    thread_local ViewerBatches batches;
    batches.reset();
    std::vector<std::uint32_t> recipients;
    recipients.reserve(64);
    std::vector<FrameGroup> frames;
    std::vector<PlayClientbound> packets;
    packets.reserve(2);
    // The movers' records are far apart: the lines the flush reads first are
    // fetched a few movers ahead, so the misses overlap.
    constexpr std::size_t kAhead = 4;
    const auto fetch = [&](std::size_t i) {
        if (i >= players.size()) return;
        const ConnectedPlayer& p = *players[i];
        __builtin_prefetch(&p.movement_dirty);
        __builtin_prefetch(&p.movement_sync);
        __builtin_prefetch(&p.player_trackers);
    };
    for (std::size_t i = 0; i < kAhead; ++i) fetch(i);
    for (std::size_t i = 0; i < players.size(); ++i) {
        fetch(i + kAhead);
        const auto& p = players[i];
        if (!p->movement_dirty.load(std::memory_order_acquire)) continue;
        if (p->is_closing()) {
            p->movement_dirty.store(false, std::memory_order_release);
            continue;
        }
        packets.clear();
        bool low_priority = true;
        std::uint64_t e0 = 0;
        {
            auto sync = p->movement_sync.lock();
            if (!p->movement_dirty.exchange(false, std::memory_order_acq_rel) ||
                p->dead.load(std::memory_order_acquire))
                continue;
            e0 = p->teleport_epoch.load(std::memory_order_acquire);
            bool same_world = false;
            types::Location loc;
            {
                auto wl = p->world.read();
                auto sl = p->state.read();
                same_world = *wl == sync->world;
                loc = sl->location;
            }
            if (!same_world || p->teleport_epoch.load(std::memory_order_acquire) != e0) continue;
            auto& ms = *sync;
            const std::int32_t x = entities::fixed_point(loc.x), y = entities::fixed_point(loc.y),
                               z = entities::fixed_point(loc.z);
            const std::uint8_t yaw = entities::angle_byte(loc.yaw),
                               pitch = entities::angle_byte(loc.pitch);
            const std::int64_t dx = std::int64_t{x} - ms.x, dy = std::int64_t{y} - ms.y,
                               dz = std::int64_t{z} - ms.z;
            const bool forced = ms.force_teleport;
            const bool rotated = yaw != ms.yaw || pitch != ms.pitch;
            const bool yaw_changed = yaw != ms.yaw;
            const bool moved = dx != 0 || dy != 0 || dz != 0;
            ms.x = x;
            ms.y = y;
            ms.z = z;
            ms.yaw = yaw;
            ms.pitch = pitch;
            ms.force_teleport = false;
            const auto id = p->entity_id.raw();
            const auto yb = static_cast<std::int8_t>(yaw), pb = static_cast<std::int8_t>(pitch);
            if (!moved && !forced) {
                if (!rotated) continue;
                packets.emplace_back(cb::EntityLook{id, yb, pb, loc.on_ground});
                if (yaw_changed) packets.emplace_back(cb::EntityHeadLook{id, yb});
            } else {
                const std::uint32_t count =
                    p->movement_packets_sent.fetch_add(1, std::memory_order_acq_rel) + 1;
                const auto in_range = [](std::int64_t d) { return d >= -128 && d <= 127; };
                if (!forced && count % kMovementTeleportPeriod != 0 && in_range(dx) &&
                    in_range(dy) && in_range(dz)) {
                    const auto i8 = [](std::int64_t d) { return static_cast<std::int8_t>(d); };
                    if (rotated) {
                        packets.emplace_back(cb::EntityLookRelMove{id, i8(dx), i8(dy), i8(dz), yb,
                                                                   pb, loc.on_ground});
                        if (yaw_changed) packets.emplace_back(cb::EntityHeadLook{id, yb});
                    } else {
                        packets.emplace_back(
                            cb::EntityRelMove{id, i8(dx), i8(dy), i8(dz), loc.on_ground});
                    }
                } else {
                    low_priority = false;
                    packets.emplace_back(cb::EntityTeleport{id, x, y, z, yb, pb, loc.on_ground});
                    if (yaw_changed || forced) packets.emplace_back(cb::EntityHeadLook{id, yb});
                }
            }
        }
        recipients.clear();
        {
            auto lock = p->player_trackers.lock();
            // A closing viewer's batch is dropped when delivered: no read of each viewer here.
            for (const auto& [uuid, v] : *lock) {
                if (any_hidden && server.hidden_players.contains({uuid, p->uuid()})) continue;
                recipients.push_back(batches.slot_of(v));
            }
        }
        if (recipients.empty() || p->teleport_epoch.load(std::memory_order_acquire) != e0) continue;
        frames.clear();
        for (const std::uint32_t slot : recipients) {
            ViewerBatch& b = batches.at(slot);
            auto it = std::find_if(frames.begin(), frames.end(), [&](const FrameGroup& g) {
                return g.protocol == b.protocol && g.threshold == b.threshold;
            });
            if (it == frames.end()) {
                frames.push_back(frame_group(b.protocol, b.threshold, packets));
                it = std::prev(frames.end());
            }
            if (it->typed) {
                if (!b.viewer->is_closing())
                    for (const auto& packet : packets) b.viewer->send(packet);
                continue;
            }
            if (!it->frame || it->frame->empty()) continue;
            b.bytes.insert(b.bytes.end(), it->frame->begin(), it->frame->end());
            ++b.updates;
            if (!low_priority) b.urgent = true;
        }
    }
    batches.deliver();
}

}  // namespace orvane::server
