// The joins and leaves announced to every viewer, a tick's worth at a time.
#include "orvane/server/tracking/roster.hpp"

#include <algorithm>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "busy_viewers.hpp"
#include "orvane/common/log.hpp"
#include "orvane/protocol/multiversion/preframe.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/players.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

struct RosterBatch {
    struct Event {
        bool join = false;
        PlayerPtr player;
        std::optional<types::ChatComponent> line;
    };
    struct State {
        bool holding = false;
        std::vector<Event> events;
    };
    Guarded<State> state{ranks::roster_batch};
};

std::shared_ptr<RosterBatch> make_roster_batch() {
    return std::make_shared<RosterBatch>();
}

namespace {

constexpr common::log::Logger logger{"orvane_server::roster"};
// Join and quit lines are logged as every chat line is.
constexpr common::log::Logger chat_logger{"orvane_server"};

// Packets every viewer of a run gets in this order, as one queue entry per
// viewer: framed once per (protocol, threshold) group into one buffer.
class SharedBundle {
public:
    void add(PlayClientbound packet) {
        critical_ = critical_ || is_critical_packet(packet);
        packets_.push_back(std::move(packet));
    }
    bool empty() const { return packets_.empty(); }

    void send_to(ConnectedPlayer& viewer) {
        if (packets_.empty()) return;
        const Group& g = group(viewer);
        if (!g.framed) {
            // Needs the connection's translator: one typed entry each.
            for (const auto& p : packets_) viewer.send(PlayClientbound(p));
            return;
        }
        if (g.bytes) push(viewer, g.bytes, g.updates, critical_);
    }

    // The viewer's destroy of leavers' entities, then the bundle. A native
    // viewer's translator keeps nothing for a player's entity, so the destroy is
    // framed once per threshold and list of ids; other translators learn of it
    // from a typed entry of their own.
    void send_after_destroy(ConnectedPlayer& viewer, const std::vector<std::int32_t>& ids) {
        if (!ids.empty()) {
            const SharedBytes* shared = nullptr;
            if (viewer.protocol_version == protocol::multiversion::kNativeProtocol)
                shared = destroy_frame(viewer.compression_threshold, ids);
            if (shared != nullptr)
                push(viewer, *shared, 1, kDestroyCritical);
            else
                viewer.send(cb::DestroyEntities{ids});
        }
        send_to(viewer);
    }

private:
    struct Group {
        std::int32_t protocol = 0;
        std::int32_t threshold = 0;
        bool framed = false;
        SharedBytes bytes;  // null when there is nothing to send
        std::uint32_t updates = 0;
    };
    // A destroy framed for native viewers of one threshold.
    struct Destroy {
        std::int32_t threshold = 0;
        std::vector<std::int32_t> ids;
        SharedBytes bytes;
    };
    // Viewers of one leave mostly destroy the same ids; past this many lists the rest go typed.
    static constexpr std::size_t kDestroyLimit = 8;
    static inline const bool kDestroyCritical = is_critical_packet(cb::DestroyEntities{});

    const Group& group(const ConnectedPlayer& viewer) {
        auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) {
            return g.protocol == viewer.protocol_version &&
                   g.threshold == viewer.compression_threshold;
        });
        if (it != groups_.end()) return *it;
        groups_.push_back(frame(viewer.protocol_version, viewer.compression_threshold));
        return groups_.back();
    }

    const SharedBytes* destroy_frame(std::int32_t threshold, const std::vector<std::int32_t>& ids) {
        for (const Destroy& d : destroys_)
            if (d.threshold == threshold && d.ids == ids) return &d.bytes;
        if (destroys_.size() >= kDestroyLimit) return nullptr;
        auto bytes = protocol::multiversion::preframe_native_player_destroy(
            threshold, cb::DestroyEntities{ids});
        if (!bytes) return nullptr;
        destroys_.push_back({threshold, ids, std::move(*bytes)});
        return &destroys_.back().bytes;
    }

    void push(ConnectedPlayer& viewer, const SharedBytes& bytes, std::uint32_t updates,
              bool critical) {
        if (viewer.closed.load(std::memory_order_acquire)) return;
        OutboundPacket entry = OutboundPacket::preframed(bytes, updates);
        const SendResult r = viewer.outbound.try_push(entry);
        if (r == SendResult::sent) {
            viewer.consecutive_full.store(0, std::memory_order_release);
            return;
        }
        if (r == SendResult::full) viewer.handle_outbound_full(critical);
        logger.debug("dropping a roster update for a slow or closed player",
                     {{"player", viewer.name()}, {"queue_full", r == SendResult::full}});
    }

    Group frame(std::int32_t protocol, std::int32_t threshold) const {
        Group g;
        g.protocol = protocol;
        g.threshold = threshold;
        std::vector<std::vector<SharedBytes>> all;
        std::size_t size = 0;
        for (const auto& p : packets_) {
            if (is_stateful_packet(p)) return g;
            auto frames = preframe_stateless_broadcast(protocol, threshold, p);
            if (!frames) return g;
            for (const auto& f : *frames) size += f->size();
            all.push_back(std::move(*frames));
        }
        g.framed = true;
        if (size == 0) return g;
        protocol::Bytes joined;
        joined.reserve(size);
        for (const auto& frames : all)
            for (const auto& f : frames) {
                joined.insert(joined.end(), f->begin(), f->end());
                ++g.updates;
            }
        g.bytes = std::make_shared<const protocol::Bytes>(std::move(joined));
        return g;
    }

    std::vector<PlayClientbound> packets_;
    bool critical_ = false;
    std::vector<Group> groups_;
    std::vector<Destroy> destroys_;
};

using Events = std::vector<RosterBatch::Event>;

// A viewer that tracks the leaver at `leaver` of a run.
struct Tracker {
    const ConnectedPlayer* viewer = nullptr;
    std::size_t leaver = 0;
    static bool by_viewer(const Tracker& a, const Tracker& b) {
        return std::less<>{}(a.viewer, b.viewer);
    }
    friend bool operator<(const Tracker& a, const Tracker& b) {
        if (a.viewer != b.viewer) return by_viewer(a, b);
        return a.leaver < b.leaver;
    }
};

void send_joins(const TrackingContext& ctx, std::span<const RosterBatch::Event> run) {
    ServerInner& server = ctx.server;
    // Whether each joiner is still online is asked once, not once per viewer.
    std::vector<const ConnectedPlayer*> joiners;
    std::vector<cb::PlayerListAddEntry> entries;
    SharedBundle lines;
    for (const auto& e : run) {
        if (online_player(server, e.player->uuid())) {
            joiners.push_back(e.player.get());
            entries.push_back(e.player->to_player_list_entry());
        }
        if (e.line) lines.add(cb::ChatMessage{*e.line, cb::ChatPosition::Chat});
    }
    SharedBundle all_and_lines;
    if (!entries.empty())
        all_and_lines.add(cb::PlayerListItem{cb::player_list::AddPlayer{entries}});
    for (const auto& e : run)
        if (e.line) all_and_lines.add(cb::ChatMessage{*e.line, cb::ChatPosition::Chat});

    const auto online = server.online_list();
    std::vector<std::size_t> claimed;
    // Runs with the viewer's tracking lock held.
    const auto serve = [&](ConnectedPlayer& viewer) {
        ConnectedPlayer* v = &viewer;
        claimed.clear();
        {
            auto sent = v->tab_entries_sent.lock();
            for (std::size_t i = 0; i < joiners.size(); ++i)
                if (joiners[i] != v && sent->insert(joiners[i]->uuid())) claimed.push_back(i);
        }
        if (claimed.size() == joiners.size()) {
            all_and_lines.send_to(*v);
            return;
        }
        // Some entries went with a spawn already, or the joiner is this viewer.
        if (!claimed.empty()) {
            cb::player_list::AddPlayer add;
            add.entries.reserve(claimed.size());
            for (const std::size_t i : claimed) add.entries.push_back(entries[i]);
            v->send(cb::PlayerListItem{std::move(add)});
        }
        lines.send_to(*v);
    };
    tracking_detail::BusyViewers busy;
    for (const auto& v : *online) busy.serve_or_defer(*v, serve);
    busy.finish(serve);
}

void send_leaves(const TrackingContext& ctx, std::span<const RosterBatch::Event> run) {
    ServerInner& server = ctx.server;
    // A leaver whose uuid is online again (a newer login) keeps its tab entry.
    std::vector<common::Uuid> removed;
    SharedBundle lines;
    for (const auto& e : run) {
        if (!online_player(server, e.player->uuid())) removed.push_back(e.player->uuid());
        if (e.line) lines.add(cb::ChatMessage{*e.line, cb::ChatPosition::Chat});
    }
    SharedBundle all_and_lines;
    if (!removed.empty())
        all_and_lines.add(cb::PlayerListItem{cb::player_list::RemovePlayer{removed}});
    for (const auto& e : run)
        if (e.line) all_and_lines.add(cb::ChatMessage{*e.line, cb::ChatPosition::Chat});

    // Only a leaver's trackers have its entity: each viewer finds its leavers
    // here, in run order, instead of being asked about every leaver.
    std::vector<Tracker> trackers;
    for (std::size_t i = 0; i < run.size(); ++i) {
        auto lock = run[i].player->player_trackers.lock();
        for (const auto& [_, v] : *lock) trackers.push_back({v.get(), i});
    }
    std::sort(trackers.begin(), trackers.end());

    const auto online = server.online_list();
    std::vector<std::int32_t> destroy;
    std::vector<common::Uuid> own;
    // Runs with the viewer's tracking lock held.
    const auto serve = [&](ConnectedPlayer& viewer) {
        ConnectedPlayer* v = &viewer;
        destroy.clear();
        bool is_leaver = false;
        for (const auto& e : run)
            if (e.player->uuid() == v->uuid()) is_leaver = true;
        const auto [from, to] =
            std::equal_range(trackers.begin(), trackers.end(), Tracker{v, 0}, Tracker::by_viewer);
        for (auto it = from; it != to; ++it) {
            const auto& e = run[it->leaver];
            if (e.player->uuid() == v->uuid()) continue;
            const auto [untracked, id] =
                untrack_player_link(ctx, *v, e.player->uuid(), e.player.get());
            if (untracked) destroy.push_back(id.raw());
        }
        {
            auto sent = v->tab_entries_sent.lock();
            for (const auto& u : removed)
                if (u != v->uuid()) sent->erase(u);
        }
        if (!is_leaver) {
            all_and_lines.send_after_destroy(*v, destroy);
            return;
        }
        if (!destroy.empty()) v->send(cb::DestroyEntities{destroy});
        // A newer login of a leaver's uuid: every removal but its own.
        own.clear();
        for (const auto& u : removed)
            if (u != v->uuid()) own.push_back(u);
        if (!own.empty()) v->send(cb::PlayerListItem{cb::player_list::RemovePlayer{own}});
        lines.send_to(*v);
    };
    tracking_detail::BusyViewers busy;
    for (const auto& v : *online) busy.serve_or_defer(*v, serve);
    busy.finish(serve);
    // A link made after the list was taken, by a sync that saw the leaver before
    // it closed, goes too.
    for (std::size_t i = 0; i < run.size(); ++i) {
        const PlayerPtr& leaver = run[i].player;
        std::vector<PlayerPtr> late;
        {
            auto lock = leaver->player_trackers.lock();
            for (const auto& [_, v] : *lock)
                if (!std::binary_search(trackers.begin(), trackers.end(), Tracker{v.get(), i}))
                    late.push_back(v);
            lock->clear();
        }
        for (const auto& v : late) {
            if (v->uuid() == leaver->uuid()) continue;
            common::MutexLock tracking(v->tracking_lock);
            const auto [untracked, id] = untrack_player_link(ctx, *v, leaver->uuid(), leaver.get());
            if (untracked) v->send(cb::DestroyEntities{{id.raw()}});
        }
    }
}

void send_events(const TrackingContext& ctx, const Events& events) {
    // Runs of joins and of leaves, in the order they came.
    std::size_t begin = 0;
    while (begin < events.size()) {
        std::size_t end = begin + 1;
        while (end < events.size() && events[end].join == events[begin].join) ++end;
        const std::span<const RosterBatch::Event> run(events.data() + begin, end - begin);
        OutboundWakeBatch wakes;
        if (events[begin].join)
            send_joins(ctx, run);
        else
            send_leaves(ctx, run);
        begin = end;
    }
}

void announce(const TrackingContext& ctx, RosterBatch::Event event) {
    if (event.line)
        chat_logger.info(fmt::format("[{}] {}",
                                     texts::text("api.chat").in(ctx.server.config.language),
                                     event.line->to_plain_text()));
    auto& batch = *ctx.server.roster;
    {
        auto state = batch.state.lock();
        if (state->holding) {
            state->events.push_back(std::move(event));
            return;
        }
    }
    Events one;
    one.push_back(std::move(event));
    send_events(ctx, one);
}

}  // namespace

void announce_join(const TrackingContext& ctx, const PlayerPtr& joiner,
                   std::optional<types::ChatComponent> line) {
    announce(ctx, {true, joiner, std::move(line)});
}

void announce_leave(const TrackingContext& ctx, const PlayerPtr& leaver,
                    std::optional<types::ChatComponent> line) {
    announce(ctx, {false, leaver, std::move(line)});
}

void set_roster_batching(const TrackingContext& ctx, bool on) {
    Events held;
    {
        auto state = ctx.server.roster->state.lock();
        state->holding = on;
        if (!on) held.swap(state->events);
    }
    send_events(ctx, held);
}

void flush_roster(const TrackingContext& ctx) {
    Events held;
    {
        auto state = ctx.server.roster->state.lock();
        if (state->events.empty()) return;
        held.swap(state->events);
    }
    send_events(ctx, held);
}

}  // namespace orvane::server
