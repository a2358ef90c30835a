// A player's outbound queue: typed play packets or pre-framed bytes, bounded
// both in entries and in bytes so a client that stops reading cannot make
// the server hold more than a fixed amount for it. Producers never wait; the
// player's connection task is the one consumer.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <asio/any_io_executor.hpp>
#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"

#include "orvane/server/async/bounded_queue.hpp"

namespace orvane::server {

using protocol::SharedBytes;
using protocol::packets::PlayClientbound;

inline constexpr std::size_t kOutboundQueueEntries = 2048;
// Beyond this many queued bytes a packet counts as meeting a full queue.
inline constexpr std::size_t kOutboundQueueMaxBytes = std::size_t{16} << 20;
// Full results in a row that disconnect a player.
inline constexpr std::uint32_t kOutboundDropStreakLimit = 256;

// Bit n set: variant n of PlayClientbound is critical.
inline constexpr std::uint64_t kCriticalPacketMask = [] {
    namespace cb = protocol::packets::play::clientbound;
    return protocol::packets::packet_mask<
        PlayClientbound::variant, cb::KeepAlive, cb::JoinGame, cb::UpdateHealth, cb::Respawn,
        cb::PlayerPosLook, cb::SpawnPlayer, cb::EntityVelocity, cb::DestroyEntities,
        cb::EntityEffect, cb::RemoveEntityEffect, cb::MultiBlockChange, cb::BlockChange,
        cb::Explosion, cb::ChangeGameState, cb::OpenWindow, cb::CloseWindow, cb::SetSlot,
        cb::WindowItems, cb::PlayerListItem, cb::PlayerAbilities, cb::SetChunkCacheRadius>();
}();

// A client whose view would diverge from the server's when this packet is lost.
bool is_critical_packet(const PlayClientbound& packet);

// What a queued entry costs against the byte bound: heap and payload bytes, roughly.
std::size_t outbound_cost(const PlayClientbound& packet);

enum class SendResult : std::uint8_t { sent, full, closed };

class OutboundPacket {
public:
    enum class Kind : std::uint8_t { Packet, Preframed, PreframedLowPriority };

    static OutboundPacket typed(PlayClientbound packet);
    // The same entry in `box`, a packet's storage another typed entry held.
    static OutboundPacket typed_in(std::unique_ptr<PlayClientbound> box, PlayClientbound packet);
    // `updates`: how many separately framed updates the bytes carry; each
    // counts as one entry against the queue's entry bound.
    static OutboundPacket preframed(SharedBytes bytes, std::uint32_t updates = 1);
    static OutboundPacket preframed_low_priority(SharedBytes bytes, std::uint32_t updates = 1);

    Kind kind() const { return kind_; }
    // Set for Kind::Packet only.
    const PlayClientbound* packet() const { return packet_.get(); }
    PlayClientbound* packet() { return packet_.get(); }
    // Set for the two pre-framed kinds; may be shared with other queues.
    const SharedBytes& bytes() const { return bytes_; }
    std::size_t cost() const { return cost_; }
    std::uint32_t updates() const { return updates_; }
    // The packet's storage, for another typed entry; the entry holds none after.
    std::unique_ptr<PlayClientbound> take_box() { return std::move(packet_); }
    // When a typed entry was queued: its ping covers only what was queued
    // before it, however late it is written. Unset for pre-framed entries.
    std::chrono::steady_clock::time_point queued_at() const { return queued_at_; }

private:
    friend class OutboundSender;
    std::chrono::steady_clock::time_point queued_at_{};
    Kind kind_ = Kind::Packet;
    std::uint32_t updates_ = 1;
    std::unique_ptr<PlayClientbound> packet_;
    SharedBytes bytes_;
    std::size_t cost_ = 0;
};

namespace detail {
struct OutboundShared : std::enable_shared_from_this<OutboundShared> {
    explicit OutboundShared(std::size_t entries, std::size_t byte_limit)
        : queue(async::BoundedQueue<OutboundPacket>::create(entries)),
          max_bytes(byte_limit),
          max_updates(entries) {}
    std::shared_ptr<async::BoundedQueue<OutboundPacket>> queue;
    const std::size_t max_bytes;
    // Invariant: the sum of cost() of the entries queued, plus reservations in flight.
    std::atomic<std::size_t> bytes{0};
    // The entry bound counted in updates (an entry may carry several); same invariant.
    const std::size_t max_updates;
    std::atomic<std::size_t> updates{0};

    // Boxes of typed entries the receiver wrote, for the next typed entries:
    // a box is as large as the largest packet, and most typed packets are tiny.
    static constexpr std::size_t kSpareBoxes = 4;
    common::RankedMutex spare_lock{ranks::async_kit};
    std::vector<std::unique_ptr<PlayClientbound>> spare_boxes ORVANE_GUARDED_BY(spare_lock);

    // The receiver's wake-up. `pending` is set by the first wake after the
    // receiver armed it; only that wake posts to the receiver's executor, so
    // a burst of pushes costs one hand-off.
    std::atomic<bool> pending{false};
    std::atomic<bool> bound{false};
    asio::any_io_executor executor;  // set once, before `bound`
    // The receiver's thread only: what a posted wake calls there.
    void (*on_wake)(void*) = nullptr;
    void* wake_context = nullptr;
    // Set while a wake batch on some thread holds this queue.
    std::atomic<bool> deferred{false};

    // Any thread: wakes the receiver (at once, or when the current batch ends).
    void wake();
    void wake_now();
};
}  // namespace detail

// Within a scope on one thread, pushes wake their receivers once each, when
// the outermost scope ends, instead of once per push: the tick's broadcasts,
// the handling of a client's frames. Never held across a suspension.
class OutboundWakeBatch {
public:
    OutboundWakeBatch();
    ~OutboundWakeBatch();
    OutboundWakeBatch(const OutboundWakeBatch&) = delete;
    OutboundWakeBatch& operator=(const OutboundWakeBatch&) = delete;

private:
    bool outermost_;
};

// Within a scope on one thread, the wakes of pushes are kept in `into`
// instead of going out: a part of a tick pass run on a helper thread hands
// them to the tick, whose batch sends them when the tick's work is done.
class OutboundWakeGather {
public:
    using Wakes = std::vector<std::shared_ptr<detail::OutboundShared>>;
    explicit OutboundWakeGather(Wakes& into);
    ~OutboundWakeGather();
    OutboundWakeGather(const OutboundWakeGather&) = delete;
    OutboundWakeGather& operator=(const OutboundWakeGather&) = delete;
    // On the thread to send them: into its open batch, or out at once without one.
    static void hand_over(Wakes& gathered);

private:
    Wakes* outer_;
};

class OutboundReceiver;

// The sending end; owned by the player record. Closing it (or dropping the
// record) lets the receiver drain what is queued and then end.
class OutboundSender {
public:
    OutboundSender() = default;
    // The entry is moved from only when the result is sent.
    SendResult try_push(OutboundPacket& entry);
    // OutboundPacket::typed, in a box the receiver gave back when it has one.
    OutboundPacket typed(PlayClientbound packet);
    void close();
    // Wakes the receiver without queueing anything (a kick).
    void wake_receiver();
    bool is_closed() const;
    std::size_t queued_entries() const;
    std::size_t queued_bytes() const;

private:
    friend std::pair<OutboundSender, OutboundReceiver> make_outbound_queue(std::size_t,
                                                                           std::size_t);
    explicit OutboundSender(std::shared_ptr<detail::OutboundShared> shared)
        : shared_(std::move(shared)) {}
    std::shared_ptr<detail::OutboundShared> shared_;
};

// The connection task's end. Dropping it closes the queue: later sends report closed.
class OutboundReceiver {
public:
    OutboundReceiver() = default;
    OutboundReceiver(OutboundReceiver&&) noexcept = default;
    OutboundReceiver& operator=(OutboundReceiver&& other) noexcept;
    OutboundReceiver(const OutboundReceiver&) = delete;
    OutboundReceiver& operator=(const OutboundReceiver&) = delete;
    ~OutboundReceiver();

    // Waits for at least one entry and moves up to `max` into `out`; 0 once
    // the queue is closed and drained (or the wait was cancelled).
    asio::awaitable<std::size_t> recv_many(std::vector<OutboundPacket>& out, std::size_t max);
    bool is_closed_and_empty() const;
    bool empty() const;

    // The receiver's wait, on its own executor: `bind` once with that
    // executor and what ends the receiver's sleep; the first wake (a push, a
    // close, `wake_receiver`) after an `arm` then calls `on_wake(context)` on
    // the executor, from the one handler it posts there. `arm` forgets the
    // wakes seen so far: check the queue after arming, then sleep.
    void bind(asio::any_io_executor executor, void (*on_wake)(void*), void* context);
    void unbind();
    void arm();
    // True when a wake came since the last `arm`.
    bool woken() const;
    // The words `arm`, `empty` and the closed look touch, for the receiver's
    // thread to fetch ahead of them when it wakes; none when not valid.
    std::array<const void*, 2> look_addresses() const;
    // Without waiting; up to `max` entries.
    std::size_t try_recv_many(std::vector<OutboundPacket>& out, std::size_t max);
    // Gives the boxes of written typed entries back to the senders, emptied.
    void recycle(std::vector<OutboundPacket>& written);
    void close();
    bool valid() const { return shared_ != nullptr; }

private:
    friend std::pair<OutboundSender, OutboundReceiver> make_outbound_queue(std::size_t,
                                                                           std::size_t);
    explicit OutboundReceiver(std::shared_ptr<detail::OutboundShared> shared)
        : shared_(std::move(shared)) {}
    void release(const std::vector<OutboundPacket>& out, std::size_t from);
    std::shared_ptr<detail::OutboundShared> shared_;
};

std::pair<OutboundSender, OutboundReceiver> make_outbound_queue(
    std::size_t entries = kOutboundQueueEntries, std::size_t max_bytes = kOutboundQueueMaxBytes);

}  // namespace orvane::server
