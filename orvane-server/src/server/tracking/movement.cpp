// Movement and visual-state broadcast.
#include "orvane/server/tracking/movement.hpp"

#include <algorithm>
#include <array>
#include <atomic>

#include "../player/record_lines.hpp"
#include "busy_viewers.hpp"
#include "orvane/common/log.hpp"
#include "orvane/protocol/multiversion/preframe.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tick_fan_out.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/server/tracking/world_entities.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

// The target of the player's own send operations: a dropped batch is one of their drops.
constexpr common::log::Logger logger{"orvane_server::player"};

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

// A frame kept in the flush's arena, for one (protocol, threshold) group.
struct FrameRef {
    std::int32_t protocol = 0;
    std::int32_t threshold = 0;
    std::uint32_t offset = 0, size = 0;
    bool typed = false;      // not framed here: each viewer gets the typed packets
    std::int32_t next = -1;  // the mover's frame for another group
};

// A mover's update is at most a move or look and a head look.
constexpr std::size_t kMaxMoverPackets = 2;
// Room for the largest such update's frames in any framing.
constexpr std::size_t kFrameHeadroom = 256;

// One mover's update this tick, found by its entity id.
struct MoverUpdate {
    common::Uuid uuid;
    std::int32_t entity_id = 0;
    std::uint32_t packets_begin = 0, packets_end = 0;
    ConnectedPlayer* player = nullptr;  // held by the tick's snapshot
    bool low_priority = true;
    bool framed = false;  // `first` holds the frame for one group
    FrameRef first;
};

// The tick's updates, by entity id: an open-addressed table at most half full.
class MoverTable {
public:
    void reset(std::size_t expected) {
        movers.clear();
        packets.clear();
        extra_.clear();
        arena_.clear();
        std::size_t cap = 64;
        while (cap < 2 * expected) cap *= 2;
        if (index_.size() < cap) index_.resize(cap);
        std::fill(index_.begin(), index_.end(), 0U);
        mask_ = index_.size() - 1;
    }
    void add(MoverUpdate m) {
        movers.push_back(std::move(m));
        for (std::size_t i = home(movers.back().entity_id);; i = (i + 1) & mask_) {
            if (index_[i] != 0) continue;
            index_[i] = static_cast<std::uint32_t>(movers.size());
            return;
        }
    }
    MoverUpdate* find(std::int32_t entity_id) {
        for (std::size_t i = home(entity_id);; i = (i + 1) & mask_) {
            const std::uint32_t slot = index_[i];
            if (slot == 0) return nullptr;
            if (movers[slot - 1].entity_id == entity_id) return &movers[slot - 1];
        }
    }
    // The mover's frame for the group, framed on first use; its bytes sit in one arena.
    FrameRef frame_for(MoverUpdate& m, std::int32_t protocol, std::int32_t threshold) {
        if (m.framed) {
            if (m.first.protocol == protocol && m.first.threshold == threshold) return m.first;
            for (std::int32_t f = m.first.next; f >= 0;
                 f = extra_[static_cast<std::size_t>(f)].next) {
                const FrameRef& r = extra_[static_cast<std::size_t>(f)];
                if (r.protocol == protocol && r.threshold == threshold) return r;
            }
        }
        // The packets are framed back to back straight into the arena: one
        // entry per viewer, and no buffer of their own per mover and group.
        const auto own = packets_of(m);
        std::array<const PlayClientbound*, kMaxMoverPackets> refs{};
        for (std::size_t i = 0; i < std::min(own.size(), refs.size()); ++i) refs[i] = &own[i];
        // The encoder reserves just what each frame needs: the arena grows by
        // doubling first, so a tick larger than the last costs no copy per mover.
        if (arena_.capacity() - arena_.size() < kFrameHeadroom)
            arena_.reserve(std::max<std::size_t>(arena_.capacity() * 2, 4096));
        FrameRef r{protocol, threshold, static_cast<std::uint32_t>(arena_.size()), 0, false};
        if (own.size() <= refs.size() &&
            protocol != unframed_movement_protocol.load(std::memory_order_relaxed) &&
            protocol::multiversion::preframe_stateless_packets_into(
                protocol, threshold, std::span(refs).first(own.size()), arena_))
            r.size = static_cast<std::uint32_t>(arena_.size() - r.offset);
        else
            r.typed = true;
        if (!m.framed) {
            m.framed = true;
            m.first = r;
            return r;
        }
        r.next = m.first.next;
        extra_.push_back(r);
        m.first.next = static_cast<std::int32_t>(extra_.size() - 1);
        return r;
    }
    // The mover's frame for the group when one was framed already; read by many threads at once.
    const FrameRef* framed_for(const MoverUpdate& m, std::int32_t protocol,
                               std::int32_t threshold) const {
        if (!m.framed) return nullptr;
        if (m.first.protocol == protocol && m.first.threshold == threshold) return &m.first;
        for (std::int32_t f = m.first.next; f >= 0; f = extra_[static_cast<std::size_t>(f)].next) {
            const FrameRef& r = extra_[static_cast<std::size_t>(f)];
            if (r.protocol == protocol && r.threshold == threshold) return &r;
        }
        return nullptr;
    }
    std::span<const std::uint8_t> bytes_of(const FrameRef& r) const {
        return std::span(arena_).subspan(r.offset, r.size);
    }
    std::span<const PlayClientbound> packets_of(const MoverUpdate& m) const {
        return std::span(packets).subspan(m.packets_begin, m.packets_end - m.packets_begin);
    }

    std::vector<MoverUpdate> movers;
    std::vector<PlayClientbound> packets;

private:
    std::size_t home(std::int32_t id) const {
        return static_cast<std::size_t>(
                   (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) *
                    0x9E3779B97F4A7C15ULL) >>
                   32) &
               mask_;
    }
    std::vector<FrameRef> extra_;  // frames for further groups
    protocol::Bytes arena_;
    std::vector<std::uint32_t> index_;  // slot + 1 in movers, 0 when empty
    std::size_t mask_ = 0;
};

// The viewers' entry buffers. An entry's buffer is shared with the viewer's
// queue; once the connection has written it and let it go (only this pool
// holds it) the next flush refills it instead of allocating another. The
// buffers come back in the order the viewers took them, so each viewer
// mostly gets its own buffer of the tick before, already of its size.
class BatchBuffers {
public:
    // Once per flush, before the first `fill`.
    void reclaim() {
        free_.clear();  // not taken by the last flush
        head_ = 0;
        std::size_t keep = 0;
        for (std::size_t i = 0; i < in_flight_.size(); ++i) {
            auto& b = in_flight_[i];
            if (b.use_count() == 1) {
                // The connection's last read of the bytes came before it let them go.
                std::atomic_thread_fence(std::memory_order_acquire);
#if defined(__SANITIZE_THREAD__)
                // ThreadSanitizer does not see a lone fence: a copy's count step is
                // an acquire it sees on the same count.
                {
                    const auto probe = b;
                }
#endif
                free_.push_back(std::move(b));
                continue;
            }
            if (keep != i) in_flight_[keep] = std::move(b);
            ++keep;
        }
        in_flight_.resize(keep);
    }
    // The buffer the next viewer's frames are written into: the next free
    // one, emptied, or a new one. `finish` hands it out.
    protocol::Bytes& start() {
        if (head_ < free_.size()) {
            current_ = std::move(free_[head_++]);
            // The one after it is the next viewer's: its header was last
            // written by the connection that let it go.
            if (head_ < free_.size()) __builtin_prefetch(free_[head_].get(), 1);
            current_->clear();
        } else {
            current_ = std::make_shared<protocol::Bytes>();
        }
        return *current_;
    }
    // The filled buffer, kept for reuse. One holding much more than its
    // bytes is traded for one of their size (a queue counts an entry by its
    // bytes, not by what its buffer holds).
    std::shared_ptr<protocol::Bytes> finish() {
        std::shared_ptr<protocol::Bytes> b = std::move(current_);
        if (b->capacity() > 2 * b->size() + kSlack)
            b = std::make_shared<protocol::Bytes>(b->begin(), b->end());
        in_flight_.push_back(b);
        return b;
    }

private:
    static constexpr std::size_t kSlack = 256;
    std::vector<std::shared_ptr<protocol::Bytes>> in_flight_;
    std::vector<std::shared_ptr<protocol::Bytes>> free_;
    std::shared_ptr<protocol::Bytes> current_;
    std::size_t head_ = 0;
};

// Queues one viewer's movement frames of the tick as one entry; true when
// queued. Of its `updates`, `counted` stand for the tick's own: the others
// tell of moves a full queue lost before, whose drops were counted then.
bool send_batch(ConnectedPlayer& v, BatchBuffers& buffers, std::uint32_t updates,
                std::uint32_t counted, bool urgent) {
    SharedBytes shared = buffers.finish();
    OutboundPacket entry = urgent
                               ? OutboundPacket::preframed(std::move(shared), updates)
                               : OutboundPacket::preframed_low_priority(std::move(shared), updates);
    const SendResult r = v.outbound.try_push(entry);
    if (r == SendResult::sent) {
        v.consecutive_full.store(0, std::memory_order_release);
        return true;
    }
    if (counted == 0) return false;
    if (r == SendResult::full) {
        // Each update the entry carried meets the full queue, as when each was queued alone.
        if (counted > 1) v.consecutive_full.fetch_add(counted - 1, std::memory_order_acq_rel);
        v.handle_outbound_full(false);
    }
    logger.debug(urgent ? "dropping preframed outbound packet for slow/closed player channel"
                        : "dropping low-priority preframed packet for slow/closed player channel",
                 {{"player", v.name()}, {"queue_full", r == SendResult::full}});
    return false;
}

// Where a mover's viewers were last told he stands.
struct Told {
    std::int32_t x = 0, y = 0, z = 0;
    std::uint8_t yaw = 0, pitch = 0;
    friend bool operator==(const Told&, const Told&) = default;
};

Told told_of(ConnectedPlayer& mover) {
    auto sync = mover.movement_sync.lock();
    return {sync->x, sync->y, sync->z, sync->yaw, sync->pitch};
}

// A missed mover as this pass tells the viewer of him.
struct Resync {
    std::shared_ptr<ConnectedPlayer> mover;  // only for the pass
    Told told;
    bool told_now = false;  // in the entry, or queued typed
    bool in_entry = false;
};

// What one part of the pass works with; kept from tick to tick. A part
// covers the same stretch of the viewer list each tick, so its buffers go
// back mostly to the viewers that had them.
struct DeliverScratch {
    std::vector<MoverUpdate*> seen;
    std::vector<const MoverUpdate*> typed_lost;  // whose typed packets a full queue lost
    std::vector<MissedMover> missed, lost;
    std::vector<Resync> resyncs;
    BatchBuffers buffers;
    tracking_detail::BusyViewers busy;
    OutboundWakeGather::Wakes wakes;
};

// The missed movers the viewer still tracks (and sees), by entity id. One
// destroyed for it since gets his place with his next spawn.
void keep_tracked_missed(ServerInner& server, ConnectedPlayer& v, const TrackedPlayerMap& tracked,
                         std::vector<MissedMover>& missed, bool any_hidden) {
    std::erase_if(missed, [&](const MissedMover& m) {
        const auto it = tracked.find(m.uuid);
        return it == tracked.end() || it->second.raw() != m.entity_id ||
               (any_hidden && server.hidden_players.contains({v.uuid(), m.uuid}));
    });
    std::sort(missed.begin(), missed.end(),
              [](const MissedMover& a, const MissedMover& b) { return a.entity_id < b.entity_id; });
}

std::size_t missed_index(const std::vector<MissedMover>& missed, std::int32_t entity_id) {
    const auto it =
        std::lower_bound(missed.begin(), missed.end(), entity_id,
                         [](const MissedMover& m, std::int32_t id) { return m.entity_id < id; });
    if (it == missed.end() || it->entity_id != entity_id) return missed.size();
    return static_cast<std::size_t>(it - missed.begin());
}

// Frames where each missed mover stands, as his other viewers were told,
// into the viewer's entry; gives how many it framed.
std::uint32_t frame_resyncs(ConnectedPlayer& v, DeliverScratch& scratch, protocol::Bytes*& bytes) {
    std::uint32_t framed = 0;
    for (const MissedMover& m : scratch.missed) {
        Resync& r = scratch.resyncs.emplace_back();
        r.mover = m.record.lock();
        if (!r.mover) continue;
        r.told = told_of(*r.mover);
        const bool on_ground = r.mover->state.read()->location.on_ground;
        const auto yaw = static_cast<std::int8_t>(r.told.yaw);
        const std::array<PlayClientbound, 2> packets{
            cb::EntityTeleport{m.entity_id, r.told.x, r.told.y, r.told.z, yaw,
                               static_cast<std::int8_t>(r.told.pitch), on_ground},
            cb::EntityHeadLook{m.entity_id, yaw}};
        const std::array<const PlayClientbound*, 2> refs{&packets[0], &packets[1]};
        if (bytes == nullptr) bytes = &scratch.buffers.start();
        const std::size_t before = bytes->size();
        if (v.protocol_version != unframed_movement_protocol.load(std::memory_order_relaxed) &&
            protocol::multiversion::preframe_stateless_packets_into(
                v.protocol_version, v.compression_threshold, refs, *bytes)) {
            r.told_now = true;
            if (bytes->size() != before) {
                r.in_entry = true;
                ++framed;
            }
            continue;
        }
        r.told_now = v.try_send(packets[0]) == SendResult::sent &&
                     v.try_send(packets[1]) == SendResult::sent;
    }
    return framed;
}

// After the viewer's entry was queued or lost: those still to be told are
// the missed ones it did not reach, or whom the server put elsewhere since
// their place was read, and, when it was lost, the tick's movers too.
void keep_missed(ConnectedPlayer& v, DeliverScratch& scratch, bool queued) {
    auto& lost = scratch.lost;
    lost.clear();
    const auto lose = [&](const auto& movers) {
        for (const MoverUpdate* m : movers)
            if (missed_index(scratch.missed, m->entity_id) == scratch.missed.size())
                lost.push_back({m->uuid, m->entity_id, m->player->weak_from_this()});
    };
    // A lost entry took every mover with it, those sent typed as well.
    if (!queued)
        lose(scratch.seen);
    else
        lose(scratch.typed_lost);
    scratch.typed_lost.clear();
    for (std::size_t i = 0; i < scratch.resyncs.size(); ++i) {
        const Resync& r = scratch.resyncs[i];
        if (!r.mover) continue;
        if (!r.told_now || (r.in_entry && !queued) || told_of(*r.mover) != r.told)
            lost.push_back(std::move(scratch.missed[i]));
    }
    scratch.resyncs.clear();
    scratch.missed.clear();
    const bool any = !lost.empty();
    v.missed_movers.lock()->swap(lost);
    v.movement_missed.store(any, std::memory_order_release);
}

// Serves one viewer, with its tracking lock held. With `shared` the table is
// read by other parts at once: its frames were all made before, and a group
// found without one gets the typed packets. A viewer whose full queue lost
// movers' updates before is told where they stand, in place of their moves.
template <bool Shared>
void deliver_to(ServerInner& server, MoverTable& table, DeliverScratch& scratch, ConnectedPlayer& v,
                bool any_hidden) {
    if (v.is_closing()) return;
    auto& seen = scratch.seen;
    seen.clear();
    const bool had_missed = v.movement_missed.load(std::memory_order_acquire);
    if (had_missed) [[unlikely]]
        scratch.missed.swap(*v.missed_movers.lock());
    {
        auto lock = v.tracked_players.lock();
        // The entries were last touched a tick ago, maybe on another
        // core: all their lines are asked for at once, not one by one.
        if (!lock->empty()) {
            const auto* line = reinterpret_cast<const char*>(&*lock->begin());
            const auto* end = reinterpret_cast<const char*>(&*(lock->end() - 1) + 1);
            for (; line < end; line += 64) __builtin_prefetch(line);
        }
        for (const auto& [uuid, id] : *lock) {
            MoverUpdate* m = table.find(id.raw());
            if (m == nullptr || m->uuid != uuid) continue;
            if (any_hidden && server.hidden_players.contains({v.uuid(), uuid})) continue;
            seen.push_back(m);
        }
        if (had_missed) [[unlikely]]
            keep_tracked_missed(server, v, *lock, scratch.missed, any_hidden);
    }
    // The frames go straight into the buffer the viewer's queue gets.
    protocol::Bytes* bytes = nullptr;
    std::uint32_t updates = 0, resent = 0, superseded = 0;
    bool urgent = false, typed_lost = false;
    if (had_missed) [[unlikely]]
        resent = frame_resyncs(v, scratch, bytes);
    for (MoverUpdate* m : seen) {
        if (had_missed) [[unlikely]] {
            const std::size_t i = missed_index(scratch.missed, m->entity_id);
            if (i != scratch.missed.size() && scratch.resyncs[i].told_now) {
                ++superseded;  // the tick's update of his, as far as drops count
                continue;
            }
        }
        FrameRef g;
        if constexpr (Shared) {
            const FrameRef* f = table.framed_for(*m, v.protocol_version, v.compression_threshold);
            if (f != nullptr)
                g = *f;
            else
                g.typed = true;
        } else {
            g = table.frame_for(*m, v.protocol_version, v.compression_threshold);
        }
        if (g.typed) {
            bool lost = false;
            for (const auto& packet : table.packets_of(*m))
                lost = v.send(packet) == SendResult::full || lost;
            if (lost) [[unlikely]] {
                scratch.typed_lost.push_back(m);
                typed_lost = true;
            }
            continue;
        }
        if (g.size == 0) continue;
        if (bytes == nullptr) bytes = &scratch.buffers.start();
        const auto frame = table.bytes_of(g);
        bytes->insert(bytes->end(), frame.begin(), frame.end());
        ++updates;
        if (!m->low_priority) urgent = true;
    }
    const bool queued =
        updates + resent == 0 || send_batch(v, scratch.buffers, updates + resent,
                                            updates + superseded, urgent || resent != 0);
    if (had_missed || !queued || typed_lost) [[unlikely]]
        keep_missed(v, scratch, queued);
}

// Serves viewers [begin, end) of a world's list, each once, a busy one last.
template <bool Shared>
void deliver_range(ServerInner& server, MoverTable& table, DeliverScratch& scratch,
                   const std::vector<PlayerRef>& viewers, std::size_t begin, std::size_t end,
                   bool any_hidden) {
    const auto serve = [&](ConnectedPlayer& v) {
        deliver_to<Shared>(server, table, scratch, v, any_hidden);
    };
    // The viewers' records are far apart: fetched a few ahead, so the misses overlap.
    constexpr std::size_t kAhead = 4;
    const auto fetch = [&](std::size_t i) {
        if (i >= end) return;
        const ConnectedPlayer& v = *viewers[i];
        __builtin_prefetch(&v.closed);
        // From the frame group to the tracked set: the fields sit side by side.
        const auto* line = reinterpret_cast<const char*>(&v.protocol_version);
        const auto* last = reinterpret_cast<const char*>(&v.tracked_players + 1);
        for (; line < last; line += 64) __builtin_prefetch(line);
    };
    for (std::size_t i = begin; i < begin + kAhead; ++i) fetch(i);
    for (std::size_t i = begin; i < end; ++i) {
        fetch(i + kAhead);
        if (viewers[i]->is_closing()) continue;
        scratch.busy.serve_or_defer(*viewers[i], serve);
    }
    scratch.busy.finish(serve);
}

// Walks each viewer's tracked players once, under its tracking lock: links
// and their spawn and destroy packets change only under that lock, so a
// viewer gets an entity's movement after its spawn and before its destroy.
// The viewers are the worlds' registered players as the walk begins: one
// who joined since the tick began and already tracks a mover gets its update.
// A crowded world's viewers are cut into parts that the tick's helpers serve
// beside the tick's thread; each viewer is still served once, by one part,
// and the tick goes on only when every part is done, so what the tick sends
// a viewer later queues behind its movement entry, and the parts' wakes join
// the tick's own.
void deliver_movements(ServerInner& server, MoverTable& table) {
    const bool any_hidden = !server.hidden_players.empty();
    thread_local DeliverScratch whole;
    whole.buffers.reclaim();
    thread_local std::vector<std::unique_ptr<DeliverScratch>> tick_parts;
    // The helpers reach this thread's scratch through the reference.
    std::vector<std::unique_ptr<DeliverScratch>>& parts_scratch = tick_parts;
    for (const auto& [world, map] : server.players_by_world.snapshot()) {
        const auto list = world_player_list(server, world);
        const std::vector<PlayerRef>& viewers = *list;
        const std::size_t parts = TickFanOut::parts_for(viewers.size());
        if (parts <= 1) {
            deliver_range<false>(server, table, whole, viewers, 0, viewers.size(), any_hidden);
            continue;
        }
        // Every group's frames are made first: the parts only read the table.
        std::vector<std::pair<std::int32_t, std::int32_t>> groups;
        for (const PlayerRef& v : viewers) {
            const std::pair g{v->protocol_version, v->compression_threshold};
            if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
        }
        for (MoverUpdate& m : table.movers)
            for (const auto& [protocol, threshold] : groups)
                table.frame_for(m, protocol, threshold);
        while (parts_scratch.size() < parts)
            parts_scratch.push_back(std::make_unique<DeliverScratch>());
        const std::size_t n = viewers.size();
        // Each part's wakes reach the tick's batch, even when a part threw.
        struct HandOver {
            std::vector<std::unique_ptr<DeliverScratch>>& scratch;
            std::size_t parts;
            ~HandOver() {
                for (std::size_t k = 0; k < parts; ++k)
                    OutboundWakeGather::hand_over(scratch[k]->wakes);
            }
        } hand_over{parts_scratch, parts};
        TickFanOut::run(parts, [&](std::size_t k) {
            DeliverScratch& scratch = *parts_scratch[k];
            OutboundWakeGather gather(scratch.wakes);
            scratch.buffers.reclaim();
            deliver_range<true>(server, table, scratch, viewers, n * k / parts, n * (k + 1) / parts,
                                any_hidden);
        });
    }
}

// A player's equipment in a slot as his viewers see it: the armour of the invisible stays hidden.
std::optional<types::ItemStack> shown_equipment(const ConnectedPlayer& p, std::int16_t slot) {
    if (slot > 0 && p.invisible.load(std::memory_order_acquire)) return std::nullopt;
    auto lock = p.state.read();
    return equipment_item(*lock, slot);
}

// Sends the viewer the subject's state of the kinds as it stands now; gives
// the kinds still to be sent: those that met a full queue, and those that
// changed as they went (a newer broadcast may have been queued before them).
std::uint16_t resend_state(const TrackingContext& ctx, ConnectedPlayer& v, ConnectedPlayer& s,
                           std::int32_t id, std::uint16_t kinds) {
    std::uint16_t left = 0;
    const auto sent = [&](PlayClientbound packet) {
        return v.try_send(std::move(packet)) == SendResult::sent;
    };
    constexpr std::uint16_t kPlace = missed_kind::position | missed_kind::head_look;
    if ((kinds & kPlace) != 0) {
        const Told told = told_of(s);
        const auto yaw = static_cast<std::int8_t>(told.yaw);
        bool ok = true;
        if ((kinds & missed_kind::position) != 0) {
            const bool on_ground = s.state.read()->location.on_ground;
            ok = sent(cb::EntityTeleport{id, told.x, told.y, told.z, yaw,
                                         static_cast<std::int8_t>(told.pitch), on_ground});
        }
        ok = ok && sent(cb::EntityHeadLook{id, yaw});
        if (!ok || told_of(s) != told) left |= kinds & kPlace;
    }
    if ((kinds & missed_kind::metadata) != 0) {
        protocol::EntityMetadata metadata = s.current_metadata();
        if (!sent(cb::EntityMetadataPacket{id, metadata}) || s.current_metadata() != metadata)
            left |= missed_kind::metadata;
    }
    for (std::int16_t slot = 0; slot <= 4; ++slot) {
        const std::uint16_t bit = missed_kind::equipment(slot);
        if ((kinds & bit) == 0) continue;
        auto item = shown_equipment(s, slot);
        if (!sent(cb::EntityEquipment{id, slot, item}) || shown_equipment(s, slot) != item)
            left |= bit;
    }
    if ((kinds & missed_kind::passenger) != 0) left |= resend_passenger_link(ctx, v, s);
    return left;
}

// The subject is still the viewer's own entity, or one it tracks and sees:
// one destroyed for it since gets his whole state with his next spawn.
bool still_shown(const ServerInner& server, ConnectedPlayer& v, const MissedState& m,
                 bool any_hidden) {
    if (m.world_entity) return v.is_tracking_world_entity(types::EntityId(m.entity_id));
    if (m.uuid == v.uuid()) return m.entity_id == v.entity_id.raw();
    if (any_hidden && server.hidden_players.contains({v.uuid(), m.uuid})) return false;
    auto lock = v.tracked_players.lock();
    const auto it = lock->find(m.uuid);
    return it != lock->end() && it->second.raw() == m.entity_id;
}

// Under the viewer's tracking lock, so nothing is sent before a spawn or after a destroy.
void resend_missed_state_to(const TrackingContext& ctx, ConnectedPlayer& v,
                            std::vector<MissedState>& notes, bool any_hidden) {
    ServerInner& server = ctx.server;
    common::MutexLock tracking(v.tracking_lock);
    notes.clear();
    notes.swap(*v.missed_state.lock());
    for (MissedState& m : notes) {
        if (v.is_closing() || !still_shown(server, v, m, any_hidden)) {
            m.kinds = 0;
            continue;
        }
        if (m.world_entity) {
            m.kinds = resend_world_entity_state(ctx, v, types::EntityId(m.entity_id), m.kinds);
            continue;
        }
        const auto s = m.record.lock();
        if (!s || s->is_closing()) {
            m.kinds = 0;
            continue;
        }
        m.kinds = resend_state(ctx, v, *s, m.entity_id, m.kinds);
    }
    std::erase_if(notes, [](const MissedState& m) { return m.kinds == 0; });
    auto g = v.missed_state.lock();
    if (v.is_closing()) g->clear();  // the unregistration cleared them, or is about to
    // Those noted meanwhile join those kept.
    if (!v.is_closing())
        for (MissedState& m : notes) add_missed_state(*g, std::move(m));
    const bool any = !g->empty();
    if (v.state_missed.exchange(any, std::memory_order_acq_rel) == any) return;
    if (any)
        server.viewers_missing_state.fetch_add(1, std::memory_order_acq_rel);
    else
        server.viewers_missing_state.fetch_sub(1, std::memory_order_acq_rel);
}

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

void resend_missed_state_with_snapshot(const TrackingContext& ctx,
                                       std::span<const std::shared_ptr<ConnectedPlayer>> players) {
    ServerInner& server = ctx.server;
    if (server.viewers_missing_state.load(std::memory_order_acquire) == 0) return;
    const bool any_hidden = !server.hidden_players.empty();
    std::vector<MissedState> notes;
    for (const auto& v : players)
        if (v->state_missed.load(std::memory_order_acquire))
            resend_missed_state_to(ctx, *v, notes, any_hidden);
}

void flush_dirty_player_movements_with_snapshot(
    const TrackingContext& ctx, std::span<const std::shared_ptr<ConnectedPlayer>> players) {
    ServerInner& server = ctx.server;
    // The flush runs on one thread at a time (the tick); its scratch keeps its capacity.
    thread_local MoverTable table;
    table.reset(players.size());
    std::vector<PlayClientbound> packets;
    packets.reserve(2);
    // The movers' records are far apart: the lines the flush reads are
    // fetched a few movers ahead, so the misses overlap. The flag comes
    // first, further ahead; a mover found dirty then has the lines of his
    // locks, his location and his ids asked for, one standing still not.
    constexpr std::size_t kAhead = 4;
    const auto fetch_flag = [&](std::size_t i) {
        if (i >= players.size()) return;
        const ConnectedPlayer& p = *players[i];
        __builtin_prefetch(&p.movement_dirty);
        __builtin_prefetch(&p.closed);
    };
    const auto fetch_mover = [&](std::size_t i) {
        if (i >= players.size()) return;
        const ConnectedPlayer& p = *players[i];
        if (!p.movement_dirty.load(std::memory_order_relaxed)) return;
        fetch_guarded(p.movement_sync);
        fetch_lines(&p.world, sizeof(p.world), true);
        fetch_state_lines(p, StateLines::location);
        __builtin_prefetch(&p.teleport_epoch);
        __builtin_prefetch(&p.entity_id);
        __builtin_prefetch(&p.movement_packets_sent, 1);
        __builtin_prefetch(&p.dead);
    };
    for (std::size_t i = 0; i < 2 * kAhead; ++i) fetch_flag(i);
    for (std::size_t i = 0; i < kAhead; ++i) fetch_mover(i);
    for (std::size_t i = 0; i < players.size(); ++i) {
        fetch_flag(i + 2 * kAhead);
        fetch_mover(i + kAhead);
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
        // A teleport since the update was taken sent its own position.
        if (p->teleport_epoch.load(std::memory_order_acquire) != e0) continue;
        MoverUpdate m;
        m.uuid = p->uuid();
        m.entity_id = p->entity_id.raw();
        m.player = p.get();
        m.low_priority = low_priority;
        m.packets_begin = static_cast<std::uint32_t>(table.packets.size());
        for (auto& packet : packets) table.packets.push_back(std::move(packet));
        m.packets_end = static_cast<std::uint32_t>(table.packets.size());
        table.add(std::move(m));
    }
    if (table.movers.empty()) return;
    deliver_movements(server, table);
}

}  // namespace orvane::server
