// The outbound queue's entries, byte accounting and both of its ends.
#include "orvane/server/outbound.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>
#include <type_traits>

#include <asio/post.hpp>

namespace orvane::server {

namespace {

// Carries packets from concurrent senders to one receiver through a queue bounded in entries,
// bytes and updates, and wakes that receiver. A push reserves its share, enqueues and then wakes;
// the receiver gives the share back once it has popped the entries. Wakes go straight to the
// receiver's executor or, inside a batch scope on the sending thread, wait and leave grouped by
// executor. Boxes of written packets return to the senders through a small spare list.
constexpr std::size_t kEntryOverhead = 32;

// Estimates what a packet holds outside its own object by probing for fields with these names. A
// type with none of them counts 0, so a new packet that keeps its bulk under another name is
// undercounted until it gets a branch here. Ten entity_ids add 40 bytes, for example.
template <class T>
std::size_t dynamic_bytes(const T& p) {
    std::size_t n = 0;
    if constexpr (requires { p.data.size(); }) n += p.data.size();
    if constexpr (requires { p.columns; }) {
        for (const auto& c : p.columns) n += c.data.size() + sizeof(c);
    }
    if constexpr (requires { p.records.size(); }) n += p.records.size() * sizeof(p.records[0]);
    if constexpr (requires { p.entity_ids.size(); })
        n += p.entity_ids.size() * sizeof(std::int32_t);
    if constexpr (requires { p.block_entities; }) {
        for (const auto& b : p.block_entities) n += b.nbt.size() + b.id.size() + sizeof(b);
    }
    if constexpr (requires { p.items.size(); }) n += p.items.size() * 48;
    if constexpr (requires { p.matches; }) {
        for (const auto& m : p.matches) n += m.size() + sizeof(m);
    }
    return n;
}

}  // namespace

bool is_critical_packet(const PlayClientbound& packet) {
    return protocol::packets::in_packet_mask(kCriticalPacketMask, packet.index());
}

std::size_t outbound_cost(const PlayClientbound& packet) {
    return sizeof(PlayClientbound) + kEntryOverhead +
           std::visit([](const auto& p) { return dynamic_bytes(p); },
                      static_cast<const PlayClientbound::variant&>(packet));
}

OutboundPacket OutboundPacket::typed(PlayClientbound packet) {
    OutboundPacket e;
    e.kind_ = Kind::Packet;
    // Measured before the move below, which may empty the packet's containers. The figure stays
    // with the entry, so the amount released later equals the amount reserved.
    e.cost_ = outbound_cost(packet);
    e.packet_ = std::make_unique<PlayClientbound>(std::move(packet));
    return e;
}

// Same entry as typed(), but the packet is moved into an existing allocation. The box must not be
// null, since it is written through.
OutboundPacket OutboundPacket::typed_in(std::unique_ptr<PlayClientbound> box,
                                        PlayClientbound packet) {
    OutboundPacket e;
    e.kind_ = Kind::Packet;
    e.cost_ = outbound_cost(packet);
    *box = std::move(packet);
    e.packet_ = std::move(box);
    return e;
}

OutboundPacket OutboundPacket::preframed(SharedBytes bytes, std::uint32_t updates) {
    OutboundPacket e;
    e.kind_ = Kind::Preframed;
    e.updates_ = updates == 0 ? 1 : updates;
    // Each update bears the overhead, so 3 updates in 200 bytes cost 3 * 32 + 200 = 296. A null
    // buffer costs the overhead alone. The size has to be taken before bytes is moved away.
    e.cost_ = kEntryOverhead * e.updates_ + (bytes ? bytes->size() : 0);
    e.bytes_ = std::move(bytes);
    return e;
}

OutboundPacket OutboundPacket::preframed_low_priority(SharedBytes bytes, std::uint32_t updates) {
    OutboundPacket e = preframed(std::move(bytes), updates);
    e.kind_ = Kind::PreframedLowPriority;
    return e;
}

namespace {
// The wake batch of this thread: queues to wake when its outermost scope ends.
thread_local std::vector<std::shared_ptr<detail::OutboundShared>>* t_batch = nullptr;

// Marks the wake as on its way; true when the caller is to post it to the receiver.
bool claim_wake(detail::OutboundShared& shared) {
    // Once set, the flag swallows further wakes until arm() clears it, so a burst of pushes posts
    // one handler. If no receiver is bound the flag stays set, and woken() still reports it.
    if (shared.pending.exchange(true, std::memory_order_seq_cst)) return false;  // on its way
    return shared.bound.load(std::memory_order_seq_cst);  // the receiver looks before it waits
}
}  // namespace

void detail::OutboundShared::wake() {
    if (auto* batch = t_batch) {
        // The flag belongs to the queue, not to the thread: a queue sits in at most one batch, and
        // a second thread can leave the wake to the batch that already holds it.
        if (!deferred.exchange(true, std::memory_order_seq_cst))
            batch->push_back(shared_from_this());
        return;
    }
    wake_now();
}

void detail::OutboundShared::wake_now() {
    if (!claim_wake(*this)) return;
    // The captured pointer keeps the state alive until the handler runs. on_wake is tested there
    // and not here, because unbind() may clear it in between.
    asio::post(executor, [self = shared_from_this()] {
        if (self->on_wake) self->on_wake(self->wake_context);
    });
}

// Only the outermost scope on a thread collects and sends; a nested one does nothing, so its wakes
// wait for the outer end. Inside an OutboundWakeGather no batch is outermost either.
OutboundWakeBatch::OutboundWakeBatch() : outermost_(t_batch == nullptr) {
    if (!outermost_) return;
    thread_local std::vector<std::shared_ptr<detail::OutboundShared>> pending;
    t_batch = &pending;
}

OutboundWakeBatch::~OutboundWakeBatch() {
    if (!outermost_) return;
    auto* batch = t_batch;
    // Reset first, so that a wake made from here on goes out directly instead of growing the list
    // being walked.
    t_batch = nullptr;
    // One hand-off per receiving executor, not per receiver: each post to a
    // worker that sleeps in its poll is a system call to wake it.
    using Group = std::vector<std::shared_ptr<detail::OutboundShared>>;
    thread_local std::vector<std::pair<asio::any_io_executor, Group>> groups;
    for (std::size_t i = 0; i < batch->size(); ++i) {
        auto& shared = (*batch)[i];
        // Cleared before the claim. A batched push on another thread that still found it set would
        // add no wake of its own, and if the receiver had already drained the queue by then, that
        // entry would lie there unannounced.
        shared->deferred.exchange(false, std::memory_order_seq_cst);
        if (!claim_wake(*shared)) continue;
        // Groups by executor with a linear search: five receivers on two executors make two posts.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.first == shared->executor; });
        if (it == groups.end()) {
            groups.emplace_back(shared->executor, Group{});
            it = std::prev(groups.end());
            // Room for all that are left: a group grown one by one allocates
            // again at every doubling, and each group leaves with its handler.
            it->second.reserve(batch->size() - i);
        }
        // Leaves a null pointer in the batch slot, which nothing reads again before the clear
        // below.
        it->second.push_back(std::move(shared));
    }
    batch->clear();  // keeps its capacity: no allocation per batch
    for (auto& [executor, members] : groups) {
        asio::post(executor, [group = std::move(members)] {
            // Each receiver's state is cold after the ones before it ran:
            // fetched a receiver or two ahead, its misses overlap their work.
            const std::size_t n = group.size();
            for (std::size_t i = 0; i < n && i < 2; ++i)
                __builtin_prefetch(&group[i]->wake_context);
            for (std::size_t i = 0; i < n; ++i) {
                if (i + 2 < n) __builtin_prefetch(&group[i + 2]->wake_context);
                // The second of two steps. The field holding the context was fetched two receivers
                // ahead, so it can be read here to fetch the memory it points to.
                if (i + 1 < n) {
                    const char* next = static_cast<const char*>(group[i + 1]->wake_context);
                    __builtin_prefetch(next);
                    __builtin_prefetch(next + 64);
                }
                const auto& shared = group[i];
                if (shared->on_wake) shared->on_wake(shared->wake_context);
            }
        });
    }
    // Lets go of the executors; the thread-local vector would otherwise hold them until the next
    // batch.
    groups.clear();
}

// Redirects this thread's wakes into the caller's list, and the destructor puts the previous
// target back, so scopes must nest and the list must outlive this one. Nothing is posted at the
// end. The list has to go through hand_over(), because its queues stay marked as deferred and
// batched wakes for them are skipped until then.
OutboundWakeGather::OutboundWakeGather(Wakes& into) : outer_(t_batch) {
    t_batch = &into;
}

OutboundWakeGather::~OutboundWakeGather() {
    t_batch = outer_;
}

void OutboundWakeGather::hand_over(Wakes& gathered) {
    if (gathered.empty()) return;
    // Each is marked as held by a batch already; the open batch clears that when it sends.
    OutboundWakeBatch wakes;
    // Appended directly, since wake() would skip queues already marked. If no batch was open, the
    // one above is outermost and posts when this function returns.
    for (auto& shared : gathered) t_batch->push_back(std::move(shared));
    gathered.clear();
}

std::pair<OutboundSender, OutboundReceiver> make_outbound_queue(std::size_t entries,
                                                                std::size_t max_bytes) {
    auto shared = std::make_shared<detail::OutboundShared>(entries, max_bytes);
    return {OutboundSender(shared), OutboundReceiver(shared)};
}

SendResult OutboundSender::try_push(OutboundPacket& entry) {
    if (!shared_) return SendResult::closed;
    const std::size_t cost = entry.cost();
    const std::size_t updates = entry.updates();
    // Reserve first so concurrent producers cannot overshoot the bounds together.
    const std::size_t before = shared_->bytes.fetch_add(cost, std::memory_order_acq_rel);
    // An entry larger than the whole limit is still let in when nothing else is reserved;
    // otherwise it could never be sent. With a limit of 1000, a cost of 1500 passes at 0 bytes and
    // is refused at 1.
    if (before + cost > shared_->max_bytes && before != 0) {
        shared_->bytes.fetch_sub(cost, std::memory_order_acq_rel);
        return shared_->queue->is_closed() ? SendResult::closed : SendResult::full;
    }
    const std::size_t queued = shared_->updates.fetch_add(updates, std::memory_order_acq_rel);
    // The same rule for updates. A refusal here has to undo both reservations, as the bytes were
    // already taken.
    if (queued + updates > shared_->max_updates && queued != 0) {
        shared_->updates.fetch_sub(updates, std::memory_order_acq_rel);
        shared_->bytes.fetch_sub(cost, std::memory_order_acq_rel);
        return shared_->queue->is_closed() ? SendResult::closed : SendResult::full;
    }
    if (entry.kind() == OutboundPacket::Kind::Packet)
        entry.queued_at_ = std::chrono::steady_clock::now();
    const auto r = shared_->queue->try_push(entry);
    if (r == async::PushResult::pushed) {
        // Comes after the push, so a receiver that wakes at once finds the entry.
        shared_->wake();
        return SendResult::sent;
    }
    shared_->updates.fetch_sub(updates, std::memory_order_acq_rel);
    shared_->bytes.fetch_sub(cost, std::memory_order_acq_rel);
    return r == async::PushResult::full ? SendResult::full : SendResult::closed;
}

OutboundPacket OutboundSender::typed(PlayClientbound packet) {
    std::unique_ptr<PlayClientbound> box;
    if (shared_) {
        // Held just long enough to take a box; measuring and moving the packet happen outside it.
        // With no spare box, or no queue, a new one is allocated.
        common::MutexLock lock(shared_->spare_lock);
        if (!shared_->spare_boxes.empty()) {
            box = std::move(shared_->spare_boxes.back());
            shared_->spare_boxes.pop_back();
        }
    }
    if (!box) return OutboundPacket::typed(std::move(packet));
    return OutboundPacket::typed_in(std::move(box), std::move(packet));
}

void OutboundSender::close() {
    if (!shared_) return;
    shared_->queue->close();
    // Skips any open batch, so the receiver learns of the close without waiting for the scope to
    // end. The queue is closed first so that the woken receiver sees it.
    shared_->wake_now();
}

void OutboundSender::wake_receiver() {
    if (shared_) shared_->wake_now();
}

bool OutboundSender::is_closed() const {
    return !shared_ || shared_->queue->is_closed();
}
std::size_t OutboundSender::queued_entries() const {
    return shared_ ? shared_->queue->size() : 0;
}
std::size_t OutboundSender::queued_bytes() const {
    return shared_ ? shared_->bytes.load(std::memory_order_acquire) : 0;
}

OutboundReceiver& OutboundReceiver::operator=(OutboundReceiver&& other) noexcept {
    if (this != &other) {
        // The queue being replaced must be closed, or its senders would go on filling something
        // nobody reads.
        close();
        shared_ = std::move(other.shared_);
    }
    return *this;
}

OutboundReceiver::~OutboundReceiver() {
    close();
}

// Can be called repeatedly, and does nothing on a moved-from receiver. The shared state is kept,
// so entries still queued can be taken out afterwards.
void OutboundReceiver::close() {
    if (!shared_) return;
    shared_->queue->close();
    unbind();
}

bool OutboundReceiver::empty() const {
    return !shared_ || shared_->queue->size() == 0;
}

void OutboundReceiver::bind(asio::any_io_executor executor, void (*on_wake)(void*), void* context) {
    if (!shared_) return;
    shared_->on_wake = on_wake;
    shared_->wake_context = context;
    shared_->executor = std::move(executor);
    // Stored last: a sender that sees it true goes on to use the executor and the callback, which
    // must be in place by then.
    shared_->bound.store(true, std::memory_order_seq_cst);
}

// bound stays true, so senders may still post; the handler then finds no callback and does
// nothing.
void OutboundReceiver::unbind() {
    // On the receiver's thread: wakes posted later find nothing to call.
    if (shared_) shared_->on_wake = nullptr;
}

// Call this before the last look at the queue, then wait. A push after the clear posts a new wake,
// whereas clearing after the look would lose a push made in between, because its wake was
// swallowed by the old flag.
void OutboundReceiver::arm() {
    if (shared_) shared_->pending.store(false, std::memory_order_seq_cst);
}

std::array<const void*, 2> OutboundReceiver::look_addresses() const {
    if (!shared_) return {};
    return {&shared_->pending, shared_->queue->look_address()};
}

bool OutboundReceiver::woken() const {
    return shared_ && shared_->pending.load(std::memory_order_seq_cst);
}

bool OutboundReceiver::is_closed_and_empty() const {
    // Closed is read before the size: a closed queue takes no more entries, so an empty one seen
    // afterwards stays empty. A receiver without a queue counts as finished.
    return !shared_ || (shared_->queue->is_closed() && shared_->queue->size() == 0);
}

void OutboundReceiver::release(const std::vector<OutboundPacket>& out, std::size_t from) {
    std::size_t total = 0;
    std::size_t updates = 0;
    // Starts at from because the vector may already hold entries of earlier calls, whose share was
    // given back then. The sums allow one atomic subtraction per counter instead of one per entry.
    for (std::size_t i = from; i < out.size(); ++i) {
        total += out[i].cost();
        updates += out[i].updates();
    }
    if (total != 0) shared_->bytes.fetch_sub(total, std::memory_order_acq_rel);
    if (updates != 0) shared_->updates.fetch_sub(updates, std::memory_order_acq_rel);
}

void OutboundReceiver::recycle(std::vector<OutboundPacket>& written) {
    // The play loop gives back its last batch on every turn, most often none.
    if (!shared_ || written.empty()) return;
    // Boxes are gathered here first, so that freeing the packets' contents happens before the
    // spare lock is taken.
    std::array<std::unique_ptr<PlayClientbound>, detail::OutboundShared::kSpareBoxes> boxes;
    std::size_t n = 0;
    for (auto& entry : written) {
        if (n == boxes.size()) break;
        if (entry.kind() != OutboundPacket::Kind::Packet || entry.packet() == nullptr) continue;
        boxes[n] = entry.take_box();
        // What the packet held is freed here, not kept with the spare.
        *boxes[n] = PlayClientbound{};
        ++n;
    }
    if (n == 0) return;
    common::MutexLock lock(shared_->spare_lock);
    // The list may already be partly full. Boxes that find no room are freed with the local array,
    // which is destroyed after the lock declared below it has been released.
    for (std::size_t i = 0; i < n && shared_->spare_boxes.size() < shared_->kSpareBoxes; ++i)
        shared_->spare_boxes.push_back(std::move(boxes[i]));
}

asio::awaitable<std::size_t> OutboundReceiver::recv_many(std::vector<OutboundPacket>& out,
                                                         std::size_t max) {
    if (!shared_) co_return 0;
    // This copy keeps the queue alive while the coroutine is suspended, even if the receiver is
    // moved from in the meantime.
    auto shared = shared_;
    const std::size_t from = out.size();
    const std::size_t n = co_await shared->queue->pop_many(out, max);
    if (n != 0 && shared_) release(out, from);
    co_return n;
}

std::size_t OutboundReceiver::try_recv_many(std::vector<OutboundPacket>& out, std::size_t max) {
    // Most of the play loop's looks find the queue empty.
    if (!shared_ || shared_->queue->size() == 0) return 0;
    const std::size_t from = out.size();
    const std::size_t n = shared_->queue->try_pop_many(out, max);
    release(out, from);
    return n;
}

}  // namespace orvane::server
