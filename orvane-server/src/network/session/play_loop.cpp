// The play loop: kicks, shutdown, the flush deadline, the outbound queue and
// the client's frames, in that order of precedence; outbound buffering with
// its flush rules, and a write the socket does not take at once, during
// which the client's frames are still read; the packet-rate limit. A decoded
// frame goes on to the play handling as it is.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/io_context.hpp>

#include "flush_deadlines.hpp"
#include "orvane/anticheat/engine.hpp"
#include "orvane/common/log.hpp"
#include "orvane/server/network/connection.hpp"
#include "orvane/server/network/write.hpp"
#include "orvane/server/play/inbound.hpp"
#include "orvane/server/worker_pace.hpp"
#include "read_edge.hpp"
#include "session_internal.hpp"
#include "texts.hpp"
#include "transaction_binding.hpp"

namespace orvane::server::network {

namespace {

namespace cb = protocol::packets::play::clientbound;

constexpr common::log::Logger logger{"orvane_server"};

constexpr std::size_t kEntriesPerWake = 128;
// Client frames handled in one turn before the outbound queue is looked at again.
constexpr std::size_t kFramesPerTurn = 64;
// Turns in a row without a wait after which the socket is read even though its
// readiness wait has not answered (it answers only while the loop is suspended).
constexpr std::size_t kBusyTurnsBeforeRead = 4;
// An idle loop looks at the shutdown watch at least this often.
constexpr auto kIdleRecheck = std::chrono::seconds(1);
// Rechecks fall due on this grid, a little early rather than late: the
// loops of a worker whose rechecks are due at one instant share one expiry
// of the reactor's timer instead of each waking it.
constexpr auto kIdleRecheckGrid = std::chrono::milliseconds(50);
// A keep-alive this late is reported, at most once per interval per connection.
constexpr auto kBehindWarnAt = std::chrono::seconds(2);
constexpr auto kBehindWarnEvery = std::chrono::seconds(30);
constexpr std::size_t kImmediateFlushAbove = 16383;
constexpr std::size_t kInEntryFlushAt = 32768;
constexpr auto kLowPriorityDelay = std::chrono::milliseconds(4);
constexpr auto kDisconnectFlushTimeout = std::chrono::seconds(2);
// A read this long after the one before ends a gap in the client's frames:
// the anticheat hears what the connection's writes reached in it.
constexpr auto kReadGapTold = std::chrono::milliseconds(150);

enum class Outcome { ok, cancelled, failed };

// One of the loop's timers: a wait of `round` is still to answer, for
// `until` or earlier.
struct TimerWait {
    bool armed = false;
    std::uint64_t round = 0;
    Instant until{};
};

// The idle loop's sleep and what ends it: the socket's readiness wait, kept
// armed across turns of the loop, the flush deadline's timer, the idle
// recheck's timer and the outbound queue's wake. Whichever answers first
// resumes the loop straight from its own handler, so neither a client's bytes
// nor the tick's entries cost a hop through a timer, and the timers stay
// armed across wakes. The deadline has a timer of its own so that arming it
// each tick neither cancels the recheck's wait nor arms that again after the
// flush. The handlers may run after the loop has ended, so they hold this
// and not the loop (the queue's wake is unbound when the loop ends).
// Memory for the loop's timer waits. Arming the flush deadline each tick
// would otherwise take a fresh allocation whenever a worker's connections
// have more waits in flight than asio's per-thread cache keeps. A timer has
// one wait armed and at most one replaced wait still to answer; a wait that
// finds every slot taken, or does not fit, comes from the heap. Asio frees a
// wait's memory before it hands the answer to the loop's strand, so a slot
// may be given back on another thread than the one taking the next.
class TimerWaitSlots {
public:
    void* take(std::size_t size) {
        if (size <= kSlotSize)
            for (std::size_t i = 0; i < kSlots; ++i)
                if (!used_[i].load(std::memory_order_relaxed) &&
                    !used_[i].exchange(true, std::memory_order_acquire))
                    return slots_[i].bytes;
        return ::operator new(size);
    }
    void give(void* p) {
        for (std::size_t i = 0; i < kSlots; ++i)
            if (p == slots_[i].bytes) {
                used_[i].store(false, std::memory_order_release);
                return;
            }
        ::operator delete(p);
    }

private:
    static constexpr std::size_t kSlots = 4;
    static constexpr std::size_t kSlotSize = 256;
    struct alignas(std::max_align_t) Slot {
        std::byte bytes[kSlotSize];
    };
    Slot slots_[kSlots];
    std::atomic<bool> used_[kSlots] = {};
};

template <class T>
struct TimerWaitAllocator {
    using value_type = T;
    TimerWaitSlots* slots;

    explicit TimerWaitAllocator(TimerWaitSlots* s) noexcept : slots(s) {}
    template <class U>
    TimerWaitAllocator(const TimerWaitAllocator<U>& o) noexcept : slots(o.slots) {}
    T* allocate(std::size_t n) {
        if (alignof(T) > alignof(std::max_align_t))
            return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{alignof(T)}));
        return static_cast<T*>(slots->take(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept {
        if (alignof(T) > alignof(std::max_align_t))
            ::operator delete(p, std::align_val_t{alignof(T)});
        else
            slots->give(p);
    }
    template <class U>
    bool operator==(const TimerWaitAllocator<U>& o) const noexcept {
        return slots == o.slots;
    }
};

// On lines of its own: the fields every wake reads come first.
struct alignas(64) Wake {
    using Sleeper = asio::async_result<asio::use_awaitable_t<>, void()>::handler_type;

    bool read_armed = false;
    bool readable = false;
    // The socket's write readiness, waited on only while a write waits.
    bool write_armed = false;
    bool writable = false;
    // The last readiness edge also brought a hang-up or an error: the socket
    // is read until a read fails or would block, whatever the kernel says is
    // left (it does not count a reset as queued).
    bool hung_up = false;
    std::optional<Sleeper> sleeper;  // the loop, while it sleeps
    // Writes the buffer of a sleeping loop whose flush deadline came, without
    // waking it; false leaves the deadline to the loop. Unset once the loop ends.
    bool (*flush_asleep)(void*) = nullptr;
    void* loop = nullptr;
    // Memory the loop reads as soon as it runs: its own state, the player's
    // flags, the queue's words. A wake comes after the worker served many
    // others, so each is cold by then; fetched together here, their misses
    // overlap instead of coming one after another as the loop reads them.
    std::array<const void*, 11> hot{};
    TimerWait flush;
    TimerWait recheck;
    TimerWaitSlots timer_slots;

    void fetch_hot() const {
        for (const void* p : hot) __builtin_prefetch(p);
    }

    void wake() {
        if (!sleeper) return;
        fetch_hot();
        Sleeper s = std::move(*sleeper);
        sleeper.reset();
        std::move(s)();
    }

    // A timer's answer for its wait of `round`. The caller holds this.
    void answer(TimerWait Wake::* which, std::uint64_t round) {
        TimerWait& t = this->*which;
        if (t.round != round) return;  // replaced by a nearer expiry
        t.armed = false;
        // The tick's movement frames wait here for company on most ticks:
        // the socket takes them at once, and the loop sleeps on.
        if (which == &Wake::flush && sleeper && flush_asleep != nullptr) {
            fetch_hot();
            if (flush_asleep(loop)) return;
        }
        wake();
    }

    // A wait dropped without its answer (its context is going away) lets go
    // of a loop sleeping on it, which would otherwise own itself through
    // `sleeper`.
    void dropped(TimerWait Wake::* which, std::uint64_t round) {
        if ((this->*which).round == round) sleeper.reset();
    }

    // The worker's list of flush deadlines answers and drops through these.
    void answer_flush(std::uint64_t round) { answer(&Wake::flush, round); }
    void drop_flush(std::uint64_t round) { dropped(&Wake::flush, round); }
};

// A timer's handler. One dropped without running (its context is going
// away) lets go of a loop sleeping on it, which would otherwise own itself
// through `Wake::sleeper`.
struct TimerAnswer {
    std::shared_ptr<Wake> wake;
    TimerWait Wake::* which;
    std::uint64_t round = 0;

    // Asio frees a wait's memory through the handler it moved out first,
    // which still holds the wake.
    using allocator_type = TimerWaitAllocator<void>;
    allocator_type get_allocator() const noexcept { return allocator_type(&wake->timer_slots); }

    TimerAnswer(std::shared_ptr<Wake> w, TimerWait Wake::* t, std::uint64_t r)
        : wake(std::move(w)), which(t), round(r) {}
    TimerAnswer(TimerAnswer&&) noexcept = default;
    TimerAnswer& operator=(TimerAnswer&&) = delete;
    ~TimerAnswer() {
        if (wake) wake->dropped(which, round);
    }
    void operator()(const std::error_code&) {
        const std::shared_ptr<Wake> w = std::move(wake);
        w->answer(which, round);
    }
};

using FlushDeadlines = FlushDeadlineList<Wake>;

struct Loop {
    ServerInner& server;
    protocol::MinecraftStream& stream;
    VersionTranslator& translator;
    const std::shared_ptr<ConnectedPlayer>& player;
    OutboundReceiver& outbound;
    async::WatchReceiver<bool>& shutdown;
    bool english;
    const asio::ip::tcp::endpoint& peer;
    PlayLoopState& state;
    std::optional<PlayPpsLimiter> limiter;
    std::optional<Instant> deadline;
    asio::steady_timer& flush_timer;
    asio::steady_timer& recheck_timer;
    std::shared_ptr<Wake> wake = std::make_shared<Wake>();
    // The worker's list of flush deadlines; none: the loop's own timer.
    FlushDeadlines* deadlines = nullptr;
    std::optional<ReadEdge> read_edge{};
    // The socket had nothing at the last read: it is read again once its
    // readiness wait answers, not on every turn (most turns find nothing).
    // A read that took less than it had room for does not count by itself:
    // the client's close may have come on the same edge as its last bytes,
    // and no wait would answer it. The kernel's word that nothing, a close
    // included, is queued behind the read counts, unless the edge brought a
    // hang-up; so does a read that would block.
    bool socket_drained = false;
    // The last read of frames stopped short of what the stream may hold.
    bool frames_left = false;
    std::size_t busy_turns = 0;
    std::optional<WorkerStall> stall_told{};
    // The client's frames are read while a write waits once the join's own
    // packets are out.
    bool reads_during_writes = false;
    bool write_waiting = false;
    // A write waited on the socket, and none has gone out at once since.
    bool write_waited = false;
    // The last frame read, and when everything queued had last been taken by
    // the socket without a wait.
    std::optional<Instant> last_read{};
    std::optional<Instant> written_through{};
    protocol::RawPacket inbound{};  // its payload's allocation serves every frame
    // The player's lines a move's handling reads and locks, spread over his
    // record: cold by his next move, each would stall in turn at its lock.
    // Fetched just before a read of the socket, they come in while the
    // kernel hands over the frame. Kept as offsets into the record, so that
    // the list is one line and not another few cold ones.
    struct MoveLines {
        static constexpr std::size_t kMax = 24;
        static_assert(sizeof(ConnectedPlayer) <= UINT16_MAX);
        std::array<std::uint16_t, kMax> offsets{};
        std::uint32_t locked = 0;  // bit i: line i holds a lock
        std::uint8_t count = 0;
    } move_lines{};
    // Past the lines a wake fetches, beside the move lines' count, which a
    // read reads anyway. When the first packet buffered since the buffer
    // last went out whole was queued: a write that waits holds back no
    // packet queued before it (a blow's velocity and ping go as packets;
    // pre-framed entries carry no time). And when the loop last slept on an
    // empty queue: every entry still queued came after. Unset: Instant{}.
    Instant unsent_from{};
    Instant queue_empty_at{};
    // The anticheat's clock at the start of the write wait told last, and at
    // the first entry left in the queue past a wake's share (0: none left).
    std::uint64_t write_wait_from_ms = 0;
    std::uint64_t queue_behind_from_ms = 0;

    // The lines of [at, at + size) of the player's record, once each.
    void note_move_lines(const void* at, std::size_t size, bool locked) {
        const auto base = reinterpret_cast<std::uintptr_t>(player.get());
        const auto from = reinterpret_cast<std::uintptr_t>(at);
        if (from < base || from + size > base + sizeof(ConnectedPlayer)) return;
        for (std::uintptr_t line = from & ~std::uintptr_t{63}; line < from + size; line += 64) {
            const std::uintptr_t off = line < base ? 0 : line - base;
            std::size_t i = 0;
            while (i < move_lines.count && move_lines.offsets[i] != off) ++i;
            if (i == move_lines.count) {
                if (i == MoveLines::kMax) return;
                move_lines.offsets[i] = static_cast<std::uint16_t>(off);
                ++move_lines.count;
            }
            if (locked) move_lines.locked |= 1U << i;
        }
    }

    void fetch_move_lines() const {
        const auto* const base = reinterpret_cast<const char*>(player.get());
        for (std::size_t i = 0; i < move_lines.count; ++i) {
            const char* const at = base + move_lines.offsets[i];
            if (move_lines.locked & (1U << i))
                __builtin_prefetch(at, 1);
            else
                __builtin_prefetch(at);
        }
    }

    // The socket is empty: it is read again once its next edge comes.
    void wait_for_edge(asio::ip::tcp::socket& socket) {
        socket_drained = true;
        busy_turns = 0;
        wake->readable = false;
        wake->hung_up = false;
        watch_readable(socket);
    }

    void watch_readable(asio::ip::tcp::socket& socket) {
        if (wake->read_armed) return;
        wake->read_armed = true;
        wake->readable = false;
        // Armed only once a read found the socket empty: the next edge is
        // then all there is to wait for.
        if (!read_edge) read_edge.emplace(socket);
        read_edge->async_wait([w = wake](const std::error_code&, bool hung_up) {
            w->read_armed = false;
            w->readable = true;
            w->hung_up = hung_up;
            w->wake();
        });
    }

    void watch_writable(asio::ip::tcp::socket& socket) {
        if (wake->write_armed) return;
        wake->write_armed = true;
        wake->writable = false;
        socket.async_wait(asio::socket_base::wait_write, [w = wake](const std::error_code&) {
            w->write_armed = false;
            w->writable = true;
            w->wake();
        });
    }

    // The timer answers by `until` at the latest; one already armed that
    // early is left as it is.
    void arm_timer(asio::steady_timer& timer, TimerWait Wake::* which, Instant until) {
        TimerWait& t = (*wake).*which;
        if (t.armed && t.until <= until) return;
        t.armed = true;
        t.until = until;
        timer.expires_at(until);  // the earlier wait answers as replaced
        timer.async_wait(TimerAnswer(wake, which, ++t.round));
    }

    void arm_flush(Instant until) {
        if (deadlines == nullptr) {
            arm_timer(flush_timer, &Wake::flush, until);
            return;
        }
        TimerWait& t = wake->flush;
        if (t.armed && t.until <= until) return;
        t.armed = true;
        t.until = until;  // a wait armed before answers as replaced
        deadlines->add(wake, ++t.round, until);
    }

    bool deadline_due(Instant now) const {
        return deadline && now + kFlushDeadlineEarly >= *deadline;
    }

    // A deadline met by an earlier flush: its timer's answer, when it comes,
    // is ignored instead of waking the loop for nothing. The timer is not
    // cancelled: a cancel posts its handler at once, which may cost the
    // worker a reactor interrupt, more than the late answer costs.
    void clear_deadline() {
        deadline.reset();
        TimerWait& t = wake->flush;
        if (!t.armed) return;
        t.armed = false;
        ++t.round;
    }

    // The flush deadline's answer while the loop sleeps: what the loop would
    // do first on waking, when nothing before it in precedence is waiting.
    // Anything short of a whole write leaves the deadline to the loop.
    bool flush_while_asleep() {
        if (write_waiting || !deadline_due(Clock::now())) return false;
        if (stopping() || player->kick_notify->has_permit() || shutdown.has_changed()) return false;
        if (stream.pending_write_bytes() != 0) {
            const auto done = stream.try_flush_pending_writes();
            if (!done || !*done) return false;
            write_waited = false;
            unsent_from = Instant{};
        }
        clear_deadline();
        ++state.asleep_flushes;
        mark_written_through(Clock::now());
        return true;
    }

    // The socket holds all that was buffered: with the queue empty, everything
    // queued so far has gone out, unless the last write had to wait for the
    // client (it may not be reading).
    void mark_written_through(Instant now) {
        if (!write_waited && outbound.empty()) written_through = now;
    }

    // The first frame after a gap: what the connection wrote since the frame
    // before, if everything queued went out after it, before the frame's handling.
    void tell_written(Instant now) {
        const std::optional<Instant> before = std::exchange(last_read, now);
        if (!server.anticheat || !before || now - *before < kReadGapTold) return;
        const std::uint64_t at =
            written_through && *written_through > *before ? engine_ms_at(*written_through, now) : 0;
        server.anticheat->note_written_through(player->uuid(), at);
    }

    // A write waits on the socket, or went out after a wait at `to`: the
    // client may still read what he sent, while what the buffer still holds
    // is held back from him, a blow's velocity among it. What went out whole
    // before, however full the socket kept, is his to read.
    void tell_write_wait(std::optional<Instant> to) {
        if (!server.anticheat) return;
        const Instant now = Clock::now();
        if (!to) write_wait_from_ms = held_from_ms(unsent_from, now);
        server.anticheat->note_write_wait(player->uuid(), write_wait_from_ms,
                                          to ? engine_ms_at(*to, now) : 0);
    }

    // After a wake's entries: those left in the queue past its share wait
    // there, the client's frames read meanwhile, with a blow's velocity and
    // ping among them; what left the queue in this wake went out now (a
    // write that waited told of itself).
    void tell_queue_behind(const std::vector<OutboundPacket>& batch, bool left) {
        if (!server.anticheat || (queue_behind_from_ms == 0 && !left)) return;
        const Instant now = Clock::now();
        const std::uint64_t at = server.engine_ms();
        if (queue_behind_from_ms != 0)
            server.anticheat->note_write_wait(player->uuid(), queue_behind_from_ms,
                                              std::max(at, queue_behind_from_ms));
        queue_behind_from_ms = 0;
        if (!left) return;
        // No packet left was queued before the last one taken.
        Instant last_packet{};
        for (auto it = batch.rbegin(); it != batch.rend() && last_packet == Instant{}; ++it)
            if (it->kind() == OutboundPacket::Kind::Packet) last_packet = it->queued_at();
        queue_behind_from_ms = std::max<std::uint64_t>(held_from_ms(last_packet, now), 1);
        server.anticheat->note_write_wait(player->uuid(), queue_behind_from_ms, 0);
    }

    // The anticheat's clock when the packets held back were queued, from the
    // first of them if known: else when the queue was last empty, else when
    // everything queued had last gone out.
    std::uint64_t held_from_ms(Instant first, Instant now) const {
        if (first == Instant{}) first = queue_empty_at;
        if (first == Instant{} && written_through) first = *written_through;
        return engine_ms_at(first, now);
    }

    // The engine's clock at `then`, before `now`; 0 when unset or not on it.
    std::uint64_t engine_ms_at(Instant then, Instant now) const {
        if (then == Instant{}) return 0;
        // Rounded up: the whole-ms engine clock less a rounded-down gap
        // could put it a millisecond after `then`.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(now - then).count();
        const std::uint64_t engine = server.engine_ms();
        return ms >= 0 && engine > static_cast<std::uint64_t>(ms)
                   ? engine - static_cast<std::uint64_t>(ms)
                   : 0;
    }

    // Until the read watch, a timer or the queue answers; the watch and the timers are armed.
    auto sleep() {
        return asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
            [w = wake.get()](Wake::Sleeper s) { w->sleeper.emplace(std::move(s)); },
            asio::use_awaitable);
    }

    // A keep-alive written seconds after the tick queued it: this connection
    // falls behind what the server sends it.
    void warn_if_behind(Instant queued, Instant now) {
        if (now - queued < kBehindWarnAt) return;
        if (state.last_behind_warning && now - *state.last_behind_warning < kBehindWarnEvery)
            return;
        state.last_behind_warning = now;
        logger.warn("connection fell behind its outbound queue",
                    {{"player", player->name()},
                     {"behind_ms",
                      std::chrono::duration_cast<std::chrono::milliseconds>(now - queued).count()},
                     {"queued_entries", player->outbound.queued_entries()}});
    }

    // Frames read after the worker served nobody for a while may have waited
    // in the socket all that time, however evenly they were sent: the
    // anticheat hears of the stretch before it judges them.
    void tell_stall() {
        if (!server.anticheat) return;
        const Instant now = Clock::now();
        const std::optional<WorkerStall> stall = worker_stall(now);
        if (!stall) return;
        if (stall_told && stall_told->from == stall->from &&
            stall->to < stall_told->to + PaceRecord::kPeriod)
            return;
        stall_told = stall;
        const std::uint64_t at = server.engine_ms();
        const auto back = [&](Instant t) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - t).count();
            return at > static_cast<std::uint64_t>(ms) ? at - static_cast<std::uint64_t>(ms) : 0;
        };
        server.anticheat->note_server_stall(player->uuid(), back(stall->from), back(stall->to));
    }

    bool stopping() { return player->closed.load(std::memory_order_acquire) || shutdown.get(); }

    asio::awaitable<void> disconnect() {
        co_await send_disconnect_with_fallback(stream, translator, *player, shutdown, english);
    }

    asio::awaitable<Outcome> flush() {
        if (const std::optional<Outcome> o = flush_at_once()) co_return *o;
        co_return co_await wait_for_write();
    }

    // A flush's outcome when it needs no wait, none when the socket takes
    // less than all. Not a coroutine: most flushes go out at once, and each
    // call to `flush` costs a coroutine frame.
    std::optional<Outcome> flush_at_once() {
        if (stream.pending_write_bytes() == 0) return Outcome::ok;
        if (stopping()) return Outcome::cancelled;
        const auto now = stream.try_flush_pending_writes();
        if (!now) return Outcome::failed;
        if (!*now) return std::nullopt;
        write_waited = false;
        unsent_from = Instant{};
        return Outcome::ok;
    }

    // The socket takes no more for now. Until it does, the client's frames
    // are read and handled in order as they come, so that its moves are
    // judged by when they came and not in a burst once the write ends;
    // nothing else is written and the outbound queue waits, so its
    // congestion rule still holds. The client's frames do not extend the
    // time-out: one that never reads is still ended by it.
    asio::awaitable<Outcome> wait_for_write() {
        auto& socket = stream.transport().socket();
        const Instant until = Clock::now() + state.flush_timeout;
        write_waiting = true;
        write_waited = true;
        tell_write_wait(std::nullopt);
        struct Waiting {
            bool& on;
            ~Waiting() { on = false; }
        } waiting{write_waiting};
        wake->writable = false;
        for (;;) {
            if (stopping() || player->kick_notify->has_permit()) co_return Outcome::cancelled;
            if (wake->writable) {
                wake->writable = false;
                const auto done = stream.try_flush_pending_writes();
                if (!done) co_return Outcome::failed;
                if (*done) {
                    unsent_from = Instant{};
                    tell_write_wait(Clock::now());
                    co_return Outcome::ok;
                }
            }
            if (Clock::now() >= until) co_return Outcome::failed;
            if (reads_during_writes) {
                const Frames frames = read_frames(socket);
                if (frames == Frames::ended) co_return Outcome::failed;
                if (frames == Frames::over_rate) {
                    co_await disconnect_over_rate();
                    co_return Outcome::failed;
                }
                if (frames == Frames::read) {
                    ++busy_turns;
                    continue;
                }
            }
            // A kick wakes the loop through its queue.
            watch_writable(socket);
            outbound.arm();
            if (stopping() || wake->writable) continue;
            if (reads_during_writes) {
                watch_readable(socket);
                if (wake->readable) continue;
            }
            const auto recheck = (Clock::now() + kIdleRecheck).time_since_epoch();
            arm_timer(recheck_timer, &Wake::recheck,
                      std::min(until, Instant(recheck - recheck % kIdleRecheckGrid)));
            co_await sleep();
            busy_turns = 0;
        }
    }

    // `queued_at`: when the packet the ping follows was queued. Written late,
    // the ping still went out only ahead of what was queued after that
    // packet: its answer shows no more heard than that.
    bool buffer_transaction_ping(anticheat::TxEvent event, bool with_keepalive, Instant queued_at,
                                 Instant now) {
        auto& ac = *server.anticheat;
        const auto id = ac.next_transaction_id(player->uuid());
        if (!id) return true;
        ac.record_outbound_transaction(player->uuid(), *id, std::move(event),
                                       engine_ms_at(queued_at, now));
        if (with_keepalive) ac.mark_keepalive_pair_tx(player->uuid(), *id);
        auto pairs = translator.encode_play_clientbound(cb::TransactionPing{*id});
        if (!pairs) return false;
        for (const auto& raw : *pairs)
            if (!stream.buffer_raw_packet(raw.id, raw.payload)) return false;
        return true;
    }

    // Callers ask before awaiting a flush: most entries leave the buffer
    // short of it, and a call to a coroutine costs its frame.
    bool full() const { return stream.pending_write_bytes() >= kInEntryFlushAt; }

    asio::awaitable<Outcome> buffer_entry(OutboundPacket& entry) {
        if (entry.kind() != OutboundPacket::Kind::Packet) {
            stream.buffer_preframed(entry.bytes());
            if (!full()) co_return Outcome::ok;
            co_return co_await flush();
        }
        if (unsent_from == Instant{}) unsent_from = entry.queued_at();
        const cb::PlayClientbound& packet = *entry.packet();
        const bool is_disconnect = std::holds_alternative<cb::Disconnect>(packet);
        const auto* keepalive = std::get_if<cb::KeepAlive>(&packet);
        const bool non_essential = is_non_essential_packet(packet);
        auto pairs = translator.encode_play_clientbound(packet);
        if (const auto* pos = std::get_if<cb::PlayerPosLook>(&packet))
            play::note_teleport_written(*player, state.teleports, *pos);
        if (!pairs) {
            if (const auto* big = pairs.error().get_if<protocol::ProtocolError::PacketTooLarge>();
                big && non_essential) {
                logger.warn("skipping oversized non-essential outbound Play packet during encoding",
                            {{"player", player->name()}, {"size", big->size}, {"max", big->max}});
                co_return Outcome::ok;
            }
            co_return Outcome::failed;
        }
        for (const auto& raw : *pairs) {
            if (auto ok = stream.buffer_raw_packet(raw.id, raw.payload); !ok) {
                if (const auto* big = ok.error().get_if<protocol::ProtocolError::PacketTooLarge>();
                    big && non_essential) {
                    logger.warn("skipping oversized non-essential outbound Play frame",
                                {{"player", player->name()},
                                 {"packet_id", raw.id},
                                 {"size", big->size},
                                 {"max", big->max}});
                    continue;
                }
                co_return Outcome::failed;
            }
            if (!is_disconnect && !keepalive && full()) {
                if (auto o = co_await flush(); o != Outcome::ok) co_return o;
            }
        }
        if (is_disconnect) co_return Outcome::ok;
        std::optional<Instant> written_at;
        if (keepalive) {
            written_at = Clock::now();
            player->record_keepalive_written(keepalive->id, *written_at);
            warn_if_behind(entry.queued_at(), *written_at);
        }
        if (server.anticheat) {
            if (const auto* w = std::get_if<cb::OpenWindow>(&packet))
                server.anticheat->on_window_open(player->uuid(), w->window_id);
            // A transaction ping after the packet: its answer proves the packet was applied.
            auto event = keepalive ? std::optional<anticheat::TxEvent>(anticheat::tx::Marker{})
                                   : bound_event(packet, player->entity_id.value);
            if (event &&
                !buffer_transaction_ping(std::move(*event), keepalive != nullptr, entry.queued_at(),
                                         written_at ? *written_at : Clock::now()))
                co_return Outcome::failed;
        }
        if (keepalive && full()) co_return co_await flush();
        co_return Outcome::ok;
    }

    // Everything queued during the join goes out first, without the per-wake limit.
    asio::awaitable<void> drain_at_start() {
        std::vector<OutboundPacket> batch;
        for (;;) {
            outbound.recycle(batch);
            batch.clear();
            if (outbound.try_recv_many(batch, kEntriesPerWake) == 0) co_return;
            for (auto& entry : batch) {
                if (stopping()) {
                    co_await disconnect();
                    state.closing = true;
                    co_return;
                }
                const bool is_disconnect =
                    entry.packet() && std::holds_alternative<cb::Disconnect>(*entry.packet());
                const Outcome o = co_await buffer_entry(entry);
                if (o == Outcome::ok && is_disconnect) {
                    (void)co_await flush_with_timeout(kDisconnectFlushTimeout, stream);
                    state.closing = true;
                    co_return;
                }
                if (o == Outcome::cancelled) {
                    co_await disconnect();
                    state.closing = true;
                    co_return;
                }
                if (o == Outcome::failed) {
                    state.closing = true;
                    co_return;
                }
            }
        }
    }

    // The entries of one outbound wake. False ends the loop.
    asio::awaitable<bool> handle_outbound(std::vector<OutboundPacket>& batch) {
        bool all_low = true;
        bool disconnect_buffered = false;
        bool stop = false;
        for (std::size_t i = 0; i < batch.size() && !stop; ++i) {
            auto& entry = batch[i];
            if (i > 0 && stopping()) {
                co_await disconnect();
                stop = true;
                break;
            }
            if (entry.kind() != OutboundPacket::Kind::PreframedLowPriority) all_low = false;
            const bool is_disconnect =
                entry.packet() && std::holds_alternative<cb::Disconnect>(*entry.packet());
            // A pre-framed entry, most of a wake's, is copied here: a call to
            // `buffer_entry` would cost it a coroutine frame.
            Outcome o = Outcome::ok;
            if (entry.kind() != OutboundPacket::Kind::Packet) {
                stream.buffer_preframed(entry.bytes());
                if (full()) o = co_await flush();
            } else {
                o = co_await buffer_entry(entry);
            }
            if (o == Outcome::failed) {
                stop = true;
            } else if (o == Outcome::cancelled) {
                co_await disconnect();
                stop = true;
            } else if (is_disconnect) {
                disconnect_buffered = true;
                stop = true;
            }
        }
        if (disconnect_buffered) {
            (void)co_await flush_with_timeout(kDisconnectFlushTimeout, stream);
            co_return false;
        }
        if (stop) co_return false;
        if (stream.pending_write_bytes() == 0) {
            clear_deadline();
        } else if (stream.pending_write_bytes() > kImmediateFlushAbove || !all_low) {
            clear_deadline();
            Outcome o = Outcome::ok;
            if (const std::optional<Outcome> now = flush_at_once())
                o = *now;
            else
                o = co_await wait_for_write();
            if (o == Outcome::failed) co_return false;
            if (o == Outcome::cancelled) {
                co_await disconnect();
                co_return false;
            }
        } else if (!deadline) {
            deadline = Clock::now() + kLowPriorityDelay;
        }
        co_return true;
    }

    enum class Inbound { handled, stop, over_rate };

    // One frame from the client. Not a coroutine: a frame costs no coroutine
    // frame (this one would be too large for Asio's recycled frames).
    Inbound handle_inbound(const protocol::RawPacket& raw) {
        if (limiter && !limiter->try_take(Clock::now())) return Inbound::over_rate;
        auto decoded = translator.decode_play_serverbound(raw.id, raw.payload);
        if (!decoded) {
            logger.warn("malformed Play packet", {{"player", player->name()},
                                                  {"version", player->protocol_version},
                                                  {"packet_id", raw.id},
                                                  {"error", decoded.error().to_string()}});
            return Inbound::stop;
        }
        play::handle_decoded(server, player, translator, state.teleports, *decoded);
        return Inbound::handled;
    }

    enum class Frames { none, read, ended, over_rate };

    // The client's frames that are here now, up to a turn's worth, handled
    // in order. Not a coroutine, as `handle_inbound`.
    Frames read_frames(asio::ip::tcp::socket& socket) {
        Frames frames = Frames::none;
        frames_left = true;
        for (std::size_t i = 0; i < kFramesPerTurn; ++i) {
            if (i > 0 && stopping()) break;  // handled at the top
            const bool may_read =
                !socket_drained || wake->readable || busy_turns >= kBusyTurnsBeforeRead;
            if (i == 0 && may_read) fetch_move_lines();
            auto got = stream.try_read_raw_packet_into(inbound, may_read);
            if (!got) {
                logger.debug("Play stream closed",
                             {{"player", player->name()}, {"error", got.error().to_string()}});
                return Frames::ended;
            }
            if (!*got) {
                if (may_read) wait_for_edge(socket);
                frames_left = false;
                break;
            }
            frames = Frames::read;
            if (i == 0) {
                tell_written(Clock::now());
                tell_stall();
            }
            // The read emptied the socket: wait for its readiness rather
            // than read it again to find nothing.
            if (may_read && stream.read_drained() && !wake->hung_up) wait_for_edge(socket);
            const Inbound handled = handle_inbound(inbound);
            if (handled == Inbound::over_rate) return Frames::over_rate;
            if (handled != Inbound::handled) return Frames::ended;
        }
        return frames;
    }

    // The packet-rate limit's kick.
    asio::awaitable<void> disconnect_over_rate() {
        const std::string peer_str = peer_text(peer);
        logger.warn("disconnecting player for exceeding Play PPS limit",
                    {{"player", player->name()},
                     {"peer", peer_str},
                     {"version", player->protocol_version},
                     {"max_pps", limiter->rate()}});
        const cb::PlayClientbound bye{cb::Disconnect{types::ChatComponent::from_legacy_str(
            texts::text("session.disconnected_sending_packets_too")
                .in(texts::language_of(english)))}};
        (void)co_await write_translated_with_timeout(kDisconnectFlushTimeout, stream, translator,
                                                     bye);
    }

    asio::awaitable<void> run() {
        if (!state.closing) co_await drain_at_start();
        if (!state.closing) {
            const Outcome o = co_await flush();
            if (o == Outcome::cancelled) {
                co_await disconnect();
                state.closing = true;
            } else if (o == Outcome::failed) {
                state.closing = true;
            }
        }
        {
            std::uint32_t rate = 0;
            {
                auto lock = server.live_config.read();
                rate = lock->network.max_play_packets_per_sec;
            }
            limiter = PlayPpsLimiter::create(rate, Clock::now());
        }
        reads_during_writes = true;
        deadline.reset();
        std::vector<OutboundPacket> batch;
        auto& socket = stream.transport().socket();
        // The turn before found the socket waiting for its readiness and no
        // frame left in the stream: this turn's look at the frames would
        // find none, and the queue is looked at once its wake is armed.
        bool settled = false;
        for (;;) {
            const bool look = !std::exchange(settled, false);
            if (state.closing) co_return;
            if (stopping()) {
                co_await disconnect();
                co_return;
            }
            // Sources already ready, in order of precedence.
            if (player->kick_notify->try_take_permit()) {
                co_await disconnect();
                co_return;
            }
            if (shutdown.has_changed() && shutdown.get()) {
                co_await disconnect();
                co_return;
            }
            if (deadline_due(Clock::now())) {
                clear_deadline();
                Outcome o = Outcome::ok;
                if (const std::optional<Outcome> now = flush_at_once())
                    o = *now;
                else
                    o = co_await wait_for_write();
                if (o == Outcome::failed) co_return;
                if (o == Outcome::cancelled) {
                    co_await disconnect();
                    co_return;
                }
                continue;
            }
            // One wake's outbound entries, then the client's frames that are
            // already here: a steady outbound stream never starves the reads
            // (a keep-alive answer left unread is a time-out kick).
            outbound.recycle(batch);
            batch.clear();
            if (look) {
                bool progressed = false;
                if (const std::size_t took = outbound.try_recv_many(batch, kEntriesPerWake);
                    took > 0) {
                    if (!co_await handle_outbound(batch)) co_return;
                    progressed = true;
                    tell_queue_behind(batch, took == kEntriesPerWake && !outbound.empty());
                } else if (outbound.is_closed_and_empty()) {
                    co_return;
                }
                switch (read_frames(socket)) {
                    case Frames::none:
                        break;
                    case Frames::read:
                        progressed = true;
                        break;
                    case Frames::over_rate:
                        co_await disconnect_over_rate();
                        co_return;
                    case Frames::ended:
                        co_return;
                }
                if (progressed) {
                    ++busy_turns;
                    settled = !frames_left && socket_drained && !wake->readable &&
                              busy_turns < kBusyTurnsBeforeRead;
                    continue;
                }
            }
            // Nothing to do: wait for a wake (a push, a kick, the queue closing),
            // the client's next bytes or the flush deadline. Wakes seen so far
            // are forgotten first, then every source is looked at once more.
            outbound.arm();
            if (!outbound.empty() || outbound.is_closed_and_empty() || stopping()) continue;
            watch_readable(socket);
            if (wake->readable) continue;
            const Instant now = Clock::now();
            queue_empty_at = now;
            if (stream.pending_write_bytes() == 0) mark_written_through(now);
            if (deadline) {
                if (deadline_due(now)) continue;
                arm_flush(*deadline);
            }
            const auto recheck = (now + kIdleRecheck).time_since_epoch();
            arm_timer(recheck_timer, &Wake::recheck, Instant(recheck - recheck % kIdleRecheckGrid));
            ++state.sleeps;
            co_await sleep();
            busy_turns = 0;
            // Everything else is re-checked in order at the top.
        }
    }
};

}  // namespace

std::optional<PlayPpsLimiter> PlayPpsLimiter::create(std::uint32_t rate, Instant now) {
    if (rate == 0) return std::nullopt;
    return PlayPpsLimiter(static_cast<double>(rate), now);
}

bool PlayPpsLimiter::try_take(Instant now) {
    const double elapsed = std::chrono::duration<double>(now - last_).count();
    if (elapsed > 0) {
        tokens_ = std::min(tokens_ + elapsed * rate_, capacity_);
        last_ = now;
    }
    if (tokens_ >= 1.0) {
        tokens_ -= 1.0;
        return true;
    }
    return false;
}

bool is_non_essential_packet(const cb::PlayClientbound& packet) {
    constexpr std::uint64_t kNonEssential =
        protocol::packets::packet_mask<cb::PlayClientbound::variant, cb::ChatMessage,
                                       cb::EntityEquipment, cb::EntityMetadataPacket,
                                       cb::SoundEffect, cb::Particle, cb::Title>();
    return protocol::packets::in_packet_mask(kNonEssential, packet.index());
}

asio::awaitable<void> send_disconnect_with_fallback(protocol::MinecraftStream& stream,
                                                    VersionTranslator& translator,
                                                    ConnectedPlayer& player,
                                                    async::WatchReceiver<bool>& shutdown,
                                                    bool english) {
    const auto language = texts::language_of(english);
    const bool down = shutdown.get();
    const std::string_view text = down ? texts::text("auth.shutting_down").in(language)
                                       : texts::text("session.disconnected").in(language);
    co_await send_play_disconnect_immediate(text, stream, translator, player);
}

asio::awaitable<void> run_play_loop(ServerInner& server, protocol::MinecraftStream& stream,
                                    VersionTranslator& translator,
                                    const std::shared_ptr<ConnectedPlayer>& player,
                                    OutboundReceiver& outbound,
                                    async::WatchReceiver<bool>& shutdown, bool english,
                                    const asio::ip::tcp::endpoint& peer, PlayLoopState& state) {
    const auto executor = co_await asio::this_coro::executor;
    asio::steady_timer flush_timer(executor);
    asio::steady_timer recheck_timer(executor);
    const PaceWatch pace;
    Loop loop{server, stream, translator,   player,       outbound,    shutdown,     english,
              peer,   state,  std::nullopt, std::nullopt, flush_timer, recheck_timer};
    outbound.bind(executor, [](void* w) { static_cast<Wake*>(w)->wake(); }, loop.wake.get());
    loop.wake->loop = &loop;
#if defined(ORVANE_READ_EDGE_WAIT)
    // A worker's own context, run by its one thread, keeps the deadlines of
    // its loops in one list; a strand or a pool's context leaves each loop
    // its timer.
    if (const auto* own = executor_target<asio::io_context::executor_type>(executor);
        own != nullptr && read_edge_detail::runs_on_one_thread(own->context()))
        loop.deadlines = &asio::use_service<FlushDeadlines>(own->context());
#endif
    {
        auto& hot = loop.wake->hot;
        std::size_t n = 0;
        const auto* at = reinterpret_cast<const char*>(&loop);
        for (std::size_t off = 0; off < sizeof(Loop) && n < 4; off += 64) hot[n++] = at + off;
        hot[n++] = &state.closing;
        hot[n++] = &player->closed;
        hot[n++] = &player->kick_notify;
        hot[n++] = player->kick_notify->look_address();
        hot[n++] = &stream;
        for (const void* p : outbound.look_addresses()) hot[n++] = p;
    }
    {
        // Only their addresses are kept: the values are read under their locks.
        ConnectedPlayer& p = *player;
        const auto locked = [&](const auto& guarded) {
            loop.note_move_lines(&guarded, sizeof(guarded), true);
        };
        const auto read = [&](const auto& field) {
            loop.note_move_lines(&field, sizeof(field), false);
        };
        {
            const auto s = p.state.read();
            read(s->location);
            read(s->abilities);
            read(s->sneaking);
            read(s->gamemode);
        }
        loop.note_move_lines(&p.state, sizeof(common::RankedSharedMutex), true);  // its lock only
        locked(p.world);
        locked(p.place);  // the state's write guard publishes the move there
        locked(p.fall_peak_y);
        locked(p.fall_distance);
        locked(p.last_air_dy);
        locked(p.measured_latency_ms);
        read(p.teleport_epoch);
        read(p.protocol_version);
        read(p.pending_teleports);
        read(p.anticheat_ref);
        read(p.dead);
    }
    loop.wake->flush_asleep = [](void* l) { return static_cast<Loop*>(l)->flush_while_asleep(); };
    struct Unbind {
        Loop& loop;
        ~Unbind() {
            loop.wake->flush_asleep = nullptr;
            loop.wake->loop = nullptr;
            loop.outbound.unbind();
            // A wait left armed would take the next edge from the closing reads.
            if (loop.wake->read_armed || loop.wake->write_armed) {
                std::error_code ignored;
                loop.stream.transport().socket().cancel(ignored);
            }
        }
    } unbind{loop};
    co_await loop.run();
}

}  // namespace orvane::server::network
